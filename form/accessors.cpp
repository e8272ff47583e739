// Object property accessors: one property of an object (or of a page or a
// form) read or changed; a change marks the object's area for redrawing and
// the form modified.
#include <algorithm>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "render.h"

namespace qxform {
namespace {

// Kinds a check refuses.
enum : uint16_t { NO_FORM = 0x1, NO_PAGE = 0x2, NO_BAR = 0x4 };

// Accepts forms, pages and bars unless the matching bit of `refuse` is set, and plain objects
// whose type lies in one of the two ranges. It returns 0 on acceptance, kBadParam for null and
// kBadType otherwise. For example, a page checked with NO_FORM | NO_BAR passes, while a form
// checked the same way is refused.
uint16_t check(const FORMHEAD* h, uint16_t refuse) {
    if (!h) return kBadParam;
    if (h->type == FT_FORM) return (refuse & NO_FORM) ? kBadType : 0;
    if (h->type == FT_PAGE) return (refuse & NO_PAGE) ? kBadType : 0;
    if (h->type == FT_SBAR) return (refuse & NO_BAR) ? kBadType : 0;
    if ((h->type >= FT_RECTANGLE && h->type <= FT_TEXTBOX) || (h->type >= FT_DETAIL && h->type <= FT_COMBO)) return 0;
    return kBadType;
}

// Stores the object in `out` only on success, so callers must not read `out` after a nonzero
// return. Forms, pages, bars and objects that is_data rejects all give kBadType.
uint16_t check_data(FORMHEAD* h, DATAOBJECT** out) {
    if (uint16_t e = check(h, NO_FORM | NO_PAGE | NO_BAR)) return e;
    if (!is_data(h)) return kBadType;
    *out = static_cast<DATAOBJECT*>(h);
    return 0;
}

// A context at the screen's resolution for laying out labels.
FORMCONTEXT screen_context() {
    FORMCONTEXT c{};
    c.ppi_x = screen_ppi_x();
    c.ppi_y = screen_ppi_y();
    c.unit_mode = 1;
    return c;
}

// Method 1 calls fit_label_measure and method 2 calls fit_label_break, both in a screen-resolution
// context; any other value leaves the label's layout as it is.
void lay_out_label(LABELOBJECT* l, uint16_t method) {
    FORMCONTEXT c = screen_context();
    if (method == 1) fit_label_measure(&c, l);
    else if (method == 2) fit_label_break(&c, l);
}

// Marks the object's current area for redrawing and its form as modified. Setters that change an
// object's extent also mark the area before the change, so both the old and the new area are
// redrawn.
void changed(FORMOBJECT* o) {
    mark_dirty(o);
    mark_modified(form_of(o));
}

// An object with no page gets no undo step, yet the setters still change it.
void open_undo(FORMOBJECT* o, uint16_t kind) {
    if (o->page) undo_open(o->page, kind);
}

// A `size` of 0 copies all `len` bytes; otherwise at most `size` bytes are copied, and a NUL is
// written after the last byte copied. Example: len 10 with size 4 copies 4 bytes and writes the
// NUL at out[4].
void copy_out(const char* t, size_t len, char* out, uint16_t size) {
    size_t n = len;
    if (size > 0 && size < n) n = size;
    std::memcpy(out, t, n);
    out[n] = 0;
}

// A null text measures 0, and a negative length means the text runs to its NUL.
size_t measured(const char* t, int16_t len) { return !t ? 0 : len < 0 ? std::strlen(t) : size_t(len); }

// The colour slot `which` of an object (1 pen, 2 paper, 3 outline).
uint16_t colour_slot(FORMOBJECT* o, uint16_t which, uint8_t** field) {
    // Lines have only a pen and labels have no outline. Slot 6 is refused as kBadType, and every
    // other unknown slot as kBadParam.
    switch (which) {
        case 1:
            *field = pen_of(o);
            break;
        case 2:
            if (o->type == FT_LINE) return kBadParam;
            *field = paper_of(o);
            break;
        case 3:
            if (o->type == FT_LINE || o->type == FT_LABEL) return kBadParam;
            *field = outline_of(o);
            break;
        case 6:
            return kBadType;
        default:
            return kBadParam;
    }
    // A null field means the object's type has no such slot, which is reported as kBadType.
    return *field ? 0 : kBadType;
}

}  // namespace
}  // namespace qxform

