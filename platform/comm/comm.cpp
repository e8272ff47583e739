// Serial ports over termios, and the in-process test peers.
//
// Each open port keeps an input queue of its own (the size OpenComm was
// given): bytes are taken from the device into it when the program reads,
// asks for the queue counts, or when the message queue's wait sees input
// for a port with notification enabled. Writes go straight to the device.
#include "qxplat/comm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../user/user_impl.h"
#include "qxplat/clock.h"
#include "qxplat/profile.h"
#include "qxplat/user.h"

namespace qxplat {

namespace {

// Ports are COM1 to COM9. A port's id (cid) is its number minus one, and it indexes both g_ports
// and g_test.
constexpr int kPorts = 9;

// Each entry matches a DCB BaudRate given either as the plain rate or as its CBR_ index. speed is
// the termios constant to use for it.
struct Rate {
    UINT rate;
    UINT index;
    speed_t speed;  // 0: termios has no such rate
};
constexpr Rate kRates[] = {
    {110, CBR_110, B110},       {300, CBR_300, B300},         {600, CBR_600, B600},
    {1200, CBR_1200, B1200},    {2400, CBR_2400, B2400},      {4800, CBR_4800, B4800},
    {9600, CBR_9600, B9600},    {14400, CBR_14400, 0},        {19200, CBR_19200, B19200},
    {38400, CBR_38400, B38400}, {56000, CBR_56000, 0},        {57600, 0, B57600},
    {115200, 0, B115200},       {128000, CBR_128000, 0},      {230400, 0, B230400},
    {256000, CBR_256000, 0},
};

// The termios speed of a DCB rate: 0 when there is none.
speed_t speed_of(UINT baud) {
    // Either form matches, so 9600 and CBR_9600 both give B9600. An index of 0 is skipped, so a
    // BaudRate of 0 matches nothing and gets 0.
    for (const Rate& r : kRates)
        if (r.rate == baud || (r.index && r.index == baud)) return r.speed;
    return 0;
}

// The simulated device for a port with an in-process peer. Bytes the peer sends wait in pending,
// sorted by due tick, until take_input_raw moves them. carrier decides the modem status that is
// reported.
struct TestPort {
    CommTestPeer* peer = nullptr;
    struct Chunk {
        uint32_t due;
        std::vector<uint8_t> bytes;
    };
    std::deque<Chunk> pending;
    bool carrier = true;
};
// Indexed by port number minus one and kept whether or not the port is open, so a peer attached
// before OpenComm makes that port a test port.
TestPort g_test[kPorts];

struct Port {
    int fd = -1;         // the device; -1 for a test peer
    int number = 0;      // 1 to 9
    // Capacity of the input queue. take_input_raw never fills it past this, so extra bytes stay in
    // the device or in pending.
    UINT in_size = 0;
    std::deque<uint8_t> in;
    // CE_ bits that collect until GetCommError returns and clears them.
    UINT errors = 0;
    DCB dcb{};
    HWND notify = nullptr;
    // -1 while notification is off. A positive count makes the device wake the message queue and
    // sets how many queued bytes trigger CN_RECEIVE.
    int in_trigger = -1;
    int out_trigger = -1;
    UINT event_mask = 0;
    UINT events = 0;  // the event word
    bool in_break = false;
    // Set once a receive notification is posted, and cleared by a read that takes bytes, by a
    // flush or by EnableCommNotification, so at most one receive notification is outstanding.
    bool notified = false;
    // Whether fd is registered with usr::add_wake_fd, so update_watch and CloseComm know whether
    // to remove it.
    bool watched = false;
};
// Open ports by cid. A slot is null while that port is closed.
std::unique_ptr<Port> g_ports[kPorts];

// Gives null for ids outside 0 to 8 and for closed ports. Every public call checks for this.
Port* port(int cid) {
    if (cid < 0 || cid >= kPorts) return nullptr;
    return g_ports[cid].get();
}

// A port opened while a peer was attached has fd -1, and that is what selects the test path.
TestPort* test_of(const Port* p) {
    return p && p->fd < 0 ? &g_test[p->number - 1] : nullptr;
}

void take_input_raw(Port* p);

// Moves what has arrived into the input queue (as much as it holds) and
// records the events of the mask.
void take_input(Port* p) {
    // Only the newly added bytes are scanned for EvtChar, so a byte that was already queued
    // doesn't raise EV_RXFLAG again.
    const size_t before = p->in.size();
    take_input_raw(p);
    if (p->in.size() == before) return;
    if (p->event_mask & EV_RXCHAR) p->events |= EV_RXCHAR;
    // An EvtChar of 0 turns off EV_RXFLAG detection.
    if ((p->event_mask & EV_RXFLAG) && p->dcb.EvtChar)
        for (size_t i = before; i < p->in.size(); ++i)
            if (p->in[i] == uint8_t(p->dcb.EvtChar)) p->events |= EV_RXFLAG;
}

void take_input_raw(Port* p) {
    if (TestPort* t = test_of(p)) {
        const uint32_t now = GetTickCount();
        // Only chunks whose due tick has passed are delivered, compared by signed difference so
        // tick wraparound keeps the order. Example: in_size 4, an empty queue and a due 6-byte
        // chunk: 4 bytes move and 2 stay at the front for a later call.
        while (!t->pending.empty() && int32_t(t->pending.front().due - now) <= 0 && p->in.size() < p->in_size) {
            auto& chunk = t->pending.front().bytes;
            size_t n = std::min<size_t>(chunk.size(), p->in_size - p->in.size());
            p->in.insert(p->in.end(), chunk.begin(), chunk.begin() + long(n));
            chunk.erase(chunk.begin(), chunk.begin() + long(n));
            if (chunk.empty()) t->pending.pop_front();
        }
        return;
    }
    uint8_t buf[512];
    // Each read asks only for the room left. The fd is nonblocking, so the loop ends when read
    // returns EAGAIN on a drained device, or 0.
    while (p->in.size() < p->in_size) {
        size_t room = std::min<size_t>(sizeof buf, p->in_size - p->in.size());
        ssize_t n = ::read(p->fd, buf, room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p->in.insert(p->in.end(), buf, buf + n);
    }
}

void update_watch(Port* p);

// The message queue's wait saw input at a port's device.
bool device_ready(int fd) {
    // The message queue calls this with the readable fd. It drains that port, posts at most one
    // WM_COMMNOTIFY, and returns true only if one was posted.
    for (auto& slot : g_ports) {
        Port* p = slot.get();
        if (!p || p->fd != fd) continue;
        take_input(p);
        bool made = false;
        // Posts only when queued input has reached the trigger and no earlier receive notification
        // is unanswered. CN_EVENT is added when any masked event is pending.
        if (p->notify && !p->notified && p->in_trigger > 0 && p->in.size() >= size_t(p->in_trigger)) {
            const UINT flags = CN_RECEIVE | ((p->events & p->event_mask) ? CN_EVENT : 0);
            // wParam is the cid, which is the slot's index in g_ports.
            p->notified = PostMessage(p->notify, WM_COMMNOTIFY, WPARAM(&slot - g_ports), LPARAM(flags)) != FALSE;
            made = p->notified;
        }
        // Rechecked afterwards, so a posted notification or a full queue stops the watch and the
        // fd doesn't keep waking the queue while nobody reads.
        update_watch(p);
        return made;
    }
    return false;
}

// The device wakes the queue while a notification can come and the input
// queue has room.
void update_watch(Port* p) {
    // Test ports have no descriptor to watch.
    if (p->fd < 0) return;
    // A port is watched only while a window wants receive notifications, none is outstanding and
    // the queue has room.
    const bool want = p->notify && p->in_trigger > 0 && !p->notified && p->in.size() < p->in_size;
    if (want == p->watched) return;
    if (want)
        usr::add_wake_fd(p->fd, device_ready);
    else
        usr::remove_wake_fd(p->fd);
    p->watched = want;
}

int open_device(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // EBUSY becomes IE_HARDWARE, ENOMEM becomes IE_MEMORY, and any other failure becomes IE_BADID.
    // OpenComm treats any negative result as an error code.
    if (fd < 0) return errno == EBUSY ? IE_HARDWARE : (errno == ENOMEM ? IE_MEMORY : IE_BADID);
    // A path that is not a terminal is refused as a bad id.
    if (!::isatty(fd)) {
        ::close(fd);
        return IE_BADID;
    }
    // Held exclusively between programs (root passes TIOCEXCL, not the lock).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return IE_HARDWARE;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

// The DCB is validated before the device is touched, so test ports get the same IE_BYTESIZE and
// IE_BAUDRATE checks. Returns 0 on success.
int apply_termios(const Port* p, const DCB* dcb) {
    if (dcb->ByteSize < 5 || dcb->ByteSize > 8) return IE_BYTESIZE;
    const speed_t speed = speed_of(dcb->BaudRate);
    if (!speed) return IE_BAUDRATE;
    // Test ports stop after validation.
    if (p->fd < 0) return 0;
    termios t{};
    if (::tcgetattr(p->fd, &t) != 0) return IE_DEFAULT;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Every framing bit is cleared first, so a setting dropped from the DCB is really turned off.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // ByteSize was checked to be 5 to 8, so the index is 0 to 3; a ByteSize of 7, for example,
    // picks CS7.
    t.c_cflag |= kSizes[dcb->ByteSize - 5];
    if (dcb->Parity == ODDPARITY) t.c_cflag |= PARENB | PARODD;
    if (dcb->Parity == EVENPARITY) t.c_cflag |= PARENB;
    if (dcb->StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
    if (dcb->fParity) t.c_iflag |= INPCK;
    // Both DCB flags map to the single termios hardware flow bit, which covers both directions.
    if (dcb->fOutxCtsFlow || dcb->fRtsflow) t.c_cflag |= CRTSCTS;
    if (dcb->fOutX) t.c_iflag |= IXON;
    if (dcb->fInX) t.c_iflag |= IXOFF;
    // With VMIN and VTIME at 0 and O_NONBLOCK set, read returns at once with whatever is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(p->fd, TCSANOW, &t) != 0) return errno == EINVAL ? IE_BAUDRATE : IE_DEFAULT;
    return 0;
}

}  // namespace

// The path is looked up in order: environment variable QX_COMn, then the COMn entry under Serial
// Ports in QX30.INI, then /dev/ttyS(n-1). COM3 with neither set gives /dev/ttyS2. An out-of-range
// number gives an empty string.
std::string comm_device(int number) {
    if (number < 1 || number > kPorts) return "";
    const std::string key = "COM" + std::to_string(number);
    if (const char* env = std::getenv(("QX_" + key).c_str()); env && *env) return env;
    char buf[260] = {};
    GetPrivateProfileString("Serial Ports", key.c_str(), "", buf, sizeof buf, "QX30.INI");
    if (buf[0]) return buf;
    return "/dev/ttyS" + std::to_string(number - 1);
}

int OpenComm(const char* name, UINT in_queue, UINT out_queue) {
    (void)out_queue;
    // Accepts COM1 to COM9 in any letter case, with an optional colon and nothing after it. com2:
    // is accepted; COM10 is refused because its fifth character is neither the end nor a colon.
    if (!name || (name[0] != 'C' && name[0] != 'c') || (name[1] != 'O' && name[1] != 'o') ||
        (name[2] != 'M' && name[2] != 'm') || name[3] < '1' || name[3] > '9' || (name[4] && name[4] != ':') ||
        (name[4] && name[5]))
        return IE_BADID;
    const int number = name[3] - '0';
    const int cid = number - 1;
    // A port that is already open gives IE_OPEN; it is never shared by two opens.
    if (g_ports[cid]) return IE_OPEN;
    if (in_queue == 0) return IE_MEMORY;
    auto p = std::make_unique<Port>();
    p->number = number;
    p->in_size = in_queue;
    // When a test peer is attached to this number, no device is opened and fd stays -1.
    if (!g_test[cid].peer) {
        const int fd = open_device(comm_device(number));
        if (fd < 0) return fd;
        p->fd = fd;
    }
    // The default state is 9600 baud, 8 data bits, no parity and one stop bit. Id holds the cid,
    // which is how SetCommState finds the port.
    DCB& d = p->dcb;
    d.Id = BYTE(cid);
    d.BaudRate = 9600;
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.fBinary = 1;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    // The defaults are applied before the port is registered. On failure the fd is closed and the
    // slot stays empty.
    if (int e = apply_termios(p.get(), &d)) {
        if (p->fd >= 0) ::close(p->fd);
        return e;
    }
    g_ports[cid] = std::move(p);
    return cid;
}

int CloseComm(int cid) {
    Port* p = port(cid);
    if (!p) return IE_NOPEN;
    // The wake registration is removed before the close, so the message queue doesn't keep a
    // closed descriptor. The test slot and its pending chunks are left as they are.
    if (p->watched) usr::remove_wake_fd(p->fd);
    if (p->fd >= 0) ::close(p->fd);
    g_ports[cid].reset();
    return 0;
}

int GetCommState(int cid, DCB* dcb) {
    Port* p = port(cid);
    // A null dcb is also reported as IE_NOPEN.
    if (!p || !dcb) return IE_NOPEN;
    *dcb = p->dcb;
    return 0;
}

int SetCommState(const DCB* dcb) {
    // The port is chosen by dcb->Id. The stored DCB is replaced only after apply_termios accepts
    // it, so a refused state leaves the old one in force.
    Port* p = dcb ? port(dcb->Id) : nullptr;
    if (!p) return IE_NOPEN;
    if (int e = apply_termios(p, dcb)) return e;
    p->dcb = *dcb;
    return 0;
}

int ReadComm(int cid, void* buf, int n) {
    Port* p = port(cid);
    if (!p || n < 0) return -1;
    take_input(p);
    int got = 0;
    auto* out = static_cast<uint8_t*>(buf);
    // Hands out bytes oldest first, at most n; n of 0 returns 0.
    while (got < n && !p->in.empty()) {
        out[got++] = p->in.front();
        p->in.pop_front();
    }
    // Taking any bytes re-arms the receive notification. update_watch then resumes watching the
    // device if a window wants it.
    if (got) p->notified = false;
    update_watch(p);
    return got;
}

namespace {

// A write went out whole: the transmit notification, and the events.
void sent(int cid, Port* p, int n) {
    // CN_TRANSMIT is posted after every write that sent bytes, while out_trigger is positive. The
    // trigger's value is not compared with any queue count.
    if (n <= 0) return;
    if (p->event_mask & EV_TXEMPTY) p->events |= EV_TXEMPTY;
    if (p->notify && p->out_trigger > 0) {
        const UINT flags = CN_TRANSMIT | ((p->events & p->event_mask) ? CN_EVENT : 0);
        PostMessage(p->notify, WM_COMMNOTIFY, WPARAM(cid), LPARAM(flags));
    }
}

}  // namespace

int WriteComm(int cid, const void* buf, int n) {
    Port* p = port(cid);
    if (!p || n < 0) return -1;
    const auto* data = static_cast<const uint8_t*>(buf);
    // A test port hands the whole buffer to the peer at once and always reports all n sent.
    if (TestPort* t = test_of(p)) {
        if (n && t->peer) t->peer->received(data, size_t(n));
        sent(cid, p, n);
        return n;
    }
    int done = 0;
    while (done < n) {
        ssize_t w = ::write(p->fd, data + done, size_t(n - done));
        if (w > 0) {
            done += int(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        // On a hard error the result is minus the count already written, or -1 when nothing was:
        // 10 bytes out then EIO gives -10, none out gives -1.
        if (w < 0 && errno != EAGAIN) return -done - (done == 0);
        // The device's buffer is full: wait until it takes more.
        pollfd f{p->fd, POLLOUT, 0};
        // Waits up to 2 seconds for room. A timeout or a poll error returns the same negated
        // count.
        if (::poll(&f, 1, 2000) <= 0) return -done - (done == 0);
    }
    sent(cid, p, done);
    return done;
}

UINT GetCommError(int cid, COMSTAT* stat) {
    Port* p = port(cid);
    // For a closed port, stat is zeroed and CE_MODE is returned.
    if (!p) {
        if (stat) *stat = COMSTAT{};
        return CE_MODE;
    }
    take_input(p);
    if (stat) {
        *stat = COMSTAT{};
        stat->cbInQue = UINT(p->in.size());
        int queued = 0;
        // The output count comes from the driver's TIOCOUTQ. Test ports and ioctl failures leave
        // it at 0.
        if (p->fd >= 0 && ::ioctl(p->fd, TIOCOUTQ, &queued) == 0 && queued > 0) stat->cbOutQue = UINT(queued);
    }
    // Reading clears the collected errors, but CE_BREAK keeps being reported while in_break is
    // set, and only ClearCommBreak clears that.
    const UINT e = p->errors | (p->in_break ? CE_BREAK : 0);
    p->errors = 0;
    return e;
}

int FlushComm(int cid, int queue) {
    Port* p = port(cid);
    if (!p) return IE_NOPEN;
    // Queue 1 empties the input: the local queue, the driver's input buffer and, for test ports,
    // every chunk already due, while later chunks remain. Any other value flushes the driver's
    // output.
    if (queue == 1) {
        take_input(p);
        p->in.clear();
        p->notified = false;
        if (p->fd >= 0) ::tcflush(p->fd, TCIFLUSH);
        if (TestPort* t = test_of(p)) {
            const uint32_t now = GetTickCount();
            while (!t->pending.empty() && int32_t(t->pending.front().due - now) <= 0) t->pending.pop_front();
        }
    } else if (p->fd >= 0) {
        ::tcflush(p->fd, TCOFLUSH);
    }
    // After an input flush the queue has room and notified is clear, so watching can resume.
    update_watch(p);
    return 0;
}

LONG EscapeCommFunction(int cid, int function) {
    Port* p = port(cid);
    if (!p) return IE_NOPEN;
    // Test ports return 0 for every function, even unknown ones.
    if (p->fd < 0) return 0;
    int bits = 0;
    switch (function) {
        // Suspends or resumes output as if XOFF or XON had been received.
        case SETXOFF: return ::tcflow(p->fd, TCOOFF) == 0 ? 0 : -1;
        case SETXON: return ::tcflow(p->fd, TCOON) == 0 ? 0 : -1;
        case RESETDEV: return 0;
        case SETRTS:
        case CLRRTS: bits = TIOCM_RTS; break;
        case SETDTR:
        case CLRDTR: bits = TIOCM_DTR; break;
        default: return -1;
    }
    // SETRTS and SETDTR raise their line; CLRRTS and CLRDTR drop it.
    const bool set = function == SETRTS || function == SETDTR;
    // A device without modem lines has nothing to switch.
    ::ioctl(p->fd, set ? TIOCMBIS : TIOCMBIC, &bits);
    return 0;
}

// Returns the address of the event word, which stays valid until CloseComm frees the Port. Setting
// a mask also clears any pending events.
UINT* SetCommEventMask(int cid, UINT mask) {
    Port* p = port(cid);
    if (!p) return nullptr;
    p->event_mask = mask;
    p->events = 0;
    return &p->events;
}

UINT GetCommEventMask(int cid, int mask) {
    Port* p = port(cid);
    if (!p) return 0;
    // Input is pulled first so EV_RXCHAR and EV_RXFLAG are current. Then only the requested bits
    // are returned and cleared.
    take_input(p);
    const UINT got = p->events & UINT(mask);
    p->events &= ~UINT(mask);
    return got;
}

int SetCommBreak(int cid) {
    Port* p = port(cid);
    if (!p) return IE_NOPEN;
    if (p->fd >= 0) ::ioctl(p->fd, TIOCSBRK);
    p->in_break = true;
    // CE_BREAK and EV_BREAK are recorded on test ports too, where there is no device.
    p->errors |= CE_BREAK;
    if (p->event_mask & EV_BREAK) p->events |= EV_BREAK;
    return 0;
}

int ClearCommBreak(int cid) {
    Port* p = port(cid);
    if (!p) return IE_NOPEN;
    if (p->fd >= 0) ::ioctl(p->fd, TIOCCBRK);
    p->in_break = false;
    return 0;
}

BYTE GetCommModemStatus(int cid) {
    Port* p = port(cid);
    if (!p) return 0;
    // Test ports report carrier, CTS and DSR together, following the carrier flag set by
    // comm_test_carrier.
    if (TestPort* t = test_of(p)) return t->carrier ? BYTE(MS_RLSD_ON | MS_CTS_ON | MS_DSR_ON) : BYTE(0);
    int lines = 0;
    // When the lines can't be read, carrier, CTS and DSR are all reported present.
    if (::ioctl(p->fd, TIOCMGET, &lines) != 0) return BYTE(MS_RLSD_ON | MS_CTS_ON | MS_DSR_ON);
    BYTE s = 0;
    if (lines & TIOCM_CTS) s |= MS_CTS_ON;
    if (lines & TIOCM_DSR) s |= MS_DSR_ON;
    if (lines & TIOCM_RI) s |= MS_RING_ON;
    if (lines & TIOCM_CD) s |= MS_RLSD_ON;
    return s;
}

BOOL EnableCommNotification(int cid, HWND window, int in_trigger, int out_trigger) {
    Port* p = port(cid);
    if (!p) return FALSE;
    p->notify = window;
    // A null window turns notification off by setting both triggers to -1. Every call re-arms the
    // receive notification.
    p->in_trigger = window ? in_trigger : -1;
    p->out_trigger = window ? out_trigger : -1;
    p->notified = false;
    update_watch(p);
    return TRUE;
}

// Returns whether input is queued by the end of the wait. With a virtual clock, the wait moves the
// clock instead of sleeping.
bool comm_wait_input(int cid, uint32_t ms) {
    Port* p = port(cid);
    if (!p) return false;
    take_input(p);
    if (!p->in.empty()) return true;
    const uint32_t start = GetTickCount();
    if (TestPort* t = test_of(p)) {
        // The peer gets a chance to queue a reply before any time passes.
        if (t->peer) t->peer->idle();
        take_input(p);
        if (!p->in.empty()) return true;
        // The clock goes to the peer's next bytes, or to the end of the wait.
        uint32_t until = start + ms;
        // Stops at whichever comes first, the next chunk or the end of the wait. Example: start
        // 1000, ms 500, next chunk due 1200: until is 1200 and the clock advances to it. On a real
        // clock nothing sleeps here.
        if (!t->pending.empty() && int32_t(t->pending.front().due - until) < 0) until = t->pending.front().due;
        const int32_t step = int32_t(until - GetTickCount());
        if (clock_is_virtual() && step > 0) clock_advance(uint32_t(step));
        take_input(p);
        return !p->in.empty();
    }
    if (clock_is_virtual()) {
        // The device is polled without blocking. If nothing is there, the virtual clock jumps the
        // full ms and false is returned.
        pollfd f{p->fd, POLLIN, 0};
        if (::poll(&f, 1, 0) > 0) {
            take_input(p);
            if (!p->in.empty()) return true;
        }
        clock_advance(ms);
        return false;
    }
    pollfd f{p->fd, POLLIN, 0};
    int r;
    do r = ::poll(&f, 1, int(ms));
    while (r < 0 && errno == EINTR);
    take_input(p);
    return !p->in.empty();
}

void comm_attach_test_peer(int number, CommTestPeer* peer) {
    if (number < 1 || number > kPorts) return;
    // Resets the slot, clearing pending chunks and turning carrier on, before attaching. A port
    // that is already open with a device keeps its fd.
    g_test[number - 1] = TestPort{};
    g_test[number - 1].peer = peer;
}

void comm_test_send(int number, const void* data, size_t n, uint32_t delay_ms) {
    if (number < 1 || number > kPorts || !n) return;
    auto& pending = g_test[number - 1].pending;
    const auto* b = static_cast<const uint8_t*>(data);
    TestPort::Chunk c{GetTickCount() + delay_ms, std::vector<uint8_t>(b, b + n)};
    // upper_bound keeps chunks sorted by due tick, with equal ticks in send order: with chunks due
    // 100 and 200, a new one due 100 goes after the first.
    auto at = std::upper_bound(pending.begin(), pending.end(), c.due,
                               [](uint32_t due, const TestPort::Chunk& x) { return int32_t(due - x.due) < 0; });
    pending.insert(at, std::move(c));
}

void comm_test_carrier(int number, bool present) {
    if (number >= 1 && number <= kPorts) g_test[number - 1].carrier = present;
}

}  // namespace qxplat
