// Settings, counters and hooks of the forms and data views.
#include "formview/fvstate.h"

#include "interp/interp.h"

extern "C" {

// These starting values are the ones reset_formview_state writes back, so a changed default has to
// be changed in both places.
uint16_t LockRetrySystem = 20;
uint16_t LockDelaySystem = 4;
uint16_t LockRetryRecord = 10;
uint16_t LockDelayRecord = 25;
uint16_t SYSLOCKRETRIES = 0;
uint16_t OPENHANDLECOUNT = 0;
uint16_t OPENFILELIMIT = 12;
FILEOBJECT* FILEINUSE = nullptr;
uint16_t LockRetention = 0;
uint16_t FileHandlingExtended = 0;
uint16_t RECALCPASSES = 1;
uint16_t REFRESHINTERVAL = 400;
uint16_t FORMCODERUNNING = 0;
void* FILEHOSTCONTEXT = nullptr;

}  // extern "C"

namespace qx::formview {

// All members start null, so every hook counts as absent until some part of the program sets it.
Hooks g_hooks{};

void reset_formview_state() {
    LockRetrySystem = 20;
    LockDelaySystem = 4;
    LockRetryRecord = 10;
    LockDelayRecord = 25;
    SYSLOCKRETRIES = 0;
    OPENHANDLECOUNT = 0;
    OPENFILELIMIT = 12;
    FILEINUSE = nullptr;
    LockRetention = 0;
    FileHandlingExtended = 0;
    RECALCPASSES = 1;
    REFRESHINTERVAL = 400;
    FORMCODERUNNING = 0;
    FILEHOSTCONTEXT = nullptr;
    g_hooks = Hooks{};
}

// The checks run from the cheapest up: a running program or form code gives true before any hook
// is called. A null hook counts as false, so with no hooks set only the first line can make the
// answer true.
bool no_prompt(bool dde) {
    if (qx::interp::g_run.program_running || FORMCODERUNNING) return true;
    if (g_hooks.prompts_suppressed && g_hooks.prompts_suppressed()) return true;
    // dde_executing is consulted only when the caller passes dde, so the default call never asks
    // about DDE.
    return dde && g_hooks.dde_executing && g_hooks.dde_executing();
}

}  // namespace qx::formview
