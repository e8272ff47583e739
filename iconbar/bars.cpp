// Icon bars: the frame's list of bars, creating, destroying, showing and
// docking them, and the frame rectangle that docked windows leave.
//
// A frame with bars carries its FRAMEBARLIST in "QXV3listhi"/"QXV3listlo";
// the list lives in the sub-heap named when the frame's first bar was made
// and goes with its last bar. Docked bars are children of the frame marked
// "QXV3include" and overlap their neighbours by one pixel, so that
// neighbouring bars share their border lines.
#include <array>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "ibar_internal.h"
#include "qx/resloaders.h"
#include "qx/util_string.h"

namespace qx::ibar {

namespace {

// Registry of the records that exist. bar_of, item_alive and frame_list accept an address only if
// it is registered here, so a handle or property pair for a freed record resolves to null.
struct Live {
    std::unordered_map<ICONBARRECORD*, bool> bars;  // true while being destroyed
    // Items between item_born and item_gone; item_of and item_of_window check this set before
    // trusting an address.
    std::unordered_set<const ICONBARITEM*> items;
    // Frame lists from their creation in CREATEICONBAR until drop_list_if_empty frees them.
    std::unordered_set<const FRAMEBARLIST*> lists;
};
// Built on first call as a function-local static, so every caller shares one registry.
Live& live() {
    static Live l;
    return l;
}

// Null until the first successful CREATEICONBAR loads it; help_cursor() returns it as it stands.
HCURSOR g_help_cursor = nullptr;

// A property name: base and "hi" or "lo", made on the stack.
struct PropName {
    // Room for up to 37 characters of base, then the two-letter half, then its terminating zero.
    char text[40];
    PropName(const char* base, const char* half) {
        // The base is cut to 37 characters. The second copy takes the two letters of half and its
        // zero, so half must be a two-character string. For example, an 8-character base ends at
        // byte 10 with the zero.
        const size_t n = std::min(std::strlen(base), sizeof text - 3);
        std::memcpy(text, base, n);
        std::memcpy(text + n, half, 3);
    }
    const char* c_str() const { return text; }
};
// Returns the buffer by value. A temporary such as prop_name(...).c_str() passed straight to
// SetProp or GetProp lives until the end of that call's full expression.
PropName prop_name(const char* base, const char* half) { return PropName(base, half); }

// A null window, or a failed GetClassName, counts as not MDI. The class name is compared
// case-insensitively.
bool is_mdi_client(HWND w) {
    char cls[32] = {};
    return w && GetClassName(w, cls, sizeof cls) && !STRCOMPAREI(cls, "MDIClient");
}

// The name as the list keeps it.
void bar_key(const char* name, char (&key)[ICONBAR_NAMEMAX + 1]) {
    // A null name gives the empty key. The forced zero in the last byte keeps the key terminated
    // whatever the copy wrote.
    key[0] = 0;
    if (name) STRCOPYN(key, name, ICONBAR_NAMEMAX);
    key[ICONBAR_NAMEMAX] = 0;
}

// Converts both screen corners of the child's window rectangle to the frame's client coordinates.
RECT child_rect(HWND frame, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(frame, &a);
    ScreenToClient(frame, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

// Takes a docked child's rectangle off r on the sides its whole extent lies
// beyond r's centre; a child that straddles a centre line takes nothing on
// that axis.
void cut(RECT& r, const RECT& d) {
    // Example: with r = {0,0,200,100}, cy = 50 and cx = 100. A top bar d = {0,0,200,24} lies
    // wholly above cy, so r.top becomes 24. It spans cx, so left and right stay.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    if (cy >= d.top && cy >= d.bottom)
        r.top = std::max(r.top, d.bottom);
    else if (cy < d.top && cy < d.bottom)
        r.bottom = std::min(r.bottom, d.top);
    if (cx >= d.left && cx >= d.right)
        r.left = std::max(r.left, d.right);
    else if (cx < d.left && cx < d.right)
        r.right = std::min(r.right, d.left);
}

// The frame's client rectangle less its docked children (bars too, or not).
RECT frame_rect(HWND frame, bool bars_too) {
    // Children are visited in z-order, and each cut uses the centre of the rectangle shrunk so
    // far. Only windows marked with kIncludeProp count. Passing false leaves out the bars, which
    // gives layout_docked the room to share among them.
    RECT r{};
    GetClientRect(frame, &r);
    for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!GetProp(c, kIncludeProp)) continue;
        if (!bars_too && bar_of_window(c)) continue;
        cut(r, child_rect(frame, c));
    }
    return r;
}

// Does nothing while any bar remains. Otherwise it clears the frame's pair (if the frame still
// exists), unregisters the list and frees it, so the caller must not touch list afterwards.
void drop_list_if_empty(FRAMEBARLIST* list) {
    if (list->bars.count) return;
    if (IsWindow(list->frame)) remove_address(list->frame, kListProp);
    live().lists.erase(list);
    SUBHEAPFREE(list);
}

// Places a docked bar against R and takes its room off R.
void place(ICONBARRECORD* b, RECT& R) {
    RECT wr{};
    GetWindowRect(b->window, &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    // The bar is two pixels longer than R and starts one pixel outside it, so its border lines
    // fall on R's edges. R then shrinks by one less than the bar's thickness, giving the one-pixel
    // overlap with the next bar.
    const int rw = R.right - R.left + 2, rh = R.bottom - R.top + 2;
    switch (b->position) {
        case ICONBAR_TOP:
            // Example: R = {0,0,400,300} with a 26-high top bar. The bar goes to (-1,-1) at 402x26
            // and R.top becomes 25. A 32-wide left bar placed next goes to (-1,24) at 32x277 and
            // R.left becomes 31.
            MoveWindow(b->window, R.left - 1, R.top - 1, rw, h, TRUE);
            R.top += h - 1;
            break;
        case ICONBAR_LEFT:
            MoveWindow(b->window, R.left - 1, R.top - 1, w, rh, TRUE);
            R.left += w - 1;
            break;
        case ICONBAR_BOTTOM:
            MoveWindow(b->window, R.left - 1, R.bottom - h + 1, rw, h, TRUE);
            R.bottom -= h - 1;
            break;
        // Every position other than top, left and bottom is placed against the right side.
        default:
            MoveWindow(b->window, R.right - w + 1, R.top - 1, w, rh, TRUE);
            R.right -= w - 1;
            break;
    }
    // Refreshes the stored rectangle after the move.
    read_window_rect(b);
}

void destroy_bar(ICONBARRECORD* b) {
    // Marks the record as dying first, so bar_of refuses its handle while items and the window are
    // torn down. bar_of_window still finds the record, so the window procedure can run its
    // WM_DESTROY cleanup.
    bar_dying(b);
    // items_of returns a snapshot, so freeing items while looping over it does not disturb the
    // loop.
    for (ICONBARITEM* i : items_of(b)) {
        destroy_item_window(i);
        free_item(b, i);
    }
    if (b->window && IsWindow(b->window)) {
        // The include mark goes before the window, so frame_rect no longer cuts room for it.
        RemoveProp(b->window, kIncludeProp);
        DestroyWindow(b->window);
    }
    b->window = nullptr;
    // The owner is read now because the record is reached through its node, which is deleted next.
    // drop_list_if_empty then frees the list if this was its last bar.
    FRAMEBARLIST* list = b->owner;
    bar_gone(b);
    LISTDELETE(&list->bars, node_of(b));
    drop_list_if_empty(list);
}

}  // namespace

// ---- Addresses in property pairs ----------------------------------------------

// The address each window's property pair holds, as set_address put it
// there, by kind (item, bar, frame list): read back without looking the
// pair up while the window lives (only these functions change the pairs; a
// window gone takes its pairs with it).
int known_kind(const char* base) {
    // Compares pointers first and then text. The result indexes known_addresses; -1 means the base
    // is not cached.
    if (base == kItemProp || std::strcmp(base, kItemProp) == 0) return 0;
    if (base == kIconProp || std::strcmp(base, kIconProp) == 0) return 1;
    if (base == kListProp || std::strcmp(base, kListProp) == 0) return 2;
    return -1;
}

std::unordered_map<HWND, const void*>& known_addresses(int kind) {
    // Three maps, one per kind, created on first use and never destroyed. kind must be 0, 1 or 2.
    static auto* known = new std::array<std::unordered_map<HWND, const void*>, 3>;
    return (*known)[size_t(kind)];
}

void set_address(HWND w, const char* base, const void* p) {
    // The address is split into two 32-bit halves, one per property. For example,
    // 0x00007FF612345678 stores 0x7FF6 as "hi" and 0x12345678 as "lo". On a 32-bit build "hi" is
    // always 0.
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    const bool hi = SetProp(w, prop_name(base, "hi").c_str(), reinterpret_cast<HANDLE>(uintptr_t(v >> 32)));
    const bool lo = SetProp(w, prop_name(base, "lo").c_str(), reinterpret_cast<HANDLE>(uintptr_t(v & 0xFFFFFFFFu)));
    const int kind = known_kind(base);
    if (kind < 0) return;
    auto& known = known_addresses(kind);
    // When 4096 entries are reached the whole map is emptied, which costs only later lookups
    // through the properties.
    if (known.size() >= 4096) known.clear();  // windows gone leave theirs behind
    // The cache holds the address only when both halves were written; otherwise any old entry is
    // removed so it cannot outlive a failed write.
    if (hi && lo) known[w] = p;
    else known.erase(w);
}

void* get_address(HWND w, const char* base) {
    if (!w) return nullptr;
    // The cache is used only while w still names a window. A stale handle falls through to
    // GetProp, where missing halves read as 0 and give a null pointer.
    if (const int kind = known_kind(base); kind >= 0 && IsWindow(w)) {
        const auto& known = known_addresses(kind);
        if (auto it = known.find(w); it != known.end()) return const_cast<void*>(it->second);
    }
    const uint64_t hi = reinterpret_cast<uintptr_t>(GetProp(w, prop_name(base, "hi").c_str()));
    const uint64_t lo = reinterpret_cast<uintptr_t>(GetProp(w, prop_name(base, "lo").c_str()));
    return reinterpret_cast<void*>(uintptr_t((hi << 32) | lo));
}

void remove_address(HWND w, const char* base) {
    // The cache entry goes too, so a later get_address cannot return the old address.
    if (const int kind = known_kind(base); kind >= 0) known_addresses(kind).erase(w);
    RemoveProp(w, prop_name(base, "hi").c_str());
    RemoveProp(w, prop_name(base, "lo").c_str());
}

// ---- The records that exist -------------------------------------------------------

void bar_born(ICONBARRECORD* b) {
    live().bars[b] = false;
}
void bar_dying(ICONBARRECORD* b) {
    live().bars[b] = true;
}
void bar_gone(ICONBARRECORD* b) {
    live().bars.erase(b);
}
void item_born(ICONBARITEM* i) {
    live().items.insert(i);
}
void item_gone(ICONBARITEM* i) {
    live().items.erase(i);
}

ICONBARRECORD* bar_of(uintptr_t handle) {
    // A complement below 65536 is no address (a "segment" of 0).
    if (!handle || ~handle < 0x10000) return nullptr;
    auto* b = reinterpret_cast<ICONBARRECORD*>(~handle);
    auto it = live().bars.find(b);
    return it != live().bars.end() && !it->second ? b : nullptr;
}

ICONBARITEM* item_of(uintptr_t handle) {
    // Only registration is checked here; the low-address test used for bars is not applied.
    if (!handle) return nullptr;
    auto* i = reinterpret_cast<ICONBARITEM*>(~handle);
    return item_alive(i) ? i : nullptr;
}

bool item_alive(const ICONBARITEM* item) {
    return item && live().items.count(item);
}

ICONBARRECORD* bar_of_window(HWND w) {
    auto* b = static_cast<ICONBARRECORD*>(get_address(w, kIconProp));
    // The record must be registered, dying or not, and must still name w as its window. A pair
    // left on some other window therefore does not match.
    return b && live().bars.count(b) && b->window == w ? b : nullptr;
}

ICONBARITEM* item_of_window(HWND w) {
    auto* i = static_cast<ICONBARITEM*>(get_address(w, kItemProp));
    return item_alive(i) && i->window == w ? i : nullptr;
}

FRAMEBARLIST* frame_list(HWND frame) {
    auto* l = static_cast<FRAMEBARLIST*>(get_address(frame, kListProp));
    // The list must be registered and belong to this frame.
    return l && live().lists.count(l) && l->frame == frame ? l : nullptr;
}

// A copy of the item pointers, so callers may destroy or free items while walking it.
std::vector<ICONBARITEM*> items_of(ICONBARRECORD* b) {
    std::vector<ICONBARITEM*> v;
    for (LISTNODE* n = b->items.first; n; n = n->next) v.push_back(item_data(n));
    return v;
}

void notify(ICONBARRECORD* b, UINT msg, WPARAM wp, LPARAM lp) {
    // Without a callback the message is dropped; report, below, falls back to the frame instead.
    if (b->notify) b->notify(b->window, msg, wp, lp);
}

// Sent synchronously, either to the callback or, when there is none, to the frame.
void report(ICONBARRECORD* b, UINT msg, WPARAM wp, LPARAM lp) {
    if (b->notify)
        b->notify(b->window, msg, wp, lp);
    else
        SendMessage(b->owner->frame, msg, wp, lp);
}

HCURSOR help_cursor() {
    return g_help_cursor;
}

void read_window_rect(ICONBARRECORD* b) {
    RECT r{};
    // With no window the stored rectangle becomes all zero.
    if (b->window) GetWindowRect(b->window, &r);
    b->window_rect = to_ibrect(r);
}

// ---- Docking ---------------------------------------------------------------------

RECT docked_rect(HWND frame, const ICONBARRECORD* b, uint16_t position) {
    RECT R{};
    // The frame rectangle here already excludes the docked bars, so a new bar is placed inside the
    // existing ones.
    GETICONBARFRAMERECT(frame, &R);
    const int bw = b->button_width, bh = b->button_height;
    switch (position) {
        case ICONBAR_TOP:
            // The bar is four pixels taller than a button. Example: button_height 22 with R.top 0
            // gives top -1 and bottom 25, 26 high, the same height place gives it later.
            return RECT{R.left - 1, R.top - 1, R.right + 1, R.top - 1 + bh + 4};
        case ICONBAR_BOTTOM:
            return RECT{R.left - 1, R.bottom - bh - 3, R.right + 1, R.bottom + 1};
        case ICONBAR_LEFT:
            return RECT{R.left - 1, R.top - 1, R.left - 1 + bw, R.bottom + 1};
        default:
            // The right side, and any other position, takes button_width from the right edge, with
            // the same one-pixel overshoot.
            return RECT{R.right - bw + 1, R.top - 1, R.right + 1, R.bottom + 1};
    }
}

bool create_bar_window(ICONBARRECORD* b, const RECT& r) {
    FRAMEBARLIST* list = b->owner;
    HWND frame = list->frame;
    // The creation message finds the record through the frame.
    set_address(frame, kIconProp, b);
    HWND w;
    {
        // The window is created inside a SelfSizing scope, as are the library's other self-made
        // sizes.
        SelfSizing quiet;
        // A floating bar is a popup owned by the frame, sized by float_width and float_height, so
        // measure_floating must have run. A docked bar is a clipped child at r.
        if (floating(b))
            w = CreateWindow(kBarClass, b->name, WS_POPUP | WS_BORDER | WS_THICKFRAME, r.left - 1, r.top - 1,
                             b->float_width, b->float_height, frame, nullptr, list->instance, nullptr);
        else
            w = CreateWindow(kBarClass, b->name, WS_CHILD | WS_CLIPSIBLINGS, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, frame, nullptr, list->instance, nullptr);
    }
    remove_address(frame, kIconProp);
    if (!w) return false;
    b->window = w;
    // Only docked bars are marked, so frame_rect and layout_docked count them.
    if (!floating(b)) SetProp(w, kIncludeProp, reinterpret_cast<HANDLE>(uintptr_t(1)));
    // No WS_VISIBLE is given, so the bar stays hidden until SHOWICONBAR or REPOSITIONICONBAR shows
    // it.
    b->flags_b |= IBB_HIDDEN;
    read_window_rect(b);
    if (floating(b)) b->float_rect = b->window_rect;
    return true;
}

void layout_docked(HWND frame) {
    FRAMEBARLIST* list = frame_list(frame);
    if (!list) return;
    // The focus is remembered and restored at the end if the moves took it elsewhere.
    HWND focus = GetFocus();
    RECT R = frame_rect(frame, false);
    size_t waiting = 0;
    for (LISTNODE* n = list->bars.first; n; n = n->next) {
        ICONBARRECORD* b = bar_data(n);
        if (floating(b) || !b->window) continue;
        // Every docked bar that has a window waits for its turn. waiting counts them so the loop
        // below knows when all are placed.
        b->flags_b |= IBB_WAITING;
        ++waiting;
    }
    // Top, left, bottom, right, top, ...: one bar of each position in turn.
    for (uint16_t pos = ICONBAR_TOP; waiting; pos = uint16_t((pos + 1) % 4)) {
        for (LISTNODE* n = list->bars.first; n; n = n->next) {
            ICONBARRECORD* b = bar_data(n);
            if (!(b->flags_b & IBB_WAITING) || b->position != pos) continue;
            b->flags_b &= uint8_t(~IBB_WAITING);
            --waiting;
            place(b, R);
            break;
        }
    }
    if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
}

}  // namespace qx::ibar

using namespace qx::ibar;

// ---- Exports ------------------------------------------------------------------------

uintptr_t CREATEICONBAR(HWND frame, HINSTANCE instance, const char* name, uint16_t position,
                        const RECT* floating_rect, uint32_t user_value, WNDPROC notify_proc, SUBHEAP heap) {
    // The frame must exist and the position must be no higher than ICONBAR_FLOATING.
    if (!IsWindow(frame) || position > ICONBAR_FLOATING) return 0;
    FRAMEBARLIST* list = frame_list(frame);
    const bool new_list = !list;
    // The frame's first bar makes the list in the given heap; later bars reuse it. SUBHEAPALLOC
    // and LISTINIT report failure as nonzero, and a failed LISTINIT frees the block again.
    if (new_list) {
        void* p = nullptr;
        if (SUBHEAPALLOC(heap, sizeof(FRAMEBARLIST), &p) || !p) return 0;
        list = new (p) FRAMEBARLIST{};
        list->frame = frame;
        list->instance = instance;
        list->heap = heap;
        if (LISTINIT(&list->bars, uint16_t(sizeof(LISTNODE) + sizeof(ICONBARRECORD)), kListFlags, heap)) {
            SUBHEAPFREE(p);
            return 0;
        }
        live().lists.insert(list);
        set_address(frame, kListProp, list);
    }
    char key[ICONBAR_NAMEMAX + 1];
    // Bars are keyed by their cut name, the same way FINDICONBAR looks them up.
    bar_key(name, key);
    LISTNODE* node = nullptr;
    // If the node or its item list cannot be made, any node is deleted. drop_list_if_empty frees a
    // list left empty, such as one made just above.
    if (LISTADDNODE(&list->bars, key, nullptr, &node) ||
        LISTINIT(&bar_data(node)->items, uint16_t(sizeof(LISTNODE) + sizeof(ICONBARITEM)), kListFlags,
                 heap)) {
        if (node) LISTDELETE(&list->bars, node);
        drop_list_if_empty(list);
        return 0;
    }
    ICONBARRECORD* b = bar_data(node);
    b->user_value = user_value;
    b->notify = notify_proc;
    b->position = position;
    b->owner = list;
    // Default button size in pixels, used by docked_rect and the owner-drawn buttons.
    b->button_width = 30;
    b->button_height = 22;
    b->heap = heap;
    // A frame whose parent is an MDI client never floats its bars: a floating request becomes a
    // top bar.
    if (is_mdi_client(GetParent(frame))) {
        b->flags_b |= IBB_MDICHILD;
        if (position == ICONBAR_FLOATING) b->position = ICONBAR_TOP;
    }
    RECT r{};
    if (floating(b)) {
        // A floating bar remembers top as the place it docks to. Without floating_rect, r stays
        // zero.
        b->dock_position = ICONBAR_TOP;
        measure_floating(b);
        if (floating_rect) r = *floating_rect;
    } else {
        b->dock_position = b->position;
        r = docked_rect(frame, b, b->position);
    }
    // The record is registered before its window exists, because bar_of_window ignores messages
    // for records that are not registered. On failure it is unregistered and its node and, if
    // empty, the list are removed.
    bar_born(b);
    if (!create_bar_window(b, r)) {
        bar_gone(b);
        LISTDELETE(&list->bars, node);
        drop_list_if_empty(list);
        return 0;
    }
    if (!g_help_cursor) g_help_cursor = QXLOADCURSOR(kHelpCursor);
    return handle_of(b);
}

uint16_t DESTROYICONBAR(uintptr_t bar) {
    ICONBARRECORD* b = bar_of(bar);
    // Unknown or dying handles give 0; a destroyed bar gives 1.
    if (!b) return 0;
    destroy_bar(b);
    return 1;
}

uint16_t DESTROYICONBARS(HWND frame) {
    // frame_list is re-read on every pass, because removing the last bar frees the list and clears
    // the frame's pair, which ends the loop.
    while (FRAMEBARLIST* list = frame_list(frame)) {
        ICONBARRECORD* b = nullptr;
        for (LISTNODE* n = list->bars.first; n && !b; n = n->next)
            if (bar_of(handle_of(bar_data(n)))) b = bar_data(n);
        if (!b) break;  // only bars already on their way
        destroy_bar(b);
    }
    return 1;
}

uintptr_t FINDICONBAR(HWND frame, const char* name) {
    FRAMEBARLIST* list = frame_list(frame);
    if (!list || !name) return 0;
    char key[ICONBAR_NAMEMAX + 1];
    bar_key(name, key);
    LISTNODE* n = nullptr;
    // LISTFINDKEY reports failure as nonzero. A bar found but already dying gives 0.
    if (LISTFINDKEY(&list->bars, key, &n) || !n) return 0;
    return bar_of(handle_of(bar_data(n))) ? handle_of(bar_data(n)) : 0;
}

uint16_t SHOWICONBAR(uintptr_t bar, uint16_t show) {
    ICONBARRECORD* b = bar_of(bar);
    if (!b || !b->window) return 0;
    // Pending item work is settled before any sizing.
    settle_items(b);
    if (floating(b)) {
        // A floating bar is resized to its measured size and marked for an item layout on its next
        // WM_PAINT.
        measure_floating(b);
        SelfSizing quiet;
        SetWindowPos(b->window, nullptr, 0, 0, b->float_width, b->float_height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        b->flags_a |= IBA_RELAYOUT;
    }
    if (show) {
        b->flags_b &= uint8_t(~IBB_HIDDEN);
        // SW_SHOWNA leaves a floating popup inactive. Item windows are shown and painted at once.
        ShowWindow(b->window, floating(b) ? SW_SHOWNA : SW_SHOW);
        for (ICONBARITEM* i : items_of(b))
            if (i->window) {
                ShowWindow(i->window, SW_SHOW);
                UpdateWindow(i->window);
            }
    } else {
        b->flags_b |= IBB_HIDDEN;
        ShowWindow(b->window, SW_HIDE);
    }
    read_window_rect(b);
    return 0;
}

uint16_t REPOSITIONICONBAR(uintptr_t bar, uint16_t position) {
    ICONBARRECORD* b = bar_of(bar);
    // Position values run up to ICONBAR_LAYOUT, which only lays out the docked bars again.
    if (!b || position > ICONBAR_LAYOUT) return 0;
    settle_items(b);
    HWND frame = b->owner->frame;
    if (position == ICONBAR_LAYOUT) {
        layout_docked(frame);
        return 0;
    }
    // No change is made for the same position, or when floating is asked of a bar under an MDI
    // frame.
    if (position == b->position || (position == ICONBAR_FLOATING && (b->flags_b & IBB_MDICHILD))) return 0;
    RECT r{};
    if (position == ICONBAR_FLOATING) {
        const IBRECT& f = b->float_rect;
        // An all-zero float_rect means the bar has not floated before. It starts where its window
        // is, with columns and rows set to 0 before measure_floating.
        if (!f.left && !f.top && !f.right && !f.bottom) {
            if (b->window) GetWindowRect(b->window, &r);
            b->columns = b->rows = 0;
        } else {
            r = to_rect(f);
        }
    } else {
        r = docked_rect(frame, b, position);
    }
    const std::vector<ICONBARITEM*> items = items_of(b);
    // The bar window is rebuilt because docked and floating bars have different styles. Item
    // windows go first and are remade afterwards from each item's stored top-left.
    for (ICONBARITEM* i : items) destroy_item_window(i);
    if (b->window) {
        RemoveProp(b->window, kIncludeProp);
        DestroyWindow(b->window);
    }
    b->window = nullptr;
    b->position = position;
    if (!floating(b)) b->dock_position = position;
    if (floating(b)) measure_floating(b);
    // If creation fails the bar is left without a window, and the call still returns 0.
    if (!create_bar_window(b, r)) return 0;
    for (ICONBARITEM* i : items) {
        make_item_window(b, i, i->rect.left, i->rect.top);
        i->rect = IBRECT{-1, -1, -1, -1};
    }
    b->flags_a |= IBA_RELAYOUT;
    b->flags_b &= uint8_t(~IBB_HIDDEN);
    ShowWindow(b->window, floating(b) ? SW_SHOWNA : SW_SHOW);
    // Docked bars are laid out again, so the others give up or take back room.
    layout_docked(frame);
    return 0;
}

uint16_t REPOSITIONICONBARS(HWND frame) {
    layout_docked(frame);
    return 0;
}

uint16_t GETICONBARFRAMERECT(HWND frame, RECT* out) {
    // Bars are included in the room taken. A frame that is not a window gives an empty rectangle.
    if (out) *out = IsWindow(frame) ? frame_rect(frame, true) : RECT{};
    return 0;
}

uint16_t SETWINDOWINFRAME(HWND window, uint16_t flag) {
    // Any nonzero flag marks the window. frame_rect looks only at the frame's direct children, so
    // only those affect the room.
    if (flag)
        SetProp(window, kIncludeProp, reinterpret_cast<HANDLE>(uintptr_t(1)));
    else
        RemoveProp(window, kIncludeProp);
    return 0;
}

uint16_t GETICONBARPOSITION(uintptr_t bar) {
    ICONBARRECORD* b = bar_of(bar);
    return b ? b->position : 0;
}

uint16_t GETICONBARSAMEWIDTH(uintptr_t bar) {
    ICONBARRECORD* b = bar_of(bar);
    // 1 when widest differs from button_width; 0 when they are equal or the handle is unknown.
    return b && b->widest != b->button_width ? 1 : 0;
}

uint16_t ISMOUSEOVERICON(uint16_t) {
    POINT p;
    GetCursorPos(&p);
    HWND w = WindowFromPoint(p);
    // The argument is not used. Only the presence of an item address on the window under the
    // cursor is tested, not whether that item is alive.
    return w && get_address(w, kItemProp) ? 1 : 0;
}

uint16_t GETICONBARRECT(uintptr_t bar, RECT* out) {
    ICONBARRECORD* b = bar_of(bar);
    if (!b || !out) return 0;
    // A floating bar answers from its stored float_rect; a docked bar's rectangle is read again
    // first.
    if (floating(b)) {
        *out = to_rect(b->float_rect);
    } else {
        read_window_rect(b);
        *out = to_rect(b->window_rect);
    }
    return 0;
}

int16_t SETICONBARRECT(uintptr_t bar, RECT* rect) {
    ICONBARRECORD* b = bar_of(bar);
    if (!b || !rect || !b->window) return 0;
    // Docked bars give -1, since only a floating bar's rectangle can be set.
    if (!floating(b)) return -1;
    settle_items(b);
    RECT now{};
    GetWindowRect(b->window, &now);
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (rect->left != now.left || rect->top != now.top) {
        SelfSizing quiet;  // a move the program asks for leaves the focus where it is
        SetWindowPos(b->window, nullptr, rect->left, rect->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A hidden bar is resized quietly and its columns and size are worked out here. A visible one
    // gets a plain SetWindowPos, so its WM_SIZE handler snaps it.
    if (w != now.right - now.left || h != now.bottom - now.top) {
        if (hidden(b)) {
            SelfSizing quiet;
            SetWindowPos(b->window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            columns_from_width(b, w);
            measure_floating(b);
        } else {
            SetWindowPos(b->window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The window's actual rectangle, after any snapping, is written back to the caller and to both
    // stored rectangles.
    GetWindowRect(b->window, rect);
    b->float_rect = to_ibrect(*rect);
    b->window_rect = b->float_rect;
    return 0;
}

uint16_t ISICONBARWINDOW(uintptr_t bar, HWND window) {
    ICONBARRECORD* b = bar_of(bar);
    return b && window && b->window == window ? 1 : 0;
}

uint16_t ISICONBARBUTTON(uintptr_t bar, HWND window) {
    ICONBARRECORD* b = bar_of(bar);
    // Only direct children of the bar window whose class is "button" (any case) count.
    if (!b || !window || !b->window || GetParent(window) != b->window) return 0;
    char cls[16] = {};
    return GetClassName(window, cls, sizeof cls) && !STRCOMPAREI(cls, "button") ? 1 : 0;
}
