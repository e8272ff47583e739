// List and combo boxes as controls at run time: a test window stands in for
// the main program's form window (it records the events and starts the
// control on a click), a filter records what the control leaves to the
// host, and the input is scripted at virtual times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qx/form.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"
#include "render_host.h"

using namespace formtest;
using namespace qxplat;

namespace {

// The message number the form posts its events under, set with SETEVENTMSG and watched for by
// window_proc.
constexpr UINT kEventMsg = 0x0600;

// Runs list and combo controls in a headless window whose events, filtered keys and DOFCTRL
// results are kept in the fields below.
class Controls : public RenderTest {
protected:
    void SetUp() override {
        // The headless platform and its virtual clock are reset before the base fixture starts, so
        // scripted times start from a known clock.
        headless::reset();
        headless::use_virtual_time(0);
        RenderTest::SetUp();
        // window_proc and filter are plain function pointers with no user data, so they reach the
        // running fixture through current().
        current() = this;
        WNDCLASS wc{};
        // CS_DBLCLKS lets a second click within the double-click time arrive as a double click.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &Controls::window_proc;
        wc.lpszClassName = "QXFormTestWindow";
        RegisterClass(&wc);
        wnd = CreateWindow("QXFormTestWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, 0,
                           nullptr);
        ASSERT_NE(wnd, nullptr);
        dc = GetDC(wnd);
        // Events go to the window under kEventMsg; the test that sets the message to 0 shows that
        // no events arrive then.
        ASSERT_EQ(SETEVENTMSG(form, kEventMsg), 0);
    }
    void TearDown() override {
        // The device context is released before its window is destroyed.
        ReleaseDC(wnd, dc);
        DestroyWindow(wnd);
        RenderTest::TearDown();
        current() = nullptr;
        headless::reset();
    }
    // Holds the fixture currently running, or null between tests, so the callbacks ignore messages
    // outside a test.
    static Controls*& current() {
        static Controls* t = nullptr;
        return t;
    }
    // The form window: events are recorded, a press starts the control.
    static LRESULT window_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        Controls* t = current();
        if (t && m == kEventMsg) {
            // The lParam points to the event, and its code is recorded; the answer is returned to
            // the control, and a nonzero answer ends DOFCTRL with that value.
            auto* ev = reinterpret_cast<const FCEVENT*>(l);
            t->events.push_back(ev->code);
            return t->answer;
        }
        // A press starts the pending target at the click point, with flags seeded to 1, and clears
        // target so later clicks reach the running control instead of restarting it.
        if (t && m == WM_LBUTTONDOWN && t->target) {
            uint16_t f = 1;
            t->result = DOFCTRL(t->ctx, t->target, h, t->dc, int16_t(LOWORD(l)), int16_t(HIWORD(l)), &f, &filter, 0);
            t->flags = f;
            t->target = nullptr;
            return 0;
        }
        return DefWindowProc(h, m, w, l);
    }
    // Records the virtual key of each key-down passed to it, and returns 0 for Escape and 1 for
    // everything else.
    static uint16_t filter(HWND, UINT m, WPARAM w, LPARAM, uint32_t) {
        Controls* t = current();
        if (m == WM_KEYDOWN) t->filtered.push_back(unsigned(w));
        return !(m == WM_KEYDOWN && w == VK_ESCAPE);
    }
    // Runs the messages until nothing more can arrive.
    void pump() {
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Runs the control started without a click until the script ends.
    int16_t run(FORMOBJECT* o) {
        // Unlike the click path, flags start at 0 and the start point is 0, 0.
        flags = 0;
        result = DOFCTRL(ctx, o, wnd, dc, 0, 0, &flags, &filter, 0);
        return result;
    }
    // Ten milliseconds after the current virtual time, so scripted input is still in the future
    // when the control starts.
    uint32_t t0() { return headless::time_now() + 10; }
    // A key held down or let go now.
    void hold(unsigned vk, bool down) {
        // Scripts the key at the current time and takes it off the queue at once, so it counts as
        // held or released for the next send.
        headless::key_at(headless::time_now(), vk, down);
        take_input();
    }
    // Takes the scripted input due now off the queue.
    void take_input() {
        MSG m;
        // The loop body is empty, so the keyboard and mouse messages due are taken and discarded
        // rather than dispatched.
        while (PeekMessage(&m, nullptr, WM_KEYFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
    }

    DATAOBJECT* list_of(uint16_t type, const std::vector<std::string>& texts, uint16_t rows, uint16_t flags = 0x2000,
                        int16_t width = 2000) {
        DATAOBJECT* o = data(type, 500, 500, width, 1500);
        // Each text becomes a one-node keyed list whose node has room for 256 bytes of text, and
        // ADDOBJITEM with -1 appends its first node; the temporary list is freed straight after.
        o->dmode = 0x0001;
        EXPECT_EQ(SETOBJLISTFLAGS(o, flags), 0);
        for (const std::string& t : texts) {
            LISTHEAD* l = nullptr;
            LISTCREATE(&l, sizeof(LISTNODE) + 256, LIST_KEYED, heap);
            LISTNODE* n = nullptr;
            LISTADDNODE(l, t.c_str(), nullptr, &n);
            EXPECT_EQ(ADDOBJITEM(o, l->first, -1), 0);
            LISTFREE(l);
        }
        // The visible row count is set once the items are in.
        o->listext->visible_rows = rows;
        return o;
    }
    DATAOBJECT* numbered(int n, uint16_t rows, uint16_t flags = 0x2000) {
        std::vector<std::string> v;
        // Item k is named "Item k", counting from 1.
        for (int i = 1; i <= n; ++i) v.push_back("Item " + std::to_string(i));
        return list_of(FT_LIST, v, rows, flags);
    }
    // The middle of item k's row on the screen (the list at the top of its view).
    POINT row_point(DATAOBJECT* o, int k) {
        // Converts units to pixels at 96 per 1000, with a row height of at least one pixel; the
        // top border is one pixel, and x is 10 pixels in from the left edge.
        int R = std::max(1, int(o->listext->row_height) * 96 / 1000);
        int top = int(o->rect.top) * 96 / 1000 + 1;
        int row = k - 1 - o->top_index;
        return {int(o->rect.left) * 96 / 1000 + 10, top + row * R + R / 2};
    }
    std::vector<uint16_t> selection(DATAOBJECT* o) {
        std::vector<uint16_t> v;
        uint32_t at = 0;
        // GETOBJCURSEL returns the next selected item after `after` in the low word of at; a zero
        // low word or a failing call ends the list.
        for (uint16_t after = 0; GETOBJCURSEL(o, &at, after) == 0 && (at & 0xFFFF); after = uint16_t(at))
            v.push_back(uint16_t(at));
        return v;
    }
    std::string text(DATAOBJECT* o) {
        char buf[256] = {};
        // Reads at most 255 characters, so the 256-byte buffer stays terminated.
        GETCOMBOTEXT(o, buf, 255);
        return buf;
    }
    int16_t send(DATAOBJECT* o, UINT msg, WPARAM w, LPARAM l = 0, HDC on = nullptr) {
        // Wraps the message for SENDFCMESSAGE, drawing on the given device context or else the
        // window's.
        FCMESSAGE m{wnd, msg, w, l};
        return SENDFCMESSAGE(ctx, wnd, on ? on : dc, o, &m, 0, 0);
    }
    int16_t type(DATAOBJECT* o, const std::string& s, HDC on = nullptr) {
        int16_t r = 0;
        // Sends one WM_CHAR per character and returns the result of the last one.
        for (char c : s) r = send(o, WM_CHAR, uint8_t(c), 0, on);
        return r;
    }
    // A combo of a style taking the focus outside DOFCTRL.
    DATAOBJECT* focused_combo(uint16_t style, const std::vector<std::string>& texts, uint16_t flags = 0x2000,
                              int16_t width = 2000, HDC on = nullptr) {
        DATAOBJECT* c = list_of(FT_COMBO, texts, 3, flags, width);
        // Style 1 is the simple combo and style 2 the drop-down, as the Alt+Down test shows;
        // editing is started before the focus is given.
        EXPECT_EQ(SETCOMBOTYPE(c, style), 0);
        c->listext->visible_rows = 3;
        EXPECT_EQ(STARTFCEDIT(c), 0);
        EXPECT_EQ(DOFCFOCUS(ctx, wnd, on ? on : dc, c, 1, 0), 0);
        return c;
    }

    HWND wnd = nullptr;
    HDC dc = nullptr;
    // Cleared once the click has started it.
    FORMOBJECT* target = nullptr;  // started by the next press on the window
    // result and flags hold what the last DOFCTRL gave back.
    int16_t result = 0;
    uint16_t flags = 0;
    // Returned to the control for each event.
    uint16_t answer = 0;
    std::vector<uint16_t> events;
    std::vector<unsigned> filtered;
};

TEST_F(Controls, PageDownMovesByTheVisibleRowsLessOne) {
    DATAOBJECT* l = numbered(20, 5);
    // From 3 the selection moves by 5 - 1 = 4 rows to 7; from 18 it stops at the last item, 20.
    for (auto [from, to] : {std::pair{18, 20}, std::pair{3, 7}}) {
        SELECTOBJITEM(l, nullptr, uint16_t(from));
        events.clear();
        headless::press_at(t0(), VK_NEXT);
        EXPECT_EQ(run(l), 0);
        EXPECT_EQ(selection(l), std::vector<uint16_t>{uint16_t(to)}) << from;
        // One event of code 6 per move, and 0x0100 in the flags after it.
        EXPECT_EQ(events, std::vector<uint16_t>{6});
        EXPECT_EQ(flags, 0x0100);
    }
    EXPECT_EQ(l->flags1 & FH1_USERCHANGED, 0);  // cleared at the end
    EXPECT_EQ(l->state & 0x43, 0);
}

TEST_F(Controls, DownOnACurrentItemThatIsNotSelectedDoesNothing) {
    DATAOBJECT* l = numbered(10, 5);
    // With nothing selected, Down does not select the current item: no event, flags 0.
    headless::press_at(t0(), VK_DOWN);
    EXPECT_EQ(run(l), 0);
    EXPECT_TRUE(selection(l).empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(flags, 0);
}

TEST_F(Controls, ClicksWithShiftAndCtrlMakeAndCutARange) {
    // Flags 0x2002 allow a selection of several items.
    DATAOBJECT* l = numbered(10, 8, 0x2002);
    target = l;
    uint32_t t = t0();
    POINT p2 = row_point(l, 2), p5 = row_point(l, 5), p3 = row_point(l, 3);
    headless::click_at(t, p2.x, p2.y);
    // The clicks lie 600 ms apart, unlike the 50 ms double click further down, and Shift or Ctrl
    // is held only around its own click.
    headless::key_at(t + 600, VK_SHIFT, true);
    headless::click_at(t + 610, p5.x, p5.y);
    headless::key_at(t + 620, VK_SHIFT, false);
    headless::key_at(t + 1200, VK_CONTROL, true);
    headless::click_at(t + 1210, p3.x, p3.y);
    headless::key_at(t + 1220, VK_CONTROL, false);
    pump();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(flags, 0x0100);
    // Click 2, then Shift+click 5 for 2..5, then Ctrl+click 3 takes 3 out again.
    EXPECT_EQ(selection(l), (std::vector<uint16_t>{2, 4, 5}));
    EXPECT_EQ(events, (std::vector<uint16_t>{1, 6, 1, 6, 1, 6}));
}

TEST_F(Controls, TypingALetterTwiceSelectsTheFirstItemWithItBothTimes) {
    DATAOBJECT* l = list_of(FT_LIST, {"Apple", "banana", "Berry", "Cherry"}, 3);
    uint32_t t = t0();
    // The match ignores case: the first B selects "banana", item 2, and the second B selects it
    // again rather than moving on to "Berry".
    headless::press_at(t, 'B');
    headless::press_at(t + 100, 'B');
    EXPECT_EQ(run(l), 0);
    EXPECT_EQ(selection(l), std::vector<uint16_t>{2});
    EXPECT_EQ(events, std::vector<uint16_t>{6});  // the second B changes nothing
}

TEST_F(Controls, AStartOutsideTheObjectIsRefused) {
    DATAOBJECT* l = numbered(5, 5);
    flags = 1;
    // Point 2, 2 lies outside the list, which starts at 500 units, or 48 pixels; the control
    // refuses with -1, clears flags and leaves state at 0.
    EXPECT_EQ(DOFCTRL(ctx, l, wnd, dc, 2, 2, &flags, &filter, 0), -1);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(l->state, 0);
    // A null object gives 41 and a rectangle 246.
    EXPECT_EQ(DOFCTRL(ctx, nullptr, wnd, dc, 2, 2, &flags, &filter, 0), 41);
    FORMOBJECT* r = add(FT_RECTANGLE, 0, 0, 100, 100);
    EXPECT_EQ(DOFCTRL(ctx, r, wnd, dc, 2, 2, &flags, &filter, 0), 246);
}

TEST_F(Controls, EventsReachTheWindowInOrderUnlessTheMessageIsZero) {
    DATAOBJECT* l = numbered(6, 6);
    for (uint16_t msg : {uint16_t(kEventMsg), uint16_t(0)}) {
        SETEVENTMSG(form, msg);
        events.clear();
        target = l;
        // The second round clicks row 4 so that its selection is a change.
        POINT p = row_point(l, msg ? 3 : 4);
        uint32_t t = t0();
        headless::click_at(t, p.x, p.y);
        // The same point 50 ms later gives a double click, whose events are 1, 6 and 2.
        headless::click_at(t + 50, p.x, p.y);  // a double click
        pump();
        EXPECT_EQ(flags, 0x0100);
        EXPECT_EQ(selection(l), std::vector<uint16_t>{uint16_t(msg ? 3 : 4)});
        if (msg)
            EXPECT_EQ(events, (std::vector<uint16_t>{1, 6, 2}));
        else
            EXPECT_TRUE(events.empty());
    }
    // Without DOFCTRL the modified mark shows in STOPFCEDIT.
    ASSERT_EQ(STARTFCEDIT(l), 0);
    ASSERT_EQ(DOFCFOCUS(ctx, wnd, dc, l, 1, 0), 0);
    // A Down sent to the focused list returns 6 without reaching the window.
    EXPECT_EQ(send(l, WM_KEYDOWN, VK_DOWN), 6);
    uint16_t word = 0;
    ASSERT_EQ(STOPFCEDIT(l, &word), 0);
    EXPECT_EQ(word, 0x0100);
    EXPECT_TRUE(events.empty());
    // DOFCMODIFY with 0 clears the mark, so the next STOPFCEDIT reports 0.
    EXPECT_EQ(DOFCMODIFY(l, 0), 0);
    STOPFCEDIT(l, &word);
    EXPECT_EQ(word, 0);
}

TEST_F(Controls, AnEventAnswerEndsTheControl) {
    DATAOBJECT* l = numbered(6, 6);
    answer = 77;
    target = l;
    POINT p = row_point(l, 2);
    headless::click_at(t0(), p.x, p.y);
    pump();
    // The window's answer of 77 ends the control with 77, flags 0 and no item selected.
    EXPECT_EQ(result, 77);
    EXPECT_EQ(flags, 0);
    EXPECT_TRUE(selection(l).empty());
}

TEST_F(Controls, TypingAnItemsTextSelectsItAPrefixOnlyScrolls) {
    DATAOBJECT* c = focused_combo(2, {"apple", "grape", "peach", "pear", "plum", "quince"});
    // "pe" scrolls "peach", item 3, to the top (top_index 2) but selects nothing; "pear" selects
    // item 4 and sends event 6.
    EXPECT_EQ(type(c, "pe"), 0);
    EXPECT_EQ(c->top_index, 2);  // "peach" at the top of the list
    EXPECT_TRUE(selection(c).empty());
    EXPECT_EQ(type(c, "ar"), 6);
    EXPECT_EQ(selection(c), std::vector<uint16_t>{4});
    EXPECT_EQ(events, std::vector<uint16_t>{6});
    EXPECT_EQ(text(c), "pear");
    // Going back to a prefix drops the selection again.
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_BACK), 0);
    EXPECT_TRUE(selection(c).empty());
}

TEST_F(Controls, AltDownOpensADropDownButNotASimpleCombo) {
    DATAOBJECT* d = focused_combo(2, {"one", "two"});
    EXPECT_EQ(d->state & 0x08, 0);
    // Bit 29 of lParam marks Alt as held; on the drop-down, Alt+Down opens the list (state 0x08)
    // and Alt+Up closes it.
    EXPECT_EQ(send(d, WM_SYSKEYDOWN, VK_DOWN, LPARAM(1) << 29), 0);
    EXPECT_EQ(d->state & 0x08, 0x08);
    EXPECT_EQ(send(d, WM_SYSKEYDOWN, VK_UP, LPARAM(1) << 29), 0);
    EXPECT_EQ(d->state & 0x08, 0);
    DATAOBJECT* s = focused_combo(1, {"one", "two"});
    // The simple combo turns Alt+Down away with -1.
    EXPECT_EQ(send(s, WM_SYSKEYDOWN, VK_DOWN, LPARAM(1) << 29), -1);
    EXPECT_EQ(s->state & 0x08, 0x08);  // always open
}

TEST_F(Controls, AChosenItemsTextIsSelectedAndTheNextCharacterReplacesIt) {
    DATAOBJECT* c = list_of(FT_COMBO, {"north", "south"}, 3);
    SETCOMBOTYPE(c, 2);
    SELECTOBJITEM(c, nullptr, 1);
    STARTFCEDIT(c);
    DOFCFOCUS(ctx, wnd, dc, c, 1, 0);
    // Moving to "south" puts its text in the field with all five characters selected.
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_DOWN), 6);
    EXPECT_EQ(text(c), "south");
    EXPECT_EQ(c->combo_edit->sel_start, 0);
    EXPECT_EQ(c->combo_edit->sel_end, 5);
    // The typed x replaces the selected text and drops the list selection.
    EXPECT_EQ(type(c, "x"), 0);
    EXPECT_EQ(text(c), "x");
    EXPECT_TRUE(selection(c).empty());
}

