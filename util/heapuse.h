// Blocks from sub-heaps, as the cache and the buffered files use them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qx::util {
bool heap_create(uint16_t* heap, uint16_t chunk_size);
void* heap_alloc(uint16_t heap, size_t bytes);
void heap_free(void* block);
void heap_destroy(uint16_t heap);
}  // namespace qx::util
