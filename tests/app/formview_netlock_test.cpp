// The log-on to the lock manager: the manager's kind and version, the
// control directory, the log-on's answers and the log-off.
#include <cstring>
#include <string>

#include "records/files/netlock.h"
#include "formview_support.h"
#include "qx/settings.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

// A lock manager that answers as the test says and counts its calls.
struct FakeManager {
    // Kind 2 with version 0x020C is what the version test accepts, so by default the log-on gets
    // past that check.
    uint16_t kind = 2, version = 0x020C;
    // check is the answer to the control-directory check, and create is the answer to making the
    // control file.
    uint16_t check = 0;
    uint16_t create = 0;
    std::vector<uint16_t> logons;  // answers in turn; then 0
    int logon_calls = 0, creates = 0, logoffs = 0, closes = 0, enables = 0, disables = 0;
    std::string name, path;
};
// The lambdas in kFake can't capture, so they reach the fake's state through this global, which
// SetUp resets before each test.
FakeManager g_fake;

const qx::records::LockManagerCalls kFake{
    [](uint16_t* k, uint16_t* v) -> uint16_t {
        *k = g_fake.kind;
        *v = g_fake.version;
        return 0;
    },
    [](const char* p) -> uint16_t {
        g_fake.path = p;
        return g_fake.check;
    },
    [](const char*) -> uint16_t {
        ++g_fake.creates;
        return g_fake.create;
    },
    [](uint16_t, const char* n, uint32_t* user) -> uint16_t {
        g_fake.name = n;
        const size_t i = size_t(g_fake.logon_calls++);
        *user = 77;
        return i < g_fake.logons.size() ? g_fake.logons[i] : 0;
    },
    [](uint32_t) -> uint16_t {
        ++g_fake.logoffs;
        return 0;
    },
    [](uint32_t, LOCKHWND, uint32_t* client) -> uint16_t {
        *client = 5;
        return 0;
    },
    [](uint32_t) -> uint16_t {
        ++g_fake.closes;
        return 0;
    },
    [](uint32_t) -> uint16_t {
        ++g_fake.enables;
        return 0;
    },
    [](uint32_t) -> uint16_t {
        ++g_fake.disables;
        return 0;
    },
};

class NetLock : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        // Ends any log-on left from before, so the fake is installed over a logged-off state.
        ASSERT_EQ(NETLOCKTERM(), 0);
        g_fake = FakeManager{};
        qx::records::set_lock_manager_calls(&kFake);
    }
    void TearDown() override {
        // Logs off before the fake is removed, so the log-off still reaches the fake.
        NETLOCKTERM();
        qx::records::set_lock_manager_calls(nullptr);
        FileLayerTest::TearDown();
    }
    // NETLOCKINIT under a trap: a raised error and its text, or the result.
    Caught init(const char* directory = "") {
        uint16_t result = 0;
        Caught c = caught([&] { result = NETLOCKINIT(directory, 2); });
        // When nothing was raised, NETLOCKINIT's own result becomes the code, so each test checks
        // a single number.
        if (!c.code) c.code = result;
        return c;
    }
};

TEST_F(NetLock, AManagerBelowVersion212IsRefusedNamingItsLibrary) {
    struct Case {
        uint16_t sharing, kind, version, code;
    } cases[] = {
        {SHARING_LOCAL, 2, 0x020B, 169}, {SHARING_LOCAL, 2, 0x010C, 169}, {SHARING_LOCAL, 2, 0x020C, 0},
        {SHARING_NETWORK, 2, 0x020C, 0}, {SHARING_SINGLE, 1, 0x020C, 169}, {SHARING_SINGLE, 3, 0x0310, 169},
        {SHARING_SINGLE, 2, 0x0310, 0},
    };
    // SHARINGMODE is global, so it is kept and restored around the cases.
    const uint16_t kept = SHARINGMODE;
    for (const Case& k : cases) {
        SHARINGMODE = k.sharing;
        g_fake.kind = k.kind;
        g_fake.version = k.version;
        const Caught c = init();
        EXPECT_EQ(c.code, k.code) << k.sharing << " " << k.kind << " " << std::hex << k.version;
        // Kinds 1 and 3 are refused whatever the version, and kind 2 is refused at 0x020B and
        // 0x010C. Each refusal raises 169 with the library's name as text.
        if (k.code == 169) EXPECT_EQ(c.text, "QXLOCK30.DLL");
        EXPECT_EQ(qx::records::logged_on(), k.code == 0);
        // Ends the log-on between cases, so each case starts logged off.
        NETLOCKTERM();
    }
    SHARINGMODE = kept;
}

