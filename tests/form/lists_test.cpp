// List and combo properties and their drawing: flags, columns, items,
// sorting, selection bookkeeping, rows and the scroll bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qx/form.h"
#include "qxplat/user.h"
#include "render_host.h"

using namespace formtest;
using namespace qxplat;

namespace {

// Counts pixels in the inclusive rectangle that equal the button face colour at the time of the
// call, so after SetSysColors it looks for the new colour.
int count_face(const qxtest::Canvas& c, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) n += c.px().at(x, y) == GetSysColor(COLOR_BTNFACE);
    return n;
}

class Lists : public RenderTest {
protected:
    // A string list of texts in the test's heap.
    LISTHEAD* texts(std::initializer_list<const char*> v) {
        // Each node has room for a 256-byte key. Every list is kept in lists_ and freed only in
        // TearDown.
        LISTHEAD* l = nullptr;
        EXPECT_EQ(LISTCREATE(&l, sizeof(LISTNODE) + 256, LIST_KEYED, heap), 0);
        for (const char* t : v) {
            LISTNODE* n = nullptr;
            LISTADDNODE(l, t, l->last, &n);
        }
        lists_.push_back(l);
        return l;
    }
    // The text goes in its own list, whose first node is passed. Position 0 appends and 1 inserts
    // at the front.
    uint16_t add_item(FORMHEAD* o, const char* t, int16_t pos = -1) { return ADDOBJITEM(o, texts({t})->first, pos); }
    std::vector<std::string> items(FORMHEAD* o) {
        uint16_t n = 0;
        GETOBJITEMCOUNT(o, &n);
        std::vector<std::string> v;
        for (uint16_t i = 1; i <= n; ++i) {
            char buf[256];
            GETOBJCOLUMNTEXT(o, i, 1, buf, 255);
            v.push_back(buf);
        }
        return v;
    }
    // Each call asks for the next selected position after the one given, starting from 0. The walk
    // ends when the low 16 bits are 0.
    std::vector<uint16_t> selection(FORMHEAD* o) {
        std::vector<uint16_t> v;
        uint32_t at = 0;
        for (uint16_t after = 0; GETOBJCURSEL(o, &at, after) == 0 && (at & 0xFFFF); after = uint16_t(at)) v.push_back(uint16_t(at));
        return v;
    }
    void TearDown() override {
        for (LISTHEAD* l : lists_) LISTFREE(l);
        RenderTest::TearDown();
    }
    std::vector<LISTHEAD*> lists_;
};

TEST_F(Lists, FlagsKeepOneSource) {
    DATAOBJECT* l = data(FT_LIST, 100, 100, 2000, 1000);
    uint16_t f = 0;
    // Of the bits 0x2000, 0x4000 and 0x8000 the lowest given is kept and the others cleared,
    // 0x2000 standing in when none is given: 0x6000 reads back as 0x2000 and 0xC000 as 0x4000.
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 0x2000}, {0x6000, 0x2000}, {0xC000, 0x4000}, {0x8002, 0x8002}};
    for (auto [in, out] : cases) {
        ASSERT_EQ(SETOBJLISTFLAGS(l, in), 0);
        GETOBJLISTFLAGS(l, &f);
        EXPECT_EQ(f, out) << in;
    }
    DATAOBJECT* c = data(FT_COMBO, 100, 1500, 2000, 1000);
    SETOBJLISTFLAGS(c, 0x2002);
    GETOBJLISTFLAGS(c, &f);
    EXPECT_EQ(f, 0x2000);  // a combo has no multiple selection
    FORMOBJECT* r = add(FT_RECTANGLE, 0, 0, 10, 10);
    // A rectangle gives 246 and a null object 41.
    EXPECT_EQ(SETOBJLISTFLAGS(r, 0), 246);
    EXPECT_EQ(SETOBJLISTFLAGS(nullptr, 0), 41);
}

