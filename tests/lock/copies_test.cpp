// Several running copies sharing the tables: forked processes synchronised
// through pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <random>

#include "lock_support.h"
#include "tables.h"

using locktest::Channel;
using locktest::Copy;
using locktest::LockTest;

namespace {

// Every copy in this file names the same DOS path, so all of them meet on one file record in the
// shared tables.
constexpr const char* kPath = "C:\\DB\\ORDERS.QXF";

// Logs on in the copy and opens one client; the client handle is sent up.
uint32_t copy_client(Channel& ch, const char* name, LOCKHWND win, bool notify = false) {
    // Runs inside a forked copy. A failed logon or client open ends the copy with status 2, and a
    // failed notify switch ends it with 3, so the parent's wait() shows which step failed. The
    // client handle is always the copy's first message, so each test's first recv() on the Copy
    // reads that handle.
    uint32_t u = 0, c = 0;
    if (LOCKLOGON(0, 0, 0, 0, 0, name, &u) || LOCKOPENCLIENT(u, win, &c)) ::_exit(2);
    if (notify && LOCKENABLENOTIFY(c)) ::_exit(3);
    ch.send(c);
    return c;
}

}  // namespace

// One copy holds the file open with flags 1|4. The parent, as another user, must be refused, must
// be able to ask who holds it, and must get the file once the holding process has ended.
TEST_F(LockTest, ConflictingOpenInAnotherCopy) {
    LOCKHWND win = win_;
    Copy holder([&](Channel& ch) {
        uint32_t c = copy_client(ch, "ALICE", win);
        uint32_t f = 0;
        // The open's result is sent up, then the copy blocks in recv(), which keeps the open alive
        // until the parent replies.
        ch.send(LOCKOPENFILE(c, kPath, 1 | 4, &f));
        ch.recv();
    });
    // This first value is the client handle that copy_client sent, and the test does not need it.
    holder.recv();
    ASSERT_EQ(holder.recv(), 0u);
    uint32_t b = client(logon("BOB"));
    uint32_t f = 0;
    // Lower case and another extension still reach kPath's record, so the exclusive open held in
    // the other process refuses this one.
    EXPECT_EQ(LOCKOPENFILE(b, "c:\\db\\orders.2", 1, &f), LOCKERR_EXCLUSIVE);
    char name[LOCKNAMELEN];
    EXPECT_EQ(LOCKWHOEXCLUSIVE(b, kPath, name), 0);
    EXPECT_EQ(name_of(name), padded("ALICE"));
    // Lets the copy return from its function. wait() then reports its exit status, which must be
    // 0.
    holder.send(0);
    EXPECT_EQ(holder.wait(), 0);
    // The copy ended without logging off: its open went with it.
    EXPECT_EQ(LOCKOPENFILE(b, kPath, 1 | 4, &f), 0);
    expect_consistent();
}

