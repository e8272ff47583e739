// The program statements CHAIN, NEW, EDIT, LOAD and SAVE (RUN and the start
// of a run are in runprogram.cpp). Their forms that belong to other parts
// (NEW TEXT, EDIT QUERY, LOAD FORM, SAVE KEY ...) register themselves as
// statement forms; a form whose part is not there raises 17.
#include <initializer_list>

#include "interp/crunched.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "editors/editors.h"
#include "editors/programfile.h"
#include "interp/notbuilt.h"
#include "formview/forms/forms.h"

using namespace qx::interp;

namespace {


// A keyword after the statement's own that names a form of another part.
void refuse_other_forms(std::initializer_list<uint16_t> forms) {
    const uint16_t token = token_at(g_run.pointer);
    for (uint16_t form : forms)
        if (token == form) RAISEERROR(17);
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
    refuse_other_forms({TK_TEXT, TK_QUERY, TK_UPDATE, TK_WINDOW});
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
    refuse_other_forms({TK_QUERY, TK_UPDATE});
    if (r.program && (r.program->file_flags & PRGF_RUNONLY)) return;
    RESETRUNSTATE(0);
    r.chain_flags |= RF2_EDITSAVE;
    STOPPROGRAM(ERR_STOP);
}

void STMTLOAD(void) {
    refuse_other_forms({TK_KEY, TK_SET, TK_QUERY, TK_UPDATE, TK_TEXT});
    PRGLOADFILE(0);
}

void STMTSAVE(void) {
    if (TESTKEYWORD(TK_FORM)) return qx::formview::save_form_statement(false);
    if (TESTKEYWORD(TK_REPORT)) return qx::formview::save_form_statement(true);
    refuse_other_forms({TK_KEY, TK_SET, TK_QUERY, TK_UPDATE, TK_TEXT, TK_FILE});
    qx::editors::save_current_program();
}
