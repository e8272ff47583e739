// Case of path characters.
#include "pathcase.h"

namespace qx::util {
int path_upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int path_lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
}  // namespace qx::util
