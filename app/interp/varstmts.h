// The variable statements' shared operations: clearing and listing the
// variable lists, removing variables, and the value texts of variables.
#pragma once
#include <cstdint>

#include "qx/util_list.h"
#include "qx/variables.h"

extern "C" {

// Removes a variable from the list unless a flag or a binding keeps it: 1 when removed.
uint16_t REMOVEVAR(VARRECORD* variable, LISTHEAD* list);
// CLEAR of a list: keeps what the flags keep, resets or removes the rest.
void CLEARVARS(LISTHEAD* list);
// MEMORY: lists the global (or, inside a procedure, the local) variables
// whose names match the pattern (upper case; empty: all) to the output channel.
void LISTVARIABLES(uint16_t global, const char* pattern);
// The value of a variable (element 0) or element n (1-based) as display
// text: texts as they are, numbers by the current number format (with the
// width and decimals when width is non-zero).
const char* VARVALUETEXT(const VARRECORD* variable, uint32_t element, uint16_t width, uint16_t decimals);
// A non-zero number in the current number format, zero as "0".
void OUTPUTREAL(double x);

}  // extern "C"

namespace qx::interp {


}  // namespace qx::interp
