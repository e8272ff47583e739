// The menu state of the built-in bar, the Window list, a program's menu
// items with their shortcuts, and the recent-file lists.
#include <cstring>
#include <string>

#include "editors/menu/shortcuts.h"
#include "qx/fileengine.h"
#include "qx/mru.h"
#include "qxplat/headless.h"
#include "shell/menubars.h"
#include "shell/prefs.h"
#include "shell/windows.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// The label of the item with the given command id, or an empty string when there is none, since
// the buffer starts zeroed.
std::string item_text(HMENU menu, UINT id) {
    char text[128] = {};
    GetMenuString(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

// GetMenuState answers -1 for an id the menu lacks, and -1 has every bit set, so a missing item
// reads as grey here and as checked below.
bool grey(HMENU menu, UINT id) {
    return GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED;
}

bool checked(HMENU menu, UINT id) {
    return GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED;
}

// Fixture for the menu tests: the shell starts idle and menu_ holds the built-in bar of menu set
// 0; give_file makes the current window active with file_ as its file, and TearDown detaches
// file_, which dies with the fixture.
class ShellMenuState : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        std::strcpy(file_.name, "X");
        menu_ = MENUBARSETS[0].menu->menu;
    }
    void give_file(uint16_t share, uint16_t view) {
        ACTIVEWINDOW = CURWINDOW;
        CURWINDOW->current_file = &file_;
        CURWINDOW->view = view;
        file_.share = share;
    }
    void TearDown() override {
        if (CURWINDOW) CURWINDOW->current_file = nullptr;
        ShellTest::TearDown();
    }
    FILEOBJECT file_{};
    HMENU menu_ = nullptr;
};

