// Programs of tests/programs/records run through the main program: what each
// prints, its exit status and its messages.
#include "program_runner.h"

namespace {

using RecordPrograms = qxtest::ProgramsTest;

TEST_F(RecordPrograms, EachProgramWritesWhatItShould) { run_programs("records", {.at_least = 1}); }

}  // namespace
