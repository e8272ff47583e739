// Named locks of query files: when a lock is needed, another running copy
// holding it, a file changed since it was read, and the kinds by extension.
#include <chrono>

#include "forked_copy.h"
#include "query_record.h"
#include "qx/lock.h"
#include "qx/util_dos.h"

namespace {

using qtest::QueryRecordTest;

class NamedLocks : public QueryRecordTest {
protected:
    // Clears the remote-drive variables, then resets the drive layer and maps drive 3 back to the
    // test folder. This undoes map_remote_drive for the tests that follow.
    void TearDown() override {
        ::unsetenv("QX_DRIVE_E");
        ::unsetenv("QX_REMOTE_DRIVES");
        qxplat::dos_reset();
        qxplat::dos_map_drive(3, dir().c_str());
        QueryRecordTest::TearDown();
    }
    // Drive E: is the test's folder seen as a network drive.
    void map_remote_drive() {
        ::setenv("QX_DRIVE_E", dir().c_str(), 1);
        ::setenv("QX_REMOTE_DRIVES", "E", 1);
        // The drive table is reset after the variables are set, and drive 3 is then mapped again
        // as in TearDown.
        qxplat::dos_reset();
        ASSERT_EQ(qxplat::dos_map_drive(3, dir().c_str()), 0);
    }
    void write_query(const std::string& name) {
        // A minimal query on CUST with title T and column Name, in the line format that QueryFiles
        // checks.
        std::ofstream(dir() / name, std::ios::binary) << "QX\r\nCUST\r\n\r\n  \r\nT\r\nName\r\n\r\n\r\n\r\n";
    }
    // Moves the file's time some seconds on.
    void touch_later(const char* name, int seconds) {
        const auto path = dir() / name;
        // Adds the given seconds to the file's current write time, so successive calls add up.
        std::filesystem::last_write_time(
            path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
    }
};

TEST_F(NamedLocks, WhenALockIsNeeded) {
    map_remote_drive();
    write_query("Q.QXQ");
    const struct {
        uint16_t mode;
        const char* drive;
        bool needed;
    } cases[] = {
        {0, "D", false}, {0, "E", false}, {1, "D", false}, {1, "E", true},
        {2, "D", true},  {3, "E", true},  {10, "D", true},
    };
    for (const auto& c : cases) {
        sharing = c.mode;
        QUERYRECORD* q = make_query();
        ASSERT_EQ(QRYLOADQUERY(q, (std::string(c.drive) + ":\\Q").c_str()), 0);
        // The whole flags word is compared: a lock that is needed leaves it at exactly 0 after
        // loading, and one that is not needed leaves only NFL_NOLOCK.
        EXPECT_EQ(q->file.flags, c.needed ? 0 : NFL_NOLOCK) << c.mode << c.drive;
        // When no lock is needed the call still returns 0, but nothing is held.
        EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 0);
        EXPECT_EQ(q->file.flags & NFL_HELD, c.needed ? NFL_HELD : 0) << c.mode << c.drive;
        EXPECT_EQ(q->file.write_locked, c.needed ? 1 : 0);
        EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 0);  // held already: nothing more
        EXPECT_EQ(QRYUNLOCK(q), 0);
        EXPECT_EQ(q->file.flags & NFL_HELD, 0);
        EXPECT_EQ(q->file.write_locked, 0);
        // Unlocking also clears QO_FILE.
        EXPECT_EQ(q->options & QO_FILE, 0);
    }
}

