// Where items stand, the floating frame and grid, and sizing a floating bar
// by an edge with the mouse.
#include "bar_support.h"

namespace {

using namespace ibtest;

// Every test gets a frame; each test makes its own bars.
class LayoutTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        frame = make_frame();
    }
    // The rectangle of an item's control as place() gives it, used to compare offsets between
    // items.
    static RECT at(uintptr_t i) { return place(item(i)->window); }
    // A floating bar of n buttons at (300, 200), shown.
    uintptr_t floating_bar(int n) {
        RECT r{300, 200, 0, 0};
        uintptr_t b = make_bar(frame, "Float", ICONBAR_FLOATING, &r);
        for (int k = 1; k <= n; ++k) add_button(b, "B", uint16_t(100 + k), int16_t(k));
        SHOWICONBAR(b, 1);
        return b;
    }
    HWND frame = nullptr;
};

// On a top bar the first button sits at (4, 2), and each following order number moves 29 pixels
// right. Each missing number adds 6 pixels, so C, two missing numbers after B, is 29 + 2 * 6 away.
TEST_F(LayoutTest, ButtonsShareTheirLinesAndMissingNumbersLeaveGaps) {
    uintptr_t bar = make_bar(frame, "Top", ICONBAR_TOP);
    uintptr_t a = add_button(bar, "A", 1, 1), b = add_button(bar, "B", 2, 2), c = add_button(bar, "C", 5, 5);
    EXPECT_EQ(at(a).left, 4);
    EXPECT_EQ(at(a).top, 2);
    EXPECT_EQ(at(b).left - at(a).left, 29);
    // Numbers 3 and 4 are missing: 12 pixels more than after number 2.
    EXPECT_EQ(at(c).left - at(b).left, 29 + 12);
    // A left bar goes down its column.
    uintptr_t side = make_bar(frame, "Side", ICONBAR_LEFT);
    // On a left bar the first button sits at (0, 0), and each number moves 21 pixels down. E at 3
    // skips number 2, which adds 6.
    uintptr_t d = add_button(side, "D", 1, 1), e = add_button(side, "E", 2, 3);
    EXPECT_EQ(at(d).left, 0);
    EXPECT_EQ(at(d).top, 0);
    EXPECT_EQ(at(e).top, 21 + 6);
    EXPECT_EQ(at(e).left, 0);
}

// A 100-pixel combo at (4, 3) pushes the next button 103 pixels right, while that button stays at
// the buttons' top of 2.
TEST_F(LayoutTest, AComboBoxIsFollowedItsWidthAndThreePixelsOn) {
    uintptr_t bar = make_bar(frame, "Top", ICONBAR_TOP);
    uintptr_t c = add_combo(bar, "Files", 5195, 1, 100);
    uintptr_t b = add_button(bar, "B", 2, 2);
    EXPECT_EQ(at(c).left, 4);
    EXPECT_EQ(at(c).top, 3);  // combo boxes sit one pixel lower
    EXPECT_EQ(at(b).left - at(c).left, 103);
    EXPECT_EQ(at(b).top, 2);
}

// Five new buttons form one column of five rows, 36 pixels wide (2 * 3 + 29 + 1) and 122 high (6 +
// 5 * 21 + 10 + 1).
TEST_F(LayoutTest, ANewFloatingBarIsOneColumn) {
    uintptr_t bar = floating_bar(5);
    const ICONBARRECORD* r = record(bar);
    EXPECT_EQ(r->columns, 1);
    EXPECT_EQ(r->rows, 5);
    // f = g = 3, caption 10, menu box 14; the grid is 29 x 5 * 21.
    EXPECT_EQ(r->float_width, 2 * 3 + 29 + 1);
    EXPECT_EQ(r->float_height, 2 * 3 + 5 * 21 + 10 + 1);
    // The item area starts below the frame and the caption, at 13, and the menu box ends 17 pixels
    // in.
    EXPECT_EQ(r->item_area.top, 3 + 10);
    EXPECT_EQ(r->menu_box.right, 3 + 14);
    RECT wr{};
    GetWindowRect(window_of(bar), &wr);
    // The window sits one pixel up and left of the requested (300, 200).
    EXPECT_EQ(wr.left, 299);
    EXPECT_EQ(wr.top, 199);
    EXPECT_EQ(wr.right - wr.left, r->float_width);
    EXPECT_EQ(wr.bottom - wr.top, r->float_height);
    UpdateWindow(window_of(bar));
    // place() puts each button at x -1 and at y 10, 31, 52 and so on, one row of 21 pixels apart.
    int x = -1, y = 10;
    for (LISTNODE* n = r->items.first; n; n = n->next, y += 21) {
        const RECT p = place(static_cast<ICONBARITEM*>(list_node_data(n))->window);
        EXPECT_EQ(p.left, x);
        EXPECT_EQ(p.top, y);
    }
    // The first button's outer lines are the item area's.
    RECT b{};
    GetWindowRect(static_cast<ICONBARITEM*>(list_node_data(r->items.first))->window, &b);
    EXPECT_EQ(b.left - wr.left, r->item_area.left);
    EXPECT_EQ(b.top - wr.top, r->item_area.top);
}

