// Statements whose effect lies in the shell reach it through the
// interpreter's shell port: the selection bar (PANEL), the frame title (SET
// HEADING), the status line, the text area (CLS, HOME), directory listings,
// the current index (SET INDEX), and the printer, page and font settings.
#include <cstring>
#include <string>
#include <vector>

#include "interp/channels.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qxplat/headless.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/ports.h"
#include "shell/textarea.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

class Wiring : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
    }
    // Runs one command line as the top level does: the caught code and its
    // insert text.
    struct Ran {
        uint16_t code;
        std::string text;
    };
    Ran command(const std::string& line) {
        static std::vector<char> held;
        held.assign(line.size() * 2 + 2, 0);
        CBCRUNCH(line.c_str(), held.data(), 1);
        uint16_t code = qx::interp::run_trapped(
            0x41FF, [](void*) { qx::interp::run_statements(1, held.data()); }, nullptr);
        const char* text = QXGETERRORTEXT();
        Ran r{uint16_t(code & ERR_NUMBER), text && code ? text : ""};
        if (code) REPORTERROR(0, code);  // as the top level does: the error is done with
        QXSETERRORTEXT(nullptr, 0);
        return r;
    }
    std::string frame_title() {
        char title[128] = {};
        GetWindowText(HWNDFRAME, title, sizeof title);
        return title;
    }
};

TEST_F(Wiring, PanelShowsAndRemovesTheSelectionBar) {
    EXPECT_EQ(command("PANEL OFF").code, 0);
    EXPECT_TRUE(SELECTIONBARHIDDEN);
    EXPECT_EQ(HWNDSELECTIONBAR, 0u);
    EXPECT_EQ(command("PANEL").code, 0);
    EXPECT_FALSE(SELECTIONBARHIDDEN);
    EXPECT_NE(HWNDSELECTIONBAR, 0u);
    EXPECT_EQ(command("PANEL OFF").code, 0);
    EXPECT_EQ(command("PANEL ON").code, 0);
    EXPECT_NE(HWNDSELECTIONBAR, 0u);
    // A button the program switched off stays off until it is switched on.
    EXPECT_EQ(command("PANEL OFF 3, 5").code, 0);
    EXPECT_EQ(command("PANEL ON 3").code, 0);
    EXPECT_EQ(command("PANEL OFF 15").code, 27);
}

TEST_F(Wiring, HeadingIsAddedToTheFrameTitleAndRemoved) {
    const std::string plain = frame_title();
    EXPECT_EQ(command("SET HEADING \"Sums\"").code, 0);
    EXPECT_EQ(frame_title().rfind("Quaxel - Sums", 0), 0u) << frame_title();
    EXPECT_EQ(command("SET HEADING \"\"").code, 0);
    EXPECT_EQ(frame_title(), plain);
}

TEST_F(Wiring, TheHeadingOnTheFrame) {
    ShowWindow(HWNDFRAME, SW_RESTORE);
    MoveWindow(HWNDFRAME, 0, 0, 480, 200, TRUE);
    ASSERT_EQ(command("SET HEADING \"Sums\"").code, 0);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    UpdateWindow(HWNDFRAME);
    RECT frame;
    GetWindowRect(HWNDFRAME, &frame);
    const RECT caption{frame.left, frame.top, frame.right, frame.top + 24};
    EXPECT_TRUE(shelltest::matches_golden(source_root(), caption, "heading-sums"));
}

TEST_F(Wiring, StatusTextAndTheTextArea) {
    EXPECT_EQ(command("SET STATUS \"Counting\"").code, 0);
    EXPECT_STREQ(PROGRAMSTATUSTEXT, "Counting");
    EXPECT_EQ(command("? \"abc\";").code, 0);
    EXPECT_EQ(CURWINDOW->text.caret_column, 3);
    EXPECT_EQ(command("HOME").code, 0);
    EXPECT_EQ(CURWINDOW->text.caret_column, 0);
    EXPECT_EQ(CURWINDOW->text.caret_row, 0);
    EXPECT_EQ(command("? \"abc\";").code, 0);
    EXPECT_EQ(command("CLS").code, 0);
    EXPECT_EQ(CURWINDOW->text.caret_column, 0);
    EXPECT_EQ(command("BELL").code, 0);
}

