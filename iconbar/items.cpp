// Items of an icon bar: picture buttons and controls, their state and
// values, the operations of SENDICONBARMESSAGE, and the subclass of every
// item window (hover through a task mouse hook, help-mode clicks,
// auto-repeat).
//
// Texts an item keeps (class name, status, procedure name, bitmap text) are
// copied into the bar's sub-heap and freed with the item.
#include <algorithm>
#include <cstring>

#include "ibar_internal.h"
#include "qx/buttonface.h"
#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/stockobj.h"
#include "qx/util_string.h"

namespace qx::ibar {

namespace {

// The hover hook of the task and the item window the pointer rests on.
HHOOK g_hook = nullptr;
HWND g_hover = nullptr;

// On failure this only sets ok to false and never sets it back to true. Callers therefore start
// with ok = true and chain several copies, skipping each one after the first failure.
char* copy_text(SUBHEAP heap, const char* text, bool& ok) {
    void* p = nullptr;
    const uint32_t n = STRLENGTH(text) + 1;
    if (SUBHEAPALLOC(heap, n, &p) || !p) {
        ok = false;
        return nullptr;
    }
    std::memcpy(p, text, n);
    return static_cast<char*>(p);
}

// A number below 65536 stays a number; a text is copied.
uintptr_t copy_value(SUBHEAP heap, uintptr_t value, bool& ok) {
    // Values below 0x10000 are kept as numbers, such as bitmap ids. Larger ones are text pointers
    // whose text is copied, so the item never points into the caller's memory.
    if (value < 0x10000) return value;
    return reinterpret_cast<uintptr_t>(copy_text(heap, reinterpret_cast<const char*>(value), ok));
}

void free_value(uintptr_t value) {
    if (value >= 0x10000) SUBHEAPFREE(reinterpret_cast<void*>(value));
}

// The fields are zeroed after being freed, so a second call frees nothing. ADDICONBARITEM relies
// on this when it reuses an item or undoes a failed add.
void free_texts(ICONBARITEM* i) {
    free_value(i->bitmap);
    free_value(i->proc);
    free_value(i->status);
    if (i->class_name) SUBHEAPFREE(i->class_name);
    i->bitmap = i->proc = i->status = 0;
    i->class_name = nullptr;
}

// The timer property marks a running auto-repeat. Without it this does nothing, so calling it
// after a click that never repeated is harmless.
void stop_repeat(ICONBARITEM* i) {
    if (!i->window || !GetProp(i->window, kTimerProp)) return;
    KillTimer(i->window, kRepeatTimer);
    RemoveProp(i->window, kTimerProp);
    i->flags &= uint8_t(~IBI_SHOWNPRESSED);
    repaint_item(i);
}

// A null name gives an empty key. Longer names are cut to ICONBAR_NAMEMAX characters, so two names
// that differ only past that length share a key.
void item_key(const char* name, char (&key)[ICONBAR_NAMEMAX + 1]) {
    key[0] = 0;
    if (name) STRCOPYN(key, name, ICONBAR_NAMEMAX);
}

// The first item in list order with that command is returned. Duplicates further on are not
// reached.
ICONBARITEM* find_by_command(ICONBARRECORD* b, uint16_t command) {
    for (LISTNODE* n = b->items.first; n; n = n->next)
        if (item_data(n)->command == command) return item_data(n);
    return nullptr;
}

// The item of the value family: by handle, else by command id.
ICONBARITEM* resolve(uintptr_t bar, uintptr_t item, uint16_t command) {
    if (item) return item_of(item);
    ICONBARRECORD* b = bar_of(bar);
    return b ? find_by_command(b, command) : nullptr;
}

// Bars that are dying are skipped. Items are visited through the vector that items_of returns, not
// by walking the list.
template <typename F>
void for_frame_items(HWND frame, uint16_t command, F f) {
    FRAMEBARLIST* list = frame_list(frame);
    if (!list) return;
    for (LISTNODE* n = list->bars.first; n; n = n->next) {
        ICONBARRECORD* b = bar_data(n);
        if (!bar_of(handle_of(b))) continue;
        for (ICONBARITEM* i : items_of(b))
            if (i->command == command) f(i);
    }
}

// Every item's window is enabled or disabled. Only items with a class name are then repainted, at
// once or, while the bar is hidden, marked for REDRAWICONBAR.
void set_enabled(ICONBARITEM* i, bool on) {
    i->flags = uint8_t(on ? i->flags | IBI_ENABLED : i->flags & ~IBI_ENABLED);
    if (i->window) EnableWindow(i->window, on);
    if (!i->class_name) return;
    if (hidden(i->bar))
        i->repaint = 1;
    else
        repaint_item(i);
}

// Nothing happens when the state is already as requested, so repeated selections cause no repaint.
void set_selected(ICONBARITEM* i, bool on) {
    if (on == bool(i->flags & IBI_SELECTED)) return;
    i->flags = uint8_t(on ? i->flags | IBI_SELECTED : i->flags & ~IBI_SELECTED);
    if (hidden(i->bar))
        i->repaint = 1;
    else
        repaint_item(i);
}

// Replaces a text-or-number value, keeping the old one when the copy fails.
uint16_t replace_value(ICONBARITEM* i, uintptr_t ICONBARITEM::*field, uintptr_t value) {
    bool ok = true;
    const uintptr_t copy = copy_value(i->bar->heap, value, ok);
    if (!ok) return 0;
    free_value(i->*field);
    i->*field = copy;
    return 1;
}

}  // namespace

bool is_combo(const ICONBARITEM* i) {
    return i->class_name && !STRCOMPAREI(i->class_name, "combobox");
}

// The item is invalidated without erasing and then painted at once, so the new state shows before
// this returns.
void repaint_item(ICONBARITEM* i) {
    if (!i->window) return;
    InvalidateRect(i->window, nullptr, FALSE);
    UpdateWindow(i->window);
}

void drop_hover_hook() {
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_hover = nullptr;
}

// The hook handle is only forgotten, not unhooked, because after a reset of the window system the
// old handle is no longer valid.
void forget_hover_hook() {
    g_hook = nullptr;
    g_hover = nullptr;
}

// The child's control id is the command. Items with a class name become that control. Other items
// become owner-drawn buttons. Each window is then subclassed with BTPROC and given the item's
// property pair, so BTPROC can find the item.
bool make_item_window(ICONBARRECORD* b, ICONBARITEM* i, int x, int y) {
    const HMENU id = handle_from_id<HMENU>(i->command);
    const HINSTANCE inst = b->owner->instance;
    HWND w;
    if (i->class_name) {
        w = CreateWindow(i->class_name, "", i->style | WS_CHILD | WS_VISIBLE, x, y, i->width, i->height,
                         b->window, id, inst, nullptr);
        if (w && is_combo(i)) {
            // All combo boxes of a bar share one bold stock font, fetched once and kept in the bar
            // record.
            if (!b->combo_font) b->combo_font = static_cast<HFONT>(GETQXSTOCKOBJECT(QXSO_BOLDFONT));
            SendMessage(w, WM_SETFONT, reinterpret_cast<WPARAM>(b->combo_font), 0);
            if (!hidden(b)) ShowWindow(w, SW_SHOW);
        }
    } else {
        w = CreateWindow("button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, y, i->width, i->height,
                         b->window, id, inst, nullptr);
    }
    if (!w) return false;
    i->window = w;
    i->bar = b;
    i->former =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWL_WNDPROC, reinterpret_cast<intptr_t>(BTPROC)));
    set_address(w, kItemProp, i);
    // The window is created enabled and then disabled here when the item's flag is clear, so
    // window and flag start in agreement.
    if (!(i->flags & IBI_ENABLED)) EnableWindow(w, FALSE);
    return true;
}

