// Records through which the libraries reach into the main program: the report
// host handed to the query library on every call that needs the host, and the
// table of host procedures handed to the window utilities (output windows,
// file lists) and kept in the report host. Built once at start by the main
// program; in memory only.
#pragma once
#include <cstdint>

#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/wintypes.h"

extern "C" {

struct FILEOBJECT;
struct WINDOWCONTEXT;
struct REPORTHOST;

// A 32-bit object handle of the command language's object model (0: none).
typedef uint32_t QXOBJHANDLE;

// The host procedures, in their slot order.
typedef uint16_t (*MDIOBREGISTERPROC)(uint16_t class_string_id, const char* name, QXOBJHANDLE* object_out,
                                      qxplat::HWND window);
typedef void (*DEREGISTERPROC)(QXOBJHANDLE* object);
typedef void (*QOBEVPROC)(QXOBJHANDLE object, uint16_t event);
typedef void (*EVARGWORDPROC)(void* event_args, uint16_t word);
typedef void (*MACWORDPROC)(uint16_t value, uint8_t flags);
typedef void (*MACSTATPROC)(uint16_t statement);
typedef void (*ENABLECOPYICONPROC)(uint16_t enable);
typedef uint16_t (*RAISEUNQCANCELPROC)(QXOBJHANDLE object, uint16_t event);
typedef void (*SETWINDOWTITLESPROC)(void);

struct HOSTCALLBACKS {
    MDIOBREGISTERPROC mdiob_register;  // MDIOBREGISTERCALLBACK
    DEREGISTERPROC deregister;         // DEREGISTERCALLBACK
    QOBEVPROC queue_event;             // QOBEVCALLBACK
    EVARGWORDPROC event_arg_word;      // EVARGWORDCALLBACK
    MACWORDPROC mac_word;              // MACWORD
    MACSTATPROC mac_stat;              // MACSTAT
    ENABLECOPYICONPROC enable_copy;    // ENABLECOPYICONCB
    RAISEUNQCANCELPROC raise_cancel;   // RAISEUNQCANCELEVENT
    SETWINDOWTITLESPROC set_titles;    // SETWINDOWTITLES
};

// The report callbacks (exports 200-203) and the object-type lookup (204).
typedef uint16_t (*REPFOPENPROC)(REPORTHOST* host, const char* name, uint16_t mode1, uint16_t mode2,
                                 FILEOBJECT** out);
typedef uint16_t (*REPRECORDPROC)(REPORTHOST* host, const char* name, uint16_t kind);
typedef uint16_t (*REPSTATEPROC)(REPORTHOST* host, uint16_t change, uint16_t redisplay);
typedef uint16_t (*REPLISTDATAPROC)(REPORTHOST* host, FILEOBJECT* file, const char* path, qxplat::HWND list,
                                    uint16_t kind);
// The class entry of a class name, or null when no class has that name.
typedef void* (*OBTYPEPROC)(const char* class_name);

// Query option bits.
enum : uint8_t {
    QOPT_OPTIMIZE = 0x01,  // QueryOptimize
    QOPT_EDC = 0x02,       // QueryEDC
};

struct REPORTHOST {
    uint32_t reserved1;
    uint16_t edition;                // 2 in the run-time edition
    SUBHEAP heap;                    // the main sub-heap for what the library returns
    WINDOWCONTEXT** current_window;  // address of CURWINDOW
    LISTHEAD* globals;               // global variables
    LISTHEAD** locals;               // local variables of the running procedure
    uint8_t* query_options;          // QOPT_*
    uint32_t* lock_client;           // the frame context's lock client
    char* lock_user;                 // receives the name of a user holding a lock
    uint8_t* procedure_depth;        // nonzero while a procedure's locals are in force
    uint16_t* sharing_mode;
    uint16_t* dos_error;      // the last DOS error
    LISTHEAD* window_list;    // WINDOWLIST
    uint8_t* library_flags;   // library presence flags
    REPFOPENPROC repfopen;
    REPRECORDPROC reprecord;
    REPSTATEPROC repstate;
    REPLISTDATAPROC replistdata;
    uint32_t reserved2;
    OBTYPEPROC obtype;
    uint32_t reserved3;
    HOSTCALLBACKS* callbacks;
};

}  // extern "C"
