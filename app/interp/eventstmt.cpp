// The event statements: ON EVENTCLASS binds a SUB to a class (checked by a
// trial call), EVENTCLASS switches classes on and off, locks them and sets
// the pending limit, EVENTDEFAULT carries out the default action of the key
// or click being served.
#include <cstring>

#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/runctl.h"
#include "interp/services.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "formview/formview.h"

namespace qx::interp {

// Defined in the event table: it appends a mark that the key and mouse queueing functions look
// for, so the message EVENTDEFAULT posts is not queued as a new event.
void note_self_posted(uint32_t mark);

namespace {

// The class named at the program pointer (stepped over), or EVC_COUNT.
uint16_t read_class_keyword() {
    // Tokens are tried in this order and the first one present is taken. A statement naming none
    // of them yields EVC_COUNT, which both callers turn into the event-class-missing error.
    static const struct {
        uint16_t token;
        uint16_t event_class;
    } kWords[] = {{TK_KEY, EVC_KEY},       {TK_MOUSE, EVC_MOUSE}, {TK_TIMEVAL, EVC_TIMEVAL}, {TK_DDEREQ, EVC_DDEREQ},
                  {TK_PANEL, EVC_PANEL},   {TK_FORM, EVC_FORM},   {TK_STATUS, EVC_STATUS}};
    for (const auto& w : kWords)
        if (at_token(g_run.pointer, w.token)) return w.event_class;
    return EVC_COUNT;
}

bool test_word(uint16_t token) { return at_token(g_run.pointer, token); }

// ON EVENTCLASS class [= time] CALL name() [, REPEAT] [, EVENTPRIORITY n]
void on_eventclass() {
    RunState& r = g_run;
    EVENTTABLE& t = g_events;
    const uint16_t n = read_class_keyword();
    if (n == EVC_COUNT) RAISEERROR(qx::msg::kEventClassMissing);
    EVENTCLASSENTRY& c = t.classes[n];
    // Nothing after the class undefines it. SETEVENTMASKS with 0 also clears the class's enabled
    // and locked bits, and FLUSHALLEVENTS empties the queues of every class, not just this one.
    if (ATSTMTEND()) {
        if (n == EVC_TIMEVAL) STOPEVENTTIMER();
        SETEVENTMASKS(EVM_DEFINED, c.class_bit, 0);
        c.procedure[0] = 0;
        c.flags = 0;
        FLUSHALLEVENTS();
        return;
    }
    int32_t interval = 0;
    if (n == EVC_TIMEVAL) {
        if (!test_word(TK_EQ)) RAISEERROR(qx::msg::kEqualSignMissing);
        int32_t deadline = 0;
        interval = EVALWAITTIME(&deadline);
        if (interval == 0) RAISEERROR(qx::msg::kInvalidParameter);
    }
    if (!TESTKEYWORD(TK_CALL)) RAISEERROR(qx::msg::kCallKeywordMissing);
    // Zeroed and the same size as c.procedure, so copying all but the last byte always leaves a
    // terminating zero.
    char name[sizeof c.procedure] = {};
    const uint16_t kind = READPROCNAME(name);
    // Kind 0 gives the missing-parenthesis error. A '(' is then stepped over if present, and only
    // kind 128 passes the SUB check.
    if (kind == 0) RAISEERRORTEXT(name, qx::msg::kOpeningParenthesisMissing);
    if (*r.pointer == '(') ++r.pointer;
    if (kind != 128) RAISEERRORTEXT(name, qx::msg::kEventServiceProcedureMustBeASub);
    if (*r.pointer != ')') RAISEERRORTEXT(name, qx::msg::kClosingParenthesisMissing);
    ++r.pointer;
    // The trial call comes before any field of c is written, so the name, interval, flags and
    // DEFINED bit change only after it returns.
    trial_event_call(name, c);
    std::memset(c.procedure, 0, sizeof c.procedure);
    std::memcpy(c.procedure, name, sizeof c.procedure - 1);
    if (n == EVC_TIMEVAL) c.interval = interval;
    // Flags restart at 0, so REPEAT from an earlier binding lapses unless this statement names it
    // again.
    c.flags = 0;
    SETEVENTMASKS(EVM_DEFINED, c.class_bit, 1);
    uint8_t priority = c.priority;
    while (TESTCOMMA()) {
        // REPEAT is recognised only for TIMEVAL; for any other class it falls through to the
        // invalid-ending error.
        if (n == EVC_TIMEVAL && test_word(TK_REPEAT)) {
            c.flags |= EVF_REPEAT;
        } else if (test_word(TK_EVENTPRIORITY)) {
            priority = static_cast<uint8_t>(EVALREQINT(127));
        } else {
            RAISEERROR(qx::msg::kInvalidStatementEnding);
        }
    }
    c.priority = priority;
    // The table is rebuilt even when the priority is unchanged, and the rebuild flushes the
    // pending events of all classes.
    BUILDEVENTPRIORITIES();
}

}  // namespace

// Runs the pending events of the classes of mask until none is left.
void run_events_of(uint16_t mask) {
    // The loop stops when nothing of mask is pending or when POLLEVENTS returns 0 or less, so
    // events may still be pending on return.
    while ((g_run.pending_events & mask) && POLLEVENTS() > 0) {
    }
}

}  // namespace qx::interp

