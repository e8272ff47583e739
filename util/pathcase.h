// Case of path characters, through the national tables.
#pragma once
#include <cstdint>

namespace qx::util {
int path_upper(uint8_t c);
int path_lower(uint8_t c);
}  // namespace qx::util
