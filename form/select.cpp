// Selection marks, the page's selection and redraw rectangles, and the hit
// test.
#include <algorithm>
#include <cstdlib>

#include "form_internal.h"
#include "qx/export.h"
#include "qxplat/gdi.h"

namespace qxform {

// Lines may store their ends in either order, so their corners are put in order; other types keep
// rect as it is.
FORMRECT span(const FORMOBJECT* o) {
    FORMRECT r = o->rect;
    if (o->type == FT_LINE) {
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
    }
    return r;
}

namespace {

// Grows r by all on each side plus extra on the right and bottom, clamped to 0..kMaxCoord.
// Example: left 10 with all 25 gives 0.
FORMRECT grow(FORMRECT r, int all, int extra) {
    auto clamp = [](int v) { return uint16_t(std::clamp(v, 0, int(kMaxCoord))); };
    return {clamp(int(r.left) - all), clamp(int(r.top) - all), clamp(int(r.right) + all + extra),
            clamp(int(r.bottom) + all + extra)};
}

}  // namespace

// A page gives its whole extent, a parked bar nothing and other non-object types nothing. An
// object gives its span plus a margin: a line of width w adds 5w + 15, so width 2 adds 25. Command
// and text boxes add 25 for some dmode bits, and dmode 0x0020 adds 100 to the right and bottom.
FORMRECT redraw_area(const FORMHEAD* h) {
    if (h->type == FT_PAGE) {
        auto* p = static_cast<const PAGERECORD*>(h);
        return {0, 0, uint16_t(p->width ? p->width - 1 : 0), uint16_t(p->height ? p->height - 1 : 0)};
    }
    if (h->type == FT_SBAR) {
        auto* s = static_cast<const SBARRECORD*>(h);
        return s->rect.left > kMaxCoord ? empty_rect() : s->rect;
    }
    if (!is_object_type(h->type)) return empty_rect();
    auto* o = static_cast<const FORMOBJECT*>(h);
    int margin = 0;
    uint16_t d = o->dmode;
    switch (o->type) {
        case FT_LINE: {
            int w = static_cast<const LINEOBJECT*>(o)->width;
            margin = w > 0 ? 5 * w + 15 : 0;
            break;
        }
        case FT_COMMAND: margin = (d & 0x02C4) ? 25 : 0; break;
        case FT_TEXTBOX: margin = (d & 0x00C4) ? 25 : 0; break;
        default: break;
    }
    return grow(span(o), margin, (d & 0x0020) ? 100 : 0);
}

void add_dirty(PAGERECORD* p, const FORMRECT& r) {
    if (!p || is_empty(r)) return;
    // A left edge above kMaxCoord - 1 marks an empty area, so the first rect replaces the marker
    // instead of joining it.
    if (p->redraw.left > kMaxCoord - 1) {
        p->redraw = r;
        return;
    }
    rect_union(p->redraw, r);
}

void mark_dirty(FORMHEAD* h) {
    if (h && h->page) add_dirty(h->page, redraw_area(h));
}

// Rebuilt from scratch from every selected object, so it is empty when nothing is selected.
void recompute_selection(PAGERECORD* p) {
    FORMRECT r = empty_rect();
    for (FORMOBJECT* o = first_obj(p); o; o = next_obj(o))
        if (o->flags1 & FH1_SELECTED) rect_union(r, span(o));
    p->selection = r;
}

void grow_selection_area(FORMRECT& r) {
    // The same growth as a 25-unit margin with the 0x0020 extra.
    if (!is_empty(r)) r = grow(r, 25, 100);
}

// For a member data object with places, every object of the place changes together. Only objects
// whose state actually changes add their redraw area to changed.
void set_selected(FORMOBJECT* o, bool on, FORMRECT* changed) {
    auto one = [&](FORMOBJECT* x) {
        bool cur = x->flags1 & FH1_SELECTED;
        if (cur == on) return;
        if (on)
            x->flags1 |= FH1_SELECTED;
        else
            x->flags1 &= uint8_t(~FH1_SELECTED);
        if (changed) rect_union(*changed, redraw_area(x));
    };
    if (is_member(o)) {
        std::vector<DATAOBJECT*> place = place_objects(static_cast<DATAOBJECT*>(o));
        if (!place.empty()) {
            for (DATAOBJECT* d : place) one(d);
            return;
        }
    }
    one(o);
}

uint32_t selected_count(PAGERECORD* p, bool data_only) {
    uint32_t n = 0;
    for (FORMOBJECT* o = first_obj(p); o; o = next_obj(o))
        if ((o->flags1 & FH1_SELECTED) && !is_copy(o) && (!data_only || is_data(o))) ++n;
    return n;
}

}  // namespace qxform

