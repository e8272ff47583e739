// The file dialogs on a desktop: the Field Selection dialog of OPEN FIELDS
// ... ASK taken by the keys and the mouse; a new database file made, opened
// and changed through the File menu.
#include <csignal>
#include <filesystem>

#include "desktop_support.h"

namespace desktop {

namespace {

// Buttons of the Field Selection dialog on the frame's screen.
constexpr int kDeleteX = 483, kDeleteY = 407;
constexpr int kOkX = 684, kOkY = 326;

std::string click_at(int x, int y) {
    return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
}

// Places on the frame's screen: the box shown at a start without a program,
// the Add and Save buttons of the File Definition dialog.
constexpr int kBoxOkX = 515, kBoxOkY = 352;
constexpr int kAddX = 301, kAddY = 459;
constexpr int kSaveX = 720, kSaveY = 264;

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

// File > New > File... asks for the name, the File Definition dialog takes
// a field (Add clicked, its name typed) and Save (clicked) makes the file;
// F3 opens the definition again, a second field is added, made a Long
// Integer by the keys and saved. (A
// button clicked takes the focus before its request shows; a mnemonic
// leaves that to the key's timing, so the pictures click.) A program
// run afterwards finds both fields in the file.
TEST_F(DesktopTest, ANewFileIsDefinedAndChangedThroughTheFileMenu) {
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "start"));
    ASSERT_TRUE(xdo(x(), click_at(kBoxOkX, kBoxOkY)));
    ASSERT_TRUE(shows(x(), "idle"));
    ASSERT_TRUE(xdo(x(), "key alt+f n f"));
    ASSERT_TRUE(shows(x(), "newfile-request"));
    ASSERT_TRUE(xdo(x(), "type PEOPLE"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "newfile-definition"));
    ASSERT_TRUE(xdo(x(), click_at(kAddX, kAddY)));
    ASSERT_TRUE(shows(x(), "newfile-add"));
    ASSERT_TRUE(xdo(x(), "type Who"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "newfile-field"));
    ASSERT_TRUE(xdo(x(), click_at(kSaveX, kSaveY)));
    ASSERT_TRUE(shows(x(), "newfile-made"));
    ASSERT_TRUE(xdo(x(), "key F3"));
    ASSERT_TRUE(shows(x(), "newfile-modify"));
    ASSERT_TRUE(xdo(x(), click_at(kAddX, kAddY)));
    ASSERT_TRUE(shows(x(), "newfile-add2"));
    ASSERT_TRUE(xdo(x(), "type Age"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "newfile-field2"));
    // Alt+T reaches the Data Type box; the arrow keys move to Long Integer,
    // which counts once Space confirms it.
    ASSERT_TRUE(xdo(x(), "key alt+t Down Down Down"));
    ASSERT_TRUE(shows(x(), "newfile-type-moved"));
    ASSERT_TRUE(xdo(x(), "key space"));
    ASSERT_TRUE(shows(x(), "newfile-type-confirmed"));
    ASSERT_TRUE(xdo(x(), click_at(kSaveX, kSaveY)));
    ASSERT_TRUE(shows(x(), "newfile-changed"));
    end_with(qx, SIGTERM);

    write("CHK.QXP", "OPEN FILE \"PEOPLE\"\n? FIELDINFO$(\"Who\", 0)\n? FIELDINFO$(\"Age\", 0)\n");
    Process check = start({"CHK.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(check.wait(60000), 0) << check.err();
    EXPECT_EQ(check.out(), "TXT\nNML\n") << check.err();
}

}  // namespace desktop
