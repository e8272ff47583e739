// The look of frames, captions, menu bars, pop-up menus and window scroll
// bars: golden pictures (written with QX_UPDATE_GOLDEN=1) and pixel checks.
#include <cstdlib>

#include "qxplat/gdi.h"
#include "testsupport.h"
#include "win_support.h"

using namespace qxplat;
using wintest::WinTest;

namespace {

// Copies a screen rectangle into a new row-major Surface of width × height pixels, with right and
// bottom exclusive, keeping only the low 24 colour bits so goldens compare RGB alone; a rectangle
// like {40, 60, 40, 60} gives an empty 0 × 0 surface.
Surface grab(RECT r) {
    const Surface& s = screen_surface();
    Surface out;
    out.width = r.right - r.left;
    out.height = r.bottom - r.top;
    out.px.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.px[size_t(y) * size_t(out.width) + size_t(x)] = s.at(r.left + x, r.top + y) & 0xFFFFFFu;
    return out;
}

::testing::AssertionResult matches_golden(const Surface& s, const std::string& name) {
    // With QX_UPDATE_GOLDEN set, the surface is first written to data_dir()/ncpaint/<name>.png and
    // then read back and compared like any other run, so an update run also checks the file
    // round-trips.
    std::string golden = (qxtest::data_dir() / "ncpaint" / (name + ".png")).string();
    if (std::getenv("QX_UPDATE_GOLDEN") && !save_png(s, golden))
        return ::testing::AssertionFailure() << "cannot write " << golden;
    Surface want;
    if (!load_png(golden, &want)) return ::testing::AssertionFailure() << "cannot read " << golden;
    // The size check must come first: the loop below indexes s.px by want's pixel count.
    if (want.width != s.width || want.height != s.height) return ::testing::AssertionFailure() << "size differs";
    size_t diff = 0;
    // Counts differing pixels on the low 24 bits only, so a stored alpha byte never causes a
    // mismatch.
    for (size_t i = 0; i < want.px.size(); ++i) diff += (want.px[i] & 0xFFFFFFu) != (s.px[i] & 0xFFFFFFu);
    if (diff) return ::testing::AssertionFailure() << diff << " pixels differ";
    return ::testing::AssertionSuccess();
}

// Builds a six-item pop-up, positions 0 to 5: Open with tab-separated accelerator text, a checked
// item, a grayed item, a separator, a Recent submenu holding one entry, and Exit; the pop-up test
// reads positions 0 and 5 as its first and last items.
HMENU file_menu() {
    HMENU recent = CreatePopupMenu();
    AppendMenu(recent, MF_STRING, 201, "&1 PEOPLE.DB");
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 101, "&Open...\tCtrl+O");
    AppendMenu(m, MF_STRING | MF_CHECKED, 102, "&Wrap");
    AppendMenu(m, MF_STRING | MF_GRAYED, 103, "&Print");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_POPUP, reinterpret_cast<uintptr_t>(recent), "&Recent");
    AppendMenu(m, MF_STRING, 104, "E&xit");
    return m;
}

// Pixels of a colour in a screen rectangle.
int count(RECT r, COLORREF c) {
    // Counts pixels whose low 24 bits equal c over [left, right) × [top, bottom) in screen
    // coordinates, so c must be a plain RGB value.
    const Surface& s = screen_surface();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += (s.at(x, y) & 0xFFFFFFu) == c;
    return n;
}

}  // namespace

TEST_F(WinTest, GoldenFramedWindowWithMenuBarAndScrollBars) {
    HWND h = top("People", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, {20, 20, 280, 200});
    ASSERT_NE(h, nullptr);
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file_menu()), "&File");
    AppendMenu(bar, MF_STRING, 2, "&Edit");
    AppendMenu(bar, MF_STRING | MF_GRAYED, 3, "&Query");
    SetMenu(h, bar);
    // The vertical box sits at 3 of 0..10 and the horizontal box at 4 of 0..4, the far end, so the
    // golden shows one box part-way along and one at the end of its track.
    SetScrollRange(h, SB_VERT, 0, 10, FALSE);
    SetScrollPos(h, SB_VERT, 3, FALSE);
    SetScrollRange(h, SB_HORZ, 0, 4, FALSE);
    SetScrollPos(h, SB_HORZ, 4, FALSE);
    SetActiveWindow(h);
    // Queued messages are handled first; the forced invalidate-and-update then repaints the frame
    // and client synchronously, so the grab sees a finished picture.
    drain();
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_TRUE(matches_golden(grab(r), "framed-window"));
    DestroyWindow(h);
}