using namespace qxform;

// Accepts labels and data objects only. The attribute and alignment are changed on copies, so the
// label branch can tell whether the attribute really changed before it lays the label out again.
QX_EXPORT uint16_t SETOBJTEXTATTR(FORMHEAD* h, uint16_t request, uint16_t layout) {
    if (!h) return kBadParam;
    if (h->type != FT_LABEL && !is_data(h)) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(h);
    open_undo(o, 1);
    uint8_t* attr = attr_of(o);
    uint8_t* align = align_of(o);
    // Marks the old area before anything changes, so a label that shrinks after re-layout still
    // has its former extent redrawn.
    mark_dirty(o);
    uint8_t a = *attr, al = align ? *align : 0;
    bool aligned = apply_textattr(&a, &al, request);
    // Labels keep their alignment in their own field and are re-laid out only when the attribute
    // differs. A selected label also has its page's selection recomputed, since its extent may
    // have changed.
    if (o->type == FT_LABEL) {
        auto* l = static_cast<LABELOBJECT*>(o);
        if (aligned) l->alignment = al;
        if (a != *attr) {
            *attr = a;
            lay_out_label(l, layout);
            mark_dirty(l);
            if (l->flags1 & FH1_SELECTED) recompute_selection(l->page);
        }
    } else {
        *attr = a;
        // For other data objects the attribute is always written, but the alignment only for text
        // boxes that have an alignment field.
        if (o->type == FT_TEXTBOX && aligned && align) *align = al;
    }
    // The form is marked modified even when the request changed nothing.
    mark_modified(form_of(o));
    return 0;
}

// Packs the attribute and the alignment into one request value; an object with no alignment field
// counts as alignment 0.
QX_EXPORT uint16_t GETOBJTEXTATTR(FORMHEAD* h, uint16_t* out) {
    if (!h || !out) return kBadParam;
    if (h->type != FT_LABEL && !is_data(h)) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(h);
    uint8_t* align = align_of(o);
    *out = textattr_request(*attr_of(o), align ? *align : 0);
    return 0;
}

QX_EXPORT uint16_t SETOBJCOLOUR(FORMHEAD* h, uint16_t which, uint16_t index) {
    // Slot 1 of a page is its background colour: the whole page is queued for redrawing and its
    // coverage is cleared. Any other slot on a page falls through to check, which refuses pages
    // with kBadType.
    if (h && h->type == FT_PAGE && which == 1) {
        auto* p = static_cast<PAGERECORD*>(h);
        p->bg_colour = uint8_t(index);
        add_dirty(p, {0, 0, p->width, p->height});
        coverage_clear(p);
        mark_modified(p->form);
        return 0;
    }
    if (uint16_t e = check(h, NO_FORM | NO_PAGE | NO_BAR)) return e;
    auto* o = static_cast<FORMOBJECT*>(h);
    uint8_t* field = nullptr;
    if (uint16_t e = colour_slot(o, which, &field)) return e;
    // The slot is validated before the undo step is opened, so a refused request leaves no undo
    // step. The index is stored in 8 bits, so 300 is kept as 44.
    open_undo(o, 1);
    *field = uint8_t(index);
    changed(o);
    return 0;
}

QX_EXPORT uint16_t GETOBJCOLOUR(FORMHEAD* h, uint16_t which, uint16_t* out) {
    // `out` is checked first, so a null `out` gives kBadParam even for a null or wrong-typed
    // object.
    if (!out) return kBadParam;
    if (h && h->type == FT_PAGE && which == 1) {
        *out = static_cast<PAGERECORD*>(h)->bg_colour;
        return 0;
    }
    if (uint16_t e = check(h, NO_FORM | NO_PAGE | NO_BAR)) return e;
    auto* o = static_cast<FORMOBJECT*>(h);
    uint8_t* field = nullptr;
    if (uint16_t e = colour_slot(o, which, &field)) return e;
    *out = *field;
    return 0;
}

