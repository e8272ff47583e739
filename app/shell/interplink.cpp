// The interpreter behind the shell's port: its traps, errors, run state,
// run loop and RUN, and the evaluator's view of the current window.
#include <cstring>
#include <string>

#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/dde.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/extlib.h"
#include "interp/interp.h"
#include "interp/keys.h"
#include "interp/records.h"
#include "interp/runtime.h"
#include "shell/commands.h"
#include "shell/print.h"
#include "interp/variables.h"
#include "qx/exprcrunch.h"
#include "qxplat/user.h"
#include "shell/filelink.h"
#include "shell/frame.h"
#include "shell/hostsvc.h"
#include "shell/runport.h"
#include "shell/shellstate.h"

using namespace qx::interp;
using namespace qxplat;

namespace qx::shell {

namespace {

// Runs body with arg under catch_errors with the given mask and returns what catch_errors returns;
// the lambda captures body and arg by reference, so they are used only during this call.
uint16_t trap(uint16_t mask, void (*body)(void*), void* arg) {
    return catch_errors(mask, [&] { body(arg); });
}

void raise(const char* text, uint16_t code) {
    RAISEERRORTEXT(text, code);
}

bool program_running() {
    return g_run.program_running != 0;
}

// A run handover is pending while the RF2_RESTART bit of the chain flags is set;
// after_top_level_error clears it.
bool handover_pending() {
    return (g_run.chain_flags & RF2_RESTART) != 0;
}

// Looks for a message of this one id addressed to the frame without removing it; with no frame it
// is never queued.
bool queued(UINT message) {
    MSG m;
    return HWNDFRAME && PeekMessage(&m, HWNDFRAME, message, message, PM_NOREMOVE);
}

// The frame's message of a step, posted once.
void post_once(UINT message) {
    // Checking the queue first keeps repeated steps from stacking several copies of the same frame
    // message.
    if (HWNDFRAME && IsWindow(HWNDFRAME) && !queued(message)) PostMessage(HWNDFRAME, message, 0, 0);
}

void after_top_level_error() {
    g_run.chain_flags &= uint16_t(~RF2_RESTART);
}

bool has_lines() {
    // The first node of the line list is not counted as a line (error_position starts after it),
    // so a program has lines only with more than one node.
    return g_run.program && g_run.program->lines.count > 1;
}

void run_statements(uint8_t mode, const char* text) {
    if (text) g_run.pointer = text;
    RUNSTATEMENTS(mode);
}

// RUN with the quoted name as its argument; the run request reaches the frame.
void run_named(const char* name) {
    // The evaluator reads from g_run.pointer after this function returns, so the argument text
    // needs static storage. It holds an opening quote and the name, with no closing quote.
    static std::string argument;
    argument = std::string("\"") + name;
    g_run.pointer = argument.c_str();
    try {
        STMTRUN();
    } catch (const qxplat::QxError&) {
        // When RUN fails after setting up a handover, the frame still gets one run request before
        // the error goes on to the caller.
        if (handover_pending()) post_once(QXM_RUNREQUEST);
        throw;
    }
}

void end_run(uint8_t restore) {
    ENDPROGRAMRUN(restore);
    // Once the run has ended, the frame is told to shut down, at most once while such a message is
    // queued.
    post_once(QXM_SHUTDOWN);
}

void reset_run_state() {
    RESETRUNSTATE(1);
}

void reset_events(uint16_t classes) {
    g_run.enabled_events = classes;
}

// Prefers the program and line where the error was raised over the current ones. The path is
// truncated to size - 1 characters. The line number counts nodes from the one after the list's
// first, from 1: if at is the third such node, *line is 3. If at is never met, *line ends up as
// the number of nodes counted.
bool error_position(char* file, size_t size, int32_t* line) {
    PROGRAMRECORD* program = g_run.error_program ? g_run.error_program : g_run.program;
    PROGRAMLINE* at = g_run.error_line ? g_run.error_line : g_run.line;
    if (!program || !at || size == 0) return false;
    std::strncpy(file, program->file.path, size - 1);
    file[size - 1] = 0;
    int32_t n = 0;
    for (LISTNODE* node = program->lines.first ? program->lines.first->next : nullptr; node; node = node->next) {
        ++n;
        if (node == &at->link) break;
    }
    *line = n;
    return true;
}

// Only two states are reported: 2 while a program runs, otherwise 0.
uint8_t run_state() {
    return g_run.program_running ? 2 : 0;
}

bool break_switch() {
    return (g_run.break_mask & 0x10) != 0;
}

uint16_t display_delay() {
    return g_run.display_delay;
}

uint16_t init_interpreter() {
    // The first nonzero code from INITPROGRAMS stops initialisation before the allowlist is read
    // and the evaluator is set up.
    if (uint16_t e = INITPROGRAMS()) return e;
    qx::interp::read_library_allowlist();
    return INITEVALUATOR();
}

void window_changed(WINDOWCONTEXT* context) {
    // The evaluator's caret points into the window's own text, or is null when there is no window.
    g_eval.caret = context ? &context->text : nullptr;
}

void evaluator_callbacks() {
    g_eval.session = MAINSESSION;
    g_eval.free_memory = GETFREEMEMORY;
    window_changed(CURWINDOW);
}

bool at_end() {
    return ATSTMTEND() != 0;
}

bool take_token(uint16_t token) {
    return at_token(g_run.pointer, token);
}

bool take_char(char c) {
    // Advances the pointer only on a match, so a failed test consumes nothing.
    if (*g_run.pointer != c) return false;
    ++g_run.pointer;
    return true;
}

int32_t number_operand(int32_t min, int32_t max) {
    // Error 83 when the statement has no operand left; error 27 when the value is out of range,
    // e.g. 15 with min 1 and max 14.
    if (ATSTMTEND()) RAISEERROR(83);
    int32_t n = EVALLONGARG(0);
    if (n < min || n > max) RAISEERROR(27);
    return n;
}

uint16_t text_operand(char* out, uint16_t max) {
    if (ATSTMTEND()) RAISEERROR(83);
    uint16_t n = EVALSTRARG(max);
    // out must have room for the returned length plus the terminator written after it.
    std::memcpy(out, g_text_buffer, n);
    out[n] = 0;
    return n;
}

bool running_line(char* out, uint16_t size) {
    if (!g_run.program_running || !g_run.line || size < 2) return false;
    uint16_t length = size;
    // Returns false when EXUNCRUN reports nonzero and has left the text empty; otherwise the last
    // byte of out is forced to a terminator.
    if (EXUNCRUN(g_run.line->text, out, &length) && !out[0]) return false;
    out[size - 1] = 0;
    return true;
}

uint16_t output_destination() {
    return g_output_kind;
}

void set_output_destination(uint16_t destination) {
    g_output_kind = destination;
}

}  // namespace

// Fills the run port with this file's functions and the interpreter's own entry points, then hands
// the file layer its port. After that it installs the printer hooks, the run-time core, DDE, the
// record functions and the menu commands, in that order.
void install_interpreter_port() {
    RunPort& p = run_port();
    p.trap = trap;
    p.raise = raise;
    p.report_error = REPORTERROR;
    p.program_running = program_running;
    p.run_handover_pending = handover_pending;
    p.after_top_level_error = after_top_level_error;
    p.current_program_has_lines = has_lines;
    p.run_statements = run_statements;
    p.run_program = RUNPROGRAM;
    p.run_named_program = run_named;
    p.end_program_run = end_run;
    p.reset_run_state = reset_run_state;
    p.reset_events = reset_events;
    p.error_position = error_position;
    p.run_state = run_state;
    p.break_switch = break_switch;
    p.display_delay = display_delay;
    p.init_interpreter = init_interpreter;
    p.window_changed = window_changed;
    p.evaluator_callbacks = evaluator_callbacks;
    p.operand_at_end = at_end;
    p.operand_take_token = take_token;
    p.operand_take_char = take_char;
    p.operand_number = number_operand;
    p.operand_text = text_operand;
    p.running_line_text = running_line;
    p.output_destination = output_destination;
    p.set_output_destination = set_output_destination;
    p.lend_variables = lend_variables;
    p.output_text = OUTPUTTEXT;
    p.output_char = OUTPUTCHAR;
    // Narrows CHECKUSERBREAK's result to the port's 16-bit signed type.
    p.check_user_break = [](uint16_t flags) -> int16_t { return int16_t(CHECKUSERBREAK(flags)); };
    p.function_key_text = function_key_text;
    install_file_layer_port();
    // The output channel's printer kind prints through the shell's text printing.
    g_channel_hooks.begin_print_job = BEGINPRINTJOB;
    g_channel_hooks.end_print_job = ENDPRINTJOB;
    g_channel_hooks.print_char = [](char c) { PRINTCHAR(uint8_t(c)); };
    g_channel_hooks.print_attribute = SETPRINTATTRIBUTE;
    qx::interp::install_runtime();
    qx::interp::install_dde();  // after the run-time core: wraps its shutdown
    qx::interp::install_record_functions();
    install_menu_commands();
}

}  // namespace qx::shell
