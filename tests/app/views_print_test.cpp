// Printing from data windows as programs do it: the current record, every
// record of a file, labels across the page and a form page by page, each
// job read back from the PDF printer.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formview_support.h"
#include "program_runner.h"
#include "editor_shell_support.h"
#include "formview/views.h"
#include "qx/resloaders.h"

using namespace qxplat;

namespace {

// A fixture in which each test runs one program that builds a three-record CUST file and prints
// from it headless; the PDFs left in win/print are the results.
class PrintData : public fvtest::FileLayerTest {
protected:
    // Runs a shell command and gives back only its standard output; the exit status is dropped, so
    // a missing tool shows up as empty text.
    static std::string command(const std::string& c) {
        std::string out;
        qxtest::run_command(c, &out);
        return out;
    }
    // Runs a program; the PDFs printed, oldest first.
    std::vector<std::string> print(const std::string& body) {
        // The prelude leaves Ann's CITY empty, which the labels test relies on. It then closes and
        // reopens CUST and selects the first record, so every body starts on a record.
        write("PRT.QXP",
              "CREATE \"CUST\" : ADD \"WHO;TXT IXD;10;0;0\" : ADD \"CITY;TXT;12;1;0\" : ADD \"ZIP;TXT;6;2;0\"\r\nMAKE \"CUST\"\r\n"
              "BLANK : WHO = \"Ann\" : CITY = \"\" : ZIP = \"Z1\" : STORE\r\n"
              "BLANK : WHO = \"Bob\" : CITY = \"Bath\" : ZIP = \"Z2\" : STORE\r\n"
              "BLANK : WHO = \"Cy\" : CITY = \"Cork\" : ZIP = \"Z3\" : STORE\r\n"
              "CLOSE\r\nOPEN FILE \"CUST\"\r\nSELECT FIRST\r\n" +
                  body);
        Run r = run("qx30", "PRT.QXP", "", "QX_DISPLAY=headless");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Tests expect this to be empty; it is what qxtest::program_errors finds in the program's
        // standard error.
        errors_ = qxtest::program_errors(r.err);
        std::vector<std::filesystem::path> pdfs;
        const std::filesystem::path folder = dir() / "win" / "print";
        // Without this check, a run that printed nothing would have directory_iterator throw on
        // the missing folder; now it gives an empty list.
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
        // Sorting by path makes the order of jobs independent of the order in which directory
        // iteration returns them.
        std::sort(pdfs.begin(), pdfs.end());
        std::vector<std::string> out;
        for (const auto& p : pdfs) out.push_back(p.string());
        return out;
    }
    std::string errors_;
    // With -layout, pdftotext keeps the columns on a line apart by blanks. The table and labels
    // tests read those columns.
    static std::string text(const std::string& pdf, bool layout = false) {
        return command(std::string("pdftotext ") + (layout ? "-layout " : "") + "'" + pdf + "' -");
    }
    static int pages(const std::string& pdf) {
        const std::string info = command("pdfinfo '" + pdf + "'");
        const size_t at = info.find("Pages:");
        // stoi skips the blanks after "Pages:", so "Pages:          3" gives 3. The result is -1
        // when pdfinfo printed no such line.
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
    }
    // The lines of a text without blank ones at the ends, trailing blanks cut.
    static std::vector<std::string> lines(const std::string& t) {
        std::vector<std::string> out;
        std::istringstream in(t);
        for (std::string l; std::getline(in, l);) {
            while (!l.empty() && (l.back() == ' ' || l.back() == '\f')) l.pop_back();
            while (!l.empty() && l.front() == '\f') l.erase(0, 1);
            out.push_back(l);
        }
        while (!out.empty() && out.back().empty()) out.pop_back();
        while (!out.empty() && out.front().empty()) out.erase(out.begin());
        return out;
    }
};

TEST_F(PrintData, TheCurrentRecordOfATablePrintsInThePageLayout) {
    // SELECT NEXT moves from Ann to Bob. The "WHO: Bob" pairs show that PRINT CURRENT used the
    // page layout although the window is set to a table.
    const auto pdfs = print("SET TABLE\r\nSELECT NEXT\r\nPRINT CURRENT\r\n");
    EXPECT_EQ(errors_, "");
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string t = text(pdfs[0]);
    EXPECT_NE(t.find("WHO: Bob"), std::string::npos) << t;
    EXPECT_NE(t.find("CITY: Bath"), std::string::npos) << t;
    EXPECT_EQ(t.find("Ann"), std::string::npos) << t;
    EXPECT_EQ(t.find("Cy"), std::string::npos) << t;
}

TEST_F(PrintData, EveryRecordOfTheFilePrintsInTheTableLayoutInOrder) {
    const auto pdfs = print("SET TABLE\r\nPRINT FILE \"CUST\" INDEX WHO DESCENDING\r\n");
    EXPECT_EQ(errors_, "");
    ASSERT_EQ(pdfs.size(), 1u);
    const std::vector<std::string> l = lines(text(pdfs[0], true));
    ASSERT_GE(l.size(), 4u) << text(pdfs[0], true);
    // The first non-blank line is the column heading line.
    EXPECT_NE(l[0].find("WHO"), std::string::npos);
    EXPECT_NE(l[0].find("CITY"), std::string::npos);
    const std::string rows = text(pdfs[0], true);
    // Descending WHO order is checked by where each name first occurs in the text: Cy, then Bob,
    // then Ann.
    EXPECT_LT(rows.find("Cy"), rows.find("Bob"));
    EXPECT_LT(rows.find("Bob"), rows.find("Ann"));
}

TEST_F(PrintData, LongValuesWrapAtWordsInTheirWindow) {
    // CITY three lines high, five characters wide in the page view.
    const auto pdfs = print(
        "MODIFY VIEW CITY, 1, 0, 3, 5, 12, 5 : MODIFY VIEW ZIP, 4, 0, 1, 6, 6, 6\r\n"
        "CITY = \"ab cd efg hi\" : STORE\r\n"
        "SET PAGE\r\nPRINT CURRENT\r\n");
    EXPECT_EQ(errors_, "");
    ASSERT_EQ(pdfs.size(), 1u);
    const std::vector<std::string> l = lines(text(pdfs[0], true));
    const auto has = [&](const std::string& s) {
        return std::any_of(l.begin(), l.end(), [&](const std::string& x) { return x.find(s) != std::string::npos; });
    };
    const std::string all = text(pdfs[0], true);
    // At width 5, "ab cd" fills the first line exactly. Adding "efg" would make 9 characters, so
    // it wraps, and "hi" goes on a further line because "efg hi" is 6.
    EXPECT_TRUE(has("CITY: ab cd")) << all;
    EXPECT_FALSE(has("ab cd efg")) << all;
    EXPECT_TRUE(has("efg")) << all;
    EXPECT_TRUE(has("hi")) << all;
}

TEST_F(PrintData, LabelsAcrossRepeatCopiesAndSkipEmptyLines) {
    // Lines of one field each, 3 copies, 2 across, labels 2.5 in. apart.
    auto pdfs = print("LABELS FILE \"CUST\" USING 1,1,1,0,0,0,0,0,0,0,50,200,300,100,3,2,50,10\r\n");
    EXPECT_EQ(errors_, "");
    ASSERT_EQ(pdfs.size(), 1u);
    std::vector<std::string> l = lines(text(pdfs[0], true));
    ASSERT_GE(l.size(), 3u) << text(pdfs[0], true);
    // The words are split on any whitespace, so the spacing between labels across the page does
    // not matter.
    auto words = [](const std::string& s) {
        std::vector<std::string> w;
        std::istringstream in(s);
        for (std::string x; in >> x;) w.push_back(x);
        return w;
    };
    // Ann's city is empty: her ZIP line moves up under her name.
    EXPECT_EQ(words(l[0]), (std::vector<std::string>{"Ann", "Ann"}));
    EXPECT_EQ(words(l[1]), (std::vector<std::string>{"Z1", "Z1"}));
    // The second row of labels begins at the first non-empty line after the first row's two lines.
    const auto second_row = std::find_if(l.begin() + 2, l.end(), [](const std::string& s) { return !s.empty(); });
    ASSERT_NE(second_row, l.end());
    // With three copies, two across, the labels run Ann, Ann, Ann, Bob, Bob, Bob, Cy. The second
    // row therefore pairs Ann's third copy with Bob's first.
    EXPECT_EQ(words(*second_row), (std::vector<std::string>{"Ann", "Bob"}));
    // Ann's second line is her ZIP, since her empty CITY line was skipped, while Bob's second line
    // is his city.
    EXPECT_EQ(words(*(second_row + 1)), (std::vector<std::string>{"Z1", "Bath"}));
}

TEST_F(PrintData, AFormOfThreePagesPrintsAJobPerRecordWithFormPrintClose) {
    const auto pdfs = print(
        "SET FORM USING 2\r\n"
        "CREATE FORM \"CF\", 400, 200\r\n"
        "ADD FORM 6, 10, 40, 120, 24, WHO\r\n"
        "CREATE PAGE \"P2\"\r\nADD FORM 5, 10, 10, \"Second\"\r\n"
        "CREATE PAGE \"P3\"\r\nADD FORM 5, 10, 10, \"Third\"\r\n"
        "FORM 1\r\n"
        "DIM p AS Printer\r\nSET p = Quaxel.Printer\r\np.FormPrintClose = 1\r\n"
        "SELECT FIRST\r\n"
        "PRINT FILE ALL WHERE WHO < \"C\"\r\n");
    // Ann and Bob pass the condition: a job each, of the form's three pages.
    ASSERT_EQ(pdfs.size(), 2u) << errors_;
    // Each job is expected to hold all three form pages. A -1 here would mean pdfinfo gave no page
    // count.
    for (const std::string& pdf : pdfs) EXPECT_EQ(pages(pdf), 3) << pdf;
}

}  // namespace

