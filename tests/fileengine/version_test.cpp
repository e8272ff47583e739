/*
 * Checks that QXFILEVERSION overwrites a record preset to all ones with the expected version and
 * build, and that the exported ordinal table ends at a zero ordinal, rises strictly, gives every
 * entry a procedure, and holds ordinals 3, 20, 220 and 700 among at least 50 entries.
 */
#include <gtest/gtest.h>

#include "qx/types.h"

extern "C" uint16_t QXFILEVERSION(LIBVERSIONRECORD*);

TEST(Version, FillsTheLibraryVersionRecord) {
    LIBVERSIONRECORD rec{0xFFFFFFFFu, 0};
    EXPECT_EQ(QXFILEVERSION(&rec), 0);
    EXPECT_EQ(rec.version, 0x00010030u);
    EXPECT_EQ(rec.build, 367);
    EXPECT_TRUE(qx::version_matches(rec));
}

extern "C" const QXORDINAL QXFILE30_ORDINALS[];

TEST(Ordinals, TheTableReachesTheExportsByTheirNumbers) {
    int count = 0;
    bool seen3 = false, seen20 = false, seen220 = false, seen700 = false;
    for (const QXORDINAL* o = QXFILE30_ORDINALS; o->ordinal; ++o, ++count) {
        EXPECT_NE(o->proc, nullptr) << o->ordinal;
        if (o > QXFILE30_ORDINALS) {
            EXPECT_LT(o[-1].ordinal, o->ordinal);
        }
        seen3 |= o->ordinal == 3;
        seen20 |= o->ordinal == 20;
        seen220 |= o->ordinal == 220;
        seen700 |= o->ordinal == 700;
    }
    EXPECT_TRUE(seen3 && seen20 && seen220 && seen700);
    EXPECT_GE(count, 50);
}
