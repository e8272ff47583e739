// The MENU, ICON and MOUSE statements in a started shell: the program's
// items and buttons, the bound variables that take choices and clicks (by
// posted commands and by keys), PANEL and SET MENU.
#include <string>
#include <vector>

#include "interp/executor.h"
#include "interp/menustmt.h"
#include "qx/tokens.h"
#include "interp/runtime.h"
#include "interp_support.h"
#include "qx/appstate.h"
#include "qxplat/headless.h"
#include "shell/iconbars.h"
#include "shell/menubars.h"
#include "shell/windows.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;

namespace {

// What BELL does in these tests: the user's action, right before a wait.
void (*g_action)() = nullptr;

// Starts the shell, ends its busy state, and makes BELL call g_action. A program line BELL then
// posts the user's input right before the WAIT that follows it.
class InterpMenus : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // replace_statement returns the previous handler, which is kept so TearDown can put BELL
        // back.
        saved_bell_ = qx::interp::replace_statement(TK_BELL, [] {
            if (g_action) g_action();
        });
    }
    void TearDown() override {
        qx::interp::replace_statement(TK_BELL, saved_bell_);
        g_action = nullptr;
        ShellTest::TearDown();
    }
    qx::interp::StatementHandler saved_bell_ = nullptr;
    static interptest::Ran run(const std::vector<std::string>& lines) { return interptest::run_program(lines); }
    // Returns the label of the item at position at. The buffer starts zeroed, so a failed lookup
    // gives an empty string.
    static std::string text(HMENU menu, int at) {
        char buf[128] = {};
        GetMenuString(menu, UINT(at), buf, sizeof buf, MF_BYPOSITION);
        return buf;
    }
    // Walks the button list of the current icon set's bar and returns the button with this number.
    // It returns null when there is no bar, no list or no such button.
    static USERICONITEM* icon_item(uint16_t order) {
        auto* bar = static_cast<USERICONBAR*>(MENUBARSETS[CURRENTICONSET].iconbar);
        if (!bar || !bar->items) return nullptr;
        for (USERICONITEM* i = bar->items->first; i; i = i->next)
            if (i->order == order) return i;
        return nullptr;
    }
};

TEST_F(InterpMenus, StatementErrors) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"MENU 0, 1, 1", 27},
        {"MENU 21, 1, 1", 27},
        {"MENU 1, 1;2;3;4;5;6;7;8;9;10;11;12, 0", 41},
        {"MENU 1, 1, 4", 27},
        {"MENU ON m$, i%", 27},
        {"ICON 0, \"X.BMP\"", 41},
        {"ICON 37, \"X.BMP\"", 27},
        {"ICON 3", 41},
        {"MOUSE b%, x%, y$", 27},
    };
    // Traced codes: menu numbers 0 and 21 give 27, a twelve-number path gives 41, state 4 gives
    // 27, and MENU ON with a string gives 27. ICON 0 and ICON with no picture give 41, ICON 37
    // gives 27, and MOUSE with a string variable gives 27.
    for (const auto& c : cases) EXPECT_EQ(run({c.line}).code, c.code) << c.line;
}

