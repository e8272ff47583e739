// The database files a query uses: the marks in their file objects and the
// list of them in the order the evaluator visits them.
#include "query_record.h"

namespace {

using qtest::QueryRecordTest;

// Fixture for the file-mark tests. Besides the base host's CUST in window 1 and ORDERS in window
// 2, it opens STOCK in window 1, so window 1 lists CUST then STOCK. It also keeps a list, ordered,
// that SETQFILE and ORDERQFILE fill.
class FileMarks : public QueryRecordTest {
protected:
    void SetUp() override {
        QueryRecordTest::SetUp();
        stock = open_in(win1, "STOCK");
        // open_in has just made STOCK the current file of window 1, so this puts CUST back as
        // window 1's current file.
        win1->current_file = cust;
        // The nodes are QFILENODE records allocated on the host's heap, so the list must be freed
        // before the base TearDown destroys that heap.
        LISTINIT(&ordered, sizeof(QFILENODE), LIST_ZEROFILL, heap);
    }
    void TearDown() override {
        // Runs before the base TearDown because the base destroys the sub-heap that holds these
        // nodes.
        LISTFREE(&ordered);
        QueryRecordTest::TearDown();
    }
    // The names of the marked file objects, window by window.
    std::string marked() {
        // Writes "|" for each window in list order, then each file object with FHQ_USED set,
        // followed by a space. For example, CUST marked in window 1 and nothing in window 2 gives
        // "|CUST |".
        std::string out;
        for (LISTNODE* w = windows.first; w; w = w->next) {
            out += "|";
            for (LISTNODE* n = reinterpret_cast<WINDOWCONTEXT*>(w)->open_files.first; n; n = n->next) {
                auto* f = reinterpret_cast<FILEOBJECT*>(n);
                // Only the FHQ_USED bit counts here, so a leftover bit such as FHQ_SECOND does not
                // show an object as marked.
                if (f->host.query & FHQ_USED) out += std::string(f->name) + " ";
            }
        }
        return out;
    }
    std::vector<FILEOBJECT*> listed() {
        // Gives the file objects of the ordered list in its node order, which is the order under
        // test.
        std::vector<FILEOBJECT*> out;
        for (LISTNODE* n = ordered.first; n; n = n->next)
            out.push_back(reinterpret_cast<QFILENODE*>(n)->file);
        return out;
    }
    FILEOBJECT* stock = nullptr;
    LISTHEAD ordered{};
};

// Each case binds fresh texts, gives ORDERS a stale second mark and a count of 7, then marks. A
// text that names a field of another file marks that file, and "Shelf.STOCK" marks STOCK instead
// of CUST. Texts with no file field mark only window 1's current file.
TEST_F(FileMarks, MarksTheFilesOfTheTexts) {
    const struct {
        const char* columns;
        const char* condition;
        const char* marked;
    } cases[] = {
        {"Amount, Total.ORDERS", "", "|CUST |ORDERS "},
        {"Amount", "Total.ORDERS > 1", "|CUST |ORDERS "},
        {"1 + 2", "", "|CUST |"},
        {"", "", "|CUST |"},
        {"Shelf.STOCK", "", "|STOCK |"},
        {"ALL", "", "|CUST |"},
    };
    for (const auto& c : cases) {
        QUERYRECORD* q = make_query();
        ASSERT_EQ(set_texts(q, c.columns, "", "", c.condition), 0) << c.columns;
        // Set again on every pass, so each case starts with ORDERS carrying the stale state,
        // whatever the case before it left.
        orders->host.query_counts[1] = 7;
        orders->host.query = FHQ_SECOND;
        MARKQFILE(q, CBS_MARK_FIELDS | CBS_MARK_ALL);
        EXPECT_EQ(marked(), c.marked) << c.columns << " / " << c.condition;
        // Only for the cases that leave ORDERS unmarked: the test expects its second mark and its
        // counter to be cleared as well.
        if (!std::strstr(c.marked, "ORDERS")) {
            EXPECT_EQ(orders->host.query, 0);  // cleared with the second mark and the counters
            EXPECT_EQ(orders->host.query_counts[1], 0u);
        }
    }
}

TEST_F(FileMarks, OnlyTheObjectsNamedAreMarked) {
    // CUST opened again in the second window (with that window's lock
    // client) is an object of its own.
    uint32_t second_client = 0;
    ASSERT_EQ(LOCKOPENCLIENT(user_, lock_window_, &second_client), 0);
    session->client = second_client;
    FILEOBJECT* second = nullptr;
    const uint16_t r =
        FILEOPENBYNAME(session, 0, &win2->open_files, "D:\\CUST.QXF", nullptr, nullptr, 0, nullptr, &second);
    session->client = client_;
    ASSERT_EQ(r, 0) << session->error_text;
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Amount"), 0);
    // The second CUST object in window 2 shares its name with the marked one, but it is expected
    // to stay unmarked and to be left out of the list.
    MARKQFILE(q, CBS_MARK_FIELDS);
    EXPECT_EQ(marked(), "|CUST |");
    EXPECT_EQ(SETQFILE(q, CBS_MARK_FIELDS, &ordered), 1);
    EXPECT_EQ(listed(), std::vector<FILEOBJECT*>{cust});
    // The extra object is closed before its lock client. The base TearDown only closes client_.
    FILECLOSEFREE(second, 0);
    LOCKCLOSECLIENT(second_client);
}

TEST_F(FileMarks, UpdatesMarkEveryAssignment) {
    QUERYRECORD* u = make_query(QK_UPDATE);
    // An update takes several assignments separated by ":". They are checked into the columns text
    // with EXC_SEVERAL and EXC_ALL_FILES, so fields of files other than the current one are
    // accepted.
    char assignments[] = "Amount = 1 : Total.ORDERS = 2 : Shelf.STOCK = 3";
    uint16_t length = 1025;
    ASSERT_EQ(EXPRCHKEVAL(&host, assignments, u->text[QT_COLUMNS], EXC_SEVERAL | EXC_ALL_FILES, &length), 0);
    MARKQFILE(u, CBS_MARK_FIELDS | CBS_MARK_ALL);
    // Every assigned file is marked: STOCK sits beside CUST in window 1, and ORDERS is in window
    // 2.
    EXPECT_EQ(marked(), "|CUST STOCK |ORDERS ");
    EXPECT_TRUE(CHKQFILE(u, stock));
}

TEST_F(FileMarks, SmallestFileFirst) {
    // SETQFILE orders by header record count, smallest first: ORDERS (3), CUST (50), then STOCK.
    cust->header.records = 50;
    orders->header.records = 3;
    stock->header.records = 0x7FFFFFFF;  // never chosen: stays after the others
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Shelf.STOCK, Amount, Total.ORDERS"), 0);
    EXPECT_EQ(SETQFILE(q, CBS_MARK_FIELDS, &ordered), 1);
    EXPECT_EQ(listed(), (std::vector<FILEOBJECT*>{orders, cust, stock}));

    // Empties the list so the next fill is compared on its own.
    LISTDELETE(&ordered, nullptr);
    // With all three counts at 50, the expected order is window order, then the order inside each
    // window's list: CUST, STOCK, ORDERS.
    orders->header.records = 50;  // equal counts keep window and list order
    stock->header.records = 50;
    EXPECT_EQ(SETQFILE(q, CBS_MARK_FIELDS, &ordered), 1);
    EXPECT_EQ(listed(), (std::vector<FILEOBJECT*>{cust, stock, orders}));

    LISTDELETE(&ordered, nullptr);
    // With every mark cleared, ORDERQFILE returns 0 and adds no node.
    CLRQFILE(&windows);
    EXPECT_EQ(ORDERQFILE(&windows, &ordered), 0);
    EXPECT_TRUE(listed().empty());
}

TEST_F(FileMarks, CheckingLeavesNoMarks) {
    // CHKQFILE reports whether the record's texts use a file. The test expects it to leave no
    // FHQ_USED mark behind, so marked() shows two empty windows.
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Amount", "", "", "Total.ORDERS > 1"), 0);
    EXPECT_NE(CHKQFILE(q, orders), 0);
    EXPECT_NE(CHKQFILE(q, cust), 0);
    EXPECT_EQ(CHKQFILE(q, stock), 0);
    EXPECT_EQ(marked(), "||");
}

}  // namespace