// i->window is cleared before anything else, so the item no longer refers to the window even when
// the window is already gone.
void destroy_item_window(ICONBARITEM* i) {
    HWND w = i->window;
    i->window = nullptr;
    if (!w || !IsWindow(w)) return;
    if (g_hover == w) drop_hover_hook();
    if (GetProp(w, kTimerProp)) {
        KillTimer(w, kRepeatTimer);
        RemoveProp(w, kTimerProp);
    }
    i->flags &= uint8_t(~IBI_SHOWNPRESSED);
    // The former procedure is restored before DestroyWindow, so BTPROC never sees this window's
    // WM_DESTROY. That is why the hover hook and timer are cleared here instead.
    if (i->former) SetWindowLongPtr(w, GWL_WNDPROC, reinterpret_cast<intptr_t>(i->former));
    remove_address(w, kItemProp);
    DestroyWindow(w);
}

void free_item(ICONBARRECORD* b, ICONBARITEM* i) {
    free_texts(i);
    // The bar's unit count is reduced by the item's units but never below zero.
    b->units = uint16_t(std::max(0, b->units - i->units));
    // The item is made unknown first, while its memory is still valid. It is not used after its
    // list node is deleted.
    item_gone(i);
    LISTDELETE(&b->items, node_of(i));
}

