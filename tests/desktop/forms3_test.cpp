// Data entry in a form on the desktop: ENTER puts the edit control over the
// first text box, keys type into it, a click moves the entry to another
// text box, Return ends the entry, and the record is saved.
#include <csignal>
#include <cstring>

#include "desktop_support.h"
#include "qx/form.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace desktop {

namespace {

// The form CUSTF.QXV: the customer's name and town.
void write_customer_form(const char* path) {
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
    ASSERT_EQ(CREATEFORM(ctx, 0, 0, files, 0, &form, "CUSTF"), 0);
    auto* page = static_cast<PAGERECORD*>(form->page);
    auto add = [&](const char* field, int16_t x, int16_t y) {
        ADDOBJPARAMS p{field, uint16_t(-1), 0, nullptr};
        EXPECT_EQ(ADDOBJECT(ctx, page, FT_TEXTBOX, x, y, 1400, 250, &p, nullptr), 0);
        char name[40];
        std::strcpy(name, "CUST");
        EXPECT_EQ(DATAFILE(form, static_cast<DATAOBJECT*>(p.object), name, 2), 0);
    };
    add("Who", 200, 200);
    add("Town", 200, 700);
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

TEST_F(DesktopTest, AFormIsEnteredByKeysAndByTheMouse) {
    write("MAKE.QXP", "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    ASSERT_NO_FATAL_FAILURE(write_customer_form("C:\\CUSTF.QXV"));
    write("ENT.QXP",
          "OPEN FORM \"CUSTF\" : BLANK FORM : ENTER : STORE FORM\n"
          "SELECT LAST : OPEN \"DONE.TXT\" FOR OUTPUT : ? TRIM$(Who); \"/\"; TRIM$(Town) : CLOSE OUTPUT\n");
    Process qx = start({"ENT.QXP"});
    ASSERT_TRUE(qx.started());
    // The edit control stands over the name, its caret waiting.
    ASSERT_TRUE(shows(x(), "forms3-entry"));
    ASSERT_TRUE(xdo(x(), "type Bob"));
    // A click on the town's text box moves the entry there.
    ASSERT_TRUE(xdo(x(), "mousemove 60 167 click 1"));
    ASSERT_TRUE(shows(x(), "forms3-town"));
    ASSERT_TRUE(xdo(x(), "type Oslo"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(file_holds("DONE.TXT", "Bob/Oslo"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
