// Check boxes, option buttons, command buttons and labels: captions, the
// on and off texts, the button state, control sources and commands.
#include <cstring>

#include "formview/formview.h"
#include "ports/common.h"
#include "objects/core/eventport.h"
#include "objects/forms/controls.h"
#include "objects/forms/names.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

namespace {

uint16_t redraw(OBJECT* o, uint16_t err) {
    // The form is redrawn even when err is set, and err passes through unchanged.
    OBFORMREDRAW(owning_form(o));
    return err;
}

std::string object_string(FORMHEAD* r) {
    // The buffer is zeroed, so the result ends at the first zero byte even when nothing is
    // written.
    char text[260] = {};
    GETOBJSTRING(r, text, sizeof text);
    return text;
}
std::string object_formula(FORMHEAD* r) {
    char text[260] = {};
    GETOBJFORMULA(r, text, sizeof text);
    return text;
}

// ---- Captions ----

uint16_t get_caption(DMLVALUE* out, OBJECT* o) {
    return text_result(out, shown_text(object_string(record_of(o))));
}
uint16_t set_caption(const DMLVALUE* v, OBJECT* o) {
    FORMHEAD* r = record_of(o);
    const std::string text = tilde_to_quote(value_text(v));
    // The caption is stored, the record is marked changed, and then the form is redrawn.
    if (uint16_t err = SETOBJSTRING(r, text.c_str(), static_cast<int16_t>(text.size()))) return err;
    MAKEDIRTY(r, 1);
    return redraw(o, 0);
}
uint16_t set_command_caption(const DMLVALUE* v, OBJECT* o) {
    // A command button with a control source refuses a caption.
    if (!control_source_text(record_of(o)).empty()) return msg::kCantSetProperty;
    return set_caption(v, o);
}

// ---- Value of check boxes and option buttons ----

uint16_t get_button_value(DMLVALUE* out, OBJECT* o) {
    FORMCONTROLREC* c = control_of(o);
    char name[64] = {};
    int16_t element = -1;
    // An empty field name means the control is unbound, so its value is the stored button state.
    GETOBJFLD(c->record, name, &element);
    if (!name[0]) return bool_value(out, c->button_state != 0);
    uint16_t type = 0, flags = 0;
    void* host = nullptr;
    if (GETDATAINFO(c->record, &type, &flags, &host)) return msg::kInternalError;
    // host points to the binding node pointer; a null node also falls back to the stored state.
    BINDINGNODE* node = host ? *static_cast<BINDINGNODE**>(host) : nullptr;
    if (!node) return bool_value(out, c->button_state != 0);
    if ((node->binding.flags & DBF_KIND) == DBK_FORMULA) return msg::kInternalError;
    void* value = nullptr;
    uint16_t word = 0, drawing = 0;
    if (uint16_t err = GETDATA(c->record, host, type, flags, &value, &word, &drawing, 0)) return err;
    // The on/off answer is bit 0x4 of the drawing word that GETDATA returns.
    return bool_value(out, (drawing & 4) != 0);
}
uint16_t set_button_value(const DMLVALUE* v, OBJECT* o) {
    FORMCONTROLREC* c = control_of(o);
    // While a control source is bound, the value follows the data and cannot be set.
    if (!control_source_text(c->record).empty()) return msg::kCantSetProperty;
    c->button_state = v->v.i16 ? 1 : 0;
    MAKEDIRTY(c->record, 1);
    return redraw(o, 0);
}

// ---- On and off texts ----

void split_formula(const std::string& f, std::string* on, std::string* off) {
    // "Yes~No" gives on "Yes" and off "No"; with no "~", the whole text is on and off is empty.
    const size_t tilde = f.find('~');
    *on = f.substr(0, tilde);
    *off = tilde == std::string::npos ? std::string() : f.substr(tilde + 1);
}
uint16_t store_formula(OBJECT* o, const std::string& text) {
    if (uint16_t err = SETOBJFORMULA(record_of(o), text.c_str(), static_cast<int16_t>(text.size())))
        return err;
    // The control is rebound after each change of its formula.
    return OBREBINDCONTROL(o);
}

uint16_t get_value_on(DMLVALUE* out, OBJECT* o) {
    std::string on, off;
    split_formula(object_formula(record_of(o)), &on, &off);
    return text_result(out, shown_text(on));
}
uint16_t get_value_off(DMLVALUE* out, OBJECT* o) {
    std::string on, off;
    split_formula(object_formula(record_of(o)), &on, &off);
    return text_result(out, shown_text(off));
}
uint16_t set_value_on(const DMLVALUE* v, OBJECT* o) {
    std::string on, off;
    split_formula(object_formula(record_of(o)), &on, &off);
    const std::string given = tilde_to_quote(value_text(v));
    // The 2 counts the "~" and a terminating zero: an on text of 200 characters with an off text
    // of 54 gives 256 and is refused, while 253 characters in all are accepted.
    if (given.size() + off.size() + 2 >= 256) return msg::kStringTooLong;
    return store_formula(o, given + "~" + off);
}
uint16_t set_value_off(const DMLVALUE* v, OBJECT* o) {
    std::string on, off;
    split_formula(object_formula(record_of(o)), &on, &off);
    const std::string given = tilde_to_quote(value_text(v));
    if (on.size() + given.size() + 2 >= 256) return msg::kStringTooLong;
    return store_formula(o, on + "~" + given);
}
uint16_t get_option_on(DMLVALUE* out, OBJECT* o) {
    return text_result(out, shown_text(object_formula(record_of(o))));
}
uint16_t set_option_on(const DMLVALUE* v, OBJECT* o) {
    // Option buttons keep the whole formula as their one on text, with no split.
    return store_formula(o, tilde_to_quote(value_text(v)));
}

// ---- Control sources ----

uint16_t get_control_source(DMLVALUE* out, OBJECT* o) {
    return text_result(out, control_source_text(record_of(o)));
}

}  // namespace