TEST_F(WinTest, GoldenOpenPopupMenuAndTheScreenComesBack) {
    HMENU pop = file_menu();
    RECT box{};
    Surface shot;
    HWND h = top("Menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {20, 20, 280, 200},
                 [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                     // Each idle moment of the menu loop overwrites shot, so after TrackPopupMenu
                     // returns it holds the last idle picture of box.
                     if (m == WM_ENTERIDLE) shot = grab(box);
                     return DefWindowProc(w, m, wp, lp);
                 });
    ASSERT_NE(h, nullptr);
    drain();
    UpdateWindow(h);
    // The pop-up opens at (40, 60): its frame lies one pixel around the items.
    box = RECT{40, 60, 40, 60};
    // A first run with an empty box only teaches the item rectangles; the area before and after
    // the menu is wider than the pop-up so anything left behind around it is caught.
    Surface before = grab(RECT{30, 50, 200, 180});
    // Two Down presses are scheduled on the virtual clock ahead of now, so the pop-up's own loop
    // receives them.
    headless::press_at(now() + 10, VK_DOWN);
    headless::press_at(now() + 20, VK_DOWN);
    TrackPopupMenu(pop, TPM_LEFTALIGN, 40, 60, 0, h, nullptr);
    // The items know where they were.
    RECT first, last;
    ASSERT_TRUE(GetMenuItemRect(h, pop, 0, &first));
    ASSERT_TRUE(GetMenuItemRect(h, pop, 5, &last));
    // The first item at (41, 61) for a menu opened at (40, 60) means the frame is one pixel wide.
    EXPECT_EQ(first.left, 41);
    EXPECT_EQ(first.top, 61);
    // Taken again at the last idle moment with the now-known box.
    box = RECT{first.left - 1, first.top - 1, last.right + 1, last.bottom + 1};
    headless::press_at(now() + 10, VK_DOWN);
    headless::press_at(now() + 20, VK_DOWN);
    TrackPopupMenu(pop, TPM_LEFTALIGN, 40, 60, 0, h, nullptr);
    // Proves the shot came from the second run with the full box, not the empty first one.
    ASSERT_EQ(shot.width, box.right - box.left);
    EXPECT_TRUE(matches_golden(shot, "popup-menu"));
    // Closed, the menu leaves the screen as it found it.
    Surface after = grab(RECT{30, 50, 200, 180});
    // The area under and around the pop-up must match pixel for pixel once the menu has closed.
    EXPECT_EQ(before.px, after.px);
    DestroyMenu(pop);
    DestroyWindow(h);
}

