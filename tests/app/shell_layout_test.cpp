// The frame's layout: SET POSITION and SET DISPLAY with their operands
// stood in for, scroll bars on the 0 to 1000 scale, scrolling the text area
// and the records shown, and the status line.
#include <cstdio>
#include <cstring>
#include <deque>
#include <variant>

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

// The operands of the statement: numbers, characters, keywords and texts.
struct Keyword {
    uint16_t token;
};
using Operand = std::variant<int32_t, char, Keyword, std::string>;
std::deque<Operand> g_ops;

bool at_end() { return g_ops.empty(); }
bool take_token(uint16_t token) {
    if (g_ops.empty() || !std::holds_alternative<Keyword>(g_ops.front()) ||
        std::get<Keyword>(g_ops.front()).token != token)
        return false;
    g_ops.pop_front();
    return true;
}
bool take_char(char c) {
    if (g_ops.empty() || !std::holds_alternative<char>(g_ops.front()) || std::get<char>(g_ops.front()) != c)
        return false;
    g_ops.pop_front();
    return true;
}
int32_t number(int32_t min, int32_t max) {
    if (g_ops.empty() || !std::holds_alternative<int32_t>(g_ops.front())) raise_error(nullptr, 83);
    int32_t n = std::get<int32_t>(g_ops.front());
    g_ops.pop_front();
    if (n < min || n > max) raise_error(nullptr, 27);
    return n;
}
uint16_t text(char* out, uint16_t max) {
    std::string s = std::get<std::string>(g_ops.front());
    g_ops.pop_front();
    s = s.substr(0, max);
    std::strcpy(out, s.c_str());
    return uint16_t(s.size());
}

uint32_t g_place = 0, g_count = 0;
std::vector<intptr_t> g_scrolled;
void records(WINDOWCONTEXT*, uint32_t* place, uint32_t* count) {
    *place = g_place;
    *count = g_count;
}
uint16_t view(uint16_t op, WINDOWCONTEXT*, intptr_t arg) {
    if (op == VIEW_SCROLL_RECORDS && arg) {
        g_scrolled.push_back(arg);
        g_place = uint32_t(int64_t(g_place) + arg);
    }
    return 0;
}

bool g_running = false;
bool running() { return g_running; }
bool line(char* out, uint16_t size) {
    std::snprintf(out, size, "%s", "PRINT \"a:b\": Y = 1");
    return true;
}

class ShellLayout : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        g_ops.clear();
        g_scrolled.clear();
        g_place = g_count = 0;
        g_running = false;
        RunPort& p = run_port();
        p.operand_at_end = at_end;
        p.operand_take_token = take_token;
        p.operand_take_char = take_char;
        p.operand_number = number;
        p.operand_text = text;
        p.record_position = records;
        p.view_call = view;
        p.program_running = running;
        p.running_line_text = line;
        data_ = CURWINDOW->window;
    }
    uint16_t run(void (*statement)()) {
        return qx::interp::run_trapped(0x41FF, [](void* f) { reinterpret_cast<void (*)()>(f)(); },
                               reinterpret_cast<void*>(statement));
    }
    MINMAXINFO track() {
        MINMAXINFO mm{};
        SendMessage(HWNDFRAME, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
        return mm;
    }
    HWND data_ = nullptr;
};