// Check boxes, option buttons, list and combo boxes: a field, a variable
// (with its element) or nothing.
uint16_t set_data_control_source(const DMLVALUE* v, OBJECT* o, bool keep_state) {
    FORMCONTROLREC* c = control_of(o);
    const std::string text = value_text(v);
    if (text.size() > 60) return msg::kNameTooLong;
    std::string file;
    if (!text.empty()) {
        VARRECORD* variable = nullptr;
        FIELDREC* field = nullptr;
        int32_t element = -1;
        // The reference resolves to a variable, possibly with an element, or to a field; any other
        // result is an internal error.
        if (uint16_t err = OBPARSESOURCEREF(control_instance(o), text.c_str(), &variable, &field, &element))
            return err;
        if (variable) {
            if (uint16_t err = SETOBJFLD(c->record, variable->name, static_cast<int16_t>(element)))
                return err;
        } else if (field) {
            if (uint16_t err = SETOBJFLD(c->record, field->name, -1)) return err;
            // Only a field records its file; for a variable or an empty source, the file is set to
            // "".
            file = field->file ? field->file->name : "";
        } else {
            return msg::kInternalError;
        }
    } else {
        if (keep_state) {
            DMLVALUE now{};
            // The current value is read while the binding still exists, so the button keeps
            // showing it after the source is cleared.
            if (!get_button_value(&now, o)) c->button_state = now.v.i16 ? 1 : 0;
        }
        if (uint16_t err = SETOBJFLD(c->record, "", -1)) return err;
    }
    if (uint16_t err = SETOBJFILE(c->record, file.c_str())) return err;
    return OBREBINDCONTROL(o);
}

