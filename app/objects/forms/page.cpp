// The class Page: one page of an open form, its size, colour, palette,
// dirty rectangle and refresh style, and making it the current page.
#include <cstring>

#include "formview/formview.h"
#include "ports/windows.h"
#include "objects/core/array.h"
#include "objects/forms/forms.h"
#include "objects/forms/names.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

namespace {

// Reaches the page object behind an OBJECT through dynamic_cast, which gives null for any other
// class; palette_access checks that result, while the members below assume the object is a page.
PAGEOBJ* P(OBJECT* o) { return dynamic_cast<PAGEOBJ*>(o); }
// A page reaches its instance, and the instance's context, through the form that owns it; either
// is null when the page has no form or the form has no instance.
FORMINSTANCE* instance_of(OBJECT* o) {
    FORMOBJECTREC* f = owning_form(o);
    return f ? f->instance : nullptr;
}
FORMCONTEXT* ctx(OBJECT* o) {
    FORMINSTANCE* i = instance_of(o);
    return i ? i->context : nullptr;
}

// ---- Palette ----

uint16_t palette_index(OBARGS* args, int32_t* index) {
    // Palette subscripts are one-based, 1 to 256, and exactly one is needed.
    if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
    if (!value_int(&args->values[0], index) || *index < 1 || *index > 256) return msg::kArrayPropertyInvalidSubscript;
    return 0;
}

uint16_t palette_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    PAGEOBJ* p = P(owner);
    if (!p || !p->page) return msg::kInternalError;
    int32_t index = 1;
    switch (request) {
        // Reading the whole array with no subscript gives the first entry, since index starts at
        // 1.
        case AR_COUNT: return int_value(value, 256);
        case AR_READWHOLE:
        case AR_READ: {
            if (request == AR_READ)
                if (uint16_t err = palette_index(args, &index)) return err;
            uint32_t colour = 0;
            // The language's subscript is one-based and the page's palette is zero-based, so
            // subscript 1 reads entry 0.
            if (uint16_t err = GETPAGECOLOUR(p->page, static_cast<uint16_t>(index - 1), &colour)) return err;
            return long_value(value, static_cast<int32_t>(colour & ~0x02000000u));
        }
        case AR_WRITE: {
            if (uint16_t err = palette_index(args, &index)) return err;
            int32_t colour = 0;
            if (!value_int(value, &colour)) return msg::kDataTypesDontMatch;
            const auto c = static_cast<uint32_t>(colour);
            // A written colour is split into bits 16 to 23 and the low 16 bits: 0x00123456 becomes
            // 0x12 and 0x3456.
            return SETPAGECOLOUR(p->page, static_cast<uint16_t>(index - 1), static_cast<uint16_t>((c >> 16) & 0xFF),
                                 static_cast<uint16_t>(c & 0xFFFF));
        }
        default: return ARRAYMEMBERERROR(request);
    }
}

// ---- Members ----

uint16_t set_palette_method(OBARGS* args, OBJECT* o) {
    // Takes an entry 0 to 255 and three components of 0 to 255; the fourth goes alone and the
    // second and third are packed low and high, so (5, 10, 20, 30) sets entry 5 with 30 and 10
    // plus 20 times 256, that is 5130.
    if (args->count != 4) return msg::kMethodArgumentCountMismatch;
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        if (uint16_t err = ARGLONG(args, i, &v[i])) return err;
    if (v[0] < 0 || v[0] > 255) return msg::kInvalidSubscriptForArray;
    for (int i = 1; i < 4; ++i)
        if (v[i] < 0 || v[i] > 255) return msg::kNumberOutOfRange;
    args->result.type = DML_EMPTY;
    return SETPAGECOLOUR(P(o)->page, static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[3]),
                         static_cast<uint16_t>(v[1] | (v[2] << 8)));
}

