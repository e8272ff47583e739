// Running copies of the main program on one database file: two copies that
// take turns with the whole-file lock store every record; UNLOCK ALL gives
// the file up and copies waiting for a lock get it in turn; another DOS name
// of a file shares its lock and the same DOS name of another file does not;
// a copy that fills the disk leaves a file that reads whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "program_runner.h"
#include "qx/lock.h"
#include "shell_support.h"

namespace {

namespace fs = std::filesystem;

const char* const kMake =
    "CREATE \"CONC\"\r\nADD \"WHO;TXT IXD;10\"\r\nADD \"SEQNO;NUM;999999\"\r\nMAKE \"CONC\"\r\n";

// The records of the file, the count of each index's walk and a new record.
const char* const kCount =
    "OPEN FILE \"CONC\"\r\n"
    "n% = 0 : SELECT FIRST INDEX WHO\r\n"
    "WHILE NOT EOF(\"CONC\")\r\nn% = n% + 1 : SELECT NEXT INDEX WHO\r\nWEND\r\n"
    "? RECCOUNT(\"CONC\"); \" \"; n%\r\n"
    "BLANK : WHO = \"last\" : STORE : ? RECCOUNT(\"CONC\")\r\n";

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

class FileCopies : public qxtest::ShellTest {
protected:
    // A command line in the test's folder, with the main program's settings.
    std::string in_folder(const std::string& env, const std::string& program) const {
        return env + " timeout 120 '" + (qxtest::bin_dir() / "qx30").string() + "' " + program;
    }
    // A copy (QXLOCAL) running a program that waits for a key once it has
    // written its first line, which is returned; go() types the key and
    // answers the copy's exit status.
    struct Waiting {
        FILE* out = nullptr;
        FILE* keys = nullptr;
        int go() {
            std::fputs("\n", keys);
            std::fclose(keys);
            return ::pclose(out);
        }
    };
    std::string start_waiting(const std::string& program, Waiting* w) {
        std::filesystem::remove(dir() / "keys");
        if (::mkfifo((dir() / "keys").c_str(), 0600) != 0) return "";
        w->out = ::popen(("cd '" + dir().string() + "' && " + in_folder("QXLOCAL=1", program) + " < keys").c_str(),
                         "r");
        w->keys = std::fopen((dir() / "keys").c_str(), "w");
        char line[64] = "";
        if (!w->out || !w->keys || !std::fgets(line, sizeof line, w->out)) return "";
        return line;
    }
};

// The program of two copies: each stores 500 records under the whole-file
// lock, trying again when the other holds it.
TEST_F(FileCopies, TwoCopiesTakingTurnsStoreEveryRecord) {
    write("MK.QXP", kMake);
    write("CONC.QXP",
          "ON ERROR GOTO again\r\nOPEN FILE SHARE \"CONC\"\r\nFOR i% = 1 TO 500\r\n"
          "LOCK ALL : BLANK : WHO = \"c\" + STR$(i%) : SEQNO = i% : STORE : UNLOCK ALL\r\n"
          "NEXT i%\r\nEND\r\nagain:\r\nON ERROR GOTO again\r\nRESUME\r\n");
    write("COUNT.QXP", kCount);
    ASSERT_EQ(run("qx30", "MK.QXP").status, 0);
    const std::string copy = in_folder("QXLOCAL=1", "CONC.QXP");
    std::string out;
    ASSERT_EQ(
        qxtest::run_command("cd '" + dir().string() + "' && (" + copy + " > a.out 2> a.err & a=$!; " + copy +
                                " > b.out 2> b.err & b=$!; wait $a; ra=$?; wait $b; echo $ra $?)",
                            &out),
        0);
    EXPECT_EQ(out, "0 0\n") << qxtest::file_text(dir() / "a.err") << qxtest::file_text(dir() / "b.err");
    const auto r = run("qx30", "COUNT.QXP");
    EXPECT_EQ(r.out, "1000 1000\n1001\n") << r.err;
}

// UNLOCK ALL gives up the whole-file lock of LOCK ALL: a copy that locked
// and unlocked the file and waits leaves it to another at once (refusals
// come at once in virtual time).
TEST_F(FileCopies, UnlockAllGivesTheFileUp) {
    write("MK.QXP", kMake);
    ASSERT_EQ(run("qx30", "MK.QXP").status, 0);
    write("HOLD.QXP",
          "OPEN FILE SHARE \"CONC\"\r\nLOCK ALL\r\nUNLOCK ALL\r\n? \"done\"\r\nWAIT k$\r\nLOCK ALL\r\n");
    write("OTHER.QXP", "OPEN FILE SHARE \"CONC\"\r\nLOCK ALL : BLANK : WHO = \"other\" : STORE : UNLOCK ALL\r\n"
                       "? RECCOUNT(\"CONC\")\r\n");
    Waiting holder;
    ASSERT_EQ(start_waiting("HOLD.QXP", &holder), "done\n");
    const auto other = run("qx30", "OTHER.QXP", "", "QXLOCAL=1 QX_CLOCK='2024-01-01 00:00:00'");
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, "1\n");
    EXPECT_EQ(holder.go(), 0);
}

