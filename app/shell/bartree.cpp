// The item trees of the menu editor and the bars built from them.
#include "shell/bartree.h"

#include <cctype>
#include <cstring>

#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/cruncher.h"
#include "qx/mru.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/dos.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/prefs.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

BarNode end_node() {
    BarNode n;
    n.kind = BTN_ENDMENU;
    return n;
}

constexpr uint16_t kMruFirst = cmd::kFileRecentFirst, kMruLast = cmd::kFileRecentLast,
                   kFirstListed = cmd::kWindowFirstListed;

// Appends a popup's items to tree in order, recursing so that each submenu node is followed by its
// own items and an end node. Only for the file menu, the list is cut before the first recent-file
// entry. For every menu it is also cut before the window list, and before the separator that
// precedes either. Example: New, Open, separator, recent 1, recent 2 gives first_mru 3, then end
// 2, so only New and Open are kept.
void add_menu(HMENU menu, BarTree* tree, bool file_menu) {
    const int count = GetMenuItemCount(menu);
    int end = count;
    // The recent-file entries and the separator before them.
    if (file_menu) {
        int first_mru = -1;
        for (int i = 0; i < count; ++i) {
            const UINT id = GetMenuItemID(menu, i);
            if (id >= kMruFirst && id <= kMruLast) {
                first_mru = i;
                break;
            }
        }
        if (first_mru >= 0) {
            end = first_mru;
            if (end > 0 && (GetMenuState(menu, UINT(end - 1), MF_BYPOSITION) & MF_SEPARATOR)) --end;
        }
    }
    // The window list from the separator before its first entry.
    for (int i = 0; i < end; ++i)
        if (GetMenuItemID(menu, i) == kFirstListed) {
            // The window list is searched for only among the items kept so far, and its leading
            // separator is dropped with it.
            end = i > 0 && (GetMenuState(menu, UINT(i - 1), MF_BYPOSITION) & MF_SEPARATOR) ? i - 1 : i;
            break;
        }
    for (int i = 0; i < end; ++i) {
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        HMENU sub = GetSubMenu(menu, i);
        BarNode node;
        // A separator that opens no popup becomes a bare separator node with no text.
        if ((state & MF_SEPARATOR) && !sub) {
            node.kind = BTN_SEPARATOR;
            tree->push_back(node);
            continue;
        }
        char text[160] = {};
        GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        std::string t = text;
        // The text after a tab is the shown shortcut; it is kept apart here, and apply_menu_tree
        // joins it back with a comma.
        if (size_t tab = t.find('\t'); tab != std::string::npos) {
            node.shortcut = t.substr(tab + 1);
            t.erase(tab);
        }
        node.text = t.substr(0, 80);
        if (state & MF_GRAYED) node.flags |= BTF_GREY;
        if (state & MF_CHECKED) node.flags |= BTF_CHECKED;
        if (sub) {
            node.flags |= BTF_SUBMENU;
            tree->push_back(node);
            add_menu(sub, tree, false);
            continue;
        }
        char name[64] = {};
        // The command stays empty when menu_item_name knows no name for the item's id.
        if (menu_item_name(uint16_t(GetMenuItemID(menu, i)), name, sizeof name)) node.command = name;
        tree->push_back(node);
    }
    BarNode last;
    last.kind = BTN_ENDMENU;
    tree->push_back(last);
}

}  // namespace

// Copies the bar's top level, with each popup expanded by add_menu; only the first popup is
// handled as the file menu. A null bar gives a tree holding only an end node.
BarTree menu_to_tree(HMENU bar) {
    BarTree tree;
    if (!bar) {
        tree.push_back(end_node());
        return tree;
    }
    const int count = GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i) {
        BarNode node;
        char text[160] = {};
        GetMenuString(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
        node.text = text;
        HMENU sub = GetSubMenu(bar, i);
        if (!sub) {
            // The system menu of a maximised MDI child has no text.
            if (!text[0]) continue;
            char name[64] = {};
            if (menu_item_name(uint16_t(GetMenuItemID(bar, i)), name, sizeof name)) node.command = name;
            tree.push_back(node);
            continue;
        }
        node.flags = BTF_SUBMENU;
        tree.push_back(node);
        add_menu(sub, &tree, i == 0);
    }
    tree.push_back(end_node());
    return tree;
}

