// Icon bar items: order numbers, finding, state, values, the operations of
// SENDICONBARMESSAGE, and handles that are gone.
#include <cstring>
#include <string>

#include "bar_support.h"

namespace {

using namespace ibtest;

// Each test starts with a frame and a top bar named Main that has not been shown, so its
// IBB_HIDDEN flag is set.
class ItemsTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        frame = make_frame();
        bar = make_bar(frame, "Main", ICONBAR_TOP);
        ASSERT_TRUE(bar);
    }
    // Names and order numbers in the bar's order.
    std::string order() const {
        // Walks the bar's item list from its first node, writing each item's name and order number
        // followed by a space, for example "A1 B2 C3 ".
        std::string s;
        for (LISTNODE* n = record(bar)->items.first; n; n = n->next) {
            auto* i = static_cast<ICONBARITEM*>(list_node_data(n));
            s += std::string(i->name) + std::to_string(i->order) + " ";
        }
        return s;
    }
    HWND frame = nullptr;
    uintptr_t bar = 0;
};

// Items are kept sorted by order number, whatever order they are added in.
TEST_F(ItemsTest, OrderNumbersPlaceItemsAndAnEqualNumberReplaces) {
    add_button(bar, "C", 3, 3);
    add_button(bar, "A", 1, 1);
    add_button(bar, "B", 2, 2);
    EXPECT_EQ(order(), "A1 B2 C3 ");
    // Order number 0 appends: D gets 4, one more than the last number, 3.
    uintptr_t d = add_button(bar, "D", 4, 0);
    EXPECT_EQ(order(), "A1 B2 C3 D4 ");
    EXPECT_EQ(GETICONBARITEMPOSITION(bar, d, 0), 4);
    // B's control window is kept so the test can check that replacing B destroys it.
    HWND old = item(FINDICONBARITEM(bar, "B", 0))->window;
    // X with number 2 replaces B. B's window is gone and B can no longer be found, while X keeps
    // its own command 20 as its control id and the bar still counts four units.
    uintptr_t x = add_button(bar, "X", 20, 2);
    ASSERT_TRUE(x);
    EXPECT_EQ(order(), "A1 X2 C3 D4 ");
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(FINDICONBARITEM(bar, "B", 0), 0u);
    // Finding by name ignores case.
    EXPECT_EQ(FINDICONBARITEM(bar, "x", 0), x);
    // With item 0 the lookup goes by command 20 and returns X's order number.
    EXPECT_EQ(GETICONBARITEMPOSITION(bar, 0, 20), 2);
    EXPECT_EQ(GetDlgCtrlID(item(x)->window), 20);
    EXPECT_EQ(record(bar)->units, 4);
    // Between numbers.
    add_button(bar, "E", 5, 10);
    // F with number 7 goes between D4 and E10, although it is added after E.
    add_button(bar, "F", 6, 7);
    EXPECT_EQ(order(), "A1 X2 C3 D4 F7 E10 ");
}

// Two items share command 5009, and the one with the lower order number, 5, is found although it
// was added second. When a name is given as well, both must match, so None finds nothing.
TEST_F(ItemsTest, FindingByCommandTakesTheLowerOrderNumber) {
    add_button(bar, "Late", 5009, 7);
    uintptr_t early = add_button(bar, "Early", 5009, 5);
    EXPECT_EQ(FINDICONBARITEM(bar, nullptr, 5009), early);
    EXPECT_EQ(FINDICONBARITEM(bar, nullptr, 5010), 0u);
    EXPECT_EQ(FINDICONBARITEM(bar, "None", 5009), 0u);
}

