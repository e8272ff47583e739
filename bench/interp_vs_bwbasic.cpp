// The interpreter against bwbasic on one program: nested FOR loops, integer
// and floating arithmetic, string concatenation, MID$, LEN, INSTR and a
// WHILE loop, written once as a template and expanded for each dialect
// (ours: suffixed names and ?; bwbasic: plain names, PRINT and a closing
// SYSTEM). Both run in one go as child processes (headless qx30 in a fresh
// folder of its own), each prints one checksum line, and the two checksums
// are compared as numbers. QX_BENCH_LOOPS sets the outer loop count (20000).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The template: {I} {J} {K} {W} {S} {T} name the variables, {P} prints,
// {END} ends the program.
const char kTemplate[] =
    "{S} = 0\n"
    "{T} = \"\"\n"
    "FOR {I} = 1 TO {N}\n"
    "  FOR {J} = 1 TO 10\n"
    "    {K} = ({I} * {J}) MOD 7\n"
    "    {S} = {S} + {K} * 0.5 + {J} / 4\n"
    "  NEXT {J}\n"
    "  {T} = {T} + CHR$(65 + {I} MOD 26)\n"
    "  IF LEN({T}) > 50 THEN {T} = MID$({T}, 10)\n"
    "  {S} = {S} + INSTR({T}, \"K\") + LEN({T})\n"
    "  {W} = 0\n"
    "  WHILE {W} < 5\n"
    "    {W} = {W} + 1\n"
    "    {S} = {S} + {W}\n"
    "  WEND\n"
    "NEXT {I}\n"
    "{P} \"CHECKSUM \"; {S}\n"
    "{END}";

struct Dialect {
    const char* name;
    std::vector<std::pair<std::string, std::string>> words;
};

std::string expand(const Dialect& d, unsigned loops) {
    std::string text = kTemplate;
    auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    };
    for (const auto& [from, to] : d.words) replace(from, to);
    replace("{N}", std::to_string(loops));
    return text;
}

struct Result {
    double seconds = -1;
    double checksum = NAN;
    std::string error;
};

// Runs a command in a folder with standard output into a file; the time and
// the number after CHECKSUM.
Result run(const std::string& folder, const std::vector<std::string>& argv) {
    Result r;
    const std::string out = folder + "/out.txt";
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
        if (!std::freopen("/dev/null", "r", stdin)) _exit(126);
        if (!std::freopen((folder + "/err.txt").c_str(), "w", stderr)) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.error = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "not found" : "failed";
    }
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);) {
        const size_t at = line.find("CHECKSUM");
        if (at != std::string::npos) r.checksum = std::strtod(line.c_str() + at + 8, nullptr);
    }
    if (std::isnan(r.checksum) && r.error.empty()) r.error = "no checksum";
    return r;
}

std::string own_folder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return std::filesystem::path(buf).parent_path().string();
}

}  // namespace

int main() {
    const char* env = std::getenv("QX_BENCH_LOOPS");
    const unsigned loops = env && std::atoi(env) > 0 ? static_cast<unsigned>(std::atoi(env)) : 20000;
    const std::string qx30 = (std::filesystem::path(own_folder()) / ".." / "qx30").string();

    const Dialect ours{"qx30",
                       {{"{I}", "i&%"}, {"{J}", "j%"}, {"{K}", "k%"}, {"{W}", "w%"}, {"{S}", "s!%"}, {"{T}", "t$"},
                        {"{P}", "?"}, {"{END}", "END\n"}}};
    const Dialect theirs{"bwbasic",
                         {{"{I}", "i"}, {"{J}", "j"}, {"{K}", "k"}, {"{W}", "w"}, {"{S}", "s"}, {"{T}", "t$"},
                          {"{P}", "PRINT"}, {"{END}", "SYSTEM\n"}}};

    char pattern[] = "/tmp/qxbench-basic-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    const std::string our_dir = root + "/qx", their_dir = root + "/bw";
    std::filesystem::create_directories(our_dir + "/win");
    std::filesystem::create_directories(their_dir);
    std::ofstream(our_dir + "/BENCH.QXP") << expand(ours, loops);
    std::ofstream(their_dir + "/bench.bas") << expand(theirs, loops);

    // A headless run of its own: settings, run-time files and locks in the folder.
    setenv("QX_WINDIR", (our_dir + "/win").c_str(), 1);
    setenv("QX_RUNTIME_DIR", (our_dir + "/run").c_str(), 1);
    setenv("QX_DRIVE_C", our_dir.c_str(), 1);
    setenv("QX_LOCK_SEGMENT", ("qxbench-basic-" + std::to_string(getpid())).c_str(), 1);
    unsetenv("DISPLAY");

    const Result a = run(our_dir, {qx30, "BENCH.QXP"});
    const Result b = run(their_dir, {"bwbasic", "bench.bas"});

    std::printf("interpreter benchmark: %u outer loops\n", loops);
    std::printf("%-10s %10s %20s  %s\n", "program", "seconds", "checksum", "note");
    std::printf("%-10s %10.3f %20.4f  %s\n", "qx30", a.seconds, a.checksum, a.error.c_str());
    std::printf("%-10s %10.3f %20.4f  %s\n", "bwbasic", b.seconds, b.checksum, b.error.c_str());
    const bool same = !std::isnan(a.checksum) && !std::isnan(b.checksum) &&
                      std::fabs(a.checksum - b.checksum) <= 1e-9 * std::max(1.0, std::fabs(b.checksum));
    std::printf("checksums %s\n", same ? "agree" : "DIFFER");
    if (a.error.empty() && b.error.empty() && b.seconds > 0)
        std::printf("ratio qx30/bwbasic: %.2f\n", a.seconds / b.seconds);
    std::filesystem::remove_all(root);
    return same ? 0 : 1;
}
