// Window contexts: the frame's and one per data window, nodes of WINDOWLIST;
// making one current, the one-level switch for the length of a call, the
// view modes, the host callbacks and the events they raise.
#include "shell/context.h"

#include <cstring>

#include "formview/formview.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/util_list.h"
#include "qxplat/user.h"
#include "shell/bars.h"
#include "shell/filelink.h"
#include "shell/layout.h"
#include "shell/ports.h"
#include "shell/textarea.h"
#include "shell/windows.h"

using namespace qxplat;

extern "C" {
// Count of activation events in progress: run_prepared raises it just before the event procedure
// runs, and RAISEACTIVATEEVENT lowers it afterwards, but only when run_prepared actually ran.
// reset_contexts puts it back to 0.
uint16_t ACTIVATIONDEPTH = 0;
// Set to 1 by run_prepared and cleared by RAISEACTIVATEEVENT on every path after the trapped run,
// whether the event procedure returned or raised.
uint16_t INACTIVATION = 0;
}

namespace qx::shell {

namespace {

// The crosstab library's window: its object's class and the frame's
// property (the integer atom 1952 in its text form) that holds it.
constexpr uint16_t kCrosstabWindowClass = 26342;
constexpr const char* kCrosstabProperty = "#1952";
// Handle of the object registered with kCrosstabWindowClass. DEREGISTERCALLBACK compares against
// it to know when to remove the frame property; 0 means none is registered.
QXOBJHANDLE g_crosstab_object = 0;

// The context that was current before the switch in progress.
WINDOWCONTEXT* g_saved = nullptr;

// Flags that follow the user from one context to the next: 0x80 of the
// display flags and 0x80, 0x02, 0x10, 0x20 of the flag byte after them.
constexpr uint16_t kCarriedFlags = 0x0080 | 0xB200;

// Keeps CURWINDOW, the main session's lock client and the interpreter's view of the window in
// step. ACTIVEWINDOW is left alone, so a switch made by WITHWINDOWCONTEXT never changes the active
// window.
void make_current(WINDOWCONTEXT* c) {
    CURWINDOW = c;
    if (MAINSESSION) MAINSESSION->client_ptr = &c->lock_client;
    qx::interp::window_changed(c);
}

// run_trapped passes a single pointer, so the procedure, its argument and its result travel
// together in this struct. result stays 0 when the procedure raises before returning.
struct Call {
    CONTEXTPROC procedure;
    void* argument;
    uint16_t result;
};

void run_call(void* v) {
    auto* call = static_cast<Call*>(v);
    call->result = call->procedure(call->argument);
}

// Runs under WITHWINDOWCONTEXT, so CURWINDOW here is already the context being closed.
uint16_t close_files(void*) {
    return view_call(VIEW_CLOSE_FILES, CURWINDOW, 1);
}

// ran is set first, so the caller knows ACTIVATIONDEPTH was raised even when the event procedure
// then raises.
void run_prepared(void* ran) {
    *static_cast<bool*>(ran) = true;
    ++ACTIVATIONDEPTH;
    INACTIVATION = 1;
    qx::objects::run_prepared_event();
}

}  // namespace

// The context is the list node itself, with LISTNODE at its start, so one allocation serves both.
WINDOWCONTEXT* new_window_context(HWND window, uint16_t text_rows) {
    LISTNODE* node = nullptr;
    // A failed add, or an add that yields no node, gives null and leaves WINDOWLIST unchanged.
    if (LISTADDNODE(&WINDOWLIST, nullptr, WINDOWLIST.last, &node) || !node) return nullptr;
    auto* c = reinterpret_cast<WINDOWCONTEXT*>(node);
    // Zeroing starts after the LISTNODE header, so the links LISTADDNODE just wrote survive.
    std::memset(reinterpret_cast<char*>(c) + sizeof(LISTNODE), 0, sizeof(WINDOWCONTEXT) - sizeof(LISTNODE));
    c->window = window;
    // The new window takes the current view without the form bit. Its form field is still zero, so
    // form view could not be kept anyway.
    if (const WINDOWCONTEXT* from = CURWINDOW) {
        c->view = uint16_t(from->view & ~WCV_FORM);
        c->flags = uint16_t(from->flags & ~WCF_NOT_INHERITED);
    } else {
        c->view = WCV_RECORD;
    }
    // These four fields start at -1 rather than the zero the memset left.
    c->fixed_width = c->fixed_height = -1;
    c->edit_text_colour = c->edit_back_colour = -1;
    c->output_window = window;
    // The engine makes its file objects as nodes of this list.
    if (LISTINIT(&c->open_files, sizeof(FILEOBJECT), LIST_INDEXED | LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL,
                 FILELISTHEAP) ||
        init_text_area(c, text_rows)) {
        // node_size is still zero when LISTINIT failed, so a list that was never set up is not
        // deleted.
        if (c->open_files.node_size) LISTDELETE(&c->open_files, nullptr);
        // The node added above is removed again, so a failed creation leaves WINDOWLIST as it was.
        LISTDELETE(&WINDOWLIST, node);
        return nullptr;
    }
    return c;
}

void free_window_context(WINDOWCONTEXT* c) {
    if (!c) return;
    qx::formview::drop_window_form(c);
    free_text_area(c);
    if (c->open_files.node_size) LISTDELETE(&c->open_files, nullptr);
    // Clearing g_saved first means a freed context can never be restored later. If this context
    // was current during a switch, the saved one comes back and the switch ends; WITHWINDOWCONTEXT
    // then skips its own restore because CURWINDOW is no longer its context.
    if (g_saved == c) g_saved = nullptr;
    if (CURWINDOW == c) {
        if (g_saved) {
            make_current(g_saved);
            g_saved = nullptr;
        } else if (FRAMECONTEXT && FRAMECONTEXT != c) {
            ACTIVATEWINDOWCONTEXT(FRAMECONTEXT);
        } else {
            CURWINDOW = nullptr;
            qx::interp::window_changed(nullptr);
        }
    }
    // ACTIVEWINDOW follows whatever became current above, possibly null.
    if (ACTIVEWINDOW == c) ACTIVEWINDOW = CURWINDOW;
    if (FRAMECONTEXT == c) FRAMECONTEXT = nullptr;
    // Deleted last, after every global reference has been dropped; c must not be used afterwards.
    LISTDELETE(&WINDOWLIST, &c->link);
}

// Only the frame and data windows have contexts; any other window, or a destroyed one, gives null.
WINDOWCONTEXT* window_context(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    if (window == HWNDFRAME) return FRAMECONTEXT;
    if (window_kind(window) != WK_DATA) return nullptr;
    return reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(window, 0));
}

