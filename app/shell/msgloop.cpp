// The message loop: fetching with type-ahead held back while a program
// runs, keys turned into commands and the key buffer, the private messages
// of the frame, the road of a menu command, and the busy state.
#include "shell/msgloop.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "formview/formview.h"
#include "interp/interp.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/lock.h"
#include "qx/msgnum.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "shell/filelink.h"
#include "shell/frame.h"
#include "shell/headless.h"
#include "shell/iconbars.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/ports.h"
#include "shell/progbars.h"
#include "shell/startup.h"
#include "shell/textarea.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// Key codes in arrival order. append_key drops any key past KEY_BUFFER_SIZE, and take_buffered_key
// takes from the front by moving the rest down.
std::array<uint16_t, KEY_BUFFER_SIZE> g_keys{};
int g_key_count = 0;
// Set by MESSAGELOOP from pending key text when the shell is not busy, without a leading '!'. Read
// and cleared through pending_command_text and clear_pending_command_text.
std::string g_command_text;
// route_menu_command clears this on every way out, an exception included, through its guard
// object.
bool g_menu_command = false;
// Set by BEGINBUSY and cleared by ENDBUSY. While set, selection-bar commands raise error code +
// 0x8000, and the lock poll waits unless something is awaited.
bool g_busy = false;
// The editor a menu command asked for: 1 program, 2 text.
uint8_t g_editor_asked = 0;
// Lets SHOWWAITCURSOR and SHOWNORMALCURSOR call SetCursor only on a change.
bool g_wait_cursor_shown = false;
// 1, 4, 8 or 0, as kept by SHOWCOMMANDBUTTON; 1 means paused.
uint16_t g_pressed_button = 0;
// pretranslate offers each message to this dialog first while it is still a window.
HWND g_modeless = nullptr;
// Makes the idle end post the frame's shutdown message only once; a later idle end posts WM_QUIT
// instead.
bool g_idle_shutdown = false;
// Set by the wait timer even when no timer is awaited. Taken back by a MESSAGELOOP call that waits
// for MLW_TIMER.
bool g_timer7_fired = false;
// Loops running, the one the top level runs (0: none), and the quit
// message that one met.
int g_loop_depth = 0;
// The depth of the loop RUNMAINLOOP runs. A WM_QUIT met at that depth is recorded in the next two
// fields instead of being thrown as ProgramEnd.
int g_top_loop = 0;
bool g_quit_seen = false;
int g_quit_code = 0;


bool running() {
    return qx::interp::program_running();
}

void append_key(uint16_t code) {
    if (g_key_count < KEY_BUFFER_SIZE) g_keys[g_key_count++] = code;
}

// The shift state as the key events take it: 1 Shift, 2 Ctrl, 4 Alt.
uint16_t shift_state() {
    return uint16_t(((GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0) | ((GetKeyState(VK_CONTROL) & 0x8000) ? 2 : 0) |
                    ((GetKeyState(VK_MENU) & 0x8000) ? 4 : 0));
}

bool kept_for_loop(HWND hwnd) {
    // Messages for these windows are handled by the loop itself after translation; pretranslate
    // dispatches all others directly.
    return !hwnd || hwnd == HWNDFRAME || (HWNDMDICLIENT && hwnd == HWNDMDICLIENT) || is_data_window(hwnd);
}

// One step of a call of the loop: what it was asked and what happened.
struct Pass {
    // The low word of the MESSAGELOOP argument. wait is its high word, the bits of what the call
    // waits for.
    uint16_t mode;
    uint16_t wait;
    // What the call returns once the queue runs empty; set when an awaited thing happened.
    uint16_t awaited = 0;
    bool events_ran = false;
    bool keys_offered = false;  // the form loop gave the key to the key events already
};

// The pause lives in the wait mask and is shown on selection button 1.
void set_pause(Pass& p, bool on) {
    if (on) {
        p.wait |= MLW_PAUSED;
        SHOWCOMMANDBUTTON(1);
    } else {
        p.wait &= uint16_t(~MLW_PAUSED);
        SHOWCOMMANDBUTTON(0);
    }
}

// The record of the key wait of a text area: the wait mask is exactly 2.
bool key_wait_of_text_area(const Pass& p) {
    // Any bit besides 2, the pause bit included, makes this false.
    return p.wait == 2;
}

// A selection-bar code; a nonzero result is handed to the caller.
uint16_t do_key_command(WINDOWCONTEXT* context, uint16_t code, Pass& p) {
    // Codes are tried in this order: a beep under MLM_BEEPNAV, form paging, the text-area reset,
    // pause (1), the record codes 2 to 18, then anything else.
    if (p.mode & MLM_BEEPNAV) {
        MessageBeep(0);
        return 0;
    }
    // Codes 13 and 14 turn a form's pages unless a navigation wait is on. An error of the page
    // step is caught and reported instead of leaving the loop.
    if (context && (context->view & WCV_FORM) && !(p.wait & MLW_NAV) && (code == 13 || code == 14)) {
        // The selection bar's page buttons turn the form's pages.
        if (const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] { qx::formview::step_form_page(code); }))
            REPORTERROR(REPORT_SHOW, e);
        return 0;
    }
    if (key_wait_of_text_area(p) && context) {
        if (code == 2) context->flags &= uint16_t(~(0x0080 | 0x0200));
        CLEARTEXTAREA(context);
    }
    if (code == 1) {
        set_pause(p, !(p.wait & MLW_PAUSED));
        return 0;
    }
    // A code from 2 to 18 shows its button and ends a pause. Under MLM_KEYCODES, a running program
    // gets the code itself.
    if (code >= 2 && code <= 18) {
        SHOWCOMMANDBUTTON(code);
        p.wait &= uint16_t(~MLW_PAUSED);
        if ((p.mode & MLM_KEYCODES) && running()) return code;
        // In a navigation wait, break (2) is answered with 128, which is also stored as awaited.
        // Codes 3 to 14 move the record and show the normal cursor, while 15 to 18 go on below.
        if ((p.wait & MLW_NAV) && code <= 14) {
            if (code == 2) {
                p.awaited = 128;
                return 128;
            }
            select_record(code);
            SHOWNORMALCURSOR();
            return 0;
        }
        if (code != 2) {
            // While busy, the error code is the command code plus 0x8000, for example 0x8005 for
            // code 5.
            if (g_busy) raise_error(nullptr, uint16_t(code + 0x8000));
            select_record(code);
            return 0;
        }
        // Code 2 is break. It is ignored with the break switch off and returned as KEY_BREAK under
        // MLM_RETBREAK. In run states 1 and 2 it is also posted back to the frame as key command 2
        // unless MLM_KEYCODES is set.
        if (!qx::interp::break_switch()) return 0;
        if (p.mode & MLM_RETBREAK) return KEY_BREAK;
        uint8_t state = qx::interp::run_state();
        if (state == 1 || state == 2) {
            if (!(p.mode & MLM_KEYCODES)) PostMessage(HWNDFRAME, QXM_KEYCOMMAND, 2, 0);
            return KEY_BREAK;
        }
        raise_error(nullptr, msg::kBreak);
    }
    if (g_busy) raise_error(nullptr, uint16_t(code + 0x8000));
    return 0;
}

