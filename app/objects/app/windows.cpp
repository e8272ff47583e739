// The window objects: ViewWindow (a data window of the multiple-window
// mode), SDIWindow (the single data window), their bases Window and
// MDIWindow, and WindowCollection (the application object's Windows with
// the defaults of new data windows).
//
// A window object never owns its window: the shell makes the object when
// it creates the window and destroys it with the window. Every property is
// read from the window when asked.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "ports/recorder.h"
#include "objects/forms/eventloop.h"
#include "formview/formview.h"
#include "objects/app/app.h"
#include "objects/core/eventport.h"
#include "objects/forms/forms.h"
#include "objects/objects.h"
#include "exchange/exchange.h"
#include "objects/core/array.h"
#include "objects/objectsport.h"
#include "qx/appstate.h"
#include "qx/imagedisp.h"
#include "qx/outwin.h"
#include "qx/resloaders.h"
#include "qx/msgnum.h"
#include "qx/wincontext.h"
#include "qxplat/user.h"

namespace qx::objects::core {

using namespace qx::host;
using namespace qxplat;

namespace {

// Exposes the script object model's window classes (the data windows, the single window, output,
// crosstab and image windows, and the Windows collection) as getter, setter and method functions.
// The define_* functions register those functions into class descriptors. Each function takes the
// OBJECT, reaches its WINDOWOBJ through W and the live HWND through hwnd_of, and then works on the
// native window or on the record the shell keeps in window long 0. That record is a WINDOWCONTEXT
// for data and image windows, an OUTPUTRECORD for output windows and a crosstab handle for
// crosstab windows. Form calls on a data window run with that window's context made current.
// Module state covers the activation-event depth that blocks SetActive and the window remembered
// by SetQXLWindow until RestoreQXLWindow.
enum : uint16_t {
    kWindowClass = 26369,
    kViewWindowClass = 26340,
    kSdiWindowClass = 26364,
    kContentsId = 26619,
    kLeftId = 26426,
    kTopId = 26427,
    kWidthId = 26428,
    kHeightId = 26429,
    kCaptionId = 26430,
    kVisibleId = 26425,
    kHandleId = 26412,
    kWindowStateId = 26651,
    kActiveId = 26500,
    kDefLeftId = 26621,
    kDefTopId = 26622,
    kDefWidthId = 26623,
    kDefHeightId = 26624,
    kDefWindowStateId = 26625,
    kDefVisibleId = 26626,
    kMoveId = 27110,
    kCloseId = 27142,
    kTileId = 27143,
    kCascadeId = 27144,
    kNextId = 27145,
    kPreviousId = 27146,
    kArrangeIconsId = 27147,
    kLoadFormId = 27148,
    kOpenFormId = 27149,
    kNewFormId = 27150,
    kSetActiveId = 27115,
    kEnabledId = 26573,
    kMouseXId = 26454,
    kMouseYId = 26456,
    kScrollBarsId = 63300,
    kScrollHId = 63301,
    kScrollVId = 63302,
    kMinButtonId = 63303,
    kMaxButtonId = 63304,
    kControlBoxesId = 63305,
    kSizeableId = 63306,
    kMoveableId = 63307,
    kIconNameId = 63308,
    kFormViewIconNameId = 63309,
    kFormId = 63310,
    kViewModeId = 63311,
    kOnActivateId = 27003,
    kOnResizeId = 27005,
    kOnMoveId = 27006,
    kOnUnloadId = 27018,
    kOnScrollHId = 63340,
    kOnScrollVId = 63341,
    kOutputWindowClass = 26341,
    kCrossTabWindowClass = 26342,
    kImageWindowClass = 26368,
    kDimensionsId = 63314,
    kAggregateId = 63315,
    kGetDataId = 63332,
    kGetLabelId = 63333,
    kPrintId = 63334,
    kQueuedPortClass = 26365,
    kUnqueuedPortClass = 26366,
};

// The scroll range of a shown bar.
constexpr int kShownRange = 1000;
// Bits of the scroll-flags word: automatic bars, and the bars the view needs.
enum : uint16_t { kScrollAuto = 1, kScrollNeedH = 2, kScrollNeedV = 4 };

// Fallback icons for set_icon_name, used when no name is given or the named bitmap yields no icon;
// the FormView variant uses kFormIcon.
constexpr uint16_t kWindowIcon = 15815;
constexpr uint16_t kFormIcon = 15817;

// The default place code of new windows.
constexpr int16_t kDefaultPlace = static_cast<int16_t>(0x8000);
// Bits of the word behind new_window_flags(): the low two bits hold the default state and are
// replaced together by set_default_state, while kNewHidden is kept separately by DefaultVisible.
enum : uint16_t { kNewMinimised = 1, kNewMaximised = 2, kNewHidden = 4 };

// One object type serves every window class; desc->name_id tells the accessors which kind of
// window and record they face.
struct WINDOWOBJ : OBJECT {
    // Set by Attach and never cleared here, so it can outlive its window; readers go through
    // hwnd_of, which checks IsWindow first.
    HWND window = nullptr;
    int16_t recorded[4] = {};   // the place last recorded by the macro recorder
    // Coded like WindowState: 0 normal, 1 minimised, 2 maximised.
    int16_t recorded_state = 0;
    // A new object starts with both bars needed but not automatic; Attach turns on all three bits
    // for the single window.
    uint16_t scroll_flags = kScrollNeedH | kScrollNeedV;
    // The words of a child window of the client area, each 1 at creation.
    uint16_t enabled = 1, sizeable = 1, moveable = 1, control_boxes = 1;
    // The text last given to IconName and FormViewIconName; the getters return it as stored, even
    // when no icon could be made from it.
    std::string icon_name, form_icon_name;
    using OBJECT::OBJECT;
    void Attach(void* r) override;
    // Returns the stored handle without the IsWindow check that hwnd_of makes.
    void* GetUnderlying() override { return window; }
    uint16_t Remove() override;
    uint16_t CreateEventPorts() override;
};

// Null for any object that is not a window object, so every accessor checks the result before use.
WINDOWOBJ* W(OBJECT* o) { return dynamic_cast<WINDOWOBJ*>(o); }
// Null in three cases: the object is not a window object, no window was attached, or the attached
// window has been destroyed.
HWND hwnd_of(OBJECT* o) {
    WINDOWOBJ* w = W(o);
    return w && w->window && IsWindow(w->window) ? w->window : nullptr;
}

// Keeps only the low 16 bits, so 40000 is stored as 40000 - 65536 = -25536.
uint16_t integer(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = static_cast<int16_t>(n);
    return 0;
}
// True is stored as -1 and false as 0.
uint16_t boolean(DMLVALUE* out, bool b) { return integer(out, b ? -1 : 0); }

// A window's rectangle, its corner in the frame's client area.
RECT client_rect(HWND w) {
    // GetWindowRect gives screen coordinates; only the top-left corner is translated, so width and
    // height are the same in both spaces.
    RECT r{};
    GetWindowRect(w, &r);
    HWND parent = GetParent(w);
    POINT corner{r.left, r.top};
    // A window with no parent keeps its corner in screen coordinates.
    if (parent) ScreenToClient(parent, &corner);
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    return RECT{corner.x, corner.y, corner.x + width, corner.y + height};
}

// Returns 0 for a window in normal state; callers that move, resize or restyle a window refuse
// when it is maximised or minimised.
uint16_t state_error(HWND w) {
    if (IsZoomed(w)) return msg::kCantPerformOperationOnMaximizedWindow;
    if (IsIconic(w)) return msg::kCantPerformOperationOnMinimizedWindow;
    return 0;
}

// The place a window is made at is where the recorder starts from: only
// later moves are recorded.
void WINDOWOBJ::Attach(void* r) {
    // The handle is stored even when null; with no window the recorded place stays zero.
    window = static_cast<HWND>(r);
    if (!window) return;
    if (desc->name_id == kSdiWindowClass) scroll_flags = 7;
    const RECT place = client_rect(window);
    recorded[0] = static_cast<int16_t>(place.left);
    recorded[1] = static_cast<int16_t>(place.top);
    recorded[2] = static_cast<int16_t>(place.right - place.left);
    recorded[3] = static_cast<int16_t>(place.bottom - place.top);
    // Uses the same coding as recorded_state, so record_window_position sees no change until the
    // state really moves.
    recorded_state = IsZoomed(window) ? 2 : IsIconic(window) ? 1 : 0;
}

// The single window can never be removed. Other windows get the system close command, and success
// is judged afterwards: if the window still exists, the close was not carried out and the removal
// is refused.
uint16_t WINDOWOBJ::Remove() {
    if (desc->name_id == kSdiWindowClass) return kFailed;
    HWND w = hwnd_of(this);
    if (!w) return msg::kCantRemoveObject;
    SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    return IsWindow(w) ? msg::kCantRemoveObject : 0;
}

// ---- Window ----

uint16_t get_contents(DMLVALUE* out, OBJECT*) {
    // Always yields an empty object value of the given class, whatever the window shows.
    set_object_value(out, nullptr, OBCLASSBYID(26300));
    return 0;
}

// ---- MDIWindow ----

uint16_t get_caption(DMLVALUE* out, OBJECT* o) {
    // Titles longer than 127 characters are cut by the fixed buffer; a dead window reads as an
    // empty caption, not an error.
    char t[128] = {};
    if (HWND w = hwnd_of(o)) GetWindowText(w, t, sizeof t);
    return text_value(out, t, std::strlen(t));
}
uint16_t set_caption(const DMLVALUE* v, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    // Built from the pointer and the length rather than from a terminator.
    const std::string t(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    SetWindowText(w, t.c_str());
    return 0;
}

// Edge indexes left, top, width and height. For a client rect (10,20)-(310,220) the array is
// {10,20,300,200}, and Edge 2 yields 300.
template <int Edge>
uint16_t get_edge(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    const RECT r = client_rect(w);
    const LONG v[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    return integer(out, v[Edge]);
}

// Moves the window in one step with repainting: 41 when refused.
uint16_t place(HWND w, const LONG v[4]) {
    // MoveWindow takes x, y, width and height, which is the same order as the array from
    // client_rect.
    return MoveWindow(w, v[0], v[1], v[2], v[3], TRUE) ? 0 : msg::kInvalidParameter;
}

// Replaces one entry and keeps the other three. Setting Width to 500 on {10,20,300,200} moves the
// window to 10,20 with size 500 by 200. Windows that are maximised or minimised are refused first.
template <int Edge>
uint16_t set_edge(const DMLVALUE* value, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    if (uint16_t err = state_error(w)) return err;
    const RECT r = client_rect(w);
    LONG v[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    v[Edge] = value->v.i16;
    return place(w, v);
}

uint16_t get_window_state(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    return integer(out, IsZoomed(w) ? 2 : IsIconic(w) ? 1 : 0);
}
// Any value other than 1 or 2 restores the window.
uint16_t set_window_state(const DMLVALUE* v, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    const int16_t s = v->v.i16;
    if (s == 1) ShowWindow(w, SW_MINIMIZE);
    else if (s == 2) {
        // Only a window that may be sized is maximised.
        WINDOWOBJ* wo = W(o);
        // A maximise request needs both the object's sizeable word and a thick frame; without them
        // nothing happens and the call still returns 0.
        if (wo && wo->sizeable && (GetWindowLong(w, GWL_STYLE) & WS_THICKFRAME)) ShowWindow(w, SW_SHOWMAXIMIZED);
    } else {
        ShowWindow(w, SW_RESTORE);
    }
    return 0;
}

// A dead window reads as invisible rather than as an error.
uint16_t get_visible(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    return boolean(out, w && IsWindowVisible(w));
}
uint16_t set_visible(const DMLVALUE* v, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    // Only hiding is refused for a maximised window; showing always proceeds.
    if (!v->v.i16 && IsZoomed(w)) return msg::kCantPerformOperationOnMaximizedWindow;
    ShowWindow(w, v->v.i16 ? SW_SHOW : SW_HIDE);
    return 0;
}

uint16_t get_active(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    // Without an MDI client no window counts as active.
    HWND active = HWNDMDICLIENT ? reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    return boolean(out, w && w == active);
}

uint16_t get_handle(DMLVALUE* out, OBJECT* o) {
    out->type = DML_LONG;
    // Only the low 31 bits of the handle are kept, so the value always fits a non-negative long; a
    // dead window reads 0.
    out->v.i32 = static_cast<int32_t>(reinterpret_cast<uintptr_t>(hwnd_of(o)) & 0x7FFFFFFF);
    return 0;
}

// Handle of the single window, available only outside the multiple-window mode.
uint16_t get_sdi_handle(DMLVALUE* out, OBJECT* o) {
    if (MDIMODE) return msg::kValidOnlyInSdiMode;
    return get_handle(out, o);
}

// Arguments fill left, top, width and height in order, and missing ones keep their current value,
// so Move(5) changes only the left edge. The state check comes before the argument count is
// checked.
uint16_t move_method(OBARGS* args, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    if (uint16_t err = state_error(w)) return err;
    if (args->count < 1 || args->count > 4) return msg::kMethodArgumentCountMismatch;
    const RECT r = client_rect(w);
    LONG v[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    // The first argument that fails to convert aborts the call before anything moves.
    for (int i = 0; i < args->count; ++i) {
        int16_t n = 0;
        if (uint16_t err = ARGINT(args, i, &n)) return err;
        v[i] = n;
    }
    args->result.type = DML_EMPTY;
    return place(w, v);
}

// A reference is held around Remove so the object stays alive while closing the window destroys it
// in the shell. Remove's result is dropped, so Close reports success even when the window stays
// open.
uint16_t close_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    OBJECT* held = OBADDREF(o);
    o->Remove();
    OBRELEASE(&held);
    return 0;
}

// ---- Window: scroll bars and the mouse ----

WINDOWCONTEXT* context_of(OBJECT* o) {
    // Only data windows and the single window keep a WINDOWCONTEXT in window long 0; any other
    // class gets null, so its own record is never read as a context.
    const uint16_t id = o && o->desc ? o->desc->name_id : 0;
    if (id != kViewWindowClass && id != kSdiWindowClass) return nullptr;
    HWND w = hwnd_of(o);
    return w ? reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(w, 0)) : nullptr;
}

// A bar counts as shown only when its range is exactly 0..kShownRange, as show_bar sets it; any
// other range reads as hidden.
bool bar_shown(HWND w, int bar) {
    int lo = 0, hi = 0;
    GetScrollRange(w, bar, &lo, &hi);
    return lo == 0 && hi == kShownRange;
}

// Returns 4 in automatic mode. Otherwise it returns 0 for no bars, 1 for horizontal, 2 for
// vertical and 3 for both.
uint16_t get_scroll_bars(DMLVALUE* out, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    if (wo->scroll_flags & kScrollAuto) return integer(out, 4);
    const bool h = bar_shown(w, SB_HORZ), v = bar_shown(w, SB_VERT);
    return integer(out, h && v ? 3 : h ? 1 : v ? 2 : 0);
}

// Does nothing when the bar is already in the wanted state. Hiding also collapses the range to
// 0..0, which is what bar_shown tests.
void show_bar(HWND w, int bar, bool show) {
    if (show == bar_shown(w, bar)) return;
    SetScrollRange(w, bar, 0, show ? kShownRange : 0, TRUE);
    ShowScrollBar(w, bar, show ? TRUE : FALSE);
}

uint16_t set_scroll_bars(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    const int16_t n = v->v.i16;
    // Value 4 sets the automatic bit and any other value clears it; the two need bits are never
    // changed here.
    wo->scroll_flags = static_cast<uint16_t>(n == 4 ? (wo->scroll_flags | kScrollAuto) : (wo->scroll_flags & ~kScrollAuto));
    // In automatic mode each bar follows its need bit. With flags 7, value 4 shows both bars, and
    // value 3 shows both whatever the need bits say.
    show_bar(w, SB_HORZ, n == 1 || n == 3 || (n == 4 && (wo->scroll_flags & kScrollNeedH)));
    show_bar(w, SB_VERT, n == 2 || n == 3 || (n == 4 && (wo->scroll_flags & kScrollNeedV)));
    return 0;
}

template <int Bar>
uint16_t get_scroll(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    // Reads the position even of a hidden bar, where set_scroll also stores it.
    return integer(out, GetScrollPos(w, Bar));
}

// The window scrolls to the position as if the thumb was dragged there; a
// hidden bar is shown with drawing off, set and hidden again.
template <int Bar>
uint16_t set_scroll(const DMLVALUE* v, OBJECT* o) {
    // The window handles the thumb message first, so it scrolls its contents; the bar position
    // itself is stored afterwards.
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    const int16_t n = v->v.i16;
    const UINT message = Bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    // The position goes in the high word of wParam, as the thumb messages carry it.
    SendMessage(w, message, MAKELONG(SB_THUMBPOSITION, uint16_t(n)), 0);
    if (bar_shown(w, Bar)) {
        SetScrollPos(w, Bar, n, TRUE);
        return 0;
    }
    // Drawing is turned off so the brief range change does not paint a hidden bar on screen.
    SendMessage(w, WM_SETREDRAW, FALSE, 0);
    SetScrollRange(w, Bar, 0, kShownRange, FALSE);
    SetScrollPos(w, Bar, n, FALSE);
    SetScrollRange(w, Bar, 0, 0, FALSE);
    SendMessage(w, WM_SETREDRAW, TRUE, 0);
    return 0;
}

// Reads the cursor in the window's client coordinates, which can be negative or larger than the
// window when the cursor is outside it.
template <int Axis>
uint16_t get_mouse(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(w, &p);
    return integer(out, Axis ? p.y : p.x);
}

// ---- MDIWindow: style, words, activation ----

// Activation events running: SetActive is refused while one runs.
uint16_t g_activation_depth = 0;

// A style changed with SetWindowLong reaches the frame only after SWP_FRAMECHANGED; the flags keep
// place, size, z-order and activation as they are.
void redraw_frame(HWND w) {
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Reads the style bit from the window, not a word kept on the object.
template <DWORD Box>
uint16_t get_box(DMLVALUE* out, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    return boolean(out, (static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & Box) != 0);
}

// Setting the value the style already has succeeds at once, even with ControlBoxes off or a
// maximised window. Only a real change is refused in those cases.
template <DWORD Box>
uint16_t set_box(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    const DWORD style = static_cast<DWORD>(GetWindowLong(w, GWL_STYLE));
    const bool on = v->v.i16 != 0;
    if (on == ((style & Box) != 0)) return 0;
    if (!wo->control_boxes) return msg::kCantPerformOperationWithControlBoxesSetToFalse;
    if (uint16_t err = state_error(w)) return err;
    SetWindowLong(w, GWL_STYLE, static_cast<LONG>(on ? (style | Box) : (style & ~Box)));
    redraw_frame(w);
    return 0;
}

// Read from the object's word, not from the window style.
uint16_t get_control_boxes(DMLVALUE* out, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    return wo ? boolean(out, wo->control_boxes) : msg::kInvalidObject;
}
// Turning the boxes on restores the system menu and both the minimise and maximise boxes together,
// whatever MinButton and MaxButton were before.
uint16_t set_control_boxes(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    const bool on = v->v.i16 != 0;
    if (on == (wo->control_boxes != 0)) return 0;
    if (uint16_t err = state_error(w)) return err;
    constexpr DWORD kBoxes = WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    const DWORD style = static_cast<DWORD>(GetWindowLong(w, GWL_STYLE));
    SetWindowLong(w, GWL_STYLE, static_cast<LONG>(on ? (style | kBoxes) : (style & ~kBoxes)));
    wo->control_boxes = on ? 1 : 0;
    redraw_frame(w);
    return 0;
}

// The member pointer selects which object word is read; the window itself is not consulted.
template <uint16_t WINDOWOBJ::*Word>
uint16_t get_word(DMLVALUE* out, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    return wo ? boolean(out, wo->*Word) : msg::kInvalidObject;
}

// The word is kept because set_active_method and enable_running_form_windows consult it later,
// besides the window's own enabled state.
uint16_t set_enabled(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    wo->enabled = v->v.i16 ? 1 : 0;
    EnableWindow(w, wo->enabled ? TRUE : FALSE);
    return 0;
}

// Refused inside an OnActivate run and for a disabled word. The window is re-enabled before
// activation because enable_running_form_windows may have disabled it while its word was on.
// Without an MDI client nothing is activated, but 0 is still returned.
uint16_t set_active_method(OBARGS* args, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    if (g_activation_depth) return msg::kCantSetActiveWithinOnActivateEvent;
    if (!wo->enabled) return msg::kCantActivateADisabledWindow;
    args->result.type = DML_EMPTY;
    EnableWindow(w, TRUE);
    if (HWNDMDICLIENT) SendMessage(HWNDMDICLIENT, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
    return 0;
}

// ---- ViewWindow ----

uint16_t set_sizeable(const DMLVALUE* v, OBJECT* o) {
    // The object word changes even when the window has no context. Turning it on clears the fixed
    // size with -1 and does not bring back the maximise box.
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    WINDOWCONTEXT* c = context_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    if (v->v.i16) {
        wo->sizeable = 1;
        if (c) c->fixed_width = c->fixed_height = -1;
        return 0;
    }
    wo->sizeable = 0;
    RECT r{};
    GetWindowRect(w, &r);
    if (c) {
        // The fixed size is the outer size plus one: a window 300 pixels wide stores 301.
        c->fixed_width = static_cast<int16_t>(r.right - r.left + 1);
        c->fixed_height = static_cast<int16_t>(r.bottom - r.top + 1);
    }
    SetWindowLong(w, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & ~WS_MAXIMIZEBOX));
    redraw_frame(w);
    return 0;
}

uint16_t set_moveable(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    if (!wo || !hwnd_of(o)) return msg::kInvalidObject;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    wo->moveable = v->v.i16 ? 1 : 0;
    // fixed_place is the inverse of moveable: 1 pins the window.
    if (WINDOWCONTEXT* c = context_of(o)) c->fixed_place = wo->moveable ? 0 : 1;
    return 0;
}

// The title goes into the context and is kept there (set by the program).
uint16_t set_view_caption(const DMLVALUE* v, OBJECT* o) {
    WINDOWCONTEXT* c = context_of(o);
    if (!c) return msg::kInvalidObject;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    // Titles longer than the buffer are cut to its size less one; an empty value leaves only the
    // terminator.
    const size_t n = std::min<size_t>(v->v.str.len, sizeof c->title - 1);
    if (n) std::memcpy(c->title, v->v.str.text, n);
    c->title[n] = 0;
    // Marks the title as the program's own before the titles are refreshed.
    c->reserved[WCR_TITLEFIXED] = 1;
    set_window_titles();
    return 0;
}

// Returns the stored text, with nothing read back from the window or its icon.
template <bool FormView>
uint16_t get_icon_name(DMLVALUE* out, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    if (!wo) return msg::kInvalidObject;
    const std::string& t = FormView ? wo->form_icon_name : wo->icon_name;
    return text_value(out, t.data(), t.size());
}

template <bool FormView>
uint16_t set_icon_name(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    WINDOWCONTEXT* c = context_of(o);
    if (!wo || !w || !c) return msg::kInvalidObject;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    std::string t(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    // An empty name, or a bitmap that gives no icon, falls back to the built-in icon for that
    // kind; the given text is stored either way.
    HICON icon = t.empty() ? nullptr : icon_from_bitmap(t.c_str());
    if (!icon) icon = QXLOADICON(FormView ? kFormIcon : kWindowIcon);
    (FormView ? wo->form_icon_name : wo->icon_name) = std::move(t);
    (FormView ? c->form_icon : c->icon) = icon;
    // Only a minimised window is repainted at once.
    if (IsIconic(w)) {
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
    }
    return 0;
}

// Operation 23: the Form object of the form the window shows, or Nothing.
OBJECT* shown_form(OBJECT* o) {
    // Nothing unless the context is in form view and has a form loaded.
    WINDOWCONTEXT* c = context_of(o);
    if (!c || !(c->view & WCV_FORM) || !c->form) return nullptr;
    return forms::form_of_instance(static_cast<FORMINSTANCE*>(c->form));
}

uint16_t mode_error(OBJECT* o) {
    // The single-window class is valid only outside the multiple-window mode, and every other
    // class only inside it.
    if (o->desc->name_id == kSdiWindowClass) return MDIMODE ? msg::kValidOnlyInSdiMode : 0;
    return MDIMODE ? 0 : msg::kValidOnlyInMdiMode;
}

uint16_t get_form(DMLVALUE* out, OBJECT* o) {
    if (uint16_t err = mode_error(o)) return err;
    set_object_value(out, shown_form(o), OBCLASSBYID(26304));
    return 0;
}

// Contents of a data window is its shown form, with the same mode check as Form.
uint16_t get_view_contents(DMLVALUE* out, OBJECT* o) {
    return get_form(out, o);
}

uint16_t get_view_mode(DMLVALUE* out, OBJECT* o) {
    WINDOWCONTEXT* c = context_of(o);
    if (!c) return msg::kInvalidObject;
    const uint16_t v = c->view;
    // The view bits are tested in the order form, table, page, so a view with both WCV_FORM and
    // WCV_TABLE reads 3; none of them reads 0.
    return integer(out, (v & WCV_FORM) ? 3 : (v & WCV_TABLE) ? 2 : (v & WCV_PAGE) ? 1 : 0);
}

uint16_t switch_view(void* v) {
    const uint16_t view = *static_cast<uint16_t*>(v);
    // set_view_mode acts on the current context, which is why callers make the window's context
    // current before calling this.
    if (CURWINDOW && !CURWINDOW->key_commands) clear_output_area();
    set_view_mode(view);
    return 0;
}

uint16_t set_view_mode_member(const DMLVALUE* v, OBJECT* o) {
    WINDOWCONTEXT* c = context_of(o);
    if (!c) return msg::kInvalidObject;
    static const uint16_t kViews[4] = {WCV_RECORD, WCV_PAGE, WCV_TABLE, WCV_FORM};
    // The mask keeps the index in 0..3: 5 selects the page view, and -1 selects the form view.
    uint16_t view = kViews[v->v.i16 & 3];
    // Form view is refused while no form is loaded.
    if (view == WCV_FORM && !c->form) return msg::kNoFormLoaded;
    if (o->desc->name_id == kSdiWindowClass)
        return qx::host::trap_errors(TRAP_CALLBACK, [](void* a) { switch_view(a); }, &view);
    return with_window_context(c, switch_view, &view);
}

// The form calls with the window's context current.
struct FormCall {
    // Carries a form call's inputs and its result through the void* parameter of run_in_window.
    std::string name;
    int16_t start_page = 0;
    bool has_name = false;
    OBJECT* result = nullptr;
};

uint16_t open_form_in(void* v) {
    auto* call = static_cast<FormCall*>(v);
    return ::OPENFORM(call->name.c_str(), call->start_page, 0);
}
uint16_t new_form_in(void* v) {
    auto* call = static_cast<FormCall*>(v);
    // Without a name, null is passed, which asks for an unnamed form; the new form object is
    // written to call->result.
    return forms::OBNEWFORM(call->has_name ? call->name.c_str() : nullptr, 1, &call->result);
}

uint16_t run_in_window(OBJECT* o, uint16_t (*procedure)(void*), FormCall* call) {
    WINDOWCONTEXT* c = context_of(o);
    if (!c) return msg::kInvalidObject;
    // The single window's context is always current, so the procedure runs directly.
    if (o->desc->name_id == kSdiWindowClass) return procedure(call);
    return with_window_context(c, procedure, call);
}

// Operation 25: LoadForm (start page -1) and OpenForm (0).
uint16_t load_or_open_form(OBARGS* args, OBJECT* o, int16_t start_page) {
    // The result is preset to Nothing of the form class so that every early return leaves it
    // typed.
    set_object_value(&args->result, nullptr, OBCLASSBYID(26304));
    if (uint16_t err = mode_error(o)) return err;
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    FormCall call;
    if (uint16_t err = ARGTEXT(args, 0, &call.name)) return err;
    // Names longer than 78 characters are refused before the window is touched.
    if (call.name.size() > 78) return msg::kStringTooLong;
    call.start_page = start_page;
    if (uint16_t err = run_in_window(o, open_form_in, &call)) return err;
    // On success the result is read back as whatever form the window now shows, so it is Nothing
    // if the window is not in form view.
    set_object_value(&args->result, shown_form(o), OBCLASSBYID(26304));
    return 0;
}
uint16_t load_form_method(OBARGS* args, OBJECT* o) { return load_or_open_form(args, o, -1); }
uint16_t open_form_method(OBARGS* args, OBJECT* o) { return load_or_open_form(args, o, 0); }

// Operation 24.
uint16_t new_form_method(OBARGS* args, OBJECT* o) {
    // Takes at most one argument, an optional name, checked like the LoadForm name.
    set_object_value(&args->result, nullptr, OBCLASSBYID(26304));
    if (uint16_t err = mode_error(o)) return err;
    if (args->count > 1) return msg::kMethodArgumentCountMismatch;
    FormCall call;
    if (args->count == 1) {
        if (uint16_t err = ARGTEXT(args, 0, &call.name)) return err;
        if (call.name.size() > 78) return msg::kStringTooLong;
        call.has_name = true;
    }
    const uint16_t err = run_in_window(o, new_form_in, &call);
    // The result is the new form only when the call succeeded.
    set_object_value(&args->result, err ? nullptr : call.result, OBCLASSBYID(26304));
    return err;
}

// ---- WindowCollection ----

template <int N>
uint16_t get_default_place(DMLVALUE* out, OBJECT*) {
    // The stored marker reads as -1. Setting any negative value stores the marker, so setting -5
    // reads back as -1.
    const int16_t v = window_defaults()[N];
    return integer(out, v == kDefaultPlace ? -1 : v);
}
template <int N>
uint16_t set_default_place(const DMLVALUE* v, OBJECT*) {
    window_defaults()[N] = v->v.i16 < 0 ? kDefaultPlace : v->v.i16;
    return 0;
}

uint16_t get_default_state(DMLVALUE* out, OBJECT*) {
    const uint16_t f = *new_window_flags();
    // The maximised bit wins when both state bits are set.
    return integer(out, (f & kNewMaximised) ? 2 : (f & kNewMinimised) ? 1 : 0);
}
uint16_t set_default_state(const DMLVALUE* v, OBJECT*) {
    uint16_t& f = *new_window_flags();
    // Only the low two bits are replaced; kNewHidden and any higher bits are kept.
    f = static_cast<uint16_t>((f & ~3u) | (v->v.i16 == 2 ? kNewMaximised : v->v.i16 == 1 ? kNewMinimised : 0));
    return 0;
}
// Visible means the hidden bit is clear.
uint16_t get_default_visible(DMLVALUE* out, OBJECT*) { return boolean(out, !(*new_window_flags() & kNewHidden)); }
uint16_t set_default_visible(const DMLVALUE* v, OBJECT*) {
    uint16_t& f = *new_window_flags();
    f = static_cast<uint16_t>(v->v.i16 ? (f & ~kNewHidden) : (f | kNewHidden));
    return 0;
}

template <UINT Message>
uint16_t arrange_method(OBARGS* args, OBJECT*) {
    // Requires both the multiple-window mode and an existing MDI client.
    if (!MDIMODE || !HWNDMDICLIENT) return msg::kValidOnlyInMdiMode;
    // Only Tile takes an argument: a nonzero value tiles horizontally, zero vertically, and no
    // argument sends wParam 0.
    if (args->count > (Message == WM_MDITILE ? 1 : 0)) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    WPARAM how = 0;
    if (Message == WM_MDITILE && args->count == 1) {
        int16_t n = 0;
        if (uint16_t err = ARGINT(args, 0, &n)) return err;
        how = n ? MDITILE_HORIZONTAL : MDITILE_VERTICAL;
    }
    HWND active = reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0));
    // WM_MDINEXT + 1 is used only as the Previous tag; it is sent as WM_MDINEXT with a nonzero
    // lParam, which steps backward from the active child.
    if (Message == WM_MDINEXT) SendMessage(HWNDMDICLIENT, WM_MDINEXT, reinterpret_cast<WPARAM>(active), 0);
    else if (Message == WM_MDINEXT + 1) SendMessage(HWNDMDICLIENT, WM_MDINEXT, reinterpret_cast<WPARAM>(active), 1);
    else SendMessage(HWNDMDICLIENT, Message, how, 0);
    return 0;
}

// LoadForm, OpenForm and NewForm of Windows: a new data window (the single
// one outside the multiple-window mode) whose object does the work; a new
// window that failed goes again.
uint16_t collection_form(OBARGS* args, int16_t start_page, bool make_new) {
    // LoadForm and OpenForm need exactly one non-empty name, while NewForm takes none or one. Too
    // long a name gives different errors for the two groups.
    set_object_value(&args->result, nullptr, OBCLASSBYID(26304));
    if (make_new ? args->count > 1 : args->count != 1) return msg::kMethodArgumentCountMismatch;
    if (args->count == 1) {
        std::string name;
        if (uint16_t err = ARGTEXT(args, 0, &name)) return err;
        if (name.size() > 78) return make_new ? msg::kStringTooLong : msg::kNameTooLong;
        if (name.empty() && !make_new) return msg::kNoFileNameGiven;
    }
    HWND w = nullptr;
    if (MDIMODE) {
        if (uint16_t err = new_named_data_window(nullptr, &w)) return err;
    } else {
        // Outside the multiple-window mode the existing data window is reused, so a failure there
        // never destroys it.
        w = current_data_window();
    }
    auto* c = w ? reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(w, 0)) : nullptr;
    OBJECT* object = c ? qx::objects::object_of_handle(c->object) : nullptr;
    if (!object) return msg::kInvalidObject;
    OBJECT* held = OBADDREF(object);
    // The window object's own method checks the arguments again and sets the result; the reference
    // keeps the object alive if the window is destroyed below.
    const uint16_t err = make_new ? new_form_method(args, held) : load_or_open_form(args, held, start_page);
    if (err && MDIMODE && IsWindow(w) && HWNDMDICLIENT)
        SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
    OBRELEASE(&held);
    return err;
}
uint16_t collection_load_form(OBARGS* args, OBJECT*) { return collection_form(args, -1, false); }
uint16_t collection_open_form(OBARGS* args, OBJECT*) { return collection_form(args, 0, false); }
uint16_t collection_new_form(OBARGS* args, OBJECT*) { return collection_form(args, 0, true); }

// ---- Output, crosstab and image windows ----

// What the properties change in the window's own record: the output
// window's record, the image display of an image window (the crosstab
// window's record is the crosstab library's).
struct WindowRecord {
    // Points into the window's own record; a null member means the kind has no such field. output
    // is set only for output windows and image only for image windows.
    int16_t* fixed_width = nullptr;
    int16_t* fixed_height = nullptr;
    uint16_t* no_move = nullptr;
    HICON* icon = nullptr;
    OUTPUTRECORD* output = nullptr;
    IMAGEDISPLAY* image = nullptr;
};

// Crosstab windows and any other class get an all-null record. An image window counts only when
// its context's image display belongs to this very window.
WindowRecord record_of(OBJECT* o) {
    WindowRecord r;
    HWND w = hwnd_of(o);
    if (!w) return r;
    const uint16_t id = o->desc->name_id;
    if (id == kOutputWindowClass) {
        auto* out = reinterpret_cast<OUTPUTRECORD*>(GetWindowLongPtr(w, 0));
        if (!out) return r;
        r = {&out->fixed_width, &out->fixed_height, &out->not_movable, &out->icon, out, nullptr};
    } else if (id == kImageWindowClass) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(w, 0));
        if (!c || c->image.window != w) return r;
        IMAGEDISPLAY* d = &c->image;
        r = {&d->fixed_width, &d->fixed_height, &d->fixed_place, &d->icon, nullptr, d};
    }
    return r;
}

// Sizeable and Moveable of a crosstab window: window requests 1 and 2.
uint16_t crosstab_request(OBJECT* o, uint16_t code, uint16_t value) {
    // The request code goes in the high 16 bits and the value in the low: code 1 with value 1
    // gives 65537. The handle is passed truncated to 32 bits.
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    return XTABWINDOWREQUEST(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)),
                             (static_cast<uint32_t>(code) << 16) | value);
}

