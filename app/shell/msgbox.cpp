// Error reports and message boxes of the main program: the owner choice,
// quiet messages as notes, the restored wait cursor.
#include "shell/msgbox.h"

#include <string>

#include "qx/errortext.h"
#include "qx/msgbox.h"
#include "qx/resources.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"
#include "shell/msgloop.h"
#include "shell/shellstate.h"

using namespace qxplat;

namespace qx::shell {

namespace {

int g_error_boxes = 0;

// The application title in ANSI.
std::string app_title() {
    char buf[81];
    int16_t n = QXLOADSTRING(1500, buf, sizeof buf);
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

void restore_wait_cursor() {
    if (UISTATEWORD & UI_WAITCURSOR) SHOWWAITCURSOR();
}

}  // namespace

int error_boxes_shown() {
    return g_error_boxes;
}

void reset_error_boxes() {
    g_error_boxes = 0;
}

HWND box_owner() {
    HWND active = GetActiveWindow();
    return active && HWNDFRAME && QXGETMAINWIN(active) == HWNDFRAME ? active : HWNDFRAME;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

uint16_t ERRORBOX(const char* text, uint16_t number) {
    uint16_t n = number & 0x1FF;
    bool quiet = (number & 0x200) || n == 8 || n == 10 || n == 11 || n == 364;
    if (!quiet) {
        HWND saved = HWNDOWNER;
        HWNDOWNER = box_owner();
        ++g_error_boxes;
        uint16_t r = uint16_t(QXERROR(HWNDOWNER, text, number));
        HWNDOWNER = saved;
        restore_wait_cursor();
        return r;
    }
    // A timed note in the status bar, with its bell and its switch.
    uint16_t bit = (number & 0x200) ? 0x100 : n == 11 ? 0x20 : n == 10 ? 0x10 : n == 8 ? 0x200 : 0;
    if (bit && !(MESSAGEBELLS & bit)) MessageBeep(0);
    if (bit && (MESSAGEOPTIONS & bit)) return 1;
    // The status bar is not shown: the note goes nowhere.
    return 1;
}

uint16_t MESSAGEBOX(uintptr_t first, uintptr_t second, uint16_t style) {
    HWND saved = HWNDOWNER;
    HWNDOWNER = box_owner();
    std::string title = app_title();
    uint16_t r = uint16_t(QXMSGBOX(HWNDOWNER, qx::text_arg(title.c_str()), first, second, style));
    HELPCONTEXT = 0;
    HWNDOWNER = saved;
    restore_wait_cursor();
    return r;
}

void NOMEMORYBOX(void) {
    QXNOMEMORY(HWNDOWNER ? HWNDOWNER : box_owner());
}

}  // extern "C"
