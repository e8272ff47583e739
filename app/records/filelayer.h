// The file layer of the main program: what statements, forms and dialogs
// call to open, create, read, lock, write and close database files. Every
// operation works on the current window (CURWINDOW) and its open files.
//
// Routines marked "raises" do not return an error: they raise it into the
// interpreter's error traps, with the engine's error text or the file's name
// as the message's insert text, and otherwise return 0. The others return
// their message number.
//
// A file name may carry up to three passwords after it ("CUST;all;rw;read").
// Passwords are never shown: messages, notes and titles name the file only,
// and password blocks are wiped as soon as they have been used.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qx/dmlvalue.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"
#include "qx/wincontext.h"

extern "C" {

// ---------------------------------------------------------------------------
// Names and file names with their options.

// File kinds of PARSEFILESPEC.
enum : uint16_t { FILEKIND_NATIVE = 0, FILEKIND_DBASE = 7, FILEKIND_DB = 16 };

// Copies the text up to the next ';' (at most capacity - 1 characters) and
// moves *source past the ';'. The length copied.
uint16_t NEXTSEMITOKEN(const char** source, char* destination, uint16_t capacity);
// Splits a file name and up to three passwords into name (at least 96 bytes)
// and the 33-byte password block (the first password given goes to the
// "all" field, the third to "read"). The open file of the current window of
// that base name, or null. Raises 40, 41, 14, 117, 477.
FILEOBJECT* PARSEFILESPEC(const char* source, char* name, uint8_t* passwords, uint16_t extension_allowed,
                          uint16_t* kind);
// A new file object (the file's passwords set from the name) made current.
// Raises 43, 12, 41 and the engine's errors.
FILEOBJECT* NEWFILEOBJECT(const char* name);
// NEWFILEOBJECT of the statement's next text argument.
FILEOBJECT* NEWFILEFROMARG(void);
// Raises 44 when the current window has no current file.
uint16_t NEEDCURFILE(void);

// ---------------------------------------------------------------------------
// Fields.

// Trims the name in place and checks it as a new field name (at most 15
// characters): 0, 14, 46 or 42.
uint16_t CHECKFIELDNAME(FILEOBJECT* file, char* name);
// Adds a text field of width 20; raises.
FIELDREC* ADDFIELDBYNAME(FILEOBJECT* file, const char* name);
// Renames a field (and its index of the same name) in the sorted lists; raises.
uint16_t RENAMEFIELD(FIELDREC* field, const char* name);
// Recounts the live fields and references and starts the field walk.
uint16_t RESETFIELDWALK(FILEOBJECT* file);
// The field reference at the program pointer (stepped over), or null.
FIELDREC* NEXTFIELDTOKEN(void);
// The 0-based element of the parenthesised subscript at *text (left after
// the ')'); raises 103, 102, 29.
uint16_t FIELDSUBSCRIPT(FIELDREC* field, const char** text, uint16_t compiled);
// "FIELD.FILE" into buffer (at least 64 bytes); returns buffer.
char* FIELDDISPLAYNAME(FIELDREC* field, char* buffer);
// Raises message with the field's display name.
[[noreturn]] void FIELDERROR(FIELDREC* field, uint16_t message);
// Assigns a value to the field in its file's current record; raises.
uint16_t SETFIELDVALUE(FIELDREC* field, const DMLVALUE* value);
// Assigns a text converted to the field's type; raises.
uint16_t SETFIELDFROMTEXT(FIELDREC* field, const char* text, uint16_t length);
// Recalculates and checks the current record; raises.
uint16_t CHECKRECORD(FILEOBJECT* file);

// ---------------------------------------------------------------------------
// Records, cursors and locks.

// Flags of READRECORD: the engine's read flags in the low word, its discard
// argument in bits 16-23, and the layer's own bits.
enum : uint32_t {
    RR_DISCARD_SHIFT = 16,
    RR_NO_COUNT = 0x02000000,   // wait for a locked record without counting retries
    RR_KEEP_LEFT = 0x20000000,  // keep the lock and watch of the record left
};
// Reads a record: 1 read, 0 at the end of the file; raises other errors.
uint16_t READRECORD(FILEOBJECT* file, INDEXREC* index, const KEYIMAGE* key, uint32_t flags);
// Unlocks and forgets record entries of a file. Returns 0.
uint16_t RELEASEFILERECORDS(FILEOBJECT* file, uint16_t include_new, uint16_t include_current);
uint16_t DISCARDNEWRECORD(FILEOBJECT* file, CURSORREC* cursor);
uint16_t RELEASECURSOR(FILEOBJECT* file, CURSORREC* cursor);
// Releases up to count cursors from first (DROPCURSORS).
uint16_t FREECURSORS(FILEOBJECT* file, CURSORREC* first, uint16_t count);
uint16_t FILEHASCHANGES(FILEOBJECT* file);
// The current record was changed since it was read or stored (a new record
// counts as changed): a field assigned meanwhile has lost its stored mark.
uint16_t RECORDCHANGED(FILEOBJECT* file);
void MARKRECORDUNCHANGED(FILEOBJECT* file);
uint16_t RELEASECURRENTLOCK(FILEOBJECT* file);
// UNLOCK of a cursor: mask bit 0x0400 ends the watch, 0x0100 the lock.
uint16_t UNLOCKDBRECORD(CURSORREC* cursor, uint16_t mask);
uint16_t UNLOCKALLRECORDS(void);
// Locks a file for writing by this user; raises 136 naming the holder.
uint16_t LOCKDBFILE(FILEOBJECT* file);
// Gives up the whole-file lock of LOCKDBFILE, when held (UNLOCK ALL).
uint16_t UNLOCKDBFILE(FILEOBJECT* file);
uint16_t RESTORESHAREMODE(FILEOBJECT* file);
uint16_t RESTOREALLSHAREMODES(void);
// Automatic refresh of one file, or of every file of the window (null).
uint16_t SETAUTOREFRESH(FILEOBJECT* file, uint16_t on);
// Waits with the busy cursor, letting messages through.
uint16_t BUSYWAIT(uint16_t hundredths);
// Closes a file and what uses it; a failed close is shown (not in a
// program), then raised once the file is closed.
uint16_t CLOSEDBFILE(FILEOBJECT* file, uint16_t erase, uint16_t check_references);
// A data window's answer to the lock manager's notices 0x3800 and 0x3801.
uint16_t REFRESHWATCHEDRECORD(WINDOWCONTEXT* window, uint16_t message, uint32_t watch_id);
// Copies at most count bytes of a terminated text (its terminator when it
// lies within count); the bytes copied.
uint16_t COPYBOUNDED(char* destination, const char* source, uint16_t count);

// ---------------------------------------------------------------------------
// Opening, creating and writing.

// Open-request flags.
enum : uint16_t {
    OPENREQ_READ = 0x0002,
    OPENREQ_DENYWRITE = 0x0004,
    OPENREQ_EXCLUSIVE = 0x0008,
    OPENREQ_WATCH = 0x0040,      // refresh automatically
    OPENREQ_NOPREP = 0x0080,     // open without preparing fields and indexes
    OPENREQ_KEEPWATCH = 0x0100,  // keep 0x0040 as given
    OPENREQ_OTHERWINDOW = 0x0800,
};
// The share mode of open-request flags.
uint16_t SHAREMODEOF(uint16_t flags);
// Opens a file for the current window and makes it current; raises.
uint16_t OPENDBFILE(const char* name, uint16_t options, uint16_t flags);
// OPENDBFILE under a trap of its own: the error is reported and returned.
uint16_t TRYOPENDBFILE(const char* name, uint16_t options, uint16_t flags);
// The same under an alias (null: the file's own name), a data source's
// table made by a selection text (null: the named table).
uint16_t OPENDBFILEAS(const char* name, uint16_t options, uint16_t flags, const char* alias, const char* selection);
// Opens a file (or takes the one of that name already open: *out null).
uint16_t OPENDBFILECORE(FILEOBJECT** out, uint16_t options, uint16_t flags, const char* name,
                        const char* alias = nullptr, const char* selection = nullptr);
// Creates the data file of a new definition and reads its first record; raises.
uint16_t MAKENEWDATAFILE(FILEOBJECT* file);
// Creates an empty file of the same definition; raises.
uint16_t COPYFILEDEF(FILEOBJECT* file, const char* name);
// Options of REORGFILE.
enum : uint16_t {
    REORG_STRUCTURE = 0x0001,  // the definition only: no records, no exclusive use
    REORG_NO_RIGHTS = 0x0002,  // reopen the result without the rights the file held
};
// Copies a file record by record into a fresh file of its definition under
// the target name (its own name: in place, through a temporary name) and
// opens the result in the window; raises.
uint16_t REORGFILE(FILEOBJECT* file, const char* target, uint16_t options);
// The test of DEBUG FILE: storage order and every index in both directions,
// then every record looked up through each index; findings are output lines.
// Raises.
uint16_t TESTFILE(FILEOBJECT* file);
// Full name of a part: 1 definition, 2 objects store, other: data file.
const char* GETFILEPARTNAME(FILEOBJECT* file, uint16_t kind);
// Writes the current record: the engine's result.
uint16_t STORERECORD(FILEOBJECT* file, uint16_t flags);
uint16_t SAVEFILEDEF(FILEOBJECT* file, uint16_t exclusive);
uint16_t EMPTYFILE(FILEOBJECT* file);
uint16_t MAKEFIELDINDEX(FILEOBJECT* file, FIELDREC* field, uint16_t options);
uint16_t BUILDFIELDINDEX(FILEOBJECT* file, FIELDREC* field, uint16_t options);
// A dBASE file whose driver opens index files.
bool CANOPENDBASEINDEX(FILEOBJECT* file);
// Opens an index file of a dBASE file through its driver (a name without a
// folder is taken from the file's folder): *out the index the driver added,
// else the file's first (null when it has none). 0, the driver's error, or
// 17 when the driver cannot open index files.
uint16_t OPENDBASEINDEX(FILEOBJECT* file, const char* name, INDEXREC** out);

// Needs of CHECKFILEACCESS and SETFILEINUSE.
enum : uint16_t { NEED_WRITE = 0x02, NEED_FULL = 0x04, NEED_EXCLUSIVE = 0x10 };
uint16_t CHECKFILEACCESS(FILEOBJECT* file, uint16_t needs);
uint16_t SETFILEINUSE(FILEOBJECT* file, uint16_t needs);
// Converts a value in place to the field's type; raises 20 and parse errors.
uint16_t VALUETOFIELDTYPE(DMLVALUE* value, FIELDREC* field);

// DOS files. A buffered file's handle is its BUFFILE, a plain one the DOS handle.
uint16_t OPENBUFFERED(const char* name, uint32_t mode, uintptr_t* handle);
uintptr_t OPENDOSFILE(const char* name, uint16_t create);
uint16_t CLOSEBUFFERED(uintptr_t handle, uint16_t buffered);
uint16_t DELETEDOSFILE(const char* name);
uint16_t FREEFILEHANDLES(uint16_t* count);

// Key images of values as the indexes keep them, each in a static image of
// its kind (valid until the next image of that kind).
const KEYIMAGE* INTKEYIMAGE(int16_t value);
const KEYIMAGE* LONGKEYIMAGE(int32_t value);
const KEYIMAGE* REALKEYIMAGE(double value);
const KEYIMAGE* TEXTKEYIMAGE(const char* text, uint16_t length);
const KEYIMAGE* FIELDKEYIMAGE(FIELDREC* field);
const KEYIMAGE* VALUEKEYIMAGE(const DMLVALUE* value, uint16_t long_dates);

// ---------------------------------------------------------------------------
// Current file, field texts and shown fields.

// Makes a file current in the window that holds it (null: no file in the
// current window).
uint16_t SETCURFILE(FILEOBJECT* file);
// The shown field after field (null: the first), or null.
FIELDREC* NEXTVIEWFIELD(FILEOBJECT* file, FIELDREC* field);
// Calls procedure for each shown field until one answers nonzero; that answer.
uint16_t FOREACHVIEWFIELD(FILEOBJECT* file, uint16_t (*procedure)(FIELDREC* field));
// Switches the file's field selection on (when a field is selected) or off;
// the views of the file start again at its first shown field.
uint16_t SETFIELDSELECTION(FILEOBJECT* file, uint16_t on);
// Natural, page and column widths of a field from its format and name.
uint16_t SETFIELDCOLWIDTH(FIELDREC* field);
// The text of a field's current value in the shared value buffer.
char* FIELDVALUETEXT(FIELDREC* field);
// The same, blanks trimmed for fields that are not text.
char* FIELDVALUETRIMMED(FIELDREC* field);

// A valid field name that no field of the file has (name changed in place,
// at least 32 bytes); column: the position of the field from 1. Raises.
uint16_t MAKEFIELDNAME(FILEOBJECT* file, char* name, uint16_t column);

}  // extern "C"

