// The event table: the eleven classes, their priority queues and the
// dispatch table, the five masks, queueing with the pending limit, the
// TIMEVAL timer and the menu-event slot.
#include <algorithm>
#include <cstring>
#include <new>

#include "interp/events.h"
#include "objects/objects.h"
#include "interp/interp.h"
#include "interp/runctl.h"
#include "interp/services.h"
#include "qx/fileengine.h"
#include "qxplat/clock.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "interp/shellport.h"
#include "interp/dde.h"

namespace qx::interp {

EVENTTABLE g_events;
// Classes the dispatcher may serve. MENUCOMMANDMODE narrows this to EVB_MENU and restores the
// saved mask afterwards.
uint16_t g_dispatch_mask = EVB_ALL;
// Kept equal to defined & enabled & allowed by recompute_active. Every QUEUE function except
// QUEUEEVENT tests its class bit here before queueing.
uint16_t g_active_events = 0;

namespace {

// Arguments after the time stamp and the default priority of each class.
struct ClassDefaults {
    // Number of arguments after the time stamp; only the first count entries of types are used.
    uint8_t count;
    uint8_t types[4];
    uint8_t priority;
};
// Indexed by class number, so entry n belongs to class bit 1 << n. The last four are the object
// classes, with default priorities 0, 32, 65 and 127.
constexpr ClassDefaults kDefaults[EVC_COUNT] = {
    {2, {DML_INTEGER, DML_TEXT}, 0},                                // KEY: code, text
    {3, {DML_INTEGER, DML_INTEGER, DML_INTEGER}, 0},                // MOUSE: button, x, y
    {0, {}, 0},                                                     // TIMEVAL
    {2, {DML_TEXT, DML_TEXT}, 0},                                   // DDEREQ: item or commands, data
    {1, {DML_INTEGER}, 0},                                          // PANEL: button
    {3, {DML_TEXT, DML_TEXT, DML_INTEGER}, 0},                      // FORM: texts, flag
    {4, {DML_TEXT, DML_INTEGER, DML_INTEGER, DML_INTEGER}, 0},      // STATUS: title, code, reference
    {0, {}, 0},   {0, {}, 32}, {0, {}, 65}, {0, {}, 127},           // object events
};

// Holds FILEGETTIME's time minus a tick count, set by SETEVENTTIMEBASE, so message_time can map
// message ticks onto that clock.
int32_t g_time_base = 0;
// Set by INITEVENTTABLE. RESETEVENTS and ensure_table build the table on first use when this is
// false.
bool g_table_made = false;

// Self-posted key and mouse messages of EVENTDEFAULT, oldest first: the
// loop hands them back without their marks, so they are recognised here.
std::list<uint32_t> g_self_posted;

void recompute_active() {
    EVENTTABLE& t = g_events;
    g_active_events = static_cast<uint16_t>(t.defined & t.enabled & t.allowed);
    // The executor looks at enabled AND pending before each statement; menu
    // commands are pending only in menu-command mode.
    g_run.enabled_events = static_cast<uint16_t>((t.enabled & t.allowed) | EVB_MENU);
}

// Sets or clears bits in mask and leaves the other bits alone.
void set_bits(uint16_t& mask, uint16_t bits, bool on) {
    mask = on ? static_cast<uint16_t>(mask | bits) : static_cast<uint16_t>(mask & ~bits);
}

int32_t clock_now() {
    int32_t now = 0;
    FILEGETTIME(&now);
    return now;
}

// A time stamp of a message of the queue.
int32_t message_time() {
    // The sum is done in 64 bits and wrapped to a day of 86400000 ms. A negative remainder is
    // folded up, e.g. -1000 becomes 86399000.
    const int64_t t = (int64_t(qxplat::GetMessageTime()) + g_time_base) % 86400000;
    return static_cast<int32_t>(t < 0 ? t + 86400000 : t);
}

// Little-endian: the low byte goes first. put32 writes the low 16 bits first as well.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// A caller that comes before start-up made the table makes it.
void ensure_table() {
    if (!g_table_made) INITEVENTTABLE(EVB_NOPROGRAM);
}

// Removes only the first equal mark, so each recognised message cancels one mark and duplicates
// wait for later messages.
bool take_self_posted(uint32_t mark) {
    auto it = std::find(g_self_posted.begin(), g_self_posted.end(), mark);
    if (it == g_self_posted.end()) return false;
    g_self_posted.erase(it);
    return true;
}

}  // namespace

// Linear search. A bit matching no class, or a mask of two bits, gives nullptr.
EVENTCLASSENTRY* event_class_of_bit(uint16_t bit) {
    for (EVENTCLASSENTRY& c : g_events.classes)
        if (c.class_bit == bit) return &c;
    return nullptr;
}

// EVENTDEFAULT's marks (see take_self_posted).
void note_self_posted(uint32_t mark) { g_self_posted.push_back(mark); }

}  // namespace qx::interp

