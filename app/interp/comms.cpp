// The serial port of the language: settings, state, modem sequences, the
// transfer driver and its dialogs, and the statements COMMS, OPEN COMMS,
// CLOSE COMMS and WAIT COMMS.
#include "interp/comms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/dlgctl.h"
#include "qx/reqdlg.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/clock.h"
#include "qxplat/comm.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "interp/statements.h"

using namespace qx::interp;
using namespace qxplat;

namespace qx::interp {

// Each slot's bounds and starting value. load_comm_settings clamps stored values into the bounds,
// and STMTOPENCOMMS raises an error for values outside them.
const CommSlotLimits kCommSlotLimits[kCommSlots] = {
    {0, 8, 0}, {110, 256000, 1200}, {0, 2, 0}, {1, 2, 1}, {5, 8, 8}, {0, 1, 1},
    {0, 1, 1}, {0, 1, 0},           {0, 1, 0}, {0, 1, 0}, {0, 1, 0},
};

// Built by a lambda so that each slot starts at its start value. A cid of -1 marks that no port is
// held, and both queue sizes begin at kCommQueue.
CommsState g_comms = [] {
    CommsState s{};
    for (int i = 0; i < kCommSlots; ++i) s.slots[i] = kCommSlotLimits[i].start;
    s.cid = -1;
    s.in_queue = s.out_queue = kCommQueue;
    return s;
}();

namespace {

enum : uint16_t {
    kKeyComm = 1610,
    kKeyDial = 1611,
    kKeyCominit = 1612,
    kStrInitializing = 20510,
    kStrTransmitting = 20511,
    kStrReceiving = 20512,
    kStrWxmodem = 20513,
    kStrXmodem = 20514,
    kStrCrcXmodem = 20515,
    kStrFilename = 20130,
    kStrFileFilter = 2170,
    kTplStatus = 16033,
    kTplSettings = 16027,
    kHelpSettings = 160,
    kHelpTransmit = 653,
    kHelpReceive = 525,
    QXM_MODELESS = 1136,
};

// Transfer Status dialog items.
enum : int {
    kItemOperation = 100, kItemName = 101, kItemProtocol = 103, kItemTotal = 104, kItemBlock = 106,
    kItemPercent = 108, kItemRate = 110, kItemErrors = 112, kItemConsecutive = 114,
};
// Communications Parameters dialog items.
enum : int {
    kItemTransmit = 102, kItemReceive = 103, kItemBaud = 105, kItemProtocolList = 111, kItemPort = 115,
    kItemAuto = 118, kItemChop = 119, kItemDial = 121, kItemInit = 123, kItemFile = 125, kItemBrowse = 126,
};

constexpr int32_t kBaudList[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 128000, 256000};
constexpr const char* kProtocolNames[] = {"WXMODEM", "XMODEM", "XMODEM CRC"};

// At most room - 1 characters are taken, and the result is always NUL-ended within room. For
// example, with room 5, "ABCDEFG" becomes the OEM form of "ABCD".
void to_oem(const char* ansi, char* out, size_t room) {
    std::string copy(ansi, strnlen(ansi, room - 1));
    AnsiToOemBuff(copy.c_str(), out, copy.size());
    out[copy.size()] = 0;
}

std::string to_ansi(const char* oem) {
    std::string s(oem);
    // The conversion writes into a same-length copy, so the result keeps the source's length.
    OemToAnsiBuff(oem, s.data(), s.size());
    return s;
}

// The platform's rate value of a baud rate: the index for the rates above
// 65279 and 38400 and 56000; 0 for a rate there is none for.
UINT platform_rate(int32_t baud) {
    // For example, 9600 passes through as 9600, 128000 gives CBR_128000, and 100000 gives 0, which
    // COMOPEN and COMSETSTATE refuse.
    switch (baud) {
    case 38400: return CBR_38400;
    case 56000: return CBR_56000;
    case 128000: return CBR_128000;
    case 256000: return CBR_256000;
    default: return baud < 65280 ? UINT(baud) : 0;
    }
}

// Maps the driver's negative open codes to message numbers; any code not listed gives the generic
// cannot-open message.
uint16_t open_error(int e) {
    switch (e) {
    case IE_BAUDRATE: return qx::msg::kUnsupportedBaudRate;
    case IE_BYTESIZE: return qx::msg::kUnsupportedWordLength;
    case IE_HARDWARE: return qx::msg::kComPortIsInUseByAnotherApplication;
    case IE_MEMORY: return qx::msg::kInsufficientMemory;
    case IE_NOPEN: return qx::msg::kComPortIsNotOpen;
    case IE_OPEN: return qx::msg::kComPortIsAlreadyOpen;
    case IE_BADID: return qx::msg::kUnsupportedComPort;
    default: return qx::msg::kCantOpenComPort;
    }
}

// Lets the messages through once (dialogs, the break key): true on a break.
bool let_messages_through() { return break_key_pressed(); }

}  // namespace

void load_comm_settings() {
    CommsState& s = g_comms;
    // The settings are loaded only once per run; later calls keep any changes made in memory.
    if (s.loaded) return;
    s.loaded = true;
    char def[80], buf[68];
    std::string held;
    // The default for the profile entry is the current slots joined by commas, so a missing entry
    // leaves them unchanged.
    for (int i = 0; i < kCommSlots; ++i) held += (i ? "," : "") + std::to_string(s.slots[i]);
    std::snprintf(def, sizeof def, "%s", held.c_str());
    GETPROFS(QXSEC_MAIN, kKeyComm, def, buf, sizeof buf);
    const char* p = buf;
    // Spaces and commas between numbers are skipped, and each value is clamped to its slot's
    // bounds. For example, 999999 in the second position becomes 256000. Slots past the last
    // number keep their current values.
    for (int i = 0; i < kCommSlots && *p; ++i) {
        while (*p == ' ' || *p == ',') ++p;
        if (!*p) break;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // A token that is not a number ends the parse, and the remaining slots keep their values.
        if (end == p) break;
        s.slots[i] = int32_t(std::clamp<long>(v, kCommSlotLimits[i].min, kCommSlotLimits[i].max));
        p = end;
    }
    // The dial and init strings are held in OEM but stored in the profile as ANSI, so they are
    // converted in both directions.
    char text[kModemTextMax + 1];
    GETPROFS(QXSEC_MAIN, kKeyDial, to_ansi(s.dial).c_str(), text, sizeof text);
    to_oem(text, s.dial, sizeof s.dial);
    GETPROFS(QXSEC_MAIN, kKeyCominit, to_ansi(s.init).c_str(), text, sizeof text);
    to_oem(text, s.init, sizeof s.init);
}

void write_comm_settings() {
    const CommsState& s = g_comms;
    std::string comm;
    // Written in the same comma form that load_comm_settings parses, so a save and a load give
    // back the same slots.
    for (int i = 0; i < kCommSlots; ++i) comm += (i ? "," : "") + std::to_string(s.slots[i]);
    WRITEPROFS(QXSEC_MAIN, kKeyComm, comm.c_str());
    WRITEPROFS(QXSEC_MAIN, kKeyDial, to_ansi(s.dial).c_str());
    WRITEPROFS(QXSEC_MAIN, kKeyCominit, to_ansi(s.init).c_str());
}

}  // namespace qx::interp

