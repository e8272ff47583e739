// XMODEM transfers against scripted peers on a test port in virtual time:
// the start-character fallback, repeated blocks, 16-block buffering, chop,
// WXMODEM escapes both ways, the name header and Cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "interp_comms_support.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "qxplat/headless.h"

using namespace qx::interp;

namespace {

// Byte values of the XMODEM control characters the scripted peers read and write; 'C' is used as a
// plain character, not listed here.
enum : uint8_t { SOH = 1, EOT = 4, ACK = 6, DLE = 0x10, NAK = 0x15, SYN = 0x16, CAN = 0x18, SUB = 0x1A };
// Test port number as the qxplat test calls take it; the fixture stores kPort - 1 in the port
// slot, so that slot holds a zero-based index.
constexpr int kPort = 4;

// CRC-16 with polynomial 0x1021, starting at 0, most significant bit first: each byte is XORed
// into the high byte and then shifted out over eight steps.
uint16_t crc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc = uint16_t(crc ^ (c << 8));
        for (int i = 0; i < 8; ++i) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The n-th 128-byte slice of data, padded with SUB; for 130 bytes, block 1 is 2 data bytes
// followed by 126 SUB.
std::string block_of(const std::string& data, size_t n) {
    std::string b = data.substr(n * 128, 128);
    b.resize(128, char(SUB));
    return b;
}

// SOH, block number, its complement (number + complement = 255), 128 data bytes, then either the
// two CRC bytes high first (133 bytes in all) or a one-byte sum modulo 256 (132 bytes).
std::string frame(uint8_t number, const std::string& block, bool crc) {
    std::string f{char(SOH), char(number), char(255 - number)};
    f += block;
    if (crc) {
        const uint16_t c = crc16(block);
        f += char(c >> 8);
        f += char(c & 0xFF);
    } else {
        uint8_t sum = 0;
        for (unsigned char c : block) sum = uint8_t(sum + c);
        f += char(sum);
    }
    return f;
}

// Each of 0x10, 0x11, 0x13 and 0x16 becomes DLE followed by the byte XORed with 0x40, so 0x10
// becomes 0x10 0x50 and 0x16 becomes 0x10 0x56; other bytes pass unchanged.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x10 || c == 0x11 || c == 0x13 || c == 0x16) {
            out += char(DLE);
            out += char(c ^ 0x40);
        } else {
            out += char(c);
        }
    }
    return out;
}

void send(const std::string& s) { qxplat::comm_test_send(kPort, s.data(), s.size(), 10); }

// Sends data to the program's receiver, block by block.
struct Sender : qxplat::CommTestPeer {
    std::string data;
    // A 'C' is still recorded in starts but does not start the transfer, so the receiver must fall
    // back to NAK.
    bool checksum_only = false;   // ignores 'C'
    // After this block's ACK, next is stepped back so the same frame goes out again; the field is
    // then set to -1, so the block is repeated only once.
    int repeat_after = -1;        // sends this block (1-based) twice
    std::function<void(int)> acked;  // after the ACK of a block
    std::string starts;           // the start characters seen
    // Zero-based index of the block to send; its frame number is next + 1, truncated to a byte.
    size_t next = 0;              // blocks sent and acknowledged
    bool crc = false, started = false, eot = false, done = false;
    // Rounds up: 300 bytes give 3 blocks.
    size_t blocks() const { return (data.size() + 127) / 128; }
    // Once every block is acknowledged, EOT is sent instead and eot is set, so the following ACK
    // ends the transfer.
    void send_current() {
        if (next >= blocks()) {
            eot = true;
            send(std::string(1, char(EOT)));
            return;
        }
        send(frame(uint8_t(next + 1), block_of(data, next), crc));
    }
    void received(const uint8_t* d, size_t n) override {
        for (size_t i = 0; i < n; ++i) byte(d[i]);
    }
    // Before the start, only 'C' and NAK count. After it, ACK advances and NAK resends the current
    // frame, and any other byte is ignored.
    void byte(uint8_t c) {
        if (!started) {
            if (c == 'C' || c == NAK) starts += char(c);
            if ((c == 'C' && !checksum_only) || c == NAK) {
                started = true;
                crc = c == 'C';
                send_current();
            }
            return;
        }
        if (c == ACK) {
            if (eot) {
                done = true;
                return;
            }
            ++next;
            // acked gets the 1-based number of the block just acknowledged, before the repeat
            // check. With repeat_after = 2, the ACK of block 2 sets next to 2, calls acked(2),
            // steps next back to 1 and sends frame 2 again.
            if (acked) acked(int(next));
            if (int(next) == repeat_after) {
                repeat_after = -1;
                --next;
            }
            send_current();
        } else if (c == NAK) {
            send_current();
        }
    }
};

