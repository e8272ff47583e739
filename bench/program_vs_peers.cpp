// Whole programs of the main program beside their peers: a record program
// beside the sqlite3 shell and Python's sqlite3 module, three loop programs
// (strings, a 100 x 100 array, recursion) beside CPython and bwbasic (GOSUB
// where bwbasic has no recursive functions), and an empty program beside
// `python3 -c pass`, and a shell loop running 100 small programs beside the
// same loop over Python. Each program runs as a child process in a fresh folder;
// rounds alternate the peers, and the medians of processor time (user and
// system) are printed with the peak memory and the ratio to the first peer.
// Every program prints one CHECKSUM line and the checksums must agree.
// QX_BENCH_ROUNDS sets the rounds (5), QX_BENCH_RECORDS the records of the
// record program (100000); plain STORE, committing each record, writes 3000.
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
using qxbench::own_folder;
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

const char kQxStrings[] =
    "s&% = 0 : t$ = \"\"\nFOR i&% = 1 TO 200000\nt$ = t$ + CHR$(65 + i&% MOD 26)\n"
    "IF LEN(t$) > 60 THEN t$ = MID$(t$, 20)\ns&% = s&% + INSTR(t$, \"K\")\nNEXT i&%\n"
    "? \"CHECKSUM \"; s&%\nEND\n";
const char kBwStrings[] =
    "S = 0 : T$ = \"\"\nFOR I = 1 TO 200000\nT$ = T$ + CHR$(65 + I MOD 26)\n"
    "IF LEN(T$) > 60 THEN T$ = MID$(T$, 20)\nS = S + INSTR(T$, \"K\")\nNEXT I\n"
    "PRINT \"CHECKSUM \"; S\nSYSTEM\n";
const char kPyStrings[] =
    "s = 0\nt = ''\nfor i in range(1, 200001):\n    t += chr(65 + i % 26)\n"
    "    if len(t) > 60: t = t[19:]\n    s += t.find('K') + 1\nprint('CHECKSUM', s)\n";

const char kQxArray[] =
    "DIM a&%(100,100)\ns&% = 0\nFOR r&% = 1 TO 10\nFOR i&% = 1 TO 100\nFOR j&% = 1 TO 100\n"
    "a&%(i&%, j&%) = (i&% * j&% + r&%) MOD 13\nNEXT j&%\nNEXT i&%\nFOR i&% = 1 TO 100\nFOR j&% = 1 TO 100\n"
    "s&% = s&% + a&%(i&%, j&%)\nNEXT j&%\nNEXT i&%\nNEXT r&%\n? \"CHECKSUM \"; s&%\nEND\n";
const char kBwArray[] =
    "DIM A(100,100)\nS = 0\nFOR R = 1 TO 10\nFOR I = 1 TO 100\nFOR J = 1 TO 100\n"
    "A(I, J) = (I * J + R) MOD 13\nNEXT J\nNEXT I\nFOR I = 1 TO 100\nFOR J = 1 TO 100\n"
    "S = S + A(I, J)\nNEXT J\nNEXT I\nNEXT R\nPRINT \"CHECKSUM \"; S\nSYSTEM\n";
const char kPyArray[] =
    "a = [[0] * 101 for _ in range(101)]\ns = 0\nfor r in range(1, 11):\n"
    "    for i in range(1, 101):\n        for j in range(1, 101):\n            a[i][j] = (i * j + r) % 13\n"
    "    for i in range(1, 101):\n        for j in range(1, 101):\n            s += a[i][j]\n"
    "print('CHECKSUM', s)\n";

const char kQxRecursion[] =
    "s&% = 0\nFOR r&% = 1 TO 2000\ns&% = s&% + tri&%(25)\nNEXT r&%\n? \"CHECKSUM \"; s&%\nEND\n"
    "FUNCTION tri&%(n&%)\nIF n&% = 0 THEN tri&% = 0 ELSE tri&% = n&% + tri&%(n&% - 1)\nEND FUNCTION\n";
const char kBwRecursion[] =
    "10 S = 0\n20 FOR R = 1 TO 2000\n30 N = 25 : GOSUB 100 : S = S + T\n40 NEXT R\n"
    "50 PRINT \"CHECKSUM \"; S\n60 SYSTEM\n100 IF N = 0 THEN T = 0 : RETURN\n"
    "110 N = N - 1 : GOSUB 100 : N = N + 1 : T = T + N : RETURN\n";
const char kPyRecursion[] =
    "def tri(n):\n    return 0 if n == 0 else n + tri(n - 1)\ns = 0\nfor r in range(2000):\n    s += tri(25)\n"
    "print('CHECKSUM', s)\n";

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

