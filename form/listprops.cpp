// List and combo properties: flags, columns, headings, sources, items with
// their row index, selection and sorting.
#include <algorithm>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/util_string.h"
#include "render.h"

namespace qxform {
namespace {

// kBadNumber is returned when a converted column width exceeds 8000. kMaxRows caps the item count
// and index capacity because both are 16-bit.
constexpr uint16_t kBadNumber = 27;
constexpr uint16_t kMaxRows = 65535;

bool is_list(const FORMHEAD* h) { return h && (h->type == FT_LIST || h->type == FT_COMBO); }

// The object when it is a list or combo (a combo when asked), else the error.
uint16_t check(FORMHEAD* h, bool combo_only, DATAOBJECT** out) {
    // DATAOBJECT derives from FORMHEAD, so the downcast below is valid once the type has been
    // checked.
    if (!h) return kBadParam;
    if (combo_only ? h->type != FT_COMBO : !is_list(h)) return kBadType;
    *out = static_cast<DATAOBJECT*>(h);
    return 0;
}

// Each node holds a 256-byte key: 255 characters plus a terminator, which matches the cap in
// bounded.
LISTHEAD* new_strings(FORMRECORD* f) {
    LISTHEAD* l = nullptr;
    return LISTCREATE(&l, sizeof(LISTNODE) + 256, LIST_KEYED, f->heap) == LIST_OK ? l : nullptr;
}

// A text of at most 255 characters (len 0: measured).
std::string bounded(const char* t, size_t len) {
    if (!t) return {};
    if (!len) len = std::strlen(t);
    return std::string(t, std::min<size_t>(len, 255));
}

// Returns the new node or null. To insert before a node, callers pass that node's predecessor; to
// append, they pass the list's last node.
LISTNODE* add_string(LISTHEAD* l, const std::string& t, LISTNODE* after) {
    LISTNODE* n = nullptr;
    return LISTADDNODE(l, t.c_str(), after, &n) == LIST_OK ? n : nullptr;
}

size_t count_nodes(const LISTHEAD* l) { return l ? l->count : 0; }

// The index i is 0-based. The result is null when there is no list or the lookup fails.
LISTNODE* nth(LISTHEAD* l, uint32_t i) {
    LISTNODE* n = nullptr;
    return l && LISTGETNTH(l, i, &n) == LIST_OK ? n : nullptr;
}

// A copy of a string list in another sub-heap (null when empty).
uint16_t copy_out(const LISTHEAD* src, LISTHEAD** out, SUBHEAP heap) {
    if (!out) return kBadParam;
    *out = nullptr;
    // out was cleared above, so the caller gets null both for an empty source and on error. The
    // copy lives in the caller's heap, not the form's.
    if (!src || !src->first) return 0;
    LISTHEAD* l = nullptr;
    if (LISTCREATE(&l, src->node_size, LIST_KEYED, heap) != LIST_OK) return kNoMemory;
    for (LISTNODE* n = src->first; n; n = n->next)
        if (!add_string(l, list_node_key(n), l->last)) {
            LISTFREE(l);
            return kNoMemory;
        }
    *out = l;
    return 0;
}

// A copy of a caller's string list in the form's heap (null for none or empty).
uint16_t copy_in(FORMRECORD* f, const LISTHEAD* src, size_t limit, LISTHEAD** out) {
    *out = nullptr;
    // Each string is cut to 255 by bounded and then to limit: 255 for headings, kMaxName for
    // source fields.
    if (!src || !src->first) return 0;
    LISTHEAD* l = new_strings(f);
    if (!l) return kNoMemory;
    for (LISTNODE* n = src->first; n; n = n->next)
        if (!add_string(l, bounded(list_node_key(n), 0).substr(0, limit), l->last)) {
            LISTFREE(l);
            return kNoMemory;
        }
    *out = l;
    return 0;
}

// A column count of 1-99: new columns 1000 wide, existing widths kept.
uint16_t set_columns(FORMRECORD* f, LISTEXT* x, uint32_t count) {
    // The array is reallocated only when it grows or is absent. Shrinking keeps the larger array
    // and only lowers the count.
    count = std::clamp<uint32_t>(count, 1, 99);
    if (count > x->columns || !x->col_words) {
        auto* cols = static_cast<uint16_t*>(alloc(f, count * sizeof(uint16_t)));
        if (!cols) return kNoMemory;
        // Existing widths are copied and new columns get 1000. For example, growing from 2 to 4
        // gives w1, w2, 1000, 1000.
        for (uint16_t i = 0; i < count; ++i) cols[i] = x->col_words && i < x->columns ? x->col_words[i] : 1000;
        release(x->col_words);
        x->col_words = cols;
    }
    x->columns = uint16_t(count);
    // A value column beyond the new count falls back to column 1.
    if (x->value_column > count) x->value_column = 1;
    return 0;
}

// Each entry points at the first node (column 1) of one item; item n is at [n-1]. The item's other
// columns follow it in items.
LISTNODE** row_index(LISTEXT* x) { return static_cast<LISTNODE**>(x->row_index); }

// Empties the list and resets counts, scroll position, selection and current item. Only this
// object is reset, not other objects sharing the extension. Only plain lists have their anchor
// cleared.
void drop_items(DATAOBJECT* o, LISTEXT* x) {
    if (x->items) LISTFREE(x->items);
    x->items = nullptr;
    release(x->row_index);
    x->row_index = nullptr;
    x->index_capacity = 0;
    x->item_count = 0;
    o->top_index = 0;
    clear_selection(o);
    o->current = 0;
    if (o->type == FT_LIST) o->anchor = 0;
}

// Word 0 holds the capacity; words 1..selection hold the selected item numbers in ascending order.
// In multi-select mode (flag 0x0002) o->selection is this count; otherwise it is the single
// selected item number, with 0 meaning none.
uint16_t* sel_block(DATAOBJECT* o) { return static_cast<uint16_t*>(o->sel_array); }

// The objects sharing an extension: the object, or a block's master and its copies.
std::vector<DATAOBJECT*> sharers(DATAOBJECT* o) {
    if (is_member(o)) return place_objects(o);
    return {o};
}

// An insert at 1-based pos moves every position at or after pos up by one, in each object sharing
// the extension; 0 (none) stays 0. Example: inserting at 2 turns current 3 into 4 and selection
// {2,5} into {3,6}.
void renumber_after_add(DATAOBJECT* o, LISTEXT* x, uint16_t pos) {
    for (DATAOBJECT* d : sharers(o)) {
        if (d->current >= pos && d->current) ++d->current;
        if (x->flags & 0x0002) {
            if (uint16_t* b = sel_block(d))
                for (uint16_t i = 1; i <= d->selection; ++i)
                    if (b[i] >= pos) ++b[i];
        } else if (d->selection >= pos && d->selection) {
            ++d->selection;
        }
    }
}

// Removing item n takes it out of a multi-selection and moves later numbers down. In single mode,
// a selection at or after n drops by one, so a selected n becomes n-1 (selected 1 becomes 0,
// none). A current item equal to n stays and names the next item, unless that is past the end:
// with 5 items, dropping 5 while current is 5 gives current 4.
void renumber_after_drop(DATAOBJECT* o, LISTEXT* x, uint16_t n) {
    for (DATAOBJECT* d : sharers(o)) {
        if (x->flags & 0x0002) {
            // A removed item leaves the selection; those after it move down.
            sel_remove(d, n);
            if (uint16_t* b = sel_block(d))
                for (uint16_t i = 1; i <= d->selection; ++i)
                    if (b[i] > n) --b[i];
        } else if (d->selection >= n && d->selection) {
            --d->selection;
        }
        if (d->current > n)
            --d->current;
        else if (d->current == n && d->current > x->item_count)
            --d->current;
        // A top index past the new end is pulled back to the last row.
        if (d->top_index && d->top_index >= x->item_count) d->top_index = x->item_count ? uint16_t(x->item_count - 1) : 0;
    }
}

// Walks the two rows' column chains in parallel and compares each column case-insensitively.
// Columns whose low 13 bits (the width) are zero are hidden and skipped. The first difference
// decides the order.
int compare_items(LISTEXT* x, LISTNODE* a, LISTNODE* b) {
    for (uint16_t c = 0; c < x->columns && a && b; ++c, a = a->next, b = b->next) {
        if (!(x->col_words[c] & 0x1FFF)) continue;
        int r = STRCOMPAREI(list_node_key(a), list_node_key(b));
        if (r) return r;
    }
    return 0;
}

// Drops every space; used for loose matching.
std::string squeeze(const char* t) {
    std::string s;
    for (; *t; ++t)
        if (*t != ' ') s += *t;
    return s;
}

void redraw(DATAOBJECT* o) { mark_dirty(o); }
// Item changes mark the form modified only under list flag 0x2000.
void modified_if_given(DATAOBJECT* o, LISTEXT* x) {
    if (x->flags & 0x2000) mark_modified(form_of(o));
}

// chain must hold at least one node per column, and only the first columns nodes are used. The
// index grows in steps of 64 up to kMaxRows. With sorting (flag 0x0001) and a visible column, the
// row goes to its sorted place; otherwise pos 1..n+1 inserts there and anything else appends.
uint16_t add_item(DATAOBJECT* o, LISTEXT* x, LISTNODE* chain, uint32_t pos) {
    LISTNODE* c = chain;
    for (uint16_t i = 0; i < x->columns; ++i, c = c ? c->next : nullptr)
        if (!c) return kBadParam;
    if (x->item_count >= kMaxRows) return kNoMemory;
    FORMRECORD* f = form_of(o);
    if (!x->items && !(x->items = new_strings(f))) return kNoMemory;
    // Example: 64 items in a full 64-slot index grow it to 128.
    if (x->index_capacity <= x->item_count) {
        uint32_t cap = uint32_t(x->index_capacity) + 64;
        if (cap > kMaxRows) cap = kMaxRows;
        auto* ni = static_cast<LISTNODE**>(alloc(f, cap * sizeof(LISTNODE*)));
        if (!ni) return kNoMemory;
        if (x->row_index) std::memcpy(ni, x->row_index, x->item_count * sizeof(LISTNODE*));
        release(x->row_index);
        x->row_index = ni;
        x->index_capacity = uint16_t(cap);
    }
    LISTNODE** idx = row_index(x);
    uint16_t n = x->item_count;
    bool visible = has_visible_column(x);
    uint32_t at;  // 0-based
    // Binary search on the row index. On an equal row the search stops and places the new row just
    // after that one. Example: rows "a","c" and new "b": mid 1 gives r<0 so hi=1, mid 0 gives r>0
    // so lo=1, and the row lands at 0-based 1.
    if ((x->flags & 0x0001) && visible) {
        uint32_t lo = 0, hi = n;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            int r = compare_items(x, chain, idx[mid]);
            if (r == 0) {
                lo = mid + 1;
                break;
            }
            if (r < 0) hi = mid;
            else lo = mid + 1;
        }
        at = lo;
    } else {
        at = visible && pos >= 1 && pos <= uint32_t(n) + 1 ? pos - 1 : n;
    }
    // The row is inserted after the node before the row it displaces, which keeps each row's
    // columns adjacent in items.
    LISTNODE* before = at < n ? idx[at] : nullptr;
    LISTNODE* first = nullptr;
    LISTNODE* prev = before ? before->prev : x->items->last;
    c = chain;
    for (uint16_t i = 0; i < x->columns; ++i, c = c->next) {
        LISTNODE* node = add_string(x->items, bounded(list_node_key(c), 0), prev);
        if (!node) {
            // Take back the nodes added so far.
            while (first) {
                LISTNODE* next = first == prev ? nullptr : first->next;
                LISTDELETE(x->items, first);
                first = next;
            }
            return kNoMemory;
        }
        if (!first) first = node;
        prev = node;
    }
    // Shifts the later index entries up one slot, stores the new row, then renumbers using the
    // 1-based position.
    std::memmove(idx + at + 1, idx + at, (n - at) * sizeof(LISTNODE*));
    idx[at] = first;
    ++x->item_count;
    renumber_after_add(o, x, uint16_t(at + 1));
    return 0;
}

// n is 1-based. The row's column nodes are deleted from its first node onward. Removing the last
// item also frees the list and index and clears selection, current item and scroll for every
// sharer.
uint16_t drop_item(DATAOBJECT* o, LISTEXT* x, uint16_t n) {
    if (!n || n > x->item_count) return kBadParam;
    LISTNODE** idx = row_index(x);
    LISTNODE* c = idx[n - 1];
    for (uint16_t i = 0; i < x->columns && c; ++i) {
        LISTNODE* next = c->next;
        LISTDELETE(x->items, c);
        c = next;
    }
    std::memmove(idx + n - 1, idx + n, size_t(x->item_count - n) * sizeof(LISTNODE*));
    --x->item_count;
    renumber_after_drop(o, x, n);
    if (!x->item_count) {
        for (DATAOBJECT* d : sharers(o)) {
            clear_selection(d);
            d->current = d->top_index = 0;
        }
        if (x->items) LISTFREE(x->items);
        x->items = nullptr;
        release(x->row_index);
        x->row_index = nullptr;
        x->index_capacity = 0;
    }
    return 0;
}

// Pads headings with empty strings until there is one per column. It stops quietly if an add fails
// and never removes extra headings.
void headings_fill(LISTEXT* x) {
    if (!x->headings) return;
    while (x->headings->count < x->columns)
        if (!add_string(x->headings, "", x->headings->last)) return;
}

// item and column are both 1-based. The walk starts at the item's first node.
uint16_t column_text(DATAOBJECT* o, uint16_t item, uint16_t column, LISTNODE** out) {
    LISTEXT* x = ext_of(o);
    if (!x || !item || item > x->item_count || !column || column > x->columns) return kBadParam;
    LISTNODE* c = row_index(x)[item - 1];
    for (uint16_t i = 1; i < column && c; ++i) c = c->next;
    if (!c) return kBadParam;
    *out = c;
    return 0;
}

// Writes at most size characters plus a terminator, so out needs size+1 bytes; for size 255 that
// is up to 256.
void copy_text_out(const char* t, char* out, size_t size) {
    size_t n = std::min(std::strlen(t), size);
    std::memcpy(out, t, n);
    out[n] = 0;
}

}  // namespace


