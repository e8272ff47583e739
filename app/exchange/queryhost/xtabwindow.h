// The crosstab library's calls for the CrossTabWindow object: queries of a
// crosstab (ordinal 9), its settings (10), its labels (11), its cells (12)
// and window requests (20). Each answers 165 while the library is not
// loaded. The handle is the one the crosstab window keeps in its long 0.
#pragma once
#include <cstdint>

extern "C" {

// Query codes of XTABQUERY and what they give in value.
enum : uint16_t {
    XQ_AGGREGATE = 1,  // the aggregate function (1 SUM .. 7 VAR)
    XQ_DIMENSIONS = 2, // the number of dimensions
    XQ_SIZE = 3,       // the number of values of dimension index (from 1)
};

struct XTABQUERYREC {
    int32_t index;  // in: the dimension of XQ_SIZE
    int32_t value;  // out
};

// A label asked for: the value's index (from 1) in, the text's length out.
struct XTABLABELREC {
    int32_t index;
    uint16_t length;
};

uint16_t XTABQUERY(void* handle, uint16_t code, XTABQUERYREC* record);
// Setting code 1: the aggregate function.
uint16_t XTABSETVALUE(void* handle, uint16_t code, uint16_t value);
// The label of a value of a dimension (counted from 0) into text (room 256).
uint16_t XTABGETLABEL(void* handle, uint16_t dimension, char* text, XTABLABELREC* record);
// The cell at the indexes (one pointer to a long per dimension).
uint16_t XTABGETDATA(void* handle, const int32_t* const* indexes, double* result);
// A window request: the window and a request word with its value.
uint16_t XTABWINDOWREQUEST(uint32_t window, uint32_t request);

}  // extern "C"
