// The data windows: their creation and destruction, painting, sizing and
// scrolling under their own context, and the procedures run through the
// context switch.
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "qx/form.h"
#include "qx/resloaders.h"
#include "qxplat/charset.h"
#include "qxplat/gdi.h"
#include "shell/filelink.h"
#include "shell/bars.h"
#include "shell/context.h"
#include "shell/frame.h"
#include "shell/helpstate.h"
#include "shell/layout.h"
#include "shell/msgloop.h"
#include "shell/ports.h"
#include "qx/appstate.h"
#include "shell/startup.h"
#include "shell/textarea.h"
#include "shell/windows.h"

using namespace qxplat;

extern "C" {
// Nonzero blocks closing from the system menu: close_window only beeps and returns while it is
// set.
uint16_t CLOSINGLOCKED = 0;
}

namespace qx::shell {

namespace {


// Object class used for the window object in the multiple-window mode; kSdiWindowClass is used in
// the single-window mode.
constexpr uint16_t kViewWindowClass = 26340;
constexpr uint16_t kSdiWindowClass = 26364;
// Icon resources loaded in on_create into c->icon and c->form_icon; the form icon is shown while
// the view has WCV_FORM.
constexpr uint16_t kWindowIcon = 15815;
constexpr uint16_t kFormIcon = 15817;

// True only for a palette-based display of at most 8 bits per pixel, such as a 256-colour screen;
// a 16-bit display gives false. When the information context cannot be made, the display is
// treated as having no palette.
bool palette_device() {
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!ic) return false;
    bool palette = (GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE) && GetDeviceCaps(ic, BITSPIXEL) <= 8;
    DeleteDC(ic);
    return palette;
}

// Starts from zeroed entries, lets SCOLPAL fill them and builds a 256-entry logical palette from
// them; realise_palette selects it later.
HPALETTE make_palette() {
    PALETTEENTRY entries[256] = {};
    SCOLPAL(entries);
    return CreatePalette(256, entries);
}

// The creation block of an MDI child, when it carries one.
DATAWINDOWCREATE* creation_block(LPARAM lp) {
    // Null when there is no CREATESTRUCT, the single-window mode is on or there are no create
    // parameters. In MDI mode the create parameters point at the MDICREATESTRUCT, whose lParam
    // carries the creator's DATAWINDOWCREATE block.
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
    if (!cs || !MDIMODE || !cs->lpCreateParams) return nullptr;
    auto* mcs = static_cast<MDICREATESTRUCT*>(cs->lpCreateParams);
    return reinterpret_cast<DATAWINDOWCREATE*>(mcs->lParam);
}

// Returns -1 when no context can be made; QXCHILDPROC passes that on, which aborts creation. Any
// other outcome returns 0, even when the window object fails.
LRESULT on_create(HWND hwnd, LPARAM lp) {
    WINDOWCONTEXT* c = new_window_context(hwnd, text_area_lines());
    if (!c) return -1;
    // Stored at once in window word 0: QXCHILDPROC reads every later message's context from there.
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(c));
    char title[68] = {};
    GetWindowText(hwnd, title, sizeof title);
    // The copy is cut to the context's title buffer less one byte and terminated by hand, so a
    // caption longer than c->title holds is shortened rather than overflowing it.
    const size_t n = strnlen(title, sizeof c->title - 1);
    std::memcpy(c->title, title, n);
    c->title[n] = 0;
    c->text.caret.window = hwnd;
    c->icon = QXLOADICON(kWindowIcon);
    c->form_icon = QXLOADICON(kFormIcon);
    // The lock client is opened only when locking has been set up; close_window and on_destroy
    // close it again.
    if (locking_set_up()) open_window_lock_client(c);
    // A palette is made only on palette devices; realise_palette does nothing while c->palette is
    // null.
    if (palette_device()) c->palette = make_palette();
    DATAWINDOWCREATE* block = creation_block(lp);
    const char* name = nullptr;
    if (block && block->value) name = reinterpret_cast<const char*>(block->value);
    // The name is limited to 31 characters: strncpy copies at most 31 into a zeroed 32-byte
    // buffer, so the last byte stays the terminator. A 40-character name keeps its first 31.
    char short_name[32] = {};
    if (name) {
        std::strncpy(short_name, name, 31);
        name = short_name;
    }
    // A failure does not stop the window: its error number goes back through block->result so the
    // creator can see it.
    if (uint16_t e = qx::objects::create_window_object(MDIMODE ? kViewWindowClass : kSdiWindowClass, name, hwnd,
                                                 &c->object)) {
        if (block) block->result = e;
    }
    // In single-window mode the context becomes current at once and the vertical range is set to
    // SCROLL_SHOWN, the value switched_paint tests to know the bar is shown. In MDI mode both
    // ranges are emptied.
    if (!MDIMODE) {
        ACTIVATEWINDOWCONTEXT(c);
        SetScrollRange(hwnd, SB_VERT, 0, SCROLL_SHOWN, FALSE);
    } else {
        SetScrollRange(hwnd, SB_VERT, 0, 0, FALSE);
        SetScrollRange(hwnd, SB_HORZ, 0, 0, FALSE);
    }
    return 0;
}

