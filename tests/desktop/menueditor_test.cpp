// The menu editor on a desktop: opened by a program on the current bar,
// an item clicked open, a submenu item cut by its keys and the bar saved
// under a new name.
#include <csignal>
#include <filesystem>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

std::string click(int x, int y) {
    return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
}

}  // namespace

TEST_F(DesktopTest, TheMenuEditorEditsTheBarByMouseAndKeys) {
    write("MENUED.QXP", "CALL ModifyMenu()\n");
    Process qx = start({"MENUED.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "menued-open"));
    // A click on Edit selects it and opens its menu; Down enters it and
    // selects Cut, which Ctrl+X cuts.
    ASSERT_TRUE(xdo(x(), click(108, 134)));
    ASSERT_TRUE(shows(x(), "menued-edit-open"));
    ASSERT_TRUE(xdo(x(), "key Down"));
    ASSERT_TRUE(xdo(x(), "key ctrl+x"));
    ASSERT_TRUE(shows(x(), "menued-cut"));
    // Saved under a name the request asks for.
    ASSERT_TRUE(xdo(x(), "key ctrl+s"));
    ASSERT_TRUE(shows(x(), "menued-name"));
    ASSERT_TRUE(xdo(x(), "type MNDESK"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "menued-saved"));
    EXPECT_NE(read("MNDESK.QXP").find("MenuBars(\"MNDESK\")"), std::string::npos);
    end_with(qx, SIGTERM);
}

// An item held down becomes a drag once the press timer has run; dropped
// between two items of the bar it moves there.
TEST_F(DesktopTest, TheMenuEditorMovesAnItemDraggedByTheMouse) {
    write("MENUED.QXP", "CALL ModifyMenu()\n");
    Process qx = start({"MENUED.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "menued-open"));
    ASSERT_TRUE(xdo(x(), "mousemove 172 134 mousedown 1"));
    // The held item is selected when the drag starts.
    ASSERT_TRUE(shows(x(), "menued-drag-held"));
    ASSERT_TRUE(xdo(x(), "mousemove 250 134 mousemove 380 134"));
    ASSERT_TRUE(shows(x(), "menued-drag-over"));
    ASSERT_TRUE(xdo(x(), "mouseup 1"));
    ASSERT_TRUE(shows(x(), "menued-dropped"));
    ASSERT_TRUE(xdo(x(), "key ctrl+s"));
    ASSERT_TRUE(shows(x(), "menued-drag-name"));
    ASSERT_TRUE(xdo(x(), "type MNDRAG"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(file_holds("MNDRAG.QXP", "MenuBars(\"MNDRAG\")"));
    // View now comes after Utilities.
    const std::string text = read("MNDRAG.QXP");
    const size_t view = text.find("&View"), utilities = text.find("&Utilities");
    ASSERT_NE(view, std::string::npos);
    ASSERT_NE(utilities, std::string::npos);
    EXPECT_LT(utilities, view);
    end_with(qx, SIGTERM);
}

}  // namespace desktop
