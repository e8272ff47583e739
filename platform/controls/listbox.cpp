// LISTBOX: single, multiple and extended selection, sorted, multi-column,
// tab stops, owner draw (fixed and variable).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "ctl.h"
#include "qxplat/dialogs.h"

namespace qxplat::ctl {

// LB_DIR passes its pattern and attribute bits here, with LB_ADDSTRING as the message used to add
// each entry.
int dir_fill(HWND list, UINT add_msg, const char* pattern, UINT attrs);  // dirlist.cpp

namespace {
// With strings, text holds the entry; without strings, data holds the value passed to add or
// insert. sel is read only in multiple and extended styles. A height of 0 falls back to the list's
// common height.
struct Item {
    std::string text;
    uintptr_t data = 0;
    bool sel = false;
    int height = 0;  // owner draw, variable
};
// cur is the selection in single-selection lists; caret and anchor serve the multi-selection
// styles. top is the index of the first visible item, and redraw false suppresses repaint().
struct Lb {
    std::vector<Item> items;
    int cur = -1;     // single selection
    int caret = 0;    // focus item
    int anchor = 0;   // extended selection anchor
    int top = 0;
    int item_h = 0;   // 0: from the font
    int col_w = 0;    // multi-column width
    std::vector<int> tabs;  // pixels
    bool focus = false;
    bool tracking = false;
    HWND owner = nullptr;  // the combo box this list belongs to
    bool redraw = true;
};
// State for each list window, made at WM_NCCREATE and dropped at WM_NCDESTROY.
Store<Lb> g;

// The style is read on each call, so a style change takes effect at once.
DWORD style_of(HWND h) { return DWORD(GetWindowLong(h, GWL_STYLE)); }
bool multi_sel(HWND h) { return (style_of(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool ext_sel(HWND h) { return (style_of(h) & LBS_EXTENDEDSEL) != 0; }
bool owner_draw(HWND h) { return (style_of(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// Lists that are not owner draw always keep strings; owner-draw lists keep them only with
// LBS_HASSTRINGS, and otherwise store the add or insert value as item data.
bool has_strings(HWND h) { return !owner_draw(h) || (style_of(h) & LBS_HASSTRINGS); }

// A list owned by a combo box sends every code to the combo as WM_COMMAND, with the list's own ID
// and handle and whatever the style; an unowned list notifies only with LBS_NOTIFY.
void lb_notify(HWND h, Lb* l, UINT code) {
    if (l->owner) {
        SendMessage(l->owner, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(h)), WORD(code)), reinterpret_cast<LPARAM>(h));
        return;
    }
    if (style_of(h) & LBS_NOTIFY) notify(h, code);
}

// i of -1 asks for the common row height. A per-item height is used only in variable owner draw
// and only when non-zero; next comes item_h (from WM_CREATE or LB_SETITEMHEIGHT), then the font
// height.
int item_height(HWND h, Lb* l, int i) {
    if ((style_of(h) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < int(l->items.size()) && l->items[size_t(i)].height)
        return l->items[size_t(i)].height;
    if (l->item_h) return l->item_h;
    return gfx::font_height(font_of(h));
}

// Counts whole rows of the common height, at least 1: a client area 100 pixels high with 16-pixel
// rows gives 6.
int rows_visible(HWND h, Lb* l) {
    RECT r;
    GetClientRect(h, &r);
    return std::max(r.bottom / std::max(item_height(h, l, -1), 1), 1);
}

bool multicol(HWND h) { return (style_of(h) & LBS_MULTICOLUMN) != 0; }
// The default width is 16 average characters, so an average width of 7 gives 112.
int col_width(HWND h, Lb* l) {
    if (l->col_w) return l->col_w;
    return gfx::font_ave_width(font_of(h)) * 16;
}

// Item rectangle in client coordinates (empty when scrolled away in multi-column).
RECT item_rect(HWND h, Lb* l, int i) {
    RECT cr;
    GetClientRect(h, &cr);
    if (multicol(h)) {
        // Items fill each column top to bottom, counted from top. col is floor division even for
        // items above top: with rows 6 and top 12, item 5 gives rel -7, col -2 and row 5, so its
        // rectangle lies to the left of the client area.
        int rows = rows_visible(h, l), ih = item_height(h, l, -1);
        int rel = i - l->top;
        int col = rel >= 0 ? rel / rows : -1 - (-rel - 1) / rows;
        int row = rel - col * rows;
        int cw = col_width(h, l);
        return RECT{col * cw, row * ih, col * cw + cw, row * ih + ih};
    }
    // In a single column, y is the sum of the heights between top and i. It is negative for items
    // above top, and the cost grows with their distance from top.
    int y = 0;
    if (i >= l->top)
        for (int k = l->top; k < i; ++k) y += item_height(h, l, k);
    else
        for (int k = i; k < l->top; ++k) y -= item_height(h, l, k);
    return RECT{0, y, cr.right, y + item_height(h, l, i)};
}

int item_at(HWND h, Lb* l, int x, int y) {
    // Scans from the first visible item and stops once rectangles start past 32000 pixels; -1 when
    // no item contains the point.
    for (int i = std::max(l->top, 0); i < int(l->items.size()); ++i) {
        RECT r = item_rect(h, l, i);
        if (r.top > 32000) break;
        if (PtInRect(&r, POINT{x, y})) return i;
    }
    return -1;
}

void update_scroll(HWND h, Lb* l) {
    // Nothing is done unless the window has a scroll bar style.
    if (!(style_of(h) & (WS_VSCROLL | WS_HSCROLL))) return;
    int n = int(l->items.size());
    // In multi-column lists the range counts columns: with n 20 and rows 6 there are 4 columns, so
    // 2 visible columns give a range of 0 to 2, and the position is top / rows.
    if (multicol(h)) {
        int rows = rows_visible(h, l);
        int cols = (n + rows - 1) / rows;
        RECT r;
        GetClientRect(h, &r);
        int vis = std::max(r.right / std::max(col_width(h, l), 1), 1);
        SetScrollRange(h, SB_HORZ, 0, std::max(cols - vis, 0), FALSE);
        SetScrollPos(h, SB_HORZ, l->top / rows, TRUE);
        return;
    }
    // In a single column the range runs from 0 to the last top that still fills the view, n minus
    // the visible rows. Passing FALSE for the range leaves the redraw to SetScrollPos.
    int maxtop = std::max(n - rows_visible(h, l), 0);
    SetScrollRange(h, SB_VERT, 0, maxtop, FALSE);
    SetScrollPos(h, SB_VERT, l->top, TRUE);
}

void repaint(HWND h, Lb* l) {
    // While WM_SETREDRAW has turned drawing off, the scroll bars are not updated either; turning
    // it back on calls this again.
    if (!l->redraw) return;
    update_scroll(h, l);
    InvalidateRect(h, nullptr, FALSE);
    // Paints at once, so the caller's change is on screen before it returns.
    UpdateWindow(h);
}

void make_visible(HWND h, Lb* l, int i) {
    if (i < 0) return;
    int rows = rows_visible(h, l);
    // Moves top by whole columns until i's column is among the visible ones. With rows 6, vis 2
    // and top 0, item 15 is in column 2, so topcol becomes 1 and top 6.
    if (multicol(h)) {
        RECT r;
        GetClientRect(h, &r);
        int vis = std::max(r.right / std::max(col_width(h, l), 1), 1);
        int col = i / rows, topcol = l->top / rows;
        if (col < topcol) topcol = col;
        if (col >= topcol + vis) topcol = col - vis + 1;
        l->top = topcol * rows;
        return;
    }
    // Items above the view become the new top. For items below, top advances while i's bottom
    // passes the visible rows: with rows 6, height 16 and top 0, item 8 stops at top 3, where it
    // is the last visible row.
    if (i < l->top) l->top = i;
    while (l->top < i && item_rect(h, l, i).bottom > item_rect(h, l, l->top).top + rows * item_height(h, l, -1) &&
           !(style_of(h) & LBS_OWNERDRAWVARIABLE))
        ++l->top;
    // Variable heights skip the row count and advance top until i's bottom fits inside the client
    // rectangle.
    if (style_of(h) & LBS_OWNERDRAWVARIABLE) {
        RECT cr;
        GetClientRect(h, &cr);
        while (l->top < i && item_rect(h, l, i).bottom > cr.bottom) ++l->top;
    }
}

void paint(HWND h, Lb* l) {
    // Nothing is drawn when p.g is zero. The whole paint area is filled with the list's background
    // first, so space below the last item shows the background.
    Paint p(h);
    if (!p.g) return;
    Colours col = colours(h, p.g, CTLCOLOR_LISTBOX, COLOR_WINDOW, COLOR_WINDOWTEXT);
    gfx::Rc cr = rc(p.rc);
    col.fill(p.g, cr);
    uintptr_t f = font_of(h);
    bool od = owner_draw(h);
    bool enabled = IsWindowEnabled(h);
    for (int i = std::max(l->top, 0); i < int(l->items.size()); ++i) {
        RECT r = item_rect(h, l, i);
        // Stops at the first item that starts below or to the right of the area to paint.
        if (r.top >= p.rc.bottom || r.left >= p.rc.right) break;
        // Multi-selection lists read each item's sel flag; single-selection lists compare with
        // cur.
        bool sel = multi_sel(h) ? l->items[size_t(i)].sel : i == l->cur;
        bool focus_here = l->focus && i == l->caret;
        // Owner-draw items are drawn entirely by the notify target. When a combo owns the list,
        // the ID and window in the struct are the combo's.
        if (od) {
            DRAWITEMSTRUCT di{};
            di.CtlType = l->owner ? ODT_COMBOBOX : ODT_LISTBOX;
            di.CtlID = UINT(GetDlgCtrlID(l->owner ? l->owner : h));
            di.itemID = UINT(i);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = (sel ? ODS_SELECTED : 0) | (focus_here ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            di.hwndItem = l->owner ? l->owner : h;
            di.hDC = p.dc;
            di.rcItem = r;
            di.itemData = l->items[size_t(i)].data;
            SendMessage(notify_target(l->owner ? l->owner : h), WM_DRAWITEM, WPARAM(di.CtlID),
                        reinterpret_cast<LPARAM>(&di));
            continue;
        }
        gfx::Rc ir = rc(r);
        // Disabled lists draw grey text. A selected item gets the highlight fill and highlight
        // text colour instead.
        uint32_t fg = enabled ? col.text : sys(COLOR_GRAYTEXT);
        if (sel) {
            gfx::fill(p.g, ir, sys(COLOR_HIGHLIGHT));
            fg = sys(COLOR_HIGHLIGHTTEXT);
        }
        bool tabs = (style_of(h) & LBS_USETABSTOPS) != 0;
        std::vector<int> ts = l->tabs;
        // With LBS_USETABSTOPS but no stops set, one stop every 8 average characters is used. Text
        // starts 2 pixels in, at the item's top.
        if (tabs && ts.empty()) ts.push_back(gfx::font_ave_width(f) * 8);
        gfx::text_at(p.g, f, ir.l + 2, ir.t, l->items[size_t(i)].text, fg, tabs ? int(ts.size()) : 0, ts.data(), false,
                     0);
        if (focus_here) gfx::focus_rect(p.g, ir);
    }
}

// Case-insensitive byte comparison, where a prefix sorts first: "abc" against "ABCd" gives -1, and
// "b" against "A" gives 1.
int compare(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = std::tolower(uint8_t(a[i])), y = std::tolower(uint8_t(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

LRESULT insert(HWND h, Lb* l, int at, LPARAM lp, bool sorted) {
    Item it;
    // A null string pointer adds an empty string; lists without strings keep lp itself as item
    // data.
    if (has_strings(h)) it.text = lp ? reinterpret_cast<const char*>(lp) : "";
    else it.data = uintptr_t(lp);
    int n = int(l->items.size());
    // At most 32767 items; beyond that LB_ERRSPACE.
    if (n >= 32767) return LB_ERRSPACE;
    // Sorted lists ignore at. upper_bound places a new item after any that compare equal, so
    // duplicates keep their order of insertion.
    if (sorted && has_strings(h)) {
        at = int(std::upper_bound(l->items.begin(), l->items.end(), it,
                                  [](const Item& a, const Item& b) { return compare(a.text, b.text) < 0; }) -
                 l->items.begin());
    } else if (at < 0 || at > n) {
        // -1 appends, and any other out-of-range index is LB_ERR.
        if (at != -1) return LB_ERR;
        at = n;
    }
    // Variable owner draw asks for the new item's height before inserting, starting from the font
    // height. For string lists it.data is 0, so itemData carries lp.
    if (style_of(h) & LBS_OWNERDRAWVARIABLE) {
        MEASUREITEMSTRUCT mi{};
        mi.CtlType = l->owner ? ODT_COMBOBOX : ODT_LISTBOX;
        mi.CtlID = UINT(GetDlgCtrlID(l->owner ? l->owner : h));
        mi.itemID = UINT(at);
        mi.itemHeight = UINT(gfx::font_height(font_of(h)));
        mi.itemData = it.data ? it.data : uintptr_t(lp);
        SendMessage(notify_target(l->owner ? l->owner : h), WM_MEASUREITEM, WPARAM(mi.CtlID),
                    reinterpret_cast<LPARAM>(&mi));
        it.height = int(mi.itemHeight);
    }
    l->items.insert(l->items.begin() + at, it);
    // The single selection moves with its item when the insertion is at or before it.
    if (l->cur >= at) ++l->cur;
    repaint(h, l);
    return at;
}

int find(Lb* l, HWND h, int after, const char* s, bool exact) {
    int n = int(l->items.size());
    // An empty list or a null search value gives LB_ERR.
    if (n == 0 || !s) return int(LB_ERR);
    std::string key = s;
    // The search starts just after `after` and wraps around: with n 5 and after 3 it checks 4, 0,
    // 1, 2, 3. -1 or any out-of-range value starts at 0.
    int start = (after < -1 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        const Item& it = l->items[size_t(i)];
        if (!has_strings(h)) {
            // Without strings, the pointer value is matched against item data.
            if (it.data == uintptr_t(reinterpret_cast<intptr_t>(s))) return i;
            continue;
        }
        // Exact matches compare whole strings; otherwise the item must start with the key. Both
        // ignore case.
        if (exact ? compare(it.text, key) == 0
                  : it.text.size() >= key.size() && compare(it.text.substr(0, key.size()), key) == 0)
            return i;
    }
    return int(LB_ERR);
}

// Inclusive in either order and clipped to valid indices: (5, 2) sets items 2 to 5.
void set_range(Lb* l, int a, int b, bool on) {
    if (a > b) std::swap(a, b);
    for (int i = std::max(a, 0); i <= b && i < int(l->items.size()); ++i) l->items[size_t(i)].sel = on;
}

// Moves the focus item as the keyboard or mouse asks, selecting as the
// style says; true when the selection changed.
bool select_to(HWND h, Lb* l, int i, bool shift, bool ctrl, bool toggle) {
    int n = int(l->items.size());
    if (n == 0) return false;
    // Out-of-range targets are clamped, so -2 becomes 0.
    i = std::clamp(i, 0, n - 1);
    bool changed = false;
    if (!multi_sel(h)) {
        changed = l->cur != i;
        l->cur = i;
        l->caret = i;
    } else if (!ext_sel(h)) {  // multiple: the keyboard moves the focus, space or a click toggles
        l->caret = i;
        if (toggle) {
            l->items[size_t(i)].sel = !l->items[size_t(i)].sel;
            changed = true;
        }
    } else {
        // Extended selection keeps a snapshot, so changed reflects every item. Shift selects from
        // anchor to i, clearing the rest unless ctrl is held, and leaves anchor unchanged; a plain
        // move selects only i and makes it the anchor.
        std::vector<bool> before;
        for (auto& it : l->items) before.push_back(it.sel);
        if (shift) {
            if (!ctrl) set_range(l, 0, n - 1, false);
            set_range(l, l->anchor, i, true);
        } else if (ctrl) {
            if (toggle) l->items[size_t(i)].sel = !l->items[size_t(i)].sel;
            l->anchor = i;
        } else {
            set_range(l, 0, n - 1, false);
            l->items[size_t(i)].sel = true;
            l->anchor = i;
        }
        l->caret = i;
        for (int k = 0; k < n; ++k) changed |= before[size_t(k)] != l->items[size_t(k)].sel;
    }
    // The caret is scrolled into view and the list repainted even when nothing changed.
    make_visible(h, l, l->caret);
    repaint(h, l);
    return changed;
}

void key(HWND h, Lb* l, UINT vk) {
    int n = int(l->items.size());
    if (n == 0) return;
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    // Multi-selection lists move from the caret; single-selection lists move from cur, which is -1
    // when nothing is selected.
    int from = multi_sel(h) ? l->caret : (l->cur < 0 ? -1 : l->cur);
    int rows = rows_visible(h, l);
    int to;
    switch (vk) {
        case VK_UP: to = from - 1; break;
        case VK_DOWN: to = from + 1; break;
        // In multi-column lists, left and right jump a whole column: with rows 6, right from 8
        // goes to 14. Page keys move one less than the visible rows.
        case VK_LEFT: to = multicol(h) ? from - rows : from - 1; break;
        case VK_RIGHT: to = multicol(h) ? from + rows : from + 1; break;
        case VK_PRIOR: to = from - (rows - 1); break;
        case VK_NEXT: to = from + (rows - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        // Space toggles the caret item in both multi-selection styles. In extended style it goes
        // through the ctrl branch, so the anchor moves there.
        case VK_SPACE:
            if (multi_sel(h)) {
                if (select_to(h, l, l->caret, false, ext_sel(h), true)) lb_notify(h, l, LBN_SELCHANGE);
            }
            return;
        default: return;
    }
    // With nothing selected, down or right starts at the first item.
    if (from < 0 && (vk == VK_DOWN || vk == VK_RIGHT)) to = 0;
    bool plain_multiple = multi_sel(h) && !ext_sel(h);
    // Ctrl with the arrows moves only the focus in extended mode.
    if (ext_sel(h) && ctrl && !shift) {
        l->caret = std::clamp(to, 0, n - 1);
        make_visible(h, l, l->caret);
        repaint(h, l);
        return;
    }
    // select_to runs first in every case, so the caret always moves. Plain multiple style never
    // notifies from arrows, because arrows there change only the focus.
    if (select_to(h, l, to, shift, false, false) || (!multi_sel(h) && false) || plain_multiple) {
        if (!plain_multiple) lb_notify(h, l, LBN_SELCHANGE);
    }
}
}  // namespace

LRESULT listbox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // There is no state before WM_NCCREATE, and none after WM_NCDESTROY.
    Lb* l = g.get(h);
    switch (msg) {
        case WM_NCCREATE: {
            l = g.make(h);
            return DefWindowProc(h, msg, wp, lp);
        }
        // Fixed owner draw asks the notify target once for the item height, offering the font
        // height; the answer becomes item_h for all items.
        case WM_CREATE:
            if (l && (style_of(h) & LBS_OWNERDRAWFIXED)) {
                MEASUREITEMSTRUCT mi{};
                mi.CtlType = ODT_LISTBOX;
                mi.CtlID = UINT(GetDlgCtrlID(h));
                mi.itemHeight = UINT(gfx::font_height(font_of(h)));
                SendMessage(notify_target(h), WM_MEASUREITEM, WPARAM(mi.CtlID), reinterpret_cast<LPARAM>(&mi));
                l->item_h = int(mi.itemHeight);
            }
            return 0;
        case WM_NCDESTROY:
            // The state and the remembered font are dropped before default handling.
            g.drop(h);
            forget_font(h);
            return DefWindowProc(h, msg, wp, lp);
        default: break;
    }
    if (!l) return DefWindowProc(h, msg, wp, lp);
    // n is the count before this message, so LB_DELETESTRING returns n - 1 as the count that
    // remains.
    int n = int(l->items.size());
    // wp is read as signed, so -1 fails.
    auto valid = [&](WPARAM i) { return intptr_t(i) >= 0 && intptr_t(i) < n; };
    switch (msg) {
        // The background is not erased here, because paint() fills the whole area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(h, l); return 0;
        // Arrows and characters stay with the list instead of dialog navigation.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        // The new font is used from the next paint, and only a non-zero lp repaints now. Item
        // heights already measured are kept.
        case WM_SETFONT:
            set_font(h, uintptr_t(wp));
            if (lp) repaint(h, l);
            return 0;
        case WM_GETFONT: return LRESULT(font_of(h));
        case WM_SETREDRAW:
            l->redraw = wp != 0;
            if (l->redraw) repaint(h, l);
            return 0;
        case WM_SETFOCUS:
            l->focus = true;
            repaint(h, l);
            lb_notify(h, l, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            l->focus = false;
            repaint(h, l);
            lb_notify(h, l, LBN_KILLFOCUS);
            return 0;
        // Linking to a combo changes notifications, owner-draw IDs, mouse activation and how
        // clicks and button release end.
        case ctl::QXM_LBOWNER: l->owner = reinterpret_cast<HWND>(lp); return 0;
        case WM_MOUSEACTIVATE:
            // A dropped list leaves the focus where it is.
            if (l->owner) return MA_NOACTIVATE;
            return DefWindowProc(h, msg, wp, lp);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
            RECT cr;
            GetClientRect(h, &cr);
            // A dropped list tells its combo about a click outside with QXM_LBCHOSEN and wp 0.
            if (l->owner && !PtInRect(&cr, POINT{x, y})) {
                SendMessage(l->owner, ctl::QXM_LBCHOSEN, 0, 0);  // a click outside a dropped list
                return 0;
            }
            if (!l->owner && GetFocus() != h) SetFocus(h);
            int i = item_at(h, l, x, y);
            if (i < 0) return 0;
            // A double click only notifies, because the first click of the pair already selected
            // the item.
            if (msg == WM_LBUTTONDBLCLK) {
                lb_notify(h, l, LBN_DBLCLK);
                return 0;
            }
            // Extended style passes the mouse's shift and ctrl with toggle set; other styles
            // toggle only in multiple style.
            bool shift = (wp & MK_SHIFT) != 0, ctrl = (wp & MK_CONTROL) != 0;
            bool changed = ext_sel(h) ? select_to(h, l, i, shift, ctrl, true)
                                      : select_to(h, l, i, false, false, multi_sel(h));
            if (changed) lb_notify(h, l, LBN_SELCHANGE);
            // Only an unowned list captures the mouse, but both track until the button goes up.
            if (!l->owner) SetCapture(h);
            l->tracking = true;
            return 0;
        }
        case WM_MOUSEMOVE:
            // Dragging changes the selection only in single-selection lists.
            if (l->tracking && !multi_sel(h)) {
                int i = item_at(h, l, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
                if (i >= 0 && i != l->cur && select_to(h, l, i, false, false, false)) lb_notify(h, l, LBN_SELCHANGE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (l->tracking) {
                l->tracking = false;
                if (!l->owner) ReleaseCapture();
                else SendMessage(l->owner, ctl::QXM_LBCHOSEN, 1, 0);
            }
            return 0;
        case WM_KEYDOWN:
            if ((style_of(h) & LBS_WANTKEYBOARDINPUT) && !l->owner) {
                // The notify target gets the key and the caret index. -2 means it handled the key;
                // any other answer falls through to the list's own handling.
                LRESULT r = SendMessage(notify_target(h), 0x002E /* WM_VKEYTOITEM */, MAKEWPARAM(WORD(wp), WORD(l->caret)),
                                        reinterpret_cast<LPARAM>(h));
                if (r == -2) return 0;
            }
            key(h, l, UINT(wp));
            return 0;
        case WM_CHAR: {
            // Only string lists react, and only to printable characters. Each character searches
            // forward for the next item starting with it and wraps: with "Apple", "Avocado",
            // "Banana" and cur 0, 'a' selects 1, then 0.
            if (!has_strings(h) || wp < 32) return 0;
            char c[2] = {char(wp), 0};
            int from = multi_sel(h) ? l->caret : l->cur;
            int i = find(l, h, from, c, false);
            if (i >= 0 && select_to(h, l, i, false, false, false)) lb_notify(h, l, LBN_SELCHANGE);
            return 0;
        }
        case WM_VSCROLL:
        case WM_HSCROLL: {
            int rows = rows_visible(h, l);
            // Multi-column lists scroll by whole columns, rows items at a time, and a page moves
            // page * step items, 36 when rows is 6. A single column moves 1 per line and rows - 1
            // per page.
            int step = multicol(h) ? rows : 1, page = multicol(h) ? rows : std::max(rows - 1, 1);
            int top = l->top;
            switch (LOWORD(wp)) {
                case SB_LINEUP: top -= step; break;
                case SB_LINEDOWN: top += step; break;
                case SB_PAGEUP: top -= page * step; break;
                case SB_PAGEDOWN: top += page * step; break;
                case SB_THUMBTRACK:
                // The thumb position counts columns in multi-column lists, so it is multiplied by
                // step.
                case SB_THUMBPOSITION: top = HIWORD(wp) * step; break;
                case SB_TOP: top = 0; break;
                case SB_BOTTOM: top = n; break;
                default: return 0;
            }
            // In multi-column lists top can go as far as the start of the last column, 18 for n 20
            // and rows 6; in a single column, as far as n - rows.
            int maxtop = multicol(h) ? std::max((n - 1) / rows * rows, 0) : std::max(n - rows, 0);
            l->top = std::clamp(top, 0, maxtop);
            repaint(h, l);
            return 0;
        }
        // Sorted only with LBS_SORT; otherwise the item is appended.
        case LB_ADDSTRING: return insert(h, l, -1, lp, (style_of(h) & LBS_SORT) != 0);
        case LB_INSERTSTRING: return insert(h, l, int(intptr_t(wp)), lp, false);
        case LB_DELETESTRING:
            if (!valid(wp)) return LB_ERR;
            l->items.erase(l->items.begin() + intptr_t(wp));
            // cur follows its item or clears if it was deleted. caret and top are clamped to the
            // new last index.
            if (l->cur == int(wp)) l->cur = -1;
            else if (l->cur > int(wp)) --l->cur;
            l->caret = std::clamp(l->caret, 0, std::max(n - 2, 0));
            l->top = std::clamp(l->top, 0, std::max(n - 2, 0));
            repaint(h, l);
            return n - 1;
        case LB_RESETCONTENT:
            l->items.clear();
            l->cur = -1;
            l->caret = l->anchor = l->top = 0;
            repaint(h, l);
            return 0;
        case LB_SETSEL: {
            if (!multi_sel(h)) return LB_ERR;
            int i = int(lp);
            // lp of -1 applies to every item; a single index also moves the caret there.
            if (i == -1) set_range(l, 0, n - 1, wp != 0);
            else if (i >= 0 && i < n) {
                l->items[size_t(i)].sel = wp != 0;
                l->caret = i;
            } else return LB_ERR;
            repaint(h, l);
            return 0;
        }
        case LB_SETCURSEL: {
            if (multi_sel(h)) return LB_ERR;
            int i = int(intptr_t(wp));
            // An index below -1 or past the end clears the selection and returns LB_ERR. -1 clears
            // it too and also returns LB_ERR.
            if (i < -1 || i >= n) {
                l->cur = -1;
                repaint(h, l);
                return LB_ERR;
            }
            l->cur = i;
            if (i >= 0) l->caret = i, make_visible(h, l, i);
            repaint(h, l);
            return i < 0 ? LB_ERR : i;
        }
        case LB_GETSEL:
            if (!valid(wp)) return LB_ERR;
            return multi_sel(h) ? l->items[size_t(wp)].sel : int(wp) == l->cur;
        // Multi-selection lists answer with the caret index.
        case LB_GETCURSEL: return multi_sel(h) ? l->caret : l->cur;
        case LB_GETTEXT:
            if (!valid(wp)) return LB_ERR;
            if (!has_strings(h)) {
                // Without strings, the item data's bytes are copied and their size is returned.
                if (lp) std::memcpy(reinterpret_cast<void*>(lp), &l->items[size_t(wp)].data, sizeof(uintptr_t));
                return sizeof(uintptr_t);
            }
            // The buffer must hold the text plus a terminator, so at least LB_GETTEXTLEN + 1
            // bytes.
            if (lp) std::strcpy(reinterpret_cast<char*>(lp), l->items[size_t(wp)].text.c_str());
            return LRESULT(l->items[size_t(wp)].text.size());
        case LB_GETTEXTLEN:
            if (!valid(wp)) return LB_ERR;
            return has_strings(h) ? LRESULT(l->items[size_t(wp)].text.size()) : LRESULT(sizeof(uintptr_t));
        case LB_GETCOUNT: return n;
        // wp is the index after which the search starts, as in find().
        case LB_FINDSTRING: return find(l, h, int(intptr_t(wp)), reinterpret_cast<const char*>(lp), false);
        case LB_FINDSTRINGEXACT: return find(l, h, int(intptr_t(wp)), reinterpret_cast<const char*>(lp), true);
        case LB_SELECTSTRING: {
            int i = find(l, h, int(intptr_t(wp)), reinterpret_cast<const char*>(lp), false);
            if (i < 0) return LB_ERR;
            // The search runs first, but multi-selection lists still return LB_ERR.
            if (multi_sel(h)) return LB_ERR;
            l->cur = l->caret = i;
            make_visible(h, l, i);
            repaint(h, l);
            return i;
        }
        case LB_GETTOPINDEX: return l->top;
        case LB_SETTOPINDEX:
            if (!valid(wp)) return LB_ERR;
            // Any valid index is taken as top without checking that it fills the view.
            l->top = int(wp);
            repaint(h, l);
            return 0;
        case LB_GETSELCOUNT: {
            if (!multi_sel(h)) return LB_ERR;
            return std::count_if(l->items.begin(), l->items.end(), [](const Item& it) { return it.sel; });
        }
        // wp is the buffer's capacity. Selected indices are written in ascending order, and a null
        // buffer only counts them up to that capacity.
        case LB_GETSELITEMS: {
            if (!multi_sel(h)) return LB_ERR;
            int* out = reinterpret_cast<int*>(lp);
            int k = 0;
            for (int i = 0; i < n && k < int(wp); ++i)
                if (l->items[size_t(i)].sel) {
                    if (out) out[k] = i;
                    ++k;
                }
            return k;
        }
        case LB_SELITEMRANGE:
            if (!multi_sel(h)) return LB_ERR;
            // The low word of lp is one end and the high word the other, inclusive.
            set_range(l, LOWORD(uintptr_t(lp)), HIWORD(uintptr_t(lp)), wp != 0);
            repaint(h, l);
            return 0;
        case LB_SETTABSTOPS: {
            // Dialog units: a quarter of the average character width.
            l->tabs.clear();
            int ave = gfx::font_ave_width(font_of(h));
            const int* t = reinterpret_cast<const int*>(lp);
            // wp 0 means one stop every 8 average characters. Dialog units are converted as value
            // * ave / 4: with ave 8, a stop of 32 becomes 64 pixels. The stops are stored in every
            // case, but TRUE is returned only with LBS_USETABSTOPS.
            if (wp == 0) l->tabs.push_back(ave * 8);
            else if (wp == 1 && t) l->tabs.push_back(t[0] * ave / 4);
            else
                for (size_t i = 0; t && i < wp; ++i) l->tabs.push_back(t[i] * ave / 4);
            return (style_of(h) & LBS_USETABSTOPS) ? TRUE : FALSE;
        }
        // 0 goes back to the default of 16 average characters.
        case LB_SETCOLUMNWIDTH: l->col_w = int(wp); repaint(h, l); return 0;
        // The horizontal extent is not kept, and it always reads as 0.
        case LB_GETHORIZONTALEXTENT: return 0;
        case LB_SETHORIZONTALEXTENT: return 0;
        case LB_GETITEMRECT: {
            if (!valid(wp) || !lp) return LB_ERR;
            *reinterpret_cast<RECT*>(lp) = item_rect(h, l, int(wp));
            return 0;
        }
        case LB_GETITEMDATA: return valid(wp) ? LRESULT(l->items[size_t(wp)].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!valid(wp)) return LB_ERR;
            l->items[size_t(wp)].data = uintptr_t(lp);
            return 0;
        case LB_SETCARETINDEX:
            if (!valid(wp)) return LB_ERR;
            l->caret = int(wp);
            make_visible(h, l, l->caret);
            repaint(h, l);
            return 0;
        case LB_GETCARETINDEX: return l->caret;
        case LB_SETITEMHEIGHT:
            // Variable owner draw sets one item's height; other lists set the common height. In
            // both cases 0 falls back to item_height()'s next choice.
            if (style_of(h) & LBS_OWNERDRAWVARIABLE) {
                if (!valid(wp)) return LB_ERR;
                l->items[size_t(wp)].height = LOWORD(uintptr_t(lp));
            } else {
                l->item_h = LOWORD(uintptr_t(lp));
            }
            repaint(h, l);
            return 0;
        // An out-of-range index gives the common row height.
        case LB_GETITEMHEIGHT: return item_height(h, l, int(intptr_t(wp)));
        case LB_DIR: return dir_fill(h, LB_ADDSTRING, reinterpret_cast<const char*>(lp), UINT(wp));
        // The combo passes navigation keys here, and they act as if pressed in the list.
        case ctl::QXM_LBSELECT: key(h, l, UINT(wp)); return 0;
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace qxplat::ctl
