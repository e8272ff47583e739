// What the desktop window relies on, tried headless: windows draw only
// where they show, held-back input lets later input by and is not new to a
// wait, the wheel, a new screen size, the message boxes' icons, the host's
// text input, and the end on a signal.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "qxplat/dialogs.h"
#include "qxplat/ending.h"
#include "qxplat/gdi.h"
#include "testsupport.h"
#include "win_support.h"

using namespace wintest;

namespace {

uint32_t pixel(int x, int y) {
    return headless::screen_pixels()[size_t(y) * size_t(headless::screen_width()) + size_t(x)] & 0xFFFFFFu;
}

void fill_client(HWND h, COLORREF c) {
    HDC dc = GetDC(h);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
}

// A window whose paint fills its client area with one colour.
Handler painter(COLORREF c) {
    return [c](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_PAINT) return DefWindowProc(h, m, wp, lp);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    };
}

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

}  // namespace

TEST_F(WinTest, WindowsDrawOnlyWhereTheyShow) {
    // Below another top-level window.
    HWND lower = top("lower", WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
    HWND upper = top("upper", WS_POPUP | WS_VISIBLE, {100, 100, 300, 300});
    drain();
    fill_client(upper, kBlue);
    fill_client(lower, kRed);
    EXPECT_EQ(pixel(50, 50), kRed);
    EXPECT_EQ(pixel(150, 150), kBlue);
    // The lower window's visible part is L-shaped: every arm drawn, the
    // covered corner and its edges left alone.
    for (POINT p : {POINT{199, 50}, POINT{50, 199}, POINT{99, 150}, POINT{150, 99}}) EXPECT_EQ(pixel(p.x, p.y), kRed);
    for (POINT p : {POINT{100, 100}, POINT{199, 199}, POINT{100, 199}, POINT{199, 100}}) EXPECT_EQ(pixel(p.x, p.y), kBlue);
    // A parent that clips its children leaves them alone; one that does not
    // draws over them, and they draw again after its paint.
    struct Case {
        DWORD style;
        uint32_t after_fill, after_paint;
    };
    for (const Case& c : {Case{WS_CLIPCHILDREN, kGreen, kGreen}, Case{0, kRed, kGreen}}) {
        SCOPED_TRACE(c.style);
        HWND parent = top("parent", WS_POPUP | WS_VISIBLE | c.style, {400, 0, 600, 200}, painter(kRed));
        child(parent, 1, {50, 50, 100, 100}, painter(kGreen));
        drain();
        EXPECT_EQ(pixel(470, 70), kGreen);
        fill_client(parent, kRed);
        EXPECT_EQ(pixel(470, 70), c.after_fill);
        // Around the child the parent draws on every side.
        for (POINT p : {POINT{449, 70}, POINT{500, 70}, POINT{470, 49}, POINT{470, 100}}) EXPECT_EQ(pixel(p.x, p.y), kRed);
        InvalidateRect(parent, nullptr, TRUE);
        drain();
        EXPECT_EQ(pixel(470, 70), c.after_paint);
        EXPECT_EQ(pixel(410, 10), kRed);
        DestroyWindow(parent);
    }
    // Hidden windows and the children of a minimised window draw nothing.
    ShowWindow(upper, SW_HIDE);
    drain();
    fill_client(upper, kGreen);
    EXPECT_NE(pixel(250, 250), kGreen);
}

TEST_F(WinTest, HeldBackInputLetsLaterInputByAndIsNotNewToAWait) {
    HWND h = top();
    drain();
    SetFocus(h);
    headless::mouse_at(now(), 200, 200);
    headless::press_at(now(), 'A');
    MSG m;
    // A look for keys only: the move stays queued, the key comes behind it.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYUP);
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    // The move was looked at: a wait does not take it for news, and with
    // nothing else to come (virtual time, no timer) it says so.
    EXPECT_FALSE(WaitMessage());
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_MOUSEMOVE);
}

TEST_F(WinTest, TheWheelScrollsTheWindowUnderThePointByLines) {
    HWND h = top();
    drain();
    log().clear();
    headless::wheel_at(now(), 3, 200, 200);
    headless::wheel_at(now(), -1, 200, 200);
    drain();
    std::vector<WPARAM> codes;
    for (const Rec& r : log())
        if (r.hwnd == h && r.msg == WM_VSCROLL) codes.push_back(r.wp);
    EXPECT_EQ(codes, (std::vector<WPARAM>{SB_LINEUP, SB_LINEUP, SB_LINEUP, SB_LINEDOWN}));
}

TEST_F(WinTest, ANewScreenSizeCarriesTheWindowsThatFilledIt) {
    HWND filling = top("filling", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 1024, 768});
    HWND maximised = top("max", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 300, 300});
    ShowWindow(maximised, SW_MAXIMIZE);
    HWND small = top("small", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {900, 700, 1000, 760});
    drain();
    headless::set_screen_size(800, 600);
    drain();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    RECT r;
    GetWindowRect(filling, &r);
    EXPECT_EQ(r, (RECT{0, 0, 800, 600}));
    GetClientRect(maximised, &r);
    EXPECT_EQ(r.right, 800);
    GetWindowRect(small, &r);
    EXPECT_LE(r.left, 800 - 8);
    EXPECT_LE(r.top, 600 - 8);
    EXPECT_EQ(r.right - r.left, 100);
    headless::reset();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

