// XMODEM against outside peers: lrzsz's sx and rx, run by socat on the far
// side of a pseudo-terminal that is COM1 (real time: the peers are programs
// of their own). socat gives the peer a socket pair rather than a terminal:
// the peers empty their terminal's queues as they answer and as they end,
// which on a pseudo-terminal can drop their last acknowledgement.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "interp_comms_support.h"
#include "qxplat/dos.h"

using namespace qx::interp;

extern char** environ;

namespace {

std::string find_tool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (std::filesystem::exists(std::string(dir) + name)) return std::string(dir) + name;
    return "";
}

// socat joining a pseudo-terminal, "COM" in the folder, to a peer program
// started in that folder.
class Socat {
public:
    Socat(const std::filesystem::path& dir, const std::string& peer) {
        const std::string socat = find_tool("socat");
        if (socat.empty()) return;
        int err[2];
        if (::pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<std::string> args = {socat, "-d", "-d", "pty,raw,echo=0,link=" + (dir / "COM").string(),
                                         "EXEC:" + peer};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, socat.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(err[1]);
        // Ready when it says so on its standard error.
        std::string said;
        char buf[256];
        ssize_t n;
        while (pid_ > 0 && said.find("starting data transfer loop") == std::string::npos &&
               (n = ::read(err[0], buf, sizeof buf)) > 0)
            said.append(buf, size_t(n));
        // Kept open: socat goes on writing its notes there.
        log_ = err[0];
        ready_ = said.find("starting data transfer loop") != std::string::npos;
        if (ready_) ::setenv("QX_COM1", (dir / "COM").c_str(), 1);
    }
    ~Socat() {
        ::unsetenv("QX_COM1");
        if (log_ >= 0) ::close(log_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    // Waits until the peer has ended and socat with it: its exit status.
    int finish() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int log_ = -1;
    bool ready_ = false;
};

class InterpCommsLrzsz : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        commstest::reset_comms();
        ASSERT_EQ(qxplat::dos_map_drive('T' - 'A', dir().c_str()), 0);
        g_comms.slots[kSlotAuto] = 0;
    }
    void TearDown() override {
        commstest::reset_comms();
        qxplat::dos_map_drive('T' - 'A', "");
        g_run.err_number = 0;
        TempDirTest::TearDown();
    }
    std::string read(const std::string& name) {
        std::ifstream f(dir() / name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// Every byte value; never ending in SUB.
std::string content(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char((i * 13 + 5) % 251);
    return s;
}

TEST_F(InterpCommsLrzsz, ReceivesFromSx) {
    const std::string sx = find_tool("sx");
    if (sx.empty()) GTEST_SKIP() << "lrzsz is not installed";
    const std::string data = content(1000);
    std::ofstream(dir() / "SENT.BIN", std::ios::binary) << data;
    Socat pair(dir(), sx + " -q SENT.BIN");
    if (!pair.ready()) GTEST_SKIP() << "socat is not installed";
    g_comms.slots[kSlotChop] = 1;
    const auto ran = interptest::run_program({"COMMS FILE GET \"T:\\IN.BIN\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // The port stays open: closing it would drop an answer not yet taken.
    EXPECT_EQ(pair.finish(), 0);
    EXPECT_EQ(read("IN.BIN"), data);
}

TEST_F(InterpCommsLrzsz, SendsToRx) {
    const std::string rx = find_tool("rx");
    if (rx.empty()) GTEST_SKIP() << "lrzsz is not installed";
    const std::string data = content(7 * 128);
    std::ofstream(dir() / "OUT.BIN", std::ios::binary) << data;
    // The receiver's first request waits until the transfer has started.
    Socat pair(dir(), rx + " -q -c --delay-startup 3 GOT.BIN");
    if (!pair.ready()) GTEST_SKIP() << "socat is not installed";
    const auto ran = interptest::run_program({"COMMS FILE \"T:\\OUT.BIN\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // The port stays open: closing it would drop an answer not yet taken.
    EXPECT_EQ(pair.finish(), 0);
    EXPECT_EQ(read("GOT.BIN"), data);
}

}  // namespace
