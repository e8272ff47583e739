// Errors and error traps: raising by number, the walk to the trap that
// accepts a code, the run loop's recovery, reporting and stopping.
#include <cstring>

#include "exchange/exchange.h"
#include "interp/evaluator.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/catalogue.h"
#include "qx/errortext.h"
#include "interp/shellport.h"
#include "interp/seams.h"
#include "interp/events.h"
#include "interp/runtime.h"
#include "formview/formview.h"
#include "objects/objects.h"
#include "interp/toplevel.h"
#include "interp/flow.h"
#include "interp/comms.h"
#include "records/records.h"
#include "qx/appstate.h"

namespace qx::interp {

namespace {

// Builds the resting state of a run: stop_level at kMaxTraps means no stop depth is recorded, and
// break_mask 0x00FF is the same value ENDPROGRAMRUN restores.
RunState make_run_state() {
    RunState r{};
    r.stop_level = kMaxTraps;
    r.break_mask = 0x00FF;
    r.enabled_events = 0x0F80;
    return r;
}

// Bit (number & 7) of byte (number >> 3), with the byte index kept within 64 bytes; for example,
// 27 reads bit 3 of byte 3.
bool mask_bit(const uint8_t* mask, uint16_t number) { return mask[(number >> 3) & 63] & (1u << (number & 7)); }

// Returns through the frames that a trap being unwound no longer covers.
void unwind_traps(uint8_t down_to) {
    RunState& r = g_run;
    // Walks the recorded raise depth down to down_to, one trap at a time, and only while that
    // depth names a real frame (1..kMaxTraps).
    while (r.first_raise_depth >= down_to && r.first_raise_depth >= 1 && r.first_raise_depth <= kMaxTraps) {
        const ERRFRAME& t = g_traps[r.first_raise_depth - 1];
        while (r.flow_depth > t.flow_depth) {
            const uint16_t before = r.flow_depth;
            POPRETURNFRAME(TK_GOSUB, 0);
            // Stops if a pop did not lower the flow depth, so that a frame that cannot be popped
            // does not loop forever.
            if (r.flow_depth >= before) break;
        }
        // A confirmed trap set inside a run loop also leaves the procedure it covered, or pops one
        // more return frame if that procedure is not the current one.
        if ((t.mask & ERR_CONFIRMED) && (t.mask & ERR_RUNLOOP) && r.flow_depth != 0) {
            if (t.procedure_depth == r.procedure_depth) {
                leave_procedure();
            } else {
                POPRETURNFRAME(0, 0);
            }
        }
        --r.first_raise_depth;
    }
}

// The other parts' steps of the clean-up: the query-by-example window, the
// serial port (or its transfer dialog), the print job, the share modes of
// the window's files.
void cleanup_parts() {
    qx::exchange::close_qbe_window();
    if (PREFS.close_comms_error) COMCLOSE();
    else COMCLOSEDIALOG();
    shell().end_print_job();
    RESTOREALLSHAREMODES();
}

// The program-error clean-up with the error's number.
void program_error_cleanup(uint16_t number) {
    RunState& r = g_run;
    // The guard keeps an error raised during the clean-up itself from cleaning the parts again; it
    // is cleared below on every call.
    if (!r.cleanup_running) {
        r.cleanup_running = true;
        cleanup_parts();
        // Bit 2 of handler_state tells RUNERRORRECOVER to report the error and continue rather
        // than jump to the handler.
        if (mask_bit(r.program_mask, number)) r.handler_state |= 2;
        // These three numbers, outside a bulk change, close the channel files without first
        // flushing the window's files.
        if ((number == qx::msg::kExactMatchNotFound || number == qx::msg::kEndOfFile || number == qx::msg::kBreak) && !r.bulk_change) {
            close_channel_files(true);
        } else {
            FLUSHWINDOWFILES();
            r.bulk_change = false;
            close_channel_files(true);
        }
    }
    r.cleanup_running = false;
    qx::formview::end_cell_edit();
    r.err_number = number;
}

}  // namespace

RunState g_run = make_run_state();
// g_trap_depth counts the frames in use; at 0, RAISEERRORTEXT throws without searching.
ERRFRAME g_traps[kMaxTraps];
uint8_t g_trap_depth = 0;



uint16_t run_trapped(uint16_t mask, void (*body)(void*), void* arg) {
    return catch_errors(mask, [&] { body(arg); });
}

void set_mask_bit(uint8_t* mask, uint16_t number, bool on) {
    // Only numbers 1 to 510 are stored; 510 sets bit 6 of byte 63.
    if (number < 1 || number > 510) return;
    const uint8_t bit = static_cast<uint8_t>(1u << (number & 7));
    if (on) mask[number >> 3] |= bit;
    else mask[number >> 3] &= static_cast<uint8_t>(~bit);
}

}  // namespace qx::interp