// A crosstab window asks the library first and changes the word only on success. Other kinds work
// like set_sizeable, but on their own record.
uint16_t set_record_sizeable(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    if (o->desc->name_id == kCrossTabWindowClass) {
        if (uint16_t err = crosstab_request(o, XR_SIZEABLE, v->v.i16 ? 1 : 0)) return err;
        wo->sizeable = v->v.i16 ? 1 : 0;
        return 0;
    }
    WindowRecord r = record_of(o);
    if (v->v.i16) {
        wo->sizeable = 1;
        if (r.fixed_width) *r.fixed_width = *r.fixed_height = -1;
        return 0;
    }
    wo->sizeable = 0;
    RECT place{};
    GetWindowRect(w, &place);
    if (r.fixed_width) {
        *r.fixed_width = static_cast<int16_t>(place.right - place.left + 1);
        *r.fixed_height = static_cast<int16_t>(place.bottom - place.top + 1);
    }
    SetWindowLong(w, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & ~WS_MAXIMIZEBOX));
    redraw_frame(w);
    return 0;
}

uint16_t set_record_moveable(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    if (!wo || !hwnd_of(o)) return msg::kInvalidObject;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    if (o->desc->name_id == kCrossTabWindowClass) {
        if (uint16_t err = crosstab_request(o, XR_MOVEABLE, v->v.i16 ? 1 : 0)) return err;
        wo->moveable = v->v.i16 ? 1 : 0;
        return 0;
    }
    // The word changes even when the record has no place field to pin.
    wo->moveable = v->v.i16 ? 1 : 0;
    WindowRecord r = record_of(o);
    if (r.no_move) *r.no_move = wo->moveable ? 0 : 1;
    return 0;
}

