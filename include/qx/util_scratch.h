// Scratch arenas and stack blocks of QXUTIL30.
#pragma once
#include <cstdint>

#include "qx/util_heap.h"

extern "C" {

// A growable buffer from which texts are taken by moving `top` and released
// in bulk back to a mark. Invariant: base <= mark <= top < end.
struct SCRATCHARENA {
    char* base;
    char* mark;
    uint16_t mark_offset;  // mark - base
    char* end;             // base + size
    uint16_t size;         // a multiple of 4096
    char* top;             // next free byte
    SUBHEAP heap;          // the arena's own heap
};

uint16_t ARENACREATE(SCRATCHARENA** out);                        // 190
uint16_t ARENARESET(SCRATCHARENA* arena);                        // 191
char* ARENATAKE(SCRATCHARENA* arena, uint16_t n);                // 192
uint16_t ARENAGROW(SCRATCHARENA* arena, uint16_t n);             // 193
uint16_t ARENARELEASE(SCRATCHARENA* arena, uint16_t previous);   // 194
uint16_t ARENAMARK(SCRATCHARENA* arena);                         // 195

// Stack blocks: temporary buffers of the calling thread, given back in
// last-in, first-out order. Sizes are rounded up to even; the blocks of a
// thread come from one 64 KB region, so a block is only 2-byte aligned.
uint16_t STKALLOC(uint16_t size, void** result);                 // 180
uint16_t STKFREE(void* block);                                   // 181
uint16_t STKSETMARK(uint16_t* limit);                            // 182

}  // extern "C"
