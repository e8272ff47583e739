// File and record locking: record locks and watches, whole-file locks, the
// update lock, registration conflicts, within one copy and across copies.
#include <gtest/gtest.h>

#include "qx/util_dos.h"
#include "records_support.h"

using fetest::Channel;
using fetest::Copy;
using fetest::RecordTest;
using fetest::User;

namespace {

// Each test starts from PEOPLE holding the records Ann and Bob, written and closed here, with no
// handle left open.
class Locking : public RecordTest {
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

// A copy that logs on as BOB, opens PEOPLE with the share flags and answers
// its result; then runs the steps.
void bob_copy(Channel& up, uint16_t share, const std::function<void(Channel&, FILEOBJECT*)>& steps) {
    // Runs in the child copy: exit code 2 means the logon failed and 3 that the open was refused,
    // sent first so the parent's first recv sees it.
    User bob;
    if (!bob.start("BOB")) ::_exit(2);
    FILEOBJECT* f = nullptr;
    uint16_t r = bob.open("PEOPLE", share, &f);
    up.send(r);
    if (r) ::_exit(3);
    steps(up, f);
}

// -1 means the probe never ran.
int g_region_probe = -1;
std::string g_region_file;
// Called while a registration is refused: is the region lock still held?
uint16_t probe_region(FILESESSION*, uint16_t, const char*, uint16_t* retry) {
    uint16_t h = 0;
    if (DOSOPENFILE(g_region_file.c_str(), 0x40, &h) == 0) {
        uint16_t r = DOSLOCKREGION(h, 0x7FFFFF00u, 1);
        if (!r) DOSUNLOCKREGION(h, 0x7FFFFF00u, 1);
        g_region_probe = r;
        DOSCLOSEFILE(h);
    }
    *retry = 0;
    return 0;
}

}  // namespace

TEST_F(Locking, RecordLocksCountAndConflictBetweenWindows) {
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    User other;
    ASSERT_TRUE(other.start_window(me));
    FILEOBJECT* g = nullptr;
    ASSERT_EQ(other.open("PEOPLE", SH_WRITE, &g), 0) << other.error();

    ASSERT_EQ(FILELOCKREC(f, ann), 0);
    // Record locks count: two locks need two unlocks before another window can lock, and a third
    // unlock gives 177.
    ASSERT_EQ(FILELOCKREC(f, ann), 0);
    EXPECT_EQ(FILELOCKREC(g, ann), 130);
    // The refusal names the holder, here this user ALICE.
    EXPECT_EQ(other.error(), "ALICE");
    ASSERT_EQ(FILEUNLOCKREC(f, ann, 0), 0);
    EXPECT_EQ(FILELOCKREC(g, ann), 130);
    ASSERT_EQ(FILEUNLOCKREC(f, ann, 0), 0);
    EXPECT_EQ(FILEUNLOCKREC(f, ann, 0), 177);
    EXPECT_EQ(FILELOCKREC(g, ann), 0);
    // A failed lock leaves no entry behind.
    const uint32_t entries = f->entries.count;
    // Now g holds Ann, so f's attempt gives 130 and must not grow f's entry table.
    EXPECT_EQ(FILELOCKREC(f, ann), 130);
    EXPECT_EQ(f->entries.count, entries);
    EXPECT_EQ(FILEUNLOCKFILE(g), 0);

    // Ids that are no record, and new records.
    EXPECT_EQ(FILELOCKREC(f, FE_NO_RECORD), 58);
    EXPECT_EQ(FILELOCKREC(f, -5), 58);
    EXPECT_EQ(FILEWATCHREC(f, -1), 41);
    EXPECT_EQ(FILEUNWATCHREC(f, ann), 177);
    ASSERT_EQ(FILENEWRECID(f), 0);
    const int32_t fresh = f->current_cursor->record_id;
    ASSERT_LT(fresh, 0);
    EXPECT_EQ(FILELOCKREC(f, fresh), 0);
    // A lock on a provisional id is kept with lock id all ones.
    EXPECT_EQ(f->current_cursor->entry->lock_id, 0xFFFFFFFFu);
    EXPECT_EQ(FILEUNLOCKREC(f, fresh, 0), 0);

    // Watches count too.
    ASSERT_EQ(FILEWATCHREC(f, bob), 0);
    ASSERT_EQ(FILEWATCHREC(f, bob), 0);
    EXPECT_EQ(FILEUNWATCHREC(f, bob), 0);
    EXPECT_EQ(FILEUNWATCHREC(f, bob), 0);
    EXPECT_EQ(FILEUNWATCHREC(f, bob), 177);

    // The whole file.
    ASSERT_EQ(FILELOCKREC(f, bob), 0);
    // The file lock takes over f's record lock on Bob, so unlocking Bob gives 177 and locking Ann
    // needs nothing, while g is refused with 130 for a record and 136 for the file.
    ASSERT_EQ(FILELOCKFILE(f), 0);
    EXPECT_EQ(FILEUNLOCKREC(f, bob, 0), 177);  // the record lock went first
    EXPECT_EQ(FILELOCKREC(f, ann), 0);         // nothing needed
    EXPECT_EQ(FILELOCKREC(g, ann), 130);
    EXPECT_EQ(FILELOCKFILE(g), 136);
    ASSERT_EQ(FILEUNLOCKFILE(f), 0);
    EXPECT_EQ(FILELOCKREC(g, ann), 0);

    EXPECT_EQ(FILECLOSEFREE(g, 0), 0);
    other.stop(false);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    EXPECT_TRUE(tables_sound());
}

TEST_F(Locking, RegistrationConflictsNameTheHolder) {
    struct Case {
        // For each pair of share flags, other_user is the code when another copy of the program,
        // user BOB, holds the file, and same_user when another window of this user holds it.
        uint16_t holder, asker, other_user, same_user;
    } cases[] = {
        {SH_WRITE | SH_EXCLUSIVE, 0, 131, 441},
        {SH_WRITE, SH_WRITE | SH_EXCLUSIVE, 132, 442},
        {SH_WRITE | SH_DENYWRITE, SH_WRITE, 139, 443},
        {SH_DENYWRITE, SH_WRITE, 142, 445},
        {SH_WRITE, SH_DENYWRITE, 140, 444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other_user);
        // Another copy of the program, user BOB.
        {
            // The peer keeps PEOPLE open until it receives, so the open is tried while it holds
            // it.
            Copy peer([&](Channel& up) { bob_copy(up, c.holder, [](Channel& u, FILEOBJECT*) { u.recv(); }); });
            ASSERT_EQ(peer.recv(), 0u);
            FILEOBJECT* f = nullptr;
            me.session->error_text[0] = 0;
            EXPECT_EQ(me.open("PEOPLE", c.asker, &f), c.other_user);
            EXPECT_EQ(me.error(), "BOB");
            peer.send(0);
            EXPECT_EQ(peer.wait(), 0);
        }
        // Another window of this user.
        User other;
        ASSERT_TRUE(other.start_window(me));
        FILEOBJECT* g = nullptr;
        ASSERT_EQ(other.open("PEOPLE", c.holder, &g), 0);
        FILEOBJECT* f = nullptr;
        me.session->error_text[0] = 0;
        EXPECT_EQ(me.open("PEOPLE", c.asker, &f), c.same_user);
        EXPECT_EQ(me.error(), "ALICE");
        EXPECT_EQ(FILECLOSEFREE(g, 0), 0);
        other.stop(false);
    }
    EXPECT_TRUE(tables_sound());
}

TEST_F(Locking, RecordLocksAcrossCopies) {
    Copy peer([&](Channel& up) {
        bob_copy(up, SH_WRITE, [&](Channel& u, FILEOBJECT* f) {
            u.send(FILELOCKREC(f, ann));
            u.recv();
            // The peer unlocks Ann only after the parent has seen 130, and the parent's lock then
            // succeeds.
            u.send(FILEUNLOCKREC(f, ann, 1));
            u.recv();
        });
    });
    ASSERT_EQ(peer.recv(), 0u);
    ASSERT_EQ(peer.recv(), 0u);
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0) << me.error();
    EXPECT_EQ(FILELOCKREC(f, bob), 0);
    EXPECT_EQ(FILELOCKREC(f, ann), 130);
    EXPECT_EQ(me.error(), "BOB");
    peer.send(0);
    ASSERT_EQ(peer.recv(), 0u);
    EXPECT_EQ(FILELOCKREC(f, ann), 0);
    peer.send(0);
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}