// Receives the program's transmission (XMODEM-CRC).
struct Receiver : qxplat::CommTestPeer {
    std::string got, pending;
    bool ended = false;
    // Keeps asking for CRC with 'C' on each idle call until the first byte arrives.
    void idle() override {
        if (got.empty() && pending.empty() && !ended) send("C");
    }
    void received(const uint8_t* d, size_t n) override {
        pending.append(reinterpret_cast<const char*>(d), n);
        // EOT counts only when it is the sole pending byte, that is, when it comes between frames.
        if (pending.size() == 1 && uint8_t(pending[0]) == EOT) {
            ended = true;
            pending.clear();
            send(std::string(1, char(ACK)));
            return;
        }
        // Any 133 bytes are taken as one CRC frame without checking number or CRC; the data are
        // bytes 3 to 130.
        if (pending.size() >= 133) {
            got += pending.substr(3, 128);
            pending.clear();
            send(std::string(1, char(ACK)));
        }
    }
};

class InterpCommsXmodem : public qxtest::TempDirTest {
protected:
    // The test port's slot is zero-based, hence kPort - 1; auto is switched off so each test sets
    // only what it needs.
    void SetUp() override {
        TempDirTest::SetUp();
        commstest::reset_comms();
        qxplat::headless::use_virtual_time(10000);
        // A drive of its own keeps the test's paths short.
        ASSERT_EQ(qxplat::dos_map_drive('T' - 'A', dir().c_str()), 0);
        dos_dir_ = "T:\\";
        g_comms.slots[kSlotPort] = kPort - 1;
        g_comms.slots[kSlotAuto] = 0;
    }
    // reset_comms closes the port before the peer is detached and the real clock is restored, so
    // the close still runs in virtual time against the peer.
    void TearDown() override {
        commstest::reset_comms();
        qxplat::comm_attach_test_peer(kPort, nullptr);
        qxplat::clock_set_real();
        g_run.err_number = 0;
        qxplat::dos_map_drive('T' - 'A', "");
        TempDirTest::TearDown();
    }
    // Whole file read as binary; an empty string if it cannot be opened.
    std::string file(const std::string& name) {
        std::ifstream f(dir() / name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    interptest::Ran run(const std::string& line) { return interptest::run_program({line}); }
    std::string dos_dir_;
};

// Byte i is (7i + 3) mod 256, so 0 gives 3 and 37 gives 6; the bytes repeat every 256, so
// neighbouring 128-byte blocks differ.
std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char((i * 7 + 3) & 0xFF);
    return s;
}

TEST_F(InterpCommsXmodem, ReceiverFallsBackToChecksumAfterFiveTimeouts) {
    Sender peer;
    peer.data = pattern(300);
    peer.checksum_only = true;
    qxplat::comm_attach_test_peer(kPort, &peer);
    g_comms.slots[kSlotCrc] = 1;
    g_comms.slots[kSlotChop] = 1;
    const auto ran = run("COMMS FILE GET \"" + dos_dir_ + "IN.BIN\"");
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // Five 'C' start characters go unanswered, then the receiver switches to NAK (0x15) and the
    // checksum transfer runs.
    EXPECT_EQ(peer.starts, "CCCCC\x15");
    EXPECT_TRUE(peer.done);
    EXPECT_EQ(file("IN.BIN"), peer.data);
}

TEST_F(InterpCommsXmodem, ARepeatedBlockIsWrittenOnce) {
    Sender peer;
    peer.data = pattern(5 * 128);
    peer.repeat_after = 2;
    qxplat::comm_attach_test_peer(kPort, &peer);
    const auto ran = run("COMMS FILE GET \"" + dos_dir_ + "IN.BIN\"");
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(file("IN.BIN"), peer.data);
}

// 17 * 128 - 40 = 2136 bytes make 17 blocks. The file stays empty after the ACKs of blocks 15 and
// 16 and holds 2048 bytes (16 blocks) after block 17; the last block carries 88 data bytes.
TEST_F(InterpCommsXmodem, SixteenBlocksAreWrittenAtTheSeventeenth) {
    Sender peer;
    peer.data = pattern(17 * 128 - 40);
    std::vector<uintmax_t> sizes;
    peer.acked = [&](int block) {
        if (block >= 15) sizes.push_back(std::filesystem::file_size(dir() / "IN.BIN"));
    };
    qxplat::comm_attach_test_peer(kPort, &peer);
    g_comms.slots[kSlotChop] = 1;
    const auto ran = run("COMMS FILE GET \"" + dos_dir_ + "IN.BIN\"");
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(sizes, (std::vector<uintmax_t>{0, 0, 2048}));
    EXPECT_EQ(file("IN.BIN"), peer.data);  // chopped: no pad characters
}

TEST_F(InterpCommsXmodem, WithoutChopTheLastBlockKeepsItsPad) {
    Sender peer;
    peer.data = pattern(130);
    qxplat::comm_attach_test_peer(kPort, &peer);
    const auto ran = run("COMMS FILE GET \"" + dos_dir_ + "IN.BIN\"");
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // 130 bytes make 2 blocks; without chop the second is written whole, with 2 data bytes and 126
    // SUB.
    EXPECT_EQ(file("IN.BIN"), peer.data + std::string(126, char(SUB)));
}

TEST_F(InterpCommsXmodem, TransmitsAFile) {
    const std::string data = pattern(3 * 128 + 5);
    std::ofstream(dir() / "OUT.BIN", std::ios::binary) << data;
    Receiver peer;
    qxplat::comm_attach_test_peer(kPort, &peer);
    const auto ran = run("COMMS FILE \"" + dos_dir_ + "OUT.BIN\"");
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_TRUE(peer.ended);
    // 3 * 128 + 5 = 389 bytes go out as 4 blocks, the last holding 5 data bytes and 123 SUB.
    EXPECT_EQ(peer.got, data + std::string(123, char(SUB)));
    EXPECT_EQ(g_comms.slots[kSlotCrc], 1);  // the receiver asked for CRC
}

TEST_F(InterpCommsXmodem, MissingFileToSend) {
    Receiver peer;
    qxplat::comm_attach_test_peer(kPort, &peer);
    const auto ran = run("COMMS FILE \"" + dos_dir_ + "NONE.BIN\"");
    EXPECT_EQ(ran.code, 15);
}

// A WXMODEM sender: answers 'W' with its blocks, four at a time.
struct WxSender : qxplat::CommTestPeer {
    std::string data;
    // acked counts the blocks acknowledged and sent the frames sent; at most 4 frames are
    // outstanding.
    size_t acked = 0, sent = 0;
    bool started = false, eot_sent = false, done = false;
    size_t blocks() const { return (data.size() + 127) / 128; }
    // Each frame is preceded by three SYN and escaped whole, header and CRC included; EOT goes out
    // once, after every block is acknowledged.
    void fill() {
        while (sent < blocks() && sent - acked < 4) {
            std::string f = frame(uint8_t(sent + 1), block_of(data, sent), true);
            send(std::string(3, char(SYN)) + escaped(f));
            ++sent;
        }
        if (acked == blocks() && !eot_sent) {
            eot_sent = true;
            send(std::string(1, char(EOT)));
        }
    }
    std::string pending;
    void received(const uint8_t* d, size_t n) override {
        pending.append(reinterpret_cast<const char*>(d), n);
        while (!pending.empty()) {
            const uint8_t c = uint8_t(pending[0]);
            if (c == 'W' && !started) {
                started = true;
                pending.erase(0, 1);
                fill();
            } else if ((c == ACK || c == NAK) && eot_sent) {
                pending.erase(0, 1);
                if (c == NAK) send(std::string(1, char(EOT)));
                else done = true;
            } else if (c == ACK || c == NAK) {
                // Waits until the sequence byte has arrived. An ACK with byte k advances acked up
                // to and including the first unacknowledged block whose number modulo 4 is k: with
                // acked 0, sent 4 and k 2, acked becomes 2. A NAK and its byte are consumed and
                // nothing is resent.
                if (pending.size() < 2) return;
                const uint8_t k = uint8_t(pending[1]);
                pending.erase(0, 2);
                if (c == ACK) {
                    while (acked < sent && (acked + 1) % 4 != k) ++acked;
                    ++acked;
                    fill();
                }
            } else {
                pending.erase(0, 1);
            }
        }
    }
};

// Cycles through seven bytes, four of which (0x10, 0x11, 0x13, 0x16) need escaping.
std::string control_heavy(size_t n) {
    static const char kBytes[] = {0x10, 0x11, 0x13, 0x16, 'a', 0x00, 0x40};
    std::string s;
    for (size_t i = 0; i < n; ++i) s += kBytes[i % sizeof kBytes];
    return s;
}

TEST_F(InterpCommsXmodem, WxmodemReceiveKeepsControlBytes) {
    WxSender peer;
    // Nine blocks exceed the four-frame window, so acknowledgements must slide it several times.
    peer.data = control_heavy(9 * 128);
    qxplat::comm_attach_test_peer(kPort, &peer);
    g_comms.slots[kSlotWxmodem] = 1;
    const auto ran = run("COMMS FILE GET \"" + dos_dir_ + "IN.BIN\"");
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_TRUE(peer.done);
    EXPECT_EQ(file("IN.BIN"), peer.data);
}

// A WXMODEM receiver: asks with 'W', decodes the escaped blocks and
// acknowledges each with its number modulo 4.
struct WxReceiver : qxplat::CommTestPeer {
    std::string got, raw;
    bool ended = false, asked = false;
    // The first frame with this number gets a NAK and is dropped along with any bytes received
    // after it.
    int refuse_once = -1;  // refuses this block number once
    void idle() override {
        if (!asked) {
            asked = true;
            send("W");
        }
    }
    void received(const uint8_t* d, size_t n) override {
        raw.append(reinterpret_cast<const char*>(d), n);
        // Skips leading SYNs. A bare EOT is acknowledged with a single ACK. Otherwise DLE pairs
        // are decoded until 133 bytes are complete. A frame that is short, or ends in a DLE whose
        // partner has not yet arrived, stays in raw for the next call.
        for (;;) {
            size_t i = 0;
            while (i < raw.size() && uint8_t(raw[i]) == SYN) ++i;
            if (i < raw.size() && uint8_t(raw[i]) == EOT) {
                raw.erase(0, i + 1);
                ended = true;
                send(std::string(1, char(ACK)));
                continue;
            }
            // Decode SOH, number, complement, 128 bytes, CRC.
            std::string decoded;
            size_t j = i;
            while (j < raw.size() && decoded.size() < 133) {
                if (uint8_t(raw[j]) == DLE) {
                    if (j + 1 >= raw.size()) break;
                    decoded += char(raw[j + 1] ^ 0x40);
                    j += 2;
                } else {
                    decoded += raw[j++];
                }
            }
            if (decoded.size() < 133) return;
            raw.erase(0, j);
            const uint8_t number = uint8_t(decoded[1]);
            if (number == refuse_once) {
                refuse_once = -1;
                send(std::string{char(NAK), char(number % 4)});
                // Clearing raw discards frames already received after the refused one, so the
                // program must send them again.
                raw.clear();
                return;
            }
            // Only the next expected block is stored; a repeated block is acknowledged but not
            // appended twice.
            if (number == uint8_t(got.size() / 128 + 1)) got += decoded.substr(3, 128);
            // The sequence byte is the block number modulo 4; block 6 is acknowledged with 2.
            send(std::string{char(ACK), char(number % 4)});
        }
    }
};

TEST_F(InterpCommsXmodem, WxmodemTransmitEscapesControlBytes) {
    const std::string data = control_heavy(6 * 128);
    std::ofstream(dir() / "OUT.BIN", std::ios::binary) << data;
    WxReceiver peer;
    peer.refuse_once = 3;
    qxplat::comm_attach_test_peer(kPort, &peer);
    const auto ran = run("COMMS FILE \"" + dos_dir_ + "OUT.BIN\"");
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_TRUE(peer.ended);
    EXPECT_EQ(peer.got, data);
}

TEST_F(InterpCommsXmodem, HeaderNamesAFileInTheReceivingFolder) {
    // The header block, then the file; the header's name climbs out.
    std::string header(128, '\0');
    // The name tries to climb out with "..", yet the file must land inside IN; offsets 64 and 72
    // take the other header fields.
    std::memcpy(header.data(), "..\\X", 4);
    std::memcpy(header.data() + 64, "1", 1);
    std::memcpy(header.data() + 72, "200", 3);  // clamped to 127
    header[80] = 0;
    struct TwoPart : Sender {
        std::string header, file;
        int part = 0;
        // Sender::byte is not virtual, so received is overridden again to reach this byte. When
        // the header transfer completes, the peer loads the file data and clears its state, so the
        // next start character begins a second transfer.
        void byte(uint8_t c) {
            Sender::byte(c);
            if (done && part == 0) {
                part = 1;
                data = file;
                next = 0;
                started = eot = done = false;
            }
        }
        void received(const uint8_t* d, size_t n) override {
            for (size_t i = 0; i < n; ++i) byte(d[i]);
        }
    } peer;
    peer.header = header;
    peer.file = pattern(128 + 127);
    peer.data = header;
    qxplat::comm_attach_test_peer(kPort, &peer);
    g_comms.slots[kSlotAuto] = 1;
    std::filesystem::create_directory(dir() / "IN");
    const auto ran = run("COMMS FILE GET \"" + dos_dir_ + "IN\\ANY.BIN\"");
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_TRUE(std::filesystem::exists(dir() / "IN" / "X"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "X"));
    EXPECT_EQ(file("IN/X"), peer.file);
    // The transfer reports the file's own length, 255, not the 256 bytes of its two blocks.
    EXPECT_EQ(g_comms.file_size, 128u + 127u);
}

TEST_F(InterpCommsXmodem, CancelEndsWithBreak) {
    Sender peer;
    peer.data = pattern(10 * 128);
    peer.acked = [](int block) {
        // After the ACK of block 3, a Cancel command is posted to the status window if one is
        // open; the transfer then stops with error 11 before EOT.
        if (block == 3 && g_comms.status) qxplat::PostMessage(g_comms.status, qxplat::WM_COMMAND, qxplat::IDCANCEL, 0);
    };
    qxplat::comm_attach_test_peer(kPort, &peer);
    const auto ran = run("COMMS FILE GET \"" + dos_dir_ + "IN.BIN\"");
    EXPECT_EQ(ran.code, 11);
    EXPECT_FALSE(peer.done);
}

}  // namespace
