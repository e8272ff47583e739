// What the interpreter gives the query optimiser: evaluation of a crunched
// call of a built-in or FN function, the pattern-file test of CONTAINS, and
// the one function that installs them at start-up.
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

// Installs the optimiser's port (qx::exchange::QueryEvalPort), the update
// run's release of an optimiser area, and the pattern-file test of CONTAINS.
void install_query_optimiser();

}  // namespace qx::interp
