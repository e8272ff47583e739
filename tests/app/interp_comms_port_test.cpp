// OPEN COMMS, COMMS ?, GET and INPUT, WAIT COMMS and CLOSE COMMS on a
// pseudo-terminal pair; the settings' limits and the open errors.
#include <gtest/gtest.h>

#include "forked_copy.h"
#include "interp_comms_support.h"
#include "qxplat/headless.h"

using interptest::run_program;
using namespace qx::interp;

namespace {

// The comms state is reset both before and after each test, so an open port cannot carry from one
// test to the next.
class InterpCommsPort : public ::testing::Test {
protected:
    void SetUp() override { commstest::reset_comms(); }
    void TearDown() override {
        commstest::reset_comms();
        g_run.err_number = 0;
    }
};

TEST_F(InterpCommsPort, SendsAndReadsText) {
    commstest::Pty pty;
    auto ran = run_program({"OPEN COMMS USING 0, 9600 : COMMS ? \"hello\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(pty.take(5), "hello");
    EXPECT_EQ(g_comms.state, 1);
    EXPECT_EQ(g_comms.slots[kSlotBaud], 9600);
    // INPUT TEXT takes "abcde\n", length 6; GET TEXT takes byte 0xC1 (193) with its top bit
    // cleared, giving 65; GET takes z; a final GET with nothing waiting gives an empty text.
    pty.send(std::string("abcde\n") + char(0xC1) + "z");
    ran = run_program({"COMMS INPUT TEXT a$ : ? LEN(a$)", "COMMS GET TEXT b$ : ? ASC(b$)", "COMMS GET c$ : ? c$",
                       "COMMS GET d$ : ? LEN(d$)"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "6\n65\nz\n0\n");
    // Closing waits a second for the line to settle: in virtual time.
    qxplat::headless::use_virtual_time(1000);
    ran = run_program({"CLOSE COMMS", "COMMS ? \"x\""});
    qxplat::clock_set_real();
    // Once CLOSE COMMS has run, COMMS ? ends with 124, the same code as GET, INPUT and WAIT COMMS
    // on a port never opened.
    EXPECT_EQ(ran.code, 124);
}

TEST_F(InterpCommsPort, StatementErrors) {
    commstest::Pty pty;
    const struct {
        std::string line;
        uint16_t code;
    } cases[] = {
        {"OPEN COMMS USING 0, 70000", 41},
        {"OPEN COMMS USING 0, 100", 41},
        {"OPEN COMMS USING 9", 27},
        {"OPEN COMMS USING 0, 9600, 3", 27},
        {"OPEN COMMS USING 0, 9600, 0, 1, 4", 41},
        {"OPEN COMMS USING 0, 56000", 410},
        {"OPEN COMMS USING 5", 409},
        {"COMMS GET a$", 124},
        {"COMMS INPUT a$", 124},
        {"WAIT COMMS", 124},
        {"OPEN COMMS USING 0, 9600, 0, 1, 8, 1, 1, 0, 0, 0, 0, \"ATDT\", \"" + std::string(29, 'x') + "\"", 28},
    };
    ::setenv("QX_COM6", "/nonexistent/tty", 1);
    // QX_COM6 points at a missing device for the USING 5 case, which ends with 409; the last
    // case's 29-character text ends with 28.
    for (const auto& c : cases) {
        // Each case starts from a closed port, so one case's open cannot change the code of the
        // next.
        commstest::reset_comms();
        const auto ran = run_program({c.line});
        (void)0;
        EXPECT_EQ(ran.code, c.code) << c.line;
    }
    ::unsetenv("QX_COM6");
    commstest::reset_comms();
    // COMMS INPUT with no variable ends with 23.
    auto ran = run_program({"OPEN COMMS", "COMMS INPUT"});
    EXPECT_EQ(ran.code, 23);
    ran = run_program({"COMMS FILE \"\""});
    EXPECT_EQ(ran.code, 109);
}

TEST_F(InterpCommsPort, ModemTextsAndWaitForCarrier) {
    commstest::Pty pty;
    qxplat::clock_set_virtual(1000, 0);
    auto ran = run_program({"OPEN COMMS USING 0, 2400, 0, 1, 8, 1, 0, 0, 1, 1, 0, \"5551234\", \"ATZ\"",
                            "WAIT COMMS FOR 3", "? \"up\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "up\n");
    EXPECT_STREQ(g_comms.dial, "5551234");
    EXPECT_STREQ(g_comms.init, "ATZ");
    // The dial and set-up texts are kept as given, and the open's options set the CRC slot to 1.
    EXPECT_EQ(g_comms.slots[kSlotCrc], 1);
    qxplat::clock_set_real();
}

TEST_F(InterpCommsPort, ASecondCopyFindsThePortInUse) {
    commstest::Pty pty;
    auto ran = run_program({"OPEN COMMS"});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    // The forked copy inherits this process's state; closing its handle and clearing the state
    // makes its COMOPEN try a fresh open, which gives 414 while this process holds the device.
    qxtest::Copy other([](qxtest::Channel& ch) {
        // The forked copy lets this one's port go; the device stays held here.
        qxplat::CloseComm(g_comms.cid);
        g_comms.state = 0;
        ch.send(COMOPEN());
    });
    EXPECT_EQ(other.recv(), 414u);
    other.wait();
}

// A peer without a carrier until it has been dialled.
struct Modem : qxplat::CommTestPeer {
    std::string got;
    void received(const uint8_t* d, size_t n) override {
        got.append(reinterpret_cast<const char*>(d), n);
        // The carrier on port 2 is raised only after an ATD command ending in a carriage return.
        if (got.find("ATD") != std::string::npos && got.back() == '\r') qxplat::comm_test_carrier(2, true);
    }
};

TEST_F(InterpCommsPort, WaitCommsOnATestPeerInVirtualTime) {
    Modem modem;
    qxplat::comm_attach_test_peer(2, &modem);
    qxplat::headless::use_virtual_time(5000);
    qxplat::comm_test_carrier(2, false);
    const uint32_t t0 = qxplat::GetTickCount();
    // With the carrier held low, WAIT COMMS FOR 3 ends with 126 after at least 3000 ms of virtual
    // time.
    auto ran = run_program({"OPEN COMMS USING 1", "WAIT COMMS FOR 3"});
    EXPECT_EQ(ran.code, 126);
    EXPECT_GE(qxplat::GetTickCount() - t0, 3000u);
    // The port is reset before the peer is detached and real time is restored.
    commstest::reset_comms();
    qxplat::comm_attach_test_peer(2, nullptr);
    qxplat::clock_set_real();
}

}  // namespace
