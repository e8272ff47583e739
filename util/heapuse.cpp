// Blocks from sub-heaps.
#include "heapuse.h"

#include <cstdlib>

namespace qx::util {
// The handle is always set to 0 and the chunk size is ignored; the other functions ignore their
// handle too.
bool heap_create(uint16_t* heap, uint16_t) {
    *heap = 0;
    return true;
}
void* heap_alloc(uint16_t, size_t bytes) { return std::calloc(1, bytes); }
void heap_free(void* block) { std::free(block); }
void heap_destroy(uint16_t) {}
}  // namespace qx::util
