// Sub-allocating heaps of QXUTIL30.
//
// A heap is named by a 16-bit handle (0xC000 upwards) that names the same heap
// for every caller in the process. Small blocks are carved out of chunks,
// large ones get a host block of their own. Blocks stay at their address
// while they live; only SUBHEAPREALLOC moves one (and hands back the new
// address). Block addresses are aligned to 8 bytes.
#pragma once
#include <cstdint>

extern "C" {

typedef uint16_t SUBHEAP;

// Results of the heap operations.
enum : uint16_t {
    SUBHEAP_OK = 0,
    SUBHEAP_BADHANDLE = 1,
    SUBHEAP_NOMEMORY = 3,
    SUBHEAP_NOLOCK = 4,
};

// Flag bit of SUBHEAPCREATE: every block is cleared when allocated.
// SUBHEAPFREE answers 0, or 1 for a block that is not in use (freed twice),
// which it leaves alone.
enum : uint16_t { SUBHEAP_ZEROFILL = 0x0001 };

uint16_t SUBHEAPCREATE(SUBHEAP* out, uint16_t chunk_size, uint16_t flags);  // 110
uint16_t SUBHEAPFREEBYTES(SUBHEAP heap, uint32_t* out);                     // 111
uint16_t SUBHEAPALLOC(SUBHEAP heap, uint32_t size, void** out);             // 112
uint16_t SUBHEAPREALLOC(uint32_t size, void** block);                       // 113
uint16_t SUBHEAPFREE(void* block);                                          // 114
// The bytes a block in use holds (at least the size it was given); 0 for
// none or a block not in use.
uint32_t SUBHEAPROOM(void* block);
uint16_t SUBHEAPDESTROY(SUBHEAP heap);                                      // 115

}  // extern "C"
