// The form event loop behind Process: it owns the focus among the controls
// of running forms, opens and ends the edit of the focused control, stores
// what was typed, raises the controls' click and focus events, runs the
// queued language events and passes every other message to the main loop.
#include "objects/forms/eventloop.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "records/records.h"
#include "formview/formview.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "objects/app/app.h"
#include "objects/forms/forms.h"
#include "objects/forms/names.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/lock.h"
#include "qx/msgnum.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;

using namespace qx::formview;

namespace qx::objects::forms {

namespace ob = qx::objects::forms;

namespace {

// A bit, not a plain code: LEAVECONTROL returns exactly this value when a stored value failed and
// was reported, callers test it with &, and MOVEFOCUS turns it into 0 so the error is not reported
// a second time.
constexpr uint16_t kKeepFocus = 0x2000;      // LEAVECONTROL: the control keeps the focus
constexpr uint16_t kAutoSelect = 0x02;       // EditAttr: the whole text selected on entry
constexpr uint16_t kReportFlags = 0x16;      // errors of stored values and control code
constexpr uint16_t kRepaintChanged = 6112;   // the changed parts of a form
constexpr uint16_t kDisabled = 0x04;         // data flags: a disabled control

// The state of the one running loop. FORMEVENTLOOP saves it, starts from a fresh copy and puts the
// saved copy back when it ends. A nonzero result or a set stop flag ends run_loop at its next
// check.
struct LoopState {
    bool running = false;
    bool stop = false;
    uint16_t result = 0;
    // Reset before each message in run_loop and ORed by the handlers, so one message that raises
    // several events still counts as handled.
    bool event_handled = false;  // a control event ran for the current message
    // Set only for the duration of the MOVEFOCUS in click_message, so that STARTCONTROLEDIT can
    // place the caret where the user clicked. Keyboard moves find has_click false and get the
    // default selection.
    POINT click{};               // where the click that starts an edit was
    bool has_click = false;
};
LoopState g_loop;

// dynamic_cast yields null for any object that is not a form control, and every caller treats null
// as "not a control".
ob::FORMCONTROLREC* control_record(OBJECT* control) { return dynamic_cast<ob::FORMCONTROLREC*>(control); }

OBJECT* alive(OBJECT* object) { return ob::OBIFALIVE(object); }

FORMINSTANCE* instance_of(WINDOWCONTEXT* w) { return w ? static_cast<FORMINSTANCE*>(w->form) : nullptr; }

// Gives 0 when there is no application object, so run_loop and CLEARFORMEVENTS both stop in that
// case.
int16_t focus_count() {
    core::ROOTOBJECT* root = core::application();
    return root ? root->focus_count : 0;
}

OBJECT* control_of(DATAOBJECT* object) { return object ? ob::OBOFRECORD(object) : nullptr; }

// Runs the pending language events until none is left: whether any ran.
bool run_events() {
    // A zero from dispatch_pending_events means nothing was pending, and a negative value stops
    // the loop after that event. The guard caps one call at 10000 events. Example: returns 1, 1, 0
    // → two events ran and the result is true.
    bool any = false;
    for (int guard = 0; guard < 10000; ++guard) {
        const int16_t r = dispatch_pending_events();
        if (r == 0) break;
        any = true;
        if (r < 0) break;
    }
    return any;
}

// Reports an error of a stored value or of a control's code where it
// happened, and shows the form's values as they are.
void report_stored_error(FORMOBJECTREC* form, FORMINSTANCE* fi, uint16_t error) {
    // The values are refreshed and repainted only while the form is still alive and has an
    // instance. The error itself is reported in every case.
    if (alive(form) && fi) {
        REFRESHFILEVALUES(fi, 1, nullptr, 0);
        PAINTFORMPARTS(fi, kRepaintChanged);
    }
    report_error(kReportFlags, error);
}

// Ends every focused control's edit and makes the loop stop.
void stop_loop(uint16_t result) {
    // Edits end before the flag is set, so no control still holds the focus when the loop stops. A
    // zero result keeps any result already set, as the run request at the frame does.
    STOPALLFORMEDITS();
    g_loop.stop = true;
    if (result) g_loop.result = result;
}

// The first (forward) or last data object that can take the focus.
DATAOBJECT* end_object(FORMOBJECTREC* form, bool last) {
    // Scans every page's data objects through FIRSTDATA/NEXTDATA and keeps, among those that can
    // take the focus, the lowest data_number (first) or the highest (last). A nonzero NEXTDATA
    // return ends that page's scan. Example: focusable numbers 4, 2, 7 → first gives 2, last gives
    // 7. It returns null when none can take the focus.
    FORMINSTANCE* fi = form->instance;
    DATAOBJECT* found = nullptr;
    for (LISTNODE* p = fi->form->pages.first; p; p = p->next) {
        DATAOBJECT* d = nullptr;
        for (FIRSTDATA(reinterpret_cast<PAGERECORD*>(p), 0xFFFF, &d); d;) {
            if (CANFOCUSCONTROL(form, control_of(d))) {
                // The comparison is strict, so on equal numbers the object found first is kept.
                if (!found || (last ? d->data_number > found->data_number : d->data_number < found->data_number))
                    found = d;
            }
            DATAOBJECT* next = nullptr;
            if (NEXTDATA(d, 0xFFFF, &next)) break;
            d = next;
        }
    }
    return found;
}

// Gives the edit window the binding's value again (Ctrl+Z, Escape).
void restore_edit_text(CONTROLINFO* info) {
    // Does nothing without an edit window or a binding.
    HWND edit = info->window ? info->window->edit_control : nullptr;
    if (!edit || !info->binding) return;
    const std::string text = object_start_text(info->binding);
    SetWindowText(edit, text.c_str());
    // Clearing the modify flag makes LEAVECONTROL treat the box as unchanged, so the value that
    // was put back is not stored again.
    SendMessage(edit, EM_SETMODIFY, 0, 0);
}

// The end codes that control_message passes on to CONTROLKEY. Callers deal with 27 (Escape)
// themselves, and CONTROLKEY also ignores it.
bool is_end_code(uint16_t code) {
    switch (code) {
        case 10:
        case 13:
        case 27:
        case 431:
        case 432:
        case 435:
        case 436: return true;
        default: return false;
    }
}

// ---- Messages ----

// The focused control of the form of a message's window (the edit window
// stands for its data window).
FORMOBJECTREC* form_of_message(const MSG& m, OBJECT** focused) {
    *focused = nullptr;
    // Walks WINDOWLIST, skipping the frame context and contexts without a window. The first
    // context whose window is the message window, or is its edit control, or is one of its
    // ancestors, gives the form. focused is set only when that form has a live focused control.
    HWND w = m.hwnd;
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (c == FRAMECONTEXT || !c->window) continue;
        if (w != c->window && !(c->edit_control && w == c->edit_control) && !IsChild(c->window, w)) continue;
        FORMOBJECTREC* form = FORMOBJECTOFWINDOW(c);
        if (form) *focused = alive(form->focused);
        return form;
    }
    return nullptr;
}

// Keys and characters for the focused control.
void control_message(MSG& m, OBJECT* control, HELDOBJECTS* held) {
    // DESCRIBECONTROL zeroes info first, so an empty info.control means the object is not a
    // described form control. Its key then goes to the main loop.
    CONTROLINFO info{};
    DESCRIBECONTROL(&info, control);
    if (!info.control) {
        dispatch_in_main_loop(&m);
        return;
    }
    HWND edit = info.window ? info.window->edit_control : nullptr;
    switch (info.type) {
        case FT_TEXTBOX: {
            // Without an edit window, or for a message to another window that is not a key down,
            // the message is dispatched as is. Characters and key ups are first sent to the edit
            // window, so typing still reaches the box.
            if (!edit || (m.hwnd != edit && m.message != WM_KEYDOWN)) {
                if (edit && (m.message == WM_CHAR || m.message == WM_KEYUP)) m.hwnd = edit;
                DispatchMessage(&m);
                return;
            }
            if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
                // Key downs are retargeted to the edit window. g_cell_end is zeroed just before
                // dispatch and read just after, so the code it holds belongs to this key only. It
                // is zeroed again afterwards so no later reader sees it.
                if (m.hwnd != edit) m.hwnd = edit;
                g_cell_end = 0;
                TranslateMessage(&m);
                DispatchMessage(&m);
                const uint16_t code = g_cell_end;
                g_cell_end = 0;
                // A break stops the loop with 11 only when bit 0 of break_mask is set. Otherwise
                // the key is simply used up.
                if (code == KEY_BREAK) {
                    if (break_mask() & 0x01) stop_loop(11);
                    return;
                }
                // Code 458 and Escape (27) both put back the binding's value and keep the focus in
                // the box.
                if (code == 458) {
                    restore_edit_text(&info);
                    return;
                }
                if (code == 27) {
                    restore_edit_text(&info);
                    return;
                }
                // The end code moves the focus only if this control still has it after dispatch.
                // An error from CONTROLKEY becomes the loop's result, which ends the loop.
                if (is_end_code(code) && alive(info.form->focused) == info.control)
                    if (uint16_t e = CONTROLKEY(&info, code, held)) g_loop.result = e;
                return;
            }
            DispatchMessage(&m);
            return;
        }
        case FT_OPTION:
        case FT_CHECK:
        case FT_COMMAND: {
            // Translating the system key down produces the WM_SYSCHAR that handle_message hands to
            // mnemonic_message.
            if (m.message == WM_SYSKEYDOWN) {
                // Its character may be a mnemonic.
                TranslateMessage(&m);
                return;
            }
            if (m.message == WM_CHAR && m.wParam == ' ') {
                // Space presses the button (CLICKCONTROL reports its own errors) and then raises
                // the control's click event, if the control survived the press.
                if (uint16_t e = CLICKCONTROL(&info, held)) {
                    g_loop.result = e;
                    return;
                }
                uint16_t handled = 0;
                if (alive(info.control)) RAISECONTROLEVENT(1, &handled, info.control);
                g_loop.event_handled = g_loop.event_handled || handled;
                return;
            }
            if (m.message == WM_KEYDOWN) {
                // CELLEDITENDKEY maps the virtual key to an end code. Escape is left out here, so
                // it falls to the end and is used up.
                const uint16_t code = CELLEDITENDKEY(uint16_t(m.wParam));
                if (code == KEY_BREAK) {
                    if (break_mask() & 0x01) stop_loop(11);
                    return;
                }
                if (is_end_code(code) && code != 27) {
                    if (uint16_t e = CONTROLKEY(&info, code, held)) g_loop.result = e;
                    return;
                }
            }
            // Other keys and characters are the buttons' own: used up.
            return;
        }
        case FT_LIST:
        case FT_COMBO: {
            if (m.message == WM_SYSKEYDOWN) TranslateMessage(&m);
            // The message goes to the form control itself. The scroll origin is packed with x in
            // the high word and y in the low word. Example: scroll_x 3, scroll_y 5 → 0x00030005.
            FCMESSAGE fm{info.window->window, m.message, m.wParam, m.lParam};
            const uint32_t origin = (uint32_t(uint16_t(info.window->scroll_x)) << 16) | uint16_t(info.window->scroll_y);
            const int16_t r = SENDFCMESSAGE(info.instance->context, info.window->window, nullptr,
                                            reinterpret_cast<FORMOBJECT*>(info.object), &fm, origin, 0);
            // A -1 on a key down is treated as a key the list did not take, and an end code then
            // moves the focus.
            if (r == -1 && m.message == WM_KEYDOWN) {
                const uint16_t code = CELLEDITENDKEY(uint16_t(m.wParam));
                if (is_end_code(code) && code != 27) {
                    if (uint16_t e = CONTROLKEY(&info, code, held)) g_loop.result = e;
                }
                return;
            }
            // A positive reply is used as the event kind to raise on the control.
            if (r > 0) {
                uint16_t handled = 0;
                RAISECONTROLEVENT(uint16_t(r), &handled, info.control);
                g_loop.event_handled = g_loop.event_handled || handled;
            }
            return;
        }
        // Any other control type ends the loop with an error result.
        default: g_loop.result = qx::msg::kInvalidObjectType; return;
    }
}

