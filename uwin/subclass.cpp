// The control subclasses: digits-only edits, drag lists, one-click lists,
// double-click lists and repeating buttons. One saved procedure per kind.
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"

using namespace qxplat;

namespace {

// The saved procedures; drag lists and one-click lists of kind A share one.
WNDPROC g_edit_num = nullptr;
// Shared by drag lists and by one-click lists not of kind B; each later subclass call overwrites
// it.
WNDPROC g_list = nullptr;
WNDPROC g_list_b = nullptr;
WNDPROC g_dbl_click = nullptr;
WNDPROC g_repeat = nullptr;

// One-click list marks ("Propdrag" of the list).
constexpr uintptr_t kKindB = 1;
constexpr uintptr_t kMovedByKeyboard = 2;
// Drag states ("Propdrag" of the list's owner).
constexpr uintptr_t kDragNone = 0, kDragOutside = 1, kDragOnSelection = 2;

// Installs proc and keeps the previous procedure, unless the window already had proc; in that case
// pass never calls proc back into itself. With one slot per kind, all windows of a kind must share
// the same original procedure.
void subclass(HWND w, WNDPROC proc, WNDPROC* slot) {
    if (!IsWindow(w)) return;
    auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWL_WNDPROC, reinterpret_cast<intptr_t>(proc)));
    if (old != proc) *slot = old;
}

// Does nothing when the window is gone or no procedure was ever saved, and leaves properties in
// place.
void restore(HWND w, WNDPROC slot) {
    if (IsWindow(w) && slot) SetWindowLongPtr(w, GWL_WNDPROC, reinterpret_cast<intptr_t>(slot));
}

// Falls back to the default procedure when nothing was saved.
LRESULT pass(WNDPROC slot, HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return slot ? CallWindowProc(slot, w, m, wp, lp) : DefWindowProc(w, m, wp, lp);
}

// Small integers are kept directly in the property handle, and a missing property reads as 0.
uintptr_t prop(HWND w, const char* name) {
    return reinterpret_cast<uintptr_t>(GetProp(w, name));
}
void set_prop(HWND w, const char* name, uintptr_t v) {
    SetProp(w, name, reinterpret_cast<HANDLE>(v));
}

int current_line(HWND list) {
    LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
    return sel < 0 ? 0 : int(sel);
}

}  // namespace

QX_EXPORT LRESULT EDITNUMPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CHAR) {
        const uint8_t c = uint8_t(wp);
        // Backspace passes through, as does any character the class table marks as a number after
        // ANSI-to-OEM conversion. Every other character is swallowed by returning 1 before the
        // edit control sees it.
        if (c != VK_BACK && !(NATCLASSTABLE[ansi_to_oem(c)] & CHARCLASS_NUMBER)) return 1;
    }
    return pass(g_edit_num, w, m, wp, lp);
}

QX_EXPORT LRESULT DRAGLISTPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The drag state lives on the owner, so the owner can read it while handling its own messages.
    HWND owner = GetParent(w);
    switch (m) {
        case WM_KILLFOCUS:
        case WM_LBUTTONUP:
            set_prop(owner, QX_PROP_DRAG, kDragNone);
            break;
        case WM_LBUTTONDOWN: {
            RECT r{};
            // This runs before the list's own handling, so it gets the rectangle of the selection
            // as it was before the click.
            SendMessage(w, LB_GETITEMRECT, WPARAM(current_line(w)), reinterpret_cast<LPARAM>(&r));
            const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            set_prop(owner, QX_PROP_DRAG, PtInRect(&r, pt) ? kDragOnSelection : kDragOutside);
            break;
        }
        case WM_KEYDOWN:
            if ((wp == VK_UP || wp == VK_DOWN) && GetKeyState(VK_CONTROL) < 0) {
                const int line = current_line(w);
                PostMessage(owner, WM_COMMAND, QXDLG_DRAGMOVE,
                            MAKELPARAM(WORD(line + 1), WORD(wp == VK_UP ? line : line + 2)));
            }
            break;
        default:
            break;
    }
    return pass(g_list, w, m, wp, lp);
}

