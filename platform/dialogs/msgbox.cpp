// Message boxes. Without a display the answer comes from a script and the
// box's caption and text go to standard error; nothing waits.
#include <algorithm>
#include <cstdio>
#include <deque>

#include "../controls/ctl.h"
#include "qxplat/dialogs.h"
#include "qxplat/ending.h"
#include "qxplat/sdl.h"

namespace qxplat {

namespace {
// Holds the scripted answers in a function-local static, so the queue exists before its first use.
// message_box_script fills it, and each MessageBox call made without a display takes one answer
// from the front.
std::deque<int>& script() {
    static std::deque<int> q;
    return q;
}
// Each box shown without a display appends "caption\ntext" here. message_box_log hands over the
// whole list and leaves it empty.
std::vector<std::string>& shown() {
    static std::vector<std::string> v;
    return v;
}
}  // namespace

// Returns the buttons in left-to-right order. Any type value not listed, MB_OK included, gives a
// lone OK.
std::vector<int> message_box_buttons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

int message_box_default(UINT type) {
    std::vector<int> b = message_box_buttons(type);
    // The default-button bits, shifted down, give a zero-based index. For example, 0x200 with
    // MB_YESNO gives index 2, which is past both buttons, so the first button (Yes) is used.
    size_t i = (type & MB_DEFMASK) >> 8;
    return i < b.size() ? b[i] : b[0];
}

namespace {
const char* label(int id) {
    switch (id) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "&Abort";
        case IDRETRY: return "&Retry";
        case IDIGNORE: return "&Ignore";
        case IDYES: return "&Yes";
        case IDNO: return "&No";
        default: return "";
    }
}

BOOL box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // Keeps the box type as a window property, because WM_COMMAND handling needs the button
        // list later and the procedure has no other state.
        SetProp(dlg, "QxBoxType", reinterpret_cast<HANDLE>(lp));
        // The default button starts with the focus.
        HWND def = GetDlgItem(dlg, message_box_default(UINT(lp)));
        // With no control for the default id, returning TRUE lets the dialog manager choose the
        // focus.
        if (!def) return TRUE;
        SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(def), TRUE);
        // Focus has already been moved with WM_NEXTDLGCTL (lParam TRUE means wParam is a handle),
        // so returning FALSE keeps the dialog manager from moving it again.
        return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    UINT type = UINT(reinterpret_cast<uintptr_t>(GetProp(dlg, "QxBoxType")));
    std::vector<int> b = message_box_buttons(type);
    int id = LOWORD(wp);
    // Escape arrives as IDCANCEL. A box without Cancel treats it as its only button when it has
    // exactly one, so OK closes an MB_OK box; boxes with more buttons ignore it.
    if (id == IDCANCEL && std::find(b.begin(), b.end(), IDCANCEL) == b.end()) {
        if (b.size() != 1) return TRUE;  // no Cancel: Escape does nothing
        id = b[0];
    }
    // Only the ids of the box's own buttons end the dialog.
    if (std::find(b.begin(), b.end(), id) != b.end()) EndDialog(dlg, id);
    return TRUE;
}

// The box as a dialog on the desktop window, sized to its text.
int show_box(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    DWORD bu = GetDialogBaseUnits();
    int bx = LOWORD(bu), by = HIWORD(bu);
    uintptr_t f = gfx::system_font();
    int lines = 1, widest = 0;
    size_t at = 0;
    while (true) {
        size_t nl = text.find('\n', at);
        // Measures each newline-separated line in pixels to find the widest one and count the
        // lines.
        widest = std::max(widest, gfx::text_width(f, text.substr(at, nl == std::string::npos ? std::string::npos : nl - at)));
        if (nl == std::string::npos) break;
        ++lines;
        at = nl + 1;
    }
    std::vector<int> b = message_box_buttons(type);
    bool icon = (type & MB_ICONMASK) != 0;
    // Converts pixels to dialog units, where one horizontal unit is a quarter of the base width.
    // For example, 200 px with bx 8 gives 200*4/8+4 = 104, and the width is capped at 280.
    int text_cx = std::min(widest * 4 / bx + 4, 280);
    int text_cy = lines * 8 + 2;
    int left = icon ? 34 : 8;
    // Each button is 42 wide with a 6-unit gap, so two buttons take 2*48-6 = 90.
    int buttons_cx = int(b.size()) * 48 - 6;
    int cx = std::max(left + text_cx + 8, buttons_cx + 16);
    // Adds the margins and a button row. For example, one line without an icon gives text_cy 10
    // and cy 46, with the buttons at y 26.
    int cy = std::max(text_cy, icon ? 24 : 0) + 14 + 14 + 8;
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | ((type & MB_SYSTEMMODAL) ? DS_SYSMODAL : 0);
    t.caption = caption;
    t.cx = cx;
    t.cy = cy;
    // Centres the box horizontally, and places it a third of the way down, on a 1024x768 screen
    // expressed in dialog units.
    t.x = (1024 * 4 / bx - cx) / 2;
    t.y = (768 * 8 / by - cy) / 3;
    auto add = [&](int id, const char* cls, const std::string& s, DWORD style, int x, int y, int w, int h) {
        DialogItem i;
        i.id = id, i.cls = cls, i.text = s, i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x, i.y = y, i.cx = w, i.cy = h;
        t.items.push_back(i);
    };
    // Derives a "#n" resource name from the icon bits shifted down by four and added to 32512; the
    // SS_ICON static loads the icon by that name.
    if (icon) add(0xFFFF, "STATIC", "#" + std::to_string(32512 + ((type & MB_ICONMASK) >> 4)), SS_ICON, 8, 8, 18, 20);
    add(0xFFFF, "STATIC", text, SS_LEFT | SS_NOPREFIX, left, 8, text_cx, text_cy);
    int def = message_box_default(type);
    int bx0 = (cx - buttons_cx) / 2;
    int y = cy - 20;
    // Only the first button carries WS_GROUP, so the arrow keys move among all the buttons as one
    // group.
    for (size_t i = 0; i < b.size(); ++i)
        add(b[i], "BUTTON", label(b[i]), (b[i] == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
            bx0 + int(i) * 48, y, 42, 14);
    int r = DialogBoxTemplate(0, t, owner, box_proc, LPARAM(type));
    // A result of zero or below, such as a failed dialog, is reported as the default button.
    return r > 0 ? r : def;
}
}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    // A null caption becomes "Error" and a null text becomes empty.
    std::string c = caption ? caption : "Error";
    std::string t = text ? text : "";
    // Ending on a signal: no question that cannot be answered is shown.
    if (sdl::active() && !end_requested()) return show_box(owner, t, c, type);
    shown().push_back(c + "\n" + t);
    std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
    // Without a display, the answer is the default button unless the next scripted answer is one
    // of this box's buttons. An unmatched answer is still used up; for example, IDYES scripted for
    // MB_OKCANCEL returns IDOK.
    int answer = message_box_default(type);
    if (!script().empty()) {
        int want = script().front();
        script().pop_front();
        for (int b : message_box_buttons(type))
            if (b == want) answer = want;
    }
    return answer;
}

namespace headless {
// Replaces any answers still left from an earlier script.
void message_box_script(const std::vector<int>& answers) { script().assign(answers.begin(), answers.end()); }
std::vector<std::string> message_box_log() {
    std::vector<std::string> v;
    // Swapping leaves the log empty for the next collection.
    v.swap(shown());
    return v;
}
}  // namespace headless

}  // namespace qxplat
