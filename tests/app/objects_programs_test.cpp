// Programs of tests/programs/objects run through the main program: object
// variables, SET, member references, collections and TestObject.
#include "program_runner.h"

namespace {

using ObjectsPrograms = qxtest::ProgramsTest;

TEST_F(ObjectsPrograms, EachProgramWritesWhatItShould) { run_programs("objects", {.at_least = 8}); }

}  // namespace
