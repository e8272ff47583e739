// Windows: creation, destruction, the tree, z-order, placement, text,
// properties and enumeration.
#include <algorithm>
#include <climits>
#include <cstring>

#include "user_impl.h"

namespace qxplat::usr {

// Tests only the WS_CHILD style bit, not where the window sits in the tree; a null window is not a
// child.
bool is_child(const Wnd* w) {
    return w && (w->style & WS_CHILD);
}
// True for every window whose parent is the desktop, whether overlapped or pop-up; the desktop
// itself has another parent value and fails.
bool is_toplevel(const Wnd* w) {
    return w && w->parent == st().desktop;
}

// WS_CAPTION is two style bits and both must be set, so WS_DLGFRAME alone gives no caption; the
// border height is taken off because the caption's bottom line shares the frame's border.
int caption_height(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER)
                                              : 0;
}

// The first match wins: a thick frame, then a dialog frame (the modal extended style, or
// WS_DLGFRAME without WS_BORDER), then a thin border. For WS_CAPTION without WS_THICKFRAME the
// dialog test fails because both caption bits are set, so the thin border width is used.
int frame_width(DWORD style, DWORD exstyle) {
    if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((exstyle & WS_EX_DLGMODALFRAME) || (style & (WS_CAPTION)) == WS_DLGFRAME)
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

bool has_menu_bar(const Wnd* w) {
    return w && !(w->style & WS_CHILD) && w->menu;
}

RECT nc_client_from_window(const Wnd* w, const RECT& wr) {
    RECT c = wr;
    // A minimised window has an empty client area at its window's top-left corner.
    if (w->style & WS_MINIMIZE) return {wr.left, wr.top, wr.left, wr.top};
    int f = frame_width(w->style, w->exstyle);
    InflateRect(&c, -f, -f);
    c.top += caption_height(w->style);
    if (has_menu_bar(w)) c.top += GetSystemMetrics(SM_CYMENU);
    if ((w->style & WS_VSCROLL) && !w->sb[SB_VERT].hidden) c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if ((w->style & WS_HSCROLL) && !w->sb[SB_HORZ].hidden) c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // Each edge is clamped so a window too small for its frame gets an empty, never an inverted,
    // client rectangle.
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

// cr is kept in the parent's client coordinates, so adding each cr origin up the chain yields
// screen coordinates. The desktop's own origin is not added, and a stale parent handle ends the
// sum early.
POINT client_origin_screen(const Wnd* w) {
    POINT p{0, 0};
    while (w && w->h != st().desktop) {
        p.x += w->cr.left;
        p.y += w->cr.top;
        w = get(w->parent);
    }
    return p;
}

// A null window gives 0,0. Otherwise the window rectangle's offset is added to the parent's client
// origin on the screen.
POINT window_origin_screen(const Wnd* w) {
    POINT p{0, 0};
    if (!w) return p;
    Wnd* par = get(w->parent);
    if (par) p = client_origin_screen(par);
    p.x += w->wr.left;
    p.y += w->wr.top;
    return p;
}

RECT window_rect_screen(const Wnd* w) {
    POINT o = window_origin_screen(w);
    return {o.x, o.y, o.x + (w->wr.right - w->wr.left), o.y + (w->wr.bottom - w->wr.top)};
}

RECT client_rect_screen(const Wnd* w) {
    POINT o = client_origin_screen(w);
    return {o.x, o.y, o.x + (w->cr.right - w->cr.left), o.y + (w->cr.bottom - w->cr.top)};
}

// True only when the walk reaches the desktop with every window on the way visible, the desktop
// included. A broken chain (a stale parent) counts as not visible.
bool visible_chain(const Wnd* w) {
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (w->h == st().desktop) return true;
        w = get(w->parent);
    }
    return false;
}

// Climbs to the ancestor whose parent is the desktop. A stale handle gives null.
HWND toplevel_of(HWND h) {
    Wnd* w = get(h);
    while (w && w->parent && w->parent != st().desktop) w = get(w->parent);
    return w ? w->h : nullptr;
}

// wr_parent is in the parent's client coordinates. For a top-level window these are treated as
// screen coordinates, because each sibling's wr is compared with them directly.
void invalidate_parent_area(Wnd* w, const RECT& wr_parent) {
    Wnd* p = get(w->parent);
    if (!p) return;
    if (p->h == st().desktop) {
        // Uncovered screen: the desktop shows again and the windows below
        // repaint.
        RECT sr = wr_parent;
        // Nothing is drawn while unseen is set, but the sibling windows are still invalidated.
        if (!st().unseen)
            for (const RECT& r : desktop_rects(sr)) display::fill(r, r, GetSysColor(COLOR_BACKGROUND));
        for (HWND c : p->children) {
            if (c == w->h) continue;
            Wnd* o = get(c);
            if (!o || !(o->style & WS_VISIBLE)) continue;
            RECT i;
            if (IntersectRect(&i, &sr, &o->wr)) {
                // The overlap is moved from the desktop's coordinates into the sibling's client
                // coordinates by taking off its client origin.
                OffsetRect(&i, -o->cr.left, -o->cr.top);
                invalidate(o, &i, true, true);
                // Assigning through PaintFlag also calls paint_may_be_due, so the frame gets drawn
                // again.
                o->nc_dirty = true;
            }
        }
        return;
    }
    RECT r = wr_parent;  // the parent's client coordinates
    invalidate(p, &r, true, true);
}

// Siblings in z-order, the topmost first: windows marked WS_EX_TOPMOST stay
// above the others, so the top of a window without the mark lies below them.
void link_child(Wnd* parent, HWND h, HWND after) {
    auto& v = parent->children;
    // Any existing entry is removed first, so linking a window that is already listed moves it
    // instead of duplicating it.
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
    Wnd* w = get(h);
    if (w && after == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
    if (w && after == HWND_NOTOPMOST) w->exstyle &= ~WS_EX_TOPMOST;
    const bool topmost = w && (w->exstyle & WS_EX_TOPMOST);
    // band_end marks where a window may go at the highest. A topmost window may go to the very
    // front; a plain one goes past the leading run of topmost siblings, and the scan stops at a
    // stale handle.
    auto band_end = v.begin();
    if (!topmost)
        while (band_end != v.end() && get(*band_end) && (get(*band_end)->exstyle & WS_EX_TOPMOST)) ++band_end;
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        v.insert(band_end, h);
    } else if (after == HWND_BOTTOM) {
        v.push_back(h);
    } else {
        // Example: with children [T1, T2, A] where T1 and T2 are topmost, a plain window placed
        // after T1 would land inside the band, because it+1 is index 1 and band_end is index 2. It
        // goes to index 2 instead, in front of A. An unknown 'after' handle is handled the same
        // way.
        auto it = std::find(v.begin(), v.end(), after);
        if (it == v.end() || it + 1 < band_end)
            v.insert(band_end, h);
        else
            v.insert(it + 1, h);
    }
}

static void unlink_child(Wnd* parent, HWND h) {
    if (!parent) return;
    auto& v = parent->children;
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
}

static bool is_default(int v) {
    // Any of these three values asks for a default position or size.
    return v == CW_USEDEFAULT || v == 0x8000 || v == INT_MIN;
}

// Counts overlapped windows placed by default. Their positions cycle through 8 diagonal steps.
static int cascade_slot = 0;
void place(Wnd* w, RECT nr, UINT flags);

// Sends WM_GETMINMAXINFO with the defaults filled in.
MINMAXINFO get_minmax(Wnd* w) {
    MINMAXINFO mm;
    RECT area;
    Wnd* p = get(w->parent);
    // The maximised size is the parent's client area plus one frame width on each side, with the
    // position at -f, -f, so the frame falls outside that area. The handler of WM_GETMINMAXINFO
    // may change any field before it is returned.
    if (p) area = {0, 0, p->cr.right - p->cr.left, p->cr.bottom - p->cr.top};
    int f = frame_width(w->style, w->exstyle);
    mm.ptMaxSize = {area.right + 2 * f, area.bottom + 2 * f};
    mm.ptMaxPosition = {-f, -f};
    mm.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mm.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) + 2 * f, GetSystemMetrics(SM_CYSCREEN) + 2 * f};
    send(w->h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    return mm;
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

HWND CreateWindowEx(DWORD exstyle, const char* clsname, const char* title, DWORD style, int x, int y, int cx,
                    int cy, HWND parent, HMENU menu_or_id, HINSTANCE inst, void* param) {
    Wnd* d = desk();
    Class* cls = find_class(clsname, inst);
    // An unknown class fails before anything is allocated.
    if (!cls) return nullptr;
    Wnd* pw = nullptr;
    HWND owner = nullptr;
    // A child needs a live parent that is not being destroyed. For any other window the parent is
    // the desktop, and the given handle only supplies the owner, which is its top-level ancestor.
    if (style & WS_CHILD) {
        pw = get(parent);
        if (!pw || pw->destroying) return nullptr;
    } else {
        pw = d;
        if (parent) {
            if (!get(parent)) return nullptr;
            owner = toplevel_of(parent);
        }
        // Overlapped windows always have a caption and clip their siblings.
        if (!(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    }
    auto up = std::make_unique<Wnd>();
    Wnd* w = up.get();
    w->h = new_handle_value();
    w->cls = cls;
    w->proc = cls->proc;
    // Visible, minimised and maximised are left out of the stored style. They are applied by
    // ShowWindow once creation's messages are done.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exstyle = exstyle;
    w->parent = pw->h;
    w->owner = owner;
    paint_may_be_due();
    w->inst = inst;
    w->extra.assign(size_t(cls->wnd_extra), 0);
    if (title) w->text = title;
    // The HMENU argument is a child's id, but a top-level window's menu bar.
    if (style & WS_CHILD)
        w->id = handle_id(menu_or_id);
    else
        w->menu = menu_or_id;
    // Default place and size.
    int pcx = pw->cr.right - pw->cr.left, pcy = pw->cr.bottom - pw->cr.top;
    // Example: if a step is 22, the fifth default overlapped window (slot 4) goes to 88,88. In a
    // 640 x 480 parent its default size is 480 x 360.
    if (!(style & (WS_CHILD | WS_POPUP))) {
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        if (is_default(x)) {
            x = y = (cascade_slot % 8) * step;
            ++cascade_slot;
        }
        if (is_default(cx)) {
            cx = pcx * 3 / 4;
            cy = pcy * 3 / 4;
        }
    }
    // A default x also resets y, and a default cx also resets cy. Negative sizes become 0.
    if (is_default(x)) x = y = 0;
    if (is_default(y)) y = 0;
    if (is_default(cx)) cx = cy = 0;
    if (is_default(cy)) cy = 0;
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    w->wr = {x, y, x + cx, y + cy};
    w->normal = w->wr;
    w->cr = nc_client_from_window(w, w->wr);
    HWND h = w->h;
    // The window is stored and linked before any message is sent, so get(h) works inside the
    // handlers.
    st().windows[handle_id(h)] = std::move(up);
    cls->windows++;
    link_child(pw, h, HWND_TOP);

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = inst;
    cs.hMenu = menu_or_id;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = cx;
    cs.cy = cy;
    cs.style = LONG(style);
    cs.lpszName = title;
    cs.lpszClass = clsname;
    cs.dwExStyle = exstyle;

    if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
        MINMAXINFO mm = get_minmax(w);
        // Any sent message may destroy the window, so it is looked up again after each send; a
        // null result means creation ends with null.
        if (!(w = get(h))) return nullptr;
        // The upper bound is raised to at least the minimum so that std::clamp always gets lo <=
        // hi.
        int ncx =
            std::clamp(cx, int(mm.ptMinTrackSize.x), std::max(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x));
        int ncy =
            std::clamp(cy, int(mm.ptMinTrackSize.y), std::max(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y));
        if (!(style & WS_CHILD) || (style & WS_THICKFRAME)) {
            cx = ncx;
            cy = ncy;
        }
        w->wr = {x, y, x + cx, y + cy};
        w->normal = w->wr;
        w->cr = nc_client_from_window(w, w->wr);
        cs.cx = cx;
        cs.cy = cy;
    }
    // WM_NCCREATE returning 0, or WM_CREATE returning -1, destroys the half-made window and fails
    // the call.
    if (!send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!(w = get(h))) return nullptr;
    NCCALCSIZE_PARAMS nc;
    nc.rgrc[0] = w->wr;
    // Only rgrc[0] is filled in: it holds the window rectangle going in, and whatever the handler
    // leaves there becomes the client rectangle.
    send(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&nc.rgrc[0]));
    if (!(w = get(h))) return nullptr;
    w->cr = nc.rgrc[0];
    if (send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!(w = get(h))) return nullptr;
    // Marked created before WM_SIZE and WM_MOVE are sent.
    w->created = true;
    send(h, WM_SIZE, SIZE_RESTORED,
         MAKELPARAM(WORD(w->cr.right - w->cr.left), WORD(w->cr.bottom - w->cr.top)));
    if (!(w = get(h))) return nullptr;
    send(h, WM_MOVE, 0, MAKELPARAM(WORD(w->cr.left), WORD(w->cr.top)));
    if (!(w = get(h))) return nullptr;
    // The message tells the parent about the new child: its low word is WM_CREATE and its high
    // word the child id.
    if ((style & WS_CHILD) && !(exstyle & WS_EX_NOPARENTNOTIFY))
        send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, WORD(w->id)), reinterpret_cast<LPARAM>(h));
    if (!IsWindow(h)) return nullptr;
    // A window asked to be both minimised and visible is shown minimised without being activated.
    // The final show is skipped if minimising already made it visible.
    if (style & WS_MINIMIZE)
        ShowWindow(h, (style & WS_VISIBLE) ? SW_SHOWMINNOACTIVE : SW_MINIMIZE);
    else if (style & WS_MAXIMIZE)
        ShowWindow(h, SW_SHOWMAXIMIZED);
    if (!IsWindow(h)) return nullptr;
    if ((style & WS_VISIBLE) && !(get(h)->style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : nullptr;
}

HWND CreateWindow(const char* cls, const char* title, DWORD style, int x, int y, int cx, int cy, HWND parent,
                  HMENU menu_or_id, HINSTANCE inst, void* param) {
    return CreateWindowEx(0, cls, title, style, x, y, cx, cy, parent, menu_or_id, inst, param);
}

// The parent gets WM_DESTROY before its children, depth first. The list of children is copied
// because handlers may change it, and each child is marked destroying before its message is sent.
static void send_destroy(HWND h) {
    send(h, WM_DESTROY, 0, 0);
    Wnd* w = get(h);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (Wnd* cw = get(c)) {
            cw->destroying = true;
            send_destroy(c);
        }
}

// This runs in the opposite order to send_destroy: children are freed first, so each child gets
// WM_NCDESTROY before its parent does.
static void free_window(HWND h) {
    Wnd* w = get(h);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) free_window(c);
    if (!(w = get(h))) return;
    send(h, WM_NCDESTROY, 0, 0);
    if (!(w = get(h))) return;
    on_window_destroyed(h);
    // The menu bar is destroyed only for non-child windows, since a child's HMENU argument was its
    // id.
    if (w->menu && !(w->style & WS_CHILD)) destroy_menu_tree(w->menu);
    if (w->sysmenu) destroy_menu_tree(w->sysmenu);
    unlink_child(get(w->parent), h);
    if (w->cls) w->cls->windows--;
    // The handle's cache slot is cleared so later lookups of this handle fall through to
    // find_window. Erasing the entry frees the Wnd.
    if (State::Found& f = st().found[handle_id(h) & (st().found.size() - 1)]; f.id == handle_id(h)) f = {};
    st().windows.erase(handle_id(h));
}

