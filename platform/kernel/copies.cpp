// The registry of this user's running copies: one file per live process in
// <runtime dir>/copies, named by the process id, holding three lines: the
// registration time (nanoseconds), the instance number and the user name.
// A process that ended is recognised by its id no longer running or running
// with another start time.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "qxplat/kernel.h"

namespace qxplat {

namespace {

// A folder that exists (made when missing), belongs to this user alone and
// is no link.
bool private_folder(const std::string& path, uid_t uid = ::geteuid()) {
    // Any lstat failure other than ENOENT is refused, and a missing folder is made with mode 0700
    // and looked at again. lstat does not follow links, so a link at path fails the S_ISDIR test.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(path.c_str(), &st) != 0) return false;
    }
    // The folder must be owned by uid and give no permission bit to group or others: mode 0700
    // passes and 0750 fails.
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 0077) == 0;
}

// The start time of a process (clock ticks since boot), 0 when it is gone.
unsigned long long start_time(int pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    size_t len = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text + len, sizeof text - 1 - len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        len += size_t(n);
        if (len == sizeof text - 1) break;
    }
    ::close(fd);
    text[len] = 0;
    // The command name in parentheses may itself hold ')' or spaces, so the last ')' ends it.
    // close + 2 skips that ')' and the space after it.
    const char* close = std::strrchr(text, ')');
    if (!close || size_t(close - text) + 2 > len) return 0;
    const char* p = close + 2;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    // Fields after the name: state is field 3; the start time is field 22.
    for (int i = 3; i < 22; ++i) {
        while (space(*p)) ++p;
        if (!*p) return 0;
        while (*p && !space(*p)) ++p;
    }
    while (space(*p)) ++p;
    // A missing digit where field 22 should be means the text was cut short, and the process
    // counts as gone.
    if (*p < '0' || *p > '9') return 0;
    return std::strtoull(p, nullptr, 10);
}

// Empty when the runtime folder is unusable, or when its copies subfolder fails the same
// private-folder check.
std::string copies_dir() {
    std::string base = runtime_dir();
    if (base.empty()) return "";
    std::string dir = base + "/copies";
    return private_folder(dir) ? dir : "";
}

// started holds the process start time (the file's first line) and registered the wall-clock
// nanoseconds (the second). Liveness compares the first, and ranking uses the second.
struct Entry {
    unsigned long long started = 0;
    unsigned long long registered = 0;
    RunningCopy copy;
};

// False when the file cannot be opened, has fewer than three lines or has an instance above
// 0xFFFF. Text that is not a number reads as 0, and the user name is cut to 64 bytes.
bool read_entry(const std::string& path, int pid, Entry* e) {
    std::ifstream f(path);
    if (!f) return false;
    std::string line;
    if (!std::getline(f, line)) return false;
    e->started = std::strtoull(line.c_str(), nullptr, 10);
    if (!std::getline(f, line)) return false;
    e->registered = std::strtoull(line.c_str(), nullptr, 10);
    if (!std::getline(f, line)) return false;
    unsigned long n = std::strtoul(line.c_str(), nullptr, 10);
    if (n > 0xFFFF) return false;
    e->copy.instance = uint16_t(n);
    std::getline(f, e->copy.user);
    if (e->copy.user.size() > 64) e->copy.user.resize(64);
    e->copy.pid = pid;
    return true;
}

}  // namespace

// QX_RUNTIME_DIR is taken as given and XDG_RUNTIME_DIR only when it is absolute. The result is
// empty unless the folder passes private_folder for the effective user.
std::string runtime_dir() {
    std::string dir;
    const uid_t uid = ::geteuid();
    if (const char* d = std::getenv("QX_RUNTIME_DIR"); d && *d) {
        dir = d;
    } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x == '/') {
        dir = std::string(x) + "/quaxel";
    } else {
        dir = "/tmp/quaxel-" + std::to_string(uid);
    }
    return private_folder(dir, uid) ? dir : "";
}

bool register_running_copy(const std::string& user, uint16_t instance) {
    std::string dir = copies_dir();
    if (dir.empty()) return false;
    int pid = ::getpid();
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    unsigned long long now = (unsigned long long)ts.tv_sec * 1000000000ull + (unsigned long long)ts.tv_nsec;
    std::string path = dir + "/" + std::to_string(pid);
    // Writing under a .new name and then renaming means a reader sees either no file or a whole
    // one. The rename also replaces an older file of the same process id.
    std::string tmp = path + ".new";
    {
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        std::string text = std::to_string(start_time(pid)) + "\n" + std::to_string(now) + "\n" +
                           std::to_string(instance) + "\n" + user + "\n";
        // A short write counts as failure, and the temporary file is removed.
        bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        if (!ok) {
            ::unlink(tmp.c_str());
            return false;
        }
    }
    return ::rename(tmp.c_str(), path.c_str()) == 0;
}

void unregister_running_copy() {
    std::string dir = copies_dir();
    if (!dir.empty()) ::unlink((dir + "/" + std::to_string(::getpid())).c_str());
}

bool previous_running_copy(RunningCopy* out) {
    std::string dir = copies_dir();
    if (dir.empty()) return false;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    int self = ::getpid();
    bool found = false;
    Entry best;
    while (struct dirent* de = ::readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(de->d_name, &end, 10);
        // Names that are not plain decimal numbers, such as a leftover .new file, are skipped and
        // left in place; so is this process's own entry.
        if (*end || pid <= 0 || pid == self) continue;
        std::string path = dir + "/" + de->d_name;
        Entry e;
        // kill with signal 0 succeeding, or failing with EPERM, shows that some process has that
        // id. An equal start time shows it is the registered process and not a later one that
        // reused the id.
        bool alive = read_entry(path, int(pid), &e) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM) &&
                     start_time(int(pid)) == e.started;
        if (!alive) {
            ::unlink(path.c_str());
            continue;
        }
        // The latest registration wins: entries registered at 5 ns and 9 ns give the one at 9 ns.
        if (!found || e.registered > best.registered) best = e, found = true;
    }
    ::closedir(d);
    if (found && out) *out = best.copy;
    return found;
}

}  // namespace qxplat
