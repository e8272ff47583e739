// Creating and copying objects, reading an object's attributes into a
// context, and the simple accessors and walks.
#include <cstring>

#include "form_internal.h"
#include "qx/export.h"

using namespace qxform;

namespace {

// A null pointer counts as not a page, so callers may pass an unchecked page pointer.
bool is_page(const FORMHEAD* p) { return p && p->type == FT_PAGE; }

// Rank of an object on a page that ranks by class: 0 for ellipses, else 1 +
// the position of its class in the ranking (7 when not named).
int rank_of(const PAGERECORD* p, const FORMOBJECT* o) {
    int cls;
    switch (o->type) {
        case FT_ELLIPSE: return 0;
        // A rectangle takes class 1 only when the low three bits of its dmode equal 4; every other
        // rectangle shares class 0.
        case FT_RECTANGLE: cls = ((o->dmode & 0x0007) == 0x0004) ? 1 : 0; break;
        case FT_LINE: cls = 2; break;
        case FT_IMAGE: cls = 3; break;
        case FT_LABEL: cls = 4; break;
        // All data types share class 5, and any type not named above falls to class 6.
        default: cls = is_data_type(o->type) ? 5 : 6;
    }
    // ranking holds six class numbers in rank order. With ranking {3,0,1,2,4,5}, a line (class 2)
    // matches at i=3 and ranks 4. A class that appears nowhere ranks 7, after every ranked one.
    for (int i = 0; i < 6; ++i)
        if (p->ranking[i] == cls) return 1 + i;
    return 7;
}

// Walks back from the object's predecessor past every object of higher rank, then moves the object
// to just after the first one ranked at or below it. When none is found it passes nullptr. Objects
// of equal rank stay ahead of the new one.
void place_by_rank(PAGERECORD* p, FORMOBJECT* o) {
    int r = rank_of(p, o);
    FORMOBJECT* at = prev_obj(o);
    while (at && rank_of(p, at) > r) at = prev_obj(at);
    LISTMOVEAFTER(&p->objects, node(o), at ? node(at) : nullptr);
}

// The rectangle of a new object from the caller's x, y, w, h.
FORMRECT new_rect(const FORMCONTEXT* ctx, uint16_t type, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    FORMRECT r;
    // Lines convert each axis as a pair through line_axis with that axis's ppi; all other types
    // convert start and end edges separately.
    if (type == FT_LINE) {
        line_axis(ctx->unit_mode, ctx->ppi_x, x, w, &r.left, &r.right);
        line_axis(ctx->unit_mode, ctx->ppi_y, y, h, &r.top, &r.bottom);
        return r;
    }
    r.left = start_x(ctx, x);
    r.top = start_y(ctx, y);
    // A width w covers x..x+w-1, so the end edge converts the last covered coordinate: x=10, w=5
    // converts 14. A zero width or height gives an extent of one unit past the start edge instead
    // of an empty rectangle.
    r.right = w ? end_x(ctx, uint16_t(x + w - 1)) : uint16_t(r.left + 1);
    r.bottom = h ? end_y(ctx, uint16_t(y + h - 1)) : uint16_t(r.top + 1);
    return r;
}

// Allocates a data object with room for the context's field_extra host bytes after the record and
// fills it from the context's current settings. On any failure it frees what it built and returns
// the error with *out untouched.
uint16_t build_data(const FORMCONTEXT* ctx, FORMRECORD* f, uint16_t type, const ADDOBJPARAMS* params,
                    DATAOBJECT** out) {
    uint8_t font = font_index(f, &ctx->font);
    // A font that cannot be entered in the form's table is reported as kNoMemory.
    if (font == kNoFont) return kNoMemory;
    const char* field = params ? params->text : nullptr;
    size_t field_len = field ? std::strlen(field) : 0;
    // The field name length is checked before anything is allocated, so this failure needs no
    // cleanup.
    if (field_len > kMaxName) return kTooLong;
    auto* d = static_cast<DATAOBJECT*>(alloc(f, sizeof(DATAOBJECT) + ctx->field_extra));
    if (!d) return kNoMemory;
    d->type = type;
    d->flags1 = ctx->field_extra ? FH1_HOSTEXTRA : 0;
    d->flags2 = FH2_DATA;
    d->extra_bytes = ctx->field_extra;
    d->dmode = ctx->dmode;
    d->pen = ctx->pen;
    d->paper = ctx->paper;
    d->outline = ctx->outline;
    d->alignment = ctx->alignment;
    d->attr = ctx->text_attr;
    d->point_size = ctx->point_size;
    d->font = font;
    d->data_number = params ? params->word2 : 0;
    // A zero number from params, or any number when the form auto-numbers, is replaced by one past
    // the form's highest data number: highest 12 gives 13.
    if (!d->data_number || (f->env & FENV_AUTONUMBER)) d->data_number = uint16_t(highest_data_number(f) + 1);
    // Report forms, and calls without params, always get element -1.
    d->element = (params && !(f->flags & FF_REPORT)) ? int16_t(params->word1) : int16_t(-1);
    uint16_t r = 0;
    if (field_len) {
        // One block of field_len+2 bytes holds the field name, one byte after it, and the file
        // name at block+field_len+1. 'Qty' takes 5 bytes, with file_name at offset 4.
        char* block = static_cast<char*>(alloc(f, field_len + 2));
        if (!block) r = kNoMemory;
        else {
            std::memcpy(block, field, field_len);
            d->field_name = block;
            d->file_name = block + field_len + 1;
        }
    }
    // Lists and combos need a default list, and a combo also needs an edit part with style 4. Each
    // step runs only if every earlier step succeeded.
    if (!r && (type == FT_LIST || type == FT_COMBO)) r = list_make_default(f, d);
    if (!r && type == FT_COMBO) {
        d->combo_style = 0x0004;
        r = combo_edit_make(f, d);
    }
    // The same free_owned-then-release pair unwinds every failed object in this file.
    if (r) {
        free_owned(d);
        release(d);
        return r;
    }
    *out = d;
    return 0;
}

}  // namespace