using namespace qx::interp;

uint16_t INITEVENTTABLE(uint16_t allowed) {
    EVENTTABLE& t = g_events;
    for (uint16_t n = 0; n < EVC_COUNT; ++n) {
        EVENTCLASSENTRY& c = t.classes[n];
        // Value-initialisation leaves queue null, so the flush inside RESETEVENTS below skips
        // every class until BUILDEVENTPRIORITIES assigns queues.
        c = EVENTCLASSENTRY{};
        c.class_bit = static_cast<uint16_t>(1u << n);
        c.argument_count = kDefaults[n].count;
        std::memcpy(c.argument_types, kDefaults[n].types, sizeof c.argument_types);
        c.priority = kDefaults[n].priority;
    }
    t.max_pending = kDefaultMaxPending;
    // Must be set before RESETEVENTS, which would otherwise call back into INITEVENTTABLE.
    g_table_made = true;
    SETEVENTTIMEBASE(static_cast<int32_t>(qxplat::GetTickCount()));
    RESETEVENTS(allowed);
    BUILDEVENTPRIORITIES();
    return 0;
}

// Unbinds every class, empties the queues, zeroes the masks and restores the dispatch and menu
// state. The object classes keep their priorities; the others go back to 0.
void RESETEVENTS(uint16_t allowed) {
    EVENTTABLE& t = g_events;
    if (!g_table_made) {
        INITEVENTTABLE(allowed);
        return;
    }
    STOPEVENTTIMER();
    FLUSHALLEVENTS();
    for (uint16_t n = 0; n < EVC_COUNT; ++n) {
        EVENTCLASSENTRY& c = t.classes[n];
        c.procedure[0] = 0;
        c.flags = 0;
        c.interval = 0;
        c.chunks = 0;
    }
    const bool priorities_changed = std::any_of(std::begin(t.classes), std::begin(t.classes) + EVC_OBJECT1,
                                                [](const EVENTCLASSENTRY& c) { return c.priority != 0; });
    for (uint16_t n = 0; n < EVC_OBJECT1; ++n) t.classes[n].priority = 0;
    // The rebuild is skipped when nothing changed, since BUILDEVENTPRIORITIES flushes and
    // recomputes every queue.
    if (priorities_changed) BUILDEVENTPRIORITIES();
    t.defined = t.enabled = t.locked = t.held = 0;
    t.allowed = allowed;
    g_dispatch_mask = EVB_ALL;
    t.menu_mode = 0;
    t.saved_dispatch = EVB_ALL;
    t.menu_running = 0;
    t.menu_interrupt = 0;
    t.mode_ended = 0;
    t.menu_event = MENUEVENT{};
    t.menu_depth = 0;
    t.served_class = 0;
    t.dde_flags = 0;
    g_run.pending_events = 0;
    g_self_posted.clear();
    recompute_active();
}

void SETALLOWEDEVENTS(uint16_t mask) {
    g_events.allowed = mask;
    recompute_active();
}

