// Form contexts: the host's procedures, resolution, unit mode and the
// current attributes that new objects take and that can be applied to the
// selected objects of a page.
#include <cstring>

#include "form_internal.h"
#include "qx/export.h"

using namespace qxform;

namespace {

// Defaults of a new context, given as requests to apply_dmode and apply_textattr rather than as
// stored values.
constexpr uint32_t kNewContextDmode = 0xA9AAA9;
constexpr uint16_t kNewContextText = 0x006A;

// Applies a change to every selected object of a page that takes it, inside
// an undo step of kind 1. `apply` returns true when the object took it.
template <class F>
uint16_t apply_to_selection(const FORMCONTEXT* ctx, PAGERECORD* page, F apply) {
    if (!page || page->type != FT_PAGE || is_empty(page->selection)) return 0;
    if (uint16_t r = undo_open(page, 1)) return r;
    bool relabelled = false;
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) {
        if (!(o->flags1 & FH1_SELECTED)) continue;
        // The area taken before the change is added to the page's dirty area so what the object
        // covered is redrawn; the coverage list is cleared so it is built again from the changed
        // attributes.
        FORMRECT before = redraw_area(o);
        if (!apply(o, relabelled)) continue;
        add_dirty(page, before);
        mark_dirty(o);
        coverage_clear(page);
    }
    (void)ctx;
    // Labels whose line breaks were refitted set `relabelled`, and the selection is recomputed
    // once after the loop.
    if (relabelled) recompute_selection(page);
    // The form is marked modified even when no selected object took the change.
    mark_modified(page->form);
    return 0;
}

uint16_t set_colour(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t index, uint8_t FORMCONTEXT::*field,
                    uint8_t* (*of)(FORMOBJECT*)) {
    if (!ctx) return kBadParam;
    // Only the index's low byte is kept: 300 is stored as 44, in the context and in every object
    // that takes it.
    uint8_t v = uint8_t(index);
    ctx->*field = v;
    return apply_to_selection(ctx, page, [&](FORMOBJECT* o, bool&) {
        uint8_t* p = of(o);
        // Objects without that colour byte, and images, are skipped.
        if (!p || o->type == FT_IMAGE) return false;
        *p = v;
        return true;
    });
}

uint16_t get_byte(const FORMCONTEXT* ctx, uint16_t* out, uint8_t FORMCONTEXT::*field) {
    if (!ctx || !out) return kBadParam;
    *out = ctx->*field;
    return 0;
}

bool is_shape(const FORMOBJECT* o) { return o->type == FT_RECTANGLE || o->type == FT_ELLIPSE; }

}  // namespace

// Returns null without a heap or when the sub-heap cannot allocate.
QX_EXPORT FORMCONTEXT* GETFORMCONTEXT(const FORMCONTEXT* tmpl, SUBHEAP heap) {
    if (!heap) return nullptr;
    void* p = nullptr;
    if (SUBHEAPALLOC(heap, sizeof(FORMCONTEXT), &p) != SUBHEAP_OK || !p) return nullptr;
    auto* c = static_cast<FORMCONTEXT*>(p);
    if (tmpl) {
        // A template is copied byte for byte, callbacks, palette and resolution included.
        std::memcpy(static_cast<void*>(c), tmpl, sizeof *c);
        return c;
    }
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    // A fresh context is zeroed, then takes the screen resolution, unit mode 1, a 10 point size
    // and the default colours, styles and text attributes.
    c->ppi_x = screen_ppi_x();
    c->ppi_y = screen_ppi_y();
    c->unit_mode = 1;
    c->dmode = apply_dmode(0, kNewContextDmode);
    c->point_size = 10;
    c->pen = 1;
    c->paper = 0;
    c->outline = 2;
    c->line_style = 1;
    c->pattern = 0;
    c->step = 3;
    apply_textattr(&c->text_attr, &c->alignment, kNewContextText);
    return c;
}

// The context goes back through SUBHEAPFREE and must not be used afterwards.
QX_EXPORT uint16_t RELEASEFORMCONTEXT(FORMCONTEXT* ctx) {
    if (!ctx) return kBadParam;
    SUBHEAPFREE(ctx);
    return 0;
}