// A press or double click of the left button.
void click_message(MSG& m, HELDOBJECTS* held) {
    WINDOWCONTEXT* w = nullptr;
    // The scan does not stop at a match, so the last context whose window is exactly the message
    // window wins. Child windows do not match here.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (c->window == m.hwnd) w = c;
    }
    FORMOBJECTREC* form = w ? FORMOBJECTOFWINDOW(w) : nullptr;
    if (!form) {
        dispatch_in_main_loop(&m);
        return;
    }
    // The form is held across the handlers, which may destroy it. It is released on both exits.
    HOLDOBJECT(held, form);
    FORMINSTANCE* fi = form->instance;
    // The coordinates are taken as signed 16-bit values, so positions left of or above the client
    // area stay negative.
    const int x = int16_t(LOWORD(m.lParam)), y = int16_t(HIWORD(m.lParam));
    bool bar = false;
    DATAOBJECT* o = data_object_at(fi, x, y, &bar);
    if (bar) {
        // A block's scroll bar moves its rows; the focus stays.
        if (SBARRECORD* record = scroll_bar_at(fi, x, y)) {
            // A control of a block row is left first: its row moves away.
            CONTROLINFO focused{};
            DESCRIBECONTROL(&focused, alive(form->focused));
            uint16_t e = 0;
            bool kept = false;
            // Only a control bound in a block row is left. If its value fails to store,
            // LEAVECONTROL returns kKeepFocus, the error is cleared because it was already
            // reported, and the rows do not scroll.
            if (focused.control && focused.binding && focused.binding->tree_node) {
                e = LEAVECONTROL(held, form);
                kept = (e & kKeepFocus) != 0;
                if (kept) e = 0;
            }
            // The block scrolls only while the form is alive and still has the same instance after
            // the leave.
            if (!e && !kept && alive(form) && form->instance == fi) e = BLOCKSCROLLCLICK(fi, record);
            if (e) g_loop.result = e;
        }
        RELEASEOBJECT(held, form);
        return;
    }
    OBJECT* target = o ? control_of(o) : nullptr;
    bool cancelled = false;
    if (o && target && m.message == WM_LBUTTONDOWN) {
        uint16_t type = 0, flags = 0;
        GETDATAINFO(o, &type, nullptr, nullptr);
        DATAFLAGS(o, &flags, 1);
        // When an enabled command button is pressed, released_on decides whether the click counts.
        // The mouse messages still queued for the window are then drained, so the release is not
        // handled a second time.
        if (type == FT_COMMAND && !(flags & kDisabled)) {
            if (!released_on(w, data_object_rect(fi, o))) cancelled = true;
            MSG gone;
            while (PeekMessage(&gone, w->window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
            }
        }
    }
    // The target is held only when the click goes on, which matches the release at the end of the
    // function.
    if (target && !cancelled) HOLDOBJECT(held, target);
    if (!cancelled && target && CANFOCUSCONTROL(form, target)) {
        // The click point is set only around MOVEFOCUS and cleared right after, so keyboard focus
        // moves never use a stale point.
        g_loop.click = POINT{x, y};
        g_loop.has_click = true;
        const uint16_t e = MOVEFOCUS(1, held, target, target, form);
        g_loop.has_click = false;
        if (e) g_loop.result = e;
        // If the focus did not land on the target (an error, a kept control, or a move elsewhere),
        // no click event is raised.
        if (e || alive(form->focused) != target) cancelled = true;
        else g_loop.event_handled = true;
    }
    if (!cancelled && !g_loop.result && target && alive(target)) {
        CONTROLINFO info{};
        DESCRIBECONTROL(&info, target);
        // A list or combo box that already has the focus gets a hit test instead of a click event.
        if ((info.type == FT_LIST || info.type == FT_COMBO) && alive(form->focused) == target) {
            uint16_t kept = 1;
            // The form units are switched to 2 only for the hit test and then put back. The point
            // is shifted by the window's scroll offsets.
            GETFORMUNITS(fi->context, &kept);
            SETFORMUNITS(fi->context, 2);
            const int16_t hit = PTINLISTAREA(fi->context, reinterpret_cast<FORMOBJECT*>(o),
                                             uint16_t(x + w->scroll_x), uint16_t(y + w->scroll_y));
            SETFORMUNITS(fi->context, kept);
            // A click outside the list area raises nothing.
            if (hit == 0) {
                // The click is sent to the control only when the hit test returns 0. A positive
                // reply is raised as an event, as for keys.
                FCMESSAGE fm{w->window, m.message, m.wParam, m.lParam};
                const uint32_t origin = (uint32_t(uint16_t(w->scroll_x)) << 16) | uint16_t(w->scroll_y);
                const int16_t r2 = SENDFCMESSAGE(fi->context, w->window, nullptr, reinterpret_cast<FORMOBJECT*>(o),
                                                 &fm, origin, 0);
                if (r2 > 0) {
                    uint16_t handled = 0;
                    RAISECONTROLEVENT(uint16_t(r2), &handled, target);
                    g_loop.event_handled = g_loop.event_handled || handled;
                }
            }
        } else if (info.control) {
            uint16_t handled = 0;
            // Other controls raise kind 2 for a double click and kind 1 for a press.
            // RAISECONTROLEVENT falls back to the click procedure when there is no double-click
            // procedure.
            const uint16_t e = RAISECONTROLEVENT(m.message == WM_LBUTTONDBLCLK ? 2 : 1, &handled, target);
            if (e) g_loop.result = e;
            g_loop.event_handled = g_loop.event_handled || handled;
        }
    }
    // Releases run in reverse order of the holds, target before form.
    if (target) RELEASEOBJECT(held, target);
    RELEASEOBJECT(held, form);
}