// In single mode only the stored number matches, and item 0 never does. In multi mode the sorted
// block is searched.
bool item_selected(DATAOBJECT* o, const LISTEXT* x, uint16_t n) {
    if (!(x->flags & 0x0002)) return n && o->selection == n;
    uint16_t* b = sel_block(o);
    return b && std::binary_search(b + 1, b + 1 + o->selection, n);
}

// Keeps the block sorted and free of duplicates; an already selected number returns 0 without
// change. The block grows by 64 slots plus its leading capacity word, so a first insert allocates
// 65 words.
uint16_t sel_insert(DATAOBJECT* o, uint16_t n) {
    uint16_t* b = sel_block(o);
    if (b && std::binary_search(b + 1, b + 1 + o->selection, n)) return 0;
    // A capacity no greater than the count means the block is full.
    if (!b || b[0] <= o->selection) {
        uint32_t cap = b ? uint32_t(b[0]) + 64 : 64;
        if (cap > 65535 || o->selection >= 65535) return kNoMemory;
        auto* nb = static_cast<uint16_t*>(alloc(form_of(o), (cap + 1) * sizeof(uint16_t)));
        if (!nb) return kNoMemory;
        if (b) std::memcpy(nb + 1, b + 1, o->selection * sizeof(uint16_t));
        nb[0] = uint16_t(cap);
        release(b);
        o->sel_array = b = nb;
    }
    uint16_t* at = std::lower_bound(b + 1, b + 1 + o->selection, n);
    std::memmove(at + 1, at, size_t(b + 1 + o->selection - at) * sizeof(uint16_t));
    *at = n;
    ++o->selection;
    return 0;
}

