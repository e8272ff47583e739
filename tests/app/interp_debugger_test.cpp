// The program debugger driven by keys on virtual time: DEBUG opens the Debug
// Program window stopped at the next statement, Statement steps over or into
// a procedure by the Trace Procedures switch, the run speed delays each
// statement, Set refuses a number its variable cannot hold, and a protected
// program closes the window.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/text/editor.h"
#include "interp/dbghistory.h"
#include "interp/debugger.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "interp/variables.h"
#include "interp_support.h"
#include "qx/appstate.h"
#include "qx/resloaders.h"
#include "qx/statusbar.h"
#include "qxplat/headless.h"
#include "shell/layout.h"
#include "shell/msgbox.h"
#include "shell/startup.h"
#include "shell/textarea.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

class Debugger : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The clock is virtual from zero, so the key times queued by alt and the spans measured by
        // the run-speed test follow the script rather than wall time.
        headless::use_virtual_time(0);
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        headless::message_box_log();
        // The first alt then lands 110 ticks after the current time, and each later one 100 ticks
        // after that.
        t_ = headless::time_now() + 10;
    }
    void TearDown() override {
        qx::interp::reset_debugger();
        ShellTest::TearDown();
    }
    // Alt and a letter pressed at the next moment of the script.
    void alt(char letter) {
        // Each call moves 100 ticks later, so letters queued one after another keep their order
        // and never share a moment.
        t_ += 100;
        headless::key_at(t_, VK_MENU, true);
        headless::press_at(t_, unsigned(letter));
        headless::key_at(t_, VK_MENU, false);
    }
    // Time of the last scripted key; SetUp and the looping tests set it again from the clock
    // before queuing keys.
    uint32_t t_ = 0;
};

// With Trace Procedures off, the three stops are A% = 1, CALL P() and A% = 2, because the second
// step runs the whole call. With it on, the third stop is B% = 5 inside P.
const std::vector<std::string> kProgram = {"DEBUG", "A% = 1", "CALL P()", "A% = 2", "END",
                                           "SUB P()", "B% = 5", "END SUB"};

TEST_F(Debugger, StepStatementStepsOverOrIntoACallByTraceProcedures) {
    struct Case {
        bool trace;
        const char* third_stop;
    };
    for (Case c : {Case{false, "A% = 2"}, Case{true, "B% = 5"}}) {
        // Open, set the switch, then step twice and end.
        qx::interp::reset_debugger();
        // The first argument is the run speed, as the run-speed test shows; zero adds no delay.
        SHOWDEBUGWINDOW(0, 0);
        // The switch is sent only when its state differs from the one wanted, because each
        // DBC_TRACE command flips it.
        if (c.trace != ((qx::interp::debugger_options() & qx::interp::DBO_TRACE) != 0))
            SendMessage(qx::interp::debugger_window(), WM_COMMAND, qx::interp::DBC_TRACE, 0);
        // The clock is read again on each pass because the previous run moved virtual time past
        // the old script.
        t_ = headless::time_now() + 10;
        alt('S');
        alt('S');
        alt('E');
        interptest::Ran ran = interptest::run_program(kProgram);
        // Keys the run did not consume are dropped so that they cannot reach the next pass.
        headless::clear_input();
        EXPECT_EQ(ran.code, 11) << c.trace << " " << ran.text;
        EXPECT_EQ(qx::interp::debugger_stop_count(), 3u) << c.trace;
        EXPECT_STREQ(qx::interp::debugger_position(), c.third_stop) << c.trace;
        // The run ending does not close the window; the next pass opens it again after
        // reset_debugger.
        EXPECT_TRUE(qx::interp::debugger_open());
    }
}

// Alt+O continues from the single stop that DEBUG makes, so both prints run and only "? 1" is
// counted as a stop.
TEST_F(Debugger, ContinueRunsToTheEnd) {
    alt('O');
    interptest::Ran ran = interptest::run_program({"DEBUG", "? 1", "? 2"});
    EXPECT_EQ(ran.code, 0x4000) << ran.text;
    EXPECT_EQ(ran.output, "1\n2\n");
    EXPECT_EQ(qx::interp::debugger_stop_count(), 1u);
    EXPECT_STREQ(qx::interp::debugger_position(), "? 1");
}

