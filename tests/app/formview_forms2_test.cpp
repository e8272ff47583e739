// Open forms at work: the values their data objects show, master moves that
// refill detail rows, block rows by row and page, new records in a row,
// deleting a master with its details (also against another running copy),
// index cursors and record counts of blocks, and the form statements run by
// qx30.
#include <algorithm>
#include <filesystem>

#include "forked_copy.h"
#include "records/filelayer.h"
#include "formview/forms/cursors.h"

#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "formview_support.h"
#include "formmaker.h"
#include "program_runner.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qxplat/gdi.h"
#include "qxplat/headless.h"

using namespace fvtest;
using namespace qx::formview;
using qx::interp::g_run;

namespace {

const char* kCust =
    "NAME;TXT;20;0;0\r\n"
    "ID;NUM IXD;9999;1;1\r\n"
    "AMOUNT;NUM;9999.99;2;0\r\n"
    "FLAG;NUM;9;3;0\r\n";
const char* kOrders =
    "CUSTID;NUM IXD;9999;0;0\r\n"
    "ITEM;TXT IXD;20;1;1\r\n"
    "ONO;NUM IXD;9999;2;1\r\n";
const char* kLines =
    "ONO;NUM IXD;9999;0;0\r\n"
    "PART;TXT;20;1;0\r\n";

class Forms2 : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", kCust);
        make("ORDERS", kOrders);
        make("LINES", kLines);
    }
    void TearDown() override {
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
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
    // Masters 1 Ada (orders a, b, c), 2 Bo (d, e), 3 Cy (none); each order
    // has one line.
    void fill() {
        ASSERT_EQ(open("CUST").code, 0);
        ASSERT_EQ(open("ORDERS").code, 0);
        ASSERT_EQ(open("LINES").code, 0);
        add(file("CUST"), {{"NAME", "Ada"}, {"ID", "1"}, {"AMOUNT", "12.50"}, {"FLAG", "1"}});
        add(file("CUST"), {{"NAME", "Bo"}, {"ID", "2"}, {"AMOUNT", "3"}, {"FLAG", "0"}});
        add(file("CUST"), {{"NAME", "Cy"}, {"ID", "3"}, {"AMOUNT", "0"}, {"FLAG", "0"}});
        int ono = 1;
        for (auto [cust, item] : std::vector<std::pair<const char*, const char*>>{
                 {"1", "a"}, {"1", "b"}, {"1", "c"}, {"2", "d"}, {"2", "e"}}) {
            add(file("ORDERS"), {{"CUSTID", cust}, {"ITEM", item}, {"ONO", std::to_string(ono)}});
            add(file("LINES"), {{"ONO", std::to_string(ono)}, {"PART", std::string("p") + item}});
            ++ono;
        }
        close_all();
    }
    // The master form: Name and Amount of CUST, a check box on Flag, and a
    // 3-row block of ORDERS linked by Id.
    void make_master_form(const std::string& name, bool lines = false, uint16_t rows = 3) {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, nullptr, nullptr, "Amount");
        m.add(FT_CHECK, "Flag", "CUST", "1");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, rows, 1, "ORD");
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        if (lines) {
            DATAOBJECT* part = m.add(FT_TEXTBOX, "Part", "LINES");
            DETAILBLOCK* c = m.block({part}, 1);
            SETDBPARENT(m.ctx(), c, b);
            m.link("ORDERS", "Ono", b->number, "LINES", "Ono", c->number, c);
        }
        m.save("C:\\" + name + ".QXV");
    }
    DATATREENODE* top(size_t n = 0) {
        LISTNODE* l = instance()->data_tree->first;
        while (n-- && l) l = l->next;
        return reinterpret_cast<DATATREENODE*>(l);
    }
    // What row r of a node shows in its first object ("" when empty).
    std::string row_text(DATATREENODE* d, uint16_t r) {
        LISTNODE* g = d->rows.first;
        for (uint16_t i = 0; i < r && g; ++i) g = g->next;
        auto* b = reinterpret_cast<BINDINGNODE*>(reinterpret_cast<ROWGROUP*>(g)->bindings.first);
        if (!(b->binding.flags & DBF_HASRECORD) || !b->value_held) return "";
        return b->value_text;
    }
    std::vector<std::string> rows(DATATREENODE* d) {
        std::vector<std::string> out;
        for (uint16_t r = 0; r < d->rows_shown; ++r) out.push_back(row_text(d, r));
        return out;
    }
    BINDINGNODE* outside(size_t n) {
        LISTNODE* l = instance()->bindings->first;
        while (n-- && l) l = l->next;
        return reinterpret_cast<BINDINGNODE*>(l);
    }
    // The value a binding hands the form library, and its flags.
    std::pair<std::string, uint16_t> get_data(BINDINGNODE* b, uint16_t type, uint16_t word) {
        void* area = &b;
        void* value = nullptr;
        uint16_t flags = 0;
        EXPECT_EQ(GETDATA(b->binding.object, area, type, 0, &value, &word, &flags, 0), 0);
        return {value ? static_cast<const char*>(value) : "", flags};
    }
    uint16_t move(uint16_t code) {
        bool read = false;
        Caught c = caught([&] { read = move_record_refresh(CURWINDOW, instance()->main_file, code); });
        last_text = c.text;
        return c.code ? c.code : read ? 0 : 10;
    }
    std::string last_text;
};

TEST_F(Forms2, MovingTheMasterRefillsTheDetailRows) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    EXPECT_EQ(std::string(outside(0)->value_text), "Ada");
    // Rows follow the link index, where equal keys stand newest first.
    EXPECT_EQ(rows(top()), (std::vector<std::string>{"c", "b", "a"}));
    struct Step {
        uint16_t code;
        const char* name;
        std::vector<std::string> rows;
        uint16_t result;
    };
    const Step steps[] = {
        {RD_NEXT, "Bo", {"e", "d", ""}, 0},
        {RD_NEXT, "Cy", {"", "", ""}, 0},
        {RD_NEXT, "Cy", {"", "", ""}, 10},  // the end leaves the form on its record
        {RD_FIRST, "Ada", {"c", "b", "a"}, 0},
        {RD_LAST, "Cy", {"", "", ""}, 0},
        {RD_PREV, "Bo", {"e", "d", ""}, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(move(s.code), s.result) << s.name << " " << last_text;
        EXPECT_EQ(std::string(outside(0)->value_text), s.name);
        EXPECT_EQ(rows(top()), s.rows) << s.name;
    }
    // A row past the records shows nothing and has no record.
    EXPECT_FALSE(reinterpret_cast<BINDINGNODE*>(
                     reinterpret_cast<ROWGROUP*>(top()->rows.last)->bindings.first)->binding.flags & DBF_HASRECORD);
}

