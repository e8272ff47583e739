// A picture of a dialog with each control kind, drawn headless.
#include "dlg_support.h"

namespace dlggold {
bool compare_with_golden(const uint32_t* screen, int screen_w, int x, int y, int w, int h, const std::string& name,
                         std::string* why);
}

using namespace dlgtest;

TEST_F(DlgTest, GoldenDialogWithEveryControl) {
    HWND dlg = make(all_controls());
    ASSERT_NE(dlg, nullptr);
    HWND lb = GetDlgItem(dlg, kList);
    for (const char* s : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"})
        SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(lb, LB_SETCURSEL, 1, 0);
    HWND cb = GetDlgItem(dlg, kCombo);
    for (const char* s : {"red", "green"}) SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(cb, CB_SETCURSEL, 0, 0);
    CheckDlgButton(dlg, kCheck, 1);
    CheckRadioButton(dlg, kRadio1, kRadio3, kRadio2);
    HWND sb = GetDlgItem(dlg, kScroll);
    SendMessage(sb, SBM_SETRANGE, 0, 10);
    SendMessage(sb, SBM_SETPOS, 3, TRUE);
    InvalidateRect(dlg, nullptr, TRUE);
    UpdateWindow(dlg);
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    RECT r;
    GetWindowRect(dlg, &r);
    std::string why;
    ASSERT_GE(r.left, 0);
    ASSERT_GE(r.top, 0);
    ASSERT_LE(r.right, headless::screen_width());
    ASSERT_LE(r.bottom, headless::screen_height());
    EXPECT_TRUE(dlggold::compare_with_golden(headless::screen_pixels(), headless::screen_width(), r.left, r.top,
                                             r.right - r.left, r.bottom - r.top, "every-control", &why))
        << why;
}
