// Multiple-document windows: creation block, ids and the Window menu,
// activation, maximised children in the frame's menu bar, tiling,
// cascading, arranging icons, destruction.
#include <cstring>
#include <string>

#include "win_support.h"

using namespace wintest;

namespace {

// Each message is first appended to the shared log. A child with no handler adopts the pending
// handler on its first message and clears it, so only the next child created gets that handler,
// and it sees WM_CREATE. Children with no handler fall back to DefMDIChildProc.
LRESULT child_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    log().push_back(Rec{h, m, wp, lp});
    auto it = handlers().find(h);
    if (it == handlers().end() && pending_handler()) {
        handlers()[h] = pending_handler();
        pending_handler() = nullptr;
        it = handlers().find(h);
    }
    if (it != handlers().end()) return it->second(h, m, wp, lp);
    return DefMDIChildProc(h, m, wp, lp);
}

// The fixture builds a frame whose menu bar holds File and Window, and an MDI client that fills
// the frame's client area. It also registers the child class that make() creates. The helpers
// below all go through client and winmenu.
class MdiTest : public WinTest {
protected:
    HWND frame = nullptr, client = nullptr;
    HMENU bar = nullptr, winmenu = nullptr;
    void SetUp() override {
        WinTest::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = child_proc;
        wc.lpszClassName = "QXTestChild";
        wc.cbWndExtra = 4;
        ASSERT_NE(RegisterClass(&wc), 0);
        bar = CreateMenu();
        winmenu = CreatePopupMenu();
        // Window starts with Cascade only. The client appends a separator and one numbered entry
        // per child after it, as window_list shows.
        AppendMenu(winmenu, MF_STRING, 5141, "&Cascade");
        AppendMenu(bar, MF_POPUP, handle_id(CreatePopupMenu()), "&File");
        AppendMenu(bar, MF_POPUP, handle_id(winmenu), "&Window");
        // The lambda captures this, so client is read on each message. It stays null until the
        // client window is created below.
        frame =
            top("Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, {0, 0, 800, 600},
                [this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProc(w, client, m, wp, lp); });
        SetMenu(frame, bar);
        CLIENTCREATESTRUCT ccs;
        ccs.hWindowMenu = winmenu;
        // Children get ids 5144, 5145 and so on in creation order. A Window-menu command with one
        // of these ids activates the matching child.
        ccs.idFirstChild = 5144;
        RECT c;
        GetClientRect(frame, &c);
        client = CreateWindow("mdiclient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, c.right,
                              c.bottom, frame, handle_from_id<HMENU>(3244), 0, &ccs);
        ASSERT_TRUE(client);
        SetFocus(frame);
    }
    // make() creates a child through WM_MDICREATE, with CW_USEDEFAULT letting the client pick the
    // position and size. value reaches the child's WM_CREATE inside the MDICREATESTRUCT held in
    // lpCreateParams. It returns the new child, or null.
    HWND make(const char* title, LPARAM value = 0, DWORD style = 0) {
        MDICREATESTRUCT mcs;
        mcs.szClass = "QXTestChild";
        mcs.szTitle = title;
        mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
        mcs.style = style;
        mcs.lParam = value;
        return reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    // When max is non-null, WM_MDIGETACTIVE also writes whether the active child is maximised.
    HWND active(BOOL* max = nullptr) {
        return reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(max)));
    }
    // Only the top-left corner is converted, and width and height are kept, so the result is the
    // full window rectangle including its frame.
    RECT place(HWND h) {  // in the client's coordinates
        RECT r;
        GetWindowRect(h, &r);
        POINT p{r.left, r.top};
        ScreenToClient(client, &p);
        return {p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
    }
    // The entries are read by position, so the separator reads as "". A checked entry, which is
    // the active child, gets " *" added.
    std::vector<std::string> window_list() {
        std::vector<std::string> v;
        for (int i = 0; i < GetMenuItemCount(winmenu); ++i) {
            char buf[64];
            GetMenuString(winmenu, UINT(i), buf, sizeof buf, MF_BYPOSITION);
            std::string s = buf;
            if (GetMenuState(winmenu, UINT(i), MF_BYPOSITION) & MF_CHECKED) s += " *";
            v.push_back(s);
        }
        return v;
    }
};

}  // namespace