// The stopped statement goes into the status line whole (its ";" taken for
// no tip) and at once, before a note the bar still keeps for its time; when
// the run has ended the line says "Ready" again.
TEST_F(Debugger, TheStatusLineShowsTheStoppedStatementWholeAndAtOnce) {
    SHOWDEBUGWINDOW(0, 0);
    // The status-line option is sent only when it is off, since the command flips it like the
    // trace switch.
    if (!(qx::interp::debugger_options() & qx::interp::DBO_STATUSLINE))
        SendMessage(qx::interp::debugger_window(), WM_COMMAND, qx::interp::DBC_STATUSLINE, 0);
    ASSERT_TRUE(HWNDSTATUSBAR);
    // A window whose message, posted now, comes during the stop.
    static std::string s_at_stop;
    s_at_stop.clear();
    WNDCLASS wc{};
    wc.lpszClassName = "StatusAtStop";
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // Only WM_USER is the probe; other messages go to the default procedure so that the window
        // can be created and destroyed.
        if (m != WM_USER) return DefWindowProc(w, m, wp, lp);
        // Painting is forced first so that status_help_drawn reports what the bar shows at this
        // moment, not what waits to be drawn.
        UpdateWindow(HWNDSTATUSBAR);
        s_at_stop = qx::uwin::status_help_drawn(HWNDSTATUSBAR);
        return 0;
    };
    RegisterClass(&wc);
    HWND probe = CreateWindow("StatusAtStop", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, 0, nullptr);
    ERRORBOX("a note", 0x200);  // kept for five seconds
    PostMessage(probe, WM_USER, 0, 0);
    alt('O');
    interptest::Ran ran = interptest::run_program({"DEBUG", "? \"T=\";0"});
    EXPECT_EQ(ran.code, 0x4000) << ran.text;
    EXPECT_EQ(s_at_stop, "? \"T=\";0");
    UpdateWindow(HWNDSTATUSBAR);
    EXPECT_EQ(qx::uwin::status_help_drawn(HWNDSTATUSBAR), "Ready");
    DestroyWindow(probe);
}

// No DEBUG statement runs here, so there is no stop; the open window's speed alone sets the time
// spent. At speed 128 the three statements must take from 3840 up to, but not including, 6400
// ticks; at speed 0 they must take under 1280.
TEST_F(Debugger, TheRunSpeedDelaysEachStatementOnTheClock) {
    struct Case {
        uint16_t speed;
        uint32_t at_least, below;
    };
    for (Case c : {Case{128, 3 * 1280, 5 * 1280}, Case{0, 0, 1280}}) {
        SHOWDEBUGWINDOW(c.speed, 0);
        const uint32_t start = headless::time_now();
        interptest::Ran ran = interptest::run_program({"A% = 1", "A% = 2", "A% = 3"});
        const uint32_t spent = headless::time_now() - start;
        EXPECT_EQ(ran.code, 0x4000) << ran.text;
        EXPECT_GE(spent, c.at_least) << c.speed;
        EXPECT_LT(spent, c.below) << c.speed;
    }
}