void close_context_files(WINDOWCONTEXT* c) {
    // The procedure's result is discarded; errors raised inside still propagate through
    // WITHWINDOWCONTEXT.
    if (c) WITHWINDOWCONTEXT(c, close_files, nullptr);
}

bool display_font_layout(const WINDOWCONTEXT* c) {
    return c && (c->view & WCV_DISPLAY_FONT) && (c->flags & WCF_DISPLAYBITS);
}

void reset_contexts() {
    g_saved = nullptr;
    ACTIVATIONDEPTH = INACTIVATION = 0;
}

HWND crosstab_window() {
    HWND w = HWNDFRAME ? static_cast<HWND>(GetProp(HWNDFRAME, kCrosstabProperty)) : nullptr;
    return w && IsWindow(w) ? w : nullptr;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// Only one level of switching is allowed, and a non-null g_saved marks a switch in progress.
// Asking for the context that is already current runs the procedure directly, even in the middle
// of a switch.
uint16_t WITHWINDOWCONTEXT(WINDOWCONTEXT* context, CONTEXTPROC procedure, void* argument) {
    if (context == CURWINDOW) return procedure(argument);
    if (g_saved) return qx::msg::kCantNestSwitchingOfCurrentWindow;
    g_saved = CURWINDOW;
    make_current(context);
    Call call{procedure, argument, 0};
    uint16_t caught = qx::interp::run_trapped(TRAP_CALLBACK, run_call, &call);
    // Restores only when the procedure left its context current and free_window_context did not
    // end the switch. For example, if the procedure freed its own context, the saved one is
    // already current again.
    if (CURWINDOW == context && g_saved) make_current(g_saved);
    g_saved = nullptr;
    // The error is raised again only after restoring, so the previous context is current while the
    // error unwinds.
    if (caught) raise_error(nullptr, caught);
    return call.result;
}

void CARRYWINDOWFLAGS(WINDOWCONTEXT* from) {
    if (!from || !CURWINDOW || from == CURWINDOW) return;
    // Only the carried bits are replaced. For example, current flags 0x0001 and from flags 0x0080
    // give 0x0081.
    CURWINDOW->flags = uint16_t((CURWINDOW->flags & ~kCarriedFlags) | (from->flags & kCarriedFlags));
}

void ACTIVATEWINDOWCONTEXT(WINDOWCONTEXT* context) {
    if (!context) return;
    WINDOWCONTEXT* previous = CURWINDOW;
    // previous is captured before the switch, and flags are carried afterwards, because
    // CARRYWINDOWFLAGS writes into CURWINDOW.
    make_current(context);
    ACTIVEWINDOW = context;
    context->output_window = context->window;
    CARRYWINDOWFLAGS(previous);
    UPDATEICONBAR(512);
    NOTIFYWINDOWCHANGE(context, WCHG_FILE);
    NOTIFYWINDOWCHANGE(context, WCHG_WINDOW);
    UPDATEICONBAR(2);
    if (previous && previous->view != context->view) SWITCHREWINDBUTTONS(context->view);
    ENABLESELECTIONBUTTONS(0xFFFF);
    // Form windows are enabled only when no program is running.
    if (!qx::interp::program_running()) qx::objects::core::OBENABLEFORMWINDOWS(2);
}

void SETVIEWMODE(uint16_t view) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c) return;
    // A table request first saves changed data, raising any error. With a current file, a nonzero
    // VIEW_TABLE_POSSIBLE answer leaves the view unchanged.
    if (view & WCV_TABLE) {
        if (uint16_t e = view_call(VIEW_SAVE_CHANGED, c, 0)) raise_error(nullptr, e);
        if (c->current_file && view_call(VIEW_TABLE_POSSIBLE, c, 0)) return;
    }
    const uint16_t before = c->view;
    const bool was_form = (before & WCV_FORM) != 0;
    if (was_form && !(view & WCV_FORM)) view_call(FORM_CLEAR_EXTERNAL, c, 0);
    // A form request takes effect only when the window has a form. Any other request replaces the
    // low four bits and keeps the rest; for example, view 0x0012 with request 1 becomes 0x0011.
    if (view & WCV_FORM) {
        if (c->form) c->view = uint16_t(c->view | WCV_FORM);
    } else {
        c->view = uint16_t((c->view & ~0x000F) | (view & 0x000F));
    }
    const bool form_now = (c->view & WCV_FORM) != 0;
    // Display, bars and buttons are refreshed only when the view really changed. Titles and the
    // window notification follow only when it entered or left form view.
    if (c->view != before) {
        view_call(VIEW_RESET_DISPLAY, c, 0);
        UPDATEICONBAR(2);
        SWITCHREWINDBUTTONS(c->view);
        ENABLESELECTIONBUTTONS(0x6000);
        if (was_form != form_now) {
            if (c->form) view_call(FORM_REDRAW, c, 0x87FF);
            SETWINDOWTITLES();
            NOTIFYWINDOWCHANGE(c, WCHG_WINDOW);
        }
    }
    // A minimised window is just invalidated; palette, page and redraw work is skipped.
    if (c->window && IsWindow(c->window) && IsIconic(c->window)) {
        InvalidateRect(c->window, nullptr, TRUE);
        return;
    }
    if (form_now) {
        // The palette is realised through a screen DC, and the old one is selected back before the
        // DC is released.
        if (c->palette && c->window) {
            HDC dc = GetDC(c->window);
            HPALETTE old = SelectPalette(dc, c->palette, FALSE);
            RealizePalette(dc);
            SelectPalette(dc, old, FALSE);
            ReleaseDC(c->window, dc);
        }
        view_call(FORM_SHOW_PAGE, c, 0);
        c->scroll_x = c->scroll_y = 0;
        if (uint16_t e = view_call(FORM_REDRAW, c, 0x87FF)) raise_error(nullptr, e);
    } else if (display_font_layout(c)) {
        view_call(VIEW_PAINT, c, (c->view & WCV_TABLE) ? 307 : 49);
        view_call(VIEW_RESELECT, c, 144);
    } else {
        REDISPLAYCURRENT();
        c->scroll_x = c->scroll_y = 0;
    }
}

