// Key commands and the key wait, driven by scripted keys on the virtual
// screen: function-key texts, the system menu's keys, help mode, Insert and
// the F1 hook in menus.
#include <cstring>
#include <string>

#include "interp/keys.h"
#include "qx/help.h"
#include "qxplat/headless.h"
#include "qxplat/winhelp.h"
#include "shell/helpstate.h"
#include "shell/keys.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// No function key has a text.
void clear_key_texts() {
    // Clears every one of the kFunctionKeys texts, so no text leaks between tests.
    for (int n = 0; n < qx::interp::kFunctionKeys; ++n) qx::interp::set_function_key_text(n, nullptr);
}

class ShellKeys : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // Every scripted key event is stamped with this one time.
        t_ = headless::time_now();
        clear_key_texts();
    }
    void TearDown() override {
        clear_key_texts();
        ShellTest::TearDown();
    }
    void define(int index, const char* text) { ASSERT_TRUE(qx::interp::set_function_key_text(index, text)); }
    // A key pressed with modifiers held.
    void chord(std::initializer_list<unsigned> mods, unsigned vk) {
        // Modifiers go down, the key is pressed, then the modifiers are released in the same order
        // they were pressed.
        for (unsigned m : mods) headless::key_at(t_, m, true);
        headless::press_at(t_, vk);
        for (unsigned m : mods) headless::key_at(t_, m, false);
    }
    int16_t next() {
        struct Call {
            int16_t code;
        } c{0};
        // GETNEXTKEY runs trapped; an error number is returned negated, so it cannot be mistaken
        // for a key code, which the tests expect to be zero or above.
        uint16_t e = qx::interp::run_trapped(
            0x41FF, [](void* v) { static_cast<Call*>(v)->code = GETNEXTKEY(); }, &c);
        return e ? int16_t(-int(e)) : c.code;
    }
    uint32_t t_ = 0;
};

TEST_F(ShellKeys, ShiftF1ToF10ReadTheTextsFromOne) {
    // The texts are numbered as the key files keep them: Shift+F1 is 1.
    const struct {
        // Index is ten per modifier group plus the key's number (Shift 1 to 10, Ctrl 11 to 20,
        // Ctrl+Shift 21 to 30, Alt+Shift 31 to 40), and the code is 473 plus the index:
        // Ctrl+Shift+F2 is 22 and 495.
        std::initializer_list<unsigned> mods;
        unsigned vk;
        int index;
        int16_t code;
    } cases[] = {
        {{VK_SHIFT}, VK_F1, 1, 474},
        {{VK_SHIFT}, VK_F10, 10, 483},
        {{VK_CONTROL}, VK_F1, 11, 484},
        {{VK_CONTROL, VK_SHIFT}, VK_F2, 22, 495},
        {{VK_MENU, VK_SHIFT}, VK_F10, 40, 513},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        BYTE keys[256] = {};
        for (unsigned m : c.mods) keys[m] = 0x80;
        // The modifiers are set directly in the keyboard state, since FKEYTOCOMMAND reads them
        // there and no key events are sent.
        SetKeyboardState(keys);
        // Text 0 is defined too, to show that Shift+F1 reads text 1 and not text 0.
        define(0, "zero");
        define(c.index, "x");
        EXPECT_EQ(FKEYTOCOMMAND(uint16_t(c.vk)), c.code);
        ASSERT_TRUE(key_text());
        EXPECT_STREQ(key_text(), "x");
        set_key_text(nullptr);
        clear_key_texts();
    }
}

// A defined text comes back one character per key read, and the pending text is gone after its
// last character.
TEST_F(ShellKeys, ADefinedKeyTypesItsText) {
    define(3, "ab!");
    chord({VK_SHIFT}, VK_F3);
    EXPECT_EQ(next(), 'a');
    EXPECT_EQ(next(), 'b');
    EXPECT_EQ(next(), '!');
    EXPECT_EQ(key_text(), nullptr);
}

// A leading "!" turns the key into an interrupt, and no message is kept for the caller.
TEST_F(ShellKeys, ATextBeginningWithABangInterruptsFirst) {
    define(3, "!run");
    chord({VK_SHIFT}, VK_F3);
    EXPECT_EQ(next(), KEY_INTERRUPT);
    EXPECT_EQ(KEPTMESSAGE.hwnd, nullptr);
    EXPECT_EQ(KEPTMESSAGE.message, 0u);
}

