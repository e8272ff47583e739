// The Comms object: a face over the language's serial port. Its settings
// are the interpreter's own (what the COMM statements set, the object
// reads, and the other way round); the port-dependent members work on the
// one open port.
#include <strings.h>

#include <cstring>
#include <string>

#include "ports/evaluation.h"
#include "ports/serial.h"
#include "objects/app/app.h"
#include "objects/core/core.h"
#include "objects/core/eventport.h"
#include "objects/objects.h"
#include "objects/outside/outside.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/comm.h"

namespace qx::objects::outside {

using namespace core;
using qx::host::CommsView;

namespace {

// Indices into the settings slots reached through CommsView. kPort is stored zero-based but shown
// one-based: setting Port to 1 stores 0, and get_setting adds the 1 back.
enum { kPort, kBaud, kParity, kStopBits, kWordLength, kDirection, kAuto, kWxmodem, kCrc, kChop, kCrlf };

// Index of the application object's slot that holds the Comms object, which comm_notify uses to
// find it.
constexpr uint8_t kCommsSlot = 7;
// Longest dial or init text that set_modem_text accepts. The terminator goes one byte past the
// text, so a 28-byte text writes its NUL at index 28.
constexpr size_t kModemTextMax = 28;
// Size of the stack buffer that get_string reads into, so one GetString returns at most this many
// bytes.
constexpr int kReadMax = 4000;

struct COMMSOBJECT : OBJECT {
    // Set by set_mask and by transfer's restore, and cleared by close_method. The restore step
    // reads the mask back through it.
    qxplat::UINT* event_word = nullptr;  // what the last SetCommEventMask gave
    using OBJECT::OBJECT;
};

// Returns null for any object that is not a COMMSOBJECT. The members below that use it are
// registered only by define_comms.
COMMSOBJECT* as_comms(OBJECT* o) {
    return dynamic_cast<COMMSOBJECT*>(o);
}

// Fetched from the host on every call. Its fields are pointers, so writing through them changes
// the stored settings directly.
CommsView view() {
    return qx::host::comms_view();
}
bool is_open() {
    // A non-zero state means a port is open. connect_method sets it to 2 and disconnect_method
    // sets it to 1.
    return *view().state != 0;
}
int port_id() {
    // Id of the one open port, passed to every qxplat call below.
    return *view().cid;
}

uint16_t int_out(DMLVALUE* out, int32_t n) {
    // Narrows to 16 bits, so 70000 comes out as 4464 (70000 − 65536). Returning 0 means success,
    // as in every getter here.
    out->type = DML_INTEGER;
    out->v.i16 = int16_t(n);
    return 0;
}
uint16_t long_out(DMLVALUE* out, int32_t n) {
    out->type = DML_LONG;
    out->v.i32 = n;
    return 0;
}
uint16_t text_out(DMLVALUE* out, const std::string& s) {
    return text_value(out, s.data(), s.size());
}
int32_t number_of(const DMLVALUE* v) {
    // Reads the 32-bit field only for DML_LONG. Any other type is read as a 16-bit integer.
    return v->type == DML_LONG ? v->v.i32 : v->v.i16;
}

// ---- Settings ----

template <int Slot>
uint16_t get_setting(DMLVALUE* out, OBJECT*) {
    // For example, a stored port 0 reads back as 1.
    const int32_t v = view().slots[Slot];
    return long_out(out, Slot == kPort ? v + 1 : v);
}
template <int Slot>
uint16_t set_setting(const DMLVALUE* v, OBJECT*) {
    // No setting can change while a port is open, so these must be set before Open or after Close.
    if (is_open()) return msg::kComPortIsAlreadyOpen;
    const int32_t n = number_of(v);
    // Only Port is range-checked here: 1 to 9 is accepted and stored as 0 to 8.
    if (Slot == kPort && (n < 1 || n > 9)) return msg::kNumberOutOfRange;
    view().slots[Slot] = Slot == kPort ? n - 1 : n;
    return 0;
}

// The three protocols by their names.
const char* const kProtocols[] = {"XMODEM", "CRC-XM", "WXMODEM"};

uint16_t get_protocol(DMLVALUE* out, OBJECT*) {
    const int32_t* s = view().slots;
    // WXMODEM wins when both flags are set. With neither flag set, the protocol reads as XMODEM.
    return text_out(out, kProtocols[s[kWxmodem] ? 2 : s[kCrc] ? 1 : 0]);
}
uint16_t set_protocol(const DMLVALUE* v, OBJECT*) {
    // Built from pointer and length. A null text pointer gives an empty name, which matches no
    // protocol.
    const std::string name(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(name.c_str(), kProtocols[i]) == 0) {
            int32_t* s = view().slots;
            // Choosing XMODEM (i = 0) clears both flags, which is exactly what get_protocol reads
            // back as XMODEM.
            s[kCrc] = i == 1;
            s[kWxmodem] = i == 2;
            return 0;
        }
    // An unknown name leaves both flags as they were.
    return msg::kInvalidParameter;
}

template <int Slot>
uint16_t get_switch(DMLVALUE* out, OBJECT*) {
    // True is reported as -1 and false as 0, the same as every logical getter here.
    return int_out(out, view().slots[Slot] ? -1 : 0);
}
template <int Slot>
uint16_t set_switch(const DMLVALUE* v, OBJECT*) {
    // Any non-zero value is stored as 1.
    view().slots[Slot] = v->v.i16 ? 1 : 0;
    return 0;
}

template <bool Dial>
uint16_t get_modem_text(DMLVALUE* out, OBJECT*) {
    return text_out(out, Dial ? view().dial : view().init);
}
template <bool Dial>
uint16_t set_modem_text(const DMLVALUE* v, OBJECT*) {
    // Up to kModemTextMax bytes are copied with memcpy by length, and a terminator is written
    // after them.
    if (v->v.str.len > kModemTextMax) return msg::kStringTooLong;
    char* target = Dial ? view().dial : view().init;
    std::memcpy(target, v->v.str.text, v->v.str.len);
    target[v->v.str.len] = 0;
    return 0;
}

template <bool In>
uint16_t get_queue(DMLVALUE* out, OBJECT*) {
    return int_out(out, *(In ? view().in_queue : view().out_queue));
}
template <bool In>
uint16_t set_queue(const DMLVALUE* v, OBJECT*) {
    // Zero and negative sizes are refused. No open port is needed, and there is no upper bound
    // beyond the 16-bit range.
    if (v->v.i16 < 1) return msg::kNumberOutOfRange;
    *(In ? view().in_queue : view().out_queue) = uint16_t(v->v.i16);
    return 0;
}

uint16_t get_close_on_error(DMLVALUE* out, OBJECT*) {
    // PREFS is shared program-wide, so this switch is not kept per object.
    return int_out(out, PREFS.close_comms_error ? -1 : 0);
}
uint16_t set_close_on_error(const DMLVALUE* v, OBJECT*) {
    PREFS.close_comms_error = v->v.i16 ? 1 : 0;
    return 0;
}

// ---- The open port ----

// Notifications with the two thresholds (0: none).
void notify_again() {
    const CommsView c = view();
    // A stored threshold of 0 goes out as -1, which tells EnableCommNotification not to notify in
    // that direction. For example, in 0 and out 64 asks for write notices only.
    qxplat::EnableCommNotification(port_id(), HWNDFRAME, *c.in_threshold ? *c.in_threshold : -1,
                                   *c.out_threshold ? *c.out_threshold : -1);
}

template <bool In>
uint16_t get_threshold(DMLVALUE* out, OBJECT*) {
    return int_out(out, *(In ? view().in_threshold : view().out_threshold));
}
template <bool In>
uint16_t set_threshold(const DMLVALUE* v, OBJECT*) {
    // Thresholds need an open port because each change re-arms notification straight away.
    if (!is_open()) return msg::kComPortIsNotOpen;
    const CommsView c = view();
    const int32_t size = *(In ? c.in_queue : c.out_queue);
    // The upper bound is the current queue size. With InBufferSize 1024, ReadThreshold accepts 0
    // to 1024.
    if (v->v.i16 < 0 || v->v.i16 > size) return msg::kNumberOutOfRange;
    *(In ? c.in_threshold : c.out_threshold) = v->v.i16;
    // Both thresholds are re-sent, so the new value takes effect at once.
    notify_again();
    return 0;
}

uint16_t get_break(DMLVALUE* out, OBJECT*) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    // Tests the CE_BREAK bit of the port's error word. GetCommError also clears the pending errors
    // as it reads them.
    return int_out(out, (qxplat::GetCommError(port_id(), nullptr) & qxplat::CE_BREAK) ? -1 : 0);
}
uint16_t set_break(const DMLVALUE* v, OBJECT*) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    // Non-zero raises the break state and zero clears it.
    if (v->v.i16)
        qxplat::SetCommBreak(port_id());
    else
        qxplat::ClearCommBreak(port_id());
    return 0;
}

