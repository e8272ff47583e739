// The shell's links to the parts below it: the ports the shell installs at
// start-up (the interpreter's way up and the parts' way up), and the shell's
// own entries that those links name.
#pragma once
#include <cstdint>
#include <string>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "formview/formview.h"
#include "interp/interp.h"
#include "objects/objects.h"
#include "qx/fileengine.h"

namespace qx::interp {
struct ShellPort;
}
namespace qx::host {
struct MenuPort;
struct OutputPort;
struct WindowPort;
}

namespace qx::shell {

// Fills the interpreter's shell port and the shell's ports of app/ports/,
// has the interpreter fill its own (qx::interp::install_host_ports), then
// fills the shell's operations of those; main and the tests call it once
// before anything runs.
void install_ports();

// Fills the ports by which the parts below the interpreter reach the parts
// above them in their order (shell/partports.cpp); install_ports calls it.
void install_part_ports();

// What install_ports fills beside the providers: the printer's operations of
// the shell port and of the output port (printops.cpp), the windows port
// (windowport.cpp) and the menus port (menubars.cpp).
void fill_printer_operations(qx::interp::ShellPort& port);
void fill_printer_operations(qx::host::OutputPort& port);
qx::host::WindowPort window_port();
qx::host::MenuPort menu_port();

// Opens a database file in the current window and makes it current (the
// opened file through out when given): 0, or the reported error.
uint16_t open_database_file(const char* name, uint16_t mode1, uint16_t mode2, FILEOBJECT** out);

// Record navigation by a selection-bar code and the group-filter snapshot
// of an update run (navigate.cpp); a directory change recorded for the
// macro recorder (macrec.cpp).
void select_record(uint16_t code);
void begin_group_filter();
void end_group_filter();
void record_directory(const char* path);

// The application object's settings kept by the shell and the interpreter
// (the windows port's application_setting rows, appsettings.cpp).
int32_t app_setting(uint16_t which);
uint16_t set_app_setting(uint16_t which, int32_t value);
void app_setting_text(uint16_t which, std::string* out);
uint16_t set_app_setting_text(uint16_t which, const char* text);

// Raises code with an insert text; never returns.
[[noreturn]] inline void raise_error(const char* text, uint16_t code) { RAISEERRORTEXT(text, code); }

}  // namespace qx::shell
