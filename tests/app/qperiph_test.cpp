// Record transfer, split files, merge output and labels: the programs of
// tests/programs/qperiph, the merge and label print jobs on the PDF printer,
// and the label definition files.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/importexport/importexport.h"
#include "exchange/queryhost/crosstab.h"
#include "formview_support.h"
#include "interp_support.h"
#include "program_runner.h"
#include "qxplat/dialogs.h"
#include "qxplat/globalmem.h"
#include "qxplat/module.h"
#include "qxplat/user.h"
#include "shell/layout.h"
#include "shell/prefs.h"
#include "shell/windows.h"

namespace {

namespace fs = std::filesystem;

// The programs run with this clock in their environment, and the date the merge letters print,
// checked below, comes from it.
constexpr const char* kClock = "QX_CLOCK='2026-03-04 10:00:00'";

class Periphery : public qxtest::ProgramsTest {
protected:
    // A missing print folder gives an empty list. Jobs are ordered by write time and ties by path,
    // so equal times still give a fixed order.
    std::vector<fs::path> pdfs() {
        std::vector<fs::path> out;
        const fs::path folder = dir() / "win" / "print";
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().extension() == ".pdf") out.push_back(e.path());
        std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) < fs::last_write_time(b) ||
                   (fs::last_write_time(a) == fs::last_write_time(b) && a < b);
        });
        return out;
    }
    // The 6 characters of "Pages:" are passed over, and atoi skips the blanks after them. The
    // result is -1 when pdfinfo fails or prints no such line.
    int pages(const fs::path& pdf) {
        std::string out;
        if (qxtest::run_command("pdfinfo '" + pdf.string() + "'", &out) != 0) return -1;
        const size_t at = out.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
    }
    // -layout keeps the printed columns, so labels side by side stay on one text line. The
    // command's status is not checked, and a failure gives whatever was captured.
    std::string text(const fs::path& pdf) {
        std::string out;
        qxtest::run_command("pdftotext -layout '" + pdf.string() + "' -", &out);
        return out;
    }
};

TEST_F(Periphery, EachProgramWritesWhatItShould) {
    // The qperiph programs run with the clock set, on a copy of their folder.
    run_programs("qperiph", {.env = kClock, .copy_folder = true, .at_least = 6});
}

// Without MMergeNoClose every record is a job of its own; the labels go two
// across.
TEST_F(Periphery, MergeJobsAndLabelsAcrossOnThePrinter) {
    // The program and its data file are copied into the working folder, where run starts qx30 on
    // print.qxp.
    for (const char* f : {"print.qxp", "PRINT.TXT"})
        fs::copy_file(source_root() / "tests" / "programs" / "qperiph" / f, dir() / f);
    Run r = run("qx30", "print.qxp", "", kClock);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> jobs;
    // Merge letters are told apart from the label job by their Dear line.
    for (const fs::path& p : pdfs())
        if (text(p).find("Dear ") != std::string::npos) jobs.push_back(p);
    // Three records give three jobs of one page each, and each carries the date from the clock.
    ASSERT_EQ(jobs.size(), 3u);
    for (const fs::path& p : jobs) {
        EXPECT_EQ(pages(p), 1);
        EXPECT_NE(text(p).find("Date: Mar/04/2026"), std::string::npos) << text(p);
    }
    bool labels = false;
    for (const fs::path& p : pdfs()) {
        const std::string t = text(p);
        // The label job has the names but none of the letter text.
        if (t.find("Berg") == std::string::npos || t.find("Dear") != std::string::npos) continue;
        labels = true;
        // Two labels a row: Berg and Jones side by side, Smith below.
        EXPECT_NE(t.find("Berg"), std::string::npos);
        // row is the end of Berg's line. Jones must lie between Berg and that end, and Smith after
        // it, on a later line.
        const size_t row = t.find('\n', t.find("Berg"));
        EXPECT_NE(t.substr(t.find("Berg"), row - t.find("Berg")).find("Jones"), std::string::npos) << t;
        EXPECT_GT(t.find("Smith"), row) << t;
    }
    EXPECT_TRUE(labels);
}

