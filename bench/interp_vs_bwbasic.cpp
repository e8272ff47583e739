// The interpreter against bwbasic on one program: nested FOR loops, integer
// and floating arithmetic, string concatenation, MID$, LEN, INSTR and a
// WHILE loop, written once as a template and expanded for each dialect
// (ours: suffixed names and ?; bwbasic: plain names, PRINT and a closing
// SYSTEM). Both run as child processes (headless qx30 in a fresh folder of
// its own), each prints one checksum line, and the two checksums are
// compared as numbers. Sizes count the inner loop's steps (100,000 and
// 1,000,000: 10,000 and 100,000 outer loops; QX_BENCH_SIZES); rounds
// (QX_BENCH_ROUNDS, 3) alternate which goes first, and the medians of
// processor time and the peak memory are printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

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

}  // namespace

int main() {
    const int rounds = qxbench::rounds(3);
    const std::string qx30 = qxbench::qx30();
    const Dialect ours{"qx30",
                       {{"{I}", "i&%"}, {"{J}", "j%"}, {"{K}", "k%"}, {"{W}", "w%"}, {"{S}", "s!%"}, {"{T}", "t$"},
                        {"{P}", "?"}, {"{END}", "END\n"}}};
    const Dialect theirs{"bwbasic",
                         {{"{I}", "i"}, {"{J}", "j"}, {"{K}", "k"}, {"{W}", "w"}, {"{S}", "s"}, {"{T}", "t$"},
                          {"{P}", "PRINT"}, {"{END}", "SYSTEM\n"}}};
    qxbench::Scratch scratch("basic");

    std::printf("interpreter benchmark: medians of %d rounds of processor time; size: inner loop steps (outer "
                "loops x 10)\n",
                rounds);
    std::printf("%10s %-10s %9s %8s %9s %20s  %s\n", "size", "program", "seconds", "ratio", "peak MB", "checksum",
                "note");
    bool same = true;
    for (const long n : qxbench::sizes()) {
        const unsigned loops = unsigned(std::max(1L, n / 10));
        const std::string our_dir = scratch.fresh("qx"), their_dir = scratch.fresh("bw");
        std::ofstream(our_dir + "/BENCH.QXP") << expand(ours, loops);
        std::ofstream(their_dir + "/bench.bas") << expand(theirs, loops);
        setenv("QX_DRIVE_C", our_dir.c_str(), 1);
        std::vector<qxbench::Sample> a_runs, b_runs;
        qxbench::alternate(
            rounds, [&](int) { a_runs.push_back(qxbench::run(our_dir, {qx30, "BENCH.QXP"}, "")); },
            [&](int) { b_runs.push_back(qxbench::run(their_dir, {"bwbasic", "bench.bas"}, "")); });
        const qxbench::Sample a = qxbench::median_of(a_runs), b = qxbench::median_of(b_runs);
        const double ca = a.checksum.empty() ? NAN : std::strtod(a.checksum.c_str(), nullptr);
        const double cb = b.checksum.empty() ? NAN : std::strtod(b.checksum.c_str(), nullptr);
        std::printf("%10ld %-10s %9.3f %8s %9s %20.4f  %s\n", n, "qx30", a.cpu, "", qxbench::mb(a.peak_kb).c_str(), ca,
                    a.error.c_str());
        std::printf("%10s %-10s %9.3f %8s %9s %20.4f  %s\n", "", "bwbasic", b.cpu, qxbench::ratio(a.cpu, b.cpu).c_str(),
                    qxbench::mb(b.peak_kb).c_str(), cb, b.error.c_str());
        std::fflush(stdout);
        same = same && a.error.empty() && b.error.empty() && !std::isnan(ca) && !std::isnan(cb) &&
               std::fabs(ca - cb) <= 1e-9 * std::max(1.0, std::fabs(cb));
    }
    std::printf("ratio: qx30's time over bwbasic's (below 1: qx30 is faster)\nchecksums %s\n",
                same ? "agree" : "DIFFER");
    return same ? 0 : 1;
}
