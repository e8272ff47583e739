// The standard controls: list box selection modes, the drop-down combo box,
// the edit control, buttons and scroll bars.
#include <cstring>

#include "dlg_support.h"

using namespace dlgtest;

namespace {
// Builds a visible popup dialog with a caption, the given item and a default OK push button at
// 150,4, so every test has a second tab stop to move the focus to.
DialogTemplate one(DialogItem it) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.x = 10, t.y = 10, t.cx = 200, t.cy = 120;
    t.caption = "one";
    t.items = {it, item(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 150, 4, 40, 14)};
    return t;
}
// Returns the selected indices of a multi-selection list box; for single selection LB_GETSELCOUNT
// gives LB_ERR, which std::max turns into an empty vector.
std::vector<int> selected(HWND lb) {
    int n = int(SendMessage(lb, LB_GETSELCOUNT, 0, 0));
    std::vector<int> v(size_t(std::max(n, 0)));
    if (n > 0) SendMessage(lb, LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(v.data()));
    return v;
}
// Adds n items named "item a", "item b" and so on; msg lets a caller use another adding message.
void add_items(HWND lb, int n, UINT msg = LB_ADDSTRING) {
    for (int i = 0; i < n; ++i) {
        std::string s = "item " + std::string(1, char('a' + i));
        SendMessage(lb, msg, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
}
}  // namespace

class CtlTest : public DlgTest {
protected:
    // Clicks 3 units in from the left at the vertical middle of item i, holding modifier down
    // through the click when one is given; the assert fails when LB_GETITEMRECT rejects the index.
    void click_item(HWND lb, int i, unsigned modifier = 0) {
        RECT r;
        ASSERT_EQ(SendMessage(lb, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)), 0);
        if (modifier) down(modifier);
        click_client(lb, r.left + 3, (r.top + r.bottom) / 2);
        if (modifier) up(modifier);
    }
};

