// Query runs through the main program (tests/programs/query): the rows,
// groups and totals each program prints and the files it writes (the files
// of NAME.files compared byte for byte); no sort file is left behind. The
// programs of tests/programs/qspill run with a small memory budget, so that
// sorting spills to temporary files and merges them.
#include "program_runner.h"

namespace {

using QueryRuns = qxtest::ProgramsTest;

// The files of NAME.files equal those written, and no sort file remains.
std::function<void(const std::filesystem::path&, const std::string&)> written_files(const std::filesystem::path& dir) {
    return [dir](const std::filesystem::path& base, const std::string& name) {
        const std::filesystem::path files = base.string() + ".files";
        if (std::filesystem::is_directory(files)) {
            for (const auto& expected : std::filesystem::directory_iterator(files)) {
                const auto written = dir / expected.path().filename();
                ASSERT_TRUE(std::filesystem::exists(written)) << name << ": " << written;
                EXPECT_EQ(qxtest::file_text(written), qxtest::file_text(expected.path()))
                    << name << ": " << written.filename();
            }
        }
        for (const auto& folder : {dir, dir / "win"}) {
            if (!std::filesystem::is_directory(folder)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_NE(entry.path().filename().string().rfind("QXS", 0), 0u) << name << ": " << entry.path();
        }
    };
}

TEST_F(QueryRuns, EachProgramWritesWhatItShould) {
    run_programs("query", {.env = "QX_CLOCK='2024-03-05 10:00:00'", .at_least = 3, .after = written_files(dir())});
}

TEST_F(QueryRuns, ALargeSortSpillsToMergedFilesAndLeavesNone) {
    run_programs("qspill", {.env = "QX_CLOCK='2024-03-05 10:00:00' QX_GLOBAL_BUDGET=6000",
                            .after = written_files(dir())});
}

}  // namespace