TEST_F(Periphery, MergeNoCloseMakesOneJobOfAPagePerRecord) {
    // With the setting on, one job holds all three letters, one page each.
    setting("MMergeNoClose", "1");
    for (const char* f : {"print.qxp", "PRINT.TXT"})
        fs::copy_file(source_root() / "tests" / "programs" / "qperiph" / f, dir() / f);
    Run r = run("qx30", "print.qxp", "", kClock);
    ASSERT_EQ(r.status, 0) << r.err;
    int merged = 0;
    for (const fs::path& p : pdfs())
        if (text(p).find("Dear ") != std::string::npos) {
            ++merged;
            EXPECT_EQ(pages(p), 3);
            for (const char* name : {"Berg", "Jones", "Smith"}) EXPECT_NE(text(p).find(name), std::string::npos);
        }
    EXPECT_EQ(merged, 1);
}

// ---- The crosstab and mail libraries of the tests (beside the test program) ----

class OutsideLibraries : public fvtest::FileLayerTest {
protected:
    // Both libraries are unloaded and the switches of the test libraries removed before the base
    // teardown, so each test starts with neither bound.
    void TearDown() override {
        UNLOADXTABLIBRARY();
        UNLOADMAILLIBRARY();
        ::unsetenv("QXXTAB_REFUSE");
        ::unsetenv("QXMAIL_INIT");
        fvtest::FileLayerTest::TearDown();
    }
    // The test crosstab library exports XTABTESTLOG. The two fallback texts make a failed
    // comparison show why there is no log, instead of calling through a null pointer.
    std::string xtab_log() {
        if (!XTABTABLE || !XTABTABLE->module) return "(not loaded)";
        auto log = reinterpret_cast<const char* (*)(int)>(qxplat::GetProcAddress(XTABTABLE->module, "XTABTESTLOG"));
        return log ? log(1) : "(no log)";
    }
    // Two records, Oslo/Ann/2.5 and Rome/Bob/4, are summed by city and name into a crosstab window
    // titled Sums.
    interptest::Ran crosstab_query() {
        return interptest::run_program({
            "CREATE \"XT\" : ADD \"CITY;TXT IXD;8\" : ADD \"NAME;TXT;8\" : ADD \"AMOUNT;NUM;9999.99\" : MAKE \"XT\"",
            "BLANK : CITY = \"Oslo\" : NAME = \"Ann\" : AMOUNT = 2.5 : STORE",
            "BLANK : CITY = \"Rome\" : NAME = \"Bob\" : AMOUNT = 4 : STORE",
            "SELECT CROSSTAB SUM CITY, NAME, AMOUNT TO CROSSTAB WINDOW \"Sums\"",
        });
    }
    // Unlike Periphery::pdfs, this counts every file of the print folder and sorts none.
    std::vector<fs::path> pdfs() {
        std::vector<fs::path> out;
        if (fs::exists(dir() / "win" / "print"))
            for (const auto& e : fs::directory_iterator(dir() / "win" / "print")) out.push_back(e.path());
        return out;
    }
};

TEST_F(OutsideLibraries, CrosstabRowsReachTheLibraryWithTheirValues) {
    const interptest::Ran r = crosstab_query();
    EXPECT_EQ(r.code, 0x4000) << r.output << r.text;
    // The library sees the create call, each row with its values in order, then finish, prepare,
    // and the window with its title.
    EXPECT_EQ(xtab_log(), "create 2\nrow Oslo Ann 2.5\nrow Rome Bob 4\nfinish\nprepare\nwindow 32 Sums\n");
    // Nothing is left pending once the query is done.
    EXPECT_EQ(XTABPENDING, nullptr);
}

// Each start makes new heaps: the query list of the last run must not keep
// the old one (the third start used to fail with 88).
TEST_F(OutsideLibraries, ACrosstabRunsAfterEveryNewStart) {
    for (int start = 0; start < 3; ++start) {
        if (start) {
            // TearDown and SetUp are called by hand between the rounds, so each round is a fresh
            // start on new heaps.
            TearDown();
            SetUp();
        }
        const interptest::Ran r = crosstab_query();
        EXPECT_EQ(r.code, 0x4000) << "start " << start << ": " << r.output;
        EXPECT_EQ(XTABPENDING, nullptr);
    }
}

