// Forms and pages: creation with notifications, sizes, dropping with host
// refusals, page walks, ranking and palettes.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

class Forms : public FormTest {};

// Creation sends exactly two notices, the form first and then its first page. Info 2 counts pages,
// 1 here and 3 in DefaultPageSizeAndLimits after two more pages are created, and the creation data
// comes back as passed.
TEST_F(Forms, CreateNotifiesFormAndFirstPage) {
    FORMRECORD* f = nullptr;
    ASSERT_EQ(CREATEFORM(ctx, 0, 0, &Host::get_info, 42, &f, "Other"), 0);
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.notices[0].type, FT_FORM);
    EXPECT_EQ(host.notices[0].name, "Other");
    EXPECT_EQ(host.notices[1].type, FT_PAGE);
    uint16_t flags = 0;
    FORMFLAGS(f, &flags, 1);
    EXPECT_EQ(flags & FF_MODIFIED, 0);
    uintptr_t v = 0;
    GETFORMINFO(f, nullptr, 1, &v);
    EXPECT_EQ(v, 0u);
    GETFORMINFO(f, nullptr, 2, &v);
    EXPECT_EQ(v, 1u);
    GETFORMCREATEDATA(f, &v);
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(DROPFORM(ctx, f), 0);
    // Without a query procedure, creation is expected to fail with 41.
    EXPECT_EQ(CREATEFORM(ctx, 0, 0, nullptr, 0, &f, nullptr), 41);
}

TEST_F(Forms, RefusedCreationLeavesNothing) {
    host.refuse_type = FT_PAGE;
    // f starts non-null, so the test shows that a refused page creation sets it back to nullptr
    // and fails the form with the host's 343.
    FORMRECORD* f = reinterpret_cast<FORMRECORD*>(1);
    EXPECT_EQ(CREATEFORM(ctx, 0, 0, &Host::get_info, 0, &f, nullptr), 343);
    EXPECT_EQ(f, nullptr);
}

TEST_F(Forms, DefaultPageSizeAndLimits) {
    uint16_t w = 0, h = 0;
    GETPAGESIZE(ctx, page, &w, &h);
    EXPECT_EQ(w, 7981);
    EXPECT_EQ(h, 10001);
    PAGERECORD* p2 = nullptr;
    // A width of 32002 is refused with 247.
    EXPECT_EQ(CREATEPAGE(ctx, form, page, 32002, 100, &p2, nullptr), 247);
    SETPAGECOLOUR(page, 20, 0x11, 0x2233);
    // A width of 0 takes the width of the page given as the one to follow, while the height of
    // 5000 is used as given.
    ASSERT_EQ(CREATEPAGE(ctx, form, page, 0, 5000, &p2, "P2"), 0);
    GETPAGESIZE(ctx, p2, &w, &h);
    EXPECT_EQ(w, 7981);  // the size of the page it follows
    EXPECT_EQ(h, 5000);
    uint32_t colour = 0;
    GETPAGECOLOUR(p2, 20, &colour);
    EXPECT_EQ(colour, 0x02112233u);  // inherited palette
    PAGERECORD* p0 = nullptr;
    ASSERT_EQ(CREATEPAGE(ctx, form, nullptr, 0, 0, &p0, nullptr), 0);
    GETPAGECOLOUR(p0, 20, &colour);
    EXPECT_NE(colour, 0x02112233u);  // the first page of the form: default palette
    uintptr_t n = 0;
    GETFORMINFO(form, nullptr, 2, &n);
    EXPECT_EQ(n, 3u);
}

TEST_F(Forms, SmallerPageSelectsExactlyTheOverhangingObjects) {
    FORMOBJECT* a = add(FT_RECTANGLE, 100, 100, 1000, 1000);     // ends at 1099
    FORMOBJECT* b = add(FT_RECTANGLE, 3000, 100, 2000, 500);     // ends at 4999
    FORMOBJECT* c = add(FT_RECTANGLE, 100, 4000, 500, 500);      // ends down at 4499
    SELECTOBJ(page, a, nullptr);
    // The shrink to 4000 is refused with 255 and the width stays at 7981. b reaches 4999 across
    // and c 4499 down, so both overhang and read 1000. a fits and reads 1002 although it was
    // selected beforehand.
    EXPECT_EQ(SETPAGESIZE(ctx, page, 4000, 4000), 255);
    EXPECT_EQ(GETOBJSELECT(a), 1002);
    EXPECT_EQ(GETOBJSELECT(b), 1000);
    EXPECT_EQ(GETOBJSELECT(c), 1000);
    uint16_t w, h;
    GETPAGESIZE(ctx, page, &w, &h);
    EXPECT_EQ(w, 7981);
    // 6000 succeeds because every object ends before it: b at 4999 and c at 4499.
    EXPECT_EQ(SETPAGESIZE(ctx, page, 6000, 6000), 0);
    GETPAGESIZE(ctx, page, &w, &h);
    EXPECT_EQ(w, 6000);
}