TEST_F(ItemsTest, ComboBoxOperations) {
    uintptr_t c = add_combo(bar, "Files", 5195, 1);
    ASSERT_TRUE(c);
    HWND w = item(c)->window;
    EXPECT_EQ(record(bar)->units, 4);  // 100 pixels: four buttons
    EXPECT_EQ(GETICONBARSAMEWIDTH(bar), 1);
    // Each add returns 1, and the strings are addressed by command 5195 here and by the item
    // handle c further down.
    for (const char* t : {"ORDERS.QXF", "CUSTOMER.QXF", "STOCK.QXF"})
        EXPECT_EQ(SENDICONBARMESSAGE(bar, 0, 5195, QXIB_ADDSTRING, reinterpret_cast<LPARAM>(t)), 1);
    EXPECT_EQ(SendMessage(w, CB_GETCOUNT, 0, 0), 3);
    // A text that is not there changes nothing.
    EXPECT_EQ(SENDICONBARMESSAGE(bar, 0, 5195, QXIB_DELETESTRING, reinterpret_cast<LPARAM>("NOTES.QXF")), 1);
    EXPECT_EQ(SendMessage(w, CB_GETCOUNT, 0, 0), 3);
    // Selecting by the prefix CUST picks CUSTOMER.QXF.
    EXPECT_EQ(SENDICONBARMESSAGE(bar, c, 0, QXIB_SELECTSTRING, reinterpret_cast<LPARAM>("CUST")), 1);
    char buf[80] = "junk";
    // QXIB_GETSELECTED writes the selected text over buf and returns its length, 12 for
    // CUSTOMER.QXF.
    EXPECT_EQ(SENDICONBARMESSAGE(bar, 0, 5195, QXIB_GETSELECTED, reinterpret_cast<LPARAM>(buf)), 12);
    EXPECT_STREQ(buf, "CUSTOMER.QXF");
    EXPECT_EQ(GetFocus(), frame);  // the main window has the focus
    EXPECT_EQ(SENDICONBARMESSAGE(bar, 0, 5195, QXIB_DELETESTRING, reinterpret_cast<LPARAM>("STOCK.QXF")), 1);
    EXPECT_EQ(SendMessage(w, CB_GETCOUNT, 0, 0), 2);
    // The notify procedure is asked to fill the list, with the item's window.
    EXPECT_EQ(SENDICONBARMESSAGE(bar, 0, 5195, QXIB_FILL, 0), 1);
    // Exactly one QXIB_FILLLIST arrives, carrying the command 5195 as wParam.
    auto fill = notify_seen(QXIB_FILLLIST);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].window, w);
    EXPECT_EQ(fill[0].wp, 5195u);
    // No such item.
    EXPECT_EQ(SENDICONBARMESSAGE(bar, 0, 4444, QXIB_ADDSTRING, reinterpret_cast<LPARAM>("X")), 0);
    // The combo boxes of a bar share the bold shared font.
    EXPECT_NE(record(bar)->combo_font, nullptr);
    // The combo's answer to WM_GETFONT is the font held in the bar's record.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(w, WM_GETFONT, 0, 0)), record(bar)->combo_font);
}

// SELECTICONFROMGROUP takes the first and last command of a group and the command to select.
// Command 13 lies outside 10..12 and leaves the group as it was. Command 12 selects C and clears
// the others.
TEST_F(ItemsTest, SelectingFromAGroup) {
    uintptr_t a = add_button(bar, "A", 10, 1), b = add_button(bar, "B", 11, 2),
              c = add_button(bar, "C", 12, 3);
    SELECTICONBARITEM(b, 1);
    SELECTICONFROMGROUP(bar, 10, 12, 13);  // outside the group: nothing
    EXPECT_EQ(ISICONBARITEMSELECTED(a), 0);
    EXPECT_EQ(ISICONBARITEMSELECTED(b), 1);
    EXPECT_EQ(ISICONBARITEMSELECTED(c), 0);
    SELECTICONFROMGROUP(bar, 10, 12, 12);
    EXPECT_EQ(ISICONBARITEMSELECTED(a), 0);
    EXPECT_EQ(ISICONBARITEMSELECTED(b), 0);
    EXPECT_EQ(ISICONBARITEMSELECTED(c), 1);
    // The same command on every bar of the frame.
    uintptr_t other = make_bar(frame, "Other", ICONBAR_BOTTOM);
    uintptr_t a2 = add_button(other, "A", 10, 1);
    // Given the frame, one call selects command 10 on both bars, and a second disables it on both.
    // Disabling also disables each control window, and enabling one item enables its window again.
    SELECTICONBARITEMS(frame, 10, 1);
    EXPECT_EQ(ISICONBARITEMSELECTED(a), 1);
    EXPECT_EQ(ISICONBARITEMSELECTED(a2), 1);
    ENABLEICONBARITEMS(frame, 10, 0);
    EXPECT_EQ(ISICONBARITEMENABLED(a), 0);
    EXPECT_EQ(ISICONBARITEMENABLED(a2), 0);
    EXPECT_FALSE(IsWindowEnabled(item(a2)->window));
    ENABLEICONBARITEM(a, 1);
    EXPECT_EQ(ISICONBARITEMENABLED(a), 1);
    EXPECT_TRUE(IsWindowEnabled(item(a)->window));
}

