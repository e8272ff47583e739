// The DOS file calls: results are 0 or DOS error codes.
#include <sys/statvfs.h>

#include <cstring>

#include "dos_fixture.h"
#include "qx/util_dos.h"

namespace {

// Each test starts with the fixture's temp folder mapped as drive D:, so every path below goes
// through dos() to reach it.
class DosFileTest : public qxtest::DosDirTest {};

// DOSTESTFILE gives 0 for a file written from the host side and 2, the DOS code for a missing
// file, otherwise.
TEST_F(DosFileTest, TestFileExistence) {
    write_host("HERE.TXT", "x");
    EXPECT_EQ(DOSTESTFILE(dos("HERE.TXT").c_str()), 0);
    EXPECT_EQ(DOSTESTFILE(dos("NONE.TXT").c_str()), 2);
}

TEST_F(DosFileTest, CreateWriteSeekReadClose) {
    uint16_t h = 0;
    ASSERT_EQ(DOSCREATEFILE(dos("F.DAT").c_str(), 0, &h), 0);
    uint16_t n = 0;
    ASSERT_EQ(DOSWRITEFILE(h, "hello world", 11, &n), 0);
    EXPECT_EQ(n, 11);
    uint32_t pos = 99;
    // Origin 2 counts from the end: 11 bytes minus 5 puts the position at 6, where "world" starts.
    ASSERT_EQ(DOSSEEKFILE(h, -5, 2, &pos), 0);
    EXPECT_EQ(pos, 6u);
    char buf[16] = {};
    // Asking for 16 bytes at position 6 yields only the 5 that are left; the zeroed buffer
    // supplies the terminator that EXPECT_STREQ needs.
    ASSERT_EQ(DOSREADFILE(h, buf, 16, &n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(DOSCOMMITFILE(h), 0);
    EXPECT_EQ(DOSSETRAWMODE(h), 0);
    uint16_t remote = 7;
    EXPECT_EQ(DOSISREMOTE(h, &remote), 0);
    EXPECT_EQ(remote, 0);
    EXPECT_EQ(DOSCLOSEFILE(h), 0);
    // A second close of the same handle gives 6, and DOSCREATENEWFILE refuses an existing name
    // with 80 without touching its bytes, as the host read shows.
    EXPECT_EQ(DOSCLOSEFILE(h), 6);
    EXPECT_EQ(DOSCREATENEWFILE(dos("F.DAT").c_str(), 0, &h), 80);
    EXPECT_EQ(read_host("F.DAT"), "hello world");
}

TEST_F(DosFileTest, RenameDeleteAndDirectories) {
    write_host("OLD.TXT", "x");
    ASSERT_EQ(DOSRENAMEFILE(dos("OLD.TXT").c_str(), dos("NEW.TXT").c_str()), 0);
    EXPECT_EQ(DOSTESTFILE(dos("OLD.TXT").c_str()), 2);
    ASSERT_EQ(DOSDELETEFILE(dos("NEW.TXT").c_str()), 0);
    EXPECT_EQ(DOSDELETEFILE(dos("NEW.TXT").c_str()), 2);
    ASSERT_EQ(DOSMAKEDIR(dos("SUB").c_str()), 0);
    ASSERT_EQ(DOSSETDRIVE(3), 0);
    ASSERT_EQ(DOSCHANGEDIR("D:\\SUB"), 0);
    uint16_t drive = 0;
    ASSERT_EQ(DOSGETDRIVE(&drive), 0);
    EXPECT_EQ(drive, 3);
    char cur[64];
    // Drive 0 means the current drive; the path comes back without the drive or a leading
    // backslash.
    ASSERT_EQ(DOSGETCURDIR(0, cur), 0);
    EXPECT_STREQ(cur, "SUB");
    // Returning to the root first, so the directory being removed is not the current one.
    ASSERT_EQ(DOSCHANGEDIR("\\"), 0);
    EXPECT_EQ(DOSREMOVEDIR(dos("SUB").c_str()), 0);
}

TEST_F(DosFileTest, RegionLocksFailAtOnce) {
    write_host("L.DAT", std::string(100, 'x'));
    uint16_t a = 0, b = 0;
    ASSERT_EQ(DOSOPENFILE(dos("L.DAT").c_str(), 0x42, &a), 0);
    ASSERT_EQ(DOSOPENFILE(dos("L.DAT").c_str(), 0x42, &b), 0);
    ASSERT_EQ(DOSLOCKREGION(a, 10, 5), 0);
    // Byte 12 lies inside a's region of 10 to 14, so b's lock fails at once with 33 instead of
    // waiting; after the unlock the same call succeeds.
    EXPECT_EQ(DOSLOCKREGION(b, 12, 1), 33);
    ASSERT_EQ(DOSUNLOCKREGION(a, 10, 5), 0);
    EXPECT_EQ(DOSLOCKREGION(b, 12, 1), 0);
    DOSCLOSEFILE(a);
    DOSCLOSEFILE(b);
}

TEST_F(DosFileTest, FileTimeRoundTrip) {
    write_host("T.DAT", "x");
    uint16_t h = 0;
    ASSERT_EQ(DOSOPENFILE(dos("T.DAT").c_str(), 2, &h), 0);
    // 10:20:30 on 12 March 1995.
    uint16_t set[2] = {uint16_t((10 << 11) | (20 << 5) | 15), uint16_t((15 << 9) | (3 << 5) | 12)};
    // Time is hours<<11 | minutes<<5 | seconds/2, so 15 means 30 seconds; date is (year-1980)<<9 |
    // month<<5 | day, so 15 means 1995. A last argument of 1 sets the time, 0 reads it back.
    ASSERT_EQ(DOSFILETIME(h, set, 1), 0);
    uint16_t got[2] = {};
    ASSERT_EQ(DOSFILETIME(h, got, 0), 0);
    EXPECT_EQ(got[0], set[0]);
    EXPECT_EQ(got[1], set[1]);
    DOSCLOSEFILE(h);
}

TEST_F(DosFileTest, TempFileNameIsAppended) {
    char path[80] = "D:\\";
    uint16_t h = 0;
    // The call appends the name it makes to the folder already in path, so the buffer needs room
    // past "D:\".
    ASSERT_EQ(DOSCREATETEMPFILE(path, 0, &h), 0);
    EXPECT_GT(std::strlen(path), 3u);
    DOSCLOSEFILE(h);
    EXPECT_EQ(DOSTESTFILE(path), 0);
}

// Free bytes are computed in 64 bits; the 32-bit word never wraps.
TEST_F(DosFileTest, DiskFreeIn64Bits) {
    ASSERT_EQ(DOSSETDRIVE(3), 0);
    uint32_t high = 99, low = 0;
    ASSERT_EQ(DOSDISKFREE(0, &high, &low), 0);
    struct statvfs sv {};
    ASSERT_EQ(statvfs(dir().c_str(), &sv), 0);
    // Worked case: 5 GiB free is 0x140000000, so high must be 1 and low is held at 0xFFFFFFFF
    // instead of wrapping to 0x40000000.
    const uint64_t host = uint64_t(sv.f_bavail) * sv.f_frsize;
    EXPECT_EQ(high, uint32_t(host >> 32));
    if (host > 0xFFFFFFFFull) {
        EXPECT_EQ(low, 0xFFFFFFFFu);
    }
    // Drive 27 lies past Z when 1 is A, and the call answers 15.
    EXPECT_EQ(DOSDISKFREE(27, &high, &low), 15);
}

}  // namespace
