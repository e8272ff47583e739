// The formula builder: pieces added from the sources, the operators, the
// functions and the Value line; the check at OK; assignments; totals; and
// the word-break procedure of formula edits.
#include "dialog_host.h"

namespace {

using namespace qtest;

// Control ids of the builder dialog, as the tests drive it.
enum : int {
    kSourceCombo = 101,
    kSourceList = 102,
    kEq = 103,
    kNe = 104,
    kAnd = 105,
    kPlus = 106,
    kGt = 108,
    kNot = 113,
    kOpen = 115,
    kClose = 116,
    kValue = 119,
    kFormula = 120,
    kFunctions = 122,
    kAs = 123,
    kLookup = 125,
    kSeparator = 140,
    kTotal = 180,
};

class FormulaBuilder : public DialogHost {
protected:
    // Zeroed because the builder opens showing whatever text_ already holds.
    void SetUp() override {
        DialogHost::SetUp();
        std::memset(text_, 0, sizeof text_);
    }
    // length_ carries the capacity in. After OK it holds the stored length including the
    // terminator, for example 1 for an empty condition. After Cancel it keeps the capacity. The
    // call returns 1 for OK and 0 for Cancel.
    int16_t build(uint16_t flags, uint16_t capacity = sizeof(char[1025])) {
        length_ = capacity;
        return XMWHERE(main_, cust, text_, qx::text_arg("Filter"), flags, &length_, &host);
    }
    // Selecting a line with LBN_SELCHANGE adds that field to the formula.
    static void pick(HWND dlg, const std::string& line) {
        choose_line(dlg, kSourceList, find_line(dlg, kSourceList, line));
    }
    // While the focus is away from the formula edit, OK acts as the Value button (its caption
    // reads "&Value") and adds the typed value.
    static void value(HWND dlg, const std::string& v) {
        SetDlgItemText(dlg, kValue, v.c_str());
        command(dlg, IDOK);
    }
    static void function(HWND dlg, const std::string& line) {
        const LRESULT at = SendDlgItemMessage(dlg, kFunctions, CB_FINDSTRINGEXACT, WPARAM(-1),
                                              reinterpret_cast<LPARAM>(line.c_str()));
        SendDlgItemMessage(dlg, kFunctions, CB_SETCURSEL, WPARAM(at), 0);
        command(dlg, kFunctions, CBN_SELCHANGE);
    }
    // Moves the focus to the formula edit, so that OK ends the builder.
    static void finish(HWND dlg) {
        SetFocus(GetDlgItem(dlg, kFormula));
        post(dlg, IDOK);
    }
    // Same size as the default capacity of build.
    char text_[1025];
    uint16_t length_ = 0;
};

// Fields get their file suffix, the word Smith is quoted, and 12.5 goes in unquoted.
TEST_F(FormulaBuilder, AWordIsQuotedAndANumberTakenAsTyped) {
    std::string formula, ok_caption;
    step([&] {
        HWND dlg = active();
        pick(dlg, "Name");
        command(dlg, kEq);
        ok_caption = text(dlg, IDOK);
        value(dlg, "Smith");
        command(dlg, kAnd);
        pick(dlg, "Amount");
        command(dlg, kGt);
        value(dlg, "12.5");
        formula = text(dlg, kFormula);
        finish(dlg);
    });
    ASSERT_EQ(build(FB_CONDITION), 1);
    EXPECT_EQ(ok_caption, "&Value");
    EXPECT_EQ(formula, "Name.CUST = \"Smith\" AND Amount.CUST > 12.5");
    // text_ holds the stored form; uncrunching its VCRSTRLEN bytes gives back the shown formula.
    EXPECT_EQ(uncrunch(std::string(text_, VCRSTRLEN(text_))), "Name.CUST = \"Smith\" AND Amount.CUST > 12.5");
    EXPECT_EQ(length_, VCRSTRLEN(text_) + 1);
    EXPECT_TRUE(headless::beeps().empty());
}

TEST_F(FormulaBuilder, AnOperandAfterAnOperandOrAnOperatorAfterAnOperatorBeeps) {
    std::string formula;
    // Ten bytes, terminator included. The shown formula starts from this text.
    std::memcpy(text_, "unchanged", 10);
    step([&] {
        HWND dlg = active();
        pick(dlg, "Name");
        pick(dlg, "Amount");  // beeps
        command(dlg, kEq);
        command(dlg, kAnd);  // beeps
        command(dlg, kNot);  // taken
        command(dlg, kOpen);
        command(dlg, kOpen);  // parentheses are always taken
        value(dlg, "1");
        value(dlg, "");  // an empty value beeps
        command(dlg, kClose);
        formula = text(dlg, kFormula);
        post(dlg, IDCANCEL);
    });
    EXPECT_EQ(build(FB_CONDITION, 1025), 0);
    // Three beeps: Amount after Name, AND after =, and the empty value.
    EXPECT_EQ(formula, "unchanged Name.CUST = NOT ( ( 1 )");
    EXPECT_EQ(headless::beeps().size(), 3u);
    // Cancel leaves the caller's buffer and length as they were.
    EXPECT_STREQ(text_, "unchanged");
    EXPECT_EQ(length_, 1025);
}

TEST_F(FormulaBuilder, FunctionsAndConstants) {
    std::string formula;
    step([&] {
        HWND dlg = active();
        // A function shown as "NAME ( )" inserts its name and an opening parenthesis, which kClose
        // later closes.
        function(dlg, "ABS ( )");
        pick(dlg, "Amount");
        function(dlg, "TODAY");  // an operand after an operand: beeps
        command(dlg, kClose);
        command(dlg, kGt);
        function(dlg, "FN FACT ( )");
        value(dlg, "3");
        command(dlg, kClose);
        formula = text(dlg, kFormula);
        post(dlg, IDCANCEL);
    });
    build(FB_CONDITION);
    EXPECT_EQ(formula, "ABS ( Amount.CUST ) > FN FACT ( 3 )");
    EXPECT_EQ(headless::beeps().size(), 1u);
}

TEST_F(FormulaBuilder, AnEmptyConditionPassesWithLengthOne) {
    // OK at once, with no formula.
    step([&] { post(active(), IDOK); });
    EXPECT_EQ(build(FB_CONDITION), 1);
    EXPECT_EQ(text_[0], 0);
    EXPECT_EQ(length_, 1);
}

// "Amount +" ends in an operator. OK shows one message box and leaves the builder open with the
// focus on OK. The second step then cancels, so build returns 0.
TEST_F(FormulaBuilder, ACheckErrorKeepsTheBuilderOpen) {
    int focus = 0;
    std::string formula;
    step([&] {
        HWND dlg = active();
        SetDlgItemText(dlg, kFormula, "Amount +");
        post(dlg, IDOK);
    });
    step([&] {
        focus = GetDlgCtrlID(GetFocus());
        formula = text(active(), kFormula);
        post(active(), IDCANCEL);
    });
    EXPECT_EQ(build(FB_CONDITION), 0);
    EXPECT_EQ(focus, IDOK);
    EXPECT_EQ(formula, "Amount +");
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(FormulaBuilder, APieceBeyondTheCapacityBeeps) {
    std::string formula;
    step([&] {
        HWND dlg = active();
        pick(dlg, "Name");  // 9 characters
        // "Name.CUST" is 9 characters and " =" makes 11. A capacity of 12 leaves room for 11
        // characters and the terminator, so adding ' "x"' (15) beeps and is dropped.
        command(dlg, kEq);  // 11: the most a capacity of 12 takes
        value(dlg, "x");    // would be 15
        formula = text(dlg, kFormula);
        post(dlg, IDCANCEL);
    });
    build(FB_CONDITION, 12);
    EXPECT_EQ(formula, "Name.CUST =");
    EXPECT_EQ(headless::beeps().size(), 1u);
}

TEST_F(FormulaBuilder, AnEmptyAsNameIsRefusedWhenRequired) {
    char name[FB_NAME_MAX + 1] = {};
    FORMULAREQUEST f{};
    f.host = &host;
    f.selected_file = cust;
    // A text id for the title.
    f.title = 20413;
    f.flags = FB_NEED_AS | FB_ALL_FILES;
    f.capacity = sizeof text_;
    f.text = text_;
    f.name = name;
    int focus = 0;
    bool lookup = true;
    // The first OK with an empty AS name is refused with a message and moves the focus to the AS
    // edit. The second OK, after naming, closes the builder.
    step([&] {
        HWND dlg = active();
        lookup = visible(dlg, kLookup);
        SetDlgItemText(dlg, kFormula, "Amount * 2");
        post(dlg, IDOK);
    });
    step([&] {
        HWND dlg = active();
        focus = GetDlgCtrlID(GetFocus());
        SetDlgItemText(dlg, kAs, "Twice");
        post(dlg, IDOK);
    });
    EXPECT_EQ(PXMWHERE(main_, &f), 1);
    EXPECT_FALSE(lookup);  // a calculated column or total has no Lookup
    EXPECT_EQ(focus, kAs);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nAS name required for group or total expression"}));
    EXPECT_STREQ(name, "Twice");
    EXPECT_EQ(uncrunch(std::string(text_, VCRSTRLEN(text_))), "Amount * 2");
}

// After a field, a value gets " = " put before it, and the separator adds " : " between
// assignments.
TEST_F(FormulaBuilder, AssignmentsGetTheirEqualsSigns) {
    std::string formula;
    step([&] {
        HWND dlg = active();
        pick(dlg, "Amount");
        value(dlg, "5");
        command(dlg, kSeparator);
        pick(dlg, "Name");
        value(dlg, "x");
        formula = text(dlg, kFormula);
        finish(dlg);
    });
    EXPECT_EQ(build(FB_ASSIGNMENTS | FB_ALL_FILES), 1);
    EXPECT_EQ(formula, "Amount.CUST = 5 : Name.CUST = \"x\"");
}

TEST_F(FormulaBuilder, ATotalOfTextMayOnlyCount) {
    char name[FB_NAME_MAX + 1] = {};
    FORMULAREQUEST f{};
    f.host = &host;
    f.selected_file = cust;
    f.flags = FB_TOTAL | FB_ALL_FILES;
    f.capacity = sizeof text_;
    f.text = text_;
    f.name = name;
    step([&] {
        HWND dlg = active();
        SetDlgItemText(dlg, kFormula, "Name");
        SetDlgItemText(dlg, kAs, "N");
        // A notify of 0 selects the line without telling the dialog; OK reads the selection.
        choose_line(dlg, kTotal, 1, 0);  // SUM
        post(dlg, IDOK);
    });
    step([&] {
        choose_line(active(), kTotal, 2, 0);  // COUNT
        post(active(), IDOK);
    });
    EXPECT_EQ(PXMWHERE(main_, &f), 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"\nCan't total non-numeric fields"}));
    // The accepted choice is stored as its line index, here 2 for COUNT.
    EXPECT_EQ(f.aggregate, 2);
}

