// The control classes as far as every one shares them: the record bound to
// a form-library object, its event ports, making an instance from a
// program, removing, renaming and deleting it, and the members of
// FormControl: placing, colours, display modes, fonts, tab order, the
// detail-block copies, storing a typed text and binding again.
#include "objects/forms/controls.h"

#include <cstring>

#include "formview/formview.h"
#include "ports/evaluation.h"
#include "ports/recorder.h"
#include "objects/core/eventport.h"
#include "objects/forms/names.h"
#include "objects/propwindow/propwindow.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

namespace {

// One row per control class: its class id, its form-object type, whether it is a button, the
// inclusive range of event slots and the event names for those slots.
struct ControlRow {
    uint16_t class_id, type;
    bool button;
    uint8_t first_port, last_port;
    // Event names by slot from first_port on.
    uint16_t events[8];
};
// row_of finds a row by class id and row_of_type finds it by type. Each row's slot range must have
// an event name for every slot. For example, the combo row's slots 5..12 are eight slots with
// eight names, and the list row's slots 5..9 are five.
const ControlRow kControls[] = {
    {26316, FT_RECTANGLE, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26317, FT_ELLIPSE, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26315, FT_LINE, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26319, FT_IMAGE, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26312, FT_LABEL, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26310, FT_OPTION, true, 0, 3, {kOnClickId, kOnDblClickId, kOnGotFocusId, kOnLostFocusId}},
    {26306, FT_CHECK, true, 0, 2, {kOnClickId, kOnGotFocusId, kOnLostFocusId}},
    {26311, FT_COMMAND, true, 0, 2, {kOnClickId, kOnGotFocusId, kOnLostFocusId}},
    {26318,
     FT_TEXTBOX,
     false,
     0,
     6,
     {kOnClickId, kOnDblClickId, kOnGotFocusId, kOnLostFocusId, kOnKeyDownId, kOnKeyPressId, kOnKeyUpId}},
    {26313, FT_LIST, false, 5, 9, {kOnClickId, kOnDblClickId, kOnGotFocusId, kOnLostFocusId, kOnSelChangeId}},
    {26314,
     FT_COMBO,
     false,
     5,
     12,
     {kOnClickId, kOnDblClickId, kOnGotFocusId, kOnLostFocusId, kOnKeyUpId, kOnKeyPressId, kOnKeyDownId,
      kOnSelChangeId}},
};

const ControlRow* row_of(const OBCLASSDESC* desc) {
    for (const ControlRow& r : kControls)
        if (r.class_id == desc->name_id) return &r;
    return nullptr;
}
const ControlRow* row_of_type(uint16_t type) {
    for (const ControlRow& r : kControls)
        if (r.type == type) return &r;
    return nullptr;
}

// Unknown classes give null. The slots are sized from the descriptor before anything fills them.
// Any failure destroys the half-made control and returns null, so callers never get a partial one.
OBJECT* construct_control(OBJECT* owner, OBCLASSDESC* desc) {
    const ControlRow* row = row_of(desc);
    if (!row) return nullptr;
    auto* c = new FORMCONTROLREC(owner, desc);
    c->slots.assign(desc->slot_count, nullptr);
    // The list controls' arrays come first (their CreateEventPorts).
    if (row->type == FT_LIST || row->type == FT_COMBO) {
        if (create_list_arrays(c)) {
            c->Destroy(1);
            return nullptr;
        }
    }
    // The range is inclusive, so a row with ports 0..2 creates three slot ports.
    for (uint8_t s = row->first_port; s <= row->last_port; ++s) {
        if (OBCREATESLOTPORT(s, false, c)) {
            c->Destroy(1);
            return nullptr;
        }
    }
    return c;
}

// Command buttons made by a program are push buttons.
void make_push_button(OBJECT* made) {
    // Reads the data flags (mode 1), clears 0x0004 and writes them back (mode 2). It does nothing
    // if the object has no data object or the read fails.
    DATAOBJECT* d = data_of(made);
    uint16_t flags = 0;
    if (d && !DATAFLAGS(d, &flags, 1)) {
        flags &= static_cast<uint16_t>(~0x0004);
        DATAFLAGS(d, &flags, 2);
    }
}

// A rectangle made by NEW shows only its border, in the context's pen colour.
uint16_t create_new_rectangle(FORMINSTANCE* instance, OBJECT** out) {
    // Saves the context's display mode, outline and pen, sets border-only requests and the pen as
    // outline, adds the rectangle, and then restores the context.
    FORMCONTEXT* ctx = instance->context;
    const uint32_t mode = GETFORMDMODE(ctx);
    uint16_t outline = 0, pen = 0;
    GETFORMOUTLINE(ctx, &outline);
    GETFORMPEN(ctx, &pen);
    SETFORMDMODE(ctx, nullptr, 0x2 | 0x8 | 0x10);
    SETFORMOUTLINE(ctx, nullptr, pen);
    const uint16_t err = OBADDFORMOBJECT(instance, FT_RECTANGLE, nullptr, out);
    // The requests that give the earlier state back.
    SETFORMDMODE(ctx, nullptr,
                 (mode & 0x1 ? 0x1 : 0x2) | (mode & 0x4 ? 0x4 : 0x8) | (mode & 0x10 ? 0x10 : 0x20));
    // The outline is restored and the form redrawn even when adding failed; the add's error is
    // still returned.
    SETFORMOUTLINE(ctx, nullptr, outline);
    OBFORMREDRAW(form_of_instance(instance));
    return err;
}

// The owner must be a form. A command button is turned into a push button after a successful add.
uint16_t create_named(const char* name, OBJECT* owner, uint8_t, OBJECT** out, int16_t, OBCLASSDESC* desc) {
    *out = nullptr;
    const ControlRow* row = row_of(desc);
    FORMOBJECTREC* form = as_form(owner);
    if (!row || !form) return msg::kNotAnInstantiableType;
    const uint16_t err = OBADDFORMOBJECT(form->instance, row->type, name, out);
    if (!err && row->type == FT_COMMAND) make_push_button(*out);
    // A rectangle redraws even after a failed add.
    if (!err || row->type == FT_RECTANGLE) OBFORMREDRAW(form);
    return err;
}

// Adds the control to the current form instance and fails with kNoFormLoaded when there is none.
uint16_t create_new(OBJECT** out, OBCLASSDESC* desc) {
    *out = nullptr;
    const ControlRow* row = row_of(desc);
    if (!row) return msg::kNotAnInstantiableType;
    FORMINSTANCE* instance = current_instance();
    if (!instance) return msg::kNoFormLoaded;
    // Rectangles take the special path that swaps the context defaults around the add.
    if (row->type == FT_RECTANGLE) return create_new_rectangle(instance, out);
    const uint16_t err = OBADDFORMOBJECT(instance, row->type, nullptr, out);
    if (!err && row->type == FT_COMMAND) make_push_button(*out);
    if (!err) OBFORMREDRAW(form_of_instance(instance));
    return err;
}

}  // namespace

