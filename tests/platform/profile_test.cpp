/*
 * Exercises the profile functions on files in a temporary Windows directory. The tests cover
 * case-insensitive lookup of file, section and key names, the layout of written files, defaults,
 * truncation and integer parsing, key lists and deletions, malformed lines, values that would add
 * lines, and several processes writing at once. They also check when a file is read again, with
 * profile_file_reads counting the reads, and how ProfileReadBatch and profile_reads_wait hold and
 * drop one reading. Further tests cover WIN.INI with locale defaults for [intl] and how the
 * Windows directory is found from the environment.
 */
#include "qxplat/profile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qxplat/dos.h"
#include "testsupport.h"

using namespace qxplat;
namespace fs = std::filesystem;

namespace {

class ProfileTest : public qxtest::TempDirTest {
protected:
    // QX_WINDIR points the Windows directory into the temporary folder, and LC_ALL=C fixes the
    // locale that the [intl] defaults come from.
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("QX_WINDIR", (dir() / "win").c_str(), 1);
        ::setenv("LC_ALL", "C", 1);
    }
    std::string get(const char* sec, const char* key, const char* def = "", uint32_t size = 256) {
        std::vector<char> buf(size);
        uint32_t n = GetPrivateProfileString(sec, key, def, buf.data(), size, "QX30.ini");
        // Builds the string from the returned count rather than the first NUL, so the size cases
        // check the count as well.
        return std::string(buf.data(), n);
    }
    std::string file_text() {
        // Reads the upper-case name, which is what a write creates when no file exists, even
        // though the calls ask for "QX30.ini".
        std::ifstream in(dir() / "win" / "QX30.INI");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(ProfileTest, WritesIntoTheWindowsDirectoryAndReadsWithoutRegardToCase) {
    EXPECT_EQ(GetPrivateProfileInt("Quaxel", "ShowTaskAdvisors", 1, "QX30.ini"), 1);
    ASSERT_NE(WritePrivateProfileString("Quaxel", "ShowTaskAdvisors", "0", "QX30.ini"), 0);
    EXPECT_TRUE(fs::exists(dir() / "win" / "QX30.INI"));
    // A new file gets the section and key as first spelled, with plain \n line ends.
    EXPECT_EQ(file_text(), "[Quaxel]\nShowTaskAdvisors=0\n");
    EXPECT_EQ(get("QUAXEL", "showtaskadvisors"), "0");
    EXPECT_EQ(GetPrivateProfileInt("quaxel", "SHOWTASKADVISORS", 1, "qx30.ini"), 0);
    // Replacing keeps one line; a second section goes after a blank line.
    ASSERT_NE(WritePrivateProfileString("quaxel", "SHOWTASKADVISORS", "1", "QX30.ini"), 0);
    ASSERT_NE(WritePrivateProfileString("MRU Lists", "Mrufile1", "C:\\A.QXF", "QX30.ini"), 0);
    // The replacement kept the key's first spelling, ShowTaskAdvisors, though it was written as
    // SHOWTASKADVISORS.
    EXPECT_EQ(file_text(), "[Quaxel]\nShowTaskAdvisors=1\n\n[MRU Lists]\nMrufile1=C:\\A.QXF\n");
}

// A file of the Windows directory whose name is neither the asked one nor
// its upper-case form is found when it alone matches; two such names leave
// the upper-case one.
TEST_F(ProfileTest, AMixedCaseNameInTheWindowsDirectoryIsFound) {
    fs::create_directories(dir() / "win");
    std::ofstream(dir() / "win" / "Qx30.Ini") << "[Quaxel]\nPanel=0,1\n";
    EXPECT_EQ(get("Quaxel", "Panel"), "0,1");
    ASSERT_NE(WritePrivateProfileString("Quaxel", "Start", "C:\\", "qx30.ini"), 0);
    // The mixed-case file was written in place; no upper-case file was made beside it.
    EXPECT_FALSE(fs::exists(dir() / "win" / "QX30.INI"));
    EXPECT_EQ(get("Quaxel", "Start"), "C:\\");
    std::ofstream(dir() / "win" / "qX30.inI") << "[Quaxel]\nPanel=1,0\n";
    // With a second name differing only in case, the lookup reads neither file and answers the
    // default.
    EXPECT_EQ(get("Quaxel", "Panel", "none"), "none") << "two names: neither is read";
}

TEST_F(ProfileTest, DefaultsTruncationAndIntegers) {
    ASSERT_NE(WritePrivateProfileString("S", "Long", "abcdefgh", "QX30.ini"), 0);
    struct Case {
        const char* key;
        const char* def;
        uint32_t size;
        std::string want;
    } cases[] = {
        {"Long", "", 256, "abcdefgh"}, {"Long", "", 4, "abc"},       {"Missing", "dflt", 256, "dflt"},
        {"Missing", nullptr, 256, ""}, {"Missing", "dflt", 3, "df"},
    };
    // The size counts the terminating NUL: size 4 leaves "abc" and size 3 leaves "df" of the
    // default; a null default gives "".
    for (const auto& c : cases) EXPECT_EQ(get("S", c.key, c.def, c.size), c.want) << c.key << " " << c.size;
    struct IntCase {
        const char* value;
        int32_t want;
    } ints[] = {{"12", 12}, {"-5", -5}, {"12abc", 12}, {"abc", 0}, {" 7 ", 7}, {"", 0}};
    // Leading digits, a minus sign and surrounding spaces are read, so "12abc" gives 12, while
    // "abc" and an empty value give 0 rather than the default 99, which only a missing key yields.
    for (const auto& c : ints) {
        ASSERT_NE(WritePrivateProfileString("I", "K", c.value, "QX30.ini"), 0);
        EXPECT_EQ(GetPrivateProfileInt("I", "K", 99, "QX30.ini"), c.want) << c.value;
    }
    EXPECT_EQ(GetPrivateProfileInt("I", "None", 99, "QX30.ini"), 99);
}

TEST_F(ProfileTest, NullKeyListsKeysAndNullsDelete) {
    for (const char* k : {"One", "Two", "Three"})
        ASSERT_NE(WritePrivateProfileString("S", k, "v", "QX30.ini"), 0);
    ASSERT_NE(WritePrivateProfileString("Other", "X", "1", "QX30.ini"), 0);
    char buf[64];
    uint32_t n = GetPrivateProfileString("s", nullptr, "", buf, sizeof buf, "QX30.ini");
    // Keys come in file order, each ending in NUL; the count of 14 leaves out the list's closing
    // second NUL, which buf[n] checks.
    EXPECT_EQ(std::string(buf, n), std::string("One\0Two\0Three\0", 14));
    EXPECT_EQ(buf[n], 0);
    // A list that does not fit is cut and ends with two NULs.
    n = GetPrivateProfileString("S", nullptr, "", buf, 7, "QX30.ini");
    // With 7 bytes, "One\0" takes 4 and "T\0" takes 2, and the seventh is the closing NUL; the
    // count of 5 stops before the final two NULs.
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buf, 7), std::string("One\0T\0\0", 7));
    // A null value deletes the key, matched without regard to case.
    ASSERT_NE(WritePrivateProfileString("S", "two", nullptr, "QX30.ini"), 0);
    n = GetPrivateProfileString("S", nullptr, "", buf, sizeof buf, "QX30.ini");
    EXPECT_EQ(std::string(buf, n), std::string("One\0Three\0", 10));
    // A null key deletes the whole section; other sections stay.
    ASSERT_NE(WritePrivateProfileString("s", nullptr, nullptr, "QX30.ini"), 0);
    EXPECT_EQ(get("S", "One", "gone"), "gone");
    EXPECT_EQ(get("Other", "X"), "1");
    // All three null only flush.
    EXPECT_NE(WritePrivateProfileString(nullptr, nullptr, nullptr, "QX30.ini"), 0);
}

