// Recent-file lists of QXUWIN30: four files each, shown at the end of a menu
// and kept in [MRU Lists] of the settings file as "name[,E|,d]".
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/util_heap.h"
#include "qxplat/wintypes.h"

extern "C" {

// Kinds of entries.
enum : uint16_t { MRU_NONE = 255, MRU_EXCLUSIVE = 8, MRU_SHARED = 0x20 /* plus a digit 0-7 */ };
// QXADDMRU flags.
enum : uint16_t { MRU_ADD = 1, MRU_MENU = 2 };

struct MRUENTRY {
    char* name;  // OEM, from the caller's sub-heap; null for none
    uint16_t kind;
};
struct MRULIST {
    MRUENTRY entries[4];  // 0: the most recent
};

// MRU_ADD puts the file at the top (a listed one moves there); MRU_MENU
// writes the list into the menu as items first_id + i. 0, 14 for a name that
// does not split, 88 out of memory.
QX_EXPORT uint16_t QXADDMRU(const char* path, uint16_t kind, uint16_t flags, qxplat::HMENU menu,
                            uint16_t first_id, MRULIST* list, SUBHEAP heap);
// Takes a file off the list (and its menu, when given).
QX_EXPORT uint16_t QXREMOVEMRU(const char* path, qxplat::HMENU menu, uint16_t first_id, MRULIST* list,
                               SUBHEAP heap);
// Checks a chosen recent file: 14 the name does not split, 12 its directory
// cannot be entered, 15 it is missing (each time it leaves the list and the
// menu); 0 with its directory made current.
QX_EXPORT uint16_t QXCHECKMRUSELECT(const char* path, qxplat::HMENU menu, uint16_t first_id, MRULIST* list,
                                    SUBHEAP heap);
// Writes the four entries to the keys first_key .. first_key + 3 and frees
// their names.
QX_EXPORT uint16_t QXSAVEMRU(MRULIST* list, uint16_t first_key);
// Reads up to four entries; with kinds the kind comes from the value ("E" or
// none: exclusive, a digit d: MRU_SHARED + d), else it is MRU_NONE.
QX_EXPORT uint16_t QXGETMRU(MRULIST* list, uint16_t first_key, SUBHEAP heap, int16_t kinds);

}  // extern "C"
