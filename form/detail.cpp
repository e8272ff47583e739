// Detail blocks: repeating areas of a page. The masters of a block stand
// together in the page's object list; the copies follow them, one run of
// `per_copy` objects per copy, copy by copy. A block nested in another is
// repeated inside every copy of its parent. Copies are placed in display
// pixels, as the screen measures them.
#include <algorithm>
#include <cstring>

#include "form_internal.h"
#include "qx/export.h"
#include "qx/util_string.h"

namespace qxform {

DETAILBLOCK* find_block(FORMRECORD* f, uint16_t number) {
    // Number 0 stands for "no block", which is also what a top-level block's parent holds, so it
    // never matches.
    if (!f || !number) return nullptr;
    for (DETAILBLOCK* b = first_block(f); b; b = next_block(b))
        if (b->number == number) return b;
    return nullptr;
}

DETAILBLOCK* block_of(DATAOBJECT* o) { return is_member(o) ? find_block(form_of(o), o->block_number) : nullptr; }

// Objects come in page order, which puts the masters first and then one run per copy.
std::vector<DATAOBJECT*> block_objects(DETAILBLOCK* b) {
    std::vector<DATAOBJECT*> v;
    if (!b->page) return v;
    for (FORMOBJECT* o = first_obj(b->page); o; o = next_obj(o))
        if (is_member(o) && static_cast<DATAOBJECT*>(o)->block_number == b->number)
            v.push_back(static_cast<DATAOBJECT*>(o));
    return v;
}

std::vector<DATAOBJECT*> place_objects(DATAOBJECT* o) {
    std::vector<DATAOBJECT*> place;
    DETAILBLOCK* b = block_of(o);
    if (!b || !b->per_copy) return place;
    std::vector<DATAOBJECT*> v = block_objects(b);
    auto it = std::find(v.begin(), v.end(), o);
    if (it == v.end()) return place;
    // The index modulo per_copy is the object's slot within its run, and stepping by per_copy
    // collects that slot from every run. Example: per_copy 3, nine objects, o at index 7: slot 1,
    // so the place is indices 1, 4 and 7.
    for (size_t i = size_t(it - v.begin()) % b->per_copy; i < v.size(); i += b->per_copy) place.push_back(v[i]);
    return place;
}

namespace {

// The parent chain is bounded by the number of blocks, so a damaged chain
// cannot loop.
template <class F>
bool walk_up(DETAILBLOCK* b, F f) {
    FORMRECORD* form = form_of(b);
    // The guard is the number of blocks. A missing parent or an exhausted guard returns false, and
    // the callback sees each ancestor, nearest first.
    uint32_t guard = form ? form->blocks.count : 0;
    while (b->parent) {
        DETAILBLOCK* up = find_block(form, b->parent);
        if (!up || guard-- == 0) return false;
        f(up);
        b = up;
    }
    return true;
}

}  // namespace

uint32_t ancestors_product(DETAILBLOCK* b) {
    uint32_t n = 1;
    // The product is capped at 0x10000 after each ancestor. Example: parent 2x3 under grandparent
    // 1x4 gives 6, then 24.
    walk_up(b, [&](DETAILBLOCK* a) { n = std::min<uint32_t>(n * a->rows * a->columns, 0x10000u); });
    return n;
}

// Every copy of each ancestor repeats the block. Example: a 2x2 block inside a 2x3 parent has 4 x
// 6 = 24 copies.
uint32_t total_copies(DETAILBLOCK* b) {
    return std::min<uint32_t>(uint32_t(b->rows) * b->columns * ancestors_product(b), 0x10000u);
}

// A block without a parent is its own top ancestor.
DETAILBLOCK* top_ancestor(DETAILBLOCK* b) {
    DETAILBLOCK* top = b;
    walk_up(b, [&](DETAILBLOCK* a) { top = a; });
    return top;
}

bool has_masters(DETAILBLOCK* b) { return b->per_copy > 0; }

// Walks breadth first, children before grandchildren, and the block itself is never included. The
// size bound stops a cyclic parent chain.
std::vector<DETAILBLOCK*> descendants(DETAILBLOCK* b) {
    std::vector<DETAILBLOCK*> out;
    FORMRECORD* f = form_of(b);
    std::vector<DETAILBLOCK*> level{b};
    while (!level.empty() && out.size() <= f->blocks.count) {
        std::vector<DETAILBLOCK*> next;
        for (DETAILBLOCK* p : level)
            for (DETAILBLOCK* c = first_block(f); c; c = next_block(c))
                if (c != b && c->parent == p->number) next.push_back(c);
        out.insert(out.end(), next.begin(), next.end());
        level = next;
    }
    return out;
}

std::vector<DETAILBLOCK*> group_blocks(DETAILBLOCK* top) {
    std::vector<DETAILBLOCK*> v{top};
    std::vector<DETAILBLOCK*> d = descendants(top);
    v.insert(v.end(), d.begin(), d.end());
    return v;
}

// Copy k of a block: within its instance at index i, across first with
// DB_ACROSS, else down first; plus the offset of the parent's copy holding
// the instance. Offsets beyond the page give up.
uint16_t copy_offset(DETAILBLOCK* b, uint32_t k, int* dx, int* dy) {
    *dx = *dy = 0;
    // k counts from 1 across all instances, and i is the copy's index within its instance.
    uint32_t rc = uint32_t(b->rows) * b->columns;
    if (!rc || k < 1 || k > total_copies(b)) return kNone;
    // Example: rows 2, columns 3, k 8 gives rc 6, instance 2 and i 1. Across first, that is column
    // 1, row 0; down first, column 0, row 1.
    uint32_t instance = (k - 1) / rc + 1, i = (k - 1) % rc;
    uint32_t col, row;
    if (b->flags & DB_ACROSS) {
        col = i % b->columns;
        row = i / b->columns;
    } else {
        col = i / b->rows;
        row = i % b->rows;
    }
    // Offsets are turned into screen pixels at the display's resolution before being multiplied.
    uint16_t ppx = screen_ppi_x(), ppy = screen_ppi_y();
    int64_t x = int64_t(col) * to_px(ppx, b->col_offset);
    int64_t y = int64_t(row) * to_px(ppy, b->row_offset);
    if (b->parent) {
        DETAILBLOCK* p = find_block(form_of(b), b->parent);
        // A block naming itself as parent stops here instead of recursing.
        if (!p || p == b) return kDbMissing;
        int px, py;
        if (uint16_t r = copy_offset(p, instance, &px, &py)) return r;
        x += px;
        y += py;
    }
    PAGERECORD* page = b->page;
    // The pixel offset is scaled back by x*1000/ppi and compared with the page size. A copy beyond
    // the page gives kNone, which also ends layout_block's walk.
    if (x * 1000 / ppx > page->width || y * 1000 / ppy > page->height) return kNone;
    *dx = int(x);
    *dy = int(y);
    return 0;
}

namespace {

// Each edge goes to pixels, is moved, and comes back through px_start or px_end.
FORMRECT shifted(const FORMRECT& r, int dx, int dy) {
    uint16_t ppx = screen_ppi_x(), ppy = screen_ppi_y();
    return {px_start(ppx, to_px(ppx, r.left) + dx), px_start(ppy, to_px(ppy, r.top) + dy),
            px_end(ppx, to_px(ppx, r.right) + dx), px_end(ppy, to_px(ppy, r.bottom) + dy)};
}

// The area is the union of the master rectangles. Only the last copy is checked, and it fails with
// kDbNoFit if it cannot be placed or its shifted area passes the page edge.
uint16_t fit_one(DETAILBLOCK* b, bool frozen) {
    std::vector<DATAOBJECT*> v = block_objects(b);
    FORMRECT area = empty_rect();
    for (DATAOBJECT* d : v)
        if (d->data_flags & DF_MASTER) rect_union(area, d->rect);
    // When frozen, selected data objects outside any block count too.
    if (frozen)
        for (FORMOBJECT* o = first_obj(b->page); o; o = next_obj(o))
            if (is_data(o) && !is_member(o) && (o->flags1 & FH1_SELECTED)) rect_union(area, o->rect);
    // An empty area counts as a fit when not frozen and gives kNone when frozen.
    if (is_empty(area)) return (frozen ? kNone : 0);
    uint32_t last = total_copies(b);
    if (!last) return 0;
    int dx, dy;
    if (copy_offset(b, last, &dx, &dy)) return kDbNoFit;
    FORMRECT r = shifted(area, dx, dy);
    if (r.right > b->page->width || r.bottom > b->page->height) return kDbNoFit;
    return 0;
}

// A copy of a master for another copy of the block: no names, texts or list
// data of its own.
DATAOBJECT* make_copy(const FORMCONTEXT* ctx, DATAOBJECT* m) {
    FORMRECORD* f = form_of(m);
    uint16_t extra = ctx ? ctx->field_extra : 0;
    // The allocation holds the host extra bytes right after the object, as GETDATAINFO expects.
    auto* c = static_cast<DATAOBJECT*>(alloc(f, sizeof(DATAOBJECT) + extra));
    if (!c) return nullptr;
    // After the byte copy, every pointer the master owns is cleared, so freeing the copy never
    // frees the master's storage.
    std::memcpy(static_cast<void*>(c), static_cast<const void*>(m), sizeof(DATAOBJECT));
    c->link.next = c->link.prev = nullptr;
    c->name = nullptr;
    c->name_len = 0;
    c->data = nullptr;
    c->formula_len = 0;
    c->field_name = c->file_name = nullptr;
    c->string = nullptr;
    c->str_len = 0;
    c->listext = nullptr;
    c->sel_array = nullptr;
    c->selection = c->current = c->anchor = c->top_index = 0;
    c->combo_edit = nullptr;
    // FH1_HOSTEXTRA is cleared and then set again only if this copy got extra bytes.
    c->flags1 &= uint8_t(~(FH1_NONOTIFY | FH1_HOSTEXTRA | FH1_COPYMARK));
    c->flags2 &= uint8_t(~FH2_SHARED);
    c->extra_bytes = extra;
    if (extra) c->flags1 |= FH1_HOSTEXTRA;
    c->serial = new_serial(f);
    // A combo copy gets its own edit part; if that fails, the copy is freed and null is returned.
    if (c->type == FT_COMBO && combo_edit_make(f, c)) {
        release(c);
        return nullptr;
    }
    return c;
}

// Makes and links a copy of a master after an object; told to the host.
uint16_t add_copy(const FORMCONTEXT* ctx, DATAOBJECT* m, FORMOBJECT* after, DATAOBJECT** out) {
    DATAOBJECT* c = make_copy(ctx, m);
    if (!c) return kNoMemory;
    link_after(m->page, c, after);
    // A non-zero reply from the host undoes the copy: it is unlinked, its combo edit freed and the
    // copy released.
    if (uint16_t r = ctx ? (ctx->notify ? ctx->notify(c, nullptr, kOpCreated, c->type) : 0) : 0) {
        unlink(m->page, c);
        combo_edit_free(c->combo_edit);
        release(c);
        return r;
    }
    *out = c;
    return 0;
}

void leave_block(DATAOBJECT* d) {
    // Only the membership bits and block number are reset; the rectangle and the other fields stay
    // as they were.
    d->data_flags &= uint16_t(~(DF_MEMBER | DF_MASTER | DF_INSTANCE));
    d->block_number = 0;
}

// Children of a block that lost its masters become top-level.
void orphan_children(const FORMCONTEXT* ctx, DETAILBLOCK* b) {
    for (DETAILBLOCK* c = first_block(form_of(b)); c; c = next_block(c))
        if (c != b && c->parent == b->number) {
            c->parent = 0;
            // With no parent, the ancestor product becomes 1, so the copy count is recomputed.
            regenerate_block(ctx, c);
        }
}

// Regenerates one block (not its descendants).
uint16_t regenerate_one(const FORMCONTEXT* ctx, DETAILBLOCK* b) {
    // Frozen blocks and blocks without masters keep their objects as they are.
    if ((b->flags & DB_FROZEN) || !b->per_copy) return 0;
    std::vector<DATAOBJECT*> v = block_objects(b);
    uint32_t p = b->per_copy;
    // present counts whole runs, masters included.
    uint32_t present = uint32_t(v.size()) / p;
    uint32_t needed = total_copies(b);
    if (needed < present) {
        // At least the masters' run is kept even when no copies are needed. Example: per_copy 2,
        // 12 objects (6 runs), needed 4: keep is 8, and indices 11 down to 8 are removed from the
        // end.
        size_t keep = size_t(std::max<uint32_t>(needed, 1)) * p;
        for (size_t i = v.size(); i-- > keep;) {
            mark_dirty(v[i]);
            if (uint16_t r = remove_raw(ctx, v[i], false)) return r;
        }
        // With no copies needed, for example after rows were set to 0, the masters leave the block
        // and the block is left with no masters.
        if (!needed) {
            for (size_t i = 0; i < p && i < v.size(); ++i) {
                mark_dirty(v[i]);
                leave_block(v[i]);
            }
            b->per_copy = 0;
            drop_block_bars(form_of(b), b->number);
            orphan_children(ctx, b);
            return 0;
        }
    } else if (needed > present && present) {
        std::vector<DATAOBJECT*> made;
        FORMOBJECT* after = v.back();
        for (uint32_t c = present + 1; c <= needed; ++c)
            for (uint32_t j = 0; j < p; ++j) {
                DATAOBJECT* copy = nullptr;
                uint16_t r = add_copy(ctx, v[j], after, &copy);
                if (r) {
                    for (DATAOBJECT* d : made) remove_raw(ctx, d, false);
                    return r;
                }
                made.push_back(copy);
                after = copy;
            }
    }
    return layout_block(b);
}

}  // namespace

uint16_t layout_block(DETAILBLOCK* b) {
    if (b->flags & DB_FROZEN) return 0;
    uint16_t result = 0;
    uint32_t p = b->per_copy;
    if (p) {
        std::vector<DATAOBJECT*> v = block_objects(b);
        uint32_t rc = uint32_t(b->rows) * b->columns;
        // k runs until copy_offset refuses, whether past the total or off the page, so only copies
        // that fit are laid out.
        for (uint32_t k = 1;; ++k) {
            int dx, dy;
            if (copy_offset(b, k, &dx, &dy)) break;
            // A list shorter than the runs needed gives kInternal.
            if (size_t(k) * p > v.size()) {
                result = kInternal;
                break;
            }
            // instance marks the first copy of each parent instance; k 1 is also the master run.
            bool instance = rc && (k - 1) % rc == 0;
            for (uint32_t j = 0; j < p; ++j) {
                DATAOBJECT* d = v[(k - 1) * p + j];
                mark_dirty(d);
                uint16_t flags = DF_MEMBER;
                if (k == 1) flags |= DF_MASTER;
                if (k == 1 || instance) flags |= DF_INSTANCE;
                // The low thirteen bits are kept, and the top bits are replaced with the new
                // membership flags.
                d->data_flags = uint16_t((d->data_flags & 0x1FFF) | flags);
                // Copy k of slot j is master j's rectangle moved by that copy's offset.
                if (k > 1) d->rect = shifted(v[j]->rect, dx, dy);
                mark_dirty(d);
            }
        }
    }
    // The page's coverage, selection and bars are rebuilt even when the block has no masters.
    coverage_clear(b->page);
    recompute_selection(b->page);
    rebuild_bars(b->page);
    return result;
}

uint16_t regenerate_block(const FORMCONTEXT* ctx, DETAILBLOCK* b) {
    if (b->flags & DB_FROZEN) return 0;
    if (uint16_t r = regenerate_one(ctx, b)) return r;
    // Parents are regenerated before their descendants, whose counts depend on the parents' rows
    // and columns.
    for (DETAILBLOCK* d : descendants(b))
        if (uint16_t r = regenerate_one(ctx, d)) return r;
    recompute_group_numbers(b);
    return 0;
}

uint16_t drop_db_place(const FORMCONTEXT* ctx, DATAOBJECT* o) {
    DETAILBLOCK* b = block_of(o);
    // The object must be a member of a block on its own page.
    if (!b || o->page != b->page) return kBadParam;
    coverage_clear(o->page);
    std::vector<DATAOBJECT*> place = place_objects(o);
    // A block without masters yields an empty place, so the object is treated on its own.
    if (place.empty()) place.push_back(o);
    DATAOBJECT* m = place.front();
    std::vector<DATAOBJECT*> v = block_objects(b);
    DATAOBJECT* first_master = nullptr;
    // Finds the first master other than the one leaving.
    for (DATAOBJECT* d : v)
        if ((d->data_flags & DF_MASTER) && d != m) {
            first_master = d;
            break;
        }
    leave_block(m);
    for (size_t i = 1; i < place.size(); ++i) {
        leave_block(place[i]);
        if (uint16_t r = remove_raw(ctx, place[i], false)) return r;
    }
    // The freed master moves in front of the remaining masters, so those stay together as the
    // first run.
    if (first_master) LISTMOVEBEFORE(&m->page->objects, node(m), node(first_master));
    // Once the count reaches 0, the block's bars are dropped and its children become top-level.
    if (b->per_copy) --b->per_copy;
    if (!b->per_copy) {
        drop_block_bars(form_of(b), b->number);
        orphan_children(ctx, b);
    }
    mark_modified(form_of(b));
    return 0;
}

uint16_t drop_block(const FORMCONTEXT* ctx, DETAILBLOCK* b) {
    FORMRECORD* f = form_of(b);
    mark_modified(f);
    // The block's objects go first, then the host is told; the first error stops the drop.
    for (DATAOBJECT* d : block_objects(b))
        if (uint16_t r = remove_raw(ctx, d, true)) return r;
    if (uint16_t r = notify(ctx, b, kOpDropped)) return r;
    drop_block_bars(f, b->number);
    if (b->links) LISTFREE(b->links);
    b->links = nullptr;
    // The page is read before the block is released so its selection can be recomputed afterwards.
    PAGERECORD* page = b->page;
    release(b->name);
    LISTUNLINK(&f->blocks, node(b));
    release(b);
    if (page) recompute_selection(page);
    return 0;
}

void cleanup_empty_blocks(const FORMCONTEXT* ctx, FORMRECORD* f) {
    bool any = false, dropped = false;
    for (DETAILBLOCK* b = first_block(f); b;) {
        DETAILBLOCK* next = next_block(b);
        // Blocks without masters lose their bars and links. Those also marked DB_CHANGED are
        // dropped, and the walk restarts from the head after each drop.
        if (!has_masters(b)) {
            drop_block_bars(f, b->number);
            if (b->links) LISTFREE(b->links);
            b->links = nullptr;
            if ((b->flags & DB_CHANGED) && drop_block(ctx, b) == 0) {
                any = dropped = true;
                next = first_block(f);
            }
        }
        b = next;
    }
    if (dropped) undo_drop_form(f);
    // Blocks whose parent no longer exists become top-level and are regenerated.
    for (DETAILBLOCK* b = first_block(f); b; b = next_block(b))
        if (b->parent && !find_block(f, b->parent)) {
            b->parent = 0;
            regenerate_block(ctx, b);
            any = true;
        }
    // Default order is recomputed only if something was dropped or reparented.
    if (any) default_order(f);
}

}  // namespace qxform

