// Data-entry order: moving objects in the order, the default order, the
// numbering of detail-block copies, gaps on deletion, and alignment.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

class Order : public FormTest {
protected:
    // Adds five data objects in a row, x = 100 + 600·i, asking for numbers 1 to 5, so v[i] starts
    // as number i + 1.
    std::vector<DATAOBJECT*> five() {
        std::vector<DATAOBJECT*> v;
        for (int i = 0; i < 5; ++i) v.push_back(add_data(int16_t(100 + 600 * i), 100, 500, 200, nullptr, uint16_t(i + 1)));
        return v;
    }
    // Lists numbers in the vector's creation order: {1, 4, 2, 3, 5} means v[1] now carries 4, not
    // that number 4 holds the second place.
    static std::vector<uint16_t> numbers(const std::vector<DATAOBJECT*>& v) {
        std::vector<uint16_t> n;
        for (DATAOBJECT* d : v) n.push_back(d->data_number);
        return n;
    }
};

TEST_F(Order, MovingAnObjectInTheOrder) {
    std::vector<DATAOBJECT*> v = five();
    uint16_t n = 4;
    DETAILBLOCK* b = nullptr;
    // Number 2 goes after number 4: the old 3 and 4 drop to 2 and 3, the moved object takes 4,
    // 1000 reports the move, and n stays 4.
    EXPECT_EQ(CORDER(v[1], &n, &b), 1000);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(numbers(v), (std::vector<uint16_t>{1, 4, 2, 3, 5}));
    n = 3;  // object now numbered 3 (the old fourth) to itself: to the front
    EXPECT_EQ(CORDER(v[3], &n, &b), 1000);
    EXPECT_EQ(numbers(v), (std::vector<uint16_t>{2, 4, 3, 1, 5}));
    n = 0;
    // A zero number only asks: the call returns 0, puts the object's current number in n and gives
    // a null block for an object outside any detail block.
    EXPECT_EQ(CORDER(v[2], &n, &b), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(b, nullptr);
    n = 1;
    EXPECT_EQ(CORDER(v[4], &n, &b), 1000);  // after number 1
    // v[4], number 5, becomes 2, and the old 2, 3 and 4 each move up by one.
    EXPECT_EQ(numbers(v), (std::vector<uint16_t>{3, 5, 4, 1, 2}));
    // A rectangle has no data number, so it is refused with 246.
    EXPECT_EQ(CORDER(reinterpret_cast<DATAOBJECT*>(add(FT_RECTANGLE, 0, 0, 1, 1)), &n, &b), 246);
}

TEST_F(Order, SameNumberMovesToTheFront) {
    std::vector<DATAOBJECT*> v = five();
    uint16_t n = 4;
    DETAILBLOCK* b = nullptr;
    // Asking for its own number sends the object to the front and, unlike a move after another
    // number, rewrites n to 1.
    CORDER(v[3], &n, &b);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(numbers(v), (std::vector<uint16_t>{2, 3, 4, 1, 5}));
}

TEST_F(Order, DefaultOrderTopThenLeft) {
    DATAOBJECT* a = add_data(100, 500, 100, 100, nullptr, 7);
    DATAOBJECT* b = add_data(900, 200, 100, 100, nullptr, 8);
    DATAOBJECT* c = add_data(300, 200, 100, 100, nullptr, 9);
    // Top edge first, then left: c and b share y 200 and c is further left, so c, b and a get 1, 2
    // and 3 whatever numbers they asked for.
    EXPECT_EQ(SETDEFORDER(form), 0);
    EXPECT_EQ(numbers({a, b, c}), (std::vector<uint16_t>{3, 2, 1}));
}

TEST_F(Order, BlockGroupNumbersConsecutively) {
    for (int i = 0; i < 3; ++i) add_data(int16_t(100 + 600 * i), 100, 500, 200);
    DATAOBJECT* m1 = add_data(100, 1000, 500, 200);
    DATAOBJECT* m2 = add_data(700, 1000, 500, 200);
    DETAILBLOCK* b = nullptr;
    // The three loose objects take 1 to 3; the two masters at y 1000 form a three-row block with
    // rows 300 units apart.
    CREATEDB(ctx, page, &b, nullptr);
    ADDDBOBJ(ctx, b, m1);
    ADDDBOBJ(ctx, b, m2);
    SETDBROWOFFSET(ctx, b, 300);
    ASSERT_EQ(SETDBROWS(ctx, b, 3), 0);
    EXPECT_EQ(SETDEFORDER(form), 0);
    EXPECT_EQ(m1->data_number, 4);
    EXPECT_EQ(m2->data_number, 5);
    DATAOBJECT *c1 = nullptr, *c2 = nullptr;
    GETDBCOPY(m1, &c1, 2);
    GETDBCOPY(m2, &c2, 2);
    // Copies follow their masters row by row: row 2 is 6 and 7, row 3 is 8 and 9.
    EXPECT_EQ(c1->data_number, 6);
    EXPECT_EQ(c2->data_number, 7);
    GETDBCOPY(m2, &c2, 3);
    EXPECT_EQ(c2->data_number, 9);
    // A copy answers its master's number and block.
    uint16_t n = 0;
    DETAILBLOCK* got = nullptr;
    CORDER(c2, &n, &got);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(got, b);
    // The whole group moves to the front.
    n = 4;
    got = nullptr;
    // m1 already holds 4, so its whole group of six goes to the front: the masters take 1 and 2,
    // row 2 takes 3 and 4, row 3 takes 5 and 6.
    EXPECT_EQ(CORDER(m1, &n, &got), 1000);
    EXPECT_EQ(m1->data_number, 1);
    EXPECT_EQ(c2->data_number, 6);
}

TEST_F(Order, DeletingCloseTheGapOnlyWithAutomaticNumbering) {
    for (uint16_t env : {uint16_t(0), uint16_t(FENV_AUTONUMBER)}) {
        SCOPED_TRACE(env);
        FORMENV(form, &env, 2);
        std::vector<DATAOBJECT*> v = five();
        // Number 3 is deleted; only automatic numbering closes the gap by moving 4 and 5 down.
        EXPECT_EQ(DROPOBJECT(ctx, v[2]), 0);
        v.erase(v.begin() + 2);
        if (env)
            EXPECT_EQ(numbers(v), (std::vector<uint16_t>{1, 2, 3, 4}));
        else
            EXPECT_EQ(numbers(v), (std::vector<uint16_t>{1, 2, 4, 5}));
        CLEARPAGE(ctx, page);
    }
}

TEST_F(Order, NewDataObjectsNumbers) {
    five();
    uint16_t count = 0;
    GETDATACOUNT(form, nullptr, &count);
    EXPECT_EQ(count, 5);
    DATAOBJECT* d = add_data(100, 900, 100, 100, nullptr, 0);
    EXPECT_EQ(d->data_number, 6);
    d = add_data(100, 900, 100, 100, nullptr, 2);
    // Without automatic numbering a requested number is kept even though another object already
    // has it.
    EXPECT_EQ(d->data_number, 2);
    uint16_t env = FENV_AUTONUMBER;
    FORMENV(form, &env, 2);
    d = add_data(100, 900, 100, 100, nullptr, 2);
    // With automatic numbering the request is ignored and the object takes 7, one past the highest
    // number so far.
    EXPECT_EQ(d->data_number, 7);
}

TEST_F(Order, AlignEdgesAndSpacing) {
    FORMOBJECT* ref = add(FT_RECTANGLE, 1000, 1000, 1000, 500);
    FORMOBJECT* a = add(FT_RECTANGLE, 3000, 2000, 500, 500);
    FORMOBJECT* line = add(FT_LINE, 5000, 3000, 4000, 3500);
    select_only({ref, a, line});
    // Mode 1 puts each left edge on ref's; for the line, the smaller x of its two end points is
    // what lands there.
    EXPECT_EQ(ALIGNOBJ(ctx, page, ref, 1), 0);
    EXPECT_EQ(a->rect.left, ref->rect.left);
    EXPECT_EQ(std::min(line->rect.left, line->rect.right), ref->rect.left);
    EXPECT_GT(line->rect.left, line->rect.right);  // the points keep their order
    EXPECT_EQ(ALIGNOBJ(ctx, page, ref, 10), 41);
    // Same size: a line's larger end point moves.
    select_only({ref, line});
    uint16_t small_x = line->rect.right, small_y = line->rect.top;
    // Mode 9 copies ref's size; the line keeps the end point saved in right and top and moves only
    // the other.
    EXPECT_EQ(ALIGNOBJ(ctx, page, ref, 9), 0);
    EXPECT_EQ(line->rect.right, small_x);
    EXPECT_EQ(line->rect.top, small_y);
    EXPECT_NE(line->rect.left, 5000);
    // Right edge to the page's right: refused objects stay selected alone.
    FORMOBJECT* wide = add(FT_RECTANGLE, 100, 5000, 7000, 500);
    select_only({a, wide});
    EXPECT_EQ(ALIGNOBJ(ctx, page, nullptr, 1), 0);
    EXPECT_EQ(ALIGNOBJ(ctx, page, ref, 2), 247);
    EXPECT_EQ(GETOBJSELECT(wide), 1000);
    EXPECT_EQ(GETOBJSELECT(a), 1002);
}

TEST_F(Order, SpacingEvenlyKeepsTheEnds) {
    SETFORMUNITS(ctx, 2);
    FORMOBJECT* a = add(FT_RECTANGLE, 0, 10, 10, 10);
    FORMOBJECT* b = add(FT_RECTANGLE, 40, 10, 10, 10);
    FORMOBJECT* c = add(FT_RECTANGLE, 100, 10, 10, 10);
    select_only({a, b, c});
    // Mode 8 with no reference keeps the outer objects: a ends at 9 and c starts at 100, leaving
    // 90 units, 80 after b's width, so each gap is 40 and b starts at 50.
    EXPECT_EQ(ALIGNOBJ(ctx, page, nullptr, 8), 0);
    FORMRECT r;
    GETOBJECTRECT(ctx, a, &r);
    EXPECT_EQ(r.left, 0);
    GETOBJECTRECT(ctx, b, &r);
    EXPECT_EQ(r.left, 50);
    GETOBJECTRECT(ctx, c, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 109);
}

}  // namespace
