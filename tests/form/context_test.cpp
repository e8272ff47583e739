// Form contexts: defaults, unit conversions and the request encodings.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

// One conversion row: mode, resolution and an input value, with the expected start (from UNITTOX,
// UNITTOY and the rectangle's left), the rectangle's right end, and XTOUNIT's result.
struct Conv {
    uint16_t mode, ppi;
    uint16_t value;
    uint16_t start, end, out;
};

class Context : public ::testing::Test {
protected:
    void SetUp() override {
        // The context is allocated from this zero-filled subheap, so TearDown releases the context
        // before destroying the heap.
        ASSERT_EQ(SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL), 0);
        ctx = GETFORMCONTEXT(nullptr, heap);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override {
        RELEASEFORMCONTEXT(ctx);
        SUBHEAPDESTROY(heap);
    }
    SUBHEAP heap = 0;
    FORMCONTEXT* ctx = nullptr;
};

TEST_F(Context, NewContextHasTheDefaults) {
    uint16_t w = 0;
    EXPECT_EQ(GETFORMDMODE(ctx) & 0x3, 0x1u);  // option 0x0001 on
    EXPECT_EQ(ctx->dmode, 0x0001);
    EXPECT_EQ(GETFORMTEXTATTR(ctx), 0x006A);
    GETFORMUNITS(ctx, &w);
    EXPECT_EQ(w, 1);
    GETFORMSTEP(ctx, &w);
    EXPECT_EQ(w, 3);
    GETFORMPEN(ctx, &w);
    EXPECT_EQ(w, 1);
    GETFORMPAPER(ctx, &w);
    EXPECT_EQ(w, 0);
    GETFORMOUTLINE(ctx, &w);
    EXPECT_EQ(w, 2);
    GETFORMLINE(ctx, &w);
    EXPECT_EQ(w, 1);
    uint16_t size = 0;
    GETFORMFONT(ctx, nullptr, &size);
    EXPECT_EQ(size, 10);
    uint16_t x = 0, y = 0;
    GETFORMASPECT(ctx, &x, &y);
    EXPECT_EQ(x, 96);  // the headless display
    EXPECT_EQ(y, 96);
    // Without a template or a heap, no context is made.
    EXPECT_EQ(GETFORMCONTEXT(nullptr, 0), nullptr);
}

TEST_F(Context, TemplateCopyKeepsProceduresAndValues) {
    SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&Host::notify), 3);
    SETFORMPEN(ctx, nullptr, 7);
    // ctx serves as the template: the copy takes its callbacks and pen, and a slot never set stays
    // null.
    FORMCONTEXT* copy = GETFORMCONTEXT(ctx, heap);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GETFORMCALLBACK(copy, 3), reinterpret_cast<FORMPROC>(&Host::notify));
    EXPECT_EQ(copy->pen, 7);
    EXPECT_EQ(GETFORMCALLBACK(copy, 5), nullptr);
    // Slot 0 is refused with 246.
    EXPECT_EQ(SETFORMCALLBACK(copy, nullptr, 0), 246);
    RELEASEFORMCONTEXT(copy);
}

TEST_F(Context, ConversionsRoundAsDocumented) {
    const Conv cases[] = {
        {2, 96, 1, 11, 20, 0},       // a pixel at 96 ppi
        {2, 96, 20, 209, 218, 1},    // 20 units are 1 pixel outward
        {4, 96, 10, 394, 433, 0},    // 10 mm
        {4, 96, 394, 15512, 15551, 10},
        {3, 96, 2, 2000, 2999, 0},
        {1, 96, 123, 123, 123, 123},
    };
    for (const Conv& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
        SETFORMUNITS(ctx, c.mode);
        SETFORMASPECT(ctx, c.ppi, c.ppi);
        EXPECT_EQ(UNITTOX(ctx, c.value), c.start);
        EXPECT_EQ(UNITTOY(ctx, c.value), c.start);
        FORMRECT in{c.value, c.value, c.value, c.value}, out;
        UNITTORECT(ctx, &in, &out);
        EXPECT_EQ(out.left, c.start);
        EXPECT_EQ(out.right, c.end);
        // XTOUNIT goes the other way: 20 gives 1 in mode 2, 394 gives 10 in mode 4, 2 gives 0 in
        // mode 3, and mode 1 leaves values unchanged.
        EXPECT_EQ(XTOUNIT(ctx, c.value), c.out);
        // Converted in and out, a rectangle comes back unchanged.
        FORMRECT back;
        RECTTOUNIT(ctx, &out, &back);
        EXPECT_EQ(back.left, c.value);
        EXPECT_EQ(back.right, c.value);
    }
}

