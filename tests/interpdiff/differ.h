// The differential check of the interpreter: generated programs run through
// headless qx30 in batches, each batch four ways (fast paths on and off,
// each with and without QX_CLOCK); what they print (the final variables
// included), their messages and the exit status must agree.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qxdiff {

// One way of running: the fast paths as shipped or off (QX_NO_FAST_PATHS=1),
// virtual time (QX_CLOCK) or the host's.
struct Way {
    bool fast;
    bool clock;
};
inline constexpr Way kWays[] = {{true, true}, {false, true}, {true, false}, {false, false}};
std::string way_name(const Way& way);

// What a run gave.
struct Outcome {
    int status = -1;
    std::string out, err;
    bool operator==(const Outcome&) const = default;
};

// Runs programs (texts) as one batch in folder (made afresh): P0001.QXP
// first, each program ending with a RUN of the next; a program that stops
// on an error it does not trap goes on through RESTART.QXP, which runs the
// next. Each program begins by printing its name.
Outcome run_batch(const std::filesystem::path& qx30, const std::filesystem::path& folder,
                  const std::vector<std::string>& programs, const Way& way);

// Writes programs as run_batch runs them (P0001.QXP ..., RESTART.QXP) into
// folder, made afresh, to be run by hand.
void write_batch(const std::filesystem::path& folder, const std::vector<std::string>& programs);
// The generated programs of a batch of count from first_seed.
std::vector<std::string> generate_batch(uint64_t first_seed, size_t count);

// A batch whose ways disagreed, cut down to the programs and lines needed,
// or one that ran out of time every way (kept whole).
struct Finding {
    std::vector<uint64_t> seeds;        // the batch's programs as generated
    std::vector<std::string> programs;  // the least batch that still disagrees
    std::string detail;                 // the ways and what they gave
};

struct CheckOptions {
    std::filesystem::path qx30;
    std::filesystem::path work;  // a scratch folder
    uint64_t first_seed = 1;
    size_t batch = 25;           // programs a qx30 run takes
    unsigned threads = 2;
    bool shrink = true;          // cut a finding down to what it needs
    // Asked before each batch: false stops the check.
    std::function<bool(size_t programs_done)> go_on = [](size_t) { return true; };
    // Told of each finding as soon as it is cut down.
    std::function<void(const Finding&)> on_finding = [](const Finding&) {};
};

struct CheckResult {
    size_t programs = 0;
    size_t runs = 0;
    std::vector<Finding> findings;
};

// Checks batches of generated programs (seeds first_seed, first_seed + 1,
// ...) until count programs ran or go_on says no.
CheckResult check(const CheckOptions& options, size_t count);

// The text of a finding, to keep and read.
std::string describe(const Finding& finding);

}  // namespace qxdiff
