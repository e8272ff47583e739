// Selection, hit testing and redraw areas.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

class Select : public FormTest {};

// Selecting b reports b's rectangle in changed. Selecting b a second time returns a different code
// and leaves the page's selection byte for byte as it was with a alone.
TEST_F(Select, ToggleTwiceRestoresTheSelectionRectangle) {
    FORMOBJECT* a = add(FT_RECTANGLE, 100, 100, 100, 100);
    FORMOBJECT* b = add(FT_RECTANGLE, 500, 500, 100, 100);
    SELECTOBJ(page, a, nullptr);
    FORMRECT before = page->selection;
    FORMRECT changed;
    EXPECT_EQ(SELECTOBJ(page, b, &changed), 1000);
    EXPECT_EQ(changed.left, 500);
    EXPECT_EQ(SELECTOBJ(page, b, nullptr), 1002);
    EXPECT_EQ(0, memcmp(&before, &page->selection, sizeof before));
    FORMRECT r;
    GETSELECTRECT(ctx, page, &r);
    // Rectangles include their last unit, so a at 100 with a width of 100 ends at 199.
    EXPECT_EQ(r.right, 199);
    DESELECTALL(page);
    EXPECT_EQ(GETSELECTRECT(ctx, page, &r), 1001);
}

TEST_F(Select, RectangleSelectionToggles) {
    FORMOBJECT* a = add(FT_RECTANGLE, 100, 100, 100, 100);
    FORMOBJECT* b = add(FT_RECTANGLE, 500, 500, 100, 100);
    add(FT_RECTANGLE, 5000, 5000, 100, 100);
    SELECTOBJ(page, a, nullptr);
    FORMRECT area{0, 0, 1000, 1000}, out;
    // The area covers a and b but not the object at 5000. Each covered object is toggled, so a,
    // which was selected, flips to 1002 and b flips to 1000.
    EXPECT_EQ(SELECTALLOBJECTS(ctx, page, &area, &out, 0xFFFF), 0);
    EXPECT_EQ(GETOBJSELECT(a), 1002);
    EXPECT_EQ(GETOBJSELECT(b), 1000);
    EXPECT_EQ(out.left, 100);
    // The reported extent runs from a's left, 100, to b's right, 500+100-1 = 599.
    EXPECT_EQ(out.right, 599);
    FORMRECT none{9000, 9000, 9100, 9100};
    EXPECT_EQ(SELECTALLOBJECTS(ctx, page, &none, &out, 0xFFFF), 1001);
    // When nothing is hit, the extent comes back with its left at 32001.
    EXPECT_EQ(out.left, 32001);
    // With no area, the type filter alone decides. The page holds no ellipse, so the result is the
    // same as for an empty area.
    EXPECT_EQ(SELECTALLOBJECTS(ctx, page, nullptr, &out, FT_ELLIPSE), 1001);
}

TEST_F(Select, FindObjPrefersTheTopmost) {
    FORMOBJECT* back = add(FT_RECTANGLE, 100, 100, 1000, 1000);
    FORMOBJECT* front = add(FT_RECTANGLE, 500, 500, 1000, 1000);
    // front was added later, so it is found first where both objects overlap. A start object makes
    // the search continue below that object.
    EXPECT_EQ(FINDOBJ(ctx, page, 700, 700, 0xFFFF, nullptr, 0), front);
    EXPECT_EQ(FINDOBJ(ctx, page, 700, 700, 0xFFFF, nullptr, 0x01), back);
    EXPECT_EQ(FINDOBJ(ctx, page, 700, 700, 0xFFFF, front, 0), back);
    EXPECT_EQ(FINDOBJ(ctx, page, 700, 700, 0xFFFF, front, 0x10), front);
    EXPECT_EQ(FINDOBJ(ctx, page, 200, 200, 0xFFFF, front, 0x10), nullptr);
    EXPECT_EQ(FINDOBJ(ctx, page, 0, 0, 0xEFFF, nullptr, 0), front);
    EXPECT_EQ(FINDOBJ(ctx, page, 500, 500, 0xFFFF, nullptr, 0x02), front);
    // With flag 0x02 the point must be exactly front's corner, 500,500. One unit to the right
    // finds nothing.
    EXPECT_EQ(FINDOBJ(ctx, page, 501, 500, 0xFFFF, nullptr, 0x02), nullptr);
    EXPECT_EQ(FINDOBJ(ctx, page, 700, 700, FT_ELLIPSE, nullptr, 0), nullptr);
}

// A case is a pen width, the vertical offset from the horizontal line, and whether the point
// should still hit.
struct LineCase {
    int16_t width;
    int16_t distance;
    bool hit;
};

