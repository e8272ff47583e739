// The file engine against SQLite on the same work, side by side in one run:
// inserts, point lookups, a full scan, an index range scan and deletions.
// Our engine is driven through its named interface, as an outside program
// would; SQLite with prepared statements, one transaction per phase,
// journal_mode=OFF and synchronous=OFF. Each engine runs in a child process
// of its own (this program again), which makes the work itself, so its peak
// memory is its own. Each phase shows wall time and processor time. Sizes:
// 100,000 and 1,000,000 records (QX_BENCH_SIZES); QX_BENCH_ROUNDS runs both
// engines that many times (3), the first alternating, and shows medians.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"
#include "qxfile.h"

namespace {

// Phase names in the order used as indexes 0 to 4 by stop() in both engine runs and by the arrays
// in Result, so the printed rows line up with the times.
const char* const kPhases[] = {"insert", "lookup", "scan", "range", "delete"};

// Inputs both engines share. make_work builds them from the record count and a fixed seed alone,
// so the parent and each child rebuild exactly the same keys, lookups, deletions and range.
struct Work {
    uint32_t records;
    std::vector<int32_t> keys;     // in insertion order
    std::vector<int32_t> lookups;  // random keys to find
    std::vector<int32_t> doomed;   // distinct random keys to delete
    // Inclusive bounds, taken from sorted keys, so exactly range_count keys fall between them.
    int32_t range_low, range_high;
    uint32_t range_count;
};

// Pads to 15 digits, so every name has 20 characters, e.g. i = 7 gives "name-000000000000007".
// That matches the 20-wide NAME field and makes each name add 20 to the lookup checksum in either
// engine.
std::string name_of(uint32_t i) {
    char b[32];
    std::snprintf(b, sizeof b, "name-%015u", i);
    return b;
}

Work make_work(uint32_t n) {
    Work w;
    w.records = n;
    w.keys.resize(n);
    // The multiplier is odd, so multiplying modulo 2^32 never maps two indexes to one value. For
    // example, i = 1 gives 2654435761, which as int32 is -1640531535.
    for (uint32_t i = 0; i < n; ++i) w.keys[i] = int32_t(i * 2654435761u);  // distinct
    std::mt19937 rng(12345);
    // Twice the record count, capped at 200,000: 100,000 records give 200,000 lookups and 10
    // records give 20. Keys are drawn with replacement, so some repeat.
    w.lookups.resize(std::min<uint32_t>(200000, n * 2));
    for (auto& k : w.lookups) k = w.keys[rng() % n];
    std::vector<int32_t> shuffled = w.keys;
    // The shuffle uses the same generator after the lookup draws. Changing how many lookups are
    // drawn therefore changes which keys are deleted.
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    // The first tenth of a shuffle of distinct keys, so no key is deleted twice: 100,000 records
    // give 10,000 deletions.
    w.doomed.assign(shuffled.begin(), shuffled.begin() + n / 10);
    std::vector<int32_t> sorted = w.keys;
    std::sort(sorted.begin(), sorted.end());
    // For n = 100,000 this gives from = 33,333 and count = 10,000, so the range runs from
    // sorted[33333] to sorted[43332].
    uint32_t from = n / 3, count = std::max<uint32_t>(1, n / 10);
    w.range_low = sorted[from];
    w.range_high = sorted[std::min<uint32_t>(n - 1, from + count - 1)];
    w.range_count = count;
    return w;
}

using Clock = std::chrono::steady_clock;

// A phase's start: wall time and the process's processor time, which a
// loaded machine disturbs less.
struct Mark {
    Clock::time_point wall;
    double cpu;
};
// Processor time of the whole process in seconds, all threads included.
double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
// Both clocks are read together; stop() subtracts each one separately.
Mark mark() { return {Clock::now(), cpu_now()}; }

// What a child reports: phase times (negative: not run) and a note.
struct Result {
    // -1 marks a phase that never finished, for example after run_ours returns early. measure
    // prints such cells as n/a.
    double seconds[5] = {-1, -1, -1, -1, -1};
    double cpu[5] = {-1, -1, -1, -1, -1};
    // Values read in each phase are summed here, so every read's result is used. The child sends
    // it in its report, but measure does not print it.
    double checksum = 0;
    uint64_t bytes = 0;
    // The child writes the whole struct to standard output as raw bytes, and in_child copies it
    // back with memcpy. The struct therefore holds only fixed-size plain fields.
    char note[120] = {0};
};

void stop(Result& r, int phase, const Mark& m) {
    r.seconds[phase] = std::chrono::duration<double>(Clock::now() - m.wall).count();
    r.cpu[phase] = cpu_now() - m.cpu;
}

// Returns 0 when stat fails, for example when no file was made.
uint64_t size_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// ---------------------------------------------------------------------------
// SQLite.

void run_sqlite(const Work& w, const std::string& folder, Result& r) {
    // The folder is emptied by measure before each child runs, so the file is new each time.
    std::string path = folder + "/bench.sqlite";
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::snprintf(r.note, sizeof r.note, "open failed");
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    // The unique index on key serves the lookup, range and delete phases.
    sqlite3_exec(db, "CREATE TABLE t(name TEXT, key INTEGER, amount REAL); CREATE UNIQUE INDEX ix ON t(key);",
                 nullptr, nullptr, nullptr);
    // Returns the prepared statement. Preparing happens inside the timed phase.
    auto prep = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    };
    auto begin = [&] { sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr); };
    auto commit = [&] { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); };

    // The time includes BEGIN, preparing the statement, every insert and COMMIT.
    Mark t = mark();
    begin();
    sqlite3_stmt* ins = prep("INSERT INTO t(name, key, amount) VALUES(?, ?, ?)");
    for (uint32_t i = 0; i < w.records; ++i) {
        std::string nm = name_of(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, because nm is destroyed at the end of each
        // iteration.
        sqlite3_bind_text(ins, 1, nm.c_str(), int(nm.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 2, w.keys[i]);
        // Amounts are i * 0.5, the same values run_ours writes, so the two checksums can be
        // compared.
        sqlite3_bind_double(ins, 3, i * 0.5);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    commit();
    stop(r, 0, t);

    t = mark();
    begin();
    sqlite3_stmt* get = prep("SELECT name, key, amount FROM t WHERE key = ?");
    for (int32_t k : w.lookups) {
        sqlite3_bind_int(get, 1, k);
        if (sqlite3_step(get) == SQLITE_ROW) {
            // Name length plus amount. This mirrors run_ours, which adds strlen of the name and
            // the real value.
            r.checksum += sqlite3_column_double(get, 2) + sqlite3_column_bytes(get, 0);
        }
        sqlite3_reset(get);
    }
    commit();
    stop(r, 1, t);

    t = mark();
    begin();
    // A full table read that sums only the amount column.
    sqlite3_stmt* scan = prep("SELECT amount FROM t");
    double sum = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) sum += sqlite3_column_double(scan, 0);
    commit();
    stop(r, 2, t);
    r.checksum += sum;

    t = mark();
    begin();
    // BETWEEN includes both ends, matching range_count. The unique index lets SQLite return rows
    // in key order.
    sqlite3_stmt* range = prep("SELECT name, key, amount FROM t WHERE key BETWEEN ? AND ? ORDER BY key");
    sqlite3_bind_int(range, 1, w.range_low);
    sqlite3_bind_int(range, 2, w.range_high);
    uint32_t seen = 0;
    while (sqlite3_step(range) == SQLITE_ROW) {
        r.checksum += sqlite3_column_double(range, 2);
        ++seen;
    }
    commit();
    stop(r, 3, t);
    // A count other than range_count is reported as a note. The note replaces any earlier one.
    if (seen != w.range_count) std::snprintf(r.note, sizeof r.note, "range saw %u", seen);

    t = mark();
    begin();
    sqlite3_stmt* del = prep("DELETE FROM t WHERE key = ?");
    for (int32_t k : w.doomed) {
        sqlite3_bind_int(del, 1, k);
        sqlite3_step(del);
        sqlite3_reset(del);
    }
    commit();
    stop(r, 4, t);

    // Each of the five statements is finalized before close, then the file is measured.
    for (sqlite3_stmt* s : {ins, get, scan, range, del}) sqlite3_finalize(s);
    sqlite3_close(db);
    r.bytes = size_of(path);
}

// ---------------------------------------------------------------------------
// Our engine through the named interface.

constexpr uint16_t kFirst = 0x01, kNext = 0x04;

// A code of 0 means success. Only the first failure is written into the note, so later messages do
// not hide the cause.
bool ok(uint16_t e, const char* what, Result& r) {
    if (e && !r.note[0]) std::snprintf(r.note, sizeof r.note, "%s: message %u", what, unsigned(e));
    return e == 0;
}

void run_ours(const Work& w, const std::string& folder, Result& r) {
    // Builds a drive-letter path with backslashes, e.g. folder "/tmp/w" gives
    // "Z:\tmp\w\BENCH.QXF".
    std::string dos = "Z:" + folder + "/BENCH.QXF";
    for (char& c : dos)
        if (c == '/') c = '\\';
    // Handles start as QXFILE_NONE, so finish() closes the file only if it was created.
    uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, name = 0, key = 0, amount = 0, ix = 0;
    if (!ok(FILEINIT(0, 0, "BENCH", 0, 2048, 64, &s), "FILEINIT", r)) return;
    // Runs on every exit after FILEINIT succeeds. It adds the size of every file in the folder
    // whose name starts with "BENCH.", so all files the engine made under that stem count toward
    // the file size.
    auto finish = [&] {
        if (f != QXFILE_NONE) FILECLOSEFILE(f);
        FILETERM(s);
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind("BENCH.", 0) == 0) r.bytes += e.file_size();
    };
    // The || chain stops at the first failing call. Field 0 of the created file is the NAME field;
    // KEY and AMOUNT are added, and then an index on KEY.
    if (!ok(FILECREATEFILE(s, dos.c_str(), 0, "NAME;TXT;20;0;0", nullptr, nullptr, nullptr, nullptr, &f),
            "FILECREATEFILE", r) ||
        !ok(FILENUMFIELD(f, 0, &name), "FILENUMFIELD", r) ||
        !ok(FILEADDFIELD(f, "KEY;NML;-0000000000.;1;0", nullptr, nullptr, nullptr, nullptr, &key), "FILEADDFIELD",
            r) ||
        !ok(FILEADDFIELD(f, "AMOUNT;NUM;9999999.99;2;0", nullptr, nullptr, nullptr, nullptr, &amount),
            "FILEADDFIELD", r) ||
        !ok(FILEADDINDEX(key, &ix), "FILEADDINDEX", r)) {
        finish();
        return;
    }
    // Key buffer. FILEKEYVALUEEXT writes the encoded key into kb and its length into kl, which the
    // indexed reads then take.
    uint8_t kb[128];
    uint16_t kl = 0;
    uint16_t type = 0;
    int32_t v32 = 0;
    double real = 0;
    char text[64];

    Mark t = mark();
    // Per record: a new record, three assignments, then a write. Any failure ends the whole run,
    // so later phases keep -1.
    for (uint32_t i = 0; i < w.records; ++i) {
        std::string nm = name_of(i);
        if (!ok(FILENEW(f), "FILENEW", r) ||
            !ok(FILEASSIGNEXT(name, 0, QXFILE_TEXT, 0, 0, nm.c_str()), "FILEASSIGNEXT", r) ||
            !ok(FILEASSIGNEXT(key, 0, QXFILE_INT32, w.keys[i], 0, nullptr), "FILEASSIGNEXT", r) ||
            !ok(FILEASSIGNEXT(amount, 0, QXFILE_REAL, 0, i * 0.5, nullptr), "FILEASSIGNEXT", r) ||
            !ok(FILEWRITE(f, 0), "FILEWRITE", r)) {
            finish();
            return;
        }
    }
    stop(r, 0, t);

    t = mark();
    // Each lookup encodes the key and then reads through the index. A failure ends the run, as in
    // the insert phase.
    for (int32_t k : w.lookups) {
        if (!ok(FILEKEYVALUEEXT(ix, QXFILE_INT32, k, 0, nullptr, &kl, kb, sizeof kb), "FILEKEYVALUEEXT", r) ||
            !ok(FILEREADEXT(f, ix, kl, kb, 0), "FILEREADEXT", r)) {
            finish();
            return;
        }
        FILEVALUEEXT(name, 0, &type, &v32, &real, text, sizeof text);
        r.checksum += double(std::strlen(text));
        // KEY is read too, so each lookup fetches all three values, as the SQLite SELECT does.
        FILEVALUEEXT(key, 0, &type, &v32, &real, text, sizeof text);
        FILEVALUEEXT(amount, 0, &type, &v32, &real, text, sizeof text);
        r.checksum += real;
    }
    stop(r, 1, t);

    t = mark();
    double sum = 0;
    // The first read uses kFirst and later reads use kNext, with no index. The loop ends at the
    // first nonzero code.
    for (uint16_t e = FILEREAD(f, QXFILE_NONE, nullptr, kFirst); e == 0; e = FILEREAD(f, QXFILE_NONE, nullptr, kNext)) {
        FILEVALUEEXT(amount, 0, &type, &v32, &real, text, sizeof text);
        sum += real;
    }
    stop(r, 2, t);
    r.checksum += sum;

    t = mark();
    uint32_t seen = 0;
    // Positions at range_low through the index. From there kNext moves along the index until the
    // key passes range_high or a read fails.
    FILEKEYVALUEEXT(ix, QXFILE_INT32, w.range_low, 0, nullptr, &kl, kb, sizeof kb);
    for (uint16_t e = FILEREADEXT(f, ix, kl, kb, 0); e == 0; e = FILEREAD(f, ix, nullptr, kNext)) {
        FILEVALUEEXT(key, 0, &type, &v32, &real, text, sizeof text);
        // After reading KEY, v32 holds the key, so the first key above range_high ends the walk.
        if (v32 > w.range_high) break;
        FILEVALUEEXT(amount, 0, &type, &v32, &real, text, sizeof text);
        r.checksum += real;
        ++seen;
    }
    stop(r, 3, t);
    // Unlike run_sqlite, an earlier note is kept here.
    if (seen != w.range_count && !r.note[0]) std::snprintf(r.note, sizeof r.note, "range saw %u", seen);

    t = mark();
    for (int32_t k : w.doomed) {
        // Each doomed key is found through the index and then deleted. The first failure stops the
        // loop, but the phase time is still recorded and finish() still runs.
        FILEKEYVALUEEXT(ix, QXFILE_INT32, k, 0, nullptr, &kl, kb, sizeof kb);
        if (!ok(FILEREADEXT(f, ix, kl, kb, 0), "FILEREADEXT", r) || !ok(FILEDELETE(f), "FILEDELETE", r)) break;
    }
    stop(r, 4, t);
    finish();
}

