/*
 * Checks the date and month names, the default date format read from WIN.INI, the
 * most-recently-used file list and its menu, its saved values and its selection check, and the
 * media-command calls. Each fixture derives from UwinTest and writes its INI files into dir(),
 * where the code under test then reads them. The MRU tests share one subheap per test, and every
 * name in the list lives in it. TearDown frees those names before it destroys the heap. The media
 * tests load a fake library through set_media_library and read back the commands it wrote to the
 * file named by QX_FAKE_MCI_LOG.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qx/datenames.h"
#include "qx/media.h"
#include "qx/mru.h"
#include "qx/settings.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"
#include "qxplat/profile.h"
#include "winutil_support.h"

namespace {

using namespace uwintest;

// Ends the process with 0 when the names show the settings' overrides.
void check_overridden_names() {
    // INITDATESTRINGS runs in this child process, after the parent wrote QX30.INI, so the names
    // come from those settings. Months replaces only the first two month names, and March keeps
    // its default. The third day reads Sa from the Days value "Do Fr, Sa". The short month still
    // reads Jan with Mmm=Januar set.
    INITDATESTRINGS();
    char m1[12], m2[12], m3[12], d3[12], s1[12];
    GETDATESTRING(m1, QXDATE_MONTH, 1);
    GETDATESTRING(m2, QXDATE_MONTH, 2);
    GETDATESTRING(m3, QXDATE_MONTH, 3);
    GETDATESTRING(d3, QXDATE_DAY, 3);
    GETDATESTRING(s1, QXDATE_SHORTMONTH, 1);
    const bool ok = !std::strcmp(m1, "Jan1") && !std::strcmp(m2, "Feb2") && !std::strcmp(m3, "March") &&
                    !std::strcmp(d3, "Sa") && !std::strcmp(s1, "Jan");
    // _Exit ends the child at once, running no teardown or static destructors, and EXPECT_EXIT
    // compares its status with 0.
    std::_Exit(ok ? 0 : 1);
}

// write_file replaces a file in the test folder with the given INI text.
class DateTest : public UwinTest {
protected:
    void write_file(const std::string& name, const std::string& text) { std::ofstream(dir() / name) << text; }
};

TEST_F(DateTest, NamesComeFromTheStrings) {
    char buf[12];
    // GETDATESTRING returns the length it copied, here 8, 9 and 3. Day 1 is Thursday and day 7 is
    // Wednesday in this order.
    EXPECT_EQ(GETDATESTRING(buf, QXDATE_DAY, 1), 8);
    EXPECT_STREQ(buf, "Thursday");
    EXPECT_EQ(GETDATESTRING(buf, QXDATE_DAY, 7), 9);
    EXPECT_STREQ(buf, "Wednesday");
    EXPECT_EQ(GETDATESTRING(buf, QXDATE_SHORTMONTH, 12), 3);
    EXPECT_STREQ(buf, "Dec");
    // Month 13 and the unknown kind 4 both copy nothing and return 0.
    EXPECT_EQ(GETDATESTRING(buf, QXDATE_MONTH, 13), 0);
    EXPECT_EQ(GETDATESTRING(buf, 4, 1), 0);
}

TEST_F(DateTest, SettingsOverrideTheFirstNames) {
    // The names are loaded once per process: a fresh copy reads the settings.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_file("QX30.INI", "[Quaxel]\nMonths=Jan1,Feb2\nDays=Do Fr, Sa\nMmm=Januar\n");
    EXPECT_EXIT(check_overridden_names(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DateTest, DefaultDateFormatFromWinIni) {
    // With iDate=1 the first six bytes must read '.', '.', '2', 'C', then the time separator ':'
    // and a zero flag byte for iTime=1. The call returns 1.
    write_file("WIN.INI", "[intl]\niDate=1\nsDate=.\nsTime=:\niTime=1\n");
    DATEFORMAT f{};
    EXPECT_EQ(GETDEFDATEFORMAT(&f), 1);
    const uint8_t want[6] = {'.', '.', '2', 'C', ':', 0};
    EXPECT_EQ(std::memcmp(&f, want, 6), 0);
    // iTime=0 puts DF_TWELVE_HOUR into the sixth byte, and this setup returns 0.
    write_file("WIN.INI", "[intl]\niDate=2\nsDate=-\nsTime=.\niTime=0\n");
    EXPECT_EQ(GETDEFDATEFORMAT(&f), 0);
    const uint8_t want2[6] = {'-', '-', '2', 'A', '.', DF_TWELVE_HOUR};
    EXPECT_EQ(std::memcmp(&f, want2, 6), 0);
    // f is not reset between calls, so only three fields are checked: an empty sDate gives a space
    // as sep1.
    write_file("WIN.INI", "[intl]\niDate=0\nsDate=\n");
    GETDEFDATEFORMAT(&f);
    EXPECT_EQ(f.sep1, ' ');
    EXPECT_EQ(f.month, '9');
    EXPECT_EQ(f.year, 'C');
}

// Gives each test an empty MRU list and a 1024-byte subheap that holds the names.
class MruTest : public UwinTest {
protected:
    void SetUp() override {
        UwinTest::SetUp();
        ASSERT_EQ(SUBHEAPCREATE(&heap_, 1024, 0), 0);
        // Every entry starts with no name and MRU_NONE, so TearDown frees only the names that were
        // set.
        for (MRUENTRY& e : list_.entries) e = MRUENTRY{nullptr, MRU_NONE};
    }
    void TearDown() override {
        for (MRUENTRY& e : list_.entries)
            if (e.name) SUBHEAPFREE(e.name);
        SUBHEAPDESTROY(heap_);
        UwinTest::TearDown();
    }
    // add puts path first in the list with MRU_ADD and no menu, and returns the call's code.
    uint16_t add(const char* path, uint16_t kind = MRU_EXCLUSIVE) {
        return QXADDMRU(path, kind, MRU_ADD, nullptr, 0, &list_, heap_);
    }
    // An empty slot becomes "", so comparisons need no null check.
    std::string name(int i) const { return list_.entries[i].name ? list_.entries[i].name : ""; }
    std::string menu_text(HMENU menu, UINT id) {
        char buf[80] = {};
        GetMenuString(menu, id, buf, sizeof buf, MF_BYCOMMAND);
        return buf;
    }
    SUBHEAP heap_{};
    MRULIST list_{};
};

TEST_F(MruTest, AFifthFileDropsTheOldestAndAListedOneMovesUp) {
    // Names are stored upper case, with the newest at index 0 and the first one added at index 3.
    for (const char* p : {"c:\\a.qxf", "C:\\B.QXF", "C:\\C.QXF", "C:\\D.QXF"}) ASSERT_EQ(add(p), 0);
    EXPECT_EQ(name(0), "C:\\D.QXF");
    EXPECT_EQ(name(3), "C:\\A.QXF");
    // Adding B again with another kind moves the same heap block to the front, with the same
    // pointer and the same free byte count. No new copy is made, and D and A keep their slots.
    char* b = list_.entries[2].name;
    uint32_t free_before = 0, free_after = 0;
    SUBHEAPFREEBYTES(heap_, &free_before);
    EXPECT_EQ(add("c:\\b.qxf", MRU_SHARED + 3), 0);
    SUBHEAPFREEBYTES(heap_, &free_after);
    EXPECT_EQ(free_after, free_before);
    EXPECT_EQ(list_.entries[0].name, b);
    EXPECT_EQ(list_.entries[0].kind, MRU_SHARED + 3);
    EXPECT_EQ(name(1), "C:\\D.QXF");
    EXPECT_EQ(name(3), "C:\\A.QXF");
    // A fifth distinct name pushes out the oldest, A, and leaves C in slot 3.
    EXPECT_EQ(add("C:\\E.QXF"), 0);
    EXPECT_EQ(name(0), "C:\\E.QXF");
    EXPECT_EQ(name(3), "C:\\C.QXF");
    for (int i = 0; i < 4; ++i) EXPECT_NE(name(i), "C:\\A.QXF");
    // A name with a colon and no backslash is stored as given.
    EXPECT_EQ(add("SRV:DB.Table"), 0);  // an SQL table keeps its case
    EXPECT_EQ(name(0), "SRV:DB.Table");
    // This path is rejected with 14.
    EXPECT_EQ(add("C:\\DIR\\MUCHTOOLONGNAME.QXF"), 14);
}

TEST_F(MruTest, TheMenuListsTheFilesAfterASeparator) {
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 5001, "&New");
    add("C:\\DATA\\ONE.QXF");
    add("C:\\DATA\\TWO.QXF");
    // MRU_MENU alone builds the menu items. It adds a separator after the existing item, then one
    // item per file from id 5500 upward, newest first. Each item is labelled with an accelerator
    // digit and the bare file name.
    QXADDMRU(nullptr, 0, MRU_MENU, menu, 5500, &list_, heap_);
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(menu_text(menu, 5500), "&1 TWO.QXF");
    EXPECT_EQ(menu_text(menu, 5501), "&2 ONE.QXF");
    // Adding and rebuilding in one call reorders the items without adding any.
    QXADDMRU("C:\\DATA\\ONE.QXF", MRU_EXCLUSIVE, MRU_ADD | MRU_MENU, menu, 5500, &list_, heap_);
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(menu_text(menu, 5500), "&1 ONE.QXF");
    // Removal matches the name in any case and drops its menu item, and the freed slot reads
    // empty.
    QXREMOVEMRU("c:\\data\\two.qxf", menu, 5500, &list_, heap_);
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(name(1), "");
    QXREMOVEMRU("C:\\DATA\\ONE.QXF", menu, 5500, &list_, heap_);
    EXPECT_EQ(GetMenuItemCount(menu), 1);  // the separator went with the last file
    DestroyMenu(menu);
}

TEST_F(MruTest, ValuesReadAndSaveWithTheirKinds) {
    // The text after the comma sets the kind. With kinds asked for (last argument 1), E and a bare
    // name read as MRU_EXCLUSIVE, and a digit n reads as MRU_SHARED + n.
    std::ofstream(dir() / "QX30.INI") << "[MRU Lists]\nMrufile1=C:\\X\\A.QXF,E\nMrufile2=C:\\X\\B.QXF,3\n"
                                         "Mrufile3=C:\\X\\C.QXF\n";
    ASSERT_EQ(QXGETMRU(&list_, 1651, heap_, 1), 0);
    EXPECT_EQ(name(0), "C:\\X\\A.QXF");
    EXPECT_EQ(list_.entries[0].kind, MRU_EXCLUSIVE);
    EXPECT_EQ(list_.entries[1].kind, MRU_SHARED + 3);
    EXPECT_EQ(list_.entries[2].kind, MRU_EXCLUSIVE);
    EXPECT_EQ(name(3), "");
    // After saving, slot 0 reads empty, and the values are written back with the same suffixes.
    // Mrufile4 is absent, so the 4-character default comes back.
    ASSERT_EQ(QXSAVEMRU(&list_, 1651), 0);
    EXPECT_EQ(name(0), "");
    char value[64];
    qxplat::GetPrivateProfileString("MRU Lists", "Mrufile1", "", value, sizeof value, "QX30.INI");
    EXPECT_STREQ(value, "C:\\X\\A.QXF,E");
    qxplat::GetPrivateProfileString("MRU Lists", "Mrufile2", "", value, sizeof value, "QX30.INI");
    EXPECT_STREQ(value, "C:\\X\\B.QXF,3");
    EXPECT_EQ(
        qxplat::GetPrivateProfileString("MRU Lists", "Mrufile4", "none", value, sizeof value, "QX30.INI"),
        4u);
    // Without kinds the kind is none, and saving writes the bare name.
    ASSERT_EQ(QXGETMRU(&list_, 1651, heap_, 0), 0);
    // Read with 1651 and saved with 1655, the keys become Txmrufile1 and so on, and MRU_NONE saves
    // the name with no suffix.
    EXPECT_EQ(list_.entries[0].kind, MRU_NONE);
    QXSAVEMRU(&list_, 1655);
    qxplat::GetPrivateProfileString("MRU Lists", "Txmrufile1", "", value, sizeof value, "QX30.INI");
    EXPECT_STREQ(value, "C:\\X\\A.QXF");
}

TEST_F(MruTest, AChosenFileThatIsGoneLeavesTheList) {
    // Drive T: is the test's folder, so that the DOS names stay short.
    std::filesystem::create_directories(dir() / "DATA");
    std::ofstream(dir() / "DATA" / "HERE.QXF") << "x";
    // T:'s old root and the current directory are saved first and restored at the end.
    const std::string saved_root = qxplat::dos_drive_root('T' - 'A');
    ASSERT_EQ(qxplat::dos_map_drive('T' - 'A', dir().c_str()), 0);
    char saved[80] = {};
    PATHCURDIR(saved);
    add("T:\\DATA\\GONE.QXF");
    add("T:\\DATA\\HERE.QXF");
    // A listed file that exists gives 0 and makes its folder current.
    EXPECT_EQ(QXCHECKMRUSELECT("T:\\DATA\\HERE.QXF", nullptr, 0, &list_, heap_), 0);
    char cur[80] = {};
    PATHCURDIR(cur);
    EXPECT_STREQ(cur, "T:\\DATA");
    // A listed file that is gone gives 15 and is removed, which empties slot 1 behind HERE.
    EXPECT_EQ(QXCHECKMRUSELECT("T:\\DATA\\GONE.QXF", nullptr, 0, &list_, heap_), 15);
    EXPECT_EQ(name(0), "T:\\DATA\\HERE.QXF");
    EXPECT_EQ(name(1), "");
    // The two unlisted bad paths give 12 and 14.
    EXPECT_EQ(QXCHECKMRUSELECT("T:\\NO\\SUCH\\F.QXF", nullptr, 0, &list_, heap_), 12);
    EXPECT_EQ(QXCHECKMRUSELECT("T:\\DATA\\TOOLONGNAME.QXF", nullptr, 0, &list_, heap_), 14);
    PATHCHANGEDIR(saved);
    qxplat::dos_map_drive('T' - 'A', saved_root.c_str());
}

class MediaTest : public UwinTest {
protected:
    // The log variable is set before any library is loaded. TearDown unsets it and switches the
    // library back to none.
    void SetUp() override {
        UwinTest::SetUp();
        log_ = (dir() / "mci.log").string();
        setenv("QX_FAKE_MCI_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        qx::uwin::set_media_library(nullptr);
        unsetenv("QX_FAKE_MCI_LOG");
        UwinTest::TearDown();
    }
    void use_fake() {
        qx::uwin::set_media_library((qxtest::bin_dir() / "tests" / "fakemci" / "mmsystem.so").c_str());
    }
    // sent returns the whole log as one text.
    std::string sent() {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string log_;
};

TEST_F(MediaTest, WithoutTheMediaLibraryCommandsFail) {
    char buf[32] = "junk";
    // With no library every call returns 165, and MCISEND overwrites the reply buffer with the
    // library's file name.
    EXPECT_EQ(MCISEND(nullptr, "open cdaudio", buf, sizeof buf), 165);
    EXPECT_STREQ(buf, "MMSYSTEM.DLL");
    EXPECT_EQ(PLAYMCIFILE(nullptr, "C:\\DING.WAV", buf, sizeof buf), 165);
    uint32_t error = 1;
    EXPECT_EQ(MCILASTERROR(&error, buf, sizeof buf), 165);
}

TEST_F(MediaTest, CommandsReachTheMediaLibraryUnchanged) {
    use_fake();
    char buf[32] = {};
    EXPECT_EQ(MCISEND(nullptr, "open cdaudio", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "ok");
    // A leading "MCISEND " is removed and the rest is passed on. A file name becomes "play NAME
    // wait". For NOPLAY the fake's log also shows "sound NAME wait", and the call still returns 0.
    EXPECT_EQ(PLAYMCIFILE(nullptr, "MCISEND status cdaudio mode", buf, sizeof buf), 0);
    EXPECT_EQ(PLAYMCIFILE(nullptr, "C:\\DING.WAV", buf, sizeof buf), 0);
    EXPECT_EQ(PLAYMCIFILE(nullptr, "C:\\NOPLAY.WAV", buf, sizeof buf), 0);
    // For an ERROR command the fake reports 263. MCISEND returns 226 with the text, and
    // MCILASTERROR then gives the same number and text.
    EXPECT_EQ(MCISEND(nullptr, "ERROR here", buf, sizeof buf), 226);
    EXPECT_STREQ(buf, "MCI error 263");
    uint32_t error = 0;
    char text[32] = {};
    EXPECT_EQ(MCILASTERROR(&error, text, sizeof text), 0);
    EXPECT_EQ(error, 263u);
    EXPECT_STREQ(text, "MCI error 263");
    EXPECT_EQ(sent(),
              "open cdaudio\nstatus cdaudio mode\nplay C:\\DING.WAV wait\nplay C:\\NOPLAY.WAV wait\n"
              "sound C:\\NOPLAY.WAV wait\nERROR here\n");
}

TEST_F(MediaTest, ExtensionsFromWinIni) {
    // Case is ignored, so .WAV matches the wav key. An extension with no key, and the empty
    // string, give 0.
    std::ofstream(dir() / "WIN.INI") << "[mci extensions]\nwav=waveaudio\nmid=sequencer\n";
    EXPECT_EQ(ISMCIEXT(".WAV"), 1);
    EXPECT_EQ(ISMCIEXT(".mid"), 1);
    EXPECT_EQ(ISMCIEXT(".TXT"), 0);
    EXPECT_EQ(ISMCIEXT(""), 0);
}

}  // namespace
