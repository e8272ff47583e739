// Starting a program: the RUN statement, the run request it hands to the
// frame, and the start and end of a program run.
#include <cstring>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "objects/objects.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/recorder.h"
#include "interp/runctl.h"
#include "qx/msgnum.h"
#include "qxplat/user.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "interp/varstmts.h"
#include "qx/errortext.h"
#include "qx/tokens.h"
#include "interp/shellport.h"
#include "interp/seams.h"
#include "interp/events.h"

using namespace qx::interp;


void STMTRUN(void) {
    RunState& r = g_run;
    if (MACRECORDING(nullptr)) {
        qxplat::MessageBeep(0);
        RAISEERROR(qx::msg::kCantRunWhileRecordingAMacro);
    }
    if (!ATSTMTEND()) {
        PROGRAMRECORD* running = r.program;
        const uint8_t was_running = r.program_running;
        r.program_running = 0;
        r.chain_flags |= RF2_RESTART;
        try {
            PRGLOADFILE(0);
        } catch (const qxplat::QxError&) {
            // Nothing was loaded (no such file, no name): the running program
            // is still there, and the error is its own, to its handler, as
            // CHAIN's and LOAD's are. A file read in part has taken its place
            // and was reported already.
            if (r.program == running) r.program_running = was_running;
            throw;
        }
    }
    post_frame_message(QXM_RUNREQUEST);
    r.chain_flags |= RF2_RESTART;
    STOPPROGRAM(ERR_STOP);
}

void RUNPROGRAM(void) {
    RunState& r = g_run;
    PROGRAMRECORD* program = r.program;
    clear_flow_stacks();
    // CHAIN keeps the global variables.
    if (!(r.chain_flags & RF2_CHAIN)) CLEARVARS(global_variables());
    r.line = program ? reinterpret_cast<PROGRAMLINE*>(program->lines.first) : nullptr;
    r.pointer = "";
    BEGINPROGRAMRUN();
    r.chain_flags &= static_cast<uint16_t>(~(RF2_CHAIN | RF2_RESTART));
    if (!run_main()) RUNSTATEMENTS(RUN_CRUNCH);
    RESETRUNSTATE(0);
}

void BEGINPROGRAMRUN(void) {
    RunState& r = g_run;
    RESETEVENTS(4095);
    reset_run_input();
    r.shown_statement = nullptr;
    r.handler_state = 0;
    r.handler_program = nullptr;
    r.handler_line = nullptr;
    r.error_program = nullptr;
    r.error_line = nullptr;
    r.stop_line = nullptr;
    std::memset(r.report_mask, 0, sizeof r.report_mask);
    std::memset(r.program_mask, 0, sizeof r.program_mask);
    // A run starts with no error pending: the stop that handed the run over
    // leaves the error-text slot and the stop request behind.
    r.text_slot_used = false;
    r.stop_requested = false;
    r.stop_level = kMaxTraps;
    r.program_running = 1;
    debug_notify(1);
    qx::objects::run_state_changed();
}

void RESETRUNSTATE(uint8_t clear) {
    RunState& r = g_run;
    const bool program_ended = r.program_running != 0;
    // The stop that ended the run is not reported: its slot and request go.
    r.text_slot_used = false;
    r.stop_requested = false;
    r.stop_level = kMaxTraps;
    QXSETERRORTEXT(nullptr, 0);
    r.program_running = 0;
    qx::objects::run_state_changed();
    r.handler_state = 0;
    r.break_mask = 0x00FF;
    if (clear) {
        clear_flow_stacks();
        // The report's query and set-up go with the run.
        FREEREPORTQUERY();
        CLEARREPORTSETUP();
    }
    if (clear) close_channel_files();
    // Programs reset: the mail poll stops and a logon ends, as at shutdown.
    if (clear) qx::objects::end_mail();
    SETALLOWEDEVENTS(3968);
    r.pointer = "";
    debug_notify(2);
    if (program_ended) MACSHOWRECORDING();
}
