// Whole programs of the main program beside their peers: a record program
// beside the sqlite3 shell and Python's sqlite3 module, three loop programs
// (strings, a 100 x 100 array, recursion) beside CPython and bwbasic (GOSUB
// where bwbasic has no recursive functions), each at every size (records,
// loop steps or calls: 100,000 and 1,000,000; QX_BENCH_SIZES); then plain
// STORE committing each of 3,000 records beside SQLite's autocommit, an
// empty program beside `python3 -c pass`, and a shell loop running 100 small
// programs beside the same loop over Python. Each program runs as a child
// process in a fresh folder; each round (QX_BENCH_ROUNDS, 5) starts with
// another peer, and the medians of processor time (user and system) are
// printed with the peak memory and the ratio to the first peer. Every
// program prints one CHECKSUM line and the checksums must agree.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using qxbench::Sample;
using qxbench::run;

// One program of one peer: the files it needs, the command and its input.
struct Peer {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::vector<std::string> argv;
    std::string input;  // a file of the folder given as standard input
};

struct Workload {
    std::string name;
    bool has_checksum = true;
    std::vector<Peer> peers;  // the first is ours
};

std::string qx_records(long n, bool commit_each) {
    return "CREATE \"R\"\nADD \"ID;NUM IXD;99999999\"\nADD \"NAME;TXT;20\"\nADD \"AMT;NUM;99\"\nMAKE \"R\"\n"
           "FOR i&% = 1 TO " +
           std::to_string(n) + "\nBLANK : ID = i&% : NAME = \"Name\" + STR$(i&%) : AMT = i&% MOD 97 : STORE" +
           (commit_each ? "" : ", 1") +
           "\nNEXT i&%\nn&% = 0\nSELECT FIRST\nWHILE NOT EOF(\"R\")\nIF AMT > 50 THEN n&% = n&% + 1\n"
           "SELECT NEXT\nWEND\n? \"CHECKSUM \"; n&%\nEND\n";
}

std::string sql_records(long n, bool one_transaction) {
    std::string s = "CREATE TABLE r(id INTEGER, name TEXT, amt INTEGER);\nCREATE INDEX ri ON r(id);\n";
    s += one_transaction ? "BEGIN;\n" : "PRAGMA journal_mode=WAL;\n";
    for (long i = 1; i <= n; ++i)
        s += "INSERT INTO r VALUES(" + std::to_string(i) + ",'Name " + std::to_string(i) + "'," +
             std::to_string(i % 97) + ");\n";
    if (one_transaction) s += "COMMIT;\n";
    s += "SELECT 'CHECKSUM ' || count(*) FROM r WHERE amt > 50;\n";
    return s;
}

std::string py_records(long n) {
    return "import sqlite3\nc = sqlite3.connect('r.db')\n"
           "c.execute('CREATE TABLE r(id INTEGER, name TEXT, amt INTEGER)')\n"
           "c.execute('CREATE INDEX ri ON r(id)')\n"
           "for i in range(1, " +
           std::to_string(n + 1) +
           "):\n    c.execute('INSERT INTO r VALUES(?,?,?)', (i, 'Name %d' % i, i % 97))\n"
           "c.commit()\n"
           "print('CHECKSUM', c.execute('SELECT count(*) FROM r WHERE amt > 50').fetchone()[0])\n";
}

// The loop programs of n steps: n characters appended (strings), n
// elements written and read (the 100 x 100 array, n / 10,000 passes), n
// calls (recursion: tri(24) is 25 calls).
std::string qx_strings(long n) {
    return "s&% = 0 : t$ = \"\"\nFOR i&% = 1 TO " + std::to_string(n) +
           "\nt$ = t$ + CHR$(65 + i&% MOD 26)\n"
           "IF LEN(t$) > 60 THEN t$ = MID$(t$, 20)\ns&% = s&% + INSTR(t$, \"K\")\nNEXT i&%\n"
           "? \"CHECKSUM \"; s&%\nEND\n";
}
std::string bw_strings(long n) {
    return "S = 0 : T$ = \"\"\nFOR I = 1 TO " + std::to_string(n) +
           "\nT$ = T$ + CHR$(65 + I MOD 26)\n"
           "IF LEN(T$) > 60 THEN T$ = MID$(T$, 20)\nS = S + INSTR(T$, \"K\")\nNEXT I\n"
           "PRINT \"CHECKSUM \"; S\nSYSTEM\n";
}
std::string py_strings(long n) {
    return "s = 0\nt = ''\nfor i in range(1, " + std::to_string(n + 1) +
           "):\n    t += chr(65 + i % 26)\n"
           "    if len(t) > 60: t = t[19:]\n    s += t.find('K') + 1\nprint('CHECKSUM', s)\n";
}

