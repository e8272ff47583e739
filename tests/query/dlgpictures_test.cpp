// Pictures of the library's dialog templates (golden PNGs of tests/data/query).
#include "dialog_host.h"

namespace {

using namespace qtest;

// Each test opens a dialog after scheduling one step that photographs it and cancels it. The
// library call runs its own modal loop, so the step runs inside that loop. result_ is read only
// after the call returns.
class DialogPictures : public DialogHost {
protected:
    // Fills a fresh query from column, report and order texts and builds its lists. Both calls are
    // expected to return 0.
    QUERYRECORD* query(const std::string& columns, const std::string& report = "",
                       const std::string& order = "") {
        QUERYRECORD* q = make_query();
        EXPECT_EQ(set_texts(q, columns, report, order), 0);
        EXPECT_EQ(QRYSETLISTS(q), 0);
        return q;
    }
    // Looks at the dialog that comes up, then cancels it.
    void picture(const std::string& name) {
        // The step is scheduled before the library call because that call does not return until
        // its dialog closes. The step's moment of virtual time falls inside the dialog's modal
        // loop.
        step([this, name] {
            HWND dlg = active();
            result_ = matches_golden(dlg, name);
            // Posted, so the step ends before the dialog closes.
            post(dlg, IDCANCEL);
        });
    }
    // Builds the request that the option, editor and destination dialogs take. props_title is a
    // text id, or 0 where none is wanted.
    QRYDEFREQUEST request(QUERYRECORD* q, REPENTRY* e, uint16_t props_title) {
        QRYDEFREQUEST r{};
        r.query = q;
        r.host = &host;
        r.opened = 1;
        r.props_title = props_title;
        r.current_entry = e;
        return r;
    }
    ::testing::AssertionResult result_ = ::testing::AssertionFailure() << "no dialog";
    // 1024 characters and a terminator; the formula builders get sizeof text_ as their capacity.
    char text_[1025] = {};
};

TEST_F(DialogPictures, Definition) {
    library_flags = 0x08;
    QUERYRECORD* q = query("Name, Amount, EJECT");
    // This picture is taken inside QUERYREQ, which opens the dialog.
    picture("dialog-18003");
    QUERYREQ(main_, &queries, q, cust, nullptr, QRQ_DESTINATION);
    EXPECT_TRUE(result_);
}

TEST_F(DialogPictures, GroupsOrderAndTotals) {
    QUERYRECORD* q = query("Name, Amount", "GROUP Name, SUM Amount", "Name");
    picture("dialog-18004");
    XMQUERY(main_, &queries, q, cust, 20410, nullptr, XQ_GROUPS | XQ_ALL_FILES);
    EXPECT_TRUE(result_);
    picture("dialog-18005");
    XMQUERY(main_, &queries, q, cust, 20411, nullptr, XQ_ORDER | XQ_ALL_FILES);
    EXPECT_TRUE(result_);
    step([&] {
        HWND dlg = active();
        choose_line(dlg, 144, 0);
        post(dlg, 143);
    });
    picture("dialog-18007");
    step([&] { post(active(), IDCANCEL); });
    XMQUERY(main_, &queries, q, cust, 20410, nullptr, XQ_GROUPS | XQ_ALL_FILES);
    // This check holds the result of the 18007 picture taken by the step above.
    EXPECT_TRUE(result_);
}

TEST_F(DialogPictures, FormulaBuilders) {
    const struct {
        uint16_t flags;
        bool named;
        const char* name;
    } cases[] = {
        {FB_CONDITION, false, "dialog-18000"},
        {FB_LOOKUP, true, "dialog-18001"},
        {FB_TOTAL | FB_NEED_AS, true, "dialog-18002"},
        {FB_ASSIGNMENTS, false, "dialog-18006"},
    };
    for (const auto& c : cases) {
        char name[FB_NAME_MAX + 1] = "Total";
        // Emptied for each case, so each builder opens with no formula.
        std::strcpy(text_, "");
        FORMULAREQUEST f{};
        f.host = &host;
        f.selected_file = cust;
        f.title = qx::text_arg("Formula");
        f.flags = c.flags | FB_ALL_FILES;
        f.capacity = sizeof text_;
        f.text = text_;
        // Only the named cases get a name buffer; it already holds "Total".
        f.name = c.named ? name : nullptr;
        picture(c.name);
        PXMWHERE(main_, &f);
        EXPECT_TRUE(result_) << c.name;
    }
}

TEST_F(DialogPictures, Options) {
    QUERYRECORD* q = query("Name, Amount &|8.2, EJECT GROUP 5", "", "Name &12");
    // The first column is Name and the second is Amount with its options. The entry after Amount
    // is the EJECT GROUP 5 entry used further down.
    auto* first = reinterpret_cast<REPENTRY*>(q->columns.first);
    auto* second = reinterpret_cast<REPENTRY*>(first->link.next);
    QRYDEFREQUEST columns = request(q, second, 20423);
    picture("dialog-18008");
    QRYDODIALOG(18008, 134, main_, WNCOLOPT, reinterpret_cast<LPARAM>(&columns));
    EXPECT_TRUE(result_);
    QRYDEFREQUEST order = request(q, reinterpret_cast<REPENTRY*>(q->order.first), 20424);
    picture("dialog-18009");
    QRYDODIALOG(18009, 143, main_, WNORDOPT, reinterpret_cast<LPARAM>(&order));
    EXPECT_TRUE(result_);
    QRYDEFREQUEST eject = request(q, reinterpret_cast<REPENTRY*>(second->link.next), 0);
    picture("dialog-18010");
    QRYDODIALOG(18010, 232, main_, WNEJTOPT, reinterpret_cast<LPARAM>(&eject));
    EXPECT_TRUE(result_);
    // Set before the header dialog opens, so its picture shows a title and the date option.
    std::strcpy(q->text[QT_TITLE], "Customers");
    q->header_options = QH_DATE;
    picture("dialog-18013");
    QRYDODIALOG(18013, 144, main_, QHEADERPROC, reinterpret_cast<LPARAM>(q));
    EXPECT_TRUE(result_);
}

TEST_F(DialogPictures, EditorAndDestinations) {
    QUERYRECORD* q = query("Name, Amount", "GROUP Name", "Name");
    std::strcpy(text_, "");
    QRYDEFREQUEST r = request(q, nullptr, 0);
    picture("dialog-18014");
    QRYDODIALOG(18014, 146, main_, QRYEDITPROC, reinterpret_cast<LPARAM>(&r));
    EXPECT_TRUE(result_);
    picture("dialog-18016");
    QRYDESTDLG(main_, q);
    EXPECT_TRUE(result_);
    // With this option set, the destination dialog is drawn again for a second golden picture.
    q->options |= QO_WINDOW_PRINTER;
    picture("dialog-18017");
    QRYDESTDLG(main_, q);
    EXPECT_TRUE(result_);
}

}  // namespace
