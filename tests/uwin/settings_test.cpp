/*
 * Checks that settings calls, which name sections and keys by string id, read and write profile
 * files in the temporary Windows directory that the fixture points QX_WINDIR at. Each test starts
 * with an empty directory, so the first state is always "no file". The fixture reads the files
 * back itself, so the tests see what was really written and not only what the calls read back.
 */
#include "qx/settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qxplat/profile.h"
#include "winutil_support.h"

namespace {

using uwintest::UwinTest;
namespace fs = std::filesystem;

class SettingsTest : public UwinTest {
protected:
    // The text of a settings file of the Windows directory, found without case.
    std::string file_text(const std::string& name) {
        // Scans the directory instead of opening the path because the file may have been created
        // in any letter case. A missing file gives "", which tests also use to show that nothing
        // was written.
        for (const auto& e : fs::directory_iterator(dir())) {
            std::string n = e.path().filename().string();
            if (n.size() == name.size() && strncasecmp(n.c_str(), name.c_str(), n.size()) == 0) {
                std::ifstream in(e.path());
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
        }
        return "";
    }
    void write_file(const std::string& name, const std::string& text) { std::ofstream(dir() / name) << text; }
};

TEST_F(SettingsTest, MissingFileGivesTheDefault) {
    EXPECT_EQ(GETPROFI(1520, 1696, 1), 1);
    char buf[32] = "junk";
    // The return is the copied length: "D:\NET" has 6 characters, and the default overwrites the
    // old buffer contents.
    EXPECT_EQ(GETPROFS(1520, 1623, "D:\\NET", buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "D:\\NET");
}

TEST_F(SettingsTest, PrivateSectionsGoToTheSettingsFile) {
    EXPECT_NE(WRITEPROFS(1520, 1696, "0"), 0);
    // Section 1520 and key 1696 come out as [Quaxel] and ShowTaskAdvisors in QX30.INI, and WIN.INI
    // is not created.
    EXPECT_EQ(file_text("QX30.INI"), "[Quaxel]\nShowTaskAdvisors=0\n");
    EXPECT_EQ(GETPROFI(1520, 1696, 1), 0);
    EXPECT_EQ(file_text("WIN.INI"), "");
    // The form designer's two sections live there too.
    EXPECT_NE(WRITEPROFS(1530, 1691, "3"), 0);
    EXPECT_NE(WRITEPROFS(1531, 1691, "4"), 0);
    EXPECT_EQ(qxplat::GetPrivateProfileInt("Toollock", "Count", 0, "QX30.INI"), 3);
    EXPECT_EQ(qxplat::GetPrivateProfileInt("SnapToGrid", "Count", 0, "QX30.INI"), 4);
}

TEST_F(SettingsTest, WindowsSectionsGoToWinIni) {
    write_file("WIN.INI", "[intl]\nsDate=.\n");
    // Both files hold the same key with different values, so the value read shows that section
    // 1801 is taken from WIN.INI.
    write_file("QX30.INI", "[intl]\nsDate=-\n");
    char buf[2] = {};
    // A two-byte buffer holds one character and its terminator, and 1 is that length.
    EXPECT_EQ(GETPROFS(1801, 1802, "/", buf, 2), 1);
    EXPECT_STREQ(buf, ".");
    EXPECT_NE(WRITEPROFS(1800, 1750, "qx30.exe ^.QXP"), 0);
    char ext[64];
    EXPECT_GT(qxplat::GetProfileString("extensions", "Qxp", "", ext, sizeof ext), 0u);
    EXPECT_STREQ(ext, "qx30.exe ^.QXP");
}

TEST_F(SettingsTest, IdsWithoutStringsTouchNothing) {
    char buf[16] = "junk";
    // Ids 1600 and 1529 have no string, so each write fails with 0 and no file appears under
    // either spelling.
    EXPECT_EQ(WRITEPROFS(1520, 1600, "1"), 0);
    EXPECT_EQ(WRITEPROFS(1529, 1696, "1"), 0);  // a section id without a name
    EXPECT_EQ(WRITEPROFSN(1529, "Key", "1"), 0);
    EXPECT_FALSE(fs::exists(dir() / "QX30.INI"));
    EXPECT_FALSE(fs::exists(dir() / "QX30.ini"));
    // Failed reads still copy the default, and a null default gives an empty string.
    EXPECT_EQ(GETPROFS(1520, 1600, "def", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(GETPROFSN(1529, "Key", nullptr, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GETPROFI(1529, 1696, 7), 7);
    EXPECT_EQ(GETPROFI(1520, 1600, -3), -3);
}

TEST_F(SettingsTest, KeyNamesEndAtTheirFirstComma) {
    // String 1200 is ".,0123456789()+-*": its key name is ".".
    EXPECT_NE(WRITEPROFS(1520, 1200, "x"), 0);
    char buf[8];
    EXPECT_EQ(qxplat::GetPrivateProfileString("Quaxel", ".", "", buf, sizeof buf, "QX30.INI"), 1u);
    EXPECT_EQ(GETPROFS(1520, 1200, "", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "x");
}

TEST_F(SettingsTest, KeysByTextListDeleteAndFlush) {
    EXPECT_NE(WRITEPROFSN(1523, "Sqllibs", "Qxsqlsvr"), 0);
    EXPECT_NE(WRITEPROFSN(1523, "Qxsqlsvr", "SQL Server"), 0);
    char buf[64];
    // A null key lists every key as a null-terminated name: 7 + 1 + 8 + 1 = 17 bytes.
    EXPECT_EQ(GETPROFSN(1523, nullptr, "", buf, sizeof buf), 17);
    EXPECT_EQ(std::string(buf, 17), std::string("Sqllibs\0Qxsqlsvr\0", 17));
    EXPECT_EQ(GETPROFSN(1523, "Qxsqlsvr", "", buf, sizeof buf), 10);
    EXPECT_NE(WRITEPROFS(1523, 1625, nullptr), 0);  // deletes Sqllibs
    // After the delete only "Qxsqlsvr" and its terminator remain: 9 bytes.
    EXPECT_EQ(GETPROFSN(1523, nullptr, "", buf, sizeof buf), 9);
    EXPECT_NE(WRITEPROFSN(1523, nullptr, nullptr), 0);  // deletes the section
    EXPECT_EQ(GETPROFSN(1523, "Qxsqlsvr", "none", buf, sizeof buf), 4);
    EXPECT_NE(CLEARPROF(), 0);
}

}  // namespace
