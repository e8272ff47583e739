// What the interpreter uses of the rest of the main program: the shell's
// services through the shell's port and the query library's cruncher
// (links.cpp), and the parts of the interpreter that its files call across.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/program.h"
#include "qx/variables.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

struct EVALCONTEXT;

namespace qx::interp {

// --- The shell and the query library (links.cpp) ---------------------------

// 0, or 279 when less than 8 KB of stack remain.
uint16_t check_stack();
// Math faults: a domain error raises 27, a range error 161, a floating-point
// fault 159, with the function's name.
enum class MathFault { kDomain, kRange, kFloatingPoint };
[[noreturn]] void math_error(MathFault fault, const char* name);
// Shows an error box for a message number (with the error insert text):
// 1 confirmed, 0 cancelled.
uint16_t error_box(uint16_t shown);
// One character to the current window's text area.
void screen_put_char(char c);
// Polls the message queue once: true when the break key was pressed.
bool break_key_pressed();
// Posts a private message (1129 shut down, 1137 run the program) to the frame.
void post_frame_message(uint16_t message);
// The current window context, or null before the shell made one.
WINDOWCONTEXT* current_window();
// The operands PRINTER [(n)], FORM, REPORT, PAGE, SHARE and WHERE read at
// *code, behind their keyword (sysvalues.cpp).
uint16_t system_value(::EVALCONTEXT* c, uint16_t id, const char** code, DMLVALUE* value);
// The shell's state word, saved for RESUME when an ON ERROR handler takes an
// error: the waits for a menu choice and for icon-bar clicks end.
uint16_t take_ui_state();
// The name this copy logs on with.
const char* user_name();
// Sets the last DOS error of the shell's file operations.
void set_last_dos_error(uint16_t error);
// Empties the current window's text area and homes its caret.
void clear_text_area();
// Applies an attribute code (40 to 55) to the text area's next characters.
void screen_attribute(uint16_t code);
// Asks "Replace existing NAME" with OK and Cancel: true for OK.
bool ask_replace(const char* path);
// The owner of output windows: the MDI client for a new window in the
// multiple-window mode, else the frame.
qxplat::HWND output_window_owner(bool fresh);
// A new output window titled by an ANSI text (mirrored to the text mirror
// without a display), or null.
qxplat::HWND create_output_window(const char* title, bool fresh);
// Binds a line-crunched text into out (capacity bytes with the NUL) with the
// cruncher flags: 0 or an error (33 when it does not fit), the length in
// *length. Nothing is kept: a text that is not a stored line's has no form.
uint16_t bind_line(const char* source, char* out, uint16_t capacity, uint16_t flags, uint16_t* length);
// bind_line for the text of a stored program line into the line buffer
// (cruncher flags 3), by the bindings kept in the line's form (lineform.h).
uint16_t bind_stored_line(const PROGRAMLINE* line);
// The kept binding bind_stored_line would take for the first line of a call
// just entered (a line that makes the call's first locals, as a SUB or
// FUNCTION line makes its parameters), with every check it makes done and
// nothing made or copied; false when it would take another way.
struct EntryLineBinding {
    const void* entry;   // the kept binding, and its count of refills:
    uint32_t version;    // together they name its bytes
    uint64_t serial;     // its fill's serial (BufferView)
    const char* bound;   // the bound bytes with their NUL
    uint16_t bound_bytes;
    const std::vector<std::string>* made;  // the locals it makes, in order
};
bool entry_line_binding(const PROGRAMLINE* line, EntryLineBinding& out);
// Whether entry_line_binding would answer the same entry and version for
// the line again now: the error insert text (for the binding to empty)
// when it would, else null.
char* entry_binding_holds(const PROGRAMLINE* line, const void* entry, uint32_t version);
// The same just after a call's entry, whose fresh frame of places is not
// looked at again.
char* entry_binding_holds_fresh(const PROGRAMLINE* line, const void* entry, uint32_t version);
// What a binding does first: no insert text for an error (the buffer is
// set by the first binding).
extern char* g_insert;
inline void clear_insert_text() { *g_insert = 0; }
// Runs a form object's text nested in the running statement: mode 0 source
// statements (bound into buffer, size bytes), mode 1 a crunched formula
// (condition ? value : rest chains; its value on the value stack), mode 2
// statements crunched and bound already. 0 or the
// error; *end where the text stopped.
uint16_t run_form_text(const char* text, uint16_t length, uint16_t mode, char* buffer, uint32_t size,
                       const char** end);
// The stopping byte of the statement at p.
const char* statement_end(const char* p);

// --- Parts of the interpreter called across its files -----------------------

// Closes the channel files and the report blocks' state. The error clean-up
// keeps the default files (OPEN ... FOR INPUT, OUTPUT or APPEND, OUTPUT TO):
// a handler reads and writes on where the program left off; the end of a
// run that clears closes them too.
void close_channel_files(bool keep_defaults = false);
// Runs the program's SUB main: false when it has none.
bool run_main();
// Leaves the active procedure.
void leave_procedure();
// A call entered and its SUB or FUNCTION line not yet run.
extern bool g_entry_expected;
// Runs the first line of a call just entered, its SUB or FUNCTION statement
// alone, as binding the line and running the statement would, when nothing
// in it can refuse; false (nothing done) otherwise.
bool enter_by_plan(PROGRAMLINE* line);
// The run loop's stack check answers 0 for every frame at or above
// t_stack_passed (the lowest of its frames it passed on this thread).
// g_run_gap: how far below a caller's mark the run loop's frame lies, once
// measured by passing the mark in g_run_caller to a run called from there.
extern constinit thread_local uintptr_t t_stack_passed;
extern size_t g_run_gap;
extern const char* g_run_caller;
// A procedure call by CALL name: true when the name was a procedure.
bool call_procedure();
// Empties the control stacks and the executed texts.
void clear_flow_stacks();
// A variable followed by '(' that has no array: a FUNCTION call or an
// object's member call at *code into **value: 0 or an error.
uint16_t variable_call(const char** code, DMLVALUE** value, VARRECORD* variable);

}  // namespace qx::interp
