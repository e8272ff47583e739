// Flow control, procedures, the command history and the program statements:
// the three control stacks (return frames of GOSUB and calls, WHILE frames,
// FOR frames), labels, argument blocks and procedure calls, executed texts.
//
// Every jump uses one convention: the current line becomes the target's
// predecessor (the head sentinel for a first line) and the program pointer an
// empty text, so that the run loop steps to the target next. A saved position
// is a pointer into the line buffer; returning to it makes its line current
// and crunches that line again into the buffer the way it was bound when the
// position was saved (the whole line, or the rest of it a forward scan
// stopped at: buffer_rest), which gives the same layout.
#pragma once
#include <cstdint>
#include <string>

#include "interp/interp.h"
#include "interp/lineform.h"
#include "qx/dmlvalue.h"
#include "qx/variables.h"

extern "C" {

// Codes of return frames.
enum : uint16_t {
    FRAME_GOSUB = 118,
    FRAME_SUB = 261,
    FRAME_FUNCTION = 262,
};

// Flags of CALLPROCEDUREBYNAME.
enum : uint16_t {
    CPN_OTHERPROGRAMS = 0x01,  // search the other open programs
    CPN_MENUCOMMAND = 0x02,    // accept a built-in menu command of that name
    CPN_PROGRAMFILE = 0x04,    // accept a program file of that name
    CPN_RAISE = 0x08,          // raise errors instead of answering them
    CPN_LOOKUP = 0x10,         // only look up
};
// Answers of CALLPROCEDUREBYNAME besides 0 and the error numbers.
enum : uint16_t {
    CPN_BUILTINSTOP = 0xFFFF,
    CPN_BUILTINDONE = 0xFFFE,
};

// Modes of FINDLABEL and UNDEFINEDNAMEERROR.
enum : uint16_t {
    LABEL_LINE = 1,       // a label
    LABEL_PROCEDURE = 2,  // a SUB or FUNCTION
    LABEL_SUBERROR = 4,   // UNDEFINEDNAMEERROR: 211 rather than 203
};

// --- Flow control ----------------------------------------------------------

// Deletes every return frame and WHILE frame and frees every FOR frame.
void CLEARFLOWSTACKS(void);
// Returns through the newest return frame when its code is code: 0, else 1.
uint16_t POPRETURNFRAME(uint16_t code, uint8_t recrunch);
// Sets the program-running flag.
void SETPROGRAMRUNNING(uint16_t flag);
// Crunches the shared text buffer and runs it as one statement.
void EXECUTETEXT(void);
// At the end of an executed text: 1 when the EXECUTE's line became current.
uint16_t EXECTEXTRETURN(void);
// The line an error position stands for: the EXECUTE's line for the newest
// executed text (whose record is dropped), else the current line.
PROGRAMLINE* EXECLINEOWNER(PROGRAMLINE* line);
void EXECDROPALL(void);
uint16_t ISEXECLINE(PROGRAMLINE* line);

// The statements.
void STMTGOTO(void);
void STMTGOSUB(void);
void STMTRETURN(void);
void STMTON(void);
void STMTRESUME(void);
void STMTWHILE(void);
void STMTWEND(void);
void STMTFOR(void);
void STMTNEXT(void);
void STMTIF(void);
void STMTSELECTCASE(void);
void STMTCASE(void);
void STMTEND(void);
void STMTREM(void);
void STMTEXECUTE(void);

// --- Labels ----------------------------------------------------------------

// The line of the label (mode 1) or procedure (mode 2) named at the program
// pointer, or null; the pointer is stepped over the name and blanks. Raises
// 34 on a keyword and 88.
PROGRAMLINE* FINDLABEL(PROGRAMRECORD* program, uint16_t mode);
// How many label indexes were built: a line found through a program's index
// stays its answer while the program keeps that index and none was built since.
uint32_t label_indexes_built();
// Raises 70 (mode 1), 211 (mode 4) or 203 with the name at the program pointer.
[[noreturn]] void UNDEFINEDNAMEERROR(uint16_t mode);

// --- Procedures ------------------------------------------------------------

// Looks a procedure up and enters it (see CPN_*): 0, CPN_BUILTIN* or an error.
uint16_t CALLPROCEDUREBYNAME(uint16_t kind, const char* name, uint16_t flags, const char* directory);
// A FUNCTION call from an expression: name (with its type character) and the
// code after it (on its '('); answers the code after ')'. The result is left
// in the procedure result slot.
const char* USERFUNCTIONCALL(const char* name, const char* after);
// RUNCOMMANDPROC (interp.h) with the object (a handle) of the menu item or
// button chosen as the call's event object, named by Me.
uint16_t RUNCOMMANDPROCWITHOBJECT(const char* name, const char* directory, uint16_t prepared, uint16_t flags,
                                  uint32_t object);
// Reads the arguments at the program pointer (after '(') into a new block.
void BUILDARGBLOCK(const char* name);
void NEWARGBLOCK(void);
void FREEARGBLOCK(void* block);
void ENTERPROCEDURE(const char* name);
void BINDPARAMETERS(uint16_t kind);
void LEAVEPROCEDURE(uint16_t kind, uint8_t recrunch);
void UNDOPROCEDUREENTRY(void);
uint16_t RESETPROCEDURES(void);
uint16_t INITPROCEDURES(void);
// Reads a procedure name at the program pointer into buffer (16 bytes and
// the type character): 0 when no '(' follows, else 1 text, 62 number, 128 none.
uint16_t READPROCNAME(char* buffer);
// n bytes of the text arena (null when it is exhausted).
char* ALLOCSTRING(uint16_t n);
// The value the last FUNCTION left.
DMLVALUE* PROCEDURERESULT(void);

// --- Open programs and the command history --------------------------------

// 0 closed, 1 not open, 2 in use.
uint16_t CLOSEPROGRAMBYNAME(const char* name);
// Browses the history (how: 1 from the newest, 2 newer, 4 older, 8 into text): 1 when found.
uint16_t GETLINETEXT(char* out, uint16_t how);
// The macro recorder's next free program name: 1 when it fits in 8 characters.
uint16_t MAKEPROGRAMNAME(char* out);
// The SUB or FUNCTION line of a program named name (plain text), or null.
PROGRAMLINE* PROCEDURELINE(PROGRAMRECORD* program, const char* name);

// --- Program statements ----------------------------------------------------

void STMTCHAIN(void);
void STMTNEW(void);
void STMTEDIT(void);
void STMTLOAD(void);
void STMTSAVE(void);

}  // extern "C"

