// The ASK forms of a query SELECT and the names a query's destination asks
// for: the condition typed into the formula builder (alone and added to the
// old one), the order definition, the Report Destination dialog, the name of
// a new database file (asked again after 43, any extension becoming .QXF) and
// of a text file; cancelling each stops the statement with 11.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interp/channels.h"
#include "exchange/exchange.h"
#include "interp/executor.h"
#include "interp/filestmts.h"
#include "interp/recorder.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qx/appstate.h"
#include "interp_support.h"
#include "program_runner.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "shell_support.h"

using namespace qxplat;

namespace {

// What BELL does: types the next answers into the dialogs that follow
// ('\1' and a letter: Alt and that letter's key; '\2' the End key).
std::vector<std::string> g_typed;

void type_lines() {
    const uint32_t t = headless::time_now();
    for (const std::string& line : g_typed) {
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\1' && i + 1 < line.size()) {
                headless::key_at(t, VK_MENU, true);
                headless::press_at(t, unsigned(std::toupper(uint8_t(line[++i]))));
                headless::key_at(t, VK_MENU, false);
            } else if (c == '\2') {
                headless::press_at(t, VK_END);
            } else if (c == '\t')
                headless::press_at(t, VK_TAB);
            else if (c == '\x1b')
                headless::press_at(t, VK_ESCAPE);
            else if (c == '\n')
                headless::press_at(t, VK_RETURN);
            else
                headless::char_at(t, uint8_t(c));
        }
    }
    g_typed.clear();
}

const std::vector<std::string> kMake = {
    "CREATE \"ORD\" : ADD \"Cust;TXT;8\" : ADD \"City;TXT;8\" : ADD \"Amount;NUM;9999\" : MAKE \"ORD\"",
    "BLANK : Cust = \"Kari\" : City = \"Oslo\" : Amount = 120 : STORE",
    "BLANK : Cust = \"Bob\" : City = \"Oslo\" : Amount = 75 : STORE",
    "BLANK : Cust = \"Ann\" : City = \"Lima\" : Amount = 300 : STORE",
};

class QhostAsk : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(qx::shell::start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        saved_bell_ = qx::interp::replace_statement(TK_BELL, [] { type_lines(); });
        ASSERT_EQ(interptest::run_program(kMake).code, ERR_STOP);
    }
    void TearDown() override {
        qx::interp::replace_statement(TK_BELL, saved_bell_);
        g_typed.clear();
        ShellTest::TearDown();
    }
    interptest::Ran run(const std::vector<std::string>& typed, const std::vector<std::string>& lines) {
        std::vector<std::string> all = {"OPEN FILE \"ORD\"", "BELL"};
        all.insert(all.end(), lines.begin(), lines.end());
        g_typed = typed;
        return interptest::run_program(all);
    }
    std::string text(const std::string& name) { return qxtest::file_text(dir() / name); }
    qx::interp::StatementHandler saved_bell_ = nullptr;
};

TEST_F(QhostAsk, WhereAskTakesTheTypedCondition) {
    const auto ran = run({"\1fAmount > 100\n"}, {"SELECT Cust, Amount WHERE ASK TO \"R.TXT\"", "? \"ran\""});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    const std::string r = text("R.TXT");
    EXPECT_NE(r.find("Kari"), std::string::npos) << r;
    EXPECT_NE(r.find("Ann"), std::string::npos) << r;
    EXPECT_EQ(r.find("Bob"), std::string::npos) << r;
}

TEST_F(QhostAsk, WhereAskAddJoinsTheNewConditionToTheOldByAnd) {
    const auto ran = run({"\1fCity = \"Oslo\"\n"},
                         {"SELECT Cust, Amount WHERE Amount > 100 OR Cust = \"Bob\" ASK ADD TO \"R.TXT\""});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    const std::string r = text("R.TXT");
    // (Amount > 100 OR Cust = "Bob") AND City = "Oslo": the OR stays inside its brackets.
    EXPECT_NE(r.find("Kari"), std::string::npos) << r;
    EXPECT_NE(r.find("Bob"), std::string::npos) << r;
    EXPECT_EQ(r.find("Ann"), std::string::npos) << r;
}

