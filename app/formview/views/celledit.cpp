// The cell editor: the edit control laid over one field of a view, its
// window procedure, its keys and end codes.
#include "formview/views/celledit.h"

#include <algorithm>
#include <cstring>

#include "records/records.h"
#include "formview/views.h"
#include "formview/views/viewstate.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;

namespace qx::formview {

// End code of the cell now being edited, where 0 means the cell goes on. EDPROC sets it from keys,
// characters and commands, and the edit run clears it before each wait and reads it afterwards.
uint16_t g_cell_end = 0;
// Field whose cell is open. EDPROC checks it to let Enter break lines in multiline text, and
// ENDCELLEDIT clears it.
FIELDREC* g_cell_field = nullptr;
bool (*g_cell_mnemonic)(uint8_t ch) = nullptr;

// True means insert mode. make_caret uses it to pick the caret width, and WM_CHAR uses it to
// decide whether typing overwrites.
bool set_insert_mode_query() { return change_insert_mode(2); }

namespace {

// Taken from the first edit that is subclassed and used for every later one, so all cell edits are
// expected to share one class. It is cleared when g_uses drops back to 0.
WNDPROC g_own_proc = nullptr;  // the edit class's procedure
int g_uses = 0;                // edit windows subclassed now

// Set while the left button is held after a press in this window, and removed on release.
// WM_MOUSEMOVE tests it.
const char kPropEdit[] = "edit";
// SelLo and SelHi keep the selection's start and end, as EM_GETSEL's low and high words, taken
// before Shift or a move key acts.
const char kPropSelLo[] = "SelLo";
const char kPropSelHi[] = "SelHi";
// Font owned by the edit. It is deleted when replaced in SETCELLEDITFONT or after WM_DESTROY.
const char kPropFont[] = "CellFont";

// The high bit of GetKeyState is set while the key is down.
bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The shell takes commands while it is not busy (both idle flags set).
bool commands_allowed() { return (UISTATEWORD & (UI_IDLE | UI_IDLE2)) == (UI_IDLE | UI_IDLE2); }

void remember_selection(HWND h) {
    const auto sel = uint32_t(SendMessage(h, EM_GETSEL, 0, 0));
    SetProp(h, kPropSelLo, reinterpret_cast<HANDLE>(uintptr_t(LOWORD(sel))));
    SetProp(h, kPropSelHi, reinterpret_cast<HANDLE>(uintptr_t(HIWORD(sel))));
}

// The caret is as high as a line of the font the edit was given (the
// window's when none) and, in overwrite mode, as wide as its characters.
void make_caret(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    int line = g_metrics.line_height, cell = g_metrics.char_width;
    if (auto font = reinterpret_cast<HFONT>(GetProp(h, kPropFont)))
        if (HDC dc = GetDC(h)) {
            HGDIOBJ old = SelectObject(dc, font);
            TEXTMETRIC tm{};
            if (GetTextMetrics(dc, &tm) && tm.tmHeight > 0) {
                line = tm.tmHeight;
                if (tm.tmAveCharWidth > 0) cell = tm.tmAveCharWidth;
            }
            SelectObject(dc, old);
            ReleaseDC(h, dc);
        }
    // Clamped to fit inside the client area and to be at least 1 pixel. For example, a 16-pixel
    // font in a 14-pixel client gives min(16, 13) = 13.
    const int height = std::max<int>(1, std::min<int>(line, r.bottom - r.top - 1));
    // A 1-pixel bar in insert mode, and a whole character cell in overwrite mode.
    const int width = set_insert_mode_query() ? 1 : cell;
    CreateCaret(h, nullptr, width, height);
    ShowCaret(h);
}

}  // namespace

// Maps a key and the current modifiers to an end code, where 0 means the key does not end the
// cell. For example, Shift+Tab gives 10 and Ctrl+Shift+Tab gives 432. Escape and Cancel end the
// cell only when their break_mask bit is set.
uint16_t CELLEDITENDKEY(uint16_t key) {
    const bool ctrl = down(VK_CONTROL), shift = down(VK_SHIFT);
    switch (key) {
        case VK_DOWN: return ctrl ? 450 : 436;
        case VK_UP: return ctrl ? 451 : 435;
        case VK_TAB: return shift ? (ctrl ? 432 : 10) : (ctrl ? 431 : 13);
        case VK_RETURN: return ctrl ? 10 : 13;
        case VK_ESCAPE: return (break_mask() & 0x02) ? 27 : 0;
        case VK_CANCEL: return (break_mask() & 0x01) ? 459 : 0;
        default: return 0;
    }
}

// The only Alt or F10 keys the cell takes itself: Shift or Ctrl+F10 without Alt, and Shift+Alt+F1
// to F10.
uint16_t ISEDITFUNCTIONKEY(uint16_t key) {
    const bool alt = down(VK_MENU), ctrl = down(VK_CONTROL), shift = down(VK_SHIFT);
    if (key == VK_F10 && (shift || ctrl) && !alt) return 1;
    return (key >= VK_F1 && key <= VK_F10 && shift && alt) ? 1 : 0;
}

// The end code a key gives in the cell (0: the edit control handles it);
// *eaten when the key is used up here.
uint16_t CELLEDITKEY(HWND edit, uint16_t key, bool system, bool multiline_text, bool* eaten) {
    *eaten = false;
    // Other system keys go to the edit control unchanged.
    if (system && !ISEDITFUNCTIONKEY(key)) return 0;
    const bool ctrl = down(VK_CONTROL);
    const bool several_lines = edit && (GetWindowLong(edit, GWL_STYLE) & ES_MULTILINE);
    switch (key) {
        case VK_RETURN:
            // Plain Enter in a multiline text field shown in a multi-line edit inserts a line
            // break. Ctrl+Enter falls through and ends the cell with 10.
            if (!ctrl && multiline_text && several_lines) {
                SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("\r\n"));
                *eaten = true;
                return 0;
            }
            [[fallthrough]];
        case VK_CANCEL:
        case VK_TAB:
        case VK_ESCAPE: {
            const uint16_t code = CELLEDITENDKEY(key);
            *eaten = code != 0;
            return code;
        }
        case VK_SHIFT: remember_selection(edit); return 0;
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_RIGHT: remember_selection(edit); return 0;
        case VK_UP:
        case VK_DOWN: {
            // Up and Down move between lines inside a multi-line edit with more than one line.
            // Otherwise, or with Ctrl, they end the cell.
            if (!ctrl && several_lines && SendMessage(edit, EM_GETLINECOUNT, 0, 0) > 1) return 0;
            const uint16_t code = CELLEDITENDKEY(key);
            *eaten = code != 0;
            return code;
        }
        case VK_INSERT:
            // The caret is rebuilt after the toggle so its width matches the new mode.
            if (down(VK_SHIFT) || ctrl) return 0;
            change_insert_mode(-1);
            DestroyCaret();
            make_caret(edit);
            *eaten = true;
            return 0;
        // Ctrl+Z gives 458, and the edit run answers it by restoring the field's text from entry.
        case 'Z':
            if (!ctrl) return 0;
            *eaten = true;
            return 458;
        default: break;
    }
    // A function key with a negative command is left to the control. An empty definition is posted
    // to the frame and leaves the cell. A definition starting with '!' just leaves, and any other
    // text is converted from OEM to ANSI and typed in.
    if (key >= VK_F1 && key <= VK_F10) {
        char text[256];
        const int16_t command = function_key_definition(key, text, sizeof text);
        if (command < 0) return 0;
        *eaten = true;
        if (!text[0]) {
            PostMessage(HWNDFRAME, WM_KEYDOWN, key, 0);
            return 26;
        }
        if (text[0] == '!') return 26;
        char ansi[256];
        OemToAnsiBuff(text, ansi, uint32_t(std::strlen(text) + 1));
        SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(ansi));
        return 0;
    }
    return 0;
}

