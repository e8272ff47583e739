// Window device contexts draw on the screen surface through the window's
// origin and visible area.
#include "qxplat/gdi.h"
#include "win_support.h"

using namespace qxplat;
using wintest::WinTest;

TEST_F(WinTest, WindowContextsDrawOnTheScreenInsideTheClientArea) {
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 300, 250});
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    RECT client;
    GetClientRect(h, &client);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    HDC dc = GetDC(h);
    ASSERT_NE(dc, nullptr);
    RECT all{-50, -50, 1000, 1000};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(h, dc);
    const Surface& s = screen_surface();
    EXPECT_EQ(s.at(origin.x, origin.y), RGB(0, 0, 0));
    EXPECT_EQ(s.at(origin.x + client.right - 1, origin.y + client.bottom - 1), RGB(0, 0, 0));
    // Nothing outside the client area: the caption keeps its colour.
    EXPECT_EQ(s.at(origin.x + 30, origin.y - 5), RGB(0, 0, 128));
    EXPECT_EQ(s.at(origin.x + client.right, origin.y), s.at(origin.x + client.right, origin.y + 1));
    DestroyWindow(h);
}
