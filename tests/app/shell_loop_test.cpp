// The message loop: menu choices handed to a waiting program, the key
// buffer, the break key, selection codes while busy, keys and commands.
#include "interp/interp.h"
#include "interp/menustmt.h"
#include "interp/seams.h"
#include "qx/errortext.h"
#include "qxplat/headless.h"
#include "shell/layout.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;
using qx::interp::g_run;

namespace {

// The shell starts with no program marked running, the delivered menu choice reset to 0, 0 and the
// shell idle; TearDown puts back the running flag and the break mask.
class ShellLoop : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        g_run.program_running = 0;
        qx::interp::deliver_menu_choice(0, 0);
        ENDBUSY(0);
    }
    void TearDown() override {
        g_run.program_running = 0;
        g_run.break_mask = saved_break_mask_;
        ShellTest::TearDown();
    }
    // The menu choice the waiting program was handed.
    static std::pair<int, int> choice() {
        const qx::interp::MenuChoice c = qx::interp::delivered_menu_choice();
        return {c.menu, c.item};
    }
    // The mode goes in the low 16 bits and the wait in the high 16 bits of MESSAGELOOP's one
    // argument.
    uint16_t loop(uint16_t mode, uint16_t wait) { return MESSAGELOOP(uint32_t(mode) | (uint32_t(wait) << 16)); }
    // The code the loop raised, 0 when it returned.
    uint16_t raised(uint16_t mode, uint16_t wait) {
        // The lambda below captures nothing, so it can pass as a plain callback; the fixture and
        // the operands reach it through this struct and the void pointer.
        struct Call {
            ShellLoop* t;
            uint16_t mode, wait;
        } c{this, mode, wait};
        const uint16_t code = qx::interp::run_trapped(
            0x41FF, [](void* v) { auto* c = static_cast<Call*>(v); c->t->loop(c->mode, c->wait); }, &c);
        raised_text_ = code ? QXGETERRORTEXT() : "";
        if (code) REPORTERROR(0, code);
        return code;
    }
    std::string raised_text_;
    // Taken when the fixture is built, before SetUp or the test can change the mask.
    uint16_t saved_break_mask_ = g_run.break_mask;
};

// Each id reaches the waiting program as the menu and item listed beside it, for example 10203 as
// menu 3, item 3, and 14 as menu 1, item 14; the loop then returns MLR_MENUCHOICE and clears
// UI_MENUWAIT.
TEST_F(ShellLoop, AMenuChoiceGoesToTheWaitingProgram) {
    const struct {
        uint16_t id;
        int menu, item;
    } cases[] = {{10203, 3, 3}, {47, 4, 2}, {10001, 1, 1}, {14, 1, 14}};
    g_run.program_running = 1;
    for (const auto& c : cases) {
        // Set again on each pass because delivering a choice clears it.
        UISTATEWORD |= UI_MENUWAIT;
        PostMessage(HWNDFRAME, QXM_MENUCOMMAND, c.id, 0);
        EXPECT_EQ(loop(MLM_PROGRAM, MLW_KEY), MLR_MENUCHOICE) << c.id;
        EXPECT_EQ(choice(), std::make_pair(c.menu, c.item)) << c.id;
        EXPECT_FALSE(UISTATEWORD & UI_MENUWAIT);
    }
}

// Without UI_MENUWAIT the choice is dropped: the loop returns 0 and the delivered choice stays 0,
// 0.
TEST_F(ShellLoop, AnUnnamedItemIsIgnoredWhenNoChoiceIsAwaited) {
    g_run.program_running = 1;
    PostMessage(HWNDFRAME, QXM_MENUCOMMAND, 47, 0);
    EXPECT_EQ(loop(MLM_PROGRAM, 0), 0);
    EXPECT_EQ(choice(), std::make_pair(0, 0));
}

// The status bar's command runs as a menu event by its name.
TEST_F(ShellLoop, ABuiltInCommandIsQueuedByItsName) {
    // The loop runs id 5115 as a built-in command; the test sees this by the status bar going
    // away, with the shell idle after.
    ASSERT_TRUE(HWNDSTATUSBAR);
    PostMessage(HWNDFRAME, QXM_MENUCOMMAND, 5115, 0);
    loop(0, 0);
    EXPECT_EQ(HWNDSTATUSBAR, nullptr);
    EXPECT_FALSE(shell_busy());
}

// A WM_COMMAND to the frame is reposted as QXM_MENUCOMMAND with the same id and runs in the loop;
// the system command 61440 goes the default way and leaves the bar as it was.
TEST_F(ShellLoop, AMenuCommandFromTheFrameIsPostedAsACommand) {
    ASSERT_TRUE(HWNDSTATUSBAR);
    SendMessage(HWNDFRAME, WM_COMMAND, 5115, 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, HWNDFRAME, QXM_MENUCOMMAND, QXM_MENUCOMMAND, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 5115u);
    loop(0, 0);
    EXPECT_EQ(HWNDSTATUSBAR, nullptr);
    // System commands keep to the default road.
    SendMessage(HWNDFRAME, WM_COMMAND, 61440, 0);
    loop(0, 0);
    EXPECT_EQ(HWNDSTATUSBAR, nullptr);
}