TEST_F(Context, ZeroConvertsToZeroButRectanglesEndAtTheLastUnit) {
    for (uint16_t mode = 1; mode <= 4; ++mode) {
        SETFORMUNITS(ctx, mode);
        EXPECT_EQ(UNITTOX(ctx, 0), 0);
        EXPECT_EQ(XTOUNIT(ctx, 0), 0);
    }
    FORMRECT zero{0, 0, 0, 0}, out;
    SETFORMUNITS(ctx, 3);
    UNITTORECT(ctx, &zero, &out);
    // A zero rectangle still covers its first step: the right end is 999 in mode 3 and the bottom
    // is 10 in mode 2. A null context converts to 0.
    EXPECT_EQ(out.right, 999);
    SETFORMUNITS(ctx, 2);
    UNITTORECT(ctx, &zero, &out);
    EXPECT_EQ(out.bottom, 10);
    EXPECT_EQ(XTOUNIT(nullptr, 5), 0);
}

TEST_F(Context, ResolutionZeroIsRefusedAndLargeOnesCapped) {
    // A refused resolution leaves the previous 96 in place, so mode 2 still turns 1 into 11.
    EXPECT_EQ(SETFORMASPECT(ctx, 0, 96), 41);
    EXPECT_EQ(SETFORMASPECT(ctx, 96, 0), 41);
    uint16_t x, y;
    GETFORMASPECT(ctx, &x, &y);
    EXPECT_EQ(x, 96);
    SETFORMUNITS(ctx, 2);
    EXPECT_EQ(UNITTOX(ctx, 1), 11);
    EXPECT_EQ(SETFORMASPECT(ctx, 5000, 300), 0);
    GETFORMASPECT(ctx, &x, &y);
    // An x resolution of 5000 is capped at 3000, while y keeps its 300.
    EXPECT_EQ(x, 3000);
    EXPECT_EQ(y, 300);
    // Only unit modes 1 through 4 are accepted; 0 and 5 give 41.
    EXPECT_EQ(SETFORMUNITS(ctx, 5), 41);
    EXPECT_EQ(SETFORMUNITS(ctx, 0), 41);
}

struct Pair {
    uint32_t request;
    uint16_t before, after;
};

TEST_F(Context, DisplayModeRequestPairs) {
    // Each display flag is driven by a pair of request bits: the upper bit alone sets it, the
    // lower bit alone clears it, and both together clear it. For 0x0001 the order is reversed, so
    // both bits set it. 0x0040 and 0x0080 exclude each other, and when both are requested 0x0040
    // wins.
    const Pair cases[] = {
        {0x00000003, 0x0000, 0x0001},  // both bits of a pair: set
        {0x00030000, 0x0000, 0x0000},  // 0x0100 with both bits: cleared
        {0x00020000, 0x0000, 0x0100},  // bit 17 alone sets 0x0100
        {0x00010000, 0x0100, 0x0000},  // bit 16 alone clears it
        {0x00004000, 0x0040, 0x0080},  // setting 0x0080 clears 0x0040
        {0x00001000, 0x0080, 0x0040},  // setting 0x0040 clears 0x0080
        {0x00005000, 0x0000, 0x0040},  // both set: 0x0040 on, 0x0080 off
        {0x00001000 | 0x00004000 | 0x8000, 0x0000, 0x0040},
        {0x02000000, 0x1000, 0x0000},
        {0x01000000, 0x0000, 0x1000},
    };
    for (const Pair& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.request);
        // dmode is written directly so each row starts from its own flags and not from the row
        // before.
        ctx->dmode = c.before;
        SETFORMDMODE(ctx, nullptr, c.request);
        EXPECT_EQ(ctx->dmode, c.after);
    }
    ctx->dmode = 0x0101;
    // GETFORMDMODE reports each flag in request form. For 0x0101 this gives 0x1 in bits 0–1,
    // 0x20000 in bits 16–17, and 0x8 in bits 2–3 for a flag that is off.
    uint32_t r = GETFORMDMODE(ctx);
    EXPECT_EQ(r & 0x3u, 0x1u);
    EXPECT_EQ(r & 0x30000u, 0x20000u);
    EXPECT_EQ(r & 0xCu, 0x8u);
    // A null context reports 0.
    EXPECT_EQ(GETFORMDMODE(nullptr), 0u);
}

