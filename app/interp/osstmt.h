// Statements that reach the operating system and other programs: starting
// programs (the CALL statement's starter), SENDKEYS, APPACTIVATE, MCISEND,
// HELP and CLOSE HELP.
//
// Programs are started by their argument vector, never through a shell: a
// name without a folder is looked for in the current directory, the
// program's directory and the folders of the host's PATH (separated by
// ':'); a name found nowhere raises 15.
#pragma once
#include <cstdint>
#include <string>

extern "C" {

// Modes of STARTPROGRAM.
enum : uint16_t {
    SPM_NOWAIT = 0,
    SPM_WAIT = 1,         // wait for the program to end, letting messages through
    SPM_INTERACTIVE = 2,  // ask for the folder of a program not found; report instead of raising
};

// Starts program with the parameters (words split at blanks, double quotes
// grouping): 0, or 15 in interactive mode when it was not started; other
// failures are raised. show: 0 to 4, or -1 for a normal window.
uint16_t STARTPROGRAM(const char* program, const char* parameters, uint16_t mode, int16_t show);
// Closes the program's help file and the application's help.
void CLOSEPROGRAMHELP(void);

}  // extern "C"

namespace qx::interp {

// The program's own help file (SET HELP FILE), empty when none.
std::string& program_help_file();

}  // namespace qx::interp
