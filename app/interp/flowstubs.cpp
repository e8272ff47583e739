// Stand-ins of flow control and procedures until their part is merged.
#include "interp/flowlink.h"
#include "interp/interp.h"

// With this attribute each definition below is weak: if another object in the link defines the
// same name without it, the linker uses that definition instead.
#define WEAK __attribute__((weak))
extern "C" {
// Sets only the running flag in g_run; no other run state changes.
WEAK void SETPROGRAMRUNNING(uint16_t flag) { qx::interp::g_run.program_running = flag; }
WEAK void EXECUTETEXT(void) { RAISEERROR(17); }
WEAK PROGRAMLINE* FINDLABEL(PROGRAMRECORD*, uint16_t) { RAISEERROR(17); }
WEAK void UNDEFINEDNAMEERROR(uint16_t) { RAISEERROR(70); }
WEAK uint16_t CALLPROCEDUREBYNAME(uint16_t, const char*, uint16_t, const char*) { RAISEERROR(17); }
// Reports 17 as a returned code instead of raising it, unlike most of its neighbours.
WEAK uint16_t RUNCOMMANDPROC(const char*, const char*, uint16_t, uint16_t) { return 17; }
WEAK void NEWARGBLOCK(void) {}
WEAK void FREEARGBLOCK(void*) {}
WEAK void ENTERPROCEDURE(const char*) { RAISEERROR(17); }
WEAK void BINDPARAMETERS(uint16_t) { RAISEERROR(17); }
WEAK void LEAVEPROCEDURE(uint16_t, uint8_t) { RAISEERROR(17); }
// Answers 0 and changes nothing.
WEAK uint16_t RESETPROCEDURES(void) { return 0; }
// The buffer is emptied before the error is raised, so it never holds an old name.
WEAK uint16_t READPROCNAME(char* buffer) { buffer[0] = 0; RAISEERROR(196); }
}
namespace qx::interp {
// With no argument block, callers get a null pointer.
WEAK ARGBLOCK* current_arg_block() { return nullptr; }
WEAK void add_value_argument(const DMLVALUE&) {}
}
