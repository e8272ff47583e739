// The one way up for the parts below the interpreter (forms and data views,
// query and data exchange, editors, objects): the interpreter's services of
// statement parsing, evaluation, errors and traps, the output and input
// channels and open programs, and the few services of the shell those parts
// use. It is the only header of app/interp or app/shell that those parts
// include.
//
// Each operation is one row of QX_HOST_OPERATIONS (result, name, parameters,
// arguments): the row gives the port's member and a function of the same
// name in qx::host, so the parts call RAISEERROR, EVALSTRARG or OUTPUTTEXT
// as the interpreter's own code does. The shell fills every member at
// start-up (qx::shell::install_ports).
#pragma once
#include <cstdint>
#include <string>

#include "qx/acclist.h"
#include "qx/crunched.h"
#include "qx/dialg.h"
#include "qx/dlgctl.h"
#include "qxplat/dialogs.h"
#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/program.h"
#include "qx/query.h"
#include "qx/util_buffile.h"
#include "qx/variables.h"
#include "qx/wincontext.h"
#include "qxplat/error.h"
#include "qxplat/dialogs.h"
#include "qxplat/wintypes.h"

struct MESSAGEARGS;
struct MENUTREELIST;

// Error code words of raised errors.
enum : uint16_t {
    ERR_NUMBER = 0x01FF,      // message number 1 to 511; 0 for a bare control code
    ERR_QUIET = 0x0200,       // shown in the status line, or not to be shown as a box
    ERR_SILENT = 0x0400,      // no message box
    ERR_RUNLOOP = 0x0800,     // accepted only by run-loop traps
    ERR_REPORTED = 0x1000,    // already reported: the run goes on with the next line
    ERR_CONFIRMED = 0x2000,   // a program error whose box the user confirmed
    ERR_STOP = 0x4000,        // end the running program, no message
    ERR_KEEPCURSOR = 0x8000,  // no box; the record prompts' remembered cursor stays
};

// Blocks of a query report (report_block).
enum : uint16_t {
    RB_GROUP_HEADING = 0,  // BEFORE GROUP
    RB_GROUP_FOOTING = 1,  // AFTER GROUP
    RB_BEFORE_REPORT = 2,
    RB_AFTER_REPORT = 3,
    RB_BEFORE_ROW = 4,     // BEFORE SELECT
    RB_AFTER_ROW = 5,      // AFTER SELECT
    RB_PAGE_HEADING = 6,   // HEADING
    RB_PAGE_FOOTING = 7,   // FOOTING
};

// Masks of the traps.
enum : uint16_t {
    TRAP_RUNLOOP = 0x69FF,   // the run loop
    TRAP_STATEMENTS = 0x61FF,  // nested statement runs
    TRAP_CALLBACK = 0x41FF,  // library callbacks, modal routines, the main loop
};

// Flags of REPORTERROR.
enum : uint16_t {
    REPORT_PROGRAM = 0x0002,  // the error belongs to a running program
    REPORT_SHOW = 0x0004,     // show it
    REPORT_UNWIND = 0x0010,   // unwind the traps of a stop
};

// Kinds of GETPROGRAM.
enum : uint16_t {
    GP_NEW = 1,       // a new program; an empty untitled one is reused
    GP_PREVIOUS = 2,
    GP_NEXT = 3,
    GP_GIVEN = 4,
    GP_NEWFRESH = 5,  // a new program, never reusing an untitled one
    GP_NEWQUIET = 6,  // as GP_NEW, without the warning about open programs
};

// Load flags of PRGLOADFILE.
enum : uint16_t {
    PLF_NONEW = 0x01,       // do not look for NEW after the file name
    PLF_KEEP = 0x02,        // keep the current program current
    PLF_KEEPEDITOR = 0x04,  // do not close the editor for a protected file
    PLF_SERIES = 0x08,      // one of a series: GETPROGRAM kind 6
};

// Program statement flags of the run state.
enum : uint16_t {
    RF2_PROGEDIT = 0x02,
    RF2_EDITSAVE = 0x04,
    RF2_EDITOR = 0x08,
    RF2_RESTART = 0x10,
    RF2_CHAIN = 0x20,
};

// Mode bits of the message loop (low word of its argument).
enum : uint16_t {
    MLM_PROGRAM = 0x01,    // called from a program or a program's wait
    MLM_DELAY = 0x02,      // wait the display delay first
    MLM_KEYCODES = 0x04,   // codes 2 to 18 are returned while a program runs
    MLM_RETBREAK = 0x08,   // return 459 instead of raising 11
    MLM_RAWKEYS = 0x10,    // no scroll or navigation translation, Space does not pause
    MLM_BEEPNAV = 0x20,    // beep at navigation codes
    MLM_TAKEKEYS = 0x40,   // take keyboard messages while a program runs
};

// Wait-mask bits (high word), and the results.
enum : uint16_t {
    MLW_PAUSED = 0x0003,
    MLW_DELAY = 0x0004,
    MLW_MENU = 0x0010,  // a menu choice (shortcut keys are taken for it)
    MLW_CLICK = 0x0020,
    MLW_KEY = 0x0040,
    MLW_NAV = 0x0080,
    MLW_TIMER = 0x0100,
    MLW_LOCK = 0x0200,
    MLW_MSG2026 = 0x0400,
    MLW_ICON = 0x0800,
    MLW_AWAITED = 0x03F8,  // some event is awaited
    MLW_RETURNS = 0x0BF0,  // the loop returns on the awaited event
    MLR_MENUCHOICE = 16,
    MLR_ENDWAIT = 4096,
    KEY_BREAK = 459,
    KEY_OTHER_MESSAGE = 26,  // a key wait ended on another message, which waits
};

// Settings of the application object that the shell and the interpreter
// keep (app_setting, set_app_setting; the APT_ ones as texts).
enum : uint16_t {
    APS_PAGING = 1,       // the output-paging switch
    APS_FIELD_NAMES,      // field names shown in the data windows
    APS_OUTPUT_WINDOW,    // utility output goes to an output window
    APS_TABLE_GRID,       // grid lines in table views
    APS_SIZEABLE,         // the frame can be sized
    APS_NORMAL_CURSOR,    // 1 the normal cursor, 0 the busy cursor
    APS_DISPLAY_SPEED,    // 0 to 32
    APS_REQUEST_FONT,     // the request dialogs' fixed font
    APS_FUNCTION_KEYS,    // function keys are detected
    APS_LANGUAGE_HELP,    // the language-help switch
    APS_NEWLINE,          // a record copied as text ends with a line end
    APS_TOOL_TIPS,        // the tips window exists
    APS_DATA_VIEW_STYLE,  // 1 the data windows use the display font
    APS_FILE_MAX,         // the extended file-handling switch (SET FILE MAX)
    APS_FREE_MEMORY,      // read only
    APS_LAST_DOS_ERROR,   // read only
    APT_DISPLAY_FONT = 64,
    APT_ICON,             // the frame's icon file, empty for the standard one
    APT_DIRECTORY,        // the current drive and directory
    APT_TITLE,            // the application title
    APT_NETWORK_DIRECTORY,
};

// Message-box styles used across the program.
// Editor settings the shell writes.
enum : uint16_t {
    EDSET_TEXTMARGINS = 0,
    EDSET_PROGRAMCOLORS = 1,
    EDSET_EDITORTAB = 2,
};

