// The query runner, the transfers (import, export, labels, merge, split),
// query by example and the SQL statements as the interpreter calls them.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/iefilter.h"
#include "qx/query.h"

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

}  // namespace qx::exchange
