// The run-time context statements' shared routines: listing a text file,
// date-format texts, joining paths and changing the current directory.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"

extern "C" {

// Lists a text file to the output channel (tabs expanded, control
// characters skipped, ANSI to OEM under the Ansiconv setting).
void LISTTEXTFILE(const char* name);
// Parses a date or time picture into the date part or the time part of format.
uint16_t SETDATEFORMATTEXT(DATEFORMAT* format, const char* text);
// The picture text of a format that the parser accepts again.
uint16_t DATEFORMATPICTURE(const DATEFORMAT* format, char* out);
// Directory (at most 66 characters), a backslash unless it is empty or ends
// in '\' or ':', then the name: the length.
uint16_t MAKEPATH(char* out, const char* directory, const char* name);
// Changes the drive and directory: 0, or 12 (the DOS error kept).
uint16_t CHANGEDIRECTORY(const char* path);

}  // extern "C"

namespace qx::interp {

// The date format the program's output uses (the session's).
DATEFORMAT* program_date_format();


}  // namespace qx::interp