uint16_t SETEVENTMASKS(uint16_t what, uint16_t bits, uint16_t on) {
    EVENTTABLE& t = g_events;
    // The menu bit never enters these masks. Several masks can be changed in one call: HELD first,
    // then LOCKED, DEFINED and ENABLED, so ENABLED sees the new defined set.
    bits &= static_cast<uint16_t>(EVB_ALL & ~EVB_MENU);
    uint16_t result = 0;
    const uint16_t panel_before = g_active_events & EVB_PANEL;
    if (what & EVM_HELD) set_bits(t.held, bits, on);
    if (what & EVM_LOCKED) {
        // Both refusals return before the locked, defined and enabled masks change and before
        // recompute_active.
        if (t.held & bits) return 70;
        if (on && (bits & ~t.defined)) return 71;
        // Result 4 means the lock state already was as asked, e.g. locking classes that are all
        // locked.
        if (((t.locked & bits) == bits) == bool(on)) result = 4;
        set_bits(t.locked, bits, on);
    }
    if (what & EVM_DEFINED) {
        set_bits(t.defined, bits, on);
        // Undefining also disables and unlocks the classes.
        if (!on) {
            set_bits(t.enabled, bits, false);
            set_bits(t.locked, bits, false);
        }
    }
    if (what & EVM_ENABLED) {
        const uint16_t usable = bits & t.defined;
        if (!usable) {
            result = 5;
        } else {
            // Result 1 means the state was already as asked. Results 2 and 3 (on, off) mean some
            // requested classes are undefined and were skipped, and 5 means none of them is
            // defined.
            if (((t.enabled & usable) == usable) == bool(on)) result = 1;
            if (usable != bits) result = on ? 2 : 3;
            set_bits(t.enabled, usable, on);
        }
    }
    recompute_active();
    // The shell is told only when the PANEL bit of the active set flips.
    if ((g_active_events & EVB_PANEL) != panel_before) shell().enable_selection_buttons(g_active_events & EVB_PANEL);
    return result;
}

uint16_t GETEVENTMASK(uint16_t kind) {
    switch (kind) {
        // Only a single exact mask kind is answered; a combination of kinds, or any other value,
        // gives 0.
        case EVM_ENABLED: return g_events.enabled;
        case EVM_DEFINED: return g_events.defined;
        case EVM_LOCKED: return g_events.locked;
        case EVM_HELD: return g_events.held;
        default: return 0;
    }
}

void BUILDEVENTPRIORITIES(void) {
    EVENTTABLE& t = g_events;
    // Flushed first because classes may move to other queues and queued events would be stranded.
    FLUSHALLEVENTS();
    // Class numbers by priority, highest first; equal priorities keep their order.
    uint16_t order[EVC_COUNT];
    for (uint16_t n = 0; n < EVC_COUNT; ++n) order[n] = n;
    // Bubble sort that swaps only on strictly lower priority, so equal classes keep class order.
    // With the defaults the order is 10, 9, 8, then 0 to 7.
    for (int pass = 0; pass < EVC_COUNT - 1; ++pass)
        for (int i = 0; i < EVC_COUNT - 1 - pass; ++i)
            if (t.classes[order[i]].priority < t.classes[order[i + 1]].priority) std::swap(order[i], order[i + 1]);
    int queue = -1;
    int last_priority = -1;
    for (uint16_t n : order) {
        EVENTCLASSENTRY& c = t.classes[n];
        if (c.priority != last_priority) {
            // Each distinct priority gets the next queue. With the defaults, queue 0 holds
            // priority 127, queue 1 holds 65, queue 2 holds 32, and queue 3 is shared by the eight
            // classes of priority 0.
            ++queue;
            last_priority = c.priority;
            t.queues[queue].priority = c.priority;
        }
        c.queue = &t.queues[queue];
    }
    t.dispatch[0] = nullptr;
    // 2048 covers every combination of the eleven class bits. Each entry is the queue of the first
    // class in priority order whose bit is in the mask, e.g. KEY|TIMEVAL gives KEY's queue.
    for (uint16_t mask = 1; mask < 2048; ++mask) {
        t.dispatch[mask] = nullptr;
        for (uint16_t n : order) {
            if (mask & t.classes[n].class_bit) {
                t.dispatch[mask] = t.classes[n].queue;
                break;
            }
        }
    }
    t.high_priority = 0;
    for (EVENTCLASSENTRY& c : t.classes) {
        // A class can be interrupted by any class of strictly higher priority, and by menu
        // commands when its priority is below 64. Only priorities above 64 count as high; 64
        // itself is neither.
        c.interrupt_mask = c.priority < 64 ? EVB_MENU : 0;
        for (const EVENTCLASSENTRY& o : t.classes)
            if (o.priority > c.priority) c.interrupt_mask |= o.class_bit;
        if (c.priority > 64) t.high_priority |= c.class_bit;
    }
}

