// The directory listing, the Directory dialog and the DOS search and clock
// routines.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <string>

#include "dialog_support.h"
#include "qx/fileops.h"
#include "qx/util_heap.h"

namespace {

using namespace uwintest;

// The output as one text: column marks as "|" (10004) and "#" (10005),
// questions as "?".
std::string& listing() {
    static std::string s;
    return s;
}
// Counts from 1, so 0 never matches and no question is answered 5.
uint16_t g_stop_at = 0;  // the question that is answered 5 (1: the first)
uint16_t g_questions = 0;
// The DIRECTORYLIST callback appends to listing(). It checks that list's user value 77 arrives
// unchanged and fails the test on any unknown code.
uint16_t output(const char* text, uint16_t code, uintptr_t data) {
    EXPECT_EQ(data, 77u);
    switch (code) {
        case QXDIR_TEXT:
            listing() += text;
            return 0;
        case QXDIR_FIELD:
            listing() += "|";
            return 0;
        case QXDIR_LASTFIELD:
            listing() += "#";
            return 0;
        case QXDIR_GOON:
            ++g_questions;
            listing() += "?";
            return g_questions == g_stop_at ? 5 : 0;
        default:
            ADD_FAILURE() << code;
            return 0;
    }
}

// Turns a local calendar time into milliseconds since the epoch. With tm_isdst -1, mktime picks
// daylight saving, so file stamps and the clock agree.
int64_t local_ms(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    t.tm_isdst = -1;
    return int64_t(std::mktime(&t)) * 1000;
}

class DirListTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        listing().clear();
        g_stop_at = g_questions = 0;
        // The virtual clock reads 5 Jan 1994 14:07:09 local time, which matches kWhen in each
        // header and the DOS date test.
        clock_set_virtual(GetTickCount(), local_ms(1994, 1, 5, 14, 7, 9));
        ASSERT_EQ(SUBHEAPCREATE(&heap_, 1024, 0), 0);
    }
    void TearDown() override {
        SUBHEAPDESTROY(heap_);
        DialogTest::TearDown();
    }
    uint16_t list(const char* path, int16_t details) {
        // The default date format is used with ':' as the time separator.
        DATEFORMAT f = qx::fe::default_date_format();
        f.tsep = ':';
        return DIRECTORYLIST(output, path, &f, details, heap_, 77);
    }
    void stamp(const std::string& name, int y, int mo, int d, int h, int mi, int s) {
        struct utimbuf times{};
        times.actime = times.modtime = time_t(local_ms(y, mo, d, h, mi, s) / 1000);
        ASSERT_EQ(utime((dir() / name).c_str(), &times), 0);
    }
    static const std::string kWhen;
    SUBHEAP heap_ = 0;
    HWND main_ = nullptr;
    std::string caption_;
};
const std::string DirListTest::kWhen = "      5 Jan 1994  14:07";

TEST_F(DirListTest, AnEmptyDirectoryGivesTheHeaderAndALineEnd) {
    folder("EMPTY");
    EXPECT_EQ(list("C:\\EMPTY\\*.*", 0), 0);
    // An empty folder gives the header with its date and time, an empty line and one more line
    // end.
    EXPECT_EQ(listing(), "Directory list of C:\\EMPTY" + kWhen + "\r\n\r\n\r\n");
}

TEST_F(DirListTest, NamesGoFourToALine) {
    // Names come out upper case and sorted, four to a line. Each name follows a "?" and is padded
    // to 19 characters ("A.TXT" plus 14 spaces). On a short line the last name still gets a field
    // mark before the line end.
    for (const char* n : {"G.TXT", "a.txt", "F.DAT", "C.TXT", "E.TXT", "B.DAT", "D.TXT"}) file(n);
    EXPECT_EQ(list("C:\\", 0), 0);
    const std::string pad = std::string(14, ' ');
    EXPECT_EQ(listing(), "Directory list of C:\\" + kWhen + "\r\n\r\n" +  //
                             "?A.TXT" + pad + "|?B.DAT" + pad + "|?C.TXT" + pad + "|?D.TXT\r\n" +
                             "?E.TXT" + pad + "|?F.DAT" + pad + "|?G.TXT" + pad + "|\r\n");
}

TEST_F(DirListTest, APatternListsItsFilesAndNamesTheWholePath) {
    folder("DATA");
    for (const char* n : {"DATA/ONE.TXT", "DATA/TWO.DAT", "DATA/THREE.TXT"}) file(n);
    ASSERT_EQ(dos_chdir("\\DATA"), 0);
    // A relative pattern is resolved against the current directory and shown upper case in the
    // header.
    EXPECT_EQ(list("*.txt", 0), 0);
    EXPECT_EQ(listing(), "Directory list of C:\\DATA\\*.TXT" + kWhen + "\r\n\r\n?ONE.TXT" + std::string(12, ' ') +
                             "|?THREE.TXT" + std::string(10, ' ') + "|\r\n");
}

TEST_F(DirListTest, AnAnswerToTheQuestionStopsTheListing) {
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) file(n);
    // The second question is answered 5. The listing stops right after that "?", and DIRECTORYLIST
    // returns 5.
    g_stop_at = 2;
    EXPECT_EQ(list("C:\\*.*", 0), 5);
    EXPECT_EQ(listing(), "Directory list of C:\\" + kWhen + "\r\n\r\n?A.TXT" + std::string(14, ' ') + "|?");
}

