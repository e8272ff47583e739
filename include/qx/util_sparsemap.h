// Sparse key maps of QXUTIL30: keys of 1 to 8 hexadecimal digits to 32-bit
// values, in a 16-way trie that consumes one digit per level.
#pragma once
#include <cstdint>

#include "qx/util_heap.h"

extern "C" {

struct SPMAPNODE {
    uint16_t present;  // bit k: slot k is used
    union {
        uint32_t value;     // last level
        SPMAPNODE* child;   // other levels
    } slot[16];
};

struct SPARSEMAP {
    SUBHEAP heap;
    uint16_t width;  // bits 1-4: key digits (1-8); bit 0: allocated by SPMAPCREATE
    SPMAPNODE root;
};

// Flags of SPMAPSET and SPMAPLOOKUP.
enum : uint16_t {
    SPMAP_CREATE = 1,   // an absent key may be created
    SPMAP_REPLACE = 2,  // a present key's value may be replaced
    SPMAP_REMOVE = 4,   // lookup also removes the key
};

// Results.
enum : uint16_t {
    SPMAP_OK = 0,
    SPMAP_BADWIDTH = 1,
    SPMAP_NOMEMORY = 3,
    SPMAP_ABSENT = 5,
    SPMAP_PRESENT = 6,
};

uint16_t SPMAPCREATE(SPARSEMAP** out, uint16_t digits, SUBHEAP heap);                     // 200
uint16_t SPMAPINIT(SPARSEMAP* map, uint16_t digits, SUBHEAP heap);                        // 201
uint16_t SPMAPSET(SPARSEMAP* map, uint32_t key, uint32_t value, uint16_t flags);          // 202
uint16_t SPMAPLOOKUP(SPARSEMAP* map, uint32_t key, uint32_t* value, uint16_t flags);      // 203
uint16_t SPMAPNEXTKEY(SPARSEMAP* map, uint32_t key, int16_t direction, uint32_t* out);    // 204
uint16_t SPMAPDESTROY(SPARSEMAP* map);                                                    // 205

}  // extern "C"
