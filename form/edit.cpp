// Removing, reshaping and reordering the objects of a page.
#include <algorithm>
#include <cstring>

#include "form_internal.h"
#include "qx/export.h"

namespace qxform {

// Removes one page object outright; the caller handles block members and cleanup. A nonzero reply
// from the drop notification vetoes the removal and is returned as the result.
uint16_t remove_raw(const FORMCONTEXT* ctx, FORMOBJECT* o, bool close_gap) {
    if (uint16_t r = notify(ctx, o, kOpDropped)) return r;
    o->flags1 |= FH1_NONOTIFY;
    PAGERECORD* p = o->page;
    FORMRECORD* f = form_of(o);
    mark_dirty(o);
    free_owned(o);
    // The data number is read here because release() ends the object's life; the gap is closed
    // only afterwards, so the removed object is no longer counted.
    bool gap = close_gap && is_data(o) && f && (f->env & FENV_AUTONUMBER);
    uint16_t number = gap ? static_cast<DATAOBJECT*>(o)->data_number : 0;
    unlink(p, o);
    release(o);
    if (gap) close_number_gap(f, number);
    coverage_clear(p);
    return 0;
}

// Forms, pages and detail blocks go to their own drop routines and leave notes untouched. A block
// member is never removed alone: its place in the block is dropped and the block's master is
// removed instead.
uint16_t delete_object(const FORMCONTEXT* ctx, FORMHEAD* h, DeleteNotes* notes, bool close_gap) {
    auto* c = const_cast<FORMCONTEXT*>(ctx);
    switch (h->type) {
        case FT_FORM: return DROPFORM(c, static_cast<FORMRECORD*>(h));
        case FT_PAGE: return DROPPAGE(c, static_cast<PAGERECORD*>(h));
        case FT_DETAIL: return DROPDB(c, static_cast<DETAILBLOCK*>(h));
        default: break;
    }
    if (!is_object_type(h->type)) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(h);
    coverage_clear(o->page);
    mark_modified(form_of(o));
    if (DATAOBJECT* d = as_data(o)) {
        // Notes are optional; when given, they record what kind of cleanup after_delete must run
        // once the whole batch is done.
        if (notes) notes->data = true;
        if (is_member(d)) {
            if (notes) notes->members = true;
            DETAILBLOCK* b = block_of(d);
            DATAOBJECT* m = master_of(d);
            // Without its block or master, a member cannot be removed consistently, so the call
            // stops before anything is unlinked.
            if (!b || !m) return kDbMissing;
            b->flags |= DB_CHANGED;
            if (uint16_t r = drop_db_place(ctx, m)) return r;
            o = m;
        }
    }
    return remove_raw(ctx, o, close_gap);
}

// Runs the costly cleanups once per batch rather than once per deleted object; bars are re-placed
// only when members went away and a page is known.
void after_delete(const FORMCONTEXT* ctx, FORMRECORD* f, PAGERECORD* p, const DeleteNotes& notes) {
    if (notes.data) cleanup_stale_links(f);
    if (notes.members) {
        cleanup_empty_blocks(ctx, f);
        if (p) place_bars(p);
    }
}

}  // namespace qxform

using namespace qxform;

