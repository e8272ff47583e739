// The editors part as the parts above it reach it: the program and text
// editors, the OLE objects of files and the image windows as the
// interpreter and the shell call them; the named-file locks, the text
// buffer with its view and the menu trees the bar programs build (whole);
// program files, shortcut lists and the menu editors.
#pragma once
#include <cstdint>
#include <string>

#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/program.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"
#include "records/records.h"
#include "qx/acclist.h"
#include "qx/imagedisp.h"
#include "editors/menu/menutree.h"
#include "editors/namedfile.h"
#include "editors/text/textbuf.h"

struct FORMINSTANCE;
struct BINDINGNODE;
struct OLEOBJRECORD;

// Requests of IMGLOADFILE.
enum : uint16_t {
    IMG_WINDOW = 0x01,
    IMG_FORM = 0x02,
    IMG_PRINT = 0x04,
    IMG_PRINTMODE = 0x08,
};
// What a specification named.
enum : uint16_t {
    IMK_IMAGE = 1,
    IMK_TEXT = 2,
    IMK_MEDIA = 4,
    IMK_OBJECT = 8,
};
// Kinds of PRGSAVEFILE.
enum : uint16_t {
    PSK_STATEMENT = 1,  // SAVE name and PROTECT name: the name at the program pointer
    PSK_OWNNAME = 2,    // the program's own name (40 without one)
    PSK_PROTECTED = 3,  // a protected copy under the name at the program pointer; the program keeps its name
    PSK_TEXT = 4,       // the text form under the name at the program pointer
};

