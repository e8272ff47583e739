// Programs of tests/programs/shell run through the main program, and the
// start road of both editions with the interpreter in.
#include <fstream>
#include <sstream>

#include "shell_support.h"

using namespace qxplat;
using qxtest::ShellTest;

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

using ShellPrograms = ShellTest;

TEST_F(ShellPrograms, EachProgramWritesWhatItShould) {
    auto folder = source_root() / "tests" / "programs" / "shell";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".qxp") continue;
        ++count;
        auto base = entry.path().parent_path() / entry.path().stem();
        std::filesystem::copy_file(entry.path(), dir() / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
        Run r = run("qx30", entry.path().filename().string());
        std::string name = entry.path().filename().string();
        EXPECT_EQ(r.out, read_file(base.string() + ".out")) << name;
        int status = 0;
        if (std::filesystem::exists(base.string() + ".status")) status = std::stoi(read_file(base.string() + ".status"));
        EXPECT_EQ(r.status, status) << name << "\n" << r.err;
        std::istringstream lines(std::filesystem::exists(base.string() + ".err") ? read_file(base.string() + ".err")
                                                                                 : "");
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(r.err.find(line), std::string::npos) << name << ": " << line << "\n" << r.err;
        if (!std::filesystem::exists(base.string() + ".err")) {
            EXPECT_EQ(r.err, "") << name;
        }
    }
    EXPECT_GE(count, 3);
}

TEST_F(ShellPrograms, TheRunTimeEditionRunsAProgramToo) {
    write("T.QXP", "? \"hi\"\r\n");
    Run r = run("qxrts", "t.qxp");
    EXPECT_EQ(r.out, "hi\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ShellPrograms, TheStartProgramRunsWithoutAWord) {
    write("START.QXP", "? \"started\"\r\n");
    Run r = run("qx30", "");
    EXPECT_EQ(r.out, "started\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ShellPrograms, TheShippedExampleShowsItsLine) {
    auto example = source_root() / "examples" / "HELLO.QXP";
    Run r = run("qx30", "'" + example.string() + "'");
    EXPECT_EQ(r.out, "Hello from Quaxel\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ShellPrograms, RestartRunsFromTheStartDirectory) {
    write("RESTART.QXP", "? \"restarted\"\r\n");
    write("E.QXP", "? \"before\"\r\n? LOG(0)\r\n");
    Run r = run("qx30", "e.qxp");
    EXPECT_EQ(r.out, "before\nrestarted\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid numeric parameter"), std::string::npos) << r.err;
}

TEST_F(ShellPrograms, AnswersComeFromQxAnswers) {
    ::setenv("QX_ANSWERS", "no", 1);
    qx::shell::start_headless_run(nullptr);
    ASSERT_TRUE(qx::shell::start_up(0, "", SW_SHOWNORMAL));
    EXPECT_EQ(MESSAGEBOX(20009, 0, 36), 0);
    EXPECT_EQ(MESSAGEBOX(20009, 0, 36), 1);  // no more answers: the default, Yes
    qx::shell::set_text_mirror(nullptr);
}

}  // namespace