// Rows are forced to 1 and columns to 0 before showing. The row then holds A, the combo with its
// padding, the 6-pixel gap for missing number 3, and B, 167 pixels in all, and the row width
// becomes the floating width.
TEST_F(LayoutTest, OneRowOfAFloatingBarHasItsGapsAndComboPadding) {
    RECT r{300, 200, 0, 0};
    uintptr_t bar = make_bar(frame, "Float", ICONBAR_FLOATING, &r);
    add_button(bar, "A", 1, 1);
    add_combo(bar, "C", 2, 2, 100);
    add_button(bar, "B", 3, 4);
    record(bar)->rows = 1;
    record(bar)->columns = 0;
    SHOWICONBAR(bar, 1);
    EXPECT_EQ(record(bar)->rows, 1);
    // 29 + (99 + 4) + 6 + 29
    EXPECT_EQ(record(bar)->item_area.right - record(bar)->item_area.left, 29 + 103 + 6 + 29);
    EXPECT_EQ(record(bar)->row_width, record(bar)->float_width);
}

// One edge drag, with the column and row counts that six buttons should snap to.
struct DragCase {
    int edge;  // HTRIGHT or HTBOTTOM
    int to;    // the window width or height the edge is dragged to
    int cols, rows;
};

class DragTest : public LayoutTest, public ::testing::WithParamInterface<DragCase> {};

// Six buttons in one column, 36 wide, dragged from 2 pixels inside an edge. Right edge to width
// 90: (90 - 6 + 31) / 29 = 3 columns of two rows. Width 91 gives 116 / 29 = 4 columns. Width 500
// gives 18, held to the six buttons, one row. Bottom edge to height 60: (60 - 6 + 22 - 10 - 3) /
// 21 = 3 rows of two columns. Height 20 gives one row of six.
TEST_P(DragTest, DraggingAnEdgeSnapsToTheGrid) {
    const DragCase dc = GetParam();
    uintptr_t bar = floating_bar(6);
    HWND w = window_of(bar);
    RECT wr{};
    GetWindowRect(w, &wr);
    ASSERT_EQ(wr.right - wr.left, 36);
    POINT from, to;
    if (dc.edge == HTRIGHT) {
        from = {wr.right - 2, (wr.top + wr.bottom) / 2};
        to = {wr.left + dc.to, from.y + 3};
    } else {
        from = {(wr.left + wr.right) / 2, wr.bottom - 2};
        to = {from.x, wr.top + dc.to};
    }
    // The start point must hit-test as the edge under test.
    ASSERT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(WORD(from.x), WORD(from.y))), dc.edge);
    uint32_t t = kStart + 10;
    // A press, a midway move, the end move and a release, 20 ms apart, are all fed in by
    // run_input.
    headless::button_at(t, 0, true, from.x, from.y);
    headless::mouse_at(t + 20, (from.x + to.x) / 2, (from.y + to.y) / 2);
    headless::mouse_at(t + 40, to.x, to.y);
    headless::button_at(t + 60, 0, false, to.x, to.y);
    run_input();
    const ICONBARRECORD* r = record(bar);
    EXPECT_EQ(r->columns, dc.cols);
    EXPECT_EQ(r->rows, dc.rows);
    GetWindowRect(w, &wr);
    // The top-left corner stays put while the size snaps to whole columns and rows.
    EXPECT_EQ(wr.left, 299);
    EXPECT_EQ(wr.top, 199);
    EXPECT_EQ(wr.right - wr.left, 2 * 3 + 29 * dc.cols + 1);
    EXPECT_EQ(wr.bottom - wr.top, 2 * 3 + 21 * dc.rows + 10 + 1);
    // After the release no edge is being sized, and the kept rectangle matches the window.
    EXPECT_EQ(r->sizing_edge, 0);
    RECT kept{};
    GETICONBARRECT(bar, &kept);
    EXPECT_EQ(kept, wr);
}

