// A report laid out on a report form, shown in the report output window:
// its pages are turned and the window zoomed and closed by keyboard and
// mouse while the program waits.
#include <csignal>
#include <cstring>

#include "desktop_support.h"
#include "qx/form.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace desktop {

namespace {

// Writes the report form CUSTR.QXV: "F_SELECT", a band of the customer's
// name and town, 0.3 inch high.
void write_report_form(const char* path) {
    SUBHEAP heap = 0;
    ASSERT_EQ(SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL), 0);
    FORMCONTEXT* ctx = GETFORMCONTEXT(nullptr, heap);
    ASSERT_NE(ctx, nullptr);
    SETFORMASPECT(ctx, 96, 96);
    FONTLISTENTRY font{};
    std::strcpy(font.face, "Arial");
    font.pitch_family = 0x22;
    SETFORMFONT(ctx, nullptr, &font, 10);
    FORMRECORD* form = nullptr;
    auto files = [](FORMRECORD* f, FORMHEAD* object, uint16_t, const char*, LISTHEAD* list, uint16_t query) -> uint16_t {
        if ((query != 3 && query != 4) || !object || !list) return 0;
        char name[40] = {};
        if (DATAFILE(f, static_cast<DATAOBJECT*>(object), name, 1) || !name[0]) return 0;
        LISTNODE* n = nullptr;
        const uint16_t e = LISTADDNODE(list, name, list->last, &n);
        return e == LIST_DUPLICATE || e == 1001 ? 0 : e;
    };
    ASSERT_EQ(CREATEFORM(ctx, 0, 0, files, 0, &form, "CUSTR"), 0);
    auto* page = static_cast<PAGERECORD*>(form->page);
    SETPAGENAME(page, "F_SELECT");
    SETPAGESIZE(ctx, page, 7000, 300);
    auto add = [&](const char* field, int16_t x) {
        ADDOBJPARAMS p{field, uint16_t(-1), 0, nullptr};
        EXPECT_EQ(ADDOBJECT(ctx, page, FT_TEXTBOX, x, 20, 1800, 250, &p, nullptr), 0);
        char name[40];
        std::strcpy(name, "CUST");
        EXPECT_EQ(DATAFILE(form, static_cast<DATAOBJECT*>(p.object), name, 2), 0);
    };
    add("Who", 200);
    add("Town", 2200);
    uint16_t flags = FF_REPORT;
    FORMFLAGS(form, &flags, 2);
    uint16_t file_flags = 0;
    ASSERT_EQ(SETFORMFILES(
                  form,
                  [](const char*, char* buffer, uint16_t* flags, uint16_t, void* host) -> uint16_t {
                      buffer[0] = 0;
                      *flags = *static_cast<uint16_t*>(host);
                      return 0;
                  },
                  &file_flags),
              0);
    ASSERT_EQ(SAVEFORM(ctx, form, path, nullptr, 0), 0);
    DROPFORM(ctx, form);
    RELEASEFORMCONTEXT(ctx);
    SUBHEAPDESTROY(heap);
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
