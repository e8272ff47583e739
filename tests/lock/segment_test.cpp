// The shared segment: its name, and what a damaged or foreign one gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "lock_support.h"
#include "tables.h"

using locktest::Channel;
using locktest::Copy;
using locktest::LockTest;

// A name starting with a slash is used as given. Any other name gets a slash in front. With no
// variable set the default is built from the effective user id. A name with a further slash cannot
// be created, so logon reports LOCKERR_NOMEMORY.
TEST_F(LockTest, SegmentNames) {
    EXPECT_EQ(qxlock::segment_name(), seg_);
    ::setenv("QX_LOCK_SEGMENT", "plain-name", 1);
    EXPECT_EQ(qxlock::segment_name(), "/plain-name");
    ::unsetenv("QX_LOCK_SEGMENT");
    EXPECT_EQ(qxlock::segment_name(), "/qxlock30-" + std::to_string(::geteuid()));
    ::setenv("QX_LOCK_SEGMENT", "/a/b", 1);
    uint32_t u = 0;
    EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "X", &u), LOCKERR_NOMEMORY);
    ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
    EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "X", &u), 0);
    // The segment the logon created must be readable and writable by its owner only.
    struct stat st;
    int fd = shm_open(seg_.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fd);
}

namespace {

// A segment file made by hand: mode, size and 64 bytes of junk.
void make_segment(const std::string& name, mode_t mode, off_t size) {
    // O_EXCL makes the ASSERT fail if a segment of that name is already left over. The junk is
    // written at offset 0 only when the file is larger than the junk.
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    ASSERT_EQ(fchmod(fd, mode), 0);
    if (size > 64) {
        std::vector<char> junk(64, 'J');
        ASSERT_EQ(write(fd, junk.data(), junk.size()), 64);
    }
    close(fd);
}

bool segment_exists(const std::string& name) {
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace

// A leftover segment with the wrong mode is never taken over. One of the right mode but the wrong
// size or a junk header is replaced, but only once no process uses it.
TEST_F(LockTest, ForeignSegmentsAreRefusedWhileUsedAndReplacedWhenLeft) {
    struct Case {
        mode_t mode;
        off_t size;
        bool replaced;  // when no copy has it mapped
    } cases[] = {{0644, static_cast<off_t>(qxlock::kTotalSize), false},
                 {0600, 4096, true},
                 {0600, static_cast<off_t>(qxlock::kTotalSize), true}};
    for (const Case& k : cases) {
        std::string name = seg_ + "-f" + std::to_string(k.mode) + "-" + std::to_string(k.size);
        make_segment(name, k.mode, k.size);
        // Another copy (of an older layout, say) has it mapped: refused.
        Copy user([&](Channel& ch) {
            int fd = shm_open(name.c_str(), O_RDWR, 0);
            struct flock fl {};
            fl.l_type = F_RDLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = 1;
            fl.l_len = 1;
            // Sends 0 only if both the open and the lock succeeded.
            ch.send(fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
            ch.recv();
        });
        ASSERT_EQ(user.recv(), 0u);
        ::setenv("QX_LOCK_SEGMENT", name.c_str(), 1);
        uint32_t u = 0;
        EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "X", &u), LOCKERR_NOMEMORY) << name;
        user.send(0);
        // The child's fcntl lock goes when the child ends, so the next logon finds the segment
        // unused.
        user.wait();
        // Nobody has it: a leftover that cannot serve is replaced.
        EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "X", &u), k.replaced ? 0 : LOCKERR_NOMEMORY) << name;
        qxlock::remove_segment(name);
    }
    ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
}