extern "C" {
// Keeps the editor's view of a program in its record when the editor shows it.
void SAVEPROGEDITPOS(PROGRAMRECORD* program);

// The image library's format version; below 107 raises 169 naming it.
uint16_t CHECKIMAGELIBRARY(void);
// MERGE: one merged copy of the text buffer for the current record (raises);
// every record of the file merged (destination OUT_PRINTER or the channel).
void MERGERECORD(void);
uint16_t OUTPUTALLRECORDS(FILEOBJECT* file, uint16_t destination);
// Shows the external data of the current window: the name given, or with
// flag 1 the value of the file's shown external field. Raises.
void IMGSHOWFILE(FILEOBJECT* file, const char* name, uint16_t flag);
// Closes the image display of the current window (not the main one's); the
// second closes the main window's.
void IMGCLOSECURRENT(void);
void IMGCLOSEMAIN(void);
// Makes the next (1), previous (-1) or first (0) external field of the
// current file the shown one and shows it: -1, or 0 when there is none.
int16_t STEPEXTERNAL(int16_t direction);
// Frees an image and clears its handle.
void IMGFREEHANDLE(uint16_t* handle);
// Before an external field's value is replaced: *allowed 0 refuses.
uint16_t OLEFIELDCHANGE(FIELDREC* field, const char* new_text, uint16_t* allowed);
// Copying objects from one file's store into another's (by data file
// names): open both, copy one object (its new number), close both.
uint16_t OLESTORECOPYOPEN(const char* source_data_file, const char* target_data_file);
uint16_t OLESTORECOPY(int32_t id, int32_t* new_id);
uint16_t OLESTORECOPYCLOSE(void);

// ---- Program files ----
// The PROTECT statement: the current program saved protected under the name
// at the program pointer.
void STMTPROTECT(void);
// The program loader's read path: loads the program named by the text
// argument at the program pointer; errors are raised.
void PRGLOADFILE(uint16_t flags);
// Reads the open input file into the program's lines; reports its own
// errors and returns the message number (0 when all went well).
uint16_t PRGREADFILE(PROGRAMRECORD* program, const char* path, uint16_t keep_name, uint16_t run_only,
                     uint16_t keep_editor);
// The current program's run position goes before its first line and the
// run state is reset.
void PRGRESETRUN(uint16_t redisplay);
// Writes the program to its file in the crunched, protected or text form
// (see the kinds). Errors are raised.
void PRGSAVEFILE(PROGRAMRECORD* program, uint16_t protect, uint16_t kind, uint16_t redisplay);

// ---- The text editor ----
// The multi-selection open dialog of programs; record: the macro recorder
// records the opens.
void PRGOPENDIALOG(uint16_t record);

// ---- Text files ----
// Loads a text file into the text buffer: with from_menu 0 the name is the
// statement's text argument (a name without extension gets ".QXT"), and ",
// APPEND" after it appends; with 1 the name is in the shared text buffer.
// Errors are raised.
void TXLOADFILE(uint16_t from_menu);

// ---- Dialogs of the editors ----
// Runs the Program Command dialog with the newest history entry in its box:
// 1 with the command (one line, starting with a blank) in the command
// buffer, 0 with the buffer empty.
uint16_t PROGCMDRUN(void);

// ---- Image files ----
// Draws the object of an object field inside a form's data object (the
// forms' owner-draw callback, handed to them at start-up).
uint16_t OWNERDRAW(qxplat::HDC dc, const FORMRECT* rect, void* value, uint16_t flag_word, uint32_t host_data);
// Loads a file specification for a window (IMG_WINDOW), a form's data
// object (IMG_FORM) or printing (IMG_PRINT, IMG_PRINTMODE): 0 or a message
// number; *kind: IMK_*. file: the record context (null: none).
uint16_t IMGLOADFILE(FILEOBJECT* file, const char* spec, void* data_object, IMAGEDISPLAY* display,
                     const qxplat::RECT* target, uint16_t request, uint16_t* kind);

// ---- Shortcut lists ----
// 1 when the text names a key: out's key code and key flags are written
// (never the character flag). 0 leaves out untouched.
uint16_t ACCKEYPARSE(const char* text, ACCENTRY* out);
// The display text of an entry's key ("Alt+Ctrl+Del"); the caller frees it
// with std::free. Empty for an entry without command; null when memory is
// short.
char* ACCKEYTEXT(const ACCENTRY* entry);
// 1 and a copy of the first entry of that command; 0 (out's command 0).
uint16_t ACCLISTFIND(const ACCLIST* list, uintptr_t command, ACCENTRY* out);
void ACCLISTFREE(ACCLIST* list);
ACCLIST* ACCLISTNEW(void);
// Non-zero when an entry was removed; the last entry takes its place.
uint16_t ACCLISTREMOVE(ACCLIST* list, uintptr_t command);
// Overwrites the first entry with the same command, else appends.
uint16_t ACCLISTSET(ACCLIST* list, const ACCENTRY* entry);
// 1 when appended, 0 when memory is short (the list unchanged).
uint16_t ACCLISTADD(ACCLIST* list, const ACCENTRY* entry);
// The command of the first entry with the same key and key flags; 0 when none.
uintptr_t ACCLISTFINDKEY(const ACCLIST* list, const ACCENTRY* entry);
// Non-zero when the key message became a menu command of window's frame.
uint16_t ACCTRANSLATE(qxplat::HWND window, const ACCLIST* list, qxplat::HACCEL table, qxplat::HACCEL fallback,
                      qxplat::MSG* message);

// ---- OLE objects ----
uint16_t OLECHECKLINKS(OLEOBJRECORD* record);
void OLERELEASEOBJECT(OLEOBJRECORD* record, uint16_t force);
void OLEUPDATEOPENOBJECTS(void);
}

