// The ports the interpreter serves to the parts below it (app/ports/): the
// evaluation of the statement being run, the open programs and the run,
// records read through their files' conditions, the output channel, the
// recorder of user actions and the Comms object's serial line; and the
// interpreter's few operations of the shell's windows port. The operations
// of these ports that are the shell's own (the printer, the shell's name
// lists and group filter, the recorder's file and form lines) are filled by
// the shell after these (qx::shell::install_ports).
#include "interp/interp.h"

#include <string>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "interp/channels.h"
#include "interp/comms.h"
#include "interp/convert.h"
#include "interp/dde.h"
#include "interp/debugger.h"
#include "interp/dialogstmt.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/msgevent.h"
#include "interp/outputstmt.h"
#include "interp/programs.h"
#include "interp/querylink.h"
#include "interp/recorder.h"
#include "interp/filestmts.h"
#include "interp/runtime.h"
#include "interp/seams.h"
#include "interp/services.h"
#include "interp/toplevel.h"
#include "interp/variables.h"
#include "interp/varstmts.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/programs.h"
#include "ports/recorder.h"
#include "ports/recordreads.h"
#include "ports/serial.h"
#include "ports/windows.h"

namespace qx::interp {

namespace {

using namespace qxplat;

// Adapts the no-return RAISEERRORTEXT to a plain function so it can be stored in the port; text
// may be null, and a text attached by an earlier raise is kept.
void raise(const char* text, uint16_t code) { RAISEERRORTEXT(text, code); }

// The evaluation port: errors, clauses, evaluation, variables.
qx::host::EvaluationPort evaluation_port() {
    using ::ATTRIBUTEKEYWORD;
    // Value-initialised, so every operation not assigned below stays null until someone else fills
    // it.
    qx::host::EvaluationPort p{};
    // Errors and traps.
    p.raise = raise;
    p.report_error = REPORTERROR;
    p.trap_errors = run_trapped;
    p.break_requested = CHECKUSERBREAK;
    // Writes the same ERR number that err_number below exposes by address, so parts can set it
    // through either route.
    p.note_program_error = [](uint16_t number) { g_run.err_number = number; };
    // The clauses at the program pointer, and moving it.
    p.no_more_clauses = ATSTMTEND;
    p.accept_keyword = TESTKEYWORD;
    p.require_keyword = EXPECTKEYWORD;
    p.take_comma = TESTCOMMA;
    p.read_text_clause = EVALSTRARG;
    p.read_number_clause = EVALNUMARG;
    p.read_integer_clause = EVALREQINT;
    p.read_attribute_clause = ATTRIBUTEKEYWORD;
    p.read_field_or_variable = PARSEVARREF;
    p.read_request_statement = request_statement;
    // Moves the program pointer forward over n crunched bytes without checking them, so the caller
    // must already know those bytes are there.
    p.skip_bytes = [](uint16_t n) { g_run.pointer += n; };
    p.skip_to_statement_end = [] { g_run.pointer = statement_end(g_run.pointer); };
    p.evaluate_clause = [] { g_run.pointer = EVALEXPR(g_run.pointer); };
    p.resume_at = [](const char* place) { g_run.pointer = place; };
    // Points the clause readers at a separate text and returns the old program pointer. The caller
    // must hand that value to return_to afterwards. For example, kept = read_text(t), then
    // read_number_clause(), then return_to(kept).
    p.read_text = [](const char* text) {
        const char* kept = g_run.pointer;
        g_run.pointer = text;
        return kept;
    };
    p.return_to = [](const char* kept) { g_run.pointer = kept; };
    // Points the program pointer at an empty text, so no clause of the current statement is left
    // to read.
    p.clear_statement = [] { g_run.pointer = ""; };
    // Evaluation.
    p.evaluate_code = EVALEXPR;
    p.evaluate_in_place = EVALEXPRINPLACE;
    p.text_space = ALLOCSTRING;
    p.recast_number = CONVERTVALUE;
    p.truth_of = VALUEISTRUE;
    p.condition_holds = CONDITIONTRUE;
    p.run_assignment = IMPLICITLET;
    p.value_of_field = FIELDTOVALUE;
    p.evaluate_separately = evaluate_apart;
    p.release_nested_value = drop_nested_value;
    // Variables.
    p.alloc_array = [](VARRECORD* variable, uint32_t n) -> uint16_t {
        return catch_errors(TRAP_CALLBACK, [&] { ALLOCARRAY(variable, n); });
    };
    p.store_variable_text = STOREVARTEXT;
    p.assign_variable = STOREVAR;
    p.variable_as_text = VARVALUETEXT;
    // Element 0 means the variable's own value. Any other element is 1-based and is read with
    // index element - 1, so element 3 reads array index 2 into *value.
    p.variable_value = [](const VARRECORD* variable, uint32_t element, DMLVALUE* value) {
        *value = variable->value;
        if (element) GETARRAYELEMENT(variable, element - 1, value);
    };
    p.global_variable_list = global_variables;
    // Values as text.
    p.number_as_text = FORMATNUMVALUE;
    p.display_text_of = FORMATVALUETEXT;
    p.validate_expression = CHECKEXPRTEXT;
    // The query optimiser's evaluations.
    p.evaluate_function_call = query_function_call;
    p.evaluate_fn_call = query_fn_call;
    p.format_with_picture = query_format_number;
    p.evaluate_query_expression = query_evaluate;
    p.file_matches_pattern = query_match_pattern_file;
    p.stack_room = check_stack;
    p.session_user = user_name;
    // Read through a function, so callers see the current mask, including bit 0x10 set by
    // begin_long_operation.
    p.break_mask = [] { return g_run.break_mask; };
    // The state the parts read.
    p.program_pointer = &g_run.pointer;
    p.text_buffer = g_text_buffer;
    p.value_top = &g_eval.sp;
    p.err_number = &g_run.err_number;
    p.report_mask = g_run.report_mask;
    p.program_mask = g_run.program_mask;
    // Returned through functions, so each call yields the session's settings as they stand at that
    // moment, not at install time.
    p.date_format = [] { return &current_date_format(); };
    p.separators = [] { return &session_seps(); };
    p.date_names = [] { return &session_date_names(); };
    return p;
}

// The programs port: open programs, the run state, events.
qx::host::ProgramPort program_port() {
    qx::host::ProgramPort p{};
    p.run_object_text = run_form_text;
    p.event_mask = GETEVENTMASK;
    p.change_event_masks = SETEVENTMASKS;
    p.queued_event_count = QUEUEDEVENTCOUNT;
    p.switch_program = GETPROGRAM;
    p.discard_program = CLOSEPROGRAM;
    p.reset_run = RESETRUNSTATE;
    p.run_current_program = STMTRUN;
    p.open_programs = program_list;
    p.add_program_line = insert_program_line;
    p.program_first_line = first_program_line;
    p.procedure_heading = PROCEDURELINE;
    p.edit_procedure = qx::editors::edit_procedure;
    p.empty_program = clear_program_lines;
    p.end_with_empty_line = ensure_empty_last_line;
    p.history_line = GETLINETEXT;
    p.history_program = command_history;
    p.history_limit = command_history_limit;
    p.change_history_limit = set_command_history_limit;
    p.drop_history_line = delete_command_history_line;
    p.new_argument_block = NEWARGBLOCK;
    p.pass_event_argument = add_event_argument;
    // A mask of 0 means use g_dispatch_mask, the event classes that may be dispatched now.
    p.call_event_procedure = [](const char* name, uint16_t mask) {
        run_event_procedure(name, mask ? mask : g_dispatch_mask);
    };
    p.argument_variable = temp_variable;
    p.free_argument_variable = free_temp_variable;
    // Queues an event of the given class and returns its data bytes for the caller to fill, or
    // null when QUEUEEVENT returned no event.
    p.queue_event = [](uint16_t event_class) -> uint8_t* {
        QUEUEDEVENT* e = QUEUEEVENT(-1, event_class, nullptr, 0);
        return e ? e->data : nullptr;
    };
    p.run_message_event = [](HGLOBAL block, MESSAGEARGS* args, void* queued) {
        RUNMESSAGEEVENT(block, args, queued, 1);
    };
    p.dispatch_pending_events = [] { return ::POLLEVENTS(); };
    p.allow_menu_events = [] { return ::ENABLEMENUEVENTS(); };
    p.stop_menu_events = [] { ::DISABLEMENUEVENTS(); };
    p.debugger_shown = [] { return debugger_open(); };
    // which selects the setting: 0 is the debug switch as 0 or 1, 1 is the delay, 2 is whether the
    // debugger window is open, and any other value gives the SQL debug level.
    p.debug_setting = [](uint16_t which) -> int32_t {
        switch (which) {
            case 0: return debug_switch() ? 1 : 0;
            case 1: return debug_delay();
            case 2: return debugger_open() ? 1 : 0;
            default: return qx::exchange::sql_debug_level();
        }
    };
    // Uses the same selectors as debug_setting. For 2, nonzero opens the debug window with the
    // current delay and zero closes it. For any other selector, any nonzero value stores 255. The
    // result is always 0.
    p.set_debug_setting = [](uint16_t which, int32_t value) -> uint16_t {
        switch (which) {
            case 0: set_debug_switch(value != 0); break;
            case 1: set_debug_delay(uint16_t(value)); break;
            case 2:
                if (value) SHOWDEBUGWINDOW(debug_delay(), 0);
                else CLOSEDEBUGWINDOW();
                break;
            default: qx::exchange::set_sql_debug_level(value ? 255 : 0); break;
        }
        return 0;
    };
    p.program_running = &g_run.program_running;
    p.current_program = &g_run.program;
    p.current_line = &g_run.line;
    p.chain_flags = &g_run.chain_flags;
    // Clearing the pointer leaves no text of the former statement to read, so the run goes on from
    // the given line.
    p.continue_run_at = [](PROGRAMRECORD* program, PROGRAMLINE* line) {
        g_run.program = program;
        g_run.line = line;
        g_run.pointer = "";
    };
    // Keeps the current line pointing at a live line when a line is moved; other lines leave it
    // untouched.
    p.follow_line_move = [](PROGRAMLINE* from, PROGRAMLINE* to) {
        if (g_run.line == from) g_run.line = to;
    };
    // Clears only the chain and restart bits and keeps any other RF2 flag; the cast keeps the
    // complemented mask to 16 bits.
    p.cancel_chain = [] { g_run.chain_flags &= uint16_t(~(RF2_CHAIN | RF2_RESTART)); };
    // Returns the former value for resume_run. Each caller restores its own saved value, so nested
    // suspensions unwind correctly.
    p.suspend_run = []() -> uint16_t {
        const uint16_t was = g_run.program_running;
        g_run.program_running = 0;
        return was;
    };
    p.resume_run = [](uint16_t was_running) { g_run.program_running = was_running; };
    p.pass_over_line = [](PROGRAMLINE* next) { g_run.line = next; };
    return p;
}

// The records port.
qx::host::RecordReadPort record_port() {
    qx::host::RecordReadPort p{};
    p.flush_file = flush_file_trapped;
    p.prompts_suppressed = [] { return g_no_prompt; };
    p.in_dde_command = dde_executing;
    p.read_record_retrying = read_record_retry;
    // Makes index current only for this read. The read runs under a trap so the file's own index
    // is put back before any error is raised again; without the trap, an error would leave the
    // borrowed index current. The result is 1 when a record satisfying the file's condition was
    // read, else 0.
    p.read_in_index = [](FILEOBJECT* file, INDEXREC* index, uint16_t code) -> uint16_t {
        INDEXREC* current = file->current_index;
        file->current_index = index;
        uint16_t read = 0;
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { read = READRECORDRETRY(file, nullptr, code, 0); });
        file->current_index = current;
        if (e) RAISEERROR(e);
        return read;
    };
    // Sets bit 0x10 of the break mask and returns the whole former mask. end_long_operation
    // restores exactly that value, so calls must nest in order.
    p.begin_long_operation = []() -> uint16_t {
        const uint16_t saved = g_run.break_mask;
        g_run.break_mask |= 0x10;
        return saved;
    };
    p.end_long_operation = [](uint16_t saved) { g_run.break_mask = saved; };
    // Any nonzero result of TESTFILECONDITION counts as passing.
    p.record_passes_filter = [](FILEOBJECT* file) { return TESTFILECONDITION(file) != 0; };
    p.get_file_filter = [](FILEOBJECT* file, std::string* out) { *out = file_filter(file); };
    p.put_file_filter = [](FILEOBJECT* file, const std::string& crunched) {
        set_file_filter(file, crunched);
    };
    p.advise_file_change = DDEADVISEFILE;
    p.paste_link_field = PASTELINKFIELD;
    return p;
}

// The output port: channels, report blocks, the printer.
qx::host::OutputPort output_port() {
    qx::host::OutputPort p{};
    // The output channel.
    p.emit_text = OUTPUTTEXT;
    p.emit_char = OUTPUTCHAR;
    p.emit_chars = OUTPUTCHARS;
    p.emit_line = OUTPUTLINE;
    p.emit_counted_line = OUTPUTTEXTLINE;
    p.emit_new_lines = OUTPUTNEWLINES;
    p.emit_spaces = OUTPUTSPACES;
    p.emit_field = OUTPUTFIELD;
    p.emit_justified = OUTPUTJUSTIFIED;
    p.emit_aligned = OUTPUTALIGNED;
    p.emit_column_attribute = OUTPUTATTRCODE;
    p.emit_attribute = OUTPUTATTRIBUTE;
    // Dates, times and numbers written to it, numbers in the output's format.
    p.number_format = &g_numformat;
    p.program_number_format = &g_program_numformat;
    p.emit_date = OUTPUTDATE;
    p.emit_time = OUTPUTTIME;
    p.emit_integer = OUTPUTLONG;
    // Files of the output and input channels.
    p.send_output_to_file = OPENOUTPUTFILE;
    p.end_file_output = CLOSEOUTPUTFILE;
    p.take_input_from_file = OPENINPUTFILE;
    p.end_file_input = CLOSEINPUTFILE;
    p.read_input_line = INPUTLINE;
    p.let_go_of_output_file = release_output_file;
    p.send_output_to_window = [](const char* title) { return open_output_window(title, false); };
    p.message_for_open_error = open_error_message;
    p.run_report_heading = report_heading_block;
    p.query_report_block = report_block;
    p.query_report_host = report_host;
    p.end_page = FINISHPAGE;
    p.output_kind = &g_output_kind;
    return p;
}


// The recorder port.
qx::host::RecorderPort recorder_port() {
    qx::host::RecorderPort p{};
    // A null program asks whether recording into any program is in progress; a non-null result
    // means recording is on.
    p.macro_recording = [] { return MACRECORDING(nullptr) != nullptr; };
    p.recorder_source = [] { return MACSOURCE; };
    // Resetting CURCOMMAND stops statements recorded for the new source from carrying the previous
    // command stamp.
    p.set_recorder_source = [](uint8_t source) {
        MACSOURCE = source;
        CURCOMMAND = 0;
    };
    p.record_argument = MACADDARG;
    p.record_method_call = MACMETHODCALL;
    p.record_object_statements = record_statement_text;
    p.record_number = MACWORD;
    p.record_statement = MACSTAT;
    p.record_text = MACTEXT;
    p.record_property_set = MACPROPSET;
    p.start_recording = MACSTARTPROGRAM;
    p.end_recording = MACSTOP;
    p.lines_lost = MACLOSTLINES;
    p.quoted_literal = MACSTRINGLITERAL;
    p.record_add_object = MACADDOBJECT;
    p.record_dim_object = MACDIMOBJECT;
    p.record_remark = MACREMARK;
    p.set_record_indent = MACSETINDENT;
    // Returns the former remark setting so the caller can restore it.
    p.set_recorder_remarks = [](uint8_t on) {
        const uint8_t was = MACREMARKS;
        MACREMARKS = on;
        return was;
    };
    return p;
}

// The serial port of the Comms object.
qx::host::SerialPort serial_port() {
    qx::host::SerialPort p{};
    // Settings are loaded before the view is made, so it shows them. The thresholds, state, cid
    // and queues are passed by address, so writes through the view land in g_comms.
    p.comms_view = []() {
        CommsState& c = g_comms;
        load_comm_settings();
        return qx::host::CommsView{c.slots,          c.dial,     c.init,       &c.in_threshold, &c.out_threshold,
                                   &c.state,         &c.cid,     &c.in_queue,  &c.out_queue};
    };
    p.comm_open = COMOPEN;
    p.comm_close = COMCLOSE;
    // The stored cid is narrowed to the int16_t the COM routines take.
    p.comm_carrier = []() { return COMCARRIER(int16_t(g_comms.cid)); };
    p.comm_write = [](const char* text) { return COMWRITESTRING(int16_t(g_comms.cid), text); };
    p.wait_centiseconds = [](uint16_t n) { WAITCENTISECONDS(n); };
    // The direction slot holds 1 for sending and 0 for receiving and is set before the transfer
    // driver runs; a null path makes the driver ask.
    p.comm_transfer = [](const char* path, uint16_t send) {
        g_comms.slots[kSlotDirection] = send ? 1 : 0;
        COMTRANSFERFILE(path);
    };
    return p;
}

}  // namespace

// Each of the six ports is rebuilt and assigned whole, replacing anything set in them earlier. The
// windows port is only edited in place, so operations already in it stay.
void install_host_ports() {
    qx::host::g_evaluation = evaluation_port();
    qx::host::g_programs = program_port();
    qx::host::g_record_reads = record_port();
    qx::host::g_output = output_port();
    qx::host::g_recorder = recorder_port();
    qx::host::g_serial = serial_port();
    // The interpreter's operations of the shell's windows port: the program's
    // dialogs, the wait that lets messages through, the replace question.
    qx::host::WindowPort& windows = qx::host::g_windows;
    // The wait is counted in hundredths of a second, the unit WAITCENTISECONDS takes.
    windows.wait_with_messages = WAITCENTISECONDS;
    windows.confirm_replace = ask_replace;
    windows.build_user_dialog = make_user_dialog;
    windows.user_dialog_named = find_user_dialog;
    windows.discard_user_dialog = free_user_dialog;
    windows.show_user_dialog = run_user_dialog;
    windows.user_dialog_shown = active_user_dialog;
    windows.read_dialog_binding = dialog_binding;
}

}  // namespace qx::interp
