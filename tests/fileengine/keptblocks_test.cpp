// Records read by key are kept by the session's cache after their pages have
// gone (as during a query run); a record changed by another copy, or by this
// one, reads as changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "fe_support.h"
#include "forked_copy.h"
#include "qx/fileengine.h"
#include "qx/lock.h"
#include "qx/util_cache.h"
#include "qxfile.h"

namespace {

constexpr int kRecords = 400;
constexpr uint16_t kLock = 0x100;

class KeptRecordBlocks : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        seg = "/qxfe-kept-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg.c_str(), 1);
        ASSERT_EQ(FILEINIT(0, 0, "READER", 0, 16, 8, &session), 0);
        // A named session's handle is the complement of its address.
        EXPECT_FALSE(qx::fe::keep_record_blocks(reinterpret_cast<FILESESSION*>(~session), true));
        name = fetest::dos_name(dir() / "PARTS.QXF");
        ASSERT_EQ(FILECREATEFILE(session, name.c_str(), 0, "N;NMI;99999.;1;0", nullptr, nullptr, nullptr, nullptr,
                                 &file),
                  0);
        ASSERT_EQ(FILEADDFIELD(file, "QTY;NMI;99999.;0;0", nullptr, nullptr, nullptr, nullptr, &qty), 0);
        ASSERT_EQ(FILEADDINDEX(key_field(), &by_n), 0);
        ASSERT_EQ(FILESAVEDEF(file), 0);
        for (int n = 1; n <= kRecords; ++n) {
            ASSERT_EQ(FILENEW(file), 0);
            ASSERT_EQ(FILEASSIGNEXT(key_field(), 0, QXFILE_INT16, n, 0, nullptr), 0);
            ASSERT_EQ(FILEASSIGNEXT(qty, 0, QXFILE_INT16, n, 0, nullptr), 0);
            ASSERT_EQ(FILEWRITE(file, 0), 0);
        }
        ASSERT_EQ(FILECLOSEFILE(file), 0);
        file = QXFILE_NONE;
        ASSERT_EQ(FILEOPENFILE(session, name.c_str(), QXFILE_SHARE_WRITE | QXFILE_SHARE_DELETE, &file), 0);
        ASSERT_EQ(FILENUMINDEX(file, 0, &by_n), 0);
        ASSERT_EQ(FILENUMFIELD(file, 1, &qty), 0);
    }
    void TearDown() override {
        if (file != QXFILE_NONE) EXPECT_EQ(FILECLOSEFILE(file), 0);
        EXPECT_EQ(FILETERM(session), 0);
        qxlock::remove_segment(seg);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }
    uintptr_t key_field() {
        uintptr_t h = QXFILE_NONE;
        EXPECT_EQ(FILENUMFIELD(file, 0, &h), 0);
        return h;
    }
    // The quantity of record n, read by its key.
    static int read_qty(uintptr_t f, uintptr_t ix, uintptr_t q, int n, uint16_t flags = 0) {
        uint8_t k[64];
        uint16_t len = 0;
        if (FILEKEYVALUEEXT(ix, QXFILE_INT16, n, 0, nullptr, &len, k, sizeof k)) return -1;
        if (FILEREADEXT(f, ix, len, k, flags)) return -2;
        uint16_t type = 0;
        int32_t v = 0;
        double real = 0;
        if (FILEVALUEEXT(q, 0, &type, &v, &real, nullptr, 0)) return -3;
        return type == QXFILE_INT16 ? v : int(real);
    }
    int qty_of(int n, uint16_t flags = 0) { return read_qty(file, by_n, qty, n, flags); }
    // Blocks read through the view of a file since the session began.
    uint32_t viewed() const {
        return qx::cache::viewed_reads(static_cast<BLOCKCACHE*>(reinterpret_cast<FILESESSION*>(~session)->cache));
    }
    // Reads records far from n, so that the page of n leaves the cache.
    void look_elsewhere(int n) {
        for (int m = 1; m <= kRecords; m += 7)
            if (m / 16 != n / 16) ASSERT_EQ(qty_of(m), m);
    }
    std::string seg, name;
    uintptr_t session = QXFILE_NONE, file = QXFILE_NONE, qty = QXFILE_NONE, by_n = QXFILE_NONE;
};

