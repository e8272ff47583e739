// The collections of forms: Forms (every open form and the report form),
// Pages (a form's pages) and Controls (a form's controls and detail
// blocks), with the defaults of new controls that Controls reads and sets
// in the form's context.
#include <cstring>
#include <string>

#include "objects/forms/forms.h"
#include "objects/forms/names.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

namespace {

// Casts to CONTROLCOLLECTION with dynamic_cast, so any other object yields null instead of a wrong
// pointer.
CONTROLCOLLECTION* C(OBJECT* o) { return dynamic_cast<CONTROLCOLLECTION*>(o); }
FORMCONTEXT* ctx(OBJECT* o) {
    CONTROLCOLLECTION* c = C(o);
    return c && c->instance ? c->instance->context : nullptr;
}
// Gives the instance's current page. get_def_page falls back to it when the form keeps no default
// page of its own.
PAGERECORD* page(OBJECT* o) {
    CONTROLCOLLECTION* c = C(o);
    return c && c->instance ? c->instance->current_page : nullptr;
}
// The collection's owner as a form record. It is null when the owner isn't a FORMOBJECTREC, and
// the default getters and setters below check for that.
FORMOBJECTREC* form(OBJECT* o) { return as_form(o->owner); }

// Copies exactly len bytes of the value's text, so the text need not end in a NUL. A null text
// pointer is treated as an empty one.
std::string text_of(const DMLVALUE* v) { return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len); }

// Constructor hook that define_control_collection installs in the class descriptor.
OBJECT* construct_control_collection(OBJECT* owner, OBCLASSDESC* desc) {
    return new CONTROLCOLLECTION(owner, desc);
}

// ---- Display-mode defaults: (state bit, on request, off request) ----

struct DmodeRow {
    // Property id the row serves. It is only documentation here, because the ADDPROPERTY calls
    // pick rows by position.
    uint16_t name;
    // bit is tested in the GETFORMDMODE word, on is sent to SETFORMDMODE for a true value and off
    // for a false one.
    uint32_t bit, on, off;
    // Whether a set bit reads as true. For the first two rows a set bit reads as false, and their
    // off request equals their bit.
    bool set_means_true;
};
// Rows are picked by the template index in get_dmode<I>/set_dmode<I>, so reordering them changes
// which property gets which bits. For example, index 2 is DefBackVisible: mode bit 0x4 set reads
// true, writing true sends 0x4 and writing false sends 0x8.
const DmodeRow kDmodes[] = {
    {kDefVisibleId, 0x100000, 0x200000, 0x100000, false},
    {kDefEnabledId, 0x400000, 0x800000, 0x400000, false},
    {kDefBackVisibleId, 0x4, 0x4, 0x8, true},
    {kDefForeVisibleId, 0x1, 0x1, 0x2, true},
    {kDefBorderVisibleId, 0x10, 0x10, 0x20, true},
    {kDefShadowId, 0x400, 0x400, 0x800, true},
    {kDefStretchId, 0x40, 0x40, 0x80, true},
    {kDefPrintableId, 0x10000, 0x10000, 0x20000, true},
    {kDefWindowsDefaultsId, 0x40000, 0x40000, 0x80000, true},
};

// Reads the context's display-mode word and compares the row's bit with set_means_true. With
// DefVisible (row 0) and bit 0x100000 set, the property reads as false. With it clear, it reads as
// true.
template <int I>
uint16_t get_dmode(DMLVALUE* out, OBJECT* o) {
    const DmodeRow& r = kDmodes[I];
    const bool set = (GETFORMDMODE(ctx(o)) & r.bit) != 0;
    return bool_value(out, set == r.set_means_true);
}
// Sends the row's on request for any nonzero value and its off request for zero. The current mode
// word is not read first.
template <int I>
uint16_t set_dmode(const DMLVALUE* v, OBJECT* o) {
    const DmodeRow& r = kDmodes[I];
    return SETFORMDMODE(ctx(o), nullptr, v->v.i16 ? r.on : r.off);
}