// Only null, "" and ":" are handled here; any other choice returns false and leaves tree
// untouched. The built-in menu from load_full_menu is destroyed once it has been copied.
bool menu_definition(const char* choice, BarTree* tree) {
    if (!choice) {
        *tree = BarTree{end_node()};
        return true;
    }
    if (!choice[0]) {
        *tree = menu_to_tree(HWNDFRAME ? GetMenu(HWNDFRAME) : nullptr);
        return true;
    }
    if (std::strcmp(choice, ":") == 0) {
        HMENU full = load_full_menu();
        if (!full) return false;
        *tree = menu_to_tree(full);
        DestroyMenu(full);
        return true;
    }
    return false;
}

// A stack holds the item count of each open level. Every node but an end node counts against
// kMaxMenuItems at its level, and a submenu opens a new level. An end node never pops the
// top-level count. Example: a submenu inside a submenu makes counts three long, which is two
// levels.
uint16_t check_menu_limits(const BarTree& tree) {
    std::vector<int> counts{0};
    for (const BarNode& n : tree) {
        if (n.kind == BTN_ENDMENU) {
            if (counts.size() > 1) counts.pop_back();
            continue;
        }
        if (++counts.back() > kMaxMenuItems) return msg::kInvalidNumericParameter;
        if (n.flags & BTF_SUBMENU) {
            counts.push_back(0);
            if (int(counts.size()) - 1 > kMaxMenuLevels) return msg::kInvalidNumericParameter;
        }
    }
    return 0;
}