using namespace qxform;

namespace {

bool is_block(const FORMHEAD* h) { return h && h->type == FT_DETAIL; }

// Applies a flag request; the rules of the pairs are in the request table.
uint16_t apply_db_request(uint16_t flags, uint32_t q) {
    // For the bar side, 0x1 sets left and clears right and overrides the other three bits. 0x4
    // sets right and clears left, 0x2 clears left, and 0x8 clears right only when 0x4 is absent.
    if (q & 0x1) {
        flags = uint16_t((flags | DB_BARLEFT) & ~DB_BARRIGHT);
    } else {
        if (q & 0x2) flags &= uint16_t(~DB_BARLEFT);
        if (q & 0x4)
            flags = uint16_t((flags | DB_BARRIGHT) & ~DB_BARLEFT);
        else if (q & 0x8)
            flags &= uint16_t(~DB_BARRIGHT);
    }
    static const struct {
        uint32_t on, off;
        uint16_t bit;
    } pairs[] = {{0x200, 0x100, DB_ACROSS}, {0x400, 0x800, 0x0008}, {0x2000, 0x1000, DB_DESCENDING},
                 {0x80000000u, 0x40000000u, DB_FROZEN}};
    // In each pair the on bit beats the off bit when both are given.
    for (const auto& p : pairs) {
        if (q & p.on)
            flags |= p.bit;
        else if (q & p.off)
            flags &= uint16_t(~p.bit);
    }
    // These run in order, so a later bit wins. Example: 0x10 together with 0x40 leaves 0x0040 set
    // and 0x0020 clear.
    if (q & 0x20) flags &= uint16_t(~0x0020);
    if (q & 0x10) flags = uint16_t((flags | 0x0020) & ~0x0040);
    if (q & 0x40) flags = uint16_t((flags | 0x0040) & ~0x0020);
    if (q & 0x80) flags &= uint16_t(~0x0040);
    return flags;
}

// Each flag is reported as exactly one bit of its on/off pair.
uint32_t db_request(uint16_t f) {
    uint32_t r = 0;
    r |= (f & DB_BARLEFT) ? 0x1 : 0x2;
    r |= (f & DB_BARRIGHT) ? 0x4 : 0x8;
    r |= (f & 0x0020) ? 0x10 : 0x20;
    r |= (f & 0x0040) ? 0x40 : 0x80;
    r |= (f & DB_ACROSS) ? 0x200 : 0x100;
    r |= (f & 0x0008) ? 0x400 : 0x800;
    r |= (f & DB_DESCENDING) ? 0x2000 : 0x1000;
    r |= (f & DB_FROZEN) ? 0x80000000u : 0x40000000u;
    return r;
}

bool frozen(const DETAILBLOCK* b) { return b->flags & DB_FROZEN; }

// Any block change drops the page's undo and marks the form modified.
void changed(DETAILBLOCK* b) {
    undo_drop_page(b->page);
    mark_modified(form_of(b));
}

// Sets a count of rows or columns.
uint16_t set_count(const FORMCONTEXT* ctx, DETAILBLOCK* b, uint16_t DETAILBLOCK::*field, uint16_t count) {
    uint16_t old = b->*field;
    if (count == old) return 0;
    b->*field = count;
    // Only growth is checked for fit first, since shrinking cannot push copies further out.
    if (count > old) {
        if (uint16_t r = DBFIT(b, frozen(b))) {
            b->*field = old;
            return r;
        }
    }
    // On failure the old count is restored and the block regenerated again to rebuild the old
    // copies.
    if (uint16_t r = regenerate_block(ctx, b)) {
        b->*field = old;
        regenerate_block(ctx, b);
        return r;
    }
    changed(b);
    return 0;
}

uint16_t set_offset(const FORMCONTEXT* ctx, DETAILBLOCK* b, uint16_t DETAILBLOCK::*field, uint16_t value,
                    bool across) {
    // The value is converted from the caller's units with start_x or start_y.
    uint16_t v = across ? start_x(ctx, value) : start_y(ctx, value);
    uint16_t old = b->*field;
    if (v == old) return 0;
    b->*field = v;
    if (uint16_t r = DBFIT(b, frozen(b))) {
        b->*field = old;
        return r;
    }
    // With a single row or column this offset multiplies 0, so no relayout is needed.
    if ((across ? b->columns : b->rows) > 1) layout_block(b);
    changed(b);
    return 0;
}

// A snapshot of a block: its bytes plus the snapshot's own copies of the name and the link list.
struct SavedBlock {
    DETAILBLOCK fields;
    char* name;
    LISTHEAD* links;
};

// Builds a zero-filled list in the given heap and copies each FILELINK's payload after the node
// header. A null source gives an empty list, and a failure frees the partial list and returns
// null.
LISTHEAD* copy_links(FORMRECORD* f, const LISTHEAD* src, SUBHEAP heap) {
    LISTHEAD* l = nullptr;
    if (LISTCREATE(&l, sizeof(FILELINK), LIST_ZEROFILL, heap) != LIST_OK) return nullptr;
    (void)f;
    for (LISTNODE* n = src ? src->first : nullptr; n; n = n->next) {
        LISTNODE* c = nullptr;
        if (LISTADDNODE(l, nullptr, l->last, &c) != LIST_OK) {
            LISTFREE(l);
            return nullptr;
        }
        std::memcpy(reinterpret_cast<char*>(c) + sizeof(LISTNODE), reinterpret_cast<const char*>(n) + sizeof(LISTNODE),
                    sizeof(FILELINK) - sizeof(LISTNODE));
    }
    return l;
}

}  // namespace

