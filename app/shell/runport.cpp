// The least behaviour of everything the shell asks of the interpreter and
// of the parts built on it: no program runs, no events are queued, errors
// unwind to the innermost trap whatever its mask, and boxes show them.
#include "shell/runport.h"

#include <cstring>

#include "qx/errortext.h"
#include "qxplat/error.h"
#include "qxplat/user.h"
#include "shell/frame.h"
#include "shell/startup.h"
#include "shell/msgbox.h"
#include "shell/shellstate.h"
#include "shell/textarea.h"

namespace qx::shell {

namespace {

// The mask is ignored: whatever code is raised inside body is caught by this, the innermost trap.
uint16_t plain_trap(uint16_t, void (*body)(void*), void* arg) {
    return qxplat::Catch([&] { body(arg); });
}

void plain_raise(const char* text, uint16_t code) {
    if (text) QXSETERRORTEXT(text, 0);
    // Bit 0x2000 is cleared from the code before it is thrown.
    qxplat::Throw(uint16_t(code & 0xDFFF));
}

// Shows what flag 4 asks for, as the run loop does outside a program.
uint16_t plain_report(uint16_t flags, uint16_t code) {
    // Codes carrying any of the bits 0x8200 or 0x5400 are passed back without a box. For flags 4
    // and code 0x0011 the box shows 17 and the result is 0x0211; if the box answers 0 the low nine
    // bits become 11, giving 0x020B.
    if ((flags & 4) && !(code & 0x8200) && !(code & 0x5400)) {
        code |= 0x0200;
        if (ERRORBOX(QXGETERRORTEXT(), uint16_t(code & ~0x0200)) == 0) code = uint16_t((code & 0xFE00) | 11);
    }
    // The insert text is cleared whether or not a box was shown, so it cannot carry over to the
    // next error.
    QXSETERRORTEXT(nullptr, 0);
    return code;
}

bool no() { return false; }
bool yes() { return true; }
void nothing() {}
uint16_t ok() { return 0; }
uint8_t no_resume(uint16_t) { return 0; }
void no_text(uint8_t, const char*) {}
// Without an interpreter nothing can be run.
void cannot_run(const char* name) { raise_error(name, 17); }
void post_shutdown(uint8_t) {
    // The restore-window flag is ignored; the frame is asked to shut down, and when there is no
    // frame nothing happens.
    if (HWNDFRAME) qxplat::PostMessage(HWNDFRAME, QXM_SHUTDOWN, 0, 0);
}
void no_mask(uint16_t) {}
bool no_position(char*, std::size_t, int32_t*) { return false; }
void no_restart(const char*, int32_t) {}
uint8_t not_running() { return 0; }
uint16_t no_delay() { return 0; }
void no_key(uint16_t) {}
void no_menu(const char*, uint32_t) {}
void no_choice(uint16_t, uint16_t) {}
void no_key_event(uint16_t, uint16_t, uint16_t*) {}
bool not_queued(uint16_t) { return false; }
void no_command_line(const char*) {}
void no_selection(uint16_t) {}
// Opening files and forms belongs to the forms and data views.
uint16_t file_not_opened(const char*, uint16_t, uint16_t, FILEOBJECT**) { return 52; }
uint16_t form_not_opened(const char*) { return 52; }
void keep_variables(LISTHEAD**, LISTHEAD***, uint8_t**) {}
void no_window(WINDOWCONTEXT*) {}

// Without an interpreter no statement runs, so there are no operands.
bool at_end() { return true; }
bool no_token(uint16_t) { return false; }
bool no_char(char) { return false; }
// Any attempt to read a number or text operand raises 83.
int32_t no_number(int32_t, int32_t) { raise_error(nullptr, 83); }
uint16_t no_text_operand(char*, uint16_t) { raise_error(nullptr, 83); }
bool no_line(char*, uint16_t) { return false; }

// Without the object model there are no objects, so no events.
uint16_t no_object(uint16_t, const char*, qxplat::HWND, QXOBJHANDLE* out) {
    // The handle slot is zeroed so callers never keep a stale object; answering 0 reports success
    // with no object.
    if (out) *out = 0;
    return 0;
}
void drop_object(QXOBJHANDLE* slot) {
    if (slot) *slot = 0;
}
void no_event(QXOBJHANDLE, uint16_t) {}
void no_argument(void*, uint16_t) {}
// Answers 1, so an event whose slot has no procedure bound is always handed on.
uint16_t can_pass(QXOBJHANDLE, uint16_t) { return 1; }
void* nothing_prepared(QXOBJHANDLE, uint16_t) { return nullptr; }
void no_reference(void*, int16_t*) {}
QXOBJHANDLE no_application() { return 0; }
void no_app_event(uint16_t, int16_t, int16_t) {}
uint16_t not_cancelled(uint16_t) { return 0; }
qxplat::LRESULT no_answer(qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM) { return 0; }
void no_mode(uint16_t) {}
void no_click(void*, bool) {}
void no_properties(QXOBJHANDLE) {}
bool not_cancelled_unload(WINDOWCONTEXT*) { return false; }

// Without forms and data views a window shows no records and no form.
uint16_t no_view(uint16_t, WINDOWCONTEXT*, intptr_t) { return 0; }
// Both outputs are required: the pointers are written without a null check.
void no_records(WINDOWCONTEXT*, uint32_t* place, uint32_t* count) {
    *place = 0;
    *count = 0;
}

qxplat::HWND no_editor() { return nullptr; }

// Read by destination() and cleared by reset_run_port, so a reset also sends output back to the
// text area (0).
uint16_t g_destination = 0;

// Output goes to the current window's text area.
void screen_text(const char* text) {
    // A null text writes nothing.
    for (; text && *text; ++text) TEXTPUTCHAR(uint8_t(*text));
}
void screen_char(char c) {
    // A tab becomes a single space and a column break (6) is dropped, since the text area has no
    // columns.
    if (c == 9) c = ' ';
    if (c != 6) TEXTPUTCHAR(uint8_t(c));
}
int16_t no_break(uint16_t) { return 0; }
const char* no_key_text(int) { return nullptr; }
// No event is pending: item 25 answers -1, the others 0.
int16_t no_event_item(int16_t item) { return item == 25 ? -1 : 0; }
void no_programs(qxplat::HWND) {}
void no_listing(const char*) {}
uint16_t destination() { return g_destination; }
void set_destination(uint16_t d) { g_destination = d; }

// RunPort{} zero-fills every entry first, so an entry left out here would be a null pointer rather
// than garbage.
RunPort least() {
    RunPort p{};
    p.trap = plain_trap;
    p.raise = plain_raise;
    p.report_error = plain_report;
    p.program_running = no;
    p.form_loop_running = no;
    p.program_loading = no;
    p.run_handover_pending = no;
    p.after_top_level_error = nothing;
    p.top_level_resume = no_resume;
    p.current_program_has_lines = no;
    p.run_statements = no_text;
    p.run_program = nothing;
    p.run_named_program = cannot_run;
    // End of a program run means shutting the shell down, since no interpreter can go on.
    p.end_program_run = post_shutdown;
    p.reset_run_state = nothing;
    p.reset_events = no_mask;
    p.end_menu_command = nothing;
    p.error_position = no_position;
    p.set_restart_variables = no_restart;
    p.run_state = not_running;
    // The break switch reads as on, while the pause switch reads as off.
    p.break_switch = yes;
    p.pause_switch = no;
    p.display_delay = no_delay;
    p.pending_events = no;
    p.key_events_enabled = no;
    p.queue_key_event = no_key;
    p.queue_menu_command = no_menu;
    p.deliver_menu_choice = no_choice;
    p.raise_key_event = no_key_event;
    p.queue_panel_event = not_queued;
    p.queue_mouse_event = not_queued;
    p.queue_timer_event = no;
    p.take_command_line = no_command_line;
    p.select_record = no_selection;
    p.app_takes_all_input = no;
    p.init_interpreter = ok;
    p.init_object_model = ok;
    p.init_mail = ok;
    // The only entry here that does real work: locking setup goes through the shell's own logon.
    p.network_lock_setup = logon_for_locking;
    p.init_import_export = ok;
    p.init_ole = ok;
    p.app_shutdown = nothing;
    p.open_database_file = file_not_opened;
    p.open_form = form_not_opened;
    p.lend_variables = keep_variables;
    p.window_changed = no_window;
    p.evaluator_callbacks = nothing;
    p.operand_at_end = at_end;
    p.operand_take_token = no_token;
    p.operand_take_char = no_char;
    p.operand_number = no_number;
    p.operand_text = no_text_operand;
    p.running_line_text = no_line;
    p.output_destination = destination;
    p.set_output_destination = set_destination;
    p.output_text = screen_text;
    p.output_char = screen_char;
    p.check_user_break = no_break;
    p.function_key_text = no_key_text;
    p.event_item = no_event_item;
    p.fill_program_names = no_programs;
    p.list_file = no_listing;
    p.program_suppresses_line = no;
    p.create_window_object = no_object;
    p.destroy_object = drop_object;
    p.queue_object_event = no_event;
    p.event_argument_int = no_argument;
    p.event_can_pass = can_pass;
    p.prepare_event = nothing_prepared;
    p.event_argument_ref = no_reference;
    p.run_prepared_event = nothing;
    p.application_object = no_application;
    p.queue_app_event = no_app_event;
    p.app_cancel_event = not_cancelled;
    p.object_message = no_answer;
    p.enable_form_windows = no_mode;
    p.object_click = no_click;
    p.notify_properties = no_properties;
    p.show_form_focus = no_window;
    p.quit_allowed = yes;
    p.unload_cancelled = not_cancelled_unload;
    p.view_call = no_view;
    p.record_position = no_records;
    p.editor_window = no_editor;
    p.editor_mode = ok;
    p.editor_has_block = no;
    p.editor_forget_block = nothing;
    return p;
}

// Filled during static initialisation, so run_port() is usable before main installs anything.
RunPort g_port = least();

}  // namespace

RunPort& run_port() {
    return g_port;
}

void reset_run_port() {
    g_port = least();
    g_destination = 0;
}

void raise_error(const char* text, uint16_t code) {
    g_port.raise(text, code);
    // Throwing here keeps the [[noreturn]] promise even if an installed raise comes back.
    qxplat::Throw(code);  // a port whose raise returned
}

}  // namespace qx::shell
