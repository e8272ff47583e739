// Reading through the named interface by a key: a present key, an absent key
// that lands on the record of the next key (or the last record), and reads
// that fail and restore the earlier position.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fe_support.h"
#include "forked_copy.h"
#include "qx/lock.h"
#include "qxfile.h"

namespace {

constexpr uint16_t kFirst = 0x01, kNext = 0x04, kLock = 0x100;

struct Row {
    const char* name;
    int qty;
};
// Storage order; of the two records of quantity 5, BOB is the newer.
const Row kRows[] = {{"Alice", -1}, {"bob", 5}, {"BOB", 5}, {"carol", 300}};

class NamedReadByKey : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        seg = "/qxfe-readkey-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg.c_str(), 1);
        ASSERT_EQ(FILEINIT(0, 0, "READER", 0, 16, 8, &session), 0);
        name = fetest::dos_name(dir() / "STOCK.QXF");
        ASSERT_EQ(FILECREATEFILE(session, name.c_str(), 0, "NAME;TXT;20;0;0", nullptr, nullptr, nullptr, nullptr,
                                 &file),
                  0);
        ASSERT_EQ(FILEADDFIELD(file, "QTY;NMI;999.;1;0", nullptr, nullptr, nullptr, nullptr, &qty), 0);
        ASSERT_EQ(FILEADDINDEX(field(0), &by_name), 0);
        ASSERT_EQ(FILEADDINDEX(qty, &by_qty), 0);
        ASSERT_EQ(FILESAVEDEF(file), 0);
        for (const Row& r : kRows) {
            ASSERT_EQ(FILENEW(file), 0);
            ASSERT_EQ(FILESTRINGASSIGN(field(0), 0, r.name), 0);
            ASSERT_EQ(FILEASSIGNEXT(qty, 0, QXFILE_INT16, r.qty, 0, nullptr), 0);
            ASSERT_EQ(FILEWRITE(file, 0), 0);
        }
    }
    void TearDown() override {
        if (file != QXFILE_NONE) {
            EXPECT_EQ(FILECLOSEFILE(file), 0);
        }
        EXPECT_EQ(FILETERM(session), 0);
        qxlock::remove_segment(seg);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }
    uintptr_t field(uint32_t n) {
        uintptr_t h = QXFILE_NONE;
        EXPECT_EQ(FILENUMFIELD(file, n, &h), 0);
        return h;
    }
    // Closed and opened again, shared with other users for writing.
    void reopen_shared() {
        ASSERT_EQ(FILECLOSEFILE(file), 0);
        file = QXFILE_NONE;
        ASSERT_EQ(FILEOPENFILE(session, name.c_str(), QXFILE_SHARE_WRITE | QXFILE_SHARE_DELETE, &file), 0);
        ASSERT_EQ(FILENUMINDEX(file, 0, &by_name), 0);
        ASSERT_EQ(FILENUMINDEX(file, 1, &by_qty), 0);
    }
    std::string current() {
        char buf[32] = "?";
        EXPECT_EQ(FILESTRINGVALUE(field(0), 0, buf, sizeof buf), 0);
        return buf;
    }
    // Reads "bob" in storage order: the position a failed read returns to.
    void on_bob(uint16_t flags = 0) {
        ASSERT_EQ(FILEREAD(file, QXFILE_NONE, nullptr, kFirst), 0);
        ASSERT_EQ(FILEREAD(file, QXFILE_NONE, nullptr, uint16_t(kNext | flags)), 0);
        ASSERT_EQ(current(), "bob");
    }
    uint16_t read_text(const char* text, uint16_t flags = 0) {
        uint8_t k[128];
        uint16_t n = 0;
        EXPECT_EQ(FILEKEYVALUEEXT(by_name, QXFILE_TEXT, 0, 0, text, &n, k, sizeof k), 0);
        return FILEREADEXT(file, by_name, n, k, flags);
    }
    uint16_t read_qty(int v, uint16_t flags = 0) {
        uint8_t k[128];
        uint16_t n = 0;
        EXPECT_EQ(FILEKEYVALUEEXT(by_qty, QXFILE_INT16, v, 0, nullptr, &n, k, sizeof k), 0);
        return FILEREADEXT(file, by_qty, n, k, flags);
    }
    std::string seg, name;
    uintptr_t session = QXFILE_NONE, file = QXFILE_NONE, qty = QXFILE_NONE;
    uintptr_t by_name = QXFILE_NONE, by_qty = QXFILE_NONE;
};