void REDISPLAYCURRENT(void) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c) return;
    CLEARTEXTAREA(c);
    // With neither a file nor a form, the text area is only cleared.
    if (c->current_file || c->form) view_call(VIEW_SHOW_RECORD, c, 0);
}

void REDISPLAYWINDOW(uint16_t code, WINDOWCONTEXT* c) {
    if (!c) return;
    if (c->form) {
        view_call(VIEW_SHOW_RECORD, c, 0);
        return;
    }
    CLEARTEXTAREA(c);
    uint32_t place = 0, count = 0;
    qx::formview::record_position(c, &place, &count);
    // The table layout reselects only while fewer records are placed than table_count; for
    // example, code 2 is passed as 0x12. Otherwise the record is shown again.
    if ((c->view & 0x01FF) == WCV_TABLE_LAYOUT && count < c->table_count)
        view_call(VIEW_RESELECT, c, uint16_t(code + 0x10));
    else
        view_call(VIEW_SHOW_RECORD, c, 0);
}

void FOCUSWINDOWCONTROL(uint16_t activating, WINDOWCONTEXT* c) {
    if (!activating || !c) return;
    // A live edit control takes the focus before any form focus mark.
    if (c->edit_control && IsWindow(c->edit_control))
        SetFocus(c->edit_control);
    else if (c->flags & WCF_FORM_SHOWN)
        qx::objects::forms::show_form_focus(c);
}

