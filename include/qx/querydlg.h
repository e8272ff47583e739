// The dialogs of QXREPT30: the quick-report definition and its list
// dialogs (groups, order, totals), the formula builder, the column, order,
// eject and header options, the text editor of a query's texts and the
// report destination. Every dialog comes from the templates of QXDATA30 and
// is run through QRYDODIALOG.
//
// The request records live in memory only; pointers and handles are native.
#pragma once
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/export.h"
#include "qx/query.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"

extern "C" {

// Modes of XMQUERY.
enum : uint16_t {
    XQ_QUERY = 0x0001,      // the query definition (18003) on a copy of the query
    XQ_ALL_FILES = 0x0002,  // the open files of every window are sources
    XQ_GROUPS = 0x0040,     // the group definition (18004) on the report list
    XQ_ORDER = 0x0100,      // the order definition (18005) on the order list
    XQ_TOTALS = 0x0200,     // the totals definition (18007) of one group
    XQ_PROGRAM = 0x0800,    // variables are sources, calculations raw text, bands shown
    XQ_NO_FILES = 0x4000,   // Open and Save hidden
    XQ_CROSSTAB = 0x8000,   // set by the dialog while the query is a crosstab
};

// Flags of QUERYREQ.
enum : uint16_t {
    QRQ_DESTINATION = 0x0001,  // the destination is chosen in the dialog
    QRQ_STATEMENT = 0x4000,    // from a statement: Open and Save hidden
};

// Source kinds of the source combo, in the order they are offered.
enum : uint16_t {
    QS_COMMANDS = 1,
    QS_COLUMNS = 2,
    QS_GROUPS = 4,
    QS_VARIABLES = 8,
    QS_FILES = 16,
};
enum : uint16_t { QS_MAX_KINDS = 5 };

// Report destinations (the query's report options).
enum : uint16_t {
    QD_WINDOW = 0x0810,
    QD_CROSSTAB_WINDOW = 0x0020,
    QD_SCREEN = 0x0000,
    QD_PRINTER = 0x0C02,
    QD_DISK_FILE = 0x0401,
    QD_DATABASE_FILE = 0x0004,
    QD_CLIPBOARD = 0x0208,
    QD_ANSWER = 0x0104,
    QD_NONE = 0xFFFF,
};

// The definition request: one per run of the definition, group, order or
// totals dialog.
struct QRYDEFREQUEST {
    QUERYRECORD* query;
    REPORTHOST* host;
    FILEOBJECT* selected_file;                // the file whose fields are offered first
    QXTEXT title;                             // a string id or a text
    uint16_t mode;                            // XQ_*
    uint16_t modified;                        // set by every change; a save or OK clears it
    uint16_t source_kinds[QS_MAX_KINDS + 1];  // zero-ended
    LISTHEAD open_files;                      // QFILENODE: the files offered, one per name
    QUERYRECORD* saved_query;                 // query mode: the copy restored on Cancel
    LISTHEAD* edited_list;
    LISTHEAD work_list;          // other modes: the copy restored on Cancel
    uint16_t calc_title;         // the formula builder's title (string id)
    uint16_t props_title;        // the properties dialog's title (string id)
    REPENTRY* current_entry;     // the entry a properties dialog edits
    uint16_t last_selection;     // index + 1 of the selection handled last
    uint16_t fixed_top;          // band entries that stay at the list's top
    uint16_t fixed_bottom;       // and at its bottom
    LISTHEAD* query_list;        // the main program's query list (for the copy)
    qxplat::HCURSOR cursors[2];  // dragging over the list, and elsewhere
    REPGROUP* group;             // totals mode: the group whose totals are edited
    uint16_t help;               // the dialog's help context
    uint16_t opened;             // a query was given or opened: the controls are enabled
};

// Flags of the formula builder.
enum : uint16_t {
    FB_ANY_FILE = 0x0001,   // runs without a selected file
    FB_ALL_FILES = 0x0002,  // checked against every open file; their fields offered
    FB_CONDITION = 0x0004,  // a truth value
    FB_TEXT = 0x0008,
    FB_NUMBER = 0x0010,
    FB_NO_CHECK = 0x0040,
    FB_ASSIGNMENTS = 0x0080,  // template 18006: assignments separated by ':'
    FB_ORDER = 0x0100,
    FB_LOOKUP = 0x0400,       // template 18001 with the Lookup button
    FB_RAW = 0x0800,          // the text is kept as typed (runs without a selected file)
    FB_TOTAL = 0x1000,        // template 18002 with the Total list
    FB_NEED_AS = 0x2000,      // the As name is required (217)
    FB_CHECK_FLAGS = 0x01DE,  // the flags passed on to EXPRCHKEVAL
};

// Sizes of the builder.
enum : uint16_t {
    FB_WORK_SIZE = 1026,  // the work buffer: 1025 characters and a NUL
    FB_VALUE_MAX = 64,
    FB_NAME_MAX = 30,  // the As name (a name buffer holds 31 bytes)
};

// The formula request, zeroed before use.
struct FORMULAREQUEST {
    REPORTHOST* host;
    FILEOBJECT* selected_file;
    QXTEXT title;     // a string id or a text
    uint16_t flags;   // FB_*
    uint16_t opened;  // the open-file list was made by the builder
    uint16_t source_kinds[QS_MAX_KINDS + 1];
    LISTHEAD open_files;  // QFILENODE
    uint16_t capacity;    // the largest text length allowed, NUL included
    uint16_t length;      // after OK: the result's length with its NUL
    char* text;           // in: the bound (or raw) text; after OK: the result
    char* name;           // the As name (FB_NAME_MAX + 1 bytes) or null
    char* work;           // FB_WORK_SIZE bytes from the host's heap
    uint16_t aggregate;   // the Total list's line (0: none)
    uint16_t all;         // All checked
    qxplat::EDITWORDBREAKPROC word_break;
    uint16_t help;
    QUERYRECORD* query;  // columns and groups offered as sources (or null)
};

// Library entry and exit.
QX_EXPORT int16_t LIBMAIN(uintptr_t instance, uint16_t data_segment, uint16_t heap_size, const char* command);
QX_EXPORT int16_t WEP(int16_t exit_type);
QX_EXPORT uint16_t QXREPTINIT(void);
QX_EXPORT void QXREPTCLEAR(void);

// Runs a template of QXDATA30 with a dialog procedure of the library: the
// help context is set, the task's other windows are disabled while it runs.
// The dialog's result, -1 when it cannot be made.
QX_EXPORT int16_t QRYDODIALOG(uint16_t template_id, uint16_t help, qxplat::HWND owner, qxplat::DLGPROC proc,
                              qxplat::LPARAM parameter);

// The Define Quick Report command: the dialog's result (1 OK, 0 Cancel).
// cursors (or null) are the two drag cursors; flags QRQ_*.
QX_EXPORT int16_t QUERYREQ(qxplat::HWND owner, LISTHEAD* query_list, QUERYRECORD* query,
                           FILEOBJECT* current_file, qxplat::HCURSOR* cursors, uint16_t flags);
// One run of the definition, group, order or totals dialog by mode; 0 when
// nothing ran. title: a string id or a text.
QX_EXPORT int16_t XMQUERY(qxplat::HWND owner, LISTHEAD* query_list, QUERYRECORD* query,
                          FILEOBJECT* selected_file, QXTEXT title, qxplat::HCURSOR* cursors, uint16_t mode);
QX_EXPORT qxplat::BOOL WGREQ(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::BOOL QRYEDITPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
// "Report Destination": 1 on OK with the query's destination stored.
QX_EXPORT int16_t QRYDESTDLG(qxplat::HWND owner, QUERYRECORD* query);
QX_EXPORT qxplat::BOOL QRYDESTPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// The formula builder. text holds *length bytes (the capacity) of bound
// text; after OK *length is the result's length with its NUL. 1 on OK.
QX_EXPORT int16_t XMWHERE(qxplat::HWND owner, FILEOBJECT* selected_file, char* text, QXTEXT title,
                          uint16_t flags, uint16_t* length, REPORTHOST* host);
// The builder on a filled request: 1 on OK, 0 on Cancel or when nothing ran.
QX_EXPORT int16_t PXMWHERE(qxplat::HWND owner, FORMULAREQUEST* request);
QX_EXPORT qxplat::BOOL WNREQ(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
// The start of the next word after position: after a blank, or after a
// punctuation character outside double quotes; text + length at the end.
QX_EXPORT const char* WBREAK(const char* text, uint16_t position, uint16_t length);

// --- Lookup formulas ------------------------------------------------------------------------

// Modes of a lookup: an error message, or the lookup dialog of a REQUEST.
enum : uint16_t { LK_ERROR_MESSAGE = 103, LK_LOOKUP_DIALOG = 104 };
enum : uint16_t {
    LK_TEXT_MAX = 255,  // the source text, the message, each line of the lookup dialog
    LK_PART_MAX = 254,  // the ELSE part, the REQUEST part and the whole text
    LK_FIELDS = 4,      // the lookup fields
    LK_WIDTH_MAX = 72,  // the width written for the lookup fields
};

// The lookup request, zeroed before use.
struct LOOKUPREQUEST {
    FILEOBJECT* source_file;  // the builder's selected file
    FIELDREC* source_field;   // the field whose validation formula is written
    char source_text[LK_TEXT_MAX + 1];
    char* result;  // the text written (LK_PART_MAX + 1 bytes)
    char else_part[LK_PART_MAX + 1];
    char message[LK_TEXT_MAX + 1];
    char lines[2][LK_TEXT_MAX + 1];
    FILEOBJECT* destination_file;
    FIELDREC* destination_field;
    FIELDREC* lookup_fields[LK_FIELDS];  // the first ones used, the rest null
    uint16_t mode;                       // LK_*
    FORMULAREQUEST* formula;
    LISTHEAD candidates;  // QFILENODE: the files a lookup may use, one per name
};

// Builds the REQUEST part into the request's ELSE part from the lines, the
// source field and the lookup fields: 0, or 33 when a piece does not fit
// (the part stops before it).
QX_EXPORT uint16_t LOOKUPREQPART(LOOKUPREQUEST* request);
// Writes the whole text (LOOKUP part, then ELSE and the ELSE part when
// there is one) into out, which holds room bytes: 0, or 33 when the text
// would pass LK_PART_MAX characters (out then holds what fitted).
QX_EXPORT uint16_t LOOKUPWRITE(const LOOKUPREQUEST* request, char* out, uint16_t room);
// Reads a LOOKUP text (source text, at most 255 characters) into the
// request; what was read before a failure stays. 0, the binder's error,
// 20037, 20038, 20039, 27 or 33.
QX_EXPORT uint16_t LOOKUPREAD(LOOKUPREQUEST* request, REPORTHOST* host, const char* formula);
QX_EXPORT qxplat::BOOL LOOKPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::BOOL LOOKDEFPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// --- Crosstab and update definitions ----------------------------------------------------------

// The crosstab definition over the definition dialog's request.
QX_EXPORT qxplat::BOOL CROSSTABREQ(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
// The window procedure of the crosstab picture (control 114).
QX_EXPORT qxplat::LRESULT CROSSTABICONPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// The update definition: 1 OK, 0 Cancel. flags: QRQ_STATEMENT hides Open
// and Save.
QX_EXPORT int16_t UPDATEREQ(qxplat::HWND owner, QUERYRECORD* update, FILEOBJECT* current_file,
                            uint16_t flags);
QX_EXPORT qxplat::BOOL UPDATEPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// Column Properties, Order Options and Eject Options on the request's
// current entry; Quick Report Header on a QUERYRECORD.
QX_EXPORT qxplat::BOOL WNCOLOPT(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::BOOL WNORDOPT(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::BOOL WNEJTOPT(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::BOOL QHEADERPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

}  // extern "C"
