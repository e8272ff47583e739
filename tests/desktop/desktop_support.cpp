/*
 * Runs the program under test on one Xvfb server shared by every test in the process and checks
 * what it draws. XServer::get starts the server once, or keeps the reason it could not, and
 * screen() reads its framebuffer file into a Surface. Process spawns the program with DISPLAY set
 * to that server and its output sent to files in the test folder, and reaps it in wait(). xdo and
 * close_host_window act on the screen, and shows polls it until it matches a golden PNG, or
 * records a new golden when QX_UPDATE_GOLDEN is set. DesktopTest::SetUp must get the server before
 * anything runs and skips the test without one.
 */
#include "desktop_support.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "qx/lock.h"

extern char** environ;

namespace desktop {

namespace fs = std::filesystem;

namespace {

// Waits ms for nothing but the time between two looks at a condition.
void pause_ms(int ms) {
    ::poll(nullptr, 0, ms);
}

// The pointers point into the strings' own buffers, so words must outlive the result and stay
// unchanged. The null entry at the end is the terminator posix_spawn expects.
std::vector<char*> c_argv(std::vector<std::string>& words) {
    std::vector<char*> v;
    for (std::string& w : words) v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

// The environment of this process with the changes (an empty value removes).
std::vector<std::string> environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        // A string with no '=' gives npos here, and substr then takes the whole string as the
        // name.
        const std::string name = s.substr(0, s.find('='));
        // Names given in changes are dropped from the copy first, so each one appears at most
        // once; e.g. {"QX_DISPLAY": ""} leaves no QX_DISPLAY at all.
        if (!changes.count(name)) env.push_back(s);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

// Bytes 00 00 01 00 give 256.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

fs::path golden_path(const std::string& name) {
    return qxtest::data_dir() / "desktop" / (name + ".png");
}

// Keeps a picture of a failure where the developer can look at it.
std::string keep_failure(const qxplat::Surface& s, const std::string& name) {
    // The counter keeps several failures in one process apart, and the pid keeps processes apart.
    static int n = 0;
    const fs::path p = fs::temp_directory_path() / ("qx-desktop-" + name + "-" + std::to_string(::getpid()) +
                                                    "-" + std::to_string(++n) + ".png");
    return qxplat::save_png(s, p.string()) ? p.string() : std::string("(not written)");
}

size_t differing(const qxplat::Surface& a, const qxplat::Surface& b) {
    // A failed or mismatched read counts as all pixels differing, so it never passes as equal.
    if (a.width != b.width || a.height != b.height) return size_t(-1);
    const uint32_t *p = a.px.data(), *q = b.px.data();
    size_t n = 0;
    // Only the low 24 bits are compared: 0xFF112233 and 0x00112233 count as the same pixel.
    for (size_t i = 0, all = a.px.size(); i < all; ++i) n += ((p[i] ^ q[i]) & 0xFFFFFFu) != 0;
    return n;
}

}  // namespace

XServer* XServer::get(std::string* why) {
    static std::unique_ptr<XServer> server;
    static std::string reason;
    // The first outcome is cached either way. A failure keeps its reason, so later calls return
    // null at once instead of trying to start a second server.
    if (server || !reason.empty()) {
        *why = reason;
        return server.get();
    }
    auto s = std::unique_ptr<XServer>(new XServer);
    char tmpl[] = "/tmp/qx-xvfb-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        *why = reason = "no folder for the framebuffer";
        return nullptr;
    }
    s->fbdir_ = tmpl;
    int fds[2];
    if (::pipe(fds) != 0) {
        *why = reason = "no pipe";
        return nullptr;
    }
    // The server picks a free display number and writes it when it is ready.
    std::vector<std::string> words = {
        "Xvfb",        "-displayfd", std::to_string(fds[1]), "-screen",   "0",
        "1024x768x24", "-fbdir",     s->fbdir_.string(),     "-nocursor", "-nolisten",
        "tcp",         "-noreset"};
    auto argv = c_argv(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child drops the read end. The parent closes the write end below, so an Xvfb that exits
    // without writing ends the read with end of file.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&s->pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        *why = reason = std::string("Xvfb cannot start: ") + std::strerror(rc);
        return nullptr;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one byte at a time until a newline, end of file or 30 s without a byte. A server that
    // writes nothing leaves number empty.
    while (::poll(&p, 1, 30000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty()) {
        *why = reason = "Xvfb did not start";
        return nullptr;
    }
    s->display_ = ":" + number;
    server = std::move(s);
    *why = "";
    return server.get();
}

XServer::~XServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    // The error_code keeps a failed removal from throwing inside a destructor.
    fs::remove_all(fbdir_, ec);
}

// The framebuffer file is an X window dump: a big-endian header, a colour
// map, then the pixels in the server's byte order.
bool XServer::screen(qxplat::Surface* out) const {
    // Xvfb writes this file into the folder given by -fbdir.
    std::ifstream f(fbdir_ / "Xvfb_screen0", std::ios::binary);
    std::vector<uint8_t> head(100);
    if (!f.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()))) return false;
    const uint32_t header = be32(&head[0]), width = be32(&head[16]), height = be32(&head[20]);
    const uint32_t order = be32(&head[28]), bpp = be32(&head[44]), stride = be32(&head[48]);
    const uint32_t colours = be32(&head[76]);
    // Only 32-bit pixels are read. The size limits bound the buffer, and stride must hold a full
    // row.
    if (bpp != 32 || width > 8192 || height > 8192 || stride < width * 4) return false;
    // Skips the header and then the colour map, which has 12 bytes per entry.
    f.seekg(std::streamoff(header) + std::streamoff(colours) * 12);
    out->width = int32_t(width);
    out->height = int32_t(height);
    out->px.resize(size_t(width) * height);
    // A row is read whole, stride included; words past width are padding and are ignored.
    std::vector<uint32_t> row(stride / 4);
    uint32_t* to = out->px.data();
    for (uint32_t y = 0; y < height; ++y, to += width) {
        if (!f.read(reinterpret_cast<char*>(row.data()), std::streamsize(stride))) return false;
        const uint32_t* from = row.data();
        // 0x00RRGGBB on the server (this host's byte order, or the other),
        // 0x00BBGGRR in the program.
        if (order == 0)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t v = from[x];
                // Red and blue change places: 0x00112233 becomes 0x00332211.
                to[x] = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
            }
        else
            for (uint32_t x = 0; x < width; ++x) {
                // For the other byte order, each word is swapped first and then treated as above.
                const uint32_t v = __builtin_bswap32(from[x]);
                to[x] = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
            }
    }
    return true;
}

