// Menus that a program builds from objects (MenuBars.Add, Menus.Add,
// Items.Add) are used by the mouse and by their shortcut keys: each choice
// of the item runs its procedure.
#include <csignal>

#include "desktop_support.h"

namespace desktop {

namespace {

constexpr const char* kProgram =
    "DIM b AS MenuBar\nDIM m AS Menu\nDIM i AS MenuItem\n"
    "SET b = Quaxel.MenuBars.Add(\"Mine\")\nSET m = b.Menus.Add(\"Sums\")\n"
    "SET i = m.Items.Add(\"Other\")\nSET i = m.Items.Add(\"Total\")\n"
    "i.Procedure = \"AddUp\"\ni.Shortcut = \"Ctrl+S\"\nb.SetActive\n"
    "? \"Choose\"\nWAIT MENU\nWAIT MENU\nWAIT MENU\nEND\n"
    "SUB AddUp()\n? \"AddUp ran\"\nEND SUB\n";

std::string click(int x, int y) {
    return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
}

}  // namespace

TEST_F(DesktopTest, AnObjectMenuRunsItsProcedureByMouseAndShortcut) {
    write("BARS.QXP", kProgram);
    Process qx = start({"BARS.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "objmenu-bar"));
    ASSERT_TRUE(xdo(x(), click(28, 30)));
    ASSERT_TRUE(shows(x(), "objmenu-open"));
    ASSERT_TRUE(xdo(x(), click(40, 68)));
    ASSERT_TRUE(shows(x(), "objmenu-mouse"));
    ASSERT_TRUE(xdo(x(), "key ctrl+s"));
    ASSERT_TRUE(shows(x(), "objmenu-key"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