uint16_t get_carrier(DMLVALUE* out, OBJECT*) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    // Carrier comes from the host helper, not from the error word.
    return int_out(out, qx::host::comm_carrier() ? -1 : 0);
}

template <bool In>
uint16_t get_queue_length(DMLVALUE* out, OBJECT*) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    qxplat::COMSTAT stat{};
    qxplat::GetCommError(port_id(), &stat);
    // The byte counts pass through int_out, so they are narrowed to 16 bits.
    return int_out(out, int32_t(In ? stat.cbInQue : stat.cbOutQue));
}

uint16_t get_state(DMLVALUE* out, OBJECT*) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    // Returns the raw CE_ error bits, and reading them clears them.
    return int_out(out, int32_t(qxplat::GetCommError(port_id(), nullptr)));
}

uint16_t get_mask(DMLVALUE* out, OBJECT*) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    // GetCommEventMask with 0xFFFF returns the event word for every event and clears it, so each
    // read shows only the events since the last read.
    return int_out(out, int32_t(qxplat::GetCommEventMask(port_id(), 0xFFFF)));
}
uint16_t set_mask(const DMLVALUE* v, OBJECT* o) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    // The value passes through uint16_t, so -1 becomes 0xFFFF. The returned pointer is kept for
    // transfer's restore step.
    as_comms(o)->event_word = qxplat::SetCommEventMask(port_id(), qxplat::UINT(uint16_t(v->v.i16)));
    return 0;
}

