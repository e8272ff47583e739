// Programs of tests/programs/qopt run through the main program: updates
// with the optimiser's option, whose conditions the optimiser prepares.
#include "program_runner.h"

namespace {

using QueryPrograms = qxtest::ProgramsTest;

TEST_F(QueryPrograms, EachProgramWritesWhatItShould) {
    run_programs("qopt");
}

}  // namespace
