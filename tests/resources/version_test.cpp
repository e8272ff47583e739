/*
 * Checks that QXDATAVERSION returns 0, overwrites both preset fields of the record, and yields a
 * record qx::version_matches accepts.
 */
#include <gtest/gtest.h>

#include "qx/types.h"

extern "C" uint16_t QXDATAVERSION(LIBVERSIONRECORD*);

TEST(Version, FillsTheLibraryVersionRecord) {
    LIBVERSIONRECORD rec{0xFFFFFFFFu, 0};
    EXPECT_EQ(QXDATAVERSION(&rec), 0);
    EXPECT_EQ(rec.version, 0x00010030u);
    EXPECT_EQ(rec.build, 367);
    EXPECT_TRUE(qx::version_matches(rec));
}