// --- The port ------------------------------------------------------------------

uint16_t COMOPEN(void) {
    CommsState& s = g_comms;
    load_comm_settings();
    // An already open port counts as success; it is neither reopened nor given new settings.
    if (s.state) return 0;
    char name[6] = "COM1:";
    // The port slot 0 to 8 selects the digit, so 0 gives "COM1:" and 8 gives "COM9:".
    name[3] = char('1' + s.slots[kSlotPort]);
    // A rate the driver has no code for is refused before the port is taken.
    if (!platform_rate(s.slots[kSlotBaud])) return qx::msg::kInvalidParameter;
    // A queue size of 0 falls back to kCommQueue. A negative result is the driver's error code.
    const int cid = OpenComm(name, s.in_queue ? s.in_queue : kCommQueue, s.out_queue ? s.out_queue : kCommQueue);
    if (cid < 0) return open_error(cid);
    s.cid = cid;
    // The cid and state are set first because COMSETSTATE reads s.cid. If COMSETSTATE fails, the
    // port is closed again and the caller sees it as not open.
    s.state = 1;
    if (const uint16_t e = COMSETSTATE(0)) {
        CloseComm(cid);
        s.cid = -1;
        s.state = 0;
        return e;
    }
    return 0;
}

uint16_t COMSETSTATE(uint16_t binary) {
    CommsState& s = g_comms;
    DCB d{};
    if (GetCommState(s.cid, &d) != 0) return qx::msg::kCantOpenComPort;
    // Binary mode (used for transfers) forces 8 data bits, no parity and one stop bit; otherwise
    // the word length, parity and stop-bit slots apply.
    if (binary) {
        d.ByteSize = 8;
        d.Parity = NOPARITY;
        d.StopBits = ONESTOPBIT;
    } else {
        d.ByteSize = BYTE(s.slots[kSlotWordLength]);
        d.Parity = BYTE(s.slots[kSlotParity]);
        // Only a slot value of 2 selects two stop bits; any other value gives one.
        d.StopBits = s.slots[kSlotStopBits] == 2 ? TWOSTOPBITS : ONESTOPBIT;
    }
    const UINT rate = platform_rate(s.slots[kSlotBaud]);
    // Unlike the driver errors below, which are returned, an unknown rate raises here.
    if (!rate) RAISEERROR(qx::msg::kInvalidParameter);
    d.BaudRate = rate;
    // Handshaking uses CTS/DSR for output and DTR/RTS for input, with XON/XOFF and parity checking
    // off.
    d.fBinary = 1;
    d.fParity = 0;
    d.fRtsDisable = 0;
    d.fOutxCtsFlow = 1;
    d.fOutxDsrFlow = 1;
    d.fDtrDisable = 0;
    d.fOutX = d.fInX = d.fNull = d.fChEvt = 0;
    d.fDtrflow = 1;
    d.fRtsflow = 1;
    d.XonLim = d.XoffLim = 10;
    const int e = SetCommState(&d);
    return e ? open_error(e) : 0;
}

void COMCLOSEDIALOG(void) {
    CommsState& s = g_comms;
    // Clearing s.status before the window is destroyed means that set_item and any repeated call
    // (such as the one from transfer_blocks' guard) no longer touch it.
    if (!s.status) return;
    if (HWNDFRAME) EnableWindow(HWNDFRAME, TRUE);
    const HWND dialog = s.status;
    s.status = nullptr;
    if (IsWindow(dialog)) DestroyWindow(dialog);
}

