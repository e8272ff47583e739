// The editors' menus on a plain window standing in for the editor: loaded on
// first use, switched with the mode, the text editor's check marks, greyed
// while a macro is recorded, and the shortcuts handed to the frame.
#include <string>

#include "qx/mru.h"
#include "qxplat/headless.h"
#include "shell/editormenu.h"
#include "shell/menubars.h"
#include "shell/prefs.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Gives only default handling, so the window carries a menu without any editor behaviour of its
// own.
LRESULT plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProc(w, m, wp, lp);
}

// Looks items up by command id unless MF_BYPOSITION is given. The tests use positions for the
// top-level items.
bool grey(HMENU menu, UINT item, UINT by = MF_BYCOMMAND) {
    return GetMenuState(menu, item, by) & MF_GRAYED;
}
bool checked(HMENU menu, UINT id) {
    return GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED;
}
// Gives at most 63 characters. An item that is not found gives an empty string, because the buffer
// starts zeroed.
std::string text(HMENU menu, UINT id) {
    char t[64] = {};
    GetMenuString(menu, id, t, sizeof t, MF_BYCOMMAND);
    return t;
}

class ShellEditorMenu : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        WNDCLASS wc{};
        wc.lpfnWndProc = plain_proc;
        wc.lpszClassName = "QXTESTEDITOR";
        RegisterClass(&wc);
        editor_ = CreateWindow("QXTESTEDITOR", "Editor", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr, nullptr, 0,
                               nullptr);
        ASSERT_TRUE(editor_);
    }
    void TearDown() override {
        // Cleared so that menus loaded in later tests are not greyed.
        MENUSTATE.recording = 0;
        // A test may already have destroyed the window.
        if (IsWindow(editor_)) DestroyWindow(editor_);
        ShellTest::TearDown();
    }
    HWND editor_ = nullptr;
};

TEST_F(ShellEditorMenu, TheTextMenuComesWithItsShortcutsChecksAndRecentFiles) {
    ASSERT_EQ(ADDMRUFILE("C:\\NOTES.QXT", 0, 1), 0);
    // The three switches set, in order, the marks on 5426, 5428 and 5429. {1, 0, 1} checks the
    // first and the last.
    const EDITORSWITCHES switches{1, 0, 1};
    SETEDITORMENU(editor_, EDITORMENU_TEXT, &switches);
    HMENU menu = editor_menu(EDITORMENU_TEXT);
    ASSERT_TRUE(menu);
    EXPECT_EQ(GetMenu(editor_), menu);
    // Loading the text menu also hands its shortcut table to the frame.
    EXPECT_EQ(frame_accelerators(), editor_shortcuts(EDITORMENU_TEXT));
    EXPECT_TRUE(frame_accelerators());
    EXPECT_EQ(text(menu, 5426), "&Ruler\tCtrl+R");
    EXPECT_TRUE(checked(menu, 5426));
    EXPECT_FALSE(checked(menu, 5428));
    EXPECT_TRUE(checked(menu, 5429));
    // The recent file added above shows up in item 5411.
    EXPECT_NE(text(menu, 5411).find("NOTES.QXT"), std::string::npos) << text(menu, 5411);
    // The marks follow the switches on every call; the menu stays.
    const EDITORSWITCHES other{0, 1, 0};
    SETEDITORMENU(editor_, EDITORMENU_TEXT, &other);
    EXPECT_EQ(editor_menu(EDITORMENU_TEXT), menu);
    EXPECT_FALSE(checked(menu, 5426));
    EXPECT_TRUE(checked(menu, 5428));
    EXPECT_FALSE(checked(menu, 5429));
}

TEST_F(ShellEditorMenu, TheProgramMenuReplacesTheTextMenu) {
    ASSERT_EQ(ADDMRUFILE("C:\\SUMS.QXP", 0, 2), 0);
    SETEDITORMENU(editor_, EDITORMENU_TEXT, nullptr);
    SETEDITORMENU(editor_, EDITORMENU_PROGRAM, nullptr);
    HMENU menu = editor_menu(EDITORMENU_PROGRAM);
    ASSERT_TRUE(menu);
    // Switching mode drops the text menu, so only one editor menu is held at a time.
    EXPECT_EQ(editor_menu(EDITORMENU_TEXT), nullptr);
    EXPECT_EQ(GetMenu(editor_), menu);
    EXPECT_EQ(frame_accelerators(), editor_shortcuts(EDITORMENU_PROGRAM));
    EXPECT_NE(editor_shortcuts(EDITORMENU_PROGRAM), editor_shortcuts(EDITORMENU_TEXT));
    EXPECT_EQ(text(menu, 5247), "&Run\tCtrl+G");
    EXPECT_NE(text(menu, 5213).find("SUMS.QXP"), std::string::npos) << text(menu, 5213);
}

