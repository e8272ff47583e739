// Data windows, window contexts and titles through the real window
// procedures: numbered titles, the directory and form titles, the single-
// window mode, the context switch, cancellable events, fixed sizes and the
// frame's menu road.
#include <cstring>
#include <filesystem>

#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/util_dos.h"
#include "qxplat/headless.h"
#include "qxplat/winhelp.h"
#include "shell/helpstate.h"
#include "shell/layout.h"
#include "shell/windows.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Reads the caption into a 128-byte buffer, so a longer caption comes back cut short.
std::string caption(HWND w) {
    char text[128] = {};
    GetWindowText(w, text, sizeof text);
    return text;
}

class ShellWindows : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // Every window handed file_ points at this one object, which is what makes them windows on
        // one file.
        std::strcpy(file_.name, "X");
        // The first data window is the one current after start-up.
        first_ = CURWINDOW->window;
    }
    HWND new_window() {
        HWND w = nullptr;
        // CREATEDATAWINDOW answers 0 on success and stores the new window in w.
        EXPECT_EQ(CREATEDATAWINDOW(&w, 0, 0), 0);
        return w;
    }
    // The window gets the file (as opening it does) and the titles follow.
    void give_file(HWND w) {
        window_context(w)->current_file = &file_;
        SETWINDOWTITLES();
    }
    FILEOBJECT file_{};
    HWND first_ = nullptr;
};

TEST_F(ShellWindows, WindowsOnOneFileAreNumbered) {
    HWND second = new_window();
    give_file(first_);
    EXPECT_EQ(caption(first_), "File - X");
    give_file(second);
    // A second window on the same file numbers both captions, ":1" and ":2".
    EXPECT_EQ(caption(first_), "File - X:1");
    EXPECT_EQ(caption(second), "File - X:2");
    EXPECT_EQ(window_context(second)->title_number, 2);
    // title keeps the caption without its number, and title_number holds the number.
    EXPECT_STREQ(window_context(second)->title, "File - X");
}

TEST_F(ShellWindows, WhenTheFirstLeavesTheLastTakesItsNumberAtOnce) {
    HWND second = new_window();
    HWND third = new_window();
    for (HWND w : {first_, second, third}) give_file(w);
    ASSERT_EQ(caption(third), "File - X:3");
    // Destroying the first window through the MDI client at once gives its number 1 to the last
    // window, while the second keeps 2.
    SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(first_), 0);
    EXPECT_EQ(caption(third), "File - X:1");
    EXPECT_EQ(caption(second), "File - X:2");
}

TEST_F(ShellWindows, ASecondWindowLosesItsNumberWhenTheOtherLeaves) {
    HWND second = new_window();
    give_file(first_);
    give_file(second);
    // With one window left on the file, its caption loses the number.
    SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(first_), 0);
    EXPECT_EQ(caption(second), "File - X");
}

TEST_F(ShellWindows, AWindowWithoutFileShowsTheDirectory) {
    std::filesystem::create_directories(dir() / "AAAAAAAA" / "BBBBBBBB" / "CCCCCCCC" / "TAILPART");
    ASSERT_EQ(DOSCHANGEDIR("C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\TAILPART"), 0);
    SETWINDOWTITLES();
    // A window without a file shows the current directory, with a trailing backslash.
    EXPECT_EQ(caption(first_), "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\TAILPART\\");
    // A directory longer than the room: drive, ":..." and the tail that fits.
    char buf[40] = {};
    // With room 24 the title is "C:" (2), "..." (3), "\CCCCCCCC" (9) and "\TAILPART\" (10), which
    // makes exactly 24.
    APPENDDIRECTORY(buf, 24);
    EXPECT_STREQ(buf, "C:...\\CCCCCCCC\\TAILPART\\");
    buf[0] = 0;
    // Even "C:..." with the shortest tail "\TAILPART\" takes 15 characters, so nothing is appended
    // and the buffer stays empty.
    APPENDDIRECTORY(buf, 6);  // no room at all
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(DOSCHANGEDIR("C:\\"), 0);
    SETWINDOWTITLES();
    EXPECT_EQ(caption(first_), "C:\\");
}

// An info callback for CREATEFORM that ignores its arguments and answers 0.
uint16_t no_info(FORMRECORD*, FORMHEAD*, uint16_t, const char*, LISTHEAD*, uint16_t) {
    return 0;
}

