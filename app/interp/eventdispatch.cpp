// The event dispatcher: the highest-priority pending event is taken from its
// queue, its arguments are built and its procedure runs as a SUB in a nested
// run loop; menu commands run the same way in menu-command mode.
#include <cstring>
#include <string>

#include "interp/lineform.h"
#include "interp/crunched.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/runctl.h"
#include "interp/services.h"
#include "objects/objects.h"
#include "interp/shellport.h"
#include "interp/dde.h"

namespace qx::interp {

namespace {

// Reads a 16-bit little-endian value: the bytes 0x34, 0x12 give 0x1234.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Joins two little-endian halves, low half first: the bytes 01 00 02 00 give 0x00020001.
uint32_t get32(const uint8_t* p) { return get16(p) | (uint32_t(get16(p + 2)) << 16); }

// The class number is the entry's index in g_events.classes, so c must point into that array.
uint16_t class_number(const EVENTCLASSENTRY* c) { return static_cast<uint16_t>(c - g_events.classes); }

// The served-event state, kept around a procedure and restored however it ends.
class ServedScope {
public:
    // Saves the served class and all 16 bytes of served_data so a nested procedure's event does
    // not overwrite the outer one's.
    ServedScope() : served_(g_events.served_class) { std::memcpy(data_, g_events.served_data, sizeof data_); }
    ~ServedScope() {
        g_events.served_class = served_;
        std::memcpy(g_events.served_data, data_, sizeof data_);
    }
    ServedScope(const ServedScope&) = delete;
    ServedScope& operator=(const ServedScope&) = delete;

private:
    uint16_t served_;
    uint8_t data_[16];
};

// The execution position, kept around a nested call and restored however it
// ends: the line buffer is taken back as it was, so the program pointer into
// it stays valid.
class PositionScope {
public:
    // Saves everything a nested run loop moves (program, line, pointer, running flag, buffer mark
    // and rest, the line buffer's bytes).
    PositionScope()
        : program_(g_run.program), line_(g_run.line), pointer_(g_run.pointer), running_(g_run.program_running),
          mark_(buffer_mark()), rest_(buffer_rest(g_run.line)) {
        std::memcpy(buffer_, g_run.line_buffer, sizeof buffer_);
    }
    ~PositionScope() {
        RunState& r = g_run;
        r.program = program_;
        r.line = line_;
        // The buffer's bytes are put back before the pointer, so the restored pointer again points
        // into the text it was read from.
        std::memcpy(r.line_buffer.write(), buffer_, sizeof buffer_);
        put_buffer_mark(mark_);
        put_buffer_rest(line_, rest_);
        r.pointer = pointer_;
        r.program_running = running_;
    }
    PositionScope(const PositionScope&) = delete;
    PositionScope& operator=(const PositionScope&) = delete;

private:
    PROGRAMRECORD* program_;
    PROGRAMLINE* line_;
    const char* pointer_;
    uint16_t running_;
    BufferMark mark_;
    uint16_t rest_;
    char buffer_[kLineBufferSize];
};

// The program pointer on a call's text while the call reads it, put back
// however the call ends.
class ReadingCall {
public:
    // The called routines read the call's text from g_run.pointer, so the pointer is moved there
    // only for the object's lifetime.
    explicit ReadingCall(const char* text) : pointer_(g_run.pointer) { g_run.pointer = text; }
    ~ReadingCall() { g_run.pointer = pointer_; }
    ReadingCall(const ReadingCall&) = delete;
    ReadingCall& operator=(const ReadingCall&) = delete;

private:
    const char* pointer_;
};

// The dispatch mask while a procedure runs; in menu-command mode the saved
// mask is the one brought up to date afterwards.
class MaskScope {
public:
    explicit MaskScope(uint16_t mask) : saved_(g_dispatch_mask) { g_dispatch_mask = mask; }
    // In menu-command mode the saved mask goes to saved_dispatch instead of being restored;
    // RUNMENUEVENT later makes saved_dispatch the live mask.
    ~MaskScope() {
        if (g_events.menu_mode) g_events.saved_dispatch = saved_;
        else g_dispatch_mask = saved_;
    }
    MaskScope(const MaskScope&) = delete;
    MaskScope& operator=(const MaskScope&) = delete;

private:
    uint16_t saved_;
};

// An integer keeps only the low 16 bits of n; a long keeps all 32.
void add_value(uint16_t type, int32_t n) {
    DMLVALUE v{};
    v.type = type;
    if (type == DML_INTEGER) v.v.i16 = static_cast<int16_t>(n);
    else v.v.i32 = n;
    add_value_argument(v);
}

void add_text(const std::string& text) { ADDEVENTARGTEXT(text.data(), static_cast<uint16_t>(text.size())); }

// The class's arguments after the time stamp, and the served-event data.
void add_class_arguments(const QUEUEDEVENT& e) {
    EVENTTABLE& t = g_events;
    const uint8_t* d = e.data;
    switch (class_number(e.event_class)) {
        case EVC_KEY: {
            const uint16_t key = get16(d + 1);
            // Keys 464 to 513 are passed as key 0 with a text of "\x7F" and the number counted
            // from 464: key 470 gives "\x7F" followed by "7".
            if (key >= 464 && key <= 513) {
                ADDEVENTARGINT(0);
                add_text("\x7F" + std::to_string(key - 463));
            } else {
                ADDEVENTARGINT(static_cast<int16_t>(key));
                add_text(key_code_text(key));
            }
            // Bytes 0 and 1 of served_data hold the key code, byte 2 its low byte when below 256
            // (else 0), and byte 3 the flags byte.
            std::memcpy(t.served_data, d + 1, 2);
            t.served_data[2] = key < 256 ? static_cast<uint8_t>(key) : 0;
            t.served_data[3] = d[0];
            break;
        }
        case EVC_MOUSE:
            // Arguments go button, x, y, although the data holds x, y and then the button.
            ADDEVENTARGINT(d[4]);
            ADDEVENTARGINT(static_cast<int16_t>(get16(d)));
            ADDEVENTARGINT(static_cast<int16_t>(get16(d + 2)));
            std::memcpy(t.served_data, d, 5);
            break;
        case EVC_DDEREQ: {
            add_text(e.extra);
            // Only kind 1 (a request) has a topic from its request state; an execute passes an
            // empty second text and owes no answer.
            const bool request = d[0] == 1;
            const char* data = request ? dde_queued_topic(d + 2) : "";
            add_text(data ? data : "");
            std::memcpy(t.dde_request, d + 2, sizeof t.dde_request);
            t.dde_flags = request ? EVD_OWED : 0;
            break;
        }
        case EVC_PANEL: ADDEVENTARGINT(d[0]); break;
        case EVC_FORM: {
            const uint16_t n = get16(d);
            // The inline text is capped at 13 characters, whatever length the data gives.
            add_text(std::string(reinterpret_cast<const char*>(d + 5), n > 13 ? 13 : n));
            add_text(e.extra);
            ADDEVENTARGINT(d[4] ? -1 : 0);
            break;
        }
        case EVC_STATUS: {
            add_text(e.extra);
            ADDEVENTARGINT(d[2]);
            const uint32_t reference = get32(d + 3);
            // The 32-bit window reference is passed as two integers, low half first.
            ADDEVENTARGINT(static_cast<int16_t>(reference & 0xFFFF));
            ADDEVENTARGINT(static_cast<int16_t>(reference >> 16));
            break;
        }
        default: break;  // TIMEVAL: the time stamp alone
    }
}

// Takes the first event of the queue of p's highest-priority class and runs
// it: false when nothing ran.
bool dispatch_from(uint16_t p) {
    EVENTTABLE& t = g_events;
    // The menu bit is removed so p can index the 2048-entry dispatch table, which covers only the
    // bits below it.
    p &= static_cast<uint16_t>(EVB_ALL & ~EVB_MENU);
    if (!p) return false;
    EVENTQUEUE* q = t.dispatch[p];
    if (!q) return false;
    // An empty queue with pending bits set clears the pending count and bit of every class that
    // shares the queue, so the same bits do not keep leading here.
    if (q->events.empty()) {
        for (EVENTCLASSENTRY& c : t.classes)
            if (c.queue == q) {
                c.pending = 0;
                g_run.pending_events &= static_cast<uint16_t>(~c.class_bit);
            }
        return false;
    }
    QUEUEDEVENT& e = q->events.front();
    EVENTCLASSENTRY* c = e.event_class;
    // A locked class's event stays at the front of its queue and nothing runs.
    if (t.locked & c->class_bit) return false;
    // Pops the event and lowers the class's count; at zero or below the count is clamped to 0 and
    // the class's pending bit cleared.
    auto remove = [q, c] {
        q->events.pop_front();
        if (--c->pending <= 0) {
            c->pending = 0;
            g_run.pending_events &= static_cast<uint16_t>(~c->class_bit);
        }
    };
    if (class_number(c) >= EVC_OBJECT1) {
        // The event is moved out first because remove() destroys the front node that e refers to.
        QUEUEDEVENT taken = std::move(e);
        remove();
        MaskScope mask(c->interrupt_mask);
        return qx::objects::run_object_event(taken.data);
    }
    // Restores the previous served event however the procedure ends, since event procedures can
    // nest.
    ServedScope served;
    t.served_class = c->class_bit;
    std::memset(t.served_data, 0, sizeof t.served_data);
    NEWARGBLOCK();
    // The time stamp is always the first argument; the class's own arguments follow it.
    ADDEVENTARGLONG(e.time);
    add_class_arguments(e);
    const bool dde = class_number(c) == EVC_DDEREQ;
    // The name and mask are copied and the arguments built before remove() invalidates e.
    const std::string name = c->procedure;
    const uint16_t interrupt_mask = c->interrupt_mask;
    remove();
    if (dde) {
        // Its destructor calls ENDDDEREQUEST(nullptr) whether the procedure returns or throws, so
        // each DDE event's request is ended.
        struct EndRequest {
            ~EndRequest() { ENDDDEREQUEST(nullptr); }
        } end_request;
        run_event_procedure(name.c_str(), interrupt_mask);
    } else {
        run_event_procedure(name.c_str(), interrupt_mask);
    }
    return true;
}

// Events are not dispatched before these declaration statements.
bool statement_blocks_events(uint16_t code) {
    return code == TK_DIM || code == TK_SUB || code == TK_FUNCTION || code == TK_EVENTCLASS;
}


}  // namespace

namespace {

// Looks the procedure up as a SUB (other open programs and program files
// searched, errors raised) and enters it: the current line is then the one
// before its SUB line. An entry refused takes its frame back.
void enter_event_procedure(const char* name, const std::string& key) {
    RunState& r = g_run;
    // The pointer is set to the "name(" text so the frame takes it as its return position; key
    // must outlive the call.
    r.pointer = key.c_str();
    CALLPROCEDUREBYNAME(FRAME_SUB, name, CPN_OTHERPROGRAMS | CPN_PROGRAMFILE | CPN_RAISE, nullptr);
    try {
        ENTERPROCEDURE(name);
    } catch (const qxplat::QxError&) {
        // A refused entry pops the frame just pushed and frees the current argument block before
        // the error propagates.
        POPRETURNFRAME(0, 0);
        if (ARGBLOCK* block = current_arg_block()) FREEARGBLOCK(block);
        throw;
    }
}

}  // namespace

void run_event_procedure(const char* name, uint16_t dispatch_mask) {
    // A null or empty name runs nothing and leaves the argument block in place.
    if (!name || !*name) return;
    // Declared before MaskScope, so it is destroyed last: the mask is dealt with first, then the
    // position restored.
    PositionScope position;
    if (!g_run.program_running) SETPROGRAMRUNNING(1);
    const std::string key = std::string(name) + "(";  // the frame's return position
    enter_event_procedure(name, key);
    MaskScope mask(dispatch_mask);
    // The nested loop runs the procedure until it returns; errors leave through the scopes, which
    // restore their state.
    RUNSTATEMENTS(RUN_CONTINUE);
}

void trial_event_call(const char* name, const EVENTCLASSENTRY& entry) {
    RunState& r = g_run;
    PositionScope position;
    NEWARGBLOCK();
    ADDEVENTARGLONG(0);
    // Each declared argument gets a zero or empty value of its type, after a zero time stamp.
    for (uint8_t i = 0; i < entry.argument_count; ++i) {
        if (entry.argument_types[i] == DML_TEXT) ADDEVENTARGTEXT("", 0);
        else ADDEVENTARGINT(0);
    }
    const std::string key = std::string(name) + "(";
    enter_event_procedure(name, key);
    // The SUB line binds its parameters against the block, then it is left.
    PROGRAMLINE* sub = reinterpret_cast<PROGRAMLINE*>(r.line->link.next);
    if (uint16_t err = bind_stored_line(sub)) RAISEERROR(err);
    r.line = sub;
    // The label and the SUB token are skipped, leaving the pointer on the parameter list for
    // BINDPARAMETERS.
    r.pointer = skip_label(r.line_buffer);
    int size = 0;
    if (token_at(r.pointer, &size) == TK_SUB) r.pointer += size;
    BINDPARAMETERS(128);
    LEAVEPROCEDURE(FRAME_SUB, 0);
}

uint16_t call_menu_procedure(const MENUEVENT& slot, uint16_t flags, bool look_up) {
    // text must live as long as reading, which leaves the program pointer on it.
    const std::string text = std::string(slot.name) + "(";
    ReadingCall reading(text.c_str());
    if (look_up) return CALLPROCEDUREBYNAME(FRAME_SUB, slot.name, flags | CPN_LOOKUP, nullptr);
    if (slot.object) return RUNCOMMANDPROCWITHOBJECT(slot.name, nullptr, slot.has_arguments, flags, slot.object);
    return RUNCOMMANDPROC(slot.name, nullptr, slot.has_arguments, flags);
}

}  // namespace qx::interp