// A record lock taken in one process is seen by clients in another. Within the parent, the same
// user's second client is refused as well. The record comes free once the holder unlocks it.
TEST_F(LockTest, RecordLockedByAnotherCopy) {
    LOCKHWND win = win_;
    Copy holder([&](Channel& ch) {
        uint32_t c = copy_client(ch, "ALICE", win);
        uint32_t f = 0, r = 0;
        LOCKOPENFILE(c, kPath, 3, &f);
        // The copy sends the lock result, waits for the parent's go-ahead, then unlocks with
        // argument 1 and sends that result too.
        ch.send(LOCKLOCKRECORD(f, 42, nullptr, &r));
        ch.recv();
        ch.send(LOCKUNLOCKRECORD(r, 1));
        ch.recv();
    });
    holder.recv();
    ASSERT_EQ(holder.recv(), 0u);
    uint32_t u = logon("BOB");
    // One user here with two clients, each with its own file handle on the same file.
    uint32_t b1 = client(u), b2 = client(u);
    uint32_t f1 = 0, f2 = 0, r1 = 0, r2 = 0;
    ASSERT_EQ(LOCKOPENFILE(b1, kPath, 3, &f1), 0);
    ASSERT_EQ(LOCKOPENFILE(b2, kPath, 3, &f2), 0);
    char name[LOCKNAMELEN];
    // On refusal the name buffer is filled with the holder's user name: blank-padded and
    // LOCKNAMELEN wide.
    EXPECT_EQ(LOCKLOCKRECORD(f1, 42, name, &r1), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("ALICE"));
    // Another client of this copy.
    ASSERT_EQ(LOCKLOCKRECORD(f1, 43, name, &r1), 0);
    // A record lock belongs to the client that took it, not to the user. The second client of BOB
    // is refused, and the buffer names BOB.
    EXPECT_EQ(LOCKLOCKRECORD(f2, 43, name, &r2), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("BOB"));
    // Tells the copy to unlock record 42. The next recv() reads the unlock result. Only after that
    // may the parent take the record.
    holder.send(0);
    EXPECT_EQ(holder.recv(), 0u);
    EXPECT_EQ(LOCKLOCKRECORD(f2, 42, name, &r2), 0);
    holder.send(0);
    holder.wait();
    expect_consistent();
}

// A watcher in another process sees the parent's named-lock changes as queued messages. Each poll
// round reports the messages it drained and whether watching is still on.
TEST_F(LockTest, NamedLockWatcherInAnotherCopy) {
    LOCKHWND win = win_;
    // Any value other than kPoll ends the child's loop, so kQuit is only a name for "stop".
    enum : uint32_t { kPoll = 1, kQuit = 2 };
    Copy watcher([&](Channel& ch) {
        uint32_t c = copy_client(ch, "WATCHER", win, true);
        uint32_t n = 0;
        // Status 4 means the named lock could not be opened or watched in the child.
        if (LOCKOPENNAMED(c, kPath, 3, &n) || LOCKWATCHNAMED(n)) ::_exit(4);
        // The named-lock handle is sent so the parent can match it against the lparam of each
        // message.
        ch.send(n);
        // Per round the child sends, in this order: the poll result, the number of messages, a
        // (msg, lparam) pair for each, and the unwatch probe result. The poll lambda must read in
        // exactly this order.
        while (ch.recv() == kPoll) {
            ch.send(LOCKPOLLCLIENT(c));
            qxlock::QueuedMessage m;
            std::vector<qxlock::QueuedMessage> got;
            while (qxlock::queue_take(win, &m)) got.push_back(m);
            ch.send(static_cast<uint32_t>(got.size()));
            for (auto& g : got) {
                ch.send(g.msg);
                ch.send(static_cast<uint32_t>(g.lparam));
            }
            // Whether watching is still on (then it is put back before answering).
            uint32_t unwatch = LOCKUNWATCHNAMED(n);
            // Watching is switched back on only when the probe succeeded, so the next round still
            // watches. After a "gone" message the probe fails and nothing is restored.
            if (unwatch == 0) LOCKWATCHNAMED(n);
            ch.send(unwatch);
        }
    });
    watcher.recv();
    // The watcher's named-lock handle, expected as lparam in every message below.
    uint32_t watched = watcher.recv();
    auto poll = [&]() {
        watcher.send(kPoll);
        EXPECT_EQ(watcher.recv(), 0u);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        uint32_t n = watcher.recv();
        for (uint32_t i = 0; i < n; i++) {
            uint32_t msg = watcher.recv();
            got.push_back({msg, watcher.recv()});
        }
        uint32_t unwatch = watcher.recv();
        return std::make_pair(got, unwatch);
    };
    using V = std::vector<std::pair<uint32_t, uint32_t>>;
    uint32_t b = client(logon("SIGNALLER"));
    uint32_t n = 0;
    ASSERT_EQ(LOCKOPENNAMED(b, kPath, 3, &n), 0);
    // Nothing has changed yet, so the first poll brings no message.
    EXPECT_EQ(poll().first, V{});
    ASSERT_EQ(LOCKSETNAMED(n, nullptr), 0);
    // Clearing with 1 after a set sends one "changed" message carrying the watcher's handle, and
    // watching stays on.
    ASSERT_EQ(LOCKCLEARNAMED(n, 1), 0);
    auto first = poll();
    EXPECT_EQ(first.first, (V{{LOCKMSGNAMEDCHANGED, watched}}));
    EXPECT_EQ(first.second, 0u);  // still watching
    // A signal is delivered once. The next poll is empty again.
    EXPECT_EQ(poll().first, V{});
    ASSERT_EQ(LOCKSETNAMED(n, nullptr), 0);
    // Clearing with -1 sends "gone", and that ends the watch, so the probe in the child answers
    // LOCKERR_NOTWATCHING.
    ASSERT_EQ(LOCKCLEARNAMED(n, -1), 0);
    auto gone = poll();
    EXPECT_EQ(gone.first, (V{{LOCKMSGNAMEDGONE, watched}}));
    EXPECT_EQ(gone.second, static_cast<uint32_t>(LOCKERR_NOTWATCHING));
    // Ends the child's loop. The child returns normally, so its exit status is 0.
    watcher.send(kQuit);
    EXPECT_EQ(watcher.wait(), 0);
    expect_consistent();
}

