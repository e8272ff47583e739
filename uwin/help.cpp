// Help requests, help modes and the Help buttons of dialogs.
#include "qx/help.h"

#include <cstring>
#include <map>
#include <string>

#include "qx/dlgctl.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qxplat/dialogs.h"
#include "qxplat/module.h"
#include "qxplat/profile.h"
#include "qxplat/winhelp.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

constexpr const char* kHelpFile = "QXHELP.HLP";
// Menu help ids that open the index.
constexpr uintptr_t kIndexIds[] = {9000, 9001, 9017, 9033, 9049, 9097, 9289, 9305};
// Help ids of dialogs with their own button rows.
constexpr uintptr_t kNoHook = 243;
constexpr uintptr_t kCancelTakesHelpPlace[] = {218, 219};
constexpr uintptr_t kRowEndsAtHelp[] = {130, 157, 222};

// Linear search over a fixed table; taking the array by reference lets N come from the table
// itself, so callers pass the constexpr id lists directly.
template <size_t N>
bool one_of(uintptr_t v, const uintptr_t (&set)[N]) {
    for (uintptr_t s : set)
        if (s == v) return true;
    return false;
}

// The folder of the resource library's module (with its backslash).
std::string library_dir() {
    char path[260] = {};
    // If the module path cannot be got, the folder is empty and the help file is looked up by its
    // bare name.
    if (!GetModuleFileName(GETRESOURCEHINST(), path, sizeof path)) return "";
    std::string p = path;
    size_t cut = p.find_last_of("\\:");
    return cut == std::string::npos ? "" : p.substr(0, cut + 1);
}

// Values of 65536 and above are read as the address of a keyword string; smaller values are
// numeric ids and give an empty keyword.
const char* key_text(uintptr_t key) {
    return key >= 65536 ? reinterpret_cast<const char*>(key) : "";
}

// The request of a command, with or without the menu-id mapping.
void request(HWND window, const std::string& file, uintptr_t command, uintptr_t key, bool custom) {
    // A command of 65536 or more is itself a keyword string pointer, so it becomes a HELP_KEY
    // lookup and key is not used.
    if (command >= 65536) {
        WinHelp(window, file.c_str(), HELP_KEY, command);
        return;
    }
    switch (command) {
        // Command 0 opens the topic whose context number is key, or the index when key is 0.
        case 0:
            if (key)
                WinHelp(window, file.c_str(), HELP_CONTEXT, key);
            else
                WinHelp(window, file.c_str(), HELP_INDEX, 0);
            return;
        case HELP_QUIT:
        case HELP_INDEX:
        case HELP_HELPONHELP:
            WinHelp(window, file.c_str(), UINT(command), 0);
            return;
        // Search opens the partial-key dialog: custom files always start with empty text, built-in
        // help with key's text when key is a string pointer, so key 12 also gives empty text.
        case QXHELP_SEARCH:
            WinHelp(window, file.c_str(), HELP_PARTIALKEY,
                    reinterpret_cast<uintptr_t>(custom ? "" : key_text(key)));
            return;
        default:
            break;
    }
    // Only built-in help maps the listed menu ids to the index: id 9000 opens the index in the
    // built-in file but topic 9000 in a custom file.
    if (!custom && one_of(command, kIndexIds))
        WinHelp(window, file.c_str(), HELP_INDEX, 0);
    else
        WinHelp(window, file.c_str(), HELP_CONTEXT, command);
}

// Help state lives in window words of the main window reached from any of its windows; with no
// main window, reads give 0 and writes store nothing.
uint16_t main_word(HWND window, int index) {
    HWND main = QXGETMAINWIN(window);
    return main ? GetWindowWord(main, index) : 0;
}

uint16_t set_main_word(HWND window, int index, uint16_t value) {
    HWND main = QXGETMAINWIN(window);
    return main ? SetWindowWord(main, index, value) : 0;
}

// The procedures of the dialogs HELPHOOKPROC has subclassed.
std::map<HWND, WNDPROC>& hooked() {
    // Function-local static, so the map exists before its first use from any exported call; keyed
    // by dialog so each dialog is subclassed at most once and its old procedure can be called on.
    static std::map<HWND, WNDPROC> m;
    return m;
}

