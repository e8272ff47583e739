// The XMODEM engines: XMODEM (8-bit checksum), XMODEM-CRC and WXMODEM,
// receive and transmit, over the open port of comms.cpp.
//
// Block: SOH, number (from 1, wrapping at 256), 255 - number, 128 data
// bytes, then the sum of the data modulo 256 or the CRC-16 (polynomial
// 0x1021, initial 0, high byte first). WXMODEM sends SYN SYN SYN before
// each block and escapes DLE, XON, XOFF and SYN in it as DLE and the byte
// XOR 0x40; acknowledgements carry the block number modulo 4 and the
// window is four blocks. A receiver buffers 16 blocks before it writes.
#include <array>
#include <cstring>

#include "interp/comms.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/resources.h"
#include "qxplat/clock.h"
#include "qxplat/comm.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "qx/appstate.h"

using namespace qx::interp;
using namespace qxplat;

namespace {

// Control bytes of the protocols; CRCREQ is the receiver's request for CRC checks and WREQ its
// request for WXMODEM, both sent in place of the plain NAK start.
enum : uint8_t {
    SOH = 0x01, EOT = 0x04, ACK = 0x06, DLE = 0x10, XON = 0x11, XOFF = 0x13, NAK = 0x15, SYN = 0x16,
    CAN = 0x18, SUB = 0x1A, CRCREQ = 'C', WREQ = 'W',
};

// The shared bound for consecutive timeouts, rejected blocks, send attempts per block and EOT
// repeats across the engines.
constexpr int kMaxTries = 10;

// Builds the MSB-first CRC-16 table for polynomial 0x1021: entry i is byte i in the high half,
// shifted eight times. For i = 1, 0x0100 reaches 0x8000 after seven shifts, and the eighth gives
// 0x10000 ^ 0x1021, truncated to 0x1021.
constexpr std::array<uint16_t, 256> make_crc_table() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        for (int b = 0; b < 8; ++b) c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
        t[size_t(i)] = c;
    }
    return t;
}
constexpr std::array<uint16_t, 256> kCrcTable = make_crc_table();

// Folds one byte into the CRC. Because there is no final XOR, feeding a block and then its own two
// check bytes (high byte first) leaves 0, which both receivers test.
uint16_t crc_step(uint16_t crc, uint8_t byte) {
    return uint16_t((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xFF]);
}

// All engines share g_comms: the port id, the cancel and CAN flags, the option slots, and the
// block, buffer and header storage.
CommsState& st() { return g_comms; }

// The result of WriteComm is not checked; a short write is only found out through the peer's
// reply.
void put(const void* data, size_t n) {
    WriteComm(st().cid, data, int(n));
}
void put_byte(uint8_t b) { put(&b, 1); }
void put2(uint8_t a, uint8_t b) {
    const uint8_t two[2] = {a, b};
    put(two, 2);
}

void flush_input() { FlushComm(st().cid, 1); }

// The count of bytes queued for reading, taken from the COMSTAT that GetCommError fills.
bool input_waiting() {
    COMSTAT stat{};
    GetCommError(st().cid, &stat);
    return stat.cbInQue != 0;
}

// The break key and the status dialog's Cancel between blocks.
void check_break() {
    // Only raises the flag; each engine tests s.cancel at its own checkpoints and aborts there.
    if (break_key_pressed()) st().cancel = true;
}

// --- Writing what was received --------------------------------------------------

class Receiver {
public:
    // Two stages: the newest good block waits in st().block so that the last block of a transfer
    // can be trimmed at flush. Earlier blocks gather in st().buffer and are written kBufferBlocks
    // at a time. A file of 0 means the single block received is a header.
    explicit Receiver(uint16_t file) : file_(file) {}

