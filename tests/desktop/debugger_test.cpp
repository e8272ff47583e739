// The Debug Program window used by the keyboard and the mouse: DEBUG stops
// the program at its next statement, Alt+S steps one statement, History
// lists what ran (a double click on a call zooms into it), Variables lists
// the values and an array's elements, a click on Continue runs the rest.
#include <csignal>

#include "desktop_support.h"

namespace desktop {

namespace {

constexpr At kContinue{210, 132};  // the Stop / Continue button of the window

}  // namespace

TEST_F(DesktopTest, TheDebuggerStepsByKeyAndContinuesByClick) {
    write("DBG.QXP", "DEBUG\n? \"one\"\n? \"two\"\nWAIT k$\n");
    Process qx = start({"DBG.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "debugger-stopped"));
    ASSERT_TRUE(xdo(x(), "key alt+s"));
    ASSERT_TRUE(shows(x(), "debugger-stepped"));
    ASSERT_TRUE(xdo(x(), click(kContinue)));
    ASSERT_TRUE(shows(x(), "debugger-continued"));
    end_with(qx, SIGTERM);
}

// Program > Command chosen by the mouse while the program is stopped: the
// typed line runs at once and the program stays stopped.
TEST_F(DesktopTest, ACommandTypedWhileStoppedRunsAtOnce) {
    write("DBGCMD.QXP", "DEBUG\n? \"one\"\nWAIT k$\n");
    Process qx = start({"DBGCMD.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "debugger-stopped"));
    ASSERT_TRUE(xdo(x(), "mousemove 392 30 click 1"));
    ASSERT_TRUE(xdo(x(), "mousemove 410 50 click 1"));
    ASSERT_TRUE(xdo(x(), "type '? 6 * 7'"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "debugger-command-ran"));
    ASSERT_TRUE(xdo(x(), click(kContinue)));
    ASSERT_TRUE(shows(x(), "debugger-command-continued"));
    end_with(qx, SIGTERM);
}

TEST_F(DesktopTest, TheDebuggersHistoryAndVariablesShowWhatRan) {
    write("HIST.QXP",
          "DIM S%(20, 1): S%(3, 1) = 9\nDEBUG\nN% = 7\nCALL P()\n? \"two\"\nWAIT k$\nEND\nSUB P()\nM% = 5\n? "
          "\"in p\"\nEND SUB\n");
    Process qx = start({"HIST.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "debugger-stopped-n"));
    // Over the call: the next stop is after it.
    ASSERT_TRUE(xdo(x(), "key alt+s"));
    ASSERT_TRUE(xdo(x(), "key alt+s"));
    ASSERT_TRUE(shows(x(), "debugger-after-call"));
    ASSERT_TRUE(xdo(x(), "key alt+h"));
    ASSERT_TRUE(shows(x(), "debugger-history"));
    // A double click on the call's line shows its record.
    ASSERT_TRUE(xdo(x(), "mousemove 190 171 click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(shows(x(), "debugger-history-zoomed"));
    ASSERT_TRUE(xdo(x(), "key alt+o"));
    ASSERT_TRUE(xdo(x(), "key alt+c"));
    ASSERT_TRUE(shows(x(), "debugger-history-expanded"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(xdo(x(), "key alt+v"));
    ASSERT_TRUE(shows(x(), "debugger-variables"));
    // The array's line chosen by a click, then List Array.
    ASSERT_TRUE(xdo(x(), "mousemove 300 162 click 1"));
    ASSERT_TRUE(xdo(x(), "key alt+l"));
    ASSERT_TRUE(shows(x(), "debugger-list-array"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(xdo(x(), click(kContinue)));
    ASSERT_TRUE(shows(x(), "debugger-history-continued"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

namespace {

constexpr const char* kSteps =
    "A% = 1\n? \"T=\";0\nB% = 2\n? \"end\"\nFOR I% = 1 TO 12\n? I%\nNEXT\n";
constexpr At kFourthLine{300, 144};   // "? "end"" in the program editor
constexpr At kStatement{727, 90};     // the Statement button beside the editor

}  // namespace

// The Debug Program window opened from the program editor stands beside it
// and is worked by its keys: Tab and the Alt letters reach its controls, the
// Variables dialog is left by Esc after Set, the status line shows a
// statement whole (";" and all) and at once after a run to the caret's line,
// the History list shows whole rows, and Esc gives the editor back.
TEST_F(DesktopTest, TheDebuggerIsWorkedByItsKeysBesideTheEditor) {
    write("STEPS.QXP", kSteps);
    Process qx = start();
    ASSERT_TRUE(qx.started());
    to_idle(x());
    ASSERT_TRUE(xdo(x(), "key alt+p e"));
    ASSERT_TRUE(shows(x(), "dbgkeys-untitled"));
    ASSERT_TRUE(xdo(x(), "key alt+f o"));
    ASSERT_TRUE(shows(x(), "dbgkeys-open"));
    ASSERT_TRUE(xdo(x(), "type STEPS.QXP"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "dbgkeys-editor"));
    ASSERT_TRUE(xdo(x(), "key alt+p d"));
    ASSERT_TRUE(shows(x(), "dbgkeys-window"));
    // Tab moves on, Alt+A checks Status Line, Alt+S steps twice.
    ASSERT_TRUE(xdo(x(), "key Tab alt+a alt+s alt+s"));
    ASSERT_TRUE(shows(x(), "dbgkeys-stopped"));
    // Variables: A% chosen, Set, then Esc.
    ASSERT_TRUE(xdo(x(), "key alt+v"));
    ASSERT_TRUE(shows(x(), "dbgkeys-variables"));
    ASSERT_TRUE(xdo(x(), "key Tab Down alt+s"));
    ASSERT_TRUE(shows(x(), "dbgkeys-variables-set"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "dbgkeys-variables-left"));
    // The caret put on the fourth line, Statement runs up to it.
    ASSERT_TRUE(xdo(x(), click(kFourthLine)));
    ASSERT_TRUE(xdo(x(), click(kStatement)));
    ASSERT_TRUE(shows(x(), "dbgkeys-skipped"));
    // Continue runs the rest; the History list holds more than it shows.
    ASSERT_TRUE(xdo(x(), "key alt+o"));
    ASSERT_TRUE(shows(x(), "dbgkeys-ended"));
    ASSERT_TRUE(xdo(x(), "key alt+h"));
    ASSERT_TRUE(shows(x(), "dbgkeys-history"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "dbgkeys-history-left"));
    // Esc closes the window: the keys are the editor's again.
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "dbgkeys-closed"));
    ASSERT_TRUE(xdo(x(), "key alt+f"));
    ASSERT_TRUE(shows(x(), "dbgkeys-editor-file"));
    end_with(qx, SIGTERM);
}

// A run started by Program > Run leaves "Running program" in the status
// line while it waits (a menu opened and closed meanwhile); when it ends the
// line says "Ready" without a click.
TEST_F(DesktopTest, TheStatusLineIsReadyWhenARunEnds) {
    write("WAITS.QXP", "? \"one\"\nWAIT k$\n? \"two\"\n");
    Process qx = start();
    ASSERT_TRUE(qx.started());
    to_idle(x());
    ASSERT_TRUE(xdo(x(), move({900, 600})));
    ASSERT_TRUE(xdo(x(), "key alt+p u"));
    ASSERT_TRUE(shows(x(), "runstatus-open"));
    ASSERT_TRUE(xdo(x(), "type WAITS.QXP"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "runstatus-waiting"));
    ASSERT_TRUE(xdo(x(), "key alt+f"));
    ASSERT_TRUE(shows(x(), "runstatus-menu"));
    ASSERT_TRUE(xdo(x(), "key Escape Escape"));
    ASSERT_TRUE(shows(x(), "runstatus-running"));
    ASSERT_TRUE(xdo(x(), "key x"));
    ASSERT_TRUE(shows(x(), "runstatus-ended"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
