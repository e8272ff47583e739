// Preferences of the main program: the settings of the section "Quaxel" in
// the private settings file, held in memory, read at start and written back
// key by key.
#pragma once
#include <cstdint>

#include "qx/appstate.h"
#include "qx/fileengine.h"
#include "qx/mru.h"
#include "qx/util_list.h"
#include "qxplat/gdi.h"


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

enum : int { PC_TOKENS = 0, PC_COMMENTS = 1, PC_IDENTIFIERS = 2, PC_CODE = 3 };
// A colour of the fixed table of fifteen (0 black .. 14 purple); black
// beyond it.
qxplat::COLORREF FIFTEENCOLOUR(uint16_t number);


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
// 0, 98 when the property has no key, 65 when the key could not be written.
uint16_t SAVEPROPERTYSETTING(uint16_t property_name_id);
// Every key of the full save: 0, or 65 when a key could not be written.
uint16_t SAVEALLPROPERTYSETTINGS(void);
void WRITEALLSETTINGS(void);
void WRITESYSTEMSETTINGS(void);
void WRITEDISPLAYSETTINGS(void);
void WRITEPAGESETTINGS(void);

}  // extern "C"

namespace qx::shell {

void reset_prefs();
// A database file made by CREATE NEW FILE ... AS, added to the templates:
// its name made a full path in capitals (".QXF" when it has no extension,
// anything from ";" dropped), listed and written with its description.
void add_template(const char* name, const char* description);

}  // namespace qx::shell