namespace {

bool is_page(const PAGERECORD* p) { return p && p->type == FT_PAGE; }

struct PxRect {
    int l, t, r, b;
};

PxRect to_pixels(const FORMCONTEXT* ctx, const FORMRECT& r) {
    return {to_px(ctx->ppi_x, r.left), to_px(ctx->ppi_y, r.top), to_px(ctx->ppi_x, r.right),
            to_px(ctx->ppi_y, r.bottom)};
}

// Back to units: a line's points unordered, others as start and end.
FORMRECT from_pixels(const FORMCONTEXT* ctx, const PxRect& p, bool line) {
    FORMRECT r;
    if (line) {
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
        axis(ctx->ppi_x, p.l, p.r, &r.left, &r.right);
        axis(ctx->ppi_y, p.t, p.b, &r.top, &r.bottom);
        return r;
    }
    return {px_start(ctx->ppi_x, p.l), px_start(ctx->ppi_y, p.t), px_end(ctx->ppi_x, p.r), px_end(ctx->ppi_y, p.b)};
}

// Places two edges of one axis proportionally in the new extent.
void scale_axis(int& a, int& b, int new_lo, int new_hi, int old_w, bool mirror, bool line) {
    int new_w = new_hi - new_lo;
    auto place = [&](int e, bool is_low) {
        uint32_t off;
        if (old_w <= 0)
            off = is_low ? 0u : uint32_t(new_w);
        else
            off = uint32_t(new_w) * uint32_t(std::max(e - new_lo, 0)) / uint32_t(old_w);
        return mirror ? new_hi - int(off) : new_lo + int(off);
    };
    int na = place(a, true), nb = place(b, false);
    // Mirroring reverses the edges; a line keeps that reversal, but other shapes need left <=
    // right.
    if (!line && na > nb) std::swap(na, nb);
    a = na;
    b = nb;
}

// The new text is copied before the old one is released, so on failure the label keeps its text.
// Shared text is not released, because other objects still point at it.
uint16_t replace_label_text(LABELOBJECT* l, const char* text) {
    size_t len = std::strlen(text);
    if (len > kMaxLabelText) return kNoMemory;
    char* block = copy_text(form_of(l), text, len);
    if (!block) return kNoMemory;
    if (!(l->flags2 & FH2_SHARED)) release(l->data);
    l->data = block;
    l->text_len = uint16_t(len);
    return 0;
}

}  // namespace

namespace qxform {

// Moves runs of objects (the selected ones, or one object) to one end of
// the page, keeping their order; a block's member takes its block along.
uint16_t restack(PAGERECORD* page, bool to_front, FORMOBJECT* only) {
    if (!page) return kBadParam;
    if (!is_page(page)) return kBadType;
    if (page->flags2 & FH2_RANKING) return 0;
    std::vector<FORMOBJECT*> moving;
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) {
        if (only ? o != only : !(o->flags1 & FH1_SELECTED)) continue;
        if (std::find(moving.begin(), moving.end(), o) != moving.end()) continue;
        DETAILBLOCK* b = is_member(o) ? block_of(static_cast<DATAOBJECT*>(o)) : nullptr;
        if (b) {
            for (DATAOBJECT* d : block_objects(b))
                if (std::find(moving.begin(), moving.end(), d) == moving.end()) moving.push_back(d);
        } else {
            moving.push_back(o);
        }
    }
    if (to_front) {
        // Each object goes after the current last in turn, so the moved run keeps its original
        // order at the front.
        for (FORMOBJECT* o : moving) LISTMOVEAFTER(&page->objects, node(o), page->objects.last);
    } else {
        // Walking backwards and inserting before the current first also keeps the original order
        // at the back.
        for (size_t i = moving.size(); i-- > 0;) LISTMOVEBEFORE(&page->objects, node(moving[i]), page->objects.first);
    }
    for (FORMOBJECT* o : moving) mark_dirty(o);
    coverage_clear(page);
    undo_drop_page(page);
    // The form is marked modified only when something actually moved.
    if (!moving.empty()) mark_modified(page->form);
    return 0;
}

}  // namespace qxform

// Deletes every selected object on the page as one undoable step. Clearing DB_CHANGED first means
// that, afterwards, only the blocks touched by this batch carry the flag.
QX_EXPORT uint16_t REMOVEOBJECT(FORMCONTEXT* ctx, PAGERECORD* page) {
    if (!ctx || !page) return kBadParam;
    if (!is_page(page)) return kBadType;
    FORMRECORD* f = page->form;
    for (DETAILBLOCK* b = first_block(f); b; b = next_block(b)) b->flags &= uint16_t(~DB_CHANGED);
    coverage_clear(page);
    if (is_empty(page->selection) && !selected_count(page, false)) return 0;
    if (uint16_t r = undo_open(page, 3)) return r;
    DeleteNotes notes;
    uint16_t result = 0;
    // The scan restarts from the first object each time, because a deletion unlinks objects
    // (possibly the master rather than the one found), so a saved next pointer could be stale.
    for (;;) {
        FORMOBJECT* o = first_obj(page);
        while (o && !(o->flags1 & FH1_SELECTED)) o = next_obj(o);
        if (!o) break;
        // The first error stops the loop, but selection and cleanup still run for whatever was
        // already deleted.
        if ((result = delete_object(ctx, o, &notes))) break;
    }
    recompute_selection(page);
    after_delete(ctx, f, page, notes);
    return result;
}

