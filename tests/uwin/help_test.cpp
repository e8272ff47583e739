/*
 * Tests the help functions of the window utilities. DOQXHELP, QXHELP and QXCUSTOMHELP turn command
 * numbers into help requests that the headless platform records. Unless QXCUSTOMHELP names a file,
 * the request names QXHELP.HLP in the program directory. The help and help-button modes are words
 * of the main window. SETHELPBUTTONS and DLGPOSITION hide or keep a dialog's Help button according
 * to that mode and the help id stored on the dialog. QXHELP_TASKMAP opens a task map window.
 * HelpTest makes the main window and the expected DOS path of the help file, and the subclasses
 * add helpers for dialogs and the map.
 */
#include "qx/help.h"

#include <fstream>
#include <string>

#include "golden.h"
#include "qx/dlgctl.h"
#include "qx/settings.h"
#include "qxplat/dos.h"
#include "qxplat/exec.h"
#include "qxplat/profile.h"
#include "winutil_support.h"

namespace {

using namespace uwintest;

class HelpTest : public UwinTest {
protected:
    void SetUp() override {
        UwinTest::SetUp();
        main_ = make_main();
        std::string dos;
        // Requests carry DOS paths, so the program directory is converted before QXHELP.HLP is
        // appended.
        ASSERT_EQ(dos_from_host(program_dir().c_str(), &dos), 0);
        help_file_ = dos + "\\QXHELP.HLP";
    }
    static std::vector<headless::HelpRequest> requests() { return headless::help_requests(); }
    HWND main_ = nullptr;
    std::string help_file_;
};

TEST_F(HelpTest, WithoutWindowTheRequestGoesToTheMainWindow) {
    // With no window, DOQXHELP asks nothing itself. It posts QXWM_HELPREQUEST to the main window
    // with the command in lParam, and drain delivers that posted message.
    EXPECT_EQ(DOQXHELP(nullptr, 5009, 0), 0);
    EXPECT_TRUE(requests().empty());
    drain();
    auto posted = seen(QXWM_HELPREQUEST);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wp, 0u);
    EXPECT_EQ(posted[0].lp, 5009);
}

TEST_F(HelpTest, CommandsMapToHelpRequests) {
    static const char kWord[] = "Forms";
    // The command argument holds either a number or a string pointer. Command 0 gives HELP_INDEX,
    // or HELP_CONTEXT for a nonzero key. 2 quits, and 3, 9097 and 9305 give the index. 4 gives
    // help on help. 261 gives HELP_PARTIALKEY with the key as text, which is empty when the key is
    // 0. Other numbers such as 917 and 9098 give their own context. A pointer gives HELP_KEY.
    struct Case {
        uintptr_t command, key;
        UINT want;
        uintptr_t data;
        const char* text;
    } cases[] = {
        {0, 0, HELP_INDEX, 0, ""},
        {0, 123, HELP_CONTEXT, 123, ""},
        {2, 0, HELP_QUIT, 0, ""},
        {3, 0, HELP_INDEX, 0, ""},
        {4, 0, HELP_HELPONHELP, 0, ""},
        {261, reinterpret_cast<uintptr_t>(kWord), HELP_PARTIALKEY, 0, "Forms"},
        {261, 0, HELP_PARTIALKEY, 0, ""},
        {9097, 0, HELP_INDEX, 0, ""},
        {9305, 0, HELP_INDEX, 0, ""},
        {9098, 0, HELP_CONTEXT, 9098, ""},
        {917, 0, HELP_CONTEXT, 917, ""},
        {reinterpret_cast<uintptr_t>(kWord), 0, HELP_KEY, 0, "Forms"},
    };
    for (const Case& c : cases) {
        DOQXHELP(main_, c.command, c.key);
        // Each case expects exactly one request, so every read returns only the requests made
        // since the previous read.
        auto r = requests();
        ASSERT_EQ(r.size(), 1u) << c.command;
        EXPECT_EQ(r[0].file, help_file_);
        EXPECT_EQ(r[0].command, c.want) << c.command;
        EXPECT_EQ(r[0].data, c.data) << c.command;
        EXPECT_EQ(r[0].key, c.text) << c.command;
    }
    QXHELP(main_, 130);
    auto r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].command, HELP_CONTEXT);
    EXPECT_EQ(r[0].data, 130u);
}