uint16_t set_dirty_rect_method(OBARGS* args, OBJECT* o) {
    if (args->count > 4) return msg::kMethodArgumentCountMismatch;
    PAGEOBJ* p = P(o);
    FORMCONTEXT* c = ctx(o);
    args->result.type = DML_EMPTY;
    // With no arguments the whole page is marked dirty.
    if (args->count == 0) {
        FORMRECT total{};
        if (uint16_t err = GETTOTALRECT(c, p->page, &total)) return err;
        const int16_t r[4] = {int16_t(total.left), int16_t(total.top), int16_t(total.right), int16_t(total.bottom)};
        return SETDIRTYRECT(c, p->page, r);
    }
    int32_t corners[4];
    FORMRECT now{};
    int32_t first = 0;
    if (uint16_t err = ARGLONG(args, 0, &first)) return err;
    // Unset corners keep the page's current dirty rectangle; if there is none they all take the
    // first argument, so (10, 20) on a clean page gives 10, 20, 10, 10.
    if (GETDIRTYRECT(c, p->page, &now, 0) == 0) {
        corners[0] = now.left, corners[1] = now.top, corners[2] = now.right, corners[3] = now.bottom;
    } else {
        corners[0] = corners[1] = corners[2] = corners[3] = first;
    }
    for (int i = 0; i < args->count; ++i)
        if (uint16_t err = ARGLONG(args, i, &corners[i])) return err;
    int16_t r[4];
    for (int i = 0; i < 4; ++i) {
        // Each corner must be 0 to 32767 to fit the signed 16-bit rectangle.
        if (corners[i] < 0 || corners[i] > 32767) return msg::kInvalidParameter;
        r[i] = static_cast<int16_t>(corners[i]);
    }
    return SETDIRTYRECT(c, p->page, r);
}

uint16_t make_current(OBJECT* o) {
    FORMINSTANCE* i = instance_of(o);
    PAGEOBJ* p = P(o);
    if (!i) return msg::kInternalError;
    // The page is switched to only if it isn't current already.
    if (i->current_page != p->page) {
        if (uint16_t err = SETFORMPAGE(i, p->page, 1)) return err;
    }
    WINDOWCONTEXT* w = i->shown_in_window ? i->owner : nullptr;
    // Only a window in form view, judged by the low byte of its view, is redrawn; a report form,
    // with no window, just changes page.
    if (w && (w->view & 0xFF) == WCV_FORM) {
        MAKEDIRTY(p->page, 1);
        return OBFORMREDRAW(o);
    }
    return 0;
}

uint16_t set_active_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    return make_current(o);
}

uint16_t show_method(OBARGS* args, OBJECT* o) {
    // Takes up to two steps, each defaulting to 1 and each required to be at least 1.
    if (args->count > 2) return msg::kMethodArgumentCountMismatch;
    int32_t v = 1, h = 1;
    if (args->count >= 1)
        if (uint16_t err = ARGLONG(args, 0, &v)) return err;
    if (args->count >= 2)
        if (uint16_t err = ARGLONG(args, 1, &h)) return err;
    if (v < 1 || h < 1) return msg::kInvalidParameter;
    args->result.type = DML_EMPTY;
    FORMINSTANCE* i = instance_of(o);
    if (!i) return msg::kInternalError;
    if (i->current_page != P(o)->page)
        if (uint16_t err = SETFORMPAGE(i, P(o)->page, 1)) return err;
    // Scrolling belongs to the data window, which keeps no scroll steps for forms yet.
    WINDOWCONTEXT* w = i->shown_in_window ? i->owner : nullptr;
    if (w && (w->view & 0xFF) != WCV_FORM) {
        // CURWINDOW points at the form's window only for the view change and is then restored for
        // the caller.
        WINDOWCONTEXT* saved = CURWINDOW;
        CURWINDOW = w;
        qx::host::set_view_mode(WCV_FORM);
        CURWINDOW = saved;
    }
    return OBFORMREDRAW(o);
}

uint16_t get_back_visible(DMLVALUE* out, OBJECT* o) {
    uint32_t d = 0;
    if (uint16_t err = GETOBJDMODE(P(o)->page, &d)) return err;
    // Bit 0 of the draw mode tells whether the background is drawn; setting writes mode 1 for true
    // and 2 for false.
    return bool_value(out, d & 1);
}
uint16_t set_back_visible(const DMLVALUE* v, OBJECT* o) {
    if (uint16_t err = SETOBJDMODE(P(o)->page, v->v.i16 ? 1 : 2)) return err;
    return OBFORMREDRAW(o);
}
uint16_t get_back_color(DMLVALUE* out, OBJECT* o) {
    uint16_t c = 0;
    if (uint16_t err = GETOBJCOLOUR(P(o)->page, 1, &c)) return err;
    return int_value(out, c);
}
uint16_t set_back_color(const DMLVALUE* v, OBJECT* o) {
    if (uint16_t err = SETOBJCOLOUR(P(o)->page, 1, static_cast<uint16_t>(v->v.i16))) return err;
    return OBFORMREDRAW(o);
}

