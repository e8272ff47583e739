// The shell's records of icon bars and their items, as the object model's
// IconBar, Icon and IconComboBox objects read and change them.
#pragma once
#include <cstdint>

#include "qx/iconbar.h"

extern "C" {

// An item of an icon-bar record, in order of its order number.
struct USERICONITEM {
    USERICONITEM* next;
    USERICONITEM* prev;
    uint16_t command;  // a built-in command's id (from its procedure name), or the item's own
    uint16_t order;    // place in the bar; missing numbers make gaps
    char* proc;        // procedure name (OEM), owned
    char* help;        // help text (OEM), owned, may be null
    uint16_t bitmap;   // command ids of the picture and the status text
    uint16_t status;
    uint32_t object;   // its Icon or IconComboBox object (0: none)
    uint8_t state;     // UIS_*
    uintptr_t live;    // the live item's handle, 0 while not shown
    char* picture;     // a program's picture text (file and resource number), owned, may be null
    int32_t help_context;  // the help context id (-1: none)
};

struct USERICONLIST {
    USERICONITEM* first;
    USERICONITEM* last;
    uint16_t count;
};

// The shell's record of one icon bar, kept in a menu-bar set.
struct USERICONBAR {
    USERICONLIST* items;  // null for a bare record
    uint16_t changed;     // 1: the bar's window must be made again
    uint32_t object;      // its IconBar object (0: none)
    uint16_t reserved[2];
    int16_t position;     // ICONBAR_TOP .. ICONBAR_FLOATING
    IBRECT float_rect;    // screen
    uintptr_t live;       // the live bar's handle, 0 when not shown
};

enum : uint8_t { UIS_DISABLED = 1, UIS_PRESSED = 2 };
// NEWICONBARRECORD flags.
enum : uint16_t { NIB_DEFAULTS = 4, NIB_BARE = 8 };
// Selection-bar button states.
enum : uint8_t { SBS_PRESSED = 2, SBS_DISABLED = 4, SBS_ABSENT = 8 };
// Commands of the two boxes.
enum : uint16_t { CMD_FILEBOX = 5195, CMD_INDEXBOX = 5196 };

}  // extern "C"
