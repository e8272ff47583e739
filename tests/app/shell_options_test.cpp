// The option dialogs driven inside their modal loops: what OK takes, what
// Cancel leaves, and the checks that keep a dialog open.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "qx/util_cache.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "interp/keys.h"
#include "shell/optdlg.h"
#include "shell/output.h"
#include "shell/prefs.h"
#include "shell/print.h"
#include "shell/sysinfo.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Holds the action for the dialog that run() opens next; it is a global because a timer callback
// has no slot for a closure.
std::function<void(HWND)> g_act;
// Runs from the timer inside the dialog's modal loop and hands HWNDOWNER to g_act as the dialog to
// act on.
void act_now(HWND, UINT, UINT id, DWORD) {
    // Killed first so the action runs once; otherwise the timer would fire again every 10 ms and
    // repeat it.
    KillTimer(nullptr, id);
    HWND dialog = HWNDOWNER;
    if (g_act) g_act(dialog);
}

class ShellOptions : public ShellTest {
protected:
    // Each test starts from a started shell with busy state ended and keys cleared.
    void SetUp() override {
        ShellTest::SetUp();
        headless::use_virtual_time(0);
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // The log is read once and dropped so that the message-box counts the tests check begin
        // after start-up.
        headless::message_box_log();
        CLEARKEYS();
    }
    void TearDown() override {
        CLEARKEYS();
        ShellTest::TearDown();
    }
    // Runs a dialog; act sees it up and ends it.
    uint16_t run(uint16_t (*dialog)(), std::function<void(HWND)> act) {
        g_act = std::move(act);
        SetTimer(nullptr, 0, 10, act_now);
        return dialog();
    }
    static void set(HWND d, int id, const char* text) { SetDlgItemText(d, id, text); }
    // Draws the dialog whole and compares it with its picture.
    void picture(HWND d, const char* name) {
        SetWindowPos(d, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(d, nullptr, TRUE);
        UpdateWindow(d);
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
        RECT r;
        GetWindowRect(d, &r);
        EXPECT_TRUE(shelltest::matches_golden(source_root(), r, name));
    }
    // Reads the page count of the session's cache, so a test can tell whether a new buffer count
    // really resized the cache and did not only change PREFS.
    static uint16_t cache_pages() { return static_cast<BLOCKCACHE*>(MAINSESSION->cache)->page_count; }
};

// The separator check refuses OK with a message, moves focus to the decimal field and keeps the
// dialog open. Cancel then returns 0, and none of the other values typed alongside (buffers 400,
// calcs 7, start directory, box 107) is applied.
TEST_F(ShellOptions, EqualSeparatorsAreRefusedAndCancelKeepsEverything) {
    const NUMSEPS before = MAINSESSION->seps;
    const uint16_t buffers = PREFS.buffers, pages = cache_pages();
    const uint8_t calcs = PREFS.calcs;
    const std::string start = PREFS.start_dir;
    // Both handles are taken inside the action, while the dialog still exists.
    HWND focus_after = nullptr, decimal = nullptr;
    const uint16_t result = run(SYSTEMOPTIONSDIALOG, [&](HWND d) {
        set(d, 100, "EUR");
        set(d, 102, ",");
        set(d, 103, ",");
        set(d, 104, "400");
        set(d, 105, "7");
        set(d, 108, "C:\\ELSEWHERE");
        CheckDlgButton(d, 107, 1);
        SendMessage(d, WM_COMMAND, IDOK, 0);
        decimal = GetDlgItem(d, 102);
        focus_after = GetFocus();
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, 0);
    const auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("You can't use the same character for the decimal point and thousands separator"),
              std::string::npos);
    EXPECT_EQ(focus_after, decimal);
    EXPECT_STREQ(MAINSESSION->seps.currency, before.currency);
    EXPECT_EQ(MAINSESSION->seps.decimal, before.decimal);
    EXPECT_EQ(MAINSESSION->seps.thousands, before.thousands);
    EXPECT_EQ(PREFS.buffers, buffers);
    EXPECT_EQ(cache_pages(), pages);
    EXPECT_EQ(PREFS.calcs, calcs);
    EXPECT_EQ(PREFS.start_dir, start);
}

// A blank decimal keeps the current '.', which then equals the new thousands '.', so OK is refused
// with exactly one message.
TEST_F(ShellOptions, ABlankDecimalKeepsTheCurrentOne) {
    MAINSESSION->seps.decimal = '.';
    MAINSESSION->seps.thousands = ',';
    run(SYSTEMOPTIONSDIALOG, [&](HWND d) {
        set(d, 102, " ");
        set(d, 103, ".");
        SendMessage(d, WM_COMMAND, IDOK, 0);
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(headless::message_box_log().size(), 1u);
}

// Unlike the separator check, a bad buffer count does not keep the dialog open. OK still returns
// 1, and the count and cache are left as they were.
TEST_F(ShellOptions, TheBufferCountMustBeOneTo2800) {
    struct Case {
        const char* text;
        bool resized;
    };
    // Cases: 2801 is above the limit, 0 is below it and x is not a number. Only 2800 resizes the
    // cache, to at least 2800 pages.
    for (Case c : {Case{"2801", false}, Case{"0", false}, Case{"x", false}, Case{"2800", true}}) {
        // Taken on each pass because a resize changes both values.
        const uint16_t pages = cache_pages(), buffers = PREFS.buffers;
        EXPECT_EQ(run(SYSTEMOPTIONSDIALOG,
                      [&](HWND d) {
                          set(d, 104, c.text);
                          SendMessage(d, WM_COMMAND, IDOK, 0);
                      }),
                  1)
            << c.text;
        if (c.resized) {
            EXPECT_EQ(PREFS.buffers, 2800) << c.text;
            EXPECT_GE(cache_pages(), 2800) << c.text;
        } else {
            EXPECT_EQ(PREFS.buffers, buffers) << c.text;
            EXPECT_EQ(cache_pages(), pages) << c.text;
        }
    }
}

// Box 101 sets currency_after, box 107 sets ansi_convert, and clearing box 115 clears initial_mdi.
TEST_F(ShellOptions, OkTakesEveryValue) {
    EXPECT_EQ(run(SYSTEMOPTIONSDIALOG,
                  [&](HWND d) {
                      set(d, 100, "EUR");
                      CheckDlgButton(d, 101, 1);
                      set(d, 102, ",");
                      set(d, 103, ".");
                      set(d, 105, "300");
                      set(d, 108, "C:\\DATA");
                      CheckDlgButton(d, 107, 1);
                      CheckDlgButton(d, 115, 0);
                      SendMessage(d, WM_COMMAND, IDOK, 0);
                  }),
              1);
    EXPECT_STREQ(MAINSESSION->seps.currency, "EUR");
    EXPECT_EQ(MAINSESSION->seps.currency_after, 1);
    EXPECT_EQ(MAINSESSION->seps.decimal, ',');
    EXPECT_EQ(MAINSESSION->seps.thousands, '.');
    // calcs is one byte, so 300 is stored as 300 & 0xFF = 44.
    EXPECT_EQ(PREFS.calcs, 300 & 0xFF);
    EXPECT_STREQ(PREFS.start_dir, "C:\\DATA");
    EXPECT_EQ(PREFS.ansi_convert, 1);
    EXPECT_EQ(PREFS.initial_mdi, 0);
}

// A checked box clears its bit. All checked gives options 0 and bells 0, and none checked gives
// options 0x7FF and bells 0x730. Bit 0x800 passes through untouched in both, as the cases show:
// 0x800 gives 0x800 or 0xFFF.
TEST_F(ShellOptions, MessagesAllCheckedOrNone) {
    struct Case {
        bool check;
        uint16_t options_before, options, bells;
    };
    for (Case c : {Case{true, 0x800, 0x000, 0x000}, Case{true, 0, 0, 0}, Case{false, 0, 0x7FF, 0x730},
                   Case{false, 0x800, 0xFFF, 0x730}}) {
        MESSAGEOPTIONS = c.options_before;
        // Bit 0x02 of 0x12 is gone in both results, so the bells word is rebuilt, not merged.
        MESSAGEBELLS = 0x12;
        EXPECT_EQ(run(MESSAGESDIALOG,
                      [&](HWND d) {
                          // Only ids that exist are checked, since the range 100 to 117 has gaps.
                          for (int id = 100; id <= 117; ++id)
                              if (GetDlgItem(d, id)) CheckDlgButton(d, id, c.check ? 1 : 0);
                          SendMessage(d, WM_COMMAND, IDOK, 0);
                      }),
                  1);
        EXPECT_EQ(MESSAGEOPTIONS, c.check && c.options_before ? 0x800 : c.options) << c.check;
        EXPECT_EQ(MESSAGEBELLS, c.bells) << c.check;
    }
    // The tool-tips box follows the tips window.
    EXPECT_FALSE(HWNDTIPS);
}

// The boxes are filled from the stored words when the dialog opens. Checking 100 and then
// cancelling must leave both words unchanged.
TEST_F(ShellOptions, MessagesCancelChangesNothing) {
    MESSAGEOPTIONS = 0x21;
    MESSAGEBELLS = 0x10;
    EXPECT_EQ(run(MESSAGESDIALOG,
                  [&](HWND d) {
                      EXPECT_FALSE(IsDlgButtonChecked(d, 100));
                      EXPECT_TRUE(IsDlgButtonChecked(d, 101));
                      EXPECT_FALSE(IsDlgButtonChecked(d, 110));
                      EXPECT_FALSE(IsDlgButtonChecked(d, 113));
                      CheckDlgButton(d, 100, 1);
                      SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                  }),
              0);
    EXPECT_EQ(MESSAGEOPTIONS, 0x21);
    EXPECT_EQ(MESSAGEBELLS, 0x10);
}

// Margins are kept in millimetres. Metric text is in centimetres with the session decimal, so
// "2,5" becomes 25.0 mm and 25.0 mm is shown as "2,50". In inches, 25.4 mm is shown as "1.00", and
// "1" reads back as 25.4. Empty text reads as 0.
TEST_F(ShellOptions, MarginsInEitherUnit) {
    MAINSESSION->seps.decimal = ',';
    MAINSESSION->seps.thousands = '.';
    PREFS.metric = 1;
    EXPECT_DOUBLE_EQ(margin_from_text("2,5"), 25.0);
    EXPECT_DOUBLE_EQ(margin_from_text(""), 0.0);
    EXPECT_EQ(margin_text(25.0), "2,50");
    PREFS.metric = 0;
    MAINSESSION->seps.decimal = '.';
    MAINSESSION->seps.thousands = ',';
    EXPECT_EQ(margin_text(25.4), "1.00");
    EXPECT_NEAR(margin_from_text("1"), 25.4, 1e-9);
}

// Box 118 is checked because metric is 1. Each "2,5" margin becomes 25 mm, field 104 sets the
// print font size, and no message is shown.
TEST_F(ShellOptions, PageSetupTakesCentimetresWithTheDecimalComma) {
    MAINSESSION->seps.decimal = ',';
    MAINSESSION->seps.thousands = '.';
    PREFS.metric = 1;
    std::strcpy(PRINTFONT.font.lfFaceName, "Courier New");
    PRINTFONT.size = 10;
    const uint16_t result = run(PAGESETUPDIALOG, [&](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, 118), 1u);
        set(d, 109, "2,5");
        set(d, 111, "2,5");
        set(d, 110, "2,5");
        set(d, 112, "2,5");
        set(d, 104, "12");
        SendMessage(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(headless::message_box_log().empty());
    for (double m : PREFS.margins) EXPECT_DOUBLE_EQ(m, 25.0);
    EXPECT_EQ(PRINTFONT.size, 12);
}

// Button 117 switches to inches at once. The left margin of 25.4 mm is redrawn as "1.00", and
// PREFS.metric is already 0 even though the dialog is cancelled.
TEST_F(ShellOptions, PageSetupSwitchesToInches) {
    MAINSESSION->seps.decimal = '.';
    MAINSESSION->seps.thousands = ',';
    PREFS.metric = 1;
    GETPRINTERMETRICS();  // the printer's page is known: margins are kept from here
    for (double& m : PREFS.margins) m = 25.4;
    std::string shown;
    run(PAGESETUPDIALOG, [&](HWND d) {
        SendMessage(d, WM_COMMAND, 117, 0);
        char text[16] = {};
        GetDlgItemText(d, 109, text, sizeof text);
        shown = text;
        EXPECT_EQ(IsDlgButtonChecked(d, 117), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 118), 0u);
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(shown, "1.00");
    EXPECT_EQ(PREFS.metric, 0);
}

// With metric on, "0.1" is 1 mm, which is outside the printable area. OK is refused with a
// message, the field is reset to a printable value and the dialog stays open. Cancel keeps the
// margins and the font size of 10, although 14 was typed.
TEST_F(ShellOptions, PageSetupRefusedMarginsLeaveEverythingOnCancel) {
    MAINSESSION->seps.decimal = '.';
    MAINSESSION->seps.thousands = ',';
    PREFS.metric = 1;
    const double before[4] = {20.0, 25.5, 30.0, 15.0};
    GETPRINTERMETRICS();
    std::copy(before, before + 4, PREFS.margins);
    std::strcpy(PRINTFONT.font.lfFaceName, "Courier New");
    PRINTFONT.size = 10;
    std::string left_shown;
    const uint16_t result = run(PAGESETUPDIALOG, [&](HWND d) {
        set(d, 109, "0.1");
        set(d, 104, "14");
        SendMessage(d, WM_COMMAND, IDOK, 0);
        char text[16] = {};
        GetDlgItemText(d, 109, text, sizeof text);
        left_shown = text;
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, 0);
    const auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Invalid margins selected"), std::string::npos);
    EXPECT_EQ(left_shown, "0.64");  // moved into the printable area
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(PREFS.margins[i], before[i]);
    EXPECT_EQ(PRINTFONT.size, 10);
    EXPECT_STREQ(PRINTFONT.font.lfFaceName, "Courier New");
}

// For a scalable face, both values of PRINTERFONTSCHOICE give the same eleven sizes.
TEST_F(ShellOptions, AScalableFaceGivesTheElevenDefaultSizes) {
    HWND combo = CreateWindow("COMBOBOX", nullptr, WS_CHILD | CBS_DROPDOWN, 0, 0, 80, 80, HWNDFRAME, nullptr, 0,
                              nullptr);
    for (uint16_t device : {0, 1}) {
        PRINTERFONTSCHOICE = device;
        // The list is emptied on each pass so that the count is not carried over from the first
        // pass.
        SendMessage(combo, CB_RESETCONTENT, 0, 0);
        FILLFONTLIST(combo, "Courier New", 1);
        ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 11) << device;
        const char* want[] = {"6", "8", "10", "12", "14", "16", "18", "20", "24", "32", "40"};
        for (int i = 0; i < 11; ++i) {
            char text[8] = {};
            SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, want[i]);
        }
    }
    // Put back to 0 for the tests that run after this one.
    PRINTERFONTSCHOICE = 0;
    DestroyWindow(combo);
}

// Ctrl, F3, a text: the dialog's key 13.
void type_ctrl_f3(HWND d, const char* text) {
    // 112 selects Ctrl and 103 selects F3. The notification is then sent by hand with the edit's
    // handle.
    SendMessage(d, WM_COMMAND, 112, 0);
    SendMessage(d, WM_COMMAND, 103, 0);
    SetDlgItemText(d, 115, text);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(115, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 115)));
}

// The dialog opens on 111 and 101, with Shift+F1 as key 1. After Ctrl, 111 is cleared, and only
// key 13 gets the text, while key 3 stays empty.
TEST_F(ShellOptions, FunctionKeyTextTakenOnOk) {
    const uint16_t result = run(FUNCTIONKEYSDIALOG, [&](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, 111), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 101), 1u);
        type_ctrl_f3(d, "HELLO");
        EXPECT_EQ(IsDlgButtonChecked(d, 112), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 111), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 103), 1u);
        SendMessage(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, 1);
    ASSERT_NE(qx::interp::function_key_text(13), nullptr);
    EXPECT_STREQ(qx::interp::function_key_text(13), "HELLO");
    EXPECT_EQ(qx::interp::function_key_text(3), nullptr);
}

