// The quick-report definition dialog: sources, inserting, calculated
// columns, dragging, properties, OK and Cancel, Open and Save, the query
// file's lock and the text editor.
#include "dialog_host.h"
#include "forked_copy.h"
#include "qx/lock.h"

namespace {

using namespace qtest;

// Control ids of the quick-report definition dialog.
enum : int {
    kSourceCombo = 101,
    kSourceList = 102,
    kInsert = 140,
    kInsertAll = 147,
    kDelete = 141,
    kCalculate = 142,
    kProperties = 143,
    kEntries = 144,
    kModify = 146,
    kDistinct = 150,
    kGroups = 153,
    kFilter = 154,
    kOrder = 155,
    kEdit = 157,
    kOpen = 158,
    kSave = 159,
    kDestination = 161,
    kCrosstab = 162,
};

class DefinitionDialog : public DialogHost {
protected:
    QUERYRECORD* new_query() {
        QUERYRECORD* q = make_query();
        return q;
    }
    // By default the definition runs on CUST with the destination enabled; tests pass other flags
    // or a null file.
    int16_t define(QUERYRECORD* q, uint16_t flags = QRQ_DESTINATION, FILEOBJECT* file = nullptr) {
        return QUERYREQ(main_, &queries, q, file ? file : cust, nullptr, flags);
    }
    // Inserts the named line of the source list.
    void insert(HWND dlg, const std::string& line) {
        // Finds the line's index in the source list, selects it, then sends Insert as a command.
        choose_line(dlg, kSourceList, find_line(dlg, kSourceList, line), 0);
        command(dlg, kInsert);
    }
    // A query file naming CUST whose column text is the given text.
    void write_query(const std::string& name, const std::string& columns) {
        // The file names CUST and puts the given text on its column line; the fixed lines around
        // it are left as they are.
        write_file(name, "QX\r\nCUST\r\n\r\n  \r\nT\r\n" + columns + "\r\n\r\n\r\n\r\n");
    }
    // Answers the Open or Save dialog that is up with a name.
    void answer_file(const std::string& name) {
        // Captures the name by value, since the step runs after this call has returned.
        step([=] {
            HWND fd = active();
            SetDlgItemText(fd, IDC_FILE_NAME_EDIT, name.c_str());
            post(fd, IDOK);
        });
    }
    // Captures everything that Cancel must restore: the texts, the options, the report and header
    // options, the crosstab summary, and the query file's lock.
    struct Snapshot {
        std::vector<std::string> texts;
        uint16_t options, report_options, header_options, summary;
        NAMEDFILELOCK file;
        bool operator==(const Snapshot& o) const {
            return texts == o.texts && options == o.options && report_options == o.report_options &&
                   header_options == o.header_options && summary == o.summary &&
                   std::memcmp(&file, &o.file, sizeof file) == 0;
        }
    };
    static Snapshot snapshot(const QUERYRECORD* q) {
        Snapshot s{};
        for (uint16_t k = 0; k < QT_COUNT; ++k)
            s.texts.push_back(q->text[k] ? std::string(q->text[k], q->capacity[k] + 2u) : std::string());
        // QO_LISTS is left out, so the lists bit alone cannot make two snapshots differ.
        s.options = q->options & static_cast<uint16_t>(~QO_LISTS);
        s.report_options = q->report_options;
        s.header_options = q->header_options;
        s.summary = q->crosstab_summary;
        // The lock record is compared byte for byte through memcmp in operator==.
        std::memcpy(&s.file, &q->file, sizeof s.file);
        return s;
    }