// Creates an object on a page from the context's current settings. It links the object last, or
// moves it to its rank position, then names it and sends kOpCreated. If any step after linking
// fails, the object is unlinked and freed again. On success it stores the object in params->object
// when params is given and marks the form modified.
QX_EXPORT uint16_t ADDOBJECT(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t type, int16_t x, int16_t y, int16_t w,
                             int16_t h, ADDOBJPARAMS* params, const char* name) {
    if (!ctx || !page) return kBadParam;
    if (!is_page(page) || !is_object_type(type)) return kBadType;
    size_t name_len = name ? std::strlen(name) : 0;
    if (name_len > kMaxName) return kTooLong;
    // Negative coordinates and sizes clamp to 0 before conversion: x=-5, w=20 becomes x=0, w=20.
    uint16_t ux = uint16_t(x < 0 ? 0 : x), uy = uint16_t(y < 0 ? 0 : y);
    uint16_t uw = uint16_t(w < 0 ? 0 : w), uh = uint16_t(h < 0 ? 0 : h);
    coverage_clear(page);
    FORMRECORD* f = page->form;
    FORMRECT rect = new_rect(ctx, type, ux, uy, uw, uh);
    FORMOBJECT* o = nullptr;
    uint16_t placement = 0;
    switch (type) {
        case FT_RECTANGLE:
        case FT_ELLIPSE: {
            auto* s = static_cast<SHAPEOBJECT*>(alloc(f, sizeof(SHAPEOBJECT)));
            if (!s) return kNoMemory;
            s->pen = ctx->pen;
            s->paper = ctx->paper;
            s->outline = ctx->outline;
            s->line_style = ctx->line_style;
            s->pattern = ctx->pattern;
            s->step = ctx->step;
            if (type == FT_RECTANGLE) {
                s->section1 = ctx->section1;
                s->section2 = ctx->section2;
            }
            o = s;
            break;
        }
        case FT_LINE: {
            auto* l = static_cast<LINEOBJECT*>(alloc(f, sizeof(LINEOBJECT)));
            if (!l) return kNoMemory;
            l->pen = ctx->pen;
            l->paper = ctx->paper;
            l->width = ctx->line_style;
            o = l;
            break;
        }
        case FT_LABEL: {
            uint8_t font = font_index(f, &ctx->font);
            const char* text = params && params->text ? params->text : "";
            size_t len = std::strlen(text);
            // An over-long text is reported as kNoMemory, the same as a font that cannot be added;
            // a null text gives an empty label.
            if (font == kNoFont || len > kMaxLabelText) return kNoMemory;
            auto* l = static_cast<LABELOBJECT*>(alloc(f, sizeof(LABELOBJECT)));
            if (!l) return kNoMemory;
            // Nothing else owns the bare record yet, so it is released here when the text copy
            // fails.
            if (!(l->data = copy_text(f, text, len))) {
                release(l);
                return kNoMemory;
            }
            l->text_len = uint16_t(len);
            l->font = font;
            l->pen = ctx->pen;
            l->paper = ctx->paper;
            l->point_size = ctx->point_size;
            l->attr = ctx->text_attr;
            l->alignment = ctx->alignment;
            // For labels, word2 carries placement bits. Bit 0 re-places the label at the converted
            // start point, and bit 1 fits its height once it is linked.
            placement = params ? params->word2 : 0;
            o = l;
            break;
        }
        case FT_IMAGE: {
            auto* img = static_cast<IMAGEOBJECT*>(alloc(f, sizeof(IMAGEOBJECT)));
            if (!img) return kNoMemory;
            img->image_options = params ? params->word2 : 0;
            o = img;
            break;
        }
        default: {
            DATAOBJECT* d = nullptr;
            // build_data has already freed its own work when it fails, so the error is returned as
            // is.
            if (uint16_t r = build_data(ctx, f, type, params, &d)) return r;
            o = d;
        }
    }
    // Every case either sets o or returns, so o is non-null here. The shared header fields are
    // filled once for all types.
    o->type = type;
    o->rect = rect;
    o->dmode = ctx->dmode;
    o->page = page;
    o->serial = new_serial(f);
    if (type == FT_LABEL && (placement & 0x0001))
        place_label_at(ctx, static_cast<LABELOBJECT*>(o), start_x(ctx, ux), start_y(ctx, uy));
    if (type == FT_IMAGE) {
        auto* img = static_cast<IMAGEOBJECT*>(o);
        const char* file = params ? params->text : nullptr;
        if (file && file[0]) {
            // An image that fails to load is freed before it is ever linked. A null or empty file
            // name gives an empty image.
            if (uint16_t r = image_load(ctx, img, file, img->image_options)) {
                free_owned(img);
                release(img);
                return r;
            }
        } else {
            image_empty(img);
        }
    }
    // The object always goes last first. Pages that rank by class then move it into rank position;
    // only unranked pages open undo entry 4.
    link_last(page, o);
    mark_dirty(o);
    if (page->flags2 & FH2_RANKING)
        place_by_rank(page, o);
    else
        undo_open(page, 4);
    if (type == FT_LABEL && (placement & 0x0002)) fit_label_height(ctx, static_cast<LABELOBJECT*>(o));
    if (DATAOBJECT* d = as_data(o)) {
        if (type == FT_LIST || type == FT_COMBO) list_layout(ctx, d);
        text_box_lines(ctx, d);
    }
    // Naming comes after linking, so a name failure and a notify failure take the same unwind path
    // below. A failed notify also flags the object FH1_NONOTIFY.
    uint16_t r = set_name(o, name, name_len);
    if (!r) {
        r = notify(ctx, o, kOpCreated);
        if (r) o->flags1 |= FH1_NONOTIFY;
    }
    if (r) {
        // The undo entry for this serial is dropped and the object marked dirty while still
        // linked, before it is unlinked and freed.
        undo_forget(page, o->serial);
        mark_dirty(o);
        unlink(page, o);
        free_owned(o);
        release(o);
        return r;
    }
    if (params) params->object = o;
    mark_modified(f);
    return 0;
}

