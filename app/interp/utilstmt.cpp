// The utility statements DEBUG, BREAK, PANEL, RENAME, COPY and DELETE (the
// files go through the shell's wildcard file operation).
#include <cstring>
#include <string>

#include "interp/crunched.h"
#include "interp/debugger.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/setstmt.h"
#include "exchange/exchange.h"
#include "formview/formview.h"
#include "records/records.h"
#include "interp/seams.h"
#include "interp/shellport.h"
#include "qx/msgnum.h"

namespace qx::interp {

namespace {

// The debugger's settings kept for its window.
struct DebugState {
    // speed is the value debug_delay returns and set_debug_delay writes; delay is reset to 0
    // whenever tracing starts.
    uint16_t speed = 1;
    uint16_t delay = 100;
    uint16_t level = 0;
    bool tracing = false;
};
DebugState g_debug;

}  // namespace

bool debug_switch() {
    return g_debug.tracing;
}
void set_debug_switch(bool on) {
    DebugState& d = g_debug;
    d.tracing = on;
    if (on) {
        // A speed of 0 is raised to 1 before tracing starts, and switching off stores 0, so the
        // speed shows whether tracing was last switched on.
        if (d.speed == 0) d.speed = 1;
        d.delay = 0;
        debug_trace(true, d.speed);
    } else {
        d.speed = 0;
        debug_trace(false, 0);
    }
}
uint16_t debug_delay() {
    return g_debug.speed;
}
void set_debug_delay(uint16_t delay) {
    g_debug.speed = delay;
}

namespace {

std::string name_argument(uint16_t max) {
    const uint16_t n = EVALSTRARG(max);
    // An empty name raises the no-file-name error, so every caller gets a non-empty text.
    if (n == 0) RAISEERROR(qx::msg::kNoFileNameGiven);
    return std::string(g_text_buffer, n);
}

// "old [,] [TO] new"
void two_names(std::string& from, std::string& to) {
    from = name_argument(255);
    TESTCOMMA();
    TESTKEYWORD(TK_TO);
    to = name_argument(255);
}

}  // namespace

}  // namespace qx::interp

using namespace qx::interp;

void STMTDEBUG(void) {
    DebugState& d = g_debug;
    // FILE, DIALOG and SQL each return at once, so COUNT is not read after them.
    if (TESTKEYWORD(TK_FILE)) {
        const std::string name = name_argument(255);
        qx::records::test_file(name.c_str());
        return;
    }
    if (TESTKEYWORD(TK_DIALOG)) {
        debug_dialog(static_cast<uint16_t>(EVALNUMARG(32767)));
        return;
    }
    if (TESTKEYWORD(TK_SQL)) {
        qx::exchange::debug_sql();
        return;
    }
    if (TESTKEYWORD(TK_ON)) {
        // ON without a comma traces at speed 1; with a comma the speed can be 0 to 255, and unlike
        // set_debug_switch a 0 stays 0.
        d.speed = TESTCOMMA() ? static_cast<uint16_t>(EVALNUMARG(255)) : 1;
        d.delay = 0;
        d.tracing = true;
        debug_trace(true, d.speed);
    } else if (TESTKEYWORD(TK_OFF)) {
        d.tracing = false;
        debug_trace(false, 0);
    } else if (TESTKEYWORD(TK_DEBUG)) {
        d.level = static_cast<uint16_t>(EVALNUMARG(255));
        debug_level(d.level);
    } else {
        // With ON, OFF or DEBUG absent, an optional ASK opens the debug window with the current
        // speed and delay.
        TESTKEYWORD(TK_ASK);
        debug_window(d.speed, d.delay);
    }
    // COUNT ON and COUNT OFF belong to an outside profiler: nothing to do.
    if (TESTKEYWORD(TK_COUNT)) {
        // COUNT followed by neither ON nor OFF is an invalid statement.
        if (!TESTKEYWORD(TK_ON) && !TESTKEYWORD(TK_OFF)) RAISEERROR(qx::msg::kInvalidStatement);
    }
}

void STMTBREAK(void) {
    RunState& r = g_run;
    // A plain BREAK sets 9, that is the 0x08 pause bit together with 1; ALL sets 16, the 0x10 bit
    // that break_switch tests.
    uint16_t bits = 9;
    if (TESTKEYWORD(TK_ALL)) bits = 16;
    else if (TESTKEYWORD(TK_QUIT)) bits = 4;
    else if (TESTKEYWORD(TK_ENTER)) bits = 2;
    if (TESTKEYWORD(TK_ON)) r.break_mask |= bits;
    else if (TESTKEYWORD(TK_OFF)) r.break_mask &= static_cast<uint16_t>(~bits);
    else return;
    shell().update_stop_button();
}

void STMTPANEL(void) {
    bool on = true;
    if (TESTKEYWORD(TK_OFF)) on = false;
    else TESTKEYWORD(TK_ON);
    if (ATSTMTEND()) {
        // Without numbers the selection bar is shown or hidden; an error is raised only when
        // showing it fails.
        if (shell().show_selection_bar(on ? 1 : 0) && on) RAISEERROR(qx::msg::kCantCreateChildWindow);
        return;
    }
    do {
        const int16_t n = EVALREQINT(14);
        if (n < 1) RAISEERROR(qx::msg::kInvalidNumericParameter);
        // Each number n from 1 to 14 maps to bit 1 << n: 3 gives 0x0008.
        const uint16_t bit = static_cast<uint16_t>(1u << n);
        const uint16_t before = g_settings.panel_disabled;
        if (on) g_settings.panel_disabled &= static_cast<uint16_t>(~bit);
        else g_settings.panel_disabled |= bit;
        // The button is redrawn only when its bit actually changed.
        if (before != g_settings.panel_disabled) shell().selection_button(static_cast<uint16_t>(n), on);
    } while (TESTCOMMA());
}

void STMTRENAME(void) {
    std::string from;
    std::string to;
    two_names(from, to);
    // A result of 0 from the file operation raises the error with the source name.
    if (shell().file_operation(from.c_str(), to.c_str(), FILEOP_RENAME) == 0)
        RAISEERRORTEXT(from.c_str(), qx::msg::kCantFindThisFile);
}

void STMTCOPY(void) {
    // COPY QUERY, QBE QUERY, FROM, SELECT and TO have statements of their own.
    std::string from;
    std::string to;
    two_names(from, to);
    if (shell().file_operation(from.c_str(), to.c_str(), FILEOP_COPY) == 0)
        RAISEERRORTEXT(from.c_str(), qx::msg::kCantFindThisFile);
}

void STMTDELETE(void) {
    if (TESTKEYWORD(TK_FORM)) {
        WINDOWCONTEXT* w = current_window();
        // DELETE FORM needs a current window in form view that holds a form.
        if (!w || !(w->view & WCV_FORM) || !w->form) RAISEERROR(qx::msg::kInvalidFormFile);
        qx::formview::delete_form_statement();
        return;
    }
    // A file name for DELETE is limited to 78 characters, unlike the 255 allowed for RENAME and
    // COPY.
    const std::string name = name_argument(78);
    if (shell().file_operation(name.c_str(), nullptr, FILEOP_ERASE) == 0)
        RAISEERRORTEXT(name.c_str(), qx::msg::kCantDeleteFile);
}

