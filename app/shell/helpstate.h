// Help of the main program: help mode, the help context of the action in
// progress, the program's own help file, the F1 hook of dialogs and menus,
// and the application cursor.
#pragma once
#include <cstdint>

#include "qxplat/user.h"

extern "C" {

// The program's own help file (empty: the system's), its default key word
// and context (set by SET HELP and the application object).
extern char CUSTOMHELPFILE[256];
extern char CUSTOMHELPKEY[16];
extern int32_t CUSTOMHELPCONTEXT;
// The help id of the menu item last selected.
extern uint16_t MENUHELPID;
// Help is switched on (the system's help file is available).
extern uint16_t HELPENABLED;

// Leaves help mode and opens help on the context (see the system's help file
// or the program's own: the context with flag set, else its contents; a
// context of 0 or less gives the program's default key and context).
void SHOWHELPTOPIC(int32_t context, uint16_t flag);
// Help of the program's own file for a menu item.
void SHOWMENUITEMHELP(uint16_t menu_id);
// Remembers the application cursor (shown over the program's windows); the
// previous one.
qxplat::HCURSOR SETAPPCURSOR(qxplat::HCURSOR cursor);
// The help cursor in help mode, else the cursor (null: the remembered one).
void SETCURSORSHAPE(qxplat::HCURSOR cursor);
// The message-filter hook: F1 in dialogs and menus, Insert, Caps and Num Lock.
qxplat::LRESULT HLPHOOK(int code, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"

namespace qx::shell {

void enter_help_mode();
void leave_help_mode();
bool in_help_mode();
// Installs and removes the message-filter hook (frame creation, destruction).
void install_help_hook();
void remove_help_hook();
void reset_help_state();
// The program's own help file and default (SET HELP): a key word, else the
// context.
void set_help_file(const char* file);
void set_help_context(const char* key, int32_t context);

}  // namespace qx::shell
