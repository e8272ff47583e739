// The interpreter's links to the shell (boxes, the text area, the math
// fault routine, the stack check, the frame's messages, the current window)
// and to the query library's expression cruncher.
#include <cstring>

#include "interp/interp.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qxplat/user.h"
#include "shell/frame.h"
#include "shell/hostsvc.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/shellstate.h"
#include "shell/startup.h"
#include "shell/textarea.h"

namespace qx::interp {

Hooks g_hooks{};

namespace {

FILEOBJECT* current_file() { return CURWINDOW ? CURWINDOW->current_file : nullptr; }

// The report host the cruncher binds through: the shell's, or, before the
// shell made one, a record that lends the interpreter's variables alone.
REPORTHOST* report_host() {
    if (THEREPORTHOST) return THEREPORTHOST;
    static REPORTHOST own{};
    lend_variables(&own.globals, &own.locals, &own.procedure_depth);
    return &own;
}

}  // namespace

uint16_t check_stack() { return CHECKSTACK(); }

void math_error(MathFault fault, const char* name) {
    const uint16_t kind = fault == MathFault::kDomain  ? MATH_DOMAIN
                          : fault == MathFault::kRange ? MATH_OVERFLOW
                                                       : MATH_FPFAULT;
    MATHERROR(kind, name);
    RAISEERRORTEXT(nullptr, fault == MathFault::kDomain ? 27 : fault == MathFault::kRange ? 161 : 159);
}

uint16_t error_box(uint16_t shown) { return ERRORBOX(QXGETERRORTEXT(), shown) ? 1 : 0; }

void screen_put_char(char c) { TEXTPUTCHAR(static_cast<uint8_t>(c)); }

bool break_key_pressed() { return MESSAGELOOP(MLM_PROGRAM | MLM_RETBREAK) == KEY_BREAK; }

void post_frame_message(uint16_t message) {
    if (!HWNDFRAME || !qxplat::IsWindow(HWNDFRAME)) return;
    qxplat::MSG m;
    if (qxplat::PeekMessage(&m, HWNDFRAME, message, message, qxplat::PM_NOREMOVE)) return;
    qxplat::PostMessage(HWNDFRAME, message, 0, 0);
}

WINDOWCONTEXT* current_window() { return CURWINDOW; }

uint16_t take_ui_state() {
    const uint16_t word = UISTATEWORD;
    UISTATEWORD &= static_cast<uint16_t>(~(UI_MENUWAIT | UI_ICONWAIT));
    return word;
}

const char* user_name() { return USERNAME; }

uint16_t last_dos_error() { return DOSERROR; }

uint16_t bind_line(const char* source, char* out, uint16_t capacity, uint16_t flags, uint16_t* length) {
    QXSETERRORTEXT(nullptr, 0);
    return EXVCRUNCH(report_host(), source, out, length, flags, current_file(), capacity);
}

const char* statement_end(const char* p) { return CBNDSTAT(p, 0, current_file()); }

}  // namespace qx::interp
