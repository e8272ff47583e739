// The converters, the Comms object, the mail objects and the printer
// through the main program (programs of tests/programs/outside) and in the
// running program.
#include "program_runner.h"

namespace {

using ObjectsOutside = qxtest::ProgramsTest;

TEST_F(ObjectsOutside, EachProgramWritesWhatItShould) {
    run_programs("outside", {.need_output = true,
                             .after = [this](const std::filesystem::path& base, const std::string& name) {
                                 if (name != "conv.qxp") return;
                                 // The export through the delimited converter, byte for byte.
                                 EXPECT_EQ(qxtest::file_text(dir() / "PEOPLE.CSV"),
                                           qxtest::file_text(base.string() + ".kept"));
                                 // A six-character record separator reaches the job cut to four.
                                 const std::string cut = qxtest::file_text(dir() / "PEOPLE3.CSV");
                                 EXPECT_NE(cut.find("\"7\"<><>\"Smith\""), std::string::npos) << cut;
                                 EXPECT_EQ(cut.find("<><><>"), std::string::npos) << cut;
                             }});
}

}  // namespace
