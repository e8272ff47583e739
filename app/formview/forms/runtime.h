// Forms built and changed by programs: the coordinate unit of the form
// statements, the target form of the object statements and the helpers the
// statement files share.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "formview/formview.h"
#include "formview/forms/forminstance.h"

extern "C" {
// The attribute clauses of SET FORM and MODIFY FORM: with no object they
// change the form context's current attributes, with one that object.
void FORMCLAUSES(FORMINSTANCE* instance, FORMHEAD* object);
// The form library's per-object callback of SET FORM ON and OFF.
uint16_t SETFLDONOFFCALLBACK(DATAOBJECT* object, void* host_area, uint16_t type, uint16_t data_flags, void* host);
// The font used to measure an object: its height and average width in pixels.
uint16_t OBJECTFONTMETRICS(FORMINSTANCE* instance, FORMHEAD* object, int16_t* height, int16_t* average_width);
// A new font as the object draws its text (the caller's to delete), or null.
qxplat::HFONT OBJECTFONT(FORMINSTANCE* instance, FORMHEAD* object);
// A list column on an array ("A(0)", "B(1,2)"): its work node's variable,
// first element, step and end; the text of one element (at most 255).
uint16_t ARRAYCOLUMNSPEC(void* node, const char* text);
uint16_t ARRAYELEMENTTEXT(VARRECORD* variable, uint32_t index, char* out);
// Files a new object under the open detail-block definition.
uint16_t ADDDEFOBJECT(FORMINSTANCE* instance, FORMHEAD* object);
// Fills a list or combo box from its source.
uint16_t FILLLISTOBJECT(FORMINSTANCE* instance, DATAOBJECT* object);
}

namespace qx::formview {

// SET FORM USING: 0 to 7; the form library's unit mode of a program unit.
extern uint8_t g_program_unit;
uint16_t program_unit_mode();
// SET FORM DISPLAY *: a value that just changed shows "*" first.
extern bool g_changed_marker;

// The form context switched to the program's unit while it lives.
class ProgramUnits {
public:
    explicit ProgramUnits(FORMCONTEXT* context);
    ~ProgramUnits();
    ProgramUnits(const ProgramUnits&) = delete;
    ProgramUnits& operator=(const ProgramUnits&) = delete;

private:
    FORMCONTEXT* context_;
    uint16_t kept_ = 1;
};

// A name into a fixed field of a link record, cut to fit.
template <size_t N>
void copy_name(char (&out)[N], const char* name) {
    std::snprintf(out, N, "%s", name ? name : "");
}

// One argument of a statement: a text or a number.
struct StatementValue {
    bool text = false;
    std::string string;
    double number = 0;
};
StatementValue next_value();
// A number argument (27 when it is a text or out of -32768..32767).
int16_t number_argument();
// The slot the object statements work on and its instance (114 when none).
FORMSLOT* target_slot();
FORMINSTANCE* target_instance();
bool is_report_instance(FORMINSTANCE* instance);
// The page object statements act on.
PAGERECORD* object_page(FORMINSTANCE* instance);
// A window form's view switched to form view.
void show_form_view(WINDOWCONTEXT* window);

// ADD FORM REPLICATE and REMOVE FORM REPLICATE (after REPLICATE); a detail
// block definition left open when its form goes.
void add_replicate_statement(FORMINSTANCE* instance);
void remove_replicate_statement(FORMINSTANCE* instance);
void free_block_definition(FORMINSTANCE* instance);
// WHERE f1 = f2 [AND ...] (or $ and a text variable): the pairs in order.
std::vector<std::pair<FIELDREC*, FIELDREC*>> read_where_pairs();
FIELDREC* field_reference(uint16_t error);

}  // namespace qx::formview
