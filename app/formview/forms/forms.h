// Forms as the interpreter and the shell call them: the form statements,
// the start-up of the default instance, and the entries of the form parts
// (display, evaluation, data entry, form files).
#pragma once
#include <cstdint>
#include <string>

#include "formview/forms/forminstance.h"

extern "C" {

// ---- Entries of the form parts built later ----
// Shows a page of the form (redraw flag).
uint16_t SETFORMPAGE(FORMINSTANCE* instance, PAGERECORD* page, uint16_t redraw);
// Scrolling kept within the page; the window's bars follow its size.
uint16_t SETPAGEEXTENT(FORMINSTANCE* instance, PAGERECORD* page);
// The current window's palette: its form page's, else the standard one.
uint16_t SETWINDOWPALETTE(void);
// Fills a list or combo box from its source.
uint16_t FILLLISTOBJECT(FORMINSTANCE* instance, DATAOBJECT* object);
// The start-up processing of a freshly shown form.
uint16_t RUNFORMSTARTUP(FORMINSTANCE* instance);
// Writes the changed records of the form's files; drops them unwritten.
uint16_t SAVEFORMRECORDS(FORMINSTANCE* instance);
void DISCARDFORMCHANGES(FORMINSTANCE* instance);
// External data of the current page: the texts of external fields read
// (with redraw: the values refreshed first) and cleared again; the same for
// the current window's form. A binding on an external field gets its
// records (88 when the heap is full); a text file read into it.
uint16_t CLEARFORMEXT(FORMINSTANCE* instance);
uint16_t CLEARCURFORMEXT(void);
uint16_t READFORMEXT(FORMINSTANCE* instance, uint16_t redraw, uint16_t argument);
uint16_t READCURFORMEXT(uint16_t argument);
uint16_t SETUPEXTRECORDS(FORMINSTANCE* instance, BINDINGNODE* node);
uint16_t LOADEXTTEXT(BINDINGNODE* node, const char* name);
// Gives the binding the picture just read (freeing what it held): the
// binding owns the picture from then on. 89 when it has no records.
uint16_t MAKEPICTURERECORD(BINDINGNODE* node, uint16_t image);
// The same for an embedded object's record (one use of it).
uint16_t SETEXTDATAOBJECT(BINDINGNODE* node, void* object);
// Walk callback: marks a text box changed when it draws the object in data.
uint16_t CHANGEDATOBJCALLBACK(DATAOBJECT* object, void* host, uint16_t type, uint16_t data_flags, void* data);
// A report form's object: its external data read for the output (see
// READREPORTEXT); 0 or the error.
uint16_t RDREPORTEXCALLBACK(DATAOBJECT* object, void* host, uint16_t type, uint16_t data_flags, void* data);
// One object's external data read (when it holds none) or cleared.
uint16_t READOBJECTEXT(FORMINSTANCE* instance, BINDINGNODE* node, uint16_t argument);
uint16_t CLEAROBJECTEXT(FORMINSTANCE* instance, BINDINGNODE* node);
// The outside form designer library when it is loaded, else null.
void* FORMDESIGNLIB(void);
// The form data callback (slot 1); the owner-draw callback (slot 2) is the
// port's owner_draw.
uint16_t GETDATA(void* object, void* host_area, uint16_t type, uint16_t data_flags, void** value, uint16_t* word,
                 uint16_t* flag_word, uint32_t host_data);
// Readies the top-level nodes (rows, scroll bars, index readers); loads the
// tree's records; evaluates a list of bindings; clears their changed marks.
uint16_t PREPARETOPNODES(FORMINSTANCE* instance);
uint16_t LOADFORMRECORDS(FORMINSTANCE* instance);
uint16_t EVALBINDINGLIST(FORMINSTANCE* instance, LISTHEAD* bindings, void* trigger, uint16_t initial);
void CLEAREVALMARKS(FORMINSTANCE* instance);
// Whether a file the form uses has a modified current record.
uint16_t FORMRECORDSCHANGED(FORMINSTANCE* instance);
// Moves a file of the form by a navigation code (through index) and the
// files joined to it by the form's links: 0, 10 at the end, or the error.
uint16_t MOVEFORMMASTER(FORMINSTANCE* instance, uint16_t code, INDEXREC* index, FILEOBJECT* file);
// The block node of a detail block named so (222 when no block has the name,
// 219 when the block has no node).
uint16_t FINDBLOCKBYNAME(FORMINSTANCE* instance, const char* name, BLOCKNODE** out);
// An aggregate (token of SUM, COUNT, MEAN, AVG, MAX, MIN, VAR, SD) of a
// field over the held rows of the current form's repeating blocks: 0 and
// the value, or the error. Without a form the value is 0.
uint16_t FORMAGGREGATE(FIELDREC* field, uint16_t token, DMLVALUE* out);
// The value of a form formula's total record (the total token's id).
uint16_t FORMTOTALVALUE(uint32_t id, DMLVALUE* out);
// Saves the form (or report form) to its file.
uint16_t SAVEFORMFILE(FORMINSTANCE* instance);
// Saves the form under a name (completed with path and form extension) with
// the links between its files and the description of each file; the form
// then carries the name. A message number.
uint16_t SAVEFORMTOFILE(FORMINSTANCE* instance, const char* name);
// The file lookup of the save (host: the window whose files the form uses):
// the directory of the open file of that name and its flags (1 exclusive,
// else 2; 4 not for writing; 8 others may not write; 0x10 local; 0x20
// dBASE, 0x40 SQL); 15 when no file has the name, 14 when it does not fit.
uint16_t SETFILECALLBACK(const char* name, char* buffer, uint16_t* flags, uint16_t size, void* host);
// A file walk that sets *host (a uint16_t) to 1: whether a form uses a file.
uint16_t TESTFORFILES(const char* name, const char* directory, uint16_t file_flags, void* host);

}  // extern "C"

