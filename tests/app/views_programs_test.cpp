// Programs of tests/programs/views run through the main program: the
// character-mode views write their lines to standard output.
#include "program_runner.h"

namespace {

using ViewPrograms = qxtest::ProgramsTest;

TEST_F(ViewPrograms, EachProgramWritesWhatItShould) { run_programs("views", {.at_least = 1}); }

}  // namespace
