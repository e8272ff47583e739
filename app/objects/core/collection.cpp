// Object name lists and the Collection class.
//
// A name list keeps its entries in insertion order (positions count from
// 1); each entry holds one use of its object, which points back to the list
// (its home) and keeps the slot number it was entered under. Names compare
// ignoring case. Automatic names are the class name and a number: the
// list's counter of that class plus one when an object is entered unnamed,
// or the lowest free number among the live instances when Add is given no
// name.
#include <algorithm>
#include <cstring>

#include "ports/common.h"
#include "objects/core/core.h"
#include "qx/msgnum.h"

namespace qx::objects::core {

namespace {

// Returns true when the two names are equal, ignoring case.
bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Counters are indexed by a class's pre-order number minus that of the list's item class. For
// example, an item class at pre-order 10 with subtree_count 3 has four counters covering 10 to 13,
// so a class at 12 uses index 2. The function returns null when the list has no item class, has no
// counters, or the class lies outside that range.
uint16_t* counter_of(OBCLASSDESC* desc, OBNAMELIST* list) {
    if (!list->item_class || list->counters.empty()) return nullptr;
    const int index = int(desc->preorder) - int(list->item_class->preorder);
    if (index < 0 || size_t(index) >= list->counters.size()) return nullptr;
    return &list->counters[size_t(index)];
}

// When there is no counter the number is 1; a counter of 4 gives the class name followed by 5.
std::string default_name(OBJECT* object, OBNAMELIST* list) {
    const uint16_t* counter = counter_of(object->desc, list);
    return std::string(object->desc->name()) + std::to_string((counter ? *counter : 0) + 1);
}

}  // namespace

COLLECTION::~COLLECTION() { OBNAMELISTFREE(&list); }

OBJECT* COLLECTION::GetFirstItem() { return OBLISTITEM(1, &list); }

// Sizes the counters to the item class plus every class below it, and resets them all to zero.
void OBNAMELISTSETCLASS(OBCLASSDESC* desc, OBNAMELIST* list) {
    list->item_class = desc;
    list->counters.assign(desc->subtree_count + 1u, 0);
}

// The entries are moved out before any release, so code that runs during a release sees an empty
// list. An object's home is cleared only when it still points at this list.
void OBNAMELISTFREE(OBNAMELIST* list) {
    std::vector<OBNAMELIST::Entry> entries;
    entries.swap(list->entries);
    for (auto& e : entries) {
        if (e.object->home == list) e.object->home = nullptr;
        OBRELEASE(&e.object);
    }
    list->counters.clear();
}

// An object can be in only one list at a time. Its home is set early and reset on every failure
// path. Position 0 or 1 inserts at the front, n of 2 or more puts the entry at position n, and a
// negative position appends. With 3 entries, position 4 appends and position 5 fails.
uint16_t OBLISTADD(const char* name, OBJECT* object, uint16_t slot, int32_t position, OBNAMELIST* list) {
    if (object->home) return msg::kNameAlreadyInUse;
    object->home = list;
    auto& entries = list->entries;
    size_t at = entries.size();
    if (position == 0 || position == 1) at = 0;
    else if (position >= 2) {
        if (entries.size() < size_t(position - 1)) {
            object->home = nullptr;
            return msg::kInvalidCollectionSubscript;
        }
        at = size_t(position - 1);
    }
    // A null or empty name makes the entry's name automatic.
    std::string entry_name = name ? name : "";
    const bool automatic = entry_name.empty();
    if (!automatic && OBLISTFIND(entry_name.c_str(), list)) {
        object->home = nullptr;
        return msg::kNameAlreadyInUse;
    }
    // A given name was just looked for; a default one is looked for here.
    if (automatic) entry_name = default_name(object, list);
    // If the default name is taken, OBAUTONAME picks the lowest free number among live instances.
    // A name that still collides fails, so this loop runs its body at most once.
    while (automatic && OBLISTFIND(entry_name.c_str(), list)) {
        if (uint16_t err = OBAUTONAME(&entry_name, object->desc)) {
            object->home = nullptr;
            return err;
        }
        if (OBLISTFIND(entry_name.c_str(), list)) {
            object->home = nullptr;
            return msg::kNameAlreadyInUse;
        }
    }
    // The list holds its own use of the object.
    entries.insert(entries.begin() + long(at), OBNAMELIST::Entry{std::move(entry_name), OBADDREF(object)});
    object->slot_number = slot;
    // The counter is bumped for given names as well as automatic ones. Removal never lowers it, so
    // default names keep climbing.
    if (uint16_t* counter = counter_of(object->desc, list)) ++*counter;
    return 0;
}

// Matches by identity. The entry is erased before its use is released, so the list no longer holds
// the object when the release runs.
uint16_t OBLISTREMOVE(OBJECT* object, OBNAMELIST* list) {
    auto& entries = list->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.object == object; });
    if (it == entries.end()) return kNotEntered;
    object->home = nullptr;
    OBJECT* held = it->object;
    entries.erase(it);
    OBRELEASE(&held);
    return 0;
}