TEST_F(ShellEditorMenu, ANewEditorWindowGetsTheMenuAgain) {
    SETEDITORMENU(editor_, EDITORMENU_PROGRAM, nullptr);
    DestroyWindow(editor_);  // its menu goes with it
    editor_ = CreateWindow("QXTESTEDITOR", "Editor", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr, nullptr, 0,
                           nullptr);
    ASSERT_TRUE(editor_);
    SETEDITORMENU(editor_, EDITORMENU_PROGRAM, nullptr);
    ASSERT_TRUE(editor_menu(EDITORMENU_PROGRAM));
    EXPECT_EQ(GetMenu(editor_), editor_menu(EDITORMENU_PROGRAM));
    // The program menu was loaded again from scratch for the new window.
    EXPECT_EQ(text(editor_menu(EDITORMENU_PROGRAM), 5212), "E&xit");
    SETEDITORMENU(editor_, EDITORMENU_TEXT, nullptr);
    EXPECT_EQ(GetMenu(editor_), editor_menu(EDITORMENU_TEXT));
    EXPECT_EQ(editor_menu(EDITORMENU_PROGRAM), nullptr);
}

TEST_F(ShellEditorMenu, RecordingGreysWhatCannotBeRecorded) {
    // In the text menu, recording greys every top-level item except the first. Inside the menu,
    // 5403 stays enabled while the other listed items are greyed.
    MENUSTATE.recording = 1;
    SETEDITORMENU(editor_, EDITORMENU_TEXT, nullptr);
    HMENU menu = editor_menu(EDITORMENU_TEXT);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(grey(menu, 0, MF_BYPOSITION));
    for (int i = 1; i < GetMenuItemCount(menu); ++i) EXPECT_TRUE(grey(menu, UINT(i), MF_BYPOSITION)) << i;
    EXPECT_FALSE(grey(menu, 5403));
    for (UINT id : {5402u, 5404u, 5405u, 5406u, 5407u, 5408u, 5409u, 5410u}) EXPECT_TRUE(grey(menu, id)) << id;
    MENUSTATE.recording = 0;
    // Calling again with recording off takes the grey away from the same menu.
    SETEDITORMENU(editor_, EDITORMENU_TEXT, nullptr);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) EXPECT_FALSE(grey(menu, UINT(i), MF_BYPOSITION)) << i;
    for (UINT id : {5402u, 5404u, 5410u}) EXPECT_FALSE(grey(menu, id)) << id;

    MENUSTATE.recording = 1;
    // In the program menu, recording greys every top-level item, the first one included.
    SETEDITORMENU(editor_, EDITORMENU_PROGRAM, nullptr);
    HMENU program = editor_menu(EDITORMENU_PROGRAM);
    ASSERT_TRUE(program);
    ASSERT_GT(GetMenuItemCount(program), 0);
    for (int i = 0; i < GetMenuItemCount(program); ++i) EXPECT_TRUE(grey(program, UINT(i), MF_BYPOSITION)) << i;
}

TEST_F(ShellEditorMenu, TheShortcutsChooseTheirItems) {
    SETEDITORMENU(editor_, EDITORMENU_TEXT, nullptr);
    ACCEL keys[32];
    // Copies at most 32 entries. n is the number actually copied.
    const int n = CopyAcceleratorTable(editor_shortcuts(EDITORMENU_TEXT), keys, 32);
    bool ruler = false;
    for (int i = 0; i < n; ++i)
        if (keys[i].cmd == 5426) ruler = keys[i].key == 'R' && (keys[i].fVirt & FCONTROL) && (keys[i].fVirt & FVIRTKEY);
    EXPECT_TRUE(ruler);
}

}  // namespace
