// The frame's icon bar and selection bar: the default layout by screen
// width, the file and index boxes, the buttons' states as they follow the
// window, and the frame with both bars as a picture.
#include <cstring>
#include <string>
#include <vector>

#include "qx/fileengine.h"
#include "qxplat/headless.h"
#include "shell/bars.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/windows.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Returns the icon bar record of the menu bar set that CURRENTICONSET selects, so once a program's
// set is installed (set 1) it gives that set's record and not the built-in one.
USERICONBAR* main_record() {
    return static_cast<USERICONBAR*>(MENUBARSETS[CURRENTICONSET].iconbar);
}

// Gathers the order number of each item in the sequence for_each_icon_item visits them; a record
// with no items gives an empty vector, which the program-bar test relies on.
std::vector<uint16_t> orders(const USERICONBAR* r) {
    std::vector<uint16_t> out;
    for_each_icon_item(r, [&](const USERICONITEM& i) { out.push_back(i.order); });
    return out;
}

// Appends node at the tail of a doubly linked list and bumps the count; the node's prev and next
// are overwritten, so it must not already sit in another list.
void link(LISTHEAD& list, LISTNODE* node) {
    node->prev = list.last;
    node->next = nullptr;
    (list.last ? list.last->next : list.first) = node;
    list.last = node;
    ++list.count;
}

// Looks the button up by command alone (no name) on the given bar and reports whether it is drawn
// pressed.
bool pressed(uintptr_t bar, uint16_t command) {
    return ISICONBARITEMSELECTED(FINDICONBARITEM(bar, nullptr, command)) != 0;
}

class ShellIconBars : public ShellTest {
protected:
    // The screen width must be set before start_up, because the default icon bar layout is chosen
    // from it (640 gives 14 items, 1024 gives 26, as the first test checks).
    void start(int screen_width = 0) {
        set_icon_bar_screen_width(screen_width);
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        drain();
    }
    // The files and index are fixture members that die with the test, so the current window is
    // made to forget them before ShellTest::TearDown runs.
    void TearDown() override {
        if (CURWINDOW) {
            CURWINDOW->current_file = nullptr;
            CURWINDOW->open_files.first = CURWINDOW->open_files.last = nullptr;
            CURWINDOW->open_files.count = 0;
        }
        ShellTest::TearDown();
    }
    // Dispatches every queued message for any window until the queue is empty.
    void drain() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    // Two open files in the current window, the first current, with an index
    // in use.
    void give_files() {
        std::strcpy(orders_.name, "ORDERS");
        std::strcpy(parts_.name, "PARTS");
        std::strcpy(index_.name, "BYDATE");
        // Both files are made ready; a file left in FS_DEFINED is refused by the file box with
        // "Access to file not allowed".
        orders_.share = parts_.share = 1;
        orders_.state = parts_.state = FS_READY;
        // Only ORDERS gets an index, so switching to PARTS leaves the index box at "(None)" and
        // disabled.
        index_.file = &orders_;
        link(orders_.indexes, &index_.link);
        link(CURWINDOW->open_files, &orders_.link);
        link(CURWINDOW->open_files, &parts_.link);
        CURWINDOW->current_file = &orders_;
        orders_.current_index = &index_;
        // After this update the file box shows ORDERS and the index box BYDATE, each holding two
        // entries.
        UPDATEICONBAR(512 | 1024);
    }
    HWND box(uint16_t command) {
        // The value found for the command is complemented to reach the item record, whose window
        // is the combo box; the command must be present on the main icon bar.
        const ICONBARITEM* i = reinterpret_cast<const ICONBARITEM*>(~FINDICONBARITEM(HWNDICONBAR, nullptr, command));
        return i->window;
    }
    // The user picks an entry of a box.
    void choose(uint16_t command, const char* text) {
        // Selects the text in the box first, then sends the CBN_SELCHANGE notification the combo
        // box would send, so the shell handles it as a user's pick.
        SENDICONBARMESSAGE(HWNDICONBAR, 0, command, QXIB_SELECTSTRING, reinterpret_cast<LPARAM>(text));
        ICONBARPROC(nullptr, QXIB_CHOSEN, MAKEWPARAM(command, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box(command)));
    }
    std::string selected(uint16_t command) {
        // Zeroed so that an empty string comes back when the box writes nothing.
        char text[64] = {};
        SENDICONBARMESSAGE(HWNDICONBAR, 0, command, QXIB_GETSELECTED, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Removes only messages of that kind queued for the frame; tests call it once before acting to
    // throw earlier ones away, then again to collect what the action posted.
    std::vector<MSG> frame_messages(UINT message) {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, HWNDFRAME, message, message, PM_REMOVE)) out.push_back(m);
        return out;
    }
    FILEOBJECT orders_{}, parts_{};
    INDEXREC index_{};
};

