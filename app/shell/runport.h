// What the shell asks of the interpreter and of the parts of the main
// program built on top of it (object model, forms and data views, query
// host, editors). Each entry has a least behaviour of its own, so the shell
// starts, loops and shuts down with none of them present; a part that is
// present puts its own entry in (install_interpreter_port and its kin), and
// tests put in stand-ins.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/util_list.h"

struct FILEOBJECT;
struct WINDOWCONTEXT;

namespace qx::shell {

struct RunPort {
    // ---- Error traps ----
    // Runs body under an error trap that accepts the codes of mask; 0 when it
    // returned normally, else the caught code (278 when no trap can be pushed).
    uint16_t (*trap)(uint16_t mask, void (*body)(void*), void* arg);
    // Raises code with an insert text (null for none); must not return.
    void (*raise)(const char* text, uint16_t code);
    // Shows an error as the run loop does (flag 4 shows it); the code as changed.
    uint16_t (*report_error)(uint16_t flags, uint16_t code);

    // ---- Run state ----
    bool (*program_running)();
    bool (*form_loop_running)();
    bool (*program_loading)();       // a RUN is loading a program
    bool (*run_handover_pending)();  // RUN loaded a program and posted 1137
    // After an error reached the top level: find the line again in the current
    // program, clear the loading and hand-over flags and the form loop's flag.
    void (*after_top_level_error)();
    // Steps of the top level's recovery that belong to the run loop (resume
    // requests, saved resume positions): 0 when none applies, else the mode
    // to continue the run loop with (1 or 2).
    uint8_t (*top_level_resume)(uint16_t code);
    // True when the current program holds lines beyond its head line.
    bool (*current_program_has_lines)();
    // Runs the interpreter's run loop: mode 1 runs text (a command line),
    // mode 2 continues the running program after an error.
    void (*run_statements)(uint8_t mode, const char* text);
    void (*run_program)();  // the run request (message 1137)
    // The RUN statement with a quoted name (the name without its quote).
    void (*run_named_program)(const char* name);
    void (*end_program_run)(uint8_t restore_window);
    void (*reset_run_state)();
    void (*reset_events)(uint16_t enabled_classes);
    void (*end_menu_command)();
    // The file and line (from 1) of the program in which the last error arose;
    // false when there is none.
    bool (*error_position)(char* file, std::size_t size, int32_t* line);
    // Stops the program, finds or creates qxp$ and qxp% and stores into them.
    void (*set_restart_variables)(const char* file, int32_t line);
    uint8_t (*run_state)();  // 1 stopped, 2 running, else 0
    bool (*break_switch)();
    bool (*pause_switch)();
    uint16_t (*display_delay)();

    // ---- Events ----
    // Runs pending language events; true when any ran.
    bool (*pending_events)();
    bool (*key_events_enabled)();
    void (*queue_key_event)(uint16_t key);
    void (*queue_menu_command)(const char* name, uint32_t object);
    // Hands a menu choice to the waiting program's menu variables.
    void (*deliver_menu_choice)(uint16_t menu, uint16_t item);
    // Offers a key to the application object's key event (3 down, 4 up,
    // 5 press); the handler may change the key.
    void (*raise_key_event)(uint16_t kind, uint16_t shift, uint16_t* key);
    // Queue events of the panel (selection-bar codes), mouse (button code)
    // and timer classes; false when the class is not enabled.
    bool (*queue_panel_event)(uint16_t code);
    bool (*queue_mouse_event)(uint16_t button);
    bool (*queue_timer_event)();
    // A pending key text that begins with "!": the command line (after the
    // "!") becomes the current parse position of a key wait.
    void (*take_command_line)(const char* text);
    // Carries out a selection-bar code on the current file (record navigation).
    void (*select_record)(uint16_t code);
    // True while a program runs and the application object lets every
    // message through (Process and ProcessQueue off, no activation event).
    bool (*app_takes_all_input)();

    // ---- Start and end of the other parts ----
    uint16_t (*init_interpreter)();  // open programs, evaluator, recorder, events
    uint16_t (*init_object_model)();
    uint16_t (*init_mail)();
    uint16_t (*network_lock_setup)(const char* directory, uint16_t kind);
    uint16_t (*init_import_export)();
    uint16_t (*init_ole)();
    void (*app_shutdown)();
    // Opens a database file in the current window (the opened file through
    // out when given) and a form; 0 when opened.
    uint16_t (*open_database_file)(const char* name, uint16_t mode1, uint16_t mode2, FILEOBJECT** out);
    uint16_t (*open_form)(const char* name);
    // A context became current; the evaluator's callback block is filled
    // (with the run-time globals it reads).
    void (*window_changed)(WINDOWCONTEXT* context);
    void (*evaluator_callbacks)();
    // Points the report host at the interpreter's global variables, the
    // local variables in force and its procedure depth.
    void (*lend_variables)(LISTHEAD** globals, LISTHEAD*** locals, uint8_t** depth);
};

// The port in use.
RunPort& run_port();
// Puts back every least behaviour.
void reset_run_port();
// Puts the interpreter in (main does this before the program starts).
void install_interpreter_port();

// Raises through the port; never returns.
[[noreturn]] void raise_error(const char* text, uint16_t code);

}  // namespace qx::shell