using namespace qx::interp;

void STMTONEVENTCLASS(void) { on_eventclass(); }

void STMTEVENTCLASS(void) {
    RunState& r = g_run;
    EVENTTABLE& t = g_events;
    // EVENTCLASS MAX n needs n of at least 5. QUEUEEVENT raises only when pending exceeds the
    // limit, so with MAX 5 six events can wait and the seventh raises.
    if (TESTKEYWORD(TK_MAX)) {
        const int16_t n = EVALNUMARG(32767);
        if (n <= 4) RAISEERROR(qx::msg::kInvalidParameter);
        t.max_pending = static_cast<uint32_t>(n);
        return;
    }
    uint16_t bits = 0;
    const bool all = TESTKEYWORD(TK_ALL);
    if (all) {
        bits = t.defined & static_cast<uint16_t>(EVB_ALL & ~(EVB_OBJECTS | EVB_MENU));
    } else {
        const uint16_t n = read_class_keyword();
        if (n == EVC_COUNT) RAISEERROR(qx::msg::kEventClassMissing);
        bits = t.classes[n].class_bit;
    }
    const bool lock = TESTKEYWORD(TK_LOCK);
    if (lock || TESTKEYWORD(TK_UNLOCK)) {
        // Locking an undefined class is refused here. SETEVENTMASKS also returns 70 for a held
        // class and 71 for an undefined one.
        if (lock && (bits & ~t.defined)) RAISEERROR(qx::msg::kCantLockUnlockEventclass);
        const uint16_t result = SETEVENTMASKS(EVM_LOCKED, bits, lock);
        if (result == 70 || result == 71) RAISEERROR(qx::msg::kCantLockUnlockEventclass);
        return;
    }
    bool on = false;
    if (TESTKEYWORD(TK_ON)) on = true;
    else if (!TESTKEYWORD(TK_OFF)) RAISEERROR(qx::msg::kInvalidStatement);
    const bool flush = !on && at_token(r.pointer, TK_FLUSH);
    // If none of the classes is defined, ON is an error while OFF does nothing, not even flushing.
    if (!(bits & t.defined)) {
        if (on) RAISEERROR(qx::msg::kUndefinedEventClass);
        return;
    }
    bits &= t.defined;
    SETEVENTMASKS(EVM_ENABLED, bits, on);
    if (bits & EVB_TIMEVAL) {
        if (on) STARTEVENTTIMER();
        else STOPEVENTTIMER();
    }
    if (on) return;
    // OFF FLUSH runs the pending events now instead of discarding them. It is refused when any of
    // them is outside the dispatch mask, locked or not allowed.
    if (flush) {
        const uint16_t pending = g_run.pending_events & bits;
        if (pending & (~g_dispatch_mask | t.locked | ~t.allowed)) RAISEERROR(qx::msg::kCantFlushPendingEvents);
        run_events_of(pending);
        return;
    }
    // With ALL, every non-object, non-menu class is flushed, the undefined ones included.
    FLUSHEVENTS(all ? static_cast<uint16_t>(EVB_ALL & ~(EVB_OBJECTS | EVB_MENU)) : bits);
}

void STMTEVENTDEFAULT(void) {
    const EVENTTABLE& t = g_events;
    WINDOWCONTEXT* w = current_window();
    const qxplat::HWND target = w && w->window ? w->window : HWNDFRAME;
    const uint8_t* d = t.served_data;
    if (t.served_class == EVB_KEY) {
        const uint16_t key = static_cast<uint16_t>(d[0] | (d[1] << 8));
        note_self_posted(0x10000u | key);
        // Key 0 and keys 431 to 513 are posted as WM_KEYDOWN with byte 3. Any other key, e.g. 65,
        // goes as WM_CHAR of its low byte converted from OEM to ANSI. The 1 << 25 marks the
        // message for QUEUEKEYEVENT.
        if (key == 0 || (key >= 431 && key <= 513))
            qxplat::PostMessage(target, qxplat::WM_KEYDOWN, d[3], 1 << 25);
        else
            qxplat::PostMessage(target, qxplat::WM_CHAR, qxplat::oem_to_ansi(static_cast<uint8_t>(key)), 1 << 25);
        return;
    }
    if (t.served_class == EVB_MOUSE) {
        const uint16_t x = static_cast<uint16_t>(d[0] | (d[1] << 8));
        const uint16_t y = static_cast<uint16_t>(d[2] | (d[3] << 8));
        const uint8_t buttons = d[4];
        // A set bit 0 in a form view becomes a form click. A buttons value of exactly 2 posts
        // WM_LBUTTONUP with wparam 0x8000, which QUEUEMOUSEEVENT refuses. Any other value does
        // nothing.
        if ((buttons & 1) && w && (w->view & WCV_FORM)) {
            qx::formview::form_click(x, y);
        } else if (buttons == 2) {
            note_self_posted(0x20000u | buttons);
            qxplat::PostMessage(target, qxplat::WM_LBUTTONUP, 0x8000, qxplat::MAKELONG(x, y));
        }
        return;
    }
    // Any other served class, including 0, raises this error.
    RAISEERROR(qx::msg::kCantReturnEvent);
}

