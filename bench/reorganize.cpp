// REORGANIZE beside SQLite's VACUUM on the same table: CUST of 200,000
// records with two indexes, every other record removed, in our file and in
// an SQLite file. Making the data and removing the records is not measured.
// Each run is a child process of its own; the processor time, the ratio
// ours / sqlite3 and the peak memory are printed, and both sides must keep
// the same number of records. QX_BENCH_RECORDS sets the records.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using qxbench::own_folder;
using qxbench::run;
using qxbench::Sample;

std::string qx_make(long records) {
    return "CREATE \"CUST\" : ADD \"Id;NUM IXD;99999999\" : ADD \"Name;TXT IXD;12\" : ADD \"Amt;NUM;99999\" "
           ": "
           "MAKE \"CUST\"\n"
           "FOR i&% = 1 TO " +
           std::to_string(records) +
           "\nBLANK : Id = i&% : Name = \"N\" + STR$(((i&% MOD 100000) * 7919) MOD 100000) : Amt = i&% MOD 1000 : STORE, "
           "1\n"
           "NEXT i&%\n"
           "SELECT FIRST\nWHILE NOT EOF(\"CUST\")\nSELECT NEXT\nIF NOT EOF(\"CUST\") THEN SELECT "
           "REMOVE\nWEND\nEND\n";
}

std::string sql_make(long records) {
    std::string s = "CREATE TABLE cust(id INTEGER, name TEXT, amt INTEGER);\nBEGIN;\n";
    for (long i = 1; i <= records; ++i)
        s += "INSERT INTO cust VALUES(" + std::to_string(i) + ",'N" + std::to_string((i * 7919) % 100000) +
             "'," + std::to_string(i % 1000) + ");\n";
    s += "COMMIT;\nCREATE INDEX ci ON cust(id);\nCREATE INDEX cn ON cust(name);\n"
         "DELETE FROM cust WHERE id % 2 = 0;\n";
    return s;
}

}  // namespace

int main() {
    const char* rc = std::getenv("QX_BENCH_RECORDS");
    const long records = rc && std::atol(rc) > 0 ? std::atol(rc) : 200000;
    const std::string qx30 = (fs::path(own_folder()) / ".." / "qx30").string();

    char pattern[] = "/tmp/qxbench-reorg-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    fs::create_directories(root + "/win");
    setenv("QX_WINDIR", (root + "/win").c_str(), 1);
    setenv("QX_RUNTIME_DIR", (root + "/run").c_str(), 1);
    setenv("QX_LOCK_SEGMENT", ("qxbench-reorg-" + std::to_string(getpid())).c_str(), 1);
    setenv("QX_DISPLAY", "headless", 1);
    setenv("QX_DRIVE_C", root.c_str(), 1);
    unsetenv("DISPLAY");

    std::ofstream(root + "/MAKE.QXP") << qx_make(records);
    std::ofstream(root + "/make.sql") << sql_make(records);
    const Sample made_qx = run(root, {qx30, "MAKE.QXP"}, "");
    const Sample made_sql = run(root, {"sqlite3", "r.db"}, root + "/make.sql");
    if (!made_qx.error.empty() || !made_sql.error.empty()) {
        std::fprintf(stderr, "making the data failed: %s %s\n", made_qx.error.c_str(),
                     made_sql.error.c_str());
        return 1;
    }
    std::ofstream(root + "/REORG.QXP") << "OPEN FILE \"CUST\"\nREORGANIZE FILE \"CUST\" TO \"CUST\"\n"
                                          "? \"CHECKSUM \"; RECCOUNT(\"CUST\")\nEND\n";
    std::ofstream(root + "/vacuum.sql") << "VACUUM;\nSELECT 'CHECKSUM ' || count(*) FROM cust;\n";
    const Sample ours = run(root, {qx30, "REORG.QXP"}, "");
    const Sample theirs = run(root, {"sqlite3", "r.db"}, root + "/vacuum.sql");
    std::printf(
        "REORGANIZE beside VACUUM: %ld records, two indexes, every other one removed; processor time\n",
        records);
    std::printf("%-8s %9s %8s %9s %9s\n", "side", "seconds", "ratio", "peak MB", "records");
    std::printf("%-8s %9.3f %8s %9.1f %9s %s\n", "qx30", ours.cpu, "", ours.peak_kb / 1024.0,
                ours.checksum.c_str(), ours.error.c_str());
    std::printf("%-8s %9.3f %8.2f %9.1f %9s %s\n", "sqlite3", theirs.cpu,
                theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0, theirs.peak_kb / 1024.0,
                theirs.checksum.c_str(), theirs.error.c_str());
    const bool agree = ours.error.empty() && theirs.error.empty() && !ours.checksum.empty() &&
                       ours.checksum == theirs.checksum;
    if (!std::getenv("QX_BENCH_KEEP")) fs::remove_all(root);
    if (!agree) std::printf("the two sides do not agree\n");
    return agree ? 0 : 1;
}