// Lines accept only slot 1, their width. Rectangles and ellipses take slot 1 for line style, 2 for
// pattern and 3 for step.
QX_EXPORT uint16_t SETOBJSTYLE(FORMHEAD* h, uint16_t which, uint16_t value) {
    if (!h) return kBadParam;
    auto* o = static_cast<FORMOBJECT*>(h);
    bool shape = h->type == FT_RECTANGLE || h->type == FT_ELLIPSE;
    if (!shape && h->type != FT_LINE) return kBadType;
    if (which < 1 || which > 3) return kBadParam;
    if (h->type == FT_LINE && which != 1) return kBadType;
    // Slot 2 allows values up to 15, and slots 1 and 3 up to 20. A pattern of 16 is refused; a
    // line style of 16 is not.
    if (value > (which == 2 ? 15 : 20)) return kBadParam;
    open_undo(o, 1);
    // Marked before the change and again by changed after it, so both the old and the new drawing
    // are redrawn.
    mark_dirty(o);
    if (h->type == FT_LINE) {
        static_cast<LINEOBJECT*>(o)->width = uint8_t(value);
    } else {
        auto* x = static_cast<SHAPEOBJECT*>(o);
        (which == 1 ? x->line_style : which == 2 ? x->pattern : x->step) = uint8_t(value);
    }
    changed(o);
    return 0;
}

// Applies the same rules on type and slot as SETOBJSTYLE, without the value limits.
QX_EXPORT uint16_t GETOBJSTYLE(FORMHEAD* h, uint16_t which, uint16_t* out) {
    if (!h || !out) return kBadParam;
    bool shape = h->type == FT_RECTANGLE || h->type == FT_ELLIPSE;
    if (!shape && h->type != FT_LINE) return kBadType;
    if (which < 1 || which > 3) return kBadParam;
    if (h->type == FT_LINE) {
        if (which != 1) return kBadType;
        *out = static_cast<LINEOBJECT*>(h)->width;
        return 0;
    }
    auto* x = static_cast<SHAPEOBJECT*>(h);
    *out = which == 1 ? x->line_style : which == 2 ? x->pattern : x->step;
    return 0;
}