    // A good block becomes pending; the one pending before goes to the buffer.
    void pend(const uint8_t* block) {
        // The copy replaces st().block outright, so callers run buffer_pending first to save the
        // earlier block.
        std::memcpy(st().block, block, kBlockSize);
        pending_ = true;
    }
    // Moves the pending block into the buffer: false when a write failed.
    bool buffer_pending() {
        if (!pending_) return true;
        // count_ stays below kBufferBlocks here, because reaching it at the next line writes the
        // buffer and resets count_ to 0.
        std::memcpy(st().buffer.data() + size_t(count_) * kBlockSize, st().block, kBlockSize);
        ++count_;
        pending_ = false;
        return count_ < kBufferBlocks || write_buffer();
    }
    bool full() const { return count_ >= kBufferBlocks; }
    bool write_buffer() {
        if (!count_) return true;
        // count_ is cleared even when the write fails, so failed data is not written twice.
        const bool ok = write(st().buffer.data(), uint32_t(count_) * kBlockSize);
        count_ = 0;
        return ok;
    }
    // Writes the buffer and the pending last block (XMODEMFLUSHDATA).
    bool flush() {
        // Buffered blocks go first, keeping file order, and the pending block is always the last
        // one received.
        if (!write_buffer()) return false;
        if (!pending_) return true;
        pending_ = false;
        // Without a file, the single received block becomes the header and nothing is written.
        if (!file_) {
            std::memcpy(st().header, st().block, kBlockSize);
            return true;
        }
        uint32_t length = kBlockSize;
        if (st().header_mode) {
            // In header mode the last block holds header_remainder bytes; a remainder of 0 means a
            // full block.
            length = st().header_remainder ? st().header_remainder : kBlockSize;
        } else if (st().slots[kSlotChop]) {
            // The padding byte is chosen by the block's final byte: 0 strips trailing zeros,
            // anything else strips SUBs. For example, 98 data bytes followed by 30 SUBs give a
            // length of 98. An all-zero block gives length 0, which write accepts without writing.
            const uint8_t pad = st().block[kBlockSize - 1] == 0 ? 0 : SUB;
            while (length && st().block[length - 1] == pad) --length;
        }
        return write(st().block, length);
    }

private:
    // Succeeds without writing when there is no file or no bytes. A DOS error is recorded, and a
    // short count also fails.
    bool write(const uint8_t* data, uint32_t n) {
        if (!file_ || !n) return true;
        uint32_t done = 0;
        const uint16_t e = dos_write(file_, data, n, &done);
        if (e) set_last_dos_error(e);
        return !e && done == n;
    }

    uint16_t file_;
    uint16_t count_ = 0;
    bool pending_ = false;
};

// The end of a failed or cancelled XMODEM receive.
int16_t receive_abort(Receiver& r, int16_t result) {
    // Whatever was already received is written before cancelling. CAN CAN is then sent up to three
    // times, each followed by a 3-second wait for ACK.
    r.flush();
    for (int i = 0; i < 3; ++i) {
        put2(CAN, CAN);
        if (COMREADBYTE(3, 0) == ACK) break;
    }
    return result;
}

// --- XMODEM receive ---------------------------------------------------------------

int16_t wx_receive(uint16_t file, bool syn_seen);

