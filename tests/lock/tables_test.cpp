// Users, clients, files, named locks, record locks and update mode within one copy.
#include <gtest/gtest.h>

#include <cstring>

#include "lock_support.h"

using locktest::LockTest;

// A table of ordinal and procedure pairs, ending with an entry whose ordinal is 0.
extern "C" const QXORDINAL QXLOCK30_ORDINALS[];

namespace {
// Linear search up to the zero ordinal. Returns nullptr when n is absent.
const QXORDINAL* find_ordinal(uint16_t n) {
    for (const QXORDINAL* o = QXLOCK30_ORDINALS; o->ordinal; o++)
        if (o->ordinal == n) return o;
    return nullptr;
}
}  // namespace

// Every ordinal from 2 to 43 has an entry. Ordinal 35 is called through a cast to a (uint32_t,
// const char*, char*) signature, and with client 0 it answers LOCKERR_NOUSER. Both control-file
// calls accept null and return 0.
TEST_F(LockTest, KindAndOrdinals) {
    uint16_t kind = 0, version = 0;
    EXPECT_EQ(LOCKGETKIND(&kind, &version), 0);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(version, 0x020C);
    for (uint16_t n = 2; n <= 43; n++) EXPECT_NE(find_ordinal(n), nullptr) << n;
    EXPECT_EQ(find_ordinal(14)->proc, reinterpret_cast<void*>(&LOCKPOLLCLIENT));
    EXPECT_EQ(find_ordinal(43)->proc, reinterpret_cast<void*>(&QXLOCKVERSION));
    auto none = reinterpret_cast<uint16_t (*)(uint32_t, const char*, char*)>(find_ordinal(35)->proc);
    EXPECT_EQ(none(0, "C:\\X", nullptr), LOCKERR_NOUSER);
    EXPECT_EQ(LOCKCREATECONTROLFILE(nullptr), 0);
    EXPECT_EQ(LOCKCHECKCONTROLDIR(nullptr), 0);
}

TEST_F(LockTest, UsersAndClients) {
    // User names are LOCKNAMELEN (19) characters with no terminator. A longer name is cut to its
    // first 19 characters, and a shorter one is padded with blanks, as padded() builds.
    uint32_t u = logon("a user name longer than nineteen");
    uint32_t c = client(u);
    char name[LOCKNAMELEN];
    ASSERT_EQ(LOCKGETUSERNAME(c, name), 0);
    EXPECT_EQ(name_of(name), "a user name longer ");
    uint32_t v = logon("BOB");
    ASSERT_EQ(LOCKGETUSERNAME(client(v), name), 0);
    EXPECT_EQ(name_of(name), padded("BOB"));

    // The busy flag is a toggle. Setting it twice, or clearing it twice, reports LOCKERR_BUSYFLAG
    // on the second call.
    EXPECT_EQ(LOCKSETUSERBUSY(u), 0);
    EXPECT_EQ(LOCKSETUSERBUSY(u), LOCKERR_BUSYFLAG);
    EXPECT_EQ(LOCKCLEARUSERBUSY(u), 0);
    EXPECT_EQ(LOCKCLEARUSERBUSY(u), LOCKERR_BUSYFLAG);

    uint32_t out = 0;
    // A handle that is not a window gives LOCKERR_NOTWINDOW. A user handle with bit 0 altered
    // gives LOCKERR_INVALID.
    EXPECT_EQ(LOCKOPENCLIENT(u, win_ + 1000, &out), LOCKERR_NOTWINDOW);
    EXPECT_EQ(LOCKOPENCLIENT(u | 1, win_, &out), LOCKERR_INVALID);
    EXPECT_EQ(LOCKENABLENOTIFY(c), 0);
    EXPECT_EQ(LOCKENABLENOTIFY(c), LOCKERR_NOTIFYON);
    EXPECT_EQ(LOCKDISABLENOTIFY(c), 0);
    EXPECT_EQ(LOCKDISABLENOTIFY(c), LOCKERR_NOTIFYOFF);
    // Polling requires notification to be switched on.
    EXPECT_EQ(LOCKPOLLCLIENT(c), LOCKERR_NOTIFYOFF);

    // Logging off invalidates that user's clients. A second logoff finds no user.
    EXPECT_EQ(LOCKLOGOFF(u), 0);
    EXPECT_EQ(LOCKGETUSERNAME(c, name), LOCKERR_INVALID);
    EXPECT_EQ(LOCKLOGOFF(u), LOCKERR_INVALID);
    expect_consistent();
}

