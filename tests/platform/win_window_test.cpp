// Classes and windows: registration, creation, the tree, placement, words,
// properties, enumeration, handles after destruction.
#include <cstring>

#include "qxplat/atom.h"
#include "qxplat/charset.h"
#include "qxplat/clock.h"
#include "qxplat/dos.h"
#include "qxplat/globalmem.h"
#include "qxplat/kernel.h"
#include "qxplat/module.h"
#include "qxplat/profile.h"
#include "win_support.h"

using namespace wintest;

TEST_F(WinTest, ClassesAreFoundWithoutCaseAndNamesAreUnique) {
    WNDCLASS wc;
    // Classes are found by name regardless of case; the 8 extra window bytes come from SetUp's
    // registration.
    EXPECT_TRUE(GetClassInfo(0, "qxtestWINDOW", &wc));
    EXPECT_EQ(wc.cbWndExtra, 8);
    WNDCLASS dup;
    dup.lpfnWndProc = DefWindowProc;
    dup.lpszClassName = "QXTESTWINDOW";
    // A name that differs only in case counts as a duplicate and is refused.
    EXPECT_EQ(RegisterClass(&dup), 0);
    // The built-in client class of multiple-document windows.
    EXPECT_TRUE(GetClassInfo(0, "mdiclient", &wc));
    HWND h = top();
    char name[64];
    // Returns the number of characters copied, without the terminator.
    EXPECT_EQ(GetClassName(h, name, sizeof name), int(std::strlen(kClass)));
    EXPECT_STREQ(name, kClass);
    EXPECT_FALSE(UnregisterClass(kClass, 0));  // a window still uses it
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClass(kClass, 0));
}

TEST_F(WinTest, CreationMessagesCarryTheParameters) {
    int param = 42;
    void* seen = nullptr;
    HWND h = nullptr;
    pending_handler() = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CREATE) seen = reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams;
        return DefWindowProc(w, m, wp, lp);
    };
    // &param travels into CREATESTRUCT::lpCreateParams of WM_CREATE.
    h = CreateWindow(kClass, "T", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr, 0, &param);
    ASSERT_TRUE(h);
    EXPECT_EQ(seen, &param);
    std::vector<UINT> order =
        msgs_of(h, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE});
    EXPECT_EQ(order,
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // The style lacks WS_VISIBLE, so the window is created hidden.
    EXPECT_FALSE(IsWindowVisible(h));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (RECT{10, 20, 310, 220}));
    GetClientRect(h, &r);
    // Thick frame 4, caption 19.
    EXPECT_EQ(r, (RECT{0, 0, 300 - 8, 200 - 8 - 19}));
}