namespace qx::interp {

inline constexpr uint16_t kMaxReturnFrames = 50;
inline constexpr uint16_t kMaxWhileFrames = 50;
inline constexpr uint8_t kMaxCalls = 40;
inline constexpr uint8_t kMaxArguments = 15;

// A return frame of GOSUB or of a procedure call.
struct FLOWFRAME {
    PROGRAMRECORD* program;
    PROGRAMLINE* line;
    uint8_t statement_index;
    const char* return_position;
    uint16_t code;
    uint8_t running;
    // A typed command line is no program line: its crunched text is kept.
    std::string command;
    // The line buffer as it ran at the push (line_bytes 0: not kept), and
    // what its references depended on then: the variable generation and
    // the caller's local list.
    uint16_t line_bytes;
    uint32_t generation;
    const LISTHEAD* locals;
    const LISTNODE* locals_first;
    const LISTNODE* locals_last;
    uint32_t locals_count;
    BufferMark mark;  // the places of the line buffer as it ran
    uint16_t rest;    // buffer_rest of the line then
    char line_text[kLineBufferSize];
};

struct WHILEFRAME {
    PROGRAMLINE* line;
    uint8_t statement_index;
    const char* condition;
    uint8_t procedure_depth;
    uint16_t rest;  // buffer_rest of the line at the WHILE
};

struct FORFRAME {
    DMLVALUE step;
    DMLVALUE end;
    VARRECORD* variable;
    PROGRAMLINE* line;
    const char* loop_back;  // null: the start of the line after the FOR line
    uint8_t procedure_depth;
    uint8_t statement_index;
    uint16_t rest;  // buffer_rest of the line at the FOR
};

// Depths of the WHILE and FOR stacks (procedure entries save them).
uint16_t while_depth();
uint16_t for_depth();
// Drops the WHILE and FOR frames above the depths.
void drop_loops(uint16_t while_count, uint16_t for_count);
// A variable being freed: the loops counting it lose their counter, and
// their NEXT answers "NEXT without FOR".
void forget_loop_counter(const VARRECORD* variable);
// Pushes a return frame of code for the current line of the caller's
// program (the current program when null): 106.
void push_return_frame(uint16_t code, const char* return_position, PROGRAMRECORD* caller = nullptr);
// The newest return frame's code, or 0 without one.
uint16_t newest_frame_code();
// True when a return frame names the program.
bool program_in_frames(const PROGRAMRECORD* program);

// Jumps to a line (the jump convention).
void jump_to_line(PROGRAMLINE* target);
// Makes the line current, crunching it into the line buffer.
void crunch_current(PROGRAMLINE* line);
// The same for a position kept with its line and the line buffer's
// buffer_rest of it then: the whole line (rest 0), or its text from rest on
// bound alone at the buffer's start, as it was bound then.
void crunch_current(PROGRAMLINE* line, uint16_t rest);
// Binds that text of the line into the line buffer without raising: 0 or
// the error (its insert text set).
uint16_t bind_line_again(const PROGRAMLINE* line, uint16_t rest);
// The line's text from rest on (a forward scan stopped there), bound alone
// at the line buffer's start; raises as crunch_current does.
void bind_rest_of_line(const PROGRAMLINE* line, uint16_t rest);
// Goes on at the pointer a forward scan through the stored lines stopped at
// (END IF, WEND, CASE, END SELECT): a place in a stored line has the rest of
// that line bound alone into the line buffer, and the buffer says so
// (buffer_rest), so a position kept from there on is bound again the same
// way. The statements before the place are not bound: binding makes
// variables, and they were skipped. A place in the line buffer or at a
// line's end stays as it is.
void continue_here();
// The line buffer holds the binding of line that a position kept with rest
// was taken in: the line is current and bound the same way.
inline bool buffer_holds(const PROGRAMLINE* line, uint16_t rest) {
    return g_run.line == line && buffer_rest(line) == rest;
}

// One argument of a procedure call.
struct ARGENTRY {
    DMLVALUE value;
    VARRECORD* variable;  // by reference: the caller's variable
    uint32_t element;     // 0 scalar, element + 1, 0xFFFFFFFF whole array
    uint8_t flags;        // ARG_*
    std::string text;     // the characters of a text value
    // By reference, a global: the id that named it and the count of ids
    // released then (a later argument may call a procedure that removes
    // it); 0 for a local.
    uint32_t id;
    uint32_t releases;
};
enum : uint8_t {
    ARG_BYREF = 0x01,
    ARG_ARRAY = 0x02,
};
inline constexpr uint32_t kWholeArray = 0xFFFFFFFFu;

struct ARGBLOCK {
    uint8_t count;
    ARGENTRY args[kMaxArguments];
};

// The current argument block (null without one).
ARGBLOCK* current_arg_block();
// Adds a by-value argument to the current block (events, menu commands).
void add_value_argument(const DMLVALUE& value);
// Adds an argument of an event call: by value, or (by_reference set) taken
// from that variable and written back to it when the procedure ends.
void add_event_argument(const DMLVALUE* value, VARRECORD* by_reference);
// A variable in no list holding a value, for a by-reference argument of an
// event call; freed with its text. One still borrowed by a call (its caller
// unwound by an error before the call's frame was left) is freed when that
// frame is left, or when the run state is reset.
VARRECORD* temp_variable(const DMLVALUE* value);
void free_temp_variable(VARRECORD* variable);
// Frees a variable that free_temp_variable left to its call, once the call
// gives it back; false when it is no such variable.
bool free_returned_temp(VARRECORD* variable);
// Frees every variable left to calls (no call is left to give them back).
void free_left_temps();

// What other parts provide to the program statements and procedure calls;
// a null entry is a part that is not there (its step raises 17, or is left
// out where it only tidies up).
// The dispatcher's answer for a command it does not carry out.
inline constexpr uint16_t MENU_COMMAND_NONE = 0xFFFF;

// The command history's record (never in the open-program list).
PROGRAMRECORD* command_history();
// The history's maximum line count.
uint16_t command_history_limit();
// Sets the maximum (0 is taken as 1), drops the oldest lines beyond it and
// writes it as Count of the history's section.
void set_command_history_limit(uint16_t n);
// Deletes a line of the history; a cursor on it moves to the line before it,
// or to the first.
void delete_command_history_line(PROGRAMLINE* line);

}  // namespace qx::interp
