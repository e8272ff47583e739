// The event table and dispatcher, run-control pieces and SET inside the
// test process: the pending limit, the order of equal and higher
// priorities, the statements before which no event starts, the pieces of a
// timed wait, the application's clock and the message masks.
#include <gtest/gtest.h>

#include <cstring>

#include "exchange/queryhost/qhstate.h"
#include "records/recstate.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "interp/runctl.h"
#include "interp/runtime.h"
#include "interp/setstmt.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/fileengine.h"
#include "qx/tokens.h"
#include "qxplat/clock.h"
#include "shell/layout.h"
#include "shell/output.h"
#include "shell/prefs.h"
#include "qx/appstate.h"
#include "shell/windows.h"
#include "shell/textarea.h"

using interptest::run_command;
using interptest::run_program;
using namespace qx::interp;

namespace {

// Events queued while a program runs: BELL queues them in these tests.
void (*g_queue_events)() = nullptr;

// Each statement starts at most one event.
const std::vector<std::string> kOnePerStatement = {"REM", "REM", "REM", "? \"end\""};

// SetUp resets the event table and swaps BELL's handler for one that calls g_queue_events. A BELL
// line can then queue events at a chosen point in a running program. TearDown restores the
// handler, the events and the pending limit, so no state leaks into the next test.
class InterpEvents : public testing::Test {
protected:
    // This holds the handler replace_statement returned, so TearDown can put the original BELL
    // back.
    StatementHandler saved_bell_ = nullptr;
    void SetUp() override {
        interptest::set_up();
        RESETEVENTS(EVB_NOPROGRAM);
        // The lambda captures nothing so it converts to a StatementHandler; it reaches the test's
        // events through the global pointer for that reason.
        saved_bell_ = replace_statement(TK_BELL, [] {
            if (g_queue_events) g_queue_events();
        });
    }
    void TearDown() override {
        replace_statement(TK_BELL, saved_bell_);
        g_queue_events = nullptr;
        RESETEVENTS(EVB_NOPROGRAM);
        // One test lowers the limit to 5, so every test ends with the default put back.
        g_events.max_pending = kDefaultMaxPending;
    }
    // A program that binds KEY to k and PANEL to p (with the clause given),
    // queues key a, panel 5 and key b, then runs the lines given.
    interptest::Ran run_queued(const std::string& panel_clause, const std::vector<std::string>& then) {
        // Key a, panel 5 and key b are queued in that order. The ordering tests read this arrival
        // order from the output.
        g_queue_events = [] {
            QUEUEKEYEVENT('a', 0, 0);
            QUEUEPANELEVENT(5);
            QUEUEKEYEVENT('b', 0, 0);
        };
        std::vector<std::string> lines = {"ON EVENTCLASS KEY CALL k()", "ON EVENTCLASS PANEL CALL p()" + panel_clause,
                                          "EVENTCLASS KEY ON", "EVENTCLASS PANEL ON", "BELL"};
        lines.insert(lines.end(), then.begin(), then.end());
        // END stops the main lines before the SUB definitions. k prints "k" and its s$ argument,
        // and p prints "p" and its b% argument, so each event shows up in the output as ka, p5 or
        // kb.
        for (const char* line : {"END", "SUB k(t&%, c%, s$)", "? \"k\"; s$", "END SUB", "SUB p(t&%, b%)",
                                 "? \"p\"; b%", "END SUB"})
            lines.push_back(line);
        return run_program(lines);
    }
};

// With the default limit, QUEUEKEYEVENT returns 1 fifty-one times and the next call raises 288,
// caught through catch_errors. With max_pending 5, six are accepted and the seventh raises 288. A
// class thus holds one more than max_pending.
TEST_F(InterpEvents, AClassHoldsFiftyOnePendingEventsAndRefusesTheFiftySecond) {
    RESETEVENTS(EVB_ALL);
    // The KEY class must be defined and enabled, or QUEUEKEYEVENT queues nothing.
    ASSERT_EQ(SETEVENTMASKS(EVM_DEFINED | EVM_ENABLED, EVB_KEY, 1), 0);
    for (int i = 0; i < 51; ++i) ASSERT_EQ(QUEUEKEYEVENT('x', 0, 0), 1) << i;
    EXPECT_EQ(catch_errors(TRAP_CALLBACK, [] { QUEUEKEYEVENT('x', 0, 0); }), 288);
    EXPECT_EQ(PENDINGEVENTCOUNT(EVC_KEY), 51);
    // A lower limit counts the same way.
    FLUSHALLEVENTS();
    g_events.max_pending = 5;
    for (int i = 0; i < 6; ++i) QUEUEKEYEVENT('x', 0, 0);
    EXPECT_EQ(catch_errors(TRAP_CALLBACK, [] { QUEUEKEYEVENT('x', 0, 0); }), 288);
}

TEST_F(InterpEvents, MessagesTheEventDefaultPostedAreNotQueued) {
    RESETEVENTS(EVB_ALL);
    SETEVENTMASKS(EVM_DEFINED | EVM_ENABLED, EVB_KEY | EVB_MOUSE, 1);
    // The flag passed as the last argument (bit 25 for a key, 0x8000 for the mouse) marks a
    // message posted by the event default. The queue call then returns 0, and the same events
    // without the flag return 1.
    EXPECT_EQ(QUEUEKEYEVENT('x', 0, 1u << 25), 0);
    EXPECT_EQ(QUEUEMOUSEEVENT(1, 3, 4, 0x8000), 0);
    EXPECT_EQ(QUEUEKEYEVENT('x', 0, 0), 1);
    EXPECT_EQ(QUEUEMOUSEEVENT(1, 3, 4, 0), 1);
    // A class that is not active queues nothing.
    SETEVENTMASKS(EVM_ENABLED, EVB_KEY, 0);
    EXPECT_EQ(QUEUEKEYEVENT('x', 0, 0), 0);
}

TEST_F(InterpEvents, EqualPrioritiesRunInArrivalOrder) {
    // Each of the three REMs starts one event, so the three events run in arrival order and "end"
    // prints last.
    const auto ran = run_queued("", kOnePerStatement);
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "ka\np5\nkb\nend\n");
}

