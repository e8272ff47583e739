// Headless runs of the main program: boxes on standard error, answers from
// QX_ANSWERS, key waits fed from standard input, exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

TEST(ShellHeadless, AnswersAreButtonNames) {
    EXPECT_EQ(parse_box_answers("no"), std::vector<int>{IDNO});
    EXPECT_EQ(parse_box_answers("Yes, cancel retry"), (std::vector<int>{IDYES, IDCANCEL, IDRETRY}));
    EXPECT_EQ(parse_box_answers("ok,,maybe,IGNORE"), (std::vector<int>{IDOK, 0, IDIGNORE}));
    EXPECT_TRUE(parse_box_answers("").empty());
}

using ShellRun = ShellTest;

TEST_F(ShellRun, WithoutAStartProgramBothEditionsStopWithMessage15) {
    for (const char* program : {"qx30", "qxrts"}) {
        Run r = run(program, "");
        EXPECT_EQ(r.status, 1) << program;
        EXPECT_NE(r.err.find("Can't find this file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("C:\\START.QXP"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << program;
    }
}

TEST_F(ShellRun, TheRunningCopyIsForgottenAtTheEnd) {
    run("qx30", "");
    EXPECT_TRUE(std::filesystem::is_empty(dir() / "run" / "copies"));
}

// A key wait reads the next line of standard input, Return at its end.
TEST_F(ShellRun, AKeyWaitTypesTheNextInputLine) {
    ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
    std::FILE* in = std::tmpfile();
    std::fputs("ab\nc\n", in);
    std::rewind(in);
    start_headless_run(in);
    auto wait_key = [] { return MESSAGELOOP(uint32_t(MLW_KEY) << 16); };
    EXPECT_EQ(wait_key(), MLW_KEY);
    std::vector<int32_t> keys;
    for (int32_t k; (k = take_buffered_key()) >= 0;) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int32_t>{'a', 'b', 13}));
    EXPECT_EQ(wait_key(), MLW_KEY);
    EXPECT_EQ(take_buffered_key(), 'c');
    // Nothing more can arrive: the awaited key raises break.
    EXPECT_EQ(qx::interp::run_trapped(0x41FF, [](void*) { MESSAGELOOP(uint32_t(MLW_KEY) << 16); }, nullptr), 11);
    std::fclose(in);
    set_text_mirror(nullptr);
}

// A signal while a key wait reads standard input ends the run as closing
// the frame would: status 0, the output so far written.
TEST_F(ShellRun, ASignalEndsAWaitForStandardInput) {
    write("WAITS.QXP", "? \"waiting\"\nWAIT k$\n? \"never\"\n");
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        ::execl((qxtest::bin_dir() / "qx30").c_str(), "qx30", "WAITS.QXP", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The first line is out once the program waits.
    std::string got;
    char c;
    while (got.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) got.push_back(c);
    EXPECT_EQ(got, "waiting\n");
    ::kill(pid, SIGTERM);
    while (::read(out[0], &c, 1) == 1) got.push_back(c);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(got, "waiting\n");
    ::close(in[1]);
    ::close(out[0]);
}

}  // namespace
