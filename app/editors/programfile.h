// Program files (.QXP, .QXR) read into open programs.
//
// A program file is a DOS text file of lines ended by CR LF. Its first line
// may be a magic: "QXP" or "FDP" (a crunched body: every further line holds
// the crunched bytes of one program line as they are kept in memory, without
// the NUL) or "QXPP" (a protected, scrambled body). A file without a magic
// line is program text: every line is crunched as it is read. Lines are read
// by the program-file line reader: at most 255 bytes, a byte after 0xFF,
// 0x1B or 0x16 taken literally, any other control byte but tab, CR, FF, ^Z
// and NUL refused (66), a longer line refused (67).
#pragma once
#include <cstdint>

#include "interp/interp.h"

namespace qx::interp {

// Longest line of a program file.
inline constexpr uint16_t kProgramLineMax = 255;

// The full name of the program file named by text: ".QXR" when the name ends
// in it (or run_only is set), else ".QXP"; 0 or an error (14).
uint16_t program_file_name(const char* text, bool run_only, char* out, size_t size);

}  // namespace qx::interp