TEST_F(Locking, ACopyKilledWithLocksLeavesTheFileUsable) {
    Copy peer([&](Channel& up) {
        bob_copy(up, SH_WRITE, [&](Channel& u, FILEOBJECT* f) {
            u.send(FILELOCKREC(f, ann));
            u.send(FILELOCKREC(f, bob));
            u.recv();
        });
    });
    // Three answers: the open, the lock on Ann and the lock on Bob.
    ASSERT_EQ(peer.recv(), 0u);
    ASSERT_EQ(peer.recv(), 0u);
    ASSERT_EQ(peer.recv(), 0u);
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    EXPECT_EQ(FILELOCKREC(f, ann), 130);
    peer.kill9();
    me.session->error_text[0] = 0;
    // Once the copy is killed, its record locks no longer block, and even an exclusive open
    // succeeds.
    EXPECT_EQ(FILELOCKREC(f, ann), 0) << me.error();
    EXPECT_EQ(FILELOCKREC(f, bob), 0);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE | SH_EXCLUSIVE, &f), 0) << me.error();
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    EXPECT_TRUE(tables_sound());
}

TEST_F(Locking, AnotherCopysWriteIsSeenAtTheNextUpdateLock) {
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    ASSERT_EQ(FILEBEGINUPDATE(f, 1), 0);
    ASSERT_EQ(FILEENDUPDATE(f), 0);
    // f's header is read under the update lock, so the peer's new record shows up only at the next
    // FILEBEGINUPDATE.
    const uint32_t records = f->header.records;
    Copy peer([&](Channel& up) {
        bob_copy(up, SH_WRITE,
                 [&](Channel& u, FILEOBJECT* g) { u.send(uint32_t(fetest::write_new(g, "Cid"))); });
    });
    ASSERT_EQ(peer.recv(), 0u);
    const int32_t cid = int32_t(peer.recv());
    ASSERT_GT(cid, 0);
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(f->header.records, records);
    ASSERT_EQ(FILEBEGINUPDATE(f, 1), 0);
    EXPECT_EQ(f->header.records, records + 1);
    // Bit 0x10 of access is set while the update lock is held, and the bits in 0x70 are clear
    // after it ends.
    EXPECT_EQ(f->access & 0x10, 0x10);
    ASSERT_EQ(FILEENDUPDATE(f), 0);
    EXPECT_EQ(f->access & 0x70, 0);
    CURSORREC* c = f->current_cursor;
    ASSERT_EQ(FILECURSORGOTO(c, cid), 0);
    ASSERT_EQ(FILESETCURSOR(f, c), 0);
    EXPECT_EQ(fetest::text_of(f, "NAME"), "Cid");
    // Ending an update when none is held still gives 0.
    EXPECT_EQ(FILEENDUPDATE(f), 0);  // none held
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}

