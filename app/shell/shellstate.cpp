// The shell's global state.
#include "shell/shellstate.h"

#include <cstring>

extern "C" {

uint16_t EDITION = EDITION_FULL;
qxplat::HWND HWNDFRAME = nullptr;
qxplat::HWND HWNDMDICLIENT = nullptr;
// Starts at 1, as reset_shell also sets it; init_application overwrites it from setting 1677.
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

// Clears all 20 bytes first, then copies at most 18 characters, so the buffer always ends in
// zeros; a null or empty name leaves it empty. For example "SMITH" fills 5 bytes, and a
// 25-character name keeps its first 18.
void set_lock_user_name(const char* name) {
    const size_t n = name ? strnlen(name, 18) : 0;
    std::memset(LOCKUSERNAME, 0, sizeof LOCKUSERNAME);
    if (n) std::memcpy(LOCKUSERNAME, name, n);
}
uint16_t UISTATEWORD = 0;
qxplat::HWND HWNDOWNER = nullptr;
uint16_t HELPCONTEXT = 0;
// Starts at 1, the same value reset_shell restores.
uint16_t PROGRAMOPTIONS = 1;
uint16_t MESSAGEOPTIONS = 0;
uint16_t MESSAGEBELLS = 0;

}  // extern "C"