void item_command(ICONBARRECORD* b, ICONBARITEM* i, UINT code) {
    HWND frame = b->owner->frame;
    const bool combo = is_combo(i);
    // A combo box reports only selection and edit changes. Its other notifications are dropped.
    if (combo && code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return;
    HWND w = i->window;
    // Controls report the command and notification code in wParam and their window in lParam.
    // Picture buttons report the bare command and the item's order.
    if (i->class_name)
        report(b, QXIB_CHOSEN, MAKEWPARAM(i->command, WORD(code)), reinterpret_cast<LPARAM>(w));
    else
        report(b, QXIB_CHOSEN, i->command, i->order);
    // The report may have removed the item or the bar.
    if (item_alive(i) && i->window == w && (i->flags & IBI_REPEAT) && GetProp(w, kTimerProp)) {
        i->flags &= uint8_t(~IBI_SHOWNPRESSED);
        repaint_item(i);
        SetTimer(w, kRepeatTimer, kRepeatMs, nullptr);
    }
    // After a button click the frame gets the focus back. A combo box keeps it so the user can go
    // on typing or choosing.
    if (!combo && IsWindow(frame)) SetFocus(frame);
}

}  // namespace qx::ibar

using namespace qx::ibar;

// ---- Adding and removing ----------------------------------------------------------

