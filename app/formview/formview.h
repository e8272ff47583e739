// The formview part as the parts above it reach it: the data views and the
// forms shown in data windows (whole), the open-form records, file and field
// information, and from the insides of the forms, reports and cell edits
// what the object model, the editors, the interpreter and the shell use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formview/fileinfo.h"
#include "formview/forms/forminstance.h"
#include "formview/forms/forms.h"
#include "formview/views.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/hostrec.h"
#include "qx/query.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

// The report output record (state bits ROS_* of reports/reports.h).
struct REPORTOUTPUT {
    QUERYRECORD* query;
    uint16_t state;  // ROS_*
    char name[13];
    int32_t scroll_x, scroll_y;  // pixels of the current zoom
    qxplat::HWND window, hbar, vbar, next, close, zoom;
    char mnemonics[3];
    FORMCONTEXT* context;
    FORMRECORD* form;
    PAGERECORD* page;           // the output page
    uint16_t width, height;     // thousandths of an inch
    int32_t page_x, page_y;     // the page in pixels at 100 %
    int32_t zoom_x, zoom_y;     // and at the current zoom
    uint16_t ppi_x, ppi_y;      // resolution at 100 %
    uint16_t zoom_ppi_x, zoom_ppi_y;
    uint16_t trial_ppi_x, trial_ppi_y;
    uint16_t shown_ppi_x, shown_ppi_y;  // the resolution the window shows now
    int32_t position;           // thousandths of an inch
    uint16_t footing_height, heading_height;
    FORMPROC saved_data, saved_draw;
    uint16_t open;              // the output was opened
    qxplat::HDC printer;        // the print job's context (printer output)
    uint16_t printing;
};

// Flags of EVALDATAOBJECT.
enum : uint16_t {
    EDO_INITIAL = 0x0001,
    EDO_FORCE = 0x0002,
    EDO_BEFORE = 0x0004,
    EDO_AFTER = 0x0008,
    EDO_POST = 0x0010,
    EDO_STORE = 0x0020,
};

// One saved position of a file.
struct POSITIONENTRY {
    FILEOBJECT* file;
    int32_t record_id;
    uint16_t valid;
    // The entry of the blank record the file stood on (id 0): a value
    // stored into it meanwhile gave it a provisional id, and it is the same
    // record.
    const RECENTRY* blank;
    INDEXREC* index;
    uint8_t index_position[128];
    uint8_t storage_position[8];
};

// A list of saved positions, one per file the form uses.
struct PositionList {
    std::vector<POSITIONENTRY> entries;
    bool active = false;
};

// Options of SAVEFORMRECORDS.
enum : uint16_t { SFR_NOFLUSH = 0x01, SFR_KEEPLOCK = 0x10 };