// An Alt mnemonic: the button it names takes the focus and is clicked;
// true when an object was named (the message is then used up).
bool mnemonic_message(const MSG& m, FORMOBJECTREC* form, HELDOBJECTS* held) {
    // The low byte of wParam is the mnemonic character. A nonzero MNEMONICOBJECT return, or no
    // object found, returns false, and the message then goes on to its usual handler.
    FORMINSTANCE* fi = form ? form->instance : nullptr;
    if (!fi) return false;
    CONTROLINFO current{};
    DESCRIBECONTROL(&current, alive(form->focused));
    DATAOBJECT* o = nullptr;
    if (MNEMONICOBJECT(fi, uint8_t(m.wParam), current.object, &o) || !o) return false;
    OBJECT* target = control_of(o);
    if (!target) return false;
    HOLDOBJECT(held, form);
    HOLDOBJECT(held, target);
    uint16_t handled = 0;
    // A focusable target is entered first, and its click event is raised only if the focus landed
    // on it. A target that cannot take the focus is clicked directly while it is alive. Either way
    // the event's return becomes the result, even when it is 0.
    if (CANFOCUSCONTROL(form, target)) {
        const uint16_t e = MOVEFOCUS(1, held, target, target, form);
        if (e) g_loop.result = e;
        else if (alive(target) && alive(form->focused) == target) g_loop.result = RAISECONTROLEVENT(1, &handled, target);
    } else if (alive(target)) {
        g_loop.result = RAISECONTROLEVENT(1, &handled, target);
    }
    g_loop.event_handled = g_loop.event_handled || handled;
    RELEASEOBJECT(held, target);
    RELEASEOBJECT(held, form);
    return true;
}