TEST_F(CtlTest, ExtendedListSelectsRangesWithShiftAndCtrl) {
    HWND dlg = make(one(item(10, "LISTBOX", "", LBS_NOTIFY | LBS_EXTENDEDSEL | WS_BORDER | WS_TABSTOP, 4, 4, 80, 100)));
    HWND lb = GetDlgItem(dlg, 10);
    add_items(lb, 10);
    click_item(lb, 2);
    // Shift extends from the anchor at 2 through 5.
    click_item(lb, 5, VK_SHIFT);
    pump(dlg);
    EXPECT_EQ(selected(lb), (std::vector<int>{2, 3, 4, 5}));
    click_item(lb, 8, VK_CONTROL);
    pump(dlg);
    EXPECT_EQ(selected(lb), (std::vector<int>{2, 3, 4, 5, 8}));
    click_item(lb, 8, VK_CONTROL);  // toggles off again
    pump(dlg);
    EXPECT_EQ(selected(lb), (std::vector<int>{2, 3, 4, 5}));
    click_item(lb, 1);  // a plain click starts over
    // Two Shift+Down presses from the anchor at 1 select 1 to 3 and leave the caret on 3.
    shift_press(VK_DOWN);
    shift_press(VK_DOWN);
    pump(dlg);
    EXPECT_EQ(selected(lb), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(SendMessage(lb, LB_GETCARETINDEX, 0, 0), 3);
    // Every notification from the list is a selection change or a focus gain, and there are at
    // least five.
    for (int c : codes_of(10)) EXPECT_TRUE(c == int(LBN_SELCHANGE) || c == int(LBN_SETFOCUS)) << c;
    EXPECT_GE(codes_of(10).size(), 5u);
}

TEST_F(CtlTest, ListMessagesAndErrors) {
    // LBS_SORT orders items regardless of case, as "Apple" before "banana" shows.
    HWND dlg = make(one(item(10, "LISTBOX", "", LBS_SORT | WS_BORDER, 4, 4, 80, 100)));
    HWND lb = GetDlgItem(dlg, 10);
    for (const char* s : {"pear", "Apple", "fig", "banana"}) SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    char buf[32];
    const char* order[] = {"Apple", "banana", "fig", "pear"};
    for (int i = 0; i < 4; ++i) {
        // LB_GETTEXT returns the string's length.
        EXPECT_EQ(SendMessage(lb, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf)), LRESULT(std::strlen(order[i])));
        EXPECT_STREQ(buf, order[i]);
    }
    // LB_FINDSTRING matches a prefix regardless of case; -1 starts the search at the top.
    EXPECT_EQ(SendMessage(lb, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("BA")), 1);
    // LB_FINDSTRINGEXACT needs the whole string, so "fi" does not match "fig".
    EXPECT_EQ(SendMessage(lb, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("fi")), LB_ERR);
    // LB_SELECTSTRING selects the first prefix match, "pear" at 3, and returns its index.
    EXPECT_EQ(SendMessage(lb, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("p")), 3);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(buf)), LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_GETSELCOUNT, 0, 0), LB_ERR);  // single selection
    EXPECT_EQ(SendMessage(lb, LB_SETITEMDATA, 2, 77), 0);
    EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 2, 0), 77);
    // Deleting returns the count left, and the selection follows its item.
    EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 2);  // "pear" moved up
    // Inserting past the end fails, while -1 appends and returns the new index.
    EXPECT_EQ(SendMessage(lb, LB_INSERTSTRING, 7, reinterpret_cast<LPARAM>("x")), LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("zz")), 3);
    SendMessage(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 0);
    // Emptying the list drops the selection.
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(CtlTest, MultipleSelectionTogglesByClickAndSpace) {
    HWND dlg = make(one(item(10, "LISTBOX", "", LBS_MULTIPLESEL | WS_BORDER | WS_TABSTOP, 4, 4, 80, 100)));
    HWND lb = GetDlgItem(dlg, 10);
    add_items(lb, 5);
    click_item(lb, 1);
    click_item(lb, 3);
    pump(dlg);
    // In LBS_MULTIPLESEL each click toggles one item with no modifier needed.
    EXPECT_EQ(selected(lb), (std::vector<int>{1, 3}));
    press(VK_DOWN);
    // Down moves only the caret, from 3 to 4, and Space toggles the item at the caret.
    press(VK_SPACE);
    pump(dlg);
    EXPECT_EQ(selected(lb), (std::vector<int>{1, 3, 4}));
    // wParam FALSE deselects the range held in the low and high words, items 0 to 3.
    SendMessage(lb, LB_SELITEMRANGE, FALSE, MAKELPARAM(0, 3));
    EXPECT_EQ(selected(lb), (std::vector<int>{4}));
}