TEST_F(Controls, TheTextTakes255CharactersAndFitsTheFieldOrScrolls) {
    // Flags 0x2010 let the field scroll sideways once the text passes its right edge.
    DATAOBJECT* wide = focused_combo(2, {"a"}, 0x2010);
    std::string many(255, 'i');
    EXPECT_EQ(type(wide, many), 0);
    EXPECT_EQ(type(wide, "i"), -1);  // the 256th
    EXPECT_EQ(text(wide).size(), 255u);
    EXPECT_GT(wide->combo_edit->first_visible, 0);  // scrolled to the caret
    // Without sideways scrolling a character that does not fit is refused.
    DATAOBJECT* fixed = focused_combo(2, {"a"}, 0x2000, 1000);
    int accepted = 0;
    while (type(fixed, "W") == 0 && accepted < 100) ++accepted;
    EXPECT_GT(accepted, 2);
    EXPECT_LT(accepted, 100);
    EXPECT_EQ(text(fixed).size(), size_t(accepted));
    EXPECT_EQ(fixed->combo_edit->first_visible, 0);
}

TEST_F(Controls, ShiftHomeSelectsAllCtrlLeftFindsTheWordsStart) {
    DATAOBJECT* c = focused_combo(2, {"a"});
    type(c, "hello world");
    // Shift is held on the platform, so the Home sent next sees it.
    hold(VK_SHIFT, true);
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_HOME), 0);
    hold(VK_SHIFT, false);
    EXPECT_EQ(c->combo_edit->sel_start, 0);
    EXPECT_EQ(c->combo_edit->sel_end, 11);
    EXPECT_EQ(c->combo_edit->caret, 0);
    // End then two Lefts leave the caret at 9 in "hello world".
    send(c, WM_KEYDOWN, VK_END);
    send(c, WM_KEYDOWN, VK_LEFT);
    send(c, WM_KEYDOWN, VK_LEFT);
    hold(VK_CONTROL, true);
    // Ctrl+Left goes from 9 to 6, the start of "world", and then to 0.
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_LEFT), 0);
    EXPECT_EQ(c->combo_edit->caret, 6);
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_LEFT), 0);
    EXPECT_EQ(c->combo_edit->caret, 0);
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_LEFT), -1);  // nowhere to go, nothing selected
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_RIGHT), 0);
    EXPECT_EQ(c->combo_edit->caret, 6);
    hold(VK_CONTROL, false);
}