TEST_F(Locking, RegistrationHoldsTheRegionLockThroughout) {
    // Another copy holding the region lock makes the registration busy.
    g_region_file = "D:\\PEOPLE.QXF";
    {
        Copy holder([&](Channel& up) {
            uint16_t h = 0;
            uint16_t r = DOSOPENFILE(g_region_file.c_str(), 0x42, &h);
            // The holder locks the same one-byte region, so the open gives 127.
            if (!r) r = DOSLOCKREGION(h, 0x7FFFFF00u, 1);
            up.send(r);
            up.recv();
        });
        ASSERT_EQ(holder.recv(), 0u);
        FILEOBJECT* f = nullptr;
        EXPECT_EQ(me.open("PEOPLE", SH_WRITE, &f), 127);
        holder.send(0);
        EXPECT_EQ(holder.wait(), 0);
    }
    // While the lock manager refuses, the region is still held.
    Copy peer(
        [&](Channel& up) { bob_copy(up, SH_WRITE | SH_EXCLUSIVE, [](Channel& u, FILEOBJECT*) { u.recv(); }); });
    ASSERT_EQ(peer.recv(), 0u);
    me.session->open_failed = probe_region;
    FILEOBJECT* f = nullptr;
    // The peer's exclusive open makes registration give 131, and the probe runs inside open_failed
    // while the region is still held.
    EXPECT_EQ(me.open("PEOPLE", SH_WRITE, &f), 131);
    me.session->open_failed = nullptr;
    EXPECT_NE(g_region_probe, -1);
    EXPECT_NE(g_region_probe, 0);
    peer.send(0);
    EXPECT_EQ(peer.wait(), 0);
    // And released afterwards.
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    uint16_t h = 0;
    ASSERT_EQ(DOSOPENFILE(g_region_file.c_str(), 0x40, &h), 0);
    // After a successful open the region is free again in this process.
    EXPECT_EQ(DOSLOCKREGION(h, 0x7FFFFF00u, 1), 0);
    DOSUNLOCKREGION(h, 0x7FFFFF00u, 1);
    DOSCLOSEFILE(h);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}

namespace {
Copy* g_peer = nullptr;
int g_busy_calls = 0, g_done_calls = 0;
// The host waits: here it asks the other copy to finish, then retries.
uint16_t update_busy(FILESESSION*, FILEOBJECT*, uint16_t* retry) {
    ++g_busy_calls;
    g_peer->send(0);
    g_peer->recv();
    *retry = 1;
    return 0;
}
uint16_t update_done(FILESESSION*) {
    ++g_done_calls;
    return 0;
}
}  // namespace

TEST_F(Locking, BusyUpdateLocksGoToTheHostAndAreRetried) {
    Copy peer([&](Channel& up) {
        bob_copy(up, SH_WRITE, [&](Channel& u, FILEOBJECT* g) {
            u.send(FILEBEGINUPDATE(g, 2));
            u.recv();
            u.send(FILEENDUPDATE(g));
        });
    });
    ASSERT_EQ(peer.recv(), 0u);
    ASSERT_EQ(peer.recv(), 0u);
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    // Without a host procedure: busy.
    EXPECT_EQ(FILEBEGINUPDATE(f, 1), 127);
    EXPECT_EQ(f->access & 0x10, 0);
    EXPECT_EQ(FILELOADREC(f, ann), 127);
    g_peer = &peer;
    me.session->update_busy = update_busy;
    me.session->update_done = update_done;
    // With the procedures set, the busy procedure runs once, the retry succeeds, and the done
    // procedure runs once.
    ASSERT_EQ(FILELOADREC(f, ann), 0);
    EXPECT_EQ(fetest::text_of(f, "NAME"), "Ann");
    EXPECT_EQ(g_busy_calls, 1);
    EXPECT_EQ(g_done_calls, 1);
    EXPECT_EQ(f->access & 0x70, 0);
    me.session->update_busy = nullptr;
    me.session->update_done = nullptr;
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}