uintptr_t ADDICONBARITEM(uintptr_t bar, const char* name, uint16_t command, int16_t order,
                         const char* class_name, uint32_t style, uint32_t position, uint32_t size,
                         uintptr_t bitmap, uintptr_t proc, uintptr_t status, uint32_t help) {
    // Items can be added only to a live bar that already has its window, because the item window
    // is created as its child.
    ICONBARRECORD* b = bar_of(bar);
    if (!b || !b->window) return 0;
    char key[ICONBAR_NAMEMAX + 1];
    item_key(name, key);
    ICONBARITEM* i = nullptr;
    // A positive order puts the item before the first item with an equal or greater order. For
    // example, with orders 1, 2, 5, order 3 goes after 2 and order 5 replaces that item.
    if (order > 0) {
        ICONBARITEM* at = nullptr;
        for (LISTNODE* n = b->items.first; n && !at; n = n->next)
            if (item_data(n)->order >= order) at = item_data(n);
        if (at && at->order == order) {
            // The same number: that item takes the new values.
            destroy_item_window(at);
            free_texts(at);
            b->units = uint16_t(std::max(0, b->units - at->units));
            // Every field after the name is zeroed. This relies on the name being the first field
            // of the item, and it leaves the reused list node and its key in place.
            std::memset(reinterpret_cast<char*>(at) + sizeof at->name, 0, sizeof *at - sizeof at->name);
            std::memcpy(at->name, key, sizeof key);
            i = at;
        } else {
            LISTNODE* node = nullptr;
            if (LISTADDNODE(&b->items, key, at ? node_of(at)->prev : b->items.last, &node)) return 0;
            i = item_data(node);
        }
        i->order = uint16_t(order);
    } else {
        LISTNODE* last = b->items.last;
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&b->items, key, last, &node)) return 0;
        i = item_data(node);
        // Without an order the item is appended, with order one more than the last item's, or 1 in
        // an empty bar.
        i->order = uint16_t(last ? item_data(last)->order + 1 : 1);
    }
    i->bar = b;
    i->command = command;
    // size packs width in its high word and height in its low word, so 0x00180016 gives 24 by 22.
    // position packs x high and y low, as signed values.
    i->width = HIWORD(size);
    i->height = LOWORD(size);
    i->help = help;
    i->flags = IBI_ENABLED;
    i->rect = IBRECT{-1, -1, -1, -1};
    b->widest = std::max(b->widest, i->width);
    b->tallest = std::max(b->tallest, i->height);
    bool ok = true;
    // A class name of "button", in any case, is treated like none, so the item becomes an
    // owner-drawn picture button.
    if (class_name && STRCOMPAREI(class_name, "button")) i->class_name = copy_text(b->heap, class_name, ok);
    if (ok) i->status = copy_value(b->heap, status, ok);
    if (ok) i->proc = copy_value(b->heap, proc, ok);
    if (ok) i->bitmap = copy_value(b->heap, bitmap, ok);
    if (ok) {
        i->style = i->class_name ? style : 0;
        // A control takes its width in button widths, rounded up and at least one. For example,
        // width 100 with button_width 24 gives (100 + 23) / 24 = 5. A picture button takes one
        // unit.
        i->units =
            uint16_t(i->class_name ? std::max(1, (i->width + b->button_width - 1) / b->button_width) : 1);
        ok = make_item_window(b, i, int16_t(HIWORD(position)), int16_t(LOWORD(position)));
    }
    // If any copy or the window fails, the texts copied so far are freed, the item is unlisted and
    // 0 is returned.
    if (!ok) {
        free_texts(i);
        item_gone(i);
        LISTDELETE(&b->items, node_of(i));
        return 0;
    }
    b->units = uint16_t(b->units + i->units);
    item_born(i);
    // While the layout is held, the new item is only marked as pending. settle_items places it
    // later.
    if (b->flags_a & IBA_HOLD_LAYOUT)
        b->flags_a |= IBA_ITEMS_PENDING;
    else
        layout_items(b);
    return handle_of(i);
}

// Releasing the hold places any items added meanwhile. Holding twice and releasing once releases
// it.
uint16_t HOLDICONBARLAYOUT(uintptr_t bar, uint16_t hold) {
    ICONBARRECORD* b = bar_of(bar);
    if (!b) return 0;
    if (hold) {
        b->flags_a |= IBA_HOLD_LAYOUT;
    } else {
        b->flags_a &= uint16_t(~IBA_HOLD_LAYOUT);
        settle_items(b);
    }
    return 1;
}

uint16_t REMOVEICONBARITEM(uintptr_t item) {
    ICONBARITEM* i = item_of(item);
    if (!i) return 0;
    ICONBARRECORD* b = i->bar;
    // Pending items are placed first, so the removal works on a settled layout. The bar is then
    // only marked for a new layout. The result is always 0.
    settle_items(b);
    destroy_item_window(i);
    free_item(b, i);
    b->flags_a |= IBA_RELAYOUT;
    return 0;
}

uint16_t CLEARICONBAR(uintptr_t bar) {
    ICONBARRECORD* b = bar_of(bar);
    if (!b) return 0;
    settle_items(b);
    // items_of gives a copy of the item list, so items can be freed while it is being walked.
    for (ICONBARITEM* i : items_of(b)) {
        destroy_item_window(i);
        free_item(b, i);
    }
    b->flags_a |= IBA_RELAYOUT;
    return 0;
}

uintptr_t FINDICONBARITEM(uintptr_t bar, const char* name, uint16_t command) {
    ICONBARRECORD* b = bar_of(bar);
    if (!b) return 0;
    if (name) {
        char key[ICONBAR_NAMEMAX + 1];
        item_key(name, key);
        LISTNODE* n = nullptr;
        // A name takes precedence over the command. A key that is not found gives 0.
        return LISTFINDKEY(&b->items, key, &n) || !n ? 0 : handle_of(item_data(n));
    }
    ICONBARITEM* i = find_by_command(b, command);
    return i ? handle_of(i) : 0;
}