uint16_t get_width(DMLVALUE* out, OBJECT* o) {
    uint16_t w = 0, h = 0;
    if (uint16_t err = GETPAGESIZE(ctx(o), P(o)->page, &w, &h)) return err;
    return int_value(out, w);
}
uint16_t get_height(DMLVALUE* out, OBJECT* o) {
    uint16_t w = 0, h = 0;
    if (uint16_t err = GETPAGESIZE(ctx(o), P(o)->page, &w, &h)) return err;
    return int_value(out, h);
}
uint16_t set_width(const DMLVALUE* v, OBJECT* o) {
    if (uint16_t err = SETPAGESIZE(ctx(o), P(o)->page, static_cast<uint16_t>(v->v.i16), 0)) return err;
    return OBFORMREDRAW(o);
}
uint16_t set_height(const DMLVALUE* v, OBJECT* o) {
    if (uint16_t err = SETPAGESIZE(ctx(o), P(o)->page, 0, static_cast<uint16_t>(v->v.i16))) return err;
    return OBFORMREDRAW(o);
}

// A page with no instance reports 0 tab stops.
uint16_t get_tab_count(DMLVALUE* out, OBJECT* o) {
    FORMINSTANCE* i = instance_of(o);
    uint16_t n = 0;
    if (i) GETDATACOUNT(i->form, P(o)->page, &n);
    return int_value(out, n);
}

uint16_t get_number(DMLVALUE* out, OBJECT* o) {
    FORMINSTANCE* i = instance_of(o);
    if (!i) return msg::kInternalError;
    PAGERECORD* page = nullptr;
    int16_t n = 1;
    // Pages are counted from 1 in the form's order, mode 1 giving the first and mode 4 the next,
    // so the third page is 3; a page not found in its own form is an internal error.
    for (SELECTPAGE(i->form, nullptr, 1, 0, &page); page; SELECTPAGE(i->form, page, 4, 0, &page), ++n)
        if (page == P(o)->page) return int_value(out, n);
    return msg::kInternalError;
}

uint16_t get_active(DMLVALUE* out, OBJECT* o) {
    FORMINSTANCE* i = instance_of(o);
    return bool_value(out, i && i->current_page == P(o)->page);
}

template <int Corner>
uint16_t get_dirty(DMLVALUE* out, OBJECT* o) {
    FORMRECT r{};
    // A page with no dirty rectangle reports -1 for every corner.
    if (GETDIRTYRECT(ctx(o), P(o)->page, &r, 0)) return int_value(out, -1);
    const uint16_t c[4] = {r.left, r.top, r.right, r.bottom};
    return int_value(out, c[Corner]);
}
template <int Corner>
uint16_t set_dirty(const DMLVALUE* v, OBJECT* o) {
    FORMCONTEXT* c = ctx(o);
    PAGEOBJ* p = P(o);
    // A negative value clears the dirty rectangle; otherwise the other corners keep their values,
    // or all start at the new value on a clean page.
    if (v->v.i16 < 0) return SETDIRTYRECT(c, p->page, nullptr);
    FORMRECT r{};
    int16_t corners[4];
    if (GETDIRTYRECT(c, p->page, &r, 0) == 0) {
        corners[0] = int16_t(r.left), corners[1] = int16_t(r.top), corners[2] = int16_t(r.right),
        corners[3] = int16_t(r.bottom);
    } else {
        corners[0] = corners[1] = corners[2] = corners[3] = v->v.i16;
    }
    corners[Corner] = v->v.i16;
    return SETDIRTYRECT(c, p->page, corners);
}

uint16_t get_refresh_style(DMLVALUE* out, OBJECT* o) {
    uint16_t m = 0;
    if (uint16_t err = GETREFRESHMETHOD(P(o)->page, &m)) return err;
    // Only refresh styles 0 and 1 are reported; any other stored value is an error.
    if (m > 1) return msg::kInvalidParameter;
    return int_value(out, m);
}
uint16_t set_refresh_style(const DMLVALUE* v, OBJECT* o) {
    if (v->v.i16 < 0 || v->v.i16 > 1) return msg::kInvalidParameter;
    return SETREFRESHMETHOD(P(o)->page, static_cast<uint16_t>(v->v.i16));
}

uint16_t get_count(DMLVALUE* out, OBJECT* o) { return int_value(out, GETOBJECTCOUNT(P(o)->page)); }

// ---- Class operations ----

