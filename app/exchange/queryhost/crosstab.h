// The crosstab host: the outside crosstab library QXXTAB30, the calls into
// it by ordinal, the rows of crosstab queries and the output stream the
// library writes its table through.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/query.h"
#include "qx/xtablib.h"
#include "qxplat/module.h"
#include "qxplat/wintypes.h"

extern "C" {

// Slots of the entry table, taken from the ordinals 3 to 8, 20 and 9 to 12.
enum : uint16_t {
    XE_CREATE,   // 3
    XE_ROW,      // 4
    XE_FINISH,   // 5
    XE_WINDOW,   // 6
    XE_PREPARE,  // 7
    XE_FREE,     // 8
    XE_REQUEST,  // 20
    XE_QUERY,    // 9
    XE_ORD10,
    XE_ORD11,
    XE_ORD12,
    XE_COUNT,
};

struct XTABLIBRARY {
    qxplat::HINSTANCE module;  // 0: not loaded
    void* entries[XE_COUNT];
};
extern XTABLIBRARY* XTABTABLE;
// The crosstab under construction, or null.
extern void* XTABPENDING;


// Loads the library on first use and creates a crosstab (ordinal 3): 0 and
// the handle, 165 when the library or the entry is missing, the version
// check's error (insert text "QXXTAB30.DLL"), 88, or the library's error.
uint16_t LOADXTABLIBRARY(void** handle, FILESESSION* session, uint16_t last_column, QUERYRECORD* query,
                         HOSTCALLBACKS* callbacks);
// Thunks: 165 while the library is not loaded.
uint16_t XTABPUTROW(void* handle, const DMLVALUE* first, const DMLVALUE* rest);
uint16_t XTABFINISH(void* handle, uint16_t option);
uint16_t XTABPREPARE(void* handle, uint16_t word);
// Ordinal 7 with 0, then ordinal 6: the crosstab's window.
uint16_t XTABMAKEWINDOW(void* handle, uint16_t destination, const char* title, uint16_t options);
uint16_t XTABFREE(void* handle);
// The crosstab window's place: left, top, width and height (multiple
// windows: the saved place of new windows, 0x8000 the system's choice; one
// window: the free client area, its origin on the screen).
qxplat::RECT XTABWINDOWPLACE(void);
// The current row of a query: the first column's value and the others'.
uint16_t XTABADDROW(QUERYRECORD* query, void* handle);
void FREEXTABPENDING(void);
void UNLOADXTABLIBRARY(void);

// The library's output stream: destination 0 the window's text area, 2 the
// printer, 8 the clipboard; operations 1 open, 2 close, 3 value, 4 heading,
// 5 label cell, 8 plus flags (0x10 date, 0x20 page number) a title line.
uint16_t XTABSTREAMIO(const char* text, uint16_t destination, uint16_t width, uint16_t operation, void* format);
// Appends to the clipboard's text.
uint16_t XTABCLIPAPPEND(const char* text);
// The library asks that a file be shown.
uint16_t SETCURQXFILE(FILEOBJECT* file);

}  // extern "C"
