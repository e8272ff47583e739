// Display Options driven inside its modal loop, by messages and by keys:
// what OK takes, what Cancel and a failed OK leave, and the dialog opened
// from Page Setup.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "qx/wincontext.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "interp/interp.h"
#include "shell/optdlg.h"
#include "shell/output.h"
#include "shell/prefs.h"
#include "shell/print.h"
#include "shell/ports.h"
#include "shell/windows.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Two separate action slots, so that a dialog opened from inside another one (Page Setup opening
// Display Options) can be driven by its own timer while the outer action is still waiting for its
// SendMessage to return.
std::function<void(HWND)> g_act, g_inner;
// Kills its timer before doing anything, so the action runs once only. The action is handed
// HWNDOWNER, which the tests treat as the dialog that is open at that moment.
void act_now(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    if (g_act) g_act(HWNDOWNER);
}
void inner_now(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    if (g_inner) g_inner(HWNDOWNER);
}

class ShellDisplay : public ShellTest {
protected:
    // Every test starts from the same font (Courier New, 10), with the preferences, grid and
    // field-name switches off and a display delay of 4. The expected values below are worked out
    // from these starting values.
    void SetUp() override {
        ShellTest::SetUp();
        headless::use_virtual_time(0);
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        headless::message_box_log();
        ASSERT_TRUE(CURWINDOW);
        std::strcpy(DISPLAYFONT.font.lfFaceName, "Courier New");
        DISPLAYFONT.size = 10;
        PREFS.edit_attr = 0;
        PREFS.edit_font = 0;
        OUTPUTWINDOWPREF = 0;
        TABLEGRID = 0;
        SHOWFIELDNAMES = 0;
        // The speed bar shows 32 minus this delay, so a delay of 4 shows as position 28.
        qx::interp::g_run.display_delay = 4;
    }
    void TearDown() override {
        // Set back to 0 so the delay does not carry over into tests run after this fixture.
        qx::interp::g_run.display_delay = 0;
        ShellTest::TearDown();
    }
    // The 10 ms timer fires inside the dialog's own modal loop, so the action sees the dialog
    // already open. The action has to close it with IDOK or IDCANCEL for the call to return. The
    // result is 1 after OK and 0 after Cancel.
    uint16_t run(std::function<void(HWND)> act) {
        g_act = std::move(act);
        SetTimer(nullptr, 0, 10, act_now);
        return DISPLAYOPTIONSDIALOG();
    }
    static bool uses_font() { return CURWINDOW && (CURWINDOW->view & WCV_DISPLAY_FONT); }
    static int speed(HWND d) { return int(SendDlgItemMessage(d, 103, SBM_GETPOS, 0, 0)); }
    // Builds the same WM_HSCROLL that the bar would send to its parent: the code goes in the low
    // word, the position in the high word, and the bar's handle goes in lParam. The position only
    // counts for the thumb codes.
    static void scroll(HWND d, UINT code, int position = 0) {
        SendMessage(d, WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(position)), reinterpret_cast<LPARAM>(GetDlgItem(d, 103)));
    }
    // Reads the whole settings file as it is on disk. A missing file gives an empty string.
    std::string settings() {
        std::ifstream f(dir() / "win" / "QX30.INI");
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
};

TEST_F(ShellDisplay, ShowsTheCurrentValues) {
    SETUSEDISPLAYFONT(0);
    TABLEGRID = 1;
    PREFS.edit_attr = 2;
    run([&](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, 104), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 105), 1u);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 105)));  // the grid needs the display font
        EXPECT_EQ(IsDlgButtonChecked(d, 107), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 110), 1u);
        // A delay of 4 gives position 32 - 4 = 28.
        EXPECT_EQ(speed(d), 28);
        char size[8] = {};
        GetDlgItemText(d, 101, size, sizeof size);
        EXPECT_STREQ(size, "10");
        char face[40] = {};
        GetDlgItemText(d, 100, face, sizeof face);
        EXPECT_STREQ(face, "Courier New");
        CheckDlgButton(d, 104, 1);
        // CheckDlgButton sends no notification, so the command is sent by hand to make the dialog
        // check 104 again and enable 105.
        SendMessage(d, WM_COMMAND, 104, 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 105)));
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
}

