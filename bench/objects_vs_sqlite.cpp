// The objects file against SQLite: objects of 2 KB written one by one
// through the stream procedure, read back (each chain checked whole first,
// as every read of an object is), then deleted; SQLite the same
// bytes as BLOBs in one table (one transaction a phase, journal_mode=OFF,
// synchronous=OFF). Sizes: 100,000 and 1,000,000 objects (QX_BENCH_SIZES).
// Each side runs in a child process of its own (this program again); rounds
// (QX_BENCH_ROUNDS, 3) alternate which goes first, and the medians of each
// phase's processor time and the peak memory are printed.
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "editors/ole/ole.h"
#include "qxplat/dos.h"

namespace {

// Processor time of this process in seconds (CLOCK_PROCESS_CPUTIME_ID), so each phase is measured
// as processor time rather than wall time; since gives the time elapsed from a start taken here.
double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double since(double t) { return cpu_now() - t; }

// Both sides store the same 2048 bytes per object, with byte k equal to (i*31 + k*7) & 0xFF; for
// example, i = 1 and k = 2 give 45. The read phase recomputes the payload to check what came back.
std::string payload(uint32_t i) {
    std::string b(2048, '\0');
    for (size_t k = 0; k < b.size(); ++k) b[k] = char((i * 31 + k * 7) & 0xFF);
    return b;
}

// Maps drive B to the folder so that B:\BENCH.QXF resolves there. It times write, read and delete
// into t[0], t[1] and t[2], and the store is reopened for each phase.
bool ours(uint32_t n, const std::string& folder, double* t) {
    qxplat::dos_map_drive('B' - 'A', folder.c_str());
    const char* data = "B:\\BENCH.QXF";
    OLESTREAMREC* rec = qx::editors::ole::stream_record();
    std::vector<int32_t> ids(n);
    auto start = cpu_now();
    OLESTORE s;
    if (OLESTOREOPEN(2, data, &s)) return false;
    // The shared stream record's store is pointed at s, so STREAMPUT and STREAMGET go to this
    // store; it is cleared again before a successful return.
    rec->store = &s;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string b = payload(i);
        qx::editors::ole::stream_start(&s, 0);
        if (STREAMPUT(&rec->stream, b.data(), uint32_t(b.size())) != b.size()) return false;
        // After the put, the store's first block is kept as the object's id, which the read and
        // delete phases use to find the chain.
        ids[i] = int32_t(s.first_block);
    }
    OLESTORECLOSE(&s);
    t[0] = since(start);
    start = cpu_now();
    if (OLESTOREOPEN(0, data, &s)) return false;
    rec->store = &s;
    std::string back(2048, '\0');
    for (uint32_t i = 0; i < n; ++i) {
        // Starts reading at the object's first block, reads exactly 2048 bytes and compares them
        // with a freshly computed payload; any short read or mismatch fails the whole side.
        if (qx::editors::ole::stream_start_read(&s, uint32_t(ids[i])) != 0) return false;
        if (STREAMGET(&rec->stream, back.data(), 2048) != 2048 || back != payload(i)) return false;
    }
    OLESTORECLOSE(&s);
    t[1] = since(start);
    start = cpu_now();
    if (OLESTOREOPEN(2, data, &s)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        // Each delete frees the chain that starts at the saved id, and the store's object count is
        // lowered by hand here.
        s.first_block = uint32_t(ids[i]);
        if (OLESTOREFREECHAIN(&s)) return false;
        --s.objects;
    }
    OLESTORECLOSE(&s);
    t[2] = since(start);
    rec->store = nullptr;
    return true;
}