TEST_F(Lists, ASingleColumnIsAsWideAsTheListUpTo8000) {
    DATAOBJECT* narrow = data(FT_LIST, 0, 0, 3001, 1000);
    DATAOBJECT* wide = data(FT_LIST, 0, 1500, 9000, 1000);
    uint16_t w = 0;
    GETOBJCOLWIDTH(ctx, narrow, 1, &w);
    EXPECT_EQ(w, 3001);
    GETOBJCOLWIDTH(ctx, wide, 1, &w);
    EXPECT_EQ(w, 8000);
    // Widths are capped at 8000: a 9000-wide list reports a column of 8000, and setting 8001 gives
    // 27.
    EXPECT_EQ(SETOBJCOLWIDTH(ctx, wide, 1, 8001), 27);
}

TEST_F(Lists, ColumnsGrowWithHeadingsAndFlags) {
    DATAOBJECT* l = data(FT_LIST, 0, 0, 3000, 1000);
    SETOBJLISTFLAGS(l, 0x2004);
    ASSERT_EQ(SETOBJLISTCOLS(l, 2), 0);
    ASSERT_EQ(SETOBJHEADING(l, 1, "One", 0), 0);
    // Growing from 2 to 4 columns keeps heading 1. New columns get an empty heading and a width of
    // 1000.
    ASSERT_EQ(SETOBJLISTCOLS(l, 4), 0);
    char buf[256];
    ASSERT_EQ(GETOBJHEADING(l, 1, buf, 255), 0);
    EXPECT_STREQ(buf, "One");
    ASSERT_EQ(GETOBJHEADING(l, 4, buf, 255), 0);
    EXPECT_STREQ(buf, "");
    uint16_t w = 0;
    GETOBJCOLWIDTH(ctx, l, 3, &w);
    EXPECT_EQ(w, 1000);
    SETOBJCOLFLAGS(l, 2, 0x09);
    uint16_t f = 0;
    GETOBJCOLFLAGS(l, 2, &f);
    EXPECT_EQ(f, 9);
}

TEST_F(Lists, SortedItemsStayInOrderAndPositionsCountFromOne) {
    DATAOBJECT* s = data(FT_LIST, 0, 0, 3000, 1000);
    SETOBJLISTFLAGS(s, 0x2001);
    for (const char* t : {"b", "a", "c"}) ASSERT_EQ(add_item(s, t), 0);
    EXPECT_EQ(items(s), (std::vector<std::string>{"a", "b", "c"}));
    DATAOBJECT* u = data(FT_LIST, 0, 1500, 3000, 1000);
    for (const char* t : {"b", "a", "c"}) ASSERT_EQ(add_item(u, t), 0);
    EXPECT_EQ(items(u), (std::vector<std::string>{"b", "a", "c"}));
    // Position 1 inserts at the front, ahead of the earlier items.
    ASSERT_EQ(add_item(u, "first", 1), 0);
    ASSERT_EQ(add_item(u, "end", 0), 0);  // position 0: the end, texts and row alike
    EXPECT_EQ(items(u), (std::vector<std::string>{"first", "b", "a", "c", "end"}));
    LISTHEAD* all = nullptr;
    // The items are copied into a new list on the heap, freed by the test.
    ASSERT_EQ(GETOBJITEMS(u, &all, heap), 0);
    ASSERT_NE(all, nullptr);
    EXPECT_STREQ(list_node_key(all->first), "first");
    EXPECT_STREQ(list_node_key(all->last), "end");
    LISTFREE(all);
}