uint16_t get_event_char(DMLVALUE* out, OBJECT*) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    qxplat::DCB d{};
    qxplat::GetCommState(port_id(), &d);
    const char c = d.EvtChar;
    // Always a one-character text, even when EvtChar is NUL.
    return text_out(out, std::string(1, c));
}
uint16_t set_event_char(const DMLVALUE* v, OBJECT*) {
    if (!is_open()) return msg::kComPortIsNotOpen;
    qxplat::DCB d{};
    // A non-zero result from either state call is reported as kCantOpenComPort.
    if (qxplat::GetCommState(port_id(), &d) != 0) return msg::kCantOpenComPort;
    // Only the first character is used, and empty text sets the event character to 0.
    d.EvtChar = v->v.str.len ? v->v.str.text[0] : 0;
    return qxplat::SetCommState(&d) ? msg::kCantOpenComPort : 0;
}

// ---- Methods ----

uint16_t no_arguments(OBARGS* args, bool needs_port) {
    // Shared check for the argument-free methods. Passing needs_port as false lets Open and Close
    // run without a port.
    if (args->count) return msg::kMethodArgumentCountMismatch;
    if (needs_port && !is_open()) return msg::kComPortIsNotOpen;
    args->result.type = DML_EMPTY;
    return 0;
}

uint16_t open_method(OBARGS* args, OBJECT*) {
    if (uint16_t e = no_arguments(args, false)) return e;
    if (is_open()) return msg::kComPortIsAlreadyOpen;
    // The host's return code becomes the method's error code.
    return qx::host::comm_open();
}

uint16_t close_method(OBARGS* args, OBJECT* o) {
    if (uint16_t e = no_arguments(args, false)) return e;
    // Close runs even when no port is open. Clearing event_word keeps transfer's restore from
    // reading an old pointer.
    qx::host::comm_close();
    as_comms(o)->event_word = nullptr;
    return 0;
}

uint16_t connect_method(OBARGS* args, OBJECT*) {
    if (uint16_t e = no_arguments(args, true)) return e;
    const CommsView c = view();
    // The init string is sent only when it is not empty, followed by a CR, and then the code waits
    // 100 centiseconds (one second).
    if (c.init[0]) {
        const std::string init = std::string(c.init) + "\r";
        if (uint16_t e = qx::host::comm_write(init.c_str())) return e;
        qx::host::wait_centiseconds(100);
    }
    // When carrier is already present there is no dialing, and the state stays as it was.
    if (qx::host::comm_carrier()) return 0;
    // For example, dial "5551234" sends "ATD5551234\r". This method does not wait for a
    // connection; WaitCarrier does that.
    const std::string dial = std::string("ATD") + c.dial + "\r";
    if (uint16_t e = qx::host::comm_write(dial.c_str())) return e;
    *c.state = 2;
    return 0;
}