// Output windows retitle through their library call, image windows through their own title buffer,
// and crosstab windows through the crosstab library. Any other class accepts the value and changes
// nothing.
uint16_t set_record_caption(const DMLVALUE* v, OBJECT* o) {
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    const std::string t(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    WindowRecord r = record_of(o);
    if (r.output) return SETOUTPUTWINDOWTITLE(w, t.c_str(), static_cast<uint16_t>(t.size()));
    if (r.image) {
        const size_t n = std::min(t.size(), sizeof r.image->title - 1);
        std::memcpy(r.image->title, t.data(), n);
        r.image->title[n] = 0;
        // The titles field is cleared on the image display before the window text is set.
        r.image->titles = 0;
        SetWindowText(w, r.image->title);
        set_window_titles();
        return 0;
    }
    if (o->desc->name_id != kCrossTabWindowClass) return 0;
    if (uint16_t err = XTABSETTITLE(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)), t.c_str(),
                                    static_cast<uint16_t>(t.size())))
        return err;
    set_window_titles();
    return 0;
}

// Declared here because set_record_icon_name needs it before its definition further down.
void* crosstab_of(OBJECT* o);

// A window with no icon field, and no crosstab behind it, returns 0 without storing the name. An
// image window falls back to the application icon; an output window can be left with a null icon.
uint16_t set_record_icon_name(const DMLVALUE* v, OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return msg::kInvalidObject;
    WindowRecord r = record_of(o);
    const bool crosstab = o->desc->name_id == kCrossTabWindowClass;
    if (!r.icon && !(crosstab && crosstab_of(o))) return 0;
    wo->icon_name.assign(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    HICON icon = wo->icon_name.empty() ? nullptr : icon_from_bitmap(wo->icon_name.c_str());
    if (!icon && r.image) icon = LoadIcon(0, IDI_APPLICATION);
    if (crosstab) {
        // The crosstab library keeps the window's icon.
        if (uint16_t err = XTABWINDOWREQUEST(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)),
                                             static_cast<uint32_t>(XR_ICON) << 16, icon))
            return err;
    } else {
        *r.icon = icon;
    }
    if (IsIconic(w)) {
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
    }
    return 0;
}