// Runs one engine in a child process of its own (this program again): the
// child makes the work and writes its report to standard output.
Result in_child(const char* engine, uint32_t n, const std::string& folder, long* peak_kb) {
    Result r;
    // These five arguments match the argc == 5 "--child" branch of main.
    const qxbench::Sample s =
        qxbench::run(folder, {qxbench::own_path(), "--child", engine, std::to_string(n), folder}, "");
    const std::string out = qxbench::output_of(folder);
    *peak_kb = s.peak_kb;
    // A failed child, or output that is not exactly one Result, leaves every time at -1, so that
    // round prints n/a.
    if (!s.error.empty() || out.size() != sizeof r) {
        std::snprintf(r.note, sizeof r.note, "child ended without a report (%s)", s.error.c_str());
        return r;
    }
    std::memcpy(&r, out.data(), sizeof r);
    return r;
}

// One size: the rounds take turns on which engine goes first.
void measure(uint32_t n, int rounds, const std::string& folder) {
    std::vector<Result> ours(rounds), lite(rounds);
    std::vector<long> ours_kb(rounds), lite_kb(rounds);
    // Wipes and recreates the folder before each child, so neither engine sees the other's files
    // or those of an earlier round.
    auto run = [&](const char* engine, long* kb) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return in_child(engine, n, folder, kb);
    };
    // Rounds take turns on which engine starts.
    qxbench::alternate(
        rounds, [&](int i) { ours[i] = run("ours", &ours_kb[i]); }, [&](int i) { lite[i] = run("sqlite", &lite_kb[i]); });
    std::filesystem::remove_all(folder);
    // Rebuilt only to print the counts in the heading. It is the same work the children made.
    const Work w = make_work(n);

    auto of = [](const std::vector<Result>& rs, int phase, bool cpu) {
        std::vector<double> v;
        for (const Result& r : rs) v.push_back(cpu ? r.cpu[phase] : r.seconds[phase]);
        return v;
    };
    // Negative values print as n/a.
    auto cell = [](char* out, size_t size, double v, const char* f) {
        if (v >= 0) std::snprintf(out, size, f, v);
        else std::snprintf(out, size, "n/a");
    };

    std::printf("%u records; lookups %zu; range %u keys; deletions %zu; %s of %d round%s\n", n, w.lookups.size(),
                w.range_count, w.doomed.size(), rounds > 1 ? "medians" : "times", rounds, rounds > 1 ? "s" : "");
    std::printf("%-10s %10s %10s %6s %10s %10s %6s\n", "phase", "ours (s)", "SQLite (s)", "ratio", "ours cpu",
                "SQLite cpu", "ratio");
    for (int i = 0; i < 5; ++i) {
        char c[6][32];
        double v[4] = {qxbench::median(of(ours, i, false)), qxbench::median(of(lite, i, false)),
                       qxbench::median(of(ours, i, true)), qxbench::median(of(lite, i, true))};
        cell(c[0], sizeof c[0], v[0], "%.3f");
        cell(c[1], sizeof c[1], v[1], "%.3f");
        // Ours over SQLite, e.g. 0.600 s against 0.300 s gives 2.00. The ratio is n/a when either
        // value is missing or SQLite's is zero.
        cell(c[2], sizeof c[2], v[0] >= 0 && v[1] > 0 ? v[0] / v[1] : -1, "%.2f");
        cell(c[3], sizeof c[3], v[2], "%.3f");
        cell(c[4], sizeof c[4], v[3], "%.3f");
        cell(c[5], sizeof c[5], v[2] >= 0 && v[3] > 0 ? v[2] / v[3] : -1, "%.2f");
        std::printf("%-10s %10s %10s %6s %10s %10s %6s\n", kPhases[i], c[0], c[1], c[2], c[3], c[4], c[5]);
    }
    // File sizes come from the first round only. Peak memory is the largest over all rounds.
    const Result& o = ours[0];
    const Result& l = lite[0];
    const long okb = *std::max_element(ours_kb.begin(), ours_kb.end());
    const long lkb = *std::max_element(lite_kb.begin(), lite_kb.end());
    // An empty SQLite file prints a ratio of 0.00.
    std::printf("%-10s %10.1f %10.1f %6.2f\n", "file MiB", o.bytes / 1048576.0, l.bytes / 1048576.0,
                l.bytes ? double(o.bytes) / double(l.bytes) : 0.0);
    std::printf("%-10s %10s %10s %6s\n", "peak MiB", qxbench::mb(okb).c_str(), qxbench::mb(lkb).c_str(),
                qxbench::ratio(okb, lkb).c_str());
    for (int i = 0; i < rounds; ++i) {
        if (ours[i].note[0]) std::printf("ours: %s\n", ours[i].note);
        if (lite[i].note[0]) std::printf("SQLite: %s\n", lite[i].note);
    }
    std::fflush(stdout);
}

}  // namespace

// With "--child", this process is one engine's child. Otherwise it is the parent that runs
// children and prints results.
int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        // Same size, same seed, so this is the parent's work exactly.
        const Work w = make_work(uint32_t(std::atol(argv[3])));
        Result r;
        (std::strcmp(argv[2], "ours") == 0 ? run_ours : run_sqlite)(w, argv[4], r);
        // The exit code is 1 if the report was not fully written.
        return std::fwrite(&r, sizeof r, 1, stdout) == 1 ? 0 : 1;
    }
    const int rounds = qxbench::rounds(3);
    // A folder and a lock segment of its own, inherited by the children.
    qxbench::Scratch scratch("engine");
    const std::string folder = scratch.root() + "/work";
    // Sizes below 10 are raised to 10.
    for (const long n : qxbench::sizes()) measure(uint32_t(std::max(10L, n)), rounds, folder);
    return 0;
}
