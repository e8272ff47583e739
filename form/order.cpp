// Data-entry order: the data numbers 1 to n over the whole form, the default
// order, moving an object in the order, the numbering of detail-block copies
// (a top-level block and its descendants form one group), and the alignment
// of the selected objects.
#include <algorithm>
#include <cstring>

#include "form_internal.h"
#include "qx/export.h"

namespace qxform {
namespace {

// Collects the blocks whose parent field holds b's number, in the form's block order; b itself is
// skipped even if its parent equals its own number.
std::vector<DETAILBLOCK*> children(DETAILBLOCK* b) {
    std::vector<DETAILBLOCK*> v;
    for (DETAILBLOCK* c = first_block(form_of(b)); c; c = next_block(c))
        if (c != b && c->parent == b->number) v.push_back(c);
    return v;
}

// Numbers copies c0 .. c0 + n - 1 of a block and the nested copies inside
// them: with DB_NESTNUMBER each copy is followed by its nested copies, else
// all copies come first and the descendants follow.
// Numbers beyond 16 bits are never given, so the walk stops there.
void assign(DETAILBLOCK* x, uint32_t c0, uint32_t n, uint32_t& num, int depth) {
    // p is the number of objects in one copy; copy c (counted from 1) holds block_objects entries
    // (c - 1) * p to c * p - 1, so with p = 3 copy 2 is entries 3, 4 and 5. A block with no
    // objects per copy numbers nothing, and the depth cap of 64 bounds the recursion even if
    // parent links form a cycle.
    uint32_t p = x->per_copy;
    if (depth > 64 || !p || num > 0xFFFF) return;
    std::vector<DATAOBJECT*> v = block_objects(x);
    auto number_copy = [&](uint32_t c) {
        for (uint32_t j = 0; j < p; ++j) {
            size_t idx = size_t(c - 1) * p + j;
            // num advances even when the copy has fewer objects than expected, so missing objects
            // still use up their numbers and later copies keep their places.
            if (idx < v.size()) v[idx]->data_number = uint16_t(num);
            ++num;
        }
    };
    std::vector<DETAILBLOCK*> kids = children(x);
    if (x->flags & DB_NESTNUMBER) {
        for (uint32_t c = c0; c < c0 + n && num <= 0xFFFF; ++c) {
            number_copy(c);
            for (DETAILBLOCK* k : kids) {
                // Each copy of x holds rows * columns copies of a child, so copy c of x owns child
                // copies (c - 1) * rc + 1 to c * rc; with rc = 4, copy 2 owns child copies 5 to 8.
                uint32_t rc = uint32_t(k->rows) * k->columns;
                assign(k, (c - 1) * rc + 1, rc, num, depth + 1);
            }
        }
    } else {
        for (uint32_t c = c0; c < c0 + n && num <= 0xFFFF; ++c) number_copy(c);
        for (DETAILBLOCK* k : kids) {
            uint32_t rc = uint32_t(k->rows) * k->columns;
            // The child copies for the whole run c0 .. c0 + n - 1 of x are contiguous, so one call
            // numbers n * rc of them, starting at the first copy that belongs to c0.
            assign(k, (c0 - 1) * rc + 1, n * rc, num, depth + 1);
        }
    }
}

// Objects come out block by block in group_blocks order, each block's objects in their
// block_objects order.
std::vector<DATAOBJECT*> group_objects(DETAILBLOCK* top) {
    std::vector<DATAOBJECT*> v;
    for (DETAILBLOCK* b : group_blocks(top)) {
        std::vector<DATAOBJECT*> o = block_objects(b);
        v.insert(v.end(), o.begin(), o.end());
    }
    return v;
}

// Takes the lowest nonzero data number in the group, so unnumbered objects are ignored: numbers 0,
// 7 and 5 give 5. A group with no numbered object is placed after the highest number on the form.
uint16_t group_first(DETAILBLOCK* top) {
    uint16_t first = 0;
    for (DATAOBJECT* d : group_objects(top))
        if (d->data_number && (!first || d->data_number < first)) first = d->data_number;
    return first ? first : uint16_t(highest_data_number(form_of(top)) + 1);
}

bool in_group(DATAOBJECT* d, const std::vector<DETAILBLOCK*>& blocks) {
    // Objects for which is_member is false never count as part of a group, whatever their block
    // number.
    if (!is_member(d)) return false;
    for (DETAILBLOCK* b : blocks)
        if (b->number == d->block_number) return true;
    return false;
}

// Adds delta to every data number in [lo, hi] of objects outside a group.
void shift_outside(FORMRECORD* f, const std::vector<DETAILBLOCK*>& group, int lo, int hi, int delta) {
    for (DATAOBJECT* d : data_objects(f))
        if (!in_group(d, group) && d->data_number >= lo && d->data_number <= hi)
            d->data_number = uint16_t(d->data_number + delta);
}

}  // namespace

void number_group(DETAILBLOCK* top, uint16_t first) {
    // Numbering starts with copy 1 and covers all rows * columns copies of the top block; assign
    // then reaches every descendant.
    uint32_t num = first;
    assign(top, 1, uint32_t(top->rows) * top->columns, num, 0);
}

uint32_t group_size(DETAILBLOCK* top) {
    uint32_t n = 0;
    // Counts per_copy times the copy count for every block in the group, which is how far the
    // numbers after the group start from its first number.
    for (DETAILBLOCK* b : group_blocks(top)) n += uint32_t(b->per_copy) * total_copies(b);
    return n;
}

// Renumbers a block's group from its first number; the objects numbered
// after the group follow it in their old order.
void recompute_group_numbers(DETAILBLOCK* b) {
    DETAILBLOCK* top = top_ancestor(b);
    FORMRECORD* f = form_of(top);
    std::vector<DETAILBLOCK*> group = group_blocks(top);
    // group_first is taken before renumbering, so the group keeps its place while its internal
    // order is rebuilt.
    uint16_t first = group_first(top);
    number_group(top, first);
    uint32_t next = first + group_size(top);
    std::vector<DATAOBJECT*> after;
    for (DATAOBJECT* d : data_objects(f))
        if (!in_group(d, group) && d->data_number >= first) after.push_back(d);
    // The stable sort keeps list order for objects that shared a number.
    std::stable_sort(after.begin(), after.end(),
                     [](DATAOBJECT* a, DATAOBJECT* c) { return a->data_number < c->data_number; });
    for (DATAOBJECT* d : after) d->data_number = uint16_t(next++);
}

void default_order(FORMRECORD* f) {
    // Numbers run on across pages, since num is kept between pages; each page's data objects are
    // cleared to 0 first, so any object the walk does not number is left at 0.
    uint32_t num = 1;
    for (PAGERECORD* p = first_page(f); p; p = next_page(p)) {
        std::vector<DATAOBJECT*> todo;
        for (FORMOBJECT* o = first_obj(p); o; o = next_obj(o))
            if (DATAOBJECT* d = as_data(o)) {
                d->data_number = 0;
                todo.push_back(d);
            }
        std::vector<bool> done(todo.size(), false);
        // Each pass picks the unfinished object that is highest on the page and, at equal tops,
        // leftmost; on a full tie the earlier one in the page list wins. The loop ends when every
        // object is done.
        for (;;) {
            int best = -1;
            for (size_t i = 0; i < todo.size(); ++i) {
                if (done[i]) continue;
                if (best < 0 || todo[i]->rect.top < todo[size_t(best)]->rect.top ||
                    (todo[i]->rect.top == todo[size_t(best)]->rect.top &&
                     todo[i]->rect.left < todo[size_t(best)]->rect.left))
                    best = int(i);
            }
            if (best < 0) break;
            DATAOBJECT* d = todo[size_t(best)];
            DETAILBLOCK* b = block_of(d);
            // An object outside any block takes just the next number.
            if (!b) {
                d->data_number = uint16_t(num++);
                done[size_t(best)] = true;
                continue;
            }
            DETAILBLOCK* top = top_ancestor(b);
            // Reaching any member of a block numbers its whole top-level group at once, and every
            // group member on this page is marked done so it is not numbered again when its turn
            // comes.
            number_group(top, uint16_t(num));
            num += group_size(top);
            std::vector<DETAILBLOCK*> group = group_blocks(top);
            for (size_t i = 0; i < todo.size(); ++i)
                if (in_group(todo[i], group)) done[i] = true;
        }
    }
}

}  // namespace qxform