TEST_F(Lists, RemovingItemsRenumbersTheSelection) {
    DATAOBJECT* l = data(FT_LIST, 0, 0, 3000, 1000);
    SETOBJLISTFLAGS(l, 0x2002);
    for (const char* t : {"1", "2", "3", "4", "5"}) add_item(l, t);
    for (uint16_t i : {1, 3, 4}) ASSERT_EQ(SELECTOBJITEM(l, nullptr, i), 0);
    EXPECT_EQ(selection(l), (std::vector<uint16_t>{1, 3, 4}));
    // Item 2 was not selected, so removing it shifts the selected 3 and 4 down to 2 and 3.
    ASSERT_EQ(DROPOBJITEM(l, 2), 0);
    EXPECT_EQ(selection(l), (std::vector<uint16_t>{1, 2, 3}));
    // A selected item taken out leaves the selection: no phantom entry.
    ASSERT_EQ(DROPOBJITEM(l, 2), 0);
    EXPECT_EQ(selection(l), (std::vector<uint16_t>{1, 2}));
    uint16_t n = 0;
    GETOBJSELCOUNT(l, &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(DROPOBJITEM(l, 9), 41);
    // The items left are 1, 4 and 5, and -1 removes the last of them, 5. Position 9 is out of
    // range and gives 41.
    ASSERT_EQ(DROPOBJITEM(l, -1), 0);
    EXPECT_EQ(items(l), (std::vector<std::string>{"1", "4"}));
}

TEST_F(Lists, TextsSelectTheirItemsAndComboTextFollows) {
    DATAOBJECT* c = data(FT_COMBO, 0, 0, 3000, 1000);
    for (const char* t : {"apple", "pear"}) add_item(c, t);
    // With combo type 2, a text that matches an item selects it, here pear at position 2. A text
    // that matches nothing clears the selection and is kept as the combo's text.
    ASSERT_EQ(SETCOMBOTYPE(c, 2), 0);
    ASSERT_EQ(SETCOMBOTEXT(c, "pear", 0), 0);
    uint32_t sel = 0;
    GETOBJCURSEL(c, &sel, 0);
    EXPECT_EQ(sel, 2u);
    ASSERT_EQ(SETCOMBOTEXT(c, "plum", 0), 0);
    GETOBJCURSEL(c, &sel, 0);
    EXPECT_EQ(sel, 0u);
    char buf[256];
    GETCOMBOTEXT(c, buf, 255);
    EXPECT_STREQ(buf, "plum");
    ASSERT_EQ(SETCOMBOTYPE(c, 4), 0);
    // Combo type 4 refuses a text with 41.
    EXPECT_EQ(SETCOMBOTEXT(c, "x", 0), 41);
    uint16_t yes = 0;
    // Selecting by text picks the matching item, apple at position 1, which then reads back as
    // selected, 1000.
    SELECTOBJITEM(c, "apple", 0);
    ISOBJITEMSELECTED(c, 1, &yes);
    EXPECT_EQ(yes, 1000);
}

TEST_F(Lists, TenItemsInFourRowsShowABarFourDoNot) {
    auto make = [&](int16_t x, int n) {
        DATAOBJECT* l = data(FT_LIST, x, 100, 1500, 1000);
        l->dmode = 0x0001;
        l->listext->visible_rows = 4;
        for (int i = 0; i < n; ++i) add_item(l, std::to_string(i).c_str());
        // Set again after the items are in, so that the drawing sees 4 rows whatever adding them
        // did.
        l->listext->visible_rows = 4;
        return l;
    };
    DATAOBJECT* ten = make(100, 10);
    DATAOBJECT* four = make(2000, 4);
    draw.answers[ten] = {nullptr, 0, 0x0004, 0};
    draw.answers[four] = {nullptr, 0, 0x0004, 0};
    qxtest::Canvas c(576, 384);
    ASSERT_EQ(render(c), 0);
    // The arrow strip's face colour appears only where a bar is drawn.
    int aw = GetSystemMetrics(SM_CXVSCROLL);
    auto bar_pixels = [&](DATAOBJECT* l) {
        // Rectangle units are turned into pixels at 96 per 1000: a right edge of 1599 maps to 1599
        // * 96 / 1000 = 153. The strip tested is one scroll-bar width wide at the right edge and
        // 31 pixels tall from the top.
        int right = int(l->rect.right * 96 / 1000);
        return count_face(c, right - aw + 1, int(l->rect.top * 96 / 1000), right, int(l->rect.top * 96 / 1000) + 30);
    };
    EXPECT_GT(bar_pixels(ten), 0);
    EXPECT_EQ(bar_pixels(four), 0);
}

// The arrow strip is made when a bar is first drawn, in the colours of that
// moment; a colour change rebuilds it, and going back draws the first bar again.
TEST_F(Lists, TheArrowStripFollowsTheSystemColours) {
    DATAOBJECT* l = data(FT_LIST, 100, 100, 1500, 1000);
    l->dmode = 0x0001;
    for (int i = 0; i < 10; ++i) add_item(l, std::to_string(i).c_str());
    l->listext->visible_rows = 4;
    draw.answers[l] = {nullptr, 0, 0x0004, 0};
    auto pixels = [&] {
        qxtest::Canvas c(300, 200);
        EXPECT_EQ(render(c), 0);
        return c.px().px;
    };
    const auto first = pixels();
    const int face = COLOR_BTNFACE;
    const COLORREF was = GetSysColor(face), other = RGB(10, 200, 30);
    SetSysColors(1, &face, &other);
    // SetSysColors alone changes nothing, because the strip built by the first render is reused.
    // Only after QXFORMSYSCOLOUR does the new colour appear in the pixels.
    EXPECT_EQ(pixels(), first);  // drawn from the strip already made
    EXPECT_EQ(QXFORMSYSCOLOUR(), 0);
    const auto changed = pixels();
    EXPECT_NE(changed, first);
    EXPECT_NE(std::find(changed.begin(), changed.end(), other), changed.end());
    // Putting back the first colour and rebuilding restores the first picture exactly, and leaves
    // the system colours as they were for later tests.
    SetSysColors(1, &face, &was);
    EXPECT_EQ(QXFORMSYSCOLOUR(), 0);
    EXPECT_EQ(pixels(), first);
}

TEST_F(Lists, GoldenListsAndCombos) {
    DATAOBJECT* sample = data(FT_LIST, 100, 100, 1800, 1200);
    sample->dmode = 0x0001;
    // This list has no items of its own; in design view it is drawn with sample rows.
    draw.answers[sample] = {nullptr, 0, 0x0008, 0};  // design view: sample rows
    DATAOBJECT* l = data(FT_LIST, 2100, 100, 1800, 1200);
    l->dmode = 0x0001;
    SETOBJLISTFLAGS(l, 0x2006);
    SETOBJLISTCOLS(l, 2);
    SETOBJHEADINGS(l, texts({"Name", "Qty"}));
    SETOBJCOLFLAGS(l, 2, 0x10);
    const uint16_t widths[2] = {1100, 450};
    SETOBJCOLWIDTHS(ctx, l, widths);
    for (int i = 1; i <= 8; ++i) {
        std::string a = "Item " + std::to_string(i), b = std::to_string(i * 10);
        LISTHEAD* t = texts({a.c_str(), b.c_str()});
        ADDOBJITEM(l, t->first, -1);
    }
    SELECTOBJITEM(l, nullptr, 2);
    SELECTOBJITEM(l, nullptr, 3);
    // Items 2 and 3 are selected while 3 is made the current row.
    l->current = 3;
    draw.answers[l] = {nullptr, 0, 0x0204, 0};
    DATAOBJECT* c = data(FT_COMBO, 4100, 100, 1800, 1200);
    c->dmode = 0x0001;
    SETCOMBOTYPE(c, 0x8002);
    for (const char* t : {"red", "green", "blue"}) add_item(c, t);
    SETCOMBOTEXT(c, "green", 0);
    draw.answers[c] = {nullptr, 0, 0x0204, 0};
    qxtest::Canvas canvas(576, 384);
    ASSERT_EQ(render(canvas), 0);
    // Compares the canvas with the stored lists.png image.
    golden(canvas, "lists.png");
}

}  // namespace
