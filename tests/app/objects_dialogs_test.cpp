// Dialog objects and their controls: members refused before and while the
// dialog is shown, bindings, control events running procedures while the
// dialog waits, ending a dialog from its events, and a golden picture.
#include <string>
#include <vector>

#include "interp/executor.h"
#include "interp_support.h"
#include "qx/tokens.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qxplat;

namespace {

// The replaced BELL statement calls g_action, so a program's BELL line runs test code before the
// dialog is shown. The timer that when_up sets calls g_inside with the active window. Both are
// plain function pointers, so the lambdas given to them capture nothing.
void (*g_action)() = nullptr;
void (*g_inside)(HWND) = nullptr;

// SetUp starts the shell, clears its busy state and swaps in the BELL handler. TearDown removes
// every dialog, restores the saved handler and clears both hooks, so a later test's BELL does
// nothing.
class DialogObjects : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(qx::shell::start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        saved_bell_ = qx::interp::replace_statement(TK_BELL, [] {
            if (g_action) g_action();
        });
    }
    void TearDown() override {
        interptest::run_program({"REMOVE DIALOG ALL"});
        qx::interp::replace_statement(TK_BELL, saved_bell_);
        g_action = nullptr;
        g_inside = nullptr;
        ShellTest::TearDown();
    }
    qx::interp::StatementHandler saved_bell_ = nullptr;
};

// Every character is sent with the same timestamp. An end_key of 0 sends no final key.
void type_keys(const char* text, unsigned end_key) {
    const uint32_t t = headless::time_now();
    for (const char* p = text; *p; ++p) headless::char_at(t, uint8_t(*p));
    if (end_key) headless::press_at(t, end_key);
}

// Control IDs start at 257 in the order the controls were added. With kDialog, n = 0 is the text
// box and n = 1 the OK button. The click lands at the centre of the control's window rectangle.
void click_control(HWND dlg, int n) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, 257 + n), &r);
    headless::click_at(headless::time_now(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A 10 ms thread timer fires only once the dialog's wait pumps messages. By then the active window
// is the shown dialog. Killing the timer inside its callback makes it fire once.
void when_up() {
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(nullptr, id);
        if (g_inside) g_inside(GetActiveWindow());
    });
}

// A dialog "d" with a text box bound to n$ (holding "old"), an OK button,
// a list box, a check box and an information icon; the procedures follow
// the program's own lines.
const std::vector<std::string> kDialog = {
    "DIM d AS Dialog",
    "DIM t AS DialogTextBox",
    "DIM b AS DialogCommandButton",
    "DIM l AS DialogListBox",
    "DIM c AS DialogCheckBox",
    "DIM i AS DialogIcon",
    "n$ = \"old\"",
    "SET d = Quaxel.Dialogs.Add(\"d\")",
    "d.Caption = \"Name\"",
    "d.Move(20, 20, 160, 90)",
    "SET t = d.Controls.Add(\"t\", \"DialogTextBox\")",
    "t.TextBinding = \"n$\"",
    "t.Move(5, 5, 100, 12)",
    "SET b = d.Controls.Add(\"OK\", \"DialogCommandButton\")",
    "b.Move(110, 5, 40, 14)",
    "b.ReturnValue = 7",
    "SET l = d.Controls.Add(\"l\", \"DialogListBox\")",
    "l.Move(5, 22, 100, 40)",
    "SET c = d.Controls.Add(\"Tick\", \"DialogCheckBox\")",
    "c.Move(5, 66, 60, 12)",
    "SET i = d.Controls.Add(\"i\", \"DialogIcon\")",
    "i.Move(120, 40, 20, 20)",
    "i.Icon = 4",
};