// Tears the context down in order: edit control, image display, window object, palette, files and
// lock client, then the title group. title_number is read before the context is freed, so titles
// are renumbered only when this window held a number.
void on_destroy(HWND hwnd, WINDOWCONTEXT* c) {
    if (!c) return;
    // The edit control may already be gone, so it is checked with IsWindow before DestroyWindow.
    if (c->edit_control && IsWindow(c->edit_control)) DestroyWindow(c->edit_control);
    c->edit_control = nullptr;
    qx::editors::release_image_display(c);
    qx::objects::destroy_object(&c->object);
    if (c->palette) DeleteObject(c->palette);
    c->palette = nullptr;
    close_context_files(c);
    qx::objects::end_unload();
    close_window_lock_client(c);
    const bool numbered = c->title_number != 0;
    leave_title_group(hwnd);
    // The window word is cleared before the context is freed, so messages arriving afterwards find
    // null and go straight to default handling.
    SetWindowLongPtr(hwnd, 0, 0);
    free_window_context(c);
    if (numbered) SETWINDOWTITLES();
}

// The icon is the standing window's class icon when there is one, else the form icon in form view,
// else the window icon. EndPaint runs even without a DC so the region is validated.
void paint_minimised(HWND hwnd, WINDOWCONTEXT* c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HICON icon = c->standing_window ? reinterpret_cast<HICON>(GetClassLongPtr(c->standing_window, GCL_HICON))
                 : (c->view & WCV_FORM) ? c->form_icon
                                        : c->icon;
    if (dc && icon) DrawIcon(dc, 0, 0, icon);
    EndPaint(hwnd, &ps);
}

// BeginPaint and EndPaint stay paired even when c is null, so the update region is validated and
// WM_PAINT does not repeat.
void on_paint(HWND hwnd, WINDOWCONTEXT* c) {
    if (IsIconic(hwnd) && c) {
        paint_minimised(hwnd, c);
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc && c) {
        // The paint DC is published on the context and caret only while switched_paint runs under
        // the window's context, then cleared so nothing uses it after EndPaint.
        c->paint_dc = dc;
        c->text.caret.dc = dc;
        WITHWINDOWCONTEXT(c, switched_paint, &ps);
        c->paint_dc = nullptr;
        c->text.caret.dc = nullptr;
    }
    EndPaint(hwnd, &ps);
}

// Only maximise, restore and close are forwarded, and only to a live standing window: this window
// hides and the standing one is shown maximised or restored and told by QXM_STANDINGSHOWN; close
// becomes WM_CLOSE there. The low four bits of wp are masked as system commands require.
void system_command(HWND hwnd, WINDOWCONTEXT* c, WPARAM wp) {
    UINT command = UINT(wp & 0xFFF0);
    if (c->standing_window && IsWindow(c->standing_window)) {
        if (command == SC_MAXIMIZE || command == SC_RESTORE) {
            ShowWindow(hwnd, SW_HIDE);
            ShowWindow(c->standing_window, command == SC_MAXIMIZE ? SW_SHOWMAXIMIZED : SW_RESTORE);
            SendMessage(c->standing_window, QXM_STANDINGSHOWN, 0, 0);
            return;
        }
        if (command == SC_CLOSE) {
            SendMessage(c->standing_window, WM_CLOSE, 0, 0);
            return;
        }
    }
}

