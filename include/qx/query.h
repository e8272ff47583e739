// Queries, quick reports and updates of QXREPT30: the query record with its
// texts in the command language and the three lists parsed from them, query
// and update files, and the marks of the database files a query uses.
//
// The texts of a record are bound text (qx/exprcrunch.h). The lists are what
// the definition dialogs edit: QRYSETLISTS parses the texts into them and
// QRYSETDML writes them back. Records and lists live in memory only; query
// and update files are described in query/qfile.cpp.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/hostrec.h"
#include "qx/namedfile.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

extern "C" {

struct FIELDREC;
struct FILEOBJECT;
struct PAGERECORD;

// Kinds of a query record.
enum : uint16_t {
    QK_NONE = 0,       // no texts
    QK_QUERY = 1,      // a query or quick report
    QK_UPDATE = 2,     // an update: assignments and a condition
    QK_CONDITION = 3,  // a condition only
    QK_FIFTH = 4,      // a query with a fifth text
};

// The texts of a record, in record order, and the mask bit of each.
enum : uint16_t {
    QT_COLUMNS = 0,  // the column list; the assignments of an update
    QT_REPORT,
    QT_ORDER,
    QT_CONDITION,
    QT_FIFTH,
    QT_TITLE,
    QT_COUNT,
};
enum : uint16_t {
    QM_COLUMNS = 0x01,
    QM_CONDITION = 0x02,
    QM_REPORT = 0x04,
    QM_ORDER = 0x08,
    QM_FIFTH = 0x10,
    QM_TITLE = 0x20,
};
// Capacities in characters; a buffer holds two bytes more.
enum : uint16_t { QT_CAPACITY = 1024, QT_TITLE_CAPACITY = 80 };

// Option bits.
enum : uint16_t {
    QO_LISTS = 0x0002,        // the lists are built from the texts
    QO_FILE = 0x0008,         // the query has a query file
    QO_OPTIMIZE = 0x0010,     // use the query optimizer
    QO_CONSISTENCY = 0x0020,  // enforce data consistency
    QO_WINDOW_PRINTER = 0x0040,
    QO_DISTINCT = 0x0080,
    QO_ORDER_REPORT = 0x0100,  // ordered by the report's groups, or no order items
    QO_CROSSTAB = 0x0400,
};

// Header options.
enum : uint16_t { QH_DATE = 0x01, QH_PAGE = 0x02, QH_NONE = 0x04 /* no heading line */ };

struct QUERYRECORD {
    LISTNODE link;  // node of the owner's query list
    uint16_t options;
    uint16_t kind;
    char* text[QT_COUNT];         // null when not allocated
    uint16_t capacity[QT_COUNT];  // 0 when not allocated
    LISTHEAD columns;             // REPCOLUMN
    LISTHEAD report;              // REPGROUP
    LISTHEAD order;               // REPENTRY
    uint16_t report_options;      // destination and layout of the quick report
    uint16_t header_options;      // QH_*
    NAMEDFILELOCK file;           // the query file
    uint16_t words[2];            // copied with the record
    REPORTHOST* host;
    uint16_t crosstab_summary;  // aggregate token of a CROSSTAB column list
    void* extra;                // a further block of the host's heap, freed with the record
};

// The element of the column, report and order lists: a node keyed by its name.
enum : uint16_t { RE_NAME_MAX = 62, RE_HEADING_MAX = 80 };

struct REPENTRY {
    LISTNODE link;
    // A field's name, a point and its file's name; a heading; a quoted name;
    // for band and command entries the token bytes of the command.
    char name[RE_NAME_MAX + 1];
    FIELDREC* field;
    char* calc;            // bound text, owned only while RE_CALCULATED is set
    uint16_t calc_length;  // with its NUL
    uint16_t kind;         // value kind (DMLK_*)
    uint16_t flags;        // RE_*
    uint16_t summary;      // RS_* bits; an order item's number after '&'
    uint16_t all;          // the summary bits that count all records
};

enum : uint16_t {
    RE_COLUMN = 0x0001,
    RE_GROUP = 0x0002,  // has a totals list
    RE_TOTAL = 0x0004,
    RE_ORDER = 0x0008,
    RE_CALCULATED = 0x0010,  // calc is the entry's own calculation
    RE_QUOTED = 0x0020,
    RE_BOUND = 0x0040,  // bound to a column by QRYBINDCALCS
    RE_COMMAND_OR_BAND = 0x0080,
    RE_COMMAND = 0x0081,
    RE_BAND = 0x0082,
    RE_DESCENDING = 0x1000,
    RE_MATCHED = 0x2000,
};

// Summary bits, in the order of their aggregate tokens.
enum : uint16_t {
    RS_SUM = 0x01,
    RS_COUNT = 0x02,
    RS_AVG = 0x04,
    RS_MIN = 0x08,
    RS_MAX = 0x10,
    RS_SD = 0x20,
    RS_VAR = 0x40,
    RS_NEW = 0x40,  // the word every column and group starts with
};

struct REPCOLUMN : REPENTRY {
    uint16_t suffix;  // RCS_*
    char heading[RE_HEADING_MAX + 1];
    uint16_t width;      // at most 4000; 0 not given
    uint16_t decimals;   // decimals plus one; 0 not given
    uint16_t fg, bg;     // colours (2 and 1 by default)
    uint16_t at_column;  // position after an at sign; 0 not given
    uint16_t at_row;
    uint16_t align;       // RCA_*; 0 not given
    uint16_t style;       // RCT_*
    uint16_t separators;  // commas after the column; 0 for a semicolon
    // The query run's state of the row being printed (zero outside a run).
    uint16_t row_flags;    // RCR_*
    uint16_t wrap_offset;  // where the unprinted rest of a wrapping value begins
    uint16_t wrap_length;  // its length
    uint16_t wrap_width;   // the width the value wraps at
};
enum : uint16_t { RCS_UNIQUE = 1, RCS_PAGE = 2, RCS_WRAP = 4 };
enum : uint16_t {
    RCR_REPEATS = 0x01,  // the value repeats the previous row's
    RCR_PRINT = 0x02,    // the value is printed in this row
};
enum : uint16_t { RCA_LEFT = 1, RCA_CENTRE = 2, RCA_RIGHT = 3 };
enum : uint16_t { RCT_BOLD = 1, RCT_ITALIC = 2, RCT_UNDERLINE = 4 };

struct REPGROUP : REPENTRY {
    LISTHEAD totals;         // REPTOTAL
    uint16_t group_bits;     // RG_*
    uint16_t summary_union;  // the union of the totals' summary bits
    PAGERECORD* pages[2];    // the form pages holding the group's bands
};
enum : uint16_t {
    RG_COUNT_ONLY = 0x0001,
    RG_HEADER = 0x0002,
    RG_FOOTER = 0x0004,
    RG_SUMMARIZE = 0x8000,
};

struct REPTOTAL : REPENTRY {
    int32_t work[2];  // the report run's
};

// ---------------------------------------------------------------------------
// The query record and its lists. Every operation returns a message number
// unless said otherwise.

// Adds a zeroed record of a kind to the query list (set up on first use with
// the host's heap); kinds 1 and 2 get the report options 0x0810 and the
// default flags. 88 when memory fails.
QX_EXPORT uint16_t QRYNEWQUERY(LISTHEAD* list, uint16_t kind, QUERYRECORD** out, REPORTHOST* host);
// Sets QO_OPTIMIZE and QO_CONSISTENCY again from the host's query options.
QX_EXPORT uint16_t QRYDEFAULTFLAGS(QUERYRECORD* query);  // 20
// Allocates (or empties) the texts of the kind, in the order column,
// condition, report, order, fifth text, title. 88 on failure; the texts
// already allocated stay.
QX_EXPORT uint16_t QRYSETBUFFERS(QUERYRECORD* query);
// Frees the texts, the extra block and the lists, and removes the record.
QX_EXPORT uint16_t QRYFREEQUERY(LISTHEAD* list, QUERYRECORD* query);
// Builds the lists from the texts unless they are current. On an error every
// list is empty and the texts are unchanged.
QX_EXPORT uint16_t QRYSETLISTS(QUERYRECORD* query);
QX_EXPORT uint16_t QRYCLRLISTS(QUERYRECORD* query);
// Writes the column, report and order texts from the lists (nothing when
// the lists are not built). 508 when a text does not fit; then the texts are
// unchanged.
QX_EXPORT uint16_t QRYSETDML(QUERYRECORD* query);
// Binds and checks every present text in place; *which receives the mask of
// the text that failed.
QX_EXPORT uint16_t QRYCHKEVAL(QUERYRECORD* query, uint16_t* which);
// Binds groups, totals and order items to the columns. 16 with the entry's
// name as the insert text when a quoted name finds no column.
QX_EXPORT uint16_t QRYBINDCALCS(QUERYRECORD* query);
// Builds the default order from the report's groups (and the columns under
// DISTINCT).
QX_EXPORT uint16_t QRYDEFORDER(QUERYRECORD* query);
// Releases the query file's lock and clears QO_FILE.
QX_EXPORT uint16_t QRYUNLOCK(QUERYRECORD* query);

// Parses an order text into list (only checks without one); options, when
// given, gets QO_ORDER_REPORT set or cleared.
QX_EXPORT uint16_t SETORDER(const char* text, LISTHEAD* list, uint16_t* options, SUBHEAP heap);
// Parses a report items into the report list, adding the REPORT
// band first to an empty list; *end receives where parsing stopped. On an
// error the list is emptied.
QX_EXPORT uint16_t SETREPORT(const char* text, LISTHEAD* list, SUBHEAP heap, const char** end);
// Parses one total at *cursor into totals (only checks without a list).
// flags: STF_*. A COUNT with nothing to total gives 0 and a null *out.
QX_EXPORT uint16_t SETTOTAL(const char** cursor, LISTHEAD* totals, REPTOTAL** out, uint16_t flags,
                            SUBHEAP heap);
enum : uint16_t {
    STF_CHECK_KIND = 0x01,  // text only counted, dates only counted, minimised or maximised (87)
    STF_NEED_AS = 0x02,     // an expression needs AS and a name (217)
};
// Adds a band entry of a token (REPORT, PAGE, SELECT) with an empty totals
// list after the given entry (at the head when null).
QX_EXPORT uint16_t ADDGRPCMD(LISTHEAD* report, REPENTRY* after, uint16_t token);
// Frees every entry with its calculation and totals; the list stays usable.
QX_EXPORT uint16_t CLRREPLIST(LISTHEAD* list);
// Replaces a calculated entry's bound text by its source text (at most 512
// characters; 33 beyond).
QX_EXPORT uint16_t SETREPCALCSTR(REPENTRY* entry, SUBHEAP heap);
// Frees the entry's own calculation and clears RE_CALCULATED.
QX_EXPORT uint16_t CLRREPCALC(REPENTRY* entry);
// Writes the entry as bound text (out needs the entry's calculation length
// plus 80 bytes); flags: GOD_*. Returns the length.
QX_EXPORT uint16_t GETOBJDML(const REPENTRY* entry, char* out, uint16_t flags);
enum : uint16_t {
    GOD_CALC_TEXT = 0x01,  // a calculation as its text (else ". . .")
    GOD_NO_AS = 0x02,      // no AS and name after a calculation
    GOD_AGGREGATE = 0x04,  // a total with its aggregate
};
// The entry as source text, at most 80 characters (out: 81 bytes), trailing
// blanks removed. Returns the length.
QX_EXPORT uint16_t GETOBJNAME(const REPENTRY* entry, char* out, uint16_t flags);
// The dialogs' label of a band or group before (after 0) or after it, ANSI
// (buffer: 66 bytes); band non-zero for a group's band. Returns the length.
QX_EXPORT uint16_t GETGRPLABEL(const REPENTRY* entry, char* buffer, uint16_t after, uint16_t band);
// Writes a group with its totals, and the order list, as bound text into out
// (room bytes, NUL included). 508 when it does not fit. flags of BLDGRPDML:
// GETOBJDML's, and BGD_*.
QX_EXPORT uint16_t BLDGRPDML(const REPGROUP* group, char* out, uint16_t room, uint16_t flags);
enum : uint16_t {
    BGD_ATTR = 0x08,      // ATTR and the group bits
    BGD_TOTAL_AS = 0x10,  // AS and the name after each named total
};
QX_EXPORT uint16_t BLDORDDML(const LISTHEAD* order, char* out, uint16_t room, uint16_t options);
// The break of the next line of a text at a width: *position the line's
// length, *skip the characters to pass over after it. Returns 1 when a break
// point was found before the text's end.
QX_EXPORT uint16_t BREAKSTRING(const char* text, uint16_t length, uint16_t width, uint16_t* position,
                               uint16_t* skip);
// Lines a text needs when broken at a width (at least 1).
QX_EXPORT uint16_t STRINGLINES(const char* text, uint16_t length, uint16_t width);
// The first or next entry that is not a band or command entry, or null.
QX_EXPORT REPENTRY* FIRSTCOLUMN(const LISTHEAD* list);
QX_EXPORT REPENTRY* NEXTCOLUMN(const REPENTRY* entry);

// ---------------------------------------------------------------------------
// Query and update files.

// Opens a query file, opens the database files it names and reads its texts.
QX_EXPORT uint16_t QRYLOADQUERY(QUERYRECORD* query, const char* name);
// The same for an update file.
QX_EXPORT uint16_t QRYLOADUPDATE(QUERYRECORD* query, const char* name);
// Writes the query as a file of its kind; a failed save leaves an existing
// file as it was.
QX_EXPORT uint16_t QRYSAVEQUERY(QUERYRECORD* query, const char* name);

// ---------------------------------------------------------------------------
// The database files a query uses. The marks are the query byte of each file
// object (FHQ_USED) with the evaluator's counters.

// Clears the marks of every open file of every window.
QX_EXPORT void CLRQFILE(LISTHEAD* window_list);
// Marks the files the query's texts refer to (CBNDSTAT flags for the column
// text); the current file when none is marked.
QX_EXPORT void MARKQFILE(QUERYRECORD* query, uint16_t flags);
// Non-zero when the query uses the file; leaves no marks.
QX_EXPORT uint16_t CHKQFILE(QUERYRECORD* query, FILEOBJECT* file);  // 51
// Appends a node holding the FILEOBJECT pointer for every marked file of
// every window to list (set up by the caller; nodes hold a pointer) and
// sorts it by record count, smallest first. Non-zero when a file was placed.
QX_EXPORT uint16_t ORDERQFILE(LISTHEAD* window_list, LISTHEAD* list);
// MARKQFILE, then ORDERQFILE over the host's window list.
QX_EXPORT uint16_t SETQFILE(QUERYRECORD* query, uint16_t flags, LISTHEAD* list);

// The node data of ORDERQFILE's list.
struct QFILENODE {
    LISTNODE link;
    FILEOBJECT* file;
};

}  // extern "C"