TEST_F(CtlTest, DropDownComboOpensSelectsAndNotifiesInOrder) {
    HWND dlg = make(one(item(10, "COMBOBOX", "", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 4, 4, 80, 80)));
    HWND cb = GetDlgItem(dlg, 10);
    for (const char* s : {"red", "green", "blue"}) SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    RECT r;
    GetClientRect(cb, &r);
    // Drops earlier notifications so the order check below starts from the click.
    commands().clear();
    click_client(cb, r.right - 3, r.bottom / 2);  // the arrow button
    pump(dlg);
    EXPECT_TRUE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
    RECT dr;
    SendMessage(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dr));
    // The dropped rectangle takes in the list, so it is taller than the closed combo's client
    // area.
    EXPECT_GT(dr.bottom - dr.top, r.bottom);
    // The list lies below the combo box: pick its second line.
    POINT p{0, r.bottom};
    ClientToScreen(cb, &p);
    // The list is a separate window, found by screen position 5 units inside its top edge.
    HWND list = WindowFromPoint(POINT{p.x + 5, p.y + 5});
    ASSERT_NE(list, nullptr);
    RECT ir;
    SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&ir));
    click_client(list, ir.left + 3, (ir.top + ir.bottom) / 2);
    pump(dlg);
    EXPECT_FALSE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 1);
    char buf[32];
    GetWindowText(cb, buf, sizeof buf);
    EXPECT_STREQ(buf, "green");
    // Focus and edit notifications are filtered out; the rest must come in this order.
    std::vector<int> want = {int(CBN_DROPDOWN), int(CBN_SELCHANGE), int(CBN_SELENDOK), int(CBN_CLOSEUP)};
    std::vector<int> got;
    for (int c : codes_of(10))
        if (c != int(CBN_SETFOCUS) && c != int(CBN_EDITCHANGE) && c != int(CBN_EDITUPDATE)) got.push_back(c);
    EXPECT_EQ(got, want);
    // Closed, the arrow keys step through the list; F4 opens, Escape cancels.
    commands().clear();
    press(VK_DOWN);
    pump(dlg);
    // Down on the closed combo moves the selection from 1 to 2 and sends CBN_SELCHANGE.
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
    press(VK_F4);
    press(VK_ESCAPE);
    pump(dlg);
    std::vector<int> got2;
    for (int c : codes_of(10))
        if (c != int(CBN_EDITCHANGE) && c != int(CBN_EDITUPDATE)) got2.push_back(c);
    EXPECT_EQ(got2, (std::vector<int>{int(CBN_SELCHANGE), int(CBN_DROPDOWN), int(CBN_SELENDCANCEL), int(CBN_CLOSEUP)}));
    EXPECT_TRUE(codes_of(IDCANCEL).empty());  // Escape closed the list, not the dialog
}

TEST_F(CtlTest, EditUndoSelectionAndLimit) {
    HWND dlg = make(one(item(10, "EDIT", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 4, 4, 80, 12)));
    HWND ed = GetDlgItem(dlg, 10);
    SendMessage(ed, EM_LIMITTEXT, 5, 0);
    // press takes virtual-key codes, so letters are given in upper case, and without Shift they
    // type as lower case.
    for (char c : std::string("abcdefg")) press(unsigned(std::toupper(c)));
    pump(dlg);
    char buf[32];
    GetWindowText(ed, buf, sizeof buf);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_TRUE(SendMessage(ed, EM_GETMODIFY, 0, 0));
    int maxtext = 0;
    for (int c : codes_of(10)) maxtext += c == int(EN_MAXTEXT);
    // Each of the two keys beyond the limit of 5 raises EN_MAXTEXT once.
    EXPECT_EQ(maxtext, 2);
    SendMessage(ed, EM_SETSEL, 1, 3);
    // EM_GETSEL packs the start in the low word and the end in the high word.
    EXPECT_EQ(SendMessage(ed, EM_GETSEL, 0, 0), LRESULT(MAKELONG(1, 3)));
    SendMessage(ed, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("Z"));
    GetWindowText(ed, buf, sizeof buf);
    // Replacing "bc", characters 1 to 3, with "Z" gives "aZde".
    EXPECT_STREQ(buf, "aZde");
    EXPECT_TRUE(SendMessage(ed, EM_CANUNDO, 0, 0));
    SendMessage(ed, EM_UNDO, 0, 0);
    GetWindowText(ed, buf, sizeof buf);
    EXPECT_STREQ(buf, "abcde");
    SendMessage(ed, EM_UNDO, 0, 0);  // undo of the undo
    GetWindowText(ed, buf, sizeof buf);
    EXPECT_STREQ(buf, "aZde");
    // Cut and paste through the clipboard.
    SendMessage(ed, EM_SETSEL, 0, 2);
    SendMessage(ed, WM_CUT, 0, 0);
    // A start of -1 removes the selection before the caret is placed at 2.
    SendMessage(ed, EM_SETSEL, WPARAM(-1), 0);
    SendMessage(ed, EM_SETSEL, 2, 2);
    SendMessage(ed, WM_PASTE, 0, 0);
    GetWindowText(ed, buf, sizeof buf);
    // Cutting "aZ" leaves "de", and pasting at 2 appends it, giving "deaZ".
    EXPECT_STREQ(buf, "deaZ");
    SendMessage(ed, EM_SETMODIFY, FALSE, 0);
    EXPECT_FALSE(SendMessage(ed, EM_GETMODIFY, 0, 0));
    // Shift with the arrows extends the selection from the caret.
    SendMessage(ed, EM_SETSEL, 1, 1);
    shift_press(VK_RIGHT);
    shift_press(VK_RIGHT);
    pump(dlg);
    // From the caret at 1, two Shift+Right presses select 1 to 3.
    EXPECT_EQ(SendMessage(ed, EM_GETSEL, 0, 0), LRESULT(MAKELONG(1, 3)));
}

