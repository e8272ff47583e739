// The file and record statements and what they share: the FILE and INDEX
// clauses, filters set by WHERE, selection of records by condition with key
// ranges, ordering indexes and deleting a file's records.
#pragma once
#include <cstdint>
#include <string>

#include "interp/interp.h"
#include "qx/dmlvalue.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/iefilter.h"
#include "qx/query.h"

extern "C" {

// The open file named by FILE name at the program pointer (40, 5), or the
// current file (44).
FILEOBJECT* PARSEFILECLAUSE(void);
// The index of INDEX key at the program pointer (null: storage order); without
// the clause null when no file is given, else the file's current index.
INDEXREC* PARSEINDEXCLAUSE(FILEOBJECT* file);
// The index named at the program pointer (a key field or an index name; an
// empty name: the storage order, null); raises 1 for a field without one.
INDEXREC* PARSEINDEXARGUMENT(FILEOBJECT* file);
// Positions an index (null: the storage order) at the file's current record;
// at the end of the file the current record is read again. Sets or clears
// the found flag; raises other errors.
void POSITIONINDEXATRECORD(FILEOBJECT* file, INDEXREC* index);
// WHERE condition: the file's filter; otherwise its filter is cleared.
void PARSEOPTWHERE(FILEOBJECT* file);
// Sets the filter of the one file the condition at the program pointer uses
// (an empty condition removes it); keyword: a token that may end it.
void SETFILTERFROMSTMT(FILEOBJECT* file, uint16_t keyword);
// Builds an ordering index from the field list at the program pointer.
void MAKEORDERINDEX(FILEOBJECT* file, uint16_t descending, INDEXREC** out);

// Selection by condition (READRECORDRETRY in interp.h).
// Reads one record within the file's selection range: 1 read, 0 none.
uint16_t READINRANGE(uint16_t mode, uint16_t option, const KEYIMAGE* key, FILEOBJECT* file);
// The current record's key field against a bound: <0 below, 0, >0 above.
int16_t COMPAREWITHBOUND(uint16_t pattern, const DMLVALUE* bound, FILEOBJECT* file);
// Fills the selection ranges (flags 0: the range of READINRANGE) from the
// top-level AND conjuncts of a crunched condition; files joined by
// field = field go to links (flags non-zero).
void SCANCONDFIELDS(char* condition, uint16_t flags, LISTHEAD* links);
// The change marks of the update queries: cleared on every field of the
// files (QFILENODE lists); indexes marked (0x20) whose key field a change
// reaches, directly or through calculations.
void CLEARCHANGEMARKS(LISTHEAD* files);
void MARKCHANGEDINDEXES(LISTHEAD* files);
// Nonzero when the file's current record satisfies its filter (or it has none).
uint16_t TESTFILECONDITION(FILEOBJECT* file);
struct PROGRAMLINE;

// A block of statements that the report output runs (a page heading or
// footing, before or after the report, the selection or a group).
struct ReportBlock {
    PROGRAMLINE* start;         // the line of the defining statement
    PROGRAMLINE* saved_line;    // the current line while the block runs
    const char* saved_pointer;  // the program pointer while the block runs
    uint8_t state;              // 0 not defined, 1 defined; 2 while it runs
    uint8_t end_keyword;        // the keyword after END that closes it
};

// Runs a defined block (one already running raises 106).
void RUNREPORTBLOCK(ReportBlock* block);

// Records as text (RECORDTOTEXT and TEXTTORECORDS in interp.h).
// Assigns the next value of the text being read to a field: 1 at a line's end.
uint16_t TEXTFIELDTOFIELD(FIELDREC* field);
// Mode 89: CURRENT or a list of fields and variables at the program pointer;
// other modes: a listing of the SELECT that follows. 1 made, 0 nothing.
int16_t LISTTOTEXT(FILEOBJECT* file, uint16_t mode, std::string* out);
// Gives the values of a text to the fields and variables listed at the program pointer.
void TEXTTOVARLIST(const char* text);
// Turns the link on the clipboard into the field's calculation: 1 when done.
uint16_t PASTELINKFIELD(FIELDREC* field);

// The transfer kind of a file name's extension (1 text, 3 or 12 dBASE,
// 4 to 6 and 10 spreadsheets, 13 a database file, 16 a DB table); 14 for a
// name part too long.
uint16_t IEFILEKIND(const char* name);
// Reads the USING clause of IMPORT (exporting 0) or EXPORT into the
// transfer job: the kind it leaves.
uint16_t PARSEIEUSING(uint16_t kind, uint16_t exporting);

}  // extern "C"

