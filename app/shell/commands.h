// The built-in command dispatcher: a command id runs its handler when no
// procedure of the user's programs carries the command's name.
#pragma once
#include <cstdint>

#include "qxplat/user.h"

extern "C" {

// The command being carried out.
extern uint16_t CURCOMMAND;

// Carries out a built-in command: 0 done. Errors are raised. An id without
// a handler raises 17.
uint16_t DOMENUCOMMAND(qxplat::HWND frame, uint16_t id, int32_t extra);

}  // extern "C"

namespace qx::shell {

// True when the dispatcher carries out the command.
bool has_menu_command(uint16_t id);
// Makes the dispatcher the interpreter's built-in command road.
void install_menu_commands();

}  // namespace qx::shell
