// Entry points still to come.
#include "interp/interp.h"

using namespace qx::interp;

namespace qx::interp {
// The run state shared by the whole interpreter: the program pointer, the current program and
// line, the break mask, the chain flags and the event masks are all read and written through this
// one object.
RunState g_run{};
ERRFRAME g_traps[kMaxTraps];
uint8_t g_trap_depth = 0;

// Pushes a frame holding the current procedure depth, the mask and the flow depth; level_ becomes
// the frame's 1-based stack position, and stays 0 when the stack already holds kMaxTraps frames,
// so such a trap never owns an error and its pop does nothing.
ErrorTrap::ErrorTrap(uint16_t mask) noexcept : level_(0) {
    if (g_trap_depth >= kMaxTraps) return;
    g_traps[g_trap_depth] = ERRFRAME{g_run.procedure_depth, mask, g_run.flow_depth};
    level_ = ++g_trap_depth;
}
ErrorTrap::~ErrorTrap() { pop(); }
// True only while this trap is the innermost frame on the stack; the error itself is not examined.
bool ErrorTrap::owns(const qxplat::QxError&) const { return level_ && g_trap_depth == level_; }
void ErrorTrap::pop() noexcept {
    // Cuts the stack to just below this trap's frame, dropping any inner frames with it: level_ 3
    // at depth 5 leaves depth 2.
    if (level_ && g_trap_depth >= level_) g_trap_depth = static_cast<uint8_t>(level_ - 1);
}
LISTHEAD* program_list() { return nullptr; }
}  // namespace qx::interp

void RUNSTATEMENTS(uint8_t) {}
uint8_t RUNERRORRECOVER(uint16_t code) { RAISEERROR(code); }
void ENDPROGRAMRUN(uint8_t) {}
void STOPPROGRAM(uint16_t code) { RAISEERROR(code); }
void RAISEERROR(uint16_t code) { RAISEERRORTEXT(nullptr, code); }
// Every raise above ends here by throwing QxError with the code; the text argument is dropped.
void RAISEERRORTEXT(const char*, uint16_t code) { throw qxplat::QxError(code); }
void RAISEKEYWORDERROR(uint16_t, uint16_t code) { RAISEERROR(code); }
void RAISEFILEERROR(uint16_t code) { RAISEERROR(code); }
// A result of -1 raises 153; any other result raises 65.
void RAISEWRITEERROR(int32_t r) { RAISEERROR(r == -1 ? 153 : 65); }
uint16_t REPORTERROR(uint16_t, uint16_t code) { return code; }
uint16_t CHECKUSERBREAK(uint16_t) { return 0; }
void BEGINPROGRAMRUN(void) {}
void RESETRUNSTATE(uint8_t) {}
uint16_t INITPROGRAMS(void) { return 0; }
PROGRAMRECORD* GETPROGRAM(uint16_t, PROGRAMRECORD* p, uint8_t) { return p; }
PROGRAMRECORD* FINDOPENPROGRAM(const char*) { return nullptr; }
void PRGLOADFILE(uint16_t) { RAISEERROR(17); }
uint16_t PRGREADFILE(PROGRAMRECORD*, const char*, uint16_t, uint16_t, uint16_t) { return 17; }
void STMTRUN(void) { RAISEERROR(17); }
void RUNPROGRAM(void) { RAISEERROR(17); }
uint16_t INITEVALUATOR(void) { return 0; }
