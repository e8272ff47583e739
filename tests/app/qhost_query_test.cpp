// Query runs through the main program (tests/programs/query): the rows,
// groups and totals each program prints and the files it writes (the files
// of NAME.files compared byte for byte); no sort file is left behind. The
// programs of tests/programs/qspill run with a small memory budget, so that
// sorting spills to temporary files and merges them.
#include <algorithm>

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

// An order on an indexed field of the first file is read through its index:
// no record table, so it runs where sorting has too little memory (88).
TEST_F(QueryRuns, AnIndexOrderNeedsNoTable) {
    run_programs("qindex", {.env = "QX_CLOCK='2024-03-05 10:00:00' QX_GLOBAL_BUDGET=1500",
                            .after = written_files(dir())});
}

// TO PRINTER prints the rows as one job; with APPEND the job stays open, so
// that the next query goes on in it.
TEST_F(QueryRuns, PrinterOutputIsAJobAndAppendGoesOnInIt) {
    write("PR.QXP",
          "CREATE \"ORD\" : ADD \"Cust;TXT;8\" : ADD \"City;TXT;8\" : MAKE \"ORD\"\n"
          "BLANK : Cust = \"Kari\" : City = \"Oslo\" : STORE\n"
          "BLANK : Cust = \"Ann\" : City = \"Lima\" : STORE\n"
          "SELECT Cust WHERE City = \"Oslo\" TO PRINTER\n"
          "SELECT Cust WHERE City = \"Lima\" TO PRINTER APPEND\n"
          "SELECT City WHERE City = \"Oslo\" TO PRINTER APPEND\n");
    const Run r = run("qx30", "PR.QXP", "", "QX_DISPLAY=headless QX_CLOCK='2024-03-05 10:00:00'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::filesystem::path> pdfs;
    for (const auto& e : std::filesystem::directory_iterator(dir() / "win" / "print"))
        if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
    ASSERT_EQ(pdfs.size(), 2u);
    std::vector<std::string> texts;
    for (const auto& pdf : pdfs) {
        std::string out;
        qxtest::run_command("pdftotext -layout '" + pdf.string() + "' -", &out);
        texts.push_back(out);
    }
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    EXPECT_NE(texts[0].find("Kari"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("Ann"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("Ann"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("Oslo"), std::string::npos) << texts[1];
}

}  // namespace