// A menu command of the Edit menu while a text box is edited goes to the
// edit window: true when it did.
bool edit_command(uint16_t id) {
    // Applies only when the current window has an edit window and shows a form. Only cut, copy,
    // paste and delete are taken. Every other command returns false and reaches the main loop.
    WINDOWCONTEXT* w = CURWINDOW;
    HWND edit = w ? w->edit_control : nullptr;
    if (!edit || !FORMOBJECTOFWINDOW(w)) return false;
    UINT message = 0;
    switch (id) {
        case cmd::kEditCut:
            message = WM_CUT;
            break;
        case cmd::kEditCopy:
            message = WM_COPY;
            break;
        case cmd::kEditPaste:
            message = WM_PASTE;
            break;
        case cmd::kEditDelete:
            message = WM_CLEAR;
            break;
        default: return false;
    }
    SendMessage(edit, message, 0, 0);
    return true;
}

uint16_t shift_state() {
    // Bit 1 is Shift, bit 2 is Ctrl and bit 4 is Alt, read from the high bit of GetKeyState.
    // Example: Ctrl+Shift held → 3.
    return uint16_t(((GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0) | ((GetKeyState(VK_CONTROL) & 0x8000) ? 2 : 0) |
                    ((GetKeyState(VK_MENU) & 0x8000) ? 4 : 0));
}

// The application object's key events (3 down, 4 up, 5 a character) get the
// key first; the loop goes on with the key they hand back, and a procedure
// that ran counts as an event.
void offer_key(MSG& m) {
    // The caller never passes WM_SYSKEYDOWN, so kind 5 here means WM_CHAR. A character passes only
    // its low byte and no shift state.
    const uint16_t kind = m.message == WM_KEYDOWN ? 3 : m.message == WM_KEYUP ? 4 : 5;
    uint16_t key = uint16_t(kind == 5 ? (m.wParam & 0xFF) : m.wParam);
    // When raise_key_event returns false the message is left as it was. Otherwise the handler's
    // key replaces wParam, and the rest of the loop handles that key.
    if (!qx::objects::raise_key_event(kind, kind == 5 ? 0 : shift_state(), &key)) return;
    g_loop.event_handled = true;
    m.wParam = key;
}

// One message of the loop.
void handle_message(MSG& m, HELDOBJECTS* held) {
    OBJECT* focused = nullptr;
    FORMOBJECTREC* form = form_of_message(m, &focused);
    // True only for a message to the edit window that the form's owner window holds open.
    const bool to_edit = form && form->instance && form->instance->owner &&
                         form->instance->owner->edit_control == m.hwnd && m.hwnd;
    // What the edit window of a focused text box gets is the loop's own.
    if (!to_edit && !pre_translate(&m)) return;
    switch (m.message) {
        case WM_SETFOCUS:
            // When the edit window gets the focus, it is placed for the focused control's record,
            // or for null if the focused object is not a form control.
            if (to_edit) PLACEFORMEDITFOR(form->instance, static_cast<DATAOBJECT*>(
                                                              control_record(focused) ? control_record(focused)->record
                                                                                      : nullptr));
            DispatchMessage(&m);
            return;
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
            // Escape leaves the frame's help mode.
            if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE && end_help_mode()) return;
            // The focused control is held because the application's key event may destroy it. It
            // is dropped right after if it did not survive.
            if (focused) HOLDOBJECT(held, focused);
            if (m.message != WM_SYSKEYDOWN) {
                offer_key(m);
                if (focused && !alive(focused)) {
                    RELEASEOBJECT(held, focused);
                    focused = nullptr;
                }
            }
            // Ctrl+Break (VK_CANCEL) stops the loop the same way a break code does inside a text
            // box, under the same break_mask bit.
            if (m.message == WM_KEYDOWN && m.wParam == VK_CANCEL && (break_mask() & 0x01)) {
                if (focused) RELEASEOBJECT(held, focused);
                stop_loop(11);
                return;
            }
            if (focused) {
                control_message(m, focused, held);
                RELEASEOBJECT(held, focused);
                return;
            }
            dispatch_in_main_loop(&m);
            return;
        case WM_SYSCHAR:
            // An Alt character that names no object goes to the edit window if it is the target,
            // otherwise to the main loop.
            if (mnemonic_message(m, form, held)) return;
            if (to_edit) {
                DispatchMessage(&m);
                return;
            }
            dispatch_in_main_loop(&m);
            return;
        case WM_KEYUP:
            offer_key(m);
            if (to_edit) {
                DispatchMessage(&m);
                return;
            }
            dispatch_in_main_loop(&m);
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (to_edit) {
                DispatchMessage(&m);
                return;
            }
            click_message(m, held);
            return;
        default: break;
    }
    // Every other message for the edit window is dispatched directly and never reaches the main
    // loop.
    if (to_edit) {
        DispatchMessage(&m);
        return;
    }
    if (m.hwnd == HWNDFRAME && HWNDFRAME) {
        switch (m.message) {
            case WM_COMMAND:
            case 1125:  // a menu command
                if (edit_command(uint16_t(LOWORD(m.wParam)))) return;
                break;
            case 1137:  // a run request ends the loop and goes to the outer one
                stop_loop(0);
                // The request is posted again so the loop outside this one receives it after this
                // loop has stopped.
                PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
                return;
            case 1143:
            // These two frame messages are dropped while the loop runs.
            case 1145: return;
            default: break;
        }
    }
    // Record lock notifications refresh the forms here instead of going to the main loop.
    if (m.message == LOCKMSGRECCHANGED || m.message == LOCKMSGRECDELETED) {
        FORMRECORDNOTIFY(uint16_t(m.message), uint32_t(m.lParam));
        return;
    }
    dispatch_in_main_loop(&m);
}