// Copies an object's fixed-size record to the end of a target page, which may belong to another
// form. Option 0x01 gives a data copy the context's field_extra host bytes, and needs ctx. Option
// 0x02 also copies the source's host bytes, and 0x04 renumbers the copy. The memcpy duplicates
// pointer fields, not what they point at, and the copy is flagged FH2_SHARED.
QX_EXPORT uint16_t COPYOBJECT(FORMCONTEXT* ctx, PAGERECORD* source_page, FORMOBJECT* object, PAGERECORD* target,
                              uint16_t options, FORMOBJECT** out) {
    // *out is cleared first, so every early return leaves it null.
    if (out) *out = nullptr;
    if (!object || !target || ((options & 0x01) && !ctx)) return kBadParam;
    if (!is_page(target) || !is_object_type(object->type)) return kBadType;
    FORMRECORD* tf = target->form;
    // The source form comes from source_page when that is a page; otherwise it comes from the
    // object itself.
    FORMRECORD* sf = source_page && is_page(source_page) ? source_page->form : form_of(object);
    DATAOBJECT* sd = as_data(object);
    uint16_t extra = 0;
    if (sd && (options & 0x01)) extra = ctx->field_extra;
    size_t base = record_size(object->type);
    auto* c = static_cast<FORMOBJECT*>(alloc(tf, base + extra));
    if (!c) return kNoMemory;
    std::memcpy(static_cast<void*>(c), static_cast<const void*>(object), base);
    // The copied list links still point into the source page's list, so they are cleared before
    // link_last.
    c->link.next = c->link.prev = nullptr;
    if (DATAOBJECT* cd = as_data(c)) {
        cd->extra_bytes = extra;
        if (extra)
            cd->flags1 |= FH1_HOSTEXTRA;
        else
            cd->flags1 &= uint8_t(~FH1_HOSTEXTRA);
        if (extra && (options & 0x02) && (sd->flags1 & FH1_HOSTEXTRA)) {
            // Copies the smaller of the two sizes: a source with 8 host bytes and a context with
            // 16 copies 8.
            uint16_t n = sd->extra_bytes < extra ? sd->extra_bytes : extra;
            std::memcpy(reinterpret_cast<char*>(cd) + base, reinterpret_cast<const char*>(sd) + base, n);
        }
        if (options & 0x04) cd->data_number = uint16_t(highest_data_number(tf) + 1);
    }
    c->flags2 |= FH2_SHARED;
    c->serial = new_serial(tf);
    // Font numbers index each form's own table. Across forms, the source font is looked up and
    // re-added to the target, and a source index with no font becomes kNoFont.
    if (sf != tf) {
        if (uint8_t* font = font_of(c)) {
            FORMFONT* ft = font_at(sf, *font);
            *font = ft ? font_index(tf, ft->face, ft->pitch_family, ft->charset, ft->outline) : kNoFont;
        }
    }
    coverage_clear(target);
    link_last(target, c);
    mark_dirty(c);
    recompute_selection(target);
    mark_modified(tf);
    if (out) {
        // A copy handed back to the caller is flagged FH1_NONOTIFY; the copy is never notified
        // here.
        c->flags1 |= FH1_NONOTIFY;
        *out = c;
    }
    return 0;
}

