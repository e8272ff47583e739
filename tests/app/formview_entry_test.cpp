// Data entry in forms: ENTER and the keys of the entry loop, storing typed
// values and new detail records, the next object, and saving the records
// a form changed.
#include <filesystem>

#include "formview/forms/entry.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "records/recstate.h"
#include "formview/views.h"
#include "formview_support.h"
#include "formmaker.h"
#include "program_runner.h"
#include "qx/fe_recordops.h"
#include "shell/commands.h"
#include "qx/fe_records.h"
#include "interp/interp.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/recorder.h"
#include "interp/variables.h"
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
    FILEOBJECT* file(const char* name) { return qx::records::find_open_file(CURWINDOW, name); }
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
        if (!k.code && e) {
            // Returned, not raised: the error is let go as a caller would.
            last_text = QXGETERRORTEXT();
            REPORTERROR(0, e);
        }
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
    // The centre of a data object in window pixels, and on the screen.
    POINT centre(uint16_t n) {
        FORMINSTANCE* fi = instance();
        uint16_t kept = 1;
        GETFORMUNITS(fi->context, &kept);
        SETFORMUNITS(fi->context, 2);
        FORMRECT r{};
        GETOBJECTRECT(fi->context, object(n), &r);
        SETFORMUNITS(fi->context, kept);
        return POINT{(r.left + r.right) / 2 - CURWINDOW->scroll_x, (r.top + r.bottom) / 2 - CURWINDOW->scroll_y};
    }
    POINT on_screen(POINT p) {
        ClientToScreen(CURWINDOW->window, &p);
        return p;
    }
    VARRECORD* variable(const char* name) {
        LISTNODE* n = nullptr;
        LISTFINDKEY(qx::interp::global_variables(), name, &n);
        return reinterpret_cast<VARRECORD*>(n);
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

// The Data menu's record commands in form view: Add Record blanks the form
// and enters it, Save Record writes what was typed, Change Record enters
// the current record.
TEST_F(FormEntry, TheRecordCommandsEnterTheFormAndSaveRecordWritesIt) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    auto command = [](uint16_t id) {
        return qx::interp::catch_errors(0x41FF, [&] { DOMENUCOMMAND(HWNDFRAME, id, 0); });
    };
    type("Cy");
    press(VK_TAB);
    type("Lima");
    press(VK_UP);  // stores Lima, back on the name
    press(VK_ESCAPE);
    EXPECT_EQ(command(5079), 0);  // Add Record
    EXPECT_TRUE(FORMHASCHANGES());
    qxplat::headless::message_box_script({IDNO});  // "Continue data entry?"
    EXPECT_EQ(command(5081), 0);  // Save Record
    EXPECT_FALSE(FORMHASCHANGES());
    // Change Record: the shown record takes the typing.
    press(VK_END);
    type("X");
    press(VK_TAB);
    press(VK_ESCAPE);
    EXPECT_EQ(command(5080), 0);
    EXPECT_TRUE(FORMHASCHANGES());
    EXPECT_EQ(command(5081), 0);
    EXPECT_FALSE(FORMHASCHANGES());
    // Two records: Ann and the new one, the shown one changed.
    std::vector<std::string> names;
    caught([&] {
        for (uint16_t code = RD_FIRST; READRECORD(file("CUST"), nullptr, nullptr, code); code = RD_NEXT)
            names.push_back(value("CUST", "NAME") + "/" + value("CUST", "CITY"));
    });
    ASSERT_EQ(names.size(), 2u);
    const bool ann_changed = names[0] == "AnnX/Oslo" && names[1] == "Cy/Lima";
    const bool cy_changed = names[0] == "Ann/Oslo" && names[1] == "CyX/Lima";
    EXPECT_TRUE(ann_changed || cy_changed) << names[0] << " " << names[1];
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

TEST_F(FormEntry, AClickOutsideACountedRangeBeepsAndStays) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    ShowWindow(CURWINDOW->window, SW_SHOW);
    headless::clear_beeps();
    const POINT city = on_screen(centre(2));
    headless::click_at(at(), city.x, city.y);
    type("X");
    press(VK_RETURN);
    EXPECT_EQ(enter(1, 1, 0), 0) << last_text;
    EXPECT_EQ(headless::beeps().size(), 1u);
    EXPECT_EQ(value("CUST", "NAME"), "AnnX");
    EXPECT_EQ(value("CUST", "CITY"), "Oslo");
}

TEST_F(FormEntry, OutsideEntryACheckBoxOnAVariableFlipsAndOneOnAFieldBeeps) {
    one_customer();
    qx::interp::init_variable_lists();
    {
        FormMaker m;
        m.add(FT_CHECK, "V$", nullptr, "Y~N");
        m.add(FT_TEXTBOX, "V$", nullptr);
        m.add(FT_CHECK, "City", "CUST", "Rome~Oslo");
        m.save("C:\\CB.QXV");
    }
    ASSERT_EQ(open_form("CB"), 0) << last_text;
    VARRECORD* v = variable("V$");
    ASSERT_NE(v, nullptr);
    headless::clear_beeps();
    const POINT box = centre(1);
    ASSERT_EQ(caught([&] { ENTERDATAOBJECT(int16_t(box.x), int16_t(box.y), 0); }).code, 0);
    EXPECT_EQ(std::string(qx::host::variable_as_text(v, 0, 0, 0)), "Y");
    // The text box that shows the same variable follows it.
    EXPECT_EQ(std::string(object_binding(object(2))->value_text), "Y");
    ASSERT_EQ(caught([&] { ENTERDATAOBJECT(int16_t(box.x), int16_t(box.y), 0); }).code, 0);
    EXPECT_EQ(std::string(qx::host::variable_as_text(v, 0, 0, 0)), "N");
    EXPECT_TRUE(headless::beeps().empty());
    const POINT field_box = centre(3);
    ASSERT_EQ(caught([&] { ENTERDATAOBJECT(int16_t(field_box.x), int16_t(field_box.y), 0); }).code, 0);
    EXPECT_EQ(headless::beeps().size(), 1u);
    EXPECT_EQ(value("CUST", "CITY"), "Oslo");
}

