// REORGANIZE beside SQLite's VACUUM on the same table: CUST with two
// indexes, every other record removed, in our file and in an SQLite file,
// at each size (100,000 and 1,000,000 records; QX_BENCH_SIZES). Making the
// data and removing the records is not measured; each round starts from a
// fresh copy of both. Each run is a child process of its own; rounds
// (QX_BENCH_ROUNDS, 3) alternate which side goes first, and the medians of
// processor time, the ratio ours / sqlite3 and the peak memory are printed.
// Both sides must keep the same number of records.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using qxbench::Sample;

// The name's number is (i * 7919) MOD 100000, reduced first so that the
// product stays inside the language's long integers at any size.
std::string qx_make(long records) {
    return "CREATE \"CUST\" : ADD \"Id;NUM IXD;99999999\" : ADD \"Name;TXT IXD;12\" : ADD \"Amt;NUM;99999\" "
           ": MAKE \"CUST\"\n"
           "FOR i&% = 1 TO " +
           std::to_string(records) +
           "\nBLANK : Id = i&% : Name = \"N\" + STR$(((i&% MOD 100000) * 7919) MOD 100000) : Amt = i&% MOD 1000 : "
           "STORE, 1\n"
           "NEXT i&%\n"
           "SELECT FIRST\nWHILE NOT EOF(\"CUST\")\nSELECT NEXT\nIF NOT EOF(\"CUST\") THEN SELECT "
           "REMOVE\nWEND\n? \"CHECKSUM \"; RECCOUNT(\"CUST\")\nEND\n";
}

std::string sql_make(long records) {
    std::string s = "CREATE TABLE cust(id INTEGER, name TEXT, amt INTEGER);\nBEGIN;\n";
    for (long i = 1; i <= records; ++i)
        s += "INSERT INTO cust VALUES(" + std::to_string(i) + ",'N" + std::to_string((i * 7919) % 100000) +
             "'," + std::to_string(i % 1000) + ");\n";
    s += "COMMIT;\nCREATE INDEX ci ON cust(id);\nCREATE INDEX cn ON cust(name);\n"
         "DELETE FROM cust WHERE id % 2 = 0;\nSELECT 'CHECKSUM ' || count(*) FROM cust;\n";
    return s;
}

// A copy of every file of one folder in another, emptied first.
void copy_folder(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file()) fs::copy_file(e.path(), to + "/" + e.path().filename().string());
}

}  // namespace

int main() {
    const int rounds = qxbench::rounds(3);
    const std::string qx30 = qxbench::qx30();
    qxbench::Scratch scratch("reorg");
    const std::string& root = scratch.root();

    std::printf("REORGANIZE beside VACUUM: two indexes, every other record removed; medians of %d rounds of "
                "processor time\n",
                rounds);
    std::printf("%10s %-8s %9s %8s %9s %9s\n", "records", "side", "seconds", "ratio", "peak MB", "kept");
    bool agree = true;
    for (const long records : qxbench::sizes()) {
        const std::string made_qx = scratch.fresh("made-qx"), made_sql = scratch.fresh("made-sql");
        std::ofstream(made_qx + "/MAKE.QXP") << qx_make(records);
        std::ofstream(root + "/make.sql") << sql_make(records);
        setenv("QX_DRIVE_C", made_qx.c_str(), 1);
        const Sample a = qxbench::run(made_qx, {qx30, "MAKE.QXP"}, "");
        const Sample b = qxbench::run(made_sql, {"sqlite3", "r.db"}, root + "/make.sql");
        if (!a.error.empty() || !b.error.empty() || a.checksum != b.checksum) {
            std::fprintf(stderr, "making %ld records failed: %s (%s) %s (%s)\n", records, a.error.c_str(),
                         a.checksum.c_str(), b.error.c_str(), b.checksum.c_str());
            return 1;
        }
        fs::remove(made_qx + "/out.txt");
        fs::remove(made_qx + "/err.txt");
        std::vector<Sample> ours, theirs;
        const std::string work_qx = root + "/qx", work_sql = root + "/sql";
        qxbench::alternate(
            rounds,
            [&](int) {
                copy_folder(made_qx, work_qx);
                std::ofstream(work_qx + "/REORG.QXP") << "OPEN FILE \"CUST\"\nREORGANIZE FILE \"CUST\" TO \"CUST\"\n"
                                                         "? \"CHECKSUM \"; RECCOUNT(\"CUST\")\nEND\n";
                setenv("QX_DRIVE_C", work_qx.c_str(), 1);
                ours.push_back(qxbench::run(work_qx, {qx30, "REORG.QXP"}, ""));
            },
            [&](int) {
                copy_folder(made_sql, work_sql);
                std::ofstream(work_sql + "/vacuum.sql") << "VACUUM;\nSELECT 'CHECKSUM ' || count(*) FROM cust;\n";
                theirs.push_back(qxbench::run(work_sql, {"sqlite3", "r.db"}, work_sql + "/vacuum.sql"));
            });
        const Sample o = qxbench::median_of(ours), t = qxbench::median_of(theirs);
        std::printf("%10ld %-8s %9.3f %8s %9s %9s %s\n", records, "qx30", o.cpu, "", qxbench::mb(o.peak_kb).c_str(),
                    o.checksum.c_str(), o.error.c_str());
        std::printf("%10s %-8s %9.3f %8s %9s %9s %s\n", "", "sqlite3", t.cpu, qxbench::ratio(o.cpu, t.cpu).c_str(),
                    qxbench::mb(t.peak_kb).c_str(), t.checksum.c_str(), t.error.c_str());
        std::fflush(stdout);
        if (!o.error.empty() || !t.error.empty() || o.checksum.empty() || o.checksum != t.checksum) agree = false;
        for (const Sample& s : ours)
            if (s.checksum != o.checksum) agree = false;
    }
    std::printf("ratio: qx30's time over sqlite3's (below 1: qx30 is faster)\n");
    if (!agree) std::printf("the two sides do not agree\n");
    return agree ? 0 : 1;
}
