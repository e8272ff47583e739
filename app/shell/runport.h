// What the shell asks of the interpreter and of the parts of the main
// program built on top of it (object model, forms and data views, query
// host, editors). Each entry has a least behaviour of its own, so the shell
// starts, loops and shuts down with none of them present; a part that is
// present puts its own entry in (install_interpreter_port and its kin), and
// tests put in stand-ins.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/hostrec.h"
#include "qx/util_list.h"
#include "qxplat/wintypes.h"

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

    // ---- Operands of the statement being run (at the program pointer) ----
    bool (*operand_at_end)();                    // the statement ends here
    bool (*operand_take_token)(uint16_t token);  // steps over the keyword when it is next
    bool (*operand_take_char)(char c);           // steps over the character when it is next
    // A number within min .. max (27 raised outside, operand errors raised).
    int32_t (*operand_number)(int32_t min, int32_t max);
    // A text of at most max characters into out (max + 1 bytes); its length.
    uint16_t (*operand_text)(char* out, uint16_t max);
    // The running line as source text, cut to size - 1; false when no line runs.
    bool (*running_line_text)(char* out, uint16_t size);
    bool (*program_suppresses_line)();  // the program switched the line display off

    // The output destination of the output statements (OUTPUTDEST): 0 the
    // current window's text area, bit 2 the printer, 0x10 an output window,
    // 0x800 column output.
    uint16_t (*output_destination)();
    void (*set_output_destination)(uint16_t destination);

    // The output channel (program output, listings): a text, one character
    // (control 9 a tab, 6 a column break), and the break check of long work
    // (non-zero when the user broke off).
    void (*output_text)(const char* text);
    void (*output_char)(char c);
    int16_t (*check_user_break)(uint16_t flags);
    // The text of function key n (0 to 40; Shift+F1 is 1), null when undefined.
    const char* (*function_key_text)(int n);
    // The event items of the system information (19, 21, 22, 25, -32768).
    int16_t (*event_item)(int16_t item);
    // The names of the open programs into a list box.
    void (*fill_program_names)(qxplat::HWND list);
    // Lists a text file into the current data window (LIST).
    void (*list_file)(const char* name);

    // ---- Object model ----
    // A window object of the class named by the string id in the application
    // object's window collection (default name when name is empty); 0 or a
    // message number, the object through out.
    uint16_t (*create_window_object)(uint16_t class_id, const char* name, qxplat::HWND window,
                                     QXOBJHANDLE* out);
    void (*destroy_object)(QXOBJHANDLE* slot);
    void (*queue_object_event)(QXOBJHANDLE object, uint16_t slot);
    void (*event_argument_int)(void* arguments, uint16_t value);
    // Nonzero when the slot's event can be handed on now (none bound, or a
    // pending menu command ran); 0 when a procedure is bound but cannot run.
    uint16_t (*event_can_pass)(QXOBJHANDLE object, uint16_t slot);
    // The argument area of the slot's event prepared for a direct call, null
    // when none is bound or the slot is not enabled now.
    void* (*prepare_event)(QXOBJHANDLE object, uint16_t slot);
    // Adds an integer argument passed by reference to *variable.
    void (*event_argument_ref)(void* arguments, int16_t* variable);
    void (*run_prepared_event)();  // the pending event runs at once
    QXOBJHANDLE (*application_object)();
    // The application object's window events (slots 16 to 24 with their two
    // arguments); a cancellable one answers 1 when cancelled.
    void (*queue_app_event)(uint16_t slot, int16_t a, int16_t b);
    uint16_t (*app_cancel_event)(uint16_t slot);
    // Frame messages the object model answers (1148, 1151, 1153, 1159,
    // 1576 to 1579).
    qxplat::LRESULT (*object_message)(qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
    void (*enable_form_windows)(uint16_t mode);
    // A click on a form's edit control during a key wait: the object's OnClick
    // or OnDblClick.
    void (*object_click)(void* object, bool double_click);
    void (*notify_properties)(QXOBJHANDLE object);  // refresh the Object Properties window
    void (*show_form_focus)(WINDOWCONTEXT* context);
    bool (*quit_allowed)();
    // The form's OnUnload and the object's QueryUnload: true when cancelled.
    bool (*unload_cancelled)(WINDOWCONTEXT* context);

    // ---- Forms and data views ----
    // One call into the forms and data views on a context (FormOp below).
    uint16_t (*view_call)(uint16_t operation, WINDOWCONTEXT* context, intptr_t argument);
    // Place of the current record among the records shown and their count.
    void (*record_position)(WINDOWCONTEXT* context, uint32_t* place, uint32_t* count);

    // ---- Editors ----
    qxplat::HWND (*editor_window)();
    uint16_t (*editor_mode)();       // the text editor's mode word
    bool (*editor_has_block)();      // a block is marked in the editor
    void (*editor_forget_block)();   // forgets and redraws the block marks
};

// Operations of RunPort::view_call; 0 = done, else a message number.
enum : uint16_t {
    VIEW_CLOSE_FILES = 1,      // close the window's forms and files (argument: ask to save)
    VIEW_SHOW_RECORD,          // show the current record again
    VIEW_RESELECT,             // reselect by the code in the argument
    VIEW_PAINT,                // paint the data view (argument: flags; 0x1000 measures only)
    VIEW_SCROLL_RECORDS,       // move the records shown by the argument (0 refreshes)
    VIEW_SAVE_CHANGED,         // ask to save a changed record before a view change
    VIEW_TABLE_POSSIBLE,       // 0 when the file's index can serve a table
    VIEW_RESET_DISPLAY,        // reset the record display position
    VIEW_FLUSH_FILES,          // flush the window's files (the end of the session)
    VIEW_RESET_FILES,          // reset every open file of the window
    FORM_CLEAR_EXTERNAL,       // clear the form's outside data objects
    FORM_SHOW_PAGE,            // show the form page
    FORM_REDRAW,               // redraw the form (argument: the parts)
    FORM_PAINT,                // paint a part of the form (argument: the RECT, form coordinates)
    FORM_ERASE,                // paint the form's background (argument: the device context)
    FORM_PLACE_EDIT,           // place the form's edit field again
    FORM_REBIND,               // read the form's bindings again
    FORM_SIZE,                 // the form's total size (argument: a POINT out)
    VIEW_SCROLL_VIEW,          // the data view's own scrolling (argument: MAKELONG(code, bar))
    VIEW_FREE_HANDLES,         // release the DOS handles of inactive windows' files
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
