// Programs of tests/programs/media: MCISEND through the program folder's
// media library under SDL's dummy audio driver, errors as MCI gives them.
#include "program_runner.h"

namespace {

using InterpMedia = qxtest::ProgramsTest;

TEST_F(InterpMedia, EachProgramWritesWhatItShould) {
    run_programs("media", {.env = "SDL_AUDIODRIVER=dummy"});
}

}  // namespace
