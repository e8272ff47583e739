// Menu trees: the items of a menu bar or icon bar while they are edited,
// each list with its owner item and each item with its own submenu list.
// The speed keys live beside the tree in a shortcut list whose commands are
// the items' addresses.
#pragma once
#include <cstdint>

#include "qx/acclist.h"

extern "C" {

struct MENUTREEITEM;

struct MENUTREELIST {
    MENUTREEITEM* first;  // where an item keeps its next link
    MENUTREEITEM* owner;  // null for the top level
};

// Item flags.
enum : uint16_t {
    MTF_ICON = 0x0001,       // an icon-bar button
    MTF_SEPARATOR = 0x0002,  // also the icon bar's list controls
    MTF_AVAILABLE = 0x0004,  // clear: greyed
    MTF_SUBMENU = 0x0008,
    MTF_CHECKED = 0x0010,  // icon bars: shown pressed
    MTF_PLACEHOLDER = 0x0020,
};

struct MENUTREESTATE {
    uint32_t reserved;
    uint16_t flags;
};

struct MENUTREEITEM {
    MENUTREEITEM* next;
    MENUTREELIST* list;
    MENUTREELIST* submenu;
    char* text;       // ANSI caption with its '&'; icons: the bitmap name
    char* help;       // custom status-line help
    char* procedure;  // OEM, at most 15 characters
    int32_t help_context;
    uint32_t reserved;
    uint16_t flags;
};

// Called for each copied item: 0 stops the copy.
typedef uint16_t (*MENUTREECOPYPROC)(MENUTREEITEM* source, MENUTREEITEM* copy, void* data);

MENUTREELIST* MENUTREENEWNODE(MENUTREEITEM* owner);
MENUTREEITEM* MENUTREENEWITEM(MENUTREELIST* list, MENUTREEITEM* before, const char* text, const char* help,
                              const char* procedure, int32_t help_context, const MENUTREESTATE* state);
MENUTREEITEM* MENUTREENTHNODE(MENUTREELIST* list, int n);
uint16_t MENUTREEGETITEM(MENUTREEITEM* item, MENUTREELIST** list, int16_t* index, const char** text,
                         const char** help, const char** procedure, int32_t* help_context,
                         MENUTREESTATE* state, MENUTREELIST** submenu);
uint16_t MENUTREESETITEM(MENUTREEITEM* item, const char* text, const char* help, const char* procedure,
                         int32_t help_context, const MENUTREESTATE* state);
void MENUTREEMOVEITEM(MENUTREEITEM* item, MENUTREELIST* destination, MENUTREEITEM* before);
uint16_t MENUTREECOPYITEM(MENUTREEITEM* item, MENUTREELIST* destination, MENUTREEITEM* before,
                          MENUTREECOPYPROC callback, void* data);
MENUTREELIST* MENUTREECOPYLIST(MENUTREELIST* list, MENUTREEITEM* owner, MENUTREECOPYPROC callback,
                               void* data);
void MENUTREEDELETEITEM(MENUTREEITEM* item);
void MENUTREEFREE(MENUTREELIST* list);
void MENUTREEREMOVESHORTCUTS(MENUTREEITEM* item, ACCLIST* shortcuts);

// Source and destination shortcut lists of MENUTREECOPYSHORTCUT.
struct MENUTREECOPYKEYS {
    ACCLIST* source;
    ACCLIST* destination;
};
// Carries a copied item's speed key to the destination list.
uint16_t MENUTREECOPYSHORTCUT(MENUTREEITEM* source, MENUTREEITEM* copy, void* keys);

}  // extern "C"

namespace qx::editors {

// The number of items of a list (placeholders counted).
int menu_list_count(const MENUTREELIST* list);
// True when a text reads as a non-zero decimal number (a list control's).
bool reads_as_number(const char* text);

}  // namespace qx::editors