// Returns 0 when EOT ends the transfer, -1 on failure and -2 on cancel. The first byte sent asks
// for CRC ('C') or checksum (NAK) according to the CRC slot.
int16_t xmodem_receive(uint16_t file) {
    CommsState& s = st();
    Receiver out(file);
    uint8_t start = s.slots[kSlotCrc] ? CRCREQ : NAK;
    put_byte(start);
    // Stays false until a block header passes; before that, timeouts repeat the start request
    // instead of NAKs.
    bool started = false;
    // Set by any byte other than SOH or EOT. While it is set, EOT is not accepted, and a block
    // must carry the expected number (or the one before) with a matching complement to
    // resynchronise.
    bool stray = false;
    int timeouts = 0;
    int bad = 0;
    int good = 0;
    uint8_t expected = 1;
    uint16_t errors = 0;
    uint8_t data[kBlockSize];
    for (;;) {
        if (s.cancel) return receive_abort(out, -2);
        // COMREADBYTE gives -1 on timeout and -2 on cancel.
        const int16_t c = COMREADBYTE(10, 0);
        if (c == -2) return receive_abort(out, -2);
        if (c == -1) {
            ++timeouts;
            if (!started) {
                // The check mode flips on the fifth silent timeout. Timeouts 1 to 4 send 'C',
                // timeouts 5 to 9 send NAK (if the slot was set), and the tenth aborts.
                if (timeouts == 5) {
                    // The sender may know only the other check.
                    s.slots[kSlotCrc] = !s.slots[kSlotCrc];
                    start = s.slots[kSlotCrc] ? CRCREQ : NAK;
                }
                if (timeouts >= kMaxTries) return receive_abort(out, -1);
                put_byte(start);
            } else {
                put_byte(NAK);
                ++errors;
                COMPROGRESS(errors, expected);
                if (timeouts >= kMaxTries) return receive_abort(out, -1);
            }
            continue;
        }
        if (c == EOT && !stray) {
            if (!out.flush()) return receive_abort(out, -1);
            put_byte(ACK);
            return 0;
        }
        if (c != SOH) {
            stray = true;
            continue;
        }
        // A block: number, complement, data, check.
        if (!out.buffer_pending()) {
            put2(CAN, CAN);
            return -1;
        }
        // A timeout inside the header sends no NAK; the loop just waits for the next SOH.
        int16_t number = COMREADBYTE(10, 0);
        if (number < 0) {
            if (number == -2) return receive_abort(out, -2);
            continue;
        }
        if (stray && uint8_t(number) != expected && uint8_t(number) != uint8_t(expected - 1)) continue;
        const int16_t complement = COMREADBYTE(10, 0);
        if (complement < 0) {
            if (complement == -2) return receive_abort(out, -2);
            continue;
        }
        if (stray) {
            if (uint8_t(complement) != uint8_t(255 - number)) continue;
            stray = false;
        }
        started = true;
        bool timed_out = false;
        uint16_t crc = 0;
        uint8_t sum = 0;
        for (int i = 0; i < kBlockSize && !timed_out; ++i) {
            const int16_t b = COMREADBYTE(10, 0);
            if (b < 0) {
                if (b == -2) return receive_abort(out, -2);
                timed_out = true;
                break;
            }
            data[i] = uint8_t(b);
            crc = crc_step(crc, uint8_t(b));
            sum = uint8_t(sum + b);
        }
        bool ok = !timed_out;
        // Both check bytes pass through the CRC, so a match leaves 0.
        if (ok && s.slots[kSlotCrc]) {
            for (int i = 0; i < 2 && ok; ++i) {
                const int16_t b = COMREADBYTE(10, 0);
                if (b < 0) {
                    if (b == -2) return receive_abort(out, -2);
                    timed_out = true;
                    ok = false;
                } else {
                    crc = crc_step(crc, uint8_t(b));
                }
            }
            ok = ok && crc == 0;
        } else if (ok) {
            const int16_t b = COMREADBYTE(10, 0);
            if (b == -2) return receive_abort(out, -2);
            timed_out = b < 0;
            ok = b >= 0 && uint8_t(b) == sum;
        }
        // A timeout inside a block counts toward kMaxTries with the other timeouts and is NAKed.
        if (timed_out) {
            ++timeouts;
            put_byte(NAK);
            ++errors;
            if (timeouts >= kMaxTries) return receive_abort(out, -1);
            continue;
        }
        timeouts = 0;
        // Outside resynchronisation, the complement is only checked here, after the whole block
        // has been read.
        ok = ok && uint8_t(complement) == uint8_t(255 - number);
        // A good repeat of the previous block is recognised only after one block was kept, since
        // with good at 0 block 0 would look like the repeat of block 1. Repeats count toward the
        // bad limit.
        if (ok && uint8_t(number) == uint8_t(expected - 1) && good) {
            // A repeat (our acknowledgement was lost): acknowledged, not kept.
            if (!input_waiting()) put_byte(ACK);
            if (++bad >= kMaxTries) return receive_abort(out, -1);
            continue;
        }
        if (!ok || uint8_t(number) != expected) {
            put_byte(NAK);
            ++errors;
            COMPROGRESS(errors, expected);
            if (++bad >= kMaxTries) return receive_abort(out, -1);
            continue;
        }
        bad = 0;
        // Without a file only one block, the header, is taken; a second good block cancels the
        // transfer.
        if (!file && good) {
            put2(CAN, CAN);
            return -1;
        }
        ++good;
        out.pend(data);
        ++expected;
        if (out.full() && !out.write_buffer()) {
            put2(CAN, CAN);
            return -1;
        }
        COMPROGRESS(errors, uint16_t(good));
        check_break();
        // The ACK is sent only while nothing is queued for reading.
        if (!input_waiting()) put_byte(ACK);
    }
}

