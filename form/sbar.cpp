// Scroll-bar records of detail blocks: one per instance of a block whose
// flags ask for a bar, placed beside the block at the display's resolution.
#include <algorithm>

#include "form_internal.h"
#include "qx/export.h"

namespace qxform {
namespace {

// A range of this value has no bound; FORMSBARPOS then holds the position at 0.
constexpr uint32_t kUnbounded = 0xFFFFFFFFu;
// Pixel size of one navigation button.
constexpr int kNavWidth = 30, kNavHeight = 22;

// Pixels to thousandths of an inch, rounded up, with negatives taken as 0. For example, 22 px at
// 96 ppi gives 22095/96 = 230.
uint16_t up_units(int px, uint16_t ppi) { return uint16_t((uint32_t(std::max(px, 0)) * 1000u + ppi - 1) / ppi); }

void delete_bar(PAGERECORD* p, SBARRECORD* s) {
    // The record's area is marked dirty before the record is unlinked and released.
    mark_dirty(s);
    LISTUNLINK(&p->sbars, node(s));
    release(s);
}

SBARRECORD* bar_for(PAGERECORD* p, uint16_t block, uint16_t instance) {
    for (SBARRECORD* s = first_bar(p); s; s = next_bar(s))
        if (s->block == block && s->instance == instance) return s;
    return nullptr;
}

// True when a link of the form or of any block has `number` as its block2. place_block gives a
// navigation bar only to a top-level block that no link ends in.
bool link_ends_in(FORMRECORD* f, uint16_t number) {
    auto scan = [&](const LISTHEAD* l) {
        for (LISTNODE* n = l ? l->first : nullptr; n; n = n->next)
            if (node_as<FILELINK>(n)->block2 == number) return true;
        return false;
    };
    if (scan(&f->links)) return true;
    for (DETAILBLOCK* b = first_block(f); b; b = next_block(b))
        if (scan(b->links)) return true;
    return false;
}

void place_block(PAGERECORD* p, DETAILBLOCK* b) {
    uint16_t ppx = screen_ppi_x(), ppy = screen_ppi_y();
    FORMRECT area = empty_rect();
    // The bar is placed against the union of the block's master data objects; a block without any
    // gets no placement.
    for (DATAOBJECT* d : block_objects(b))
        if (d->data_flags & DF_MASTER) rect_union(area, d->rect);
    if (is_empty(area)) return;
    int al = to_px(ppx, area.left), at = to_px(ppy, area.top), ar = to_px(ppx, area.right),
        ab = to_px(ppy, area.bottom);
    bool nav = !b->parent && !link_ends_in(form_of(b), b->number);
    int page_w = to_px(ppx, p->width);
    int dx, dy;
    uint32_t rc = uint32_t(b->rows) * b->columns;
    copy_offset(b, rc, &dx, &dy);
    // Height in pixels from the area's top to the bottom of the last copy (offset of copy
    // rows*columns), inclusive.
    int a_px = ab + dy - at + 1;
    uint16_t style, width, button;
    bar_layout(up_units(a_px, ppy), nav, &style, &width, &button);
    int w_px = to_px(ppx, width);
    int left;
    // On the left side, the bar sits sbar_offset and its own width left of the area, clamped at x
    // 0. On the right side, it goes past the last column, or against the page's right edge when it
    // would run off the page.
    if (b->flags & DB_BARLEFT) {
        left = std::max(al - to_px(ppx, b->sbar_offset) - w_px, 0);
    } else {
        int edge = ar + int(b->columns ? b->columns - 1 : 0) * to_px(ppx, b->col_offset);
        int off = to_px(ppx, b->sbar_offset) + 1;
        left = (edge + off + w_px <= page_w) ? edge + off : page_w - w_px;
    }
    int top = at, height = a_px;
    // Navigation style: 43 pixels plus 42 for each of the 0x0008 and 0x0004 bits, centred on the
    // area.
    if (style & 0x0001) {
        height = 43 + ((style & 0x0008) ? 42 : 0) + ((style & 0x0004) ? 42 : 0);
        top = std::max(at + (a_px - height) / 2, 0);
    }
    for (SBARRECORD* s = first_bar(p); s; s = next_bar(s)) {
        if (s->block != b->number) continue;
        int ix = 0, iy = 0;
        // Instance i follows its first copy, number 1 + (i-1)*rows*columns. For example, with 6
        // copies per instance, instance 3 starts at copy 13.
        copy_offset(b, 1 + uint32_t(s->instance - 1) * rc, &ix, &iy);
        FORMRECT r{up_units(left + ix, ppx), up_units(top + iy, ppy), up_units(left + ix + w_px - 1, ppx),
                   up_units(top + iy + height - 1, ppy)};
        bool same = s->rect.left == r.left && s->rect.top == r.top && s->rect.right == r.right &&
                    s->rect.bottom == r.bottom && s->style == style;
        if (same) continue;
        // The old area is marked dirty only when the record already had a position, then the new
        // one is marked.
        if (s->rect.left <= kMaxCoord) mark_dirty(s);
        s->rect = r;
        s->style = style;
        s->button_height = button;
        mark_dirty(s);
    }
}

}  // namespace

// Navigation bars take style 0x0001, plus 0x0008 when the height holds 4 buttons and 0x0004 when
// it holds 6. Other bars use arrows no taller than half the height less 2 px, and style 0x0002
// when three arrows plus 2 px fit.
void bar_layout(uint16_t height, bool navigation, uint16_t* style, uint16_t* width, uint16_t* button_height) {
    uint16_t ppx = screen_ppi_x(), ppy = screen_ppi_y();
    if (navigation) {
        uint16_t bh = up_units(kNavHeight, ppy);
        *style = 0x0001;
        if (height >= 4u * bh) *style |= 0x0008;
        if (height >= 6u * bh) *style |= 0x0004;
        *button_height = bh;
        *width = up_units(kNavWidth, ppx);
        return;
    }
    uint16_t arrow = arrow_height_units();
    uint16_t two_px = up_units(2, ppy);
    int half = (int(height) - int(two_px)) / 2;
    *button_height = uint16_t(std::max(0, std::min<int>(arrow, half)));
    *style = uint32_t(height) >= 3u * arrow + two_px ? 0x0002 : 0;
    *width = arrow_width_units();
}

// Only blocks on this page that already have an instance-1 record are placed.
void place_bars(PAGERECORD* p) {
    for (DETAILBLOCK* b = first_block(p->form); b; b = next_block(b))
        if (b->page == p && bar_for(p, b->number, 1)) place_block(p, b);
}

uint16_t rebuild_bars(PAGERECORD* p) {
    FORMRECORD* f = p->form;
    // A form without blocks has no bars, so every record on every page is deleted.
    if (!f->blocks.count) {
        for (PAGERECORD* q = first_page(f); q; q = next_page(q))
            while (SBARRECORD* s = first_bar(q)) delete_bar(q, s);
        return 0;
    }
    uint16_t result = 0;
    for (DETAILBLOCK* b = first_block(f); b; b = next_block(b)) {
        uint32_t n = 0;
        int dx, dy;
        // A block qualifies when it is on this page, asks for a bar on either side, has master
        // objects and copy_offset for copy 1 returns 0. It gets one instance, or the product of
        // its ancestors when it has a parent.
        if (b->page == p && (b->flags & (DB_BARLEFT | DB_BARRIGHT)) && has_masters(b) && !copy_offset(b, 1, &dx, &dy)) {
            n = b->parent ? ancestors_product(b) : 1;
            // A parent that cannot be found gives kDbMissing and no instances, but the rebuild
            // goes on.
            if (b->parent && !find_block(f, b->parent)) {
                result = kDbMissing;
                n = 0;
            }
            n = std::min<uint32_t>(n, 0xFFFF);
            // Existing records indexed by instance. Missing ones are made and linked after the
            // previous instance, or at the list's end, which keeps instance order.
            std::vector<SBARRECORD*> have(n + 1, nullptr);
            for (SBARRECORD* s = first_bar(p); s; s = next_bar(s))
                if (s->block == b->number && s->instance >= 1 && s->instance <= n) have[s->instance] = s;
            SBARRECORD* prev = nullptr;
            for (uint32_t i = 1; i <= n; ++i) {
                if (have[i]) {
                    prev = have[i];
                    continue;
                }
                auto* s = static_cast<SBARRECORD*>(alloc(f, sizeof(SBARRECORD)));
                // An allocation failure returns at once, leaving the bars unplaced.
                if (!s) return kNoMemory;
                s->type = FT_SBAR;
                s->page = p;
                s->serial = new_serial(f);
                s->rect = empty_rect();
                s->block = b->number;
                s->instance = uint16_t(i);
                LISTINSERTAFTER(&p->sbars, node(s), prev ? node(prev) : p->sbars.last);
                prev = s;
            }
        }
        // Records beyond n are deleted, which removes all of a block's records when it no longer
        // qualifies. next is taken before deletion.
        for (SBARRECORD* s = first_bar(p); s;) {
            SBARRECORD* next = next_bar(s);
            if (s->block == b->number && s->instance > n) delete_bar(p, s);
            s = next;
        }
    }
    // Records of blocks that are gone.
    for (SBARRECORD* s = first_bar(p); s;) {
        SBARRECORD* next = next_bar(s);
        if (!find_block(f, s->block)) delete_bar(p, s);
        s = next;
    }
    place_bars(p);
    return result;
}

void rebuild_all_bars(FORMRECORD* f) {
    for (PAGERECORD* p = first_page(f); p; p = next_page(p)) rebuild_bars(p);
}

void drop_block_bars(FORMRECORD* f, uint16_t number) {
    for (PAGERECORD* p = first_page(f); p; p = next_page(p))
        for (SBARRECORD* s = first_bar(p); s;) {
            SBARRECORD* next = next_bar(s);
            if (s->block == number) delete_bar(p, s);
            s = next;
        }
}

}  // namespace qxform