uint16_t disconnect_method(OBARGS* args, OBJECT*) {
    if (uint16_t e = no_arguments(args, true)) return e;
    // The one-second pauses before and after "+++" are the guard time a Hayes-style modem needs to
    // enter command mode before ATH0 hangs up.
    qx::host::wait_centiseconds(100);
    if (uint16_t e = qx::host::comm_write("+++")) return e;
    qx::host::wait_centiseconds(100);
    if (uint16_t e = qx::host::comm_write("ATH0\r")) return e;
    *view().state = 1;
    return 0;
}

uint16_t get_character(OBARGS* args, OBJECT*) {
    if (uint16_t e = no_arguments(args, true)) return e;
    qxplat::COMSTAT stat{};
    // Checks cbInQue first, so an empty queue returns empty text without any read.
    qxplat::GetCommError(port_id(), &stat);
    char c = 0;
    if (stat.cbInQue >= 1) {
        if (qxplat::ReadComm(port_id(), &c, 1) == 1) return text_out(&args->result, std::string(1, c));
        // After a failed read this clears the port's error, and the method still returns empty
        // text with no error.
        qxplat::GetCommError(port_id(), nullptr);
    }
    return text_out(&args->result, std::string());
}

uint16_t get_string(OBARGS* args, OBJECT*) {
    if (uint16_t e = no_arguments(args, true)) return e;
    char buf[kReadMax];
    const int n = qxplat::ReadComm(port_id(), buf, kReadMax);
    // A negative count from ReadComm keeps no bytes here, so got is empty.
    const std::string got(buf, size_t(n > 0 ? n : 0));
    // The result is set before the error checks, so callers get text (possibly empty) even when an
    // error code follows.
    text_out(&args->result, got);
    if (n < 0) return msg::kProblemReadingFromComPort;
    // An empty read with carrier present is a normal empty result. Only an empty read without
    // carrier is an error.
    if (got.empty() && !qx::host::comm_carrier()) return msg::kNoCarrierDetectedDcd;
    return 0;
}

// One text argument, and the port open.
uint16_t text_argument(OBARGS* args, std::string* text) {
    // The order of checks decides which error wins: wrong count first, then a bad argument, then a
    // closed port.
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    if (uint16_t e = ARGTEXT(args, 0, text)) return e;
    if (!is_open()) return msg::kComPortIsNotOpen;
    args->result.type = DML_EMPTY;
    return 0;
}

uint16_t put_string(OBARGS* args, OBJECT*) {
    std::string text;
    if (uint16_t e = text_argument(args, &text)) return e;
    // c_str is passed, so the text is sent only up to its first NUL.
    return qx::host::comm_write(text.c_str());
}

template <bool Send>
uint16_t transfer(OBARGS* args, OBJECT* o) {
    std::string name;
    if (uint16_t e = text_argument(args, &name)) return e;
    // Both directions need carrier before anything else is checked.
    if (!qx::host::comm_carrier()) return msg::kNoCarrierDetectedDcd;
    // Only sending checks that the file exists. When receiving, the name is the file to write.
    if (Send && DOSTESTFILE(name.c_str()) != 0) return msg::kCantFindThisFile;
    COMMSOBJECT* c = as_comms(o);
    // The event mask and notifications are turned off so that no comm events are raised while
    // comm_transfer drives the port.
    qxplat::SetCommEventMask(port_id(), 0);
    qxplat::EnableCommNotification(port_id(), nullptr, -1, -1);
    // The restore runs in a destructor, so the mask and thresholds come back on every exit after
    // this point. It is skipped if the port is no longer open.
    struct Restore {
        COMMSOBJECT* c;
        ~Restore() {
            if (!is_open()) return;
            // With no stored pointer the mask becomes 0. The new event-word pointer is stored
            // again.
            const qxplat::UINT mask = c->event_word ? *c->event_word : 0;
            c->event_word = qxplat::SetCommEventMask(port_id(), mask);
            notify_again();
        }
    } restore{c};
    qx::host::comm_transfer(name.c_str(), Send ? 1 : 0);
    return 0;
}

