// Undo: steps per page, grouping by the host, removal and restoration, and
// steps whose objects are gone.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

class Undo : public FormTest {
protected:
    // MODIFYOBJECT acts on the page's selection, so each test selects before moving. Only the left
    // edge changes between calls.
    void move_to(int16_t x) { ASSERT_EQ(MODIFYOBJECT(ctx, page, x, 100, 500, 500, 0, nullptr), 0); }
};

// Without SETUNDOCOUNT, the addition leaves no step here, so both calls give the same refusal.
TEST_F(Undo, LimitZeroKeepsNothing) {
    add(FT_RECTANGLE, 100, 100, 500, 500);
    EXPECT_EQ(CANFORMUNDO(page), 1001);
    EXPECT_EQ(DOFORMUNDO(ctx, page), 1001);
}

TEST_F(Undo, LimitTwoKeepsTheLastTwoMoves) {
    FORMOBJECT* r = add(FT_RECTANGLE, 100, 100, 500, 500);
    SETUNDOCOUNT(form, 2);
    SELECTOBJ(page, r, nullptr);
    move_to(1000);
    move_to(2000);
    move_to(3000);
    // With a limit of 2, the step of the first move is dropped. Undo can go back to 2000 and then
    // 1000, but never to 100.
    EXPECT_EQ(form->undo.count, 2u);
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);
    EXPECT_EQ(r->rect.left, 2000);
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);
    EXPECT_EQ(r->rect.left, 1000);
    EXPECT_EQ(DOFORMUNDO(ctx, page), 1001);
    // A count of 12 is stored as 10.
    SETUNDOCOUNT(form, 12);
    EXPECT_EQ(form->undo_limit, 10);
}

TEST_F(Undo, HostGroupsMovesIntoOneStep) {
    FORMOBJECT* r = add(FT_RECTANGLE, 100, 100, 500, 500);
    SETUNDOCOUNT(form, 5);
    // Here MULTIUNDO is called with 5 before anything is selected. Then 1 opens a group and 0
    // closes it, so both moves become one step back to 100.
    MULTIUNDO(page, 5);
    SELECTOBJ(page, r, nullptr);
    EXPECT_EQ(MULTIUNDO(page, 1), 0);
    move_to(1000);
    move_to(2000);
    EXPECT_EQ(MULTIUNDO(page, 0), 0);
    EXPECT_EQ(form->undo.count, 1u);
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);
    EXPECT_EQ(r->rect.left, 100);
    EXPECT_EQ(CANFORMUNDO(page), 1001);
}

TEST_F(Undo, HostGroupsAdditionsIntoOneStep) {
    add(FT_RECTANGLE, 100, 100, 500, 500);
    SETUNDOCOUNT(form, 5);
    // Opening with 4 puts the three additions into one step. Undoing it removes all three, and the
    // host hears notice 2 once per object, while the first rectangle stays.
    EXPECT_EQ(MULTIUNDO(page, 4), 0);
    add(FT_RECTANGLE, 1000, 100, 500, 500);
    add(FT_LABEL, 1000, 1000, 500, 500, "Label");
    add_data(2000, 2000);
    EXPECT_EQ(MULTIUNDO(page, 0), 0);
    host.notices.clear();
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);
    EXPECT_EQ(GETOBJECTCOUNT(page), 1);
    EXPECT_EQ(host.count(2), 3);
    EXPECT_EQ(CANFORMUNDO(page), 1001);
}

TEST_F(Undo, AddThenUndoTellsTheHost) {
    SETUNDOCOUNT(form, 5);
    FORMOBJECT* r = add(FT_ELLIPSE, 100, 100, 500, 500);
    host.notices.clear();
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);
    EXPECT_TRUE(host.notified(r, 2));
    EXPECT_EQ(GETOBJECTCOUNT(page), 0);
}

TEST_F(Undo, RemoveThenUndoRestoresInPlace) {
    FORMOBJECT* a = add(FT_RECTANGLE, 100, 100, 500, 500);
    FORMOBJECT* label = add(FT_LABEL, 700, 100, 900, 300, "Customer name");
    FORMOBJECT* c = add(FT_ELLIPSE, 100, 700, 500, 500);
    DATAOBJECT* d = add_data(2000, 2000, 500, 200, "Name");
    char formula[] = "Upper(Name)";
    char* text = formula;
    DATAFORMULA(form, d, &text, -1, 2);
    SETFOBJNAME(label, "Caption", 0);
    SETUNDOCOUNT(form, 5);
    select_only({label, d});
    host.notices.clear();
    EXPECT_EQ(REMOVEOBJECT(ctx, page), 0);
    // The host gets notice 2 once for each removed object. The order of the objects left is kept.
    EXPECT_EQ(host.count(2), 2);
    EXPECT_EQ(objects(), (std::vector<FORMOBJECT*>{a, c}));
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);
    std::vector<FORMOBJECT*> now = objects();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[0], a);
    EXPECT_EQ(now[2], c);
    // The label and the data object come back as new objects at their old places, with their text,
    // name and formula. Both are selected again, and a is not.
    EXPECT_EQ(GETOBJECTTYPE(now[1]), FT_LABEL);
    EXPECT_STREQ(GETOBJECTTEXT(now[1]), "Customer name");
    char name[40];
    GETFOBJNAME(now[1], name, 30);
    EXPECT_STREQ(name, "Caption");
    EXPECT_EQ(GETOBJSELECT(now[1]), 1000);
    EXPECT_EQ(GETOBJSELECT(now[3]), 1000);
    EXPECT_EQ(GETOBJSELECT(a), 1002);
    char* back = nullptr;
    DATAFORMULA(form, static_cast<DATAOBJECT*>(now[3]), &back, 0, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "Upper(Name)");
    // The formula copy handed back is the caller's to free.
    SUBHEAPFREE(back);
    EXPECT_EQ(host.count(1), 2);  // the host made its objects again
    FORMRECT sel;
    EXPECT_EQ(GETSELECTRECT(ctx, page, &sel), 0);
}