// There are 16 user slots and 64 client slots in all. Freeing one of each admits exactly one more
// of that kind.
TEST_F(LockTest, SlotLimits) {
    uint32_t users[16];
    for (auto& u : users) u = logon("U");
    uint32_t extra = 0;
    EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "SEVENTEEN", &extra), LOCKERR_NOUSERSLOT);
    uint32_t clients[64];
    // The 64 clients are spread over the 16 users by i % 16, so the limit is the table total, not
    // a per-user count.
    for (int i = 0; i < 64; i++) clients[i] = client(users[i % 16]);
    EXPECT_EQ(LOCKOPENCLIENT(users[0], win_, &extra), LOCKERR_NOCLIENTSLOT);
    EXPECT_EQ(LOCKCLOSECLIENT(clients[5]), 0);
    EXPECT_EQ(LOCKOPENCLIENT(users[0], win_, &extra), 0);
    EXPECT_EQ(LOCKLOGOFF(users[3]), 0);
    EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "SEVENTEEN", &extra), 0);
    expect_consistent();
}

TEST_F(LockTest, KeysAndPaths) {
    uint32_t a = client(logon("A")), b = client(logon("B"));
    uint32_t fa = 0, fb = 0;
    ASSERT_EQ(LOCKOPENFILE(a, "C:\\DATA\\CUSTOMER.QXF", 1 | 4, &fa), 0);
    // The same key: lower case, another extension.
    EXPECT_EQ(LOCKOPENFILE(b, "c:\\data\\customer.1", 1, &fb), LOCKERR_EXCLUSIVE);
    EXPECT_EQ(LOCKOPENFILE(b, "C:\\DATA.D\\CUSTOMER", 1, &fb), 0);  // a full stop before the last backslash
    // A client opening a file it already has open gets LOCKERR_ALREADYOPEN, whatever the flags.
    EXPECT_EQ(LOCKOPENFILE(a, "C:\\DATA\\CUSTOMER.QXF", 1, &fb), LOCKERR_ALREADYOPEN);
    // Each is refused: a UNC path, a drive without a backslash, a drive that is not a letter, an
    // empty path, and a forward slash. A null path is refused the same way.
    for (const char* bad : {"\\\\SERVER\\SHARE\\F.QXF", "C:F.QXF", "1:\\F", "", "C:/F.QXF"})
        EXPECT_EQ(LOCKOPENFILE(b, bad, 1, &fb), LOCKERR_BADPATH) << bad;
    EXPECT_EQ(LOCKOPENFILE(b, nullptr, 1, &fb), LOCKERR_BADPATH);
    std::string long_path = "C:\\" + std::string(300, 'X');
    // An overlong path reports LOCKERR_NOMEMORY rather than LOCKERR_BADPATH.
    EXPECT_EQ(LOCKOPENFILE(b, long_path.c_str(), 1, &fb), LOCKERR_NOMEMORY);
    EXPECT_EQ(LOCKOPENFILE(b, "C:\\NEW.QXF", 2, &fb), LOCKERR_NOOPENFLAG);
    // The check succeeds on an open handle. After the close, both the check and a second close
    // report LOCKERR_INVALID.
    EXPECT_EQ(LOCKCHECKFILE(fa, 7), 0);
    EXPECT_EQ(LOCKCLOSEFILE(fa), 0);
    EXPECT_EQ(LOCKCHECKFILE(fa, 0), LOCKERR_INVALID);
    EXPECT_EQ(LOCKCLOSEFILE(fa), LOCKERR_INVALID);
    expect_consistent();
}