// With width 0, an offset of 20 or -24 hits and 30 misses. Width 2 behaves the same as 0. Width 10
// still hits at 40 but misses at 60.
TEST_F(Select, LineToleranceFollowsItsWidth) {
    const LineCase cases[] = {{0, 20, true}, {0, 30, false}, {0, -24, true}, {10, 40, true}, {10, 60, false},
                              {2, 20, true}, {2, 30, false}};
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " distance " << c.distance);
        SETFORMLINE(ctx, nullptr, uint16_t(c.width));
        // For a line, the last two arguments are its second point, so this is the horizontal
        // segment from 1000 to 3000 at y 1000.
        FORMOBJECT* line = add(FT_LINE, 1000, 1000, 3000, 1000);
        EXPECT_EQ(FINDOBJ(ctx, page, 2000, int16_t(1000 + c.distance), FT_LINE, nullptr, 0) == line, c.hit);
        DROPOBJECT(ctx, line);
    }
    // A steep line measures along its longer axis.
    SETFORMLINE(ctx, nullptr, 0);
    FORMOBJECT* steep = add(FT_LINE, 1000, 1000, 1200, 3000);
    EXPECT_EQ(FINDOBJ(ctx, page, 1100, 2000, 0xFFFF, nullptr, 0), steep);
    // The steep line ends at y 3000, so a point 100 beyond its end misses, although it is within
    // the line's tolerance sideways.
    EXPECT_EQ(FINDOBJ(ctx, page, 1100, 3100, 0xFFFF, nullptr, 0), nullptr);
}

TEST_F(Select, EllipseCornersAndHiddenObjects) {
    FORMOBJECT* e = add(FT_ELLIPSE, 1000, 1000, 2000, 2000);
    EXPECT_EQ(FINDOBJ(ctx, page, 2000, 2000, 0xFFFF, nullptr, 0), e);
    // The ellipse spans 1000 to 2999. Its centre hits, but a point inside the corner of its
    // bounding box and outside the curve does not.
    EXPECT_EQ(FINDOBJ(ctx, page, 1050, 1050, 0xFFFF, nullptr, 0), nullptr);
    FORMOBJECT* hidden = add(FT_RECTANGLE, 5000, 5000, 100, 100);
    hidden->dmode |= 0x0400;
    EXPECT_EQ(FINDOBJ(ctx, page, 5050, 5050, 0xFFFF, nullptr, 0), nullptr);
    // A hidden object is passed over unless the search is given flag 0x04.
    EXPECT_EQ(FINDOBJ(ctx, page, 5050, 5050, 0xFFFF, nullptr, 0x04), hidden);
}

TEST_F(Select, HandleRectangles) {
    FORMOBJECT* line = add(FT_LINE, 500, 100, 100, 300);
    SELECTOBJ(page, line, nullptr);
    FORMRECT r;
    EXPECT_EQ(GETSELHANDLERECT(ctx, page, &r), 1003);
    // A line's handle rectangle keeps its two points in order, so left is 500 and right is 100
    // rather than sorted.
    EXPECT_EQ(r.left, 500);
    EXPECT_EQ(r.right, 100);
    FORMOBJECT* e = add(FT_ELLIPSE, 0, 0, 100, 100);
    select_only({e});
    EXPECT_EQ(GETSELHANDLERECT(ctx, page, &r), 1004);
    select_only({e, line});
    // With more than one object selected the call returns 0, and the rectangle starts at the
    // ellipse's left, 0.
    EXPECT_EQ(GETSELHANDLERECT(ctx, page, &r), 0);
    EXPECT_EQ(r.left, 0);
}

// grow widens the area on both the left and the bottom. extra lengthens only the bottom.
struct AreaCase {
    uint16_t type;
    uint16_t dmode;
    uint8_t line_width;
    int grow, extra;
};

TEST_F(Select, RedrawAreasByKindAndOptions) {
    const AreaCase cases[] = {
        {FT_COMMAND, 0x0200, 0, 25, 0}, {FT_COMMAND, 0x0000, 0, 0, 0},  {FT_RECTANGLE, 0x0004, 0, 0, 0},
        {FT_TEXTBOX, 0x0040, 0, 25, 0}, {FT_TEXTBOX, 0x0200, 0, 0, 0},  {FT_LINE, 0x0000, 2, 25, 0},
        {FT_LINE, 0x0000, 0, 0, 0},     {FT_CHECK, 0x0020, 0, 0, 100},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " options " << c.dmode);
        SETFORMLINE(ctx, nullptr, c.line_width);
        bool line = c.type == FT_LINE;  // a line takes its second point
        // Every case covers 1000 to 1499 on both axes. A line reaches that through its second
        // point, and any other type through a size of 500.
        FORMOBJECT* o = add(c.type, 1000, 1000, line ? 1499 : 500, line ? 1499 : 500);
        o->dmode = c.dmode;
        // The redraw area is cleared before each case, so it holds only that case's object.
        SETDIRTYRECT(ctx, page, nullptr);
        MAKEDIRTY(o, 0);
        FORMRECT d;
        ASSERT_EQ(GETDIRTYRECT(ctx, page, &d, 1), 0);
        EXPECT_EQ(d.left, 1000 - c.grow);
        EXPECT_EQ(d.bottom, 1499 + c.grow + c.extra);
        DROPOBJECT(ctx, o);
    }
    SETDIRTYRECT(ctx, page, nullptr);
    FORMRECT d;
    // Right after a reset, GETDIRTYRECT gives the same answer as when nothing has been marked.
    EXPECT_EQ(GETDIRTYRECT(ctx, page, &d, 0), 1001);
    // Only the left and right are checked after a partial rectangle with -1 entries: they take 10
    // and 20.
    int16_t part[4] = {10, -1, 20, -1};
    SETDIRTYRECT(ctx, page, part);
    EXPECT_EQ(page->redraw.left, 10);
    EXPECT_EQ(page->redraw.right, 20);
}

}  // namespace
