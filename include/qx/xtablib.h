// The outside crosstab library (QXXTAB30) as the program calls it: the
// records its entries share with the program and the type of each entry, by
// ordinal. A library gives each entry exactly this type.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/query.h"
#include "qxplat/wintypes.h"

extern "C" {

// A query of a crosstab (ordinal 9): the dimension in, the answer out.
struct XTABQUERYREC {
    int32_t index;  // in: the dimension of a size query
    int32_t value;  // out
};

// A label asked for (ordinal 11): the value's index (from 1) in, the text's
// length out.
struct XTABLABELREC {
    int32_t index;
    uint16_t length;
};

// What the library writes its table through, and shows a file with.
typedef uint16_t (*XTABSTREAMPROC)(const char* text, uint16_t destination, uint16_t width, uint16_t operation,
                                   void* format);
typedef uint16_t (*SETCURFILEPROC)(FILEOBJECT* file);

typedef uint16_t (*XTABCREATEPROC)(void** slot, FILESESSION* session, uint16_t last_column, QUERYRECORD* query,
                                   HOSTCALLBACKS* callbacks);                           // 3
typedef uint16_t (*XTABPUTROWPROC)(void* handle, const DMLVALUE* first, const DMLVALUE* rest);  // 4
typedef uint16_t (*XTABFINISHPROC)(void* handle, uint16_t option);                     // 5
typedef uint16_t (*XTABWINDOWPROC)(void* handle, uint16_t destination, const char* title, qxplat::HWND frame,
                                   qxplat::HWND client, const void* font, const qxplat::RECT* place,
                                   uint16_t options, uint16_t heap, uint16_t app_flag, XTABSTREAMPROC stream,
                                   SETCURFILEPROC show_file);                           // 6
typedef uint16_t (*XTABPREPAREPROC)(void* handle, uint16_t word);                      // 7
typedef uint16_t (*XTABFREEPROC)(void* handle);                                        // 8
typedef uint16_t (*XTABQUERYPROC)(void* handle, uint16_t code, XTABQUERYREC* record, uint32_t reserved);  // 9
typedef uint16_t (*XTABSETVALUEPROC)(void* handle, uint16_t code, uint16_t value, uint32_t reserved);  // 10
typedef uint16_t (*XTABLABELPROC)(void* handle, uint16_t dimension, char* text, XTABLABELREC* record);  // 11
typedef uint16_t (*XTABDATAPROC)(void* handle, const int32_t* const* indexes, double* result);        // 12
typedef void (*XTABREQUESTPROC)(uint32_t window, uint32_t request, const void* data);                 // 20

}  // extern "C"