std::string qx_array(long n) {
    return "DIM a&%(100,100)\ns&% = 0\nFOR r&% = 1 TO " + std::to_string(std::max(1L, n / 10000)) +
           "\nFOR i&% = 1 TO 100\nFOR j&% = 1 TO 100\n"
           "a&%(i&%, j&%) = (i&% * j&% + r&%) MOD 13\nNEXT j&%\nNEXT i&%\nFOR i&% = 1 TO 100\nFOR j&% = 1 TO 100\n"
           "s&% = s&% + a&%(i&%, j&%)\nNEXT j&%\nNEXT i&%\nNEXT r&%\n? \"CHECKSUM \"; s&%\nEND\n";
}
std::string bw_array(long n) {
    return "DIM A(100,100)\nS = 0\nFOR R = 1 TO " + std::to_string(std::max(1L, n / 10000)) +
           "\nFOR I = 1 TO 100\nFOR J = 1 TO 100\n"
           "A(I, J) = (I * J + R) MOD 13\nNEXT J\nNEXT I\nFOR I = 1 TO 100\nFOR J = 1 TO 100\n"
           "S = S + A(I, J)\nNEXT J\nNEXT I\nNEXT R\nPRINT \"CHECKSUM \"; S\nSYSTEM\n";
}
std::string py_array(long n) {
    return "a = [[0] * 101 for _ in range(101)]\ns = 0\nfor r in range(1, " +
           std::to_string(std::max(1L, n / 10000) + 1) +
           "):\n"
           "    for i in range(1, 101):\n        for j in range(1, 101):\n            a[i][j] = (i * j + r) % 13\n"
           "    for i in range(1, 101):\n        for j in range(1, 101):\n            s += a[i][j]\n"
           "print('CHECKSUM', s)\n";
}

std::string qx_recursion(long n) {
    return "s&% = 0\nFOR r&% = 1 TO " + std::to_string(std::max(1L, n / 25)) +
           "\ns&% = s&% + tri&%(24)\nNEXT r&%\n? \"CHECKSUM \"; s&%\nEND\n"
           "FUNCTION tri&%(n&%)\nIF n&% = 0 THEN tri&% = 0 ELSE tri&% = n&% + tri&%(n&% - 1)\nEND FUNCTION\n";
}
std::string bw_recursion(long n) {
    return "10 S = 0\n20 FOR R = 1 TO " + std::to_string(std::max(1L, n / 25)) +
           "\n30 N = 24 : GOSUB 100 : S = S + T\n40 NEXT R\n"
           "50 PRINT \"CHECKSUM \"; S\n60 SYSTEM\n100 IF N = 0 THEN T = 0 : RETURN\n"
           "110 N = N - 1 : GOSUB 100 : N = N + 1 : T = T + N : RETURN\n";
}
std::string py_recursion(long n) {
    return "def tri(n):\n    return 0 if n == 0 else n + tri(n - 1)\ns = 0\nfor r in range(" +
           std::to_string(std::max(1L, n / 25)) + "):\n    s += tri(24)\nprint('CHECKSUM', s)\n";
}

// A new user's shell loop: 100 small programs (a 100-pass FOR loop and a
// PRINT), one process each, the shell's time with its children's.
Peer shell_loop(const std::string& name, const std::string& command, const std::string& ext,
                std::string (*text)(int)) {
    Peer p{name, {}, {"/bin/sh", "-c", "for i in $(seq 1 100); do " + command + " P$i." + ext + " || exit 1; done"}, ""};
    for (int i = 1; i <= 100; ++i) {
        std::string file = "P";
        file += std::to_string(i);
        file += '.';
        file += ext;
        p.files.push_back({file, text(i)});
    }
    return p;
}

std::string qx_small(int i) {
    return "s&% = 0\nFOR j&% = 1 TO 100\ns&% = s&% + j&% * " + std::to_string(i) + "\nNEXT j&%\n? \"CHECKSUM \"; s&%\nEND\n";
}

std::string py_small(int i) {
    return "s = 0\nfor j in range(1, 101):\n    s += j * " + std::to_string(i) + "\nprint('CHECKSUM', s)\n";
}

