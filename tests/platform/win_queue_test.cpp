// The queue: re-entrant sending, modal loops, posting and picking, quit,
// timers on virtual time, painting.
#include <functional>
#include <string>

#include "win_support.h"

using namespace wintest;

TEST_F(WinTest, ModalLoopsNestedInSendMessageReturnInOrder) {
    std::vector<std::string> trace;
    bool done[4] = {};
    HWND h = top();
    handlers()[h] = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // n is the nesting level, 1 to 3, carried in wParam from one level to the next.
        int n = int(wp);
        if (m == WM_USER + 1) {  // a handler that runs its own loop
            trace.push_back("enter " + std::to_string(n));
            // Levels below 3 post a request that opens the next level; level 3 instead waits on a
            // 250 ms timer, which is the only thing that starts the unwinding.
            if (n < 3)
                PostMessage(w, WM_USER + 3, n + 1, 0);
            else
                SetTimer(w, 9, 250, nullptr);
            MSG msg;
            // Each level pumps until its own done flag is set; that flag comes from WM_USER + 2,
            // which is only posted after the inner level has returned, so the levels must finish
            // inner first.
            while (!done[n] && GetMessage(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            trace.push_back("leave " + std::to_string(n));
            return n * 10;
        }
        if (m == WM_USER + 3) {
            // Opens level n by a nested send; once it returns, WM_USER + 2 is posted for level n -
            // 1, whose loop is still running further up the stack.
            LRESULT r = SendMessage(w, WM_USER + 1, wp, 0);
            trace.push_back("result " + std::to_string(r));
            if (n > 1) PostMessage(w, WM_USER + 2, n - 1, 0);
            return 0;
        }
        if (m == WM_TIMER && wp == 9) {
            // Killed first so the timer fires once; its GetMessageTime is 1000 + 250 because the
            // empty queue moved the clock straight to it.
            KillTimer(w, 9);
            trace.push_back("timer at " + std::to_string(GetMessageTime()));
            done[3] = true;
            return 0;
        }
        if (m == WM_USER + 2) {
            trace.push_back("end " + std::to_string(n));
            done[n] = true;
            return 0;
        }
        return DefWindowProc(w, m, wp, lp);
    };
    // The outermost level returns 1 * 10 only after every inner level has finished.
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 1, 0), 10);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"enter 1", "enter 2", "enter 3", "timer at 1250", "leave 3",
                                        "result 30", "end 2", "leave 2", "result 20", "end 1", "leave 1"}));
    // The clock moved only by the wait for the timer, from the start time of 1000 to 1250.
    EXPECT_EQ(now(), 1250u);
}

TEST_F(WinTest, TimersFireAtVirtualTimesOnly) {
    HWND h = top();
    // A timer given a window returns its own id.
    EXPECT_EQ(SetTimer(h, 5, 100, nullptr), 5u);
    MSG m;
    drain();
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // At 1099, one millisecond short of 1000 + 100, nothing is due; one more millisecond makes it
    // due.
    headless::advance_time(99);
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    headless::advance_time(1);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(m.time, 1100u);
    // A due timer yields one WM_TIMER: after it is removed, none is left even though it repeats.
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // Waiting moves the clock straight to the next one; it repeats.
    for (uint32_t t : {1200u, 1300u, 1400u}) {
        // With an empty queue, GetMessage moves the clock to the next due time, so each firing is
        // exactly 100 ms after the last.
        ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
        EXPECT_EQ(m.message, WM_TIMER);
        EXPECT_EQ(m.time, t);
        EXPECT_EQ(now(), t);
    }
    EXPECT_TRUE(KillTimer(h, 5));
    // The second kill fails because the id is already gone.
    EXPECT_FALSE(KillTimer(h, 5));
    // Nothing more can come: the headless queue ends the loop at once.
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
    // Ending the loop does not move the clock, which stays at the last firing.
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(now(), 1400u);
    // The longest period is 65535 ms.
    SetTimer(h, 6, 70000, nullptr);
    // 70000 ms is cut down to 65535, so the first firing is at 1400 + 65535 = 66935.
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.time, 1400u + 65535u);
    // A destroyed window's timers stop.
    DestroyWindow(h);
    // With the window gone its timer 6 is gone too, so the loop ends again.
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
}