// *out is cleared before the arguments are checked.
QX_EXPORT uint16_t CREATEDB(FORMCONTEXT* ctx, PAGERECORD* page, DETAILBLOCK** out, const char* name) {
    if (out) *out = nullptr;
    if (!ctx || !page || !out) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    size_t len = name ? std::strlen(name) : 0;
    if (len > kMaxName) return kTooLong;
    FORMRECORD* f = page->form;
    // The lowest unused number from 1 is taken. Example: blocks 1, 2 and 4 give 3.
    uint16_t number = 1;
    while (find_block(f, number)) ++number;
    auto* b = static_cast<DETAILBLOCK*>(alloc(f, sizeof(DETAILBLOCK)));
    if (!b) return kNoMemory;
    b->type = FT_DETAIL;
    b->page = page;
    b->serial = new_serial(f);
    b->number = number;
    b->rows = b->columns = 1;
    // The initial flags hold bits 0x0020 and 0x0008, which GETDBFLAGS reports as 0x10 and 0x400.
    b->flags = 0x0028;
    uint16_t r = set_name(b, name, len);
    if (r) {
        release(b);
        return r;
    }
    LISTINSERTAFTER(&f->blocks, node(b), f->blocks.last);
    // A non-zero reply from the host unlinks and frees the new block.
    if ((r = notify(ctx, b, kOpCreated))) {
        LISTUNLINK(&f->blocks, node(b));
        release(b->name);
        release(b);
        return r;
    }
    mark_modified(f);
    *out = b;
    return 0;
}

