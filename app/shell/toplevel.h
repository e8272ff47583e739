// The top-level cycle: what the command line names is opened or run, then
// the idle loop and the run loop alternate under the top-level error trap
// until the program ends.
#pragma once
#include "shell/startup.h"

namespace qx::shell {

// The command line as start-up read it.
const CommandLine& start_command_line();
// Runs until the program ends: the code of its end (or ProgramEnd, thrown
// from a loop below the top level's own).
int run_top_level();
// The name of a user's own start program (its first eight characters and
// ".QXP"), or "" when those characters are not all letters, digits or "_".
std::string user_start_program(const char* user);
// The code a quit met below the top level ends the program with. While a
// program runs only a signal or the frame's closing asks for that; any other
// quit cut the run short unasked, which is reported on standard error and
// counts as an error (exit status 1).
int program_end_code(int quit_code);
// Back to the state before the first cycle (tests).
void reset_top_level();

}  // namespace qx::shell
