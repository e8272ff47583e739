// The tip window: its text, its place, and when it shows, driven by the
// pointer resting on buttons (the notify procedure hands the bar's status
// texts on to it).
#include <string>

#include "bar_support.h"
#include "qxplat/atom.h"

namespace {

using namespace ibtest;

constexpr char kOpenStatus[] = "Open a database file;Open File";
constexpr uint16_t kAddStatus = 5079;   // "Create a new record;Add Record"
constexpr uint16_t kSaveStatus = 5020;  // no short part

class TipsTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        frame = make_frame();
        make_tips_bar(ICONBAR_TOP);
    }
    void make_tips_bar(uint16_t position) {
        bar = make_bar(frame, "Main", position);
        open = add_button(bar, "Open", 5009, 1, reinterpret_cast<uintptr_t>(kOpenStatus));
        add = add_button(bar, "Add", 5079, 2, kAddStatus);
        save = add_button(bar, "Save", 5020, 3, kSaveStatus);
        SHOWICONBAR(bar, 1);
        REPOSITIONICONBARS(frame);
        UpdateWindow(frame);
        tip = CREATETIPSWINDOW(frame);
        logs().tip = tip;
    }
    std::string tip_text() const {
        char buf[256] = {};
        GlobalGetAtomName(GetWindowWord(tip, 0), buf, sizeof buf);
        return buf;
    }
    bool shown() const { return IsWindowVisible(tip); }
    // Moves the pointer onto an item (a few pixels right of its centre) now.
    void hover(uintptr_t i, int dx = 0) {
        const POINT p = centre(item(i)->window);
        headless::mouse_at(headless::time_now() + 5, p.x + dx, p.y);
        run_input();
    }
    RECT tip_rect() const {
        RECT r{};
        GetWindowRect(tip, &r);
        return r;
    }
    HWND frame = nullptr, tip = nullptr;
    uintptr_t bar = 0, open = 0, add = 0, save = 0;
};

TEST_F(TipsTest, TheShortPartFollowsTheFirstSingleSemicolon) {
    ASSERT_TRUE(tip);
    EXPECT_EQ(GetWindow(tip, GW_OWNER), frame);
    EXPECT_FALSE(shown());
    SendMessage(tip, WM_USER, 0, reinterpret_cast<LPARAM>("Copy;;Paste;Both"));
    EXPECT_EQ(tip_text(), "Both");
    SendMessage(tip, WM_USER, 0, reinterpret_cast<LPARAM>("Semi;;colon"));
    EXPECT_EQ(tip_text(), "Both");  // no short part: nothing changes
    SendMessage(tip, WM_USER, kAddStatus, 0);
    EXPECT_EQ(tip_text(), "Add Record");
    // The tip is as wide as its text and a border.
    RECT c{};
    GetClientRect(tip, &c);
    EXPECT_GT(c.right, 30);
    EXPECT_LT(c.right, 120);
}

TEST_F(TipsTest, ShownBelowTheButtonAfterASecondOfRest) {
    hover(open);
    EXPECT_EQ(tip_text(), "Open File");
    EXPECT_FALSE(shown());
    run_for(999);
    EXPECT_FALSE(shown());
    run_for(1);
    EXPECT_TRUE(shown());
    EXPECT_NE(GetActiveWindow(), tip);
    RECT b{};
    GetWindowRect(item(open)->window, &b);
    const RECT t = tip_rect();
    EXPECT_EQ(t.left, (b.left + b.right) / 2);
    EXPECT_EQ(t.top, b.bottom + 5);
    // Leaving the button hides it.
    headless::mouse_at(headless::time_now() + 5, 400, 300);
    run_input();
    EXPECT_FALSE(shown());
}

TEST_F(TipsTest, TheSameTextAgainDoesNotRestartTheDelay) {
    hover(add);
    run_for(500);
    hover(add, 3);  // the same string id again
    run_for(494);
    EXPECT_FALSE(shown());
    run_for(1);
    EXPECT_TRUE(shown());
    EXPECT_EQ(tip_text(), "Add Record");
}

TEST_F(TipsTest, TheNextButtonShowsAtOnceAfterAShortPause) {
    hover(open);
    run_for(1000);
    ASSERT_TRUE(shown());
    hover(open, 3);
    hover(add);  // hidden on leaving Open, shown again at once
    EXPECT_TRUE(shown());
    EXPECT_EQ(tip_text(), "Add Record");
    // A button without a short part: the tip goes.
    hover(save);
    EXPECT_FALSE(shown());
    // After a longer pause the delay applies again.
    run_for(300);
    hover(open);
    EXPECT_FALSE(shown());
    run_for(1000);
    EXPECT_TRUE(shown());
}

TEST_F(TipsTest, NearTheScreensBottomTheTipStandsAboveTheButton) {
    DESTROYICONBARS(frame);
    DestroyWindow(tip);
    MoveWindow(frame, 100, 600, 600, 168, TRUE);
    make_tips_bar(ICONBAR_BOTTOM);
    hover(open);
    run_for(1000);
    ASSERT_TRUE(shown());
    RECT b{};
    GetWindowRect(item(open)->window, &b);
    const RECT t = tip_rect();
    EXPECT_EQ(t.bottom, b.top - 2);
    EXPECT_EQ(t.left, (b.left + b.right) / 2);
}

TEST_F(TipsTest, TheTipKeepsToTheScreensRightEdge) {
    DESTROYICONBARS(frame);
    MoveWindow(frame, 1024 - 60, 100, 100, 300, TRUE);
    bar = make_bar(frame, "Main", ICONBAR_TOP);
    uintptr_t last = add_button(bar, "Open", 5009, 3, reinterpret_cast<uintptr_t>(kOpenStatus));
    SHOWICONBAR(bar, 1);
    UpdateWindow(frame);
    hover(last);
    run_for(1000);
    ASSERT_TRUE(shown());
    EXPECT_EQ(tip_rect().right, 1024);
}

}  // namespace
