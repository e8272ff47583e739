// The program's own menu bar and icon bar (the MENU, ICON and MOUSE
// statements): switching between the built-in and the program's set,
// defining items and buttons, and what a click hands back.
#pragma once
#include <cstdint>

#include "interp/shellport.h"

namespace qx::shell {

// Puts the program's bar (when there is one) in the frame.
void show_program_menu_bar();
// MENU ON (the program's bar, made empty when there is none, becomes
// current and choices are awaited), MENU OFF, MENU RESTORE, MENU CLEAR:
// 0 or a message number.
uint16_t program_menu_bar(uint16_t what);
// An item of the program's bar at path (count, menu, item, ...): state 0
// normal, 1 grey, 2 checked, 3 both; the text may carry ",shortcut"; name
// is the procedure a choice runs; text2 the status-line text. Its command
// id tells the menu and the last item number back to the program.
uint16_t program_menu_item(const uint16_t* path, uint16_t state, const char* text, const char* name,
                           const char* text2);
// The menu and item numbers of a program item's command id; false for
// other ids.
bool program_item_numbers(uint16_t id, uint16_t* menu, uint16_t* item);

uint16_t program_icon_bar(uint16_t what);
// Button n (1 to 36) of the current set's icon bar: a file box (box 1), an
// index box (box 2) or a picture button (box 0) with its procedure, item
// state (0 enabled, UIS_DISABLED, UIS_PRESSED), help text and command
// number (0: n).
uint16_t program_icon_button(uint16_t n, uint16_t box, const char* picture, const char* proc, uint16_t state,
                             const char* help, uint16_t number);
// The command number of the current bar's button n (0 when none).
uint16_t icon_button_command(uint16_t n);

}  // namespace qx::shell