namespace qx::records {

// A file's field selection: the selected fields in their order and whether
// the walk of the shown fields (NEXTVIEWFIELD) follows them.
struct FieldSelection {
    bool on = false;
    std::vector<FIELDREC*> fields;
    const LISTNODE* owner_fields = nullptr;  // the file's first field when the selection was made
};
FieldSelection& field_selection(FILEOBJECT* file);
// A file closes: its selection goes.
void forget_field_selection(FILEOBJECT* file);
// OPEN FIELDS: the selection emptied, a field added (0, or 120 for a field of
// another file); CLOSE FIELDS switches it off (SETFIELDSELECTION).
void clear_field_selection(FILEOBJECT* file);
uint16_t add_selected_field(FILEOBJECT* file, FIELDREC* field);
bool field_selection_on(FILEOBJECT* file);
// The selected fields in their order (whether the selection is on or not).
std::vector<FIELDREC*> selected_fields(FILEOBJECT* file);

// Size of the shared value buffer of FIELDVALUETEXT.
inline constexpr uint16_t kValueBuffer = 4004;

// The longest text a field's value may be typed as: a text field's length,
// another field's natural width; a number in the free format (no digits in
// its picture) has none, and takes the text of any number.
uint16_t field_entry_width(const FIELDREC* field);

// The text of a field's current value for a cell of width characters: a
// number the cell cannot hold drops its blanks, and when it still does not
// fit shows the overflow mark '#' in every place, never a number with a
// digit missing.
std::string cell_value_text(FIELDREC* field, uint16_t width);

// The current window's context (null before the shell made one).
WINDOWCONTEXT* current_window();
// The window whose open files hold file, or null.
WINDOWCONTEXT* window_of(FILEOBJECT* file);
// The open file of that (base) name in a window, or null.
FILEOBJECT* find_open_file(WINDOWCONTEXT* window, const char* name);

// Raises code with the engine's error text, else the file's name.
[[noreturn]] void raise_file_error(FILEOBJECT* file, uint16_t code);

// Tests: a procedure called with the file before every read of READRECORD
// (null: none).
void set_read_hook(void (*hook)(FILEOBJECT* file));

// An object field's change the user has confirmed already (the field edit
// asks before it stores): the next assignment to that field asks no more.
// Null forgets it.
void confirm_field_change(FIELDREC* field);

// Puts the file layer's engine callbacks into a session's slots.
void install_engine_callbacks(FILESESSION* session);

// True when the key is in the index. No record is read and neither the file
// nor the index moves; the engine's errors are raised with the file's name.
bool index_holds_key(INDEXREC* index, const KEYIMAGE* key);

// DEBUG FILE: tests a file's structure.
void test_file(const char* name);

}  // namespace qx::records