extern "C" {

// ---- Forms in the designer and the builder ----
// Opens the designer on the window's form (caption: the name text): 505
// during data entry in it, 41 without a form, 6 for a form locked against
// design; a changed form is bound again and shown.
uint16_t DESIGNFORM(const char* caption, WINDOWCONTEXT* window);
// The same with the report form and its query.
uint16_t DESIGNREPORT(const char* caption, QUERYRECORD* query, uintptr_t extra, WINDOWCONTEXT* window);
// Loads the designer (QXFRED30 in the program's folder) once: 0, or 165
// (the global error text names the library); a failed load is tried again by
// the next call.
uint16_t LOADFORMDESIGNER(void);
// A new form (report) built in the window; errors are raised.
void NEWFORMWITHBUILDER(WINDOWCONTEXT* window);
void NEWREPORTWITHBUILDER(WINDOWCONTEXT* window);
// The commands: the dialog, the save and its recorder line. 11 cancelled,
// 466 a report without files; other errors with the name as error text.
uint16_t SAVEFORMAS(FORMINSTANCE* instance);
uint16_t SAVEREPORTAS(FORMINSTANCE* instance);
// A new report's query: kind 1, report window output, PAGE and SELECT groups.
uint16_t SETUPREPORTQUERY(QUERYRECORD* query, REPORTHOST* host);

// ---- Data entry ----
// The new record of a control's group keeps what was typed: marks cleared,
// a record without an id given one.
uint16_t COMMITNEWRECORD(FORMINSTANCE* instance, BINDINGNODE* node);
// The window's field edit control over an object.
uint16_t CREATEFIELDEDIT(FORMINSTANCE* instance, DATAOBJECT* object, const char* text, int16_t click_x,
                         int16_t click_y);
// Whether the key (Tab, Return, Shift+Tab, the arrows) leaves the last
// (first) shown row of a detail block that can move by a row: *direction
// 1 down, -1 up.
uint16_t ISROWSCROLLCONTROL(FORMINSTANCE* instance, DATAOBJECT* object, uint16_t code, int16_t* direction);
// Locks the current records of the window's files marked for it.
uint16_t LOCKFORMFILES(FORMINSTANCE* instance);
// The check box, option button or command button whose caption's "&"
// names the character (ANSI): the current object's block row first, then
// the form's own objects, on the current page only; null when none.
uint16_t MNEMONICOBJECT(FORMINSTANCE* instance, uint8_t ch, DATAOBJECT* current, DATAOBJECT** out);
// A control bound to a field of a file without a current record takes the
// focus (keep 1: a new record with its link fields, its group marked new) or
// leaves it unchanged (keep 0: that record discarded, the marks cleared).
uint16_t NEWRECORDFROMCONTROL(uint16_t keep, BINDINGNODE* node, FORMINSTANCE* instance);
// The object a key code leads to (null: none); 89 for other codes.
uint16_t NEXTFORMOBJECT(FORMINSTANCE* instance, DATAOBJECT* object, uint16_t code, uint16_t any,
                        DATAOBJECT** out);
// The window's field edit control placed over a given focused object.
uint16_t PLACEFORMEDITFOR(FORMINSTANCE* instance, DATAOBJECT* focus);
// The action of a check box, option button or command button.
uint16_t PRESSFORMBUTTON(FORMINSTANCE* instance, DATAOBJECT* object, uint16_t* changed);
// Moves the block by one row and gives the row's first object that can be
// entered (null when the rows did not move).
uint16_t SCROLLBLOCKROWS(FORMINSTANCE* instance, DATATREENODE* node, uint16_t row, int16_t direction,
                         DATAOBJECT** out);
// Stores a typed text where the binding points (recalc_all: every
// calculated read-only field of the file too): 0 or the error.
uint16_t STOREFORMVALUE(FORMINSTANCE* instance, BINDINGNODE* node, const char* text, uint16_t length,
                        uint16_t recalc_all);
// Stores the selection of a list or combo box as its object's value.
uint16_t STORELISTCHOICE(FORMINSTANCE* instance, BINDINGNODE* node, uint16_t type, uint16_t row);
// The binding store of a window: a text stored into a form's binding as if
// typed, with the window made current; a binding of a block row has its
// files moved to the row's records for the while (unless the form keeps
// saved positions). 0 or the error.
uint16_t STOREWINDOWBINDING(WINDOWCONTEXT* window, FORMINSTANCE* instance, BINDINGNODE* node, const char* text,
                            uint16_t length);
// New records for the form's files (1 blank, 2 a duplicate of the main one).
uint16_t BLANKFORM(uint16_t kind);
// Writes the pending records of the current window's form: raises; the count.
uint16_t SAVEFORMRECORDSEX(uint16_t options, uint32_t* count);
// The data number of the data object at a point of the current window's form
// (x in the high word, y in the low word, window pixels): 0 when none.
uint16_t FORMDEONUMATPOS(uint32_t point, uint16_t* number);
uint16_t FORMHASCHANGES(void);

// ---- Rows, positions and moves ----
// A press on a block's scroll bar: the form library follows the mouse and
// the block's rows move with the bar.
uint16_t BLOCKSCROLLCLICK(FORMINSTANCE* instance, SBARRECORD* bar);
uint16_t GOTOBLOCKROW(DATATREENODE* node, uint16_t row);
uint16_t LOCKFORMRECORD(FORMINSTANCE* instance, FILEOBJECT* file, uint16_t no_retry, uint16_t* locked);
uint16_t PAINTFORMPARTS(FORMINSTANCE* instance, uint16_t parts);
uint16_t REFRESHFILEVALUES(FORMINSTANCE* instance, uint16_t all, FILEOBJECT* file, uint16_t events);
uint16_t SYNCTREEPOSITIONS(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t EVALDATAOBJECT(FORMINSTANCE* instance, BINDINGNODE* node, void* trigger, uint16_t flags);
uint16_t RESTOREFORMPOSITIONS(PositionList* list, uint16_t discard_new);
uint16_t SAVEFORMPOSITIONS(FORMINSTANCE* instance, PositionList* out);
uint16_t GOTORECORDPOS(FILEOBJECT* file, int32_t record_id);
uint16_t DELETEFORMRECORD(FILEOBJECT* file, uint16_t with_details, uint16_t lock);

// ---- Form statements and objects ----
// Frees a data object's binding node (texts, value, its file's mark).
uint16_t FREEOBJECTHOST(FORMINSTANCE* instance, BINDINGNODE* node);

// ---- Browse cursors ----
// The interpreter's DBCOUNT and EODB: the argument (a block name) is read at
// *code; 114 without a form, 219 for DBCOUNT of a block that does not repeat.
uint16_t FORMDBCOUNT(const char** code, int16_t* out);
uint16_t FORMEODB(const char** code, int16_t* out);

// ---- Reports on forms ----
// REPORT ... USING name or USING CURRENT (must be open): binds the query to
// the report form. 464 without an open report form when one is required.
uint16_t BINDREPORTLAYOUT(QUERYRECORD* query, const char* name, uint16_t must_be_open);
// Matches the columns of the query with the data objects of "F_SELECT".
uint16_t BINDREPORTCOLUMNS(QUERYRECORD* query);
// Marks the report form's files that are open in a data window.
uint16_t BINDREPORTFILES(QUERYRECORD* query);
// Ends the output and frees it: 0, or 114 without a query.
uint16_t CLOSEREPORTOUTPUT(QUERYRECORD* query);
// Starts the output to the printer (kind REPORT_TO_PRINTER) or a new report
// window: 0 or the error (114 without a bound report form).
uint16_t OPENREPORTOUTPUT(QUERYRECORD* query, uint16_t kind);
// OUTPUT REPORT PAGE: the report form's current page as a band at the
// current position. Errors are raised.
void OUTPUTBAND(QUERYRECORD* query);
// Ends the page (with its footing) and starts the next one unless final.
// Errors are raised (11 when the window was closed before the last page).
void OUTPUTREPORTPAGE(QUERYRECORD* query, uint16_t final);
// Makes "F_SELECT" the report form's current page.
void SELECTREPORTBAND(QUERYRECORD* query);

}  // extern "C"

namespace qx::formview {

// ---- Forms in the designer and the builder ----
// The window's own form is open in the designer (its window is in
// form-design state while no report is designed).
bool form_in_designer(WINDOWCONTEXT* window);
// A report is open in the designer.
bool report_designer_active();
// The entry the builder creates database files through (installed by the
// shell; null: refused with 17 naming NewFile).
extern uint16_t (*g_builder_new_file)(uint16_t new_window);

// ---- Data entry ----
// The binding node of a data object (null when it has none).
BINDINGNODE* object_binding(DATAOBJECT* object);
// The entry's own tests and texts, shared with the form event loop: whether
// an object can take entry (any: read-only ones and hidden modes too); the
// text an edit starts from (ANSI); the longest text it takes; the edit
// control's text (OEM); the data object at a window point; its rectangle
// in window pixels.
bool object_can_enter(DATAOBJECT* object, bool any);
std::string object_start_text(BINDINGNODE* node);
uint16_t object_text_limit(BINDINGNODE* node, DATAOBJECT* object);
std::string field_edit_text(qxplat::HWND edit, uint16_t max);
DATAOBJECT* data_object_at(FORMINSTANCE* instance, int x, int y, bool* scroll_bar);
// The scroll bar of a block at a window point, or null.
SBARRECORD* scroll_bar_at(FORMINSTANCE* instance, int x, int y);
qxplat::RECT data_object_rect(FORMINSTANCE* instance, DATAOBJECT* object);
// Follows a pressed button with the mouse until the left button is
// released: whether it was released over the rectangle (window pixels).
bool released_on(WINDOWCONTEXT* w, const qxplat::RECT& r);
// The data object the instance's entry edits (null: none).
DATAOBJECT* entry_focus(FORMINSTANCE* instance);
// The data number the running or last entry kept for ORDER.
int32_t entry_order();

// ---- Rows, positions and moves ----
// The embedded object a binding draws in place of its value (null: none).
void* external_object(BINDINGNODE* node);
// The current form's text boxes that draw the object are drawn again.
void redraw_object_users(void* object);

// ---- Form statements and objects ----
// ADD FORM, MODIFY FORM, REMOVE FORM, UPDATE FORM LIST (after their words).
void add_form_statement();
// CREATE FORM, CREATE REPORT, CREATE PAGE (token of the word after CREATE).
void create_form_statement(uint16_t token);
void modify_form_statement();
void remove_form_statement();
void update_form_list();

// ---- Browse cursors ----
// Whether key stands in the index, asked through a cursor of its own: no
// record is read and the index keeps its place. Raises the driver's errors.
bool cursor_holds_key(INDEXREC* index, const KEYIMAGE* key);

// ---- Windows ----
// The owner window is marked busy (its form is in the designer); the
// report designer is active.
bool window_busy(WINDOWCONTEXT* window);

// ---- Outside texts of fields ----
// Edits that text in the editor window placed over the object (at_least: no
// smaller than the editor's least size) until the window is closed: 0 or an
// error. *changed is set when the text was written or the field took the
// name it was written under.
uint16_t edit_external_text(FORMINSTANCE* instance, DATAOBJECT* object, BINDINGNODE* node, bool at_least,
                            uint16_t* changed);
// Whether a field's text box shows the text of the file the field names.
bool shows_external_text(BINDINGNODE* node);

// ---- Reports on forms ----
// A query record is being freed: its output is closed and it is unbound.
void report_query_freed(QUERYRECORD* query);
// Whether a query is bound to the report form.
bool report_bound(const QUERYRECORD* query);
// The one output record.
REPORTOUTPUT& report_output();
// The page heading of a bound report: the heading block runs with
// "H_PAGE" as the current page.
void report_page_heading();

// ---- Cell edits of the table view ----
uint16_t CELLEDITENDKEY(uint16_t key);
void ENDCELLEDIT(WINDOWCONTEXT* window);
void RESTORECELLEDIT(WINDOWCONTEXT* window);
// The end code of the field being edited (0 while it is edited) and the field.
extern uint16_t g_cell_end;
extern FIELDREC* g_cell_field;

}  // namespace qx::formview
