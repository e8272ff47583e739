// A report laid out on a report form, shown in the report output window:
// its pages are turned and the window zoomed and closed by keyboard and
// mouse while the program waits.
#include <csignal>
#include <cstring>

#include "desktop_support.h"
#include "form_builder.h"
#include "qx/form.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace desktop {

namespace {

// Writes the report form CUSTR.QXV: "F_SELECT", a band of the customer's
// name and town, 0.3 inch high.
void write_report_form(const char* path) {
    FormBuilder b("CUSTR");
    ASSERT_TRUE(b.ok());
    SETPAGENAME(b.page, "F_SELECT");
    SETPAGESIZE(b.ctx, b.page, 7000, 300);
    b.add_text_box("Who", "CUST", 200, 20, 1800);
    b.add_text_box("Town", "CUST", 2200, 20, 1800);
    uint16_t flags = FF_REPORT;
    FORMFLAGS(b.form, &flags, 2);
    ASSERT_EQ(b.save(path), 0);
}

}  // namespace

// Forty customers make two pages: "Next page" (its mnemonic N) shows the
// second, where it is disabled; the Zoom Form dialog opens by its
// mnemonic, shows 600 % after Apply and leaves by Cancel; Close ends the report on its last page and the
// program goes on.
TEST_F(DesktopTest, TheReportWindowTurnsItsPagesZoomsAndCloses) {
    std::string make = "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n";
    for (int i = 1; i <= 40; ++i)
        make += "BLANK FILE \"CUST\" : WHO = \"Cust" + std::to_string(i) + "\" : TOWN = \"Town" +
                std::to_string(i % 7) + "\" : STORE FILE \"CUST\"\n";
    write("MAKE.QXP", make);
    Process made = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(made.wait(60000), 0) << made.err();
    ASSERT_NO_FATAL_FAILURE(write_report_form("C:\\CUSTR.QXV"));
    write("REPWIN.QXP",
          "OPEN FILE \"CUST\"\nSELECT Who, Town REPORT USING \"CUSTR\" TO WINDOW\n"
          "OPEN \"DONE.TXT\" FOR OUTPUT : ? \"done\" : CLOSE OUTPUT\n");
    Process qx = start({"REPWIN.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "report-page1"));
    ASSERT_TRUE(xdo(x(), "key n"));
    ASSERT_TRUE(shows(x(), "report-page2"));
    ASSERT_TRUE(xdo(x(), "key z"));
    ASSERT_TRUE(shows(x(), "report-zoom"));
    // The bar's far end is 600 %, which Apply shows at once; Cancel puts
    // the page back as it was.
    ASSERT_TRUE(xdo(x(), "key End"));
    ASSERT_TRUE(xdo(x(), "key alt+a"));
    ASSERT_TRUE(shows(x(), "report-zoom600"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "report-page2"));
    ASSERT_TRUE(xdo(x(), "key c"));
    ASSERT_TRUE(file_holds("DONE.TXT", "done"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