// A record watch held in another process hears the parent's unlocks. Command 1 makes the child
// poll and report the message count and the last message. Any other value ends it.
TEST_F(LockTest, RecordWatcherInAnotherCopy) {
    LOCKHWND win = win_;
    Copy watcher([&](Channel& ch) {
        uint32_t c = copy_client(ch, "WATCHER", win, true);
        uint32_t f = 0, w = 0;
        // Status 4 means the file could not be opened or record 77 could not be watched.
        if (LOCKOPENFILE(c, kPath, 1, &f) || LOCKWATCHRECORD(f, 77, &w)) ::_exit(4);
        ch.send(w);
        while (ch.recv() == 1) {
            LOCKPOLLCLIENT(c);
            qxlock::QueuedMessage m;
            uint32_t count = 0, last = 0;
            while (qxlock::queue_take(win, &m)) {
                count++;
                last = m.msg;
            }
            ch.send(count);
            ch.send(last);
        }
    });
    watcher.recv();
    // The watch id is not needed by the parent.
    watcher.recv();
    uint32_t b = client(logon("WRITER"));
    uint32_t f = 0, r = 0;
    ASSERT_EQ(LOCKOPENFILE(b, kPath, 3, &f), 0);
    ASSERT_EQ(LOCKLOCKRECORD(f, 77, nullptr, &r), 0);
    // Unlocking with argument 1 is reported to the watcher as LOCKMSGRECCHANGED, exactly once.
    ASSERT_EQ(LOCKUNLOCKRECORD(r, 1), 0);
    watcher.send(1);
    EXPECT_EQ(watcher.recv(), 1u);
    EXPECT_EQ(watcher.recv(), LOCKMSGRECCHANGED);
    ASSERT_EQ(LOCKLOCKRECORD(f, 77, nullptr, &r), 0);
    // Unlocking with -1 is reported as LOCKMSGRECDELETED.
    ASSERT_EQ(LOCKUNLOCKRECORD(r, -1), 0);
    watcher.send(1);
    EXPECT_EQ(watcher.recv(), 1u);
    EXPECT_EQ(watcher.recv(), LOCKMSGRECDELETED);
    watcher.send(0);
    watcher.wait();
    expect_consistent();
}

