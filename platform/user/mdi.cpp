// Multiple-document windows: the client window class "MDIClient", its
// children, the frame and child default procedures, arranging.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "user_impl.h"

namespace qxplat::usr {

// Per-client state for an MDI client window, owned through the client's Wnd::mdi and created on
// WM_NCCREATE. A child's id is always first_id plus its index in kids, so kids must stay dense;
// the window-menu commands and the frame's WM_COMMAND handling rely on that match.
struct MdiClient {
    HMENU window_menu = nullptr;
    UINT first_id = 0;
    HWND active = nullptr;
    HWND maximized = nullptr;
    std::vector<HWND> kids;  // in child-id order
    bool list_in_menu = false;
    std::string frame_title;
    bool frame_title_known = false;
    // Remembered so the system-menu popup and restore item are taken out of the menu they were put
    // into, even after the frame's menu has been replaced.
    HMENU max_menu = nullptr;  // frame menu carrying the child's system menu
};

void MdiDeleter::operator()(MdiClient* p) const {
    delete p;
}

bool is_mdi_client(const Wnd* w) {
    return w && w->mdi != nullptr;
}

bool is_mdi_child(const Wnd* w) {
    if (!w || !(w->style & WS_CHILD)) return false;
    return is_mdi_client(get(w->parent));
}

static MdiClient* client_data(HWND client) {
    Wnd* w = get(client);
    return w ? w->mdi.get() : nullptr;
}

static HWND frame_of(HWND client) {
    return GetParent(client);
}

// Removes every item whose id lies in the child-id range [first_id, first_id + 0x1000), then a
// trailing separator if one is left at the end.
static void remove_window_list(MdiClient* d) {
    if (!d->window_menu || !d->list_in_menu) return;
    int n = GetMenuItemCount(d->window_menu);
    // Walks backwards so deleting by position does not shift the items still to be checked.
    for (int i = n - 1; i >= 0; --i) {
        UINT id = GetMenuItemID(d->window_menu, i);
        if (id >= d->first_id && id < d->first_id + 0x1000)
            DeleteMenu(d->window_menu, UINT(i), MF_BYPOSITION);
    }
    n = GetMenuItemCount(d->window_menu);
    if (n > 0 && (GetMenuState(d->window_menu, UINT(n - 1), MF_BYPOSITION) & MF_SEPARATOR))
        DeleteMenu(d->window_menu, UINT(n - 1), MF_BYPOSITION);
    d->list_in_menu = false;
}

// Rebuilds the window-menu list from scratch: a separator, then up to nine entries "&1 title" to
// "&9 title", with the active child checked.
static void rebuild_window_list(HWND client) {
    MdiClient* d = client_data(client);
    if (!d) return;
    remove_window_list(d);
    if (!d->window_menu || !IsMenu(d->window_menu)) return;
    bool any = false;
    // Only the first nine children are listed, so each can take a single-digit mnemonic.
    for (size_t i = 0; i < d->kids.size() && i < 9; ++i) {
        Wnd* c = get(d->kids[i]);
        if (!c) continue;
        if (!any) {
            AppendMenu(d->window_menu, MF_SEPARATOR, 0, nullptr);
            any = true;
        }
        std::string t = "&" + std::to_string(i + 1) + " " + c->text;
        // The item id is first_id + i, the same as the child's own id, so DefFrameProc can map a
        // menu command straight back to kids[id - first_id].
        AppendMenu(d->window_menu, MF_STRING | (d->kids[i] == d->active ? MF_CHECKED : 0), d->first_id + i,
                   t.c_str());
    }
    d->list_in_menu = any;
}

// The frame's text is cached once as the base title; a maximised child with a title is then
// appended, e.g. base "Editor" and child "a.txt" give "Editor - [a.txt]".
static void set_frame_title(HWND client) {
    MdiClient* d = client_data(client);
    Wnd* f = get(frame_of(client));
    if (!d || !f) return;
    if (!d->frame_title_known) {
        d->frame_title = f->text;
        d->frame_title_known = true;
    }
    std::string t = d->frame_title;
    if (Wnd* c = get(d->maximized))
        if (!c->text.empty()) t += " - [" + c->text + "]";
    f->text = t;
    f->nc_dirty = true;
}

// Moves the frame-menu decorations for a maximised child: it first clears any old ones, then, when
// on is set, puts the child's system menu first as a bitmap popup and a right-justified SC_RESTORE
// item last.
static void show_max_in_menu(HWND client, HWND child, bool on) {
    MdiClient* d = client_data(client);
    HWND frame = frame_of(client);
    Wnd* f = get(frame);
    if (!d || !f) return;
    if (d->max_menu && IsMenu(d->max_menu)) {
        Menu* m = menu_of(d->max_menu);
        // RemoveMenu only detaches the popup, because that submenu is the child's own system menu
        // and must survive.
        if (m && !m->items.empty() && (m->items.front().flags & MF_BITMAP) && m->items.front().sub)
            RemoveMenu(d->max_menu, 0, MF_BYPOSITION);
        if (m && !m->items.empty() && (m->items.back().flags & MF_BITMAP) && m->items.back().id == SC_RESTORE)
            DeleteMenu(d->max_menu, UINT(m->items.size() - 1), MF_BYPOSITION);
    }
    d->max_menu = nullptr;
    if (on && f->menu) {
        HMENU sys = GetSystemMenu(child, FALSE);
        if (sys) {
            InsertMenu(f->menu, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, handle_id(sys), nullptr);
            AppendMenu(f->menu, MF_BITMAP | MF_HELP, SC_RESTORE, nullptr);
            d->max_menu = f->menu;
        }
    }
    // Updated before the title refresh so set_frame_title sees the new maximised child, or none.
    d->maximized = on ? child : nullptr;
    set_frame_title(client);
    DrawMenuBar(frame);
}

// The old child is told it is deactivating before the new one is told it is activating; both get
// the pair (old, child).
static void mdi_activate(HWND client, HWND child) {
    MdiClient* d = client_data(client);
    if (!d) return;
    HWND old = d->active;
    if (old == child) return;
    // A null child is allowed and means no child is active.
    if (child && !IsWindow(child)) return;
    // Read before the switch so a maximised state can be carried over to the newly active child.
    bool was_max = old && IsZoomed(old);
    d->active = child;
    if (old && IsWindow(old)) {
        send(old, WM_NCACTIVATE, FALSE, 0);
        send(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    // Sending to the old child can destroy the client, so its data is fetched again before further
    // use.
    if (!(d = client_data(client))) return;
    if (child && IsWindow(child) && d->active == child) {
        // Keeps one child maximised across the switch: the new child is maximised and the old one
        // is restored without being activated.
        if (was_max && !IsZoomed(child)) {
            ShowWindow(child, SW_SHOWMAXIMIZED);
            if (old && IsWindow(old) && IsZoomed(old)) ShowWindow(old, SW_SHOWNOACTIVATE);
        }
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        send(child, WM_NCACTIVATE, TRUE, 0);
        send(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        // Focus moves to the child only when it was nowhere, on the client, on the frame, or in
        // the old child, and only while the client's top-level window is active.
        HWND f = GetFocus();
        if (IsWindow(child) &&
            (!f || f == client || f == old || (old && IsChild(old, f)) || f == frame_of(client)) &&
            GetActiveWindow() == toplevel_of(client))
            SetFocus(child);
    } else if (!child) {
        HWND f = GetFocus();
        // With no active child left, focus held by the old child falls back to the client.
        if (f && old && (f == old || IsChild(old, f))) SetFocus(client);
    }
    rebuild_window_list(client);
}

// Sends WM_CHILDACTIVATE only when the child is not already active; DefMDIChildProc turns that
// message into mdi_activate.
void mdi_child_activated_by_click(HWND child) {
    Wnd* c = get(child);
    if (!c) return;
    MdiClient* d = client_data(c->parent);
    if (d && d->active != child) send(child, WM_CHILDACTIVATE, 0, 0);
}

// Children in z-order, topmost first; optionally without minimised ones.
static std::vector<HWND> z_kids(HWND client, bool skip_iconic, bool skip_disabled = false) {
    std::vector<HWND> r;
    Wnd* cw = get(client);
    if (!cw) return r;
    for (HWND h : cw->children) {
        Wnd* w = get(h);
        // Skips windows that are being destroyed or are hidden, so they are never chosen for
        // activation or arranging.
        if (!w || !is_mdi_child(w) || w->destroying || !(w->style & WS_VISIBLE)) continue;
        if (skip_iconic && (w->style & WS_MINIMIZE)) continue;
        if (skip_disabled && (w->style & WS_DISABLED)) continue;
        r.push_back(h);
    }
    return r;
}

// Removes the child from kids by moving the last child into its slot, which keeps ids dense. For
// example, with kids [A,B,C] holding ids 100, 101 and 102, destroying A leaves [C,B] and C takes
// id 100.
void mdi_child_destroyed(Wnd* client, HWND child) {
    HWND ch = client->h;
    MdiClient* d = client->mdi.get();
    auto& k = d->kids;
    auto it = std::find(k.begin(), k.end(), child);
    if (it != k.end()) {
        size_t idx = size_t(it - k.begin());
        // The last child takes over the leaving child's id.
        if (idx + 1 < k.size()) {
            HWND last = k.back();
            k[idx] = last;
            k.pop_back();
            if (Wnd* lw = get(last)) lw->id = d->first_id + idx;
        } else {
            k.pop_back();
        }
    }
    bool was_max = d->maximized == child;
    // The destroyed child's system menu must leave the frame menu before that menu is redrawn.
    if (was_max) show_max_in_menu(ch, nullptr, false);
    if (!(d = client_data(ch))) return;
    if (d->active == child) {
        d->active = nullptr;
        HWND next = nullptr;
        // The next child to activate is the topmost visible one left; it is maximised first if the
        // destroyed child was maximised.
        for (HWND h : z_kids(ch, false))
            if (h != child) {
                next = h;
                break;
            }
        if (next) {
            if (was_max) ShowWindow(next, SW_SHOWMAXIMIZED);
            mdi_activate(ch, next);
        } else {
            HWND f = GetFocus();
            // With no children left, focus inside the destroyed child moves to the client.
            if (f && (f == child || IsChild(child, f))) SetFocus(ch);
        }
    }
    rebuild_window_list(ch);
}

// Any of these three values in MDICREATESTRUCT means "choose a default".
static bool is_default(int v) {
    return v == CW_USEDEFAULT || v == 0x8000 || v == int(0x80000000u);
}

static HWND mdi_create(HWND client, const MDICREATESTRUCT* mcs) {
    MdiClient* d = client_data(client);
    Wnd* cw = get(client);
    if (!d || !mcs) return nullptr;
    DWORD style = mcs->style;
    // Unless the client has MDIS_ALLCHILDSTYLES, the caller's style is reduced to a fixed
    // overlapped-window style plus a few allowed bits.
    if (cw->style & MDIS_ALLCHILDSTYLES)
        style |= WS_CHILD | WS_CLIPSIBLINGS;
    else
        style = WS_CHILD | WS_CLIPSIBLINGS | WS_OVERLAPPEDWINDOW |
                (mcs->style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN));
    // While a child is maximised, new children are also created maximised.
    if (d->maximized && IsZoomed(d->maximized)) style = (style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    int W = cw->cr.right - cw->cr.left, H = cw->cr.bottom - cw->cr.top;
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    // Default positions stagger along the diagonal over eight slots: with step 30, the ninth child
    // (8 % 8 = 0) goes back to 0,0.
    if (is_default(x)) {
        int slot = int(d->kids.size() % 8);
        x = y = slot * step;
    }
    if (is_default(y)) y = x;
    // A default width also replaces the height; both become three quarters of the client, e.g. 600
    // by 450 in an 800 by 600 client.
    if (is_default(cx)) {
        cx = W * 3 / 4;
        cy = H * 3 / 4;
    }
    if (is_default(cy)) cy = H * 3 / 4;
    // The id equals the index the child gets in kids after the push below.
    UINT id = d->first_id + UINT(d->kids.size());
    // Created hidden and without size state, so showing, maximising and minimising happen only
    // after the child is in kids.
    HWND h = CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle,
                            style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE), x, y, cx, cy, client,
                            handle_from_id<HMENU>(id), mcs->hOwner, const_cast<MDICREATESTRUCT*>(mcs));
    if (!h) return nullptr;
    // Creation sends messages that can destroy the client, so its data is fetched again; the
    // IsWindow checks below guard the child in the same way.
    if (!(d = client_data(client))) return nullptr;
    d->kids.push_back(h);
    ShowWindow(h, SW_SHOWNA);
    if (!IsWindow(h)) return nullptr;
    if (style & WS_MAXIMIZE)
        ShowWindow(h, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE)
        ShowWindow(h, SW_SHOWMINNOACTIVE);
    if (!IsWindow(h)) return nullptr;
    mdi_activate(client, h);
    rebuild_window_list(client);
    return IsWindow(h) ? h : nullptr;
}

// Returns 1 when any visible child is minimised and 0 otherwise, so at most one row of icon
// spacing is reserved at the bottom.
static int icon_rows(HWND client) {
    Wnd* cw = get(client);
    for (HWND h : cw->children)
        if (Wnd* w = get(h))
            if (is_mdi_child(w) && (w->style & WS_MINIMIZE) && (w->style & WS_VISIBLE)) return 1;
    return 0;
}

// Places minimised children on a grid that fills from the bottom-left corner upward, row by row.
// Each icon is centred in its cell, e.g. spacing 75 and icon 32 give an offset of (75-32)/2 = 21.
static void arrange_icons(HWND client) {
    Wnd* cw = get(client);
    if (!cw) return;
    int W = cw->cr.right - cw->cr.left, H = cw->cr.bottom - cw->cr.top;
    int sx = GetSystemMetrics(SM_CXICONSPACING), sy = GetSystemMetrics(SM_CYICONSPACING);
    int icx = GetSystemMetrics(SM_CXICON), icy = GetSystemMetrics(SM_CYICON);
    int cols = std::max(1, W / sx);
    int i = 0;
    std::vector<HWND> list = cw->children;
    // Visits children bottommost first, the reverse of the topmost-first child order.
    std::reverse(list.begin(), list.end());
    for (HWND h : list) {
        Wnd* w = get(h);
        if (!w || !(w->style & WS_MINIMIZE) || !(w->style & WS_VISIBLE)) continue;
        int x = (i % cols) * sx + (sx - icx) / 2;
        int y = H - (i / cols + 1) * sy + (sy - icy) / 2;
        SetWindowPos(h, nullptr, x, y, icx, icy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        ++i;
    }
}

// Restores a maximised child without activating it, so arranging works on normal-size windows.
static void restore_max(HWND client) {
    MdiClient* d = client_data(client);
    if (d && d->maximized && IsWindow(d->maximized)) ShowWindow(d->maximized, SW_SHOWNOACTIVATE);
}

// Stacks the visible, non-minimised children diagonally in m slots, all sized the same. For
// example W=800, H=600, step=30 and n=4 give m = min(4, 300/30+1) = 4, size 710 by 510, and
// offsets 0, 30, 60, 90.
static void cascade(HWND client, UINT flags) {
    restore_max(client);
    Wnd* cw = get(client);
    std::vector<HWND> list = z_kids(client, true, flags & MDITILE_SKIPDISABLED);
    if (list.empty()) return;
    std::reverse(list.begin(), list.end());  // the topmost ends on top
    int W = cw->cr.right - cw->cr.left;
    // Leaves room for the row of minimised icons.
    int H = cw->cr.bottom - cw->cr.top - icon_rows(client) * GetSystemMetrics(SM_CYICONSPACING);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int n = int(list.size());
    // Limits the diagonal so it never runs past half the shorter side; beyond m windows the slots
    // wrap back to 0.
    int m = std::max(1, std::min(n, (std::min(W, H) / 2) / step + 1));
    int cx = W - step * (m - 1), cy = H - step * (m - 1);
    for (int i = 0; i < n; ++i) {
        int slot = i % m;
        // Each window is raised in turn, so the last one placed, the originally topmost, ends on
        // top.
        SetWindowPos(list[size_t(i)], HWND_TOP, slot * step, slot * step, cx, cy, SWP_NOACTIVATE);
    }
}

// Splits the children into groups of k = floor(sqrt(n)), correcting any rounding of the square
// root.
static void tile(HWND client, UINT flags) {
    restore_max(client);
    Wnd* cw = get(client);
    std::vector<HWND> list = z_kids(client, true, flags & MDITILE_SKIPDISABLED);
    int n = int(list.size());
    if (!n) return;
    int W = cw->cr.right - cw->cr.left;
    int H = cw->cr.bottom - cw->cr.top - icon_rows(client) * GetSystemMetrics(SM_CYICONSPACING);
    int k = int(std::sqrt(double(n)));
    while ((k + 1) * (k + 1) <= n) ++k;
    while (k * k > n) --k;
    bool horizontal = flags & MDITILE_HORIZONTAL;
    // Vertical: k rows per column in n/k columns; the last columns take one
    // more. Horizontal: the same with rows and columns exchanged.
    int groups = n / k;
    // The last `extra` groups take one extra window. For example n=5 gives k=2, groups=2, extra=1:
    // vertically, one column of 2 rows and one of 3.
    int extra = n - groups * k;
    int i = 0;
    for (int g = 0; g < groups; ++g) {
        int in_group = k + (g >= groups - extra ? 1 : 0);
        for (int j = 0; j < in_group; ++j, ++i) {
            RECT r;
            if (!horizontal) {
                // Integer splits of the form g*W/groups make neighbouring cells share edges
                // exactly, so no gap builds up.
                r = {g * W / groups, j * H / in_group, (g + 1) * W / groups, (j + 1) * H / in_group};
            } else {
                r = {j * W / in_group, g * H / groups, (j + 1) * W / in_group, (g + 1) * H / groups};
            }
            SetWindowPos(list[size_t(i)], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

LRESULT mdi_client_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = get(h);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: {
            // The MdiClient is created here, before any other message, and freed on WM_NCDESTROY.
            w->mdi.reset(new MdiClient());
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
            if (cs && cs->lpCreateParams) {
                auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams);
                w->mdi->window_menu = ccs->hWindowMenu;
                w->mdi->first_id = ccs->idFirstChild;
            }
            return TRUE;
        }
        case WM_MDICREATE:
            return reinterpret_cast<LRESULT>(mdi_create(h, reinterpret_cast<MDICREATESTRUCT*>(lp)));
        case WM_MDIDESTROY: {
            HWND c = reinterpret_cast<HWND>(wp);
            Wnd* cwn = get(c);
            // Only direct children of this client are destroyed; other handles are ignored.
            if (cwn && cwn->parent == h) DestroyWindow(c);
            return 0;
        }
        case WM_MDIACTIVATE: {
            HWND c = reinterpret_cast<HWND>(wp);
            Wnd* cwn = get(c);
            if (cwn && cwn->parent == h) mdi_activate(h, c);
            return 0;
        }
        case WM_MDIGETACTIVE: {
            MdiClient* d = w->mdi.get();
            // When lp is set, it receives whether the active child is maximised.
            if (lp) *reinterpret_cast<BOOL*>(lp) = (d->active && IsZoomed(d->active)) ? TRUE : FALSE;
            return reinterpret_cast<LRESULT>(d->active);
        }
        // With lp zero, activates the next child in z-order, wrapping to the first, and sends the
        // current one to the bottom. Otherwise it activates the bottommost. Disabled children are
        // skipped, and fewer than two does nothing.
        case WM_MDINEXT: {
            MdiClient* d = w->mdi.get();
            HWND cur = wp ? reinterpret_cast<HWND>(wp) : d->active;
            std::vector<HWND> list = z_kids(h, false, true);
            if (list.size() < 2 || !cur) return 0;
            auto it = std::find(list.begin(), list.end(), cur);
            if (it == list.end()) return 0;
            HWND target;
            if (!lp) {
                target = (it + 1) == list.end() ? list.front() : *(it + 1);
                mdi_activate(h, target);
                SetWindowPos(cur, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            } else {
                target = list.back();
                mdi_activate(h, target);
            }
            return 0;
        }
        case WM_MDIMAXIMIZE:
            ShowWindow(reinterpret_cast<HWND>(wp), SW_SHOWMAXIMIZED);
            return 0;
        case WM_MDIRESTORE:
            ShowWindow(reinterpret_cast<HWND>(wp), SW_RESTORE);
            return 0;
        case WM_MDICASCADE:
            cascade(h, UINT(wp));
            return TRUE;
        case WM_MDITILE:
            tile(h, UINT(wp));
            return TRUE;
        case WM_MDIICONARRANGE:
            arrange_icons(h);
            return 0;
        case WM_MDISETMENU: {
            MdiClient* d = w->mdi.get();
            HWND frame = frame_of(h);
            HMENU old = GetMenu(frame);
            HMENU fm = reinterpret_cast<HMENU>(wp);
            HMENU wm = reinterpret_cast<HMENU>(lp);
            // A new window menu takes over the list only after the list has been removed from the
            // old menu.
            if (wm && wm != d->window_menu) {
                remove_window_list(d);
                d->window_menu = wm;
            }
            // When the frame menu changes while a child is maximised, the system-menu items are
            // taken off the old menu and put on the new one.
            if (fm && fm != old) {
                HWND mx = d->maximized;
                if (mx) show_max_in_menu(h, nullptr, false);
                SetMenu(frame, fm);
                if (mx && IsWindow(mx)) show_max_in_menu(h, mx, true);
            }
            rebuild_window_list(h);
            // Returns the frame menu that was in place before the call.
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_MDIREFRESHMENU:
            rebuild_window_list(h);
            return reinterpret_cast<LRESULT>(GetMenu(frame_of(h)));
        case WM_SIZE: {
            MdiClient* d = w->mdi.get();
            // Keeps a maximised child covering the position and size that get_minmax gives after
            // the client is resized.
            if (d->maximized && IsZoomed(d->maximized)) {
                Wnd* c = get(d->maximized);
                MINMAXINFO mm = get_minmax(c);
                SetWindowPos(d->maximized, nullptr, mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxSize.x,
                             mm.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return DefWindowProc(h, msg, wp, lp);
        }
        case WM_SETFOCUS: {
            MdiClient* d = w->mdi.get();
            Wnd* a = get(d->active);
            // Passes focus on to the active child unless it is minimised or being destroyed.
            if (a && !a->destroying && !IsIconic(d->active)) SetFocus(d->active);
            return 0;
        }
        case WM_NCDESTROY: {
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            // The window is fetched again because DefWindowProc may already have released it.
            if ((w = get(h))) w->mdi.reset();
            return r;
        }
        default:
            return DefWindowProc(h, msg, wp, lp);
    }
}

void register_system_classes() {
    auto c = std::make_unique<Class>();
    c->name = "MDIClient";
    c->key = lower(c->name);
    c->style = CS_GLOBALCLASS;
    c->proc = mdi_client_proc;
    // System-colour brushes are given as the colour index plus one.
    c->background = handle_from_id<HBRUSH>(uintptr_t(COLOR_APPWORKSPACE + 1));
    c->system = true;
    st().classes.push_back(std::move(c));
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

LRESULT DefFrameProc(HWND hwnd, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
    MdiClient* d = client_data(client);
    if (d) {
        switch (msg) {
            case WM_COMMAND: {
                UINT id = LOWORD(wp);
                // Window-menu commands map to kids by index; an iconic child is restored before it
                // is activated.
                if (id >= d->first_id && id < d->first_id + d->kids.size()) {
                    HWND c = d->kids[id - d->first_id];
                    if (IsIconic(c)) ShowWindow(c, SW_RESTORE);
                    mdi_activate(client, c);
                    return 0;
                }
                // Commands in the system-command range go to the active child as WM_SYSCOMMAND,
                // e.g. the SC_RESTORE item placed by show_max_in_menu.
                if (id >= 0xF000 && d->active) {
                    send(d->active, WM_SYSCOMMAND, id, lp);
                    return 0;
                }
                break;
            }
            case WM_NCACTIVATE:
                // Mirrors the frame's caption activation on the active child, then falls through
                // to the default handling.
                if (d->active && IsWindow(d->active)) send(d->active, WM_NCACTIVATE, wp, lp);
                break;
            case WM_SETFOCUS:
                if (IsWindow(client)) SetFocus(client);
                return 0;
            case WM_SIZE:
                // The client is sized to fill the frame's client area, using the width and height
                // packed into lp.
                MoveWindow(client, 0, 0, LOWORD(uintptr_t(lp)), HIWORD(uintptr_t(lp)), TRUE);
                return 0;
            case WM_SETTEXT: {
                // Stores the new base title before DefWindowProc sets the text, then re-adds any
                // maximised child's suffix.
                d->frame_title = lp ? reinterpret_cast<const char*>(lp) : "";
                d->frame_title_known = true;
                LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
                set_frame_title(client);
                return r;
            }
            default:
                break;
        }
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT DefMDIChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = get(hwnd);
    if (!w) return 0;
    HWND client = w->parent;
    if (!client_data(client)) return DefWindowProc(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_SETTEXT: {
            LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
            // The menu list shows child titles, so it is rebuilt after every title change.
            rebuild_window_list(client);
            MdiClient* d = client_data(client);
            if (d && d->maximized == hwnd) set_frame_title(client);
            return r;
        }
        case WM_CLOSE:
            // Closing goes through the client's WM_MDIDESTROY instead of destroying the window
            // directly.
            send(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
            return 0;
        case WM_CHILDACTIVATE:
            mdi_activate(client, hwnd);
            return 0;
        case WM_SETFOCUS: {
            MdiClient* d = client_data(client);
            if (d && d->active != hwnd) mdi_activate(client, hwnd);
            return 0;
        }
        case WM_SIZE: {
            LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
            MdiClient* d = client_data(client);
            if (!d) return r;
            // Maximising one child installs its menu items and restores any other child that was
            // maximised; leaving the maximised state removes them.
            if (wp == SIZE_MAXIMIZED) {
                HWND other = d->maximized;
                if (other != hwnd) {
                    show_max_in_menu(client, hwnd, true);
                    if (other && IsWindow(other) && IsZoomed(other)) ShowWindow(other, SW_SHOWNOACTIVATE);
                }
            } else if (d->maximized == hwnd) {
                show_max_in_menu(client, nullptr, false);
            }
            return r;
        }
        case WM_SYSCOMMAND:
            // The low four bits of a system command are masked off, as the command codes require.
            switch (wp & 0xFFF0) {
                case SC_NEXTWINDOW:
                    send(client, WM_MDINEXT, 0, 0);
                    return 0;
                case SC_PREVWINDOW:
                    send(client, WM_MDINEXT, 0, 1);
                    return 0;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
    MdiClient* d = client_data(client);
    if (!d || !msg || !d->active) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    // Handles only Ctrl without Alt: Ctrl+F4 closes, and Ctrl+F6 or Ctrl+Tab move to the next
    // child, or the previous one with Shift.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return FALSE;
    UINT cmd;
    switch (msg->wParam) {
        case VK_F4:
            cmd = SC_CLOSE;
            break;
        case VK_F6:
        case VK_TAB:
            cmd = (GetKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW;
            break;
        default:
            return FALSE;
    }
    // The command goes to the active child, whose DefMDIChildProc turns SC_NEXTWINDOW and
    // SC_PREVWINDOW into WM_MDINEXT.
    send(d->active, WM_SYSCOMMAND, cmd, 0);
    return TRUE;
}

void ArrangeIconicWindows(HWND hwnd) {
    // Only MDI client windows are arranged; any other window is ignored.
    if (client_data(hwnd)) arrange_icons(hwnd);
}

}  // namespace qxplat