QX_EXPORT uint16_t DROPDB(FORMCONTEXT* ctx, DETAILBLOCK* block) {
    if (!ctx || !block) return kBadParam;
    if (!is_block(block)) return kBadType;
    FORMRECORD* f = form_of(block);
    std::vector<DETAILBLOCK*> d = descendants(block);
    // Descendants are dropped in reverse breadth-first order, the deepest first, and then the
    // block itself.
    for (size_t i = d.size(); i-- > 0;)
        if (uint16_t r = drop_block(ctx, d[i])) return r;
    if (uint16_t r = drop_block(ctx, block)) return r;
    cleanup_stale_links(f);
    return 0;
}

QX_EXPORT uint16_t FINDDB(FORMRECORD* form, uint16_t number, const char* name, DETAILBLOCK** out) {
    if (!form || !out) return kBadParam;
    *out = nullptr;
    for (DETAILBLOCK* b = first_block(form); b; b = next_block(b)) {
        // Given a name, the search is by name without regard to case and the number is ignored.
        bool hit = name ? (b->name && STRCOMPAREI(b->name, name) == 0) : b->number == number;
        if (hit) {
            *out = b;
            return 0;
        }
    }
    return kDbMissing;
}

// A block stands for its form here, so any block gives the form's first block.
QX_EXPORT uint16_t FIRSTDB(FORMHEAD* form_or_block, DETAILBLOCK** out) {
    if (!form_or_block || !out) return kBadParam;
    if (form_or_block->type != FT_FORM && !is_block(form_or_block)) return kBadType;
    *out = first_block(form_of(form_or_block));
    return 0;
}