TEST_F(WinTest, CaptionShowsItsTitleInTheCaptionTextColour) {
    struct Case {
        const char* title;
        bool active;
    };
    // Covers active and inactive captions with a title, plus an active caption with an empty
    // title, which must show no ink at all.
    for (Case c : {Case{"Quaxel", true}, Case{"Quaxel", false}, Case{"", true}}) {
        SCOPED_TRACE(std::string(c.title) + (c.active ? " active" : " inactive"));
        HWND h = top(c.title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 350, 250});
        ASSERT_NE(h, nullptr);
        drain();
        // Sending WM_NCACTIVATE directly forces the chosen active or inactive caption drawing
        // whatever the real activation state is.
        SendMessage(h, WM_NCACTIVATE, c.active, 0);
        RECT wr;
        GetWindowRect(h, &wr);
        // The probe starts past the frame and the system-menu box plus one pixel, ends before two
        // caption buttons each box + 1 wide, and stops two rows short of the caption's full
        // height; with the window top at 50 and a frame of 4, cap.top is 54.
        int f = GetSystemMetrics(SM_CXFRAME), box = GetSystemMetrics(SM_CXSIZE);
        RECT cap{wr.left + f + box + 1, wr.top + f, wr.right - f - 2 * (box + 1),
                 wr.top + f + GetSystemMetrics(SM_CYCAPTION) - 2};
        COLORREF ink = GetSysColor(c.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
        COLORREF back = GetSysColor(c.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        int text = count(cap, ink), ground = count(cap, back);
        if (*c.title) {
            EXPECT_GT(text, 20);
        } else {
            EXPECT_EQ(text, 0);
        }
        // Every probed pixel must be either ink or caption background, so no button, edge or other
        // colour reaches into the rectangle.
        EXPECT_EQ(text + ground, (cap.right - cap.left) * (cap.bottom - cap.top));
        // The title sits in the middle.
        RECT left_half{cap.left, cap.top, (cap.left + cap.right) / 2, cap.bottom};
        if (*c.title) {
            // A centred title puts about half its ink in the left half: with text = 90, twice the
            // left count must lie within 60..120.
            EXPECT_NEAR(count(left_half, ink) * 2, text, text / 3);
        }
        DestroyWindow(h);
    }
}

TEST_F(WinTest, MenuBarShowsTheSelectedItemWhileTheMenuIsOpen) {
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_STRING, 1, "&File");
    AppendMenu(bar, MF_STRING, 2, "&Edit");
    RECT item{};
    int lit_open = -1;
    HWND h = top("Bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {20, 20, 280, 200},
                 [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                     // Runs inside the menu loop, so lit_open records how much of the File item is
                     // highlighted while the menu is open.
                     if (m == WM_ENTERIDLE) lit_open = count(item, GetSysColor(COLOR_HIGHLIGHT));
                     return DefWindowProc(w, m, wp, lp);
                 });
    ASSERT_NE(h, nullptr);
    SetMenu(h, bar);
    drain();
    UpdateWindow(h);
    // item is the File entry's screen rectangle, measured before any input so the plain look can
    // be checked first.
    ASSERT_TRUE(GetMenuItemRect(h, bar, 0, &item));
    EXPECT_EQ(count(item, GetSysColor(COLOR_HIGHLIGHT)), 0);
    EXPECT_GT(count(item, GetSysColor(COLOR_MENUTEXT)), 10);  // "File" and its underline
    SetFocus(h);
    drain();
    // Alt alone enters menu mode on the bar.
    headless::press_at(now() + 10, VK_MENU);
    MSG m;
    // pending_input keeps the loop alive until the scheduled Alt press has been delivered, not
    // merely until the queue is momentarily empty.
    while (headless::pending_input() || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
        if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // More highlight than 8 full rows of the item's width means the item was really lit, not just
    // touched at an edge.
    EXPECT_GT(lit_open, (item.right - item.left) * 8);
    EXPECT_EQ(count(item, GetSysColor(COLOR_HIGHLIGHT)), 0);  // drawn plain again when it closed
    DestroyWindow(h);
}

// A screen nobody sees: nothing is painted or filled, what would be painted
// counts as painted, and every other message is the same.
TEST_F(WinTest, AnUnseenScreenIsNeverPainted) {
    // Every step below, up to the switch back, runs with the screen unseen.
    headless::set_unseen(true);
    const RECT where{40, 40, 240, 200};
    HWND h = top("Unseen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, where);
    ASSERT_NE(h, nullptr);
    HWND c = child(h, 7, {10, 10, 60, 40});
    SetActiveWindow(h);
    // The RGB(0, 128, 128) pixel count in the window's area is a fingerprint: if it is unchanged,
    // nothing was drawn there.
    const int before = count(where, RGB(0, 128, 128));
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
    drain();
    HDC dc = GetDC(h);
    // {0, 0, 200, 160} is the whole 200 × 160 window that `where` spans, so the black fill and red
    // text would cover it if drawing reached the screen.
    RECT all{0, 0, 200, 160};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    TextOut(dc, 4, 4, "WWWWWWWW", 8);
    ReleaseDC(h, dc);
    EXPECT_EQ(count(where, RGB(255, 0, 0)), 0) << "no text drawn";
    EXPECT_TRUE(msgs_of(h, {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}).empty());
    EXPECT_TRUE(msgs_of(c, {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}).empty());
    EXPECT_EQ(count(where, RGB(0, 128, 128)), before) << "the screen is left as it was";
    RECT update;
    // Painting that was skipped still counts as done: no update region remains, QS_PAINT is clear
    // and no WM_PAINT can be peeked.
    EXPECT_FALSE(GetUpdateRect(h, &update, FALSE));
    EXPECT_EQ(GetQueueStatus(QS_PAINT) & QS_PAINT, 0u);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_FALSE(msgs_of(h, {WM_CREATE, WM_SIZE, WM_ACTIVATE}).empty()) << "other messages still come";

    // Seen again: the same window paints as before.
    headless::set_unseen(false);
    // Clearing the log limits the counts below to the repaint after the screen is seen again.
    wintest::log().clear();
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
    EXPECT_EQ(msgs_of(h, {WM_PAINT}).size(), 1u);
    EXPECT_EQ(msgs_of(c, {WM_PAINT}).size(), 1u);
    // A changed fingerprint shows the repaint really reached the screen.
    EXPECT_NE(count(where, RGB(0, 128, 128)), before);
}
