// XMODEM against outside peers: lrzsz's sx and rx on one end of a socat
// pseudo-terminal pair whose other end is COM1 (real time: the peers are
// programs of their own). Two terminals, so that each side's line settings
// stay its own.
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

// socat joining two pseudo-terminals: "COM" for the port, "PEER" for the peer.
class Socat {
public:
    explicit Socat(const std::filesystem::path& dir) {
        const std::string socat = find_tool("socat");
        if (socat.empty()) return;
        int err[2];
        if (::pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<std::string> args = {socat, "-d", "-d", "pty,raw,echo=0,link=" + (dir / "COM").string(),
                                         "pty,raw,echo=0,link=" + (dir / "PEER").string()};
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
        while (said.find("starting data transfer loop") == std::string::npos &&
               (n = ::read(err[0], buf, sizeof buf)) > 0)
            said.append(buf, size_t(n));
        // Kept open: socat goes on writing its notes there.
        log_ = err[0];
        ready_ = said.find("starting data transfer loop") != std::string::npos;
        if (ready_) ::setenv("QX_COM1", (dir / "COM").c_str(), 1);
        peer_ = (dir / "PEER").string();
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
    // The peer's terminal, opened for it. The test keeps it open until the
    // peer has ended, so that the peer's last answer is not lost when it
    // closes its terminal.
    int open_peer() const { return ::open(peer_.c_str(), O_RDWR | O_NOCTTY); }

private:
    pid_t pid_ = -1;
    int log_ = -1;
    bool ready_ = false;
    std::string peer_;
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
    // Starts a peer with the pseudo-terminal's near end as its terminal.
    pid_t start(const std::string& tool, std::vector<std::string> args, int terminal) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, terminal, 0);
        posix_spawn_file_actions_adddup2(&actions, terminal, 1);
        posix_spawn_file_actions_addopen(&actions, 2, getenv("QX_PEER_LOG") ? getenv("QX_PEER_LOG") : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir().c_str());
        args.insert(args.begin(), tool);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static int finish(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    Socat pair(dir());
    if (!pair.ready()) GTEST_SKIP() << "socat is not installed";
    const std::string data = content(1000);
    std::ofstream(dir() / "SENT.BIN", std::ios::binary) << data;
    const int terminal = pair.open_peer();
    const pid_t peer = start(sx, {"-q", "SENT.BIN"}, terminal);
    g_comms.slots[kSlotChop] = 1;
    const auto ran = interptest::run_program({"COMMS FILE GET \"T:\\IN.BIN\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(finish(peer), 0);
    ::close(terminal);
    EXPECT_EQ(read("IN.BIN"), data);
}

TEST_F(InterpCommsLrzsz, SendsToRx) {
    const std::string rx = find_tool("rx");
    if (rx.empty()) GTEST_SKIP() << "lrzsz is not installed";
    Socat pair(dir());
    if (!pair.ready()) GTEST_SKIP() << "socat is not installed";
    const std::string data = content(7 * 128);
    std::ofstream(dir() / "OUT.BIN", std::ios::binary) << data;
    const int terminal = pair.open_peer();
    // The receiver's first request waits until the transfer has started.
    const pid_t peer = start(rx, {"-q", "-c", "--delay-startup", "3", "GOT.BIN"}, terminal);
    const auto ran = interptest::run_program({"COMMS FILE \"T:\\OUT.BIN\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(finish(peer), 0);
    ::close(terminal);
    EXPECT_EQ(read("GOT.BIN"), data);
}

}  // namespace
