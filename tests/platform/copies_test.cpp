// The registry of running copies, the system's version, free memory and the
// size of the message queue.
#include <sys/stat.h>

#include <cstdlib>

#include "forked_copy.h"
#include "qxplat/headless.h"
#include "qxplat/kernel.h"
#include "qxplat/user.h"
#include "testsupport.h"

using namespace qxplat;

namespace {

class Copies : public qxtest::TempDirTest {
protected:
    // Points QX_RUNTIME_DIR at a run folder inside the test's temporary directory, so
    // registrations stay apart from any other runtime folder.
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("QX_RUNTIME_DIR", (dir() / "run").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QX_RUNTIME_DIR");
        TempDirTest::TearDown();
    }
};

TEST_F(Copies, TheFolderIsTheUsersAlone) {
    std::string d = runtime_dir();
    ASSERT_FALSE(d.empty());
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    // The folder runtime_dir returns has owner-only mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(d.c_str(), 0755);
    // Once others may read the folder, runtime_dir returns empty, and registration and lookup both
    // fail.
    EXPECT_EQ(runtime_dir(), "");
    EXPECT_FALSE(register_running_copy("X", 0));
    EXPECT_FALSE(previous_running_copy(nullptr));
}

TEST_F(Copies, ALaterCopyFindsTheLastRegisteredLiveCopy) {
    EXPECT_FALSE(previous_running_copy(nullptr));
    // Each child registers, signals the parent, then blocks in recv so it stays alive until
    // killed.
    qxtest::Copy first([](qxtest::Channel& ch) {
        register_running_copy("ALICE", 0);
        ch.send(1);
        ch.recv();
    });
    ASSERT_EQ(first.recv(), 1u);
    qxtest::Copy second([](qxtest::Channel& ch) {
        register_running_copy("ALICE", 1);
        ch.send(1);
        ch.recv();
    });
    ASSERT_EQ(second.recv(), 1u);
    RunningCopy prev;
    ASSERT_TRUE(previous_running_copy(&prev));
    // Of two live copies, the later one, instance 1, is found.
    EXPECT_EQ(prev.instance, 1);
    EXPECT_EQ(prev.user, "ALICE");
    // This copy's own entry is never its predecessor.
    register_running_copy("SELF", 7);
    ASSERT_TRUE(previous_running_copy(&prev));
    EXPECT_EQ(prev.instance, 1);
    unregister_running_copy();
    // A copy that ended is forgotten.
    second.kill9();
    ASSERT_TRUE(previous_running_copy(&prev));
    EXPECT_EQ(prev.instance, 0);
    first.kill9();
    EXPECT_FALSE(previous_running_copy(&prev));
    // Entries of dead copies are removed, leaving the copies folder empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir() / "run" / "copies"));
}

TEST(Kernel, VersionIsWindows310OnDos622) {
    uint32_t v = GetVersion();
    // The low two bytes give Windows 3.10; the top word gives DOS 6.22, major version in the
    // highest byte.
    EXPECT_EQ(v & 0xFF, 3u);
    EXPECT_EQ((v >> 8) & 0xFF, 10u);
    EXPECT_EQ(v >> 24, 6u);
    EXPECT_EQ((v >> 16) & 0xFF, 22u);
    EXPECT_GT(GetFreeSpace(0), 0u);
}

TEST(Kernel, TheMessageQueueHoldsWhatItWasGiven) {
    headless::reset();
    EXPECT_FALSE(SetMessageQueue(0));
    // Sizes of 0 and above kMaxQueueSize are refused.
    EXPECT_FALSE(SetMessageQueue(kMaxQueueSize + 1));
    ASSERT_TRUE(SetMessageQueue(3));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PostMessage(nullptr, WM_USER, i, 0));
    // The fourth post fails because the queue holds three.
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 3, 0));
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // Removing one message frees one place.
    EXPECT_TRUE(PostMessage(nullptr, WM_USER, 4, 0));
    // Input is not counted against the room.
    headless::char_at(headless::time_now(), 'a');
    // Messages 1, 2 and 4 fill the three places, so this post fails even though the keystroke is
    // queued apart.
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 5, 0));
    headless::reset();
    // After reset the queue takes at least 200 posts.
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(PostMessage(nullptr, WM_USER, i, 0));
    headless::reset();
}

}  // namespace
