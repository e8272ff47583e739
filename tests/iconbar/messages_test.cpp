// What a bar reports of the mouse and the keyboard: choices, status texts,
// help mode, auto-repeat, docking and closing requests, the menu box, and
// requests that arrive after their bar or item is gone.
#include <cstring>
#include <string>

#include "bar_support.h"
#include "qx/help.h"

namespace {

using namespace ibtest;

// Passed as a status pointer; the hover test reads the same text back.
constexpr char kOpenStatus[] = "Open a database file;Open File";

class MessagesTest : public BarTest {
protected:
    // Each test starts with a shown top bar holding Open (status text, help 1234) and Form (status
    // number 5010, help 99), both painted before any input.
    void SetUp() override {
        BarTest::SetUp();
        frame = make_frame();
        bar = make_bar(frame, "Main", ICONBAR_TOP);
        open = add_button(bar, "Open", 5009, 1, reinterpret_cast<uintptr_t>(kOpenStatus), 1234);
        form = add_button(bar, "Form", 5010, 2, 5010, 99);
        SHOWICONBAR(bar, 1);
        UpdateWindow(frame);
        UpdateWindow(window_of(bar));
    }
    // The centre of the item's control, where clicks and moves land.
    POINT on(uintptr_t i) const { return centre(item(i)->window); }
    // A point on the bar where no item is.
    POINT bar_background() const {
        RECT r{};
        GetWindowRect(window_of(bar), &r);
        // 40 pixels in from the bar's right edge and 12 down, to the right of the two buttons.
        return POINT{r.right - 40, r.top + 12};
    }
    void click(uint32_t t, POINT p) { headless::click_at(t, p.x, p.y); }
    HWND frame = nullptr;
    uintptr_t bar = 0, open = 0, form = 0;
};

TEST_F(MessagesTest, AClickReportsTheCommandAndItsOrderNumber) {
    // A click sends QXIB_CHOSEN once to the notify procedure, with the command in wParam, the
    // order number in lParam and the bar's window. The focus stays with the frame.
    click(kStart + 10, on(form));
    run_input();
    auto chosen = notify_seen(QXIB_CHOSEN);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].wp, 5010u);
    EXPECT_EQ(chosen[0].lp, 2);
    EXPECT_EQ(chosen[0].window, window_of(bar));
    EXPECT_EQ(GetFocus(), frame);
    // Without a notify procedure the frame hears of it.
    uintptr_t other = make_bar(frame, "Other", ICONBAR_BOTTOM, nullptr, nullptr);
    uintptr_t b = add_button(other, "B", 77, 3);
    SHOWICONBAR(other, 1);
    // REPOSITIONICONBARS places the new bottom bar so that the click lands on B.
    REPOSITIONICONBARS(frame);
    click(kStart + 1000, on(b));
    run_input();
    auto to_frame = frame_seen(QXIB_CHOSEN);
    ASSERT_EQ(to_frame.size(), 1u);
    EXPECT_EQ(to_frame[0].wp, 77u);
    EXPECT_EQ(to_frame[0].lp, 3);
    // A disabled button reports nothing.
    ENABLEICONBARITEM(form, 0);
    // The count stays at the one report from the first click.
    click(kStart + 2000, on(form));
    run_input();
    EXPECT_EQ(notify_seen(QXIB_CHOSEN).size(), 1u);
}

