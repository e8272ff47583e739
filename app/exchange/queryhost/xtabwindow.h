// The crosstab library's calls for the CrossTabWindow object: queries of a
// crosstab (ordinal 9), its settings (10), its labels (11), its cells (12)
// and window requests (20: sizeable, moveable, title and icon). Each answers 165 while the library is not
// loaded. The handle is the one the crosstab window keeps in its long 0.
#pragma once
#include <cstdint>

#include "qx/xtablib.h"

extern "C" {

// Query codes of XTABQUERY and what they give in value.
enum : uint16_t {
    XQ_AGGREGATE = 1,  // the aggregate function (1 SUM .. 7 VAR)
    XQ_DIMENSIONS = 2, // the number of dimensions
    XQ_SIZE = 3,       // the number of values of dimension index (from 1)
};

uint16_t XTABQUERY(void* handle, uint16_t code, XTABQUERYREC* record);
// Setting code 1: the aggregate function.
uint16_t XTABSETVALUE(void* handle, uint16_t code, uint16_t value);
// The label of a value of a dimension (counted from 0) into text (room 256).
uint16_t XTABGETLABEL(void* handle, uint16_t dimension, char* text, XTABLABELREC* record);
// The cell at the indexes (one pointer to a long per dimension).
uint16_t XTABGETDATA(void* handle, const int32_t* const* indexes, double* result);
// Window requests (ordinal 20): the window, a request word (the code in the
// high word, a value in the low one) and the request's data.
enum : uint16_t {
    XR_SIZEABLE = 1,  // value 1 sizeable, 0 fixed
    XR_MOVEABLE = 2,  // value 1 moveable, 0 fixed
    XR_TITLE = 3,     // value the title's length, data the title (ANSI)
    XR_ICON = 4,      // data the icon handle, none for the library's own
};
uint16_t XTABWINDOWREQUEST(uint32_t window, uint32_t request, const void* data = nullptr);
// The window's title (request 3).
uint16_t XTABSETTITLE(uint32_t window, const char* text, uint16_t length);

}  // extern "C"