QX_EXPORT uint16_t SETOBJDMODE(FORMHEAD* h, uint32_t request) {
    // Forms and bars are refused. A page holds its mode in bit 0 of `background`; only that bit is
    // taken from apply_dmode's result, and the other bits are kept.
    if (uint16_t e = check(h, NO_FORM | NO_BAR)) return e;
    if (h->type == FT_PAGE) {
        auto* p = static_cast<PAGERECORD*>(h);
        uint8_t bg = uint8_t(apply_dmode(p->background, request) & 1);
        // The page is redrawn only when the bit flips, but the form is marked modified in either
        // case.
        if (bg != (p->background & 1)) {
            p->background = uint8_t((p->background & ~1) | bg);
            add_dirty(p, {0, 0, p->width, p->height});
        }
        mark_modified(p->form);
        return 0;
    }
    if (h->type == FT_DETAIL) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(h);
    uint16_t d = apply_dmode(o->dmode, request);
    // An unchanged mode returns before any undo step, redraw or modification mark.
    if (d == o->dmode) return 0;
    open_undo(o, 1);
    // Marked on both sides of the change, so the area is redrawn under the old and the new mode;
    // the page's coverage is then cleared.
    mark_dirty(o);
    o->dmode = d;
    mark_dirty(o);
    coverage_clear(o->page);
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t GETOBJDMODE(FORMHEAD* h, uint32_t* out) {
    // Unlike the setter, this accepts bars, which always report the fixed mode 7; detail objects
    // are refused. A null object is rejected before `out` is checked.
    if (uint16_t e = check(h, NO_FORM)) return e;
    if (!out) return kBadParam;
    if (h->type == FT_PAGE) *out = dmode_request(static_cast<PAGERECORD*>(h)->background & 1);
    else if (h->type == FT_SBAR) *out = dmode_request(7);
    else if (h->type == FT_DETAIL) return kBadType;
    else *out = dmode_request(static_cast<FORMOBJECT*>(h)->dmode);
    return 0;
}

QX_EXPORT uint16_t SETOBJSECTION(FORMHEAD* h, int16_t v1, int16_t v2) {
    // Rectangles only. A negative value keeps the current section: v1 = -1 with v2 = 5 leaves
    // section1 and sets section2 to 5. No undo step is opened, and nothing is marked when both
    // values already match.
    if (!h) return kBadParam;
    if (h->type != FT_RECTANGLE) return kBadType;
    auto* x = static_cast<SHAPEOBJECT*>(h);
    uint16_t n1 = v1 < 0 ? x->section1 : uint16_t(v1), n2 = v2 < 0 ? x->section2 : uint16_t(v2);
    if (n1 != x->section1 || n2 != x->section2) {
        x->section1 = n1, x->section2 = n2;
        changed(x);
    }
    return 0;
}

QX_EXPORT uint16_t GETOBJSECTION(FORMHEAD* h, uint16_t* v1, uint16_t* v2) {
    if (!h) return kBadParam;
    if (h->type != FT_RECTANGLE) return kBadType;
    // Either output may be null, but not both.
    if (!v1 && !v2) return kBadParam;
    auto* x = static_cast<SHAPEOBJECT*>(h);
    if (v1) *v1 = x->section1;
    if (v2) *v2 = x->section2;
    return 0;
}

QX_EXPORT uint16_t MODOBJXYWH(FORMCONTEXT* ctx, FORMHEAD* h, int16_t x, int16_t y, int16_t w, int16_t ht) {
    if (!ctx || !h) return kBadParam;
    if (uint16_t e = check(h, NO_FORM | NO_PAGE | NO_BAR)) return e;
    // Lines go through MODLINEXYXY, and details are refused. The current rectangle is read in the
    // context's units, so negative arguments keep those values.
    if (h->type == FT_LINE || h->type == FT_DETAIL) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(h);
    FORMRECT cur;
    RECTTOUNIT(ctx, &o->rect, &cur);
    int cx = x < 0 ? cur.left : x, cy = y < 0 ? cur.top : y;
    // Width and height count both edges: a rectangle from 10 to 19 has width 10.
    int cw = w < 0 ? cur.right - cur.left + 1 : w, ch = ht < 0 ? cur.bottom - cur.top + 1 : ht;
    // The end is the start plus the size minus 1, never less than the start, so x 10 with w 0 or 1
    // both give an end of 10. start_x and end_x then convert back from the context's units.
    FORMRECT r{start_x(ctx, uint16_t(cx)), start_y(ctx, uint16_t(cy)), end_x(ctx, uint16_t(std::max(cx + cw - 1, cx))),
               end_y(ctx, uint16_t(std::max(cy + ch - 1, cy)))};
    // Marks the old area before the rectangle is replaced.
    mark_dirty(o);
    o->rect = r;
    // Lists, combos and text boxes lay out their contents again for the new size before the new
    // area is marked.
    if (o->type == FT_LIST || o->type == FT_COMBO) list_layout(ctx, static_cast<DATAOBJECT*>(o));
    if (o->type == FT_TEXTBOX) text_box_lines(ctx, static_cast<DATAOBJECT*>(o));
    mark_dirty(o);
    coverage_clear(o->page);
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t MODLINEXYXY(FORMCONTEXT* ctx, FORMHEAD* h, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Lines only. The stored ends are converted to the context's units, and any negative argument
    // keeps that end. line_axis then stores each axis from its two ends. No undo step is opened.
    if (!ctx || !h) return kBadParam;
    if (h->type != FT_LINE) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(h);
    FORMRECT cur{out_x(ctx, o->rect.left), out_y(ctx, o->rect.top), out_x(ctx, o->rect.right), out_y(ctx, o->rect.bottom)};
    uint16_t a = x1 < 0 ? cur.left : uint16_t(x1), b = y1 < 0 ? cur.top : uint16_t(y1);
    uint16_t c = x2 < 0 ? cur.right : uint16_t(x2), d = y2 < 0 ? cur.bottom : uint16_t(y2);
    mark_dirty(o);
    line_axis(ctx->unit_mode, ctx->ppi_x, a, c, &o->rect.left, &o->rect.right);
    line_axis(ctx->unit_mode, ctx->ppi_y, b, d, &o->rect.top, &o->rect.bottom);
    mark_dirty(o);
    coverage_clear(o->page);
    mark_modified(form_of(o));
    return 0;
}

QX_EXPORT uint16_t SETOBJORDER(FORMHEAD* h, uint16_t number) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    FORMRECORD* f = form_of(d);
    // Zero is refused, and so is any number while the form has FENV_AUTONUMBER set. The form is
    // marked only when the number changes.
    if (!number || (f->env & FENV_AUTONUMBER)) return kBadParam;
    if (d->data_number != number) {
        d->data_number = number;
        mark_modified(f);
    }
    return 0;
}

QX_EXPORT uint16_t GETOBJORDER(FORMHEAD* h, uint16_t* out) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    if (!out) return kBadParam;
    *out = d->data_number;
    return 0;
}

