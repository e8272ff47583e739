// The form family of the object model: Form and ReportForm, the Forms,
// Pages and Controls collections, pages, detail blocks and the records of
// the control classes, and the callbacks through which the form library
// keeps its forms, pages and objects and their language objects in step.
//
// A form-library record points at its language object through its 32-bit
// user data: a number that this family hands out (udata_of) and that finds
// the object again while it lives.
#pragma once
#include <cstdint>
#include <string>

#include "formview/formview.h"
#include "objects/core/core.h"
#include "objects/objects.h"
#include "qx/form.h"

namespace qx::objects::forms {

using core::OBARGS;
using core::OBCLASSDESC;
using core::OBJECT;

// ---- User data of form-library records ----
uint32_t udata_of(OBJECT* object);
OBJECT* object_of_udata(uint32_t udata);
void forget_udata(OBJECT* object);
// The language object of a form-library record (null: none).
OBJECT* OBOFRECORD(FORMHEAD* record);

// ---- Records ----

// What the Form object keeps of its form instance besides the instance's
// own record: the page for new objects and the defaults of new data objects.
struct FORMDEFAULTS {
    PAGERECORD* new_page = nullptr;
    uint16_t data_flags = 0;  // 1 read-only, 2 tab stop
    uint16_t currency = 0;
};

struct FORMOBJECTREC : OBJECT {
    FORMINSTANCE* instance = nullptr;
    OBJECT* pressed = nullptr;
    int16_t auto_redraw = 0;
    OBJECT* last_active = nullptr;
    OBJECT* focused = nullptr;
    OBJECT* next_active = nullptr;
    uint16_t focus_mark = 0;
    int16_t auto_locking = 0;
    int16_t user_focus_change = -1;
    FORMDEFAULTS defaults;

    using OBJECT::OBJECT;
    ~FORMOBJECTREC() override;
    uint16_t CreateEventPorts() override;
    void Release(OBJECT** holder) override;
    uint16_t Remove() override;
    void Attach(void* record) override;
    void* GetUnderlying() override { return instance; }
    uint16_t SetName(const DMLVALUE* value) override;
    uint16_t NotifyChanged() override;
};

// Every control object (and the detail block).
struct FORMCONTROLREC : OBJECT {
    uint16_t written = 0;
    FORMHEAD* record = nullptr;
    uint16_t button_state = 0;  // check boxes, option and command buttons

