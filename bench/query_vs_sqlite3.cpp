// Queries of the main program beside the sqlite3 shell on the same data: a
// generated ORD and CUST of a tenth its records, with the same indexes, in our files and in an SQLite file. Each side writes its rows to
// a text file: (1) a SELECT with a condition on an indexed and on a plain
// field, an order and a total (sum and count); (2) a join of the two files
// with a condition. The rows' count and the sum of their amounts must agree.
// Making the data is not measured. Each run is a child process of its own;
// rounds (QX_BENCH_ROUNDS, 3) alternate which side goes first, and the
// medians of processor time (user and system), the ratio ours / sqlite3 and
// the peak memory are printed. ORD has 100,000 and 1,000,000 records
// (QX_BENCH_SIZES), CUST a tenth.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using qxbench::Sample;
using qxbench::run;


// The count of rows of a text file whose first word is a number and the
// sum of the last number of each (headings, rules and blank lines skipped).
std::pair<long, double> rows_of(const std::string& path, bool skip_totals) {
    std::ifstream f(path);
    long n = 0;
    double sum = 0;
    for (std::string line; std::getline(f, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '\f') line.erase(0, 1);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() < 2) continue;  // a total line holds one number
        char* end = nullptr;
        std::strtod(w[0].c_str(), &end);
        if (!end || *end) continue;
        const double last = std::strtod(w.back().c_str(), &end);
        if (!end || *end) continue;
        (void)skip_totals;
        ++n;
        sum += last;
    }
    return {n, sum};
}

std::string qx_make(long orders, long customers) {
    return "CREATE \"CUST\" : ADD \"Id;NUM IXD;99999999\" : ADD \"City;TXT;8\" : MAKE \"CUST\"\n"
           "FOR i&% = 1 TO " + std::to_string(customers) +
           "\nBLANK : Id = i&% : City = MID$(\"OsloLimaRomeKiev\", 1 + 4 * (i&% MOD 4), 4) : STORE, 1\nNEXT i&%\n"
           "CREATE \"ORD\" : ADD \"Cid;NUM IXD;99999999\" : ADD \"Amt;NUM;99999\" : MAKE \"ORD\"\n"
           "FOR i&% = 1 TO " + std::to_string(orders) +
           "\nBLANK : Cid = 1 + ((i&% MOD " + std::to_string(customers) + ") * 7919) MOD " + std::to_string(customers) +
           " : Amt = (i&% * 31) MOD 1000 : STORE, 1\nNEXT i&%\nEND\n";
}

std::string sql_make(long orders, long customers) {
    std::string s = "CREATE TABLE cust(id INTEGER, city TEXT);\nCREATE TABLE ord(cid INTEGER, amt INTEGER);\nBEGIN;\n";
    const char* cities[] = {"Oslo", "Lima", "Rome", "Kiev"};
    for (long i = 1; i <= customers; ++i)
        s += "INSERT INTO cust VALUES(" + std::to_string(i) + ",'" + cities[i % 4] + "');\n";
    for (long i = 1; i <= orders; ++i)
        s += "INSERT INTO ord VALUES(" + std::to_string(1 + (i * 7919) % customers) + "," +
             std::to_string((i * 31) % 1000) + ");\n";
    s += "COMMIT;\nCREATE INDEX ci ON cust(id);\nCREATE INDEX oi ON ord(cid);\n";
    return s;
}

}  // namespace

