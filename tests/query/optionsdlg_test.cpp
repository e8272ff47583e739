// Column Properties, Order Options, Eject Options, Quick Report Header and
// Report Destination.
#include "dialog_host.h"

namespace {

using namespace qtest;

enum : int {
    kHeading = 111,
    kWidth = 112,
    kRow = 113,
    kColumn = 114,
    kTextColour = 115,
    kBackColour = 116,
    kLeft = 118,
    kCentre = 119,
    kRight = 120,
    kItalic = 123,
    kNoSpace = 125,
    kUnique = 127,
    kNewPage = 128,
};

class OptionDialogs : public DialogHost {
protected:
    // A definition request on the query's column (or order) list, editing
    // its n-th entry.
    QRYDEFREQUEST request(QUERYRECORD* q, LISTHEAD* list, int n, uint16_t props_title) {
        // The request edits the current_entry of the query. props_title is the dialog's title
        // resource, or 0 as in the eject test.
        QRYDEFREQUEST r{};
        r.query = q;
        r.host = &host;
        r.props_title = props_title;
        REPENTRY* e = reinterpret_cast<REPENTRY*>(list->first);
        while (n-- > 0) e = reinterpret_cast<REPENTRY*>(e->link.next);
        r.current_entry = e;
        return r;
    }
    QUERYRECORD* query(const std::string& columns, const std::string& order = "") {
        QUERYRECORD* q = make_query();
        // The texts are set, then QRYSETLISTS builds the column and order lists that request and
        // column walk.
        EXPECT_EQ(set_texts(q, columns, "", order), 0);
        EXPECT_EQ(QRYSETLISTS(q), 0);
        return q;
    }
    static REPCOLUMN* column(QUERYRECORD* q, int n = 0) {
        // The n-th node of the column list, with the same precondition on n as request.
        LISTNODE* node = q->columns.first;
        while (n-- > 0) node = node->next;
        return reinterpret_cast<REPCOLUMN*>(node);
    }
};

TEST_F(OptionDialogs, ATextColumnClosedUnchangedKeepsItsAlignmentUnset) {
    QUERYRECORD* q = query("Name, Amount");
    QRYDEFREQUEST r = request(q, &q->columns, 0, 20423);
    std::string caption, heading;
    bool left = false, alignment_enabled = true;
    step([&] {
        HWND dlg = active();
        caption = title(dlg);
        heading = text(dlg, kHeading);
        left = is_checked(dlg, kLeft);
        alignment_enabled = enabled(dlg, kLeft);
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDODIALOG(18008, 134, main_, WNCOLOPT, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(caption, "Column Properties: Name.CUST");
    // The dialog shows the field's name for an empty heading, yet closing with OK leaves the
    // stored heading empty.
    EXPECT_EQ(heading, "Name");  // the field's name stands for an empty heading
    EXPECT_TRUE(left);
    EXPECT_FALSE(alignment_enabled);  // no width yet
    // A column closed unchanged keeps align at 0 and separators at 1.
    EXPECT_EQ(column(q)->align, 0);
    EXPECT_EQ(column(q)->heading[0], 0);
    EXPECT_EQ(column(q)->separators, 1);
}

TEST_F(OptionDialogs, ColumnPropertiesAreStored) {
    QUERYRECORD* q = query("Name, Amount");
    QRYDEFREQUEST r = request(q, &q->columns, 1, 20423);
    bool right = false;
    std::string width_after_minus;
    step([&] {
        HWND dlg = active();
        right = is_checked(dlg, kRight);  // a number is right-aligned by default
        SetDlgItemText(dlg, kWidth, "-5");
        // Typing a minus sign leaves only the digits.
        width_after_minus = text(dlg, kWidth);
        SetDlgItemText(dlg, kWidth, "8.2");
        CheckRadioButton(dlg, kLeft, kRight, kLeft);
        SetDlgItemText(dlg, kHeading, "Sum");
        SetDlgItemText(dlg, kColumn, "12");
        SetDlgItemText(dlg, kRow, "3");
        SendDlgItemMessage(dlg, kTextColour, CB_SETCURSEL, 3, 0);
        CheckDlgButton(dlg, kItalic, 1);
        CheckDlgButton(dlg, kUnique, 1);
        // The command after the check lets the dialog enable Print on New Page, which is checked
        // next.
        command(dlg, kUnique);
        CheckDlgButton(dlg, kNewPage, 1);
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDODIALOG(18008, 134, main_, WNCOLOPT, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_TRUE(right);
    EXPECT_EQ(width_after_minus, "5");
    ASSERT_EQ(QRYSETDML(q), 0);
    // A left alignment, width 8.2, position 12,3, italic, heading, UNIQUE and PAGE all end up in
    // the second column's source.
    EXPECT_EQ(source(q, QT_COLUMNS),
              "Name.CUST, FG 4 IT &[8.2@12,3Amount.CUST AS \"Sum\" UNIQUE PAGE ATTR OFF ");
}

TEST_F(OptionDialogs, UncheckingUniqueUnchecksAndDisablesPrintOnNewPage) {
    QUERYRECORD* q = query("Name UNIQUE PAGE, Amount");
    QRYDEFREQUEST r = request(q, &q->columns, 0, 20423);
    bool page_before = false, page_after = true, page_enabled = true;
    step([&] {
        HWND dlg = active();
        page_before = is_checked(dlg, kNewPage);
        CheckDlgButton(dlg, kUnique, 0);
        command(dlg, kUnique);
        page_after = is_checked(dlg, kNewPage);
        page_enabled = enabled(dlg, kNewPage);
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDODIALOG(18008, 134, main_, WNCOLOPT, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_TRUE(page_before);
    EXPECT_FALSE(page_after);
    EXPECT_FALSE(page_enabled);
    // With Unique and New Page both off, no suffix is stored.
    EXPECT_EQ(column(q)->suffix, 0);
}

TEST_F(OptionDialogs, NoSpaceAfterAndClear) {
    QUERYRECORD* q = query("FG 3 Name; Amount");
    QRYDEFREQUEST r = request(q, &q->columns, 0, 20423);
    bool no_space = false;
    int fg_after_clear = -1, bg_after_clear = -1;
    step([&] {
        HWND dlg = active();
        // The column is followed by a semicolon, and the dialog shows that as no space after.
        no_space = is_checked(dlg, kNoSpace);
        command(dlg, 3);
        fg_after_clear = int(SendDlgItemMessage(dlg, kTextColour, CB_GETCURSEL, 0, 0));
        bg_after_clear = int(SendDlgItemMessage(dlg, kBackColour, CB_GETCURSEL, 0, 0));
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDODIALOG(18008, 134, main_, WNCOLOPT, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_TRUE(no_space);
    EXPECT_EQ(fg_after_clear, 1);
    EXPECT_EQ(bg_after_clear, 0);
    EXPECT_EQ(column(q)->fg, 2);
    EXPECT_EQ(column(q)->separators, 1);
}

TEST_F(OptionDialogs, ASortLengthOver255ShowsAt255) {
    QUERYRECORD* q = query("Name", "Name &12");
    QRYDEFREQUEST r = request(q, &q->order, 0, 20424);
    std::string shown, typed;
    step([&] {
        HWND dlg = active();
        shown = text(dlg, 114);
        // 300 is clamped to 255 as it is typed. The radio button 111 makes the order descending,
        // as the source shows.
        SetDlgItemText(dlg, 114, "300");
        typed = text(dlg, 114);
        CheckRadioButton(dlg, 110, 111, 111);
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDODIALOG(18009, 143, main_, WNORDOPT, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(shown, "12");
    EXPECT_EQ(typed, "255");
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_ORDER), "Name.CUST DESCENDING &255");
}

TEST_F(OptionDialogs, EjectWithGroupAndFive) {
    QUERYRECORD* q = query("Name, EJECT GROUP 5, Amount");
    QRYDEFREQUEST r = request(q, &q->columns, 1, 0);
    bool group = false;
    std::string lines_shown;
    step([&] {
        HWND dlg = active();
        group = is_checked(dlg, 112);
        lines_shown = text(dlg, 111);
        // Unchecking group keeps the five lines, so the source reads EJECT 5 without GROUP.
        CheckDlgButton(dlg, 112, 0);
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDODIALOG(18010, 232, main_, WNEJTOPT, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_TRUE(group);
    EXPECT_EQ(lines_shown, "5");
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_COLUMNS), "Name.CUST, EJECT 5,Amount.CUST");
}

TEST_F(OptionDialogs, HeaderDateAndPageAreSaved) {
    QUERYRECORD* q = query("Name");
    step([&] {
        HWND dlg = active();
        SetDlgItemText(dlg, 111, "Customers");
        CheckDlgButton(dlg, 112, 1);
        CheckDlgButton(dlg, 113, 1);
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDODIALOG(18013, 144, main_, QHEADERPROC, reinterpret_cast<LPARAM>(q)), 1);
    EXPECT_EQ(q->header_options, QH_DATE | QH_PAGE);
    ASSERT_EQ(QRYSAVEQUERY(q, "D:\\H"), 0);
    // The options line holds two characters: D for the date and P for the page. The query in
    // QueryFiles, with the date only, writes "D " instead.
    EXPECT_EQ(read_file("H.QXQ"), "QX\r\nCUST\r\n\r\nDP\r\nCustomers\r\nName\r\n\r\n\r\n\r\n");

    step([&] {
        HWND dlg = active();
        // Button 3 clears both options and the title as well.
        command(dlg, 3);
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDODIALOG(18013, 144, main_, QHEADERPROC, reinterpret_cast<LPARAM>(q)), 1);
    EXPECT_EQ(q->header_options, 0);
    EXPECT_STREQ(q->text[QT_TITLE], "");
}

TEST_F(OptionDialogs, ReportDestination) {
    QUERYRECORD* q = query("Name");
    bool window = false;
    step([&] {
        HWND dlg = active();
        window = is_checked(dlg, 101);
        // Chooses 102, which is stored as QD_PRINTER.
        CheckRadioButton(dlg, 101, 107, 102);
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDESTDLG(main_, q), 1);
    EXPECT_TRUE(window);
    EXPECT_EQ(q->report_options, QD_PRINTER);

    // With QO_WINDOW_PRINTER set, control 103 is absent. A stored QD_CLIPBOARD shows as the window
    // choice and is stored back as QD_WINDOW.
    q->options |= QO_WINDOW_PRINTER;
    q->report_options = QD_CLIPBOARD;
    bool third = true;
    step([&] {
        HWND dlg = active();
        window = is_checked(dlg, 101);
        third = GetDlgItem(dlg, 103) != nullptr;
        post(dlg, IDOK);
    });
    EXPECT_EQ(QRYDESTDLG(main_, q), 1);
    EXPECT_TRUE(window);
    EXPECT_FALSE(third);
    EXPECT_EQ(q->report_options, QD_WINDOW);

    step([&] { post(active(), IDCANCEL); });
    // Cancel returns 0 and leaves report_options as it was.
    EXPECT_EQ(QRYDESTDLG(main_, q), 0);
    EXPECT_EQ(q->report_options, QD_WINDOW);
}

}  // namespace