TEST_F(ShellIconBars, DefaultLayoutFollowsTheScreenWidth) {
    struct Case {
        int width;
        size_t items;
        uint16_t last;
    };
    // Wider screens hold more items: 640 gives 14 ending at order 16, 900 gives 19 ending at 24,
    // 1024 gives 26 ending at 33; every layout starts at order 1.
    for (const Case& c : {Case{640, 14, 16}, Case{900, 19, 24}, Case{1024, 26, 33}}) {
        SCOPED_TRACE(c.width);
        set_icon_bar_screen_width(c.width);
        USERICONBAR* r = nullptr;
        ASSERT_EQ(NEWICONBARRECORD(&r, NIB_DEFAULTS, nullptr), 0);
        const std::vector<uint16_t> got = orders(r);
        EXPECT_EQ(got.size(), c.items);
        EXPECT_EQ(got.front(), 1);
        EXPECT_EQ(got.back(), c.last);
        // Freeing nulls the caller's pointer, which is checked next.
        FREEICONBARRECORD(&r, 1);
        EXPECT_EQ(r, nullptr);
    }
    USERICONBAR* bare = nullptr;
    // A bare record has no item list at all.
    ASSERT_EQ(NEWICONBARRECORD(&bare, NIB_BARE, nullptr), 0);
    EXPECT_EQ(bare->items, nullptr);
    FREEICONBARRECORD(&bare, 1);
}

