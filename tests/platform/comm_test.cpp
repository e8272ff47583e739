// Serial ports on a pseudo-terminal pair, and the in-process test peer.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "forked_copy.h"
#include "qxplat/clock.h"
#include "qxplat/comm.h"
#include "win_support.h"

using namespace qxplat;

namespace {

// A pseudo-terminal pair whose far end ("COM1:") the port opens by name.
class CommPty : public wintest::WinTest {
protected:
    // Opens a pseudo-terminal, puts the master end in raw mode so bytes pass untranslated, closes
    // the slave descriptor and points QX_COM1 at the slave's device name, so OpenComm opens it
    // anew by path.
    void SetUp() override {
        WinTest::SetUp();
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        ::close(slave);
        ::setenv("QX_COM1", name, 1);
    }
    void TearDown() override {
        // Closes ids 0 through 8 whether or not a test opened them, so no port stays open into the
        // next test.
        for (int cid = 0; cid < 9; ++cid) CloseComm(cid);
        ::close(master_);
        ::unsetenv("QX_COM1");
        WinTest::TearDown();
    }
    // What the far end received, waiting up to a second for n bytes.
    std::string far_read(size_t n) {
        std::string got;
        while (got.size() < n) {
            pollfd f{master_, POLLIN, 0};
            // Stops early if nothing arrives within a second or the read fails, so the result can
            // be shorter than n.
            if (::poll(&f, 1, 1000) <= 0) break;
            char buf[256];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, size_t(r));
        }
        return got;
    }
    void far_write(const std::string& s) { ASSERT_EQ(::write(master_, s.data(), s.size()), ssize_t(s.size())); }
    int master_ = -1;
};

TEST_F(CommPty, WritesAndReadsThroughTheDevice) {
    const int cid = OpenComm("COM1:", 8000, 8000);
    ASSERT_EQ(cid, 0);
    EXPECT_EQ(WriteComm(cid, "hello", 5), 5);
    EXPECT_EQ(far_read(5), "hello");
    far_write("abc\n");
    // The waits below depend on real time, since these bytes come from the device and not from a
    // test peer.
    clock_set_real();
    ASSERT_TRUE(comm_wait_input(cid, 2000));
    char buf[16] = {};
    int got = 0;
    while (got < 4 && comm_wait_input(cid, 2000)) got += ReadComm(cid, buf + got, 16 - got);
    EXPECT_EQ(std::string(buf, size_t(got)), "abc\n");
    COMSTAT stat{};
    EXPECT_EQ(GetCommError(cid, &stat), 0u);
    EXPECT_EQ(stat.cbInQue, 0u);
    // A pseudo-terminal has no modem lines: the carrier counts as present.
    EXPECT_TRUE(GetCommModemStatus(cid) & MS_RLSD_ON);
    EXPECT_EQ(EscapeCommFunction(cid, CLRDTR), 0);
}

TEST_F(CommPty, OpenFailures) {
    // Only COM1 to COM9 are accepted; case and the trailing colon do not matter, as "com1" below
    // shows.
    EXPECT_EQ(OpenComm("COM0:", 100, 100), IE_BADID);
    EXPECT_EQ(OpenComm("LPT1:", 100, 100), IE_BADID);
    EXPECT_EQ(OpenComm("COM12", 100, 100), IE_BADID);
    ::setenv("QX_COM2", "/nonexistent/tty", 1);
    EXPECT_EQ(OpenComm("COM2:", 100, 100), IE_BADID);
    ::setenv("QX_COM2", "/dev/null", 1);  // not a terminal
    EXPECT_EQ(OpenComm("COM2:", 100, 100), IE_BADID);
    ::unsetenv("QX_COM2");
    ASSERT_EQ(OpenComm("com1", 100, 100), 0);
    // A second open of a port this process already holds gives IE_OPEN.
    EXPECT_EQ(OpenComm("COM1:", 100, 100), IE_OPEN);
    // Id 5 was never opened: GetCommError reports CE_MODE and ReadComm returns -1.
    EXPECT_EQ(GetCommError(5, nullptr), CE_MODE);
    EXPECT_EQ(ReadComm(5, nullptr, 1), -1);
}

TEST_F(CommPty, AnotherProgramFindsThePortInUse) {
    ASSERT_EQ(OpenComm("COM1:", 100, 100), 0);
    // The forked copy starts with this one's port: it lets it go (the lock
    // stays with this process) and opens the device anew.
    qxtest::Copy other([](qxtest::Channel& ch) {
        CloseComm(0);
        ch.send(uint32_t(OpenComm("COM1:", 100, 100)));
    });
    // The child finds the device locked by the parent and gets IE_HARDWARE.
    EXPECT_EQ(int(other.recv()), IE_HARDWARE);
    other.wait();
}