// Closing from the system menu.
void close_window(HWND hwnd, WINDOWCONTEXT* c) {
    if (CLOSINGLOCKED) {
        MessageBeep(0);
        return;
    }
    // In MDI mode the window object may cancel its unload; otherwise the frame is told the object
    // is closing before files and lock are closed.
    if (MDIMODE) {
        if (qx::objects::unload_cancelled(c)) return;
        qx::interp::frame_message(QXM_OBJECTCLOSING, 0, LPARAM(c->object));
    }
    close_context_files(c);
    close_window_lock_client(c);
    // MDI children are destroyed through the MDI client; without MDI mode or a client the window
    // is destroyed directly.
    if (MDIMODE && HWNDMDICLIENT)
        SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
    else
        DestroyWindow(hwnd);
}

// Selects the palette as foreground or background; the whole window is repainted only when
// RealizePalette reports changed entries. The old palette is put back before the DC is released.
void realise_palette(HWND hwnd, WINDOWCONTEXT* c, bool background) {
    if (!c->palette) return;
    HDC dc = GetDC(hwnd);
    HPALETTE old = SelectPalette(dc, c->palette, background ? TRUE : FALSE);
    if (RealizePalette(dc)) InvalidateRect(hwnd, nullptr, TRUE);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(hwnd, dc);
}

// For WM_MDIACTIVATE, lp is the window being activated and wp the one losing activation. A
// represented window with a live standing window hands activation to it and makes the frame
// context current instead of its own.
void on_activate(HWND hwnd, WINDOWCONTEXT* c, WPARAM wp, LPARAM lp) {
    if (reinterpret_cast<HWND>(lp) == hwnd) {
        if (c->represented && c->standing_window && IsWindow(c->standing_window)) {
            SendMessage(HWNDMDICLIENT, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(c->standing_window), 0);
            ACTIVATEWINDOWCONTEXT(FRAMECONTEXT);
            return;
        }
        ACTIVATEWINDOWCONTEXT(c);
        qx::interp::frame_message(QXM_OBJECTACTIVE, reinterpret_cast<WPARAM>(hwnd), LPARAM(c->object));
        // The form's edit control and control focus are placed only when the frame is the active
        // top-level window, so focus is not taken from another application.
        if (GetActiveWindow() == HWNDFRAME) {
            if (c->form) view_call(FORM_PLACE_EDIT, c, 0);
            FOCUSWINDOWCONTROL(1, c);
        }
        realise_palette(hwnd, c, false);
    } else if (reinterpret_cast<HWND>(wp) == hwnd) {
        // On deactivation the focus leaves this window's edit control for the frame, so the
        // inactive window keeps no keyboard focus.
        if (c->edit_control && GetFocus() == c->edit_control) SetFocus(HWNDFRAME);
    }
}

}  // namespace

// Runs under the window's context with the PAINTSTRUCT as argument. In form view the paint
// rectangle is widened past a shown scroll bar when it reaches the client edge, then shifted by
// the scroll offsets into form coordinates.
uint16_t switched_paint(void* v) {
    auto* ps = static_cast<PAINTSTRUCT*>(v);
    WINDOWCONTEXT* c = CURWINDOW;
    HWND w = c->window;
    if (c->flags & WCF_FORM_SHOWN) {
        RECT r;
        GetClientRect(w, &r);
        RECT paint = ps->rcPaint;
        int lo = 0, hi = 0;
        GetScrollRange(w, SB_VERT, &lo, &hi);
        // Example: rcPaint.right equals a client right of 300 with the vertical bar shown and a
        // bar width of 17; right becomes 316, covering the bar area.
        if (paint.right >= r.right && hi == SCROLL_SHOWN) paint.right += GetSystemMetrics(SM_CXVSCROLL) - 1;
        GetScrollRange(w, SB_HORZ, &lo, &hi);
        if (paint.bottom >= r.bottom && hi == SCROLL_SHOWN) paint.bottom += GetSystemMetrics(SM_CYHSCROLL) - 1;
        // With scroll_x 40 and scroll_y 0 the rectangle moves 40 to the right, into the form's own
        // coordinates.
        OffsetRect(&paint, c->scroll_x, c->scroll_y);
        if (!IsRectEmpty(&paint)) view_call(FORM_PAINT, c, reinterpret_cast<intptr_t>(&paint));
        return 0;
    }
    // Outside form view an empty region paints nothing; display-font layouts paint through the
    // view, other views redraw the text area only when it has lines.
    if (IsRectEmpty(&ps->rcPaint)) return 0;
    if (display_font_layout(c)) {
        view_call(VIEW_PAINT, c, 0x103);
    } else if (c->text_lines.first) {
        REDRAWTEXTAREA(0);
    }
    return 0;
}