// The window gets the program's display font and, with multiple windows,
// the saved place of new windows; with one window the free client area.
TEST_F(OutsideLibraries, TheCrosstabWindowGetsTheSharedFontAndTheSavedPlace) {
    ASSERT_TRUE(MDIMODE);
    std::strcpy(DISPLAYFONT.font.lfFaceName, "Courier New");
    const int16_t saved[4] = {CREATEPLACE[0], CREATEPLACE[1], CREATEPLACE[2], CREATEPLACE[3]};
    const int16_t place[4] = {10, 20, 300, 200};
    // The saved place is replaced only for the query. It is put back right after it, before any
    // assertion can leave the test early.
    std::copy(place, place + 4, CREATEPLACE);
    const interptest::Ran r = crosstab_query();
    std::copy(saved, saved + 4, CREATEPLACE);
    ASSERT_EQ(r.code, 0x4000) << r.output;
    auto args = reinterpret_cast<const char* (*)()>(qxplat::GetProcAddress(XTABTABLE->module, "XTABTESTWINDOWARGS"));
    ASSERT_NE(args, nullptr);
    // The test library reports the font name and the four numbers of the place it was given.
    EXPECT_STREQ(args(), "font Courier New place 10 20 300 200");

    // MDIMODE is cleared only to ask for the one-window place and is set again at once.
    MDIMODE = 0;
    const qxplat::RECT one = XTABWINDOWPLACE();
    MDIMODE = 1;
    qxplat::POINT origin{};
    GETFRAMECLIENTORIGIN(&origin);
    qxplat::RECT free{};
    GETFRAMECLIENTRECT(&free);
    // The one-window place starts at the frame client origin. Its right and bottom hold the width
    // and height of the free area, not coordinates.
    EXPECT_EQ(one.left, origin.x);
    EXPECT_EQ(one.top, origin.y);
    EXPECT_EQ(one.right, free.right - free.left);
    EXPECT_EQ(one.bottom, free.bottom - free.top);
    EXPECT_GT(one.right, 0);
}

TEST_F(OutsideLibraries, ARefusedCrosstabWindowFreesTheCrosstab) {
    ::setenv("QXXTAB_REFUSE", "1", 1);
    const interptest::Ran r = crosstab_query();
    EXPECT_EQ(r.code & ERR_NUMBER, 41) << r.output;
    const std::string log = xtab_log();
    EXPECT_NE(log.find("window 32 Sums\nfree\n"), std::string::npos) << log;
    EXPECT_EQ(XTABPENDING, nullptr);
}

TEST_F(OutsideLibraries, ALargeClipboardStreamIsOneBlockInOrder) {
    ASSERT_EQ(XTABSTREAMIO("", 8, 0, 1, nullptr), 0);
    // all keeps what is written: 100 pieces of 700 letters each, A to Z in turn, 70000 bytes in
    // all.
    std::string all;
    for (int i = 0; i < 100; ++i) {
        const std::string piece(700, char('A' + i % 26));
        all += piece;
        ASSERT_EQ(XTABSTREAMIO(piece.c_str(), 8, 12, 3 + i % 3, nullptr), 0);
    }
    EXPECT_EQ(XTABSTREAMIO("Title", 8, 0, 8 | 0x30, nullptr), 0);  // titles are not for the clipboard
    ASSERT_EQ(XTABSTREAMIO("", 8, 0, 2, nullptr), 0);
    // The clipboard text is read through a locked global handle, after which the handle is
    // unlocked and the clipboard closed.
    ASSERT_TRUE(qxplat::OpenClipboard(nullptr));
    auto h = static_cast<qxplat::HGLOBAL>(qxplat::GetClipboardData(qxplat::CF_TEXT));
    ASSERT_NE(h, nullptr);
    const char* text = static_cast<const char*>(qxplat::GlobalLock(h));
    ASSERT_NE(text, nullptr);
    // The whole stream arrives as one text, with no title and the pieces in the order they were
    // written.
    EXPECT_EQ(std::string(text), all);
    qxplat::GlobalUnlock(h);
    qxplat::CloseClipboard();
    EXPECT_EQ(XTABSTREAMIO("", 8, 0, 6, nullptr), 41);
}

