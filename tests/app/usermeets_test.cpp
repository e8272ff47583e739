// Forms, reports and printing as a user meets them: form programs that have
// values typed into their forms (tests/programs/userforms), and report
// programs whose printed pages are read back from the PDF printer through
// "pdftotext -layout" (tests/programs/userreports).
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "program_runner.h"
#include "qxplat/gdi.h"
#include "screen_golden.h"

namespace {

namespace fs = std::filesystem;

// A picture of the screen against (or, with QX_UPDATE_GOLDEN=1, written to)
// tests/data/shell/NAME.png.
::testing::AssertionResult matches_golden(const fs::path& shot, const fs::path& root, const std::string& name) {
    qxplat::Surface got;
    if (!qxplat::load_png(shot.string(), &got)) return ::testing::AssertionFailure() << "no picture " << shot;
    return qxtest::matches_png(got, (root / "tests" / "data" / "shell" / (name + ".png")).string(), name);
}

using UserForms = qxtest::ProgramsTest;

// Typed values keep their field's whole width (a number field without a
// picture took one character), a form built by the program moves through
// its file, and after ENTER on a blank record the form and the program see
// what was typed. The pictures: the entry of the second box (a framed box
// holding the first value, the caret in the second) and the form after it.
TEST_F(UserForms, WhatIsTypedIsWhatTheFormAndTheFileHold) {
    run_programs("userforms", {.env = "QX_DISPLAY=headless QX_SCREENSHOT=shot.png",
                               .at_least = 3,
                               .after = [this](const fs::path&, const std::string& name) {
                                   if (name != "entry.qxp") return;
                                   EXPECT_TRUE(matches_golden(dir() / "shot-2.png", source_root(), "usermeets-entry"));
                                   EXPECT_TRUE(matches_golden(dir() / "shot-3.png", source_root(), "usermeets-entered"));
                               }});
}

class UserReports : public qxtest::ProgramsTest {
protected:
    // Runs a program of tests/programs/userreports; its exit status.
    int run_report(const std::string& name) {
        const std::string file = name + ".qxp";
        fs::copy_file(source_root() / "tests" / "programs" / "userreports" / file, dir() / file,
                      fs::copy_options::overwrite_existing);
        last = run("qx30", file, "", "QX_DISPLAY=headless QX_CLOCK='2024-03-05 10:00:00'");
        return last.status;
    }
    // The text of each print job, in the order the jobs were printed.
    std::vector<std::string> jobs() {
        std::vector<std::pair<int, fs::path>> pdfs;
        const fs::path folder = dir() / "win" / "print";
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder)) {
                static const std::regex numbered("Quaxel(-([0-9]+))?\\.pdf");
                std::smatch m;
                const std::string n = e.path().filename().string();
                if (std::regex_match(n, m, numbered)) pdfs.emplace_back(m[2].matched ? std::stoi(m[2]) : 1, e.path());
            }
        std::sort(pdfs.begin(), pdfs.end());
        std::vector<std::string> texts;
        for (const auto& [number, pdf] : pdfs) {
            std::string out;
            qxtest::run_command("pdftotext -layout '" + pdf.string() + "' -", &out);
            texts.push_back(out);
        }
        return texts;
    }
    // The pages of a text, split at its form feeds (the empty last one left out).
    static std::vector<std::string> pages(const std::string& text) {
        std::vector<std::string> out;
        std::string page;
        std::istringstream in(text);
        while (std::getline(in, page, '\f'))
            if (page.find_first_not_of(" \r\n") != std::string::npos) out.push_back(page);
        return out;
    }
    // The statistics of a report: the lines between a rule and the next that
    // hold one number alone (a statistic has no label).
    static std::vector<std::string> statistics(const std::string& text) {
        std::vector<std::string> out;
        static const std::regex rule(" *(-+|=+)( +(-+|=+))* *\r?");
        static const std::regex value(" *([-0-9.#]+) *\r?");
        std::istringstream in(text);
        bool inside = false;
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_match(line, rule)) inside = !inside;
            else if (inside && std::regex_match(line, m, value)) out.push_back(m[1].str());
        }
        return out;
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    Run last;
};

