// Where the menu procedure names come from.
#pragma once
#include <cstdint>

namespace qx::uwin {

// Loads the resource string id into buf (size bytes, NUL-ended); its length, 0 when absent.
int load_proc_string(uint16_t id, char* buf, int size);

}  // namespace qx::uwin
