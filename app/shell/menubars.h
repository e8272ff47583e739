// Menu-bar sets: the built-in menu bar and icon bar, the program's own, and
// the editors' scratch set, with the menu state of the current window.
#pragma once
#include <cstdint>

#include "qxplat/user.h"

extern "C" {

// A menu bar of the frame and what belongs to it.
struct MENUBARRECORD {
    qxplat::HMENU menu;
    qxplat::HACCEL shortcuts;
    uint8_t saved_state[40];
    uint32_t object;  // its MenuBar object (0 until the object model makes one)
};

// The three sets (0 built-in, 1 the program's, 2 the editors') and which
// set's menu bar and icon bar are current.
struct MENUBARSET {
    MENUBARRECORD* menu;
    void* iconbar;
};
extern MENUBARSET MENUBARSETS[3];
extern uint16_t CURRENTMENUSET;
extern uint16_t CURRENTICONSET;

// Loads and installs the built-in menu bar (5190 in the run-time edition,
// else 5000); 0 on failure, when everything made is freed again.
uint16_t INITMENUBARSETS(void);
// Frees every menu bar (shutdown).
void FREEALLMENUBARS(uint16_t all);
// Shows a menu in the frame (through the MDI client in MDIMODE).
void SETFRAMEMENU(qxplat::HMENU menu);

}  // extern "C"

namespace qx::shell {

// The command name of a menu item of the current menu bar (built-in items:
// the string of id + 17000); false when the item has none.
bool menu_item_name(uint16_t id, char* name, int size);
// The accelerator table of the frame (5194 in MDIMODE, else 5200).
qxplat::HACCEL frame_accelerators();
void set_frame_accelerators(qxplat::HACCEL table);

}  // namespace qx::shell
