// Invalid areas, WM_PAINT, device contexts of windows, scrolling, and the
// scroll bars of windows.
#include <algorithm>
#include <map>

#include "qxplat/gdi.h"
#include "qxplat/headless.h"
#include "user_impl.h"

namespace qxplat::usr {

static RECT client_box(const Wnd* w) {
    // The client area in client coordinates, built from the width and height of cr, with its
    // origin at 0,0.
    return {0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
}

// What of a screen rectangle the window's ancestors let through.
static RECT ancestor_clip(const Wnd* w, RECT r) {
    // Cuts r by the client area of each ancestor up to the desktop but not including it, so a
    // top-level window is not cut here. Once the overlap is empty, every later cut keeps r empty.
    const Wnd* p = get(w->parent);
    while (p && p->h != st().desktop) {
        RECT pc = client_rect_screen(p);
        IntersectRect(&r, &r, &pc);
        p = get(p->parent);
    }
    return r;
}

// Takes a rectangle out of a set of disjoint rectangles.
void subtract_rect(std::vector<RECT>& v, const RECT& s) {
    // Splits each piece that overlaps s into up to four pieces, so the results stay disjoint:
    // full-width bands above and below the overlap, then left and right pieces as tall as the
    // overlap. Taking {2,2,4,4} from {0,0,10,10} leaves {0,0,10,2}, {0,4,10,10}, {0,2,2,4} and
    // {4,2,10,4}.
    std::vector<RECT> out;
    for (const RECT& r : v) {
        RECT i;
        if (!IntersectRect(&i, &r, &s)) {
            out.push_back(r);
            continue;
        }
        if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
    }
    v.swap(out);
}

// Windows above a: its siblings before it in the z-order that it does not
// draw over (every top-level window; children only with clip-siblings).
static void subtract_above(std::vector<RECT>& v, const Wnd* a) {
    // Walks the parent's children from the start of the list until it reaches a, so windows
    // earlier in the list count as above a. Hidden siblings cover nothing.
    const Wnd* p = get(a->parent);
    if (!p || (!is_toplevel(a) && !(a->style & WS_CLIPSIBLINGS))) return;
    for (HWND c : p->children) {
        if (c == a->h) break;
        const Wnd* o = get(c);
        if (o && (o->style & WS_VISIBLE)) subtract_rect(v, window_rect_screen(o));
    }
}

// Builds the screen pieces where w may draw. It takes the requested rectangle cut by the
// ancestors, removes visible children when clip_children is set, removes the siblings above w and
// above each ancestor, and removes every overlay rectangle. An empty result means there is nothing
// to draw.
std::vector<RECT> visible_rects(const Wnd* w, const RECT& screen, bool clip_children) {
    std::vector<RECT> v;
    if (!w || !visible_chain(w)) return v;
    // A minimised window shows its icon only.
    for (const Wnd* a = get(w->parent); a && a->h != st().desktop; a = get(a->parent))
        if (a->style & WS_MINIMIZE) return v;
    RECT r = ancestor_clip(w, screen);
    if (IsRectEmpty(&r)) return v;
    v.push_back(r);
    if (clip_children) {
        // What of a child shows lies in the client area; around it the
        // window draws its frame.
        const RECT client = client_rect_screen(w);
        for (HWND c : w->children)
            if (const Wnd* o = get(c); o && (o->style & WS_VISIBLE)) {
                RECT i, cr = window_rect_screen(o);
                // Only the part of a child that lies inside w's client area is removed, so w's
                // frame stays drawable even where a child overlaps it.
                if (IntersectRect(&i, &cr, &client)) subtract_rect(v, i);
            }
    }
    // The walk stops as soon as nothing is left. The desktop itself is never checked for siblings.
    for (const Wnd* a = w; a && !v.empty() && a->h != st().desktop; a = get(a->parent)) subtract_above(v, a);
    for (const RECT& o : st().overlays) subtract_rect(v, o);
    return v;
}

// The desktop's drawable area: the on-screen part of screen, without any visible top-level window
// or overlay.
std::vector<RECT> desktop_rects(const RECT& screen) {
    RECT all{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, r;
    std::vector<RECT> v;
    if (!IntersectRect(&r, &screen, &all)) return v;
    v.push_back(r);
    for (HWND c : desk()->children)
        if (const Wnd* o = get(c); o && (o->style & WS_VISIBLE)) subtract_rect(v, window_rect_screen(o));
    for (const RECT& o : st().overlays) subtract_rect(v, o);
    return v;
}

// r is in w's client coordinates and is cut to the client box; a null r means the whole client
// area. The update area is kept as one bounding rectangle, so invalidating {0,0,10,10} and then
// {50,50,60,60} leaves {0,0,60,60} to paint.
void invalidate(Wnd* w, const RECT* r, bool erase, bool children) {
    if (!w) return;
    RECT box = client_box(w), rr = box;
    if (r) IntersectRect(&rr, r, &box);
    if (!IsRectEmpty(&rr)) {
        UnionRect(&w->update, &w->update, &rr);
        if (erase) w->update_erase = true;
        paint_may_be_due();
    }
    if (!children) return;
    // Children are matched against the uncut r using their wr. The overlap is then moved by cr's
    // corner into the child's client coordinates, so wr and cr are read here as positions in w's
    // client area. The child's frame is marked for repainting as well.
    RECT area = r ? *r : box;
    for (HWND c : w->children) {
        Wnd* cw = get(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        RECT i;
        if (!IntersectRect(&i, &area, &cw->wr)) continue;
        cw->nc_dirty = true;
        OffsetRect(&i, -cw->cr.left, -cw->cr.top);
        invalidate(cw, &i, erase, true);
    }
}

static bool wants_paint(Wnd* w) {
    return !IsRectEmpty(&w->update) || w->internal_paint;
}

// On a screen nobody sees, what would be painted is taken as painted.
static void settle(Wnd* w) {
    // Clears pending paint on visible windows with redraw on, and on their children. A hidden
    // subtree keeps what it had.
    if (!(w->style & WS_VISIBLE) || !w->redraw) return;
    w->nc_dirty = false;
    w->update = RECT{};
    w->update_erase = false;
    w->internal_paint = false;
    for (HWND c : w->children)
        if (Wnd* cw = get(c)) settle(cw);
}

static bool find_in(Wnd* w, HWND filter, HWND* out) {
    // Walks depth-first, parent before children, to find the first window wanting WM_PAINT that is
    // filter, a child of filter, or any window when filter is null. A pending frame is painted on
    // the way; that sends WM_NCPAINT, which may destroy the window, so the window is looked up
    // again by handle.
    if (!(w->style & WS_VISIBLE) || !w->redraw) return false;
    if (w->nc_dirty) {
        HWND h = w->h;
        nc_paint(w);
        if (!(w = get(h))) return false;
    }
    if (wants_paint(w) && (!filter || w->h == filter || IsChild(filter, w->h))) {
        *out = w->h;
        return true;
    }
    // The child list is copied because painting a frame can change it during the walk.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (Wnd* cw = get(c))
            if (find_in(cw, filter, out)) return true;
    return false;
}

void paint_may_be_due() {
    st().paint_clean = false;
}

bool find_paint(HWND filter, HWND* out) {
    State& s = st();
    // paint_clean records that a full walk found nothing, so repeated calls return at once until
    // paint_may_be_due clears the flag.
    if (s.paint_clean) return false;
    // A frame drawn on the way may invalidate again: that clears it anew.
    s.paint_clean = true;
    if (s.unseen) {
        // Nobody looks at the screen: the areas are taken as painted.
        for (HWND t : desk()->children)
            if (Wnd* w = get(t)) settle(w);
        return false;
    }
    std::vector<HWND> tops = desk()->children;
    for (HWND t : tops)
        if (Wnd* w = get(t))
            if (find_in(w, filter, out)) {
                // The window found has not been painted yet, so the next call must walk again.
                s.paint_clean = false;
                return true;
            }
    // A filtered walk passes over windows that want painting.
    if (filter) s.paint_clean = false;
    return false;
}

void nc_paint(Wnd* w) {
    w->nc_dirty = false;
    send(w->h, WM_NCPAINT, 1, 0);
}

struct DcEntry {
    HWND hwnd;
    bool provided;
};
// Records every DC handed out, keyed by handle id. Each entry holds its window for WindowFromDC
// and whether a real DC was made, which ReleaseDC needs in order to free it the right way.
static std::map<uintptr_t, DcEntry>& dcs() {
    static std::map<uintptr_t, DcEntry> m;
    return m;
}
static uintptr_t next_dc = 0x10000;

static HDC acquire(Wnd* w, bool whole, const RECT* clip_client) {
    // The clip starts as the window or client area, is cut by clip_client (given in client
    // coordinates), and is then cut by the ancestors. The DC's origin is the area's top-left
    // corner in screen coordinates.
    RECT area = whole ? window_rect_screen(w) : client_rect_screen(w);
    RECT clip = area;
    if (clip_client) {
        RECT c = *clip_client;
        POINT o = client_origin_screen(w);
        OffsetRect(&c, o.x, o.y);
        IntersectRect(&clip, &clip, &c);
    }
    clip = ancestor_clip(w, clip);
    HDC dc = nullptr;
    bool provided = false;
    if (st().dcs.acquire) {
        dc = st().dcs.acquire(w->h, POINT{area.left, area.top}, clip);
    } else {
        // The drawing layer draws on the screen surface.
        dc = create_surface_dc(&screen_shape(), area.left, area.top, &clip);
    }
    provided = dc != nullptr;
    // The window draws only where it shows.
    if (dc && dc_surface(dc) && w->h != st().desktop)
        set_visible_rects(dc, visible_rects(w, clip, (w->style & WS_CLIPCHILDREN) != 0));
    if (!dc) dc = handle_from_id<HDC>(next_dc++);
    dcs()[handle_id(dc)] = DcEntry{w->h, provided};
    return dc;
}

RECT visible_client_screen(Wnd* w) {
    return ancestor_clip(w, client_rect_screen(w));
}
RECT visible_window_screen(Wnd* w) {
    return ancestor_clip(w, window_rect_screen(w));
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

void SetDcProvider(const DcProvider* provider) {
    // A null provider resets to an empty DcProvider, and acquire then draws on the screen surface
    // itself.
    st().dcs = provider ? *provider : DcProvider{};
}

HDC GetDC(HWND hwnd) {
    // A null hwnd means the desktop window.
    Wnd* w = hwnd ? get(hwnd) : desk();
    if (!w) return nullptr;
    return acquire(w, false, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
    Wnd* w = hwnd ? get(hwnd) : desk();
    if (!w) return nullptr;
    return acquire(w, true, nullptr);
}

// Finds the DC by its handle alone; the window argument is not used. An unknown DC returns 0. A
// real DC goes to the provider's release when there is one, and is deleted when there is no
// provider at all. A provider with acquire but no release is left to manage its own DCs.
int ReleaseDC(HWND, HDC dc) {
    auto it = dcs().find(handle_id(dc));
    if (it == dcs().end()) return 0;
    bool provided = it->second.provided;
    dcs().erase(it);
    if (provided) {
        if (st().dcs.release)
            st().dcs.release(dc);
        else if (!st().dcs.acquire)
            DeleteDC(dc);
    }
    return 1;
}

HWND WindowFromDC(HDC dc) {
    auto it = dcs().find(handle_id(dc));
    return it == dcs().end() ? nullptr : it->second.hwnd;
}

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
    // A null hwnd marks the frame and the whole client area of every top-level window and all of
    // its descendants.
    if (!hwnd) {
        for (HWND t : desk()->children)
            if (Wnd* w = get(t)) {
                w->nc_dirty = true;
                invalidate(w, nullptr, erase, true);
            }
        return TRUE;
    }
    Wnd* w = get(hwnd);
    if (!w) return FALSE;
    // Children are invalidated too only when the window does not clip them, because its own
    // painting would then draw over them.
    invalidate(w, r, erase, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* r) {
    Wnd* w = get(hwnd);
    if (!w) return FALSE;
    // Without r everything pending is cleared. With r only the update rectangle changes and
    // internal_paint stays set, so WM_PAINT may still follow.
    if (!r) {
        w->update = RECT{};
        w->update_erase = false;
        w->internal_paint = false;
    } else {
        RECT i;
        if (IntersectRect(&i, &w->update, r)) SubtractRect(&w->update, &w->update, r);
        if (IsRectEmpty(&w->update)) {
            w->update = RECT{};
            w->update_erase = false;
        }
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase) {
    Wnd* w = get(hwnd);
    if (!w) return FALSE;
    // Sends WM_ERASEBKGND with a DC clipped to the update area before the rectangle is reported.
    // The flag is cleared first so that a nested call does not erase again, and the window is
    // looked up again because the message may destroy it.
    if (erase && w->update_erase && !IsRectEmpty(&w->update)) {
        w->update_erase = false;
        HDC dc = acquire(w, false, &w->update);
        send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(hwnd, dc);
        if (!(w = get(hwnd))) return FALSE;
    }
    if (r) *r = w->update;
    return !IsRectEmpty(&w->update);
}

// Paints at once, parent first: the frame, then WM_PAINT when something is pending, then each
// child in turn. Hidden subtrees and those with redraw off are skipped, and on an unseen screen
// the pending areas are only settled.
static void update_tree(HWND h) {
    Wnd* w = get(h);
    if (!w || !(w->style & WS_VISIBLE) || !w->redraw) return;
    if (st().unseen) {
        settle(w);
        return;
    }
    if (w->nc_dirty) {
        nc_paint(w);
        if (!(w = get(h))) return;
    }
    if (!IsRectEmpty(&w->update) || w->internal_paint) {
        send(h, WM_PAINT, 0, 0);
        if (!(w = get(h))) return;
    }
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) update_tree(c);
}

BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    update_tree(hwnd);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Wnd* w = get(hwnd);
    if (!w || !ps) return nullptr;
    // The caret is hidden while the window paints, and fRestore tells EndPaint to show it again.
    bool caret_here = st().caret.hwnd == hwnd;
    if (caret_here) HideCaret(hwnd);
    if (w->nc_dirty) {
        nc_paint(w);
        if (!(w = get(hwnd))) return nullptr;
    }
    *ps = PAINTSTRUCT{};
    ps->rcPaint = w->update;
    bool erase = w->update_erase;
    // The update area is taken and cleared before WM_ERASEBKGND is sent, so anything invalidated
    // during painting starts a new update area.
    RECT clip = w->update;
    w->update = RECT{};
    w->update_erase = false;
    w->internal_paint = false;
    // A window that draws over its children has them drawn again after it.
    if (!(w->style & WS_CLIPCHILDREN))
        for (HWND c : w->children) {
            Wnd* cw = get(c);
            RECT i;
            // Each visible child overlapping the painted area gets its frame and that overlap
            // invalidated, with erase set.
            if (!cw || !(cw->style & WS_VISIBLE) || !IntersectRect(&i, &clip, &cw->wr)) continue;
            cw->nc_dirty = true;
            OffsetRect(&i, -cw->cr.left, -cw->cr.top);
            invalidate(cw, &i, true, true);
        }
    HDC dc = acquire(w, false, &clip);
    ps->hdc = dc;
    ps->fRestore = caret_here;
    if (erase) {
        // fErase is TRUE when WM_ERASEBKGND returned zero, meaning the background is still left
        // for the painter to erase.
        ps->fErase = send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    ReleaseDC(hwnd, ps->hdc);
    // The caret is shown again only if it still belongs to this window.
    if (ps->fRestore && st().caret.hwnd == hwnd) ShowCaret(hwnd);
    return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    Wnd* w = get(hwnd);
    if (!w) return FALSE;
    RECT box = client_box(w);
    // scroll and clip are in client coordinates and are cut to the client box; null means the
    // whole client area. The call moves the pixels, shifts the pending update area, invalidates
    // the uncovered strips, moves the children on a whole-area scroll, and moves the caret if it
    // lies in the area.
    RECT area = box, cl = box;
    if (scroll) IntersectRect(&area, scroll, &box);
    if (clip) IntersectRect(&cl, clip, &box);
    // The pixels move on the screen.
    {
        RECT a = area;
        POINT o = client_origin_screen(w);
        OffsetRect(&a, o.x, o.y);
        RECT c = cl;
        OffsetRect(&c, o.x, o.y);
        IntersectRect(&a, &a, &c);
        // Pixels move only where nothing covers them; a partly covered
        // area is drawn again instead.
        const std::vector<RECT> shown = visible_rects(w, a, false);
        // Pixels are copied only when the area shows as one whole piece. Otherwise the whole area
        // inside the clip is invalidated for repainting.
        if (shown.size() == 1 && shown[0] == a) {
            display::scroll(a, dx, dy);
        } else if (!IsRectEmpty(&a)) {
            RECT all = area;
            IntersectRect(&all, &all, &cl);
            invalidate(w, &all, true, false);
        }
    }
    // What was invalid moves with them.
    if (!IsRectEmpty(&w->update)) {
        RECT i;
        // The update area stays one rectangle: the moved part is added and the old part is kept.
        // An update of {0,0,10,10} scrolled by dy = 20 becomes {0,0,10,30}.
        if (IntersectRect(&i, &w->update, &area)) {
            RECT moved = i;
            OffsetRect(&moved, dx, dy);
            IntersectRect(&moved, &moved, &cl);
            UnionRect(&w->update, &w->update, &moved);
            paint_may_be_due();
        }
    }
    // Uncovered strips.
    RECT strip;
    // dx = 5 over an area from 0 to 100 invalidates the strip from 0 to 5, and dx = -5 the strip
    // from 95 to 100. A shift wider than the area invalidates all of it.
    if (dx > 0)
        strip = {area.left, area.top, std::min(area.right, area.left + dx), area.bottom};
    else if (dx < 0)
        strip = {std::max(area.left, area.right + dx), area.top, area.right, area.bottom};
    if (dx != 0) {
        IntersectRect(&strip, &strip, &cl);
        invalidate(w, &strip, true, false);
    }
    if (dy > 0)
        strip = {area.left, area.top, area.right, std::min(area.bottom, area.top + dy)};
    else if (dy < 0)
        strip = {area.left, std::max(area.top, area.bottom + dy), area.right, area.bottom};
    if (dy != 0) {
        IntersectRect(&strip, &strip, &cl);
        invalidate(w, &strip, true, false);
    }
    // Only a whole-area scroll moves the child windows. Each child gets WM_MOVE with its new
    // client corner, packed as two 16-bit words.
    if (!scroll) {
        std::vector<HWND> kids = w->children;
        for (HWND c : kids)
            if (Wnd* cw = get(c)) {
                OffsetRect(&cw->wr, dx, dy);
                OffsetRect(&cw->cr, dx, dy);
                send(c, WM_MOVE, 0, MAKELPARAM(WORD(cw->cr.left), WORD(cw->cr.top)));
            }
    }
    Caret& k = st().caret;
    if (k.hwnd == hwnd) {
        POINT p = k.pos;
        // The caret moves only when it lies inside the scrolled area. The clip rectangle is not
        // checked.
        if (PtInRect(&area, p)) {
            k.pos.x += dx;
            k.pos.y += dy;
        }
    }
    return TRUE;
}

// ---- Scroll bars of windows ----
static ScrollBar* bar_of(HWND hwnd, int bar) {
    // Only SB_HORZ and SB_VERT name a window's bar; any other value gives null.
    Wnd* w = get(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
    return &w->sb[bar];
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    ScrollBar* b = bar_of(hwnd, bar);
    if (!b) return 0;
    int old = b->pos;
    // Clamps into the range whichever way round min and max are: with the range 100..0, a pos of
    // 150 becomes 100. With redraw, the frame is only marked, and it is repainted when frames are
    // next painted.
    b->pos = std::clamp(pos, std::min(b->min, b->max), std::max(b->min, b->max));
    if (redraw) get(hwnd)->nc_dirty = true;
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    ScrollBar* b = bar_of(hwnd, bar);
    return b ? b->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    ScrollBar* b = bar_of(hwnd, bar);
    if (!b) return FALSE;
    // A range spanning more than 32767 in either direction is refused, and nothing changes.
    if (max - min > 32767 || min - max > 32767) return FALSE;
    b->min = min;
    b->max = max;
    b->pos = std::clamp(b->pos, std::min(min, max), std::max(min, max));
    Wnd* w = get(hwnd);
    // A range of nothing hides the bar, any other range shows it.
    bool hide = (min == max);
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    // Showing or hiding the bar changes the frame, so SWP_FRAMECHANGED has it recomputed and
    // repainted. Hiding sets only the hidden flag, while showing also sets the style bit.
    if (hide != b->hidden || !(w->style & flag)) {
        b->hidden = hide;
        if (!hide) w->style |= flag;
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    } else if (redraw) {
        w->nc_dirty = true;
    }
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
    ScrollBar* b = bar_of(hwnd, bar);
    if (!b) return FALSE;
    Wnd* w = get(hwnd);
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    // A bar that is hidden, or lacks its style bit, reports a range of 0..0.
    bool has = (w->style & flag) && !b->hidden;
    if (min) *min = has ? b->min : 0;
    if (max) *max = has ? b->max : 0;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    Wnd* w = get(hwnd);
    if (!w) return FALSE;
    for (int b = 0; b < 2; ++b) {
        // SB_BOTH covers both bars; any other value is compared with each bar index.
        if (!(bar == SB_BOTH || bar == b)) continue;
        w->sb[b].hidden = !show;
        if (show) w->style |= (b == SB_VERT ? WS_VSCROLL : WS_HSCROLL);
    }
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

}  // namespace qxplat

namespace qxplat::headless {

void set_unseen(bool unseen) {
    // Marks paint as due, so the next find_paint walk either settles the pending areas or looks
    // for windows to paint again.
    usr::st().unseen = unseen;
    usr::paint_may_be_due();
}

bool unseen() {
    return usr::st().unseen;
}

}  // namespace qxplat::headless