namespace qx::formview {

// In MDI mode a form page larger than the current window's client area gets
// the bars it needs; they go when it fits again.
void form_scroll_bars(WINDOWCONTEXT* window);

// SAVE FORM and SAVE REPORT [name]: the window's form or the report form
// saved under the name given (at most 78 characters) or its own; raises.
void save_form_statement(bool report);

// Makes FORMDEFAULTS with the start-up's context (false: no memory); frees it.
bool init_form_defaults(FORMCONTEXT* context);
void end_form_defaults();

// Opens a form named at start in the current window: 0 or the error.
uint16_t open_form(const char* name);
// Closes a window's form before its files go (ask: the questions): 0, or
// the error or 1035 when the form stays.
uint16_t close_files_form(WINDOWCONTEXT* window, uint16_t ask);
// Binds a window's form to its files again: 0 or the error.
uint16_t rebind_window_form(WINDOWCONTEXT* window);
// A data window that goes drops its form (no event, no design question).
void drop_window_form(WINDOWCONTEXT* window);
// The loaded form of a window's instance, or null.
FORMRECORD* window_form_record(WINDOWCONTEXT* window);
// The share mode the form's files open with (0: the default open mode).
extern uint16_t g_form_open_share;

// The crunched condition of a list filled from a file (empty: none), kept
// while the form is open; the form's conditions forgotten as it goes.
void set_list_condition(FORMINSTANCE* instance, DATAOBJECT* object, const std::string& crunched);
void forget_list_conditions(FORMINSTANCE* instance);

// The slot form statements work on (the current window's, or REPORTFORM).
FORMSLOT* current_form_slot();

// ---- Rows and moves of the form shown in the current window ----
// Moves a file of the window's form by a code and refreshes the form; true
// when the move read a record. Errors other than a deleted record are raised.
bool move_form_file(WINDOWCONTEXT* window, FILEOBJECT* file, uint16_t code);
// SELECT FORM ... ROW or PAGE [block [, n]] [LOCK [WAIT]]: 0 or the error
// (statement false: a menu command, which names no block).
uint16_t select_detail_block(uint16_t code, bool page, const char* block, uint16_t n, bool lock, bool wait,
                             bool statement);
// SELECT FORM ROW n and DROW block, n (block null or empty for ROW): the
// row's absolute number; UPDATE FORM ROW / DROW: new records for that row.
// Both raise their errors.
int32_t select_form_row(const char* block, int32_t n);
void update_form_row(const char* block, int32_t n);
// The language's ROW: the absolute number of the row made current last.
int32_t form_row();
// FORM and REPORT: the window form's or the report form's name without
// directory and extension (empty when none); PAGE: the number of the window
// form's current page, from 1 (0 without a form).
std::string form_name_text(bool report);
int16_t form_page_number();
// A "ROW n" or "DROW block, n" clause at the program pointer: true, with the
// block's name (empty for ROW) and the row's number, when one stands there.
bool read_row_clause(std::string* block, int32_t* n);
// A row address (block null or empty for ROW n): the node and its 0-based
// row, or the error (38, 188, 222).
uint16_t form_row_address(FORMINSTANCE* instance, const char* block, int32_t n, DATATREENODE** node,
                          uint16_t* row);
// SELECT FORM REMOVE [CASCADE]: the record (with its detail records) goes
// and the form moves on to the next record, else the last.
void delete_form_record(FILEOBJECT* file, bool cascade);
// DELETE FORM: the form's master record goes with every detail record of its
// linked blocks and their own details; nothing goes when one of them can't
// be locked. Raises.
void delete_form_statement();
// INDEX ... FORM: the form's blocks that walk the file in its order are laid
// out again in the order of its new current index: 0 or the error.
uint16_t index_form(FILEOBJECT* file);
// FORM_* operations of view_call.
uint16_t form_view_call(uint16_t operation, WINDOWCONTEXT* window, intptr_t argument);

}  // namespace qx::formview
