/*
 * Starts host programs and watches them. WinExec splits a command line on whitespace, maps the
 * first word through host_program to a lower-case file beside this program, and hands it with the
 * rest to start_process. start_process checks the file and an optional working folder, builds argv
 * and an environment carrying QX_CMDSHOW, and spawns the process. process_ended later reaps a
 * spawned child and can wait for it on a pidfd.
 */
#include "qxplat/exec.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace qxplat {

const std::string& program_file() {
    // Computed once, on the first call, and empty when the link cannot be read. readlink writes no
    // terminator, so the length n builds the string.
    static const std::string file = [] {
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }();
    return file;
}

std::string program_dir() {
    const std::string& p = program_file();
    if (p.empty()) return ".";
    size_t slash = p.rfind('/');
    // "/opt/q/app" gives "/opt/q", "/app" gives "/", and an empty path gives ".".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

namespace {

std::string host_program(const std::string& word) {
    // A word with a slash is used as is; otherwise "NOTEPAD.EXE" becomes <program_dir>/notepad.
    if (word.find('/') != std::string::npos) return word;
    std::string name = word;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return program_dir() + "/" + name;
}

}  // namespace

uint16_t WinExec(const char* cmdline, int show) {
    if (!cmdline) return 2;
    std::istringstream in(cmdline);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return 2;
    std::string prog = host_program(words[0]);
    words.erase(words.begin());
    return start_process(prog, words, show, nullptr);
}

uint16_t start_process(const std::string& path, const std::vector<std::string>& args, int show, int* process,
                       const std::string& folder) {
    struct stat st;
    // ENOTDIR, meaning a path part is not a folder, gives 3; every other stat failure gives 2.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOTDIR ? 3 : 2;
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return 2;
    if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return 3;
    std::string prog = path;
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    argv.push_back(prog.data());
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // The child gets this environment minus any QX_CMDSHOW entry, plus one carrying show, so it
    // sees exactly one.
    std::vector<std::string> envs;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "QX_CMDSHOW=", 11) != 0) envs.emplace_back(*e);
    envs.push_back("QX_CMDSHOW=" + std::to_string(show));
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid;
    int rc = ::posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // ENOMEM gives 8 and any other spawn error gives 2. Success gives 33, with the child's id
    // stored when process is not null.
    if (rc == ENOMEM) return 8;
    if (rc != 0) return 2;
    if (process) *process = int(pid);
    return 33;
}

bool process_ended(int process, uint32_t wait_ms) {
    if (process <= 0) return true;
    auto reaped = [process] {
        int status = 0;
        pid_t r;
        do r = ::waitpid(pid_t(process), &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        // waitpid gives the child's id once it is reaped and 0 while it runs. -1, as for an id
        // that is not this process's child, also counts as ended.
        return r != 0;
    };
    if (reaped()) return true;
    if (!wait_ms) return false;
    // A descriptor of the process that becomes readable when it ends.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(process), 0));
    // When pidfd_open fails there is no wait, and the second check gives the answer. poll's result
    // is not used; reaped decides.
    if (fd >= 0) {
        pollfd f{fd, POLLIN, 0};
        int r;
        do r = ::poll(&f, 1, int(wait_ms));
        while (r < 0 && errno == EINTR);
        ::close(fd);
    }
    return reaped();
}

// A double quote toggles quoting and is dropped, and spaces inside quotes stay. For example, a "b
// c" "" gives a, then b c, then an empty word.
std::vector<std::string> split_parameters(const char* text) {
    std::vector<std::string> words;
    if (!text) return words;
    std::string word;
    bool in_word = false, quoted = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (*p == ' ' && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word.push_back(*p);
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

}  // namespace qxplat