uint16_t MDIOBREGISTERCALLBACK(uint16_t class_id, const char* name, QXOBJHANDLE* out, HWND window) {
    // The output handle is zeroed first, so a failed creation leaves 0. An empty name is passed as
    // null.
    if (out) *out = 0;
    const uint16_t e = qx::objects::create_window_object(class_id, name && *name ? name : nullptr, window, out);
    // The frame property is set only when creation succeeded and a frame exists.
    if (!e && class_id == kCrosstabWindowClass && HWNDFRAME && out) {
        SetProp(HWNDFRAME, kCrosstabProperty, window);
        g_crosstab_object = *out;
    }
    return e;
}

void DEREGISTERCALLBACK(QXOBJHANDLE* object) {
    // The frame property is removed before the object is destroyed, while the handle can still be
    // compared.
    if (object && *object && *object == g_crosstab_object) {
        if (HWNDFRAME) RemoveProp(HWNDFRAME, kCrosstabProperty);
        g_crosstab_object = 0;
    }
    qx::objects::destroy_object(object);
}

void QOBEVCALLBACK(QXOBJHANDLE object, uint16_t slot) {
    qx::objects::queue_object_event(object, slot);
}

void EVARGWORDCALLBACK(void* arguments, uint16_t word) {
    qx::objects::event_argument_int(arguments, word);
}

uint16_t RAISEUNQCANCELEVENT(QXOBJHANDLE object, uint16_t slot) {
    // An event that cannot pass beeps and counts as cancelled. An event that cannot be prepared
    // counts as not cancelled.
    if (!qx::objects::event_can_pass(object, slot)) {
        MessageBeep(0);
        return 1;
    }
    void* arguments = qx::objects::prepare_event(object, slot);
    if (!arguments) return 0;
    int16_t cancel = 0;
    // The Cancel argument refers to the local cancel, so a nonzero value after the run means the
    // procedure set it.
    qx::objects::event_argument_ref(arguments, &cancel);
    qx::objects::run_prepared_event();
    return cancel ? 1 : 0;
}

uint16_t RAISEACTIVATEEVENT(QXOBJHANDLE object, uint16_t slot) {
    if (!qx::objects::event_can_pass(object, slot)) {
        MessageBeep(0);
        return 0;
    }
    // A blocked event beeps and returns 0. The run is trapped, so the caught error is returned
    // instead of raised.
    if (!qx::objects::prepare_event(object, slot)) return 0;
    bool ran = false;
    uint16_t caught = qx::interp::run_trapped(TRAP_CALLBACK, run_prepared, &ran);
    // The depth is lowered only if run_prepared raised it, which keeps the counter balanced when
    // preparation or trapping stops it early.
    if (ran && ACTIVATIONDEPTH) --ACTIVATIONDEPTH;
    INACTIVATION = 0;
    return caught;
}

}  // extern "C"