// Tests 0x1000, then 0x4000, then 0x100, and the first match wins, giving 1, 2 or 3. When none is
// set it gives 0. For example, d = 0x5000 yields 1 because 0x1000 is tested first.
uint16_t get_view_style(DMLVALUE* out, OBJECT* o) {
    const uint32_t d = GETFORMDMODE(ctx(o));
    return int_value(out, (d & 0x1000) ? 1 : (d & 0x4000) ? 2 : (d & 0x100) ? 3 : 0);
}
uint16_t set_view_style(const DMLVALUE* v, OBJECT* o) {
    // The value's low two bits pick the request, so every value maps to one of four entries. For
    // example, 1 sends 0x9200, and 5 also sends 0x9200.
    static const uint32_t kRequests[] = {0xA200, 0x9200, 0x6200, 0xA100};
    return SETFORMDMODE(ctx(o), nullptr, kRequests[v->v.i16 & 3]);
}

// ---- Text attributes ----

struct AttrRow {
    // The on bit is both the request sent for true and the bit tested when reading. The off bit is
    // only ever sent.
    uint16_t name, on, off;
};
// Order matches the template index in get_attr<I>/set_attr<I> used by the registrations: 0 bold, 1
// italic, 2 underline.
const AttrRow kAttrs[] = {{kDefFontBoldId, 0x1, 0x2}, {kDefFontItalicId, 0x4, 0x8}, {kDefFontUnderlineId, 0x10, 0x20}};

template <int I>
uint16_t get_attr(DMLVALUE* out, OBJECT* o) {
    // True only when the row's on bit is set in the context's text attributes.
    return bool_value(out, (GETFORMTEXTATTR(ctx(o)) & kAttrs[I].on) != 0);
}
template <int I>
uint16_t set_attr(const DMLVALUE* v, OBJECT* o) {
    // Nonzero sends the on request and zero sends the off request.
    return SETFORMTEXTATTR(ctx(o), nullptr, v->v.i16 ? kAttrs[I].on : kAttrs[I].off);
}

// Maps the alignment bits to 0 (0x40), 1 (0x100) or 2 (0x80), tested in that order.
uint16_t get_alignment(DMLVALUE* out, OBJECT* o) {
    const uint16_t a = GETFORMTEXTATTR(ctx(o));
    if (a & 0x40) return int_value(out, 0);
    if (a & 0x100) return int_value(out, 1);
    if (a & 0x80) return int_value(out, 2);
    // When none of the three bits is set, returns an error code and leaves out untouched.
    return msg::kNotAnIndex;
}
uint16_t set_alignment(const DMLVALUE* v, OBJECT* o) {
    // Table order mirrors get_alignment, so a value written as 0, 1 or 2 reads back as the same
    // number.
    static const uint16_t kRequests[] = {0x40, 0x100, 0x80};
    return SETFORMTEXTATTR(ctx(o), nullptr, kRequests[v->v.i16 % 3]);
}

// ---- Colours, styles, sections ----

using GetWord = uint16_t (*)(const FORMCONTEXT*, uint16_t*);
using SetWord = uint16_t (*)(FORMCONTEXT*, PAGERECORD*, uint16_t);

// Shared getter for the word-sized context settings; the template argument is the GETFORM*
// function. A getter error is returned as is and out is left unset.
template <GetWord G>
uint16_t get_word(DMLVALUE* out, OBJECT* o) {
    uint16_t w = 0;
    if (uint16_t err = G(ctx(o), &w)) return err;
    return int_value(out, w);
}
// Shared setter. It passes a null page and the value's 16 bits reinterpreted as unsigned.
template <SetWord S>
uint16_t set_word(const DMLVALUE* v, OBJECT* o) {
    return S(ctx(o), nullptr, static_cast<uint16_t>(v->v.i16));
}

