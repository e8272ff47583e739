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
// The built-in command of an id for CALL name(): 0 done, MENU_COMMAND_NONE
// when there is no such command, else it asked to stop.
uint16_t run_menu_command(uint16_t id);

}  // namespace qx::shell