// ---- State ------------------------------------------------------------------------

uint16_t ENABLEICONBARITEM(uintptr_t item, uint16_t flag) {
    ICONBARITEM* i = item_of(item);
    // set_enabled is called only when the state actually changes. ENABLEICONBARITEMS calls it for
    // every match.
    if (i && bool(flag) != bool(i->flags & IBI_ENABLED)) set_enabled(i, flag != 0);
    return 0;
}

uint16_t ISICONBARITEMENABLED(uintptr_t item) {
    ICONBARITEM* i = item_of(item);
    return i && (i->flags & IBI_ENABLED) ? 1 : 0;
}

uint16_t ENABLEICONBARITEMS(HWND frame, uint16_t command, uint16_t flag) {
    for_frame_items(frame, command, [&](ICONBARITEM* i) { set_enabled(i, flag != 0); });
    return 0;
}

uint16_t SELECTICONBARITEM(uintptr_t item, uint16_t flag) {
    if (ICONBARITEM* i = item_of(item)) set_selected(i, flag != 0);
    return 0;
}

uint16_t ISICONBARITEMSELECTED(uintptr_t item) {
    ICONBARITEM* i = item_of(item);
    return i && (i->flags & IBI_SELECTED) ? 1 : 0;
}

uint16_t SELECTICONBARITEMS(HWND frame, uint16_t command, uint16_t flag) {
    for_frame_items(frame, command, [&](ICONBARITEM* i) { set_selected(i, flag != 0); });
    return 0;
}

// The items in the command range are made to act as a radio group. The others are cleared before
// the chosen one is selected. For example, with first 100, last 105 and chosen 103, items 100 to
// 105 except 103 are deselected. A chosen value outside the range changes nothing.
uint16_t SELECTICONFROMGROUP(uintptr_t bar, uint16_t first, uint16_t last, uint16_t chosen) {
    ICONBARRECORD* b = bar_of(bar);
    if (!b || chosen < first || chosen > last) return 0;
    for (ICONBARITEM* i : items_of(b))
        if (i->command >= first && i->command <= last && i->command != chosen) set_selected(i, false);
    for (ICONBARITEM* i : items_of(b))
        if (i->command == chosen) set_selected(i, true);
    return 0;
}

uint16_t REDRAWICONBAR(uintptr_t bar, uint16_t all) {
    ICONBARRECORD* b = bar_of(bar);
    if (!b) return 0;
    for (ICONBARITEM* i : items_of(b)) {
        // Without all, only items whose repaint was put off while the bar was hidden are painted.
        // Every mark is cleared either way.
        if (all || i->repaint) repaint_item(i);
        i->repaint = 0;
    }
    return 0;
}

// ---- Values -------------------------------------------------------------------------

uint16_t GETICONBARITEMBITMAP(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t* out) {
    ICONBARITEM* i = resolve(bar, item, command);
    if (!i) return 0;
    // The getters return 1 for a found item even when out is null, so they can also test whether
    // an item exists.
    if (out) *out = i->bitmap;
    return 1;
}

uint16_t GETICONBARITEMHELP(uintptr_t bar, uintptr_t item, uint16_t command, uint32_t* out) {
    ICONBARITEM* i = resolve(bar, item, command);
    if (!i) return 0;
    if (out) *out = i->help;
    return 1;
}

uint16_t GETICONBARITEMNAME(uintptr_t bar, uintptr_t item, uint16_t command, const char** out) {
    ICONBARITEM* i = resolve(bar, item, command);
    if (!i) return 0;
    if (out) *out = i->name;
    return 1;
}

uint16_t GETICONBARITEMPROC(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t* out) {
    ICONBARITEM* i = resolve(bar, item, command);
    if (!i) return 0;
    if (out) *out = i->proc;
    return 1;
}

uint16_t GETICONBARITEMSTATUS(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t* out) {
    ICONBARITEM* i = resolve(bar, item, command);
    if (!i) return 0;
    if (out) *out = i->status;
    return 1;
}