TEST_F(Controls, DraggingInTheFieldSelectsAndTheCaretFollows) {
    DATAOBJECT* c = focused_combo(2, {"a"});
    // The headless platform reports a caret blink time of 250 ms.
    EXPECT_EQ(GetCaretBlinkTime(), 250u);
    type(c, "hello world");
    POINT end{};
    GetCaretPos(&end);
    int left = int(c->rect.left) * 96 / 1000 + 2, y = int(c->rect.top) * 96 / 1000 + 6;
    EXPECT_GT(end.x, left + 20);
    // Press left of the text, drag beyond its end, let go.
    uint32_t t = headless::time_now();
    headless::button_at(t, 0, true, left + 1, y);
    take_input();
    headless::mouse_at(t + 10, left + 30, y);
    headless::mouse_at(t + 20, end.x + 40, y);
    headless::button_at(t + 30, 0, false, end.x + 40, y);
    EXPECT_EQ(send(c, WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(left + 1), WORD(y))), 0);
    EXPECT_EQ(c->combo_edit->sel_start, 0);
    EXPECT_EQ(c->combo_edit->sel_end, 11);
    EXPECT_EQ(c->combo_edit->caret, 11);
    POINT now{};
    GetCaretPos(&now);
    // The caret ends where it stood after typing, at the end of the text, and the mouse capture is
    // released.
    EXPECT_EQ(now.x, end.x);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Controls, ShiftDeleteWithoutASelectionReachesTheFilter) {
    DATAOBJECT* c = list_of(FT_COMBO, {"a"}, 3);
    SETCOMBOTYPE(c, 2);
    uint32_t t = t0();
    // The combo is not focused here; run starts it through DOFCTRL, which reads this input.
    for (char ch : std::string("ab")) headless::char_at(t, uint8_t(ch));
    headless::press_at(t + 10, VK_HOME);
    headless::key_at(t + 20, VK_SHIFT, true);
    headless::press_at(t + 30, VK_DELETE);
    headless::key_at(t + 40, VK_SHIFT, false);
    EXPECT_EQ(run(c), 0);
    // Shift+Delete with nothing selected cuts nothing, so the text stays "ab" and the key goes to
    // the filter, while Home is handled by the control itself.
    EXPECT_EQ(text(c), "ab");
    EXPECT_NE(std::find(filtered.begin(), filtered.end(), unsigned(VK_DELETE)), filtered.end());
    EXPECT_EQ(std::find(filtered.begin(), filtered.end(), unsigned(VK_HOME)), filtered.end());
}