QX_EXPORT uint16_t GETOBJCOUNT(FORMHEAD* h, uint32_t* out) {
    // Forms only; any other type gives kBadParam rather than kBadType. The count sums the object
    // counts of all pages.
    if (!h || !out || h->type != FT_FORM) return kBadParam;
    uint32_t n = 0;
    for (PAGERECORD* p = first_page(static_cast<FORMRECORD*>(h)); p; p = next_page(p)) n += p->objects.count;
    *out = n;
    return 0;
}

QX_EXPORT uint16_t SETOBJFONT(FORMHEAD* h, const FONTLISTENTRY* font, uint16_t size, uint16_t layout) {
    if (!h) return kBadParam;
    if (h->type != FT_LABEL && !is_data(h)) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(h);
    FORMRECORD* f = form_of(o);
    bool given = false;
    // A font is taken only when its face is non-empty. font_index gives its slot in the form's
    // table, and kNoFont is reported as kNoMemory. A size of 0 keeps the size, sizes above 255 are
    // stored as 255, and no undo step is opened.
    if (font && font->face[0]) {
        uint8_t i = font_index(f, font);
        if (i == kNoFont) return kNoMemory;
        *font_of(o) = i;
        given = true;
    }
    if (size) {
        *size_of(o) = std::min<uint16_t>(size, 255);
        given = true;
    }
    // Runs only when a font or size was given. List and combo contents are laid out again (with no
    // context) and the page's coverage is cleared, labels are re-laid out per `layout`, and the
    // area is marked before and after.
    if (given) {
        mark_dirty(o);
        if (o->type == FT_LIST || o->type == FT_COMBO) {
            list_layout(nullptr, static_cast<DATAOBJECT*>(o));
            coverage_clear(o->page);
        }
        if (o->type == FT_LABEL) lay_out_label(static_cast<LABELOBJECT*>(o), layout);
        mark_dirty(o);
    }
    // The form is marked modified even when neither a font nor a size was given.
    mark_modified(f);
    return 0;
}

QX_EXPORT uint16_t GETOBJFONT(FORMHEAD* h, FONTLISTENTRY* font, uint16_t* size) {
    if (!h) return kBadParam;
    if (h->type != FT_LABEL && !is_data(h)) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(h);
    if (font) {
        // Cleared first, so an index with no entry in the form's table yields an empty entry
        // rather than an error. The entry's device comes from the font's outline field.
        std::memset(font, 0, sizeof *font);
        if (FORMFONT* ft = font_at(form_of(o), *font_of(o))) {
            copy_field(font->face, ft->face);
            font->pitch_family = ft->pitch_family;
            font->charset = ft->charset;
            font->device = ft->outline;
        }
    }
    if (size) *size = *size_of(o);
    return 0;
}