using namespace qx::interp;

void RAISEERROR(uint16_t code) { RAISEERRORTEXT(nullptr, code); }

void RAISEERRORTEXT(const char* text, uint16_t code) {
    RunState& r = g_run;
    r.run_flags &= static_cast<uint16_t>(~RF_ARGUMENTS);
    g_eval_nesting = 0;
    code &= static_cast<uint16_t>(~ERR_CONFIRMED);
    // Only the first raise since the last REPORTERROR records its depth and text; later raises,
    // such as during unwinding, keep the first.
    if (!r.text_slot_used) {
        r.first_raise_depth = g_trap_depth;
        if (text) QXSETERRORTEXT(text, 0);
        r.text_slot_used = true;
    }
    if (g_trap_depth == 0) throw qxplat::QxError(code);
    while (g_trap_depth > 1 && !(g_traps[g_trap_depth - 1].mask & code)) --g_trap_depth;
    const uint16_t mask = g_traps[g_trap_depth - 1].mask;
    // A confirmed or keep-cursor trap gets the program-error clean-up before the throw.
    if (mask & (ERR_CONFIRMED | ERR_KEEPCURSOR)) {
        program_error_cleanup(code & ERR_NUMBER);
        throw qxplat::QxError(code);
    }
    if (r.modal_trap_armed && (g_trap_depth == 1 || r.modal_deeper)) {
        r.modal_pending = true;
        throw qxplat::QxError(code);
    }
    // Records where a later stop should unwind to, unless the outermost trap caught it.
    if (g_trap_depth != 1) r.stop_level = g_trap_depth;
    throw qxplat::QxError(code);
}

void RAISEKEYWORDERROR(uint16_t token, uint16_t code) {
    char name[32] = {};
    GETDMLCOMMAND(name, token);
    // Cuts the keyword name to 15 characters.
    name[15] = 0;
    RAISEERRORTEXT(name, code);
}

void RAISEFILEERROR(uint16_t code) {
    const char* text = g_eval.session ? g_eval.session->error_text : nullptr;
    RAISEERRORTEXT(text && text[0] ? text : nullptr, code);
}

void RAISEWRITEERROR(int32_t dos_result) { RAISEERROR(dos_result == -1 ? qx::msg::kWriteFailed : qx::msg::kProblemWritingFile); }

void STOPPROGRAM(uint16_t code) {
    // Keeps the line of the first stop request if several arrive before a report.
    if (!g_run.stop_line) g_run.stop_line = g_run.line;
    g_run.stop_requested = true;
    RAISEERROR(code);
}

