// Loaders of the resource library QXDATA30 for dialogs, menus, accelerator
// tables, cursors and bitmaps. A resource is named by its id (below 65536)
// or by the address of a name: "#<id>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qxplat/dialogs.h"

extern "C" {

// A null name returns 1 without loading anything.
qxplat::HMENU QXLOADMENU(uintptr_t name);
qxplat::HACCEL QXLOADACCELERATORS(uintptr_t name);
qxplat::HCURSOR QXLOADCURSOR(uintptr_t name);
qxplat::HICON QXLOADICON(uintptr_t name);  // its 32 x 32 picture
uintptr_t QXLOADBITMAP(uintptr_t name);  // a bitmap of the drawing layer, 0 when absent
int16_t QXDIALOGBOX(uintptr_t tmpl, qxplat::HWND owner, qxplat::DLGPROC proc);
int16_t QXDIALOGBOXPARAM(uintptr_t tmpl, qxplat::HWND owner, qxplat::DLGPROC proc, qxplat::LPARAM param);
qxplat::HWND QXCREATEDIALOG(uintptr_t tmpl, qxplat::HWND owner, qxplat::DLGPROC proc);
qxplat::HWND QXCREATEDIALOGPARAM(uintptr_t tmpl, qxplat::HWND owner, qxplat::DLGPROC proc, qxplat::LPARAM param);
// Changes a menu item the way the 16-bit ChangeMenu does (flags MF_INSERT,
// MF_CHANGE, MF_APPEND, MF_DELETE, MF_REMOVE with the item flags). An item
// value below 65536 is a string id of this library, loaded first (at most 79
// characters).
qxplat::BOOL QXCHANGEMENU(qxplat::HMENU menu, qxplat::UINT command, uintptr_t item, qxplat::UINT insert_before,
                          qxplat::UINT flags);

}  // extern "C"

namespace qx {

// The source forms of resources/README, parsed. False with a message naming
// the line when the text is malformed.
struct MenuSourceItem {
    bool popup = false;
    bool separator = false;
    int id = 0;
    std::string text;
    bool grayed = false, checked = false;
    std::vector<MenuSourceItem> items;  // of a popup
};
QXPLAT_API bool parse_menu_source(const std::string& text, int* id, std::vector<MenuSourceItem>* bar, std::string* error);
QXPLAT_API bool parse_accelerator_source(const std::string& text, int* id, std::vector<qxplat::ACCEL>* out, std::string* error);

}  // namespace qx
