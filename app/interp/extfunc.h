// The extended functions of the FN operand.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"

extern "C" {

// Evaluates FN name(arguments) at *code (behind the FN token) into *value
// under an error trap; *code is left behind the closing parenthesis. 0 or
// the caught error number.
uint16_t EXTFUNCTION(const char** code, DMLVALUE* value);

}  // extern "C"