// User slots are shared by all processes. Ten logons in the child plus six here fill the 16 slots
// that SlotLimits also shows, so the seventeenth is refused until the child ends.
TEST_F(LockTest, SeventeenthUserAcrossCopies) {
    Copy many([&](Channel& ch) {
        uint32_t u = 0;
        uint32_t ok = 0;
        // Counts only the logons that succeed. The parent expects all ten.
        for (int i = 0; i < 10; i++) ok += LOCKLOGON(0, 0, 0, 0, 0, "COPY", &u) == 0 ? 1 : 0;
        ch.send(ok);
        ch.recv();
    });
    ASSERT_EQ(many.recv(), 10u);
    for (int i = 0; i < 6; i++) logon("HERE");
    uint32_t u = 0;
    // The refusal proves the child's ten users occupy the same table as the parent's six.
    EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "SEVENTEENTH", &u), LOCKERR_NOUSERSLOT);
    many.send(0);
    many.wait();
    // The ended copy's users were logged off.
    EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "SEVENTEENTH", &u), 0);
    expect_consistent();
}

// The child holds a denying open (1|2|8), record 1, named lock 5 and exclusive update mode. It
// then blocks forever in recv(), so only kill9 ends it, and it never cleans up itself.
TEST_F(LockTest, KilledCopyFreesItsLocks) {
    LOCKHWND win = win_;
    Copy victim([&](Channel& ch) {
        uint32_t c = copy_client(ch, "VICTIM", win);
        uint32_t f = 0, r = 0, n = 0;
        uint32_t res = LOCKOPENFILE(c, kPath, 1 | 2 | 8, &f);
        res |= LOCKLOCKRECORD(f, 1, nullptr, &r);
        res |= LOCKOPENNAMED(c, kPath, 5, &n);
        res |= LOCKSETNAMED(n, nullptr);
        res |= LOCKBEGINEXCLUPDATE(f);
        ch.send(res);
        for (;;) ch.recv();
    });
    victim.recv();
    ASSERT_EQ(victim.recv(), 0u);
    uint32_t b = client(logon("NEXT"));
    uint32_t f = 0, n = 0, r = 0;
    char name[LOCKNAMELEN];
    // While the child lives, its flag 8 refuses an open with 1|2 as LOCKERR_DENYWRITE.
    ASSERT_EQ(LOCKOPENFILE(b, kPath, 1 | 2, &f), LOCKERR_DENYWRITE);
    victim.kill9();
    // After the kill, each held resource must be free: an exclusive open, record 1, named lock 5
    // and exclusive update all succeed.
    ASSERT_EQ(LOCKOPENFILE(b, kPath, 1 | 2 | 4, &f), 0);
    EXPECT_EQ(LOCKLOCKRECORD(f, 1, name, &r), 0);
    ASSERT_EQ(LOCKOPENNAMED(b, kPath, 5, &n), 0);
    EXPECT_EQ(LOCKSETNAMED(n, name), 0);
    EXPECT_EQ(LOCKBEGINEXCLUPDATE(f), 0);
    expect_consistent();
}