// A number not in the block is ignored. The block is kept even when its count reaches zero.
void sel_remove(DATAOBJECT* o, uint16_t n) {
    uint16_t* b = sel_block(o);
    if (!b) return;
    uint16_t* end = b + 1 + o->selection;
    uint16_t* at = std::lower_bound(b + 1, end, n);
    if (at == end || *at != n) return;
    std::memmove(at, at + 1, size_t(end - at - 1) * sizeof(uint16_t));
    --o->selection;
}

// Widths are capped at 8000, so they fit in the low 13 bits. The bits 0x2000, 0x4000 and 0x8000
// above them are column flags.
bool has_visible_column(const LISTEXT* x) {
    for (uint16_t c = 0; c < x->columns; ++c)
        if (x->col_words[c] & 0x1FFF) return true;
    return false;
}

LISTEXT* ext_of(DATAOBJECT* o) {
    if (!o) return nullptr;
    // A copy in a block has no extension of its own and uses its master's.
    if (is_copy(o)) {
        DATAOBJECT* m = master_of(o);
        return m ? m->listext : nullptr;
    }
    return o->listext;
}

void clear_selection(DATAOBJECT* o) {
    o->selection = 0;
    release(o->sel_array);
    o->sel_array = nullptr;
}

// Rebuilds the index from items, taking every columns consecutive nodes as one row; a trailing
// partial row is ignored (7 nodes over 3 columns give 2 rows). If the allocation fails, the list
// is left with no index and zero items.
void list_rebuild_index(FORMRECORD* f, LISTEXT* x) {
    release(x->row_index);
    x->row_index = nullptr;
    x->index_capacity = 0;
    x->item_count = 0;
    size_t n = x->items && x->columns ? x->items->count / x->columns : 0;
    if (!n) return;
    n = std::min<size_t>(n, kMaxRows);
    auto* idx = static_cast<LISTNODE**>(alloc(f, n * sizeof(LISTNODE*)));
    if (!idx) return;
    LISTNODE* c = x->items->first;
    for (size_t i = 0; i < n; ++i) {
        idx[i] = c;
        for (uint16_t k = 0; k < x->columns; ++k) c = c->next;
    }
    x->row_index = idx;
    x->index_capacity = uint16_t(n);
    x->item_count = uint16_t(n);
}