QX_EXPORT uint16_t NEXTDB(FORMHEAD* form_or_block, DETAILBLOCK** out) {
    if (!form_or_block || !out) return kBadParam;
    if (form_or_block->type == FT_FORM) return FIRSTDB(form_or_block, out);
    if (!is_block(form_or_block)) return kBadType;
    *out = next_block(static_cast<DETAILBLOCK*>(form_or_block));
    return 0;
}

QX_EXPORT uint16_t PREVDB(FORMHEAD* form_or_block, DETAILBLOCK** out) {
    if (!form_or_block || !out) return kBadParam;
    // Given a form, the last block is returned.
    if (form_or_block->type == FT_FORM) {
        *out = rec<DETAILBLOCK>(static_cast<FORMRECORD*>(form_or_block)->blocks.last);
        return 0;
    }
    if (!is_block(form_or_block)) return kBadType;
    *out = rec<DETAILBLOCK>(form_or_block->link.prev);
    return 0;
}

// 0 is returned for anything that is not a block; CREATEDB never hands out 0.
QX_EXPORT uint16_t DBNUMBER(const FORMHEAD* object) {
    return is_block(object) ? static_cast<const DETAILBLOCK*>(object)->number : 0;
}

QX_EXPORT uint16_t GETCURSELDB(PAGERECORD* page, DETAILBLOCK** out) {
    if (!page || !out) return kBadParam;
    *out = nullptr;
    // Returns the block of the first selected master that has one, else kNone.
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o))
        if ((o->flags1 & FH1_SELECTED) && is_master(o)) {
            *out = block_of(static_cast<DATAOBJECT*>(o));
            if (*out) return 0;
        }
    return kNone;
}