using namespace qxform;

namespace {

// A record given directly only needs to be of type FT_SBAR. Otherwise block and instance, both
// nonzero, are looked up on the given page, or on each page of the form until found.
uint16_t find_record(FORMRECORD* form, PAGERECORD* page, SBARRECORD* record, uint16_t block, uint16_t instance,
                     SBARRECORD** out) {
    *out = nullptr;
    if (record) {
        if (record->type != FT_SBAR) return kBadType;
        *out = record;
        return 0;
    }
    if (!block || !instance) return kBadParam;
    if (page) {
        *out = bar_for(page, block, instance);
    } else if (form) {
        for (PAGERECORD* p = first_page(form); p && !*out; p = next_page(p)) *out = bar_for(p, block, instance);
    }
    return *out ? 0 : kBadType;
}

}  // namespace

// The id packs the block in the high 16 bits and the instance in the low ones: block 2, instance 3
// gives 0x00020003. kBadParam is returned when no page has that bar.
QX_EXPORT uint16_t FORMSBARID(FORMRECORD* form, uint16_t block, uint16_t instance, uint32_t* out) {
    if (!form || !out) return kBadParam;
    *out = 0;
    for (PAGERECORD* p = first_page(form); p; p = next_page(p))
        if (bar_for(p, block, instance)) {
            *out = (uint32_t(block) << 16) | instance;
            return 0;
        }
    return kBadParam;
}

