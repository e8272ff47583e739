/*
 * Tests the dialog helpers. These store long window properties over two Win32 properties, find the
 * main window, fill list and combo boxes from message ids or OEM text, and move OEM text in and
 * out of edits. They also enable and hide groups of controls, place dialogs, and subclass lists,
 * edits and buttons. Each test builds its dialog over make_main's window with list_dialog, which
 * holds list 100, edit 101 and button 102. Input is queued with headless::*_at at times taken from
 * t_ and delivered by run_input or drain. dialog_seen then shows the messages the dialog received.
 * Each subclass helper is set and later cleared by its paired call.
 */
#include "qx/dlgctl.h"

#include <cstring>
#include <string>

#include "golden.h"
#include "qx/util_dos.h"
#include "qx/util_list.h"
#include "qxplat/charset.h"
#include "qxplat/dos.h"
#include "qxplat/gdi.h"
#include "qxplat/module.h"
#include "winutil_support.h"

namespace {

using namespace uwintest;

class DlgCtlTest : public UwinTest {
protected:
    void SetUp() override {
        UwinTest::SetUp();
        main_ = make_main();
    }
    std::string line(HWND list, int i) {
        char buf[256] = {};
        SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
        return buf;
    }
    // Stores the dialog in dlg_ and returns its list box. extra adds list styles, and proc
    // replaces the dialog procedure.
    HWND list_dialog(DWORD extra = 0, DLGPROC proc = dialog_proc) {
        dlg_ = make_dialog(
            main_,
            {item(100, "LISTBOX", "", LBS_NOTIFY | WS_BORDER | WS_TABSTOP | extra, 10, 10, 100, 80),
             item(101, "EDIT", "", WS_BORDER | WS_TABSTOP, 120, 10, 60, 12),
             item(102, "BUTTON", "+", BS_PUSHBUTTON | WS_TABSTOP, 120, 30, 20, 14)},
            proc);
        return GetDlgItem(dlg_, 100);
    }
    void fill(HWND list, int n) {
        for (int i = 0; i < n; ++i)
            SendMessage(list, LB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(("line " + std::to_string(i)).c_str()));
    }
    // A point of a window's client area in screen coordinates.
    static POINT screen_point(HWND w, int x, int y) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        return p;
    }
    HWND main_ = nullptr, dlg_ = nullptr;
    // The input clock: each queued event takes a later time, so the events run in the order
    // queued.
    uint32_t t_ = 2000;
};

TEST_F(DlgCtlTest, PropertyPairsHoldPointerWideValues) {
    EXPECT_EQ(QXGETPROPL(main_, qx::text_arg("Propx")), 0u);
    EXPECT_EQ(QXGETPROPL(main_, 1950), 0u);
    // The value fills a 64-bit pointer, so both halves must round-trip, and the mask keeps it
    // valid where pointers are 32 bits.
    const uintptr_t value = uintptr_t(0x12345678ABCDEF01ull & UINTPTR_MAX);
    // Names ignore case, so a value set as Prop reads back as PROP. The low 32 bits are stored as
    // Propl, and QXREMOVEPROPL drops both Propl and Proph.
    EXPECT_EQ(QXSETPROPL(main_, qx::text_arg("Prop"), value), 1);
    EXPECT_EQ(QXGETPROPL(main_, qx::text_arg("PROP")), value);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetProp(main_, "Propl")), uintptr_t(0xABCDEF01u));
    QXREMOVEPROPL(main_, qx::text_arg("Prop"));
    EXPECT_EQ(GetProp(main_, "Propl"), nullptr);
    EXPECT_EQ(GetProp(main_, "Proph"), nullptr);
    // A null window, and an id with no name, both fail with 0.
    EXPECT_EQ(QXSETPROPL(nullptr, 1950, 5), 0);
    EXPECT_EQ(QXSETPROPL(main_, 1529, 5), 0);  // an id without a name
}

TEST_F(DlgCtlTest, MainWindowIsTheTopmostAncestor) {
    HWND list = list_dialog();
    // From a control or from its dialog the result is main_. main_ gives itself and null gives
    // null.
    EXPECT_EQ(QXGETMAINWIN(list), main_);
    EXPECT_EQ(QXGETMAINWIN(dlg_), main_);
    EXPECT_EQ(QXGETMAINWIN(main_), main_);
    EXPECT_EQ(QXGETMAINWIN(nullptr), nullptr);
}

