// Programs of tests/programs/interp run through the main program: what each
// prints, its exit status and its messages.
#include "program_runner.h"

namespace {

using InterpPrograms = qxtest::ProgramsTest;

TEST_F(InterpPrograms, EachProgramWritesWhatItShould) { run_programs("interp", {.at_least = 9}); }

}  // namespace