// Skipped for a missing or minimised window. A reselect is posted to the frame only when the
// window asks for one and no program or menu command is running, so reselection is not done in the
// middle of a run.
uint16_t switched_size(void*) {
    WINDOWCONTEXT* c = CURWINDOW;
    HWND w = c->window;
    if (!w || IsIconic(w)) return 0;
    LAYOUTTEXTAREA(w, nullptr, &c->text.caret);
    if (display_font_layout(c)) {
        view_call(VIEW_PAINT, c, 0x1000);
        if ((c->flags & WCF_RESELECT) && !qx::interp::program_running() && !menu_command_pending())
            PostMessage(HWNDFRAME, QXM_RESELECT, 0, 0);
    }
    // Text views are invalidated whole; form views only have their edit control placed again.
    if (!(c->flags & WCF_FORM_SHOWN))
        InvalidateRect(w, nullptr, TRUE);
    else if (c->form)
        view_call(FORM_PLACE_EDIT, c, 0);
    return 0;
}

namespace {
// Form views, character-mode views and display-font views each scroll their own way. A
// display-font view gets the code in the low word and the bar in the high word: SB_LINEDOWN (1) on
// SB_VERT (1) gives 0x00010001.
uint16_t switched_scroll(void* v, int bar) {
    auto* r = static_cast<ScrollRequest*>(v);
    WINDOWCONTEXT* c = CURWINDOW;
    if (c->flags & WCF_FORM_SHOWN)
        SCROLLFORMVIEW(r->window, bar, r->code, r->position);
    else if (!display_font_layout(c))
        SCROLLDATAWINDOW(r->window, bar, r->code, r->position);
    else
        view_call(VIEW_SCROLL_VIEW, c, MAKELONG(uint16_t(r->code), uint16_t(bar)));
    return 0;
}
}  // namespace

// A mouse action on a painted view, under the window's context; an error
// of the view is shown as the top level shows it.
struct ViewClick {
    // Pixel coordinates for painted views; column and row of the text grid on the character-mode
    // path.
    int x, y;
    // A VCK_ value for painted views; 0 for a drag and 1 for a double click on the character-mode
    // path.
    uint16_t kind;
};

// run_trapped catches errors raised by the view so they do not unwind through the window
// procedure; they are shown with REPORTERROR instead. The callback reads CURWINDOW, which is this
// window while the switch lasts.
uint16_t switched_click(void* v) {
    auto* click = static_cast<ViewClick*>(v);
    WINDOWCONTEXT* c = CURWINDOW;
    const uint16_t e = qx::interp::run_trapped(
        TRAP_CALLBACK,
        [](void* a) {
            auto* k = static_cast<ViewClick*>(a);
            view_call(VIEW_CLICK, CURWINDOW, view_click_argument(k->x, k->y, k->kind));
        },
        click);
    if (e) REPORTERROR(REPORT_SHOW, e);
    (void)c;
    return 0;
}

// A drag or double click on a character-mode view, as a grid cell.
uint16_t switched_drag(void* v) {
    // Same trapping as switched_click, but the action goes to the view as VIEW_DRAG_FIELD.
    auto* click = static_cast<ViewClick*>(v);
    const uint16_t e = qx::interp::run_trapped(
        TRAP_CALLBACK,
        [](void* a) {
            auto* k = static_cast<ViewClick*>(a);
            view_call(VIEW_DRAG_FIELD, CURWINDOW, view_click_argument(k->x, k->y, k->kind));
        },
        click);
    if (e) REPORTERROR(REPORT_SHOW, e);
    return 0;
}

