// The harness of the benchmarks that compare whole programs or engines:
// each contestant runs as a child process of its own, and its processor
// time and its own peak memory are measured; rounds run ours and theirs in
// turn, the first of the two alternating; sizes run from 100,000 to
// 1,000,000 so growth shows; each benchmark works in a private folder with a
// lock segment of its own, both removed at the end.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qxbench {

struct Sample {
    double cpu = -1;    // seconds of processor time (user and system), the child's and its children's
    double wall = -1;   // seconds of wall time
    long peak_kb = -1;  // the largest resident set of the child or of any process it started; -1: unknown
    long end_kb = -1;   // the child's resident set as it ends; -1: unknown
    std::string checksum;
    std::string error;
};

namespace detail {

// A figure of a stopped process's status in kB (VmHWM, its largest resident
// set; VmRSS, its resident set now), -1 when unknown.
inline long status_kb(pid_t pid, const char* key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    const size_t n = std::strlen(key);
    for (std::string line; std::getline(f, line);)
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
    return -1;
}

inline long peak_of(pid_t pid) { return status_kb(pid, "VmHWM:"); }

// What the child of run() does before its exec, with system calls alone:
// it shares the benchmark's memory until then.
struct Start {
    const char* folder;
    const char* out;
    const char* in;
    const char* err;
    char* const* argv;
};

inline bool redirect(int to, const char* path, int flags) {
    const int fd = open(path, flags, 0644);
    if (fd < 0) return false;
    const bool ok = dup2(fd, to) == to;
    if (fd != to) close(fd);
    return ok;
}

inline int start_child(void* p) {
    const auto* a = static_cast<const Start*>(p);
    if (chdir(a->folder) != 0 || !redirect(1, a->out, O_WRONLY | O_CREAT | O_TRUNC) ||
        !redirect(0, a->in, O_RDONLY) || !redirect(2, a->err, O_WRONLY | O_CREAT | O_TRUNC))
        _exit(126);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);  // when refused, the peak stays unknown
    execvp(a->argv[0], a->argv);
    _exit(127);
}

}  // namespace detail

// Runs argv in folder with the given standard input (a file; empty:
// /dev/null), standard output into folder/out.txt and standard error into
// folder/err.txt. The processor time is the child's with its children's
// (wait4). The child shares the benchmark's memory until its exec (as
// posix_spawn does): a forked copy would charge the child for taking down
// the copy of the benchmark's pages at its exec, more the larger the
// benchmark. The peak memory is each process's own: exec keeps the count of
// the pages the child started with in its maximum (ru_maxrss), so the child
// is traced (it stops at its exec and at the exit of it and of every process
// it starts, nothing else), and the largest resident set of each is read
// while it exits. The text after CHECKSUM on standard output is kept.
inline Sample run(const std::string& folder, const std::vector<std::string>& argv, const std::string& input) {
    Sample s;
    const std::string out = folder + "/out.txt", err = folder + "/err.txt";
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    detail::Start start_info{folder.c_str(), out.c_str(), input.empty() ? "/dev/null" : input.c_str(), err.c_str(),
                             args.data()};
    std::vector<char> stack(256 * 1024);
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = clone(detail::start_child, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD,
                            &start_info);
    if (pid < 0) {
        s.error = "clone failed";
        return s;
    }
    int status = 0;
    struct rusage ru {};
    bool traced = false;
    for (;;) {
        struct rusage r {};
        const pid_t w = wait4(-1, &status, __WALL, &r);
        if (w < 0) {
            if (errno == EINTR) continue;
            s.error = "wait failed";
            return s;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (w == pid) {
                ru = r;
                break;
            }
            continue;  // a process the child started, reaped by the child
        }
        if (!WIFSTOPPED(status)) continue;
        const int sig = WSTOPSIG(status);
        const int event = status >> 16;
        int deliver = 0;
        if (w == pid && !traced && sig == SIGTRAP && event == 0) {
            // The stop after the child's exec: follow its exit and its children.
            traced = true;
            ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                   PTRACE_O_TRACEEXIT | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC |
                       PTRACE_O_EXITKILL);
        } else if (event == PTRACE_EVENT_EXIT) {
            const long kb = detail::peak_of(w);
            if (kb >= 0) s.peak_kb = std::max(s.peak_kb, kb);
            if (w == pid) s.end_kb = detail::status_kb(w, "VmRSS:");
        } else if (event != 0 || (sig == SIGSTOP && w != pid)) {
            // fork, vfork and exec events; a new child's first stop
        } else {
            deliver = sig;
        }
        ptrace(PTRACE_CONT, w, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    if (!traced) s.peak_kb = s.end_kb = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        s.error = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "not found" : "failed";
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);) {
        const size_t at = line.find("CHECKSUM");
        if (at == std::string::npos) continue;
        std::string v = line.substr(at + 8);
        v.erase(std::remove(v.begin(), v.end(), ' '), v.end());
        s.checksum = v;
    }
    return s;
}