// GETFORMSECTION fills both parts. The horizontal property reports the first one and the vertical
// property reports the second.
uint16_t get_section_h(DMLVALUE* out, OBJECT* o) {
    uint16_t a = 0, b = 0;
    if (uint16_t err = GETFORMSECTION(ctx(o), &a, &b)) return err;
    return int_value(out, a);
}
uint16_t get_section_v(DMLVALUE* out, OBJECT* o) {
    uint16_t a = 0, b = 0;
    if (uint16_t err = GETFORMSECTION(ctx(o), &a, &b)) return err;
    return int_value(out, b);
}
// Each section setter puts its value in its own position and -1 in the other, matching the
// getters' first/second split.
uint16_t set_section_h(const DMLVALUE* v, OBJECT* o) { return SETFORMSECTION(ctx(o), nullptr, v->v.i16, -1); }
uint16_t set_section_v(const DMLVALUE* v, OBJECT* o) { return SETFORMSECTION(ctx(o), nullptr, -1, v->v.i16); }

// ---- The font ----

uint16_t read_font(OBJECT* o, FONTLISTENTRY* font, uint16_t* size) {
    *font = FONTLISTENTRY{};
    *size = 0;
    // The font and size are cleared before GETFORMFONT, so a failed read leaves zeroed values
    // rather than stack garbage. Every font setter starts from this read, so it changes one part
    // and writes the rest back as it was.
    return GETFORMFONT(ctx(o), font, size);
}
uint16_t get_font_size(DMLVALUE* out, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    return int_value(out, size);
}
// Keeps the face and bytes that were read and replaces only the size.
uint16_t set_font_size(const DMLVALUE* v, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    return SETFORMFONT(ctx(o), nullptr, &f, static_cast<uint16_t>(v->v.i16));
}
// The member-pointer template picks device, pitch_family or charset, giving one getter per byte
// field.
template <uint8_t FONTLISTENTRY::*Field>
uint16_t get_font_byte(DMLVALUE* out, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    return int_value(out, f.*Field);
}
template <uint8_t FONTLISTENTRY::*Field>
uint16_t set_font_byte(const DMLVALUE* v, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    // Keeps only the low byte of the value before writing the whole font back with its old size.
    f.*Field = static_cast<uint8_t>(v->v.i16);
    return SETFORMFONT(ctx(o), nullptr, &f, size);
}
// Reports the font as OBFONTTEXT's comma text: face, size, device, pitch and charset.
uint16_t get_font_string(DMLVALUE* out, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    std::string text;
    OBFONTTEXT(&f, size, &text);
    return text_value(out, text.data(), text.size());
}
uint16_t set_font_string(const DMLVALUE* v, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    // OBPARSEFONTTEXT overwrites the face, size and three bytes. A parse error is returned before
    // anything is written to the context.
    if (uint16_t err = OBPARSEFONTTEXT(text_of(v).c_str(), &f, &size)) return err;
    return SETFORMFONT(ctx(o), nullptr, &f, size);
}
uint16_t get_font_name(DMLVALUE* out, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    // strnlen bounds the face to its array, so a face that fills all of it without a NUL is still
    // read safely.
    return text_value(out, f.face, strnlen(f.face, sizeof f.face));
}
uint16_t set_font_name(const DMLVALUE* v, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    const std::string name = text_of(v);
    // The face needs room for its terminating NUL, so a name of sizeof face bytes or more is
    // rejected rather than cut.
    if (name.size() >= sizeof f.face) return msg::kNameTooLong;
    // Zeroing first leaves every byte after the new name as NUL.
    std::memset(f.face, 0, sizeof f.face);
    std::memcpy(f.face, name.data(), name.size());
    return SETFORMFONT(ctx(o), nullptr, &f, size);
}

// ---- Defaults the program keeps ----

FORMDEFAULTS* defaults(OBJECT* o) {
    FORMOBJECTREC* f = form(o);
    // Null when the collection's owner isn't a form, which both the data-flag and currency members
    // check.
    return f ? &f->defaults : nullptr;
}
template <uint16_t Bit>
uint16_t get_data_flag(DMLVALUE* out, OBJECT* o) {
    FORMDEFAULTS* d = defaults(o);
    // A missing form reads as false rather than as an error. The matching setter returns
    // kInternalError instead.
    return bool_value(out, d && (d->data_flags & Bit));
}
template <uint16_t Bit>
uint16_t set_data_flag(const DMLVALUE* v, OBJECT* o) {
    FORMDEFAULTS* d = defaults(o);
    if (!d) return msg::kInternalError;
    // Sets or clears only Bit and keeps the other data flags.
    d->data_flags = static_cast<uint16_t>(v->v.i16 ? d->data_flags | Bit : d->data_flags & ~Bit);
    return 0;
}
uint16_t get_currency(DMLVALUE* out, OBJECT* o) {
    FORMDEFAULTS* d = defaults(o);
    return bool_value(out, d && d->currency);
}
uint16_t set_currency(const DMLVALUE* v, OBJECT* o) {
    FORMDEFAULTS* d = defaults(o);
    if (!d) return msg::kInternalError;
    // Normalises any nonzero value to 1.
    d->currency = v->v.i16 ? 1 : 0;
    return 0;
}

