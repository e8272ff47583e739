// What the parts below the object model hold of its objects: a pointer to an
// object, which they never look into, and a reference that can tell later
// whether the object changed, was replaced or went away. They take, check
// and drop such references through their port; the object model declares
// the object and works the references.
#pragma once
#include <cstdint>

namespace qx::objects::core {

struct OBJECT;

// The counters a reference compares live in the object.
struct OBREF {
    OBJECT* object = nullptr;
    uint32_t changes = 0;
    uint16_t replaces = 0;
};

}  // namespace qx::objects::core

using OBJECT = qx::objects::core::OBJECT;
using OBREF = qx::objects::core::OBREF;