// The whole standard output of the last run in folder.
inline std::string output_of(const std::string& folder) {
    std::ifstream f(folder + "/out.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string own_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    return buf;
}

inline std::string own_folder() {
    const std::string p = own_path();
    return p.empty() ? "." : std::filesystem::path(p).parent_path().string();
}

// The main program beside the benchmark programs.
inline std::string qx30() {
    return (std::filesystem::path(own_folder()) / ".." / "qx30").lexically_normal().string();
}

// A private folder /tmp/qxbench-TAG-XXXXXX for a headless main program: its
// Windows directory, running-copies folder and drive C:, and a lock segment
// of its own. Both the folder (unless QX_BENCH_KEEP is set) and the segment
// are removed when the object ends.
class Scratch {
public:
    explicit Scratch(const std::string& tag) {
        std::string pattern = "/tmp/qxbench-" + tag + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root_ = pattern;
        segment_ = "qxbench-" + tag + "-" + std::to_string(getpid());
        std::filesystem::create_directories(root_ + "/win");
        setenv("QX_WINDIR", (root_ + "/win").c_str(), 1);
        setenv("QX_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("QX_DRIVE_C", root_.c_str(), 1);
        setenv("QX_LOCK_SEGMENT", segment_.c_str(), 1);
        setenv("QX_DISPLAY", "headless", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    ~Scratch() {
        shm_unlink(("/" + segment_).c_str());
        std::error_code ec;
        if (!std::getenv("QX_BENCH_KEEP")) std::filesystem::remove_all(root_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& root() const { return root_; }
    // A new empty folder under the root.
    std::string fresh(const std::string& name) const {
        const std::string d = root_ + "/" + name;
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        return d;
    }

private:
    std::string root_, segment_;
};

// QX_BENCH_ROUNDS, else the benchmark's own count.
inline int rounds(int fallback) {
    const char* e = std::getenv("QX_BENCH_ROUNDS");
    return e && std::atoi(e) > 0 ? std::min(std::atoi(e), 99) : fallback;
}

// The sizes to run: QX_BENCH_SIZES (numbers separated by commas or blanks),
// else QX_BENCH_RECORDS alone, else 100,000 and 1,000,000.
inline std::vector<long> sizes() {
    std::vector<long> v;
    if (const char* e = std::getenv("QX_BENCH_SIZES")) {
        std::string s = e;
        std::replace(s.begin(), s.end(), ',', ' ');
        std::istringstream words(s);
        for (long n; words >> n;)
            if (n > 0) v.push_back(n);
    }
    if (v.empty())
        if (const char* e = std::getenv("QX_BENCH_RECORDS"))
            if (std::atol(e) > 0) v.push_back(std::atol(e));
    if (v.empty()) v = {100000, 1000000};
    return v;
}

// Each round runs ours and theirs, ours first in even rounds and theirs
// first in odd ones, so a change of load falls on both alike.
template <typename Ours, typename Theirs>
void alternate(int rounds, Ours&& ours, Theirs&& theirs) {
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            ours(r);
            theirs(r);
        } else {
            theirs(r);
            ours(r);
        }
    }
}

inline double median(std::vector<double> v) {
    if (v.empty()) return -1;
    for (double x : v)
        if (x < 0) return -1;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The sample of median processor time, with the largest peak of all and any
// run's error.
inline Sample median_of(std::vector<Sample> runs) {
    if (runs.empty()) return {};
    std::string error;
    long peak = -1;
    for (const Sample& s : runs) {
        if (!s.error.empty()) error = s.error;
        peak = std::max(peak, s.peak_kb);
    }
    std::sort(runs.begin(), runs.end(), [](const Sample& a, const Sample& b) { return a.cpu < b.cpu; });
    Sample m = runs[runs.size() / 2];
    m.peak_kb = peak;
    if (!error.empty()) m.error = error;
    return m;
}

// "12.3" megabytes, or "n/a".
inline std::string mb(long kb) {
    if (kb < 0) return "n/a";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", double(kb) / 1024.0);
    return b;
}

// ours / theirs with two decimals, or "-".
inline std::string ratio(double ours, double theirs) {
    if (ours < 0 || theirs <= 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", ours / theirs);
    return b;
}

}  // namespace qxbench