using namespace qxform;

namespace {

bool is_page(const PAGERECORD* p) { return p && p->type == FT_PAGE; }

bool type_matches(const FORMOBJECT* o, uint16_t type) { return type == kAnyType || o->type == type; }

// Tests against the ellipse inscribed in the rect, in pixels at the context's resolution. If no
// region can be made, the point counts as a hit.
bool ellipse_hit(const FORMCONTEXT* ctx, const FORMOBJECT* o, uint16_t x, uint16_t y) {
    const FORMRECT& r = o->rect;
    qxplat::HRGN rgn = qxplat::CreateEllipticRgn(to_px(ctx->ppi_x, r.left), to_px(ctx->ppi_y, r.top),
                                                 to_px(ctx->ppi_x, r.right) + 1, to_px(ctx->ppi_y, r.bottom) + 1);
    if (!rgn) return true;
    bool in = qxplat::PtInRegion(rgn, to_px(ctx->ppi_x, x), to_px(ctx->ppi_y, y));
    qxplat::DeleteObject(rgn);
    return in;
}

// The tolerance is 5 units per width step, at least 25. Offsets run along the longer axis from the
// start end. Example: (0,0) to (99,49) with point (50,25) gives long_off 51, short_off 26 and
// expected 51 * 50 / 100 = 25, so diff is -1 and it hits.
bool line_hit(const LINEOBJECT* l, uint16_t x, uint16_t y) {
    int32_t t = l->width > 4 ? 5 * int32_t(l->width) : 25;
    int32_t x1 = l->rect.left, y1 = l->rect.top, x2 = l->rect.right, y2 = l->rect.bottom;
    int32_t ext_x = std::abs(x2 - x1) + 1, ext_y = std::abs(y2 - y1) + 1;
    int32_t off_x = (x2 >= x1 ? int32_t(x) - x1 : x1 - int32_t(x)) + 1;
    int32_t off_y = (y2 >= y1 ? int32_t(y) - y1 : y1 - int32_t(y)) + 1;
    bool vertical_long = ext_y >= ext_x;
    int32_t long_ext = vertical_long ? ext_y : ext_x, short_ext = vertical_long ? ext_x : ext_y;
    int32_t long_off = vertical_long ? off_y : off_x, short_off = vertical_long ? off_x : off_y;
    if (long_off < -t || long_off > long_ext + t) return false;
    int32_t diff = long_off * short_ext / long_ext - short_off;
    return diff >= -t && diff <= t;
}

bool in_rect(const FORMRECT& r, uint16_t x, uint16_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Option 0x02 asks for an exact origin match. A label with ref_offset matches on its baseline
// instead, and 255 there means the font's measured ascent, capped at 255. Option 0x08 narrows list
// and combo hits to list_hit_area.
bool object_hit(const FORMCONTEXT* ctx, FORMOBJECT* o, uint16_t x, uint16_t y, uint16_t options) {
    if (options & 0x02) {
        if (o->rect.left != x) return false;
        if (o->type == FT_LABEL && static_cast<LABELOBJECT*>(o)->ref_offset) {
            auto* l = static_cast<LABELOBJECT*>(o);
            int offset = l->ref_offset;
            if (offset == 255) {
                TextSize ts;
                offset = 0;
                if (measure_text(form_of(l), l->font, l->point_size, l->attr, ctx->ppi_y, "", 0, &ts))
                    offset = std::min(ts.ascent, 255);
            }
            return y == px_start(ctx->ppi_y, to_px(ctx->ppi_y, o->rect.top) + offset);
        }
        return o->rect.top == y;
    }
    switch (o->type) {
        case FT_RECTANGLE:
        case FT_IMAGE:
        case FT_LABEL:
        case FT_OPTION:
        case FT_CHECK:
        case FT_COMMAND:
        case FT_TEXTBOX: return in_rect(o->rect, x, y);
        case FT_ELLIPSE: return in_rect(o->rect, x, y) && ellipse_hit(ctx, o, x, y);
        case FT_LINE: return line_hit(static_cast<LINEOBJECT*>(o), x, y);
        case FT_LIST:
        case FT_COMBO:
            if (!in_rect(o->rect, x, y)) return false;
            return !(options & 0x08) || list_hit_area(ctx, static_cast<DATAOBJECT*>(o), x, y);
        default: return false;
    }
}

}  // namespace

// Toggles the object and returns kYes if it is now selected. out gets the changed area in internal
// units, unconverted.
QX_EXPORT uint16_t SELECTOBJ(PAGERECORD* page, FORMOBJECT* object, FORMRECT* out) {
    if (!page || !object) return kBadParam;
    if (!is_page(page) || !is_object_type(object->type)) return kBadType;
    FORMRECT changed = empty_rect();
    bool on = !(object->flags1 & FH1_SELECTED);
    set_selected(object, on, &changed);
    recompute_selection(page);
    if (out) *out = changed;
    return on ? kYes : kNo;
}

// Without rect, selects every matching object and never deselects. With rect, given in caller
// units, each matching object wholly inside is toggled together with its place. Returns 0 if
// anything matched, otherwise kNone.
QX_EXPORT uint16_t SELECTALLOBJECTS(const FORMCONTEXT* ctx, PAGERECORD* page, const FORMRECT* rect, FORMRECT* out,
                                    uint16_t type) {
    if (!ctx || !page) return kBadParam;
    if (!is_page(page)) return kBadType;
    FORMRECT changed = empty_rect();
    bool matched = false;
    if (!rect) {
        for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) {
            if (!type_matches(o, type)) continue;
            o->flags1 |= FH1_SELECTED;
            rect_union(changed, span(o));
            matched = true;
        }
    } else {
        FORMRECT in{start_x(ctx, rect->left), start_y(ctx, rect->top), end_x(ctx, rect->right),
                    end_y(ctx, rect->bottom)};
        // FH1_COPYMARK marks objects already toggled with a place, so later members of that place
        // are not toggled back. It is cleared before and after.
        for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) o->flags1 &= uint8_t(~FH1_COPYMARK);
        for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) {
            if (!type_matches(o, type) || (o->flags1 & FH1_COPYMARK)) continue;
            FORMRECT s = span(o);
            if (s.left < in.left || s.top < in.top || s.right > in.right || s.bottom > in.bottom) continue;
            matched = true;
            std::vector<FORMOBJECT*> place;
            if (is_member(o))
                for (DATAOBJECT* d : place_objects(static_cast<DATAOBJECT*>(o))) place.push_back(d);
            if (place.empty()) place.push_back(o);
            bool on = !(o->flags1 & FH1_SELECTED);
            for (FORMOBJECT* x : place) {
                if (on)
                    x->flags1 |= FH1_SELECTED;
                else
                    x->flags1 &= uint8_t(~FH1_SELECTED);
                x->flags1 |= FH1_COPYMARK;
                rect_union(changed, span(x));
            }
        }
        for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) o->flags1 &= uint8_t(~FH1_COPYMARK);
    }
    recompute_selection(page);
    if (out) {
        // An empty change is reported as a left edge of kEmptyEdge in caller units.
        if (is_empty(changed))
            *out = {out_x(ctx, kEmptyEdge), 0, 0, 0};
        else
            RECTTOUNIT(ctx, &changed, out);
    }
    return matched ? 0 : kNone;
}