namespace {
// Calls are recorded globally because a timer procedure is a plain function pointer and cannot
// capture.
std::vector<std::pair<UINT, DWORD>> g_ticks;
void tick(HWND, UINT, UINT id, DWORD t) {
    g_ticks.emplace_back(id, t);
}
}  // namespace

TEST_F(WinTest, TimerProceduresRunFromDispatch) {
    g_ticks.clear();
    // With no window and id 0, the system chooses the ids, and the two must differ.
    UINT id = SetTimer(nullptr, 0, 30, tick);
    UINT id2 = SetTimer(nullptr, 0, 50, tick);
    EXPECT_NE(id, id2);
    MSG m;
    while (g_ticks.size() < 4 && GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    // Merged on the clock: the 30 ms timer fires at 1030, 1060 and 1090, the 50 ms timer at 1050,
    // and its next firing at 1100 is after the fourth call.
    EXPECT_EQ(g_ticks,
              (std::vector<std::pair<UINT, DWORD>>{{id, 1030}, {id2, 1050}, {id, 1060}, {id, 1090}}));
    KillTimer(nullptr, id);
    KillTimer(nullptr, id2);
}

TEST_F(WinTest, PeekingByRangeRemoveFlagsAndTimes) {
    HWND h = top();
    drain();
    PostMessage(h, WM_USER + 10, 1, 0);
    headless::advance_time(5);
    PostMessage(h, WM_KEYDOWN, 'A', 0);
    headless::advance_time(5);
    // Posted at 1010, along with the thread message after it, which has no window.
    PostMessage(h, 0x3800, 2, 0);  // private numbers pass untouched
    PostMessage(nullptr, WM_USER + 11, 3, 4);
    MSG m;
    // The key range skips the earlier user message, and PM_NOREMOVE leaves the key in place for
    // the full read below.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.time, 1005u);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0x3800, 0xFFFF, PM_REMOVE));
    EXPECT_EQ(m.message, 0x3800u);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(m.time, 1010u);
    std::vector<UINT> rest;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) rest.push_back(m.message);
    EXPECT_EQ(rest, (std::vector<UINT>{WM_USER + 10, WM_KEYDOWN, WM_USER + 11}));
    PostMessage(h, WM_USER, 0, 0);
    // The message posted before the quit is still returned first; then GetMessage returns FALSE
    // with the exit code in wParam.
    PostQuitMessage(3);
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WinTest, PaintComesFromInvalidAreas) {
    RECT painted{};
    BOOL erased = FALSE;
    int paints = 0;
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 300},
                 [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                     if (m == WM_PAINT) {
                         ++paints;
                         PAINTSTRUCT ps;
                         BeginPaint(w, &ps);
                         painted = ps.rcPaint;
                         erased = ps.fErase;
                         EndPaint(w, &ps);
                         return 0;
                     }
                     return DefWindowProc(w, m, wp, lp);
                 });
    drain();
    // The first paint after creation has been handled; counting starts from zero here.
    paints = 0;
    RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
    InvalidateRect(h, &a, FALSE);
    InvalidateRect(h, &b, FALSE);
    drain();
    EXPECT_EQ(paints, 1);
    // Two invalid rectangles give one paint of their bounding box: left min(10, 30), top min(10,
    // 5), right max(20, 40), bottom max(20, 15).
    EXPECT_EQ(painted, (RECT{10, 5, 40, 20}));
    EXPECT_FALSE(erased);  // the class background was not asked to erase
    InvalidateRect(h, &a, TRUE);
    // Validating the whole window discards the pending invalid area, so the drain finds no paint.
    ValidateRect(h, nullptr);
    drain();
    EXPECT_EQ(paints, 1);
    InvalidateRect(h, &a, TRUE);
    // UpdateWindow paints at once without any drain.
    UpdateWindow(h);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(painted, a);
    // With redraw off, invalidation queues no paint; turning it back on brings one paint of the
    // whole client area.
    SendMessage(h, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(h, nullptr, TRUE);
    drain();
    EXPECT_EQ(paints, 2);
    SendMessage(h, WM_SETREDRAW, TRUE, 0);
    drain();
    EXPECT_EQ(paints, 3);
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(painted, c);
    // Scrolling invalidates what it uncovers.
    ScrollWindow(h, 0, -10, nullptr, nullptr);
    // Scrolling up by 10 uncovers the bottom 10 rows, the only area repainted.
    drain();
    EXPECT_EQ(painted, (RECT{0, c.bottom - 10, c.right, c.bottom}));
}