TEST_F(ProfileTest, MalformedLinesAreSkippedAndKept) {
    fs::create_directories(dir() / "win");
    // Lines end in \r\n here; a rewrite uses \n and keeps every unparsed line where it was.
    std::ofstream(dir() / "win" / "qx30.ini")
        << "garbage line\r\n[Quaxel]\r\n; comment\r\nnoequals\r\n Font = Arial \r\n=x\r\n[broken\r\n";
    // Spaces around the key and the value are trimmed.
    EXPECT_EQ(get("Quaxel", "Font"), "Arial");
    ASSERT_NE(WritePrivateProfileString("Quaxel", "Panel", "1", "QX30.ini"), 0);
    std::ifstream in(dir() / "win" / "qx30.ini");
    std::stringstream ss;
    ss << in.rdbuf();
    // The new key goes after the last well-formed entry of its section, before the "=x" line,
    // which has no key.
    EXPECT_EQ(ss.str(),
              "garbage line\n[Quaxel]\n; comment\nnoequals\n Font = Arial \nPanel=1\n=x\n[broken\n");
}

TEST_F(ProfileTest, TextsCannotChangeTheFileStructure) {
    ASSERT_NE(WritePrivateProfileString("S", "K", "one\n[Evil]\nX=1", "QX30.ini"), 0);
    // The value is cut at its first line break, so no [Evil] section appears.
    EXPECT_EQ(get("S", "K"), "one");
    EXPECT_EQ(get("Evil", "X", "none"), "none");
    // A key holding '=' or a section holding ']' is refused with 0.
    EXPECT_EQ(WritePrivateProfileString("S", "A=B", "1", "QX30.ini"), 0);
    EXPECT_EQ(WritePrivateProfileString("S]x", "A", "1", "QX30.ini"), 0);
}

