// The records that cross between the main program and the outside
// query-by-example library QXQBE30: the host block the library keeps a
// pointer to, the part of its window record the main program reads, the
// eight callbacks and the entries taken by ordinal.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/query.h"
#include "qx/util_heap.h"
#include "qxplat/wintypes.h"

extern "C" {

// Callbacks of the host block (results: 0 or a message number).
// kind 1 crunches text as a command line into buffer; others turn crunched
// text back into plain text.
typedef uint16_t (*QBEPARSEPROC)(const char* text, char* buffer, uint16_t kind);
// The open files one after another: *file in the previous (null to start),
// out the next (null at the end); name receives its name (empty at the end).
typedef uint16_t (*QBESELECTFILEPROC)(FILEOBJECT** file, char* name);
// Opens a file by name unless it is open; extension in: appended when not
// empty, out: the file's default extension (empty for native files).
typedef uint16_t (*QBEOPENFILEPROC)(char* name, uint16_t unused1, uint16_t unused2, char* extension);
typedef uint16_t (*QBECLOSEFILEPROC)(uint16_t unused1, uint16_t unused2);
typedef uint16_t (*QBESTATUSINFOPROC)(uint16_t item, uint16_t flags);
// The fields of a file: *field in the previous (null: name holds the file's
// name), out the next; name, type (2 text, 4 date, 8 time, 1 number, 0 at
// the end) and flags (4 read-only).
typedef uint16_t (*QBEGETFIELDINFOPROC)(FIELDREC** field, char* name, uint16_t* type, uint16_t* flags);
// 1 new query record into *(QUERYRECORD**)query, 2 free it, 4 parse its
// lists, 5 free its lists.
typedef uint16_t (*QBEQUERYOPERPROC)(uint16_t operation, void* query);
// A crunched condition converted into the query-by-example structure
// (QOPTQBEITEMs made in heap) appended to *result.
typedef uint16_t (*QBEQUERYTREEPROC)(const char* condition, SUBHEAP heap, LISTHEAD* result);

// Flags of the host block, set before each opening.
enum : uint16_t { QBEF_OPTIMIZE = 0x04, QBEF_EDC = 0x08 };

struct QBEHOSTBLOCK {
    int16_t left, top;  // screen place of the frame's free client area
    int16_t right;      // its right edge (client coordinates)
    int16_t zero;
    void* font;  // the shared font record (null: the library's own)
    uint16_t flags;
    char** title;  // the application title
    uint16_t sharing;
    uint16_t mdi_mode;
    uint32_t lock_client;  // the current window's lock-manager client
    uintptr_t instance;
    uint16_t edition;
    char user[19];
    uint16_t options;  // the query option bits
    QBESELECTFILEPROC select_file;
    QBEOPENFILEPROC open_file;
    QBECLOSEFILEPROC close_file;
    QBESTATUSINFOPROC status_info;
    QBEGETFIELDINFOPROC field_info;
    QBEPARSEPROC parse;
    QBEQUERYOPERPROC query_oper;
    QBEQUERYTREEPROC query_tree;
};

// Destination codes of the window record.
enum : uint16_t {
    QBED_WINDOW = 0,
    QBED_PRINTER = 3074,
    QBED_FILE = 1025,
    QBED_DATABASE = 4,
    QBED_CLIPBOARD = 520,
    QBED_SCREEN = 2064,
    QBED_ANSWER = 260,
};

// The start of the library's window record: what the main program reads.
struct QBEWINDOWRECORD {
    uint16_t window_option;  // passed on to the query output
    QUERYRECORD* queries[4];  // null entries are skipped
    uint16_t destination;     // QBED_*
    qxplat::HWND window;
};

// Private messages: the QBE window asks the frame to run its queries
// (wParam the destination, lParam the array of 4 queries); the frame closes
// the QBE window; the application title changed (a WM_COMMAND id).
enum : uint16_t { QBEM_RUN = 2024, QBEM_CLOSE = 2025, QBEM_TITLE = 5990 };

// The entries by ordinal.
// 3: open the QBE window (frame, slot of the window record, host block, the
//    current file's name or null).
typedef uint16_t (*QBEOPENPROC)(qxplat::HWND frame, QBEWINDOWRECORD** slot, QBEHOSTBLOCK* host, const char* file);
// 4: may the file close (null: may the program shut down); 0 yes.
typedef uint16_t (*QBECLOSINGPROC)(QBEWINDOWRECORD* record, FILEOBJECT* file, uint16_t flag);
// 5: load a QBE file.
typedef uint16_t (*QBELOADPROC)(qxplat::HWND frame, QBEWINDOWRECORD** slot, QBEHOSTBLOCK* host, const char* name);
// 6: edit (the QBE window runs modally; it posts 2026 to the frame at its end).
typedef uint16_t (*QBEEDITPROC)(qxplat::HWND frame, QBEWINDOWRECORD** slot, QBEHOSTBLOCK* host, uint16_t plain);
// 7: make the window's queries.
typedef uint16_t (*QBERUNPROC)(QBEWINDOWRECORD* record);
// 8: save a QBE file.
typedef uint16_t (*QBESAVEPROC)(QBEWINDOWRECORD* record, const char* name);

}  // extern "C"