void COMCLOSE(void) {
    CommsState& s = g_comms;
    // State 2 means COMTRANSFERFILE made a modem connection itself, so the escape sequence with
    // its one-second guard pauses and a hang-up are sent first. Write errors are ignored here.
    if (s.state == 2) {
        WAITCENTISECONDS(100);
        COMWRITESTRING(int16_t(s.cid), "+++");
        WAITCENTISECONDS(100);
        COMWRITESTRING(int16_t(s.cid), "ATH0\r");
    }
    if (s.state) {
        WAITCENTISECONDS(100);
        // The transfer buffer is released, and both driver queues are flushed before the port is
        // closed.
        s.buffer.clear();
        s.buffer.shrink_to_fit();
        FlushComm(s.cid, 0);
        FlushComm(s.cid, 1);
        CloseComm(s.cid);
    }
    // These steps run even when no port was open, so COMCLOSE always leaves cid -1, state 0 and no
    // status dialog.
    s.cid = -1;
    COMCLOSEDIALOG();
    s.state = 0;
}

uint16_t COMCARRIER(int16_t port) {
    // Returns 1 while the receive-line-signal-detect line is on.
    return (GetCommModemStatus(port) & MS_RLSD_ON) ? 1 : 0;
}

uint16_t COMWRITESTRING(int16_t port, const char* text) {
    const int n = int(std::strlen(text));
    if (WriteComm(port, text, n) == n) return 0;
    // On a short write, the message depends on the carrier: a write problem when the carrier is
    // present, no carrier otherwise.
    return COMCARRIER(port) ? qx::msg::kProblemWritingToComPort : qx::msg::kNoCarrierDetectedDcd;
}

void COMSENDTEXT(const char* text) {
    if (COMWRITESTRING(int16_t(g_comms.cid), text)) RAISEERROR(qx::msg::kErrorDuringFileTransfer);
}

int16_t COMWAITCARRIER(int16_t seconds) {
    // The carrier is polled once a second, with a break check before each pause. For 10 seconds
    // there are 10 pauses and 11 checks. With 0 seconds there is a single check. The result is 0
    // with a carrier, -1 without.
    for (int16_t i = 0; i < seconds; ++i) {
        if (COMCARRIER(int16_t(g_comms.cid))) return 0;
        CHECKUSERBREAK(0x1000);
        WAITCENTISECONDS(100);
    }
    return COMCARRIER(int16_t(g_comms.cid)) ? 0 : -1;
}

uint32_t WAITCENTISECONDS(uint16_t n) {
    // Waits on the platform's tick count, which never wraps at midnight.
    const uint32_t target = GetTickCount() + uint32_t(n) * 10u;
    // The timer posts a message at the deadline, so WaitMessage cannot sleep past it.
    const UINT timer = n ? SetTimer(nullptr, 0, UINT(n) * 10u, nullptr) : 0;
    for (;;) {
        let_messages_through();
        const int32_t left = int32_t(target - GetTickCount());
        if (left <= 0) break;
        // Under a virtual clock, time is advanced by the remaining amount instead of waiting.
        if (clock_is_virtual())
            clock_advance(uint32_t(left));
        else
            WaitMessage();
    }
    if (timer) KillTimer(nullptr, timer);
    DosDateTime now{};
    dos_get_date_time(&now);
    // Returns the time of day in hundredths of a second. For example, 01:02:03.04 gives
    // ((1×60+2)×60+3)×100+4 = 372304.
    return ((uint32_t(now.hour) * 60u + now.minute) * 60u + now.second) * 100u + now.hundredths;
}

// --- Modem sequences --------------------------------------------------------

