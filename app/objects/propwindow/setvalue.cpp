// Values set from the Object Properties window: the text of an editor made
// a value, the property set through the object's own setter, the saved
// setting written at once, and the statements recorded while the macro
// recorder runs (one change, or every settable property for Record).
#include <cstring>

#include "ports/windows.h"
#include "ports/recorder.h"
#include "objects/propwindow/propwindow.h"
#include "qx/appstate.h"
#include "qx/fileengine.h"
#include "qx/msgnum.h"
#include "qx/util_number.h"

namespace qx::objects::propwindow {

using namespace core;

namespace {

// The classes whose properties have saved settings.
bool has_settings(const OBJECT* object) {
    const uint16_t id = object->desc->name_id;
    return id == 26302 || id == 26361 || id == 26360;
}

// The path the recorder writes for an object: the application object's
// name first, default slots left out, odd names as quoted subscripts.
constexpr uint16_t kRecordedPath = 13;

bool recorded(const OBMEMBER* member) {
    return qx::host::macro_recording() && !(member->marks & MM_NORECORD);
}

void record_assignment(OBJECT* object, OBMEMBER* member, const DMLVALUE* value) {
    std::string path;
    if (OBPATHNAME(object, kRecordedPath, &path)) return;
    qx::host::record_property_set(path.c_str(), member->name_id, value);
}

}  // namespace

uint16_t value_from_text(const OBMEMBER* member, const std::string& text, bool choice, DMLVALUE* out,
                         std::string* storage) {
    *storage = text;
    if (choice) {
        const size_t eq = storage->find('=');
        if (eq != std::string::npos) storage->resize(eq);
    }
    if (member->type & (MT_TEXT | MT_DATE | MT_DATETIME)) {
        out->type = DML_TEXT;
        out->v.str.text = storage->data();
        out->v.str.len = static_cast<uint16_t>(storage->size());
        return 0;
    }
    const char decimal = MAINSESSION ? MAINSESSION->seps.decimal : '.';
    out->type = DML_FLOAT;
    out->v.real = NUMTEXTTODOUBLE(storage->c_str(), decimal);
    return 0;
}

uint16_t OBPROPSETVALUE(OBJECT* object, OBMEMBER* member, const DMLVALUE* value) {
    if (uint16_t err = object->SetProperty(member, value)) return err;
    bool saved = false;
    if (has_settings(object)) saved = qx::host::save_property_setting(member->name_id) == 0;
    if (recorded(member)) {
        std::string path;
        if (OBPATHNAME(object, kRecordedPath, &path) == 0) {
            qx::host::set_recorder_source(7);
            qx::host::record_property_set(path.c_str(), member->name_id, value);
            if (saved) {
                DMLVALUE name{};
                name.type = DML_TEXT;
                name.v.str.text = member->name;
                name.v.str.len = static_cast<uint16_t>(std::strlen(member->name));
                qx::host::record_argument(nullptr);
                qx::host::record_argument(&name);
                qx::host::record_method_call(kRootVariableId, 27100);  // Quaxel.SaveSettings
            }
        }
    }
    return 0;
}

void OBPROPRECORDONE(OBJECT* object, OBMEMBER* member) {
    if (!member->setter || (member->marks & MM_NORECORD)) return;
    DMLVALUE value{};
    if (object->GetProperty(member, &value)) return;
    // The value's text may live in a buffer the setter reuses.
    std::string text;
    if ((value.type & ~DML_TRANSIENT) == DML_TEXT) {
        text.assign(value.v.str.text ? value.v.str.text : "", value.v.str.len);
        value.v.str.text = text.data();
    }
    if (object->SetProperty(member, &value)) return;
    record_assignment(object, member, &value);
}

void OBPROPRECORDALL(OBJECT* object) {
    qx::host::set_recorder_source(7);
    std::vector<OBMEMBER*> members;
    for (OBMEMBER* m : object->desc->members)
        if ((m->kind & 0x0F) & 5) members.push_back(m);
    for (OBMEMBER* m : members) {
        if (m->is_slot()) {
            OBJECT* cell = m->slot < object->slots.size() ? object->slots[m->slot] : nullptr;
            if (!cell || !(cell->desc->flags & CF_WINDOW8)) continue;
            bool first = true;
            for (OBMEMBER* p : cell->desc->members) {
                if (p->is_method() || p->is_slot()) continue;
                if (first) OBPROPRECORDONE(cell, p);
                else if ((m->marks & kExpanded) && p->type != MT_OBJECT) OBPROPRECORDONE(cell, p);
                if (!(m->marks & kExpanded)) break;
                first = false;
            }
        } else if (m->type != MT_OBJECT) {
            OBPROPRECORDONE(object, m);
        }
    }
    qx::host::set_recorder_source(0);
}

}  // namespace qx::objects::propwindow