// A window whose records the keys move: one set to take key commands, one
// showing a form (its master moves as by the selection bar), or one whose
// view shows the records of a file.
bool takes_key_commands(const WINDOWCONTEXT* w) {
    return w->key_commands || (w->form && (w->view & WCV_FORM)) || w->current_file;
}

// Page keys of the window: 439, 440 page left and right; 452, 453 up, down.
bool scroll_key(uint16_t code, HWND window) {
    // A true result means the window was scrolled and the key is used up.
    if (!window) return false;
    switch (code) {
        case 439: SendMessage(window, WM_HSCROLL, SB_PAGELEFT, 0); return true;
        case 440: SendMessage(window, WM_HSCROLL, SB_PAGERIGHT, 0); return true;
        case 452: SendMessage(window, WM_VSCROLL, SB_PAGEUP, 0); return true;
        case 453: SendMessage(window, WM_VSCROLL, SB_PAGEDOWN, 0); return true;
        default: return false;
    }
}

// A key code (a character of the OEM set or a command code). Returns true
// when the loop returns at once with result.
bool handle_key(uint16_t code, Pass& p, uint16_t* result) {
    // Keys go first to the program's key events when these are on. Otherwise the page keys scroll,
    // navigation codes move records, break and space act, and every other key is buffered.
    if (qx::interp::key_events_enabled()) {
        qx::interp::queue_key_event(code);
        *result = (p.wait & MLW_AWAITED) ? MLW_KEY : 1;
        return true;
    }
    // Under MLM_RAWKEYS the page keys reach the buffer instead.
    if (!(p.mode & MLM_RAWKEYS) && scroll_key(code, CURWINDOW ? CURWINDOW->window : nullptr)) return false;
    if (!running() || (p.wait & MLW_NAV)) {
        uint16_t nav = KEYTONAVCODE(CURWINDOW, code, p.mode);
        // A navigation code counts only for a window that takes key commands, except codes 13 and
        // 14, which any current window takes. Otherwise the key goes on as a plain key.
        if (nav && CURWINDOW && (takes_key_commands(CURWINDOW) || nav == 13 || nav == 14)) {
            if (uint16_t r = do_key_command(CURWINDOW, nav, p)) {
                *result = r;
                return true;
            }
            return false;
        }
    }
    // Any key reaching this point meets a key wait, break and space included.
    if (p.wait & MLW_KEY) p.awaited = MLW_KEY;
    if (code == KEY_BREAK) {
        if (!qx::interp::break_switch()) return false;
        if (p.mode & MLM_RETBREAK) {
            *result = KEY_BREAK;
            return true;
        }
        raise_error(nullptr, msg::kBreak);
    }
    // Space toggles the pause unless keys are raw: it ends a pause, or starts one when the pause
    // switch is on. It is not buffered.
    if (code == ' ' && !(p.mode & MLM_RAWKEYS)) {
        if (key_wait_of_text_area(p)) CLEARTEXTAREA(CURWINDOW);
        if (p.wait & MLW_PAUSED)
            set_pause(p, false);
        else if (qx::interp::pause_switch())
            set_pause(p, true);
        return false;
    }
    append_key(code);
    return false;
}