uint16_t wait_carrier(OBARGS* args, OBJECT*) {
    // WaitCarrier does not require an open port; it only polls comm_carrier.
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    int16_t seconds = 0;
    if (uint16_t e = ARGINT(args, 0, &seconds)) return e;
    // Polls once a second. With 3 it checks at 0, 1 and 2 seconds, then returns 0. With 0 or a
    // negative count it returns 0 without checking.
    for (int16_t i = 0; i < seconds; ++i) {
        if (qx::host::comm_carrier()) return int_out(&args->result, -1);
        qx::host::wait_centiseconds(100);
    }
    return int_out(&args->result, 0);
}

uint16_t numeric_argument(OBARGS* args, int16_t* n) {
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    if (uint16_t e = ARGINT(args, 0, n)) return e;
    if (!is_open()) return msg::kComPortIsNotOpen;
    args->result.type = DML_EMPTY;
    return 0;
}

uint16_t flush(OBARGS* args, OBJECT*) {
    int16_t queue = 0;
    if (uint16_t e = numeric_argument(args, &queue)) return e;
    // Only 0 and 1 are accepted, naming which of the port's two queues FlushComm clears.
    if (queue != 0 && queue != 1) return msg::kInvalidParameter;
    qxplat::FlushComm(port_id(), queue);
    return 0;
}

uint16_t escape(OBARGS* args, OBJECT*) {
    int16_t function = 0;
    if (uint16_t e = numeric_argument(args, &function)) return e;
    // Only function codes 1 to 7 are passed to EscapeCommFunction; any other code is refused.
    if (function < 1 || function > 7) return msg::kInvalidParameter;
    qxplat::EscapeCommFunction(port_id(), function);
    return 0;
}

OBJECT* construct(OBJECT* owner, OBCLASSDESC* desc) {
    auto* c = new COMMSOBJECT(owner, desc);
    // Slots are sized from the class descriptor and stay null until the event port is made.
    c->slots.assign(desc->slot_count, nullptr);
    // Slot 0 holds the event port that OnCommEvent is bound to. If creating it fails, the
    // half-made object is destroyed and null is returned.
    if (OBCREATESLOTPORT(0, true, c)) {
        c->Destroy(1);
        return nullptr;
    }
    return c;
}

}  // namespace

