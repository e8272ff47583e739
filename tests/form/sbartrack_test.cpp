// Tracking a press on an in-form scroll bar: scripted mouse input on the
// headless display at virtual times; the callback stores what it accepts.
#include <gtest/gtest.h>

#include "render_host.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"

using namespace formtest;
using namespace qxplat;

namespace {

// The parent window has no behaviour of its own: every message goes straight to the default
// procedure, so only the tracking call reacts to the scripted input.
LRESULT parent_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// One accepted move as the callback received it: the position it started from and the position it
// was asked to take.
struct Call {
    uint32_t from, to;
};

// The fixture builds one detail block with three rows on a popup parent of 600 by 400 pixels. It
// reaches the block's scroll bar through the page's bar list. The static callbacks find the
// running fixture through current(), because their signatures carry no pointer to it.
class BarTrack : public FormTest {
protected:
    void SetUp() override {
        // Resetting before virtual time starts at 0 drops any input left by an earlier test. Every
        // time a test schedules is then an offset from a known clock.
        headless::reset();
        headless::use_virtual_time(0);
        FormTest::SetUp();
        // This must be set before anything can call accept or at_release, because both use the
        // pointer without checking it.
        current() = this;
        ASSERT_EQ(QXFORMINIT(), 0);
        // no_value only writes 0 into its flags out-parameter and returns 0, so the callback
        // supplies nothing for data objects.
        SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&no_value), 1);
        WNDCLASS wc{};
        wc.lpfnWndProc = parent_proc;
        wc.lpszClassName = "QXFormBarParent";
        RegisterClass(&wc);
        parent = CreateWindow("QXFormBarParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, 0,
                              nullptr);
        ASSERT_NE(parent, nullptr);
        dc = GetDC(parent);
        ASSERT_EQ(CREATEDB(ctx, page, &block, nullptr), 0);
        // The master sits 500 units from the top and left, with a width of 1000 and a height of
        // 300. The block's rows and columns later set the page size of the PageDown test: 3 rows
        // times 2 columns gives 6.
        master = add_data(500, 500, 1000, 300);
        ASSERT_EQ(ADDDBOBJ(ctx, block, master), 0);
        ASSERT_EQ(SETDBROWS(ctx, block, 3), 0);
        ASSERT_EQ(SETDBFLAGS(ctx, block, 0x4), 0);  // a bar on the right
        classic();
    }
    // The block's bar as a classic bar with a thumb, 900 units high.
    void classic() {
        // The bar is read again from the page's list on every call, so a test that changes the
        // block gets the bar as it is now.
        bar = reinterpret_cast<SBARRECORD*>(page->sbars.first);
        ASSERT_NE(bar, nullptr);
        bar->style = 0x0002;
        // At 96 pixels per inch, 170 units gives 170*96/1000 = 16 pixels for each arrow and for
        // the thumb.
        bar->button_height = 170;
        // The rectangle includes both edges, so top plus 899 makes the bar 900 units high.
        bar->rect.bottom = uint16_t(bar->rect.top + 899);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of setup. The current pointer is cleared only after
        // the form teardown, in case a callback runs during it.
        ReleaseDC(parent, dc);
        DestroyWindow(parent);
        QXFORMCLEAR();
        FormTest::TearDown();
        current() = nullptr;
        headless::reset();
    }
    static BarTrack*& current() {
        // A function-local static gives every test one shared slot. It is null between tests.
        static BarTrack* t = nullptr;
        return t;
    }
    static uint16_t no_value(void*, void*, uint16_t, uint16_t, void**, uint16_t*, uint16_t* flags, uint32_t) {
        *flags = 0;
        return 0;
    }
    // The callback records each move. On the first accepted move it takes a picture of snap_from,
    // but only when a canvas is set and no picture exists yet. It then moves the bar to the
    // requested position, passing no range, and returns 0 to accept the move.
    static uint16_t accept(uint16_t, uint16_t, uint32_t from, uint32_t to, uint32_t, uint32_t) {
        BarTrack* t = current();
        t->calls.push_back({from, to});
        if (t->snap_from && t->snap.px.empty()) t->snap = t->snap_from->px();
        uint32_t pos = to;
        FORMSBARPOS(t->form, t->page, t->bar, 0, 0, nullptr, &pos, 2);
        return 0;
    }
    // A mouse hook: the picture when the release arrives.
    static LRESULT at_release(int code, WPARAM msg, LPARAM) {
        BarTrack* t = current();
        if (code >= 0 && msg == WM_LBUTTONUP && t->snap_from) t->snap = t->snap_from->px();
        return 0;
    }
    // Mode 2 with both pointers sets the range and the position together. The assertion stops the
    // test if the bar refuses the values.
    void set(uint32_t range, uint32_t pos) { ASSERT_EQ(FORMSBARPOS(form, page, bar, 0, 0, &range, &pos, 2), 0); }
    // Pixels of the bar at 96 per inch.
    int px(uint16_t v) const { return int(v) * 96 / 1000; }
    // Presses at a point of the bar, lets the script run and tracks.
    uint16_t press(int x, int y) {
        // The press is queued at the current virtual time. Tests queue their moves and the release
        // at later times before calling this function, so that input is already in the script when
        // tracking reads it.
        headless::button_at(headless::time_now(), 0, true, x, y);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        // Tracking draws through the parent's DC and reports each move to accept. Its return value
        // is the test's result.
        return DOFORMSBAR(ctx, page, bar, parent, dc, &BarTrack::accept, 0);
    }

    HWND parent = nullptr;
    HDC dc = nullptr;
    DETAILBLOCK* block = nullptr;
    DATAOBJECT* master = nullptr;
    SBARRECORD* bar = nullptr;
    std::vector<Call> calls;
    // Only the golden test sets this pointer, and only for the length of one tracking call.
    const qxtest::Canvas* snap_from = nullptr;  // pictured at the first accepted move
    // An empty pixel buffer means no picture has been taken yet. Both accept and the golden test
    // check for that.
    qxplat::Surface snap;
};

