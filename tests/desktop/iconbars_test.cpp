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

}  // namespace desktop
