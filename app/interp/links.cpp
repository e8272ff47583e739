// The interpreter's links to the shell (boxes, the text area, the math
// fault routine, the stack check, the frame's messages, the current window)
// and to the query library's expression cruncher.
#include <cstdio>
#include <cstring>
#include <string>

#include "interp/interp.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/errortext.h"
#include "qx/dlgctl.h"
#include "qx/exprcrunch.h"
#include "qx/outwin.h"
#include "qxplat/charset.h"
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

}  // namespace

// The report host the cruncher binds through: the shell's, or, before the
// shell made one, a record that lends the interpreter's variables alone.
REPORTHOST* report_host() {
    if (THEREPORTHOST) return THEREPORTHOST;
    static REPORTHOST own{};
    lend_variables(&own.globals, &own.locals, &own.procedure_depth);
    return &own;
}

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

void set_last_dos_error(uint16_t error) { DOSERROR = error; }

void clear_text_area() { CLEARCURRENTTEXTAREA(); }

void screen_attribute(uint16_t code) { SETOUTPUTATTRIBUTE(code); }

bool ask_replace(const char* path) {
    char question[QX_REPLACEFILEMSG_ROOM];
    if (REPLACEFILEMSG(question, path)) RAISEERRORTEXT(path, 14);
    return MESSAGEBOX(reinterpret_cast<uintptr_t>(question), 0, qx::shell::MBS_OKCANCEL) == 1;
}

qxplat::HWND output_window_owner(bool fresh) { return fresh && MDIMODE ? HWNDMDICLIENT : HWNDFRAME; }

qxplat::HWND create_output_window(const char* title, bool fresh) {
    // Without a display the finished lines of output windows join the text mirror.
    qx::uwin::set_output_line_hook([](qxplat::HWND, const char* line) {
        if (std::FILE* out = qx::shell::text_mirror()) {
            qx::shell::flush_text_mirror();
            // Layout codes and attribute pairs are not text.
            std::string plain;
            for (const char* p = line; *p; ++p) {
                const auto c = static_cast<uint8_t>(*p);
                if (c == 4 && p[1]) ++p;
                else if (c == 1 || c >= 10) plain.push_back(*p);
            }
            const std::string text = qxplat::ansi_to_utf8(plain) + "\n";
            std::fwrite(text.data(), 1, text.size(), out);
            std::fflush(out);
        }
    });
    (void)fresh;
    if (MDIMODE && HWNDMDICLIENT)
        return CREATEOUTPUTWINDOW(HWNDMDICLIENT, reinterpret_cast<QXTEXT>(title), nullptr, nullptr, 0,
                                  THEHOSTCALLBACKS, nullptr);
    // A popup of the frame over its client area.
    if (!HWNDFRAME) return nullptr;
    qxplat::RECT client{};
    qxplat::GetClientRect(HWNDFRAME, &client);
    qxplat::POINT origin{0, 0};
    qxplat::ClientToScreen(HWNDFRAME, &origin);
    const qxplat::RECT place{origin.x, origin.y, client.right > 0 ? client.right : 400,
                             client.bottom > 0 ? client.bottom : 300};
    return CREATEOUTPUTWINDOW(HWNDFRAME, reinterpret_cast<QXTEXT>(title), nullptr, &place, 0, THEHOSTCALLBACKS,
                              nullptr);
}

uint16_t bind_line(const char* source, char* out, uint16_t capacity, uint16_t flags, uint16_t* length) {
    QXSETERRORTEXT(nullptr, 0);
    return EXVCRUNCH(report_host(), source, out, length, flags, current_file(), capacity);
}

const char* statement_end(const char* p) { return CBNDSTAT(p, 0, current_file()); }

}  // namespace qx::interp