TEST_F(WinTest, CreateFailsWhenTheWindowSaysSo) {
    pending_handler() = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // Returning -1 from WM_CREATE makes CreateWindow return no handle.
        return m == WM_CREATE ? -1 : DefWindowProc(w, m, wp, lp);
    };
    HWND h = CreateWindow(kClass, "T", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, 0, nullptr), nullptr);
    // A child needs a parent.
    EXPECT_EQ(CreateWindow(kClass, "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST_F(WinTest, DestroyedHandlesStayInvalidAndAreNeverReused) {
    HWND p = top();
    HWND c = child(p, 7, {0, 0, 50, 50});
    HWND g = child(c, 8, {0, 0, 10, 10});
    std::vector<HWND> seen{p, c, g};
    // Destroying the parent takes the whole subtree with it.
    EXPECT_TRUE(DestroyWindow(p));
    for (HWND h : seen) EXPECT_FALSE(IsWindow(h));
    // WM_DESTROY parent first, WM_NCDESTROY children first.
    std::vector<HWND> destroy, ncdestroy;
    for (auto& r : log()) {
        if (r.msg == WM_DESTROY) destroy.push_back(r.hwnd);
        if (r.msg == WM_NCDESTROY) ncdestroy.push_back(r.hwnd);
    }
    EXPECT_EQ(destroy, (std::vector<HWND>{p, c, g}));
    EXPECT_EQ(ncdestroy, (std::vector<HWND>{g, c, p}));
    // Fifty later creations must never be handed a handle that was destroyed.
    for (int i = 0; i < 50; ++i) {
        HWND n = top();
        for (HWND h : seen) EXPECT_NE(n, h);
        DestroyWindow(n);
    }
    // Stale handles fail quietly: destroying again returns FALSE, sending returns 0 and posting
    // returns FALSE.
    EXPECT_FALSE(DestroyWindow(p));
    EXPECT_EQ(SendMessage(p, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(p, WM_USER, 0, 0));
}

TEST_F(WinTest, TreeZOrderAndEnumeration) {
    HWND p = top("parent");
    HWND a = child(p, 1, {0, 0, 10, 10});
    HWND b = child(p, 2, {20, 0, 30, 10});
    EXPECT_EQ(GetParent(a), p);
    EXPECT_EQ(GetWindow(p, GW_CHILD), b);  // newest on top
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetDlgItem(p, 1), a);
    EXPECT_EQ(GetDlgCtrlID(b), 2);
    EXPECT_TRUE(IsChild(p, a));
    // HWND_TOP raises a above b without moving or sizing it.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(p, GW_CHILD), a);
    // The owner is given as child a, but the stored owner is a's top-level window p.
    HWND owned = CreateWindow(kClass, "owned", WS_POPUP, 0, 0, 5, 5, a, nullptr, 0, nullptr);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), p);  // the owner is a top-level window
    std::vector<HWND> kids;
    EnumChildWindows(
        p,
        [](HWND h, LPARAM lp) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&kids));
    // Children are enumerated in z-order, so after the raise a comes before b.
    EXPECT_EQ(kids, (std::vector<HWND>{a, b}));
    int tops = 0;
    EnumTaskWindows(
        GetCurrentTask(),
        [](HWND, LPARAM lp) -> BOOL {
            ++*reinterpret_cast<int*>(lp);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    // The top-level windows are p and the owned pop-up; the children a and b are not counted.
    EXPECT_EQ(tops, 2);
    // Both class and title match regardless of case.
    EXPECT_EQ(FindWindow("qxtestwindow", "PARENT"), p);
    HWND p2 = top("other");
    // SetParent returns the previous parent.
    EXPECT_EQ(SetParent(b, p2), p);
    EXPECT_EQ(GetParent(b), p2);
    EXPECT_FALSE(IsChild(p, b));
    EXPECT_EQ(SetParent(p2, b), nullptr);  // a window cannot go inside its own child
    DestroyWindow(p);
    EXPECT_FALSE(IsWindow(owned));  // owned windows go with their owner
}

TEST_F(WinTest, OwnedWindowsStayAboveTheirOwner) {
    HWND owner = top("owner");
    HWND owned = CreateWindow(kClass, "owned", WS_POPUP | WS_VISIBLE, 0, 0, 5, 5, owner, nullptr, 0, nullptr);
    HWND second = CreateWindow(kClass, "second", WS_POPUP | WS_VISIBLE, 0, 0, 5, 5, owned, nullptr, 0, nullptr);
    HWND other = top("other");
    SetActiveWindow(other);
    EXPECT_EQ(GetTopWindow(nullptr), other);
    SetActiveWindow(owner);
    // The owned windows come up with their owner, in their own order.
    EXPECT_EQ(GetTopWindow(nullptr), second);
    EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), owned);
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), owner);
    EXPECT_EQ(GetWindow(owner, GW_HWNDNEXT), other);
}