TEST_F(FormEntry, AFocusedObjectOutOfViewMovesTheEditOffTheWindow) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    ASSERT_EQ(CREATEFIELDEDIT(instance(), object(1), "Ann", -1, -1), 0);
    HWND edit = CURWINDOW->edit_control;
    ASSERT_NE(edit, nullptr);
    RECT client{};
    GetClientRect(CURWINDOW->window, &client);
    CURWINDOW->scroll_y = int16_t(client.bottom + 2000);
    EXPECT_EQ(PLACEFORMEDITFOR(instance(), object(1)), 0);
    RECT r{};
    GetWindowRect(edit, &r);
    POINT corner{-100, -100};
    ClientToScreen(CURWINDOW->window, &corner);
    EXPECT_EQ(r.left, corner.x);
    EXPECT_EQ(r.top, corner.y);
    CURWINDOW->scroll_y = 0;
    EXPECT_EQ(PLACEFORMEDITFOR(instance(), object(1)), 0);
    GetWindowRect(edit, &r);
    EXPECT_GT(r.left, corner.x);
    qx::formview::end_cell_edit();
}

// The field edit takes the object's colours: its pen from the page's palette
// and, with the paper not shown, a white background; the window answers the
// edit's colour message with them until the edit ends.
TEST_F(FormEntry, TheFieldEditTakesTheObjectsColours) {
    one_customer();
    make_cust_form("CC");
    ASSERT_EQ(open_form("CC"), 0) << last_text;
    ASSERT_EQ(CREATEFIELDEDIT(instance(), object(1), "Ann", -1, -1), 0);
    uint16_t pen = 0;
    ASSERT_EQ(GETFORMPEN(instance()->context, &pen), 0);
    uint32_t want = 0;
    ASSERT_EQ(GETPAGECOLOUR(instance()->current_page, pen, &want), 0);
    EXPECT_EQ(CURWINDOW->edit_text_colour, int32_t(want & 0xFFFFFF));
    EXPECT_EQ(CURWINDOW->edit_back_colour, 0xFFFFFF);
    ASSERT_NE(CURWINDOW->edit_brush, nullptr);
    HDC dc = GetDC(CURWINDOW->edit_control);
    EXPECT_EQ(SendMessage(CURWINDOW->window, WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(CURWINDOW->edit_control)),
              reinterpret_cast<LRESULT>(CURWINDOW->edit_brush));
    ReleaseDC(CURWINDOW->edit_control, dc);
    qx::formview::end_cell_edit();
    EXPECT_EQ(CURWINDOW->edit_brush, nullptr);
    EXPECT_EQ(CURWINDOW->edit_text_colour, -1);
}

TEST_F(FormEntry, AFailedCheckOnTheSecondOfThreeRowsLeavesTheFirstWritten) {
    write("ORDERS.QXD", "");
    make("ORDERS",
         "CUSTID;NUM IXD;9999;0;0\r\n"
         "ITEM;TXT;20;1;0\r\n"
         "QTY;NUM REQ;9999;2;0\r\n");
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Id", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DATAOBJECT* qty = m.add(FT_TEXTBOX, "Qty", "ORDERS");
        DETAILBLOCK* b = m.block({item, qty}, 3, 1, "ORD");
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save("C:\\MQ.QXV");
    }
    one_customer();
    ASSERT_EQ(open_form("MQ"), 0) << last_text;
    // Rows hold (Item, Qty) in the objects 2 and 3, 4 and 5, 6 and 7.
    EXPECT_EQ(store(2, "a"), 0) << last_text;
    EXPECT_EQ(store(3, "1"), 0) << last_text;
    EXPECT_EQ(store(4, "b"), 0) << last_text;
    EXPECT_EQ(store(6, "c"), 0) << last_text;
    EXPECT_EQ(store(7, "3"), 0) << last_text;
    uint32_t written = 0;
    Caught c = caught([&] { SAVEFORMRECORDSEX(0, &written); });
    EXPECT_EQ(c.code & 0x1FF, 50);
    EXPECT_NE(c.text.find("QTY"), std::string::npos) << "[" << c.text << "]";
    EXPECT_EQ(written, 1u);
    EXPECT_TRUE(FORMHASCHANGES());
    uint32_t pending = 0;
    for (LISTNODE* n = file("ORDERS")->entries.first; n; n = n->next)
        if (reinterpret_cast<RECENTRY*>(n)->flags & 0x0200) ++pending;
    EXPECT_EQ(pending, 2u);
    EXPECT_GT(block_files()->row_ids[0], 0);
    EXPECT_LT(block_files()->row_ids[1], 0);
    DISCARDFORMCHANGES(instance());
    EXPECT_EQ(count("ORDERS"), 1u);
}

TEST_F(FormEntry, TwoPassesSettleChainedCalculations) {
    make("CALC",
         "A;NUM;9999;0;0\r\n"
         "C;NUM CAL;9999;1;0>\r\n FRM B+1\r\n"
         "B;NUM CAL;9999;2;0>\r\n FRM A*2\r\n");
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "A", "CALC");
        m.save("C:\\CALC.QXV");
    }
    ASSERT_EQ(open("CALC").code, 0);
    close_all();
    for (uint16_t passes : {1, 2}) {
        ASSERT_EQ(open_form("CALC"), 0) << last_text;
        RECALCPASSES = passes;
        ASSERT_EQ(caught([] { BLANKFORM(1); }).code, 0);
        EXPECT_EQ(store(1, "5"), 0) << last_text;
        uint32_t written = 0;
        ASSERT_EQ(caught([&] { SAVEFORMRECORDSEX(0, &written); }).code, 0);
        ASSERT_EQ(caught([&] { READRECORD(file("CALC"), nullptr, nullptr, RD_LAST); }).code, 0);
        EXPECT_EQ(value("CALC", "B"), "10") << passes;
        if (passes == 2) EXPECT_EQ(value("CALC", "C"), "11");
        caught([] { CLOSEFORM(0); });
    }
}

TEST_F(FormEntry, AValueTheValidationRefusesEndsTheEntryAndReachesTheProgram) {
    make("VC", "WHO;TXT VAL;20;0;0>\r\n VAL WHO<>\"BAD\"\r\n");
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Who", "VC");
        m.save("C:\\VF.QXV");
    }
    write("V.QXP", "OPEN FORM \"VF\" : BLANK FORM\r\nENTER\r\n? \"after\"\r\n");
    Run r = run("qx30", "V.QXP", "BAD\nGOOD\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "") << r.err;
    EXPECT_NE(r.err.find("Field doesn't match validation"), std::string::npos) << r.err;
}

