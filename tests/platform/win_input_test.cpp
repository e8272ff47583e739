// Input: focus and activation, keyboard state, the mouse with double clicks,
// capture, clipping, the mouse hook, moving and sizing by the frame, window
// scroll bars, cursors, carets and beeps.
#include "win_support.h"

using namespace wintest;

namespace {
// Pumps until neither scheduled headless input nor a queued message remains. Checking
// pending_input first lets input still waiting to be delivered be fetched even while the queue is
// empty. A GetMessage result of 0 or less stops the loop. TranslateMessage turns key messages into
// character messages before dispatch.
void run() {
    MSG m;
    for (;;) {
        if (!headless::pending_input() && !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
        if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}
}  // namespace

TEST_F(WinTest, FocusAndActivationMessages) {
    HWND a = top("a");
    HWND b = top("b");
    // top shows each window, and the last one shown becomes active.
    EXPECT_EQ(GetActiveWindow(), b);  // shown last
    HWND ca = child(a, 1, {0, 0, 20, 20});
    log().clear();
    // Focusing a child of an inactive top-level window first activates that window.
    SetFocus(ca);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), ca);
    std::vector<std::pair<HWND, UINT>> seq;
    for (auto& r : log())
        if (r.msg == WM_ACTIVATE || r.msg == WM_NCACTIVATE || r.msg == WM_SETFOCUS || r.msg == WM_KILLFOCUS)
            seq.emplace_back(r.hwnd, r.msg);
    // b is deactivated before a is activated. The focus then passes from b to a and on to ca, so a
    // holds it briefly in between.
    EXPECT_EQ(seq, (std::vector<std::pair<HWND, UINT>>{{b, WM_NCACTIVATE},
                                                       {b, WM_ACTIVATE},
                                                       {a, WM_NCACTIVATE},
                                                       {a, WM_ACTIVATE},
                                                       {b, WM_KILLFOCUS},
                                                       {a, WM_SETFOCUS},
                                                       {a, WM_KILLFOCUS},
                                                       {ca, WM_SETFOCUS}}));
    // The focused child goes: its parent takes the focus.
    DestroyWindow(ca);
    EXPECT_EQ(GetFocus(), a);
    // The active window goes: another one is activated.
    DestroyWindow(a);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(WinTest, KeyboardStateAndToggles) {
    HWND h = top();
    SetFocus(h);
    uint32_t t = now();
    // A full press flips caps lock's toggle bit, the low bit. Shift is only pressed down, so its
    // 0x8000 bit is set.
    headless::press_at(t + 1, VK_CAPITAL);
    headless::key_at(t + 2, VK_SHIFT, true);
    run();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
    BYTE ks[256];
    GetKeyboardState(ks);
    ks[VK_SHIFT] = 0;
    ks[VK_NUMLOCK] = 1;
    // SetKeyboardState overrides both bits at once: shift reads as up and num lock as toggled,
    // without any key events.
    SetKeyboardState(ks);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
    // Keys without a focus go to the active window as system keys.
    SetFocus(nullptr);
    log().clear();
    headless::press_at(now() + 1, 'X');
    run();
    EXPECT_EQ(msgs_of(h, {WM_SYSKEYDOWN, WM_SYSKEYUP}), (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYUP}));
}

// Keys read ahead while a window is busy go to the focus of the moment each
// is taken: the first moves the focus and destroys its window, the rest
// follow the focus.
TEST_F(WinTest, KeysReadAheadFollowTheFocus) {
    HWND h = top();
    HWND b = child(h, 2, {0, 30, 20, 50});
    // On its first key, a peeks four times for keys addressed to b, moves the focus to b and
    // destroys itself. So the next keys are read ahead while their target changes under them.
    HWND a = child(h, 1, {0, 0, 20, 20}, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_KEYDOWN) {
            // Busy: a look for keys of another window reads the next keys.
            MSG x;
            for (int i = 0; i < 4; ++i) PeekMessage(&x, b, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
            SetFocus(b);
            DestroyWindow(w);
            return 0;
        }
        return DefWindowProc(w, m, wp, lp);
    });
    SetFocus(a);
    log().clear();
    uint32_t t = now();
    // All three presses share one time stamp, so they sit in the input queue together.
    headless::press_at(t + 1, VK_RETURN);
    headless::press_at(t + 1, VK_RETURN);
    headless::press_at(t + 1, VK_RETURN);
    run();
    // The first key went to a. The other two reach b because each key is sent to the focus at the
    // moment it is taken, not when it was peeked at.
    EXPECT_EQ(msgs_of(b, {WM_KEYDOWN}), (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN}));
    EXPECT_FALSE(IsWindow(a));
}

