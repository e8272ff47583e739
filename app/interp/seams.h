// The seams of the interpreter that its run loop and statements call: the
// program debugger (debugger.cpp), the macro recorder (recorder.cpp) and
// the REQUEST statement.
#pragma once
#include <cstdint>

namespace qx::interp {

// ---- The program debugger ----
// The statement hook (kind, code) and a state notification (kind).
void debug_statement(uint16_t kind, uint16_t code);
void debug_notify(uint16_t kind);
// DEBUG, DEBUG ASK: the Debug Program window (speed, the command sent).
void debug_window(uint16_t speed, uint16_t command);
// DEBUG ON and OFF (tracing), DEBUG DEBUG n, DEBUG DIALOG n.
void debug_trace(bool on, uint16_t speed);
void debug_level(uint16_t level);
void debug_dialog(uint16_t id);
// The debugger's display while a program waits.
void debugger_refresh();

// ---- The macro recorder ----
// The recorder's current line (null when it does not record); g_recorder_on
// follows the recorder's switch, so a run not recorded asks nothing more.
extern bool g_recorder_on;
const void* recorder_line_position();
inline const void* recorder_position() { return g_recorder_on ? recorder_line_position() : nullptr; }
// A typed command line was run.
void record_command_line();
// Records the closing settings and stops: true when it recorded.
bool stop_recording();


// ---- REQUEST ----
// Runs the REQUEST statement at the program pointer: 0 when the user cancelled.
uint16_t request_statement();

}  // namespace qx::interp
