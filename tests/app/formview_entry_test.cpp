// Data entry in forms: ENTER and the keys of the entry loop, storing typed
// values and new detail records, the next object, and saving the records
// a form changed.
#include <filesystem>

#include "formview/forms/entry.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/fvstate.h"
#include "formview/views.h"
#include "formview_support.h"
#include "formmaker.h"
#include "program_runner.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

const char* kCust =
    "NAME;TXT;20;0;0\r\n"
    "CITY;TXT;20;1;0\r\n"
    "ID;NUM IXD;9999;2;1\r\n";
const char* kOrders =
    "CUSTID;NUM IXD;9999;0;0\r\n"
    "ITEM;TXT;20;1;0\r\n";

class FormEntry : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", kCust);
        make("ORDERS", kOrders);
    }
    void TearDown() override {
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        RECALCPASSES = 1;
        FileLayerTest::TearDown();
    }
    FORMINSTANCE* instance() { return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr; }
    uint16_t open_form(const std::string& name) {
        uint16_t result = 0;
        Caught c = caught([&] { result = OPENFORM(name.c_str(), 0, 0); });
        last_text = c.text;
        return c.code ? c.code : result;
    }
    FILEOBJECT* file(const char* name) { return find_open_file(CURWINDOW, name); }
    // Name and City of CUST.
    void make_cust_form(const std::string& name) {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, "City", "CUST");
        m.save("C:\\" + name + ".QXV");
    }
    // Id of CUST and a 3-row block of ORDERS (Item) linked by Id.
    void make_master_form(const std::string& name) {
        FormMaker m;
        m.add(FT_TEXTBOX, "Id", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 3, 1, "ORD");
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save("C:\\" + name + ".QXV");
    }
    uint32_t count(const char* name) {
        uint32_t n = 0;
        FILEOBJECT* f = file(name);
        caught([&] {
            for (uint16_t code = RD_FIRST; READRECORD(f, nullptr, nullptr, code); code = RD_NEXT) ++n;
        });
        return n;
    }
    DATAOBJECT* object(uint16_t n) {
        DATAOBJECT* o = nullptr;
        FINDDATANUMBER(instance()->form, n, nullptr, &o);
        return o;
    }
    uint16_t store(uint16_t n, const char* text) {
        uint16_t e = 0;
        Caught c = caught([&] {
            e = STOREFORMVALUE(instance(), object_binding(object(n)), text, uint16_t(std::strlen(text)), 0);
        });
        last_text = c.text;
        return c.code ? c.code : e;
    }
    std::string last_text;
};

TEST_F(FormEntry, ANewCustomerTypedOnStandardInput) {
    make_cust_form("CUSTF");
    write("NEWCUST.QXP",
          "OPEN FORM \"CUSTF\" : BLANK FORM : ENTER : STORE FORM : SELECT LAST\r\n"
          "? TRIM$(Name) + \" \" + TRIM$(City)\r\n"
          "? RECCOUNT(\"CUST\")\r\n");
    Run r = run("qx30", "NEWCUST.QXP", "Bob\nOslo\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Bob Oslo\n1\n") << r.err;
    r = run("qx30", "NEWCUST.QXP", "Al\nRome\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out.substr(r.out.find('\n')), "\n2\n") << r.err;
    // Without input the entry breaks (11) and nothing is added.
    r = run("qx30", "NEWCUST.QXP", "", "QX_DISPLAY=headless");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "") << r.err;
    write("COUNT.QXP", "OPEN FILE \"CUST\"\r\n? RECCOUNT(\"CUST\")\r\n");
    EXPECT_EQ(run("qx30", "COUNT.QXP", "", "QX_DISPLAY=headless").out, "2\n");
}

}  // namespace
