// The exchange part as the parts above it reach it: the query runner, the
// transfers (import, export, labels, merge, split), query by example, the
// SQL statements, the file dialogs, the query buffers and the output of
// queries and reports.
#pragma once
#include <cstdint>
#include <string>

#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/iefilter.h"
#include "qx/query.h"
#include "qx/util_list.h"
// The registry of transfer formats with its job, the labels' settings and
// the mail library's binding; the crosstab library's calls.
#include "exchange/importexport/importexport.h"
#include "exchange/queryhost/xtabwindow.h"

// ---- File dialogs ----
// Field flag: the field's index or storage is rebuilt when the definition is
// applied.
enum : uint8_t { FF_REBUILD = 0x40 };
// File open flag: the passwords were changed in the File Definition dialog.
enum : uint16_t { FHO_PASS_CHANGED = 0x8000 };

extern "C" {
// 0 cancelled, 1 Save, 2 Use.
uint16_t FILEDEFDIALOG(void);
// 1 OK, 0 Cancel.
uint16_t INDEXDEFDIALOG(FILEOBJECT* file);
uint16_t FIELDSELECTDLG(void);
uint16_t DATEFORMATDLG(DATEFORMAT* format);
uint16_t TIMEFORMATDLG(DATEFORMAT* format);

uint16_t OPENFILEFLOW(uint16_t new_window, uint16_t record, const char* extension);
uint16_t OPENQXFILEEX(uint16_t new_window);
}  // extern "C"

extern "C" {
// ---- Output lists, query buffers and page placing ----
// The print list of the output statements at the program pointer.
void PRINTLIST(void);
// The program's query and update buffers made (the file name at the
// program pointer); the report query freed. Errors are raised.
void MAKEQUERYBUFFER(void);
void MAKEUPDATEBUFFER(void);
void FREEREPORTQUERY(void);
// Carries an update out: the records changed, deleted or added (0 when
// nothing was done or the user declined). Errors are raised; records already
// stored stay stored.
uint32_t RUNUPDATEQUERY(QUERYRECORD* query);

// LOCATE column [, row] at the program pointer (also the '@' item of an
// output list): moves the output position. Raises 27 and 41.
void STMTLOCATE(void);
// EJECT REPORT, or EJECT [GROUP] [lines] at the program pointer (also the
// EJECT item of an output list).
void STMTEJECT(void);
// Starts a new page unless at least lines are left (0: always); with the
// group flag nothing happens while the report closes its last groups.
void EJECTIFLESS(uint16_t lines, uint16_t group);
// Writes the heading of a new page of the current query's output.
void PRINTPAGEHEADING(void);

// Prepares the destination (kind: OUT_* with the append bit; name: the
// target, empty to ask or use the default; flags: bit 0 open a new database
// file afterwards, bit 1 do not activate a given output window, bit 2 no
// output window title of its own; title: the title source or null) and
// runs the query. Errors are raised.
uint16_t OPENQUERYOUTPUT(QUERYRECORD* query, uint16_t kind, const char* name, uint16_t flags, const char* title);
// DDE data notices for the files that advise on changes.
void QOPTADVISEFILES(void);
// Frees the record-pointer tables of the query runs.
void FREERECORDTABLES(void);
// Totals of reports: the columns a row prints; a total reset and added to;
// the report settings cleared.
void MARKPRINTCOLUMNS(QUERYRECORD* query, uint16_t heading_done);
void RESETTOTALS(REPTOTAL* total);
void TOTALADD(REPTOTAL* total);
void CLEARREPORTSETUP(void);
}  // extern "C"

struct QOPTAREA;

