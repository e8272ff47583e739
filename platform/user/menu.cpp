// Menus as data, the system menu, the menu loop (keyboard and mouse),
// pop-up menus, accelerator tables.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "user_impl.h"

namespace qxplat::usr {

// Keeps menus as records in the shared state, each item holding flags, text, an id or a sub-menu
// handle, and a screen rectangle. Handles resolve through a small direct-mapped cache before the
// map. Command lookups go through per-tree indexes that the change counter invalidates, so an edit
// that adds, removes or moves items must call menus_changed. menu_loop runs a modal loop over a
// stack of levels (the bar, then each open pop-up), feeding keys and mouse events to handlers that
// select, open, close and choose, and posts the chosen command once the loop ends. The public
// calls edit and query these records, and TranslateAccelerator turns key messages into commands
// after checking the menu's state.
static uintptr_t g_next_menu = 0x50000;

Menu* menu_of(HMENU h) {
    if (!h) return nullptr;
    State& s = st();
    const uintptr_t id = handle_id(h);
    // The cache slot is the id's low bits: with 16 slots, id 0x50013 lands in slot 3. A hit needs
    // the stored id to match exactly, so a collision only costs a map lookup.
    State::FoundMenu& f = s.found_menus[id & (s.found_menus.size() - 1)];
    if (f.id == id) return f.menu;
    auto it = s.menus.find(id);
    if (it == s.menus.end()) return nullptr;
    // The slot now holds a raw pointer into the map, so any erase of this menu must clear the slot
    // as well.
    f = {id, it->second.get()};
    return f.menu;
}

static void menus_changed() {
    // Every index in command_indexes remembers the count it was built at, so one bump makes all of
    // them stale at once.
    ++st().menu_changes;
}

static HMENU new_menu(bool popup) {
    auto m = std::make_unique<Menu>();
    m->h = handle_from_id<HMENU>(g_next_menu++);
    m->popup = popup;
    HMENU h = m->h;
    st().menus[handle_id(h)] = std::move(m);
    menus_changed();
    return h;
}

void destroy_menu_tree(HMENU h) {
    Menu* m = menu_of(h);
    if (!m) return;
    // The sub-menu handles are copied out first because erasing the record below frees its item
    // list.
    std::vector<HMENU> subs;
    for (auto& it : m->items)
        if (it.sub) subs.push_back(it.sub);
    // Without this the cache would still return the freed Menu for this id.
    if (State::FoundMenu& f = st().found_menus[handle_id(h) & (st().found_menus.size() - 1)]; f.id == handle_id(h))
        f = {};
    st().menus.erase(handle_id(h));
    menus_changed();
    // Sub-menus go after the parent, each one recursively, so a whole tree is freed by one call on
    // its root.
    for (HMENU s : subs) destroy_menu_tree(s);
}

// The search by command: the menu's own items first, then each pop-up's tree
// in order.
static bool search(HMENU h, UINT pos, UINT flags, Menu** out, size_t* idx) {
    Menu* m = menu_of(h);
    if (!m) return false;
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        // Pop-up entries and separators never match, so an id that is also a pop-up's handle id
        // cannot be found here.
        if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == pos) {
            *out = m;
            *idx = i;
            return true;
        }
    }
    // Only after the whole level misses does it descend, so a command in the menu itself beats an
    // equal id in any sub-menu.
    for (auto& it : m->items)
        if (it.sub && search(it.sub, pos, flags, out, idx)) return true;
    return false;
}

// Every command of a tree where the search finds it: the first place in the
// same order wins.
static void index_tree(HMENU h, State::CommandIndex& x) {
    Menu* m = menu_of(h);
    if (!m) return;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        // Entries are appended level by level in the same order search visits them, which the
        // stable sort in locate relies on.
        if (!it.sub && !(it.flags & MF_SEPARATOR)) x.at.push_back({it.id, m, i});
    }
    for (auto& it : m->items)
        if (it.sub) index_tree(it.sub, x);
}

static bool locate(HMENU h, UINT pos, UINT flags, Menu** out, size_t* idx) {
    // By position reaches only the given menu's own items, never a sub-menu's.
    if (flags & MF_BYPOSITION) {
        Menu* m = menu_of(h);
        if (!m || pos >= m->items.size()) return false;
        *out = m;
        *idx = pos;
        return true;
    }
    if (!menu_of(h)) return false;
    State& s = st();
    State::CommandIndex* x = nullptr;
    // An index is valid only for the same root and the current change count; a stale one is
    // ignored but keeps its slot.
    for (auto& c : s.command_indexes)
        if (c.root == h && c.made_at == s.menu_changes) x = &c;
    if (!x) {
        // The first search of a tree since a change walks it; a second one
        // makes the index, so trees changed between single searches cost
        // no more than before.
        if (s.searched_root != h || s.searched_at != s.menu_changes) {
            s.searched_root = h;
            s.searched_at = s.menu_changes;
            // This remembers only the last tree walked, so alternating lookups in two trees walk
            // each time and never build an index.
            return search(h, pos, flags, out, idx);
        }
        // The least recently made one gives way.
        x = &s.command_indexes[0];
        for (auto& c : s.command_indexes)
            if (c.made_at < x->made_at) x = &c;
        // Reusing the slot overwrites the root, the count and the entries, so there is no separate
        // free step.
        x->root = h;
        x->made_at = s.menu_changes;
        x->at.clear();
        index_tree(h, *x);
        // In search order; the first of equal ids stays first.
        std::stable_sort(x->at.begin(), x->at.end(),
                         [](const State::CommandIndex::At& a, const State::CommandIndex::At& b) { return a.id < b.id; });
    }
    // lower_bound finds the first entry with this id, which after the stable sort is the one
    // search would have found.
    auto it = std::lower_bound(x->at.begin(), x->at.end(), uintptr_t(pos),
                               [](const State::CommandIndex::At& a, uintptr_t id) { return a.id < id; });
    if (it == x->at.end() || it->id != pos) return false;
    *out = it->menu;
    *idx = it->pos;
    return true;
}

