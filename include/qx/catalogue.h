// The command-language catalogue of QXUWIN30: token names, function
// signatures and the names of the built-in menu procedures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qx/export.h"
#include "qx/tokens.h"

extern "C" {

// One token of the catalogue: its id and its upper-case name.
struct DMLTOKENENTRY {
    uint16_t id;
    const char* name;
};

// Value kinds of function signatures (bit masks over the language's kinds).
enum : uint16_t {
    DMLK_TEXT = 1,
    DMLK_REAL = 2,
    DMLK_INTEGER = 4,
    DMLK_LONG = 8,
    DMLK_DATE = 16,
    DMLK_OTHERLONG = 32,
    DMLK_NUMBER = 0x3E,
    DMLK_ANY = 0x3F,
    DMLK_NOTFLAG = 0x4000,    // second argument of LOOKUP and EXISTS; no meaning here
    DMLK_OPTIONAL = 0x8000,   // this and every later argument may be left out
    DMLK_REPEAT = 0x2000,     // further arguments of the same kind may follow
    DMLK_SKIPPABLE = 0x1000,  // may be left out in front of the next argument
    DMLK_TRUTH = 0x8000,      // in a result kind: a truth value
};

// Id of an FN library function: 0x8000 plus its index in the FN name list.
enum : uint16_t { DMLFN_BASE = 0x8000 };

// The signature of one function.
struct DMLFNSIGNATURE {
    uint16_t id;
    uint16_t count;   // number of argument kinds
    uint16_t result;  // result kind
    uint16_t args[6];
};

// One built-in menu procedure: a name of at most 15 characters and its command id.
struct MENUPROCENTRY {
    char name[16];
    uint16_t id;
};

// Sets up the catalogue (name indexes, menu procedure list) on the first call;
// counts every call. 1 on success, 0 when an index cannot be built.
QX_EXPORT uint16_t DMLINITIALISE(void);
QX_EXPORT void DMLTERMINATE(void);

// Copies the name of token id (0..291) into out (room for 15 bytes) and
// returns its length; an empty name and 0 for any other id.
QX_EXPORT uint16_t GETDMLCOMMAND(char* out, uint16_t id);

// Reads one token at the start of text: 0 with its source length and id,
// or 5 when the text does not start with a token.
QX_EXPORT uint16_t PARSEDMLCOMMAND(const char* text, uint16_t* length, uint16_t* id);

// The signature of a function (for FN, the name in text), or null.
QX_EXPORT const DMLFNSIGNATURE* DMLFUNCTIONINFO(uint16_t id, const char* text);
// Copies an FN function name (at most 11 characters) from text into out and
// returns the position after it and the blanks that follow.
QX_EXPORT const char* DMLGETFNNAME(const char* text, char* out);
// Index of the FN function that text begins with, -1 when none.
QX_EXPORT int16_t DMLINDEXFNNAME(const char* text);
// id when the token is both a command and a function, else 0.
QX_EXPORT uint16_t DMLBOTH(uint16_t id);

// Command id of a built-in procedure name (without regard to case), 0 when none.
QX_EXPORT uint16_t PL_IDOFPROCITEM(const char* name);
// Entry index (0..207) of the procedure list: copies the name into buffer
// (16 bytes), stores the command id, returns the name's length; 0 beyond 207.
QX_EXPORT uint16_t GETPROCNAME(char* buffer, uint16_t index, uint16_t* id);

}  // extern "C"

#ifndef QXUWIN_API
#define QXUWIN_API __attribute__((visibility("default")))
#endif

namespace qx {

// The token entry of id (slot 0 is the dummy with an empty name); null above 291.
QXUWIN_API const DMLTOKENENTRY* dml_token(uint16_t id);

// The ids that the command list shows, in list order.
QXUWIN_API std::vector<uint16_t> dml_command_list_ids();
// The lines of the function list, in list order.
QXUWIN_API std::vector<std::string> dml_function_list_lines();

}  // namespace qx
