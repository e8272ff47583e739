// Events of forms and their controls: the slot of an event in each class,
// raising an event of a form-library object now (with or without integer
// arguments), the form events a window procedure recorded, and the button
// state of check boxes and option buttons.
#include <cstring>

#include "ports/windows.h"
#include "objects/core/eventport.h"
#include "objects/forms/forms.h"
#include "objects/forms/names.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

namespace {

// Columns of the slot tables below; kEvents is their count and sizes each table.
enum Event { kClick, kDblClick, kGotFocus, kLostFocus, kKeyDown, kKeyPress, kKeyUp, kLoad, kUnload, kSelChange,
             kEvents };

// Maps an event id to its column; any other id gives -1, which OBEVENTSLOTOF reports as no slot.
int event_index(uint16_t id) {
    switch (id) {
        case kOnClickId: return kClick;
        case kOnDblClickId: return kDblClick;
        case kOnGotFocusId: return kGotFocus;
        case kOnLostFocusId: return kLostFocus;
        case kOnKeyDownId: return kKeyDown;
        case kOnKeyPressId: return kKeyPress;
        case kOnKeyUpId: return kKeyUp;
        case kOnLoadId: return kLoad;
        case kOnUnloadId: return kUnload;
        case kOnSelChangeId: return kSelChange;
        default: return -1;
    }
}

// Slots by event for a form-library type; -1: no such event.
const int8_t* slots_of_type(uint16_t type) {
    //                                   Clk Dbl Got Lost KDn KPr KUp Load Unl Sel
    static const int8_t kForm[kEvents] = {4, 5, -1, -1, 8, 9, 10, 6, 7, -1};
    static const int8_t kShape[kEvents] = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1};
    static const int8_t kOption[kEvents] = {0, 1, 2, 3, -1, -1, -1, -1, -1, -1};
    static const int8_t kCheck[kEvents] = {0, -1, 1, 2, -1, -1, -1, -1, -1, -1};
    static const int8_t kText[kEvents] = {0, 1, 2, 3, 4, 5, 6, -1, -1, -1};
    static const int8_t kList[kEvents] = {5, 6, 7, 8, -1, -1, -1, -1, -1, 9};
    static const int8_t kCombo[kEvents] = {5, 6, 7, 8, 11, 10, 9, -1, -1, 12};
    // Several types share a table: the five shape types have only click and double click, in slots
    // 0 and 1, and command buttons use the check box table, so they have no double click slot.
    switch (type) {
        case FT_FORM: return kForm;
        case FT_RECTANGLE:
        case FT_ELLIPSE:
        case FT_LINE:
        case FT_IMAGE:
        case FT_LABEL: return kShape;
        case FT_OPTION: return kOption;
        case FT_CHECK:
        case FT_COMMAND: return kCheck;
        case FT_TEXTBOX: return kText;
        case FT_LIST: return kList;
        case FT_COMBO: return kCombo;
        default: return nullptr;
    }
}

// Nonzero errors below 0x400 get bit 0x400 set, e.g. 0x12 becomes 0x412; 0 and values at or above
// 0x400 pass unchanged.
uint16_t seen(uint16_t err) { return err && err < 0x400 ? static_cast<uint16_t>(err | 0x400) : err; }

}  // namespace

// -1 for a null record, a type without a table, or an unknown event id. Example: a text box's
// KeyPress is column 5, slot 5; a list box's KeyDown is -1.
int16_t OBEVENTSLOTOF(uint16_t event_id, FORMHEAD* record) {
    if (!record) return -1;
    const int8_t* slots = slots_of_type(record->type);
    const int e = event_index(event_id);
    return slots && e >= 0 ? slots[e] : -1;
}

uint16_t OBRAISEFORMEVENT(FORMHEAD* record, uint16_t event_id) {
    if (!record) return msg::kInvalidParameter;
    int16_t slot = OBEVENTSLOTOF(event_id, record);
    // A double click on a type without a double click slot runs its click slot instead; a check
    // box double click runs slot 0.
    if (slot < 0 && event_id == kOnDblClickId) slot = OBEVENTSLOTOF(kOnClickId, record);
    if (slot < 0) return 0;
    OBJECT* object = OBOFRECORD(record);
    if (!object) return 0;
    // An event that cannot run only sounds the alert; the caller still sees 0, as it does when
    // preparing fails.
    if (!OBEVENTCANRUN(object, static_cast<uint16_t>(slot))) {
        qx::host::alert_sound();
        return 0;
    }
    if (!OBEVENTPREPARE(object, static_cast<uint16_t>(slot))) return 0;
    return seen(OBRUNPREPARED());
}