// Loads an object's drawing settings into the context, so that a following ADDOBJECT reproduces
// its look. Each type copies its own fields and picks a mask of the dmode bits it owns. Only those
// bits of ctx->dmode are replaced, and the rest keep their earlier values.
QX_EXPORT uint16_t SETFORMCONTEXT(FORMCONTEXT* ctx, FORMRECORD* form, FORMHEAD* object) {
    if (!ctx || !object) return kBadParam;
    if (!form) form = form_of(object);
    // Face, pitch, charset and device are copied only when the index names a font of the form.
    // Size, attribute and alignment are set either way.
    auto take_font = [&](uint8_t index, uint16_t size, uint8_t attr, uint8_t align) {
        if (FORMFONT* ft = font_at(form, index)) {
            copy_field(ctx->font.face, ft->face);
            ctx->font.pitch_family = ft->pitch_family;
            ctx->font.charset = ft->charset;
            ctx->font.device = ft->outline;
        }
        ctx->point_size = size;
        ctx->text_attr = attr;
        ctx->alignment = align;
    };
    uint16_t mask = 0, options = 0;
    switch (object->type) {
        case FT_PAGE: {
            auto* p = static_cast<PAGERECORD*>(object);
            mask = 0x0001;
            // A page supplies only dmode bit 0, taken from bit 0 of its background, and its
            // background colour becomes the pen.
            options = (p->background & 0x01) ? 0x0001 : 0;
            ctx->pen = p->bg_colour;
            break;
        }
        case FT_RECTANGLE:
        case FT_ELLIPSE: {
            auto* s = static_cast<SHAPEOBJECT*>(object);
            ctx->pen = s->pen;
            ctx->paper = s->paper;
            ctx->outline = s->outline;
            ctx->line_style = s->line_style;
            ctx->pattern = s->pattern;
            ctx->step = s->step;
            if (object->type == FT_RECTANGLE) {
                ctx->section1 = s->section1;
                ctx->section2 = s->section2;
            }
            mask = object->type == FT_RECTANGLE ? 0x05F7 : 0x05E7;
            options = s->dmode;
            break;
        }
        case FT_LINE: {
            auto* l = static_cast<LINEOBJECT*>(object);
            ctx->pen = l->pen;
            ctx->paper = l->paper;
            ctx->line_style = l->width;
            mask = 0x0521;
            options = l->dmode;
            break;
        }
        case FT_IMAGE:
            mask = 0x1508;
            options = static_cast<FORMOBJECT*>(object)->dmode;
            break;
        case FT_LABEL: {
            auto* l = static_cast<LABELOBJECT*>(object);
            ctx->pen = l->pen;
            ctx->paper = l->paper;
            take_font(l->font, l->point_size, l->attr, l->alignment);
            ctx->step = 2;
            mask = 0x05E7;
            options = l->dmode;
            break;
        }
        default: {
            DATAOBJECT* d = as_data(object);
            if (!d) return kBadType;
            ctx->pen = d->pen;
            ctx->paper = d->paper;
            ctx->outline = d->outline;
            take_font(d->font, d->point_size, d->attr, d->alignment);
            switch (d->type) {
                case FT_COMMAND:
                    // A command's step depends on data flag 0x0004: 2 when it is set, 3 when it is
                    // not.
                    ctx->step = (d->data_flags & 0x0004) ? 2 : 3;
                    mask = 0x0F27;
                    break;
                case FT_TEXTBOX:
                    ctx->step = 2;
                    mask = 0x0DEF;
                    break;
                case FT_LIST:
                case FT_COMBO: mask = 0x0F07; break;
                default: mask = 0x0D23;
            }
            options = d->dmode;
        }
    }
    // With ctx->dmode 0xFFFF, a line's mask 0x0521 and line dmode 0x0001, the result is (0xFFFF &
    // 0xFADE) | 0x0001 = 0xFADF.
    ctx->dmode = uint16_t((ctx->dmode & ~mask) | (options & mask));
    return 0;
}