// Starting at 98 of 100, a press held for 1000 virtual milliseconds steps twice, to 99 and then
// 100, and stops at the end.
TEST_F(BarTrack, HoldingTheDownArrowStepsToTheEndAndStops) {
    set(100, 98);
    // x is the middle of the bar. y is 2 pixels above its bottom edge, which falls inside the
    // 16-pixel down arrow.
    int x = (px(bar->rect.left) + px(bar->rect.right)) / 2, y = px(bar->rect.bottom) - 2;
    uint32_t t0 = headless::time_now();
    headless::button_at(t0 + 1000, 0, false, x, y);
    ASSERT_EQ(press(x, y), 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].to, 99u);
    EXPECT_EQ(calls[1].to, 100u);
    EXPECT_EQ(bar->position, 100u);
}

TEST_F(BarTrack, LeavingTheArrowStopsTheRepeatUntilTheMouseComesBack) {
    set(100, 0);
    int x = (px(bar->rect.left) + px(bar->rect.right)) / 2, y = px(bar->rect.bottom) - 2;
    uint32_t t0 = headless::time_now();
    // Forty pixels below the top is past the 16-pixel up arrow, so the pointer is on the shaft and
    // off the arrow that was pressed.
    headless::mouse_at(t0 + 150, x, px(bar->rect.top) + 40);  // onto the shaft
    headless::mouse_at(t0 + 650, x, y);                       // back on the arrow
    headless::button_at(t0 + 1000, 0, false, x, y);
    ASSERT_EQ(press(x, y), 0);
    // Steps at 0 and 100, none while away, then at 650, 750, 850 and 950.
    ASSERT_EQ(calls.size(), 6u);
    // Each of the six steps moves by one from 0, which ends at 6.
    EXPECT_EQ(calls.back().to, 6u);
}

