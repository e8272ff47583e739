// Menus as data, keyboard and mouse access to menus, pop-up menus, the
// system menu, accelerators and the message filter of menu loops.
#include <cstring>

#include "win_support.h"

using namespace wintest;

namespace {

// Bar holds the bar and its two pop-ups so tests can check handles against it.
struct Bar {
    HMENU bar, file, edit;
};

// File holds New (100, with tab-separated shortcut text), a greyed Open (101), a separator and
// Exit (102). Edit holds Copy (200). Tests below rely on these ids and positions.
Bar make_bar() {
    Bar b;
    b.bar = CreateMenu();
    b.file = CreatePopupMenu();
    b.edit = CreatePopupMenu();
    AppendMenu(b.file, MF_STRING, 100, "&New\tCtrl+N");
    AppendMenu(b.file, MF_STRING | MF_GRAYED, 101, "&Open");
    AppendMenu(b.file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(b.file, MF_STRING, 102, "E&xit");
    AppendMenu(b.edit, MF_STRING, 200, "&Copy");
    AppendMenu(b.bar, MF_POPUP, handle_id(b.file), "&File");
    AppendMenu(b.bar, MF_POPUP, handle_id(b.edit), "&Edit");
    return b;
}

// Runs the queue until scripted input and posted messages are used up.
void run() {
    MSG m;
    for (;;) {
        // Checking before GetMessage keeps it from blocking on an empty queue once the input is
        // used up.
        if (!headless::pending_input() && !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
        if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

// The four menu-related messages sent to h are kept in log order.
std::vector<Rec> menu_msgs(HWND h) {
    std::vector<Rec> r;
    for (auto& x : log())
        if (x.hwnd == h && (x.msg == WM_INITMENU || x.msg == WM_INITMENUPOPUP || x.msg == WM_MENUSELECT ||
                            x.msg == WM_COMMAND))
            r.push_back(x);
    return r;
}

}  // namespace

TEST_F(WinTest, MenusAreData) {
    Bar b = make_bar();
    EXPECT_EQ(GetMenuItemCount(b.bar), 2);
    EXPECT_EQ(GetMenuItemCount(b.file), 4);
    EXPECT_EQ(GetSubMenu(b.bar, 0), b.file);
    // A pop-up item has no command id and reads as -1.
    EXPECT_EQ(GetMenuItemID(b.bar, 0), UINT(-1));
    EXPECT_EQ(GetMenuItemID(b.file, 3), 102u);
    // A separator's id reads as 0.
    EXPECT_EQ(GetMenuItemID(b.file, 2), 0u);
    // For a pop-up item the high byte holds its item count, 4 for File, next to MF_POPUP.
    EXPECT_EQ(GetMenuState(b.bar, 0, MF_BYPOSITION), (4u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuState(b.bar, 101, MF_BYCOMMAND), MF_GRAYED);  // found in a sub-menu
    // EnableMenuItem returns the previous state, greyed.
    EXPECT_EQ(EnableMenuItem(b.bar, 101, MF_ENABLED), MF_GRAYED);
    // 0 is the previous, unchecked state.
    EXPECT_EQ(CheckMenuItem(b.file, 100, MF_CHECKED), 0u);
    EXPECT_EQ(GetMenuState(b.file, 0, MF_BYPOSITION), MF_CHECKED);
    // An id found nowhere gives -1.
    EXPECT_EQ(EnableMenuItem(b.file, 999, MF_GRAYED), UINT(-1));
    char buf[32];
    // The return is the text's length without the terminator: 11 characters, counting & and the
    // tab.
    EXPECT_EQ(GetMenuString(b.file, 100, buf, sizeof buf, MF_BYCOMMAND), 11);
    EXPECT_STREQ(buf, "&New\tCtrl+N");
    // Inserting by command puts Save before Exit, at position 3.
    EXPECT_TRUE(InsertMenu(b.file, 102, MF_BYCOMMAND | MF_STRING, 150, "&Save"));
    EXPECT_EQ(GetMenuItemID(b.file, 3), 150u);
    // ModifyMenu keeps the position but replaces both the id and the text.
    EXPECT_TRUE(ModifyMenu(b.file, 150, MF_BYCOMMAND | MF_STRING, 151, "Save &As"));
    EXPECT_EQ(GetMenuItemID(b.file, 3), 151u);
    EXPECT_TRUE(DeleteMenu(b.file, 151, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(b.file), 4);
    // Deleting a pop-up item also destroys the pop-up it holds.
    EXPECT_TRUE(DeleteMenu(b.bar, 1, MF_BYPOSITION));  // destroys the Edit pop-up
    EXPECT_FALSE(IsMenu(b.edit));
    EXPECT_TRUE(DestroyMenu(b.bar));
    // Destroying the bar destroys the pop-ups under it too.
    EXPECT_FALSE(IsMenu(b.file));
}

// A search by command finds, in a tree, the menu's own item first, then the
// first pop-up (in order) whose tree holds it; every change of the tree is
// seen by the next search, however often the same tree was searched before.
TEST_F(WinTest, SearchesByCommandFollowEveryChangeOfTheTree) {
    // The tree starts as bar: a {1, deep {7}, separator}, b {7, 1}, 9.
    HMENU bar = CreateMenu(), a = CreatePopupMenu(), b = CreatePopupMenu(), deep = CreatePopupMenu();
    AppendMenu(deep, MF_STRING, 7, "deep 7");
    AppendMenu(a, MF_STRING, 1, "a 1");
    AppendMenu(a, MF_POPUP, handle_id(deep), "deep");
    AppendMenu(a, MF_SEPARATOR, 0, nullptr);
    AppendMenu(b, MF_STRING, 7, "b 7");
    AppendMenu(b, MF_STRING, 1, "b 1");
    AppendMenu(bar, MF_POPUP, handle_id(a), "a");
    AppendMenu(bar, MF_POPUP, handle_id(b), "b");
    AppendMenu(bar, MF_STRING, 9, "bar 9");
    // The text found for each command, asked twice so that a kept answer is
    // asked as well as a fresh one; "" for none.
    auto found = [&](std::initializer_list<UINT> ids) {
        std::string all;
        for (int pass = 0; pass < 2; ++pass)
            for (UINT id : ids) {
                char buf[32] = {};
                GetMenuString(bar, id, buf, sizeof buf, MF_BYCOMMAND);
                all += std::string(buf) + "|";
            }
        return all.substr(all.size() / 2);
    };
    // 0 is the separator's id in a, and its text reads empty. 5 is at first found nowhere.
    const std::initializer_list<UINT> ids = {0, 1, 7, 9, 5};
    // 1 comes from a; 7 from deep, which lies inside a and before b; 9 is bar's own.
    EXPECT_EQ(found(ids), "|a 1|deep 7|bar 9||");
    EXPECT_TRUE(InsertMenu(a, 0, MF_BYPOSITION | MF_STRING, 7, "a 7"));
    // a's own 7 now precedes deep's 7.
    EXPECT_EQ(found(ids), "|a 1|a 7|bar 9||");
    EXPECT_TRUE(AppendMenu(bar, MF_STRING, 1, "bar 1"));
    // bar's own new item 1 beats every pop-up.
    EXPECT_EQ(found(ids), "|bar 1|a 7|bar 9||");
    // The by-command change hits bar's own item 1. So 1 falls back to a, and 5 is now found.
    EXPECT_TRUE(ModifyMenu(bar, 1, MF_BYCOMMAND | MF_STRING, 5, "bar 5"));
    EXPECT_EQ(found(ids), "|a 1|a 7|bar 9|bar 5|");
    EXPECT_TRUE(RemoveMenu(a, 7, MF_BYCOMMAND));
    // Removing a's 7 exposes deep's 7 again.
    EXPECT_EQ(found(ids), "|a 1|deep 7|bar 9|bar 5|");
    EXPECT_TRUE(InsertMenu(bar, 9, MF_BYCOMMAND | MF_STRING, 0, "bar 0"));
    // The new item goes before bar 9, and bar's own 0 beats a's separator.
    EXPECT_EQ(found(ids), "bar 0|a 1|deep 7|bar 9|bar 5|");
    // Replacing the item that holds deep destroys deep, so 7 now comes from b.
    EXPECT_TRUE(ModifyMenu(a, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));  // the deep pop-up goes
    EXPECT_FALSE(IsMenu(deep));
    EXPECT_EQ(found(ids), "bar 0|a 1|b 7|bar 9|bar 5|");
    EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
    // Deleting position 0 destroys a, so 1 now comes from b.
    EXPECT_EQ(found(ids), "bar 0|b 1|b 7|bar 9|bar 5|");
    HMENU c = CreatePopupMenu();
    AppendMenu(c, MF_STRING, 1, "c 1");
    // b's item 7 becomes pop-up c. No 7 is left anywhere, and b's own 1 answers before c's 1.
    EXPECT_TRUE(ModifyMenu(b, 7, MF_BYCOMMAND | MF_POPUP, handle_id(c), "c"));
    EXPECT_EQ(found(ids), "bar 0|b 1||bar 9|bar 5|");  // b's own item before its pop-up
    EXPECT_TRUE(DestroyMenu(c));
    // Destroying c while it is still an item of b changes no answer.
    EXPECT_EQ(found(ids), "bar 0|b 1||bar 9|bar 5|");
    // The by-command change reaches b's item 1, whose previous state was 0.
    EXPECT_EQ(EnableMenuItem(bar, 1, MF_GRAYED), 0u);
    EXPECT_EQ(GetMenuState(b, 1, MF_BYPOSITION), MF_GRAYED);
    EXPECT_TRUE(DestroyMenu(bar));
    // Once the bar is destroyed, queries on its handle give -1.
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYCOMMAND), UINT(-1));
}

TEST_F(WinTest, KeyboardMenuSelectionGivesInitSelectCommandInOrder) {
    Bar b = make_bar();
    HWND h = top();
    SetMenu(h, b.bar);
    SetFocus(h);
    drain();
    log().clear();
    uint32_t t = now();
    // Alt pressed and released alone selects the bar. F then opens File by its mnemonic, and N
    // chooses New.
    headless::press_at(t + 10, VK_MENU);  // Alt alone: the menu bar
    headless::press_at(t + 20, 'F');
    headless::press_at(t + 30, 'N');
    run();
    std::vector<Rec> r = menu_msgs(h);
    // The expected sequence is init, File highlighted, pop-up init, New highlighted on opening,
    // the closing select, then the command.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].msg, WM_INITMENU);
    EXPECT_EQ(r[0].wp, reinterpret_cast<WPARAM>(b.bar));
    EXPECT_EQ(r[1].msg, WM_MENUSELECT);  // File highlighted: its index and MF_POPUP
    EXPECT_EQ(LOWORD(r[1].wp), 0);
    EXPECT_TRUE(HIWORD(r[1].wp) & MF_POPUP);
    EXPECT_EQ(r[1].lp, reinterpret_cast<LPARAM>(b.bar));
    EXPECT_EQ(r[2].msg, WM_INITMENUPOPUP);
    EXPECT_EQ(r[2].wp, reinterpret_cast<WPARAM>(b.file));
    EXPECT_EQ(r[3].msg, WM_MENUSELECT);
    EXPECT_EQ(LOWORD(r[3].wp), 100);
    EXPECT_EQ(r[3].lp, reinterpret_cast<LPARAM>(b.file));
    EXPECT_EQ(r[4].msg, WM_MENUSELECT);  // closed
    // The closing WM_MENUSELECT has 0xFFFF flags and a null menu.
    EXPECT_EQ(HIWORD(r[4].wp), 0xFFFF);
    EXPECT_EQ(r[4].lp, 0);
    EXPECT_EQ(r[5].msg, WM_COMMAND);
    EXPECT_EQ(r[5].wp, MAKEWPARAM(100, 0));
}

TEST_F(WinTest, AltLetterArrowsAndGreyedItems) {
    Bar b = make_bar();
    HWND h = top();
    SetMenu(h, b.bar);
    SetFocus(h);
    drain();
    log().clear();
    uint32_t t = now();
    // Alt is held down while F is pressed.
    headless::key_at(t + 1, VK_MENU, true);
    headless::press_at(t + 2, 'F');  // Alt+F opens File
    headless::key_at(t + 3, VK_MENU, false);
    headless::press_at(t + 4, VK_DOWN);    // Open (greyed)
    headless::press_at(t + 5, VK_RETURN);  // nothing happens
    headless::press_at(t + 6, VK_RIGHT);   // Edit
    headless::press_at(t + 7, VK_RETURN);  // Copy
    run();
    std::vector<Rec> r = menu_msgs(h);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().msg, WM_COMMAND);
    EXPECT_EQ(LOWORD(r.back().wp), 200);
    int commands = 0;
    for (auto& x : r)
        if (x.msg == WM_COMMAND) ++commands;
    // A single command overall shows that Enter on the greyed Open produced none.
    EXPECT_EQ(commands, 1);
}

TEST_F(WinTest, MouseMenuSelection) {
    Bar b = make_bar();
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
    SetMenu(h, b.bar);
    drain();
    log().clear();
    RECT fr;
    ASSERT_TRUE(GetMenuItemRect(h, b.bar, 0, &fr));
    // The bar's top is the window top of 100, plus 4 and 19 above the bar.
    EXPECT_EQ(fr.top, 100 + 4 + 19);
    uint32_t t = now();
    // The first click opens File's pop-up.
    headless::click_at(t + 10, fr.left + 5, fr.top + 5);
    // The pop-up opens below its bar item; Exit is the fourth item (18, 18, 8).
    headless::click_at(t + 20, fr.left + 10, fr.bottom + 1 + 18 + 18 + 8 + 9);
    run();
    std::vector<Rec> r = menu_msgs(h);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().msg, WM_INITMENU);
    EXPECT_EQ(r.back().msg, WM_COMMAND);
    // 102 is Exit.
    EXPECT_EQ(LOWORD(r.back().wp), 102);
}

TEST_F(WinTest, TrackPopupMenuReturnsTheChoiceOrNothing) {
    HWND h = top();
    HMENU p = CreatePopupMenu();
    AppendMenu(p, MF_STRING, 1, "&One");
    AppendMenu(p, MF_STRING, 2, "&Two");
    SetFocus(h);
    drain();
    // Without any input coming the menu closes at once.
    EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 200, 200, 0, h, nullptr), 0);
    uint32_t t = now();
    headless::press_at(t + 1, VK_DOWN);
    headless::press_at(t + 2, VK_DOWN);
    headless::press_at(t + 3, VK_RETURN);
    // The result 2 shows the pop-up opens with nothing highlighted, so the first Down reaches One.
    EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 200, 200, 0, h, nullptr), 2);
    // 'O' is queued before the call. Without TPM_RETURNCMD the call returns nonzero and WM_COMMAND
    // goes to h, which drain delivers.
    headless::press_at(t + 4, 'O');
    log().clear();
    EXPECT_TRUE(TrackPopupMenu(p, 0, 200, 200, 0, h, nullptr));
    drain();
    EXPECT_EQ(msgs_of(h, {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}),
              (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}));
    DestroyMenu(p);
}

