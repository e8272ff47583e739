// What the shell asks of the interpreter: its run state and run loop, the
// top level's recovery steps, the events the message loop queues and runs,
// the operands of the statement being run, the output channel, start-up and
// shutdown. The shell calls these directly.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/program.h"
#include "qx/util_list.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

namespace qx::interp {

// ---- Run state and the run loop ----
bool program_running();
// RUN loaded a program and posted the run request (1137).
bool run_handover_pending();
// After an error reached the top level: the hand-over flag is cleared.
void after_top_level_error();
// True when the current program holds lines beyond its head line.
bool current_program_has_lines();
// Runs the run loop: mode 1 runs text (a command line), mode 2 continues
// the running program after an error.
void run_statements(uint8_t mode, const char* text);
// The RUN statement with a quoted name (the name without its quote).
void run_named_program(const char* name);
// Tidies up after a top-level run and posts the shut-down message once.
void end_program_run(uint8_t restore_window);
void reset_run_state();
void end_menu_command();
// The file and line (from 1) of the program in which the last error arose;
// false when there is none.
bool error_position(char* file, std::size_t size, int32_t* line);
// The program and line where the run stopped (the error's, else the current
// ones); false when there is none.
bool error_place(PROGRAMRECORD** program, PROGRAMLINE** line);
// Stops the program, finds or makes the globals qxp$ and qxp% and stores
// the file and line of the error into them (the restart program reads them).
void set_restart_variables(const char* file, int32_t line);
uint8_t run_state();  // 2 running, else 0
// The top level's recovery steps of the run loop (a pending resume request,
// a saved resume position): 0 when none applies, else the run loop's mode.
uint8_t top_level_resume(uint16_t code);
// BREAK's switches: the break key ends a run; Space pauses it.
bool break_switch();
bool pause_switch();
uint16_t display_delay();

// ---- Events ----
// Runs the pending language events outside a program; true when any ran.
bool pending_events();
bool key_events_enabled();
void queue_key_event(uint16_t key);
bool queue_panel_event(uint16_t code);
bool queue_mouse_event(uint16_t button);
bool queue_timer_event();
// A pending key text that begins with "!": the command line after it
// becomes the parse position of the key wait.
void take_command_line(const char* text);
// The event items of the system information (19, 21, 22, 25, -32768).
int16_t event_item(int16_t item);

// ---- Start and end ----
uint16_t init_interpreter();  // open programs, evaluator, event table
// A context became current; the evaluator's callbacks are filled.
void window_changed(WINDOWCONTEXT* context);
void evaluator_callbacks();

// ---- Operands of the statement being run (at the program pointer) ----
bool operand_at_end();
bool operand_take_token(uint16_t token);
bool operand_take_char(char c);
// A number within min .. max (27 raised outside, operand errors raised).
int32_t operand_number(int32_t min, int32_t max);
// A text of at most max characters into out (max + 1 bytes); its length.
uint16_t operand_text(char* out, uint16_t max);
// The running line as source text, cut to size - 1; false when no line runs.
bool running_line_text(char* out, uint16_t size);

// The output destination of the output statements: 0 the current window's
// text area, bit 2 the printer, 0x10 an output window, 0x800 column output.
uint16_t output_destination();
void set_output_destination(uint16_t destination);

// The names of the open programs into a list box.
void fill_program_names(qxplat::HWND list);

// ---- Messages the frame hands over ----
// A WM_DDE_INITIATE: 1 when a conversation was opened.
qxplat::LRESULT dde_initiate(qxplat::WPARAM wp, qxplat::LPARAM lp);
// Message 0x1000 (sent or posted) and the frame messages of the object
// model (1148, 1151, 1153, 1159, 1576 to 1579).
qxplat::LRESULT frame_message(qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // namespace qx::interp
