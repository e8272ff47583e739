// Shared pieces of the named file interface.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"

namespace qx::fe {

// A typed value from separate arguments; 20 for a type they do not carry.
uint16_t value_from(uint16_t type, int32_t value32, double real, const char* text, DMLVALUE& v);

}  // namespace qx::fe