// The dialog writes each text into the interpreter's key table as it changes. Emptying the field
// clears key 1 to null, and key 13 reads AFTER while the dialog is still open. Cancel puts back
// every text held when the dialog opened.
TEST_F(ShellOptions, FunctionKeyCancelRestoresEveryText) {
    ASSERT_TRUE(qx::interp::set_function_key_text(13, "BEFORE"));
    ASSERT_TRUE(qx::interp::set_function_key_text(1, "ONE"));
    std::string shown;
    const uint16_t result = run(FUNCTIONKEYSDIALOG, [&](HWND d) {
        char text[32] = {};
        GetDlgItemText(d, 115, text, sizeof text);
        shown = text;  // Shift+F1 is key 1
        SetDlgItemText(d, 115, "");
        SendMessage(d, WM_COMMAND, MAKEWPARAM(115, EN_CHANGE), 0);
        type_ctrl_f3(d, "AFTER");
        EXPECT_STREQ(qx::interp::function_key_text(13), "AFTER");
        EXPECT_EQ(qx::interp::function_key_text(1), nullptr);
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown, "ONE");
    EXPECT_STREQ(qx::interp::function_key_text(13), "BEFORE");
    EXPECT_STREQ(qx::interp::function_key_text(1), "ONE");
}

// With box 118 checked, OK returns 2 and opens the output window with the key list.
TEST_F(ShellOptions, FunctionKeyListOpensTheOutputWindow) {
    const uint16_t result = run(FUNCTIONKEYSDIALOG, [&](HWND d) {
        type_ctrl_f3(d, "LISTED");
        CheckDlgButton(d, 118, 1);
        SendMessage(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, 2);
    ASSERT_NE(HWNDOUTPUT, nullptr);
    char title[64] = {};
    GetWindowText(HWNDOUTPUT, title, sizeof title);
    EXPECT_NE(std::string(title).find("Function Key List"), std::string::npos) << title;
}

// Every value a picture shows is set first, so that each golden is compared against a fixed state.
TEST_F(ShellOptions, Pictures) {
    MAINSESSION->seps.decimal = '.';
    MAINSESSION->seps.thousands = ',';
    std::strcpy(MAINSESSION->seps.currency, "$");
    std::strcpy(PREFS.start_dir, "C:\\QX");
    run(SYSTEMOPTIONSDIALOG, [&](HWND d) {
        picture(d, "system-options");
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    MESSAGEOPTIONS = 0x104;
    MESSAGEBELLS = 0x20;
    run(MESSAGESDIALOG, [&](HWND d) {
        picture(d, "messages-options");
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    PREFS.metric = 1;
    GETPRINTERMETRICS();
    for (double& m : PREFS.margins) m = 25.0;
    std::strcpy(PRINTFONT.font.lfFaceName, "Courier New");
    PRINTFONT.size = 10;
    run(FUNCTIONKEYSDIALOG, [&](HWND d) {
        type_ctrl_f3(d, "Ctrl F3");
        picture(d, "function-keys");
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    run(PAGESETUPDIALOG, [&](HWND d) {
        picture(d, "page-setup");
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
}

}  // namespace