// The loop proper, under the caller's trap.
void run_loop(HELDOBJECTS* held) {
    // handled records whether the previous pass did anything. The loop ends when a pass that did
    // something leaves no focused control. A loop that starts with no focus therefore waits until
    // something happens.
    bool handled = false;
    while (!g_loop.result) {
        if (g_loop.stop || !core::application()) break;
        if (handled && focus_count() == 0) break;
        // The active window is used when there is one, otherwise the current window.
        WINDOWCONTEXT* active = ACTIVEWINDOW ? ACTIVEWINDOW : CURWINDOW;
        if (FORMOBJECTREC* form = FORMOBJECTOFWINDOW(active)) {
            // A focus asked for through next_active is carried out at the start of each pass,
            // without a click. Reaching it counts as handling.
            OBJECT* target = alive(form->next_active);
            if (target && target != alive(form->focused)) {
                const uint16_t e = MOVEFOCUS(0, held, target, target, form);
                if (e) {
                    g_loop.result = e;
                    break;
                }
                if (alive(form->focused) == target) handled = true;
            }
            OBJECT* focused = alive(form->focused);
            // The focused control is left once its window no longer shows the form view or once it
            // can no longer take the focus. A kKeepFocus reply does not end the loop.
            if (focused && (!(active->view & WCV_FORM) || !CANFOCUSCONTROL(form, focused))) {
                OBHOLDERSET(&form->next_active, nullptr);
                if (uint16_t e = LEAVECONTROL(held, form); e && !(e & kKeepFocus)) {
                    g_loop.result = e;
                    break;
                }
            }
        }
        MSG m;
        const bool got = PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
        // The flag is reset after PeekMessage and before handling, so it reflects only this
        // message.
        g_loop.event_handled = false;
        if (got) handle_message(m, held);
        if (g_loop.result || g_loop.stop) break;
        const bool ran = run_events();
        // When no message came in and queue processing is on, the pass counts as handled.
        // Otherwise it counts only if an event ran or the message raised one.
        if (got || !core::OBPROCESSQUEUEON())
            handled = ran || g_loop.event_handled;
        else
            handled = true;
        if (!got && !ran) {
            // Nothing to do: wait for the next message; in a headless run
            // the next line of the input is typed first.
            if (type_input_line()) continue;
            if (!WaitMessage()) {
                g_loop.result = msg::kBreak;
                break;
            }
        }
    }
}

}  // namespace

// ---- Held objects ----

void HOLDOBJECT(HELDOBJECTS* list, OBJECT* object) {
    // Each hold adds its own reference, so the same object may be held several times and needs one
    // release per hold.
    if (!list || !object) return;
    list->objects.push_back(core::OBADDREF(object));
}

void RELEASEOBJECT(HELDOBJECTS* list, OBJECT* object) {
    if (!list || !object) return;
    // The search runs from the back, so the most recent hold of the object is the one released. An
    // object that is not held is left alone.
    auto it = std::find(list->objects.rbegin(), list->objects.rend(), object);
    if (it == list->objects.rend()) return;
    OBJECT* held = *it;
    // std::next(it).base() turns the reverse iterator into the forward iterator of the same
    // element.
    list->objects.erase(std::next(it).base());
    core::OBRELEASE(&held);
}

void RELEASEALLOBJECTS(HELDOBJECTS* list) {
    // Releases run from the back, newest hold first.
    while (list && !list->objects.empty()) {
        OBJECT* held = list->objects.back();
        list->objects.pop_back();
        core::OBRELEASE(&held);
    }
}

// ---- Controls ----

uint16_t DESCRIBECONTROL(CONTROLINFO* info, OBJECT* control) {
    *info = CONTROLINFO{};
    // Always returns 0. Callers test info.control, which is set only for a live control whose
    // record passes ISDATAOBJECT with 0 and whose form has an instance and an owner window. So
    // info.window is never null when info.control is set.
    ob::FORMCONTROLREC* c = control_record(alive(control));
    if (!c || !c->record || ISDATAOBJECT(c->record) != 0) return 0;
    FORMOBJECTREC* form = ob::owning_form(c);
    if (!form || !form->instance || !form->instance->owner) return 0;
    auto* o = static_cast<DATAOBJECT*>(c->record);
    info->control = c;
    info->form = form;
    info->object = o;
    info->binding = object_binding(o);
    GETDATAINFO(o, &info->type, nullptr, nullptr);
    DATAFLAGS(o, &info->data_flags, 1);
    info->instance = form->instance;
    info->window = form->instance->owner;
    return 0;
}

uint16_t CANFOCUSCONTROL(FORMOBJECTREC* form, OBJECT* control) {
    // Returns 1 only when all of these hold: the form and control are alive, the control belongs
    // to this form and has a binding, its type is one of the six listed, it is not flagged
    // disabled, object_can_enter allows entry, and the form window exists and is enabled.
    if (!alive(form) || !alive(control)) return 0;
    CONTROLINFO info{};
    DESCRIBECONTROL(&info, control);
    if (!info.control || info.form != form || !info.binding) return 0;
    switch (info.type) {
        case FT_OPTION:
        case FT_CHECK:
        case FT_COMMAND:
        case FT_TEXTBOX:
        case FT_LIST:
        case FT_COMBO: break;
        default: return 0;
    }
    if (info.data_flags & kDisabled) return 0;
    if (!object_can_enter(info.object, false)) return 0;
    if (!info.window->window || !IsWindowEnabled(info.window->window)) return 0;
    return 1;
}

uint16_t RAISECONTROLEVENT(uint16_t kind, uint16_t* handled, OBJECT* control) {
    *handled = 0;
    ob::FORMCONTROLREC* c = control_record(alive(control));
    if (!c || !c->record) return 0;
    const uint16_t event = kind == 2 ? ob::kOnDblClickId : ob::kOnClickId;
    int16_t slot = ob::OBEVENTSLOTOF(event, c->record);
    // A double click without a slot of its own falls back to the click slot, and then, at 634, to
    // the click procedure.
    if (slot < 0 && kind == 2) slot = ob::OBEVENTSLOTOF(ob::kOnClickId, c->record);
    if (slot < 0) return 0;
    // A double click without a procedure of its own is a click.
    uint16_t bound = 0;
    ob::OBEVENTBOUND(c->record, event, &bound);
    uint16_t use = event;
    if (!bound && kind == 2) {
        use = ob::kOnClickId;
        ob::OBEVENTBOUND(c->record, use, &bound);
    }
    if (!bound) return 0;
    *handled = 1;
    // The return is the result of OBRAISEFORMEVENT, which callers use as an error result.
    return ob::OBRAISEFORMEVENT(c->record, use);
}

