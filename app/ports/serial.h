// The serial port's port: the Comms object's view of the language's serial
// port, opening, writing, the carrier and file transfers.
#pragma once
#include "ports/common.h"

namespace qx::host {

// The serial port's settings and state as the Comms object reaches them
// (pointers into the interpreter's serial state; the settings are read
// once before the first view).
struct CommsView {
    int32_t* slots;  // port (0 = COM1), baud, parity, stop bits, word length, direction, auto, wxmodem, crc, chop, crlf
    char* dial;      // at most 28 characters, OEM
    char* init;
    int16_t* in_threshold;
    int16_t* out_threshold;
    uint16_t* state;  // 0 closed, 1 open, 2 open with a modem connection
    int* cid;
    uint16_t* in_queue;  // the queue sizes of the next open
    uint16_t* out_queue;
};

#define QX_SERIAL_OPERATIONS(X) \
    /* the serial port of the language: its state; opening (0 or the error) and closing it; the carrier;   */         \
    /* a text written (0, 415 or 126); the carrier awaited that many seconds (0 came, -1 not); a wait in    */        \
    /* hundredths of a second; a file sent (send 1) or received through the transfer (raises)               */        \
    X(CommsView, comms_view, (), ())                                                                                  \
    X(uint16_t, comm_open, (), ())                                                                                    \
    X(void, comm_close, (), ())                                                                                       \
    X(uint16_t, comm_carrier, (), ())                                                                                 \
    X(uint16_t, comm_write, (const char* text), (text))                                                               \
    X(void, wait_centiseconds, (uint16_t n), (n))                                                                     \
    X(void, comm_transfer, (const char* path, uint16_t send), (path, send))

struct SerialPort {
    QX_SERIAL_OPERATIONS(QX_PORT_MEMBER)
};

extern SerialPort g_serial;

#define QX_PORT_INSTANCE g_serial
QX_SERIAL_OPERATIONS(QX_PORT_CALL)
#undef QX_PORT_INSTANCE

}  // namespace qx::host