TEST_F(MdiTest, CreationBlockIdsAndWindowMenu) {
    LPARAM seen = 0;
    const char* cls = nullptr;
    int value = 0;
    // The pending handler becomes A's handler, since A is the next child created. It digs the
    // MDICREATESTRUCT out of the CREATESTRUCT's lpCreateParams.
    pending_handler() = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
            auto* mcs = static_cast<MDICREATESTRUCT*>(cs->lpCreateParams);
            seen = mcs->lParam;
            cls = mcs->szClass;
        }
        return DefMDIChildProc(w, m, wp, lp);
    };
    HWND a = make("A", reinterpret_cast<LPARAM>(&value));
    ASSERT_TRUE(a);
    EXPECT_EQ(seen, reinterpret_cast<LPARAM>(&value));
    EXPECT_STREQ(cls, "QXTestChild");
    HWND b = make("B");
    HWND c = make("C");
    // Ids follow creation order: A is 5144, B is 5145 and C is 5146.
    EXPECT_EQ(GetDlgCtrlID(a), 5144);
    EXPECT_EQ(GetDlgCtrlID(c), 5146);
    EXPECT_EQ(GetParent(c), client);
    EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_CAPTION);
    // max starts as TRUE, so reading FALSE afterwards proves the call wrote it.
    BOOL max = TRUE;
    EXPECT_EQ(active(&max), c);
    EXPECT_FALSE(max);
    EXPECT_EQ(GetFocus(), c);
    EXPECT_EQ(window_list(), (std::vector<std::string>{"&Cascade", "", "&1 A", "&2 B", "&3 C *"}));
    // A choice from the Window menu activates that child.
    SendMessage(frame, WM_COMMAND, MAKEWPARAM(5145, 0), 0);
    // 5145 is B's id; DefFrameProc passes the command on to the client.
    EXPECT_EQ(active(), b);
    // Destroying a child: the last one takes its id; the next one in z-order
    // becomes active.
    SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(a), 0);
    // The removed id 5144 goes to the holder of the highest id, C at 5146, so the ids stay
    // contiguous. The Window menu numbers entries by id, so C becomes &1.
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(GetDlgCtrlID(c), 5144);
    EXPECT_EQ(window_list(), (std::vector<std::string>{"&Cascade", "", "&1 C", "&2 B *"}));
    SendMessage(b, WM_CLOSE, 0, 0);  // the child default closes through the client
    EXPECT_FALSE(IsWindow(b));
    // C is the only child left.
    EXPECT_EQ(active(), c);
}

TEST_F(MdiTest, ActivationMessagesGoToBothChildren) {
    HWND a = make("A");
    HWND b = make("B");
    log().clear();
    SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    std::vector<Rec> acts;
    for (auto& r : log())
        if (r.msg == WM_MDIACTIVATE) acts.push_back(r);
    // Exactly two WM_MDIACTIVATE are expected, B's deactivation and then A's activation. For the
    // gaining child, wp is the loser and lp the gainer.
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0].hwnd, b);  // losing first
    EXPECT_EQ(acts[1].hwnd, a);
    EXPECT_EQ(acts[1].wp, reinterpret_cast<WPARAM>(b));
    EXPECT_EQ(acts[1].lp, reinterpret_cast<LPARAM>(a));
    EXPECT_EQ(GetWindow(client, GW_CHILD), a);  // brought to the top
    // WM_MDINEXT with a null child moves on from the active child, A, to B.
    SendMessage(client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(active(), b);
}