// The road of a menu command from message 1125. The command is no longer
// pending once this returns, also when the command ended by an error.
uint16_t route_menu_command(const MSG& m, Pass& p, bool* handled) {
    // Only the frame's messages count. The return value is a loop result, and *handled tells that
    // the message was used.
    if (m.hwnd != HWNDFRAME) return 0;
    struct PendingEnds {
        ~PendingEnds() { g_menu_command = false; }
    } ends;
    uint16_t id = uint16_t(LOWORD(m.wParam));
    // With no program running, editor commands go straight to the editor.
    if (!running() && qx::editors::is_editor_command(id)) {
        g_menu_command = false;
        qx::editors::editor_menu_command(id);
        *handled = true;
        return 0;
    }
    char name[17];
    bool delivered = false;
    if (menu_item_name(id, name, sizeof name)) {
        // With no program running, the named item is queued as a menu event under the busy state,
        // with MACSOURCE 1 marking its source, and pending events run at once.
        if (!running()) {
            BEGINBUSY();
            MACSOURCE = 1;
            QUEUEMENUCOMMAND(name, qx::objects::menu_item_object(MENUBARSETS[CURRENTMENUSET].menu, id));
            if (qx::interp::pending_events()) p.events_ran = true;
            ENDBUSY(0);
            g_menu_command = false;
            *handled = true;
            return 0;
        }
        // The block holding kProgramItemFirst counts as menu 1. When kProgramItemFirst is a
        // multiple of kProgramItemsPerMenu, the id kProgramItemFirst + 2 * kProgramItemsPerMenu +
        // 3 gives menu 3, item 3.
        constexpr uint16_t kMenuBase = cmd::kProgramItemFirst / cmd::kProgramItemsPerMenu - 1;
        qx::interp::deliver_menu_choice(uint16_t(id / cmd::kProgramItemsPerMenu - kMenuBase),
                                        uint16_t(id % cmd::kProgramItemsPerMenu));
        UISTATEWORD &= uint16_t(~UI_MENUWAIT);
        QUEUEMENUCOMMAND(name, qx::objects::menu_item_object(MENUBARSETS[CURRENTMENUSET].menu, id));
        delivered = true;
    } else if (UISTATEWORD & UI_MENUWAIT) {
        uint16_t menu, item;
        if (id >= cmd::kProgramItemFirst) {
            menu = uint16_t((id - cmd::kProgramItemFirst) / cmd::kProgramItemsPerMenu + 1);
            item = uint16_t((id - cmd::kProgramItemFirst) % cmd::kProgramItemsPerMenu);
        } else {
            menu = uint16_t(id / cmd::kMenuStatementItemsPerMenu + 1);
            item = uint16_t(id % cmd::kMenuStatementItemsPerMenu);
        }
        qx::interp::deliver_menu_choice(menu, item);
        UISTATEWORD &= uint16_t(~UI_MENUWAIT);
        delivered = true;
    }
    g_menu_command = false;
    if (!delivered) return 0;
    *handled = true;
    // The choice ends the call only when the loop awaits something; otherwise the message is used
    // and the loop goes on.
    return (p.wait & MLW_AWAITED) ? MLR_MENUCHOICE : 0;
}

// While a key is awaited, the keys typed into an image window are the
// program's: the picture would only scroll by them.
bool key_for_waiting_program(const MSG& m, uint16_t wait) {
    if (!(wait & MLW_KEY)) return false;
    if (m.message != WM_KEYDOWN && m.message != WM_KEYUP && m.message != WM_CHAR) return false;
    return qx::editors::is_image_window(m.hwnd);
}