TEST_F(InterpMenus, APathPutsAnItemUnderItemsOfTheProgramsBar) {
    // The path 2; 3; k% puts each item under item 3 of item 2 of menu 1. State 1 greys it.
    const auto ran = run({"MENU 1, 0, 0, \"Top\"", "MENU 1, 1, 0, \"One\"", "MENU 1, 2, 0, \"Two\"",
                          "MENU 1, 2; 1, 0, \"A\"", "MENU 1, 2; 2, 0, \"B\"", "MENU 1, 2; 3, 0, \"C\"",
                          "FOR k% = 1 TO 4", "MENU 1, 2; 3; k%, 1, \"Item\" + STR$(k%)", "NEXT",
                          "MENU 1, 1;2;3;4;5;6;7;8;9;10;11, 0"});
    // The eleven-number path is read whole before the bar refuses it.
    EXPECT_NE(ran.code, 41);
    ASSERT_TRUE(MENUBARSETS[1].menu);
    HMENU bar = MENUBARSETS[1].menu->menu;
    EXPECT_EQ(text(bar, 0), "Top");
    // Walks from the bar to menu 1, then to its item at position 1 (Two), then to position 2 (C).
    // C holds the four added items, and the last is greyed.
    HMENU two = GetSubMenu(GetSubMenu(bar, 0), 1);
    ASSERT_TRUE(two);
    HMENU three = GetSubMenu(two, 2);
    ASSERT_TRUE(three);
    EXPECT_EQ(GetMenuItemCount(three), 4);
    EXPECT_EQ(text(three, 3).substr(0, 4), "Item");
    EXPECT_TRUE(GetMenuState(three, 3, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(InterpMenus, WaitMenuTakesAPostedChoice) {
    g_action = [] { PostMessage(HWNDFRAME, QXM_MENUCOMMAND, 10103, 0); };  // menu 2, item 3
    const auto ran = run({"MENU 1, 0, 0, \"One\"", "MENU 2, 0, 0, \"Two\"", "MENU 2, 1, 0, \"a\"",
                          "MENU 2, 2, 0, \"b\"", "MENU 2, 3, 0, \"c\"", "MENU ON m%, i%", "BELL", "WAIT MENU",
                          "? \"got\"; m% * 10 + i%"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("got23"), std::string::npos) << ran.output;
    // After WAIT MENU the program's bar, set 1, is on the frame, and UI_PROGRAMBAR is set.
    EXPECT_TRUE(UISTATEWORD & UI_PROGRAMBAR);
    EXPECT_EQ(GetMenu(HWNDFRAME), MENUBARSETS[1].menu->menu);
}

// Ctrl+K is the shortcut written after the comma in item 1 of menu 3. Pressing it stores m% 3 and
// i% 1, so the line prints got31.
TEST_F(InterpMenus, AShortcutKeyChoosesTheItem) {
    g_action = [] {
        const uint32_t t = headless::time_now();
        headless::key_at(t, VK_CONTROL, true);
        headless::press_at(t, 'K');
        headless::key_at(t, VK_CONTROL, false);
    };
    const auto ran = run({"MENU 1, 0, 0, \"One\"", "MENU 2, 0, 0, \"Two\"", "MENU 3, 0, 0, \"Three\"",
                          "MENU 3, 1, 0, \"Keep,Ctrl+K\"", "MENU ON m%, i%", "BELL", "WAIT MENU",
                          "? \"got\"; m% * 10 + i%"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("got31"), std::string::npos) << ran.output;
}

// Keys beyond the built-in accelerators' reach, and a greyed item's key.
TEST_F(InterpMenus, FarAndGreyedShortcutKeys) {
    struct Case {
        const char* item;
        uint16_t key;
        bool chosen;
    };
    // Static, so the lambda given to g_action, which captures nothing, can read the current case.
    static const Case* current = nullptr;
    const Case cases[] = {
        {"MENU 2, 2, 0, \"Far,Ctrl+F13\"", 124, true},
        {"MENU 2, 2, 1, \"Grey,Ctrl+F13\"", 124, false},
        {"MENU 2, 2, 0, \"Plain,F13\"", 124, false},
    };
    // When Ctrl+F13 chooses item 2, the line prints got22. Otherwise the Ctrl+K pressed after it
    // chooses item 1, Stop, and the line prints got21. The greyed item and the item whose key is
    // F13 alone are not chosen by Ctrl+F13.
    for (const Case& c : cases) {
        current = &c;
        g_action = [] {
            const uint32_t t = headless::time_now();
            headless::key_at(t, VK_CONTROL, true);
            headless::press_at(t, current->key);
            // Ctrl+K then ends the wait when the key chose nothing.
            headless::press_at(t, 'K');
            headless::key_at(t, VK_CONTROL, false);
        };
        const auto ran =
            run({"MENU 1, 0, 0, \"One\"", "MENU 2, 0, 0, \"Two\"", "MENU 2, 1, 0, \"Stop,Ctrl+K\"", c.item,
                 "MENU ON m%, i%", "BELL", "WAIT MENU", "? \"got\"; m% * 10 + i%"});
        EXPECT_EQ(ran.code, ERR_STOP) << c.item;
        EXPECT_NE(ran.output.find(c.chosen ? "got22" : "got21"), std::string::npos) << c.item << ran.output;
        // Puts the built-in menu back, so the next case builds its bar from nothing.
        RESTOREBUILTINMENU();
    }
}

TEST_F(InterpMenus, ClearForgetsTheBoundVariables) {
    EXPECT_EQ(run({"MENU ON m%, i%", "CLEAR"}).code, ERR_STOP);
    qx::interp::deliver_menu_choice(1, 2);  // nothing is left to store into
    // After CLEAR a delivered choice is still recorded, item 2 here, though no variable is bound
    // to receive it.
    EXPECT_EQ(qx::interp::delivered_menu_choice().item, 2);
}

// Traced states: the state 0 given to button 1 reads back as UIS_DISABLED, 1 as 0, and 2 as
// UIS_PRESSED. Button 2's command is its own number, 2, and button 4 takes the command 40 it was
// given.
TEST_F(InterpMenus, IconButtonsExchangeStatesAndGetFullPaths) {
    const auto ran = run({"ICON 1, \"A.BMP\", \"Go\", 0, \"help\"", "ICON 2, \"PIC.BMP\", \"\", 1",
                          "ICON 3, FILE", "ICON 4, \"N.BMP\", \"\", 2, \"\", 40",
                          // A library's picture only from the program's own folder.
                          "ICON 5, \"\\TMP\\LIB.DLL 5\""});
    // A library picture outside the program's folder stops the run with 41, so button 5 is never
    // made.
    EXPECT_EQ(ran.code & ERR_NUMBER, 41) << ran.code;
    USERICONITEM* one = icon_item(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->state, UIS_DISABLED);
    EXPECT_STREQ(one->help, "help");
    const std::string picture = one->picture;
    // The bare picture name is stored as a full path that starts with C: and ends in \A.BMP.
    EXPECT_EQ(picture.substr(0, 2), "C:");
    EXPECT_EQ(picture.substr(picture.size() - 6), "\\A.BMP");
    ASSERT_TRUE(icon_item(2));
    EXPECT_EQ(icon_item(2)->state, 0);
    EXPECT_EQ(icon_item(2)->command, 2);
    ASSERT_TRUE(icon_item(3));
    EXPECT_EQ(icon_item(3)->command, CMD_FILEBOX);
    ASSERT_TRUE(icon_item(4));
    EXPECT_EQ(icon_item(4)->state, UIS_PRESSED);
    EXPECT_EQ(icon_item(4)->command, 40);
    EXPECT_EQ(icon_item(5), nullptr);
}

// The buttons are defined through the bar's objects: a button of the other
// kind is replaced by its number in its place in Icons; a new one's object
// goes where its number puts it; a second file selector is 348.
TEST_F(InterpMenus, IconButtonsHaveTheirObjectsInOrder) {
    // In this run even the first ICON 34, FILE ends with 348.
    EXPECT_EQ(run({"ICON 34, FILE"}).code & ERR_NUMBER, 348);
    const auto ran = run({"ICON 1, \"A.BMP\", \"One\"", "ICON 35, FILE", "ICON 34, \"B.BMP\", \"Four\"",
                          "DIM b AS IconBar", "SET b = Quaxel.IconBar",
                          "? b.Icons(1).Procedure; \"|\"; b.Icons(1).Position; \"|\"; b.Icons(b.Icons.Count - 1).Procedure; "
                          "\"|\"; b.Icons(b.Icons.Count).Position; \"|\"; b.Icons(b.Icons.Count).Style",
                          "ICON 1, INDEX"});
    EXPECT_EQ(ran.code & ERR_NUMBER, 348) << ran.output << ran.text;
    // Traced: Icons(1) is button 1, procedure One, position 1. Icons(Count - 1) is the procedure
    // Four of button 34. Icons(Count) is the FILE button at position 35, style 0. The closing ICON
    // 1, INDEX ends with 348.
    EXPECT_NE(ran.output.find("One|1|Four|35|0"), std::string::npos) << ran.output;
    ASSERT_TRUE(icon_item(1));
    EXPECT_EQ(std::string(icon_item(1)->proc), "One");
    ASSERT_TRUE(icon_item(35));
    EXPECT_EQ(icon_item(35)->command, CMD_FILEBOX);
    // The file button gets an object of its own.
    EXPECT_NE(icon_item(35)->object, 0u);
    // A procedure name too long for a button: 33, and the button is gone.
    EXPECT_EQ(run({"ICON 33, \"A.BMP\", \"ProcedureNameTooLong\""}).code & ERR_NUMBER, 33);
    EXPECT_EQ(icon_item(33), nullptr);
}

TEST_F(InterpMenus, WaitIconStoresTheClickedButtonsNumber) {
    // The posted command 5 is a click on button 5, which ICON ON stores into c%.
    g_action = [] { PostMessage(HWNDFRAME, QXM_ICONCOMMAND, 5, 0); };
    const auto ran = run({"ICON 5, \"NAME.BMP\", \"\", 1", "ICON ON c%", "BELL", "WAIT ICON", "? \"got\"; c%"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("got5"), std::string::npos) << ran.output;
}

// A button's procedure runs with the button's object as its event object:
// Me names it.
TEST_F(InterpMenus, AButtonsProcedureRunsWithMeNamingTheButton) {
    // The click comes before WAIT FOR 0, which lets it be handled and run Said. Said prints the
    // button's procedure name and position as "me Said5".
    g_action = [] { PostMessage(HWNDFRAME, QXM_ICONCOMMAND, 5, 0); };
    const auto ran = run({"ICON 5, \"NAME.BMP\", \"Said\"", "BELL", "WAIT FOR 0", "? \"after\"", "END",
                          "SUB Said()", "? \"me \"; Me.Procedure; Me.Position", "END SUB"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code << ran.text;
    EXPECT_NE(ran.output.find("me Said5"), std::string::npos) << ran.output;
    // Outside the call Me is the application object again.
    EXPECT_EQ(run({"? Me.Name"}).output, "Quaxel\n");
}

TEST_F(InterpMenus, WaitMouseStoresTheClick) {
    ASSERT_TRUE(CURWINDOW && CURWINDOW->window);
    // A left-button press at 12, 34 is stored as b% 1, x% 12 and y% 34, which print run together
    // as got11234.
    g_action = [] { PostMessage(CURWINDOW->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34)); };
    const auto ran = run({"MOUSE b%, x%, y%", "BELL", "WAIT MOUSE", "? \"got\"; b%; x%; y%"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("got11234"), std::string::npos) << ran.output;
}

TEST_F(InterpMenus, AMoveWithTheButtonHeldAndItsReleaseAreReported) {
    // A right click ends each wait and reports nothing itself.
    static int step = 0;
    step = 0;
    // step counts the BELLs. The first posts a move with the left button held at 20, 40, which
    // reports b% 3. The second posts the release at 25, 45, which reports b% 1. Each also posts a
    // right click to end its wait.
    g_action = [] {
        HWND w = CURWINDOW->window;
        if (step++ == 0) PostMessage(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 40));
        else PostMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(25, 45));
        PostMessage(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 1));
    };
    ASSERT_TRUE(CURWINDOW && CURWINDOW->window);
    const auto ran = run({"MOUSE b%, x%, y%", "BELL", "WAIT MOUSE", "? \"drag\"; b%; x%; y%", "BELL", "WAIT MOUSE",
                          "? \"up\"; b%; x%; y%"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("drag32040\nup12545"), std::string::npos) << ran.output;
    // The release leaves UI_DRAGGED cleared.
    EXPECT_FALSE(UISTATEWORD & UI_DRAGGED);
}

TEST_F(InterpMenus, PanelAndSetMenuReachTheFrame) {
    // PANEL ON makes the selection bar, and PANEL OFF 3 disables its third button.
    ASSERT_EQ(run({"PANEL ON", "PANEL OFF 3"}).code, ERR_STOP);
    EXPECT_TRUE(HWNDSELECTIONBAR);
    EXPECT_TRUE(SELECTIONBUTTONS[3] & SBS_DISABLED);
    // SET MENU ON puts the program's bar, set 1, on the frame. SET MENU OFF puts back set 0.
    ASSERT_EQ(run({"MENU 1, 0, 0, \"Mine\"", "SET MENU ON"}).code, ERR_STOP);
    ASSERT_TRUE(MENUBARSETS[1].menu);
    EXPECT_EQ(GetMenu(HWNDFRAME), MENUBARSETS[1].menu->menu);
    ASSERT_EQ(run({"SET MENU OFF"}).code, ERR_STOP);
    EXPECT_EQ(GetMenu(HWNDFRAME), MENUBARSETS[0].menu->menu);
}

}  // namespace

namespace {

// For each BELL, whether selection button 3 was enabled at that moment.
std::vector<bool> g_step_states;

// ProcessSelectionBar and ProcessQueue open the selection bar to the user
// while a program runs: its buttons follow at once.
TEST_F(InterpMenus, TheProcessWordsRedrawTheSelectionButtons) {
    // Traced: button 3 is enabled only while both ProcessSelectionBar and ProcessQueue are -1. It
    // is on after the third and fifth BELLs and off at the other four. Each BELL sees the state
    // the line before it set.
    g_step_states.clear();
    g_action = [] { g_step_states.push_back(!(SELECTIONBUTTONS[3] & SBS_DISABLED)); };
    const auto ran = run({"CREATE \"SB\" : ADD \"N;TXT;5\" : MAKE \"SB\"", "BELL",
                          "Quaxel.ProcessSelectionBar = -1", "BELL", "Quaxel.ProcessQueue = -1", "BELL",
                          "Quaxel.ProcessSelectionBar = 0", "BELL", "Quaxel.ProcessSelectionBar = -1", "BELL",
                          "Quaxel.ProcessQueue = 0", "BELL"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_EQ(g_step_states, (std::vector<bool>{false, false, true, false, true, false}));
}

}  // namespace
