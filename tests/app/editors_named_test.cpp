// Named-file locks and saves between running copies: another copy's save is
// found by the stamp (also on a local drive under network locking, where no
// lock is taken), a held lock names its holder, replacing another file is
// asked and can be cancelled, and a save that fails part-way leaves the file
// as it was.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>

#include "editors_support.h"
#include "forked_copy.h"
#include "qx/lock.h"
#include "qx/appstate.h"
#include "shell/startup.h"
#include "shell_support.h"

using namespace edtest;
using namespace qx::interp;

namespace {

// What the other copy is asked to do.
enum : uint32_t { kLoad = 1, kSave = 2, kLock = 3, kQuit = 9 };

class EditorsLocks : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        qx::shell::install_ports();
        ASSERT_TRUE(qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL));
        qxplat::headless::message_box_log();
        g_run.program_running = 0;
    }
    void TearDown() override {
        if (copy) {
            copy->send(kQuit);
            copy->wait();
            copy.reset();
        }
        qx::editors::abandon_named_file_save();
        qxplat::headless::message_box_script({});
        ShellTest::TearDown();
    }
    std::string read(const std::string& name) { return slurp(dir() / name); }
    Caught load(const std::string& name) {
        return with_arguments("\"C:\\" + name + "\"", [] { PRGLOADFILE(PLF_NONEW); });
    }
    Caught save(const std::string& arguments) {
        return with_arguments(arguments, [] { qx::editors::save_current_program(); });
    }
    // Makes the file look written a minute ago.
    void backdate(const std::string& name) {
        const auto p = dir() / name;
        std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::minutes(1));
    }
    // Starts the other copy: logged on as OTHER, it loads, saves and locks
    // programs when asked and answers with the error number.
    void start_other_copy() {
        copy = std::make_unique<qxtest::Copy>([this](qxtest::Channel& ch) {
            uint32_t user = 0, client = 0;
            if (LOCKLOGON(0, 0, 0, 0, 0, "OTHER", &user) ||
                LOCKOPENCLIENT(user, qxlock::queue_create_window(), &client))
                ::_exit(3);
            FRAMECONTEXT->lock_client = client;
            for (;;) {
                const uint32_t order = ch.recv();
                uint32_t answer = 0;
                if (order == kLoad) answer = load("P.QXP").code;
                else if (order == kSave) answer = save("\"C:\\P\"").code;
                else if (order == kLock) answer = LOCKNAMEDFILE(&g_run.program->file, NFO_QUIET);
                else ::_exit(0);
                ch.send(answer);
            }
        });
    }
    uint32_t ask(uint32_t order) {
        copy->send(order);
        return copy->recv();
    }
    std::unique_ptr<qxtest::Copy> copy;
};

TEST_F(EditorsLocks, AnotherCopysSaveIsFoundByTheStamp) {
    write("P.QXP", "? \"mine\"\r\n");
    backdate("P.QXP");
    ASSERT_EQ(load("P.QXP").code, 0);
    start_other_copy();
    ASSERT_EQ(ask(kLoad), 0u);
    ASSERT_EQ(ask(kSave), 0u);
    const std::string theirs = read("P.QXP");
    const Caught c = save("");
    EXPECT_EQ(c.code, 141);
    EXPECT_EQ(c.text, "C:\\P.QXP");
    EXPECT_EQ(read("P.QXP"), theirs);
    EXPECT_FALSE(g_run.program->file.flags & NFL_HELD);
}

TEST_F(EditorsLocks, ALockHeldByAnotherCopyNamesItsHolder) {
    write("P.QXP", "? 1\r\n");
    ASSERT_EQ(load("P.QXP").code, 0);
    start_other_copy();
    ASSERT_EQ(ask(kLoad), 0u);
    ASSERT_EQ(ask(kLock), 0u);
    const Caught c = save("");
    EXPECT_EQ(c.code, 137);
    EXPECT_EQ(c.text, "OTHER");
    // The lock's name is the path without its extension; the kind is the extension's.
    NAMEDFILELOCK other{};
    std::strcpy(other.path, "C:\\P.QXQ");
    EXPECT_EQ(LOCKNAMEDFILE(&other, NFO_QUIET), 0);
    UNLOCKNAMEDFILE(&other);
}