TEST_F(Undo, RemovedObjectsStayNumberedWithAutomaticNumbering) {
    uint16_t env = FENV_AUTONUMBER;
    FORMENV(form, &env, 2);
    DATAOBJECT* d1 = add_data(100, 100);
    DATAOBJECT* d2 = add_data(100, 400);
    DATAOBJECT* d3 = add_data(100, 700);
    SETUNDOCOUNT(form, 5);
    select_only({d2});
    REMOVEOBJECT(ctx, page);
    // Removing d2 renumbers d3 to 2. The undo renumbers it back to 3 and gives the restored object
    // 2.
    EXPECT_EQ(d3->data_number, 2);
    DOFORMUNDO(ctx, page);
    EXPECT_EQ(d1->data_number, 1);
    EXPECT_EQ(static_cast<DATAOBJECT*>(objects()[1])->data_number, 2);
    EXPECT_EQ(d3->data_number, 3);
}

TEST_F(Undo, StepOfAnObjectDroppedSinceIsRefused) {
    FORMOBJECT* a = add(FT_RECTANGLE, 100, 100, 500, 500);
    FORMOBJECT* b = add(FT_RECTANGLE, 1000, 100, 500, 500);
    SETUNDOCOUNT(form, 5);
    select_only({a, b});
    move_to(2000);
    ASSERT_EQ(CANFORMUNDO(page), 0);
    EXPECT_EQ(DROPOBJECT(ctx, b), 0);
    // The step also names b, which has been dropped, so undo refuses it and discards it. Only a is
    // left.
    EXPECT_EQ(DOFORMUNDO(ctx, page), 246);
    EXPECT_EQ(CANFORMUNDO(page), 1001);
    EXPECT_EQ(GETOBJECTCOUNT(page), 1);
}

TEST_F(Undo, GeometryUndoKeepsANameGivenSince) {
    FORMOBJECT* a = add(FT_RECTANGLE, 100, 100, 500, 500);
    SETFOBJNAME(a, "First", 0);
    SETUNDOCOUNT(form, 5);
    select_only({a});
    move_to(2000);
    SETFOBJNAME(a, "A much longer name than before", 0);
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);
    EXPECT_EQ(a->rect.left, 100);
    char name[40];
    GETFOBJNAME(a, name, 39);
    // Undoing a move restores only the geometry. The name set after the move stays.
    EXPECT_STREQ(name, "A much longer name than before");
}

TEST_F(Undo, UndoingAMastersCreationShrinksItsBlock) {
    DATAOBJECT* m = add_data(100, 100);
    DETAILBLOCK* b = nullptr;
    CREATEDB(ctx, page, &b, nullptr);
    ADDDBOBJ(ctx, b, m);
    SETUNDOCOUNT(form, 5);
    MULTIUNDO(page, 4);
    DATAOBJECT* m2 = add_data(1000, 100);
    MULTIUNDO(page, 0);
    // Joining the block would drop the steps; make it a master directly.
    m2->data_flags |= DF_MEMBER | DF_MASTER;
    m2->block_number = b->number;
    b->per_copy = 2;
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);
    EXPECT_EQ(b->per_copy, 1);
}

TEST_F(Undo, BlockChangesDropThePagesSteps) {
    SETUNDOCOUNT(form, 5);
    DATAOBJECT* m = add_data(100, 100);
    ASSERT_EQ(CANFORMUNDO(page), 0);
    DETAILBLOCK* b = nullptr;
    CREATEDB(ctx, page, &b, nullptr);
    ADDDBOBJ(ctx, b, m);
    // Creating the block and adding m discard the step of m's addition. After a further addition
    // and TOFRONT with m selected, there is still nothing to undo.
    EXPECT_EQ(CANFORMUNDO(page), 1001);
    add(FT_RECTANGLE, 0, 0, 10, 10);
    select_only({m});
    TOFRONT(page);
    EXPECT_EQ(CANFORMUNDO(page), 1001);
}

}  // namespace