// Status bars are refused. Forms, pages and detail blocks skip notes and selection work, so only
// page objects trigger cleanup.
QX_EXPORT uint16_t DROPOBJECT(FORMCONTEXT* ctx, FORMHEAD* object) {
    if (!object) return kBadParam;
    if (object->type == FT_SBAR) return kBadType;
    if (object->type == FT_FORM || object->type == FT_PAGE || object->type == FT_DETAIL)
        return delete_object(ctx, object, nullptr);
    if (!is_object_type(object->type)) return kBadType;
    // Page and form are read before the delete, since the object is released during it.
    PAGERECORD* page = object->page;
    FORMRECORD* f = form_of(object);
    DeleteNotes notes;
    uint16_t r = delete_object(ctx, object, &notes);
    if (page) recompute_selection(page);
    after_delete(ctx, f, page, notes);
    return r;
}

// Moves and resizes the whole selection to x, y, w, h; negative arguments clamp to 0. Option 0x10
// sets the endpoints of the first selected object, which must be a line. Option 0x08 fits the
// first selected object, which must be a label, at x, y. Options 0x01 and 0x02 mirror the
// selection horizontally and vertically.
QX_EXPORT uint16_t MODIFYOBJECT(FORMCONTEXT* ctx, PAGERECORD* page, int16_t x, int16_t y, int16_t w, int16_t h,
                                uint16_t options, ADDOBJPARAMS* params) {
    if (!ctx || !page) return kBadParam;
    if (!is_page(page)) return kBadType;
    if (is_empty(page->selection)) return kNone;
    uint16_t ux = uint16_t(std::max<int16_t>(x, 0)), uy = uint16_t(std::max<int16_t>(y, 0));
    uint16_t uw = uint16_t(std::max<int16_t>(w, 0)), uh = uint16_t(std::max<int16_t>(h, 0));
    FORMOBJECT* first = first_obj(page);
    while (first && !(first->flags1 & FH1_SELECTED)) first = next_obj(first);
    if (!first) return kNone;
    FORMRECORD* f = page->form;
    coverage_clear(page);

    if (options & 0x10) {
        if (first->type != FT_LINE) return kBadParam;
        mark_dirty(first);
        line_axis(ctx->unit_mode, ctx->ppi_x, ux, uw, &first->rect.left, &first->rect.right);
        line_axis(ctx->unit_mode, ctx->ppi_y, uy, uh, &first->rect.top, &first->rect.bottom);
        mark_dirty(first);
        recompute_selection(page);
        mark_modified(f);
        return 0;
    }

    FORMRECT nr;
    bool fitting = options & 0x08;
    uint8_t fitted_offset = 0;
    if (fitting) {
        if (first->type != FT_LABEL) return kBadType;
        auto* l = static_cast<LABELOBJECT*>(first);
        const char* text = params && params->text ? params->text : nullptr;
        LABELOBJECT tmp = *l;
        uint16_t rx = start_x(ctx, ux), ry = start_y(ctx, uy);
        // With no new text and a stored offset in 1..254, the label keeps its pixel size and its
        // top moves up by that offset. Otherwise the label is laid out again on a copy, so the
        // real label is unchanged until the loop.
        if (!text && l->rect.top != 0 && l->ref_offset >= 1 && l->ref_offset <= 254) {
            int wpx = to_px(ctx->ppi_x, l->rect.right) - to_px(ctx->ppi_x, l->rect.left);
            int hpx = to_px(ctx->ppi_y, l->rect.bottom) - to_px(ctx->ppi_y, l->rect.top);
            int top = to_px(ctx->ppi_y, ry) - l->ref_offset;
            int left = to_px(ctx->ppi_x, rx);
            nr = {rx, px_start(ctx->ppi_y, top), px_end(ctx->ppi_x, left + wpx), px_end(ctx->ppi_y, std::max(top, 0) + hpx)};
            fitted_offset = l->ref_offset;
        } else {
            if (text) {
                tmp.data = const_cast<char*>(text);
                tmp.text_len = uint16_t(std::min<size_t>(std::strlen(text), 0xFFFF));
            }
            place_label_at(ctx, &tmp, rx, ry);
            nr = tmp.rect;
            fitted_offset = tmp.ref_offset;
        }
    } else {
        nr.left = start_x(ctx, ux);
        nr.top = start_y(ctx, uy);
        // Width is inclusive: x 10, w 5 ends at unit 14. A zero size still gives a one-unit
        // extent.
        nr.right = uw ? end_x(ctx, uint16_t(ux + uw - 1)) : uint16_t(nr.left + 1);
        nr.bottom = uh ? end_y(ctx, uint16_t(uy + uh - 1)) : uint16_t(nr.top + 1);
    }

    FORMRECT old_sel = page->selection;
    PxRect np = to_pixels(ctx, nr), op = to_pixels(ctx, old_sel);
    int new_w = np.r - np.l, new_h = np.b - np.t, old_w = op.r - op.l, old_h = op.b - op.t;
    bool size_changed = new_w != old_w || new_h != old_h;
    bool height_changed = new_h != old_h;

    // Gathers what decides the repaint margin: the widest selected line and any shadow-like
    // display mode.
    bool label_selected = false;
    int widest = 0;
    bool shadowish = false;
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) {
        if (!(o->flags1 & FH1_SELECTED)) continue;
        if (o->type == FT_LABEL) label_selected = true;
        if (o->type == FT_LINE) widest = std::max<int>(widest, static_cast<LINEOBJECT*>(o)->width);
        if ((o->dmode & 0x0020) || (o->type == FT_TEXTBOX && (o->dmode & 0x00C4)) ||
            (o->type == FT_COMMAND && (o->dmode & 0x0204)))
            shadowish = true;
    }
    // Undo depth is 2 when text may change, else 1; a failure here does not stop the edit.
    if (f->undo_limit) undo_open(page, (params || label_selected) ? 2 : 1);

    uint16_t result = 0;
    bool member_moved = false;
    for (FORMOBJECT* o = first_obj(page); o && !result; o = next_obj(o)) {
        if (!(o->flags1 & FH1_SELECTED) || !is_object_type(o->type)) continue;
        bool line = o->type == FT_LINE;
        PxRect p = to_pixels(ctx, o->rect);
        // Every object shifts by the selection's offset and is then scaled within the new
        // selection, so relative layout is kept.
        int sx = np.l - op.l, sy = np.t - op.t;
        p.l += sx;
        p.r += sx;
        p.t += sy;
        p.b += sy;
        if (old_w != new_w || (options & 0x01)) scale_axis(p.l, p.r, np.l, np.r, old_w, options & 0x01, line);
        if (old_h != new_h || (options & 0x02)) scale_axis(p.t, p.b, np.t, np.b, old_h, options & 0x02, line);
        mark_dirty(o);
        o->rect = from_pixels(ctx, p, line);
        switch (o->type) {
            case FT_IMAGE:
                if (params && params->text && params->text[0])
                    result = image_load(ctx, static_cast<IMAGEOBJECT*>(o), params->text,
                                        static_cast<IMAGEOBJECT*>(o)->image_options);
                break;
            case FT_LABEL: {
                auto* l = static_cast<LABELOBJECT*>(o);
                // A label's reference offset survives only in fitting mode; any other change
                // resets it.
                l->ref_offset = fitting ? fitted_offset : 0;
                if (params && params->text)
                    result = replace_label_text(l, params->text);
                else if (size_changed && !fitting)
                    fit_label_break(ctx, l);
                break;
            }
            default:
                if (DATAOBJECT* d = as_data(o)) {
                    if (params && params->word2) d->data_number = params->word2;
                    if (params && params->text && params->text[0])
                        result = set_field_name(d, params->text,
                                                (f->flags & FF_REPORT) ? int16_t(-1) : int16_t(params->word1));
                    // List layout and line counts depend on the new size, so they are recomputed
                    // after the rect is set.
                    if (d->type == FT_LIST || d->type == FT_COMBO) list_layout(ctx, d);
                    if (height_changed) text_box_lines(ctx, d);
                    if (is_member(d)) member_moved = true;
                }
        }
        mark_dirty(o);
    }
    // Example: a widest line of 3 gives a margin of 20. Shadows raise it to at least 25 and add
    // 100 more on the right and bottom.
    int g = widest > 0 ? 5 * widest + 15 : 0;
    int extra = 0;
    if (shadowish) {
        g = std::max(g, 25);
        extra = 100;
    }
    auto grown = [&](FORMRECT r) {
        if (is_empty(r)) return r;
        auto c = [](int v) { return uint16_t(std::clamp(v, 0, int(kMaxCoord))); };
        return FORMRECT{c(r.left - g), c(r.top - g), c(r.right + g + extra), c(r.bottom + g + extra)};
    };
    // Both the old and the new area are repainted, each with the margin and clamped to
    // 0..kMaxCoord.
    add_dirty(page, grown(old_sel));
    add_dirty(page, grown(nr));
    recompute_selection(page);
    if (member_moved) place_bars(page);
    mark_modified(f);
    return result;
}

