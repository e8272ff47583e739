// The default window procedure: non-client areas, system commands, text,
// background, cursors; moving and sizing by mouse; window scroll bars.
#include <algorithm>
#include <cstring>

#include "qxplat/gdi.h"
#include "user_impl.h"

namespace qxplat::usr {

static int sysmetric(int i) {
    return GetSystemMetrics(i);
}

// Classifies a screen point by testing regions from the outside in: the window rectangle, the
// frame band, the caption row, the menu bar, the scroll bars, and last the client area. A
// minimized window answers HTCAPTION anywhere inside it. Example with a sizing frame, window
// 0..200 by 0..150, frame 4 and caption height 20: the point (2, 10) is outside the inset
// rectangle, not above its top of 4 nor below its bottom of 146, left of its left edge of 4, and
// 10 < 0 + 20, so it returns HTTOPLEFT.
int hit_test_default(Wnd* w, POINT p) {
    RECT wr = window_rect_screen(w);
    if (!PtInRect(&wr, p)) return HTNOWHERE;
    if (w->style & WS_MINIMIZE) return HTCAPTION;
    int f = frame_width(w->style, w->exstyle);
    RECT in = wr;
    // in becomes the area inside the frame; the caption and menu rows are taken off its top
    // further down.
    InflateRect(&in, -f, -f);
    if (!PtInRect(&in, p)) {
        // Without a sizing frame the whole band is a plain border, so no sizing codes are
        // returned.
        if (!(w->style & WS_THICKFRAME)) return HTBORDER;
        // The corner zones reach along each edge as far as a caption is tall, so grabbing an edge
        // near a corner still sizes in both directions.
        int corner = sysmetric(SM_CYCAPTION);
        bool left = p.x < wr.left + corner, right = p.x >= wr.right - corner;
        bool top = p.y < wr.top + corner, bottom = p.y >= wr.bottom - corner;
        // The top and bottom bands are tested first, so the frame-width squares at the corners
        // fall into them and are resolved by the horizontal zone.
        if (p.y < in.top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (p.y >= in.bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (p.x < in.left) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
        return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
    }
    // caption_height is zero for styles without a caption, which skips the whole caption test.
    int cap = caption_height(w->style);
    if (cap && p.y < in.top + cap) {
        int box = sysmetric(SM_CXSIZE);
        if ((w->style & WS_SYSMENU) && p.x < in.left + box) return HTSYSMENU;
        // Caption buttons are laid out from the right inner edge: the maximize box first, then the
        // minimize box to its left. With in.right 196 and a box width of 18, maximize covers x
        // 178..195 and minimize 160..177; without a maximize box the minimize box moves to
        // 178..195.
        int x = in.right;
        if (w->style & WS_MAXIMIZEBOX) {
            if (p.x >= x - box) return HTMAXBUTTON;
            x -= box;
        }
        if ((w->style & WS_MINIMIZEBOX) && p.x >= x - box) return HTMINBUTTON;
        return HTCAPTION;
    }
    // The caption and menu rows are taken off the top so the scroll bar tests measure only what
    // remains.
    in.top += cap;
    if (has_menu_bar(w)) {
        if (p.y < in.top + sysmetric(SM_CYMENU)) return HTMENU;
        in.top += sysmetric(SM_CYMENU);
    }
    // A hidden bar is not hit even when the style asks for one.
    bool v = (w->style & WS_VSCROLL) && !w->sb[SB_VERT].hidden;
    bool h = (w->style & WS_HSCROLL) && !w->sb[SB_HORZ].hidden;
    // The bars occupy the right and bottom strips of the remaining area; where both strips overlap
    // is the grow box.
    bool in_v = v && p.x >= in.right - sysmetric(SM_CXVSCROLL);
    bool in_h = h && p.y >= in.bottom - sysmetric(SM_CYHSCROLL);
    if (in_v && in_h) return HTGROWBOX;
    if (in_v) return HTVSCROLL;
    if (in_h) return HTHSCROLL;
    return HTCLIENT;
}

// Places the bar just outside the client rectangle, to its right for SB_VERT and below it for any
// other value, spanning the client's height or width; the result is in screen coordinates.
RECT scroll_bar_rect(const Wnd* w, int bar) {
    RECT c = client_rect_screen(w);
    if (bar == SB_VERT) return {c.right, c.top, c.right + sysmetric(SM_CXVSCROLL), c.bottom};
    return {c.left, c.bottom, c.right, c.bottom + sysmetric(SM_CYHSCROLL)};
}

// Layout of a window scroll bar measured along its axis: y for a vertical bar, x for a horizontal
// one.
struct BarGeom {
    int start, end;       // along the bar, screen
    int arrow;            // arrow length
    int thumb_at, thumb;  // thumb start and length
};

static BarGeom bar_geom(const Wnd* w, int bar) {
    RECT r = scroll_bar_rect(w, bar);
    BarGeom g;
    bool vert = bar == SB_VERT;
    g.start = vert ? r.top : r.left;
    g.end = vert ? r.bottom : r.right;
    g.arrow = vert ? sysmetric(SM_CYVSCROLL) : sysmetric(SM_CXHSCROLL);
    g.thumb = vert ? sysmetric(SM_CYVTHUMB) : sysmetric(SM_CXHTHUMB);
    // track is how far the thumb's leading edge can travel between the two arrows.
    int track = g.end - g.start - 2 * g.arrow - g.thumb;
    const ScrollBar& b = w->sb[bar];
    int span = b.max - b.min;
    // The thumb sits in proportion to pos within min..max. Example: start 0, end 200, arrows 16
    // and thumb 16 give track 152; with min 0, max 100 and pos 50, thumb_at is 16 + 50 * 152 / 100
    // = 92. An empty range or no room leaves the thumb against the first arrow.
    g.thumb_at = g.start + g.arrow + ((span > 0 && track > 0) ? (b.pos - b.min) * track / span : 0);
    return g;
}

// Fetches the next message for the modal loops in this file, from any window, waiting while the
// queue is empty. A WM_QUIT is posted again before returning false, so the loop ends and the outer
// message loop still sees the quit; a failed WaitMessage also ends the loop.
bool modal_get(MSG* m) {
    for (;;) {
        if (PeekMessage(m, nullptr, 0, 0, PM_REMOVE)) {
            if (m->message == WM_QUIT) {
                PostQuitMessage(int(m->wParam));
                return false;
            }
            return true;
        }
        if (!WaitMessage()) return false;
    }
}

// The part of a window scroll bar under a screen point: a scroll code, or
// SB_THUMBTRACK for the thumb, or -1 outside the bar.
static int bar_part(const Wnd* w, int bar, POINT p) {
    // Points off the bar rectangle give -1 before any geometry is worked out.
    RECT r = scroll_bar_rect(w, bar);
    if (!PtInRect(&r, p)) return -1;
    BarGeom g = bar_geom(w, bar);
    int at = bar == SB_VERT ? p.y : p.x;
    // Arrows are tested before the page areas, and the page areas are split at the thumb's current
    // position, so the same point can change from page area to thumb as the thumb moves.
    if (at < g.start + g.arrow) return SB_LINEUP;
    if (at >= g.end - g.arrow) return SB_LINEDOWN;
    if (at < g.thumb_at) return SB_PAGEUP;
    if (at >= g.thumb_at + g.thumb) return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

// Arrows and page areas repeat while the button stays down: after 400 ms,
// then every 100 ms, as long as the pointer stays on the same part.
static constexpr UINT kScrollRepeatTimer = 0xFFFC;

// Runs a modal loop for a press on a window scroll bar. An arrow or page press sends its scroll
// code at once and then repeats from the timer; a thumb press sends SB_THUMBTRACK positions as the
// pointer moves. The loop ends on button up, after which the window gets SB_THUMBPOSITION (thumb
// only) and then SB_ENDSCROLL.
LRESULT scroll_track(Wnd* w, int bar, POINT p) {
    HWND h = w->h;
    bool vert = bar == SB_VERT;
    UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
    BarGeom g = bar_geom(w, bar);
    int part = bar_part(w, bar, p);
    if (part < 0) return 0;
    UINT code = UINT(part);
    bool thumb = part == SB_THUMBTRACK;
    int at = vert ? p.y : p.x;
    if (!thumb) {
        send(h, msg, MAKEWPARAM(WORD(code), 0), 0);
        // The scroll handler may destroy the window, so it is checked before the timer and capture
        // are set on it.
        if (!IsWindow(h)) return 0;
        SetTimer(h, kScrollRepeatTimer, 400, nullptr);
    }
    SetCapture(h);
    // grab keeps the offset between the pointer and the thumb's leading edge, so the thumb does
    // not jump to put its edge under the pointer.
    int grab = at - g.thumb_at;
    // pos is the last position reported; it is read through get again because the send above may
    // have changed the Wnd.
    int pos = get(h)->sb[bar].pos;
    MSG m;
    while (IsWindow(h) && modal_get(&m)) {
        // A message filter hook that returns nonzero consumes the message.
        if (CallMsgFilter(&m, MSGF_SCROLLBAR)) continue;
        if (m.message == WM_TIMER && m.hwnd == h && m.wParam == kScrollRepeatTimer) {
            // The button may have come up before the capture was taken.
            if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;
            POINT cp;
            GetCursorPos(&cp);
            // The part is worked out again from current geometry, so a page repeat stops once the
            // moving thumb reaches the pointer, and no repeat is sent while the pointer is off the
            // pressed part.
            if (bar_part(get(h), bar, cp) == int(code)) send(h, msg, MAKEWPARAM(WORD(code), 0), 0);
            // Setting the same identifier again replaces the 400 ms first delay with the 100 ms
            // repeat.
            if (IsWindow(h)) SetTimer(h, kScrollRepeatTimer, 100, nullptr);
            continue;
        }
        if (m.message == WM_MOUSEMOVE && thumb) {
            Wnd* x = get(h);
            // With the capture set, mouse moves arrive in client coordinates of h, so they are
            // brought to screen to match the bar geometry.
            POINT sp{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            ClientToScreen(h, &sp);
            BarGeom gg = bar_geom(x, bar);
            int track = gg.end - gg.start - 2 * gg.arrow - gg.thumb;
            // v is the wanted thumb offset from the end of the first arrow.
            int v = (vert ? sp.y : sp.x) - grab - (gg.start + gg.arrow);
            const ScrollBar& b = x->sb[bar];
            // The offset is clamped to the track and scaled to the range with rounding. Example:
            // track 152 and range 0..100: v 76 gives (7600 + 76) / 152 = 50, v 77 gives 7776 / 152
            // = 51.
            int np =
                track > 0 ? b.min + (std::clamp(v, 0, track) * (b.max - b.min) + track / 2) / track : b.min;
            // Only changes are reported, so a pointer move within the same position sends nothing.
            if (np != pos) {
                pos = np;
                send(h, msg, MAKEWPARAM(SB_THUMBTRACK, WORD(pos)), 0);
            }
            continue;
        }
        // An up read together with the down arrives before the capture did,
        // as a non-client message.
        if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
        // Other mouse and keyboard input is swallowed while tracking; everything else is
        // translated and dispatched.
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // This cleanup runs on every exit, including quit and destruction; the capture is released
    // only if this window still holds it.
    if (IsWindow(h)) KillTimer(h, kScrollRepeatTimer);
    if (GetCapture() == h) ReleaseCapture();
    if (!IsWindow(h)) return 0;
    // pos here is the last position sent during the drag.
    if (thumb) send(h, msg, MAKEWPARAM(SB_THUMBPOSITION, WORD(pos)), 0);
    send(h, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    return 0;
}

// Moving (HTCAPTION) or sizing (an edge) with the mouse held down.
static void track_move_size(HWND h, int hit, POINT start) {
    // Tracks until a button up or Esc: each pointer event recomputes the rectangle, and only the
    // final one is applied with SetWindowPos.
    Wnd* w = get(h);
    if (!w) return;
    bool move = hit == HTCAPTION;
    // A maximized window cannot be moved; sizing needs a thick frame and a window neither
    // maximized nor minimized.
    if (move && (w->style & WS_MAXIMIZE)) return;
    if (!move && (!(w->style & WS_THICKFRAME) || (w->style & (WS_MAXIMIZE | WS_MINIMIZE)))) return;
    // Every pointer event rebuilds r from r0 plus the total offset from start, so clamping never
    // accumulates.
    RECT r0 = w->wr, r = r0;
    // The tracking limits are read once, when the drag begins.
    MINMAXINFO mm = get_minmax(w);
    SetCapture(h);
    MSG m;
    bool done = false, cancel = false;
    while (!done && IsWindow(h) && modal_get(&m)) {
        if (CallMsgFilter(&m, move ? MSGF_MOVE : MSGF_SIZE)) continue;
        switch (m.message) {
            case WM_MOUSEMOVE:
            case WM_LBUTTONUP:
            case WM_NCLBUTTONUP: {
                // Non-client messages carry screen coordinates (an up read
                // before the capture was taken).
                POINT sp{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
                // Mouse moves and client ups come in client coordinates of the capturing window
                // and are converted to screen.
                if (m.message != WM_NCLBUTTONUP) ClientToScreen(h, &sp);
                int dx = sp.x - start.x, dy = sp.y - start.y;
                r = r0;
                if (move) {
                    OffsetRect(&r, dx, dy);
                } else {
                    // Each edge moves only if the hit code names it; a corner code moves two
                    // edges.
                    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left += dx;
                    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right += dx;
                    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top += dy;
                    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom += dy;
                    // The clamp is applied to the size and then to the edge being dragged, so the
                    // opposite edge stays put. Example: dragging the left edge of 100..300 by +120
                    // with a minimum width of 150 gives left 220 and width 80, raised to 150, so
                    // left becomes 300 - 150 = 150.
                    int cx =
                        std::clamp(int(r.right - r.left), int(mm.ptMinTrackSize.x), int(mm.ptMaxTrackSize.x));
                    int cy =
                        std::clamp(int(r.bottom - r.top), int(mm.ptMinTrackSize.y), int(mm.ptMaxTrackSize.y));
                    if (r.left != r0.left)
                        r.left = r.right - cx;
                    else
                        r.right = r.left + cx;
                    if (r.top != r0.top)
                        r.top = r.bottom - cy;
                    else
                        r.bottom = r.top + cy;
                }
                // Either up ends tracking with the last rectangle applied.
                if (m.message != WM_MOUSEMOVE) done = true;
                break;
            }
            case WM_KEYDOWN:
                if (m.wParam == VK_ESCAPE) {
                    // Esc ends tracking and discards the rectangle.
                    done = cancel = true;
                }
                break;
            default:
                // Other mouse messages are dropped; the rest are dispatched without translation.
                if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) break;
                DispatchMessage(&m);
        }
    }
    if (GetCapture() == h) ReleaseCapture();
    // An unchanged rectangle makes no SetWindowPos call.
    if (cancel || !IsWindow(h) || r == r0) return;
    // A move passes SWP_NOSIZE, so only the position is applied.
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0));
}

// Moving or sizing with the keyboard (system menu Move and Size): arrows move
// the window or the chosen edge by 8 pixels, Enter keeps, Esc cancels.
static void key_move_size(HWND h, bool move) {
    Wnd* w = get(h);
    // A maximized window is neither moved nor sized; sizing also needs a thick frame and a window
    // that is not minimized.
    if (!w || (w->style & WS_MAXIMIZE)) return;
    if (!move && (!(w->style & WS_THICKFRAME) || (w->style & WS_MINIMIZE))) return;
    RECT r0 = w->wr, r = r0;
    MINMAXINFO mm = get_minmax(w);
    // Each axis picks its edge from the first arrow pressed on it and keeps it: Left first selects
    // the left edge, after which Right moves that same left edge back in by 8.
    int hedge = 0, vedge = 0;  // -1 left/top, 1 right/bottom
    MSG m;
    bool keep = false;
    while (IsWindow(h) && modal_get(&m)) {
        if (CallMsgFilter(&m, move ? MSGF_MOVE : MSGF_SIZE)) continue;
        // Key ups, characters and mouse input are dropped so they do not reach the window during
        // the loop; other messages are dispatched.
        if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) {
            if (!((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                  (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)))
                DispatchMessage(&m);
            continue;
        }
        int dx = 0, dy = 0;
        switch (m.wParam) {
            case VK_LEFT:
                dx = -8;
                break;
            case VK_RIGHT:
                dx = 8;
                break;
            case VK_UP:
                dy = -8;
                break;
            case VK_DOWN:
                dy = 8;
                break;
            case VK_RETURN:
                keep = true;
                break;
            case VK_ESCAPE:
                break;
            default:
                // Any other key is ignored and the loop keeps waiting.
                continue;
        }
        // Enter and Esc both end the loop; only Enter sets keep.
        if (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE) break;
        if (move) {
            OffsetRect(&r, dx, dy);
            continue;
        }
        if (dx && !hedge) hedge = dx < 0 ? -1 : 1;
        if (dy && !vedge) vedge = dy < 0 ? -1 : 1;
        if (hedge < 0) r.left += dx;
        if (hedge > 0) r.right += dx;
        if (vedge < 0) r.top += dy;
        if (vedge > 0) r.bottom += dy;
        // Same clamping as the mouse path; on an axis with no edge chosen yet, the left or top
        // edge is held and the size is applied on the other side.
        int cx = std::clamp(int(r.right - r.left), int(mm.ptMinTrackSize.x), int(mm.ptMaxTrackSize.x));
        int cy = std::clamp(int(r.bottom - r.top), int(mm.ptMinTrackSize.y), int(mm.ptMaxTrackSize.y));
        if (hedge < 0)
            r.left = r.right - cx;
        else
            r.right = r.left + cx;
        if (vedge < 0)
            r.top = r.bottom - cy;
        else
            r.bottom = r.top + cy;
    }
    // Esc, destruction or no change leaves the window as it was.
    if (!keep || !IsWindow(h) || r == r0) return;
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0));
}

// Reads the flag WM_NCACTIVATE last set, not the global active window, so the frame is drawn as
// that message described.
static bool window_is_active(const Wnd* w) {
    return w->nc_active;
}

static void draw_nc(Wnd* w) {
    // Nothing is drawn while st().unseen is set, while the window or an ancestor is not visible,
    // or when no part of the window shows.
    if (st().unseen || !visible_chain(w)) return;
    RECT clip = visible_window_screen(w);
    if (IsRectEmpty(&clip)) return;
    paint_non_client(w, window_is_active(w));
}

static Wnd* mdi_child_of(HWND h) {
    // The search starts from the window itself, so an MDI child finds itself.
    for (Wnd* w = get(h); w; w = get(w->parent))
        if (is_mdi_child(w)) return w;
    return nullptr;
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // A null procedure gives 0 without calling anything.
    if (!proc) return 0;
    return proc(hwnd, msg, wp, lp);
}

// Default handling for messages a window procedure passes on; a handle with no window gives 0, as
// do the messages not handled here.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = get(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE:
            // TRUE lets creation go on.
            return TRUE;
        case WM_NCCALCSIZE: {
            RECT* r = reinterpret_cast<RECT*>(lp);
            // lp holds a window rectangle that is replaced with the client rectangle it leaves; a
            // null pointer is ignored.
            if (r) *r = nc_client_from_window(w, *r);
            return 0;
        }
        case WM_NCHITTEST:
            return hit_test_default(w, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        case WM_NCPAINT:
            draw_nc(w);
            return 0;
        case WM_NCACTIVATE:
            // The flag is stored before drawing so the frame is drawn in its new state; TRUE lets
            // the change proceed.
            w->nc_active = wp != 0;
            draw_nc(w);
            return TRUE;
        case WM_ERASEBKGND: {
            HBRUSH b = w->cls ? w->cls->background : nullptr;
            if (!b) return 0;
            // A class brush whose handle value is 1..COLOR_ENDCOLORS+1 names a system colour plus
            // one, so value 6 fills with GetSysColor(5). Any other brush is not painted here, yet
            // 1 is still returned, so the background counts as erased.
            uintptr_t v = handle_id(b);
            if (v >= 1 && v <= uintptr_t(COLOR_ENDCOLORS) + 1 && visible_chain(w)) {
                // The context given is clipped to what shows and needs painting.
                HDC dc = reinterpret_cast<HDC>(wp);
                // A null wParam means no device context was passed, so one is taken for the window
                // and released afterwards.
                const bool own = !dc;
                if (own) dc = GetDC(hwnd);
                // The rectangle is the whole client area in client coordinates.
                RECT r{0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
                // A temporary brush of the colour is made and deleted right after the fill.
                HBRUSH fill = CreateSolidBrush(GetSysColor(int(v - 1)));
                FillRect(dc, &r, fill);
                DeleteObject(fill);
                if (own) ReleaseDC(hwnd, dc);
            }
            return 1;
        }
        case WM_ICONERASEBKGND:
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The paint pair validates the update region, so the window is not asked again to
            // paint it.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETTEXT:
            // A null text sets an empty string; the frame is marked for repainting so the caption
            // can show the new text.
            w->text = lp ? reinterpret_cast<const char*>(lp) : "";
            w->nc_dirty = true;
            return TRUE;
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(lp);
            // wp is the buffer size including the terminator; longer text is cut to wp - 1.
            // Example: text "Hello" with wp 4 copies "Hel" and returns 3.
            if (!buf || wp == 0) return 0;
            size_t n = std::min(w->text.size(), size_t(wp) - 1);
            std::memcpy(buf, w->text.data(), n);
            buf[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(w->text.size());
        case WM_CLOSE:
            // Closing by default destroys the window.
            DestroyWindow(hwnd);
            return 0;
        case WM_SETREDRAW:
            w->redraw = wp != 0;
            // Turning redraw back on marks the frame for repainting.
            if (wp) w->nc_dirty = true;
            return 0;
        case WM_QUERYENDSESSION:
        case WM_QUERYOPEN:
            return TRUE;
        case WM_QUERYDRAGICON:
            return LRESULT(handle_id(w->cls ? w->cls->icon : nullptr));
        case WM_CANCELMODE:
            // Cancelling a mode drops the capture only when this window holds it.
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        case WM_WINDOWPOSCHANGING: {
            WINDOWPOS* wp2 = reinterpret_cast<WINDOWPOS*>(lp);
            // Sizes are clamped to the tracking limits for top-level windows and for any window
            // with a sizing frame, but not while minimized or maximized, and not when the size is
            // not being changed.
            if (wp2 && !(wp2->flags & SWP_NOSIZE) && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE)) &&
                ((w->style & WS_THICKFRAME) || !(w->style & (WS_POPUP | WS_CHILD)))) {
                MINMAXINFO mm = get_minmax(w);
                // The upper bound is raised to the lower when the limits cross, as std::clamp
                // needs lo <= hi; a minimum of 100 with a maximum of 80 gives exactly 100.
                wp2->cx = std::clamp(wp2->cx, int(mm.ptMinTrackSize.x),
                                     std::max(int(mm.ptMinTrackSize.x), int(mm.ptMaxTrackSize.x)));
                wp2->cy = std::clamp(wp2->cy, int(mm.ptMinTrackSize.y),
                                     std::max(int(mm.ptMinTrackSize.y), int(mm.ptMaxTrackSize.y)));
            }
            return 0;
        }
        case WM_WINDOWPOSCHANGED: {
            const WINDOWPOS* p = reinterpret_cast<const WINDOWPOS*>(lp);
            if (!p) return 0;
            if (!(p->flags & SWP_NOMOVE))
                send(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(w->cr.left), WORD(w->cr.top)));
            // The WM_MOVE handler may destroy the window, so the Wnd is fetched again.
            if (!(w = get(hwnd))) return 0;
            // A frame change sends WM_SIZE even with the size unchanged, since the client area may
            // have changed.
            if (!(p->flags & SWP_NOSIZE) || (p->flags & SWP_FRAMECHANGED)) {
                // The size kind follows the style bits: minimized, then maximized, otherwise
                // restored.
                UINT kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                            : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                       : SIZE_RESTORED;
                send(hwnd, WM_SIZE, kind,
                     MAKELPARAM(WORD(w->cr.right - w->cr.left), WORD(w->cr.bottom - w->cr.top)));
            }
            return 0;
        }
        case WM_MOUSEACTIVATE:
            if (is_child(w)) {
                // A child lets its parent answer first; a nonzero parent answer is returned as it
                // stands.
                LRESULT r = send(w->parent, WM_MOUSEACTIVATE, wp, lp);
                if (r) return r;
            }
            return MA_ACTIVATE;
        case WM_ACTIVATE:
            // Activation gives this window the focus unless it is minimized.
            if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
            return 0;
        case WM_SETCURSOR: {
            // The hit code is the low word read as signed, so HTERROR, which is negative, compares
            // correctly.
            int hit = int(int16_t(LOWORD(uintptr_t(lp))));
            // A parent that sets the cursor ends the search; the window is fetched again because
            // the parent's handler may destroy it.
            if (is_child(w) && send(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
            if (!(w = get(hwnd))) return FALSE;
            if (hit == HTERROR) {
                UINT m = HIWORD(uintptr_t(lp));
                // Pressing a button where the hit test gave an error beeps, and the cursor is left
                // alone.
                if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) MessageBeep(0);
                return FALSE;
            }
            if (hit == HTCLIENT) {
                // In the client area the class cursor is used; without one, FALSE is returned and
                // no cursor is set.
                if (w->cls && w->cls->cursor) {
                    SetCursor(w->cls->cursor);
                    return TRUE;
                }
                return FALSE;
            }
            // Sizing edges and corners get matching arrows; every other hit gets the standard
            // arrow.
            uintptr_t id = IDC_ARROW;
            switch (hit) {
                case HTLEFT:
                case HTRIGHT:
                    id = IDC_SIZEWE;
                    break;
                case HTTOP:
                case HTBOTTOM:
                    id = IDC_SIZENS;
                    break;
                case HTTOPLEFT:
                case HTBOTTOMRIGHT:
                    id = IDC_SIZENWSE;
                    break;
                case HTTOPRIGHT:
                case HTBOTTOMLEFT:
                    id = IDC_SIZENESW;
                    break;
                default:
                    break;
            }
            SetCursor(LoadCursor(0, id));
            return TRUE;
        }
        case WM_NCLBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            switch (int(wp)) {
                case HTCAPTION:
                case HTLEFT:
                case HTRIGHT:
                case HTTOP:
                case HTBOTTOM:
                case HTTOPLEFT:
                case HTTOPRIGHT:
                case HTBOTTOMLEFT:
                case HTBOTTOMRIGHT:
                    // A press on the caption or a frame edge activates the top-level window first,
                    // unless the window is a child, then tracks the move or size until the button
                    // comes up.
                    if (!is_child(w) && st().active != toplevel_of(hwnd)) SetActiveWindow(toplevel_of(hwnd));
                    track_move_size(hwnd, int(wp), p);
                    return 0;
                case HTSYSMENU:
                    // The hit code is added to SC_MOUSEMENU so the system command handler can tell
                    // system menu from menu bar by the low four bits.
                    send(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTSYSMENU, lp);
                    return 0;
                case HTMENU:
                    send(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lp);
                    return 0;
                case HTMINBUTTON:
                    send(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lp);
                    return 0;
                case HTMAXBUTTON:
                    // The maximize box toggles: a maximized window is restored, any other is
                    // maximized.
                    send(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lp);
                    return 0;
                case HTVSCROLL:
                    // The point from lp is in screen coordinates, as the scroll bar geometry
                    // expects.
                    scroll_track(w, SB_VERT, p);
                    return 0;
                case HTHSCROLL:
                    scroll_track(w, SB_HORZ, p);
                    return 0;
                default:
                    return 0;
            }
        }
        case WM_NCLBUTTONDBLCLK:
            // A caption double-click restores a minimized window, or toggles maximize when there
            // is a maximize box; a double-click on the system menu box closes.
            if (int(wp) == HTCAPTION) {
                if (w->style & WS_MINIMIZE)
                    send(hwnd, WM_SYSCOMMAND, SC_RESTORE, lp);
                else if (w->style & WS_MAXIMIZEBOX)
                    send(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lp);
            } else if (int(wp) == HTSYSMENU) {
                send(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
            }
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are masked off before matching; SC_MOUSEMENU uses them for the hit
            // code.
            switch (wp & 0xFFF0) {
                case SC_CLOSE:
                    // A class with CS_NOCLOSE ignores the close command.
                    if (w->cls && (w->cls->style & CS_NOCLOSE)) return 0;
                    send(hwnd, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    return 0;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    return 0;
                case SC_MOVE:
                    key_move_size(hwnd, true);
                    return 0;
                case SC_SIZE:
                    key_move_size(hwnd, false);
                    return 0;
                case SC_KEYMENU: {
                    // lp holds the character that started the menu; 0 comes from Alt or F10
                    // pressed alone.
                    int ch = int(lp);
                    HWND top = toplevel_of(hwnd);
                    // Space opens the top-level window's system menu; '-' opens the system menu of
                    // the nearest MDI child, if there is one.
                    if (ch == ' ') {
                        menu_loop(top, nullptr, GetSystemMenu(top, FALSE), 2, 0, POINT{}, 0);
                    } else if (ch == '-') {
                        if (Wnd* c = mdi_child_of(hwnd))
                            menu_loop(c->h, nullptr, GetSystemMenu(c->h, FALSE), 2, 0, POINT{}, 0);
                    } else {
                        // Any other character is a mnemonic for the top-level menu bar. Without a
                        // menu bar, Alt alone opens the system menu when the window has one, and a
                        // character beeps.
                        Wnd* t = get(top);
                        if (t && t->menu)
                            menu_loop(top, t->menu, nullptr, 1, ch, POINT{}, 0);
                        else if (t && ch == 0 && (t->style & WS_SYSMENU))
                            menu_loop(top, nullptr, GetSystemMenu(top, FALSE), 2, 0, POINT{}, 0);
                        else if (ch)
                            MessageBeep(0);
                    }
                    return 0;
                }
                case SC_MOUSEMENU: {
                    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
                    if ((wp & 0x000F) == UINT(HTSYSMENU)) {
                        RECT wr = window_rect_screen(w);
                        int f = frame_width(w->style, w->exstyle);
                        // The system menu drops from the inner top-left corner, just below the
                        // caption.
                        POINT at{wr.left + f, wr.top + f + caption_height(w->style)};
                        menu_loop(hwnd, nullptr, GetSystemMenu(hwnd, FALSE), 3, 0, at, 0);
                    } else if (w->menu) {
                        // The menu bar loop starts at the clicked point.
                        menu_loop(hwnd, w->menu, nullptr, 4, 0, p, 0);
                    }
                    return 0;
                }
                default:
                    return 0;
            }
        case WM_SYSKEYDOWN:
            // Alt+F4 posts a close to the top-level window, so it runs after the current key is
            // handled.
            if (wp == VK_F4 && (st().keys[VK_MENU] & 0x80)) {
                HWND top = toplevel_of(hwnd);
                PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SYSKEYUP:
        case WM_KEYUP:
            // Alt or F10 released with no other key pressed in between (see deliver_key) enters
            // the menu with character 0.
            if ((wp == VK_MENU || wp == VK_F10) && st().alt_alone) {
                st().alt_alone = false;
                send(toplevel_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
            }
            return 0;
        case WM_SYSCHAR: {
            HWND top = toplevel_of(hwnd);
            // Space and '-' go to this window, so '-' from inside an MDI child finds that child;
            // other characters go to the top-level window; Esc is ignored.
            if (wp == ' ' || wp == '-') {
                send(hwnd, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wp));
            } else if (wp != VK_ESCAPE) {
                send(top, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wp));
            }
            return 0;
        }
        case WM_SHOWWINDOW:
        case WM_GETMINMAXINFO:
        case WM_CTLCOLOR:
        default:
            // These messages and any not listed above return 0.
            return 0;
    }
}

}  // namespace qxplat