// An extra use keeps each object alive through its own Remove. A nonzero result means it refused
// and the loop steps past it. A zero result leaves the position unchanged for the entry that
// follows. The returned count is the number of refusals, and the base OBJECT::Remove always
// refuses.
uint32_t OBLISTREMOVEALL(OBNAMELIST* list) {
    size_t position = 0;
    while (position < list->entries.size()) {
        OBJECT* object = list->entries[position].object;
        OBJECT* hold = OBADDREF(object);
        const uint16_t refused = object->Remove();
        OBRELEASE(&hold);
        if (refused) ++position;
    }
    return static_cast<uint32_t>(list->entries.size());
}

// Returns the first match in insertion order, or null.
OBJECT* OBLISTFIND(const char* name, OBNAMELIST* list) {
    // Names equal without regard to case are of one length.
    const size_t length = std::strlen(name);
    for (const auto& e : list->entries)
        if (e.name.size() == length && same_name(e.name, name)) return e.object;
    return nullptr;
}

// Positions count from 1; 0 or any position past the end gives null.
OBJECT* OBLISTITEM(uint32_t position, OBNAMELIST* list) {
    if (position == 0 || position > list->entries.size()) return nullptr;
    return list->entries[position - 1].object;
}

// *position is left unchanged when the object is absent.
uint16_t OBLISTINDEXOF(OBJECT* object, uint32_t* position, OBNAMELIST* list) {
    for (size_t i = 0; i < list->entries.size(); ++i) {
        if (list->entries[i].object == object) {
            *position = static_cast<uint32_t>(i + 1);
            return 0;
        }
    }
    return kNotEntered;
}

// Only instance names that are the class name, matched ignoring case, followed by digits alone are
// counted. For example, taken numbers 1, 2 and 4 give 3, while 1 and 250 give 251. If every number
// from 1 to 199 is taken, the result is 200. Going past 9999 fails.
uint16_t OBAUTONAME(std::string* out, OBCLASSDESC* desc) {
    const std::string prefix = desc->name();
    bool taken[200] = {};
    long maximum = -1;
    for (OBJECT* o = desc->newest; o; o = o->next_instance) {
        char name[32];
        // Instances whose name cannot be read are skipped.
        if (o->GetName(name)) continue;
        const size_t n = std::strlen(name);
        if (n <= prefix.size() || strncasecmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        bool digits = true;
        for (size_t i = prefix.size(); i < n; ++i)
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) digits = false;
        if (!digits) continue;
        const long number = std::atol(name + prefix.size());
        if (number < 200) taken[number] = true;
        else maximum = std::max(maximum, number);
    }
    long chosen = 200;
    if (maximum >= 200) {
        chosen = maximum + 1;
        if (chosen > 9999) return kFailed;
    } else {
        for (long i = 1; i < 200; ++i) {
            if (!taken[i]) {
                chosen = i;
                break;
            }
        }
    }
    *out = prefix + std::to_string(chosen);
    return 0;
}