// Each case opens the file as A, then as B, then closes everything. The consistency check after
// each case shows the closes restored the counts before the next pair.
TEST_F(LockTest, ShareConflicts) {
    struct Case {
        uint16_t first, second, result;
    } cases[] = {
        {1, 1, 0},          {1, 1 | 4, 43},    {1 | 4, 1, 43},    {1 | 8, 1 | 2, 44},
        {1 | 2, 1 | 8, 44}, {1 | 8, 1 | 8, 0}, {1 | 2, 1 | 2, 0}, {1 | 8, 1, 0},
    };
    uint32_t a = client(logon("A")), b = client(logon("B"));
    for (const Case& k : cases) {
        uint32_t fa = 0, fb = 0;
        ASSERT_EQ(LOCKOPENFILE(a, "C:\\S.QXF", k.first, &fa), 0);
        EXPECT_EQ(LOCKOPENFILE(b, "C:\\S.QXF", k.second, &fb), k.result) << k.first << " " << k.second;
        if (k.result == 0) {
            EXPECT_EQ(LOCKCLOSEFILE(fb), 0);
        }
        EXPECT_EQ(LOCKCLOSEFILE(fa), 0);
        expect_consistent();
    }
}

TEST_F(LockTest, WhoIs) {
    uint32_t a = client(logon("ALICE")), b = client(logon("BOB")), c = client(logon("CAROL"));
    char name[LOCKNAMELEN];
    // Asking about a file nobody has open answers LOCKERR_NOUSER and must not create a file
    // record.
    EXPECT_EQ(LOCKWHOOPEN(a, "C:\\W.QXF", name), LOCKERR_NOUSER);
    expect_consistent();  // no file record left behind
    uint32_t fa = 0, fb = 0;
    ASSERT_EQ(LOCKOPENFILE(a, "C:\\W.QXF", 1 | 8, &fa), 0);
    ASSERT_EQ(LOCKOPENFILE(b, "C:\\W.QXF", 1, &fb), 0);
    // The plain open query names BOB here, although ALICE opened the file first.
    EXPECT_EQ(LOCKWHOOPEN(c, "C:\\W.QXF", name), 0);
    EXPECT_EQ(name_of(name), padded("BOB"));
    // The user named is one that has the file open that way.
    EXPECT_EQ(LOCKWHODENYWRITE(c, "C:\\W.QXF", name), 0);
    EXPECT_EQ(name_of(name), padded("ALICE"));
    EXPECT_EQ(LOCKWHOWRITE(c, "C:\\W.QXF", name), LOCKERR_NOUSER);
    EXPECT_EQ(LOCKWHOEXCLUSIVE(c, "C:\\W.QXF", name), LOCKERR_NOUSER);
    // A client asking about a file it has open itself gets LOCKERR_ALREADYOPEN. A path without a
    // drive gets LOCKERR_BADPATH.
    EXPECT_EQ(LOCKWHOOPEN(a, "C:\\W.QXF", name), LOCKERR_ALREADYOPEN);
    EXPECT_EQ(LOCKWHOOPEN(a, "W.QXF", name), LOCKERR_BADPATH);
    expect_consistent();
}