// OutputWindow: SetActive makes it the output's window first.
uint16_t output_set_active(OBARGS* args, OBJECT* o) {
    // The activation-depth test is made before the output window is selected, so a refused
    // SetActive does not switch the output.
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    if (g_activation_depth) return msg::kCantSetActiveWithinOnActivateEvent;
    select_output_window(w);
    return set_active_method(args, o);
}

// Prints the window's text as a text job (the frame minimised for it when
// the print options ask for that).
uint16_t output_print(OBARGS* args, OBJECT* o) {
    // The frame is minimised only when the print option asks for it and it is not already
    // minimised. It is restored only when this call minimised it.
    HWND w = hwnd_of(o);
    if (!w) return msg::kInvalidObject;
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    bool minimised = false;
    if (qx::objects::g_above.minimize_while_printing() && HWNDFRAME && !IsIconic(HWNDFRAME)) {
        ShowWindow(HWNDFRAME, SW_SHOWMINIMIZED);
        minimised = true;
    }
    const uint16_t err = qx::host::trap_errors(TRAP_CALLBACK, [](void* a) {
        printer_output(1);
        // Its destructor calls printer_output(0) on every exit from the lambda that unwinds the
        // stack, so printer output is always switched back off.
        struct End {
            ~End() { printer_output(0); }
        } end;
        PRINTOUTPUTWINDOW(static_cast<HWND>(a));
    }, w);
    if (minimised) ShowWindow(HWNDFRAME, SW_RESTORE);
    return err;
}