uint16_t SETICONBARITEMBITMAP(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t value) {
    ICONBARITEM* i = resolve(bar, item, command);
    if (!i || !replace_value(i, &ICONBARITEM::bitmap, value)) return 0;
    repaint_item(i);
    return 1;
}

uint16_t SETICONBARITEMSTATUS(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t value) {
    ICONBARITEM* i = resolve(bar, item, command);
    return i ? replace_value(i, &ICONBARITEM::status, value) : 0;
}

uint16_t SETICONBARITEMPROC(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t value) {
    ICONBARITEM* i = resolve(bar, item, command);
    return i ? replace_value(i, &ICONBARITEM::proc, value) : 0;
}

uint16_t SETICONBARITEMHELP(uintptr_t bar, uintptr_t item, uint16_t command, uint32_t value) {
    ICONBARITEM* i = resolve(bar, item, command);
    if (!i) return 0;
    i->help = value;
    return 1;
}

// The bar argument is ignored. A zero item succeeds and yields command 0. Only a non-zero stale
// handle fails.
uint16_t GETICONBARITEMID(uintptr_t, uintptr_t item, uint16_t* out) {
    ICONBARITEM* i = item_of(item);
    if (item && !i) return 0;
    if (out) *out = i ? i->command : 0;
    return 1;
}

// The position is the item's order number, and 0 when no item matches.
uint16_t GETICONBARITEMPOSITION(uintptr_t bar, uintptr_t item, uint16_t command) {
    ICONBARITEM* i = resolve(bar, item, command);
    return i ? i->order : 0;
}

// ---- Messages to items ------------------------------------------------------------

LRESULT SENDICONBARITEMMESSAGE(uintptr_t item, UINT message, WPARAM wp, LPARAM lp) {
    ICONBARITEM* i = item_of(item);
    return i && i->window ? SendMessage(i->window, message, wp, lp) : 0;
}

// The QXIB operations act on the item's combo box or its flags. Any other message goes to the bar
// window with the item's command as wParam.
LRESULT SENDICONBARMESSAGE(uintptr_t bar, uintptr_t item, uint16_t command, UINT message, LPARAM lp) {
    ICONBARITEM* i = resolve(bar, item, command);
    if (!i) return 0;
    HWND w = i->window;
    ICONBARRECORD* b = i->bar;
    switch (message) {
        case QXIB_SELECTSTRING:
            SendMessage(w, CB_SELECTSTRING, WPARAM(-1), lp);
            return 1;
        case QXIB_GETSELECTED: {
            // The focus moves to the main window first. The selected text is copied into the
            // buffer at lp, and the result is its length, or 0 with an empty buffer when nothing
            // is selected.
            SetFocus(QXGETMAINWIN(w));
            const LRESULT sel = SendMessage(w, CB_GETCURSEL, 0, 0);
            if (sel == CB_ERR) {
                if (lp) *reinterpret_cast<char*>(lp) = 0;
                return 0;
            }
            const LRESULT n = SendMessage(w, CB_GETLBTEXT, WPARAM(sel), lp);
            return n < 0 ? 0 : n;
        }
        case QXIB_FILL:
            // The bar's notify procedure is asked to fill the list, if the bar has one. The result
            // is 1 either way.
            if (b->notify) b->notify(w, QXIB_FILLLIST, i->command, 0);
            return 1;
        case QXIB_ADDSTRING:
            SendMessage(w, CB_ADDSTRING, 0, lp);
            return 1;
        case QXIB_DELETESTRING: {
            const LRESULT at = SendMessage(w, CB_FINDSTRING, WPARAM(-1), lp);
            if (at != CB_ERR) SendMessage(w, CB_DELETESTRING, WPARAM(at), 0);
            return 1;
        }
        case QXIB_CLOSEUP:
            SendMessage(w, CB_SHOWDROPDOWN, FALSE, 0);
            return 1;
        case QXIB_SETREPEAT:
            i->flags |= IBI_REPEAT;
            return 1;
        case QXIB_CLEARREPEAT:
            i->flags &= uint8_t(~IBI_REPEAT);
            return 1;
        case QXIB_REPAINT:
            repaint_item(i);
            return 1;
        default:
            return b->window ? SendMessage(b->window, message, i->command, lp) : 0;
    }
}

