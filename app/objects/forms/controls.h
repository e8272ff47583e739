// What the control classes share: reaching a control's form-library record,
// its form and context; the detail-block test; texts of form objects with
// the tilde convention; and the operations that write a control as
// program statements.
#pragma once
#include <cstdint>
#include <string>

#include "objects/forms/forms.h"

namespace qx::objects::forms {

// The record of a control object (null for any other object).
FORMCONTROLREC* control_of(core::OBJECT* object);
inline FORMHEAD* record_of(core::OBJECT* object) {
    FORMCONTROLREC* c = control_of(object);
    return c ? c->record : nullptr;
}
inline DATAOBJECT* data_of(core::OBJECT* object) {
    return reinterpret_cast<DATAOBJECT*>(record_of(object));
}
inline FORMCONTEXT* control_context(core::OBJECT* object) {
    return context_of(owning_form(object));
}
inline FORMINSTANCE* control_instance(core::OBJECT* object) {
    FORMOBJECTREC* f = owning_form(object);
    return f ? f->instance : nullptr;
}
// The data flags of a data object: false for any other object.
bool control_data_flags(core::OBJECT* object, uint16_t* flags);
// True when the object lies in a detail block (data flag 0x2000).
bool in_detail_block(core::OBJECT* object);
// The binding node of a data object (null: none).
BINDINGNODE* control_binding(core::OBJECT* object);

// Texts of properties.
std::string value_text(const DMLVALUE* value);
uint16_t text_result(DMLVALUE* out, const std::string& text);
// "~" into double quotes (what setters store); the reverse while a form
// program is written (what getters give then).
std::string tilde_to_quote(const std::string& text);
std::string shown_text(const std::string& stored);

// The control source text of a data object: field.file, a variable, or
// name(n) for a positive element.
std::string control_source_text(FORMHEAD* record);

// Set while a form is written as a program.
bool& generating_program();

// Writes the statements that build a control (operation 21's body: the
// creation defaults, the Add, operation 22 and the object's own code), with
// or without the closing empty line.
uint16_t generate_control_steps(FORMCONTROLREC* control);
// A text as a literal between double quotes that can hold no statement
// (quotes and control characters as CHR$ pieces): false when it does not
// fit a line.
bool program_literal(const std::string& text, std::string* out);
// A plain name of the language (letters, digits, underscores; a letter first).
bool plain_name(const std::string& name);
// "myform.NAME", or myform.Controls("NAME") for a name that is no plain name.
std::string control_path(const char* form_variable, const std::string& name, bool* ok);

// Classes by control type: the member definitions of each family.
void define_button_members(uint16_t type, core::OBCLASSDESC* desc);
void define_text_image_members(uint16_t type, core::OBCLASSDESC* desc);
void define_shape_members(uint16_t type, core::OBCLASSDESC* desc);
void define_list_members(uint16_t type, core::OBCLASSDESC* desc);
// The list controls' five arrays, made by their CreateEventPorts.
uint16_t create_list_arrays(core::OBJECT* control);
// Command buttons: OnClick bound with a command text is undone (506).
uint16_t command_notify_changed(FORMCONTROLREC* control);
// The list controls' statements after the common ones.
uint16_t generate_list_code(FORMCONTROLREC* control);
uint16_t generate_image_code(FORMCONTROLREC* control);

}  // namespace qx::objects::forms