// A file the form shows only in a block stands, after a move, on the record
// of the block's first shown row.
TEST_F(Forms2, AFileShownOnlyInABlockStandsOnItsFirstRow) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    for (auto [code, item] : std::vector<std::pair<uint16_t, const char*>>{{RD_NEXT, "e"}, {RD_FIRST, "c"}}) {
        ASSERT_EQ(move(code), 0) << last_text;
        EXPECT_EQ(FIELDVALUETRIMMED(field(file("ORDERS"), "ITEM")), std::string(item));
    }
}

TEST_F(Forms2, FirstOnAnEmptyMasterGivesEndOfFileAndBlankRecords) {
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    FORMINSTANCE* fi = instance();
    uint16_t e = 0;
    Caught c = caught([&] { e = MOVEFORMMASTER(fi, RD_FIRST, nullptr, file("CUST")); });
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(e, 10);
    for (const char* name : {"CUST", "ORDERS"}) {
        FILEOBJECT* f = file(name);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->current_cursor, nullptr);
        EXPECT_NE(f->current_cursor->record_id, FE_NO_RECORD) << name;
        EXPECT_LE(f->current_cursor->record_id, 0) << name;
    }
}

TEST_F(Forms2, TheValuesTheFormLibraryIsHanded) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    BINDINGNODE* name = outside(0);
    BINDINGNODE* amount = outside(1);
    BINDINGNODE* flag = outside(2);
    // 12.50 worked out by the default format shows as 12.5.
    EXPECT_EQ(std::string(amount->value_text), "12.5");
    // A check box with the on-text 1 on a number field is on for 1.00.
    EXPECT_EQ(get_data(flag, FT_CHECK, 0).second & 0x000C, 0x0004);
    // A full drawing hands every text; an update pass skips unchanged ones.
    auto full = get_data(name, FT_TEXTBOX, 0);
    EXPECT_EQ(full.first, "Ada");
    EXPECT_EQ(full.second & 0x8000, 0);
    CLEAREVALMARKS(instance());
    EXPECT_EQ(get_data(name, FT_TEXTBOX, 0x1000).second & 0x8000, 0x8000);
    ASSERT_EQ(caught([&] { SETFIELDFROMTEXT(field(file("CUST"), "NAME"), "Al", 2); }).code, 0);
    EXPECT_EQ(REFRESHFORMVALUES(instance()), 0);
    auto changed = get_data(name, FT_TEXTBOX, 0x1000);
    EXPECT_EQ(changed.first, "Al");
    EXPECT_EQ(changed.second & 0x8000, 0);
    // Handed once: the next update pass skips it again.
    EXPECT_EQ(get_data(name, FT_TEXTBOX, 0x1000).second & 0x8000, 0x8000);
    ASSERT_EQ(caught([&] { SETFIELDFROMTEXT(field(file("CUST"), "NAME"), "Ada", 3); }).code, 0);
    ASSERT_EQ(move(RD_NEXT), 0) << last_text;
    EXPECT_EQ(std::string(name->value_text), "Bo");
    EXPECT_EQ(get_data(flag, FT_CHECK, 0).second & 0x000C, 0x0008);
    EXPECT_EQ(std::string(amount->value_text), "3");
}

TEST_F(Forms2, ARefreshLeavesFormulasToTheirEvents) {
    fill();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, nullptr, nullptr, "BEFORE Name : Amount * 2");
        m.save("C:\\BF.QXV");
    }
    ASSERT_EQ(open_form("BF"), 0) << last_text;
    BINDINGNODE* doubled = outside(1);
    const std::string first = doubled->value_text;
    EXPECT_EQ(first, "25");
    ASSERT_EQ(caught([&] { SETFIELDFROMTEXT(field(file("CUST"), "AMOUNT"), "4", 1); }).code, 0);
    EXPECT_EQ(REFRESHFORMVALUES(instance()), 0);
    EXPECT_EQ(std::string(doubled->value_text), first);
    // The BEFORE event on its field works it out again.
    FIELDREC* trigger = field(file("CUST"), "NAME");
    EXPECT_EQ(EVALDATAOBJECT(instance(), doubled, trigger, EDO_BEFORE | EDO_STORE), 0);
    EXPECT_EQ(std::string(doubled->value_text), "8");
}

TEST_F(Forms2, RowAddressesAndNewRecordsInARow) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    ASSERT_EQ(move(RD_NEXT), 0);  // Bo: rows e, d and an empty third
    struct Case {
        const char* block;
        int32_t n;
        uint16_t error;
    };
    const char* name = "ORD";
    const Case cases[] = {
        {"", 0, 38},        // rows count from 1
        {"", 4, 38},        // past the master node's rows
        {name, 4, 188},     // past the end of the block's chain
        {"NOSUCH", 1, 222},  // no block of that name
    };
    for (const Case& c : cases) {
        Caught k = caught([&] { select_form_row(c.block, c.n); });
        EXPECT_EQ(k.code, c.error) << c.block << " " << c.n;
    }
    int32_t row = 0;
    ASSERT_EQ(caught([&] { row = select_form_row(name, 2); }).code, 0);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(FIELDVALUETRIMMED(field(file("ORDERS"), "ITEM")), std::string("d"));
    // A new record in row 3 follows the filled rows; row 3 of Cy's empty
    // block is refused while row 1 is empty.
    ASSERT_EQ(caught([&] { update_form_row(name, 3); }).code, 0);
    auto* orders = reinterpret_cast<TREEFILEENTRY*>(top()->files.first);
    ASSERT_NE(file("ORDERS")->current_cursor, nullptr);
    EXPECT_EQ(orders->row_ids[2], file("ORDERS")->current_cursor->record_id);
    EXPECT_TRUE(RECORDCHANGED(file("ORDERS")));
    ASSERT_EQ(move(RD_NEXT), 0);
    EXPECT_EQ(caught([&] { update_form_row(name, 3); }).code, 277);
}

