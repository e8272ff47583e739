// A picture of a dialog with each control kind, drawn headless.
#include "dlg_support.h"

namespace dlggold {
// Cuts the w by h rectangle at x, y out of a screen screen_w pixels wide and compares it with the
// named PNG, putting the reason for any mismatch in why.
bool compare_with_golden(const uint32_t* screen, int screen_w, int x, int y, int w, int h, const std::string& name,
                         std::string* why);
}

using namespace dlgtest;

// Puts each control in a visible state: "beta" selected, "red" chosen, the check box checked, the
// middle radio button on and the scroll thumb at 3 of 0 to 10. The dialog is then painted before
// its pixels are compared.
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
    // Each child is updated as well, so the controls are drawn on the screen before it is read.
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    RECT r;
    GetWindowRect(dlg, &r);
    std::string why;
    // The comparison indexes the screen by row and column without clipping, so the dialog must lie
    // fully on screen.
    ASSERT_GE(r.left, 0);
    ASSERT_GE(r.top, 0);
    ASSERT_LE(r.right, headless::screen_width());
    ASSERT_LE(r.bottom, headless::screen_height());
    EXPECT_TRUE(dlggold::compare_with_golden(headless::screen_pixels(), headless::screen_width(), r.left, r.top,
                                             r.right - r.left, r.bottom - r.top, "every-control", &why))
        << why;
}

namespace dlggold {
// These return and take drawing-layer handles as integers, so this file needs no drawing header.
uintptr_t solid_brush(uint32_t colorref);
void text_colour(uintptr_t dc, uint32_t colorref);
}

TEST_F(DlgTest, CtlColorAnswersPaintControlsAndTheDialog) {
    static uintptr_t red, blue;
    red = dlggold::solid_brush(RGB(255, 0, 0));
    blue = dlggold::solid_brush(RGB(0, 0, 255));
    std::vector<int> kinds;
    // For WM_CTLCOLOR, lp is the control being painted. The dialog itself gets the blue brush, and
    // a static gets yellow text on the red brush. Any other control returns FALSE and keeps the
    // default colours.
    extra() = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> BOOL {
        if (m != WM_CTLCOLOR) return m == WM_INITDIALOG;
        HWND c = reinterpret_cast<HWND>(lp);
        kinds.push_back(ctlcolor_kind(c));
        if (c == h) return BOOL(blue);
        if (ctlcolor_kind(c) == CTLCOLOR_STATIC) {
            dlggold::text_colour(wp, RGB(255, 255, 0));
            return BOOL(red);
        }
        return FALSE;
    };
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.x = 10, t.y = 10, t.cx = 100, t.cy = 60;
    t.items = {item(1, "STATIC", "", SS_LEFT, 10, 10, 40, 10)};
    HWND dlg = make(t);
    ASSERT_NE(dlg, nullptr);
    InvalidateRect(dlg, nullptr, TRUE);
    UpdateWindow(dlg);
    UpdateWindow(GetDlgItem(dlg, 1));
    RECT sr, dr;
    GetWindowRect(GetDlgItem(dlg, 1), &sr);
    GetWindowRect(dlg, &dr);
    const uint32_t* px = headless::screen_pixels();
    int w = headless::screen_width();
    // A COLORREF keeps red in its low byte, so RGB(255,0,0) reads as 0x0000FF and RGB(0,0,255) as
    // 0xFF0000. Both points sit 2 or 3 pixels inside an edge, on the static and on the dialog.
    EXPECT_EQ(px[size_t(sr.top + 2) * size_t(w) + size_t(sr.left + 2)] & 0xFFFFFF, 0x0000FFu);  // COLORREF red
    EXPECT_EQ(px[size_t(dr.bottom - 3) * size_t(w) + size_t(dr.right - 3)] & 0xFFFFFF, 0xFF0000u);  // COLORREF blue
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), CTLCOLOR_DLG), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), CTLCOLOR_STATIC), kinds.end());
}
