// The file dialogs on a desktop: the Field Selection dialog of OPEN FIELDS
// ... ASK taken by the keys and the mouse.
#include <csignal>
#include <filesystem>

#include "desktop_support.h"

namespace desktop {

namespace {

// Buttons of the Field Selection dialog on the frame's screen.
constexpr int kDeleteX = 483, kDeleteY = 407;
constexpr int kOkX = 684, kOkY = 326;

}  // namespace

// Alt+A inserts every field after the one selected, a click on Delete takes
// the last line away and a click on OK confirms: the program goes on with
// the fields chosen, in their order.
TEST_F(DesktopTest, FieldSelectionTakesKeysAndClicks) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT IXD;10\"\nADD \"CITY;TXT;12\"\nADD \"AGE;NUM;999\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Cy\" : CITY = \"Oslo\" : AGE = 31 : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    write("SEL.QXP", "OPEN FILE \"CUST\"\nOPEN FIELDS AGE ASK\n? \"Chosen\"\nWAIT k$\n");
    Process qx = start({"SEL.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "fieldsel-open"));
    ASSERT_TRUE(xdo(x(), "key alt+a"));
    ASSERT_TRUE(shows(x(), "fieldsel-all"));
    ASSERT_TRUE(
        xdo(x(), "mousemove " + std::to_string(kDeleteX) + " " + std::to_string(kDeleteY) + " click 1"));
    ASSERT_TRUE(shows(x(), "fieldsel-deleted"));
    ASSERT_TRUE(xdo(x(), "mousemove " + std::to_string(kOkX) + " " + std::to_string(kOkY) + " click 1"));
    ASSERT_TRUE(shows(x(), "fieldsel-done"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
