// The serial port of the language: its settings and state, the modem
// sequences, the COMMS statement and OPEN, CLOSE and WAIT COMMS, the file
// transfer driver with its name header and Transfer Status dialog, the
// Communications Parameters dialog, and the XMODEM engines (xmodem.cpp).
//
// Header block (auto mode), 128 bytes sent as the first block of a file:
//   0   the file's DOS name without folder, NUL-ended
//   64  whole 128-byte blocks, signed 16-bit decimal text, NUL-ended
//   72  bytes in the last partial block (size mod 128), decimal, NUL-ended
//   80  1 when another file follows, else 0
//   81..127 unused (0)
// A received header is trusted for nothing but a base name (no drive, folder
// or "..", at most 64 bytes) made in the receiving folder, a block count and
// a remainder clamped to 0..127.
#pragma once
#include <cstdint>
#include <vector>

#include "interp/interp.h"
#include "qxplat/wintypes.h"

extern "C" {

// Opens the port with the settings unless it is open: 0 or a message number.
uint16_t COMOPEN(void);
// The line settings (binary: 8 data bits, no parity, one stop bit): 0 or a
// message number; a rate above the table raises 41.
uint16_t COMSETSTATE(uint16_t binary);
// Hangs up after an interactive transfer, closes the port and the status dialog.
void COMCLOSE(void);
void COMCLOSEDIALOG(void);
// 1 when the carrier is present.
uint16_t COMCARRIER(int16_t port);
// 0, 415 (the write failed while the carrier is present) or 126.
uint16_t COMWRITESTRING(int16_t port, const char* text);
// Writes a text; a failure raises 125.
void COMSENDTEXT(const char* text);
// 0 when the carrier comes within that many one-second checks, else -1.
int16_t COMWAITCARRIER(int16_t seconds);
// Waits n hundredths of a second letting messages through; the time of day
// in hundredths.
uint32_t WAITCENTISECONDS(uint16_t n);
// The dialog procedure of the Transfer Status dialog (16033).
qxplat::BOOL COMFPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// The XMODEM side (xmodem.cpp). A byte (0 to 255), -1 on timeout, -2 when
// cancelled; no carrier raises 126.
int16_t COMREADBYTE(uint16_t seconds, uint16_t watch_can);
// file: a DOS handle, or 0 for the header block. 0 done, -1 failed, -2 cancelled.
int16_t XMODEMRECEIVE(uint16_t file);
int16_t XMODEMTRANSMIT(uint16_t file);
// The progress display: the error count and the current block.
void COMPROGRESS(uint16_t errors, uint16_t block);

}  // extern "C"

namespace qx::interp {

enum CommSlot {
    kSlotPort,        // 0 = COM1 .. 8 = COM9
    kSlotBaud,
    kSlotParity,      // 0 none, 1 odd, 2 even
    kSlotStopBits,
    kSlotWordLength,
    kSlotDirection,   // 1 transmit, 0 receive
    kSlotAuto,        // a header block goes before each file
    kSlotWxmodem,
    kSlotCrc,
    kSlotChop,        // strip the pad characters of the last received block
    kSlotCrlf,        // a line feed of a transmitted file is sent as carriage return
    kCommSlots
};

struct CommSlotLimits {
    int32_t min, max, start;
};
extern const CommSlotLimits kCommSlotLimits[kCommSlots];

inline constexpr uint16_t kModemTextMax = 28;
inline constexpr uint16_t kTransferNameMax = 88;
inline constexpr uint16_t kBlockSize = 128;
inline constexpr uint16_t kBufferBlocks = 16;
inline constexpr uint16_t kCommQueue = 8000;

struct CommsState {
    int32_t slots[kCommSlots];
    char dial[kModemTextMax + 1];
    char init[kModemTextMax + 1];
    char file[kTransferNameMax + 1];
    bool loaded;  // the settings were read
    int16_t in_threshold, out_threshold;
    uint16_t in_queue, out_queue;  // the queue sizes of the next open
    uint16_t state;  // 0 closed, 1 open, 2 open and the modem used interactively
    int cid;
    std::vector<uint8_t> buffer;  // 16 blocks being received
    uint8_t block[kBlockSize];
    uint8_t header[kBlockSize];
    bool cancel;
    bool can_received;
    bool timed_out;
    uint16_t total_blocks;  // for the display; 0 when unknown
    uint32_t file_size;     // from a received header
    uint16_t header_remainder;
    bool header_mode;  // the header's remainder decides the last block's length
    qxplat::HWND status;
    // Progress.
    uint16_t blocks_done, total_errors, error_block, last_errors, consecutive;
    uint32_t start_time;
};
extern CommsState g_comms;

// Reads the keys Comm, Dial and Cominit once; writes them.
void load_comm_settings();
void write_comm_settings();

}  // namespace qx::interp