TEST_F(Forms, SecondDropDoesNotNotifyAgain) {
    FORMOBJECT* a = add(FT_RECTANGLE, 100, 100, 100, 100);
    FORMOBJECT* b = add(FT_ELLIPSE, 300, 100, 100, 100);
    FORMOBJECT* c = add(FT_LINE, 100, 500, 900, 500);
    host.notices.clear();
    host.refuse.insert(b);
    // The drop stops at the refused b: a and b are notified, c is not.
    EXPECT_EQ(DROPFORM(ctx, form), 343);
    EXPECT_TRUE(host.notified(a, 2));
    EXPECT_TRUE(host.notified(b, 2));
    EXPECT_FALSE(host.notified(c, 2));
    host.notices.clear();
    host.refuse.clear();
    // The second drop notifies only c, plus the page and the form once each, so objects notified
    // before are not notified again. form is then set to null so that TearDown does not drop it a
    // third time.
    EXPECT_EQ(DROPFORM(ctx, form), 0);
    form = nullptr;
    EXPECT_FALSE(host.notified(a, 2));
    EXPECT_FALSE(host.notified(b, 2));
    EXPECT_TRUE(host.notified(c, 2));
    EXPECT_EQ(host.count(2, FT_PAGE), 1);
    EXPECT_EQ(host.count(2, FT_FORM), 1);
}

TEST_F(Forms, OnlyPageIsClearedNeverDropped) {
    add(FT_RECTANGLE, 100, 100, 100, 100);
    host.notices.clear();
    // The only page is emptied: one rectangle notice, no page notice, and the form still points at
    // the same page.
    EXPECT_EQ(DROPPAGE(ctx, page), 0);
    EXPECT_EQ(GETOBJECTCOUNT(page), 0);
    EXPECT_EQ(host.count(2, FT_PAGE), 0);
    EXPECT_EQ(host.count(2, FT_RECTANGLE), 1);
    EXPECT_EQ(form->page, page);
}

TEST_F(Forms, SelectPageModes) {
    PAGERECORD *p2, *p3, *out;
    CREATEPAGE(ctx, form, page, 0, 0, &p2, "Second");
    CREATEPAGE(ctx, form, p2, 0, 0, &p3, nullptr);
    SETPAGENAME(p3, "Totals");
    // Modes seen here: 1 gives the first page, 2 the last, 4 the page after p2 and 8 the one
    // before it. With 16 the value is an index: 0 and 1 both give the first page, 2 the second,
    // and 4, past the three pages, gives 1001.
    EXPECT_EQ(SELECTPAGE(form, nullptr, 1, 0, &out), 0);
    EXPECT_EQ(out, page);
    EXPECT_EQ(SELECTPAGE(form, nullptr, 2, 0, &out), 0);
    EXPECT_EQ(out, p3);
    EXPECT_EQ(SELECTPAGE(form, p2, 4, 0, &out), 0);
    EXPECT_EQ(out, p3);
    EXPECT_EQ(SELECTPAGE(form, p2, 8, 0, &out), 0);
    EXPECT_EQ(out, page);
    EXPECT_EQ(SELECTPAGE(form, nullptr, 16, 0, &out), 0);
    EXPECT_EQ(out, page);
    EXPECT_EQ(SELECTPAGE(form, nullptr, 16, 1, &out), 0);
    EXPECT_EQ(out, page);
    EXPECT_EQ(SELECTPAGE(form, nullptr, 16, 2, &out), 0);
    EXPECT_EQ(out, p2);
    EXPECT_EQ(SELECTPAGE(form, nullptr, 16, 4, &out), 1001);
    // Modes 32 and 64 both find a page by name without regard to case. A null name gives 41, and
    // the unknown mode 128 gives 1001.
    EXPECT_EQ(SELECTPAGE(form, nullptr, 32, reinterpret_cast<uintptr_t>("second"), &out), 0);
    EXPECT_EQ(out, p2);
    EXPECT_EQ(SELECTPAGE(form, nullptr, 64, reinterpret_cast<uintptr_t>("TOTALS"), &out), 0);
    EXPECT_EQ(out, p3);
    EXPECT_EQ(SELECTPAGE(form, nullptr, 64, 0, &out), 41);
    EXPECT_EQ(SELECTPAGE(form, nullptr, 128, 0, &out), 1001);
}

