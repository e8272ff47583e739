// Text printing on the PDF printer: pages of a job, margins kept within the
// printable area, word wrap and double spacing.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "interp/toplevel.h"
#include "qxplat/headless.h"
#include "qxplat/profile.h"
#include "shell/print.h"
#include "shell/prefs.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// SetUp starts the shell, ends the busy state and prints in Courier New 10. begin() and end() run
// the job calls trapped, put() sends each character through the wrapping or the plain path, and
// pdf_pages() asks pdfinfo for the page count, returning -1 when the tool fails or prints no
// count.
class ShellPrint : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        std::strcpy(PRINTFONT.font.lfFaceName, "Courier New");
        PRINTFONT.size = 10;
    }
    void TearDown() override {
        // Ending the job here closes one a failed test left open; the code is ignored because many
        // tests begin no job.
        qx::interp::run_trapped(0x41FF, [](void*) { ENDPRINTJOB(); }, nullptr);
        ShellTest::TearDown();
    }
    uint16_t begin() {
        return qx::interp::run_trapped(0x41FF, [](void*) { BEGINPRINTJOB(); }, nullptr);
    }
    uint16_t end() {
        return qx::interp::run_trapped(0x41FF, [](void*) { ENDPRINTJOB(); }, nullptr);
    }
    void put(const std::string& s, bool wrap = false) {
        for (char c : s) wrap ? PRINTERPUTCHAR(uint8_t(c)) : PRINTCHAR(uint8_t(c));
    }
    int pdf_pages(const std::string& file) {
        std::string out;
        if (qxtest::run_command("pdfinfo '" + file + "'", &out) != 0) return -1;
        size_t at = out.find("Pages:");
        // The offset of 6 skips "Pages:", and atoi skips the spaces before the number.
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
    }
};

TEST_F(ShellPrint, AThreePageJobIsAThreePagePdf) {
    ASSERT_EQ(begin(), 0);
    ASSERT_TRUE(print_job_active());
    const int per_page = print_page().lines;
    ASSERT_GT(per_page, 10);
    // Twice a page plus five lines fills two pages and puts five lines on a third.
    for (int i = 0; i < per_page * 2 + 5; ++i) put("Line " + std::to_string(i) + "\n");
    ASSERT_EQ(end(), 0);
    const std::string file = last_print_file();
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::filesystem::exists(file));
    // With no folder configured, the PDF goes to print under the test's win folder.
    EXPECT_EQ(std::filesystem::path(file).parent_path(), dir() / "win" / "print");
    EXPECT_EQ(pdf_pages(file), 3);
}

TEST_F(ShellPrint, TheJobsFolderIsMadeWithTheFoldersAboveIt) {
    const std::filesystem::path folder = dir() / "out" / "jobs" / "text";
    // Neither out nor jobs exists yet, so the job must make the whole chain of folders.
    ASSERT_TRUE(WriteProfileString("Quaxel PDF", "Folder", folder.c_str()));
    ASSERT_EQ(begin(), 0);
    put("One line\n");
    ASSERT_EQ(end(), 0);
    EXPECT_EQ(std::filesystem::path(last_print_file()).parent_path(), folder);
    EXPECT_EQ(pdf_pages(last_print_file()), 1);
}

TEST_F(ShellPrint, MarginsOutsideThePrintableAreaMoveIn) {
    for (double& m : PREFS.margins) m = 1.0;
    int16_t bits = GETPRINTERMETRICS();
    // Every 1 mm margin lies outside the printable area, and all four bits come back set.
    EXPECT_EQ(bits, 1 | 2 | 4 | 8);
    // The printable offset is a quarter of an inch; top and bottom keep half an inch.
    EXPECT_DOUBLE_EQ(PREFS.margins[0], 6.4);
    // A quarter inch is 6.35 mm, kept as 6.4, and half an inch is 12.7 mm.
    EXPECT_DOUBLE_EQ(PREFS.margins[2], 12.7);
    const double inside[4] = {20.0, 25.5, 30.0, 15.0};
    std::copy(inside, inside + 4, PREFS.margins);
    EXPECT_EQ(GETPRINTERMETRICS(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(PREFS.margins[i], inside[i]);
    // Text starts at the left margin less the unprintable offset.
    PrintPage p = print_page();
    // At 300 dots an inch, 20 mm is about 236.2 dots, and less the 75-dot quarter inch that is
    // about 161.2.
    EXPECT_NEAR(p.left, 20.0 * 300 / 25.4 - 75, 1.5);
}

TEST_F(ShellPrint, AWordWiderThanTheWrapWindowSplitsWhereItStopsFitting) {
    ASSERT_EQ(begin(), 0);
    qx::interp::set_output_destination(2);  // the printer
    PRINTWRAPCOLUMNS = 10;
    PRINTERPUTCHAR(8);
    const PrintPage before = print_page();
    put(std::string(25, 'W') + "\n", true);
    // Ten, ten and five characters: three lines, then the line end.
    EXPECT_EQ(print_page().y, before.y + 3 * before.line_height);
    put("short words fit\n", true);
    EXPECT_EQ(print_page().y, before.y + 5 * before.line_height);
    qx::interp::set_output_destination(0);
}

TEST_F(ShellPrint, DoubleSpacingCountsTwoLines) {
    ASSERT_EQ(begin(), 0);
    const PrintPage before = print_page();
    PRINTDOUBLESPACING = 1;
    put("a\n");
    EXPECT_EQ(print_page().y, before.y + 2 * before.line_height);
    PRINTDOUBLESPACING = 0;
    put("b\n");
    EXPECT_EQ(print_page().y, before.y + 3 * before.line_height);
    // Lines left is the remaining height divided by the line height, rounded down.
    EXPECT_EQ(LINESLEFTONPAGE(), (before.bottom - before.top - print_page().y) / before.line_height);
}

TEST_F(ShellPrint, OmittingTheLeadingFitsMoreLines) {
    GETPRINTERMETRICS();
    const int with = print_page().lines;
    PREFS.omit_ext_leading = 1;
    GETPRINTERMETRICS();
    // Dropping the external leading can only shorten lines, so the count cannot fall.
    EXPECT_GE(print_page().lines, with);
}

TEST_F(ShellPrint, TheDefaultPrinterIsDescribed) {
    EXPECT_EQ(printer_description(128), "Quaxel PDF on FILE:");
    // With 8 bytes of room, the description is cut to seven characters plus the terminating NUL.
    EXPECT_EQ(printer_description(8), "Quaxel ");
    char buf[64] = {};
    SendMessage(HWNDFRAME, QXM_PRINTERNAME, sizeof buf, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "Quaxel PDF on FILE:");
    EXPECT_EQ(GETDEVMODEFIELD(0), 1);
    EXPECT_GT(GETDEVMODEFIELD(6), 0);  // copies
}

}  // namespace
