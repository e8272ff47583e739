// The editing operations of the menu and icon-bar editor: snapshots and
// undo, moves, cut, copy, paste and delete through the editor's own
// clipboard, added items and submenus, and the canvas window itself.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/menu/menued.h"
#include "qx/resources.h"

using namespace qxplat;

namespace qx::editors {

HWND make_row(HWND canvas, MENUTREELIST* list, uint16_t flags, HWND opener, bool visible);
std::vector<HWND> items_of_row(HWND row);
HWND item_after(HWND item, int step);
void recompute_selection(MENUCANVASRECORD* c);
void close_submenu_row(HWND row);

namespace {

// An item counts as a list control when it has the separator flag and its text reads as a number;
// MENUADDITEM makes such items from the command number, so command 5 gives the text "5".
bool is_list_control(const MENUITEMWINDOWRECORD* r) {
    return r && (r->flags & MTF_SEPARATOR) && reads_as_number(r->item->text);
}

// Compares texts exactly, so "5" and "05" count as different commands; MENUADDITEM and
// MENUMOVESELECTION use this to keep one list control per command in a row.
bool row_has_list(HWND row, const char* command) {
    for (HWND w : items_of_row(row))
        if (MENUITEMWINDOWRECORD* r = item_record(w);
            is_list_control(r) && std::strcmp(r->item->text, command) == 0)
            return true;
    return false;
}

// The distinct rows of the listed windows, in list order.
std::vector<HWND> rows_of(const MENUWINDOWLIST& list) {
    // Windows that are no longer valid are skipped, and each row is taken from an item's parent
    // and kept once, in the order its first item appears in the list.
    std::vector<HWND> rows;
    for (HWND w : list.windows)
        if (IsWindow(w) && std::find(rows.begin(), rows.end(), GetParent(w)) == rows.end())
            rows.push_back(GetParent(w));
    return rows;
}

// The listed windows of one row, in the row's order.
std::vector<HWND> listed_in_row(const MENUWINDOWLIST& list, HWND row) {
    // The order comes from the row, not the list, so items keep their relative placing when moved
    // or copied.
    std::vector<HWND> out;
    for (HWND w : items_of_row(row))
        if (std::find(list.windows.begin(), list.windows.end(), w) != list.windows.end()) out.push_back(w);
    return out;
}

// The pointers are cleared so that a later snapshot or WM_NCDESTROY does not free the same tree or
// key list twice.
void free_snapshot(MENUCANVASRECORD* c) {
    MENUTREEFREE(c->undo_tree);
    ACCLISTFREE(c->undo_shortcuts);
    c->undo_tree = nullptr;
    c->undo_shortcuts = nullptr;
}

// A deep copy of a list with its speed keys into a new key list.
MENUTREELIST* copy_with_keys(MENUTREELIST* list, const ACCLIST* keys, ACCLIST** out_keys, bool menu) {
    *out_keys = menu ? ACCLISTNEW() : nullptr;
    // Only menus carry speed keys; an icon bar's copy gets a null key list and no shortcut
    // callback.
    if (menu && !*out_keys) return nullptr;
    MENUTREECOPYKEYS k{const_cast<ACCLIST*>(keys), *out_keys};
    MENUTREELIST* copy = MENUTREECOPYLIST(list, nullptr, menu && keys ? MENUTREECOPYSHORTCUT : nullptr, &k);
    // On a failed copy the new key list is freed too, so the caller gets null for both.
    if (!copy) {
        ACCLISTFREE(*out_keys);
        *out_keys = nullptr;
    }
    return copy;
}

// Where the top row stands while nothing is scrolled.
constexpr int kTopRowLeft = 4;
// The top row sits one system menu-bar height below the canvas's top edge.
int top_row_top() {
    return GetSystemMetrics(SM_CYMENU);
}

// The top row is laid out horizontally and gets the menu-bar flag only for menus; it is made
// hidden, placed against the current scroll, and only then shown.
HWND canvas_top_row_create(MENUCANVASRECORD* c) {
    HWND row = make_row(c->window, c->tree,
                        uint16_t(MRF_HORIZONTAL | (c->kind == MEK_MENU ? MRF_MENUBAR : 0)), nullptr, false);
    if (!row) return nullptr;
    SetWindowPos(row, HWND_TOP, kTopRowLeft - c->scroll_x, top_row_top() - c->scroll_y, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(row, SW_SHOWNA);
    return row;
}

// Slot 0 of the window holds the record: set in WM_CREATE, cleared in WM_NCDESTROY.
MENUCANVASRECORD* canvas_record_of(HWND canvas) {
    return canvas ? reinterpret_cast<MENUCANVASRECORD*>(GetWindowLongPtr(canvas, 0)) : nullptr;
}

// The open rows move by the scroll: the top row is placed, the submenus
// follow their openers.
void scroll_to(MENUCANVASRECORD* c, int x, int y) {
    // Negative positions are floored at zero, and an unchanged position returns before anything is
    // moved or repainted.
    x = std::max(0, x);
    y = std::max(0, y);
    if (x == c->scroll_x && y == c->scroll_y) return;
    c->scroll_x = x;
    c->scroll_y = y;
    if (c->top_row && IsWindow(c->top_row))
        SetWindowPos(c->top_row, nullptr, kTopRowLeft - x, top_row_top() - y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The bar thumbs are set to the same values, so the bars and the stored scroll agree.
    SetScrollPos(c->window, SB_HORZ, x, TRUE);
    SetScrollPos(c->window, SB_VERT, y, TRUE);
    InvalidateRect(c->window, nullptr, TRUE);
}

// How far the shown rows reach, in the canvas's unscrolled coordinates,
// with a margin as wide as the top row's.
SIZE canvas_extent(MENUCANVASRECORD* c) {
    SIZE s{0, 0};
    for (HWND w = GetWindow(c->window, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        // Only visible children that carry a row record count toward the extent.
        if (!(GetWindowLong(w, GWL_STYLE) & WS_VISIBLE) || !row_record(w)) continue;
        RECT r{};
        GetWindowRect(w, &r);
        POINT corner{r.right, r.bottom};
        ScreenToClient(c->window, &corner);
        // The corner is turned into client coordinates and the scroll is added back to get the
        // unscrolled position; a row ending at client x 300 with scroll_x 50 gives cx 354.
        s.cx = std::max<long>(s.cx, corner.x + c->scroll_x + kTopRowLeft);
        s.cy = std::max<long>(s.cy, corner.y + c->scroll_y + kTopRowLeft);
    }
    return s;
}

// Set while the scroll ranges are being changed, so that a nested call, such as one from the
// WM_SIZE handling below, returns at once.
bool g_updating_scroll = false;

}  // namespace

void update_canvas_scroll(HWND canvas) {
    MENUCANVASRECORD* c = canvas_record_of(canvas);
    if (!c || g_updating_scroll) return;
    g_updating_scroll = true;
    // A bar shown takes room from the other direction: twice settles it.
    for (int pass = 0; pass < 2; ++pass) {
        const SIZE extent = canvas_extent(c);
        RECT client{};
        GetClientRect(canvas, &client);
        // The overflow becomes the bar's range: an extent of 500 in a 400-wide client gives 0 to
        // 100, and a zero overflow leaves a range with nothing to scroll.
        const int over_x = std::max<int>(0, extent.cx - client.right);
        const int over_y = std::max<int>(0, extent.cy - client.bottom);
        int lo = 0, hi = 0;
        GetScrollRange(canvas, SB_HORZ, &lo, &hi);
        // Ranges are set only when they differ, so a call with nothing new does no redrawing.
        if (hi != over_x || lo != 0) SetScrollRange(canvas, SB_HORZ, 0, over_x, TRUE);
        GetScrollRange(canvas, SB_VERT, &lo, &hi);
        if (hi != over_y || lo != 0) SetScrollRange(canvas, SB_VERT, 0, over_y, TRUE);
        // Pulls the scroll back inside a range that may have shrunk.
        scroll_to(c, std::min(c->scroll_x, over_x), std::min(c->scroll_y, over_y));
    }
    g_updating_scroll = false;
}

void scroll_canvas(HWND canvas, int bar, uint16_t request, int16_t position) {
    MENUCANVASRECORD* c = canvas_record_of(canvas);
    if (!c) return;
    int lo = 0, hi = 0;
    GetScrollRange(canvas, bar, &lo, &hi);
    RECT client{};
    GetClientRect(canvas, &client);
    // A page is the client size less 16, at least 16; a client 300 high pages by 284.
    const int page = std::max<int>(16, (bar == SB_HORZ ? client.right : client.bottom) - 16);
    const int line = 16;
    int at = bar == SB_HORZ ? c->scroll_x : c->scroll_y;
    switch (request) {
        case SB_LINEUP: at -= line; break;
        case SB_LINEDOWN: at += line; break;
        case SB_PAGEUP: at -= page; break;
        case SB_PAGEDOWN: at += page; break;
        case SB_TOP: at = 0; break;
        case SB_BOTTOM: at = hi; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: at = position; break;
        // Other requests, such as the end of a scroll, change nothing.
        default: return;
    }
    // Every request is held to 0 through the bar's maximum, and a negative maximum counts as zero.
    at = std::clamp(at, 0, std::max(0, hi));
    if (bar == SB_HORZ)
        scroll_to(c, at, c->scroll_y);
    else
        scroll_to(c, c->scroll_x, at);
}

void scroll_item_into_view(HWND item) {
    MENUCANVASRECORD* c = canvas_of_item(item);
    if (!c || !IsWindowVisible(item)) return;
    RECT r{}, client{};
    GetWindowRect(item, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(c->window, &a);
    ScreenToClient(c->window, &b);
    GetClientRect(c->window, &client);
    // Each direction: an item beyond the far edge comes in (its near edge
    // first when it is wider than the window), one before the near edge too.
    int x = c->scroll_x, y = c->scroll_y;
    // An item left of the edge moves in to sit 4 from it: with a.x at -30, x drops by 34.
    if (a.x < 0)
        x += a.x - kTopRowLeft;
    else if (b.x > client.right)
        x += std::min<int>(b.x - client.right + kTopRowLeft, a.x);
    if (a.y < 0)
        y += a.y - kTopRowLeft;
    else if (b.y > client.bottom)
        y += std::min<int>(b.y - client.bottom + kTopRowLeft, a.y);
    int lo = 0, hx = 0, hy = 0;
    GetScrollRange(c->window, SB_HORZ, &lo, &hx);
    GetScrollRange(c->window, SB_VERT, &lo, &hy);
    // The result is capped at the current ranges; scroll_to floors it at zero.
    scroll_to(c, std::min(x, hx), std::min(y, hy));
}

namespace {

// Every row of the canvas destroyed.
void destroy_rows(MENUCANVASRECORD* c) {
    std::vector<HWND> rows;
    // The children are gathered first because destroying them while walking the sibling chain
    // would break the walk; IsWindow then skips any that are already gone when their turn comes.
    for (HWND w = GetWindow(c->window, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) rows.push_back(w);
    for (HWND w : rows)
        if (IsWindow(w)) DestroyWindow(w);
    // The record's references to the destroyed windows and the selection are cleared along with
    // them.
    c->top_row = nullptr;
    c->focus_row = nullptr;
    c->focus_item = nullptr;
    c->selection->windows.clear();
}

}  // namespace

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

// Any nonzero mark clears default_unchanged, while zero leaves it as it was; availability is
// refreshed either way.
void MENUMARKCHANGED(MENUCANVASRECORD* canvas, uint16_t changed) {
    if (!canvas) return;
    canvas->changed = changed;
    if (changed) canvas->default_unchanged = 0;
    refresh_availability(canvas);
}

// Keeps one level of undo: each snapshot replaces the last, and discard only frees it.
void MENUTAKESNAPSHOT(MENUCANVASRECORD* canvas, uint16_t mark_changed, uint16_t discard) {
    if (!canvas) return;
    if (discard) {
        free_snapshot(canvas);
        refresh_availability(canvas);
        return;
    }
    ACCLIST* keys = nullptr;
    // The copy is made before the old snapshot is freed, so if the copy fails, the older snapshot
    // stays.
    if (MENUTREELIST* copy =
            copy_with_keys(canvas->tree, canvas->shortcuts, &keys, canvas->kind == MEK_MENU)) {
        free_snapshot(canvas);
        canvas->undo_tree = copy;
        canvas->undo_shortcuts = keys;
    }
    if (mark_changed) MENUMARKCHANGED(canvas, 1);
    refresh_availability(canvas);
}

void MENUMOVESELECTION(MENUWINDOWLIST* list, HWND target) {
    MENUITEMWINDOWRECORD* tr = item_record(target);
    HWND target_row = tr ? GetParent(target) : nullptr;
    MENUROWRECORD* trr = row_record(target_row);
    // The target must be an item window inside a row; otherwise nothing moves.
    if (!list || !trr) return;
    MENUCANVASRECORD* c = canvas_of_item(target);
    for (HWND row : rows_of(*list)) {
        for (HWND w : listed_in_row(*list, row)) {
            MENUITEMWINDOWRECORD* r = item_record(w);
            if (!r || w == target) continue;
            // Menu bars take no separators, which includes list controls, since those carry the
            // separator flag.
            if ((trr->flags & MRF_MENUBAR) && (r->flags & MTF_SEPARATOR)) continue;
            // A list control from another row is left where it is when the target row already has
            // one for the same command; reordering within one row is allowed.
            if (is_list_control(r) && row != target_row && row_has_list(target_row, r->item->text)) continue;
            MENUTREEMOVEITEM(r->item, trr->list, tr->item);
            // Items from another row change parent while hidden, and the window's flags are
            // written back to the moved tree item.
            if (row != target_row) {
                ShowWindow(w, SW_HIDE);
                SetParent(w, target_row);
                MENUCOMMITBARITEM(w);
                MENUTREESTATE st{r->item->reserved, r->flags};
                MENUTREESETITEM(r->item, nullptr, nullptr, nullptr, r->item->help_context, &st);
                ShowWindow(w, SW_SHOWNA);
            }
        }
        // Each source row is laid out once after all its moved items have left, if it still
        // exists; the target row is laid out last.
        if (row != target_row && IsWindow(row)) relayout_row(row);
    }
    relayout_row(target_row);
    if (c) recompute_selection(c);
}

// Copy fills the clipboard, remove deletes, and both together make a cut; the clipboard's lists
// are made before anything changes, so a failed allocation leaves the canvas untouched.
void MENUCUTCOPY(MENUCANVASRECORD* canvas, uint16_t copy, uint16_t remove) {
    if (!canvas) return;
    const bool menu = canvas->kind == MEK_MENU;
    MENUTREELIST* clip = nullptr;
    ACCLIST* clip_keys = nullptr;
    if (copy) {
        clip = MENUTREENEWNODE(nullptr);
        clip_keys = menu ? ACCLISTNEW() : nullptr;
        if (!clip || (menu && !clip_keys)) {
            MENUTREEFREE(clip);
            ACCLISTFREE(clip_keys);
            return;
        }
    }
    // The snapshot comes before any change and marks the canvas changed only when items are
    // removed.
    MENUTAKESNAPSHOT(canvas, remove, 0);
    // Works on a copy of the selection because removal erases windows from the live one.
    const MENUWINDOWLIST chosen = *canvas->selection;
    bool copied = true;
    HWND new_focus = nullptr;
    for (HWND row : rows_of(chosen)) {
        for (HWND w : listed_in_row(chosen, row)) {
            MENUITEMWINDOWRECORD* r = item_record(w);
            // Placeholders are never copied or removed.
            if (!r || (r->flags & MTF_PLACEHOLDER)) continue;
            if (copy) {
                MENUTREECOPYKEYS k{canvas->shortcuts, clip_keys};
                if (!MENUTREECOPYITEM(r->item, clip, nullptr, menu ? MENUTREECOPYSHORTCUT : nullptr, &k))
                    copied = false;
            }
            if (remove) {
                auto& v = canvas->selection->windows;
                v.erase(std::remove(v.begin(), v.end(), w), v.end());
                // Focus goes next to the item after the removed one in its row, or else to the
                // row's opener; the last removed item decides.
                new_focus = item_after(w, 1);
                if (!new_focus) new_focus = row_record(row)->opener;
                if (r->submenu) close_submenu_row(r->submenu);
                MENUTREEREMOVESHORTCUTS(r->item, canvas->shortcuts);
                MENUTREEDELETEITEM(r->item);
                // The tree item is deleted, so the record's pointer is cleared before its window
                // is destroyed.
                r->item = nullptr;
                DestroyWindow(w);
            }
        }
        if (remove && IsWindow(row)) relayout_row(row);
    }
    if (remove && new_focus && IsWindow(new_focus)) MENUSELECTITEM(new_focus, 0, 0, 0);
    if (copy) {
        // After a failed copy, the clipboard is still replaced on a cut, holding whatever did
        // copy; a failed plain copy keeps the old clipboard.
        if (copied || remove) {
            MENUTREEFREE(canvas->clipboard);
            ACCLISTFREE(canvas->clipboard_shortcuts);
            canvas->clipboard = clip;
            canvas->clipboard_shortcuts = clip_keys;
            const uint8_t before = canvas->selection_flags;
            canvas->selection_flags |= MSF_CLIPBOARD;
            // Availability is refreshed only when the clipboard flag is newly set.
            if (before != canvas->selection_flags) refresh_availability(canvas);
        } else {
            MENUTREEFREE(clip);
            ACCLISTFREE(clip_keys);
        }
    }
    recompute_selection(canvas);
    if (remove) MENUMARKCHANGED(canvas, 1);
}

void MENUPASTE(MENUCANVASRECORD* canvas) {
    // Pastes a deep copy, so the clipboard can be pasted again; it needs both a focused item and a
    // filled clipboard.
    if (!canvas || !canvas->focus_item || !canvas->clipboard) return;
    const bool menu = canvas->kind == MEK_MENU;
    ACCLIST* keys = nullptr;
    MENUTREELIST* copy = copy_with_keys(canvas->clipboard, canvas->clipboard_shortcuts, &keys, menu);
    if (!copy) return;
    // The copy goes into a hidden temporary row whose items are then moved to the focused item
    // like a selection.
    HWND row = make_row(canvas->window, copy, 0, nullptr, false);
    if (!row) {
        MENUTREEFREE(copy);
        ACCLISTFREE(keys);
        return;
    }
    MENUWINDOWLIST pasted;
    pasted.windows = items_of_row(row);
    // The snapshot is taken only after the temporary row exists, so a failure before this point
    // leaves undo as it was.
    MENUTAKESNAPSHOT(canvas, 0, 0);
    if (menu && canvas->shortcuts) ACCLISTMERGE(canvas->shortcuts, keys);
    MENUMOVESELECTION(&pasted, canvas->focus_item);
    MENUMARKCHANGED(canvas, 1);
    // What could not go there leaves with the temporary row.
    DestroyWindow(row);
    for (MENUTREEITEM* i = copy->first; i; i = i->next) MENUTREEREMOVESHORTCUTS(i, canvas->shortcuts);
    MENUTREEFREE(copy);
    ACCLISTFREE(keys);
    if (canvas->focus_item && IsWindow(canvas->focus_item)) InvalidateRect(canvas->focus_item, nullptr, TRUE);
}

void MENUADDITEM(MENUCANVASRECORD* canvas, uint16_t separator, uint16_t list_command, uint16_t snapshot,
                 uint16_t select) {
    if (!canvas || !canvas->focus_item) return;
    HWND focus_row = GetParent(canvas->focus_item);
    MENUROWRECORD* rr = row_record(focus_row);
    if (!rr) return;
    const bool icon = canvas->kind == MEK_ICONBAR;
    // Every new item starts available, and on an icon bar it is also an icon.
    MENUTREESTATE st{0, uint16_t(MTF_AVAILABLE | (icon ? MTF_ICON : 0))};
    std::string text;
    if (separator) {
        st.flags |= MTF_SEPARATOR;
    } else if (list_command) {
        st.flags |= MTF_SEPARATOR;
        text = std::to_string(list_command);
        // A second list control for the same command is never added to a row.
        if (row_has_list(focus_row, text.c_str())) return;
    } else if (icon) {
        // The default caption comes from the string resources, chosen by editor kind and, for
        // menus, by the direction of the focused row.
        text = qx::load_ansi_string(21304);
    } else {
        text = qx::load_ansi_string((rr->flags & MRF_HORIZONTAL) ? 21303 : 21302);
    }
    MENUTREELIST* temp = MENUTREENEWNODE(nullptr);
    if (!temp || !MENUTREENEWITEM(temp, nullptr, text.c_str(), "", "", 0, &st)) {
        MENUTREEFREE(temp);
        return;
    }
    HWND row = make_row(canvas->window, temp, 0, nullptr, false);
    if (!row) {
        MENUTREEFREE(temp);
        return;
    }
    MENUWINDOWLIST added;
    added.windows = items_of_row(row);
    // The fresh item is built in a hidden row and moved the same way as a paste.
    HWND fresh = added.windows.empty() ? nullptr : added.windows.front();
    if (snapshot) MENUTAKESNAPSHOT(canvas, 0, 0);
    MENUMOVESELECTION(&added, canvas->focus_item);
    // The item counts as placed only if its parent changed; a separator refused by a menu bar
    // stays in the temporary row and is destroyed with it.
    const bool moved = fresh && GetParent(fresh) != row;
    DestroyWindow(row);
    MENUTREEFREE(temp);
    // The change mark and the selection apply only when select is set and the item was placed.
    if (select && moved) {
        MENUMARKCHANGED(canvas, 1);
        MENUSELECTITEM(fresh, 0, 0, 0);
        if (MENUITEMWINDOWRECORD* r = item_record(fresh); r && (r->flags & MTF_SUBMENU) && !r->submenu)
            MENUITEMTOGGLEPOPUP(fresh);
    }
}

void MENUTOGGLESUBMENU(MENUCANVASRECORD* canvas, uint16_t add) {
    if (!canvas || !canvas->focus_item) return;
    HWND w = canvas->focus_item;
    MENUITEMWINDOWRECORD* r = item_record(w);
    // Placeholders and separators never get submenus, and a request for the state the item already
    // has returns at once.
    if (!r || (r->flags & (MTF_PLACEHOLDER | MTF_SEPARATOR))) return;
    if (bool(r->flags & MTF_SUBMENU) == bool(add)) return;
    // An open submenu row is closed before the snapshot when the submenu is being taken away.
    if (!add && r->submenu) close_submenu_row(r->submenu);
    MENUTAKESNAPSHOT(canvas, 1, 0);
    const uint16_t old = r->flags;
    if (add) {
        // Becoming a submenu clears the checked flag.
        r->flags = uint16_t((r->flags | MTF_SUBMENU) & ~MTF_CHECKED);
        if (!r->item->submenu) {
            // A new submenu list gets one captioned item and one placeholder; if any step fails,
            // it is freed and the flags are restored.
            MENUTREELIST* sub = MENUTREENEWNODE(r->item);
            const std::string caption = qx::load_ansi_string(21302);
            MENUTREESTATE available{0, MTF_AVAILABLE};
            MENUTREESTATE placeholder{0, MTF_PLACEHOLDER};
            if (!sub || !MENUTREENEWITEM(sub, nullptr, caption.c_str(), "", "", 0, &available) ||
                !MENUTREENEWITEM(sub, nullptr, "", "", "", 0, &placeholder)) {
                MENUTREEFREE(sub);
                r->flags = old;
                return;
            }
        }
    } else {
        r->flags &= uint16_t(~MTF_SUBMENU);
    }
    MENUTREESTATE st{r->item->reserved, r->flags};
    // If the tree item cannot take the new state, the window's flags go back to their old value.
    if (!MENUTREESETITEM(r->item, nullptr, nullptr, add ? "" : nullptr, r->item->help_context, &st)) {
        r->flags = old;
        return;
    }
    if (add) {
        // An item that opens a submenu loses its own shortcut, found by the tree item's address.
        if (canvas->shortcuts) ACCLISTREMOVE(canvas->shortcuts, uintptr_t(r->item));
        MENUITEMTOGGLEPOPUP(w);
    } else if (r->item->submenu) {
        // Shortcuts of the submenu's items are removed from the canvas's list before its tree is
        // freed.
        for (MENUTREEITEM* i = r->item->submenu->first; i; i = i->next)
            MENUTREEREMOVESHORTCUTS(i, canvas->shortcuts);
        MENUTREEFREE(r->item->submenu);
    }
    relayout_row(GetParent(w));
    MENUMARKCHANGED(canvas, 1);
    InvalidateRect(w, nullptr, TRUE);
}

void MENUUNDO(MENUCANVASRECORD* canvas) {
    // Swaps the live tree and keys with the snapshot and rebuilds every row from the result.
    if (!canvas || !canvas->undo_tree) return;
    destroy_rows(canvas);
    std::swap(canvas->tree, canvas->undo_tree);
    std::swap(canvas->shortcuts, canvas->undo_shortcuts);
    HWND top = canvas_top_row_create(canvas);
    // If the rows cannot be built, the swap is undone and the rows are rebuilt from the current
    // tree, keeping the snapshot.
    if (!top) {
        std::swap(canvas->tree, canvas->undo_tree);
        std::swap(canvas->shortcuts, canvas->undo_shortcuts);
        top = canvas_top_row_create(canvas);
    } else {
        // On success the state before the undo, now held in the snapshot slot, is freed, so a
        // second undo does nothing.
        free_snapshot(canvas);
    }
    canvas->top_row = top;
    recompute_selection(canvas);
    std::vector<HWND> items = top ? items_of_row(top) : std::vector<HWND>{};
    // Focus goes to the first item of the new top row.
    if (!items.empty()) SetFocus(items.front());
    refresh_availability(canvas);
}

// ---- The canvas window ----

LRESULT ME_LMENUEDITPROC(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    // This is null until WM_CREATE stores the record, so every handler checks it.
    auto* c = reinterpret_cast<MENUCANVASRECORD*>(GetWindowLongPtr(window, 0));
    switch (msg) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            // The creation data is a record whose tree and shortcuts the canvas takes over; the
            // source fields are set to null so that it no longer owns them.
            auto* block = static_cast<MENUCANVASRECORD*>(cs->lpCreateParams);
            auto* r = new (std::nothrow) MENUCANVASRECORD{};
            auto* selection = new (std::nothrow) MENUWINDOWLIST;
            if (!r || !selection) {
                delete r;
                delete selection;
                // Returning -1 makes the window's creation fail.
                return -1;
            }
            r->window = window;
            r->tree = block->tree;
            r->shortcuts = block->shortcuts;
            r->kind = block->kind;
            r->default_unchanged = block->default_unchanged;
            r->selection = selection;
            block->tree = nullptr;
            block->shortcuts = nullptr;
            // The record is stored before the top row is built, so if building fails, WM_NCDESTROY
            // can still free it.
            SetWindowLongPtr(window, 0, reinterpret_cast<intptr_t>(r));
            recompute_selection(r);
            r->top_row = canvas_top_row_create(r);
            if (!r->top_row) return -1;
            refresh_availability(r);
            return 0;
        }
        case WM_SETFOCUS:
            if (c) {
                // Focus passes on to the focused item if it still exists, or else to the first
                // item of the top row.
                HWND to = c->focus_item && IsWindow(c->focus_item) ? c->focus_item : nullptr;
                if (!to && c->top_row) {
                    std::vector<HWND> items = items_of_row(c->top_row);
                    if (!items.empty()) to = items.front();
                }
                if (to) SetFocus(to);
            }
            return 0;
        case WM_LBUTTONDOWN:
            // A click taken by the help handling is not passed on to move focus.
            if (c && menu_editor_help_click(window, c->kind)) return 0;
            if (c && c->focus_item && IsWindow(c->focus_item)) SetFocus(c->focus_item);
            return 0;
        case WM_SIZE:
            update_canvas_scroll(window);
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The thumb position arrives as the signed 16-bit high word.
            scroll_canvas(window, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wp), int16_t(HIWORD(wp)));
            return 0;
        case WM_NCDESTROY:
            if (c) {
                // Frees the properties window, all three trees and all three key lists, then
                // clears slot 0 so later messages find no record.
                if (c->properties && IsWindow(c->properties)) DestroyWindow(c->properties);
                MENUTREEFREE(c->tree);
                MENUTREEFREE(c->undo_tree);
                MENUTREEFREE(c->clipboard);
                ACCLISTFREE(c->shortcuts);
                ACCLISTFREE(c->undo_shortcuts);
                ACCLISTFREE(c->clipboard_shortcuts);
                delete c->selection;
                delete c;
                SetWindowLongPtr(window, 0, 0);
            }
            break;
        default:
            break;
    }
    return DefWindowProc(window, msg, wp, lp);
}

}  // extern "C"