// A copy that ends while holding the tables, having left a file record with impossible counts,
// must not leave the damage for the next copy to inherit.
TEST_F(LockTest, CopyDyingInsideACallLeavesConsistentTables) {
    LOCKHWND win = win_;
    Copy victim([&](Channel& ch) {
        uint32_t c = copy_client(ch, "VICTIM", win);
        uint32_t f = 0, r = 0;
        // Results are OR-ed together, so any nonzero code makes the parent's ASSERT fail. Record 9
        // is locked so that a later lock by another user proves it was freed.
        uint32_t res = LOCKOPENFILE(c, kPath, 3, &f) | LOCKLOCKRECORD(f, 9, nullptr, &r);
        qxlock::hold_tables_for_test();
        // Dies half way through changing a file record.
        int fd = shm_open(qxlock::segment_name().c_str(), O_RDWR, 0);
        void* p = mmap(nullptr, qxlock::kTotalSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (fd < 0 || p == MAP_FAILED) ::_exit(6);
        auto* seg = static_cast<qxlock::Segment*>(p);
        auto* files = reinterpret_cast<qxlock::FileRec*>(static_cast<char*>(p) + seg->files_off);
        // Each file record in use gets counts that cannot agree with the real state: three phantom
        // opens, zero locked records while record 9 is locked, an update mode, an open-by-flag
        // count and the exclusive share bit.
        for (int i = 0; i < seg->files_cap; i++) {
            if (!files[i].in_use) continue;
            files[i].open_count += 3;
            files[i].locked_records = 0;
            files[i].update_mode = 2;
            files[i].opens_by_flag[2] = 1;
            files[i].share_flags |= LOCKSHARE_EXCLUSIVE;
        }
        // The result goes up first, then _exit(0) leaves the damage in place with no cleanup.
        ch.send(res);
        ::_exit(0);
    });
    victim.recv();
    ASSERT_EQ(victim.recv(), 0u);
    // Waits for the child's exit before any other process touches the tables.
    victim.wait();
    // Another copy that keeps the file open sees the repaired record.
    uint32_t keeper = client(logon("KEEPER"));
    uint32_t b = client(logon("NEXT"));
    uint32_t fk = 0, f = 0, r = 0;
    // Two new users can open the file with flags 3. One of them locks record 9, the dead copy's
    // record, and takes exclusive update. That is only possible if the record's counts were
    // rebuilt from the live state.
    ASSERT_EQ(LOCKOPENFILE(keeper, kPath, 3, &fk), 0);
    ASSERT_EQ(LOCKOPENFILE(b, kPath, 3, &f), 0);
    EXPECT_EQ(LOCKLOCKRECORD(f, 9, nullptr, &r), 0);
    EXPECT_EQ(LOCKBEGINEXCLUPDATE(f), 0);
    expect_consistent();
}

// Four copies run 2500 random rounds each over 12 records. They mirror every grant in a shared
// shadow array, so if the manager ever granted one record to two copies at once, a
// compare-exchange would fail and count a fault.
TEST_F(LockTest, StressManyCopiesLockingRecords) {
    constexpr int kCopies = 4;
    constexpr int kRounds = 2500;
    constexpr int kRecords = 12;
    // Who holds each record as the copies see it; a second holder is a fault.
    auto* owners =
        static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>) * (kRecords + 1),
                                            PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(owners, MAP_FAILED);
    // Placement-new builds the atomics inside the shared anonymous mapping, so all forked copies
    // see the same counters. Slot kRecords serves as the fault counter.
    for (int i = 0; i <= kRecords; i++) new (&owners[i]) std::atomic<int>(0);
    std::atomic<int>& faults = owners[kRecords];
    LOCKHWND win = win_;
    std::vector<std::unique_ptr<Copy>> copies;
    for (int k = 0; k < kCopies; k++) {
        copies.push_back(std::make_unique<Copy>([&, k](Channel& ch) {
            // A fixed seed per copy makes each copy's sequence of operations repeat from run to
            // run.
            std::mt19937 rng(static_cast<unsigned>(k * 7919 + 1));
            uint32_t u = 0, c1 = 0, c2 = 0, f1 = 0, f2 = 0;
            std::string name = "COPY" + std::to_string(k);
            // Each copy has one user with two clients, each with its own file handle, so refusals
            // between the copy's own clients are exercised too. Status 5 marks a setup failure.
            if (LOCKLOGON(0, 0, 0, 0, 0, name.c_str(), &u) || LOCKOPENCLIENT(u, win, &c1) ||
                LOCKOPENCLIENT(u, win, &c2) || LOCKOPENFILE(c1, kPath, 3, &f1) ||
                LOCKOPENFILE(c2, kPath, 3, &f2))
                ::_exit(5);
            // Reports readiness, then waits. The parent releases all copies only after every one
            // is set up, so the rounds overlap.
            ch.send(0);
            ch.recv();
            // Record-lock ids of the records this copy holds (an id may be 0).
            uint32_t held_id[kRecords] = {};
            bool held[kRecords] = {};
            // Shadow values: 0 means free, k+1 means held by copy k, and -(k+1) means under copy
            // k's whole-file lock. So me must never be 0.
            int me = k + 1;
            for (int i = 0; i < kRounds; i++) {
                int rec = static_cast<int>(rng() % kRecords);
                uint32_t f = rng() % 2 ? f1 : f2;
                if (held[rec]) {
                    // The shadow slot is cleared before the real unlock. If it were cleared after,
                    // another copy could win the record in between and find the slot still marked,
                    // which would count a false fault.
                    int expect = me;
                    if (!owners[rec].compare_exchange_strong(expect, 0)) faults++;
                    // The unlock argument is drawn at random from -1, 0 and 1, so every kind of
                    // unlock is exercised.
                    if (LOCKUNLOCKRECORD(held_id[rec], static_cast<int16_t>(rng() % 3) - 1)) faults++;
                    held[rec] = false;
                } else if (rng() % 16 == 0) {
                    if (LOCKLOCKFILE(f, nullptr) == 0) {
                        for (int r = 0; r < kRecords; r++) {
                            int expect = 0;
                            if (!owners[r].compare_exchange_strong(expect, -me)) faults++;
                        }
                        for (int r = 0; r < kRecords; r++) owners[r] = 0;
                        if (LOCKUNLOCKFILE(f)) faults++;
                    }
                } else {
                    uint32_t id = 0;
                    // On a grant the slot must go from 0 to me. A refusal may only be
                    // LOCKERR_HELDBYOTHER (another copy, or this copy's other client) or
                    // LOCKERR_ALREADYHELD, and any other code counts as a fault.
                    uint16_t res = LOCKLOCKRECORD(f, rec, nullptr, &id);
                    if (res == 0) {
                        int expect = 0;
                        if (!owners[rec].compare_exchange_strong(expect, me)) faults++;
                        held[rec] = true;
                        held_id[rec] = id;
                    } else if (res != LOCKERR_HELDBYOTHER && res != LOCKERR_ALREADYHELD) {
                        faults++;
                    }
                }
            }
            // Half the copies leave tidily, the others just end.
            if (k % 2 == 0) {
                // Even copies clear each slot before unlocking with 0 and then log off. Odd copies
                // clear the slots but keep the real locks, so those records stay refused to others
                // until the process ends and the manager frees them.
                for (int r = 0; r < kRecords; r++)
                    if (held[r]) {
                        owners[r] = 0;
                        if (LOCKUNLOCKRECORD(held_id[r], 0)) faults++;
                    }
                if (LOCKLOGOFF(u)) faults++;
            } else {
                // The copy ends holding its locks; the manager frees them.
                for (int r = 0; r < kRecords; r++)
                    if (held[r]) owners[r] = 0;
            }
            // This final message tells the parent the rounds are done. The parent then collects
            // each exit status.
            ch.send(0);
        }));
    }
    // First every copy reports it is set up, then all are started, then each copy's completion and
    // exit status are collected.
    for (auto& c : copies) ASSERT_EQ(c->recv(), 0u);
    for (auto& c : copies) c->send(0);
    for (auto& c : copies) {
        EXPECT_EQ(c->recv(), 0u);
        EXPECT_EQ(c->wait(), 0);
    }
    EXPECT_EQ(faults.load(), 0);
    expect_consistent();
    // Every copy is gone: the whole file can be had exclusively.
    uint32_t b = client(logon("LAST"));
    uint32_t f = 0;
    // Every odd copy ended still holding locks. Exclusive open and the whole-file lock succeeding
    // here shows that all of those locks were freed.
    EXPECT_EQ(LOCKOPENFILE(b, kPath, 1 | 4, &f), 0);
    EXPECT_EQ(LOCKLOCKFILE(f, nullptr), 0);
    expect_consistent();
    // Frees the shadow array mapped at the start of the test.
    munmap(owners, sizeof(std::atomic<int>) * (kRecords + 1));
}
