// The value classes (Auto, Long, Integer, Float, String) and the
// self-nesting TestObject.
#include <cstring>

#include "ports/recorder.h"
#include "objects/core/core.h"
#include "qx/msgnum.h"

namespace qx::objects::core {

namespace {

// ---- Value classes ----

struct ValueObject : OBJECT {
    // value holds the type and, for numbers, the number itself; for text it keeps only the length,
    // while the bytes live in text.
    DMLVALUE value{};
    std::string text;
    using OBJECT::OBJECT;
};

ValueObject* as_value(OBJECT* o) { return static_cast<ValueObject*>(o); }

OBJECT* construct_value(OBJECT*, OBCLASSDESC* desc) {
    auto* v = new ValueObject(nullptr, desc);
    // The class's name id picks the starting type, and any id not listed starts as an integer.
    switch (desc->name_id) {
    case 26355: v->value.type = DML_LONG; break;
    case 26357: v->value.type = DML_FLOAT; break;
    case 26358:
        v->value.type = DML_TEXT;
        v->value.v.str.text = const_cast<char*>("");
        break;
    default: v->value.type = DML_INTEGER; break;
    }
    return v;
}

uint16_t get_value(DMLVALUE* out, OBJECT* o) {
    ValueObject* v = as_value(o);
    // Text is answered from the text member rather than from value.
    if (v->value.type == DML_TEXT) return text_value(out, v->text.data(), v->text.size());
    *out = v->value;
    return 0;
}
uint16_t set_number(const DMLVALUE* value, OBJECT* o) {
    // The transient bit is stripped, so only the type is stored. Any of the three numeric types is
    // kept as given, so the stored type follows the last assignment.
    const uint16_t t = value->type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (t != DML_FLOAT && t != DML_INTEGER && t != DML_LONG) return msg::kDataTypesDontMatch;
    as_value(o)->value = *value;
    as_value(o)->value.type = t;
    return 0;
}
uint16_t set_text(const DMLVALUE* value, OBJECT* o) {
    ValueObject* v = as_value(o);
    // A null text pointer is stored as empty; len bytes are copied, so the text may hold zero
    // bytes.
    v->text.assign(value->v.str.text ? value->v.str.text : "", value->v.str.len);
    v->value.v.str.len = value->v.str.len;
    return 0;
}
uint16_t get_length(DMLVALUE* out, OBJECT* o) {
    out->type = DML_INTEGER;
    // The length is cut to 16 bits.
    out->v.i16 = static_cast<int16_t>(as_value(o)->text.size());
    return 0;
}

// ---- TestObject ----

struct TestObject : OBJECT {
    int32_t value = 0;
    DMLVALUE handle{};  // kept without a use
    // self is the object's reference to itself. The create functions below set it, and Remove or
    // release_self_cells gives it up.
    OBJECT* self = nullptr;
    using OBJECT::OBJECT;
    uint16_t Remove() override { return OBDESTROY(&self); }
    // Its properties, then each object of its collection: the Add that makes
    // it and the object's own code.
    uint16_t GenerateCode(const char* prefix, std::string* output) override {
        // Example: with prefix "Obj" and member "TestObjects", a child "A" is recorded as an Add
        // on "Obj.TestObjects" and then generates its own code with the prefix
        // Obj.TestObjects("A").
        uint16_t result = OBJECT::GenerateCode(prefix, output);
        OBMEMBER* member = OBMEMBERBYSLOT(0, desc);
        OBJECT* collection = slots.empty() ? nullptr : slots[0];
        OBNAMELIST* list = collection ? collection->GetItemList() : nullptr;
        // Without the slot member or an item list, only the properties are generated.
        if (!member || !list) return result;
        const std::string path = std::string(prefix && prefix[0] ? prefix : "") + (prefix && prefix[0] ? "." : "") +
                                 member->name;
        for (const OBNAMELIST::Entry& e : list->entries) {
            qx::host::record_text(path.c_str(), 0);
            qx::host::record_text(e.name.c_str(), 1);
            qx::host::record_text("", 2);
            qx::host::record_statement(263);
            result = e.object->GenerateCode((path + "(\"" + e.name + "\")").c_str(), output);
        }
        return result;
    }
};

TestObject* as_test(OBJECT* o) { return static_cast<TestObject*>(o); }

OBJECT* construct_test(OBJECT* owner, OBCLASSDESC* desc) {
    auto* t = new TestObject(owner, desc);
    set_object_value(&t->handle, nullptr, OBCLASSBYID(26300));
    // If the collection cannot be made, the half-built object is destroyed and null is returned to
    // the caller.
    if (OBCREATESLOTCOLLECTION(26301, 0, 26359, t)) {
        t->Destroy(1);
        return nullptr;
    }
    return t;
}

uint16_t create_named_test(const char* name, OBJECT* owner, uint8_t slot, OBJECT** out, int16_t position,
                           OBCLASSDESC* desc) {
    OBJECT* made = nullptr;
    if (uint16_t err = OBCREATECHILD(owner, slot, desc->entry, name, &made, nullptr, 0, position)) {
        *out = nullptr;
        return err;
    }
    // The new child takes a reference to itself.
    as_test(made)->self = made;
    *out = made;
    return 0;
}

uint16_t create_new_test(OBJECT** out, OBCLASSDESC* desc) {
    OBJECT* made = nullptr;
    // New test objects are made under the root object with an empty name.
    if (uint16_t err = OBCREATECHILD(root_object(), 0, desc->entry, "", &made, nullptr, 2, -1)) {
        *out = nullptr;
        return err ? err : msg::kInsufficientMemory;
    }
    as_test(made)->self = made;
    *out = made;
    return 0;
}

uint16_t get_test_value(DMLVALUE* out, OBJECT* o) {
    out->type = DML_LONG;
    out->v.i32 = as_test(o)->value;
    return 0;
}
uint16_t set_test_value(const DMLVALUE* value, OBJECT* o) {
    as_test(o)->value = value->v.i32;
    return 0;
}
uint16_t get_handle(DMLVALUE* out, OBJECT* o) {
    *out = as_test(o)->handle;
    return 0;
}
uint16_t set_handle(const DMLVALUE* value, OBJECT* o) {
    as_test(o)->handle = *value;
    return 0;
}

}  // namespace

void release_self_cells() {
    // Its instances only: a class not defined yet has none.
    OBCLASSENTRY* entry = class_in_tree(26359);
    if (!entry) return;
    std::vector<OBJECT*> held;
    // Each instance is held first, so releasing its self reference cannot end it while the list is
    // still being walked; the holds are given up last.
    for (OBJECT* o = entry->desc->newest; o; o = o->next_instance) held.push_back(OBADDREF(o));
    for (OBJECT* o : held) OBRELEASE(&as_test(o)->self);
    for (OBJECT*& o : held) OBRELEASE(&o);
}

void define_value_class(uint16_t id, OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_value;
    desc->flags = id == 26354 ? 0x51 : 0x71;
    HIDEMEMBER(26403, desc);  // Index
    switch (id) {
    // The getter serves every value class, while the setter differs: numeric classes accept only
    // numbers and the default case takes text.
    case 26354: ADDPROPERTY(26405, MT_NUMBER, get_value, set_number, RF_DEFAULT, nullptr, 0, 0, desc); break;
    case 26355: ADDPROPERTY(26405, MT_LONG, get_value, set_number, RF_DEFAULT, nullptr, 0, 0, desc); break;
    case 26356: ADDPROPERTY(26405, MT_INTEGER, get_value, set_number, RF_DEFAULT, nullptr, 0, 0, desc); break;
    case 26357: ADDPROPERTY(26405, MT_FLOAT, get_value, set_number, RF_DEFAULT, nullptr, 0, 0, desc); break;
    default:
        ADDPROPERTY(26405, MT_TEXT, get_value, set_text, RF_DEFAULT, nullptr, 0, 0, desc);
        // Length is registered with no setter.
        ADDPROPERTY(26416, MT_INTEGER, get_length, nullptr, 0, nullptr, 0, 0, desc);
        break;
    }
}

void define_test_object(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->create_named = create_named_test;
    desc->create_new = create_new_test;
    desc->construct = construct_test;
    desc->flags &= static_cast<uint16_t>(~CF_LISTED);
    ADDSLOT(27400, 0, 0, 26301, desc);  // TestObjects
    // Value and Enum share one getter and setter, so both read and write the same field; only
    // Value carries RF_DEFAULT.
    ADDPROPERTY(26409, MT_LONG, get_test_value, set_test_value, RF_DEFAULT, nullptr, 0, 0, desc);  // Value
    ADDPROPERTY(26410, MT_LONG, get_test_value, set_test_value, 0, nullptr, 0, 0, desc);           // Enum
    ADDPROPERTY(26412, MT_OBJECT, get_handle, set_handle, 0, nullptr, 0, 0, desc);                 // Handle
}

}  // namespace qx::objects::core