// Two copies that each store record after record, under LOCK ALL or as
// plain stores in shared use (each an update lock of its own), take turns:
// a lock given up while the other waits goes to it, so neither runs out of
// retries. Both start waiting for a third copy's lock.
TEST_F(FileCopies, TwoCopiesStoringOneFileTakeTurns) {
    // No index: a store commits no index file to the disk.
    write("MK.QXP", "CREATE \"CONC\"\r\nADD \"WHO;TXT;10\"\r\nADD \"SEQNO;NUM;999999\"\r\nMAKE \"CONC\"\r\n");
    write("COUNT.QXP", "OPEN FILE \"CONC\"\r\n? RECCOUNT(\"CONC\")\r\n");
    write("HOLD.QXP", "OPEN FILE SHARE \"CONC\"\r\nLOCK ALL\r\n? \"held\"\r\nWAIT k$\r\nUNLOCK ALL\r\n");
    for (const char* store : {"LOCK ALL : BLANK : WHO = w$ : SEQNO = i% : STORE : UNLOCK ALL",
                              "BLANK : WHO = w$ : SEQNO = i% : STORE"}) {
        SCOPED_TRACE(store);
        std::filesystem::remove(dir() / "CONC.QXF");
        std::filesystem::remove(dir() / "CONC.QXD");
        ASSERT_EQ(run("qx30", "MK.QXP").status, 0);
        for (const char* who : {"A", "B"})
            write(std::string(who) + ".QXP", std::string("w$ = \"") + who +
                                                 "\"\r\nOPEN FILE SHARE \"CONC\"\r\nFOR i% = 1 TO 1500\r\n" + store +
                                                 "\r\nNEXT i%\r\n? \"stored\"\r\n");
        Waiting holder;
        ASSERT_EQ(start_waiting("HOLD.QXP", &holder), "held\n");
        const std::string a = in_folder("QXLOCAL=1", "A.QXP"), b = in_folder("QXLOCAL=1", "B.QXP");
        FILE* both = ::popen(("cd '" + dir().string() + "' && (" + a + " > a.out 2> a.err & x=$!; " + b +
                              " > b.out 2> b.err & y=$!; wait $x; rx=$?; wait $y; echo $rx $?)")
                                 .c_str(),
                             "r");
        ASSERT_NE(both, nullptr);
        EXPECT_EQ(holder.go(), 0);
        char line[64] = "";
        ASSERT_NE(std::fgets(line, sizeof line, both), nullptr);
        ::pclose(both);
        EXPECT_STREQ(line, "0 0\n") << qxtest::file_text(dir() / "a.err") << qxtest::file_text(dir() / "b.err");
        EXPECT_EQ(qxtest::file_text(dir() / "a.out") + qxtest::file_text(dir() / "b.out"), "stored\nstored\n");
        const auto r = run("qx30", "COUNT.QXP");
        EXPECT_EQ(r.out, "3000\n") << r.err;
    }
}