TEST_F(OutsideLibraries, ATitleLineHasTheDateLeftTheTitleCentredAndThePageRight) {
    ASSERT_EQ(XTABSTREAMIO("", 2, 0, 1, nullptr), 0);
    ASSERT_EQ(XTABSTREAMIO("Quarterly sums", 2, 0, 8 | 0x10 | 0x20, nullptr), 0);
    ASSERT_EQ(XTABSTREAMIO("", 2, 0, 2, nullptr), 0);
    const std::vector<fs::path> made = pdfs();
    // The title stream makes exactly one file in the print folder.
    ASSERT_EQ(made.size(), 1u);
    std::string out;
    qxtest::run_command("pdftotext -layout '" + made[0].string() + "' -", &out);
    const size_t title = out.find("Quarterly sums");
    ASSERT_NE(title, std::string::npos) << out;
    // start is the first character of the line that holds the title, or 0 when it is the first
    // line.
    const size_t start = out.rfind('\n', title) == std::string::npos ? 0 : out.rfind('\n', title) + 1;
    const std::string line = out.substr(start, out.find('\n', title) - start);
    EXPECT_NE(line.find("2023"), std::string::npos) << line;  // the date first
    EXPECT_LT(line.find("2023"), line.find("Quarterly"));
    // "Page: 1" has 7 characters and must end the line.
    EXPECT_EQ(line.substr(line.size() - 7), "Page: 1") << line;
    // The title between them, with room on both sides.
    const size_t date_end = line.find(' ');
    // title - start is the title's column, which must lie past the end of the date plus one blank.
    // The 14 characters of Quarterly sums must then end before the page text, with room to spare.
    EXPECT_GT(title - start, date_end + 1) << line;
    EXPECT_GT(line.size() - 7, title - start + 14) << line;
}

TEST_F(OutsideLibraries, MailIsBoundOnlyWhenItsInitialisationAnswers) {
    // The start-up found the library and let it go: it answered 0.
    EXPECT_EQ(MAILLIBRARY, nullptr);
    EXPECT_EQ(MAILAVAILABLE, 0);
    ::setenv("QXMAIL_INIT", "5", 1);
    ASSERT_EQ(LOADMAILLIBRARY(), 0);
    ASSERT_NE(MAILLIBRARY, nullptr);
    EXPECT_EQ(MAILAVAILABLE, 1);
    EXPECT_EQ(MAILINITRESULT, 5);
    EXPECT_NE(MAILLIBRARY->entries[5], nullptr);  // ordinal 7, the poll
    EXPECT_EQ(MAILLIBRARY->entries[1], nullptr);  // ordinal 3 is not there
    EXPECT_EQ(LOADMAILLIBRARY(), 0);              // bound once
    UNLOADMAILLIBRARY();
    // Unloading clears MAILAVAILABLE again.
    EXPECT_EQ(MAILAVAILABLE, 0);
}

// ---- Label definition files ----

class LabelFiles : public fvtest::FileLayerTest {
protected:
    // LABELSETUP is a global layout. It is copied here and put back in TearDown, with the label
    // file name cleared, so no test leaves its layout to the next.
    void SetUp() override {
        fvtest::FileLayerTest::SetUp();
        std::memcpy(saved_, LABELSETUP, sizeof saved_);
    }
    void TearDown() override {
        std::memcpy(LABELSETUP, saved_, sizeof saved_);
        LABELFILENAME[0] = 0;
        fvtest::FileLayerTest::TearDown();
    }
    uint16_t saved_[kLabelNumbers];
};

