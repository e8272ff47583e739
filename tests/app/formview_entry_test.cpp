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
#include "interp/interp.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"

using namespace fvtest;
using namespace qx::formview;
using namespace qxplat;

namespace {

const char* kCust =
    "NAME;TXT;20;0;0\r\n"
    "CITY;TXT;20;1;0\r\n"
    "ID;NUM IXD;9999;2;1\r\n";
const char* kOrders =
    "CUSTID;NUM IXD;9999;0;0\r\n"
    "ITEM;TXT;20;1;0\r\n"
    "QTY;NUM;9999;2;0\r\n";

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
    // Keys typed at the entry: characters, and key presses.
    // Each key at a later time of the virtual clock, so that the entry
    // meets them one by one.
    uint32_t at() {
        if (!qxplat::headless::virtual_time()) qxplat::headless::use_virtual_time(1000);
        if (!next_time_) next_time_ = qxplat::headless::time_now();
        return next_time_ += 10;
    }
    void type(const std::string& text) {
        for (char c : text) qxplat::headless::char_at(at(), uint8_t(c));
    }
    void press(unsigned vk) { qxplat::headless::press_at(at(), vk); }
    void key(unsigned vk, bool down) { qxplat::headless::key_at(at(), vk, down); }
    uint32_t next_time_ = 0;
    uint16_t enter(uint16_t first, int16_t count = 0, uint16_t free_move = 1, uint16_t* changed = nullptr) {
        uint16_t c = 0, e = 0;
        Caught k = caught([&] { e = ENTERFORMDATA(object(first), 0, count, free_move, changed ? changed : &c); });
        last_text = k.text;
        return k.code ? k.code : e;
    }
    std::string value(const char* file_name, const char* field_name) {
        return FIELDVALUETRIMMED(field(file(file_name), field_name));
    }
    TREEFILEENTRY* block_files(size_t n = 0) {
        LISTNODE* l = instance()->data_tree->first;
        while (n-- && l) l = l->next;
        return reinterpret_cast<TREEFILEENTRY*>(reinterpret_cast<DATATREENODE*>(l)->files.first);
    }
    DATATREENODE* top() { return reinterpret_cast<DATATREENODE*>(instance()->data_tree->first); }
    // Customer 5 with no orders.
    void one_customer() {
        ASSERT_EQ(open("CUST").code, 0);
        ASSERT_EQ(open("ORDERS").code, 0);
        add(file("CUST"), {{"NAME", "Ann"}, {"CITY", "Oslo"}, {"ID", "5"}});
        close_all();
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

TEST_F(FormEntry, KeysMoveThroughTheFieldsAndTheValuesAreStored) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    type("Bea");
    press(VK_TAB);
    type("Rome");
    press(VK_RETURN);
    uint16_t changed = 0;
    qxplat::headless::message_box_script({IDYES});
    EXPECT_EQ(enter(1, 0, 1, &changed), 0) << last_text;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(value("CUST", "NAME"), "AnnBea");
    EXPECT_EQ(value("CUST", "CITY"), "OsloRome");
    EXPECT_EQ(entry_order(), 2);
    // Tab past the last object asked, and Yes saved the record.
    EXPECT_FALSE(FORMHASCHANGES());
    EXPECT_EQ(count("CUST"), 1u);
    ASSERT_EQ(caught([&] { READRECORD(file("CUST"), nullptr, nullptr, RD_FIRST); }).code, 0);
    EXPECT_EQ(value("CUST", "NAME"), "AnnBea");
}

TEST_F(FormEntry, EscapeEndsEntryAndOrderHoldsTheNegatedNumber) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    const uint16_t kept = qx::interp::g_run.break_mask;
    qx::interp::g_run.break_mask |= 2;
    type("zz");
    press(VK_ESCAPE);
    EXPECT_EQ(enter(1), 0) << last_text;
    qx::interp::g_run.break_mask = kept;
    EXPECT_EQ(entry_order(), -1);
    EXPECT_EQ(value("CUST", "NAME"), "Ann");
    EXPECT_FALSE(FORMHASCHANGES());
}

TEST_F(FormEntry, CtrlZGivesBackTheTextTheEditBeganWith) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    type("xyz");
    key(VK_CONTROL, true);
    press('Z');
    key(VK_CONTROL, false);
    press(VK_RETURN);
    EXPECT_EQ(enter(1, 1, 0), 0) << last_text;
    EXPECT_EQ(value("CUST", "NAME"), "Ann");
}

TEST_F(FormEntry, ACountedRangeEndsAtItsLastObjectAndABreakIsElevenWithoutInput) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    type("B");
    press(VK_RETURN);
    EXPECT_EQ(enter(1, 1, 0), 0) << last_text;  // Name only
    EXPECT_EQ(value("CUST", "NAME"), "AnnB");
    EXPECT_EQ(value("CUST", "CITY"), "Oslo");
    // Nothing left to type: the waited key is a break.
    EXPECT_EQ(enter(2, 1, 0) & 0x1FF, 11);
}

