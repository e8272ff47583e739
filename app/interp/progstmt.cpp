// The program statements CHAIN, NEW, EDIT, LOAD and SAVE (RUN and the start
// of a run are in runprogram.cpp). Their forms of other parts (NEW TEXT,
// LOAD QUERY, SAVE KEY ...) are rows of the statement forms table; EDIT
// QUERY, EDIT UPDATE, NEW WINDOW and SAVE FILE are read here.
#include <cstring>

#include "interp/crunched.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "editors/editors.h"
#include "exchange/exchange.h"
#include "records/records.h"
#include "interp/evaluator.h"
#include "interp/shellport.h"
#include "qx/msgnum.h"
#include "qx/util_string.h"
#include "interp/seams.h"
#include "formview/formview.h"

using namespace qx::interp;

namespace {


// SAVE FILE [name]: the definition file of the named open file, or of the
// current file.
void save_file_definition() {
    FILEOBJECT* file = nullptr;
    if (ATSTMTEND()) {
        WINDOWCONTEXT* w = current_window();
        file = w ? w->current_file : nullptr;
        if (!file) RAISEERROR(qx::msg::kNoFileSelected);
    } else {
        EVALSTRARG(30);
        char name[32] = {};
        std::strncpy(name, g_text_buffer, 30);
        STRUPPER(name);
        if (!name[0]) RAISEERROR(qx::msg::kNoFileNameGiven);
        file = qx::records::find_open_file(current_window(), name);
        if (!file) RAISEERRORTEXT(name, qx::msg::kNotAnOpenFile);
    }
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = SAVEFILEDEF(file, 0)) qx::records::raise_file_error(file, e);
}

}  // namespace

void STMTCHAIN(void) {
    RunState& r = g_run;
    r.chain_flags |= RF2_CHAIN;
    PRGLOADFILE(0);
    // The loading returned: the program was opened beside the current one.
    r.chain_flags &= static_cast<uint16_t>(~(RF2_CHAIN | RF2_RESTART));
}

void STMTNEW(void) {
    RunState& r = g_run;
    if (TESTKEYWORD(TK_WINDOW)) {
        qxplat::HWND made = nullptr;
        if (uint16_t e = shell().new_data_window(&made)) RAISEERROR(e);
        shell().set_window_titles();
        return;
    }
    const bool running = r.program_running != 0;
    CLOSEPROGRAM(r.program);
    r.line = reinterpret_cast<PROGRAMLINE*>(r.program->lines.first);
    qx::editors::show_in_editor(r.program);
    debug_notify(3);
    RESETRUNSTATE(1);
    // The lines of the running program are gone: the run ends here.
    if (running) STOPPROGRAM(ERR_STOP);
}

void STMTEDIT(void) {
    RunState& r = g_run;
    if (TESTKEYWORD(TK_NEXT)) {
        PROGRAMRECORD* running = r.program;
        PROGRAMRECORD* next = GETPROGRAM(GP_NEXT, nullptr, 0);
        qx::editors::show_in_editor(next, true);
        if (r.program_running) GETPROGRAM(GP_GIVEN, running, 0);
        return;
    }
    if (TESTKEYWORD(TK_CURRENT)) {
        if (!qx::editors::editor_window()) qx::editors::show_in_editor(r.program, true);
        return;
    }
    if (TESTKEYWORD(TK_TEXT)) {
        qx::editors::edit_text();
        return;
    }
    if (TESTKEYWORD(TK_QUERY)) return qx::exchange::edit_query();
    if (TESTKEYWORD(TK_UPDATE)) return qx::exchange::edit_update();
    if (r.program && (r.program->file_flags & PRGF_RUNONLY)) return;
    RESETRUNSTATE(0);
    r.chain_flags |= RF2_EDITSAVE;
    STOPPROGRAM(ERR_STOP);
}

void STMTLOAD(void) {
    PRGLOADFILE(0);
}

void STMTSAVE(void) {
    if (TESTKEYWORD(TK_FORM)) return qx::formview::save_form_statement(false);
    if (TESTKEYWORD(TK_REPORT)) return qx::formview::save_form_statement(true);
    if (TESTKEYWORD(TK_FILE)) return save_file_definition();
    qx::editors::save_current_program();
}