TEST_F(CtlTest, EditStylesAndNotifications) {
    struct {
        DWORD style;
        const char* typed;
        const char* text;
    } cases[] = {{ES_UPPERCASE, "Ab1", "AB1"}, {ES_LOWERCASE, "Ab1", "ab1"}, {ES_READONLY, "Ab1", "start"},
                 {ES_PASSWORD, "Ab1", "Ab1"}};
    for (auto& c : cases) {
        HWND dlg = make(one(item(10, "EDIT", "start", c.style | WS_BORDER | WS_TABSTOP, 4, 4, 80, 12)));
        HWND ed = GetDlgItem(dlg, 10);
        SetFocus(ed);
        // Selecting everything first lets typing replace "start"; the read-only case skips it.
        if (!(c.style & ES_READONLY)) SendMessage(ed, EM_SETSEL, 0, -1);
        // WM_CHAR goes straight to the edit, with no key translation.
        for (const char* p = c.typed; *p; ++p) SendMessage(ed, WM_CHAR, WPARAM(uint8_t(*p)), 0);
        char buf[32];
        GetWindowText(ed, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.style;
        DestroyWindow(dlg);
    }
    HWND dlg = make(one(item(10, "EDIT", "", WS_BORDER | WS_TABSTOP, 4, 4, 80, 12)));
    commands().clear();
    HWND ed = GetDlgItem(dlg, 10);
    // Moving the focus away and back makes the edit report a loss and a gain before the typing.
    SetFocus(GetDlgItem(dlg, IDOK));
    SetFocus(ed);
    SendMessage(ed, WM_CHAR, 'q', 0);
    SetFocus(GetDlgItem(dlg, IDOK));
    std::vector<int> got;
    for (int c : codes_of(10))
        if (c != int(EN_UPDATE)) got.push_back(c);
    // The edit had the focus first, as the dialog's first tab stop.
    EXPECT_EQ(got, (std::vector<int>{int(EN_KILLFOCUS), int(EN_SETFOCUS), int(EN_CHANGE), int(EN_KILLFOCUS)}));
    // A multi-line edit keeps its lines.
    HWND dlg2 = make(one(item(2, "EDIT", "one\r\ntwo\r\nthree", ES_MULTILINE | WS_BORDER, 4, 4, 80, 40)));
    HWND ml = GetDlgItem(dlg2, 2);
    EXPECT_EQ(SendMessage(ml, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(ml, EM_LINEINDEX, 2, 0), 10);
    EXPECT_EQ(SendMessage(ml, EM_LINEFROMCHAR, 6, 0), 1);
    // EM_LINELENGTH takes a character index; 10 is the start of "three", 5 long.
    EXPECT_EQ(SendMessage(ml, EM_LINELENGTH, 10, 0), 5);
}

TEST_F(CtlTest, ButtonsCheckAndClick) {
    HWND dlg = make(one(item(10, "BUTTON", "three", BS_AUTO3STATE | WS_TABSTOP, 4, 4, 80, 12)));
    HWND b = GetDlgItem(dlg, 10);
    RECT r;
    GetClientRect(b, &r);
    // Each click on a BS_AUTO3STATE button steps checked, indeterminate, unchecked, and sends one
    // notification.
    for (UINT want : {1u, 2u, 0u}) {
        click_client(b, 5, r.bottom / 2);
        pump(dlg);
        EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), LRESULT(want));
    }
    EXPECT_EQ(codes_of(10).size(), 3u);
    // A press that leaves the button before it is let go is no click.
    POINT in{5, r.bottom / 2}, out{r.right + 40, r.bottom + 40};
    ClientToScreen(b, &in);
    ClientToScreen(b, &out);
    // Every event carries its own time from t_, which moves forward so the events stay in order.
    headless::mouse_at(t_ += 600, in.x, in.y);
    headless::button_at(t_ += 10, 0, true, in.x, in.y);
    headless::mouse_at(t_ += 10, out.x, out.y);
    headless::button_at(t_ += 10, 0, false, out.x, out.y);
    pump(dlg);
    // Released outside, the button sends no further notification.
    EXPECT_EQ(codes_of(10).size(), 3u);
}