// A look past refused messages takes the first one approved and leaves the
// others queued in their order.
TEST_F(WinTest, ALookPastRefusedMessagesLeavesThemQueued) {
    // It is static so the filter, a lambda without captures, can read it.
    static HWND wanted = nullptr;
    HWND h = top();
    HWND a = child(h, 1, {0, 0, 20, 20});
    wanted = child(h, 2, {0, 30, 20, 50});
    PostMessage(a, WM_MOUSEMOVE, 0, 0);
    PostMessage(a, WM_LBUTTONDOWN, 0, 0);
    PostMessage(wanted, WM_LBUTTONDOWN, 0, 0);
    auto only_wanted = [](const MSG& m) { return m.hwnd == wanted; };
    MSG m;
    // PeekMessageIf passes over the two messages for a and removes the first one the filter
    // approves.
    ASSERT_TRUE(PeekMessageIf(&m, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE, only_wanted));
    EXPECT_EQ(m.hwnd, wanted);
    EXPECT_FALSE(PeekMessageIf(&m, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE, only_wanted));
    // The refused messages are still queued in the order they were posted.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(m.message, WM_MOUSEMOVE);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(m.message, WM_LBUTTONDOWN);
    EXPECT_EQ(m.hwnd, a);
}

// QXNoDbl gets no double-click style. The class that top uses does ask for double clicks, as a's
// expected messages show.
TEST_F(WinTest, DoubleClicksOnlyForClassesThatAskForThem) {
    WNDCLASS wc;
    wc.lpfnWndProc = CALLBACK_proc;
    wc.lpszClassName = "QXNoDbl";
    RegisterClass(&wc);
    HWND a = top("dbl", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND b =
        CreateWindow("QXNoDbl", "", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr, 0, nullptr);
    run();
    log().clear();
    uint32_t t = now();
    // The first two clicks are 190 ms and one pixel apart, so the second becomes a double click.
    // The third comes 800 ms later and is a plain press. b's pair is only 100 ms apart, yet its
    // class never gets double clicks.
    headless::click_at(t + 10, 50, 50);
    headless::click_at(t + 200, 51, 50);   // within time and place
    headless::click_at(t + 1000, 51, 50);  // too late
    headless::click_at(t + 1100, 250, 50);
    headless::click_at(t + 1200, 250, 50);
    run();
    EXPECT_EQ(msgs_of(a, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                 WM_LBUTTONUP}));
    EXPECT_EQ(msgs_of(b, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // Clicking b activated it.
    EXPECT_EQ(GetActiveWindow(), b);
    for (auto& r : log())
        if (r.hwnd == b && r.msg == WM_LBUTTONDOWN) {
            // Screen x 250 lies 50 pixels into b, which starts at x 200.
            EXPECT_EQ(GET_X_LPARAM(r.lp), 50);  // client coordinates
            EXPECT_EQ(r.wp, MK_LBUTTON);
        }
    // A click on a child tells its parent.
    HWND c = child(a, 5, {10, 10, 30, 30});
    log().clear();
    // The point 20,20 falls in the child c, which covers 10..30 of a. The parent note carries the
    // point in a's client coordinates, which match the screen ones because a sits at the origin.
    headless::click_at(now() + 1000, 20, 20);
    run();
    std::vector<Rec> notes;
    for (auto& r : log())
        if (r.msg == WM_PARENTNOTIFY) notes.push_back(r);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].hwnd, a);
    EXPECT_EQ(notes[0].wp, WPARAM(WM_LBUTTONDOWN));
    EXPECT_EQ(notes[0].lp, MAKELPARAM(20, 20));
    EXPECT_EQ(msgs_of(c, {WM_LBUTTONDOWN}).size(), 1u);
}

