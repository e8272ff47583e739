// Preferences of the main program: the settings of the section "Quaxel" in
// the private settings file, held in memory, read at start and written back
// key by key.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/mru.h"
#include "qx/util_list.h"
#include "qxplat/gdi.h"

// Key ids of the section "Quaxel".
enum : uint16_t {
    PK_NUMERIC = 1601,
    PK_DATE = 1602,
    PK_FIELDSEP = 1603,
    PK_RECORDSEP = 1604,
    PK_QUOTES = 1605,
    PK_START = 1606,
    PK_BUFFERS = 1607,
    PK_CALCS = 1608,
    PK_FILES = 1609,
    PK_COMM = 1610,
    PK_DIAL = 1611,
    PK_COMINIT = 1612,
    PK_FONT = 1613,
    PK_MARGINS = 1614,
    PK_ANSICONV = 1615,
    PK_INCLUDENULLS = 1616,
    PK_PANEL = 1617,
    PK_TEXTMARGINS = 1621,
    PK_USECM = 1622,
    PK_NETDIR = 1623,
    PK_EDITATTR = 1624,
    PK_IMAGEPRINT = 1630,
    PK_USEDISPLAYFONT = 1631,
    PK_TABLEGRID = 1632,
    PK_EDITFONT = 1634,
    PK_DISPLAYFONT = 1635,
    PK_MESSAGES = 1636,
    PK_ICONBAR = 1637,
    PK_TIME = 1638,
    PK_THOUSAND = 1639,
    PK_DECIMAL = 1640,
    PK_CURRENCY = 1641,
    PK_OUTPUTWINDOW = 1645,
    PK_DEBUG = 1646,
    PK_FILTERSDIR = 1647,
    PK_OLEAUTOUPDATE = 1648,
    PK_QUERYEDC = 1649,
    PK_QUERYOPTIMIZE = 1650,
    PK_MRUFILE1 = 1651,
    PK_TXMRUFILE1 = 1655,
    PK_PGMRUFILE1 = 1659,
    PK_EXTFILEDISP = 1673,
    PK_TRAILCURRENCY = 1674,
    PK_CLOSECOMMSERROR = 1675,
    PK_MMERGENOCLOSE = 1676,
    PK_INTERFACEMODE = 1677,
    PK_FORMPRINTNOCLOSE = 1678,
    PK_OMITEXTLEADING = 1684,
    PK_EDITORTAB = 1693,
    PK_CTL3D = 1694,
    PK_HELPBUTTONS = 1695,
    PK_INSERTRETURNS = 1697,
    PK_SAVEPROGRAMASTEXT = 1698,
    PK_ODBCBUFFERCOUNT = 1699,
    PK_PROGRAMCOLORS = 1700,
    PK_USERNAME = 1701,
    PK_SHOWTOOLTIPS = 1702,
    PK_AUTOUPDATETIME = 1704,
};

extern "C" {

// A font of the preferences: the logical font, its size in points and, for
// the printer font, the print-font flag.
struct FONTSPEC {
    qxplat::LOGFONT font;
    uint16_t size;
    uint16_t flag;
};
extern FONTSPEC PRINTFONT;    // "Font"
extern FONTSPEC DISPLAYFONT;  // "DisplayFont"

// The program editor's colours as numbers of the fifteen-colour table, in
// the order tokens, comments, identifiers, code.
extern uint8_t PROGRAMCOLORS[4];
enum : int { PC_TOKENS = 0, PC_COMMENTS = 1, PC_IDENTIFIERS = 2, PC_CODE = 3 };
// A colour of the fixed table of fifteen (0 black .. 14 purple); black
// beyond it.
qxplat::COLORREF FIFTEENCOLOUR(uint16_t number);

// The preferences held by the shell.
struct PREFERENCES {
    NUMFORMAT number_format;
    DATEFORMAT date_format;
    uint8_t metric;             // Usecm
    char field_sep[5];          // up to four characters each
    char record_sep[5];
    char quotes[5];
    uint8_t quote_flag;         // the exchange job's quote flag
    char start_dir[67];         // OEM
    uint16_t buffers;           // pages of the block cache
    uint32_t odbc_buffers;
    uint8_t calcs;
    uint16_t files_open, files_total;
    uint8_t ansi_convert;
    uint16_t auto_update_time;  // hundredths of a second
    uint16_t include_nulls;
    uint16_t ole_auto_update;
    uint16_t mail_merge_no_close;
    uint16_t form_print_no_close;
    uint16_t omit_ext_leading;
    uint16_t edit_font;
    uint16_t edit_attr;
    uint16_t ext_file_display;
    uint16_t close_comms_error;
    uint16_t debug;
    int32_t comm[11];
    char dial[29];              // OEM
    char modem_init[29];        // OEM
    double margins[4];          // page margins in millimetres: left, right, top, bottom
    int16_t text_margins[4];    // columns and lines, each held minus 1: left, right, top, bottom
    uint16_t editor_tab;
    int16_t image_print;        // 0, 4, 8, 16, or -1
    uint16_t initial_mdi;
    uint16_t ctl3d;
    char filters_dir[67];
};
extern PREFERENCES PREFS;

// A data-file template: its description (the request dialog's template
// title, up to 30 characters) and full path.
struct TEMPLATEENTRY {
    LISTNODE link;
    char description[31];
    char path[80];
};
extern LISTHEAD TEMPLATELIST;
extern char TEMPLATEDIR[67];
// The three recent-file lists: files and forms, text files, programs.
extern MRULIST RECENTFILES[3];

uint16_t MIGRATESETTINGS(void);
uint16_t LOADPREFERENCES(void);
void SETFILELIMITS(uint16_t open, uint16_t total);
// which: 0 the printer font, 1 the display font.
void PARSEFONTSPEC(const char* text, uint16_t which);
// "face,size,flag,pitch and family,character set"; the length.
uint16_t FORMATFONTSPEC(const FONTSPEC* font, uint16_t which, char* out);
void PARSEMARGINS(const char* text);
uint16_t FORMATMARGINS(const double* margins, char* out);
void PARSEPROGRAMCOLORS(const char* text);
uint16_t FORMATPROGRAMCOLORS(char* out);
uint16_t LOADMRULIST(MRULIST* list, uint16_t first_key, uint16_t kind);
void SAVEMRULISTS(void);
uint16_t LOADIMAGEREADERS(void);
// Builds an image-reader record from a key (extension) and its value;
// raises 166 for an empty field and 14 for a library path that does not fit.
void PARSEREADERSPEC(const char* key, const char* value, void* record);
uint16_t LOADTEMPLATES(void);
void ADDTEMPLATEFILE(const char* name);
void WRITETEMPLATE(const TEMPLATEENTRY* entry);
void ADDTEMPLATE(const char* path, const char* description);
void WRITESETTING(uint16_t key);
uint16_t SAVEPROPERTYSETTING(uint16_t property_name_id);
void WRITEALLSETTINGS(void);
void WRITESYSTEMSETTINGS(void);
void WRITEDISPLAYSETTINGS(void);
void WRITEPAGESETTINGS(void);

}  // extern "C"

namespace qx::shell {

void reset_prefs();

}  // namespace qx::shell