TEST_F(Controls, ShiftInsertPastesTheClipboardsFirstLine) {
    // The CF_TEXT data holds two lines separated by CR LF.
    const char clip[] = "first line\r\nsecond";
    ASSERT_TRUE(OpenClipboard(wnd));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof clip);
    std::memcpy(GlobalLock(h), clip, sizeof clip);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    DATAOBJECT* c = focused_combo(2, {"a"});
    type(c, ">");
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_INSERT), -1);  // Insert alone is the host's
    hold(VK_SHIFT, true);
    // Shift+Insert pastes only the part before the line break.
    EXPECT_EQ(send(c, WM_KEYDOWN, VK_INSERT), 0);
    hold(VK_SHIFT, false);
    EXPECT_EQ(text(c), ">first line");
    // Shift+Delete cuts a selection to the clipboard.
    hold(VK_SHIFT, true);
    send(c, WM_KEYDOWN, VK_HOME);
    send(c, WM_KEYDOWN, VK_DELETE);
    hold(VK_SHIFT, false);
    EXPECT_EQ(text(c), "");
    ASSERT_TRUE(OpenClipboard(wnd));
    auto* got = static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))));
    EXPECT_STREQ(got, ">first line");
    CloseClipboard();
}

TEST_F(Controls, TheListsBarScrollsWhileHeld) {
    DATAOBJECT* l = numbered(30, 5);
    // x is the middle of the vertical bar, whose width comes from SM_CXVSCROLL; bottom - 1 lies on
    // its down arrow.
    int R = std::max(1, int(l->listext->row_height) * 96 / 1000);
    int right = int(l->rect.right) * 96 / 1000;
    int bottom = int(l->rect.top) * 96 / 1000 + 2 + 5 * R - 1;  // the list area's last row
    int x = right - GetSystemMetrics(SM_CXVSCROLL) / 2;
    // Holding the down arrow: a step at once, one after 200 ms, then every 50 ms.
    ASSERT_EQ(STARTFCEDIT(l), 0);
    ASSERT_EQ(DOFCFOCUS(ctx, wnd, dc, l, 1, 0), 0);
    headless::button_at(headless::time_now(), 0, true, x, bottom - 1);
    take_input();
    // The release comes at 320 ms, after the steps at 200, 250 and 300 ms.
    headless::button_at(headless::time_now() + 320, 0, false, x, bottom - 1);
    EXPECT_EQ(send(l, WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(x), WORD(bottom - 1))), 0);
    EXPECT_EQ(l->top_index, 1 + 1 + 2);  // at 0, 200, 250 and 300 ms
    // Once the button is up the control records no pressed part, and scrolling has selected
    // nothing.
    EXPECT_EQ(l->pressed, 0);
    EXPECT_TRUE(selection(l).empty());
}