// Unlike column_text, column here is 0-based, and an out-of-range column gives null.
LISTNODE* item_node(LISTEXT* x, uint16_t item, uint16_t column) {
    if (!x || !item || item > x->item_count) return nullptr;
    LISTNODE* c = static_cast<LISTNODE**>(x->row_index)[item - 1];
    for (uint16_t i = 0; i < column && c; ++i) c = c->next;
    return c;
}

// Returns a 0-based column; 0 also when no column is visible.
uint16_t first_visible_column(const LISTEXT* x) {
    for (uint16_t c = 0; c < x->columns; ++c)
        if (x->col_words[c] & 0x1FFF) return c;
    return 0;
}

// Matches text against each item's cell in either the first visible column or the value column. If
// that column has bit 0x2000, matching ignores spaces and case (" A b" matches "ab"); otherwise up
// to 255 characters must match exactly. Returns the 1-based item or 0.
uint16_t match_item(DATAOBJECT* o, const char* text, bool first_visible) {
    LISTEXT* x = ext_of(o);
    if (!x || !text) return 0;
    uint16_t c = first_visible ? first_visible_column(x) : uint16_t(x->value_column - 1);
    bool loose = x->col_words[c] & 0x2000;
    std::string want = loose ? squeeze(text) : std::string(text).substr(0, 255);
    for (uint16_t i = 1; i <= x->item_count; ++i) {
        const char* t = list_node_key(item_node(x, i, c));
        if (loose ? STRCOMPAREI(squeeze(t).c_str(), want.c_str()) == 0 : std::strncmp(t, want.c_str(), 255) == 0)
            return i;
    }
    return 0;
}

// A combo's edit text is emptied first. A zero n with text is resolved through the value column.
// Returns kYes when an item is selected, kNo when a single selection was cleared and nothing
// replaced it, otherwise 0 or an error.
uint16_t select_item(DATAOBJECT* o, uint16_t n, const char* text) {
    LISTEXT* x = ext_of(o);
    if (!x) return kBadParam;
    if (o->type == FT_COMBO) {
        if (!o->combo_edit && combo_edit_make(form_of(o), o)) return kNoMemory;
        if (!o->combo_edit->text && !(o->combo_edit->text = static_cast<char*>(alloc(form_of(o), 256))))
            return kNoMemory;
        o->combo_edit->text[0] = 0;
    }
    if (!n && text) n = match_item(o, text, false);
    uint16_t result = 0;
    if (!(x->flags & 0x0002)) {
        if (o->selection) result = kNo;
        o->selection = 0;
        o->current = 0;
    }
    if (n && n <= x->item_count) {
        if (x->flags & 0x0002) {
            if (uint16_t e = sel_insert(o, n)) return e;
        } else {
            o->selection = n;
        }
        // The current item follows the selection only while state bit 0x02 is set.
        if (o->state & 0x02) o->current = n;
        // Scrolls so item n is shown. With top 10, 5 visible rows and n 17, top becomes 12 so rows
        // 13..17 show; an item at or above the top becomes the top.
        if (n <= o->top_index) o->top_index = uint16_t(n - 1);
        else if (x->visible_rows && n > o->top_index + x->visible_rows) o->top_index = uint16_t(n - x->visible_rows);
        // The combo shows the selected item's value-column text.
        if (o->type == FT_COMBO) copy_field(o->combo_edit->text, 256, list_node_key(item_node(x, n, uint16_t(x->value_column - 1))), 255);
        return kYes;
    }
    // With no match, the current item moves to the first row shown.
    if ((o->state & 0x02) && o->top_index + 1u <= x->item_count) o->current = uint16_t(o->top_index + 1);
    // Unmatched text stays in the combo edit only when the first visible column is the value
    // column and the combo style is not 4.
    if (o->type == FT_COMBO && text && first_visible_column(x) == x->value_column - 1 && !(o->combo_style & 0x0004))
        copy_field(o->combo_edit->text, 256, text, 255);
    return result;
}

}  // namespace qxform