OBJECT* construct_page(OBJECT* owner, OBCLASSDESC* desc) {
    auto* p = new PAGEOBJ(owner, desc);
    // The slot array is sized from the class before the palette array is put in slot 0; if that
    // fails the half-made page is destroyed and null is returned.
    p->slots.assign(desc->slot_count, nullptr);
    if (OBCREATESLOTARRAY(0, palette_access, p)) {
        p->Destroy(1);
        return nullptr;
    }
    return p;
}

uint16_t create_named(const char* name, OBJECT* owner, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    *out = nullptr;
    FORMOBJECTREC* form = as_form(owner);
    // Pages made by name from a form go into that form's instance; a form with no instance can't
    // take one.
    if (!form || !form->instance) return msg::kInternalError;
    return OBADDPAGE(form->instance, name, out);
}
uint16_t create_new(OBJECT** out, OBCLASSDESC*) {
    *out = nullptr;
    FORMINSTANCE* i = current_instance();
    // A page made with no owner goes into the current form, and fails if no form is loaded.
    if (!i) return msg::kNoFormLoaded;
    return OBADDPAGE(i, nullptr, out);
}

}  // namespace

// Unlinking on destruction keeps the page's record from leading back to a freed object.
PAGEOBJ::~PAGEOBJ() { forget_udata(this); }

uint16_t PAGEOBJ::Remove() {
    const bool only = home && home->entries.size() == 1;
    FORMOBJECTREC* form = owning_form(this);
    FORMCONTEXT* c = form && form->instance ? form->instance->context : nullptr;
    // The object may go with the drop: the form is reached before.
    if (uint16_t err = DROPOBJECT(c, page)) return err;
    if (form) OBFORMREDRAW(form);
    return only ? msg::kCantRemoveObject : 0;
}

// Renaming goes through the page's record, so the form library's name check and rename steps run
// as for any record.
uint16_t PAGEOBJ::SetName(const DMLVALUE* value) { return rename_with_record(this, page, value); }

void define_page(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_page;
    desc->create_named = create_named;
    desc->create_new = create_new;
    // The palette slot is slot 0, the one construct_page fills with the palette array.
    ADDSLOT(kPaletteId, 0, 0, 26331, desc);
    ADDMETHOD(kSetPaletteId, set_palette_method, 0, desc);
    ADDMETHOD(kSetDirtyRectId, set_dirty_rect_method, 0, desc);
    ADDMETHOD(kSetActiveId, set_active_method, 0, desc);
    ADDMETHOD(kShowId, show_method, 0, desc);
    ADDPROPERTY(kBackVisibleId, MT_INTEGER, get_back_visible, set_back_visible, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kBackColorId, MT_INTEGER, get_back_color, set_back_color, 0, nullptr, 0, 255, desc);
    ADDPROPERTY(kWidthId, MT_INTEGER, get_width, set_width, 0, nullptr, 0, 32767, desc);
    ADDPROPERTY(kHeightId, MT_INTEGER, get_height, set_height, 0, nullptr, 0, 32767, desc);
    ADDPROPERTY(kTabCountId, MT_INTEGER, get_tab_count, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kNumberId, MT_INTEGER, get_number, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);
    ADDPROPERTY(kActiveId, MT_INTEGER, get_active, nullptr, 0, nullptr, 0, 0, desc);
    // The dirty corners accept -1 so that a write of -1 clears the rectangle.
    ADDPROPERTY(kDirtyX1Id, MT_INTEGER, get_dirty<0>, set_dirty<0>, RF_NOGENERATE, nullptr, -1, 32767, desc);
    ADDPROPERTY(kDirtyY1Id, MT_INTEGER, get_dirty<1>, set_dirty<1>, RF_NOGENERATE, nullptr, -1, 32767, desc);
    ADDPROPERTY(kDirtyX2Id, MT_INTEGER, get_dirty<2>, set_dirty<2>, RF_NOGENERATE, nullptr, -1, 32767, desc);
    ADDPROPERTY(kDirtyY2Id, MT_INTEGER, get_dirty<3>, set_dirty<3>, RF_NOGENERATE, nullptr, -1, 32767, desc);
    ADDPROPERTY(kRefreshStyleId, MT_INTEGER, get_refresh_style, set_refresh_style, 0, nullptr, 0, 1, desc);
    ADDPROPERTY(kCountId, MT_INTEGER, get_count, nullptr, 0, nullptr, 0, 0, desc);
}

}  // namespace qx::objects::forms