TEST_F(QhostAsk, CancellingADialogStopsTheStatementWith11) {
    for (const char* select : {"SELECT Cust WHERE ASK TO \"R.TXT\"", "SELECT Cust TO ASK"}) {
        const auto ran = run({"\x1b"}, {select, "? \"ran\""});
        EXPECT_EQ(ran.code, 11) << select;
        EXPECT_FALSE(std::filesystem::exists(dir() / "R.TXT")) << select;
    }
}

TEST_F(QhostAsk, OrderAskTakesTheEntriesInserted) {
    // The source list holds Cust, City, Amount: End and Insert put Amount in the order.
    const auto ran = run({"\t\2\1i\1r\n"}, {"SELECT Cust, Amount ORDER ASK TO \"R.TXT\""});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    const std::string r = text("R.TXT");
    EXPECT_LT(r.find("Bob"), r.find("Kari")) << r;
    EXPECT_LT(r.find("Kari"), r.find("Ann")) << r;
}

TEST_F(QhostAsk, OrderAskAddPutsTheNewEntriesAfterTheOld) {
    // City first, then Cust (the first source) added: Ann (Lima), then Bob before Kari.
    const auto ran = run({"\t\1i\1r\n"}, {"SELECT Cust, City ORDER City ASK ADD TO \"R.TXT\""});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    const std::string r = text("R.TXT");
    EXPECT_LT(r.find("Ann"), r.find("Bob")) << r;
    EXPECT_LT(r.find("Bob"), r.find("Kari")) << r;
}