// UPDATE FORM ROW leaves a row that holds a record as it is. A new record in
// the empty row after the last is a record of its own: the
// stored record the file stood on keeps its values, and the new one, not
// written yet, is shown again when the rows move away from it and back.
TEST_F(Forms2, ANewRecordInARowIsShownAgainAfterTheRowsMoveBack) {
    fill();
    make_master_form("MD", false, 2);
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    DATATREENODE* d = top();
    FORMINSTANCE* fi = instance();
    EXPECT_EQ(rows(d), (std::vector<std::string>{"c", "b"}));
    // A row that holds a record keeps it.
    auto* ids = reinterpret_cast<TREEFILEENTRY*>(d->files.first)->row_ids;
    const int32_t held = ids[0];
    ASSERT_EQ(caught([&] { select_form_row("ORD", 1); }).code, 0);
    ASSERT_EQ(caught([&] { update_form_row("ORD", 1); }).code, 0);
    EXPECT_EQ(ids[0], held);
    EXPECT_EQ(file("ORDERS")->current_cursor->record_id, held);
    EXPECT_FALSE(RECORDCHANGED(file("ORDERS")));
    uint16_t moved = 0;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(step_block_rows(fi, d, 1, &moved), 0);
    EXPECT_EQ(rows(d), (std::vector<std::string>{"a", ""}));
    ASSERT_EQ(caught([&] { update_form_row("ORD", 2); }).code, 0);
    FILEOBJECT* orders = file("ORDERS");
    EXPECT_LT(orders->current_cursor->record_id, 0);  // not written yet
    ASSERT_EQ(caught([&] { SETFIELDFROMTEXT(field(orders, "ITEM"), "z", 1); }).code, 0);
    ASSERT_EQ(FILLNODEROWS(fi, d, -1, 1), 0);
    EXPECT_EQ(rows(d), (std::vector<std::string>{"a", "z"}));
    for (int i = 0; i < 2; ++i) ASSERT_EQ(step_block_rows(fi, d, -1, &moved), 0);
    EXPECT_EQ(rows(d), (std::vector<std::string>{"c", "b"}));
    for (int i = 0; i < 2; ++i) ASSERT_EQ(step_block_rows(fi, d, 1, &moved), 0);
    EXPECT_EQ(rows(d), (std::vector<std::string>{"a", "z"}));
}

TEST_F(Forms2, AnUnlinkedBlockEndsWithRowStateMinusOne) {
    fill();
    {
        FormMaker m;
        DATAOBJECT* n = m.add(FT_TEXTBOX, "Name", "CUST");
        m.block({n}, 2);
        m.save("C:\\UL.QXV");
    }
    ASSERT_EQ(open_form("UL"), 0) << last_text;
    DATATREENODE* d = top();
    EXPECT_EQ(rows(d), (std::vector<std::string>{"Ada", "Bo"}));
    struct Step {
        uint16_t code;
        std::vector<std::string> rows;
        int16_t state;
    };
    const Step steps[] = {
        {RD_NEXT, {"Bo", "Cy"}, 0},
        {RD_NEXT, {"Bo", "Cy"}, -1},
        {RD_PREV, {"Ada", "Bo"}, 0},
        {RD_LAST, {"Bo", "Cy"}, 0},
        {RD_FIRST, {"Ada", "Bo"}, 0},
    };
    for (const Step& s : steps) {
        uint16_t e = 0;
        Caught c = caught([&] { e = MOVEBLOCKROWS(instance(), s.code, 0, 0, d); });
        ASSERT_EQ(c.code, 0) << c.text;
        EXPECT_EQ(e, 0);
        EXPECT_EQ(rows(d), s.rows) << s.code;
        EXPECT_EQ(d->row_state, s.state) << s.code;
    }
    int32_t count = 0;
    EXPECT_EQ(BLOCKRECORDCOUNT(d, &count), 0);
    EXPECT_EQ(count, 2);
}

// The records an unlinked block shows are watched while they are shown: a
// move stops watching the rows it leaves and watches the rows it brings.
TEST_F(Forms2, AnUnlinkedBlockWatchesTheRecordsItShows) {
    fill();
    {
        FormMaker m;
        DATAOBJECT* n = m.add(FT_TEXTBOX, "Name", "CUST");
        m.block({n}, 2);
        m.save("C:\\UW.QXV");
    }
    ASSERT_EQ(open_form("UW"), 0) << last_text;
    DATATREENODE* d = top();
    auto* entry = reinterpret_cast<TREEFILEENTRY*>(d->files.first);
    ASSERT_TRUE(entry);
    FILEOBJECT* file = entry->file;
    ASSERT_EQ(SETAUTOREFRESH(file, 1), 0);
    ASSERT_EQ(WATCHNODERECORDS(d), 0);
    const auto watches = [&](int32_t id) {
        for (LISTNODE* n = file->entries.first; n; n = n->next)
            if (reinterpret_cast<RECENTRY*>(n)->record_id == id) return reinterpret_cast<RECENTRY*>(n)->watch_count;
        return uint16_t(0);
    };
    // Every shown record is watched.
    const auto check = [&](uint16_t code) {
        for (uint32_t r = 0; r < d->rows_shown; ++r)
            if (entry->row_ids[r] > 0) EXPECT_GE(watches(entry->row_ids[r]), 1) << code << " " << r;
    };
    check(0);
    const int32_t first = entry->row_ids[0];
    const uint16_t before = watches(first);
    for (uint16_t code : {RD_NEXT, RD_FIRST, RD_LAST}) {
        uint16_t e = 0;
        Caught c = caught([&] { e = MOVEBLOCKROWS(instance(), code, 0, 0, d); });
        ASSERT_EQ(c.code, 0) << c.text;
        EXPECT_EQ(e, 0);
        check(code);
        // The first record left the rows with the first move: its row's watch went.
        if (code == RD_NEXT) EXPECT_EQ(watches(first), before - 1);
    }
}