namespace qx::exchange {

// ---- The query runner ----
// Runs a query to its destination (kind, name, flags): 0 or an error.
uint16_t run_query(QUERYRECORD* query, uint16_t kind, const char* name, uint16_t flags);
// ? QUERY and ? QBE QUERY: the query's output to the output channel.
void query_output(bool qbe);
// COPY QUERY: the last query to the clipboard.
void STMTCOPYQUERY();
// The ASK forms of a query SELECT (cancel raises 11): the condition in the
// formula builder (add: a new one joined to the old by AND), the order in
// the order definition (add: new entries after the old), the destination
// in the Report Destination dialog (its destination word).
void ask_query_condition(QUERYRECORD* query, bool add);
void ask_query_order(QUERYRECORD* query, bool add);
uint16_t ask_query_destination(QUERYRECORD* query, uint16_t kind);
// Raises 106 while a query runs (before a nested one touches anything).
void check_query_nesting();
// A query record is being freed: ? QUERY no longer sends it.
void forget_last_query(const QUERYRECORD* query);
// OUTPUT REPORT PAGE.
void report_page();
// A counted channel or the printer began a new page: a running report
// writes its heading.
void page_started();
// The page number of the output (the PG operand).
uint16_t page_number();

// ---- Transfers ----
// The import/export registry and job, made once at start-up and freed at
// shut-down (app/exchange/importexport).
uint16_t init_import_export();
void done_import_export();
// The program's one transfer job.
IEJOB& transfer_job();
// IMPORT into the target file (merging) or a new file; errors are raised.
uint16_t run_import(IEJOB* job, FILEOBJECT* target, uint16_t kind);
// EXPORT of a file in the index's order; errors are raised.
uint16_t run_export(IEJOB* job, FILEOBJECT* file, INDEXREC* index, uint16_t kind);
// LABELS: the settings given by USING; the labels of a file's records.
void apply_labels(const uint16_t* settings);
uint16_t print_labels(FILEOBJECT* file);
// The Label Definition dialog's Test: a page of "X" labels in the layout.
uint16_t print_test_labels(FILEOBJECT* file);
// SET LABELS REQUEST: the Label Definition dialog (1 ends, 0 cancelled,
// else print across).
uint16_t labels_dialog();
// LOAD LABELS name: the layout, file and fields of a label file.
void STMTLOADLABELS();
// SPLIT: a file made from the records of source that pass its filter.
uint16_t split_file(FILEOBJECT* source, const char* name, const char* second);
// The Split Files dialog: the two names (75 bytes each, OEM); 1 OK, 0 cancelled.
uint16_t split_dialog(char* first, char* second);

// Closing a file releases the query buffers that use it.
void release_query_buffers(FILEOBJECT* file);

// A crosstab is being produced (its rows go to the crosstab library).
bool crosstab_running();

// ---- Query by example (the outside library QXQBE30) ----
// A file is closing: raises 11 when the QBE window still uses it.
void qbe_file_closing(FILEOBJECT* file);
// NEW, EDIT, LOAD, SAVE and COPY QBE QUERY.
void STMTNEWQBE();
void STMTEDITQBE();
// EDIT QUERY [, v] and EDIT UPDATE: the definition dialogs of the program's
// query and update buffers (11 when cancelled).
void edit_query();
void edit_update();
void STMTLOADQBE();
void STMTSAVEQBE();
void STMTCOPYQBE();
// The menu command Query by Example: 0 or the error.
uint16_t open_qbe_window();
// Message 2024 of the QBE window: its queries run (0, or the error reported).
uint16_t qbe_request(uint16_t destination, QUERYRECORD** queries);
// The shut-down question: 0, or 1035 when the library refuses.
uint16_t qbe_shutdown();
void close_qbe_window();
// The application title changed (title: its new text, kept by the caller).
void qbe_title_changed(char* title);

// ---- SQL ----
// Connects a source unless a connection is open: 0 or an error.
uint16_t sql_connect(const char* source);
// Open SQL Table's choice: "source:table" into out (128 bytes); new_window
// in: offered, out: chosen. 11 when cancelled.
uint16_t pick_sql_table(char* out, uint16_t* new_window);
// The text of the SQL system's error raised last into buffer (its first
// 255 characters; 0 when there was none, else 182).
uint16_t sql_error(char* buffer);
// The same text whole.
const char* sql_error_text();
// Lists the open connections on the output channel.
void list_sql_connections();
// DEBUG SQL: the SQL statements' debugging.
void debug_sql();
// The SQL debug level (0: off; DEBUG SQL sets 255 or the number given).
uint16_t sql_debug_level();
void set_sql_debug_level(uint16_t level);
// Every connection closed (shut-down); the statement in progress cancelled.
void close_sql_connections();
void cancel_sql_statement();
// The language's STATUS value.
int32_t sql_status();

// ---- Statements ----
void STMTUPDATE();  // UPDATE
// LOAD, SAVE and NEW of QUERY and UPDATE.
void STMTLOADQUERY();
void STMTSAVEQUERY();
void STMTNEWQUERY();
void STMTLOADUPDATE();
void STMTSAVEUPDATE();
void STMTNEWUPDATE();
void STMTSQL();  // SQL

// ---- Used by the forms, the interpreter and the shell ----
// The password area set in the File Definition dialog for a file, hashed,
// handed once to the command that applies the definition (null area: dropped).
bool take_new_passwords(FILEOBJECT* file, uint8_t* area);
// The help context the next of these dialogs keeps (the caller's).
void set_dialog_help(uint16_t help);

// The query host's records.
struct QueryBuffers {
    LISTHEAD queries;              // every query record of the main program
    QUERYRECORD* query_buffer;     // the program's query (kind 1), or null
    QUERYRECORD* update_buffer;    // the program's update (kind 2), or null
    QUERYRECORD* report_query;     // the query of the report being run, or null
    void* report_block;            // the report's work block, freed with it
    LISTHEAD query_files;          // QFILENODE: the files of the running query or update
    QOPTAREA* optimiser;           // the running optimiser area, or null
};

extern QueryBuffers g_buffers;
// Frees every buffer (program end, shut-down).
void free_all_buffers();

// The page state of the query output.
struct PageState {
    uint16_t page;            // pages begun by the current query's output (the PG value)
    uint16_t heading_done;    // a page heading was just written
    uint16_t output_flags;    // OF_*
    uint16_t page_break;      // EJECT began a new page: the list writes no closing line end
    uint16_t locate_lines;    // line ends of the running LOCATE; 1 between LOCATEs
    uint16_t display_paging;  // the window's text area pages (the user's switch)
};

extern PageState g_page;
// The query whose output is being produced, or null.
extern QUERYRECORD* g_current_query;
// The setting that shows external files (pictures, objects) while output runs.
extern bool g_external_display;

// The value of a statistic (RS_* bit) of a total.
double total_value(const REPTOTAL* total, uint16_t statistic);
// The report group whose blocks run now (null: none): its totals answer the
// language's aggregates and its value the GROUP operand.
REPGROUP* current_group();
// An aggregate (RS_* statistic) of the current group: of the total on the
// field, or the one a name gives (field null), or with neither the group's
// record count. 0, 41 when there is no such total; false in *taken when no
// group is current. all: the count takes the rows without a value too.
uint16_t group_aggregate(FIELDREC* field, const char* name, uint16_t statistic, bool all, DMLVALUE* out,
                         bool* taken);
// The current group's value (empty text when none); a text is copied to keep.
DMLVALUE group_value(std::string& keep);

namespace sql {
// The SQL Connections dialog over the ODBC sources.
void run_sources_dialog();
}  // namespace sql

}  // namespace qx::exchange
