// The group, order and totals dialogs of a quick report.
#include "dialog_host.h"

namespace {

using namespace qtest;

enum : int {
    kSourceCombo = 101,
    kSourceList = 102,
    kInsert = 140,
    kTotals = 143,
    kEntries = 144,
    kClear = 3
};

class ListDialogs : public DialogHost {
protected:
    // Neither EXPECT_EQ stops the test, so q is returned even when binding or building the lists
    // failed, and the later checks then report the trouble.
    QUERYRECORD* query(const std::string& columns, const std::string& report = "",
                       const std::string& order = "") {
        QUERYRECORD* q = make_query();
        EXPECT_EQ(set_texts(q, columns, report, order), 0);
        EXPECT_EQ(QRYSETLISTS(q), 0);
        return q;
    }
    // Opens the group dialog over every file and returns 1 when it ends with OK; the steps queued
    // before the call act on it while it is open, and extra adds flags such as XQ_PROGRAM.
    int16_t groups(QUERYRECORD* q, uint16_t extra = 0) {
        return XMQUERY(main_, &queries, q, cust, 20410, nullptr, XQ_GROUPS | XQ_ALL_FILES | extra);
    }
    int16_t order(QUERYRECORD* q) {
        return XMQUERY(main_, &queries, q, cust, 20411, nullptr, XQ_ORDER | XQ_ALL_FILES);
    }
    // The trailing 0 is passed through with the index found for the text, so the line must exist
    // in the source list of whichever dialog is active.
    void insert(HWND dlg, const std::string& line) {
        choose_line(dlg, kSourceList, find_line(dlg, kSourceList, line), 0);
        command(dlg, kInsert);
    }
};

// Inserting a field that is already a group adds no second entry; the dialog beeps once and keeps
// the single Name.CUST line.
TEST_F(ListDialogs, AGroupThatExistsOnlyBeeps) {
    QUERYRECORD* q = query("Name, Amount");
    std::vector<std::string> sources, shown;
    step([&] {
        HWND dlg = active();
        sources = combo_lines(dlg, kSourceCombo);
        choose_combo(dlg, kSourceCombo, "CUST");
        insert(dlg, "Name");
        insert(dlg, "Name");
        shown = lines(dlg, kEntries);
        post(dlg, IDOK);
    });
    EXPECT_EQ(groups(q), 1);
    // The source combo puts the query's own columns ahead of the files.
    EXPECT_EQ(sources, (std::vector<std::string>{"Quick Report Columns", "CUST", "ORDERS"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"Name.CUST"}));
    EXPECT_EQ(headless::beeps().size(), 1u);
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_REPORT), "GROUP Name.CUST");
}

// Taken from the query's columns, a plain field is written as its qualified name and a calculated
// column as its quoted AS name.
TEST_F(ListDialogs, ColumnsAsGroupsAreNamedAndCalculatedOnesQuoted) {
    QUERYRECORD* q = query("Name, Amount * 2 AS \"Double\"");
    step([&] {
        HWND dlg = active();
        choose_combo(dlg, kSourceCombo, "Quick Report Columns");
        insert(dlg, "Name.CUST");
        insert(dlg, ". . . AS \"Double\"");
        post(dlg, IDOK);
    });
    EXPECT_EQ(groups(q), 1);
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_REPORT), "GROUP Name.CUST GROUP \"Double\"");
}

// Clear removes the Name group and its SUM, but the Report Header and Page Header bands stay, each
// with no totals left in the dump.
TEST_F(ListDialogs, ClearKeepsTheBands) {
    QUERYRECORD* q = query("Name, Amount", "GROUP Name, SUM Amount, PAGE");
    std::vector<std::string> shown;
    step([&] {
        HWND dlg = active();
        shown = lines(dlg, kEntries);
        command(dlg, kClear);
        post(dlg, IDOK);
    });
    EXPECT_EQ(groups(q, XQ_PROGRAM), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Report Header", "Name.CUST", "Page Header"}));
    EXPECT_EQ(report(q),
              "[REPORT ] kind=0 flags=82 sum=0 all=0 bits=0 union=0\n"
              "[PAGE ] kind=0 flags=82 sum=0 all=0 bits=0 union=0\n");
}

TEST_F(ListDialogs, TheFixedBandsCannotBePassed) {
    QUERYRECORD* q = query("Name, Amount, Born", "GROUP Name, GROUP Born");
    std::vector<std::string> after_up, after_down;
    step([&] {
        HWND list = GetDlgItem(active(), kEntries);
        choose_line(active(), kEntries, 1);
        drag_line(list, 1, 0);
    });
    step([&] {
        after_up = lines(active(), kEntries);
        HWND list = GetDlgItem(active(), kEntries);
        choose_line(active(), kEntries, 1);
        drag_line(list, 1, 2);
    });
    step([&] {
        after_down = lines(active(), kEntries);
        post(active(), IDOK);
    });
    EXPECT_EQ(groups(q, XQ_PROGRAM), 1);
    EXPECT_EQ(after_up, (std::vector<std::string>{"Report Header", "Name.CUST", "Born.CUST"}));
    EXPECT_EQ(after_down, (std::vector<std::string>{"Report Header", "Born.CUST", "Name.CUST"}));
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_REPORT), "GROUP Born.CUST GROUP Name.CUST");
}

