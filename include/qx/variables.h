// Variables and arrays of the command language. In memory only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/util_list.h"

extern "C" {

struct ARRAYDESC;

// One variable: a node of the global list or of a procedure's local list.
struct VARRECORD {
    LISTNODE link;
    char name[16];     // up to 15 characters, suffix included
    uint8_t flags;     // VAR_*
    uint8_t flags2;    // VAR2_*
    uint8_t form_marks; // marks of the forms bound to it (set by the forms)
    DMLVALUE value;    // its kind is the variable's kind (1, 2, 4, 8, 0x100)
    ARRAYDESC* array;  // null for a scalar
};

enum : uint8_t {
    VAR_MARK_USED = 0x01,  // marks the cruncher sets for its caller (flags 0x0008 and 0x0010)
    VAR_MARK = 0x02,
    VAR_STORED = 0x04,    // cleared by every store
    VAR_TYPED = 0x10,     // declared type: a numeric value stored is converted
    VAR_ICONITEM = 0x20,  // bound to an icon-bar item
    VAR_SYSTEM = 0x80,    // a system variable; under cruncher flag 0x0400 only these begin member chains
};
enum : uint8_t {
    VAR2_LOCAL = 0x01,  // lives in a list other than the global one
    VAR2_MARK = 0x02,   // the cruncher's mark of flag 0x0040
};

// Elements per block of an array.
inline constexpr uint32_t ARRAY_BLOCK_ELEMENTS = 8000;

// One array of up to three dimensions; the first subscript varies fastest.
struct ARRAYDESC {
    uint16_t size;  // the descriptor's own nominal size: 17 + 4 per block
    uint16_t reserved;
    uint32_t count;        // product of the dimension sizes
    uint8_t kind;          // 1 text, 2 float, 4 integer, 8 long
    uint16_t dims[3];      // 0 for a dimension not given
    uint16_t block_count;  // count / 8000 + 1
    void* blocks[1];       // block_count pointers, each to zero-filled elements
};

}  // extern "C"

namespace qx {

// The kind a new variable takes from its name's suffix (len characters),
// and whether that kind is fixed (VAR_TYPED).
struct VariableKind {
    uint16_t type;
    bool fixed;
};
inline VariableKind variable_kind_of_name(const char* name, size_t len) {
    if (len < 2) return {DML_OBJECT, false};
    const char last = name[len - 1], before = name[len - 2];
    if (last == '$') return {DML_TEXT, false};
    if (last != '%') return {DML_OBJECT, false};
    switch (before) {
    case '!': case '#': return {DML_FLOAT, true};
    case '%': return {DML_INTEGER, true};
    case '&': return {DML_LONG, true};
    default: return {DML_INTEGER, false};
    }
}

}  // namespace qx
