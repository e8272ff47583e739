#include "qxplat/dos.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "qxplat/clock.h"
#include "qxplat/globalmem.h"
#include "qxplat/kernel.h"
#include "testsupport.h"

using namespace qxplat;
namespace fs = std::filesystem;

namespace {

// Drive C: and D: on two temp folders, C:\ current.
class DosTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        c_ = dir() / "c";
        d_ = dir() / "d";
        fs::create_directories(c_);
        fs::create_directories(d_);
        ::unsetenv("QX_REMOTE_DRIVES");
        dos_reset();
        ASSERT_EQ(dos_map_drive(2, c_.c_str()), 0);
        ASSERT_EQ(dos_map_drive(3, d_.c_str()), 0);
        ASSERT_EQ(dos_set_drive(2), 0);
        ASSERT_EQ(dos_chdir("C:\\"), 0);
    }
    static void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }
    static uint16_t make(const char* path, const std::string& text = "") {
        uint16_t h;
        uint16_t e = dos_create(path, 0, &h);
        if (e) return e;
        uint32_t n;
        dos_write(h, text.data(), static_cast<uint32_t>(text.size()), &n);
        return dos_close(h);
    }
    // Runs f in a child process; returns its result (the exit status).
    static int in_child(const std::function<int()>& f) {
        pid_t pid = fork();
        if (pid == 0) _exit(f());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }
    fs::path c_, d_;
};

TEST_F(DosTest, CreatedUpperCaseAndFoundWithoutRegardToCase) {
    ASSERT_EQ(dos_mkdir("C:\\data"), 0);
    ASSERT_EQ(make("C:\\DATA\\cust.qxf", "hello"), 0);
    EXPECT_TRUE(fs::is_regular_file(c_ / "DATA" / "CUST.QXF"));
    uint16_t h;
    ASSERT_EQ(dos_open("c:\\data\\cust.qxf", DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, &h), 0);
    char buf[16] = {};
    uint32_t n = 0;
    ASSERT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_close(h), DOSERR_INVALID_HANDLE);
}

TEST_F(DosTest, LowerCaseHostFileIsFound) {
    fs::create_directories(c_ / "data");
    touch(c_ / "data" / "cust.qxf", "abc");
    EXPECT_EQ(dos_test_file("C:\\DATA\\CUST.QXF"), 0);
    std::string host;
    ASSERT_EQ(dos_to_host("C:\\Data\\Cust.Qxf", &host), 0);
    EXPECT_EQ(host, (c_ / "data" / "cust.qxf").string());
    // A new file beside it takes the upper-case name in the existing folder.
    ASSERT_EQ(make("c:\\data\\new.qxd"), 0);
    EXPECT_TRUE(fs::exists(c_ / "data" / "NEW.QXD"));
}

TEST_F(DosTest, ExactNameFirstAndAmbiguousNamesRefused) {
    touch(c_ / "Mixed.txt", "1");
    touch(c_ / "MIXED.TXT", "2");
    std::string host;
    ASSERT_EQ(dos_to_host("C:\\MIXED.TXT", &host), 0);
    EXPECT_EQ(host, (c_ / "MIXED.TXT").string());
    ASSERT_EQ(dos_to_host("C:\\Mixed.txt", &host), 0);
    EXPECT_EQ(host, (c_ / "Mixed.txt").string());
    touch(c_ / "two.dat");
    touch(c_ / "Two.dat");
    uint16_t h;
    EXPECT_EQ(dos_open("C:\\TWO.DAT", 0x40, &h), DOSERR_ACCESS_DENIED);
}

TEST_F(DosTest, FoldersListedOnlyWhileTheyChange) {
    // A folder changed just now is listed at every look: a name added,
    // doubled or removed is seen at once.
    fs::create_directories(c_ / "data");
    std::string host;
    const uint64_t first = dos_folder_listings();
    ASSERT_EQ(dos_to_host("C:\\DATA", &host), 0);
    EXPECT_EQ(host, (c_ / "data").string());
    fs::create_directories(c_ / "Data");
    EXPECT_EQ(dos_to_host("C:\\DATA\\X", &host), DOSERR_ACCESS_DENIED);
    fs::remove(c_ / "data");
    ASSERT_EQ(dos_to_host("C:\\DATA", &host), 0);
    EXPECT_EQ(host, (c_ / "Data").string());
    fs::remove(c_ / "Data");
    EXPECT_EQ(dos_to_host("C:\\DATA\\X", &host), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_folder_listings() - first, 4u);
    // Folders that have not changed for long are listed once per name.
    if (!fs::is_directory("/usr/share/doc")) GTEST_SKIP() << "no /usr/share/doc";
    ASSERT_EQ(dos_map_drive(4, "/usr"), 0);
    ASSERT_EQ(dos_to_host("E:\\SHARE\\DOC", &host), 0);
    EXPECT_EQ(host, "/usr/share/doc");
    const uint64_t seen = dos_folder_listings();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(dos_to_host("e:\\share\\doc\\", &host), 0);
        EXPECT_EQ(host, "/usr/share/doc");
    }
    EXPECT_EQ(dos_folder_listings(), seen);
    // A folder of several hundred names (a shared temporary folder) is kept
    // as well: looks for names in it list it at most once.
    std::string name;
    size_t names = 0;
    for (const auto& e : fs::directory_iterator("/usr/share/doc")) {
        const std::string n = e.path().filename().string();
        ++names;
        bool has_lower = false, plain = n.size() <= 8;
        for (char c : n) {
            has_lower = has_lower || (c >= 'a' && c <= 'z');
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        }
        if (name.empty() && has_lower && plain && e.is_directory()) name = n;
    }
    if (name.empty() || names < 600) GTEST_SKIP() << "no large folder with a plain lower-case name";
    std::string dos = "E:\\SHARE\\DOC\\" + name;
    for (char& c : dos) c = char(std::toupper(static_cast<unsigned char>(c)));
    const uint64_t before = dos_folder_listings();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(dos_to_host(dos.c_str(), &host), 0) << dos;
        EXPECT_EQ(host, "/usr/share/doc/" + name);
    }
    EXPECT_LE(dos_folder_listings() - before, 1u);
}

