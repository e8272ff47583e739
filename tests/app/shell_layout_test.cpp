// The frame's layout: SET POSITION and SET DISPLAY, scroll bars on the 0 to
// 1000 scale, scrolling the text area, and the status line.
#include <string>

#include "interp/interp.h"
#include "interp/programs.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/statusbar.h"
#include "qx/tokens.h"
#include "qxplat/headless.h"
#include "shell/layout.h"
#include "shell/windows.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Fixture for the layout tests: the shell starts with a normally shown frame and is left idle, and
// data_ keeps the current window's handle for the placement and scrolling tests.
class ShellLayout : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        data_ = CURWINDOW->window;
    }
    // Runs a command line: the error it ended with.
    uint16_t run(const std::string& line) { return interptest::run_command(line).code; }
    // Asks the frame for its tracking limits the way the system would, through WM_GETMINMAXINFO;
    // the structure is zeroed first so only what the frame's handler writes is read back.
    MINMAXINFO track() {
        MINMAXINFO mm{};
        SendMessage(HWNDFRAME, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
        return mm;
    }
    HWND data_ = nullptr;
};

// With no operands SET POSITION pins tracking to the frame's current size: a 600 by 400 frame gets
// 600 as its least and greatest width and 400 as its greatest height. Four operands place the
// frame at left 10, top 20, 500 wide and 300 high, and tracking is freed again, the least width
// back to 28 text characters.
TEST_F(ShellLayout, SetPositionWithoutOperandsFixesTheFrameSize) {
    MoveWindow(HWNDFRAME, 0, 0, 600, 400, TRUE);
    EXPECT_EQ(run("SET POSITION"), 0);
    MINMAXINFO mm = track();
    EXPECT_EQ(mm.ptMinTrackSize.x, 600);
    EXPECT_EQ(mm.ptMaxTrackSize.x, 600);
    EXPECT_EQ(mm.ptMaxTrackSize.y, 400);
    EXPECT_EQ(run("SET POSITION 10, 20, 500, 300"), 0);
    mm = track();
    EXPECT_EQ(mm.ptMinTrackSize.x, 28 * TEXTCHARWIDTH);
    EXPECT_GT(mm.ptMaxTrackSize.x, 600);
    RECT r;
    GetWindowRect(HWNDFRAME, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 300);
}

// Each bad line gives its own code: one or three numbers give 31, a left of -300 or 5000 gives 27,
// and a FOR caption that finds no window, the empty one included, gives 41.
TEST_F(ShellLayout, SetPositionRefusesBadOperands) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"SET POSITION 10", 31},
        {"SET POSITION 10, 20, 100", 31},
        {"SET POSITION -300, 0, 150, 150", 27},
        {"SET POSITION 5000, 0", 27},
        {"SET POSITION FOR \"No such window\"", 41},
        {"SET POSITION FOR \"\"", 41},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.line), c.code) << c.line;
}

// The lowercase "sales" finds the window captioned "Sales figures", so the caption match ignores
// case and need not cover the whole caption.
TEST_F(ShellLayout, SetPositionForAWindowByItsCaption) {
    SetWindowText(data_, "Sales figures");
    ShowWindow(data_, SW_RESTORE);
    EXPECT_EQ(run("SET POSITION FOR \"sales\" 5, 6, 150, 120"), 0);
    RECT r;
    GetWindowRect(data_, &r);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 120);
    // The frame keeps its tracking sizes when another window is placed.
    EXPECT_EQ(FRAMETRACK[2], -1);
}

LRESULT plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProc(h, m, w, l);
}

// A bar's state is read from the top of its range: SCROLL_SHOWN while shown, something else while
// hidden. Hiding answers the state the bar had, here SCROLL_SHOWN, and the thumb position of 500
// survives the hide and the show.
TEST_F(ShellLayout, AHiddenScrollBarComesBackAtItsPosition) {
    WNDCLASS wc{};
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = "ShellLayoutPlain";
    RegisterClass(&wc);
    HWND w = CreateWindow("ShellLayoutPlain", "", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 0, 0, 200, 200,
                          nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(w);
    SHOWSCROLLBAR(w, SB_VERT, true);
    SetScrollPos(w, SB_VERT, 500, FALSE);
    EXPECT_EQ(SHOWSCROLLBAR(w, SB_VERT, false), SCROLL_SHOWN);
    int lo = 0, hi = 0;
    GetScrollRange(w, SB_VERT, &lo, &hi);
    EXPECT_NE(hi, SCROLL_SHOWN);
    SHOWSCROLLBAR(w, SB_VERT, true);
    GetScrollRange(w, SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, SCROLL_SHOWN);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 500);
    DestroyWindow(w);
}

// SET DISPLAY 1 shows the vertical bar and not the horizontal one; FONT as the operand gives 83
// and the value 8 gives 27.
TEST_F(ShellLayout, SetDisplayShowsAndHidesTheBars) {
    EXPECT_EQ(run("SET DISPLAY 1"), 0);
    int lo = 0, hi = 0;
    GetScrollRange(data_, SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, SCROLL_SHOWN);
    GetScrollRange(data_, SB_HORZ, &lo, &hi);
    EXPECT_NE(hi, SCROLL_SHOWN);
    EXPECT_EQ(run("SET DISPLAY FONT"), 83);
    EXPECT_EQ(run("SET DISPLAY 8"), 27);
}