TEST_F(DlgCtlTest, ListsAndCombosTakeIdsAndOemTexts) {
    HWND list = list_dialog();
    // A number adds that message's text, and the return value is the new line's index.
    EXPECT_EQ(DLGADDLBTEXT(list, 15), 0);
    EXPECT_EQ(DLGADDLBTEXT(list, qx::text_arg("M\x81ller")), 1);  // OEM u-umlaut
    EXPECT_EQ(DLGINSLBTEXT(list, qx::text_arg("first"), 0), 0);
    EXPECT_EQ(line(list, 0), "first");
    EXPECT_EQ(line(list, 1), "Can't find this file");
    EXPECT_EQ(line(list, 2), "M\xFCller");
    DLGUPDLBANSI(list, 1, "changed");
    EXPECT_EQ(line(list, 1), "changed");
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    DLGMOVLBTEXT(list, 0, 2);
    EXPECT_EQ(line(list, 0), "changed");
    EXPECT_EQ(line(list, 2), "first");
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);

    SUBHEAP heap{};
    ASSERT_EQ(SUBHEAPCREATE(&heap, 1024, 0), 0);
    LISTHEAD* nodes = nullptr;
    // Each node holds 16 data bytes after its LISTNODE header, room for the short strings copied
    // in.
    ASSERT_EQ(LISTCREATE(&nodes, uint16_t(sizeof(LISTNODE) + 16), 0, heap), 0);
    for (const char* s : {"one", "tw\x94"}) {
        LISTNODE* n = nullptr;
        ASSERT_EQ(LISTADDNODE(nodes, nullptr, nodes->last, &n), 0);
        std::strcpy(static_cast<char*>(list_node_data(n)), s);
    }
    // The box's contents are replaced with one converted line per node, and a null list just
    // empties it.
    DLGADDLBLIST(list, nodes);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(line(list, 1), "tw\xF6");
    LISTFREE(nodes);
    SUBHEAPDESTROY(heap);
    DLGADDLBLIST(list, nullptr);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);

    HWND combo = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 80, 100, dlg_,
                              nullptr, 0, nullptr);
    // Combo boxes take message ids the same way.
    EXPECT_EQ(DLGADDCBTEXT(combo, 20), 0);
    char buf[64] = {};
    SendMessage(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "Data types don't match");
}

TEST_F(DlgCtlTest, EditTextsTravelInOem) {
    list_dialog();
    // The OEM text is shown converted, and DLGGETOEM converts it back and returns its length, 4.
    EXPECT_EQ(DLGSETOEM(dlg_, 101, qx::text_arg("K\x94ln")), GetDlgItem(dlg_, 101));
    char buf[32] = {};
    GetDlgItemText(dlg_, 101, buf, sizeof buf);
    EXPECT_STREQ(buf, "K\xF6ln");
    EXPECT_EQ(DLGGETOEM(dlg_, 101, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "K\x94ln");
    // The OEM text is appended at the end of what the edit already holds.
    DLGAPPEDIT(dlg_, 101, " \x81");
    DLGGETOEM(dlg_, 101, buf, sizeof buf);
    EXPECT_STREQ(buf, "K\x94ln \x81");
    // Text 0 clears the control. Id 0 means the dialog's own caption, and an unknown id returns
    // null.
    EXPECT_EQ(DLGSETOEM(dlg_, 101, 0), GetDlgItem(dlg_, 101));
    EXPECT_EQ(GetWindowTextLength(GetDlgItem(dlg_, 101)), 0);
    EXPECT_EQ(DLGSETOEM(dlg_, 0, 1500), dlg_);
    GetWindowText(dlg_, buf, sizeof buf);
    EXPECT_STREQ(buf, "Quaxel");
    EXPECT_EQ(DLGSETOEM(dlg_, 999, 1500), nullptr);
}

TEST_F(DlgCtlTest, EnableAndHideLists) {
    list_dialog();
    // The id list ends at 0.
    const uint16_t ids[] = {100, 102, 0};
    DLGENABLELIST(dlg_, ids, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg_, 100)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg_, 102)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg_, 101)));
    DLGENABLELIST(dlg_, ids, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg_, 100)));
    // Hiding also disables.
    DLGHIDELIST(dlg_, ids);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg_, 102)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg_, 102)));
    headless::clear_beeps();
    // One beep of type 0.
    DLGBELL();
    EXPECT_EQ(headless::beeps(), std::vector<unsigned>{0});
}