TEST_F(WinTest, SystemMenuByKeyboard) {
    HWND h = top();
    SetFocus(h);
    HMENU sys = GetSystemMenu(h, FALSE);
    ASSERT_TRUE(sys);
    // The system menu's first item is SC_RESTORE.
    EXPECT_EQ(GetMenuItemID(sys, 0), SC_RESTORE);
    drain();
    uint32_t t = now();
    // Alt+Space opens the system menu, and N is Minimize's mnemonic.
    headless::key_at(t + 1, VK_MENU, true);
    headless::press_at(t + 2, VK_SPACE);
    headless::key_at(t + 3, VK_MENU, false);
    headless::press_at(t + 4, 'N');  // Minimize
    run();
    EXPECT_TRUE(IsIconic(h));
    // The menu followed the window's state when it opened: nothing to restore.
    EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(sys, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(WinTest, AcceleratorsBecomeCommands) {
    Bar b = make_bar();
    HWND h = top();
    SetMenu(h, b.bar);
    SetFocus(h);
    // The first three entries are virtual keys. The last has no FVIRTKEY, so it matches the
    // character '+', whatever key produced it.
    ACCEL table[] = {{FVIRTKEY | FCONTROL, 'N', 100},
                     {FVIRTKEY | FCONTROL, 'O', 101},
                     {FVIRTKEY, VK_F1, 300},
                     {0, '+', 301}};
    HACCEL acc = CreateAcceleratorTable(table, 4);
    ASSERT_TRUE(acc);
    drain();
    log().clear();
    uint32_t t = now();
    headless::key_at(t + 1, VK_CONTROL, true);
    headless::press_at(t + 2, 'N');
    headless::press_at(t + 3, 'O');  // greyed in the menu: no command
    headless::key_at(t + 4, VK_CONTROL, false);
    headless::press_at(t + 5, VK_F1);
    headless::key_at(t + 6, VK_SHIFT, true);
    headless::press_at(t + 7, VK_OEM_PLUS);  // the character '+'
    headless::key_at(t + 8, VK_SHIFT, false);
    MSG m;
    for (;;) {
        if (!headless::pending_input() && !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
        if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
        // A key that matches is consumed as a command and skips translation and dispatch.
        if (TranslateAccelerator(h, acc, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    std::vector<WPARAM> cmds;
    int inits = 0;
    for (auto& r : log()) {
        if (r.msg == WM_COMMAND) cmds.push_back(r.wp);
        if (r.msg == WM_INITMENU) ++inits;
    }
    // A high word of 1 marks commands from accelerators. 101 is missing because its menu item is
    // greyed.
    EXPECT_EQ(cmds, (std::vector<WPARAM>{MAKEWPARAM(100, 1), MAKEWPARAM(300, 1), MAKEWPARAM(301, 1)}));
    // Only 100 and 101 are in the bar; 300 and 301 are not, so two WM_INITMENU are expected.
    EXPECT_EQ(inits, 2);  // the menu commands let the menu update first
    ACCEL out[4];
    // The copy returns the number of entries written.
    EXPECT_EQ(CopyAcceleratorTable(acc, out, 4), 4);
    EXPECT_EQ(out[2].key, VK_F1);
    EXPECT_TRUE(DestroyAcceleratorTable(acc));
}

namespace {
// The hook procedure takes no context, so it reaches the test's vector through this global.
std::vector<int>* g_filter_codes;
HHOOK g_filter;
// Each non-negative code is recorded. A keydown of F1 posts WM_USER + 77 to its window and returns
// 1, so the menu loop drops the key. Everything else, including negative codes, goes on to the
// next hook.
LRESULT filter(int code, WPARAM wp, LPARAM lp) {
    MSG* m = reinterpret_cast<MSG*>(lp);
    if (code >= 0) {
        g_filter_codes->push_back(code);
        if (m->message == WM_KEYDOWN && m->wParam == VK_F1) {
            PostMessage(m->hwnd, WM_USER + 77, 0, 0);
            return 1;  // taken
        }
    }
    return CallNextHookEx(g_filter, code, wp, lp);
}
}  // namespace

TEST_F(WinTest, MessageFilterHookSeesMenuLoopMessages) {
    std::vector<int> codes;
    g_filter_codes = &codes;
    Bar b = make_bar();
    HWND h = top();
    SetMenu(h, b.bar);
    SetFocus(h);
    // The hook is set for the current task only.
    g_filter = SetWindowsHookEx(WH_MSGFILTER, filter, 0, GetCurrentTask());
    ASSERT_TRUE(g_filter);
    drain();
    log().clear();
    uint32_t t = now();
    // Alt enters the bar's menu loop, where the filter sees F1; Escape then ends the loop.
    headless::press_at(t + 1, VK_MENU);
    headless::press_at(t + 2, VK_F1);
    headless::press_at(t + 3, VK_ESCAPE);
    run();
    EXPECT_FALSE(codes.empty());
    // Every recorded code is expected to be MSGF_MENU.
    for (int c : codes) EXPECT_EQ(c, MSGF_MENU);
    // A single posted message shows F1 was taken exactly once.
    EXPECT_EQ(msgs_of(h, {WM_USER + 77}).size(), 1u);
    EXPECT_TRUE(UnhookWindowsHookEx(g_filter));
}

TEST_F(WinTest, MenusMayChangeWhileTheyOpen) {
    Bar b = make_bar();
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 300},
                 [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                     // Only File's pop-up triggers the rebuild. It enables Open and adds Zoom as
                     // 103.
                     if (m == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wp) == b.file) {
                         // The owner rebuilds: more bar items (the bar's storage moves) and a new item.
                         for (int i = 0; i < 20; ++i) AppendMenu(b.bar, MF_STRING, 900 + i, "x");
                         EnableMenuItem(b.file, 101, MF_ENABLED);
                         AppendMenu(b.file, MF_STRING, 103, "&Zoom");
                     }
                     return DefWindowProc(w, m, wp, lp);
                 });
    SetMenu(h, b.bar);
    SetFocus(h);
    drain();
    log().clear();
    uint32_t t = now();
    headless::press_at(t + 1, VK_MENU);
    headless::press_at(t + 2, VK_RETURN);  // opens File
    // Z is the mnemonic of the item added while File opened, so the open pop-up must see it.
    headless::press_at(t + 3, 'Z');
    run();
    std::vector<Rec> r = menu_msgs(h);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().msg, WM_COMMAND);
    EXPECT_EQ(LOWORD(r.back().wp), 103);
    // Open stays enabled after the menu closes.
    EXPECT_EQ(GetMenuState(b.file, 101, MF_BYCOMMAND) & MF_GRAYED, 0u);
}