// With 271 columns in all, the furthest first column is 271 minus the visible columns, 191 with 80
// visible. There a line right neither moves nor repaints, which a red pixel drawn straight on the
// window shows by surviving; a line left moves back 5 columns and the repaint wipes the pixel.
TEST_F(ShellLayout, LineRightAtTheRightEdgeNeitherMovesNorRedraws) {
    SHOWSCROLLBAR(data_, SB_HORZ, true);
    TEXTCARET& k = CURWINDOW->text.caret;
    ASSERT_LT(k.visible_columns, 271);
    SCROLLDATAWINDOW(data_, SB_HORZ, SB_BOTTOM, 0);
    const uint16_t edge = uint16_t(271 - k.visible_columns);
    EXPECT_EQ(k.first_column, edge);
    EXPECT_EQ(GetScrollPos(data_, SB_HORZ), 1000);
    // A mark on the window shows whether the area is drawn again.
    HDC dc = GetDC(data_);
    RECT mark{5, 5, 6, 6};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &mark, red);
    DeleteObject(red);
    ReleaseDC(data_, dc);
    POINT p{5, 5};
    // The headless screen buffer is indexed by screen position row by row, so the client point is
    // converted first and its index is y times the screen width plus x.
    ClientToScreen(data_, &p);
    const uint32_t* screen = headless::screen_pixels();
    const size_t at = size_t(p.y) * size_t(headless::screen_width()) + size_t(p.x);
    ASSERT_EQ(screen[at] & 0xFFFFFF, RGB(255, 0, 0));
    SCROLLDATAWINDOW(data_, SB_HORZ, SB_LINERIGHT, 0);
    EXPECT_EQ(k.first_column, edge);
    EXPECT_EQ(screen[at] & 0xFFFFFF, RGB(255, 0, 0));
    SCROLLDATAWINDOW(data_, SB_HORZ, SB_LINELEFT, 0);
    EXPECT_EQ(k.first_column, edge - 5);
    EXPECT_NE(screen[at] & 0xFFFFFF, RGB(255, 0, 0));
}

// Once every column fits, the first column stays 0 whatever is asked: a thumb at 500, the bottom,
// and with exactly 271 visible a page right; the bar stays at 0 as well.
TEST_F(ShellLayout, WithEveryColumnVisibleTheFirstColumnStaysZero) {
    TEXTCARET& k = CURWINDOW->text.caret;
    k.visible_columns = 280;  // a small display font
    SCROLLDATAWINDOW(data_, SB_HORZ, SB_THUMBPOSITION, 500);
    EXPECT_EQ(k.first_column, 0);
    SCROLLDATAWINDOW(data_, SB_HORZ, SB_BOTTOM, 0);
    EXPECT_EQ(k.first_column, 0);
    EXPECT_EQ(GetScrollPos(data_, SB_HORZ), 0);
    k.visible_columns = 271;
    SCROLLDATAWINDOW(data_, SB_HORZ, SB_PAGERIGHT, 0);
    EXPECT_EQ(k.first_column, 0);
}

// While a program runs and SHOWLINEOPTION is 1, the status line shows the current line up to its
// first colon outside quotes, so PRINT "a:b": Y = 1 shows as PRINT "a:b". With the option off it
// reads "Running program", and with no program running "Ready".
TEST_F(ShellLayout, TheRunningLineStopsAtTheFirstColonOutsideQuotes) {
    ASSERT_TRUE(HWNDSTATUSBAR);
    // A running program stands on its first line.
    interptest::set_up();
    PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
    char line[64] = {};
    CBCRUNCH("PRINT \"a:b\": Y = 1", line, 1);
    qx::interp::RunState& r = qx::interp::g_run;
    r.line = qx::interp::insert_program_line(program, nullptr, line, -1);
    r.program_running = 1;
    SHOWLINEOPTION = 1;
    SHOWSTATUSTEXT(9501);
    // Painting is forced so status_help_drawn reads what was drawn, not what is still pending.
    UpdateWindow(HWNDSTATUSBAR);
    // (A stored line without a label comes back with its blank label column.)
    EXPECT_EQ(qx::uwin::status_help_drawn(HWNDSTATUSBAR), " PRINT \"a:b\"");
    SHOWLINEOPTION = 0;
    SHOWSTATUSTEXT(9501);
    UpdateWindow(HWNDSTATUSBAR);
    EXPECT_EQ(qx::uwin::status_help_drawn(HWNDSTATUSBAR), "Running program");
    r.program_running = 0;
    r.line = nullptr;
    SHOWSTATUSTEXT(9501);
    UpdateWindow(HWNDSTATUSBAR);
    EXPECT_EQ(qx::uwin::status_help_drawn(HWNDSTATUSBAR), "Ready");
    CLOSEPROGRAM(program);
}

// SHOWSTATUSBAR(1) removes the bar and the free client area grows at the bottom, the MDI client
// taking its full height; SHOWSTATUSBAR(0) brings the bar back and the free area's bottom returns
// to where it was.
TEST_F(ShellLayout, TheStatusBarTakesItsPlaceFromTheFreeArea) {
    RECT with = free_client_rect();
    ASSERT_EQ(SHOWSTATUSBAR(1), 0);
    EXPECT_EQ(HWNDSTATUSBAR, nullptr);
    RECT without = free_client_rect();
    EXPECT_GT(without.bottom, with.bottom);
    RECT client;
    GetWindowRect(HWNDMDICLIENT, &client);
    EXPECT_EQ(client.bottom - client.top, without.bottom - without.top);
    ASSERT_EQ(SHOWSTATUSBAR(0), 0);
    EXPECT_TRUE(HWNDSTATUSBAR);
    EXPECT_EQ(free_client_rect().bottom, with.bottom);
}

}  // namespace
