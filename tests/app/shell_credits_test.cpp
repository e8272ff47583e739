// The credits screen of WAIT FOR ALL TO SHOW: its strip of lists over the
// grown picture with the first row of button pictures, closed by a posted
// close; the program goes on with the text area cleared.
#include <cstring>
#include <string>

#include "interp_support.h"
#include "qxplat/controls.h"
#include "qxplat/headless.h"
#include "qx/appstate.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// The visible strip of lists ("QXV3DDECLASS" also names the hidden windows
// of DDE conversations), or null.
HWND find_strip() {
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassName(w, name, sizeof name);
        if (!std::strcmp(name, "QXV3DDECLASS") && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// The strip's class procedure while the tests run: at the strip's first
// painting (the screen's first look at the queue, after its first row) it
// notes what the strip shows, takes the picture and posts a close, or
// gives the strip the focus and types Alt+F4 as a user would.
struct Seen {
    bool strip = false;
    RECT strip_rect{};
    std::string first_texts[3];
    int list_counts[3] = {};
    bool picture_matches = false;
    std::string picture_failure;
} g_seen;
std::filesystem::path g_root;
bool g_take_picture = false;
bool g_close_by_keys = false;
WNDPROC g_class_proc = nullptr;

LRESULT strip_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    const LRESULT r = CallWindowProc(g_class_proc, w, msg, wp, lp);
    if (msg != WM_PAINT || !IsWindowVisible(w) || g_seen.strip) return r;
    g_seen.strip = true;
    GetWindowRect(w, &g_seen.strip_rect);
    for (int i = 0; i < 3; ++i) {
        HWND list = GetDlgItem(w, 312 + i);
        UpdateWindow(list);
        g_seen.list_counts[i] = int(SendMessage(list, CB_GETCOUNT, 0, 0));
        char text[64] = {};
        GetWindowText(list, text, sizeof text);
        g_seen.first_texts[i] = text;
    }
    if (g_take_picture) {
        POINT origin{0, 0};
        ClientToScreen(CURWINDOW->window, &origin);
        const RECT area{origin.x, origin.y, origin.x + 600, origin.y + 120};
        auto match = shelltest::matches_golden(g_root, area, "credits-strip");
        g_seen.picture_matches = bool(match);
        if (!match) g_seen.picture_failure = match.message();
    }
    if (g_close_by_keys) {
        SetActiveWindow(w);
        const uint32_t t = headless::time_now();
        // The keys arrive together: Alt stays down until the test ends.
        headless::key_at(t, VK_MENU, true);
        headless::press_at(t, VK_F4);
    } else {
        PostMessage(w, WM_CLOSE, 0, 0);
    }
    return r;
}

class ShellCredits : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        headless::use_virtual_time(0);
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        ShowWindow(HWNDFRAME, SW_RESTORE);
        MoveWindow(HWNDFRAME, 0, 0, 640, 480, TRUE);
        g_seen = Seen{};
        g_root = source_root();
        HWND probe = CreateWindow("QXV3DDECLASS", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr);
        ASSERT_NE(probe, nullptr);
        g_class_proc = reinterpret_cast<WNDPROC>(
            SetClassLongPtr(probe, GCL_WNDPROC, reinterpret_cast<uintptr_t>(&strip_proc)));
        DestroyWindow(probe);
    }
    // The screen's colour at a point of the current window's client area is
    // the window colour.
    bool blank_at(int x, int y) {
        POINT p{x, y};
        ClientToScreen(CURWINDOW->window, &p);
        const uint32_t px =
            headless::screen_pixels()[size_t(p.y) * size_t(headless::screen_width()) + size_t(p.x)];
        const COLORREF c = GetSysColor(COLOR_WINDOW);
        return (px & 0xFFFFFF) ==
               ((uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c));
    }
    // The text of the current window's first text line.
    std::string first_line() {
        auto* line = reinterpret_cast<TEXTLINE*>(CURWINDOW->text_lines.first);
        return line && line->text ? std::string(line->text, line->length) : std::string();
    }
};

TEST_F(ShellCredits, TheStripClosesAndTheProgramGoesOnWithAClearedTextArea) {
    // BREAK ALL OFF stops the break check from looking at the queue: the
    // strip closes all the same. Keys typed into the strip reach it while
    // the program runs.
    struct Case {
        const char* first;
        bool picture, keys;
    };
    for (const Case c : {Case{"? \"start\"", true, false}, Case{"BREAK ALL OFF", false, false},
                         Case{"? \"keys\"", false, true}}) {
        const char* first = c.first;
        g_seen = Seen{};
        g_take_picture = c.picture;
        g_close_by_keys = c.keys;
        const uint32_t before = headless::time_now();
        interptest::Ran ran =
            interptest::run_program({first, "? \"before\"", "WAIT FOR ALL TO SHOW", "? \"after\""});
        EXPECT_EQ(ran.code, 0x4000) << first << ": " << ran.text;
        ASSERT_TRUE(g_seen.strip) << first;
        EXPECT_EQ(find_strip(), nullptr);
        // The wait goes on for a second after the screen.
        EXPECT_GE(headless::time_now() - before, 1000u);
        EXPECT_EQ(first_line(), "after") << first;
        // The picture, its icons and the button pictures are gone.
        RECT client;
        GetClientRect(CURWINDOW->window, &client);
        EXPECT_TRUE(blank_at(client.right / 2, client.bottom / 2)) << first;
        EXPECT_TRUE(blank_at(26, client.bottom - 72 / 3 - 10 + 16)) << first;
        EXPECT_TRUE(blank_at(20, 35)) << first;
        if (g_take_picture) {
            EXPECT_TRUE(g_seen.picture_matches) << g_seen.picture_failure;
        }
    }
    // The strip: 564 x 30 at (8, 79) of the window's client area; three lists
    // of the credits, each showing its first.
    POINT origin{8, 79};
    ClientToScreen(CURWINDOW->window, &origin);
    EXPECT_EQ(g_seen.strip_rect.left, origin.x);
    EXPECT_EQ(g_seen.strip_rect.top, origin.y);
    EXPECT_EQ(g_seen.strip_rect.right - g_seen.strip_rect.left, 564);
    EXPECT_EQ(g_seen.strip_rect.bottom - g_seen.strip_rect.top, 30);
    const int counts[3] = {13, 10, 16};
    const char* firsts[3] = {"QX30: main program", "FreeType: glyphs", "FreeType: FTL/GPL 2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_seen.list_counts[i], counts[i]) << i;
        EXPECT_EQ(g_seen.first_texts[i], firsts[i]) << i;
    }
}

TEST_F(ShellCredits, OtherTimesAreNoTrigger) {
    // ALL alone, or the words in another order, are no time expression.
    for (const char* wait : {"WAIT FOR ALL", "WAIT FOR ALL SHOW TO", "WAIT FOR TO ALL SHOW"}) {
        interptest::Ran ran = interptest::run_program({wait});
        EXPECT_EQ(ran.code, 34) << wait;
    }
    EXPECT_FALSE(g_seen.strip);
}

}  // namespace