TEST_F(WinTest, CaptureClipAndTheMouseHook) {
    HWND a = top("a", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    run();
    // Under capture, a move far outside a is still sent to a. Because a sits at the origin, its
    // lparam equals the screen point 500,400.
    SetCapture(a);
    log().clear();
    headless::mouse_at(now() + 1, 500, 400);
    run();
    ASSERT_EQ(msgs_of(a, {WM_MOUSEMOVE}).size(), 1u);
    for (auto& r : log())
        if (r.msg == WM_MOUSEMOVE) {
            EXPECT_EQ(r.lp, MAKELPARAM(500, 400));
        }
    ReleaseCapture();
    RECT clip{10, 10, 50, 50};
    // The clip rectangle's right and bottom edges are exclusive, so 500,400 is pinned to 49,49.
    ClipCursor(&clip);
    headless::mouse_at(now() + 1, 500, 400);
    run();
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p, (POINT{49, 49}));
    ClipCursor(nullptr);
    // It is a static pointer so the hook, a lambda without captures, can reach the local vector.
    static std::vector<UINT>* seen;
    std::vector<UINT> hooked;
    seen = &hooked;
    HHOOK hook = SetWindowsHookEx(
        WH_MOUSE,
        [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
            auto* mh = reinterpret_cast<MOUSEHOOKSTRUCT*>(lp);
            if (code == HC_ACTION) seen->push_back(UINT(wp));
            // A nonzero return swallows the event. The hook sees both moves, but the move at x 90
            // never reaches a.
            return mh->pt.x > 80 ? 1 : 0;  // swallow on the right
        },
        0, GetCurrentTask());
    log().clear();
    headless::mouse_at(now() + 1, 20, 20);
    headless::mouse_at(now() + 2, 90, 20);
    run();
    EXPECT_EQ(hooked, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEMOVE}));
    EXPECT_EQ(msgs_of(a, {WM_MOUSEMOVE}).size(), 1u);
    UnhookWindowsHookEx(hook);
}

TEST_F(WinTest, DisabledWindowsBeepAtClicks) {
    HWND a = top("a", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    EnableWindow(a, FALSE);
    headless::clear_beeps();
    log().clear();
    headless::click_at(now() + 1, 50, 50);
    run();
    // A click on a disabled window makes one beep and delivers no button message.
    EXPECT_EQ(headless::beeps().size(), 1u);
    EXPECT_TRUE(msgs_of(a, {WM_LBUTTONDOWN}).empty());
    MessageBeep(MB_ICONEXCLAMATION);
    // MessageBeep records the type it is given.
    EXPECT_EQ(headless::beeps().back(), MB_ICONEXCLAMATION);
}

TEST_F(WinTest, MovingAndSizingByTheFrame) {
    bool refuse = false;
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300},
                 [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                     // Adding SWP_NOMOVE while the position is changing vetoes the move.
                     if (m == WM_WINDOWPOSCHANGING && refuse)
                         reinterpret_cast<WINDOWPOS*>(lp)->flags |= SWP_NOMOVE;
                     return DefWindowProc(w, m, wp, lp);
                 });
    run();
    uint32_t t = now();
    // The drag from 200,110 to 250,150 shifts the window by 50,40, so 100,100,400,300 becomes
    // 150,140,450,340.
    headless::mouse_at(t + 1, 200, 110);  // caption
    headless::button_at(t + 2, 0, true, 200, 110);
    headless::mouse_at(t + 3, 250, 150);
    headless::button_at(t + 4, 0, false, 250, 150);
    run();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (RECT{150, 140, 450, 340}));
    // The right edge, dragged far left: the minimum tracking width holds.
    t = now();
    // Dragging the right edge from 448 to x 100 would leave the window with negative width, so the
    // width is held at SM_CXMINTRACK.
    headless::button_at(t + 1, 0, true, 448, 240);
    headless::mouse_at(t + 2, 100, 240);
    headless::button_at(t + 3, 0, false, 100, 240);
    run();
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (RECT{150, 140, 150 + GetSystemMetrics(SM_CXMINTRACK), 340}));
    refuse = true;
    t = now();
    headless::button_at(t + 1, 0, true, 200, 150);
    headless::mouse_at(t + 2, 300, 300);
    headless::button_at(t + 3, 0, false, 300, 300);
    run();
    GetWindowRect(h, &r);
    // With refuse set, the drag's move is vetoed and the left edge stays at 150.
    EXPECT_EQ(r.left, 150);  // vetoed
}