TEST_F(InterpEvents, AHigherPriorityRunsFirst) {
    // The PANEL class gets priority 5, so p5 runs before both keys, though it was queued after key
    // a.
    const auto ran = run_queued(", EVENTPRIORITY 5", kOnePerStatement);
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "p5\nka\nkb\nend\n");
}

TEST_F(InterpEvents, NoEventStartsBeforeDimOrEventclass) {
    // The first event waits for the statement after DIM.
    auto ran = run_queued("", {"DIM a%(2) : ? \"x\""});
    // Only the first five characters are checked: key a runs after the DIM line's own statements,
    // which print "x".
    EXPECT_EQ(ran.output.substr(0, 5), "ka\nx\n");
    // Before EVENTCLASS none runs: switching the classes off discards them.
    ran = run_queued("", {"EVENTCLASS ALL OFF", "? \"x\""});
    EXPECT_EQ(ran.output, "x\n");
}

// Locked classes hold their events until both are unlocked, then the events run in arrival order
// over the following REMs. Turning a locked class OFF with FLUSH gives 294. Once both are
// unlocked, OFF FLUSH on the same line still runs all three before "x".
TEST_F(InterpEvents, LockedEventsWaitAndFlushRunsThem) {
    auto ran = run_queued("", {"EVENTCLASS KEY LOCK", "EVENTCLASS PANEL LOCK", "? \"locked\"",
                               "EVENTCLASS ALL UNLOCK", "REM", "REM", "REM", "? \"x\""});
    EXPECT_EQ(ran.output, "locked\nka\np5\nkb\nx\n");
    ran = run_queued("", {"EVENTCLASS KEY LOCK", "EVENTCLASS PANEL LOCK", "EVENTCLASS KEY OFF FLUSH"});
    EXPECT_EQ(ran.code, 294);
    ran = run_queued("", {"EVENTCLASS PANEL LOCK", "EVENTCLASS KEY LOCK", "EVENTCLASS PANEL UNLOCK",
                          "EVENTCLASS KEY UNLOCK : EVENTCLASS ALL OFF FLUSH", "? \"x\""});
    EXPECT_EQ(ran.output, "ka\np5\nkb\nx\n");
}

