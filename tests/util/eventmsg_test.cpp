// The event message block between two running copies: a receiving copy
// listens with a window that answers each event as its value asks.
#include "qx/util_event.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "forked_copy.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/ipc.h"
#include "qxplat/user.h"
#include "testsupport.h"

namespace {

using namespace qxplat;

// What the receiver does with an event, by its value.
enum : uint16_t {
    kEcho = 1,         // answers 0, the texts in upper case
    kAnswerFive = 2,   // answers 5 and changes number 1
    kShortTwo = 3,     // number 2 becomes the 16-bit integer 7
    kTextThree = 4,    // number 3 becomes a text
    kFarText = 5,      // text 1's offset leaves the block
    kLongText = 6,     // text 2 claims 300 characters
    kCount = 7,        // number 1 becomes the count of events received so far
};
// Posted by TearDown to end the receiver's message loop.
constexpr UINT kQuit = WM_USER + 1;

// Counts QXEVENT_MESSAGE arrivals in the receiving copy, including the kCount event that reads it.
int g_received = 0;

// Marks number i as type 2 and stores the double's bit pattern least significant byte first,
// whatever the host's byte order.
void set_double(EVENTBLOCK* b, int i, double d) {
    b->numbers[i].type = 2;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int k = 0; k < 8; ++k) b->numbers[i].bytes[k] = uint8_t(bits >> (8 * k));
}

// Runs in the receiving copy. wParam carries the global block; a block of the wrong size ends the
// copy with status 3, which TearDown's wait then reports as a failure.
LRESULT receiver_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kQuit) {
        PostQuitMessage(0);
        return 0;
    }
    if (m != QXEVENT_MESSAGE) return DefWindowProc(w, m, wp, lp);
    ++g_received;
    auto block = reinterpret_cast<HGLOBAL>(wp);
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    if (!p || GlobalSize(block) != QX_EVENTBLOCK_SIZE) _exit(3);
    EVENTBLOCK b{};
    EVENTBLOCKREAD(p, &b);
    switch (b.value) {
        case kEcho:
            // Upper-cases the text bytes in place in the raw block, stopping at the block's end
            // even if an offset or length points past it.
            for (const auto& t : b.texts)
                for (uint16_t i = 0; i < t.length && t.offset + i < QX_EVENTBLOCK_SIZE; ++i)
                    p[t.offset + i] = uint8_t(std::toupper(p[t.offset + i]));
            break;
        case kAnswerFive:
            b.result = 5;
            set_double(&b, 0, 99.0);
            break;
        case kShortTwo:
            b.numbers[1].type = 4;
            std::memset(b.numbers[1].bytes, 0, 8);
            b.numbers[1].bytes[0] = 7;
            break;
        case kTextThree:
            b.numbers[2].type = 1;
            break;
        case kFarText:
            b.texts[0].offset = 600;
            break;
        case kLongText:
            b.texts[1].length = 300;
            break;
        case kCount:
            // Minus one leaves out this counting event itself: after one echo, the count is the
            // second event and reports 1.
            set_double(&b, 0, g_received - 1);
            break;
        default:
            break;
    }
    // For a sent block the changes are written back for the waiting sender; a posted block has no
    // one waiting, so it is freed here.
    if (b.mode == QXEVENT_SENT) {
        EVENTBLOCKWRITE(&b, p);
        GlobalUnlock(block);
    } else {
        GlobalUnlock(block);
        GlobalFree(block);  // a posted block belongs to the receiver
    }
    return 0;
}

class EventMessageTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // A short folder: socket paths have room for 107 characters.
        char base[] = "/tmp/qxipcXXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);  // made with mode 0700
        base_ = base;
        // The ipc layer keeps its sockets in this folder; OtherUsersAreRefused lists ipc::folder()
        // for the .sock file.
        setenv("QX_RUNTIME_DIR", base, 1);
        headless::reset();
        // The receiver runs as a separate copy: it registers and creates the window, reports
        // through the channel whether listening started, then serves messages until kQuit.
        receiver_ = std::make_unique<qxtest::Copy>([](qxtest::Channel& ch) {
            headless::reset();
            WNDCLASS wc{};
            wc.lpfnWndProc = receiver_proc;
            wc.lpszClassName = "QXTESTRECEIVER";
            RegisterClass(&wc);
            CreateWindow("QXTESTRECEIVER", "Receiver", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, 0,
                         nullptr);
            ch.send(ipc::listen() ? 1 : 0);
            MSG m;
            while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
            ipc::stop();
        });
        // Waiting for that report makes sure the window is listening before find_window looks it
        // up.
        ASSERT_EQ(receiver_->recv(), 1u);
        window_ = ipc::find_window("QXTESTRECEIVER", "Receiver");
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // Quitting lets the receiver stop its ipc and exit; an exit status other than 0 fails the
        // test.
        if (window_) PostMessage(window_, kQuit, 0, 0);
        if (receiver_) {
            EXPECT_EQ(receiver_->wait(), 0);
        }
        headless::reset();
        unsetenv("QX_RUNTIME_DIR");
        std::filesystem::remove_all(base_);
        TempDirTest::TearDown();
    }
    // wait picks a sent event (1), which blocks for the answer and copies numbers and texts back,
    // or a posted one (0), which returns at once.
    uint16_t send(uint16_t value, bool wait = true) {
        return EVENTMESSAGE(window_, wait ? 1 : 0, value, &n_[0], &n_[1], &n_[2], &n_[3], t1_, t2_);
    }
    // Asks for the receiver's kCount value with throwaway buffers, so the fixture's numbers and
    // texts stay as they were.
    double received() {
        double n[4] = {};
        char a[257] = "", b[257] = "";
        EXPECT_EQ(EVENTMESSAGE(window_, 1, kCount, &n[0], &n[1], &n[2], &n[3], a, b), 0);
        return n[0];
    }
    std::string base_;
    std::unique_ptr<qxtest::Copy> receiver_;
    HWND window_ = nullptr;
    double n_[4] = {1.5, 2.5, 3.5, 4.5};
    // 300 bytes leave room for the 257-character text that is too long to send.
    char t1_[300] = "first text";
    char t2_[300] = "second";
};