// (w - 2f + 31) / 29 columns while the right edge is dragged;
// (h - 2g + 22 - 10 - 3) / 21 rows for the bottom edge.
INSTANTIATE_TEST_SUITE_P(Edges, DragTest,
                         ::testing::Values(DragCase{HTRIGHT, 62, 3, 2}, DragCase{HTRIGHT, 76, 3, 2},
                                           DragCase{HTRIGHT, 90, 3, 2}, DragCase{HTRIGHT, 91, 4, 2},
                                           DragCase{HTRIGHT, 500, 6, 1}, DragCase{HTBOTTOM, 60, 2, 3},
                                           DragCase{HTBOTTOM, 20, 6, 1}));

TEST_F(LayoutTest, SettingTheRectangleOfAHiddenBarChoosesItsColumns) {
    RECT r{300, 200, 0, 0};
    uintptr_t bar = make_bar(frame, "Float", ICONBAR_FLOATING, &r);
    for (int k = 1; k <= 4; ++k) add_button(bar, "B", uint16_t(k), int16_t(k));
    RECT want{100, 120, 100 + 64, 120 + 80};
    // On a hidden bar, SETICONBARRECT returns 0, keeps the asked left and top, and picks the
    // column count from the width.
    EXPECT_EQ(SETICONBARRECT(bar, &want), 0);
    EXPECT_EQ(want.left, 100);
    EXPECT_EQ(want.top, 120);
    EXPECT_EQ(record(bar)->columns, 2);  // (64 - 6 + 27) / 29
    SHOWICONBAR(bar, 1);
    RECT now{};
    // Shown with two columns of two rows: 65 by 59 pixels.
    GetWindowRect(window_of(bar), &now);
    EXPECT_EQ(now.right - now.left, 2 * 3 + 2 * 29 + 1);
    EXPECT_EQ(now.bottom - now.top, 2 * 3 + 2 * 21 + 10 + 1);
    // Shown, a new size snaps at once.
    RECT wide{100, 120, 100 + 200, 120 + 40};
    // A width of 200 pixels would fit more than four columns, but there are only four buttons. The
    // passed rectangle is rewritten to the snapped width, 123.
    SETICONBARRECT(bar, &wide);
    EXPECT_EQ(record(bar)->columns, 4);
    EXPECT_EQ(wide.right - wide.left, 2 * 3 + 4 * 29 + 1);
}

}  // namespace

// A bar filled while its layout is held stands exactly as one whose items
// were placed one by one, whatever its kind, gaps, controls or insertions.
struct HeldCase {
    // The suffix of the test's name.
    const char* name;
    // The bar kind passed to make_bar; floating bars are asked for at (300, 200).
    uint16_t position;
    bool show_first;  // shown before it is filled
};