TEST_F(DlgCtlTest, ParentDirectoryLineOnceAndNeverInARoot) {
    HWND list = list_dialog();
    char saved[80] = {};
    // The current folder is saved and restored. dos_from_host gives the DOS form of the test
    // folder.
    PATHCURDIR(saved);
    std::string dos;
    ASSERT_EQ(dos_from_host(dir().c_str(), &dos), 0);
    ASSERT_EQ(PATHCHANGEDIR(dos.c_str()), 0);
    fill(list, 2);
    // A second call adds nothing, and the single [..] line goes to the top.
    DLGADDPREVDIR(list);
    DLGADDPREVDIR(list);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(line(list, 0), "[..]");
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // At a drive's root no [..] line is added.
    ASSERT_EQ(PATHCHANGEDIR((dos.substr(0, 2) + "\\").c_str()), 0);
    DLGADDPREVDIR(list);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    PATHCHANGEDIR(saved);
}

TEST_F(DlgCtlTest, DialogsArePlacedOverTheirOwnerAndKeptOnTheScreen) {
    list_dialog();
    RECT owner_client{};
    GetClientRect(main_, &owner_client);
    POINT origin = screen_point(main_, 0, 0);
    RECT r{};
    // Centred over the owner's client area.
    DLGPOSITION(dlg_, main_, 0, 0, MAKELONG(100, 200));
    GetWindowRect(dlg_, &r);
    EXPECT_EQ(r.left, origin.x + (owner_client.right - 200) / 2);
    EXPECT_EQ(r.top, origin.y + (owner_client.bottom - 100) / 2);
    EXPECT_EQ(r.right - r.left, 200);
    // Wider than the owner: at its left edge.
    DLGPOSITION(dlg_, main_, 0, 0, MAKELONG(100, 700));
    GetWindowRect(dlg_, &r);
    EXPECT_EQ(r.left, origin.x);
    // Near the screen's edges: pulled back.
    DLGPOSITION(dlg_, main_, 1000, 700, MAKELONG(100, 200));
    GetWindowRect(dlg_, &r);
    EXPECT_EQ(r.left, 1024 - 200);
    EXPECT_EQ(r.top, 768 - 100);
    // The size as it is when none is given.
    DLGPOSITION(dlg_, main_, 10, 20, 0);
    GetWindowRect(dlg_, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 200);
    // A dialog larger than the screen ends up at a negative position.
    DLGPOSITION(dlg_, nullptr, 0, 0, MAKELONG(800, 1100));
    GetWindowRect(dlg_, &r);
    EXPECT_EQ(r.left, 1024 - 1100);
}

TEST_F(DlgCtlTest, MovedControlsTakeDialogUnits) {
    list_dialog();
    HWND edit = GetDlgItem(dlg_, 101);
    // DLGMOVEWND takes x, y, width and height in dialog units, which MapDialogRect converts for
    // the comparison.
    EXPECT_EQ(DLGMOVEWND(dlg_, edit, 8, 16, 40, 8), 1);
    RECT want{8, 16, 48, 24};
    MapDialogRect(dlg_, &want);
    RECT r{};
    GetWindowRect(edit, &r);
    POINT p{r.left, r.top};
    ScreenToClient(dlg_, &p);
    EXPECT_EQ(p.x, want.left);
    EXPECT_EQ(p.y, want.top);
    EXPECT_EQ(r.right - r.left, want.right - want.left);
}

TEST_F(DlgCtlTest, DigitsOnlyEditSwallowsOtherCharacters) {
    list_dialog();
    HWND edit = GetDlgItem(dlg_, 101);
    DLGSETEDITNUM(edit);
    // Digits and '.' get in and the other characters are dropped, so "1a-.2" gives "1.2".
    // Backspace still works and leaves "1.".
    for (char c : std::string("1a-.2")) SendMessage(edit, WM_CHAR, uint8_t(c), 1);
    SendMessage(edit, WM_CHAR, VK_BACK, 1);
    char buf[16] = {};
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "1.");
    // A dropped character returns 1.
    EXPECT_EQ(SendMessage(edit, WM_CHAR, 'x', 1), 1);
    // With the filter removed, 'x' goes in.
    DLGCLREDITNUM(edit);
    SendMessage(edit, WM_CHAR, 'x', 1);
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "1.x");
}