TEST_F(MessagesTest, AComboBoxReportsItsSelectionChange) {
    uintptr_t c = add_combo(bar, "Files", 5195, 3);
    SENDICONBARMESSAGE(bar, c, 0, QXIB_ADDSTRING, reinterpret_cast<LPARAM>("A.QXF"));
    HWND w = item(c)->window;
    // CBN_DROPDOWN is not reported. CBN_SELCHANGE is, with the full WM_COMMAND wParam and the
    // combo's window as lParam.
    SendMessage(window_of(bar), WM_COMMAND, MAKEWPARAM(5195, CBN_DROPDOWN), reinterpret_cast<LPARAM>(w));
    EXPECT_TRUE(notify_seen(QXIB_CHOSEN).empty());
    SendMessage(window_of(bar), WM_COMMAND, MAKEWPARAM(5195, CBN_SELCHANGE), reinterpret_cast<LPARAM>(w));
    auto chosen = notify_seen(QXIB_CHOSEN);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].wp, MAKEWPARAM(5195, CBN_SELCHANGE));
    EXPECT_EQ(chosen[0].lp, reinterpret_cast<LPARAM>(w));
    // A menu command goes on to the frame.
    SendMessage(window_of(bar), WM_COMMAND, 5044, 0);
    // Nothing arrives at once; after drain the frame has the one command, 5044.
    auto commands = frame_seen(WM_COMMAND);
    ASSERT_EQ(commands.size(), 0u);  // posted
    drain();
    commands = frame_seen(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wp, 5044u);
}

TEST_F(MessagesTest, ThePointerOnAnItemShowsItsStatusAndLeavingClearsIt) {
    // Entering Open reports wParam 0 with its status text. Moving to Form first clears with (0,
    // 0), then reports the numeric status in wParam with lParam 0. Moving off the bar gives
    // exactly one clear, and ISMOUSEOVERICON turns 0.
    const POINT a = on(open), b = on(form);
    headless::mouse_at(kStart + 10, a.x, a.y);
    run_input();
    auto status = notify_seen(QXIB_STATUS);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().wp, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(status.back().lp), kOpenStatus);
    logs().notify.clear();
    headless::mouse_at(kStart + 20, b.x, b.y);
    run_input();
    status = notify_seen(QXIB_STATUS);
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status.front().wp, 0u);  // left the first item
    EXPECT_EQ(status.front().lp, 0);
    EXPECT_EQ(status.back().wp, 5010u);  // a string id
    EXPECT_EQ(status.back().lp, 0);
    EXPECT_EQ(ISMOUSEOVERICON(0), 1);
    logs().notify.clear();
    headless::mouse_at(kStart + 30, 400, 300);  // the frame's client area
    run_input();
    status = notify_seen(QXIB_STATUS);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].wp, 0u);
    EXPECT_EQ(status[0].lp, 0);
    EXPECT_EQ(ISMOUSEOVERICON(0), 0);
}

TEST_F(MessagesTest, NoHoverWhileAnotherProgramIsActive) {
    // With no active window, moving the pointer reports no status.
    SetActiveWindow(nullptr);
    const POINT a = on(open);
    headless::mouse_at(kStart + 10, a.x, a.y);
    run_input();
    EXPECT_TRUE(notify_seen(QXIB_STATUS).empty());
}

TEST_F(MessagesTest, AHelpModeClickOnAButtonAsksForItsHelp) {
    // In help mode a button click reports QXIB_HELP with the button's help value instead of
    // QXIB_CHOSEN, and help mode stays on.
    SETHELPMODE(frame, 1);
    click(kStart + 10, on(open));
    run_input();
    auto help = notify_seen(QXIB_HELP);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].lp, 1234);
    EXPECT_TRUE(notify_seen(QXIB_CHOSEN).empty());
    EXPECT_EQ(INHELPMODE(frame), 1);
    // On the bar itself: the bar's user value, and help mode ends.
    click(kStart + 1000, bar_background());
    run_input();
    help = notify_seen(QXIB_HELP);
    // That makes two help reports in all, the second for the bar.
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[1].lp, LPARAM(kUserValue));
    EXPECT_EQ(INHELPMODE(frame), 0);
    EXPECT_TRUE(notify_seen(QXIB_CHOSEN).empty());
}