// Takes the base lines by value, so kDialog itself is never extended.
std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// Each line runs after the dialog is set up but before it is shown. A code of 0 means the program
// must reach its end. Code 344 here marks reads of shown state, such as Value, Text and ListCount,
// while writing c.Value or b.Value is accepted.
TEST_F(DialogObjects, MembersRefusedBeforeTheDialogIsShown) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"d.Move(1, 2, 3, 4, 5)", 330},
        {"d.Move()", 330},
        {"d.SetActive(0)", 486},
        {"d.SetActive(1, 1)", 330},
        {"d.Name = \"sixteen-letters-\"", 14},
        {"d.Name = \"\"", 452},
        {"d.HelpContextID = -1", 419},
        {"SET d = Quaxel.Dialogs.Add(\"D\")", 190},
        {"? c.ValueOn", 420},
        {"c.ValueOff = 1", 420},
        {"c.Bind(\"\")", 330},
        {"c.Bind(5)", 328},
        {"c.Bind(\"n$\", \"1\")", 20},
        {"c.Value = 1", 0},
        {"? c.Value", 344},
        {"b.NestedDialogName = \"nowhere\"", 191},
        {"i.Icon = 5", 41},
        {"b.SetFocus()", 344},
        {"? l.ListCount", 344},
        {"? l.List(1)", 344},
        {"l.AddItem(\"x\")", 344},
        {"t.MaxLength = 3 : t.Text = \"long\"", 33},
        {"t.TextBinding = \"1 + 2\"", 20},
        {"t.TextStyle = 8", 41},
        {"? t.Text", 344},
        {"d.Delete() : ? t.MaxLength", 498},
        {"SET x = NEW DialogControl", 333},
        {"SET x = CREATEOBJECT(\"Any.Thing\")", 365},
        {"b.Value = 1", 0},
    };
    for (const auto& c : cases) {
        const auto ran = interptest::run_program(with(kDialog, {"DIM x AS Object", c.line}));
        EXPECT_EQ(ran.code, c.code ? c.code : ERR_STOP) << c.line;
        // Removing every dialog between cases lets the next program add "d" again without a clash.
        interptest::run_program({"REMOVE DIALOG ALL"});
    }
}

