/*
 * Checks the status bar window that sits along the main window's bottom edge. WM_MENUSELECT
 * messages and the bar's own QXSB_ messages decide which help text or pane text it draws. The
 * fixture makes a main window with a small menu (File: New, a separator, Save Definition; Edit: a
 * Sub popup holding Deeper), creates the bar, and paints and drains before each test. select and
 * paint are used in pairs, because status_help_drawn reports only what was last painted.
 */
#include "qx/statusbar.h"

#include <cstring>
#include <string>

#include "golden.h"
#include "qx/util_heap.h"
#include "winutil_support.h"

namespace {

using namespace uwintest;
using qx::uwin::status_help_drawn;

class StatusTest : public UwinTest {
protected:
    void SetUp() override {
        UwinTest::SetUp();
        main_ = make_main();
        SetMenu(main_, menu_bar());
        RECT client{};
        GetClientRect(main_, &client);
        area_ = client;
        // The pane list ends with 0.
        static const uint16_t kPanes[] = {20922, 20920, 20921, 1690, 0};
        // CREATESTATUSWINDOW also changes area_, as the first test checks.
        bar_ = CREATESTATUSWINDOW(main_, 0, &area_, nullptr, kPanes);
        ShowWindow(bar_, SW_SHOW);
        paint();
        // The main window's first paint, which draws the bar again, is over
        // before a test begins.
        drain();
    }
    static HMENU menu_bar() {
        HMENU bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenu(file, MF_STRING, 5001, "&New");
        AppendMenu(file, MF_SEPARATOR, 0, nullptr);
        AppendMenu(file, MF_STRING, 5020, "&Save Definition");
        HMENU sub = CreatePopupMenu();
        AppendMenu(sub, MF_STRING, 5101, "&Deeper");
        HMENU edit = CreatePopupMenu();
        AppendMenu(edit, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "&Sub");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(edit), "&Edit");
        return bar;
    }
    void paint() { UpdateWindow(bar_); }
    void select(UINT item, UINT flags, HMENU menu) {
        // Item and flags go into the low and high words of wParam, and the menu handle goes into
        // lParam, the same way Windows sends WM_MENUSELECT.
        SendMessage(bar_, WM_MENUSELECT, MAKEWPARAM(WORD(item), WORD(flags)), reinterpret_cast<LPARAM>(menu));
        paint();
    }
    HWND main_ = nullptr, bar_ = nullptr;
    RECT area_{};
};

TEST_F(StatusTest, BarLiesAlongTheBottom) {
    ASSERT_NE(bar_, nullptr);
    RECT client{};
    GetClientRect(main_, &client);
    // The bar makes the area one pixel taller, and its window sits at x = -1 and is client width +
    // 2 wide, so its left and right borders fall outside the client area.
    EXPECT_EQ(area_.bottom, client.bottom + 1);
    RECT r{};
    GetWindowRect(bar_, &r);
    POINT p{r.left, r.bottom};
    ScreenToClient(main_, &p);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, client.bottom);
    EXPECT_EQ(r.right - r.left, client.right + 2);
    EXPECT_EQ(GetDlgCtrlID(bar_), 2);
}

TEST_F(StatusTest, MenuBrowsingShowsHelpTexts) {
    HMENU file = GetSubMenu(GetMenu(main_), 0);
    select(5020, 0, file);
    EXPECT_EQ(status_help_drawn(bar_), "Save the current file definition");
    // A separator shows a single space. Flags 0xFFFF with no menu means the menu closed, and the
    // text stays as it was.
    select(0, MF_SEPARATOR, file);
    EXPECT_EQ(status_help_drawn(bar_), " ");
    // 5009 is not in the test menu but still has a help text.
    select(5009, 0, file);
    EXPECT_EQ(status_help_drawn(bar_), "Open a database file");
    select(0, 0xFFFF, nullptr);  // the menu closed: nothing changes
    EXPECT_EQ(status_help_drawn(bar_), "Open a database file");
}

