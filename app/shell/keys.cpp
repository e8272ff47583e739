// Key commands and the key wait.
#include "shell/keys.h"

#include <cstring>
#include <string>

#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/help.h"
#include "qx/msgnum.h"
#include "qx/statusbar.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "shell/frame.h"
#include "shell/headless.h"
#include "shell/helpstate.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/msgloop.h"
#include "shell/ports.h"

using namespace qxplat;

extern "C" {
// -1 means no key is pending. WAITFORKEY leaves the code it found here until GETNEXTKEY takes it
// and resets it.
int16_t PENDINGKEY = -1;
// The message that ended a key wait, kept for the caller. For an interrupt it may still be in the
// queue.
MSG KEPTMESSAGE{};
// Only bit 0 counts: 1 is insert, 0 is overtype.
uint8_t INSERTMODE = 1;
// Bits KWM_RIGHTBUTTON, KWM_TIMER and KWM_PRIVATE choose which extra messages end a key wait.
uint8_t KEYWAITMASK = 0;
}

namespace qx::shell {

namespace {

// The key text being typed and where it stands.
std::string g_key_text;
// Index of the next unread character of g_key_text. g_key_text_set tells an absent text from an
// empty one, and key_text returns null when it is clear.
size_t g_key_pos = 0;
bool g_key_text_set = false;

bool down(int vk) {
    // The high bit of GetKeyState is set while the key is held.
    return (GetKeyState(vk) & 0x8000) != 0;
}

bool in_editor() {
    HWND editor = qx::editors::editor_window();
    HWND focus = GetFocus();
    // True when the focus is the editor window itself or any window below it.
    return editor && focus && (focus == editor || IsChild(editor, focus));
}

// Program option: Return inserts a line (plain Return) in the editor.
bool insert_returns() {
    return (PROGRAMOPTIONS & 1) != 0;
}

void tell_status_bar_insert() {
    // Only bit 0 of the mode is sent to the status bar.
    if (HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, QXSB_SETINSERT, INSERTMODE & 1, 0);
}

// Command codes of one movement key for each modifier. Inside the editor, Shift goes through
// EDITORSHIFTKEY with the plain code instead of using with_shift.
struct Move {
    uint16_t vk;
    int16_t plain, with_ctrl, with_shift;  // with_shift: outside the editor
};
constexpr Move kMoves[] = {
    {VK_PRIOR, 437, 439, 452}, {VK_NEXT, 438, 440, 453}, {VK_END, 442, 456, 442},  {VK_HOME, 445, 2, 445},
    {VK_LEFT, 433, 454, 433},  {VK_UP, 435, 451, 435},   {VK_RIGHT, 434, 455, 434}, {VK_DOWN, 436, 450, 436},
};

bool is_mouse_press(UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK;
}

// Removes the next message of the same window and id, which is the one just peeked with
// PM_NOREMOVE.
void take(const MSG& m) {
    MSG dummy;
    PeekMessage(&dummy, m.hwnd, m.message, m.message, PM_REMOVE);
}

// Ends the wait on a message left in the queue.
int16_t interrupt(const MSG& m) {
    KEPTMESSAGE = m;
    PENDINGKEY = KEY_INTERRUPT;
    return KEY_INTERRUPT;
}

bool help_available() {
    return HWNDFRAME != nullptr;
}

// Step 6 of the wait: a code from a key.
enum class Outcome { Return, Loop };
// Typed key text comes first. An exhausted text is cleared and the key code is used instead. A '!'
// in the text becomes an interrupt with an empty kept message. Function keys keep their message.
// With a frame, Shift+F1 enters help mode and the wait goes on.
Outcome code_from_key(int16_t code, const MSG& m, int16_t* out) {
    if (g_key_text_set) {
        if (g_key_pos >= g_key_text.size()) {
            set_key_text(nullptr);
        } else {
            char first = g_key_text[g_key_pos];
            take_key_text_char();
            if (first == '!') {
                KEPTMESSAGE = MSG{};
                *out = PENDINGKEY = KEY_INTERRUPT;
                return Outcome::Return;
            }
            *out = PENDINGKEY = int16_t(uint8_t(first));
            return Outcome::Return;
        }
    }
    if (code >= KEY_F1 && code <= KEY_LASTF) KEPTMESSAGE = m;
    if (code == KEY_SHIFTF1 && help_available()) {
        enter_help_mode();
        return Outcome::Loop;
    }
    *out = PENDINGKEY = code;
    return Outcome::Return;
}

}  // namespace

const char* key_text() {
    // Returns the unread rest of the text, not the whole of it.
    return g_key_text_set ? g_key_text.c_str() + g_key_pos : nullptr;
}

void set_key_text(const char* text) {
    // Null clears the text; otherwise the text is copied, so the caller's buffer need not outlive
    // the call.
    g_key_text_set = text != nullptr;
    g_key_text = text ? text : "";
    g_key_pos = 0;
}

void take_key_text_char() {
    if (!g_key_text_set) return;
    if (g_key_pos < g_key_text.size()) ++g_key_pos;
    // Clearing at the end makes key_text return null rather than an empty string.
    if (g_key_pos >= g_key_text.size()) set_key_text(nullptr);
}

// Returns every key state to its starting value: no text, no pending key, insert mode on, empty
// wait mask.
void reset_keys() {
    set_key_text(nullptr);
    PENDINGKEY = -1;
    KEPTMESSAGE = MSG{};
    INSERTMODE = 1;
    KEYWAITMASK = 0;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// Modifier bits: Shift 1, Ctrl 2, Alt 4. Alt alone, Ctrl+Alt and all three give -1. Plain F keys
// load no text. For Ctrl+F3, n is 2 and group is 1, so text 13 is loaded and KEY_CTRLF1 + 2 is
// returned.
int16_t FKEYTOCOMMAND(uint16_t vk) {
    if (vk < VK_F1 || vk > VK_F10) return -1;
    int n = vk - VK_F1;
    int mods = (down(VK_SHIFT) ? 1 : 0) | (down(VK_CONTROL) ? 2 : 0) | (down(VK_MENU) ? 4 : 0);
    int base, group;
    switch (mods) {
        case 0: return int16_t(KEY_F1 + n);
        case 1: base = KEY_SHIFTF1, group = 0; break;
        case 2: base = KEY_CTRLF1, group = 1; break;
        case 3: base = KEY_CTRLSHIFTF1, group = 2; break;
        case 5: base = KEY_ALTSHIFTF1, group = 3; break;
        default: return -1;
    }
    // The texts are numbered from 1 for Shift+F1, as the key files keep them.
    if (const char* text = qx::interp::function_key_text(1 + group * 10 + n)) set_key_text(text);
    return int16_t(base + n);
}

// With Shift in the editor and a block already marked, only KEY_SELECT is posted and the code is
// returned. Without a block, the move and then KEY_SELECT are posted, and KEY_SELECT is returned.
// Without Shift, cursor, End and Home drop a marked block and post character 27 to the frame.
int16_t EDITORSHIFTKEY(int16_t code) {
    if (!in_editor()) return code;
    if (down(VK_SHIFT)) {
        if (qx::editors::editor_has_block()) {
            PostMessage(HWNDFRAME, QXM_KEYTOFRAME, KEY_SELECT, 0);
            return code;
        }
        PostMessage(HWNDFRAME, QXM_KEYTOFRAME, WPARAM(code), 0);
        PostMessage(HWNDFRAME, QXM_KEYTOFRAME, KEY_SELECT, 0);
        return KEY_SELECT;
    }
    if (qx::editors::editor_has_block() &&
        ((code >= KEY_LEFT && code <= KEY_DOWN) || code == KEY_END || code == KEY_HOME)) {
        qx::editors::editor_forget_block();
        PostMessage(HWNDFRAME, QXM_KEYTOFRAME, 27, 0);
    }
    return code;
}

// -1 means the key has no command of its own, and the caller translates it into characters.
int16_t KEYTOCOMMAND(uint16_t vk) {
    const bool shift = down(VK_SHIFT), ctrl = down(VK_CONTROL), alt = down(VK_MENU);
    const bool editor = in_editor();
    switch (vk) {
        case VK_CANCEL: return KEY_CANCEL;
        case VK_BACK: return ctrl && editor ? KEY_CTRLBACK : -1;
        case VK_TAB: {
            // Ctrl+Tab gives KEY_TAB, Ctrl+Shift+Tab KEY_CTRLSHIFTTAB, Shift+Tab KEY_BACKTAB, and
            // plain Tab -1. In the editor, Ctrl+Tab becomes -1 and Ctrl+Shift+Tab becomes
            // KEY_BACKTAB.
            int16_t code = ctrl ? (shift ? KEY_CTRLSHIFTTAB : KEY_TAB) : (shift ? KEY_BACKTAB : -1);
            if (editor) {
                if (code == KEY_TAB) code = -1;
                if (code == KEY_CTRLSHIFTTAB) code = KEY_BACKTAB;
                if (qx::editors::editor_has_block()) qx::editors::editor_forget_block();
            }
            return code;
        }
        case VK_RETURN:
            // With option bit 1 set, plain Return inserts a line. Without it, Shift+Return does.
            // Ctrl never does.
            if (editor && !ctrl && (insert_returns() ? !shift : shift)) return KEY_RETURNLINE;
            return -1;
        case VK_INSERT:
            INSERTMODE ^= 1;
            tell_status_bar_insert();
            return KEY_INSERT;
        case VK_DELETE: return ctrl ? 5 : KEY_DELETE;
        case 'Z': return ctrl && editor ? KEY_UNDO : -1;
        case VK_CAPITAL:
        case VK_NUMLOCK:
            // The lock keys only repaint the status bar, which shows their states.
            if (HWNDSTATUSBAR) InvalidateRect(HWNDSTATUSBAR, nullptr, TRUE);
            return -1;
        default: break;
    }
    if (vk >= VK_F1 && vk <= VK_F10) return FKEYTOCOMMAND(vk);
    for (const Move& m : kMoves) {
        if (m.vk != vk) continue;
        // Alt cancels a movement key, Ctrl takes precedence over Shift, and only outside the
        // editor does Shift pick with_shift.
        if (alt) return -1;
        if (ctrl) return m.with_ctrl;
        if (shift && !editor) return m.with_shift;
        return EDITORSHIFTKEY(m.plain);
    }
    return -1;
}

// Never blocks: returns -1 once the queue is empty. Pending typed text and PENDINGKEY are returned
// without being consumed. Each message goes in turn to editor accelerators, the current window's
// edit control, any modeless dialog, and then the switch below. WM_QUIT throws ProgramEnd with its
// exit code.
int16_t WAITFORKEY(void* object) {
    if (const char* text = key_text(); text && *text) return int16_t(uint8_t(*text));
    if (PENDINGKEY != -1) return PENDINGKEY;
    for (;;) {
        MSG m;
        if (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return -1;
        if (m.message == WM_QUIT) throw ProgramEnd{int(m.wParam)};
        // The editor's shortcuts become its menu commands while it edits.
        if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && in_editor() && HWNDFRAME &&
            frame_accelerators()) {
            // The message is handed over as a copy and is taken only when it was handled;
            // otherwise it goes on to the later steps.
            MSG copy = m;
            if (TranslateAccelerator(HWNDFRAME, frame_accelerators(), &copy)) {
                take(m);
                continue;
            }
        }
        WINDOWCONTEXT* c = CURWINDOW;
        // Every message for the current window's edit control is taken and dispatched here. A
        // click is also reported to the waiting object.
        if (c && c->edit_control && m.hwnd == c->edit_control) {
            take(m);
            if (object && is_mouse_press(m.message)) qx::objects::object_click(object, m.message == WM_LBUTTONDBLCLK);
            // Backspace and the other control keys reach the edit as characters
            // too, and Alt with a letter opens its menu.
            if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        if (HWND dialog = modeless_dialog(); dialog && IsWindow(dialog)) {
            MSG copy = m;
            if (IsDialogMessage(dialog, &copy)) {
                take(m);
                continue;
            }
        }
        int16_t code = -1;
        switch (m.message) {
            case WM_KEYDOWN:
            case QXM_KEYTOFRAME:
                take(m);
                // Escape in help mode leaves help mode and is not turned into a key.
                if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE && HWNDFRAME && INHELPMODE(HWNDFRAME)) {
                    leave_help_mode();
                    continue;
                }
                // QXM_KEYTOFRAME carries a ready command code in wParam, such as those posted by
                // EDITORSHIFTKEY.
                code = m.message == QXM_KEYTOFRAME ? int16_t(m.wParam) : KEYTOCOMMAND(uint16_t(m.wParam));
                if (code == -1) {
                    // A key with no command is translated, so its WM_CHAR arrives on a later pass.
                    TranslateMessage(&m);
                    continue;
                }
                break;
            case WM_SYSKEYDOWN:
                code = KEYTOCOMMAND(uint16_t(m.wParam));
                // Only these Alt codes become keys. Any other system key is dispatched so the
                // frame's menus work, and the wait ends if handling it set an interrupt.
                if (code == 483 || code == 493 || code == 503 || (code >= 504 && code <= 513)) {
                    take(m);
                    break;
                }
                take(m);
                TranslateMessage(&m);
                DispatchMessage(&m);
                if (PENDINGKEY == KEY_INTERRUPT) return KEY_INTERRUPT;
                continue;
            case WM_CHAR:
                // Escape is left in the queue and ends the wait as an interrupt.
                if (m.wParam == 27) return interrupt(m);
                take(m);
                // Characters are converted from the ANSI to the OEM set.
                PENDINGKEY = int16_t(ansi_to_oem(uint8_t(m.wParam)));
                return PENDINGKEY;
            case WM_SYSCHAR:
                take(m);
                // Alt+Backspace becomes undo.
                if (m.wParam == VK_BACK) return PENDINGKEY = KEY_UNDO;
                DispatchMessage(&m);
                continue;
            case WM_KEYUP:
                take(m);
                TranslateMessage(&m);
                continue;
            case WM_LBUTTONUP:
                // Clicks on an icon bar fall through to the general dispatch below.
                if (ISICONBARCLICK(&m)) break;
                take(m);
                TranslateMessage(&m);
                continue;
            case WM_LBUTTONDOWN:
                if (ISICONBARCLICK(&m)) break;
                return interrupt(m);
            case WM_LBUTTONDBLCLK:
            case WM_SYSCOMMAND:
            case WM_NCLBUTTONDOWN:
            case WM_NCLBUTTONDBLCLK:
            case WM_DESTROY:
            case WM_KILLFOCUS:
                return interrupt(m);
            case WM_SETCURSOR:
                if (HWNDFRAME && INHELPMODE(HWNDFRAME)) SETCURSORSHAPE(nullptr);
                break;
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
                // Right-button messages interrupt only in the current window and only when the
                // wait mask allows it.
                if (c && m.hwnd == c->window && (KEYWAITMASK & KWM_RIGHTBUTTON)) return interrupt(m);
                break;
            case WM_TIMER:
                if (m.hwnd == HWNDFRAME && m.wParam == FRAME_TIMER_EVENTS && (KEYWAITMASK & KWM_TIMER))
                    return interrupt(m);
                break;
            case 998:
            case 1000:
                // These two messages interrupt when no program runs and no menu command is
                // pending, or whenever the private bit is set.
                if ((!qx::interp::program_running() && !menu_command_pending()) || (KEYWAITMASK & KWM_PRIVATE))
                    return interrupt(m);
                break;
            case QXM_KEYCOMMAND:
            case QXM_ENDLOOP:
            case QXM_SHUTDOWN:
            case 1133:
            case QXM_RUNREQUEST:
            case QXM_ICONCOMMAND:
            case 1139:
                // The frame's own command messages interrupt only when addressed to the frame.
                if (m.hwnd == HWNDFRAME) return interrupt(m);
                break;
            case QXM_MENUCOMMAND:
                if (m.hwnd != HWNDFRAME) break;
                take(m);
                // The editor carries its own commands out at once: nothing of
                // the shell waits for them, so the status line is not left
                // busy with them.
                if (qx::editors::is_editor_command(LOWORD(m.wParam))) set_menu_command_pending(false);
                switch (LOWORD(m.wParam)) {
                    case qx::cmd::kEditCut:
                    case qx::cmd::kEditCopy:
                    case qx::cmd::kEditPaste:
                    case qx::cmd::kEditDelete:
                        if (qx::editors::editor_mode() == 0) {
                            // Indexed by the command's offset from kEditCut. This applies only in
                            // editor mode 0; otherwise the command falls through to the interrupt
                            // below.
                            static const int16_t kEdit[] = {KEY_CUT, KEY_COPY, KEY_PASTE, 0, KEY_EDITDELETE};
                            return PENDINGKEY = kEdit[LOWORD(m.wParam) - qx::cmd::kEditCut];
                        }
                        break;
                    case qx::cmd::program::kEditCut:
                    case qx::cmd::text::kEditCut:
                        return PENDINGKEY = KEY_CUT;
                    case qx::cmd::program::kEditCopy:
                    case qx::cmd::text::kEditCopy:
                        return PENDINGKEY = KEY_COPY;
                    case qx::cmd::program::kEditPaste:
                    case qx::cmd::text::kEditPaste:
                        return PENDINGKEY = KEY_PASTE;
                    case qx::cmd::program::kEditPasteItemCommand:
                    case qx::cmd::program::kEditPasteItemFunction:
                    case qx::cmd::program::kEditPasteItemField:
                    case qx::cmd::program::kEditPasteItemExpression:
                        // The kept message tells the caller which kind of item to paste.
                        KEPTMESSAGE = m;
                        return PENDINGKEY = KEY_EDITORITEM;
                    default: break;
                }
                // The menu message has been taken, so the kept copy is all the caller has of it.
                KEPTMESSAGE = m;
                return PENDINGKEY = KEY_INTERRUPT;
            default: break;
        }
        // Anything unhandled is dispatched. A handler that sets an interrupt ends the wait.
        if (code == -1) {
            // Any other message is taken and dispatched.
            take(m);
            DispatchMessage(&m);
            if (PENDINGKEY == KEY_INTERRUPT) return KEY_INTERRUPT;
            continue;
        }
        int16_t out = 0;
        if (code_from_key(code, m, &out) == Outcome::Return) return out;
    }
}

// Typed key text is consumed first. Otherwise it waits with WaitMessage until a key is pending.
// When WaitMessage fails, a headless run types its next input line; without one, a break error is
// raised. PENDINGKEY is cleared on return.
int16_t GETNEXTKEY(void) {
    if (const char* text = key_text(); text && *text) {
        int16_t c = int16_t(uint8_t(*text));
        take_key_text_char();
        return c;
    }
    while (WAITFORKEY(nullptr) == -1) {
        if (PENDINGKEY != -1) break;
        if (!WaitMessage()) {
            if (headless_input() && type_next_input_line()) continue;
            raise_error(nullptr, qx::msg::kBreak);
        }
    }
    int16_t code = PENDINGKEY;
    PENDINGKEY = -1;
    return code;
}

// PENDINGKEY is cleared on each pass so WAITFORKEY moves on to the next message. An interrupt is
// left pending for the caller to see.
void FLUSHKEYS(void) {
    for (;;) {
        int16_t code = WAITFORKEY(nullptr);
        if (code == -1) return;
        PENDINGKEY = -1;
        if (code == KEY_INTERRUPT) {
            PENDINGKEY = KEY_INTERRUPT;
            return;
        }
    }
}

// Walks from the message's window up through its parents, comparing class names.
bool ISICONBARCLICK(const MSG* message) {
    // A bar window of the icon bar library, or an item inside one.
    for (HWND w = message ? message->hwnd : nullptr; w; w = GetParent(w)) {
        char name[32] = {};
        GetClassName(w, name, sizeof name);
        if (std::strcmp(name, "QXV3ICONBARCLASS") == 0) return true;
    }
    return false;
}

uint16_t BEEP(void) {
    MessageBeep(0);
    return 0;
}

}  // extern "C"

namespace qx::shell {

bool set_insert_mode(int on) {
    // on 2 only queries the mode, a negative value toggles it, and any other value sets it: -1
    // with the mode on turns it off and returns false.
    if (on != 2) {
        INSERTMODE = uint8_t(on < 0 ? (INSERTMODE ^ 1) : (on ? 1 : 0));
        tell_status_bar_insert();
    }
    return (INSERTMODE & 1) != 0;
}

// The caller's end code is checked after every poll and returns -1 once it is set. A pending key
// is taken through GETNEXTKEY. A headless run with no input lines left, or a failed WaitMessage,
// gives KEY_BREAK.
int16_t edit_key_wait(const uint16_t* end_code) {
    for (;;) {
        const int16_t k = WAITFORKEY(nullptr);
        if (*end_code) return -1;
        if (k != -1) return GETNEXTKEY();
        if (headless_input()) {
            if (!type_next_input_line()) return KEY_BREAK;
            continue;
        }
        if (!WaitMessage()) return KEY_BREAK;
    }
}

// The key's text is copied to the caller, truncated to size - 1, and then dropped so it is not
// also fed in as keys. With size 0 nothing is written. A key without text leaves an empty string.
int16_t function_key(uint16_t vk, char* text, uint16_t size) {
    const int16_t code = FKEYTOCOMMAND(vk);
    if (size) text[0] = 0;
    if (const char* t = key_text(); t && size) {
        std::strncpy(text, t, size - 1);
        text[size - 1] = 0;
    }
    set_key_text(nullptr);
    return code;
}

}  // namespace qx::shell