TEST_F(Forms2, DeletingAMasterTakesItsDetailsAndTheirDetails) {
    fill();
    make_master_form("MDL", true);
    ASSERT_EQ(open_form("MDL"), 0) << last_text;
    FORMINSTANCE* fi = instance();
    uint16_t e = 0;
    Caught c = caught([&] { e = DELETEFORMRECORD(file("CUST"), 1, 1); });
    ASSERT_EQ(c.code, 0) << c.text;
    ASSERT_EQ(e, 0);
    auto count = [&](const char* name) {
        uint32_t n = 0;
        FILEOBJECT* f = file(name);
        caught([&] {
            for (uint16_t code = RD_FIRST; READRECORD(f, nullptr, nullptr, code); code = RD_NEXT) ++n;
        });
        return n;
    };
    EXPECT_EQ(count("CUST"), 2u);
    EXPECT_EQ(count("ORDERS"), 2u);  // d and e
    EXPECT_EQ(count("LINES"), 2u);
    (void)fi;
}

// Another running copy: deletes the ORDERS record whose id it is sent, or
// with kTryLock added tries to lock it (and lets it go again); 0 ends it.
// It answers with the engine's result.
constexpr uint32_t kTryLock = 0x80000000u;
void deleting_copy(qxtest::Channel& ch) {
    FILESESSION* s = nullptr;
    if (qx::fe::session_create(&s) || !qx::fe::session_cache(s)) ::_exit(2);
    uint32_t user = 0, client = 0;
    const LOCKHWND window = qxlock::queue_create_window();
    if (LOCKLOGON(0, 0, 0, 0, 0, "OTHER", &user) || LOCKOPENCLIENT(user, window, &client)) ::_exit(3);
    s->client = client;
    s->user = user;
    s->client_ptr = &s->client;
    FILEOBJECT* f = nullptr;
    if (FILEOPENBYNAME(s, 0, nullptr, "C:\\ORDERS.QXF", nullptr, nullptr, SH_WRITE | SH_DELETE, nullptr, &f))
        ::_exit(4);
    for (uint32_t id = ch.recv(); id && id != 0xFFFFFFFFu; id = ch.recv()) {
        if (id & kTryLock) {
            const int32_t record = int32_t(id & ~kTryLock);
            const uint32_t answer = FILELOCKREC(f, record);
            if (!answer) FILEUNLOCKREC(f, record, 0);
            ch.send(answer);
            continue;
        }
        uint32_t answer = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 0);
        if (!answer) answer = FILECURSORDETACH(f->current_cursor);
        if (!answer) answer = FILECURSORGOTO(f->current_cursor, int32_t(id));
        if (!answer) answer = FILESETCURSOR(f, f->current_cursor);
        if (!answer) answer = FILELOCKREC(f, int32_t(id));
        if (!answer) answer = FILEDELETEREC(f, 0, nullptr);
        ch.send(answer);
    }
    FILECLOSEFREE(f, 0);
    LOCKCLOSECLIENT(client);
    LOCKLOGOFF(user);
    ::_exit(0);
}

// A detail deleted by another copy leaves the block: the rows below it move
// up. Positions saved on it come back as 71, the file on no record.
TEST_F(Forms2, ADetailDeletedElsewhereLeavesItsBlock) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    LOCKENABLENOTIFY(CURWINDOW->lock_client);
    ASSERT_EQ(caught([&] { SETAUTOREFRESH(nullptr, 1); }).code, 0);
    ASSERT_EQ(move(RD_FIRST), 0) << last_text;
    ASSERT_EQ(rows(top()), (std::vector<std::string>{"c", "b", "a"}));
    auto* orders = reinterpret_cast<TREEFILEENTRY*>(top()->files.first);
    const int32_t b = orders->row_ids[1];
    ASSERT_GT(b, 0);
    // Positions saved with ORDERS on b.
    ASSERT_EQ(caught([&] { GOTORECORDPOS(file("ORDERS"), b); }).code, 0);
    PositionList saved;
    ASSERT_EQ(SAVEFORMPOSITIONS(instance(), &saved), 0);
    qxtest::Copy other(deleting_copy);
    other.send(uint32_t(b));
    ASSERT_EQ(other.recv(), 0u);
    LOCKPOLLCLIENT(CURWINDOW->lock_client);
    qxplat::MSG m{};
    ASSERT_TRUE(qxplat::PeekMessage(&m, CURWINDOW->window, 0x3800, 0x3801, qxplat::PM_REMOVE));
    EXPECT_EQ(m.message, 0x3801u);
    EXPECT_EQ(caught([&] { REFRESHWATCHEDRECORD(CURWINDOW, uint16_t(m.message), uint32_t(m.lParam)); }).code, 0);
    EXPECT_EQ(std::string(outside(0)->value_text), "Ada");
    EXPECT_EQ(rows(top()), (std::vector<std::string>{"c", "a", ""}));
    EXPECT_EQ(top()->records_known, 2u);
    EXPECT_EQ(RESTOREFORMPOSITIONS(&saved, 1), 71);
    EXPECT_FALSE(file_has_record(file("ORDERS"))) << file("ORDERS")->current_cursor->record_id;
    other.send(0);
    EXPECT_EQ(other.wait(), 0);
}

// Moves draw the same pixels when the changed values are drawn alone as when
// the form is drawn whole: rows that touch, and a rectangle drawn over one
// of the values, which an update draws again where it reaches.
TEST_F(Forms2, MovesDrawTheSamePixelsWithTheChangedValuesAlone) {
    fill();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        DATAOBJECT* amount = m.add(FT_TEXTBOX, nullptr, nullptr, "Amount");
        ADDOBJPARAMS p{nullptr, uint16_t(-1), 0, nullptr};
        ASSERT_EQ(ADDOBJECT(m.ctx(), m.page(), FT_RECTANGLE, 500, int16_t(amount->rect.top + 100), 300, 300, &p,
                            nullptr),
                  0);
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 3, 1, "ORD");
        ASSERT_EQ(SETDBROWOFFSET(m.ctx(), b, 250), 0);
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save("C:\\PX.QXV");
    }
    auto walk = [&](bool alone) {
        set_values_drawn_alone(alone);
        std::vector<std::vector<uint32_t>> shots;
        EXPECT_EQ(open_form("PX"), 0) << last_text;
        int partial = 0;
        for (uint16_t code : {RD_FIRST, RD_NEXT, RD_NEXT, RD_NEXT, RD_PREV, RD_LAST, RD_FIRST}) {
            partial += values_drawn_alone(instance());
            move(code);
            const uint32_t* px = qxplat::headless::screen_pixels();
            shots.emplace_back(px, px + size_t(qxplat::headless::screen_width()) * qxplat::headless::screen_height());
        }
        EXPECT_EQ(partial > 0, alone);
        close_all();
        set_values_drawn_alone(true);
        return shots;
    };
    walk(false);  // what the first form opened leaves on the screen stays for both
    const auto alone = walk(true);
    const auto whole = walk(false);
    ASSERT_EQ(alone.size(), whole.size());
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_TRUE(alone[i] == whole[i]) << "move " << i;
}