// ---- The item windows' subclass ----------------------------------------------------

LRESULT ICONMOUSEPROC(int code, WPARAM wp, LPARAM lp) {
    // Any mouse move over a window other than the hovered item tells that item the pointer has
    // left. The item's QXIB_STATUS handler then removes this hook.
    HHOOK hook = g_hook;
    if (code < 0) return CallNextHookEx(hook, code, wp, lp);
    const auto* mh = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lp);
    if ((wp == WM_MOUSEMOVE || wp == WM_NCMOUSEMOVE) && mh && g_hover && mh->hwnd != g_hover)
        SendMessage(g_hover, QXIB_STATUS, 0, 0);
    return CallNextHookEx(hook, code, wp, lp);
}

LRESULT BTPROC(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ICONBARITEM* i = item_of_window(h);
    if (!i) return DefWindowProc(h, msg, wp, lp);
    const WNDPROC former = i->former;
    HWND bar = i->bar->window;
    switch (msg) {
        case WM_MOUSEMOVE:
            // Moves made with the left button down are passed on without hover handling, so
            // dragging over items shows no status.
            if (wp & MK_LBUTTON) break;
            if (!g_hook) {
                HWND active = GetActiveWindow();
                // The task hook is set only while the active window belongs to this task, so hover
                // status follows only the active program.
                if (!active || GetWindowTask(active) != GetCurrentTask()) break;
                g_hook = SetWindowsHookEx(WH_MOUSE, ICONMOUSEPROC, 0, GetCurrentTask());
            }
            g_hover = h;
            // The item address is posted, not sent, so the bar must check it with item_alive when
            // the message arrives.
            PostMessage(bar, QXIB_HOVER, 0, reinterpret_cast<LPARAM>(i));
            break;
        case QXIB_STATUS:  // the pointer left the item
            drop_hover_hook();
            SendMessage(bar, QXIB_HOVER, 0, 0);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            drop_hover_hook();
            SendMessage(bar, QXIB_HOVER, 0, 0);
            // Clearing the hover can remove the item or replace its window, in which case the
            // click is swallowed.
            if (!item_alive(i) || i->window != h) return 0;
            // In help mode the click is reported with the item, to be shown as help, and is never
            // passed to the button, so no command follows.
            if (INHELPMODE(h)) {
                SendMessage(bar, QXIB_CHOSEN, 0, reinterpret_cast<LPARAM>(i));
                return 0;
            }
            // The timer id is stored as a property. stop_repeat, item_command and
            // destroy_item_window all use that property to tell that a repeat is running.
            if (i->flags & IBI_REPEAT)
                if (UINT t = SetTimer(h, kRepeatTimer, kRepeatMs, nullptr))
                    SetProp(h, kTimerProp, reinterpret_cast<HANDLE>(uintptr_t(t)));
            break;
        case WM_TIMER:
            if (wp != kRepeatTimer) break;
            // While the left button is held, each tick shows the button pressed and sends the
            // command. The timer is killed first and item_command starts it again after the
            // report. Once the button is up, the repeat stops.
            if (GetKeyState(VK_LBUTTON) < 0) {
                i->flags |= IBI_SHOWNPRESSED;
                repaint_item(i);
                KillTimer(h, kRepeatTimer);
                SendMessage(bar, WM_COMMAND, MAKEWPARAM(i->command, 0), reinterpret_cast<LPARAM>(h));
            } else {
                stop_repeat(i);
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_DESTROY:
            drop_hover_hook();
            stop_repeat(i);
            break;
        case WM_CHAR:
            // Escape hands the focus from a combo box back to the main window.
            if (wp == VK_ESCAPE) SetFocus(QXGETMAINWIN(h));
            break;
        default:
            break;
    }
    // A handler above may have destroyed the window. In that case the former procedure is not
    // called and 0 is returned.
    return IsWindow(h) ? CallWindowProc(former, h, msg, wp, lp) : 0;
}
