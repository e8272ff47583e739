// The differential check: batches, the four ways, and the cutting down of a
// batch that disagrees.
#include "differ.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "generator.h"

extern char** environ;

namespace qxdiff {

namespace fs = std::filesystem;

namespace {

// Seconds a run may take before it counts as hanging; a run made while a
// finding is cut down takes less (a cut program may loop for ever).
constexpr const char* kRunLimit = "20";
constexpr const char* kShrinkLimit = "5";
constexpr int kTimedOut = 124;  // timeout's status

std::string program_name(size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "P%04zu.QXP", i + 1);
    return name;
}

// The final listing of a batch's program goes to a file of its own, read
// after the run (the text area scrolls its whole picture at every line end).
std::string listing_name(size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "V%04zu.TXT", i + 1);
    return name;
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The environment of a headless run of its own in folder: settings,
// run-time files, drive C: and locks there, and the way's two settings.
std::vector<std::string> run_environment(const fs::path& folder, const std::string& segment, const Way& way) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string key = v.substr(0, v.find('='));
        if (key.rfind("QX_", 0) == 0 || key == "QXLOCAL" || key == "DISPLAY" || key == "WAYLAND_DISPLAY" ||
            key == "MACHINE")
            continue;
        env.push_back(v);
    }
    env.push_back("QX_DISPLAY=headless");
    env.push_back("QX_WINDIR=" + (folder / "win").string());
    env.push_back("QX_RUNTIME_DIR=" + (folder / "run").string());
    env.push_back("QX_DRIVE_C=" + folder.string());
    env.push_back("QX_LOCK_SEGMENT=" + segment);
    if (way.clock) env.push_back("QX_CLOCK=2024-05-01 10:00:00");
    if (!way.fast) env.push_back("QX_NO_FAST_PATHS=1");
    return env;
}