QX_EXPORT uint16_t SETOBJSTRING(FORMHEAD* h, const char* text, int16_t length) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    // Any negative length is passed on as -1.
    return set_string(d, text, length < 0 ? -1 : length);
}

QX_EXPORT uint16_t GETOBJSTRING(FORMHEAD* h, char* out, uint16_t size) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    if (!out) return kBadParam;
    // The text is read from the object master_of returns, not from the object itself, and
    // kDbMissing is returned when there is none. A null string gives an empty result.
    DATAOBJECT* m = master_of(d);
    if (!m) return kDbMissing;
    copy_out(m->string ? m->string : "", m->string ? m->str_len : 0, out, size);
    return 0;
}

QX_EXPORT uint16_t SETOBJFORMULA(FORMHEAD* h, const char* text, int16_t length) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    return set_formula(d, text, length < 0 ? -1 : length);
}

QX_EXPORT uint16_t GETOBJFORMULA(FORMHEAD* h, char* out, uint16_t size) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    if (!out) return kBadParam;
    DATAOBJECT* m = master_of(d);
    if (!m) return kDbMissing;
    // The formula lives in the master's `data` block and is `formula_len` bytes long.
    const char* t = m->data ? static_cast<const char*>(m->data) : "";
    copy_out(t, m->data ? m->formula_len : 0, out, size);
    return 0;
}

QX_EXPORT uint16_t SETOBJTEXT(FORMHEAD* h, const char* text, int16_t length, uint16_t layout) {
    if (!h) return kBadParam;
    // Labels only. Empty text is refused, whether it is null, has length 0 or is an empty string
    // with a negative length; text beyond kMaxLabelText gives kTooLong.
    if (h->type != FT_LABEL) return kBadType;
    size_t n = measured(text, length);
    if (!n) return kBadParam;
    if (n > kMaxLabelText) return kTooLong;
    auto* l = static_cast<LABELOBJECT*>(h);
    // The copy is made before the old text is released, so a failed allocation leaves the label as
    // it was.
    char* block = copy_text(form_of(l), text, n);
    if (!block) return kNoMemory;
    // A block marked FH2_SHARED is not released here. The new block belongs to this label alone,
    // so the flag is cleared.
    if (!(l->flags2 & FH2_SHARED)) release(l->data);
    l->flags2 &= uint8_t(~FH2_SHARED);
    l->data = block;
    l->text_len = uint16_t(n);
    // Marked before layout and again by changed after it, covering both the old and the new
    // extent.
    mark_dirty(l);
    lay_out_label(l, layout);
    changed(l);
    return 0;
}

QX_EXPORT uint16_t GETOBJTEXT(FORMHEAD* h, char* out, uint16_t size) {
    if (!h) return kBadParam;
    if (h->type != FT_LABEL) return kBadType;
    // A size of 0 is refused here; copy_out would otherwise take it as no limit.
    if (!out || !size) return kBadParam;
    auto* l = static_cast<LABELOBJECT*>(h);
    const char* t = l->data ? static_cast<const char*>(l->data) : "";
    copy_out(t, l->data ? l->text_len : 0, out, size);
    return 0;
}

QX_EXPORT uint16_t SETOBJFLD(FORMHEAD* h, const char* name, int16_t element) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    return set_field_name(d, name, element);
}

QX_EXPORT uint16_t GETOBJFLD(FORMHEAD* h, char* out, int16_t* element) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    if (!out) return kBadParam;
    std::strcpy(out, d->field_name ? d->field_name : "");
    // The element reads -1 when the object has DF_MEMBER set or a non-empty file name; otherwise
    // it is the stored element.
    if (element)
        *element = (d->data_flags & DF_MEMBER) || (d->file_name && *d->file_name) ? int16_t(-1) : d->element;
    return 0;
}

QX_EXPORT uint16_t SETOBJFILE(FORMHEAD* h, const char* name) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    return set_file_name(d, name);
}