// ---- Shared helpers ----

FORMCONTROLREC* control_of(OBJECT* object) {
    return dynamic_cast<FORMCONTROLREC*>(object);
}

// flags is zeroed first. The result is true only for a record that is a data object and whose
// flags read without error.
bool control_data_flags(OBJECT* object, uint16_t* flags) {
    FORMHEAD* r = record_of(object);
    *flags = 0;
    return r && ISDATAOBJECT(r) == 0 && DATAFLAGS(reinterpret_cast<DATAOBJECT*>(r), flags, 1) == 0;
}

// A control counts as in a detail block when its data flags carry DF_MEMBER. Members in blocks
// refuse moves, resizes, font changes and deletion.
bool in_detail_block(OBJECT* object) {
    uint16_t flags = 0;
    return control_data_flags(object, &flags) && (flags & DF_MEMBER);
}

// Only data-object records have a binding; other records give null.
BINDINGNODE* control_binding(OBJECT* object) {
    FORMHEAD* r = record_of(object);
    if (!r || ISDATAOBJECT(r) != 0) return nullptr;
    return qx::formview::object_binding(reinterpret_cast<DATAOBJECT*>(r));
}

std::string value_text(const DMLVALUE* value) {
    return std::string(value->v.str.text ? value->v.str.text : "", value->v.str.len);
}
uint16_t text_result(DMLVALUE* out, const std::string& text) {
    return text_value(out, text.data(), text.size());
}

// Turns every ~ into a double quote, so "~a~" is stored as "a" in quotes.
std::string tilde_to_quote(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '~') c = '"';
    return out;
}
// The reverse of tilde_to_quote, applied only while a program is being generated, so quotes in
// stored text come out as ~.
std::string shown_text(const std::string& stored) {
    if (!generating_program()) return stored;
    std::string out = stored;
    for (char& c : out)
        if (c == '"') c = '~';
    return out;
}

// A single function-local flag shared by every caller, toggled around program generation.
bool& generating_program() {
    static bool flag = false;
    return flag;
}

// Gives "name.file" when the record has a file, "name(element)" for an element above 0, and
// otherwise the bare name. For example, Total with file Sales gives "Total.Sales". The result is
// empty when the field can't be read or has no name.
std::string control_source_text(FORMHEAD* record) {
    char name[64] = {};
    int16_t element = -1;
    if (GETOBJFLD(record, name, &element) || !name[0]) return {};
    char file[64] = {};
    GETOBJFILE(record, file);
    if (file[0]) return std::string(name) + "." + file;
    if (element > 0) return std::string(name) + "(" + std::to_string(element) + ")";
    return name;
}

