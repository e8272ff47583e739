// The answers of the interpreter's parts that are not built yet: the
// debugger and the rest of the macro recorder are never active.
#include "interp/notbuilt.h"

#include "interp/interp.h"
#include "interp/statements.h"
#include "qx/msgnum.h"

namespace qx::interp {

void debug_statement(uint16_t, uint16_t) {}
void debug_notify(uint16_t) {}
void debug_window(uint16_t, uint16_t) { RAISEERRORTEXT("DEBUG", qx::msg::kInvalidStatement); }
void debug_trace(bool, uint16_t) { RAISEERRORTEXT("DEBUG", qx::msg::kInvalidStatement); }
void debug_level(uint16_t) { RAISEERRORTEXT("DEBUG", qx::msg::kInvalidStatement); }
void debug_dialog(uint16_t) { RAISEERRORTEXT("DEBUG DIALOG", qx::msg::kInvalidStatement); }
void debugger_refresh() {}


}  // namespace qx::interp