// The same in a block of its own file: the rows below the deleted record
// move up and the next record fills the last row.
TEST_F(Forms2, ARecordDeletedElsewhereLeavesAnUnlinkedBlock) {
    fill();
    {
        FormMaker m;
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 3);
        ASSERT_EQ(SETDBROWOFFSET(m.ctx(), b, 300), 0);
        m.save("C:\\UO.QXV");
    }
    ASSERT_EQ(open_form("UO"), 0) << last_text;
    LOCKENABLENOTIFY(CURWINDOW->lock_client);
    ASSERT_EQ(caught([&] { SETAUTOREFRESH(nullptr, 1); }).code, 0);
    // Rows filled anew watch their records.
    ASSERT_EQ(move(RD_LAST), 0) << last_text;
    ASSERT_EQ(move(RD_FIRST), 0) << last_text;
    DATATREENODE* d = top();
    const std::vector<std::string> before = rows(d);
    ASSERT_EQ(before.size(), 3u);
    ASSERT_NE(before[2], "");
    auto* orders = reinterpret_cast<TREEFILEENTRY*>(d->files.first);
    qxtest::Copy other(deleting_copy);
    other.send(uint32_t(orders->row_ids[1]));
    ASSERT_EQ(other.recv(), 0u);
    LOCKPOLLCLIENT(CURWINDOW->lock_client);
    qxplat::MSG m{};
    ASSERT_TRUE(qxplat::PeekMessage(&m, CURWINDOW->window, 0x3800, 0x3801, qxplat::PM_REMOVE));
    Caught k = caught([&] { REFRESHWATCHEDRECORD(CURWINDOW, uint16_t(m.message), uint32_t(m.lParam)); });
    EXPECT_EQ(k.code, 0) << k.text;
    const std::vector<std::string> after = rows(d);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[2]);
    EXPECT_NE(after[2], "");
    EXPECT_NE(after[2], before[1]);
    other.send(0);
    EXPECT_EQ(other.wait(), 0);
}

// NEXT PAGE LOCK WAIT locks the records of every shown row, though one of
// the page's records was deleted by another copy meanwhile: it is dropped.
TEST_F(Forms2, ANextPageLocksEveryShownRowThoughOneRecordWent) {
    fill();
    ASSERT_EQ(open("ORDERS").code, 0);
    for (auto [item, ono] : std::vector<std::pair<const char*, const char*>>{{"f", "6"}, {"g", "7"}, {"h", "8"}})
        add(file("ORDERS"), {{"CUSTID", "1"}, {"ITEM", item}, {"ONO", ono}});
    close_all();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    DATATREENODE* d = top();
    ASSERT_EQ(rows(d), (std::vector<std::string>{"h", "g", "f"}));
    auto* orders = reinterpret_cast<TREEFILEENTRY*>(d->files.first);
    // c is the next page's second row.
    ASSERT_EQ(d->records_known, 6u);
    const int32_t c = orders->row_ids[3];
    qxtest::Copy other(deleting_copy);
    other.send(uint32_t(c));
    ASSERT_EQ(other.recv(), 0u);
    uint16_t e = 0;
    Caught k = caught([&] { e = MOVEBLOCKROWS(instance(), RD_NEXT | 0x8000, 1, 1, d); });
    ASSERT_EQ(k.code, 0) << k.text;
    EXPECT_EQ(e, 0);
    EXPECT_EQ(rows(d), (std::vector<std::string>{"f", "b", "a"}));
    for (uint16_t r = 0; r < 3; ++r) {
        const int32_t id = orders->row_ids[d->first_index + r];
        ASSERT_GT(id, 0);
        other.send(uint32_t(id) | kTryLock);
        EXPECT_NE(other.recv(), 0u) << "row " << r + 1 << " is not locked";
    }
    // A record of the first page is not.
    other.send(uint32_t(orders->row_ids[0]) | kTryLock);
    EXPECT_EQ(other.recv(), 0u);
    other.send(0);
    EXPECT_EQ(other.wait(), 0);
}

// In MDI mode a page larger than the window gets both bars; they go when the
// page shrinks below the client area, and the position with them.
TEST_F(Forms2, APageLargerThanTheWindowGetsBothScrollBars) {
    using namespace qxplat;
    fill();
    make_master_form("MD");
    ASSERT_EQ(MDIMODE, 1);
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    FORMINSTANCE* fi = instance();
    HWND w = CURWINDOW->window;
    ASSERT_TRUE(CURWINDOW->view & WCV_FORM);
    auto shown = [&](int bar) {
        int lo = 0, hi = 0;
        GetScrollRange(w, bar, &lo, &hi);
        return hi == 1000;
    };
    // A client area of 400 by 300 pixels.
    {
        RECT outer{}, inner{};
        GetWindowRect(w, &outer);
        GetClientRect(w, &inner);
        const int fx = (outer.right - outer.left) - (inner.right - inner.left);
        const int fy = (outer.bottom - outer.top) - (inner.bottom - inner.top);
        MoveWindow(w, 0, 0, 400 + fx, 300 + fy, TRUE);
        UpdateWindow(w);
    }
    auto page = [&](uint16_t width, uint16_t height) {
        uint16_t kept = 1;
        GETFORMUNITS(fi->context, &kept);
        SETFORMUNITS(fi->context, 2);
        ASSERT_EQ(SETPAGESIZE(fi->context, fi->current_page, width, height), 0);
        SETFORMUNITS(fi->context, kept);
        ASSERT_EQ(SETPAGEEXTENT(fi, fi->current_page), 0);
        UpdateWindow(w);
    };
    page(200, 150);
    EXPECT_FALSE(shown(SB_HORZ));
    EXPECT_FALSE(shown(SB_VERT));
    page(800, 600);
    EXPECT_TRUE(shown(SB_HORZ));
    EXPECT_TRUE(shown(SB_VERT));
    CURWINDOW->scroll_x = 150;
    CURWINDOW->scroll_y = 120;
    // Only wider: the horizontal bar's room still leaves the height enough.
    page(800, 150);
    EXPECT_TRUE(shown(SB_HORZ));
    EXPECT_FALSE(shown(SB_VERT));
    EXPECT_EQ(CURWINDOW->scroll_y, 0);
    EXPECT_EQ(CURWINDOW->scroll_x, 150);
    // Shrunk below the client area: both go, and the position with them.
    page(395, 290);
    EXPECT_FALSE(shown(SB_HORZ));
    EXPECT_FALSE(shown(SB_VERT));
    EXPECT_EQ(CURWINDOW->scroll_x, 0);
    // Taller only: the vertical bar takes width, and then the page no longer
    // fits across either.
    page(390, 310);
    EXPECT_TRUE(shown(SB_VERT));
    EXPECT_TRUE(shown(SB_HORZ));
}