uint16_t REPORTERROR(uint16_t flags, uint16_t code) {
    RunState& r = g_run;
    const uint16_t number = code & ERR_NUMBER;
    uint16_t shown = code;
    if (flags & REPORT_PROGRAM) {
        // Program errors are shown with 0x2800 added, unless their bit in report_mask suppresses
        // showing.
        shown = static_cast<uint16_t>(code | 0x2800);
        if (number && (r.report_mask[number >> 3] & (1u << (number & 7)))) flags &= ~REPORT_SHOW;
    }
    bool confirmed = false;
    // A box appears only when the code has none of the bits 0x8200 or 0x5400, no handler is active
    // (except for program reports), and no modal trap is armed.
    if ((flags & REPORT_SHOW) && !(code & 0x8200) && !(code & 0x5400) &&
        (r.handler_state == 0 || (flags & REPORT_PROGRAM)) && !r.modal_trap_armed) {
        code |= ERR_QUIET;
        if (error_box(shown)) {
            confirmed = true;
            if (flags & REPORT_PROGRAM) code |= ERR_CONFIRMED;
        } else {
            // A refused box keeps the code's top seven bits and sets its number to 11; for
            // example, 0x0803 becomes 0x080B.
            code = static_cast<uint16_t>((code & 0xFE00) | 11);
        }
    }
    if ((flags & REPORT_PROGRAM) && !confirmed) {
        if (number && (r.program_mask[number >> 3] & (1u << (number & 7)))) r.handler_state |= 2;
        qx::formview::end_cell_edit();
        r.err_number = number;
    }
    // A pending stop unwinds to its recorded level, anything else to the current trap depth.
    if ((flags & REPORT_UNWIND) || r.stop_requested) {
        unwind_traps(r.stop_requested ? r.stop_level : g_trap_depth);
        r.stop_level = kMaxTraps;
        r.stop_requested = false;
    }
    // Clearing the slot lets the next raise record its own depth and text.
    QXSETERRORTEXT(nullptr, 0);
    r.text_slot_used = false;
    return code;
}

uint8_t RUNERRORRECOVER(uint16_t code) {
    RunState& r = g_run;
    r.modal_deeper = false;
    r.error_code = code;
    r.line = EXECLINEOWNER(r.line);
    // An already reported code is shown and the run goes on.
    if (code == ERR_REPORTED) {
        r.error_code = 0;
        REPORTERROR(REPORT_SHOW, code);
        return RUN_CONTINUE;
    }
    if (code != ERR_STOP && (r.program_running || r.debugger_immediate)) {
        if (r.handler_state & 2) {
            r.handler_state &= static_cast<uint16_t>(~2);
            REPORTERROR(0, code);
            end_menu_command();
            return RUN_CONTINUE;
        }
        // A handler takes over: the failing program and line are saved, its program is loaded if
        // it differs, and the run restarts at the handler line.
        if (r.handler_state) {
            // The handler takes over: the SQL statement in progress ends.
            qx::exchange::cancel_sql_statement();
            r.error_program = r.program;
            r.error_line = r.line;
            if (r.handler_program && r.handler_program != r.program) {
                GETPROGRAM(GP_GIVEN, r.handler_program, 0);
                debug_notify(4);
            }
            r.line = r.handler_line;
            r.pointer = r.line ? r.line->text : "";
            r.handler_state = 0;
            r.resume_ui_state = take_ui_state();
            REPORTERROR(0, code);
            end_menu_command();
            return RUN_CRUNCH;
        }
    }
    // Drops the trap depth below the run loop's own level; STOPPROGRAM then raises, so this path
    // never returns normally.
    if (r.run_trap_level && g_trap_depth >= r.run_trap_level)
        g_trap_depth = static_cast<uint8_t>(r.run_trap_level - 1);
    STOPPROGRAM(r.error_code);
}

uint16_t CHECKUSERBREAK(uint16_t flags) {
    RunState& r = g_run;
    if (!(r.break_mask & 0x10)) return 0;
    // 0x0100 resets the counters; 0x0400 and 0x0200 add the low byte to them (0x0405 adds 5 to
    // progress[0]); 0x0800 counts without polling; 0x1000 raises instead of returning.
    if (flags & 0x0100) {
        r.progress[0] = r.progress[1] = 0;
        r.progress_time = 0;
        return 0;
    }
    if (flags & 0x0400) r.progress[0] += flags & 0xFF;
    if (flags & 0x0200) r.progress[1] += flags & 0xFF;
    if (flags & 0x0800) return 0;
    if (break_key_pressed()) {
        if (flags & 0x1000) RAISEERROR(qx::msg::kBreak);
        return qx::msg::kBreak;
    }
    return 0;
}

void ENDPROGRAMRUN(uint8_t restore_window) {
    (void)restore_window;
    g_run.modal_deeper = false;
    g_run.break_mask = 0x00FF;
    RESETEVENTS(EVB_NOPROGRAM);
    qx::objects::end_of_run_bars();
    post_frame_message(QXM_SHUTDOWN);
}
