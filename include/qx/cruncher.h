// The line cruncher of QXUWIN30 and the readers of crunched text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "qx/dmlvalue.h"
#include "qx/export.h"
#include "qx/tokens.h"
#include "qx/util_list.h"

extern "C" {

// An operand read from crunched text, laid out as the language's value.
typedef DMLVALUE DMLOPERAND;

// Crunches one source line into out, which needs room for twice the source
// length plus 2 bytes. program_line non-zero: a leading line number or label
// is kept and the leading blanks become the indentation code. Returns 1 when
// at least one token was written, else 0.
QX_EXPORT uint16_t CBCRUNCH(const char* source, char* out, uint16_t program_line);

// 1 at the end of a statement (NUL, ':', apostrophe, ELSE token), else 0.
QX_EXPORT uint16_t DMLENDCMD(const char* position);
// 1 at the end of an expression (as DMLENDCMD, and ';' and ','), else 0.
QX_EXPORT uint16_t DMLENDEXPR(const char* position);
// Length in bytes of a crunched text up to its NUL, stepping over tokens and
// references whole (field, variable and object-type references as six bytes,
// a late-bound record by its length byte).
QX_EXPORT uint32_t DMLSTRLEN(const char* text);
// Reads the quoted text at *cursor (on its opening quote). Returns 0.
QX_EXPORT uint16_t DMLSTROPERAND(const char** cursor, DMLOPERAND* operand);
// Reads the number at *cursor: 0, 39, 38 or 83.
QX_EXPORT uint16_t DMLNUMOPERAND(const char** cursor, DMLOPERAND* operand);
// An operand as an unsigned word not above a non-zero bound: 0 or 27.
QX_EXPORT uint16_t DMLOPRNDWORD(const DMLOPERAND* operand, uint16_t bound, uint16_t* result);
// Writes ".name", or ".\"name\"" when the name holds other characters than
// letters, digits and "_" (name cut to 30 characters). Returns the end of out.
QX_EXPORT char* FNAMEQ(char* out, const char* name);

// Request of GCOMFILES: rename a field or file, or collect field-and-file pairs.
struct GCOMREQUEST {
    LISTNODE link;
    uint16_t mode;  // GCOM_RENAME or GCOM_PAIRS
    char old_field[32];
    char old_file[32];
    char new_field[32];
    char new_file[32];  // upper-cased by GCOMFILES when renaming
};
enum : uint16_t { GCOM_RENAME = 1, GCOM_PAIRS = 2 };

// Node data of a pair list: a field name and a file name.
struct GCOMPAIR {
    char field[32];
    char file[32];
};

// Size of the output buffer of GCOMFILES (the renamed crunched text and its NUL).
enum : uint16_t { GCOM_OUTPUT_SIZE = 514 };

// Crunches a command line and walks its field.file references: without a
// request, adds each file name to list (a keyed list); with a GCOM_PAIRS
// request, adds each pair to list (ADDTOFL); with a GCOM_RENAME request,
// renames and, when anything changed, writes the crunched text into output
// (GCOM_OUTPUT_SIZE bytes). Returns 0, 14 or 88.
QX_EXPORT uint16_t GCOMFILES(const char* text, LISTHEAD* list, GCOMREQUEST* request, char* output);
// Adds a field-and-file pair to a pair list unless it is there already: 0 or 88.
QX_EXPORT uint16_t ADDTOFL(LISTHEAD* list, const char* field, const char* file);

// Text of the bound reference whose 0xFF is at ref, for the uncruncher:
// writes at most room - 1 characters and a NUL into out and returns the
// number written.
typedef int (*QXREFTEXTPROC)(void* context, const uint8_t* ref, char* out, int room);

// Turns crunched text back into source text. *length holds the capacity of
// out in bytes, NUL included (0 means 32768); on success it receives the
// length written. Returns 0, or 33 when the text does not fit (the part
// written is NUL-ended). Bound references are named through proc (none
// without it).
QX_EXPORT uint16_t qx_uncrunch(const char* source, char* out, uint16_t* length, QXREFTEXTPROC proc,
                               void* context);

}  // extern "C"

#ifndef QXUWIN_API
#define QXUWIN_API __attribute__((visibility("default")))
#endif

namespace qx {

// Crunches one line into a string (no NUL inside the string's length).
// True when a token was written.
QXUWIN_API bool crunch_line(std::string_view source, bool program_line, std::string* out);

// Crunched text back to source text, without references.
QXUWIN_API std::string uncrunch_line(const std::string& crunched);

// Bytes of the element of crunched text at text: a plain byte, a token, a
// field, variable or object-type reference, or a late-bound record. An
// element cut short by the terminator counts up to it; 0 at the terminator.
// DMLSTRLEN is the sum of the steps.
QXUWIN_API size_t crunched_element_size(const char* text);

}  // namespace qx