// Closing a client closes its file handles, both of its named locks (one of them held), and its
// record lock. The user's other client b keeps its own open.
TEST_F(LockTest, CloseClientClosesEverything) {
    uint32_t u = logon("A");
    uint32_t a = client(u), b = client(u);
    uint32_t fa = 0, fb = 0, na = 0, rec = 0;
    ASSERT_EQ(LOCKOPENFILE(a, "C:\\F.QXF", 1 | 2, &fa), 0);
    ASSERT_EQ(LOCKOPENNAMED(a, "C:\\F.QXF", 4, &na), 0);
    ASSERT_EQ(LOCKSETNAMED(na, nullptr), 0);
    ASSERT_EQ(LOCKOPENNAMED(a, "C:\\G.QXF", 2, &na), 0);
    ASSERT_EQ(LOCKLOCKRECORD(fa, 12, nullptr, &rec), 0);
    ASSERT_EQ(LOCKOPENFILE(b, "C:\\F.QXF", 1, &fb), 0);
    EXPECT_EQ(LOCKOPENFILE(b, "C:\\F.QXF", 1, &fb), LOCKERR_ALREADYOPEN);
    EXPECT_EQ(LOCKCLOSECLIENT(a), 0);
    EXPECT_EQ(LOCKCLOSEFILE(fa), LOCKERR_INVALID);
    // b sees the counts fall: exclusive use is possible again once b closes.
    uint32_t fx = 0, nb = 0;
    // Once client a is gone, b can take record 12 and named lock 4. After b closes too, a new
    // user's exclusive open succeeds.
    EXPECT_EQ(LOCKLOCKRECORD(fb, 12, nullptr, &rec), 0);
    ASSERT_EQ(LOCKOPENNAMED(b, "C:\\F.QXF", 4, &nb), 0);
    EXPECT_EQ(LOCKSETNAMED(nb, nullptr), 0);
    EXPECT_EQ(LOCKCLOSECLIENT(b), 0);
    uint32_t c = client(logon("B"));
    EXPECT_EQ(LOCKOPENFILE(c, "C:\\F.QXF", 1 | 4, &fx), 0);
    expect_consistent();
}

TEST_F(LockTest, NamedLocks) {
    uint32_t u = logon("ALICE");
    uint32_t a = client(u), a2 = client(u), b = client(logon("BOB"));
    uint32_t na = 0, na2 = 0, nb = 0;
    // Lock numbers 0 and 20 are refused. The valid lock numbers used in these tests lie between
    // them.
    EXPECT_EQ(LOCKOPENNAMED(a, "C:\\N.QXF", 0, &na), LOCKERR_BADLOCKNUM);
    EXPECT_EQ(LOCKOPENNAMED(a, "C:\\N.QXF", 20, &na), LOCKERR_BADLOCKNUM);
    ASSERT_EQ(LOCKOPENNAMED(a, "C:\\N.QXF", 3, &na), 0);
    // The low 13 bits of a named-lock handle hold 0x1000 plus the lock number, here 3.
    EXPECT_EQ(na & 0x1FFFu, 0x1003u);
    // One client may open a given named lock only once. Another client of the same user may open
    // it again.
    EXPECT_EQ(LOCKOPENNAMED(a, "C:\\N.QXF", 3, &na2), LOCKERR_ALREADYOPEN);
    ASSERT_EQ(LOCKOPENNAMED(a2, "C:\\N.QXF", 3, &na2), 0);
    ASSERT_EQ(LOCKOPENNAMED(b, "C:\\N.QXF", 3, &nb), 0);
    char name[LOCKNAMELEN];
    EXPECT_EQ(LOCKSETNAMED(na, name), 0);
    EXPECT_EQ(LOCKSETNAMED(na, name), LOCKERR_ALREADYHELD);
    EXPECT_EQ(LOCKSETNAMED(nb, name), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("ALICE"));
    memset(name, 0, sizeof name);
    // The buffer is zeroed first, so the name in it must have been written by this refusal. A
    // named lock held by one client refuses even the same user's other client.
    EXPECT_EQ(LOCKSETNAMED(na2, name), LOCKERR_HELDBYOTHER);  // another window of the same user
    EXPECT_EQ(name_of(name), padded("ALICE"));
    // Only the holder may clear a named lock. Others get LOCKERR_NOTHELD.
    EXPECT_EQ(LOCKCLEARNAMED(nb, 0), LOCKERR_NOTHELD);
    EXPECT_EQ(LOCKCLEARNAMED(na, 0), 0);
    EXPECT_EQ(LOCKSETNAMED(nb, name), 0);
    // Closing the handle releases the lock, and the handle then becomes invalid.
    EXPECT_EQ(LOCKCLOSENAMED(nb), 0);  // closing releases it
    EXPECT_EQ(LOCKCLOSENAMED(nb), LOCKERR_INVALID);
    EXPECT_EQ(LOCKSETNAMED(na2, name), 0);
    EXPECT_EQ(LOCKWATCHNAMED(na), LOCKERR_NOTIFYOFF);
    // A neighbouring handle, a handle with a changed bit, one without 0x1000, one past the range,
    // and all ones are each refused as invalid.
    for (uint32_t bad : {na + 1, na | 0x10u, na & ~0x1000u, na + 17, 0xFFFFFFFFu})
        EXPECT_EQ(LOCKSETNAMED(bad, name), LOCKERR_INVALID) << std::hex << bad;
    expect_consistent();
}