TEST_F(NamedLocks, AnotherCopyHoldsTheLock) {
    sharing = 2;
    write_query("Q.QXQ");
    QUERYRECORD* q = make_query();
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\Q"), 0);
    // The forked copy logs on as COPY2 and takes the named lock on D:\Q. If any step fails it
    // exits with 1, which makes wait report nonzero.
    qxtest::Copy copy([&](qxtest::Channel& ch) {
        uint32_t user = 0, client = 0, id = 0;
        const LOCKHWND window = qxlock::queue_create_window();
        char name[LOCKNAMELEN + 1] = {};
        if (LOCKLOGON(0, 0, 0, 0, 0, "COPY2", &user) || LOCKOPENCLIENT(user, window, &client) ||
            LOCKOPENNAMED(client, "D:\\Q", NFK_QUERY, &id) || LOCKSETNAMED(id, name))
            ::_exit(1);
        ch.send(1);
        // Waits for the parent before releasing, so the parent can try the lock while the copy
        // still holds it.
        ch.recv();
        LOCKCLOSENAMED(id);
        ch.send(2);
        ch.recv();
        LOCKCLOSECLIENT(client);
        LOCKLOGOFF(user);
    });
    ASSERT_EQ(copy.recv(), 1u);
    // The lock is refused with 137, and lock_user names the copy holding it.
    EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 137);
    EXPECT_STREQ(lock_user, "COPY2");
    EXPECT_EQ(q->file.flags & NFL_HELD, 0);
    copy.send(0);
    ASSERT_EQ(copy.recv(), 2u);
    // Once the copy has closed its named lock, the same call succeeds and the lock is held.
    EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 0);
    EXPECT_EQ(q->file.flags & NFL_HELD, NFL_HELD);
    copy.send(0);
    EXPECT_EQ(copy.wait(), 0);
}

TEST_F(NamedLocks, FileChangedSinceItWasRead) {
    sharing = 2;
    write_query("Q.QXQ");
    QUERYRECORD* q = make_query();
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\Q"), 0);
    // Two seconds after loading, the lock is still taken.
    touch_later("Q.QXQ", 2);  // within the stamp's tolerance
    EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 0);
    // The lock is released, so the next call is not skipped as already held.
    UNLOCKNAMEDFILE(&q->file);
    // Four more seconds make six since loading, which is past the tolerance. Both locking and
    // saving fail with 141.
    touch_later("Q.QXQ", 4);
    EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 141);
    EXPECT_EQ(q->file.flags & NFL_HELD, 0);
    EXPECT_EQ(QRYSAVEQUERY(q, "D:\\Q"), 141);

    std::filesystem::remove(dir() / "Q.QXQ");
    // A file that has been removed gives 52, and nothing is held.
    EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 52);
    EXPECT_EQ(q->file.flags & NFL_HELD, 0);
}

// Two seconds on across a minute's end is still within the tolerance.
TEST_F(NamedLocks, StampToleranceAcrossAMinute) {
    sharing = 2;
    write_query("Q.QXQ");
    const auto path = dir() / "Q.QXQ";
    // 58 seconds past a minute. Adding two seconds carries the time into the next minute.
    const auto base = std::chrono::file_clock::from_sys(
        std::chrono::sys_days{std::chrono::year(2026) / 3 / 4} + std::chrono::hours(10) + std::chrono::minutes(59) +
        std::chrono::seconds(58));
    std::filesystem::last_write_time(path, base);
    QUERYRECORD* q = make_query();
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\Q"), 0);
    touch_later("Q.QXQ", 2);
    EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 0);
    UNLOCKNAMEDFILE(&q->file);
}

TEST_F(NamedLocks, LockFailuresOfTheManager) {
    sharing = 2;
    write_query("Q.QXQ");
    QUERYRECORD* q = make_query();
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\Q"), 0);
    // A client id that this test never opened, so the lock manager fails with 175 and sets
    // dos_error.
    uint32_t no_client = 0x7FFFFFF0u;
    host.lock_client = &no_client;
    EXPECT_EQ(QRYLOCKQFILE(&q->file, 0, &host), 175);
    EXPECT_NE(dos_error, 0);
    EXPECT_EQ(q->file.flags & NFL_HELD, 0);
}

TEST_F(NamedLocks, KindsByExtension) {
    const struct {
        const char* name;
        uint16_t kind;
    } cases[] = {
        {"D:\\A.QXQ", 1}, {"a.qxu", 2}, {"A.QXV", 3}, {"A.QXT", 4}, {"A.QXP", 5}, {"A.QXK", 6},
        {"A.QXL", 7},     {"A.QXF", 8}, {".QXQ", 8},  {"A.TXT", 8}, {"", 8},      {"AQXQ", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(namedfile_kind(c.name), c.kind) << c.name;
}

}  // namespace
