// Shortcut lists: the speed keys of a user-built menu, shared by the program
// bars of the shell, the menu objects and the menu editor.
#pragma once
#include <cstdint>

extern "C" {

// Flags of a shortcut.
enum : uint8_t {
    ACCF_CHAR = 0x01,  // the key code is a character
    ACCF_ALT = 0x04,
    ACCF_SHIFT = 0x08,
    ACCF_CTRL = 0x10,
    ACCF_KEYBITS = ACCF_CHAR | ACCF_ALT | ACCF_SHIFT | ACCF_CTRL,
};

// One shortcut. command: in a live menu the low 16 bits are the command id;
// in the menu editor it is the address of the tree item it belongs to; 0 is
// no shortcut.
struct ACCENTRY {
    uintptr_t command;
    uint16_t key;
    uint8_t flags;
    uint8_t spare;
};

// A list of shortcuts: grows in steps of 40 entries and never shrinks.
struct ACCLIST {
    ACCENTRY* entries;
    int16_t count;
};

}  // extern "C"
