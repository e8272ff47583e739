// Detail blocks: copies, nesting, fit, scroll-bar records and taking objects
// out of blocks.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

// Adds helpers for making blocks, listing their members and turning pixel positions into form
// units.
class Detail : public FormTest {
protected:
    // Creates a detail block, named or not, and records a test failure if CREATEDB does not return
    // 0.
    DETAILBLOCK* block(const char* name = nullptr) {
        DETAILBLOCK* b = nullptr;
        EXPECT_EQ(CREATEDB(ctx, page, &b, name), 0);
        return b;
    }
    // Returns, in page order, the data objects whose block_number matches the block and that carry
    // DF_MEMBER, masters and copies alike; ISDATAOBJECT is checked first so the data fields are
    // read only for data objects.
    std::vector<DATAOBJECT*> members(DETAILBLOCK* b) {
        std::vector<DATAOBJECT*> v;
        for (FORMOBJECT* o : objects())
            if (auto* d = static_cast<DATAOBJECT*>(o); ISDATAOBJECT(o) == 0 && d->block_number == b->number &&
                                                         (d->data_flags & DF_MEMBER))
                v.push_back(d);
        return v;
    }
    // Turns a pixel position into form units at 1000 units per 96 pixels, rounding up: 192 gives
    // (192000 + 95) / 96 = 2000 and 124 gives 1292.
    static uint16_t px_start(int p) { return uint16_t((p * 1000 + 95) / 96); }
};

TEST_F(Detail, NumbersFillTheGaps) {
    DETAILBLOCK *a = block(), *b = block(), *c = block();
    EXPECT_EQ(a->number, 1);
    EXPECT_EQ(c->number, 3);
    // Dropping block 2 frees its number, so the next block created takes 2 rather than 4.
    EXPECT_EQ(DROPDB(ctx, b), 0);
    DETAILBLOCK* d = block("Lines");
    EXPECT_EQ(d->number, 2);
    DETAILBLOCK* found = nullptr;
    // With number 0 the lookup goes by name, and "LINES" finds the block named "Lines".
    EXPECT_EQ(FINDDB(form, 0, "LINES", &found), 0);
    EXPECT_EQ(found, d);
    // Number 9 with no name matches no block and gives 222.
    EXPECT_EQ(FINDDB(form, 9, nullptr, &found), 222);
    uint32_t flags = 0;
    GETDBFLAGS(a, &flags);
    EXPECT_EQ(flags, 0x2u | 0x8 | 0x10 | 0x80 | 0x100 | 0x400 | 0x1000 | 0x40000000u);
    // The host has recorded four notices of kind 1 for detail blocks, one for each CREATEDB.
    EXPECT_EQ(host.count(1, FT_DETAIL), 4);
}

TEST_F(Detail, CopyPlacementAcrossAndDown) {
    // The same block is built twice, and only the across round sets flag 0x200, which makes copy 2
    // land in the next column rather than the next row.
    for (bool across : {true, false}) {
        SCOPED_TRACE(across ? "across" : "down");
        DATAOBJECT* m = add_data(1000, 1000, 500, 200);
        DETAILBLOCK* b = block();
        ASSERT_EQ(ADDDBOBJ(ctx, b, m), 0);
        // Column offset 1000 and row offset 300, in form units.
        SETDBCOLOFFSET(ctx, b, 1000);
        SETDBROWOFFSET(ctx, b, 300);
        if (across) SETDBFLAGS(ctx, b, 0x200);
        // Three rows by two columns give six members, the master included.
        ASSERT_EQ(SETDBROWS(ctx, b, 3), 0);
        ASSERT_EQ(SETDBCOLUMNS(ctx, b, 2), 0);
        EXPECT_EQ(members(b).size(), 6u);
        DATAOBJECT* c2 = nullptr;
        ASSERT_EQ(GETDBCOPY(m, &c2, 2), 0);
        if (across) {
            // Across: the master's left of 1000 units is 96 pixels and the 1000-unit column offset
            // adds 96 more, so copy 2 starts at px_start(192), which is 2000.
            EXPECT_EQ(c2->rect.left, px_start(96 + 96));
            EXPECT_EQ(c2->rect.top, 1000);
        } else {
            EXPECT_EQ(c2->rect.left, 1000);
            // Down: the 300-unit row offset truncates to 28 pixels, so copy 2's top is
            // px_start(124), which is 1292.
            EXPECT_EQ(c2->rect.top, px_start(96 + 28));
        }
        // A copy carries DF_MEMBER alone among the 0xE000 bits, while the master carries all
        // three.
        EXPECT_EQ(c2->data_flags & 0xE000, DF_MEMBER);
        EXPECT_EQ(m->data_flags & 0xE000, 0xE000);
        // With six members there is no copy 7, and the call gives 41.
        EXPECT_EQ(GETDBCOPY(m, &c2, 7), 41);
        // Dropping the block removes every member, the master included, which leaves the page
        // empty for the next round.
        EXPECT_EQ(DROPDB(ctx, b), 0);
        EXPECT_EQ(GETOBJECTCOUNT(page), 0);
    }
}