using namespace qxform;

namespace {

// Moves a master's place among the block's masters, in every copy.
void move_place(DETAILBLOCK* b, size_t from, size_t to) {
    uint32_t p = b->per_copy;
    std::vector<DATAOBJECT*> v = block_objects(b);
    PAGERECORD* page = b->page;
    // A trailing run shorter than p is left alone. Within each run the master at from is taken out
    // and put back at to, so with [A, B, C], from 0 and to 2 give [B, C, A]; the run is then
    // relinked in its new order after the object that preceded it.
    for (size_t start = 0; start + p <= v.size(); start += p) {
        std::vector<DATAOBJECT*> run(v.begin() + long(start), v.begin() + long(start + p));
        FORMOBJECT* before = prev_obj(run.front());
        DATAOBJECT* moved = run[from];
        run.erase(run.begin() + long(from));
        run.insert(run.begin() + long(to), moved);
        for (DATAOBJECT* d : run) {
            LISTMOVEAFTER(&page->objects, node(d), before ? node(before) : nullptr);
            before = d;
        }
    }
    // The page's coverage is cleared because the object order on the page changed.
    coverage_clear(page);
}

struct Px {
    int x1, y1, x2, y2;  // a line's points as stored; other objects left, top, right, bottom
};

}  // namespace