std::string py() {
    // The system's CPython, not a version manager's wrapper script.
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// The workloads of one size: the record program and the loop programs.
std::vector<Workload> sized(const std::string& qx30, long n) {
    std::vector<Workload> w;
    w.push_back({"records, STORE, 1",
                 true,
                 {{"qx30", {{"REC.QXP", qx_records(n, false)}}, {qx30, "REC.QXP"}, ""},
                  {"sqlite3 1 transaction", {{"rec.sql", sql_records(n, true)}}, {"sqlite3", "r.db"}, "rec.sql"},
                  {"python3 sqlite3", {{"rec.py", py_records(n)}}, {py(), "rec.py"}, ""}}});
    w.push_back({"strings",
                 true,
                 {{"qx30", {{"S.QXP", qx_strings(n)}}, {qx30, "S.QXP"}, ""},
                  {"python3", {{"s.py", py_strings(n)}}, {py(), "s.py"}, ""},
                  {"bwbasic", {{"s.bas", bw_strings(n)}}, {"bwbasic", "s.bas"}, ""}}});
    w.push_back({"array 100x100",
                 true,
                 {{"qx30", {{"A.QXP", qx_array(n)}}, {qx30, "A.QXP"}, ""},
                  {"python3", {{"a.py", py_array(n)}}, {py(), "a.py"}, ""},
                  {"bwbasic", {{"a.bas", bw_array(n)}}, {"bwbasic", "a.bas"}, ""}}});
    w.push_back({"recursion",
                 true,
                 {{"qx30", {{"F.QXP", qx_recursion(n)}}, {qx30, "F.QXP"}, ""},
                  {"python3", {{"f.py", py_recursion(n)}}, {py(), "f.py"}, ""},
                  {"bwbasic GOSUB", {{"f.bas", bw_recursion(n)}}, {"bwbasic", "f.bas"}, ""}}});
    return w;
}

// The workloads without a size: committing each record, start-up.
std::vector<Workload> fixed(const std::string& qx30) {
    constexpr long committed = 3000;
    std::vector<Workload> w;
    w.push_back({"records, STORE",
                 true,
                 {{"qx30", {{"REC.QXP", qx_records(committed, true)}}, {qx30, "REC.QXP"}, ""},
                  {"sqlite3 autocommit WAL",
                   {{"rec.sql", sql_records(committed, false)}},
                   {"sqlite3", "r.db"},
                   "rec.sql"}}});
    w.push_back({"100 programs",
                 true,
                 {shell_loop("qx30", qx30, "QXP", qx_small), shell_loop("python3", py(), "py", py_small)}});
    w.push_back({"empty program",
                 false,
                 {{"qx30", {{"E.QXP", "END\n"}}, {qx30, "E.QXP"}, ""},
                  {"python3 -c pass", {}, {py(), "-c", "pass"}, ""}}});
    return w;
}

// Runs every workload for the rounds, each round starting with another
// peer, and prints the medians; false when the checksums differ.
bool measure(const qxbench::Scratch& scratch, const std::vector<Workload>& all, int rounds, const std::string& size) {
    std::map<std::pair<size_t, size_t>, std::vector<Sample>> samples;
    for (int r = 0; r < rounds; ++r)
        for (size_t wi = 0; wi < all.size(); ++wi)
            for (size_t pi = 0; pi < all[wi].peers.size(); ++pi) {
                const size_t k = (pi + size_t(r)) % all[wi].peers.size();
                const Peer& p = all[wi].peers[k];
                const std::string dir = scratch.fresh("w" + std::to_string(wi) + "p" + std::to_string(k));
                for (const auto& [name, text] : p.files) std::ofstream(dir + "/" + name) << text;
                setenv("QX_DRIVE_C", dir.c_str(), 1);
                samples[{wi, k}].push_back(run(dir, p.argv, p.input.empty() ? "" : dir + "/" + p.input));
            }
    bool agree = true;
    for (size_t wi = 0; wi < all.size(); ++wi) {
        const Workload& w = all[wi];
        double ours = -1;
        std::string first_sum;
        for (size_t pi = 0; pi < w.peers.size(); ++pi) {
            const Sample m = qxbench::median_of(samples[{wi, pi}]);
            if (pi == 0) {
                ours = m.cpu;
                first_sum = m.checksum;
            }
            for (const Sample& s : samples[{wi, pi}])
                if (w.has_checksum && s.error.empty() && s.checksum != first_sum) agree = false;
            if (!m.error.empty()) agree = false;
            std::printf("%10s %-20s %-24s %9.3f %8s %9s  %s %s\n", pi == 0 ? size.c_str() : "",
                        pi == 0 ? w.name.c_str() : "", w.peers[pi].name.c_str(), m.cpu,
                        pi > 0 ? qxbench::ratio(ours, m.cpu).c_str() : "", qxbench::mb(m.peak_kb).c_str(),
                        m.checksum.c_str(), m.error.c_str());
        }
        std::fflush(stdout);
    }
    return agree;
}

}  // namespace

int main() {
    const int rounds = qxbench::rounds(5);
    const std::string qx30 = qxbench::qx30();
    qxbench::Scratch scratch("peers");

    std::printf("programs beside their peers: medians of %d rounds of processor time; size: records, loop steps "
                "or calls\n",
                rounds);
    std::printf("%10s %-20s %-24s %9s %8s %9s  %s\n", "size", "program", "peer", "seconds", "ratio", "peak MB",
                "checksum");
    bool agree = true;
    for (const long n : qxbench::sizes()) agree = measure(scratch, sized(qx30, n), rounds, std::to_string(n)) && agree;
    agree = measure(scratch, fixed(qx30), rounds, "-") && agree;
    std::printf("ratio: qx30's time over the peer's (below 1: qx30 is faster)\nchecksums %s\n",
                agree ? "agree" : "DIFFER");
    return agree ? 0 : 1;
}
