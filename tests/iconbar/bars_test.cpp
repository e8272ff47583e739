// Icon bars: records, the frame's list, docking and the frame rectangle.
#include "bar_support.h"

namespace {

using namespace ibtest;

// Adds nothing to BarTest; it only groups the bar tests under their own name.
class BarsTest : public BarTest {};

TEST_F(BarsTest, NewestTopBarIsOutermostAndNeighboursShareTheirLines) {
    HWND f = make_frame();
    RECT client{};
    GetClientRect(f, &client);
    // The creation order is top, left, then top again, so the test can see that the newest top bar
    // goes outermost and not the first one created.
    uintptr_t older = make_bar(f, "Older", ICONBAR_TOP);
    uintptr_t left = make_bar(f, "Left", ICONBAR_LEFT);
    uintptr_t newer = make_bar(f, "Newer", ICONBAR_TOP);
    ASSERT_TRUE(older && left && newer);
    REPOSITIONICONBARS(f);
    const RECT n = place(window_of(newer)), l = place(window_of(left)), o = place(window_of(older));
    // One pixel beyond the client area on three sides, 26 high.
    EXPECT_EQ(n.left, -1);
    EXPECT_EQ(n.top, -1);
    EXPECT_EQ(n.right, client.right + 1);
    EXPECT_EQ(n.bottom - n.top, 26);
    // The left bar starts on the newest top bar's bottom line, the older top
    // bar on the left bar's right line.
    EXPECT_EQ(l.left, -1);
    // With n.top at -1 and a height of 26, n.bottom is 25, so the left bar starts at 24; its width
    // of 30 from -1 puts its right edge at 29, and the older top bar starts at 28.
    EXPECT_EQ(l.top, n.bottom - 1);
    EXPECT_EQ(l.bottom, client.bottom + 1);
    EXPECT_EQ(l.right - l.left, 30);
    EXPECT_EQ(o.left, l.right - 1);
    EXPECT_EQ(o.top, n.bottom - 1);
    EXPECT_EQ(o.right, client.right + 1);
    RECT free{};
    GETICONBARFRAMERECT(f, &free);
    // The free rectangle lies inside the bars' inner edges: the left bar's right edge, the older
    // top bar's bottom, and the client edges on the two sides without bars.
    EXPECT_EQ(free.left, l.right);
    EXPECT_EQ(free.top, o.bottom);
    EXPECT_EQ(free.right, client.right);
    EXPECT_EQ(free.bottom, client.bottom);
    EXPECT_EQ(GETICONBARPOSITION(left), ICONBAR_LEFT);
}

TEST_F(BarsTest, AWindowMarkedInTheFrameKeepsItsPlace) {
    HWND f = make_frame();
    RECT client{};
    GetClientRect(f, &client);
    // The static window fills the lowest 20 rows of the client area.
    HWND status = CreateWindow("static", "", WS_CHILD | WS_VISIBLE, 0, client.bottom - 20, client.right, 20,
                               f, nullptr, 0, nullptr);
    ASSERT_TRUE(status);
    SETWINDOWINFRAME(status, 1);
    uintptr_t bottom = make_bar(f, "Bottom", ICONBAR_BOTTOM);
    uintptr_t top = make_bar(f, "Top", ICONBAR_TOP);
    REPOSITIONICONBARS(f);
    const RECT s = place(status), b = place(window_of(bottom)), t = place(window_of(top));
    EXPECT_EQ(s.top, client.bottom - 20);
    EXPECT_EQ(s.bottom, client.bottom);
    // The bottom bar's lower line lies on the status window's first row.
    EXPECT_EQ(b.bottom, s.top + 1);
    EXPECT_EQ(b.bottom - b.top, 26);
    RECT free{};
    GETICONBARFRAMERECT(f, &free);
    // The free rectangle lies between the top bar's bottom and the bottom bar's top; the marked
    // window is outside it.
    EXPECT_EQ(free.top, t.bottom);
    EXPECT_EQ(free.bottom, b.top);
    // Unmarked, the window takes no room any more.
    SETWINDOWINFRAME(status, 0);
    REPOSITIONICONBARS(f);
    // Back to one pixel beyond the client area, as for a bar with nothing below it.
    EXPECT_EQ(place(window_of(bottom)).bottom, client.bottom + 1);
}

TEST_F(BarsTest, TheLastBarTakesTheFramesListWithIt) {
    HWND f = make_frame();
    EXPECT_EQ(FINDICONBAR(f, "Main"), 0u);
    uintptr_t a = make_bar(f, "Main", ICONBAR_TOP);
    uintptr_t b = make_bar(f, "Selection", ICONBAR_BOTTOM);
    // The frame's list of bars is kept in two window properties, QXV3listhi and QXV3listlo.
    EXPECT_TRUE(has_prop(f, "QXV3listhi"));
    EXPECT_TRUE(has_prop(f, "QXV3listlo"));
    EXPECT_EQ(FINDICONBAR(f, "main"), a);  // names compare without case
    EXPECT_EQ(FINDICONBAR(f, "Selection"), b);
    // A docked bar's window carries QXV3include; the floating bar in
    // RepositioningMakesTheWindowAndItsItemsAgain has none.
    EXPECT_TRUE(has_prop(window_of(a), "QXV3include"));
    EXPECT_EQ(DESTROYICONBAR(a), 1);
    // After the first bar is destroyed, the list stays because the second bar is still in it.
    EXPECT_TRUE(has_prop(f, "QXV3listlo"));
    EXPECT_EQ(FINDICONBAR(f, "Main"), 0u);
    HWND w = window_of(b);
    EXPECT_EQ(DESTROYICONBAR(b), 1);
    // Destroying a bar also destroys its window.
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(has_prop(f, "QXV3listhi"));
    EXPECT_FALSE(has_prop(f, "QXV3listlo"));
    EXPECT_EQ(FINDICONBAR(f, "Selection"), 0u);
    // A handle of a bar that is gone is refused.
    EXPECT_EQ(DESTROYICONBAR(b), 0);
    EXPECT_EQ(GETICONBARPOSITION(b), 0);
    EXPECT_EQ(SHOWICONBAR(b, 1), 0);
    EXPECT_EQ(DESTROYICONBAR(0), 0);
    EXPECT_EQ(DESTROYICONBAR(~uintptr_t(0x1234)), 0);  // an address without a segment
}

TEST_F(BarsTest, DestroyIconBarsEmptiesTheFrame) {
    HWND f = make_frame();
    make_bar(f, "One", ICONBAR_TOP);
    make_bar(f, "Two", ICONBAR_LEFT);
    // Only the left and top of the floating rectangle are set.
    RECT r{300, 300, 0, 0};
    make_bar(f, "Three", ICONBAR_FLOATING, &r);
    // DESTROYICONBARS returns 1, and afterwards the frame has no list property and no child window
    // at all.
    EXPECT_EQ(DESTROYICONBARS(f), 1);
    EXPECT_FALSE(has_prop(f, "QXV3listlo"));
    EXPECT_EQ(GetWindow(f, GW_CHILD), nullptr);
}

TEST_F(BarsTest, AnMdiChildNeverFloats) {
    HWND f = make_frame();
    CLIENTCREATESTRUCT ccs;
    ccs.idFirstChild = 5144;
    RECT c{};
    GetClientRect(f, &c);
    HWND client = CreateWindow("mdiclient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, c.right,
                               c.bottom, f, nullptr, 0, &ccs);
    ASSERT_TRUE(client);
    MDICREATESTRUCT mcs;
    mcs.szClass = "IBTestChild";
    mcs.szTitle = "Child";
    mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
    // WM_MDICREATE returns the new child's handle in its LRESULT.
    HWND child = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    ASSERT_TRUE(child);
    RECT r{200, 200, 0, 0};
    uintptr_t bar = make_bar(child, "Form", ICONBAR_FLOATING, &r);
    ASSERT_TRUE(bar);
    // A floating bar asked for on an MDI child is docked at the top of that child instead.
    EXPECT_EQ(GETICONBARPOSITION(bar), ICONBAR_TOP);
    EXPECT_EQ(GetParent(window_of(bar)), child);
    EXPECT_TRUE(record(bar)->flags_b & IBB_MDICHILD);
    HWND before = window_of(bar);
    // Asking again to float neither changes the position nor makes a new window, unlike the move
    // to the left in the next test.
    REPOSITIONICONBAR(bar, ICONBAR_FLOATING);
    EXPECT_EQ(GETICONBARPOSITION(bar), ICONBAR_TOP);
    EXPECT_EQ(window_of(bar), before);
    // Setting a floating rectangle is refused with -1 on this bar.
    EXPECT_EQ(SETICONBARRECT(bar, &r), -1);
    DESTROYICONBARS(child);
}

TEST_F(BarsTest, RepositioningMakesTheWindowAndItsItemsAgain) {
    HWND f = make_frame();
    uintptr_t bar = make_bar(f, "Main", ICONBAR_TOP);
    uintptr_t a = add_button(bar, "A", 5009, 1);
    uintptr_t b = add_button(bar, "B", 5010, 2);
    // The button is disabled before the move so the test can see that the enabled state is carried
    // over to the new window.
    ENABLEICONBARITEM(b, 0);
    SHOWICONBAR(bar, 1);
    HWND old = window_of(bar);
    // Moving the bar to another side destroys its window and makes a new one; visibility, the
    // items' parent and their enabled state carry over.
    REPOSITIONICONBAR(bar, ICONBAR_LEFT);
    EXPECT_FALSE(IsWindow(old));
    HWND w = window_of(bar);
    ASSERT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(record(bar)->dock_position, ICONBAR_LEFT);
    EXPECT_EQ(GetParent(item(a)->window), w);
    EXPECT_FALSE(IsWindowEnabled(item(b)->window));
    UpdateWindow(w);  // the items are laid out before the bar is painted
    EXPECT_EQ(place(item(a)->window).top, 0);
    EXPECT_EQ(place(item(b)->window).top, 21);
    RECT client{};
    GetClientRect(f, &client);
    EXPECT_EQ(place(w).bottom, client.bottom + 1);
    // Floating without a rectangle of its own: where the window was.
    RECT was{};
    GetWindowRect(w, &was);
    REPOSITIONICONBAR(bar, ICONBAR_FLOATING);
    EXPECT_EQ(GETICONBARPOSITION(bar), ICONBAR_FLOATING);
    // dock_position still says left while the bar floats, so it keeps the last side the bar was
    // docked at.
    EXPECT_EQ(record(bar)->dock_position, ICONBAR_LEFT);
    RECT now{};
    GETICONBARRECT(bar, &now);
    // The floating rectangle is the old window's screen rectangle moved one pixel up and one pixel
    // to the left.
    EXPECT_EQ(now.left, was.left - 1);
    EXPECT_EQ(now.top, was.top - 1);
    EXPECT_FALSE(has_prop(window_of(bar), "QXV3include"));
    // 0 for this floating bar.
    EXPECT_EQ(GETICONBARSAMEWIDTH(bar), 0);
}

}  // namespace
