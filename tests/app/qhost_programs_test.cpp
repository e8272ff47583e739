// Programs of tests/programs/qhost run through the main program: what each
// prints, its exit status and messages, and the files it writes (the files
// of NAME.files compared byte for byte). The clock starts at a fixed time.
#include "program_runner.h"

namespace {

using QhostPrograms = qxtest::ProgramsTest;

TEST_F(QhostPrograms, EachProgramWritesWhatItShould) {
    const auto written_files = [this](const std::filesystem::path& base, const std::string& name) {
        const std::filesystem::path files = base.string() + ".files";
        if (!std::filesystem::is_directory(files)) return;
        for (const auto& expected : std::filesystem::directory_iterator(files)) {
            const auto written = dir() / expected.path().filename();
            ASSERT_TRUE(std::filesystem::exists(written)) << name << ": " << written;
            EXPECT_EQ(qxtest::file_text(written), qxtest::file_text(expected.path()))
                << name << ": " << written.filename();
        }
    };
    run_programs("qhost", {.env = "QX_CLOCK='2024-03-05 10:00:00'", .at_least = 5, .after = written_files});
}

}  // namespace
