// The main program's cost while idle on a desktop: qx30 on an X server of
// its own (Xvfb), waiting for a key in a program, its processor time over
// QX_BENCH_IDLE_SECONDS (10) printed as a share of one core. The program
// should sleep in its event wait, so the figure is near 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qx/lock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The pointers point into words' strings, so words must outlive the result and stay unchanged.
std::vector<char*> c_words(std::vector<std::string>& words) {
    std::vector<char*> v;
    for (std::string& w : words) v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

// The child's environment is this one's followed by extra_env; its standard streams go to
// /dev/null; an empty dir keeps the current folder. Returns -1 when spawning fails.
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env, const fs::path& dir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    auto a = c_words(argv);
    auto e = c_words(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Fields 14 and 15 of /proc/PID/stat are the user and system times in clock ticks. Parsing starts
// after the last ')', because the command name may hold spaces. For example, 150 + 50 ticks at 100
// per second gives 2.0 s; a stat that cannot be read gives 0.
double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Starts Xvfb on a free display; its number, or "" when it did not start.
std::string start_x(pid_t* pid) {
    // Xvfb writes its display number and a newline to the -displayfd descriptor once it is ready.
    int fds[2];
    if (::pipe(fds) != 0) return "";
    std::vector<std::string> words = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    auto a = c_words(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(pid, "Xvfb", &actions, nullptr, a.data(), environ) != 0) *pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Each character may take up to 30 s; a timeout, an error, end of file or the newline ends the
    // number.
    while (*pid > 0 && ::poll(&p, 1, 30000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(fds[0]);
    return number;
}

std::string own_folder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return fs::path(buf).parent_path().string();
}

}  // namespace

int main() {
    int seconds = 10;
    if (const char* s = std::getenv("QX_BENCH_IDLE_SECONDS"); s && std::atoi(s) > 0) seconds = std::atoi(s);
    pid_t xpid = -1;
    const std::string number = start_x(&xpid);
    if (number.empty()) {
        std::printf("skipped: Xvfb cannot start\n");
        // Xvfb may have started without sending a number; it is stopped before returning.
        if (xpid > 0) ::kill(xpid, SIGTERM), ::waitpid(xpid, nullptr, 0);
        return 0;
    }
    const std::string display = ":" + number;
    char tmpl[] = "/tmp/qx-idle-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;
    fs::create_directories(dir / "win");
    // The program from the overview, written into the folder that qx30 starts in.
    std::ofstream(dir / "IDLE.QXP") << "? \"Waiting\"\nWAIT k$\n";
    const std::string segment = "qxidle-" + std::to_string(::getpid());
    const std::string qx30 = (fs::path(own_folder()) / ".." / "qx30").string();
    // Unlike the harness's headless runs, this one draws through SDL on the Xvfb display; the lock
    // segment is named after this process.
    const pid_t qx = spawn({qx30, "IDLE.QXP"},
                           {"DISPLAY=" + display, "QX_DISPLAY=sdl", "QX_WINDIR=" + (dir / "win").string(),
                            "QX_RUNTIME_DIR=" + (dir / "run").string(), "QX_DRIVE_C=" + dir.string(),
                            "QX_LOCK_SEGMENT=" + segment},
                           dir);
    int rc = 1;
    if (qx > 0) {
        // Once the frame shows, the start is over after a moment.
        const pid_t look = spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quaxel$"},
                                 {"DISPLAY=" + display}, {});
        if (look > 0) ::waitpid(look, nullptr, 0);
        ::poll(nullptr, 0, 2000);
        // Only the processor time inside the measured span counts, not the start-up time before
        // it.
        const double before = cpu_seconds(qx);
        ::poll(nullptr, 0, seconds * 1000);
        const double used = cpu_seconds(qx) - before;
        // For example, 0.05 s used over 10 s prints 0.50%.
        std::printf("idle: %.2f%% of a core over %d s (%.3f s of processor time)\n", used * 100.0 / seconds,
                    seconds, used);
        ::kill(qx, SIGTERM);
        int st = 0;
        ::waitpid(qx, &st, 0);
        // rc is 0 only if qx30 exits with status 0 after SIGTERM.
        rc = WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : 1;
    }
    // Removed whether or not qx30 started.
    qxlock::remove_segment(segment);
    ::kill(xpid, SIGTERM);
    ::waitpid(xpid, nullptr, 0);
    std::error_code ec;
    // ec takes any error, so a failed removal does not throw.
    fs::remove_all(dir, ec);
    return rc;
}