Process::Process(const XServer& x, const fs::path& dir, const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env)
    : dir_(dir) {
    std::map<std::string, std::string> changes = env;
    changes["DISPLAY"] = x.display();
    // Unless the test gives QX_DISPLAY, its empty value removes any inherited one.
    if (!changes.count("QX_DISPLAY")) changes["QX_DISPLAY"] = "";
    // The host's libraries keep caches for the process's life.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Appends to what is already set: "a=1" becomes "a=1:detect_leaks=0", and unset or empty
    // becomes "detect_leaks=0".
    changes["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    std::vector<std::string> env_words = environment(changes);
    auto envp = c_argv(env_words);
    // A copy, because c_argv needs strings it can point into.
    std::vector<std::string> words = argv;
    auto args = c_argv(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Each start truncates the previous run's output, which out() and err() then read.
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The program runs in the test folder, so relative names such as "MNYES.QXP" resolve there.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // posix_spawn does not search PATH, so words[0] must be a path. A failure leaves pid_ at -1.
    if (posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // If pidfd_open fails, pidfd_ is -1 and wait() falls back to polling waitpid.
    if (pid_ > 0) pidfd_ = int(::syscall(SYS_pidfd_open, pid_, 0));
}

Process::~Process() {
    // A program still running at the end of a test is killed and reaped, so none outlives its
    // test.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
}

// Returns the exit status, or -1 for no process, a timeout or a death by signal. After the first
// reap the status is cached, so a second call returns the same value without touching the pid
// again.
int Process::wait(int timeout_ms) {
    if (pid_ <= 0) return -1;
    if (!ended_) {
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0) return -1;
        } else {
            // WNOWAIT looks for the exit without reaping, in 10 ms steps, leaving the reap to the
            // call below.
            for (int waited = 0; waited < timeout_ms && ::waitpid(pid_, nullptr, WNOHANG | WNOWAIT) == 0;
                 waited += 10)
                pause_ms(10);
        }
        int st = 0;
        // Reaps without blocking; a child not yet ended gives -1 and ended_ stays false.
        if (::waitpid(pid_, &st, WNOHANG) != pid_) return -1;
        ended_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return status_;
}

double Process::cpu_seconds() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces, so parsing starts after the last ')'. The
    // +2 skips ") ", and field 3, the state, comes next.
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // utime and stime are in clock ticks: 250 ticks at 100 per second give 2.5 s.
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

void Process::signal(int sig) const {
    // Once reaped, the pid is never signalled again.
    if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

std::string Process::out() const {
    std::ifstream f(dir_ / "stdout.txt");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Process::err() const {
    std::ifstream f(dir_ / "stderr.txt");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool xdo(const XServer& x, const std::string& args) {
    // The args pass through a shell, so quotes in them, as in "type '? 6 * 7'", are shell quoting.
    // Only exit status 0 counts as success.
    return qxtest::run_command("DISPLAY=" + x.display() + " xdotool " + args + " 2>&1") == 0;
}

std::string move(At a) {
    return "mousemove " + std::to_string(a.x) + " " + std::to_string(a.y);
}

std::string click(At a) {
    return move(a) + " click 1";
}

void to_idle(const XServer& x) {
    // ASSERT_TRUE in a void helper returns from the helper only. The failure is recorded, but the
    // caller's following lines still run.
    ASSERT_TRUE(shows(x, "start"));
    ASSERT_TRUE(xdo(x, click({515, 352})));  // the box's OK
    ASSERT_TRUE(shows(x, "idle"));
}

bool close_host_window(const XServer& x) {
    std::string id;
    // Matches the window whose title is exactly "Quaxel".
    if (qxtest::run_command("DISPLAY=" + x.display() + " xdotool search --name '^Quaxel$' 2>/dev/null",
                            &id) != 0)
        return false;
    // strtoul stops at the first newline, so with several matches the first id is used, and
    // unparsable output gives 0.
    const Window window = std::strtoul(id.c_str(), nullptr, 10);
    // The X library as the desktop window's own library loads it.
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    if (!window || !lib) return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
    auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(lib, "XInternAtom"));
    auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(lib, "XSendEvent"));
    auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(lib, "XSync"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XCloseDisplay"));
    if (!open || !atom || !send || !sync || !close) return false;
    Display* d = open(x.display().c_str());
    if (!d) return false;
    XEvent e{};
    // The same WM_DELETE_WINDOW message a window manager sends when its close button is used.
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(atom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = send(d, window, False, NoEventMask, &e) != 0;
    // Flushes the event to the server before the connection closes.
    sync(d, False);
    close(d);
    return sent;
}

::testing::AssertionResult shows(const XServer& x, const std::string& name, int timeout_ms) {
    const fs::path golden = golden_path(name);
    qxplat::Surface now;
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        // The picture once the screen has changed since the last one and
        // then not changed for a second.
        static qxplat::Surface previous;
        qxplat::Surface last;
        bool moved = false;
        // Waits until the screen differs from the last recorded golden and then stays unchanged
        // for 50 looks of 20 ms (one second), or until the timeout.
        for (int same = 0, waited = 0; !(moved && same >= 50) && waited < timeout_ms; waited += 20) {
            pause_ms(20);
            if (!x.screen(&now)) continue;
            same = differing(now, last) == 0 ? same + 1 : 0;
            // The server's screen is black until the program's window shows.
            const bool blank = std::all_of(now.px.begin(), now.px.end(), [](uint32_t p) { return p == 0; });
            // A black screen never counts as a change, so a golden is not taken before the window
            // shows.
            if (!blank && differing(now, previous) != 0) moved = true;
            last = now;
        }
        // previous is kept across calls, so each golden must differ from the one before it.
        previous = now;
        if (!qxplat::save_png(now, golden.string()))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    qxplat::Surface want;
    if (!qxplat::load_png(golden.string(), &want))
        return ::testing::AssertionFailure() << "cannot read " << golden;
    // Stays at the maximum if the screen was never read, and that value is then reported.
    size_t diff = size_t(-1);
    for (int waited = 0;; waited += 50) {
        // At least one look is made even with a zero timeout. A match must be exact in every
        // pixel.
        if (x.screen(&now) && (diff = differing(now, want)) == 0) return ::testing::AssertionSuccess();
        if (waited >= timeout_ms) break;
        pause_ms(50);
    }
    return ::testing::AssertionFailure()
           << name << ": " << diff << " pixels differ; the screen is in " << keep_failure(now, name);
}

void DesktopTest::SetUp() {
    TempDirTest::SetUp();
    std::string why;
    x_ = XServer::get(&why);
    // GTEST_SKIP ends SetUp and skips the test body; segment_ stays empty for TearDown.
    if (!x_) GTEST_SKIP() << why;
    std::random_device rd;
    // The pid and a random value keep the lock segments of concurrent runs apart.
    segment_ = "qxdesk-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    ::setenv("QX_LOCK_SEGMENT", segment_.c_str(), 1);
    ::setenv("QX_RUNTIME_DIR", (dir() / "run").c_str(), 1);
    ::setenv("QX_WINDIR", (dir() / "win").c_str(), 1);
    ::setenv("QX_DRIVE_C", dir().c_str(), 1);
    // These are set for this process and reach the program because environment() copies environ.
    // Unsetting these keeps the caller's shell from changing the tests.
    for (const char* v : {"QX_ANSWERS", "QXLOCAL", "QX_SINGLEUSER", "QX_CLOCK", "QX_CMDSHOW"}) ::unsetenv(v);
    fs::create_directories(dir() / "win");
    // Each test starts with the pointer where a new server puts it, whatever
    // an earlier test in this process left under it.
    xdo(*x_, "mousemove 512 384");
}

void DesktopTest::TearDown() {
    // Only a segment this SetUp named is removed.
    if (!segment_.empty()) qxlock::remove_segment(segment_);
    TempDirTest::TearDown();
}

fs::path DesktopTest::source_root() const {
    return fs::absolute(qxtest::data_dir()).parent_path().parent_path();
}

// Binary mode writes the text byte for byte, replacing any earlier file.
void DesktopTest::write(const std::string& name, const std::string& text) const {
    std::ofstream(dir() / name, std::ios::binary) << text;
}

std::string DesktopTest::read(const std::string& name) const {
    std::ifstream f(dir() / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Process DesktopTest::start(const std::vector<std::string>& words,
                           const std::map<std::string, std::string>& env) {
    std::vector<std::string> argv = {(qxtest::bin_dir() / "qx30").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return Process(*x_, dir(), argv, env);
}

::testing::AssertionResult DesktopTest::file_holds(const std::string& name, const std::string& text,
                                                   int timeout_ms) const {
    const auto t0 = std::chrono::steady_clock::now();
    for (;;) {
        std::error_code ec;
        // Polls every 50 ms, so a file written in pieces passes once the text is complete.
        if (fs::exists(dir() / name, ec) && read(name).find(text) != std::string::npos)
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(timeout_ms))
            return ::testing::AssertionFailure() << name << " does not hold \"" << text << "\"";
        pause_ms(50);
    }
}

void DesktopTest::end_with(Process& p, int sig) {
    // Read before the signal, while the process's /proc entry still exists; after the reap it is
    // gone.
    const double cpu = p.cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    p.signal(sig);
    const int status = p.wait(60000);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("signal %d ended the program in %.0f ms (%.2f s of processor time in all)\n", sig, ms, cpu);
    // The program must handle the signal and exit normally with status 0.
    EXPECT_EQ(status, 0) << p.err();
}

}  // namespace desktop