TEST_F(MessagesTest, HelpModeFromTheKeyboard) {
    // Escape before help mode changes nothing: no frame message, and the focus stays on the bar.
    // Shift+F1 starts help mode with a cursor other than the arrow, and Escape ends it and brings
    // the arrow back.
    HWND w = window_of(bar);
    SetFocus(w);
    headless::press_at(kStart + 10, VK_ESCAPE);  // outside help mode: nothing
    run_input();
    EXPECT_EQ(INHELPMODE(frame), 0);
    EXPECT_TRUE(logs().frame.empty());
    EXPECT_EQ(GetFocus(), w);
    headless::key_at(kStart + 20, VK_SHIFT, true);
    headless::press_at(kStart + 30, VK_F1);
    headless::key_at(kStart + 40, VK_SHIFT, false);
    run_input();
    EXPECT_EQ(INHELPMODE(frame), 1);
    EXPECT_NE(headless::current_cursor(), LoadCursor(0, IDC_ARROW));  // the help cursor
    headless::press_at(kStart + 50, VK_ESCAPE);
    run_input();
    EXPECT_EQ(INHELPMODE(frame), 0);
    EXPECT_EQ(headless::current_cursor(), LoadCursor(0, IDC_ARROW));
}

TEST_F(MessagesTest, HoldingAnAutoRepeatButtonReportsEvery130Ms) {
    // Auto-repeat is set by command. Held for 500 ms, the button reports at 130, 260 and 390 ms
    // and not at the release.
    EXPECT_EQ(SENDICONBARMESSAGE(bar, 0, 5010, QXIB_SETREPEAT, 0), 1);
    const POINT p = on(form);
    const uint32_t down = kStart + 10;
    headless::button_at(down, 0, true, p.x, p.y);
    headless::button_at(down + 500, 0, false, p.x, p.y);
    run_input();
    auto chosen = notify_seen(QXIB_CHOSEN);
    ASSERT_EQ(chosen.size(), 3u);  // at 130, 260 and 390 ms; none at the release
    for (size_t k = 0; k < chosen.size(); ++k) {
        EXPECT_EQ(chosen[k].time, down + 130 * (k + 1));
        EXPECT_EQ(chosen[k].wp, 5010u);
    }
    // After the release the button is no longer drawn pressed, and the timer property on its
    // control is removed.
    EXPECT_FALSE(item(form)->flags & IBI_SHOWNPRESSED);
    EXPECT_EQ(GetProp(item(form)->window, "QXV3timer"), nullptr);
    // Without auto-repeat a long press is one click.
    SENDICONBARMESSAGE(bar, form, 0, QXIB_CLEARREPEAT, 0);
    // Auto-repeat is cleared by item handle; the next 500 ms press then gives one report, timed at
    // the release.
    logs().notify.clear();
    headless::button_at(down + 1000, 0, true, p.x, p.y);
    headless::button_at(down + 1500, 0, false, p.x, p.y);
    run_input();
    ASSERT_EQ(notify_seen(QXIB_CHOSEN).size(), 1u);
    EXPECT_EQ(notify_seen(QXIB_CHOSEN)[0].time, down + 1500);
}

TEST_F(MessagesTest, ADoubleClickAsksToFloatADockedBar) {
    // A double click on a docked bar's background posts QXIB_DOCK to the frame with
    // ICONBAR_FLOATING and the bar handle.
    const POINT p = bar_background();
    click(kStart + 10, p);
    click(kStart + 100, p);
    run_input();
    auto dock = frame_seen(QXIB_DOCK);
    ASSERT_EQ(dock.size(), 1u);
    EXPECT_EQ(dock[0].wp, ICONBAR_FLOATING);
    EXPECT_EQ(uintptr_t(dock[0].lp), bar);
    // The frame acting on it floats the bar; a double click on the caption
    // docks it where it was.
    logs().frame_acts = true;
    // With frame_acts set, the frame carries the request out.
    logs().frame.clear();
    click(kStart + 1000, p);
    click(kStart + 1100, p);
    run_input();
    ASSERT_EQ(GETICONBARPOSITION(bar), ICONBAR_FLOATING);
    RECT wr{};
    GetWindowRect(window_of(bar), &wr);
    const ICONBARRECORD* r = record(bar);
    // The caption rectangle is relative to the window, so it is offset by the window's top-left
    // corner; the point is 4 pixels below the caption's top.
    POINT cap{wr.left + (r->caption.left + r->caption.right) / 2, wr.top + r->caption.top + 4};
    ASSERT_EQ(SendMessage(window_of(bar), WM_NCHITTEST, 0, MAKELPARAM(WORD(cap.x), WORD(cap.y))), HTCAPTION);
    click(kStart + 2000, cap);
    click(kStart + 2100, cap);
    run_input();
    // The caption double click docks the bar back at the top, where it was.
    EXPECT_EQ(GETICONBARPOSITION(bar), ICONBAR_TOP);
}