TEST_F(NetLock, TheLogOnsAnswersBecomeTheProgramsMessages) {
    struct Case {
        std::vector<uint16_t> answers;
        uint16_t create;
        uint16_t code;
        int creates;
    } cases[] = {
        {{5}, 0, 134, 0},      // no file sharing
        {{41}, 0, 172, 0},     // any other refusal
        {{23, 0}, 0, 0, 1},    // no control file: made, then the log-on again
        {{23, 5}, 0, 134, 1},  // made, and the second log-on refused
        {{23}, 1, 138, 1},     // the control file can't be made
    };
    for (const Case& k : cases) {
        g_fake.logons = k.answers;
        g_fake.logon_calls = 0;
        g_fake.creates = 0;
        g_fake.create = k.create;
        const Caught c = init("NETDIR");
        EXPECT_EQ(c.code, k.code) << k.answers[0];
        EXPECT_EQ(g_fake.creates, k.creates) << k.answers[0];
        // The control file is NETDIR\QUAXEL.NET when the directory given is NETDIR.
        if (k.code == 138) EXPECT_EQ(c.text, "NETDIR\\QUAXEL.NET");
        EXPECT_EQ(qx::records::logged_on(), k.code == 0);
        NETLOCKTERM();
    }
}

TEST_F(NetLock, TheDirectoryComesFromTheSwitchOrTheSetting) {
    ASSERT_EQ(init("x:\\net, more").code, 0);
    // The switch text is cut at the comma, upper-cased, and QUAXEL is added: "x:\net, more"
    // becomes "X:\NET\QUAXEL".
    EXPECT_EQ(g_fake.path, "X:\\NET\\QUAXEL");
    NETLOCKTERM();
    WRITEPROFS(QXSEC_MAIN, 1623, "c:\\shared\\");
    // With no directory given, setting 1623 is used, and its trailing backslash is not doubled:
    // "c:\shared\" becomes "C:\SHARED\QUAXEL".
    ASSERT_EQ(init().code, 0);
    EXPECT_EQ(g_fake.path, "C:\\SHARED\\QUAXEL");
}

TEST_F(NetLock, NoControlFileAsksWhetherToMakeOne) {
    // A nonzero check answer makes the directory check fail, so the user is asked. With Yes the
    // log-on still succeeds, and the question names "Q:QUAXEL.NET" with no backslash after the
    // bare drive.
    g_fake.check = 1;
    qxplat::headless::message_box_script({qxplat::IDYES});
    ASSERT_EQ(init("Q:").code, 0);
    const std::vector<std::string> log = qxplat::headless::message_box_log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Q:QUAXEL.NET"), std::string::npos) << log.back();
    EXPECT_NE(log.back().find("Create new network control file?"), std::string::npos) << log.back();
    NETLOCKTERM();
    // No: the directory can't be asked for from this manager, so nothing is there.
    qxplat::headless::message_box_script({qxplat::IDNO});
    EXPECT_EQ(init("Q:").code, 170);
    EXPECT_FALSE(qx::records::logged_on());
    // A directory the manager refuses is reported and ends the log-on.
    g_fake.check = 9;
    EXPECT_EQ(init("Q:").code, 171);
}

TEST_F(NetLock, TheEndClosesTheFramesClientThenLogsOff) {
    const uint16_t kept = SHARINGMODE;
    SHARINGMODE = SHARING_LOCAL;
    ASSERT_EQ(init().code, 0);
    // The log-on enables the manager once, keeps user 77 from the fake and sets WCR_LOCKCLIENT.
    // Ending it disables, closes and logs off once each and clears the flag.
    EXPECT_EQ(g_fake.enables, 1);
    EXPECT_EQ(qx::records::lock_user(), 77u);
    EXPECT_TRUE(FRAMECONTEXT->reserved[0] & WCR_LOCKCLIENT);
    EXPECT_EQ(NETLOCKTERM(), 0);
    EXPECT_EQ(g_fake.disables, 1);
    EXPECT_EQ(g_fake.closes, 1);
    EXPECT_EQ(g_fake.logoffs, 1);
    EXPECT_FALSE(FRAMECONTEXT->reserved[0] & WCR_LOCKCLIENT);
    EXPECT_FALSE(qx::records::logged_on());
    SHARINGMODE = kept;
}

TEST_F(NetLock, TheUserNameCarriesTheCopysNumberAfterTheFirst) {
    std::strcpy(USERNAME, "ALICE");
    const uint16_t kept = INSTANCENUMBER;
    INSTANCENUMBER = 0;
    ASSERT_EQ(init().code, 0);
    EXPECT_EQ(g_fake.name, "ALICE");
    NETLOCKTERM();
    INSTANCENUMBER = 1;
    ASSERT_EQ(init().code, 0);
    // The first copy (INSTANCENUMBER 0) logs on with the bare name. Instance 1 adds ":" and the
    // instance number plus one.
    EXPECT_EQ(g_fake.name, "ALICE:2");
    EXPECT_STREQ(qx::records::lock_logon_name(), "ALICE:2");
    INSTANCENUMBER = kept;
}

}  // namespace