namespace {

void send_init() {
    // An empty init string sends nothing; otherwise the string and a CR are sent, followed by a
    // one-second pause.
    if (!g_comms.init[0]) return;
    COMSENDTEXT(g_comms.init);
    COMSENDTEXT("\r");
    WAITCENTISECONDS(100);
}

void dial() {
    COMSENDTEXT("ATD");
    COMSENDTEXT(g_comms.dial);
    COMSENDTEXT("\r");
    // After dialling, the carrier has 60 seconds to appear before no-carrier is raised.
    if (COMWAITCARRIER(60)) RAISEERROR(qx::msg::kNoCarrierDetectedDcd);
}

void hang_up_sequence() {
    // The same sequence COMCLOSE sends, except that a failed write raises here.
    WAITCENTISECONDS(100);
    COMSENDTEXT("+++");
    WAITCENTISECONDS(100);
    COMSENDTEXT("ATH0\r");
}

// Waits for RING (or the numeric result 2), answers, and waits for the carrier.
void answer() {
    CommsState& s = g_comms;
    static const char kRing[] = "RING";
    for (;;) {
        // matched counts the letters of RING seen in a row. A '2' counts as the whole word. A
        // wrong character starts again at 1 if it is 'R', else at 0. For example, "RRING" goes 1,
        // 1, 2, 3, 4.
        size_t matched = 0;
        while (!COMCARRIER(int16_t(s.cid))) {
            CHECKUSERBREAK(0x1000);
            uint8_t c = 0;
            if (ReadComm(s.cid, &c, 1) != 1) {
                // With no byte ready, the code waits for input (bound 1000) and then checks the
                // carrier again.
                comm_wait_input(s.cid, 1000);
                continue;
            }
            if (c == '2' || c == uint8_t(kRing[matched])) {
                matched = c == '2' ? 4 : matched + 1;
            } else {
                matched = c == 'R' ? 1 : 0;
            }
            if (matched == 4) break;
        }
        // The wait ends either on a ring or on a carrier; a carrier that appeared by itself needs
        // no answer.
        if (COMCARRIER(int16_t(s.cid))) return;
        COMSENDTEXT("ATA\r");
        WAITCENTISECONDS(200);
        // After ATA, a two-second pause and then up to 10 seconds for a carrier. Failing that, the
        // modem hangs up and the loop waits for the next ring.
        if (COMWAITCARRIER(10) == 0) return;
        hang_up_sequence();
    }
}

void reset_modem() {
    // Sent before an interactive transfer, with a one-second pause.
    COMSENDTEXT("ATH0\r");
    WAITCENTISECONDS(100);
}

// --- Transfers -----------------------------------------------------------------

std::string load_text(uint16_t id) {
    char buf[96] = {};
    // Loads an OEM resource string of at most 95 characters.
    QXLOADOEMSTRING(id, buf, sizeof buf);
    return buf;
}

void set_item(int item, const std::string& oem) {
    // Does nothing when no status dialog is up. The OEM text is shown as ANSI.
    if (g_comms.status) SetDlgItemText(g_comms.status, item, to_ansi(oem.c_str()).c_str());
}

// The base name of a name from a received header: no drive, folder or "..".
std::string header_name(const uint8_t* header) {
    // At most the first 64 header bytes are read, and everything up to the last backslash, slash
    // or colon is cut. For example, "C:\X\A.TXT" gives "A.TXT". A result of "." or ".." becomes
    // empty, which receive_files treats as a failure.
    std::string name(reinterpret_cast<const char*>(header), strnlen(reinterpret_cast<const char*>(header), 64));
    const size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    if (name == "." || name == "..") name.clear();
    return name;
}

long header_number(const uint8_t* at) {
    char text[9] = {};
    // The 8-byte field may fill all 8 bytes, so it is copied into a NUL-ended buffer. Text that
    // does not start with a number gives 0.
    std::memcpy(text, at, 8);
    return std::strtol(text, nullptr, 10);
}

// Disables the frame window for the life of the object and enables it again on any exit.
struct WindowsOff {
    WindowsOff() {
        if (HWNDFRAME) EnableWindow(HWNDFRAME, FALSE);
    }
    ~WindowsOff() {
        if (HWNDFRAME) EnableWindow(HWNDFRAME, TRUE);
    }
};

// One transfer under the status dialog: 0, -1 failed, -2 cancelled, -3 no carrier.
int16_t transfer_blocks(uint16_t send, uint16_t receive, const std::string& name, bool has_file) {
    CommsState& s = g_comms;
    // The cancel flag is cleared per transfer; COMFPROC sets it and COMTRANSFERFILE reads it
    // afterwards.
    s.cancel = false;
    {
        WindowsOff off;
        s.status = QXCREATEDIALOG(kTplStatus, HWNDFRAME, COMFPROC);
        // The guard closes the status dialog on every exit, including exceptions from the
        // transfer. Being declared later, it runs before WindowsOff's destructor.
        struct DialogGone {
            ~DialogGone() { COMCLOSEDIALOG(); }
        } gone;
        set_item(kItemTotal, s.total_blocks ? std::to_string(s.total_blocks) : "??");
        set_item(kItemName, name);
        // WXMODEM is named only for a file transfer. A header block is labelled CRC XMODEM or
        // XMODEM by the CRC slot.
        set_item(kItemProtocol, load_text(s.slots[kSlotWxmodem] && has_file ? kStrWxmodem
                                          : s.slots[kSlotCrc]                ? kStrCrcXmodem
                                                                             : kStrXmodem));
        s.blocks_done = s.total_errors = s.error_block = s.last_errors = s.consecutive = 0;
        s.start_time = 0;
        WAITCENTISECONDS(200);
        // No carrier within about 10 seconds gives -3 before any buffer is allocated.
        if (COMWAITCARRIER(10)) return -3;
        // The buffer holds kBufferBlocks blocks, zeroed; COMCLOSE releases it.
        s.buffer.assign(size_t(kBufferBlocks) * kBlockSize, 0);
        const bool transmit = s.slots[kSlotDirection] != 0;
        set_item(kItemOperation, load_text(transmit ? kStrTransmitting : kStrReceiving));
        // transmit_files and receive_files pass 0 as the handle for a header block and the open
        // file's handle otherwise.
        const int16_t r = transmit ? XMODEMTRANSMIT(send) : XMODEMRECEIVE(receive);
        return r;
    }
}

struct DosFile {
    // A handle of 0 means none, so nothing is closed for it.
    uint16_t handle = 0;
    ~DosFile() {
        if (handle) dos_close(handle);
    }
};

// The folder part of a DOS path (with its backslash), or empty.
std::string folder_of(const std::string& path) {
    // For example, "C:\DATA\*.TXT" gives "C:\DATA\", "A:X.TXT" gives "A:", and "X.TXT" gives "".
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

// Opens a received file for writing, asking before replacing one: 0 when
// the user declined.
uint16_t create_received(const std::string& path) {
    uint16_t attrs = 0;
    // An existing file (its attributes can be read) is replaced only if ask_replace agrees. A
    // failed create raises with the path.
    if (dos_get_attributes(path.c_str(), &attrs) == 0 && !ask_replace(path.c_str())) return 0;
    uint16_t h = 0;
    if (const uint16_t e = dos_create(path.c_str(), 0, &h)) {
        set_last_dos_error(e);
        RAISEERRORTEXT(path.c_str(), qx::msg::kProblemWritingFile);
    }
    return h;
}

int16_t transmit_files(const std::string& path) {
    CommsState& s = g_comms;
    const std::string dir = folder_of(path);
    DosFindData found{};
    // The path may hold wildcards; at least one match is required.
    if (dos_find_first(path.c_str(), 0, &found) != 0) RAISEERRORTEXT(path.c_str(), qx::msg::kCantFindThisFile);
    struct Search {
        DosFindData* data;
        bool open = true;
        ~Search() {
            if (open) dos_find_close(data);
        }
    } search{&found};
    int16_t r = 0;
    for (bool more = true; more;) {
        const std::string name = found.name;
        const std::string full = dir + name;
        const uint32_t size = found.size;
        // Without auto, only the first match is sent. With auto, the next match is looked up
        // before sending, so the header can say whether another file follows.
        more = s.slots[kSlotAuto] && dos_find_next(&found) == 0;
        // Once no further match will be sought, the search is closed on exit only when
        // found.search is nonzero.
        if (!more) search.open = found.search != 0;
        DosFile file;
        if (const uint16_t e = dos_open(full.c_str(), 0, &file.handle)) {
            set_last_dos_error(e);
            RAISEERRORTEXT(full.c_str(), e == 2 ? qx::msg::kCantFindThisFile : qx::msg::kCantOpenThisFile);
        }
        // The size splits as whole × kBlockSize + remainder; a nonzero remainder adds one more
        // block to the total.
        const uint32_t whole = size / kBlockSize, remainder = size % kBlockSize;
        if (s.slots[kSlotAuto]) {
            // Header layout: bytes 0 to 63 hold the name, 64 to 71 the whole-block count in
            // decimal, 72 to 79 the remainder, and byte 80 is 1 when another file follows. The
            // 8-byte fields keep at most 7 digits.
            std::memset(s.header, 0, sizeof s.header);
            std::snprintf(reinterpret_cast<char*>(s.header), 64, "%s", name.c_str());
            std::snprintf(reinterpret_cast<char*>(s.header + 64), 8, "%d", int(int16_t(whole)));
            std::snprintf(reinterpret_cast<char*>(s.header + 72), 8, "%u", unsigned(remainder));
            s.header[80] = more ? 1 : 0;
            // The header travels as a one-block transfer ahead of the file.
            s.total_blocks = 1;
            r = transfer_blocks(0, 0, name, false);
            if (r) break;
        }
        s.total_blocks = uint16_t(whole + (remainder ? 1 : 0));
        r = transfer_blocks(file.handle, 0, name, true);
        if (r) break;
    }
    return r;
}

int16_t receive_files(const std::string& path) {
    CommsState& s = g_comms;
    const std::string dir = folder_of(path);
    int16_t r = 0;
    // Each pass receives one file. With auto, the header sent by transmit_files comes first and
    // byte 80 decides whether another pass follows.
    for (bool more = true; more;) {
        more = false;
        std::string target = path;
        s.header_mode = false;
        if (s.slots[kSlotAuto]) {
            std::memset(s.header, 0, sizeof s.header);
            s.total_blocks = 1;
            r = transfer_blocks(0, 0, path, false);
            if (r) break;
            const std::string name = header_name(s.header);
            if (name.empty()) return -1;
            // The counts are clamped: whole to 0 through 32767, remainder below kBlockSize. The
            // total is whole + 1 even for a remainder of 0. For example, 5 and 0 give 6 blocks and
            // a size of 5 × kBlockSize.
            const long whole = std::clamp<long>(header_number(s.header + 64), 0, 32767);
            const long remainder = std::clamp<long>(header_number(s.header + 72), 0, kBlockSize - 1);
            s.total_blocks = uint16_t(whole + 1);
            s.file_size = uint32_t(whole) * kBlockSize + uint32_t(remainder);
            s.header_remainder = uint16_t(remainder);
            s.header_mode = true;
            more = s.header[80] == 1;
            // The received name is joined to the folder of the given path. For an empty path, the
            // file lands in the current folder.
            target = dir + name;
        } else {
            // Without auto, the block count is unknown (0) and the path itself names the file.
            s.total_blocks = 0;
        }
        DosFile file;
        file.handle = create_received(target);
        // A declined replace ends with -2, the cancelled result.
        if (!file.handle) return -2;
        r = transfer_blocks(0, file.handle, target, true);
        if (r) break;
    }
    s.header_mode = false;
    return r;
}

std::string ask_name(bool transmit) {
    // The prompt starts with "*.*" and takes at most 12 characters. Cancelling returns an empty
    // name.
    char text[kTransferNameMax + 1] = "*.*";
    AUTODLGREQUEST q{};
    q.owner = HWNDFRAME;
    q.prompt = kStrFilename;
    q.text = text;
    q.max_len = 12;
    q.flags_a = ADA_NEEDTEXT | ADA_FILENAME;
    q.help_id = transmit ? kHelpTransmit : kHelpReceive;
    if (AUTODIALOG(&q) != 1) return "";
    return text;
}

}  // namespace

uint16_t COMTRANSFERFILE(const char* path) {
    CommsState& s = g_comms;
    if (const uint16_t e = COMOPEN()) RAISEERROR(e);
    // Transfers run in binary, 8 data bits with no parity and one stop bit, whatever the stored
    // word settings.
    if (const uint16_t e = COMSETSTATE(1)) RAISEERROR(e);
    const bool transmit = s.slots[kSlotDirection] != 0;
    std::string name = path ? path : "";
    // Without a path (the interactive form), state 2 makes COMCLOSE hang up later. The name is
    // asked for unless receiving with auto, where the headers supply it. Cancelling closes the
    // port and returns 0.
    if (!path) {
        s.state = 2;
        reset_modem();
        if (transmit || !s.slots[kSlotAuto]) {
            name = ask_name(transmit);
            if (name.empty()) {
                COMCLOSE();
                return 0;
            }
        }
    }
    const bool keep_open = g_run.program_running != 0;
    int16_t r = 0;
    try {
        if (transmit) {
            // A file to send must exist before the modem is set up or dialled.
            DosFindData probe{};
            if (dos_find_first(name.c_str(), 0, &probe) != 0) RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindThisFile);
            dos_find_close(&probe);
        }
        send_init();
        // Without a carrier, a transmit dials and a receive waits for a ring and answers.
        if (!COMCARRIER(int16_t(s.cid))) {
            if (transmit)
                dial();
            else
                answer();
        }
        r = transmit ? transmit_files(name) : receive_files(name);
    } catch (...) {
        // On an error, the dialog is closed and the error passes on with the port still open.
        COMCLOSEDIALOG();
        throw;
    }
    // While a program runs, the port stays open and its stored line settings are restored.
    // Otherwise RTS and DTR are dropped and the port is closed.
    if (keep_open) {
        COMSETSTATE(0);
    } else {
        EscapeCommFunction(s.cid, CLRRTS);
        EscapeCommFunction(s.cid, CLRDTR);
        COMCLOSE();
    }
    // A cancel or a declined replace raises a break, -3 raises no-carrier, and any other failure
    // raises a transfer error naming the file.
    if (s.cancel || r == -2) RAISEERROR(qx::msg::kBreak);
    if (r == -3) RAISEERROR(qx::msg::kNoCarrierDetectedDcd);
    if (r) RAISEERRORTEXT(name.c_str(), qx::msg::kErrorDuringFileTransfer);
    return 0;
}