// --- XMODEM transmit ---------------------------------------------------------------

// The next block of the file (or the header): 1 read, 0 at the end, -1 on a read error.
int read_block(uint16_t file, uint8_t* block, bool header_done) {
    // With no file, the header is the one block; header_done makes the second call report the end.
    if (!file) {
        if (header_done) return 0;
        std::memcpy(block, st().header, kBlockSize);
        return 1;
    }
    uint32_t done = 0;
    if (const uint16_t e = dos_read(file, block, kBlockSize, &done)) {
        set_last_dos_error(e);
        return -1;
    }
    if (!done) return 0;
    // A short read is padded with SUB: 50 bytes read leave 78 SUBs.
    std::memset(block + done, SUB, kBlockSize - done);
    return 1;
}

// CRLF mode turns each LF into CR before the check is computed, so the check covers the bytes
// actually sent.
void send_plain_block(uint8_t number, const uint8_t* block, bool crc_mode) {
    uint8_t frame[3 + kBlockSize + 2];
    frame[0] = SOH;
    frame[1] = number;
    frame[2] = uint8_t(255 - number);
    uint16_t crc = 0;
    uint8_t sum = 0;
    for (int i = 0; i < kBlockSize; ++i) {
        uint8_t b = block[i];
        if (st().slots[kSlotCrlf] && b == '\n') b = '\r';
        frame[3 + i] = b;
        crc = crc_step(crc, b);
        sum = uint8_t(sum + b);
    }
    put(frame, 3 + kBlockSize);
    // Input queued so far is discarded before the check goes out, so the reply read next follows
    // this block's frame.
    flush_input();
    if (crc_mode)
        put2(uint8_t(crc >> 8), uint8_t(crc));
    else
        put_byte(sum);
}

int16_t wx_transmit(uint16_t file);