// True when the message goes on to handle_message; false when it was used here.
bool pretranslate(MSG& m, uint16_t wait = 0) {
    // MESSAGELOOP records a WM_QUIT met at the top loop before calling this, so the throw comes
    // from nested loops and from loop_pretranslate.
    if (m.message == WM_QUIT) throw ProgramEnd{int(m.wParam)};
    if (g_modeless && IsWindow(g_modeless) && IsDialogMessage(g_modeless, &m)) return false;
    // Accelerators and shortcuts apply only with menus on and the shell idle or waiting for a menu
    // choice.
    if ((UISTATEWORD & UI_MENUSON) && (UISTATEWORD & (UI_IDLE | UI_MENUWAIT)) &&
        (frame_accelerators() || frame_shortcut_list()) && HWNDFRAME &&
        ACCTRANSLATE(HWNDFRAME, frame_shortcut_list(), frame_accelerators(), nullptr, &m))
        return false;
    if (kept_for_loop(m.hwnd) || key_for_waiting_program(m, wait)) {
        // WM_SYSKEYDOWN is left untranslated here. handle_message translates it only when it is
        // not one of the Alt commands it takes, so no WM_SYSCHAR follows a taken command.
        if (m.message != WM_SYSKEYDOWN) TranslateMessage(&m);
        return true;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
    return false;
}

// One message the loop looks at itself. True when the call returns result.
bool handle_message(MSG& m, Pass& p, uint16_t* result) {
    // Key and mouse messages are looked at for any window. After child activation and lock
    // notices, every message not for the frame is dispatched, and the frame's private messages
    // come last.
    switch (m.message) {
        case WM_KEYDOWN: {
            uint16_t vk = uint16_t(m.wParam);
            // Each key message first goes to the key event as 3 down, 4 up or 5 character, which
            // can change the code through its pointer. loop_dispatch sets keys_offered so this
            // happens once only.
            if (!p.keys_offered) qx::objects::raise_key_event(3, shift_state(), &vk);
            // A negative result is no command: the key then comes as a character from translation,
            // or not at all.
            int16_t code = KEYTOCOMMAND(vk);
            if (code >= 0) return handle_key(uint16_t(code), p, result);
            return false;
        }
        case WM_KEYUP: {
            uint16_t vk = uint16_t(m.wParam);
            if (!p.keys_offered) qx::objects::raise_key_event(4, shift_state(), &vk);
            DispatchMessage(&m);
            return false;
        }
        case WM_CHAR: {
            // Only the low byte is taken, and it is turned from the ANSI into the OEM set before
            // it counts as a key.
            uint16_t ch = uint16_t(m.wParam & 0xFF);
            if (!p.keys_offered) qx::objects::raise_key_event(5, 0, &ch);
            return handle_key(ansi_to_oem(uint8_t(ch)), p, result);
        }
        case WM_SYSKEYDOWN: {
            int16_t code = KEYTOCOMMAND(uint16_t(m.wParam));
            // Only these Alt combinations become keys; any other system key is translated and
            // dispatched as usual.
            if (code == 483 || code == 493 || code == 503 || (code >= 504 && code <= 513))
                return handle_key(uint16_t(code), p, result);
            TranslateMessage(&m);
            DispatchMessage(&m);
            return false;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
            if (qx::objects::process_escape(&m)) return false;
            // Clicks in a data window become program mouse events when a program runs or the loop
            // is in program mode; elsewhere they are dispatched.
            if (is_data_window(m.hwnd) && ((p.mode & MLM_PROGRAM) || running())) {
                uint16_t button = m.message == WM_LBUTTONDOWN ? 1 : m.message == WM_LBUTTONDBLCLK ? 5 : 8;
                bool queued = qx::interp::queue_mouse_event(button);
                // The MOUSE variables: 1 a press, 2 a double click (the right button reports none).
                if ((UISTATEWORD & UI_MOUSEREPORTS) && button != 8)
                    qx::interp::deliver_mouse_click(button == 1 ? 1 : 2, int16_t(LOWORD(m.lParam)),
                                                    int16_t(HIWORD(m.lParam)));
                // A click wait is met by any such click; a general awaited wait only when the
                // event was queued.
                if (p.wait & MLW_CLICK) p.awaited = MLW_CLICK;
                else if (queued && (p.wait & MLW_AWAITED)) p.awaited = MLW_CLICK;
                return false;
            }
            DispatchMessage(&m);
            return false;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            if (is_data_window(m.hwnd) && ((p.mode & MLM_PROGRAM) || running())) {
                const uint16_t button = m.message == WM_LBUTTONUP ? 2 : m.message == WM_RBUTTONUP ? 16 : 12;
                bool queued = qx::interp::queue_mouse_event(button);
                // The release that ends a move with the button held is reported as a press there.
                if (button == 2 && (UISTATEWORD & (UI_MOUSEREPORTS | UI_DRAGGED)) == (UI_MOUSEREPORTS | UI_DRAGGED))
                    qx::interp::deliver_mouse_click(1, int16_t(LOWORD(m.lParam)), int16_t(HIWORD(m.lParam)));
                if (queued && (p.wait & MLW_AWAITED)) p.awaited = MLW_CLICK;
                return false;
            }
            DispatchMessage(&m);
            return false;
        case WM_MOUSEMOVE:
            if ((m.wParam & MK_LBUTTON) && (UISTATEWORD & UI_MOUSEREPORTS) && is_data_window(m.hwnd) &&
                ((p.mode & MLM_PROGRAM) || running())) {
                qx::interp::deliver_mouse_click(3, int16_t(LOWORD(m.lParam)), int16_t(HIWORD(m.lParam)));
                return false;
            }
            DispatchMessage(&m);
            return false;
        default: break;
    }
    if (m.message == QXM_ACTIVATECHILD && is_data_window(m.hwnd) && MDIMODE && HWNDMDICLIENT) {
        SendMessage(HWNDMDICLIENT, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m.hwnd), 0);
        return false;
    }
    if (m.message == LOCKMSGRECCHANGED || m.message == LOCKMSGRECDELETED) {
        // Posted to the window of the lock client that watches the record.
        if (!running() || (p.wait & MLW_AWAITED)) {
            if (p.wait & MLW_LOCK) p.awaited = MLW_LOCK;
            WINDOWCONTEXT* w = window_context(m.hwnd);
            lock_notice(w ? w : CURWINDOW, uint16_t(m.message), uint32_t(m.lParam));
        }
        return false;
    }
    if (m.hwnd != HWNDFRAME || !HWNDFRAME) {
        DispatchMessage(&m);
        return false;
    }
    switch (m.message) {
        case QXM_KEYCOMMAND: {
            uint16_t code = uint16_t(LOWORD(m.wParam));
            // A panel event queued for the code ends the call: MLW_NAV when something is awaited,
            // else 1 with the buttons released.
            if (qx::interp::queue_panel_event(code)) {
                if (p.wait & MLW_AWAITED) {
                    *result = MLW_NAV;
                    return true;
                }
                SHOWCOMMANDBUTTON(0);
                *result = 1;
                return true;
            }
            // While a program runs, codes above 2 are dropped unless a navigation wait or
            // MLM_KEYCODES is on; pause and break still get through.
            if (code > 2 && running() && !(p.wait & MLW_NAV) && !(p.mode & MLM_KEYCODES)) return false;
            if (uint16_t r = do_key_command(CURWINDOW, code, p)) {
                *result = r;
                return true;
            }
            return false;
        }
        case QXM_MENUCOMMAND: {
            bool handled = false;
            if (uint16_t r = route_menu_command(m, p, &handled)) {
                *result = r;
                return true;
            }
            return false;
        }
        case QXM_ENDLOOP: *result = 1; return true;
        case QXM_RUNREQUEST:
            // After the run the editor hears that it ended. events_ran makes a call without a wait
            // return 1.
            note_run_request(qx::interp::run_handover_pending());
            RUNPROGRAMCMD();
            qx::editors::editor_run_ended(nullptr, nullptr);
            // What the run left in the status line goes now, not at a later input.
            show_ready_after_run();
            show_ready_when_idle();
            p.events_ran = true;
            return false;
        case QXM_ICONCOMMAND: {
            // The button's command runs as a menu event.
            char name[17] = {};
            uint32_t object = 0;
            if (!running()) MACSOURCE = 4;
            if (FINDICONBARCOMMAND(LOWORD(m.wParam), name, &object)) QUEUEMENUCOMMAND(name, object);
            // A running program waiting on icons gets the click. The call returns MLW_ICON when
            // icons or anything are awaited; otherwise pending events run under the busy state.
            if (running() && (UISTATEWORD & UI_ICONWAIT))
                qx::interp::deliver_icon_click(icon_button_command(uint16_t(LOWORD(m.wParam))));
            if (running() && (p.wait & (MLW_AWAITED | MLW_ICON))) {
                p.awaited = MLW_ICON;
            } else {
                BEGINBUSY();
                if (qx::interp::pending_events()) p.events_ran = true;
                ENDBUSY(0);
            }
            return false;
        }
        case QXM_RESELECT:
            if (!running() && CURWINDOW && (CURWINDOW->flags & WCF_RESELECT)) select_record(144);
            return false;
        case QXM_RUNEVENTS:
            if (!running() && qx::interp::pending_events()) p.events_ran = true;
            return false;
        case QXM_ENDWAIT:
            if (p.wait & MLW_AWAITED) p.awaited = MLR_ENDWAIT;
            return false;
        case QXM_HELPCONTEXT: HELPCONTEXT = uint16_t(m.wParam); return false;
        case QXM_BREAK:
            raise_error(nullptr, msg::kBreak);
        case QXM_QBEREQUEST:
            // The QBE window's queries: not while a program runs.
            if ((p.mode & MLM_PROGRAM) || running()) {
                MessageBeep(0);
                qx::exchange::close_qbe_window();
            } else {
                BEGINBUSY();
                qx::exchange::qbe_request(uint16_t(m.wParam), reinterpret_cast<QUERYRECORD**>(m.lParam));
                ENDBUSY(0);
            }
            return false;
        case QXM_WAITEND:
            // Clearing the whole wait mask lets the call return once the queue is empty, with 1 if
            // events ran, else 0.
            if (p.wait & MLW_MSG2026) p.wait = 0;
            return false;
        case WM_TIMER:
            switch (m.wParam) {
                case FRAME_TIMER_DELAY:
                    // The delay timer fires once: it is killed and the delay bit cleared, so the
                    // wait can end.
                    KillTimer(HWNDFRAME, FRAME_TIMER_DELAY);
                    p.wait &= uint16_t(~MLW_DELAY);
                    return false;
                case FRAME_TIMER_WAIT:
                    // The flag is set even when nothing waits; the timer keeps running only while
                    // MLW_TIMER is awaited.
                    g_timer7_fired = true;
                    if (p.wait & MLW_TIMER) p.awaited = MLW_TIMER;
                    else KillTimer(HWNDFRAME, FRAME_TIMER_WAIT);
                    return false;
                case FRAME_TIMER_LOCKS:
                    // Locks are polled only with locking set up, a current window that is a lock
                    // client, and the shell idle or awaiting something.
                    if (locking_set_up() && CURWINDOW && (CURWINDOW->reserved[0] & WCR_LOCKCLIENT) &&
                        (!g_busy || (p.wait & MLW_AWAITED)))
                        LOCKPOLLCLIENT(CURWINDOW->lock_client);
                    return false;
                case FRAME_TIMER_MAIL: qx::objects::OBPOLLMAIL(); return false;
                case FRAME_TIMER_EVENTS:
                    if (qx::interp::queue_timer_event() && (p.wait & MLW_AWAITED)) p.awaited = MLW_TIMER;
                    return false;
                default: break;
            }
            break;
        default: break;
    }
    DispatchMessage(&m);
    return false;
}

// A data window or a window inside one.
bool in_data_window(HWND w) {
    for (; w; w = GetParent(w))
        if (is_data_window(w)) return true;
    return false;
}

// The next message to handle; false when there is none.
// The break key held down comes as the frame's break message.
bool break_key_message(MSG* m) {
    // GetAsyncKeyState sees a held break key even with no message queued; it becomes a QXM_BREAK
    // for the frame.
    if (!(GetAsyncKeyState(VK_CANCEL) & 0x8000)) return false;
    *m = MSG{};
    m->hwnd = HWNDFRAME;
    m->message = QXM_BREAK;
    return true;
}

bool get_next_message(MSG* m, uint16_t wait, uint16_t mode) {
    bool program = running();
    // All messages are taken in order when no program or form loop runs, with wait bit 2, under
    // MLM_KEYCODES or MLM_TAKEKEYS, or when the program takes all input. Otherwise keys and clicks
    // that are not awaited stay queued.
    if ((!program && !qx::objects::forms::form_loop_running()) || (wait & 0x0002) || (mode & (MLM_KEYCODES | MLM_TAKEKEYS)))
        return PeekMessage(m, nullptr, 0, 0, PM_REMOVE);
    if (program && qx::objects::app_takes_all_input()) return PeekMessage(m, nullptr, 0, 0, PM_REMOVE);
    // An empty queue answers no range: only the break key is left to look at.
    MSG any;
    if (!PeekMessage(&any, nullptr, 0, 0, PM_NOREMOVE)) return break_key_message(m);
    // Type-ahead stays queued: keys and clicks only when they are awaited.
    bool click = (wait & MLW_CLICK) != 0;
    bool key = (wait & MLW_KEY) != 0 || ((wait & MLW_MENU) && (UISTATEWORD & UI_MENUSON));
    // The ranges skip the nonclient mouse messages 160 to 169 and the mouse messages 512 to 521
    // unless a click is awaited. They skip the key messages 256 to 264 unless a key or, with menus
    // on, a menu choice is awaited. While waiting for a key only, WM_LBUTTONDOWN (513) stays
    // queued.
    const UINT ranges[4][2] = {{0, 159}, {click ? 160u : 170u, 255}, {key ? 256u : 265u, 511},
                               {click ? 512u : 522u, 65535}};
    bool found = false;
    MSG best{};
    for (const auto& r : ranges) {
        MSG probe;
        if (!PeekMessage(&probe, nullptr, r[0], r[1], PM_NOREMOVE)) continue;
        // The oldest message across the ranges wins; the signed difference keeps the order right
        // when the tick count wraps.
        if (!found || int32_t(probe.time - best.time) < 0) best = probe, found = true;
    }
    // While a menu choice or an icon click is awaited, the clicks on the
    // bars (the frame's menu bar, the icon bar) are taken, after the other
    // messages; clicks in data windows stay queued.
    // A move or click left queued in a data window does not hide the ones
    // on the bars behind it.
    auto on_a_bar = [](const MSG& x) { return !in_data_window(x.hwnd); };
    bool on_bar = false;
    // Bar clicks are looked for only when nothing else was found and no click is awaited.
    if (!found && !click && (wait & (MLW_MENU | MLW_ICON)))
        for (const auto& r : {std::pair<UINT, UINT>{160, 169}, std::pair<UINT, UINT>{512, 521}}) {
            MSG probe;
            if (!PeekMessageIf(&probe, r.first, r.second, PM_NOREMOVE, on_a_bar)) continue;
            if (!on_bar || int32_t(probe.time - best.time) < 0) best = probe, found = true, on_bar = true;
        }
    // The removal uses the same test, so a message of the same kind queued for a data window is
    // passed over.
    if (on_bar) return PeekMessageIf(m, best.message, best.message, PM_REMOVE, on_a_bar);
    if (found) return PeekMessage(m, nullptr, best.message, best.message, PM_REMOVE);
    return break_key_message(m);
}

bool queue_has_message() {
    MSG m;
    return PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
}

}  // namespace

