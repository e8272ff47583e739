// The form statements: OPEN FORM, CLOSE FORM, CLOSE REPORT, LOAD FORM and
// LOAD REPORT.
#include <string>

#include "records/records.h"
#include "formview/formview.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/shellport.h"
#include "interp/statements.h"
#include "qx/msgnum.h"

namespace qx::interp {

namespace {

// Evaluates a text argument of at most max characters, which EVALSTRARG leaves in g_text_buffer,
// and returns a copy of it. An empty text raises empty_error, unless empty_error is 0.
std::string text_argument(uint16_t max, uint16_t empty_error) {
    const uint16_t n = EVALSTRARG(max);
    if (n == 0 && empty_error) RAISEERROR(empty_error);
    return std::string(g_text_buffer, n);
}

// The files of the form open with the statement's share mode for its length.
struct ShareScope {
    // The share mode in force before the scope began; the destructor puts it back.
    uint16_t before;
    explicit ShareScope(uint16_t share) : before(qx::formview::g_form_open_share) {
        qx::formview::g_form_open_share = share;
    }
    ~ShareScope() { qx::formview::g_form_open_share = before; }
};

void open_form_rest() {
    // The default mode is 8. SHARE alone gives 32, and "SHARE, n" takes n from 0 to 8. Any mode
    // other than 8 gets the bits 0x120 added: SHARE,3 gives 0x123, and SHARE alone gives 0x120.
    uint16_t share = 8;
    if (TESTKEYWORD(TK_SHARE)) {
        share = 32;
        if (TESTCOMMA()) share = static_cast<uint16_t>(EVALREQRANGE(0, 8));
        if (share != 8) share |= 0x120;
    }
    const std::string name = text_argument(255, 40);
    int16_t start = 0;
    // "PAGE n" with n from 1 to 255 starts at page index n-1; PAGE 0 gives -1. Without PAGE, the
    // start is 0.
    if (TESTKEYWORD(TK_PAGE)) start = static_cast<int16_t>(EVALREQRANGE(0, 255) - 1);
    // Only the OPENFORM call runs under the statement's share mode.
    ShareScope scope(share);
    if (uint16_t e = OPENFORM(name.c_str(), start, 1)) RAISEERRORTEXT(name.c_str(), e);
}

}  // namespace

void STMTOPENFORM() {
    qxplat::HWND made = nullptr;
    if (TESTKEYWORD(TK_WINDOW))
        if (uint16_t e = shell().new_data_window(&made)) RAISEERROR(e);
    // Without WINDOW, errors from the rest of the statement go straight up. With a new window,
    // they are caught first so the window can be destroyed before the same error is raised again.
    if (!made) {
        open_form_rest();
        return;
    }
    if (uint16_t e = catch_errors(TRAP_CALLBACK, [] { open_form_rest(); })) {
        shell().destroy_data_window(made);
        RAISEERROR(e);
    }
}

void STMTCLOSEFORM() {
    WINDOWCONTEXT* w = qx::records::current_window();
    // Raises the error when there is no current window or the current window holds no form.
    if (!w || !w->form) RAISEERROR(qx::msg::kInvalidFormFile);
    CLOSEFORM(1);
}

void STMTCLOSEREPORT() {
    if (!REPORTFORM) RAISEERROR(qx::msg::kInvalidFormFile);
    CLOSEREPORTFORM(1);
}

void STMTLOADFORM() {
    // LOAD FORM allows names of up to 74 characters and opens at page 0. It sets no share scope,
    // so the share mode currently in g_form_open_share applies.
    const std::string name = text_argument(74, 40);
    if (uint16_t e = OPENFORM(name.c_str(), 0, 1)) RAISEERRORTEXT(name.c_str(), e);
}

void STMTLOADREPORT() {
    const std::string name = text_argument(74, 40);
    if (uint16_t e = OPENREPORTFORM(name.c_str(), 0)) RAISEERRORTEXT(name.c_str(), e);
}

}  // namespace qx::interp
