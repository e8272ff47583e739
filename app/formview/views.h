// The data views (table, record and page views) and the forms shown in data
// windows, as the interpreter and the shell call them.
#pragma once
#include <vector>
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/query.h"
#include "qx/wincontext.h"

// Operations of view_call; 0 = done, else a message number.
enum : uint16_t {
    VIEW_CLOSE_FILES = 1,      // close the window's forms and files (argument: ask to save)
    VIEW_SHOW_RECORD,          // show the current record again
    VIEW_RESELECT,             // reselect by the code in the argument
    VIEW_PAINT,                // paint the data view (argument: flags; 0x1000 measures only)
    VIEW_SCROLL_RECORDS,       // move the records shown by the argument (0 refreshes)
    VIEW_SAVE_CHANGED,         // ask to save a changed record before a view change
    VIEW_TABLE_POSSIBLE,       // 0 when the file's index can serve a table
    VIEW_RESET_DISPLAY,        // reset the record display position
    VIEW_FLUSH_FILES,          // flush the window's files (the end of the session)
    VIEW_RESET_FILES,          // reset every open file of the window
    FORM_CLEAR_EXTERNAL,       // clear the form's outside data objects
    FORM_SHOW_PAGE,            // show the form page
    FORM_REDRAW,               // redraw the form (argument: the parts)
    FORM_PAINT,                // paint a part of the form (argument: the RECT, form coordinates)
    FORM_ERASE,                // paint the form's background (argument: the device context)
    FORM_PLACE_EDIT,           // place the form's edit field again
    FORM_REBIND,               // read the form's bindings again
    FORM_SIZE,                 // the form's total size (argument: a POINT out)
    VIEW_SCROLL_VIEW,          // the data view's own scrolling (argument: MAKELONG(code, bar))
    VIEW_FREE_HANDLES,         // release the DOS handles of inactive windows' files
    VIEW_CLICK,                // a mouse action on a painted view (argument: view_click_argument)
    VIEW_EDIT_RECORD,          // edit the current record in place: 1 when a field was reached
    VIEW_DRAG_FIELD,           // character-mode layout edit (argument: view_click_argument, kind 0 drag,
                               // 1 double click, 2 the keyboard command; x, y the grid cell)
    FORM_START_ENTRY,          // data entry from a menu command (argument: 0 change, 1 add, 2 duplicate)
    FORM_MNEMONIC,             // Alt with a character during form entry: 1 when it names an object
};

// Mouse kinds of VIEW_CLICK (bits 32-47 of the argument hold x, y packed).
enum : uint16_t { VCK_MOVE = 1, VCK_PRESS = 2, VCK_DRAG = 3, VCK_LAYOUT = 4, VCK_DOUBLE = 8 };
inline intptr_t view_click_argument(int x, int y, uint16_t kind) {
    return intptr_t((uint64_t(kind) << 32) | (uint64_t(uint16_t(y)) << 16) | uint16_t(x));
}


// ---- Services of open forms that the object model calls ----
// Each answers 0 or a message number.
struct FORMINSTANCE;
struct BLOCKNODE;
struct DATATREENODE;
extern "C" {
// Draws the form instance again in its window (values: its external-data word).
uint16_t REDRAWFORM(FORMINSTANCE* instance, uint16_t values);
// Loads or clears the form's images and embedded objects.
uint16_t LOADFORMEXT(FORMINSTANCE* instance, uint16_t first, uint16_t mode);
uint16_t CLEARFORMEXT(FORMINSTANCE* instance);
// Writes the form file (the name from the rest of the statement, else the form's).
uint16_t SAVEFORMFILE(FORMINSTANCE* instance);
// Evaluates the form's bindings again.
uint16_t REFRESHFORMVALUES(FORMINSTANCE* instance);
// Draws (show 1) or removes the focus mark of an object of the form.
uint16_t DRAWFORMFOCUS(FORMINSTANCE* instance, FORMHEAD* object, qxplat::HDC dc, uint16_t show);
// Makes a page the form's current page and shows it.
uint16_t SETFORMPAGE(FORMINSTANCE* instance, PAGERECORD* page, uint16_t redraw);
// The page size in pixels used when the printer gives none.
void DEFAULTPAGESIZE(uint16_t* width, uint16_t* height);
// The placeholder text of a new text box sized to its width.
uint16_t DEFAULTOBJTEXT(FORMINSTANCE* instance, FORMHEAD* object, char* out, uint16_t size);
// The default data flags (under mask) and value of a new data object.
uint16_t APPLYDATADEFAULTS(FORMINSTANCE* instance, FORMHEAD* object, uint16_t mask);
// Binds a new data object to its field and evaluates it.
uint16_t BINDNEWDATAOBJECT(FORMINSTANCE* instance, FORMHEAD* object);
// The block node of a detail block; instance n of a block (38 out of range);
// the record count and end-of-data state of an instance.
uint16_t FINDFORMBLOCK(FORMINSTANCE* instance, BLOCKNODE** out, DETAILBLOCK* block);
uint16_t NTHDETAILBLOCK(uint16_t n, BLOCKNODE* block, DATATREENODE** out);
uint16_t BLOCKRECORDCOUNT(DATATREENODE* node, int32_t* out);
uint16_t BLOCKENDOFDATA(DATATREENODE* node, uint16_t* out);
// Moves a block instance (kind 1 pages, 2 rows; direction 1 first, 2 last,
// 4 next, 8 previous, 16 current).
uint16_t BLOCKNAVIGATE(FORMINSTANCE* instance, uint16_t kind, uint16_t direction, uint16_t flag1, uint16_t flag2,
                       DATATREENODE* node);
// Loads a block's records again: a child block's rows, or a top block.
uint16_t FILLBLOCKROWS(FORMINSTANCE* instance, BLOCKNODE* block);
uint16_t BLOCKREFRESH(FORMINSTANCE* instance, BLOCKNODE* block);

// ---- Printing from data windows ----
// What a form print draws: the dialog kind (0 form, else report), the kinds
// of objects (PO_*) and the option bits (1 centre the page, 2 every page).
struct PRINTOPTIONS {
    uint16_t kind;
    uint16_t mask;
    uint16_t options;
};
enum : uint16_t {
    PO_SHAPES = 0x0007, PO_IMAGES = 0x0008, PO_LABELS = 0x0010, PO_BUTTONS = 0x0080, PO_LISTS = 0x0600,
    PO_BACKGROUND = 0x8000, PO_ALWAYS = 0x0160, PO_CENTRE = 0x0001, PO_WHOLE_FORM = 0x0002
};
// Prints the current window's current record (current_only) or all its
// records from the current one on, read by the navigation code step (4 next,
// 8 previous): a form page by page, a view as text lines on the printer.
// Options null: the defaults, asked in the dialog. 0 when cancelled, 1
// printed; errors are raised.
uint16_t PRINTRECORDS(uint16_t current_only, const PRINTOPTIONS* options, uint16_t step);
// Draws the form's current page onto the printer; job mode 0 makes a job of
// its own, 1 and 2 print into the job that runs. Errors are raised.
void PRINTFORMPAGE(FORMINSTANCE* instance, const PRINTOPTIONS* options, uint16_t mode);
// The records of a file as labels of the label layout, across and down the
// page (flags: 1 a test page, 2 one label a row). Errors are raised.
void PRINTRECORDSACROSS(FILEOBJECT* file, uint16_t flags);
// The Print Form Options (kind 0) or Print Options dialog: 1 for OK.
uint16_t ASKFORMPRINTOPTIONS(PRINTOPTIONS* options);
qxplat::BOOL PFORMPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
// The selected text of an output window, or all of it, on the printer.
void PRINTOUTPUTWINDOW(qxplat::HWND window);
}