TEST_F(DialogObjects, PlacesNamesAndBindingsReadBack) {
    const auto ran = interptest::run_program(with(
        kDialog,
        {"d.Move(10)", "? d.Left; \",\"; d.Top; \",\"; d.Width; \",\"; d.Height",
         "d.Name = \"e\"", "? d.Name; \" \"; Quaxel.Dialogs(\"e\").Caption; \" \"; d.Controls.Count; \" \"; d.Active",
         "c.Bind(\"x$\")", "? \"[\"; c.ValueOn; \"][\"; c.ValueOff; \"]\"; c.ValueBinding",
         "c.Bind(\"x%\", \"1\")", "? \"[\"; c.ValueOn; \"][\"; c.ValueOff; \"]\"",
         "c.ValueOn = 5", "? c.ValueOn; \" \"; c.ValueOffBinding; \"|\"",
         "CREATE DIALOG \"inner\", 1, 1, 60, 60", "b.NestedDialogName = \"inner\"", "? b.NestedDialogName",
         "b.Cancel = -1", "? \"[\"; b.NestedDialogName; \"]\"; b.Cancel",
         "? t.TextBinding; \"|\"; t.MaxLength; \"|\"; i.Icon; \"|\"; l.ListBinding; \"|\"",
         "? d.Controls(1).Name; \" \"; d.Controls(2).Name; \" \"; d.Controls.ContentsType"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.output;
    EXPECT_NE(ran.output.find("10,20,160,90\n"
                              "e Name 5 0\n"
                              "[][]x$\n"
                              "[1][0]\n"
                              "5 |\n"
                              "inner\n"
                              "[]-1\n"),
              std::string::npos)
        << ran.output;
    // The 20 is the text box's MaxLength read back without the program ever setting it.
    EXPECT_NE(ran.output.find("n$|20|4||\nt OK DialogControl"), std::string::npos) << ran.output;
}

// A dialog built by statements has control objects too: the second control's caption is the
// button's "OK", and REMOVE DIALOG leaves none.
TEST_F(DialogObjects, ADialogStatementsControlsHaveObjects) {
    const auto ran = interptest::run_program(
        {"CREATE DIALOG \"s\", 10, 10, 120, 60, \"T\"", "ADD DIALOG \"s\", 5, 5, 5, 30, 10, 0, \"Name:\"",
         "ADD DIALOG \"s\", 1, 40, 30, 40, 14, 1, \"OK\", 7",
         "? Quaxel.Dialogs(\"s\").Controls.Count; \" \"; Quaxel.Dialogs(\"s\").Controls(2).Caption",
         "REMOVE DIALOG \"s\"", "? Quaxel.Dialogs.Count"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.output;
    EXPECT_NE(ran.output.find("2 OK\n0\n"), std::string::npos) << ran.output;
}

// The line runs in the dialog's OnActivate: its error ends the dialog and
// the program with that error.
TEST_F(DialogObjects, MembersOfTheShownDialog) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"d.FontSize = 12", 344},
        {"d.SetActive()", 192},
        {"e.SetActive(0)", 486},
        {"d.Delete()", 349},
        {"? l.List(0)", 479},
        {"? l.List(1, 2)", 374},
        {"l.TopIndex = 0", 419},
        {"b.Cancel = -1", 344},
        {"c.Bind(\"x$\")", 344},
        {"? l.List(1)", 479},
    };
    for (const auto& c : cases) {
        // SetActive shows d, and its OnActivate procedure runs the case line while the dialog
        // waits. Dialog e exists but is never shown, so e.SetActive(0) is refused.
        const auto ran = interptest::run_program(
            with(kDialog, {"DIM e AS Dialog", "SET e = Quaxel.Dialogs.Add(\"e\")", "d.OnActivate = \"act\"",
                           "r% = d.SetActive()", "END", "SUB act()", c.line, "END SUB"}));
        EXPECT_EQ(ran.code, c.code) << c.line;
        interptest::run_program({"REMOVE DIALOG ALL"});
    }
}

// List indices start at 1, and ListIndex 0 means no selection. After adding "x", then "z", then
// "y" at 2, and renaming item 2, the list reads x, Y, z. Selecting 2 gives Text Y, SelCount 1 and
// GetSelected(0) = 2. SetActive(0, 1) ends the dialog, so r% prints 0 after "end".
TEST_F(DialogObjects, ListsAreFilledWhileShown) {
    const auto ran = interptest::run_program(with(
        kDialog,
        {"d.OnActivate = \"act\"", "r% = d.SetActive()", "? \"end\"; r%", "END", "SUB act()",
         "? l.AddItem(\"x\"); \" \"; l.List(1); \" \"; l.ListIndex; \" \"; l.ListCount",
         "l.AddItem(\"z\") : l.AddItem(\"y\", 2)", "l.List(2) = \"Y\"",
         "? l.List(1); l.List(2); l.List(3); l.ListCount",
         "l.ListIndex = 2", "? l.ListIndex; \" \"; l.Text; \" \"; l.SelCount; \" \"; l.GetSelected(0); l.Selected(2)",
         "l.ListIndex = 0", "? l.ListIndex; \"[\"; l.Text; \"]\"", "? l.RemoveItem(1); l.List(1)",
         "d.Caption = \"Retitled\"", "Quaxel.Dialog.SetActive(0, 1)", "END SUB"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code << ran.output;
    EXPECT_NE(ran.output.find("0 x 0 1\nxYz3\n2 Y 1 2-1\n0[]\n2Y\nend0\n"), std::string::npos) << ran.output;
}

// Selecting items 1 and 3 gives SelCount 2, GetSelected(1) = 3 and ListIndex 1, printed "231".
// Reading Text from a multiple-selection list then ends the program with 422.
TEST_F(DialogObjects, AMultipleSelectionListHasNoText) {
    const auto ran = interptest::run_program(with(
        kDialog, {"l.MultiSelect = -1", "d.OnActivate = \"act\"", "r% = d.SetActive()", "END", "SUB act()",
                  "l.AddItem(\"a\") : l.AddItem(\"b\") : l.AddItem(\"c\")", "l.Selected(1) = -1",
                  "l.Selected(3) = -1", "? l.SelCount; l.GetSelected(1); l.ListIndex", "l.Selected.Clear",
                  "? l.SelCount", "? l.Text", "END SUB"}));
    EXPECT_EQ(ran.code, 422) << ran.output;
    EXPECT_NE(ran.output.find("231\n0\n"), std::string::npos) << ran.output;
}

// Typed into the text box, then the button clicked: its OnClick sees the
// text and ends the dialog as OK or as Cancel; OnDeactivate follows.
TEST_F(DialogObjects, AButtonsClickEndsTheDialogFromItsProcedure) {
    // Both endings return 0. Without the second argument the typed "new" is written to n$. With
    // SetActive(0, 1), n$ keeps "old". b.Value is -1 inside OnClick and 0 afterwards.
    for (const char* how : {"0", "0, 1"}) {
        // BELL runs before SetActive and sets the timer. When it fires, the dialog is up and "new"
        // is typed before the OK button is clicked.
        g_action = when_up;
        g_inside = [](HWND dlg) {
            type_keys("new", 0);
            click_control(dlg, 1);
        };
        const auto ran = interptest::run_program(with(
            kDialog, {"b.OnClick = \"clicked\"", "d.OnDeactivate = \"closed\"", "BELL", "r% = d.SetActive()",
                      "? r%; \" \"; n$; \" \"; b.Value", "END", "SUB clicked()",
                      "? \"clicked \"; Me.Name; \" \"; Quaxel.Dialog.Controls(\"t\").Text; \" \"; Me.Value",
                      std::string("Quaxel.Dialog.SetActive(") + how + ")", "END SUB", "SUB closed()", "? \"closed\"",
                      "END SUB"}));
        EXPECT_EQ(ran.code, ERR_STOP) << how << ran.output;
        const std::string expected = std::string(how) == "0" ? "clicked OK new -1\nclosed\n0 new 0\n"
                                                             : "clicked OK new -1\nclosed\n0 old 0\n";
        EXPECT_NE(ran.output.find(expected), std::string::npos) << how << "\n" << ran.output;
        interptest::run_program({"REMOVE DIALOG ALL"});
    }
}

// No timer or input is queued, so the wait finds nothing to read and returns 0 with n$ unchanged.
TEST_F(DialogObjects, WithNothingToReadTheDialogEndsAsCancel) {
    const auto ran = interptest::run_program(with(kDialog, {"r% = d.SetActive()", "? r%; \" \"; n$"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("0 old"), std::string::npos) << ran.output;
}

TEST_F(DialogObjects, TheDialogLooksRight) {
    // These are static because the capture-less timer lambda must reach them. root and compared
    // are reset on every run.
    static bool compared = false;
    static ::testing::AssertionResult result = ::testing::AssertionFailure();
    static std::string title;
    static std::filesystem::path root;
    root = source_root();
    compared = false;
    // On the virtual clock the dialog's wait runs the timer before it finds
    // nothing more to read, however slow the build.
    headless::use_virtual_time(headless::time_now());
    g_action = [] {
        // After the dialog is painted, its screen rectangle is compared with the "dialog_object"
        // golden and its title is recorded. Then IDCANCEL is posted to end the wait.
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT id, DWORD) {
            KillTimer(nullptr, id);
            HWND dlg = GetActiveWindow();
            UpdateWindow(dlg);
            RECT r{};
            GetWindowRect(dlg, &r);
            result = shelltest::matches_golden(root, r, "dialog_object");
            char text[64] = {};
            GetWindowText(dlg, text, sizeof text);
            title = text;
            compared = true;
            PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        });
    };
    const auto ran = interptest::run_program(
        with(kDialog, {"d.OnActivate = \"act\"", "BELL", "r% = d.SetActive()", "END", "SUB act()",
                       "l.AddItem(\"first\") : l.AddItem(\"second\")", "d.Caption = \"Retitled\"", "END SUB"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    // If the timer never fired, compared stays false and result would still hold its initial
    // failure.
    ASSERT_TRUE(compared);
    EXPECT_TRUE(result);
    // The title shows the Caption change that OnActivate made while the dialog was up.
    EXPECT_EQ(title, "Retitled");
}

}  // namespace