TEST_F(StatusTest, ProgramItemsHaveTheirOwnTexts) {
    SUBHEAP heap{};
    ASSERT_EQ(SUBHEAPCREATE(&heap, 1024, 0), 0);
    LISTHEAD* items = nullptr;
    // Each node carries the list link followed by a MENUITEMNODE.
    ASSERT_EQ(LISTCREATE(&items, uint16_t(sizeof(LISTNODE) + sizeof(MENUITEMNODE)), 0, heap), 0);
    LISTNODE* n = nullptr;
    ASSERT_EQ(LISTADDNODE(items, nullptr, nullptr, &n), 0);
    auto* item = static_cast<MENUITEMNODE*>(list_node_data(n));
    *item = MENUITEMNODE{7001, "MyProc", "Runs mine;; twice;Mine", 12, 4242};
    SendMessage(bar_, QXSB_SETITEMS, 0, reinterpret_cast<LPARAM>(items));
    select(7001, 0, GetSubMenu(GetMenu(main_), 0));
    // ";;" is drawn as a literal ";", and the text after a single ";" is dropped.
    EXPECT_EQ(status_help_drawn(bar_), "Runs mine; twice");

    char help[64], name[16];
    const char *help_text = nullptr, *name_text = nullptr;
    uint16_t length = 0;
    GETMENUITEMSTRINGS(items, 7001, help, sizeof help, &help_text, name, sizeof name, &name_text, &length);
    EXPECT_STREQ(name, "MyProc");
    // For a program item the help pointer points into the node itself, and length is the node's
    // own field (12).
    EXPECT_EQ(help_text, item->help);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(GETMENUITEMOBJECT(items, 7001), 4242u);
    EXPECT_EQ(GETMENUITEMOBJECT(items, 5009), 0u);
    GETMENUITEMSTRINGS(items, 5009, help, sizeof help, &help_text, name, sizeof name, &name_text, &length);
    // For a built-in command the whole help string is copied, including the part after ";". The
    // name goes into the caller's buffer, name_text points at that buffer, and length is the id,
    // 5009.
    EXPECT_STREQ(help, "Open a database file;Open File");
    EXPECT_STREQ(name, "OpenFile");
    EXPECT_EQ(name_text, name);
    EXPECT_EQ(length, 5009);
    // With no list, ids 4000 and 9097 give empty strings and length 0.
    GETMENUITEMSTRINGS(nullptr, 4000, help, sizeof help, nullptr, name, sizeof name, nullptr, &length);
    EXPECT_STREQ(help, "");
    EXPECT_STREQ(name, "");
    EXPECT_EQ(length, 0);
    GETMENUITEMSTRINGS(nullptr, 9097, help, sizeof help, nullptr, name, sizeof name, nullptr, &length);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(length, 0);
    // The items are cleared before the list is freed, so the bar no longer uses nodes from the
    // freed heap.
    SendMessage(bar_, QXSB_SETITEMS, 0, 0);
    LISTFREE(items);
    SUBHEAPDESTROY(heap);
}