QX_EXPORT uint16_t DESELECTALL(PAGERECORD* page) {
    if (!page) return kBadParam;
    if (!is_page(page)) return kBadType;
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) o->flags1 &= uint8_t(~FH1_SELECTED);
    page->selection = empty_rect();
    return 0;
}

QX_EXPORT uint16_t GETOBJSELECT(const FORMOBJECT* object) {
    if (!object) return kBadParam;
    return (object->flags1 & FH1_SELECTED) ? kYes : kNo;
}

QX_EXPORT uint16_t GETSELECTRECT(const FORMCONTEXT* ctx, PAGERECORD* page, FORMRECT* out) {
    if (!ctx || !page || !out) return kBadParam;
    if (!is_page(page)) return kBadType;
    if (is_empty(page->selection)) return kNone;
    return RECTTOUNIT(ctx, &page->selection, out);
}

QX_EXPORT uint16_t GETSELHANDLERECT(const FORMCONTEXT* ctx, PAGERECORD* page, FORMRECT* out) {
    if (!ctx || !page || !out) return kBadParam;
    if (!is_page(page)) return kBadType;
    FORMOBJECT* only = nullptr;
    int count = 0;
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o))
        if (o->flags1 & FH1_SELECTED) {
            only = o;
            ++count;
        }
    // A single selected line or ellipse returns its own rect with a distinct code, so handles
    // follow its shape.
    if (count == 1 && only->type == FT_LINE) {
        RECTTOUNIT(ctx, &only->rect, out);
        return kLineHandles;
    }
    if (count == 1 && only->type == FT_ELLIPSE) {
        RECTTOUNIT(ctx, &only->rect, out);
        return kEllipseHandles;
    }
    return GETSELECTRECT(ctx, page, out);
}

