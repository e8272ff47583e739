// The run loop: crunches each line, walks its statements and steps through
// the lines of the running program.
#include <cstring>

#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/errortext.h"
#include "interp/notbuilt.h"
#include "interp/flow.h"
#include "interp/recorder.h"
#include "qx/cruncher.h"

using namespace qx::interp;

namespace {

void undo_procedure_entry() {
    UNDOPROCEDUREENTRY();
}

// Steps 6 to 10 of the run loop; returns when the loop is to end.
void run_lines(uint8_t mode) {
    RunState& r = g_run;
    const void* recorder_start = recorder_position();
    if (recorder_start && mode != RUN_CONTINUE && !r.program_running && r.pointer)
        note_command_line(qx::uncrunch_line(std::string(r.pointer, DMLSTRLEN(r.pointer))).c_str());
    for (;;) {
        if (mode != RUN_CONTINUE) {
            if (r.debugger_active && r.program_running && r.statement_counter == 0xFF) {
                r.statement_counter = 0;
                debug_statement(4, 0);
                r.statement_counter = 1;
            } else {
                r.statement_counter = 0;
            }
            const uint16_t err = r.line && r.pointer == r.line->text
                                     ? bind_stored_line(r.line)
                                     : bind_line(r.pointer, r.line_buffer, kLineBufferSize, 3, nullptr);
            if (err) {
                undo_procedure_entry();
                if (r.debugger_immediate) {
                    static const char kRemark[] = {'\xFF', '\xBD', 0};
                    std::memcpy(r.line_buffer, kRemark, sizeof kRemark);
                } else {
                    const char* text = QXGETERRORTEXT();
                    RAISEERRORTEXT(text && text[0] ? text : nullptr, err);
                }
            }
            r.pointer = r.line_buffer;
            while (*r.pointer) {
                if (*r.pointer == ':') {
                    ++r.pointer;
                    continue;
                }
                if (*r.pointer == '\'') break;  // a line or statement that is only a remark
                if (r.debugger_active && r.program_running)
                    debug_statement(r.pointer == r.line_buffer ? 12 : 4, err);
                if (EXECUTESTATEMENT()) return;
            }
        }
        mode = RUN_CRUNCH;
        if (!r.program_running) {
            if (r.error_code == 0 && recorder_position() == recorder_start) record_command_line();
            return;
        }
        PROGRAMLINE* next = r.line ? reinterpret_cast<PROGRAMLINE*>(r.line->link.next) : nullptr;
        if (!next && EXECTEXTRETURN())
            next = r.line ? reinterpret_cast<PROGRAMLINE*>(r.line->link.next) : nullptr;
        if (next) {
            r.line = next;
            r.pointer = next->text;
            continue;
        }
        if (r.procedure_depth) RAISEERROR(298);
        r.error_code = ERR_STOP;
        if (r.run_trap_level && g_trap_depth >= r.run_trap_level)
            g_trap_depth = static_cast<uint8_t>(r.run_trap_level - 1);
        STOPPROGRAM(ERR_STOP);
    }
}

// Restores the run flags, the nesting count and the innermost run loop's
// trap level however the run loop is left.
class RunScope {
public:
    RunScope(uint16_t flags, uint8_t trap_level) : flags_(flags), trap_level_(trap_level) {}
    ~RunScope() {
        g_run.run_flags = flags_;
        --g_run.run_nesting;
        g_run.run_trap_level = trap_level_;
    }

private:
    uint16_t flags_;
    uint8_t trap_level_;
};

}  // namespace

void RUNSTATEMENTS(uint8_t mode) {
    RunState& r = g_run;
    if (check_stack()) {
        undo_procedure_entry();
        RAISEERROR(198);
    }
    if (!r.pointer) r.pointer = "";
    const uint16_t saved_flags = r.run_flags;
    r.run_flags |= RF_RUNNING;
    r.statement_counter = 0;
    if (++r.run_nesting > kMaxRunNesting) {
        --r.run_nesting;
        r.run_flags = saved_flags;
        undo_procedure_entry();
        RAISEERROR(198);
    }
    RunScope scope(saved_flags, r.run_trap_level);
    ErrorTrap trap(TRAP_RUNLOOP);
    r.run_trap_level = trap.level();
    uint16_t code = trap.code();
    for (;;) {
        try {
            r.error_code = code;
            if (code) {
                code = 0;
                mode = RUNERRORRECOVER(r.error_code);
            }
            run_lines(mode);
            return;
        } catch (const qxplat::QxError& e) {
            if (!trap.owns(e)) throw;
            code = e.msg();
        }
    }
}
