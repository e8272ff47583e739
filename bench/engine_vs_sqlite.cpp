// The file engine against SQLite on the same work, side by side in one run:
// inserts, point lookups, a full scan, an index range scan and deletions.
// Our engine is driven through its named interface, as an outside program
// would; SQLite with prepared statements, one transaction per phase,
// journal_mode=OFF and synchronous=OFF. Each engine runs in a child process
// of its own, so its peak memory is its own. QX_BENCH_RECORDS sets the
// number of records (1,000,000).
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qxfile.h"

namespace {

const char* const kPhases[] = {"insert", "lookup", "scan", "range", "delete"};

struct Work {
    uint32_t records;
    std::vector<int32_t> keys;     // in insertion order
    std::vector<int32_t> lookups;  // random keys to find
    std::vector<int32_t> doomed;   // distinct random keys to delete
    int32_t range_low, range_high;
    uint32_t range_count;
};

std::string name_of(uint32_t i) {
    char b[32];
    std::snprintf(b, sizeof b, "name-%015u", i);
    return b;
}

Work make_work(uint32_t n) {
    Work w;
    w.records = n;
    w.keys.resize(n);
    for (uint32_t i = 0; i < n; ++i) w.keys[i] = int32_t(i * 2654435761u);  // distinct
    std::mt19937 rng(12345);
    w.lookups.resize(std::min<uint32_t>(200000, n * 2));
    for (auto& k : w.lookups) k = w.keys[rng() % n];
    std::vector<int32_t> shuffled = w.keys;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    w.doomed.assign(shuffled.begin(), shuffled.begin() + n / 10);
    std::vector<int32_t> sorted = w.keys;
    std::sort(sorted.begin(), sorted.end());
    uint32_t from = n / 3, count = std::max<uint32_t>(1, n / 10);
    w.range_low = sorted[from];
    w.range_high = sorted[std::min<uint32_t>(n - 1, from + count - 1)];
    w.range_count = count;
    return w;
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// What a child reports: phase times (negative: not run) and a note.
struct Result {
    double seconds[5] = {-1, -1, -1, -1, -1};
    double checksum = 0;
    uint64_t bytes = 0;
    char note[120] = {0};
};

uint64_t size_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// ---------------------------------------------------------------------------
// SQLite.

void run_sqlite(const Work& w, const std::string& folder, Result& r) {
    std::string path = folder + "/bench.sqlite";
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::snprintf(r.note, sizeof r.note, "open failed");
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t(name TEXT, key INTEGER, amount REAL); CREATE UNIQUE INDEX ix ON t(key);",
                 nullptr, nullptr, nullptr);
    auto prep = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    };
    auto begin = [&] { sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr); };
    auto commit = [&] { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); };

    auto t = Clock::now();
    begin();
    sqlite3_stmt* ins = prep("INSERT INTO t(name, key, amount) VALUES(?, ?, ?)");
    for (uint32_t i = 0; i < w.records; ++i) {
        std::string nm = name_of(i);
        sqlite3_bind_text(ins, 1, nm.c_str(), int(nm.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 2, w.keys[i]);
        sqlite3_bind_double(ins, 3, i * 0.5);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    commit();
    r.seconds[0] = since(t);

    t = Clock::now();
    begin();
    sqlite3_stmt* get = prep("SELECT name, key, amount FROM t WHERE key = ?");
    for (int32_t k : w.lookups) {
        sqlite3_bind_int(get, 1, k);
        if (sqlite3_step(get) == SQLITE_ROW) {
            r.checksum += sqlite3_column_double(get, 2) + sqlite3_column_bytes(get, 0);
        }
        sqlite3_reset(get);
    }
    commit();
    r.seconds[1] = since(t);

    t = Clock::now();
    begin();
    sqlite3_stmt* scan = prep("SELECT amount FROM t");
    double sum = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) sum += sqlite3_column_double(scan, 0);
    commit();
    r.seconds[2] = since(t);
    r.checksum += sum;

    t = Clock::now();
    begin();
    sqlite3_stmt* range = prep("SELECT name, key, amount FROM t WHERE key BETWEEN ? AND ? ORDER BY key");
    sqlite3_bind_int(range, 1, w.range_low);
    sqlite3_bind_int(range, 2, w.range_high);
    uint32_t seen = 0;
    while (sqlite3_step(range) == SQLITE_ROW) {
        r.checksum += sqlite3_column_double(range, 2);
        ++seen;
    }
    commit();
    r.seconds[3] = since(t);
    if (seen != w.range_count) std::snprintf(r.note, sizeof r.note, "range saw %u", seen);

    t = Clock::now();
    begin();
    sqlite3_stmt* del = prep("DELETE FROM t WHERE key = ?");
    for (int32_t k : w.doomed) {
        sqlite3_bind_int(del, 1, k);
        sqlite3_step(del);
        sqlite3_reset(del);
    }
    commit();
    r.seconds[4] = since(t);

    for (sqlite3_stmt* s : {ins, get, scan, range, del}) sqlite3_finalize(s);
    sqlite3_close(db);
    r.bytes = size_of(path);
}

// ---------------------------------------------------------------------------
// Our engine through the named interface.

constexpr uint16_t kFirst = 0x01, kNext = 0x04;

bool ok(uint16_t e, const char* what, Result& r) {
    if (e && !r.note[0]) std::snprintf(r.note, sizeof r.note, "%s: message %u", what, unsigned(e));
    return e == 0;
}