// Only MLM_TAKEKEYS moves queued characters into the key buffer, which holds 10: the eleventh,
// 'k', is lost, and the take after the tenth answers -1.
TEST_F(ShellLoop, TheEleventhUnreadKeyIsLost) {
    g_run.program_running = 1;
    for (int i = 0; i < 11; ++i) PostMessage(HWNDFRAME, WM_CHAR, 'a' + i, 0);
    EXPECT_EQ(loop(MLM_TAKEKEYS, 0), 0);
    EXPECT_EQ(key_buffer_count(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(take_buffered_key(), 'a' + i);
    EXPECT_EQ(take_buffered_key(), -1);
}

// Without MLM_TAKEKEYS or a key wait the character stays in the message queue; a loop waiting with
// MLW_KEY takes it into the buffer and returns MLW_KEY.
TEST_F(ShellLoop, TypeAheadStaysQueuedWhileAProgramHoldsTheInput) {
    g_run.program_running = 1;
    PostMessage(HWNDFRAME, WM_CHAR, 'x', 0);
    EXPECT_EQ(loop(0, 0), 0);
    EXPECT_EQ(key_buffer_count(), 0);
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, HWNDFRAME, WM_CHAR, WM_CHAR, PM_NOREMOVE));
    // Waiting for a key takes it.
    EXPECT_EQ(loop(0, MLW_KEY), MLW_KEY);
    EXPECT_EQ(take_buffered_key(), 'x');
}

