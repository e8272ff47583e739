// An icon bar that a program builds from objects (IconBars.Add, Icons.Add)
// is shown by SetActive, and a click on its button runs the button's
// procedure.
#include <csignal>

#include "desktop_support.h"

namespace desktop {

namespace {

constexpr const char* kProgram =
    "DIM b AS IconBar\nDIM i AS Icon\n"
    "SET b = Quaxel.IconBars.Add(\"Mine\")\nSET i = b.Icons.Add(\"AddUp\", \"Icon\")\n"
    "i.HelpText = \"Adds up\"\nb.SetActive()\n"
    "? \"Click\"\nWAIT MENU\nWAIT MENU\nEND\n"
    "SUB AddUp()\n? \"AddUp ran\"\nEND SUB\n";

}  // namespace

TEST_F(DesktopTest, AnObjectIconBarRunsItsProcedureByMouse) {
    write("ICONS.QXP", kProgram);
    Process qx = start({"ICONS.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "objicons-bar"));
    ASSERT_TRUE(xdo(x(), "mousemove 16 52 click 1"));
    ASSERT_TRUE(shows(x(), "objicons-clicked"));
    end_with(qx, SIGTERM);
}

// IBSTART.QXP of the start directory puts up its bar at start, in place of
// the built-in one; its button runs the procedure of the running program.
TEST_F(DesktopTest, TheStartIconBarIsShownAtStart) {
    write("IBSTART.QXP",
          "SUB IBSTART()\nDIM Bar AS IconBar\nDIM Btn AS IconControl\n"
          "SET Bar = IconBars.Add(\"IBSTART\", \"IconBar\")\nSET Btn = Bar.Add(\"AddUp\", \"Icon\")\n"
          "Btn.HelpText = \"Adds up\"\nEND SUB\n");
    write("P.QXP", "? \"Click\"\nWAIT MENU\nWAIT MENU\nEND\nSUB AddUp()\n? \"AddUp ran\"\nEND SUB\n");
    Process qx = start({"P.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "ibstart-bar"));
    ASSERT_TRUE(xdo(x(), "mousemove 16 52 click 1"));
    ASSERT_TRUE(shows(x(), "ibstart-clicked"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
