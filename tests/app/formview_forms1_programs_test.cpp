// Opening, binding and closing forms as programs do it (the programs of
// tests/programs/forms1): what each prints.
#include "program_runner.h"

namespace {

class FormsOpenAndClose : public qxtest::ProgramsTest {};

TEST_F(FormsOpenAndClose, EachProgramWritesWhatItShould) {
    qxtest::ProgramOptions options;
    options.env = "QX_CLOCK='2026-01-01 10:00:00'";
    run_programs("forms1", options);
}

}  // namespace
