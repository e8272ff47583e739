// Shortcut lists: growth and removal, key texts and their parsing, and the
// translation of key messages into menu commands.
#include <cstdlib>
#include <string>

#include "editors/menu/shortcuts.h"
#include "interp/shellport.h"
#include "qx/appstate.h"
#include "qx/resloaders.h"
#include "qxplat/headless.h"
#include "shell/barprog.h"
#include "shell/menubars.h"
#include "shell_support.h"

using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Builds an entry with all the fields it does not set value-initialised to zero.
ACCENTRY entry(uintptr_t command, uint16_t key, uint8_t flags = 0) {
    ACCENTRY e{};
    e.command = command;
    e.key = key;
    e.flags = flags;
    return e;
}

std::string key_text(const ACCENTRY& e) {
    // ACCKEYTEXT returns an allocated string that is freed here; a null result shows as "(null)",
    // so it can be told apart from an empty text.
    char* t = ACCKEYTEXT(&e);
    std::string s = t ? t : "(null)";
    std::free(t);
    return s;
}

void hold_keys(std::initializer_list<int> down) {
    BYTE keys[256] = {};
    // 0x80 marks a key as down. Every key not listed is up, so an empty list releases them all.
    for (int k : down) keys[k] = 0x80;
    SetKeyboardState(keys);
}

TEST(ShortcutList, GrowsInStepsOfFortyAndRemovalFillsTheHole) {
    ACCLIST* list = ACCLISTNEW();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->entries, nullptr);
    ACCENTRY* first_block = nullptr;
    // Adds 81 entries with command and key both equal to i. This takes the list past forty
    // entries, and past eighty.
    for (uintptr_t i = 1; i <= 81; ++i) {
        const ACCENTRY e = entry(i, uint16_t(i));
        ASSERT_EQ(ACCLISTADD(list, &e), 1);
        if (i == 40) first_block = list->entries;
    }
    EXPECT_EQ(list->count, 81);
    EXPECT_TRUE(first_block);
    for (int i = 0; i < 81; ++i) EXPECT_EQ(list->entries[i].command, uintptr_t(i + 1));
    // Removing command 10 moves the last entry, command 81, into index 9, so the count drops to 80
    // and no hole is left.
    ASSERT_EQ(ACCLISTREMOVE(list, 10), 1);
    EXPECT_EQ(list->count, 80);
    EXPECT_EQ(list->entries[9].command, 81u);
    // A second removal of the same command finds nothing and returns 0.
    EXPECT_EQ(ACCLISTREMOVE(list, 10), 0);
    ACCENTRY found = entry(5, 5);
    // A failed find returns 0 and zeroes the entry it was given, which had command 5 before.
    EXPECT_EQ(ACCLISTFIND(list, 999, &found), 0);
    EXPECT_EQ(found.command, 0u);
    ACCLISTFREE(list);

    // The only entry removed leaves a list that takes entries again.
    list = ACCLISTNEW();
    ACCENTRY a = entry(7, 'A', ACCF_CTRL);
    ASSERT_EQ(ACCLISTADD(list, &a), 1);
    ASSERT_EQ(ACCLISTREMOVE(list, 7), 1);
    EXPECT_EQ(list->count, 0);
    ASSERT_EQ(ACCLISTADD(list, &a), 1);
    EXPECT_EQ(list->count, 1);
    ACCLISTFREE(list);
}

TEST(ShortcutList, SetReplacesTheFirstAndMergeSkipsTakenKeys) {
    ACCLIST* list = ACCLISTNEW();
    ACCENTRY one = entry(1, 'A', ACCF_CTRL), twin = entry(1, 'B', ACCF_CTRL);
    ACCLISTADD(list, &one);
    ACCLISTADD(list, &twin);
    ACCENTRY repl = entry(1, 'C', ACCF_ALT);
    // Set replaces only the first entry with command 1; the twin with key B stays.
    ASSERT_EQ(ACCLISTSET(list, &repl), 1);
    EXPECT_EQ(list->entries[0].key, 'C');
    EXPECT_EQ(list->entries[1].key, 'B');
    // Keys are equal only with the same four flags.
    ACCENTRY probe = entry(0, 'B', ACCF_CTRL | 0x40);
    EXPECT_EQ(ACCLISTFINDKEY(list, &probe), 1u);
    probe.flags = ACCF_CTRL | ACCF_SHIFT;
    EXPECT_EQ(ACCLISTFINDKEY(list, &probe), 0u);

    ACCLIST* other = ACCLISTNEW();
    ACCENTRY taken = entry(9, 'B', ACCF_CTRL), fresh = entry(10, 'D', 0);
    ACCLISTADD(other, &taken);
    ACCLISTADD(other, &fresh);
    // Other's Ctrl+B is already taken in list, so only command 10 is appended, giving three
    // entries.
    ACCLISTMERGE(list, other);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->entries[2].command, 10u);
    ACCLISTFREE(other);
    ACCLISTFREE(list);
}