QX_EXPORT uint16_t GETOBJFILE(FORMHEAD* h, char* out) {
    DATAOBJECT* d = nullptr;
    if (uint16_t e = check_data(h, &d)) return e;
    if (!out) return kBadParam;
    std::strcpy(out, d->file_name ? d->file_name : "");
    return 0;
}

QX_EXPORT uint16_t SETOBJIMAGE(FORMCONTEXT* ctx, FORMHEAD* h, const char* file, uint16_t options) {
    if (!h) return kBadParam;
    if (h->type != FT_IMAGE) return kBadType;
    auto* img = static_cast<IMAGEOBJECT*>(h);
    // The old area is marked before loading. The coverage clear, redraw and modification mark
    // follow even when image_load fails, and its result is returned.
    mark_dirty(img);
    uint16_t r = image_load(ctx, img, file, options);
    coverage_clear(img->page);
    changed(img);
    return r;
}

QX_EXPORT uint16_t GETOBJIMAGE(FORMHEAD* h, char* out, uint16_t size, uint16_t* options) {
    if (!h) return kBadParam;
    if (h->type != FT_IMAGE) return kBadType;
    auto* img = static_cast<IMAGEOBJECT*>(h);
    // `out` may be null when only the options are wanted, and a size of 0 is refused only when
    // `out` is given. The name returned is the directory followed by the file.
    if (out) {
        if (!size) return kBadParam;
        std::string all = std::string(img->directory) + img->file;
        copy_out(all.c_str(), all.size(), out, size);
    }
    if (options) *options = img->image_options;
    return 0;
}

QX_EXPORT uint16_t OBJTOFRONT(FORMHEAD* h) {
    if (uint16_t e = check(h, NO_FORM | NO_PAGE | NO_BAR)) return e;
    auto* o = static_cast<FORMOBJECT*>(h);
    // Detail objects and objects without a page are refused. An object already last in the page's
    // order is at the front, so nothing is done.
    if (o->type == FT_DETAIL || !o->page) return kBadType;
    if (o == last_obj(o->page)) return 0;
    return restack(o->page, true, o);
}

QX_EXPORT uint16_t OBJTOBACK(FORMHEAD* h) {
    if (uint16_t e = check(h, NO_FORM | NO_PAGE | NO_BAR)) return e;
    auto* o = static_cast<FORMOBJECT*>(h);
    if (o->type == FT_DETAIL || !o->page) return kBadType;
    // The first object is already at the back, so nothing is done.
    if (o == first_obj(o->page)) return 0;
    return restack(o->page, false, o);
}

QX_EXPORT uint16_t GETZORDER(FORMHEAD* h, uint16_t* out) {
    if (uint16_t e = check(h, NO_FORM | NO_PAGE | NO_BAR)) return e;
    if (!out) return kBadParam;
    auto* o = static_cast<FORMOBJECT*>(h);
    // position_of signals "not found" with ~0u; an object without a page is treated the same way
    // and gives kBadType. The position is stored in 16 bits.
    uint32_t at = o->page ? position_of(o->page, o) : ~0u;
    if (at == ~0u) return kBadType;
    *out = uint16_t(at);
    return 0;
}

QX_EXPORT uint16_t GETOBJPAGE(FORMHEAD* h, PAGERECORD** out) {
    if (uint16_t e = check(h, NO_FORM | NO_PAGE | NO_BAR)) return e;
    if (!out) return kBadParam;
    *out = h->page;
    return 0;
}

QX_EXPORT uint16_t SETREFRESHMETHOD(FORMHEAD* h, uint16_t method) {
    if (!h) return kBadParam;
    if (h->type != FT_PAGE) return kBadType;
    // Only methods 0 and 1 are accepted, and the form is not marked modified.
    if (method > 1) return kBadParam;
    static_cast<PAGERECORD*>(h)->refresh = uint8_t(method);
    return 0;
}

QX_EXPORT uint16_t GETREFRESHMETHOD(FORMHEAD* h, uint16_t* out) {
    if (!h) return kBadParam;
    if (h->type != FT_PAGE) return kBadType;
    if (!out) return kBadParam;
    *out = static_cast<PAGERECORD*>(h)->refresh;
    return 0;
}
