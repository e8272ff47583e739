// The dialog manager: creation from a template with every control kind,
// Tab and arrow navigation, groups, mnemonics, the default button, Enter and
// Escape, modal dialogs and the item helpers.
#include "dlg_support.h"

using namespace dlgtest;

TEST_F(DlgTest, TemplateMakesEveryControlInTabOrder) {
    HWND dlg = make(all_controls());
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(dlg));
    char cls[32];
    const std::pair<int, const char*> kinds[] = {{kLabel, "STATIC"},   {kName, "EDIT"},     {kGroup, "BUTTON"},
                                                 {kList, "LISTBOX"},   {kCombo, "COMBOBOX"}, {kScroll, "SCROLLBAR"}};
    for (auto& [id, name] : kinds) {
        HWND c = GetDlgItem(dlg, id);
        ASSERT_NE(c, nullptr) << id;
        GetClassName(c, cls, sizeof cls);
        EXPECT_STREQ(cls, name);
    }
    // The first tab stop has the focus, its text selected.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
    EXPECT_EQ(SendDlgItemMessage(dlg, kName, EM_GETSEL, 0, 0), LRESULT(MAKELONG(0, 5)));
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), LRESULT(MAKELONG(IDOK, DC_HASDEFID)));
    // Children come in template order.
    EXPECT_EQ(GetWindow(dlg, GW_CHILD), GetDlgItem(dlg, kLabel));
    EXPECT_EQ(GetWindow(GetDlgItem(dlg, kLabel), GW_HWNDNEXT), GetDlgItem(dlg, kName));
}

TEST_F(DlgTest, TabAndShiftTabVisitTheTabStops) {
    HWND dlg = make(all_controls());
    const int forward[] = {kRadio1, kCheck, kList, kCombo, kScroll, kMulti, IDOK, IDCANCEL, kName};
    for (int id : forward) {
        press(VK_TAB);
        pump(dlg);
        HWND f = GetFocus();
        HWND want = GetDlgItem(dlg, id);
        EXPECT_TRUE(f == want || GetParent(f) == want) << id;
    }
    shift_press(VK_TAB);
    pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
}

TEST_F(DlgTest, ArrowsMoveInsideTheRadioGroupAndCheck) {
    HWND dlg = make(all_controls());
    press(VK_TAB);  // to Alpha
    pump(dlg);
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg, kRadio1));
    press(VK_DOWN);
    pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio2));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio2), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), 0u);
    press(VK_DOWN);
    press(VK_DOWN);  // wraps inside the group
    pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio1));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio3), 0u);
    press(VK_UP);
    pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio3));
    // Passed once on the way round and chosen now.
    EXPECT_EQ(codes_of(kRadio3), (std::vector<int>{int(BN_CLICKED), int(BN_CLICKED)}));
}

TEST_F(DlgTest, MnemonicsFocusAndClick) {
    HWND dlg = make(all_controls());
    alt_press('C');  // the check box: focus and toggle
    pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kCheck));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), 1u);
    press('G');  // a button has the focus: a plain letter is a mnemonic
    pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio3));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio3), 1u);
    alt_press('N');  // a label sends the focus to the control after it
    pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
    press('X');  // the edit takes plain letters itself
    pump(dlg);
    char buf[32];
    GetDlgItemText(dlg, kName, buf, sizeof buf);
    EXPECT_STREQ(buf, "x");
}

