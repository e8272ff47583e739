// The control classes as far as every one shares them: the record bound to
// a form-library object, its event ports, making an instance from a
// program, removing, renaming and deleting it. Their own properties and
// methods come with each class.
#include <cstring>

#include "objects/core/eventport.h"
#include "objects/forms/forms.h"
#include "objects/forms/names.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

namespace {

struct ControlRow {
    uint16_t class_id, type;
    bool button;
    uint8_t first_port, last_port;
    // Event names by slot from first_port on.
    uint16_t events[8];
};
const ControlRow kControls[] = {
    {26316, FT_RECTANGLE, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26317, FT_ELLIPSE, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26315, FT_LINE, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26319, FT_IMAGE, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26312, FT_LABEL, false, 0, 1, {kOnClickId, kOnDblClickId}},
    {26310, FT_OPTION, true, 0, 3, {kOnClickId, kOnDblClickId, kOnGotFocusId, kOnLostFocusId}},
    {26306, FT_CHECK, true, 0, 2, {kOnClickId, kOnGotFocusId, kOnLostFocusId}},
    {26311, FT_COMMAND, true, 0, 2, {kOnClickId, kOnGotFocusId, kOnLostFocusId}},
    {26318, FT_TEXTBOX, false, 0, 6,
     {kOnClickId, kOnDblClickId, kOnGotFocusId, kOnLostFocusId, kOnKeyDownId, kOnKeyPressId, kOnKeyUpId}},
    {26313, FT_LIST, false, 5, 9, {kOnClickId, kOnDblClickId, kOnGotFocusId, kOnLostFocusId, kOnSelChangeId}},
    {26314, FT_COMBO, false, 5, 12,
     {kOnClickId, kOnDblClickId, kOnGotFocusId, kOnLostFocusId, kOnKeyUpId, kOnKeyPressId, kOnKeyDownId,
      kOnSelChangeId}},
};

const ControlRow* row_of(const OBCLASSDESC* desc) {
    for (const ControlRow& r : kControls)
        if (r.class_id == desc->name_id) return &r;
    return nullptr;
}

OBJECT* construct_control(OBJECT* owner, OBCLASSDESC* desc) {
    const ControlRow* row = row_of(desc);
    if (!row) return nullptr;
    auto* c = new FORMCONTROLREC(owner, desc);
    c->slots.assign(desc->slot_count, nullptr);
    for (uint8_t s = row->first_port; s <= row->last_port; ++s) {
        if (OBCREATESLOTPORT(s, false, c)) {
            c->Destroy(1);
            return nullptr;
        }
    }
    return c;
}

uint16_t create_named(const char* name, OBJECT* owner, uint8_t, OBJECT** out, int16_t, OBCLASSDESC* desc) {
    *out = nullptr;
    const ControlRow* row = row_of(desc);
    FORMOBJECTREC* form = as_form(owner);
    if (!row || !form) return msg::kNotAnInstantiableType;
    const uint16_t err = OBADDFORMOBJECT(form->instance, row->type, name, out);
    if (!err || row->type == FT_RECTANGLE) OBFORMREDRAW(form);
    return err;
}

uint16_t create_new(OBJECT** out, OBCLASSDESC* desc) {
    *out = nullptr;
    const ControlRow* row = row_of(desc);
    if (!row) return msg::kNotAnInstantiableType;
    FORMINSTANCE* instance = current_instance();
    if (!instance) return msg::kNoFormLoaded;
    const uint16_t err = OBADDFORMOBJECT(instance, row->type, nullptr, out);
    if (!err || row->type == FT_RECTANGLE) OBFORMREDRAW(form_of_instance(instance));
    return err;
}

}  // namespace

FORMCONTROLREC::~FORMCONTROLREC() { forget_udata(this); }

uint16_t FORMCONTROLREC::Remove() {
    FORMOBJECTREC* form = owning_form(this);
    FORMCONTEXT* c = context_of(form);
    if (uint16_t err = DROPOBJECT(c, record)) return err;
    if (form) OBFORMREDRAW(form);
    return 0;
}

uint16_t FORMCONTROLREC::SetName(const DMLVALUE* value) { return rename_with_record(this, record, value); }

uint16_t FORMCONTROLREC::Delete(OBARGS* args) {
    uint16_t flags = 0;
    if (record && ISDATAOBJECT(record) == 0 && !DATAFLAGS(reinterpret_cast<DATAOBJECT*>(record), &flags, 1) &&
        (flags & DF_MEMBER))
        return msg::kCantPerformOperationOnObjectInADetail;
    return OBJECT::Delete(args);
}

uint16_t DETAILBLOCKOBJ::Remove() {
    FORMOBJECTREC* form = owning_form(this);
    const uint16_t err = DROPOBJECT(context_of(form), record);
    if (form) OBFORMREDRAW(form);
    return err;
}

namespace {

// SetFocus: the control becomes its form's next active control, to which
// the form event loop moves the focus.
uint16_t set_focus_method(OBARGS* args, OBJECT* o) {
    args->result.type = DML_EMPTY;
    FORMOBJECTREC* form = owning_form(o);
    if (!form) return msg::kNoFormLoaded;
    OBHOLDERSET(&form->next_active, o);
    return 0;
}

}  // namespace

void define_form_control(OBCLASSDESC*, OBCLASSDESC*) {}

void define_control(uint16_t type, OBCLASSDESC* desc) {
    for (const ControlRow& r : kControls) {
        if (r.type != type) continue;
        desc->construct = construct_control;
        desc->create_named = create_named;
        desc->create_new = create_new;
        for (uint8_t s = r.first_port; s <= r.last_port; ++s)
            ADDSLOT(r.events[s - r.first_port], s, 0, 26366, desc);
        if (r.button || r.type == FT_TEXTBOX || r.type == FT_LIST || r.type == FT_COMBO)
            ADDMETHOD(kSetFocusId, set_focus_method, 0, desc);
    }
}

}  // namespace qx::objects::forms