uint16_t get_def_page(DMLVALUE* out, OBJECT* o) {
    FORMOBJECTREC* f = form(o);
    // Prefers the page the form keeps as the default for new controls, and falls back to the
    // instance's current page.
    PAGERECORD* p = f && f->defaults.new_page ? f->defaults.new_page : page(o);
    char name[32] = {};
    // The buffer starts zeroed, so a page with no object gives an empty name.
    if (OBJECT* object = OBOFRECORD(p)) object->GetName(name);
    return text_value(out, name, std::strlen(name));
}
uint16_t set_def_page(const DMLVALUE* v, OBJECT* o) {
    FORMOBJECTREC* f = form(o);
    // The page list is the item list of the form's slot 1, so that slot must exist and be filled.
    if (!f || f->slots.size() < 2 || !f->slots[1]) return msg::kInternalError;
    // Cuts the name to 31 characters, the most a 32-byte name buffer holds.
    const std::string name = text_of(v).substr(0, 31);
    // The dynamic_cast rejects a found object that isn't a page, which then counts as a wrong
    // name.
    auto* p = dynamic_cast<PAGEOBJ*>(OBLISTFIND(name.c_str(), f->slots[1]->GetItemList()));
    if (!p) return msg::kInvalidObjectName;
    // Stores the page's record, not its object. get_def_page maps it back through OBOFRECORD.
    f->defaults.new_page = p->page;
    return 0;
}

// Aliases for the two record-flag values passed as the fifth ADDPROPERTY argument below. Font and
// data members pass 0 instead.
constexpr uint16_t kShown = RF_DESIGN1;
constexpr uint16_t kGenerated = RF_DESIGN2;

}  // namespace

// Forms and Pages keep the collection's own record and members.
void define_form_collection(OBCLASSDESC*, OBCLASSDESC*) {}
// Like the form collection, the page collection adds nothing to its descriptor.
void define_page_collection(OBCLASSDESC*, OBCLASSDESC*) {}