// Slots 1 to 4 hold the get-data, owner-draw, notify and host-data procedures, each cast to its
// own type; any other slot returns kBadType and nothing is stored.
QX_EXPORT uint16_t SETFORMCALLBACK(FORMCONTEXT* ctx, FORMPROC proc, uint16_t slot) {
    if (!ctx) return kBadParam;
    switch (slot) {
        case 1: ctx->get_data = reinterpret_cast<FORMGETDATAPROC>(proc); break;
        case 2: ctx->owner_draw = reinterpret_cast<FORMOWNERDRAWPROC>(proc); break;
        case 3: ctx->notify = reinterpret_cast<FORMOBJNOTIFYPROC>(proc); break;
        case 4: ctx->host_data = reinterpret_cast<FORMHOSTDATAPROC>(proc); break;
        default: return kBadType;
    }
    return 0;
}

// An unknown slot returns null, just as an empty one does.
QX_EXPORT FORMPROC GETFORMCALLBACK(const FORMCONTEXT* ctx, uint16_t slot) {
    if (!ctx) return nullptr;
    switch (slot) {
        case 1: return reinterpret_cast<FORMPROC>(ctx->get_data);
        case 2: return reinterpret_cast<FORMPROC>(ctx->owner_draw);
        case 3: return reinterpret_cast<FORMPROC>(ctx->notify);
        case 4: return reinterpret_cast<FORMPROC>(ctx->host_data);
        default: return nullptr;
    }
}

// Stored without any check on the byte count.
QX_EXPORT uint16_t SETFIELDEXTRA(FORMCONTEXT* ctx, uint16_t bytes) {
    if (!ctx) return kBadParam;
    ctx->field_extra = bytes;
    return 0;
}

QX_EXPORT uint16_t GETFIELDEXTRA(const FORMCONTEXT* ctx) { return ctx ? ctx->field_extra : 0; }

// A resolution of 0 would make every inward conversion divide by zero: it is
// refused and the old values stay.
QX_EXPORT uint16_t SETFORMASPECT(FORMCONTEXT* ctx, uint16_t ppi_x, uint16_t ppi_y) {
    if (!ctx || !ppi_x || !ppi_y) return kBadParam;
    // Resolutions above 3000 are clamped: 4800 becomes 3000.
    ctx->ppi_x = ppi_x > 3000 ? 3000 : ppi_x;
    ctx->ppi_y = ppi_y > 3000 ? 3000 : ppi_y;
    return 0;
}

QX_EXPORT uint16_t GETFORMASPECT(const FORMCONTEXT* ctx, uint16_t* ppi_x, uint16_t* ppi_y) {
    if (!ctx) return kBadParam;
    if (ppi_x) *ppi_x = ctx->ppi_x;
    if (ppi_y) *ppi_y = ctx->ppi_y;
    return 0;
}

QX_EXPORT uint16_t SETFORMUNITS(FORMCONTEXT* ctx, uint16_t mode) {
    // Only modes 1 to 4 are accepted; any other leaves the mode unchanged.
    if (!ctx || mode < 1 || mode > 4) return kBadParam;
    ctx->unit_mode = mode;
    return 0;
}

QX_EXPORT uint16_t GETFORMUNITS(const FORMCONTEXT* ctx, uint16_t* mode) {
    if (!ctx || !mode) return kBadParam;
    *mode = ctx->unit_mode;
    return 0;
}

// Only stored in the context; no object is touched.
QX_EXPORT uint16_t SETFORMPALETTE(FORMCONTEXT* ctx, qxplat::HPALETTE palette) {
    if (!ctx) return kBadParam;
    ctx->palette = palette;
    return 0;
}

QX_EXPORT uint16_t SETFORMFONT(FORMCONTEXT* ctx, PAGERECORD* page, const FONTLISTENTRY* font, uint16_t size) {
    if (!ctx) return kBadParam;
    // A null font or one with an empty face name leaves the context's font as it is, so only the
    // size can change.
    bool has_font = font && font->face[0];
    if (has_font) {
        copy_field(ctx->font.face, font->face);
        ctx->font.pitch_family = font->pitch_family;
        ctx->font.charset = font->charset;
        ctx->font.device = font->device ? 1 : 0;
    }
    // Sizes above 255 are clamped to 255, and 0 keeps the current size.
    if (size > 255) size = 255;
    if (size) ctx->point_size = size;
    if (!page || page->type != FT_PAGE) return 0;
    // Without a new font, kNoFont tells the objects to keep their font index.
    uint8_t index = has_font ? font_index(page->form, &ctx->font) : kNoFont;
    return apply_to_selection(ctx, page, [&](FORMOBJECT* o, bool& relabelled) {
        uint8_t* f = font_of(o);
        // Objects without a font byte are skipped. A label's line break is always refitted; other
        // objects recount their text lines only when the size really changed, and lists and combo
        // boxes are always laid out again.
        if (!f) return false;
        uint16_t* s = size_of(o);
        bool size_changed = size && *s != size;
        if (size) *s = size;
        if (index != kNoFont) *f = index;
        if (o->type == FT_LABEL) {
            fit_label_break(ctx, static_cast<LABELOBJECT*>(o));
            relabelled = true;
        } else {
            auto* d = static_cast<DATAOBJECT*>(o);
            if (size_changed) text_box_lines(ctx, d);
            if (d->type == FT_LIST || d->type == FT_COMBO) list_layout(ctx, d);
        }
        return true;
    });
}