// One copy holds the whole-file lock through one DOS name; a copy that opens
// the same host file through another is refused (and, when the first lets go,
// stores), while a copy whose drive C: is another folder locks its own file.
TEST_F(FileCopies, TheLockFollowsTheHostFileNotItsName) {
    write("MK.QXP", kMake);
    ASSERT_EQ(run("qx30", "MK.QXP").status, 0);
    write("HOLD.QXP", "OPEN FILE SHARE \"CONC\"\r\nLOCK ALL\r\n? \"held\"\r\nWAIT k$\r\nUNLOCK ALL\r\n");
    // Drive D: is the test's folder too: D:\CONC is C:\CONC by another name.
    const std::string alias = "D:\\CONC";
    const std::string drive_d = "QX_DRIVE_D='" + dir().string() + "'";
    const std::string store = "LOCK ALL\r\nBLANK : WHO = \"other\" : STORE\r\n? RECCOUNT(\"CONC\")\r\n";
    write("ALIAS.QXP", "OPEN FILE SHARE \"" + alias + "\"\r\n" + store);
    const fs::path other = dir() / "other";
    fs::create_directories(other / "win");
    write_text(other / "MK.QXP", kMake);
    write_text(other / "OTHER.QXP", "OPEN FILE SHARE \"CONC\"\r\n" + std::string(store));
    const std::string other_env =
        "QX_DRIVE_C='" + other.string() + "' QX_WINDIR='" + (other / "win").string() + "'";
    ASSERT_EQ(qxtest::run_command("cd '" + other.string() + "' && " + in_folder(other_env, "MK.QXP")), 0);

    Waiting holder;
    ASSERT_EQ(start_waiting("HOLD.QXP", &holder), "held\n");
    // The refusals come after the retries of the settings, in virtual time.
    const std::string quick = "QXLOCAL=1 QX_CLOCK='2024-01-01 00:00:00'";
    const auto refused = run("qx30", "ALIAS.QXP", "", quick + " " + drive_d);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Can't lock all records"), std::string::npos) << refused.err;
    std::string out;
    EXPECT_EQ(qxtest::run_command(
                  "cd '" + other.string() + "' && " + in_folder(other_env + " " + quick, "OTHER.QXP"), &out),
              0);
    EXPECT_EQ(out, "1\n");
    EXPECT_EQ(holder.go(), 0);
    const auto stored = run("qx30", "ALIAS.QXP", "", "QXLOCAL=1 " + drive_d);
    EXPECT_EQ(stored.out, "1\n") << stored.err;
}

// A copy that fills the disk (its files may grow no further) ends with the
// message; the file reads whole afterwards, every index with every record,
// and takes new records.
TEST_F(FileCopies, AFullDiskLeavesAFileThatReadsWhole) {
    write("MK.QXP", kMake);
    write("FILL.QXP",
          "OPEN FILE \"CONC\"\r\nFOR i% = 1 TO 30000\r\n"
          "BLANK : WHO = \"k\" + STR$(i%) : SEQNO = i% : STORE\r\nNEXT i%\r\n");
    write("COUNT.QXP", kCount);
    ASSERT_EQ(run("qx30", "MK.QXP").status, 0);
    // The lock manager's segment is made here: the copy below could not
    // size it (the last copy to leave it removes it).
    qxlock::release_count();
    // Files of at most 64 blocks, the rest of a write refused as on a full
    // disk (the signal of a file grown too large is ignored).
    EXPECT_EQ(qxtest::run_command("cd '" + dir().string() + "' && (trap '' XFSZ; ulimit -f 64; " +
                                  in_folder("", "FILL.QXP") + " 2> full.err)"),
              1);
    const std::string err = qxtest::file_text(dir() / "full.err");
    EXPECT_NE(err.find("Write failed. Disk is full"), std::string::npos) << err;
    const auto r = run("qx30", "COUNT.QXP");
    int records = -1, walked = -2, after = -3;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d\n%d", &records, &walked, &after), 3) << r.out << r.err;
    EXPECT_GT(records, 100);
    EXPECT_EQ(walked, records);
    EXPECT_EQ(after, records + 1);
}

