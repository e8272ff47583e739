// Removing, reshaping and reordering objects.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

// Uses FormTest as it stands.
class Edit : public FormTest {};

TEST_F(Edit, RemoveWithoutSelectionRemovesNothing) {
    add(FT_RECTANGLE, 100, 100, 500, 500);
    // With nothing selected REMOVEOBJECT returns 0 and removes nothing, while MODIFYOBJECT returns
    // 1001.
    EXPECT_EQ(REMOVEOBJECT(ctx, page), 0);
    EXPECT_EQ(GETOBJECTCOUNT(page), 1);
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 0, 0, 10, 10, 0, nullptr), 1001);
}

TEST_F(Edit, RefusalStopsTheRemoval) {
    FORMOBJECT* a = add(FT_RECTANGLE, 100, 100, 500, 500);
    FORMOBJECT* b = add(FT_RECTANGLE, 700, 100, 500, 500);
    FORMOBJECT* c = add(FT_RECTANGLE, 1300, 100, 500, 500);
    SELECTALLOBJECTS(ctx, page, nullptr, nullptr, 0xFFFF);
    // The host refuses to let b go; all three rectangles are selected.
    host.refuse.insert(b);
    // Objects go in page order until the refusal: a is removed, then the refusal of b returns 343
    // and leaves b and c.
    EXPECT_EQ(REMOVEOBJECT(ctx, page), 343);
    EXPECT_EQ(objects(), (std::vector<FORMOBJECT*>{b, c}));
    (void)a;
}

TEST_F(Edit, MirroringASingleRectangleInPlaceKeepsIt) {
    // In these units a rectangle added as 10, 10, 50, 30 reads back as 10..59 by 10..39, as later
    // tests show.
    SETFORMUNITS(ctx, 2);
    FORMOBJECT* r = add(FT_RECTANGLE, 10, 10, 50, 30);
    SELECTOBJ(page, r, nullptr);
    FORMRECT before = r->rect;
    // Flag 0x01 mirrors across; a single object in its own rectangle comes out exactly where it
    // was.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 10, 10, 50, 30, 0x01, nullptr), 0);
    EXPECT_EQ(0, memcmp(&before, &r->rect, sizeof before));
}

TEST_F(Edit, ScalingPlacesEdgesProportionally) {
    SETFORMUNITS(ctx, 2);
    FORMOBJECT* a = add(FT_RECTANGLE, 0, 0, 10, 10);
    FORMOBJECT* b = add(FT_RECTANGLE, 20, 0, 11, 10);
    SELECTALLOBJECTS(ctx, page, nullptr, nullptr, 0xFFFF);
    // Old selection 0..30 pixels wide; new 0..60.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 0, 0, 61, 10, 0, nullptr), 0);
    FORMRECT r;
    GETOBJECTRECT(ctx, a, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 18);
    GETOBJECTRECT(ctx, b, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.right, 60);
    // Mirrored across: the order of the two objects flips.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 0, 0, 61, 10, 0x01, nullptr), 0);
    GETOBJECTRECT(ctx, b, &r);
    EXPECT_EQ(r.left, 0);
    GETOBJECTRECT(ctx, a, &r);
    EXPECT_EQ(r.right, 60);
}

TEST_F(Edit, LineEndPointsAndLabelText) {
    FORMOBJECT* line = add(FT_LINE, 100, 100, 900, 100);
    select_only({line});
    // Mode 0x10 on a line takes the four values as its end points, as the left of 800 and the
    // bottom of 100 show.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 800, 500, 200, 100, 0x10, nullptr), 0);
    EXPECT_EQ(line->rect.left, 800);
    EXPECT_EQ(line->rect.bottom, 100);
    FORMOBJECT* label = add(FT_LABEL, 100, 1000, 1000, 300, "Old");
    select_only({label});
    // The same mode on a label is refused with 41.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 800, 500, 200, 100, 0x10, nullptr), 41);
    ADDOBJPARAMS p{"New text", 0, 0, nullptr};
    SETUNDOCOUNT(form, 3);
    // A text parameter with the label's own rectangle changes only its text.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 100, 1000, 1000, 300, 0, &p), 0);
    EXPECT_STREQ(GETOBJECTTEXT(label), "New text");
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);  // a content step: the old text is back
    EXPECT_STREQ(GETOBJECTTEXT(label), "Old");
    std::string big(4001, 'b');
    p.text = big.c_str();
    // 4001 characters are refused with 88.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 100, 1000, 1000, 300, 0, &p), 88);
    // Fitting a label at its reference point.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 2000, 3000, 0, 0, 0x08, nullptr), 0);
    auto* l = static_cast<LABELOBJECT*>(label);
    EXPECT_EQ(l->rect.left, 2000);
    EXPECT_GT(l->ref_offset, 0);
    EXPECT_LT(l->rect.top, 3000);
    // Flag 0x02 on FINDOBJ finds the label at its reference point.
    EXPECT_EQ(FINDOBJ(ctx, page, 2000, 3000, 0xFFFF, nullptr, 0x02), label);
    select_only({line});
    // Mode 0x08 on a line is refused with 246.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 2000, 3000, 0, 0, 0x08, nullptr), 246);
}

