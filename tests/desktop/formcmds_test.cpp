// The File menu's form commands on the desktop: a form opened by F9 and a
// double click in its dialog, then saved under a new name through the menu;
// a form opened over the file its window has open already.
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
constexpr int kOpenX = 40, kOpenY = 72;      // "Open" in the File menu
constexpr int kOpenFormX = 230, kOpenFormY = 87;  // "Form..." in the Open menu
// A double click on the first name of the Open Form dialog's list.
constexpr const char* kDoubleClickForm = "mousemove 345 366 click --repeat 2 --delay 80 1";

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
    ASSERT_TRUE(xdo(x(), kDoubleClickForm));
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

// A form whose file its window has open already. File > Open > File...
// opens CUST by the keys. File > Open > Form... by the mouse, New Window
// left checked, and a double click on the form's name: the form's new
// window would open CUST again for itself alone (as the form was saved),
// which the copy in the first window refuses; once the box is closed the
// status line is back to the idle text. F9 again, New Window unchecked by
// its mnemonic and a double click: the form opens in the same window over
// the file open there.
TEST_F(DesktopTest, AFormOpensOverTheFileItsWindowHasOpen) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT IXD;12\"\nMAKE \"CUST\"\nBLANK : WHO = \"Cy\" : STORE\n"
          "CREATE FORM \"CUSTF\", 400, 300\nADD FORM 6, 10, 10, 100, 20, WHO\nSAVE FORM \"CUSTF\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    ASSERT_TRUE(xdo(x(), "key ctrl+o"));
    ASSERT_TRUE(xdo(x(), "type cust.qxf"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "formcmds-file-access"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "formcmds-file-opened"));
    ASSERT_TRUE(xdo(x(), click(kFileX, kFileY)));
    ASSERT_TRUE(xdo(x(), click(kOpenX, kOpenY)));
    ASSERT_TRUE(xdo(x(), click(kOpenFormX, kOpenFormY)));
    ASSERT_TRUE(shows(x(), "formcmds-open-form-over-file"));
    ASSERT_TRUE(xdo(x(), kDoubleClickForm));
    ASSERT_TRUE(shows(x(), "formcmds-form-refused"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "formcmds-form-refused-closed"));
    ASSERT_TRUE(xdo(x(), "key F9"));
    ASSERT_TRUE(shows(x(), "formcmds-open-form-over-file"));
    ASSERT_TRUE(xdo(x(), "key alt+w"));
    ASSERT_TRUE(shows(x(), "formcmds-open-form-same-window"));
    ASSERT_TRUE(xdo(x(), kDoubleClickForm));
    ASSERT_TRUE(shows(x(), "formcmds-form-over-file"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
