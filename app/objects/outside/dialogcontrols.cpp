// The DialogControl family: the common members of a program-built dialog's
// controls, making a control from Controls.Add, bindings read from text and
// from values, and the simple classes (command button, check box, option
// button, frame, label, icon).
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ports/evaluation.h"
#include "ports/windows.h"
#include "objects/app/app.h"
#include "objects/core/eventport.h"
#include "objects/objects.h"
#include "objects/outside/dialogs.h"
#include "objects/outside/dialoglists.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

namespace qx::objects::outside {

using namespace core;
using namespace qxplat;

// ---- Bindings ----

uint16_t binding_from_text(const DMLVALUE* value, uint16_t wanted, Binding* out) {
    // Texts over 4000 characters are refused so that the parsed result fits the 4004-byte buffer.
    const std::string text(value->v.str.text ? value->v.str.text : "", value->v.str.len);
    if (text.size() > 4000) return msg::kStringTooLong;
    char buffer[4004] = {};
    int32_t integer = 0;
    double real = 0;
    uint16_t flags = 0;
    // The host parser reports through flags whether the text was a bound name or a literal, and
    // fills the text, integer or real part to match.
    if (uint16_t e = qx::host::read_dialog_binding(text.c_str(), wanted, &flags, buffer, sizeof buffer, &integer, &real))
        return e;
    out->flags = flags;
    out->text = buffer;
    out->integer = integer;
    out->real = real;
    return 0;
}

// The transient bit is cleared from a copy, so a transient text matches DML_TEXT just as a stored
// one does.
uint16_t binding_from_value(const DMLVALUE* given, Binding* out) {
    DMLVALUE v = *given;
    v.type &= uint16_t(~DML_TRANSIENT);
    switch (v.type) {
        case DML_TEXT:
            out->flags = DLGV_LITERAL | DLGV_TEXT;
            out->text.assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
            return 0;
        case DML_FLOAT:
            out->flags = DLGV_LITERAL | DLGV_REAL;
            out->real = v.v.real;
            return 0;
        case DML_INTEGER:
        case DML_LONG:
            out->flags = DLGV_LITERAL | DLGV_INTEGER;
            // Both integer widths are kept in the 32-bit integer field.
            out->integer = v.type == DML_INTEGER ? v.v.i16 : v.v.i32;
            return 0;
        case DML_DATE:
        case DML_TIME: {
            // Dates and times are turned into their text form and handed on as literal text; a
            // null text becomes empty.
            const char* text = qx::host::number_as_text(&v, v.type);
            out->flags = DLGV_LITERAL | DLGV_TEXT;
            out->text = text ? text : "";
            return 0;
        }
        default:
            return msg::kDataTypesDontMatch;
    }
}

// An integer literal goes by value, widened through uint32_t; a real goes as a pointer to this
// object's real, and anything else as a pointer to its text, so the result is only usable while
// this Binding lives unchanged.
uintptr_t Binding::argument() const {
    if (flags & DLGV_LITERAL) {
        if (flags & DLGV_INTEGER) return uintptr_t(uint32_t(integer));
        if (flags & DLGV_REAL) return reinterpret_cast<uintptr_t>(&real);
    }
    return reinterpret_cast<uintptr_t>(text.c_str());
}

// Uses the evaluator's decimal separator when one is set, and '.' otherwise.
char decimal_character() {
    const NUMSEPS* s = qx::host::g_evaluation.separators ? qx::host::g_evaluation.separators() : nullptr;
    return s && s->decimal ? s->decimal : '.';
}

namespace {

DLGCONTROL* as_control(OBJECT* o) { return dynamic_cast<DLGCONTROL*>(o); }
// Only valid for objects that are DLGCONTROLs; any other object makes as_control return null,
// which is then dereferenced.
DIALGITEM* item_of(OBJECT* o) { return as_control(o)->pair.item; }
DIALGPAIR* pair_of(OBJECT* o) { return &as_control(o)->pair; }

// The library's answers that are not messages.
uint16_t library_error(uint16_t e) {
    // The small codes 1, 3 and 6 become messages; any other nonzero value is taken to be a message
    // number already.
    switch (e) {
        case 0: return 0;
        case 1: return msg::kInsufficientMemory;
        case 3: return msg::kInvalidParameter;
        case 6: return msg::kStringTooLong;
        default: return e;
    }
}

uint16_t text_out(DMLVALUE* out, const char* text) { return text_value(out, text ? text : "", std::strlen(text ? text : "")); }

// A value's binding name, empty for a literal.
uint16_t binding_name_out(DMLVALUE* out, const DIALGVALUE& v) {
    // A value counts as bound only when DLGV_BOUND is set and its text is present.
    return text_out(out, (v.flags & DLGV_BOUND) && v.text ? v.text : "");
}

bool truth(const DMLVALUE* v) { return v->v.i16 != 0; }

// ---- The family's members ----

template <int16_t DIALGITEM::*Field>
uint16_t get_place(DMLVALUE* out, OBJECT* o) {
    // Reads the item's field directly, narrowed to 16 bits by int_out.
    return int_out(out, item_of(o)->*Field);
}

// Index picks which of x, y, width and height (0 to 3) to replace; the other three keep the item's
// current values.
template <int Index>
uint16_t set_place(const DMLVALUE* v, OBJECT* o) {
    DIALGITEM* item = item_of(o);
    int16_t place[4] = {item->x, item->y, item->width, item->height};
    place[Index] = v->v.i16;
    return library_error(DIALGMOVEITEM(pair_of(o), place[0], place[1], place[2], place[3]));
}

uint16_t get_enabled(DMLVALUE* out, OBJECT* o) { return as_control(o)->GetEnabled(out); }
uint16_t set_enabled(const DMLVALUE* v, OBJECT* o) { return as_control(o)->SetEnabled(v); }
uint16_t get_caption(DMLVALUE* out, OBJECT* o) { return as_control(o)->GetCaption(out); }
uint16_t set_caption(const DMLVALUE* v, OBJECT* o) { return as_control(o)->SetCaption(v); }
uint16_t get_caption_binding(DMLVALUE* out, OBJECT* o) { return as_control(o)->GetCaptionBinding(out); }
uint16_t set_caption_binding(const DMLVALUE* v, OBJECT* o) { return as_control(o)->SetCaptionBinding(v); }
uint16_t set_focus(OBARGS* args, OBJECT* o) { return as_control(o)->SetFocus(args); }

uint16_t get_visible(DMLVALUE* out, OBJECT* o) { return truth_out(out, item_of(o)->style & WS_VISIBLE); }
uint16_t set_visible(const DMLVALUE* v, OBJECT* o) {
    return library_error(DIALGSETVISIBLEITEM(pair_of(o), truth(v) ? 1 : 0));
}

// As with the dialog's Move, arguments after the first keep their current values.
uint16_t move_method(OBARGS* args, OBJECT* o) {
    DIALGITEM* item = item_of(o);
    int16_t place[4] = {item->x, item->y, item->width, item->height};
    if (uint16_t e = move_arguments(args, place)) return e;
    return library_error(DIALGMOVEITEM(pair_of(o), place[0], place[1], place[2], place[3]));
}

// ---- Command buttons ----

uint16_t get_pressed(DMLVALUE* out, OBJECT* o) {
    // A button counts as pressed when the dialog's pressed id equals the item's id.
    const DIALGPAIR* p = pair_of(o);
    return truth_out(out, p->dialog->pressed == int16_t(p->item->id));
}
uint16_t set_pressed(const DMLVALUE*, OBJECT*) { return 0; }

uint16_t get_cancel(DMLVALUE* out, OBJECT* o) { return truth_out(out, item_of(o)->data.button.mode == DLGB_CANCEL); }
uint16_t set_cancel(const DMLVALUE* v, OBJECT* o) {
    return library_error(DIALGSETBUTTONCANCEL(pair_of(o), truth(v) ? 1 : 0));
}

uint16_t get_default(DMLVALUE* out, OBJECT* o) {
    int16_t is_default = 0;
    DIALGGETBUTTONDEFAULT(pair_of(o), &is_default);
    return truth_out(out, is_default);
}
uint16_t set_default(const DMLVALUE* v, OBJECT* o) {
    return library_error(DIALGSETBUTTONDEFAULT(pair_of(o), truth(v) ? 1 : 0));
}

uint16_t get_nested(DMLVALUE* out, OBJECT* o) {
    const char* name = "";
    DIALGGETBUTTONNESTED(pair_of(o), &name);
    return text_out(out, name);
}
uint16_t set_nested(const DMLVALUE* v, OBJECT* o) {
    DIALGPAIR* p = pair_of(o);
    // The nested dialog can only be set while the owning dialog is not displayed.
    if (dialog_displayed(p->dialog)) return msg::kPropertyIsReadOnlyDuringObjectActivation;
    const std::string name(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    if (name.empty()) return library_error(DIALGSETBUTTONCANCEL(p, 0));
    // The target is found by name among the user dialogs; if there is none, the name (up to 31
    // characters) goes into the error text.
    DIALGRECORD* nested = qx::host::user_dialog_named(name.c_str());
    if (!nested) {
        QXSETERRORTEXT(name.c_str(), 31);
        return msg::kCantFindDialogBox;
    }
    // The item's data is written directly, with no library call.
    p->item->data.button.mode = DLGB_NESTED;
    p->item->data.button.nested = nested;
    return 0;
}

uint16_t get_return(DMLVALUE* out, OBJECT* o) {
    int32_t value = 0;
    if (uint16_t e = DIALGGETBUTTONRETURN(pair_of(o), &value)) return library_error(e);
    return int_out(out, value);
}
uint16_t set_return(const DMLVALUE* v, OBJECT* o) { return library_error(DIALGSETBUTTONRETURN(pair_of(o), v->v.i16)); }

// ---- Check boxes and option buttons ----

uint16_t get_alignment(DMLVALUE* out, OBJECT* o) { return int_out(out, (item_of(o)->style & BS_LEFTTEXT) ? 1 : 0); }
// The value is passed straight to the library, which judges its range; the property's limit is 1.
uint16_t set_alignment(const DMLVALUE* v, OBJECT* o) { return library_error(DIALGSETITEMALIGN(pair_of(o), v->v.i16)); }

uint16_t get_checked(DMLVALUE* out, OBJECT* o) {
    int16_t checked = 0;
    if (uint16_t e = DIALGGETVALUE(pair_of(o), &checked)) return library_error(e);
    return truth_out(out, checked != 0);
}
// BM_SETCHECK's answer is not read, so setting a check box's Value always reports success.
uint16_t set_check_value(const DMLVALUE* v, OBJECT* o) {
    DIALGITEMSENDMESSAGE(pair_of(o), BM_SETCHECK, truth(v) ? 1 : 0, 0);
    return 0;
}
uint16_t set_option_value(const DMLVALUE* v, OBJECT* o) {
    return library_error(DIALGSETOPTIONVALUE(pair_of(o), truth(v) ? 1 : 0));
}

// A literal the library hands out: texts are copied for the evaluator.
uint16_t literal_out(uint16_t e, DMLVALUE* got, DMLVALUE* out) {
    // Errors are mapped before the value is used; non-text values are copied as they are.
    if (e) return library_error(e);
    if (got->type == DML_TEXT) return text_value(out, got->v.str.text, got->v.str.len);
    *out = *got;
    return 0;
}

uint16_t get_check_on(DMLVALUE* out, OBJECT* o) {
    DMLVALUE got{};
    return literal_out(DIALGGETCHECKONVAL(pair_of(o), &got), &got, out);
}
uint16_t get_check_off(DMLVALUE* out, OBJECT* o) {
    DMLVALUE got{};
    return literal_out(DIALGGETCHECKOFFVAL(pair_of(o), &got), &got, out);
}
uint16_t get_option_on(DMLVALUE* out, OBJECT* o) {
    DMLVALUE got{};
    return literal_out(DIALGGETOPTIONONVAL(pair_of(o), &got), &got, out);
}

// Set is the library's setter for an on or off value; the Binding stays alive through the call, so
// the pointer from argument() is still valid.
template <uint16_t (*Set)(DIALGPAIR*, uint16_t, uintptr_t, char)>
uint16_t set_literal(const DMLVALUE* v, OBJECT* o) {
    Binding b;
    if (uint16_t e = binding_from_value(v, &b)) return e;
    return library_error(Set(pair_of(o), b.flags, b.argument(), decimal_character()));
}

// Check boxes keep their bindings in data.check and option buttons in data.option, chosen by the
// item's kind.
uint16_t get_value_binding(DMLVALUE* out, OBJECT* o) {
    const DIALGITEM* item = item_of(o);
    return binding_name_out(out, item->kind == DLGK_CHECKBOX ? item->data.check.binding : item->data.option.binding);
}
uint16_t get_on_binding(DMLVALUE* out, OBJECT* o) {
    const DIALGITEM* item = item_of(o);
    return binding_name_out(out, item->kind == DLGK_CHECKBOX ? item->data.check.on : item->data.option.on);
}
// Only check boxes have an off value, and only they register this getter.
uint16_t get_off_binding(DMLVALUE* out, OBJECT* o) { return binding_name_out(out, item_of(o)->data.check.off); }

// Bind value [, on [, off]]: the value binding must bind; on and off bind
// or become literals; a missing or empty on value is an empty text, which
// a missing or empty off value then repeats.
uint16_t bind_values(OBARGS* args, OBJECT* o, bool check) {
    // Check boxes take up to 3 arguments and option buttons up to 2; every argument must be text,
    // and an empty first argument counts as a missing one.
    const int most = check ? 3 : 2;
    if (args->count < 1 || args->count > most) return msg::kMethodArgumentCountMismatch;
    for (int i = 0; i < args->count; ++i)
        if ((args->values[i].type & ~DML_TRANSIENT) != DML_TEXT) return msg::kStringMethodArgumentExpected;
    if (args->values[0].v.str.len == 0) return msg::kMethodArgumentCountMismatch;
    Binding value, on, off;
    // The value argument is parsed wanting DLGV_BOUND; on and off are parsed wanting 0, so they
    // may come back as literals.
    if (uint16_t e = binding_from_text(&args->values[0], DLGV_BOUND, &value)) return e;
    auto optional = [&](int i, Binding* b) -> uint16_t {
        if (i < args->count && args->values[i].v.str.len) return binding_from_text(&args->values[i], 0, b);
        b->flags = DLGV_LITERAL | DLGV_TEXT;
        b->text.clear();
        return 0;
    };
    if (uint16_t e = optional(1, &on)) return e;
    if (check) {
        if (uint16_t e = optional(2, &off)) return e;
    }
    // For Bind "x" on a check box, both on and off are empty literal texts.
    const char decimal = decimal_character();
    uint16_t e = check ? DIALGSETCHECKBINDING(pair_of(o), value.flags, value.text.c_str(), on.flags, on.argument(),
                                              off.flags, off.argument(), decimal)
                       : DIALGSETOPTIONBINDING(pair_of(o), value.flags, value.text.c_str(), on.flags, on.argument(),
                                               decimal);
    // Both a library answer of 1 and kInsufficientMemory give kInsufficientMemory; other answers
    // go through library_error.
    return e == 1 || e == msg::kInsufficientMemory ? msg::kInsufficientMemory : library_error(e);
}
uint16_t bind_check(OBARGS* args, OBJECT* o) { return bind_values(args, o, true); }
uint16_t bind_option(OBARGS* args, OBJECT* o) { return bind_values(args, o, false); }

// ---- Labels and icons ----

uint16_t get_label_alignment(DMLVALUE* out, OBJECT* o) {
    // Only the low two style bits are read; centre maps to 2, right to 1 and anything else to 0,
    // within the property's limit of 2.
    const uint32_t style = item_of(o)->style & 3;
    return int_out(out, style == SS_CENTER ? 2 : style == SS_RIGHT ? 1 : 0);
}
uint16_t set_label_alignment(const DMLVALUE* v, OBJECT* o) {
    return library_error(DIALGSETLABELALIGN(pair_of(o), v->v.i16));
}

uint16_t get_no_prefix(DMLVALUE* out, OBJECT* o) { return truth_out(out, item_of(o)->style & SS_NOPREFIX); }
uint16_t set_no_prefix(const DMLVALUE* v, OBJECT* o) {
    return library_error(DIALGSETITEMSTYLE(pair_of(o), SS_NOPREFIX, truth(v) ? SS_NOPREFIX : 0, 1));
}

uint16_t get_icon(DMLVALUE* out, OBJECT* o) { return int_out(out, item_of(o)->data.icon.number); }
uint16_t set_icon(const DMLVALUE* v, OBJECT* o) {
    // Only icon numbers 0 to 4 are accepted, the range dialog_icon loads.
    if (v->v.i16 < 0 || v->v.i16 > 4) return msg::kInvalidParameter;
    const auto n = uint16_t(v->v.i16);
    return library_error(DIALGSETITEMICON(pair_of(o), qx::objects::dialog_icon(n), n));
}

// ---- Making controls ----

// The dialog record of the Dialog object that owns a Controls collection.
DIALGRECORD* owner_record(OBJECT* owner) { return owner ? static_cast<DIALGRECORD*>(owner->GetUnderlying()) : nullptr; }

// Controls can only be made in slot 0 of a dialog object that has a record, and the name must be
// new within that dialog's Controls list.
uint16_t create_named(const char* name, OBJECT* owner, uint8_t slot, OBJECT** out, int16_t, OBCLASSDESC* desc) {
    *out = nullptr;
    DIALGRECORD* r = owner_record(owner);
    if (!r || slot != 0) return msg::kNotAnInstantiableType;
    if (!name || !*name) return msg::kObjectMustHaveAName;
    if (OBJECT* controls = owner->slots.empty() ? nullptr : owner->slots[0])
        if (OBLISTFIND(name, controls->GetItemList())) return msg::kNameAlreadyInUse;
    QXOBJHANDLE h = 0;
    uint16_t e = 0;
    const uint16_t lit = DLGV_LITERAL | DLGV_TEXT;
    // The class id picks the library call; every control starts at 0, 0 with size 50 by 50, and
    // the name also serves as the caption where one is taken.
    switch (desc->name_id) {
        case 26309:
            e = DIALGADDBUTTON(r, 0, 0, 50, 50, 0, lit, name, DLGV_LITERAL | DLGV_INTEGER, 0, DLGB_END, nullptr, name,
                               &h, 0);
            break;
        case 26322:
            e = DIALGADDCHECKBOX(r, 0, 0, 50, 50, 0, lit, name, lit, reinterpret_cast<uintptr_t>(""), lit,
                                 reinterpret_cast<uintptr_t>(""), 0, nullptr, name, &h, 0);
            break;
        case 26323:
            e = DIALGADDOPTIONBUTTON(r, 0, 0, 50, 50, 0, lit, name, lit, reinterpret_cast<uintptr_t>(""), 0, nullptr,
                                     name, &h, 0);
            break;
        case 26324: e = DIALGADDGROUPBOX(r, 0, 0, 50, 50, 0, lit, name, name, &h, 0); break;
        case 26325: e = DIALGADDTEXT(r, 0, 0, 50, 50, 0, lit, name, name, &h, 0); break;
        case 26329: e = DIALGADDICON(r, 0, 0, 50, 50, 0, qx::objects::dialog_icon(0), name, &h, 0); break;
        case 26326: e = DIALGADDEDIT(r, 0, 0, 50, 50, 0, 0, nullptr, 20, name, &h, 0); break;
        case 26327:
            e = DIALGADDLISTBOX(r, 0, 0, 50, 50, 0, 0, nullptr, 0, nullptr, 0, nullptr, name, &h, 0);
            break;
        case 26328:
            e = DIALGADDCOMBOBOX(r, 0, 0, 50, 50, CBS_SIMPLE, lit, name, 0, nullptr, 0, nullptr, name, &h, 0);
            break;
        default: return msg::kNotAnInstantiableType;
    }
    if (e) return library_error(e);
    *out = OBFROMHANDLE(h);
    return *out ? 0 : msg::kInsufficientMemory;
}

// No control can be made without a dialog to hold it, so a plain new always fails.
uint16_t create_new(OBJECT** out, OBCLASSDESC*) {
    *out = nullptr;
    return msg::kNotAnInstantiableType;
}

// One row per control class, giving the slots that get event ports.
struct PortRow {
    uint16_t class_id;
    uint8_t ports;  // bits: the slots that hold event ports
};
// For example 0x1E sets bits 1 to 4, so that class gets ports in slots 1, 2, 3 and 4; a row of
// 0x00 makes no ports.
constexpr PortRow kPorts[] = {
    {26309, 0x01}, {26322, 0x01}, {26323, 0x01}, {26324, 0x00}, {26325, 0x00},
    {26329, 0x00}, {26326, 0x07}, {26327, 0x1E}, {26328, 0x3E},
};

// A class without a row in kPorts gets no object; classes 26327 and 26328 are built by
// make_list_control.
OBJECT* construct(OBJECT* owner, OBCLASSDESC* desc) {
    const PortRow* row = nullptr;
    for (const PortRow& r : kPorts)
        if (r.class_id == desc->name_id) row = &r;
    if (!row) return nullptr;
    DLGCONTROL* c = desc->name_id == 26327 || desc->name_id == 26328 ? make_list_control(owner, desc)
                                                                      : new DLGCONTROL(owner, desc);
    c->slots.assign(desc->slot_count, nullptr);
    bool failed = false;
    // Ports are made for each set bit, lowest slot first, stopping at the first failure; the
    // object's own CreateEventPorts runs only if all of them succeed.
    for (uint8_t s = 0; s < 8 && !failed; ++s)
        if (row->ports & (1u << s)) failed = OBCREATESLOTPORT(s, false, c) != 0;
    if (!failed) failed = c->CreateEventPorts() != 0;
    if (failed) {
        c->Destroy(1);
        return nullptr;
    }
    return c;
}

}  // namespace

// ---- The family's operations ----

uint16_t DLGCONTROL::GetEnabled(DMLVALUE* out) { return truth_out(out, !(pair.item->style & WS_DISABLED)); }

// Any nonzero value enables the item and zero disables it.
uint16_t DLGCONTROL::SetEnabled(const DMLVALUE* value) {
    return library_error(DIALGENABLEITEM(&pair, value->v.i16 ? 1 : 0));
}

// The buffer holds 4002 bytes; text_out copies only up to the first NUL.
uint16_t DLGCONTROL::GetCaption(DMLVALUE* out) {
    std::string buffer(4002, '\0');
    if (uint16_t e = DIALGGETITEMTEXT(&pair, buffer.data(), uint16_t(buffer.size()))) return library_error(e);
    return text_out(out, buffer.c_str());
}

// The caption is always stored as literal text, not as a binding.
uint16_t DLGCONTROL::SetCaption(const DMLVALUE* value) {
    return library_error(
        DIALGSETITEMTEXT(&pair, value->v.str.text ? value->v.str.text : "", value->v.str.len, nullptr, DLGV_LITERAL | DLGV_TEXT));
}

// A caption counts as bound only when it is an expression with text present; otherwise the binding
// reads as empty.
uint16_t DLGCONTROL::GetCaptionBinding(DMLVALUE* out) {
    const DIALGITEM* item = pair.item;
    return text_out(out, item->caption_kind == DLGC_EXPRESSION && item->caption ? item->caption : "");
}

// The text is parsed wanting DLGV_TEXT; a result that is not bound becomes a literal, and an
// integer literal is stored as decimal text, so integer 42 is stored as "42".
uint16_t DLGCONTROL::SetCaptionBinding(const DMLVALUE* value) {
    Binding b;
    if (uint16_t e = binding_from_text(value, DLGV_TEXT, &b)) return e;
    uint16_t flags = DLGV_BOUND;
    if (!(b.flags & DLGV_BOUND)) {
        flags = DLGV_LITERAL;
        if (b.flags & DLGV_INTEGER) b.text = std::to_string(b.integer);
    }
    return library_error(DIALGSETITEMTEXT(&pair, b.text.c_str(), uint16_t(b.text.size()), nullptr, uint16_t(flags | DLGV_TEXT)));
}

// Takes no arguments and returns -1 (true) on success; the flag the library writes to noted is not
// used.
uint16_t DLGCONTROL::SetFocus(OBARGS* args) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    int16_t noted = 0;
    if (uint16_t e = DIALGITEMSETFOCUS(&pair, &noted)) return library_error(e);
    args->result.type = DML_INTEGER;
    args->result.v.i16 = -1;
    return 0;
}

// The pair is cleared so the control no longer reaches its dialog's record or item once that
// dialog's objects are released.
void forget_control(OBJECT* control) {
    if (auto* c = dynamic_cast<DLGCONTROL*>(control)) c->pair = DIALGPAIR{};
}

// ---- Registration ----

void define_dialog_control(OBCLASSDESC*, OBCLASSDESC* desc) {
    // Every control gets position, Enabled, Visible, Caption, caption binding, Move and SetFocus,
    // and Delete is hidden; each class's own define adds or hides more.
    desc->create_named = create_named;
    desc->create_new = create_new;
    desc->construct = construct;
    ADDPROPERTY(26427, MT_INTEGER, get_place<&DIALGITEM::y>, set_place<1>, 0, nullptr, 0, 0, desc);       // Top
    ADDPROPERTY(26426, MT_INTEGER, get_place<&DIALGITEM::x>, set_place<0>, 0, nullptr, 0, 0, desc);       // Left
    ADDPROPERTY(26428, MT_INTEGER, get_place<&DIALGITEM::width>, set_place<2>, 0, nullptr, 0, 0, desc);   // Width
    ADDPROPERTY(26429, MT_INTEGER, get_place<&DIALGITEM::height>, set_place<3>, 0, nullptr, 0, 0, desc);  // Height
    ADDPROPERTY(26573, MT_INTEGER, get_enabled, set_enabled, 0, nullptr, 0, 0, desc);                     // Enabled
    ADDPROPERTY(26425, MT_INTEGER, get_visible, set_visible, 0, nullptr, 0, 0, desc);                     // Visible
    ADDPROPERTY(26430, MT_TEXT, get_caption, set_caption, 0, nullptr, 0, 255, desc);                      // Caption
    ADDPROPERTY(26574, MT_TEXT, get_caption_binding, set_caption_binding, 0, nullptr, 0, 255, desc);
    ADDMETHOD(27110, move_method, 0, desc);  // Move
    ADDMETHOD(27135, set_focus, 0, desc);    // SetFocus
    HIDEMEMBER(27101, desc);                 // Delete
}

// Value is the default property for buttons, and their OnClick port is in slot 0, which matches
// kPorts bit 0.
void define_dialog_button(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(26409, MT_INTEGER, get_pressed, set_pressed, RF_DEFAULT, nullptr, 0, 0, desc);  // Value
    ADDPROPERTY(26575, MT_INTEGER, get_cancel, set_cancel, 0, nullptr, 0, 0, desc);             // Cancel
    ADDPROPERTY(26576, MT_INTEGER, get_default, set_default, 0, nullptr, 0, 0, desc);           // Default
    ADDPROPERTY(26577, MT_TEXT, get_nested, set_nested, 0, nullptr, 0, 31, desc);               // NestedDialogName
    ADDPROPERTY(26578, MT_INTEGER, get_return, set_return, 0, nullptr, 0, 0, desc);             // ReturnValue
    ADDSLOT(27002, 0, 0, 26366, desc);                                                          // OnClick
}

// The check box's Value getter is shared with option buttons, but its setter sends the check
// message directly.
void define_dialog_check_box(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(26579, MT_INTEGER, get_alignment, set_alignment, 0, nullptr, 0, 1, desc);          // Alignment
    ADDPROPERTY(26409, MT_INTEGER, get_checked, set_check_value, RF_DEFAULT, nullptr, 0, 0, desc);  // Value
    ADDPROPERTY(26580, MT_ANY, get_check_on, set_literal<DIALGSETCHECKONVAL>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26581, MT_ANY, get_check_off, set_literal<DIALGSETCHECKOFFVAL>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26582, MT_TEXT, get_value_binding, nullptr, 0, nullptr, 0, 255, desc);  // ValueBinding
    ADDPROPERTY(26583, MT_TEXT, get_on_binding, nullptr, 0, nullptr, 0, 255, desc);     // ValueOnBinding
    ADDPROPERTY(26584, MT_TEXT, get_off_binding, nullptr, 0, nullptr, 0, 255, desc);    // ValueOffBinding
    ADDMETHOD(27136, bind_check, 0, desc);                                              // Bind
    ADDSLOT(27002, 0, 0, 26366, desc);                                                  // OnClick
}

void define_dialog_option(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(26579, MT_INTEGER, get_alignment, set_alignment, 0, nullptr, 0, 1, desc);
    ADDPROPERTY(26409, MT_INTEGER, get_checked, set_option_value, RF_DEFAULT, nullptr, 0, 0, desc);
    ADDPROPERTY(26580, MT_ANY, get_option_on, set_literal<DIALGSETOPTIONONVAL>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26582, MT_TEXT, get_value_binding, nullptr, 0, nullptr, 0, 255, desc);
    ADDPROPERTY(26583, MT_TEXT, get_on_binding, nullptr, 0, nullptr, 0, 255, desc);
    ADDMETHOD(27136, bind_option, 0, desc);
    ADDSLOT(27002, 0, 0, 26366, desc);
}

// Frames make Caption their default property and hide SetFocus.
void define_dialog_frame(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(26430, MT_TEXT, get_caption, set_caption, RF_DEFAULT, nullptr, 0, 255, desc);
    HIDEMEMBER(27135, desc);  // SetFocus
}

// Labels make Caption their default property and hide both Enabled and SetFocus.
void define_dialog_label(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(26585, MT_INTEGER, get_label_alignment, set_label_alignment, 0, nullptr, 0, 2, desc);
    ADDPROPERTY(26430, MT_TEXT, get_caption, set_caption, RF_DEFAULT, nullptr, 0, 255, desc);
    ADDPROPERTY(26586, MT_INTEGER, get_no_prefix, set_no_prefix, 0, nullptr, 0, 0, desc);
    HIDEMEMBER(26573, desc);  // Enabled
    HIDEMEMBER(27135, desc);  // SetFocus
}

// Icons make the icon number their default property and hide the caption members, Enabled and
// SetFocus.
void define_dialog_icon(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(26587, MT_INTEGER, get_icon, set_icon, RF_DEFAULT, nullptr, 0, 0, desc);  // Icon
    HIDEMEMBER(26430, desc);  // Caption
    HIDEMEMBER(26574, desc);  // CaptionBinding
    HIDEMEMBER(26573, desc);  // Enabled
    HIDEMEMBER(27135, desc);  // SetFocus
}

}  // namespace qx::objects::outside

namespace qx::objects {

// Each icon number is loaded once and then served from the map, so every control with the same
// number shares one icon.
uintptr_t dialog_icon(uint16_t number) {
    static std::map<uint16_t, uintptr_t> loaded;
    // Numbers above 4 give 0 without loading anything.
    if (number > 4) return 0;
    auto it = loaded.find(number);
    if (it != loaded.end()) return it->second;
    static constexpr uintptr_t kSystem[] = {0, qxplat::IDI_HAND, qxplat::IDI_QUESTION, qxplat::IDI_EXCLAMATION,
                                            qxplat::IDI_ASTERISK};
    // Number 0 is loaded from the program's own resources; numbers 1 to 4 are loaded as the
    // matching system icons.
    const auto icon = reinterpret_cast<uintptr_t>(number == 0 ? QXLOADICON(15800)
                                                              : qxplat::LoadIcon(0, kSystem[number]));
    // Whatever the load returns is cached, including 0.
    loaded[number] = icon;
    return icon;
}

}  // namespace qx::objects
