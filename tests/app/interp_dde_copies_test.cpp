// DDE between running copies of the main program: a server whose program
// writes while it answers, a server that ends while a client holds a
// channel to it, and a server waiting for a key with standard input open.
// Servers are qx30 processes; a client is another qx30 or the test process.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interp/dde.h"
#include "interp_support.h"
#include "qxplat/ipc.h"
#include "shell_support.h"

namespace {

// A qx30 copy running a program: its standard output is read line by line,
// its standard input is a pipe the test holds open (or /dev/null).
class Server {
public:
    Server(const std::filesystem::path& dir, const std::string& program, bool open_input) {
        int out[2], in[2] = {-1, -1};
        if (::pipe(out) != 0 || (open_input && ::pipe(in) != 0)) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (open_input) {
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_addclose(&actions, in[1]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        const std::string exe = (qxtest::bin_dir() / "qx30").string();
        std::vector<std::string> args = {exe, program};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (open_input) {
            ::close(in[0]);
            in_ = in[1];
        }
    }
    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
    }
    // The next line it printed (without its end); empty at the end.
    std::string line() {
        std::string said;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') said.push_back(c);
        return said;
    }
    // Everything it prints until it ends.
    std::string rest() {
        std::string said;
        char buf[256];
        for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
        return said;
    }
    void type(const std::string& text) { ASSERT_EQ(::write(in_, text.data(), text.size()), ssize_t(text.size())); }
    void kill() {
        ::kill(pid_, SIGKILL);
        wait();
    }
    int wait() {
        int st = 0;
        if (pid_ > 0 && ::waitpid(pid_, &st, 0) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid_ = -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    int status_ = -1;
};

class DdeRunningCopies : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        write("MAKE.QXP",
              "CREATE \"CUST\" : ADD \"NAME;TXT;8\" : MAKE \"CUST\"\r\n"
              "BLANK : NAME = \"Kari\" : STORE\r\nBLANK : NAME = \"Bob\" : STORE\r\nCLOSE\r\n"
              "CREATE \"ORD\" : ADD \"ITEM;TXT;8\" : MAKE \"ORD\"\r\n"
              "BLANK : ITEM = \"pen\" : STORE\r\n");
        const Run made = run("qx30", "MAKE.QXP");
        ASSERT_EQ(made.status, 0) << made.err;
    }
};

// A SELECT item is listed through the server's output channel, which is
// given back: the program's screen lines after the request are printed and
// the output file it had open keeps every line.
TEST_F(DdeRunningCopies, ASelectItemGivesTheServersOutputBack) {
    write("SERVER.QXP",
          "OPEN FILE \"CUST\"\r\ngo$ = \"\"\r\nstage% = 1\r\n? \"ready\"\r\n"
          "w1: WAIT FOR 0.05\r\nIF go$ <> \"a\" THEN GOTO w1\r\n"
          "? \"screen \" + go$\r\nOPEN \"LOG.TXT\" FOR OUTPUT\r\n? \"one\"\r\nstage% = 2\r\n"
          "w2: WAIT FOR 0.05\r\nIF go$ <> \"b\" THEN GOTO w2\r\n"
          "? \"two \" + go$\r\nCLOSE OUTPUT\r\n? \"done\"\r\n");
    Server server(dir(), "SERVER.QXP", false);
    ASSERT_EQ(server.line(), "ready");
    write("CLIENT.QXP",
          "? DDE$(\"QX30\", \"CUST\", \"SELECT NAME WHERE NAME = \" + CHR$(34) + \"Bob\" + CHR$(34), 0, 0)\r\n"
          "DDEINIT 1, \"QX30\", \"Quaxel\"\r\nDDEPOKE 1, \"go$\", \"a\"\r\n"
          "w: IF DDE$(\"QX30\", \"System\", \"(stage%)\") <> \"2\" THEN GOTO w\r\n"
          "? LEN(DDE$(\"QX30\", \"CUST\", \"SELECT NAME\", 0, 0)) > 0\r\n"
          "DDEPOKE 1, \"go$\", \"b\"\r\n");
    const Run client = run("qx30", "CLIENT.QXP");
    EXPECT_EQ(client.status, 0) << client.err;
    EXPECT_NE(client.out.find("Bob"), std::string::npos) << client.out;
    EXPECT_EQ(client.out.find("Kari"), std::string::npos) << client.out;
    EXPECT_EQ(server.rest(), "screen a\ndone\n");
    EXPECT_EQ(server.wait(), 0);
    std::ifstream log(dir() / "LOG.TXT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "one\r\ntwo b\r\n");
}

// A server that ended before a request reached it: the request fails with
// 156 and the channel is free at once for a conversation with another copy.
TEST_F(DdeRunningCopies, AChannelToACopyThatEndedIsFreeAgain) {
    write("CUST.QXP", "OPEN FILE \"CUST\"\r\n? \"ready\"\r\nWAIT FOR 60\r\n");
    write("ORD.QXP", "OPEN FILE \"ORD\"\r\n? \"ready\"\r\nWAIT FOR 60\r\n");
    Server cust(dir(), "CUST.QXP", false), ord(dir(), "ORD.QXP", false);
    ASSERT_EQ(cust.line(), "ready");
    ASSERT_EQ(ord.line(), "ready");
    interptest::set_up();
    ASSERT_TRUE(qxplat::ipc::listen(false));
    struct Stop {
        ~Stop() {
            DDETERMINATEALL();
            qxplat::ipc::stop();
        }
    } stop;
    ASSERT_EQ(interptest::run_command("DDEINIT 1, \"QX30\", \"CUST\"").code, 0);
    ASSERT_EQ(interptest::run_command("DDEREQ 1, \"FIRST NAME\", N$ : ? N$").output, "Kari\n");
    // No message is looked at between its end and the request.
    cust.kill();
    EXPECT_EQ(interptest::run_command("DDEREQ 1, \"NEXT NAME\", N$").code, 156);
    EXPECT_EQ(interptest::run_command("DDEINIT 1, \"QX30\", \"ORD\"").code, 0);
    EXPECT_EQ(interptest::run_command("DDEREQ 1, \"FIRST ITEM\", I$ : ? I$").output, "pen\n");
    // DDE$ to the copy that ended: nothing, and no conversation is kept.
    EXPECT_EQ(interptest::run_command("? DDE$(\"QX30\", \"CUST\", \"NAME\")").output, "\n");
    EXPECT_EQ(qx::interp::dde_conversation_count(), 1);
}

// A copy without a display waiting for a key, its standard input open and
// nothing typed yet, goes on answering DDE; its timed wait still ends.
TEST_F(DdeRunningCopies, ACopyWaitingForAKeyFromItsInputAnswers) {
    write("SERVER.QXP",
          "OPEN FILE \"CUST\"\r\n? \"ready\"\r\nWAIT FOR 60 KEY\r\n? \"first\"\r\nWAIT k$\r\n"
          "? \"key \" + k$\r\nWAIT FOR 0.01 KEY\r\n? \"timed\"\r\n");
    Server server(dir(), "SERVER.QXP", true);
    ASSERT_EQ(server.line(), "ready");
    write("CLIENT.QXP",
          "DDEINIT 1, \"QX30\", \"CUST\"\r\nDDEREQ 1, \"FIRST NAME\", n$\r\n? n$\r\n"
          "? DDE$(\"QX30\", \"System\", \"Status\")\r\n");
    const Run client = run("qx30", "CLIENT.QXP");
    EXPECT_EQ(client.status, 0) << client.err;
    EXPECT_EQ(client.out, "Kari\nBusy\n");
    // The key typed ends the wait (and is the next one read); the input
    // left open does not hold up the last, timed wait.
    server.type("x{}\n");
    EXPECT_EQ(server.rest(), "first\nkey x\ntimed\n");
    EXPECT_EQ(server.wait(), 0);
}

}  // namespace