// ---- CrossTabWindow: the crosstab through the crosstab library ----

// The crosstab the window shows (its window long 0).
void* crosstab_of(OBJECT* o) {
    // Any class other than CrossTabWindow gives null, which callers report as an invalid object.
    if (!o || o->desc->name_id != kCrossTabWindowClass) return nullptr;
    HWND w = hwnd_of(o);
    return w ? reinterpret_cast<void*>(GetWindowLongPtr(w, 0)) : nullptr;
}

// Sends the index in the query record and returns the library's value through out.
uint16_t crosstab_query(OBJECT* o, uint16_t code, int32_t index, int32_t* out) {
    void* h = crosstab_of(o);
    if (!h) return msg::kInvalidObject;
    XTABQUERYREC record{index, 0};
    if (uint16_t err = XTABQUERY(h, code, &record)) return err;
    *out = record.value;
    return 0;
}

// Dimensions(n): the number of values of dimension n.
uint16_t dimensions_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    // Serves three requests: the count of dimensions, one size, or the whole, which yields the
    // size of dimension 1. Writes are refused through ARRAYMEMBERERROR. With 2 dimensions,
    // Dimensions(3) is an invalid subscript.
    int32_t count = 0;
    if (request != AR_READ && request != AR_READWHOLE && request != AR_COUNT) return ARRAYMEMBERERROR(request);
    if (uint16_t err = crosstab_query(owner, XQ_DIMENSIONS, 0, &count)) return err;
    int32_t n = 1;
    if (request == AR_COUNT) {
        value->type = DML_LONG;
        value->v.i32 = count;
        return 0;
    }
    if (request == AR_READ) {
        if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
        if (uint16_t err = ARGLONG(args, 0, &n)) return err;
    }
    if (n < 1 || n > count) return msg::kInvalidSubscriptForArray;
    int32_t size = 0;
    if (uint16_t err = crosstab_query(owner, XQ_SIZE, n, &size)) return err;
    value->type = DML_LONG;
    value->v.i32 = size;
    return 0;
}