using namespace qxform;

// Declares o and x in the calling function and returns the error from check, or kBadParam when
// there is no extension.
#define LIST_OBJ(h, combo)                               \
    DATAOBJECT* o = nullptr;                             \
    if (uint16_t e_ = check(h, combo, &o)) return e_;    \
    LISTEXT* x = ext_of(o);                              \
    if (!x) return kBadParam;

// Combos never get multi-select. Switching bit 0x0002 clears the selection because o->selection
// means something else in each mode. Of 0x2000, 0x4000 and 0x8000 only one is kept, 0x2000 first,
// then 0x4000; with none set, 0x2000 is added. Example: 0xC000 becomes 0x4000.
QX_EXPORT uint16_t SETOBJLISTFLAGS(FORMHEAD* h, uint16_t flags) {
    LIST_OBJ(h, false)
    if (o->type == FT_COMBO) flags &= uint16_t(~0x0002);
    if ((flags ^ x->flags) & 0x0002) clear_selection(o);
    if (flags & 0x2000) flags &= uint16_t(~0xC000);
    else if (flags & 0x4000) flags &= uint16_t(~0x8000);
    if (!(flags & 0xE000)) flags |= 0x2000;
    if (flags != x->flags) {
        uint16_t old = x->flags;
        x->flags = flags;
        // Leaving 0x2000 for 0x4000 or 0x8000 while source fields exist drops the items and sets
        // one column per source field.
        if ((old & 0x2000) && (flags & 0xC000) && x->src_fields && x->src_fields->count) {
            drop_items(o, x);
            if (uint16_t e = set_columns(form_of(o), x, x->src_fields->count)) return e;
        }
        redraw(o);
        // Bit 0x0004 is also what SETOBJHEADING requires, and a change to it re-runs the layout.
        if ((old ^ flags) & 0x0004) list_layout(nullptr, o);
    }
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t GETOBJLISTFLAGS(FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = x->flags;
    return 0;
}

// Accepts 1..99 columns. Items are regrouped into rows of the new width, so the index is rebuilt.
QX_EXPORT uint16_t SETOBJLISTCOLS(FORMHEAD* h, uint16_t count) {
    LIST_OBJ(h, false)
    if (count < 1 || count > 99) return kBadParam;
    if (count == x->columns) return 0;
    FORMRECORD* f = form_of(o);
    if (uint16_t e = set_columns(f, x, count)) return e;
    if (x->flags & 0x0004) {
        if (!x->headings && !(x->headings = new_strings(f))) return kNoMemory;
        headings_fill(x);
    }
    // A single column takes the object's width plus one, capped at 8000, with its flag bits kept.
    // Example: left 10, right 209 gives 200.
    if (count == 1)
        x->col_words[0] = uint16_t((x->col_words[0] & 0xE000) | std::min<uint32_t>(uint32_t(o->rect.right - o->rect.left) + 1, 8000));
    list_rebuild_index(f, x);
    redraw(o);
    mark_modified(f);
    return 0;
}

QX_EXPORT uint16_t GETOBJLISTCOLS(FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = x->columns;
    return 0;
}

// The value column must be an existing column.
QX_EXPORT uint16_t SETOBJUSECOL(FORMHEAD* h, uint16_t column) {
    LIST_OBJ(h, false)
    if (!column || column > 99 || column > x->columns) return kBadParam;
    x->value_column = column;
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t GETOBJUSECOL(FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = x->value_column;
    return 0;
}

// widths must hold one entry per column. Each is converted with end_x, and 0 stays 0, which hides
// the column. All entries are checked before any is stored, so one too-wide entry leaves every
// width unchanged.
QX_EXPORT uint16_t SETOBJCOLWIDTHS(FORMCONTEXT* ctx, FORMHEAD* h, const uint16_t* widths) {
    LIST_OBJ(h, false)
    if (!ctx || !widths) return kBadParam;
    std::vector<uint16_t> w(x->columns);
    for (uint16_t i = 0; i < x->columns; ++i)
        if ((w[i] = widths[i] ? end_x(ctx, widths[i]) : 0) > 8000) return kBadNumber;
    for (uint16_t i = 0; i < x->columns; ++i) x->col_words[i] = uint16_t((x->col_words[i] & 0xE000) | w[i]);
    redraw(o);
    mark_modified(form_of(o));
    return 0;
}

// out needs one entry per column; widths are converted back with out_x.
QX_EXPORT uint16_t GETOBJCOLWIDTHS(FORMCONTEXT* ctx, FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!ctx || !out) return kBadParam;
    for (uint16_t i = 0; i < x->columns; ++i) out[i] = out_x(ctx, x->col_words[i] & 0x1FFF);
    return 0;
}

// The same conversion and 8000 cap for one 1-based column.
QX_EXPORT uint16_t SETOBJCOLWIDTH(FORMCONTEXT* ctx, FORMHEAD* h, uint16_t column, uint16_t width) {
    LIST_OBJ(h, false)
    if (!ctx || !column || column > x->columns) return kBadParam;
    uint16_t w = width ? end_x(ctx, width) : 0;
    if (w > 8000) return kBadNumber;
    x->col_words[column - 1] = uint16_t((x->col_words[column - 1] & 0xE000) | w);
    redraw(o);
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t GETOBJCOLWIDTH(FORMCONTEXT* ctx, FORMHEAD* h, uint16_t column, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!ctx || !out || !column || column > x->columns) return kBadParam;
    *out = out_x(ctx, x->col_words[column - 1] & 0x1FFF);
    return 0;
}

// Bits 1/2 set or clear the column's loose-match bit 0x2000. Bits 4/8/0x10 pick one of three
// states in bits 0xC000: none, 0x8000 or 0x4000. Only the last three bits trigger a redraw and a
// modified mark.
QX_EXPORT uint16_t SETOBJCOLFLAGS(FORMHEAD* h, uint16_t column, uint16_t flags) {
    LIST_OBJ(h, false)
    if (!column || column > x->columns) return kBadParam;
    uint16_t& w = x->col_words[column - 1];
    if (flags & 1) w |= 0x2000;
    else if (flags & 2) w &= uint16_t(~0x2000);
    if (flags & 4) w &= uint16_t(~0xC000);
    else if (flags & 8) w = uint16_t((w & ~0xC000) | 0x8000);
    else if (flags & 0x10) w = uint16_t((w & ~0xC000) | 0x4000);
    if (flags & 0x1C) {
        redraw(o);
        mark_modified(form_of(o));
    }
    return 0;
}

// Encodes the word back: 1 or 2, plus 4, 8 or 0x10. Example: a word with 0xA000 gives 1+8=9.
QX_EXPORT uint16_t GETOBJCOLFLAGS(FORMHEAD* h, uint16_t column, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out || !column || column > x->columns) return kBadParam;
    uint16_t w = x->col_words[column - 1];
    *out = uint16_t(((w & 0x2000) ? 1 : 2) + ((w & 0x8000) ? 8 : (w & 0x4000) ? 0x10 : 4));
    return 0;
}