QX_EXPORT uint16_t SETDEFORDER(FORMRECORD* form) {
    if (!form) return kBadParam;
    if (form->type != FT_FORM) return kBadType;
    default_order(form);
    // The form is marked modified only when it has data objects to renumber.
    if (!data_objects(form).empty()) mark_modified(form);
    return 0;
}

QX_EXPORT uint16_t CORDER(DATAOBJECT* object, uint16_t* number, DETAILBLOCK** block) {
    if (!object || !number || !block) return kBadParam;
    if (!is_data(object)) return kBadType;
    // Ordering always works on the master object; a null master returns kDbMissing.
    DATAOBJECT* o = master_of(object);
    if (!o) return kDbMissing;
    FORMRECORD* f = form_of(o);
    DETAILBLOCK* own = block_of(o);
    // A number of 0 is a query: the master's current number and its block are returned without
    // change.
    if (*number == 0) {
        *number = o->data_number;
        *block = own;
        return 0;
    }
    uint32_t n = *number;
    // Passing a detail block as the target means the object goes after that block's group: with
    // group first 10 and size 6, n becomes 15.
    if (*block && (*block)->type == FT_DETAIL) {
        DETAILBLOCK* t = top_ancestor(*block);
        n = group_first(t) + group_size(t) - 1;
    }
    DETAILBLOCK* top = own ? top_ancestor(own) : nullptr;
    std::vector<DETAILBLOCK*> group = top ? group_blocks(top) : std::vector<DETAILBLOCK*>{};
    // A free object acts as a group of one, with g its own number and s = 1, so it never takes the
    // inside branch.
    uint32_t g = top ? group_first(top) : o->data_number;
    uint32_t s = top ? group_size(top) : 1;
    if (top && n > g && n < g + s) {
        // A target inside the group: reorder the object among its block's masters.
        DATAOBJECT* target = nullptr;
        for (DATAOBJECT* d : group_objects(top))
            if (d->data_number == n) target = d;
        // Only a target in the same block is honoured; positions are taken modulo per_copy, so the
        // move applies to the master's place in every copy, and the group is then renumbered from
        // its unchanged first number.
        if (target && target->block_number == own->number) {
            std::vector<DATAOBJECT*> v = block_objects(own);
            auto idx = [&](DATAOBJECT* d) { return size_t(std::find(v.begin(), v.end(), d) - v.begin()); };
            size_t from = idx(o) % own->per_copy, to = idx(target) % own->per_copy;
            if (from != to) move_place(own, from, to);
            number_group(top, uint16_t(g));
        }
    } else {
        uint32_t new_first = g;
        // Targeting the group's own first number moves the group to the front: objects numbered 1
        // to g - 1 shift up by s.
        if (n == g) {
            if (g != 1) {
                shift_outside(f, group, 1, int(g) - 1, int(s));
                new_first = 1;
            }
        } else if (n < g) {
            // With n before the group, the group lands right after n: for g = 10, s = 3, n = 4,
            // numbers 5 to 9 become 8 to 12 and the group takes 5 to 7.
            shift_outside(f, group, int(n) + 1, int(g) - 1, int(s));
            new_first = n + 1;
        } else {
            // With n after the group, the objects between close the gap and the group ends at n:
            // for g = 5, s = 3, n = 12, numbers 8 to 12 become 5 to 9 and the group takes 10 to
            // 12.
            shift_outside(f, group, int(g + s), int(n), -int(s));
            new_first = n - s + 1;
        }
        if (top)
            number_group(top, uint16_t(new_first));
        else
            o->data_number = uint16_t(new_first);
    }
    // kYes is returned for any non-query call, and the master's resulting number and block are
    // written back.
    mark_modified(f);
    *number = o->data_number;
    *block = own;
    return kYes;
}

