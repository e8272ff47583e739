// Dialogs that programs build: their statements' errors, typed and clicked
// answers stored into the bound variables, Cancel restoring them, a list
// box's items ending at an empty element, and a golden picture.
#include <string>
#include <vector>

#include "interp/events.h"
#include "interp/executor.h"
#include "interp_support.h"
#include "qx/tokens.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qxplat;

namespace {

// What the BELL statement does in these tests; each test sets it and TearDown clears it.
void (*g_action)() = nullptr;
// Inside the dialog once it is up.
void (*g_inside)(HWND) = nullptr;

// BELL is replaced by a call to g_action, giving each program a point just before DIALOG at which
// to queue input or arm a timer. TearDown removes all dialogs, puts back the saved handler and
// clears both hooks.
class InterpDialogs : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(qx::shell::start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // replace_statement returns the handler it replaces, which is kept for TearDown to
        // restore.
        saved_bell_ = qx::interp::replace_statement(TK_BELL, [] {
            if (g_action) g_action();
        });
    }
    void TearDown() override {
        // Dialogs are removed so that a name created by one test cannot collide in the next.
        interptest::run_program({"REMOVE DIALOG ALL"});
        qx::interp::replace_statement(TK_BELL, saved_bell_);
        g_action = nullptr;
        g_inside = nullptr;
        ShellTest::TearDown();
    }
    qx::interp::StatementHandler saved_bell_ = nullptr;
};

// All the characters and the end key are queued at the current virtual time, so the dialog
// consumes them in order; an end_key of 0 queues no key.
void type_keys(const char* text, unsigned end_key) {
    const uint32_t t = headless::time_now();
    for (const char* p = text; *p; ++p) headless::char_at(t, uint8_t(*p));
    if (end_key) headless::press_at(t, end_key);
}

// A click on control n (in order of addition), then the key.
void click_then(HWND dlg, int n, unsigned key) {
    RECT r{};
    // Controls are numbered from 257 in the order they were added.
    GetWindowRect(GetDlgItem(dlg, 257 + n), &r);
    const uint32_t t = headless::time_now();
    // The click is centred across the control and 4 pixels below its top edge.
    headless::click_at(t, (r.left + r.right) / 2, r.top + 4);
    headless::press_at(t, key);
}
void when_up() {
    // The 10-tick timer runs g_inside only after DIALOG has shown the window, passing it the
    // active window.
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(nullptr, id);
        if (g_inside) g_inside(GetActiveWindow());
    });
}

// n$ starts as "old" and is bound to the text box; OK returns 7 and Cancel returns 0.
const std::vector<std::string> kNameDialog = {
    "n$ = \"old\"",
    "CREATE DIALOG \"d\", 10, 10, 120, 60, \"T\"",
    "ADD DIALOG \"d\", 5, 5, 5, 30, 10, 0, \"Name:\"",
    "ADD DIALOG \"d\", 6, 40, 5, 70, 12, 0, 0, n$, 30",
    "ADD DIALOG \"d\", 1, 40, 30, 40, 14, 1, \"OK\", 7",
    "ADD DIALOG \"d\", 1, 85, 30, 30, 14, 0, \"Cancel\", 0, 0",
};

// The lines are taken by value, so the shared program is not changed.
std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST_F(InterpDialogs, StatementErrors) {
    const struct {
        std::vector<std::string> lines;
        uint16_t code;
    } cases[] = {
        {{"CREATE DIALOG \"d\", 10, 10, 120, 60, \"T\"", "CREATE DIALOG \"D\", 10, 10, 120, 60, \"T\""}, 190},
        {{"ADD DIALOG \"never\", 5, 5, 5, 30, 10, 0, \"x\""}, 191},
        {{"CREATE DIALOG \"w\", 10, 10, 0, 60"}, 41},
        {{"CREATE DIALOG \"h\", 10, 10, 60, 0"}, 41},
        {{"CREATE DIALOG \"sixteen-letters-\", 1, 1, 6, 6"}, 28},
        {{"CREATE DIALOG \"k\", 1, 1, 60, 60", "ADD DIALOG \"k\", 0, 5, 5, 30, 10, 0, \"x\""}, 41},
        {{"CREATE DIALOG \"t\", 1, 1, 60, 60", "DIALOG \"t\", t$"}, 27},
        {{"CREATE DIALOG \"b\", 1, 1, 60, 60", "ADD DIALOG \"b\", 6, 5, 5, 30, 10, 0, 0, \"lit\", 3"}, 20},
        {{"REMOVE DIALOG \"none\""}, 191},
    };
    for (const auto& c : cases) {
        // The last line is printed because that is the line expected to fail.
        EXPECT_EQ(interptest::run_program(c.lines).code, c.code) << c.lines.back();
        interptest::run_program({"REMOVE DIALOG ALL"});
    }
}