// The cases run in order on the same I%, so each one sees the value the one before it left: 40000
// is refused with code 38 and I% stays 7, -32768 is stored, "1,2" is refused with 41 and leaves
// -32768, and "6 * 7" is evaluated to 42.
TEST_F(Debugger, SetRefusesANumberTheVariableCannotHold) {
    interptest::Ran ran = interptest::run_command("I% = 7");
    ASSERT_EQ(ran.code, 0) << ran.text;
    VARRECORD* integer = nullptr;
    // I% is found by walking the global variable list; when a name matches more than once, the
    // last match is kept.
    for (LISTNODE* n = qx::interp::global_variables()->first; n; n = n->next) {
        auto* v = reinterpret_cast<VARRECORD*>(n);
        if (std::string(v->name) == "I%") integer = v;
    }
    ASSERT_TRUE(integer);
    struct Case {
        VARRECORD* variable;
        const char* text;
        uint16_t code;
        const char* shown;
    };
    for (Case c : {Case{integer, "40000", 38, "7"}, Case{integer, "-32768", 0, "-32768"}, Case{integer, "1,2", 41, "-32768"},
                   Case{integer, "6 * 7", 0, "42"}}) {
        EXPECT_EQ(qx::interp::debug_set_variable(c.variable, 0, c.text), c.code) << c.text;
        ran = interptest::run_command(std::string("? ") + c.variable->name);
        EXPECT_EQ(ran.output, std::string(c.shown) + "\n") << c.text;
    }
}

TEST_F(Debugger, AnyCommandOnAProtectedProgramClosesTheWindow) {
    SHOWDEBUGWINDOW(0, 0);
    ASSERT_TRUE(qx::interp::debugger_open());
    PROGRAMRECORD* program = qx::interp::g_run.program;
    ASSERT_NE(program, nullptr);
    // The flag is set only around the command and cleared at once, so that the shared program is
    // unprotected again for the code that runs after the test.
    program->flags |= PRG_PROTECTED;
    SendMessage(qx::interp::debugger_window(), WM_COMMAND, qx::interp::DBC_TRACE, 0);
    // The ~ yields an int, so the mask is narrowed to uint8_t, and &= then clears only
    // PRG_PROTECTED.
    program->flags &= uint8_t(~PRG_PROTECTED);
    EXPECT_FALSE(qx::interp::debugger_open());
}

// Standard output captured during the last run_kept call.
std::string g_output;

// Runs a program and leaves it open, so that the history can name its lines.
PROGRAMRECORD* run_kept(const std::vector<std::string>& lines, uint16_t* code, bool edit = false) {
    using namespace qx::interp;
    PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
    clear_program_lines(program);
    for (const std::string& source : lines) {
        std::vector<char> line(source.size() * 2 + 2);
        CBCRUNCH(source.c_str(), line.data(), 1);
        insert_program_line(program, nullptr, line.data(), -1);
    }
    ensure_empty_last_line(program);
    // With edit set, the program is shown in the editor first, so that stops can select their
    // statement there.
    if (edit) qx::editors::show_in_editor(program, true);
    testing::internal::CaptureStdout();
    *code = catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
    // The text mirror is flushed and stdout is flushed before the capture ends, so that all
    // printed text lands in g_output.
    qx::shell::flush_text_mirror();
    std::fflush(stdout);
    g_output = testing::internal::GetCapturedStdout();
    // The run state is reset, but the program record stays open and is returned; callers must pass
    // it to CLOSEPROGRAM.
    RESETRUNSTATE(1);
    return program;
}