TEST_F(FormEntry, TypingIntoAnEmptyDetailRowMakesItsRecordWithTheMastersLink) {
    one_customer();
    make_master_form("MF");
    ASSERT_EQ(open_form("MF"), 0) << last_text;
    EXPECT_EQ(store(2, "pen"), 0) << last_text;  // row 0 of the block
    TREEFILEENTRY* orders = block_files();
    ASSERT_NE(orders->row_ids, nullptr);
    const int32_t id = orders->row_ids[0];
    EXPECT_LT(id, 0);
    EXPECT_EQ(file("ORDERS")->current_cursor->record_id, id);
    EXPECT_EQ(value("ORDERS", "CUSTID"), "5");
    EXPECT_EQ(value("ORDERS", "ITEM"), "pen");
    // A link field that holds a value keeps it.
    DMLVALUE nine{};
    nine.type = DML_INTEGER;
    nine.v.i16 = 9;
    ASSERT_EQ(FILEASSIGNFIELD(field(file("ORDERS"), "CUSTID"), 0, &nine), 0);
    EXPECT_EQ(FILLLINKFIELDS(instance(), top(), 0, file("ORDERS"), 1), 0);
    EXPECT_EQ(value("ORDERS", "CUSTID"), "9");
    EXPECT_EQ(FILLLINKFIELDS(instance(), top(), 0, file("ORDERS"), 0), 0);
    EXPECT_EQ(value("ORDERS", "CUSTID"), "5");
    // The master's link field takes no entry once a row changed.
    BINDINGNODE* master = object_binding(object(1));
    EXPECT_EQ(FREEZEMASTERFIELDS(instance(), object_binding(object(2))), 0);
    EXPECT_TRUE(master->binding.flags & DBF_NOENTRY);
    DATAOBJECT* next = nullptr;
    EXPECT_EQ(NEXTFORMOBJECT(instance(), object(2), 10, 0, &next), 0);
    EXPECT_EQ(next, object(2));  // nothing enterable before the row
}

TEST_F(FormEntry, RowsCanBeEnteredUpToTheFirstEmptyOne) {
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    add(file("CUST"), {{"NAME", "Ann"}, {"ID", "5"}});
    for (const char* item : {"a", "b", "c"}) add(file("ORDERS"), {{"CUSTID", "5"}, {"ITEM", item}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Id", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 5, 1, "ORD");
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save("C:\\M5.QXV");
    }
    ASSERT_EQ(open_form("M5"), 0) << last_text;
    const uint16_t expected[] = {1, 1, 1, 1, 0};
    for (uint16_t row = 0; row < 5; ++row)
        EXPECT_EQ(ROWAVAILABLE(object_binding(object(uint16_t(2 + row)))), expected[row]) << row;
}

TEST_F(FormEntry, TabLeavesAGroupOfOptionButtons) {
    one_customer();
    {
        FormMaker m;
        m.add(FT_OPTION, "City", "CUST", "Oslo");
        m.add(FT_OPTION, "City", "CUST", "Rome");
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save("C:\\OPT.QXV");
    }
    ASSERT_EQ(open_form("OPT"), 0) << last_text;
    DATAOBJECT* next = nullptr;
    EXPECT_EQ(NEXTFORMOBJECT(instance(), object(2), 13, 0, &next), 0);
    EXPECT_EQ(next, object(3));
    EXPECT_EQ(NEXTFORMOBJECT(instance(), object(1), 13, 0, &next), 0);
    EXPECT_EQ(next, object(3));
    // Shift+Tab on the first object stays there; other codes are refused.
    EXPECT_EQ(NEXTFORMOBJECT(instance(), object(1), 10, 0, &next), 0);
    EXPECT_EQ(next, object(1));
    EXPECT_EQ(NEXTFORMOBJECT(instance(), object(1), 999, 0, &next), 89);
}

TEST_F(FormEntry, SavingWritesTheMasterAndItsNewRowsWithFinalIds) {
    make_master_form("MF");
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    close_all();
    ASSERT_EQ(open_form("MF"), 0) << last_text;
    ASSERT_EQ(caught([] { BLANKFORM(1); }).code, 0);
    EXPECT_EQ(store(1, "7"), 0) << last_text;
    EXPECT_EQ(store(2, "a"), 0) << last_text;
    EXPECT_EQ(store(3, "b"), 0) << last_text;
    EXPECT_EQ(store(4, "c"), 0) << last_text;
    uint32_t written = 0;
    Caught c = caught([&] { SAVEFORMRECORDSEX(0, &written); });
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(written, 4u);
    EXPECT_FALSE(FORMHASCHANGES());
    TREEFILEENTRY* orders = block_files();
    for (int r = 0; r < 3; ++r) EXPECT_GT(orders->row_ids[r], 0) << r;
    EXPECT_EQ(count("CUST"), 1u);
    EXPECT_EQ(count("ORDERS"), 3u);
}

TEST_F(FormEntry, DiscardingLeavesNoProvisionalRecord) {
    one_customer();
    make_master_form("MF");
    ASSERT_EQ(open_form("MF"), 0) << last_text;
    EXPECT_EQ(store(2, "a"), 0) << last_text;
    EXPECT_EQ(store(3, "b"), 0) << last_text;
    EXPECT_TRUE(FORMHASCHANGES());
    DISCARDFORMCHANGES(instance());
    EXPECT_FALSE(FORMHASCHANGES());
    EXPECT_EQ(block_files()->row_ids[0], 0);
    EXPECT_GE(file("ORDERS")->current_cursor ? file("ORDERS")->current_cursor->record_id : 0, 0);
    EXPECT_EQ(count("ORDERS"), 0u);
}

}  // namespace
