/*
 * Checks two library-wide contracts: QXIBARVERSION fills a LIBVERSIONRECORD and returns 0, and the
 * QXIBAR30_ORDINALS table maps each listed number to its exported function. The table is searched
 * linearly until an entry whose ordinal is zero, so a number with no entry comes back as null.
 */
#include <gtest/gtest.h>

#include "qx/types.h"

extern "C" uint16_t QXIBARVERSION(LIBVERSIONRECORD*);

TEST(Version, FillsTheLibraryVersionRecord) {
    // Every bit of the first field is set beforehand, so the version check fails unless the call
    // overwrites it.
    LIBVERSIONRECORD rec{0xFFFFFFFFu, 0};
    EXPECT_EQ(QXIBARVERSION(&rec), 0);
    EXPECT_EQ(rec.version, 0x00010030u);
    EXPECT_EQ(rec.build, 367);
    // qx::version_matches must accept the record the call just filled.
    EXPECT_TRUE(qx::version_matches(rec));
}

#include "qx/buttonface.h"
#include "qx/iconbar.h"

extern "C" const QXORDINAL QXIBAR30_ORDINALS[];

TEST(IbarOrdinals, DocumentedNumbersReachTheirExports) {
    auto by_ordinal = [](uint16_t n) -> void* {
        // An entry with ordinal 0 ends the table, so that entry is never a match.
        for (const QXORDINAL* e = QXIBAR30_ORDINALS; e->ordinal; ++e)
            if (e->ordinal == n) return e->proc;
        return nullptr;
    };
    const struct {
        uint16_t ordinal;
        void* proc;
    } cases[] = {
        {15, reinterpret_cast<void*>(&ENABLEICONBARITEM)},
        {16, reinterpret_cast<void*>(&ISICONBARITEMENABLED)},
        {18, reinterpret_cast<void*>(&SELECTICONBARITEM)},
        {19, reinterpret_cast<void*>(&ISICONBARITEMSELECTED)},
        {26, reinterpret_cast<void*>(&FDRAWBUTTON)},
        {36, reinterpret_cast<void*>(&SETICONBARITEMBITMAP)},
        {38, reinterpret_cast<void*>(&GETICONBARPOSITION)},
        {41, reinterpret_cast<void*>(&SETICONBARITEMSTATUS)},
        {46, reinterpret_cast<void*>(&CREATETIPSWINDOW)},
        {47, reinterpret_cast<void*>(&SETICONBARITEMHELP)},
        {48, reinterpret_cast<void*>(&SETICONBARITEMPROC)},
        {51, reinterpret_cast<void*>(&GETICONBARRECT)},
        {52, reinterpret_cast<void*>(&SETICONBARRECT)},
    };
    for (const auto& c : cases) EXPECT_EQ(by_ordinal(c.ordinal), c.proc) << c.ordinal;
    // Ordinal 1 has no entry in the table, so the lookup must come back empty.
    EXPECT_EQ(by_ordinal(1), nullptr);
}