// ---- The record's operations ----

FORMCONTROLREC::~FORMCONTROLREC() {
    // Clears the control's user-data number so OBOFRECORD can't return the destroyed object.
    forget_udata(this);
}

uint16_t FORMCONTROLREC::Remove() {
    FORMOBJECTREC* form = owning_form(this);
    // Ends cell editing in the form view before the focused control's record is dropped.
    if (form && OBIFALIVE(form->focused) == this) {
        WINDOWCONTEXT* w = window_of(form);
        if (w && (w->view & 0xFF) == WCV_FORM && w->edit_control) qx::formview::ENDCELLEDIT(w);
    }
    FORMCONTEXT* c = context_of(form);
    // The form is redrawn only after the record is dropped without error.
    if (uint16_t err = DROPOBJECT(c, record)) return err;
    if (form) OBFORMREDRAW(form);
    return 0;
}

uint16_t FORMCONTROLREC::SetName(const DMLVALUE* value) {
    return rename_with_record(this, record, value);
}

uint16_t FORMCONTROLREC::Delete(OBARGS* args) {
    // Controls in a detail block can't be deleted one by one.
    if (in_detail_block(this)) return msg::kCantPerformOperationOnObjectInADetail;
    return OBJECT::Delete(args);
}

// Nothing to do here: construct_control already made the ports.
uint16_t FORMCONTROLREC::CreateEventPorts() {
    return 0;
}

uint16_t FORMCONTROLREC::NotifyChanged() {
    if (type() == FT_COMMAND) {
        if (uint16_t err = command_notify_changed(this)) return err;
    }
    return OBJECT::NotifyChanged();
}

// List and combo controls return straight from their own generator, with no record_statement(24).
// The others record it only after success.
uint16_t FORMCONTROLREC::GenerateControlCode() {
    uint16_t err = 0;
    switch (type()) {
        case FT_LIST:
        case FT_COMBO:
            return generate_list_code(this);
        case FT_IMAGE:
            err = generate_image_code(this);
            break;
        default:
            err = generate_control_steps(this);
            break;
    }
    if (!err) qx::host::record_statement(24);
    return err;
}

uint16_t FORMCONTROLREC::GenerateMoveCode() {
    FORMCONTEXT* ctx = control_context(this);
    FORMRECT r{};
    if (uint16_t err = GETOBJECTRECT(ctx, record, &r)) return err;
    int32_t values[4];
    // Lines record both corner points, and other controls record left, top, width and height.
    // Width and height are inclusive: left 10 and right 19 give a width of 10.
    if (type() == FT_LINE) {
        values[0] = r.left, values[1] = r.top, values[2] = r.right, values[3] = r.bottom;
    } else {
        values[0] = r.left, values[1] = r.top, values[2] = r.right - r.left + 1,
        values[3] = r.bottom - r.top + 1;
    }
    // A null argument is recorded first, then the four values as 16-bit integers, then the Move
    // call.
    qx::host::record_argument(nullptr);
    for (int32_t v : values) {
        DMLVALUE value{};
        value.type = DML_INTEGER;
        value.v.i16 = static_cast<int16_t>(v);
        if (uint16_t err = qx::host::record_argument(&value)) return err;
    }
    return qx::host::record_method_call(reinterpret_cast<uintptr_t>("mycontrol"), kMoveId);
}

uint16_t DETAILBLOCKOBJ::Remove() {
    FORMOBJECTREC* form = owning_form(this);
    // The form is redrawn even when dropping fails.
    const uint16_t err = DROPOBJECT(context_of(form), record);
    if (form) OBFORMREDRAW(form);
    return err;
}

// ---- Storing a typed text and binding again ----