TEST_F(Detail, NestedBlockRepeatsInsideItsParent) {
    DATAOBJECT* pm = add_data(1000, 1000, 500, 200);
    DATAOBJECT* cm = add_data(1000, 1300, 500, 200);
    DETAILBLOCK* parent = block("Orders");
    DETAILBLOCK* child = block("Lines");
    ASSERT_EQ(ADDDBOBJ(ctx, parent, pm), 0);
    ASSERT_EQ(ADDDBOBJ(ctx, child, cm), 0);
    SETDBROWOFFSET(ctx, parent, 1500);
    ASSERT_EQ(SETDBROWS(ctx, parent, 3), 0);
    // The call returns 0 before the link is made and 1001 once child already sits under parent.
    EXPECT_EQ(ISVALIDPARENT(child, parent), 0);
    ASSERT_EQ(SETDBPARENT(ctx, child, parent), 0);
    EXPECT_EQ(ISVALIDPARENT(child, parent), 1001);  // a descendant
    EXPECT_EQ(ISDBCHILD(parent, child), 0);
    EXPECT_EQ(ISDBCHILD(child, parent), 1001);
    SETDBROWOFFSET(ctx, child, 300);
    // Two rows of the child inside each of the parent's three copies make six child members.
    ASSERT_EQ(SETDBROWS(ctx, child, 2), 0);
    std::vector<DATAOBJECT*> copies = members(child);
    ASSERT_EQ(copies.size(), 6u);
    // Copy 3 lies in the parent's second copy.
    DATAOBJECT* c3 = nullptr;
    // Copy 2 is the child's second row in the parent's first copy: 1300 units are 124 pixels, plus
    // 28 for the 300-unit row offset, so px_start(152) is 1584.
    GETDBCOPY(cm, &c3, 2);
    EXPECT_EQ(c3->rect.top, px_start(124 + 28));
    ASSERT_EQ(ISDATAOBJECT(copies[2]), 0);
    // The third member lies in the parent's second copy: 1500 units of parent row offset add 144
    // pixels, so its top is px_start(268), which is 2792.
    EXPECT_EQ(copies[2]->rect.top, px_start(124 + 144));
    EXPECT_TRUE(copies[2]->data_flags & DF_INSTANCE);
    EXPECT_FALSE(copies[3]->data_flags & DF_INSTANCE);
    // A bar on the nested block: one record per instance.
    ASSERT_EQ(SETDBFLAGS(ctx, child, 0x4), 0);
    EXPECT_EQ(page->sbars.count, 3u);
    uint32_t id = 0;
    // The id packs the block number into the high 16 bits and the instance into the low 16: block
    // 2, instance 3 gives 0x00020003.
    EXPECT_EQ(FORMSBARID(form, child->number, 3, &id), 0);
    EXPECT_EQ(id, (uint32_t(child->number) << 16) | 3);
    // There is no instance 4; the call gives 41 and sets id to 0.
    EXPECT_EQ(FORMSBARID(form, child->number, 4, &id), 41);
    EXPECT_EQ(id, 0u);
    // Taking the only master out frees the bars; the child becomes top-level.
    ASSERT_EQ(DROPDBOBJ(ctx, pm), 0);
    // With its only master gone the parent keeps no object per copy, the child loses its parent
    // and keeps just its own two rows, and pm stays a data object with its block bits cleared.
    EXPECT_EQ(parent->per_copy, 0);
    EXPECT_EQ(child->parent, 0);
    EXPECT_EQ(members(child).size(), 2u);
    EXPECT_EQ(members(parent).size(), 0u);
    EXPECT_EQ(ISDATAOBJECT(pm), 0);
    EXPECT_EQ(pm->data_flags & 0xE000, 0);
}