bool menu_find_command(HMENU menu, UINT id, HMENU* owner_menu, int* pos) {
    Menu* m;
    size_t i;
    // Always by command: the found item may sit in any sub-menu of the tree, and its owner and
    // position are reported.
    if (!locate(menu, id, MF_BYCOMMAND, &m, &i)) return false;
    if (owner_menu) *owner_menu = m->h;
    if (pos) *pos = int(i);
    return true;
}

static constexpr UINT kept_flags = MF_SEPARATOR | MF_POPUP | MF_GRAYED | MF_DISABLED | MF_CHECKED |
                                   MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP |
                                   MF_HILITE;

static bool make_item(UINT flags, uintptr_t item, const char* text, MenuItem* out) {
    MenuItem it;
    // Bits outside kept_flags, such as MF_BYPOSITION, are dropped so they never end up stored in
    // an item.
    it.flags = flags & kept_flags;
    if (flags & MF_POPUP) {
        // A pop-up's item value is a menu handle's id; an unknown handle makes the whole call fail
        // without changing anything.
        if (!menu_of(handle_from_id<HMENU>(item))) return false;
        it.sub = handle_from_id<HMENU>(item);
        it.id = item;
    } else {
        it.id = item;
    }
    // Only string items keep text; a null text leaves it empty.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) it.text = text;
    // A separator keeps only its break bits, losing any grayed, checked or pop-up bits passed with
    // it.
    if (flags & MF_SEPARATOR) it.flags = MF_SEPARATOR | (it.flags & (MF_MENUBARBREAK | MF_MENUBREAK));
    *out = it;
    return true;
}

static int text_width(const std::string& s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // An ampersand and the character after it count as one cell, so "&&" is one cell too.
        // Example "&Close\tAlt+F4": 5 for "&Close", 3 for the tab, 6 for "Alt+F4" gives 14 cells,
        // 112 pixels.
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            ++n;
            continue;
        }
        if (s[i] == '\t') {
            n += 3;
            continue;
        }
        ++n;
    }
    return n * 8;
}

static int mnemonic(const std::string& s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '&') {
            // A doubled ampersand is a literal ampersand and is skipped as a pair.
            if (s[i + 1] == '&') {
                ++i;
                continue;
            }
            // Lowercased so matching in on_char ignores case: "Mi&nimize" gives 'n'. A trailing
            // single ampersand or no ampersand gives -1.
            return std::tolower(static_cast<unsigned char>(s[i + 1]));
        }
    return -1;
}

// The bar of a window: item rectangles in screen coordinates.
void layout_menu_bar(Wnd* w) {
    Menu* m = menu_of(w->menu);
    if (!m) return;
    RECT wr = window_rect_screen(w);
    int f = frame_width(w->style, w->exstyle);
    // The bar sits just under the caption, inside the frame on both sides.
    int top = wr.top + f + caption_height(w->style);
    int left = wr.left + f, right = wr.right - f;
    int x = left;
    int h = GetSystemMetrics(SM_CYMENU);
    for (auto& it : m->items) {
        // Separators are laid out like text items with empty text, so each takes 16 pixels.
        int width = (it.flags & MF_BITMAP) ? GetSystemMetrics(SM_CXSIZE) : text_width(it.text) + 16;
        it.rect = {x, top, x + width, top + h};
        x += width;
    }
    // Items marked for the right edge go there, in order.
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].flags & MF_HELP) {
            // The first item flagged MF_HELP and every item after it move right together until the
            // last item's right edge meets the inner frame edge: right 800 and last item ending at
            // 300 shift them all by 500.
            int shift = right - m->items.back().rect.right;
            for (size_t j = i; j < m->items.size(); ++j) OffsetRect(&m->items[j].rect, shift, 0);
            break;
        }
}

static RECT layout_popup(Menu* m, POINT at, UINT tpm) {
    int width = 0;
    int height = 0;
    for (auto& it : m->items) {
        width = std::max(width, text_width(it.text) + 40);
        // Separators are 8 pixels tall; every other item takes the system menu height.
        height += (it.flags & MF_SEPARATOR) ? 8 : GetSystemMetrics(SM_CYMENU);
    }
    // A pop-up is at least 60 pixels wide even when empty or with short texts.
    width = std::max(width, 60);
    int x = at.x, y = at.y;
    if (tpm & TPM_CENTERALIGN)
        x -= width / 2;
    else if (tpm & TPM_RIGHTALIGN)
        x -= width;
    int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    // Clamped against the right and bottom screen edges, then against the left: at x 1000 with
    // width 100 on a 1024-wide screen, x becomes 924.
    if (x + width > sx) x = sx - width;
    if (y + height + 2 > sy) y = std::max(0, sy - height - 2);
    x = std::max(0, x);
    // Items start 1 pixel inside the box and are inset 1 pixel on each side, leaving a one-pixel
    // border.
    int cy = y + 1;
    for (auto& it : m->items) {
        int h = (it.flags & MF_SEPARATOR) ? 8 : GetSystemMetrics(SM_CYMENU);
        it.rect = {x + 1, cy, x + width - 1, cy + h};
        cy += h;
    }
    return {x, y, x + width, cy + 1};
}