uint16_t OBSTORECONTROLTEXT(const std::string& text, OBJECT* control) {
    FORMHEAD* r = record_of(control);
    FORMINSTANCE* instance = control_instance(control);
    // Needs a data-object record and a live instance; otherwise nothing is stored.
    if (!r || !instance || ISDATAOBJECT(r) != 0) return msg::kInvalidNestingOfDataEntryEventProcesses;
    uint16_t number = 0;
    DATANUMBER(reinterpret_cast<DATAOBJECT*>(r), &number);
    BINDINGNODE* node = control_binding(control);
    // A control with no data number or no binding has nothing to store into.
    if (!number || !node) return msg::kInvalidNestingOfDataEntryEventProcesses;
    FORMOBJECTREC* form = owning_form(control);
    OBREF ref;
    // Holds a reference to the form while the store and its events run.
    OBREFTAKE(form, &ref);
    uint16_t result = 0;
    const uint16_t trapped = qx::host::catch_errors(TRAP_CALLBACK, [&] {
        PositionList saved;
        const bool in_row = node->tree_node != nullptr;
        // For a control in a block row, the form's positions are saved, the row is entered and the
        // positions are restored afterwards, whatever the store returned.
        if (in_row) {
            result = SAVEFORMPOSITIONS(instance, &saved);
            if (!result) result = GOTOBLOCKROW(node->tree_node, node->row);
        }
        if (!result)
            result = STOREFORMVALUE(instance, node, text.data(), static_cast<uint16_t>(text.size()), 0);
        // Re-evaluation runs only while OBREFCHECK reports below 2. Its error counts only if
        // nothing failed before.
        if (OBREFCHECK(&ref) < 2) {
            const uint16_t e = EVALDATAOBJECT(instance, node, nullptr, EDO_FORCE);
            if (!result) result = e;
        }
        if (in_row) {
            const uint16_t e = RESTOREFORMPOSITIONS(&saved, 0);
            if (!result) result = e;
        }
        if (!result) OBFORMREDRAW(form);
    });
    OBREFDROP(&ref);
    // An error trapped by catch_errors wins over the stored result.
    return trapped ? trapped : result;
}

uint16_t OBREBINDCONTROL(OBJECT* control) {
    FORMINSTANCE* instance = control_instance(control);
    FORMHEAD* r = record_of(control);
    BINDINGNODE* node = control_binding(control);
    // The bindings of block rows are made again with the block's rows.
    if (!instance || !r || !node || node->tree_node || in_detail_block(control)) return 0;
    // The old binding is freed before the record is bound anew.
    if (uint16_t err = FREEOBJECTHOST(instance, node)) return err;
    return BINDNEWDATAOBJECT(instance, r);
}

// ---- Members of FormControl ----

