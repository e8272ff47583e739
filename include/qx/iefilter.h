// The records that cross between the import/export driver of the main
// program and an import/export filter library loaded by name.
//
// The driver owns one job record (IEJOB) and passes it first in every call in
// both directions. A filter registers its formats (DCREGISTERLIBRARY fills a
// FILTERREGINFO), hands out its seven reading operations for an import
// (DCGETDATAFUNCS fills a FILTERFUNCS) and performs an export itself by
// driving the source's seven operations in the job (DCSTARTWRITE).
//
// Records hold the fields in the documented order with fixed-width integers
// and native pointers, laid out as the compiler lays out plain C records; they
// live in memory only and are never written to a file. Only filters built
// with this header are loaded: both sides carry IEFILTER_VERSION, the driver
// in the job and the filter in its registration record.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"  // NUMFORMAT, DATEFORMAT, FILESESSION, FILEOBJECT, INDEXREC, LISTHEAD

extern "C" {

enum : uint16_t { IEFILTER_VERSION = 1 };

struct IEJOB;
struct IEFORMAT;  // a registered format: the driver's own record

// One field as it crosses the boundary.
struct IEFIELDDEF {
    const char* name;        // at most 30 characters; may live in a buffer the next call changes
    NUMFORMAT num_format;    // number, integer and long fields
    DATEFORMAT date_format;  // date and time fields
    uint16_t width;          // text width in characters
    uint8_t text_case;       // case and options byte (IE_CASE_BREAKS: the text may hold line breaks)
    uint8_t count;           // element count of a text field (1 for a plain field)
    uint8_t text_option;     // third text-format byte
    uint16_t attr;           // FA_* type in the low byte, IE_NOVALUE, the field's flags in the high byte
    uint16_t display_width;
};

// One field value of the current record; valid until the next data preamble.
struct IEVALUE {
    void* value;  // text, double, 16-bit or 32-bit integer, date or time value
    uint16_t attr;
};

enum : uint16_t { IE_NOVALUE = 0x0040 };  // the field is empty in this record
enum : uint8_t { IE_CASE_BREAKS = 0x20 };

// The seven reading operations of a source; each returns 0 or a message number.
typedef uint16_t (*IEJOBPROC)(IEJOB* job);
typedef uint16_t (*IEDEFINEPROC)(IEJOB* job, IEFIELDDEF* def);
typedef uint16_t (*IEFIELDPROC)(IEJOB* job, IEVALUE* value);

struct FILTERFUNCS {
    IEJOBPROC init;             // sets the field count (and record count) and the source state
    IEDEFINEPROC define_field;  // 89 (filter) or 37 (the driver's source): no field left
    IEJOBPROC prepare_for_data;
    IEJOBPROC data_preamble;  // 0 a record is ready, 10 end of the data
    IEFIELDPROC data_field;   // 37 the record has no further field
    IEJOBPROC data_postamble;
    IEJOBPROC cleanup;  // frees the source state and clears it
};

// Services the driver lends every filter.
// Adds count records to the progress counters and polls for a break: 11 or 0.
typedef uint16_t (*IEBREAKPROC)(IEJOB* job, uint16_t count);
// A value as text (empty for IE_NOVALUE), in a buffer the next call overwrites.
typedef const char* (*IEVALUETEXTPROC)(IEJOB* job, const IEVALUE* value, const IEFIELDDEF* def);
// Before- and after-options procedures of a format: (job, dialog window).
typedef uint16_t (*IEOPTIONSPROC)(IEJOB* job, uintptr_t dialog);

// Option flags of the job.
enum : uint8_t {
    IE_MERGE = 0x01,        // import into an existing file
    IE_NAMES_FIRST = 0x02,  // field names in the first row (export)
    IE_DESCENDING = 0x10,   // descending index order (export)
    IE_DELIMITED = 0x20,    // values are written between delimiters
    IE_ANSI = 0x40,         // the foreign file uses the Windows character set
    IE_RECORD_SEP = 0x80,   // a record separator is set
};

// Report flags of the job.
enum : uint8_t {
    IE_COUNT_FIRST = 0x01,
    IE_LOG_ERRORS = 0x02,
    IE_SQL_CURRENT = 0x04,
    IE_SQL_KEEP = 0x08,
};

// Options layouts of a format.
enum : uint16_t {
    IE_LAYOUT_SPREADSHEET = 2,
    IE_LAYOUT_DELIMITED = 3,
    IE_LAYOUT_TEXT = 4,
    IE_LAYOUT_SQL = 5,
    IE_LAYOUT_NATIVE = 7,
};

enum : uint16_t { IE_NAME_SIZE = 80, IE_SEP_SIZE = 8, IE_CODE_SIZE = 16 };

struct IEJOB {
    uint16_t version;         // IEFILTER_VERSION
    IEFORMAT* source_format;  // null: a database file of the system
    IEFORMAT* target_format;  // null: import into a database file
    const char* source_title;
    const char* target_title;
    char source_name[IE_NAME_SIZE];  // file read (empty: the current file)
    char target_name[IE_NAME_SIZE];  // file written
    int16_t options_area[4];         // left, top, right, bottom; top 0: not measured
    int16_t name_row;                // default 1; -1 none
    int16_t start_row;               // default 2
    int16_t end_row;                 // default -1: to the end
    int16_t start_column;            // default 1
    int16_t end_column;              // default -1
    uint16_t conflict_rule;          // 0 skip, 1 replace, 2 stop, 3 duplicate, 4 merge, 5 ask
    char record_separator[IE_SEP_SIZE];
    char field_separator[IE_SEP_SIZE];
    char field_delimiter[IE_SEP_SIZE];
    uint32_t field_count;
    uint32_t record_count;
    uint8_t options;       // IE_MERGE ...
    uint8_t report_flags;  // IE_COUNT_FIRST ...
    uint16_t counter;
    LISTHEAD field_list;  // merge import: nodes of an IEFIELDDEF each
    FILEOBJECT* import_file;
    INDEXREC* import_index;
    FILEOBJECT* export_file;
    INDEXREC* export_index;
    FILESESSION* session;  // its number format and decimal character
    FILTERFUNCS ops;       // the reading operations of the job's source
    IEBREAKPROC break_check;
    IEVALUETEXTPROC value_text;
    void* source_state;  // owned by the source's init and clean-up
};

// The options block of a format: kept by the driver with the format.
struct IEOPTIONSBLOCK {
    IEOPTIONSPROC after_options;
    IEOPTIONSPROC before_options;
    uint16_t word1;
    uint16_t after_on_confirm;  // non-zero: call after_options when the dialog is confirmed
    uint32_t long1;
    uint16_t word2;
};

// What a filter fills at registration. Its texts and arrays stay valid while
// the library is loaded; the driver copies what it keeps.
struct FILTERREGINFO {
    uint16_t version;  // the filter writes IEFILTER_VERSION
    const char* const* import_titles;
    const char* const* import_patterns;
    const char* const* export_titles;
    const char* const* export_patterns;
    uint16_t import_count;
    uint16_t export_count;
    const char* file_type;
    const uint16_t* import_ids;
    const uint16_t* export_ids;
    uint16_t options_layout;  // IE_LAYOUT_*
    IEOPTIONSBLOCK options;
    char code[IE_CODE_SIZE];  // short name, NUL-terminated when shorter than 16
};

// Entry points of a filter library, found by these names.
typedef uint16_t (*DCREGISTERLIBRARYPROC)(FILTERREGINFO* info);
typedef uint16_t (*DCGETDATAFUNCSPROC)(FILTERFUNCS* funcs);
typedef uint16_t (*DCFREEDATAFUNCSPROC)(FILTERFUNCS* funcs);
typedef uint16_t (*DCSTARTWRITEPROC)(IEJOB* job);

}  // extern "C"