// Mode 1 reads range and position, and mode 2 writes whichever are given; any other mode gives
// kBadType. After a write the position is 0 with an unbounded range, and otherwise no more than
// the range.
QX_EXPORT uint16_t FORMSBARPOS(FORMRECORD* form, PAGERECORD* page, SBARRECORD* record, uint16_t block,
                               uint16_t instance, uint32_t* range, uint32_t* position, uint16_t mode) {
    if (!range && !position) return kBadParam;
    SBARRECORD* s;
    if (uint16_t r = find_record(form, page, record, block, instance, &s)) return r;
    if (mode == 1) {
        if (range) *range = s->range;
        if (position) *position = s->position;
        return 0;
    }
    if (mode != 2) return kBadType;
    if (range) s->range = *range;
    if (position) s->position = *position;
    if (s->range == kUnbounded)
        s->position = 0;
    else if (s->position > s->range)
        s->position = s->range;
    return 0;
}

// Mode 1 reads and mode 2 writes the host's word for the bar; other modes give kBadType.
QX_EXPORT uint16_t FORMSBARDATA(FORMRECORD* form, PAGERECORD* page, SBARRECORD* record, uint16_t block,
                                uint16_t instance, uint32_t* value, uint16_t mode) {
    if (!value) return kBadParam;
    SBARRECORD* s;
    if (uint16_t r = find_record(form, page, record, block, instance, &s)) return r;
    if (mode == 1) {
        *value = s->host_data;
        return 0;
    }
    if (mode != 2) return kBadType;
    s->host_data = *value;
    return 0;
}
