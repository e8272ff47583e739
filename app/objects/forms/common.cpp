// What the form classes share: the user-data numbers of form-library
// records, reaching a form from its parts, renaming with the record, field
// references, joined names and the font text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ports/evaluation.h"
#include "ports/output.h"
#include "objects/forms/forms.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"
#include "qx/tokens.h"
#include "qx/wincontext.h"

namespace qx::objects::forms {

using namespace core;

// ---- User data ----

namespace {

// Place n - 1 holds the object of user data n; a freed place is reused.
std::vector<OBJECT*> g_udata;

}  // namespace

// Returns the place index + 1 of an object already listed. Otherwise it stores the object in the
// first freed place, or appends it. Zero is kept for a null object. For example, with {A, null,
// B}, udata_of(C) fills place 1 and returns 2, and udata_of(B) returns 3.
uint32_t udata_of(OBJECT* object) {
    if (!object) return 0;
    size_t free_place = g_udata.size();
    for (size_t i = 0; i < g_udata.size(); ++i) {
        if (g_udata[i] == object) return static_cast<uint32_t>(i + 1);
        // The equality test keeps only the first empty place, so the lowest freed number is
        // reused.
        if (!g_udata[i] && free_place == g_udata.size()) free_place = i;
    }
    if (free_place == g_udata.size()) g_udata.push_back(object);
    else g_udata[free_place] = object;
    return static_cast<uint32_t>(free_place + 1);
}

OBJECT* object_of_udata(uint32_t udata) {
    // Zero and numbers past the table give null. A forgotten number also gives null until udata_of
    // reuses it.
    if (!udata || udata > g_udata.size()) return nullptr;
    return g_udata[udata - 1];
}

void forget_udata(OBJECT* object) {
    // Clears places instead of erasing them, so the numbers of all other objects stay valid.
    for (OBJECT*& o : g_udata)
        if (o == object) o = nullptr;
}

// Maps a form-library record to its object through the user data stored on the record. A null
// record or a failed read gives null.
OBJECT* OBOFRECORD(FORMHEAD* record) {
    uint32_t udata = 0;
    if (!record || GETOBJUDATA(record, &udata)) return nullptr;
    return object_of_udata(udata);
}

// ---- Reaching the form ----

FORMOBJECTREC* as_form(OBJECT* object) { return dynamic_cast<FORMOBJECTREC*>(object); }

FORMOBJECTREC* form_of_instance(FORMINSTANCE* instance) {
    return instance ? as_form(instance->form_object) : nullptr;
}

// Goes from any record to its form record and then, through that record's user data, to the form
// object.
FORMOBJECTREC* form_of_record(FORMHEAD* record) {
    FORMRECORD* form = nullptr;
    if (!record || GETOBJFORM(record, &form) || !form) return nullptr;
    return as_form(OBOFRECORD(form));
}

// Walks the owner chain starting at the object itself, so a form passed in returns itself.
FORMOBJECTREC* owning_form(OBJECT* object) {
    for (OBJECT* o = object; o; o = o->owner)
        if (FORMOBJECTREC* f = as_form(o)) return f;
    return nullptr;
}

FORMCONTEXT* context_of(FORMOBJECTREC* form) {
    return form && form->instance ? form->instance->context : nullptr;
}

WINDOWCONTEXT* window_of(FORMOBJECTREC* form) {
    // Only an instance shown in a window has one; otherwise null.
    if (!form || !form->instance || !form->instance->shown_in_window) return nullptr;
    return form->instance->owner;
}

OBJECT* OBIFALIVE(OBJECT* object) { return object && !object->destroyed ? object : nullptr; }

// CURFORMSLOT may itself be null when there is no slot, and then there is no instance.
FORMINSTANCE* current_instance() { return CURFORMSLOT ? *CURFORMSLOT : nullptr; }

bool value_int(const DMLVALUE* value, int32_t* out) {
    // DML_TRANSIENT is masked off so transient values convert like the plain types.
    switch (value->type & ~DML_TRANSIENT) {
        case DML_INTEGER: *out = value->v.i16; return true;
        case DML_LONG: *out = value->v.i32; return true;
        // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2. Other types return false
        // and leave out untouched.
        case DML_FLOAT: *out = static_cast<int32_t>(value->v.real); return true;
        default: return false;
    }
}

uint16_t rename_with_record(OBJECT* object, FORMHEAD* record, const DMLVALUE* value) {
    char old_name[32] = {};
    object->GetName(old_name);
    // Renames the object first through the base SetName, so the object's own name checks run
    // before the record is touched.
    if (uint16_t err = object->OBJECT::SetName(value)) return err;
    if (!record) return 0;
    if (uint16_t err = SETFOBJNAME(record, value->v.str.text ? value->v.str.text : "", value->v.str.len)) {
        // If the record refuses the name, the old name is put back so the object and the record
        // keep matching names.
        OBSETNAME(object, old_name);
        return err;
    }
    return 0;
}

// ---- Names and references ----

uint16_t OBJOINNAME(char* buffer, uint16_t size, const char* first, const char* second) {
    const size_t a = std::strlen(first), b = std::strlen(second);
    // Needs room for both parts, the dot and the NUL. For example, "Form1" and "Text1" need 5 + 1
    // + 5 + 1 = 12 bytes, so a size of 12 fits and 11 fails.
    if (a + 1 + b + 1 > size) return msg::kStringTooLong;
    std::memcpy(buffer, first, a);
    buffer[a] = '.';
    // Copies b + 1 bytes so the second part's NUL ends the buffer.
    std::memcpy(buffer + a + 1, second, b + 1);
    return 0;
}

std::string link_side(const char* field, const char* file) { return std::string(field) + "." + file; }

// Tokenises the text and compiles it as an expression in the instance's window. It then accepts
// only code that is exactly one field reference and resolves that reference's id to a field
// record. Every failure is reported as kCantFindThisField.
uint16_t OBCRUNCHFIELDREF(FORMINSTANCE* instance, const char* text, FIELDREC** out) {
    *out = nullptr;
    REPORTHOST* host = qx::host::query_report_host();
    if (!text || !text[0] || !host) return msg::kCantFindThisField;
    WINDOWCONTEXT* window = instance && instance->shown_in_window ? instance->owner : nullptr;
    // The tokenised line gets twice the text length plus 16 bytes.
    std::vector<char> line(std::strlen(text) * 2 + 16, 0);
    if (CBCRUNCH(text, line.data(), 0)) return msg::kCantFindThisField;
    std::vector<char> code(1024, 0);
    uint16_t length = 0;
    WINDOWCONTEXT* saved = CURWINDOW;
    // The compile reads CURWINDOW's current file, so the instance's window is swapped in and
    // restored before err is checked.
    if (window) CURWINDOW = window;
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    const uint16_t err = EXVCRUNCH(host, line.data(), code.data(), &length, EXV_EXPRESSION | EXV_NO_LATE, file,
                                   static_cast<uint16_t>(code.size()));
    CURWINDOW = saved;
    if (err) return msg::kCantFindThisField;
    const char* p = code.data();
    // A single leading comma in the compiled code is skipped.
    if (*p == ',') ++p;
    const size_t step = qx::crunched_element_size(p);
    // The code must be one element of reference size, led by the token lead byte, of the field or
    // qualified-field kind, and followed by a NUL.
    if (step != size_t(qx::kRefSize) || uint8_t(p[0]) != qx::kTokenLead ||
        (uint8_t(p[1]) != qx::kRefField && uint8_t(p[1]) != qx::kRefQualField) || p[step] != 0)
        return msg::kCantFindThisField;
    // The reference id follows the two lead bytes.
    const uint32_t id = qx::ref_get(reinterpret_cast<const uint8_t*>(p + 2));
    auto* field = static_cast<FIELDREC*>(qx_ref_resolve(id, QXREF_FIELD));
    if (!field) return msg::kCantFindThisField;
    *out = field;
    return 0;
}

// Expects crunched code that starts with a variable reference and rejects local variables. It then
// re-reads the reference under catch_errors to get its element. The 1-based element number becomes
// 0-based, and 0 becomes -1 for no element.
uint16_t OBPARSEVARREF(const char* crunched, VARRECORD** variable, int32_t* element) {
    *variable = nullptr;
    *element = -1;
    if (!crunched || uint8_t(crunched[0]) != qx::kTokenLead || uint8_t(crunched[1]) != qx::kRefVariable)
        return msg::kVariableNotDefined;
    auto* v = static_cast<VARRECORD*>(
        qx_ref_resolve(qx::ref_get(reinterpret_cast<const uint8_t*>(crunched + 2)), QXREF_VARIABLE));
    if (!v) return msg::kVariableNotDefined;
    if (v->flags2 & VAR2_LOCAL) return msg::kOperationNotPossibleOnLocalVariable;
    FIELDREC* field = nullptr;
    VARRECORD* found = nullptr;
    uint32_t number = 0;
    const uint16_t err = qx::host::catch_errors(TRAP_CALLBACK, [&] {
        qx::host::ReadingText reference(crunched);
        qx::host::read_field_or_variable(&field, &found, &number);
    });
    if (err) return err;
    if (!found) return msg::kVariableNotDefined;
    *variable = found;
    *element = number ? static_cast<int32_t>(number - 1) : -1;
    return 0;
}

uint16_t OBPARSESOURCEREF(FORMINSTANCE* instance, const char* text, VARRECORD** variable, FIELDREC** field,
                          int32_t* element) {
    *variable = nullptr;
    *field = nullptr;
    *element = -1;
    REPORTHOST* host = qx::host::query_report_host();
    if (!text || !text[0] || !host) return msg::kCantFindThisField;
    std::vector<char> line(std::strlen(text) * 2 + 16, 0);
    if (CBCRUNCH(text, line.data(), 0)) return msg::kCantFindThisField;
    std::vector<char> code(1024, 0);
    uint16_t length = 0;
    WINDOWCONTEXT* saved = CURWINDOW;
    if (instance && instance->shown_in_window && instance->owner) CURWINDOW = instance->owner;
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    const uint16_t err = EXVCRUNCH(host, line.data(), code.data(), &length, EXV_EXPRESSION | EXV_VARS_EXIST, file,
                                   static_cast<uint16_t>(code.size()));
    CURWINDOW = saved;
    // A compiled variable reference takes the variable path. Anything else, including a compile
    // error, falls back to the field path with the original text.
    if (!err && uint8_t(code[0]) == qx::kTokenLead && uint8_t(code[1]) == qx::kRefVariable)
        return OBPARSEVARREF(code.data(), variable, element);
    return OBCRUNCHFIELDREF(instance, text, field);
}

// ---- The font text ----

uint16_t OBFONTTEXT(const FONTLISTENTRY* font, uint16_t size, std::string* out) {
    // The face is copied into 33 bytes, so a 32-byte face without a NUL still ends the %s.
    char face[33] = {};
    std::memcpy(face, font->face, 32);
    char buffer[96];
    // A device byte above 1 is written as 1.
    std::snprintf(buffer, sizeof buffer, "%s,%u,%u,%u,%u", face, size, font->device > 1 ? 1u : font->device,
                  unsigned(font->pitch_family), unsigned(font->charset));
    *out = buffer;
    return 0;
}

// Needs at least four commas. The face is the text before the first comma and the four numbers
// follow. For example, "Arial,10,0,34,0" gives face Arial, size 10, device 0, pitch 34 and charset
// 0.
uint16_t OBPARSEFONTTEXT(const char* text, FONTLISTENTRY* font, uint16_t* size) {
    const char* commas[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        p = std::strchr(p, ',');
        if (!p) return msg::kIncompleteStatement84;
        commas[i] = p++;
    }
    const size_t face_length = static_cast<size_t>(commas[0] - text);
    // A face longer than 32 is rejected. Otherwise at most sizeof face - 1 bytes are kept, so the
    // face stays NUL-terminated.
    if (face_length > 32) return msg::kNameTooLong;
    long values[4];
    // strtol's end pointer is not checked, so text that isn't a number reads as 0.
    for (int i = 0; i < 4; ++i) values[i] = std::strtol(commas[i] + 1, nullptr, 10);
    // Size 0..255, device 0..1 and pitch 0..255 are allowed, and charset must be 0, 1 or 255.
    // Nothing is written to the font or size unless all pass.
    if (values[0] < 0 || values[0] > 255 || values[1] < 0 || values[1] > 1 || values[2] < 0 || values[2] > 255 ||
        (values[3] != 0 && values[3] != 1 && values[3] != 255))
        return msg::kNumberOutOfRange;
    std::memset(font->face, 0, sizeof font->face);
    std::memcpy(font->face, text, std::min<size_t>(face_length, sizeof font->face - 1));
    *size = static_cast<uint16_t>(values[0]);
    font->device = static_cast<uint8_t>(values[1]);
    font->pitch_family = static_cast<uint8_t>(values[2]);
    font->charset = static_cast<uint8_t>(values[3]);
    return 0;
}

}  // namespace qx::objects::forms