uint16_t get_aggregate(DMLVALUE* out, OBJECT* o) {
    int32_t n = 0;
    if (uint16_t err = crosstab_query(o, XQ_AGGREGATE, 0, &n)) return err;
    return integer(out, n);
}
uint16_t set_aggregate(const DMLVALUE* v, OBJECT* o) {
    // The range 1..7 comes from the registration; the value is passed on unchanged.
    void* h = crosstab_of(o);
    if (!h) return msg::kInvalidObject;
    return XTABSETVALUE(h, XQ_AGGREGATE, static_cast<uint16_t>(v->v.i16));
}

// GetData(i1, ..., in): one index per dimension, each within its size.
uint16_t get_data(OBARGS* args, OBJECT* o) {
    // Needs one index per dimension, each checked against its size before the library is called.
    // With sizes 3 and 4, GetData(2,5) is an invalid parameter.
    void* h = crosstab_of(o);
    if (!h) return msg::kInvalidObject;
    int32_t count = 0;
    if (uint16_t err = crosstab_query(o, XQ_DIMENSIONS, 0, &count)) return err;
    if (args->count != count) return msg::kMethodArgumentCountMismatch;
    std::vector<int32_t> indexes(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        if (uint16_t err = ARGLONG(args, k, &indexes[static_cast<size_t>(k)])) return err;
        int32_t size = 0;
        if (uint16_t err = crosstab_query(o, XQ_SIZE, k + 1, &size)) return err;
        if (indexes[static_cast<size_t>(k)] < 1 || indexes[static_cast<size_t>(k)] > size)
            return msg::kInvalidParameter;
    }
    // The pointers point into indexes, which is not resized afterwards, so they stay valid for the
    // call.
    std::vector<const int32_t*> pointers;
    for (const int32_t& i : indexes) pointers.push_back(&i);
    double cell = 0;
    if (uint16_t err = XTABGETDATA(h, pointers.data(), &cell)) return err;
    args->result.type = DML_FLOAT;
    args->result.v.real = cell;
    return 0;
}

// GetLabel(dimension, index): the text of a value of a dimension.
uint16_t get_label(OBARGS* args, OBJECT* o) {
    // The dimension is 1-based in the script and 0-based in the library; the index is not checked
    // here. The label is cut to 256 characters.
    void* h = crosstab_of(o);
    if (!h) return msg::kInvalidObject;
    if (args->count != 2) return msg::kMethodArgumentCountMismatch;
    int16_t dimension = 0;
    int32_t index = 0;
    if (uint16_t err = ARGINT(args, 0, &dimension)) return err;
    if (dimension < 1) return msg::kInvalidParameter;
    if (uint16_t err = ARGLONG(args, 1, &index)) return err;
    char label[257] = {};
    XTABLABELREC record{index, 0};
    if (uint16_t err = XTABGETLABEL(h, static_cast<uint16_t>(dimension - 1), label, &record)) return err;
    return text_value(&args->result, label, std::min<size_t>(record.length, 256));
}


// ---- Class operations ----

// Ports of a child window: 0 OnActivate, 1 OnResize, 2 OnUnload, 3 OnMove,
// 4 OnScrollH, 5 OnScrollV; of the single window: 0 OnScrollH, 1 OnScrollV.
uint16_t WINDOWOBJ::CreateEventPorts() {
    // OnActivate and OnUnload ports are unqueued and the others queued, matching the port classes
    // given to ADDSLOT. The first failure stops the loop and is returned.
    if (desc->name_id == kSdiWindowClass) {
        if (uint16_t err = OBCREATESLOTPORT(0, true, this)) return err;
        return OBCREATESLOTPORT(1, true, this);
    }
    static const bool kQueued[6] = {false, true, false, true, true, true};
    for (uint8_t s = 0; s < 6; ++s)
        if (uint16_t err = OBCREATESLOTPORT(s, kQueued[s], this)) return err;
    return 0;
}

OBJECT* construct_window(OBJECT* owner, OBCLASSDESC* desc) {
    // Slots are sized from the descriptor. A crosstab window also gets its Dimensions array in
    // slot 6, and any failure destroys the half-made object and returns null.
    auto* w = new WINDOWOBJ(owner, desc);
    w->slots.assign(desc->slot_count, nullptr);
    if (w->CreateEventPorts() ||
        (desc->name_id == kCrossTabWindowClass && OBCREATESLOTARRAY(6, dimensions_access, w))) {
        w->Destroy(1);
        return nullptr;
    }
    return w;
}

// New data windows from Windows.Add and NEW: the window makes its object.
uint16_t create_view_window(const char* name, OBJECT*, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    *out = nullptr;
    // The shell makes the window and its object. The object is found through the handle in the
    // window's context, and a missing window or object is reported as lack of memory.
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    HWND w = nullptr;
    if (uint16_t err = new_named_data_window(name, &w)) return err;
    auto* c = w ? reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(w, 0)) : nullptr;
    *out = c ? qx::objects::object_of_handle(c->object) : nullptr;
    return *out ? 0 : msg::kInsufficientMemory;
}
uint16_t create_new_view_window(OBJECT** out, OBCLASSDESC* desc) {
    // Makes an unnamed window; the other arguments are ignored by create_view_window.
    return create_view_window(nullptr, root_object(), 8, out, -1, desc);
}
// Windows.Add(name, "OutputWindow") and NEW OutputWindow: a new output
// window at the defaults of new windows; its object is the result.
uint16_t create_output_window(const char* name, OBJECT*, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    *out = nullptr;
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    // An empty name counts as no name.
    HWND w = new_output_window(name && name[0] ? name : nullptr);
    auto* r = w ? reinterpret_cast<OUTPUTRECORD*>(GetWindowLongPtr(w, 0)) : nullptr;
    *out = r ? qx::objects::object_of_handle(r->object) : nullptr;
    if (!*out) return msg::kProblemOpeningWindow;
    // Unlike create_view_window, this adds a reference to the object it returns.
    OBADDREF(*out);
    return 0;
}
uint16_t create_new_output_window(OBJECT** out, OBCLASSDESC* desc) {
    return create_output_window(nullptr, root_object(), 8, out, -1, desc);
}

// Used by MDIWindow so that Add with that class name is always refused.
uint16_t named_not_instantiable(const char*, OBJECT*, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    *out = nullptr;
    return msg::kNotAnInstantiableType;
}

}  // namespace

// Registers the base Window class; MDIWindow and the classes below add or override rows.
void define_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_window;
    desc->create_new = not_instantiable;
    // Windows.Add makes a data window.
    desc->create_named = create_view_window;
    ADDPROPERTY(kContentsId, MT_OBJECT, get_contents, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);
    ADDPROPERTY(kScrollBarsId, MT_INTEGER, get_scroll_bars, set_scroll_bars, 0, nullptr, 0, 4, desc);
    ADDPROPERTY(kScrollHId, MT_INTEGER, get_scroll<SB_HORZ>, set_scroll<SB_HORZ>, 0, nullptr, 0, kShownRange, desc);
    ADDPROPERTY(kScrollVId, MT_INTEGER, get_scroll<SB_VERT>, set_scroll<SB_VERT>, 0, nullptr, 0, kShownRange, desc);
    ADDPROPERTY(kMouseXId, MT_INTEGER, get_mouse<0>, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kMouseYId, MT_INTEGER, get_mouse<1>, nullptr, 0, nullptr, 0, 0, desc);
}

