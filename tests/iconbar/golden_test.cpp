// What bars and tips look like: docked bars with a combo box, a floating bar
// with buttons in their states, and a tip.
#include "bar_support.h"

namespace {

using namespace ibtest;

// Adds nothing to BarTest; each test below builds its bars, lets them paint, then compares a
// screen rectangle with a stored picture chosen by name.
class GoldenTest : public BarTest {};

// Two docked bars. The top one holds a combo box showing ORDERS.QXF, picked by the prefix ORDERS,
// a selected Table button and a disabled Print button. REPOSITIONICONBARS lays both bars out in
// the frame before the whole frame window is compared.
TEST_F(GoldenTest, DockedBarsWithAComboBox) {
    HWND f = make_frame(40, 40, 420, 220);
    uintptr_t top = make_bar(f, "Main", ICONBAR_TOP);
    add_button(top, "Open", 5009, 1, 0, 0, 15456);
    add_button(top, "Form", 5010, 2, 0, 0, 15457);
    uintptr_t files = add_combo(top, "Files", 5195, 3, 100);
    uintptr_t sel = add_button(top, "Table", 5061, 5, 0, 0, 15296);
    uintptr_t off = add_button(top, "Print", 5030, 6, 0, 0, 15465);
    SENDICONBARMESSAGE(top, files, 0, QXIB_ADDSTRING, reinterpret_cast<LPARAM>("ORDERS.QXF"));
    SENDICONBARMESSAGE(top, files, 0, QXIB_SELECTSTRING, reinterpret_cast<LPARAM>("ORDERS"));
    SELECTICONBARITEM(sel, 1);
    ENABLEICONBARITEM(off, 0);
    uintptr_t left = make_bar(f, "Select", ICONBAR_LEFT);
    // Four buttons with commands 5166 to 5169 and order numbers 1 to 4.
    for (int k = 0; k < 4; ++k) add_button(left, "Nav", uint16_t(5166 + k), int16_t(k + 1), 0, 0, 15330 + k);
    SHOWICONBAR(top, 1);
    SHOWICONBAR(left, 1);
    REPOSITIONICONBARS(f);
    drain();
    RECT wr{};
    GetWindowRect(f, &wr);
    EXPECT_TRUE(matches_golden(wr, "docked"));
}

TEST_F(GoldenTest, AFloatingBar) {
    HWND f = make_frame(40, 40, 300, 200);
    RECT at{120, 110, 0, 0};
    uintptr_t bar = make_bar(f, "Float", ICONBAR_FLOATING, &at);
    for (int k = 0; k < 6; ++k) add_button(bar, "B", uint16_t(5164 + k), int16_t(k + 1), 0, 0, 15328 + k);
    SELECTICONBARITEM(FINDICONBARITEM(bar, nullptr, 5166), 1);
    ENABLEICONBARITEM(FINDICONBARITEM(bar, nullptr, 5169), 0);
    // Set on the record before SHOWICONBAR, so the six buttons are laid out as three columns of
    // two rows and the window is 2 * 3 + 3 * 29 + 1 = 94 pixels wide.
    record(bar)->columns = 3;
    SHOWICONBAR(bar, 1);
    UpdateWindow(f);
    UpdateWindow(window_of(bar));
    RECT wr{};
    GetWindowRect(window_of(bar), &wr);
    EXPECT_EQ(wr.right - wr.left, 2 * 3 + 3 * 29 + 1);
    // Four more pixels on each side bring the bar's outer edge into the picture.
    InflateRect(&wr, 4, 4);
    EXPECT_TRUE(matches_golden(wr, "floating"));
}

TEST_F(GoldenTest, ATip) {
    HWND f = make_frame(40, 40, 300, 160);
    uintptr_t bar = make_bar(f, "Main", ICONBAR_TOP);
    uintptr_t open = add_button(bar, "Open", 5009, 1, 5009, 0, 15456);
    SHOWICONBAR(bar, 1);
    UpdateWindow(f);
    // The tip window is made after the bar is shown. The pointer then rests on the Open button's
    // centre, and one second of run time passes before the tip must be visible.
    logs().tip = CREATETIPSWINDOW(f);
    const POINT p = centre(item(open)->window);
    headless::mouse_at(kStart + 10, p.x, p.y);
    run_input();
    run_for(1000);
    ASSERT_TRUE(IsWindowVisible(logs().tip));
    RECT wr{};
    GetWindowRect(f, &wr);
    // Only the top 90 pixels of the frame are compared.
    wr.bottom = wr.top + 90;
    EXPECT_TRUE(matches_golden(wr, "tip"));
}

}  // namespace