TEST_F(LockTest, TheLastCopyToLeaveRemovesTheSegment) {
    const std::string name = seg_ + "-leave";
    ::setenv("QX_LOCK_SEGMENT", name.c_str(), 1);
    LOCKHWND win = win_;
    auto copy = [&](bool logs_off) {
        return std::make_unique<Copy>([&, logs_off](Channel& ch) {
            uint32_t u = 0, c = 0, f = 0;
            // The results are OR-ed, so a nonzero value means some step failed. C:\A.QXF is opened
            // exclusively, so a second copy's open reports LOCKERR_EXCLUSIVE.
            uint32_t r = LOCKLOGON(0, 0, 0, 0, 0, "COPY", &u) | LOCKOPENCLIENT(u, win, &c) |
                         LOCKOPENFILE(c, "C:\\A.QXF", 1 | 4, &f);
            ch.send(r);
            // Command 1 makes the copy leave the segment, logging off first when asked to, and
            // confirm with 0. Afterwards the copy only waits until it is killed.
            if (ch.recv() == 1) {
                if (logs_off) LOCKLOGOFF(u);
                qxlock::leave_segment();
                ch.send(0);
            }
            for (;;) ch.recv();
        });
    };
    auto first = copy(true);
    ASSERT_EQ(first->recv(), 0u);
    auto second = copy(false);
    // The second copy's refusal shows that both copies attached to the same segment.
    EXPECT_EQ(second->recv(), static_cast<uint32_t>(LOCKERR_EXCLUSIVE));
    ASSERT_TRUE(segment_exists(name));
    // The second leaves while the first still has it.
    second->send(1);
    EXPECT_EQ(second->recv(), 0u);
    // The second copy has left, but the first is still attached, so the segment must survive.
    second->kill9();
    EXPECT_TRUE(segment_exists(name));
    // The first leaves last.
    first->send(1);
    EXPECT_EQ(first->recv(), 0u);
    // The last copy to leave removes the segment by name.
    first->kill9();
    EXPECT_FALSE(segment_exists(name));

    // A copy that ends without leaving leaves the segment behind; the next
    // start takes it over with the dead copy's locks freed, and removes it
    // when it leaves.
    auto killed = copy(false);
    ASSERT_EQ(killed->recv(), 0u);
    killed->kill9();
    EXPECT_TRUE(segment_exists(name));
    auto next = copy(false);
    EXPECT_EQ(next->recv(), 0u);
    next->send(1);
    EXPECT_EQ(next->recv(), 0u);
    next->kill9();
    EXPECT_FALSE(segment_exists(name));
    ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
}

// Random damage to the tables never makes a call read or write outside the
// segment; every call still answers with a number.
TEST_F(LockTest, DamagedTablesAreNotFollowed) {
    // Twelve seeds each get a fresh segment filled with opens, record locks, a named lock and a
    // watch. Forty random bytes are overwritten in the region from the user table to 16384 bytes
    // past kArenaOffset. Results are not checked afterwards: the calls only have to run without
    // crashing.
    for (unsigned seed = 1; seed <= 12; seed++) {
        std::string name = seg_ + "-d" + std::to_string(seed);
        ::setenv("QX_LOCK_SEGMENT", name.c_str(), 1);
        uint32_t u = logon("A"), c = client(u, true), c2 = client(logon("B"), true);
        uint32_t f = 0, f2 = 0, n = 0, r = 0, w = 0;
        ASSERT_EQ(LOCKOPENFILE(c, "C:\\D.QXF", 3, &f), 0);
        ASSERT_EQ(LOCKOPENFILE(c2, "C:\\D.QXF", 3, &f2), 0);
        ASSERT_EQ(LOCKOPENNAMED(c, "C:\\E.QXF", 2, &n), 0);
        for (int i = 0; i < 30; i++) ASSERT_EQ(LOCKLOCKRECORD(f, i, nullptr, &r), 0);
        ASSERT_EQ(LOCKWATCHRECORD(f2, 3, &w), 0);

        int fd = shm_open(name.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        void* p = mmap(nullptr, qxlock::kTotalSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The descriptor can be closed at once, because the mapping stays valid without it.
        close(fd);
        ASSERT_NE(p, MAP_FAILED);
        auto* bytes = static_cast<unsigned char*>(p);
        std::mt19937 rng(seed);
        size_t from = offsetof(qxlock::Segment, users);
        size_t to = qxlock::kArenaOffset + 16384;
        for (int i = 0; i < 40; i++) bytes[from + rng() % (to - from)] = static_cast<unsigned char>(rng());
        munmap(p, qxlock::kTotalSize);

        char who[LOCKNAMELEN];
        for (int i = 0; i < 30; i++) {
            LOCKLOCKRECORD(f, 100 + i, who, &r);
            LOCKLOCKRECORD(f2, i, who, &r);
            LOCKUNLOCKRECORD(r, 1);
            LOCKPOLLCLIENT(c2);
            LOCKSETNAMED(n, who);
            LOCKCLEARNAMED(n, -1);
            LOCKWHOOPEN(c2, "C:\\D.QXF", who);
            LOCKBEGINUPDATE(f);
            LOCKENDUPDATE(f);
        }
        uint32_t extra = 0;
        LOCKOPENFILE(c2, "C:\\OTHER.QXF", 3, &extra);
        // The check's verdict is ignored on damaged tables. It runs only so that the checker, too,
        // copes with the damage.
        std::string fault;
        qxlock::check_tables(&fault);
        LOCKCLOSECLIENT(c);
        LOCKLOGOFF(u);
        // Each seed's segment is removed, and the window queue is drained, so nothing carries into
        // the next seed.
        qxlock::remove_segment(name);
        qxlock::QueuedMessage m;
        while (qxlock::queue_take(win_, &m)) {
        }
    }
    ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
}
