// Event ports: the objects in an owner's event slots (OnClick, OnKeyPress
// ...) that name the procedure bound to the event, its priority (queued
// ports) and the states it runs in. An event is queued in the
// interpreter's event classes 7 to 10 (priorities A to D) or called at
// once with Me set to the event's object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "objects/core/core.h"

namespace qx::objects::core {

// Mode bits of a port.
enum : uint8_t {
    PM_IDLE = 0x01,     // runs while no program is running
    PM_RUNNING = 0x02,  // runs while a program is running
};

struct EVENTPORT : OBJECT {
    char procedure[16] = {};  // empty: nothing bound
    uint8_t priority = 0;     // 0 to 3: A to D (queued ports)
    uint8_t mode = 3;
    bool queued;
    EVENTPORT(OBJECT* owner, OBCLASSDESC* desc, bool queued_port)
        : OBJECT(owner, desc), queued(queued_port) {}
};

// The arguments of an event: by value, or written back after the call into
// a 16-bit integer or a value of the caller's.
struct EVENTARGS {
    struct Arg {
        DMLVALUE value{};
        std::string text;
        int16_t* int_target = nullptr;
        DMLVALUE* value_target = nullptr;
    };
    std::vector<Arg> args;
    uint16_t extra = 0;
    // OnMessageQueue: the message block and its arguments.
    void* block = nullptr;
    void* message_args = nullptr;
    void add_int(int16_t v);
    void add_value(const DMLVALUE& v);
};

// The port in an object's slot, or null.
EVENTPORT* OBEVENTPORT(OBJECT* object, uint16_t slot);
// Queues the slot's event: its argument list (the caller adds to it), or
// null when nothing was queued.
EVENTARGS* OBQUEUEEVENT(OBJECT* object, uint16_t slot);
// Queues the root object's OnMessageQueue with a value.
EVENTARGS* OBQUEUEAPPEVENT(uint16_t value);
// 1 when the caller may go on to call the slot's event (nothing bound, or
// events may run now), 0 when it must drop it.
uint16_t OBEVENTCANRUN(OBJECT* object, uint16_t slot);
// The argument list of a direct call of the slot's event, or null when
// nothing is bound or its mode excludes the state now.
EVENTARGS* OBEVENTPREPARE(OBJECT* object, uint16_t slot);
// Runs the prepared direct call: 0 or the error it ended with (reported).
uint16_t OBRUNPREPARED();
const char* OBEVENTPROCNAME(OBJECT* object, uint16_t slot);
// Standard event kinds: 1 click, 2 double click, 3 key down, 4 key up,
// 5 key press, 6 selection change. The slot, or -1.
int16_t OBEVENTINDEX(OBJECT* object, uint16_t kind);
// Runs a queued object event from its 18 data bytes: true when it ran.
bool run_queued_object_event(uint8_t* data);
// Frees a queued event that will not run.
void drop_queued_object_event(uint8_t* data);
// A port in the owner's slot: 0 or 88.
uint16_t OBCREATESLOTPORT(uint8_t slot, bool queued, OBJECT* owner);
void define_queued_port(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_unqueued_port(OBCLASSDESC* base, OBCLASSDESC* desc);
// Runs the root object's event of the slot with the arguments (OnMessage,
// OnMessageQueue); raises the procedure's errors.
void run_root_event(uint16_t slot, EVENTARGS* args);
// Runs the prepared direct call, raising its errors.
void run_prepared_raw();
// Lets go of a prepared call that did not run (the model ends).
void release_prepared_event();
// Whether a direct event call runs now.
bool direct_event_running();

}  // namespace qx::objects::core