TEST_F(MessagesTest, NoFloatingInAnMdiChild) {
    // The frame's own bars are destroyed and an MDI client and child are built in it. A double
    // click on the child's bar then posts no docking request.
    CLIENTCREATESTRUCT ccs;
    ccs.idFirstChild = 5144;
    RECT c{};
    GetClientRect(frame, &c);
    DESTROYICONBARS(frame);
    HWND client = CreateWindow("mdiclient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, c.right,
                               c.bottom, frame, nullptr, 0, &ccs);
    MDICREATESTRUCT mcs;
    mcs.szClass = "IBTestChild";
    mcs.szTitle = "Child";
    mcs.x = mcs.y = 0;
    mcs.cx = 400;
    mcs.cy = 300;
    HWND child = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    ASSERT_TRUE(child);
    uintptr_t b = make_bar(child, "Form", ICONBAR_TOP);
    SHOWICONBAR(b, 1);
    UpdateWindow(frame);
    RECT wr{};
    GetWindowRect(window_of(b), &wr);
    const POINT p{wr.right - 30, wr.top + 12};
    click(kStart + 10, p);
    click(kStart + 100, p);
    run_input();
    EXPECT_TRUE(frame_seen(QXIB_DOCK).empty());
    DESTROYICONBARS(child);
}

// Records the menu that the bar's menu box opens.
std::vector<std::string>& menu_texts() {
    static std::vector<std::string> v;
    return v;
}
// The bar's own window procedure, saved when spy_proc is put in its place.
WNDPROC g_bar_proc = nullptr;
// Records each menu entry as its id, a space and its text, then passes every message on unchanged.
LRESULT spy_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_INITMENUPOPUP) {
        HMENU menu = reinterpret_cast<HMENU>(wp);
        menu_texts().clear();
        for (int k = 0; k < GetMenuItemCount(menu); ++k) {
            char buf[64] = {};
            GetMenuString(menu, UINT(k), buf, sizeof buf, MF_BYPOSITION);
            menu_texts().push_back(std::to_string(GetMenuItemID(menu, k)) + " " + buf);
        }
    }
    return CallWindowProc(g_bar_proc, h, m, wp, lp);
}

