// Path operations: splitting, stripping, completing and changing directory.
#include <cstring>
#include <filesystem>
#include <string>

#include "dos_fixture.h"
#include "qx/util_dos.h"

namespace {

// Holds one expected PATHSPLIT outcome. The four parts are checked only when result is 0.
struct SplitCase {
    const char* path;
    uint16_t result;
    const char *dir, *name, *base, *ext;
};

TEST(PathSplit, Cases) {
    // With a name appended, the directory part alone is 68 characters, and PATHSPLIT refuses it
    // with 1 even when no output buffers are given.
    const std::string long_dir = "C:\\" + std::string(64, 'D') + "\\";  // 68 characters
    // Names follow the 8.3 limits, so a base longer than 8 or a name longer than 12 returns 1.
    // Only the last dot starts the extension, so A.B.C splits into A.B and .C.
    const SplitCase cases[] = {
        {"NAME", 0, "", "NAME", "NAME", ""},
        {"C:\\DIR\\FILE.TXT", 0, "C:\\DIR\\", "FILE.TXT", "FILE", ".TXT"},
        {"\\FILE.X", 0, "\\", "FILE.X", "FILE", ".X"},
        {"C:FILE", 0, "C:", "FILE", "FILE", ""},
        {"A.B.C", 0, "", "A.B.C", "A.B", ".C"},
        {"ABCDEFGH.TXT", 0, "", "ABCDEFGH.TXT", "ABCDEFGH", ".TXT"},
        {"ABCDEFGHI.TX", 1, "", "", "", ""},  // base of 9
        {"ABCDEFGH.TEXT", 1, "", "", "", ""},  // name of 13
        {"C:\\DIR\\", 0, "C:\\DIR\\", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        // Each buffer starts as "?", so a part left unwritten fails the empty-string checks.
        char dir[80] = "?", name[80] = "?", base[80] = "?", ext[80] = "?";
        ASSERT_EQ(PATHSPLIT(c.path, dir, name, base, ext), c.result) << c.path;
        if (c.result) continue;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(base, c.base) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    EXPECT_EQ(PATHSPLIT((long_dir + "A").c_str(), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(PATHSPLIT("X.Y", nullptr, nullptr, nullptr, nullptr), 0);
}

// PATHSTRIPEXT returns the new length. It removes a dot with up to three characters after it,
// including a bare trailing dot. It leaves a four-letter extension in place, and also a dot that
// lies before the last backslash.
TEST(PathStripExt, Cases) {
    struct Case {
        const char* in;
        uint16_t length;
        const char* out;
    } cases[] = {{"FILE.TXT", 4, "FILE"}, {"FILE.ABCD", 9, "FILE.ABCD"}, {"FILE.", 4, "FILE"},
                 {"FILE", 4, "FILE"},     {"A.B\\CD", 6, "A.B\\CD"}};
    for (const Case& c : cases) {
        char buf[80];
        std::strcpy(buf, c.in);
        EXPECT_EQ(PATHSTRIPEXT(buf), c.length) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

// kind 0 means a file path, split as PATHSPLIT does, with an empty database. kind 1 means
// server:name, where a dotted name gives database SALES and table ORDERS. kind starts at 9 so that
// a missing write would show.
TEST(PathSplitSqlName, Cases) {
    char server[80], rest[80], table[80], ext[80], db[80];
    uint16_t kind = 9;
    ASSERT_EQ(PATHSPLITSQLNAME("C:\\DIR\\A.QXF", server, rest, table, ext, db, &kind), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_STREQ(server, "C:\\DIR\\");
    EXPECT_STREQ(rest, "A.QXF");
    EXPECT_STREQ(table, "A");
    EXPECT_STREQ(ext, ".QXF");
    EXPECT_STREQ(db, "");

    ASSERT_EQ(PATHSPLITSQLNAME("SRV:SALES.ORDERS", server, rest, table, ext, db, &kind), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_STREQ(server, "SRV");
    EXPECT_STREQ(rest, "SALES.ORDERS");
    EXPECT_STREQ(table, "ORDERS");
    EXPECT_STREQ(ext, "");
    EXPECT_STREQ(db, "SALES");

    ASSERT_EQ(PATHSPLITSQLNAME("SRV:ORDERS", server, rest, table, ext, db, &kind), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_STREQ(table, "ORDERS");
    EXPECT_STREQ(db, "");

    // A 31-character table name returns 1, and so does a 33-character database name.
    const std::string long_table = "SRV:" + std::string(31, 'T');
    EXPECT_EQ(PATHSPLITSQLNAME(long_table.c_str(), server, rest, table, ext, db, &kind), 1);
    const std::string long_db = "SRV:" + std::string(33, 'D') + ".T";
    EXPECT_EQ(PATHSPLITSQLNAME(long_db.c_str(), server, rest, table, ext, db, &kind), 1);
}

class PathDirTest : public qxtest::DosDirTest {
protected:
    // Every test starts in D:\SUB, so relative cases resolve against it.
    void SetUp() override {
        qxtest::DosDirTest::SetUp();
        std::filesystem::create_directory(dir() / "SUB");
        ASSERT_EQ(PATHCHANGEDIR("D:\\SUB\\"), 0);
    }
    // The root keeps its backslash (D:\) while other directories are reported without one at the
    // end.
    static std::string cur() {
        char buf[80];
        EXPECT_EQ(PATHCURDIR(buf), 0);
        return buf;
    }
};

// A relative name is upper-cased, so sub enters SUB. An empty path and the drive alone both
// succeed and leave the directory unchanged. A missing directory returns non-zero.
TEST_F(PathDirTest, ChangeDirKeepsTheRootBackslash) {
    EXPECT_EQ(cur(), "D:\\SUB");
    ASSERT_EQ(PATHCHANGEDIR("D:\\"), 0);
    EXPECT_EQ(cur(), "D:\\");
    ASSERT_EQ(PATHCHANGEDIR("sub"), 0);
    EXPECT_EQ(cur(), "D:\\SUB");
    EXPECT_EQ(PATHCHANGEDIR(""), 0);
    EXPECT_EQ(cur(), "D:\\SUB");
    EXPECT_EQ(PATHCHANGEDIR("d:"), 0);  // the drive alone
    EXPECT_EQ(cur(), "D:\\SUB");
    EXPECT_NE(PATHCHANGEDIR("D:\\MISSING"), 0);
}

// The result always ends in a backslash. A bare name, or a drive followed by a relative name, is
// placed under the current directory, while a leading backslash starts at the drive root.
TEST_F(PathDirTest, MakeAbsDir) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", "D:\\SUB\\"},
                 {"X", "D:\\SUB\\X\\"},
                 {"\\X\\", "D:\\X\\"},
                 {"D:Y", "D:\\SUB\\Y\\"},
                 {"D:\\A", "D:\\A\\"}};
    for (const Case& c : cases) {
        char buf[80];
        std::strcpy(buf, c.in);
        EXPECT_EQ(PATHMAKEABSDIR(buf), 0) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

// With keep 1 the extension is kept and with 0 it is dropped, and the name is upper-cased and made
// absolute. A base over 8 characters returns 14 and the buffer is not checked.
TEST_F(PathDirTest, MakeFull) {
    struct Case {
        const char* in;
        uint16_t keep;
        uint16_t result;
        const char* out;
    } cases[] = {{"file.txt", 1, 0, "D:\\SUB\\FILE.TXT"},
                 {"file.txt", 0, 0, "D:\\SUB\\FILE"},
                 {"\\data\\orders.qxf", 1, 0, "D:\\DATA\\ORDERS.QXF"},
                 {"toolongname.txt", 1, 14, nullptr}};
    for (const Case& c : cases) {
        char buf[80];
        std::strcpy(buf, c.in);
        EXPECT_EQ(PATHMAKEFULL(buf, c.keep), c.result) << c.in;
        if (c.out) {
            EXPECT_STREQ(buf, c.out) << c.in;
        }
    }
    char deep[80] = "D:\\";
    std::strcat(deep, std::string(60, 'X').c_str());
    std::strcat(deep, "\\NAME.TXT");
    // The path here is 72 characters long, and it also returns 14.
    EXPECT_EQ(PATHMAKEFULL(deep, 1), 14);
}

}  // namespace
