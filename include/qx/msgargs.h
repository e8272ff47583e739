// The arguments of an event message (0x1000) from another program, as the
// interpreter reads them from the block and the object model hands them to
// OnMessage and OnMessageQueue.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"

extern "C" {

// The event's value and its six slots (texts copied with new[]).
struct MESSAGEARGS {
    uint16_t value;
    DMLVALUE slots[6];
};

}  // extern "C"