// The menu event runs mc before "a" prints, and afterwards g_dispatch_mask is back at EVB_ALL. An
// unknown command name gives 211, the same code as an unknown procedure in ON EVENTCLASS.
TEST_F(InterpEvents, AMenuCommandRunsItsProcedure) {
    // While a program runs: between statements, in menu-command mode.
    g_queue_events = [] { QUEUEMENUEVENTNAME("mc"); };
    auto ran = run_program({"BELL", "? \"a\"", "END", "SUB mc()", "? \"menu\"", "END SUB"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "menu\na\n");
    EXPECT_EQ(g_dispatch_mask, EVB_ALL);
    // An unknown command is raised with its name.
    g_queue_events = [] { QUEUEMENUEVENTNAME("nosuch"); };
    ran = run_program({"BELL", "? \"a\""});
    EXPECT_EQ(ran.code, 211);
}

TEST_F(InterpEvents, AMenuCommandWithNoProgramRunningStartsAndEndsARun) {
    PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
    clear_program_lines(program);
    for (const char* source : {"? \"not run\"", "SUB mc()", "? \"menu\"", "END SUB"}) {
        // Each line is crunched into a buffer of twice its length plus two, then appended to the
        // new program.
        std::vector<char> line(std::strlen(source) * 2 + 2);
        CBCRUNCH(source, line.data(), 1);
        insert_program_line(program, nullptr, line.data(), -1);
    }
    ensure_empty_last_line(program);
    QUEUEMENUEVENTNAME("mc");
    testing::internal::CaptureStdout();
    int16_t polled = 0;
    // With no program running, POLLEVENTS starts a run that executes only mc. The program's first
    // line never runs, and after the run no program is running and the menu bit is no longer
    // pending.
    const uint16_t code = catch_errors(TRAP_CALLBACK, [&] { polled = POLLEVENTS(); });
    // The text mirror and stdout are flushed before the capture ends, so buffered output is
    // counted.
    qx::shell::flush_text_mirror();
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(polled, 1);
    EXPECT_EQ(output, "menu\n");
    EXPECT_FALSE(g_run.program_running);
    EXPECT_EQ(g_run.pending_events & EVB_MENU, 0);
    CLOSEPROGRAM(program);
}

TEST_F(InterpEvents, StatementErrors) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"ON EVENTCLASS", 249},
        {"ON EVENTCLASS TIMEVAL CALL t()", 252},
        {"ON EVENTCLASS TIMEVAL = 0 CALL t()", 41},
        {"ON EVENTCLASS KEY t()", 250},
        {"ON EVENTCLASS KEY CALL t", 30},
        {"ON EVENTCLASS KEY CALL t$()", 251},
        {"ON EVENTCLASS KEY CALL nosuch()", 211},
        {"EVENTCLASS", 249},
        {"EVENTCLASS KEY", 17},
        {"EVENTCLASS KEY ON", 253},
        {"EVENTCLASS KEY LOCK", 303},
        {"EVENTCLASS MAX 32768", 27},
        {"EVENTDEFAULT", 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line runs ahead of END and a one-parameter SUB t, so the line's own fault is the
        // only error; "nosuch" gives 211.
        EXPECT_EQ(run_program({c.line, "END", "SUB t(t&%)", "END SUB"}).code, c.code);
    }
}

// Pieces are at most 65535, and the first piece takes the remainder over a multiple of 65535.
// 70000 is 4465 and then 65535. 131070 has no remainder, so its first piece is a full 65535. Later
// pieces (false) are capped at 65535.
TEST_F(InterpEvents, TimedWaitPieces) {
    EXPECT_EQ(wait_piece(70000, true), 4465u);
    EXPECT_EQ(wait_piece(70000 - 4465, false), 65535u);
    EXPECT_EQ(wait_piece(3500, true), 3500u);
    EXPECT_EQ(wait_piece(65535, true), 65535u);
    EXPECT_EQ(wait_piece(131070, true), 65535u);
    EXPECT_EQ(wait_piece(1200, false), 1200u);
}