TEST_F(WinTest, WordsLongsAndProperties) {
    HWND h = top();
    // Returns the previous word, 0 on a fresh window.
    EXPECT_EQ(SetWindowWord(h, 0, 0x1234), 0);
    EXPECT_EQ(GetWindowWord(h, 0), 0x1234);
    // The long at offset 2 overlaps the word at 2, whose value 0x0C0D shows the low word is stored
    // first; the word at 0 is left alone.
    SetWindowLong(h, 2, 0x0A0B0C0D);
    EXPECT_EQ(GetWindowWord(h, 0), 0x1234);
    EXPECT_EQ(GetWindowWord(h, 2), 0x0C0D);
    EXPECT_EQ(GetWindowLong(h, 2), 0x0A0B0C0D);
    // Offset 6 plus 4 bytes runs past the 8 extra bytes, so 0 comes back.
    EXPECT_EQ(GetWindowLong(h, 6), 0);  // past the extra bytes
    EXPECT_EQ(GetWindowLong(h, GWL_STYLE) & WS_CAPTION, LONG(WS_CAPTION));
    SetClassWord(h, 2, 77);
    EXPECT_EQ(GetClassWord(h, 2), 77);
    int v = 5;
    EXPECT_TRUE(SetProp(h, "QXPropSysName", &v));
    // Property names match regardless of case; RemoveProp returns the data it removes.
    EXPECT_EQ(GetProp(h, "qxpropsysname"), &v);
    EXPECT_EQ(RemoveProp(h, "QXPROPSYSNAME"), &v);
    EXPECT_EQ(GetProp(h, "QXPropSysName"), nullptr);
    char buf[16];
    SetWindowText(h, "Hello world");
    // A 6-byte buffer holds 5 characters plus the terminator, and the return value counts only
    // those 5.
    EXPECT_EQ(GetWindowText(h, buf, 6), 5);
    EXPECT_STREQ(buf, "Hello");
    EXPECT_EQ(GetWindowTextLength(h), 11);
}

namespace {
// Each subclass keeps the procedure it replaced in a global and passes messages on through
// CallWindowProc.
WNDPROC g_old = nullptr;
std::vector<int>* g_chain = nullptr;
LRESULT sub1(HWND h, UINT m, WPARAM wp, LPARAM lp);
WNDPROC g_old2 = nullptr;
LRESULT sub1(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 5) g_chain->push_back(1);
    return CallWindowProc(g_old, h, m, wp, lp);
}
LRESULT sub2(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 5) {
        g_chain->push_back(2);
        // Adds 100 to the reply of the procedure below it.
        return CallWindowProc(g_old2, h, m, wp, lp) + 100;
    }
    return CallWindowProc(g_old2, h, m, wp, lp);
}
}  // namespace

TEST_F(WinTest, SubclassChainsCallThrough) {
    std::vector<int> chain;
    g_chain = &chain;
    HWND h =
        top("t", WS_OVERLAPPEDWINDOW, {0, 0, 200, 200}, [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER + 5) {
                chain.push_back(0);
                return 7;
            }
            return DefWindowProc(w, m, wp, lp);
        });
    // The first replacement returns the procedure in place before any subclassing; the second
    // returns sub1.
    g_old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(sub1)));
    g_old2 = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(sub2)));
    EXPECT_EQ(g_old2, sub1);
    // sub2 runs first, then sub1, then the test handler, whose 7 comes back through sub2 as 107.
    EXPECT_EQ(SendMessage(h, WM_USER + 5, 0, 0), 107);
    EXPECT_EQ(chain, (std::vector<int>{2, 1, 0}));
    // Unsubclassing restores the chain.
    SetWindowLongPtr(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_old2));
    // With sub1 restored, sub2 is out of the chain, so the result is the bare 7.
    chain.clear();
    EXPECT_EQ(SendMessage(h, WM_USER + 5, 0, 0), 7);
    EXPECT_EQ(chain, (std::vector<int>{1, 0}));
}