BOOL DestroyWindow(HWND hwnd) {
    Wnd* w = get(hwnd);
    // The desktop cannot be destroyed. A second call while a window is already being destroyed
    // returns TRUE and does nothing more.
    if (!w || hwnd == st().desktop) return FALSE;
    if (w->destroying) return TRUE;  // already on its way
    w->destroying = true;
    // Owned windows go first.
    if (!(w->style & WS_CHILD)) {
        std::vector<HWND> owned;
        for (auto& [id, o] : st().windows)
            if (o->owner == hwnd && !o->destroying) owned.push_back(o->h);
        for (HWND o : owned) DestroyWindow(o);
    }
    if (!(w = get(hwnd))) return TRUE;
    Wnd* parent = get(w->parent);
    // The parent is not notified when it is itself being destroyed.
    if (is_child(w) && !(w->exstyle & WS_EX_NOPARENTNOTIFY) && parent && !parent->destroying)
        send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, WORD(w->id)), reinterpret_cast<LPARAM>(hwnd));
    if (!(w = get(hwnd))) return TRUE;
    // The window is hidden first, so the area of its parent it covered gets repainted.
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        invalidate_parent_area(w, w->wr);
    }
    // Focus is dealt with before WM_DESTROY is sent.
    focus_window_destroyed(w);
    if (!(w = get(hwnd))) return TRUE;
    send_destroy(hwnd);
    if (!(w = get(hwnd))) return TRUE;
    parent = get(w->parent);
    if (parent && is_mdi_client(parent)) mdi_child_destroyed(parent, hwnd);
    free_window(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    // The desktop counts as a window here, although it is handled apart from the other windows;
    // null gives FALSE.
    return get(hwnd) && hwnd != st().desktop ? TRUE : (hwnd && hwnd == st().desktop);
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Wnd* w = get(hwnd);
    // The walk continues only through windows with WS_CHILD, so a pop-up, or anything inside one,
    // is never a child of the pop-up's owner.
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == parent) return TRUE;
        w = get(w->parent);
    }
    return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Wnd* w = get(hwnd);
    return w && visible_chain(w);
}