// SET TODAY moves the date FILEGETDATE reports by one day, while the host date read through
// dos_get_date_time stays the same. The second SET moves it back. SET NOW 86400000 is refused with
// 27.
TEST_F(InterpEvents, SetTodayMovesTheApplicationsClockOnly) {
    qxplat::DosDateTime host_before{};
    qxplat::dos_get_date_time(&host_before);
    int32_t before = 0;
    FILEGETDATE(&before);
    auto ran = run_command("SET TODAY TODAY + 1");
    EXPECT_EQ(ran.code, 0);
    int32_t after = 0;
    FILEGETDATE(&after);
    qxplat::DosDateTime host_after{};
    qxplat::dos_get_date_time(&host_after);
    EXPECT_EQ(after - before, 1);
    EXPECT_EQ(host_after.day, host_before.day);
    EXPECT_EQ(run_command("SET TODAY TODAY - 1").code, 0);
    FILEGETDATE(&after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(run_command("SET NOW 86400000").code, 27);
}

TEST_F(InterpEvents, SetErrorSwitchesExactlyTheNumbersListed) {
    // This counts the set bits over 64 bytes, the 512 bits of a mask.
    auto bits = [](const uint8_t* mask) {
        int n = 0;
        for (int i = 0; i < 64; ++i) n += __builtin_popcount(mask[i]);
        return n;
    };
    // SET ERROR ON clears the program mask, and OFF 88, 44 then sets exactly two bits. REQUEST OFF
    // sets all 512 report bits, and ON with REQUEST ON ALL clear both masks again. 511 is refused
    // with 27.
    ASSERT_EQ(run_command("SET ERROR ON").code, 0);
    ASSERT_EQ(run_command("SET ERROR OFF 88, 44").code, 0);
    EXPECT_EQ(bits(g_run.program_mask), 2);
    // A number n sits in byte n >> 3 at bit n & 7: 88 is byte 11 bit 0, and 44 is byte 5 bit 4.
    EXPECT_TRUE(g_run.program_mask[88 >> 3] & (1 << (88 & 7)));
    EXPECT_TRUE(g_run.program_mask[44 >> 3] & (1 << (44 & 7)));
    ASSERT_EQ(run_command("SET ERROR REQUEST OFF").code, 0);
    EXPECT_EQ(bits(g_run.report_mask), 512);
    ASSERT_EQ(run_command("SET ERROR ON : SET ERROR REQUEST ON ALL").code, 0);
    EXPECT_EQ(bits(g_run.program_mask), 0);
    EXPECT_EQ(bits(g_run.report_mask), 0);
    EXPECT_EQ(run_command("SET ERROR OFF 511").code, 27);
}

TEST_F(InterpEvents, SetOptionsKeepTheirRanges) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"SET BUFFERS 0", 41},         {"SET BUFFERS 2801", 27},      {"SET FILE MIN 100", 41},
        {"SET CALC COUNT 10", 27},     {"SET CURRENCYSYMBOL \"EURO1\"", 28},
        {"SET CURRENCYSYMBOL \"$\", UP", 109},
        {"SET REQUEST 4096", 27},      {"SET REQUEST 0 BELL 1841", 27}, {"SET QUERY MAYBE", 17},
        {"SET MENU FROM", 110},        {"SET MENU FROM CURRENT", 299}, {"SET ICON FROM CURRENT", 300},
        {"SET FIRST PAGE OFF", 34},    {"SET FIRST PAGE HEADING", 110}, {"SET \"\"", 40},
        {"SET \"X.TXT\" : ? 1", 93},   {"SET REPORT", 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run_command(c.line).code, c.code);
    }
    // A bare SET PAGING flips the flag, so two of them starting from 0 leave 0, one makes 1, and
    // OFF gives 0.
    uint16_t& paging = qx::exchange::g_page.display_paging;
    paging = 0;
    ASSERT_EQ(run_command("SET PAGING : SET PAGING").code, 0);
    EXPECT_EQ(paging, 0);
    ASSERT_EQ(run_command("SET PAGING").code, 0);
    EXPECT_EQ(paging, 1);
    ASSERT_EQ(run_command("SET PAGING OFF").code, 0);
    EXPECT_EQ(paging, 0);
    ASSERT_EQ(run_command("SET DISPLAYSPEED 32").code, 0);
    EXPECT_EQ(g_run.display_delay, 0);
    // REQUEST sets MESSAGEOPTIONS and MESSAGEBELLS. REQUEST OFF sets them to 3 and 0, and REQUEST
    // ON follows so later tests do not start from the OFF state.
    ASSERT_EQ(run_command("SET REQUEST 5 BELL 16").code, 0);
    EXPECT_EQ(MESSAGEOPTIONS, 5);
    EXPECT_EQ(MESSAGEBELLS, 16);
    ASSERT_EQ(run_command("SET REQUEST OFF").code, 0);
    EXPECT_EQ(MESSAGEOPTIONS, 3);
    EXPECT_EQ(MESSAGEBELLS, 0);
    ASSERT_EQ(run_command("SET REQUEST ON").code, 0);
    // The session's number formats take the symbol and its place.
    FILESESSION session{};
    FILESESSION* const main_session = MAINSESSION;
    // MAINSESSION points at a local session for these checks and is restored afterwards; the
    // symbol and its place are read back from that session's separators.
    MAINSESSION = &session;
    EXPECT_EQ(run_command("SET CURRENCYSYMBOL \"kr\", AFTER").code, 0);
    EXPECT_STREQ(session.seps.currency, "kr");
    EXPECT_EQ(session.seps.currency_after, 1);
    EXPECT_EQ(run_command("SET CURRENCYSYMBOL \"$\"").code, 0);
    EXPECT_STREQ(session.seps.currency, "$");
    EXPECT_EQ(session.seps.currency_after, 0);
    MAINSESSION = main_session;
}