QX_EXPORT LRESULT REPEATBPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_LBUTTONDOWN:
        case WM_KEYDOWN:
            // Starts one timer per press, only on a mouse-down or Space and only while no timer is
            // running; the timer id is kept as a property.
            if ((m == WM_LBUTTONDOWN || wp == VK_SPACE) && !prop(w, QX_PROP_TIMER))
                if (UINT id = SetTimer(w, QXDLG_REPEATTIMER, QXDLG_REPEATMS, nullptr))
                    set_prop(w, QX_PROP_TIMER, id);
            break;
        case WM_TIMER:
            // Each tick sends the parent the button's command with notification 0, as a click
            // would.
            if (prop(w, QX_PROP_TIMER) && wp == prop(w, QX_PROP_TIMER))
                SendMessage(GetParent(w), WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(w)), 0), 0);
            break;
        case WM_LBUTTONUP:
        case WM_KEYUP:
        case WM_DESTROY:
            // Any key release, the mouse release or destruction stops the repeat.
            if (uintptr_t id = prop(w, QX_PROP_TIMER)) {
                KillTimer(w, UINT(id));
                RemoveProp(w, QX_PROP_TIMER);
            }
            break;
        default:
            break;
    }
    return pass(g_repeat, w, m, wp, lp);
}

QX_EXPORT LRESULT ONECLICKLISTPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The marks are read once, before the key handling below changes them, so the saved procedure
    // chosen follows the kind set at subclass time.
    const uintptr_t marks = prop(w, QX_PROP_DRAG);
    if (m == WM_KEYDOWN && wp != VK_F1) {
        // Space counts as a choice: it clears the keyboard mark and posts a selection change to
        // the parent. Any other key except F1 sets the mark.
        if (wp == VK_SPACE) {
            set_prop(w, QX_PROP_DRAG, marks & ~kMovedByKeyboard);
            PostMessage(GetParent(w), WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(w)), WORD(LBN_SELCHANGE)),
                        reinterpret_cast<LPARAM>(w));
        } else {
            set_prop(w, QX_PROP_DRAG, marks | kMovedByKeyboard);
        }
    }
    return pass((marks & kKindB) ? g_list_b : g_list, w, m, wp, lp);
}

QX_EXPORT LRESULT DBLCLICKLISTPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Posted before the list processes the double-click, carrying the current line and the click's
    // coordinates.
    if (m == WM_LBUTTONDBLCLK) PostMessage(GetParent(w), QXDLG_DBLCLICK, WPARAM(current_line(w)), lp);
    return pass(g_dbl_click, w, m, wp, lp);
}

QX_EXPORT uint16_t DLGSETEDITNUM(HWND edit) {
    subclass(edit, EDITNUMPROC, &g_edit_num);
    return 0;
}
QX_EXPORT uint16_t DLGCLREDITNUM(HWND edit) {
    restore(edit, g_edit_num);
    return 0;
}
QX_EXPORT uint16_t DLGSETLBDRAG(HWND list) {
    subclass(list, DRAGLISTPROC, &g_list);
    return 0;
}
QX_EXPORT uint16_t DLGCLRLBDRAG(HWND list) {
    restore(list, g_list);
    return 0;
}
QX_EXPORT uint16_t DLGSETREPEATB(HWND button) {
    subclass(button, REPEATBPROC, &g_repeat);
    return 0;
}
QX_EXPORT uint16_t DLGCLRREPEATB(HWND button) {
    restore(button, g_repeat);
    return 0;
}
QX_EXPORT uint16_t DLGSETLBONECLICK(HWND list, int16_t kind_b) {
    subclass(list, ONECLICKLISTPROC, kind_b ? &g_list_b : &g_list);
    // Overwrites any earlier marks, so the keyboard mark starts out cleared.
    set_prop(list, QX_PROP_DRAG, kind_b ? kKindB : 0);
    return 0;
}
QX_EXPORT uint16_t DLGCLRLBONECLICK(HWND list) {
    // The kind bit has to be read before the property is removed, because it picks the saved
    // procedure.
    restore(list, (prop(list, QX_PROP_DRAG) & kKindB) ? g_list_b : g_list);
    RemoveProp(list, QX_PROP_DRAG);
    return 0;
}
QX_EXPORT uint16_t DLGCHKLBONECLICK(HWND list) {
    const uintptr_t marks = prop(list, QX_PROP_DRAG);
    set_prop(list, QX_PROP_DRAG, marks & ~kMovedByKeyboard);
    // Returns 2 when a key other than Space or F1 moved the selection since the last check or
    // Space, and 0 otherwise; each call clears the mark.
    return uint16_t(marks & kMovedByKeyboard);
}
QX_EXPORT uint16_t DLGSETLBDBLCLICK(HWND list) {
    subclass(list, DBLCLICKLISTPROC, &g_dbl_click);
    return 0;
}
QX_EXPORT uint16_t DLGCLRLBDBLCLICK(HWND list) {
    restore(list, g_dbl_click);
    return 0;
}
