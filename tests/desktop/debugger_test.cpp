// The Debug Program window used by the keyboard and the mouse: DEBUG stops
// the program at its next statement, Alt+S steps one statement, a click on
// Continue runs the rest.
#include <csignal>

#include "desktop_support.h"

namespace desktop {

namespace {

struct At {
    int x, y;
};
constexpr At kContinue{210, 132};  // the Stop / Continue button of the window

std::string click(At a) {
    return "mousemove " + std::to_string(a.x) + " " + std::to_string(a.y) + " click 1";
}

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

}  // namespace desktop