enum : uint16_t {
    MBS_OKCANCEL = 33,
    MBS_YESNOCANCEL = 35,
    MBS_YESNO = 36,
    MBS_YESNOCANCEL_NO = 291,
    MBS_YESNO_NO = 292,
};

// Output kinds: where output and query results go (bits: 0x01 text file,
// 0x02 printer, 0x10 output window, 0x400 column, line and page counting;
// 0x1000 asks a query to append).
enum : uint16_t {
    OUT_SCREEN = 0,
    OUT_FILE = 1,
    OUT_DATABASE = 4,
    OUT_CROSSTAB = 32,
    OUT_CLIPBOARD = 0x208,
    OUT_PAGEDFILE = 0x401,
    OUT_PRINTER = 0xC02,
    OUT_WINDOW = 0x810,
    OUT_APPEND = 0x1000,
};

// Flags of OPENOUTPUTFILE.
enum : uint16_t {
    OOF_ASK = 0x01,     // ask before replacing an existing file (no program running)
    OOF_APPEND = 0x08,  // write at the end of an existing file
    OOF_NEW = 0x10,     // the file must not exist (43)
};

// Modes of INPUTLINE.
enum : uint16_t {
    IL_TEXT = 1,   // tabs expanded, control characters skipped, ^Z ends the input
    IL_COMMA = 2,  // a comma ends the field
    IL_CODED = 4,  // line codes of imported program text
};