TEST_F(WinTest, PositionChangesCanBeVetoedAndAreClampedByMinMaxInfo) {
    bool fixed = true;
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200},
                 [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                     // While fixed is set, every size change is vetoed, but moves still go
                     // through.
                     if (m == WM_WINDOWPOSCHANGING && fixed)
                         reinterpret_cast<WINDOWPOS*>(lp)->flags |= SWP_NOSIZE;
                     if (m == WM_GETMINMAXINFO) {
                         auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
                         mm->ptMinTrackSize = {150, 100};
                         mm->ptMaxTrackSize = {400, 300};
                     }
                     return DefWindowProc(w, m, wp, lp);
                 });
    RECT r;
    MoveWindow(h, 10, 10, 500, 500, TRUE);
    GetWindowRect(h, &r);
    // Moved to (10, 10), but the size stays 300 × 200.
    EXPECT_EQ(r, (RECT{10, 10, 310, 210}));  // moved, size refused
    fixed = false;
    MoveWindow(h, 10, 10, 500, 50, TRUE);
    GetWindowRect(h, &r);
    // A 500 × 50 request is clamped to the 400 maximum width and the 100 minimum height.
    EXPECT_EQ(r, (RECT{10, 10, 410, 110}));  // clamped to 400 x 100
    log().clear();
    // Only the position changes here, yet WM_SIZE is still sent, after WM_MOVE.
    MoveWindow(h, 20, 10, 400, 100, TRUE);
    EXPECT_EQ(msgs_of(h, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
}

TEST_F(WinTest, MinimiseMaximiseRestore) {
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 60, 350, 260});
    std::vector<WPARAM> sizes;
    handlers()[h] = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_SIZE) sizes.push_back(wp);
        return DefWindowProc(w, m, wp, lp);
    };
    ShowWindow(h, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(h));
    RECT r;
    GetWindowRect(h, &r);
    // Maximised onto the 1024 × 768 screen with the 4-pixel frame pushed off every edge.
    EXPECT_EQ(r, (RECT{-4, -4, 1028, 772}));
    SendMessage(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(h));
    EXPECT_FALSE(IsZoomed(h));
    GetClientRect(h, &r);
    EXPECT_TRUE(IsRectEmpty(&r));
    // Restoring from minimised returns to the maximised state; a second restore gives back the
    // original rectangle.
    SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);  // back to maximised
    EXPECT_TRUE(IsZoomed(h));
    SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(h));
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (RECT{50, 60, 350, 260}));
    EXPECT_EQ(sizes, (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_MAXIMIZED, SIZE_RESTORED}));
    SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);  // WM_CLOSE -> destroyed
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(WinTest, HitTestingOfTheFrame) {
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, {100, 100, 400, 300});
    SetMenu(h, CreateMenu());
    struct Case {
        int x, y, hit;
    };
    // Points are in screen coordinates on the window {100, 100, 400, 300}, which has a menu bar
    // and both scroll bars; (50, 50) lies outside it.
    const Case cases[] = {
        {101, 150, HTLEFT},      {398, 150, HTRIGHT},       {150, 101, HTTOP},     {150, 298, HTBOTTOM},
        {101, 101, HTTOPLEFT},   {398, 298, HTBOTTOMRIGHT}, {108, 110, HTSYSMENU}, {200, 110, HTCAPTION},
        {390, 110, HTMAXBUTTON}, {372, 110, HTMINBUTTON},   {200, 130, HTMENU},    {200, 200, HTCLIENT},
        {385, 200, HTVSCROLL},   {200, 285, HTHSCROLL},     {385, 285, HTGROWBOX}, {50, 50, HTNOWHERE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(WORD(c.x), WORD(c.y))), c.hit)
            << c.x << "," << c.y;
    EXPECT_EQ(WindowFromPoint(POINT{200, 200}), h);
    HWND c = child(h, 3, {0, 0, 40, 40});
    RECT cr;
    GetWindowRect(c, &cr);
    EXPECT_EQ(WindowFromPoint(POINT{cr.left + 5, cr.top + 5}), c);
    EnableWindow(c, FALSE);
    // A disabled child is passed over, so the point falls to its parent.
    EXPECT_EQ(WindowFromPoint(POINT{cr.left + 5, cr.top + 5}), h);
}

TEST_F(WinTest, MetricsAndColoursAreFixed) {
    // The screen, scroll-bar size and system colours are constants, which the golden pictures and
    // pixel counts rely on.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_PENWINDOWS), 0);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
}
