// Files as the lock manager knows them: by the host file, whatever DOS name
// reaches it; and the count of locks given up that waiting copies watch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lock_support.h"
#include "qxplat/dos.h"

using locktest::LockTest;

namespace {

class LockKeys : public LockTest {
protected:
    void SetUp() override {
        LockTest::SetUp();
        std::filesystem::create_directories(dir() / "a");
        std::filesystem::create_directories(dir() / "b");
        ASSERT_EQ(qxplat::dos_map_drive(3, (dir() / "a").c_str()), 0);  // D:
        ASSERT_EQ(qxplat::dos_map_drive(4, (dir() / "a").c_str()), 0);  // E: the same folder
        ASSERT_EQ(qxplat::dos_map_drive(5, (dir() / "b").c_str()), 0);  // F: another folder
    }
    void TearDown() override {
        qxplat::dos_reset();
        LockTest::TearDown();
    }
};

// Two DOS names of one file share its locks; one DOS name of two files does
// not; a name whose folder is missing keeps the upper-cased path.
TEST_F(LockKeys, ALockFollowsTheHostFile) {
    const uint32_t alice = client(logon("ALICE")), bob = client(logon("BOB"));
    uint32_t fa = 0, fb = 0, fc = 0;
    ASSERT_EQ(LOCKOPENFILE(alice, "D:\\CONC.QXF", 3, &fa), 0);
    ASSERT_EQ(LOCKLOCKFILE(fa, nullptr), 0);
    char name[LOCKNAMELEN];
    ASSERT_EQ(LOCKOPENFILE(bob, "E:\\conc.7", 3, &fb), 0);
    EXPECT_EQ(LOCKLOCKFILE(fb, name), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("ALICE"));
    ASSERT_EQ(LOCKOPENFILE(bob, "F:\\CONC.QXF", 3, &fc), 0);
    EXPECT_EQ(LOCKLOCKFILE(fc, name), 0);
    // Exclusive use reaches across the names too.
    uint32_t fx = 0;
    EXPECT_EQ(LOCKOPENFILE(client(logon("CAROL")), "E:\\CONC.QXF", 1 | 4, &fx), LOCKERR_EXCLUSIVE);
    uint32_t g1 = 0, g2 = 0;
    ASSERT_EQ(LOCKOPENFILE(alice, "D:\\NOWHERE\\X.QXF", 3, &g1), 0);
    ASSERT_EQ(LOCKLOCKFILE(g1, nullptr), 0);
    ASSERT_EQ(LOCKOPENFILE(bob, "d:\\nowhere\\x.1", 3, &g2), 0);
    EXPECT_EQ(LOCKLOCKFILE(g2, name), LOCKERR_HELDBYOTHER);
    expect_consistent();
}

// Giving a lock up moves the count; taking one, or a refusal, does not.
TEST_F(LockKeys, TheReleaseCountMovesWhenALockIsGivenUp) {
    const uint32_t alice = client(logon("ALICE")), bob = client(logon("BOB"));
    uint32_t fa = 0, fb = 0, r = 0;
    ASSERT_EQ(LOCKOPENFILE(alice, "D:\\CONC.QXF", 3, &fa), 0);
    ASSERT_EQ(LOCKOPENFILE(bob, "D:\\CONC.QXF", 3, &fb), 0);
    const uint32_t start = qxlock::release_count();
    ASSERT_EQ(LOCKLOCKRECORD(fa, 7, nullptr, &r), 0);
    EXPECT_EQ(LOCKLOCKRECORD(fb, 7, nullptr, &r), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(qxlock::release_count(), start);
    uint32_t held = 0;
    ASSERT_EQ(LOCKLOCKRECORD(fa, 8, nullptr, &held), 0);
    ASSERT_EQ(LOCKUNLOCKRECORD(held, 0), 0);
    EXPECT_NE(qxlock::release_count(), start);
    const uint32_t next = qxlock::release_count();
    ASSERT_EQ(LOCKBEGINEXCLUPDATE(fa), 0);
    ASSERT_EQ(LOCKENDUPDATE(fa), 0);
    EXPECT_NE(qxlock::release_count(), next);
}

}  // namespace