// The 200-record grouped report: every printed page begins with the date,
// the title and its page number, and the column headings; the text file of
// the same SELECT (pages of 66 lines) does the same after each form feed, and
// both carry the same group totals.
TEST_F(UserReports, AGroupedReportHasItsHeadingsOnEveryPageAndTheTotalsOfTheTextFile) {
    ASSERT_EQ(run_report("grouped"), 0) << last.err;
    const std::vector<std::string> printed = jobs();
    ASSERT_EQ(printed.size(), 1u);
    const std::string file = qxtest::file_text(dir() / "R.TXT");
    for (const auto& [what, text] : {std::pair{"printer", printed[0]}, std::pair{"file", file}}) {
        const std::vector<std::string> sheets = pages(text);
        ASSERT_GE(sheets.size(), 4u) << what;
        for (size_t i = 0; i < sheets.size(); ++i) {
            const std::string& s = sheets[i];
            std::istringstream lines(s);
            std::string first;
            while (std::getline(lines, first) && first.find_first_not_of(" \r") == std::string::npos) {
            }
            EXPECT_TRUE(has(first, "Mar/05/2024")) << what << " page " << i + 1 << ": " << first;
            EXPECT_TRUE(has(first, "Orders by city")) << what << " page " << i + 1 << ": " << first;
            EXPECT_TRUE(has(first, "Page: " + std::to_string(i + 1))) << what << " page " << i + 1 << ": " << first;
            EXPECT_TRUE(std::regex_search(s, std::regex("CITY +NAME +AMOUNT"))) << what << " page " << i + 1;
        }
    }
    const std::vector<std::string> totals = statistics(file);
    ASSERT_EQ(totals.size(), 8u) << file;
    EXPECT_EQ(totals[0], "7500");
    EXPECT_EQ(totals[1], "297");
    EXPECT_EQ(statistics(printed[0]), totals);
}

// A negative number whose picture has no room for its sign, and a group total
// wider than its field, keep every digit in a print list, on the printer and
// in a text file.
TEST_F(UserReports, ANumberKeepsEveryDigit) {
    ASSERT_EQ(run_report("numbers"), 0) << last.err;
    EXPECT_EQ(last.out, "-1234.56|-3|471870|\n   -1.5|-37|5     |\n");
    const std::vector<std::string> printed = jobs();
    ASSERT_EQ(printed.size(), 1u);
    const std::string file = qxtest::file_text(dir() / "N.TXT");
    for (const std::string& text : {printed[0], file}) {
        EXPECT_TRUE(has(text, "471870 -1234.56 -3")) << text;
        EXPECT_TRUE(has(text, "-1.5 -37")) << text;
        const std::vector<std::string> totals = statistics(text);
        EXPECT_EQ(totals, (std::vector<std::string>{"9437400", "-3", "5", "-37"})) << text;
    }
}

// PRINT statements go on in the job the first began (a ? meanwhile too)
// until DISPLAY ends it; the next PRINT's job ends with the run.
TEST_F(UserReports, PrintStatementsShareOneJobUntilDisplayEndsIt) {
    ASSERT_EQ(run_report("jobs"), 0) << last.err;
    EXPECT_EQ(last.out, "on the screen\n");
    const std::vector<std::string> printed = jobs();
    ASSERT_EQ(printed.size(), 2u);
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(has(printed[0], "line" + std::to_string(i) + "\n")) << printed[0];
    EXPECT_TRUE(has(printed[0], "still printing"));
    EXPECT_EQ(pages(printed[1]).size(), 1u);
    EXPECT_TRUE(has(printed[1], "second job")) << printed[1];
}

// PRINT FILE after OUTPUT TO ends when the file's records end (it ejected
// pages for ever: the line count of the closed text file was the printer's).
TEST_F(UserReports, PrintFileAfterOutputToEndsWithTheRecords) {
    ASSERT_EQ(run_report("prfile"), 0) << last.err;
    EXPECT_EQ(last.out, "printed\n");
    EXPECT_EQ(qxtest::file_text(dir() / "OUT1.TXT"), "x\r\n");
    const std::vector<std::string> printed = jobs();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(pages(printed[0]).size(), 1u) << printed[0];
    EXPECT_TRUE(has(printed[0], "Ada")) << printed[0];
    EXPECT_TRUE(has(printed[0], "Bea")) << printed[0];
}

