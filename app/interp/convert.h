// Value and text conversion: numbers, dates and times to text and back,
// short texts copied, padded, folded and compared through the national tables.
#pragma once
#include <cstdint>

#include "interp/interp.h"
#include "qx/dmlvalue.h"
#include "qx/fileengine.h"

extern "C" {

// Copies at most n characters, stopping at a zero byte; no terminator. The count.
uint16_t COPYCHARSN(char* destination, const char* source, uint16_t n);
// Copies at most n characters, pads with blanks to n and terminates. Returns n.
uint16_t COPYPADBLANKS(char* destination, const char* source, uint16_t n);

// Modes of CONVERTCASE (low 5 bits).
enum : uint16_t {
    CASE_LOWER = 1,
    CASE_UPPER = 2,
    CASE_FIRST = 4,    // first letter upper, the following letters lower
    CASE_WORDS = 8,    // each word's first character upper, other letters lower
    CASE_LOGICAL = 16  // each character folded to lower case must be a logic character
};
// Copies at most n characters converting case; 0, or -1 in CASE_LOGICAL mode
// when a character is not allowed.
int16_t CONVERTCASE(char* destination, const char* source, uint16_t n, uint16_t mode);
// Compares n characters with upper-case letters folded: the difference of the
// first differing folded characters, 0 when equal.
int16_t COMPARENOCASE(const char* a, const char* b, uint16_t n);

// Decimal text with a leading '-' and a terminator; the position of the terminator.
char* INTTOTEXT(char* out, int16_t value);
char* LONGTOTEXT(char* out, int32_t value);
// Each character's decimal code, separated by the separator; length -1: up to the NUL.
void CHARSTOCODES(char* out, const char* text, char separator, int16_t length);
// Groups of up to 3 digits, each a character code: the count, or minus the count
// so far at a code of 256 or more.
int16_t CODESTOCHARS(const char* text, char* out, uint16_t n);

// 0, or 33 when more than 21 characters were collected.
uint16_t TEXTTOLONG(const char* text, int32_t* out);
// 1 when a number was read, 0 when the text held none; raises 38 for more than
// 44 collected characters.
uint16_t TEXTTODOUBLE(const char* text, double* out, char decimal);

// Formats by the current number format into the shared number buffer.
char* FORMATDOUBLE(double x);
// An integer (4), long (8) or double by the current number format.
char* FORMATNUMVALUE(const DMLVALUE* value, uint16_t kind);

// Checks an expression text a user typed: flags 4 accept an empty text,
// 1 crunch its command words first, 2 bind it; then type-check it. 0, 41, 20
// or the cruncher's and checker's numbers.
uint16_t CHECKEXPRTEXT(const char* text, uint16_t allowed_kinds, uint16_t flags);

}  // extern "C"

namespace qx::interp {

// The program's own number format (set by NUMBASE) and the current one, which
// points back at it after every use.
extern NUMFORMAT g_program_numformat;
extern NUMFORMAT* g_numformat;
// The date format used without a file-engine session (DATEBASE sets it).
extern DATEFORMAT g_program_dateformat;
// The separators, currency, date format and date names of the evaluation
// context's file-engine session (the engine's defaults without one).
const NUMSEPS& session_seps();
const DATEFORMAT& current_date_format();
const DATENAMES& session_date_names();

// Case of one character through the national tables.
uint8_t to_upper_char(uint8_t c);
uint8_t to_lower_char(uint8_t c);

}  // namespace qx::interp
