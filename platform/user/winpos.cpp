// Placement: positions, sizes, z-order, showing, minimising and maximising.
#include <algorithm>
#include <cstring>

#include "user_impl.h"

namespace qxplat::usr {

// Applies a WINDOWPOS that WM_WINDOWPOSCHANGING has already seen: rect, z-order and visibility
// first, then the client rect, repaints and WM_WINDOWPOSCHANGED. Window and client rects share the
// parent's coordinate space, so a pure move shifts both by the same amount.
static void apply_pos(Wnd* w, WINDOWPOS wp) {
    HWND h = w->h;
    RECT old = w->wr;
    bool was_vis = (w->style & WS_VISIBLE) != 0;
    RECT nr = old;
    if (!(wp.flags & SWP_NOMOVE)) OffsetRect(&nr, wp.x - old.left, wp.y - old.top);
    if (!(wp.flags & SWP_NOSIZE)) {
        nr.right = nr.left + std::max(0, wp.cx);
        nr.bottom = nr.top + std::max(0, wp.cy);
    }
    Wnd* parent = get(w->parent);
    if (!(wp.flags & SWP_NOZORDER) && parent) link_child(parent, h, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW) {
        w->style |= WS_VISIBLE;
        paint_may_be_due();
    }
    // Hiding only clears the style bit; the area it exposes is invalidated below.
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    bool moved = nr.left != old.left || nr.top != old.top;
    bool sized =
        (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
    w->wr = nr;
    // A size change or SWP_FRAMECHANGED asks the window for its client area: WM_NCCALCSIZE gets
    // the new window rect, the old one and the old client rect, and the first entry on return
    // becomes the client rect.
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        RECT c[3] = {nr, old, w->cr};
        send(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&c[0]));
        // The handler may destroy the window, so it is looked up again by handle and the rest is
        // skipped if it is gone.
        if (!(w = get(h))) return;
        w->cr = c[0];
    } else if (moved) {
        OffsetRect(&w->cr, nr.left - old.left, nr.top - old.top);
    }
    bool now_vis = (w->style & WS_VISIBLE) != 0;
    if (!(wp.flags & SWP_NOREDRAW)) {
        // The parent's old area is exposed when a visible window moves, resizes or is hidden.
        if (was_vis && (moved || sized || !now_vis)) invalidate_parent_area(w, old);
        // Frame and client are repainted when a visible window moved, resized, just appeared or
        // had its frame changed; SWP_NOREDRAW suppresses both this and the parent invalidation.
        if (now_vis && (moved || sized || !was_vis || (wp.flags & SWP_FRAMECHANGED))) {
            w->nc_dirty = true;
            invalidate(w, nullptr, true, true);
        }
    }
    WINDOWPOS done = wp;
    done.x = nr.left;
    done.y = nr.top;
    done.cx = nr.right - nr.left;
    done.cy = nr.bottom - nr.top;
    send(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
}

// Positions w at nr, letting WM_WINDOWPOSCHANGING handlers alter the request first; a window
// destroyed by the handler is left alone.
void place(Wnd* w, RECT nr, UINT flags) {
    WINDOWPOS wp;
    wp.hwnd = w->h;
    wp.x = nr.left;
    wp.y = nr.top;
    wp.cx = nr.right - nr.left;
    wp.cy = nr.bottom - nr.top;
    wp.flags = flags;
    HWND h = w->h;
    send(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if ((w = get(h))) apply_pos(w, wp);
}

// Finds a free icon rectangle along the bottom of the parent's client area, or of the screen for a
// window without parent, filling rows left to right and then upward.
static RECT icon_slot(Wnd* w) {
    Wnd* p = get(w->parent);
    int pcx = p ? p->cr.right - p->cr.left : GetSystemMetrics(SM_CXSCREEN);
    int pcy = p ? p->cr.bottom - p->cr.top : GetSystemMetrics(SM_CYSCREEN);
    int sx = GetSystemMetrics(SM_CXICONSPACING), sy = GetSystemMetrics(SM_CYICONSPACING);
    int icx = GetSystemMetrics(SM_CXICON), icy = GetSystemMetrics(SM_CYICON);
    int cols = std::max(1, pcx / sx);
    for (int i = 0;; ++i) {
        // Icons are centred in their spacing cells: with a 640×480 area, spacing 75 and icon size
        // 32 there are 8 columns, and slot 9 lies at x = 75 + 21 = 96, y = 480 - 150 + 21 = 351.
        int x = (i % cols) * sx + (sx - icx) / 2;
        int y = pcy - (i / cols + 1) * sy + (sy - icy) / 2;
        RECT r{x, y, x + icx, y + icy};
        bool taken = false;
        if (p)
            for (HWND c : p->children) {
                Wnd* o = get(c);
                if (o && o != w && (o->style & WS_MINIMIZE) && o->wr == r) taken = true;
            }
        // After 1000 slots the current one is returned even if taken, which bounds the search.
        if (!taken || i > 1000) return r;
    }
}

static void do_minimize(Wnd* w) {
    if (w->style & WS_MINIMIZE) return;
    // A maximized window's rect is not its normal size, so the normal rect is saved only
    // otherwise; restore_max remembers to come back maximized.
    w->restore_max = (w->style & WS_MAXIMIZE) != 0;
    if (!(w->style & WS_MAXIMIZE)) w->normal = w->wr;
    w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    RECT r;
    // An icon_pos.x of -1 means no remembered icon position, so a free slot is searched for.
    if (w->icon_pos.x != -1) {
        r = {w->icon_pos.x, w->icon_pos.y, w->icon_pos.x + GetSystemMetrics(SM_CXICON),
             w->icon_pos.y + GetSystemMetrics(SM_CYICON)};
    } else {
        r = icon_slot(w);
    }
    place(w, r, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

static void do_maximize(Wnd* w) {
    HWND h = w->h;
    // The window is looked up again after get_minmax, so a window destroyed meanwhile is left
    // alone.
    MINMAXINFO mm = get_minmax(w);
    if (!(w = get(h))) return;
    // A minimized window's rect is its icon, kept in icon_pos for the next minimize; only a plain
    // window's rect becomes the normal rect.
    if (w->style & WS_MINIMIZE)
        w->icon_pos = {w->wr.left, w->wr.top};
    else if (!(w->style & WS_MAXIMIZE))
        w->normal = w->wr;
    w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    RECT r{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
           mm.ptMaxPosition.y + mm.ptMaxSize.y};
    place(w, r, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

static void do_restore(Wnd* w) {
    if (w->style & WS_MINIMIZE) {
        // Leaving the icon records its position, and a window minimized from maximized goes back
        // to maximized instead of to its normal rect.
        w->icon_pos = {w->wr.left, w->wr.top};
        if (w->restore_max) {
            do_maximize(w);
            return;
        }
    }
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return;
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    w->restore_max = false;
    place(w, w->normal, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// A candidate must be another top-level window that is visible, enabled and not being destroyed.
static bool can_take_activation(HWND c, HWND leaving) {
    Wnd* o = get(c);
    return c != leaving && o && !is_child(o) && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED) &&
           !o->destroying;
}

// The next top-level window to activate when h goes away or hides: the
// window the user came from, else its owner, else the topmost other one.
static HWND next_toplevel(HWND h) {
    Wnd* w = get(h);
    if (w && w->activated_from && can_take_activation(w->activated_from, h)) return w->activated_from;
    if (w && w->owner) {
        Wnd* o = get(w->owner);
        if (o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED) && !o->destroying) return o->h;
    }
    for (HWND c : desk()->children) {
        Wnd* o = get(c);
        if (c != h && o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED) && !o->destroying) return c;
    }
    return nullptr;
}

void activate_next(HWND h) {
    HWND n = next_toplevel(h);
    if (n)
        SetActiveWindow(n);
    else
        activate(nullptr, WA_INACTIVE);
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Wnd* w = get(hwnd);
    if (!w || hwnd == st().desktop) return FALSE;
    WINDOWPOS wp;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = after;
    // Under SWP_NOMOVE or SWP_NOSIZE the current values are filled in, so handlers and apply_pos
    // see the real rect.
    wp.x = (flags & SWP_NOMOVE) ? w->wr.left : x;
    wp.y = (flags & SWP_NOMOVE) ? w->wr.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? w->wr.right - w->wr.left : cx;
    wp.cy = (flags & SWP_NOSIZE) ? w->wr.bottom - w->wr.top : cy;
    wp.flags = flags;
    bool was_vis = (w->style & WS_VISIBLE) != 0;
    if ((flags & SWP_SHOWWINDOW) && !was_vis) send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if ((flags & SWP_HIDEWINDOW) && was_vis) send(hwnd, WM_SHOWWINDOW, FALSE, 0);
    // Each message may destroy the window: before applying, that fails the call; after applying,
    // it still counts as success.
    if (!(w = get(hwnd))) return FALSE;
    send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!(w = get(hwnd))) return FALSE;
    apply_pos(w, wp);
    if (!(w = get(hwnd))) return TRUE;
    // Only top-level windows take part in activation: hiding the active one passes activation on,
    // otherwise a visible window is activated unless SWP_NOACTIVATE.
    if (!is_child(w)) {
        if ((flags & SWP_HIDEWINDOW) && st().active == hwnd)
            activate_next(hwnd);
        else if (!(flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE))
            SetActiveWindow(hwnd);
    }
    return TRUE;
}

// A false repaint becomes SWP_NOREDRAW, so neither the old nor the new area is invalidated;
// z-order and activation stay untouched.
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, cx, cy,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    Wnd* w = get(hwnd);
    if (!w || hwnd == st().desktop) return FALSE;
    // The return value is the visibility before the call, for every command.
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool top = !is_child(w);
    // Acts only when visibility differs: sends WM_SHOWWINDOW, then runs WM_WINDOWPOSCHANGING and
    // apply_pos with the rect kept as it is.
    auto show = [&](bool on) {
        Wnd* x = get(hwnd);
        if (!x) return;
        bool vis = (x->style & WS_VISIBLE) != 0;
        if (on == vis) return;
        send(hwnd, WM_SHOWWINDOW, on, 0);
        if (!(x = get(hwnd))) return;
        WINDOWPOS wp;
        wp.hwnd = hwnd;
        wp.x = x->wr.left;
        wp.y = x->wr.top;
        wp.cx = x->wr.right - x->wr.left;
        wp.cy = x->wr.bottom - x->wr.top;
        wp.flags =
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (on ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if ((x = get(hwnd))) apply_pos(x, wp);
    };
    switch (cmd) {
        case SW_HIDE: {
            if (!was) return FALSE;
            show(false);
            HWND f = st().focus;
            // Focus inside the hidden window moves to the parent of a child window and is cleared
            // for a top-level one.
            if (f && (f == hwnd || IsChild(hwnd, f))) SetFocus(top ? nullptr : GetParent(hwnd));
            if (top && st().active == hwnd) activate_next(hwnd);
            break;
        }
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: {
            // Minimizing first places the window at its icon, so showing it afterwards reveals the
            // icon rather than the old rect.
            do_minimize(w);
            show(true);
            if (top) {
                if (cmd == SW_SHOWMINIMIZED)
                    SetActiveWindow(hwnd);
                else if (cmd == SW_MINIMIZE && st().active == hwnd)
                    activate_next(hwnd);
            }
            HWND f = st().focus;
            if (f && IsChild(hwnd, f)) SetFocus(hwnd);
            break;
        }
        case SW_SHOWMAXIMIZED:
            do_maximize(w);
            show(true);
            if (top) SetActiveWindow(hwnd);
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWNOACTIVATE:
        case SW_SHOWDEFAULT:
            do_restore(w);
            show(true);
            if (top && cmd != SW_SHOWNOACTIVATE) SetActiveWindow(hwnd);
            break;
        case SW_SHOW:
            show(true);
            if (top) SetActiveWindow(hwnd);
            break;
        case SW_SHOWNA:
            show(true);
            break;
        default:
            return was;
    }
    return was;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
    Wnd* w = get(hwnd);
    if (!w || !wp) return FALSE;
    wp->flags = w->restore_max ? 2 : 0;
    wp->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                  : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                             : SW_SHOWNORMAL;
    wp->ptMinPosition = w->icon_pos;
    wp->ptMaxPosition = {-1, -1};
    // While minimized or maximized the saved normal rect is reported, otherwise the current rect,
    // so the result describes the restored size.
    wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->wr;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    Wnd* w = get(hwnd);
    if (!w || !wp) return FALSE;
    w->icon_pos = wp->ptMinPosition;
    // While minimized or maximized only the saved normal rect changes, taking effect on restore; a
    // plain window moves at once.
    if (w->style & (WS_MINIMIZE | WS_MAXIMIZE))
        w->normal = wp->rcNormalPosition;
    else
        place(w, wp->rcNormalPosition, SWP_NOZORDER | SWP_NOACTIVATE);
    // The show command comes last, so it starts from the new normal rect and icon position; its
    // result is not passed on.
    ShowWindow(hwnd, int(wp->showCmd));
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* r) {
    Wnd* w = get(hwnd);
    if (!w || !r) return FALSE;
    *r = window_rect_screen(w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* r) {
    Wnd* w = get(hwnd);
    if (!w || !r) return FALSE;
    *r = {0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
    return TRUE;
}

// Grows a client rect into a window rect: the frame on every side, then caption and menu on top
// only. With frame 4, caption 18 and menu 19, {0,0,100,50} becomes {-4,-41,104,54}.
BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exstyle) {
    if (!r) return FALSE;
    int f = frame_width(style, exstyle);
    InflateRect(r, f, f);
    r->top -= caption_height(style);
    if (menu) r->top -= GetSystemMetrics(SM_CYMENU);
    return TRUE;
}

BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(r, style, menu, 0);
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    Wnd* w = get(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = client_origin_screen(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    Wnd* w = get(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = client_origin_screen(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

// A null handle stands for the screen, whose origin is (0, 0); points shift by the difference of
// the two client origins.
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Wnd* w = get(from);
        if (!w) return 0;
        a = client_origin_screen(w);
    }
    if (to) {
        Wnd* w = get(to);
        if (!w) return 0;
        b = client_origin_screen(w);
    }
    for (UINT i = 0; i < count; ++i) {
        pts[i].x += a.x - b.x;
        pts[i].y += a.y - b.y;
    }
    // The shift is returned packed, x in the low word and y in the high word, each cut to 16 bits:
    // (6, 15) gives 0x000F0006.
    return int(MAKELONG(WORD(a.x - b.x), WORD(a.y - b.y)));
}

}  // namespace qxplat