// Each shell-side option takes effect or answers its own error, never 17.
TEST_F(Wiring, SetOptionsOfTheShell) {
    write("win/WIN.INI", "[devices]\r\nQuaxel PDF=qxpdf,FILE:\r\n");
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"SET PRINTER \"Nosuch\"", 41},
        {"SET PRINTER \"Quaxel PDF\"", 0},
        {"SET PRINTER FONT \"Arial,12\"", 0},
        {"SET PRINTER FONT \"\"", 83},
        {"SET TEXT \"Courier New,10\"", 0},
        {"SET TEXT VIEW ON", 0},
        {"SET FIELDS ON", 0},
        {"SET TABLEGRID ON", 0},
        {"SET PG \"10,10,10,10\"", 0},
        {"SET PG \"0,0,0,0\"", 150},
        {"SET MENU ON", 0},
        {"SET MENU OFF", 0},
        {"SET MENU FROM CURRENT", 299},
        {"SET ICON FROM CURRENT", 300},
        {"SET HELP OFF", 0},
        {"SET HELP ON", 0},
        {"SET REQUEST HEADING \"Books\"", 0},
        {"SET FILE COUNT 20, 30", 0},
        {"SET DISPLAYSPEED 32", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(command(c.line).code, c.code) << c.line;
    EXPECT_EQ(frame_title().rfind("Books", 0), 0u) << frame_title();
}

TEST_F(Wiring, FormStatementsWithoutAFormAnswerInvalidFormFile) {
    for (const char* line : {"SET REPORT", "SET FORM", "FORM", "ADD FORM 1, 1, 1, 2, 2"})
        EXPECT_EQ(command(line).code, 114) << line;
}

// Directory listings through a run of the main program (a fixed clock makes
// the listing's heading the same every time).
TEST_F(Wiring, DirectoryListings) {
    write("A.DAT", "a");
    write("B.DAT", "b");
    write("C.TXT", "c");
    write("D.QXP", "? DIRECTORY \"*.DAT\"\r\n? \"--\"\r\nDIRECTORY \"SUB\"\r\nDIRECTORY\r\n");
    std::filesystem::create_directories(dir() / "SUB");
    write("SUB/E.TXT", "e");
    const Run r = run("qx30", "D.QXP", "", "QX_CLOCK='2026-03-05 10:00:00'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Directory list of C:\\*.DAT     Mar/05/2026  10:00\n\nA.DAT              B.DAT              \n--\n"
              "Directory list of C:\\SUB     Mar/05/2026  10:00\n\nE.TXT              \n")
        << r.out;
}

// SET INDEX makes another index current and keeps the current record.
TEST_F(Wiring, SetIndexKeepsTheCurrentRecord) {
    write("I.QXP",
          "CREATE \"PEOPLE\"\r\nADD \"NAME;TXT IXD;10\"\r\nADD \"AGE;NUM IXD;99\"\r\nMAKE \"PEOPLE\"\r\n"
          "BLANK : NAME = \"Cy\" : AGE = 20 : STORE\r\n"
          "BLANK : NAME = \"Al\" : AGE = 30 : STORE\r\n"
          "BLANK : NAME = \"Bo\" : AGE = 10 : STORE\r\n"
          "INDEX NAME\r\nSELECT FIRST\r\nSELECT NEXT\r\n? NAME\r\n"
          "SET INDEX AGE\r\n? NAME\r\nSELECT NEXT\r\n? NAME\r\n"
          "SET INDEX\r\nSELECT FIRST\r\n? NAME\r\n");
    const Run r = run("qx30", "I.QXP");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Bo        \nBo        \nCy        \nCy        \n") << r.out;
}

}  // namespace