TEST_F(ProfileTest, TwoProcessesWritingLoseNoKey) {
    constexpr int kProcs = 4, kKeys = 40;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = fork();
        // Children leave with _exit, so no test teardown or exit handler runs in them; exit status
        // 1 marks a failed write.
        if (pid == 0) {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "P" + std::to_string(p) + "K" + std::to_string(k);
                if (!WritePrivateProfileString("Shared", key.c_str(), std::to_string(k).c_str(), "QX30.ini"))
                    _exit(1);
            }
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // All 160 keys must be present with their values, so no writer's change was dropped by
    // another's.
    for (int p = 0; p < kProcs; ++p)
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "P" + std::to_string(p) + "K" + std::to_string(k);
            EXPECT_EQ(GetPrivateProfileInt("Shared", key.c_str(), -1, "QX30.ini"), k) << key;
        }
}

TEST_F(ProfileTest, AFileIsReadAgainWheneverItChanged) {
    // Written just now: every look reads the file, and sees each change,
    // in place or by another writer's replacement.
    const fs::path ini = dir() / "win" / "QX30.INI";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini) << "[A]\nk=one\n";
    const uint64_t first = profile_file_reads();
    EXPECT_EQ(get("A", "k"), "one");
    // The new text has the same length as before, so a check on size alone could not reveal the
    // change.
    std::ofstream(ini) << "[A]\nk=two\n";  // same size, same file
    EXPECT_EQ(get("A", "k"), "two");
    ASSERT_EQ(WritePrivateProfileString("A", "k", "six", "QX30.INI"), 1);
    EXPECT_EQ(get("A", "k"), "six");
    EXPECT_EQ(profile_file_reads() - first, 3u);
    // A file that has not changed for long is read once for many looks.
    const char* old_file = "/etc/odbcinst.ini";
    // Skipped when the system file is absent or empty.
    if (!fs::exists(old_file) || fs::file_size(old_file) == 0) GTEST_SKIP() << "no old profile file";
    std::vector<char> keys(4096), again(4096);
    const uint64_t before = profile_file_reads();
    const uint32_t n = GetPrivateProfileString("ODBC Drivers", nullptr, "", keys.data(), 4096, old_file);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetPrivateProfileString("ODBC Drivers", nullptr, "", again.data(), 4096, old_file), n);
        EXPECT_EQ(keys, again);
        EXPECT_EQ(GetPrivateProfileInt("ODBC Drivers", "none", 7, old_file), 7);
    }
    // Seven more looks at the unchanged file cost at most one read.
    EXPECT_LE(profile_file_reads() - before, 1u);
}

TEST_F(ProfileTest, ReadsTogetherSeeOneReadingUntilTheyWrite) {
    const fs::path ini = dir() / "win" / "QX30.INI";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini) << "[A]\nk=one\nn=5\n";
    std::ofstream(dir() / "win" / "WIN.INI") << "[intl]\nsDate=-\n";
    {
        // While this object lives, each file is read once and other writers' changes stay unseen.
        ProfileReadBatch together;
        const uint64_t first = profile_file_reads();
        EXPECT_EQ(get("A", "k"), "one");
        // Another writer changes both files: the batch keeps its reading.
        std::ofstream(ini) << "[A]\nk=two\nn=6\n";
        EXPECT_EQ(get("A", "k"), "one");
        EXPECT_EQ(GetPrivateProfileInt("A", "n", 0, "QX30.ini"), 5);
        char buf[8];
        GetProfileString("intl", "sDate", "?", buf, sizeof buf);
        std::ofstream(dir() / "win" / "WIN.INI") << "[intl]\nsDate=.\n";
        GetProfileString("intl", "sDate", "?", buf, sizeof buf);
        EXPECT_STREQ(buf, "-");
        // Two reads: one of QX30.INI and one of WIN.INI.
        EXPECT_EQ(profile_file_reads() - first, 2u);
        {
            ProfileReadBatch inner;  // nested: still the same reading
            EXPECT_EQ(get("A", "k"), "one");
        }
        EXPECT_EQ(get("A", "k"), "one");
        // Its own write is seen at once, with what the other writer left.
        ASSERT_EQ(WritePrivateProfileString("A", "w", "x", "QX30.INI"), 1);
        EXPECT_EQ(get("A", "w"), "x");
        // After the write, reads see the file as the write left it, including the other writer's
        // k=two.
        EXPECT_EQ(get("A", "k"), "two");
        // A name without a file answers the default, in a batch too.
        EXPECT_EQ(GetPrivateProfileInt("A", "n", 9, "Z:\\QXNOSUCH\\NONE.INI"), 9);
    }
    // Out of the batch every read looks again.
    std::ofstream(ini) << "[A]\nk=three\n";
    EXPECT_EQ(get("A", "k"), "three");
}

