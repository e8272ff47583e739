// Results of the server link (qxsqlodb.so) read through unixODBC and the
// SQLite ODBC driver: each input becomes a table of an SQLite database (its
// columns' declared types and every value chosen by the input: NULLs,
// extreme numbers, long texts, blobs), which the link then selects, describes
// and fetches whole. Without the driver installed an input does nothing.
#include <dlfcn.h>
#include <glob.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entries.h"
#include "qx/sqllink.h"
#include "qxplat/module.h"

namespace qxfuzz {
namespace {

namespace fs = std::filesystem;

struct Input {
    const uint8_t* p;
    size_t left;
    uint8_t byte() {
        if (!left) return 0;
        --left;
        return *p++;
    }
    uint64_t bytes(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(byte()) << (8 * i);
        return v;
    }
};

struct SqlWorld {
    fs::path dir;
    std::string database;
    SQLDRIVERTABLE link{};
    bool ready = false;
    SqlWorld() {
        glob_t g{};
        std::string driver;
        for (const char* pattern : {"/usr/lib/*/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
            if (driver.empty() && ::glob(pattern, 0, nullptr, &g) == 0 && g.gl_pathc) driver = g.gl_pathv[0];
        ::globfree(&g);
        if (driver.empty()) return;
        // The installer library, which the driver manager loads and frees
        // around each connect, stays loaded, so that a leak check can name
        // what it keeps (tests/lsan.supp).
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        dir = private_folder("qxfuzzs");
        database = (dir / "lite.db").string();
        std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=" << driver << "\nDontDLClose=1\n";
        std::ofstream(dir / "odbc.ini") << "[QXLITE]\nDriver=SQLite3\nDatabase=" << database << "\n";
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        // The link beside the programs' folder.
        const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
        qxplat::HINSTANCE m = 0;
        for (const fs::path& p : {exe / "qxsqlodb.so", exe.parent_path() / "qxsqlodb.so"})
            if (m < 32 && fs::exists(p)) m = qxplat::LoadLibrary(p.c_str());
        if (m < 32) std::abort();
        void** slots = reinterpret_cast<void**>(&link);
        for (int i = 0; i < 12; ++i) slots[i] = qxplat::GetProcOrdinal(m, uint16_t(3 + i));
        ready = link.connect != nullptr;
    }
    ~SqlWorld() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

SqlWorld& world() {
    static SqlWorld w;
    return w;
}

constexpr const char* kTypes[] = {"TEXT",    "INTEGER",  "REAL",     "BLOB",      "VARCHAR(10)", "NUMERIC(5,2)",
                                  "DATE",    "TIME",     "SMALLINT", "CHAR(300)", "DOUBLE",      "TIMESTAMP",
                                  "BIT",     "LONGVARCHAR", "BIGINT", ""};
constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];

// One value bound from the input: a NULL, an integer or a real (extremes
// among them), a text or blob of the input's bytes, or a long text.
void bind_value(sqlite3_stmt* st, int column, Input& in) {
    static const int64_t kInts[] = {0, 1, -1, INT16_MAX, INT16_MIN, INT32_MAX, INT32_MIN,
                                    int64_t(INT32_MAX) + 1, INT64_MAX, INT64_MIN};
    static const double kReals[] = {0.0, -0.0, 1e308, -1e308, DBL_MIN, DBL_TRUE_MIN, HUGE_VAL, -HUGE_VAL,
                                    NAN, 1e-300, 4294967296.5, -2147483648.5};
    switch (in.byte() % 8) {
        case 0:
            sqlite3_bind_null(st, column);
            break;
        case 1:
            sqlite3_bind_int64(st, column, int64_t(in.bytes(8)));
            break;
        case 2: {
            const uint64_t bits = in.bytes(8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            sqlite3_bind_double(st, column, d);
            break;
        }
        case 3:
            sqlite3_bind_int64(st, column, kInts[in.byte() % (sizeof kInts / sizeof kInts[0])]);
            break;
        case 4:
            sqlite3_bind_double(st, column, kReals[in.byte() % (sizeof kReals / sizeof kReals[0])]);
            break;
        case 5:
        case 6: {
            const size_t n = std::min<size_t>(in.byte(), in.left);
            std::string s(reinterpret_cast<const char*>(in.p), n);
            in.p += n;
            in.left -= n;
            if (in.byte() & 1)
                sqlite3_bind_blob(st, column, s.data(), int(s.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(st, column, s.data(), int(s.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // A long text: one character repeated up to 200,000 times.
            const char c = char(in.byte());
            const size_t n = size_t(in.bytes(2)) * 4;
            std::string s(n, c ? c : 'x');
            sqlite3_bind_text(st, column, s.data(), int(s.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

}  // namespace

int sql_results(const uint8_t* data, size_t size) {
    SqlWorld& w = world();
    if (!w.ready) return 0;
    Input in{data, size};
    const int columns = 1 + in.byte() % 4;
    std::string create = "CREATE TABLE t (";
    for (int c = 0; c < columns; ++c) {
        create += (c ? ", c" : "c") + std::to_string(c) + " " + kTypes[in.byte() % kTypeCount];
    }
    create += ")";
    std::remove(w.database.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(w.database.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    std::string insert = "INSERT INTO t VALUES (?";
    for (int c = 1; c < columns; ++c) insert += ", ?";
    insert += ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        for (int row = 0; row < 6 && in.left; ++row) {
            for (int c = 1; c <= columns; ++c) bind_value(st, c, in);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);

    const SQLDRIVERTABLE& t = w.link;
    const uint16_t h = t.connect(0, 0, 0, "QXLITE", "", "", "");
    if (h >= QXSQL_FAILED) return 0;
    // The whole table, then each column on its own.
    std::vector<std::string> queries{"SELECT * FROM t"};
    for (int c = 0; c < columns; ++c) queries.push_back("SELECT c" + std::to_string(c) + " FROM t");
    for (const std::string& q : queries) {
        if (t.send(h, q.data(), uint16_t(q.size()), 0)) continue;
        uint16_t n = 0;
        if (t.execute(h, &n) != QXSQL_RESULT || n == 0 || n > 64) {
            t.end(h, QXSQL_CANCEL);
            continue;
        }
        std::vector<SQLCOLUMN> cols(n);
        for (uint16_t i = 0; i < n; ++i) {
            cols[i].next = i + 1 < n ? &cols[i + 1] : nullptr;
            cols[i].prev = i ? &cols[i - 1] : nullptr;
        }
        if (t.describe(h, cols.data(), n) == 0) {
            for (int rows = 0; rows < 16 && t.fetch(h, 1, 0) == QXSQL_ROW; ++rows)
                for (uint16_t i = 0; i < n; ++i) t.getdata(h, uint16_t(i + 1), &cols[i]);
        }
        t.end(h, QXSQL_CANCEL);
    }
    int32_t count = 0;
    t.count(h, &count);
    t.end(h, QXSQL_END_SESSION);
    return 0;
}

}  // namespace qxfuzz
