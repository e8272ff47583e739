// The expression cruncher of QXREPT30: binding line-crunched text to the
// running system (fields, variables, object types, late-bound members),
// turning bound text back into source text, walking it to statement ends,
// making and finding variables, and the expression type checker.
//
// Bound text is the line cruncher's token text (qx/cruncher.h) with plain
// blanks removed and every name replaced by a reference: 0xFF and a kind
// byte, then a 4-byte id of the reference table (qx/reftable.h):
//   0xFF 'L' id     a field named by itself
//   0xFF 'M' id     a field named as field.file
//   0xFF 'N' id     a program variable
//   0xFF 0xFD id    an object type (the class that the host's OBTYPE found)
//   0xFF 0xC6 L id flag text
//                   a late-bound member or call chain, L bytes from its 0xFF
//                   (at most 255): the id of its variable or 0, the flag byte
//                   (0 with a variable or for a field.file pair, 1 for a
//                   single name) and L - 8 bytes of text (what followed the
//                   variable's name, or "." and the unresolved text).
// A late-bound record may hold zero bytes: bound text is measured with
// VCRSTRLEN, never with strlen.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/hostrec.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

extern "C" {

struct FILEOBJECT;
struct FIELDREC;
struct VARRECORD;
struct EXPRNODE;

// Flags of EXVCRUNCH.
enum : uint16_t {
    EXV_PROGRAM_LINE = 0x0001,   // skip the leading label of a program line
    EXV_ALL_FILES = 0x0002,      // a plain name is also looked for in the other open files
    EXV_OPEN_FILES = 0x0004,     // field.file of a file not open: the host opens it (REPFOPEN)
    EXV_MARK_USED = 0x0008,      // mark each field's file and each suffixed variable as used
    EXV_MARK_VARS = 0x0010,      // without 0x0008: mark suffixed variables with VAR_MARK
    EXV_VARS_EXIST = 0x0020,     // an undefined variable is error 36 instead of being made
    EXV_MARK_VARS2 = 0x0040,     // without 0x0008 and 0x0010: mark with VAR2_MARK
    EXV_OPEN_MODE_161 = 0x0080,  // REPFOPEN is asked with mode 161 instead of 33
    EXV_CURRENT_WINDOW = 0x0100, // look only at the current window's open files
    EXV_NO_LATE = 0x0200,        // a name that cannot be bound is error 16
    EXV_SYSTEM_VARS = 0x0400,    // only VAR_SYSTEM variables begin chains or stand for plain names
};

// Typical flag words: a command line of the run loop, an expression, a
// stored field calculation or validation, the texts of a running query.
enum : uint16_t {
    EXV_COMMAND_LINE = 0x0003,
    EXV_EXPRESSION = 0x0002,
    EXV_FIELD_FORMULA = 0x01C6,
    EXV_QUERY_TEXT = 0x0200,
};

// Capacity taken when 0 is passed (output bytes, NUL included).
enum : uint16_t { EXV_DEFAULT_CAPACITY = 32767 };

// Binds line-crunched source text into destination, which holds capacity
// bytes (0: EXV_DEFAULT_CAPACITY). default_file (or null) is searched first
// for plain names. Returns 0 and the output length without its NUL, or a
// message number: 14, 16, 36, 205, 320, 88, the host's REPFOPEN error, and 33
// when the output or a late-bound record (over 255 bytes) does not fit. On an
// error the output is cut where the failing reference began, NUL-ended, the
// offending name is the error insert text (QXSETERRORTEXT) and the length is
// not written.
QX_EXPORT uint16_t EXVCRUNCH(REPORTHOST* host, const char* source, char* destination, uint16_t* length,
                             uint16_t flags, FILEOBJECT* default_file, uint16_t capacity);  // 44

// What a binding read besides its source text: the source's length up to
// its NUL, and whether every name was a suffixed variable (declared only
// with DIM, SUB or FUNCTION), so that the output and the variables made
// depend only on the source, the flags and the variable lists searched.
// When variable_slots is set, the output offsets of the 4-byte slots of the
// variable references written are put there, up to variable_slot_room; an
// output with more references clears variables_only.
struct EXVBINDINFO {
    uint16_t source_length;
    uint8_t variables_only;
    uint16_t* variable_slots;
    uint16_t variable_slot_room;
    uint16_t variable_slot_count;
};
// EXVCRUNCH that also reports what the binding read (info may be null).
QX_EXPORT uint16_t EXVCRUNCHINFO(REPORTHOST* host, const char* source, char* destination, uint16_t* length,
                                 uint16_t flags, FILEOBJECT* default_file, uint16_t capacity, EXVBINDINFO* info);
// Changes whenever a variable is made (EXMAKVAR) or any bound record is
// released (qx_ref_release), so whenever a variable list may have changed.
QX_EXPORT uint32_t EXVARGENERATION(void);
// How many variables EXMAKVAR has made in the global list it was given.
QX_EXPORT uint32_t EXGLOBALVARSMADE(void);
// That count, read in place by callers that ask on every line they bind.
QX_EXPORT uint32_t qx_globals_made;

// Writes the source text of bound or token text. *length holds the size of
// destination, NUL included (0: 32767 characters); on success it receives the
// length written. Returns 0, or 33 when the text does not fit: what was
// written is NUL-ended.
QX_EXPORT uint16_t EXUNCRUN(const char* source, char* destination, uint16_t* length);
// As EXUNCRUN, and writes one colour class byte per character into classes.
QX_EXPORT uint16_t EXUNCRUNBUFF(const char* source, char* text, uint8_t* classes, uint16_t* length);
// Colour classes of EXUNCRUNBUFF.
enum : uint8_t {
    EXCLASS_PLAIN = 128,
    EXCLASS_COMMENT = 129,
    EXCLASS_KEYWORD = 130,
    EXCLASS_NAME = 131,
};
// Turns bound text back into unbound token text (names as typed) in
// destination, which needs room for twice the source text plus 2 bytes.
// Returns its length (DMLSTRLEN).
QX_EXPORT uint16_t EXUNVCRUN(const char* source, char* destination);
// Length in bytes of bound text up to its NUL; 0 for null.
QX_EXPORT uint32_t VCRSTRLEN(const char* text);

// Flags of CBNDSTAT.
enum : uint16_t {
    CBS_MARK_FIELDS = 0x01,  // set the query-use mark of every field reference's file
    CBS_MARK_ALL = 0x02,     // ALL sets the query-use mark of the given file
    CBS_STOP_ON = 0x04,      // stop at ON
    CBS_PAST_COLON = 0x08,   // do not stop at ':'
    CBS_CLAUSES = 0x10,      // stop at APPEND, TO, ASK, END, ORDER, WHERE, REPORT and '$'
    CBS_NESTED_IF = 0x20,    // count IF for nested ELSE parts
    CBS_PAST_REPORT = 0x80,  // do not stop at REPORT (it may open an order clause)
};
// The end of the statement that begins at text: the byte it stops at (the
// 0xFF of the stopping token, the ':', the '$' or the NUL). file is the file
// that ALL marks, or null. A comment (after an apostrophe, REM or SQL) runs to the NUL.
QX_EXPORT const char* CBNDSTAT(const char* text, uint16_t flags, FILEOBJECT* file);

// Adds a variable named name (at most 15 characters) to list, typed by its
// suffix; marked local unless list is global. entry may be null. Returns 0,
// 14 for a longer name, 205 when the name is in the list, 88.
QX_EXPORT uint16_t EXMAKVAR(const char* name, LISTHEAD* list, VARRECORD** entry, LISTHEAD* global);  // 47
// As EXMAKVAR, with the record given by the caller (a list of fixed-size
// keyed VARRECORD nodes): on an error it is not linked and stays the caller's.
QX_EXPORT uint16_t EXMAKVARIN(const char* name, LISTHEAD* list, VARRECORD* record, VARRECORD** entry,
                              LISTHEAD* global);
// The variable of that name: the local list first while depth (its low byte)
// is nonzero, then the global list; null when none.
QX_EXPORT VARRECORD* TXTVAR(const char* name, LISTHEAD* global, LISTHEAD* local, uint16_t depth);
// The field of that name in the open files other than default_file, then,
// when window_list is given, in every window's open files; null when none.
QX_EXPORT FIELDREC* CHKFIELD(LISTHEAD* open_files, const char* name, FILEOBJECT* default_file,
                             LISTHEAD* window_list);

// The type checker. Kind words are the DMLK_* bits of qx/catalogue.h (0x8000
// a truth value, 0x003F anything).

// Marks of EXPRCHECK.
enum : uint8_t { EXM_OUTER_JOIN = 0x01 };

// Checks the expression at *cursor and leaves the cursor after it, or at the
// failing element. With tree, builds the expression tree in heap (nodes stay
// there on failure). marks, tree and kind may be null. Returns 0 or a message
// number: 20, 21, 23, 27, 28, 29, 30, 31, 32, 34, 35, 83, 88, 332, 38, 39, or
// the host procedure's number.
QX_EXPORT uint16_t EXPRCHECK(const char** cursor, uint8_t* marks, SUBHEAP heap, EXPRNODE** tree,
                             uint16_t* kind);  // 41

// Flags of EXPRCHKEVAL.
enum : uint16_t {
    EXC_BIND_ONLY = 0x0001,  // crunch and bind only (as 0x0040)
    EXC_ALL_FILES = 0x0002,  // bind fields of all open files; outer joins allowed
    EXC_CONDITION = 0x0004,  // a truth value; outer joins and a trailing ELSE part allowed
    EXC_TEXT = 0x0008,       // the result must be text
    EXC_NUMBER = 0x0010,     // the result must be a number
    EXC_NO_CHECK = 0x0040,
    EXC_SEVERAL = 0x0080,    // expressions separated by ':'
    EXC_ORDER = 0x0100,      // an order clause
    EXC_NORMALISE = 0x0800,  // give the source text back normalised; pass a leading prefix over
};
// Crunches, binds and checks a typed text (global variables only) against
// the current file of the host's current window. *length holds destination's
// capacity (0: 32767) and receives the bound length with its NUL. Returns 0
// or a message number; on an error destination, length and text are unchanged.
QX_EXPORT uint16_t EXPRCHKEVAL(REPORTHOST* host, char* text, char* destination, uint16_t flags,
                               uint16_t* length);

// The host procedure of the checker: called with the reference's 0xFF (or
// the aggregate's token) and the data; a nonzero result is the check's error.
typedef uint16_t (*EXPRCHECKPROC)(const char* reference, void* data);
enum : uint16_t {
    EXCB_VARIABLE = 0x01,
    EXCB_FIELD = 0x02,
    EXCB_AGGREGATE = 0x04,
};
// Installs the one host procedure for the references of the kinds in flags.
QX_EXPORT uint16_t EXPRSETCALLBACK(EXPRCHECKPROC proc, uint16_t flags, void* data);
QX_EXPORT uint16_t EXPRCLRCALLBACK(void);

}  // extern "C"