std::vector<Workload> workloads(const std::string& qx30, long records) {
    // The system's CPython, not a version manager's wrapper script.
    const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const long committed = std::min(records, 3000L);
    std::vector<Workload> w;
    w.push_back({"records, STORE, 1",
                 true,
                 {{"qx30", {{"REC.QXP", qx_records(records, false)}}, {qx30, "REC.QXP"}, ""},
                  {"sqlite3 1 transaction", {{"rec.sql", sql_records(records, true)}}, {"sqlite3", "r.db"}, "rec.sql"},
                  {"python3 sqlite3", {{"rec.py", py_records(records)}}, {py, "rec.py"}, ""}}});
    w.push_back({"records, STORE",
                 true,
                 {{"qx30", {{"REC.QXP", qx_records(committed, true)}}, {qx30, "REC.QXP"}, ""},
                  {"sqlite3 autocommit WAL",
                   {{"rec.sql", sql_records(committed, false)}},
                   {"sqlite3", "r.db"},
                   "rec.sql"}}});
    w.push_back({"strings",
                 true,
                 {{"qx30", {{"S.QXP", kQxStrings}}, {qx30, "S.QXP"}, ""},
                  {"python3", {{"s.py", kPyStrings}}, {py, "s.py"}, ""},
                  {"bwbasic", {{"s.bas", kBwStrings}}, {"bwbasic", "s.bas"}, ""}}});
    w.push_back({"array 100x100",
                 true,
                 {{"qx30", {{"A.QXP", kQxArray}}, {qx30, "A.QXP"}, ""},
                  {"python3", {{"a.py", kPyArray}}, {py, "a.py"}, ""},
                  {"bwbasic", {{"a.bas", kBwArray}}, {"bwbasic", "a.bas"}, ""}}});
    w.push_back({"recursion",
                 true,
                 {{"qx30", {{"F.QXP", kQxRecursion}}, {qx30, "F.QXP"}, ""},
                  {"python3", {{"f.py", kPyRecursion}}, {py, "f.py"}, ""},
                  {"bwbasic GOSUB", {{"f.bas", kBwRecursion}}, {"bwbasic", "f.bas"}, ""}}});
    w.push_back({"100 programs",
                 true,
                 {shell_loop("qx30", qx30, "QXP", qx_small), shell_loop("python3", py, "py", py_small)}});
    w.push_back({"empty program",
                 false,
                 {{"qx30", {{"E.QXP", "END\n"}}, {qx30, "E.QXP"}, ""},
                  {"python3 -c pass", {}, {py, "-c", "pass"}, ""}}});
    return w;
}


double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const char* re = std::getenv("QX_BENCH_ROUNDS");
    const int rounds = re && std::atoi(re) > 0 ? std::atoi(re) : 5;
    const char* rc = std::getenv("QX_BENCH_RECORDS");
    const long records = rc && std::atol(rc) > 0 ? std::atol(rc) : 100000;
    const std::string qx30 = (fs::path(own_folder()) / ".." / "qx30").string();

    char pattern[] = "/tmp/qxbench-peers-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    // A headless main program of its own: settings, run-time files and locks in the folder.
    fs::create_directories(root + "/win");
    setenv("QX_WINDIR", (root + "/win").c_str(), 1);
    setenv("QX_RUNTIME_DIR", (root + "/run").c_str(), 1);
    setenv("QX_LOCK_SEGMENT", ("qxbench-peers-" + std::to_string(getpid())).c_str(), 1);
    setenv("QX_DISPLAY", "headless", 1);
    unsetenv("DISPLAY");

    const std::vector<Workload> all = workloads(qx30, records);
    std::map<std::pair<size_t, size_t>, std::vector<Sample>> samples;
    for (int r = 0; r < rounds; ++r)
        for (size_t wi = 0; wi < all.size(); ++wi)
            for (size_t pi = 0; pi < all[wi].peers.size(); ++pi) {
                // Alternate which peer runs first from round to round.
                const size_t k = (pi + size_t(r)) % all[wi].peers.size();
                const Peer& p = all[wi].peers[k];
                const std::string dir = root + "/w" + std::to_string(wi) + "p" + std::to_string(k);
                fs::remove_all(dir);
                fs::create_directories(dir);
                for (const auto& [name, text] : p.files) std::ofstream(dir + "/" + name) << text;
                setenv("QX_DRIVE_C", dir.c_str(), 1);
                samples[{wi, k}].push_back(run(dir, p.argv, p.input.empty() ? "" : dir + "/" + p.input));
            }

    bool agree = true;
    std::printf("programs beside their peers: %d rounds, %ld records; medians of processor time\n", rounds, records);
    std::printf("%-20s %-24s %9s %8s %9s  %s\n", "program", "peer", "seconds", "ratio", "peak MB", "checksum");
    for (size_t wi = 0; wi < all.size(); ++wi) {
        const Workload& w = all[wi];
        double ours = -1;
        std::string first_sum;
        for (size_t pi = 0; pi < w.peers.size(); ++pi) {
            const auto& v = samples[{wi, pi}];
            std::vector<double> cpu;
            long peak = 0;
            std::string error, sum;
            for (const Sample& s : v) {
                if (!s.error.empty()) error = s.error;
                cpu.push_back(s.cpu);
                peak = std::max(peak, s.peak_kb);
                sum = s.checksum;
            }
            const double m = median(cpu);
            if (pi == 0) {
                ours = m;
                first_sum = sum;
            }
            if (w.has_checksum && error.empty() && sum != first_sum) agree = false;
            char ratio[32] = "";
            if (pi > 0 && m > 0 && ours > 0) std::snprintf(ratio, sizeof ratio, "%.2f", ours / m);
            std::printf("%-20s %-24s %9.3f %8s %9.1f  %s %s\n", pi == 0 ? w.name.c_str() : "", w.peers[pi].name.c_str(),
                        m, ratio, double(peak) / 1024.0, sum.c_str(), error.c_str());
        }
    }
    std::printf("ratio: qx30's time over the peer's (below 1: qx30 is faster)\nchecksums %s\n",
                agree ? "agree" : "DIFFER");
    fs::remove_all(root);
    return agree ? 0 : 1;
}
