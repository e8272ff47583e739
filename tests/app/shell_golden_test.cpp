// Pictures of the frame and the text area on the virtual screen: the frame
// with its menu bar, status bar and two data windows; a text area with
// colour, bold, italic and underlined runs; scrolling that draws what a full
// redraw draws.
#include <vector>

#include "qxplat/headless.h"
#include "shell/layout.h"
#include "shell/windows.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

class ShellPictures : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        ShowWindow(HWNDFRAME, SW_RESTORE);
        MoveWindow(HWNDFRAME, 0, 0, 480, 320, TRUE);
        data_ = CURWINDOW->window;
        ShowWindow(data_, SW_RESTORE);
    }
    void put(const char* s) {
        for (; *s; ++s) TEXTPUTCHAR(uint8_t(*s));
    }
    // The virtual screen does not clip a window's painting by its children:
    // the status bar is drawn again after the frame.
    void settle() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        UpdateWindow(HWNDFRAME);
        InvalidateRect(HWNDSTATUSBAR, nullptr, TRUE);
        UpdateWindow(HWNDSTATUSBAR);
    }
    RECT client_on_screen(HWND w) {
        RECT r;
        GetClientRect(w, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ClientToScreen(w, &a);
        ClientToScreen(w, &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    std::vector<uint32_t> grab(const RECT& r) {
        std::vector<uint32_t> out;
        const uint32_t* s = headless::screen_pixels();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(s[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF);
        return out;
    }
    HWND data_ = nullptr;
};

TEST_F(ShellPictures, TheFrameWithTwoDataWindowsAndTheStatusBar) {
    HWND second = nullptr;
    ASSERT_EQ(CREATEDATAWINDOW(&second, 0, 0), 0);
    ShowWindow(second, SW_RESTORE);
    // Side by side: the virtual screen does not hide one window behind another.
    MoveWindow(data_, 4, 4, 212, 150, TRUE);
    MoveWindow(second, 224, 40, 212, 150, TRUE);
    SetWindowText(data_, "File - SALES:1");
    SetWindowText(second, "File - SALES:2");
    SHOWSTATUSTEXT(9501);
    settle();
    RECT frame;
    GetWindowRect(HWNDFRAME, &frame);
    EXPECT_TRUE(shelltest::matches_golden(source_root(), frame, "frame-two-windows"));
}

TEST_F(ShellPictures, TextAreaRunsOfColourAndStyle) {
    MoveWindow(data_, 0, 0, 300, 120, TRUE);
    settle();
    put("plain ");
    SETOUTPUTATTRIBUTE(50);
    put("bold");
    SETOUTPUTATTRIBUTE(51);
    put(" ");
    SETOUTPUTATTRIBUTE(52);
    put(" italic ");
    SETOUTPUTATTRIBUTE(53);
    SETOUTPUTATTRIBUTE(48);
    put("under");
    SETOUTPUTATTRIBUTE(49);
    put("\r\n");
    SETOUTPUTATTRIBUTE(42);
    SETOUTPUTATTRIBUTE(54);
    put("colour 9 ");
    SETOUTPUTATTRIBUTE(55);
    SETOUTPUTATTRIBUTE(45);
    SETOUTPUTATTRIBUTE(43);
    put("caption back");
    put("\r\n");
    SETOUTPUTATTRIBUTE(41);
    SETOUTPUTATTRIBUTE(44);
    put("inverse");
    settle();
    EXPECT_TRUE(shelltest::matches_golden(source_root(), client_on_screen(data_), "text-runs"));
}

TEST_F(ShellPictures, ScrollingDrawsWhatARedrawDraws) {
    MoveWindow(data_, 0, 0, 300, 120, TRUE);
    settle();
    for (int i = 0; i < 30; ++i) {
        std::string line = "line " + std::to_string(i) + "\r\n";
        put(line.c_str());
        // Each line painted before the next scrolls the area.
        UpdateWindow(data_);
    }
    RECT area = client_on_screen(data_);
    std::vector<uint32_t> scrolled = grab(area);
    REDRAWTEXTAREA(0x8000);
    EXPECT_EQ(grab(area), scrolled);
}

}  // namespace
