// The Import and Export dialogs on the desktop: Browse opens the Open File
// dialog with the format's files, by the keys and by the mouse.
#include <csignal>

#include "desktop_support.h"

namespace desktop {

namespace {

constexpr At kExportBrowse{380, 142};  // Browse beside To File in the Export dialog
constexpr At kBrowseCancel{387, 186};  // Cancel in the Open File dialog over it
constexpr At kDialogCancel{380, 222};  // Cancel in the Export dialog

}  // namespace

// File > Import by the keys: Browse (Alt+B) lists the delimited files (and
// Escape leaves it), the name typed there fills From File and names the new
// file after it, and OK imports. In File > Export the mouse clicks Browse
// beside To File, which opens the same dialog, and Cancel there and in the
// Export dialog. The imported file holds the text's lines.
TEST_F(DesktopTest, BrowseInImportAndExportOpensTheFileDialogOfTheFormat) {
    write("CUST.CSV", "Cy,Oslo\r\nDi,Rome\r\n");
    write("OTHER.TXT", "not listed\r\n");
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    ASSERT_TRUE(xdo(x(), "key alt+f i"));
    ASSERT_TRUE(shows(x(), "ie-import"));
    ASSERT_TRUE(xdo(x(), "key alt+b"));
    ASSERT_TRUE(shows(x(), "ie-import-browse"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "ie-import-escaped"));
    ASSERT_TRUE(xdo(x(), "key alt+b"));
    ASSERT_TRUE(shows(x(), "ie-import-browse-again"));
    ASSERT_TRUE(xdo(x(), "type cust.csv"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "ie-import-browsed"));
    ASSERT_TRUE(xdo(x(), "key alt+t Return"));
    ASSERT_TRUE(shows(x(), "ie-import-indexes"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "ie-import-modify"));
    ASSERT_TRUE(xdo(x(), "key n"));
    ASSERT_TRUE(shows(x(), "ie-imported"));
    ASSERT_TRUE(xdo(x(), "key alt+f e"));
    ASSERT_TRUE(shows(x(), "ie-export"));
    ASSERT_TRUE(xdo(x(), click(kExportBrowse)));
    ASSERT_TRUE(shows(x(), "ie-export-browse"));
    ASSERT_TRUE(xdo(x(), click(kBrowseCancel)));
    ASSERT_TRUE(shows(x(), "ie-export-browse-cancelled"));
    ASSERT_TRUE(xdo(x(), click(kDialogCancel)));
    ASSERT_TRUE(shows(x(), "ie-export-cancelled"));
    end_with(qx, SIGTERM);

    write("CHK.QXP", "OPEN FILE \"CUST\"\n? RECCOUNT(\"CUST\")\n");
    Process check = start({"CHK.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(check.wait(60000), 0) << check.err();
    EXPECT_EQ(check.out(), "2\n") << check.err();
}

}  // namespace desktop
