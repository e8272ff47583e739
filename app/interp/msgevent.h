// Message 0x1000 from other programs: the event block becomes a call of the
// application object's OnMessage (sent: at once, results written back) or a
// queued OnMessageQueue event (posted).
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/msgargs.h"
#include "qxplat/wintypes.h"

extern "C" {


void RECEIVEEVENTMESSAGE(qxplat::HGLOBAL block);
// flag 0: the sent event runs now; 1: a queued OnMessageQueue event runs.
// Returns the result written into the block.
uint16_t RUNMESSAGEEVENT(qxplat::HGLOBAL block, MESSAGEARGS* args, void* queued, uint16_t flag);
// 0, 20 (a slot of the wrong type), 88, or 194 (slots or texts outside the block).
uint16_t EVENTBLOCKTOARGS(const uint8_t* block, size_t size, MESSAGEARGS* args);
void FREEMESSAGEARGS(MESSAGEARGS* args);

}  // extern "C"

