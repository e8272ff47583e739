// Settings and counters of the file layer.
#include "records/recstate.h"
#include "records/recordsport.h"
#include "qx/appstate.h"
#include "ports/programs.h"
#include "ports/recordreads.h"

using namespace qx::host;


extern "C" {

// These initial values are repeated in reset_formview_state; the two lists must be kept in step.
uint16_t LockRetrySystem = 20;
uint16_t LockDelaySystem = 4;
uint16_t LockRetryRecord = 10;
uint16_t LockDelayRecord = 25;
uint16_t LockRetryFile = 0;
uint16_t LockDelayFile = 0;
uint16_t SYSLOCKRETRIES = 0;
uint16_t OPENHANDLECOUNT = 0;
uint16_t OPENFILELIMIT = 12;
FILEOBJECT* FILEINUSE = nullptr;
uint16_t LockRetention = 0;
uint16_t FileHandlingExtended = 0;
uint16_t RECALCPASSES = 1;
uint16_t REFRESHINTERVAL = 400;
uint16_t FORMCODERUNNING = 0;

}  // extern "C"

namespace qx::records {

namespace {

const HostCall* g_host_call = nullptr;

}  // namespace

const HostCall* host_call() { return g_host_call; }

// The scope points the global at its own call_ member and restores the earlier pointer when it
// ends. Nested scopes therefore unwind in reverse order.
HostCallScope::HostCallScope(const HostCall& call) : call_(call), saved_(g_host_call) { g_host_call = &call_; }

HostCallScope::~HostCallScope() { g_host_call = saved_; }

namespace {
// -1 means no grant is in force. Otherwise it holds the requested rights masked with FHO_RIGHTS.
int16_t g_open_grant = -1;
}  // namespace

OpenGrant::OpenGrant(uint16_t rights) : saved_(g_open_grant) { g_open_grant = int16_t(rights & FHO_RIGHTS); }
OpenGrant::~OpenGrant() { g_open_grant = saved_; }
int16_t OpenGrant::current() { return g_open_grant; }

// Restores the same values as the initializers above and clears the host call. g_open_grant is
// left unchanged, so OpenGrant scopes still restore it themselves.
void reset_formview_state() {
    LockRetrySystem = 20;
    LockDelaySystem = 4;
    LockRetryRecord = 10;
    LockDelayRecord = 25;
    LockRetryFile = 0;
    LockDelayFile = 0;
    SYSLOCKRETRIES = 0;
    OPENHANDLECOUNT = 0;
    OPENFILELIMIT = 12;
    FILEINUSE = nullptr;
    LockRetention = 0;
    FileHandlingExtended = 0;
    RECALCPASSES = 1;
    REFRESHINTERVAL = 400;
    FORMCODERUNNING = 0;
    g_host_call = nullptr;
}

// True while a program or form code runs, or while prompts are suppressed. When dde is true, it is
// also true inside a DDE command.
bool no_prompt(bool dde) {
    if (qx::host::program_running() || FORMCODERUNNING) return true;
    if (prompts_suppressed()) return true;
    return dde && in_dde_command();
}

}  // namespace qx::records

namespace qx::records {

// Value-initialized, so every member is null until the shell fills the port.
FileUsersPort g_above{};

}  // namespace qx::records