TEST_F(ProfileTest, AWaitInABatchLetsTheNextReadLookAgain) {
    const fs::path ini = dir() / "win" / "QX30.INI";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini) << "[A]\nk=one\n";
    ProfileReadBatch together;
    EXPECT_EQ(get("A", "k"), "one");
    std::ofstream(ini) << "[A]\nk=two\n";
    EXPECT_EQ(get("A", "k"), "one");
    // Waiting (for input, a timer, another copy) ends what the batch read.
    profile_reads_wait();
    EXPECT_EQ(get("A", "k"), "two");
    std::ofstream(ini) << "[A]\nk=three\n";
    EXPECT_EQ(get("A", "k"), "two");  // the batch goes on from its new reading
    profile_reads_wait();
    // Two waits in a row still end in one fresh reading, which sees "three".
    profile_reads_wait();
    EXPECT_EQ(get("A", "k"), "three");
}

TEST_F(ProfileTest, WinIniAndIntlDefaults) {
    char buf[32];
    // Without WIN.INI the C locale answers for [intl]; other sections give the default.
    GetProfileString("intl", "sDate", "?", buf, sizeof buf);
    EXPECT_STREQ(buf, "/");
    GetProfileString("intl", "iDate", "?", buf, sizeof buf);
    EXPECT_STREQ(buf, "0");
    // The C locale answers for [intl]: iCountry is 1, as sDate is "/" and iDate is "0" above.
    EXPECT_EQ(GetProfileInt("intl", "iCountry", 99), 1);
    GetProfileString("extensions", "Qxp", "none", buf, sizeof buf);
    EXPECT_STREQ(buf, "none");
    // A write creates WIN.INI in the Windows directory, and its value then wins over the locale
    // default.
    ASSERT_NE(WriteProfileString("intl", "sDate", "."), 0);
    GetProfileString("INTL", "sdate", "?", buf, sizeof buf);
    EXPECT_STREQ(buf, ".");
    EXPECT_TRUE(fs::exists(dir() / "win" / "WIN.INI"));
    // WIN.INI and the private file are apart.
    EXPECT_EQ(get("intl", "sDate", "none"), "none");
    std::string v;
    // intl_default answers from the named locale, here "C", and returns false for a key it does
    // not know.
    EXPECT_TRUE(intl_default("sDecimal", &v, "C"));
    EXPECT_EQ(v, ".");
    EXPECT_TRUE(intl_default("iTime", &v, "C"));
    EXPECT_FALSE(intl_default("sNoSuchKey", &v, "C"));
}

TEST_F(ProfileTest, WindowsDirectoryFromEnvironment) {
    EXPECT_EQ(windows_dir(), (dir() / "win").string());
    ::setenv("QX_DRIVE_W", dir().c_str(), 1);
    dos_reset();
    char buf[256];
    // QX_DRIVE_W maps the temporary folder to drive W, so the directory reads "W:\WIN" in upper
    // case; 6 is its length without the NUL, and a 4-byte buffer gets 0.
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "W:\\WIN");
    EXPECT_EQ(GetWindowsDirectory(buf, 4), 0u);
    ::unsetenv("QX_WINDIR");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // Without QX_WINDIR, the directory is "quaxel" under XDG_CONFIG_HOME, or else under HOME's
    // .config.
    EXPECT_EQ(windows_dir(), "/cfg/quaxel");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(windows_dir(), "/home/someone/.config/quaxel");
}

}  // namespace
