// Text boxes (the shown value, control source, validation rule or
// calculation, display format and the data long's options) and images.
#include <cstring>

#include "formview/formview.h"
#include "ports/evaluation.h"
#include "ports/recorder.h"
#include "objects/forms/controls.h"
#include "objects/forms/names.h"
#include "qx/msgnum.h"
#include "qx/fe_expr.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

namespace qx::objects::forms {

using namespace core;

// Supplies the property and method handlers of text-box and image form controls and registers them
// per control type. Text handlers read and write the control's form-library record (source field,
// file, formula, format string) and rebind the control after changes; the one formula serves as
// validation rule when the record names a file and as calculation otherwise. Options packed into
// the control's data long go through read-modify-write with read_long and write_long.
// generate_image_code appends the image name and options to the recorded code after the control's
// common steps.
uint16_t get_alignment(DMLVALUE* out, OBJECT* o);
uint16_t set_alignment(const DMLVALUE* v, OBJECT* o);
uint16_t get_view_style(DMLVALUE* out, OBJECT* o);
uint16_t set_view_style(const DMLVALUE* v, OBJECT* o);

namespace {

// Redraws the owning form and passes err through, so callers redraw even after a failed library
// call.
uint16_t redraw(OBJECT* o, uint16_t err) {
    OBFORMREDRAW(owning_form(o));
    return err;
}

// Zero-initialised buffers make an unwritten result an empty string; a non-empty file marks a
// field-bound control, which decides whether the formula is a rule or a calculation.
std::string file_of(FORMHEAD* r) {
    char file[64] = {};
    GETOBJFILE(r, file);
    return file;
}
std::string formula_of(FORMHEAD* r) {
    char text[260] = {};
    GETOBJFORMULA(r, text, sizeof text);
    return text;
}
// True only when GETOBJFLD succeeds and yields a non-empty name.
bool has_source(FORMHEAD* r) {
    char name[64] = {};
    int16_t element = -1;
    return !GETOBJFLD(r, name, &element) && name[0];
}

// The edit window of the form's window when this box has the focus.
qxplat::HWND typing_window(OBJECT* o) {
    FORMOBJECTREC* form = owning_form(o);
    // Comparing the live focused object with o gives null for another control or a stale focus.
    if (!form || OBIFALIVE(form->focused) != o) return nullptr;
    WINDOWCONTEXT* w = window_of(form);
    return w ? w->edit_control : nullptr;
}

// ---- Text ----

uint16_t get_text(DMLVALUE* out, OBJECT* o) {
    uint16_t type = 0, flags = 0;
    void* host = nullptr;
    if (uint16_t err = GETDATAINFO(record_of(o), &type, &flags, &host)) return err;
    // The host data holds a pointer to the binding node; no node means an unbound box, whose text
    // reads empty.
    BINDINGNODE* node = host ? *static_cast<BINDINGNODE**>(host) : nullptr;
    if (!node) return text_result(out, "");
    // While the box is being typed in, the edit window's text, at most 4000 characters, wins over
    // the bound value.
    if (qxplat::HWND edit = typing_window(o))
        return text_result(out, qx::formview::field_edit_text(edit, 4000));
    // A variable gives its value now; a field the value last shown.
    std::string text;
    const DATABINDING& b = node->binding;
    if ((b.flags & DBF_KIND) == DBK_VARIABLE && b.target.variable.variable) {
        const char* value =
            qx::host::variable_as_text(b.target.variable.variable, b.target.variable.element, 0, 0);
        text = value ? value : "";
    } else if (node->value_held && node->value_text) {
        text.assign(node->value_text, node->value_length);
    }
    return text_result(out, text);
}
uint16_t set_text(const DMLVALUE* v, OBJECT* o) {
    // Only text values are accepted; the DML_TRANSIENT flag is masked off before comparing.
    if ((v->type & ~DML_TRANSIENT) != DML_TEXT) return msg::kIsAStringProperty;
    const std::string text = value_text(v);
    if (qxplat::HWND edit = typing_window(o)) {
        // The edit window holds what the user types (ANSI); programs give OEM.
        std::string ansi(text.size(), '\0');
        if (!text.empty()) qxplat::OemToAnsiBuff(text.c_str(), ansi.data(), text.size());
        qxplat::SetWindowText(edit, ansi.c_str());
        // Sets the edit control's modified flag, as typing would.
        qxplat::SendMessage(edit, qxplat::EM_SETMODIFY, 1, 0);
        return 0;
    }
    return OBSTORECONTROLTEXT(text, o);
}

// ---- Control source, rule, calculation, format ----

uint16_t get_control_source(DMLVALUE* out, OBJECT* o) {
    return text_result(out, control_source_text(record_of(o)));
}
uint16_t set_control_source(const DMLVALUE* v, OBJECT* o) {
    FORMHEAD* r = record_of(o);
    const std::string text = value_text(v);
    // Texts over 60 characters are refused before any parsing.
    if (text.size() > 60) return msg::kNameTooLong;
    std::string file;
    if (!text.empty()) {
        VARRECORD* variable = nullptr;
        FIELDREC* field = nullptr;
        int32_t element = -1;
        // OBPARSESOURCEREF resolves the text to a variable (with element) or a field; getting
        // neither counts as an internal error.
        if (uint16_t err = OBPARSESOURCEREF(control_instance(o), text.c_str(), &variable, &field, &element))
            return err;
        // Read before SETOBJFLD so the branches know whether the control was file-bound before
        // this change.
        const bool had_file = !file_of(r).empty();
        if (variable) {
            if (uint16_t err = SETOBJFLD(r, variable->name, static_cast<int16_t>(element))) return err;
            // A variable binding sets the format string to the instance's default object text when
            // one is produced.
            char placeholder[256] = {};
            if (FORMINSTANCE* instance = control_instance(o))
                if (!DEFAULTOBJTEXT(instance, r, placeholder, sizeof placeholder))
                    SETOBJSTRING(r, placeholder, -1);
            // A formula left from a file binding was the validation rule (see get_rule) and is
            // cleared; a calculation (no file) is kept.
            if (had_file) SETOBJFORMULA(r, "", 0);
        } else if (field) {
            if (uint16_t err = SETOBJFLD(r, field->name, -1)) return err;
            // Conversely a field binding clears a calculation and keeps an existing rule.
            if (!had_file) SETOBJFORMULA(r, "", 0);
            // file ends as the field's file name, or empty for variables and empty text, so
            // SETOBJFILE rewrites it on every successful path.
            file = field->file ? field->file->name : "";
        } else {
            return msg::kInternalError;
        }
    } else {
        // Empty text unbinds: name cleared, element -1, formula cleared.
        if (uint16_t err = SETOBJFLD(r, "", -1)) return err;
        SETOBJFORMULA(r, "", 0);
    }
    if (uint16_t err = SETOBJFILE(r, file.c_str())) return err;
    return OBREBINDCONTROL(o);
}

uint16_t store_formula(OBJECT* o, const DMLVALUE* v) {
    // The text passes through tilde_to_quote before storing, and the converted length is what is
    // given.
    const std::string text = tilde_to_quote(value_text(v));
    if (uint16_t err = SETOBJFORMULA(record_of(o), text.c_str(), static_cast<int16_t>(text.size())))
        return err;
    return OBREBINDCONTROL(o);
}
uint16_t get_rule(DMLVALUE* out, OBJECT* o) {
    FORMHEAD* r = record_of(o);
    // With a file the formula is the rule; without one the rule reads empty, the mirror of
    // get_calculation.
    return text_result(out, file_of(r).empty() ? std::string() : shown_text(formula_of(r)));
}
uint16_t set_rule(const DMLVALUE* v, OBJECT* o) {
    // A rule can be set only on a file-bound control.
    if (file_of(record_of(o)).empty()) return msg::kPropertyIsReadOnly;
    return store_formula(o, v);
}
uint16_t get_calculation(DMLVALUE* out, OBJECT* o) {
    FORMHEAD* r = record_of(o);
    return text_result(out, file_of(r).empty() ? shown_text(formula_of(r)) : std::string());
}
uint16_t set_calculation(const DMLVALUE* v, OBJECT* o) {
    FORMHEAD* r = record_of(o);
    // A calculation needs a source and no file: a variable-bound box accepts one, field-bound and
    // unbound boxes refuse it.
    if (!file_of(r).empty() || !has_source(r)) return msg::kPropertyIsReadOnly;
    return store_formula(o, v);
}
uint16_t get_format(DMLVALUE* out, OBJECT* o) {
    char text[260] = {};
    GETOBJSTRING(record_of(o), text, sizeof text);
    return text_result(out, text);
}
uint16_t set_format(const DMLVALUE* v, OBJECT* o) {
    const std::string text = value_text(v);
    if (uint16_t err = SETOBJSTRING(record_of(o), text.c_str(), static_cast<int16_t>(text.size())))
        return err;
    return OBREBINDCONTROL(o);
}

// On and Off are separate mode requests: setting sends On for non-zero and Off for zero, reading
// tests only the On bit; Stretch sends 0x40 or 0x80.
template <uint32_t On, uint32_t Off>
uint16_t get_dmode(DMLVALUE* out, OBJECT* o) {
    uint32_t d = 0;
    if (uint16_t err = GETOBJDMODE(record_of(o), &d)) return err;
    return bool_value(out, (d & On) != 0);
}
template <uint32_t On, uint32_t Off>
uint16_t set_dmode(const DMLVALUE* v, OBJECT* o) {
    return redraw(o, SETOBJDMODE(record_of(o), v->v.i16 ? On : Off));
}

// ---- The data long ----

bool read_long(OBJECT* o, uint32_t* value) {
    // DATALONG is called with 1 here to read and 2 in write_long to write; any failure becomes an
    // internal error.
    return DATALONG(data_of(o), value, 1) == 0;
}
uint16_t write_long(OBJECT* o, uint32_t value) {
    return DATALONG(data_of(o), &value, 2) ? msg::kInternalError : 0;
}
// An instance not shown in a window counts as a report form; no instance gives false.
bool report_form(OBJECT* o) {
    FORMINSTANCE* instance = control_instance(o);
    return instance && !instance->shown_in_window;
}

template <uint32_t Bit>
uint16_t get_long_bit(DMLVALUE* out, OBJECT* o) {
    uint32_t d = 0;
    if (!read_long(o, &d)) return msg::kInternalError;
    return bool_value(out, (d & Bit) != 0);
}
template <uint32_t Bit>
uint16_t set_long_bit(const DMLVALUE* v, OBJECT* o) {
    // Read-modify-write, so the long's other bits survive.
    uint32_t d = 0;
    if (!read_long(o, &d)) return msg::kInternalError;
    return write_long(o, v->v.i16 ? d | Bit : d & ~Bit);
}

uint16_t get_unique(DMLVALUE* out, OBJECT* o) {
    uint32_t d = 0;
    if (!read_long(o, &d)) return msg::kInternalError;
    // Bit 0 turns the option on and bit 1 picks 2 over 1: 0b11 reads 2, 0b01 reads 1, bit 1 alone
    // reads 0.
    return int_value(out, !(d & 1) ? 0 : (d & 2) ? 2 : 1);
}
uint16_t set_unique(const DMLVALUE* v, OBJECT* o) {
    uint32_t d = 0;
    if (!read_long(o, &d)) return msg::kInternalError;
    // Both bits are cleared first, so values other than 1 and 2 read back as 0.
    d &= ~uint32_t(3);
    if (v->v.i16 == 1) d |= 1;
    if (v->v.i16 == 2) d |= 3;
    return write_long(o, d);
}

uint16_t get_aggregate(DMLVALUE* out, OBJECT* o) {
    // Outside report forms the aggregate reads 0 and setting it is ignored.
    if (!report_form(o)) return int_value(out, 0);
    uint32_t d = 0;
    if (!read_long(o, &d)) return msg::kInternalError;
    if (!(d & 0x300)) return int_value(out, 0);
    // The high word holds 1 to 7 and bit 0x200 adds 7: 0x00030200 reads 10, 0x00030100 reads 3.
    return int_value(out, int32_t(d >> 16) + ((d & 0x200) ? 7 : 0));
}
uint16_t set_aggregate(const DMLVALUE* v, OBJECT* o) {
    if (!report_form(o)) return 0;
    uint32_t d = 0;
    if (!read_long(o, &d)) return msg::kInternalError;
    // Keeps the low word without 0x100 and 0x200, dropping the old high word; 1 to 7 set 0x100
    // with n, 8 to 14 set 0x200 with n-7 (10 stores 0x200 | 3 << 16), other values leave it off.
    d &= 0xFFFFu & ~uint32_t(0x300);
    const int32_t n = v->v.i16;
    if (n >= 1 && n <= 7) d |= 0x100 | (uint32_t(n) << 16);
    if (n >= 8 && n <= 14) d |= 0x200 | (uint32_t(n - 7) << 16);
    return write_long(o, d);
}

// Max length shares the high word with the aggregate and applies only to window forms; in report
// forms it reads 0 and setting it is ignored.
uint16_t get_max_length(DMLVALUE* out, OBJECT* o) {
    if (report_form(o)) return int_value(out, 0);
    uint32_t d = 0;
    if (!read_long(o, &d)) return msg::kInternalError;
    return int_value(out, int32_t(d >> 16));
}
uint16_t set_max_length(const DMLVALUE* v, OBJECT* o) {
    if (report_form(o)) return 0;
    uint32_t d = 0;
    if (!read_long(o, &d)) return msg::kInternalError;
    // New length in the high word, 0x100 and 0x200 cleared, other low bits kept: 300 puts
    // 0x012C0000 above them.
    d = (d & 0xFFFFu & ~uint32_t(0x300)) | (uint32_t(uint16_t(v->v.i16)) << 16);
    return write_long(o, d);
}

uint16_t recalculate_method(OBARGS* args, OBJECT* o) {
    // Takes no arguments and gives an empty result.
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    uint16_t type = 0, flags = 0;
    void* host = nullptr;
    if (uint16_t err = GETDATAINFO(record_of(o), &type, &flags, &host)) return err;
    BINDINGNODE* node = host ? *static_cast<BINDINGNODE**>(host) : nullptr;
    FORMINSTANCE* instance = control_instance(o);
    if (!node || !instance) return 0;
    PositionList saved;
    // Positions are saved before moving to the node's block row; RESTOREFORMPOSITIONS runs even
    // after a failed step, and its error counts only when everything before succeeded.
    uint16_t err = SAVEFORMPOSITIONS(instance, &saved);
    if (!err && node->tree_node) err = GOTOBLOCKROW(node->tree_node, node->row);
    const DATABINDING& b = node->binding;
    FIELDREC* field = (b.flags & DBF_KIND) == DBK_FIELD ? b.target.field.field : nullptr;
    // A calculated field is recomputed in its file before the control is evaluated with force and
    // store.
    if (!err && field && (field->attr & FA_CALCULATED)) err = FILECALCFIELD(field);
    if (!err) err = EVALDATAOBJECT(instance, node, nullptr, EDO_FORCE | EDO_STORE);
    const uint16_t restored = RESTOREFORMPOSITIONS(&saved, 0);
    if (!err) err = restored;
    if (!err) OBFORMREDRAW(owning_form(o));
    return err;
}

// ---- Images ----

uint16_t get_image_name(DMLVALUE* out, OBJECT* o) {
    char name[80] = {};
    uint16_t options = 0;
    // The error is ignored: a failing call leaves the zeroed name empty.
    GETOBJIMAGE(record_of(o), name, sizeof name, &options);
    return text_result(out, name);
}
uint16_t get_image_flags(DMLVALUE* out, OBJECT* o) {
    char name[80] = {};
    uint16_t options = 0;
    if (uint16_t err = GETOBJIMAGE(record_of(o), name, sizeof name, &options)) return err;
    return int_value(out, options);
}
uint16_t set_image_method(OBARGS* args, OBJECT* o) {
    // Zero to two arguments: with none the name is empty and options 0; options are read only
    // after a name.
    if (args->count > 2) return msg::kMethodArgumentCountMismatch;
    std::string name;
    int32_t options = 0;
    if (args->count >= 1) {
        if (uint16_t err = ARGTEXT(args, 0, &name)) return err;
        // At most 78 characters, within the 80-byte buffers the getters read into.
        if (name.size() > 78) return msg::kStringTooLong;
        if (args->count == 2)
            if (uint16_t err = ARGLONG(args, 1, &options)) return err;
    }
    if (uint16_t err =
            SETOBJIMAGE(control_context(o), record_of(o), name.c_str(), static_cast<uint16_t>(options)))
        return err;
    OBFORMREDRAW(owning_form(o));
    args->result.type = DML_EMPTY;
    return 0;
}

// Defaults for the RF_NODEFAULT properties: empty text and integer zero.
DMLVALUE text_default() {
    DMLVALUE d{};
    d.type = DML_TEXT;
    d.v.str.text = const_cast<char*>("");
    return d;
}
DMLVALUE int_default() {
    DMLVALUE d{};
    d.type = DML_INTEGER;
    return d;
}

}  // namespace

uint16_t generate_image_code(FORMCONTROLREC* control) {
    // Common control steps come first; an image without a name adds nothing more.
    if (uint16_t err = generate_control_steps(control)) return err;
    char name[80] = {};
    uint16_t options = 0;
    GETOBJIMAGE(control->record, name, sizeof name, &options);
    if (!name[0]) return 0;
    // Prefix, name and options go to the recorder at positions 0, 1 and 2, then statement 270
    // closes them.
    qx::host::record_text("mycontrol.", 0);
    qx::host::record_text(name, 1);
    qx::host::record_number(options, 2);
    qx::host::record_statement(270);
    return 0;
}

void define_text_image_members(uint16_t type, OBCLASSDESC* desc) {
    const DMLVALUE none = text_default(), zero = int_default();
    constexpr uint16_t ND = RF_NODEFAULT, G = RF_NOGENERATE;
    // Text boxes return after their own members; any other type is set up as an image, with
    // colours, fonts and focus members hidden.
    if (type == FT_TEXTBOX) {
        ADDMETHOD(kRecalculateId, recalculate_method, 0, desc);
        // Text is the default member and holds up to 4000 characters, the same limit as the
        // edit-window read.
        ADDPROPERTY(kTextId, MT_TEXT, get_text, set_text, RF_DEFAULT | G, nullptr, 0, 4000, desc);
        ADDPROPERTY(kControlSourceId, MT_TEXT, get_control_source, set_control_source, ND, &none, 0, 0, desc);
        ADDPROPERTY(kValidationRuleId, MT_TEXT, get_rule, set_rule, ND, &none, 0, 255, desc);
        ADDPROPERTY(kCalculationId, MT_TEXT, get_calculation, set_calculation, ND, &none, 0, 255, desc);
        ADDPROPERTY(kCalcFormatId, MT_TEXT, get_format, set_format, ND, &none, 0, 255, desc);
        ADDPROPERTY(kAlignmentId, MT_INTEGER, get_alignment, set_alignment, G, nullptr, 0, 2, desc);
        ADDPROPERTY(kViewStyleId, MT_INTEGER, get_view_style, set_view_style, G, nullptr, 0, 2, desc);
        ADDPROPERTY(kStretchId, MT_INTEGER, get_dmode<0x40, 0x80>, set_dmode<0x40, 0x80>, G, nullptr, 0, 0,
                    desc);
        ADDPROPERTY(kWrapOverflowId, MT_INTEGER, get_long_bit<4>, set_long_bit<4>, ND, &zero, 0, 0, desc);
        ADDPROPERTY(kShowExternalDataId, MT_INTEGER, get_long_bit<8>, set_long_bit<8>, ND, &zero, 0, 0, desc);
        ADDPROPERTY(kUniqueFieldFormatId, MT_INTEGER, get_unique, set_unique, ND, &zero, 0, 2, desc);
        ADDPROPERTY(kAggregateId, MT_INTEGER, get_aggregate, set_aggregate, ND, &zero, 0, 14, desc);
        ADDPROPERTY(kMaxLengthId, MT_INTEGER, get_max_length, set_max_length, ND, &zero, 0, 4000, desc);
        return;
    }
    static const uint16_t kHidden[] = {
        kDBCopyId,        kForeColorId, kBackColorId,  kBorderColorId, kForeVisibleId,    kBackVisibleId,
        kBorderVisibleId, kShadowId,    kFontBoldId,   kFontItalicId,  kFontUnderlineId,  kFontStringId,
        kFontNameId,      kFontSizeId,  kFontDeviceId, kFontPitchId,   kFontCharSetId,    kTabIndexId,
        kTabStopId,       kReadOnlyId,  kFocusId,      kDetailBlockId, kDetailBlockRowId, kSetFocusId};
    for (uint16_t id : kHidden) HIDEMEMBER(id, desc);
    ADDMETHOD(kSetImageId, set_image_method, 0, desc);
    ADDPROPERTY(kStretchId, MT_INTEGER, get_dmode<0x40, 0x80>, set_dmode<0x40, 0x80>, G, nullptr, 0, 0, desc);
    ADDPROPERTY(kTransparentId, MT_INTEGER, get_dmode<0x1000000, 0x2000000>, set_dmode<0x1000000, 0x2000000>,
                G, nullptr, 0, 0, desc);
    // No setter: name and flags change only through set_image_method.
    ADDPROPERTY(kImageNameId, MT_TEXT, get_image_name, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kImageFlagsId, MT_INTEGER, get_image_flags, nullptr, 0, nullptr, 0, 0, desc);
}

}  // namespace qx::objects::forms