TEST(ShortcutKeys, TextsAndParsing) {
    // 113 is F2, 46 is Delete and 124 is F13. An entry with command 0 has an empty text.
    EXPECT_EQ(key_text(entry(1, 113, ACCF_CTRL | ACCF_SHIFT)), "Ctrl+Shift+F2");
    EXPECT_EQ(key_text(entry(1, 46, ACCF_ALT | ACCF_CTRL)), "Alt+Ctrl+Del");
    EXPECT_EQ(key_text(entry(1, '%', ACCF_CHAR)), "%");
    EXPECT_EQ(key_text(entry(1, 124, 0)), "F13");
    EXPECT_EQ(key_text(entry(0, 'A', ACCF_CTRL)), "");

    struct Case {
        const char* text;
        uint16_t ok;
        uint16_t key;
        uint8_t flags;
    };
    const Case cases[] = {
        {"ctrl+shift+f2", 1, 113, ACCF_CTRL | ACCF_SHIFT},
        {"F24", 1, 135, 0},
        {"F25", 0, 0, 0},
        {"F0", 0, 0, 0},
        {"Fx", 0, 0, 0},
        {"Alt+Ctrl+Del", 0, 0, 0},
        {"Ctrl+Del", 1, 46, ACCF_CTRL},
        {"Win+A", 1, 'A', 0},
        {"Alt+pgdn", 1, 34, ACCF_ALT},
        {"Ctrl+7", 1, '7', ACCF_CTRL},
        // The character's own shift state replaces the prefixes.
        {"Ctrl+%", 1, '5', ACCF_SHIFT},
        {"Shift+;", 1, VK_OEM_1, 0},
        {"Ctrl+Nothing", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The seed key 0xBEEF must survive a failed parse. The 0x40 bit and the command must
        // survive a successful one.
        ACCENTRY e = entry(77, 0xBEEF, 0x42 | ACCF_CHAR);
        EXPECT_EQ(ACCKEYPARSE(c.text, &e), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(e.key, 0xBEEF) << c.text;
            continue;
        }
        EXPECT_EQ(e.key, c.key) << c.text;
        EXPECT_EQ(e.flags & ACCF_KEYBITS, c.flags) << c.text;
        EXPECT_EQ(e.flags & 0x40, 0x40) << c.text;  // other bits carried
        EXPECT_EQ(e.command, 77u) << c.text;
    }
    // Every named key reads back as itself.
    for (uint16_t vk : {8, 9, 13, 27, 32, 36, 40, 45, 46, 48, 57, 65, 90, 112, 123, 130}) {
        ACCENTRY e = entry(1, vk, ACCF_ALT | ACCF_SHIFT);
        ACCENTRY back = entry(1, 0, 0);
        ASSERT_EQ(ACCKEYPARSE(key_text(e).c_str(), &back), 1) << vk;
        EXPECT_EQ(back.key, vk);
        EXPECT_EQ(back.flags & ACCF_KEYBITS, ACCF_ALT | ACCF_SHIFT);
    }
}

class ShortcutTranslation : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(qx::shell::start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // The paths address the top item and the Tools menu's first and second items.
        const uint16_t top[] = {1, 1}, first[] = {2, 1, 1}, second[] = {2, 1, 2};
        ASSERT_EQ(ADDPROGRAMMENUITEM(top, 1, "&Tools", "", "", 0), 0);
        // The text after the comma is the item's shortcut: Far gets Ctrl+F13 and Grey gets Ctrl+G.
        ASSERT_EQ(ADDPROGRAMMENUITEM(first, 1, "&Far,Ctrl+F13", "FARKEY", "", 0), 0);
        ASSERT_EQ(ADDPROGRAMMENUITEM(second, 2, "&Grey,Ctrl+G", "GREYKEY", "", 0), 0);
        // Installs the program bar so the frame's shortcut list is built from these items.
        ASSERT_EQ(USEPROGRAMMENUBAR(), 1);
        tools_ = GetSubMenu(GetMenu(HWNDFRAME), 0);
        ASSERT_TRUE(tools_);
    }
    void TearDown() override {
        // Releases the keys and restores the built-in menu so the next test starts from the
        // shell's own bar.
        hold_keys({});
        RESTOREBUILTINMENU();
        ShellTest::TearDown();
    }
    MSG key(UINT message, WPARAM code) {
        MSG m{};
        m.hwnd = HWNDFRAME;
        m.message = message;
        m.wParam = code;
        return m;
    }
    // The next menu command the frame has in its queue, or 0.
    static UINT queued_command() {
        MSG m;
        UINT id = 0;
        for (UINT kind : {UINT(WM_COMMAND), UINT(QXM_MENUCOMMAND)})
            while (PeekMessage(&m, HWNDFRAME, kind, kind, PM_REMOVE)) id = id ? id : UINT(LOWORD(m.wParam));
        return id;
    }
    HMENU tools_ = nullptr;
};