// A null or empty list leaves no headings, in which case headings_fill does nothing. Otherwise,
// the copy replaces the old list and is padded to the column count.
QX_EXPORT uint16_t SETOBJHEADINGS(FORMHEAD* h, const LISTHEAD* list) {
    LIST_OBJ(h, false)
    FORMRECORD* f = form_of(o);
    LISTHEAD* l = nullptr;
    if (uint16_t e = copy_in(f, list, 255, &l)) return e;
    if (x->headings) LISTFREE(x->headings);
    x->headings = l;
    headings_fill(x);
    redraw(o);
    mark_modified(f);
    return 0;
}

QX_EXPORT uint16_t GETOBJHEADINGS(FORMHEAD* h, LISTHEAD** out, SUBHEAP heap) {
    LIST_OBJ(h, false)
    return copy_out(x->headings, out, heap);
}

// Needs heading flag 0x0004. An n beyond the current count appends instead: with 2 headings, n 5
// becomes the third. The new text goes in before the old node, which is deleted only after the add
// succeeds.
QX_EXPORT uint16_t SETOBJHEADING(FORMHEAD* h, uint16_t n, const char* text, uint16_t length) {
    LIST_OBJ(h, false)
    if (!(x->flags & 0x0004) || !n || n > x->columns || n >= 100) return kBadParam;
    FORMRECORD* f = form_of(o);
    if (!x->headings && !(x->headings = new_strings(f))) return kNoMemory;
    uint32_t at = std::min<uint32_t>(n, x->headings->count + 1);
    LISTNODE* old = nth(x->headings, at - 1);
    LISTNODE* node = add_string(x->headings, bounded(text, length), old ? old->prev : x->headings->last);
    if (!node) return kNoMemory;
    if (old) LISTDELETE(x->headings, old);
    redraw(o);
    mark_modified(f);
    return 0;
}

// Copies at most min(size, 255) characters plus a terminator.
QX_EXPORT uint16_t GETOBJHEADING(FORMHEAD* h, uint16_t n, char* out, uint16_t size) {
    LIST_OBJ(h, false)
    if (!out || !(x->flags & 0x0004) || !n) return kBadParam;
    LISTNODE* node = nth(x->headings, n - 1u);
    if (!node) return kBadParam;
    copy_text_out(list_node_key(node), out, std::min<uint16_t>(size, 255));
    return 0;
}

QX_EXPORT uint16_t SETOBJSRCFILE(FORMHEAD* h, const char* name, uint16_t length) {
    LIST_OBJ(h, false)
    std::string t = bounded(name, length);
    if (t.size() > kMaxName) t.resize(kMaxName);
    copy_field(x->src_file, t.c_str());
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t GETOBJSRCFILE(FORMHEAD* h, char* out, uint16_t size) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    copy_text_out(x->src_file, out, std::min<uint16_t>(size, kMaxName));
    return 0;
}

QX_EXPORT uint16_t SETOBJSRCORDER(FORMHEAD* h, const char* name, uint16_t length) {
    LIST_OBJ(h, false)
    std::string t = bounded(name, length);
    if (t.size() > kMaxName) t.resize(kMaxName);
    copy_field(x->src_order, t.c_str());
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t GETOBJSRCORDER(FORMHEAD* h, char* out, uint16_t size) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    copy_text_out(x->src_order, out, std::min<uint16_t>(size, kMaxName));
    return 0;
}

// New source fields drop all items and set one column per field. An empty list leaves the column
// count as it is.
QX_EXPORT uint16_t SETOBJSRCFIELDS(FORMHEAD* h, const LISTHEAD* list) {
    LIST_OBJ(h, false)
    FORMRECORD* f = form_of(o);
    LISTHEAD* l = nullptr;
    if (uint16_t e = copy_in(f, list, kMaxName, &l)) return e;
    if (x->src_fields) LISTFREE(x->src_fields);
    x->src_fields = l;
    drop_items(o, x);
    if (l && l->count)
        if (uint16_t e = set_columns(f, x, l->count)) return e;
    mark_modified(f);
    return 0;
}