TEST_F(ShellWindows, AnUnnamedFormIsUntitled) {
    // A form of no form instance: the object model's callbacks are left out.
    FORMCONTEXT* context = GETFORMCONTEXT(DEFAULTFORMCONTEXT, MAINHEAP);
    ASSERT_NE(context, nullptr);
    SETFORMCALLBACK(context, nullptr, 3);
    SETFORMCALLBACK(context, nullptr, 4);
    FORMRECORD* form = nullptr;
    ASSERT_EQ(CREATEFORM(context, 100, 100, no_info, 0, &form, nullptr), 0);
    WINDOWCONTEXT* c = window_context(first_);
    // A form together with the form view makes SETWINDOWTITLES use the form title, and a form
    // without a name shows "(untitled)".
    c->form = form;
    c->view = WCV_FORM;
    SETWINDOWTITLES();
    EXPECT_EQ(caption(first_), "Form - (untitled)");
    // The window lets go of the form before DROPFORM frees it.
    c->form = nullptr;
    DROPFORM(context, form);
}

TEST_F(ShellWindows, TheSingleWindowModeShowsTheFileInTheFrameTitle) {
    SHARINGMODE = SHARING_LOCAL;
    // SETMDIMODE(0) answers 0 and switches to the single-window mode, in which the four
    // window-menu commands below are grayed.
    ASSERT_EQ(SETMDIMODE(0), 0);
    EXPECT_EQ(MDIMODE, 0);
    HMENU window_menu = FINDWINDOWMENU(GetMenu(HWNDFRAME));
    ASSERT_TRUE(window_menu);
    for (UINT id : {5140u, 5141u, 5142u, 5143u})
        EXPECT_TRUE(GetMenuState(window_menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    // The frame title takes the file of the current data window, so the frame's own context must
    // not be current here.
    ASSERT_NE(CURWINDOW, FRAMECONTEXT);
    INDEXREC index{};
    std::strcpy(index.name, "BYNAME");
    file_.current_index = &index;
    file_.share = 0x0006;  // writing and exclusive bits, not open-only
    CURWINDOW->current_file = &file_;
    SETFRAMETITLE(nullptr);
    std::string title = caption(HWNDFRAME);
    EXPECT_EQ(title.rfind("Quaxel - C:\\", 0), 0u) << title;
    // The title shows the file name, "(S6)" from share 0x0006, and the name of the current index.
    EXPECT_NE(title.find("X (S6) Indexed on BYNAME"), std::string::npos) << title;
    // The window lets go of file_, whose index is a local of this test.
    CURWINDOW->current_file = nullptr;
    // Back to the multiple-window mode: the commands are enabled again.
    ASSERT_EQ(SETMDIMODE(1), 0);
    EXPECT_FALSE(GetMenuState(FINDWINDOWMENU(GetMenu(HWNDFRAME)), 5140, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(ShellWindows, SettingTheModeToItsValueChangesNothing) {
    HWND before = CURWINDOW->window;
    // Asking for the mode already in force answers 0 and keeps the same current window.
    EXPECT_EQ(SETMDIMODE(1), 0);
    EXPECT_EQ(CURWINDOW->window, before);
}

TEST_F(ShellWindows, ClosingTheCurrentWindowMakesTheFrameCurrent) {
    ASSERT_EQ(window_context(first_), CURWINDOW);
    // Closing the only data window through its system command destroys it, and the frame's context
    // becomes both current and active.
    SendMessage(first_, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(first_));
    EXPECT_EQ(CURWINDOW, FRAMECONTEXT);
    EXPECT_EQ(ACTIVEWINDOW, FRAMECONTEXT);
}

// These globals record what nested saw and what its inner switch answered.
WINDOWCONTEXT* g_other = nullptr;
uint16_t g_inner = 0;
WINDOWCONTEXT* g_seen = nullptr;

// Runs inside a switch to one window and tries a second switch to g_other from there.
uint16_t nested(void*) {
    g_seen = CURWINDOW;
    g_inner = WITHWINDOWCONTEXT(g_other, [](void*) -> uint16_t { return 5; }, nullptr);
    return 7;
}

uint16_t same(void*) {
    // A switch to the window that is already current runs its procedure, and the test expects its
    // 9.
    return WITHWINDOWCONTEXT(CURWINDOW, [](void*) -> uint16_t { return 9; }, nullptr);
}

uint16_t failing(void*) {
    // raise_error leaves the function without returning, so the trap in the test sees code 27.
    raise_error(nullptr, 27);
}

TEST_F(ShellWindows, ANestedSwitchIsRefused) {
    HWND second = new_window();
    WINDOWCONTEXT* a = window_context(first_);
    g_other = FRAMECONTEXT;
    ASSERT_EQ(CURWINDOW, window_context(second));
    // The outer switch runs nested with a as the current window and passes on its 7.
    EXPECT_EQ(WITHWINDOWCONTEXT(a, nested, nullptr), 7);
    EXPECT_EQ(g_seen, a);
    // The refused inner switch answers 467 instead of the lambda's 5.
    EXPECT_EQ(g_inner, 467);
    EXPECT_EQ(WITHWINDOWCONTEXT(a, same, nullptr), 9);
    // After the switches, the window that was current before them is current again.
    EXPECT_EQ(CURWINDOW, window_context(second));
}

TEST_F(ShellWindows, AnErrorInsideASwitchedCallLeavesTheCurrentWindow) {
    HWND second = new_window();
    WINDOWCONTEXT* before = CURWINDOW;
    ASSERT_EQ(before, window_context(second));
    // run_trapped catches the error raised inside the switch and answers its code.
    uint16_t code = qx::interp::run_trapped(
        0x41FF, [](void* v) { WITHWINDOWCONTEXT(static_cast<WINDOWCONTEXT*>(v), failing, nullptr); },
        window_context(first_));
    EXPECT_EQ(code, 27);
    // The error unwinds past the switch, yet the window that was current before it is current
    // again.
    EXPECT_EQ(CURWINDOW, before);
    // The switch is free again.
    EXPECT_EQ(WITHWINDOWCONTEXT(window_context(first_), [](void*) -> uint16_t { return 3; }, nullptr), 3);
}

// Without an event procedure bound (the object model is not built) nothing
// cancels and nothing beeps.
TEST_F(ShellWindows, NothingBoundCancelsNothing) {
    headless::clear_beeps();
    // RAISEUNQCANCELEVENT answers 0, so nothing is cancelled, and no beep is recorded.
    EXPECT_EQ(RAISEUNQCANCELEVENT(1, 24), 0);
    EXPECT_TRUE(headless::beeps().empty());
}

TEST_F(ShellWindows, AFixedSizeWindowCannotBeResized) {
    WINDOWCONTEXT* c = window_context(first_);
    // The window is restored so that its rectangle is its normal size.
    ShowWindow(first_, SW_RESTORE);
    RECT before;
    GetWindowRect(first_, &before);
    // The fixed sizes are set to the window's present size, so asking for 100 by 80 leaves the
    // width unchanged.
    c->fixed_width = int16_t(before.right - before.left);
    c->fixed_height = int16_t(before.bottom - before.top);
    SetWindowPos(first_, nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER);
    RECT after;
    GetWindowRect(first_, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    MINMAXINFO mm{};
    // WM_GETMINMAXINFO caps the tracking width at the fixed width.
    SendMessage(first_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    EXPECT_EQ(mm.ptMaxTrackSize.x, c->fixed_width);
    HMENU system = GetSystemMenu(first_, FALSE);
    ASSERT_TRUE(system);
    // WM_INITMENU on the system menu grays Size but leaves Move enabled.
    SendMessage(first_, WM_INITMENU, reinterpret_cast<WPARAM>(system), 0);
    EXPECT_TRUE(GetMenuState(system, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(system, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
}

// Checks whether the frame has a message of this type queued without removing it.
bool queued(UINT message) {
    MSG m;
    return PeekMessage(&m, HWNDFRAME, message, message, PM_NOREMOVE);
}

TEST_F(ShellWindows, SystemCommandIdsReachTheDefault) {
    SendMessage(HWNDFRAME, WM_COMMAND, 61488, 0);  // SC_MAXIMIZE as a command
    EXPECT_FALSE(queued(QXM_MENUCOMMAND));
    SendMessage(HWNDFRAME, WM_COMMAND, 5003, 0);
    // Id 5003 is not a system command, so it is queued as QXM_MENUCOMMAND, while 61488 was handed
    // to the default processing.
    EXPECT_TRUE(queued(QXM_MENUCOMMAND));
}

TEST_F(ShellWindows, InHelpModeAMenuChoiceOpensHelp) {
    // The result of this first call is dropped, so only requests made afterwards are counted
    // below.
    headless::help_requests();
    enter_help_mode();
    // In help mode the choice is not queued as a command; it becomes one HELP_CONTEXT request with
    // 5003 as its data, and help mode ends.
    SendMessage(HWNDFRAME, WM_COMMAND, 5003, 0);
    EXPECT_FALSE(queued(QXM_MENUCOMMAND));
    auto requests = headless::help_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, HELP_CONTEXT);
    EXPECT_EQ(requests[0].data, 5003u);
    EXPECT_FALSE(in_help_mode());
}

}  // namespace