bool editor_has_focus() {
    HWND focus = GetFocus();
    if (!focus) return false;
    HWND editor = qx::editors::editor_window();
    return (editor && (focus == editor || IsChild(editor, focus))) || qx::editors::menu_editor_has_focus();
}

int key_buffer_count() {
    return g_key_count;
}

int32_t take_buffered_key() {
    // -1 when empty; otherwise the oldest key, with the rest moved down by one.
    if (!g_key_count) return -1;
    uint16_t k = g_keys[0];
    for (int i = 1; i < g_key_count; ++i) g_keys[i - 1] = g_keys[i];
    --g_key_count;
    return k;
}

void clear_key_buffer() {
    g_key_count = 0;
}

void set_pending_key_text(const char* text) {
    set_key_text(text);
}

HWND modeless_dialog() {
    return g_modeless;
}

bool menu_command_pending() {
    return g_menu_command;
}

void set_menu_command_pending(bool pending) {
    g_menu_command = pending;
}

bool loop_pretranslate(MSG* message) {
    // With no wait mask, so a key to an image window is dispatched rather than kept.
    return pretranslate(*message);
}

void loop_dispatch(MSG* message) {
    // Handles a message fetched elsewhere, in program mode. keys_offered stops a second key event,
    // and any result is dropped.
    Pass p{MLM_PROGRAM, 0};
    p.keys_offered = true;
    uint16_t result = 0;
    handle_message(*message, p, &result);
}