namespace qx::host {

// The crunched-code readers, in the parts' vocabulary.
using qx::at_token;
using qx::kIndentCode;
using qx::kRefField;
using qx::kRefLateBound;
using qx::kRefObjectType;
using qx::kRefQualField;
using qx::kRefSize;
using qx::kRefVariable;
using qx::kTokenLead;
using qx::next_element;
using qx::reference_at;
using qx::token_at;

// A text value and the shared text buffer hold at most this many characters.
inline constexpr uint16_t kMaxText = 4000;

// The output and input channels as the parts below read them: a copy taken
// at the call, so read it again after writing.
struct ChannelState {
    BUFFILE* out;          // the current output file
    BUFFILE* in;           // the current input file
    qxplat::HWND window;   // the output window of kind 0x810
    uint16_t column;       // the column and line of counted output
    uint16_t line;
    uint16_t page_length;
    uint16_t width;        // the page width of counted output
    int16_t input_ended;   // the INPUT statement's end-of-input flag
    bool ansi_convert;     // the Ansiconv setting
};

// The default printer's character cell and line height with the print
// font, its resolution (dots per inch) and unprintable offsets, in device
// units; all 0 when no printer context can be made.
struct PrinterCell {
    int16_t char_width, line_height;
    int16_t dpi_x, dpi_y;
    int16_t offset_x, offset_y;
};

// The serial port's settings and state as the Comms object reaches them
// (pointers into the interpreter's serial state; the settings are read
// once before the first view).
struct CommsView {
    int32_t* slots;  // port (0 = COM1), baud, parity, stop bits, word length, direction, auto, wxmodem, crc, chop, crlf
    char* dial;      // at most 28 characters, OEM
    char* init;
    int16_t* in_threshold;
    int16_t* out_threshold;
    uint16_t* state;  // 0 closed, 1 open, 2 open with a modem connection
    int* cid;
    uint16_t* in_queue;  // the queue sizes of the next open
    uint16_t* out_queue;
};

// The printer object's view of the printing state.
struct PrinterNames {
    char device[64], driver[64], port[64];
};

// The rows: result, name, (parameters), (arguments).
#define QX_HOST_OPERATIONS(X)                                                                                 \
    /* ---- errors and traps ---- */                                                                        \
    X(uint16_t, REPORTERROR, (uint16_t flags, uint16_t code), (flags, code))                                  \
    /* runs body(arg) under a trap of the mask: 0, or the caught code (278: no trap left) */                  \
    X(uint16_t, run_trapped, (uint16_t mask, void (*body)(void*), void* arg), (mask, body, arg))               \
    X(uint16_t, CHECKUSERBREAK, (uint16_t flags), (flags))                                                     \
    /* ---- the statement at the program pointer ---- */                                                    \
    X(uint16_t, ATSTMTEND, (), ())                                                                            \
    X(uint16_t, TESTKEYWORD, (uint16_t token), (token))                                                       \
    X(void, EXPECTKEYWORD, (uint16_t token), (token))                                                         \
    X(int16_t, TESTCOMMA, (), ())                                                                             \
    X(uint16_t, EVALSTRARG, (uint16_t max), (max))                                                            \
    X(int16_t, EVALNUMARG, (uint16_t max), (max))                                                             \
    X(int16_t, EVALREQINT, (uint16_t max), (max))                                                             \
    X(const char*, EVALEXPR, (const char* code), (code))                                                      \
    X(const char*, EVALEXPRINPLACE, (const char* code), (code))                                               \
    X(int16_t, VALUEISTRUE, (const DMLVALUE* value), (value))                                                 \
    X(int16_t, CONDITIONTRUE, (const char* code), (code))                                                     \
    X(void, IMPLICITLET, (), ())                                                                              \
    X(void, ATTRIBUTEKEYWORD, (uint16_t token), (token))                                                      \
    X(uint16_t, FIELDTOVALUE, (DMLVALUE* value, FIELDREC* field, uint16_t copy), (value, field, copy))        \
    X(char*, FORMATNUMVALUE, (const DMLVALUE* value, uint16_t kind), (value, kind))                            \
    /* a value as text: dates and times in the session's date format */                                      \
    X(char*, FORMATVALUETEXT, (const DMLVALUE* value, uint16_t kind), (value, kind))                           \
    /* evaluates code in a scope of its own (the caller's value stack stays as it is): the value into out     \
       (texts in the evaluator's arena), the position after the expression */                               \
    X(const char*, evaluate_apart, (const char* code, DMLVALUE* out), (code, out))                            \
    /* after an evaluation nested in another, gives the value's stack entry back */                          \
    X(void, drop_nested_value, (), ())                                                                        \
    /* the stopping byte of the statement at p */                                                            \
    X(const char*, statement_end, (const char* p), (p))                                                       \
    /* n bytes of the evaluator's text space (null when it is exhausted) */                                  \
    X(char*, ALLOCSTRING, (uint16_t n), (n))                                                                  \
    /* converts a number to another numeric kind: 0, 20 or 38 */                                            \
    X(uint16_t, CONVERTVALUE, (DMLVALUE* value, uint16_t kind), (value, kind))                                \
    /* ---- evaluations for the query optimiser: 0 or the error; a text answer stays until the next call ---- */ \
    /* the crunched call of a built-in function standing at call (on its token) */                          \
    X(uint16_t, query_function_call, (const char* call, DMLVALUE* out), (call, out))                          \
    /* the call FN name(arguments) standing at call (on FN) */                                               \
    X(uint16_t, query_fn_call, (const char* call, DMLVALUE* out), (call, out))                                \
    /* the crunched expression at code; *end is left behind it */                                            \
    X(uint16_t, query_evaluate, (const char* code, const char** end, DMLVALUE* out), (code, end, out))        \
    /* CONTAINS: -1 when a line of the file matches the pattern as LIKE's left operand, else 0; errors to     \
       *error */                                                                                              \
    X(int16_t, match_pattern_file, (const char* file_name, const char* pattern, uint16_t length, uint16_t* error), \
      (file_name, pattern, length, error))                                                                    \
    /* a number written by the interpreter's formatter with a picture made current for the one call */      \
    X(const char*, query_format_number, (double value, const NUMFORMAT* picture), (value, picture))          \
    /* 0, or the error of a stack that runs short */                                                         \
    X(uint16_t, check_stack, (), ())                                                                          \
    /* the user's name as the program keeps it */                                                            \
    X(const char*, user_name, (), ())                                                                         \
    /* ---- variables: an array of n elements made for a variable (0 or the error); a text stored into an     \
       element (0: the variable itself when it is no array); the global variables */                        \
    X(uint16_t, alloc_array, (VARRECORD* variable, uint32_t n), (variable, n))                                \
    X(void, store_variable_text, (VARRECORD* variable, uint32_t element, const char* text, uint16_t length),   \
      (variable, element, text, length))                                                                      \
    /* a value stored into a variable or an element (1-based; 0 the variable itself); its display text */     \
    X(void, STOREVAR, (VARRECORD* variable, const DMLVALUE* value, uint32_t element), (variable, value, element)) \
    X(const char*, VARVALUETEXT, (const VARRECORD* variable, uint32_t element, uint16_t width, uint16_t decimals), \
      (variable, element, width, decimals))                                                                   \
    /* the value of a variable or an element (1-based; 0 the variable itself) as it is kept */                \
    X(void, VARVALUE, (const VARRECORD* variable, uint32_t element, DMLVALUE* value), (variable, element, value)) \
    X(LISTHEAD*, global_variable_list, (), ())                                                                \
    /* a form object's text run nested (mode 0 statements, 1 a crunched formula, 2 bound statements) */   \
    X(uint16_t, run_form_text, (const char* text, uint16_t length, uint16_t mode, char* buffer, uint32_t size,  \
                                const char** end),                                                            \
      (text, length, mode, buffer, size, end))                                                                \
    /* the language's event masks (kinds 1 enabled, 2 defined, 4 locked, 8 held): read one, set bits of some */ \
    X(uint16_t, GETEVENTMASK, (uint16_t kind), (kind))                                                        \
    X(uint16_t, SETEVENTMASKS, (uint16_t what, uint16_t bits, uint16_t on), (what, bits, on))                 \
    /* ---- the output and input channels ---- */                                                           \
    X(void, OUTPUTTEXT, (const char* text), (text))                                                           \
    X(void, OUTPUTCHAR, (char c), (c))                                                                        \
    X(void, OUTPUTCHARS, (const char* text, uint16_t n), (text, n))                                           \
    X(void, OUTPUTLINE, (const char* text), (text))                                                           \
    X(void, OUTPUTTEXTLINE, (const char* text, uint16_t n), (text, n))                                        \
    X(void, OUTPUTNEWLINES, (uint16_t n), (n))                                                                \
    X(void, OUTPUTSPACES, (uint16_t n), (n))                                                                  \
    X(void, OUTPUTFIELD, (const char* text, uint16_t n), (text, n))                                           \
    X(void, OUTPUTJUSTIFIED, (const char* text, uint16_t length, uint16_t width, uint16_t mode),              \
      (text, length, width, mode))                                                                            \
    X(void, OUTPUTALIGNED, (const char* text, uint16_t length, uint16_t width, uint16_t mode),                \
      (text, length, width, mode))                                                                            \
    X(void, OUTPUTATTRCODE, (uint16_t column_flags, uint8_t code, uint16_t field_flags),                      \
      (column_flags, code, field_flags))                                                                      \
    X(void, OUTPUTATTRIBUTE, (uint16_t code), (code))                                                         \
    X(uint16_t, OUTPUTDATE, (), ())                                                                           \
    X(void, OUTPUTTIME, (), ())                                                                               \
    X(void, OUTPUTLONG, (int32_t n), (n))                                                                     \
    X(void, OPENOUTPUTFILE, (const char* name, uint16_t flags), (name, flags))                                \
    X(void, CLOSEOUTPUTFILE, (), ())                                                                          \
    X(void, OPENINPUTFILE, (const char* name), (name))                                                        \
    X(void, CLOSEINPUTFILE, (), ())                                                                           \
    X(int16_t, INPUTLINE, (char* buffer, uint16_t maximum, uint16_t mode, uint16_t* line_flags),              \
      (buffer, maximum, mode, line_flags))                                                                    \
    /* the output channel lets go of a file it holds, back to its default output: false when the channel     \
       has moved on from it */                                                                               \
    X(bool, release_output_file, (BUFFILE* file), (file))                                                     \
    /* the output channel on the output window of that title (OEM; an open one is taken): 0 or 88 */        \
    X(uint16_t, open_output_window, (const char* title), (title))                                             \
    /* the message of a DOS error met opening a file */                                                      \
    X(uint16_t, open_error_message, (uint16_t dos_error), (dos_error))                                         \
    /* the report's own heading block */                                                                     \
    X(void, report_heading_block, (), ())                                                                      \
    /* a query report's block (RB_*; the group's for the group kinds): whether it is defined; run when asked */ \
    X(bool, report_block, (uint16_t kind, const REPGROUP* group, bool run), (kind, group, run))               \
    /* ---- open programs ---- */                                                                            \
    X(PROGRAMRECORD*, GETPROGRAM, (uint16_t kind, PROGRAMRECORD* program, uint8_t flags),                     \
      (kind, program, flags))                                                                                 \
    X(PROGRAMRECORD*, CLOSEPROGRAM, (PROGRAMRECORD* program), (program))                                      \
    X(void, RESETRUNSTATE, (uint8_t clear), (clear))                                                          \
    X(void, STMTRUN, (), ())                                                                                  \
    X(LISTHEAD*, program_list, (), ())                                                                        \
    X(PROGRAMLINE*, insert_program_line, (PROGRAMRECORD* program, PROGRAMLINE* after, const char* text,       \
                                          int32_t length),                                                    \
      (program, after, text, length))                                                                         \
    X(PROGRAMLINE*, first_program_line, (PROGRAMRECORD* program), (program))                                  \
    /* the SUB or FUNCTION line of a program named name, or null */                                          \
    X(PROGRAMLINE*, PROCEDURELINE, (PROGRAMRECORD* program, const char* name), (program, name))               \
    /* the program editor on a procedure, asking for its program file while no open one holds it */           \
    X(uint16_t, edit_procedure, (const char* name), (name))                                                    \
    X(void, clear_program_lines, (PROGRAMRECORD* program), (program))                                         \
    X(uint16_t, ensure_empty_last_line, (PROGRAMRECORD* program), (program))                                  \
    /* ---- files ---- */                                                                                    \
    /* waits letting messages through (hundredths of a second) */                                           \
    X(uint32_t, WAITCENTISECONDS, (uint16_t hundredths), (hundredths))                                          \
    /* writes a file's pending changes under a trap of its own: 0 or the error */                             \
    X(uint16_t, flush_file, (FILEOBJECT* file), (file))                                                       \
    /* prompts switched off by the program; DDE commands being executed */                                   \
    X(bool, prompts_suppressed, (), ())                                                                        \
    X(bool, dde_executing, (), ())                                                                             \
    /* the REQUEST statement at the program pointer: 0 when the user cancelled */                             \
    X(uint16_t, request_statement, (), ())                                                                     \
    /* reads a record by navigation code with retries: the record read, 0 when none */                       \
    X(uint16_t, read_record_retry, (FILEOBJECT* file, INDEXREC* index, uint16_t code, uint16_t retries),       \
      (file, index, code, retries))                                                                           \
    /* reads by navigation code (1 first, 2 last, 4 next, 8 previous) in the index through the file's \
       condition: 1 read, 0 none; raises */                                                                  \
    X(uint16_t, select_record, (FILEOBJECT* file, INDEXREC* index, uint16_t code), (file, index, code))       \
    /* a long operation lets CHECKUSERBREAK see the break key: the state to give back at its end */          \
    X(uint16_t, begin_long_operation, (), ())                                                                 \
    X(void, end_long_operation, (uint16_t saved), (saved))                                                     \
    /* whether the current record satisfies the file's condition (true without one) */                       \
    X(bool, record_passes_filter, (FILEOBJECT* file), (file))                                                 \
    /* a file's condition (crunched, empty without one) and putting one in place (empty: none) */            \
    X(void, get_file_filter, (FILEOBJECT* file, std::string* out), (file, out))                               \
    X(void, put_file_filter, (FILEOBJECT* file, const std::string& crunched), (file, crunched))               \
    /* DDE data notices to the conversations that advise on a file (256 or 512) */                           \
    X(uint16_t, DDEADVISEFILE, (FILEOBJECT* file, uint16_t mask), (file, mask))                               \
    /* ---- the shell ---- */                                                                                \
    /* a window's change (kind) reaches the windows and their titles; the titles again */                    \
    X(void, notify_window_change, (WINDOWCONTEXT* window, uint16_t kind), (window, kind))                     \
    X(void, set_window_titles, (), ())                                                                         \
    /* the password request (file name, flags 40 or 41, at most 10 characters): false when cancelled */       \
    X(bool, password_request, (const char* file_name, uint16_t flags, char* answer, uint16_t size),           \
      (file_name, flags, answer, size))                                                                        \
    /* a one-line text request titled by a string, preset with buffer's text (help context): true for OK */   \
    X(bool, text_request, (uint16_t title, char* buffer, uint16_t max_length, uint16_t help),                 \
      (title, buffer, max_length, help))                                                                     \
    /* the display group filter of the current file is pending, and removed */                             \
    X(void, begin_group_filter, (), ())                                                                        \
    X(void, end_group_filter, (), ())                                                                          \
    /* a button of the selection bar pressed (1) or released (0) */                                          \
    X(void, selection_button_state, (uint16_t n, uint16_t pressed), (n, pressed))                             \
    /* a quiet note in the status bar (string id) */                                                          \
    X(void, status_note, (uint16_t string_id), (string_id))                                                    \
    /* the status line's text: a string id or an OEM text */                                                 \
    X(void, SHOWSTATUSTEXT, (QXTEXT text), (text))                                                             \
    X(uint16_t, ERRORBOX, (const char* text, uint16_t number), (text, number))                                \
    X(uint16_t, MESSAGEBOX, (uintptr_t first, uintptr_t second, uint16_t style), (first, second, style))      \
    X(uint16_t, MESSAGELOOP, (uint32_t mode_and_mask), (mode_and_mask))                                       \
    X(void, clear_text_area, (), ())                                                                          \
    /* the current window moved by a selection code and shown (SELECTBYCODEERR: errors raised) */             \
    X(void, show_record_by_code, (uint16_t code), (code))                                                     \
    X(void, SETTEXTCARET, (WINDOWCONTEXT* context, int32_t row, uint16_t column), (context, row, column))     \
    X(uint32_t, GETFREEMEMORY, (), ())                                                                        \
    X(LISTNODE*, INSERTNAMENODE, (LISTHEAD* list, LISTNODE* after, const char* text, int16_t length),         \
      (list, after, text, length))                                                                            \
    /* the report host record handed to the query library */                                                \
    X(REPORTHOST*, report_host, (), ())                                                                        \
    /* asks "Replace existing NAME": true for OK */                                                          \
    X(bool, ask_replace, (const char* path), (path))                                                          \
    /* the data views: the current window's view (WCV_*), the field-names option, the icon bar's change */   \
    /* (kind), a new display font */                                                                         \
    X(void, set_view_mode, (uint16_t view), (view))                                                           \
    X(bool, field_names_shown, (), ())                                                                        \
    X(void, update_icon_bar_kind, (uint16_t kind), (kind))                                                    \
    X(qxplat::HFONT, make_display_font, (), ())                                                              \
    /* the shared font record handed to the outside libraries (the display font) */                      \
    X(const qxplat::LOGFONT*, display_font_record, (), ())                                                  \
    /* the cell editor: the insert mode (on: 1, 0, -1 toggles, 2 reads; the mode), the next key code while */ \
    /* the end code stays 0 (-1 when it was set; 459 when no key can come), a function key's command and */  \
    /* its defined text, the BREAK statement's mask */                                                        \
    X(bool, set_insert_mode, (int on), (on))                                                                  \
    X(int16_t, edit_key_wait, (const uint16_t* end_code), (end_code))                                        \
    X(int16_t, function_key, (uint16_t vk, char* text, uint16_t size), (vk, text, size))                      \
    X(uint16_t, break_mask, (), ())                                                                          \
    /* the editor window's text area, keys and menus */                                                      \
    X(void, editor_window_changed, (qxplat::HWND window), (window))                                            \
    X(void, REDRAWTEXTLINE, (TEXTCARET* caret, TEXTLINE* line), (caret, line))                                \
    /* the current window's current text line takes a text (a field edited in place) and is drawn again */    \
    X(void, put_text_line, (const char* text, uint16_t length), (text, length))                               \
    X(void, SHOWTEXTCARET, (TEXTCARET* caret), (caret))                                                       \
    X(void, HIDETEXTCARET, (TEXTCARET* caret), (caret))                                                       \
    X(void, MOVECARET, (TEXTCARET* caret, int32_t row, uint16_t column), (caret, row, column))                \
    X(int16_t, GETNEXTKEY, (), ())                                                                            \
    X(int16_t, KEYTOCOMMAND, (uint16_t vk), (vk))                                                             \
    X(const qxplat::MSG*, kept_message, (), ())                                                               \
    /* the procedure name of an icon-bar button's command (number of the icon-bar message): 0 none */      \
    X(uint16_t, icon_command_name, (uint16_t number, char* name), (number, name))                             \
    X(bool, insert_mode, (), ())                                                                              \
    X(uint16_t, BEEP, (), ())                                                                                 \
    X(void, text_cell, (int16_t* width, int16_t* height), (width, height))                                    \
    X(uint16_t, app_title, (char* out), (out))                                                                \
    X(void, set_editor_menu, (uint16_t text_mode), (text_mode))                                               \
    /* the shortcut table of the program (0) or text (1) editor's menu */                                   \
    X(qxplat::HACCEL, editor_shortcuts, (uint16_t text_mode), (text_mode))                                    \
    /* pixels a full-size editor leaves at the screen's bottom for the main window's bars */                   \
    X(int16_t, full_size_cut, (), ())                                                                          \
    X(void, SETEDITORSCROLLPOS, (), ())                                                                       \
    X(void, SHOWRULER, (int16_t n), (n))                                                                      \
    X(void, REDRAWRULER, (), ())                                                                              \
    /* the editors' dialogs, printing and settings: a dialog template run modally; a character to the    */ \
    /* printer's word-wrapping output and its wrap window (code 8); the output channel on the printer in a */ \
    /* new job (1; 3 double-spaced) or back (0); the page completed; the printer set-up dialog; an editor  */ \
    /* setting written (EDSET_*) */                                                                          \
    X(intptr_t, RUNDIALOG, (uint16_t id, qxplat::DLGPROC procedure, intptr_t parameter),                      \
      (id, procedure, parameter))                                                                            \
    X(void, PRINTERPUTCHAR, (uint8_t c), (c))                                                                 \
    X(void, set_print_wrap, (uint16_t start, uint16_t columns), (start, columns))                            \
    X(void, printer_output, (uint16_t on), (on))                                                              \
    X(void, FINISHPAGE, (), ())                                                                               \
    /* the user cancelled the print job (its cancel dialog served first) */                                  \
    X(bool, print_job_cancelled, (), ())                                                                      \
    /* the printer's character cell, resolution and unprintable offsets in device units */                   \
    X(void, printer_cell, (PrinterCell * out), (out))                                                         \
    /* the print job of a report laid out on a form: 1 begins it and gives its device context, 2 ends the */ \
    /* page drawn, 0 ends the job */                                                                         \
    X(qxplat::HDC, report_print_job, (uint16_t op), (op))                                                    \
    X(uint32_t, PRINTERSETUPDIALOG, (), ())                                                                   \
    /* the printer object: the current printer's names (read from WIN.INI first); a device-mode field 1 to */ \
    /* 10 read or set (its mask bit set): 0 or 88 without a device-mode record; a printer of WIN.INI's      */ \
    /* [devices] chosen (41 when the device is not listed); the margins tested (non-zero: they don't fit);  */ \
    /* the print font's setting text and its parse; the print position (line, column, lines per page,       */ \
    /* characters per line) and its change; the printable page in millimetres                              */ \
    X(void, printer_names, (PrinterNames * out), (out))                                                       \
    X(uint16_t, printer_field, (uint16_t n, int16_t* value, bool set), (n, value, set))                      \
    X(uint16_t, choose_printer, (const char* device, const char* driver, const char* port),                   \
      (device, driver, port))                                                                                 \
    X(int16_t, printer_metrics, (), ())                                                                       \
    X(void, printer_font_text, (char* out), (out))                                                            \
    X(void, set_printer_font, (const char* text), (text))                                                     \
    X(void, print_position, (int16_t * out), (out))                                                           \
    X(void, set_print_position, (int16_t line, int16_t column), (line, column))                              \
    X(void, printer_page_mm, (int16_t * width, int16_t* height), (width, height))                            \
    /* the serial port of the language: its state; opening (0 or the error) and closing it; the carrier;   */ \
    /* a text written (0, 415 or 126); the carrier awaited that many seconds (0 came, -1 not); a wait in    */ \
    /* hundredths of a second; a file sent (send 1) or received through the transfer (raises)               */ \
    X(CommsView, comms_view, (), ())                                                                          \
    X(uint16_t, comm_open, (), ())                                                                            \
    X(void, comm_close, (), ())                                                                               \
    X(uint16_t, comm_carrier, (), ())                                                                         \
    X(uint16_t, comm_write, (const char* text), (text))                                                       \
    X(int16_t, comm_wait_carrier, (int16_t seconds), (seconds))                                               \
    X(void, wait_centiseconds, (uint16_t n), (n))                                                             \
    X(void, comm_transfer, (const char* path, uint16_t send), (path, send))                                  \
    X(void, write_editor_setting, (uint16_t which), (which))                                                  \
    /* the command history: its cursor (GETLINETEXT's flags), its record, its maximum (written as Count),   */ \
    /* an entry deleted (the cursor moves to the one before it, or to the first) */                          \
    X(uint16_t, GETLINETEXT, (char* out, uint16_t how), (out, how))                                           \
    X(PROGRAMRECORD*, command_history, (), ())                                                                \
    X(uint16_t, command_history_limit, (), ())                                                                \
    X(void, set_command_history_limit, (uint16_t n), (n))                                                     \
    X(void, delete_command_history_line, (PROGRAMLINE* line), (line))                                         \
    /* ---- object events ---- */                                                                           \
    /* a fresh argument block for an event call; an argument (by_reference: the variable written back when   \
       the procedure ends, else null); the block dropped when the call does not happen */                    \
    X(void, new_argument_block, (), ())                                                                       \
    X(void, add_event_argument, (const DMLVALUE* value, VARRECORD* by_reference), (value, by_reference))     \
    X(void, drop_argument_block, (), ())                                                                      \
    /* runs the SUB by name with the current argument block (mask 0: the dispatch mask in force); raises */  \
    X(void, run_event_procedure, (const char* name, uint16_t mask), (name, mask))                             \
    /* a variable outside every list holding the value (a by-reference argument); freed with its text */     \
    X(VARRECORD*, temp_variable, (const DMLVALUE* value), (value))                                            \
    X(void, free_temp_variable, (VARRECORD* variable), (variable))                                           \
    /* queues an event of a class (7 to 10) now: its 18 data bytes, null when nothing was queued; 288 raised \
       when the class is full */                                                                             \
    X(uint8_t*, queue_event, (uint16_t event_class), (event_class))                                           \
    /* runs a queued OnMessageQueue of a posted message block (the object model's run_queued is called     \
       back with queued), finishing and freeing the block */                                                 \
    X(void, run_message_event, (qxplat::HGLOBAL block, MESSAGEARGS* args, void* queued), (block, args, queued)) \
    /* ---- the form event loop ---- */                                                                     \
    /* runs the pending language events: 0 none ran, 1 one ran, -1 a menu event asked to stop */           \
    X(int16_t, POLLEVENTS, (), ())                                                                            \
    /* menu-command events allowed while the loop runs: 1 when this call allowed them */                    \
    X(uint16_t, ENABLEMENUEVENTS, (), ())                                                                     \
    X(void, DISABLEMENUEVENTS, (), ())                                                                        \
    /* the main loop's pre-processing (modeless dialogs, accelerators): true when the message is left to     \
       the caller, false when it was used up */                                                             \
    X(bool, loop_pretranslate, (qxplat::MSG * message), (message))                                            \
    /* the main loop's own handling of a message that a modal loop of a program passes on (its keys were   \
       offered to the application object's key events by that loop) */                                     \
    X(void, loop_dispatch, (qxplat::MSG * message), (message))                                                \
    /* headless runs: the next line of standard input typed as keys; false when there is none */           \
    X(bool, type_input_line, (), ())                                                                          \
    /* true when the frame was in help mode, which it then leaves (the application's cursor back) */        \
    X(bool, leave_help_mode, (), ())                                                                          \
    /* ---- the application object's view of the shell ---- */                                              \
    /* the frame's title: a program's caption (empty: the standard title) */                                \
    X(void, set_frame_title, (const char* text), (text))                                                      \
    /* the status bar and the selection bar shown (1) or hidden (0): 0 or the error */                       \
    X(uint16_t, show_status_bar, (uint16_t on), (on))                                                         \
    X(uint16_t, show_selection_bar, (uint16_t on), (on))                                                      \
    X(bool, status_bar_shown, (), ())                                                                         \
    X(bool, selection_bar_shown, (), ())                                                                      \
    /* the main icon bar shown (1) or hidden (0): 0 or 146 when it cannot be made */                          \
    X(uint16_t, show_icon_bar, (uint16_t on), (on))                                                           \
    X(bool, icon_bar_shown, (), ())                                                                           \
    /* the files open at once and the task's handles, adjusted to what the system grants */                   \
    X(void, set_file_limits, (uint16_t open, uint16_t total), (open, total))                                  \
    /* the current window's window made the active one (the frame outside the multiple-window mode) */      \
    X(void, activate_current_window, (), ())                                                                  \
    /* the frame's tracking sizes: smallest width and height, largest (-1 while none is set) */              \
    X(void, frame_tracking, (int16_t* sizes), (sizes))                                                        \
    /* a system information item (GETSYSTEMINFO) */                                                         \
    X(int16_t, system_item, (int16_t item), (item))                                                           \
    /* an application setting (APS_*, APT_*): its value, or its text; set: 0 or the error */                 \
    X(int32_t, app_setting, (uint16_t which), (which))                                                        \
    X(uint16_t, set_app_setting, (uint16_t which, int32_t value), (which, value))                             \
    X(void, app_setting_text, (uint16_t which, std::string* out), (which, out))                               \
    X(uint16_t, set_app_setting_text, (uint16_t which, const char* text), (which, text))                      \
    /* the selection bar's buttons enabled again for the state now (ENABLESELECTIONBUTTONS(-1, 0)) */       \
    X(void, redraw_selection_buttons, (), ())                                                                 \
    /* the macro recorder: a number into a template slot, the template's statement recorded */               \
    X(void, MACWORD, (uint16_t value, uint8_t slot), (value, slot))                                           \
    X(void, MACSTAT, (uint16_t n), (n))                                                                       \
    /* a text into a template slot; a property assignment (object path . property = value): 0 or 41 */        \
    X(void, MACTEXT, (const char* text, uint8_t slot), (text, slot))                                          \
    X(uint16_t, MACPROPSET, (const char* path, uintptr_t property, const DMLVALUE* value),                    \
      (path, property, value))                                                                                \
    /* the debugger: a procedure's line shown highlighted in the program editor (0, 1 not found) */          \
    X(uint16_t, SHOWPROCEDURESOURCE, (const char* name), (name))                                              \
    /* writes the settings key of a property (its name's string id): 0, 98 none, 65 the write failed */       \
    X(uint16_t, save_property_setting, (uint16_t name_id), (name_id))                                         \
    /* the recorder: recording, its action source (read, set with detail 0), a method call's arguments */    \
    X(bool, macro_recording, (), ())                                                                          \
    X(uint8_t, recorder_source, (), ())                                                                       \
    X(void, set_recorder_source, (uint8_t source), (source))                                                  \
    X(uint16_t, MACADDARG, (const DMLVALUE* value), (value))                                                  \
    X(uint16_t, MACMETHODCALL, (uintptr_t object, uintptr_t method), (object, method))                        \
    /* the program writer of the recorder: recording into a new program of the file, stopped; lines lost;    \
       a text as the inside of a literal; SET v = c.Add; DIM; a remark, an insertion point and an indent */   \
    X(PROGRAMRECORD*, MACSTARTPROGRAM, (const char* file, uint16_t kind, const void* copy, uint16_t flags),      \
      (file, kind, copy, flags))                                                                              \
    X(void, MACSTOP, (PROGRAMRECORD* program), (program))                                                     \
    X(uint16_t, MACLOSTLINES, (), ())                                                                         \
    X(uint16_t, MACSTRINGLITERAL, (uint16_t length, uint16_t room, const char* text, char* output),           \
      (length, room, text, output))                                                                           \
    X(uint16_t, MACADDOBJECT, (const char* variable, const char* collection, const char* name,                \
                               const char* class_name),                                                       \
      (variable, collection, name, class_name))                                                               \
    X(uint16_t, MACDIMOBJECT, (const char* name, const char* class_name), (name, class_name))                 \
    X(void, MACREMARK, (const char* text, uint8_t flags), (text, flags))                                      \
    /* the recorder: the current directory remembered (0) or recorded when it changed (1) */               \
    X(void, MACRECDIRECTORY, (uint16_t record), (record))                                                     \
    X(void, MACSETINSERTPOS, (uint16_t n), (n))                                                               \
    X(void, MACSETINDENT, (uint16_t level), (level))                                                          \
    /* inline remarks of recorded statements switched (the previous state) */                                \
    X(uint8_t, set_recorder_remarks, (uint8_t on), (on))                                                      \
    /* texts of form objects: "~" made a double quote, and back */                                           \
    X(void, TILDETOQUOTE, (char* destination, const char* source), (destination, source))                     \
    X(void, QUOTETOTILDE, (char* destination, const char* source), (destination, source))                     \
    /* an expression text checked (allowed kinds, flags): 0 or the error */                                  \
    X(uint16_t, CHECKEXPRTEXT, (const char* text, uint16_t allowed_kinds, uint16_t flags),                    \
      (text, allowed_kinds, flags))                                                                           \
    /* a built-in menu command carried out as the frame does */                                              \
    X(uint16_t, menu_command, (uint16_t id), (id))                                                            \
    /* the debugger's window is open */                                                                      \
    X(bool, debugger_open, (), ())                                                                            \
    /* writes every key of the full save: 0 or 65 */                                                         \
    X(uint16_t, save_all_settings, (), ())                                                                    \
    /* the frame asked to close as by its system menu */                                                     \
    X(void, close_frame, (), ())                                                                              \
    /* the program editor's options (Insert Returns, Save as Text) written to their settings */               \
    X(void, save_program_options, (), ())                                                                     \
    /* a file joins a recent-files list (1 texts, 2 programs) and its menu */                                  \
    X(uint16_t, ADDMRUFILE, (const char* name, uint16_t kind, uint16_t list), (name, kind, list))              \
    /* a file leaves a recent-files list and its menu */                                                     \
    X(uint16_t, REMOVEMRUFILE, (const char* name, uint16_t list), (name, list))                               \
    /* entry k (0 to 3) of a recent-files list, null when empty */                                           \
    X(const char*, recent_file_name, (uint16_t list, uint16_t k), (list, k))                                  \
    /* a chosen recent file checked (its folder made current; a missing one leaves the list): 0 or 12, 14 */ \
    X(uint16_t, OPENMRUFILE, (const char* entry, char* name_out, uint16_t list, uint16_t sql),                 \
      (entry, name_out, list, sql))                                                                           \
    /* the debugging settings (0 the debug switch, 1 the statement delay, 2 the debug window shown, 3 the   \
       SQL debug level): read, and set (0 or the error) */                                                   \
    X(int32_t, debug_setting, (uint16_t which), (which))                                                     \
    X(uint16_t, set_debug_setting, (uint16_t which, int32_t value), (which, value))                          \
    /* the program's help: texts 0 the help file, 1 the topic; numbers 0 the context, 1 the frame's          \
       help-button mode; read, and set (0 or the error) */                                                    \
    X(const char*, help_text, (uint16_t which), (which))                                                      \
    X(uint16_t, set_help_text, (uint16_t which, const char* text), (which, text))                             \
    X(int32_t, help_number, (uint16_t which), (which))                                                        \
    X(uint16_t, set_help_number, (uint16_t which, int32_t value), (which, value))                             \
    /* the clipboard's DDE link pasted into a field as its calculation: 0, or 1 when pasted */               \
    X(uint16_t, paste_link_field, (FIELDREC* field), (field))                                                 \
    /* the generic request (a file-name request for kind 0 with a default extension): 1 confirmed */         \
    X(uint16_t, AUTODIALOGBOX, (QXTEXT first, QXTEXT second, char* buffer, uint16_t max_length,               \
                                const char* extension, uint32_t flags, uint16_t kind),                       \
      (first, second, buffer, max_length, extension, flags, kind))                                           \
    /* the open mode (set first unless set is negative) and the New Window answer of the last request */     \
    X(uint16_t, request_open_mode, (int32_t set, uint16_t* new_window), (set, new_window))                   \
    /* a list box filled with names of a file (kinds of the shell's name lists) */                           \
    X(uint16_t, FILLNAMELIST, (FILEOBJECT * file, const char* path, qxplat::HWND list, uint16_t kind),        \
      (file, path, list, kind))                                                                              \
    /* a field's line of the File Definition list */                                                         \
    X(uint16_t, FORMATFIELDLINE, (FIELDREC * field, char* out), (field, out))                                \
    /* a new data window made current (0 or the error) */                                                    \
    X(uint16_t, new_data_window, (qxplat::HWND * out), (out))                                                \
    /* the current window shown again after its files changed */                                             \
    X(void, redisplay_current, (uint16_t code), (code))                                                      \
    /* the frame's free client area (client coordinates) */                                               \
    X(void, frame_client_rect, (qxplat::RECT * rect), (rect))                                                \
    /* a menu selection shown in the status bar as WM_MENUSELECT would */                                    \
    X(void, status_menu_select, (uint16_t item, uint16_t flags), (item, flags))                              \
    /* the save question of a changed record (ASKSAVECHANGES) and the condition dialog of a file's group    \
       filter (ASKCONDITION: 1 confirmed) */                                                                \
    X(uint16_t, ask_save_changes, (uint16_t kind), (kind))                                                   \
    /* the shell leaves its busy state and flags the menu interrupt (a cell edit begins) */                 \
    X(void, end_busy_for_edit, (), ())                                                                        \
    X(uint16_t, ask_condition, (FILEOBJECT * file, uint16_t title), (file, title))                           \
    X(void, NOMEMORYBOX, (), ())                                                                             \
    /* a database file's opening recorded for the macro recorder; the current window's image display closed */ \
    X(void, record_file_open, (const char* name, uint16_t mode, uint16_t new_window), (name, mode, new_window)) \
    /* a form's opening recorded for the macro recorder (mode as for a file, 8 the plain OPEN FORM) */     \
    X(void, record_form_open, (const char* name, uint16_t mode), (name, mode))                              \
    /* the statements of a form's object, run by the user, recorded as a command line */                    \
    X(void, record_statement_text, (const char* text), (text))                                               \
    /* a view field's layout change (its six bytes kept before) and the file's field order (the old list,  \
       null none) recorded for the macro recorder */                                                        \
    X(void, record_field_layout, (const uint8_t* old_layout, FIELDREC* field, uint16_t flags),                \
      (old_layout, field, flags))                                                                            \
    X(void, record_field_selection, (FILEOBJECT * file, const char* old_list), (file, old_list))             \
    X(void, close_image_display, (), ())                                                                     \
    /* ---- program-built dialogs (app/interp/dialogstmt.h) ---- */                                          \
    X(uint16_t, make_user_dialog,                                                                             \
      (const char* name, int16_t x, int16_t y, int16_t width, int16_t height, const char* caption,            \
       uint16_t point_size, const char* font, int32_t help, DIALGRECORD** out),                               \
      (name, x, y, width, height, caption, point_size, font, help, out))                                      \
    X(DIALGRECORD*, find_user_dialog, (const char* name), (name))                                             \
    X(uint16_t, free_user_dialog, (DIALGRECORD* dialog), (dialog))                                            \
    X(uint16_t, run_user_dialog, (DIALGRECORD* dialog, uint16_t* value), (dialog, value))                     \
    X(DIALGRECORD*, active_user_dialog, (), ())                                                               \
    X(uint16_t, dialog_binding,                                                                               \
      (const char* text, uint16_t wanted, uint16_t* flags, char* out, uint16_t size, int32_t* integer,        \
       double* real),                                                                                         \
      (text, wanted, flags, out, size, integer, real))                                                        \
    /* ---- menu bars of the object model (bar: the shell's menu-bar record) ---- */                         \
    /* a new empty bar for the current set (set 1 while the built-in set is current); null: no memory */    \
    X(void*, new_menu_bar, (), ())                                                                            \
    X(void*, menu_bar_of_set, (uint16_t set), (set))                                                          \
    X(qxplat::HMENU, menu_of_bar, (void* bar), (bar))                                                         \
    /* the cell of the bar that holds its object's handle */                                                 \
    X(uint32_t*, menu_bar_object, (void* bar), (bar))                                                         \
    X(uint16_t, current_menu_set, (), ())                                                                     \
    /* an item's procedure and help text (null: kept) */                                                     \
    X(void, set_menu_item, (void* bar, uint16_t id, const char* command, const char* status),                 \
      (bar, id, command, status))                                                                             \
    /* an item's shortcut (null or empty: none): 0, or 28 for a text that is no shortcut */                   \
    X(uint16_t, set_menu_shortcut, (void* bar, uint16_t id, const char* text), (bar, id, text))               \
    X(bool, menu_shortcut_text, (void* bar, uint16_t id, char* out, uint16_t size), (bar, id, out, size))     \
    /* the bar becomes the program's bar in use (set 1) */                                                   \
    X(void, use_menu_bar, (void* bar), (bar))                                                                 \
    /* the bar (null: the program's bar in use) becomes the built-in set's and is shown */                   \
    X(void, make_builtin_menu_bar, (void* bar), (bar))                                                        \
    /* the bar leaves every set and is freed, its object destroyed */                                        \
    X(void, free_menu_bar, (void* bar), (bar))                                                                \
    X(void, redraw_frame_menu, (), ())                                                                        \
    /* the one-item placeholder bar shown (true), or marked to go at the next change (false) */             \
    X(void, show_placeholder_menu, (bool on), (on))                                                           \
    X(bool, placeholder_menu_shown, (), ())                                                                   \
    /* the current set's bar loaded again from its definition and shown: 0 or the error */                   \
    X(uint16_t, rebuild_menu_bar, (), ())                                                                     \
    /* ---- data windows for the window objects ---- */                                                       \
    /* the defaults of new data windows: left, top, width, height (0x8000: the system's choice); their     \
       flags (1 minimised, 2 maximised, 4 hidden) */                                                          \
    X(int16_t*, window_defaults, (), ())                                                                      \
    X(uint16_t*, new_window_flags, (), ())                                                                    \
    /* a new data window named name (null: none), titles of all data windows renewed: 0 or the error */     \
    X(uint16_t, new_named_data_window, (const char* name, qxplat::HWND* out), (name, out))                   \
    /* the current window context's window (null: none) */                                                   \
    X(qxplat::HWND, current_data_window, (), ())                                                              \
    /* a procedure run with a window's context current (an error of it raised): its result */              \
    X(uint16_t, with_window_context, (WINDOWCONTEXT * context, uint16_t(*procedure)(void*), void* argument),   \
      (context, procedure, argument))                                                                         \
    /* a window context made the current one without activating its window */                                \
    X(void, make_window_current, (WINDOWCONTEXT * context), (context))                                        \
    /* a new output window registered under name (forced, empty title; null: none); an output window made \
       the current one and the output's destination */                                                        \
    X(qxplat::HWND, new_output_window, (const char* name), (name))                                           \
    X(void, select_output_window, (qxplat::HWND window), (window))                                            \
    /* ---- icon-bar records (USERICONBAR, USERICONITEM) for the icon-bar objects ---- */                     \
    X(void*, new_icon_bar, (), ())                                                                            \
    X(void*, icon_bar_of_set, (uint16_t set), (set))                                                          \
    X(uint16_t, current_icon_set, (), ())                                                                     \
    X(void, use_icon_bar, (void* bar), (bar))                                                                 \
    X(void, make_native_icon_bar, (void* bar), (bar))                                                         \
    X(void, free_icon_bar, (void* bar), (bar))                                                                \
    X(uint16_t, insert_icon_item, (void* bar, void* before, uint16_t order, void** out),                      \
      (bar, before, order, out))                                                                              \
    X(void, remove_icon_item, (void* bar, void* item), (bar, item))                                           \
    X(uint16_t, set_icon_item_text, (void* item, uint16_t which, const char* text), (item, which, text))      \
    X(void, show_current_icon_bar, (), ())                                                                    \
    /* set 1 stops being the current icon-bar set (set 0's bar shown) and its bar is freed */                 \
    X(void, leave_program_icon_bar, (), ())                                                                   \
    /* the current set's icon bar freed, loaded again from its definition and shown: 0 or the error */       \
    X(uint16_t, reload_icon_bar, (), ())                                                                      \
    /* the icon made from a bitmap file (null: none) */                                                       \
    X(qxplat::HICON, icon_from_bitmap, (const char* file), (file))                                            \
    /* a field or variable reference at the program pointer, its subscripts evaluated (element 0: none) */   \
    X(uint16_t, PARSEVARREF, (FIELDREC * *field, VARRECORD * *variable, uint32_t * element),                  \
      (field, variable, element))                                                                             \
    /* ---- the menu and icon-bar editors (kind 1 menu, 0 icon bar) ---- */                                   \
    /* a tree to edit: choice null a new tree, "" the current bar, ":" the built-in one, "*" a program the   \
       user picks; 1 with the tree, the menu's speed keys, the program state (0 only what a save writes, 1   \
       other code too, 2 and the start program) and the program's full name */                               \
    X(uint16_t, menu_editor_load,                                                                             \
      (uint16_t kind, const char* choice, MENUTREELIST** tree, ACCLIST** keys, uint16_t* state, char* name),  \
      (kind, choice, tree, keys, state, name))                                                                \
    /* a tree saved as a program (name: the file, empty asks; "*" with ask the start program) or, name "*"  \
       without ask, made the current bar: 1 with the name written; *ask set when the user cancelled,         \
       *reported when the error was shown */                                                                  \
    X(uint16_t, menu_editor_save,                                                                             \
      (uint16_t kind, const MENUTREELIST* tree, const ACCLIST* keys, char* name, uint16_t* ask, uint16_t state, \
       uint16_t* reported),                                                                                   \
      (kind, tree, keys, name, ask, state, reported))                                                         \
    /* the editor of a kind was destroyed */                                                                  \
    X(void, menu_editor_gone, (uint16_t kind), (kind))                                                        \
    /* an icon-bar button measured and drawn in the editor (state 0 up, 1 pressed, 2 unavailable) */         \
    X(void, icon_button_size, (uint16_t flags, uint16_t command, uint16_t layout, int16_t* width,            \
                               int16_t* height),                                                              \
      (flags, command, layout, width, height))                                                                \
    X(void, draw_icon_button,                                                                                 \
      (uint16_t flags, const char* bitmap, uint16_t state, qxplat::HDC dc, const qxplat::RECT* rect),         \
      (flags, bitmap, state, dc, rect))                                                                       \
    X(void, show_about_box, (), ())                                                                           \
    /* the properties dialog's helpers: procedure names into a combo box (icons: those with a bitmap), a     \
       procedure name's check (0 refused, shown), a command's texts and number, a bitmap file chosen */       \
    X(uint16_t, fill_procedure_list, (qxplat::HWND combo, uint16_t icons), (combo, icons))                    \
    X(uint16_t, check_procedure_name, (const char* name), (name))                                             \
    X(uint16_t, show_command_info,                                                                            \
      (uint16_t icon, const char* command, qxplat::HWND text, qxplat::HWND status, qxplat::HWND number),       \
      (icon, command, text, status, number))                                                                  \
    X(uint16_t, pick_bitmap_file, (char* name), (name))

struct HostPort {
#define QX_HOST_MEMBER(result, name, params, args) result(*name) params;
    QX_HOST_OPERATIONS(QX_HOST_MEMBER)
#undef QX_HOST_MEMBER
    // Raises code with an insert text (null: none); does not return.
    void (*raise)(const char* text, uint16_t code);