TEST_F(InterpDialogs, TypedTextAndTheButtonsValueAreStored) {
    // Enter presses OK, so r% is 7 and n$ holds abc, giving "7[abc]".
    g_action = [] { type_keys("abc", VK_RETURN); };
    const auto ran = interptest::run_program(with(kNameDialog, {"BELL", "DIALOG \"d\", r%", "? r%; \"[\"; n$; \"]\""}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("7[abc]"), std::string::npos) << ran.output;
}

TEST_F(InterpDialogs, CancelRestoresTheVariables) {
    // Typed, then Escape; and a dialog with nothing left to read ends as Cancel.
    g_action = [] { type_keys("abc", VK_ESCAPE); };
    const auto ran = interptest::run_program(
        with(kNameDialog, {"BELL", "DIALOG \"d\", r%", "? r%; \"[\"; n$; \"]\"", "r% = 5", "DIALOG \"d\", r%",
                           "? r%; \"[\"; n$; \"]\""}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("0[old]\n0[old]"), std::string::npos) << ran.output;
}

// Clicking the check box stores its on value "1" in f, printed as f10 after the multiplication by
// 10.
TEST_F(InterpDialogs, ACheckBoxBoundToAFloatStoresItsOnValue) {
    g_action = when_up;
    g_inside = [](HWND dlg) { click_then(dlg, 0, VK_RETURN); };
    const auto ran = interptest::run_program(
        {"DIM f AS FLOAT", "f = 0", "CREATE DIALOG \"c\", 10, 10, 120, 60, \"C\"",
         "ADD DIALOG \"c\", 2, 5, 5, 80, 10, 0, \"Tick\", \"1\", \"0\", f",
         "ADD DIALOG \"c\", 1, 40, 30, 40, 14, 1, \"OK\", 1", "BELL", "DIALOG \"c\"", "? \"f\"; f * 10"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("f10"), std::string::npos) << ran.output;
}

// a$(2) is empty, so the list shows only x and y and never z. End selects y, and OK returns 1,
// giving "1[y]".
TEST_F(InterpDialogs, AListBoxsItemsEndAtAnEmptyElement) {
    // End selects the last item shown.
    g_action = when_up;
    g_inside = [](HWND dlg) {
        click_then(dlg, 0, VK_END);
        headless::press_at(headless::time_now(), VK_RETURN);
    };
    const auto ran = interptest::run_program(
        {"DIM a$(5)", "DIM s$(1)", "a$(0) = \"x\"", "a$(1) = \"y\"", "a$(3) = \"z\"",
         "CREATE DIALOG \"l\", 10, 10, 120, 80, \"L\"", "ADD DIALOG \"l\", 7, 5, 5, 80, 40, 0, 0, a$, s$",
         "ADD DIALOG \"l\", 1, 40, 50, 40, 14, 1, \"OK\", 1", "BELL", "DIALOG \"l\", r%", "? r%; \"[\"; s$(0); \"]\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("1[y]"), std::string::npos) << ran.output;
}

TEST_F(InterpDialogs, ControlsBoundToFieldsStoreIntoTheRecord) {
    // Typed into the text box, the check box ticked, then OK; then typed and
    // cancelled: the fields keep what the first run stored.
    static int run = 0;
    run = 0;
    g_action = when_up;
    g_inside = [](HWND dlg) {
        if (run++ == 0) {
            // The first run types Ed, ticks the check box, which is control 1, and presses OK, so
            // WHO becomes Ed and AMOUNT 1. The second run's Zz and Escape leave both fields
            // unchanged.
            type_keys("Ed", 0);
            click_then(dlg, 1, VK_RETURN);
        } else {
            type_keys("Zz", VK_ESCAPE);
        }
    };
    const auto ran = interptest::run_program(
        {"CREATE \"P\"", "ADD \"WHO;TXT;10\"", "ADD \"AMOUNT;NUM;9999.99\"", "MAKE \"P\"", "BLANK",
         "WHO = \"Al\" : AMOUNT = 0", "CREATE DIALOG \"f\", 10, 10, 120, 60, \"F\"",
         "ADD DIALOG \"f\", 6, 40, 5, 70, 12, 0, 0, WHO, 10",
         "ADD DIALOG \"f\", 2, 5, 20, 80, 10, 0, \"Paid\", \"1\", \"0\", AMOUNT.P",
         "ADD DIALOG \"f\", 1, 40, 40, 40, 14, 1, \"OK\", 7", "BELL", "DIALOG \"f\", r%",
         "? r%; \"[\"; TRIM$(WHO); \"]\"; AMOUNT * 10", "BELL", "DIALOG \"f\", r%",
         "? r%; \"[\"; TRIM$(WHO); \"]\"; AMOUNT * 10"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("7[Ed]10\n0[Ed]10"), std::string::npos) << ran.output;
}

TEST_F(InterpDialogs, AnEventRunsWhileTheDialogWaitsAndCannotRemoveIt) {
    g_action = when_up;
    // The panel event with value 5 runs p while the dialog waits. p prints panel5, then its REMOVE
    // DIALOG fails with 349, which ends the run.
    g_inside = [](HWND) { QUEUEPANELEVENT(5); };
    const auto ran = interptest::run_program(with(
        kNameDialog, {"ON EVENTCLASS PANEL CALL p()", "EVENTCLASS PANEL ON", "BELL", "DIALOG \"d\", r%", "END",
                      "SUB p(t&%, b%)", "? \"panel\"; b%", "REMOVE DIALOG \"d\"", "END SUB"}));
    EXPECT_EQ(ran.code, 349) << ran.code;
    EXPECT_NE(ran.output.find("panel5"), std::string::npos) << ran.output;
}

TEST_F(InterpDialogs, ARemovedDialogsNameServesAgain) {
    EXPECT_EQ(interptest::run_program({"CREATE DIALOG \"r\", 1, 1, 60, 60", "REMOVE DIALOG \"r\"",
                                       "CREATE DIALOG \"r\", 1, 1, 60, 60", "REMOVE DIALOG ALL"})
                  .code,
              ERR_STOP);
}

TEST_F(InterpDialogs, TheNameDialogLooksRight) {
    // Statics let the captureless timer lambda reach them; result starts as a failure, and
    // compared shows whether the timer ran at all.
    static bool compared = false;
    static ::testing::AssertionResult result = ::testing::AssertionFailure();
    static std::filesystem::path root;
    root = source_root();
    compared = false;
    g_action = [] {
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT id, DWORD) {
            KillTimer(nullptr, id);
            HWND dlg = GetActiveWindow();
            UpdateWindow(dlg);
            RECT r{};
            GetWindowRect(dlg, &r);
            result = shelltest::matches_golden(root, r, "program_dialog");
            compared = true;
            // Posting Cancel ends the DIALOG statement once the comparison is done.
            PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        });
    };
    const auto ran = interptest::run_program(with(kNameDialog, {"BELL", "DIALOG \"d\", r%"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    ASSERT_TRUE(compared);
    EXPECT_TRUE(result);
}

// The five icons of a statement's dialog (a sixth number is refused), and
// the running dialog as the application's active Dialog object, seen from
// an event procedure that ends it.
TEST_F(InterpDialogs, IconsAndTheActiveDialogObject) {
    // Icons 0 to 4 are accepted, and 5 fails into the handler, which prints e27. The count 9 is
    // the four controls of kNameDialog plus five icons, and the last icon is 4, giving 94. act
    // prints the caption T and the count 9, and SetActive(0) ends the dialog with r% 0.
    const auto ran = interptest::run_program(with(
        kNameDialog,
        {"FOR k% = 0 TO 4", "ADD DIALOG \"d\", 9, 5 + k% * 22, 30, 20, 20, k%", "NEXT",
         "ON ERROR GOTO bad", "ADD DIALOG \"d\", 9, 5, 30, 20, 20, 5",
         "? Quaxel.Dialogs(\"d\").Controls.Count; Quaxel.Dialogs(\"d\").Controls(9).Icon",
         "Quaxel.Dialogs(\"d\").OnActivate = \"act\"", "DIALOG \"d\", r%", "? \"r\"; r%", "END",
         "bad: ? \"e\"; ERRNO", "RESUME NEXT", "SUB act()", "? Quaxel.Dialog.Caption; Quaxel.Dialog.Controls.Count",
         "Quaxel.Dialog.SetActive(0)", "END SUB"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code << " " << ran.text;
    EXPECT_EQ(ran.output, "e27\n94\nT9\nr0\n") << ran.output;
}

}  // namespace