QX_EXPORT uint16_t GETFORMFONT(const FORMCONTEXT* ctx, FONTLISTENTRY* font, uint16_t* size) {
    if (!ctx) return kBadParam;
    if (font) {
        std::memcpy(font->face, ctx->font.face, sizeof font->face);
        font->pitch_family = ctx->font.pitch_family;
        font->charset = ctx->font.charset;
        font->device = ctx->font.device;
    }
    if (size) *size = ctx->point_size;
    return 0;
}

QX_EXPORT uint16_t SETFORMDMODE(FORMCONTEXT* ctx, PAGERECORD* page, uint32_t request) {
    if (!ctx) return kBadParam;
    ctx->dmode = apply_dmode(ctx->dmode, request);
    // Every selected object takes the request, whatever its type.
    return apply_to_selection(ctx, page, [&](FORMOBJECT* o, bool&) {
        o->dmode = apply_dmode(o->dmode, request);
        return true;
    });
}

// The stored mode is turned back into a request before it is returned.
QX_EXPORT uint32_t GETFORMDMODE(const FORMCONTEXT* ctx) { return ctx ? dmode_request(ctx->dmode) : 0; }

QX_EXPORT uint16_t SETFORMPEN(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t index) {
    return set_colour(ctx, page, index, &FORMCONTEXT::pen, pen_of);
}
QX_EXPORT uint16_t SETFORMPAPER(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t index) {
    return set_colour(ctx, page, index, &FORMCONTEXT::paper, paper_of);
}
QX_EXPORT uint16_t SETFORMOUTLINE(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t index) {
    return set_colour(ctx, page, index, &FORMCONTEXT::outline, outline_of);
}
QX_EXPORT uint16_t GETFORMPEN(const FORMCONTEXT* ctx, uint16_t* out) { return get_byte(ctx, out, &FORMCONTEXT::pen); }
QX_EXPORT uint16_t GETFORMPAPER(const FORMCONTEXT* ctx, uint16_t* out) {
    return get_byte(ctx, out, &FORMCONTEXT::paper);
}
QX_EXPORT uint16_t GETFORMOUTLINE(const FORMCONTEXT* ctx, uint16_t* out) {
    return get_byte(ctx, out, &FORMCONTEXT::outline);
}

QX_EXPORT uint16_t SETFORMPATTERN(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t pattern) {
    if (!ctx) return kBadParam;
    // Patterns above 15 return kNone and change neither the context nor any object; only
    // rectangles and ellipses take a pattern.
    if (pattern > 15) return kNone;
    ctx->pattern = uint8_t(pattern);
    return apply_to_selection(ctx, page, [&](FORMOBJECT* o, bool&) {
        if (!is_shape(o)) return false;
        static_cast<SHAPEOBJECT*>(o)->pattern = uint8_t(pattern);
        return true;
    });
}

QX_EXPORT uint16_t SETFORMLINE(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t style) {
    if (!ctx) return kBadParam;
    if (style > 20) return kNone;
    ctx->line_style = uint8_t(style);
    // Shapes take the value as their line style and lines as their width; other objects are
    // skipped.
    return apply_to_selection(ctx, page, [&](FORMOBJECT* o, bool&) {
        if (is_shape(o))
            static_cast<SHAPEOBJECT*>(o)->line_style = uint8_t(style);
        else if (o->type == FT_LINE)
            static_cast<LINEOBJECT*>(o)->width = uint8_t(style);
        else
            return false;
        return true;
    });
}

QX_EXPORT uint16_t SETFORMSTEP(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t step) {
    if (!ctx) return kBadParam;
    // Steps above 20 return kNone; only rectangles and ellipses take a step.
    if (step > 20) return kNone;
    ctx->step = uint8_t(step);
    return apply_to_selection(ctx, page, [&](FORMOBJECT* o, bool&) {
        if (!is_shape(o)) return false;
        static_cast<SHAPEOBJECT*>(o)->step = uint8_t(step);
        return true;
    });
}

