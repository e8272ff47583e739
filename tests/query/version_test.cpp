#include <gtest/gtest.h>

#include "qx/exprcrunch.h"
#include "qx/query.h"
#include "qx/types.h"

extern "C" uint16_t QXREPTVERSION(LIBVERSIONRECORD*);
extern "C" const QXORDINAL QXREPT30_ORDINALS[];

TEST(Version, FillsTheLibraryVersionRecord) {
    LIBVERSIONRECORD rec{0xFFFFFFFFu, 0};
    EXPECT_EQ(QXREPTVERSION(&rec), 0);
    EXPECT_EQ(rec.version, 0x00010030u);
    EXPECT_EQ(rec.build, 367);
    EXPECT_TRUE(qx::version_matches(rec));
}

TEST(Version, OrdinalsReachTheCruncherCheckerAndQueries) {
    const struct {
        uint16_t ordinal;
        void* proc;
    } expected[] = {{20, reinterpret_cast<void*>(&QRYDEFAULTFLAGS)},
                    {41, reinterpret_cast<void*>(&EXPRCHECK)},
                    {44, reinterpret_cast<void*>(&EXVCRUNCH)},
                    {47, reinterpret_cast<void*>(&EXMAKVAR)},
                    {51, reinterpret_cast<void*>(&CHKQFILE)}};
    for (const auto& e : expected) {
        const QXORDINAL* o = QXREPT30_ORDINALS;
        while (o->proc && o->ordinal != e.ordinal) ++o;
        EXPECT_EQ(o->proc, e.proc) << e.ordinal;
    }
}
