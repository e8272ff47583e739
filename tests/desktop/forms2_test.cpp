// A form with a detail block on the desktop: the master record and its
// detail rows are drawn, and the master moves by the selection bar's mouse
// buttons and by the Left and Right keys, the block's rows following it.
#include <csignal>
#include <cstring>

#include "desktop_support.h"
#include "form_builder.h"
#include "qx/form.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace desktop {

namespace {

// Writes the form ORDERS.QXV: the customer's name and town, and a block of
// three rows of the customer's orders linked by the customer number.
void write_orders_form(const char* path) {
    FormBuilder b("ORDERS");
    ASSERT_TRUE(b.ok());
    b.add_text_box("Who", "CUST", 200, 200);
    b.add_text_box("Town", "CUST", 1800, 200);
    DATAOBJECT* item = b.add_text_box("Item", "ORDERS", 200, 700);
    DETAILBLOCK* block = nullptr;
    ASSERT_EQ(CREATEDB(b.ctx, b.page, &block, "ORD"), 0);
    ASSERT_EQ(ADDDBOBJ(b.ctx, block, item), 0);
    ASSERT_EQ(SETDBROWS(b.ctx, block, 3), 0);
    ASSERT_EQ(SETDBROWOFFSET(b.ctx, block, 300), 0);
    struct Feed {
        uint16_t block;
        bool given;
    } feed{block->number, false};
    SETLINKS(
        b.form, nullptr,
        [](FILELINK* l, void* host) -> uint16_t {
            auto* f = static_cast<Feed*>(host);
            if (f->given) return 18;
            f->given = true;
            std::strcpy(l->field1, "No");
            std::strcpy(l->file1, "CUST");
            l->block1 = 0;
            std::strcpy(l->field2, "Cno");
            std::strcpy(l->file2, "ORDERS");
            l->block2 = f->block;
            return 0;
        },
        &feed);
    ASSERT_EQ(b.save(path), 0);
}

}  // namespace

// The form opened at start shows the first customer with its three orders
// (the link index keeps equal keys newest first); the Next button of the
// selection bar shows the second with its two, the third row empty.
TEST_F(DesktopTest, AFormShowsTheMasterAndItsDetailRowsAndMovesByTheMouse) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nADD \"NO;NUM IXD;999\"\nMAKE \"CUST\"\n"
          "CREATE \"ORDERS\"\nADD \"CNO;NUM IXD;999\"\nADD \"ITEM;TXT;12\"\nMAKE \"ORDERS\"\n"
          "BLANK FILE \"CUST\" : WHO = \"Cy\" : TOWN = \"Oslo\" : NO = 1 : STORE FILE \"CUST\"\n"
          "BLANK FILE \"CUST\" : WHO = \"Di\" : TOWN = \"Rome\" : NO = 2 : STORE FILE \"CUST\"\n"
          "BLANK FILE \"CUST\" : WHO = \"Ed\" : TOWN = \"Lima\" : NO = 3 : STORE FILE \"CUST\"\n"
          "BLANK FILE \"ORDERS\" : CNO = 1 : ITEM = \"Apples\" : STORE FILE \"ORDERS\"\n"
          "BLANK FILE \"ORDERS\" : CNO = 1 : ITEM = \"Pears\" : STORE FILE \"ORDERS\"\n"
          "BLANK FILE \"ORDERS\" : CNO = 1 : ITEM = \"Plums\" : STORE FILE \"ORDERS\"\n"
          "BLANK FILE \"ORDERS\" : CNO = 2 : ITEM = \"Figs\" : STORE FILE \"ORDERS\"\n"
          "BLANK FILE \"ORDERS\" : CNO = 2 : ITEM = \"Limes\" : STORE FILE \"ORDERS\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    // The test's folder is drive C: of the platform here too.
    ASSERT_NO_FATAL_FAILURE(write_orders_form("C:\\ORDERS.QXV"));
    Process qx = start({"ORDERS.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "form-first"));
    ASSERT_TRUE(xdo(x(), "mousemove 201 731 click 1"));
    ASSERT_TRUE(shows(x(), "form-second"));
    // The keys move the master as the buttons do: Left back to the first,
    // Right on to the second again.
    ASSERT_TRUE(xdo(x(), "mousemove 600 300 key Left"));
    ASSERT_TRUE(shows(x(), "form-first-by-key"));
    ASSERT_TRUE(xdo(x(), "key Right"));
    ASSERT_TRUE(shows(x(), "form-second"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