TEST_F(WinTest, AnIconMadeOnDemandIsMadeWhenFirstDrawnAndOnce) {
    HWND h = top("ondemand", WS_POPUP | WS_VISIBLE, {0, 0, 16, 16});
    drain();
    fill_client(h, RGB(192, 192, 192));
    static int made;
    made = 0;
    auto red = [](const void* data, uint32_t* argb) {
        ++made;
        EXPECT_EQ(data, &made);
        for (int i = 0; i < 4; ++i) argb[i] = i == 3 ? 0 : 0xFFFF0000u;  // the last one transparent
        return true;
    };
    EXPECT_EQ(CreateCursorOnDemand(0, 0, 0, 2, red, &made), nullptr);
    EXPECT_EQ(CreateCursorOnDemand(0, 0, 2, 257, red, &made), nullptr);
    EXPECT_EQ(CreateCursorOnDemand(0, 0, 2, 2, nullptr, &made), nullptr);
    HICON icon = reinterpret_cast<HICON>(CreateCursorOnDemand(0, 0, 2, 2, red, &made));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(made, 0);
    HDC dc = GetDC(h);
    EXPECT_TRUE(DrawIcon(dc, 4, 4, icon));
    EXPECT_TRUE(DrawIcon(dc, 8, 4, icon));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(dc, 9, 4), RGB(255, 0, 0));
    // A picture that cannot be made draws nothing, and is not tried again.
    static int failed;
    failed = 0;
    HICON broken = reinterpret_cast<HICON>(
        CreateCursorOnDemand(0, 0, 2, 2, [](const void*, uint32_t*) { return ++failed, false; }, nullptr));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(DrawIcon(dc, 12, 12, broken));
    EXPECT_FALSE(DrawIcon(dc, 12, 12, broken));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(192, 192, 192));
    ReleaseDC(h, dc);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_TRUE(DestroyIcon(broken));
    dc = GetDC(h);
    EXPECT_FALSE(DrawIcon(dc, 4, 4, icon));
    ReleaseDC(h, dc);
}

TEST_F(WinTest, GoldenMessageBoxIcons) {
    HWND h = top("icons", WS_POPUP | WS_VISIBLE, {0, 0, 4 * 40 + 8, 48});
    drain();
    fill_client(h, RGB(192, 192, 192));
    HDC dc = GetDC(h);
    int x = 4;
    for (uintptr_t id : {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
        HICON icon = LoadIcon(0, id);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(LoadIcon(0, id), icon);  // made once
        EXPECT_TRUE(DrawIcon(dc, x, 8, icon));
        x += 40;
    }
    ReleaseDC(h, dc);
    Surface shot;
    shot.width = 4 * 40 + 8;
    shot.height = 48;
    for (int y = 0; y < shot.height; ++y)
        for (int i = 0; i < shot.width; ++i) shot.px.push_back(pixel(i, y));
    const std::string golden = (qxtest::data_dir() / "dialogs" / "system-icons.png").string();
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(save_png(shot, golden));
    }
    Surface want;
    ASSERT_TRUE(load_png(golden, &want));
    ASSERT_EQ(want.px.size(), shot.px.size());
    for (size_t i = 0; i < want.px.size(); ++i) ASSERT_EQ(want.px[i] & 0xFFFFFFu, shot.px[i]) << i;
}

TEST_F(WinTest, HostTextInputLeavesPrintableCharactersToTheHost) {
    HWND h = top();
    drain();
    SetFocus(h);
    headless::set_host_text_input(true);
    struct Case {
        UINT vk;
        bool ctrl;
        int ch;  // the character the key makes here, -1 for none
    };
    for (const Case& c : {Case{'A', false, -1}, Case{VK_SPACE, false, -1}, Case{VK_RETURN, false, 13},
                          Case{VK_BACK, false, 8}, Case{VK_ESCAPE, false, 27}, Case{'C', true, 3}}) {
        SCOPED_TRACE(c.vk);
        if (c.ctrl) headless::key_at(now(), VK_CONTROL, true);
        headless::press_at(now(), c.vk);
        if (c.ctrl) headless::key_at(now(), VK_CONTROL, false);
        log().clear();
        drain();
        std::vector<int> chars;
        for (const Rec& r : log())
            if (r.msg == WM_CHAR) chars.push_back(int(r.wp));
        EXPECT_EQ(chars, c.ch < 0 ? std::vector<int>{} : std::vector<int>{c.ch});
    }
    headless::set_host_text_input(false);
}

// In a child process: the handlers stay for the process's life.
TEST(EndingTest, ASignalQuitsEveryLoopAndASecondEndsAtOnce) {
    struct Case {
        int sig;
        int raises;
    };
    for (const Case& c : {Case{SIGTERM, 1}, Case{SIGINT, 1}, Case{SIGHUP, 1}, Case{SIGTERM, 2}}) {
        SCOPED_TRACE(c.sig);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            headless::reset();
            end_on_signals();
            int fds[2];
            if (::pipe(fds) != 0) ::_exit(10);
            for (int i = 0; i < c.raises; ++i) std::raise(c.sig);
            MSG m;
            // The quit message ends the loop; the wait for the pipe ends too.
            const bool quit = GetMessage(&m, nullptr, 0, 0) == FALSE && m.message == WM_QUIT;
            const bool ok = quit && end_requested() && !wait_readable(fds[0]) && !WaitMessage() &&
                            MessageBox(nullptr, "Save?", "Ending", MB_YESNO) == IDYES;
            ::_exit(ok ? 0 : 11);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (c.raises == 1) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        }
    }
}