// Clears the cancel and CAN flags, then waits for the receiver's start byte. NAK chooses checksum,
// 'C' chooses CRC, and 'W' with a real file hands over to WXMODEM. Other bytes are ignored without
// counting.
int16_t xmodem_transmit(uint16_t file) {
    CommsState& s = st();
    s.cancel = s.can_received = false;
    flush_input();
    int timeouts = 0;
    for (;;) {
        const int16_t c = COMREADBYTE(10, 1);
        if (c == -2 || s.can_received) return -2;
        if (c == -1) {
            if (++timeouts >= kMaxTries) return -1;
            continue;
        }
        if (c == NAK) {
            s.slots[kSlotCrc] = 0;
            break;
        }
        if (c == CRCREQ) {
            s.slots[kSlotCrc] = 1;
            break;
        }
        if (c == WREQ && file) return wx_transmit(file);
    }
    const bool crc_mode = s.slots[kSlotCrc] != 0;
    uint8_t number = 1;
    uint16_t sent = 0, errors = 0;
    uint8_t block[kBlockSize];
    bool header_done = false;
    for (;;) {
        const int got = read_block(file, block, header_done);
        if (got < 0) return -1;
        if (got == 0) break;
        header_done = true;
        bool acknowledged = false;
        // Each block is sent up to kMaxTries times. Any reply other than ACK, a timeout included,
        // counts as an error and resends the block.
        for (int tries = 0; tries < kMaxTries && !acknowledged; ++tries) {
            if (s.cancel) return -2;
            send_plain_block(number, block, crc_mode);
            const int16_t reply = COMREADBYTE(10, 1);
            if (reply == -2 || s.can_received) return -2;
            if (reply == ACK) {
                acknowledged = true;
            } else {
                ++errors;
                COMPROGRESS(errors, uint16_t(sent + 1));
            }
        }
        if (!acknowledged) return -1;
        ++sent;
        // The block number is a byte, so it wraps from 255 to 0.
        ++number;
        COMPROGRESS(errors, sent);
        check_break();
        if (s.cancel) return -2;
    }
    flush_input();
    // EOT repeats until ACK. Only timeouts count toward the limit; other bytes just trigger
    // another EOT.
    for (int repeats = 0;;) {
        put_byte(EOT);
        const int16_t reply = COMREADBYTE(10, 0);
        if (reply == ACK) return 0;
        if (reply == -2) return -2;
        if (reply == -1 && ++repeats >= kMaxTries) return -1;
        if (reply == -1) ++errors;
    }
}

// --- WXMODEM ------------------------------------------------------------------------

bool needs_escape(uint8_t b) { return b == DLE || b == XON || b == XOFF || b == SYN; }

// A WXMODEM frame always uses the CRC, computed over the unescaped bytes. Every byte after the
// three SYNs passes through the escape, so a data byte 0x11 goes out as DLE 0x51.
void wx_send_block(uint8_t number, const uint8_t* block) {
    std::vector<uint8_t> frame{SYN, SYN, SYN};
    auto add = [&frame](uint8_t b) {
        if (needs_escape(b)) {
            frame.push_back(DLE);
            frame.push_back(uint8_t(b ^ 0x40));
        } else {
            frame.push_back(b);
        }
    };
    add(SOH);
    add(number);
    add(uint8_t(255 - number));
    uint16_t crc = 0;
    for (int i = 0; i < kBlockSize; ++i) {
        uint8_t b = block[i];
        if (st().slots[kSlotCrlf] && b == '\n') b = '\r';
        add(b);
        crc = crc_step(crc, b);
    }
    add(uint8_t(crc >> 8));
    add(uint8_t(crc));
    put(frame.data(), frame.size());
}

// A byte of a WXMODEM block with escapes decoded: -1 on a read failure
// (timeout, cancel, an unescaped SYN or a bad escape).
int16_t wx_read() {
    // An unescaped SYN starts a new block, so it fails the current one; a cancel (-2) also comes
    // back as -1.
    const int16_t c = COMREADBYTE(10, 0);
    if (c < 0 || c == SYN) return -1;
    if (c != DLE) return c;
    const int16_t e = COMREADBYTE(10, 0);
    // The accepted escapes are DLE, XON, XOFF and SYN XOR 0x40 (0x50, 0x51, 0x53, 0x56).
    if (e != 'P' && e != 'Q' && e != 'S' && e != 'V') return -1;
    return int16_t(e ^ 0x40);
}

int16_t wx_receive_abort(Receiver& out, int16_t result) {
    // XOFF holds the sender back while the received data is written.
    put_byte(XOFF);
    out.flush();
    put_byte(XON);
    const uint8_t cans[3] = {CAN, CAN, CAN};
    put(cans, 3);
    // Two seconds of silence.
    while (COMREADBYTE(2, 0) >= 0) {
    }
    put2(CAN, CAN);
    COMREADBYTE(5, 0);
    COMREADBYTE(5, 0);
    for (int i = 0; i < 3; ++i) {
        put_byte(ACK);
        // WAITCENTISECONDS(100) pauses for one second between rounds.
        WAITCENTISECONDS(100);
        put2(CAN, CAN);
        if (COMREADBYTE(3, 0) == CAN) break;
    }
    put_byte(ACK);
    return result;
}

