// The network guard file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "lock_support.h"
#include "qxplat/dos.h"

using locktest::Channel;
using locktest::Copy;
using locktest::LockTest;

namespace {

// Drive L: is a local folder, drive N: a folder that counts as a network drive.
class GuardTest : public LockTest {
protected:
    // Drive L: maps to a local folder and N: to a folder that QX_REMOTE_DRIVES marks remote.
    // dos_reset follows each change to these variables, both here and in TearDown. Every test runs
    // as ALICE's client a_.
    void SetUp() override {
        LockTest::SetUp();
        std::filesystem::create_directories(dir() / "local");
        std::filesystem::create_directories(dir() / "net");
        ::setenv("QX_DRIVE_L", (dir() / "local").c_str(), 1);
        ::setenv("QX_DRIVE_N", (dir() / "net").c_str(), 1);
        ::setenv("QX_REMOTE_DRIVES", "N", 1);
        qxplat::dos_reset();
        a_ = client(logon("ALICE"));
    }
    void TearDown() override {
        ::unsetenv("QX_DRIVE_L");
        ::unsetenv("QX_DRIVE_N");
        ::unsetenv("QX_REMOTE_DRIVES");
        qxplat::dos_reset();
        LockTest::TearDown();
    }
    // Writes an empty file. Only its existence matters.
    void make(const char* folder, const char* name) { std::ofstream(dir() / folder / name) << ""; }
    // Closes right after a successful open, so no open is left behind to affect the next check.
    uint16_t open(const char* path, uint16_t share = 3) {
        uint32_t f = 0;
        uint16_t r = LOCKOPENFILE(a_, path, share, &f);
        if (r == 0) LOCKCLOSEFILE(f);
        return r;
    }
    uint32_t a_ = 0;
};

}  // namespace

TEST_F(GuardTest, GuardDecidesOnNetworkDrives) {
    EXPECT_EQ(open("N:\\CUST.QXF"), 0);  // no guard file
    // A guard file with extension QX! beside the data file. On the local drive it has no effect.
    make("local", "CUST.QX!");
    EXPECT_EQ(open("L:\\cust.qxf"), 0);  // a guard on a local drive
    make("net", "CUST.QX!");
    EXPECT_EQ(open("N:\\cust.qxf"), LOCKERR_NETWORKGUARD);
    // The guard is matched ignoring case and extension: "Cust" with no extension is still refused,
    // while CUSTOMER.QXF has no guard.
    EXPECT_EQ(open("n:\\Cust"), LOCKERR_NETWORKGUARD);
    EXPECT_EQ(open("N:\\CUSTOMER.QXF"), 0);
    expect_consistent();
}

// Another process opens the guard and locks one byte at offset 0xFFFFFF00. While that byte is held
// the open proceeds, and once it is unlocked the guard refuses the open again.
TEST_F(GuardTest, HeldGuardByteLetsTheOpenProceed) {
    make("net", "CUST.QX!");
    Copy lan([&](Channel& ch) {
        uint16_t h = 0;
        uint32_t r = qxplat::dos_open("N:\\CUST.QX!", 0xC2, &h);
        if (r == 0) r = qxplat::dos_lock(h, 0xFFFFFF00u, 1);
        ch.send(r);
        ch.recv();
        ch.send(qxplat::dos_unlock(h, 0xFFFFFF00u, 1));
        ch.recv();
    });
    ASSERT_EQ(lan.recv(), 0u);
    EXPECT_EQ(open("N:\\CUST.QXF"), 0);
    lan.send(0);
    ASSERT_EQ(lan.recv(), 0u);
    EXPECT_EQ(open("N:\\CUST.QXF"), LOCKERR_NETWORKGUARD);
    lan.send(0);
    lan.wait();
}

// An open lacking flag 1 reports LOCKERR_NOOPENFLAG even though the guard exists. Only a
// well-formed open reaches the guard check.
TEST_F(GuardTest, ShareConflictComesBeforeTheGuard) {
    make("net", "CUST.QX!");
    uint32_t b = client(logon("BOB"));
    uint32_t fb = 0;
    ASSERT_EQ(LOCKOPENNAMED(b, "N:\\CUST.QXF", 1, &fb), 0);
    EXPECT_EQ(open("N:\\CUST.QXF", 2), LOCKERR_NOOPENFLAG);
    EXPECT_EQ(open("N:\\CUST.QXF", 1), LOCKERR_NETWORKGUARD);
    expect_consistent();  // the refused open left nothing behind
}