TEST_F(ShellLoop, CtrlBreakOnAnEmptyQueueRaisesBreak) {
    g_run.program_running = 1;
    BYTE keys[256] = {};
    // The high bit marks a key as down in a keyboard state array.
    keys[VK_CANCEL] = 0x80;
    SetKeyboardState(keys);
    // With a program running, Ctrl+Break held and nothing queued, the loop raises 11; once the key
    // is released it returns.
    EXPECT_EQ(raised(0, 0), 11);
    keys[VK_CANCEL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(raised(0, 0), 0);
}

// While busy, selection code 5 comes back raised as 0x8005, the code with the top bit set.
TEST_F(ShellLoop, ASelectionCodeWhileBusyRaisesTheCodeAsAnError) {
    BEGINBUSY();
    PostMessage(HWNDFRAME, QXM_KEYCOMMAND, 5, 0);
    EXPECT_EQ(raised(0, 0), 0x8005);
    // Idle, the code moves the record: without a file, 44.
    ENDBUSY(0);
    PostMessage(HWNDFRAME, QXM_KEYCOMMAND, 5, 0);
    EXPECT_EQ(raised(0, 0), 44);
}

// Stop code 2 with nothing running raises 11, unless the mode is MLM_RETBREAK, in which case the
// loop returns KEY_BREAK instead.
TEST_F(ShellLoop, TheStopCodeRaisesBreakWhenNothingRuns) {
    PostMessage(HWNDFRAME, QXM_KEYCOMMAND, 2, 0);
    EXPECT_EQ(raised(0, 0), 11);
    PostMessage(HWNDFRAME, QXM_KEYCOMMAND, 2, 0);
    EXPECT_EQ(loop(MLM_RETBREAK, 0), KEY_BREAK);
}

TEST_F(ShellLoop, TheBreakMessageRaisesBreak) {
    PostMessage(HWNDFRAME, QXM_BREAK, 0, 0);
    EXPECT_EQ(raised(0, 0), 11);
}

TEST_F(ShellLoop, EndLoopAnswersOne) {
    PostMessage(HWNDFRAME, QXM_ENDLOOP, 0, 0);
    EXPECT_EQ(loop(0, 0), 1);
}

// A key or click wait with nothing queued ends in 11 rather than waiting on.
TEST_F(ShellLoop, AnAwaitedKeyThatCannotArriveRaisesBreak) {
    EXPECT_EQ(raised(0, MLW_KEY), 11);
    EXPECT_EQ(raised(0, MLW_CLICK), 11);
}

TEST_F(ShellLoop, NavigationKeysBecomeSelectionCodes) {
    // key_commands is switched on so PageDown and Home become selection codes; each call handles
    // one, and the third finds nothing left and returns 0.
    CURWINDOW->key_commands = 1;
    headless::press_at(headless::time_now(), VK_NEXT);
    headless::press_at(headless::time_now(), VK_HOME);
    SetFocus(HWNDFRAME);
    // Each moves the record: without a file, 44.
    EXPECT_EQ(raised(0, 0), 44);
    EXPECT_EQ(raised(0, 0), 44);
    EXPECT_EQ(raised(0, 0), 0);
}

// KEYTOCOMMAND reads Shift, Ctrl and Alt from the keyboard state and answers -1 for a key with no
// command: PageUp gives 437, 439 with Ctrl and 452 with Shift, while plain Tab and Alt+Home give
// -1.
TEST_F(ShellLoop, KeyCommandsOfVirtualKeys) {
    const struct {
        unsigned vk;
        bool shift, ctrl, alt;
        int16_t code;
    } cases[] = {
        {VK_PRIOR, false, false, false, 437}, {VK_PRIOR, false, true, false, 439}, {VK_PRIOR, true, false, false, 452},
        {VK_HOME, false, true, false, 2},     {VK_HOME, false, false, true, -1},   {VK_DELETE, false, true, false, 5},
        {VK_F1, false, false, false, 464},    {VK_F3, true, false, false, 476},    {VK_F4, false, false, true, -1},
        {VK_F4, true, false, true, 507},      {VK_F10, true, true, false, 503},    {VK_TAB, false, false, false, -1},
        {VK_TAB, true, false, false, 443},    {VK_TAB, true, true, false, 432},    {VK_CANCEL, false, true, false, 459},
        {'A', false, false, false, -1},
    };
    for (const auto& c : cases) {
        // A fresh all-up state on each pass so no modifier carries over from the case before.
        BYTE keys[256] = {};
        if (c.shift) keys[VK_SHIFT] = 0x80;
        if (c.ctrl) keys[VK_CONTROL] = 0x80;
        if (c.alt) keys[VK_MENU] = 0x80;
        SetKeyboardState(keys);
        EXPECT_EQ(KEYTOCOMMAND(uint16_t(c.vk)), c.code) << c.vk << c.shift << c.ctrl << c.alt;
    }
}

// The same command code gives different navigation codes by view: 435 is 5 in table layout and 6
// in the record view, and 450 is 6 in table layout but 0 in the record view.
TEST_F(ShellLoop, NavigationCodesFollowTheView) {
    WINDOWCONTEXT c{};
    c.view = WCV_TABLE_LAYOUT;
    EXPECT_EQ(KEYTONAVCODE(&c, 435, 0), 5);
    EXPECT_EQ(KEYTONAVCODE(&c, 450, 0), 6);
    c.view = WCV_FORM;
    EXPECT_EQ(KEYTONAVCODE(&c, 436, 0), 14);
    EXPECT_EQ(KEYTONAVCODE(&c, 451, 0), 16);
    c.view = WCV_RECORD;
    EXPECT_EQ(KEYTONAVCODE(&c, 435, 0), 6);
    EXPECT_EQ(KEYTONAVCODE(&c, 450, 0), 0);
    EXPECT_EQ(KEYTONAVCODE(&c, 61, 0), 11);
}

// The first space pauses and the second resumes; both are used up and neither reaches the key
// buffer. A third space pauses again with nothing to follow, so the loop ends in 11.
TEST_F(ShellLoop, SpaceTwiceTogglesThePause) {
    g_run.break_mask |= 0x08;  // the pause switch
    SetFocus(HWNDFRAME);
    headless::char_at(headless::time_now(), ' ');
    headless::char_at(headless::time_now(), ' ');
    EXPECT_EQ(raised(0, 0), 0);
    EXPECT_EQ(key_buffer_count(), 0);
    // Paused with nothing more to come: the wait ends as a break.
    headless::char_at(headless::time_now(), ' ');
    EXPECT_EQ(raised(0, 0), 11);
}

// BEGINBUSY clears UI_IDLE and sets UI_WAITCURSOR with the wait cursor; ENDBUSY gives the arrow
// back and sets UI_IDLE or UI_IDLE2.
TEST_F(ShellLoop, TheBusyStateShowsTheWaitCursor) {
    EXPECT_TRUE(UISTATEWORD & UI_IDLE);
    BEGINBUSY();
    EXPECT_TRUE(shell_busy());
    EXPECT_FALSE(UISTATEWORD & UI_IDLE);
    EXPECT_TRUE(UISTATEWORD & UI_WAITCURSOR);
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_WAIT));
    ENDBUSY(0);
    EXPECT_FALSE(shell_busy());
    EXPECT_TRUE(UISTATEWORD & (UI_IDLE | UI_IDLE2));
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));
}

// While idle, a pending text that starts with ! becomes the command line without the !, so "!? 1"
// gives "? 1", and the loop returns 1.
TEST_F(ShellLoop, APendingKeyTextBecomesTheCommandLineWhenIdle) {
    set_pending_key_text("!? 1");
    EXPECT_EQ(loop(0, 0), 1);
    ASSERT_TRUE(pending_command_text());
    EXPECT_STREQ(pending_command_text(), "? 1");
}

// While busy, the pending text feeds key waits one character at a time: "ab" answers the first
// wait with 'a' and the second with 'b'.
TEST_F(ShellLoop, APendingKeyTextFeedsAKeyWait) {
    BEGINBUSY();
    set_pending_key_text("ab");
    EXPECT_EQ(loop(0, MLW_KEY), MLW_KEY);
    EXPECT_EQ(take_buffered_key(), 'a');
    EXPECT_EQ(loop(0, MLW_KEY), MLW_KEY);
    EXPECT_EQ(take_buffered_key(), 'b');
}

}  // namespace
