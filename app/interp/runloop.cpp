// The run loop: binds each line, walks its statements and steps through
// the lines of the running program.
#include <bit>
#include <cstring>

#include "interp/calls.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/lineform.h"
#include "interp/services.h"
#include "qx/errortext.h"
#include "interp/seams.h"
#include "interp/flow.h"
#include "interp/recorder.h"
#include "qx/cruncher.h"

using namespace qx::interp;

namespace {

void undo_procedure_entry() {
    UNDOPROCEDUREENTRY();
}

// The start of each line: a pending single step is shown first.
inline void begin_line() {
    RunState& r = g_run;
    if (r.debugger_active && r.program_running && r.statement_counter == 0xFF) {
        r.statement_counter = 0;
        debug_statement(4, 0);
        r.statement_counter = 1;
    } else {
        r.statement_counter = 0;
    }
}

// Runs the statements of the line just bound into the line buffer (err:
// the binding's answer); true when the run loop is to return.
inline bool run_bound_line(uint16_t err) {
    RunState& r = g_run;
    if (err) [[unlikely]] {
        undo_procedure_entry();
        if (r.debugger_immediate) {
            static const char kRemark[] = {'\xFF', '\xBD', 0};
            std::memcpy(r.line_buffer.write(), kRemark, sizeof kRemark);
        } else {
            const char* text = QXGETERRORTEXT();
            RAISEERRORTEXT(text && text[0] ? text : nullptr, err);
        }
    }
    r.pointer = r.line_buffer;
    for (;;) {
        const char c = *r.pointer;
        if (c == 0 || c == '\'') return false;  // the end, or a remark
        if (c == ':') {
            ++r.pointer;
            continue;
        }
        if (r.debugger_active && r.program_running) [[unlikely]]
            debug_statement(r.pointer == r.line_buffer ? 12 : 4, err);
        if (run_statement_head()) return true;
        // end_statement, its end and ':' read once.
        count_statement_end();
        const char end = *r.pointer;
        if (end == 0) return false;
        if (end == ':') {
            ++r.pointer;
            continue;
        }
        if (end_statement_other()) return true;
    }
}

// Where a stored line that is END SUB or END FUNCTION alone begins (behind
// an empty label; no remark), else null. It names nothing, so its bound
// form is its own text.
inline const uint8_t* procedure_end_line(const PROGRAMLINE* line) {
    // The length only sorts out the other lines; the bytes decide.
    if (uint16_t(line->length - 5u) > 1u) return nullptr;
    const auto* t = reinterpret_cast<const uint8_t*>(line->text);
    t += t[0] == ' ';
    static_assert(std::endian::native == std::endian::little, "the head is read as a little-endian word");
    uint32_t head;
    std::memcpy(&head, t, 4);
    constexpr uint32_t kEndHead = qx::kTokenLead | uint32_t{TK_END} << 8 | uint32_t{qx::kTokenLead} << 16 |
                                  uint32_t{qx::kTokenLead} << 24;
    if (head == kEndHead && t[4] && !t[5]) return t;
    return nullptr;
}

// Such a line run as binding and the executor run it: its text in the line
// buffer, no insert text, the call left. A plain call puts its caller's
// line back at once, so the line's text is not copied for it.
inline void run_procedure_end(const uint8_t* text) {
    RunState& r = g_run;
    if (calls::leave_plain_call(static_cast<uint16_t>(0x100 + text[4]))) return;
    const uint16_t outer_code = g_statement_code;
    g_statement_code = TK_END;
    std::memcpy(r.line_buffer.write(), text, 6);
    QXGETERRORTEXT()[0] = 0;
    r.pointer = r.line_buffer + 5;
    ++r.statement_counter;
    leave_procedure();
    g_statement_code = outer_code;
}

// Steps 6 to 10 of the run loop; returns when the loop is to end.
void run_lines(uint8_t mode) {
    RunState& r = g_run;
    const void* recorder_start = recorder_position();
    if (mode != RUN_CONTINUE) {
        if (recorder_start && !r.program_running && r.pointer)
            note_command_line(qx::uncrunch_line(std::string(r.pointer, DMLSTRLEN(r.pointer))).c_str());
        begin_line();
        const uint16_t err = r.line && r.pointer == r.line->text
                                 ? bind_stored_line(r.line)
                                 : bind_line(r.pointer, r.line_buffer.write(), kLineBufferSize, 3, nullptr);
        if (run_bound_line(err)) return;
    }
    for (;;) {
        if (!r.program_running) {
            if (r.error_code == 0 && recorder_position() == recorder_start) record_command_line();
            return;
        }
        PROGRAMLINE* next = r.line ? reinterpret_cast<PROGRAMLINE*>(r.line->link.next) : nullptr;
        if (!next && EXECTEXTRETURN())
            next = r.line ? reinterpret_cast<PROGRAMLINE*>(r.line->link.next) : nullptr;
        if (next) [[likely]] {
            // A stored line: bound from its own text.
            r.line = next;
            r.pointer = next->text;
            begin_line();
            if (r.procedure_depth && g_fast_paths) {
                // The entry step takes only a SUB or FUNCTION line.
                if (g_entry_expected && enter_by_plan(next)) continue;
                if (const uint8_t* end = procedure_end_line(next); end && !r.debugger_active && !r.display_delay) {
                    run_procedure_end(end);
                    return;
                }
            }
            if (run_bound_line(bind_stored_line(next))) return;
            continue;
        }
        if (r.procedure_depth) RAISEERROR(qx::msg::kSubWithoutEndSubOrFunctionWithoutEnd);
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
    RunScope(uint16_t flags, uint8_t trap_level)
        : flags_(flags), trap_level_(trap_level), loop_depth_(g_run.loop_depth) {
        g_run.loop_depth = g_run.procedure_depth;
    }
    ~RunScope() {
        g_run.run_flags = flags_;
        --g_run.run_nesting;
        g_run.run_trap_level = trap_level_;
        g_run.loop_depth = loop_depth_;
    }

private:
    uint16_t flags_;
    uint8_t trap_level_;
    uint8_t loop_depth_;
};

// The stack check answers 0 for every frame above one it passed (it only
// refuses the last few KB of a thread's stack), so the run loop asks it
// again only below the lowest of its frames it passed on this thread.

inline bool stack_short(const void* frame) {
    using qx::interp::t_stack_passed;
    if (!g_fast_paths) [[unlikely]]
        return check_stack() != 0;
    const auto here = reinterpret_cast<uintptr_t>(frame);
    if (here >= t_stack_passed) return false;
    if (check_stack()) return true;
    t_stack_passed = here;
    return false;
}

}  // namespace

const char* qx::interp::g_run_caller = nullptr;

constinit thread_local uintptr_t qx::interp::t_stack_passed = UINTPTR_MAX;
size_t qx::interp::g_run_gap = 0;

void RUNSTATEMENTS(uint8_t mode) {
    RunState& r = g_run;
    char frame;
    if (g_run_caller) [[unlikely]] {
        const size_t gap = static_cast<size_t>(g_run_caller - &frame);
        if (g_run_caller > &frame && gap > g_run_gap) g_run_gap = gap;
        g_run_caller = nullptr;
    }
    if (stack_short(&frame)) {
        undo_procedure_entry();
        RAISEERROR(qx::msg::kMaximumProcedureDepthExceeded);
    }
    if (!r.pointer) r.pointer = "";
    const uint16_t saved_flags = r.run_flags;
    r.run_flags |= RF_RUNNING;
    r.statement_counter = 0;
    if (++r.run_nesting > kMaxRunNesting) {
        --r.run_nesting;
        r.run_flags = saved_flags;
        undo_procedure_entry();
        RAISEERROR(qx::msg::kMaximumProcedureDepthExceeded);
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
        } catch (const ProcedureLeft&) {
            // Thrown only while this loop's procedure is left.
            return;
        }
    }
}