// Sets width and/or height; a zero argument leaves that dimension alone. A block member resizes
// every object in its place together.
QX_EXPORT uint16_t MODOBJECTWH(FORMCONTEXT* ctx, PAGERECORD* page, FORMOBJECT* object, uint16_t width,
                               uint16_t height) {
    if (!ctx || !page || !object || (!width && !height)) return kBadParam;
    if (object->type == FT_SBAR || !is_object_type(object->type)) return kBadType;
    uint16_t ppx = ctx->ppi_x, ppy = ctx->ppi_y;
    int last_col = to_px(ppx, page->width), last_row = to_px(ppy, page->height);
    // If the page edge's pixel would end past the page, the last usable pixel steps back by one.
    if (px_end(ppx, last_col) > page->width) --last_col;
    if (px_end(ppy, last_row) > page->height) --last_row;
    int nw = width ? int(uint32_t(ppx) * end_x(ctx, uint16_t(width - 1)) / 1000u) : 0;
    int nh = height ? int(uint32_t(ppy) * end_y(ctx, uint16_t(height - 1)) / 1000u) : 0;
    std::vector<FORMOBJECT*> targets;
    if (is_member(object)) {
        for (DATAOBJECT* d : place_objects(static_cast<DATAOBJECT*>(object))) targets.push_back(d);
    }
    if (targets.empty()) targets.push_back(object);
    FORMOBJECT* last = targets.back();
    PxRect lp = to_pixels(ctx, last->rect);
    // Only the last target is checked against the page edge, and any overflow fails before
    // anything changes.
    if ((width && lp.l + nw > last_col) || (height && lp.t + nh > last_row)) return kOffPage;
    bool line = object->type == FT_LINE;
    for (FORMOBJECT* o : targets) {
        mark_dirty(o);
        PxRect p = to_pixels(ctx, o->rect);
        if (width) p.r = p.l + nw;
        if (height) p.b = p.t + nh;
        o->rect = from_pixels(ctx, p, line);
        mark_dirty(o);
    }
    // After a height change, the first target's line count is recomputed and its DF_SINGLELINE bit
    // is copied to all targets so they agree.
    if (height && is_data(object)) {
        auto* m = static_cast<DATAOBJECT*>(targets.front());
        text_box_lines(ctx, m);
        for (FORMOBJECT* o : targets) {
            auto* d = static_cast<DATAOBJECT*>(o);
            d->data_flags = uint16_t((d->data_flags & ~DF_SINGLELINE) | (m->data_flags & DF_SINGLELINE));
        }
    }
    coverage_clear(page);
    recompute_selection(page);
    mark_modified(page->form);
    return 0;
}

// Both act on the selected objects of the page.
QX_EXPORT uint16_t TOFRONT(PAGERECORD* page) { return restack(page, true, nullptr); }
QX_EXPORT uint16_t TOBACK(PAGERECORD* page) { return restack(page, false, nullptr); }
