// The main program's shared state, defined below every part: the shell sets
// most of it, every part reads it.
#include "qx/appstate.h"

#include <cstring>

// Starts from a zeroed record, so every field not set here is zero; the field separator is ","
// alone and the record separator is CR LF.
PREFERENCES default_preferences() {
    PREFERENCES p{};
    p.number_format.dec_digits = 2;
    p.date_format = DATEFORMAT{'/', '/', 0x01 | 0x08 | 0x80, 0x22 | 0x20, ':', 0};
    p.field_sep[0] = ',';
    p.record_sep[0] = '\r';
    p.record_sep[1] = '\n';
    p.quotes[0] = '"';
    p.quote_flag = 1;
    p.buffers = 100;
    p.odbc_buffers = 100;
    p.calcs = 1;
    p.files_open = 12;
    p.files_total = 13;
    p.auto_update_time = 400;
    p.include_nulls = 1;
    p.edit_font = 1;
    p.close_comms_error = 1;
    p.debug = 1;
    // All eleven communications values are copied at once, so comm must hold at least eleven
    // int32_t.
    const int32_t comm[11] = {0, 1200, 0, 1, 8, 1, 1, 0, 0, 0, 0};
    std::memcpy(p.comm, comm, sizeof comm);
    p.text_margins[0] = 4;
    p.text_margins[1] = 74;
    p.text_margins[2] = 0;
    p.text_margins[3] = 79;
    p.editor_tab = 4;
    p.image_print = -1;
    p.initial_mdi = 1;
    p.ctl3d = 1;
    return p;
}

extern "C" {

uint16_t EDITION = EDITION_FULL;
qxplat::HWND HWNDFRAME = nullptr;
qxplat::HWND HWNDMDICLIENT = nullptr;
// MDI mode starts on, as does initial_mdi in the preferences.
uint16_t MDIMODE = 1;
LISTHEAD WINDOWLIST{};
WINDOWCONTEXT* FRAMECONTEXT = nullptr;
WINDOWCONTEXT* CURWINDOW = nullptr;
WINDOWCONTEXT* ACTIVEWINDOW = nullptr;
uint16_t SHARINGMODE = SHARING_SINGLE;
char USERNAME[17] = {};
uint16_t INSTANCENUMBER = 0;
uint8_t LIBRARYFLAGS = 0;
uint16_t DOSERROR = 0;
SUBHEAP MAINHEAP = 0;
SUBHEAP FILELISTHEAP = 0;
SUBHEAP SHELLHEAPS[3] = {};
FORMCONTEXT* DEFAULTFORMCONTEXT = nullptr;
FILESESSION* MAINSESSION = nullptr;
REPORTHOST* THEREPORTHOST = nullptr;
HOSTCALLBACKS* THEHOSTCALLBACKS = nullptr;
uint8_t QUERYOPTIONS = 0;
char LOCKUSERNAME[20] = {};

char TITLEADDITION[81] = {};
uint16_t UISTATEWORD = 0;
qxplat::HWND HWNDOWNER = nullptr;
uint16_t HELPCONTEXT = 0;
uint16_t PROGRAMOPTIONS = 1;
uint16_t MESSAGEOPTIONS = 0;
uint16_t MESSAGEBELLS = 0;
char PROGRAMSTATUSTEXT[256] = {};
uint16_t OUTPUTWINDOWPREF = 1;
uint16_t TABLEGRID = 1;
uint8_t PROGRAMCOLORS[4] = {11, 10, 12, 0};
// PREFS gets its values from default_preferences during dynamic initialisation before main; it is
// a plain variable, so any part may change it later.
PREFERENCES PREFS = default_preferences();

}  // extern "C"