TEST_F(HelpTest, OwnHelpFilesAreFoundInTheWindowsDirectory) {
    // A name without extension gets .HLP and is looked for in the Windows directory.
    std::ofstream(dir() / "TUTOR.HLP") << "help";
    char windir[260] = {};
    ASSERT_GT(GetWindowsDirectory(windir, sizeof windir), 0u);
    static const char kWord[] = "x";
    QXCUSTOMHELP(main_, "TUTOR", 55, 0);
    QXCUSTOMHELP(main_, "TUTOR", 261, reinterpret_cast<uintptr_t>(kWord));  // always an empty key
    QXCUSTOMHELP(main_, "TUTOR", 9097, 0);                                  // no menu-id mapping
    // A named file that is not found is passed on as given, and command 3 still gives the index.
    // An empty name falls back to QXHELP.HLP.
    QXCUSTOMHELP(main_, "NOWHERE.HLP", 3, 0);
    QXCUSTOMHELP(main_, "", 9097, 0);
    auto r = requests();
    ASSERT_EQ(r.size(), 5u);
    const std::string tutor = std::string(windir) + "\\TUTOR.HLP";
    EXPECT_EQ(r[0].file, tutor);
    EXPECT_EQ(r[0].command, HELP_CONTEXT);
    EXPECT_EQ(r[0].data, 55u);
    EXPECT_EQ(r[1].command, HELP_PARTIALKEY);
    EXPECT_EQ(r[1].key, "");
    EXPECT_EQ(r[2].command, HELP_CONTEXT);
    EXPECT_EQ(r[2].data, 9097u);
    EXPECT_EQ(r[3].file, "NOWHERE.HLP");
    EXPECT_EQ(r[3].command, HELP_INDEX);
    EXPECT_EQ(r[4].file, help_file_);
    EXPECT_EQ(r[4].command, HELP_INDEX);
}

TEST_F(HelpTest, ModesLiveInTheMainWindowWords) {
    // The child's modes are read and written through its main window. Help mode is word 0 and
    // help-button mode is word 2, and a null window reads 0.
    HWND child =
        CreateWindow("QXV3DATACLASS", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main_, nullptr, 0, nullptr);
    EXPECT_EQ(INHELPMODE(child), 0);
    EXPECT_EQ(SETHELPMODE(child, 1), 0);
    EXPECT_EQ(GetWindowWord(main_, 0), 1);
    EXPECT_EQ(INHELPMODE(main_), 1);
    EXPECT_EQ(SETHELPBUTTONMODE(main_, 1), 0);
    EXPECT_EQ(GetWindowWord(main_, 2), 1);
    EXPECT_EQ(INHELPBUTTONMODE(child), 1);
    EXPECT_EQ(INHELPMODE(nullptr), 0);
    EXPECT_EQ(SETHELPMODE(nullptr, 1), 0);
}

class HelpButtonTest : public HelpTest {
protected:
    // OK, Cancel and Help in a row at the bottom of a 200-unit dialog.
    HWND row_dialog(uintptr_t help_id, bool third = false) {
        // The help id is stored in the QX_PROP_DIALOG property, where SETHELPBUTTONS reads it. The
        // optional third button stands between Cancel and Help.
        std::vector<DialogItem> items = {item(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON, 20, 96, 40, 14),
                                         item(IDCANCEL, "BUTTON", "Cancel", 0, 70, 96, 40, 14),
                                         item(QXDLG_HELPBUTTON, "BUTTON", "Help", 0, 150, 96, 40, 14)};
        if (third) items.push_back(item(3, "BUTTON", "More", 0, 110, 96, 30, 14));
        HWND d = make_dialog(main_, items);
        SetProp(d, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(help_id));
        return d;
    }
    static RECT at(HWND d, int id) {
        // Turns a control's screen rectangle into the dialog's client coordinates.
        RECT r{};
        GetWindowRect(GetDlgItem(d, id), &r);
        POINT a{r.left, r.top};
        ScreenToClient(d, &a);
        return RECT{a.x, a.y, a.x + r.right - r.left, a.y + r.bottom - r.top};
    }
};