// syn_seen is true when the handshake already read the first SYN, so the first pass skips waiting
// for it. Returns 0, -1 or -2 like xmodem_receive.
int16_t wx_receive(uint16_t file, bool syn_seen) {
    CommsState& s = st();
    Receiver out(file);
    uint8_t expected = 1, refused = 0;
    int failures = 0;
    bool nak_sent = false;
    uint16_t errors = 0, good = 0;
    uint8_t data[kBlockSize];
    // Sends only one NAK per run of rejected blocks, cleared by the next good block. Only check
    // failures (counts) move toward the failure limit.
    auto refuse = [&](bool counts) {
        if (!nak_sent) {
            put2(NAK, uint8_t(expected % 4));
            refused = expected;
            nak_sent = true;
        }
        ++errors;
        COMPROGRESS(errors, good);
        if (counts) ++failures;
    };
    for (;;) {
        if (!syn_seen) {
            check_break();
            if (s.cancel) return wx_receive_abort(out, -2);
            const int16_t c = COMREADBYTE(10, 0);
            if (c == -2) return wx_receive_abort(out, -2);
            if (c == -1) {
                // Silence resends the NAK for the last refused number modulo 4, which is 0 before
                // any refusal.
                put2(NAK, uint8_t(refused % 4));
                // The abort comes on the eleventh silent wait, one later than the check at the end
                // of the loop.
                if (++failures > kMaxTries || s.cancel) return wx_receive_abort(out, -1);
                continue;
            }
            if (c == EOT) {
                // A single EOT is NAKed. A second EOT, or five seconds of silence, confirms the
                // end; a SYN instead starts a block.
                put_byte(NAK);
                const int16_t again = COMREADBYTE(5, 0);
                if (again == EOT || again < 0) {
                    put_byte(ACK);
                    if (!out.flush()) return wx_receive_abort(out, -1);
                    return 0;
                }
                if (again != SYN) continue;
            } else if (c != SYN) {
                continue;
            }
        }
        syn_seen = false;
        int16_t c;
        // Extra SYNs before SOH are skipped.
        do c = COMREADBYTE(10, 0);
        while (c == SYN);
        if (c != SOH) continue;
        const int16_t number = wx_read();
        const int16_t complement = number < 0 ? -1 : wx_read();
        if (number < 0 || complement < 0) {
            refuse(false);
            continue;
        }
        // The pending block is buffered only once a header has been read.
        if (!out.buffer_pending()) return wx_receive_abort(out, -1);
        bool ok = true;
        uint16_t crc = 0;
        // The 128 data bytes and the two CRC bytes all pass through the CRC, so a match leaves 0.
        for (int i = 0; i < kBlockSize + 2 && ok; ++i) {
            const int16_t b = wx_read();
            if (b < 0) ok = false;
            else if (i < kBlockSize) data[i] = uint8_t(b);
            if (b >= 0) crc = crc_step(crc, uint8_t(b));
        }
        if (!ok) {
            refuse(false);
        } else if (uint8_t(complement) != uint8_t(255 - number) || crc != 0) {
            refuse(true);
        } else if (uint8_t(number) != expected) {
            refuse(false);
        } else {
            // The acknowledgement carries the block number modulo 4, matching the two-bit numbers
            // the transmitter decodes.
            put2(ACK, uint8_t(number % 4));
            failures = 0;
            nak_sent = false;
            out.pend(data);
            ++expected;
            ++good;
            if (out.full()) {
                put_byte(XOFF);
                const bool written = out.write_buffer();
                put_byte(XON);
                if (!written) return wx_receive_abort(out, -1);
            }
            COMPROGRESS(errors, good);
        }
        if (failures >= kMaxTries) return wx_receive_abort(out, -1);
    }
}