    // The formula builder: formula and name typed, then OK.
    void build(const std::string& formula, const std::string& name = "") {
        step([=] {
            HWND b = active();
            SetDlgItemText(b, 120, formula.c_str());
            // The name field, 123, is filled only when a name is given, so an empty name leaves
            // the builder's default.
            if (!name.empty()) SetDlgItemText(b, 123, name.c_str());
            post(b, IDOK);
        });
    }
};

TEST_F(DefinitionDialog, ANewUsersQuickReport) {
    QUERYRECORD* q = new_query();
    std::vector<std::string> sources, after_insert, after_drag;
    step([&] {
        HWND dlg = active();
        sources = combo_lines(dlg, kSourceCombo);
        choose_combo(dlg, kSourceCombo, "ORDERS");
        // Item and Name come from ORDERS before Insert All adds every field of CUST.
        insert(dlg, "Item");
        insert(dlg, "Name");
        choose_combo(dlg, kSourceCombo, "CUST");
        command(dlg, kInsertAll);
        after_insert = lines(dlg, kEntries);
        post(dlg, kCalculate);
    });
    build("Amount * 2", "Double");
    step([&] {
        HWND list = GetDlgItem(active(), kEntries);
        // The calculated column is added last; its index is the count minus one.
        const int last = int(SendMessage(list, LB_GETCOUNT, 0, 0)) - 1;
        SendMessage(list, LB_SETCURSEL, WPARAM(last), 0);
        // LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent by hand for the dialog to
        // see the new selection before the drag.
        command(active(), kEntries, LBN_SELCHANGE);
        drag_line(list, last, 0);
    });
    step([&] {
        HWND dlg = active();
        after_drag = lines(dlg, kEntries);
        post(dlg, kProperties);
    });
    step([&] {
        HWND props = active();
        SetDlgItemText(props, 112, "8.2");
        // Picks radio 119 from the group 118 to 120, together with the format 8.2 typed in control
        // 112.
        CheckRadioButton(props, 118, 120, 119);
        post(props, IDOK);
    });
    step([&] { post(active(), IDOK); });
    ASSERT_EQ(define(q), 1);
    EXPECT_EQ(sources, (std::vector<std::string>{"CUST", "ORDERS", "Column Commands"}));
    EXPECT_EQ(after_insert,
              (std::vector<std::string>{"Item.ORDERS", "Name.ORDERS", "Amount.CUST", "Name.CUST",
                                        "Cust Name.CUST", "Born.CUST", std::string(kLongField) + ".CUST"}));
    ASSERT_FALSE(after_drag.empty());
    // A calculated column is listed as ". . ." plus its name, not as its formula.
    EXPECT_EQ(after_drag[0], ". . . AS \"Double\"");
    // The dragged column leads the text, carrying its format before the formula; the ORDERS fields
    // keep their qualifier.
    EXPECT_EQ(source(q, QT_COLUMNS),
              "&|8.2Amount * 2 AS \"Double\",Item.ORDERS,Name.ORDERS,Amount.CUST,Name.CUST,Cust Name.CUST,"
              "Born.CUST," +
                  std::string(kLongField) + ".CUST");
    EXPECT_EQ(q->report_options, QD_WINDOW);
    EXPECT_TRUE(boxes().empty());
}

// A second quick report shows the columns of the first: Insert All adds only
// the fields they lack (a field of another file with the same name is
// another column), and Insert still adds a field twice when asked.
TEST_F(DefinitionDialog, InsertAllAddsOnlyTheFieldsTheReportLacks) {
    QUERYRECORD* q = new_query();
    step([&] {
        HWND dlg = active();
        choose_combo(dlg, kSourceCombo, "CUST");
        insert(dlg, "Name");
        post(dlg, IDOK);
    });
    ASSERT_EQ(define(q), 1);
    std::vector<std::string> second;
    step([&] {
        HWND dlg = active();
        choose_combo(dlg, kSourceCombo, "CUST");
        command(dlg, kInsertAll);
        // The second Insert All adds nothing, because every CUST field is already a column.
        command(dlg, kInsertAll);
        choose_combo(dlg, kSourceCombo, "ORDERS");
        command(dlg, kInsertAll);
        second = lines(dlg, kEntries);
        post(dlg, IDOK);
    });
    ASSERT_EQ(define(q), 1);
    EXPECT_EQ(second, (std::vector<std::string>{"Name.CUST", "Amount.CUST", "Cust Name.CUST", "Born.CUST",
                                                std::string(kLongField) + ".CUST", "Total.ORDERS", "Item.ORDERS",
                                                "Name.ORDERS"}));
    step([&] {
        HWND dlg = active();
        choose_combo(dlg, kSourceCombo, "CUST");
        insert(dlg, "Born");
        post(dlg, IDOK);
    });
    ASSERT_EQ(define(q), 1);
    EXPECT_EQ(source(q, QT_COLUMNS), "Name.CUST,Amount.CUST,Cust Name.CUST,Born.CUST," + std::string(kLongField) +
                                         ".CUST,Total.ORDERS,Item.ORDERS,Name.ORDERS,Born.CUST");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DefinitionDialog, CancelAfterInsertionsAndAnOpenRestoresTheQuery) {
    sharing = 2;  // every file is locked while it is edited
    write_query("Q1.QXQ", "Name");
    write_query("Q2.QXQ", "Amount,Born");
    QUERYRECORD* q = new_query();
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\Q1"), 0);
    // QRYSETLISTS runs before the snapshot, so the snapshot matches the query as the dialog sees
    // it.
    ASSERT_EQ(QRYSETLISTS(q), 0);  // as the definition starts
    const Snapshot before = snapshot(q);
    bool held_after_insert = false;
    std::string title_after_open;
    step([&] {
        HWND dlg = active();
        insert(dlg, "Amount");
        // The first change takes the query file's lock, which is sampled inside the step while the
        // dialog is up.
        held_after_insert = (q->file.flags & NFL_HELD) != 0;
        post(dlg, kOpen);
    });
    answer_file("D:\\Q2.QXQ");
    step([&] {
        HWND dlg = active();
        title_after_open = title(dlg);
        insert(dlg, "Born");
        post(dlg, IDCANCEL);
    });
    EXPECT_EQ(define(q), 0);
    EXPECT_TRUE(held_after_insert);
    // Opening Q2 puts its file name in the dialog title.
    EXPECT_EQ(title_after_open, "Define Quick Report - Q2.QXQ");
    // Cancel restores the snapshot even after an Open replaced the query, and releases the lock
    // taken on insertion.
    EXPECT_TRUE(snapshot(q) == before);
    EXPECT_EQ(q->file.flags & NFL_HELD, 0);
    EXPECT_STREQ(q->file.path, before.file.path);
    EXPECT_EQ(source(q, QT_COLUMNS), "Name");
}

TEST_F(DefinitionDialog, AQueryFileAnotherUserEditsEndsTheDialog) {
    sharing = 2;
    write_query("Q1.QXQ", "Name");
    QUERYRECORD* q = new_query();
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\Q1"), 0);
    // The copy holds the lock on D:\Q1 under the name COPY2 until the parent replies.
    qxtest::Copy copy([&](qxtest::Channel& ch) {
        uint32_t user = 0, client = 0, id = 0;
        const LOCKHWND window = qxlock::queue_create_window();
        char name[LOCKNAMELEN + 1] = {};
        if (LOCKLOGON(0, 0, 0, 0, 0, "COPY2", &user) || LOCKOPENCLIENT(user, window, &client) ||
            LOCKOPENNAMED(client, "D:\\Q1", NFK_QUERY, &id) || LOCKSETNAMED(id, name))
            ::_exit(1);
        ch.send(1);
        ch.recv();
        LOCKCLOSENAMED(id);
        LOCKCLOSECLIENT(client);
        LOCKLOGOFF(user);
    });
    ASSERT_EQ(copy.recv(), 1u);
    // The insertion tries to take the lock the copy holds. The dialog ends as Cancel with a box
    // naming the holder, and the columns keep their old text.
    step([&] { insert(active(), "Amount"); });
    EXPECT_EQ(define(q), 0);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nFile is locked by: COPY2"}));
    EXPECT_EQ(source(q, QT_COLUMNS), "Name");
    copy.send(0);
    EXPECT_EQ(copy.wait(), 0);
}

TEST_F(DefinitionDialog, FromAStatementOpenAndSaveAreHiddenAndTheDestinationDisabled) {
    QUERYRECORD* q = new_query();
    bool open_shown = true, save_shown = true, destination = true;
    step([&] {
        HWND dlg = active();
        open_shown = visible(dlg, kOpen);
        save_shown = visible(dlg, kSave);
        destination = enabled(dlg, kDestination);
        post(dlg, IDOK);
    });
    // From a statement without QRQ_DESTINATION the destination is disabled, and the report options
    // come back as QD_NONE.
    EXPECT_EQ(define(q, QRQ_STATEMENT), 1);
    EXPECT_FALSE(open_shown);
    EXPECT_FALSE(save_shown);
    EXPECT_FALSE(destination);
    EXPECT_EQ(q->report_options, QD_NONE);

    step([&] {
        HWND dlg = active();
        destination = enabled(dlg, kDestination);
        post(dlg, IDOK);
    });
    // With QRQ_DESTINATION added the destination is usable, and the default of a window is stored.
    EXPECT_EQ(define(q, QRQ_STATEMENT | QRQ_DESTINATION), 1);
    EXPECT_TRUE(destination);
    EXPECT_EQ(q->report_options, QD_WINDOW);
}

TEST_F(DefinitionDialog, ACrosstabWithOneColumnIsNotSaved) {
    // The crosstab library flag is set, so the CROSSTAB text is taken as a crosstab.
    library_flags = 0x08;
    QUERYRECORD* q = new_query();
    ASSERT_EQ(set_texts(q, "CROSSTAB SUM Amount"), 0);
    bool groups = true, summary_shown = false;
    std::string summary;
    step([&] {
        HWND dlg = active();
        groups = enabled(dlg, kGroups) || enabled(dlg, kOrder);
        summary_shown = visible(dlg, 163);
        summary = text(dlg, 163);
        // Save of a crosstab with one column is refused with a box, and the definition stays open
        // for the Cancel.
        post(dlg, kSave);
    });
    step([&] { post(active(), IDCANCEL); });
    EXPECT_EQ(define(q), 0);
    EXPECT_FALSE(groups);
    EXPECT_TRUE(summary_shown);
    EXPECT_EQ(summary, "SUM");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nA crosstab must have at least one dimension"}));
}

TEST_F(DefinitionDialog, TheEditorsRunEndsTheDefinitionAsOk) {
    QUERYRECORD* q = new_query();
    ASSERT_EQ(set_texts(q, "Name"), 0);
    std::string fields;
    step([&] { post(active(), kEdit); });
    step([&] {
        HWND ed = active();
        fields = text(ed, 105);
        SetDlgItemText(ed, 105, "Name, Amount");
        SetDlgItemText(ed, 108, "Amount DESCENDING");
        // Button 111 of the editor ends the whole definition as OK, with the texts typed into
        // fields 105 and 108.
        post(ed, 111);
    });
    EXPECT_EQ(define(q), 1);
    EXPECT_EQ(fields, "Name");
    // The editor's texts are bound again, so the fields come back qualified; the order text keeps
    // a trailing blank.
    EXPECT_EQ(source(q, QT_COLUMNS), "Name.CUST,Amount.CUST");
    EXPECT_EQ(source(q, QT_ORDER), "Amount.CUST DESCENDING ");
}

TEST_F(DefinitionDialog, ACheckErrorInTheEditorFocusesTheFailingText) {
    QUERYRECORD* q = new_query();
    ASSERT_EQ(set_texts(q, "Name"), 0);
    int focus = 0;
    step([&] { post(active(), kEdit); });
    step([&] {
        HWND ed = active();
        SetDlgItemText(ed, 105, "Amount");
        // "Amount +" in field 107 cannot be checked, so OK in the editor is refused.
        SetDlgItemText(ed, 107, "Amount +");
        post(ed, IDOK);
    });
    step([&] {
        focus = GetDlgCtrlID(GetFocus());
        post(active(), IDCANCEL);
    });
    step([&] { post(active(), IDCANCEL); });
    EXPECT_EQ(define(q), 0);
    // The failing text's field gets the focus, and exactly one box is shown.
    EXPECT_EQ(focus, 107);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(source(q, QT_COLUMNS), "Name");  // the texts as they were
}

TEST_F(DefinitionDialog, WithoutAFileOnlyOpenIsOffered) {
    QUERYRECORD* q = new_query();
    write_query("Q1.QXQ", "Name, Amount");
    bool insert_before = true, ok_before = true, insert_after = false;
    int focus = 0, default_before = 0;
    std::vector<std::string> entries;
    step([&] {
        HWND dlg = active();
        insert_before = enabled(dlg, kInsert);
        ok_before = enabled(dlg, IDOK);
        focus = GetDlgCtrlID(GetFocus());
        // DM_GETDEFID gives the default button's id in its low word.
        default_before = LOWORD(uintptr_t(SendMessage(dlg, DM_GETDEFID, 0, 0)));
        post(dlg, kOpen);
    });
    answer_file("D:\\Q1.QXQ");
    step([&] {
        HWND dlg = active();
        insert_after = enabled(dlg, kInsert);
        entries = lines(dlg, kEntries);
        post(dlg, IDOK);
    });
    // Called with a null file; the Open loads Q1, whose CUST becomes the current file.
    EXPECT_EQ(QUERYREQ(main_, &queries, q, nullptr, nullptr, QRQ_DESTINATION), 1);
    EXPECT_FALSE(insert_before);
    EXPECT_FALSE(ok_before);
    EXPECT_EQ(focus, kOpen);
    EXPECT_EQ(default_before, kOpen);
    EXPECT_TRUE(insert_after);
    EXPECT_EQ(entries, (std::vector<std::string>{"Name.CUST", "Amount.CUST"}));
    EXPECT_EQ(states, (std::vector<int>{20}));  // the current file was set by the load, not changed
}

TEST_F(DefinitionDialog, EachDialogKeepsItsOwnHelpContext) {
    QUERYRECORD* q = new_query();
    ASSERT_EQ(set_texts(q, "Name"), 0);
    std::vector<uintptr_t> help;
    // Reads the "Propdialog" property of whichever dialog is active at each step.
    auto note = [&] { help.push_back(reinterpret_cast<uintptr_t>(GetProp(active(), "Propdialog"))); };
    step([&] {
        note();
        choose_line(active(), kEntries, 0);
        post(active(), kProperties);
    });
    step([&] {
        note();
        post(active(), IDCANCEL);
    });
    step([&] {
        note();
        post(active(), kFilter);
    });
    step([&] {
        note();
        post(active(), IDCANCEL);
    });
    step([&] { post(active(), IDCANCEL); });
    define(q);
    // The definition's value comes back once the properties dialog has closed, so each dialog
    // keeps its own.
    EXPECT_EQ(help, (std::vector<uintptr_t>{130, 134, 130, 208}));
}

TEST_F(DefinitionDialog, ProgramModeOffersVariablesAndKeepsRawText) {
    QUERYRECORD* q = new_query();
    ASSERT_EQ(set_texts(q, "Name"), 0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    var("TOTAL%");
    std::vector<std::string> sources, variables;
    step([&] {
        HWND dlg = active();
        sources = combo_lines(dlg, kSourceCombo);
        choose_combo(dlg, kSourceCombo, "Variables");
        variables = lines(dlg, kSourceList);
        post(dlg, kCalculate);
    });
    build("TOTAL% * 2", "Twice");
    step([&] { post(active(), IDOK); });
    // Program mode is selected through XQ_PROGRAM. The source list then starts with the report's
    // columns and offers the variables.
    EXPECT_EQ(XMQUERY(main_, &queries, q, cust, 20410, nullptr, XQ_GROUPS | XQ_PROGRAM), 1);
    EXPECT_EQ(sources, (std::vector<std::string>{"Quick Report Columns", "CUST", "Variables"}));
    EXPECT_EQ(variables, (std::vector<std::string>{"TOTAL%"}));
    // The calculated column becomes the report's last group. It keeps its formula as typed and its
    // name, and is marked as a footer.
    const auto* last = reinterpret_cast<const REPGROUP*>(q->report.last);
    ASSERT_NE(last->calc, nullptr);
    EXPECT_STREQ(last->calc, "TOTAL% * 2");
    EXPECT_STREQ(last->name, "Twice");
    EXPECT_EQ(last->group_bits, RG_FOOTER);
}

TEST_F(DefinitionDialog, ColumnCommandsAndDeleting) {
    QUERYRECORD* q = new_query();
    ASSERT_EQ(set_texts(q, "Name"), 0);
    std::vector<std::string> shown;
    step([&] {
        HWND dlg = active();
        choose_combo(dlg, kSourceCombo, "Column Commands");
        insert(dlg, "ON");
        insert(dlg, "EJECT");
        choose_line(dlg, kEntries, 1);
        // Entry 1 is ON, the first of the two commands inserted after Name, so only EJECT stays.
        command(dlg, kDelete);
        shown = lines(dlg, kEntries);
        post(dlg, IDOK);
    });
    EXPECT_EQ(define(q), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Name.CUST", "EJECT"}));
    // A column command is written with blanks around it, unlike a field.
    EXPECT_EQ(source(q, QT_COLUMNS), "Name.CUST, EJECT ");
}

TEST_F(DefinitionDialog, TheRunTimeEditionCannotSave) {
    // With this edition value, Save starts disabled.
    host.edition = 2 | 0x04;
    QUERYRECORD* q = new_query();
    bool save = true;
    step([&] {
        save = enabled(active(), kSave);
        post(active(), IDCANCEL);
    });
    define(q);
    EXPECT_FALSE(save);
}

}  // namespace
