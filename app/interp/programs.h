// Open programs and their lines.
#pragma once
#include <cstdint>

#include "interp/interp.h"
#include "qx/program.h"

namespace qx::interp {

inline constexpr uint32_t kMaxOpenPrograms = 1000;

// A new line holding text (length bytes, or up to its NUL when length is -1)
// after the given line (after the last line when null); null when memory is short.
PROGRAMLINE* insert_program_line(PROGRAMRECORD* program, PROGRAMLINE* after, const char* text, int32_t length);
// The program's first line after its head sentinel, or null.
PROGRAMLINE* first_program_line(PROGRAMRECORD* program);
// The next warning about open programs comes at 8 again (tests).
void reset_program_warning();
// Appends an empty line unless the last line is empty: 0 or 88.
uint16_t ensure_empty_last_line(PROGRAMRECORD* program);

}  // namespace qx::interp