// base and next are 16-bit counts, and the block number sent is next truncated to a byte. The
// window is open while next - base < 4.
int16_t wx_transmit(uint16_t file) {
    CommsState& s = st();
    uint16_t base = 1;  // the first block not acknowledged
    uint16_t next = 1;  // the next block to send
    bool at_end = false;
    int retries = 0;
    uint16_t errors = 0;
    uint8_t block[kBlockSize];
    // Seeks to (number - 1) * 128, so block 5 resumes at offset 512; it fails only when the seek
    // fails.
    auto go_back = [&](uint16_t number) {
        uint32_t pos = 0;
        if (dos_seek(file, uint32_t(number - 1) * kBlockSize, 0, &pos)) return false;
        next = number;
        at_end = false;
        return true;
    };
    // Sends CAN CAN and waits for CAN CAN back, resending on each 4-second timeout, up to three
    // timeouts; an ACK ends the exchange.
    auto abort = [&](int16_t result) {
        put2(CAN, CAN);
        for (int timeouts = 0; timeouts < 3;) {
            const int16_t c = COMREADBYTE(4, 0);
            if (c == CAN && COMREADBYTE(4, 0) == CAN) break;
            if (c < 0) {
                ++timeouts;
                ++errors;
                put2(CAN, CAN);
            }
        }
        put_byte(ACK);
        return result;
    };
    while (!s.cancel && retries < kMaxTries) {
        COMPROGRESS(errors, uint16_t(base - 1));
        check_break();
        if (s.cancel) break;
        // Fill the window of four blocks.
        if (!at_end && uint16_t(next - base) < 4) {
            const int got = read_block(file, block, false);
            if (got < 0) return -1;
            if (got == 0) {
                at_end = true;
            } else {
                wx_send_block(uint8_t(next), block);
                ++next;
            }
        }
        // The replies already received.
        while (input_waiting()) {
            // Reading with CAN watched also sets can_received.
            const int16_t c = COMREADBYTE(1, 1);
            if (c == ACK || c == NAK) {
                const int16_t n = COMREADBYTE(1, 0);
                if (n < 0 || n >= 4) continue;
                // The two-bit reply maps into the window as (n - base) mod 4. With base 6 and ACK
                // 3, (3 - 6) & 3 = 1, so block 7 is acknowledged and base becomes 8.
                const uint16_t offset = uint16_t((n - base) & 3);
                if (c == ACK) {
                    // Block base + offset and all before it arrived.
                    if (uint16_t(base + offset) < next) base = uint16_t(base + offset + 1);
                    retries = 0;
                } else {
                    // A NAK rewinds the file and resends from the refused block.
                    const uint16_t refused = uint16_t(base + offset);
                    if (refused < next) {
                        if (!go_back(refused)) return -1;
                        base = refused;
                    }
                    ++retries;
                    ++errors;
                }
            } else if (c == CAN) {
                if (COMREADBYTE(1, 0) == CAN) {
                    put_byte(ACK);
                    return -2;
                }
            } else if (c == XOFF) {
                // After XOFF, sending stops until XON arrives or a read fails.
                for (int16_t x = 0; x != XON && x >= 0;) x = COMREADBYTE(10, 0);
            }
        }
        // When the file is done and every block acknowledged, EOT is sent until ACK arrives. Only
        // timeouts count, up to three of 5 seconds each.
        if (at_end && base == next) {
            for (int timeouts = 0; timeouts < 3;) {
                put_byte(EOT);
                const int16_t c = COMREADBYTE(5, 0);
                if (c == ACK) return 0;
                if (c < 0) ++timeouts;
            }
            return -1;
        }
        // While the window has room, the loop keeps sending without waiting.
        if (!at_end && uint16_t(next - base) < 4) continue;
        // The window is full: wait for a reply; none: send again from the
        // first block not acknowledged.
        if (!comm_wait_input(s.cid, 10000)) {
            ++retries;
            ++errors;
            if (!go_back(base)) return -1;
        }
    }
    return abort(s.cancel ? -2 : -1);
}

}  // namespace