TEST_F(CtlTest, ScrollBarReportsCodesAndThumbTracking) {
    std::vector<std::pair<int, int>> seen;
    // Records the code and position word of each WM_HSCROLL reaching the dialog, and returns TRUE
    // only for WM_INITDIALOG.
    extra() = [&](HWND, UINT m, WPARAM wp, LPARAM) -> BOOL {
        if (m == WM_HSCROLL) seen.emplace_back(LOWORD(wp), HIWORD(wp));
        return m == WM_INITDIALOG;
    };
    HWND dlg = make(one(item(10, "SCROLLBAR", "", SBS_HORZ, 4, 4, 120, 10)));
    HWND sb = GetDlgItem(dlg, 10);
    // SBM_SETRANGE takes the minimum in wParam and the maximum in lParam: 0 to 100.
    SendMessage(sb, SBM_SETRANGE, 0, 100);
    SendMessage(sb, SBM_SETPOS, 50, TRUE);
    EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 50);
    RECT r;
    GetClientRect(sb, &r);
    click_client(sb, 2, r.bottom / 2);              // left arrow
    click_client(sb, r.right - 2, r.bottom / 2);    // right arrow
    // 30 units left of the middle, where the thumb sits at position 50, lands in the page-left
    // area.
    click_client(sb, r.right / 2 - 30, r.bottom / 2);  // page left of the thumb
    pump(dlg);
    // Each click gives its code and then SB_ENDSCROLL, so three clicks give six entries.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].first, int(SB_LINEUP));
    EXPECT_EQ(seen[1].first, int(SB_ENDSCROLL));
    EXPECT_EQ(seen[2].first, int(SB_LINEDOWN));
    EXPECT_EQ(seen[4].first, int(SB_PAGEUP));
    // Dragging the thumb tracks, then gives its final place.
    seen.clear();
    POINT a{r.right / 2, r.bottom / 2}, b{r.right - 20, r.bottom / 2};
    ClientToScreen(sb, &a);
    ClientToScreen(sb, &b);
    headless::mouse_at(t_ += 600, a.x, a.y);
    headless::button_at(t_ += 10, 0, true, a.x, a.y);
    headless::mouse_at(t_ += 10, b.x, b.y);
    headless::button_at(t_ += 10, 0, false, b.x, b.y);
    pump(dlg);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, int(SB_THUMBTRACK));
    // Dragging right puts the tracked position above the starting 50, and SB_THUMBPOSITION repeats
    // it.
    EXPECT_GT(seen[0].second, 50);
    EXPECT_EQ(seen[1].first, int(SB_THUMBPOSITION));
    EXPECT_EQ(seen[1].second, seen[0].second);
    EXPECT_EQ(seen[2].first, int(SB_ENDSCROLL));
}