    using OBJECT::OBJECT;
    ~FORMCONTROLREC() override;
    uint16_t Remove() override;
    void Attach(void* r) override { record = static_cast<FORMHEAD*>(r); }
    void* GetUnderlying() override { return record; }
    uint16_t SetName(const DMLVALUE* value) override;
    uint16_t Delete(OBARGS* args) override;
    uint16_t CreateEventPorts() override;
    uint16_t NotifyChanged() override;
    // The family's operations 21 and 22: the statements that build the
    // control, and its Move statement.
    virtual uint16_t GenerateControlCode();
    virtual uint16_t GenerateMoveCode();
    uint16_t type() const { return record ? record->type : 0; }
};

struct PAGEOBJ : OBJECT {
    PAGERECORD* page = nullptr;
    using OBJECT::OBJECT;
    ~PAGEOBJ() override;
    uint16_t Remove() override;
    void Attach(void* r) override { page = static_cast<PAGERECORD*>(r); }
    void* GetUnderlying() override { return page; }
    uint16_t SetName(const DMLVALUE* value) override;
};

struct DETAILBLOCKOBJ : FORMCONTROLREC {
    using FORMCONTROLREC::FORMCONTROLREC;
    DETAILBLOCK* block() const { return reinterpret_cast<DETAILBLOCK*>(record); }
    uint16_t Remove() override;
    uint16_t CreateEventPorts() override { return 0; }
    uint16_t NotifyChanged() override { return OBJECT::NotifyChanged(); }
};

struct CONTROLCOLLECTION : core::COLLECTION {
    FORMINSTANCE* instance = nullptr;
    using COLLECTION::COLLECTION;
    void Attach(void* r) override { instance = static_cast<FORMINSTANCE*>(r); }
};

// The defaults of new data objects that a form's Controls collection keeps
// (data flags: 1 read-only, 2 tab stop; the currency word), for the form
// instance's services: false when the instance has no Form object.
bool form_data_defaults(FORMINSTANCE* instance, uint16_t* data_flags, uint16_t* currency);

// ---- Reaching the form ----
FORMOBJECTREC* as_form(OBJECT* object);
// The Form object of a form instance, of a form-library record's form.
FORMOBJECTREC* form_of_instance(FORMINSTANCE* instance);
FORMOBJECTREC* form_of_record(FORMHEAD* record);
// The Form object that owns a page, control or collection (or is the object).
FORMOBJECTREC* owning_form(OBJECT* object);
FORMCONTEXT* context_of(FORMOBJECTREC* form);
// The window the form is shown in; null for the report form.
WINDOWCONTEXT* window_of(FORMOBJECTREC* form);
OBJECT* OBIFALIVE(OBJECT* object);
// The instance of the slot language statements work on (null: none).
FORMINSTANCE* current_instance();

// ---- Form operations used by the other classes ----
uint16_t OBFORMREDRAW(OBJECT* form);
uint16_t form_refresh(FORMOBJECTREC* form);
void OBFORMFOCUSMARK(qxplat::HDC dc, FORMOBJECTREC* form);
uint16_t OBSETFOCUSCONTROL(FORMOBJECTREC* form, bool raise_events, OBJECT* control);
void OBSETPRESSEDBUTTON(FORMHEAD* button, FORMOBJECTREC* form);
uint16_t OBCHECKLINKGRAPH(LISTHEAD* list);
// A renaming of an object and then its form-library record (SetName).
uint16_t rename_with_record(OBJECT* object, FORMHEAD* record, const DMLVALUE* value);

// ---- Focus routines of the form event loop and data entry ----
uint16_t OBFORMFOCUSTO(FORMINSTANCE* instance, FORMHEAD* object, uint16_t raise_events);
// 1 when the window's form has a focused control (its record through out).
uint16_t OBFOCUSEDFORMOBJ(WINDOWCONTEXT* window, FORMHEAD** out);
void OBSHOWFOCUS(FORMCONTEXT* context);

// ---- Creating ----
uint16_t OBADDFORMOBJECT(FORMINSTANCE* instance, uint16_t type, const char* name, OBJECT** out);
uint16_t OBADDPAGE(FORMINSTANCE* instance, const char* name, OBJECT** out);
uint16_t OBADDBLOCK(FORMINSTANCE* instance, const char* name, OBJECT** out);

// ---- The form library's callbacks ----
extern "C" uint16_t OBFORMNOTIFY(FORMHEAD* record, const char* name, uint16_t operation, uint16_t type);
extern "C" int16_t OBFORMHOSTDATA(FORMSTREAMPROC proc, void* stream, FORMHEAD* record, uint16_t operation,
                                  uint32_t user_data);
// The QXOM record of an object: its reader and writer over a stream.
uint16_t read_host_data(FORMSTREAMPROC proc, void* stream, OBJECT* object);
int16_t write_host_data(FORMSTREAMPROC proc, void* stream, OBJECT* object);

// ---- Events ----
int16_t OBEVENTSLOTOF(uint16_t event_id, FORMHEAD* record);
uint16_t OBRAISEFORMEVENT(FORMHEAD* record, uint16_t event_id);
uint16_t OBRAISEFORMEVENTARGS(FORMHEAD* record, uint16_t event_id, int16_t* first, int16_t* second);
struct FORMEVENTREC {
    FORMHEAD* object;
    uint16_t kind;
    int16_t* first;
    int16_t* second;
};
uint16_t OBDISPATCHFORMEVENT(FORMEVENTREC* record);
uint16_t OBEVENTBOUND(FORMHEAD* record, uint16_t event_id, uint16_t* out);
uint16_t OBBUTTONSTATE(FORMHEAD* record, uint16_t type, uint16_t* out);
uint16_t OBSETBUTTONSTATE(FORMHEAD* record, uint16_t type, uint16_t value);

// ---- References and texts ----
uint16_t OBCRUNCHFIELDREF(FORMINSTANCE* instance, const char* text, FIELDREC** out);
// A variable reference in crunched text: the variable and its 0-based
// element (-1 without subscripts); 273 for a local variable, 36 otherwise.
uint16_t OBPARSEVARREF(const char* crunched, VARRECORD** variable, int32_t* element);
// A variable reference, or else a field reference (element -1).
uint16_t OBPARSESOURCEREF(FORMINSTANCE* instance, const char* text, VARRECORD** variable, FIELDREC** field,
                          int32_t* element);
uint16_t OBFONTTEXT(const FONTLISTENTRY* font, uint16_t size, std::string* out);
uint16_t OBPARSEFONTTEXT(const char* text, FONTLISTENTRY* font, uint16_t* size);
uint16_t OBJOINNAME(char* buffer, uint16_t size, const char* first, const char* second);
// A FILELINK side as "field.file".
std::string link_side(const char* field, const char* file);

// ---- Controls ----
// Stores a text in a control's data object as if the user had typed it.
uint16_t OBSTORECONTROLTEXT(const std::string& text, OBJECT* control);
// Binds a data object again after what it shows changed.
uint16_t OBREBINDCONTROL(OBJECT* control);
// Writes a form as a program file (name: completed to a full path with
// the program extension): 0 written, 1 not.
uint16_t OBFORMGENPROGRAM(OBJECT* form, const char* name);
// The same for the GenerateCode method: 0 or the error, not shown.
uint16_t write_form_program(OBJECT* form, const char* name);
// Writes a detail block's statements (form program generation).
uint16_t generate_block_code(DETAILBLOCKOBJ* block);

// ---- Class definitions ----
void define_form(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_report_form(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_form_collection(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_control_collection(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_page_collection(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_page(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_form_control(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_detail_block(OBCLASSDESC* base, OBCLASSDESC* desc);
// The control classes by their form-library type.
void define_control(uint16_t type, OBCLASSDESC* desc);
// The class-name id of a form-library type (0: none).
uint16_t class_of_type(uint16_t type);

// Small value helpers.
inline uint16_t int_value(DMLVALUE* out, int32_t v) {
    out->type = DML_INTEGER;
    out->v.i16 = static_cast<int16_t>(v);
    return 0;
}
inline uint16_t long_value(DMLVALUE* out, int32_t v) {
    out->type = DML_LONG;
    out->v.i32 = v;
    return 0;
}
inline uint16_t bool_value(DMLVALUE* out, bool v) { return int_value(out, v ? -1 : 0); }
// The integer of a value (numbers converted); false when it is none.
bool value_int(const DMLVALUE* value, int32_t* out);

}  // namespace qx::objects::forms
