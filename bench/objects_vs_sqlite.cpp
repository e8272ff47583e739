// The objects file against SQLite: QX_BENCH_OBJECTS objects (10,000) of
// 2 KB written one by one through the stream procedure, read back, then
// deleted; SQLite the same bytes as BLOBs in one table (one transaction a
// phase, journal_mode=OFF, synchronous=OFF). Wall time of each phase.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/ole/ole.h"
#include "qxplat/dos.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string payload(uint32_t i) {
    std::string b(2048, '\0');
    for (size_t k = 0; k < b.size(); ++k) b[k] = char((i * 31 + k * 7) & 0xFF);
    return b;
}

bool ours(uint32_t n, const std::string& folder, double* t) {
    qxplat::dos_map_drive('B' - 'A', folder.c_str());
    const char* data = "B:\\BENCH.QXF";
    OLESTREAMREC* rec = qx::editors::ole::stream_record();
    std::vector<int32_t> ids(n);
    auto start = Clock::now();
    OLESTORE s;
    if (OLESTOREOPEN(2, data, &s)) return false;
    rec->store = &s;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string b = payload(i);
        qx::editors::ole::stream_start(&s, 0);
        if (STREAMPUT(&rec->stream, b.data(), uint32_t(b.size())) != b.size()) return false;
        ids[i] = int32_t(s.first_block);
    }
    OLESTORECLOSE(&s);
    t[0] = since(start);
    start = Clock::now();
    if (OLESTOREOPEN(0, data, &s)) return false;
    rec->store = &s;
    std::string back(2048, '\0');
    for (uint32_t i = 0; i < n; ++i) {
        if (qx::editors::ole::stream_start_read(&s, uint32_t(ids[i]))) return false;
        if (STREAMGET(&rec->stream, back.data(), 2048) != 2048 || back != payload(i)) return false;
    }
    OLESTORECLOSE(&s);
    t[1] = since(start);
    start = Clock::now();
    if (OLESTOREOPEN(2, data, &s)) return false;
    for (uint32_t i = 0; i < n; ++i) {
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
    auto start = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const std::string b = payload(i);
        sqlite3_bind_int(put, 1, int(i) + 1);
        sqlite3_bind_blob(put, 2, b.data(), int(b.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(put) != SQLITE_DONE) return false;
        sqlite3_reset(put);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t[0] = since(start);
    start = Clock::now();
    for (uint32_t i = 0; i < n; ++i) {
        sqlite3_bind_int(get, 1, int(i) + 1);
        if (sqlite3_step(get) != SQLITE_ROW || sqlite3_column_bytes(get, 0) != 2048) return false;
        sqlite3_reset(get);
    }
    t[1] = since(start);
    start = Clock::now();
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

}  // namespace

int main() {
    const char* env = std::getenv("QX_BENCH_OBJECTS");
    const uint32_t n = env ? uint32_t(std::strtoul(env, nullptr, 10)) : 10000;
    const auto base = std::filesystem::temp_directory_path() / ("qxobj-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "ours");
    std::filesystem::create_directories(base / "sqlite");
    double a[3] = {}, b[3] = {};
    const bool ok_a = ours(n, (base / "ours").string(), a);
    const bool ok_b = theirs(n, (base / "sqlite").string(), b);
    std::filesystem::remove_all(base);
    if (!ok_a || !ok_b) {
        std::fprintf(stderr, "failed: objects file %d, sqlite %d\n", ok_a, ok_b);
        return 1;
    }
    std::printf("%u objects of 2 KB      objects file   sqlite BLOBs\n", n);
    const char* phases[] = {"write", "read", "delete"};
    for (int i = 0; i < 3; ++i) std::printf("%-22s %10.3f s   %10.3f s\n", phases[i], a[i], b[i]);
    return 0;
}