TEST_F(Context, TextAttributeRequests) {
    // 0x0001 | 0x0004 leaves text_attr at 0x03. In the next request, which holds both bits of a
    // pair, clearing wins and only 0x02 remains.
    SETFORMTEXTATTR(ctx, nullptr, 0x0001 | 0x0004);
    EXPECT_EQ(ctx->text_attr, 0x03);
    SETFORMTEXTATTR(ctx, nullptr, 0x0003);  // clearing wins
    EXPECT_EQ(ctx->text_attr, 0x02);
    SETFORMTEXTATTR(ctx, nullptr, 0x0180);  // lowest alignment bit wins
    EXPECT_EQ(ctx->alignment, 2);
    // The attributes and the alignment come back in request form: 0x0002 | 0x0004 for the
    // attributes and 0x0020 | 0x0080 for alignment 2.
    EXPECT_EQ(GETFORMTEXTATTR(ctx), 0x0002 | 0x0004 | 0x0020 | 0x0080);
}

TEST_F(Context, RangesAndCaps) {
    uint16_t v;
    // An out-of-range value answers 1001 and leaves the old setting, so the pattern stays 0.
    EXPECT_EQ(SETFORMPATTERN(ctx, nullptr, 16), 1001);
    GETFORMPATTERN(ctx, &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(SETFORMLINE(ctx, nullptr, 21), 1001);
    EXPECT_EQ(SETFORMSTEP(ctx, nullptr, 21), 1001);
    EXPECT_EQ(SETFORMSTEP(ctx, nullptr, 20), 0);
    // A font size above 255 is capped at 255. A later size of 0 leaves it at 255.
    SETFORMFONT(ctx, nullptr, nullptr, 300);
    GETFORMFONT(ctx, nullptr, &v);
    EXPECT_EQ(v, 255);
    SETFORMFONT(ctx, nullptr, nullptr, 0);
    GETFORMFONT(ctx, nullptr, &v);
    EXPECT_EQ(v, 255);
    // -1 leaves that half of the section unchanged, so the two calls together give 3 and 2.
    SETFORMSECTION(ctx, nullptr, 3, -1);
    SETFORMSECTION(ctx, nullptr, -1, 2);
    uint16_t a, b;
    GETFORMSECTION(ctx, &a, &b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 2);
}

class Attributes : public FormTest {};

TEST_F(Attributes, ApplyToTheSelectionWithOneUndoStep) {
    SETUNDOCOUNT(form, 5);
    auto* r = static_cast<SHAPEOBJECT*>(add(FT_RECTANGLE, 100, 100, 400, 300));
    auto* l = static_cast<LINEOBJECT*>(add(FT_LINE, 100, 600, 900, 600));
    auto* img = add(FT_IMAGE, 1000, 100, 300, 300);
    // After these calls CANFORMUNDO answers 1001, so the 0 it answers after the changes below can
    // only come from them.
    MULTIUNDO(page, 5);
    MULTIUNDO(page, 5);
    MULTIUNDO(page, 5);
    ASSERT_EQ(CANFORMUNDO(page), 1001);
    // All three objects are selected. The pen applies to the rectangle and the line, and
    // SETFORMLINE sets the line's width and the rectangle's line style.
    SELECTALLOBJECTS(ctx, page, nullptr, nullptr, 0xFFFF);
    EXPECT_EQ(SETFORMPEN(ctx, page, 5), 0);
    EXPECT_EQ(r->pen, 5);
    EXPECT_EQ(l->pen, 5);
    EXPECT_EQ(SETFORMLINE(ctx, page, 4), 0);
    EXPECT_EQ(l->width, 4);
    EXPECT_EQ(r->line_style, 4);
    EXPECT_EQ(SETFORMSECTION(ctx, page, 3, 2), 0);
    EXPECT_EQ(r->section1, 3);
    // Request 0x0400 shows on the image as dmode flag 0x0020.
    SETFORMDMODE(ctx, page, 0x0400);
    EXPECT_TRUE(img->dmode & 0x0020);
    // All the changes together opened a single undo step. A dirty rectangle is reported, and the
    // form is marked modified.
    EXPECT_EQ(CANFORMUNDO(page), 0);
    FORMRECT dirty;
    EXPECT_EQ(GETDIRTYRECT(ctx, page, &dirty, 1), 0);
    EXPECT_TRUE(form->flags & FF_MODIFIED);
    // Without a selection only the context changes and no step is opened.
    DESELECTALL(page);
    MULTIUNDO(page, 5);
    MULTIUNDO(page, 5);
    MULTIUNDO(page, 5);
    MULTIUNDO(page, 5);
    // With nothing selected, the new pen changes only the context: the rectangle keeps pen 5 and
    // no undo step appears.
    SETFORMPEN(ctx, page, 9);
    EXPECT_EQ(r->pen, 5);
    EXPECT_EQ(CANFORMUNDO(page), 1001);
}

}  // namespace