namespace qx::interp {

// The share word the next file or form open uses (8 by default) and the one
// the last OPEN FILE or OPEN FORM used.
extern uint16_t g_share_mode;
extern uint16_t g_last_open_share;

// The program's report blocks and the lines its page footing takes.
struct ReportBlocks {
    ReportBlock heading, footing, before_report, after_report, before_select, after_select;
    uint16_t footing_lines;
};
extern ReportBlocks g_report_blocks;
// The before (after false) or after block of a group of the SELECT query.
ReportBlock* group_block(const REPGROUP* group, bool after);
// Forgets every block (a new run).
void reset_report_blocks();
// A counted channel ended a line: the report's footing block when the page
// is full up to it.
void report_footing_check();
// The report's own heading block.
void report_heading_block();
// A query report's block (RB_*): whether it is defined; run when asked.
bool report_block(uint16_t kind, const REPGROUP* group, bool run);

// Gives the band pages of the query's groups back to the report runner's
// form before its report list is replaced or freed.
void drop_group_pages(QUERYRECORD* query);

// USING CURRENT or USING name in a report text (begin up to end, or its
// NUL) binds the query's layout to the report form; errors are raised.
void bind_report_using(QUERYRECORD* query, const char* begin, const char* end);

// The query record of the query SELECT, REPORT and GROUP (made when make is
// set and there is none).
QUERYRECORD* select_query(bool make);
// The report items the REPORT and GROUP statements gave (bound text), the
// SELECT query's report text until a query's REPORT clause replaces it.
std::string& report_statement_text();

// Parses one query clause at the program pointer (kind: the clause's
// CBNDSTAT flags), going on over the following program lines while it
// reaches their ends: the crunched text.
std::string PARSEQUERYCLAUSE(uint16_t kind);
// The query form of SELECT at the program pointer.
void query_select();

// Where the last query SELECT sends its output.
struct QueryDestination {
    uint16_t kind;       // an output kind
    std::string name;    // the window title or file name
    bool append;
    bool window_chosen;  // TO WINDOW or TO ASK
    bool crosstab;       // the field list begins with CROSSTAB
};
extern QueryDestination g_select_destination;

// The program's transfer job (qx::exchange::transfer_job()): names, flags (IE_MERGE: a target was named,
// IE_NAMES_FIRST, IE_DESCENDING, IE_DELIMITED: digit one, IE_ANSI,
// IE_RECORD_SEP: fixed), the quote character (field_delimiter), the first
// and second USING texts (field_separator, record_separator) and the range
// of cells; the sheet number beside it (-1: none).
extern int16_t g_transfer_sheet;

// The label settings, each with its default and upper limit.
inline constexpr uint16_t kLabelSettings = 18;
struct LabelLimit {
    uint16_t initial;
    uint16_t limit;
};
extern const LabelLimit kLabelLimits[kLabelSettings];
extern uint16_t g_label_settings[kLabelSettings];

// The record text RECORDTOTEXT kept (mode 0).
extern std::string g_record_text;
// Set while a listing's output goes to its temporary file.
extern bool g_listing_output;
// Adds one record of the file per line of an OEM text, the shown fields
// taking its tab-separated values in order: the count added.
uint16_t text_to_file_records(FILEOBJECT* file, const char* text);

// Tests: called with each record tested against a filter.
extern void (*g_selection_test_hook)(FILEOBJECT* file);

// Reads a record by navigation code with retries (the file layer's read):
// the record read, or 0 when none.
uint16_t read_record_retry(FILEOBJECT* file, INDEXREC* index, uint16_t code, uint16_t retries);

}  // namespace qx::interp
