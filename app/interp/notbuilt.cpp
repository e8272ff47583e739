// The answers of the interpreter's parts that are not built yet: the
// debugger and the rest of the macro recorder are never active, REQUEST and
// the pattern files of CONTAINS raise 17 naming themselves.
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

const void* recorder_position() { return nullptr; }
void record_command_line() {}
bool stop_recording() { return false; }

uint16_t request_statement() { RAISEERRORTEXT("REQUEST", qx::msg::kInvalidStatement); }
namespace {
MenuChoice g_menu_choice{};
}  // namespace

void deliver_menu_choice(uint16_t menu, uint16_t item) { g_menu_choice = MenuChoice{menu, item}; }
MenuChoice delivered_menu_choice() { return g_menu_choice; }

void request_statement_handler() { request_statement(); }
void menu_statement() { RAISEERRORTEXT("MENU", qx::msg::kInvalidStatement); }
void mouse_statement() { RAISEERRORTEXT("MOUSE", qx::msg::kInvalidStatement); }
void icon_statement() { RAISEERRORTEXT("ICON", qx::msg::kInvalidStatement); }
void dialog_statement() { RAISEERRORTEXT("DIALOG", qx::msg::kInvalidStatement); }

}  // namespace qx::interp