// Eleven new windows make twelve, but the Window menu numbers only nine, ids 5144 to 5152, with
// the active window, the last one made, at &9 and checked, and "&More Windows..." as id 5153 at
// the end.
TEST_F(ShellMenuState, TwelveWindowsListNineAndMore) {
    HWND last = nullptr;
    for (int i = 0; i < 11; ++i) ASSERT_EQ(CREATEDATAWINDOW(&last, 0, 0), 0);
    ASSERT_EQ(GETACTIVEMDICHILD(), last);
    // WM_INITMENU has the frame bring the menu state up to date, as happens when the menu opens.
    SendMessage(HWNDFRAME, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(HWNDFRAME)), 0);
    HMENU window_menu = FINDWINDOWMENU(menu_);
    ASSERT_TRUE(window_menu);
    int numbered = 0;
    for (UINT id = 5144; id <= 5152; ++id)
        if (GetMenuState(window_menu, id, MF_BYCOMMAND) != UINT(-1)) ++numbered;
    EXPECT_EQ(numbered, 9);
    char title[128] = {};
    GetWindowText(last, title, sizeof title);
    EXPECT_EQ(item_text(window_menu, 5152), std::string("&9 ") + title);
    EXPECT_TRUE(checked(window_menu, 5152));
    EXPECT_FALSE(checked(window_menu, 5144));
    EXPECT_EQ(item_text(window_menu, 5153), "&More Windows...");
    EXPECT_EQ(GetMenuItemID(window_menu, GetMenuItemCount(window_menu) - 1), 5153u);
    // Updating again leaves one list.
    UPDATEMENUSTATE();
    int separators = 0;
    for (int i = 0; i < GetMenuItemCount(window_menu); ++i)
        if (GetMenuState(window_menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) ++separators;
    UPDATEMENUSTATE();
    int again = 0;
    for (int i = 0; i < GetMenuItemCount(window_menu); ++i)
        if (GetMenuState(window_menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) ++again;
    EXPECT_EQ(separators, again);
    // Choosing the first entry activates the first window.
    SendMessage(HWNDFRAME, WM_COMMAND, 5144, 0);
    EXPECT_NE(GETACTIVEMDICHILD(), last);
}

// With two windows, the second is &2 and checked, and neither a third entry nor More Windows
// exists.
TEST_F(ShellMenuState, FewWindowsAreAllListedWithTheirNumbers) {
    HWND second = nullptr;
    ASSERT_EQ(CREATEDATAWINDOW(&second, 0, 0), 0);
    UPDATEMENUSTATE();
    HMENU window_menu = FINDWINDOWMENU(menu_);
    EXPECT_EQ(item_text(window_menu, 5145).substr(0, 3), "&2 ");
    EXPECT_TRUE(checked(window_menu, 5145));
    EXPECT_EQ(GetMenuState(window_menu, 5146, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(GetMenuState(window_menu, 5153, MF_BYCOMMAND), UINT(-1));
}

// Each view checks only its own item, table 5061, page 5062 and record 5063, and never 5064.
TEST_F(ShellMenuState, TheViewItemsFollowTheView) {
    struct Case {
        uint16_t view;
        UINT item;
    };
    for (Case c : {Case{WCV_RECORD, 5063u}, Case{WCV_TABLE, 5061u}, Case{WCV_PAGE, 5062u}}) {
        give_file(SH_WRITE, c.view);
        UPDATEMENUSTATE();
        for (UINT id : {5061u, 5062u, 5063u, 5064u}) EXPECT_EQ(checked(menu_, id), id == c.item) << id;
    }
}

// With no file the listed items are grey; SH_WRITE enables 5016 and 5079, SH_DELETE is also needed
// for 5084 and 5020, and 5033 needs SH_EXCLUSIVE on top.
TEST_F(ShellMenuState, TheFileItemsFollowTheSharingFlags) {
    UPDATEMENUSTATE();
    for (UINT id : {5016u, 5079u, 5084u, 5020u, 5033u}) EXPECT_TRUE(grey(menu_, id)) << id;
    give_file(SH_WRITE, WCV_TABLE);
    UPDATEMENUSTATE();
    EXPECT_FALSE(grey(menu_, 5016));
    EXPECT_FALSE(grey(menu_, 5079));
    EXPECT_TRUE(grey(menu_, 5084));
    give_file(SH_WRITE | SH_DELETE, WCV_TABLE);
    UPDATEMENUSTATE();
    EXPECT_FALSE(grey(menu_, 5084));
    EXPECT_FALSE(grey(menu_, 5020));
    EXPECT_TRUE(grey(menu_, 5033));  // also needs the exclusive flag
    give_file(SH_WRITE | SH_DELETE | SH_EXCLUSIVE, WCV_TABLE);
    UPDATEMENUSTATE();
    EXPECT_FALSE(grey(menu_, 5033));
}

// An iconbar_place of -1 makes item 5109 read &Show and greys 5110 to 5114; place 2 makes it read
// &Hide and checks 5114, and with side_places 0 the items 5112 and 5113 stay grey.
TEST_F(ShellMenuState, AHiddenIconBarGreysItsPlaces) {
    MENUSTATE.iconbar_place = -1;
    UPDATEMENUSTATE();
    EXPECT_EQ(item_text(menu_, 5109), "&Show");
    for (UINT id = 5110; id <= 5114; ++id) EXPECT_TRUE(grey(menu_, id)) << id;
    MENUSTATE.iconbar_place = 2;  // bottom
    MENUSTATE.side_places = 0;
    UPDATEMENUSTATE();
    EXPECT_EQ(item_text(menu_, 5109), "&Hide");
    EXPECT_TRUE(checked(menu_, 5114));
    EXPECT_FALSE(grey(menu_, 5111));
    EXPECT_TRUE(grey(menu_, 5112));  // no side places
    EXPECT_TRUE(grey(menu_, 5113));
}

// Recording a macro greys 5003, 5134, 5028 and 5024 even when the file allows them.
TEST_F(ShellMenuState, RecordingAMacroGreysTheDesignCommands) {
    give_file(SH_WRITE | SH_DELETE, WCV_TABLE);
    UPDATEMENUSTATE();
    for (UINT id : {5003u, 5134u, 5028u, 5024u}) EXPECT_FALSE(grey(menu_, id)) << id;
    MENUSTATE.recording = 1;
    UPDATEMENUSTATE();
    for (UINT id : {5003u, 5134u, 5028u, 5024u}) EXPECT_TRUE(grey(menu_, id)) << id;
}

// The menu is read again after REBUILDMENUBAR because the old handle is no longer the frame's; the
// new one still shows 5003 grey, so the state is applied afresh rather than skipped as cached.
TEST_F(ShellMenuState, TheCacheIsForgottenWithANewMenu) {
    MENUSTATE.recording = 1;
    UPDATEMENUSTATE();
    ASSERT_TRUE(grey(menu_, 5003));
    ASSERT_EQ(REBUILDMENUBAR(), 0);
    menu_ = MENUBARSETS[0].menu->menu;
    EXPECT_EQ(GetMenu(HWNDFRAME), menu_);
    EXPECT_TRUE(grey(menu_, 5003));
}

// A shortcut written after the comma in an item's text is shown after a tab, while one that cannot
// be read, Ctrl+Nothing, is dropped. The items go to menu set 1, whose bar USEPROGRAMMENUBAR puts
// on the frame; the item's id names its procedure, SUMUP, and ACCTRANSLATE takes Ctrl+S.
// RESTOREBUILTINMENU frees set 1 and makes set 0 current again.
TEST_F(ShellMenuState, AProgramItemShowsAndTakesItsShortcut) {
    const uint16_t sum[] = {2, 1, 1};
    const uint16_t bad[] = {2, 1, 2};
    const uint16_t top[] = {1, 1};
    ASSERT_EQ(ADDPROGRAMMENUITEM(top, 1, "&Tools", "", "", 0), 0);
    ASSERT_EQ(ADDPROGRAMMENUITEM(sum, 1, "&Sum,Ctrl+S", "SUMUP", "Adds", 0), 0);
    ASSERT_EQ(ADDPROGRAMMENUITEM(bad, 1, "&Count,Ctrl+Nothing", "COUNTUP", "", 0), 0);
    MENUBARRECORD* bar = MENUBARSETS[1].menu;
    ASSERT_TRUE(bar);
    HMENU tools = GetSubMenu(bar->menu, 0);
    ASSERT_TRUE(tools);
    char text[64] = {};
    GetMenuString(tools, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Sum\tCtrl+S");
    GetMenuString(tools, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Count");
    ASSERT_EQ(USEPROGRAMMENUBAR(), 1);
    EXPECT_EQ(GetMenu(HWNDFRAME), bar->menu);
    EXPECT_TRUE(UISTATEWORD & UI_PROGRAMBAR);
    // Ctrl+S chooses the item, whose command is its procedure.
    const UINT id = GetMenuItemID(tools, 0);
    char name[32] = {};
    ASSERT_TRUE(menu_item_name(uint16_t(id), name, sizeof name));
    EXPECT_STREQ(name, "SUMUP");
    // Ctrl is set down in the keyboard state, since the message carries only the S key; it is
    // released again afterwards so later tests start clear.
    BYTE keys[256] = {};
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG msg{};
    msg.hwnd = HWNDFRAME;
    msg.message = WM_KEYDOWN;
    msg.wParam = 'S';
    EXPECT_TRUE(ACCTRANSLATE(HWNDFRAME, frame_shortcut_list(), frame_accelerators(), nullptr, &msg));
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    RESTOREBUILTINMENU();
    EXPECT_FALSE(MENUBARSETS[1].menu);
    EXPECT_FALSE(UISTATEWORD & UI_PROGRAMBAR);
    EXPECT_EQ(CURRENTMENUSET, 0);
}

TEST_F(ShellMenuState, APathThatSkipsAnItemIsRefused) {
    const uint16_t gap[] = {1, 3};
    EXPECT_EQ(ADDPROGRAMMENUITEM(gap, 1, "&Far", "", "", 0), 89);
}

// Only the path before the first semicolon is kept: the entry holds C:\DATA\PEOPLE.QXF, the File
// menu shows &1 PEOPLE.QXF, and the INI file that SAVEMRULISTS writes does not contain "secret".
// REMOVEMRUFILE finds the entry from a name that still carries a password.
TEST_F(ShellMenuState, RecentFilesKeepNoPasswords) {
    ASSERT_EQ(ADDMRUFILE("C:\\DATA\\PEOPLE.QXF;secret;more", MRU_EXCLUSIVE, 0), 0);
    ASSERT_TRUE(RECENTFILES[0].entries[0].name);
    EXPECT_STREQ(RECENTFILES[0].entries[0].name, "C:\\DATA\\PEOPLE.QXF");
    HMENU file_menu = GetSubMenu(GetMenu(HWNDFRAME), 0);
    EXPECT_EQ(item_text(file_menu, 5038), "&1 PEOPLE.QXF");
    SAVEMRULISTS();
    std::ifstream ini(dir() / "win" / "QX30.INI");
    std::string all((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("secret"), std::string::npos);
    EXPECT_NE(all.find("PEOPLE.QXF"), std::string::npos);
    ASSERT_EQ(REMOVEMRUFILE("C:\\DATA\\PEOPLE.QXF;secret", 0), 0);
    EXPECT_FALSE(RECENTFILES[0].entries[0].name);
}

}  // namespace
