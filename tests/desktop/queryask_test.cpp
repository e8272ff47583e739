// The ASK forms of a query SELECT on a desktop: the condition typed into the
// formula builder and confirmed by a click, the destination chosen by its
// key and the file name typed into the Save dialog.
#include <csignal>
#include <filesystem>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

std::string click(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"; }

// The formula builder's Formula box and OK button on the frame's screen.
constexpr int kFormulaX = 460, kFormulaY = 520;
constexpr int kBuilderOkX = 668, kBuilderOkY = 273;

}  // namespace

TEST_F(DesktopTest, QueryAskTakesAConditionADestinationAndAName) {
    write("MAKE.QXP",
          "CREATE \"ORD\" : ADD \"Cust;TXT;8\" : ADD \"City;TXT;8\" : ADD \"Amount;NUM;9999\" : MAKE \"ORD\"\n"
          "BLANK : Cust = \"Kari\" : City = \"Oslo\" : Amount = 120 : STORE\n"
          "BLANK : Cust = \"Bob\" : City = \"Oslo\" : Amount = 75 : STORE\n"
          "BLANK : Cust = \"Ann\" : City = \"Lima\" : Amount = 300 : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    write("ASK.QXP", "OPEN FILE \"ORD\"\nSELECT Cust, Amount WHERE ASK TO ASK\nWAIT k$\n");
    Process qx = start({"ASK.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "queryask-builder"));
    ASSERT_TRUE(xdo(x(), click(kFormulaX, kFormulaY)));
    ASSERT_TRUE(xdo(x(), "type 'Amount > 100'"));
    ASSERT_TRUE(shows(x(), "queryask-typed"));
    ASSERT_TRUE(xdo(x(), click(kBuilderOkX, kBuilderOkY)));
    ASSERT_TRUE(shows(x(), "queryask-destination"));
    ASSERT_TRUE(xdo(x(), "key alt+k Return"));
    ASSERT_TRUE(shows(x(), "queryask-name"));
    ASSERT_TRUE(xdo(x(), "type R.TXT"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(file_holds("R.TXT", "Cust     Amount\r\n\r\nKari      120  \r\nAnn       300  \r\n"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
