// The File menu's form commands on the desktop: a form opened by F9 and a
// double click in its dialog, then saved under a new name through the menu.
#include <csignal>
#include <filesystem>

#include "desktop_support.h"
#include "form_builder.h"

namespace desktop {

namespace {

constexpr int kBoxOkX = 515, kBoxOkY = 352;  // the OK button of the box at the start
constexpr int kFileX = 28, kFileY = 30;      // "File" on the menu bar
constexpr int kSaveX = 40, kSaveY = 108;     // "Save" in the File menu
constexpr int kFormX = 230, kFormY = 123;    // "Form..." in the Save menu

std::string click(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"; }

}  // namespace

TEST_F(DesktopTest, AFormOpenedByF9IsSavedUnderANewNameFromTheMenu) {
    write("MAKE.QXP", "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nMAKE \"CUST\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    {
        FormBuilder b("CUST");
        ASSERT_TRUE(b.ok());
        b.add_text_box("Who", "CUST", 200, 200);
        ASSERT_EQ(b.save("C:\\CUST.QXV"), 0);
    }
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "start"));
    ASSERT_TRUE(xdo(x(), click(kBoxOkX, kBoxOkY)));
    ASSERT_TRUE(shows(x(), "idle"));
    // F9: the Open Form dialog; a double click on the form's name opens it.
    ASSERT_TRUE(xdo(x(), "key F9"));
    ASSERT_TRUE(shows(x(), "formcmds-open-dialog"));
    ASSERT_TRUE(xdo(x(), "mousemove 345 366 click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(shows(x(), "formcmds-form-open"));
    // File, Save, Form...: the Save Form As dialog with the form's name
    // selected; the name typed over it.
    ASSERT_TRUE(xdo(x(), click(kFileX, kFileY)));
    ASSERT_TRUE(shows(x(), "formcmds-file-menu"));
    ASSERT_TRUE(xdo(x(), click(kSaveX, kSaveY)));
    ASSERT_TRUE(shows(x(), "formcmds-save-menu"));
    ASSERT_TRUE(xdo(x(), click(kFormX, kFormY)));
    ASSERT_TRUE(shows(x(), "formcmds-save-dialog"));
    ASSERT_TRUE(xdo(x(), "type COPY"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "formcmds-saved"));
    EXPECT_TRUE(std::filesystem::exists(dir() / "COPY.QXV"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
