// What the object model asks of the editors above it: the program files that
// hold generated event procedures and the print options of a running program.
// The shell fills every member at start-up (qx::shell::install_ports); the
// object model includes no header of app/editors.
#pragma once
#include <cstdint>

#include "qx/program.h"

namespace qx::objects {

struct ObjectsPort {
    // Completes a name (at least 80 bytes of room) into a full path, upper
    // case, dropping its extension unless keep_extension; raises.
    void (*complete_path)(char* name, uint16_t keep_extension);
    // A program written under its own name (40 without one); raises.
    void (*save_program)(PROGRAMRECORD* program);
    // The programs' run state reset (redisplay flag); raises.
    void (*reset_programs)(uint16_t redisplay);
    // The print option "minimize while printing" of the running program.
    bool (*minimize_while_printing)();
};

// The port in force (filled at start-up).
extern ObjectsPort g_above;

}  // namespace qx::objects
