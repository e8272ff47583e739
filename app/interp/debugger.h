// The program debugger: the Debug Program window (dialog 16060), the hook
// the run loop calls before each statement, the procedure levels and the
// Variables dialog (16061).
#pragma once
#include <cstdint>

#include "interp/interp.h"
#include "qx/variables.h"
#include "qxplat/dialogs.h"

extern "C" {

// Opens the window (or raises it) with the run speed (0 to 128, the
// hundredths of a second waited before each statement) and sends it a
// command (0: none; 100, Stop, only while a program runs).
void SHOWDEBUGWINDOW(uint16_t speed, uint16_t command);
void CLOSEDEBUGWINDOW(void);
// A procedure level begins (entering 1) or ends at depth.
void DEBUGLEVEL(uint16_t depth, uint16_t entering);
// Shows a procedure's SUB or FUNCTION line highlighted in the program editor,
// its program made current: 0, or 1 when no open program holds it (a
// built-in procedure has no source).
uint16_t SHOWPROCEDURESOURCE(const char* name);

}  // extern "C"

namespace qx::interp {

// Controls of the Debug Program window.
enum : uint16_t {
    DBC_STOP = 100,
    DBC_VARS = 101,
    DBC_STATEMENT = 102,
    DBC_LINE = 103,
    DBC_TRACE = 104,
    DBC_SPEED = 105,
    DBC_RUN = 106,
    DBC_END = 107,
    DBC_EDITWINDOW = 108,
    DBC_STATUSLINE = 109,
    DBC_HISTORY = 110,
    DBC_SKIPS = 111,
};

// Options.
enum : uint16_t {
    DBO_SKIPS = 0x01,
    DBO_EDITWINDOW = 0x02,
    DBO_STATUSLINE = 0x04,
    DBO_TRACE = 0x08,
    DBO_RUNTOLINE = 0x10,
    DBO_UNTRACED = 0x100,  // inside a procedure that is not traced
};

// Step state.
enum : uint8_t {
    DBS_STOPPED = 0x01,
    DBS_STATEMENT = 0x04,
    DBS_LINE = 0x08,
    DBS_BREAK = 0x80,  // the program is broken off at its next statement
};

inline constexpr uint16_t kMaxRunSpeed = 128;

// Stores the value of an expression text (at most 254 characters) into a
// variable or one of its elements: 0, 41 when text is left over, 38 when
// the number does not fit an integer or long variable, or the evaluation's
// error. Nothing changes on an error.
uint16_t debug_set_variable(VARRECORD* variable, uint32_t element, const char* text);

// The DEBUG statement's switch and statement delay (DEBUG ON [, delay] and
// DEBUG OFF), as the application object's members read and set them: the
// switch on takes delay 1 when the delay was 0 and opens the window; off
// clears both and closes it.
bool debug_switch();
void set_debug_switch(bool on);
uint16_t debug_delay();
void set_debug_delay(uint16_t delay);

// The window's state.
bool debugger_open();
qxplat::HWND debugger_window();
uint16_t debugger_options();
void set_debugger_options(uint16_t options);
uint16_t debugger_speed();
// The statement the debugger stopped at last (as text) and the stops since
// the window opened.
const char* debugger_position();
uint32_t debugger_stop_count();
// The procedure levels Variables lists (GLOBAL first) and the variables of one.
size_t debugger_level_count();
const char* debugger_level_name(size_t level);
LISTHEAD* debugger_level_variables(size_t level);
// Closes the window and forgets the state (tests, shutdown).
void reset_debugger();

qxplat::BOOL variables_procedure(qxplat::HWND w, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // namespace qx::interp