// Record 200 lies well past the header's page, which a change brings in again.
TEST_F(KeptRecordBlocks, AnotherCopysChangeIsReadOnTheSharedFile) {
    ASSERT_EQ(qty_of(200), 200);
    look_elsewhere(200);
    ASSERT_EQ(qty_of(200), 200);

    qxtest::Copy peer([&](qxtest::Channel& up) {
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, ix = QXFILE_NONE, q = QXFILE_NONE;
        if (FILEINIT(0, 0, "OTHER", 0, 16, 8, &s) || FILEOPENFILE(s, name.c_str(), QXFILE_SHARE_WRITE, &f) ||
            FILENUMINDEX(f, 0, &ix) || FILENUMFIELD(f, 1, &q))
            ::_exit(2);
        if (read_qty(f, ix, q, 200, kLock) != 200) ::_exit(3);
        if (FILEASSIGNEXT(q, 0, QXFILE_INT16, 555, 0, nullptr) || FILEWRITE(f, 0)) ::_exit(4);
        FILECLOSEFILE(f);
        FILETERM(s);
        up.send(1);
    });
    ASSERT_EQ(peer.recv(), 1u);
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(qty_of(200), 555);
    look_elsewhere(200);
    EXPECT_EQ(qty_of(200), 555);
    EXPECT_GT(viewed(), 0u);  // the records were read through the file's view
}

// Records another copy adds, past the file's end when this copy's view of
// it was made, are read.
TEST_F(KeptRecordBlocks, AnotherCopysNewRecordsAreRead) {
    ASSERT_EQ(qty_of(300), 300);
    const uint32_t before = viewed();
    EXPECT_GT(before, 0u);
    qxtest::Copy peer([&](qxtest::Channel& up) {
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, ix = QXFILE_NONE, q = QXFILE_NONE, key = QXFILE_NONE;
        if (FILEINIT(0, 0, "OTHER", 0, 16, 8, &s) || FILEOPENFILE(s, name.c_str(), QXFILE_SHARE_WRITE, &f) ||
            FILENUMINDEX(f, 0, &ix) || FILENUMFIELD(f, 1, &q) || FILENUMFIELD(f, 0, &key))
            ::_exit(2);
        for (int n = kRecords + 1; n <= kRecords + 50; ++n)
            if (FILENEW(f) || FILEASSIGNEXT(key, 0, QXFILE_INT16, n, 0, nullptr) ||
                FILEASSIGNEXT(q, 0, QXFILE_INT16, 2 * n, 0, nullptr) || FILEWRITE(f, 0))
                ::_exit(3);
        FILECLOSEFILE(f);
        FILETERM(s);
        up.send(1);
    });
    ASSERT_EQ(peer.recv(), 1u);
    EXPECT_EQ(peer.wait(), 0);
    for (int n = kRecords + 1; n <= kRecords + 50; ++n) EXPECT_EQ(qty_of(n), 2 * n) << n;
    look_elsewhere(300);
    EXPECT_EQ(qty_of(300), 300);
    EXPECT_EQ(qty_of(kRecords + 25), 2 * (kRecords + 25));
    EXPECT_GT(viewed(), before);
}

TEST_F(KeptRecordBlocks, ThisCopysWriteIsReadBack) {
    ASSERT_EQ(qty_of(207), 207);
    look_elsewhere(207);
    ASSERT_EQ(qty_of(207, kLock), 207);
    ASSERT_EQ(FILEASSIGNEXT(qty, 0, QXFILE_INT16, 777, 0, nullptr), 0);
    ASSERT_EQ(FILEWRITE(file, 0), 0);
    EXPECT_EQ(qty_of(207), 777);
    look_elsewhere(207);
    EXPECT_EQ(qty_of(207), 777);
    // A record deleted and its blocks taken by a new one.
    ASSERT_EQ(qty_of(309), 309);
    look_elsewhere(309);
    ASSERT_EQ(qty_of(309, kLock), 309);
    ASSERT_EQ(FILEDELETE(file), 0);
    ASSERT_EQ(FILENEW(file), 0);
    ASSERT_EQ(FILEASSIGNEXT(key_field(), 0, QXFILE_INT16, 309, 0, nullptr), 0);
    ASSERT_EQ(FILEASSIGNEXT(qty, 0, QXFILE_INT16, 999, 0, nullptr), 0);
    ASSERT_EQ(FILEWRITE(file, 0), 0);
    look_elsewhere(309);
    EXPECT_EQ(qty_of(309), 999);
    EXPECT_GT(viewed(), 0u);
}

}  // namespace