TEST_F(DlgCtlTest, DragListReportsMovesAndWhereTheButtonWentDown) {
    HWND list = list_dialog();
    fill(list, 6);
    DLGSETLBDRAG(list);
    SendMessage(list, LB_SETCURSEL, 3, 0);
    SetFocus(list);
    headless::key_at(t_ += 10, VK_CONTROL, true);
    headless::press_at(t_ += 10, VK_DOWN);
    headless::key_at(t_ += 10, VK_CONTROL, false);
    headless::press_at(t_ += 10, VK_UP);  // without Ctrl: nothing posted
    run_input();
    std::vector<Seen> moves;
    for (const Seen& s : dialog_seen(WM_COMMAND))
        if (LOWORD(s.wp) == QXDLG_DRAGMOVE) moves.push_back(s);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(LOWORD(moves[0].wp), QXDLG_DRAGMOVE);
    EXPECT_EQ(LOWORD(uintptr_t(moves[0].lp)), 4);
    EXPECT_EQ(HIWORD(uintptr_t(moves[0].lp)), 5);

    RECT sel{};
    SendMessage(list, LB_SETCURSEL, 1, 0);
    SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&sel));
    SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(sel.left + 2), WORD(sel.top + 2)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetProp(dlg_, QX_PROP_DRAG)), 2u);
    SendMessage(list, WM_LBUTTONUP, 0, MAKELPARAM(WORD(sel.left + 2), WORD(sel.top + 2)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetProp(dlg_, QX_PROP_DRAG)), 0u);
    SendMessage(list, LB_SETCURSEL, 1, 0);
    SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(sel.left + 2), WORD(sel.bottom + 20)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetProp(dlg_, QX_PROP_DRAG)), 1u);
    DLGCLRLBDRAG(list);
    // Clearing takes DRAGLISTPROC off the list.
    EXPECT_NE(reinterpret_cast<void*>(GetWindowLongPtr(list, GWL_WNDPROC)),
              reinterpret_cast<void*>(&DRAGLISTPROC));
}

TEST_F(DlgCtlTest, RepeatButtonSendsItsCommandWhileHeldThenItsClick) {
    list_dialog();
    HWND button = GetDlgItem(dlg_, 102);
    // Held for 400 ms, the button sends three WM_COMMAND repeats with lParam 0. It then sends its
    // click with its own handle, and its timer property is gone afterward.
    DLGSETREPEATB(button);
    RECT r{};
    GetWindowRect(button, &r);
    const uint32_t down = t_ += 10;
    headless::button_at(down, 0, true, r.left + 3, r.top + 3);
    headless::button_at(down + 400, 0, false, r.left + 3, r.top + 3);
    run_input();
    std::vector<Seen> commands;
    for (const Seen& s : dialog_seen(WM_COMMAND))
        if (LOWORD(s.wp) == 102) commands.push_back(s);
    ASSERT_EQ(commands.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LOWORD(commands[size_t(i)].wp), 102);
        EXPECT_EQ(commands[size_t(i)].lp, 0);  // the repeats
    }
    EXPECT_EQ(commands[3].lp, reinterpret_cast<LPARAM>(button));  // the click
    EXPECT_EQ(GetProp(button, QX_PROP_TIMER), nullptr);
    DLGCLRREPEATB(button);
}

TEST_F(DlgCtlTest, OneClickListConfirmsWithSpaceAndMarksKeyboardMoves) {
    HWND list = list_dialog();
    fill(list, 4);
    // The list's QX_PROP_DRAG becomes 1.
    DLGSETLBONECLICK(list, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetProp(list, QX_PROP_DRAG)), 1u);
    SetFocus(list);
    headless::press_at(t_ += 10, VK_DOWN);
    run_input();
    // A keyboard move leaves a mark. The first check returns 2 and clears it, so the second check
    // returns 0.
    EXPECT_EQ(DLGCHKLBONECLICK(list), 2);
    EXPECT_EQ(DLGCHKLBONECLICK(list), 0);
    headless::press_at(t_ += 10, VK_DOWN);
    // Space clears the mark and sends LBN_SELCHANGE from the list.
    headless::press_at(t_ += 10, VK_SPACE);
    run_input();
    EXPECT_EQ(DLGCHKLBONECLICK(list), 0);  // Space cleared the mark
    bool confirmed = false;
    for (const Seen& s : dialog_seen(WM_COMMAND))
        confirmed |=
            LOWORD(s.wp) == 100 && HIWORD(s.wp) == LBN_SELCHANGE && s.lp == reinterpret_cast<LPARAM>(list);
    EXPECT_TRUE(confirmed);
    DLGCLRLBONECLICK(list);
    EXPECT_EQ(GetProp(list, QX_PROP_DRAG), nullptr);
}