// Once a look has found nothing to paint, the next looks skip the windows
// until something changes: every change that makes a window want painting
// or its frame drawn is still seen.
TEST_F(WinTest, PaintIsFoundAfterALookThatFoundNone) {
    struct Case {
        const char* name;
        // Runs after the queue was emptied; the child may be hidden first.
        bool hide_first;
        // Receives the top window and the child; every change acts on the child.
        std::function<void(HWND top, HWND child)> change;
        // For frame-only changes, whether a WM_PAINT is found is not checked.
        bool frame_only;  // the change draws the frame, no WM_PAINT
    };
    const std::vector<Case> cases = {
        {"invalid area", false, [](HWND, HWND c) { InvalidateRect(c, nullptr, FALSE); }, false},
        {"shown without redraw", true,
         [](HWND, HWND c) {
             SetWindowPos(c, nullptr, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOREDRAW);
         },
         false},
        {"style made visible", true,
         [](HWND, HWND c) { SetWindowLong(c, GWL_STYLE, GetWindowLong(c, GWL_STYLE) | WS_VISIBLE); }, false},
        {"redraw on", false,
         [](HWND, HWND c) {
             SendMessage(c, WM_SETREDRAW, FALSE, 0);
             InvalidateRect(c, nullptr, FALSE);
             MSG m;
             EXPECT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
             SendMessage(c, WM_SETREDRAW, TRUE, 0);
         },
         false},
        {"scrolled", false, [](HWND, HWND c) { ScrollWindow(c, 0, 5, nullptr, nullptr); }, false},
        {"scroll box moved", false, [](HWND, HWND c) { SetScrollPos(c, SB_VERT, 3, TRUE); }, true},
    };
    // Each case gets fresh windows, so one case's state cannot carry into the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HWND t = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 300});
        HWND c = child(t, 1, {10, 10, 110, 110}, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL);
        // Gives the child's vertical bar a range, so the last case has a box to move.
        SetScrollRange(c, SB_VERT, 0, 10, FALSE);
        drain();
        if (k.hide_first) {
            // The child is made invalid while hidden and the queue is drained, so the paint it
            // owes can only surface once it is shown again.
            ShowWindow(c, SW_HIDE);
            InvalidateRect(c, nullptr, FALSE);
            drain();
        }
        MSG m;
        // Two empty looks in a row: the second runs in the state left by a look that found
        // nothing, which the change must then undo.
        ASSERT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        ASSERT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        log().clear();
        k.change(t, c);
        const bool found = PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
        if (k.frame_only) {
            // Moving the scroll box must draw the child's frame exactly once.
            EXPECT_EQ(msgs_of(c, {WM_NCPAINT}).size(), 1u);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(m.hwnd, c);
        }
        DestroyWindow(t);
        // Draining after the destroy leaves an empty queue for the next case.
        drain();
    }
}

TEST_F(WinTest, KeysBecomeCharactersInTheAnsiSet) {
    HWND h = top();
    SetFocus(h);
    drain();
    log().clear();
    uint32_t t = now();
    headless::press_at(t + 1, 'A');
    headless::key_at(t + 2, VK_SHIFT, true);
    headless::press_at(t + 3, 'A');
    headless::press_at(t + 4, '1');
    headless::key_at(t + 5, VK_SHIFT, false);
    headless::key_at(t + 6, VK_CONTROL, true);
    headless::press_at(t + 7, 'C');
    headless::key_at(t + 8, VK_CONTROL, false);
    headless::press_at(t + 9, VK_RETURN);
    headless::char_at(t + 10, 0xE9);  // e acute, typed without a key of its own
    MSG m;
    // The loop runs until every scheduled key has been delivered, not only while messages are
    // queued.
    while (headless::pending_input() || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
        if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    std::vector<WPARAM> chars;
    for (auto& r : log())
        if (r.msg == WM_CHAR) chars.push_back(r.wp);
    // 'A' unshifted is 'a', shifted 'A' and '1' give 'A' and '!', Ctrl+C gives 3, Return gives 13,
    // and the injected character arrives as-is.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'A', '!', 3, 13, 0xE9}));
    // The clock ends at the last scheduled input, t + 10.
    EXPECT_EQ(now(), t + 10);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}
