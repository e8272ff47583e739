// The built-in command dispatcher: a command id runs its handler when no
// procedure of the user's programs carries the command's name.
#pragma once
#include <cstdint>

#include "qx/cmdnum.h"
#include "qx/fileengine.h"
#include "qxplat/user.h"

extern "C" {

// The command being carried out.
extern uint16_t CURCOMMAND;
// Set while a command creates, cascades, tiles or arranges data windows: the
// window procedures record no window events meanwhile.
extern uint16_t NORECORDWINDOWS;

// Carries out a built-in command: 0 done. Errors are raised. An id without
// a handler raises 211.
uint16_t DOMENUCOMMAND(qxplat::HWND frame, uint16_t id, int32_t extra);

// Closes a file and what uses it; a window left without file or form goes
// when asked (unless it is the only one), else it is shown again.
void CLOSEFILECMD(FILEOBJECT* file, uint16_t close_window);
// Closes the window's form, the same way.
void CLOSEFORMCMD(uint16_t save_prompt, uint16_t close_window);
// Activates the data window the window menu lists at place id - kWindowFirstListed.
void ACTIVATEWINDOWNUMBER(uint16_t id);
// Hides both scroll bars of a window that shows nothing.
void HIDEEMPTYSCROLLBARS(void);
// The run request of the message loop: runs the current program.
void RUNPROGRAMCMD(void);

}  // extern "C"

namespace qx::shell {

// True when the dispatcher carries out the command.
bool has_menu_command(uint16_t id);
// Makes the dispatcher the interpreter's built-in command road.
// The built-in command of an id for CALL name(): 0 done, else it asked to
// stop.
uint16_t run_menu_command(uint16_t id);
// True while a built-in command runs: its save prompts ask even when a
// program called it.
bool in_command();
// Program > Command, the one menu command taken while the debugger holds a
// program stopped.
bool stopped_menu_command(uint16_t id);

}  // namespace qx::shell