QX_EXPORT uint16_t GETOBJSRCFIELDS(FORMHEAD* h, LISTHEAD** out, SUBHEAP heap) {
    LIST_OBJ(h, false)
    return copy_out(x->src_fields, out, heap);
}

// n beyond the count appends. An empty name deletes field n. Items are always dropped, and the
// column count follows the field count, clamped to at least 1.
QX_EXPORT uint16_t SETOBJSRCFIELD(FORMHEAD* h, uint16_t n, const char* name, uint16_t length) {
    LIST_OBJ(h, false)
    if (!n || n > 99) return kBadParam;
    FORMRECORD* f = form_of(o);
    std::string t = bounded(name, length);
    if (t.size() > kMaxName) t.resize(kMaxName);
    if (!x->src_fields && !(x->src_fields = new_strings(f))) return kNoMemory;
    drop_items(o, x);
    LISTNODE* old = nth(x->src_fields, n - 1u);
    if (!t.empty()) {
        uint32_t at = std::min<uint32_t>(n, x->src_fields->count + 1);
        old = nth(x->src_fields, at - 1);
        if (!add_string(x->src_fields, t, old ? old->prev : x->src_fields->last)) return kNoMemory;
    }
    if (old) LISTDELETE(x->src_fields, old);
    if (uint16_t e = set_columns(f, x, x->src_fields->count)) return e;
    mark_modified(f);
    return 0;
}

QX_EXPORT uint16_t GETOBJSRCFIELD(FORMHEAD* h, uint16_t n, char* out, uint16_t size) {
    LIST_OBJ(h, false)
    if (!out || !n || n > 99) return kBadParam;
    LISTNODE* node = nth(x->src_fields, n - 1u);
    if (!node) return kBadParam;
    copy_text_out(list_node_key(node), out, std::min<uint16_t>(size, kMaxName));
    return 0;
}

QX_EXPORT uint16_t GETOBJSRCCOUNT(FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = uint16_t(count_nodes(x->src_fields));
    return 0;
}

// The lowest of bits 1, 2 and 4 picks the style. Style 1 always sets state bit 0x08; the others
// set it only when 0x8000 is given. The change is applied to every sharer.
QX_EXPORT uint16_t SETCOMBOTYPE(FORMHEAD* h, uint16_t style) {
    LIST_OBJ(h, true)
    uint16_t kind = style & 0x0001 ? 1 : style & 0x0002 ? 2 : style & 0x0004 ? 4 : 0;
    if (!kind) return kBadParam;
    for (DATAOBJECT* d : sharers(o)) {
        d->combo_style = kind;
        if (kind == 1) d->state |= 0x08;
        else if (style & 0x8000) d->state |= 0x08;
        else d->state &= uint8_t(~0x08);
        mark_dirty(d);
    }
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t GETCOMBOTYPE(FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, true)
    if (!out) return kBadParam;
    *out = o->combo_style;
    return 0;
}

// Positive positions past the end also append, as add_item only honours 1..n+1.
QX_EXPORT uint16_t ADDOBJITEM(FORMHEAD* h, LISTNODE* chain, int16_t position) {
    LIST_OBJ(h, false)
    // Position 0 and -1 both mean the end.
    uint32_t pos = position <= 0 ? 0xFFFFu : uint32_t(position);
    if (uint16_t e = add_item(o, x, chain, pos)) return e;
    redraw(o);
    modified_if_given(o, x);
    return 0;
}

// -1 means the last item; other values go to drop_item as unsigned item numbers.
QX_EXPORT uint16_t DROPOBJITEM(FORMHEAD* h, int16_t item) {
    LIST_OBJ(h, false)
    uint16_t n = item == -1 ? x->item_count : uint16_t(item);
    if (uint16_t e = drop_item(o, x, n)) return e;
    redraw(o);
    modified_if_given(o, x);
    return 0;
}

// The input is flat, one node per column for each item. A trailing group shorter than the column
// count is ignored. The first add error stops the loop and is returned, and items added so far
// stay.
QX_EXPORT uint16_t SETOBJITEMS(FORMHEAD* h, const LISTHEAD* list) {
    LIST_OBJ(h, false)
    drop_items(o, x);
    uint16_t r = 0;
    if (list)
        for (LISTNODE* n = list->first; n && !r;) {
            LISTNODE* c = n;
            uint16_t k = 0;
            for (; k < x->columns && c; ++k) c = c->next;
            if (k < x->columns) break;
            r = add_item(o, x, n, 0xFFFF);
            n = c;
        }
    // A combo is redrawn only while state bit 0x08 is set.
    if (o->type != FT_COMBO || (o->state & 0x08)) redraw(o);
    modified_if_given(o, x);
    return r;
}

// Returns the flat cell list, one node per column for each item, or null when there are no items.
QX_EXPORT uint16_t GETOBJITEMS(FORMHEAD* h, LISTHEAD** out, SUBHEAP heap) {
    LIST_OBJ(h, false)
    return copy_out(x->item_count ? x->items : nullptr, out, heap);
}

QX_EXPORT uint16_t GETOBJITEMCOUNT(FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = x->item_count;
    return 0;
}

// out needs 256 bytes for up to 255 characters.
QX_EXPORT uint16_t GETOBJUSECOLTXT(FORMHEAD* h, uint16_t item, char* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    LISTNODE* c = nullptr;
    if (uint16_t e = column_text(o, item, x->value_column, &c)) return e;
    copy_text_out(list_node_key(c), out, 255);
    return 0;
}