using namespace qx::interp;

int16_t POLLEVENTS(void) {
    // Only bits pending, let through by the dispatch mask and allowed count.
    const uint16_t p = g_run.pending_events & g_dispatch_mask & g_events.allowed;
    if (!p) return 0;
    // The menu event runs only when its bit is the only one left; a built-in stop (nonzero) gives
    // -1.
    if (p == EVB_MENU) return RUNMENUEVENT() ? -1 : 1;
    return dispatch_from(p) ? 1 : 0;
}

uint16_t DISPATCHEVENT(uint16_t code) {
    if (statement_blocks_events(code)) return 2;
    // The allowed mask is tested separately, so the menu check compares bits not yet masked by
    // allowed.
    const uint16_t p = g_run.pending_events & g_dispatch_mask;
    if (!(p & g_events.allowed)) return 2;
    if (p == EVB_MENU) {
        RUNMENUEVENT();
        return 0;
    }
    return dispatch_from(p & g_events.allowed) ? 0 : 2;
}

uint16_t PENDINGEVENTS(uint16_t force) {
    // While a program runs, 0 unless force is given, since events are dispatched between
    // statements then.
    if (g_run.program_running && !force) return 0;
    const uint16_t p = g_run.pending_events & g_events.allowed & g_dispatch_mask;
    if (p == EVB_MENU) RUNMENUEVENT();
    return p;
}

