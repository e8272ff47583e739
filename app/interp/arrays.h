// Array elements read in place: the element of a reference whose
// subscripts are lone whole numbers or whole-number variables, and the
// value of an element, kept inline for the evaluator and the stores.
#pragma once

#include <cstdint>
#include <cstring>

#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/fastpaths.h"
#include "interp/variables.h"

namespace qx::interp::arrays {

inline size_t element_size(uint8_t kind) {
    switch (kind) {
    case DML_TEXT: return sizeof(char*);
    case DML_FLOAT: return sizeof(double);
    case DML_INTEGER: return sizeof(int16_t);
    default: return sizeof(int32_t);
    }
}

// Element n (0-based) of the array's blocks.
inline uint8_t* element_at(const ARRAYDESC* a, uint32_t n) {
    if (n < ARRAY_BLOCK_ELEMENTS) return static_cast<uint8_t*>(a->blocks[0]) + n * element_size(a->kind);
    return static_cast<uint8_t*>(a->blocks[n / ARRAY_BLOCK_ELEMENTS]) +
           (n % ARRAY_BLOCK_ELEMENTS) * element_size(a->kind);
}

// Element n (0-based) into *value; a text element is referenced, not copied.
// Inlined into the element readers: array bench 3.6% slower as a call.
[[gnu::always_inline]] inline void element_value(const ARRAYDESC* a, uint32_t n, DMLVALUE* value) {
    const uint8_t* slot = element_at(a, n);
    value->type = a->kind;
    switch (a->kind) {
    case DML_INTEGER: std::memcpy(&value->v.i16, slot, 2); break;
    case DML_FLOAT: std::memcpy(&value->v.real, slot, 8); break;
    case DML_TEXT: {
        char* text = *reinterpret_cast<char* const*>(slot);
        value->v.str.text = text ? text : const_cast<char*>("");
        value->v.str.len = static_cast<uint16_t>(text ? std::strlen(text) : 0);
        break;
    }
    default: std::memcpy(&value->v.i32, slot, 4); break;
    }
}

// A subscript at p that is a lone variable holding a whole number or a
// whole number of up to five digits, followed by ',' or ')', read as the
// evaluator would read it (a long by its low 16 bits); false for anything
// else, with p unmoved.
// Inlined into the subscript and argument readers: as a call, array 2% more instructions, strings 5% slower.
[[gnu::always_inline]] inline bool lone_subscript(const char*& p, int32_t& s) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    if (b[0] == kTokenLead) {
        if (b[1] != kRefVariable || (b[kRefSize] != ',' && b[kRefSize] != ')')) return false;
        const VARRECORD* v = variable_at(p);
        if (!v) return false;
        if (v->value.type == DML_INTEGER) s = v->value.v.i16;
        else if (v->value.type == DML_LONG) s = static_cast<int16_t>(v->value.v.i32);
        else return false;
        p += kRefSize;
        return true;
    }
    if (b[0] < '0' || b[0] > '9') return false;
    int32_t n = 0;
    int k = 0;
    while (k < 5 && b[k] >= '0' && b[k] <= '9') n = n * 10 + (b[k++] - '0');
    if (b[k] != ',' && b[k] != ')') return false;
    s = n <= INT16_MAX ? n : static_cast<int16_t>(n);
    p += k;
    return true;
}

// Whether a subscript may be read in place: inside an evaluation the value
// stack must have room, or the evaluator answers 35 first.
inline bool subscripts_in_place() { return !(g_eval_nesting && g_eval.sp == g_eval.slots); }

// The element number (from 1) of an array reference at *code (on its '(')
// whose subscripts are all lone subscripts within the bounds, *code behind
// its ')'; 0, with nothing read, for any other.
// Inlined into the evaluator's element read: array bench 4% slower as a call.
[[gnu::always_inline]] inline uint32_t plain_element(const char** code, const ARRAYDESC* a) {
    if (!subscripts_in_place() || !g_fast_paths) return 0;
    const char* p = *code + 1;
    int32_t s = 0;
    if (!lone_subscript(p, s) || static_cast<uint32_t>(s) >= a->dims[0]) return 0;
    uint32_t element = static_cast<uint32_t>(s) + 1;
    if (*p == ',') {
        ++p;
        if (!lone_subscript(p, s) || static_cast<uint32_t>(s) >= a->dims[1]) return 0;
        element += static_cast<uint32_t>(s) * a->dims[0];
        if (*p == ',') {
            ++p;
            if (!lone_subscript(p, s) || static_cast<uint32_t>(s) >= a->dims[2]) return 0;
            element += static_cast<uint32_t>(s) * a->dims[0] * a->dims[1];
            if (*p != ')') return 0;
        }
    }
    *code = p + 1;
    return element;
}

}  // namespace qx::interp::arrays
