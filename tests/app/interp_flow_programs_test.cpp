// Programs of tests/programs/flow run through the main program: jumps, loops,
// procedures, executed texts, RUN, CHAIN and procedures called from program
// files, with what each prints, its exit status and its messages.
#include "program_runner.h"

namespace {

using InterpFlowPrograms = qxtest::ProgramsTest;

// The folder also holds the programs the others run or call (no NAME.out).
TEST_F(InterpFlowPrograms, EachProgramWritesWhatItShould) {
    run_programs("flow", {.copy_folder = true, .need_output = true, .at_least = 17});
}

}  // namespace