TEST_F(MdiTest, MaximisedChildLivesInTheFrameMenuBar) {
    HWND a = make("A");
    HWND b = make("B");
    // items is the bar's count before maximising, 2 here.
    int items = GetMenuItemCount(bar);
    SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
    BOOL max = FALSE;
    EXPECT_EQ(active(&max), b);
    EXPECT_TRUE(max);
    // Maximising adds two items: the child's system menu at index 0 and SC_RESTORE at the end.
    // With items = 2 the bar holds 4, and restore sits at index 3.
    EXPECT_EQ(GetMenuItemCount(bar), items + 2);
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(b, FALSE));
    EXPECT_EQ(GetMenuItemID(bar, items + 1), SC_RESTORE);
    char title[64];
    GetWindowText(frame, title, sizeof title);
    EXPECT_STREQ(title, "Frame - [B]");
    RECT cr;
    GetClientRect(client, &cr);
    // The maximised child reaches 4 pixels past every edge of the client area, so its border lies
    // outside the visible area.
    EXPECT_EQ(place(b), (RECT{-4, -4, cr.right + 4, cr.bottom + 4}));
    // The next child takes over the maximised state.
    SendMessage(client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(active(&max), a);
    EXPECT_TRUE(max);
    // Moving on hands the maximised state to A and restores B.
    EXPECT_FALSE(IsZoomed(b));
    GetWindowText(frame, title, sizeof title);
    EXPECT_STREQ(title, "Frame - [A]");
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(a, FALSE));
    // A system command chosen there reaches the child.
    SendMessage(frame, WM_COMMAND, MAKEWPARAM(SC_RESTORE, 0), 0);
    // Restoring A removes both added items and the " - [A]" from the frame's title.
    EXPECT_FALSE(IsZoomed(a));
    EXPECT_EQ(GetMenuItemCount(bar), items);
    GetWindowText(frame, title, sizeof title);
    EXPECT_STREQ(title, "Frame");
}

TEST_F(MdiTest, TileAndCascadeGiveTheExpectedRectangles) {
    HWND a = make("A");
    HWND b = make("B");
    HWND c = make("C");  // active, on top
    RECT cr;
    GetClientRect(client, &cr);
    // The client fills the frame's client area, so W is 792 and H is 555.
    int W = cr.right, H = cr.bottom;
    ASSERT_EQ(W, 800 - 8);
    ASSERT_EQ(H, 600 - 8 - 19 - 18);
    // Three children make one row of three columns, filled in z-order from the top: C, B, then A.
    // With W = 792 the columns are 0–264, 264–528 and 528–792.
    SendMessage(client, WM_MDITILE, MDITILE_VERTICAL, 0);
    EXPECT_EQ(place(c), (RECT{0, 0, W / 3, H}));
    EXPECT_EQ(place(b), (RECT{W / 3, 0, 2 * W / 3, H}));
    EXPECT_EQ(place(a), (RECT{2 * W / 3, 0, W, H}));
    // Horizontal tiling gives rows of H / 3 = 185 each, with C on top and A at the bottom.
    SendMessage(client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
    EXPECT_EQ(place(c), (RECT{0, 0, W, H / 3}));
    EXPECT_EQ(place(a), (RECT{0, 2 * H / 3, W, H}));
    HWND d = make("D");
    // Four children make two columns of two. D and C fill the left column and B and A the right,
    // each W / 2 = 396 by H / 2 = 277.
    SendMessage(client, WM_MDITILE, MDITILE_VERTICAL, 0);  // two columns of two
    EXPECT_EQ(place(d), (RECT{0, 0, W / 2, H / 2}));
    EXPECT_EQ(place(c), (RECT{0, H / 2, W / 2, H}));
    EXPECT_EQ(place(b), (RECT{W / 2, 0, W, H / 2}));
    EXPECT_EQ(place(a), (RECT{W / 2, H / 2, W, H}));
    // The bottom of the z-order goes to (0, 0) and each next child is offset by s. All four share
    // the size (W - 3s) × (H - 3s) = 720 × 483, and D ends on top and active.
    SendMessage(client, WM_MDICASCADE, 0, 0);
    int s = 24;  // caption and frame
    EXPECT_EQ(place(a), (RECT{0, 0, W - 3 * s, H - 3 * s}));
    EXPECT_EQ(place(b), (RECT{s, s, W - 2 * s, H - 2 * s}));
    EXPECT_EQ(place(c), (RECT{2 * s, 2 * s, W - s, H - s}));
    EXPECT_EQ(place(d), (RECT{3 * s, 3 * s, W, H}));
    EXPECT_EQ(GetWindow(client, GW_CHILD), d);
    EXPECT_EQ(active(), d);
    // Minimised children line up along the bottom and leave the tiling area.
    ShowWindow(a, SW_MINIMIZE);
    ShowWindow(b, SW_MINIMIZE);
    // Icons are spaced 64 apart along the bottom, 16 in from their slot. With H = 555 their top is
    // 507 and their lefts are 16 and 80.
    SendMessage(client, WM_MDIICONARRANGE, 0, 0);
    RECT ia = place(a), ib = place(b);
    EXPECT_EQ(ia.top, H - 64 + 16);
    EXPECT_EQ(ib.top, H - 64 + 16);
    EXPECT_EQ(std::min(ia.left, ib.left), 16);
    EXPECT_EQ(std::max(ia.left, ib.left), 64 + 16);
    // The two visible children split the width. The height loses 64 for the icon row, so they end
    // at 491.
    SendMessage(client, WM_MDITILE, MDITILE_VERTICAL, 0);
    EXPECT_EQ(place(d), (RECT{0, 0, W / 2, H - 64}));
    EXPECT_EQ(place(c), (RECT{W / 2, 0, W, H - 64}));
}

TEST_F(MdiTest, FrameSizeMovesTheClient) {
    // DefFrameProc answers the frame's resize by sizing the client to the new client area.
    MoveWindow(frame, 0, 0, 640, 480, TRUE);
    RECT fr, cr;
    GetClientRect(frame, &fr);
    GetClientRect(client, &cr);
    EXPECT_EQ(fr, cr);
}

TEST_F(MdiTest, SetMenuMovesTheWindowListAndTheMaximisedChild) {
    HWND a = make("A");
    // A is maximised, so its system menu and restore item sit in the frame's bar before the
    // switch.
    ShowWindow(a, SW_SHOWMAXIMIZED);
    HMENU bar2 = CreateMenu();
    HMENU win2 = CreatePopupMenu();
    AppendMenu(bar2, MF_POPUP, handle_id(win2), "&Window");
    // wp is the new frame menu and lp the new Window menu; the old frame menu comes back.
    HMENU old = reinterpret_cast<HMENU>(
        SendMessage(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar2), reinterpret_cast<LPARAM>(win2)));
    EXPECT_EQ(old, bar);
    EXPECT_EQ(GetMenu(frame), bar2);
    EXPECT_EQ(GetSubMenu(bar2, 0), GetSystemMenu(a, FALSE));  // the child's system menu moved along
    // The old bar is back to its own File and Window items.
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(window_list(), (std::vector<std::string>{"&Cascade"}));  // the old Window menu is clean
    char buf[32];
    // win2 was empty, so the client's separator is at position 0 and A's entry at position 1.
    GetMenuString(win2, 1, buf, sizeof buf, MF_BYPOSITION);
    EXPECT_STREQ(buf, "&1 A");
    // A destroy from inside WM_DESTROY is harmless.
    handlers()[a] = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // DestroyWindow on a window that is already being destroyed is expected to report success.
        if (m == WM_DESTROY) {
            EXPECT_TRUE(DestroyWindow(w));
        }
        return DefMDIChildProc(w, m, wp, lp);
    };
    SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_FALSE(IsWindow(a));
    // With A gone, nothing is maximised, and bar2 keeps only its Window item.
    EXPECT_EQ(GetMenuItemCount(bar2), 1);
    // bar is no longer the frame's menu, so the test destroys it here.
    DestroyMenu(bar);
}