// Returns a byte, -1 on timeout (setting s.timed_out) or -2 on cancel. The deadline starts at the
// first empty read. With watch_can, a CAN sets can_received but is still returned. Each empty read
// checks the carrier and raises an error when it is lost.
int16_t COMREADBYTE(uint16_t seconds, uint16_t watch_can) {
    CommsState& s = st();
    bool have_deadline = false;
    uint32_t deadline = 0;
    for (;;) {
        if (s.cancel) return -2;
        uint8_t b = 0;
        if (ReadComm(s.cid, &b, 1) == 1) {
            if (watch_can && b == CAN) s.can_received = true;
            return b;
        }
        if (!COMCARRIER(int16_t(s.cid))) RAISEERROR(qx::msg::kNoCarrierDetectedDcd);
        const uint32_t now = GetTickCount();
        if (!have_deadline) {
            deadline = now + uint32_t(seconds) * 1000u;
            have_deadline = true;
        }
        // The signed difference stays correct when the tick count wraps.
        const int32_t left = int32_t(deadline - now);
        if (left <= 0) {
            s.timed_out = true;
            return -1;
        }
        comm_wait_input(s.cid, uint32_t(left));
    }
}

int16_t XMODEMRECEIVE(uint16_t file) {
    CommsState& s = st();
    flush_input();
    // WXMODEM is offered only for a real file: 'W' up to three times, each with 3 seconds to
    // answer with SYN. Otherwise the status dialog's item 103 gets a resource text chosen by the
    // CRC slot, and plain XMODEM follows.
    if (s.slots[kSlotWxmodem] && file) {
        for (int i = 0; i < 3 && !s.cancel; ++i) {
            put_byte(WREQ);
            if (COMREADBYTE(3, 0) == SYN) return wx_receive(file, true);
        }
        if (s.status) {
            char text[32] = {};
            QXLOADOEMSTRING(s.slots[kSlotCrc] ? 20515 : 20514, text, sizeof text);
            SetDlgItemText(s.status, 103, text);
        }
    }
    return xmodem_receive(file);
}

int16_t XMODEMTRANSMIT(uint16_t file) { return xmodem_transmit(file); }

void COMPROGRESS(uint16_t errors, uint16_t block) {
    CommsState& s = st();
    // Times are kept in hundredths of a second; start_time 0 means unset, so a start at tick 0 is
    // stored as 1.
    const uint32_t now = GetTickCount() / 10u;
    if (s.start_time == 0) s.start_time = now ? now : 1;
    if (errors > s.total_errors) {
        // An error total that rises again on the same block extends the consecutive count; a rise
        // on a new block restarts it at 1, and no rise resets it to 0.
        s.consecutive = block == s.error_block ? uint16_t(s.consecutive + 1) : 1;
        s.error_block = block;
    } else {
        s.consecutive = 0;
    }
    s.total_errors = errors;
    s.blocks_done = block;
    if (s.status) {
        auto show = [&](int item, const std::string& text) { SetDlgItemText(s.status, item, text.c_str()); };
        const uint32_t elapsed = now - s.start_time;
        // 128 bytes per block times 100 hundredths per second gives bytes per second: 50 blocks in
        // 500 hundredths is 1280.
        if (elapsed) show(110, std::to_string(uint32_t(block) * 12800u / elapsed));
        show(106, std::to_string(block));
        show(108, s.total_blocks ? std::to_string(uint32_t(block) * 100u / s.total_blocks) : "??");
        show(112, std::to_string(errors));
        show(114, std::to_string(s.consecutive));
    }
    if (break_key_pressed()) s.cancel = true;
}
