// Menu bars and icon bars kept as program files: the editors' item tree of a
// menu, its conversion from and into a menu bar, the limits of a bar written
// as a program, procedure-name checks and the safe replacement of a start
// file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qxplat/user.h"

extern "C" {

// 1 when the text may name a bar program's procedure (at most 15
// characters, a letter or "_" first, then letters, digits and "_", and no
// word of the language); else the message is shown and the answer is 0.
uint16_t CHECKPROCEDURENAME(const char* text);

}  // extern "C"

namespace qx::shell {

// Node kinds and flags of the item tree.
enum : uint16_t { BTN_ITEM = 1, BTN_SEPARATOR = 6, BTN_ENDMENU = 36, BTN_ENDBAR = 37 };
enum : uint16_t { BTF_GREY = 1, BTF_CHECKED = 2, BTF_SUBMENU = 4 };

// A node of the tree, depth first: an item with the submenu flag is
// followed by its children and their end node.
struct BarNode {
    uint16_t kind = BTN_ITEM;
    uint16_t flags = 0;
    std::string text;  // at most 80 characters, without the shortcut
    std::string command, status, shortcut;
};
using BarTree = std::vector<BarNode>;

// Limits of a bar written as a program.
enum : int { kMaxMenuLevels = 10, kMaxMenuItems = 20, kMaxIconItems = 36 };

// The tree of a menu bar: the recent-file entries of the File menu and the
// window list of the Window menu are left out; every menu ends with an end
// node.
BarTree menu_to_tree(qxplat::HMENU bar);
// The tree of a choice of the menu editor: "" the frame's current menu bar,
// ":" the full built-in bar; other choices are program files.
bool menu_definition(const char* choice, BarTree* tree);
// Checks a tree against the limits of a written program: 27 when a menu
// holds more than 20 items or submenus nest deeper than 10 levels.
uint16_t check_menu_limits(const BarTree& tree);
// Builds the tree into set 2's menu bar (a new one); 0 or a message number.
// With write the limits apply first.
uint16_t apply_menu_tree(const BarTree& tree, bool write);
// Refuses to save a bar over the file it was loaded from when that file held
// other code (menu: 21313, icon bar: 21312); a different name clears the
// mark. 0 to go on, else the save is cancelled.
uint16_t check_same_file(uint16_t menu, const char* chosen, const char* loaded, uint16_t* same_file);
// Writes a start file through a temporary file in its folder that replaces
// the old file only when the writer succeeded; the old file stays otherwise.
// The writer gets the temporary path; 0 or its message number.
uint16_t replace_start_file(const char* path, const std::function<uint16_t(const char*)>& writer);

}  // namespace qx::shell