TEST_F(ShellKeys, AnUndefinedFunctionKeyGivesItsCode) {
    // With no text, Shift+F3 gives its own code 476 (473 plus 3) and the key-down message is kept.
    chord({VK_SHIFT}, VK_F3);
    EXPECT_EQ(next(), 476);
    EXPECT_EQ(KEPTMESSAGE.message, WM_KEYDOWN);
}

TEST_F(ShellKeys, AltF4IsNoCommandAndReachesTheSystemMenu) {
    BYTE keys[256] = {};
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    // Alt alone with F4 maps to no command (-1); the state is cleared again before the real key
    // events.
    EXPECT_EQ(KEYTOCOMMAND(VK_F4), -1);
    SetKeyboardState(std::array<BYTE, 256>{}.data());
    chord({VK_MENU}, VK_F4);
    // The system menu's Close ends the wait and is left for the caller.
    EXPECT_EQ(next(), KEY_INTERRUPT);
    EXPECT_EQ(KEPTMESSAGE.message, WM_SYSCOMMAND);
    EXPECT_EQ(KEPTMESSAGE.wParam & 0xFFF0, WPARAM(SC_CLOSE));
}

TEST_F(ShellKeys, AltShiftF4IsACommand) {
    chord({VK_MENU, VK_SHIFT}, VK_F4);
    // Alt+Shift+F4 falls in the fourth group, index 34, so its code is 473 plus 34.
    EXPECT_EQ(next(), 507);
}

TEST_F(ShellKeys, EscapeInHelpModeOnlyLeavesHelpMode) {
    enter_help_mode();
    ASSERT_TRUE(INHELPMODE(HWNDFRAME));
    headless::press_at(t_, VK_ESCAPE);
    // Escape only leaves help mode: the wait returns -1 and no key is left pending.
    EXPECT_EQ(WAITFORKEY(nullptr), -1);
    EXPECT_FALSE(INHELPMODE(HWNDFRAME));
    EXPECT_EQ(PENDINGKEY, -1);
}

TEST_F(ShellKeys, ShiftF1SwitchesHelpModeOn) {
    chord({VK_SHIFT}, VK_F1);
    EXPECT_EQ(WAITFORKEY(nullptr), -1);
    EXPECT_TRUE(INHELPMODE(HWNDFRAME));
}

TEST_F(ShellKeys, InsertSwitchesTheCaretBetweenOnePixelAndACharacter) {
    TEXTCARET& caret = CURWINDOW->text.caret;
    // Bit 0 of INSERTMODE set gives a one-pixel caret; Insert clears it and the caret takes a
    // character's width and line height.
    ASSERT_EQ(INSERTMODE & 1, 1);
    SHOWTEXTCARET(&caret);
    EXPECT_EQ(headless::caret_size().cx, 1);
    HIDETEXTCARET(&caret);
    headless::press_at(t_, VK_INSERT);
    EXPECT_EQ(next(), KEY_INSERT);
    EXPECT_EQ(INSERTMODE & 1, 0);
    SHOWTEXTCARET(&caret);
    EXPECT_EQ(headless::caret_size().cx, TEXTCHARWIDTH);
    EXPECT_EQ(headless::caret_size().cy, TEXTLINEHEIGHT);
    HIDETEXTCARET(&caret);
}

TEST_F(ShellKeys, EditMenuCommandsBecomeKeys) {
    const struct {
        uint16_t id;
        int16_t code;
    } cases[] = {{5043, KEY_CUT}, {5044, KEY_COPY}, {5045, KEY_PASTE}, {5047, KEY_EDITDELETE}, {5416, KEY_CUT},
                 {5223, KEY_EDITORITEM}, {5100, KEY_INTERRUPT}};
    for (const auto& c : cases) {
        PostMessage(HWNDFRAME, QXM_MENUCOMMAND, c.id, 0);
        EXPECT_EQ(next(), c.code) << c.id;
    }
}

TEST_F(ShellKeys, F1InAMenuOpensHelpAndClosesTheMenu) {
    // Called first to empty the request list, so only the request made by F1 is counted below.
    headless::help_requests();
    MENUHELPID = 5003;
    MSG m{};
    m.hwnd = HWNDFRAME;
    m.message = WM_KEYDOWN;
    m.wParam = VK_F1;
    // The filter swallows F1 (returns false) and rewrites it to Escape so the menu closes, then
    // asks for help on MENUHELPID.
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_MENU));
    EXPECT_EQ(m.wParam, WPARAM(VK_ESCAPE));
    auto requests = headless::help_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data, 5003u);
}

}  // namespace