TEST_F(MessagesTest, TheMenuBoxOffersTheSidesOnlyToBarsOfButtons) {
    // A floating bar of buttons offers Close and all four sides, and Escape leaves the menu
    // without a docking request.
    RECT at{300, 200, 0, 0};
    uintptr_t fl = make_bar(frame, "Float", ICONBAR_FLOATING, &at);
    add_button(fl, "A", 1, 1);
    SHOWICONBAR(fl, 1);
    HWND w = window_of(fl);
    g_bar_proc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWL_WNDPROC, reinterpret_cast<intptr_t>(spy_proc)));
    RECT wr{};
    GetWindowRect(w, &wr);
    // A point 3 pixels inside the menu box, in screen coordinates.
    const POINT box{wr.left + record(fl)->menu_box.left + 3, wr.top + record(fl)->menu_box.top + 3};
    click(kStart + 10, box);
    headless::press_at(kStart + 100, VK_ESCAPE);
    run_input();
    const std::vector<std::string> all{"61536 Close\tAlt+F4", "57345 Left", "57346 Top", "57347 Right",
                                       "57348 Bottom"};
    EXPECT_EQ(menu_texts(), all);
    EXPECT_TRUE(frame_seen(QXIB_DOCK).empty());
    // With a combo box: close, Top and Bottom. Bottom chosen.
    add_combo(fl, "Files", 5195, 2);
    // With a combo box only Top and Bottom are offered. Three Down presses and Return choose
    // Bottom, which posts QXIB_DOCK with ICONBAR_BOTTOM and the bar handle, and the focus goes
    // back to the frame.
    click(kStart + 1000, box);
    for (int k = 0; k < 3; ++k) headless::press_at(kStart + 1100 + 10 * k, VK_DOWN);
    headless::press_at(kStart + 1200, VK_RETURN);
    run_input();
    const std::vector<std::string> some{"61536 Close\tAlt+F4", "57346 Top", "57348 Bottom"};
    EXPECT_EQ(menu_texts(), some);
    auto dock = frame_seen(QXIB_DOCK);
    ASSERT_EQ(dock.size(), 1u);
    EXPECT_EQ(dock[0].wp, ICONBAR_BOTTOM);
    EXPECT_EQ(uintptr_t(dock[0].lp), fl);
    EXPECT_EQ(GetFocus(), frame);
    // A double click on the menu box asks to close the bar, through the
    // notify procedure too.
    click(kStart + 3000, box);
    // The two clicks are 100 ms apart, and each Escape closes the menu that a click opens.
    headless::press_at(kStart + 3050, VK_ESCAPE);
    click(kStart + 3100, box);
    headless::press_at(kStart + 3150, VK_ESCAPE);
    run_input();
    // The frame and the notify procedure each get one QXIB_CLOSE, and the frame's names the bar.
    auto close = frame_seen(QXIB_CLOSE);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(uintptr_t(close[0].lp), fl);
    ASSERT_EQ(notify_seen(QXIB_CLOSE).size(), 1u);
}

TEST_F(MessagesTest, TwoCloseRequestsDestroyTheBarOnce) {
    // Two WM_CLOSE messages are posted before drain. The frame acts on the first with result 1 and
    // on the second with 0, as the bar is already gone; the window and the name Main are both
    // gone.
    logs().frame_acts = true;
    HWND w = window_of(bar);
    PostMessage(w, WM_CLOSE, 0, 0);
    PostMessage(w, WM_CLOSE, 0, 0);
    drain();
    ASSERT_EQ(logs().acted.size(), 2u);
    EXPECT_EQ(logs().acted[0], 1);
    EXPECT_EQ(logs().acted[1], 0);  // already gone
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(FINDICONBAR(frame, "Main"), 0u);
    // A docking request for a bar that is gone does nothing.
    uintptr_t b = make_bar(frame, "Second", ICONBAR_TOP);
    // The dock request is posted, and the bar is destroyed before the request is handled. The
    // frame still acts once more, and no child window is left.
    PostMessage(frame, QXIB_DOCK, ICONBAR_LEFT, LPARAM(b));
    DESTROYICONBAR(b);
    drain();
    EXPECT_EQ(logs().acted.size(), 3u);
    EXPECT_EQ(GetWindow(frame, GW_CHILD), nullptr);
}

TEST_F(MessagesTest, AHoverPostedForARemovedItemIsIgnored) {
    // QXIB_HOVER carries an item pointer. The item is removed before the post is handled, and no
    // status is reported.
    PostMessage(window_of(bar), QXIB_HOVER, 0, reinterpret_cast<LPARAM>(item(form)));
    REMOVEICONBARITEM(form);
    drain();
    EXPECT_TRUE(notify_seen(QXIB_STATUS).empty());
    // A help click posted the same way.
    PostMessage(window_of(bar), QXIB_CHOSEN, 0, reinterpret_cast<LPARAM>(item(open)));
    // The same happens with a QXIB_CHOSEN posted for Open: no help report follows.
    REMOVEICONBARITEM(open);
    drain();
    EXPECT_TRUE(notify_seen(QXIB_HELP).empty());
}

}  // namespace