TEST_F(DosTest, AKeptFolderAnswersAsItsNamesWould) {
    // Through folders kept listed, every step answers as looking at the
    // names themselves does: found, missing at the end or on the way, and a
    // file where a folder is wanted.
    if (!fs::is_directory("/usr/share/doc") || !fs::is_regular_file("/usr/bin/env")) GTEST_SKIP();
    ASSERT_EQ(dos_map_drive(4, "/usr"), 0);
    struct Case {
        const char* path;
        uint16_t want;
        const char* host;
    } cases[] = {
        {"E:\\SHARE\\DOC", 0, "/usr/share/doc"},
        {"e:\\share\\doc\\", 0, "/usr/share/doc"},
        {"E:\\BIN\\ENV", 0, "/usr/bin/env"},
        {"E:\\SHARE\\QXNOSUCH.QXF", 0, "/usr/share/QXNOSUCH.QXF"},
        {"E:\\QXNOSUCH\\X", DOSERR_PATH_NOT_FOUND, nullptr},
        {"E:\\BIN\\ENV\\X", DOSERR_PATH_NOT_FOUND, nullptr},
    };
    uint64_t listed = 0;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2) listed = dos_folder_listings();
        for (const auto& c : cases) {
            std::string host;
            ASSERT_EQ(dos_to_host(c.path, &host), c.want) << c.path << " pass " << pass;
            if (c.host) {
                EXPECT_EQ(host, c.host) << c.path;
            }
        }
        EXPECT_EQ(dos_test_file("E:\\BIN\\ENV"), 0);
        EXPECT_EQ(dos_test_file("E:\\BIN\\QXNOSUCH"), DOSERR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(dos_folder_listings(), listed);
}

TEST_F(DosTest, AFileOfAKnownFolderIsFoundAsTheWholePathFindsIt) {
    // C:\progs\bin holds lower-case, upper-case, mixed and twin names; a
    // path in that folder answers as the whole path's resolution does, and a
    // path anywhere else is resolved from the drive's root.
    const fs::path bin = c_ / "progs" / "bin";
    fs::create_directories(bin / "sub");
    touch(bin / "qxmail30.so");
    touch(bin / "QXCASD30.SO");
    touch(bin / "Mixed30.so");
    touch(bin / "two.so");
    touch(bin / "Two.so");
    touch(c_ / "progs" / "other.so");
    struct Case {
        const char* path;
        uint16_t want;
        const char* host;  // under C:, null when not found
    } cases[] = {
        {"C:\\PROGS\\BIN\\qxmail30.so", 0, "progs/bin/qxmail30.so"},
        {"C:\\PROGS\\BIN\\QXMAIL30.SO", 0, "progs/bin/qxmail30.so"},
        {"C:\\PROGS\\BIN\\qxcasd30.so", 0, "progs/bin/QXCASD30.SO"},
        {"C:\\PROGS\\BIN\\MIXED30.SO", 0, "progs/bin/Mixed30.so"},
        {"C:\\PROGS\\BIN\\qxnosuch.so", 0, "progs/bin/QXNOSUCH.SO"},
        {"C:\\PROGS\\BIN\\TWO.SO", DOSERR_ACCESS_DENIED, nullptr},
        {"C:\\PROGS\\BIN\\two.so", 0, "progs/bin/two.so"},
        {"C:\\PROGS\\BIN\\SUB", 0, "progs/bin/sub"},
        {"C:\\PROGS\\OTHER.SO", 0, "progs/other.so"},
        {"C:\\PROGS\\BIN\\SUB\\X.SO", 0, "progs/bin/sub/X.SO"},
        {"C:\\progs\\bin\\QXMAIL30.SO", 0, "progs/bin/qxmail30.so"},
        {"C:\\PROGS\\BIN\\..\\BIN\\QXMAIL30.SO", 0, "progs/bin/qxmail30.so"},
        {"C:\\NOPROGS\\QXMAIL30.SO", DOSERR_PATH_NOT_FOUND, nullptr},
        {"D:\\PROGS\\BIN\\QXMAIL30.SO", DOSERR_PATH_NOT_FOUND, nullptr},
        {"C:\\PROGS\\BIN\\A*.SO", DOSERR_PATH_NOT_FOUND, nullptr},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            std::string whole, in;
            const uint16_t e = dos_to_host(c.path, &whole);
            ASSERT_EQ(dos_to_host_in(c.path, bin.string(), &in), e) << c.path;
            EXPECT_EQ(e, c.want) << c.path;
            if (e) continue;
            EXPECT_EQ(in, whole) << c.path;
            if (c.host) {
                EXPECT_EQ(in, (c_ / c.host).string()) << c.path;
            }
        }
    }
    // A file of the folder is looked up there alone: the folders on the way
    // are not looked at (a twin made on the way turns the whole path away).
    fs::create_directories(c_ / "PROGS");
    std::string host;
    ASSERT_EQ(dos_to_host_in("C:\\PROGS\\BIN\\QXMAIL30.SO", bin.string(), &host), 0);
    EXPECT_EQ(host, (bin / "qxmail30.so").string());
    ASSERT_EQ(dos_to_host("C:\\PROGS\\BIN\\QXMAIL30.SO", &host), DOSERR_PATH_NOT_FOUND);
    // Another drive map gives the folder another DOS name: the path names
    // another folder, found from the root as before.
    fs::create_directories(d_ / "PROGS" / "BIN");
    touch(d_ / "PROGS" / "BIN" / "QXMAIL30.SO");
    ASSERT_EQ(dos_map_drive(2, d_.c_str()), 0);
    ASSERT_EQ(dos_to_host_in("C:\\PROGS\\BIN\\QXMAIL30.SO", bin.string(), &host), 0);
    EXPECT_EQ(host, (d_ / "PROGS" / "BIN" / "QXMAIL30.SO").string());
    ASSERT_EQ(dos_map_drive(2, c_.c_str()), 0);
    ASSERT_EQ(dos_to_host_in("C:\\PROGS\\BIN\\QXMAIL30.SO", bin.string(), &host), 0);
    EXPECT_EQ(host, (bin / "qxmail30.so").string());
}