// Out-of-range classes are ignored and priorities above 127 are clamped. An unchanged priority
// avoids the rebuild and its flush.
void SETCLASSPRIORITY(uint16_t event_class, uint8_t priority) {
    if (event_class >= EVC_COUNT) return;
    if (priority > 127) priority = 127;
    if (g_events.classes[event_class].priority == priority) return;
    g_events.classes[event_class].priority = priority;
    BUILDEVENTPRIORITIES();
}

// Only the four object classes are reset to their defaults; the rebuild runs only if one of them
// differed.
void SETCLASSDEFAULTS(void) {
    bool changed = false;
    for (uint16_t n = EVC_OBJECT1; n <= EVC_OBJECT4; ++n) {
        if (g_events.classes[n].priority != kDefaults[n].priority) changed = true;
        g_events.classes[n].priority = kDefaults[n].priority;
    }
    if (changed) BUILDEVENTPRIORITIES();
}

void FLUSHALLEVENTS(void) { FLUSHEVENTS(EVB_ALL); }

void FLUSHEVENTS(uint16_t mask) {
    EVENTTABLE& t = g_events;
    for (EVENTCLASSENTRY& c : t.classes) {
        if (!(mask & c.class_bit)) continue;
        if (c.queue)
            c.queue->events.remove_if([&c](QUEUEDEVENT& e) {
                if (e.event_class != &c) return false;
                if (&c >= &g_events.classes[EVC_OBJECT1]) qx::objects::drop_object_event(e.data);
                return true;
            });
        c.pending = 0;
        g_run.pending_events &= static_cast<uint16_t>(~c.class_bit);
    }
    // The menu bit has no class entry, so it is cleared separately.
    if (mask & EVB_MENU) g_run.pending_events &= static_cast<uint16_t>(~EVB_MENU);
}