// The settings that are the user's preferences, and the program's status
// text, are set where the shell keeps them.
TEST_F(InterpEvents, SettingsGoWhereTheShellKeepsThem) {
    ASSERT_EQ(run_command("SET DIRECTORY \"C:\\WORK\" : SET CALC COUNT 7 : SET OUTPUT WINDOW OFF").code, 0);
    EXPECT_STREQ(PREFS.start_dir, "C:\\WORK");
    EXPECT_EQ(PREFS.calcs, 7);
    EXPECT_EQ(OUTPUTWINDOWPREF, 0);
    ASSERT_EQ(run_command("SET TABLEGRID OFF : SET EDIT ATTR ON : SET EDIT FONT ON : SET OLE UPDATE ON").code, 0);
    EXPECT_EQ(TABLEGRID, 0);
    EXPECT_EQ(PREFS.edit_attr, 1);
    EXPECT_EQ(PREFS.edit_font, 1);
    EXPECT_EQ(PREFS.ole_auto_update, 1);
    // OPENFILELIMIT is saved because SET FILE COUNT also sets it. With 3, 40 it becomes 5, equal
    // to PREFS.files_open, and files_total becomes at least 40.
    const uint16_t open_limit = OPENFILELIMIT;
    ASSERT_EQ(run_command("SET FILE COUNT 3, 40").code, 0);
    EXPECT_EQ(PREFS.files_open, 5);
    EXPECT_GE(PREFS.files_total, 40);
    EXPECT_EQ(OPENFILELIMIT, PREFS.files_open);
    OPENFILELIMIT = open_limit;
    ASSERT_EQ(run_command("SET STATUS \"Importing\"").code, 0);
    EXPECT_STREQ(PROGRAMSTATUSTEXT, "Importing");
    ASSERT_EQ(run_command("SET STATUS \"\"").code, 0);
    EXPECT_STREQ(PROGRAMSTATUSTEXT, "");
    ASSERT_EQ(run_command("SET REQUEST HEADING \"Stock\"").code, 0);
    char title[100] = {};
    GETAPPTITLE(title, 0);
    EXPECT_STREQ(title, "Stock");
    // The title, the preferences, the output window and the grid are reset, since these settings
    // outlive the test.
    SETAPPTITLE(nullptr);
    qx::shell::reset_prefs();
    OUTPUTWINDOWPREF = 1;
    TABLEGRID = 1;
}