// ENTER as programs use it.
TEST_F(FormEntry, EnterStatementForms) {
    one_customer();
    make_cust_form("CUSTF");
    struct Case {
        const char* statements;
        const char* input;
        const char* out;
    };
    const Case cases[] = {
        // TO an object before the first enters only the first.
        {"ENTER City TO Name\r\n? TRIM$(Name); \"/\"; TRIM$(City)\r\n", "X\nY\n", "Ann/OsloX\n"},
        // The first run's change was saved when its form closed.
        {"ENTER 2, 1\r\n? TRIM$(City)\r\n", "Z\n", "OsloXZ\n"},
        // END with no entry running begins and ends at once.
        {"ENTER END\r\n? 1\r\n", "", "1\n"},
        {"BREAK ENTER ON\r\nENTER\r\n? ORDER\r\n", "{Esc}{}\n", "-1\n"},
        {"ENTER 9\r\n", "", ""},
    };
    for (const Case& c : cases) {
        write("E.QXP", std::string("OPEN FORM \"CUSTF\"\r\n") + c.statements);
        Run r = run("qx30", "E.QXP", c.input, "QX_DISPLAY=headless");
        EXPECT_EQ(r.out, c.out) << c.statements << r.err;
    }
    Run r = run("qx30", "E.QXP", "", "QX_DISPLAY=headless");
    EXPECT_NE(r.err.find("Invalid numeric parameter"), std::string::npos) << r.err;
    // Without a form and without a file there is nothing to enter.
    write("N.QXP", "ENTER\r\n");
    r = run("qx30", "N.QXP", "", "QX_DISPLAY=headless");
    EXPECT_NE(r.err.find("No file selected"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Lists and combo boxes take entry in the form library's control: the
// selection is stored as the value when the edit ends.
TEST_F(FormEntry, ListsAndCombosStoreTheirSelection) {
    const std::string form =
        "GLOBAL L$, K$\r\n"
        "DIM A$(3)\r\n"
        "A$(0) = \"apple\" : A$(1) = \"banana\" : A$(2) = \"cherry\"\r\n"
        "SET FORM USING 2\r\n"
        "CREATE FORM \"LI\", 400, 300\r\n"
        "ADD FORM 11, 10, 10, 200, 100, L$, 0, 0\r\n"
        "ADD FORM 12, 10, 150, 200, 24, K$, 0, 0\r\n"
        "UPDATE FORM LIST 11, 12, 12, 2, 1, \"80\", 1, A$(0)\r\n"
        "UPDATE FORM LIST 12, 12, 152, 2, 1, \"80\", 1, A$(0)\r\n"
        "FORM 1\r\n";
    struct Case {
        const char* statements;
        const char* input;
        const char* out;
    };
    const Case cases[] = {
        // A typed letter picks the row; Return stores it and moves on.
        {"ENTER 1, 1\r\n? L$; \"/\"; ORDER\r\n", "b\n", "banana/1\n"},
        // A changed selection is stored however the edit ends, Esc included.
        {"BREAK ENTER ON\r\nENTER 1, 1\r\n? \"[\"; L$; \"]\"; ORDER\r\n", "c{Esc}{}\n", "[cherry]-1\n"},
        // Nothing left to read is a break.
        {"ENTER 1, 1\r\n? \"after\"\r\n", "", ""},
    };
    for (const Case& c : cases) {
        write("L.QXP", form + c.statements);
        Run r = run("qx30", "L.QXP", c.input, "QX_DISPLAY=headless");
        EXPECT_EQ(r.out, c.out) << c.statements << r.err;
    }
}

// ENTER field ROW n and DROW block, n: the object of that field in that row.
TEST_F(FormEntry, EnterReachesTheFieldInAGivenRow) {
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    add(file("CUST"), {{"NAME", "Ann"}, {"ID", "5"}});
    for (const char* item : {"a", "b"}) add(file("ORDERS"), {{"CUSTID", "5"}, {"ITEM", item}});
    close_all();
    make_master_form("MF");
    struct Case {
        const char* statements;
        const char* input;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"ENTER Item DROW \"ORD\", 2\r\nSELECT FORM DROW \"ORD\", 2\r\n? TRIM$(Item); \"/\"; ORDER\r\n", "X\n", "aX/3\n",
         ""},
        // Without a row the first row holding the field is entered (the
        // rows show the orders newest first).
        {"ENTER Item\r\n? TRIM$(Item); \"/\"; ORDER\r\n", "Y\n", "bY/2\n", ""},
        {"ENTER Item ROW 1\r\n? TRIM$(Item)\r\n", "Z\n", "bYZ\n", ""},
        {"ENTER Item DROW \"ORD\", 0\r\n", "", "", "Number out of range"},
        {"ENTER Item DROW \"ORD\" 4\r\n", "", "", "Can't find form object"},
        // A name that no block bears.
        {"ENTER Item DROW \"NOPE\", 1\r\n", "", "", "Detail block information for data"},
        {"ENTER Item ROW 4\r\n", "", "", "Number out of range"},
    };
    for (const Case& c : cases) {
        write("R.QXP", std::string("OPEN FORM \"MF\"\r\n") + c.statements);
        Run r = run("qx30", "R.QXP", c.input, "QX_DISPLAY=headless");
        EXPECT_EQ(r.out, c.out) << c.statements << r.err;
        if (*c.err) EXPECT_NE(r.err.find(c.err), std::string::npos) << c.statements << r.err;
    }
}

}  // namespace

namespace {

// With no program running, a click on a form in form view starts entry at
// the object clicked; the menu commands start it at the first object.
TEST_F(FormEntry, AClickOrAMenuCommandStartsEntry) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    ShowWindow(CURWINDOW->window, SW_SHOW);
    const POINT city = centre(2);
    type("Z");
    press(VK_TAB);
    qxplat::headless::message_box_script({IDYES});
    uint16_t e = 0;
    ASSERT_EQ(caught([&] {
                  e = view_call(VIEW_CLICK, CURWINDOW, view_click_argument(city.x, city.y, VCK_PRESS));
              }).code,
              0);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(entry_order(), 2);
    EXPECT_EQ(value("CUST", "CITY"), "OsloZ");
    EXPECT_FALSE(FORMHASCHANGES());  // Tab past the last object asked, and Yes saved
    // A click on no object does nothing.
    ASSERT_EQ(caught([&] { e = view_call(VIEW_CLICK, CURWINDOW, view_click_argument(2, 2, VCK_PRESS)); }).code, 0);
    EXPECT_EQ(e, 0);
    // Change Record: the first object; Esc ends without the question.
    type("Q");
    press(VK_TAB);
    press(VK_ESCAPE);
    const uint16_t kept = qx::interp::g_run.break_mask;
    qx::interp::g_run.break_mask |= 2;
    ASSERT_EQ(caught([&] { e = view_call(FORM_START_ENTRY, CURWINDOW, 0); }).code, 0);
    qx::interp::g_run.break_mask = kept;
    EXPECT_EQ(e, 0);
    EXPECT_EQ(entry_order(), -2);
    EXPECT_EQ(value("CUST", "NAME"), "AnnQ");
    EXPECT_TRUE(FORMHASCHANGES());
}

}  // namespace

