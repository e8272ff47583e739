// Array objects: an indexed member of another object (Quaxel.Error(n),
// Quaxel.ProgramColors(n)). The Array keeps no elements: every request
// goes to the access routine its owner installed, with the owner.
#pragma once
#include <cstdint>

#include "objects/core/core.h"

namespace qx::objects::core {

// Requests of an access routine.
enum : uint16_t {
    AR_READWHOLE = 0x1011,
    AR_READ = 0x1101,
    AR_WRITE = 0x2101,
    AR_COUNT = 0x1201,
    AR_SETCOUNT = 0x2201,
    AR_ADD = 0x3302,
    AR_REMOVE = 0x3402,
    AR_CLEAR = 0x3802,
};

// (request, subscripts or method arguments (null: none), value in or out, owner)
using ARRAYACCESSPROC = uint16_t (*)(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner);

struct ARRAYOBJECT : OBJECT {
    ARRAYACCESSPROC access = nullptr;
    using OBJECT::OBJECT;
    uint16_t AccessArrayProperty(OBMEMBER* member) override;
};

// 354 for the two write requests, 502 for the others.
uint16_t ARRAYMEMBERERROR(uint16_t request);
// Calls the array's routine (502 without one).
uint16_t array_request(OBJECT* array, uint16_t request, OBARGS* args, DMLVALUE* value);
// Makes an Array in the owner's slot with the routine: 0 or 88.
uint16_t OBCREATESLOTARRAY(uint8_t slot, ARRAYACCESSPROC access, OBJECT* owner);
void define_array(OBCLASSDESC* base, OBCLASSDESC* desc);

}  // namespace qx::objects::core
