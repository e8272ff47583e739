// Helpers shared by the cruncher, the uncruncher, the statement walk and the
// type checker.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/reftable.h"
#include "qx/tokens.h"
#include "qx/util_string.h"
#include "qx/variables.h"
#include "qx/wincontext.h"

namespace qx::query {

namespace msg {
inline constexpr uint16_t kNameTooLong = 14;         // "Name too long"
inline constexpr uint16_t kFieldNotFound = 16;       // "Can't find this field"
inline constexpr uint16_t kTypesDontMatch = 20;      // "Data types don't match"
inline constexpr uint16_t kTextOperator = 21;        // "Operator not allowed with text"
inline constexpr uint16_t kFunctionNumber = 23;      // "Function not allowed with number"
inline constexpr uint16_t kInvalidNumeric = 27;      // "Invalid numeric parameter"
inline constexpr uint16_t kInvalidText = 28;         // "Invalid text parameter"
inline constexpr uint16_t kCloseParen = 29;          // "Closing parenthesis missing"
inline constexpr uint16_t kOpenParen = 30;           // "Opening parenthesis missing"
inline constexpr uint16_t kCommaMissing = 31;        // "Comma missing. Check function syntax"
inline constexpr uint16_t kBadArgument = 32;         // "Incorrect function argument"
inline constexpr uint16_t kStringTooLong = 33;       // "String too long"
inline constexpr uint16_t kMisplacedCommand = 34;    // "Misplaced command"
inline constexpr uint16_t kTooComplex = 35;          // "Formula too complex"
inline constexpr uint16_t kVariableUndefined = 36;   // "Variable not defined"
inline constexpr uint16_t kNeedsNumber = 48;         // "Field requires numeric data"
inline constexpr uint16_t kNeedsText = 49;           // "Field requires text data"
inline constexpr uint16_t kIncomplete = 84;          // "Incomplete statement. Check for missing operators or separators"
inline constexpr uint16_t kNotTruth = 85;            // "Statement doesn't give TRUE or FALSE"
inline constexpr uint16_t kNoMemory = 88;            // "Insufficient memory"
inline constexpr uint16_t kOuterJoin = 179;          // "Invalid outer join syntax"
inline constexpr uint16_t kAlreadyDeclared = 205;    // "Variable already declared"
inline constexpr uint16_t kInvalidObjectType = 320;  // "Invalid object type"
inline constexpr uint16_t kInvalidObject = 332;      // "Invalid object"
}  // namespace msg

// Longest names: fields and files, variables (suffix included).
inline constexpr size_t kMaxFieldName = 30;
inline constexpr size_t kMaxVariableName = 15;
// Size of a late-bound record's head: lead, kind, length, variable id, flag.
inline constexpr size_t kLateHead = 8;
inline constexpr size_t kMaxLateRecord = 255;

inline bool is_letter(uint8_t c) { return (NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER)) != 0; }
inline bool is_digit(uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_DIGIT) != 0; }
inline bool is_word_char(uint8_t c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The token id of the element at p (0xFF id or 0xFF 0xFF id-256), or 0 when
// p does not hold a token. Reference kinds are not tokens.
uint16_t token_at(const uint8_t* p);
inline bool is_reference_kind(uint8_t k) {
    return k == kRefField || k == kRefQualField || k == kRefVariable || k == kRefObjectType ||
           k == kRefLateBound;
}

// Size in bytes of the element of bound or token text at p: a token, a
// reference or a late-bound record, an indentation code, a quoted text
// (through its closing quote) or one plain byte; 0 at the NUL. An element cut
// short by a NUL ends there.
size_t element_size(const uint8_t* p);

// The record behind a reference's 4-byte id slot.
FIELDREC* field_of(const uint8_t* slot);
VARRECORD* variable_of(const uint8_t* slot);

// The current window of the host and its list of windows (null when none).
WINDOWCONTEXT* current_window(const REPORTHOST* host);
LISTHEAD* window_list(const REPORTHOST* host);

// A field of a file by name, or null.
FIELDREC* find_field(FILEOBJECT* file, const char* name);
// A file of an open-file list by name, or null.
FILEOBJECT* find_file(LISTHEAD* files, const char* name);

// Remembers the name typed for an object type's id, for the uncruncher.
void remember_type_name(uint32_t id, const char* name);
// The name typed for an object type's id (empty when unknown); its length.
size_t type_name(uint32_t id, char* out, size_t room);

}  // namespace qx::query