TEST_F(NamedReadByKey, AnAbsentKeyLandsOnTheNextKeyOrTheLastRecord) {
    struct Case {
        bool text;
        const char* t;
        int v;
        const char* lands;
    };
    const Case cases[] = {
        {true, "BO", 0, "BOB"},        // between keys: the next key
        {true, "Aa", 0, "Alice"},      // below every key: the first record
        {true, "zz", 0, "carol"},      // beyond every key: the last record
        {false, nullptr, 3, "BOB"},    // the newest record of the next key
        {false, nullptr, -5, "Alice"},
        {false, nullptr, 301, "carol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string(c.t) : std::to_string(c.v));
        on_bob();
        EXPECT_EQ(c.text ? read_text(c.t) : read_qty(c.v), 10);
        EXPECT_EQ(current(), c.lands);
    }
}

TEST_F(NamedReadByKey, APresentKeyReadsItsNewestRecordAndNextGoesOnInIndexOrder) {
    on_bob();
    ASSERT_EQ(read_qty(5), 0);
    EXPECT_EQ(current(), "BOB");
    ASSERT_EQ(FILEREAD(file, by_qty, nullptr, kNext), 0);
    EXPECT_EQ(current(), "bob");
    ASSERT_EQ(FILEREAD(file, by_qty, nullptr, kNext), 0);
    EXPECT_EQ(current(), "carol");
    EXPECT_EQ(FILEREAD(file, by_qty, nullptr, kNext), 10);
    EXPECT_EQ(current(), "carol");
    // After landing on the next key, next moves on from there.
    on_bob();
    ASSERT_EQ(read_qty(4), 10);
    EXPECT_EQ(current(), "BOB");
    ASSERT_EQ(FILEREAD(file, by_qty, nullptr, kNext), 0);
    EXPECT_EQ(current(), "bob");
}

// A lock asked for is taken on the record landed on: another user cannot
// lock it until it is let go.
TEST_F(NamedReadByKey, AnAbsentKeyWithALockLocksTheRecordLandedOn) {
    reopen_shared();
    on_bob();
    ASSERT_EQ(read_qty(301, kLock), 10);
    ASSERT_EQ(current(), "carol");
    qxtest::Copy peer([&](qxtest::Channel& up) {
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, ix = QXFILE_NONE;
        if (FILEINIT(0, 0, "OTHER", 0, 16, 8, &s) || FILEOPENFILE(s, name.c_str(), QXFILE_SHARE_WRITE, &f) ||
            FILENUMINDEX(f, 1, &ix))
            ::_exit(2);
        uint8_t k[128];
        uint16_t n = 0;
        if (FILEKEYVALUEEXT(ix, QXFILE_INT16, 300, 0, nullptr, &n, k, sizeof k)) ::_exit(3);
        up.send(FILEREADEXT(f, ix, n, k, kLock));
        up.recv();
        up.send(FILEREADEXT(f, ix, n, k, kLock));
        FILEUNLOCK(f);
        FILECLOSEFILE(f);
        FILETERM(s);
    });
    EXPECT_EQ(peer.recv(), 130u) << "carol is locked by this user";
    ASSERT_EQ(FILEUNLOCK(file), 0);
    peer.send(0);
    EXPECT_EQ(peer.recv(), 0u) << "free once unlocked";
    EXPECT_EQ(peer.wait(), 0);
}

// A lock conflict on the record landed on restores the earlier position.
TEST_F(NamedReadByKey, ALockConflictOnTheLandedRecordRestoresThePosition) {
    reopen_shared();
    qxtest::Copy peer([&](qxtest::Channel& up) {
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, ix = QXFILE_NONE;
        if (FILEINIT(0, 0, "OTHER", 0, 16, 8, &s) || FILEOPENFILE(s, name.c_str(), QXFILE_SHARE_WRITE, &f) ||
            FILENUMINDEX(f, 1, &ix))
            ::_exit(2);
        up.send(FILEREAD(f, ix, nullptr, uint16_t(0x02 | kLock)));  // the last record, locked
        up.recv();
        FILEUNLOCK(f);
        FILECLOSEFILE(f);
        FILETERM(s);
    });
    ASSERT_EQ(peer.recv(), 0u);
    on_bob();
    EXPECT_EQ(read_qty(301, kLock), 130);
    EXPECT_EQ(current(), "bob");
    ASSERT_EQ(FILEREAD(file, QXFILE_NONE, nullptr, kNext), 0) << "the storage position was restored too";
    EXPECT_EQ(current(), "BOB");
    peer.send(0);
    EXPECT_EQ(peer.wait(), 0);
}

// A damaged record where the read lands gives the damage and the earlier
// position.
TEST_F(NamedReadByKey, ADamagedLandedRecordRestoresThePosition) {
    ASSERT_EQ(FILECLOSEFILE(file), 0);
    file = QXFILE_NONE;
    // Take the first-block flag off carol's block.
    std::string bytes = fetest::read_file(dir() / "STOCK.QXF");
    const size_t block = uint8_t(bytes[20]) | uint8_t(bytes[21]) << 8;
    const size_t at = bytes.find("carol");
    ASSERT_NE(at, std::string::npos);
    bytes[at / block * block + 3] = char(uint8_t(bytes[at / block * block + 3]) & ~0x80);
    fetest::write_file(dir() / "STOCK.QXF", bytes);
    ASSERT_EQ(FILEOPENFILE(session, name.c_str(), QXFILE_SHARE_WRITE | QXFILE_SHARE_EXCLUSIVE, &file), 0);
    ASSERT_EQ(FILENUMINDEX(file, 1, &by_qty), 0);
    on_bob();
    EXPECT_EQ(read_qty(301), 72);
    EXPECT_EQ(current(), "bob");
    // A landing on a sound record still works.
    EXPECT_EQ(read_qty(3), 10);
    EXPECT_EQ(current(), "BOB");
}

}  // namespace
