/*
 * Checks the report library's public surface. The version call fills a version record that
 * qx::version_matches accepts, and the ordinal table maps chosen numbers to the cruncher, checker,
 * variable and query entry points. The library's entry, exit, init and clear symbols can be found
 * in the loaded shared object and called.
 */
#include <gtest/gtest.h>

#include "qx/exprcrunch.h"
#include "qx/query.h"
#include "qx/types.h"

extern "C" uint16_t QXREPTVERSION(LIBVERSIONRECORD*);
extern "C" const QXORDINAL QXREPT30_ORDINALS[];

TEST(Version, FillsTheLibraryVersionRecord) {
    // The record is preset to all ones, so a field the call leaves unwritten fails the comparison.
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

#include <dlfcn.h>

TEST(Version, EntryAndExitOfTheLibrary) {
    // RTLD_NOLOAD gives a handle only if the library is already loaded into the test process; it
    // does not load it.
    void* self = dlopen("libqxrept30.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    auto libmain =
        reinterpret_cast<int16_t (*)(uintptr_t, uint16_t, uint16_t, const char*)>(dlsym(self, "LIBMAIN"));
    auto wep = reinterpret_cast<int16_t (*)(int16_t)>(dlsym(self, "WEP"));
    auto init = reinterpret_cast<uint16_t (*)()>(dlsym(self, "QXREPTINIT"));
    auto clear = reinterpret_cast<void (*)()>(dlsym(self, "QXREPTCLEAR"));
    ASSERT_TRUE(libmain && wep && init && clear);
    // The test expects 1 from both the entry and the exit routine, then 0 from init, before clear
    // runs.
    EXPECT_EQ(libmain(0x1234, 0, 0, ""), 1);
    EXPECT_EQ(wep(0), 1);
    EXPECT_EQ(init(), 0);
    clear();
    dlclose(self);
}