TEST_F(Forms, RankingByIncreasingValue) {
    uint8_t values[6] = {2, 0, 1, 5, 4, 3}, got[6];
    // Mode 2 stores the values and mode 1 reads back the positions in increasing order of value.
    // Value 0 sits at index 1, value 1 at 2, value 2 at 0, then 3, 4 and 5 at 5, 4 and 3, which
    // gives {1, 2, 0, 5, 4, 3}.
    EXPECT_EQ(PAGEHIERARCHY(page, values, 2), 0);
    PAGEHIERARCHY(page, got, 1);
    const uint8_t expect[6] = {1, 2, 0, 5, 4, 3};
    EXPECT_EQ(0, memcmp(got, expect, 6));
    EXPECT_TRUE(page->flags2 & FH2_RANKING);
    // A null array with mode 2 clears the ranking flag.
    PAGEHIERARCHY(page, nullptr, 2);
    EXPECT_FALSE(page->flags2 & FH2_RANKING);
}

TEST_F(Forms, DefaultPaletteAndNames) {
    qxplat::PALETTEENTRY pal[256];
    SCOLPAL(pal);
    EXPECT_EQ(pal[15].peRed, 128);
    EXPECT_EQ(pal[15].peBlue, 128);
    EXPECT_EQ(pal[16].peRed, 56);
    EXPECT_EQ(pal[16].peGreen, 8);
    EXPECT_EQ(pal[225].peRed, 200);
    EXPECT_EQ(pal[225].peBlue, 248);
    EXPECT_EQ(pal[226].peRed, 248);
    EXPECT_EQ(pal[255].peGreen, 16);
    EXPECT_EQ(0, memcmp(pal, page->palette, sizeof pal));
    char buf[100];
    // A form that has never been named gives 1001.
    EXPECT_EQ(GETFORMNAME(form, buf, sizeof buf), 1001);
    SETFORMNAME(form, "C:\\FORMS\\ORDERS.QXV");
    EXPECT_EQ(GETFORMNAME(form, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "C:\\FORMS\\ORDERS.QXV");
    // Each call returns the procedure it has just installed, nullptr first and then get_info, not
    // the one it replaced.
    EXPECT_EQ(SETGETINFOPROC(form, nullptr), nullptr);
    EXPECT_EQ(SETGETINFOPROC(form, &Host::get_info), &Host::get_info);
    uint16_t env = 3;
    FORMENV(form, &env, 2);
    // A null value with mode 2 resets the setting, so reading with mode 1 gives 0 rather than the
    // 3 stored just before.
    FORMENV(form, nullptr, 2);
    FORMENV(form, &env, 1);
    EXPECT_EQ(env, 0);
    EXPECT_EQ(FORMFLAGS(form, &env, 3), 246);
}

TEST_F(Forms, TotalRectAndQueries) {
    FORMRECT r;
    // An empty page has no total rectangle and gives 1001.
    EXPECT_EQ(GETTOTALRECT(ctx, page, &r), 1001);
    add(FT_LINE, 500, 100, 100, 300);
    add(FT_RECTANGLE, 1000, 1000, 10, 10);
    EXPECT_EQ(GETTOTALRECT(ctx, page, &r), 0);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    // Edges are inclusive: the 10-unit rectangle at 1000 ends at 1000 + 10 - 1 = 1009.
    EXPECT_EQ(r.right, 1009);
    uintptr_t v;
    // Query 4 needs a page, and an unknown query such as 99 gives 41.
    EXPECT_EQ(GETFORMINFO(form, nullptr, 4, &v), 41);
    GETFORMINFO(form, page, 4, &v);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(GETFORMINFO(form, page, 99, &v), 41);
}

}  // namespace