TEST_F(HelpButtonTest, WithoutHelpButtonModeTheRowIsCentred) {
    HWND d = row_dialog(100);
    const RECT ok0 = at(d, IDOK), cancel0 = at(d, IDCANCEL);
    // SETHELPBUTTONS returns 1 when it hides Help. OK's new left is the average of the old left
    // margin and the old right margin of Cancel, and the gap between the buttons is kept.
    EXPECT_EQ(SETHELPBUTTONS(d), 1);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, QXDLG_HELPBUTTON)));
    RECT client{};
    GetClientRect(d, &client);
    const RECT ok = at(d, IDOK), cancel = at(d, IDCANCEL);
    EXPECT_EQ(ok.left, (ok0.left + client.right - cancel0.right) / 2);
    EXPECT_EQ(cancel.left - ok.left, cancel0.left - ok0.left);
    EXPECT_LE(std::abs(ok.left - (client.right - cancel.right)), 1);
    EXPECT_EQ(ok.top, ok0.top);
    // The Help button's command becomes F1 for the main window.
    SendMessage(d, WM_COMMAND, QXDLG_HELPBUTTON, 0);
    drain();
    auto keys = seen(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wp, VK_F1);
}

TEST_F(HelpButtonTest, RowsOfSomeDialogsEndAtTheHelpButtonOrCancelTakesItsPlace) {
    // With help id 130, Cancel moves right until its right edge meets Help's, and the third button
    // moves by the same amount. With 219, Cancel takes Help's left edge and OK stays.
    HWND d = row_dialog(130, true);
    const RECT help = at(d, QXDLG_HELPBUTTON), third0 = at(d, 3), cancel0 = at(d, IDCANCEL);
    SETHELPBUTTONS(d);
    EXPECT_EQ(at(d, IDCANCEL).right, help.right);
    EXPECT_EQ(at(d, 3).left - third0.left, help.right - cancel0.right);
    HWND e = row_dialog(219);
    const RECT help_e = at(e, QXDLG_HELPBUTTON), ok_e = at(e, IDOK);
    SETHELPBUTTONS(e);
    EXPECT_EQ(at(e, IDCANCEL).left, help_e.left);
    EXPECT_EQ(at(e, IDOK).left, ok_e.left);
}

TEST_F(HelpButtonTest, HelpButtonModeKeepsTheButtonsAndDialogsWithoutHelpAreLeftAlone) {
    // In help-button mode, DLGPOSITION returns 1 and leaves Help visible and OK in place. A dialog
    // without a Help button gives 0.
    SETHELPBUTTONMODE(main_, 1);
    HWND d = row_dialog(100);
    const RECT ok0 = at(d, IDOK);
    EXPECT_EQ(DLGPOSITION(d, main_, 0, 0, 0), 1);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, QXDLG_HELPBUTTON)));
    EXPECT_EQ(at(d, IDOK).left, ok0.left);
    HWND plain = make_dialog(main_, {item(IDOK, "BUTTON", "OK", 0, 20, 96, 40, 14)});
    EXPECT_EQ(SETHELPBUTTONS(plain), 0);
    // Help id 243 keeps its own handling of the Help button.
    HWND own = row_dialog(243);
    SETHELPBUTTONS(own);
    SendMessage(own, WM_COMMAND, QXDLG_HELPBUTTON, 0);
    drain();
    EXPECT_TRUE(seen(WM_KEYDOWN).empty());
}