namespace {

// Redraws whatever the error was and passes the error through.
uint16_t redraw(OBJECT* o, uint16_t err) {
    OBFORMREDRAW(owning_form(o));
    return err;
}
uint16_t redraw_on_success(OBJECT* o, uint16_t err) {
    if (!err) OBFORMREDRAW(owning_form(o));
    return err;
}

// Display modes: the "on" request of each pair, whose bit the state shows.
template <uint32_t On>
uint16_t get_dmode(DMLVALUE* out, OBJECT* o) {
    // Reads the control's own display mode and reports whether the On bit is set.
    uint32_t d = 0;
    if (uint16_t err = GETOBJDMODE(record_of(o), &d)) return err;
    return bool_value(out, (d & On) != 0);
}
template <uint32_t On, uint32_t Off, bool Redraw>
uint16_t set_dmode(const DMLVALUE* v, OBJECT* o) {
    // Sends On for nonzero and Off for zero. Redraw picks whether the form is redrawn.
    const uint16_t err = SETOBJDMODE(record_of(o), v->v.i16 ? On : Off);
    return Redraw ? redraw(o, err) : err;
}

uint16_t set_enabled(const DMLVALUE* v, OBJECT* o) {
    FORMHEAD* r = record_of(o);
    const bool on = v->v.i16 != 0;
    uint32_t d = 0;
    if (uint16_t err = GETOBJDMODE(r, &d)) return err;
    // Returns at once when the enabled state 0x800000 already matches the value, so an unchanged
    // value sends no request and causes no redraw.
    if (((d & 0x800000) != 0) == on) return 0;
    if (uint16_t err = SETOBJDMODE(r, on ? 0x800000 : 0x400000)) return err;
    if (BINDINGNODE* node = control_binding(o)) {
        uint16_t number = 0;
        DATANUMBER(reinterpret_cast<DATAOBJECT*>(r), &number);
        // The binding's DBF_SHOWN flag follows the enabled state only for controls with a data
        // number.
        if (number) {
            if (on)
                node->binding.flags |= DBF_SHOWN;
            else
                node->binding.flags &= static_cast<uint16_t>(~DBF_SHOWN);
        }
    }
    // The record is marked dirty and the form redrawn only after a real change.
    MAKEDIRTY(r, 0);
    OBFORMREDRAW(owning_form(o));
    return 0;
}

// Kind picks the colour: 1 fore, 2 back, 3 border, as registered below.
template <uint16_t Kind>
uint16_t get_colour(DMLVALUE* out, OBJECT* o) {
    uint16_t w = 0;
    if (uint16_t err = GETOBJCOLOUR(record_of(o), Kind, &w)) return err;
    return int_value(out, w);
}
template <uint16_t Kind>
uint16_t set_colour(const DMLVALUE* v, OBJECT* o) {
    return redraw(o, SETOBJCOLOUR(record_of(o), Kind, static_cast<uint16_t>(v->v.i16)));
}

template <uint16_t On, uint16_t Off>
uint16_t get_attr(DMLVALUE* out, OBJECT* o) {
    uint16_t a = 0;
    if (uint16_t err = GETOBJTEXTATTR(record_of(o), &a)) return err;
    return bool_value(out, (a & On) != 0);
}
template <uint16_t On, uint16_t Off>
uint16_t set_attr(const DMLVALUE* v, OBJECT* o) {
    // Sends On or Off as the request with 1 as the third argument, then redraws.
    return redraw(o, SETOBJTEXTATTR(record_of(o), v->v.i16 ? On : Off, 1));
}

// Left, top, width, height.
template <int Which>
uint16_t get_geometry(DMLVALUE* out, OBJECT* o) {
    FORMRECT r{};
    if (uint16_t err = GETOBJECTRECT(control_context(o), record_of(o), &r)) return err;
    // Width and height are inclusive: left 10 and right 19 give a width of 10.
    const int32_t values[4] = {r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1};
    return int_value(out, values[Which]);
}
template <int Which>
uint16_t set_geometry(const DMLVALUE* v, OBJECT* o) {
    // Controls in a detail block can't be moved or resized one by one.
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    int16_t values[4] = {-1, -1, -1, -1};
    // Only the chosen position gets the new value; the other three are passed as -1.
    values[Which] = v->v.i16;
    return redraw_on_success(
        o, MODOBJXYWH(control_context(o), record_of(o), values[0], values[1], values[2], values[3]));
}

uint16_t get_tab_index(DMLVALUE* out, OBJECT* o) {
    uint16_t n = 0;
    if (uint16_t err = GETOBJORDER(record_of(o), &n)) return err;
    return int_value(out, n);
}
uint16_t set_tab_index(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    // The value's 16 bits are passed reinterpreted as unsigned.
    return SETOBJORDER(record_of(o), static_cast<uint16_t>(v->v.i16));
}

// ReadOnly (flag 1 set means True) and TabStop (flag 2 set means False).
template <uint16_t Bit, bool SetMeansTrue>
uint16_t get_data_flag(DMLVALUE* out, OBJECT* o) {
    uint16_t flags = 0;
    if (!control_data_flags(o, &flags)) return msg::kInternalError;
    // A control with no data flags reports kInternalError rather than false.
    return bool_value(out, ((flags & Bit) != 0) == SetMeansTrue);
}
template <uint16_t Bit, bool SetMeansTrue>
uint16_t set_data_flag(const DMLVALUE* v, OBJECT* o) {
    uint16_t flags = 0;
    if (!control_data_flags(o, &flags)) return msg::kInternalError;
    // set is true when the value matches SetMeansTrue. For example, TabStop = True clears bit 2,
    // and ReadOnly = True sets bit 1.
    const bool set = (v->v.i16 != 0) == SetMeansTrue;
    flags = static_cast<uint16_t>(set ? flags | Bit : flags & ~Bit);
    // Writes the flags back with mode 2.
    return DATAFLAGS(data_of(o), &flags, 2);
}

// ---- Fonts ----

uint16_t read_font(OBJECT* o, FONTLISTENTRY* font, uint16_t* size) {
    *font = FONTLISTENTRY{};
    *size = 0;
    // The font and size are zeroed first, and each font setter changes one part of what was read.
    return GETOBJFONT(record_of(o), font, size);
}
uint16_t write_font(OBJECT* o, const FONTLISTENTRY& font, uint16_t size) {
    // The form is redrawn and the property window refreshed even when SETOBJFONT fails.
    const uint16_t err = SETOBJFONT(record_of(o), &font, size, 1);
    OBFORMREDRAW(owning_form(o));
    qx::objects::propwindow::OBPROPWINDOWREFRESH(o);
    return err;
}

uint16_t get_font_string(DMLVALUE* out, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size = 0;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    std::string text;
    OBFONTTEXT(&f, size, &text);
    // The font text is cut to 40 characters, the registered length of FontString.
    return text_result(out, text.substr(0, 40));
}
uint16_t set_font_string(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    FONTLISTENTRY f;
    uint16_t size = 0;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    if (uint16_t err = OBPARSEFONTTEXT(value_text(v).c_str(), &f, &size)) return err;
    return write_font(o, f, size);
}
uint16_t get_font_name(DMLVALUE* out, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size = 0;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    return text_result(out, std::string(f.face, strnlen(f.face, sizeof f.face)));
}
uint16_t set_font_name(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    FONTLISTENTRY f;
    uint16_t size = 0;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    std::memset(f.face, 0, sizeof f.face);
    const std::string name = value_text(v);
    // A longer name is cut to sizeof face - 1 bytes, leaving a NUL after it.
    std::memcpy(f.face, name.data(), std::min(name.size(), sizeof f.face - 1));
    return write_font(o, f, size);
}
uint16_t get_font_size(DMLVALUE* out, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size = 0;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    return int_value(out, size);
}
uint16_t set_font_size(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    FONTLISTENTRY f;
    uint16_t size = 0;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    return write_font(o, f, static_cast<uint16_t>(v->v.i16));
}
template <uint8_t FONTLISTENTRY::*Field>
uint16_t get_font_byte(DMLVALUE* out, OBJECT* o) {
    FONTLISTENTRY f;
    uint16_t size = 0;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    int32_t value = f.*Field;
    // A device byte above 1 reads as 1, as in OBFONTTEXT.
    if (Field == &FONTLISTENTRY::device && value > 1) value = 1;
    return int_value(out, value);
}
template <uint8_t FONTLISTENTRY::*Field>
uint16_t set_font_byte(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    // The charset is checked before the font is read: only 0, 1 or 255 are accepted.
    if (Field == &FONTLISTENTRY::charset && v->v.i16 != 0 && v->v.i16 != 1 && v->v.i16 != 255)
        return msg::kInvalidParameter;
    FONTLISTENTRY f;
    uint16_t size = 0;
    if (uint16_t err = read_font(o, &f, &size)) return err;
    // Only the low byte of the value is stored.
    f.*Field = static_cast<uint8_t>(v->v.i16);
    return write_font(o, f, size);
}

// ---- Names, places ----

uint16_t get_name(DMLVALUE* out, OBJECT* o) {
    // The name buffer holds up to 31 characters and a NUL.
    char name[32] = {};
    o->GetName(name);
    return text_result(out, name);
}
uint16_t set_name(const DMLVALUE* v, OBJECT* o) {
    return o->SetName(v);
}

uint16_t get_focus(DMLVALUE* out, OBJECT* o) {
    FORMOBJECTREC* form = owning_form(o);
    // True only when the form's focused object is this one and still alive.
    return bool_value(out, form && OBIFALIVE(form->focused) == o);
}

uint16_t get_detail_block(DMLVALUE* out, OBJECT* o) {
    OBJECT* block = nullptr;
    if (in_detail_block(o)) {
        DETAILBLOCK* b = nullptr;
        // Follows the data object's detail block to its record's object. Outside a block, the
        // value is set to a null object.
        if (!DATADETAIL(data_of(o), &b) && b) block = OBOFRECORD(b);
    }
    set_object_value(out, block, OBCLASSBYID(26362));
    return 0;
}
uint16_t get_detail_block_row(DMLVALUE* out, OBJECT* o) {
    BINDINGNODE* node = control_binding(o);
    // The row is reported 1-based, and 0 means the control isn't in a block row.
    return int_value(out, node && node->tree_node ? node->row + 1 : 0);
}
uint16_t get_page(DMLVALUE* out, OBJECT* o) {
    PAGERECORD* page = nullptr;
    if (uint16_t err = GETOBJPAGE(record_of(o), &page)) return err;
    OBJECT* object = OBOFRECORD(page);
    // A page without an object reports kInternalError.
    if (!object) return msg::kInternalError;
    set_object_value(out, object);
    return 0;
}

// ---- Methods ----

uint16_t move_method(OBARGS* args, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    // Move takes one to four arguments, in order left, top, width, height, or the second corner
    // for lines.
    if (args->count < 1 || args->count > 4) return msg::kMethodArgumentCountMismatch;
    FORMINSTANCE* instance = control_instance(o);
    if (!instance) return msg::kInternalError;
    FORMRECT r{};
    if (uint16_t err = GETOBJECTRECT(instance->context, record_of(o), &r)) return err;
    const bool line = record_of(o)->type == FT_LINE;
    // Starts from the current geometry, so arguments left out keep their values. For example, Move
    // 5 changes only the left edge.
    int32_t values[4] = {r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1};
    if (line) values[2] = r.right, values[3] = r.bottom;
    for (int i = 0; i < args->count; ++i)
        if (uint16_t err = ARGLONG(args, i, &values[i])) return err;
    // All four values must be within 0..32767, including the unchanged ones.
    for (int32_t v : values)
        if (v < 0 || v > 32767) return msg::kInvalidParameter;
    const auto x = [&](int i) { return static_cast<int16_t>(values[i]); };
    const uint16_t err = line ? MODLINEXYXY(instance->context, record_of(o), x(0), x(1), x(2), x(3))
                              : MODOBJXYWH(instance->context, record_of(o), x(0), x(1), x(2), x(3));
    if (err) return err;
    OBFORMREDRAW(owning_form(o));
    args->result.type = DML_EMPTY;
    return 0;
}

uint16_t zorder_method(OBARGS* args, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    if (args->count > 1) return msg::kMethodArgumentCountMismatch;
    int32_t where = 0;
    if (args->count == 1)
        if (uint16_t err = ARGLONG(args, 0, &where)) return err;
    // 0, the default, brings the control to the front and 1 sends it to the back. Any other value
    // is refused.
    if (where != 0 && where != 1) return msg::kInvalidParameter;
    const uint16_t err = where == 0 ? OBJTOFRONT(record_of(o)) : OBJTOBACK(record_of(o));
    // Redraws even if the reorder failed, and returns that error after setting an empty result.
    OBFORMREDRAW(owning_form(o));
    args->result.type = DML_EMPTY;
    return err;
}

uint16_t dbcopy_method(OBARGS* args, OBJECT* o) {
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    int32_t n = 0;
    if (uint16_t err = ARGLONG(args, 0, &n)) return err;
    // Negative copy numbers are clamped to 0.
    if (n < 0) n = 0;
    DATAOBJECT* d = data_of(o);
    if (!d || ISDATAOBJECT(d) != 0) return msg::kInvalidObjectType;
    DATAOBJECT* copy = nullptr;
    if (uint16_t err = GETDBCOPY(d, &copy, static_cast<uint16_t>(n))) return err;
    set_object_value(&args->result, copy ? OBOFRECORD(copy) : nullptr, OBCLASSBYID(26330));
    return 0;
}

uint16_t set_focus_method(OBARGS* args, OBJECT* o) {
    args->result.type = DML_EMPTY;
    FORMOBJECTREC* form = owning_form(o);
    if (!form) return msg::kNoFormLoaded;
    // Stores the control as the form's next active object instead of moving focus now.
    OBHOLDERSET(&form->next_active, o);
    return 0;
}

// Builds an integer DMLVALUE used as a registered default below.
DMLVALUE int_default(int16_t v) {
    DMLVALUE d{};
    d.type = DML_INTEGER;
    d.v.i16 = v;
    return d;
}

}  // namespace

