// Serial ports: the communications functions over host terminal devices.
//
// "COMn:" (n from 1 to 9) names the host device given by the environment
// variable QX_COM<n>, else by the key COM<n> of the section [Serial Ports]
// of QX30.INI, else /dev/ttyS<n-1>. A port is held exclusively: another
// process that opens the same device gets IE_HARDWARE. Line settings go to
// termios; rates termios lacks give IE_BAUDRATE. The carrier is the
// device's TIOCM_CD line; a device without modem lines (a pseudo-terminal)
// always has a carrier.
//
// A port with notification enabled wakes the message queue when input
// arrives and posts WM_COMMNOTIFY to its window.
//
// Tests can attach an in-process peer to a port number instead of a device
// (comm_attach_test_peer); its bytes arrive at virtual times.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "qxplat/user.h"
#include "qxplat/wintypes.h"

namespace qxplat {

// OpenComm failures.
inline constexpr int IE_BADID = -1;     // no such port
inline constexpr int IE_OPEN = -2;      // already open here
inline constexpr int IE_NOPEN = -3;     // not open
inline constexpr int IE_MEMORY = -4;    // the queues cannot be had
inline constexpr int IE_DEFAULT = -5;   // any other failure
inline constexpr int IE_HARDWARE = -10; // held by another program
inline constexpr int IE_BYTESIZE = -11; // word length the device refuses
inline constexpr int IE_BAUDRATE = -12; // rate the device cannot run

// Rate indexes of DCB::BaudRate (a value below CBR_110 is the rate itself).
inline constexpr UINT CBR_110 = 0xFF10;
inline constexpr UINT CBR_300 = 0xFF11;
inline constexpr UINT CBR_600 = 0xFF12;
inline constexpr UINT CBR_1200 = 0xFF13;
inline constexpr UINT CBR_2400 = 0xFF14;
inline constexpr UINT CBR_4800 = 0xFF15;
inline constexpr UINT CBR_9600 = 0xFF16;
inline constexpr UINT CBR_14400 = 0xFF17;
inline constexpr UINT CBR_19200 = 0xFF18;
inline constexpr UINT CBR_38400 = 0xFF1B;
inline constexpr UINT CBR_56000 = 0xFF1F;
inline constexpr UINT CBR_128000 = 0xFF23;
inline constexpr UINT CBR_256000 = 0xFF27;

inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE TWOSTOPBITS = 2;

// The device control block (in memory only).
struct DCB {
    BYTE Id;
    UINT BaudRate;
    BYTE ByteSize;  // 5 to 8
    BYTE Parity;
    BYTE StopBits;
    BYTE fBinary, fRtsDisable, fParity, fOutxCtsFlow, fOutxDsrFlow, fDtrDisable, fOutX, fInX, fNull, fChEvt,
        fDtrflow, fRtsflow;
    char XonChar, XoffChar;
    UINT XonLim, XoffLim;
    char EvtChar;
};

struct COMSTAT {
    BYTE status;
    UINT cbInQue;   // bytes waiting to be read
    UINT cbOutQue;  // bytes waiting to be sent
};

// GetCommError's error bits.
inline constexpr UINT CE_RXOVER = 0x0001;
inline constexpr UINT CE_FRAME = 0x0008;
inline constexpr UINT CE_BREAK = 0x0010;  // a break condition
inline constexpr UINT CE_MODE = 0x8000;  // the port is not open

// EscapeCommFunction.
inline constexpr int SETRTS = 3;
inline constexpr int CLRRTS = 4;
inline constexpr int SETDTR = 5;
inline constexpr int CLRDTR = 6;
inline constexpr int SETXOFF = 1;   // act as if XOFF came: output stops
inline constexpr int SETXON = 2;    // act as if XON came: output goes on
inline constexpr int RESETDEV = 7;  // reset the device (nothing to do for a terminal)

// Event word bits (SetCommEventMask).
inline constexpr UINT EV_RXCHAR = 0x0001;  // a byte arrived
inline constexpr UINT EV_RXFLAG = 0x0002;  // the event character arrived
inline constexpr UINT EV_TXEMPTY = 0x0004;  // the last byte was sent
inline constexpr UINT EV_BREAK = 0x0040;   // a break was set

// Modem status bits (GetCommModemStatus).
inline constexpr BYTE MS_CTS_ON = 0x10;
inline constexpr BYTE MS_DSR_ON = 0x20;
inline constexpr BYTE MS_RING_ON = 0x40;
inline constexpr BYTE MS_RLSD_ON = 0x80;  // carrier

// WM_COMMNOTIFY (qxplat/user.h): wParam the port, lParam the reasons.
inline constexpr UINT CN_RECEIVE = 0x0001;
inline constexpr UINT CN_TRANSMIT = 0x0002;
inline constexpr UINT CN_EVENT = 0x0004;

// The port ("COM1:" to "COM9:"): its id (0 and up) or an IE_ failure. The
// queue sizes bound the bytes held for reading and writing.
QXPLAT_API int OpenComm(const char* name, UINT in_queue, UINT out_queue);
QXPLAT_API int CloseComm(int cid);
QXPLAT_API int GetCommState(int cid, DCB* dcb);
// 0, or an IE_ failure (the settings stay as they were).
QXPLAT_API int SetCommState(const DCB* dcb);
// Bytes read (0 when none wait); negative on a failure.
QXPLAT_API int ReadComm(int cid, void* buf, int n);
// Bytes written; the negative count written on a failure.
QXPLAT_API int WriteComm(int cid, const void* buf, int n);
// The error bits since the last call (CE_MODE for a port not open); the
// queue counts in *stat when given.
QXPLAT_API UINT GetCommError(int cid, COMSTAT* stat);
// queue 0 drops the bytes waiting to be sent, 1 those waiting to be read.
QXPLAT_API int FlushComm(int cid, int queue);
QXPLAT_API LONG EscapeCommFunction(int cid, int function);
QXPLAT_API BYTE GetCommModemStatus(int cid);
// The events to record in the port's event word: the address of the live
// word (null when the port is not open).
QXPLAT_API UINT* SetCommEventMask(int cid, UINT mask);
// The event word's bits of the mask, which are cleared.
QXPLAT_API UINT GetCommEventMask(int cid, int mask);
// Holds the line in the break state until ClearCommBreak: 0 or IE_NOPEN.
QXPLAT_API int SetCommBreak(int cid);
QXPLAT_API int ClearCommBreak(int cid);
// WM_COMMNOTIFY to window when at least in_trigger bytes wait (-1 or a null
// window: none), with CN_EVENT when an event of the event mask was
// recorded meanwhile. With an output trigger above 0, a write that leaves
// fewer than that many bytes waiting to be sent posts CN_TRANSMIT (writes
// are never left waiting).
QXPLAT_API BOOL EnableCommNotification(int cid, HWND window, int in_trigger, int out_trigger);
// Waits until input waits at the port or ms milliseconds have passed: true
// when input waits. In virtual time the clock jumps to the end of the wait
// (or to the time a test peer's bytes arrive).
QXPLAT_API bool comm_wait_input(int cid, uint32_t ms);
// The host device that "COMn:" names.
QXPLAT_API std::string comm_device(int port_number);

// A test peer in place of a device, for one port number (1 to 9).
class CommTestPeer {
public:
    virtual ~CommTestPeer() = default;
    // The program wrote these bytes.
    virtual void received(const uint8_t* data, size_t n) = 0;
    // The program waits for input (before the clock moves).
    virtual void idle() {}
};
// Attaches (null: detaches) the peer; the port must not be open.
QXPLAT_API void comm_attach_test_peer(int port_number, CommTestPeer* peer);
// The peer's bytes, arriving delay_ms after the current time.
QXPLAT_API void comm_test_send(int port_number, const void* data, size_t n, uint32_t delay_ms = 0);
// The carrier the peer shows (present at attachment).
QXPLAT_API void comm_test_carrier(int port_number, bool present);

}  // namespace qxplat
