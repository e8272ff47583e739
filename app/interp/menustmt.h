// The MENU, ICON and MOUSE statements' bound variables: what the message
// loop hands to them when a menu choice, an icon click or a mouse click
// arrives.
#pragma once
#include <cstdint>

struct VARRECORD;

namespace qx::interp {

// A menu choice for the waiting program's menu variables: the last one
// delivered is kept for them (0, 0 when none was).
struct MenuChoice {
    uint16_t menu;
    uint16_t item;
};
// SETMENUVARS: the numbers go to the MENU ON variables; the wait for a
// choice ends.
void deliver_menu_choice(uint16_t menu, uint16_t item);
MenuChoice delivered_menu_choice();
// SETICONVAR: an icon button's command number for the ICON ON variable.
void deliver_icon_click(uint16_t command);
// SETMOUSEVARS: button (1 left, 3 a move with the left button held, 5
// double click, 8 right; a negative one is not stored) and the position.
void deliver_mouse_click(int16_t button, int16_t x, int16_t y);
// The mode of the last MOUSE statement (0 or 1).
uint16_t mouse_mode();
// A variable that goes away (deleted, or unbound by CLEAR) is forgotten by
// the statements that bound it.
void forget_bound_variable(VARRECORD* variable);
// Whether a statement holds a bound variable: when none does, forgetting
// one only clears its marks.
extern bool g_bound_variables;
inline bool any_bound_variable() { return g_bound_variables; }

}  // namespace qx::interp
