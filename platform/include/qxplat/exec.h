// Starting programs.
#pragma once
#include <cstdint>
#include <string>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

// Show states passed to a started program (read by it from QX_CMDSHOW).
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// Folder of the running executable: the program's directory.
QXPLAT_API std::string program_dir();

// Starts a program from a command line whose first word names it. A name
// without a folder is looked up in the program's directory, lower-cased and
// without ".EXE". Returns a value above 31 on success, or below 32 as the
// platform reports failures (2 file not found, 3 path not found, 8 memory).
QXPLAT_API uint16_t WinExec(const char* cmdline, int show);

}  // namespace qxplat
