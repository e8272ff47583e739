// The Dialog class: one object per dialog that a program builds (by the
// CREATE DIALOG statement or Quaxel.Dialogs.Add), over the dialog library's
// record, and the dialog library's two procedures that reach the objects:
// registering a new control's object and raising an object's event.
#include <cstring>
#include <string>

#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "objects/app/app.h"
#include "objects/core/eventport.h"
#include "objects/objects.h"
#include "objects/outside/dialogs.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"

namespace qx::objects::outside {

using namespace core;

namespace {

// Slot 0 of a Dialog object holds its Controls collection; construct creates it there, and
// release_dialog_objects reads slots[0] for the same collection.
constexpr uint8_t kControlsSlot = 0;

DIALOGOBJECT* as_dialog(OBJECT* o) { return dynamic_cast<DIALOGOBJECT*>(o); }

// Yields null both for an object that is not a DIALOGOBJECT and for one whose record was detached
// by release_dialog_objects.
DIALGRECORD* record_of(OBJECT* o) {
    DIALOGOBJECT* d = as_dialog(o);
    return d ? d->record : nullptr;
}

// ---- Properties ----

uint16_t get_active(DMLVALUE* out, OBJECT* o) { return truth_out(out, dialog_displayed(record_of(o))); }

// The buffer holds 260 bytes, room for the Caption property's registered limit of 255 characters
// plus the terminator.
uint16_t get_caption(DMLVALUE* out, OBJECT* o) {
    char buffer[260] = {};
    DIALGGETCAPTION(record_of(o), buffer);
    return text_value(out, buffer, std::strlen(buffer));
}

// The library's kAccessToFileNotAllowed answer is turned into kStringTooLongForProperty, and any
// other nonzero answer into kInsufficientMemory.
uint16_t set_caption(const DMLVALUE* v, OBJECT* o) {
    const uint16_t e = DIALGSETCAPTION(record_of(o), v->v.str.text, v->v.str.len);
    if (e == msg::kAccessToFileNotAllowed) return msg::kStringTooLongForProperty;
    return e ? msg::kInsufficientMemory : 0;
}

uint16_t get_font_name(DMLVALUE* out, OBJECT* o) {
    char buffer[104] = {};
    DIALGGETFONT(record_of(o), buffer);
    return text_value(out, buffer, std::strlen(buffer));
}

// The font name and size can only change while the dialog is not displayed; the current point size
// is passed back so that only the name changes.
uint16_t set_font_name(const DMLVALUE* v, OBJECT* o) {
    DIALGRECORD* r = record_of(o);
    if (dialog_displayed(r)) return msg::kPropertyIsReadOnlyDuringObjectActivation;
    const std::string name(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    return DIALGSETFONT(r, name.c_str(), uint16_t(name.size()), r->point_size) ? msg::kInsufficientMemory : 0;
}

uint16_t get_font_size(DMLVALUE* out, OBJECT* o) { return int_out(out, record_of(o)->point_size); }

// Passing a null name with length 0 asks DIALGSETFONT for a size change alone.
uint16_t set_font_size(const DMLVALUE* v, OBJECT* o) {
    DIALGRECORD* r = record_of(o);
    if (dialog_displayed(r)) return msg::kPropertyIsReadOnlyDuringObjectActivation;
    return DIALGSETFONT(r, nullptr, 0, uint16_t(v->v.i16)) ? msg::kInsufficientMemory : 0;
}

template <int16_t DIALGRECORD::*Field>
uint16_t get_place(DMLVALUE* out, OBJECT* o) {
    return int_out(out, record_of(o)->*Field);
}

// The four current values are copied, one is replaced through the member pointer, and DIALGMOVE
// gets all four, so setting Width to 200 moves nothing and keeps x, y and height.
template <int16_t DIALGRECORD::*Field>
uint16_t set_place(const DMLVALUE* v, OBJECT* o) {
    DIALGRECORD* r = record_of(o);
    int16_t place[4] = {r->x, r->y, r->width, r->height};
    DIALGRECORD copy{};
    copy.x = place[0], copy.y = place[1], copy.width = place[2], copy.height = place[3];
    copy.*Field = v->v.i16;
    return DIALGMOVE(r, copy.x, copy.y, copy.width, copy.height) ? msg::kInvalidParameter : 0;
}

uint16_t get_help(DMLVALUE* out, OBJECT* o) {
    out->type = DML_LONG;
    out->v.i32 = record_of(o)->help_context;
    return 0;
}

// Negative help contexts are refused before the library is called; the library's own answer is
// returned unchanged.
uint16_t set_help(const DMLVALUE* v, OBJECT* o) {
    if (v->v.i32 < 0) return msg::kValueTooLargeOrTooSmallForProperty;
    return DIALGSETHELPCONTEXT(record_of(o), v->v.i32);
}

// ---- Methods ----

uint16_t move_method(OBARGS* args, OBJECT* o) {
    // The current place is the starting point, so Move 10, 20 changes only x and y and keeps width
    // and height.
    DIALGRECORD* r = record_of(o);
    int16_t place[4] = {r->x, r->y, r->width, r->height};
    if (uint16_t e = move_arguments(args, place)) return e;
    return DIALGMOVE(r, place[0], place[1], place[2], place[3]) ? msg::kInvalidParameter : 0;
}

// With no arguments activate stays -1, so a bare SetActive shows the dialog and returns the
// library's value as an integer.
uint16_t set_active(OBARGS* args, DIALGRECORD* r) {
    if (args->count > 2) return msg::kMethodArgumentCountMismatch;
    int16_t activate = -1;
    if (args->count >= 1)
        if (uint16_t e = ARGINT(args, 0, &activate)) return e;
    if (activate) {
        if (args->count == 2) return msg::kMethodArgumentCountMismatch;
        // A dialog already on screen cannot be shown a second time.
        if (dialog_displayed(r)) return msg::kCantCreateDialogBox;
        uint16_t value = 0;
        if (uint16_t e = qx::host::show_user_dialog(r, &value)) return e;
        args->result.type = DML_INTEGER;
        args->result.v.i16 = int16_t(value);
        return 0;
    }
    // Deactivation only applies to the dialog that is both displayed and the one currently shown
    // by the host.
    if (!dialog_displayed(r) || qx::host::user_dialog_shown() != r) return msg::kCantDeactivateDialogBox;
    int16_t cancel = 0;
    if (args->count == 2)
        if (uint16_t e = ARGINT(args, 1, &cancel)) return e;
    // The request is only marked in the state bits; for example SetActive 0, 1 sets DLGS_CLOSE |
    // DLGS_CANCEL, and SetActive 0 sets DLGS_CLOSE alone.
    r->state |= uint16_t(DLGS_CLOSE | (cancel ? DLGS_CANCEL : 0));
    args->result.type = DML_EMPTY;
    return 0;
}

uint16_t set_active_method(OBARGS* args, OBJECT* o) {
    DIALGRECORD* r = record_of(o);
    // The object is held by the caller; the record may go while the dialog runs.
    const std::string name = r ? r->name : "";
    const uint16_t e = r ? set_active(args, r) : msg::kCantCreateDialogBox;
    if (e) QXSETERRORTEXT(name.c_str(), 15);
    return e;
}

// ---- Class operations ----

uint16_t create_named(const char* name, OBJECT* owner, uint8_t slot, OBJECT** out, int16_t position,
                      OBCLASSDESC* desc) {
    *out = nullptr;
    // Dialog names must be 1 to 15 characters; the record is built first at 0, 0 with size 100 by
    // 100.
    if (!name || !*name) return msg::kObjectMustHaveAName;
    if (std::strlen(name) > 15) return msg::kNameTooLong;
    DIALGRECORD* r = nullptr;
    if (uint16_t e = qx::host::build_user_dialog(name, 0, 0, 100, 100, nullptr, 0, nullptr, -1, &r)) {
        if (e == msg::kDialogBoxAlreadyExists) QXSETERRORTEXT(name, 15);
        return e;
    }
    // If the object cannot be made, the new record is discarded so no dialog is left without its
    // object; kFailed becomes kInsufficientMemory.
    if (uint16_t e = OBCREATECHILD(owner, slot, desc->entry, name, out, r, 0, position)) {
        *out = nullptr;
        qx::host::discard_user_dialog(r);
        return e == kFailed ? msg::kInsufficientMemory : e;
    }
    // The record keeps the object's handle, which dialog_object and release_dialog_objects use to
    // find the object again.
    r->object = OBHANDLE(*out);
    return 0;
}

// An automatic name is made, and the dialog goes into slot 2 of the application object, the same
// place create_dialog_object uses.
uint16_t create_new(OBJECT** out, OBCLASSDESC* desc) {
    *out = nullptr;
    std::string name;
    if (OBAUTONAME(&name, desc)) return msg::kInsufficientMemory;
    OBJECT* root = application();
    if (!root) return msg::kInsufficientMemory;
    return create_named(name.c_str(), root, 2, out, -1, desc);
}

// The slot vector is sized before the collection and the OnActivate and OnDeactivate ports go into
// slots 0, 1 and 2; any failure destroys the half-built object and returns null.
OBJECT* construct(OBJECT* owner, OBCLASSDESC* desc) {
    auto* d = new DIALOGOBJECT(owner, desc);
    d->slots.assign(desc->slot_count, nullptr);
    if (OBCREATESLOTCOLLECTION(26301, kControlsSlot, 26308, d) || OBCREATESLOTPORT(1, false, d) ||
        OBCREATESLOTPORT(2, false, d)) {
        d->Destroy(1);
        return nullptr;
    }
    return d;
}

}  // namespace

// ---- Shared helpers ----

bool dialog_displayed(const DIALGRECORD* r) { return r && r->window; }

// The value is narrowed to 16 bits, so 70000 comes out as 4464.
uint16_t int_out(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = int16_t(n);
    return 0;
}

// True is written as -1 and false as 0.
uint16_t truth_out(DMLVALUE* out, bool b) { return int_out(out, b ? -1 : 0); }

// Between one and four integers fill x, y, width and height in that order; any later ones keep
// what the caller put in place.
uint16_t move_arguments(const OBARGS* args, int16_t place[4]) {
    if (args->count < 1 || args->count > 4) return msg::kMethodArgumentCountMismatch;
    for (int i = 0; i < args->count; ++i)
        if (uint16_t e = ARGINT(args, i, &place[i])) return e;
    return 0;
}

// Removal is refused while the dialog is on screen or its state is anything but DLGS_IDLE; an
// object without a record answers 1.
uint16_t DIALOGOBJECT::Remove() {
    if (!record) return 1;
    if (dialog_displayed(record) || record->state != DLGS_IDLE) return msg::kCantRemoveObject;
    return qx::host::discard_user_dialog(record);
}

// The name is checked for length and for a clash with another object in the same list, then the
// record is renamed before the object, so a library failure leaves both names as they were.
uint16_t DIALOGOBJECT::SetName(const DMLVALUE* value) {
    const std::string name(value->v.str.text ? value->v.str.text : "", value->v.str.len);
    if (name.empty()) return msg::kObjectMustHaveAName;
    if (name.size() > 15) return msg::kNameTooLong;
    if (home)
        if (OBJECT* other = OBLISTFIND(name.c_str(), home); other && other != this) return msg::kNameAlreadyInUse;
    if (record)
        if (uint16_t e = DIALGSETNAME(record, name.c_str(), uint16_t(name.size()))) return e;
    return OBJECT::SetName(value);
}

OBJECT* dialog_object(const DIALGRECORD* record) {
    return record ? OBFROMHANDLE(record->object) : nullptr;
}

void define_dialog(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->create_named = create_named;
    desc->create_new = create_new;
    desc->construct = construct;
    ADDSLOT(27408, kControlsSlot, RF_DEFAULT, 26301, desc);  // Controls
    ADDPROPERTY(26500, MT_INTEGER, get_active, nullptr, 0, nullptr, 0, 0, desc);               // Active
    ADDPROPERTY(26430, MT_TEXT, get_caption, set_caption, 0, nullptr, 0, 255, desc);            // Caption
    ADDPROPERTY(26570, MT_TEXT, get_font_name, set_font_name, 0, nullptr, 0, 100, desc);        // FontName
    ADDPROPERTY(26571, MT_INTEGER, get_font_size, set_font_size, 0, nullptr, 0, 40, desc);      // FontSize
    ADDPROPERTY(26429, MT_INTEGER, get_place<&DIALGRECORD::height>, set_place<&DIALGRECORD::height>, 0, nullptr,
                0, 0, desc);
    ADDPROPERTY(26426, MT_INTEGER, get_place<&DIALGRECORD::x>, set_place<&DIALGRECORD::x>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26427, MT_INTEGER, get_place<&DIALGRECORD::y>, set_place<&DIALGRECORD::y>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26428, MT_INTEGER, get_place<&DIALGRECORD::width>, set_place<&DIALGRECORD::width>, 0, nullptr, 0,
                0, desc);
    ADDPROPERTY(26572, MT_LONG, get_help, set_help, 0, nullptr, 0, 0, desc);  // HelpContextID
    ADDSLOT(27003, 1, 0, 26366, desc);                                        // OnActivate
    ADDSLOT(27004, 2, 0, 26366, desc);                                        // OnDeactivate
    ADDMETHOD(27110, move_method, 0, desc);                                   // Move
    ADDMETHOD(27115, set_active_method, 0, desc);                             // SetActive
}

}  // namespace qx::objects::outside

namespace qx::objects {

using namespace core;
using outside::DIALOGOBJECT;

// A missing application object or class entry is not an error: 0 is returned and the record keeps
// no object.
uint16_t create_dialog_object(DIALGRECORD* record) {
    OBJECT* root = core::application();
    OBCLASSENTRY* entry = OBCLASSBYID(26305);
    if (!root || !entry) return 0;  // no object model: the dialog goes without its object
    OBJECT* made = nullptr;
    if (uint16_t e = OBCREATECHILD(root, 2, entry, record->name, &made, record, 0, -1))
        return e == kFailed ? msg::kInsufficientMemory : e;
    record->object = OBHANDLE(made);
    return 0;
}

// The record's link is cleared first, and a reference is held so the object outlives its removal
// from the lists below.
void release_dialog_objects(DIALGRECORD* record) {
    OBJECT* d = outside::dialog_object(record);
    record->object = 0;
    if (!d) return;
    OBJECT* hold = OBADDREF(d);
    // Each pass takes the front control, because OBLISTREMOVE shrinks the list; each control loses
    // its pair and is marked destroyed before removal.
    if (OBJECT* controls = d->slots.size() > 0 ? d->slots[0] : nullptr) {
        OBNAMELIST* list = controls->GetItemList();
        while (list && !list->entries.empty()) {
            OBJECT* c = list->entries.front().object;
            outside::forget_control(c);
            c->destroyed = 1;
            OBLISTREMOVE(c, list);
        }
    }
    // The dialog object is detached from the record and taken out of its owner's list; the held
    // reference is released last.
    if (auto* dialog = dynamic_cast<DIALOGOBJECT*>(d)) dialog->record = nullptr;
    d->destroyed = 1;
    if (d->home) OBLISTREMOVE(d, d->home);
    OBRELEASE(&hold);
}

// The library's newest control, controls.last, is paired with the record and becomes a child in
// slot 0 of the dialog object; an unnamed control is made with flag 2 and an empty name.
uint16_t register_dialog_control(QXOBJHANDLE dialog_handle, uint16_t class_id, QXOBJHANDLE* out, const char* name,
                                 uintptr_t) {
    if (out) *out = 0;
    OBJECT* d = OBFROMHANDLE(dialog_handle);
    DIALGRECORD* r = static_cast<DIALGRECORD*>(d ? d->GetUnderlying() : nullptr);
    OBCLASSENTRY* entry = OBCLASSBYID(class_id);
    // A missing record, unknown class or empty control list returns 0 without making anything.
    if (!r || !entry || !r->controls.last) return 0;
    DIALGPAIR pair{r, reinterpret_cast<DIALGITEM*>(r->controls.last)};
    OBJECT* made = nullptr;
    const bool named = name && *name;
    if (uint16_t e = OBCREATECHILD(d, 0, entry, named ? name : "", &made, &pair, named ? 0 : 2, -1))
        return e == kFailed ? msg::kInsufficientMemory : e;
    if (out) *out = OBHANDLE(made);
    return 0;
}

// The result is 0 when no procedure is bound to the event, or when the event is not queued and
// nothing bars it; it is 1 when the event is queued.
uint16_t dialog_event(QXOBJHANDLE object, uint16_t event) {
    OBJECT* o = OBFROMHANDLE(object);
    EVENTPORT* port = OBEVENTPORT(o, event);
    if (!port || !port->procedure[0]) return 0;
    EVENTARGS* queued = nullptr;
    const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] { queued = OBQUEUEEVENT(o, event); });
    if (queued) return 1;
    // When the queue call failed, or the port's mode bars the current program state (running or
    // idle), an alert sound is played and 1 is returned.
    if (e || (port->mode & (qx::host::program_running() ? PM_RUNNING : PM_IDLE))) {
        // Bound, but it cannot be taken now.
        qx::host::alert_sound();
        return 1;
    }
    return 0;
}

}  // namespace qx::objects