namespace {

// Sets the item class directly without creating counters, so counter_of returns null for this list
// and unnamed entries default to number 1.
OBJECT* construct_collection(OBJECT* owner, OBCLASSDESC* desc) {
    auto* c = new COLLECTION(owner, desc);
    c->list.item_class = OBCLASSBYID(26300) ? OBCLASSBYID(26300)->desc : nullptr;
    return c;
}

// For a COLLECTION this is never null, because it returns its own list.
OBNAMELIST* list_of(OBJECT* object) { return object->GetItemList(); }

// Yields the collection object itself. This is the default property registered below.
uint16_t get_item(DMLVALUE* out, OBJECT* object) {
    set_object_value(out, object);
    return 0;
}
uint16_t get_count(DMLVALUE* out, OBJECT* object) {
    out->type = DML_INTEGER;
    // Keeps only the low 16 bits of the count, read as a signed integer.
    out->v.i16 = static_cast<int16_t>(list_of(object)->entries.size() & 0xFFFF);
    return 0;
}
uint16_t get_contents_type(DMLVALUE* out, OBJECT* object) {
    const OBCLASSDESC* item = list_of(object)->item_class;
    // An empty string is returned when the list has no item class.
    const char* name = item ? item->name() : "";
    return text_value(out, name, std::strlen(name));
}

// Takes one argument, either a name of up to 31 characters or an object. The result is -1 when it
// is found and 0 otherwise; an empty name never matches, and an object is matched by identity.
uint16_t exists_method(OBARGS* args, OBJECT* object) {
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    const DMLVALUE& v = args->values[0];
    bool found = false;
    if ((v.type & ~DML_TRANSIENT) == DML_TEXT) {
        if (v.v.str.len > 31) return msg::kStringTooLong;
        const std::string name(v.v.str.text ? v.v.str.text : "", v.v.str.len);
        found = !name.empty() && OBLISTFIND(name.c_str(), list_of(object));
    } else if (v.type & (DML_OBJECT | DML_OBJECT2)) {
        uint32_t position = 0;
        found = object_of(&v) && OBLISTINDEXOF(object_of(&v), &position, list_of(object)) == 0;
    } else {
        return msg::kInvalidParameter;
    }
    args->result.type = DML_INTEGER;
    args->result.v.i16 = found ? -1 : 0;
    return 0;
}

// Accepts (name), (name, class), (name, position) or (name, class, position). With two arguments,
// a text second argument is a class name and anything else is a position.
uint16_t add_method(OBARGS* args, OBJECT* object) {
    if (args->count > 3) return msg::kMethodArgumentCountMismatch;
    OBNAMELIST* list = list_of(object);
    OBCLASSDESC* item = list->item_class;
    // The item class's definition must have run before its create_named is used.
    define_pending(item);
    std::string name;
    int32_t position = -1;
    if (args->count >= 1) {
        if (uint16_t err = ARGTEXT(args, 0, &name)) return err;
    }
    int position_arg = -1;
    if (args->count == 2) {
        if ((args->values[1].type & ~DML_TRANSIENT) == DML_TEXT) position_arg = -1;
        else position_arg = 1;
    }
    if (args->count == 3) position_arg = 2;
    if (args->count >= 2 && position_arg != 1) {
        std::string class_name;
        if (uint16_t err = ARGTEXT(args, 1, &class_name)) return err;
        OBCLASSENTRY* entry = OBTYPE(class_name.c_str());
        if (!entry) return msg::kInvalidObjectType320;
        // A nonzero result means the named class cannot go in this collection, and the new object
        // takes that class instead.
        if (OBCHECKCLASS(item->entry, entry)) return msg::kTypeIncompatibleWithThisCollection;
        item = entry->desc;
    }
    if (position_arg > 0) {
        if (uint16_t err = ARGLONG(args, position_arg, &position)) return err;
        // A position given explicitly must be 1 or more. When none is given, -1 is passed through,
        // which means append.
        if (position < 1) return msg::kInvalidCollectionSubscript;
    }
    if (name.empty()) {
        // The number is chosen against instances of the class being created, not the collection's
        // item class.
        if (uint16_t err = OBAUTONAME(&name, item)) return err;
    }
    if (name.size() >= 32) return msg::kNameTooLong;
    OBJECT* made = nullptr;
    // Positions above 32767 are clamped to 32767 so they fit the 16-bit parameter.
    const int16_t at = position < 0 ? int16_t(-1) : static_cast<int16_t>(std::min<int32_t>(position, 32767));
    // The new object is created under the collection's owner, using the collection's own slot
    // number.
    if (uint16_t err = item->create_named(name.c_str(), object->owner, static_cast<uint8_t>(object->slot_number),
                                          &made, at, item))
        return err;
    set_object_value(&args->result, made);
    return 0;
}

uint16_t clear_method(OBARGS* args, OBJECT* object) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    // The result is the number of entries that refused to leave.
    args->result.type = DML_LONG;
    args->result.v.i32 = static_cast<int32_t>(OBLISTREMOVEALL(list_of(object)));
    return 0;
}

}  // namespace

void define_collection(OBCLASSDESC*, OBCLASSDESC* desc) {
    // The collection's own constructor replaces the inherited one.
    desc->construct = construct_collection;
    HIDEMEMBER(27101, desc);  // Delete
    HIDEMEMBER(26403, desc);  // Index
    HIDEMEMBER(26400, desc);  // Name
    // Clears CF_LISTED and sets CF_WINDOW8, leaving every other flag as it was.
    desc->flags = static_cast<uint16_t>((desc->flags & ~CF_LISTED) | CF_WINDOW8);
    ADDPROPERTY(26413, MT_OBJECT, get_item, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);
    ADDPROPERTY(26414, MT_INTEGER, get_count, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26415, MT_TEXT, get_contents_type, nullptr, 0, nullptr, 0, 0, desc);
    ADDMETHOD(27102, exists_method, 0, desc);
    ADDMETHOD(27103, add_method, 0, desc);
    ADDMETHOD(27104, clear_method, 0, desc);
}

}  // namespace qx::objects::core
