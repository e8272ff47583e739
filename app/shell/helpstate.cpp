// Help mode, help topics, the F1 hook and the application cursor.
#include "shell/helpstate.h"

#include <cstdio>
#include <cstring>

#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/statusbar.h"
#include "qxplat/atom.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "qx/appstate.h"

using namespace qxplat;

extern "C" {
// custom_help tests only the first byte of this buffer, so an empty name means the system's help;
// set_help_file copies at most 255 bytes into it.
char CUSTOMHELPFILE[256] = {};
// A non-empty key wins over CUSTOMHELPCONTEXT in custom_default, and set_help_context zeroes the
// context whenever it is given a key pointer.
char CUSTOMHELPKEY[16] = {};
int32_t CUSTOMHELPCONTEXT = 0;
uint16_t MENUHELPID = 0;
uint16_t HELPENABLED = 1;
}

namespace qx::shell {

namespace {

// Only one message-filter hook is held; install_help_hook installs only while this is null, so
// repeated calls do not stack hooks.
HHOOK g_hook = nullptr;
// Set by SETAPPCURSOR; every reader treats null as the arrow.
HCURSOR g_app_cursor = nullptr;
HCURSOR g_help_cursor = nullptr;

// The help cursor: the arrow with the question mark of the system, else the arrow.
HCURSOR help_cursor() {
    // The loaded cursor is cached; if loading fails, nothing is cached and each call falls back to
    // the arrow.
    if (!g_help_cursor) g_help_cursor = LoadCursor(0, IDC_UPARROW);
    return g_help_cursor ? g_help_cursor : LoadCursor(0, IDC_ARROW);
}

bool custom_help() {
    return CUSTOMHELPFILE[0] != 0;
}

// The program's default: its key word, else its context, else the contents.
void custom_default(HWND window) {
    if (CUSTOMHELPKEY[0])
        QXCUSTOMHELP(window, CUSTOMHELPFILE, reinterpret_cast<uintptr_t>(CUSTOMHELPKEY), 0);
    else if (CUSTOMHELPCONTEXT > 0)
        QXCUSTOMHELP(window, CUSTOMHELPFILE, uintptr_t(CUSTOMHELPCONTEXT), 0);
    else
        QXCUSTOMHELP(window, CUSTOMHELPFILE, 3, 0);
}

// The help id of a dialog (its property), else the action's, else 3.
uintptr_t dialog_help_id(HWND dialog) {
    uintptr_t id = dialog ? reinterpret_cast<uintptr_t>(GetProp(dialog, QX_PROP_DIALOG)) : 0;
    // A property is taken as an id only when it is non-zero and below 65536: a property of 120
    // gives 120, while 0 gives HELPCONTEXT, or 3 when that is 0 too.
    if (id && id < 65536) return id;
    return HELPCONTEXT ? HELPCONTEXT : 3;
}

void help_in_dialog(HWND dialog) {
    // Help opens against the frame when there is one, else against the dialog itself.
    HWND main = HWNDFRAME ? HWNDFRAME : dialog;
    if (!custom_help()) {
        if (HELPENABLED) QXHELP(main, dialog_help_id(dialog));
        return;
    }
    // Only when HELPCONTEXT is 99 do the dialog's properties choose the topic: first a context
    // built from two 16-bit halves (lo 5, hi 1 gives 65541), then a key word held in a global
    // atom; a context of 0 or less, or no atom name, falls through to the default.
    if (HELPCONTEXT == 99) {
        int32_t lo = int32_t(reinterpret_cast<uintptr_t>(GetProp(dialog, "Prophelplo")) & 0xFFFF);
        int32_t hi = int32_t(reinterpret_cast<uintptr_t>(GetProp(dialog, "Prophelphi")) & 0xFFFF);
        int32_t context = (hi << 16) | lo;
        if (context > 0) {
            QXCUSTOMHELP(main, CUSTOMHELPFILE, uintptr_t(context), 0);
            return;
        }
        ATOM atom = ATOM(reinterpret_cast<uintptr_t>(GetProp(dialog, "Dlgcustom")));
        char key[16] = {};
        // The key buffer has the same 16 bytes as CUSTOMHELPKEY, so a longer atom name is cut to
        // fit.
        if (atom && GlobalGetAtomName(atom, key, sizeof key) && key[0]) {
            QXCUSTOMHELP(main, CUSTOMHELPFILE, reinterpret_cast<uintptr_t>(key), 0);
            return;
        }
    }
    custom_default(main);
}

// The dialog a control belongs to: its nearest ancestor that is no child.
HWND dialog_of(HWND window) {
    while (window && (GetWindowLong(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
    return window;
}

void help_in_menu(HWND window) {
    HWND main = HWNDFRAME ? HWNDFRAME : window;
    if (custom_help()) {
        // The item id goes to SHOWMENUITEMHELP, which ignores it and opens the program's default.
        SHOWMENUITEMHELP(MENUHELPID);
    } else if (HELPENABLED) {
        // A MENUHELPID of 0 means no item id, so the active window's dialog id is used instead.
        QXHELP(main, MENUHELPID ? MENUHELPID : dialog_help_id(GetActiveWindow()));
    }
}

}  // namespace

void enter_help_mode() {
    if (!HWNDFRAME) return;
    SETHELPMODE(HWNDFRAME, 1);
    SetCursor(help_cursor());
}

void leave_help_mode() {
    if (!HWNDFRAME) return;
    SETHELPMODE(HWNDFRAME, 0);
    // Leaving help mode restores the application cursor, or the arrow when none was set.
    SetCursor(g_app_cursor ? g_app_cursor : LoadCursor(0, IDC_ARROW));
}

bool in_help_mode() {
    return HWNDFRAME && INHELPMODE(HWNDFRAME);
}

void install_help_hook() {
    // The filter hook is bound to the current task only.
    if (!g_hook) g_hook = SetWindowsHookEx(WH_MSGFILTER, HLPHOOK, 0, GetCurrentTask());
}

void remove_help_hook() {
    // The handle is cleared even when no hook was held, so a later install_help_hook can run
    // again.
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
}

// Puts every help setting back to its start value, and drops the hook, so the next frame starts
// clean.
void reset_help_state() {
    remove_help_hook();
    CUSTOMHELPFILE[0] = CUSTOMHELPKEY[0] = 0;
    CUSTOMHELPCONTEXT = 0;
    MENUHELPID = 0;
    HELPENABLED = 1;
    g_app_cursor = nullptr;
}

void set_help_file(const char* file) {
    std::snprintf(CUSTOMHELPFILE, sizeof CUSTOMHELPFILE, "%s", file ? file : "");
}

void set_help_context(const char* key, int32_t context) {
    std::snprintf(CUSTOMHELPKEY, sizeof CUSTOMHELPKEY, "%s", key ? key : "");
    // A null key empties CUSTOMHELPKEY and keeps the context, so custom_default then uses the
    // context; a non-null key always zeroes it.
    CUSTOMHELPCONTEXT = key ? 0 : context;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

void SHOWHELPTOPIC(int32_t context, uint16_t flag) {
    leave_help_mode();
    if (!custom_help()) {
        // The system's help takes only the low 16 bits of the context: 0x12345 opens 0x2345.
        QXHELP(HWNDFRAME, uintptr_t(uint32_t(context) & 0xFFFF));
        return;
    }
    // A context of 0 or less gives the program's default. A positive context is opened only when
    // flag is set; otherwise topic 3 is opened.
    if (context <= 0)
        custom_default(HWNDFRAME);
    else if (flag)
        QXCUSTOMHELP(HWNDFRAME, CUSTOMHELPFILE, uintptr_t(context), 0);
    else
        QXCUSTOMHELP(HWNDFRAME, CUSTOMHELPFILE, 3, 0);
}

void SHOWMENUITEMHELP(uint16_t) {
    // The program's menus carry no help words of their own yet: the default key.
    leave_help_mode();
    custom_default(HWNDFRAME);
}

// The visible cursor changes only when the pointer is over a window whose main window is the
// frame. Elsewhere the new cursor is only remembered.
HCURSOR SETAPPCURSOR(HCURSOR cursor) {
    HCURSOR previous = g_app_cursor;
    g_app_cursor = cursor;
    POINT pt;
    GetCursorPos(&pt);
    HWND under = WindowFromPoint(pt);
    if (under && HWNDFRAME && QXGETMAINWIN(under) == HWNDFRAME) SetCursor(cursor ? cursor : LoadCursor(0, IDC_ARROW));
    return previous;
}

void SETCURSORSHAPE(HCURSOR cursor) {
    // Help mode wins; otherwise the given cursor, then the application cursor, then the arrow.
    if (in_help_mode())
        SetCursor(help_cursor());
    else
        SetCursor(cursor ? cursor : g_app_cursor ? g_app_cursor : LoadCursor(0, IDC_ARROW));
}

LRESULT HLPHOOK(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<MSG*>(lp);
    // Only key-down messages with a non-negative code are looked at; all others pass on unchanged.
    if (code >= 0 && m && m->message == WM_KEYDOWN) {
        const bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000;
        switch (m->wParam) {
            case VK_CAPITAL:
            case VK_NUMLOCK:
                // The status bar is repainted so that its lock indicators show the new state.
                if (HWNDSTATUSBAR) InvalidateRect(HWNDSTATUSBAR, nullptr, TRUE);
                break;
            case VK_INSERT:
                if (!shift && !ctrl) {
                    // Insert without Shift or Ctrl flips the low bit of INSERTMODE, and the status
                    // bar is told the new state.
                    INSERTMODE ^= 1;
                    if (HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, QXSB_SETINSERT, INSERTMODE & 1, 0);
                }
                break;
            case VK_F1:
                if (code == MSGF_MENU) {
                    help_in_menu(m->hwnd);
                    // The menu closes.
                    m->wParam = VK_ESCAPE;
                } else if (code == MSGF_DIALOGBOX || code == MSGF_MESSAGEBOX) {
                    help_in_dialog(dialog_of(m->hwnd));
                }
                break;
            default: break;
        }
    }
    // The hook always chains, even after handling a key, so the message, or its rewritten form,
    // still reaches its target.
    return CallNextHookEx(g_hook, code, wp, lp);
}

}  // extern "C"