TEST_F(DlgCtlTest, DoubleClickListReportsTheLineAndPosition) {
    HWND list = list_dialog();
    fill(list, 4);
    DLGSETLBDBLCLICK(list);
    RECT item{};
    SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    POINT p = screen_point(list, item.left + 4, item.top + 3);
    headless::click_at(t_ += 10, p.x, p.y);
    headless::click_at(t_ += 50, p.x, p.y);
    run_input();
    auto dbl = dialog_seen(QXDLG_DBLCLICK);
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0].wp, 2u);
    EXPECT_EQ(GET_X_LPARAM(dbl[0].lp), item.left + 4);
    EXPECT_EQ(GET_Y_LPARAM(dbl[0].lp), item.top + 3);
    DLGCLRLBDBLCLICK(list);
}

// WM_DRAWITEM goes to DLGDRAWLBITEM, and everything else goes to the test's dialog_proc.
BOOL owner_draw_proc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DRAWITEM) {
        DLGDRAWLBITEM(dlg, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    }
    return dialog_proc(dlg, m, wp, lp);
}

TEST_F(DlgCtlTest, OwnerDrawnLinesLookAsTheyShould) {
    HWND list = list_dialog(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, owner_draw_proc);
    fill(list, 5);
    SendMessage(list, LB_SETCURSEL, 1, 0);
    SetFocus(list);
    drain();
    paint_now(dlg_);
    RECT r{};
    GetWindowRect(list, &r);
    // The list's screen area, painted after the queued messages are handled, is compared with the
    // stored golden image.
    EXPECT_TRUE(matches_golden(r, "owner-drawn-list"));
}

TEST_F(DlgCtlTest, OwnerDrawnSelectionChangesInvertAndAreReported) {
    HWND list = list_dialog(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(20, 10, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, 20, 10, WHITENESS);
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_LISTBOX;
    di.CtlID = 100;
    di.itemAction = ODA_SELECT;
    di.itemState = ODS_SELECTED;
    di.hwndItem = list;
    di.hDC = dc;
    di.rcItem = RECT{2, 2, 12, 8};
    // Selection inverts the item rectangle, turning the white pixels from 2,2 to 11,7 black. 12,8
    // lies just outside and stays white. The call also posts one LBN_SELCHANGE, which drain
    // delivers.
    DLGDRAWLBITEM(dlg_, &di);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 11, 7), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 12, 8), RGB(255, 255, 255));
    drain();
    std::vector<Seen> sel;
    for (const Seen& s : dialog_seen(WM_COMMAND))
        if (LOWORD(s.wp) == 100 && HIWORD(s.wp) == LBN_SELCHANGE) sel.push_back(s);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(HIWORD(sel[0].wp), LBN_SELCHANGE);
    EXPECT_EQ(sel[0].lp, reinterpret_cast<LPARAM>(list));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST_F(DlgCtlTest, LibrariesAreLoadedOnceByName) {
    // One load per name whatever its case. An unknown name returns a value below 32.
    const HINSTANCE first = REGISTERLIBRARY("QXTMOD30.DLL");
    ASSERT_GE(first, 32u);
    EXPECT_EQ(REGISTERLIBRARY("qxtmod30.dll"), first);
    EXPECT_LT(REGISTERLIBRARY("NOSUCH30.DLL"), 32u);
    EXPECT_EQ(FREELIBRARYLIST(), 0);
    EXPECT_EQ(FreeLibrary(first), 6);  // one load, one free: gone
    // Once the list has been freed, the name can be registered again.
    EXPECT_NE(REGISTERLIBRARY("QXTMOD30.DLL"), 0u);
    FREELIBRARYLIST();
}

TEST_F(DlgCtlTest, ReplaceQuestionNamesTheFile) {
    char out[QX_REPLACEFILEMSG_ROOM];
    // The text is fixed words plus the bare file name. A longer name is cut to "LONGERNAME.T". A
    // path with no file name gives 14 and only the fixed words.
    EXPECT_EQ(REPLACEFILEMSG(out, "C:\\DATA\\ORDERS.QXF"), 0);
    EXPECT_STREQ(out, "Replace existing ORDERS.QXF");
    EXPECT_EQ(REPLACEFILEMSG(out, "A:LONGERNAME.TOOLONG"), 0);
    EXPECT_STREQ(out, "Replace existing LONGERNAME.T");
    EXPECT_EQ(REPLACEFILEMSG(out, "C:\\DATA\\"), 14);
    EXPECT_STREQ(out, "Replace existing ");
}

}  // namespace
