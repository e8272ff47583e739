// The interpreter's entry points for the rest of the main program (its
// face: the shell includes no other header of it but its port): the run
// loop, errors and error traps, the run state, open programs, the program
// loader's read path and starting a program; the top level the shell
// drives (toplevel.h, whole); and what the shell uses of the channels, the
// settings, files and records, events and menu commands, procedures and the
// command history, the statement recorder, bar programs, function keys, the
// run-time context, serial transfers, the debugger and the ports.
//
// Errors are raised by number and unwind (as qxplat::QxError) to the
// innermost error trap that accepts them. A trap is an ErrorTrap object on
// the stack of the code that pushed it; see ErrorTrap below.
#pragma once
#include <cstdint>
#include <new>
#include <string>

#include "qx/dmlvalue.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/msgnum.h"
#include "qx/namedfile.h"
#include "qx/program.h"
#include "qx/util_buffile.h"
#include "interp/fastpaths.h"
#include "interp/toplevel.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "interp/linebuffer.h"
#include "qxplat/error.h"
#include "qxplat/wintypes.h"

extern "C" {

// Modes of RUNSTATEMENTS.
enum : uint8_t {
    RUN_CRUNCH = 1,    // crunch and run the text at the program pointer
    RUN_CONTINUE = 2,  // go on with the line after the current one
};

// The run loop (RUNSTATEMENTS never returns a value the callers use).
void RUNSTATEMENTS(uint8_t mode);
// The run loop's decision on a caught error: 1 resume at the program pointer,
// 2 go on with the next line; otherwise it raises again.
uint8_t RUNERRORRECOVER(uint16_t code);
// Tidies up after a run the top level started and posts 1129 to the frame.
void ENDPROGRAMRUN(uint8_t restore_window);
// Remembers where the program stopped and raises code.
[[noreturn]] void STOPPROGRAM(uint16_t code);

[[noreturn]] void RAISEERROR(uint16_t code);
// text: the insert text of the message (kept when an earlier raise attached one), or null.
[[noreturn]] void RAISEERRORTEXT(const char* text, uint16_t code);
// Raises code with the catalogue name of a keyword as its text.
[[noreturn]] void RAISEKEYWORDERROR(uint16_t token, uint16_t code);
// Raises a file-engine error with the engine's error text.
[[noreturn]] void RAISEFILEERROR(uint16_t code);
// 153 when dos_result is -1, else 65.
[[noreturn]] void RAISEWRITEERROR(int32_t dos_result);
// Shows a caught error and sets the program's error state; returns the code
// as the report changed it.
uint16_t REPORTERROR(uint16_t flags, uint16_t code);
// The break-key check of long operations: 0 or 11 (flag 0x1000 raises 11).
uint16_t CHECKUSERBREAK(uint16_t flags);

// Start of a program run and its end (the least of what flow control does).
void BEGINPROGRAMRUN(void);
void RESETRUNSTATE(uint8_t clear);

// Open programs.
uint16_t INITPROGRAMS(void);
// The program of a kind (GP_*); raises 212 and 88.
PROGRAMRECORD* GETPROGRAM(uint16_t kind, PROGRAMRECORD* program, uint8_t flags);
// The open program whose file has that full name, or null.
PROGRAMRECORD* FINDOPENPROGRAM(const char* name);
// Closes a program (the last one is kept, emptied and untitled); the current
// program afterwards.
PROGRAMRECORD* CLOSEPROGRAM(PROGRAMRECORD* program);


// The RUN statement (RUN, or RUN with a program name at the program pointer):
// posts the run request to the frame and stops the running code.
void STMTRUN(void);
// Starts the current program from its first line (the frame's run request).
void RUNPROGRAM(void);

// The evaluator's set-up at start (the value stack, the text arena): 0 or 88.
uint16_t INITEVALUATOR(void);

// ---- Output and input channels ----
void OUTPUTCHAR(char c);
// A terminated text.
void OUTPUTTEXT(const char* text);
// Channel control; errors are raised.
void RESETOUTPUTCHANNEL(void);
void OPENINPUTFILE(const char* name);
void CLOSEINPUTFILE(void);

// ---- Files and records ----
// Makes an index (null: the storage order) current for the current window's
// file: a table is first positioned at the current record, the window is
// told of the index change and shows its current record again. Raises 44
// without a current file.
void SETCURRENTINDEX(INDEXREC* index);
// Selection by condition. Modes: 1 first, 2 last, 4 next, 8 previous, with
// 0x10 counting as first, 0x4000 no progress counting, lock bits 0x100/0x200.
// 1 when a record that satisfies the file's condition was read, else 0.
uint16_t READRECORDRETRY(FILEOBJECT* file, const KEYIMAGE* key, uint16_t mode, uint16_t option);
// Deletes the records of a file that pass its filter (all of them at once
// when it has none).
uint16_t DELETEFILERECORDS(FILEOBJECT* file);
// Records as text. The text of the current record's shown fields: mode 0
// keeps it (g_record_text); other modes put it on the clipboard with a link
// to the record (99: to the file's selection).
uint16_t RECORDTOTEXT(FILEOBJECT* file, uint16_t mode);
// Pastes the clipboard's lines as new records of the current file: the count.
uint16_t TEXTTORECORDS(void);
// A field's current value (element selected by the field's element number).
uint16_t FIELDTOVALUE(DMLVALUE* value, FIELDREC* field, uint16_t copy);
// Writes a file's pending changes; the first error is raised.
uint16_t FLUSHFILE(FILEOBJECT* file);
// Closes the forms and files of every window (ask: offer to save changes).
void CLOSEALLWINDOWS(uint16_t ask);
// Sends the data notices of the DDE links of this kind (0x0100 selection,
// 0x0200 record) on the file: 0 or the break code.
uint16_t DDEADVISEFILE(FILEOBJECT* file, uint16_t mask);

// ---- Events and menu commands ----
// Class bits (a class's bit is 1 shifted left by its number, EVC_*).
enum : uint16_t {
    EVB_KEY = 0x0001,
    EVB_MOUSE = 0x0002,
    EVB_TIMEVAL = 0x0004,
    EVB_DDEREQ = 0x0008,
    EVB_PANEL = 0x0010,
    EVB_FORM = 0x0020,
    EVB_STATUS = 0x0040,
    EVB_OBJECTS = 0x0780,
    EVB_MENU = 0x0800,
    EVB_ALL = 0x0FFF,
    EVB_NOPROGRAM = 0x0F80,  // what stays allowed without a program: object events and menu commands
};
void RESETEVENTS(uint16_t allowed);
// The shell's entry: a menu command with its item's language object.
void QUEUEMENUCOMMAND(const char* name, uint32_t object);
uint16_t ENABLEMENUEVENTS(void);
void DISABLEMENUEVENTS(void);
void FLAGMENUINTERRUPT(void);

// ---- Procedures and the command history ----
// Runs a procedure by name for the menus and the built-in command routing:
// 0 ran, 0xFFFF a built-in asked to stop, else an error number.
uint16_t RUNCOMMANDPROC(const char* name, const char* directory, uint16_t prepared, uint16_t flags);
uint16_t LOADCOMMANDHISTORY(void);
uint16_t SAVECOMMANDHISTORY(void);
// Adds a command line (crunched first when crunch is set) unless it equals
// the newest; the newest line in *line.
uint16_t ADDCOMMANDLINE(const char* text, PROGRAMLINE** line, uint16_t crunch);

// ---- The statement recorder ----
// Statements made from numbered templates (string 25000 + n) and their
// operands, written as lines into a program. Names given to the object
// statements are texts or string ids: a value below 0x10000 is a string id.
//
// The kind of user action whose statements are recorded (the remark's
// source): 0 none, 1 menu command, 2 selection-bar button, 3 key, 4 icon-bar
// button, 5 a bar's file or index box, 6 edit of a field, 7 the Object
// Properties window.
extern uint8_t MACSOURCE;
// The command being carried out (a command id, a navigation code or a list
// kind), stamped on each recorded statement.
extern uint16_t CURCOMMAND;
// The recording program when recording into the given one (or any, given
// none); else null.
PROGRAMRECORD* MACRECORDING(PROGRAMRECORD* program);
// Operands of the statement being recorded (slot: the placeholder number).
void MACTEXT(const char* text, uint8_t slot);
void MACTEXTN(const char* text, uint16_t length, uint8_t slot);
void MACWORD(uint16_t value, uint8_t slot);
void MACLONG(int32_t value, uint8_t slot);
void MACFLOAT(double value, uint8_t slot);
// Completes the statement with template n and emits it; a new entry starts.
// Nothing is recorded while a program runs or when not recording.
void MACSTAT(uint16_t n);
// The same for a statement that may be split over continuation lines.
void MACSTATWRAP(uint16_t n);
// Remark flags of the statement being recorded: 2 an inline remark, 4 the
// remark on a line of its own, 8 none; text (unless 8) is the remark.
void MACREMARK(const char* text, uint8_t flags);
// Declares an auxiliary variable once per recording (1 I%, 2 A$) after the
// recording's procedure line.
void MACDECLARELOCAL(uint16_t bit);
// A property assignment: object path (null: none) . property = value.
// 0, or 41 when a name given as a string id does not load.
uint16_t MACPROPSET(const char* path, uintptr_t property, const DMLVALUE* value);
// SET variable= collection.Add("name","class"); variable, name and class may
// be null.
uint16_t MACADDOBJECT(const char* variable, const char* collection, const char* name, const char* class_name);
// DIM name AS class.
uint16_t MACDIMOBJECT(const char* name, const char* class_name);
// The Record Macro command's parts. The base name of a chosen path as the
// macro's name: 0, or 216 when it is no valid name (name: 9 bytes).
uint16_t MACMACRONAME(const char* path, char* name);
// Starts recording the macro into the program file (a full path): the frame
// of SUB main() calling the macro's SUB is written; the recording program,
// or null when the file could not be had.
PROGRAMRECORD* MACBEGINMACRO(const char* file, const char* name);
// Stops a recording: the closing empty line, pending statements; a program
// of more than one line is saved to its file. True when it recorded.
bool MACENDMACRO(void);

// ---- Bar programs ----
// Programs that build a menu bar or an icon bar, written through the
// statement recorder (their shape: startprog.h).
// Kinds of bar.
enum : uint16_t { BARKIND_ICONBAR = 0, BARKIND_MENUBAR = 1 };
// Writes the definitions through the recorder; 0 or a message number.
typedef uint16_t (*BARCODEGENERATOR)(void* parameters);
// Writes the program of a bar into the file (a full path): the frame of
// lines above around what the generator records (only the procedure for a
// default program). 1 when it was written and saved, the result record then
// holding the program's name record; else 0 after the error was reported.
uint16_t WRITESTARTPROGRAM(NAMEDFILELOCK* result, const char* path, BARCODEGENERATOR generator, void* parameters,
                           uint16_t kind, uint16_t default_program);
// 0 when the program has exactly the written shape, else 1 (2 for the
// start programs). The procedure name, as the program writes it, goes into
// name (16 bytes) when the procedure line was reached.
uint16_t READSTARTPROGRAM(uint16_t kind, char* name, PROGRAMRECORD* program);

// ---- Function keys ----
// The bodies of LOAD KEY and SAVE KEY for a full path with its extension.
void LOADKEYFILE(const char* path);
void SAVEKEYFILE(const char* path);

// ---- The run-time context ----
// Lists a text file to the output channel (tabs expanded, control
// characters skipped, ANSI to OEM under the Ansiconv setting).
void LISTTEXTFILE(const char* name);
// The picture text of a format that the parser accepts again.
uint16_t DATEFORMATPICTURE(const DATEFORMAT* format, char* out);
// Changes the drive and directory: 0, or 12 (the DOS error kept).
uint16_t CHANGEDIRECTORY(const char* path);
// For display in the free format: integers, dates and times by the current
// date format, floats with '.'.
char* FORMATVALUETEXT(const DMLVALUE* value, uint16_t kind);

// ---- Serial transfers ----
// The transfer driver (path null: ask): 0; failures are raised.
uint16_t COMTRANSFERFILE(const char* path);
// The dialog procedure of the Communications Parameters dialog (16027).
qxplat::BOOL COMCALL(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// ---- Shutdown ----
// The ordered shutdown, once, from the frame's close handling.
void APPSHUTDOWN(void);

}  // extern "C"

namespace qx::interp {

inline constexpr uint8_t kMaxTraps = 110;
inline constexpr uint8_t kMaxRunNesting = 99;

// One error trap: the procedure and control-flow depths at its push and the
// codes it accepts. The catch point is the C++ frame of the trap's owner.
struct ERRFRAME {
    uint8_t procedure_depth;
    uint16_t mask;
    uint16_t flow_depth;
};

// Interpreter run state (one instance).
struct RunState {
    uint16_t error_code;         // the code the last catch returned
    uint16_t run_flags;          // RF_*
    uint8_t run_nesting;         // active RUNSTATEMENTS calls
    uint8_t statement_counter;   // statements begun in the current line (0xFF: a pending single step)
    uint16_t program_running;
    PROGRAMRECORD* program;      // the current program
    PROGRAMLINE* line;           // the current line
    const char* pointer;         // the program pointer: the next crunched byte
    LineBuffer line_buffer;      // the current line crunched again with its references bound
    uint8_t procedure_depth;     // active SUB and FUNCTION calls
    uint16_t flow_depth;         // frames of the control-flow stack
    // ON ERROR: 0 disarmed; bit 1: the program goes on after the error being handled.
    uint16_t handler_state;
    PROGRAMRECORD* handler_program;
    PROGRAMLINE* handler_line;
    PROGRAMRECORD* error_program;  // where the last error arose (for RESUME)
    PROGRAMLINE* error_line;
    uint16_t resume_ui_state;
    uint8_t report_mask[64];   // SET ERROR REQUEST n OFF: no box for n
    uint8_t program_mask[64];  // SET ERROR n OFF: the program goes on after n
    PROGRAMLINE* stop_line;    // where the program was stopped
    // The error-text slot: the first text of an error stays until it is reported.
    bool text_slot_used;
    uint8_t first_raise_depth;
    bool stop_requested;
    uint8_t stop_level;  // kMaxTraps when unset
    bool modal_trap_armed;
    bool modal_deeper;   // the modal outer trap takes errors at deeper levels
    bool modal_pending;  // an error was thrown to the modal outer trap
    uint8_t run_trap_level;  // the innermost run loop's trap (0: none pushed)
    bool debugger_active;
    bool debugger_immediate;
    uint32_t progress[2];
    uint32_t progress_time;
    uint16_t break_mask;
    uint8_t leave;           // a handler asks the run loop to return after the statement
    uint16_t display_delay;  // hundredths of a second per statement
    const char* shown_statement;
    uint16_t err_number;     // the program's ERR number
    bool bulk_change;        // many records changed since the last flush
    bool cleanup_running;
    uint16_t enabled_events;  // enabled event classes
    uint16_t pending_events;  // pending event classes
    uint16_t chain_flags;     // RF2_*
    uint8_t loop_depth;       // the procedure depth the innermost run loop began at
};

// Run flags.
enum : uint16_t {
    RF_RUNNING = 0x0001,    // RUNSTATEMENTS runs
    RF_ARGUMENTS = 0x0002,  // procedure arguments are being collected
};

extern RunState g_run;
extern ERRFRAME g_traps[kMaxTraps];
extern uint8_t g_trap_depth;

// Thrown by a call that returns into a statement of a procedure that was
// left meanwhile (its error handled, RESUME NEXT went on in the caller and
// ended it), when the innermost run loop began in a procedure deeper than
// the one now running: the rest of that statement is not run, and that run
// loop returns as the procedure's END would have made it.
struct ProcedureLeft {};

// A pushed error trap. Typical use:
//
//     ErrorTrap trap(TRAP_CALLBACK);
//     uint16_t code = trap.code();          // 278 when no trap could be pushed
//     if (!code) {
//         try { ...; } catch (const qxplat::QxError& e) {
//             if (!trap.owns(e)) throw;
//             code = e.msg();               // the trap stays pushed
//         }
//     }
//     trap.pop();
//
// The destructor pops the trap when it is still pushed; an error that
// unwinds past it has already walked the depth below it.
class ErrorTrap {
public:
    explicit ErrorTrap(uint16_t mask) noexcept;
    // A trap push_trap_pair pushed already, at its level.
    struct Pushed {
        uint8_t level;
    };
    explicit ErrorTrap(Pushed pushed) noexcept : level_(pushed.level) {}
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap();

    // 0, or 278 when 110 traps were in use and none was pushed.
    uint16_t code() const { return level_ ? 0 : qx::msg::kErrorNestingDepthExceeded; }
    bool pushed() const { return level_ != 0 && g_trap_depth >= level_; }
    uint8_t level() const { return level_; }
    // The error was thrown to this trap.
    bool owns(const qxplat::QxError& e) const;
    void pop() noexcept {
        if (level_ && g_trap_depth >= level_) g_trap_depth = static_cast<uint8_t>(level_ - 1);
    }

private:
    uint8_t level_;
};

// Traps are pushed and popped on every call and run loop: in place.
inline ErrorTrap::ErrorTrap(uint16_t mask) noexcept : level_(0) {
    if (g_trap_depth >= kMaxTraps) return;
    g_traps[g_trap_depth] = ERRFRAME{g_run.procedure_depth, mask, g_run.flow_depth};
    level_ = ++g_trap_depth;
}
inline ErrorTrap::~ErrorTrap() { pop(); }
inline bool ErrorTrap::owns(const qxplat::QxError&) const {
    return level_ != 0 && g_trap_depth == level_ && !g_run.modal_pending;
}

// Two traps of the mask pushed as two ErrorTrap(mask) push them, for a
// caller that saw room for both (g_trap_depth <= kMaxTraps - 2): the
// outer's level, the inner's the next.
inline uint8_t push_trap_pair(uint16_t mask) noexcept {
    const uint8_t depth = g_trap_depth;
    const ERRFRAME frame{g_run.procedure_depth, mask, g_run.flow_depth};
    g_traps[depth] = frame;
    g_traps[depth + 1] = frame;
    g_trap_depth = static_cast<uint8_t>(depth + 2);
    return static_cast<uint8_t>(depth + 1);
}

// Runs body under a trap that was pushed: 0 when it returns, else the caught
// code; the trap is popped either way. Memory that cannot be had is the
// system's error 88, raised to the traps like any other.
template <typename F>
inline uint16_t under_trap(ErrorTrap& trap, F&& body) {
    uint16_t code = 0;
    try {
        try {
            body();
        } catch (const std::bad_alloc&) {
            RAISEERROR(qx::msg::kInsufficientMemory);
        }
    } catch (const qxplat::QxError& e) {
        if (!trap.owns(e)) throw;
        code = e.msg();
    }
    trap.pop();
    return code;
}

// Runs body under a trap of the mask: 0 when it returns, else the caught code.
// The trap is popped either way (278 when none could be pushed).
template <typename F>
uint16_t catch_errors(uint16_t mask, F&& body) {
    ErrorTrap trap(mask);
    if (const uint16_t code = trap.code()) return code;
    return under_trap(trap, body);
}

// Runs body(arg) under a trap of the mask: 0, or the caught code.
uint16_t run_trapped(uint16_t mask, void (*body)(void*), void* arg);

// Sets or clears a message number's bit in one of the two 512-bit masks.
void set_mask_bit(uint8_t* mask, uint16_t number, bool on);

// The list of open programs.
extern LISTHEAD g_programs;
inline LISTHEAD* program_list() { return &g_programs; }
// Deletes every line but the head sentinel and frees the label index.
void clear_program_lines(PROGRAMRECORD* program);

// ---- Output and input channels ----
// The channel state.
struct Channels {
    uint16_t default_kind;
    BUFFILE* out;          // current output file
    BUFFILE* default_out;  // default output file
    BUFFILE* in;
    BUFFILE* default_in;
    uint16_t open_files;
    qxplat::HWND window;  // the output window of kind 0x810
    uint16_t column;
    uint16_t line;
    uint16_t page_length;
    uint16_t width;
    uint16_t feed_mode;  // 0 form feed, 1 nothing, n: n - 1 line ends
    uint16_t page;
    bool ansi_convert;    // the Ansiconv setting: file output (while a report runs) and listed files convert
    bool report_output;  // the current window produces a report
    int16_t input_ended;  // the INPUT statement's end-of-input flag
};

extern uint16_t g_output_kind;
extern Channels g_channels;

// The channel's line and column become the print job's (the printer counts
// its own).
void printer_counts();

// ---- Settings ----
// The settings SET stores that no other part keeps yet; the parts that own
// them read them here. (The preferences, the program's status text and the
// session's currency live where the shell keeps them.)
struct RunSettings {
    std::string query_heading;         // at most 80 characters
    uint8_t query_heading_flags = 0;   // bits 0 and 1
    bool query_heading_made = false;
    bool query_show = false;
    bool keep_locks = false;
    std::string title_addition;        // SET HEADING
    std::string help_file;
    bool help_context_is_text = false;
    int32_t help_context = 0;
    std::string help_context_text;
    bool help_buttons = true;
    bool null_mode = false;
    bool function_keys = true;
    bool copy_newline = true;  // a copied record ends with CR LF
    bool display_font = true;          // SET TEXT VIEW OFF turns it on
    bool fields_shown = false;
    bool file_max = false;
    bool request_font = false;
    bool compile_expressions = true;
    bool edit_select = false, edit_on = true;
    bool auto_refresh = false;
    uint16_t refresh_interval = 0;
    std::string text_font, printer_font, page_setup;
    std::string printer_device, printer_driver, printer_port;
    uint16_t page_options = 0;         // FIRST/LAST PAGE bits when no query keeps them
    uint16_t panel_disabled = 0;       // bit n: selection-bar button n switched off by the program
};

extern RunSettings g_settings;

// The no-prompt state: while set nothing is asked of the user, as while a
// program runs (the file layer reads it; the parts that run commands
// unattended set it).
extern bool g_no_prompt;

// ---- Files and records ----
// Frees the query record of the query SELECT, REPORT and GROUP; its group
// blocks are forgotten.
void free_select_query();
// The crunched filter text of a file (empty when it has none).
std::string file_filter(FILEOBJECT* file);
// Sets or (empty text) removes a file's filter.
void set_file_filter(FILEOBJECT* file, const std::string& crunched);
// An ordering index of the file built from a typed field list (crunched and
// bound against the current file, as INDEX takes it); errors are raised.
INDEXREC* order_index_from_text(FILEOBJECT* file, const char* text, bool descending);
// The report host record the query library is handed (the shell's, or the
// interpreter's own before the shell made one).
REPORTHOST* report_host();
// Hands the report host the addresses it reads the lists and the procedure depth through.
void lend_variables(LISTHEAD** globals, LISTHEAD*** locals, uint8_t** depth);

// ---- Events and menu commands ----
// The classes that may be dispatched now.
extern uint16_t g_dispatch_mask;
// The waits of MENU, ICON and MOUSE. SETMENUVARS: the numbers go to the
// MENU ON variables; the wait for a choice ends.
void deliver_menu_choice(uint16_t menu, uint16_t item);
// SETICONVAR: an icon button's command number for the ICON ON variable.
void deliver_icon_click(uint16_t command);
// SETMOUSEVARS: button (1 left, 3 a move with the left button held, 5
// double click, 8 right; a negative one is not stored) and the position.
void deliver_mouse_click(int16_t button, int16_t x, int16_t y);

// ---- Procedures and the command history ----
// Forgets the history (tests and start-up).
void reset_command_history();

// ---- Function keys ----
inline constexpr int kFunctionKeys = 41;

// The text of key n (0 to 40), or null when it is undefined.
const char* function_key_text(int n);
// Gives key n its own copy of a text (null or empty: undefined); false when
// memory is short (the key keeps its text).
bool set_function_key_text(int n, const char* text);
// The listing of KEY without operands: each key's number and text.
void list_function_keys();
// The full name of a key file (raises the path's error).
std::string key_file_path(const char* name);
// The lock record of the loaded key file.
NAMEDFILELOCK* key_file_lock();

// ---- Services ----
// The last DOS error of the shell's file operations.
uint16_t last_dos_error();
// Starts a program of the operating system (program, parameters, wait, show mode).
void start_program(const char* program, const char* parameters, uint16_t wait, int16_t show);
// The debugger holds the program stopped at a statement.
bool debugger_stopped();

// ---- The ports ----
// Fills the evaluation, programs, records, output, recorder and serial ports
// (app/ports/) with the interpreter's operations, and its operations of the
// windows port; the shell's install_ports calls it after filling its own
// ports, then fills the few operations of the six that are the shell's.
void install_host_ports();

}  // namespace qx::interp