// Installs the constructor and registers each default with its getter/setter pair. The template
// indexes here must match the row order of kDmodes and kAttrs.
void define_control_collection(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_control_collection;
    // Indexes 0 and 1 are the visible and enabled rows, where a set state bit reads as false.
    ADDPROPERTY(kDefVisibleId, MT_INTEGER, get_dmode<0>, set_dmode<0>, kGenerated, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefEnabledId, MT_INTEGER, get_dmode<1>, set_dmode<1>, kGenerated, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefForeColorId, MT_INTEGER, get_word<GETFORMPEN>, set_word<SETFORMPEN>, kShown, nullptr, 0, 255, desc);
    ADDPROPERTY(kDefBackColorId, MT_INTEGER, get_word<GETFORMPAPER>, set_word<SETFORMPAPER>, kShown, nullptr, 0, 255,
                desc);
    ADDPROPERTY(kDefBorderColorId, MT_INTEGER, get_word<GETFORMOUTLINE>, set_word<SETFORMOUTLINE>, kShown, nullptr, 0,
                255, desc);
    ADDPROPERTY(kDefBorderWidthId, MT_INTEGER, get_word<GETFORMLINE>, set_word<SETFORMLINE>, kShown, nullptr, 0, 20,
                desc);
    ADDPROPERTY(kDefForePatternId, MT_INTEGER, get_word<GETFORMPATTERN>, set_word<SETFORMPATTERN>, kShown, nullptr, 0,
                15, desc);
    ADDPROPERTY(kDefStepWidthId, MT_INTEGER, get_word<GETFORMSTEP>, set_word<SETFORMSTEP>, kShown, nullptr, 0, 20,
                desc);
    ADDPROPERTY(kDefBackVisibleId, MT_INTEGER, get_dmode<2>, set_dmode<2>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefForeVisibleId, MT_INTEGER, get_dmode<3>, set_dmode<3>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefBorderVisibleId, MT_INTEGER, get_dmode<4>, set_dmode<4>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefShadowId, MT_INTEGER, get_dmode<5>, set_dmode<5>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefStretchId, MT_INTEGER, get_dmode<6>, set_dmode<6>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefPrintableId, MT_INTEGER, get_dmode<7>, set_dmode<7>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefWindowsDefaultsId, MT_INTEGER, get_dmode<8>, set_dmode<8>, kShown, nullptr, 0, 0, desc);
    // View style and alignment take 0-based choices. Their setters wrap larger values through
    // their request tables.
    ADDPROPERTY(kDefViewStyleId, MT_INTEGER, get_view_style, set_view_style, kShown, nullptr, 0, 3, desc);
    ADDPROPERTY(kDefAlignmentId, MT_INTEGER, get_alignment, set_alignment, kShown, nullptr, 0, 2, desc);
    ADDPROPERTY(kDefFontBoldId, MT_INTEGER, get_attr<0>, set_attr<0>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefFontItalicId, MT_INTEGER, get_attr<1>, set_attr<1>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefFontUnderlineId, MT_INTEGER, get_attr<2>, set_attr<2>, kShown, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefSectionHId, MT_INTEGER, get_section_h, set_section_h, kShown, nullptr, 0, 32767, desc);
    ADDPROPERTY(kDefSectionVId, MT_INTEGER, get_section_v, set_section_v, kShown, nullptr, 0, 32767, desc);
    ADDPROPERTY(kDefFontSizeId, MT_INTEGER, get_font_size, set_font_size, 0, nullptr, 0, 255, desc);
    ADDPROPERTY(kDefFontDeviceId, MT_INTEGER, get_font_byte<&FONTLISTENTRY::device>,
                set_font_byte<&FONTLISTENTRY::device>, 0, nullptr, 0, 1, desc);
    ADDPROPERTY(kDefFontPitchId, MT_INTEGER, get_font_byte<&FONTLISTENTRY::pitch_family>,
                set_font_byte<&FONTLISTENTRY::pitch_family>, 0, nullptr, 0, 32767, desc);
    ADDPROPERTY(kDefFontCharSetId, MT_INTEGER, get_font_byte<&FONTLISTENTRY::charset>,
                set_font_byte<&FONTLISTENTRY::charset>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kDefFontStringId, MT_TEXT, get_font_string, set_font_string, kShown, nullptr, 0, 40, desc);
    ADDPROPERTY(kDefFontNameId, MT_TEXT, get_font_name, set_font_name, 0, nullptr, 0, 0, desc);
    // TabStop uses data flag 2 and ReadOnly uses flag 1. Here a set bit reads as true for both,
    // unlike FormControl's TabStop.
    ADDPROPERTY(kTabStopId, MT_INTEGER, get_data_flag<2>, set_data_flag<2>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kReadOnlyId, MT_INTEGER, get_data_flag<1>, set_data_flag<1>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kCurrencyId, MT_INTEGER, get_currency, set_currency, 0, nullptr, 0, 0, desc);
    // Text read and written by page name, resolved by set_def_page against the form's page list.
    ADDPROPERTY(kDefPageId, MT_TEXT, get_def_page, set_def_page, 0, nullptr, 0, 0, desc);
}

}  // namespace qx::objects::forms

namespace qx::objects::forms {

// Copies the form's stored defaults into whichever out pointers are non-null. It returns false,
// touching neither output, when the instance is null or its form_object isn't a form.
bool form_data_defaults(FORMINSTANCE* instance, uint16_t* data_flags, uint16_t* currency) {
    FORMOBJECTREC* form = form_of_instance(instance);
    if (!form) return false;
    if (data_flags) *data_flags = form->defaults.data_flags;
    if (currency) *currency = form->defaults.currency;
    return true;
}

}  // namespace qx::objects::forms