TEST_F(DlgTest, EnterPressesTheDefaultAndEscapeCancels) {
    HWND dlg = make(all_controls());
    press(VK_RETURN);
    pump(dlg);
    EXPECT_EQ(codes_of(IDOK), (std::vector<int>{int(BN_CLICKED)}));
    // A focused push button becomes the default for the moment.
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
    EXPECT_EQ(SendDlgItemMessage(dlg, IDCANCEL, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(SendDlgItemMessage(dlg, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON, DLGC_UNDEFPUSHBUTTON);
    press(VK_RETURN);
    pump(dlg);
    EXPECT_EQ(codes_of(IDCANCEL).size(), 1u);
    // Back on the edit, the template's default is drawn as default again.
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kName)), TRUE);
    EXPECT_EQ(SendDlgItemMessage(dlg, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
    press(VK_ESCAPE);
    pump(dlg);
    EXPECT_EQ(codes_of(IDCANCEL).size(), 2u);
    // DM_SETDEFID changes the button Enter presses.
    SendMessage(dlg, DM_SETDEFID, IDCANCEL, 0);
    press(VK_RETURN);
    pump(dlg);
    EXPECT_EQ(codes_of(IDCANCEL).size(), 3u);
    EXPECT_EQ(codes_of(IDOK).size(), 1u);
}

TEST_F(DlgTest, ModalDialogEndsThroughItsProcedure) {
    extra() = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> BOOL {
        if (m == WM_INITDIALOG) {
            SetDlgItemInt(h, kName, UINT(lp), TRUE);
            return TRUE;
        }
        if (m == WM_COMMAND && LOWORD(wp) == IDOK) {
            BOOL ok = FALSE;
            int v = int(GetDlgItemInt(h, kName, &ok, TRUE));
            EndDialog(h, ok ? v : -2);
            return TRUE;
        }
        if (m == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
            EndDialog(h, 0);
            return TRUE;
        }
        return FALSE;
    };
    // The edit has the focus with "-12" selected: typing 7 replaces it.
    press('7');
    press(VK_RETURN);
    std::vector<uint8_t> bytes = build_dialog_template(all_controls());
    int r = DialogBoxIndirectParam(0, bytes.data(), nullptr, record_proc, LPARAM(-12));
    EXPECT_EQ(r, 7);
    // With no input left to come, a modal dialog is cancelled.
    EXPECT_EQ(DialogBoxIndirectParam(0, bytes.data(), nullptr, record_proc, 5), 0);
    EXPECT_EQ(FindWindow("DIALOG", nullptr), nullptr);
    // A procedure that does not end on Cancel is ended with IDCANCEL.
    extra() = [](HWND, UINT m, WPARAM, LPARAM) -> BOOL { return m == WM_INITDIALOG; };
    EXPECT_EQ(DialogBoxIndirectParam(0, bytes.data(), nullptr, record_proc, 0), IDCANCEL);
    // A quit ends the dialog and stays for the program's own loop.
    PostQuitMessage(3);
    EXPECT_EQ(DialogBoxIndirectParam(0, bytes.data(), nullptr, record_proc, 0), 0);
    MSG m;
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(DlgTest, ModalDialogDisablesItsOwner) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "DlgOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("DlgOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                              0, nullptr);
    bool was_disabled = false;
    extra() = [&](HWND h, UINT m, WPARAM wp, LPARAM) -> BOOL {
        if (m == WM_INITDIALOG) return TRUE;
        if (m == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
            was_disabled = !IsWindowEnabled(owner);
            EndDialog(h, 3);
            return TRUE;
        }
        return FALSE;
    };
    press(VK_ESCAPE);
    EXPECT_EQ(DialogBoxTemplate(0, all_controls(), owner, record_proc, 0), 3);
    EXPECT_TRUE(was_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// A control that is disabled while it has the focus passes it on: the
// dialog keeps its keyboard (Tab, Escape, mnemonics).
TEST_F(DlgTest, DisablingTheFocusedControlKeepsTheKeyboardInTheDialog) {
    HWND dlg = make(all_controls());
    SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
    EnableWindow(GetDlgItem(dlg, IDOK), FALSE);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
    press(VK_ESCAPE);
    pump(dlg);
    EXPECT_EQ(codes_of(IDCANCEL), (std::vector<int>{int(BN_CLICKED)}));
    // The last control the Tab order has: the focus goes round to the first.
    EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
    alt_press('C');
    pump(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), 1u);
}

// A window that goes away gives the activation back to the one the user
// came from, not to its owner.
TEST_F(DlgTest, AClosedWindowGivesTheActivationBackToWhereTheUserCameFrom) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "DlgOwner";
    RegisterClass(&wc);
    HWND frame = CreateWindow("DlgOwner", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                              nullptr, 0, nullptr);
    HWND editor = CreateWindow("DlgOwner", "editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, frame,
                               nullptr, 0, nullptr);
    HWND other = CreateWindow("DlgOwner", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, frame,
                              nullptr, 0, nullptr);
    SetActiveWindow(editor);
    HWND dlg = make(all_controls(), frame);
    ASSERT_EQ(GetActiveWindow(), dlg);
    DestroyWindow(dlg);
    EXPECT_EQ(GetActiveWindow(), editor);
    // One the user came from that is gone since: the owner.
    SetActiveWindow(other);
    dlg = make(all_controls(), frame);
    DestroyWindow(other);
    DestroyWindow(dlg);
    EXPECT_EQ(GetActiveWindow(), frame);
}

TEST_F(DlgTest, ItemHelpers) {
    HWND dlg = make(all_controls());
    struct {
        const char* text;
        BOOL is_signed;
        BOOL ok;
        UINT value;
    } cases[] = {{"42", FALSE, TRUE, 42},   {" -5 ", TRUE, TRUE, UINT(-5)}, {"-5", FALSE, FALSE, 0},
                 {"70000", FALSE, FALSE, 0}, {"12a", TRUE, FALSE, 0},      {"", TRUE, FALSE, 0}};
    for (auto& c : cases) {
        SetDlgItemText(dlg, kName, c.text);
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(dlg, kName, &ok, c.is_signed), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    CheckRadioButton(dlg, kRadio1, kRadio3, kRadio2);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio2), 1u);
    CheckDlgButton(dlg, kCheck, 1);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), 1u);
    RECT r{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(dlg, &r));
    DWORD bu = 0;
    EXPECT_GT(r.right, r.left);
    EXPECT_EQ(r.bottom - r.top, r.top);  // 8 units are one character height
    (void)bu;
    EXPECT_EQ(SendDlgItemMessage(dlg, 999, WM_GETTEXTLENGTH, 0, 0), 0);
}