// Only the text of each history line is kept, so whole listings can be compared as string vectors.
std::vector<std::string> texts(const std::vector<qx::interp::HistoryLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

// The expectations show the options: 0 lists top-level statements with the call folded to ". . ."
// and leaves out "REM done"; 0x80 adds that REM line; 0x20 unfolds the call, its statements
// indented one space; 0x40 lists only the call.
TEST_F(Debugger, TheHistoryListsStatementsAndCallsByItsOptions) {
    using qx::interp::history_lines;
    SHOWDEBUGWINDOW(0, 0);
    uint16_t code = 0;
    PROGRAMRECORD* program =
        run_kept({"A% = 1", "CALL P()", "REM done", "END", "SUB P()", "B% = 5", "END SUB"}, &code);
    ASSERT_EQ(code, ERR_STOP);
    qx::interp::HistoryCall* root = qx::interp::history_root();
    struct Case {
        uint16_t options;
        std::vector<std::string> lines;
    };
    for (const Case& c : {
             Case{0, {"A% = 1", "CALL P()", "   Called: SUB P() . . .", "END"}},
             Case{0x80, {"A% = 1", "CALL P()", "   Called: SUB P() . . .", "REM done", "END"}},
             Case{0x20, {"A% = 1", "CALL P()", "   Called: SUB P()", " B% = 5", " END SUB", "END"}},
             Case{0x40, {"   Called: SUB P() . . ."}},
         })
        EXPECT_EQ(texts(history_lines(root, c.options)), c.lines) << c.options;
    // The single child is the call to P; its own listing opens with the SUB header and its
    // statements indented one space.
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(texts(history_lines(root->children[0].get(), 0)),
              (std::vector<std::string>{"SUB P()", " B% = 5", " END SUB"}));
    CLOSEPROGRAM(program);
    // Closing the program empties the history root.
    EXPECT_TRUE(qx::interp::history_root()->entries.empty());
}

// Three hundred calls to P overflow the history budget: the used amount stays within
// kHistoryBudget, the oldest call listed is marked Incomplete, and the last two statements are
// still listed.
TEST_F(Debugger, PastTheBudgetTheOldestFinishedCallsAreIncomplete) {
    using qx::interp::history_lines;
    SHOWDEBUGWINDOW(0, 0);
    uint16_t code = 0;
    PROGRAMRECORD* program = run_kept(
        {"FOR I% = 1 TO 300", "CALL P()", "NEXT I%", "END", "SUB P()", "B% = 5", "B% = 6", "END SUB"}, &code);
    ASSERT_EQ(code, ERR_STOP);
    EXPECT_LE(qx::interp::history_used(), qx::interp::kHistoryBudget);
    const std::vector<std::string> calls = texts(history_lines(qx::interp::history_root(), 0x40));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "   Called: SUB P() (Incomplete) . . .");
    // The newest statements are kept.
    const std::vector<std::string> lines = texts(history_lines(qx::interp::history_root(), 0));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "NEXT I%");
    EXPECT_EQ(lines.back(), "END");
    CLOSEPROGRAM(program);
}

// The option word starts as 1 from PREFS.debug; after the trace toggle and the close it has been
// written back as 9, and a new window reads the trace bit from it again.
TEST_F(Debugger, TheOptionsAreKeptInTheDebugSetting) {
    PREFS.debug = 1;
    SHOWDEBUGWINDOW(0, 0);
    EXPECT_EQ(qx::interp::debugger_options(), 1u);
    SendMessage(qx::interp::debugger_window(), WM_COMMAND, qx::interp::DBC_TRACE, 0);
    CLOSEDEBUGWINDOW();
    EXPECT_EQ(PREFS.debug, 9u);
    SHOWDEBUGWINDOW(0, 0);
    EXPECT_EQ(qx::interp::debugger_options() & qx::interp::DBO_TRACE, qx::interp::DBO_TRACE);
}

// What the editor showed at each stop, and where the caret goes next.
struct Stops {
    std::vector<std::string> seen;  // "line:from-to" of the selection
    std::vector<std::string> levels;  // at the last stop: each level's name and variables
    std::vector<int> moves;         // the caret's line for each stop (-1: stays), then Statement
};
// Set up by each test that arms at_stop, and filled by at_stop during the run.
Stops g_stops;
// Id of the pending at_stop timer, so that the test can kill it once the run returns.
UINT g_timer = 0;