// An edit counts as subclassed exactly when its window procedure is EDPROC.
uint16_t ISCELLEDITSUBCLASSED(HWND edit) {
    return edit && reinterpret_cast<WNDPROC>(GetWindowLongPtr(edit, GWL_WNDPROC)) == EDPROC ? 1 : 0;
}

void SETCELLEDITFONT(HWND edit, HFONT font) {
    if (!edit || !font) return;
    // The new font is set before the old owned font is deleted, so the control never holds a freed
    // font.
    SendMessage(edit, WM_SETFONT, WPARAM(font), 0);
    if (HANDLE old = RemoveProp(edit, kPropFont)) DeleteObject(reinterpret_cast<HGDIOBJ>(old));
    SetProp(edit, kPropFont, reinterpret_cast<HANDLE>(font));
}

void SUBCLASSCELLEDIT(HWND edit) {
    if (!edit || ISCELLEDITSUBCLASSED(edit)) return;
    WNDPROC own = reinterpret_cast<WNDPROC>(SetWindowLongPtr(edit, GWL_WNDPROC, reinterpret_cast<intptr_t>(EDPROC)));
    // Later edits replace the same class procedure, so only the first one returned is kept.
    if (!g_own_proc) g_own_proc = own;
    ++g_uses;
}

void forget_edit_colours(WINDOWCONTEXT* w) {
    if (w->edit_brush) DeleteObject(w->edit_brush);
    w->edit_brush = nullptr;
    // -1 marks both colours as unset.
    w->edit_text_colour = w->edit_back_colour = -1;
}