namespace {

class PrintOptionsDialog : public qxtest::EditorShellTest {};

// The form print dialogs show the options record and give back what is
// checked: the kinds the dialog does not offer stay set, lists bring 0x0600.
TEST_F(PrintOptionsDialog, ChecksShowTheOptionsAndOkGivesThemBack) {
    // A case holds the options record given to the dialog, the check states it should show, the
    // boxes to toggle, and the record expected after OK.
    struct Case {
        PRINTOPTIONS given;
        bool whole, centre, lists, background;
        std::vector<int> flip;  // check boxes switched before OK
        PRINTOPTIONS expected;
    } cases[] = {
        {{0, 0x07FF, 0x0002}, true, false, true, false, {}, {0, 0x07FF, 0x0002}},
        {{0, 0x8160, 0x0001}, false, true, false, true, {}, {0, 0x8160, 0x0001}},
        {{0, 0x07FF, 0x0002}, true, false, true, false, {109, 110, 103}, {0, 0x81FF, 0x0003}},
        {{1, 0x07FF, 0x0002}, false, false, true, false, {108}, {1, 0x07F7, 0x0000}},  // no button box
    };
    for (Case& c : cases) {
        PRINTOPTIONS o = c.given;
        // kind chooses between dialog 16046 and 16038. The address of o is passed as the
        // parameter, so OK writes the result into o itself.
        HWND d = QXCREATEDIALOGPARAM(c.given.kind ? 16046 : 16038, HWNDFRAME, PFORMPROC, reinterpret_cast<LPARAM>(&o));
        ASSERT_NE(d, nullptr);
        // Box 101 is read only for kind 0; the kind 1 case is the one marked as having no button
        // box.
        if (!c.given.kind) EXPECT_EQ(IsDlgButtonChecked(d, 101) != 0, c.whole) << c.given.mask;
        EXPECT_EQ(IsDlgButtonChecked(d, 103) != 0, c.centre) << c.given.mask;
        EXPECT_EQ(IsDlgButtonChecked(d, 109) != 0, c.lists) << c.given.mask;
        EXPECT_EQ(IsDlgButtonChecked(d, 110) != 0, c.background) << c.given.mask;
        // In case three, lists is turned off while centre and background are turned on. The mask
        // goes from 0x07FF to 0x81FF and the options from 0x0002 to 0x0003.
        for (int id : c.flip) CheckDlgButton(d, id, IsDlgButtonChecked(d, id) ? 0 : 1);
        SendMessage(d, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(o.options, c.expected.options) << c.given.mask;
        EXPECT_EQ(o.mask, c.expected.mask) << c.given.mask;
        // OK may already have destroyed the dialog, so it is destroyed here only if it still
        // exists.
        if (IsWindow(d)) DestroyWindow(d);
    }
}

}  // namespace
