/*
 * Checks the global atom table: names match regardless of case, each add of an existing name
 * raises a use count that each delete lowers, and "#n" names give integer atoms. Empty, null,
 * over-255-character or out-of-range names give 0.
 */
#include "qxplat/atom.h"

#include <string>

#include "testsupport.h"

using namespace qxplat;

namespace {

TEST(Atom, AddFindNameDeleteWithCounts) {
    ATOM a = GlobalAddAtom("Quaxel");
    ASSERT_GE(a, 0xC000);
    EXPECT_EQ(GlobalAddAtom("QUAXEL"), a);
    EXPECT_EQ(GlobalFindAtom("quaxel"), a);
    char buf[32];
    EXPECT_EQ(GlobalGetAtomName(a, buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "Quaxel");
    // A buffer of 4 holds three characters and the terminator, and the returned length counts only
    // the copied characters.
    EXPECT_EQ(GlobalGetAtomName(a, buf, 4), 3u);
    EXPECT_STREQ(buf, "Qua");
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("Quaxel"), a);  // one use left
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("Quaxel"), 0);
    EXPECT_EQ(GlobalGetAtomName(a, buf, sizeof buf), 0u);
    // With no uses left, deleting fails and returns the atom itself instead of 0.
    EXPECT_EQ(GlobalDeleteAtom(a), a);
}

TEST(Atom, IntegerAtomsAndBadNames) {
    EXPECT_EQ(GlobalAddAtom("#123"), 123);
    char buf[16];
    EXPECT_EQ(GlobalGetAtomName(123, buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "#123");
    EXPECT_EQ(GlobalAddAtom("#49152"), 0);
    EXPECT_EQ(GlobalAddAtom(""), 0);
    EXPECT_EQ(GlobalAddAtom(nullptr), 0);
    EXPECT_EQ(GlobalAddAtom(std::string(256, 'x').c_str()), 0);
    EXPECT_NE(GlobalAddAtom(std::string(255, 'x').c_str()), 0);
}

}  // namespace
