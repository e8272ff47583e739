// Lookup formulas: the LOOKUP and REQUEST texts written and read back, and
// the Lookup Formula and Define Lookup Dialog dialogs behind the formula
// builder's Lookup button.
#include "dialog_host.h"

namespace {

using namespace qtest;

// Control ids in the formula builder: the formula text, read once the lookup dialogs have closed,
// and the Lookup button, which the tests post to open the Lookup Formula dialog.
enum : int { kFormula = 120, kLookupButton = 125 };
// Control ids in the Lookup Formula dialog. kErrorMode and kDialogMode are passed to
// CheckRadioButton as the first and last ids of one range, so they must stay next to each other.
enum : int {
    kSourceField = 100,
    kDestinationFile = 101,
    kDestinationField = 102,
    kErrorMode = 103,
    kDialogMode = 104
};
// Control ids in the Define Lookup Dialog: the two text lines, Remove, Add, the list of LOOK's
// fields to pick from, and the list of fields already chosen for the dialog.
enum : int { kLine1 = 100, kLine2 = 101, kRemove = 102, kAdd = 103, kFields = 104, kLookupFields = 105 };

class Lookups : public DialogHost {
protected:
    // Adds LOOK to the files the builder can see. LOOK is opened in the second window, and the
    // first window is made current for the builder. The asserts pin Title's width at 40 and Note's
    // at 50. Together they come to 90, which is past the 72 that the width test expects.
    void SetUp() override {
        DialogHost::SetUp();
        // Name and Code are the IXD fields. They are the only two that the Lookup Formula dialog
        // later offers as destinations.
        make_file("LOOK",
                  "5\r\nName;TXT IXD;20;0;0;0;1;0\r\nTitle;TXT;40;0;0;40;1;0\r\nNote;TXT;50;0;0;50;1;0\r\n"
                  "Code;NUM IXD;;0;0;0;1;0\r\nExtra;TXT;10;0;0;0;1;0\r\n");
        look = open_in(win2, "LOOK");
        ASSERT_NE(look, nullptr);
        current = win1;
        ASSERT_EQ(field(look, "Title")->display_width, 40);
        ASSERT_EQ(field(look, "Note")->display_width, 50);
    }
    // The starting request: CUST's Name is looked up in LOOK's Name, in error-message mode, with
    // no message text. Each test changes only the members it checks.
    LOOKUPREQUEST request() {
        LOOKUPREQUEST r{};
        r.source_file = cust;
        r.source_field = field(cust, "Name");
        std::strcpy(r.source_text, "Name.CUST");
        r.destination_file = look;
        r.destination_field = field(look, "Name");
        r.mode = LK_ERROR_MESSAGE;
        return r;
    }
    // The buffer starts zeroed, so the returned string is always terminated. It is returned
    // whether or not LOOKUPWRITE failed, so callers that care must pass error and check it.
    std::string write(const LOOKUPREQUEST& r, uint16_t* error = nullptr) {
        char out[LK_PART_MAX + 1] = {};
        const uint16_t e = LOOKUPWRITE(&r, out, sizeof out);
        if (error) *error = e;
        return out;
    }
    // The builder of a validation formula of CUST.Name, with a formula.
    int16_t builder(const std::string& formula = "") {
        // The buffer is cleared on every call, so a shorter formula carries no tail from an
        // earlier one. An empty formula opens the builder blank.
        std::memset(text_, 0, sizeof text_);
        if (!formula.empty()) {
            std::string bound;
            // bind turns the formula into the bound form that XMWHERE takes as its starting text.
            // A failure is reported together with the formula that caused it.
            EXPECT_EQ(bind(formula, EXV_EXPRESSION, cust, &bound), 0) << formula;
            std::memcpy(text_, bound.data(), bound.size());
        }
        // length_ is passed in as the buffer's full size. After XMWHERE returns, text_ holds the
        // builder's result, which the tests measure with VCRSTRLEN. The result is 1 when the
        // builder is closed with OK.
        length_ = sizeof text_;
        return XMWHERE(main_, cust, text_, qx::text_arg("Validation Formula for Name"),
                       FB_LOOKUP | FB_ALL_FILES, &length_, &host);
    }
    // In the Define Lookup Dialog: adds the named field.
    static void add(HWND dlg, const std::string& name) {
        // The field is selected in kFields first and Add is sent after it, in the order a user
        // would do it.
        choose_line(dlg, kFields, find_line(dlg, kFields, name), 0);
        command(dlg, kAdd);
    }
    // LOOK's file object in the second window, set by SetUp.
    FILEOBJECT* look = nullptr;
    // Holds the bound starting formula going in and the builder's formula coming out.
    char text_[1025] = {};
    uint16_t length_ = 0;
    // The reference lookup-dialog formula. It has the lines "Choose" and "a name", the source
    // Name.CUST, the width 72, and the fields Title and Note. It serves as an expected result when
    // writing and as input when reading or opening the builder.
    static constexpr const char* kDialogText =
        "LOOKUP(Name.CUST,Name.LOOK) ELSE REQUEST \"Choose\",\"a "
        "name\",20,,Name.CUST,72,Title.LOOK,Note.LOOK";
};

TEST_F(Lookups, AnErrorMessageWithoutTextWritesOnlyTheLookupPart) {
    LOOKUPREQUEST r = request();
    // With no message text, error-message mode writes nothing after the closing parenthesis.
    EXPECT_EQ(write(r), "LOOKUP(Name.CUST,Name.LOOK)");
    std::strcpy(r.else_part, "\"No such name\"");
    // Text in else_part is appended after " ELSE " exactly as it stands, quotes included.
    EXPECT_EQ(write(r), "LOOKUP(Name.CUST,Name.LOOK) ELSE \"No such name\"");
}

TEST_F(Lookups, TheLookupDialogsWidthIsAtMost72) {
    LOOKUPREQUEST r = request();
    r.mode = LK_LOOKUP_DIALOG;
    std::strcpy(r.lines[0], "Choose");
    std::strcpy(r.lines[1], "a name");
    r.lookup_fields[0] = field(look, "Title");
    r.lookup_fields[1] = field(look, "Note");
    // LOOKUPREQPART builds else_part from the mode, the lines and the lookup fields. write then
    // joins it after the LOOKUP part.
    EXPECT_EQ(LOOKUPREQPART(&r), 0);
    EXPECT_EQ(write(r), kDialogText);
    // With Note removed, Title is the only field left. The width falls to Title's 40, which is
    // below the cap of 72.
    r.lookup_fields[1] = nullptr;
    EXPECT_EQ(LOOKUPREQPART(&r), 0);
    EXPECT_EQ(std::string(r.else_part), "REQUEST \"Choose\",\"a name\",20,,Name.CUST,40,Title.LOOK");
}

TEST_F(Lookups, AWrittenTextReadsBackAndWritesTheSame) {
    LOOKUPREQUEST r = request();
    // These members are cleared so that only LOOKUPREAD can fill them back in.
    r.destination_file = nullptr;
    r.destination_field = nullptr;
    r.source_text[0] = 0;
    ASSERT_EQ(LOOKUPREAD(&r, &host, kDialogText), 0);
    EXPECT_EQ(r.mode, LK_LOOKUP_DIALOG);
    EXPECT_STREQ(r.source_text, "Name.CUST");
    EXPECT_EQ(r.destination_file, look);
    EXPECT_EQ(r.destination_field, field(look, "Name"));
    EXPECT_STREQ(r.lines[0], "Choose");
    EXPECT_STREQ(r.lines[1], "a name");
    EXPECT_EQ(r.lookup_fields[0], field(look, "Title"));
    EXPECT_EQ(r.lookup_fields[1], field(look, "Note"));
    // The text names two fields, so the third slot stays null and ends the list.
    EXPECT_EQ(r.lookup_fields[2], nullptr);
    // Rebuilding else_part from what was read must reproduce the original text character for
    // character.
    EXPECT_EQ(LOOKUPREQPART(&r), 0);
    EXPECT_EQ(write(r), kDialogText);

    LOOKUPREQUEST m = request();
    ASSERT_EQ(LOOKUPREAD(&m, &host, "LOOKUP(Name.CUST,Name.LOOK) ELSE \"Not there\""), 0);
    EXPECT_EQ(m.mode, LK_ERROR_MESSAGE);
    // In error-message mode the ELSE text is stored in message without its quotes.
    EXPECT_STREQ(m.message, "Not there");
}

TEST_F(Lookups, ReadingErrors) {
    // The LOOKUP part and both REQUEST lines, all valid. Each case below that uses this prefix
    // breaks only what follows it.
    const std::string head = "LOOKUP(Name.CUST,Name.LOOK) ELSE REQUEST \"a\",\"b\",";
    const struct {
        std::string text;
        uint16_t error;
    } cases[] = {
        {"Name.CUST", 20038},
        {"LOOKUP(Name.CUST)", 20038},
        {"LOOKUP(Name.CUST,Name.LOOK", 20038},
        {"LOOKUP(Name.CUST,Title.LOOK)", 20037},
        {"LOOKUP(Name.CUST,5)", 20037},
        {"LOOKUP(Name.CUST,Name.LOOK) ELSE 5", 20038},
        {"LOOKUP(Name.CUST,Name.LOOK) ELSE \"x\" 5", 20038},
        {head + "19,,Name.CUST,10,Title.LOOK", 20039},
        {head + "26,,Name.CUST,10,Title.LOOK", 27},
        {head + "20,Name.CUST,10,Title.LOOK", 20039},
        {head + "20,,Name.CUST,256,Title.LOOK", 27},
        {head + "20,,Name.CUST,10", 20039},
        {head + "20,,Name.CUST,10,Title.LOOK,Note.LOOK,Name.LOOK,Code.LOOK,Extra.LOOK", 20039},
        {"LOOKUP(Name.CUST,Name.LOOK) ELSE REQUEST \"a\"", 20039},
    };
    for (const auto& c : cases) {
        LOOKUPREQUEST r = request();
        // destination_field is cleared, so a case that fails can never pass by keeping the
        // baseline's value.
        r.destination_field = nullptr;
        EXPECT_EQ(LOOKUPREAD(&r, &host, c.text.c_str()), c.error) << c.text;
    }
    // What was read before the failure stays.
    LOOKUPREQUEST r = request();
    r.destination_field = nullptr;
    // The read fails on the 19 only after the LOOKUP part and both lines have been read, so what
    // came before it is still in the request.
    ASSERT_EQ(LOOKUPREAD(&r, &host, (head + "19,,Name.CUST,10,Title.LOOK").c_str()), 20039);
    EXPECT_EQ(r.destination_field, field(look, "Name"));
    EXPECT_STREQ(r.lines[1], "b");
}

TEST_F(Lookups, ARequestPartThatDoesNotFitIsRefused) {
    LOOKUPREQUEST r = request();
    r.mode = LK_LOOKUP_DIALOG;
    // 200 and 60 characters: the same sizes the dialog test further down types in, where this
    // request part is refused.
    std::memset(r.lines[0], 'a', 200);
    std::memset(r.lines[1], 'b', 60);
    r.lookup_fields[0] = field(look, "Title");
    EXPECT_EQ(LOOKUPREQPART(&r), 33);
    // Even when the build is refused, else_part is left terminated and at most 254 characters
    // long.
    EXPECT_LE(std::strlen(r.else_part), 254u);
    uint16_t e = 0;
    // A 240-character else_part fits on its own, but once it is added to the LOOKUP part the text
    // is too long to write, so LOOKUPWRITE also returns 33.
    std::memset(r.else_part, 'x', 240);
    r.else_part[240] = 0;
    write(r, &e);
    EXPECT_EQ(e, 33);
}

TEST_F(Lookups, WithOneOpenFileTheButtonIsDisabled) {
    while (win2->open_files.first) FILECLOSEFREE(reinterpret_cast<FILEOBJECT*>(win2->open_files.first), 0);
    bool shown = false, usable = true;
    // step queues an action to run once the next dialog is up. Each queued action ends by posting
    // the button that closes the dialog it inspected.
    step([&] {
        shown = visible(active(), kLookupButton);
        usable = enabled(active(), kLookupButton);
        post(active(), IDCANCEL);
    });
    // The queued steps run inside this call, so their results are checked only after it returns.
    builder();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(usable);
}

TEST_F(Lookups, AnErrorMessageWithoutTextThroughTheDialogs) {
    std::vector<std::string> files, fields;
    bool ok_before = true, ok_after = false;
    std::string source, formula;
    step([&] { post(active(), kLookupButton); });
    step([&] {
        HWND dlg = active();
        // The source shows the field the builder was opened for, together with its file.
        source = text(dlg, kSourceField);
        files = combo_lines(dlg, kDestinationFile);
        ok_before = enabled(dlg, IDOK);
        // ORDERS is listed first and has no index, so OK stays disabled until a file with an
        // indexed field is chosen.
        choose_combo(dlg, kDestinationFile, "LOOK");
        // Only LOOK's IXD fields are listed.
        fields = lines(dlg, kDestinationField);
        ok_after = enabled(dlg, IDOK);
        post(dlg, IDOK);
    });
    step([&] {
        formula = text(active(), kFormula);
        post(active(), IDOK);
    });
    EXPECT_EQ(builder(), 1);
    EXPECT_EQ(source, "Name.CUST");
    EXPECT_EQ(files, (std::vector<std::string>{"ORDERS", "LOOK"}));
    EXPECT_FALSE(ok_before);  // ORDERS has no index
    EXPECT_EQ(fields, (std::vector<std::string>{"Name", "Code"}));
    EXPECT_TRUE(ok_after);
    EXPECT_EQ(formula, "LOOKUP(Name.CUST,Name.LOOK)");
    // text_ holds the crunched formula. Uncrunching it puts a blank after LOOKUP, which the
    // dialog's own text does not have.
    EXPECT_EQ(uncrunch(std::string(text_, VCRSTRLEN(text_))), "LOOKUP (Name.CUST,Name.LOOK)");
}

TEST_F(Lookups, ALookupDialogDefinedTakesAtMostFourFields) {
    std::string formula;
    bool add_after_four = true;
    step([&] { post(active(), kLookupButton); });
    step([&] {
        HWND dlg = active();
        choose_combo(dlg, kDestinationFile, "LOOK");
        CheckRadioButton(dlg, kErrorMode, kDialogMode, kDialogMode);
        // CheckRadioButton sends no WM_COMMAND, so the command is sent by hand to let the dialog
        // react to the mode change.
        command(dlg, kDialogMode);
        // Button 106 opens the Define Lookup Dialog, whose lines and fields the next step fills
        // in.
        post(dlg, 106);
    });
    step([&] {
        HWND dlg = active();
        SetDlgItemText(dlg, kLine1, "Choose");
        SetDlgItemText(dlg, kLine2, "a name");
        // Four fields are added: Title, Note, Name and Code.
        for (const char* name : {"Title", "Note", "Name", "Code"}) add(dlg, name);
        add_after_four = enabled(dlg, kAdd);
        add(dlg, "Extra");  // beeps
        choose_line(dlg, kLookupFields, 3, 0);
        command(dlg, kRemove);
        choose_line(dlg, kLookupFields, 2, 0);
        command(dlg, kRemove);
        post(dlg, IDOK);
    });
    step([&] { post(active(), IDOK); });
    step([&] {
        formula = text(active(), kFormula);
        post(active(), IDCANCEL);
    });
    builder();
    EXPECT_FALSE(add_after_four);
    EXPECT_EQ(headless::beeps().size(), 1u);
    EXPECT_EQ(formula, kDialogText);
}

TEST_F(Lookups, AFormulaReadsBackIntoTheDialogsAndOkWritesItAgain) {
    std::string file, destination, line2, formula;
    std::vector<std::string> chosen;
    bool dialog_mode = false;
    step([&] { post(active(), kLookupButton); });
    step([&] {
        HWND dlg = active();
        file = text(dlg, kDestinationFile);
        // Reads the line that is selected in the destination list, the field that the loaded
        // formula named.
        destination = lines(
            dlg, kDestinationField)[size_t(SendDlgItemMessage(dlg, kDestinationField, LB_GETCURSEL, 0, 0))];
        dialog_mode = is_checked(dlg, kDialogMode);
        post(dlg, 106);
    });
    step([&] {
        HWND dlg = active();
        line2 = text(dlg, kLine2);
        chosen = lines(dlg, kLookupFields);
        post(dlg, IDOK);
    });
    step([&] { post(active(), IDOK); });
    step([&] {
        formula = text(active(), kFormula);
        post(active(), IDCANCEL);
    });
    // The builder opens with kDialogText already bound, so each dialog opens filled from it.
    builder(kDialogText);
    EXPECT_EQ(file, "LOOK");
    EXPECT_EQ(destination, "Name");
    EXPECT_TRUE(dialog_mode);
    EXPECT_EQ(line2, "a name");
    EXPECT_EQ(chosen, (std::vector<std::string>{"Title", "Note"}));
    EXPECT_EQ(formula, kDialogText);
}

TEST_F(Lookups, ARequestPartThatDoesNotFitKeepsTheDialogOpen) {
    bool still_open = false;
    step([&] { post(active(), kLookupButton); });
    step([&] {
        HWND dlg = active();
        choose_combo(dlg, kDestinationFile, "LOOK");
        CheckRadioButton(dlg, kErrorMode, kDialogMode, kDialogMode);
        command(dlg, kDialogMode);
        post(dlg, 106);
    });
    step([&] {
        HWND dlg = active();
        // The same line sizes whose request part LOOKUPREQPART refused with 33 earlier in this
        // file.
        SetDlgItemText(dlg, kLine1, std::string(200, 'a').c_str());
        SetDlgItemText(dlg, kLine2, std::string(60, 'b').c_str());
        add(dlg, "Title");
        post(dlg, IDOK);
    });
    step([&] {
        still_open = title(active()) == "Define Lookup Dialog";
        // Three cancels close the Define Lookup Dialog, the Lookup Formula dialog and the builder,
        // in that order.
        post(active(), IDCANCEL);
    });
    step([&] { post(active(), IDCANCEL); });
    step([&] { post(active(), IDCANCEL); });
    builder();
    EXPECT_TRUE(still_open);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nString too long"}));
}

TEST_F(Lookups, AFormulaThatCannotBeReadAsksFirst) {
    const std::string bad =
        "LOOKUP(Name.CUST,Name.LOOK) ELSE REQUEST \"a\",\"b\",19,,Name.CUST,10,Title.LOOK";
    std::string file;
    // The first message box is answered with OK, and the dialog then opens with whatever was read
    // before the bad 19.
    headless::message_box_script({IDOK});
    step([&] { post(active(), kLookupButton); });
    step([&] {
        file = text(active(), kDestinationFile);
        post(active(), IDCANCEL);
    });
    step([&] { post(active(), IDCANCEL); });
    builder(bad);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Invalid request format"}));
    EXPECT_EQ(file, "LOOK");  // what was read before the failure

    headless::message_box_script({IDCANCEL});
    int dialogs = 0;
    step([&] { post(active(), kLookupButton); });
    // With Cancel answered, no Lookup Formula dialog opens. This step therefore meets the builder,
    // finds a different title, and cancels the builder so that builder() returns.
    step([&] {
        dialogs = title(active()) == "Lookup Formula";
        post(active(), IDCANCEL);
    });
    builder(bad);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(Lookups, Pictures) {
    ::testing::AssertionResult lookup = ::testing::AssertionFailure(), define = ::testing::AssertionFailure();
    step([&] { post(active(), kLookupButton); });
    step([&] {
        lookup = matches_golden(active(), "dialog-18011");
        post(active(), 106);
    });
    step([&] {
        define = matches_golden(active(), "dialog-18012");
        post(active(), IDCANCEL);
    });
    step([&] { post(active(), IDCANCEL); });
    step([&] { post(active(), IDCANCEL); });
    builder(kDialogText);
    EXPECT_TRUE(lookup);
    EXPECT_TRUE(define);
}

}  // namespace
