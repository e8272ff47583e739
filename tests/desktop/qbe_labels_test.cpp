// The Split Files and Label Definition dialogs on a desktop, by the keys
// and the mouse.
#include <filesystem>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

std::string click(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"; }

// The condition dialog's formula box and OK button, and the OK button of
// the Split Files dialog, on the frame's screen.
constexpr int kFormulaX = 460, kFormulaY = 520;
constexpr int kFilterOkX = 668, kFilterOkY = 273;
constexpr int kSplitOkX = 643, kSplitOkY = 378;

// The Label Definition dialog: the fields NAME and CITY of its list, the
// preview's second line, OK.
constexpr int kNameX = 290, kNameY = 312, kCityX = 290, kCityY = 324;
constexpr int kLineTwoX = 430, kLineTwoY = 364;
constexpr int kLabelsOkX = 716, kLabelsOkY = 300;

}  // namespace

TEST_F(DesktopTest, SplitTakesKeysAndAClick) {
    write("MAKE.QXP",
          "CREATE \"SCUST\" : ADD \"NAME;TXT IXD;10\" : ADD \"CITY;TXT;12\" : MAKE \"SCUST\"\n"
          "BLANK : NAME = \"Smith\" : CITY = \"Oslo\" : STORE\n"
          "BLANK : NAME = \"Jones\" : CITY = \"Rome\" : STORE\n"
          "BLANK : NAME = \"Berg\" : CITY = \"Oslo\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start({"SCUST.QXF"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "split-ready"));
    ASSERT_TRUE(xdo(x(), "key alt+d p"));
    ASSERT_TRUE(shows(x(), "split-condition"));
    ASSERT_TRUE(xdo(x(), click(kFormulaX, kFormulaY)));
    ASSERT_TRUE(xdo(x(), "type 'CITY = \"Oslo\"'"));
    ASSERT_TRUE(shows(x(), "split-typed"));
    ASSERT_TRUE(xdo(x(), click(kFilterOkX, kFilterOkY)));
    ASSERT_TRUE(shows(x(), "split-dialog"));
    ASSERT_TRUE(xdo(x(), "type OSLO"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(xdo(x(), "type REST"));
    ASSERT_TRUE(xdo(x(), click(kSplitOkX, kSplitOkY)));
    // The close request queues behind the command: the program ends once
    // the files are made.
    ASSERT_TRUE(close_host_window(x()));
    ASSERT_EQ(qx.wait(60000), 0) << qx.err();
    write("COUNT.QXP", "OPEN FILE \"OSLO\" : OPEN FILE \"REST\"\n? RECCOUNT(\"OSLO\"), RECCOUNT(\"REST\")\n");
    Process count = start({"COUNT.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(count.wait(60000), 0) << count.err();
    EXPECT_EQ(count.out(), "2 1\n");
}

// SET LABELS REQUEST: a click on a field puts it in the preview's cursor
// cell, a click in the preview and the arrow keys move the cursor, the next
// field goes there, and OK ends the dialog with the layout taken.
TEST_F(DesktopTest, LabelDefinitionTakesClicksAndArrowKeys) {
    write("MAKE.QXP",
          "CREATE \"LCUST\" : ADD \"NAME;TXT IXD;10\" : ADD \"CITY;TXT;12\" : MAKE \"LCUST\"\n"
          "BLANK : NAME = \"Smith\" : CITY = \"Oslo\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    write("LAB.QXP", "OPEN FILE \"LCUST\"\nSET LABELS REQUEST\n? \"Labels set\"\nWAIT k$\n");
    Process qx = start({"LAB.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "labels-open"));
    // NAME goes to the first cell; a click on the second line's first cell
    // and Down put the cursor on the third line, where CITY goes.
    ASSERT_TRUE(xdo(x(), click(kNameX, kNameY)));
    ASSERT_TRUE(xdo(x(), click(kLineTwoX, kLineTwoY)));
    ASSERT_TRUE(xdo(x(), "key Down"));
    ASSERT_TRUE(xdo(x(), click(kCityX, kCityY)));
    ASSERT_TRUE(shows(x(), "labels-fields"));
    ASSERT_TRUE(xdo(x(), click(kLabelsOkX, kLabelsOkY)));
    ASSERT_TRUE(shows(x(), "labels-done"));
    ASSERT_TRUE(close_host_window(x()));
    qx.wait(60000);
}

// Data > Labels by the keys: a field put on the label, OK takes the Label
// Definition dialog and asks for the condition; Escape there goes back to the Label Definition
// dialog, not out of the command; Escape there ends it.
TEST_F(DesktopTest, ACancelledLabelConditionGoesBackToTheLabelsDialog) {
    write("MAKE.QXP",
          "CREATE \"LLOOP\" : ADD \"NAME;TXT IXD;10\" : MAKE \"LLOOP\"\n"
          "BLANK : NAME = \"Smith\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start({"LLOOP.QXF"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "labloop-ready"));
    ASSERT_TRUE(xdo(x(), "key alt+d l"));
    ASSERT_TRUE(xdo(x(), click(kNameX, kNameY)));
    ASSERT_TRUE(shows(x(), "labloop-dialog"));
    ASSERT_TRUE(xdo(x(), click(kLabelsOkX, kLabelsOkY)));
    ASSERT_TRUE(shows(x(), "labloop-condition"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "labloop-dialog-again"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "labloop-ended"));
    ASSERT_TRUE(close_host_window(x()));
    EXPECT_EQ(qx.wait(60000), 0) << qx.err();
}

}  // namespace desktop
