// The window tree: parents, owners, siblings, enumeration, finding windows,
// window text and properties; rectangle helpers.
#include <algorithm>
#include <cstring>

#include "user_impl.h"

namespace qxplat {
using namespace usr;

// A child window reports its parent, any other window its owner, which may be null.
HWND GetParent(HWND hwnd) {
    Wnd* w = get(hwnd);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return w->parent;
    return w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
    Wnd* w = get(hwnd);
    if (!w || hwnd == st().desktop) return nullptr;
    // A null parent means the desktop.
    Wnd* np = parent ? get(parent) : desk();
    if (!np) return nullptr;
    for (Wnd* a = np; a; a = get(a->parent))
        if (a == w) return nullptr;  // would be its own ancestor
    HWND old = w->parent;
    bool vis = (w->style & WS_VISIBLE) != 0;
    // A visible window is hidden across the move and shown again without activation, so its old
    // place is invalidated and it reappears in the new parent.
    if (vis) ShowWindow(hwnd, SW_HIDE);
    if (!(w = get(hwnd))) return nullptr;
    if (Wnd* op = get(old)) {
        auto& v = op->children;
        v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    }
    w->parent = np->h;
    link_child(np, hwnd, HWND_TOP);
    paint_may_be_due();
    if (vis) ShowWindow(hwnd, SW_SHOWNA);
    // A window that was top-level reports no old parent.
    return old == st().desktop ? nullptr : old;
}

HWND GetDesktopWindow() {
    return desk()->h;
}

// GW_CHILD and GW_OWNER read the window itself; the sibling commands look the window up in its
// parent's child list and give null when it is not there.
HWND GetWindow(HWND hwnd, UINT cmd) {
    Wnd* w = get(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
    Wnd* p = get(w->parent);
    if (!p) return nullptr;
    auto& v = p->children;
    auto it = std::find(v.begin(), v.end(), hwnd);
    if (it == v.end()) return nullptr;
    switch (cmd) {
        case GW_HWNDFIRST:
            return v.front();
        case GW_HWNDLAST:
            return v.back();
        case GW_HWNDNEXT:
            return (it + 1) == v.end() ? nullptr : *(it + 1);
        case GW_HWNDPREV:
            return it == v.begin() ? nullptr : *(it - 1);
        default:
            return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    Wnd* w = hwnd ? get(hwnd) : desk();
    return (w && !w->children.empty()) ? w->children.front() : nullptr;
}

HWND GetNextWindow(HWND hwnd, UINT cmd) {
    return GetWindow(hwnd, cmd);
}

// Falls back to the window itself when no popup was recorded or it is gone or hidden.
HWND GetLastActivePopup(HWND hwnd) {
    Wnd* w = get(hwnd);
    if (!w) return nullptr;
    if (w->last_popup && IsWindow(w->last_popup) && IsWindowVisible(w->last_popup)) return w->last_popup;
    return hwnd;
}

// Returns the first visible child, in list order, whose window rect holds pc, a point in p's
// client coordinates; disabled children are skipped only when asked.
static HWND child_at(Wnd* p, POINT pc, bool skip_disabled) {
    for (HWND c : p->children) {
        Wnd* w = get(c);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        if (skip_disabled && (w->style & WS_DISABLED)) continue;
        if (PtInRect(&w->wr, pc)) return c;
    }
    return nullptr;
}

// From a window that holds the point, down through its children to the
// deepest one that holds it.
static HWND deepest_at(Wnd* w, POINT pt) {
    while (w) {
        RECT cs = client_rect_screen(w);
        // A point outside the client area, on the frame for example, or a minimized window stops
        // the descent at that window.
        if (!PtInRect(&cs, pt) || (w->style & WS_MINIMIZE)) break;
        POINT pc{pt.x - cs.left, pt.y - cs.top};
        HWND c = child_at(w, pc, true);
        if (!c) break;
        w = get(c);
    }
    return w ? w->h : nullptr;
}

namespace usr {
// Looks only at siblings listed after h in its parent's child list and returns the deepest window
// at pt inside the first visible, enabled one holding it; a window that is not a child gives null.
HWND window_beneath_at(HWND h, POINT pt) {
    Wnd* w = get(h);
    Wnd* p = w && is_child(w) ? get(w->parent) : nullptr;
    if (!p) return nullptr;
    RECT cs = client_rect_screen(p);
    POINT pc{pt.x - cs.left, pt.y - cs.top};
    bool below = false;
    for (HWND c : p->children) {
        if (!below) {
            below = c == h;
            continue;
        }
        Wnd* x = get(c);
        if (!x || !(x->style & WS_VISIBLE) || (x->style & WS_DISABLED)) continue;
        if (PtInRect(&x->wr, pc)) return deepest_at(x, pt);
    }
    return nullptr;
}
}  // namespace usr

HWND WindowFromPoint(POINT pt) {
    // The screen point is compared directly with top-level window rects, and unlike the descent
    // below, this first step does not skip disabled windows.
    return deepest_at(get(child_at(desk(), pt, false)), pt);
}

// pt is in parent client coordinates; outside the client area gives null, inside with no child
// there gives the parent itself, and hidden or disabled children count too.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    Wnd* p = get(parent);
    if (!p) return nullptr;
    RECT cr{0, 0, p->cr.right - p->cr.left, p->cr.bottom - p->cr.top};
    if (!PtInRect(&cr, pt)) return nullptr;
    for (HWND c : p->children) {
        Wnd* w = get(c);
        if (w && PtInRect(&w->wr, pt)) return c;
    }
    return parent;
}

// Searches top-level windows only, comparing with iequal; a null class or title matches anything,
// but a window without a class never matches a given class.
HWND FindWindow(const char* cls, const char* title) {
    for (HWND c : desk()->children) {
        Wnd* w = get(c);
        if (!w) continue;
        if (cls && !(w->cls && iequal(w->cls->name, cls))) continue;
        if (title && !iequal(w->text, title)) continue;
        return c;
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
    // Iterates over a copy so the callback may create or destroy windows; destroyed ones are
    // skipped, and a FALSE from the callback stops with FALSE.
    std::vector<HWND> list = desk()->children;
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lp)) return FALSE;
    return TRUE;
}

// Depth first: each child is visited, then all its descendants, before its next sibling.
static bool enum_children(HWND parent, WNDENUMPROC proc, LPARAM lp) {
    Wnd* p = get(parent);
    if (!p) return true;
    std::vector<HWND> list = p->children;
    for (HWND h : list) {
        if (!IsWindow(h)) continue;
        if (!proc(h, lp)) return false;
        if (!enum_children(h, proc, lp)) return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp) {
    return enum_children(parent, proc, lp) ? TRUE : FALSE;
}

// One task: the process.
HANDLE GetCurrentTask() {
    return reinterpret_cast<HANDLE>(uintptr_t(1));
}
HANDLE GetWindowTask(HWND hwnd) {
    return IsWindow(hwnd) ? GetCurrentTask() : nullptr;
}

BOOL EnumTaskWindows(HANDLE task, WNDENUMPROC proc, LPARAM lp) {
    // Another task has no windows, so nothing is called and the result is TRUE.
    if (task != GetCurrentTask()) return TRUE;
    return EnumWindows(proc, lp);
}

int GetDlgCtrlID(HWND hwnd) {
    Wnd* w = get(hwnd);
    // Only child windows have an id; others report 0.
    return (w && is_child(w)) ? int(w->id) : 0;
}

// Only direct children are searched; the first with the id wins.
HWND GetDlgItem(HWND parent, int id) {
    Wnd* p = get(parent);
    if (!p) return nullptr;
    for (HWND c : p->children) {
        Wnd* w = get(c);
        if (w && is_child(w) && int(w->id) == id) return c;
    }
    return nullptr;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!IsWindow(hwnd)) return FALSE;
    // A null text is sent as an empty string; the result is whatever the WM_SETTEXT handler
    // returns.
    return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char* buf, int max) {
    if (!buf || max <= 0) return 0;
    // The buffer is emptied first, so a caller sees an empty string even when the window is gone.
    buf[0] = 0;
    if (!IsWindow(hwnd)) return 0;
    return int(send(hwnd, WM_GETTEXT, WPARAM(max), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLength(HWND hwnd) {
    if (!IsWindow(hwnd)) return 0;
    return int(send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetProp(HWND hwnd, const char* name, HANDLE value) {
    Wnd* w = get(hwnd);
    if (!w || !name) return FALSE;
    // Names match through iequal; an existing property is overwritten, a new one appended.
    for (auto& p : w->props)
        if (iequal(p.first, name)) {
            p.second = value;
            return TRUE;
        }
    w->props.emplace_back(name, value);
    return TRUE;
}

HANDLE GetProp(HWND hwnd, const char* name) {
    Wnd* w = get(hwnd);
    if (!w || !name) return nullptr;
    for (auto& p : w->props)
        if (iequal(p.first, name)) return p.second;
    return nullptr;
}

HANDLE RemoveProp(HWND hwnd, const char* name) {
    Wnd* w = get(hwnd);
    if (!w || !name) return nullptr;
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (iequal(it->first, name)) {
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    return nullptr;
}

int EnumProps(HWND hwnd, PROPENUMPROC proc, LPARAM lp) {
    Wnd* w = get(hwnd);
    if (!w || !proc) return -1;
    // Works on a copy so the callback may change properties; returns the last callback result,
    // stopping at the first zero, or -1 when there are none or no callback.
    auto list = w->props;
    int last = -1;
    for (auto& p : list) {
        last = proc(hwnd, p.first.c_str(), p.second, lp);
        if (!last) break;
    }
    return last;
}

// ---- Rectangles ----
BOOL SetRect(RECT* r, int l, int t, int rr, int b) {
    if (!r) return FALSE;
    *r = {l, t, rr, b};
    return TRUE;
}
BOOL SetRectEmpty(RECT* r) {
    return SetRect(r, 0, 0, 0, 0);
}
BOOL CopyRect(RECT* d, const RECT* s) {
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* r) {
    // A null rect counts as empty, as does zero or negative width or height.
    return !r || r->right <= r->left || r->bottom <= r->top;
}
BOOL PtInRect(const RECT* r, POINT p) {
    // Right and bottom are exclusive: {0,0,10,10} holds (9,9) but not (10,10).
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL InflateRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *d = RECT{};
        return FALSE;
    }
    *d = r;
    return TRUE;
}
BOOL UnionRect(RECT* d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // An empty input is ignored rather than stretching the union to include it.
    if (IsRectEmpty(a)) {
        *d = IsRectEmpty(b) ? RECT{} : *b;
    } else if (IsRectEmpty(b)) {
        *d = *a;
    } else {
        *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(d);
}
BOOL SubtractRect(RECT* d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    RECT r = *a, i;
    // a shrinks only when b covers a whole strip along one edge: {0,0,10,10} minus {0,0,10,4}
    // gives {0,4,10,10}, while a b lying inside a leaves it whole.
    if (IntersectRect(&i, a, b)) {
        if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        } else if (i.top == r.top && i.bottom == r.bottom) {
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        }
    }
    *d = r;
    return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && *a == *b;
}

}  // namespace qxplat