QX_EXPORT uint16_t ISDBCHILD(DETAILBLOCK* block, DETAILBLOCK* other) {
    if (!block || !other || block == other) return kBadParam;
    if (!is_block(block) || !is_block(other)) return kBadType;
    bool found = false;
    // 0 means block is an ancestor of other. A broken chain reached before finding it gives
    // kDbMissing; otherwise the result is kNone.
    if (!walk_up(other, [&](DETAILBLOCK* a) { found = found || a == block; })) return found ? 0 : kDbMissing;
    return found ? 0 : kNone;
}

QX_EXPORT uint16_t ISVALIDPARENT(DETAILBLOCK* parent, DETAILBLOCK* block) {
    if (!parent || !block) return kBadParam;
    if (!is_block(parent) || !is_block(block)) return kBadType;
    // A parent needs masters and non-zero rows and columns.
    if (!parent->per_copy || !parent->rows || !parent->columns) return kDbMissing;
    if (parent == block || parent->page != block->page) return kNone;
    // A block's own descendant as its parent would close a loop in the chain.
    for (DETAILBLOCK* d : descendants(block))
        if (d == parent) return kNone;
    return 0;
}

// Checks the block, then each descendant, whose copies move with it.
QX_EXPORT uint16_t DBFIT(DETAILBLOCK* block, uint16_t frozen_flag) {
    if (!block) return kBadParam;
    if (!is_block(block)) return kBadType;
    if (uint16_t r = fit_one(block, frozen_flag)) return r;
    for (DETAILBLOCK* d : descendants(block))
        if (uint16_t r = fit_one(d, frozen_flag)) return r;
    return 0;
}

QX_EXPORT uint16_t SETDBPARENT(FORMCONTEXT* ctx, DETAILBLOCK* block, DETAILBLOCK* parent) {
    if (!ctx || !block) return kBadParam;
    if (!is_block(block) || (parent && !is_block(parent))) return kBadType;
    // A null parent makes the block top-level.
    if (parent)
        if (uint16_t r = ISVALIDPARENT(parent, block)) return r;
    uint16_t old = block->parent;
    uint16_t now = parent ? parent->number : 0;
    block->parent = now;
    // Fit is checked with the new parent in place, and the old parent is restored on failure.
    if (uint16_t r = DBFIT(block, frozen(block))) {
        block->parent = old;
        return r;
    }
    if (now != old) {
        if (uint16_t r = regenerate_block(ctx, block)) {
            block->parent = old;
            regenerate_block(ctx, block);
            return r;
        }
    }
    changed(block);
    return 0;
}

QX_EXPORT uint16_t GETDBPARENT(DETAILBLOCK* block, DETAILBLOCK** out) {
    if (!block || !out) return kBadParam;
    if (!is_block(block)) return kBadType;
    *out = find_block(form_of(block), block->parent);
    return 0;
}

QX_EXPORT uint16_t SETDBROWS(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t count) {
    if (!ctx || !block) return kBadParam;
    if (!is_block(block)) return kBadType;
    return set_count(ctx, block, &DETAILBLOCK::rows, count);
}

QX_EXPORT uint16_t SETDBCOLUMNS(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t count) {
    if (!ctx || !block) return kBadParam;
    if (!is_block(block)) return kBadType;
    return set_count(ctx, block, &DETAILBLOCK::columns, count);
}