// Only the type and event pairs of kRows take integer arguments; any other pair returns 0 and runs
// nothing. Their slots are the same as in the tables of slots_of_type.
uint16_t OBRAISEFORMEVENTARGS(FORMHEAD* record, uint16_t event_id, int16_t* first, int16_t* second) {
    if (!record) return msg::kInvalidParameter;
    struct Row {
        uint16_t type, event;
        uint8_t slot;
        bool by_reference;
    };
    static const Row kRows[] = {
        {FT_FORM, kOnUnloadId, 7, true},       {FT_LIST, kOnClickId, 5, false},
        {FT_LIST, kOnDblClickId, 6, false},    {FT_LIST, kOnSelChangeId, 9, false},
        {FT_COMBO, kOnClickId, 5, false},      {FT_COMBO, kOnDblClickId, 6, false},
        {FT_COMBO, kOnKeyDownId, 11, false},   {FT_COMBO, kOnKeyUpId, 9, false},
        {FT_COMBO, kOnKeyPressId, 10, true},   {FT_COMBO, kOnSelChangeId, 12, false},
    };
    const Row* row = nullptr;
    // Each pair appears once in kRows, so at most one row matches.
    for (const Row& r : kRows)
        if (r.type == record->type && r.event == event_id) row = &r;
    if (!row) return 0;
    OBJECT* object = OBOFRECORD(record);
    if (!object) return 0;
    if (!OBEVENTCANRUN(object, row->slot)) {
        qx::host::alert_sound();
        return 0;
    }
    EVENTARGS* args = OBEVENTPREPARE(object, row->slot);
    if (!args) return 0;
    // Each non-null pointer adds one integer argument, first before second; with first null,
    // second becomes the only argument. Rows marked by_reference also give the argument its
    // caller's variable as int_target.
    for (int16_t* value : {first, second}) {
        if (!value) continue;
        EVENTARGS::Arg a;
        a.value.type = DML_INTEGER;
        a.value.v.i16 = *value;
        if (row->by_reference) a.int_target = value;
        args->args.push_back(a);
    }
    return seen(OBRUNPREPARED());
}

// Kinds 1 to 6 select the event; only the three key kinds pass the record's two values, and any
// other kind returns 0.
uint16_t OBDISPATCHFORMEVENT(FORMEVENTREC* record) {
    if (!record) return msg::kInvalidParameter;
    switch (record->kind) {
        case 1: return OBRAISEFORMEVENTARGS(record->object, kOnClickId, nullptr, nullptr);
        case 2: return OBRAISEFORMEVENTARGS(record->object, kOnDblClickId, nullptr, nullptr);
        case 3: return OBRAISEFORMEVENTARGS(record->object, kOnKeyDownId, record->first, record->second);
        case 4: return OBRAISEFORMEVENTARGS(record->object, kOnKeyUpId, record->first, record->second);
        case 5: return OBRAISEFORMEVENTARGS(record->object, kOnKeyPressId, record->first, record->second);
        case 6: return OBRAISEFORMEVENTARGS(record->object, kOnSelChangeId, nullptr, nullptr);
        default: return 0;
    }
}

// *out is cleared first, so it is 0 on every error path. A type with no slot for the event gives
// kInvalidObjectType320; the event counts as bound when its slot has a non-empty procedure name.
uint16_t OBEVENTBOUND(FORMHEAD* record, uint16_t event_id, uint16_t* out) {
    *out = 0;
    if (!record) return msg::kInvalidParameter;
    const int16_t slot = OBEVENTSLOTOF(event_id, record);
    if (slot < 0) return msg::kInvalidObjectType320;
    const char* name = OBEVENTPROCNAME(OBOFRECORD(record), static_cast<uint16_t>(slot));
    *out = name && name[0] ? 1 : 0;
    return 0;
}

// The type checked is the caller's argument, not the record's; *out is left untouched when either
// check fails.
uint16_t OBBUTTONSTATE(FORMHEAD* record, uint16_t type, uint16_t* out) {
    if (!record) return msg::kInvalidParameter;
    auto* control = dynamic_cast<FORMCONTROLREC*>(OBOFRECORD(record));
    if ((type != FT_CHECK && type != FT_OPTION) || !control) return msg::kInvalidObject;
    *out = control->button_state;
    return 0;
}

// Same checks as OBBUTTONSTATE; the value is stored as given, without a range check.
uint16_t OBSETBUTTONSTATE(FORMHEAD* record, uint16_t type, uint16_t value) {
    if (!record) return msg::kInvalidParameter;
    auto* control = dynamic_cast<FORMCONTROLREC*>(OBOFRECORD(record));
    if ((type != FT_CHECK && type != FT_OPTION) || !control) return msg::kInvalidObject;
    control->button_state = value;
    return 0;
}

}  // namespace qx::objects::forms