bool paused() {
    return g_pressed_button == 1;
}

const char* pending_command_text() {
    return g_command_text.empty() ? nullptr : g_command_text.c_str();
}

void clear_pending_command_text() {
    g_command_text.clear();
}

bool shell_busy() {
    return g_busy;
}

void open_editor_when_idle(bool text) {
    // While a program runs, the editor opens now; otherwise the request waits for the next turn of
    // RUNMAINLOOP.
    if (running()) {
        if (text) qx::editors::edit_text();
        else qx::editors::edit_current_program();
        return;
    }
    g_editor_asked = text ? 2 : 1;
}

bool idle_shutdown_requested() {
    return g_idle_shutdown;
}

bool top_level_quit(int* code) {
    if (!g_quit_seen) return false;
    // With a null code this only tests; with a code the quit is also taken, so a second call
    // returns false.
    if (code) {
        *code = g_quit_code;
        g_quit_seen = false;
    }
    return true;
}

void reset_message_loop() {
    // g_loop_depth and g_top_loop are not reset here; the guards in MESSAGELOOP and RUNMAINLOOP
    // put them back.
    g_quit_seen = false;
    g_quit_code = 0;
    g_key_count = 0;
    set_key_text(nullptr);
    g_menu_command = false;
    g_command_text.clear();
    g_busy = false;
    g_editor_asked = 0;
    g_wait_cursor_shown = false;
    g_pressed_button = 0;
    g_modeless = nullptr;
    g_idle_shutdown = false;
    g_timer7_fired = false;
}

void set_modeless_dialog(HWND dialog) {
    g_modeless = dialog;
}

namespace {

// Paints a window and then its children, the lowest first, so that what
// lies above is drawn last.
void paint_tree(HWND w) {
    if (!IsWindowVisible(w)) return;
    // wParam 1 asks for the whole nonclient area. UpdateWindow then paints the client area at once
    // instead of through the queue.
    SendMessage(w, WM_NCPAINT, 1, 0);
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    std::vector<HWND> children;
    // GW_HWNDNEXT walks down the z-order, so going in reverse paints the topmost child last. A
    // hidden window skips its whole subtree.
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    for (auto c = children.rbegin(); c != children.rend(); ++c) paint_tree(*c);
}

}  // namespace