TEST_F(DirListTest, DetailsGiveSizeDateAndTime) {
    // Details add the size, date and time after column marks, with the hour padded by a space.
    file("REPORT.TXT", std::string(1234, 'x'));
    stamp("REPORT.TXT", 1993, 12, 24, 9, 30, 44);
    EXPECT_EQ(list("C:\\*.TXT", 1), 0);
    EXPECT_EQ(listing(), "Directory list of C:\\*.TXT" + kWhen + "\r\n\r\n" +
                             "?REPORT.TXT     |#      1234  |24 Dec 1993  | 9:30#\r\n\r\n");
}

TEST_F(DirListTest, BadPathsAndDirectories) {
    // Each bad path returns its code before any output is written.
    EXPECT_EQ(list("C:\\NOWHERE\\*.*", 0), 12);
    EXPECT_EQ(list("C:\\A\\TOOLONGNAME.TEXT", 0), 14);
    EXPECT_EQ(list(std::string(70, 'A').c_str(), 0), 14);
    EXPECT_TRUE(listing().empty());
}

TEST_F(DirListTest, SearchesFillTheTransferArea) {
    file("ONE.TXT", "12345");
    file("TWO.TXT", std::string(70000, 'z'));
    file("X.DAT");
    uint8_t dta[QXDTA_LENGTH];
    std::memset(dta, 0xEE, sizeof dta);
    // The search fills the area at the QXDTA_ offsets with the name, a size stored low byte first,
    // and attribute 0x20 for a plain file.
    ASSERT_EQ(DOSFINDFIRST(dta, "C:\\*.TXT", 0), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(dta + QXDTA_NAME), "ONE.TXT");
    EXPECT_EQ(dta[QXDTA_SIZE], 5);
    EXPECT_EQ(dta[QXDTA_ATTRIBUTE], 0x20);
    ASSERT_EQ(DOSFINDNEXT(dta), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(dta + QXDTA_NAME), "TWO.TXT");
    // 70000 needs three bytes.
    EXPECT_EQ(dta[QXDTA_SIZE] | dta[QXDTA_SIZE + 1] << 8 | dta[QXDTA_SIZE + 2] << 16, 70000);
    // Once the matches run out, each further call still gives 18. A pattern with no match also
    // gives 18, and a missing folder gives 3.
    EXPECT_EQ(DOSFINDNEXT(dta), 18);
    EXPECT_EQ(DOSFINDNEXT(dta), 18);
    EXPECT_EQ(DOSFINDFIRST(dta, "C:\\*.XYZ", 0), 18);
    EXPECT_EQ(DOSFINDFIRST(dta, "C:\\NONE\\*.*", 0), 3);
}

TEST_F(DirListTest, DateAndTimeComeFromTheClockAndCannotBeSet) {
    DOSDATETIME now{};
    // The date comes from the virtual clock, and year holds 14 for 1994.
    EXPECT_EQ(DOSGETDATETIME(&now), 0);
    EXPECT_EQ(now.year, 14);
    EXPECT_EQ(now.month, 1);
    EXPECT_EQ(now.day, 5);
    EXPECT_EQ(now.day_of_week, 3);  // a Wednesday
    EXPECT_EQ(now.hour, 14);
    EXPECT_EQ(now.minute, 7);
    EXPECT_EQ(now.second, 9);
    // Setting fails with 22 whether the fields are valid or not.
    EXPECT_EQ(DOSSETDATETIME(&now), 22);
    now.month = 13;
    EXPECT_EQ(DOSSETDATETIME(&now), 22);
}

TEST_F(DirListTest, DirectoryDialogAnswersAnAbsolutePath) {
    folder("SUB");
    main_ = make_main();
    UpdateWindow(main_);
    // This runs inside the dialog's modal loop. It double-clicks the first line, the SUB entry,
    // and records the path shown in item 101.
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        SendDlgItemMessage(dlg, 100, LB_SETCURSEL, 0, 0);  // [sub]
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(100, LBN_DBLCLK), 0);
        caption_ = item_text(dlg, 101);
    });
    t_ = 1100;
    with(VK_MENU, 'F');
    type("*.txt");
    with(VK_MENU, 'S');
    press(VK_RETURN);
    char path[80] = {};
    int16_t details = 0;
    // OK returns 1 with the chosen folder and pattern as one upper-case absolute path, and details
    // set to 1. The current folder is left as it was.
    EXPECT_EQ(DIRDIALOG(main_, path, &details), 1);
    EXPECT_EQ(caption_, "C:\\SUB");
    EXPECT_STREQ(path, "C:\\SUB\\*.TXT");
    EXPECT_EQ(details, 1);
    EXPECT_EQ(cur_dir(), "C:\\");

    std::strcpy(path, "KEEP");
    press(VK_ESCAPE);
    // Escape returns 0 and leaves the path buffer unchanged.
    EXPECT_EQ(DIRDIALOG(main_, path, &details), 0);
    EXPECT_STREQ(path, "KEEP");
}

}  // namespace