// While the bar is hidden, selecting an item only sets that item's repaint mark; the untouched
// item keeps 0.
TEST_F(ItemsTest, ChangesToAHiddenBarWaitForARedraw) {
    uintptr_t a = add_button(bar, "A", 10, 1), b = add_button(bar, "B", 11, 2);
    ASSERT_TRUE(record(bar)->flags_b & IBB_HIDDEN);
    SELECTICONBARITEM(a, 1);
    EXPECT_EQ(item(a)->repaint, 1);
    EXPECT_EQ(item(b)->repaint, 0);
    SELECTICONBARITEM(a, 1);  // no change
    SHOWICONBAR(bar, 1);
    EXPECT_FALSE(record(bar)->flags_b & IBB_HIDDEN);
    // Once the bar is shown, REDRAWICONBAR clears the pending mark.
    REDRAWICONBAR(bar, 0);
    EXPECT_EQ(item(a)->repaint, 0);
    SELECTICONBARITEM(b, 1);  // shown: painted at once
    EXPECT_EQ(item(b)->repaint, 0);
    EXPECT_EQ(REDRAWICONBAR(bar, 1), 0);
}

// The item is given the bitmap name, the status text and help value 42. Each getter and setter
// below is called by handle or by command 5009. Each returns 1 when the item is found and 0 when
// no item has the command.
TEST_F(ItemsTest, ValuesByHandleOrCommand) {
    const char* status = "Open a database file;Open File";
    uintptr_t i =
        ADDICONBARITEM(bar, "Open", 5009, 1, nullptr, 0, 0, MAKELONG(22, 30), 15456,
                       reinterpret_cast<uintptr_t>("OpenFile"), reinterpret_cast<uintptr_t>(status), 42);
    ASSERT_TRUE(i);
    uintptr_t v = 0;
    EXPECT_EQ(GETICONBARITEMSTATUS(bar, 0, 5009, &v), 1);
    // A status of 0x10000 or more is read below as text, and the stored copy has a different
    // address from the caller's string. A status can also be a plain number, as 5009 shows further
    // down.
    ASSERT_GE(v, 0x10000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(v), status);
    EXPECT_NE(reinterpret_cast<const char*>(v), status);  // a copy
    EXPECT_EQ(GETICONBARITEMPROC(bar, i, 0, &v), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(v), "OpenFile");
    // A null out pointer is accepted, and the call still returns 1.
    EXPECT_EQ(GETICONBARITEMPROC(bar, i, 0, nullptr), 1);
    uint32_t help = 0;
    EXPECT_EQ(GETICONBARITEMHELP(bar, 0, 5009, &help), 1);
    EXPECT_EQ(help, 42u);
    EXPECT_EQ(SETICONBARITEMHELP(bar, 0, 5009, 43), 1);
    GETICONBARITEMHELP(bar, i, 0, &help);
    EXPECT_EQ(help, 43u);
    EXPECT_EQ(SETICONBARITEMSTATUS(bar, i, 0, 5009), 1);
    GETICONBARITEMSTATUS(bar, i, 0, &v);
    EXPECT_EQ(v, 5009u);
    EXPECT_EQ(SETICONBARITEMBITMAP(bar, 0, 5009, reinterpret_cast<uintptr_t>("OpenFile")), 1);
    GETICONBARITEMBITMAP(bar, 0, 5009, &v);
    EXPECT_STREQ(reinterpret_cast<const char*>(v), "OpenFile");
    const char* name = nullptr;
    EXPECT_EQ(GETICONBARITEMNAME(bar, 0, 5009, &name), 1);
    EXPECT_STREQ(name, "Open");
    uint16_t id = 99;
    EXPECT_EQ(GETICONBARITEMID(bar, i, &id), 1);
    EXPECT_EQ(id, 5009);
    // With item 0 and no command, the call still returns 1 and writes 0 to id.
    EXPECT_EQ(GETICONBARITEMID(bar, 0, &id), 1);
    EXPECT_EQ(id, 0);
    // No such item.
    EXPECT_EQ(GETICONBARITEMHELP(bar, 0, 7777, &help), 0);
    EXPECT_EQ(SETICONBARITEMPROC(bar, 0, 7777, 5), 0);
    EXPECT_EQ(GETICONBARITEMPOSITION(bar, 0, 7777), 0);
}