// The cell of the last left press in a character-mode view: a drag starts
// there.
ViewClick g_text_press{-1, -1, 0};

// A character-mode view whose layout the mouse can edit.
bool text_view_layout(const WINDOWCONTEXT* c) {
    // True only for a character-mode view with a current file that is not a form and is in page or
    // table view.
    return !display_font_layout(c) && c->current_file && !(c->view & WCV_FORM) && (c->view & (WCV_PAGE | WCV_TABLE));
}

ViewClick grid_cell(const WINDOWCONTEXT* c, LPARAM lp, uint16_t kind) {
    // Falls back to an 8-pixel cell width and 16-pixel line height when the metrics are not
    // positive.
    const int cw = TEXTCHARWIDTH > 0 ? TEXTCHARWIDTH : 8, lh = TEXTLINEHEIGHT > 0 ? TEXTLINEHEIGHT : 16;
    const int x = int16_t(LOWORD(lp)) - c->text.caret.x_origin, y = int16_t(HIWORD(lp)) - c->text.caret.y_origin;
    // Offsets left of or above the origin clamp to cell 0. Example: x 100, origin 4, width 8 gives
    // column 12; y 50, origin 2, height 16 gives row 3.
    return ViewClick{x < 0 ? 0 : x / cw, y < 0 ? 0 : y / lh, kind};
}

// Adapts switched_scroll to the one-argument form that WITHWINDOWCONTEXT calls, naming the
// horizontal bar.
uint16_t switched_hscroll(void* v) {
    return switched_scroll(v, SB_HORZ);
}