TEST_F(EventMessageTest, TextsOfTwoHundredFiftySixCharactersPassAndLongerOnesAreNotSent) {
    std::memset(t1_, 'a', 256);
    t1_[256] = 0;
    // 256 characters is the longest text that passes; both texts come back upper-cased and the
    // numbers are untouched.
    EXPECT_EQ(send(kEcho), 0);
    EXPECT_EQ(std::string(t1_), std::string(256, 'A'));
    EXPECT_STREQ(t2_, "SECOND");
    EXPECT_EQ(n_[2], 3.5);

    std::memset(t2_, 'b', 257);
    t2_[257] = 0;
    // A 257-character text makes the call fail with 33 before anything is sent, so no text changes
    // and the count shows only the first event.
    EXPECT_EQ(send(kEcho), 33);
    EXPECT_EQ(t2_[0], 'b');
    EXPECT_EQ(received(), 1.0);  // the second event never arrived
}

TEST_F(EventMessageTest, TheReceiversResultLeavesTheNumbers) {
    // A non-zero result from the receiver keeps the 99.0 it wrote out of n_[0], yet the texts are
    // still copied back.
    EXPECT_EQ(send(kAnswerFive), 5);
    EXPECT_EQ(n_[0], 1.5);
    EXPECT_STREQ(t1_, "first text");  // the texts still come back
}

TEST_F(EventMessageTest, IntegersComeBackAsNumbersAndOtherTypesAreRefused) {
    EXPECT_EQ(send(kShortTwo), 0);
    EXPECT_EQ(n_[1], 7.0);
    EXPECT_EQ(n_[0], 1.5);

    n_[1] = 2.5;
    // A number of type 1 makes the call return 20, and none of the four numbers is copied, not
    // even those the receiver left as doubles.
    EXPECT_EQ(send(kTextThree), 20);
    EXPECT_EQ(n_[0], 1.5);
    EXPECT_EQ(n_[1], 2.5);
    EXPECT_EQ(n_[2], 3.5);
    EXPECT_EQ(n_[3], 4.5);
}

TEST_F(EventMessageTest, TextsOutsideTheBlockAreNotCopied) {
    // A text offset past the block, or a length of 300, gives 33 and the caller's text stays as it
    // was.
    EXPECT_EQ(send(kFarText), 33);
    EXPECT_STREQ(t1_, "first text");
    EXPECT_EQ(send(kLongText), 33);
    EXPECT_STREQ(t2_, "second");
}

TEST_F(EventMessageTest, APostedBlockReturnsAtOnce) {
    // The posted echo returns 0 before the receiver acts and nothing is copied back; the later
    // count of 1 shows that it did arrive.
    EXPECT_EQ(send(kEcho, false), 0);
    EXPECT_STREQ(t1_, "first text");  // nothing comes back
    EXPECT_EQ(received(), 1.0);
}

TEST_F(EventMessageTest, OtherUsersAreRefused) {
    // Switching to user 65534 needs root; without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
    std::string socket;
    for (const auto& e : std::filesystem::directory_iterator(ipc::folder()))
        if (e.path().extension() == ".sock") socket = e.path().string();
    ASSERT_FALSE(socket.empty());
    qxtest::Copy stranger([&](qxtest::Channel& ch) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            // 9 can never match the expected 0, so a failed switch fails the test.
            ch.send(9);
            return;
        }
        const bool found = ipc::find_window("QXTESTRECEIVER", nullptr) != nullptr;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, socket.c_str(), sizeof a.sun_path - 1);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // Bit 1 means the window was found and bit 2 that the socket took the connection; the
        // stranger should get neither, and the receiver should count no event before the count
        // itself.
        ch.send((found ? 1 : 0) | (connected ? 2 : 0));
    });
    EXPECT_EQ(stranger.recv(), 0u);
    EXPECT_EQ(received(), 0.0);
}

}  // namespace