void paint_all_windows() {
    std::vector<HWND> windows;
    // EnumWindows lists top-level windows from the top of the z-order, so going in reverse paints
    // the top one last.
    EnumWindows(
        [](HWND w, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) paint_tree(*w);
}

void write_numbered_screenshot() {
    static int count = 0;
    const char* path = std::getenv("QX_SCREENSHOT");
    if (!path || !*path) return;
    std::string name = path;
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // Each call writes a new file. "out/shot.png" gives "out/shot-1.png", then "out/shot-2.png",
    // and a dot only in a directory, as in "a.b/shot", gives "a.b/shot-1".
    const std::string number = "-" + std::to_string(++count);
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.insert(dot, number);
    else
        name += number;
    paint_all_windows();
    if (!qxplat::headless::write_png(name.c_str())) std::fprintf(stderr, "qx30: cannot write %s\n", name.c_str());
}

void write_screenshot() {
    static bool written = false;
    const char* path = std::getenv("QX_SCREENSHOT");
    if (written || !path || !*path) return;
    // Set before the write, so at most one attempt is made per process, to the exact path.
    written = true;
    paint_all_windows();
    if (!qxplat::headless::write_png(path)) std::fprintf(stderr, "qx30: cannot write %s\n", path);
}


}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// The argument's low word is the mode and its high word the wait mask. Pending key text is dealt
// with first, and then messages are fetched until the queue runs dry. The call then returns an
// awaited result, a fired timer, or 1 or 0 with no wait, and otherwise sleeps in WaitMessage.
uint16_t MESSAGELOOP(uint32_t mode_and_mask) {
    // The depth guard also unwinds when an exception leaves the call.
    struct Depth {
        Depth() { ++g_loop_depth; }
        ~Depth() { --g_loop_depth; }
    } depth;
    Pass p{uint16_t(mode_and_mask & 0xFFFF), uint16_t(mode_and_mask >> 16)};
    if ((p.mode & MLM_DELAY) && HWNDFRAME) {
        // display_delay counts 200 ms steps, so 5 gives a 1000 ms timer. A zero delay or a failed
        // SetTimer leaves the delay bit unset.
        if (uint16_t delay = qx::interp::display_delay(); delay && SetTimer(HWNDFRAME, FRAME_TIMER_DELAY, delay * 200u, nullptr))
            p.wait |= MLW_DELAY;
    }
    if (p.wait & MLW_PAUSED) SHOWCOMMANDBUTTON(1);
    // Pending key text goes to key events character by character when these are on, and becomes
    // command text when idle. When busy and a key is awaited, a '!' text goes to the program's
    // command line; otherwise one character is buffered. In any other busy case the text is
    // dropped.
    if (const char* pending = key_text()) {
        std::string text = pending;
        if (qx::interp::key_events_enabled()) {
            set_key_text(nullptr);
            for (char c : text) qx::interp::queue_key_event(uint8_t(c));
            return (p.wait & MLW_AWAITED) ? MLW_KEY : 1;
        }
        if (!g_busy) {
            set_key_text(nullptr);
            g_command_text = !text.empty() && text[0] == '!' ? text.substr(1) : text;
            return 1;
        }
        if (p.wait & MLW_KEY) {
            p.awaited = MLW_KEY;
            // The key already meets the wait, so MLW_AWAITED is cleared to keep later messages of
            // this call from setting their own awaited results.
            p.wait &= uint16_t(~MLW_AWAITED);
            if (!text.empty() && text[0] == '!') {
                set_key_text(nullptr);
                qx::interp::take_command_line(text.c_str() + 1);
            } else if (!text.empty() && g_key_count < KEY_BUFFER_SIZE) {
                append_key(uint8_t(text[0]));
                take_key_text_char();
            }
        } else {
            set_key_text(nullptr);
        }
    }
    for (;;) {
        MSG m;
        while (get_next_message(&m, p.wait, p.mode)) {
            // Pending events run after each fetched message while no program runs.
            if (!running() && qx::interp::pending_events()) p.events_ran = true;
            if (m.message == WM_QUIT && g_top_loop && g_loop_depth == g_top_loop) {
                // Nothing of a run lies between here and the top level.
                g_quit_seen = true;
                g_quit_code = int(m.wParam);
                return 1;
            }
            if (!pretranslate(m, p.wait)) continue;
            uint16_t result = 0;
            if (handle_message(m, p, &result)) return result;
        }
        // Checked only once the queue is empty, so the messages queued before an awaited thing are
        // handled first.
        if (p.awaited) return p.awaited;
        if (g_timer7_fired && (p.wait & MLW_TIMER)) {
            g_timer7_fired = false;
            return MLW_TIMER;
        }
        if (!p.wait) return p.events_ran ? 1 : 0;
        // In headless mode a key wait is fed the next input line, and fetching starts again.
        if ((p.wait & MLW_KEY) && headless_input() && type_next_input_line()) continue;
        // Nothing can arrive any more: the awaited key, click or choice never will.
        if (!WaitMessage()) raise_error(nullptr, qx::msg::kBreak);
    }
}