uint16_t switched_vscroll(void* v) {
    return switched_scroll(v, SB_VERT);
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// The context comes from window word 0, except on WM_CREATE when it does not exist yet. fallback
// uses DefMDIChildProc in MDI mode, as MDI children require.
LRESULT QXCHILDPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WINDOWCONTEXT* c = msg == WM_CREATE ? nullptr : reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(hwnd, 0));
    auto fallback = [&] { return MDIMODE ? DefMDIChildProc(hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp); };
    switch (msg) {
        case WM_CREATE:
            if (on_create(hwnd, lp) < 0) return -1;
            return fallback();
        case WM_DESTROY:
            on_destroy(hwnd, c);
            return fallback();
        default: break;
    }
    // Messages before on_create stores the context, or after on_destroy clears it, get default
    // handling only.
    if (!c) return fallback();
    switch (msg) {
        case WM_SYSCHAR:
            // A button or list being entered in a form: Alt with a caption's
            // character moves the entry there.
            if ((c->view & WCV_FORM) && c->form && view_call(FORM_MNEMONIC, c, intptr_t(wp)) == 1) return 0;
            return fallback();
        case WM_MOVE:
        case WM_SIZE: {
            // Icon buttons are released on any move or size; the resize work is skipped when
            // minimising, and the frame hears of both moves and sizes in MDI mode.
            RELEASEICONBUTTONS();
            if (msg == WM_SIZE && wp != SIZE_MINIMIZED) WITHWINDOWCONTEXT(c, switched_size, nullptr);
            if (MDIMODE) qx::interp::frame_message(QXM_OBJECTSIZED, 0, LPARAM(c->object));
            return fallback();
        }
        case WM_PAINT: on_paint(hwnd, c); return 0;
        case WM_CLOSE:
            // Files and lock client are closed here; the default handling that follows destroys
            // the window.
            close_context_files(c);
            if (locking_set_up()) close_window_lock_client(c);
            return fallback();
        case WM_ERASEBKGND:
            // In form view the form erases with the HDC from wp, and 1 tells Windows the
            // background is done; a minimised MDI window uses default erasing.
            if ((c->flags & WCF_FORM_SHOWN) && !(MDIMODE && IsIconic(hwnd))) {
                view_call(FORM_ERASE, c, static_cast<intptr_t>(wp));
                return 1;
            }
            return fallback();
        case WM_CTLCOLOR:
            // Colours are applied only for this window's edit control when edit_text_colour is not
            // -1; the brush is returned only when one exists.
            if (c->edit_control && reinterpret_cast<HWND>(lp) == c->edit_control && c->edit_text_colour != -1) {
                SetTextColor(reinterpret_cast<HDC>(wp), COLORREF(c->edit_text_colour));
                SetBkColor(reinterpret_cast<HDC>(wp), COLORREF(c->edit_back_colour));
                if (c->edit_brush) return reinterpret_cast<LRESULT>(c->edit_brush);
            }
            return fallback();
        case WM_MOUSEACTIVATE:
            if (c->view & WCV_FORM) view_call(FORM_PLACE_EDIT, c, 0);
            return fallback();
        case WM_GETMINMAXINFO:
            // A fixed_width other than -1 fixes the size: equal minimum and maximum track sizes
            // stop resizing by dragging.
            if (MDIMODE && c->fixed_width != -1) {
                auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
                mm->ptMinTrackSize = mm->ptMaxTrackSize = POINT{c->fixed_width, c->fixed_height};
                return 0;
            }
            return fallback();
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>((c->view & WCV_FORM) ? c->form_icon : c->icon);
        case WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
            if (MDIMODE && pos) {
                // Fixed windows have size or move suppressed in every position change, not only in
                // drags.
                if (c->fixed_width != -1) pos->flags |= SWP_NOSIZE;
                if (c->fixed_place) pos->flags |= SWP_NOMOVE;
                // OnResize and OnMove only when the size or place really changes.
                RECT now{};
                GetWindowRect(hwnd, &now);
                POINT corner{now.left, now.top};
                // WINDOWPOS holds parent-client coordinates, so the current corner is converted
                // from screen coordinates before comparing.
                if (HWND parent = GetParent(hwnd)) ScreenToClient(parent, &corner);
                // None while the window is in form-design state.
                const bool events = !window_in_design(c);
                // Slot 1 is queued only when the size really changes and slot 3 only when the
                // place does: a change of x alone with equal cx and cy queues slot 3 only.
                if (events && !(pos->flags & SWP_NOSIZE) &&
                    (pos->cx != now.right - now.left || pos->cy != now.bottom - now.top))
                    qx::objects::queue_object_event(c->object, 1);
                if (events && !(pos->flags & SWP_NOMOVE) && (pos->x != corner.x || pos->y != corner.y))
                    qx::objects::queue_object_event(c->object, 3);
            }
            return fallback();
        }
        case WM_COMMAND:
            // Command id 1000 with a notification code of 2 or more is consumed here and answers
            // 1.
            if (LOWORD(wp) == 1000 && HIWORD(wp) >= 2) return 1;
            return fallback();
        case WM_SYSCOMMAND: {
            UINT command = UINT(wp & 0xFFF0);
            // Maximise, restore and close go to the standing window whenever one is recorded; 0 is
            // answered even when it is no longer live and nothing is done.
            if (c->standing_window && (command == SC_MAXIMIZE || command == SC_RESTORE || command == SC_CLOSE)) {
                system_command(hwnd, c, wp);
                return 0;
            }
            if (command == SC_CLOSE) {
                close_window(hwnd, c);
                return 0;
            }
            return fallback();
        }
        case WM_HSCROLL:
        case WM_VSCROLL: {
            // In help mode a scroll shows help topic 701 instead of scrolling.
            if (in_help_mode()) {
                SHOWHELPTOPIC(701, 1);
                return 0;
            }
            // The window object's OnScrollH or OnScrollV (slots 4 and 5; 0 and 1 of the single window).
            if (LOWORD(wp) != SB_ENDSCROLL && !window_in_design(c))
                qx::objects::queue_object_event(c->object, uint16_t((MDIMODE ? 4 : 0) + (msg == WM_VSCROLL ? 1 : 0)));
            // HIWORD carries the thumb position; both words are taken as signed 16-bit values.
            ScrollRequest r{hwnd, int16_t(LOWORD(wp)), int16_t(HIWORD(wp))};
            WITHWINDOWCONTEXT(c, msg == WM_HSCROLL ? switched_hscroll : switched_vscroll, &r);
            return 0;
        }
        case WM_INITMENU:
        case WM_INITMENUPOPUP: {
            HMENU menu = GetSystemMenu(hwnd, FALSE);
            // Only the window's own system menu has Size and Move greyed to match fixed_width and
            // fixed_place.
            if (menu && reinterpret_cast<HMENU>(wp) == menu) {
                EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | (c->fixed_width != -1 ? MF_GRAYED : MF_ENABLED));
                EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | (c->fixed_place ? MF_GRAYED : MF_ENABLED));
            }
            return fallback();
        }
        case WM_MOUSEMOVE:
            // Over a painted, non-form view outside help mode, a move with the left button held is
            // a drag, otherwise a plain move.
            if (display_font_layout(c) && !(c->view & WCV_FORM) && !in_help_mode()) {
                ViewClick click{int16_t(LOWORD(lp)), int16_t(HIWORD(lp)),
                                uint16_t((wp & MK_LBUTTON) ? VCK_DRAG : VCK_MOVE)};
                WITHWINDOWCONTEXT(c, switched_click, &click);
                return 0;
            }
            if ((wp & MK_LBUTTON) && text_view_layout(c) && !in_help_mode()) {
                // The first move after a press starts the drag from the pressed cell; the press is
                // then forgotten, so later moves use the cell under the mouse.
                ViewClick click = g_text_press.x >= 0 ? g_text_press : grid_cell(c, lp, 0);
                g_text_press = ViewClick{-1, -1, 0};
                WITHWINDOWCONTEXT(c, switched_drag, &click);
                return 0;
            }
            // Other moves only set the cursor shape; default handling is not called.
            SETCURSORSHAPE(nullptr);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Painted non-form views take presses even in help mode; forms take them only outside
            // help mode.
            if ((display_font_layout(c) && !(c->view & WCV_FORM)) ||
                ((c->view & WCV_FORM) && c->form && !in_help_mode())) {
                ViewClick click{int16_t(LOWORD(lp)), int16_t(HIWORD(lp)),
                                uint16_t(msg == WM_LBUTTONDOWN ? VCK_PRESS : VCK_DOUBLE)};
                WITHWINDOWCONTEXT(c, switched_click, &click);
                return 0;
            }
            // A press on a character-mode view is only remembered for a drag and still gets
            // default handling; a double click goes to the view at once as kind 1.
            if (msg == WM_LBUTTONDOWN && text_view_layout(c)) g_text_press = grid_cell(c, lp, 0);
            if (msg == WM_LBUTTONDBLCLK && text_view_layout(c)) {
                ViewClick click = grid_cell(c, lp, 1);
                WITHWINDOWCONTEXT(c, switched_drag, &click);
                return 0;
            }
            return fallback();
        case WM_MDIACTIVATE:
            // Activation work is done first; default MDI activation handling follows.
            on_activate(hwnd, c, wp, lp);
            return fallback();
        case WM_QUERYNEWPALETTE:
            if (c->view & WCV_FORM) realise_palette(hwnd, c, false);
            return fallback();
        case WM_PALETTECHANGED:
            // Only form views re-realise, in the background, and only for another window's palette
            // change, so this window's own realisation does not start a loop.
            if ((c->view & WCV_FORM) && reinterpret_cast<HWND>(wp) != hwnd) realise_palette(hwnd, c, true);
            return 0;
        case QXM_OBJECTEVENT: return qx::interp::frame_message(msg, wp, lp);
        case QXM_MINIMISEFOR: {
            // The window hides, the other window is shown minimised and its class icon becomes
            // this window's icon, used by WM_QUERYDRAGICON and minimised painting.
            ShowWindow(hwnd, SW_HIDE);
            HWND other = reinterpret_cast<HWND>(lp);
            if (other && IsWindow(other)) {
                ShowWindow(other, SW_SHOWMINIMIZED);
                c->icon = reinterpret_cast<HICON>(GetClassLongPtr(other, GCL_HICON));
            }
            return 0;
        }
        default: break;
    }
    return fallback();
}

}  // extern "C"
