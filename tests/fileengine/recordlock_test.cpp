// Reading with a record lock that another copy holds.
#include <gtest/gtest.h>

#include "qx/fe_recordops.h"
#include "records_support.h"

using fetest::Channel;
using fetest::Copy;
using fetest::RecordTest;
using fetest::User;

namespace {

// Stands in as the session's record-lock callback. It counts its calls and notes the current
// record when called, and it expects error 130. It then tells the peer process to unlock, waits
// for that unlock's result of 0, and sets *retry to 1 so the read is tried again.
struct LockHost {
    static inline int calls = 0;
    static inline int32_t seen_record = 0;
    static inline Copy* peer = nullptr;
    static uint16_t callback(FILESESSION*, uint16_t error, FILEOBJECT* f, uint16_t* retry) {
        ++calls;
        seen_record = f->current_record;
        EXPECT_EQ(error, 130);
        // The holder lets go; the read is tried again.
        peer->send(0);
        EXPECT_EQ(peer->recv(), 0u);
        *retry = 1;
        return 0;
    }
};

// Writes Ann and Bob, then closes the file, so the peer process can open it for itself.
class ReadLock : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        make("PEOPLE");
        FILEOBJECT* f = nullptr;
        ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0) << me.error();
        ann = fetest::write_new(f, "Ann");
        bob = fetest::write_new(f, "Bob");
        ASSERT_EQ(FILECLOSEFREE(f, 0), 0);
    }
    int32_t ann = 0, bob = 0;
};

TEST_F(ReadLock, ConflictRestoresThenAsksTheHostOnce) {
    const int32_t locked = ann;
    // The peer is a separate process running as user BOB. It sends back its open result and its
    // lock result on Ann. Then it waits, unlocks, and sends that result, and waits once more
    // before it ends; _exit codes mark a failed start or open.
    Copy peer([&](Channel& up) {
        User other;
        if (!other.start("BOB")) ::_exit(2);
        FILEOBJECT* f = nullptr;
        uint16_t r = other.open("PEOPLE", SH_WRITE, &f);
        up.send(r);
        if (r) ::_exit(3);
        up.send(FILELOCKREC(f, locked));
        up.recv();
        up.send(FILEUNLOCKREC(f, locked, 0));
        up.recv();
    });
    ASSERT_EQ(peer.recv(), 0u);
    ASSERT_EQ(peer.recv(), 0u);
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0) << me.error();
    ASSERT_EQ(FILEREADREC(f, nullptr, nullptr, RD_LAST, 0), 0);
    ASSERT_EQ(f->current_record, bob);
    // Without a callback the conflict is the result, on the previous record.
    EXPECT_EQ(FILEREADREC(f, nullptr, nullptr, RD_FIRST | RD_LOCK, 0), 130);
    EXPECT_EQ(f->current_record, bob);
    EXPECT_EQ(fetest::text_of(f, "NAME"), "Bob");
    // With one: called once, after the positions were restored; its retry
    // reads again.
    LockHost::calls = 0;
    LockHost::peer = &peer;
    me.session->record_lock = &LockHost::callback;
    EXPECT_EQ(FILEREADREC(f, nullptr, nullptr, RD_FIRST | RD_LOCK, 0), 0);
    EXPECT_EQ(LockHost::calls, 1);
    // The callback sees Bob as the current record, which shows the previous position was restored
    // before the host was asked.
    EXPECT_EQ(LockHost::seen_record, bob);
    EXPECT_EQ(f->current_record, ann);
    // After the retried read, Ann is current, and her entry carries 0x0100, the flag a read with
    // RD_LOCK leaves behind.
    EXPECT_TRUE(f->current_cursor->entry->flags & 0x0100);
    me.session->record_lock = nullptr;
    // This message lets the peer's last recv return so it can end; wait expects an exit of 0.
    peer.send(0);
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}

}  // namespace