int main() {
    const int rounds = qxbench::rounds(3);
    const std::string qx30 = qxbench::qx30();
    qxbench::Scratch scratch("query");

    std::printf("queries beside the sqlite3 shell: ORD of each size, CUST a tenth; medians of %d rounds of processor "
                "time\n",
                rounds);
    std::printf("%10s %-24s %-8s %9s %8s %9s %9s %14s\n", "ORD", "query", "side", "seconds", "ratio", "peak MB", "rows",
                "sum");
    bool agree = true;
    for (const long orders : qxbench::sizes()) {
        const long customers = std::max(10L, orders / 10);
        const long limit = customers / 20;
        const std::string root = scratch.fresh("ord" + std::to_string(orders));
        setenv("QX_DRIVE_C", root.c_str(), 1);
        std::ofstream(root + "/MAKE.QXP") << qx_make(orders, customers);
        std::ofstream(root + "/make.sql") << sql_make(orders, customers);
        const Sample made_qx = run(root, {qx30, "MAKE.QXP"}, "");
        const Sample made_sql = run(root, {"sqlite3", "q.db"}, root + "/make.sql");
        if (!made_qx.error.empty() || !made_sql.error.empty()) {
            std::fprintf(stderr, "making the data failed: %s %s\n", made_qx.error.c_str(), made_sql.error.c_str());
            return 1;
        }
        const std::string lim = std::to_string(limit);
        struct Query {
            std::string name, ours, theirs;
        };
        // (1): SQLite selects the rows once into a temporary table, then writes
        // them in order and their totals, as the main program's REPORT does in
        // its one pass; (2) writes the rows alone on both sides.
        const std::vector<Query> queries = {
            {"select, order, total",
             "OPEN FILE \"ORD\"\nSET QUERY ON\nSELECT Cid, Amt WHERE Cid < " + lim +
                 " AND Amt > 500 REPORT SUM Amt COUNT ORDER Amt, Cid TO \"Q.TXT\"\nEND\n",
             ".separator \" \"\nCREATE TEMP TABLE r AS SELECT cid, amt FROM ord WHERE cid < " + lim +
                 " AND amt > 500;\n.output lite.txt\nSELECT cid, amt FROM r ORDER BY amt, cid;\n"
                 "SELECT count(*) FROM r;\nSELECT sum(amt) FROM r;\n.output stdout\n"},
            {"join with a condition",
             "OPEN FILE \"CUST\"\nOPEN FILE \"ORD\"\nSET QUERY ON\nSELECT Cid.ORD, Amt.ORD WHERE Cid.ORD = Id.CUST AND "
             "City.CUST = \"Oslo\" AND Cid.ORD < " +
                 lim + " TO \"Q.TXT\"\nEND\n",
             ".separator \" \"\n.output lite.txt\nSELECT o.cid, o.amt FROM ord o JOIN cust c ON o.cid = c.id WHERE c.city = "
             "'Oslo' AND o.cid < " +
                 lim + ";\n.output stdout\n"},
        };
        for (size_t qi = 0; qi < queries.size(); ++qi) {
            const Query& q = queries[qi];
            const std::string ours_file = "Q" + std::to_string(qi) + ".QXP";
            const std::string their_file = root + "/q" + std::to_string(qi) + ".sql";
            std::ofstream(root + "/" + ours_file) << q.ours;
            std::ofstream(their_file) << q.theirs;
            std::vector<Sample> ours_runs, their_runs;
            qxbench::alternate(
                rounds,
                [&](int) {
                    fs::remove(root + "/Q.TXT");
                    ours_runs.push_back(run(root, {qx30, ours_file}, ""));
                },
                [&](int) {
                    fs::remove(root + "/lite.txt");
                    their_runs.push_back(run(root, {"sqlite3", "q.db"}, their_file));
                });
            const Sample ours = qxbench::median_of(ours_runs);
            const Sample theirs = qxbench::median_of(their_runs);
            const auto a = rows_of(root + "/Q.TXT", true);
            const auto b = rows_of(root + "/lite.txt", false);
            const bool same = a.first == b.first && a.second == b.second && a.first > 0;
            agree = agree && same && ours.error.empty() && theirs.error.empty();
            std::printf("%10ld %-24s %-8s %9.3f %8s %9s %9ld %14.0f %s\n", orders, q.name.c_str(), "qx30", ours.cpu, "",
                        qxbench::mb(ours.peak_kb).c_str(), a.first, a.second, ours.error.c_str());
            std::printf("%10s %-24s %-8s %9.3f %8s %9s %9ld %14.0f %s\n", "", "", "sqlite3", theirs.cpu,
                        qxbench::ratio(ours.cpu, theirs.cpu).c_str(), qxbench::mb(theirs.peak_kb).c_str(), b.first,
                        b.second, theirs.error.c_str());
            std::fflush(stdout);
        }
    }
    std::printf("ratio: qx30's time over sqlite3's (below 1: qx30 is faster)\n");
    if (!agree) std::printf("the two sides do not agree\n");
    return agree ? 0 : 1;
}
