// Starting programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

// Show states passed to a started program (read by it from QX_CMDSHOW).
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// Folder of the running executable: the program's directory.
QXPLAT_API std::string program_dir();
// Host file of the running executable as it was when first asked ("" when
// the system does not tell).
QXPLAT_API const std::string& program_file();

// Starts a program from a command line whose first word names it. A name
// without a folder is looked up in the program's directory, lower-cased and
// without ".EXE". Returns a value above 31 on success, or below 32 as the
// platform reports failures (2 file not found, 3 path not found, 8 memory).
QXPLAT_API uint16_t WinExec(const char* cmdline, int show);

// Starts the executable at a host path with its arguments as they are (no
// shell, no search), in the host folder given (or this process's own when
// empty). Returns as WinExec (3 when the folder is missing); on success the
// started process's id in *process when given.
QXPLAT_API uint16_t start_process(const std::string& path, const std::vector<std::string>& args, int show,
                                  int* process, const std::string& folder = "");
// True when a process start_process started has ended (it is then reaped);
// an unknown id counts as ended. Waits up to wait_ms for the end (the wait
// ends as soon as the process does).
QXPLAT_API bool process_ended(int process, uint32_t wait_ms = 0);
// The words of a parameter text: split at blanks; double quotes group
// blanks into a word and are dropped; nothing else is special.
QXPLAT_API std::vector<std::string> split_parameters(const char* text);

}  // namespace qxplat