QX_EXPORT uint16_t GETOBJECTTYPE(const FORMHEAD* object) { return object ? object->type : 0; }

QX_EXPORT const char* GETOBJECTTEXT(const FORMHEAD* object) {
    // Only labels carry text here; the pointer is the label's data, with its length in text_len.
    if (!object || object->type != FT_LABEL) return nullptr;
    return static_cast<const char*>(object->data);
}

QX_EXPORT uint16_t GETOBJECTRECT(const FORMCONTEXT* ctx, FORMHEAD* object, FORMRECT* out) {
    if (!ctx || !object || !out) return kBadParam;
    // Status bars keep their rectangle in their own record type, so they are handled before the
    // object-type check rejects them.
    if (object->type == FT_SBAR) return RECTTOUNIT(ctx, &static_cast<SBARRECORD*>(object)->rect, out);
    if (!is_object_type(object->type)) return kBadType;
    return RECTTOUNIT(ctx, &static_cast<FORMOBJECT*>(object)->rect, out);
}

QX_EXPORT uint16_t SETOBJECTRECT(const FORMCONTEXT* ctx, FORMHEAD* object, const FORMRECT* rect) {
    if (!ctx || !object || !rect) return kBadParam;
    if (!is_object_type(object->type)) return kBadType;
    auto* o = static_cast<FORMOBJECT*>(object);
    UNITTORECT(ctx, rect, &o->rect);
    coverage_clear(o->page);
    mark_modified(form_of(o));
    return 0;
}