TEST_F(LabelFiles, ALayoutIsSavedByteForByteAndWithoutFieldsLineOneOnly) {
    make("LCUST", "Name;TXT;10;0;0\r\nCity;TXT;8;1;0\r\n");
    ASSERT_EQ(open("LCUST").code, 0);
    FILEOBJECT* f = current();
    // The layout has eighteen numbers. With the first two nonzero, the file name and field lines
    // follow the number line; once they are set to 0 below, only the number line is written.
    const uint16_t layout[kLabelNumbers] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 30, 200, 250, 100, 1, 2, 50, 10};
    std::memcpy(LABELSETUP, layout, sizeof layout);
    FILEFREEFIELDREFS(f);
    FIELDREF* ref = nullptr;
    ASSERT_EQ(FILEADDFIELDREF(f, "City", &ref), 0);
    ASSERT_EQ(FILEADDFIELDREF(f, "Name", &ref), 0);
    fvtest::Caught c = fvtest::caught([] { LABELSAVE("ONE"); });
    ASSERT_EQ(c.code, 0) << c.text;
    // Each number is followed by a semicolon, and lines end in CRLF. The fields come in the order
    // they were added, City before Name, and .QXB is added to a name that has no extension.
    EXPECT_EQ(qxtest::file_text(dir() / "ONE.QXB"),
              "1;1;0;0;0;0;0;0;0;0;30;200;250;100;1;2;50;10;\r\nLCUST\r\nCity\r\nName\r\n");
    LABELSETUP[0] = LABELSETUP[1] = 0;
    // A name that already ends in .QXB keeps it.
    c = fvtest::caught([] { LABELSAVE("TWO.QXB"); });
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(qxtest::file_text(dir() / "TWO.QXB"), "0;0;0;0;0;0;0;0;0;0;30;200;250;100;1;2;50;10;\r\n");
    // Loading it leaves the file and its selection as they are.
    c = fvtest::caught([] { LABELLOAD("TWO"); });
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(current(), f);
    EXPECT_EQ(f->refs.count, 2u);
    // An empty name is refused with 40.
    EXPECT_EQ(fvtest::caught([] { LABELSAVE(""); }).code & ERR_NUMBER, 40);
}

TEST_F(LabelFiles, NumbersOutOfRangeLeaveTheLayoutAsItWas) {
    const std::vector<std::string> bad = {
        "1;1;0;0;0;0;0;0;0;0;30;200;250;100;1;9;50;10;",    // 9 across
        "5;1;0;0;0;0;0;0;0;0;30;200;250;100;1;2;50;10;",    // 5 fields on a line
        "1;1;0;0;0;0;0;0;0;0;30;1601;250;100;1;2;50;10;",   // too wide
        "1;1;0;0;0;0;0;0;0;0;30;200;250;100;100;2;50;10;",  // 100 copies
        "1;1;0;0;0;0;0;0;0;0;30;x;250;100;1;2;50;10;",      // not a number
    };
    const uint16_t layout[kLabelNumbers] = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 30, 200, 250, 100, 1, 2, 50, 10};
    for (const std::string& line : bad) {
        // The layout is set again before each bad line, so the check after the load compares with
        // what stood before it.
        std::memcpy(LABELSETUP, layout, sizeof layout);
        write("BAD.QXB", line + "\r\n");
        // Each bad line gives 67 and leaves all the numbers unchanged.
        EXPECT_EQ(fvtest::caught([] { LABELLOAD("BAD"); }).code & ERR_NUMBER, 67) << line;
        EXPECT_EQ(std::vector<uint16_t>(LABELSETUP, LABELSETUP + kLabelNumbers),
                  std::vector<uint16_t>(layout, layout + kLabelNumbers))
            << line;
    }
}

