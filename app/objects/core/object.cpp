// Objects: construction and destruction, use counts, slot objects and
// member defaults, naming inside the home list, path names, object
// references, and the member-access operations of the base class.
//
// Every kept pointer to an object holds one use: variables, collection
// entries, slot cells, the self cell of a test object. Release clears the
// holder and destroys the object when its last use goes. OBDESTROY takes an
// object out of the model at once (its destroyed mark) while holders may
// still keep uses; code that keeps a pointer tests the mark.
#include <cmath>
#include <cstring>
#include <deque>

#include "ports/evaluation.h"
#include "ports/recorder.h"
#include "objects/core/core.h"
#include "objects/propwindow/propwindow.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/resources.h"

namespace qx::objects::core {

namespace {

// Counts every use currently held across all objects: OBADDREF adds one and each Release takes one
// away.
int32_t g_use_total = 0;

// True only for a letter followed by letters or digits, so "Box1" passes while an empty name,
// "1Box", "My Box" and names with an underscore fail.
bool is_plain_identifier(const std::string& s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Walks the class's instance list from its newest member, so the count covers every constructed
// instance that has not yet been deleted.
int live_instances(const OBCLASSDESC* desc) {
    int n = 0;
    for (const OBJECT* o = desc->newest; o; o = o->next_instance) ++n;
    return n;
}

}  // namespace

int32_t object_use_total() { return g_use_total; }

// ---- Construction and destruction ----

OBJECT::OBJECT(OBJECT* owner_, OBCLASSDESC* desc_) : owner(owner_), desc(desc_) {
    // A new object goes to the front of its class's instance list, which makes it the class's
    // newest instance.
    next_instance = desc->newest;
    if (next_instance) next_instance->prev_instance = this;
    desc->newest = this;
}

OBJECT::~OBJECT() {
    // Unlinks the object from its class's instance list and moves the class's iteration position
    // on to the next instance, so an iteration in progress never stops on a deleted object.
    if (prev_instance) prev_instance->next_instance = next_instance;
    else if (desc->newest == this) desc->newest = next_instance;
    if (next_instance) next_instance->prev_instance = prev_instance;
    if (desc->instance_position == this) desc->instance_position = next_instance;
    // Each slot cell gives up its use and is cleared; a slot object held nowhere else is deleted
    // with its owner.
    for (OBJECT*& cell : slots)
        if (cell) cell->Release(&cell);
}

void OBJECT::Destroy(uint16_t flags) {
    // The base class deletes itself only when bit 1 is set, which is how Release calls it.
    if (flags & 1) delete this;
}

void OBJECT::Release(OBJECT** holder) {
    --g_use_total;
    if (holder) *holder = nullptr;
    // Post-decrement compares the old count: an object with one use drops to zero here and is
    // deleted through Destroy(1).
    if (uses-- == 1) Destroy(1);
}

// A null object passes through without touching any count, so the result can be stored directly in
// a holder.
OBJECT* OBADDREF(OBJECT* object) {
    if (object) {
        ++object->uses;
        ++g_use_total;
    }
    return object;
}

void OBRELEASE(OBJECT** holder) {
    // A null holder or an empty cell is a no-op.
    if (holder && *holder) (*holder)->Release(holder);
}

void OBSETHOLDER(OBJECT** holder, OBJECT* object) {
    // Storing the object already held returns at once; otherwise, if this holder had the last use,
    // the release below would delete the object before it could be added again.
    if (*holder == object) return;
    OBRELEASE(holder);
    *holder = OBADDREF(object);
}

OBJECT* OBNEWINSTANCE(OBCLASSENTRY* entry, OBJECT* owner) {
    if (!entry || !entry->desc) return nullptr;
    OBJECT* object = entry->desc->construct(owner, entry->desc);
    if (!object) return nullptr;
    // Only ownerless objects get defaults here; OBCREATECHILD applies them itself after the object
    // is entered and attached.
    if (!owner) OBAPPLYDEFAULTS(object, object->desc);
    return OBADDREF(object);
}

uint16_t OBCREATECHILD(OBJECT* owner, uint8_t slot, OBCLASSENTRY* entry, const char* name, OBJECT** out,
                       void* record, uint16_t flags, int16_t position) {
    // A holder that already points to an object is left alone and the call reports success.
    if (*out) return 0;
    // A null owner or a slot beyond the owner's slots yields no collection, and the call fails
    // with kFailed.
    OBJECT* collection = owner && slot < owner->slots.size() ? owner->slots[slot] : nullptr;
    OBNAMELIST* list = collection ? collection->GetItemList() : nullptr;
    if (!list) return kFailed;
    // Bit 2 of flags allows a nameless child, which is entered with an empty name; without it a
    // missing or empty name is refused.
    if (!(flags & 2) && (!name || !name[0])) return msg::kObjectMustHaveAName;
    OBJECT* object = OBNEWINSTANCE(entry, owner);
    if (!object) return kFailed;
    // When the list refuses the entry, the use added by OBNEWINSTANCE is dropped and the list's
    // error is returned.
    if (uint16_t err = OBLISTADD((flags & 2) ? "" : name, object, slot, position, list)) {
        object->Release(&object);
        return err;
    }
    // The object is entered in the list, then attached to the record, and only then are its
    // defaults set.
    object->Attach(record);
    OBAPPLYDEFAULTS(object, object->desc);
    *out = object;
    return 0;
}

uint16_t OBDESTROY(OBJECT** holder) {
    OBJECT* object = holder ? *holder : nullptr;
    if (!object) return kFailed;
    // Refuses with kCollectionsFull while any slot collection still has entries, so children must
    // be destroyed first.
    for (OBJECT* cell : object->slots) {
        OBNAMELIST* list = cell ? cell->GetItemList() : nullptr;
        if (list && !list->entries.empty()) return kCollectionsFull;
    }
    if (!object->home) return kNotEntered;
    // The destroyed mark is set before the object leaves its list, so any holder testing it or an
    // OBREF sees the object as gone even while its memory lives on through other uses.
    object->destroyed = 1;
    OBLISTREMOVE(object, object->home);
    // Only the caller's use is released and its holder cleared; other holders keep theirs until
    // they release.
    object->Release(holder);
    propwindow::OBPROPWINDOWRESET();
    return 0;
}

uint16_t OBCREATESLOTOBJECT(uint16_t class_id, uint8_t slot, OBJECT* object) {
    OBCLASSENTRY* entry = OBCLASSBYID(class_id);
    // The slots vector grows to the class's slot count the first time a slot object is made.
    if (object->slots.size() < object->desc->slot_count) object->slots.resize(object->desc->slot_count, nullptr);
    // An unknown class id or a slot number beyond the class's slot count is reported as
    // kInsufficientMemory.
    if (!entry || slot >= object->slots.size()) return msg::kInsufficientMemory;
    OBJECT* made = entry->desc->construct(object, entry->desc);
    if (!made) return msg::kInsufficientMemory;
    object->slots[slot] = OBADDREF(made);
    made->slot_number = slot;
    return 0;
}

uint16_t OBCREATESLOTCOLLECTION(uint16_t collection_id, uint8_t slot, uint16_t item_class_id, OBJECT* object) {
    if (uint16_t err = OBCREATESLOTOBJECT(collection_id, slot, object)) return err;
    OBNAMELIST* list = object->slots[slot]->GetItemList();
    // The list needs the item class's place in the tree only.
    OBCLASSENTRY* item = class_in_tree(item_class_id);
    // When the slot object has no item list or the item class is not found, the new slot object is
    // released and the slot cleared.
    if (!list || !item) {
        OBRELEASE(&object->slots[slot]);
        return msg::kInsufficientMemory;
    }
    list->set_up = true;
    OBNAMELISTSETCLASS(item->desc, list);
    return 0;
}

uint16_t OBAPPLYDEFAULTS(OBJECT* object, OBCLASSDESC* desc) {
    // Slot objects get their defaults before the object's own members.
    for (OBJECT* cell : object->slots)
        if (cell) OBAPPLYDEFAULTS(cell, cell->desc);
    for (OBMEMBER* m : desc->members) {
        // Members with an empty default or marked MM_NODEFAULT are skipped; the first setter error
        // stops the loop and is returned, leaving later members unset.
        if (m->default_value.type == DML_EMPTY || (m->marks & MM_NODEFAULT)) continue;
        if (uint16_t err = object->SetProperty(m, &m->default_value)) return err;
    }
    return 0;
}

// ---- Names ----

uint16_t OBJECT::GetName(char* buffer) {
    // The buffer must hold 32 bytes; longer names are cut at 31 characters, and the result is 1
    // with an empty buffer when the object has no home or is not in it.
    buffer[0] = 0;
    if (!home) return 1;
    for (const auto& e : home->entries) {
        if (e.object == this) {
            std::strncpy(buffer, e.name.c_str(), 31);
            buffer[31] = 0;
            return 0;
        }
    }
    return 1;
}

uint16_t OBJECT::SetName(const DMLVALUE* value) {
    if (!home) return msg::kCantFindPropertyOrMethod;
    // The text need not end in a zero byte, so it is copied by its length; a null text with length
    // 0 gives an empty name.
    const std::string name(value->v.str.text ? value->v.str.text : "", value->v.str.len);
    return OBRENAMEENTRY(this, name.c_str());
}

uint16_t OBGETNAME(OBJECT* object, char* buffer) { return object->GetName(buffer); }

uint16_t OBSETNAME(OBJECT* object, const char* text) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>(text);
    v.v.str.len = static_cast<uint16_t>(std::strlen(text));
    return object->SetName(&v);
}

uint16_t OBRENAMEENTRY(OBJECT* object, const char* name) {
    OBNAMELIST* list = object->home;
    if (!list) return msg::kInvalidObject;
    // Names of more than 31 characters are refused before the list is searched.
    if (std::strlen(name) > 31) return msg::kNameTooLong;
    OBNAMELIST::Entry* own = nullptr;
    for (auto& e : list->entries)
        if (e.object == object) own = &e;
    if (!own) return kNotEntered;
    // A name held by this same object succeeds without change; one held by another object is
    // refused.
    if (OBJECT* holder = OBLISTFIND(name, list)) return holder == object ? 0 : msg::kNameAlreadyInUse;
    own->name = name;
    return 0;
}

namespace {

// The path below the root object: the owner's path (when it is written),
// the owner's slot member, the object's entry name.
uint16_t path_of(OBJECT* object, uint16_t flags, std::string* out) {
    // An object with neither a home list nor an owner has no path.
    if (!object->home && !object->owner) return kFailed;
    if (OBJECT* owner = object->owner) {
        // The owner's path is written only when flag 1 asks for the full path or the owner's class
        // has more than one live instance; the root never appears. For example, with flags 0 and
        // an owner that is the only instance of its class, the path starts at the slot member's
        // name.
        if (owner != root_object() && ((flags & 1) || live_instances(owner->desc) > 1)) {
            std::string before;
            if (path_of(owner, flags, &before) == 0) *out += before + ".";
        }
        // Flag 2 leaves out the owner's slot member, and flag 4 leaves it out only when it is the
        // owner's default member.
        if (!(flags & 2)) {
            OBMEMBER* slot = OBMEMBERBYSLOT(static_cast<uint8_t>(object->slot_number), owner->desc);
            if (slot && !((flags & 4) && owner->desc->default_member() == slot)) {
                *out += slot->name;
                // The dot is added only when an entry name will follow.
                if (object->home) *out += ".";
            }
        }
    }
    char name[32];
    if (object->home && object->GetName(name) == 0) {
        // With flag 8 a name that is not a plain identifier is written as a subscript: "Items.My
        // Box" becomes Items("My Box"), the dot before it being removed.
        if ((flags & 8) && !is_plain_identifier(name)) {
            if (!out->empty() && out->back() == '.') out->pop_back();
            *out += "(\"" + std::string(name) + "\")";
        } else {
            *out += name;
        }
    }
    return 0;
}

}  // namespace

uint16_t OBPATHNAME(OBJECT* object, uint16_t flags, std::string* out) {
    // Flag 1 starts the path with the root variable's name; the root object itself is written as
    // that name alone. Text is appended to out, which is never cleared.
    if (flags & 1) {
        *out += load_oem_string(kRootVariableId);
        if (object == root_object()) return 0;
        *out += ".";
    }
    return path_of(object, flags, out);
}

// ---- Object references ----

void OBREFTAKE(OBJECT* object, OBREF* ref) {
    ref->object = OBADDREF(object);
    // The counters are snapshotted so OBREFCHECK can later tell whether the object changed or was
    // replaced since the reference was taken.
    ref->changes = object ? object->changes : 0;
    ref->replaces = object ? object->replaces : 0;
}

void OBREFDROP(OBREF* ref) { OBRELEASE(&ref->object); }

uint16_t OBREFCHECK(const OBREF* ref) {
    const OBJECT* object = ref->object;
    // Checks are ordered by severity: 3 for a missing or destroyed object, then 2 for a
    // replacement, then 1 for a change, and 0 when neither counter moved.
    if (!object || object->destroyed) return 3;
    if (object->replaces != ref->replaces) return 2;
    if (object->changes != ref->changes) return 1;
    return 0;
}

void OBREFBUMP(OBJECT* object, uint16_t kind) {
    if (!object) return;
    // Kind 1 counts a change and kind 2 a replacement; any other kind leaves both counters alone.
    if (kind == 1) ++object->changes;
    if (kind == 2) ++object->replaces;
}

// ---- Member access of the base class ----

OBJECT* OBJECT::FindMember(const char* name, const char* position, bool item, OBMEMBER** out) {
    // Lookup order: the class's own members (skipped when item is true), then the item list by
    // name, then the default member. A slot member returns the object held in the slot with no
    // member.
    if (!item) {
        if (OBMEMBER* m = OBFINDMEMBER(name, desc)) {
            if (m->is_slot()) {
                *out = nullptr;
                return m->slot < slots.size() ? slots[m->slot] : nullptr;
            }
            *out = m;
            return this;
        }
    }
    *out = nullptr;
    if (OBNAMELIST* list = GetItemList()) {
        if (OBJECT* found = OBLISTFIND(name, list)) return found;
    }
    OBMEMBER* fallback = desc->default_member();
    // When the default member is a slot, the search continues inside the held object with the same
    // arguments; an empty slot gives null.
    if (fallback && fallback->is_slot()) {
        OBJECT* held = fallback->slot < slots.size() ? slots[fallback->slot] : nullptr;
        return held ? held->FindMember(name, position, item, out) : nullptr;
    }
    *out = fallback;
    return nullptr;
}

uint16_t OBJECT::GetItem(const DMLVALUE* key, OBJECT** out) {
    *out = nullptr;
    OBNAMELIST* list = GetItemList();
    // An object without an item list passes the key to the object in its default slot, if any.
    if (!list) {
        OBMEMBER* fallback = desc->default_member();
        if (fallback && fallback->is_slot() && fallback->slot < slots.size() && slots[fallback->slot])
            return slots[fallback->slot]->GetItem(key, out);
        return msg::kInvalidObject;
    }
    if (key->type == DML_TEXT) {
        const std::string name(key->v.str.text ? key->v.str.text : "", key->v.str.len);
        *out = OBLISTFIND(name.c_str(), list);
    } else {
        DMLVALUE n = *key;
        n.type &= static_cast<uint16_t>(~DML_TRANSIENT);
        // A numeric key is recast to long; only positive positions are looked up, so 0 or a
        // negative key ends in kInvalidCollectionSubscript.
        if (uint16_t err = qx::host::recast_number(&n, DML_LONG)) return err;
        *out = n.v.i32 > 0 ? OBLISTITEM(static_cast<uint32_t>(n.v.i32), list) : nullptr;
    }
    return *out ? 0 : msg::kInvalidCollectionSubscript;
}

uint16_t OBJECT::GetProperty(OBMEMBER* member, DMLVALUE* out) {
    if (member->is_slot()) {
        // A slot member yields the held object; when the slot is empty, the value still carries
        // the slot's class entry.
        set_object_value(out, member->slot < slots.size() ? slots[member->slot] : nullptr,
                         OBCLASSBYID(member->slot_class));
        return 0;
    }
    // The value takes the member's type before the getter runs, and text starts as an empty
    // string, so a getter that writes nothing still leaves a valid value.
    out->type = member->type;
    if (member->type == MT_TEXT) {
        out->v.str.text = const_cast<char*>("");
        out->v.str.len = 0;
    }
    if (!member->getter) return msg::kPropertyIsWriteOnly;
    return member->getter(out, this);
}

uint16_t OBJECT::GetMemberText(OBMEMBER* member, char* buffer, uint16_t size) {
    DMLVALUE v{};
    if (uint16_t err = GetProperty(member, &v)) return err;
    std::string text;
    if (v.type == DML_TEXT) {
        text.assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
    } else if (v.type & (DML_OBJECT | DML_OBJECT2)) {
        char name[32];
        OBJECT* held = object_of(&v);
        text = held && held->GetName(name) == 0 ? std::string(name) : load_oem_string(kNothingId);
    } else {
        const char* formatted = (v.type & (DML_DATE | DML_TIME)) ? qx::host::display_text_of(&v, v.type)
                                                                  : qx::host::number_as_text(&v, v.type);
        text = formatted ? formatted : "";
    }
    // A size of 0 writes nothing; otherwise the text is cut to size minus one characters plus a
    // zero, so "Rectangle" with size 8 becomes "Rectang".
    if (size) {
        const size_t n = std::min<size_t>(text.size(), size - 1u);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return 0;
}

uint16_t OBJECT::AccessArrayProperty(OBMEMBER* member) {
    if (!member->setter) return msg::kPropertyIsReadOnly;
    // Array properties reach the setter with a null value.
    return member->setter(nullptr, this);
}

uint16_t OBJECT::SetProperty(OBMEMBER* member, const DMLVALUE* given) {
    if (!member->setter) return msg::kPropertyIsReadOnly;
    // Every refusal below records the member's name, up to 31 characters, as the error text.
    auto fail = [&](uint16_t err) {
        QXSETERRORTEXT(member->name, 31);
        return err;
    };
    if (member->is_slot()) return fail(msg::kIncompletePropertyOrMethodReference);
    DMLVALUE value = *given;
    value.type &= static_cast<uint16_t>(~DML_TRANSIENT);
    // Values sharing no type bit with the member are recast only when the value is a number, date
    // or time and the member is exactly float, integer or long; otherwise the error names the
    // member as numeric or string.
    if (!(value.type & member->type)) {
        uint16_t err = msg::kDataTypesDontMatch;
        if ((value.type & (DML_FLOAT | DML_INTEGER | DML_LONG | DML_DATE | DML_TIME)) &&
            (member->type == MT_FLOAT || member->type == MT_INTEGER || member->type == MT_LONG))
            err = qx::host::recast_number(&value, member->type);
        if (err == msg::kDataTypesDontMatch) {
            const bool numeric = member->type & (MT_FLOAT | MT_INTEGER | MT_LONG);
            return fail(numeric ? msg::kIsANumericProperty : msg::kIsAStringProperty);
        }
        if (err) return fail(err);
    }
    // Range members check text length or numeric value against the minimum and maximum: with 1 to
    // 255, the integer 300 is refused.
    if (member->kind & MK_RANGE) {
        switch (value.type) {
        case DML_TEXT:
            if (value.v.str.len < member->minimum) return fail(msg::kStringTooShortForProperty);
            if (value.v.str.len > member->maximum) return fail(msg::kStringTooLongForProperty);
            break;
        case DML_INTEGER:
        case DML_LONG: {
            const int32_t n = value.type == DML_INTEGER ? value.v.i16 : value.v.i32;
            if (n < member->minimum || n > member->maximum) return fail(msg::kValueTooLargeOrTooSmallForProperty);
            break;
        }
        case DML_FLOAT:
            if (value.v.real < double(member->minimum) || value.v.real > double(member->maximum))
                return fail(msg::kValueTooLargeOrTooSmallForProperty);
            break;
        default: break;
        }
    }
    // Empty text is given a non-null pointer before the setter sees it.
    if (value.type == DML_TEXT && value.v.str.len == 0) value.v.str.text = const_cast<char*>("");
    return member->setter(&value, this);
}

uint16_t OBJECT::CallMethod(OBMEMBER* member, OBARGS* args) {
    if (!member->method) return msg::kNotAMethod;
    return member->method(args, this);
}

namespace {

// Whether two values are equal for the code generator.
bool values_equal(const DMLVALUE& a, const DMLVALUE& b) {
    // Values of different types never match, so integer 1 and long 1 differ; types outside the
    // listed ones always compare equal.
    if (a.type != b.type) return false;
    switch (a.type) {
    case DML_TEXT: return a.v.str.len == b.v.str.len && std::memcmp(a.v.str.text, b.v.str.text, a.v.str.len) == 0;
    case DML_FLOAT: return a.v.real == b.v.real;
    case DML_INTEGER: return a.v.i16 == b.v.i16;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: return a.v.i32 == b.v.i32;
    default: return true;
    }
}

bool is_event_port(const OBJECT* o) {
    const uint16_t id = o && o->desc ? o->desc->name_id : 0;
    // Only classes whose name id is one of these two values count as event ports.
    return id == 26365 || id == 26366;
}

}  // namespace

uint16_t OBJECT::GenerateCode(const char* prefix, std::string* output) {
    uint16_t result = 0;
    const std::string path = prefix ? prefix : "";
    // Each generated line sets a read-write scalar property whose value differs from its default;
    // result holds the status of the last line recorded or port generated.
    for (OBMEMBER* m : desc->members) {
        if (m->marks & MM_NOGENERATE) continue;
        if (m->is_slot()) {
            OBJECT* port = m->slot < slots.size() ? slots[m->slot] : nullptr;
            // Event ports are generated with the prefix extended by the slot member's name; other
            // slot objects are skipped.
            if (is_event_port(port)) result = port->GenerateCode((path + "." + m->name).c_str(), output);
            continue;
        }
        if (m->is_method() || m->is_array() || !m->setter || !m->getter) continue;
        DMLVALUE value{};
        if (GetProperty(m, &value)) continue;
        if (value.type != DML_TEXT && value.type != DML_FLOAT && value.type != DML_INTEGER && value.type != DML_LONG &&
            value.type != DML_DATE && value.type != DML_TIME)
            continue;
        if (m->default_value.type != DML_EMPTY) {
            // A text default is compared using default_text, whose pointer and length replace
            // those in the stored default.
            DMLVALUE def = m->default_value;
            if (def.type == DML_TEXT) {
                def.v.str.text = const_cast<char*>(m->default_text.c_str());
                def.v.str.len = static_cast<uint16_t>(m->default_text.size());
            }
            if (values_equal(value, def)) continue;
        }
        // The member's name pointer is passed as an integer, and an empty prefix as null.
        result = qx::host::record_property_set(path.empty() ? nullptr : path.c_str(), reinterpret_cast<uintptr_t>(m->name),
                                      &value);
    }
    return result;
}

uint16_t OBJECT::Delete(OBARGS* args) {
    // Delete takes no arguments; a failing Remove is reported as kCantRemoveObject.
    if (args && args->count) return msg::kMethodArgumentCountMismatch;
    if (Remove()) return msg::kCantRemoveObject;
    if (args) args->result.type = DML_EMPTY;
    return 0;
}

// Notification climbs the owner chain and ends with 0 at an object without an owner.
uint16_t OBJECT::NotifyChanged() { return owner ? owner->NotifyChanged() : 0; }

// ---- Values and arguments ----

void set_object_value(DMLVALUE* value, OBJECT* object, OBCLASSENTRY* entry) {
    value->type = DML_OBJECT;
    value->v.obj.object = object;
    // A present object supplies its own class entry; the given entry is used only for an empty
    // value.
    value->v.obj.entry = object ? object->desc->entry : entry;
}

uint16_t text_value(DMLVALUE* value, const char* text, size_t length) {
    // Text longer than the host's limit is cut to it; the space comes from the host, and a zero
    // length copies nothing.
    if (length > qx::host::kMaxText) length = qx::host::kMaxText;
    char* p = qx::host::text_space(static_cast<uint16_t>(length));
    if (!p) return msg::kInsufficientMemory;
    if (length) std::memcpy(p, text, length);
    value->type = DML_TEXT;
    value->v.str.text = p;
    value->v.str.len = static_cast<uint16_t>(length);
    return 0;
}

namespace {

bool number_of(const DMLVALUE& v, double* d) {
    switch (v.type & static_cast<uint16_t>(~DML_TRANSIENT)) {
    case DML_INTEGER: *d = v.v.i16; return true;
    case DML_LONG: *d = v.v.i32; return true;
    // Floats are truncated toward zero, so 2.7 gives 2 and -2.7 gives -2.
    case DML_FLOAT: *d = std::trunc(v.v.real); return true;
    default: return false;
    }
}

}  // namespace

uint16_t ARGINT(const OBARGS* args, int i, int16_t* out) {
    const DMLVALUE& v = args->values[i];
    // A long keeps only its low 16 bits: 70000 gives 4464.
    if ((v.type & ~DML_TRANSIENT) == DML_LONG) {
        *out = static_cast<int16_t>(v.v.i32 & 0xFFFF);
        return 0;
    }
    double d = 0;
    if (!number_of(v, &d)) return msg::kNumericMethodArgumentExpected;
    *out = static_cast<int16_t>(d);
    return 0;
}

uint16_t ARGLONG(const OBARGS* args, int i, int32_t* out) {
    double d = 0;
    if (!number_of(args->values[i], &d)) return msg::kNumericMethodArgumentExpected;
    *out = static_cast<int32_t>(d);
    return 0;
}

uint16_t ARGFLOAT(const OBARGS* args, int i, double* out) {
    const DMLVALUE& v = args->values[i];
    switch (v.type & static_cast<uint16_t>(~DML_TRANSIENT)) {
    case DML_INTEGER: *out = v.v.i16; return 0;
    case DML_LONG: *out = v.v.i32; return 0;
    // Floats keep their fraction here, unlike the integer readers.
    case DML_FLOAT: *out = v.v.real; return 0;
    default: return msg::kNumericMethodArgumentExpected;
    }
}

uint16_t ARGTEXT(const OBARGS* args, int i, std::string* out) {
    const DMLVALUE& v = args->values[i];
    // Only text is accepted; numbers are not turned into text.
    if ((v.type & ~DML_TRANSIENT) != DML_TEXT) return msg::kStringMethodArgumentExpected;
    out->assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
    return 0;
}

uint16_t ARGOBJECT(const OBARGS* args, int i, OBJECT** out) {
    const DMLVALUE& v = args->values[i];
    // Either object type flag is accepted.
    if (!(v.type & (DML_OBJECT | DML_OBJECT2))) return msg::kMethodArgumentOfObjectTypeExpected;
    *out = object_of(&v);
    return 0;
}

}  // namespace qx::objects::core

namespace qx::objects {

uint16_t generate_code(core::OBJECT* object, const char* prefix) {
    // A null object generates nothing and gives 0; no output string is passed.
    return object ? object->GenerateCode(prefix, nullptr) : 0;
}

}  // namespace qx::objects
