// The run-time context statements' shared routines: listing a text file,
// date-format texts, joining paths and changing the current directory.
#pragma once
#include <cstdint>

#include "interp/interp.h"
#include "qx/fileengine.h"

extern "C" {

// Parses a date or time picture into the date part or the time part of format.
uint16_t SETDATEFORMATTEXT(DATEFORMAT* format, const char* text);
// Directory (at most 66 characters), a backslash unless it is empty or ends
// in '\' or ':', then the name: the length.
uint16_t MAKEPATH(char* out, const char* directory, const char* name);

}  // extern "C"

namespace qx::interp {

// The date format the program's output uses (the session's).
DATEFORMAT* program_date_format();


}  // namespace qx::interp