// A one-shot timer callback that fires while the program is stopped. It records the editor's
// selection and each level's variables, moves the caret if asked, arms the next timer, and then
// sends Statement, or Stop once the moves run out.
void at_stop(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    const TEXTBLOCK* b = qx::editors::text_block();
    // When the editor has no buffer, the entry is "none".
    g_stops.seen.push_back(b->buffer ? std::to_string(b->start_number) + ":" + std::to_string(b->start_column) + "-" +
                                           std::to_string(b->end_column)
                                     : "none");
    const size_t n = g_stops.seen.size() - 1;
    // The level list is rebuilt at every stop, so after the run it holds only the last stop.
    g_stops.levels.clear();
    for (size_t i = 0; i < qx::interp::debugger_level_count(); ++i) {
        std::string text = qx::interp::debugger_level_name(i);
        LISTHEAD* vars = qx::interp::debugger_level_variables(i);
        for (LISTNODE* v = vars ? vars->first : nullptr; v; v = v->next) {
            const VARRECORD* var = reinterpret_cast<const VARRECORD*>(v);
            // System variables are skipped, so only the program's own variables are listed.
            if (var->flags & VAR_SYSTEM) continue;
            // The value is read as a 16-bit integer, which fits the % variables that these tests
            // use.
            text += std::string(" ") + var->name + "=" + std::to_string(var->value.v.i16);
        }
        g_stops.levels.push_back(text);
    }
    if (n < g_stops.moves.size() && g_stops.moves[n] >= 0) {
        EDITVIEW* view = qx::editors::edit_view();
        view->caret_row = uint32_t(g_stops.moves[n]) - view->top_number;
    }
    const uint16_t command = n < g_stops.moves.size() ? qx::interp::DBC_STATEMENT : qx::interp::DBC_STOP;
    // The next timer is armed before the command is sent, so that one is already pending when the
    // next stop comes.
    g_timer = SetTimer(nullptr, 0, 50, at_stop);
    SendMessage(qx::interp::debugger_window(), WM_COMMAND, command, 0);
}

TEST_F(Debugger, TheEditorShowsTheStatementAndACaretMovedSkipsOrRunsToItsLine) {
    struct Case {
        bool skips;
        std::vector<std::string> seen;
        const char* output;
    };
    // Stopped at A% = 1, the caret goes to the last line.
    for (const Case& c : {Case{false, {"1:1-7", "3:1-16"}, "A0B0\n"}, Case{true, {"1:1-7", "3:1-16"}, "A3B2\n"}}) {
        qx::interp::reset_debugger();
        PREFS.debug = uint16_t(qx::interp::DBO_EDITWINDOW | (c.skips ? qx::interp::DBO_SKIPS : 0));
        SHOWDEBUGWINDOW(0, 0);
        g_stops = Stops{{}, {}, {3}};
        g_timer = SetTimer(nullptr, 0, 50, at_stop);
        uint16_t code = 0;
        PROGRAMRECORD* program = run_kept({"DEBUG", "A% = 1: B% = 2", "A% = 3", "? \"A\";A%;\"B\";B%"}, &code, true);
        // The timer armed at the last stop may still be pending after the run, so it is killed
        // here.
        KillTimer(nullptr, g_timer);
        EXPECT_EQ(code, ERR_STOP) << c.skips;
        EXPECT_EQ(g_stops.seen, c.seen) << c.skips;
        qx::editors::reset_editor();
        CLOSEPROGRAM(program);
        EXPECT_EQ(interptest::run_command("? \"A\";A%;\"B\";B%").output, c.output) << c.skips;
        // The variables are cleared so that the next pass starts with A% and B% at zero.
        interptest::run_command("CLEAR");
    }
}

TEST_F(Debugger, ShowProcedureSourceHighlightsTheProcedureLine) {
    uint16_t code = 0;
    PROGRAMRECORD* program = run_kept({"CALL Q()", "END", "SUB Q()", "END SUB"}, &code);
    ASSERT_EQ(code, ERR_STOP);
    EXPECT_EQ(SHOWPROCEDURESOURCE("NOSUCH"), 1u);
    EXPECT_EQ(SHOWPROCEDURESOURCE("Q"), 0u);
    EXPECT_TRUE(qx::editors::editor_window());
    const TEXTBLOCK* b = qx::editors::text_block();
    EXPECT_EQ(b->start_number, 2u);
    EXPECT_EQ(b->start_column, 0u);
    EXPECT_EQ(b->end_column, 7u);
    qx::editors::reset_editor();
    CLOSEPROGRAM(program);
}

