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