namespace {

// Alt with the character after a caption's "&" moves the entry to that
// button; MNEMONICOBJECT compares without case and skips other captions.
TEST_F(FormEntry, AnAltMnemonicMovesTheEntryToItsButton) {
    const std::string form =
        "GLOBAL V$, N$\r\n"
        "SET FORM USING 2\r\n"
        "CREATE FORM \"MN\", 400, 300\r\n"
        "ADD FORM 7, 10, 10, 100, 20, N$\r\n"
        "ADD FORM 9, 10, 50, 80, 24, V$, 0, \"Y\", \"N\", \"&Vip\"\r\n"
        "ADD FORM 9, 10, 90, 80, 24, V$, 0, \"Y\", \"N\", \"Plain\"\r\n"
        "FORM 1\r\n";
    write("M.QXP", form +
          "BREAK ENTER ON\r\n"
          "ENTER\r\n"
          "? N$; V$; ORDER\r\n");
    // The typed name is stored, the entry moves to the check box, Space
    // ticks it and Esc ends the entry there.
    Run r = run("qx30", "M.QXP", "Ann{Alt+v}{}\n {Esc}{}\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "AnnY-2\n") << r.err;
    // A character no caption names is the edit's own.
    r = run("qx30", "M.QXP", "Ann{Alt+Q}{}\n{Esc}{}\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "-1\n") << r.err;
    // Space on the check box raises its OnClick before the box is ticked.
    write("C.QXP", form +
                       "Quaxel.Forms(1).Controls(2).OnClick = \"clk\"\r\nBREAK ENTER ON\r\nENTER 2, 1\r\n"
                       "? V$\r\nEND\r\nSUB clk()\r\n? \"clk \"; V$\r\nEND SUB\r\n");
    r = run("qx30", "C.QXP", " {Esc}{}\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "clk \nY\n") << r.err;
}

}  // namespace

namespace {

// A text box bound to an array element shows and stores that element.
TEST_F(FormEntry, ABoxOnAnArrayElementStoresIntoThatElement) {
    write("A.QXP",
          "GLOBAL M$\r\nDIM M$(3)\r\nM$(1) = \"one\"\r\nSET FORM USING 2\r\nCREATE FORM \"AE\", 400, 300\r\n"
          "ADD FORM 7, 10, 10, 100, 20, M$(1)\r\nFORM 1\r\nENTER 1, 1\r\n"
          "? \"[\"; M$; \"][\"; M$(0); \"][\"; M$(1); \"]\"\r\n");
    Run r = run("qx30", "A.QXP", "x\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "[][][onex]\n") << r.err;
}

}  // namespace

namespace {

// A master's link field changed in entry makes its detail block read the
// rows of the new master value.
TEST_F(FormEntry, ChangingTheMastersLinkFieldReadsTheBlockAgain) {
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    add(file("CUST"), {{"NAME", "Ann"}, {"ID", "5"}});
    add(file("ORDERS"), {{"CUSTID", "5"}, {"ITEM", "pen"}});
    add(file("ORDERS"), {{"CUSTID", "6"}, {"ITEM", "ink"}});
    close_all();
    make_master_form("MF");
    ASSERT_EQ(open_form("MF"), 0) << last_text;
    auto row0 = [&] {
        BINDINGNODE* b = object_binding(object(2));
        return b->value_held && b->value_text ? std::string(b->value_text, b->value_length) : std::string();
    };
    EXPECT_EQ(row0(), "pen");
    press(VK_BACK);
    type("6");
    press(VK_ESCAPE);  // the loop goes on to the block; Esc there ends it
    const uint16_t kept = qx::interp::g_run.break_mask;
    qx::interp::g_run.break_mask |= 2;
    type("");
    EXPECT_EQ(enter(1, 1, 0), 0) << last_text;
    qx::interp::g_run.break_mask = kept;
    // Esc stored nothing: the block still shows customer 5's order.
    EXPECT_EQ(row0(), "pen");
    press(VK_BACK);
    type("6");
    press(VK_TAB);
    EXPECT_EQ(enter(1, 1, 0), 0) << last_text;
    EXPECT_EQ(value("CUST", "ID"), "6");
    EXPECT_EQ(row0(), "ink");
}

}  // namespace

namespace {

// Tab past the last shown row of a detail block moves the block by a row
// while records follow, then to one empty row for a new record; Shift+Tab
// from the first row moves it back.
TEST_F(FormEntry, TabPastTheLastRowMovesTheBlockByARow) {
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    add(file("CUST"), {{"NAME", "Ann"}, {"ID", "5"}});
    for (const char* item : {"a", "b", "c", "d"}) add(file("ORDERS"), {{"CUSTID", "5"}, {"ITEM", item}});
    close_all();
    make_master_form("MF");
    ASSERT_EQ(open_form("MF"), 0) << last_text;
    auto shown = [&](uint16_t n) {
        BINDINGNODE* b = object_binding(object(n));
        return b->value_held && b->value_text ? std::string(b->value_text, b->value_length) : std::string();
    };
    const std::string rows = shown(2) + shown(3) + shown(4);
    ASSERT_EQ(rows.size(), 3u);
    // The fourth order is the one not shown at first.
    std::string fourth;
    for (const char* item : {"a", "b", "c", "d"})
        if (rows.find(item) == std::string::npos) fourth = item;
    type("X");
    press(VK_TAB);  // row 3 stores X and the block moves: the fourth order
    type("Q");
    press(VK_TAB);  // stored; past the last order one empty row
    press(VK_ESCAPE);
    EXPECT_EQ(enter(4, 0, 1), 0) << last_text;
    EXPECT_EQ(top()->first_index, 2u);
    EXPECT_EQ(shown(2), rows.substr(2, 1) + "X");
    EXPECT_EQ(shown(3), fourth + "Q");
    EXPECT_EQ(shown(4), "");
    // The empty row can be entered; the one after it cannot.
    EXPECT_EQ(ROWAVAILABLE(object_binding(object(4))), 1);
    // Tab from an empty last row does not move the block.
    int16_t direction = 0;
    EXPECT_EQ(ISROWSCROLLCONTROL(instance(), object(4), EK_NEXT, &direction), 0);
    // Shift+Tab from the first row moves it back by a row.
    key(VK_SHIFT, true);
    press(VK_TAB);
    key(VK_SHIFT, false);
    press(VK_ESCAPE);
    EXPECT_EQ(enter(2, 0, 1), 0) << last_text;
    EXPECT_EQ(top()->first_index, 1u);
    EXPECT_EQ(shown(4), fourth + "Q");
    EXPECT_EQ(count("ORDERS"), 4u);
}

}  // namespace

namespace {

// A block with a scroll bar: the bar follows the rows, and a click on its
// lower arrow during entry moves the rows down by one.
TEST_F(FormEntry, AClickOnABlocksScrollBarMovesItsRows) {
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    add(file("CUST"), {{"NAME", "Ann"}, {"ID", "5"}});
    for (const char* item : {"a", "b", "c", "d", "e"}) add(file("ORDERS"), {{"CUSTID", "5"}, {"ITEM", item}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Id", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 3, 1, "ORD");
        ASSERT_EQ(SETDBFLAGS(m.ctx(), b, 0x4), 0);  // a bar on the right
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save("C:\\MB.QXV");
    }
    ASSERT_EQ(open_form("MB"), 0) << last_text;
    ShowWindow(CURWINDOW->window, SW_SHOW);
    SBARRECORD* bar = top()->scroll_bar;
    ASSERT_NE(bar, nullptr);
    uint32_t node_number = 0;
    EXPECT_EQ(FORMSBARDATA(instance()->form, nullptr, bar, 0, 0, &node_number, 1), 0);
    EXPECT_EQ(node_number, 1u);  // the bar's data names its node
    EXPECT_EQ(qx::formview::scroll_bar_node(bar, node_number), top());
    EXPECT_EQ(qx::formview::scroll_bar_node(bar, 2), nullptr);
    EXPECT_EQ(bar->range, 5u);
    EXPECT_EQ(bar->position, 0u);
    // The bar's lower arrow, in window pixels.
    FORMINSTANCE* fi = instance();
    uint16_t kept = 1;
    GETFORMUNITS(fi->context, &kept);
    SETFORMUNITS(fi->context, 2);
    FORMRECT r{};
    ASSERT_EQ(GETOBJECTRECT(fi->context, bar, &r), 0);
    SETFORMUNITS(fi->context, kept);
    const POINT arrow = on_screen(POINT{(r.left + r.right) / 2 - CURWINDOW->scroll_x, r.bottom - 3 - CURWINDOW->scroll_y});
    EXPECT_EQ(scroll_bar_at(fi, arrow.x - on_screen(POINT{0, 0}).x, arrow.y - on_screen(POINT{0, 0}).y), bar);
    qxplat::headless::click_at(at(), arrow.x, arrow.y);
    press(VK_ESCAPE);
    EXPECT_EQ(enter(2, 0, 1), 0) << last_text;
    EXPECT_EQ(top()->first_index, 1u);
    EXPECT_EQ(bar->position, 1u);
}

}  // namespace

namespace {

// A command button bound to a variable runs the statements given as its
// formula: a push button when Space presses it, one edited as a text once
// its text changed.
TEST_F(FormEntry, AVariableButtonRunsItsStatements) {
    write("B.QXP",
          "GLOBAL B$, C$, R\r\n"
          "SET FORM USING 2\r\n"
          "CREATE FORM \"BF\", 400, 300\r\n"
          "ADD FORM 8, 10, 10, 100, 24, B$, 0, \"LET R = R + 1 : ? ~typed~\", \"&Go\"\r\n"
          "SET FORM ATTR 0, 16\r\n"
          "ADD FORM 8, 10, 40, 100, 24, C$, 0, \"LET R = R + 10 : ? ~pushed~\", \"&Push\"\r\n"
          "FORM 1\r\n"
          "ENTER 1, 1\r\n"
          "ENTER 2, 1\r\n"
          "? B$; \" \"; C$; R\r\n");
    Run r = run("qx30", "B.QXP", "x\n \n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "typed\npushed\n&Gox &Push11\n") << r.err;
    // A text left as it was is no press.
    r = run("qx30", "B.QXP", "\n\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "&Go &Push0\n") << r.err;
}

}  // namespace

namespace {

// A form whose first data object is a read-only command button edited as
// a text runs that button's statements as it opens; any other first
// button waits to be pressed.
TEST_F(FormEntry, AFormOpensByRunningItsStartButton) {
    struct Case {
        const char* attr;
        const char* out;
    };
    const Case cases[] = {
        {"SET FORM ATTR 0, 2", "open\nauto\nR=1\n"},   // read-only, edited as a text
        {"SET FORM ATTR 0, 0", "open\nR=0\n"},          // not read-only
        {"SET FORM ATTR 0, 18", "open\nR=0\n"},         // read-only push button
    };
    for (const Case& c : cases) {
        write("A.QXP", std::string("GLOBAL B$, R\r\nSET FORM USING 2\r\nCREATE FORM \"AS\", 400, 300\r\n") + c.attr +
                           "\r\nADD FORM 8, 10, 10, 100, 24, B$, 0, \"LET R = R + 1 : ? ~auto~\", \"Start\"\r\n"
                           "SAVE FORM \"AS\"\r\nCLOSE FORM\r\n? \"open\"\r\nOPEN FORM \"AS\"\r\n? \"R=\"; R\r\n");
        Run r = run("qx30", "A.QXP", "", "QX_DISPLAY=headless");
        EXPECT_EQ(r.out, c.out) << c.attr << r.err;
        EXPECT_EQ(r.status, 0) << c.attr << r.err;
    }
}

}  // namespace

namespace {

// A value typed into the empty row of an unlinked block shows in that row
// only, and a new row of a linked block keeps showing what was typed after
// the rows move away and back.
TEST_F(FormEntry, ANewRowShowsItsOwnValueOnly) {
    ASSERT_EQ(open("CUST").code, 0);
    for (const char* name : {"a", "b"}) add(file("CUST"), {{"NAME", name}});
    close_all();
    {
        FormMaker m;
        DATAOBJECT* name = m.add(FT_TEXTBOX, "Name", "CUST");
        m.block({name}, 3, 1, "ROWS");
        m.save("C:\\UB.QXV");
    }
    ASSERT_EQ(open_form("UB"), 0) << last_text;
    auto shown = [&](uint16_t n) {
        BINDINGNODE* b = object_binding(object(n));
        return b->value_held && b->value_text ? std::string(b->value_text, b->value_length) : std::string();
    };
    const std::string before = shown(1) + shown(2);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(shown(3), "");
    ASSERT_EQ(store(3, "new"), 0) << last_text;
    EXPECT_EQ(shown(3), "new");
    EXPECT_EQ(shown(1) + shown(2), before);
    ASSERT_EQ(FILLNODEROWS(instance(), top(), -1, 1), 0);
    EXPECT_EQ(shown(1) + shown(2), before);
    EXPECT_EQ(shown(3), "new");
}

TEST_F(FormEntry, ANewRowOfALinkedBlockShowsAgainAfterTheRowsMove) {
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    add(file("CUST"), {{"NAME", "Ann"}, {"ID", "5"}});
    for (const char* item : {"a", "b"}) add(file("ORDERS"), {{"CUSTID", "5"}, {"ITEM", item}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Id", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 2, 1, "ORD");
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save("C:\\ML.QXV");
    }
    ASSERT_EQ(open_form("ML"), 0) << last_text;
    auto shown = [&](uint16_t n) {
        BINDINGNODE* b = object_binding(object(n));
        return b->value_held && b->value_text ? std::string(b->value_text, b->value_length) : std::string();
    };
    DATAOBJECT* out = nullptr;
    // Down by a row: the second order, then an empty row to type into.
    ASSERT_EQ(SCROLLBLOCKROWS(instance(), top(), 1, 1, &out), 0);
    ASSERT_EQ(top()->first_index, 1u);
    EXPECT_EQ(shown(3), "");
    ASSERT_EQ(store(3, "n"), 0) << last_text;
    EXPECT_EQ(shown(3), "n");
    const std::string second = shown(2);
    ASSERT_EQ(SCROLLBLOCKROWS(instance(), top(), 0, -1, &out), 0);
    ASSERT_EQ(top()->first_index, 0u);
    EXPECT_EQ(shown(3), second);
    ASSERT_EQ(SCROLLBLOCKROWS(instance(), top(), 1, 1, &out), 0);
    ASSERT_EQ(top()->first_index, 1u);
    EXPECT_EQ(shown(2), second);
    EXPECT_EQ(shown(3), "n");
    uint32_t written = 0;
    EXPECT_EQ(caught([&] { SAVEFORMRECORDSEX(0, &written); }).code, 0) << last_text;
    EXPECT_EQ(count("ORDERS"), 3u);
}

}  // namespace

namespace {

// While the recorder records a program, a click on an object of a detail
// row outside entry is refused with 54; otherwise a field's row only beeps.
TEST_F(FormEntry, ARowsObjectCannotActWhileTheRecorderRecords) {
    one_customer();
    make_master_form("MF");
    ASSERT_EQ(open_form("MF"), 0) << last_text;
    const POINT row = centre(2);
    auto kept = qx::host::g_recorder.macro_recording;
    qx::host::g_recorder.macro_recording = [] { return true; };
    Caught c = caught([&] { ENTERDATAOBJECT(int16_t(row.x), int16_t(row.y), 0); });
    qx::host::g_recorder.macro_recording = kept;
    EXPECT_EQ(c.code, 54);
    headless::clear_beeps();
    EXPECT_EQ(caught([&] { ENTERDATAOBJECT(int16_t(row.x), int16_t(row.y), 0); }).code, 0);
    EXPECT_EQ(headless::beeps().size(), 1u);
}

}  // namespace

extern "C" const QXORDINAL QX30_FILECALLBACK_ORDINALS[];

namespace {

// Export 257 gives the data number of the object at a point of the
// current window's form, 0 where there is none.
TEST_F(FormEntry, TheDataNumberAtAPointIsExported) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    using AtPos = uint16_t (*)(uint32_t, uint16_t*);
    AtPos at_pos = nullptr;
    for (const QXORDINAL* o = QX30_FILECALLBACK_ORDINALS; o->ordinal; ++o)
        if (o->ordinal == 257) at_pos = reinterpret_cast<AtPos>(o->proc);
    ASSERT_NE(at_pos, nullptr);
    const POINT p = centre(2);
    uint16_t n = 99;
    EXPECT_EQ(at_pos(MAKELONG(p.y, p.x), &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(at_pos(MAKELONG(2, 2), &n), 0);
    EXPECT_EQ(n, 0);
}

}  // namespace

namespace {

std::vector<std::pair<FILEOBJECT*, uint16_t>> g_advised;

// An entry that changed a value tells the DDE links of the window's
// current file; one that changed nothing does not.
TEST_F(FormEntry, AChangedValueIsToldToTheFilesDdeLinks) {
    one_customer();
    make_cust_form("CF");
    ASSERT_EQ(open_form("CF"), 0) << last_text;
    FILEOBJECT* cust = file("CUST");
    ASSERT_EQ(CURWINDOW->current_file, cust);
    const uint8_t kept_dde = cust->host.dde;
    cust->host.dde = FHD_RECORD_LINKS;
    auto kept = qx::host::g_record_reads.advise_file_change;
    g_advised.clear();
    qx::host::g_record_reads.advise_file_change = [](FILEOBJECT* f, uint16_t mask) -> uint16_t {
        g_advised.emplace_back(f, mask);
        return 0;
    };
    const uint16_t kept_break = qx::interp::g_run.break_mask;
    qx::interp::g_run.break_mask |= 2;
    press(VK_ESCAPE);
    EXPECT_EQ(enter(1), 0) << last_text;
    EXPECT_TRUE(g_advised.empty());
    type("X");
    press(VK_ESCAPE);
    EXPECT_EQ(enter(1, 1, 0), 0) << last_text;
    EXPECT_TRUE(g_advised.empty());  // Esc keeps nothing
    type("X");
    press(VK_RETURN);
    EXPECT_EQ(enter(1, 1, 0), 0) << last_text;
    qx::interp::g_run.break_mask = kept_break;
    qx::host::g_record_reads.advise_file_change = kept;
    cust->host.dde = kept_dde;
    ASSERT_EQ(g_advised.size(), 1u);
    EXPECT_EQ(g_advised[0].first, cust);
    EXPECT_EQ(g_advised[0].second, 256);
    EXPECT_EQ(value("CUST", "NAME"), "AnnX");
}

}  // namespace

namespace {

// Alt with a caption's character while a check box or a list is being
// entered moves the entry to the button it names.
TEST_F(FormEntry, AnAltMnemonicLeavesAButtonOrAListForItsButton) {
    const std::string form =
        "GLOBAL V$, W$, L$\r\n"
        "DIM A$(3)\r\n"
        "A$(0) = \"apple\" : A$(1) = \"banana\" : A$(2) = \"cherry\"\r\n"
        "SET FORM USING 2\r\n"
        "CREATE FORM \"MN\", 400, 300\r\n"
        "ADD FORM 11, 10, 10, 150, 80, L$, 0, 0\r\n"
        "ADD FORM 9, 10, 100, 80, 24, V$, 0, \"Y\", \"N\", \"&Vip\"\r\n"
        "ADD FORM 9, 10, 140, 80, 24, W$, 0, \"Y\", \"N\", \"&Plain\"\r\n"
        "UPDATE FORM LIST 11, 12, 42, 2, 1, \"80\", 1, A$(0)\r\n"
        "FORM 1\r\n"
        "BREAK ENTER ON\r\n";
    struct Case {
        const char* enter;
        const char* keys;
        const char* out;
    };
    const Case cases[] = {
        // From the second check box back to the first.
        {"ENTER 3, 1, ON", "{Alt+v}{}\n {Esc}{}\n", "/Y/-2\n"},
        // Outside a counted range: a beep, and the entry stays.
        {"ENTER 3, 1", "{Alt+v}{}\n {Esc}{}\n", "//Y-3\n"},
        // From the list to the second check box.
        {"ENTER 1, 3", "{Alt+p}{}\n {Esc}{}\n", "//Y-3\n"},
    };
    for (const Case& c : cases) {
        write("M.QXP", form + c.enter + "\r\n? L$; \"/\"; V$; \"/\"; W$; ORDER\r\n");
        Run r = run("qx30", "M.QXP", c.keys, "QX_DISPLAY=headless");
        EXPECT_EQ(r.out, c.out) << c.enter << r.err;
    }
}

}  // namespace

namespace {

// A text box on a text field of three elements: Return after a change goes
// on to the next element, Return on the last ends the edit; every element
// keeps what was typed into it.
TEST_F(FormEntry, ATextFieldOfSeveralElementsIsEnteredElementByElement) {
    make("TAGS", "WORD;TXT;8 M3;0;0\r\nNOTE;TXT;8;1;0\r\n");
    ASSERT_EQ(open("TAGS").code, 0);
    add(file("TAGS"), {{"NOTE", "x"}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Word", "TAGS");
        m.add(FT_TEXTBOX, "Note", "TAGS");
        m.save("C:\\TG.QXV");
    }
    ASSERT_EQ(open_form("TG"), 0) << last_text;
    FIELDREC* word = field(file("TAGS"), "WORD");
    ASSERT_EQ(word->format.text.count, 3);
    for (const char* t : {"a", "b", "c"}) {
        type(t);
        press(VK_RETURN);
    }
    type("n");
    press(VK_RETURN);
    EXPECT_EQ(enter(1, 2, 0), 0) << last_text;
    EXPECT_EQ(word->element, 0);
    char text[32];
    for (uint16_t k = 0; k < 3; ++k) {
        ASSERT_EQ(FILEVALUETEXT(word, k, text, sizeof text), 0);
        std::string v = text;
        while (!v.empty() && v.back() == ' ') v.pop_back();
        EXPECT_EQ(v, std::string(1, char('a' + k))) << k;
    }
    EXPECT_EQ(value("TAGS", "NOTE"), "xn");
}

}  // namespace

namespace {

// Alt with a caption's character in a form while nothing runs enters the
// check box it names: Space ticks it and the field keeps the value.
TEST_F(FormEntry, AnAltMnemonicOutsideEntryEntersItsButton) {
    one_customer();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        DATAOBJECT* box = m.add(FT_CHECK, "City", "CUST", "Rome~Oslo");
        char caption[] = "&Rome";
        ASSERT_EQ(DATASTRING(m.form(), box, caption, int16_t(std::strlen(caption)), 2), 0);
        m.save("C:\\AM.QXV");
    }
    ASSERT_EQ(open_form("AM"), 0) << last_text;
    EXPECT_EQ(value("CUST", "CITY"), "Oslo");
    press(VK_SPACE);
    press(VK_RETURN);
    EXPECT_EQ(view_call(FORM_MNEMONIC, CURWINDOW, 'r'), 1);
    EXPECT_FALSE(entry_running());
    EXPECT_EQ(value("CUST", "CITY"), "Rome");
    // A character no caption names is left to the window.
    EXPECT_EQ(view_call(FORM_MNEMONIC, CURWINDOW, 'q'), 0);
}

}  // namespace

namespace {

// A form's own box and an unlinked block of the same file: a new record
// typed into the box stays the file's current record when the rows are
// read again.
TEST_F(FormEntry, TheRowsReadAgainLeaveTheFormOnItsNewRecord) {
    ASSERT_EQ(open("CUST").code, 0);
    for (const char* name : {"a", "b"}) add(file("CUST"), {{"NAME", name}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "City", "CUST");
        DATAOBJECT* name = m.add(FT_TEXTBOX, "Name", "CUST");
        m.block({name}, 3, 1, "ROWS");
        m.save("C:\\UC.QXV");
    }
    ASSERT_EQ(open_form("UC"), 0) << last_text;
    ASSERT_EQ(caught([] { BLANKFORM(1); }).code, 0) << last_text;
    ASSERT_EQ(store(1, "Rome"), 0) << last_text;
    FILEOBJECT* cust = file("CUST");
    const int32_t pending = cust->current_cursor->record_id;
    ASSERT_LT(pending, 0);
    ASSERT_EQ(LOADTOPNODES(instance()), 0);
    EXPECT_EQ(cust->current_cursor->record_id, pending);
    EXPECT_EQ(value("CUST", "CITY"), "Rome");
}

}  // namespace

namespace {

// A button's statements may begin with an assignment without LET, and a
// button whose statements follow a variable (AFTER) runs them once the
// variable was entered.
TEST_F(FormEntry, AButtonsStatementsRunAsWrittenAndAfterTheirTrigger) {
    struct Case {
        const char* objects;
        const char* input;
        const char* out;
    };
    const Case cases[] = {
        {"SET FORM ATTR 0, 16\r\nADD FORM 8, 10, 10, 100, 24, B$, 0, \"R = R + 1 : ? ~p~\", \"&Go\"\r\n", " \n",
         "p\n 1\n"},
        {"ADD FORM 7, 10, 10, 100, 20, A$\r\nSET FORM ATTR 0, 16\r\n"
         "ADD FORM 8, 10, 50, 100, 24, B$, 0, \"AFTER A$ : R = R + 1 : ? ~after~\", \"&Go\"\r\n",
         "xy\n", "after\nxy 1\n"},
        {"ADD FORM 7, 10, 10, 100, 20, A$\r\nSET FORM ATTR 0, 16\r\n"
         "ADD FORM 8, 10, 50, 100, 24, B$, 0, \"AFTER C$ : R = R + 1 : ? ~after~\", \"&Go\"\r\n",
         "xy\n", "xy 0\n"},
    };
    for (const Case& c : cases) {
        write("T.QXP", std::string("GLOBAL A$, B$, C$, R\r\nSET FORM USING 2\r\nCREATE FORM \"TF\", 400, 300\r\n") +
                           c.objects + "FORM 1\r\nENTER 1, 1\r\n? A$; \" \"; R\r\n");
        Run r = run("qx30", "T.QXP", c.input, "QX_DISPLAY=headless");
        EXPECT_EQ(r.out, c.out) << c.objects << r.err;
    }
}

}  // namespace

namespace {

// Switching a binding sets or clears its switch bit and runs a button's
// statements; a field binding has no switch and nothing happens.
TEST_F(FormEntry, SwitchingABindingRunsItsButtonsStatements) {
    qx::interp::init_variable_lists();
    VARRECORD* r = CREATEVARIABLE("R%", qx::interp::global_variables());
    ASSERT_NE(r, nullptr);
    ASSERT_NE(CREATEVARIABLE("B$", qx::interp::global_variables()), nullptr);
    ASSERT_NE(CREATEVARIABLE("T$", qx::interp::global_variables()), nullptr);
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_COMMAND, "B$", nullptr, "R% = R% + 1");
        m.add(FT_TEXTBOX, "T$", nullptr, "2 + 3");
        m.save("C:\\SW.QXV");
    }
    ASSERT_EQ(open_form("SW"), 0) << last_text;
    auto value = [&] { return std::string(qx::host::variable_as_text(r, 0, 0, 0)); };
    BINDINGNODE* field = object_binding(object(1));
    BINDINGNODE* button = object_binding(object(2));
    BINDINGNODE* text = object_binding(object(3));
    auto shown = [](BINDINGNODE* n) { return n->value_held ? std::string(n->value_text, n->value_length) : ""; };
    const std::string text_shown = shown(text);
    const DATABINDING kept = field->binding;
    EXPECT_EQ(SWITCHBINDING(instance(), field, nullptr, 0), 0);
    EXPECT_EQ(std::memcmp(&kept, &field->binding, sizeof kept), 0);
    const std::string before = value();
    EXPECT_EQ(SWITCHBINDING(instance(), button, nullptr, 0), 0) << last_text;
    EXPECT_EQ(button->binding.target.variable.flags & DBT_VARSET, 0);
    EXPECT_NE(value(), before) << last_text << " " << r->value.type;
    const std::string once = value();
    EXPECT_EQ(SWITCHBINDING(instance(), button, nullptr, 1), 0) << last_text;
    EXPECT_NE(button->binding.target.variable.flags & DBT_VARSET, 0);
    EXPECT_NE(value(), once);
    // A box's formula is a value, not statements: switched, it shows it still.
    EXPECT_EQ(SWITCHBINDING(instance(), text, nullptr, 0), 0) << last_text;
    EXPECT_EQ(shown(text), text_shown);
    EXPECT_EQ(value(), std::string(qx::host::variable_as_text(r, 0, 0, 0)));
}

}  // namespace

namespace {

std::vector<std::string> g_mask_calls;

// A variable stored by the form brings the formulas that read it up to
// date, while the language's events are held and locked; the masks are
// given back afterwards.
TEST_F(FormEntry, AStoredVariableUpdatesTheFormulasThatReadItWithEventsHeld) {
    qx::interp::init_variable_lists();
    VARRECORD* v = CREATEVARIABLE("V$", qx::interp::global_variables());
    VARRECORD* t = CREATEVARIABLE("T$", qx::interp::global_variables());
    ASSERT_NE(v, nullptr);
    ASSERT_NE(t, nullptr);
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "V$", nullptr);
        m.add(FT_TEXTBOX, "T$", nullptr, "V$ + \"!\"");
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save("C:\\VC.QXV");
    }
    ASSERT_EQ(open_form("VC"), 0) << last_text;
    auto shown = [](BINDINGNODE* n) { return n->value_held ? std::string(n->value_text, n->value_length) : ""; };
    const uint16_t locked = qx::host::event_mask(4), held = qx::host::event_mask(8);
    auto real_set = qx::host::g_programs.change_event_masks;
    g_mask_calls.clear();
    qx::host::g_programs.change_event_masks = [](uint16_t what, uint16_t bits, uint16_t on) -> uint16_t {
        g_mask_calls.push_back(std::to_string(what) + "/" + std::to_string(bits) + "/" + std::to_string(on));
        return 0;
    };
    const uint16_t e = store(1, "ab");
    qx::host::g_programs.change_event_masks = real_set;
    ASSERT_EQ(e, 0) << last_text;
    EXPECT_EQ(shown(object_binding(object(2))), "ab!");
    EXPECT_EQ(std::string(qx::host::variable_as_text(t, 0, 0, 0)), "ab!");
    const std::vector<std::string> expected = {"8/4095/0", "12/4095/1", "12/4095/0", "4/" + std::to_string(locked) + "/1",
                                               "8/" + std::to_string(held) + "/1"};
    EXPECT_EQ(g_mask_calls, expected);
    // With the real masks the language's own state comes back unchanged.
    ASSERT_EQ(store(1, "cd"), 0) << last_text;
    EXPECT_EQ(qx::host::event_mask(4), locked);
    EXPECT_EQ(qx::host::event_mask(8), held);
    EXPECT_EQ(shown(object_binding(object(2))), "cd!");
}

}  // namespace