TEST_F(ShortcutTranslation, AProgramBarsKeysRunItsItems) {
    const ACCLIST* list = qx::shell::frame_shortcut_list();
    ASSERT_TRUE(list);
    // Two entries, one for each shortcut item; the first belongs to Far with key 124, F13.
    ASSERT_EQ(list->count, 2);
    const UINT far_id = GetMenuItemID(tools_, 0);
    EXPECT_EQ(list->entries[0].command, far_id);
    EXPECT_EQ(list->entries[0].key, 124);

    hold_keys({VK_CONTROL});
    MSG m = key(WM_KEYDOWN, 124);
    // Ctrl held with F13 down matches, so the item's command is posted to the frame.
    EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, list, nullptr, nullptr, &m), 1);
    EXPECT_EQ(queued_command(), far_id);
    // Without Ctrl, or as a character, the key is not the shortcut.
    hold_keys({});
    m = key(WM_KEYDOWN, 124);
    EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, list, nullptr, nullptr, &m), 0);
    hold_keys({VK_CONTROL});
    // A WM_CHAR or a WM_KEYUP with the same code does not match, even with Ctrl held.
    m = key(WM_CHAR, 124);
    EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, list, nullptr, nullptr, &m), 0);
    m = key(WM_KEYUP, 124);
    EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, list, nullptr, nullptr, &m), 0);
}

TEST_F(ShortcutTranslation, AGreyedItemLetsTheFallbackTry) {
    const ACCLIST* list = qx::shell::frame_shortcut_list();
    ASSERT_TRUE(list);
    ACCEL fallback_key{};
    fallback_key.fVirt = FVIRTKEY | FCONTROL;
    fallback_key.key = 'G';
    fallback_key.cmd = 4321;
    HACCEL fallback = CreateAcceleratorTable(&fallback_key, 1);
    hold_keys({VK_CONTROL});
    MSG m = key(WM_KEYDOWN, 'G');
    // Ctrl+G from the Grey item is not translated by the list alone.
    EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, list, nullptr, nullptr, &m), 0);
    m = key(WM_KEYDOWN, 'G');
    // With a fallback table as the fourth argument, the same key reaches that table's command
    // 4321.
    EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, list, nullptr, fallback, &m), 1);
    EXPECT_EQ(queued_command(), 4321u);
    DestroyAcceleratorTable(fallback);
}

TEST_F(ShortcutTranslation, DeleteInAnEditControlPassesUntranslated) {
    ACCLIST* list = ACCLISTNEW();
    ACCENTRY del = entry(GetMenuItemID(tools_, 0), 46, 0);
    ACCLISTADD(list, &del);
    HWND edit = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, HWNDFRAME, nullptr, 0, nullptr);
    ASSERT_TRUE(edit);
    SetFocus(edit);
    hold_keys({});
    MSG m = key(WM_KEYDOWN, 46);
    // With focus in an edit control, Delete is left for the control and returns 0.
    EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, list, nullptr, nullptr, &m), 0);
    SetFocus(HWNDFRAME);
    m = key(WM_KEYDOWN, 46);
    // With focus back on the frame, the same entry translates.
    EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, list, nullptr, nullptr, &m), 1);
    queued_command();
    DestroyWindow(edit);
    ACCLISTFREE(list);
}