void define_mdi_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    // The screen size is read once at registration, so the ranges of Left, Top, Width and Height
    // do not follow later display changes.
    const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    desc->create_named = named_not_instantiable;
    ADDPROPERTY(kCaptionId, MT_TEXT, get_caption, set_caption, RF_DEFAULT, nullptr, 0, 80, desc);
    ADDPROPERTY(kTopId, MT_INTEGER, get_edge<1>, set_edge<1>, 0, nullptr, -sh, sh, desc);
    ADDPROPERTY(kLeftId, MT_INTEGER, get_edge<0>, set_edge<0>, 0, nullptr, -sw, sw, desc);
    ADDPROPERTY(kWidthId, MT_INTEGER, get_edge<2>, set_edge<2>, 0, nullptr, 0, sw, desc);
    ADDPROPERTY(kHeightId, MT_INTEGER, get_edge<3>, set_edge<3>, 0, nullptr, 0, sh, desc);
    ADDPROPERTY(kWindowStateId, MT_INTEGER, get_window_state, set_window_state, 0, nullptr, 0, 2, desc);
    ADDPROPERTY(kVisibleId, MT_INTEGER, get_visible, set_visible, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kActiveId, MT_INTEGER, get_active, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kScrollVId, MT_INTEGER, get_scroll<SB_VERT>, set_scroll<SB_VERT>, 0, nullptr, 0, kShownRange, desc);
    ADDPROPERTY(kScrollHId, MT_INTEGER, get_scroll<SB_HORZ>, set_scroll<SB_HORZ>, 0, nullptr, 0, kShownRange, desc);
    ADDPROPERTY(kMinButtonId, MT_INTEGER, get_box<WS_MINIMIZEBOX>, set_box<WS_MINIMIZEBOX>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kMaxButtonId, MT_INTEGER, get_box<WS_MAXIMIZEBOX>, set_box<WS_MAXIMIZEBOX>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kControlBoxesId, MT_INTEGER, get_control_boxes, set_control_boxes, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kHandleId, MT_LONG, get_handle, nullptr, 0, nullptr, 0, 0, desc);
    // Sizeable and Moveable are read-only at this level; the view and record classes register them
    // again with setters.
    ADDPROPERTY(kSizeableId, MT_INTEGER, get_word<&WINDOWOBJ::sizeable>, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kMoveableId, MT_INTEGER, get_word<&WINDOWOBJ::moveable>, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kEnabledId, MT_INTEGER, get_word<&WINDOWOBJ::enabled>, set_enabled, 0, nullptr, 0, 0, desc);
    ADDMETHOD(kMoveId, move_method, 0, desc);
    ADDMETHOD(kCloseId, close_method, 0, desc);
    ADDMETHOD(kSetActiveId, set_active_method, 0, desc);
    // Slot numbers must match the port order in CreateEventPorts: OnUnload is port 2 and OnMove
    // port 3.
    ADDSLOT(kOnActivateId, 0, 0, kUnqueuedPortClass, desc);
    ADDSLOT(kOnResizeId, 1, 0, kQueuedPortClass, desc);
    ADDSLOT(kOnMoveId, 3, 0, kQueuedPortClass, desc);
    ADDSLOT(kOnScrollHId, 4, 0, kQueuedPortClass, desc);
    ADDSLOT(kOnScrollVId, 5, 0, kQueuedPortClass, desc);
    ADDSLOT(kOnUnloadId, 2, 0, kUnqueuedPortClass, desc);
}

void define_view_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    // Data windows can be made with Add and NEW, and their Caption setter writes the context
    // title.
    desc->create_named = create_view_window;
    desc->create_new = create_new_view_window;
    ADDPROPERTY(kSizeableId, MT_INTEGER, get_word<&WINDOWOBJ::sizeable>, set_sizeable, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kMoveableId, MT_INTEGER, get_word<&WINDOWOBJ::moveable>, set_moveable, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kCaptionId, MT_TEXT, get_caption, set_view_caption, 0, nullptr, 0, 80, desc);
    ADDPROPERTY(kIconNameId, MT_TEXT, get_icon_name<false>, set_icon_name<false>, 0, nullptr, 0, 78, desc);
    ADDPROPERTY(kFormViewIconNameId, MT_TEXT, get_icon_name<true>, set_icon_name<true>, 0, nullptr, 0, 78, desc);
    ADDPROPERTY(kFormId, MT_OBJECT, get_form, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kViewModeId, MT_INTEGER, get_view_mode, set_view_mode_member, 0, nullptr, 0, 3, desc);
    ADDPROPERTY(kContentsId, MT_OBJECT, get_view_contents, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);
    ADDMETHOD(kLoadFormId, load_form_method, 0, desc);
    ADDMETHOD(kOpenFormId, open_form_method, 0, desc);
    ADDMETHOD(kNewFormId, new_form_method, 0, desc);
}

void define_sdi_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(kContentsId, MT_OBJECT, get_view_contents, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);
    ADDPROPERTY(kFormId, MT_OBJECT, get_form, nullptr, 0, nullptr, 0, 0, desc);
    // Handle is restricted to the single-window mode, and the scroll events use ports 0 and 1,
    // matching CreateEventPorts.
    ADDPROPERTY(kHandleId, MT_LONG, get_sdi_handle, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kViewModeId, MT_INTEGER, get_view_mode, set_view_mode_member, 0, nullptr, 0, 3, desc);
    ADDMETHOD(kLoadFormId, load_form_method, 0, desc);
    ADDMETHOD(kOpenFormId, open_form_method, 0, desc);
    ADDMETHOD(kNewFormId, new_form_method, 0, desc);
    ADDSLOT(kOnScrollHId, 0, 0, kQueuedPortClass, desc);
    ADDSLOT(kOnScrollVId, 1, 0, kQueuedPortClass, desc);
}

// The rows every output, crosstab and image window has after MDIWindow's.
void define_record_window(OBCLASSDESC* desc) {
    // Shared by output, crosstab and image windows; the setters branch on the class inside.
    ADDPROPERTY(kSizeableId, MT_INTEGER, get_word<&WINDOWOBJ::sizeable>, set_record_sizeable, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kMoveableId, MT_INTEGER, get_word<&WINDOWOBJ::moveable>, set_record_moveable, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kCaptionId, MT_TEXT, get_caption, set_record_caption, 0, nullptr, 0, 80, desc);
    ADDPROPERTY(kIconNameId, MT_TEXT, get_icon_name<false>, set_record_icon_name, 0, nullptr, 0, 78, desc);
}

void define_output_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    // Only output windows get Add and NEW here, with SetActive and Print on top of the shared
    // rows.
    desc->create_named = create_output_window;
    desc->create_new = create_new_output_window;
    define_record_window(desc);
    ADDMETHOD(kSetActiveId, output_set_active, 0, desc);
    ADDMETHOD(kPrintId, output_print, 0, desc);
}

void define_crosstab_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    define_record_window(desc);
    // Slot 6 holds the Dimensions array that construct_window creates for crosstab windows.
    ADDSLOT(kDimensionsId, 6, 0, 26331, desc);
    ADDPROPERTY(kAggregateId, MT_INTEGER, get_aggregate, set_aggregate, 0, nullptr, 1, 7, desc);
    ADDMETHOD(kGetDataId, get_data, 0, desc);
    ADDMETHOD(kGetLabelId, get_label, 0, desc);
}

// Image windows add nothing beyond the shared record rows.
void define_image_window(OBCLASSDESC*, OBCLASSDESC* desc) {
    define_record_window(desc);
}

void define_window_collection(OBCLASSDESC*, OBCLASSDESC* desc) {
    const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Minimum -32768 lets any negative value through, which set_default_place stores as the
    // default marker.
    ADDPROPERTY(kDefLeftId, MT_INTEGER, get_default_place<0>, set_default_place<0>, 0, nullptr, -32768, sw, desc);
    ADDPROPERTY(kDefTopId, MT_INTEGER, get_default_place<1>, set_default_place<1>, 0, nullptr, -32768, sh, desc);
    ADDPROPERTY(kDefWidthId, MT_INTEGER, get_default_place<2>, set_default_place<2>, 0, nullptr, -32768, sw, desc);
    ADDPROPERTY(kDefHeightId, MT_INTEGER, get_default_place<3>, set_default_place<3>, 0, nullptr, -32768, sh, desc);
    ADDPROPERTY(kDefWindowStateId, MT_INTEGER, get_default_state, set_default_state, 0, nullptr, 0, 2, desc);
    ADDPROPERTY(kDefVisibleId, MT_INTEGER, get_default_visible, set_default_visible, 0, nullptr, 0, 0, desc);
    ADDMETHOD(kTileId, arrange_method<WM_MDITILE>, 0, desc);
    ADDMETHOD(kCascadeId, arrange_method<WM_MDICASCADE>, 0, desc);
    ADDMETHOD(kNextId, arrange_method<WM_MDINEXT>, 0, desc);
    ADDMETHOD(kPreviousId, arrange_method<WM_MDINEXT + 1>, 0, desc);
    ADDMETHOD(kArrangeIconsId, arrange_method<WM_MDIICONARRANGE>, 0, desc);
    ADDMETHOD(kLoadFormId, collection_load_form, 0, desc);
    ADDMETHOD(kOpenFormId, collection_open_form, 0, desc);
    ADDMETHOD(kNewFormId, collection_new_form, 0, desc);
}

// Excludes the single window and destroyed objects, so only child windows raise OnActivate and
// OnUnload.
bool is_child_window_object(OBJECT* o) {
    WINDOWOBJ* w = W(o);
    return w && !o->destroyed && o->desc->name_id != kSdiWindowClass;
}

void raise_window_activation(OBJECT* o) {
    if (!is_child_window_object(o)) return;
    // When the event cannot run, the user hears a beep and nothing else happens.
    if (!OBEVENTCANRUN(o, 0)) {
        qx::host::alert_sound();
        return;
    }
    if (!OBEVENTPREPARE(o, 0)) return;
    // The depth stays raised for the whole run, so SetActive is refused inside the handler; the
    // Depth destructor lowers it again on any exit that unwinds the stack.
    ++g_activation_depth;
    struct Depth {
        ~Depth() { --g_activation_depth; }
    } depth;
    OBRUNPREPARED();
}