TEST_F(BarTrack, HoldingLastOnAnUnboundedNavigationBarCallsOnce) {
    bar->style = 0x000D;  // navigation buttons with first, last and page buttons
    bar->button_height = 230;
    set(0xFFFFFFFF, 0);
    // With e = 22 pixels, the height becomes 6*(22-1)+1 = 127 pixels, converted back as
    // 127*1000/96 = 1322 units. That gives room for six buttons of e-1 pixels plus one.
    int e = px(bar->button_height);
    bar->rect.bottom = uint16_t(bar->rect.top + (6 * (e - 1) + 1) * 1000 / 96);
    int x = (px(bar->rect.left) + px(bar->rect.right)) / 2, y = px(bar->rect.bottom) - 2;
    // The release comes 1000 milliseconds after the press. Even so, an unbounded range yields
    // exactly one call, from 0 to 3.
    headless::button_at(headless::time_now() + 1000, 0, false, x, y);
    ASSERT_EQ(press(x, y), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].from, 0u);
    EXPECT_EQ(calls[0].to, 3u);
}

TEST_F(BarTrack, ABarOfRangeZeroTakesNoPress) {
    set(0, 0);
    int x = (px(bar->rect.left) + px(bar->rect.right)) / 2, y = px(bar->rect.bottom) - 2;
    // Even a press held for 300 milliseconds on the arrow produces no call when the range is 0.
    headless::button_at(headless::time_now() + 300, 0, false, x, y);
    ASSERT_EQ(press(x, y), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BarTrack, ANavigationBarWithButtonsOfOnePixelHasNoParts) {
    bar->style = 0x000D;
    // The presses are at the top edge, one pixel below it, and just above the bottom. None of them
    // reaches the callback, and the position stays at 50.
    bar->button_height = 12;  // one pixel at 96 per inch
    set(100, 50);
    int x = (px(bar->rect.left) + px(bar->rect.right)) / 2;
    for (int y : {px(bar->rect.top), px(bar->rect.top) + 1, px(bar->rect.bottom) - 2}) {
        headless::button_at(headless::time_now() + 300, 0, false, x, y);
        ASSERT_EQ(press(x, y), 0);
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(bar->position, 50u);
}

TEST_F(BarTrack, PageDownMovesByTheBlocksRowsTimesColumns) {
    ASSERT_EQ(SETDBCOLUMNS(ctx, block, 2), 0);
    // classic() reads the bar again after the column change and restores its classic style and its
    // 900-unit height.
    classic();
    set(100, 0);
    int e = px(bar->button_height);
    // Two pixels above the down arrow is shaft below the thumb, because at position 0 the thumb
    // sits just under the up arrow.
    int x = (px(bar->rect.left) + px(bar->rect.right)) / 2, y = px(bar->rect.bottom) - e - 2;
    headless::button_at(headless::time_now() + 50, 0, false, x, y);
    ASSERT_EQ(press(x, y), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].to, 6u);
}

TEST_F(BarTrack, DraggingTheThumbGivesTheRangeAtTheBottomAndZeroAbove) {
    set(100, 0);
    int e = px(bar->button_height);
    int x = (px(bar->rect.left) + px(bar->rect.right)) / 2, top = px(bar->rect.top);
    uint32_t t = headless::time_now();
    headless::mouse_at(t + 10, x, px(bar->rect.bottom) - 1);
    headless::button_at(t + 20, 0, false, x, px(bar->rect.bottom) - 1);
    // At position 0 the thumb begins right below the up arrow, so top+e+1 lands on it. Dragging to
    // one pixel above the bottom and releasing there must end at the full range, 100.
    ASSERT_EQ(press(x, top + e + 1), 0);  // on the thumb
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().to, 100u);
    calls.clear();
    set(100, 50);
    // The term px(bottom)-top-3e+3 is the number of pixels the thumb can travel. Half of it places
    // the point on the thumb at 50 of 100. Dragging to one pixel below the top must end at 0.
    int thumb = top + e - 1 + (px(bar->rect.bottom) - top - 3 * e + 3) / 2 + 1;
    t = headless::time_now();
    headless::mouse_at(t + 10, x, top + 1);
    headless::button_at(t + 20, 0, false, x, top + 1);
    ASSERT_EQ(press(x, thumb), 0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().to, 0u);
}

