// The event message block of QXUTIL30: another program hands the running
// application an event with a 16-bit value, four numbers and two texts in a
// 584-byte global block, message 0x1000 to its main window; a sender that
// waits gets the changed numbers and texts back.
//
// The block, little-endian:
//   0  1            2  mode: 1 sent (the sender waits), 2 posted
//   4  result       6  the sender's value
//   8, 18, 28, 38   the numbers: type word (2 double, 4 16-bit, 8, 16 and
//                   32 32-bit integers) and 8 value bytes
//   48, 58          the texts: type word 1, the text's offset in the block
//                   (32 bits), its length (16 bits), 2 bytes not used
//   68              text 1 and its NUL, directly followed by text 2 and its NUL
// The texts' offsets are checked against the block and their lengths against
// 256 before anything is copied.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qxplat/wintypes.h"

#define QX_EVENTBLOCK_SIZE 584
#define QX_EVENTTEXT_MAX 256

extern "C" {

enum : uint16_t { QXEVENT_SENT = 1, QXEVENT_POSTED = 2 };
enum : uint16_t { QXEVENT_MESSAGE = 0x1000 };

// The block's fields, read from and written to the bytes one by one.
struct EVENTBLOCK {
    uint16_t one;
    uint16_t mode;
    uint16_t result;
    uint16_t value;
    struct {
        uint16_t type;
        uint8_t bytes[8];  // the double or the integer, little-endian
    } numbers[4];
    struct {
        uint16_t type;
        uint32_t offset;
        uint16_t length;
    } texts[2];
};

// Sends (send != 0, waiting for the answer) or posts the event to a window
// (of this program or, through the platform, of another running copy). The
// numbers point to doubles, the texts to buffers of at least 257 bytes; a
// sent event writes back the numbers (when all four came back as numbers)
// and the texts. 0, 20, 33, 88 or the receiver's result.
QX_EXPORT uint16_t EVENTMESSAGE(qxplat::HWND window, int16_t send, uint16_t value, double* number1,
                                double* number2, double* number3, double* number4, char* text1, char* text2);

// The block's fields from its bytes (QX_EVENTBLOCK_SIZE) and back.
QX_EXPORT void EVENTBLOCKREAD(const uint8_t* bytes, EVENTBLOCK* block);
QX_EXPORT void EVENTBLOCKWRITE(const EVENTBLOCK* block, uint8_t* bytes);

}  // extern "C"
