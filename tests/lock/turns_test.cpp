// Locks given in turn: a whole-file lock or an update mode given up while
// another copy waits for it goes to that copy first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <memory>
#include <vector>

#include "lock_support.h"
#include "tables.h"

using locktest::Channel;
using locktest::Copy;
using locktest::LockTest;

namespace {

constexpr const char* kPath = "C:\\DB\\ORDERS.QXF";

// The test's view of the tables, to move a turn's deadline.
qxlock::FileRec* first_file(void** map) {
    int fd = shm_open(qxlock::segment_name().c_str(), O_RDWR, 0);
    void* p = mmap(nullptr, qxlock::kTotalSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The descriptor stays open: closing it would give up this process's
    // region locks on the segment.
    *map = p;
    auto* seg = static_cast<qxlock::Segment*>(p);
    auto* files = reinterpret_cast<qxlock::FileRec*>(static_cast<char*>(p) + seg->files_off);
    for (int i = 0; i < seg->files_cap; i++)
        if (files[i].in_use) return &files[i];
    return nullptr;
}

}  // namespace

class TurnTest : public LockTest {
protected:
    uint32_t open(uint32_t client, uint16_t share = 3) {
        uint32_t f = 0;
        EXPECT_EQ(LOCKOPENFILE(client, kPath, share, &f), 0);
        return f;
    }
};

TEST_F(TurnTest, AFileLockGivenUpGoesToTheCopyThatWaited) {
    uint32_t a = open(client(logon("ALICE"))), b = open(client(logon("BOB"))), c = open(client(logon("CAROL")));
    char name[LOCKNAMELEN];
    ASSERT_EQ(LOCKLOCKFILE(a, nullptr), 0);
    EXPECT_EQ(qxlock::lock_file_in_turn(b, name), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("ALICE"));
    ASSERT_EQ(LOCKUNLOCKFILE(a), 0);
    // Kept for Bob: Alice taking it again at once, Carol, and Carol's record
    // locks are refused, naming him.
    EXPECT_EQ(LOCKLOCKFILE(a, name), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("BOB"));
    EXPECT_EQ(qxlock::lock_file_in_turn(c, name), LOCKERR_HELDBYOTHER);
    uint32_t r = 0;
    EXPECT_EQ(LOCKLOCKRECORD(c, 5, name, &r), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("BOB"));
    expect_consistent();
    EXPECT_EQ(qxlock::lock_file_in_turn(b, nullptr), 0);
    // Carol waited: her turn comes next, before Alice's (who did not queue).
    ASSERT_EQ(LOCKUNLOCKFILE(b), 0);
    EXPECT_EQ(LOCKLOCKFILE(a, nullptr), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(qxlock::lock_file_in_turn(c, nullptr), 0);
    ASSERT_EQ(LOCKUNLOCKFILE(c), 0);
    // Nobody waits: plain locking as before.
    EXPECT_EQ(LOCKLOCKFILE(a, nullptr), 0);
    EXPECT_EQ(LOCKUNLOCKFILE(a), 0);
    EXPECT_EQ(LOCKLOCKRECORD(c, 5, nullptr, &r), 0);
    expect_consistent();
}

TEST_F(TurnTest, WaitersLeavingOrClosingPassTheirTurnOn) {
    uint32_t a = open(client(logon("ALICE"))), b = open(client(logon("BOB"))), c = open(client(logon("CAROL")));
    ASSERT_EQ(LOCKLOCKFILE(a, nullptr), 0);
    EXPECT_EQ(qxlock::lock_file_in_turn(b, nullptr), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(qxlock::lock_file_in_turn(c, nullptr), LOCKERR_HELDBYOTHER);
    // Bob stops waiting before the lock is given up; Carol's turn comes.
    ASSERT_EQ(qxlock::leave_turns(b), 0);
    ASSERT_EQ(LOCKUNLOCKFILE(a), 0);
    EXPECT_EQ(LOCKLOCKFILE(b, nullptr), LOCKERR_HELDBYOTHER);
    // Carol closes the file in her turn: nobody waits any longer.
    ASSERT_EQ(LOCKCLOSEFILE(c), 0);
    EXPECT_EQ(LOCKLOCKFILE(b, nullptr), 0);
    ASSERT_EQ(LOCKUNLOCKFILE(b), 0);
    // Records locked by others keep the waiter out; the last one given up
    // starts its turn.
    uint32_t r = 0;
    ASSERT_EQ(LOCKLOCKRECORD(a, 9, nullptr, &r), 0);
    EXPECT_EQ(qxlock::lock_file_in_turn(b, nullptr), LOCKERR_RECORDSLOCKED);
    ASSERT_EQ(LOCKUNLOCKRECORD(r, 0), 0);
    EXPECT_EQ(LOCKLOCKRECORD(a, 9, nullptr, &r), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(qxlock::lock_file_in_turn(b, nullptr), 0);
    expect_consistent();
}

TEST_F(TurnTest, ATurnNotTakenInTimePassesOn) {
    uint32_t a = open(client(logon("ALICE"))), b = open(client(logon("BOB"))), c = open(client(logon("CAROL")));
    ASSERT_EQ(LOCKLOCKFILE(a, nullptr), 0);
    EXPECT_EQ(qxlock::lock_file_in_turn(b, nullptr), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(qxlock::lock_file_in_turn(c, nullptr), LOCKERR_HELDBYOTHER);
    ASSERT_EQ(LOCKUNLOCKFILE(a), 0);
    void* map = nullptr;
    qxlock::FileRec* fr = first_file(&map);
    ASSERT_NE(fr, nullptr);
    EXPECT_NE(fr->turn[qxlock::kTurnFile], 0u);
    // Bob's second is over: his place is lost and Carol's turn begins.
    fr->turn_until[qxlock::kTurnFile] = 0;
    EXPECT_EQ(LOCKLOCKFILE(a, nullptr), LOCKERR_HELDBYOTHER);
    fr->turn_until[qxlock::kTurnFile] = 0;
    // Carol's is over too: the lock is anybody's.
    EXPECT_EQ(LOCKLOCKFILE(a, nullptr), 0);
    EXPECT_EQ(qxlock::lock_file_in_turn(b, nullptr), LOCKERR_HELDBYOTHER);
    munmap(map, qxlock::kTotalSize);
    expect_consistent();
}

TEST_F(TurnTest, AnUpdateModeGivenUpGoesToTheCopyThatWaited) {
    uint32_t a = open(client(logon("ALICE"))), b = open(client(logon("BOB")));
    ASSERT_EQ(LOCKBEGINEXCLUPDATE(a), 0);
    EXPECT_EQ(qxlock::begin_update_in_turn(b, true), LOCKERR_ALREADYHELD);
    ASSERT_EQ(LOCKENDUPDATE(a), 0);
    EXPECT_EQ(LOCKBEGINEXCLUPDATE(a), LOCKERR_ALREADYHELD);
    EXPECT_EQ(LOCKBEGINUPDATE(a), LOCKERR_ALREADYHELD);
    EXPECT_EQ(qxlock::begin_update_in_turn(b, true), 0);
    EXPECT_EQ(qxlock::begin_update_in_turn(a, true), LOCKERR_ALREADYHELD);
    // Bob's file closes: his update mode ends and Alice's turn begins.
    ASSERT_EQ(LOCKCLOSEFILE(b), 0);
    uint32_t b2 = open(client(logon("BOB2")));
    EXPECT_EQ(LOCKBEGINUPDATE(b2), LOCKERR_ALREADYHELD);
    EXPECT_EQ(qxlock::begin_update_in_turn(a, false), 0);
    EXPECT_EQ(LOCKBEGINUPDATE(b2), 0) << "a shared update mode joins";
    expect_consistent();
}

TEST_F(TurnTest, ADeadWaitersTurnIsFreedForTheNextCaller) {
    LOCKHWND win = win_;
    uint32_t a = open(client(logon("ALICE")));
    ASSERT_EQ(LOCKLOCKFILE(a, nullptr), 0);
    Copy waiter([&](Channel& ch) {
        uint32_t u = 0, c = 0, f = 0;
        if (LOCKLOGON(0, 0, 0, 0, 0, "WAITER", &u) || LOCKOPENCLIENT(u, win, &c) || LOCKOPENFILE(c, kPath, 3, &f))
            ::_exit(2);
        ch.send(qxlock::lock_file_in_turn(f, nullptr));
        for (;;) ch.recv();
    });
    ASSERT_EQ(waiter.recv(), LOCKERR_HELDBYOTHER);
    waiter.kill9();
    ASSERT_EQ(LOCKUNLOCKFILE(a), 0);
    // The turn is the dead copy's; the refusal looks for dead copies.
    EXPECT_EQ(LOCKLOCKFILE(a, nullptr), 0);
    expect_consistent();
}

// Copies that take the whole-file lock again as soon as they give it up
// take turns: none waits while another takes it more than once more (a
// turn missed under load allowed for).
TEST_F(TurnTest, CopiesLockingOneFileOverAndOverTakeTurns) {
    constexpr int kRounds = 1500;
    for (int copies : {2, 3}) {
        struct Shared {
            std::atomic<uint32_t> taken;   // locks taken by all copies
            std::atomic<int> holders;      // copies holding the lock now
            std::atomic<uint32_t> faults;
            std::atomic<uint32_t> worst;   // most locks others took while one waited
        };
        auto* sh = static_cast<Shared*>(
            mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(sh, MAP_FAILED);
        new (sh) Shared{};
        LOCKHWND win = win_;
        std::vector<std::unique_ptr<Copy>> running;
        for (int k = 0; k < copies; k++) {
            running.push_back(std::make_unique<Copy>([&, k](Channel& ch) {
                uint32_t u = 0, c = 0, f = 0;
                std::string name = "COPY" + std::to_string(k);
                if (LOCKLOGON(0, 0, 0, 0, 0, name.c_str(), &u) || LOCKOPENCLIENT(u, win, &c) ||
                    LOCKOPENFILE(c, kPath, 3, &f))
                    ::_exit(2);
                ch.send(0);
                ch.recv();
                for (int i = 0; i < kRounds; i++) {
                    bool waited = false;
                    uint32_t since = 0;
                    for (;;) {
                        const uint32_t seen = qxlock::release_count();
                        const uint16_t r = qxlock::lock_file_in_turn(f, nullptr);
                        if (r == 0) break;
                        if (r != LOCKERR_HELDBYOTHER) sh->faults++;
                        if (!waited) since = sh->taken.load();
                        waited = true;
                        // Asleep until a lock is given up (the second is a
                        // bound, not a pace).
                        qxlock::wait_release(seen, 1000);
                    }
                    if (sh->holders.fetch_add(1) != 0) sh->faults++;
                    if (waited) {
                        const uint32_t others = sh->taken.load() - since;
                        uint32_t w = sh->worst.load();
                        while (others > w && !sh->worst.compare_exchange_weak(w, others)) {
                        }
                    }
                    sh->taken++;
                    sh->holders--;
                    if (LOCKUNLOCKFILE(f)) sh->faults++;
                }
                LOCKLOGOFF(u);
                ch.send(0);
            }));
        }
        for (auto& c : running) ASSERT_EQ(c->recv(), 0u);
        for (auto& c : running) c->send(0);
        for (auto& c : running) {
            EXPECT_EQ(c->recv(), 0u);
            EXPECT_EQ(c->wait(), 0);
        }
        EXPECT_EQ(sh->faults.load(), 0u) << copies;
        EXPECT_EQ(sh->taken.load(), uint32_t(copies * kRounds));
        EXPECT_LE(sh->worst.load(), uint32_t(copies)) << copies << " copies";
        expect_consistent();
        munmap(sh, sizeof(Shared));
    }
}