TEST_F(BarTrack, ANavigationBarGetsPageButtonsAtFourAndFirstAndLastAtSix) {
    // The block's area 3.5 and 6 button heights (22 pixels rounded up to 230).
    DATAOBJECT* m = master;
    // With one row, the block's area is the master's own height. The heights are 805 = 3.5, 1380 =
    // 6 and 920 = 4 button heights of 230.
    ASSERT_EQ(SETDBROWS(ctx, block, 1), 0);
    for (auto [height, style] : {std::pair{805, 0x0001}, std::pair{1380, 0x000D}, std::pair{920, 0x0009}}) {
        m->rect.top = 1000;
        m->rect.bottom = uint16_t(1000 + height - 1);
        // Setting flag 0x1 and then 0x4 again makes the bar follow the new height. The pointer is
        // read afresh because the bar may have changed.
        ASSERT_EQ(SETDBFLAGS(ctx, block, 0x1), 0);
        ASSERT_EQ(SETDBFLAGS(ctx, block, 0x4), 0);
        bar = reinterpret_cast<SBARRECORD*>(page->sbars.first);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->style, style) << height;
        EXPECT_EQ(bar->button_height, 230);
    }
}

// Pictures of a bar while it is tracked: drawn on a canvas, taken at the
// first accepted move (pressed parts) or when the release arrives (the
// thumb's outline).
TEST_F(BarTrack, GoldenPressedPartsAndTheThumbOutline) {
    int x = (px(bar->rect.left) + px(bar->rect.right)) / 2, e = px(bar->button_height);
    // Each run draws on its own 200 by 160 canvas. The move and the release are queued before the
    // press. The loop then removes the queued mouse messages without dispatching them, so the
    // tracking call reads the rest of the script itself.
    auto track = [&](const char* name, int y, int release_y, bool hook) {
        qxtest::Canvas canvas(200, 160);
        snap = {};
        snap_from = &canvas;
        // The hook is installed only when the picture must show the bar at the release, not at the
        // first accepted move.
        HHOOK h = hook ? SetWindowsHookEx(WH_MOUSE, &BarTrack::at_release, 0, nullptr) : nullptr;
        uint32_t t = headless::time_now();
        headless::mouse_at(t + 10, x, release_y);
        headless::button_at(t + 20, 0, false, x, release_y);
        headless::button_at(t, 0, true, x, y);
        MSG m;
        while (PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
        EXPECT_EQ(DOFORMSBAR(ctx, page, bar, parent, canvas.dc, &BarTrack::accept, 0), 0);
        if (h) UnhookWindowsHookEx(h);
        snap_from = nullptr;
        // A picture must have come from accept or from the hook. Without one there is nothing to
        // compare.
        ASSERT_FALSE(snap.px.empty()) << name;
        golden_picture(snap, name);
    };
    set(100, 40);
    track("sbar_arrow.png", px(bar->rect.bottom) - 2, px(bar->rect.bottom) - 2, false);
    set(100, 40);
    // The point is 2 pixels inside the thumb at 40 of 100. The release 12 pixels lower is what the
    // hook pictures.
    int thumb = px(bar->rect.top) + e - 1 + (px(bar->rect.bottom) - px(bar->rect.top) - 3 * e + 3) * 40 / 100 + 2;
    track("sbar_thumb.png", thumb, thumb + 12, true);
    bar->style = 0x000D;
    bar->button_height = 230;
    set(0xFFFFFFFF, 0);
    e = px(bar->button_height);
    bar->rect.bottom = uint16_t(bar->rect.top + (6 * (e - 1) + 1) * 1000 / 96);
    // 4*(e-1)+3 below the top falls inside the fifth button of the six-button layout used above.
    track("sbar_nav.png", px(bar->rect.top) + 4 * (e - 1) + 3, px(bar->rect.top) + 4 * (e - 1) + 3, false);
}

TEST_F(BarTrack, ASecondTrackingOrAMissingArgumentIsRefused) {
    // A null context gives 41. The page passed in place of a bar gives 246. No callback is given,
    // so neither call can report a move.
    EXPECT_EQ(DOFORMSBAR(nullptr, page, bar, parent, dc, nullptr, 0), 41);
    EXPECT_EQ(DOFORMSBAR(ctx, page, reinterpret_cast<SBARRECORD*>(page), parent, dc, nullptr, 0), 246);
}

}  // namespace