// The form statements as a user runs them.
class Forms2Programs : public Forms2 {};

TEST_F(Forms2Programs, SelectFormMovesTheFormAndItsBlocks) {
    fill();
    make_master_form("ORDERS2");
    write("NEXT.QXP",
          "OPEN FORM \"ORDERS2\"\r\n"
          "SELECT FORM NEXT : ? TRIM$(Name)\r\n"
          "SELECT FORM NEXT : SELECT FORM NEXT : ? EOF(\"CUST\"); \" \"; TRIM$(Name)\r\n"
          "SELECT FORM FIRST : SELECT FORM DROW \"ORD\", 2 : ? TRIM$(Item); \" \"; ROW\r\n"
          "SELECT FORM NEXT ROW : SELECT FORM NEXT ROW\r\n"
          "SELECT FORM REMOVE CASCADE : ? TRIM$(Name)\r\n"
          "SELECT FORM NEXT : UPDATE FORM ROW 3\r\n");
    Run r = run("qx30", "NEXT.QXP", "", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "Bo\n-1 Cy\nb 2\nBo\n") << r.err;
    EXPECT_NE(r.err.find("Can't perform operation on requested row"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

// What the other copy is asked to do with ORDERS.
enum : uint32_t { kLockFirst = 1, kDeleteSecond = 2, kQuit = 9 };

// The other copy: a session of its own, logged on as OTHER, holding ORDERS.
void other_copy(qxtest::Channel& ch) {
    FILESESSION* s = nullptr;
    if (qx::fe::session_create(&s) || !qx::fe::session_cache(s)) ::_exit(2);
    uint32_t user = 0, client = 0;
    const LOCKHWND window = qxlock::queue_create_window();
    if (LOCKLOGON(0, 0, 0, 0, 0, "OTHER", &user) || LOCKOPENCLIENT(user, window, &client)) ::_exit(3);
    s->client = client;
    s->user = user;
    s->client_ptr = &s->client;
    FILEOBJECT* f = nullptr;
    if (FILEOPENBYNAME(s, 0, nullptr, "C:\\ORDERS.QXF", nullptr, nullptr, SH_WRITE | SH_DELETE, nullptr, &f))
        ::_exit(4);
    for (;;) {
        const uint32_t order = ch.recv();
        uint32_t answer = 0;
        switch (order) {
            case kLockFirst:
                answer = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 0);
                if (!answer) answer = FILELOCKREC(f, f->current_record);
                break;
            case kDeleteSecond:
                answer = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 0);
                if (!answer) answer = FILEREADREC(f, nullptr, nullptr, RD_NEXT | RD_LOCK, 0);
                if (!answer) answer = FILEDELETEREC(f, 0, nullptr);
                break;
            default:
                FILECLOSEFREE(f, 0);
                LOCKCLOSECLIENT(client);
                LOCKLOGOFF(user);
                ::_exit(0);
        }
        ch.send(answer);
    }
}

class Forms2Copies : public Forms2 {
protected:
    void TearDown() override {
        if (copy) {
            copy->send(kQuit);
            copy->wait();
            copy.reset();
        }
        Forms2::TearDown();
    }
    uint32_t ask(uint32_t order) {
        if (!copy) copy = std::make_unique<qxtest::Copy>(other_copy);
        copy->send(order);
        return copy->recv();
    }
    uint32_t count(const char* name) {
        uint32_t n = 0;
        FILEOBJECT* f = file(name);
        caught([&] {
            for (uint16_t code = RD_FIRST; READRECORD(f, nullptr, nullptr, code); code = RD_NEXT) ++n;
        });
        return n;
    }
    std::vector<int32_t> locked(const char* name) {
        std::vector<int32_t> ids;
        for (LISTNODE* n = file(name)->entries.first; n; n = n->next) {
            auto* e = reinterpret_cast<RECENTRY*>(n);
            if (e->lock_count) ids.push_back(e->record_id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::unique_ptr<qxtest::Copy> copy;
};

TEST_F(Forms2Copies, DeleteFormTakesNothingWhileOneDetailIsHeldElsewhere) {
    fill();
    make_master_form("MDL", true);
    ASSERT_EQ(open_form("MDL"), 0) << last_text;
    ASSERT_EQ(ask(kLockFirst), 0u);  // order a of Ada
    g_run.program_running = 1;
    CURWINDOW->current_file = file("CUST");
    Caught c = caught([] { delete_form_statement(); });
    g_run.program_running = 0;
    EXPECT_EQ(c.code, 130) << c.text;
    EXPECT_EQ(count("CUST"), 3u);
    EXPECT_EQ(count("ORDERS"), 5u);
    EXPECT_EQ(count("LINES"), 5u);
    // Nothing this copy locked for the deletion stays locked.
    EXPECT_TRUE(locked("ORDERS").empty());
    EXPECT_TRUE(locked("LINES").empty());
}

TEST_F(Forms2Copies, LockingThePageLocksEveryRowThoughOneRecordWent) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    auto* orders = reinterpret_cast<TREEFILEENTRY*>(top()->files.first);
    const std::vector<int32_t> shown(orders->row_ids, orders->row_ids + 3);  // c, b, a
    ASSERT_EQ(ask(kDeleteSecond), 0u);  // order b
    uint16_t e = 0;
    Caught c = caught([&] { e = MOVEBLOCKROWS(instance(), RD_NEXT | 0x8000, 1, 1, top()); });
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(e, 71);
    std::vector<int32_t> want{shown[0], shown[2]};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(locked("ORDERS"), want);
}

TEST_F(Forms2, IndexCursorsSeekWithoutMovingTheFile) {
    fill();
    ASSERT_EQ(open("ORDERS").code, 0);
    FILEOBJECT* orders = file("ORDERS");
    INDEXREC* by_customer = field(orders, "CUSTID")->index;
    ASSERT_NE(by_customer, nullptr);
    ASSERT_EQ(caught([&] { READRECORD(orders, nullptr, nullptr, RD_FIRST); }).code, 0);
    const int32_t here = orders->current_record;
    auto key_of = [&](const char* value, uint8_t* bytes) {
        KEYIMAGE key{0, bytes};
        DMLVALUE v{};
        v.type = DML_FLOAT;
        v.v.real = std::atof(value);
        EXPECT_EQ(FILEKEYFROMVALUE(by_customer, &v, &key), 0);
        return key;
    };
    INDEXREADER* reader = nullptr;
    ASSERT_EQ(OPENINDEXREADER(orders, by_customer, &reader), 0);
    ASSERT_NE(reader, nullptr);
    struct Case {
        const char* value;
        uint16_t seek;
        uint16_t ids;
        size_t count;
    };
    const Case cases[] = {
        {"1", 0, 0, 3},
        {"2", 0, 0, 2},
        {"3", 10, 18, 0},  // no order of Cy: 10, and no ids
        {"9", 10, 18, 0},  // past the last key
    };
    for (const Case& k : cases) {
        uint8_t bytes[KEYIMAGE_MAX];
        KEYIMAGE key = key_of(k.value, bytes);
        uint16_t found = 0;
        Caught c = caught([&] { found = SEEKINDEXKEY(&reader->cursor, &key, -1); });
        EXPECT_EQ(c.code, 0) << c.text;
        EXPECT_EQ(found, k.seek) << k.value;
        std::vector<int32_t> ids;
        EXPECT_EQ(READERKEYIDS(reader, &key, &ids), k.ids) << k.value;
        EXPECT_EQ(ids.size(), k.count) << k.value;
    }
    // A copy of the cursor stands where it stood and steps on by itself.
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE two = key_of("2", bytes);
    ASSERT_EQ(SEEKINDEXTEXT(reader, &two, -1, 1), 0);
    INDEXCURSORREC copy{};
    void* handle = nullptr;
    ASSERT_EQ(caught([&] { OPENINDEXCURSOR(orders, by_customer, &handle); }).code, 0);
    COPYINDEXCURSOR(&reader->cursor, &copy, handle, 1);
    EXPECT_EQ(copy.handle, handle);
    EXPECT_EQ(static_cast<INDEXCURSOR*>(copy.handle)->record_id,
              static_cast<INDEXCURSOR*>(reader->cursor.handle)->record_id);
    ASSERT_EQ(caught([&] { STEPINDEXCURSOR(&copy, IDXMOVE_NEXT); }).code, 0);
    EXPECT_NE(static_cast<INDEXCURSOR*>(copy.handle)->record_id,
              static_cast<INDEXCURSOR*>(reader->cursor.handle)->record_id);
    ASSERT_EQ(caught([&] { CLOSEINDEXCURSOR(&copy); }).code, 0);
    EXPECT_EQ(copy.handle, nullptr);
    // A closed cursor does nothing.
    EXPECT_EQ(SEEKINDEXKEY(&copy, &two, -1), 0);
    FREEINDEXREADER(reader);
    // The file stayed on its record all along.
    EXPECT_EQ(orders->current_record, here);
    // The link key of a field without a value is 18.
    ASSERT_EQ(open("CUST").code, 0);
    uint8_t link_bytes[KEYIMAGE_MAX];
    KEYIMAGE link{0, link_bytes};
    ASSERT_EQ(caught([&] { FILENEWREC(file("CUST"), NR_BLANK); }).code, 0);
    EXPECT_EQ(MAKELINKKEY(field(file("CUST"), "NAME"), field(orders, "ITEM")->index, &link), 18);
}

TEST_F(Forms2, ABlockCountsUpToItsLastRowWithARecordInAnyFile) {
    // Nodes of ten shown rows over two files, counted from their row arrays.
    struct Case {
        std::vector<int32_t> first, second;
        int32_t count;
    };
    const Case cases[] = {
        {{5, 6, 7, 8, 0, 0, 0, 0, 0, 0}, {5, 6, 7, 8, 0, 0, 0, 0, 0, 0}, 4},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 9, 0, 0, 0}, 7},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, -4}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const Case& k : cases) {
        DATATREENODE d{};
        TREEFILEENTRY a{}, b{};
        std::vector<int32_t> first = k.first, second = k.second;
        a.row_ids = first.data();
        b.row_ids = second.data();
        a.link.next = &b.link;
        b.link.prev = &a.link;
        d.files.first = &a.link;
        d.files.last = &b.link;
        d.rows_shown = 10;
        int32_t count = -1;
        EXPECT_EQ(BLOCKROWCOUNT(nullptr, &d, &count), 0);
        EXPECT_EQ(count, k.count);
    }
}