// The page bits go to the high byte of the current query's heading
// options, where the query host reads them; kept aside without a query.
TEST_F(InterpEvents, PageOptionsGoToTheCurrentQuery) {
    // Starting from QH_DATE, FIRST PAGE HEADING OFF adds 0x0100 and LAST PAGE FOOTING OFF adds
    // 0x0400. FIRST PAGE FOOTING then adds 0x0200, giving QH_DATE | 0x0700. With no query, the
    // same bit lands low in g_settings.page_options as 2. LAST PAGE HEADING is refused with 34 and
    // names "HEADING".
    QUERYRECORD query{};
    query.header_options = QH_DATE;
    qx::exchange::g_current_query = &query;
    ASSERT_EQ(run_command("SET FIRST PAGE HEADING OFF : SET LAST PAGE FOOTING OFF").code, 0);
    EXPECT_EQ(query.header_options, QH_DATE | 0x0100 | 0x0400);
    ASSERT_EQ(run_command("SET FIRST PAGE FOOTING OFF").code, 0);
    EXPECT_EQ(query.header_options, QH_DATE | 0x0700);
    qx::exchange::g_current_query = nullptr;
    g_settings.page_options = 0;
    ASSERT_EQ(run_command("SET FIRST PAGE FOOTING OFF").code, 0);
    EXPECT_EQ(g_settings.page_options, 2);
    const auto misplaced = run_command("SET LAST PAGE HEADING OFF");
    EXPECT_EQ(misplaced.code, 34);
    EXPECT_EQ(misplaced.text, "HEADING");
    g_settings.page_options = 0;
}

// The file layer asks nothing in the no-prompt state and waits through
// the interpreter's wait (virtual time moves on by the wait).
TEST_F(InterpEvents, TheFileLayerReadsTheNoPromptStateAndWaitsThroughTheInterpreter) {
    EXPECT_FALSE(qx::records::no_prompt());
    g_no_prompt = true;
    EXPECT_TRUE(qx::records::no_prompt());
    g_no_prompt = false;
    const bool was_virtual = qxplat::clock_is_virtual();
    // The clock is switched to virtual time only if it was real, and switched back at the end.
    if (!was_virtual) qxplat::clock_set_virtual(1000, 1700000000000);
    const uint32_t before = qxplat::GetTickCount();
    qx::host::wait_with_messages(25);
    // A wait of 25 moves the virtual tick count by 250, ten ticks for each unit.
    EXPECT_EQ(qxplat::GetTickCount() - before, 250u);
    if (!was_virtual) qxplat::clock_set_real();
}

TEST_F(InterpEvents, BreakSwitchesItsBits) {
    // Worked from 0x00FF: BREAK OFF clears 9, leaving 0xF6. The ALL, QUIT and ENTER lines clear
    // 16, 4 and 2 as well, leaving 0xE0. BREAK ON sets 9 again, giving 0xE9.
    g_run.break_mask = 0x00FF;
    ASSERT_EQ(run_command("BREAK OFF").code, 0);
    EXPECT_EQ(g_run.break_mask, 0x00FF & ~9);
    ASSERT_EQ(run_command("BREAK ALL OFF : BREAK QUIT OFF : BREAK ENTER OFF").code, 0);
    EXPECT_EQ(g_run.break_mask, 0x00FF & ~(9 | 16 | 4 | 2));
    ASSERT_EQ(run_command("BREAK ON : BREAK ALL").code, 0);
    EXPECT_EQ(g_run.break_mask, 0x00FF & ~(16 | 4 | 2));
    g_run.break_mask = 0x00FF;
}

}  // namespace
