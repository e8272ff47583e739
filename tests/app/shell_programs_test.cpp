// Programs of tests/programs/shell run through the main program, and the
// start road of both editions with the interpreter in.
#include "program_runner.h"

using namespace qxplat;

namespace {

using ShellPrograms = qxtest::ProgramsTest;

// A virtual clock: the credits screen's wait passes without waiting.
TEST_F(ShellPrograms, EachProgramWritesWhatItShould) {
    run_programs("shell", {.env = "QX_CLOCK='2024-01-01 10:00:00'", .at_least = 4});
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

// Without a display the example's wait for a key ends with the input.
TEST_F(ShellPrograms, TheShippedExampleShowsItsLine) {
    auto example = source_root() / "examples" / "HELLO.QXP";
    Run r = run("qx30", "'" + example.string() + "'");
    EXPECT_EQ(r.out, "Hello from Quaxel\nPress a key to end.\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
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