// Only the window's own flag is checked; a disabled parent does not make the window report
// disabled.
BOOL IsWindowEnabled(HWND hwnd) {
    Wnd* w = get(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd) {
    Wnd* w = get(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    Wnd* w = get(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Wnd* w = get(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    // The return value is the previous disabled state, not success. When the state does not
    // change, no message is sent.
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        send(hwnd, WM_ENABLE, TRUE, 0);
    } else if (!enable && !was_disabled) {
        // WM_CANCELMODE goes out before the style changes, and its handler may destroy the window,
        // in which case the call returns FALSE.
        send(hwnd, WM_CANCELMODE, 0, 0);
        if (!(w = get(hwnd))) return FALSE;
        w->style |= WS_DISABLED;
        // The keyboard stays with the window around a disabled child (a
        // dialog passes it on to its next control), not with nobody.
        HWND f = st().focus;
        if (f && (f == hwnd || IsChild(hwnd, f))) {
            Wnd* p = is_child(w) ? get(w->parent) : nullptr;
            SetFocus(p && !p->destroying && !(p->style & WS_DISABLED) ? p->h : nullptr);
        }
        if (!(w = get(hwnd))) return FALSE;
        // A capture held by the window or any of its descendants is released before
        // WM_ENABLE(FALSE) is sent.
        if (st().capture && (st().capture == hwnd || IsChild(hwnd, st().capture))) ReleaseCapture();
        send(hwnd, WM_ENABLE, FALSE, 0);
    }
    return was_disabled;
}

}  // namespace qxplat