void define_form_control(OBCLASSDESC*, OBCLASSDESC* desc) {
    // A detail block keeps Object's members and its own.
    if (desc->name_id == 26362) return;
    // G marks members left out of generated code, and GR also keeps them from being recorded.
    constexpr uint16_t G = RF_NOGENERATE;
    constexpr uint16_t GR = RF_NOGENERATE | RF_NORECORD;
    ADDMETHOD(kMoveId, move_method, 0, desc);
    ADDMETHOD(kSetFocusId, set_focus_method, 0, desc);
    ADDMETHOD(kZOrderId, zorder_method, 0, desc);
    ADDMETHOD(kDBCopyId, dbcopy_method, 0, desc);
    ADDPROPERTY(kFocusId, MT_INTEGER, get_focus, nullptr, G, nullptr, 0, 0, desc);
    ADDPROPERTY(kVisibleId, MT_INTEGER, get_dmode<0x200000>, set_dmode<0x200000, 0x100000, true>, G, nullptr,
                0, 0, desc);
    ADDPROPERTY(kLeftId, MT_INTEGER, get_geometry<0>, set_geometry<0>, G, nullptr, 0, 32767, desc);
    ADDPROPERTY(kTopId, MT_INTEGER, get_geometry<1>, set_geometry<1>, G, nullptr, 0, 32767, desc);
    ADDPROPERTY(kWidthId, MT_INTEGER, get_geometry<2>, set_geometry<2>, G, nullptr, 0, 32767, desc);
    ADDPROPERTY(kHeightId, MT_INTEGER, get_geometry<3>, set_geometry<3>, G, nullptr, 0, 32767, desc);
    ADDPROPERTY(kForeVisibleId, MT_INTEGER, get_dmode<0x1>, set_dmode<0x1, 0x2, true>, G, nullptr, 0, 0,
                desc);
    ADDPROPERTY(kForeColorId, MT_INTEGER, get_colour<1>, set_colour<1>, G, nullptr, 0, 255, desc);
    ADDPROPERTY(kBackVisibleId, MT_INTEGER, get_dmode<0x4>, set_dmode<0x4, 0x8, true>, G, nullptr, 0, 0,
                desc);
    ADDPROPERTY(kBackColorId, MT_INTEGER, get_colour<2>, set_colour<2>, G, nullptr, 0, 255, desc);
    ADDPROPERTY(kBorderVisibleId, MT_INTEGER, get_dmode<0x10>, set_dmode<0x10, 0x20, true>, G, nullptr, 0, 0,
                desc);
    ADDPROPERTY(kBorderColorId, MT_INTEGER, get_colour<3>, set_colour<3>, G, nullptr, 0, 255, desc);
    ADDPROPERTY(kFontBoldId, MT_INTEGER, get_attr<1, 2>, set_attr<1, 2>, G, nullptr, 0, 0, desc);
    ADDPROPERTY(kFontItalicId, MT_INTEGER, get_attr<4, 8>, set_attr<4, 8>, G, nullptr, 0, 0, desc);
    ADDPROPERTY(kFontUnderlineId, MT_INTEGER, get_attr<16, 32>, set_attr<16, 32>, G, nullptr, 0, 0, desc);
    ADDPROPERTY(kShadowId, MT_INTEGER, get_dmode<0x400>, set_dmode<0x400, 0x800, true>, G, nullptr, 0, 0,
                desc);
    ADDPROPERTY(kPrintableId, MT_INTEGER, get_dmode<0x10000>, set_dmode<0x10000, 0x20000, false>, G, nullptr,
                0, 0, desc);
    ADDPROPERTY(kEnabledId, MT_INTEGER, get_dmode<0x800000>, set_enabled, G, nullptr, 0, 0, desc);
    ADDPROPERTY(kTabIndexId, MT_INTEGER, get_tab_index, set_tab_index, 0, nullptr, 0, 32767, desc);
    // ReadOnly defaults to 0 and TabStop to -1, the integer used for true.
    const DMLVALUE no = int_default(0), yes = int_default(-1);
    ADDPROPERTY(kReadOnlyId, MT_INTEGER, get_data_flag<1, true>, set_data_flag<1, true>, RF_NODEFAULT, &no, 0,
                0, desc);
    ADDPROPERTY(kTabStopId, MT_INTEGER, get_data_flag<2, false>, set_data_flag<2, false>, RF_NODEFAULT, &yes,
                0, 0, desc);
    ADDPROPERTY(kFontStringId, MT_TEXT, get_font_string, set_font_string, G, nullptr, 0, 40, desc);
    ADDPROPERTY(kFontNameId, MT_TEXT, get_font_name, set_font_name, GR, nullptr, 0, 32, desc);
    ADDPROPERTY(kFontSizeId, MT_INTEGER, get_font_size, set_font_size, GR, nullptr, 0, 255, desc);
    ADDPROPERTY(kFontDeviceId, MT_INTEGER, get_font_byte<&FONTLISTENTRY::device>,
                set_font_byte<&FONTLISTENTRY::device>, GR, nullptr, 0, 1, desc);
    ADDPROPERTY(kFontPitchId, MT_INTEGER, get_font_byte<&FONTLISTENTRY::pitch_family>,
                set_font_byte<&FONTLISTENTRY::pitch_family>, GR, nullptr, 0, 32767, desc);
    ADDPROPERTY(kFontCharSetId, MT_INTEGER, get_font_byte<&FONTLISTENTRY::charset>,
                set_font_byte<&FONTLISTENTRY::charset>, GR, nullptr, 0, 0, desc);
    ADDPROPERTY(kNameId, MT_TEXT, get_name, set_name, RF_DEFAULT | RF_NOGENERATE | RF_NORECORD, nullptr, 0,
                31, desc);
    ADDPROPERTY(kDetailBlockId, MT_OBJECT, get_detail_block, nullptr, G, nullptr, 0, 0, desc);
    ADDPROPERTY(kDetailBlockRowId, MT_INTEGER, get_detail_block_row, nullptr, G, nullptr, 0, 0, desc);
    ADDPROPERTY(kPageId, MT_OBJECT, get_page, nullptr, G, nullptr, 0, 0, desc);
}

