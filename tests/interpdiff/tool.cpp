// interp_diff: the differential check run by hand (scripts/interp-diff).
//
//   interp_diff [--seconds N] [--programs N] [--seed S] [--batch N]
//               [--threads N] [--findings DIR]
//   interp_diff --write DIR [--seed S] [--batch N]
//
// Checks generated programs from seed S on (1 when not given) until N
// seconds passed or N programs ran, and writes each finding, cut down, to
// DIR/finding-<first seed>.txt. Ends with status 1 when it found anything.
// With --write, writes the batch of seed S into DIR as the check runs it
// (run it there with "qx30 P0001.QXP").
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "differ.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    double seconds = 0;
    size_t programs = 0;
    qxdiff::CheckOptions o;
    fs::path findings = "interp-diff-findings";
    fs::path write;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--seconds") seconds = std::atof(v);
        else if (k == "--programs") programs = std::strtoull(v, nullptr, 10);
        else if (k == "--seed") o.first_seed = std::strtoull(v, nullptr, 10);
        else if (k == "--batch") o.batch = std::max<size_t>(1, std::strtoull(v, nullptr, 10));
        else if (k == "--threads") o.threads = static_cast<unsigned>(std::max(1, std::atoi(v)));
        else if (k == "--findings") findings = v;
        else if (k == "--write") write = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    if (!write.empty()) {
        qxdiff::write_batch(write, qxdiff::generate_batch(o.first_seed, o.batch));
        return 0;
    }
    if (!seconds && !programs) seconds = 60;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 2;
    self[n] = 0;
    o.qx30 = fs::path(self).parent_path().parent_path() / "qx30";
    char work[] = "/tmp/qx-interp-diff-XXXXXX";
    if (!::mkdtemp(work)) return 2;
    o.work = work;
    const auto start = std::chrono::steady_clock::now();
    size_t reported = 0;
    o.go_on = [&](size_t done) {
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done >= reported + 1000) {
            reported = done;
            std::fprintf(stderr, "%zu programs, %.0f s\n", done, spent);
        }
        return !seconds || spent < seconds;
    };
    o.on_finding = [&](const qxdiff::Finding& f) {
        fs::create_directories(findings);
        const fs::path p = findings / ("finding-" + std::to_string(f.seeds.front()) + ".txt");
        std::ofstream(p) << qxdiff::describe(f);
        std::fprintf(stderr, "finding: %s\n", p.c_str());
    };
    const qxdiff::CheckResult r = qxdiff::check(o, programs ? programs : SIZE_MAX / 2);
    fs::remove_all(o.work);
    std::printf("%zu programs checked from seed %llu (%zu runs of qx30): %zu findings\n", r.programs,
                static_cast<unsigned long long>(o.first_seed), r.runs, r.findings.size());
    return r.findings.empty() ? 0 : 1;
}