namespace qx::formview {


// ---- Data views ----
// One operation of the views and forms on a window (VIEW_*, FORM_*).
uint16_t view_call(uint16_t operation, WINDOWCONTEXT* window, intptr_t argument);
// Place of the current record among the records shown and their count.
void record_position(WINDOWCONTEXT* window, uint32_t* place, uint32_t* count);
// Shows the current record (refresh flag); a picture again.
void show_current_record(WINDOWCONTEXT* window, uint16_t refresh);
void show_picture(WINDOWCONTEXT* window);
// SET RECORD, SET TABLE, SET PAGE (kind 1, 2, 3) on the current window.
void view_mode(uint16_t kind);
// ? WINDOW: the output window's text (its selection, or all of it) to the
// output channel, plain text without the window's layout codes; 440
// without the window.
void output_window_text(qxplat::HWND window, bool plain);
void write_output_window(qxplat::HWND window, bool plain);
// The options the last form print took (given or chosen in its dialog).
PRINTOPTIONS last_print_options();
// SHOW of the print options: a form window shows its external data, so
// that the form prints the texts of its external fields (17 elsewhere).
void show_while_printing();

// A file is being closed: its view state goes.
void file_closing(FILEOBJECT* file);
// The file's field selection was switched: its views start again at the
// first shown field.
void field_selection_switched(FILEOBJECT* file);

// ---- Forms at run time ----
// Opens a form in the current window: 0, or the reason it could not.
uint16_t open_form(const char* name);
// Closes the window's form or report form (flag 1).
void close_form(WINDOWCONTEXT* window, uint16_t flag);
void close_report_form(WINDOWCONTEXT* window, uint16_t flag);
// The bindings of an index that is dropped and rebuilt.
void form_index_dropped(INDEXREC* index);
void form_index_rebuilt(INDEXREC* index);
// The records the current form's first repeating block holds.
int32_t block_row_count(WINDOWCONTEXT* window);
// The form of the current window has a previous (-1) or next (1) page.
bool form_page_exists(int direction);
// FormNextPage and FormPrevPage (key 13): the next or previous page shown.
void step_form_page(uint16_t key);
// A click of the current window's form at a position: true when handled.
bool form_click(uint16_t x, uint16_t y);
// Moves a form's file by a selection code and shows the form again: true
// when the move read a record.
bool move_record_refresh(WINDOWCONTEXT* window, FILEOBJECT* file, uint16_t code);
// Ends in-place cell editing (the error clean-up).
void end_cell_edit();
// END REPLICATE of the detail-block statements.
void end_replicate();
// SET FORM, SET REPORT: the drawing attributes at the program pointer.
void draw_attributes(bool report);
// A change counted on the open form of a window (kind 1); the window's form
// marked for refresh; the report output window of a query sent to it closed.
void bump_form_changes(WINDOWCONTEXT* window, uint16_t kind);
void mark_form_refresh(WINDOWCONTEXT* window);
void close_report_output(QUERYRECORD* query);
// The report runner's form, whose pages hold the bands of the groups.
FORMCONTEXT* report_form();

// ---- Statements ----
void STMTSTATUS();  // STATUS
// The status report of the current window's form on the output channel
// (nothing without a form); its error is raised.
void write_form_status();
// ENTER and FORM.
void STMTENTER();
void STMTFORM();

}  // namespace qx::formview