// --- Dialogs ----------------------------------------------------------------

BOOL COMFPROC(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // The property holds the help id; 0 here, while the settings dialog stores kHelpSettings.
        SetProp(dialog, "Propdialog", HANDLE(uintptr_t(0)));
        char title[80] = {};
        if (HWNDFRAME) GetWindowText(HWNDFRAME, title, sizeof title);
        SetWindowText(dialog, title);
        SetDlgItemText(dialog, kItemOperation, to_ansi(load_text(kStrInitializing).c_str()).c_str());
        for (int item : {kItemBlock, kItemPercent, kItemRate, kItemErrors, kItemConsecutive})
            SetDlgItemText(dialog, item, "0");
        return TRUE;
    }
    case WM_ACTIVATE:
        // Tells the frame which modeless dialog is active: this one on activation, none otherwise.
        if (HWNDFRAME) SendMessage(HWNDFRAME, QXM_MODELESS, 0, LPARAM(LOWORD(wp) ? dialog : nullptr));
        return FALSE;
    case WM_COMMAND:
        // Cancel and close only set the flag; the dialog itself is destroyed by COMCLOSEDIALOG.
        if (LOWORD(wp) == IDCANCEL) g_comms.cancel = true;
        return TRUE;
    case WM_CLOSE:
        g_comms.cancel = true;
        return TRUE;
    case WM_DESTROY:
        RemoveProp(dialog, "Propdialog");
        if (HWNDFRAME) SendMessage(HWNDFRAME, QXM_MODELESS, 0, 0);
        return FALSE;
    default: return FALSE;
    }
}