namespace {

uint16_t set_button_source(const DMLVALUE* v, OBJECT* o) {
    return set_data_control_source(v, o, true);
}

// ---- Command buttons ----

bool on_click_bound(OBJECT* o) {
    EVENTPORT* port = OBEVENTPORT(o, 0);
    // The OnClick port counts as bound when its procedure name is not empty.
    return port && port->procedure[0];
}

uint16_t get_command(DMLVALUE* out, OBJECT* o) {
    return text_result(out, shown_text(object_formula(record_of(o))));
}
uint16_t set_command(const DMLVALUE* v, OBJECT* o) {
    const std::string text = tilde_to_quote(value_text(v));
    // A command and an OnClick procedure exclude each other; clearing the command is always
    // allowed.
    if (!text.empty() && on_click_bound(o)) return msg::kCommandButtonsCantHaveBothAnOnClickEvent;
    return store_formula(o, text);
}

uint16_t get_command_value(DMLVALUE* out, OBJECT* o) {
    return bool_value(out, control_of(o)->button_state != 0);
}
uint16_t set_command_value(const DMLVALUE* v, OBJECT* o) {
    FORMCONTROLREC* c = control_of(o);
    uint16_t flags = 0;
    if (!control_data_flags(o, &flags)) return msg::kInternalError;
    // A set 0x4 data flag means this is not a push button, so the value is refused.
    if (flags & 0x0004) return msg::kCantSetValueOfNonPushButton;
    // Releasing only clears this button's state; no other button changes.
    if (!v->v.i16) {
        c->button_state = 0;
        return 0;
    }
    FORMOBJECTREC* form = owning_form(o);
    if (!form) return msg::kInternalError;
    OBJECT* previous = OBIFALIVE(form->pressed);
    // Only one button per form is pressed: the previous one is released first by a call with zero,
    // which takes the short path above.
    if (previous && previous != o) {
        DMLVALUE off{};
        off.type = DML_INTEGER;
        set_command_value(&off, previous);
    }
    // The form records this button as pressed before its state turns on.
    OBSETPRESSEDBUTTON(c->record, form);
    c->button_state = 1;
    return 0;
}

uint16_t get_command_source(DMLVALUE* out, OBJECT* o) {
    char name[64] = {};
    int16_t element = -1;
    GETOBJFLD(record_of(o), name, &element);
    std::string text = name;
    // Example: variable "v" with element 3 gives "v(3)", while element 0 or -1 gives just "v".
    if (name[0] && element > 0) text += "(" + std::to_string(element) + ")";
    return text_result(out, text);
}
uint16_t set_command_source(const DMLVALUE* v, OBJECT* o) {
    const std::string text = value_text(v);
    if (!text.empty()) {
        VARRECORD* variable = nullptr;
        FIELDREC* field = nullptr;
        int32_t element = -1;
        if (uint16_t err = OBPARSESOURCEREF(control_instance(o), text.c_str(), &variable, &field, &element)) {
            // A name that is not found is reported as an undefined variable, since only variables
            // are accepted here.
            return err == msg::kCantFindThisField ? msg::kVariableNotDefined : err;
        }
        // A reference that resolves to a field is refused.
        if (!variable) return msg::kInvalidParameter;
        if (uint16_t err = SETOBJFLD(record_of(o), variable->name, static_cast<int16_t>(element))) return err;
    } else if (uint16_t err = SETOBJFLD(record_of(o), "", -1)) {
        return err;
    }
    return OBREBINDCONTROL(o);
}

// On is the mode request that turns the option on and also the bit tested to read it; Off is the
// request that turns it off.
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

// ---- Labels ----

uint16_t get_label_caption(DMLVALUE* out, OBJECT* o) {
    // 4001 bytes hold the 4000-character caption limit registered below plus a terminating zero.
    std::string text(4001, '\0');
    GETOBJTEXT(record_of(o), text.data(), static_cast<uint16_t>(text.size()));
    text.resize(std::strlen(text.c_str()));
    return text_result(out, text);
}
uint16_t set_label_caption(const DMLVALUE* v, OBJECT* o) {
    const std::string text = value_text(v);
    return redraw(o, SETOBJTEXT(record_of(o), text.c_str(), static_cast<int16_t>(text.size()), 1));
}

DMLVALUE empty_text() {
    // This is the default for the RF_NODEFAULT properties below: an empty text pointing at a
    // literal.
    DMLVALUE d{};
    d.type = DML_TEXT;
    d.v.str.text = const_cast<char*>("");
    d.v.str.len = 0;
    return d;
}

}  // namespace

// Alignment and ViewStyle of labels and text boxes.
uint16_t get_alignment(DMLVALUE* out, OBJECT* o) {
    uint16_t a = 0;
    if (uint16_t err = GETOBJTEXTATTR(record_of(o), &a)) return err;
    // Bits are tested in this order, so 0x40 wins when several are set; when none is set, the
    // answer is kNotAnIndex.
    if (a & 0x40) return int_value(out, 0);
    if (a & 0x100) return int_value(out, 1);
    if (a & 0x80) return int_value(out, 2);
    return msg::kNotAnIndex;
}
uint16_t set_alignment(const DMLVALUE* v, OBJECT* o) {
    static const uint16_t kRequests[] = {0x40, 0x100, 0x80};
    // The index picks the request from the table, so 1 sends 0x100; % 3 maps 3 or 4 to 0 or 1.
    return redraw(o, SETOBJTEXTATTR(record_of(o), kRequests[v->v.i16 % 3], 1));
}
uint16_t get_view_style(DMLVALUE* out, OBJECT* o) {
    uint32_t d = 0;
    if (uint16_t err = GETOBJDMODE(record_of(o), &d)) return err;
    // Bit 0x1000 reads as 1, bit 0x4000 as 2 and neither as 0, and 0x1000 wins when both are set.
    return int_value(out, (d & 0x1000) ? 1 : (d & 0x4000) ? 2 : 0);
}
uint16_t set_view_style(const DMLVALUE* v, OBJECT* o) {
    static const uint32_t kRequests[] = {0xA000, 0x9000, 0x6000};
    return redraw(o, SETOBJDMODE(record_of(o), kRequests[v->v.i16 % 3]));
}

