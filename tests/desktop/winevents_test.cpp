// A window object's OnActivate runs when the user activates its window with
// the mouse: the handler prints the window's name in it.
#include <csignal>

#include "desktop_support.h"

namespace desktop {

namespace {

constexpr const char* kProgram =
    "DIM a AS ViewWindow\nDIM b AS ViewWindow\nSET a = Quaxel.Window\n"
    "a.OnActivate = \"Came\"\nSET b = Quaxel.Windows.Add(\"Second\")\n"
    "b.Move(200, 150, 400, 250)\n? \"Click\"\nWAIT MENU\nEND\n"
    "SUB Came()\n? \"Activated \"; Me.Name\nEND SUB\n";

}  // namespace

TEST_F(DesktopTest, ClickingAWindowRunsItsOnActivate) {
    write("WINEV.QXP", kProgram);
    Process qx = start({"WINEV.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "winevents-two"));
    ASSERT_TRUE(xdo(x(), "mousemove 60 120 click 1"));
    ASSERT_TRUE(shows(x(), "winevents-activated"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