TEST_F(WinTest, WindowScrollBarsSendScrollMessages) {
    std::vector<std::pair<UINT, UINT>> codes;
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, {0, 0, 300, 300},
                 [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                     if (m == WM_VSCROLL) codes.emplace_back(LOWORD(wp), HIWORD(wp));
                     return DefWindowProc(w, m, wp, lp);
                 });
    // FALSE leaves the bar unpainted; the test only checks the stored values.
    SetScrollRange(h, SB_VERT, 0, 1000, FALSE);
    SetScrollPos(h, SB_VERT, 0, FALSE);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
    int mn, mx;
    GetScrollRange(h, SB_VERT, &mn, &mx);
    EXPECT_EQ(mx, 1000);
    run();
    RECT c;
    GetClientRect(h, &c);
    // o is the client area's top-right corner in screen coordinates, so x = o.x + 8 lands inside
    // the bar to the right of the client area. The arrows are 17 pixels tall at each end, and the
    // thumb starts just below the top arrow at position 0.
    POINT o{c.right, 0};
    ClientToScreen(h, &o);
    int x = o.x + 8;
    int bottom = o.y + c.bottom;
    uint32_t t = now();
    headless::click_at(t + 1, x, o.y + 5);                    // up arrow
    headless::click_at(t + 600, x, bottom - 5);               // down arrow
    headless::click_at(t + 1200, x, bottom - 40);             // below the thumb
    headless::button_at(t + 1800, 0, true, x, o.y + 17 + 5);  // the thumb
    // The track length is c.bottom - 34 minus the 17-pixel thumb. Moving the thumb down by half of
    // that puts it at the midpoint, position 500 of 0..1000.
    headless::mouse_at(t + 1801, x, o.y + 17 + 5 + (c.bottom - 34 - 17) / 2);
    headless::button_at(t + 1802, 0, false, x, o.y + 17 + 5 + (c.bottom - 34 - 17) / 2);
    run();
    ASSERT_GE(codes.size(), 8u);
    // Each click ends with SB_ENDSCROLL, so the odd slots hold those: up arrow, down arrow, page,
    // then track and position at 500.
    EXPECT_EQ(codes[0].first, SB_LINEUP);
    EXPECT_EQ(codes[1].first, SB_ENDSCROLL);
    EXPECT_EQ(codes[2].first, SB_LINEDOWN);
    EXPECT_EQ(codes[4].first, SB_PAGEDOWN);
    EXPECT_EQ(codes[6].first, SB_THUMBTRACK);
    EXPECT_EQ(codes[6].second, 500u);
    EXPECT_EQ(codes[7].first, SB_THUMBPOSITION);
    EXPECT_EQ(codes[7].second, 500u);
    EXPECT_EQ(codes.back().first, SB_ENDSCROLL);
    // A held arrow repeats: after 400 ms, then every 100 ms.
    codes.clear();
    t = now();
    // The arrow is held 650 ms. It fires at t+1, then at t+401 after the 400 ms delay, then at
    // t+501 and t+601. That makes four LINEDOWN codes, and the release at t+651 ends the scroll.
    headless::button_at(t + 1, 0, true, x, bottom - 5);
    headless::button_at(t + 651, 0, false, x, bottom - 5);
    run();
    std::vector<UINT> got;
    for (auto& c : codes) got.push_back(c.first);
    EXPECT_EQ(got, (std::vector<UINT>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
    // A range of nothing hides the bar; a range shows it again.
    SetScrollRange(h, SB_VERT, 0, 0, TRUE);
    RECT c2;
    GetClientRect(h, &c2);
    EXPECT_EQ(c2.right, c.right + 17);
    SetScrollRange(h, SB_VERT, 0, 1000, TRUE);
    GetClientRect(h, &c2);
    EXPECT_EQ(c2.right, c.right);
}

TEST_F(WinTest, CursorsFollowTheHitTest) {
    WNDCLASS wc;
    wc.lpfnWndProc = CALLBACK_proc;
    wc.lpszClassName = "QXIBeam";
    // The class cursor shows over the client area. At x 101, just inside the window's left side at
    // 100, the hit test gives the sizing cursor instead.
    wc.hCursor = LoadCursor(0, IDC_IBEAM);
    RegisterClass(&wc);
    HWND h = CreateWindow("QXIBeam", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                          nullptr, 0, nullptr);
    ASSERT_TRUE(h);
    headless::mouse_at(now() + 1, 200, 200);
    run();
    EXPECT_EQ(headless::current_cursor(), LoadCursor(0, IDC_IBEAM));
    headless::mouse_at(now() + 1, 101, 200);  // left edge
    run();
    EXPECT_EQ(headless::current_cursor(), LoadCursor(0, IDC_SIZEWE));
    // System cursors are made once; the same id always returns the same handle.
    EXPECT_EQ(LoadCursor(0, IDC_WAIT), LoadCursor(0, IDC_WAIT));
    // The system's own cursors come from its resources through a loader.
    static HCURSOR own;
    // These are 2x2 ARGB pixels, passed to CreateCursorFromPixels as a flat array.
    uint32_t px[4] = {0xFF000000u, 0, 0, 0xFFFFFFFFu};
    own = CreateCursorFromPixels(0, 0, 2, 2, px);
    // The loader answers with own for one id and null for any other. Clearing it afterwards stops
    // the later calls from reaching the lambda.
    SetCursorLoader([](HINSTANCE, uintptr_t id) -> HCURSOR { return id == 15007 ? own : nullptr; });
    EXPECT_EQ(LoadCursor(1, 15007), own);
    EXPECT_EQ(LoadCursor(1, 15008), nullptr);
    SetCursorLoader(nullptr);
    EXPECT_TRUE(DestroyCursor(own));
}

TEST_F(WinTest, CaretsBlinkOnTheClock) {
    HWND h = top();
    // A new caret starts hidden until ShowCaret.
    EXPECT_TRUE(CreateCaret(h, nullptr, 2, 16));
    EXPECT_FALSE(headless::caret_visible());  // created hidden
    // With a 250 ms blink on the virtual clock, each advance_time(250) flips the caret's
    // visibility.
    SetCaretBlinkTime(250);
    ShowCaret(h);
    SetCaretPos(10, 20);
    POINT p;
    GetCaretPos(&p);
    EXPECT_EQ(p, (POINT{10, 20}));
    EXPECT_TRUE(headless::caret_visible());
    headless::advance_time(250);
    EXPECT_FALSE(headless::caret_visible());
    headless::advance_time(250);
    EXPECT_TRUE(headless::caret_visible());
    HideCaret(h);
    EXPECT_FALSE(headless::caret_visible());
    ShowCaret(h);
    // Destroying the window also removes its caret, so nothing is visible afterwards.
    DestroyWindow(h);  // the caret goes with its window
    EXPECT_FALSE(headless::caret_visible());
}

TEST_F(WinTest, MovingAndSizingByKeyboard) {
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    SetFocus(h);
    run();
    uint32_t t = now();
    // The keys are queued before SendMessage, and the modal move loop reads them. Each arrow moves
    // the window 8 pixels, so right then down gives 108,108, and Enter accepts.
    headless::press_at(t + 1, VK_RIGHT);
    headless::press_at(t + 2, VK_DOWN);
    headless::press_at(t + 3, VK_RETURN);
    SendMessage(h, WM_SYSCOMMAND, SC_MOVE, 0);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (RECT{108, 108, 408, 308}));
    headless::press_at(t + 4, VK_LEFT);  // the left edge
    headless::press_at(t + 5, VK_LEFT);
    // Escape cancels the sizing, and the window returns to where it was before it started.
    headless::press_at(t + 6, VK_ESCAPE);
    SendMessage(h, WM_SYSCOMMAND, SC_SIZE, 0);
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (RECT{108, 108, 408, 308}));  // cancelled
    // The same keys accepted with Enter take the left edge two 8-pixel steps, from 108 to 92,
    // while the right edge stays at 408.
    headless::press_at(t + 7, VK_LEFT);
    headless::press_at(t + 8, VK_LEFT);
    headless::press_at(t + 9, VK_RETURN);
    SendMessage(h, WM_SYSCOMMAND, SC_SIZE, 0);
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (RECT{92, 108, 408, 308}));
}