// Control 190 stays disabled until an order entry is selected, and checking it turns on
// QO_ORDER_REPORT in the query's options.
TEST_F(ListDialogs, UseDefaultOrderSetsTheReportOrder) {
    QUERYRECORD* q = query("Name, Amount", "", "Amount");
    bool before_selection = true, after_selection = false;
    step([&] {
        HWND dlg = active();
        before_selection = enabled(dlg, 190);
        choose_line(dlg, kEntries, 0);
        after_selection = enabled(dlg, 190);
        CheckDlgButton(dlg, 190, 1);
        command(dlg, 190);
        post(dlg, IDOK);
    });
    ASSERT_EQ(q->options & QO_ORDER_REPORT, 0);
    EXPECT_EQ(order(q), 1);
    EXPECT_FALSE(before_selection);
    EXPECT_TRUE(after_selection);
    EXPECT_EQ(q->options & QO_ORDER_REPORT, QO_ORDER_REPORT);
}

// A delete and an insert followed by Cancel make order() return 0 and leave the order text as it
// was bound.
TEST_F(ListDialogs, CancelRestoresTheList) {
    QUERYRECORD* q = query("Name, Amount", "", "Amount, Name");
    step([&] {
        HWND dlg = active();
        choose_line(dlg, kEntries, 0);
        command(dlg, 141);  // Delete
        choose_combo(dlg, kSourceCombo, "CUST");
        insert(dlg, "Born");
        post(dlg, IDCANCEL);
    });
    // Turning the result into text makes a failure show the word "ran" rather than a bare number.
    const std::string before = order(q) == 0 ? "" : "ran";
    EXPECT_EQ(before, "");
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_ORDER), "Amount.CUST,Name.CUST");
}

// The totals dialog opens for the selected group; adding a text field to a SUM shows one message
// box and leaves it out, while Amount is kept.
TEST_F(ListDialogs, ATextFieldSummedShows87AndIsDropped) {
    QUERYRECORD* q = query("Name, Amount, Born", "GROUP Born");
    std::vector<std::string> totals_after;
    std::string totals_title;
    step([&] {
        HWND dlg = active();
        choose_line(dlg, kEntries, 0);
        post(dlg, kTotals);
    });
    step([&] {
        HWND t = active();
        totals_title = title(t);
        choose_combo(t, kSourceCombo, "CUST");
        choose_line(t, 180, 0, 0);  // SUM
        insert(t, "Name");
        insert(t, "Amount");
        totals_after = lines(t, kEntries);
        post(t, IDOK);
    });
    // The third step closes the group dialog once the totals dialog has gone.
    step([&] { post(active(), IDOK); });
    EXPECT_EQ(groups(q), 1);
    EXPECT_EQ(totals_title, "Define Totals for Group: Born.CUST");
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Can't total non-numeric fields"), std::string::npos);
    EXPECT_EQ(totals_after, (std::vector<std::string>{"SUM (Amount.CUST)"}));
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_REPORT), "GROUP Born.CUST, SUM (Amount.CUST)");
}

// A calculated total goes through the expression box (field 120) and the naming box (field 123);
// the single message box asks for an AS name, and the text finally written holds MAX with the name
// "Twice".
TEST_F(ListDialogs, ACalculatedTotalNeedsItsName) {
    QUERYRECORD* q = query("Name, Amount", "GROUP Name");
    step([&] {
        HWND dlg = active();
        choose_line(dlg, kEntries, 0);
        post(dlg, kTotals);
    });
    step([&] { post(active(), 142); });  // Calculate...
    step([&] {
        HWND b = active();
        SetDlgItemText(b, 120, "Amount * 2");
        post(b, IDOK);
    });
    step([&] {
        HWND b = active();
        SetDlgItemText(b, 123, "Twice");
        choose_line(b, 180, 5, 0);  // MAX
        post(b, IDOK);
    });
    step([&] { post(active(), IDOK); });
    step([&] { post(active(), IDOK); });
    EXPECT_EQ(groups(q), 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nAS name required for group or total expression"}));
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_REPORT), "GROUP Name.CUST, MAX (Amount * 2) AS \"Twice\"");
}

}  // namespace
