// The SQL dialogs under scripted input: the SQL Connection dialog of
// "SQL ?", the installed link libraries, the SQL Connections and SQL Connect
// dialogs, Open SQL Table and SQL Import.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "interp/recorder.h"
#include "interp_support.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/fe_sql.h"
#include "qxplat/clock.h"
#include "shell_golden.h"
#include "shell/commands.h"
#include "shell_support.h"
#include "sql_env.h"

namespace {

using namespace qxplat;
namespace sql = qx::exchange::sql;

// The action the next act_now tick runs on the active window. An action may replace it and arm its
// own timer to chain a later step, as the Connections and SQL Import tests do.
std::function<void(HWND)> g_act;
// One-shot timer callback. It kills its own timer first so it fires only once, then runs g_act on
// whatever window is active by then, which is the dialog opened in the meantime.
void act_now(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    if (g_act) g_act(GetActiveWindow());
}
// Must be called before the call that opens the dialog: that call does not return until the dialog
// closes, so the armed 10 ms timer is what acts inside it.
void act_on_next_dialog(std::function<void(HWND)> act) {
    g_act = std::move(act);
    SetTimer(nullptr, 0, 10, act_now);
}

// Screen coordinates of the middle of a control's window rectangle. For example, a rectangle from
// (10,20) to (110,40) gives (60,30), the point click_at presses.
POINT centre(HWND d, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(d, id), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Scripted input: each step comes after the one before.
uint32_t g_at = 0;
// Each event gets a time after both the previous scripted event and the headless clock, so events
// keep their order even when the clock stands still. For example, g_at 5 with the clock at 3 gives
// 6.
uint32_t next_time() {
    g_at = std::max(g_at, headless::time_now()) + 1;
    return g_at;
}

// Clicks a control and types into it.
void click_and_type(HWND d, int id, const std::string& text) {
    const POINT p = centre(d, id);
    headless::click_at(next_time(), p.x, p.y);
    // Each character gets its own later time. The uint8_t cast keeps characters above 127 from
    // turning negative.
    for (char c : text) headless::char_at(next_time(), uint8_t(c));
}

void click(HWND d, int id) {
    const POINT p = centre(d, id);
    headless::click_at(next_time(), p.x, p.y);
}

void press(unsigned vk) { headless::press_at(next_time(), vk); }

// Entries of a list box in list order, read by index through LB_GETCOUNT and LB_GETTEXT. An empty
// list gives an empty vector.
std::vector<std::string> list_items(HWND d, int id) {
    std::vector<std::string> out;
    const LRESULT n = SendDlgItemMessage(d, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[200] = {};
        SendDlgItemMessage(d, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Repaints the dialog and then each child synchronously so that painting is finished before the
// dialog's screen rectangle is compared with the named golden image.
void picture(const std::filesystem::path& root, HWND d, const char* name) {
    InvalidateRect(d, nullptr, TRUE);
    UpdateWindow(d);
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    RECT r;
    GetWindowRect(d, &r);
    EXPECT_TRUE(shelltest::matches_golden(root, r, name));
}

// Dialogs in turn: each step is tried on the active window until it takes
// it (answers true).
std::vector<std::function<bool(HWND)>> g_steps;
// A step that answers false stays at the front and is tried again 10 ms later, so it waits until
// its dialog has appeared. The timer is re-armed only while steps remain.
void next_step(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    if (g_steps.empty()) return;
    if (g_steps.front()(GetActiveWindow())) g_steps.erase(g_steps.begin());
    if (!g_steps.empty()) SetTimer(nullptr, 0, 10, next_step);
}
// For one call that opens several dialogs one after another, each step taking the dialog it
// recognises.
void act_on_dialogs(std::vector<std::function<bool(HWND)>> steps) {
    g_steps = std::move(steps);
    SetTimer(nullptr, 0, 10, next_step);
}

// The lines recorded into a macro program.
std::vector<std::string> recorded_lines(PROGRAMRECORD* program) {
    std::vector<std::string> out;
    // Starts at the node after lines.first, so that first node is never read as a program line.
    for (LISTNODE* n = program->lines.first->next; n; n = n->next) {
        char text[600] = {};
        uint16_t length = sizeof text;
        // The line's stored text is turned back into readable text in a 600-byte buffer; length
        // passes the buffer's size in.
        qx_uncrunch(reinterpret_cast<PROGRAMLINE*>(n)->text, text, &length, nullptr, nullptr);
        out.emplace_back(text);
    }
    return out;
}

// True when any line contains part; an empty vector of lines gives false.
bool any_holds(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class SqlDialogs : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A virtual clock, so the times of scripted input do not depend on real time.
        qxplat::clock_set_virtual(100000, 1700000000000LL);
        // Points the link search at the build's binary folder, where SQLREFRESHLIBS finds the
        // Qxsqlodb library the tests expect.
        qx::fe::sql_link_folder(qxtest::bin_dir().c_str());
        ASSERT_TRUE(qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL));
        qxplat::headless::message_box_log();
        // Restarts the library count so a test's own SQLREFRESHLIBS counts afresh.
        sql::reset_library_count();
    }
    void TearDown() override {
        // Scripted actions are dropped first, so a timer still armed finds nothing to run while
        // the rest is torn down.
        g_act = nullptr;
        g_steps.clear();
        MACENDMACRO();
        qx::exchange::close_sql_connections();
        qx::fe::sql_link_folder(nullptr);
        ShellTest::TearDown();
        qxplat::clock_set_real();
    }
    // The whole settings file as text; a missing file gives an empty string because the read
    // fails.
    std::string ini() const {
        std::ifstream in(dir() / "win" / "QX30.INI");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(SqlDialogs, TheConnectionDialogBuildsTheConnectText) {
#if defined(QX_SANITIZED)  // a sanitizer build, any compiler
    // The ODBC driver manager's blocks of a connect are reported from
    // libraries unloaded by then, where no suppression can name them.
    GTEST_SKIP() << "leak reports from unloaded ODBC libraries";
#endif
    struct Case {
        std::string server;  // typed; the second time the settings preset it
        std::string password;
        std::string text;
    };
    const Case cases[] = {
        {"QXLITE", "", "OEM Qxsqlodb,QXLITE,,anna"},  // an empty password ends the text after the user
        {"", "se:cret", "OEM Qxsqlodb,QXLITE,,anna,se:cret"},
    };
    // The golden picture is taken only on the first pass, before anything is typed.
    bool first = true;
    for (const Case& c : cases) {
        // Each pass refreshes the libraries from a zero count and expects the one link library.
        sql::reset_library_count();
        sql::SQLREFRESHLIBS();
        EXPECT_EQ(sql::library_count(), 1);
        act_on_next_dialog([&](HWND d) {
            SetDlgItemText(d, 104, "");  // the user's login name differs by machine
            if (first) picture(source_root(), d, "sql16044");
            click_and_type(d, 102, c.server);
            click_and_type(d, 104, "anna");
            click_and_type(d, 105, c.password);
            click(d, IDOK);
        });
        std::string text;
        // Blocks in the dialog until the scripted OK, then the built connect text is compared with
        // the case.
        EXPECT_TRUE(sql::run_connection_dialog(&text));
        EXPECT_EQ(text, c.text);
        first = false;
    }
    // After both passes the settings hold the library list, its description, the server and the
    // user, and never the password.
    const std::string settings = ini();
    EXPECT_NE(settings.find("Sqllibs=Qxsqlodb"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Qxsqlodb=ODBC data source"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Sserver=QXLITE"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Suser=anna"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("se:cret"), std::string::npos) << settings;
}

TEST_F(SqlDialogs, SqlQuestionMarkConnectsThroughTheDialog) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    act_on_next_dialog([&](HWND d) {
        click_and_type(d, 102, s->source);
        // Enter is OK.
        press(VK_RETURN);
    });
    // "SQL ?" connects through the dialog, and the SELECT shows the new connection is usable.
    // ERR_STOP is the code these tests expect from a program that ran without error.
    const auto ran = interptest::run_program({"SQL ?", "SQL SELECT 'through the dialog' AS said"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_NE(ran.output.find("through the dialog"), std::string::npos) << ran.output;
    // Exactly one connection is made, and it goes through the link rather than through ODBC.
    ASSERT_EQ(sql::connection_list().size(), 1u);
    EXPECT_EQ(sql::connection_list()[0]->kind, sql::KIND_LINK);
    // Escape cancels: error 11.
    act_on_next_dialog([](HWND) { press(VK_ESCAPE); });
    EXPECT_EQ(interptest::run_program({"SQL ?"}).code, 11);
}

TEST_F(SqlDialogs, LibrariesAreRewrittenOnlyWhenOneWasUnlisted) {
    std::filesystem::create_directories(dir() / "win");
    {
        // A space-separated list naming both libraries is kept as written.
        std::ofstream(dir() / "win" / "QX30.INI") << "[SQL Library]\nSqllibs=Qxsqlodb Qxsqlsvr\n";
    }
    sql::SQLREFRESHLIBS();
    EXPECT_EQ(sql::library_count(), 2);
    EXPECT_NE(ini().find("Sqllibs=Qxsqlodb Qxsqlsvr"), std::string::npos) << ini();
    {
        // Qxsqlodb is unlisted now but still found in the folder, so the line is rewritten
        // comma-separated with both names.
        std::ofstream(dir() / "win" / "QX30.INI") << "[SQL Library]\nSqllibs=Qxsqlsvr\n";
    }
    // Without this reset the refresh would count on from the previous total.
    sql::reset_library_count();
    sql::SQLREFRESHLIBS();
    EXPECT_EQ(sql::library_count(), 2);
    EXPECT_NE(ini().find("Sqllibs=Qxsqlodb,Qxsqlsvr"), std::string::npos) << ini();
}

TEST_F(SqlDialogs, ConnectionsDialogListsAConnectedSourceOnlyAsConnected) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    ASSERT_EQ(sql::SQLCONNECTODBC(s->source.c_str(), QXSQL_OEM), 0);
    std::vector<std::string> sources, connected, after;
    act_on_next_dialog([&](HWND d) {
        // 125 lists the sources not connected and 126 the connected ones.
        sources = list_items(d, 125);
        connected = list_items(d, 126);
        // Disconnect by keyboard: the list, then the button.
        SendDlgItemMessage(d, 126, LB_SETCURSEL, 0, 0);
        // Setting the selection by message does not notify the dialog, so the LBN_SELCHANGE a
        // click would cause is sent by hand.
        SendMessage(d, WM_COMMAND, MAKEWPARAM(126, LBN_SELCHANGE), LPARAM(GetDlgItem(d, 126)));
        click(d, 107);
        // A second tick, 100 ms later, reads the sources list after the dialog has handled the
        // disconnect. g_act is replaced below before this tick fires, so the tick runs the new
        // action.
        SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT id, DWORD) {
            KillTimer(nullptr, id);
            HWND dlg = GetActiveWindow();
            g_act(dlg);
        });
        g_act = [&](HWND dlg) {
            after = list_items(dlg, 125);
            press(VK_RETURN);
        };
    });
    // Blocks until the Enter pressed by the second action closes the dialog.
    sql::run_sources_dialog();
    // Before the disconnect the source shows only as connected; afterwards it is listed among the
    // sources, and no connection remains.
    EXPECT_TRUE(contains(connected, s->source));
    EXPECT_FALSE(contains(sources, s->source));
    EXPECT_TRUE(contains(after, s->source));
    EXPECT_TRUE(sql::connection_list().empty());
}

TEST_F(SqlDialogs, OpenSqlTableGivesSourceAndTable) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    // The REM lines separate the SQL statements, so each SQL line runs as a statement of its own.
    ASSERT_EQ(interptest::run_program({"SQL CONNECT 1 " + s->source, "SQL DROP TABLE IF EXISTS picked", "REM",
                                       "SQL CREATE TABLE picked (a INTEGER)"})
                  .code,
              ERR_STOP);
    act_on_next_dialog([&](HWND d) {
        // Clears the edit first so that typing replaces any proposed name.
        SetDlgItemText(d, 103, "");
        click_and_type(d, 103, "picked");
        click(d, IDOK);
    });
    char out[128] = {};
    uint16_t new_window = 0;
    EXPECT_EQ(sql::SQLPICKTABLE(out, &new_window), 0);
    // The answer is the source and the table joined by a colon.
    EXPECT_EQ(std::string(out), s->source + ":picked");
    act_on_next_dialog([](HWND) { press(VK_ESCAPE); });
    // Escape makes the dialog answer 11 instead of 0.
    EXPECT_EQ(sql::SQLPICKTABLE(out, &new_window), 11);
}

// The menu command opens the chosen table as a file of the window; the
// source stays connected while the file is open, and the link goes with
// the last connection.
TEST_F(SqlDialogs, OpenSqlTableOpensTheChosenTable) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    ASSERT_EQ(interptest::run_program({"SQL CONNECT 1 " + s->source, "SQL DROP TABLE IF EXISTS picked", "REM",
                                       "SQL CREATE TABLE picked (a INTEGER PRIMARY KEY, b VARCHAR(8))", "REM",
                                       "SQL INSERT INTO picked VALUES (2, 'two'), (1, 'one')"})
                  .code,
              ERR_STOP);
    act_on_next_dialog([&](HWND d) {
        SetDlgItemText(d, 103, "");
        click_and_type(d, 103, "picked");
        click(d, IDOK);
    });
    // Menu command 5014 runs the Open SQL Table dialog scripted above and opens the chosen table
    // in the current window.
    DOMENUCOMMAND(HWNDFRAME, 5014, 0);
    ASSERT_NE(CURWINDOW->current_file, nullptr);
    EXPECT_STREQ(CURWINDOW->current_file->name, "picked");
    // The row with key 1 is read first, although it was inserted second. TRIM$ drops the padding
    // of the fixed-width field.
    EXPECT_EQ(interptest::run_program({"? RECCOUNT(\"picked\"); \" \"; TRIM$(b)"}).output, "2 one\n");
    // While the file is open, the disconnect fails with 122 and the source stays connected.
    EXPECT_EQ(interptest::run_program({"SQL DISCONNECT 1"}).code, 122);
    EXPECT_TRUE(qx::fe::sql_connected());
    // Once the file is closed, the same disconnect succeeds and no SQL connection remains.
    EXPECT_EQ(interptest::run_program({"CLOSE FILE \"picked\"", "SQL DISCONNECT 1"}).code, ERR_STOP);
    EXPECT_FALSE(qx::fe::sql_connected());
}

// Open Index on a table: the typed field becomes an ordering index of the
// table; with the check box the order runs from the greatest value down.
TEST_F(SqlDialogs, OpenIndexOrdersATableByTheTypedField) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    ASSERT_EQ(interptest::run_program({"SQL CONNECT 1 " + s->source, "SQL DROP TABLE IF EXISTS named", "REM",
                                       "SQL CREATE TABLE named (a INTEGER PRIMARY KEY, b VARCHAR(8), c VARCHAR(8))",
                                       "REM", "SQL INSERT INTO named VALUES (1, 'zed', 'zed'), (2, 'amy', 'amy'), (3, 'kim', 'kim')",
                                       "OPEN FILE \"" + s->source + ":named\""})
                  .code,
              ERR_STOP);
    // A field holds one index: the second order is of another field.
    struct Case {
        const char* field;
        bool descending;
        const char* first;
        const char* next;
    };
    // Fields b and c hold the same values, so reading b shows the order. b ascending gives amy
    // then kim; c descending gives zed then kim.
    for (Case c : {Case{"b", false, "amy", "kim"}, Case{"c", true, "zed", "kim"}}) {
        act_on_next_dialog([&](HWND d) {
            click_and_type(d, 102, c.field);
            if (c.descending) click(d, 111);  // "&Descending Order"
            click(d, IDOK);
        });
        // Menu command 5013 runs the index dialog under catch_errors, so an error comes back as a
        // code instead of ending the test; 0 means no error.
        ASSERT_EQ(qx::interp::catch_errors(TRAP_CALLBACK, [] { DOMENUCOMMAND(HWNDFRAME, 5013, 0); }), 0);
        // With no current index the name compares as an empty string, so the check fails without
        // following a null pointer.
        EXPECT_STREQ(CURWINDOW->current_file->current_index ? CURWINDOW->current_file->current_index->name : "",
                     c.field);
        DOMENUCOMMAND(HWNDFRAME, 5166, 0);  // SelectFirst
        EXPECT_EQ(interptest::run_program({"? TRIM$(b)"}).output, std::string(c.first) + "\n") << c.field;
        DOMENUCOMMAND(HWNDFRAME, 5170, 0);  // SelectNext
        EXPECT_EQ(interptest::run_program({"? TRIM$(b)"}).output, std::string(c.next) + "\n") << c.field;
    }
    // Closing the file first lets the disconnect succeed.
    EXPECT_EQ(interptest::run_program({"CLOSE FILE \"named\"", "SQL DISCONNECT 1"}).code, ERR_STOP);
}

TEST_F(SqlDialogs, ALoginIsAskedWhenTheSourceWantsOne) {
    const sqltest::Server* s = sqltest::postgres();
    if (!s) GTEST_SKIP() << sqltest::why_no_postgres();
    act_on_next_dialog([&](HWND d) {
        click_and_type(d, 104, s->user);
        click_and_type(d, 105, s->password);
        click(d, IDOK);
    });
    // Recording starts before the connect so that the login dialog's answers go into the macro.
    PROGRAMRECORD* macro = MACBEGINMACRO("C:\\REC.QXP", "REC");
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(sql::SQLCONNECTODBC(s->source.c_str(), QXSQL_OEM), 0) << MAINSESSION->error_text;
    // The source is found under connection number 1.
    EXPECT_EQ(sql::SQLFINDODBC(s->source.c_str()), 1);
    // Recording stops before the lines are read back.
    MACSTOP(macro);
    // The recorded connect names the user typed, never the password.
    const std::vector<std::string> lines = recorded_lines(macro);
    EXPECT_TRUE(any_holds(lines, "SQL CONNECT OEM 1," + s->source + "," + s->user))
        << testing::PrintToString(lines);
    EXPECT_FALSE(any_holds(lines, s->password)) << testing::PrintToString(lines);
    CLOSEPROGRAM(macro);
    // After the disconnect, a second connect meets the login dialog again; Escape makes it fail
    // with 11 and leaves no connection.
    act_on_next_dialog([](HWND) { press(VK_ESCAPE); });
    EXPECT_EQ(sql::SQLDISCONNECTODBC(s->source.c_str()), 0);
    EXPECT_EQ(sql::SQLCONNECTODBC(s->source.c_str(), QXSQL_OEM), 11);
    EXPECT_TRUE(sql::connection_list().empty());
}

TEST_F(SqlDialogs, SqlImportProposesTheSelectAndTheFileName) {
    const sqltest::Server* s = sqltest::postgres();
    if (!s) GTEST_SKIP() << sqltest::why_no_postgres();
    ASSERT_EQ(interptest::run_program({"SQL CONNECT 1 " + s->source + " " + s->user + " " + s->password,
                                       "SQL DROP SCHEMA IF EXISTS sysadm CASCADE", "REM",
                                       "SQL CREATE SCHEMA sysadm", "REM",
                                       "SQL CREATE TABLE sysadm.customers (name VARCHAR(10))", "REM",
                                       "SQL INSERT INTO sysadm.customers VALUES ('Ann'), ('Bo')"})
                  .code,
              ERR_STOP);
    std::string select, file;
    bool indexes_asked = false;
    act_on_next_dialog([&](HWND d) {
        // ASSERT_GE inside the action returns only from the action, not from the test.
        const LRESULT at = SendDlgItemMessage(d, 101, CB_FINDSTRINGEXACT, WPARAM(-1),
                                              reinterpret_cast<LPARAM>("sysadm.customers"));
        ASSERT_GE(at, 0);
        SendDlgItemMessage(d, 101, CB_SETCURSEL, WPARAM(at), 0);
        // The selection change fills in the proposed SELECT text (103) and file name (102). The
        // next tick, 20 ms later, reads them after the dialog has handled the change.
        SendMessage(d, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), LPARAM(GetDlgItem(d, 101)));
        SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT id, DWORD) {
            KillTimer(nullptr, id);
            g_act(GetActiveWindow());
        });
        g_act = [&](HWND dlg) {
            char t[200] = {};
            GetDlgItemText(dlg, 103, t, sizeof t);
            select = t;
            GetDlgItemText(dlg, 102, t, sizeof t);
            file = t;
            click(dlg, IDOK);
            // No program runs: the new file's indexes are asked for.
            act_on_dialogs({[&](HWND index) {
                if (!GetDlgItem(index, 243)) return false;
                indexes_asked = true;
                click(index, IDOK);
                return true;
            }});
        };
    });
    qx::exchange::transfer_job().report_flags = IE_SQL_CURRENT;
    const uint16_t e = interptest::run_program({"REM"}).code;  // a program context for the errors
    (void)e;
    // The import runs under catch_errors; 0 means it raised no error.
    const uint16_t r = qx::host::catch_errors(TRAP_CALLBACK, [] { sql::SQLIMPORT(); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(select, "SELECT * FROM sysadm.customers");
    // The proposed file name is the table name without its schema, here customers cut to customer.
    EXPECT_EQ(file, "customer");
    EXPECT_TRUE(indexes_asked);
    const auto listed = interptest::run_program({"? RECCOUNT(\"CUSTOMER\")"});
    EXPECT_EQ(listed.output, "2\n") << listed.text;
    // The connection the import made is closed again after use.
    EXPECT_TRUE(sql::connection_list().empty());  // not kept after use
}

// With no link library installed, import and export connect through the SQL
// Connections dialog; the import asks for the new file's indexes and shows
// it from its first record,
// and the macro recorder gets the connect, the build and the disconnect.
TEST_F(SqlDialogs, WithoutALinkLibraryImportAndExportGoToSqlConnections) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    ASSERT_EQ(
        interptest::run_program({"SQL CONNECT 1 " + s->source, "SQL DROP TABLE IF EXISTS moved", "REM",
                                 "SQL CREATE TABLE moved (name VARCHAR(8))", "REM",
                                 "SQL INSERT INTO moved VALUES ('Ann'), ('Bo')", "REM", "SQL DISCONNECT 1"})
            .code,
        ERR_STOP);
    // With no link library counted, import and export fall back to the SQL Connections dialog.
    sql::set_library_count(0);
    std::vector<int> seen;
    // Makes a step that recognises the Connections dialog by list 125. With connect it selects the
    // source, clicks 106 and then OK; without it presses Escape. connect is captured by value
    // because the outer call returns long before the step runs.
    auto connections = [&](bool connect) {
        return [&, connect](HWND d) {
            if (!GetDlgItem(d, 125)) return false;
            // seen records which step took a dialog, so the order of the dialogs can be checked at
            // the end.
            seen.push_back(16200);
            if (!connect) {
                press(VK_ESCAPE);
                return true;
            }
            SendDlgItemMessage(d, 125, LB_SELECTSTRING, WPARAM(-1),
                               reinterpret_cast<LPARAM>(s->source.c_str()));
            SendMessage(d, WM_COMMAND, MAKEWPARAM(125, LBN_SELCHANGE), LPARAM(GetDlgItem(d, 125)));
            click(d, 106);
            click(d, IDOK);
            return true;
        };
    };
    act_on_dialogs({connections(true),
                    [&](HWND d) {
                        // The import dialog has control 103 but not the connections list 125.
                        if (!GetDlgItem(d, 103) || GetDlgItem(d, 125)) return false;
                        seen.push_back(16045);
                        const LRESULT at = SendDlgItemMessage(d, 101, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                              reinterpret_cast<LPARAM>("moved"));
                        // While the table is not yet listed the step answers false and is tried
                        // again on the next tick.
                        if (at < 0) return false;
                        SendDlgItemMessage(d, 101, CB_SETCURSEL, WPARAM(at), 0);
                        SendMessage(d, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE),
                                    LPARAM(GetDlgItem(d, 101)));
                        click(d, IDOK);
                        return true;
                    },
                    [&](HWND d) {
                        // No program runs: the new file's indexes are asked for.
                        if (!GetDlgItem(d, 243)) return false;
                        seen.push_back(16014);
                        click(d, IDOK);
                        return true;
                    },
                    connections(false)});
    PROGRAMRECORD* macro = MACBEGINMACRO("C:\\REC.QXP", "REC");
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(interptest::run_program({"REM"}).code, ERR_STOP);  // a program context for the errors
    EXPECT_EQ(qx::host::catch_errors(TRAP_CALLBACK, [] { sql::SQLIMPORT(); }), 0);
    ASSERT_NE(CURWINDOW->current_file, nullptr);
    EXPECT_STRCASEEQ(CURWINDOW->current_file->name, "moved");
    // The new file is shown from its first record, Ann.
    EXPECT_EQ(interptest::run_command("? TRIM$(name)").output, "Ann\n");
    EXPECT_EQ(qx::host::catch_errors(TRAP_CALLBACK, [] { sql::SQLEXPORT(); }), 0);
    // Order of dialogs: connect for the import, the import, its index dialog, then the export's
    // cancelled Connections dialog.
    EXPECT_EQ(seen, (std::vector<int>{16200, 16045, 16014, 16200}));
    EXPECT_TRUE(sql::connection_list().empty());
    MACSTOP(macro);
    const std::vector<std::string> lines = recorded_lines(macro);
    const std::string all = testing::PrintToString(lines);
    // The macro records the connect, the building of the file from the SELECT, and the disconnect.
    EXPECT_TRUE(any_holds(lines, "SQL CONNECT OEM 1," + s->source + ",?,")) << all;
    EXPECT_TRUE(any_holds(lines, "SQL buildfile \"moved\" SELECT * FROM moved")) << all;
    EXPECT_TRUE(any_holds(lines, "SQL disconnect 0")) << all;
    CLOSEPROGRAM(macro);
}

}  // namespace
