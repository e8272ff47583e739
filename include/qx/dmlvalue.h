// The command language's typed value: a type word and the value.
// In memory only; records that persist or cross processes write it field by field.
#pragma once
#include <cstdint>

#define QX_DMLVALUE_DEFINED 1

extern "C" {

// Type words of a DMLVALUE.
enum : uint16_t {
    DML_TEXT = 1,
    DML_FLOAT = 2,
    DML_INTEGER = 4,
    DML_LONG = 8,
    DML_DATE = 16,      // 32-bit day number
    DML_TIME = 32,      // 32-bit milliseconds since midnight
    DML_TRANSIENT = 64, // a mark the operand readers clear
    DML_EMPTY = 128,
    DML_OBJECT = 256,
    DML_OBJECT2 = 512,  // a second object kind, typed like DML_OBJECT
};

struct DMLVALUE {
    uint16_t type;
    union {
        double real;   // DML_FLOAT
        int16_t i16;   // DML_INTEGER
        int32_t i32;   // DML_LONG, DML_DATE, DML_TIME
        struct {
            char* text;    // DML_TEXT: OEM bytes
            uint16_t len;
        } str;
        struct {
            void* object;  // DML_OBJECT: the object (null: Nothing)
            void* entry;   // its class entry; for Nothing the declared class's
        } obj;
    } v;
};

}  // extern "C"
