// The records and entries that cross between the main program and the
// outside form designer QXFRED30 and form builder QXFRBL30: the calls taken
// by ordinal, the data of the designer's form-file writer and the builder
// record. Native pointers; the builder record starts with a version word.
#pragma once
#include <cstdint>

#include "qx/form.h"
#include "qx/query.h"
#include "qx/stockobj.h"
#include "qx/util_buffile.h"
#include "qx/util_heap.h"
#include "qxplat/wintypes.h"

extern "C" {

struct WINDOWCONTEXT;
struct FILEOBJECT;

// ---- The designer (QXFRED30) ----

// The data the designer's form-file writer (ordinal 14) is given for one
// save of a report form.
struct FREDSAVEDATA {
    char* name;               // the name area: the form file's full name
    FORMRECORD* form;
    QUERYRECORD* query;       // the report's query
    uint16_t* group_option;   // the group option word
    SUBHEAP heap;             // the form's sub-heap
};

// The data the designer's form-file reader (ordinal 18) is given when a
// report form loads while the designer is there.
struct FREDLOADDATA {
    FORMCONTEXT* context;
    FORMRECORD* form;
    uint16_t number;         // 7000
    uint32_t* report_read;   // cleared before the load; the reader sets it when the file held a report query
    QUERYRECORD* query;      // the report's new query, for the reader to fill
    uint16_t* group_option;  // the group option word
};

// Ordinal 2: initialise, once after loading.
typedef uint16_t (*FREDINITPROC)(void);
// Ordinal 4: opens the designer on a form (query null) or a report form;
// non-zero when the form changed and is to be loaded again.
typedef uint16_t (*FREDDESIGNPROC)(qxplat::HWND frame, qxplat::HWND form_window, const char* caption,
                                   WINDOWCONTEXT* window, FORMRECORD* form, FORMCONTEXT* context,
                                   QUERYRECORD* query, uintptr_t extra);
// Ordinal 9: lays out a report's objects; pages out: the page width and
// height it chose (thousandths of an inch); page_size in: width, height.
typedef uint16_t (*FREDLAYOUTPROC)(FORMCONTEXT* context, FORMRECORD* form, uint16_t* pages,
                                   QUERYRECORD* query, const uint16_t* page_size);
// Ordinal 11: prepares the report definition of a query before a save.
typedef uint16_t (*FREDPREPAREPROC)(QUERYRECORD* query);
// Ordinal 13: writes the report's program into the open file.
typedef uint16_t (*FREDPROGRAMPROC)(const char* output_name, FORMCONTEXT* context, FORMRECORD* form,
                                    SUBHEAP heap, REPORTHOST* host, QUERYRECORD* query,
                                    uint16_t* group_option, BUFFILE* file, const char* base_name);
// Ordinal 14: writes the designer's data at the end of a form file.
typedef uint16_t (*FREDHOSTDATAPROC)(BUFFILE* file, const FREDSAVEDATA* data);
// Ordinal 18: reads the designer's data at the end of a report form's file.
typedef uint16_t (*FREDREADPROC)(BUFFILE* file, const FREDLOADDATA* data);
// Ordinal 19: sets up a report form that loaded with a report query; block
// is the caller's zeroed work area of FRED_SETUP_BLOCK bytes.
enum : uint16_t { FRED_SETUP_BLOCK = 256, FRED_LOAD_NUMBER = 7000 };
typedef uint16_t (*FREDSETUPPROC)(void* block, QUERYRECORD* query, FORMRECORD* form, uint16_t* group_option,
                                  REPORTHOST* host, FILEOBJECT* current_file);

// ---- The builder (QXFRBL30) ----

enum : uint16_t {
    FRBL_VERSION = 1,
    FRBL_SCREEN = 1,   // output mode: a form for the screen
    FRBL_PRINTER = 2,  // a report for the printer
    FRBL_BUILD = 118,  // run's answers: build
    FRBL_DESIGN = 119, // build and open the designer
    FRBL_PAGE_MAX = 64000,
};

// One of the builder's fonts: the face and size as the form library keeps
// fonts, and the character metrics in thousandths of an inch (average
// width first).
struct FRBLFONT {
    FONTLISTENTRY font;
    uint16_t size;
    int16_t metrics[7];
};

// The entries through which the builder makes and opens database files
// (new window flag): 0 or the number of the error, already shown.
typedef uint16_t (*FRBLFILEPROC)(uint16_t new_window);

// The builder record, zero-filled by the main program.
struct FRBLRECORD {
    uint16_t version;               // FRBL_VERSION
    SUBHEAP heap;                   // the builder's; destroyed after the call
    uint16_t error;                 // set by the builder
    WINDOWCONTEXT** current_window; // the main program's current window
    uint16_t mode;                  // FRBL_SCREEN or FRBL_PRINTER
    FRBLFILEPROC create_file;
    FRBLFILEPROC open_file;
    char settings[80];              // the builder's settings file
    char report_name[79];
    uint16_t page_width;            // thousandths of an inch
    uint16_t page_height;
    FRBLFONT fonts[3];
    QUERYRECORD* query;
    uint16_t* group_option;
    FILEOBJECT* current_file;
    void* list_head;
    void* file_list;
    uint8_t builder[1024];          // the builder's own
};

typedef uint16_t (*FRBLCALLPROC)(qxplat::HWND window, FRBLRECORD* record);  // ordinals 13, 7, 15, 5
typedef void (*FRBLFREELISTPROC)(void* list_head);                           // ordinal 9
typedef uint16_t (*FRBLBUILDPROC)(FORMCONTEXT* context, FORMRECORD* form, FRBLRECORD* record);  // ordinal 6

}  // extern "C"