TEST_F(Detail, RowsPastThePageChangeNothing) {
    DATAOBJECT* m = add_data(1000, 1000, 500, 200);
    DETAILBLOCK* b = block();
    ADDDBOBJ(ctx, b, m);
    SETDBROWOFFSET(ctx, b, 300);
    ASSERT_EQ(SETDBROWS(ctx, b, 4), 0);
    // 40 rows are refused with 221, and the row count and the four members stay as they were.
    EXPECT_EQ(SETDBROWS(ctx, b, 40), 221);
    uint16_t rows = 0;
    GETDBROWS(b, &rows);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(members(b).size(), 4u);
    // An offset of 5000 with four rows is refused with 221 too, and the offset stays 300.
    EXPECT_EQ(SETDBROWOFFSET(ctx, b, 5000), 221);
    uint16_t off = 0;
    GETDBROWOFFSET(ctx, b, &off);
    EXPECT_EQ(off, 300);
    EXPECT_EQ(DBFIT(b, 0), 0);
    // Fewer rows delete the surplus copies.
    ASSERT_EQ(SETDBROWS(ctx, b, 2), 0);
    EXPECT_EQ(members(b).size(), 2u);
}

TEST_F(Detail, BarRecordsFollowTheFlags) {
    DATAOBJECT* m = add_data(1000, 1000, 500, 200);
    DETAILBLOCK* b = block();
    ADDDBOBJ(ctx, b, m);
    SETDBROWOFFSET(ctx, b, 300);
    SETDBROWS(ctx, b, 3);
    // Flag 0x4 on a top-level block makes one bar record, for instance 1.
    ASSERT_EQ(SETDBFLAGS(ctx, b, 0x4), 0);
    ASSERT_EQ(page->sbars.count, 1u);
    auto* bar = reinterpret_cast<SBARRECORD*>(page->sbars.first);
    EXPECT_EQ(bar->instance, 1);
    EXPECT_EQ(bar->style & 0x0001, 0x0001);  // top-level without links: navigation buttons
    // The bar is placed to the right of the master.
    EXPECT_GT(bar->rect.left, m->rect.right);
    uint32_t range = 10, pos = 15;
    // The bar is found by block number and instance with mode 2; a position of 15 against a range
    // of 10 is stored as 10.
    EXPECT_EQ(FORMSBARPOS(form, nullptr, nullptr, b->number, 1, &range, &pos, 2), 0);
    EXPECT_EQ(bar->position, 10u);
    range = 0xFFFFFFFF;
    // Here the bar is passed directly and no position pointer is given; the stored position comes
    // out as 0.
    FORMSBARPOS(form, page, bar, 0, 0, &range, nullptr, 2);
    EXPECT_EQ(bar->position, 0u);
    // Block 0 is refused with 41 and a block number that does not exist with 246.
    EXPECT_EQ(FORMSBARPOS(form, nullptr, nullptr, 0, 1, &range, &pos, 1), 41);
    EXPECT_EQ(FORMSBARPOS(form, nullptr, nullptr, 9, 1, &range, &pos, 1), 246);
    uint32_t data = 77;
    // The value stored with FORMSBARDATA comes back from GETDATAINFO as the bar's area pointer,
    // with type FT_SBAR.
    FORMSBARDATA(form, nullptr, nullptr, b->number, 1, &data, 2);
    uint16_t type = 0;
    void* area = nullptr;
    GETDATAINFO(bar, &type, nullptr, &area);
    EXPECT_EQ(type, FT_SBAR);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(area), 77u);
    // A point inside the bar finds the bar record itself.
    EXPECT_EQ(FINDOBJ(ctx, page, int16_t(bar->rect.left + 1), int16_t(bar->rect.top + 1), 0xFFFF, nullptr, 0), bar);
    // To the left at the page's left edge: the bar's left edge is 0.
    m->rect.left = 0;
    ASSERT_EQ(SETDBFLAGS(ctx, b, 0x1), 0);
    EXPECT_EQ(bar->rect.left, 0);
    // SETDBFLAGS sets the whole flag word, so 0x2 without 0x4 removes the bar record.
    ASSERT_EQ(SETDBFLAGS(ctx, b, 0x2), 0);
    EXPECT_EQ(page->sbars.count, 0u);
    // A bar offset of 17000 is refused with 41.
    EXPECT_EQ(SETDBSBAROFFSET(ctx, b, 17000), 41);
}