uint16_t CLICKCONTROL(CONTROLINFO* info, HELDOBJECTS*) {
    if (!info->control || !info->instance) return 0;
    // The focus mark is set before the press and set again after it, but only if the form survived
    // with an instance.
    ob::OBFORMFOCUSMARK(nullptr, info->form);
    uint16_t changed = 0;
    uint16_t result = 0;
    const uint16_t caught = catch_errors(0, [&] { result = PRESSFORMBUTTON(info->instance, info->object, &changed); });
    // An error trapped during the press takes precedence over the press's own return value. It is
    // reported here, so callers receive 0.
    const uint16_t e = caught ? caught : result;
    if (e) report_error(kReportFlags, e);
    if (alive(info->form) && info->form->instance) ob::OBFORMFOCUSMARK(nullptr, info->form);
    return 0;
}

uint16_t STARTCONTROLEDIT(CONTROLINFO* info, uint16_t click, HELDOBJECTS* held) {
    if (!info->control || !info->binding) return 0;
    // The changed flag is cleared at the start, so after the edit it reflects only this edit.
    info->binding->binding.flags &= uint16_t(~DBF_VALUECHANGED);
    switch (info->type) {
        case FT_LIST:
        // A list or combo only starts its control's own edit.
        case FT_COMBO: return STARTFCEDIT(reinterpret_cast<FORMOBJECT*>(info->object)) ? 0 : 0;
        case FT_TEXTBOX: {
            // A box in a block row first brings its tree and row into position. Any error aborts
            // the edit.
            if (info->binding->tree_node) {
                if (uint16_t e = SYNCTREEPOSITIONS(info->instance, info->binding->tree_node)) return e;
                if (uint16_t e = GOTOBLOCKROW(info->binding->tree_node, info->binding->row)) return e;
            }
            // A box showing its field's external text: the editor in a window of its own.
            if (shows_external_text(info->binding)) {
                uint16_t changed = 0;
                return edit_external_text(info->instance, info->object, info->binding, true, &changed);
            }
            const std::string text = object_start_text(info->binding);
            // -1 means no click position. A click position is used only when the caller asked for
            // a click and a click point is stored.
            const int16_t cx = click && g_loop.has_click ? int16_t(g_loop.click.x) : -1;
            const int16_t cy = click && g_loop.has_click ? int16_t(g_loop.click.y) : -1;
            if (uint16_t e = CREATEFIELDEDIT(info->instance, info->object, text.c_str(), cx, cy)) return e;
            HWND edit = info->window->edit_control;
            // Without a click, either the whole text is selected (when the auto-select preference
            // is set) or the caret is put at the end. Example: text "abc" → EM_SETSEL 3, 3.
            if (cx < 0) {
                if (PREFS.edit_attr & kAutoSelect)
                    SendMessage(edit, EM_SETSEL, 0, -1);
                else
                    SendMessage(edit, EM_SETSEL, text.size(), LPARAM(text.size()));
            }
            SendMessage(edit, EM_SETMODIFY, 0, 0);
            const DATABINDING& b = info->binding->binding;
            // g_cell_field is the bound field when the binding is a field binding, otherwise null.
            g_cell_field = (b.flags & DBF_KIND) == DBK_FIELD ? b.target.field.field : nullptr;
            return 0;
        }
        default:
            // Buttons get the window focus. Option buttons are pressed and raise their click event
            // on every entry. Check and command buttons are pressed only when entered by a click.
            if (info->window->window) SetFocus(info->window->window);
            if (info->type == FT_OPTION || click) {
                CLICKCONTROL(info, held);
                if (info->type == FT_OPTION && alive(info->control)) {
                    uint16_t handled = 0;
                    RAISECONTROLEVENT(1, &handled, info->control);
                }
            }
            return 0;
    }
}

uint16_t LEAVECONTROL(HELDOBJECTS* held, FORMOBJECTREC* form) {
    // Returns 0 when nothing is focused. Otherwise the returned value is an error, kKeepFocus, or
    // whatever clearing the focus returned.
    OBJECT* control = alive(form->focused);
    if (!control) return 0;
    HOLDOBJECT(held, control);
    HOLDOBJECT(held, form);
    CONTROLINFO info{};
    DESCRIBECONTROL(&info, control);
    // The control is recorded as the form's last active control before anything else happens.
    if (info.control) OBHOLDERSET(&form->last_active, control);
    uint16_t result = 0;
    FORMINSTANCE* fi = info.instance;
    if (info.type == FT_TEXTBOX && info.window && info.window->edit_control && info.binding) {
        HWND edit = info.window->edit_control;
        // An unmodified box only closes its edit window, and nothing is stored.
        const bool changed = SendMessage(edit, EM_GETMODIFY, 0, 0) != 0;
        if (!changed) {
            ENDCELLEDIT(info.window);
        } else {
            info.binding->binding.flags |= DBF_VALUECHANGED;
            const std::string text =
                field_edit_text(edit, uint16_t(object_text_limit(info.binding, info.object) + 1));
            ENDCELLEDIT(info.window);
            uint16_t stored = 0;
            const uint16_t caught = catch_errors(0, [&] {
                stored = STOREFORMVALUE(fi, info.binding, text.c_str(), uint16_t(text.size()), 1);
            });
            if (uint16_t e = caught ? caught : stored) {
                report_stored_error(form, fi, e);
                result = kKeepFocus;
            } else if (alive(control)) {
                // What was typed keeps the record the focus made.
                const uint16_t r = COMMITNEWRECORD(fi, info.binding);
                if (r) report_error(kReportFlags, r);
            }
        }
    } else if ((info.type == FT_LIST || info.type == FT_COMBO) && info.object) {
        uint16_t modified = 0;
        STOPFCEDIT(reinterpret_cast<FORMOBJECT*>(info.object), &modified);
        // Bit 0x100 of the stop result marks a changed choice, which is then stored like typed
        // text.
        if (modified & 0x100) {
            info.binding->binding.flags |= DBF_VALUECHANGED;
            uint16_t stored = 0;
            const uint16_t caught =
                catch_errors(0, [&] { stored = STORELISTCHOICE(fi, info.binding, info.type, 0); });
            if (uint16_t e = caught ? caught : stored) {
                report_stored_error(form, fi, e);
                result = kKeepFocus;
            }
        }
    }
    // After a successful store the changed flag is cleared. After a failed store it stays set.
    if (alive(control) && info.binding && (info.binding->binding.flags & DBF_VALUECHANGED) && !result)
        info.binding->binding.flags &= uint16_t(~DBF_VALUECHANGED);
    if (result & kKeepFocus) {
        // The control keeps the focus: its edit starts again, marked changed.
        OBHOLDERSET(&form->next_active, control);
        DESCRIBECONTROL(&info, control);
        if (info.control) {
            STARTCONTROLEDIT(&info, 0, held);
            if (info.type == FT_TEXTBOX && info.window->edit_control)
                SendMessage(info.window->edit_control, EM_SETMODIFY, 1, 0);
        }
    } else {
        // The focus is cleared. A record created on entry (DBF_NEWRECORD) goes through
        // NEWRECORDFROMCONTROL with 0, and any other record is committed. The resulting error is
        // used only if no earlier result was set.
        result = ob::OBSETFOCUSCONTROL(form, true, nullptr);
        // A record the focus made and nothing was typed into goes again.
        if (alive(control) && info.binding && alive(form) && form->instance == fi) {
            const uint16_t r = (info.binding->binding.flags & DBF_NEWRECORD)
                                   ? NEWRECORDFROMCONTROL(0, info.binding, fi)
                                   : COMMITNEWRECORD(fi, info.binding);
            if (r && !result) result = r;
        }
    }
    // The form is repainted only while it is alive, has an instance and is not destroyed.
    if (alive(form) && form->instance && !form->destroyed) PAINTFORMPARTS(form->instance, kRepaintChanged);
    RELEASEOBJECT(held, form);
    RELEASEOBJECT(held, control);
    return result;
}