// Runs qx30 on the first program of folder, for at most limit seconds.
Outcome run_qx30(const fs::path& qx30, const fs::path& folder, const Way& way, const char* limit) {
    static std::atomic<unsigned> runs{0};
    const std::string segment = "qxdiff-" + std::to_string(::getpid()) + "-" + std::to_string(runs++);
    const std::vector<std::string> env = run_environment(folder, segment, way);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string out_path = (folder / "stdout.txt").string(), err_path = (folder / "stderr.txt").string();
    const std::string program = qx30.string(), first = program_name(0);
    const char* argv[] = {"timeout", limit, program.c_str(), first.c_str(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The programs are named without a path: the run begins in the folder.
    const std::string cwd = folder.string();
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    Outcome o;
    if (posix_spawnp(&pid, "timeout", &actions, nullptr, const_cast<char* const*>(argv), envp.data()) == 0) {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::shm_unlink(("/" + segment).c_str());
    o.out = read_file(out_path);
    o.err = read_file(err_path);
    // The final listings, in the programs' order.
    for (size_t i = 0;; ++i) {
        const fs::path listing = folder / listing_name(i);
        if (!fs::exists(listing)) {
            if (!fs::exists(folder / program_name(i))) break;
            continue;
        }
        o.out += "#" + listing_name(i) + "\n" + read_file(listing);
    }
    return o;
}

// The program that hands over to the program after the one that stopped.
std::string restart_program(size_t count) {
    std::string t = "? \"#restart \"; RIGHT$(qxp$, 9); \" \"; qxp%\n";
    for (size_t i = 0; i + 1 < count; ++i)
        t += "IF RIGHT$(qxp$, 9) = \"" + program_name(i) + "\" THEN RUN \"" + program_name(i + 1) + "\"\n";
    return t;
}

void write_programs(const fs::path& folder, const std::vector<std::string>& programs) {
    fs::remove_all(folder);
    fs::create_directories(folder / "win");
    for (size_t i = 0; i < programs.size(); ++i)
        std::ofstream(folder / program_name(i), std::ios::binary) << "? \"#" << program_name(i) << "\"\n"
                                                                  << programs[i];
    std::ofstream(folder / "RESTART.QXP", std::ios::binary) << restart_program(programs.size());
}

std::string tail_of(size_t i, size_t count) { return i + 1 < count ? "RUN \"" + program_name(i + 1) + "\"" : "END"; }

// The line after the final listing is a program's tail: the RUN of the next
// program, rewritten when a batch is cut down.
const std::string kListing = "fin: MEMORY GLOBAL\n";

std::vector<std::string> with_tails(std::vector<std::string> texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string& t = texts[i];
        const size_t at = t.find(kListing);
        if (at == std::string::npos) continue;
        const size_t start = at + kListing.size();
        const size_t end = t.find('\n', start);
        if (end == std::string::npos) continue;
        t.replace(start, end - start, tail_of(i, texts.size()));
        t.replace(at, kListing.size(),
                  "fin: OPEN \"" + listing_name(i) + "\" FOR OUTPUT : MEMORY GLOBAL : CLOSE OUTPUT\n");
    }
    return texts;
}

// Where a run met an error that no generated program makes, whichever way
// it runs, or npos: its statements are whole and end where they should, so
// "Invalid statement ending" (109; the handler prints "!E109 ", untrapped
// it goes to standard error) is the interpreter's fault, such as a place
// kept in a line that was bound again another way.
size_t impossible_error(const Outcome& o) {
    const size_t trapped = o.out.find("!E109 ");
    if (trapped != std::string::npos) return trapped;
    if (o.err.find("Invalid statement ending") != std::string::npos) return o.out.size();
    return std::string::npos;
}

// The line where two texts begin to differ.
size_t first_difference(const std::string& a, const std::string& b) {
    size_t line = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') ++line;
    return line;
}

// A few lines of a text before the given line and a few more after it.
std::string excerpt(const std::string& text, size_t at) {
    std::istringstream in(text);
    std::string out, l;
    const size_t from = at > 5 ? at - 5 : 0;
    size_t n = 0;
    for (; std::getline(in, l); ++n)
        if (n >= from && n < at + 25) out += l + "\n";
    if (from > 0) out = "[" + std::to_string(from) + " lines]\n" + out;
    if (n > at + 25) out += "[" + std::to_string(n - at - 25) + " more lines]\n";
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    return t;
}

struct Runner {
    const CheckOptions& options;
    fs::path folder;
    size_t runs = 0;

    Outcome run(const std::vector<std::string>& programs, const Way& way, const char* limit) {
        write_programs(folder, with_tails(programs));
        ++runs;
        Outcome o = run_qx30(options.qx30, folder, way, limit);
        fs::remove_all(folder);
        return o;
    }

    // The four ways' outcomes: the index of the first way that gives
    // another outcome than the first, or -1 when all agree.
    // A batch that runs out of time as shipped is run with the fast paths
    // off only: when that ends, the two disagree; else it hangs both ways.
    int differing(const std::vector<std::string>& programs, Outcome (&outcomes)[4]) {
        int first = -1;
        for (int w = 0; w < 4; ++w) {
            outcomes[w] = run(programs, kWays[w], kRunLimit);
            if (w == 1 && outcomes[0].status == kTimedOut) {
                if (outcomes[1].status != kTimedOut) return 1;
                for (int k = 2; k < 4; ++k) outcomes[k] = outcomes[0];
                return -1;
            }
            if (first < 0 && w > 0 && !(outcomes[w] == outcomes[0])) first = w;
        }
        return first;
    }

    // Whether the two ways still disagree on the cut batch as they did:
    // when one of them hung, that one still hangs and the other does not;
    // else neither hangs and they differ.
    bool hung_one_way = false;
    bool still_differs(const std::vector<std::string>& programs, const Way& a, const Way& b) {
        const Outcome x = run(programs, a, hung_one_way ? kRunLimit : kShrinkLimit);
        const Outcome y = run(programs, b, hung_one_way ? kRunLimit : kShrinkLimit);
        if (hung_one_way) return (x.status == kTimedOut) != (y.status == kTimedOut);
        return x.status != kTimedOut && y.status != kTimedOut && !(x == y);
    }

    // Program i's part of an outcome: what it printed and its listing.
    static std::string part(const Outcome& o, size_t i) {
        const auto section = [&](const std::string& mark, const std::string& next) {
            const size_t s = o.out.find(mark);
            if (s == std::string::npos) return std::string("\x01");
            const size_t e = o.out.find(next, s + mark.size());
            return o.out.substr(s, e == std::string::npos ? std::string::npos : e - s);
        };
        return section("#" + program_name(i) + "\n", "\n#") + section("#" + listing_name(i) + "\n", "\n#V");
    }

    // Removes pieces of items (programs, or a program's lines) that the
    // disagreement does not need: halves first, then ever smaller pieces
    // (keep tells which items may not go).
    template <typename T, typename Keep, typename Test>
    std::vector<T> reduce(std::vector<T> items, Keep keep, Test still) {
        for (size_t piece = std::max<size_t>(1, items.size() / 2);; piece /= 2) {
            for (size_t at = 0; at < items.size();) {
                std::vector<T> fewer;
                bool removed = false;
                for (size_t i = 0; i < items.size(); ++i) {
                    if (i >= at && i < at + piece && !keep(items, i)) {
                        removed = true;
                        continue;
                    }
                    fewer.push_back(items[i]);
                }
                if (removed && !fewer.empty() && still(fewer)) {
                    items = std::move(fewer);
                } else {
                    at += piece;
                }
                if (std::chrono::steady_clock::now() > deadline) return items;
            }
            if (piece == 1) return items;
        }
    }

    std::chrono::steady_clock::time_point deadline{};

    // Cuts a disagreeing batch down: the programs after the first whose part
    // differs go, then the programs before it that are not needed, then the
    // lines of what is left that are not needed (for two minutes at most).
    std::vector<std::string> shrink(std::vector<std::string> programs, const Way& a, const Way& b,
                                    const Outcome& x, const Outcome& y) {
        deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        size_t first = programs.size() - 1;
        for (size_t i = 0; i < programs.size(); ++i)
            if (part(x, i) != part(y, i)) {
                first = i;
                break;
            }
        std::vector<std::string> cut(programs.begin(), programs.begin() + static_cast<long>(first) + 1);
        if (!still_differs(cut, a, b)) cut = programs;
        const auto differs = [&](const std::vector<std::string>& p) { return still_differs(p, a, b); };
        // The last program, where the outcomes part, stays.
        cut = reduce(
            cut, [](const std::vector<std::string>& items, size_t i) { return i + 1 == items.size(); }, differs);
        const std::string listing = kListing.substr(0, kListing.size() - 1);
        for (size_t p = 0; p < cut.size(); ++p) {
            const std::vector<std::string> lines = lines_of(cut[p]);
            // The listing and the tail after it stay: they hand over.
            const auto kept = [&](const std::vector<std::string>& l, size_t i) {
                return l[i] == listing || (i > 0 && l[i - 1] == listing);
            };
            const std::vector<std::string> fewest = reduce(lines, kept, [&](const std::vector<std::string>& l) {
                std::vector<std::string> trial = cut;
                trial[p] = joined(l);
                return differs(trial);
            });
            cut[p] = joined(fewest);
        }
        return with_tails(cut);
    }
};

}  // namespace

std::string way_name(const Way& way) {
    return std::string(way.fast ? "fast paths on" : "fast paths off") + (way.clock ? ", QX_CLOCK" : ", host clock");
}

void write_batch(const fs::path& folder, const std::vector<std::string>& programs) {
    write_programs(folder, with_tails(programs));
}

std::vector<std::string> generate_batch(uint64_t first_seed, size_t count) {
    std::vector<std::string> programs;
    for (size_t i = 0; i < count; ++i) programs.push_back(generate_program(first_seed + i, tail_of(i, count)));
    return programs;
}

Outcome run_batch(const fs::path& qx30, const fs::path& folder, const std::vector<std::string>& programs,
                  const Way& way) {
    write_batch(folder, programs);
    return run_qx30(qx30, folder, way, kRunLimit);
}

CheckResult check(const CheckOptions& options, size_t count) {
    CheckResult result;
    std::mutex m;
    size_t next = 0;
    const size_t batches = (count + options.batch - 1) / options.batch;
    bool stop = false;
    const auto worker = [&](unsigned id) {
        Runner runner{options, options.work / ("w" + std::to_string(id)), 0, false, {}};
        for (;;) {
            size_t b = 0;
            {
                std::lock_guard<std::mutex> lock(m);
                if (stop || next >= batches) break;
                if (!options.go_on(result.programs)) {
                    stop = true;
                    break;
                }
                b = next++;
            }
            const size_t n = std::min(options.batch, count - b * options.batch);
            std::vector<uint64_t> seeds;
            for (size_t i = 0; i < n; ++i) seeds.push_back(options.first_seed + b * options.batch + i);
            const std::vector<std::string> programs = generate_batch(seeds.front(), n);
            Outcome outcomes[4];
            int w = runner.differing(programs, outcomes);
            bool hangs = true;
            for (const Outcome& o : outcomes) hangs = hangs && o.status == kTimedOut;
            Finding f;
            const size_t impossible = w < 0 && !hangs ? impossible_error(outcomes[0]) : std::string::npos;
            if (impossible != std::string::npos) {
                // Every way alike, and wrong: kept as it is.
                f.seeds = seeds;
                const std::string& out = outcomes[0].out;
                const size_t mark = out.rfind("#P", impossible);
                const std::string name = mark == std::string::npos ? "?" : out.substr(mark + 1, out.find('\n', mark) - mark - 1);
                const auto at = static_cast<long>(std::min(impossible, out.size()));
                const auto line = static_cast<size_t>(std::count(out.begin(), out.begin() + at, '\n'));
                f.detail = "every way alike, with an error no generated program makes (109) in " + name + "\n" +
                           excerpt(out, line) + "stderr:\n" + excerpt(outcomes[0].err, 0);
                f.programs = programs;
                std::lock_guard<std::mutex> lock(m);
                options.on_finding(f);
            } else if (hangs) {
                // A program that never ends, the same every way: the
                // generator's fault (its programs end) or the interpreter's;
                // kept as it is.
                f.seeds = seeds;
                // The program that does not end is the last one that began.
                const std::string& out = outcomes[0].out;
                const size_t mark = out.rfind("#P");
                const std::string name = mark == std::string::npos ? "?" : out.substr(mark + 1, out.find('\n', mark) - mark - 1);
                f.detail = "every way ran out of time: " + name + " does not end\n" + excerpt(out, 0);
                f.programs = programs;
                std::lock_guard<std::mutex> lock(m);
                options.on_finding(f);
            } else if (w >= 0) {
                f.seeds = seeds;
                f.detail = "\"" + way_name(kWays[0]) + "\" and \"" + way_name(kWays[w]) + "\" disagree:\n";
                const size_t out_at = first_difference(outcomes[0].out, outcomes[w].out);
                const size_t err_at = first_difference(outcomes[0].err, outcomes[w].err);
                for (int k : {0, w}) {
                    f.detail += "--- " + way_name(kWays[k]) + ": status " + std::to_string(outcomes[k].status) + "\n";
                    f.detail += "stdout:\n" + excerpt(outcomes[k].out, out_at) + "stderr:\n" +
                                excerpt(outcomes[k].err, err_at);
                }
                runner.hung_one_way = (outcomes[0].status == kTimedOut) != (outcomes[w].status == kTimedOut);
                f.programs = options.shrink ? runner.shrink(programs, kWays[0], kWays[w], outcomes[0], outcomes[w])
                                            : programs;
                std::lock_guard<std::mutex> lock(m);
                options.on_finding(f);
            }
            std::lock_guard<std::mutex> lock(m);
            result.programs += n;
            if (hangs || w >= 0 || impossible != std::string::npos) result.findings.push_back(std::move(f));
        }
        std::lock_guard<std::mutex> lock(m);
        result.runs += runner.runs;
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, options.threads); ++t) threads.emplace_back(worker, t);
    for (std::thread& t : threads) t.join();
    return result;
}

std::string describe(const Finding& f) {
    std::string d = "seeds";
    for (uint64_t s : f.seeds) d += " " + std::to_string(s);
    d += "\n" + f.detail + "\nthe least batch that still disagrees:\n";
    for (size_t i = 0; i < f.programs.size(); ++i) d += "=== " + program_name(i) + "\n" + f.programs[i];
    return d;
}

}  // namespace qxdiff