// Mode 1 gives the first object, 2 the last, 4 the one after object and 8 the one before. Any
// other mode is kBadType, and running off either end or an empty page gives kNone.
QX_EXPORT uint16_t GETFORMOBJECT(PAGERECORD* page, uint16_t mode, FORMOBJECT* object, FORMOBJECT** out) {
    if (!page || !out) return kBadParam;
    *out = nullptr;
    switch (mode) {
        case 1: *out = first_obj(page); break;
        case 2: *out = last_obj(page); break;
        case 4:
            if (!object) return kBadParam;
            *out = next_obj(object);
            break;
        case 8:
            if (!object) return kBadParam;
            *out = prev_obj(object);
            break;
        default: return kBadType;
    }
    return *out ? 0 : kNone;
}

// The context is not used; the object's page pointer is returned as stored.
QX_EXPORT uint16_t GETOBJECTPAGE(const FORMCONTEXT*, FORMHEAD* object, PAGERECORD** out) {
    if (!object || !out) return kBadParam;
    *out = object->page;
    return 0;
}

QX_EXPORT uint16_t GETOBJFORM(FORMHEAD* object, FORMRECORD** out) {
    if (!object || !out) return kBadParam;
    *out = nullptr;
    uint16_t t = object->type;
    // Forms, pages, detail blocks, status bars and page objects are accepted; any other type is
    // kBadType with *out left null.
    if (t != FT_FORM && t != FT_PAGE && t != FT_DETAIL && t != FT_SBAR && !is_object_type(t)) return kBadType;
    *out = form_of(object);
    return 0;
}

QX_EXPORT uint16_t GETOBJECTCOUNT(PAGERECORD* page) {
    return page && page->type == FT_PAGE ? uint16_t(page->objects.count) : 0;
}

QX_EXPORT uint16_t SETOBJUDATA(FORMHEAD* object, uint32_t value) {
    if (!object) return kBadParam;
    // Status bars are refused for user data both when setting and when reading it.
    if (object->type == FT_SBAR) return kBadType;
    object->user_data = value;
    return 0;
}

QX_EXPORT uint16_t GETOBJUDATA(FORMHEAD* object, uint32_t* out) {
    if (!object || !out) return kBadParam;
    if (object->type == FT_SBAR) return kBadType;
    *out = object->user_data;
    return 0;
}
