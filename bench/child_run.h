// Child runs of the benchmarks that compare whole programs: one program in
// a folder of its own, its processor time and peak memory alone, and the
// text after its CHECKSUM.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qxbench {

struct Sample {
    double cpu = -1;   // seconds of processor time
    long peak_kb = 0;  // largest resident set
    std::string checksum;
    std::string error;
};

// Runs argv in folder with the given standard input; the processor time and
// peak memory of that child alone, and the text after CHECKSUM.
inline Sample run(const std::string& folder, const std::vector<std::string>& argv, const std::string& input) {
    Sample s;
    const std::string out = folder + "/out.txt";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
        if (!std::freopen(input.empty() ? "/dev/null" : input.c_str(), "r", stdin)) _exit(126);
        if (!std::freopen((folder + "/err.txt").c_str(), "w", stderr)) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) < 0) {
        s.error = "wait failed";
        return s;
    }
    s.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    s.peak_kb = ru.ru_maxrss;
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

inline std::string own_folder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return std::filesystem::path(buf).parent_path().string();
}

}  // namespace qxbench