// fill builds the same bar with or without its layout held. It returns each item's rectangle plus
// the bar's window size, and it destroys the bar so that the second run starts afresh.
class HeldLayoutTest : public LayoutTest, public ::testing::WithParamInterface<HeldCase> {
protected:
    // Buttons with gaps, a combo box, an item put between two others and an
    // item that replaces one of the same number.
    std::vector<RECT> fill(bool hold) {
        const HeldCase& c = GetParam();
        RECT fr{300, 200, 0, 0};
        uintptr_t bar = make_bar(frame, hold ? "Held" : "Placed", c.position,
                                 c.position == ICONBAR_FLOATING ? &fr : nullptr);
        if (c.show_first) SHOWICONBAR(bar, 1);
        if (hold) {
            // Each hold call returns 1.
            EXPECT_EQ(HOLDICONBARLAYOUT(bar, 1), 1);
        }
        std::vector<uintptr_t> items;
        // Order numbers 2, 4 and so on up to 24 leave every odd number as a gap.
        for (int k = 1; k <= 12; ++k) items.push_back(add_button(bar, "B", uint16_t(100 + k), int16_t(k * 2)));
        // The combo takes number 30, after the buttons. M at 7 and R at 8 go between buttons, and
        // L with 0 is appended after the combo.
        items.push_back(add_combo(bar, "C", 5195, 30, 90));
        items.push_back(add_button(bar, "M", 200, 7));
        items.push_back(add_button(bar, "R", 201, 8));
        items.push_back(add_button(bar, "L", 202, 0));
        // X at 4 replaces the second button, and the call returns the replaced item's handle.
        EXPECT_EQ(add_button(bar, "X", 203, 4), items[1]);
        if (hold) {
            EXPECT_EQ(HOLDICONBARLAYOUT(bar, 0), 1);
        }
        // A bar not shown first is shown only after it is filled.
        if (!c.show_first) SHOWICONBAR(bar, 1);
        UpdateWindow(window_of(bar));
        std::vector<RECT> at;
        for (uintptr_t i : items) at.push_back(place(item(i)->window));
        RECT wr{};
        GetWindowRect(window_of(bar), &wr);
        // The last entry holds only the window size, so bars at different places can be compared.
        at.push_back(RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top});
        DESTROYICONBAR(bar);
        return at;
    }
};

TEST_P(HeldLayoutTest, ItemsStandWhereTheyWouldOneByOne) {
    const std::vector<RECT> placed = fill(false), held = fill(true);
    ASSERT_EQ(placed.size(), held.size());
    for (size_t k = 0; k < placed.size(); ++k) {
        // SCOPED_TRACE names the index of any rectangle that does not match.
        SCOPED_TRACE(k);
        EXPECT_EQ(held[k].left, placed[k].left);
        EXPECT_EQ(held[k].top, placed[k].top);
        EXPECT_EQ(held[k].right, placed[k].right);
        EXPECT_EQ(held[k].bottom, placed[k].bottom);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeldLayoutTest,
                         ::testing::Values(HeldCase{"Top", ICONBAR_TOP, false}, HeldCase{"Left", ICONBAR_LEFT, false},
                                           HeldCase{"Bottom", ICONBAR_BOTTOM, true},
                                           HeldCase{"Floating", ICONBAR_FLOATING, false},
                                           HeldCase{"FloatingShown", ICONBAR_FLOATING, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, AHeldBarIsPlacedBeforeItIsShownOrLosesAnItem) {
    uintptr_t bar = make_bar(frame, "Top", ICONBAR_TOP);
    HOLDICONBARLAYOUT(bar, 1);
    uintptr_t a = add_button(bar, "A", 1, 1), b = add_button(bar, "B", 2, 2), c = add_button(bar, "C", 3, 3);
    // While the layout is held, adding does not place items, so B is not yet 29 pixels past A.
    EXPECT_NE(at(b).left - at(a).left, 29);  // not placed yet
    REMOVEICONBARITEM(b);                     // the others stand where they were placed with it
    // Removing B places the bar as it stood with B: A at 4, and C two steps of 29 away.
    EXPECT_EQ(at(a).left, 4);
    EXPECT_EQ(at(c).left - at(a).left, 2 * 29);
    uintptr_t d = add_button(bar, "D", 4, 4);
    // Showing lays the bar out again without B. C ends up 29 + 6 = 35 pixels past A, and D follows
    // C by 29.
    SHOWICONBAR(bar, 1);
    EXPECT_EQ(at(c).left - at(a).left, 29 + 6);  // number 2 is now a gap
    EXPECT_EQ(at(d).left - at(c).left, 29);
    // Holding with a null bar handle returns 0.
    EXPECT_EQ(HOLDICONBARLAYOUT(0, 1), 0);
}