// The new node goes in after the old one, which is then deleted, so the cell keeps its place. A
// column-1 node is the row's index entry, so that entry is updated too.
QX_EXPORT uint16_t SETOBJCOLUMNTEXT(FORMHEAD* h, uint16_t item, uint16_t column, const char* text, uint16_t length) {
    LIST_OBJ(h, false)
    LISTNODE* c = nullptr;
    if (uint16_t e = column_text(o, item, column, &c)) return e;
    LISTNODE* n = add_string(x->items, bounded(text, length), c);
    if (!n) return kNoMemory;
    if (column == 1) row_index(x)[item - 1] = n;
    LISTDELETE(x->items, c);
    redraw(o);
    modified_if_given(o, x);
    return 0;
}

QX_EXPORT uint16_t GETOBJCOLUMNTEXT(FORMHEAD* h, uint16_t item, uint16_t column, char* out, uint16_t size) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    LISTNODE* c = nullptr;
    if (uint16_t e = column_text(o, item, column, &c)) return e;
    // A size of 0 or above 254 reads as 255.
    copy_text_out(list_node_key(c), out, size >= 1 && size <= 254 ? size : 255);
    return 0;
}

// Neither item nor text clears the selection. The kYes/kNo results of select_item both become 0.
QX_EXPORT uint16_t SELECTOBJITEM(FORMHEAD* h, const char* text, uint16_t item) {
    LIST_OBJ(h, false)
    uint16_t r = 0;
    if (!item && !text) clear_selection(o);
    else r = select_item(o, item, text);
    redraw(o);
    return r == kYes || r == kNo ? 0 : r;
}

QX_EXPORT uint16_t DESELECTOBJITEM(FORMHEAD* h, const char* text, uint16_t item) {
    LIST_OBJ(h, false)
    if (!item && !text) {
        clear_selection(o);
        redraw(o);
        return 0;
    }
    // Text is looked up in the value column; an unmatched text does nothing.
    if (!item) item = match_item(o, text, false);
    if (item && item_selected(o, x, item)) {
        if (x->flags & 0x0002) sel_remove(o, item);
        else o->selection = 0;
        redraw(o);
    }
    return 0;
}

QX_EXPORT uint16_t ISOBJITEMSELECTED(FORMHEAD* h, uint16_t item, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = item_selected(o, x, item) ? kYes : kNo;
    return 0;
}

// Returns the first selected item after after, or 0. In multi mode the high word holds its
// distance from after: with selection {3,7} and after 3, out is 7 | (4 << 16).
QX_EXPORT uint16_t GETOBJCURSEL(FORMHEAD* h, uint32_t* out, uint16_t after) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = 0;
    if (!(x->flags & 0x0002)) {
        if (o->selection > after) *out = o->selection;
        return 0;
    }
    uint16_t* b = sel_block(o);
    if (!b) return 0;
    uint16_t* at = std::upper_bound(b + 1, b + 1 + o->selection, after);
    if (at != b + 1 + o->selection) *out = *at | (uint32_t(*at - after) << 16);
    return 0;
}

QX_EXPORT uint16_t GETOBJSELCOUNT(FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = (x->flags & 0x0002) ? o->selection : (o->selection ? 1 : 0);
    return 0;
}

// The 1-based item is stored 0-based; GETOBJTOPINDEX adds the one back.
QX_EXPORT uint16_t SETOBJTOPINDEX(FORMHEAD* h, uint16_t item) {
    LIST_OBJ(h, false)
    if (!item || item > x->item_count) return kBadParam;
    o->top_index = uint16_t(item - 1);
    redraw(o);
    return 0;
}

QX_EXPORT uint16_t GETOBJTOPINDEX(FORMHEAD* h, uint16_t* out) {
    LIST_OBJ(h, false)
    if (!out) return kBadParam;
    *out = uint16_t(o->top_index + 1);
    return 0;
}

// Not allowed for combo style 4. Length 0 means the text is measured. Text is matched against the
// first visible column; a match selects that item and shows its value-column text, otherwise the
// selection is cleared and the text is stored as typed.
QX_EXPORT uint16_t SETCOMBOTEXT(FORMHEAD* h, const char* text, uint16_t length) {
    LIST_OBJ(h, true)
    if (o->combo_style & 0x0004) return kBadParam;
    FORMRECORD* f = form_of(o);
    if (!o->combo_edit && combo_edit_make(f, o)) return kNoMemory;
    if (!o->combo_edit->text && !(o->combo_edit->text = static_cast<char*>(alloc(f, 256)))) return kNoMemory;
    std::string t = text ? std::string(text, length ? std::min<size_t>(length, std::strlen(text)) : std::strlen(text))
                         : std::string();
    if (t.size() > 255) t.resize(255);
    uint16_t n = match_item(o, t.c_str(), true);
    if (n) {
        select_item(o, n, nullptr);
    } else {
        o->selection = 0;
        copy_field(o->combo_edit->text, 256, t.c_str(), 255);
    }
    redraw(o);
    return 0;
}

QX_EXPORT uint16_t GETCOMBOTEXT(FORMHEAD* h, char* out, uint16_t size) {
    LIST_OBJ(h, true)
    if (!out) return kBadParam;
    // With no edit buffer the combo text reads as empty.
    const char* t = o->combo_edit && o->combo_edit->text ? o->combo_edit->text : "";
    copy_text_out(t, out, std::min<uint16_t>(size, 255));
    return 0;
}
