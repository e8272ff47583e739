// The converters, the Comms object, the mail objects and the printer
// through the main program (programs of tests/programs/outside) and in the
// running program.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "exchange/importexport/importexport.h"
#include "formview_support.h"
#include "interp/events.h"
#include "interp_comms_support.h"
#include "interp_support.h"
#include "objects/objects.h"
#include "program_runner.h"
#include "qx/msgnum.h"
#include "qxplat/module.h"
#include "shell/print.h"

namespace {

using ObjectsOutside = qxtest::ProgramsTest;

// Runs each program in the outside folder and compares its output. The after hook adds byte checks
// for conv.qxp only.
TEST_F(ObjectsOutside, EachProgramWritesWhatItShould) {
    run_programs(
        "outside",
        {.need_output = true, .after = [this](const std::filesystem::path& base, const std::string& name) {
             if (name != "conv.qxp") return;
             // The export through the delimited converter, byte for byte.
             EXPECT_EQ(qxtest::file_text(dir() / "PEOPLE.CSV"), qxtest::file_text(base.string() + ".kept"));
             // A six-character record separator reaches the job cut to four.
             const std::string cut = qxtest::file_text(dir() / "PEOPLE3.CSV");
             // The cut separator appears between fields, while three "<>" pairs, the uncut six
             // characters, appear nowhere.
             EXPECT_NE(cut.find("\"7\"<><>\"Smith\""), std::string::npos) << cut;
             EXPECT_EQ(cut.find("<><><>"), std::string::npos) << cut;
         }});
}

// COMM.QXP on one end of a pseudo-terminal pair: the greeting arrives at
// the peer, whose answer runs the program's OnCommEvent procedure.
TEST_F(ObjectsOutside, TheCommsObjectTalksToAPeerAndHearsItsAnswer) {
    // openpty gives a connected pair. The program opens the port end by the device name passed in
    // QX_COM1, and the thread below plays the far end on peer.
    int peer = -1, port = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&peer, &port, name, nullptr, nullptr), 0);
    termios t{};
    ::tcgetattr(peer, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(peer, TCSANOW, &t);
    // Set once the program has ended, so that the thread's loop stops.
    std::atomic<bool> done{false};
    std::string heard;
    // The peer answers "ping" once "hello" has come, and keeps reading.
    std::thread answer([&] {
        // answered keeps the reply to one "ping". It stays false if the write fails, so a later
        // read can try again.
        bool answered = false;
        while (!done) {
            pollfd f{peer, POLLIN, 0};
            // The 100 ms poll timeout lets the loop see done even when nothing arrives.
            if (::poll(&f, 1, 100) <= 0) continue;
            char buf[64];
            const ssize_t n = ::read(peer, buf, sizeof buf);
            if (n <= 0) continue;
            // Every byte read is kept. The final check wants exactly "hello", so anything else the
            // program writes fails the test.
            heard.append(buf, size_t(n));
            if (!answered && heard.find("hello") != std::string::npos) {
                answered = ::write(peer, "ping", 4) == 4;
            }
        }
    });
    std::filesystem::copy_file(source_root() / "tests" / "programs" / "outside" / "comm.qxp",
                               dir() / "COMM.QXP");
    // The program runs with a fixed clock and with COM1 mapped to the pseudo-terminal.
    const Run r =
        run("qx30", "COMM.QXP", "", std::string("QX_CLOCK='2024-01-01 10:00:00' QX_COM1='") + name + "'");
    // The thread is stopped and joined before the descriptors close, so it never polls a closed
    // descriptor.
    done = true;
    answer.join();
    ::close(peer);
    ::close(port);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, qxtest::file_text(source_root() / "tests" / "programs" / "outside" / "comm.expect"));
    EXPECT_EQ(heard, "hello");
}