bool window_unload_cancelled(OBJECT* o) {
    if (!is_child_window_object(o)) return false;
    // An event that cannot run cancels the unload after a beep, so the window stays open.
    if (!OBEVENTCANRUN(o, 2)) {
        qx::host::alert_sound();
        return true;
    }
    EVENTARGS* args = OBEVENTPREPARE(o, 2);
    if (!args) return false;
    // The handler writes to cancel through the argument; any nonzero value cancels. If prepare
    // gives no arguments, the unload goes on.
    int16_t cancel = 0;
    EVENTARGS::Arg a;
    a.int_target = &cancel;
    args->args.push_back(a);
    OBRUNPREPARED();
    return cancel != 0;
}

void queue_window_scroll(OBJECT* o, bool vertical) {
    WINDOWOBJ* w = W(o);
    if (!w || o->destroyed) return;
    // Scroll events use ports 0 and 1 on the single window and ports 4 and 5 on child windows.
    const uint16_t first = o->desc->name_id == kSdiWindowClass ? 0 : 4;
    OBQUEUEEVENT(o, static_cast<uint16_t>(first + (vertical ? 1 : 0)));
}

void enable_running_form_windows(bool enable) {
    // The window list nodes are WINDOWCONTEXTs. Only live windows that show a form object are
    // touched.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (!c->window || !IsWindow(c->window) || !qx::objects::forms::FORMOBJECTOFWINDOW(c)) continue;
        WINDOWOBJ* wo = W(qx::objects::object_of_handle(c->object));
        // The current window stays enabled and the others follow enable, each only if its object
        // word allows. With enable false, every form window except the current one is disabled.
        const bool on = (!wo || wo->enabled) && (c == CURWINDOW || enable);
        EnableWindow(c->window, on ? TRUE : FALSE);
    }
}

// A change of state is recorded first. The place is recorded only in the normal state and only
// when it differs from the last recorded place; the property listeners are notified only when
// something was recorded.
void record_window_position(OBJECT* o) {
    WINDOWOBJ* wo = W(o);
    HWND w = hwnd_of(o);
    if (!wo || !w) return;
    char name[64] = {};
    OBGETNAME(o, name);
    const int16_t state = IsZoomed(w) ? 2 : IsIconic(w) ? 1 : 0;
    bool recorded = false;
    if (state != wo->recorded_state) {
        record_number(static_cast<uint16_t>(state), 0);
        record_text(name, 1);
        record_statement(251);  // Quaxel.Windows(<S1>).WindowState = <W0>
        wo->recorded_state = state;
        recorded = true;
    }
    if (state == 0) {
        const RECT r = client_rect(w);
        const int16_t place[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                                  static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top)};
        if (!std::equal(place, place + 4, wo->recorded)) {
            for (uint8_t i = 0; i < 4; ++i) record_number(static_cast<uint16_t>(place[i]), i);
            HWND active =
                HWNDMDICLIENT ? reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0)) : nullptr;
            // The active window is recorded in the form without a name; any other window is named
            // by text slot 4.
            if (active == w) {
                record_statement(220);  // Quaxel.Window.Move(<W0>,<W1>,<W2>,<W3>)
            } else {
                record_text(name, 4);
                record_statement(211);  // Quaxel.Windows(<S4>).Move(<W0>,<W1>,<W2>,<W3>)
            }
            std::copy(place, place + 4, wo->recorded);
            recorded = true;
        }
    }
    if (recorded) qx::objects::notify_properties(qx::objects::handle_of(o));
}

// SetQXLWindow and RestoreQXLWindow: the window whose context programs work
// on, and the program's own one to go back to (null: no switch in force).
namespace {
// g_switched marks a switch in force. g_own_window is the program's own window, taken at the first
// switch only.
HWND g_own_window = nullptr;
bool g_switched = false;

WINDOWCONTEXT* context_of_window(HWND w) {
    return w && IsWindow(w) ? reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(w, 0)) : nullptr;
}
}  // namespace

// The argument is checked against ViewWindow through a probe value. A window whose form is being
// edited is refused. Only the first switch remembers the own window, so Set(A), Set(B) and then
// Restore go back to the window current before A.
uint16_t set_qxl_window(OBARGS* args, OBJECT*) {
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    OBJECT* target = nullptr;
    if (uint16_t err = ARGOBJECT(args, 0, &target)) return err;
    DMLVALUE probe{};
    set_object_value(&probe, target, target ? target->desc->entry : nullptr);
    if (uint16_t err = OBCHECKTYPE(OBCLASSBYID(kViewWindowClass), &probe)) return err;
    WINDOWCONTEXT* c = context_of(target);
    if (!c) return msg::kInvalidObject;
    if (qx::formview::window_busy(c)) return msg::kAFormIsBeingEditedInTheForm;
    if (!g_switched) {
        g_own_window = CURWINDOW ? CURWINDOW->window : nullptr;
        g_switched = true;
    }
    args->result.type = DML_EMPTY;
    make_window_current(c);
    return 0;
}

// Does nothing when no switch is in force. If the remembered window is gone, the active window
// becomes current instead.
uint16_t restore_qxl_window(OBARGS* args, OBJECT*) {
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    if (!g_switched) return 0;
    g_switched = false;
    WINDOWCONTEXT* own = context_of_window(g_own_window);
    if (!own) own = ACTIVEWINDOW;
    if (own) make_window_current(own);
    return 0;
}

uint16_t get_own_window_object(DMLVALUE* out) {
    // While a switch is in force, this is the remembered window; the frame's context reads as
    // Nothing.
    WINDOWCONTEXT* c = g_switched ? context_of_window(g_own_window) : CURWINDOW;
    if (c == FRAMECONTEXT) c = nullptr;
    set_object_value(out, c ? qx::objects::object_of_handle(c->object) : nullptr, OBCLASSBYID(kWindowClass));
    return 0;
}

uint16_t get_qxl_window_object(DMLVALUE* out) {
    if (!MDIMODE) return msg::kValidOnlyInMdiMode;
    // The window currently used for context, switched or not; the frame context reads as Nothing.
    WINDOWCONTEXT* c = CURWINDOW == FRAMECONTEXT ? nullptr : CURWINDOW;
    set_object_value(out, c ? qx::objects::object_of_handle(c->object) : nullptr, OBCLASSBYID(kViewWindowClass));
    return 0;
}

uint16_t get_current_form_object(DMLVALUE* out) {
    // The form shown by the program's own window, read the same way as get_own_window_object, or
    // Nothing.
    WINDOWCONTEXT* c = g_switched ? context_of_window(g_own_window) : CURWINDOW;
    OBJECT* o = c ? qx::objects::object_of_handle(c->object) : nullptr;
    set_object_value(out, o ? shown_form(o) : nullptr, OBCLASSBYID(26304));
    return 0;
}

// The object in Windows that stands for a window, of whatever kind.
OBJECT* object_of_window(HWND w) {
    OBJECT* root = root_object();
    // Root slot 8 holds the Windows list; the search is linear and skips destroyed objects.
    if (!w || !root || root->slots.size() <= 8 || !root->slots[8]) return nullptr;
    OBNAMELIST* list = root->slots[8]->GetItemList();
    if (!list) return nullptr;
    for (const OBNAMELIST::Entry& e : list->entries) {
        WINDOWOBJ* wo = W(e.object);
        if (wo && !e.object->destroyed && wo->window == w) return e.object;
    }
    return nullptr;
}

uint16_t get_active_window_object(DMLVALUE* out) {
    HWND w = nullptr;
    // In the multiple-window mode this is the MDI client's active child; otherwise it is the
    // single data window.
    if (MDIMODE && HWNDMDICLIENT) w = reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0));
    else w = current_data_window();
    set_object_value(out, object_of_window(w), OBCLASSBYID(kWindowClass));
    return 0;
}

}  // namespace qx::objects::core

namespace qx::objects {

// Returns 0 and no handle when the root, the class or the Windows slot is missing. A name is
// passed only when it is non-empty.
uint16_t create_window_object(uint16_t class_id, const char* name, qxplat::HWND window, QXOBJHANDLE* out) {
    using namespace core;
    if (out) *out = 0;
    OBJECT* root = root_object();
    OBCLASSENTRY* entry = OBCLASSBYID(class_id);
    if (!root || !entry || root->slots.size() <= 8 || !root->slots[8]) return 0;
    const bool named = name && name[0];
    OBJECT* made = nullptr;
    uint16_t err = OBCREATECHILD(root, 8, entry, named ? name : nullptr, &made, window, named ? 0 : 2, -1);
    // kFailed from child creation is reported as a failure to create the object.
    if (err == kFailed) return msg::kCantCreateANewObjectOrStartObject;
    if (err) return err;
    if (out) *out = handle_of(made);
    // made is released after its handle is stored in out.
    OBRELEASE(&made);
    return 0;
}

}  // namespace qx::objects
