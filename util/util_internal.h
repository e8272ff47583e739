// Helpers shared by the sources of QXUTIL30 (not exported).
#pragma once
#include <cstdint>

namespace qxutil {

// Case-insensitive comparison through the national tables: the difference of
// the first unequal characters, each turned to lower case when it is a capital.
int compare_national(const unsigned char* a, const unsigned char* b, uint32_t n);

// Compares an entry key with a searched key under a sorted-array kind (0-3):
// below 0 when the entry sorts before (is smaller than) the key.
int compare_kind(unsigned kind, const char* entry, const char* key);

}  // namespace qxutil