// With tracing on, four steps and a Stop make five stops. The last one comes after Z% = 3 has run,
// so each level, from GLOBAL through the empty LOCAL to P and Q, shows its variables.
TEST_F(Debugger, VariablesListsTheLocalsOfEveryLevel) {
    PREFS.debug = qx::interp::DBO_TRACE;
    SHOWDEBUGWINDOW(0, 0);
    g_stops = Stops{{}, {}, {-1, -1, -1, -1}};  // four steps, then Continue
    g_timer = SetTimer(nullptr, 0, 50, at_stop);
    uint16_t code = 0;
    PROGRAMRECORD* program = run_kept({"DEBUG", "X% = 1", "CALL P(5)", "END", "SUB P(N%)", "CALL Q(N% + 1)", "END SUB",
                                       "SUB Q(M%)", "Z% = 3", "END SUB"},
                                      &code);
    KillTimer(nullptr, g_timer);
    EXPECT_EQ(code, ERR_STOP);
    ASSERT_EQ(g_stops.seen.size(), 5u);
    EXPECT_EQ(g_stops.levels, (std::vector<std::string>{"GLOBAL X%=1", "LOCAL", "P N%=5", "Q M%=6 Z%=3"}));
    CLOSEPROGRAM(program);
}

TEST_F(Debugger, VariablesListsSmallArraysByElementAndLargeOnesByDimensions) {
    // S% with four elements is listed element by element; BIG#% at 21 by 5 is listed as one line
    // of its dimensions.
    interptest::Ran ran = interptest::run_command("DIM S%(3): S%(1) = 7: DIM BIG#%(20, 4): T$ = \"hi\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    SHOWDEBUGWINDOW(0, 0);
    HWND w = QXCREATEDIALOG(16061, qx::interp::debugger_window(), qx::interp::variables_procedure);
    ASSERT_TRUE(w);
    // Control 101 is the variable list that is read here.
    HWND list = GetDlgItem(w, 101);
    std::vector<std::string> lines;
    for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
        char text[256] = {};
        SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        lines.push_back(text);
    }
    for (const char* want : {"S%(0) = 0", "S%(1) = 7", "S%(2) = 0", "BIG#%(20,4) Indexed ' Real", "T$ = \"hi\""})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << " in " << testing::PrintToString(lines);
    // Set on an element stores into it.
    const int at = int(std::find(lines.begin(), lines.end(), "S%(2) = 0") - lines.begin());
    SendMessage(list, LB_SETCURSEL, WPARAM(at), 0);
    // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand for the
    // dialog to take up the element.
    SendMessage(w, WM_COMMAND, MAKEWPARAM(101, LBN_SELCHANGE), LPARAM(list));
    SetDlgItemText(w, 103, "40 + 2");
    // Command 104 sets the selected element from the text in control 103; "40 + 2" is evaluated
    // and stored as 42.
    SendMessage(w, WM_COMMAND, 104, 0);
    DestroyWindow(w);
    EXPECT_EQ(interptest::run_command("? S%(2)").output, "42\n");
}

TEST_F(Debugger, TheProgramEditorsDebugCommandOpensTheWindowAndLeaves) {
    qx::editors::show_in_editor(qx::interp::g_run.program, true);
    ASSERT_TRUE(qx::editors::editor_window());
    EXPECT_EQ(TXMENUCOMMAND(5248), 26u);
    EXPECT_TRUE(qx::interp::debugger_open());
    qx::editors::reset_editor();
}

// What the List Array window shows: its title and rows, plane by plane.
std::vector<std::string> g_planes;