TEST_F(Forms2, TheHeldRecordsOfARepeatingBlockAreCounted) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    int32_t count = 0;
    EXPECT_EQ(BLOCKROWCOUNT(instance(), top(), &count), 0);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(move(RD_NEXT), 0);
    EXPECT_EQ(BLOCKROWCOUNT(instance(), top(), &count), 0);
    EXPECT_EQ(count, 2);
    // The files of the form stay where the form put them.
    EXPECT_EQ(FIELDVALUETRIMMED(field(file("CUST"), "NAME")), std::string("Bo"));
}

TEST_F(Forms2, UnlockFormLetsGoOfTheRowsLocksUnlessLocksAreKept) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    auto locks = [&] {
        uint32_t n = 0;
        for (LISTNODE* l = file("ORDERS")->entries.first; l; l = l->next)
            if (reinterpret_cast<RECENTRY*>(l)->lock_count) ++n;
        return n;
    };
    auto statement = [&](const std::string& text) {
        uint16_t result = 0;
        Caught c = caught([&] { result = RUNOBJECTSTATEMENTS(instance(), nullptr, text.c_str(), uint16_t(text.size()), 0); });
        return c.code ? c.code : result;
    };
    uint16_t e = 0;
    ASSERT_EQ(caught([&] { e = MOVEBLOCKROWS(instance(), RD_HERE, 1, 0, top()); }).code, 0);
    ASSERT_EQ(e, 0);
    ASSERT_EQ(locks(), 3u);
    LockRetention = 1;  // SET LOCK ON
    EXPECT_EQ(statement("UNLOCK FORM"), 0);
    EXPECT_EQ(locks(), 3u);
    LockRetention = 0;
    EXPECT_EQ(statement("UNLOCK FORM"), 0);
    EXPECT_EQ(locks(), 0u);
}