TEST_F(CommPty, LineSettings) {
    const int cid = OpenComm("COM1:", 100, 100);
    ASSERT_EQ(cid, 0);
    DCB d{};
    ASSERT_EQ(GetCommState(cid, &d), 0);
    const struct {
        UINT rate;
        BYTE size;
        int result;
    } cases[] = {
        {19200, 8, 0},        {CBR_38400, 7, 0},    {300, 5, 0},           {CBR_14400, 8, IE_BAUDRATE},
        {56000, 8, IE_BAUDRATE}, {CBR_256000, 8, IE_BAUDRATE}, {70000, 8, IE_BAUDRATE}, {9600, 4, IE_BYTESIZE},
    };
    // Every case changes rate and size on the same DCB, and a refused case must leave the port at
    // the last accepted setting.
    for (const auto& c : cases) {
        d.BaudRate = c.rate;
        d.ByteSize = c.size;
        EXPECT_EQ(SetCommState(&d), c.result) << c.rate;
    }
    termios t{};
    ASSERT_EQ(::tcgetattr(master_, &t), 0);
    DCB now{};
    GetCommState(cid, &now);
    EXPECT_EQ(now.BaudRate, 300u);  // the last one that was taken
    EXPECT_EQ(now.ByteSize, 5);
}

TEST_F(CommPty, InputWakesTheQueueWithANotification) {
    HWND w = top();
    const int cid = OpenComm("COM1:", 100, 100);
    ASSERT_EQ(cid, 0);
    // Asks for WM_COMMNOTIFY to w once 3 bytes wait in the input queue; -1 leaves the output-queue
    // notification off.
    ASSERT_TRUE(EnableCommNotification(cid, w, 3, -1));
    far_write("xyz");
    clock_set_real();
    MSG m{};
    bool found = false;
    // Each of up to 100 rounds drains the queue, dispatching other messages, then blocks in
    // WaitMessage until more arrive.
    for (int turns = 0; turns < 100 && !found; ++turns) {
        while (!found && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            found = m.message == WM_COMMNOTIFY;
            if (!found) DispatchMessage(&m);
        }
        if (!found) {
            ASSERT_TRUE(WaitMessage());
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(m.wParam, WPARAM(cid));
    EXPECT_EQ(m.lParam, LPARAM(CN_RECEIVE));
    char buf[8];
    EXPECT_EQ(ReadComm(cid, buf, 8), 3);
    // A null window turns notification off before the port closes.
    EnableCommNotification(cid, nullptr, -1, -1);
}

// A peer that answers "pong" to each byte and logs what it got.
struct Echo : CommTestPeer {
    std::string got;
    int idles = 0;
    void received(const uint8_t* d, size_t n) override {
        got.append(reinterpret_cast<const char*>(d), n);
        // Queues four bytes for port 3 to deliver 250 ms later.
        comm_test_send(3, "pong", 4, 250);
    }
    void idle() override { ++idles; }
};

TEST_F(CommPty, TestPeerInVirtualTime) {
    Echo peer;
    // Attaching before OpenComm makes COM3 talk to the peer instead of a device.
    comm_attach_test_peer(3, &peer);
    const int cid = OpenComm("COM3:", 100, 100);
    // Ids are the port number minus one, so COM3 is 2.
    ASSERT_EQ(cid, 2);
    const uint32_t t0 = GetTickCount();
    EXPECT_FALSE(comm_wait_input(cid, 1000));
    // With nothing queued, the wait uses its whole timeout, and virtual time moves by exactly 1000
    // ms.
    EXPECT_EQ(GetTickCount() - t0, 1000u);
    EXPECT_EQ(WriteComm(cid, "p", 1), 1);
    EXPECT_EQ(peer.got, "p");
    char buf[8] = {};
    EXPECT_EQ(ReadComm(cid, buf, 8), 0);  // not yet arrived
    EXPECT_TRUE(comm_wait_input(cid, 1000));
    // The reply lands 250 ms after the write, so this wait ends early at t0 + 1250 instead of
    // running its full second.
    EXPECT_EQ(GetTickCount() - t0, 1250u);
    EXPECT_EQ(ReadComm(cid, buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "pong");
    // The peer's idle hook ran during both waits.
    EXPECT_GE(peer.idles, 2);
    // Dropping the peer's carrier clears MS_RLSD_ON.
    comm_test_carrier(3, false);
    EXPECT_EQ(GetCommModemStatus(cid) & MS_RLSD_ON, 0);
    CloseComm(cid);
    // Detaches so nothing reaches the peer after it goes out of scope here.
    comm_attach_test_peer(3, nullptr);
}

}  // namespace
