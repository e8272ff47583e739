// The lists of the language's variables: the global list and the list of
// the running procedure's local variables.
#pragma once
#include <cstdint>

#include "qx/util_list.h"

namespace qx::interp {

// Makes the global list (keyed by name): 0 or 88.
uint16_t init_variable_lists();
LISTHEAD* global_variables();
// Hands the report host the addresses it reads the lists and the procedure depth through.
void lend_variables(LISTHEAD** globals, LISTHEAD*** locals, uint8_t** depth);

}  // namespace qx::interp
