// The crosstab definition over the quick-report definition, and the update
// definition.
#include "dialog_host.h"
#include "forked_copy.h"
#include "qx/lock.h"

namespace {

using namespace qtest;

// Control ids of the quick-report definition and crosstab dialogs that these tests act on.
enum : int { kGroups = 153, kOrder = 155, kCrosstab = 162, kSummary = 163, kEntries = 144 };
enum : int { kFunction = 107, kDimensions = 108, kFirstLabel = 110, kPicture = 114 };

class CrosstabDefinition : public DialogHost {
protected:
    void SetUp() override {
        DialogHost::SetUp();
        // With this flag set the crosstab button is usable;
        // WithoutTheCrosstabLibraryTheButtonIsDisabled clears it before the dialog opens.
        library_flags = 0x08;
    }
    QUERYRECORD* query(const std::string& columns) {
        QUERYRECORD* q = make_query();
        // The column text is set before the dialog opens, so the dialog starts from these columns.
        EXPECT_EQ(set_texts(q, columns), 0);
        return q;
    }
    // Runs the definition on CUST. The steps queued beforehand act on the dialogs it opens. It
    // returns 1 for OK and 0 for Cancel.
    int16_t define(QUERYRECORD* q) { return QUERYREQ(main_, &queries, q, cust, nullptr, QRQ_DESTINATION); }
    static std::vector<std::string> labels(HWND dlg) {
        std::vector<std::string> v;
        // Reads the four role labels, which have consecutive ids starting at kFirstLabel.
        for (int i = 0; i < 4; ++i) v.push_back(text(dlg, kFirstLabel + i));
        return v;
    }
};

TEST_F(CrosstabDefinition, CommandsLeaveAndCancelRestoresTheOrder) {
    QUERYRECORD* q = query("Name, EJECT, Amount, Born");
    std::vector<std::string> shown, roles, moved, after;
    step([&] { post(active(), kCrosstab); });
    step([&] {
        HWND dlg = active();
        shown = lines(dlg, kDimensions);
        roles = labels(dlg);
        choose_line(dlg, kDimensions, 2);
        drag_line(GetDlgItem(dlg, kDimensions), 2, 0);
    });
    step([&] {
        moved = lines(active(), kDimensions);
        post(active(), IDCANCEL);
    });
    step([&] {
        after = lines(active(), kEntries);
        post(active(), IDCANCEL);
    });
    EXPECT_EQ(define(q), 0);
    // EJECT is a column command, not a field, so only the three fields become dimensions. Their
    // roles are cell, column and row, and the fourth label stays empty.
    EXPECT_EQ(shown, (std::vector<std::string>{"Name.CUST", "Amount.CUST", "Born.CUST"}));
    EXPECT_EQ(roles, (std::vector<std::string>{"Cell:", "Column:", "Row:", ""}));
    EXPECT_EQ(moved, (std::vector<std::string>{"Born.CUST", "Name.CUST", "Amount.CUST"}));
    // Cancelling the crosstab dialog brings back the definition's entries in their first order,
    // EJECT included.
    EXPECT_EQ(after, (std::vector<std::string>{"Name.CUST", "EJECT", "Amount.CUST", "Born.CUST"}));
}

TEST_F(CrosstabDefinition, VarBecomesTheSummary) {
    QUERYRECORD* q = query("Name, Amount");
    std::string function_at_open, summary;
    bool groups = true, order = true, summary_shown = false;
    step([&] { post(active(), kCrosstab); });
    step([&] {
        HWND dlg = active();
        function_at_open = text(dlg, kFunction);
        // COUNT is the function shown when the dialog opens; the test picks VAR instead.
        choose_combo(dlg, kFunction, "VAR");
        post(dlg, IDOK);
    });
    step([&] {
        HWND dlg = active();
        groups = enabled(dlg, kGroups);
        order = enabled(dlg, kOrder);
        // Once the query is a crosstab, groups and order are disabled and the summary field
        // appears.
        summary_shown = visible(dlg, kSummary);
        summary = text(dlg, kSummary);
        post(dlg, IDOK);
    });
    EXPECT_EQ(define(q), 1);
    EXPECT_EQ(function_at_open, "COUNT");
    EXPECT_FALSE(groups);
    EXPECT_FALSE(order);
    EXPECT_TRUE(summary_shown);
    EXPECT_EQ(summary, "VAR");
    EXPECT_EQ(q->crosstab_summary, 219);
    EXPECT_EQ(q->options & QO_CROSSTAB, QO_CROSSTAB);
    // The column text now begins with the crosstab prefix and the function chosen.
    EXPECT_EQ(source(q, QT_COLUMNS).rfind("CROSSTAB VAR ", 0), 0u) << source(q, QT_COLUMNS);
}

TEST_F(CrosstabDefinition, OkWithOneColumnGives350) {
    QUERYRECORD* q = query("Name");
    step([&] { post(active(), kCrosstab); });
    // OK with a single column first leaves the crosstab dialog; the next OK, in the definition, is
    // refused with a message box, and Cancel then ends the definition.
    step([&] { post(active(), IDOK); });
    step([&] { post(active(), IDOK); });
    step([&] { post(active(), IDCANCEL); });
    EXPECT_EQ(define(q), 0);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nA crosstab must have at least one dimension"}));
}

TEST_F(CrosstabDefinition, WithoutTheCrosstabLibraryTheButtonIsDisabled) {
    // Cleared before the query is made and the dialog opens, so the button comes up disabled.
    library_flags = 0;
    QUERYRECORD* q = query("Name");
    bool button = true;
    step([&] {
        button = enabled(active(), kCrosstab);
        post(active(), IDCANCEL);
    });
    define(q);
    EXPECT_FALSE(button);
}

TEST_F(CrosstabDefinition, ThePictureShowsEachRole) {
    QUERYRECORD* q = query("Name, Amount, Born, Name, Amount");
    std::vector<::testing::AssertionResult> results;
    step([&] { post(active(), kCrosstab); });
    step([&] {
        HWND dlg = active();
        // The first result is the whole dialog; the five after it are the role picture for each
        // selection.
        results.push_back(matches_golden(dlg, "dialog-18018"));
        const char* names[] = {"crosstab-none", "crosstab-cell", "crosstab-column", "crosstab-row",
                               "crosstab-page"};
        // Line -1 clears the selection, so names is indexed by line + 1.
        for (int line = -1; line < 4; ++line) {
            SendDlgItemMessage(dlg, kDimensions, LB_SETCURSEL, WPARAM(line), 0);
            results.push_back(matches_golden(GetDlgItem(dlg, kPicture), names[line + 1]));
        }
        post(dlg, IDCANCEL);
    });
    step([&] { post(active(), IDCANCEL); });
    define(q);
    ASSERT_EQ(results.size(), 6u);
    // Results are collected inside the step and checked only after the definition returns; six are
    // expected.
    for (const auto& r : results) EXPECT_TRUE(r);
}

// --- Update definition -------------------------------------------------------------------------

enum : int {
    // Control ids of the update definition dialog.
    kFilterButton = 101,
    kCondition = 102,
    kUpdateButton = 103,
    kAssignments = 104,
    kOpen = 105,
    kSave = 106
};

class UpdateDefinition : public DialogHost {
protected:
    int16_t define(QUERYRECORD* u, uint16_t flags = 0, FILEOBJECT* file = nullptr) {
        // A null file falls back to CUST here, so the test of a missing file calls UPDATEREQ
        // directly.
        return UPDATEREQ(main_, u, file ? file : cust, flags);
    }
    void answer_file(const std::string& name) {
        // The name is captured by value because the step runs later, after the caller's string may
        // be gone.
        step([=] {
            HWND fd = active();
            SetDlgItemText(fd, IDC_FILE_NAME_EDIT, name.c_str());
            post(fd, IDOK);
        });
    }
};

TEST_F(UpdateDefinition, FromAStatementOpenAndSaveAreHidden) {
    QUERYRECORD* u = make_query(QK_UPDATE);
    bool open = true, save = true;
    step([&] {
        open = visible(active(), kOpen);
        save = visible(active(), kSave);
        post(active(), IDCANCEL);
    });
    // From a statement, the Open and Save buttons are hidden.
    EXPECT_EQ(define(u, QRQ_STATEMENT), 0);
    EXPECT_FALSE(open);
    EXPECT_FALSE(save);
}

TEST_F(UpdateDefinition, TwoAssignmentsPassAndAConditionMustBeTrueOrFalse) {
    QUERYRECORD* u = make_query(QK_UPDATE);
    int focus = 0;
    step([&] {
        HWND dlg = active();
        SetDlgItemText(dlg, kAssignments, "Amount = 5 : Name = \"x\"");
        SetDlgItemText(dlg, kCondition, "Amount + 1");
        // The first OK has a condition that is not true or false, so a box appears and the dialog
        // stays open.
        post(dlg, IDOK);
    });
    step([&] {
        // After the refused OK, focus rests on the condition field.
        focus = GetDlgCtrlID(GetFocus());
        SetDlgItemText(active(), kCondition, "Amount > 1");
        post(active(), IDOK);
    });
    EXPECT_EQ(define(u), 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nStatement doesn't give TRUE or FALSE"}));
    EXPECT_EQ(focus, kCondition);
    // The assignments are stored joined by ":" without the blanks typed around it.
    EXPECT_EQ(source(u, QT_COLUMNS), "Amount = 5:Name = \"x\"");
    EXPECT_EQ(source(u, QT_CONDITION), "Amount > 1");
}

TEST_F(UpdateDefinition, SaveThenOpenGivesBothTextsBack) {
    QUERYRECORD* u = make_query(QK_UPDATE);
    std::string condition, assignments;
    step([&] {
        HWND dlg = active();
        SetDlgItemText(dlg, kAssignments, "Amount = Amount * 2");
        SetDlgItemText(dlg, kCondition, "Name = \"Smith\"");
        post(dlg, kSave);
    });
    answer_file("D:\\U1.QXU");
    step([&] {
        HWND dlg = active();
        // Command 3 clears both texts, so the Open that follows must bring them back from the
        // file.
        command(dlg, 3);  // Clear
        post(dlg, kOpen);
    });
    answer_file("D:\\U1.QXU");
    step([&] {
        HWND dlg = active();
        condition = text(dlg, kCondition);
        assignments = text(dlg, kAssignments);
        post(dlg, IDCANCEL);
    });
    EXPECT_EQ(define(u), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(condition, "Name = \"Smith\"");
    EXPECT_EQ(assignments, "Amount = Amount * 2");
    // The saved file has the QX line, the file name CUST, an empty line, the assignments and then
    // the condition, each ending in CR LF.
    EXPECT_EQ(read_file("U1.QXU"), "QX\r\nCUST\r\n\r\nAmount = Amount * 2\r\nName = \"Smith\"\r\n");
}

TEST_F(UpdateDefinition, TypingIntoAFileAnotherUserEditsEndsTheDialog) {
    // sharing = 2 makes the update file lockable, so another user's lock matters.
    sharing = 2;
    write_file("U1.QXU", "QX\r\nCUST\r\n\r\nAmount = 1\r\nAmount > 0\r\n");
    QUERYRECORD* u = make_query(QK_UPDATE);
    ASSERT_EQ(QRYLOADUPDATE(u, "D:\\U1"), 0);
    // A forked copy logs on as COPY2 and takes the named lock on D:\U1. It sends 1 once it holds
    // the lock, then keeps it until the parent sends back.
    qxtest::Copy copy([&](qxtest::Channel& ch) {
        uint32_t user = 0, client = 0, id = 0;
        const LOCKHWND window = qxlock::queue_create_window();
        char name[LOCKNAMELEN + 1] = {};
        // On any lock failure the copy exits with 1 instead of sending, so the ASSERT below fails.
        if (LOCKLOGON(0, 0, 0, 0, 0, "COPY2", &user) || LOCKOPENCLIENT(user, window, &client) ||
            LOCKOPENNAMED(client, "D:\\U1", NFK_UPDATE, &id) || LOCKSETNAMED(id, name))
            ::_exit(1);
        ch.send(1);
        ch.recv();
        LOCKCLOSENAMED(id);
        LOCKCLOSECLIENT(client);
        LOCKLOGOFF(user);
    });
    ASSERT_EQ(copy.recv(), 1u);
    std::string shown;
    step([&] {
        HWND dlg = active();
        shown = text(dlg, kCondition);
        SetFocus(GetDlgItem(dlg, kCondition));
    });
    press(VK_END);
    // Typing into the condition tries to take the file's lock. The copy holds it, so the dialog
    // shows who holds it and ends as Cancel.
    type(" AND Amount < 9");
    EXPECT_EQ(define(u), 0);
    EXPECT_EQ(shown, "Amount > 0");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nFile is locked by: COPY2"}));
    // Lets the copy release its lock and log off, then expects it to exit with 0.
    copy.send(0);
    EXPECT_EQ(copy.wait(), 0);
}

TEST_F(UpdateDefinition, WithoutACurrentFileOnlyOpenIsOffered) {
    write_file("U1.QXU", "QX\r\nCUST\r\n\r\nAmount = 1\r\nAmount > 0\r\n");
    QUERYRECORD* u = make_query(QK_UPDATE);
    bool filter_before = true, filter_after = false;
    int focus = 0;
    step([&] {
        HWND dlg = active();
        // With no current file, the filter button, OK and the condition all start disabled.
        filter_before = enabled(dlg, kFilterButton) || enabled(dlg, IDOK) || enabled(dlg, kCondition);
        focus = GetDlgCtrlID(GetFocus());
        post(dlg, kOpen);
    });
    answer_file("D:\\U1.QXU");
    step([&] {
        // Opening a file that names CUST makes the filter button and OK usable.
        filter_after = enabled(active(), kFilterButton) && enabled(active(), IDOK);
        post(active(), IDOK);
    });
    // Called with a null file, which the define helper would have replaced with CUST.
    EXPECT_EQ(UPDATEREQ(main_, u, nullptr, 0), 1);
    EXPECT_FALSE(filter_before);
    EXPECT_EQ(focus, kOpen);
    EXPECT_TRUE(filter_after);
    EXPECT_EQ(source(u, QT_CONDITION), "Amount > 0");
}

TEST_F(UpdateDefinition, TheBuildersFillTheTexts) {
    QUERYRECORD* u = make_query(QK_UPDATE);
    std::string condition, assignments, builder_title;
    step([&] {
        SetDlgItemText(active(), kCondition, "Amount > 1");
        post(active(), kFilterButton);
    });
    step([&] {
        HWND b = active();
        builder_title = title(b);
        // Control 120 of the builder holds the formula; the builder's OK puts it into the
        // condition field.
        SetDlgItemText(b, 120, "Amount > 2");
        post(b, IDOK);
    });
    step([&] { post(active(), kUpdateButton); });
    step([&] {
        HWND b = active();
        // In the update builder, Amount is picked from list 102 and given the value 3 in field
        // 119.
        choose_line(b, 102, find_line(b, 102, "Amount"));
        SetDlgItemText(b, 119, "3");
        command(b, IDOK);
        SetFocus(GetDlgItem(b, 120));
        post(b, IDOK);
    });
    step([&] {
        condition = text(active(), kCondition);
        assignments = text(active(), kAssignments);
        post(active(), IDCANCEL);
    });
    define(u);
    EXPECT_EQ(builder_title, "Update Filter");
    EXPECT_EQ(condition, "Amount > 2");
    // The assignment is written with the file-qualified name, taken from the builder's list.
    EXPECT_EQ(assignments, "Amount.CUST = 3");
}

TEST_F(UpdateDefinition, Picture) {
    QUERYRECORD* u = make_query(QK_UPDATE);
    // Assignments and condition are set before the dialog opens, so the picture shows both filled
    // in.
    ASSERT_EQ(set_texts(u, "Amount = Amount * 2", "", "", "Name = \"Smith\""), 0);
    ::testing::AssertionResult picture = ::testing::AssertionFailure();
    step([&] {
        picture = matches_golden(active(), "dialog-18015");
        post(active(), IDCANCEL);
    });
    define(u);
    EXPECT_TRUE(picture);
}

}  // namespace