uint16_t ENTERCONTROL(uint16_t click, HELDOBJECTS* held, OBJECT* control) {
    CONTROLINFO info{};
    DESCRIBECONTROL(&info, control);
    // The steps run in order: file locks when auto-locking is on, the page switch, the tree and
    // row position, the record locks up the tree, a new record, then the focus and finally the
    // edit. The first error stops every later step.
    if (!info.control) return 0;
    HOLDOBJECT(held, info.control);
    HOLDOBJECT(held, info.form);
    uint16_t result = 0;
    FORMOBJECTREC* form = info.form;
    if (form->auto_locking) result = LOCKFORMFILES(info.instance);
    if (!result && alive(info.control)) {
        PAGERECORD* page = nullptr;
        GETOBJECTPAGE(info.instance->context, info.object, &page);
        if (page && page != info.instance->current_page) {
            SETFORMPAGE(info.instance, page, 1);
            PAINTFORMPARTS(info.instance, 34815);
        }
        if (info.binding && info.binding->tree_node) {
            result = SYNCTREEPOSITIONS(info.instance, info.binding->tree_node);
            if (!result) result = GOTOBLOCKROW(info.binding->tree_node, info.binding->row);
            // With locks on entry the row's records are locked, and those of
            // the rows above it.
            for (DATATREENODE* d = info.binding->tree_node; !result && form->auto_locking && d; d = d->parent)
                for (LISTNODE* n = d->files.first; !result && n; n = n->next) {
                    FILEOBJECT* f = reinterpret_cast<TREEFILEENTRY*>(n)->file;
                    CURSORREC* c = f ? f->current_cursor : nullptr;
                    // Files with no cursor, with no positive record id, or whose entry is already
                    // locked are skipped.
                    if (!c || c->record_id <= 0 || (c->entry && c->entry->lock_count)) continue;
                    uint16_t locked = 0;
                    result = LOCKFORMRECORD(info.instance, f, 0, &locked);
                }
        }
        // A field of a file without a current record: a new one, shown
        // with its initial values.
        if (!result && info.binding) result = NEWRECORDFROMCONTROL(1, info.binding, info.instance);
    }
    if (!result) result = ob::OBSETFOCUSCONTROL(form, true, info.control);
    // The edit starts only if the focus actually landed on the control. The control is described
    // again because the earlier steps may have changed it.
    if (!result && alive(info.control) && alive(form->focused) == info.control) {
        DESCRIBECONTROL(&info, info.control);
        if (info.control) result = STARTCONTROLEDIT(&info, click, held);
    }
    RELEASEOBJECT(held, form);
    RELEASEOBJECT(held, control);
    return result;
}

uint16_t MOVEFOCUS(uint16_t click, HELDOBJECTS* held, OBJECT* target, OBJECT* wanted, FORMOBJECTREC* form) {
    if (!alive(form)) return 0;
    HOLDOBJECT(held, form);
    if (target) HOLDOBJECT(held, target);
    uint16_t result = 0;
    // For a target that already has the focus, only a click on a button does anything, and it
    // presses the button again.
    if (target && alive(form->focused) == target) {
        CONTROLINFO info{};
        DESCRIBECONTROL(&info, target);
        if (click && (info.type == FT_OPTION || info.type == FT_CHECK || info.type == FT_COMMAND))
            result = CLICKCONTROL(&info, held);
    } else {
        OBHOLDERSET(&form->next_active, wanted);
        // Each pass leaves the focused control and then enters next_active, until they match. The
        // guard caps this at 100 passes. Example: A focused, target B → A is left, B is entered,
        // focused == B → break. next_active is then cleared at 850.
        for (int guard = 0; guard < 100; ++guard) {
            if (form->destroyed || (alive(form->focused) && alive(form->focused) == alive(form->next_active))) break;
            if (alive(form->focused)) {
                result = LEAVECONTROL(held, form);
                if (result) break;
            }
            OBJECT* pending = alive(form->next_active);
            if (!pending) {
                if (!alive(form->focused)) break;
                continue;
            }
            if (pending != alive(form->focused) && CANFOCUSCONTROL(form, pending)) {
                // The click is passed on only when the control being entered is the target itself.
                // A wanted object that differs from the target is entered without a click.
                result = ENTERCONTROL(pending == target ? click : 0, held, pending);
                if (result) break;
                if (alive(form->focused) == pending) break;
            } else if (pending != alive(form->focused)) {
                // A pending control that cannot take the focus cancels the request and ends the
                // loop.
                OBHOLDERSET(&form->next_active, nullptr);
                break;
            }
        }
        if (alive(form) && alive(form->next_active) == alive(form->focused)) OBHOLDERSET(&form->next_active, nullptr);
    }
    if (target) RELEASEOBJECT(held, target);
    RELEASEOBJECT(held, form);
    // A value the control kept after an error was reported there.
    return (result & kKeepFocus) ? 0 : result;
}