TEST_F(QhostAsk, ToAskSendsTheRowsWhereTheDialogSays) {
    // Disk File, then its name; Database File, then a name that exists (43,
    // asked again) and a name whose extension becomes .QXF.
    auto ran = run({"\1k\n", "R2.TXT\n"}, {"SELECT Cust, Amount WHERE City = \"Oslo\" TO ASK"});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    const std::string r = text("R2.TXT");
    EXPECT_NE(r.find("Kari"), std::string::npos) << r;
    EXPECT_EQ(r.find("Ann"), std::string::npos) << r;
    // ? QUERY TO ASK sends the last query where the dialog says.
    ran = run({"\1k\n", "R3.TXT\n"}, {"? QUERY TO ASK"});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    EXPECT_EQ(text("R3.TXT"), r);
    testing::internal::CaptureStderr();
    ran = run({"\1d\n", "ORD\n", "NEWORD.TXT\n"},
              {"SELECT Cust, Amount WHERE City = \"Oslo\" TO ASK", "OPEN FILE \"NEWORD\"", "? RECCOUNT(\"NEWORD\")"});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    EXPECT_NE(err.find("A file with this name already exists"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::exists(dir() / "NEWORD.QXF"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "NEWORD.TXT"));
    EXPECT_NE(ran.output.find("2"), std::string::npos) << ran.output;
}


// The output window of an unnamed query: "Query Data - " and the query's
// name in multiple-window mode, "Query Output" in the single-window mode.
TEST_F(QhostAsk, AnUnnamedQuerysWindowIsTitledByItsQuery) {
    const uint16_t mode = MDIMODE;
    for (uint16_t mdi : {1, 0}) {
        MDIMODE = mdi;
        const auto ran = run({}, {"SELECT Cust TO WINDOW"});
        ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
        char title[81] = {};
        const HWND w = qx::interp::g_channels.window;
        ASSERT_TRUE(w && IsWindow(w));
        GetWindowText(w, title, sizeof title);
        EXPECT_STREQ(title, mdi ? "Query Data - (untitled)" : "Query Output");
    }
    // A query read from CUST.QXQ takes the file's name.
    MDIMODE = 1;
    QUERYRECORD* q = qx::interp::select_query(false);
    ASSERT_NE(q, nullptr);
    q->options |= QO_FILE;
    std::strcpy(q->file.path, "C:\\CUST.QXQ");
    EXPECT_EQ(qx::exchange::run_query(q, OUT_WINDOW, "", 0), 0);
    char title[81] = {};
    GetWindowText(qx::interp::g_channels.window, title, sizeof title);
    EXPECT_STREQ(title, "Query Data - CUST");
    q->options &= uint16_t(~QO_FILE);
    q->file.path[0] = 0;
    MDIMODE = mode;
}


// The ANSWER file: written anew by a query (an unused open ANSWER file is
// closed first); a query that reads ANSWER shows 293 and leaves it as it was.
TEST_F(QhostAsk, TheAnswerFileIsReplacedUnlessTheQueryReadsIt) {
    auto ran = run({"\1a\n"}, {"SELECT Cust, Amount WHERE City = \"Oslo\" TO ASK", "OPEN FILE \"ANSWER\"",
                                 "? RECCOUNT(\"ANSWER\")"});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    EXPECT_NE(ran.output.find("2"), std::string::npos) << ran.output;
    // ANSWER open in this window, the query reads ORD only.
    ran = run({"\1a\n"}, {"OPEN FILE \"ANSWER\"", "OPEN FILE \"ORD\"", "SELECT Cust TO ASK", "OPEN FILE \"ANSWER\"",
                            "? RECCOUNT(\"ANSWER\")"});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    EXPECT_NE(ran.output.find("3"), std::string::npos) << ran.output;
    const std::string before = text("ANSWER.QXF");
    testing::internal::CaptureStderr();
    ran = run({"\1a\n"}, {"OPEN FILE \"ANSWER\"", "SELECT Cust WHERE Cust = \"Bob\" TO ASK",
                            "? RECCOUNT(\"ANSWER\")"});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    EXPECT_NE(err.find("Queries to the ANSWER file can't use ANSWER file data"), std::string::npos) << err;
    EXPECT_NE(ran.output.find("3"), std::string::npos) << ran.output;
    EXPECT_EQ(text("ANSWER.QXF"), before);
}

// A crosstab needs a row and a column besides its value: one column is 350,
// whatever the destination.
TEST_F(QhostAsk, AOneColumnCrosstabRaises350) {
    for (const char* to : {"TO CROSSTAB WINDOW", "TO \"R.TXT\"", "TO FILE \"XT\""}) {
        const auto ran = run({}, {std::string("SELECT CROSSTAB SUM Amount ") + to});
        EXPECT_EQ(ran.code & ERR_NUMBER, 350) << to << ran.text;
    }
}

// Closing the output window while the query writes into it stops the query
// with 11 (the optimised walk checks at every row).
TEST_F(QhostAsk, ClosingTheOutputWindowStopsTheQueryWith11) {
    QUERYRECORD* q = qx::interp::select_query(true);
    ASSERT_NE(q, nullptr);
    const uint16_t options = q->options;
    q->options |= QO_OPTIMIZE;
    const auto ran = run({}, {"BEFORE SELECT", "IF Amount = 75 THEN CLOSE WINDOW \"Rows\"", "END SELECT",
                              "SELECT Cust, Amount WHERE Amount > 0 TO WINDOW, \"Rows\"", "? \"went on\""});
    q->options = options;
    EXPECT_EQ(ran.code & ERR_NUMBER, 11) << ran.text;
    EXPECT_EQ(ran.output.find("went on"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("Ann"), std::string::npos) << ran.output;
}

// Cancelling the print job while the query prints stops the query with 11
// and ends the job.
TEST_F(QhostAsk, CancellingThePrintJobStopsTheQueryWith11) {
    QUERYRECORD* q = qx::interp::select_query(true);
    ASSERT_NE(q, nullptr);
    const uint16_t options = q->options;
    q->options |= QO_OPTIMIZE;
    // BELL presses Cancel in the job's cancel dialog (the window with the
    // printer's name in item 102).
    const qx::interp::StatementHandler typing = qx::interp::replace_statement(TK_BELL, [] {
        EnumWindows(
            [](HWND w, LPARAM) -> BOOL {
                if (!GetDlgItem(w, 102)) return TRUE;
                SendMessage(w, WM_COMMAND, IDCANCEL, 0);
                return FALSE;
            },
            0);
    });
    // Pressed after a row, it is seen before the next one prints.
    const auto ran = run({}, {"AFTER SELECT", "IF Amount = 120 THEN BELL", "END SELECT",
                              "SELECT Cust, Amount WHERE Amount > 0 TO PRINTER", "? \"went on\""});
    qx::interp::replace_statement(TK_BELL, typing);
    q->options = options;
    EXPECT_EQ(ran.code & ERR_NUMBER, 11) << ran.text;
    EXPECT_EQ(ran.output.find("went on"), std::string::npos) << ran.output;
}

// While a macro is recorded, a query is written as a query SELECT with its
// heading, texts and destination (and the typed line is not written again).
TEST_F(QhostAsk, ARecordedQueryIsWrittenAsAQuerySelect) {
    ASSERT_EQ(interptest::run_command("OPEN FILE \"ORD\"").code, 0);
    PROGRAMRECORD* program = MACBEGINMACRO("C:\\REC.QXP", "REC");
    ASSERT_NE(program, nullptr);
    const auto ran = interptest::run_command("SELECT Cust, Amount WHERE Amount > 50 ORDER Cust TO \"R.TXT\"");
    EXPECT_EQ(ran.code, 0) << ran.text;
    MACSTOP(program);
    std::string all;
    for (LISTNODE* n = program->lines.first->next; n; n = n->next) {
        char line[600] = {};
        uint16_t length = sizeof line;
        qx_uncrunch(reinterpret_cast<PROGRAMLINE*>(n)->text, line, &length, nullptr, nullptr);
        all += line;
        all += "\n";
    }
    CLOSEPROGRAM(program);
    MACENDMACRO();
    qx::interp::reset_recorder();
    size_t at = 0;
    for (const char* part : {"SET QUERY HEADING \"\",0,0", "SELECT Cust,Amount", "WHERE Amount > 50", "ORDER Cust",
                             "TO \"R.TXT\"", "END SELECT"}) {
        const size_t found = all.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << all;
        at = found;
    }
    EXPECT_EQ(all.find("WHERE Amount > 50 ORDER"), std::string::npos) << all;
}

// A query recorded after the current directory changed is preceded by the
// directory's line, once.
TEST_F(QhostAsk, ARecordedQueryFollowsADirectoryChange) {
    ASSERT_EQ(interptest::run_command("OPEN FILE \"ORD\"").code, 0);
    PROGRAMRECORD* program = MACBEGINMACRO("C:\\REC.QXP", "REC");
    ASSERT_NE(program, nullptr);
    char here[80] = {};
    ASSERT_EQ(DOSGETCURDIR(0, here), 0);
    ASSERT_EQ(DOSMAKEDIR("C:\\QSUB"), 0);
    ASSERT_EQ(DOSCHANGEDIR("C:\\QSUB"), 0);
    for (int i = 0; i < 2; ++i) {
        const auto ran = interptest::run_command("SELECT Cust WHERE Amount > 50 TO \"R.TXT\"");
        EXPECT_EQ(ran.code, 0) << ran.text;
    }
    EXPECT_EQ(DOSCHANGEDIR((std::string("C:\\") + here).c_str()), 0);
    MACSTOP(program);
    std::vector<std::string> lines;
    for (LISTNODE* n = program->lines.first->next; n; n = n->next) {
        char line[600] = {};
        uint16_t length = sizeof line;
        qx_uncrunch(reinterpret_cast<PROGRAMLINE*>(n)->text, line, &length, nullptr, nullptr);
        lines.emplace_back(line);
    }
    CLOSEPROGRAM(program);
    MACENDMACRO();
    qx::interp::reset_recorder();
    std::vector<size_t> directories, headings;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("DIRECTORY") != std::string::npos && lines[i].find("QSUB") != std::string::npos)
            directories.push_back(i);
        if (lines[i].find("SET QUERY HEADING") != std::string::npos) headings.push_back(i);
    }
    const std::string all = ::testing::PrintToString(lines);
    ASSERT_EQ(directories.size(), 1u) << all;
    ASSERT_EQ(headings.size(), 2u) << all;
    EXPECT_EQ(directories[0] + 1, headings[0]) << all;
}

}  // namespace