QX_EXPORT uint16_t ALIGNOBJ(FORMCONTEXT* ctx, PAGERECORD* page, FORMOBJECT* reference, uint16_t kind) {
    if (!ctx || !page) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    // Kinds 1 to 6 align left, right, top, bottom, horizontal centre and vertical centre to the
    // reference; 7 and 8 space the selection out vertically and horizontally; 9 gives each object
    // the reference's size.
    if (kind < 1 || kind > 9) return kBadParam;
    coverage_clear(page);
    uint16_t ppx = ctx->ppi_x, ppy = ctx->ppi_y;
    // The page's width and height in pixels are the bounds the moves are checked against.
    int last_col = to_px(ppx, page->width), last_row = to_px(ppy, page->height);
    bool label_selected = false;
    std::vector<FORMOBJECT*> sel;
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o))
        if (o->flags1 & FH1_SELECTED) {
            sel.push_back(o);
            if (o->type == FT_LABEL) label_selected = true;
        }
    // An undo step is opened only when the form keeps undo; the argument is 2 for a resize that
    // touches a label and 1 otherwise.
    if (page->form->undo_limit) undo_open(page, (kind == 9 && label_selected) ? 2 : 1);
    auto px_of = [&](FORMOBJECT* o) {
        return Px{to_px(ppx, o->rect.left), to_px(ppy, o->rect.top), to_px(ppx, o->rect.right),
                  to_px(ppy, o->rect.bottom)};
    };
    auto store = [&](FORMOBJECT* o, const Px& p) {
        if (o->type == FT_LINE) {
            // On each axis negative coordinates are clamped to 0, then the smaller endpoint goes
            // through px_start and the larger through px_end, so the line keeps which end is which
            // while its ends are stored like the edges of other objects.
            auto axis = [](uint16_t ppi, int a, int b, uint16_t* oa, uint16_t* ob) {
                a = std::max(a, 0);
                b = std::max(b, 0);
                if (a == b) {
                    *oa = *ob = px_start(ppi, a);
                } else if (a < b) {
                    *oa = px_start(ppi, a);
                    *ob = px_end(ppi, b);
                } else {
                    *oa = px_end(ppi, a);
                    *ob = px_start(ppi, b);
                }
            };
            axis(ppx, p.x1, p.x2, &o->rect.left, &o->rect.right);
            axis(ppy, p.y1, p.y2, &o->rect.top, &o->rect.bottom);
        } else {
            o->rect = {px_start(ppx, p.x1), px_start(ppy, p.y1), px_end(ppx, p.x2), px_end(ppy, p.y2)};
        }
    };
    auto shift = [](Px& p, int dx, int dy) {
        p.x1 += dx;
        p.x2 += dx;
        p.y1 += dy;
        p.y2 += dy;
    };
    uint16_t result = 0;
    if (kind == 7 || kind == 8) {
        // Spacing needs at least two objects; with one it does nothing.
        if (sel.size() >= 2) {
            bool down = kind == 7;
            FORMRECT u = empty_rect();
            long total = 0;
            for (FORMOBJECT* o : sel) {
                FORMRECT s = span(o);
                rect_union(u, s);
                total += down ? to_px(ppy, s.bottom) - to_px(ppy, s.top) + 1 : to_px(ppx, s.right) - to_px(ppx, s.left) + 1;
            }
            int u_lo = down ? to_px(ppy, u.top) : to_px(ppx, u.left);
            int u_hi = down ? to_px(ppy, u.bottom) : to_px(ppx, u.right);
            // The free space inside the union is shared out evenly: a 100-pixel union with three
            // 20-pixel objects gives gap = (100 - 60) / 2 + 1 = 21, so after an object ending at
            // 19 the next starts at 40, leaving 20 pixels between them.
            long gap = ((u_hi - u_lo + 1) - total) / long(sel.size() - 1) + 1;
            std::vector<FORMOBJECT*> order = sel;
            // Objects are taken in order of their leading edge, the other edge breaking ties; the
            // first one stays put.
            std::stable_sort(order.begin(), order.end(), [&](FORMOBJECT* a, FORMOBJECT* b) {
                FORMRECT sa = span(a), sb = span(b);
                uint16_t a1 = down ? sa.top : sa.left, b1 = down ? sb.top : sb.left;
                uint16_t a2 = down ? sa.left : sa.top, b2 = down ? sb.left : sb.top;
                return a1 != b1 ? a1 < b1 : a2 < b2;
            });
            FORMRECT prev = span(order.front());
            int prev_end = down ? to_px(ppy, prev.bottom) : to_px(ppx, prev.right);
            for (size_t i = 1; i < order.size(); ++i) {
                FORMOBJECT* o = order[i];
                FORMRECT s = span(o);
                int lo = down ? to_px(ppy, s.top) : to_px(ppx, s.left);
                int ext = down ? to_px(ppy, s.bottom) - lo : to_px(ppx, s.right) - lo;
                int want = int(prev_end + gap);
                // The clamp keeps every moved object inside the union of the original selection.
                want = std::min(want, u_hi - ext);
                want = std::max(want, u_lo);
                mark_dirty(o);
                Px p = px_of(o);
                if (down)
                    shift(p, 0, want - lo);
                else
                    shift(p, want - lo, 0);
                store(o, p);
                mark_dirty(o);
                prev_end = want + ext;
            }
        }
    } else {
        // Without a reference object the whole page is the reference area.
        int rl = 0, rt = 0, rr = last_col, rb = last_row;
        if (reference) {
            FORMRECT s = span(reference);
            rl = to_px(ppx, s.left);
            rt = to_px(ppy, s.top);
            rr = to_px(ppx, s.right);
            rb = to_px(ppy, s.bottom);
        }
        for (FORMOBJECT* o : sel) {
            if (o == reference) continue;
            FORMRECT s = span(o);
            int l = to_px(ppx, s.left), t = to_px(ppy, s.top), r = to_px(ppx, s.right), b = to_px(ppy, s.bottom);
            int w = r - l, h = b - t;
            int dx = 0, dy = 0;
            bool refused = false;
            Px p = px_of(o);
            switch (kind) {
                // Case 1 refuses a move that would carry the right edge to or past the page's last
                // column; case 2 refuses one that would put the left edge below 0. Cases 3 and 4
                // do the same vertically.
                case 1:
                    refused = rl + w >= last_col;
                    dx = rl - l;
                    break;
                case 2:
                    refused = rr < w;
                    dx = rr - r;
                    break;
                case 3:
                    refused = rt + h >= last_row;
                    dy = rt - t;
                    break;
                case 4:
                    refused = rb < h;
                    dy = rb - b;
                    break;
                case 5: {
                    // Centres the object in the reference's pixel count: with rl = 10, rr = 109
                    // and w = 19, nl = 10 + 50 - 10 = 50, so the object fills 50 to 69.
                    int nl = rl + (rr - rl + 1) / 2 - (w + 1) / 2;
                    refused = nl < 0 || nl + w > last_col;
                    dx = nl - l;
                    break;
                }
                case 6: {
                    int nt = rt + (rb - rt + 1) / 2 - (h + 1) / 2;
                    refused = nt < 0 || nt + h > last_row;
                    dy = nt - t;
                    break;
                }
                case 9: {
                    int rw = rr - rl, rh = rb - rt;
                    refused = l + rw > last_col || t + rh > last_row;
                    if (refused) break;
                    // A line keeps its start point and its larger endpoint on each axis is moved,
                    // so the line's direction survives; other objects keep their left and top and
                    // take the reference's width and height.
                    if (o->type == FT_LINE) {
                        (p.x1 >= p.x2 ? p.x1 : p.x2) = l + rw;
                        (p.y1 >= p.y2 ? p.y1 : p.y2) = t + rh;
                    } else {
                        p.x2 = p.x1 + rw;
                        p.y2 = p.y1 + rh;
                    }
                    break;
                }
                default: break;
            }
            // A refused object becomes the only selection and the loop stops with kOffPage;
            // objects already handled earlier in the loop stay moved.
            if (refused) {
                for (FORMOBJECT* x = first_obj(page); x; x = next_obj(x)) x->flags1 &= uint8_t(~FH1_SELECTED);
                o->flags1 |= FH1_SELECTED;
                result = kOffPage;
                break;
            }
            mark_dirty(o);
            shift(p, dx, dy);
            store(o, p);
            // After a resize, label breaks, text lines and list layouts are recomputed for the new
            // size.
            if (kind == 9) {
                if (o->type == FT_LABEL) fit_label_break(ctx, static_cast<LABELOBJECT*>(o));
                if (DATAOBJECT* d = as_data(o)) {
                    text_box_lines(ctx, d);
                    if (d->type == FT_LIST || d->type == FT_COMBO) list_layout(ctx, d);
                }
            }
            mark_dirty(o);
        }
    }
    // These run even when a move was refused, and the form is marked modified in every case.
    recompute_selection(page);
    place_bars(page);
    mark_modified(page->form);
    return result;
}