void ADDEVENTARGINT(int16_t value) { add_value(DML_INTEGER, value); }

void ADDEVENTARGLONG(int32_t value) { add_value(DML_LONG, value); }

void ADDEVENTARGFLOAT(double value) {
    DMLVALUE v{};
    v.type = DML_FLOAT;
    v.v.real = value;
    add_value_argument(v);
}

void ADDEVENTARGTEXT(const char* text, uint16_t length) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    // A null text becomes an empty text of length 0, whatever length says.
    v.v.str.text = const_cast<char*>(text ? text : "");
    v.v.str.len = text ? length : 0;
    add_value_argument(v);
}

uint16_t RUNMENUEVENT(void) {
    EVENTTABLE& t = g_events;
    RunState& r = g_run;
    // A copy, so the calls work on the slot as it was when the menu event began.
    const MENUEVENT slot = t.menu_event;
    const bool was_running = r.program_running != 0;
    bool started = false;
    if (!was_running) {
        PROGRAMRECORD* program = r.program;
        PROGRAMLINE* line = r.line;
        // With no program running, the name is only looked up first; a program procedure (not a
        // built-in) starts a program run.
        const uint16_t found = call_menu_procedure(slot, CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE, true);
        // The lookup made the procedure's program and line current.
        if (r.program != program && program) GETPROGRAM(GP_GIVEN, program, 0);
        r.line = line;
        if (found != CPN_BUILTINSTOP) {
            RESETPROCEDURES();
            BEGINPROGRAMRUN();
            started = true;
        }
    }
    if (t.locked & EVB_MENU) return 0;
    // The menu command runs with the high-priority mask; saved_dispatch is restored afterwards,
    // also on an exception.
    g_dispatch_mask = t.high_priority;
    t.menu_mode = 0;
    r.pending_events &= static_cast<uint16_t>(~EVB_MENU);
    // menu_running is saved and restored so nested menu commands put back the outer value.
    const uint8_t running = t.menu_running;
    t.menu_running = 1;
    t.menu_depth = r.procedure_depth;
    uint16_t result = 0;
    try {
        result = call_menu_procedure(slot, CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE, false);
        // After an error other than a built-in stop, a procedure without arguments is tried once
        // more outside menu-command mode.
        if (result && result != CPN_BUILTINSTOP && !slot.has_arguments)
            result = call_menu_procedure(slot, CPN_OTHERPROGRAMS | CPN_PROGRAMFILE, false);
    } catch (...) {
        t.menu_running = running;
        g_dispatch_mask = t.saved_dispatch;
        throw;
    }
    t.menu_running = running;
    g_dispatch_mask = t.saved_dispatch;
    // A run this call started is finished here: queued events are drained until nothing runs or a
    // stop comes, then run and event state are reset.
    if (started) {
        while (POLLEVENTS() > 0) {
        }
        RESETRUNSTATE(0);
        RESETEVENTS(EVB_NOPROGRAM);
        shell().status_text(9501);
        if (!qx::objects::keep_busy()) shell().end_busy(0);
    }
    // An error from either call is raised with the slot's name; a built-in stop returns 1.
    if (result && result != CPN_BUILTINSTOP) RAISEERRORTEXT(slot.name, result);
    return result == CPN_BUILTINSTOP ? 1 : 0;
}

void DISPATCHMENUEVENT(void) {
    const EVENTTABLE& t = g_events;
    if (t.menu_mode) return;
    // Activation events are dispatched only when the menu bit is let through, or a running menu
    // command allows interruption.
    if (!(g_dispatch_mask & EVB_MENU) && !(t.menu_running && t.menu_interrupt)) return;
    qx::objects::activation_events();
}