TEST_F(ShellDisplay, TheSpeedBarMovesByLinesAndPagesWithinItsRange) {
    struct Case {
        UINT code;
        int position, from, want;
    };
    // A line step is 1 and a page step is 5, and the result is clamped to 0..32. A page left from
    // 3 gives 0, not -2. A page right from 30 gives 32. A thumb position of 40 gives 32.
    // SB_ENDSCROLL leaves 10 as it is.
    const Case cases[] = {{SB_LINELEFT, 0, 10, 9},  {SB_LINERIGHT, 0, 10, 11},   {SB_PAGELEFT, 0, 10, 5},
                          {SB_PAGERIGHT, 0, 10, 15}, {SB_PAGELEFT, 0, 3, 0},     {SB_PAGERIGHT, 0, 30, 32},
                          {SB_TOP, 0, 10, 0},       {SB_BOTTOM, 0, 10, 32},      {SB_THUMBTRACK, 17, 10, 17},
                          {SB_THUMBPOSITION, 40, 10, 32}, {SB_ENDSCROLL, 0, 10, 10}};
    run([&](HWND d) {
        for (const Case& c : cases) {
            // Sets the position directly, without a notification, so that each case starts from
            // its own value.
            SendDlgItemMessage(d, 103, SBM_SETPOS, WPARAM(c.from), FALSE);
            scroll(d, c.code, c.position);
            EXPECT_EQ(speed(d), c.want) << c.code << " from " << c.from;
        }
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    // The bar was moved a lot, but Cancel kept the delay.
    EXPECT_EQ(qx::interp::g_run.display_delay, 4);
}

TEST_F(ShellDisplay, OkTakesEveryValueAndWritesTheSettings) {
    SETUSEDISPLAYFONT(0);
    const uint16_t result = run([&](HWND d) {
        for (int id : {104, 105, 106, 107, 108, 109, 110}) CheckDlgButton(d, id, 1);
        // Position 0 becomes a delay of 32 - 0 = 32 once OK is pressed.
        scroll(d, SB_TOP);
        SetDlgItemText(d, 101, "12");
        SendMessage(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(headless::message_box_log().empty());
    EXPECT_EQ(PREFS.edit_attr, 3);
    EXPECT_EQ(PREFS.edit_font, 1);
    EXPECT_EQ(OUTPUTWINDOWPREF, 1);
    EXPECT_EQ(TABLEGRID, 1);
    EXPECT_EQ(SHOWFIELDNAMES, 1);
    EXPECT_EQ(qx::interp::g_run.display_delay, 32);
    EXPECT_TRUE(uses_font());
    EXPECT_EQ(DISPLAYFONT.size, 12);
    EXPECT_STREQ(DISPLAYFONT.font.lfFaceName, "Courier New");
    // The height is minus the point size at 96 pixels per inch: -(12 * 96 / 72) = -16.
    EXPECT_EQ(DISPLAYFONT.font.lfHeight, -(12 * 96 / 72));
    const std::string ini = settings();
    EXPECT_NE(ini.find("DisplayFont=Courier New,12"), std::string::npos) << ini;
    EXPECT_NE(ini.find("TableGrid=1"), std::string::npos) << ini;
}

TEST_F(ShellDisplay, CancelTakesNothing) {
    SETUSEDISPLAYFONT(1);
    // A snapshot of the file taken before the dialog, so that the test can demand it is unchanged
    // byte for byte.
    const std::string before = settings();
    const uint16_t result = run([&](HWND d) {
        // Every box is set to the opposite of, or away from, what the fixture set, which makes any
        // value Cancel let through show up.
        for (int id : {104, 105, 106, 107, 108, 109, 110}) CheckDlgButton(d, id, id == 104 ? 0 : 1);
        scroll(d, SB_BOTTOM);
        SetDlgItemText(d, 101, "14");
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(PREFS.edit_attr, 0);
    EXPECT_EQ(PREFS.edit_font, 0);
    EXPECT_EQ(TABLEGRID, 0);
    EXPECT_EQ(qx::interp::g_run.display_delay, 4);
    EXPECT_TRUE(uses_font());
    EXPECT_EQ(DISPLAYFONT.size, 10);
    EXPECT_EQ(settings(), before);
}

TEST_F(ShellDisplay, KeysDriveTheDialog) {
    const bool before = uses_font();
    // The keys are queued at increasing virtual times before the dialog opens, and the dialog's
    // loop reads them in that order. No timer action is set.
    uint32_t t = headless::time_now() + 1;
    // Holds Alt down, presses the key, then releases Alt, each at a time of its own.
    auto alt = [&](unsigned vk) {
        headless::key_at(t++, VK_MENU, true);
        headless::press_at(t++, vk);
        headless::key_at(t++, VK_MENU, false);
    };
    alt('U');                           // Use Display Font toggled
    alt('D');                           // to the speed bar
    headless::press_at(t++, VK_END);    // slowest
    headless::press_at(t++, VK_LEFT);   // one faster
    headless::press_at(t++, VK_RETURN); // OK
    EXPECT_EQ(DISPLAYOPTIONSDIALOG(), 1);
    EXPECT_EQ(uses_font(), !before);
    // End moves the bar to 32 and Left moves it to 31, so the delay is 32 - 31 = 1.
    EXPECT_EQ(qx::interp::g_run.display_delay, 1);
}

TEST_F(ShellDisplay, PageSetupOpensItOverItselfAndKeepsItsFontChoice) {
    PRINTFONT.flag = 1;
    std::strcpy(PRINTFONT.font.lfFaceName, "Courier New");
    PRINTFONT.size = 10;
    GETPRINTERMETRICS();
    // Set to 9 so that a callback which never ran cannot pass for a real 0 or 1.
    uint16_t choice_inside = 9, choice_before = 9, choice_after = 9;
    char caption[64] = {};
    g_act = [&](HWND page) {
        choice_before = PRINTERFONTSCHOICE;
        g_inner = [&](HWND display) {
            GetWindowText(display, caption, sizeof caption);
            choice_inside = PRINTERFONTSCHOICE;
            EXPECT_NE(display, page);
            SendMessage(display, WM_COMMAND, IDCANCEL, 0);
        };
        // Armed before the SendMessage, because that call does not return until the nested dialog
        // has closed.
        SetTimer(nullptr, 0, 10, inner_now);
        SendMessage(page, WM_COMMAND, 119, 0);
        choice_after = PRINTERFONTSCHOICE;
        EXPECT_TRUE(IsWindow(page));
        SendMessage(page, WM_COMMAND, IDCANCEL, 0);
    };
    SetTimer(nullptr, 0, 10, act_now);
    EXPECT_EQ(PAGESETUPDIALOG(), 0);
    EXPECT_STREQ(caption, "Display Options");
    // PRINTERFONTSCHOICE is 1 in Page Setup, 0 while Display Options is open over it, and 1 again
    // afterwards.
    EXPECT_EQ(choice_before, 1);
    EXPECT_EQ(choice_inside, 0);
    EXPECT_EQ(choice_after, 1);
}

TEST_F(ShellDisplay, Picture) {
    SETUSEDISPLAYFONT(1);
    TABLEGRID = 1;
    PREFS.edit_attr = 1;
    run([&](HWND d) {
        // SWP_FRAMECHANGED redraws the frame. The invalidation and the updates of each child then
        // paint everything before the screen area is compared.
        SetWindowPos(d, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(d, nullptr, TRUE);
        UpdateWindow(d);
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
        RECT r;
        GetWindowRect(d, &r);
        // Compares the dialog's screen rectangle with the stored picture named display-options.
        EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "display-options"));
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
}

}  // namespace
