// Error reports and message boxes of the main program: the owner choice,
// quiet messages as notes, the restored wait cursor.
#include "shell/msgbox.h"

#include <string>

#include "qx/errortext.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"
#include "shell/msgloop.h"
#include "shell/shellstate.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// A text argument: below 65536 a string id (OEM), else an OEM text.
std::string oem_text(uintptr_t value) {
    if (value == 0) return {};
    if (value < 65536) {
        char buf[256];
        int16_t n = QXLOADOEMSTRING(uint16_t(value), buf, sizeof buf);
        return std::string(buf, n > 0 ? size_t(n) : 0);
    }
    return reinterpret_cast<const char*>(value);
}

std::string ansi(const std::string& oem) {
    std::string out(oem.size(), '\0');
    OemToAnsiBuff(oem.data(), out.data(), oem.size());
    return out;
}

std::string app_title() {
    char buf[81];
    int16_t n = QXLOADSTRING(1500, buf, sizeof buf);
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

// Two parts as one body of at most 145 characters: the first part, a blank
// line and the second.
std::string join_parts(std::string first, const std::string* second) {
    if (first.size() > 144) first.resize(144);
    std::string body = first;
    if (second) {
        if (!body.empty()) body += '\n';
        body += '\n';
        body += *second;
    }
    if (body.size() > 145) body.resize(145);
    return body;
}

// 1 for OK, Yes and Retry; 2 for No and Ignore (No is 0 in a Yes/No box);
// 0 for Cancel and Abort.
uint16_t map_answer(int answer, UINT style) {
    switch (answer) {
        case IDOK:
        case IDYES:
        case IDRETRY: return 1;
        case IDNO: return (style & MB_TYPEMASK) == MB_YESNO ? 0 : 2;
        case IDIGNORE: return 2;
        default: return 0;
    }
}

uint16_t show_box(HWND owner, const std::string& title, const std::string& body_oem, UINT style) {
    MessageBeep(style & MB_ICONMASK);
    return map_answer(MessageBox(owner, ansi(body_oem).c_str(), title.c_str(), style), style);
}

// The error box of a message number with its insert text (the window
// utilities' error report, in the least form this program needs).
uint16_t show_error(HWND owner, const char* text, uint16_t number) {
    uint16_t n = number & 0x1FF;
    UINT style = MB_ICONEXCLAMATION | MB_OK;
    if (number & 0x0800) style = MB_ICONEXCLAMATION | ((number & 0x2000) ? MB_RETRYCANCEL : MB_OKCANCEL);
    if (n == 88) style = MB_ICONHAND | MB_OK | MB_SYSTEMMODAL;
    std::string message = oem_text(n);
    if (n == 130 || n == 137) message += LOCKUSERNAME;
    std::string insert = text && text != QX_ERRORTEXT_KEEP ? text : (text ? QXGETERRORTEXT() : "");
    uint16_t r = show_box(owner, app_title(), join_parts(insert, &message), style);
    QXSETERRORTEXT(nullptr, 0);
    return n == 88 ? 1 : r;
}

int g_error_boxes = 0;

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
    if (active && HWNDFRAME) {
        HWND top = active;
        while (HWND parent = GetParent(top)) top = parent;
        if (top == HWNDFRAME) return active;
    }
    return HWNDFRAME;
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
        uint16_t r = show_error(HWNDOWNER, text, number);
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
    std::string second_text = oem_text(second);
    HWND saved = HWNDOWNER;
    HWNDOWNER = box_owner();
    uint16_t r = show_box(HWNDOWNER, app_title(), join_parts(oem_text(first), second ? &second_text : nullptr), style);
    HELPCONTEXT = 0;
    HWNDOWNER = saved;
    restore_wait_cursor();
    return r;
}

void NOMEMORYBOX(void) {
    show_box(box_owner(), app_title(), join_parts(oem_text(20538), nullptr), MB_ICONHAND | MB_OK | MB_SYSTEMMODAL);
}

}  // extern "C"