// Installs construction and creation hooks, adds one event slot per port in the row's range, and
// then adds the members of the control's family. An unknown type adds nothing.
void define_control(uint16_t type, OBCLASSDESC* desc) {
    const ControlRow* r = row_of_type(type);
    if (!r) return;
    desc->construct = construct_control;
    desc->create_named = create_named;
    desc->create_new = create_new;
    // Each slot takes its event name from events[s - first_port], so event names line up with the
    // port numbers.
    for (uint8_t s = r->first_port; s <= r->last_port; ++s)
        ADDSLOT(r->events[s - r->first_port], s, 0, 26366, desc);
    // Type families get their own members: buttons and labels, text and image, shapes, and lists.
    switch (type) {
        case FT_CHECK:
        case FT_OPTION:
        case FT_COMMAND:
        case FT_LABEL:
            define_button_members(type, desc);
            break;
        case FT_TEXTBOX:
        case FT_IMAGE:
            define_text_image_members(type, desc);
            break;
        case FT_LINE:
        case FT_RECTANGLE:
        case FT_ELLIPSE:
            define_shape_members(type, desc);
            break;
        case FT_LIST:
        case FT_COMBO:
            define_list_members(type, desc);
            break;
        default:
            break;
    }
}

}  // namespace qx::objects::forms