std::vector<std::pair<FILEOBJECT*, int32_t>> g_visited;

TEST_F(Forms2, TheRecordsOfABlocksRowsAreVisitedAndWatched) {
    fill();
    make_master_form("MD");
    ASSERT_EQ(open_form("MD"), 0) << last_text;
    FILEOBJECT* orders = file("ORDERS");
    auto* entry = reinterpret_cast<TREEFILEENTRY*>(top()->files.first);
    const std::vector<int32_t> shown(entry->row_ids, entry->row_ids + 3);
    // Only files that refresh automatically are walked.
    g_visited.clear();
    auto visit = [](FILEOBJECT* f, int32_t id) -> uint16_t {
        g_visited.emplace_back(f, id);
        return 0;
    };
    EXPECT_EQ(FOREACHROWRECORD(top(), visit), 0);
    EXPECT_TRUE(g_visited.empty());
    orders->host.layer_flags |= FHL_REFRESH;
    EXPECT_EQ(FOREACHROWRECORD(top(), visit), 0);
    ASSERT_EQ(g_visited.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(g_visited[i], std::make_pair(orders, shown[i]));
    // The walk stops at the first answer that is not 0.
    EXPECT_EQ(FOREACHROWRECORD(top(), [](FILEOBJECT*, int32_t) -> uint16_t { return 71; }), 71);
    ASSERT_EQ(WATCHNODERECORDS(top()), 0);
    std::vector<int32_t> watched;
    for (LISTNODE* n = orders->entries.first; n; n = n->next) {
        auto* e = reinterpret_cast<RECENTRY*>(n);
        if (e->watch_count) watched.push_back(e->record_id);
    }
    std::vector<int32_t> want = shown;
    std::sort(want.begin(), want.end());
    std::sort(watched.begin(), watched.end());
    EXPECT_EQ(watched, want);
    unwatch_node_rows(top());
}

using Forms2ProgramRuns = qxtest::ProgramsTest;

TEST_F(Forms2ProgramRuns, EachProgramWritesWhatItShould) { run_programs("forms2", {.at_least = 3}); }

// As a new user would: the form opened, its master moved on by a program,
// the second master's name printed and the screen kept as a picture.
TEST_F(Forms2Programs, AScreenshotShowsTheSecondMasterWithItsThreeRows) {
    write("MAKE.QXP",
          "CREATE \"CLIENTS\"\nADD \"CUSTOMER;TXT;20\"\nADD \"ID;NUM IXD;999\"\nMAKE \"CLIENTS\"\n"
          "CREATE \"SALES\"\nADD \"CUSTID;NUM IXD;999\"\nADD \"ITEM;TXT;20\"\nMAKE \"SALES\"\n"
          "BLANK FILE \"CLIENTS\" : CUSTOMER = \"Ada Lovelace\" : ID = 1 : STORE FILE \"CLIENTS\"\n"
          "BLANK FILE \"CLIENTS\" : CUSTOMER = \"Blaise Pascal\" : ID = 2 : STORE FILE \"CLIENTS\"\n"
          "BLANK FILE \"SALES\" : CUSTID = 1 : ITEM = \"Looms\" : STORE FILE \"SALES\"\n"
          "BLANK FILE \"SALES\" : CUSTID = 2 : ITEM = \"Calculators\" : STORE FILE \"SALES\"\n"
          "BLANK FILE \"SALES\" : CUSTID = 2 : ITEM = \"Wagers\" : STORE FILE \"SALES\"\n"
          "BLANK FILE \"SALES\" : CUSTID = 2 : ITEM = \"Barometers\" : STORE FILE \"SALES\"\n");
    Run made = run("qx30", "MAKE.QXP", "", "QX_DISPLAY=headless");
    ASSERT_EQ(made.status, 0) << made.err;
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Customer", "CLIENTS");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "SALES");
        DETAILBLOCK* b = m.block({item}, 3, 1, "ITEMS");
        ASSERT_EQ(SETDBROWOFFSET(m.ctx(), b, 300), 0);
        m.link("CLIENTS", "Id", 0, "SALES", "Custid", b->number);
        m.save("C:\\ORDERS.QXV");
    }
    // The line printed takes the window's text area until the form is drawn again.
    write("ORDERS.QXP", "OPEN FORM \"ORDERS\"\r\nSELECT FORM NEXT : ? Customer\r\nSELECT FORM CURRENT\r\n");
    Run r = run("qx30", "ORDERS.QXP", "", "QX_DISPLAY=headless QX_SCREENSHOT=orders.png");
    EXPECT_EQ(r.out, "Blaise Pascal       \n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    qxplat::Surface shot;
    ASSERT_TRUE(qxplat::load_png((dir() / "orders.png").string(), &shot));
    const std::string golden = (source_root() / "tests" / "data" / "shell" / "forms2-orders.png").string();
    if (std::getenv("QX_UPDATE_GOLDEN")) ASSERT_TRUE(qxplat::save_png(shot, golden));
    qxplat::Surface want;
    ASSERT_TRUE(qxplat::load_png(golden, &want));
    ASSERT_EQ(want.width, shot.width);
    ASSERT_EQ(want.height, shot.height);
    size_t differ = 0;
    for (size_t i = 0; i < want.px.size(); ++i) differ += (want.px[i] & 0xFFFFFFu) != (shot.px[i] & 0xFFFFFFu);
    EXPECT_EQ(differ, 0u);
}

}  // namespace