TEST_F(MdiTest, ClicksAndKeysMoveBetweenChildren) {
    HWND a = make("A");
    HWND b = make("B");
    // Tiling puts the two children side by side, so a click can land on A alone.
    SendMessage(client, WM_MDITILE, MDITILE_VERTICAL, 0);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    RECT ra;
    GetWindowRect(a, &ra);
    headless::click_at(now() + 1, (ra.left + ra.right) / 2, (ra.top + ra.bottom) / 2);
    // PM_NOREMOVE only checks the queue, so GetMessage is reached only when something is waiting
    // or input is still scripted. The loop stops on WM_QUIT.
    while (headless::pending_input() || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
        if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
        DispatchMessage(&m);
    }
    EXPECT_EQ(active(), a);
    EXPECT_EQ(GetFocus(), a);
    uint32_t t = now();
    headless::key_at(t + 1, VK_CONTROL, true);
    headless::press_at(t + 2, VK_F6);
    headless::press_at(t + 3, VK_F4);
    headless::key_at(t + 4, VK_CONTROL, false);
    while (headless::pending_input() || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
        if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
        // TranslateMDISysAccel comes first, so Ctrl+F6 and Ctrl+F4 become system commands for the
        // active child instead of plain key messages.
        if (TranslateMDISysAccel(client, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // Ctrl+F6 went to B, Ctrl+F4 closed it.
    EXPECT_FALSE(IsWindow(b));
    // Closing B leaves A active with the focus.
    EXPECT_EQ(active(), a);
    EXPECT_EQ(GetFocus(), a);
}