QX_EXPORT uint16_t GETDBROWS(DETAILBLOCK* block, uint16_t* out) {
    if (!block || !out) return kBadParam;
    if (!is_block(block)) return kBadType;
    *out = block->rows;
    return 0;
}

QX_EXPORT uint16_t GETDBCOLUMNS(DETAILBLOCK* block, uint16_t* out) {
    if (!block || !out) return kBadParam;
    if (!is_block(block)) return kBadType;
    *out = block->columns;
    return 0;
}

QX_EXPORT uint16_t SETDBROWOFFSET(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t offset) {
    if (!ctx || !block) return kBadParam;
    if (!is_block(block)) return kBadType;
    return set_offset(ctx, block, &DETAILBLOCK::row_offset, offset, false);
}

QX_EXPORT uint16_t SETDBCOLOFFSET(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t offset) {
    if (!ctx || !block) return kBadParam;
    if (!is_block(block)) return kBadType;
    return set_offset(ctx, block, &DETAILBLOCK::col_offset, offset, true);
}

// Stored offsets are converted back to the caller's units.
QX_EXPORT uint16_t GETDBROWOFFSET(const FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t* out) {
    if (!ctx || !block || !out) return kBadParam;
    if (!is_block(block)) return kBadType;
    *out = out_y(ctx, block->row_offset);
    return 0;
}

QX_EXPORT uint16_t GETDBCOLOFFSET(const FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t* out) {
    if (!ctx || !block || !out) return kBadParam;
    if (!is_block(block)) return kBadType;
    *out = out_x(ctx, block->col_offset);
    return 0;
}

QX_EXPORT uint16_t SETDBSORT(DETAILBLOCK* block, const char* name, uint16_t length) {
    if (!block) return kBadParam;
    if (!is_block(block)) return kBadType;
    // A length of 0 means the whole text. A terminator inside length also ends it there.
    size_t n = name ? (length ? length : std::strlen(name)) : 0;
    if (name && length && std::memchr(name, 0, length)) n = std::strlen(name);
    // Text is cut to fit, and the field is zero-filled first, so it always stays terminated.
    if (n > sizeof block->sort - 1) n = sizeof block->sort - 1;
    std::memset(block->sort, 0, sizeof block->sort);
    if (n) std::memcpy(block->sort, name, n);
    changed(block);
    return 0;
}

QX_EXPORT uint16_t GETDBSORT(DETAILBLOCK* block, char* buffer, uint16_t size) {
    if (!block || !buffer) return kBadParam;
    if (!is_block(block)) return kBadType;
    // A size above 60 is treated as 61. The terminator is written after the n characters copied.
    size_t limit = size > 60 ? 61 : size;
    size_t n = std::min(std::strlen(block->sort), limit);
    std::memcpy(buffer, block->sort, n);
    buffer[n] = 0;
    return 0;
}

QX_EXPORT uint16_t SETDBFLAGS(FORMCONTEXT* ctx, DETAILBLOCK* block, uint32_t request) {
    if (!ctx || !block) return kBadParam;
    if (!is_block(block)) return kBadType;
    uint16_t now = apply_db_request(block->flags, request);
    if (now == block->flags) return 0;
    block->flags = now;
    // While frozen, both regenerate and layout do nothing, so the request that clears DB_FROZEN
    // rebuilds the copies in full; other changes only relayout. The form is marked changed even
    // when this fails.
    uint16_t r = (request & 0x40000000u) ? regenerate_block(ctx, block) : layout_block(block);
    changed(block);
    return r;
}

QX_EXPORT uint16_t GETDBFLAGS(DETAILBLOCK* block, uint32_t* out) {
    if (!block || !out) return kBadParam;
    if (!is_block(block)) return kBadType;
    *out = db_request(block->flags);
    return 0;
}

QX_EXPORT uint16_t SETDBSBAROFFSET(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t offset) {
    if (!ctx || !block) return kBadParam;
    if (!is_block(block)) return kBadType;
    uint16_t v = start_x(ctx, offset);
    // The limit is checked after conversion. The undo is dropped only when the value changes.
    if (v > 16000) return kBadParam;
    if (v != block->sbar_offset) undo_drop_page(block->page);
    block->sbar_offset = v;
    if (!frozen(block)) rebuild_bars(block->page);
    mark_modified(form_of(block));
    return 0;
}

QX_EXPORT uint16_t GETDBSBAROFFSET(const FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t* out) {
    if (!ctx || !block || !out) return kBadParam;
    if (!is_block(block)) return kBadType;
    *out = out_x(ctx, block->sbar_offset);
    return 0;
}