// A line longer than its kind holds (the numbers 255, the file 95, a field
// name 30) is a damaged file: refused once with 67 naming it, before the
// layout, the current file or its selection change; no name is looked up.
TEST_F(LabelFiles, ADamagedFileIsRefusedOnceNamingIt) {
    make("LCUST", "Name;TXT;10;0;0\r\nCity;TXT;8;1;0\r\n");
    ASSERT_EQ(open("LCUST").code, 0);
    FILEOBJECT* f = current();
    FILEFREEFIELDREFS(f);
    FIELDREF* ref = nullptr;
    ASSERT_EQ(FILEADDFIELDREF(f, "City", &ref), 0);
    const std::string numbers = "2;0;0;0;0;0;0;0;0;0;30;200;250;100;1;2;50;10;\r\n";
    // In turn these are: a field name of 70000 characters, a field name of 31, a file name of 96,
    // and a number line of 256.
    const std::string damaged[] = {
        numbers + "LCUST\r\nName\r\n" + std::string(70000, 'N') + "\r\nCity\r\n",
        numbers + "LCUST\r\n" + std::string(31, 'N') + "\r\n",
        numbers + std::string(96, 'L') + "\r\nName\r\n",
        std::string(256, '1') + "\r\n",
    };
    const uint16_t layout[kLabelNumbers] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 30, 200, 250, 100, 1, 2, 50, 10};
    for (const std::string& text : damaged) {
        std::memcpy(LABELSETUP, layout, sizeof layout);
        write("DAMAGED.QXB", text);
        // The log is read once before the load and its result dropped, so the read after the load
        // is the one checked.
        qxplat::headless::message_box_log();
        const fvtest::Caught c = fvtest::caught([] { LABELLOAD("DAMAGED"); });
        EXPECT_EQ(c.code & ERR_NUMBER, 67) << text.size();
        EXPECT_NE(c.text.find("DAMAGED.QXB"), std::string::npos) << c.text;
        const auto boxes = qxplat::headless::message_box_log();
        EXPECT_LE(boxes.size(), 1u) << text.size();
        // No box may ask about a field, because no name is looked up.
        for (const std::string& box : boxes) EXPECT_EQ(box.find("find this field"), std::string::npos) << box;
        EXPECT_EQ(std::vector<uint16_t>(LABELSETUP, LABELSETUP + kLabelNumbers),
                  std::vector<uint16_t>(layout, layout + kLabelNumbers));
        EXPECT_EQ(current(), f);
        // The selection still holds City alone.
        ASSERT_EQ(f->refs.count, 1u);
        EXPECT_STREQ(reinterpret_cast<FIELDREF*>(f->refs.first)->field->name, "City");
    }
    // A name of 30 characters is read whole: one box for it, and the load goes on.
    write("LONGEST.QXB", numbers + "LCUST\r\n" + std::string(30, 'N') + "\r\nName\r\n");
    qxplat::headless::message_box_log();
    const fvtest::Caught c = fvtest::caught([] { LABELLOAD("LONGEST"); });
    EXPECT_EQ(c.code, 0) << c.text;
    const auto boxes = qxplat::headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(std::string(30, 'N')), std::string::npos) << boxes[0];
    ASSERT_EQ(f->refs.count, 1u);
    EXPECT_STREQ(reinterpret_cast<FIELDREF*>(f->refs.first)->field->name, "Name");
    EXPECT_EQ(LABELSETUP[0], 2);
}

TEST_F(LabelFiles, ALayoutInCharactersIsConvertedByThePrintersMetrics) {
    qx::host::PrinterCell cell{};
    qx::host::printer_character_cell(&cell);
    ASSERT_GT(cell.char_width, 0);
    // The numbers here are counts of characters and lines, to be turned into hundredths of an
    // inch.
    const uint16_t layout[kLabelNumbers] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 30, 35, 6, 1, 2, 2, 10};
    std::memcpy(LABELSETUP, layout, sizeof layout);
    LABELFROMCHARS();
    // A count times the cell size in dots, times 100, divided by dots per inch gives hundredths of
    // an inch. For example, 30 characters of 12 dots at 120 dpi make 300. The products are taken
    // in 32 bits and the division truncates.
    const auto across = [&](uint32_t n) { return uint16_t(n * uint32_t(cell.char_width) * 100 / uint32_t(cell.dpi_x)); };
    const auto down = [&](uint32_t n) { return uint16_t(n * uint32_t(cell.line_height) * 100 / uint32_t(cell.dpi_y)); };
    const uint16_t off_x = uint16_t(uint32_t(cell.offset_x) * 100 / uint32_t(cell.dpi_x));
    // Numbers 10 and 12 are taken one character short and shifted by the printer's left offset.
    // Number 11 is scaled alone, number 13 by lines, and number 16 by lines plus the top offset.
    EXPECT_EQ(LABELSETUP[10], across(2) + off_x);
    EXPECT_EQ(LABELSETUP[11], across(30));
    EXPECT_EQ(LABELSETUP[12], across(34) + off_x);
    EXPECT_EQ(LABELSETUP[13], down(6));
    EXPECT_EQ(LABELSETUP[16], down(2) + uint16_t(uint32_t(cell.offset_y) * 100 / uint32_t(cell.dpi_y)));
    // A layout in hundredths of an inch stays as it is.
    const std::vector<uint16_t> converted(LABELSETUP, LABELSETUP + kLabelNumbers);
    LABELFROMCHARS();
    EXPECT_EQ(std::vector<uint16_t>(LABELSETUP, LABELSETUP + kLabelNumbers), converted);
}

}  // namespace