class TaskMapTest : public HelpTest {
protected:
    HWND open_map() {
        QXHELP(main_, QXHELP_TASKMAP);
        // The map is found by its window title.
        HWND map = FindWindow(nullptr, "QuaxelSteps");
        EXPECT_NE(map, nullptr);
        return map;
    }
    // A point inside panel i (1 to 6) in screen coordinates: the panels lie
    // in two columns of three under the header.
    POINT panel_point(HWND map, int i) {
        // With the check box top 500 pixels below the client origin, each row takes 500 / 5 = 100
        // pixels. Panel 2 is in row 1, so y = 500 - 2 × 100 + 10 = 310, and x is the middle of the
        // left column.
        RECT check{};
        GetWindowRect(GetDlgItem(map, 114), &check);
        RECT client{};
        GetClientRect(map, &client);
        POINT origin{0, 0};
        ClientToScreen(map, &origin);
        const int half = client.right / 2;
        const int panels_bottom = check.top - origin.y;  // the check box row lies under the panels
        const int row = (i - 1) % 3;
        // Each row is a third of the panel area, which ends a margin above the row.
        const int y = panels_bottom - (3 - row) * (panels_bottom / 5) + 10;
        return POINT{origin.x + (i <= 3 ? half / 2 : half + half / 2), origin.y + y};
    }
};

TEST_F(TaskMapTest, MapLooksAsItShould) {
    HWND map = open_map();
    ASSERT_NE(map, nullptr);
    // Paints at once so that the golden comparison sees the finished map; the startup check box
    // 114 starts checked.
    paint_now(map);
    RECT r{};
    GetWindowRect(map, &r);
    EXPECT_TRUE(matches_golden(r, "task-map"));
    EXPECT_TRUE(IsDlgButtonChecked(map, 114));
    // A second request brings the same map to the top.
    QXHELP(main_, QXHELP_TASKMAP);
    EXPECT_EQ(FindWindow(nullptr, "QuaxelSteps"), map);
    DestroyWindow(map);
}

TEST_F(TaskMapTest, UncheckingDisplayOnStartupWritesTheSettingAtOnce) {
    HWND map = open_map();
    ASSERT_NE(map, nullptr);
    RECT r{};
    GetWindowRect(GetDlgItem(map, 114), &r);
    // The click is scheduled, and run_input replays it. GETPROFI then reads 0 while the map is
    // still open, so the setting was written when the box was clicked.
    headless::click_at(3000, r.left + 5, (r.top + r.bottom) / 2);
    run_input();
    EXPECT_FALSE(IsDlgButtonChecked(map, 114));
    EXPECT_EQ(GETPROFI(1520, 1696, 1), 0);
    EXPECT_TRUE(IsWindow(map));
    // Close ends the map.
    SendMessage(map, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(map));
    // The next map shows the setting.
    map = open_map();
    EXPECT_FALSE(IsDlgButtonChecked(map, 114));
    DestroyWindow(map);
}

TEST_F(TaskMapTest, PanelsOpenTheirTopicsAndCloseTheMap) {
    HWND map = open_map();
    ASSERT_NE(map, nullptr);
    const POINT p = panel_point(map, 2);
    // Hovering over a panel changes the cursor from the arrow. The click asks for context 917 on
    // behalf of the main window and closes the map.
    headless::mouse_at(3000, p.x, p.y);
    run_input();
    EXPECT_NE(headless::current_cursor(), LoadCursor(0, IDC_ARROW));
    headless::click_at(3100, p.x, p.y);
    run_input();
    auto r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].command, HELP_CONTEXT);
    EXPECT_EQ(r[0].data, 917u);
    EXPECT_EQ(r[0].window, main_);
    EXPECT_FALSE(IsWindow(map));
}

TEST_F(TaskMapTest, ActivationIsReportedToTheMainWindow) {
    HWND map = open_map();
    ASSERT_NE(map, nullptr);
    // Switching the activation away and back makes the map send QXWM_MODELESS twice: 0 when it
    // loses activation and its own handle when it regains it.
    SetActiveWindow(main_);
    SetActiveWindow(map);
    auto sent = seen(QXWM_MODELESS);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2].wp, 0u);
    EXPECT_EQ(sent.back().wp, reinterpret_cast<WPARAM>(map));
    DestroyWindow(map);
}

}  // namespace