void define_comms(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct;
    desc->flags |= CF_WINDOW8;
    HIDEMEMBER(27101, desc);  // Delete
    HIDEMEMBER(26403, desc);  // Index
    HIDEMEMBER(26400, desc);  // Name
    // The 1 to 9 range here matches the check in set_setting<kPort>.
    ADDPROPERTY(63776, MT_LONG, get_setting<kPort>, set_setting<kPort>, RF_DEFAULT, nullptr, 1, 9,
                desc);  // Port
    ADDPROPERTY(63777, MT_LONG, get_setting<kBaud>, set_setting<kBaud>, 0, nullptr, 110, 256000,
                desc);  // BaudRate
    ADDPROPERTY(63778, MT_LONG, get_setting<kParity>, set_setting<kParity>, 0, nullptr, 0, 2,
                desc);  // Parity
    ADDPROPERTY(63779, MT_LONG, get_setting<kStopBits>, set_setting<kStopBits>, 0, nullptr, 1, 2,
                desc);  // StopBits
    ADDPROPERTY(63780, MT_LONG, get_setting<kWordLength>, set_setting<kWordLength>, 0, nullptr, 5, 8,
                desc);                                                                // WordLength
    ADDPROPERTY(63781, MT_TEXT, get_protocol, set_protocol, 0, nullptr, 0, 0, desc);  // Protocol
    ADDPROPERTY(63782, MT_INTEGER, get_switch<kChop>, set_switch<kChop>, 0, nullptr, 0, 0, desc);  // Chop
    ADDPROPERTY(63783, MT_INTEGER, get_switch<kAuto>, set_switch<kAuto>, 0, nullptr, 0, 0, desc);  // Auto
    ADDPROPERTY(63784, MT_INTEGER, get_switch<kCrlf>, set_switch<kCrlf>, 0, nullptr, 0, 0,
                desc);  // CRLFConvert
    ADDPROPERTY(63785, MT_TEXT, get_modem_text<true>, set_modem_text<true>, 0, nullptr, 0, 0,
                desc);  // DialNumber
    ADDPROPERTY(63786, MT_TEXT, get_modem_text<false>, set_modem_text<false>, 0, nullptr, 0, 0,
                desc);                                                                         // InitString
    ADDPROPERTY(63787, MT_INTEGER, get_break, set_break, 0, nullptr, 0, 0, desc);              // Break
    ADDPROPERTY(63788, MT_INTEGER, get_carrier, nullptr, 0, nullptr, 0, 0, desc);              // Carrier
    ADDPROPERTY(63789, MT_INTEGER, get_queue_length<true>, nullptr, 0, nullptr, 0, 0, desc);   // InBufferLen
    ADDPROPERTY(63790, MT_INTEGER, get_queue_length<false>, nullptr, 0, nullptr, 0, 0, desc);  // OutBufferLen
    ADDPROPERTY(63791, MT_INTEGER, get_queue<true>, set_queue<true>, 0, nullptr, 0, 0, desc);  // InBufferSize
    ADDPROPERTY(63792, MT_INTEGER, get_queue<false>, set_queue<false>, 0, nullptr, 0, 0,
                desc);  // OutBufferSize
    ADDPROPERTY(63793, MT_INTEGER, get_threshold<true>, set_threshold<true>, 0, nullptr, 0, 0,
                desc);  // ReadThreshold
    ADDPROPERTY(63794, MT_INTEGER, get_threshold<false>, set_threshold<false>, 0, nullptr, 0, 0,
                desc);                                                                    // WriteThreshold
    ADDPROPERTY(63795, MT_INTEGER, get_state, nullptr, 0, nullptr, 0, 0, desc);           // State
    ADDPROPERTY(63796, MT_INTEGER, get_mask, set_mask, 0, nullptr, 0, 0, desc);           // CommMask
    ADDPROPERTY(63797, MT_TEXT, get_event_char, set_event_char, 0, nullptr, 0, 0, desc);  // EventCharacter
    ADDPROPERTY(63798, MT_INTEGER, get_close_on_error, set_close_on_error, 0, nullptr, 0, 0,
                desc);                             // CloseOnError
    ADDMETHOD(63799, open_method, 0, desc);        // Open
    ADDMETHOD(27142, close_method, 0, desc);       // Close
    ADDMETHOD(63800, connect_method, 0, desc);     // Connect
    ADDMETHOD(63801, disconnect_method, 0, desc);  // Disconnect
    ADDMETHOD(63802, get_character, 0, desc);      // GetCharacter
    ADDMETHOD(63803, get_string, 0, desc);         // GetString
    ADDMETHOD(63804, put_string, 0, desc);         // PutString
    ADDMETHOD(63805, transfer<false>, 0, desc);    // GetFile
    ADDMETHOD(63806, transfer<true>, 0, desc);     // PutFile
    ADDMETHOD(63807, wait_carrier, 0, desc);       // WaitCarrier
    ADDMETHOD(63808, flush, 0, desc);              // Flush
    ADDMETHOD(63809, escape, 0, desc);             // Escape
    // OnCommEvent sits on slot 0, the event port that construct creates and that comm_notify
    // queues into.
    ADDSLOT(63810, 0, 0, 26365, desc);             // OnCommEvent
}

}  // namespace qx::objects::outside

namespace qx::objects {

using namespace core;

void comm_notify(int port, uint16_t flags) {
    OBJECT* root = application();
    OBJECT* comms =
        root && root->slots.size() > outside::kCommsSlot ? root->slots[outside::kCommsSlot] : nullptr;
    // Notifications for another port, or for a missing or destroyed Comms object, are dropped.
    if (!comms || comms->destroyed || port != *qx::host::comms_view().cid) return;
    EVENTPORT* p = OBEVENTPORT(comms, 0);
    // An event is queued only when a procedure is attached to the port.
    if (!p || !p->procedure[0]) return;
    // Errors while queuing are trapped here instead of reaching the caller. The flags are narrowed
    // to int16_t, so bit 15 comes out negative.
    qx::host::catch_errors(TRAP_CALLBACK, [&] {
        if (EVENTARGS* args = OBQUEUEEVENT(comms, 0)) args->add_int(int16_t(flags));
    });
}

}  // namespace qx::objects