QUEUEDEVENT* QUEUEEVENT(int32_t time, uint16_t event_class, const char* extra, uint16_t extra_length) {
    EVENTTABLE& t = g_events;
    if (event_class >= EVC_COUNT) return nullptr;
    ensure_table();
    EVENTCLASSENTRY& c = t.classes[event_class];
    // The check runs before queueing, so with a limit of 5 the sixth event is still queued and the
    // seventh raises.
    if (c.pending > static_cast<int32_t>(t.max_pending)) {
        // A repeating timer is stopped before raising so it does not keep overflowing.
        if (event_class == EVC_TIMEVAL && (c.flags & EVF_REPEAT)) STOPEVENTTIMER();
        // A stepping debugger shows the error rather than a handler taking it.
        if (g_run.debugger_active) g_run.handler_state = 0;
        RAISEERROR(qx::msg::kTooManyPendingEvents);
    }
    try {
        QUEUEDEVENT e;
        e.event_class = &c;
        // A negative time means now. data is zeroed because the callers fill only their own bytes
        // after the return.
        e.time = time < 0 ? clock_now() : time;
        std::memset(e.data, 0, sizeof e.data);
        if (extra && extra_length) e.extra.assign(extra, extra_length);
        c.queue->events.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ++c.pending;
    g_run.pending_events |= c.class_bit;
    return &c.queue->events.back();
}

uint16_t QUEUEKEYEVENT(uint16_t key, uint16_t flags, uint32_t lparam) {
    // A message with lparam bit 25 is dropped before the mark list is searched. Otherwise a
    // matching mark is consumed and the message is dropped. Queued data is flags in byte 0 and the
    // key in bytes 1 and 2.
    if ((lparam & (1u << 25)) || take_self_posted(0x10000u | key)) return 0;
    if (!(g_active_events & EVB_KEY)) return 0;
    QUEUEDEVENT* e = QUEUEEVENT(message_time(), EVC_KEY, nullptr, 0);
    if (!e) return 0;
    e->data[0] = static_cast<uint8_t>(flags);
    put16(e->data + 1, key);
    return 1;
}

uint16_t QUEUEMOUSEEVENT(uint16_t button, uint16_t x, uint16_t y, uint32_t wparam) {
    // Same filtering with wparam bit 0x8000; the data holds x in bytes 0 and 1, y in bytes 2 and 3
    // and the button in byte 4.
    if ((wparam & 0x8000) || take_self_posted(0x20000u | button)) return 0;
    if (!(g_active_events & EVB_MOUSE)) return 0;
    QUEUEDEVENT* e = QUEUEEVENT(message_time(), EVC_MOUSE, nullptr, 0);
    if (!e) return 0;
    put16(e->data, x);
    put16(e->data + 2, y);
    e->data[4] = static_cast<uint8_t>(button);
    return 1;
}

void STARTEVENTTIMER(void) {
    EVENTCLASSENTRY& c = g_events.classes[EVC_TIMEVAL];
    // Nothing starts without a frame window or with an interval of 0 or less.
    if (!HWNDFRAME || c.interval <= 0) return;
    // The rest first, then the whole pieces of 65535 ms.
    const uint32_t rest = wait_piece(static_cast<uint32_t>(c.interval), true);
    // The count of whole 65535 ms pieces after the first wait. For example, 200000 ms with a rest
    // of 3395 gives 196605 / 65535 = 3.
    c.chunks = static_cast<uint16_t>((static_cast<uint32_t>(c.interval) - rest) / 65535u);
    qxplat::SetTimer(HWNDFRAME, kEventTimer, rest, nullptr);
}

void STOPEVENTTIMER(void) {
    g_events.classes[EVC_TIMEVAL].chunks = 0;
    if (HWNDFRAME) qxplat::KillTimer(HWNDFRAME, kEventTimer);
}

uint16_t QUEUETIMEREVENT(void) {
    EVENTCLASSENTRY& c = g_events.classes[EVC_TIMEVAL];
    if (HWNDFRAME) qxplat::KillTimer(HWNDFRAME, kEventTimer);
    // Each expiry with pieces left re-arms for another 65535 ms and queues nothing.
    if (c.chunks) {
        --c.chunks;
        if (HWNDFRAME) qxplat::SetTimer(HWNDFRAME, kEventTimer, 65535, nullptr);
        return 0;
    }
    // The timer was killed above, so an inactive class, or a non-repeating one, leaves it stopped.
    // A repeating timer is re-armed before the event is queued.
    if (!(g_active_events & EVB_TIMEVAL)) return 0;
    if (c.flags & EVF_REPEAT) STARTEVENTTIMER();
    QUEUEDEVENT* e = QUEUEEVENT(-1, EVC_TIMEVAL, nullptr, 0);
    if (!e) return 0;
    // The interval goes into bytes 2 to 5.
    put32(e->data + 2, static_cast<uint32_t>(c.interval));
    return 1;
}

uint16_t QUEUEPANELEVENT(uint16_t code) {
    if (!(g_active_events & EVB_PANEL)) return 0;
    QUEUEDEVENT* e = QUEUEEVENT(-1, EVC_PANEL, nullptr, 0);
    if (!e) return 0;
    e->data[0] = static_cast<uint8_t>(code);
    return 1;
}

uint16_t QUEUEFORMEVENT(const char* inline_text, const char* text, uint16_t code) {
    if (!(g_active_events & EVB_FORM)) return 0;
    // The inline text is cut to 13 bytes and copied to data + 5. The main text is cut to 4000
    // bytes and goes in extra, with both lengths in bytes 0 to 3 and the code in byte 4.
    const size_t n = inline_text ? std::min<size_t>(std::strlen(inline_text), 13) : 0;
    const size_t m = text ? std::min<size_t>(std::strlen(text), 4000) : 0;
    QUEUEDEVENT* e = QUEUEEVENT(-1, EVC_FORM, text, static_cast<uint16_t>(m));
    if (!e) return 0;
    put16(e->data, static_cast<uint16_t>(n));
    put16(e->data + 2, static_cast<uint16_t>(m));
    e->data[4] = static_cast<uint8_t>(code);
    if (n) std::memcpy(e->data + 5, inline_text, n);
    return 1;
}

uint16_t QUEUESTATUSEVENT(const char* title, uint16_t code, uint32_t window_reference) {
    // Only codes 1 to 4 are queued. The title is cut to 80 bytes and goes in extra, with its
    // length in bytes 0 and 1, the code in byte 2 and the reference in bytes 3 to 6.
    if (!(g_active_events & EVB_STATUS) || code < 1 || code > 4) return 0;
    const size_t n = title ? std::min<size_t>(std::strlen(title), 80) : 0;
    QUEUEDEVENT* e = QUEUEEVENT(-1, EVC_STATUS, title, static_cast<uint16_t>(n));
    if (!e) return 0;
    put16(e->data, static_cast<uint16_t>(n));
    e->data[2] = static_cast<uint8_t>(code);
    put32(e->data + 3, window_reference);
    return 1;
}

uint16_t QUEUEDDEEVENT(uint16_t kind, const char* text, const uint8_t* request) {
    QUEUEDEVENT* e = nullptr;
    if (g_active_events & EVB_DDEREQ) {
        const size_t n = text ? std::min<size_t>(std::strlen(text), 4000) : 0;
        e = QUEUEEVENT(-1, EVC_DDEREQ, text, static_cast<uint16_t>(n));
    }
    // An inactive class or a failed queueing is acknowledged at once with true and nothing is
    // posted.
    if (!e) {
        dde_acknowledge_queued(request, true);
        return 0;
    }
    e->data[0] = static_cast<uint8_t>(kind);
    // Twelve request bytes go to data + 2. After queueing, message 1145 is posted to the frame
    // window.
    if (request) std::memcpy(e->data + 2, request, 12);
    // An execute is acknowledged at once; a request is answered by the procedure.
    if (kind == 0) dde_acknowledge_queued(request, false);
    if (HWNDFRAME) qxplat::PostMessage(HWNDFRAME, 1145, 0, 0);
    return 1;
}

void SETEVENTTIMEBASE(int32_t t) {
    int32_t now = 0;
    FILEGETTIME(&now);
    // Afterwards a message stamped with tick t maps to the time of this call, e.g. now 5000 with t
    // 3000 gives a base of 2000.
    g_time_base = now - t;
}

int32_t PENDINGEVENTCOUNT(uint16_t event_class) {
    const EVENTTABLE& t = g_events;
    const uint16_t usable = t.defined & t.enabled;
    // Class 0 returns the longest queue among defined and enabled classes. A queue's size counts
    // every class sharing it, and the result is -1 when no class qualifies.
    if (event_class == 0) {
        int32_t longest = -1;
        for (const EVENTCLASSENTRY& c : t.classes)
            if ((usable & c.class_bit) && c.queue)
                longest = std::max<int32_t>(longest, static_cast<int32_t>(c.queue->events.size()));
        return longest;
    }
    if (event_class >= EVC_COUNT) return -1;
    const EVENTCLASSENTRY& c = t.classes[event_class];
    if (!(usable & c.class_bit) || !c.queue) return -1;
    return static_cast<int32_t>(c.queue->events.size());
}

int32_t QUEUEDEVENTCOUNT(void) {
    size_t n = 0;
    for (const EVENTQUEUE& q : g_events.queues) n += q.events.size();
    // Summed over all queues and clamped to INT32_MAX.
    return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
}

// --- Menu-command mode -------------------------------------------------------

void QUEUEMENUEVENTNAME(const char* name) { QUEUEMENUCOMMAND(name, 0); }

// One slot only: a new command overwrites the previous name, and the name is cut to fit with a
// terminating zero kept.
void QUEUEMENUCOMMAND(const char* name, uint32_t object) {
    EVENTTABLE& t = g_events;
    ensure_table();
    if (!t.menu_mode) MENUCOMMANDMODE(1);
    std::memset(t.menu_event.name, 0, sizeof t.menu_event.name);
    std::strncpy(t.menu_event.name, name ? name : "", sizeof t.menu_event.name - 1);
    t.menu_event.has_arguments = 0;
    t.menu_event.object = object;
    std::memset(t.menu_event.class_data, 0, sizeof t.menu_event.class_data);
    g_run.pending_events |= EVB_MENU;
}

void MENUCOMMANDMODE(uint16_t on) {
    EVENTTABLE& t = g_events;
    if (on) {
        if (t.menu_mode) return;
        // While a menu command runs, saved_dispatch already holds the mask from before it, so it
        // is not overwritten with the narrowed one.
        if (!t.menu_running) t.saved_dispatch = g_dispatch_mask;
        g_dispatch_mask = EVB_MENU;
        t.menu_mode = 1;
    } else {
        if (!t.menu_mode) return;
        g_dispatch_mask = t.saved_dispatch;
        t.menu_mode = 0;
        t.mode_ended = 0;
    }
}

uint16_t ENABLEMENUEVENTS(void) {
    // Adds the menu bit only while a menu command runs outside menu-command mode and the bit is
    // not set yet; returns 1 when it was added.
    if (!g_events.menu_running || g_events.menu_mode || (g_dispatch_mask & EVB_MENU)) return 0;
    g_dispatch_mask |= EVB_MENU;
    return 1;
}

void DISABLEMENUEVENTS(void) { g_dispatch_mask &= static_cast<uint16_t>(~EVB_MENU); }

void FLAGMENUINTERRUPT(void) { g_events.menu_interrupt = 1; }

void ENDMENUCOMMAND(uint8_t depth) {
    EVENTTABLE& t = g_events;
    // Only the depth that started the command can end it; otherwise the call does nothing.
    if (!t.menu_running || depth != t.menu_depth) return;
    g_dispatch_mask = t.saved_dispatch;
    t.menu_running = 0;
    t.menu_interrupt = 0;
}

void LEAVEMENUCOMMANDMODE(void) {
    MENUCOMMANDMODE(0);
    g_run.pending_events &= static_cast<uint16_t>(~EVB_MENU);
    g_events.menu_interrupt = 0;
}

// --- DDE requests ----------------------------------------------------------------

const uint8_t* GETDDEREQUEST(void) { return (g_events.dde_flags & EVD_OWED) ? g_events.dde_request : nullptr; }

void ENDDDEREQUEST(const uint8_t* state) {
    EVENTTABLE& t = g_events;
    // An owed request that was never answered is acknowledged with true, using state or else the
    // stored request. The flags are cleared in every case.
    if ((t.dde_flags & EVD_OWED) && !(t.dde_flags & EVD_ANSWERED))
        dde_acknowledge_queued(state ? state : t.dde_request, true);
    t.dde_flags = 0;
}