TEST_F(Edit, WidthAndHeightOfOneObject) {
    SETFORMUNITS(ctx, 2);
    FORMOBJECT* r = add(FT_RECTANGLE, 10, 10, 50, 30);
    // Zero width and height is refused with 41 and a width of 2000 with 247, and both leave the
    // rectangle as it was.
    EXPECT_EQ(MODOBJECTWH(ctx, page, r, 0, 0), 41);
    EXPECT_EQ(MODOBJECTWH(ctx, page, r, 2000, 0), 247);
    FORMRECT g;
    GETOBJECTRECT(ctx, r, &g);
    EXPECT_EQ(g.right, 59);
    // A width of 100 keeps the left edge at 10, so right becomes 109; a height of 0 keeps the
    // height.
    EXPECT_EQ(MODOBJECTWH(ctx, page, r, 100, 0), 0);
    GETOBJECTRECT(ctx, r, &g);
    EXPECT_EQ(g.left, 10);
    EXPECT_EQ(g.right, 109);
    EXPECT_EQ(g.bottom, 39);
}

TEST_F(Edit, WidthOfADetailBlockPlaceChangesEveryCopy) {
    DATAOBJECT* m = add_data(1000, 1000, 500, 200);
    DETAILBLOCK* b = nullptr;
    CREATEDB(ctx, page, &b, nullptr);
    ADDDBOBJ(ctx, b, m);
    SETDBROWOFFSET(ctx, b, 300);
    SETDBROWS(ctx, b, 3);
    DATAOBJECT* c3 = nullptr;
    GETDBCOPY(m, &c3, 3);
    // Changing one copy's width changes the master and every copy, so the master grows from 1000
    // units wide.
    EXPECT_EQ(MODOBJECTWH(ctx, page, c3, 1000, 0), 0);
    EXPECT_EQ(m->rect.right - m->rect.left, c3->rect.right - c3->rect.left);
    EXPECT_GT(m->rect.right, 1900);
    // A height of several lines clears the single-line mark everywhere.
    EXPECT_TRUE(c3->data_flags & DF_SINGLELINE);
    // A height of 280 on the master clears DF_SINGLELINE on the master and on copy 3 alike.
    EXPECT_EQ(MODOBJECTWH(ctx, page, m, 0, 280), 0);
    EXPECT_FALSE(m->data_flags & DF_SINGLELINE);
    EXPECT_FALSE(c3->data_flags & DF_SINGLELINE);
}

TEST_F(Edit, FrontAndBackKeepBlockRunsTogether) {
    FORMOBJECT* a = add(FT_RECTANGLE, 0, 0, 10, 10);
    DATAOBJECT* m = add_data(1000, 1000, 500, 200);
    FORMOBJECT* z = add(FT_RECTANGLE, 0, 0, 10, 10);
    DETAILBLOCK* b = nullptr;
    CREATEDB(ctx, page, &b, nullptr);
    ADDDBOBJ(ctx, b, m);
    SETDBROWOFFSET(ctx, b, 300);
    SETDBROWS(ctx, b, 2);
    // The page order is a, m, m's copy, z.
    std::vector<FORMOBJECT*> before = objects();
    ASSERT_EQ(before.size(), 4u);
    FORMOBJECT* copy = before[2];
    select_only({a, m});
    // TOFRONT moves the selection to the end of the list, and m takes its copy along, so the block
    // stays one run.
    EXPECT_EQ(TOFRONT(page), 0);
    EXPECT_EQ(objects(), (std::vector<FORMOBJECT*>{z, a, m, copy}));
    select_only({z});
    EXPECT_EQ(TOFRONT(page), 0);
    EXPECT_EQ(objects().back(), z);
    // Selecting just a copy moves its whole block run, master first, to the back.
    select_only({copy});
    EXPECT_EQ(TOBACK(page), 0);
    EXPECT_EQ(objects(), (std::vector<FORMOBJECT*>{m, copy, a, z}));
}

TEST_F(Edit, RemovingTheMastersOfABlockDropsIt) {
    DATAOBJECT* m = add_data(1000, 1000, 500, 200);
    DETAILBLOCK* b = nullptr;
    CREATEDB(ctx, page, &b, nullptr);
    ADDDBOBJ(ctx, b, m);
    SETDBROWOFFSET(ctx, b, 300);
    SETDBROWS(ctx, b, 3);
    SETDBFLAGS(ctx, b, 0x4);
    ASSERT_EQ(page->sbars.count, 1u);
    SETUNDOCOUNT(form, 3);
    // The master is selected alone, and removing it takes the block, its copies and its bar record
    // with it.
    SELECTOBJ(page, m, nullptr);
    host.notices.clear();
    EXPECT_EQ(REMOVEOBJECT(ctx, page), 0);
    EXPECT_EQ(GETOBJECTCOUNT(page), 0);
    EXPECT_EQ(form->blocks.count, 0u);
    EXPECT_EQ(page->sbars.count, 0u);
    // The host gets three kind-2 notices for text boxes, the master and two copies, and one for
    // the block.
    EXPECT_EQ(host.count(2, FT_TEXTBOX), 3);
    EXPECT_EQ(host.count(2, FT_DETAIL), 1);
    // Even with undo steps kept, nothing is left to undo after the removal.
    EXPECT_EQ(CANFORMUNDO(page), 1001);
}

}  // namespace