TEST_F(DosTest, MissingFilesAndFolders) {
    struct Case {
        const char* path;
        uint16_t want;
    } cases[] = {
        {"C:\\NONE.QXF", DOSERR_FILE_NOT_FOUND}, {"C:\\NODIR\\NONE.QXF", DOSERR_PATH_NOT_FOUND},
        {"Q:\\X.QXF", DOSERR_PATH_NOT_FOUND},    {"C:\\A*.QXF", DOSERR_FILE_NOT_FOUND},
        {"C:\\A:B.QXF", DOSERR_FILE_NOT_FOUND},  {"C:\\A?\\B.QXF", DOSERR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        uint16_t h;
        EXPECT_EQ(dos_test_file(c.path), c.want) << c.path;
        EXPECT_EQ(dos_open(c.path, 0x40, &h), c.want) << c.path;
    }
    uint16_t h;
    EXPECT_EQ(dos_create("C:\\NODIR\\X", 0, &h), DOSERR_PATH_NOT_FOUND);
}

TEST_F(DosTest, PathsNeverLeaveTheDrive) {
    std::string host;
    EXPECT_EQ(dos_to_host("C:\\..\\..\\ETC\\PASSWD", &host), DOSERR_PATH_NOT_FOUND);
    fs::create_directories(c_ / "ETC");
    ASSERT_EQ(dos_to_host("C:\\..\\..\\ETC\\PASSWD", &host), 0);
    EXPECT_EQ(host, (c_ / "ETC").string() + "/PASSWD");
}

TEST_F(DosTest, HostPathToDosAndBack) {
    fs::create_directories(c_ / "data");
    touch(c_ / "data" / "cust.qxf");
    std::string dos;
    ASSERT_EQ(dos_from_host((c_ / "data" / "cust.qxf").c_str(), &dos), 0);
    EXPECT_EQ(dos, "C:\\DATA\\CUST.QXF");
    std::string host;
    ASSERT_EQ(dos_to_host(dos.c_str(), &host), 0);
    EXPECT_EQ(host, (c_ / "data" / "cust.qxf").string());
    // The longest drive folder wins; Z: holds everything else.
    ASSERT_EQ(dos_map_drive(25, "/"), 0);
    ASSERT_EQ(dos_from_host((d_ / "x.txt").c_str(), &dos), 0);
    EXPECT_EQ(dos, "D:\\X.TXT");
    ASSERT_EQ(dos_from_host("/", &dos), 0);
    EXPECT_EQ(dos, "Z:\\");
    char small[4];
    EXPECT_EQ(dos_from_host((d_ / "x.txt").c_str(), small, sizeof small), DOSERR_PATH_NOT_FOUND);
}

TEST_F(DosTest, CurrentDriveAndDirectory) {
    ASSERT_EQ(dos_mkdir("C:\\DATA"), 0);
    ASSERT_EQ(dos_mkdir("DATA\\SUB"), 0);
    ASSERT_EQ(dos_chdir("c:\\data\\sub"), 0);
    char buf[DOS_MAX_PATH];
    ASSERT_EQ(dos_get_cur_dir(0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "DATA\\SUB");
    ASSERT_EQ(make("..\\F.TXT"), 0);
    EXPECT_TRUE(fs::exists(c_ / "DATA" / "F.TXT"));
    EXPECT_EQ(dos_rmdir("C:\\DATA\\SUB"), DOSERR_CURRENT_DIRECTORY);
    EXPECT_EQ(dos_chdir("C:\\NOWHERE"), DOSERR_PATH_NOT_FOUND);
    // Changing D:'s directory leaves the current drive alone.
    ASSERT_EQ(dos_mkdir("D:\\WORK"), 0);
    ASSERT_EQ(dos_chdir("D:\\WORK"), 0);
    uint16_t drive;
    ASSERT_EQ(dos_get_drive(&drive), 0);
    EXPECT_EQ(drive, 2);
    ASSERT_EQ(dos_get_cur_dir(4, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "WORK");
    ASSERT_EQ(dos_set_drive(3), 0);
    ASSERT_EQ(make("G.TXT"), 0);
    EXPECT_TRUE(fs::exists(d_ / "WORK" / "G.TXT"));
    EXPECT_EQ(dos_set_drive(16), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(dos_get_cur_dir(17, buf, sizeof buf), DOSERR_INVALID_DRIVE);
}

TEST_F(DosTest, ReplaceTakesTheOldNameInOneStep) {
    uint16_t h;
    uint32_t done;
    ASSERT_EQ(dos_create("C:\\OLD.TXT", 0, &h), 0);
    ASSERT_EQ(dos_write(h, "old", 3, &done), 0);
    dos_close(h);
    ASSERT_EQ(dos_create("C:\\NEW.TMP", 0, &h), 0);
    ASSERT_EQ(dos_write(h, "newer", 5, &done), 0);
    dos_close(h);
    ASSERT_EQ(dos_mkdir("C:\\SUB"), 0);
    EXPECT_EQ(dos_replace("C:\\NEW.TMP", "C:\\SUB\\OLD.TXT"), DOSERR_NOT_SAME_DEVICE);
    EXPECT_EQ(dos_replace("C:\\NEW.TMP", "C:\\SUB"), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(dos_replace("C:\\NEW.TMP", "C:\\old.txt"), 0);
    EXPECT_FALSE(fs::exists(c_ / "NEW.TMP"));
    EXPECT_EQ(fs::file_size(c_ / "OLD.TXT"), 5u);
    EXPECT_EQ(dos_replace("C:\\NONE.TMP", "C:\\OLD.TXT"), DOSERR_FILE_NOT_FOUND);
}

TEST_F(DosTest, CreateRenameDeleteAndFolders) {
    uint16_t h;
    ASSERT_EQ(dos_create_new("C:\\A.TXT", 0, &h), 0);
    dos_close(h);
    EXPECT_EQ(dos_create_new("C:\\a.txt", 0, &h), DOSERR_FILE_EXISTS);
    ASSERT_EQ(make("C:\\B.TXT"), 0);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\B.TXT"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "D:\\A.TXT"), DOSERR_NOT_SAME_DEVICE);
    EXPECT_EQ(dos_rename("C:\\NONE.TXT", "C:\\C.TXT"), DOSERR_FILE_NOT_FOUND);
    ASSERT_EQ(dos_mkdir("C:\\SUB"), 0);
    EXPECT_EQ(dos_mkdir("C:\\sub"), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(dos_rename("C:\\a.txt", "C:\\sub\\moved.txt"), 0);
    EXPECT_TRUE(fs::exists(c_ / "SUB" / "MOVED.TXT"));
    EXPECT_EQ(dos_rmdir("C:\\SUB"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("C:\\SUB"), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(dos_delete("C:\\SUB\\MOVED.TXT"), 0);
    EXPECT_EQ(dos_delete("C:\\SUB\\MOVED.TXT"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_rmdir("C:\\SUB"), 0);
    EXPECT_EQ(dos_rmdir("C:\\SUB"), DOSERR_PATH_NOT_FOUND);
    // A read-only file refuses writing opens and deletion.
    ASSERT_EQ(dos_create("C:\\RO.TXT", DOS_ATTR_READONLY, &h), 0);
    dos_close(h);
    uint16_t attrs = 0;
    ASSERT_EQ(dos_get_attributes("C:\\RO.TXT", &attrs), 0);
    EXPECT_TRUE(attrs & DOS_ATTR_READONLY);
    EXPECT_EQ(dos_open("C:\\RO.TXT", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, &h), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("C:\\RO.TXT"), DOSERR_ACCESS_DENIED);
}

TEST_F(DosTest, TempFileNameIsAppended) {
    char path[DOS_MAX_PATH] = "C:\\";
    uint16_t h1, h2;
    ASSERT_EQ(dos_create_temp(path, sizeof path, 0, &h1), 0);
    std::string first = path;
    EXPECT_EQ(first.size(), 3u + 8u);
    std::strcpy(path, "C:\\");
    ASSERT_EQ(dos_create_temp(path, sizeof path, 0, &h2), 0);
    EXPECT_NE(first, path);
    EXPECT_EQ(dos_test_file(first.c_str()), 0);
    dos_close(h1);
    dos_close(h2);
    char tiny[6] = "C:\\";
    EXPECT_EQ(dos_create_temp(tiny, sizeof tiny, 0, &h1), DOSERR_PATH_NOT_FOUND);
    char exact[12] = "C:";  // no backslash: one is added, and no room is left
    EXPECT_EQ(dos_create_temp(exact, sizeof exact, 0, &h1), 0);
    dos_close(h1);
    char tight[12] = "C:\\X";
    EXPECT_EQ(dos_create_temp(tight, sizeof tight, 0, &h1), DOSERR_PATH_NOT_FOUND);
}

// Sort files: made exclusively in TEMP (a DOS path or a host path under a
// drive) with the prefix's three characters, each name a new file.
TEST_F(DosTest, TempFileNamesAreNewFilesInTheTempFolder) {
    ::setenv("TEMP", "C:\\", 1);
    char first[144] = {}, second[144] = {};
    ASSERT_NE(qxplat::GetTempFileName(0, "QXSORT", 0, first), 0);
    ASSERT_NE(qxplat::GetTempFileName(0, "QXSORT", 0, second), 0);
    EXPECT_NE(std::string(first), std::string(second));
    EXPECT_EQ(std::string(first).rfind("C:\\QXS", 0), 0u) << first;
    EXPECT_EQ(std::string(first).size(), 3u + 3u + 4u + 4u) << first;
    EXPECT_EQ(dos_test_file(first), 0);
    EXPECT_EQ(dos_test_file(second), 0);
    ::setenv("TEMP", d_.c_str(), 1);
    char on_d[144] = {};
    ASSERT_NE(qxplat::GetTempFileName(0, "QXS", 0, on_d), 0);
    EXPECT_EQ(std::string(on_d).rfind("D:\\QXS", 0), 0u) << on_d;
    ::unsetenv("TEMP");
}

// The largest block is the budget less the blocks held.
TEST_F(DosTest, GlobalCompactIsTheBudgetLessTheBlocksHeld) {
    ::setenv("QX_GLOBAL_BUDGET", "100000", 1);
    const size_t before = qxplat::GlobalCompact(0);
    EXPECT_LE(before, 100000u);
    qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, 30000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(qxplat::GlobalCompact(0), before - 30000);
    qxplat::GlobalFree(h);
    EXPECT_EQ(qxplat::GlobalCompact(0), before);
    ::unsetenv("QX_GLOBAL_BUDGET");
}

TEST_F(DosTest, ReadWriteSeekAndTruncate) {
    uint16_t h;
    ASSERT_EQ(dos_create("C:\\F.BIN", 0, &h), 0);
    uint32_t n, pos;
    ASSERT_EQ(dos_write(h, "0123456789", 10, &n), 0);
    EXPECT_EQ(n, 10u);
    ASSERT_EQ(dos_seek(h, static_cast<uint32_t>(-3), 2, &pos), 0);
    EXPECT_EQ(pos, 7u);
    char buf[8] = {};
    ASSERT_EQ(dos_read(h, buf, 8, &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(buf, "789");
    EXPECT_EQ(dos_seek(h, static_cast<uint32_t>(-20), 1, &pos), DOSERR_SEEK);
    ASSERT_EQ(dos_seek(h, 4, 0, &pos), 0);
    ASSERT_EQ(dos_write(h, nullptr, 0, &n), 0);  // count 0 cuts the file here
    uint32_t size = 0;
    ASSERT_EQ(dos_file_size(h, &size), 0);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(dos_commit(h), 0);
    ASSERT_EQ(dos_set_raw_mode(h), 0);
    dos_close(h);
    // A handle opened for reading cannot write, and bad modes are refused.
    ASSERT_EQ(dos_open("C:\\F.BIN", DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, &h), 0);
    EXPECT_EQ(dos_write(h, "x", 1, &n), DOSERR_ACCESS_DENIED);
    dos_close(h);
    ASSERT_EQ(dos_open("C:\\F.BIN", DOS_ACCESS_WRITE | DOS_SHARE_DENY_NONE, &h), 0);
    EXPECT_EQ(dos_read(h, buf, 1, &n), DOSERR_ACCESS_DENIED);
    dos_close(h);
    EXPECT_EQ(dos_open("C:\\F.BIN", 0x03, &h), DOSERR_INVALID_ACCESS);
    EXPECT_EQ(dos_open("C:\\F.BIN", 0x50, &h), DOSERR_INVALID_ACCESS);
    EXPECT_EQ(dos_read(999, buf, 1, &n), DOSERR_INVALID_HANDLE);
}

// A view shows the file as reads of the handle would, including another
// handle's writes; a part the file has lost since reads as zeros and marks
// the view instead of ending the process.
TEST_F(DosTest, ViewsShowTheFileAsItIsNow) {
    ASSERT_EQ(make("C:\\V.BIN", std::string(3 * 4096, 'a')), 0);
    uint16_t h = 0, w = 0;
    uint32_t n = 0, pos = 0;
    ASSERT_EQ(dos_open("C:\\V.BIN", DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, &h), 0);
    DosView v;
    ASSERT_EQ(dos_view_open(h, &v), 0);
    ASSERT_EQ(v.length, 3u * 4096);
    EXPECT_EQ(v.bytes[5000], 'a');
    ASSERT_EQ(dos_open("C:\\V.BIN", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, &w), 0);
    ASSERT_EQ(dos_seek(w, 5000, 0, &pos), 0);
    ASSERT_EQ(dos_write(w, "b", 1, &n), 0);
    EXPECT_EQ(v.bytes[5000], 'b');
    EXPECT_EQ(*v.broken, 0);
    ASSERT_EQ(dos_seek(w, 4096, 0, &pos), 0);
    ASSERT_EQ(dos_write(w, nullptr, 0, &n), 0);  // cut to one page
    EXPECT_EQ(v.bytes[100], 'a');
    EXPECT_EQ(*v.broken, 0);
    EXPECT_EQ(v.bytes[9000], 0);
    EXPECT_EQ(*v.broken, 1);
    dos_view_close(&v);
    EXPECT_EQ(v.bytes, nullptr);
    // Refused: a handle that cannot read, an empty file, a network drive.
    uint16_t wo = 0;
    ASSERT_EQ(dos_open("C:\\V.BIN", DOS_ACCESS_WRITE | DOS_SHARE_DENY_NONE, &wo), 0);
    EXPECT_EQ(dos_view_open(wo, &v), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(dos_write(w, nullptr, 0, &n), 0);
    ASSERT_EQ(dos_seek(w, 0, 0, &pos), 0);
    ASSERT_EQ(dos_write(w, nullptr, 0, &n), 0);
    EXPECT_EQ(dos_view_open(h, &v), DOSERR_INVALID_FUNCTION);
    EXPECT_EQ(dos_view_open(999, &v), DOSERR_INVALID_HANDLE);
    dos_close(wo);
    dos_close(w);
    dos_close(h);
    ASSERT_EQ(make("D:\\R.BIN", "data"), 0);
    ::setenv("QX_REMOTE_DRIVES", "D", 1);
    dos_reset();
    ASSERT_EQ(dos_map_drive(3, d_.c_str()), 0);
    ASSERT_EQ(dos_open("D:\\R.BIN", DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, &h), 0);
    EXPECT_EQ(dos_view_open(h, &v), DOSERR_INVALID_FUNCTION);
    dos_close(h);
    ::unsetenv("QX_REMOTE_DRIVES");
}

TEST_F(DosTest, FileTimeAndDate) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    uint16_t h;
    ASSERT_EQ(dos_create("C:\\T.TXT", 0, &h), 0);
    uint16_t date = dos_pack_date(1994, 7, 15), time = dos_pack_time(13, 45, 30);
    ASSERT_EQ(dos_set_file_time(h, time, date), 0);
    uint16_t t2 = 0, d2 = 0;
    ASSERT_EQ(dos_get_file_time(h, &t2, &d2), 0);
    EXPECT_EQ(t2, time);
    EXPECT_EQ(d2, date);
    EXPECT_EQ(dos_set_file_time(h, time, dos_pack_date(1994, 13, 1)), DOSERR_INVALID_DATA);
    dos_close(h);
}

TEST_F(DosTest, FindFirstAndNext) {
    // Names without an 8.3 form (long, or starting with a full stop) are not listed.
    for (const char* n : {"b.txt", "A.TXT", "c.dat", "longname.text", "NOEXT", ".hidden"}) touch(c_ / n);
    fs::create_directories(c_ / "SUB");
    struct Case {
        const char* pattern;
        uint16_t attrs;
        std::vector<std::string> want;
    } cases[] = {
        {"C:\\*.TXT", 0, {"A.TXT", "B.TXT"}},
        {"C:\\*.*", 0, {"A.TXT", "B.TXT", "C.DAT", "NOEXT"}},
        {"C:\\*", 0, {"NOEXT"}},
        {"C:\\?.*", 0, {"A.TXT", "B.TXT", "C.DAT"}},
        {"C:\\*.*", DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN, {"A.TXT", "B.TXT", "C.DAT", "NOEXT", "SUB"}},
        {"C:\\SUB\\*.*", DOS_ATTR_DIRECTORY, {".", ".."}},
        {"C:\\*.XYZ", 0, {}},
    };
    for (const auto& c : cases) {
        DosFindData fd{};
        std::vector<std::string> got;
        uint16_t e = dos_find_first(c.pattern, c.attrs, &fd);
        while (e == 0) {
            got.push_back(fd.name);
            e = dos_find_next(&fd);
        }
        EXPECT_EQ(e, DOSERR_NO_MORE_FILES) << c.pattern;
        EXPECT_EQ(got, c.want) << c.pattern;
    }
    DosFindData fd{};
    ASSERT_EQ(dos_find_first("C:\\SUB\\*.*", DOS_ATTR_DIRECTORY, &fd), 0);
    EXPECT_EQ(fd.attrib & DOS_ATTR_DIRECTORY, DOS_ATTR_DIRECTORY);
    dos_find_close(&fd);
    EXPECT_EQ(dos_find_next(&fd), DOSERR_NO_MORE_FILES);
    EXPECT_EQ(dos_find_first("C:\\NODIR\\*.*", 0, &fd), DOSERR_PATH_NOT_FOUND);
    touch(c_ / "SIZE.TXT", "12345");
    ASSERT_EQ(dos_find_first("C:\\SIZE.TXT", 0, &fd), 0);
    EXPECT_EQ(fd.size, 5u);
    EXPECT_EQ(fd.attrib & DOS_ATTR_ARCHIVE, DOS_ATTR_ARCHIVE);
}

TEST_F(DosTest, RegionLocksFailAtOnceBetweenHandles) {
    ASSERT_EQ(make("C:\\L.QXF", "data"), 0);
    uint16_t a, b;
    ASSERT_EQ(dos_open("C:\\L.QXF", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, &a), 0);
    ASSERT_EQ(dos_open("C:\\L.QXF", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, &b), 0);
    for (uint32_t off : {0x7FFFFF00u, 0xFFFFFF00u, 0u}) {
        ASSERT_EQ(dos_lock(a, off, 1), 0) << off;
        EXPECT_EQ(dos_lock(b, off, 1), DOSERR_LOCK_VIOLATION) << off;
        EXPECT_EQ(dos_lock(a, off, 1), DOSERR_LOCK_VIOLATION) << off;  // a handle cannot lock twice
    }
    EXPECT_EQ(dos_lock(b, 0xFFFFFF01u, 0xFF), 0);  // a neighbouring range is free
    EXPECT_EQ(dos_unlock(a, 0x7FFFFF00u, 2), DOSERR_LOCK_VIOLATION);
    EXPECT_EQ(dos_unlock(b, 0x7FFFFF00u, 1), DOSERR_LOCK_VIOLATION);
    ASSERT_EQ(dos_unlock(a, 0x7FFFFF00u, 1), 0);
    EXPECT_EQ(dos_lock(b, 0x7FFFFF00u, 1), 0);
    // Closing a handle releases its locks.
    dos_close(a);
    EXPECT_EQ(dos_lock(b, 0xFFFFFF00u, 1), 0);
    dos_close(b);
}

TEST_F(DosTest, RegionLocksAcrossProcesses) {
    ASSERT_EQ(make("C:\\L.QXF", "data"), 0);
    uint16_t a;
    ASSERT_EQ(dos_open("C:\\L.QXF", 0xC2, &a), 0);
    ASSERT_EQ(dos_lock(a, 0x7FFFFF00u, 1), 0);
    int rc = in_child([] {
        uint16_t h;
        if (dos_open("C:\\L.QXF", 0xC2, &h)) return 100;
        uint16_t first = dos_lock(h, 0x7FFFFF00u, 1);
        uint16_t other = dos_lock(h, 0xFFFFFF00u, 1);
        return first == DOSERR_LOCK_VIOLATION && other == 0 ? 0 : 101;
    });
    EXPECT_EQ(rc, 0);
    // The child's locks ended with it.
    EXPECT_EQ(dos_lock(a, 0xFFFFFF00u, 1), 0);
    dos_close(a);
}

TEST_F(DosTest, ShareModesAcrossProcesses) {
    ASSERT_EQ(make("C:\\S.QXF", "data"), 0);
    struct Case {
        uint8_t held;   // the parent's open
        uint8_t asked;  // the child's open
        uint16_t want;
    } cases[] = {
        {DOS_ACCESS_READWRITE | DOS_SHARE_DENY_WRITE, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, 32},
        {DOS_ACCESS_READWRITE | DOS_SHARE_DENY_WRITE, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, 0},
        {DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, 0},
        {DOS_ACCESS_READWRITE | DOS_SHARE_EXCLUSIVE, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, 32},
        {DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, DOS_ACCESS_READ | DOS_SHARE_EXCLUSIVE, 32},
        {DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, 32},
        {DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, 0},
        {DOS_ACCESS_READ | DOS_SHARE_DENY_READ, DOS_ACCESS_WRITE | DOS_SHARE_DENY_NONE, 0},
        {DOS_ACCESS_READ | DOS_SHARE_DENY_READ, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, 32},
    };
    for (const auto& c : cases) {
        uint16_t h;
        ASSERT_EQ(dos_open("C:\\S.QXF", c.held, &h), 0);
        uint8_t asked = c.asked;
        int rc = in_child([asked] {
            uint16_t k;
            uint16_t e = dos_open("C:\\S.QXF", asked, &k);
            if (!e) dos_close(k);
            return static_cast<int>(e);
        });
        EXPECT_EQ(rc, c.want) << std::hex << int(c.held) << " / " << int(c.asked);
        // The same holds between two handles of one process.
        uint16_t k;
        uint16_t e = dos_open("C:\\S.QXF", c.asked, &k);
        EXPECT_EQ(e, c.want) << "same process " << std::hex << int(c.held) << " / " << int(c.asked);
        if (!e) dos_close(k);
        dos_close(h);
    }
    // Creating (truncating) a file that another open denies writing to is refused.
    uint16_t h, k;
    ASSERT_EQ(dos_open("C:\\S.QXF", DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, &h), 0);
    EXPECT_EQ(dos_create("C:\\S.QXF", 0, &k), DOSERR_SHARING_VIOLATION);
    dos_close(h);
    uint32_t size = 0;
    ASSERT_EQ(dos_open("C:\\S.QXF", 0x40, &h), 0);
    dos_file_size(h, &size);
    EXPECT_EQ(size, 4u);
    dos_close(h);
}

TEST_F(DosTest, RemoteDrivesAndDiskSpace) {
    ::setenv("QX_REMOTE_DRIVES", "d", 1);
    ::setenv("QX_DRIVE_C", c_.c_str(), 1);
    ::setenv("QX_DRIVE_D", d_.c_str(), 1);
    dos_reset();
    ASSERT_EQ(make("C:\\X.QXF"), 0);
    ASSERT_EQ(make("D:\\Y.QXF"), 0);
    uint16_t hc, hd;
    ASSERT_EQ(dos_open("C:\\X.QXF", 0xC2, &hc), 0);
    ASSERT_EQ(dos_open("D:\\Y.QXF", 0xC2, &hd), 0);
    int remote = -1;
    ASSERT_EQ(dos_is_remote(hc, &remote), 0);
    EXPECT_EQ(remote, 0);
    ASSERT_EQ(dos_is_remote(hd, &remote), 0);
    EXPECT_EQ(remote, 1);
    ASSERT_EQ(dos_path_is_remote("D:\\", &remote), 0);
    EXPECT_EQ(remote, 1);
    EXPECT_EQ(dos_is_remote(4, &remote), DOSERR_INVALID_HANDLE);
    dos_close(hc);
    dos_close(hd);
    DosDiskSpace s{};
    ASSERT_EQ(dos_disk_free(3, &s), 0);
    EXPECT_GT(s.total_bytes, 0u);
    EXPECT_LE(s.free_bytes, s.total_bytes);
    EXPECT_EQ(dos_disk_free(17, &s), DOSERR_INVALID_DRIVE);
}

TEST_F(DosTest, MachineAndUserNames) {
    ::setenv("MACHINE", "front-desk-machine-17", 1);
    EXPECT_EQ(machine_name(), "FRONT-DESK-MACH");
    ::unsetenv("MACHINE");
    EXPECT_FALSE(machine_name().empty());
    EXPECT_FALSE(user_name().empty());
}

}  // namespace

namespace {

// The fault switch counts writes and commits together: at the nth a write
// fails, or a full disk cuts every write from then on at the file's size, or
// the process ends with half the write stored.
TEST_F(DosTest, FaultsAtTheNthWriteOrCommit) {
    ASSERT_EQ(make("C:\\F.BIN", "abcdef"), 0);
    uint16_t h = 0;
    ASSERT_EQ(dos_open("C:\\F.BIN", DOS_ACCESS_READWRITE, &h), 0);
    uint32_t n = 0, pos = 0;
    dos_fault_at(2, DosFault::fail);
    EXPECT_EQ(dos_write(h, "AB", 2, &n), 0);
    EXPECT_EQ(dos_commit(h), DOSERR_WRITE_FAULT);
    EXPECT_EQ(dos_write(h, "CD", 2, &n), 0);
    // Full: what lies within the file is written, what would grow it is not.
    dos_fault_at(1, DosFault::full);
    ASSERT_EQ(dos_seek(h, 4, 0, &pos), 0);
    EXPECT_EQ(dos_write(h, "EFGH", 4, &n), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(dos_write(h, "IJ", 2, &n), 0);
    EXPECT_EQ(n, 0u);
    dos_fault_at(0, DosFault::none);  // room again
    EXPECT_EQ(dos_write(h, "IJ", 2, &n), 0);
    EXPECT_EQ(n, 2u);
    // Stop: the process ends in the middle of the write.
    EXPECT_EQ(in_child([&] {
                  dos_fault_at(1, DosFault::stop);
                  uint32_t done = 0;
                  dos_seek(h, 0, 0, &pos);
                  dos_write(h, "wxyz", 4, &done);
                  return 0;
              }),
              255);
    dos_close(h);
    std::ifstream in(c_ / "F.BIN");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "wxCDEFIJ");
    // A handle knows whether its name still names its file.
    ASSERT_EQ(dos_open("C:\\F.BIN", DOS_ACCESS_READ, &h), 0);
    EXPECT_TRUE(dos_handle_is(h, "C:\\F.BIN"));
    ASSERT_EQ(make("C:\\G.BIN", "g"), 0);
    EXPECT_FALSE(dos_handle_is(h, "C:\\G.BIN"));
    EXPECT_EQ(dos_delete("C:\\F.BIN"), 0);
    EXPECT_FALSE(dos_handle_is(h, "C:\\F.BIN"));
    dos_close(h);
}

// Renames, replaces and deletes are counted with the writes and commits: at
// the nth a stop ends the process before the file changes, a fault answers
// 5 and changes nothing, and a hook looks at the run there before the call
// goes on.
TEST_F(DosTest, FaultsAtTheNthRenameOrDelete) {
    ASSERT_EQ(make("C:\\A.BIN", "a"), 0);
    ASSERT_EQ(make("C:\\B.BIN", "b"), 0);
    const uint64_t before = dos_fault_count();
    ASSERT_EQ(dos_rename("C:\\A.BIN", "C:\\C.BIN"), 0);
    ASSERT_EQ(dos_replace("C:\\C.BIN", "C:\\B.BIN"), 0);
    ASSERT_EQ(dos_delete("C:\\B.BIN"), 0);
    EXPECT_EQ(dos_fault_count() - before, 3u);
    ASSERT_EQ(make("C:\\A.BIN", "a"), 0);
    ASSERT_EQ(make("C:\\B.BIN", "b"), 0);
    struct Case {
        const char* what;
        std::function<uint16_t()> call;
        const char* left;  // the files there when the call changed nothing
    };
    const Case cases[] = {
        {"rename", [] { return dos_rename("C:\\A.BIN", "C:\\C.BIN"); }, "A.BIN B.BIN "},
        {"replace", [] { return dos_replace("C:\\A.BIN", "C:\\B.BIN"); }, "A.BIN B.BIN "},
        {"delete", [] { return dos_delete("C:\\A.BIN"); }, "A.BIN B.BIN "},
    };
    auto listing = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(c_)) names.insert(e.path().filename().string());
        std::string out;
        for (const std::string& n : names) out += n + " ";
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dos_fault_at(1, DosFault::fail);
        EXPECT_EQ(c.call(), DOSERR_ACCESS_DENIED);
        EXPECT_EQ(listing(), c.left);
        EXPECT_EQ(in_child([&] {
                      dos_fault_at(1, DosFault::stop);
                      c.call();
                      return 0;
                  }),
                  255);
        EXPECT_EQ(listing(), c.left);
    }
    static int looked = 0;
    static std::string seen;
    static fs::path a;
    a = c_ / "A.BIN";
    dos_fault_hook([] {
        ++looked;
        seen = fs::exists(a) ? "before" : "after";
    });
    dos_fault_at(2, DosFault::call);
    EXPECT_EQ(dos_rename("C:\\B.BIN", "C:\\D.BIN"), 0);
    EXPECT_EQ(dos_rename("C:\\A.BIN", "C:\\C.BIN"), 0);
    dos_fault_hook(nullptr);
    EXPECT_EQ(looked, 1);
    EXPECT_EQ(seen, "before");
    EXPECT_EQ(listing(), "C.BIN D.BIN ");
}

}  // namespace

namespace {

// A sealed file is read, but by no DOS name that reaches it written, made
// anew, removed or renamed; nor is a folder on its way renamed or removed
// (another file could take its place). Other files of its folder are not
// touched by the seal.
TEST_F(DosTest, ASealedFileIsReadButNeverChanged) {
    fs::create_directories(c_ / "CONF" / "APP");
    fs::create_directories(c_ / "EMPTY");
    touch(c_ / "CONF" / "APP" / "SET.INI", "[a]\n");
    fs::create_directory_symlink(c_ / "CONF", d_ / "LINK");
    ASSERT_EQ(dos_map_drive(4, (c_ / "CONF").c_str()), 0);  // E: another letter for the folder
    ASSERT_EQ(dos_map_drive(5, (d_ / "LINK").c_str()), 0);  // F: through a symbolic link
    dos_seal_file((c_ / "CONF" / "APP" / "SET.INI").c_str());
    dos_seal_file((c_ / "CONF" / "APP" / "NEW.INI").c_str());  // not there yet
    dos_seal_file((c_ / "EMPTY" / "NONE.INI").c_str());
    uint16_t h = 0;
    uint32_t n = 0;
    ASSERT_EQ(dos_open("C:\\CONF\\APP\\set.ini", DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, &h), 0);
    char buf[8] = {};
    EXPECT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(dos_write(h, "x", 1, &n), DOSERR_ACCESS_DENIED);
    dos_close(h);
    for (const char* path : {"C:\\CONF\\APP\\SET.INI", "E:\\APP\\set.ini", "F:\\APP\\SET.INI"}) {
        EXPECT_EQ(dos_open(path, DOS_ACCESS_WRITE, &h), DOSERR_ACCESS_DENIED) << path;
        EXPECT_EQ(dos_open(path, DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, &h), DOSERR_ACCESS_DENIED)
            << path;
        EXPECT_EQ(dos_create(path, 0, &h), DOSERR_ACCESS_DENIED) << path;
        EXPECT_EQ(dos_delete(path), DOSERR_ACCESS_DENIED) << path;
        EXPECT_EQ(dos_replace("E:\\APP\\SET.INI", "E:\\APP\\OLD.INI"), DOSERR_ACCESS_DENIED) << path;
    }
    EXPECT_EQ(dos_create_new("E:\\APP\\NEW.INI", 0, &h), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_create("F:\\APP\\new.ini", 0, &h), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(make("C:\\CONF\\APP\\OTHER.INI", "[b]\n"), 0);
    EXPECT_EQ(dos_rename("C:\\CONF\\APP\\OTHER.INI", "C:\\CONF\\APP\\NEW.INI"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_replace("C:\\CONF\\APP\\OTHER.INI", "C:\\CONF\\APP\\SET.INI"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\CONF\\APP\\SET.INI", "C:\\SET.INI"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\CONF\\APP", "C:\\CONF\\OLD"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\CONF", "C:\\OLD"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("E:\\APP", "E:\\OLD"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rmdir("C:\\EMPTY"), DOSERR_ACCESS_DENIED);
    std::ifstream in(c_ / "CONF" / "APP" / "SET.INI");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[a]\n");
    EXPECT_FALSE(fs::exists(c_ / "CONF" / "APP" / "NEW.INI"));
    // The folder's other files are the program's to change.
    EXPECT_EQ(dos_rename("C:\\CONF\\APP\\OTHER.INI", "C:\\CONF\\APP\\MORE.INI"), 0);
    ASSERT_EQ(dos_open("E:\\APP\\MORE.INI", DOS_ACCESS_READWRITE | DOS_SHARE_DENY_NONE, &h), 0);
    EXPECT_EQ(dos_write(h, "[c]", 3, &n), 0);
    dos_close(h);
    EXPECT_EQ(dos_delete("F:\\APP\\MORE.INI"), 0);
    EXPECT_EQ(dos_mkdir("C:\\CONF\\APP\\SUB"), 0);
    EXPECT_EQ(dos_rmdir("C:\\CONF\\APP\\SUB"), 0);
}

}  // namespace

namespace {

// The names DOS reads as another: trailing dots and blanks are dropped, so
// such a name reaches the file without them (a sealed one stays sealed);
// NUL and CON are devices in every folder there is, never host files.
TEST_F(DosTest, TrailingDotsAndBlanksAndTheDevices) {
    touch(c_ / "SET.INI", "[a]\n");
    dos_seal_file((c_ / "SET.INI").c_str());
    uint16_t h = 0;
    uint32_t n = 0;
    for (const char* path : {"C:\\SET.INI.", "C:\\SET.INI ", "C:\\set.ini. .", "C:\\.\\SET.INI.."}) {
        EXPECT_EQ(dos_create(path, 0, &h), DOSERR_ACCESS_DENIED) << path;
        EXPECT_EQ(dos_open(path, DOS_ACCESS_WRITE, &h), DOSERR_ACCESS_DENIED) << path;
        EXPECT_EQ(dos_delete(path), DOSERR_ACCESS_DENIED) << path;
        ASSERT_EQ(dos_open(path, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE, &h), 0) << path;
        char buf[8] = {};
        EXPECT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
        EXPECT_EQ(std::string(buf, n), "[a]\n") << path;
        dos_close(h);
    }
    ASSERT_EQ(make("C:\\NEW.TXT. ", "n"), 0);
    ASSERT_EQ(make("C:\\DIR. "), 0);  // a file named DIR
    EXPECT_TRUE(fs::exists(c_ / "NEW.TXT"));
    EXPECT_TRUE(fs::exists(c_ / "DIR"));
    EXPECT_EQ(dos_rename("C:\\NEW.TXT.", "C:\\OLD.TXT "), 0);
    EXPECT_TRUE(fs::exists(c_ / "OLD.TXT"));
    EXPECT_EQ(dos_test_file("C:\\...") != 0, true);  // dots alone name nothing
    // The devices: writes go nowhere, reads end at once, nothing is made.
    fs::create_directories(c_ / "SUB");
    for (const char* path : {"C:\\NUL", "C:\\con", "C:\\SUB\\NUL.TXT", "C:\\SUB\\Con.", "NUL ", "C:\\SUB\\..\\NUL"}) {
        ASSERT_EQ(dos_create(path, 0, &h), 0) << path;
        EXPECT_EQ(dos_write(h, "gone", 4, &n), 0) << path;
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(dos_write(h, "", 0, &n), 0) << path;  // a size set: nothing to set
        dos_close(h);
        ASSERT_EQ(dos_open(path, DOS_ACCESS_READWRITE | DOS_SHARE_EXCLUSIVE, &h), 0) << path;
        uint16_t second = 0;
        ASSERT_EQ(dos_open(path, DOS_ACCESS_READWRITE | DOS_SHARE_EXCLUSIVE, &second), 0) << path;  // no share modes
        char buf[4] = {};
        EXPECT_EQ(dos_read(h, buf, sizeof buf, &n), 0) << path;
        EXPECT_EQ(n, 0u);
        uint32_t size = 1;
        EXPECT_EQ(dos_file_size(h, &size), 0);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(dos_lock(h, 0, 10), 0);
        EXPECT_EQ(dos_lock(second, 0, 10), 0);
        dos_close(second);
        dos_close(h);
        EXPECT_EQ(dos_test_file(path), 0) << path;
        EXPECT_EQ(dos_delete(path), DOSERR_ACCESS_DENIED) << path;
        EXPECT_EQ(dos_rename("C:\\OLD.TXT", path), DOSERR_ACCESS_DENIED) << path;
        std::string host;
        EXPECT_NE(dos_to_host(path, &host), 0) << path << " " << host;
    }
    EXPECT_EQ(dos_mkdir("C:\\NUL"), DOSERR_ACCESS_DENIED);
    // Not in a folder that is not there.
    EXPECT_EQ(dos_create("C:\\NOSUCH\\NUL", 0, &h), DOSERR_PATH_NOT_FOUND);
    EXPECT_NE(dos_test_file("C:\\NOSUCH\\NUL"), 0);
    // A name that only begins like a device is a file.
    ASSERT_EQ(make("C:\\NULL.TXT", "x"), 0);
    ASSERT_EQ(make("C:\\CONS", "x"), 0);
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(c_)) names.insert(e.path().lexically_relative(c_).string());
    EXPECT_EQ(names, (std::set<std::string>{"CONS", "DIR", "NULL.TXT", "OLD.TXT", "SET.INI", "SUB"}));
}

}  // namespace