// A null rect clears the area. Otherwise each of the four signed values replaces its edge, and a
// negative value leaves that edge alone.
QX_EXPORT uint16_t SETDIRTYRECT(const FORMCONTEXT* ctx, PAGERECORD* page, const int16_t* rect) {
    if (!ctx || !page) return kBadParam;
    if (!is_page(page)) return kBadType;
    if (!rect) {
        page->redraw = empty_rect();
        return 0;
    }
    if (rect[0] >= 0) page->redraw.left = start_x(ctx, uint16_t(rect[0]));
    if (rect[1] >= 0) page->redraw.top = start_y(ctx, uint16_t(rect[1]));
    if (rect[2] >= 0) page->redraw.right = end_x(ctx, uint16_t(rect[2]));
    if (rect[3] >= 0) page->redraw.bottom = end_y(ctx, uint16_t(rect[3]));
    return 0;
}

QX_EXPORT uint16_t GETDIRTYRECT(const FORMCONTEXT* ctx, PAGERECORD* page, FORMRECT* out, uint16_t clear) {
    if (!ctx || !page || !out) return kBadParam;
    if (!is_page(page)) return kBadType;
    if (page->redraw.left > kMaxCoord - 1) return kNone;
    RECTTOUNIT(ctx, &page->redraw, out);
    if (clear) page->redraw = empty_rect();
    return 0;
}

QX_EXPORT uint16_t MAKEDIRTY(FORMHEAD* object, uint16_t flag) {
    if (!object) return kBadParam;
    if (object->type != FT_PAGE && object->type != FT_SBAR && !is_object_type(object->type)) return kBadType;
    // With flag set, a data object marks every place. One with no membership marks itself and
    // returns kDbMissing.
    if (flag && is_data(object)) {
        if (!is_member(object)) {
            mark_dirty(object);
            return kDbMissing;
        }
        std::vector<DATAOBJECT*> place = place_objects(static_cast<DATAOBJECT*>(object));
        if (place.empty()) mark_dirty(object);
        for (DATAOBJECT* d : place) mark_dirty(d);
        return 0;
    }
    mark_dirty(object);
    return 0;
}

// Bars are searched first, from last to first, only for kAnyType with no start or a bar start.
// Objects follow, backward by default or forward with 0x01, starting after start. With 0x10 only
// start itself is tested. Objects with dmode 0x0400 need option 0x04, and negative coordinates
// clamp to 0.
QX_EXPORT FORMHEAD* FINDOBJ(const FORMCONTEXT* ctx, PAGERECORD* page, int16_t x, int16_t y, uint16_t type,
                            FORMHEAD* start, uint16_t options) {
    if (!ctx || !page || !is_page(page)) return nullptr;
    if (type == 0xEFFF) return last_obj(page);
    uint16_t px = start_x(ctx, uint16_t(x < 0 ? 0 : x));
    uint16_t py = start_y(ctx, uint16_t(y < 0 ? 0 : y));
    bool start_is_bar = start && start->type == FT_SBAR;
    if (type == kAnyType && (!start || start_is_bar)) {
        SBARRECORD* s = start_is_bar ? rec<SBARRECORD>(start->link.prev) : rec<SBARRECORD>(page->sbars.last);
        for (; s; s = rec<SBARRECORD>(s->link.prev)) {
            bool hit = (options & 0x02) ? (s->rect.left == px && s->rect.top == py) : in_rect(s->rect, px, py);
            if (hit && s->rect.left <= kMaxCoord) return s;
        }
    }
    bool forward = options & 0x01;
    FORMOBJECT* o;
    if (start && !start_is_bar) {
        auto* so = static_cast<FORMOBJECT*>(start);
        o = (options & 0x10) ? so : forward ? next_obj(so) : prev_obj(so);
    } else {
        o = forward ? first_obj(page) : last_obj(page);
    }
    for (; o; o = forward ? next_obj(o) : prev_obj(o)) {
        if (type_matches(o, type) && (!(o->dmode & 0x0400) || (options & 0x04)) && object_hit(ctx, o, px, py, options))
            return o;
        if (options & 0x10) break;
    }
    return nullptr;
}