// An empty grouped report closes no group; the counts as the report layout
// writes them.
TEST_F(UserReports, AnEmptyReportClosesNoGroup) {
    ASSERT_EQ(run_report("empty"), 0) << last.err;
    const std::vector<std::string> printed = jobs();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_FALSE(has(printed[0], "Group count")) << printed[0];
    EXPECT_TRUE(std::regex_search(printed[0], std::regex("CITY +NAME +AMOUNT"))) << printed[0];
    EXPECT_EQ(statistics(printed[1]), (std::vector<std::string>{"30", "20", "5", "5", "35"}))
        << printed[1];
    EXPECT_TRUE(std::regex_search(printed[1], std::regex("Group count: 2 +Oslo"))) << printed[1];
    EXPECT_TRUE(has(printed[1], "Report count: 3")) << printed[1];
}

// Each statistic stands under its column in the column's number format, as
// the values above it, with no label: a sum of 9999.99 values ends where the
// values end, the count too; on the printer and in the text file alike.
TEST_F(UserReports, StatisticsStandUnderTheirColumnsWithoutALabel) {
    ASSERT_EQ(run_report("totals"), 0) << last.err;
    const std::vector<std::string> printed = jobs();
    ASSERT_EQ(printed.size(), 1u);
    const std::string file = qxtest::file_text(dir() / "R.TXT");
    EXPECT_EQ(file,
              "REGION NAME     AMOUNT \r\n"
              "\r\n"
              "East   Ann        63   \r\n"
              "       Bob        63   \r\n"
              "       Cy         63   \r\n"
              "                -------\r\n"
              "                 189   \r\n"
              "Group count: 3  East\r\n"
              "                -------\r\n"
              "West   Di         10.5 \r\n"
              "                -------\r\n"
              "                  10.5 \r\n"
              "Group count: 1  West\r\n"
              "                -------\r\n"
              "                =======\r\n"
              "                 199.5 \r\n"
              "Report count: 4\r\n"
              "                =======\r\n");
    for (const std::string& text : {printed[0], file}) {
        EXPECT_FALSE(has(text, "SUM")) << text;
        // The sums end where the values above them end.
        std::istringstream lines(text);
        std::vector<std::string> ends;
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, std::regex("([0-9]+)([ .\\r]|$)")) && !has(line, "count"))
                ends.push_back(std::to_string(m.position(1) + m.length(1)));
        }
        EXPECT_EQ(ends.size(), 7u) << text;
        EXPECT_EQ(std::set<std::string>(ends.begin(), ends.end()).size(), 1u) << text;
    }
}

// On the printer the positioning reads the job's own line count: after five
// lines LOCATE 10, 3 goes on at line 3, column 10 of the next page, PROW
// follows the printed lines, and EJECT begins a new page. The places are
// read from the words' boxes in the PDF (the print font is fixed-pitch).
TEST_F(UserReports, LocateEjectAndProwFollowThePrintedLines) {
    ASSERT_EQ(run_report("locate"), 0) << last.err;
    ASSERT_EQ(jobs().size(), 1u);
    fs::path pdf;
    for (const auto& e : fs::directory_iterator(dir() / "win" / "print")) pdf = e.path();
    std::string boxes;
    ASSERT_EQ(qxtest::run_command("pdftotext -bbox '" + pdf.string() + "' -", &boxes), 0);
    struct Word {
        int page;
        double x, y;
    };
    std::map<std::string, Word> words;
    int page = 0;
    static const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    std::istringstream in(boxes);
    for (std::string line; std::getline(in, line);) {
        if (has(line, "<page ")) ++page;
        std::smatch m;
        if (std::regex_search(line, m, word)) words[m[3].str()] = {page, std::stod(m[1].str()), std::stod(m[2].str())};
    }
    for (const char* w : {"line1", "line3", "line5", "X3", "row4", "after1"}) ASSERT_EQ(words.count(w), 1u) << w << boxes;
    EXPECT_EQ(words["line5"].page, 1);
    EXPECT_EQ(words["X3"].page, 2);
    EXPECT_EQ(words["row4"].page, 2);
    EXPECT_EQ(words["after1"].page, 3);
    EXPECT_NEAR(words["X3"].y, words["line3"].y, 0.5);
    // Nine cells to the right of the first column: a cell is a fifth of "line1".
    static const std::regex wide("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>line1<");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(boxes, m, wide));
    const double width = (std::stod(m[2].str()) - std::stod(m[1].str())) / 5;
    EXPECT_NEAR(words["X3"].x - words["row4"].x, 9 * width, 0.5);
}

}  // namespace