uint16_t command_notify_changed(FORMCONTROLREC* c) {
    // If a command button has both an OnClick procedure and a command, the procedure name is
    // cleared and the conflict is reported.
    if (!on_click_bound(c)) return 0;
    if (object_formula(c->record).empty()) return 0;
    OBEVENTPORT(c, 0)->procedure[0] = 0;
    return msg::kCommandButtonsCantHaveBothAnOnClickEvent;
}

void define_button_members(uint16_t type, OBCLASSDESC* desc) {
    const DMLVALUE none = empty_text();
    constexpr uint16_t ND = RF_NODEFAULT;
    // Each form type registers its own members here; other types get none.
    switch (type) {
        case FT_CHECK:
            HIDEMEMBER(kBorderColorId, desc);
            HIDEMEMBER(kBorderVisibleId, desc);
            ADDPROPERTY(kCaptionId, MT_TEXT, get_caption, set_caption, ND, &none, 0, 255, desc);
            // The button value is marked neither to be generated into code nor to be recorded.
            ADDPROPERTY(kValue2Id, MT_INTEGER, get_button_value, set_button_value,
                        RF_DEFAULT | RF_NOGENERATE | RF_NORECORD, nullptr, 0, 0, desc);
            ADDPROPERTY(kValueOnId, MT_TEXT, get_value_on, set_value_on, ND, &none, 0, 127, desc);
            ADDPROPERTY(kValueOffId, MT_TEXT, get_value_off, set_value_off, ND, &none, 0, 127, desc);
            ADDPROPERTY(kControlSourceId, MT_TEXT, get_control_source, set_button_source, ND, &none, 0, 0,
                        desc);
            break;
        case FT_OPTION:
            HIDEMEMBER(kBorderColorId, desc);
            HIDEMEMBER(kBorderVisibleId, desc);
            ADDPROPERTY(kValue2Id, MT_INTEGER, get_button_value, set_button_value,
                        RF_DEFAULT | RF_NOGENERATE | RF_NORECORD, nullptr, 0, 0, desc);
            ADDPROPERTY(kCaptionId, MT_TEXT, get_caption, set_caption, ND, &none, 0, 255, desc);
            ADDPROPERTY(kValueOnId, MT_TEXT, get_option_on, set_option_on, ND, &none, 0, 127, desc);
            ADDPROPERTY(kControlSourceId, MT_TEXT, get_control_source, set_button_source, ND, &none, 0, 0,
                        desc);
            break;
        case FT_COMMAND:
            ADDPROPERTY(kValueId, MT_INTEGER, get_command_value, set_command_value, RF_DEFAULT, nullptr, 0, 0,
                        desc);
            ADDPROPERTY(kCaptionId, MT_TEXT, get_caption, set_command_caption, ND, &none, 0, 255, desc);
            // WindowsDefaults uses the mode request 0x40000 to turn the option on and 0x80000 to
            // turn it off.
            ADDPROPERTY(kWindowsDefaultsId, MT_INTEGER, get_dmode<0x40000, 0x80000>,
                        set_dmode<0x40000, 0x80000>, 0, nullptr, 0, 0, desc);
            ADDPROPERTY(kCommandId, MT_TEXT, get_command, set_command, ND, &none, 0, 255, desc);
            ADDPROPERTY(kControlSourceId, MT_TEXT, get_command_source, set_command_source, ND, &none, 0, 15,
                        desc);
            break;
        case FT_LABEL: {
            static const uint16_t kHidden[] = {
                kDBCopyId,   kBorderColorId, kBorderVisibleId, kTabIndexId,       kTabStopId,
                kReadOnlyId, kFocusId,       kDetailBlockId,   kDetailBlockRowId, kSetFocusId};
            // Labels hide the members listed in kHidden, such as tab stop, focus and the border
            // settings.
            for (uint16_t id : kHidden) HIDEMEMBER(id, desc);
            ADDPROPERTY(kCaptionId, MT_TEXT, get_label_caption, set_label_caption, RF_DEFAULT, nullptr, 0,
                        4000, desc);
            ADDPROPERTY(kAlignmentId, MT_INTEGER, get_alignment, set_alignment, RF_NOGENERATE, nullptr, 0, 2,
                        desc);
            ADDPROPERTY(kViewStyleId, MT_INTEGER, get_view_style, set_view_style, RF_NOGENERATE, nullptr, 0,
                        2, desc);
            break;
        }
        default:
            break;
    }
}

}  // namespace qx::objects::forms