TEST_F(Detail, AddingAnObjectThatDoesNotFitIsUndone) {
    DATAOBJECT* m = add_data(1000, 1000, 500, 200);
    DETAILBLOCK* b = block();
    ADDDBOBJ(ctx, b, m);
    // Rows 2000 units apart, four of them, so copies of objects lower down the page would not fit
    // on it.
    SETDBROWOFFSET(ctx, b, 2000);
    ASSERT_EQ(SETDBROWS(ctx, b, 4), 0);
    DATAOBJECT* low = add_data(3000, 9000, 500, 200);
    // Its copies would lie below the page, so adding low is refused with 221 and both the object
    // and the block keep their earlier state.
    EXPECT_EQ(ADDDBOBJ(ctx, b, low), 221);
    EXPECT_EQ(low->data_flags & 0xE000, 0);
    EXPECT_EQ(b->per_copy, 1);
    EXPECT_EQ(members(b).size(), 4u);
    DATAOBJECT* fits = add_data(3000, 1000, 500, 200);
    // A second master makes two objects per copy, so four rows give eight members.
    ASSERT_EQ(ADDDBOBJ(ctx, b, fits), 0);
    EXPECT_EQ(b->per_copy, 2);
    std::vector<DATAOBJECT*> v = members(b);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[1], fits);  // right after the last master
    // Copies write through their master.
    uint32_t value = 99;
    // Writing through the copy v[5] changes the master fits and each of its copies, all of which
    // share its left edge.
    EXPECT_EQ(DATALONG(v[5], &value, 2), 0);
    for (DATAOBJECT* d : v) {
        if (d->rect.left == fits->rect.left) {
            EXPECT_EQ(d->value, 99u);
        }
    }
    uint16_t w = 0xFFFF;
    // Flags written through a copy reach the master, which keeps its 0xE000 bits; the copy's low
    // 13 bits then match the master's.
    DATAFLAGS(v[7], &w, 2);
    EXPECT_EQ(fits->data_flags & ~DF_SINGLELINE, 0x1FF7 | 0xE000);
    EXPECT_EQ(v[7]->data_flags & 0x1FFF, fits->data_flags & 0x1FFF);
    // PROCESSDATA sees each member once, block by block.
    std::vector<DATAOBJECT*> seen;
    // Collects each object handed to the callback so the test can count them.
    auto proc = [](DATAOBJECT* d, void*, uint16_t, uint16_t, void* host) -> uint16_t {
        static_cast<std::vector<DATAOBJECT*>*>(host)->push_back(d);
        return 0;
    };
    EXPECT_EQ(PROCESSDATA(form, nullptr, nullptr, 0xFFFF, proc, &seen), 0);
    EXPECT_EQ(seen.size(), 8u + 1u);  // the members and the object outside
}

TEST_F(Detail, SavedFieldsComeBack) {
    DETAILBLOCK* b = block("Saved");
    SETDBSORT(b, "Date.ORDERS", 0);
    void* saved = nullptr;
    // The snapshot holds the sort text and the name, both of which are changed before it is
    // restored.
    ASSERT_EQ(SAVEDBINFO(b, &saved), 0);
    SETDBSORT(b, nullptr, 0);
    SETFOBJNAME(b, "Other", 0);
    ASSERT_EQ(RESTOREDBINFO(b, saved), 0);
    char buf[80];
    GETDBSORT(b, buf, sizeof buf);
    EXPECT_STREQ(buf, "Date.ORDERS");
    GETFOBJNAME(b, buf, 30);
    EXPECT_STREQ(buf, "Saved");
    // A second snapshot is taken, and restoring it onto a null block returns 0.
    ASSERT_EQ(SAVEDBINFO(b, &saved), 0);
    EXPECT_EQ(RESTOREDBINFO(nullptr, saved), 0);
}

}  // namespace