// The watcher's client has notification on. Clearing with 0 sends nothing, clearing with 1 sends
// one "changed" message, and clearing with -1 sends "gone" and ends the watch. wparam is always 0,
// and lparam carries the watching handle.
TEST_F(LockTest, NamedWatchSignals) {
    uint32_t a = client(logon("A"), true), b = client(logon("B"));
    uint32_t na = 0, nb = 0;
    ASSERT_EQ(LOCKOPENNAMED(a, "C:\\N.QXF", 3, &na), 0);
    ASSERT_EQ(LOCKOPENNAMED(b, "C:\\N.QXF", 3, &nb), 0);
    ASSERT_EQ(LOCKWATCHNAMED(na), 0);
    EXPECT_EQ(LOCKWATCHNAMED(na), LOCKERR_ALREADYWATCHING);
    qxlock::QueuedMessage m;
    auto poll_all = [&]() {
        EXPECT_EQ(LOCKPOLLCLIENT(a), 0);
        std::vector<std::pair<uint16_t, uint32_t>> got;
        while (qxlock::queue_take(win_, &m)) {
            EXPECT_EQ(m.wparam, 0);
            got.push_back({m.msg, static_cast<uint32_t>(m.lparam)});
        }
        return got;
    };
    using V = std::vector<std::pair<uint16_t, uint32_t>>;
    EXPECT_EQ(poll_all(), V{});
    ASSERT_EQ(LOCKSETNAMED(nb, nullptr), 0);
    ASSERT_EQ(LOCKCLEARNAMED(nb, 0), 0);  // no signal
    EXPECT_EQ(poll_all(), V{});
    ASSERT_EQ(LOCKSETNAMED(nb, nullptr), 0);
    ASSERT_EQ(LOCKCLEARNAMED(nb, 1), 0);
    EXPECT_EQ(poll_all(), (V{{LOCKMSGNAMEDCHANGED, na}}));
    EXPECT_EQ(poll_all(), V{});
    ASSERT_EQ(LOCKSETNAMED(nb, nullptr), 0);
    ASSERT_EQ(LOCKCLEARNAMED(nb, -1), 0);
    EXPECT_EQ(poll_all(), (V{{LOCKMSGNAMEDGONE, na}}));
    // Once "gone" has ended the watch, unwatching fails, but a fresh watch can be started and
    // stopped.
    EXPECT_EQ(LOCKUNWATCHNAMED(na), LOCKERR_NOTWATCHING);
    ASSERT_EQ(LOCKWATCHNAMED(na), 0);
    EXPECT_EQ(LOCKUNWATCHNAMED(na), 0);
    expect_consistent();
}