QX_EXPORT uint16_t ADDDBOBJ(FORMCONTEXT* ctx, DETAILBLOCK* block, DATAOBJECT* object) {
    if (!ctx || !block || !object) return kBadParam;
    if (!is_block(block) || !is_data(object)) return kBadType;
    // The object must be on the block's page and not already in a block.
    if (object->page != block->page || is_member(object)) return kBadParam;
    PAGERECORD* page = block->page;
    FORMOBJECT* old_prev = prev_obj(object);
    std::vector<DATAOBJECT*> v = block_objects(block);
    uint32_t p_old = block->per_copy;
    // The new master goes after the last current master, so the masters stay the first run.
    if (p_old && p_old <= v.size()) {
        LISTMOVEAFTER(&page->objects, node(object), node(v[p_old - 1]));
        coverage_clear(page);
    }
    // The object is flagged as a master before the fit, so its rectangle counts in the area.
    object->data_flags |= DF_MEMBER | DF_MASTER | DF_INSTANCE;
    object->block_number = block->number;
    std::vector<DATAOBJECT*> made;
    uint16_t r = DBFIT(block, frozen(block));
    if (!r) {
        uint32_t total = total_copies(block);
        FORMOBJECT* prev = object;
        for (uint32_t c = 2; c <= total && !r; ++c) {
            // Copy c goes after the last object of its old run, becoming that run's last slot.
            // Example: p_old 2 and six objects put copy 2 after index 3 and copy 3 after index 5.
            // Past the list, or with no masters, each copy follows the previous one.
            size_t idx = size_t(c - 1) * p_old + p_old - 1;
            FORMOBJECT* after = (p_old && idx < v.size()) ? v[idx] : prev;
            DATAOBJECT* copy = nullptr;
            r = add_copy(ctx, object, after, &copy);
            if (!r) {
                made.push_back(copy);
                prev = copy;
            }
        }
    }
    // On failure, the made copies are removed and the object leaves the block and returns after
    // its old neighbour.
    if (r) {
        for (DATAOBJECT* d : made) remove_raw(ctx, d, false);
        leave_block(object);
        LISTMOVEAFTER(&page->objects, node(object), old_prev ? node(old_prev) : nullptr);
        return r;
    }
    // per_copy grows only after every copy exists, and then the copies are laid out.
    ++block->per_copy;
    layout_block(block);
    undo_drop_page(page);
    mark_modified(page->form);
    if (!frozen(block)) recompute_group_numbers(block);
    return 0;
}

QX_EXPORT uint16_t DROPDBOBJ(FORMCONTEXT* ctx, DATAOBJECT* object) {
    if (!object) return kBadParam;
    // A non-member gives kBadParam, as does a non-data object.
    if (!is_data(object) || !is_member(object)) return kBadParam;
    undo_drop_page(object->page);
    return drop_db_place(ctx, object);
}

QX_EXPORT uint16_t GETDBCOPY(DATAOBJECT* object, DATAOBJECT** out, uint16_t copy) {
    if (!object || !out) return kBadParam;
    *out = nullptr;
    if (!is_data(object)) return kBadType;
    DETAILBLOCK* b = block_of(object);
    if (!b) return kDbMissing;
    // copy counts from 1, where 1 is the master, and is bounded by this block's own rows times
    // columns and by the place's length.
    if (copy < 1 || copy > uint32_t(b->rows) * b->columns) return kBadParam;
    std::vector<DATAOBJECT*> place = place_objects(object);
    if (copy > place.size()) return kBadParam;
    *out = place[copy - 1];
    return 0;
}

QX_EXPORT uint16_t PROCESSDBDATA(DETAILBLOCK* block, FORMDATAPROC proc, void* host) {
    if (!block || !proc) return kBadParam;
    if (!is_block(block)) return kBadType;
    // Only this block's own members are visited, in page order, and the first non-zero reply stops
    // the walk.
    for (DATAOBJECT* d : block_objects(block)) {
        void* extra = (d->flags1 & FH1_HOSTEXTRA) ? reinterpret_cast<char*>(d) + sizeof(DATAOBJECT) : nullptr;
        if (uint16_t r = proc(d, extra, d->type, d->data_flags, host)) return r;
    }
    return 0;
}

// The caller owns the snapshot and hands it to RESTOREDBINFO, which frees it.
QX_EXPORT uint16_t SAVEDBINFO(DETAILBLOCK* block, void** out) {
    if (!block || !out) return kBadParam;
    *out = nullptr;
    if (!is_block(block)) return kBadType;
    FORMRECORD* f = form_of(block);
    auto* s = static_cast<SavedBlock*>(alloc(f, sizeof(SavedBlock)));
    if (!s) return kNoMemory;
    std::memcpy(static_cast<void*>(&s->fields), static_cast<const void*>(block), sizeof(DETAILBLOCK));
    bool ok = true;
    if (block->name) ok = (s->name = copy_text(f, block->name, std::strlen(block->name))) != nullptr;
    if (ok && block->links) ok = (s->links = copy_links(f, block->links, f->heap)) != nullptr;
    if (!ok) {
        release(s->name);
        release(s);
        return kNoMemory;
    }
    *out = s;
    return 0;
}

QX_EXPORT uint16_t RESTOREDBINFO(DETAILBLOCK* block, void* saved) {
    if (!saved) return kBadParam;
    auto* s = static_cast<SavedBlock*>(saved);
    // A null block only discards the snapshot.
    if (block) {
        if (!is_block(block)) return kBadType;
        if (block->links) LISTFREE(block->links);
        release(block->name);
        // The list links, page, identity and host value stay the block's own.
        DETAILBLOCK keep = *block;
        std::memcpy(static_cast<void*>(block), static_cast<const void*>(&s->fields), sizeof(DETAILBLOCK));
        block->link = keep.link;
        block->page = keep.page;
        block->serial = keep.serial;
        block->user_data = keep.user_data;
        // The block takes over the snapshot's name and links, and name_len is measured again from
        // the restored name.
        block->name = s->name;
        block->name_len = uint16_t(s->name ? std::strlen(s->name) : 0);
        block->links = s->links;
        mark_modified(form_of(block));
    } else {
        release(s->name);
        if (s->links) LISTFREE(s->links);
    }
    release(s);
    return 0;
}

QX_EXPORT uint16_t GETDBLINKS(DETAILBLOCK* block, LISTHEAD** out) {
    if (!block || !out) return kBadParam;
    if (!is_block(block)) return kBadType;
    *out = block->links;
    return 0;
}
