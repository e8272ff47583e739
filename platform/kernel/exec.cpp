#include "qxplat/exec.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace qxplat {

std::string program_dir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string p(buf);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

namespace {

std::string host_program(const std::string& word) {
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
    struct stat st;
    if (::stat(prog.c_str(), &st) != 0) return errno == ENOTDIR ? 3 : 2;
    if (!S_ISREG(st.st_mode) || ::access(prog.c_str(), X_OK) != 0) return 2;

    std::vector<char*> argv;
    argv.push_back(prog.data());
    for (size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].data());
    argv.push_back(nullptr);

    std::vector<std::string> envs;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "QX_CMDSHOW=", 11) != 0) envs.emplace_back(*e);
    envs.push_back("QX_CMDSHOW=" + std::to_string(show));
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid;
    int rc = ::posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (rc == ENOMEM) return 8;
    if (rc != 0) return 2;
    return 33;
}

}  // namespace qxplat