    // The interpreter's state the parts read and move.
    const char** program_pointer;  // the next crunched byte of the statement being run
    char* text_buffer;             // the shared text buffer (EVALSTRARG's result)
    DMLVALUE** value_top;          // the value stack's top entry after an evaluation
    uint16_t* output_kind;         // OUT_*
    NUMFORMAT** number_format;     // the format output uses
    NUMFORMAT* program_number_format;  // the program's own (NUMBASE)
    uint16_t* program_running;     // a program runs
    PROGRAMRECORD** current_program;  // the current program
    PROGRAMLINE** current_line;       // its current line
    uint16_t* chain_flags;         // RF2_*
    uint16_t* err_number;          // the program's ERR number
    uint8_t* report_mask;          // SET ERROR REQUEST: 64 bytes, a set bit keeps the box away
    uint8_t* program_mask;         // SET ERROR: 64 bytes, a set bit lets the program go on
    ChannelState (*channels)();    // the channels as they are now
    const DATEFORMAT* (*date_format)();  // the program's current date format
    const NUMSEPS* (*separators)();      // the session's decimal and thousands separators
    const DATENAMES* (*date_names)();    // the session's month and day names
    const int16_t* text_margins;   // the text editor's margins: left, right, top, bottom
};

extern HostPort g_port;

#define QX_HOST_CALL(result, name, params, args) \
    inline result name params { return g_port.name args; }
QX_HOST_OPERATIONS(QX_HOST_CALL)
#undef QX_HOST_CALL

[[noreturn]] inline void RAISEERRORTEXT(const char* text, uint16_t code) {
    g_port.raise(text, code);
    throw qxplat::QxError(code);  // not reached: the interpreter's raise unwinds
}
[[noreturn]] inline void RAISEERROR(uint16_t code) { RAISEERRORTEXT(nullptr, code); }

inline const char*& program_pointer() { return *g_port.program_pointer; }
inline char* shared_text() { return g_port.text_buffer; }
inline DMLVALUE* value_top() { return *g_port.value_top; }
inline uint16_t& output_kind() { return *g_port.output_kind; }
inline bool program_running() { return *g_port.program_running != 0; }
inline PROGRAMRECORD*& current_program() { return *g_port.current_program; }
inline PROGRAMLINE*& current_line() { return *g_port.current_line; }

// Runs body under a trap of the mask: 0 when it returns, else the caught code.
template <typename F>
uint16_t catch_errors(uint16_t mask, F&& body) {
    return g_port.run_trapped(mask, [](void* f) { (*static_cast<F*>(f))(); }, &body);
}

}  // namespace qx::host
