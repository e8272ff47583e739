// Output lists: the items that follow the output statements (PRINT, DISPLAY,
// OUTPUT, ?), written to the output channel.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/fileengine.h"

extern "C" {

// Passes of OUTPUTLIST.
enum : uint16_t {
    OL_WRITE = 0,  // write the items
};

// Runs the list at list in the given pass; returns the position after it
// (the statement end).
const char* OUTPUTLIST(const char* list, uint16_t mode);
// The print list of the output statements at the program pointer.
void PRINTLIST(void);
// The text of a value (not terminated): texts as they are, dates and times by
// the date format, numbers by the current number format; *length receives its length.
const char* VALUETEXT(const DMLVALUE* value, const DATEFORMAT* format, uint16_t* length);

}  // extern "C"
