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

namespace qx::shell {

namespace {

uint16_t plain_trap(uint16_t, void (*body)(void*), void* arg) {
    return qxplat::Catch([&] { body(arg); });
}

void plain_raise(const char* text, uint16_t code) {
    if (text) QXSETERRORTEXT(text, 0);
    qxplat::Throw(uint16_t(code & 0xDFFF));
}

// Shows what flag 4 asks for, as the run loop does outside a program.
uint16_t plain_report(uint16_t flags, uint16_t code) {
    if ((flags & 4) && !(code & 0x8200) && !(code & 0x5400)) {
        code |= 0x0200;
        if (ERRORBOX(QXGETERRORTEXT(), uint16_t(code & ~0x0200)) == 0) code = uint16_t((code & 0xFE00) | 11);
    }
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
    p.end_program_run = post_shutdown;
    p.reset_run_state = nothing;
    p.reset_events = no_mask;
    p.end_menu_command = nothing;
    p.error_position = no_position;
    p.set_restart_variables = no_restart;
    p.run_state = not_running;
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
    p.network_lock_setup = logon_for_locking;
    p.init_import_export = ok;
    p.init_ole = ok;
    p.app_shutdown = nothing;
    p.open_database_file = file_not_opened;
    p.open_form = form_not_opened;
    p.lend_variables = keep_variables;
    p.window_changed = no_window;
    p.evaluator_callbacks = nothing;
    return p;
}

RunPort g_port = least();

}  // namespace

RunPort& run_port() {
    return g_port;
}

void reset_run_port() {
    g_port = least();
}

void raise_error(const char* text, uint16_t code) {
    g_port.raise(text, code);
    qxplat::Throw(code);  // a port whose raise returned
}

}  // namespace qx::shell