TEST_F(ShellIconBars, AtSixHundredFortyPixelsTheBarHoldsBoxesAndButtonsToSixteen) {
    start(640);
    ASSERT_TRUE(HWNDICONBAR);
    ASSERT_TRUE(HWNDSELECTIONBAR);
    EXPECT_EQ(main_record()->live, HWNDICONBAR);
    // At 640 pixels orders 6 and 13 are left out and nothing past 16 is shown, so ProgramCommand
    // (order 18) is absent.
    const std::vector<uint16_t> want = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16};
    EXPECT_EQ(orders(main_record()), want);
    EXPECT_TRUE(FINDICONBARITEM(HWNDICONBAR, "Filesel", 0));
    EXPECT_TRUE(FINDICONBARITEM(HWNDICONBAR, "Indexsel", 0));
    EXPECT_EQ(GETICONBARITEMPOSITION(HWNDICONBAR, 0, 5134), 16);  // RunProgram
    EXPECT_FALSE(FINDICONBARITEM(HWNDICONBAR, nullptr, 5131));     // ProgramCommand, order 18
    char name[17];
    ASSERT_EQ(FINDICONBARCOMMAND(3, name, nullptr), 1);
    EXPECT_STREQ(name, "OpenFile");
    uint16_t command = 0;
    const char* proc = nullptr;
    // Item 1 is the file box with the Filesel procedure; asking for item 15 of the 14 gives 0.
    ASSERT_EQ(GETICONBARITEMINFO(main_record(), 1, &command, &proc, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(command, CMD_FILEBOX);
    EXPECT_STREQ(proc, "Filesel");
    EXPECT_EQ(GETICONBARITEMINFO(main_record(), 15, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(ShellIconBars, TheFrameWithMenuIconAndSelectionBars) {
    start(640);
    ShowWindow(HWNDFRAME, SW_RESTORE);
    MoveWindow(HWNDFRAME, 0, 0, 640, 300, TRUE);
    ShowWindow(CURWINDOW->window, SW_RESTORE);
    MoveWindow(CURWINDOW->window, 4, 4, 300, 120, TRUE);
    drain();
    UpdateWindow(HWNDFRAME);
    // The virtual screen does not clip a window's painting by its children.
    for (uintptr_t bar : {HWNDICONBAR, HWNDSELECTIONBAR}) REDRAWICONBAR(bar, 1);
    InvalidateRect(HWNDSTATUSBAR, nullptr, TRUE);
    UpdateWindow(HWNDSTATUSBAR);
    RECT frame;
    GetWindowRect(HWNDFRAME, &frame);
    EXPECT_TRUE(shelltest::matches_golden(source_root(), frame, "frame-bars"));
}

TEST_F(ShellIconBars, BoxesListTheFilesAndNoneClearsTheIndex) {
    start();
    give_files();
    EXPECT_EQ(selected(CMD_FILEBOX), "ORDERS");
    EXPECT_EQ(SendMessage(box(CMD_FILEBOX), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(selected(CMD_INDEXBOX), "BYDATE");
    EXPECT_EQ(SendMessage(box(CMD_INDEXBOX), CB_GETCOUNT, 0, 0), 2);
    // Choosing "(None)" clears the file's current index; choosing BYDATE again restores the same
    // INDEXREC.
    choose(CMD_INDEXBOX, "(None)");
    EXPECT_EQ(orders_.current_index, nullptr);
    choose(CMD_INDEXBOX, "BYDATE");
    EXPECT_EQ(orders_.current_index, &index_);
    // Choosing the current file changes nothing.
    choose(CMD_FILEBOX, "ORDERS");
    EXPECT_EQ(CURWINDOW->current_file, &orders_);
    EXPECT_EQ(orders_.current_index, &index_);
    // A file that cannot give records is refused with message 6.
    parts_.state = FS_DEFINED;
    // Called first to empty the log, so the later call returns only the message raised by this
    // choice.
    headless::message_box_log();
    choose(CMD_FILEBOX, "PARTS");
    EXPECT_EQ(CURWINDOW->current_file, &orders_);
    const std::vector<std::string> log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("PARTS"), std::string::npos);
    EXPECT_NE(log[0].find("Access to file not allowed"), std::string::npos);
    parts_.state = FS_READY;
    choose(CMD_FILEBOX, "PARTS");
    EXPECT_EQ(CURWINDOW->current_file, &parts_);
    // The index box follows the new current file, which has no index.
    EXPECT_EQ(selected(CMD_INDEXBOX), "(None)");
    EXPECT_FALSE(ISICONBARITEMENABLED(FINDICONBARITEM(HWNDICONBAR, nullptr, CMD_INDEXBOX)));
}

TEST_F(ShellIconBars, ABusyNotificationBeepsAndChangesNothing) {
    start();
    give_files();
    headless::clear_beeps();
    // Empties any icon commands already queued, so the later check sees only what the busy state
    // let through.
    frame_messages(QXM_ICONCOMMAND);
    BEGINBUSY();
    // Each of the three choices while busy beeps once, giving the three beeps counted below, and
    // none changes the file, index or queue.
    choose(CMD_FILEBOX, "PARTS");
    EXPECT_EQ(CURWINDOW->current_file, &orders_);
    EXPECT_EQ(selected(CMD_FILEBOX), "ORDERS");  // refilled as it was
    choose(CMD_INDEXBOX, "(None)");
    EXPECT_EQ(orders_.current_index, &index_);
    // Command 5009 with order 3 is the OpenFile button; once the busy state ends the same call
    // posts one QXM_ICONCOMMAND whose low word is the order 3.
    ICONBARPROC(nullptr, QXIB_CHOSEN, 5009, 3);
    EXPECT_TRUE(frame_messages(QXM_ICONCOMMAND).empty());
    EXPECT_EQ(headless::beeps().size(), 3u);
    ENDBUSY(0);
    ICONBARPROC(nullptr, QXIB_CHOSEN, 5009, 3);
    std::vector<MSG> posted = frame_messages(QXM_ICONCOMMAND);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(LOWORD(posted[0].wParam), 3);
}

TEST_F(ShellIconBars, SelectionButtonsPostTheirCodes) {
    start();
    frame_messages(QXM_KEYCOMMAND);
    // A selection bar button posts QXM_KEYCOMMAND to the frame carrying its wParam (7), not its
    // lParam.
    REMOTEWNDPROC(nullptr, QXIB_CHOSEN, 7, 8);
    std::vector<MSG> posted = frame_messages(QXM_KEYCOMMAND);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 7u);
    // The pause button of the main bar sends code 1.
    add_icon_item(main_record(), 40, 5164, "ControlPause", nullptr, 15328, 5164);
    SHOWCURRENTICONBAR();
    ICONBARPROC(nullptr, QXIB_CHOSEN, 5164, 40);
    posted = frame_messages(QXM_KEYCOMMAND);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 1u);
}

TEST_F(ShellIconBars, TableLayoutRewindsByScreens) {
    start();
    struct Case {
        uint16_t view;
        uintptr_t bitmap4, status4, bitmap8, status8;
    };
    // The rewind buttons 4 and 8 swap both bitmap and status with the view: table layout uses
    // 15342/5178 and 15343/5179, record view 15331/5167 and 15335/5171.
    for (const Case& c : {Case{WCV_TABLE_LAYOUT, 15342, 5178, 15343, 5179}, Case{WCV_RECORD, 15331, 5167, 15335, 5171}}) {
        SCOPED_TRACE(c.view);
        CURWINDOW->view = c.view;
        SWITCHREWINDBUTTONS(c.view);
        uintptr_t bitmap = 0, status = 0;
        ASSERT_EQ(GETICONBARITEMBITMAP(HWNDSELECTIONBAR, 0, 4, &bitmap), 1);
        GETICONBARITEMSTATUS(HWNDSELECTIONBAR, 0, 4, &status);
        EXPECT_EQ(bitmap, c.bitmap4);
        EXPECT_EQ(status, c.status4);
        GETICONBARITEMBITMAP(HWNDSELECTIONBAR, 0, 8, &bitmap);
        GETICONBARITEMSTATUS(HWNDSELECTIONBAR, 0, 8, &status);
        EXPECT_EQ(bitmap, c.bitmap8);
        EXPECT_EQ(status, c.status8);
    }
    // A bar made again in table layout starts in the screen form.
    CURWINDOW->view = WCV_TABLE_LAYOUT;
    SWITCHREWINDBUTTONS(WCV_TABLE_LAYOUT);
    // Hiding and showing the selection bar builds it anew; the rebuilt button 4 still carries the
    // table layout bitmap.
    SHOWSELECTIONBAR(1);
    SHOWSELECTIONBAR(0);
    uintptr_t bitmap = 0;
    GETICONBARITEMBITMAP(HWNDSELECTIONBAR, 0, 4, &bitmap);
    EXPECT_EQ(bitmap, 15342u);
}

TEST_F(ShellIconBars, TheStatusBarButtonFollowsTheStatusBarOnEveryBar) {
    start();
    ASSERT_EQ(add_icon_item(main_record(), 40, 5115, "SetStatusBar", nullptr, 5115, 5115), 0);
    SHOWCURRENTICONBAR();
    RECT r{};
    GetClientRect(HWNDFRAME, &r);
    uintptr_t other = CREATEICONBAR(HWNDFRAME, 0, "Other", ICONBAR_TOP, &r, 0, nullptr, MAINHEAP);
    ASSERT_TRUE(other);
    ADDICONBARITEM(other, "SetStatusBar", 5115, 1, nullptr, 0, 0, MAKELONG(22, 30), 15456, 0, 0, 0);
    // The button follows the status bar on both the main bar and a second bar: up after
    // SHOWSTATUSBAR(1), pressed after SHOWSTATUSBAR(0).
    SHOWSTATUSBAR(1);
    EXPECT_FALSE(pressed(HWNDICONBAR, 5115));
    EXPECT_FALSE(pressed(other, 5115));
    SHOWSTATUSBAR(0);
    EXPECT_TRUE(pressed(HWNDICONBAR, 5115));
    EXPECT_TRUE(pressed(other, 5115));
    DESTROYICONBAR(other);
}

TEST_F(ShellIconBars, TheMenuFollowsTheShownBars) {
    start();
    HMENU menu = MENUBARSETS[0].menu->menu;
    auto text = [&](UINT id) {
        char t[64] = {};
        GetMenuString(menu, id, t, sizeof t, MF_BYCOMMAND);
        return std::string(t);
    };
    // Hiding the icon bar destroys its window, so both HWNDICONBAR and the record's live handle
    // become 0, the menu offers "&Show" and greys items 5110 to 5114.
    ASSERT_EQ(SETICONBARSHOWN(1), 0);
    EXPECT_EQ(HWNDICONBAR, 0u);
    EXPECT_EQ(main_record()->live, 0u);
    UPDATEMENUSTATE();
    EXPECT_EQ(text(5109), "&Show");
    for (UINT id = 5110; id <= 5114; ++id) EXPECT_TRUE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    // Showing it again rebuilds the bar; the menu then offers "&Hide" and checks 5111 for the top
    // position.
    ASSERT_EQ(SETICONBARSHOWN(0), 0);
    ASSERT_TRUE(HWNDICONBAR);
    UPDATEMENUSTATE();
    EXPECT_EQ(text(5109), "&Hide");
    EXPECT_TRUE(GetMenuState(menu, 5111, MF_BYCOMMAND) & MF_CHECKED);  // at the top
    ASSERT_EQ(SHOWSELECTIONBAR(1), 0);
    UPDATEMENUSTATE();
    EXPECT_EQ(text(5117), "&Show");
}

TEST_F(ShellIconBars, AProgramsBarTakesThePlaceOfTheBuiltInOneUntilReset) {
    start();
    ASSERT_EQ(LOADMENUBARSET(&MENUBARSETS[1], MBS_ICONBAR), 0);
    auto* program = static_cast<USERICONBAR*>(MENUBARSETS[1].iconbar);
    ASSERT_TRUE(program);
    EXPECT_TRUE(orders(program).empty());
    ASSERT_EQ(add_icon_item(program, 1, 5009, "OpenFile", "Open a file", 5009, 5009), 0);
    // Installing the program's set switches CURRENTICONSET to 1, so the live bar holds only that
    // set's item and the built-in record loses its live window.
    ASSERT_EQ(INSTALLMENUBARSET(&MENUBARSETS[1], 0), 1);
    EXPECT_EQ(CURRENTICONSET, 1);
    EXPECT_EQ(program->live, HWNDICONBAR);
    EXPECT_TRUE(FINDICONBARITEM(HWNDICONBAR, nullptr, 5009));
    EXPECT_FALSE(FINDICONBARITEM(HWNDICONBAR, nullptr, CMD_FILEBOX));
    EXPECT_EQ(static_cast<USERICONBAR*>(MENUBARSETS[0].iconbar)->live, 0u);
    // Reset returns to set 0, frees the program's record (the set's pointer becomes null) and
    // rebuilds the built-in bar with its file box.
    RESETUSERICONBAR();
    EXPECT_EQ(CURRENTICONSET, 0);
    EXPECT_EQ(MENUBARSETS[1].iconbar, nullptr);
    EXPECT_EQ(main_record()->live, HWNDICONBAR);
    EXPECT_TRUE(FINDICONBARITEM(HWNDICONBAR, nullptr, CMD_FILEBOX));
    // While hidden, installing a set makes no bar.
    SETICONBARSHOWN(1);
    ASSERT_EQ(LOADMENUBARSET(&MENUBARSETS[1], MBS_ICONBAR), 0);
    INSTALLMENUBARSET(&MENUBARSETS[1], 0);
    EXPECT_EQ(HWNDICONBAR, 0u);
    RESETUSERICONBAR();
}

TEST_F(ShellIconBars, SelectionButtonsFollowTheCurrentFile) {
    start();
    // With no open file, button 1 is enabled but 3 is disabled and flagged SBS_DISABLED in
    // SELECTIONBUTTONS.
    ENABLESELECTIONBUTTONS(0xFFFF, 2);
    auto enabled = [](uint16_t n) { return ISICONBARITEMENABLED(FINDICONBARITEM(HWNDSELECTIONBAR, nullptr, n)) != 0; };
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(3));
    EXPECT_TRUE(SELECTIONBUTTONS[3] & SBS_DISABLED);
    give_files();
    ENABLESELECTIONBUTTONS(0xFFFF, 2);
    for (uint16_t n : {3, 5, 9, 10, 11}) EXPECT_TRUE(enabled(n)) << n;
    EXPECT_FALSE(enabled(13));
    orders_.current_index = nullptr;
    // Only bit 10 is set, so only button 10 is re-evaluated, and with no current index it becomes
    // disabled.
    ENABLESELECTIONBUTTONS(1 << 10, 2);
    EXPECT_FALSE(enabled(10));
    // Button 13 stays disabled under mode 2 even with files open, and becomes enabled under mode
    // 1.
    ENABLESELECTIONBUTTONS(0xFFFF, 1);
    EXPECT_TRUE(enabled(13));
    // Pressing the filter button shows on the main bar's SelectFilter too.
    add_icon_item(main_record(), 40, 5174, "SelectFilter", nullptr, 15338, 5174);
    SHOWCURRENTICONBAR();
    // A set filter presses button 11 on the selection bar and SelectFilter (5174) on the main bar
    // together; clearing it releases 5174.
    MENUSTATE.filter = 1;
    UPDATEFILTERBUTTON();
    EXPECT_TRUE(pressed(HWNDSELECTIONBAR, 11));
    EXPECT_TRUE(pressed(HWNDICONBAR, 5174));
    MENUSTATE.filter = 0;
    UPDATEFILTERBUTTON();
    EXPECT_FALSE(pressed(HWNDICONBAR, 5174));
}

}  // namespace