void RESTORECELLEDIT(WINDOWCONTEXT* w) {
    if (!w) return;
    forget_edit_colours(w);
    if (!w->edit_control) return;
    HWND edit = w->edit_control;
    // Cleared before the window is destroyed, so the context never points at a dying edit.
    w->edit_control = nullptr;
    if (IsWindow(edit)) {
        if (ISCELLEDITSUBCLASSED(edit)) {
            // The class procedure is put back before DestroyWindow, and the use count is dropped.
            SetWindowLongPtr(edit, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_own_proc));
            if (--g_uses == 0) g_own_proc = nullptr;
        }
        DestroyWindow(edit);
    }
    // The view is repainted at once where the edit covered it.
    if (w->window && (w->flags & WCF_DISPLAYBITS) && painted(w)) UpdateWindow(w->window);
}

void ENDCELLEDIT(WINDOWCONTEXT* w) {
    if (w) RESTORECELLEDIT(w);
    // The status line goes back to Ready, and g_cell_field is cleared so EDPROC stops treating
    // keys as field keys.
    qx::host::show_status_text(kStatusReady);
    g_cell_field = nullptr;
}

void EDITMENUCOMMAND(uint16_t command) {
    WINDOWCONTEXT* w = records::current_window();
    if (!w || !w->edit_control) return;
    // Only 446 to 449 act, as Clear, Cut, Copy and Paste. Other numbers are ignored.
    const UINT message = command == 446 ? WM_CLEAR : command == 447 ? WM_CUT : command == 448 ? WM_COPY
                         : command == 449 ? WM_PASTE : 0;
    if (message) SendMessage(w->edit_control, message, 0, 0);
}

void end_cell_edit() { ENDCELLEDIT(records::current_window()); }

}  // namespace qx::formview

using namespace qx::formview;