TEST_F(LockTest, FileAndRecordLocks) {
    uint32_t u = logon("ALICE");
    uint32_t a = client(u), a2 = client(u), b = client(logon("BOB"));
    uint32_t fa = 0, fa2 = 0, fb = 0, ra = 0, rb = 0;
    ASSERT_EQ(LOCKOPENFILE(a, "C:\\R.QXF", 1 | 2, &fa), 0);
    ASSERT_EQ(LOCKOPENFILE(a2, "C:\\R.QXF", 1 | 2, &fa2), 0);
    ASSERT_EQ(LOCKOPENFILE(b, "C:\\R.QXF", 1 | 2, &fb), 0);
    char name[LOCKNAMELEN];
    ASSERT_EQ(LOCKLOCKRECORD(fa, 7, name, &ra), 0);
    // The upper bits of a record-lock id are the file handle it was taken through.
    EXPECT_EQ(ra & ~0xFFFu, fa);
    // A record already held through this handle gives LOCKERR_ALREADYHELD. Through the same user's
    // other client it gives LOCKERR_HELDBYOTHER.
    EXPECT_EQ(LOCKLOCKRECORD(fa, 7, name, &ra), LOCKERR_ALREADYHELD);
    EXPECT_EQ(LOCKLOCKRECORD(fa2, 7, name, &rb), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("ALICE"));
    memset(name, 0, sizeof name);
    EXPECT_EQ(LOCKLOCKRECORD(fb, 7, name, &rb), LOCKERR_HELDBYOTHER);  // another user too
    EXPECT_EQ(name_of(name), padded("ALICE"));
    EXPECT_EQ(LOCKLOCKRECORD(fb, 8, name, &rb), 0);
    // The whole-file lock is refused while any client holds a record in the file, including the
    // caller.
    EXPECT_EQ(LOCKLOCKFILE(fa, name), LOCKERR_RECORDSLOCKED);
    // Marking a record requires holding its lock.
    EXPECT_EQ(LOCKMARKRECORD(fa, 8, 1), LOCKERR_NOTHELD);
    EXPECT_EQ(LOCKMARKRECORD(fb, 8, 1), 0);
    EXPECT_EQ(LOCKUNLOCKRECORD(ra, 0), 0);
    // An unlock removes the entry, so the same id is then invalid.
    EXPECT_EQ(LOCKUNLOCKRECORD(ra, 0), LOCKERR_INVALID);  // the entry is gone
    EXPECT_EQ(LOCKUNLOCKRECORD(rb, 0), 0);
    ASSERT_EQ(LOCKLOCKFILE(fb, name), 0);
    EXPECT_EQ(LOCKLOCKFILE(fb, name), LOCKERR_ALREADYHELD);
    EXPECT_EQ(LOCKLOCKFILE(fa, name), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(name_of(name), padded("BOB"));
    // Under its own whole-file lock a client cannot lock a record, and the buffer names itself.
    EXPECT_EQ(LOCKLOCKRECORD(fb, 9, name, &rb), LOCKERR_FILELOCKED);
    EXPECT_EQ(name_of(name), padded("BOB"));
    // With another client's whole-file lock no record can be locked.
    EXPECT_EQ(LOCKLOCKRECORD(fa, 9, name, &ra), LOCKERR_HELDBYOTHER);
    // Marking is allowed for the holder of the whole-file lock, even without a record lock.
    EXPECT_EQ(LOCKMARKRECORD(fb, 9, -1), 0);
    EXPECT_EQ(LOCKUNLOCKFILE(fa), LOCKERR_NOTHELD);
    EXPECT_EQ(LOCKUNLOCKFILE(fb), 0);
    EXPECT_EQ(LOCKUNLOCKFILE(fb), LOCKERR_NOTHELD);
    ASSERT_EQ(LOCKLOCKRECORD(fa, 3, name, &ra), 0);
    EXPECT_EQ(LOCKLOCKRECORD(fb, 3, name, &rb), LOCKERR_HELDBYOTHER);
    // Closing the file drops its record locks.
    EXPECT_EQ(LOCKCLOSEFILE(fa), 0);
    EXPECT_EQ(LOCKLOCKRECORD(fb, 3, name, &rb), 0);
    // Each altered or made-up id is rejected: a changed bit, neighbouring ids, all ones, zero, and
    // a high bit.
    for (uint32_t bad : {rb | 0x1000u, rb + 1, rb + 0x2000u, 0xFFFFFFFFu, 0u, rb | 0x20000000u})
        EXPECT_EQ(LOCKUNLOCKRECORD(bad, 0), LOCKERR_INVALID) << std::hex << bad;
    EXPECT_EQ(LOCKUNLOCKRECORD(rb, 0), 0);
    expect_consistent();
}

// Unlocking with 1 sends one LOCKMSGRECCHANGED whose lparam is the watch id, and a second poll
// finds nothing new. A -1 mark under the whole-file lock sends LOCKMSGRECDELETED and removes the
// watch entry.
TEST_F(LockTest, RecordWatchesHearOtherCopiesChanges) {
    uint32_t a = client(logon("A"), true), b = client(logon("B"));
    uint32_t fa = 0, fb = 0, wa = 0, rb = 0;
    ASSERT_EQ(LOCKOPENFILE(a, "C:\\R.QXF", 3, &fa), 0);
    ASSERT_EQ(LOCKOPENFILE(b, "C:\\R.QXF", 3, &fb), 0);
    ASSERT_EQ(LOCKWATCHRECORD(fa, 5, &wa), 0);
    EXPECT_EQ(LOCKWATCHRECORD(fa, 5, &wa), LOCKERR_ALREADYWATCHING);
    ASSERT_EQ(LOCKLOCKRECORD(fb, 5, nullptr, &rb), 0);
    ASSERT_EQ(LOCKUNLOCKRECORD(rb, 1), 0);
    qxlock::QueuedMessage m;
    ASSERT_EQ(LOCKPOLLCLIENT(a), 0);
    ASSERT_TRUE(qxlock::queue_take(win_, &m));
    EXPECT_EQ(m.msg, LOCKMSGRECCHANGED);
    EXPECT_EQ(static_cast<uint32_t>(m.lparam), wa);
    EXPECT_FALSE(qxlock::queue_take(win_, &m));
    ASSERT_EQ(LOCKPOLLCLIENT(a), 0);
    EXPECT_FALSE(qxlock::queue_take(win_, &m));
    // A mark under the whole-file lock reaches the watcher too.
    ASSERT_EQ(LOCKLOCKFILE(fb, nullptr), 0);
    ASSERT_EQ(LOCKMARKRECORD(fb, 5, -1), 0);
    ASSERT_EQ(LOCKPOLLCLIENT(a), 0);
    ASSERT_TRUE(qxlock::queue_take(win_, &m));
    EXPECT_EQ(m.msg, LOCKMSGRECDELETED);
    EXPECT_EQ(LOCKUNWATCHRECORD(wa), LOCKERR_INVALID);  // watching ended, the entry went
    ASSERT_EQ(LOCKWATCHRECORD(fa, 5, &wa), 0);
    EXPECT_EQ(LOCKUNWATCHRECORD(wa), 0);
    EXPECT_EQ(LOCKUNWATCHRECORD(wa), LOCKERR_INVALID);
    // With notification off, new record watches are refused.
    EXPECT_EQ(LOCKDISABLENOTIFY(a), 0);
    EXPECT_EQ(LOCKWATCHRECORD(fa, 5, &wa), LOCKERR_NOTIFYOFF);
    expect_consistent();
}

// Update mode shares between clients, but exclusive update needs no one else in update mode.
// Ending requires being in update mode, and closing a file ends its mode.
TEST_F(LockTest, UpdateModeAndChangeCount) {
    uint32_t a = client(logon("A")), b = client(logon("B"));
    uint32_t fa = 0, fb = 0;
    ASSERT_EQ(LOCKOPENFILE(a, "C:\\U.QXF", 3, &fa), 0);
    ASSERT_EQ(LOCKOPENFILE(b, "C:\\U.QXF", 3, &fb), 0);
    EXPECT_EQ(LOCKENDUPDATE(fa), LOCKERR_NOTHELD);
    EXPECT_EQ(LOCKBEGINUPDATE(fa), 0);
    EXPECT_EQ(LOCKBEGINUPDATE(fa), LOCKERR_ALREADYHELD);
    // A second client may begin ordinary update mode alongside the first.
    EXPECT_EQ(LOCKBEGINUPDATE(fb), 0);
    EXPECT_EQ(LOCKBEGINEXCLUPDATE(fa), LOCKERR_ALREADYHELD);
    EXPECT_EQ(LOCKENDUPDATE(fa), 0);
    EXPECT_EQ(LOCKENDUPDATE(fa), LOCKERR_NOTHELD);  // only the holder ends it
    EXPECT_EQ(LOCKBEGINEXCLUPDATE(fa), LOCKERR_ALREADYHELD);
    EXPECT_EQ(LOCKENDUPDATE(fb), 0);
    // Once both have ended, exclusive update is granted, and then any begin by the other client is
    // refused.
    EXPECT_EQ(LOCKBEGINEXCLUPDATE(fa), 0);
    EXPECT_EQ(LOCKBEGINUPDATE(fb), LOCKERR_ALREADYHELD);
    EXPECT_EQ(LOCKBEGINEXCLUPDATE(fb), LOCKERR_ALREADYHELD);
    // Closing the file ends its update mode.
    EXPECT_EQ(LOCKCLOSEFILE(fa), 0);
    EXPECT_EQ(LOCKBEGINEXCLUPDATE(fb), 0);
    EXPECT_EQ(LOCKENDUPDATE(fb), 0);

    uint32_t c1 = 0, c2 = 0, c3 = 0;
    // Reading with 0 leaves the count unchanged. Reading with 1 returns the incremented value, c1
    // + 1. An invalid handle writes 0 to the output.
    EXPECT_EQ(LOCKCHANGECOUNT(fb, 0, &c1), 0);
    EXPECT_EQ(LOCKCHANGECOUNT(fb, 0, &c2), 0);
    EXPECT_EQ(c1, c2);
    EXPECT_LT(c1, 7u * 8640000u);
    EXPECT_EQ(LOCKCHANGECOUNT(fb, 1, &c3), 0);
    EXPECT_EQ(c3, c1 + 1);
    EXPECT_EQ(LOCKCHANGECOUNT(fa, 1, &c3), LOCKERR_INVALID);
    EXPECT_EQ(c3, 0u);
    expect_consistent();
}

TEST_F(LockTest, BlocksGrowWithManyEntries) {
    uint32_t a = client(logon("A")), b = client(logon("B"));
    std::vector<uint32_t> files;
    // Forty files with 300 record locks spread over them: record r goes to files[r % 40].
    for (int i = 0; i < 40; i++) {
        uint32_t f = 0;
        std::string p = "C:\\F" + std::to_string(i) + ".QXF";
        ASSERT_EQ(LOCKOPENFILE(a, p.c_str(), 3, &f), 0) << i;
        files.push_back(f);
    }
    for (int r = 0; r < 300; r++) {
        uint32_t id = 0;
        ASSERT_EQ(LOCKLOCKRECORD(files[r % 40], r, nullptr, &id), 0) << r;
    }
    uint32_t fb = 0, rb = 0;
    ASSERT_EQ(LOCKOPENFILE(b, "C:\\F7.QXF", 3, &fb), 0);
    // 47 % 40 is 7, so record 47 is A's on F7 and refused to B. Record 48 went to F8, so it is
    // free on F7.
    EXPECT_EQ(LOCKLOCKRECORD(fb, 47, nullptr, &rb), LOCKERR_HELDBYOTHER);
    EXPECT_EQ(LOCKLOCKRECORD(fb, 48, nullptr, &rb), 0);
    expect_consistent();
    // Closing the client frees all 300 record locks at once, so B now gets record 47.
    EXPECT_EQ(LOCKCLOSECLIENT(a), 0);
    EXPECT_EQ(LOCKLOCKRECORD(fb, 47, nullptr, &rb), 0);
    expect_consistent();
}
