// Message 0x1000 from other programs: the event block becomes a call of the
// application object's OnMessage (sent: at once, results written back) or a
// queued OnMessageQueue event (posted).
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qxplat/wintypes.h"

extern "C" {

// The event's arguments: the value and the six slots (texts copied).
struct MESSAGEARGS {
    uint16_t value;
    DMLVALUE slots[6];
};

void RECEIVEEVENTMESSAGE(qxplat::HGLOBAL block);
// flag 0: the sent event runs now; 1: a queued OnMessageQueue event runs.
// Returns the result written into the block.
uint16_t RUNMESSAGEEVENT(qxplat::HGLOBAL block, MESSAGEARGS* args, void* queued, uint16_t flag);
// 0, 20 (a slot of the wrong type), 88, or 194 (slots or texts outside the block).
uint16_t EVENTBLOCKTOARGS(const uint8_t* block, size_t size, MESSAGEARGS* args);
void FREEMESSAGEARGS(MESSAGEARGS* args);

}  // extern "C"

namespace qx::interp {

// What the object model and the event dispatcher provide; a null entry is a
// part that is not there (the event has no procedure: 510).
struct MessageEventHooks {
    // The argument area of a direct call of OnMessage; null when nothing is
    // bound. *busy: a procedure is bound but cannot run now (160).
    void* (*prepare_sent)(bool* busy);
    // An argument of the value's type (date and time as long), passed by
    // reference to *value when by_reference is set.
    void (*add_argument)(void* area, DMLVALUE* value, bool by_reference);
    void (*run_sent)();  // runs the prepared call
    // Queues OnMessageQueue with the block and the arguments (taken over);
    // false when nothing is bound.
    bool (*queue_posted)(qxplat::HGLOBAL block, MESSAGEARGS* args);
    void (*run_queued)(void* queued);
};
extern MessageEventHooks g_message_hooks;

}  // namespace qx::interp