bool theirs(uint32_t n, const std::string& folder, double* t) {
    sqlite3* db = nullptr;
    if (sqlite3_open((folder + "/bench.db").c_str(), &db)) return false;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE o(id INTEGER PRIMARY KEY, b BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO o(id, b) VALUES(?, ?)", -1, &put, nullptr);
    sqlite3_prepare_v2(db, "SELECT b FROM o WHERE id = ?", -1, &get, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM o WHERE id = ?", -1, &del, nullptr);
    auto start = cpu_now();
    // Writes and deletes each run inside one explicit transaction; reads run without one.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const std::string b = payload(i);
        sqlite3_bind_int(put, 1, int(i) + 1);
        // SQLITE_TRANSIENT makes SQLite take its own copy, since b is destroyed at the end of each
        // pass.
        sqlite3_bind_blob(put, 2, b.data(), int(b.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(put) != SQLITE_DONE) return false;
        // Reset lets the prepared statement run again; the next pass binds fresh values over the
        // old ones.
        sqlite3_reset(put);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t[0] = since(start);
    start = cpu_now();
    for (uint32_t i = 0; i < n; ++i) {
        sqlite3_bind_int(get, 1, int(i) + 1);
        if (sqlite3_step(get) != SQLITE_ROW || sqlite3_column_bytes(get, 0) != 2048 ||
            std::memcmp(sqlite3_column_blob(get, 0), payload(i).data(), 2048) != 0)
            return false;
        sqlite3_reset(get);
    }
    t[1] = since(start);
    start = cpu_now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        sqlite3_bind_int(del, 1, int(i) + 1);
        sqlite3_step(del);
        sqlite3_reset(del);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t[2] = since(start);
    sqlite3_finalize(put);
    sqlite3_finalize(get);
    sqlite3_finalize(del);
    sqlite3_close(db);
    return true;
}

// What a child reports: each phase's processor time.
struct Report {
    // Travels as raw bytes on the child's standard output. A -1 marks a phase that was never
    // timed, and ok is 1 only when the side returned true.
    double t[3] = {-1, -1, -1};
    int ok = 0;
};

// Runs this program again in child mode in an emptied folder and reads back its output. The report
// is taken only if the run had no error and the output is exactly sizeof(Report) bytes; otherwise
// it keeps ok = 0. The folder is removed afterwards.
Report in_child(const char* side, uint32_t n, const std::string& folder, long* peak_kb) {
    Report r;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const qxbench::Sample s =
        qxbench::run(folder, {qxbench::own_path(), "--child", side, std::to_string(n), folder}, "");
    const std::string out = qxbench::output_of(folder);
    *peak_kb = s.peak_kb;
    if (s.error.empty() && out.size() == sizeof r) std::memcpy(&r, out.data(), sizeof r);
    std::filesystem::remove_all(folder);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // Only "ours" selects the objects file; any other side name, "sqlite" included, runs SQLite.
    // The exit code is 0 only when the whole report was written.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        Report r;
        const uint32_t n = uint32_t(std::strtoul(argv[3], nullptr, 10));
        r.ok = (std::strcmp(argv[2], "ours") == 0 ? ours : theirs)(n, argv[4], r.t) ? 1 : 0;
        return std::fwrite(&r, sizeof r, 1, stdout) == 1 ? 0 : 1;
    }
    const int rounds = qxbench::rounds(3);
    // A folder and a lock segment of its own, inherited by the children.
    qxbench::Scratch scratch("objects");
    const std::filesystem::path base = scratch.root();
    std::printf("objects of 2 KB beside SQLite BLOBs: medians of %d rounds of processor time\n", rounds);
    std::printf("%10s %-8s %12s %12s %7s %9s %9s\n", "objects", "phase", "objects file", "sqlite BLOBs", "ratio",
                "peak MB", "sqlite");
    bool ok = true;
    for (const long size : qxbench::sizes()) {
        const uint32_t n = uint32_t(size);
        std::vector<Report> a, b;
        long peak_a = -1, peak_b = -1;
        qxbench::alternate(
            rounds,
            [&](int) {
                long kb = -1;
                a.push_back(in_child("ours", n, (base / "ours").string(), &kb));
                // Peak memory is the largest across the rounds, not a median.
                peak_a = std::max(peak_a, kb);
            },
            [&](int) {
                long kb = -1;
                b.push_back(in_child("sqlite", n, (base / "sqlite").string(), &kb));
                peak_b = std::max(peak_b, kb);
            });
        const char* phases[] = {"write", "read", "delete"};
        for (int i = 0; i < 3; ++i) {
            std::vector<double> x, y;
            // A failed round counts as -1, so the median can turn negative; a negative median sets
            // ok to false below.
            for (const Report& r : a) x.push_back(r.ok ? r.t[i] : -1);
            for (const Report& r : b) y.push_back(r.ok ? r.t[i] : -1);
            const double mx = qxbench::median(x), my = qxbench::median(y);
            // Only the write row prints the size and the peak columns.
            std::printf("%10s %-8s %12.3f %12.3f %7s %9s %9s\n", i == 0 ? std::to_string(n).c_str() : "", phases[i], mx,
                        my, qxbench::ratio(mx, my).c_str(), i == 0 ? qxbench::mb(peak_a).c_str() : "",
                        i == 0 ? qxbench::mb(peak_b).c_str() : "");
            if (mx < 0 || my < 0) ok = false;
        }
        std::fflush(stdout);
    }
    if (!ok) std::printf("a side failed\n");
    return ok ? 0 : 1;
}