TEST_F(FormulaBuilder, RawTextIsKeptAsTyped) {
    std::strcpy(text_, "x% >  2");
    std::string shown;
    step([&] {
        shown = text(active(), kFormula);
        post(active(), IDOK);
    });
    EXPECT_EQ(build(FB_RAW | FB_CONDITION), 1);
    EXPECT_EQ(shown, "x% >  2");
    EXPECT_STREQ(text_, "x% >  2");
    // Seven characters kept as typed, plus the terminator.
    EXPECT_EQ(length_, 8);
}

TEST_F(FormulaBuilder, WordBreaksKeepQuotedTextTogether) {
    const std::string t = "LEFT(\"a, b\",1),X Y";
    auto next = [&](size_t from) {
        return size_t(WBREAK(t.c_str(), uint16_t(from), uint16_t(t.size())) - t.c_str());
    };
    // Breaks in "LEFT(\"a, b\",1),X Y": "LEFT(" ends at 5. From 5, the comma inside the quotes at
    // 7 is passed over and the break comes after the blank at 8, giving 9. From 9, "b" and the
    // closing quote are followed by the comma at 11, giving 12. Then ")" at 13 gives 14, the comma
    // at 14 gives 15, the blank at 16 gives 17, and from 17 the end at 18.
    EXPECT_EQ(next(0), 5u);    // after the parenthesis
    EXPECT_EQ(next(5), 9u);    // after the blank inside the quotes, not after their comma
    EXPECT_EQ(next(9), 12u);   // the comma after the quotes
    EXPECT_EQ(next(12), 14u);  // after ")"
    EXPECT_EQ(next(14), 15u);  // after the comma that follows it
    EXPECT_EQ(next(15), 17u);  // after the blank
    EXPECT_EQ(next(17), t.size());
}

TEST_F(FormulaBuilder, FormulaEditsBreakWordsWithIt) {
    std::string formula = "AND(\"x,y\", 2)";
    int right = -1;
    step([&] {
        HWND dlg = active();
        HWND edit = GetDlgItem(dlg, kFormula);
        auto proc = reinterpret_cast<EDITWORDBREAKPROC>(SendMessage(edit, EM_GETWORDBREAKPROC, 0, 0));
        // right stays -1 if the edit has no break procedure. In "AND(\"x,y\", 2)", WB_RIGHT from
        // the quote at 4 passes the quoted comma at 6 and stops after the comma at 9, giving 10.
        if (proc) right = proc(formula.c_str(), 4, int(formula.size()), WB_RIGHT);
        post(dlg, IDCANCEL);
    });
    build(FB_CONDITION);
    EXPECT_EQ(right, 10);
}

}  // namespace