// The timer fires while the List Array window is modal, inside the SendMessage of command 107. It
// reads the title and rows three times, pressing Next Plane after each read, and appends " >"
// while that button is enabled.
void read_list_array(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    HWND w = GetActiveWindow();
    // The test's array has two planes, so the third read shows the last plane again, with Next
    // Plane disabled.
    for (int plane = 0; plane < 3; ++plane) {
        char title[80] = {};
        GetDlgItemText(w, 104, title, sizeof title);
        std::string text = title;
        HWND list = GetDlgItem(w, 101);
        for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
            char row[80] = {};
            SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(row));
            text += std::string(" | ") + row;
        }
        text += IsWindowEnabled(GetDlgItem(w, 103)) ? " >" : "";
        g_planes.push_back(text);
        SendMessage(w, WM_COMMAND, 103, 0);  // Next Plane
    }
    // Cancel closes the window, which lets the List Array command at 431 return.
    SendMessage(w, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Debugger, ListArrayShowsAThreeDimensionalArrayAPlaneAtATime) {
    // Each plane fixes the third index and lists the first: plane 0 shows C%%(0,0,0) and
    // C%%(1,0,0), and plane 1 holds the 5.
    interptest::Ran ran = interptest::run_command("DIM C%%(1, 0, 1): C%%(1, 0, 1) = 5");
    ASSERT_EQ(ran.code, 0) << ran.text;
    SHOWDEBUGWINDOW(0, 0);
    HWND w = QXCREATEDIALOG(16061, qx::interp::debugger_window(), qx::interp::variables_procedure);
    ASSERT_TRUE(w);
    HWND list = GetDlgItem(w, 101);
    int at = -1;
    for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
        char text[256] = {};
        SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        // rfind at position 0 tests for a prefix; the last matching row is kept.
        if (std::string(text).rfind("C%%(", 0) == 0) at = i;
    }
    ASSERT_GE(at, 0);
    SendMessage(list, LB_SETCURSEL, WPARAM(at), 0);
    SendMessage(w, WM_COMMAND, MAKEWPARAM(101, LBN_SELCHANGE), LPARAM(list));
    g_planes.clear();
    g_timer = SetTimer(nullptr, 0, 50, read_list_array);
    SendMessage(w, WM_COMMAND, 107, 0);  // List Array
    KillTimer(nullptr, g_timer);
    DestroyWindow(w);
    EXPECT_EQ(g_planes, (std::vector<std::string>{"C%%(I,J):  Plane(0) | C%%(0,0,0) = 0 | C%%(1,0,0) = 0 >",
                                                  "C%%(I,J):  Plane(1) | C%%(0,0,1) = 0 | C%%(1,0,1) = 5",
                                                  "C%%(I,J):  Plane(1) | C%%(0,0,1) = 0 | C%%(1,0,1) = 5"}));
}

// The counts show that a line's first statement is not among its starts: "A% = 1: B% = 2" gives 1.
// The colon inside the quoted "a:b" starts nothing, and THEN and ELSE each begin a statement.
TEST_F(Debugger, StatementsOfALineAreFoundByTheirStarts) {
    struct Case {
        const char* line;
        unsigned index;
        const char* statement;
        unsigned starts;  // in the whole line
    };
    for (const Case& c : {Case{"A% = 1: B% = 2", 1, "B% = 2", 1}, Case{"? \"a:b\": C% = 1", 1, "C% = 1", 1},
                          Case{"IF A% THEN B% = 1 ELSE B% = 2", 1, "B% = 1", 2},
                          Case{"IF A% THEN B% = 1 ELSE B% = 2", 2, "B% = 2", 2},
                          Case{"IF A% GOTO 10", 1, "GOTO 10", 1}, Case{"IF A% THEN GOTO 10", 1, "GOTO 10", 1},
                          Case{"IF A% THEN GOTO 10: C% = 1", 2, "C% = 1", 2}}) {
        std::vector<char> crunched(std::strlen(c.line) * 2 + 2);
        CBCRUNCH(c.line, crunched.data(), 1);
        EXPECT_EQ(qx::interp::statement_text(crunched.data(), c.index), c.statement) << c.line << " " << c.index;
        // The end is the crunched line's first NUL byte.
        const char* end = crunched.data() + std::strlen(crunched.data());
        EXPECT_EQ(qx::interp::count_statement_starts(crunched.data(), end), c.starts) << c.line;
    }
}

}  // namespace
