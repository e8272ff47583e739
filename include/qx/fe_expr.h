// The file engine's wildcard matcher, expression compiler and evaluator, and
// the field values of the current record.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/export.h"
#include "qx/fileengine.h"

extern "C" {

// A node of the expression tree that the host's parse callback builds in a
// sub-heap of its own; the compiler only reads it. An inner node holds its
// children as a chain through their next links (first, count).
enum : uint16_t {
    EXPR_FIELD = 2,             // field: u.field
    EXPR_FIELD_ELEMENT = 3,     // field with an element subscript: u.op.field, children the subscript
    EXPR_VARIABLE = 4,          // variable: u.variable
    EXPR_VARIABLE_INDEXED = 5,  // variable with subscripts: u.op.variable, children the subscripts
    EXPR_CONSTANT = 8,          // constant: u.value
    EXPR_KEYWORD = 16,          // keyword constant (PI, TODAY ...): u.op.token
    EXPR_FUNCTION = 17,         // function or aggregate: u.op.token, children the arguments
    EXPR_OPERATOR = 65,         // operator (79 NOT and 2 negation when unary): u.op.token, children the operands
};

struct VARRECORD;

struct EXPRNODE {
    EXPRNODE* next;  // following child of the same parent
    uint16_t kind;   // EXPR_*
    union {
        struct {
            EXPRNODE* first;  // first child
            uint16_t count;   // number of children
            uint16_t token;   // token id of the command catalogue
            union {
                FIELDREC* field;      // EXPR_FIELD_ELEMENT
                VARRECORD* variable;  // EXPR_VARIABLE_INDEXED
            };
        } op;
        FIELDREC* field;      // EXPR_FIELD
        VARRECORD* variable;  // EXPR_VARIABLE
        DMLVALUE value;       // EXPR_CONSTANT
    } u;
};

// Wildcard matching (ordinals in brackets).
QX_EXPORT int16_t FILEMATCH(uint16_t text_length, const char* text, uint16_t pattern_length,
                            const char* pattern);  // 600
QX_EXPORT uint16_t FILEPATTERNITEM(const char** pattern, uint16_t remaining, uint8_t* low,
                                   uint8_t* high);  // 601

// Expressions.
QX_EXPORT uint16_t FILEENABLEEXPR(uint16_t flag);  // 550
QX_EXPORT uint16_t FILECOMPILEEXPR(FILESESSION* session, const char* text, uint16_t heap,
                                   void** code);                // 551
QX_EXPORT uint16_t FILEEVALEXPR(DMLVALUE* result, const void* code);  // 552
// The native driver's DRV_COMPILEFILTER: compiles a file's filter text and keeps the code
// with the file object.
QX_EXPORT uint16_t FILECOMPILEFILTER(FILEOBJECT* file, const char* text);  // 210

// Field values and calculations.
QX_EXPORT uint16_t FILECALCFIELD(FIELDREC* field);                                      // 38
QX_EXPORT uint16_t FILECALCVALUE(FIELDREC* field);                                      // 39
QX_EXPORT uint16_t FILEINITVALUE(FIELDREC* field);                                      // 40
QX_EXPORT uint16_t FILERECALC(FILEOBJECT* file, uint16_t passes);                       // 41
QX_EXPORT uint16_t FILEVALIDATEFIELD(FIELDREC* field, const uint8_t* stored);           // 42
QX_EXPORT uint16_t FILECHECKREC(FILEOBJECT* file);                                      // 43
QX_EXPORT uint16_t FILEASSIGNFIELD(FIELDREC* field, uint16_t element, const DMLVALUE* value);  // 44
QX_EXPORT uint16_t FILESTOREVALUE(FIELDREC* field, uint16_t element, const DMLVALUE* value);   // 45
QX_EXPORT uint16_t FILEPUTVALUE(FIELDREC* field, uint16_t element, const DMLVALUE* value);     // 46
QX_EXPORT uint16_t FILEVALUETEXT(FIELDREC* field, uint16_t element, char* out, uint16_t size);  // 47

}  // extern "C"

namespace qx::fe {
// Called before every field value an evaluation reads (tests use it to run a
// second evaluation from inside the first); null switches it off.
QXFE_API void expr_set_field_hook(void (*hook)(void*), void* context);
}  // namespace qx::fe
