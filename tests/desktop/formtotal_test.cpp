// A total in a form on the desktop: a text box outside a block shows the sum
// of the block's rows, and a row typed during ENTER changes it.
#include <csignal>
#include <cstring>

#include "desktop_support.h"
#include "form_builder.h"
#include "qx/form.h"

namespace desktop {

namespace {

// The form QTYF.QXV: a block of three rows of quantities and their sum.
void write_total_form(const char* path) {
    FormBuilder b("QTYF");
    ASSERT_TRUE(b.ok());
    DATAOBJECT* qty = b.add_text_box("Qty", "TQ", 200, 200);
    DETAILBLOCK* block = nullptr;
    ASSERT_EQ(CREATEDB(b.ctx, b.page, &block, "ROWS"), 0);
    ASSERT_EQ(ADDDBOBJ(b.ctx, block, qty), 0);
    ASSERT_EQ(SETDBROWS(b.ctx, block, 3), 0);
    ASSERT_EQ(SETDBROWOFFSET(b.ctx, block, 300), 0);
    ADDOBJPARAMS p{nullptr, uint16_t(-1), 0, nullptr};
    ASSERT_EQ(ADDOBJECT(b.ctx, b.page, FT_TEXTBOX, 200, 1300, 1400, 250, &p, nullptr), 0);
    char formula[] = "SUM(Qty)";
    char* text = formula;
    ASSERT_EQ(DATAFORMULA(b.form, static_cast<DATAOBJECT*>(p.object), &text, int16_t(std::strlen(formula)), 2), 0);
    ASSERT_EQ(b.save(path), 0);
}

}  // namespace

TEST_F(DesktopTest, AFormTotalFollowsARowTypedByKeys) {
    write("MAKE.QXP",
          "CREATE \"TQ\"\nADD \"QTY;NUM;999\"\nMAKE \"TQ\"\n"
          "BLANK FILE \"TQ\" : QTY = 5 : STORE FILE \"TQ\"\n"
          "BLANK FILE \"TQ\" : QTY = 7 : STORE FILE \"TQ\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    ASSERT_NO_FATAL_FAILURE(write_total_form("C:\\QTYF.QXV"));
    write("ENT.QXP",
          "OPEN FILE \"TQ\" : OPEN FORM \"QTYF\" : ENTER : STORE FORM\n"
          "OPEN \"DONE.TXT\" FOR OUTPUT : ? SUM(Qty) : CLOSE OUTPUT\n"
          "ENTER\n");
    Process qx = start({"ENT.QXP"});
    ASSERT_TRUE(qx.started());
    // Two rows and their sum 12; the entry waits in the first row.
    ASSERT_TRUE(shows(x(), "formtotal-before"));
    ASSERT_TRUE(xdo(x(), "key Tab key Tab"));
    ASSERT_TRUE(xdo(x(), "type 9"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(file_holds("DONE.TXT", "21"));
    // Stored and entered again: the third row holds 9 and the sum is 21.
    ASSERT_TRUE(shows(x(), "formtotal-after"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
