// The main program's shared state: what the shell keeps and every part of
// the program below it reads or sets (the frame, the window contexts, the
// edition, the user and the sharing mode, the heaps and host records handed
// to the libraries, the state word, the message switches and the
// preferences). Data only: it is defined below every part (app/state), the
// shell sets it, and what the other parts ask the shell to do goes through
// their ports.
#pragma once
#include <cstdint>
#include <cstring>

#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

struct FORMCONTEXT;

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

// Edition word: 0 the full edition (QX30), 2 the run-time edition (QXRTS).
enum : uint16_t { EDITION_FULL = 0, EDITION_RUNTIME = 2 };
extern uint16_t EDITION;

extern qxplat::HWND HWNDFRAME;
extern qxplat::HWND HWNDMDICLIENT;
extern uint16_t MDIMODE;  // 1: data windows are MDI children

// Window contexts: the frame's own (first node of WINDOWLIST), the current
// one that file statements work on, and the active data window's.
extern LISTHEAD WINDOWLIST;
extern WINDOWCONTEXT* FRAMECONTEXT;
extern WINDOWCONTEXT* CURWINDOW;
extern WINDOWCONTEXT* ACTIVEWINDOW;

// Sharing mode: 0 single user, 1 network, 2 several copies on one machine.
enum : uint16_t { SHARING_SINGLE = 0, SHARING_NETWORK = 1, SHARING_LOCAL = 2 };
extern uint16_t SHARINGMODE;
// The name this copy logs on with (at most 16 characters) and the number of
// this running copy (0 for the first).
extern char USERNAME[17];
extern uint16_t INSTANCENUMBER;

// Library presence flags.
enum : uint8_t { LIBF_DBASE = 0x01, LIBF_XTAB = 0x08, LIBF_QBE = 0x10 };
extern uint8_t LIBRARYFLAGS;

// The last DOS error of the shell's file operations.
extern uint16_t DOSERROR;

// The five sub-heaps taken at start: the main heap handed to the libraries,
// the heap of the windows' open-file lists, and three for lists.
extern SUBHEAP MAINHEAP;
extern SUBHEAP FILELISTHEAP;
extern SUBHEAP SHELLHEAPS[3];

// The form context of the default form instance (from the form library).
extern FORMCONTEXT* DEFAULTFORMCONTEXT;

// The main program's file-engine session.
extern FILESESSION* MAINSESSION;

// The records handed to the query library and the window utilities.
extern REPORTHOST* THEREPORTHOST;
extern HOSTCALLBACKS* THEHOSTCALLBACKS;
// Query option bits (QOPT_*).
extern uint8_t QUERYOPTIONS;
// Receives the name of a user who holds a lock.
extern char LOCKUSERNAME[20];

// The shell's state word: the high byte is UISTATE, the low byte the mouse
// and cursor flags.
enum : uint16_t {
    UI_IDLE = 0x0100,          // commands enabled
    UI_MENUWAIT = 0x0200,      // a program waits for a menu choice
    UI_PLACEHOLDER = 0x0400,   // placeholder menu bar shown
    UI_PROGRAMBAR = 0x0800,    // the program's menu bar is in use
    UI_MENUSON = 0x1000,       // the program's menus are enabled
    UI_IDLE2 = 0x2000,         // set and cleared with UI_IDLE
    UI_ICONWAIT = 0x4000,      // a program waits for icon-bar clicks
    UI_MOUSEREPORTS = 0x0001,  // MOUSE variables wanted
    UI_WAITCURSOR = 0x0004,    // the wait cursor is the application cursor
    UI_DRAGGED = 0x0008,       // the last mouse report was a drag
};
extern uint16_t UISTATEWORD;

// The program's addition to the frame title (SET HEADING), OEM.
extern char TITLEADDITION[81];
// The program's status-line text (SET STATUS), OEM; empty when none.
extern char PROGRAMSTATUSTEXT[256];
// The output-window switch (the preference OutputWindow) and the table grid.
extern uint16_t OUTPUTWINDOWPREF;
extern uint16_t TABLEGRID;

// The owner of the next box and the help context of the action in progress.
extern qxplat::HWND HWNDOWNER;
extern uint16_t HELPCONTEXT;
// Program options: 1 Return inserts a line in the editor (InsertReturns), 2
// programs are saved as text; the shell's flags 4 no return to the editor
// after an error (Auto-Edit off) and 8 the editor hidden while a program it
// started runs (Auto-Hide).
extern uint16_t PROGRAMOPTIONS;
// Message preferences: a set bit switches a message, or its bell, off.
extern uint16_t MESSAGEOPTIONS;
extern uint16_t MESSAGEBELLS;

// The program editor's colours as numbers of the fifteen-colour table, in
// the order tokens, comments, identifiers, code.
extern uint8_t PROGRAMCOLORS[4];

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

}  // extern "C"

// The preferences before the settings are read.
PREFERENCES default_preferences();

// Takes a holder's name into LOCKUSERNAME: at most 18 characters.
inline void set_lock_user_name(const char* name) {
    const size_t n = name ? strnlen(name, 18) : 0;
    std::memset(LOCKUSERNAME, 0, sizeof LOCKUSERNAME);
    if (n) std::memcpy(LOCKUSERNAME, name, n);
}