namespace qx::editors {

// The print options kept while the program runs.
struct PrintOptions {
    bool minimize = false;
    bool double_space = false;
};

// ---- Program files ----
// SAVE without one of its other forms: the current program, under the name
// at the program pointer or its own name, protected again when it is.
void save_current_program();

// ---- The text editor ----
// Forgets the window and the editor's state (tests, shut-down).
void reset_editor();
// The current style of typed text (TLF_UNDERLINE, TLF_BOLD, TLF_ITALIC).
uint8_t& current_style();

// ---- Dialogs of the editors ----
// The command the Program Command dialog returned.
const char* program_command_text();
PrintOptions& print_options();

// ---- Image files ----
// The display's pixels per inch.
void display_resolution(uint16_t* x, uint16_t* y);
// The external field a file shows (null when none or no longer a field).
FIELDREC* shown_external_field(FILEOBJECT* file);

// ---- The menu and icon-bar editors ----
// Destroys both editor windows.
void close_menu_editors();
qxplat::HWND menu_editor_window(uint16_t kind);
// Asks the open editors whether they may close (the close question).
bool menu_editors_may_close();
// Opens the editor of a kind over area (null: 200 by 150 at the top left),
// or gives the open one the focus: its window, null when it could not be
// made.
qxplat::HWND open_menu_editor(qxplat::HWND owner, uint16_t kind, const qxplat::RECT* area);
// The end of the input: each editor closes as by Exit; what refused goes
// unsaved.
void leave_menu_editors();
// True when the keyboard focus is in an editor or its properties dialog.
bool menu_editor_has_focus();

// ---- The program and text editors ----
qxplat::HWND editor_window();     // null when no editor is open
uint16_t editor_mode();           // the text editor's mode word
bool editor_has_block();          // a block is marked in the editor
void editor_forget_block();       // forgets and redraws the block marks
// Makes a program current and shows it in the program editor at its saved
// place: when the editor is open, or with open (EDIT NEXT, EDIT CURRENT).
void show_in_editor(PROGRAMRECORD* program, bool open = false);
// The editor's menu commands: an id of either editor's menu while the
// editor is open; carried out when no command loop runs (a command that
// gives a key enters the loop with it).
bool is_editor_command(uint16_t id);
void editor_menu_command(uint16_t id);
// The debugger's view: a program's line brought into the middle of the
// program editor with the columns [from, to) selected (only while the editor
// is open); the line the caret stands on while the editor shows that
// program (null otherwise); the selection cleared.
void debug_show_line(PROGRAMRECORD* program, PROGRAMLINE* line, uint16_t from, uint16_t to);
PROGRAMLINE* debug_caret_line(PROGRAMRECORD* program);
void debug_clear_highlight();
// True while the editor's command loop runs (the user edits or moves the
// caret; while the debugger is stopped, inside its wait).
bool debug_editor_busy();
// While the editor is open: a program made current and shown with the
// caret on one of its lines.
void show_program_line(PROGRAMRECORD* program, PROGRAMLINE* line);
// Opens the editor on the current program and edits it (EDIT, the idle loop).
void edit_current_program();
// The editor left as by its Exit command.
void exit_editor_window();
// The frame is about to close: each changed program (but the one the macro
// recorder writes into) and the changed text are offered for saving, as the
// Messages options ask. Cancel raises the silent cancel code (1035).
void ask_save_before_closing();
// A run the editor started has ended (error_line: where it stopped on an
// error, else null): a hidden editor is shown again and, after an error with
// Auto-Edit on, shows the line. True when the editor took over.
bool editor_run_ended(PROGRAMRECORD* program, PROGRAMLINE* error_line);
// EDIT TEXT: the text buffer in the editor.
void edit_text();
// A text file edited in the editor window of its own over a form's object:
// the window's client area at area (screen pixels), with at_least no less
// than 20 characters plus a scroll bar wide and 15 lines plus a scroll bar
// high. It returns once the window is closed; a changed text is then written
// to its file, or under a name asked for ("Save Text File As") when it has
// none. The user's own text and the editor window as it was come back
// afterwards. Load errors are raised.
struct TextWindowEdit {
    bool saved = false;  // the changed text was written
    std::string name;    // the name the text bears at the end (empty: none)
};
TextWindowEdit edit_text_file_at(const char* name, const qxplat::RECT& area, bool at_least);
// The editor on the SUB or FUNCTION named name: found in the open programs,
// else in a program file the user picks (again after a file without it;
// cancelling ends). 0 or an error.
uint16_t edit_procedure(const char* name);
// A program's lines are about to go: the editor stops showing them.
void forget_program(PROGRAMRECORD* program);
// False when a menu or icon-bar editor refuses to close.
bool editors_may_close();
// MERGE ... TEXT name: loads a text file into the text buffer: 0 or an error.
uint16_t load_text_buffer(const char* name);
// The lines the text buffer holds (its empty last line counted).
uint32_t text_buffer_lines();
// ? TEXT [MERGE]: the text buffer to the output channel.
void text_buffer_output();
// ? LIST: the current program's listing to the output channel.
void program_listing();

// ---- Statements ----
// LOAD, SAVE and NEW of TEXT.
void STMTLOADTEXT();
void STMTSAVETEXT();
void STMTNEWTEXT();
// SHOW picture-field, SHOW [name]: the image window.
void STMTSHOW();

// ---- Image windows ----
// Shows an external field's file in the window's image window.
void show_external_field(FIELDREC* field);
// The window's shown external field again (its record changed).
void show_window_picture(WINDOWCONTEXT* window);
// Show external data outside forms: a shown image window comes to the top,
// else the shown field is shown again; a window showing none shows the
// file's first external field (9 when it has none).
void show_external_command(WINDOWCONTEXT* window);
// A window goes: its image window and what it shows are released.
void release_image_display(WINDOWCONTEXT* window);
// At shut-down: every window's display.
void release_image_windows();
// An image window (of either class).
bool is_image_window(qxplat::HWND window);

// ---- Picture and object fields ----
// The Edit menu's object commands (Paste Special, verbs, Convert, Insert
// Object): true when taken; raises.
uint16_t object_menu_command(uint16_t id);
// Runs a verb (0: the primary one) of an object a form shows (its record):
// 0 or the error.
uint16_t object_verb(void* object, uint16_t verb);
// The Links dialog over the links of every open document.
void edit_links();
// Insert External Reference: a picture file named in the object field.
void insert_external_reference();
// A record was written (its id before the write): objects whose references
// it gave up leave the store.
void objects_record_written(FILEOBJECT* file, int32_t record);
// A file closes: its waiting deletions are dropped.
void objects_forget_file(FILEOBJECT* file);

// The Edit menu's object items as the menu opens: Insert Object and Insert
// External (an object field in the current window), Paste Special (an
// object on the clipboard for that field, or a record link for an open
// file) and Links (some object is a link).
struct ObjectMenuState {
    bool insert = false;
    bool paste_special = false;
    bool links = false;
};
ObjectMenuState object_menu_state();
// The "&Object" menu of the frame's bar rebuilt for the current field's
// object when it is shown, else greyed.
void update_object_menu();

// ---- OLE objects of database files ----
uint16_t init_ole();
// A native data file with external fields opened: its client document,
// which the file keeps as its store, so its objects go with its records.
uint16_t objects_open_file(FILEOBJECT* file);
// The store is the file's host area pointer; no store, no call.
uint16_t objects_save_record(FILEOBJECT* file, int32_t record_id);
uint16_t objects_close_record(FILEOBJECT* file, int32_t record_id);
uint16_t objects_delete(void* store, int32_t number);
uint16_t objects_free_store(FILEOBJECT* file);
// The count (kind 9) or allocated size (kind 10) of the objects store of
// that name: 0 or an error.
uint16_t objects_store_info(const char* name, uint16_t kind, int32_t* out);

// ---- Merge ----
// MERGE of the text buffer with the records of a file (kind: 0 display, 0xC02 printer).
uint16_t merge(FILEOBJECT* file, uint16_t kind);
// ? TEXT MERGE: one merged copy of the text buffer for the current record.
void merge_record();

// ---- A field of a window's text area (ASK) ----
// The window's current text line edited in place by the single-line editor
// from column over length columns (its caret where it stands): 26 when
// another message waits (edit again after the message loop ran), 459 on a
// break, else the key that ended the edit. The field's text, without its
// trailing blanks, into *text.
uint16_t edit_text_area_field(WINDOWCONTEXT* window, uint16_t column, uint16_t length, std::string* text);

}  // namespace qx::editors