TEST_F(Controls, GoldenOpenComboWithItsTextSelected) {
    qxtest::Canvas canvas(300, 260);
    DATAOBJECT* c = list_of(FT_COMBO, {"red", "green", "blue", "yellow"}, 3);
    SETCOMBOTYPE(c, 2);
    c->listext->visible_rows = 3;
    // The form is drawn once before the combo is opened, so the canvas shows the form under the
    // open list.
    ASSERT_EQ(render(canvas), 0);
    SELECTOBJITEM(c, nullptr, 1);
    STARTFCEDIT(c);
    ASSERT_EQ(DOFCFOCUS(ctx, wnd, canvas.dc, c, 1, 0), 0);
    // Alt+Down opens the list and Down moves from "red" to "green".
    ASSERT_EQ(send(c, WM_SYSKEYDOWN, VK_DOWN, LPARAM(1) << 29, canvas.dc), 0);
    ASSERT_EQ(send(c, WM_KEYDOWN, VK_DOWN, 0, canvas.dc), 6);
    EXPECT_EQ(text(c), "green");
    golden(canvas, "combo_open.png");
}

}  // namespace

namespace {

// A point in a list's rows is in its list area; one beside the object is
// not; other objects are refused.
TEST_F(Controls, APointIsInAListsAreaOnlyOverItsRows) {
    DATAOBJECT* l = numbered(5, 5);
    uint16_t units = 0;
    // The form's units are saved, switched for the point tests and restored at the end.
    GETFORMUNITS(ctx, &units);
    SETFORMUNITS(ctx, 2);
    const POINT in = row_point(l, 2);
    EXPECT_EQ(PTINLISTAREA(ctx, l, uint16_t(in.x), uint16_t(in.y)), 0);
    // A point at 2, 2 above and left of the list, and one 20 pixels to its right, both give -1.
    EXPECT_EQ(PTINLISTAREA(ctx, l, 2, 2), -1);
    const int right = int(l->rect.right) * 96 / 1000;
    EXPECT_EQ(PTINLISTAREA(ctx, l, uint16_t(right + 20), uint16_t(in.y)), -1);
    FORMOBJECT* r = add(FT_RECTANGLE, 0, 0, 100, 100);
    // A rectangle gives 246 and a null object 41.
    EXPECT_EQ(PTINLISTAREA(ctx, r, 2, 2), 246);
    EXPECT_EQ(PTINLISTAREA(ctx, nullptr, 2, 2), 41);
    SETFORMUNITS(ctx, units);
}

}  // namespace