void run_ours(const Work& w, const std::string& folder, Result& r) {
    std::string dos = "Z:" + folder + "/BENCH.QXF";
    for (char& c : dos)
        if (c == '/') c = '\\';
    uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, name = 0, key = 0, amount = 0, ix = 0;
    if (!ok(FILEINIT(0, 0, "BENCH", 0, 2048, 64, &s), "FILEINIT", r)) return;
    auto finish = [&] {
        if (f != QXFILE_NONE) FILECLOSEFILE(f);
        FILETERM(s);
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind("BENCH.", 0) == 0) r.bytes += e.file_size();
    };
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
    uint8_t kb[128];
    uint16_t kl = 0;
    uint16_t type = 0;
    int32_t v32 = 0;
    double real = 0;
    char text[64];

    auto t = Clock::now();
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
    r.seconds[0] = since(t);

    t = Clock::now();
    for (int32_t k : w.lookups) {
        if (!ok(FILEKEYVALUEEXT(ix, QXFILE_INT32, k, 0, nullptr, &kl, kb, sizeof kb), "FILEKEYVALUEEXT", r) ||
            !ok(FILEREADEXT(f, ix, kl, kb, 0), "FILEREADEXT", r)) {
            finish();
            return;
        }
        FILEVALUEEXT(name, 0, &type, &v32, &real, text, sizeof text);
        r.checksum += double(std::strlen(text));
        FILEVALUEEXT(key, 0, &type, &v32, &real, text, sizeof text);
        FILEVALUEEXT(amount, 0, &type, &v32, &real, text, sizeof text);
        r.checksum += real;
    }
    r.seconds[1] = since(t);

    t = Clock::now();
    double sum = 0;
    for (uint16_t e = FILEREAD(f, QXFILE_NONE, nullptr, kFirst); e == 0; e = FILEREAD(f, QXFILE_NONE, nullptr, kNext)) {
        FILEVALUEEXT(amount, 0, &type, &v32, &real, text, sizeof text);
        sum += real;
    }
    r.seconds[2] = since(t);
    r.checksum += sum;

    t = Clock::now();
    uint32_t seen = 0;
    FILEKEYVALUEEXT(ix, QXFILE_INT32, w.range_low, 0, nullptr, &kl, kb, sizeof kb);
    for (uint16_t e = FILEREADEXT(f, ix, kl, kb, 0); e == 0; e = FILEREAD(f, ix, nullptr, kNext)) {
        FILEVALUEEXT(key, 0, &type, &v32, &real, text, sizeof text);
        if (v32 > w.range_high) break;
        FILEVALUEEXT(amount, 0, &type, &v32, &real, text, sizeof text);
        r.checksum += real;
        ++seen;
    }
    r.seconds[3] = since(t);
    if (seen != w.range_count && !r.note[0]) std::snprintf(r.note, sizeof r.note, "range saw %u", seen);

    t = Clock::now();
    for (int32_t k : w.doomed) {
        FILEKEYVALUEEXT(ix, QXFILE_INT32, k, 0, nullptr, &kl, kb, sizeof kb);
        if (!ok(FILEREADEXT(f, ix, kl, kb, 0), "FILEREADEXT", r) || !ok(FILEDELETE(f), "FILEDELETE", r)) break;
    }
    r.seconds[4] = since(t);
    finish();
}

// Runs one engine in a child; its report comes back through a pipe.
Result in_child(void (*run)(const Work&, const std::string&, Result&), const Work& w, const std::string& folder,
                long* peak_kb) {
    Result r;
    int fds[2];
    if (pipe(fds)) return r;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result mine;
        run(w, folder, mine);
        ssize_t n = write(fds[1], &mine, sizeof mine);
        _exit(n == ssize_t(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    *peak_kb = ru.ru_maxrss;
    if (got != ssize_t(sizeof r)) {
        r = Result{};
        std::snprintf(r.note, sizeof r.note, "child ended without a report (status %d)", status);
    }
    return r;
}

}  // namespace

int main() {
    uint32_t n = 1000000;
    if (const char* e = std::getenv("QX_BENCH_RECORDS")) n = uint32_t(std::max(10L, std::atol(e)));
    std::string folder = std::filesystem::temp_directory_path() / ("qxbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Work w = make_work(n);

    long ours_kb = 0, lite_kb = 0;
    Result ours = in_child(run_ours, w, folder, &ours_kb);
    Result lite = in_child(run_sqlite, w, folder, &lite_kb);
    std::filesystem::remove_all(folder);

    std::printf("%u records; lookups %zu; range %u keys; deletions %zu\n", n, w.lookups.size(), w.range_count,
                w.doomed.size());
    std::printf("%-10s %12s %12s %8s\n", "phase", "ours (s)", "SQLite (s)", "ratio");
    for (int i = 0; i < 5; ++i) {
        char a[32] = "n/a", b[32] = "n/a", q[32] = "-";
        if (ours.seconds[i] >= 0) std::snprintf(a, sizeof a, "%.3f", ours.seconds[i]);
        if (lite.seconds[i] >= 0) std::snprintf(b, sizeof b, "%.3f", lite.seconds[i]);
        if (ours.seconds[i] >= 0 && lite.seconds[i] > 0)
            std::snprintf(q, sizeof q, "%.2f", ours.seconds[i] / lite.seconds[i]);
        std::printf("%-10s %12s %12s %8s\n", kPhases[i], a, b, q);
    }
    std::printf("%-10s %12.1f %12.1f %8s\n", "file MiB", ours.bytes / 1048576.0, lite.bytes / 1048576.0,
                lite.bytes ? std::to_string(double(ours.bytes) / double(lite.bytes)).substr(0, 4).c_str() : "-");
    std::printf("%-10s %12.1f %12.1f %8.2f\n", "peak MiB", ours_kb / 1024.0, lite_kb / 1024.0,
                lite_kb ? double(ours_kb) / double(lite_kb) : 0.0);
    if (ours.note[0]) std::printf("ours: %s\n", ours.note);
    if (lite.note[0]) std::printf("SQLite: %s\n", lite.note);
    return 0;
}