// Builds the tree into set 2 while CURRENTMENUSET is 2, then restores the previous set. On failure
// set 2 is freed; on success it is left for the caller. Limits are checked only when writing.
uint16_t apply_menu_tree(const BarTree& tree, bool write) {
    if (write)
        if (uint16_t e = check_menu_limits(tree)) return e;
    FREEMENUBAR(&MENUBARSETS[2]);
    const uint16_t saved = CURRENTMENUSET;
    if (uint16_t e = MAKEMENUBAR(&MENUBARSETS[2], MBS_NOTREE, nullptr, 0)) return e;
    CURRENTMENUSET = 2;
    // path holds the 1-based position of the current node at each open level.
    std::vector<uint16_t> path{0};
    uint16_t result = 0;
    for (const BarNode& n : tree) {
        if (n.kind == BTN_ENDMENU) {
            if (path.size() > 1) path.pop_back();
            continue;
        }
        ++path.back();
        if (n.kind == BTN_SEPARATOR) {
            // Separators go straight into the menu the path has reached.
            HMENU menu = MENUBARSETS[2].menu->menu;
            // Walks down the built menus: each level's position minus one is the index of the
            // submenu to enter.
            for (size_t level = 0; menu && level + 1 < path.size(); ++level) menu = GetSubMenu(menu, int(path[level]) - 1);
            // A separator must land exactly as the next item of its menu; any other count stops
            // the build with an internal error.
            if (!menu || GetMenuItemCount(menu) != int(path.back()) - 1) {
                result = msg::kInternalError;
                break;
            }
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        // at is the path's length followed by the path, so path {2,3} becomes {2,2,3}.
        std::vector<uint16_t> at;
        at.push_back(uint16_t(path.size()));
        at.insert(at.end(), path.begin(), path.end());
        std::string text = n.text;
        if (!n.shortcut.empty()) text += "," + n.shortcut;
        // Item kind: 1 plain, 2 grey, 3 checked, 4 grey and checked.
        const uint16_t kind = (n.flags & BTF_GREY) && (n.flags & BTF_CHECKED) ? 4
                              : (n.flags & BTF_GREY)                         ? 2
                              : (n.flags & BTF_CHECKED)                      ? 3
                                                                             : 1;
        // Once the path is deeper than 12 levels, or an item fails to add, no further nodes are
        // added.
        if (path.size() > 12 || (result = ADDPROGRAMMENUITEM(at.data(), kind, text.c_str(), n.command.c_str(),
                                                             n.status.c_str(), 0)))
            break;
        // A submenu opens a level at position 0, so its first child gets position 1.
        if (n.flags & BTF_SUBMENU) path.push_back(0);
    }
    CURRENTMENUSET = saved;
    if (result) FREEMENUBAR(&MENUBARSETS[2]);
    return result;
}

// Acts only when *same_file is set. When chosen and loaded match ignoring case, a message box is
// shown and 1 is returned; otherwise *same_file is cleared.
uint16_t check_same_file(uint16_t menu, const char* chosen, const char* loaded, uint16_t* same_file) {
    if (!same_file || !*same_file) return 0;
    if (chosen && loaded && STRCOMPAREI(chosen, loaded) == 0) {
        MESSAGEBOX(menu ? 21313 : 21312, 0, 48);
        return 1;
    }
    *same_file = 0;
    return 0;
}

// Writes through writer into QXSTART.$$$ in the target's folder, then moves any old target to
// QXSTART.BAK and the new file into place. If that last rename fails, the backup is put back.
// Example: "C:\QX\MNSTART.QXP" gives the folder "C:\QX\".
uint16_t replace_start_file(const char* path, const std::function<uint16_t(const char*)>& writer) {
    if (!path || !path[0]) return msg::kNameTooLong;
    const std::string target = path;
    const size_t cut = target.find_last_of("\\:");
    const std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    const std::string temp = folder + "QXSTART.$$$";
    const std::string backup = folder + "QXSTART.BAK";
    DOSDELETEFILE(temp.c_str());
    if (uint16_t e = writer(temp.c_str())) {
        DOSDELETEFILE(temp.c_str());
        return e;
    }
    DOSDELETEFILE(backup.c_str());
    // A rename that succeeds shows that an old target existed, so only then is it restored or
    // deleted later.
    const bool had_old = DOSRENAMEFILE(target.c_str(), backup.c_str()) == 0;
    if (uint16_t e = DOSRENAMEFILE(temp.c_str(), target.c_str())) {
        if (had_old) DOSRENAMEFILE(backup.c_str(), target.c_str());
        DOSDELETEFILE(temp.c_str());
        return e;
    }
    if (had_old) DOSDELETEFILE(backup.c_str());
    return 0;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// Returns 1 for a valid or empty procedure name, else shows an error box and returns 0. The
// 15-character limit applies before trailing blanks are trimmed. A name must begin with a letter
// or underscore and hold only letters, digits and underscores.
uint16_t CHECKPROCEDURENAME(const char* text) {
    const std::string given = text ? text : "";
    if (given.size() > 15) {
        ERRORBOX(given.c_str(), qx::msg::kProcedureNameTooLong);
        return 0;
    }
    std::string name = given;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return 1;
    bool valid = std::isalpha(uint8_t(name[0])) || name[0] == '_';
    for (char c : name) valid = valid && (std::isalnum(uint8_t(c)) || c == '_');
    if (valid) {
        // A word of the language crunches into a token; a plain name stays
        // as it is.
        char out[64] = {};
        CBCRUNCH(name.c_str(), out, 0);
        // A name that crunches into anything else, ignoring case, is a word of the language and is
        // rejected.
        valid = STRCOMPAREI(out, name.c_str()) == 0;
    }
    if (!valid) {
        ERRORBOX(given.c_str(), qx::msg::kInvalidMacroName);
        return 0;
    }
    return 1;
}

}  // extern "C"