// Converts both corners from screen to the dialog's client coordinates, so the result can go
// straight to MoveWindow.
RECT item_rect(HWND dialog, HWND item) {
    RECT r{};
    GetWindowRect(item, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

void shift(HWND dialog, HWND item, int dx) {
    if (!item) return;
    RECT r = item_rect(dialog, item);
    MoveWindow(item, r.left + dx, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace

QX_EXPORT uint16_t DOQXHELP(HWND window, uintptr_t command, uintptr_t key) {
    // Without a window the command is posted as lParam of QXWM_HELPREQUEST to the window of class
    // kMainClass; key is not passed on.
    if (!window) {
        PostMessage(FindWindow(qx::uwin::kMainClass, nullptr), QXWM_HELPREQUEST, 0, LPARAM(command));
        return 0;
    }
    request(window, library_dir() + kHelpFile, command, key, false);
    return 0;
}

QX_EXPORT uint16_t QXCUSTOMHELP(HWND window, const char* file, uintptr_t command, uintptr_t key) {
    if (!file || !*file) return DOQXHELP(window, command, key);
    std::string path(file, strnlen(file, 259));
    // name_at is where the file name starts: one past the last backslash or colon, or 0 when there
    // is neither.
    const size_t name_at = path.find_last_of("\\:") == std::string::npos ? 0 : path.find_last_of("\\:") + 1;
    // Only the name part is searched for a dot, so C:\A.B\GUIDE becomes C:\A.B\GUIDE.HLP.
    if (path.find('.', name_at) == std::string::npos) path += ".HLP";
    // When the path as given is not found, the bare name is tried in the resource library's
    // folder, then in the Windows folder; if neither exists the path is kept.
    if (DOSTESTFILE(path.c_str()) != 0) {
        const std::string name = path.substr(name_at);
        char windir[260] = {};
        std::string in_windir =
            GetWindowsDirectory(windir, sizeof windir) ? std::string(windir) + "\\" + name : "";
        if (DOSTESTFILE((library_dir() + name).c_str()) == 0)
            path = library_dir() + name;
        else if (!in_windir.empty() && DOSTESTFILE(in_windir.c_str()) == 0)
            path = in_windir;
    }
    request(window, path, command, key, true);
    return 0;
}

QX_EXPORT uint16_t SETHELPMODE(HWND window, uint16_t mode) {
    return set_main_word(window, QXWW_HELPMODE, mode);
}
QX_EXPORT uint16_t INHELPMODE(HWND window) {
    return main_word(window, QXWW_HELPMODE);
}
QX_EXPORT uint16_t SETHELPBUTTONMODE(HWND window, uint16_t mode) {
    return set_main_word(window, QXWW_HELPBUTTONMODE, mode);
}
QX_EXPORT uint16_t INHELPBUTTONMODE(HWND window) {
    return main_word(window, QXWW_HELPBUTTONMODE);
}

// Subclass procedure: a click on the Help button becomes an F1 key-down posted to the main window,
// and every message, that command included, still goes on to the dialog's old procedure.
QX_EXPORT LRESULT HELPHOOKPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    auto it = hooked().find(dialog);
    WNDPROC own = it == hooked().end() ? nullptr : it->second;
    if (msg == WM_COMMAND && LOWORD(wp) == QXDLG_HELPBUTTON)
        PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
    // own was read above, so WM_NCDESTROY still reaches the old procedure after the entry is
    // dropped.
    if (msg == WM_NCDESTROY) hooked().erase(dialog);
    return own ? CallWindowProc(own, dialog, msg, wp, lp) : DefWindowProc(dialog, msg, wp, lp);
}

QX_EXPORT uint16_t SETHELPBUTTONS(HWND dialog) {
    HWND help = GetDlgItem(dialog, QXDLG_HELPBUTTON);
    if (!help) return 0;
    const uintptr_t help_id = reinterpret_cast<uintptr_t>(GetProp(dialog, QX_PROP_DIALOG));
    // Subclasses once per dialog and never for the kNoHook help id; the help id comes from the
    // dialog's QX_PROP_DIALOG property.
    if (help_id != kNoHook && !hooked().count(dialog))
        hooked()[dialog] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(dialog, GWL_WNDPROC, reinterpret_cast<intptr_t>(HELPHOOKPROC)));
    // In help-button mode the Help button stays visible and nothing moves.
    if (INHELPBUTTONMODE(dialog)) return 1;

    ShowWindow(help, SW_HIDE);
    HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL), third = GetDlgItem(dialog, 3);
    if (!cancel) return 1;
    const RECT h = item_rect(dialog, help), c = item_rect(dialog, cancel);
    // Same left edge means the buttons are stacked in a column, so hiding Help leaves no gap to
    // close.
    if (c.left == h.left) return 1;  // a column of buttons
    if (one_of(help_id, kCancelTakesHelpPlace)) {
        MoveWindow(cancel, h.left, h.top, c.right - c.left, c.bottom - c.top, TRUE);
        return 1;
    }
    if (!ok) return 1;
    RECT client{};
    GetClientRect(dialog, &client);
    const RECT o = item_rect(dialog, ok);
    // Centring example: client width 300, OK left 100, Cancel right 240 gives dx =
    // (100+300-240)/2-100 = -20, leaving 80 on both sides of the group; for the listed ids
    // Cancel's right edge moves to Help's.
    const int dx =
        one_of(help_id, kRowEndsAtHelp) ? h.right - c.right : (o.left + client.right - c.right) / 2 - o.left;
    for (HWND b : {ok, third, cancel}) shift(dialog, b, dx);
    return 1;
}