TEST_F(ShellLayout, SetPositionWithoutOperandsFixesTheFrameSize) {
    MoveWindow(HWNDFRAME, 0, 0, 600, 400, TRUE);
    EXPECT_EQ(run(SETPOSITION), 0);
    MINMAXINFO mm = track();
    EXPECT_EQ(mm.ptMinTrackSize.x, 600);
    EXPECT_EQ(mm.ptMaxTrackSize.x, 600);
    EXPECT_EQ(mm.ptMaxTrackSize.y, 400);
    g_ops = {int32_t(10), ',', int32_t(20), ',', int32_t(500), ',', int32_t(300)};
    EXPECT_EQ(run(SETPOSITION), 0);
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

TEST_F(ShellLayout, SetPositionRefusesBadOperands) {
    const struct {
        std::vector<Operand> ops;
        uint16_t code;
    } cases[] = {
        {{int32_t(10), int32_t(20)}, 31},
        {{int32_t(10), ',', int32_t(20), ',', int32_t(100)}, 31},
        {{int32_t(-300), ',', int32_t(0), ',', int32_t(150), ',', int32_t(150)}, 27},
        {{int32_t(5000), ',', int32_t(0)}, 27},
        {{Keyword{TK_FOR}, std::string("No such window")}, 41},
        {{Keyword{TK_FOR}, std::string("")}, 41},
    };
    for (const auto& c : cases) {
        g_ops.assign(c.ops.begin(), c.ops.end());
        EXPECT_EQ(run(SETPOSITION), c.code);
    }
}

TEST_F(ShellLayout, SetPositionForAWindowByItsCaption) {
    SetWindowText(data_, "Sales figures");
    ShowWindow(data_, SW_RESTORE);
    g_ops = {Keyword{TK_FOR}, std::string("sales"), int32_t(5), ',', int32_t(6), ',', int32_t(150), ',', int32_t(120)};
    EXPECT_EQ(run(SETPOSITION), 0);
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

TEST_F(ShellLayout, SetDisplayShowsAndHidesTheBars) {
    g_ops = {int32_t(1)};
    EXPECT_EQ(run(SETDISPLAY), 0);
    int lo = 0, hi = 0;
    GetScrollRange(data_, SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, SCROLL_SHOWN);
    GetScrollRange(data_, SB_HORZ, &lo, &hi);
    EXPECT_NE(hi, SCROLL_SHOWN);
    g_ops = {Keyword{TK_FONT}};
    EXPECT_EQ(run(SETDISPLAY), 83);
    g_ops = {int32_t(8)};
    EXPECT_EQ(run(SETDISPLAY), 27);
}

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

TEST_F(ShellLayout, PageDownOverTenRecordsInTenRowsDoesNothing) {
    SHOWSCROLLBAR(data_, SB_VERT, true);
    TEXTCARET& k = CURWINDOW->text.caret;
    k.row_limit = 9;
    g_count = 10;
    SCROLLDATAWINDOW(data_, SB_VERT, SB_PAGEDOWN, 0);
    SCROLLDATAWINDOW(data_, SB_VERT, SB_LINEDOWN, 0);
    SCROLLDATAWINDOW(data_, SB_VERT, SB_LINEUP, 0);
    EXPECT_TRUE(g_scrolled.empty());
    g_count = 25;
    SCROLLDATAWINDOW(data_, SB_VERT, SB_PAGEDOWN, 0);
    SCROLLDATAWINDOW(data_, SB_VERT, SB_PAGEDOWN, 0);
    SCROLLDATAWINDOW(data_, SB_VERT, SB_LINEDOWN, 0);
    EXPECT_EQ(g_scrolled, (std::vector<intptr_t>{9, 6}));
    EXPECT_EQ(GetScrollPos(data_, SB_VERT), 1000);
    SCROLLDATAWINDOW(data_, SB_VERT, SB_THUMBPOSITION, 0);
    EXPECT_EQ(g_place, 0u);
    EXPECT_EQ(GetScrollPos(data_, SB_VERT), 0);
}

TEST_F(ShellLayout, TheRunningLineStopsAtTheFirstColonOutsideQuotes) {
    ASSERT_TRUE(HWNDSTATUSBAR);
    g_running = true;
    SHOWLINEOPTION = 1;
    SHOWSTATUSTEXT(9501);
    UpdateWindow(HWNDSTATUSBAR);
    EXPECT_EQ(qx::uwin::status_help_drawn(HWNDSTATUSBAR), "PRINT \"a:b\"");
    SHOWLINEOPTION = 0;
    SHOWSTATUSTEXT(9501);
    UpdateWindow(HWNDSTATUSBAR);
    EXPECT_EQ(qx::uwin::status_help_drawn(HWNDSTATUSBAR), "Running program");
    g_running = false;
    SHOWSTATUSTEXT(9501);
    UpdateWindow(HWNDSTATUSBAR);
    EXPECT_EQ(qx::uwin::status_help_drawn(HWNDSTATUSBAR), "Ready");
}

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