// PRINTER.QXP with a WIN.INI that lists the platform's PDF printer.
TEST_F(ObjectsOutside, ThePrinterObjectSetsUpThePrinterAndItsPage) {
    // The [devices] section lists a single printer, the one PRINTER.QXP is expected to set up.
    write("win/WIN.INI", "[devices]\r\nQuaxel PDF=QXPDF,FILE:\r\n");
    std::filesystem::copy_file(source_root() / "tests" / "programs" / "outside" / "printer.qxp",
                               dir() / "PRINTER.QXP");
    const Run r = run("qx30", "PRINTER.QXP");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, qxtest::file_text(source_root() / "tests" / "programs" / "outside" / "printer.expect"));
    // SaveSettings names the Printer's and the Comms object's members.
    const std::string ini = qxtest::file_text(dir() / "win" / "QX30.INI");
    EXPECT_NE(ini.find("MMergeNoClose=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("CloseCommsError=0"), std::string::npos) << ini;
}

// ---- Comms over a test peer, the printer's device-mode mask ----

class RunningObjects : public fvtest::FileLayerTest {
protected:
    // The comms state is reset before each test. TearDown also detaches any test peer from port 3
    // before resetting, because peers live on the test's stack.
    void SetUp() override {
        fvtest::FileLayerTest::SetUp();
        commstest::reset_comms();
    }
    void TearDown() override {
        qxplat::comm_attach_test_peer(3, nullptr);
        commstest::reset_comms();
        fvtest::FileLayerTest::TearDown();
    }
    // Puts an error trap around the lines: each error prints "e" and its number, and the run
    // resumes at the next statement. The END keeps the handler from running when no error
    // happened.
    interptest::Ran trapped(std::vector<std::string> lines) {
        lines.insert(lines.begin(), "ON ERROR GOTO trap");
        lines.push_back("END");
        lines.push_back("trap: ? \"e\"; ERRNO");
        lines.push_back("RESUME NEXT");
        return interptest::run_program(lines);
    }
};

// A peer that keeps what the program writes and never answers.
struct SilentPeer : qxplat::CommTestPeer {
    std::string got;
    void received(const uint8_t* data, size_t n) override {
        got.append(reinterpret_cast<const char*>(data), n);
    }
};

TEST_F(RunningObjects, CommsReadsWritesAndKnowsTheCarrier) {
    SilentPeer peer;
    qxplat::comm_attach_test_peer(3, &peer);
    // The carrier is off for the first run.
    qxplat::comm_test_carrier(3, false);
    qxplat::headless::use_virtual_time(1000);
    const auto r = trapped({
        "DIM c AS Comms",
        "SET c = Quaxel.Comms",
        "c.CloseOnError = 0",
        "c = 3",
        "c.Open()",
        "? c.Carrier; c.WaitCarrier(2)",
        "x$ = c.GetString()",
        "c.PutString(\"AT\")",
        "c.Break = -1",
        "? c.Break",
        "c.Break = 0",
        "c.CommMask = 1",
        "? c.InBufferLen",
    });
    // "00" is Carrier and WaitCarrier(2) printed together. One statement in between raises 126,
    // then Break reads -1 and InBufferLen 0. PutString still reached the peer as "AT".
    EXPECT_EQ(r.output, "00\ne126\n-1\n0\n") << r.text;
    EXPECT_EQ(peer.got, "AT");
    // The peer's bytes: the queue, the event word (read and cleared), the text.
    qxplat::comm_test_send(3, "abc", 3);
    const auto r2 = trapped({"? Quaxel.Comms.InBufferLen; Quaxel.Comms.CommMask; Quaxel.Comms.CommMask",
                             "? Quaxel.Comms.GetCharacter(); Quaxel.Comms.GetString()",
                             "Quaxel.Comms.Close()", "x% = Quaxel.Comms.InBufferLen"});
    qxplat::clock_set_real();
    // "310": three bytes are queued, then CommMask reads 1 and, cleared by that read, 0.
    // GetCharacter takes "a" and GetString the rest, printed together as "abc". InBufferLen after
    // Close raises 412.
    EXPECT_EQ(r2.output, "310\nabc\ne412\n") << r2.text;
}

// XMODEM-CRC peers: one takes the program's file, one sends it a file.
uint16_t crc16(const std::string& data) {
    // CRC-16 with polynomial 0x1021, starting at 0 and taking each byte's bits from the top: the
    // check XMODEM-CRC frames carry.
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc = uint16_t(crc ^ (c << 8));
        for (int i = 0; i < 8; ++i) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// A receiving XMODEM-CRC peer. It asks with 'C' until data comes, keeps the 128 data bytes of each
// 133-byte frame, and acknowledges each frame and the final EOT with 0x06.
struct XmodemTaker : qxplat::CommTestPeer {
    std::string got, pending;
    bool ended = false;
    void idle() override {
        // 'C' is sent only while nothing has come and the transfer has not ended, so it is not
        // repeated in the middle of a transfer.
        if (got.empty() && pending.empty() && !ended) qxplat::comm_test_send(3, "C", 1, 10);
    }
    void received(const uint8_t* d, size_t n) override {
        pending.append(reinterpret_cast<const char*>(d), n);
        // A lone 0x04 is the sender's end of transmission.
        if (pending == "\x04") {
            ended = true;
            pending.clear();
        } else if (pending.size() >= 133) {
            // A frame is SOH, the block number, its complement, 128 data bytes and two CRC bytes,
            // so the data is bytes 3 to 130.
            got += pending.substr(3, 128);
            pending.clear();
        } else {
            return;
        }
        qxplat::comm_test_send(3, "\x06", 1, 10);
    }
};

// A sending XMODEM-CRC peer. The first 'C' starts block 1 and each 0x06 moves to the next block.
// After the last block it sends EOT, and the 0x06 for that EOT sets done.
struct XmodemGiver : qxplat::CommTestPeer {
    std::string data;
    size_t next = 0;
    bool started = false, done = false;
    void send_current() {
        // Once every block is acknowledged, next * 128 reaches the size and EOT goes instead of a
        // frame. 256 bytes give blocks 0 and 1, then EOT at next = 2.
        if (next * 128 >= data.size()) {
            qxplat::comm_test_send(3, "\x04", 1, 10);
            return;
        }
        const std::string block = data.substr(next * 128, 128);
        // For next = 0 the header is 1, 1, 254: SOH, block number 1 and its complement 255 - 1.
        std::string f{char(1), char(next + 1), char(254 - next)};
        const uint16_t c = crc16(block);
        // The CRC follows the data, high byte first.
        f += block + char(c >> 8) + char(c & 0xFF);
        qxplat::comm_test_send(3, f.data(), f.size(), 10);
    }
    void received(const uint8_t* d, size_t n) override {
        for (size_t i = 0; i < n; ++i) {
            if (!started && d[i] == 'C') {
                started = true;
                send_current();
            } else if (started && d[i] == 0x06) {
                // An acknowledgement after EOT sets done; any earlier one sends the next block.
                if (next * 128 >= data.size())
                    done = true;
                else
                    ++next, send_current();
            }
        }
    }
};

// PutFile and GetFile run the port's transfer: the file goes to the peer and
// the peer's file comes back; without carrier or file they refuse.
TEST_F(RunningObjects, PutFileAndGetFileTransferThroughThePort) {
    std::string data;
    // 256 bytes fill exactly two 128-byte blocks, so no padding is added and the taker's bytes can
    // equal the file.
    for (size_t i = 0; i < 256; ++i) data += char((i * 7 + 3) & 0xFF);
    { std::ofstream(dir() / "OUT.BIN", std::ios::binary) << data; }
    qxplat::headless::use_virtual_time(10000);
    XmodemTaker taker;
    qxplat::comm_attach_test_peer(3, &taker);
    // With the carrier off, PutFile is refused, and that error is the run's only output.
    qxplat::comm_test_carrier(3, false);
    const auto r =
        trapped({"DIM c AS Comms", "SET c = Quaxel.Comms", "c.CloseOnError = 0", "c = 3",
                 "c.Protocol = \"CRC-XM\"", "c.Auto = 0", "c.Open()", "c.PutFile(\"C:\\OUT.BIN\")"});
    EXPECT_EQ(r.output, "e126\n") << r.text;
    // The carrier comes on while the port stays open from the first run, which never closed it.
    qxplat::comm_test_carrier(3, true);
    const auto r2 =
        trapped({"Quaxel.Comms.PutFile(\"C:\\NONE.BIN\")", "Quaxel.Comms.PutFile(\"C:\\OUT.BIN\")"});
    // Only the missing file raises an error. The second PutFile completes, as the taker's state
    // confirms.
    EXPECT_EQ(r2.output, "e" + std::to_string(qx::msg::kCantFindThisFile) + "\n") << r2.text;
    EXPECT_TRUE(taker.ended);
    EXPECT_EQ(taker.got, data);
    XmodemGiver giver;
    giver.data = data;
    qxplat::comm_attach_test_peer(3, &giver);
    // GetFile writes IN.BIN from the giver's blocks. The run prints nothing, so no error was
    // raised.
    const auto r3 = trapped({"Quaxel.Comms.GetFile(\"C:\\IN.BIN\")", "Quaxel.Comms.Close()"});
    qxplat::clock_set_real();
    EXPECT_EQ(r3.output, "") << r3.text;
    EXPECT_TRUE(giver.done);
    std::ifstream in(dir() / "IN.BIN", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data);
}

TEST_F(RunningObjects, PageOrientationSetsItsMaskBit) {
    const auto r = trapped({"Quaxel.Printer.PageOrientation = 2", "Quaxel.Printer.NumberOfCopies = 2"});
    EXPECT_EQ(r.output, "") << r.text;
    // Both settings are expected to leave their bits, 0x1 and 0x100, in the printer's field mask.
    EXPECT_EQ(qx::shell::printer_field_mask() & (0x1 | 0x100), 0x1u | 0x100u);
}

// ---- The mail objects over the test mail library (beside the test program) ----

class MailObjects : public fvtest::FileLayerTest {
protected:
    // Mail ends and queued events are dropped before the library is unloaded. QXMAIL_INIT is then
    // cleared for the next test.
    void TearDown() override {
        qx::objects::end_mail();
        FLUSHALLEVENTS();
        UNLOADMAILLIBRARY();
        ::unsetenv("QXMAIL_INIT");
        fvtest::FileLayerTest::TearDown();
    }
    // QXMAIL_INIT is set before loading, and the library is then expected to be loaded.
    void bind() {
        ::setenv("QXMAIL_INIT", "1", 1);
        ASSERT_EQ(LOADMAILLIBRARY(), 0);
        ASSERT_NE(MAILLIBRARY, nullptr);
    }
    // Calls the library's exported MAILTESTSETUNREAD to set the unread count the library reports.
    void set_unread(uint16_t n) {
        auto set = reinterpret_cast<void (*)(uint16_t)>(
            qxplat::GetProcAddress(MAILLIBRARY->module, "MAILTESTSETUNREAD"));
        ASSERT_NE(set, nullptr);
        set(n);
    }
    // Reads the library's call log, or gives "(no log)" if MAILTESTLOG is not exported.
    std::string log() {
        auto get =
            reinterpret_cast<const char* (*)()>(qxplat::GetProcAddress(MAILLIBRARY->module, "MAILTESTLOG"));
        return get ? get() : "(no log)";
    }
    // The object events waiting in the queues of classes 7 to 10.
    size_t object_events() {
        // Mail events are counted as one total across the queues of classes 7 to 10.
        size_t n = 0;
        for (int c = 7; c <= 10; ++c) n += size_t(qx::interp::g_events.classes[c].pending);
        return n;
    }
    // A program whose errors are printed as "eN".
    interptest::Ran trapped(std::vector<std::string> lines) {
        lines.insert(lines.begin(), "ON ERROR GOTO trap");
        lines.push_back("END");
        lines.push_back("trap: ? \"e\"; ERRNO");
        lines.push_back("RESUME NEXT");
        return interptest::run_program(lines);
    }
};

TEST_F(MailObjects, WithoutAMailSystemEveryMemberAnswers359) {
    ASSERT_EQ(MAILLIBRARY, nullptr);
    const auto r =
        trapped({"x% = Quaxel.MailBox.Available", "Quaxel.MailBox.PollTime = 5",
                 "Quaxel.MailBox.Logon(\"a\", \"b\")", "DIM m AS MailMessage", "SET m = NEW MailMessage"});
    // DIM alone raises nothing. The four errors come from Available, PollTime, Logon and SET ...
    // NEW.
    EXPECT_EQ(r.output, "e359\ne359\ne359\ne359\n") << r.text;
}

TEST_F(MailObjects, MessagesAreFetchedReadAndSent) {
    bind();
    set_unread(2);
    const auto r = trapped({
        "DIM b AS MailBox",
        "SET b = Quaxel.MailBox",
        "? b.Available",
        "x% = b.UnreadMessageCount",
        "b.Logon(\"Zed\", \"bad\")",
        "b.Logon(\"Zed\", \"secret\")",
        "? b.LoggedOn; \" \"; b.UserName; \" \"; b.UnreadMessageCount",
        "DIM m AS MailMessage",
        "SET m = b.GetMessage(0)",
        "SET m = b.GetMessage(3)",
        "SET m = b.GetMessage(2)",
        "? m; \" \"; m.Originator; \" \"; m.Received; m.Read",
        "x$ = m.Text",
        "m.Subject = \"x\"",
        "b.ReadMessage(m)",
        "? m.Text; \" \"; m.Recipaddress.Count; \" \"; m.Recipaddress(2); \" \"; m.Items(1)",
        "m.Recipaddress.Add(\"Dan\")",
        "DIM n AS MailMessage",
        "SET n = NEW MailMessage",
        "n.Subject = \"Hi\"",
        "n.Text = \"Body\"",
        "b.SendMessage(n)",
        "n.Recipaddress.Add(\"Eve\")",
        "n.Receipt = -1",
        "b.SendMessage(n)",
        "? n.Sent",
        "b.ReadMessage(n)",
        "m.SaveItem(1, \"OUT.TXT\")",
        "b.Logoff()",
        "b.Logoff()",
    });
    // Read in order: Available gives -1, UnreadMessageCount before logon e362, the bad password
    // e360, and GetMessage(0) and GetMessage(3) e401 each. Reading Text before ReadMessage gives
    // e428, setting Subject e354 and Add to m's Recipaddress e354. Sending n with no recipient
    // gives e398, ReadMessage(n) e259 and the second Logoff e362.
    EXPECT_EQ(r.output,
              "-1\ne362\ne360\n-1 Zed 2\ne401\ne401\nSubject 2 Ann -10\ne428\ne354\nHello 2 Carl a.txt\n"
              "e354\ne398\n-1\ne259\ne362\n")
        << r.text;
    // The log lists the library calls in order. Both logons reach the library; the refused send
    // and the refused read of n do not.
    EXPECT_EQ(log(), "logon Zed;logon Zed;get 2;read 2;send Hi|Body|Eve|1;save MSG2 1 OUT.TXT;logoff;");
}

// Each poll compares the unread count with the count the poll before read.
TEST_F(MailObjects, APollRaisesOnlyForMoreMailThanTheLastPollSaw) {
    bind();
    set_unread(2);
    // Typed commands: the end of a program run would reset the logon.
    for (const char* line :
         {"Quaxel.MailBox.Logon(\"Zed\", \"secret\")", "Quaxel.MailBox.OnMailReceived = \"mail\"",
          "Quaxel.MailBox.PollTime = 5", "Quaxel.MailBox.PollTime = 0"}) {
        // Each command runs on its own as typed, first setting PollTime to 5 and then to 0.
        const auto r = interptest::run_command(line);
        EXPECT_EQ(r.code, 0) << line << " " << r.text;
    }
    const struct {
        uint16_t unread;
        size_t events;
    } polls[] = {{2, 1}, {2, 1}, {1, 1}, {2, 2}, {2, 2}, {3, 3}};
    for (const auto& p : polls) {
        set_unread(p.unread);
        EXPECT_EQ(qx::objects::OBPOLLMAIL(), 0);
        EXPECT_EQ(object_events(), p.events) << "unread " << p.unread;
    }
}

// Programs reset (the run state cleared) end a logon as the system's end does.
TEST_F(MailObjects, AResetOfTheProgramsLogsOff) {
    bind();
    const auto r = trapped({"Quaxel.MailBox.Logon(\"Zed\", \"secret\")", "? Quaxel.MailBox.LoggedOn"});
    EXPECT_EQ(r.output, "-1\n") << r.text;
    // The logoff comes from the end of the run, without the program calling Logoff, and a command
    // run afterwards finds no logon.
    EXPECT_EQ(log(), "logon Zed;logoff;");
    EXPECT_EQ(interptest::run_command("? Quaxel.MailBox.LoggedOn").output, "0\n");
}

}  // namespace