void RUNMAINLOOP(void) {
    // Each turn ends the busy state and opens an editor asked for. It feeds headless input or
    // handles the end of input, then runs one top-level MESSAGELOOP(0). A result of 1 ends the
    // function busy; a recorded quit ends it at once.
    uint16_t r;
    do {
        ENDBUSY(0);
        show_ready_after_run();
        show_ready_when_idle();
        if (!running() && g_editor_asked) {
            // A menu command asked for the editor.
            const bool text = g_editor_asked == 2;
            g_editor_asked = 0;
            if (text) qx::editors::edit_text();
            else qx::editors::edit_current_program();
            ENDBUSY(0);
        }
        if (!running() && (qx::interp::g_run.chain_flags & RF2_EDITSAVE)) {
            // EDIT asked for the editor on the current program.
            qx::interp::g_run.chain_flags &= uint16_t(~RF2_EDITSAVE);
            qx::editors::edit_current_program();
            write_numbered_screenshot();
            ENDBUSY(0);
        }
        // Headless input is typed only into a focused editor and only when the queue is empty.
        if (!running() && !queue_has_message() && headless_input() && editor_has_focus() &&
            type_next_input_line())
            continue;
        if (!running() && !queue_has_message() && qx::editors::editor_window() && !headless_input() &&
            !WaitMessage()) {
            // The input ended while the editor was open: it is left as by Exit.
            qx::editors::exit_editor_window();
            continue;
        }
        if (!running() && !queue_has_message() && !headless_input() &&
            (qx::editors::menu_editor_window(1) || qx::editors::menu_editor_window(0)) && !WaitMessage()) {
            // The input ended while a bar editor was open: the screen is
            // kept, then the editors are closed as by Exit.
            write_numbered_screenshot();
            qx::editors::leave_menu_editors();
            continue;
        }
        if (!running() && !queue_has_message() && !WaitMessage()) {
            // Nothing can ever arrive: the idle program ends.
            flush_text_mirror();
            qx::shell::write_screenshot();
            // The first idle end asks the frame to shut down. After that, or with no frame,
            // WM_QUIT is posted, which the top loop records.
            if (!g_idle_shutdown && HWNDFRAME && IsWindow(HWNDFRAME)) {
                g_idle_shutdown = true;
                PostMessage(HWNDFRAME, QXM_SHUTDOWN, 0, 0);
            } else {
                PostQuitMessage(0);
            }
        }
        {
            struct TopLoop {
                // The MESSAGELOOP call below runs one level deeper than now, so this is its depth;
                // the guard clears it on any exit.
                TopLoop() { g_top_loop = g_loop_depth + 1; }
                ~TopLoop() { g_top_loop = 0; }
            } top;
            r = MESSAGELOOP(0);
        }
        if (g_quit_seen) return;
    } while (r != 1);
    BEGINBUSY();
}

void BEGINBUSY(void) {
    // The wait cursor is shown only when coming from the idle state; both idle bits are cleared
    // either way.
    if (UISTATEWORD & UI_IDLE) {
        UISTATEWORD |= UI_WAITCURSOR;
        SHOWWAITCURSOR();
    }
    UISTATEWORD &= uint16_t(~(UI_IDLE | UI_IDLE2));
    g_busy = true;
}

// The argument is not used. When the shell was not idle, the idle bits come back unless
// UI_PLACEHOLDER is set, and the wait cursor and pressed button go; g_busy is cleared in every
// case.
void ENDBUSY(uint16_t) {
    if (!(UISTATEWORD & UI_IDLE)) {
        if (!(UISTATEWORD & UI_PLACEHOLDER)) UISTATEWORD |= UI_IDLE | UI_IDLE2;
        UISTATEWORD &= uint16_t(~UI_WAITCURSOR);
        SHOWCOMMANDBUTTON(0);
        SHOWNORMALCURSOR();
    }
    g_busy = false;
}

void SHOWWAITCURSOR(void) {
    if (g_wait_cursor_shown) return;
    g_wait_cursor_shown = true;
    SetCursor(LoadCursor(0, IDC_WAIT));
}

void SHOWNORMALCURSOR(void) {
    if (!g_wait_cursor_shown) return;
    g_wait_cursor_shown = false;
    SetCursor(LoadCursor(0, IDC_ARROW));
}

void SHOWCOMMANDBUTTON(uint16_t code) {
    // The toggle buttons of the commands 1, 4 and 8 on the selection bar.
    g_pressed_button = (code == 1 || code == 4 || code == 8) ? code : 0;
    for (uint16_t n : {1, 4, 8}) {
        if (n == g_pressed_button)
            PRESSSELECTIONBUTTON(n);
        else if (SELECTIONBUTTONS[n] & SBS_PRESSED)
            RELEASESELECTIONBUTTON(n);
    }
}

uint16_t KEYTONAVCODE(WINDOWCONTEXT* context, uint16_t command, uint16_t) {
    // The third argument is unused. The table check needs the low nine view bits to equal
    // WCV_TABLE_LAYOUT.
    bool table = context && (context->view & 0x01FF) == WCV_TABLE_LAYOUT;
    bool form = context && (context->view & WCV_FORM);
    bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    switch (command) {
        case 61: return 11;
        case 63: return 10;
        case 42: return 12;
        case 43: return 17;
        case 45: return 18;
        case 433: return 5;
        case 434: return 7;
        // With Shift, 435 and 436 give 6. Otherwise a table gives 5 or 7 and a form 13 or 14,
        // which do_key_command turns into page steps.
        case 435: return shift ? 6 : table ? 5 : form ? 13 : 6;
        case 436: return shift ? 6 : table ? 7 : form ? 14 : 6;
        case 437: return 4;
        case 438: return 8;
        case 442: return 9;
        case 445: return 3;
        // Outside table and form views these keys have no navigation code.
        case 450: return table ? 6 : form ? 15 : 0;
        case 451: return table ? 6 : form ? 16 : 0;
        default: return 0;
    }
}

}  // extern "C"