// A is made with help value 9. Once A is removed, REMOVEICONBARITEM returns 0 and the bar counts
// one unit. Every later call with A's handle returns 0 and leaves its out parameters as they were,
// so id stays 99. Removing A a second time also returns 0.
TEST_F(ItemsTest, HandlesOfRemovedItemsAreRefused) {
    uintptr_t a = add_button(bar, "A", 1, 1, 0, 9);
    add_button(bar, "B", 2, 2);
    EXPECT_EQ(REMOVEICONBARITEM(a), 0);
    EXPECT_EQ(record(bar)->units, 1);
    EXPECT_EQ(ISICONBARITEMENABLED(a), 0);
    EXPECT_EQ(ENABLEICONBARITEM(a, 0), 0);
    uint32_t help = 0;
    EXPECT_EQ(GETICONBARITEMHELP(bar, a, 0, &help), 0);
    uint16_t id = 99;
    EXPECT_EQ(GETICONBARITEMID(bar, a, &id), 0);
    EXPECT_EQ(id, 99);
    EXPECT_EQ(SENDICONBARITEMMESSAGE(a, WM_ENABLE, 0, 0), 0);
    EXPECT_EQ(REMOVEICONBARITEM(a), 0);
    // CLEARICONBAR empties the list, sets the units to zero and leaves the bar with no child
    // window.
    CLEARICONBAR(bar);
    EXPECT_EQ(record(bar)->items.count, 0u);
    EXPECT_EQ(record(bar)->units, 0);
    EXPECT_EQ(GetWindow(window_of(bar), GW_CHILD), nullptr);
}

// Any window class can be an item. The edit control gets style WS_BORDER and three units, and
// ISICONBARBUTTON does not count it as a button.
TEST_F(ItemsTest, ControlsOfAnyClass) {
    uintptr_t e =
        ADDICONBARITEM(bar, "Edit", 300, 1, "edit", WS_BORDER, MAKELONG(0, 0), MAKELONG(20, 61), 0, 0, 0, 0);
    ASSERT_TRUE(e);
    char cls[16] = {};
    GetClassName(item(e)->window, cls, sizeof cls);
    EXPECT_STREQ(cls, "EDIT");
    EXPECT_EQ(item(e)->units, 3);
    EXPECT_TRUE(GetWindowLong(item(e)->window, GWL_STYLE) & WS_BORDER);
    EXPECT_EQ(ISICONBARBUTTON(bar, item(e)->window), 0);
    // "button" in any case is a picture button.
    uintptr_t b = ADDICONBARITEM(bar, "Pic", 301, 2, "BUTTON", 0, 0, MAKELONG(22, 30), 15456, 0, 0, 0);
    // BUTTON stores no class name and makes a picture button.
    EXPECT_EQ(item(b)->class_name, nullptr);
    EXPECT_EQ(ISICONBARBUTTON(bar, item(b)->window), 1);
    // ISICONBARWINDOW accepts the bar's own window but not an item's control.
    EXPECT_EQ(ISICONBARWINDOW(bar, window_of(bar)), 1);
    EXPECT_EQ(ISICONBARWINDOW(bar, item(b)->window), 0);
    // A class that does not exist makes no item.
    EXPECT_EQ(ADDICONBARITEM(bar, "None", 302, 3, "NoSuchClass", 0, 0, MAKELONG(20, 20), 0, 0, 0, 0), 0u);
    // A failed create adds nothing, so the bar still holds two items.
    EXPECT_EQ(record(bar)->items.count, 2u);
}

}  // namespace
