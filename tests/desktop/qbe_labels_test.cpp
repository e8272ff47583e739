// The Split Files dialog on a desktop: the Split command taken from the
// Data menu by the keys, its condition typed, the names typed and OK
// clicked; the two files hold the records that do and do not satisfy it.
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

}  // namespace desktop
