// Event classes and the event queue: the event table with its eleven
// classes and shared priority queues, the masks that decide what is queued
// and what may run, the dispatcher that runs an event's procedure in a
// nested run loop between statements and messages, the statements that bind
// and switch classes, and menu-command mode.
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "interp/interp.h"
#include "qx/dmlvalue.h"

extern "C" {

// Class numbers; a class's bit is 1 shifted left by its number.
enum : uint16_t {
    EVC_KEY = 0,
    EVC_MOUSE = 1,
    EVC_TIMEVAL = 2,
    EVC_DDEREQ = 3,
    EVC_PANEL = 4,
    EVC_FORM = 5,
    EVC_STATUS = 6,
    EVC_OBJECT1 = 7,  // object events, first to fourth priority
    EVC_OBJECT4 = 10,
    EVC_COUNT = 11,
};

// Kinds of SETEVENTMASKS and GETEVENTMASK.
enum : uint16_t { EVM_ENABLED = 1, EVM_DEFINED = 2, EVM_LOCKED = 4, EVM_HELD = 8 };

struct EVENTQUEUE;

struct EVENTCLASSENTRY {
    char procedure[18];       // the bound SUB (15 characters and a type character at most)
    uint8_t argument_count;   // arguments after the time stamp
    uint8_t argument_types[4];
    uint8_t priority;         // 0 to 127
    int32_t interval;         // TIMEVAL: milliseconds
    uint16_t chunks;          // TIMEVAL: 65535-ms pieces still to run
    uint8_t flags;            // EVF_*
    uint16_t interrupt_mask;  // the dispatch mask while this class's procedure runs
    uint16_t class_bit;
    int32_t pending;
    EVENTQUEUE* queue;
};
enum : uint8_t { EVF_REPEAT = 0x01 };

// A queued event: its class, time stamp (milliseconds since midnight), the
// class data and a text of the event (window title, DDE item, form text).
struct QUEUEDEVENT {
    EVENTCLASSENTRY* event_class;
    int32_t time;
    uint8_t data[18];
    std::string extra;
};

struct EVENTQUEUE {
    uint8_t priority;
    std::list<QUEUEDEVENT> events;
};

// The menu-event slot of the application shell.
struct MENUEVENT {
    char name[17];
    uint8_t has_arguments;
    uint32_t object;        // the menu item's language object (0: none)
    uint8_t class_data[8];
};

struct EVENTTABLE {
    EVENTCLASSENTRY classes[EVC_COUNT];
    EVENTQUEUE queues[EVC_COUNT];
    // For every combination of pending class bits below the menu bit, the
    // queue of its highest-priority class.
    EVENTQUEUE* dispatch[2048];
    uint16_t defined, enabled, locked, held, allowed;
    uint8_t dde_request[12];
    uint8_t dde_flags;  // EVD_*
    uint16_t high_priority;
    // Menu-command mode.
    uint16_t menu_mode;
    uint16_t saved_dispatch;
    uint8_t menu_running;
    uint8_t menu_interrupt;
    uint8_t mode_ended;
    MENUEVENT menu_event;
    uint8_t menu_depth;
    // The event being served.
    uint8_t served_data[16];
    uint16_t served_class;  // its class bit, 0 when none
    uint32_t max_pending;
};
enum : uint8_t { EVD_OWED = 0x01, EVD_ANSWERED = 0x02 };

// Class data layouts (offsets in QUEUEDEVENT::data).
// KEY: flags byte, key code (16-bit). MOUSE: x, y (16-bit), button byte.
// TIMEVAL: interval (32-bit) at offset 2. PANEL: code byte. FORM: the inline
// text's length, the extra text's length (16-bit each), code byte, inline
// text (at most 13). STATUS: title length (16-bit), code byte, the window
// reference's two halves (16-bit each).

// --- The table -------------------------------------------------------------

uint16_t INITEVENTTABLE(uint16_t allowed);
void SETALLOWEDEVENTS(uint16_t mask);
uint16_t SETEVENTMASKS(uint16_t what, uint16_t bits, uint16_t on);
uint16_t GETEVENTMASK(uint16_t kind);
void BUILDEVENTPRIORITIES(void);
// Sets a class's priority (rebuilding the tables when it changed).
void SETCLASSPRIORITY(uint16_t event_class, uint8_t priority);
// The object model's classes 7 to 10 back to their default priorities.
void SETCLASSDEFAULTS(void);
// Empties every queue.
void FLUSHALLEVENTS(void);
// Empties the queues of the classes of mask.
void FLUSHEVENTS(uint16_t mask);

// --- Queueing ----------------------------------------------------------------

// Appends an event of a class (time -1: the clock now): its class data. 288
// is raised when the class already holds more than the maximum; a node that
// cannot be had is not queued (null).
QUEUEDEVENT* QUEUEEVENT(int32_t time, uint16_t event_class, const char* extra, uint16_t extra_length);
// The message loop's entries: 1 when queued. Key messages whose long
// parameter has bit 25 set and mouse messages whose word parameter has bit
// 15 set were posted by EVENTDEFAULT and are not queued.
uint16_t QUEUEKEYEVENT(uint16_t key, uint16_t flags, uint32_t lparam);
uint16_t QUEUEMOUSEEVENT(uint16_t button, uint16_t x, uint16_t y, uint32_t wparam);
uint16_t QUEUETIMEREVENT(void);
uint16_t QUEUEPANELEVENT(uint16_t code);
uint16_t QUEUEFORMEVENT(const char* inline_text, const char* text, uint16_t code);
uint16_t QUEUESTATUSEVENT(const char* title, uint16_t code, uint32_t window_reference);
// A DDE execute (kind 0, the command text) or request (kind 1, the item
// name) with the 12 bytes of its request state.
uint16_t QUEUEDDEEVENT(uint16_t kind, const char* text, const uint8_t* request);
// Starts the TIMEVAL timer as EVENTCLASS TIMEVAL ON does; stops it.
void STARTEVENTTIMER(void);
void STOPEVENTTIMER(void);

// --- Dispatching ---------------------------------------------------------

// 0 nothing ran, 1 an event ran, -1 a menu event asked to stop.
int16_t POLLEVENTS(void);
// Runs at most one event before a statement of code: 2 when nothing ran.
uint16_t DISPATCHEVENT(uint16_t code);
uint16_t PENDINGEVENTS(uint16_t force);
int32_t PENDINGEVENTCOUNT(uint16_t event_class);
// The events waiting in all the queues.
int32_t QUEUEDEVENTCOUNT(void);
// By-value arguments of the current argument block.
void ADDEVENTARGINT(int16_t value);
void ADDEVENTARGLONG(int32_t value);
void ADDEVENTARGFLOAT(double value);
void ADDEVENTARGTEXT(const char* text, uint16_t length);
void SETEVENTTIMEBASE(int32_t t);

// --- Menu-command mode ---------------------------------------------------------

void QUEUEMENUEVENTNAME(const char* name);
void MENUCOMMANDMODE(uint16_t on);
uint16_t RUNMENUEVENT(void);
void DISPATCHMENUEVENT(void);
void ENDMENUCOMMAND(uint8_t depth);
void LEAVEMENUCOMMANDMODE(void);

// --- DDE requests --------------------------------------------------------

const uint8_t* GETDDEREQUEST(void);
void ENDDDEREQUEST(const uint8_t* state);

// --- Statements -----------------------------------------------------------

void STMTONEVENTCLASS(void);
void STMTEVENTCLASS(void);
void STMTEVENTDEFAULT(void);

}  // extern "C"

namespace qx::interp {

inline constexpr uint32_t kDefaultMaxPending = 50;
inline constexpr uint16_t kEventTimer = 8;

extern EVENTTABLE g_events;
// Defined AND enabled AND allowed: the message loop queues key, mouse and
// panel events only for these.
extern uint16_t g_active_events;

// The class entry of a class bit (one bit), or null.
EVENTCLASSENTRY* event_class_of_bit(uint16_t bit);


// Runs an event's procedure: the argument block is current, the procedure
// is called by name as a SUB in a nested run loop with the dispatch mask
// given; errors are raised.
void run_event_procedure(const char* name, uint16_t dispatch_mask);
// The trial call of ON EVENTCLASS: enters the procedure with an argument
// block of the event's shape and leaves it again at once.
void trial_event_call(const char* name, const EVENTCLASSENTRY& entry);
// Calls the procedure a menu event's slot names (with its object), or the
// built-in command of that name: 0 ran, 0xFFFF a built-in asked to stop,
// else an error number. look_up: only look the name up (0 a program
// procedure, 0xFFFF a built-in command, else not found).
uint16_t call_menu_procedure(const MENUEVENT& slot, uint16_t flags, bool look_up);

}  // namespace qx::interp
