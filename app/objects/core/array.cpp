// The Array class: Element (the default member, with subscripts), Count,
// Add, Remove and Clear, each a request to the owner's access routine.
#include "objects/core/array.h"

#include "qx/msgnum.h"

namespace qx::objects::core {

namespace {

// Array members (Element, Count, Add, Remove, Clear) keep no elements and send every request
// through array_request to the access routine that OBCREATESLOTARRAY stored, along with the owner.
// define_array installs construct_array, hides three inherited members and registers these
// members. An object that is not an ARRAYOBJECT, or that has no routine, gets ARRAYMEMBERERROR for
// the request.
ARRAYOBJECT* as_array(OBJECT* o) {
    return dynamic_cast<ARRAYOBJECT*>(o);
}

OBJECT* construct_array(OBJECT* owner, OBCLASSDESC* desc) {
    return new ARRAYOBJECT(owner, desc);
}

// Element without subscripts: the whole array, or element 1.
uint16_t get_element(DMLVALUE* out, OBJECT* o) {
    DMLVALUE whole{};
    if (array_request(o, AR_READWHOLE, nullptr, &whole) == 0) {
        *out = whole;
        return 0;
    }
    // The whole-array read failed, so this falls back to AR_READ with one integer subscript of 1.
    OBARGS args;
    args.count = 1;
    args.values[0].type = DML_INTEGER;
    args.values[0].v.i16 = 1;
    return array_request(o, AR_READ, &args, out);
}

uint16_t get_count(DMLVALUE* out, OBJECT* o) {
    // The type is set before the call, so the routine receives an integer slot to fill.
    out->type = DML_INTEGER;
    return array_request(o, AR_COUNT, nullptr, out);
}

uint16_t method(uint16_t request, OBARGS* args, OBJECT* o) {
    DMLVALUE v{};
    v.type = DML_EMPTY;
    const uint16_t err = array_request(o, request, args, &v);
    // The result is copied only on success, so a failed request leaves args->result untouched.
    if (!err) args->result = v;
    return err;
}
uint16_t add_method(OBARGS* a, OBJECT* o) {
    return method(AR_ADD, a, o);
}
uint16_t remove_method(OBARGS* a, OBJECT* o) {
    return method(AR_REMOVE, a, o);
}
uint16_t clear_method(OBARGS* a, OBJECT* o) {
    return method(AR_CLEAR, a, o);
}

}  // namespace

uint16_t ARRAYOBJECT::AccessArrayProperty(OBMEMBER*) {
    return msg::kEqualSignMissing;
}

uint16_t ARRAYMEMBERERROR(uint16_t request) {
    // For example, AR_WRITE (0x2101) gets the read-only message, while AR_ADD gets the
    // not-supported one.
    return request == AR_WRITE || request == AR_SETCOUNT ? msg::kPropertyIsReadOnly
                                                         : msg::kArrayMemberNotSupported;
}

uint16_t array_request(OBJECT* array, uint16_t request, OBARGS* args, DMLVALUE* value) {
    ARRAYOBJECT* a = as_array(array);
    // Both a failed cast and a missing routine are reported per request rather than as an internal
    // error.
    if (!a || !a->access) return ARRAYMEMBERERROR(request);
    return a->access(request, args, value, a->owner);
}

uint16_t OBCREATESLOTARRAY(uint8_t slot, ARRAYACCESSPROC access, OBJECT* owner) {
    if (uint16_t err = OBCREATESLOTOBJECT(26331, slot, owner)) return err;
    // If creation succeeded but the slot holds no ARRAYOBJECT, no routine can be stored, and this
    // is reported as out of memory.
    ARRAYOBJECT* a = as_array(owner->slots[slot]);
    if (!a) return msg::kInsufficientMemory;
    a->access = access;
    return 0;
}

void define_array(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_array;
    // This clears CF_LISTED and sets CF_WINDOW8, leaving the other flags as the base's definitions
    // left them.
    desc->flags = static_cast<uint16_t>((desc->flags & ~CF_LISTED) | CF_WINDOW8);
    HIDEMEMBER(27101, desc);  // Delete
    HIDEMEMBER(26403, desc);  // Index
    HIDEMEMBER(26400, desc);  // Name
    ADDPROPERTY(26420, MT_ANY, get_element, nullptr, RF_DEFAULT | RF_ARRAY | RF_NORECORD | RF_NOGENERATE,
                nullptr, 0, 0, desc);  // Element
    ADDPROPERTY(26414, MT_INTEGER, get_count, nullptr, RF_NORECORD | RF_NOGENERATE, nullptr, 0, 0,
                desc);                         // Count
    ADDMETHOD(27103, add_method, 0, desc);     // Add
    ADDMETHOD(27105, remove_method, 0, desc);  // Remove
    ADDMETHOD(27104, clear_method, 0, desc);   // Clear
}

}  // namespace qx::objects::core
