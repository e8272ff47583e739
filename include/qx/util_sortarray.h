// Sorted arrays of QXUTIL30: key addresses kept in descending key order.
//
// The array block is this header followed by `slots` key pointers.
// `capacity` counts the block as the system measures it (three 16-bit words
// and 4 bytes per entry), so a growable array starts at 128, holds 30 entries
// and grows 128 at a time; the block itself holds 8-byte pointers.
// A fixed array's capacity is the caller's buffer size in bytes and it holds
// no more entries than really fit in that buffer.
#pragma once
#include <cstdint>

#include "qx/util_heap.h"

extern "C" {

struct SORTARRAY {
    uint16_t capacity;
    uint16_t count;
    uint16_t kind;   // comparison kind 0-3; bit 15 marks a fixed array
    uint16_t slots;  // entries the block really holds
    // followed by char* entries[slots]
};

// Comparison kinds.
enum : uint16_t {
    SORTKIND_NATIONAL = 0,  // case-insensitive through the national tables
    SORTKIND_LABEL = 1,     // label keys: ends below '0' or at ':'
    SORTKIND_NAME = 2,      // exact, '(' ends the key
    SORTKIND_EXACT = 3,     // exact bytes
};

// Results.
enum : uint16_t {
    SORTARR_OK = 0,
    SORTARR_BADKIND = 1,
    SORTARR_FULL = 3,
    SORTARR_NOTFOUND = 5,
    SORTARR_DUPLICATE = 6,
};

// Bytes a fixed array needs for n entries.
#define SORTARR_FIXEDSIZE(n) (sizeof(SORTARRAY) + (n) * sizeof(char*))

uint16_t SORTARRCREATE(SORTARRAY** out, uint16_t kind, SUBHEAP heap);          // 120
uint16_t SORTARRFREE(SORTARRAY* arr);                                           // 121
uint16_t SORTARRINSERT(SORTARRAY** arr, const char* key);                       // 122
uint16_t SORTARRDELETE(SORTARRAY* arr, const char* key);                        // 123
uint16_t SORTARRFIND(SORTARRAY* arr, const char* key, char** entry);            // 124
uint16_t SORTARRINITFIXED(SORTARRAY* arr, uint16_t kind, uint16_t size);        // 125
uint16_t SORTARRINSERTFIXED(SORTARRAY* arr, const char* key);                   // 126
uint16_t SORTARRREPLACE(SORTARRAY* arr, const char* key, const char* with);     // 127

}  // extern "C"

// The entries of an array.
inline char** sortarr_entries(SORTARRAY* arr) { return reinterpret_cast<char**>(arr + 1); }
