// The MENU, ICON and MOUSE statements' bound variables: what the message
// loop hands to them when a menu choice, an icon click or a mouse click
// arrives.
#pragma once
#include <cstdint>

#include "interp/interp.h"

struct VARRECORD;

namespace qx::interp {

// A menu choice for the waiting program's menu variables: the last one
// delivered is kept for them (0, 0 when none was).
struct MenuChoice {
    uint16_t menu;
    uint16_t item;
};
MenuChoice delivered_menu_choice();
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