// One copy reorganises a file into itself again and again while another
// opens it, stores a record and closes it, trying again when refused: the
// other copy is refused until the first has closed the file (it got in while
// the files changed places, the reorganisation failed after its work and
// the reorganising copy was left without its file), both finish, and the
// file holds every record with nothing left beside it.
TEST_F(FileCopies, ACopyReorganizingInALoopKeepsItsFileFromAnother) {
    write("MK.QXP",
          "CREATE \"BIG\"\r\nADD \"WHO;TXT IXD;10\"\r\nADD \"SEQNO;NUM;999999\"\r\nMAKE \"BIG\"\r\n"
          "FOR i% = 1 TO 300\r\nBLANK : WHO = \"a\" + STR$(i%) : SEQNO = i% : STORE\r\nNEXT i%\r\n");
    write("A.QXP", "OPEN FILE \"BIG\"\r\n? \"open\"\r\nFOR i% = 1 TO 25\r\nREORGANIZE FILE \"BIG\" TO \"BIG\"\r\n"
                   "NEXT i%\r\n? RECCOUNT(\"BIG\")\r\nCLOSE\r\n");
    write("B.QXP", "ON ERROR GOTO again\r\nFOR i% = 1 TO 20\r\nOPEN FILE SHARE \"BIG\"\r\n"
                   "BLANK : WHO = \"b\" : SEQNO = 1000 + i% : STORE\r\nCLOSE\r\nNEXT i%\r\n? \"stored\"\r\nEND\r\n"
                   "again:\r\nIF ERRNO <> 131 AND ERRNO <> 441 THEN ? \"error\"; ERRNO : END\r\nRESUME\r\n");
    write("COUNT.QXP", "OPEN FILE \"BIG\"\r\n? RECCOUNT(\"BIG\")\r\nDEBUG FILE \"BIG\"\r\n");
    ASSERT_EQ(run("qx30", "MK.QXP").status, 0);
    FILE* a = ::popen(("cd '" + dir().string() + "' && " + in_folder("QXLOCAL=1", "A.QXP") + " 2> a.err").c_str(), "r");
    ASSERT_NE(a, nullptr);
    char line[64] = "";
    ASSERT_NE(std::fgets(line, sizeof line, a), nullptr);
    ASSERT_STREQ(line, "open\n");
    std::string out;
    const int b = qxtest::run_command("cd '" + dir().string() + "' && " + in_folder("QXLOCAL=1", "B.QXP") + " 2> b.err", &out);
    std::string rest;
    while (std::fgets(line, sizeof line, a)) rest += line;
    EXPECT_EQ(::pclose(a), 0) << qxtest::file_text(dir() / "a.err");
    EXPECT_EQ(rest, "300\n") << qxtest::file_text(dir() / "a.err");
    EXPECT_EQ(b, 0) << out << qxtest::file_text(dir() / "b.err");
    EXPECT_EQ(out, "stored\n");
    const auto r = run("qx30", "COUNT.QXP");
    EXPECT_EQ(r.out,
              "320\nTesting: FILE BIG  ASCENDING\nTesting: FILE BIG  DESCENDING\nTesting: FILE BIG  INDEX WHO  ASCENDING\n"
              "Testing: FILE BIG  INDEX WHO  DESCENDING\nTesting: FILE BIG  LOOKUP\n")
        << r.err;
    for (const auto& e : fs::directory_iterator(dir())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.rfind("QXXRE", 0) != 0 && name.find(".QXW") == std::string::npos) << name;
    }
}

}  // namespace
