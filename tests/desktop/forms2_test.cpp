// A form with a detail block on the desktop: the master record and its
// detail rows are drawn, and the master moves by the selection bar's mouse
// buttons, the block's rows following it.
#include <csignal>
#include <cstring>

#include "desktop_support.h"
#include "qx/form.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace desktop {

namespace {

// Writes the form ORDERS.QXV: the customer's name and town, and a block of
// three rows of the customer's orders linked by the customer number.
void write_orders_form(const char* path) {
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
    // The form's file list is gathered from the files its data objects name.
    auto files = [](FORMRECORD* f, FORMHEAD* object, uint16_t, const char*, LISTHEAD* list, uint16_t query) -> uint16_t {
        if ((query != 3 && query != 4) || !object || !list) return 0;
        char name[40] = {};
        if (DATAFILE(f, static_cast<DATAOBJECT*>(object), name, 1) || !name[0]) return 0;
        LISTNODE* n = nullptr;
        const uint16_t e = LISTADDNODE(list, name, list->last, &n);
        return e == LIST_DUPLICATE || e == 1001 ? 0 : e;
    };
    ASSERT_EQ(CREATEFORM(ctx, 0, 0, files, 0, &form, "ORDERS"), 0);
    auto* page = static_cast<PAGERECORD*>(form->page);
    auto add = [&](uint16_t type, const char* field, const char* file, int16_t x, int16_t y) {
        ADDOBJPARAMS p{field, uint16_t(-1), 0, nullptr};
        EXPECT_EQ(ADDOBJECT(ctx, page, type, x, y, 1400, 250, &p, nullptr), 0);
        auto* d = static_cast<DATAOBJECT*>(p.object);
        char name[40];
        std::strcpy(name, file);
        EXPECT_EQ(DATAFILE(form, d, name, 2), 0);
        return d;
    };
    add(FT_TEXTBOX, "Who", "CUST", 200, 200);
    add(FT_TEXTBOX, "Town", "CUST", 1800, 200);
    DATAOBJECT* item = add(FT_TEXTBOX, "Item", "ORDERS", 200, 700);
    DETAILBLOCK* block = nullptr;
    ASSERT_EQ(CREATEDB(ctx, page, &block, "ORD"), 0);
    ASSERT_EQ(ADDDBOBJ(ctx, block, item), 0);
    ASSERT_EQ(SETDBROWS(ctx, block, 3), 0);
    ASSERT_EQ(SETDBROWOFFSET(ctx, block, 300), 0);
    struct Feed {
        uint16_t block;
        bool given;
    } feed{block->number, false};
    SETLINKS(
        form, nullptr,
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
    end_with(qx, SIGTERM);
}

}  // namespace desktop