uint16_t CONTROLKEY(CONTROLINFO* info, uint16_t command, HELDOBJECTS* held) {
    // Escape never moves the focus. Codes 435 and 436 act as 10 and 13.
    if (!info->control || command == 27) return 0;
    FORMOBJECTREC* form = info->form;
    FORMINSTANCE* fi = info->instance;
    DATAOBJECT* next = nullptr;
    const uint16_t code = command == 435 ? 10 : command == 436 ? 13 : command;
    int16_t direction = 0;
    bool left = false;
    // In a block row, the control is left before the rows scroll. A kept control returns 0 and
    // stays where it is, and a form that vanished or changed its instance ends the key.
    if (ISROWSCROLLCONTROL(fi, info->object, code, &direction)) {
        // The row is left first, so that its text is stored before the
        // block moves by a row; the new row's first control then.
        const uint16_t e = LEAVECONTROL(held, form);
        if (e & kKeepFocus) return 0;
        if (e) return e;
        if (!alive(form) || form->instance != fi) return 0;
        left = true;
        BINDINGNODE* b = object_binding(info->object);
        DATAOBJECT* first = nullptr;
        if (b) {
            if (uint16_t r = SCROLLBLOCKROWS(fi, b->tree_node, b->row, direction, &first)) return r;
        }
        if (OBJECT* target = control_of(first); target && alive(target) && CANFOCUSCONTROL(form, target))
            return MOVEFOCUS(0, held, target, target, form);
        // The rows did not move: the key goes on as usual.
    }
    NEXTFORMOBJECT(fi, info->object, code, 0, &next);
    // Only 13 and 431 move forward, and every other code moves backward.
    const bool forward = code == 13 || code == 431;
    // When there is no next object, or a backward move stays on the same object, the focus wraps
    // round. Example: Enter on the last control → NEXTFORMOBJECT gives null → the focusable object
    // with the lowest data_number.
    if (!next || (!forward && next == info->object)) {
        // Past the last control the focus goes round to the first.
        next = end_object(form, !forward);
    }
    OBJECT* target = control_of(next);
    // The same control is entered again only after a row scroll that moved nothing, because it was
    // already left.
    if (!target || (target == info->control && !left)) return 0;
    return MOVEFOCUS(0, held, target, target, form);
}

FORMOBJECTREC* FORMOBJECTOFWINDOW(WINDOWCONTEXT* window) {
    // Returns a form only for a context that has a form, shows the form view, and whose form is
    // not destroyed.
    if (!window || !window->form || !(window->view & WCV_FORM)) return nullptr;
    FORMOBJECTREC* form = ob::form_of_instance(instance_of(window));
    return form && !form->destroyed ? form : nullptr;
}

// ---- The seams ----

bool form_loop_running() { return g_loop.running; }

}  // namespace qx::objects::forms

using namespace qx::objects::forms;
namespace core = qx::objects::core;

extern "C" {

uint16_t FORMEVENTLOOP(void) {
    // Loops never nest. The state saved here is restored at the end, and the process state set at
    // 913 is reset only while the application exists.
    if (g_loop.running) return qx::msg::kInvalidNestingOfDataEntryEventProcesses;
    if (uint16_t e = core::OBSETPROCESSSTATE(1, 1)) return e;
    const LoopState outer = g_loop;
    g_loop = LoopState{};
    g_loop.running = true;
    HELDOBJECTS held;
    // Events already pending run once before the first message.
    run_events();
    bool menus = false;
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        menus = allow_menu_events() != 0;
        run_loop(&held);
    });
    // After a trapped error, every hold is released and the form windows are enabled with 2,
    // before the menus and the process state are dealt with.
    if (caught) {
        RELEASEALLOBJECTS(&held);
        core::OBENABLEFORMWINDOWS(2);
    }
    if (menus) stop_menu_events();
    const uint16_t result = g_loop.result;
    if (core::application()) {
        // Edits end whenever the loop ended with a result or a trap. The trapped error is raised
        // again only after the state has been put back, and a normal end returns the loop's
        // result.
        if (result || caught) STOPALLFORMEDITS();
        core::OBSETPROCESSSTATE(0, 0);
    }
    RELEASEALLOBJECTS(&held);
    g_loop = outer;
    g_loop.running = false;
    if (caught) raise_error(caught);
    return result;
}

uint16_t CLEARFORMEVENTS(FORMINSTANCE* instance) {
    // Returns 0 without doing anything while an event process runs that is not a data entry
    // process. A null instance means every form.
    if (core::OBISEVENTPROCESS() && !core::OBISDATAENTRYPROCESS()) return 0;
    HELDOBJECTS held;
    for (int guard = 0; guard < 1000; ++guard) {
        FORMOBJECTREC* found = nullptr;
        // The scan stops at the first form with a focused control. next_active is cleared on the
        // forms passed over up to that point.
        for (LISTNODE* n = WINDOWLIST.first; n && !found; n = n->next) {
            auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
            FORMINSTANCE* fi = instance_of(w);
            if (!fi || (instance && fi != instance)) continue;
            FORMOBJECTREC* form = ob::form_of_instance(fi);
            if (!form) continue;
            OBHOLDERSET(&form->next_active, nullptr);
            if (alive(form->focused)) found = form;
        }
        if (!found) return 0;
        HOLDOBJECT(&held, found);
        // That form's control is left. A kKeepFocus reply is ignored and any other error is
        // returned. The loop stops when nothing is focused any more, and the guard caps it at 1000
        // rounds.
        const uint16_t e = LEAVECONTROL(&held, found);
        if (alive(found)) OBHOLDERSET(&found->next_active, nullptr);
        RELEASEOBJECT(&held, found);
        if (e && !(e & 0x2000)) return e;
        if (focus_count() == 0) return 0;
    }
    return 0;
}

void STOPALLFORMEDITS(void) {
    // Clears every form's focus and closes every open cell edit. Nothing typed is stored here,
    // because LEAVECONTROL is not called.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
        FORMOBJECTREC* form = ob::form_of_instance(instance_of(w));
        if (form && alive(form->focused)) ob::OBSETFOCUSCONTROL(form, false, nullptr);
        if (w->edit_control) RESTORECELLEDIT(w);
    }
}

void FORMRECORDNOTIFY(uint16_t message, uint32_t record) {
    // Windows with an open edit, and forms with a focused control, are skipped. Each refresh runs
    // under its own trap, so one window's error is reported with flags 4 and the other windows are
    // still refreshed.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (w->edit_control) continue;
        FORMOBJECTREC* form = ob::form_of_instance(instance_of(w));
        if (form && alive(form->focused)) continue;
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { REFRESHWATCHEDRECORD(w, message, record); });
        if (e) report_error(4, e);
    }
}

}  // extern "C"