TEST_F(StatusTest, ATimedTextStaysForItsTime) {
    SendMessage(bar_, QXSB_SHOWHELP, 0, reinterpret_cast<LPARAM>("Saved"));
    paint();
    // Keeps the current text "Saved" for 2000 ms, so the next SHOWHELP waits until then.
    SendMessage(bar_, QXSB_TIMEDTEXT, 2000, 0);
    SendMessage(bar_, QXSB_SHOWHELP, 0, reinterpret_cast<LPARAM>("Later"));
    paint();
    EXPECT_EQ(status_help_drawn(bar_), "Saved");
    // The timer ends after two seconds; then the later text shows.
    headless::advance_time(1990);
    drain();
    paint();
    EXPECT_EQ(status_help_drawn(bar_), "Saved");
    MSG m;
    // The loop waits for the timer message and stops at the first paint that shows "Later".
    while (GetMessage(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
        paint();
        if (status_help_drawn(bar_) == "Later") break;
    }
    EXPECT_EQ(status_help_drawn(bar_), "Later");
    // Browsing a menu ends a timed text at once.
    SendMessage(bar_, QXSB_TIMEDTEXT, 2000, 0);
    // Selecting a menu item ends the timed text at once.
    select(5020, 0, GetSubMenu(GetMenu(main_), 0));
    EXPECT_EQ(status_help_drawn(bar_), "Save the current file definition");
}

TEST_F(StatusTest, FrozenBarIgnoresBrowsing) {
    HMENU file = GetSubMenu(GetMenu(main_), 0);
    select(5020, 0, file);
    // wParam 1 freezes the bar and 0 releases it.
    SendMessage(bar_, QXSB_FREEZE, 1, 0);
    select(5009, 0, file);
    EXPECT_EQ(status_help_drawn(bar_), "Save the current file definition");
    SendMessage(bar_, QXSB_FREEZE, 0, 0);
    select(5009, 0, file);
    EXPECT_EQ(status_help_drawn(bar_), "Open a database file");
}

TEST_F(StatusTest, HelpIdsOfMenuSelections) {
    HMENU menu = GetMenu(main_);
    HMENU file = GetSubMenu(menu, 0);
    // Notes on the expected values: a null menu gives 0 for a real command and QXHELP_BLANK for
    // 9500. System commands have their own help ids. A popup gives its first command's id minus
    // one for each popup level: File gives 5001 - 1, and Edit gives Sub's Deeper 5101 - 2.
    struct Case {
        UINT item, flags;
        HMENU menu;
        uint32_t want;
    } cases[] = {
        {0, 0xFFFF, nullptr, 0},
        {0, MF_SEPARATOR, file, QXHELP_BLANK},
        {5020, 0, nullptr, 0},
        {9500, 0, nullptr, QXHELP_BLANK},
        {5020, 0, file, 5020},
        {SC_SIZE, MF_SYSMENU, file, 9001},
        {SC_MOVE, MF_SYSMENU, file, 9017},
        {SC_CLOSE, MF_SYSMENU, file, 9097},
        {SC_RESTORE, MF_SYSMENU, file, 9289},
        {SC_TASKLIST, MF_SYSMENU, file, 9305},
        {0, MF_POPUP | MF_SYSMENU, menu, QXHELP_SYSTEMMENU},
        {0, MF_POPUP, menu, 5000},  // File: its first command less one
        {1, MF_POPUP, menu, 5099},  // Edit: two popups down to 5101
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            XLATMENUSELECT(main_, MAKEWPARAM(WORD(c.item), WORD(c.flags)), reinterpret_cast<LPARAM>(c.menu)),
            c.want)
            << c.item << " " << c.flags;
    EXPECT_EQ(GETMENULISTID(menu, 0, file), 5001u);
    // This call is checked only through its high word.
    EXPECT_EQ(GETMENULISTID(nullptr, 0, menu) >> 16, 1u);
    // Position 2 counts the separator, so it is Save Definition. A null menu gives 0xFFFF.
    EXPECT_EQ(QXGETMENUITEMID(file, 2), 5020);
    EXPECT_EQ(QXGETMENUITEMID(nullptr, 2), 0xFFFF);
}

TEST_F(StatusTest, PanesShowIndicatorsAndTextsAndClicksReachTheMainWindow) {
    // Sets pane 3's text, the help text from id 5020 and the insert indicator before the golden
    // compare.
    SendMessage(bar_, QXSB_SETPANE, 3, reinterpret_cast<LPARAM>("Page 2"));
    SendMessage(bar_, QXSB_SHOWHELP, 5020, 0);
    SendMessage(bar_, QXSB_SETINSERT, 0, 0);
    paint();
    RECT r{};
    GetWindowRect(bar_, &r);
    EXPECT_TRUE(matches_golden(r, "status-bar"));
    SendMessage(bar_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The click's result is logged only after drain runs whatever the click put in the queue.
    drain();
    EXPECT_EQ(seen(QXWM_STATUSCLICK).size(), 1u);
    EXPECT_EQ(DESTROYSTATUSWINDOW(bar_), 0);
    EXPECT_FALSE(IsWindow(bar_));
}

}  // namespace