extern "C" LRESULT EDPROC(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC own = g_own_proc;
    // Falls back to DefWindowProc when no class procedure was saved.
    auto pass = [&] { return own ? CallWindowProc(own, h, msg, wp, lp) : DefWindowProc(h, msg, wp, lp); };
    switch (msg) {
        case WM_DESTROY: {
            RemoveProp(h, kPropEdit);
            RemoveProp(h, kPropSelLo);
            RemoveProp(h, kPropSelHi);
            HANDLE font = RemoveProp(h, kPropFont);
            // The font is deleted only after the control has handled WM_DESTROY.
            const LRESULT r = pass();
            if (font) DeleteObject(reinterpret_cast<HGDIOBJ>(font));
            return r;
        }
        case WM_SETFOCUS: {
            const LRESULT r = pass();
            // The caret is made after the default focus handling, using the font's size and the
            // insert mode.
            make_caret(h);
            return r;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            // Alt with a letter or digit may name a form object.
            const bool alnum = (wp >= 'A' && wp <= 'Z') || (wp >= '0' && wp <= '9');
            // Alt+letter or Alt+digit that names a form object leaves the cell with 26.
            if (msg == WM_SYSKEYDOWN && alnum && g_cell_mnemonic && g_cell_mnemonic(uint8_t(wp))) {
                g_cell_end = 26;
                return 0;
            }
            bool eaten = false;
            const bool multiline = g_cell_field && is_multiline_text(g_cell_field);
            const uint16_t code = CELLEDITKEY(h, uint16_t(wp), msg == WM_SYSKEYDOWN, multiline, &eaten);
            if (code) g_cell_end = code;
            // Keys the cell used up never reach the control.
            if (eaten || code) return 0;
            return pass();
        }
        case WM_CHAR:
            // These characters would follow keys WM_KEYDOWN already handled, so they are dropped.
            if (wp == '\t' || wp == '\n' || wp == '\r') return 0;
            if (wp != '\b' && !set_insert_mode_query()) {
                const auto sel = uint32_t(SendMessage(h, EM_GETSEL, 0, 0));
                // In overwrite mode an empty selection is widened by one character so the typed
                // character replaces it. For example, a caret at 3 becomes a selection from 3 to
                // 4.
                if (LOWORD(sel) == HIWORD(sel)) SendMessage(h, EM_SETSEL, LOWORD(sel), LOWORD(sel) + 1);
            }
            return pass();
        case WM_SYSCHAR:
            if (wp == '\b') {
                // Alt+Backspace is undo, the same as Ctrl+Z.
                g_cell_end = 458;
                return 0;
            }
            if (g_cell_mnemonic && g_cell_mnemonic(uint8_t(wp))) {
                g_cell_end = 26;
                return 0;
            }
            return pass();
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case qx::cmd::kEditCut:
                    SendMessage(h, WM_CUT, 0, 0);
                    return 0;
                case qx::cmd::kEditCopy:
                    SendMessage(h, WM_COPY, 0, 0);
                    return 0;
                case qx::cmd::kEditPaste:
                    SendMessage(h, WM_PASTE, 0, 0);
                    return 0;
                case qx::cmd::kEditDelete:
                    SendMessage(h, WM_CLEAR, 0, 0);
                    return 0;
                default:
                    // Other commands go to the frame and leave the cell, but only when the shell
                    // is idle. Otherwise they only beep.
                    if (!commands_allowed()) {
                        MessageBeep(0);
                        return 0;
                    }
                    PostMessage(HWNDFRAME, WM_COMMAND, wp, lp);
                    g_cell_end = 26;
                    return 0;
            }
        case WM_SYSCOMMAND:
            // Menu activation by key or mouse is refused while the shell is busy.
            if (((wp & 0xFFF0) == SC_KEYMENU || (wp & 0xFFF0) == SC_MOUSEMENU) && !commands_allowed()) {
                MessageBeep(0);
                return 0;
            }
            return pass();
        case WM_MOUSEMOVE:
            // A drag that enters with the button already held gets a press made up for it, so
            // selecting starts here.
            if ((wp & MK_LBUTTON) && !GetProp(h, kPropEdit)) SendMessage(h, WM_LBUTTONDOWN, wp, lp);
            return pass();
        case WM_LBUTTONDOWN:
            SetProp(h, kPropEdit, reinterpret_cast<HANDLE>(uintptr_t(1)));
            return pass();
        case WM_LBUTTONUP:
            RemoveProp(h, kPropEdit);
            return pass();
        default: return pass();
    }
}