TEST_F(EditorsLocks, ALocalDriveUnderNetworkLockingTakesNoLockButChecksTheStamp) {
    SHARINGMODE = SHARING_NETWORK;
    write("P.QXP", "? 1\r\n");
    backdate("P.QXP");
    ASSERT_EQ(load("P.QXP").code, 0);
    NAMEDFILELOCK& mine = g_run.program->file;
    EXPECT_TRUE(mine.flags & NFL_NOLOCK);
    EXPECT_EQ(LOCKNAMEDFILE(&mine, NFO_QUIET), 0);
    EXPECT_FALSE(mine.flags & NFL_HELD);
    start_other_copy();
    ASSERT_EQ(ask(kLoad), 0u);
    ASSERT_EQ(ask(kLock), 0u);  // nobody holds a lock on a local file
    ASSERT_EQ(ask(kSave), 0u);
    EXPECT_EQ(save("").code, 141);
}

TEST_F(EditorsLocks, ReplacingAnotherFileIsAskedAndCancelKeepsNameAndLock) {
    write("P.QXP", "? 1\r\n");
    write("Q.QXP", "? \"other\"\r\n");
    ASSERT_EQ(load("P.QXP").code, 0);
    NAMEDFILELOCK& mine = g_run.program->file;
    ASSERT_EQ(LOCKNAMEDFILE(&mine, 0), 0);
    ASSERT_TRUE(mine.flags & NFL_HELD);
    qxplat::headless::message_box_script({qxplat::IDCANCEL});
    EXPECT_EQ(save("\"C:\\Q\"").code, 11 | ERR_SILENT);
    auto asked = qxplat::headless::message_box_log();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Replace existing Q.QXP"), std::string::npos) << asked[0];
    EXPECT_STREQ(mine.path, "C:\\P.QXP");
    EXPECT_TRUE(mine.flags & NFL_HELD);
    EXPECT_EQ(read("Q.QXP"), "? \"other\"\r\n");
    qxplat::headless::message_box_script({qxplat::IDOK});
    EXPECT_EQ(save("\"C:\\Q\"").code, 0);
    EXPECT_STREQ(g_run.program->file.path, "C:\\Q.QXP");
    EXPECT_EQ(read("Q.QXP"), "? 1\r\n\r\n");
    EXPECT_EQ(g_run.program->file.flags & NFL_HELD, 0);
    // The old file's lock went with its name: another record takes it at once.
    NAMEDFILELOCK old{};
    std::strcpy(old.path, "C:\\P.QXP");
    EXPECT_EQ(LOCKNAMEDFILE(&old, NFO_QUIET), 0);
    UNLOCKNAMEDFILE(&old);
}

TEST_F(EditorsLocks, ASaveFailingPartWayLeavesTheFileAsItWas) {
    std::string body;
    for (int i = 0; i < 200; ++i) body += "? \"line " + std::to_string(i) + "\"\r\n";
    write("P.QXP", body);
    const auto before = std::filesystem::directory_iterator(dir());
    const size_t files = std::distance(before, std::filesystem::directory_iterator());
    qxtest::Copy child([&](qxtest::Channel& ch) {
        ::signal(SIGXFSZ, SIG_IGN);
        if (load("P.QXP").code) ::_exit(2);
        rlimit limit{rlim_t(1000), rlim_t(1000)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Caught c = save("");
        ch.send(c.code);
        ch.send(c.text == "C:\\P.QXP");
        ch.send(std::strcmp(g_run.program->file.path, "C:\\P.QXP") == 0);
        ::_exit(0);
    });
    const uint32_t code = child.recv();
    EXPECT_TRUE(code == 153 || code == 65) << code;
    EXPECT_EQ(child.recv(), 1u);
    EXPECT_EQ(child.recv(), 1u);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(read("P.QXP"), body);
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(dir()), std::filesystem::directory_iterator())),
              files);  // no temporary file is left
}

}  // namespace