// The editor's own table serves when there is no list.
TEST_F(ShortcutTranslation, TheEditorsTableTranslatesWithoutAList) {
    HACCEL table = QXLOADACCELERATORS(6000);
    ASSERT_TRUE(table);
    HMENU menu = QXLOADMENU(6000);
    ASSERT_TRUE(menu);
    // Table and menu 6000 are the editor's own; its menu has four items.
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    const struct {
        int modifier;
        WPARAM key;
        UINT command;
    } cases[] = {{VK_MENU, VK_BACK, 6011},
                 {VK_SHIFT, VK_DELETE, 6012},
                 {VK_CONTROL, VK_INSERT, 6013},
                 {VK_CONTROL, 'T', 6017},
                 {VK_SHIFT, VK_F1, 6034}};
    for (const auto& c : cases) {
        hold_keys({c.modifier});
        // Alt combinations arrive as WM_SYSKEYDOWN, the others as WM_KEYDOWN.
        MSG m = key(c.modifier == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN, c.key);
        // A null list with the table as the third argument still translates each key.
        EXPECT_EQ(ACCTRANSLATE(HWNDFRAME, nullptr, table, nullptr, &m), 1) << c.command;
        EXPECT_EQ(queued_command(), c.command);
    }
    DestroyMenu(menu);
    DestroyAcceleratorTable(table);
}

class BarEditorHelpers : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(qx::shell::start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
    }
};

TEST_F(BarEditorHelpers, ButtonSizesAndCommandInfo) {
    const struct {
        uint16_t flags, command, layout;
        int16_t width, height;
    } cases[] = {{MTF_ICON, 0, 0, 30, 26},
                 {MTF_ICON, 0, 1, 30, 22},
                 {MTF_ICON | MTF_SEPARATOR, 0, 0, 7, 26},
                 {MTF_ICON | MTF_SEPARATOR, 0, 1, 0, 0}};
    for (const auto& c : cases) {
        int16_t w = -1, h = -1;
        GETBUTTONSIZE(c.flags, c.command, c.layout, &w, &h);
        EXPECT_EQ(w, c.width) << c.flags << " " << c.layout;
        EXPECT_EQ(h, c.height) << c.flags << " " << c.layout;
    }
    // The list boxes take half the width and the height of their pictures.
    for (uint16_t box : {uint16_t(5195), uint16_t(5196)}) {
        // Loads the box's picture only to read its size, which sets the expected button size.
        auto picture = reinterpret_cast<HBITMAP>(QXLOADBITMAP(box));
        ASSERT_NE(picture, nullptr) << box;
        BITMAP bm{};
        GetObject(picture, sizeof bm, &bm);
        DeleteObject(picture);
        for (uint16_t layout : {uint16_t(0), uint16_t(1)}) {
            int16_t w = 0, h = 0;
            GETBUTTONSIZE(MTF_ICON | MTF_SEPARATOR, box, layout, &w, &h);
            EXPECT_EQ(w, bm.bmWidth / 2) << box;
            // Layout 0 adds 4 to the picture's height; layout 1 adds nothing.
            EXPECT_EQ(h, bm.bmHeight + (layout ? 0 : 4)) << box;
        }
    }
    int16_t files = 0, indexes = 0, h = 0;
    GETBUTTONSIZE(MTF_ICON | MTF_SEPARATOR, 5195, 0, &files, &h);
    GETBUTTONSIZE(MTF_ICON | MTF_SEPARATOR, 5196, 0, &indexes, &h);
    EXPECT_GT(indexes, files);

    HWND text = CreateWindow("edit", "", WS_CHILD, 0, 0, 50, 20, HWNDFRAME, nullptr, 0, nullptr);
    HWND number = CreateWindow("edit", "", WS_CHILD, 0, 0, 50, 20, HWNDFRAME, nullptr, 0, nullptr);
    // For ModifyMenu the text window gets the menu text "Me&nu" and the number window gets 5028.
    // An unknown command returns 0.
    ASSERT_EQ(SHOWCOMMANDINFO(0, "ModifyMenu", text, nullptr, number), 1);
    char buffer[64] = {};
    GetWindowText(text, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Me&nu");
    GetWindowText(number, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "5028");
    EXPECT_EQ(SHOWCOMMANDINFO(0, "NoSuchCommand", text, nullptr, number), 0);
    DestroyWindow(text);
    DestroyWindow(number);
}

}  // namespace