BOOL COMCALL(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    CommsState& s = g_comms;
    switch (message) {
    case WM_INITDIALOG: {
        load_comm_settings();
        SetProp(dialog, "Propdialog", HANDLE(uintptr_t(kHelpSettings)));
        // Index 4 of the list is 2400.
        int chosen = 4;  // 2400 when the rate is not in the list
        for (int i = 0; i < int(std::size(kBaudList)); ++i) {
            SendDlgItemMessage(dialog, kItemBaud, CB_ADDSTRING, 0,
                               LPARAM(std::to_string(kBaudList[i]).c_str()));
            if (kBaudList[i] == s.slots[kSlotBaud]) chosen = i;
        }
        SendDlgItemMessage(dialog, kItemBaud, CB_SETCURSEL, WPARAM(chosen), 0);
        for (int i = 1; i <= 9; ++i)
            SendDlgItemMessage(dialog, kItemPort, CB_ADDSTRING, 0, LPARAM(("COM" + std::to_string(i)).c_str()));
        // The port slot is used directly as the list index, so 0 is COM1.
        SendDlgItemMessage(dialog, kItemPort, CB_SETCURSEL, WPARAM(s.slots[kSlotPort]), 0);
        for (const char* p : kProtocolNames) SendDlgItemMessage(dialog, kItemProtocolList, CB_ADDSTRING, 0, LPARAM(p));
        SendDlgItemMessage(dialog, kItemProtocolList, CB_SETCURSEL,
                           WPARAM(s.slots[kSlotWxmodem] ? 0 : s.slots[kSlotCrc] ? 2 : 1), 0);
        CheckRadioButton(dialog, kItemTransmit, kItemReceive, s.slots[kSlotDirection] ? kItemTransmit : kItemReceive);
        CheckDlgButton(dialog, kItemAuto, UINT(s.slots[kSlotAuto]));
        // Chop is shown unchecked whenever auto is set.
        CheckDlgButton(dialog, kItemChop, s.slots[kSlotAuto] ? 0 : UINT(s.slots[kSlotChop]));
        SendDlgItemMessage(dialog, kItemDial, EM_LIMITTEXT, kModemTextMax, 0);
        SendDlgItemMessage(dialog, kItemInit, EM_LIMITTEXT, kModemTextMax, 0);
        SendDlgItemMessage(dialog, kItemFile, EM_LIMITTEXT, kTransferNameMax, 0);
        SetDlgItemText(dialog, kItemDial, to_ansi(s.dial).c_str());
        SetDlgItemText(dialog, kItemInit, to_ansi(s.init).c_str());
        SetDlgItemText(dialog, kItemFile, to_ansi(s.file).c_str());
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case kItemAuto:
        case kItemChop:
            // Auto and Chop exclude each other.
            if (IsDlgButtonChecked(dialog, LOWORD(wp)))
                CheckDlgButton(dialog, LOWORD(wp) == kItemAuto ? kItemChop : kItemAuto, 0);
            return TRUE;
        case kItemBrowse: {
            char text[kTransferNameMax + 1] = {};
            GetDlgItemText(dialog, kItemFile, text, sizeof text);
            char oem[kTransferNameMax + 1];
            to_oem(text, oem, sizeof oem);
            AUTODLGREQUEST q{};
            q.owner = dialog;
            q.prompt = kStrFilename;
            q.text = oem;
            q.max_len = kTransferNameMax;
            q.flags_a = ADA_NEEDTEXT | ADA_FILENAME;
            q.kind = ADK_FILES;
            QXLOADOEMSTRING(kStrFileFilter, q.pattern, sizeof q.pattern);
            if (AUTODIALOG(&q) == 1) SetDlgItemText(dialog, kItemFile, to_ansi(oem).c_str());
            return TRUE;
        }
        case IDOK: {
            const LRESULT baud = SendDlgItemMessage(dialog, kItemBaud, CB_GETCURSEL, 0, 0);
            // A missing selection falls back to 2400. Stop bits, parity and word length are reset
            // to one, none and 8.
            s.slots[kSlotBaud] = kBaudList[baud >= 0 && baud < LRESULT(std::size(kBaudList)) ? baud : 4];
            s.slots[kSlotStopBits] = 1;
            s.slots[kSlotParity] = 0;
            s.slots[kSlotWordLength] = 8;
            const LRESULT port = SendDlgItemMessage(dialog, kItemPort, CB_GETCURSEL, 0, 0);
            // An invalid selection gives COM1.
            s.slots[kSlotPort] = int32_t(port >= 0 && port < 9 ? port : 0);
            const LRESULT protocol = SendDlgItemMessage(dialog, kItemProtocolList, CB_GETCURSEL, 0, 0);
            s.slots[kSlotWxmodem] = protocol == 0;
            s.slots[kSlotCrc] = protocol == 2;
            s.slots[kSlotDirection] = IsDlgButtonChecked(dialog, kItemTransmit) ? 1 : 0;
            s.slots[kSlotAuto] = IsDlgButtonChecked(dialog, kItemAuto) ? 1 : 0;
            s.slots[kSlotChop] = IsDlgButtonChecked(dialog, kItemChop) ? 1 : 0;
            char text[kTransferNameMax + 1] = {};
            GetDlgItemText(dialog, kItemDial, text, kModemTextMax + 1);
            to_oem(text, s.dial, sizeof s.dial);
            GetDlgItemText(dialog, kItemInit, text, kModemTextMax + 1);
            to_oem(text, s.init, sizeof s.init);
            GetDlgItemText(dialog, kItemFile, text, sizeof text);
            to_oem(text, s.file, sizeof s.file);
            // The new settings are saved to the profile at once.
            write_comm_settings();
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY: RemoveProp(dialog, "Propdialog"); return FALSE;
    default: return FALSE;
    }
}

// --- Statements -------------------------------------------------------------------

namespace {

void require_open() {
    // Any statement needing the port raises the cannot-open message while it is closed.
    if (!g_comms.state) RAISEERROR(qx::msg::kCantOpenComPort);
}

// COMMS GET [TEXT] target / COMMS INPUT [TEXT] target.
void read_statement(bool line) {
    // TEXT clears bit 7 of each byte.
    const bool text = TESTKEYWORD(TK_TEXT) != 0;
    require_open();
    if (ATSTMTEND()) RAISEERROR(qx::msg::kFunctionNotAllowedWithNumber);
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    PARSEVARREF(&field, &variable, &element);
    std::string got;
    bool failed = false;
    // GET reads at most one byte; INPUT reads up to kMaxText bytes or through a line feed, which
    // is kept. Reading stops as soon as no byte is ready, without waiting.
    const size_t most = line ? kMaxText : 1;
    while (got.size() < most) {
        uint8_t c = 0;
        const int n = ReadComm(g_comms.cid, &c, 1);
        if (n < 0) failed = true;
        if (n != 1) break;
        got.push_back(char(text ? (c & 0x7F) : c));
        if (c == '\n') break;
    }
    // What was read is stored even when an error is then raised: a failed read, or any comm error
    // other than a receive overflow.
    store_target_text(field, variable, element, got.data(), uint16_t(got.size()));
    if (failed || (GetCommError(g_comms.cid, nullptr) & ~CE_RXOVER)) RAISEERROR(qx::msg::kErrorDuringFileTransfer);
}

void transfer_statement() {
    CommsState& s = g_comms;
    const bool get = TESTKEYWORD(TK_GET) != 0;
    // Without GET the transfer sends, with an optional ? before the name.
    if (!get) TESTKEYWORD(TK_QUERYMARK);
    const uint16_t n = EVALSTRARG(kTransferNameMax);
    if (!n) RAISEERROR(qx::msg::kInvalidStatementEnding);
    const std::string name(g_text_buffer, n);
    load_comm_settings();
    // The direction is set for this transfer only and is not written to the profile.
    s.slots[kSlotDirection] = get ? 0 : 1;
    const bool was_open = s.state != 0;
    // Comm notifications are off during the transfer. Restore turns them back on at exit, even on
    // an error, when the port is still open and a threshold is positive.
    if (was_open) EnableCommNotification(s.cid, nullptr, -1, -1);
    struct Restore {
        ~Restore() {
            CommsState& c = g_comms;
            if (c.state && (c.in_threshold > 0 || c.out_threshold > 0))
                EnableCommNotification(c.cid, HWNDFRAME, c.in_threshold > 0 ? c.in_threshold : -1,
                                       c.out_threshold > 0 ? c.out_threshold : -1);
        }
    } restore;
    COMTRANSFERFILE(name.c_str());
}

}  // namespace

namespace qx::interp {

void STMTCOMMS() {
    if (TESTKEYWORD(TK_FILE)) {
        transfer_statement();
        return;
    }
    if (TESTKEYWORD(TK_GET)) {
        read_statement(false);
        return;
    }
    if (TESTKEYWORD(TK_INPUT)) {
        read_statement(true);
        return;
    }
    if (TESTKEYWORD(TK_QUERYMARK)) {
        const uint16_t n = EVALSTRARG(kMaxText);
        require_open();
        const std::string text(g_text_buffer, n);
        // The text is written raw; a short write raises an error.
        if (WriteComm(g_comms.cid, text.data(), int(text.size())) != int(text.size())) RAISEERROR(qx::msg::kErrorDuringFileTransfer);
        return;
    }
    RAISEERROR(qx::msg::kInvalidStatementEnding);
}

// OPEN COMMS [USING n, n, ... [, text [, text]]]
void STMTOPENCOMMS() {
    CommsState& s = g_comms;
    load_comm_settings();
    if (TESTKEYWORD(TK_USING)) {
        int slot = 0;
        bool texts = false;
        // USING numbers fill the slots in order from the first. The first text value, or any value
        // after the last slot, switches to the texts: dial, then init.
        while (!ATSTMTEND()) {
            if (slot && !TESTCOMMA()) RAISEERROR(qx::msg::kInvalidStatementEnding);
            if (slot >= kCommSlots || texts) {
                texts = true;
                break;
            }
            const char* at = g_run.pointer;
            g_run.pointer = EVALEXPR(g_run.pointer);
            const DMLVALUE v = *g_eval.sp;
            if ((v.type & ~DML_TRANSIENT) == DML_TEXT) {
                // The parse pointer goes back so the text is evaluated again as a string.
                g_run.pointer = at;
                texts = true;
                break;
            }
            double d = 0;
            VALUETODOUBLE(&d);
            // A value above a slot's maximum and one below its minimum raise different messages.
            // The conversion drops any fraction, so 1200.7 becomes 1200.
            if (d > kCommSlotLimits[slot].max) RAISEERROR(qx::msg::kInvalidNumericParameter);
            if (d < kCommSlotLimits[slot].min) RAISEERROR(qx::msg::kInvalidParameter);
            s.slots[slot++] = int32_t(d);
        }
        if (texts) {
            for (char* target : {s.dial, s.init}) {
                const uint16_t n = EVALSTRARG(kModemTextMax);
                std::memcpy(target, g_text_buffer, n + 1u);
                if (!TESTCOMMA()) break;
            }
        }
    }
    // When the port is already open COMOPEN returns at once, so new USING values take effect at
    // the next open.
    if (const uint16_t e = COMOPEN()) RAISEERROR(e);
}

void STMTCLOSECOMMS() { COMCLOSE(); }

// WAIT COMMS [FOR seconds]
void STMTWAITCOMMS() {
    require_open();
    // The wait is 10 seconds unless FOR gives 0 to 32767.
    int16_t seconds = 10;
    const bool timed = TESTKEYWORD(TK_FOR) != 0;
    if (timed) {
        g_run.pointer = EVALEXPR(g_run.pointer);
        if ((g_eval.sp->type & ~DML_TRANSIENT) == DML_TEXT) RAISEERROR(qx::msg::kInvalidParameter);
        double d = 0;
        VALUETODOUBLE(&d);
        if (d < 0 || d > 32767) RAISEERROR(qx::msg::kInvalidParameter);
        seconds = int16_t(d);
    }
    // Without FOR, the wait repeats in 10-second rounds until a carrier appears, ending early only
    // on a break. With FOR, a timeout raises no-carrier.
    while (COMWAITCARRIER(seconds) != 0)
        if (timed) RAISEERROR(qx::msg::kNoCarrierDetectedDcd);
}

}  // namespace qx::interp