QX_EXPORT uint16_t GETFORMPATTERN(const FORMCONTEXT* ctx, uint16_t* out) {
    return get_byte(ctx, out, &FORMCONTEXT::pattern);
}
QX_EXPORT uint16_t GETFORMLINE(const FORMCONTEXT* ctx, uint16_t* out) {
    return get_byte(ctx, out, &FORMCONTEXT::line_style);
}
QX_EXPORT uint16_t GETFORMSTEP(const FORMCONTEXT* ctx, uint16_t* out) { return get_byte(ctx, out, &FORMCONTEXT::step); }

QX_EXPORT uint16_t SETFORMSECTION(FORMCONTEXT* ctx, PAGERECORD* page, int16_t value1, int16_t value2) {
    if (!ctx) return kBadParam;
    // A negative value leaves that half of the context as it is, but rectangles, and only
    // rectangles, receive both context values: with section1 at 3, a call with -1 and 5 gives each
    // selected rectangle 3 and 5.
    if (value1 >= 0) ctx->section1 = uint16_t(value1);
    if (value2 >= 0) ctx->section2 = uint16_t(value2);
    return apply_to_selection(ctx, page, [&](FORMOBJECT* o, bool&) {
        if (o->type != FT_RECTANGLE) return false;
        auto* s = static_cast<SHAPEOBJECT*>(o);
        s->section1 = ctx->section1;
        s->section2 = ctx->section2;
        return true;
    });
}

QX_EXPORT uint16_t GETFORMSECTION(const FORMCONTEXT* ctx, uint16_t* value1, uint16_t* value2) {
    if (!ctx) return kBadParam;
    if (value1) *value1 = ctx->section1;
    if (value2) *value2 = ctx->section2;
    return 0;
}

QX_EXPORT uint16_t SETFORMTEXTATTR(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t request) {
    if (!ctx) return kBadParam;
    // The request changes the context's attribute and alignment bytes, then each selected
    // object's.
    apply_textattr(&ctx->text_attr, &ctx->alignment, request);
    return apply_to_selection(ctx, page, [&](FORMOBJECT* o, bool& relabelled) {
        uint8_t* attr = attr_of(o);
        if (!attr) return false;
        uint8_t old = *attr;
        apply_textattr(attr, align_of(o), request);
        // A label's line break is refitted only when its attribute byte changed; a change of
        // alignment alone does not refit it.
        if (o->type == FT_LABEL && *attr != old) {
            fit_label_break(ctx, static_cast<LABELOBJECT*>(o));
            relabelled = true;
        }
        return true;
    });
}

QX_EXPORT uint16_t GETFORMTEXTATTR(const FORMCONTEXT* ctx) {
    return ctx ? textattr_request(ctx->text_attr, ctx->alignment) : 0;
}

// A null context or a zero value returns 0 without converting.
QX_EXPORT uint16_t XTOUNIT(const FORMCONTEXT* ctx, uint16_t value) { return ctx && value ? out_x(ctx, value) : 0; }
QX_EXPORT uint16_t YTOUNIT(const FORMCONTEXT* ctx, uint16_t value) { return ctx && value ? out_y(ctx, value) : 0; }
QX_EXPORT uint16_t UNITTOX(const FORMCONTEXT* ctx, uint16_t value) { return ctx && value ? start_x(ctx, value) : 0; }
QX_EXPORT uint16_t UNITTOY(const FORMCONTEXT* ctx, uint16_t value) { return ctx && value ? start_y(ctx, value) : 0; }

QX_EXPORT uint16_t UNITTORECT(const FORMCONTEXT* ctx, const FORMRECT* src, FORMRECT* dst) {
    if (!ctx || !src || !dst) return kBadParam;
    // Left and top go inward through start_x and start_y, right and bottom through end_x and
    // end_y, while the outward conversion uses out_x and out_y for all four edges.
    FORMRECT r{start_x(ctx, src->left), start_y(ctx, src->top), end_x(ctx, src->right), end_y(ctx, src->bottom)};
    *dst = r;
    return 0;
}

QX_EXPORT uint16_t RECTTOUNIT(const FORMCONTEXT* ctx, const FORMRECT* src, FORMRECT* dst) {
    if (!ctx || !src || !dst) return kBadParam;
    FORMRECT r{out_x(ctx, src->left), out_y(ctx, src->top), out_x(ctx, src->right), out_y(ctx, src->bottom)};
    *dst = r;
    return 0;
}