HMENU new_system_menu(bool mdi_child) {
    HMENU h = new_menu(true);
    // The system flag marks the menu so loop messages carry MF_SYSMENU and choices from it become
    // WM_SYSCOMMAND.
    menu_of(h)->system = true;
    AppendMenu(h, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(h, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(h, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(h, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(h, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(h, MF_SEPARATOR, 0, nullptr);
    // MDI children get a Ctrl+F4 close and a next-window command; other windows get Alt+F4 and the
    // task list.
    if (mdi_child) {
        AppendMenu(h, MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
        AppendMenu(h, MF_SEPARATOR, 0, nullptr);
        AppendMenu(h, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
    } else {
        AppendMenu(h, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        AppendMenu(h, MF_SEPARATOR, 0, nullptr);
        AppendMenu(h, MF_STRING, SC_TASKLIST, "S&witch To...\tCtrl+Esc");
    }
    return h;
}

// The system menu's items follow the window's state.
static void update_system_menu(Wnd* w) {
    HMENU h = w->sysmenu;
    if (!h) return;
    DWORD s = w->style;
    // Restore is available only when minimized or maximized; size needs a thick frame and neither
    // state; minimize and maximize need their caption boxes.
    bool mn = s & WS_MINIMIZE, mx = s & WS_MAXIMIZE;
    EnableMenuItem(h, SC_RESTORE, (mn || mx) ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(h, SC_MOVE, mx ? MF_GRAYED : MF_ENABLED);
    EnableMenuItem(h, SC_SIZE, (mn || mx || !(s & WS_THICKFRAME)) ? MF_GRAYED : MF_ENABLED);
    EnableMenuItem(h, SC_MINIMIZE, (mn || !(s & WS_MINIMIZEBOX)) ? MF_GRAYED : MF_ENABLED);
    EnableMenuItem(h, SC_MAXIMIZE, (mx || !(s & WS_MAXIMIZEBOX)) ? MF_GRAYED : MF_ENABLED);
    // A window without a class is treated as closable.
    bool noclose = w->cls && (w->cls->style & CS_NOCLOSE);
    EnableMenuItem(h, SC_CLOSE, noclose ? MF_GRAYED : MF_ENABLED);
}

// ---- The menu loop ----

struct Level {
    // The level's menu handle; levels hold handles, not pointers, and re-resolve them after each
    // call that sends a message.
    HMENU menu;
    // Index of the highlighted item, or -1 for none.
    int sel = -1;
    // The root level of a window's menu bar; it has no box and saves no screen.
    bool bar = false;
    // The pop-up's screen rectangle from layout_popup, also used to match its overlay entry.
    RECT box;
    std::vector<uint32_t> under;  // the screen beneath a pop-up
};

struct Loop {
    // The window that receives every menu message and the posted command.
    HWND owner;
    std::vector<Level> stack;
    UINT tpm = 0;
    // The mode passed to menu_loop; only the loop itself reads it.
    int mode = 0;
    bool done = false;
    // The chosen command id; meaningful only when have_choice is set, since 0 can be a real id.
    UINT chosen = 0;
    bool chosen_sys = false;  // a command of the loop owner's own system menu
    bool have_choice = false;
};

static bool is_sys_menu(HMENU m) {
    Menu* x = menu_of(m);
    return x && x->system;
}

static void send_select(Loop& L, Level& lv, bool mouse) {
    Menu* m = menu_of(lv.menu);
    if (!m) return;
    if (lv.sel < 0 || size_t(lv.sel) >= m->items.size()) {
        // With no selection the id word is 0, with only MF_HILITE and possibly MF_SYSMENU in the
        // flags word.
        send(L.owner, WM_MENUSELECT, MAKEWPARAM(0, WORD(MF_HILITE | (is_sys_menu(lv.menu) ? MF_SYSMENU : 0))),
             reinterpret_cast<LPARAM>(lv.menu));
        return;
    }
    const MenuItem& it = m->items[size_t(lv.sel)];
    UINT fl = (it.flags &
               (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)) |
              MF_HILITE;
    // The flag is also set when the highlighted item opens the system menu from another menu.
    if (is_sys_menu(lv.menu) || (it.sub && is_sys_menu(it.sub))) fl |= MF_SYSMENU;
    if (mouse) fl |= MF_MOUSESELECT;
    // An item with a sub-menu reports its position instead of an id.
    WORD idw = it.sub ? WORD(lv.sel) : WORD(it.id);
    send(L.owner, WM_MENUSELECT, MAKEWPARAM(idw, WORD(fl)), reinterpret_cast<LPARAM>(lv.menu));
}

static bool selectable(const MenuItem& it) {
    // Separators are the only items skipped by keyboard movement; grayed items can still be
    // highlighted.
    return !(it.flags & MF_SEPARATOR);
}

// Draws a level: the owner's menu bar, or a pop-up (keeping what it covers).
static void show(Loop& L, Level& lv) {
    if (lv.bar) {
        if (Wnd* o = get(L.owner)) paint_menu_bar(o);
        return;
    }
    Menu* m = menu_of(lv.menu);
    if (!m) return;
    // An empty save means the pop-up is not on screen yet, so the first show saves what it covers
    // and later repaints do not overwrite that save.
    if (lv.under.empty()) {
        lv.under = save_screen(lv.box);
        // Nothing draws under an open pop-up, so what it covers comes back unchanged.
        st().overlays.push_back(lv.box);
    }
    paint_popup(m, lv.box);
}

static void hide(Level& lv) {
    if (!lv.bar && !lv.under.empty()) {
        auto& o = st().overlays;
        // Only one matching overlay entry is removed, so two pop-ups with equal boxes each remove
        // their own.
        if (auto it = std::find(o.begin(), o.end(), lv.box); it != o.end()) o.erase(it);
        restore_screen(lv.box, lv.under);
    }
    // Clearing the save lets a later show treat the level as newly opened.
    lv.under.clear();
}

static void select(Loop& L, size_t level, int idx, bool mouse) {
    Level& lv = L.stack[level];
    // Reselecting the current item does nothing, so no duplicate WM_MENUSELECT is sent on repeated
    // mouse moves.
    if (lv.sel == idx) return;
    Menu* m = menu_of(lv.menu);
    if (m && lv.sel >= 0 && size_t(lv.sel) < m->items.size()) m->items[size_t(lv.sel)].flags &= ~MF_HILITE;
    lv.sel = idx;
    if (m && idx >= 0 && size_t(idx) < m->items.size()) m->items[size_t(idx)].flags |= MF_HILITE;
    // Only the topmost pop-up or the bar is repainted; a pop-up with a child open above it keeps
    // its previous picture.
    if (level + 1 == L.stack.size() || L.stack[level].bar) show(L, L.stack[level]);
    send_select(L, L.stack[level], mouse);
}

static void close_above(Loop& L, size_t level) {
    // Levels above the given one are popped from the top down, so each restores its saved pixels
    // before the one beneath is touched; close_above(L, 0) leaves only the root.
    while (L.stack.size() > level + 1) {
        Level& top = L.stack.back();
        if (Menu* m = menu_of(top.menu))
            for (auto& it : m->items) it.flags &= ~MF_HILITE;
        hide(top);
        L.stack.pop_back();
    }
}

static int first_selectable(Menu* m) {
    if (!m) return -1;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (selectable(m->items[i])) return int(i);
    return -1;
}

// Opens the sub-menu of the selected item of a level.
static bool open_sub(Loop& L, size_t level, bool select_first, bool mouse) {
    // Any deeper level is closed first, so at most one pop-up hangs from each level.
    close_above(L, level);
    Level& lv = L.stack[level];
    Menu* m = menu_of(lv.menu);
    if (!m || lv.sel < 0 || size_t(lv.sel) >= m->items.size()) return false;
    MenuItem& it = m->items[size_t(lv.sel)];
    // Grayed or disabled pop-up items stay shut, and the caller may fall back to choose.
    if (!it.sub || (it.flags & (MF_GRAYED | MF_DISABLED))) return false;
    HMENU sub = it.sub;
    bool sys = is_sys_menu(sub);
    // The owner may change the menus while it prepares the pop-up.
    POINT at = lv.bar ? POINT{it.rect.left, it.rect.bottom} : POINT{lv.box.right, it.rect.top};
    send(L.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(WORD(lv.sel), WORD(sys)));
    Menu* sm = menu_of(sub);
    // If the sub-menu was destroyed or levels were closed while the owner handled the message,
    // nothing opens.
    if (!sm || L.stack.size() <= level) return false;
    Level n;
    n.menu = sub;
    // Pop-ups opened from inside the loop always use left alignment, whatever flags the loop was
    // started with.
    n.box = layout_popup(sm, at, 0);
    L.stack.push_back(n);
    show(L, L.stack.back());
    if (select_first) select(L, L.stack.size() - 1, first_selectable(sm), mouse);
    return true;
}

static void choose(Loop& L, size_t level) {
    Level& lv = L.stack[level];
    Menu* m = menu_of(lv.menu);
    if (!m || lv.sel < 0 || size_t(lv.sel) >= m->items.size()) return;
    MenuItem& it = m->items[size_t(lv.sel)];
    // Separators and grayed or disabled items end nothing; the loop keeps running.
    if (it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) return;
    if (it.sub) {
        // An item with a sub-menu is never a choice; it opens with its first selectable item
        // highlighted.
        open_sub(L, level, true, false);
        return;
    }
    L.chosen = UINT(it.id);
    Wnd* o = get(L.owner);
    // A system menu that is not the owner's own gives a WM_COMMAND rather than a WM_SYSCOMMAND.
    L.chosen_sys = is_sys_menu(lv.menu) && o && o->sysmenu == lv.menu;
    L.have_choice = true;
    // The loop ends on its next check of done; the command is posted only after the menus are
    // closed.
    L.done = true;
}

static int item_at(Menu* m, POINT p) {
    for (size_t i = 0; i < m->items.size(); ++i)
        if (PtInRect(&m->items[i].rect, p)) return int(i);
    return -1;
}

static void on_char(Loop& L, int ch) {
    // Characters act on the topmost level only.
    size_t level = L.stack.size() - 1;
    Level& lv = L.stack[level];
    Menu* m = menu_of(lv.menu);
    if (!m) return;
    int c = std::tolower(ch);
    std::vector<int> hits;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (mnemonic(m->items[i].text) == c) hits.push_back(int(i));
    if (hits.size() == 1) {
        select(L, level, hits[0], false);
        // On the bar a single match opens its pop-up and falls back to choosing when there is
        // none; inside a pop-up choose does both.
        if (lv.bar) {
            if (!open_sub(L, level, true, false)) choose(L, level);
        } else {
            choose(L, level);
        }
        return;
    }
    if (hits.size() > 1) {
        // Several matches cycle: with matches at 1, 4 and 6, selection 4 moves to 6, and selection
        // 6 wraps back to 1. Nothing is chosen.
        int next = hits[0];
        for (int hh : hits)
            if (hh > lv.sel) {
                next = hh;
                break;
            }
        select(L, level, next, false);
        return;
    }
    // With no match the owner decides; the flags word is MF_POPUP only when the level is a pop-up.
    LRESULT r = send(L.owner, WM_MENUCHAR, MAKEWPARAM(WORD(ch), WORD(lv.bar ? 0 : MF_POPUP)),
                     reinterpret_cast<LPARAM>(lv.menu));
    switch (HIWORD(uintptr_t(r))) {
        // A high word of 2 selects and chooses the item whose position is in the low word; the
        // stack check guards against the owner having closed levels.
        case 2:
            if (L.stack.size() > level) {
                select(L, level, int(LOWORD(uintptr_t(r))), false);
                choose(L, level);
            }
            break;
        // A high word of 1 ends the loop with no choice; any other answer only beeps.
        case 1:
            L.done = true;
            break;
        default:
            MessageBeep(0);
            break;
    }
}

static void move_sel(Loop& L, size_t level, int dir) {
    Menu* m = menu_of(L.stack[level].menu);
    if (!m || m->items.empty()) return;
    int n = int(m->items.size());
    int i = L.stack[level].sel;
    for (int k = 0; k < n; ++k) {
        // With no selection, forward starts at item 0 and backward at the last item. Items A,
        // separator, B with A selected: down skips the separator and lands on B. After n steps
        // with no selectable item it stops on the last one tried.
        i = ((i < 0 ? (dir > 0 ? -1 : 0) : i) + dir + n) % n;
        if (selectable(m->items[size_t(i)])) break;
    }
    select(L, level, i, false);
}

static void on_key(Loop& L, UINT vk) {
    size_t level = L.stack.size() - 1;
    bool has_bar = L.stack[0].bar;
    switch (vk) {
        case VK_ESCAPE:
            // Escape closes only the topmost pop-up; at the root it ends the loop without a
            // choice.
            if (level == 0)
                L.done = true;
            else
                close_above(L, level - 1);
            break;
        case VK_MENU:
        case VK_F10:
            L.done = true;
            break;
        case VK_UP:
        case VK_DOWN:
            // Up or down on the bar opens the selected item's pop-up instead of moving along the
            // bar.
            if (L.stack[level].bar)
                open_sub(L, level, true, false);
            else
                move_sel(L, level, vk == VK_DOWN ? 1 : -1);
            break;
        case VK_LEFT:
        case VK_RIGHT: {
            if (!L.stack[level].bar && vk == VK_RIGHT) {
                Menu* m = menu_of(L.stack[level].menu);
                int s = L.stack[level].sel;
                if (m && s >= 0 && size_t(s) < m->items.size() && m->items[size_t(s)].sub) {
                    open_sub(L, level, true, false);
                    break;
                }
            }
            // Left closes a nested pop-up: from level 2 or more under a bar, or level 1 or more
            // when the loop started with a pop-up.
            if (!L.stack[level].bar && vk == VK_LEFT && level >= (has_bar ? 2u : 1u)) {
                close_above(L, level - 1);
                break;
            }
            // A loop started with a pop-up has no bar to move along, so left and right stop here.
            if (!has_bar) break;
            bool was_open = L.stack.size() > 1;
            close_above(L, 0);
            move_sel(L, 0, vk == VK_RIGHT ? 1 : -1);
            // Moving along the bar reopens a pop-up only if one was open before, keeping the bar
            // in its current open or closed state.
            if (was_open) open_sub(L, 0, true, false);
            break;
        }
        case VK_RETURN:
            choose(L, level);
            break;
        default:
            break;
    }
}

static void on_mouse(Loop& L, UINT msg, POINT p) {
    // The deepest open level under the point.
    for (size_t k = L.stack.size(); k-- > 0;) {
        Level& lv = L.stack[k];
        Menu* m = menu_of(lv.menu);
        if (!m) continue;
        // The bar counts as hit only over an item; a pop-up counts anywhere in its box, border
        // included.
        bool inside = lv.bar ? (item_at(m, p) >= 0) : PtInRect(&lv.box, p);
        if (!inside) continue;
        int i = item_at(m, p);
        if (msg == WM_MOUSEMOVE) {
            if (i < 0 || i == lv.sel) return;
            bool was_open = L.stack.size() > k + 1;
            close_above(L, k);
            select(L, k, i, true);
            // Hovering a pop-up item opens its sub-menu at once without selecting inside it;
            // hovering the bar does so only while a pop-up is already open.
            if (!lv.bar || was_open) open_sub(L, k, false, true);
        } else if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
            if (lv.bar) {
                // Pressing a bar item whose pop-up is open closes that pop-up and leaves the item
                // selected.
                bool was_open = L.stack.size() > k + 1 && lv.sel == i;
                close_above(L, k);
                select(L, k, i, true);
                // A bar item without a pop-up is chosen on the press itself; presses inside
                // pop-ups are ignored.
                if (!was_open && !open_sub(L, k, false, true)) choose(L, k);
            }
        } else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP) {
            if (!lv.bar && i >= 0) {
                select(L, k, i, true);
                Menu* mm = menu_of(L.stack[k].menu);
                // Release over a pop-up item chooses it unless it has a sub-menu; choose still
                // refuses separators and grayed items.
                if (mm && size_t(i) < mm->items.size() && !mm->items[size_t(i)].sub) choose(L, k);
            }
        }
        return;
    }
    // A press outside every level ends the loop with no choice; a release outside does nothing.
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) L.done = true;
}

LRESULT menu_loop(HWND owner, HMENU bar, HMENU popup, int mode, int first_char, POINT at, UINT tpm) {
    if (!IsWindow(owner)) return 0;
    State& s = st();
    // menu_depth blocks a nested loop while another is running, from inside a menu message or
    // otherwise.
    if (s.menu_depth > 0) return 0;  // one menu at a time
    Loop L;
    L.owner = owner;
    L.tpm = tpm;
    L.mode = mode;
    if ((bar && !menu_of(bar)) || (popup && !menu_of(popup))) return 0;
    Wnd* w = get(owner);
    // The system menu's items are updated from the window's state before it is shown.
    if (popup && is_sys_menu(popup)) update_system_menu(w);
    ++s.menu_depth;
    HWND old_capture = GetCapture();
    // The owner takes the mouse so presses outside every menu still arrive and can end the loop.
    SetCapture(owner);
    send(owner, WM_INITMENU, reinterpret_cast<WPARAM>(bar ? bar : popup), 0);
    // The owner may be destroyed while handling WM_INITMENU, so the loop is dropped and capture
    // given back.
    if (!IsWindow(owner)) {
        --s.menu_depth;
        if (GetCapture() == owner) SetCapture(old_capture);
        return 0;
    }
    if (bar) {
        layout_menu_bar(get(owner));
        Level lv;
        lv.menu = bar;
        lv.bar = true;
        L.stack.push_back(lv);
        // Mode 1 with a character handles it as a typed mnemonic, otherwise highlights the first
        // item; mode 4 acts as a press at the given point.
        if (mode == 1) {
            if (first_char)
                on_char(L, first_char);
            else
                select(L, 0, first_selectable(menu_of(bar)), false);
        } else if (mode == 4) {
            on_mouse(L, WM_LBUTTONDOWN, at);
        }
    } else if (popup) {
        Menu* pm = menu_of(popup);
        if (!pm) {
            --s.menu_depth;
            return 0;
        }
        send(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
             MAKELPARAM(0, WORD(is_sys_menu(popup))));
        // The message may have destroyed the menu or the owner, so both are checked again before
        // anything is laid out.
        if (!(pm = menu_of(popup)) || !IsWindow(owner)) {
            --s.menu_depth;
            if (GetCapture() == owner) SetCapture(old_capture);
            return 0;
        }
        if (mode == 2) {
            Wnd* x = get(owner);
            if (x) {
                RECT wr = window_rect_screen(x);
                int f = frame_width(x->style, x->exstyle);
                // Mode 2 places the pop-up at the top-left corner inside the frame, just under the
                // caption, and highlights its first item.
                at = {wr.left + f, wr.top + f + caption_height(x->style)};
            }
        }
        Level lv;
        lv.menu = popup;
        lv.box = layout_popup(pm, at, tpm);
        L.stack.push_back(lv);
        show(L, L.stack.back());
        if (mode == 2) select(L, 0, first_selectable(pm), false);
    }
    // A system menu opened by a click: a second press on its box within the
    // double-click time closes the window, as a double click on the box does.
    const DWORD opened_at = GetMessageTime();
    MSG m;
    while (!L.done && !L.stack.empty() && IsWindow(owner)) {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // With no input waiting the owner gets WM_ENTERIDLE before the loop blocks.
            send(owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(owner));
            if (!WaitMessage()) break;  // no input can come
            continue;
        }
        if (m.message == WM_QUIT) {
            // A quit message is posted again so the caller's own message loop still sees it after
            // this loop exits.
            PostQuitMessage(int(m.wParam));
            break;
        }
        // A message taken by a filter hook is not handled here.
        if (CallMsgFilter(&m, MSGF_MENU)) continue;
        if (mode == 3 && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) &&
            m.time - opened_at <= GetDoubleClickTime()) {
            POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            ClientToScreen(m.hwnd, &p);
            if (send(owner, WM_NCHITTEST, 0, MAKELPARAM(WORD(p.x), WORD(p.y))) == HTSYSMENU) {
                L.done = true;
                L.have_choice = true;
                L.chosen = SC_CLOSE;
                L.chosen_sys = true;
                break;
            }
        }
        switch (m.message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                on_key(L, UINT(m.wParam));
                break;
            case WM_CHAR:
            case WM_SYSCHAR:
                on_char(L, int(m.wParam));
                break;
            case WM_KEYUP:
            case WM_SYSKEYUP:
                break;
            case WM_MOUSEMOVE:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK: {
                POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
                // Coordinates are relative to the window the message was posted to, so each is
                // converted to screen space to compare with item rectangles.
                ClientToScreen(m.hwnd, &p);
                // A double click counts as a press, so two quick clicks act like two presses.
                UINT mm = m.message == WM_LBUTTONDBLCLK   ? WM_LBUTTONDOWN
                          : m.message == WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN
                                                          : m.message;
                on_mouse(L, mm, p);
                break;
            }
            default:
                // Mouse messages not handled above are dropped rather than reaching other windows;
                // other messages, such as paint and timers, are dispatched as usual.
                if ((m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) ||
                    (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST))
                    break;
                DispatchMessage(&m);
        }
        // Key downs are translated after handling so the character messages that mnemonics need
        // follow; once the loop is done no stray character is made.
        if (!L.done && (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)) TranslateMessage(&m);
    }
    // Teardown order: pop-ups first, then the root's highlights, then the root, so each pop-up
    // restores the screen beneath it before the bar is redrawn.
    close_above(L, 0);
    if (!L.stack.empty()) {
        if (Menu* bm = menu_of(L.stack[0].menu))
            for (auto& it : bm->items) it.flags &= ~MF_HILITE;
        hide(L.stack[0]);
        // The bar is redrawn without highlights in place of the saved picture, which a bar level
        // never has.
        if (L.stack[0].bar && IsWindow(owner)) show(L, L.stack[0]);
    }
    if (GetCapture() == owner) SetCapture(old_capture);
    --s.menu_depth;
    // A flags word of 0xFFFF with a null menu reports that the menu has closed.
    if (IsWindow(owner)) send(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (!L.have_choice || !IsWindow(owner)) return 0;
    // With TPM_RETURNCMD the command id is returned and nothing is posted.
    if (tpm & TPM_RETURNCMD) return LRESULT(L.chosen);
    // The command is posted, not sent, so it is handled after the loop has fully unwound.
    if (L.chosen_sys)
        PostMessage(owner, WM_SYSCOMMAND, L.chosen, 0);
    else
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(WORD(L.chosen), 0), 0);
    return 1;
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

HMENU CreateMenu() {
    // Bar menus and pop-up menus differ only in the popup flag of the record.
    return new_menu(false);
}
HMENU CreatePopupMenu() {
    return new_menu(true);
}

BOOL DestroyMenu(HMENU menu) {
    if (!menu_of(menu)) return FALSE;
    // Every sub-menu reachable from this menu is destroyed with it.
    destroy_menu_tree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return menu_of(menu) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t item, const char* text) {
    Menu* m = menu_of(menu);
    MenuItem it;
    if (!m || !make_item(flags, item, text, &it)) return FALSE;
    m->items.push_back(std::move(it));
    // Appending invalidates all command indexes even though no existing positions move.
    menus_changed();
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT pos, UINT flags, uintptr_t item, const char* text) {
    Menu* m = menu_of(menu);
    MenuItem it;
    if (!m || !make_item(flags, item, text, &it)) return FALSE;
    menus_changed();
    if (flags & MF_BYPOSITION) {
        // A position at or past the end appends.
        if (pos >= m->items.size())
            m->items.push_back(it);
        else
            m->items.insert(m->items.begin() + pos, it);
        return TRUE;
    }
    Menu* owner;
    size_t idx;
    // By command, the new item goes before the found item in whichever menu of the tree owns it;
    // an unknown id appends to the given menu.
    if (!locate(menu, pos, MF_BYCOMMAND, &owner, &idx)) {
        m->items.push_back(it);
        return TRUE;
    }
    owner->items.insert(owner->items.begin() + long(idx), it);
    // This second bump matters: an index built by the locate call above now holds shifted
    // positions and must not be reused.
    menus_changed();
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT pos, UINT flags, uintptr_t item, const char* text) {
    Menu* owner;
    size_t idx;
    if (!locate(menu, pos, flags & MF_BYPOSITION, &owner, &idx)) return FALSE;
    MenuItem it;
    // The item is built after locating it, so a failing pop-up handle leaves the old item in
    // place.
    if (!make_item(flags, item, text, &it)) return FALSE;
    HMENU old_sub = owner->items[idx].sub;
    owner->items[idx] = it;
    menus_changed();
    // The replaced item's sub-menu tree is destroyed unless the new item reuses the same handle.
    if (old_sub && old_sub != it.sub) destroy_menu_tree(old_sub);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT pos, UINT flags) {
    Menu* owner;
    size_t idx;
    if (!locate(menu, pos, flags & MF_BYPOSITION, &owner, &idx)) return FALSE;
    // Unlike DeleteMenu, a removed item's sub-menu stays alive and its handle stays valid.
    owner->items.erase(owner->items.begin() + long(idx));
    menus_changed();
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags) {
    Menu* owner;
    size_t idx;
    if (!locate(menu, pos, flags & MF_BYPOSITION, &owner, &idx)) return FALSE;
    HMENU sub = owner->items[idx].sub;
    owner->items.erase(owner->items.begin() + long(idx));
    menus_changed();
    if (sub) destroy_menu_tree(sub);
    return TRUE;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    Menu* owner;
    size_t idx;
    if (!locate(menu, item, flags & MF_BYPOSITION, &owner, &idx)) return UINT(-1);
    MenuItem& it = owner->items[idx];
    UINT prev = it.flags & (MF_GRAYED | MF_DISABLED);
    // Only the grayed and disabled bits change, and item positions do not, so the indexes stay
    // valid without a bump.
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return prev;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    Menu* owner;
    size_t idx;
    if (!locate(menu, item, flags & MF_BYPOSITION, &owner, &idx)) return DWORD(-1);
    MenuItem& it = owner->items[idx];
    DWORD prev = it.flags & MF_CHECKED;
    // MF_CHECKED in flags checks the item; its absence clears the check.
    it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return prev;
}

BOOL HiliteMenuItem(HWND, HMENU menu, UINT item, UINT flags) {
    Menu* owner;
    size_t idx;
    if (!locate(menu, item, flags & MF_BYPOSITION, &owner, &idx)) return FALSE;
    MenuItem& it = owner->items[idx];
    it.flags = (it.flags & ~MF_HILITE) | (flags & MF_HILITE);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = menu_of(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
    Menu* m = menu_of(menu);
    if (!m || pos < 0 || size_t(pos) >= m->items.size()) return UINT(-1);
    const MenuItem& it = m->items[size_t(pos)];
    // Items with a sub-menu report -1, separators report 0.
    if (it.sub) return UINT(-1);
    if (it.flags & MF_SEPARATOR) return 0;
    return UINT(it.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    Menu* owner;
    size_t idx;
    if (!locate(menu, item, flags & MF_BYPOSITION, &owner, &idx)) return UINT(-1);
    const MenuItem& it = owner->items[idx];
    if (it.sub) {
        Menu* s = menu_of(it.sub);
        // For a pop-up item the sub-menu's item count goes in bits 8 and up: 5 items give 0x500
        // ORed with the low byte of the flags.
        return (UINT(s ? s->items.size() : 0) << 8) | (it.flags & 0xFF);
    }
    return it.flags;
}

int GetMenuString(HMENU menu, UINT item, char* buf, int max, UINT flags) {
    Menu* owner;
    size_t idx;
    if (!locate(menu, item, flags & MF_BYPOSITION, &owner, &idx)) return 0;
    const std::string& t = owner->items[idx].text;
    // A null buffer or a non-positive size asks for the text length only.
    if (!buf || max <= 0) return int(t.size());
    // The copy is cut to max - 1 characters and always terminated: "&Move" with max 3 gives "&M"
    // and returns 2.
    int n = std::min<int>(int(t.size()), max - 1);
    std::memcpy(buf, t.data(), size_t(n));
    buf[n] = 0;
    return n;
}

HMENU GetSubMenu(HMENU menu, int pos) {
    Menu* m = menu_of(menu);
    if (!m || pos < 0 || size_t(pos) >= m->items.size()) return nullptr;
    // Null for items without a sub-menu.
    return m->items[size_t(pos)].sub;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Wnd* w = get(hwnd);
    if (!w || is_child(w)) return FALSE;
    // A null menu removes the bar; an unknown handle fails without changing the window.
    if (menu && !menu_of(menu)) return FALSE;
    w->menu = menu;
    // SWP_FRAMECHANGED makes the window recompute its non-client area for the added or removed
    // bar.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Wnd* w = get(hwnd);
    if (!w || is_child(w)) return nullptr;
    return w->menu;
}

BOOL DrawMenuBar(HWND hwnd) {
    Wnd* w = get(hwnd);
    if (!w || is_child(w)) return FALSE;
    layout_menu_bar(w);
    // The bar itself is redrawn later by whatever code reads nc_dirty.
    w->nc_dirty = true;
    return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    Wnd* w = get(hwnd);
    if (!w) return nullptr;
    if (revert) {
        // Revert destroys the window's copy and returns null; the next call without revert makes a
        // fresh default menu.
        if (w->sysmenu) destroy_menu_tree(w->sysmenu);
        w->sysmenu = nullptr;
        return nullptr;
    }
    // A window with neither WS_SYSMENU nor WS_CAPTION gets no system menu.
    if (!(w->style & WS_SYSMENU) && !(w->style & WS_CAPTION)) return nullptr;
    if (!w->sysmenu) w->sysmenu = new_system_menu(is_mdi_child(w));
    return w->sysmenu;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!menu_of(menu) || !IsWindow(owner)) return FALSE;
    // Mode 5 takes none of the mode branches in menu_loop, so the pop-up opens at (x, y) aligned
    // by flags with nothing highlighted.
    return BOOL(menu_loop(owner, nullptr, menu, 5, 0, POINT{x, y}, flags));
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT pos, RECT* r) {
    Menu* m = menu_of(menu);
    // Always by position and only in the given menu, never a sub-menu.
    if (!m || !r || pos >= m->items.size()) return FALSE;
    Wnd* w = get(hwnd);
    // The window's own bar is laid out afresh; pop-up items keep rectangles from the last time
    // they were shown.
    if (w && w->menu == menu) layout_menu_bar(w);
    *r = m->items[pos].rect;
    // An item never laid out has an empty rectangle and reports FALSE.
    return !IsRectEmpty(r);
}

// ---- Accelerators ----

static uintptr_t g_next_accel = 0x60000;

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    // Tables are limited to 32767 entries; the entries are copied, so the caller's array can be
    // freed afterwards.
    if (count <= 0 || !entries || count > 32767) return nullptr;
    uintptr_t id = g_next_accel++;
    st().accels[id] = std::vector<ACCEL>(entries, entries + count);
    return handle_from_id<HACCEL>(id);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    return st().accels.erase(handle_id(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count) {
    auto it = st().accels.find(handle_id(table));
    if (it == st().accels.end()) return 0;
    int n = int(it->second.size());
    // A null buffer asks for the entry count; otherwise at most count entries are copied and their
    // number is returned.
    if (!out) return n;
    n = std::min(n, count);
    std::copy(it->second.begin(), it->second.begin() + n, out);
    return n;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
    if (!msg || !IsWindow(hwnd)) return 0;
    auto at = st().accels.find(handle_id(table));
    if (at == st().accels.end()) return 0;
    UINT mm = msg->message;
    bool key = mm == WM_KEYDOWN || mm == WM_SYSKEYDOWN;
    bool chr = mm == WM_CHAR || mm == WM_SYSCHAR;
    if (!key && !chr) return 0;
    State& s = st();
    // The modifier state is the high bit of each key's stored state.
    bool shift = s.keys[VK_SHIFT] & 0x80, ctrl = s.keys[VK_CONTROL] & 0x80, alt = s.keys[VK_MENU] & 0x80;
    for (const ACCEL& a : at->second) {
        bool virt = a.fVirt & FVIRTKEY;
        if (virt) {
            // Virtual-key entries match only key downs, and all three modifiers must match
            // exactly, so Ctrl+S does not fire on Ctrl+Shift+S.
            if (!key || UINT(msg->wParam) != a.key) continue;
            if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != ctrl ||
                bool(a.fVirt & FALT) != alt)
                continue;
        } else {
            if (!chr || UINT(msg->wParam) != a.key) continue;
            // Character entries match char messages by code and check only Alt.
            if (bool(a.fVirt & FALT) != alt) continue;
        }
        Wnd* w = get(hwnd);
        // A command that stands in the window's menu follows the menu's state.
        HMENU bar = w && !is_child(w) ? w->menu : nullptr;
        HMENU owner_menu = nullptr;
        int pos = -1;
        // Only the first matching entry is used, and it finds the command anywhere in the bar's
        // tree.
        bool in_menu = bar && menu_find_command(bar, a.cmd, &owner_menu, &pos);
        // While minimized or while a window holds the mouse the menu is not consulted, and the
        // command is sent without a state check.
        if (in_menu && !(w->style & WS_MINIMIZE) && GetCapture() == nullptr) {
            send(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
            if (owner_menu != bar) {
                // The index of the pop-up within the bar.
                Menu* b = menu_of(bar);
                int idx = 0;
                for (size_t i = 0; b && i < b->items.size(); ++i)
                    if (b->items[i].sub == owner_menu) idx = int(i);
                send(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(owner_menu), MAKELPARAM(WORD(idx), 0));
            }
            // The owner may have destroyed the window during the init messages; the key is still
            // reported as handled.
            if (!IsWindow(hwnd)) return 1;
            UINT state = GetMenuState(bar, a.cmd, MF_BYCOMMAND);
            // A grayed or disabled menu command swallows the key: it returns handled without
            // sending anything.
            if (state != UINT(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
        }
        // A high word of 1 in wParam marks the command as coming from an accelerator.
        send(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

}  // namespace qxplat
