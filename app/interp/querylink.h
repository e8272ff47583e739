// What the interpreter gives the query optimiser: evaluation of a crunched
// call of a built-in or FN function and the pattern-file test of CONTAINS.
#pragma once
#include <cstdint>

#include "interp/evaluator.h"

extern "C" {

// Evaluates the crunched call of a built-in function standing at call (on
// its token) on a new entry of the value stack into *out; 0 or the error.
// A text result lives in the evaluator's text arena.
uint16_t EVALFUNCTIONCALL(EVALCONTEXT* stack, const char* call, DMLVALUE* out);
// The same for a call FN name(arguments) standing at call (on FN).
uint16_t EVALFNCALL(const char* call, DMLVALUE* out);
// -1 when the text matches a line of the pattern file named by the text on
// the top of the value stack (a wildcard pattern per line), else 0. Errors
// are raised with the file's name.
int16_t MATCHPATTERNFILE(const char* text, uint16_t length);

}  // extern "C"

namespace qx::interp {

// CONTAINS: each line of the file matched against the pattern as LIKE
// matches its left operand: -1 when a line matches, 0 when none does; 0 or
// an error.
uint16_t match_pattern_file(const char* name, const char* pattern, uint16_t length, int16_t* result);

// The evaluation port's evaluations for the query optimiser: 0 or the error; a
// text answer stays until the next call.
uint16_t query_function_call(const char* call, DMLVALUE* out);
uint16_t query_fn_call(const char* call, DMLVALUE* out);
// A number by the formatter with a picture made current for the one call.
const char* query_format_number(double value, const NUMFORMAT* picture);
uint16_t query_evaluate(const char* code, const char** end, DMLVALUE* out);
// CONTAINS for the optimiser: the match, the error to *error.
int16_t query_match_pattern_file(const char* name, const char* pattern, uint16_t length, uint16_t* error);

}  // namespace qx::interp
