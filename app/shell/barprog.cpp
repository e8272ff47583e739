// Bar programs: loading a menu bar or icon bar from its program into the
// scratch set, the editors' trees, and trees written back as programs.
#include "shell/barprog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "editors/editors.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/buttonface.h"
#include "qx/catalogue.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/reqdlg.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/splash.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "shell/iconbars.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/startup.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// MenuWriter counts the non-submenu items at level 2 and deeper separately for each top-level
// menu. The 80th such item in one menu stops generation and marks the program partial.
constexpr int kMaxDeepItems = 79;  // items below the first level of one menu (ids 10021..10099)

// --- Code generation -------------------------------------------------------

DMLVALUE text_value(const std::string& s) {
    // The value points into s's own buffer without copying it, so s must outlive every use of v.
    // set_text keeps both alive until MACPROPSET returns.
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>(s.data());
    v.v.str.len = uint16_t(s.size());
    return v;
}

DMLVALUE int_value(int16_t n) {
    DMLVALUE v{};
    v.type = DML_INTEGER;
    v.v.i16 = n;
    return v;
}

// Each of these helpers emits one property assignment for the named object variable. The property
// name's pointer is passed as an integer argument.
void set_text(const std::string& object, const char* property, const std::string& value) {
    const DMLVALUE v = text_value(value);
    MACPROPSET(object.c_str(), reinterpret_cast<uintptr_t>(property), &v);
}

void set_int(const std::string& object, const char* property, int16_t value) {
    const DMLVALUE v = int_value(value);
    MACPROPSET(object.c_str(), reinterpret_cast<uintptr_t>(property), &v);
}

// An object name made of an item's text: the characters a quoted name can
// carry, at most 31.
std::string object_name(const std::string& text, int* counter) {
    // Control characters and double quotes are dropped and the name is cut at 31 characters, so
    // Save "All" becomes Save All. A text that leaves nothing gets Item1, Item2 and so on from the
    // shared counter.
    std::string name;
    for (char c : text)
        if (uint8_t(c) >= 0x20 && c != '"' && name.size() < 31) name += c;
    if (name.empty()) name = "Item" + std::to_string(++*counter);
    return name;
}

// Walks the tree depth-first with one cursor, at, shared by all levels of recursion. deep holds
// the counts of deep items for each top-level menu. Once stopped is set, every level returns
// without emitting more.
struct MenuWriter {
    const BarTree& tree;
    size_t at = 0;
    int deep[kMaxMenuItems + 1] = {};
    int unnamed = 0;
    bool stopped = false;

    // One variable per nesting level, made of string 29107 followed by the level number, is reused
    // for all entries at that level. generate_menu_code declares it for levels 0 up to the
    // deepest.
    static std::string variable(int level) { return qx::load_oem_string(29107) + std::to_string(level); }

    // One menu's entries up to its end node; level 0 holds the bar's menus.
    void entries(const std::string& parent, int level, int top) {
        // index counts every entry at this level, separators included. At level 0 it identifies
        // which top-level menu an entry is.
        int index = 0;
        while (at < tree.size() && !stopped) {
            const BarNode& n = tree[at++];
            // The end node is consumed here (at has already moved past it), so the caller's loop
            // carries on with the parent's next sibling.
            if (n.kind == BTN_ENDMENU || n.kind == BTN_ENDBAR) return;
            const bool submenu = (n.flags & BTF_SUBMENU) != 0;
            // Entries below level 0 inherit the index of their top-level menu, so all deep items
            // of one menu share a single count in deep.
            const int menu = level == 0 ? index : top;
            ++index;
            // Only plain items at level 2 or deeper are counted. With the limit of 79, the 80th
            // such item in one menu stops generation before it is written.
            if (level >= 2 && !submenu && ++deep[menu] > kMaxDeepItems) {
                stopped = true;
                return;
            }
            // Separators on the bar itself are dropped. Inside a menu, a separator is emitted as
            // its own statement rather than as a named object.
            if (n.kind == BTN_SEPARATOR) {
                if (level == 0) continue;
                MACTEXT(parent.c_str(), 0);
                MACTEXT("-", 1);
                MACTEXT("MenuItem", 2);
                MACSTAT(263);
                continue;
            }
            const std::string var = variable(level);
            const std::string name = object_name(n.text, &unnamed);
            // Every level-0 entry becomes a Menu object, even without the submenu flag.
            const bool is_menu = level == 0 || submenu;
            MACADDOBJECT(var.c_str(), parent.c_str(), name.c_str(), is_menu ? "Menu" : "MenuItem");
            // For a command that names a built-in procedure item, the checked and greyed flags are
            // not written as properties.
            const bool builtin = !n.command.empty() && PL_IDOFPROCITEM(n.command.c_str()) != 0;
            // Caption is written only when the object name had to differ from the text, for
            // example when quotes were dropped or the text was empty.
            if (n.text != name) set_text(var, "Caption", n.text);
            if (!is_menu && !n.command.empty()) set_text(var, "Procedure", n.command);
            if (!is_menu && (n.flags & BTF_CHECKED) && !builtin) set_int(var, "Checked", -1);
            if ((n.flags & BTF_GREY) && !builtin) set_int(var, "Enabled", 0);
            if (!n.status.empty()) set_text(var, "HelpText", n.status);
            if (!is_menu && !n.shortcut.empty()) set_text(var, "Shortcut", n.shortcut);
            if (is_menu) {
                // The recursive call consumes the submenu's nodes up to and including its end
                // node, and passes the top-level index on.
                if (submenu) entries(var, level + 1, menu);
                // Each complete top-level menu is closed by its own statement. A stopped walk
                // writes none for the menu it broke off in.
                if (level == 0 && !stopped) MACSTAT(24);
            }
        }
    }
};

// The deepest level that gets a variable (0 the bar's menus).
int deepest_level(const BarTree& tree) {
    // Nesting is tracked from the submenu flags and the end nodes. Only item nodes raise the
    // result, and a tree with no items gives -1, so no level variables are declared. A bar with
    // menu File holding item Open gives 1.
    int level = 0, deepest = -1;
    for (const BarNode& n : tree) {
        if (n.kind == BTN_ENDMENU) {
            --level;
            continue;
        }
        if (n.kind == BTN_ITEM && level > deepest) deepest = level;
        if (n.flags & BTF_SUBMENU) ++level;
    }
    return deepest;
}

// The name of a button's command: a command number stands for its
// built-in command.
std::string command_name(const std::string& command) {
    // Only an all-digit command is looked up. Its id must be 1 up to 0xFFFF-17000 so that id+17000
    // fits 16 bits, and "12" therefore reads string 17012. When that string is empty, the digits
    // stay as the command.
    if (command.empty() || command.find_first_not_of("0123456789") != std::string::npos) return command;
    const long id = std::strtol(command.c_str(), nullptr, 10);
    if (id <= 0 || id > 0xFFFF - 17000) return command;
    std::string name = qx::load_oem_string(uint16_t(id + 17000));
    return name.empty() ? command : name;
}

// Carries the tree and bar name into WRITESTARTPROGRAM's generator callback through a void
// pointer, and brings the partial flag back out.
struct GenParameters {
    const BarTree* tree = nullptr;
    const IconTree* icons = nullptr;
    std::string name;
    bool partial = false;
};

uint16_t menu_generator(void* p) {
    auto* g = static_cast<GenParameters*>(p);
    return generate_menu_code(*g->tree, g->name, &g->partial);
}

uint16_t iconbar_generator(void* p) {
    auto* g = static_cast<GenParameters*>(p);
    return generate_iconbar_code(*g->icons, g->name, &g->partial);
}

// Drops the directory and everything from the first dot, then uppercases, so "C:\BARS\mnmain.qxp"
// gives "MNMAIN". A null path gives an empty string.
std::string base_of(const char* path) {
    std::string p = path ? path : "";
    if (size_t cut = p.find_last_of("\\/:"); cut != std::string::npos) p.erase(0, cut + 1);
    if (size_t dot = p.find('.'); dot != std::string::npos) p.erase(dot);
    for (char& c : p) c = char(std::toupper(uint8_t(c)));
    return p;
}

// Keeps the extension and the case, unlike base_of. A null path gives an empty string.
std::string file_of(const char* path) {
    std::string p = path ? path : "";
    if (size_t cut = p.find_last_of("\\/:"); cut != std::string::npos) p.erase(0, cut + 1);
    return p;
}

// A tree holding only the end node stands for an empty icon bar.
IconTree end_bar_tree() {
    IconNode end;
    end.kind = BTN_ENDBAR;
    return IconTree{end};
}

bool is_box(uint16_t command) {
    return command == CMD_FILEBOX || command == CMD_INDEXBOX;
}

// The editor's tree of an icon bar: missing order numbers become empty
// nodes; a button's command is its procedure name (a command item's number
// in decimal), its help its own text in ANSI or its status string.
IconTree icon_bar_to_tree(const USERICONBAR* record) {
    // An item's order is its 1-based position. If the items have orders 1 and 3, an empty node is
    // pushed for position 2, so positions survive the trip back through icon_tree_to_bar.
    IconTree tree;
    uint16_t next = 1;
    for_each_icon_item(record, [&](const USERICONITEM& item) {
        for (; next < item.order; ++next) tree.push_back(IconNode{});
        next = uint16_t(item.order + 1);
        IconNode n;
        // The two list boxes always keep their numeric command, even when they carry a procedure
        // name.
        const bool named = item.proc && item.proc[0] && !is_box(item.command);
        n.command = named ? std::string(item.proc) : std::to_string(item.command);
        if (item.help && item.help[0]) {
            // The OEM help is converted into a buffer of the same length plus a terminator.
            // Assigning through c_str() keeps only the text up to the first NUL.
            std::string ansi(std::strlen(item.help) + 1, '\0');
            OemToAnsi(item.help, ansi.data());
            n.help = ansi.c_str();
        } else if (item.status && !is_box(item.command)) {
            n.help = qx::load_ansi_string(item.status);
        }
        // The help text is capped at 256 characters.
        if (n.help.size() > 256) n.help.resize(256);
        if (item.state & UIS_DISABLED) n.flags |= ICF_DISABLED;
        if (item.state & UIS_PRESSED) n.flags |= ICF_SELECTED;
        tree.push_back(n);
    });
    IconNode end;
    end.kind = BTN_ENDBAR;
    tree.push_back(end);
    return tree;
}

// A scratch icon bar of at most 36 nodes of a tree (separators skipped, the
// two boxes kept); 0 or an error.
uint16_t icon_tree_to_bar(const IconTree& tree, USERICONBAR** out) {
    *out = nullptr;
    // Node index i+1 is the item's order, so a skipped empty node or separator leaves a gap in the
    // orders rather than moving later buttons forward.
    USERICONBAR* record = nullptr;
    if (uint16_t e = NEWICONBARRECORD(&record, 0, nullptr)) return e;
    // At most kMaxIconItems nodes are looked at, and the end node stops the walk earlier.
    for (size_t i = 0; i < tree.size() && i < size_t(kMaxIconItems) && tree[i].kind != BTN_ENDBAR; ++i) {
        const IconNode& n = tree[i];
        if (n.command.empty()) continue;
        const std::string proc = command_name(n.command);
        const bool number = n.command.find_first_not_of("0123456789") == std::string::npos;
        // A named command gets command number 0. Only a numeric command carries its number into
        // the record and into is_box.
        const uint16_t command = number ? uint16_t(std::strtoul(n.command.c_str(), nullptr, 10)) : 0;
        if ((n.flags & ICF_SEPARATOR) && !is_box(command)) continue;
        const uint16_t order = uint16_t(i + 1);
        uint16_t e = 0;
        if (is_box(command)) {
            // The boxes get fixed procedure names and no help text.
            e = add_icon_item(record, order, command, command == CMD_FILEBOX ? "Filesel" : "Indexsel", nullptr, 0,
                              command);
        } else {
            std::string help(n.help.size() + 1, '\0');
            AnsiToOem(n.help.c_str(), help.data());
            e = add_icon_item(record, order, command, proc.c_str(), n.help.empty() ? nullptr : help.c_str(),
                              command, command);
        }
        // On failure the half-built record is freed and *out stays null.
        if (e) {
            FREEICONBARRECORD(&record, 1);
            return e;
        }
        // add_icon_item does not hand back the item, so the item with this order is found again
        // before its state bits are set.
        if (n.flags & (ICF_DISABLED | ICF_SELECTED)) {
            USERICONITEM* last = nullptr;
            for_each_icon_item(record, [&](USERICONITEM& item) {
                if (item.order == order) last = &item;
            });
            if (last)
                last->state = uint8_t(((n.flags & ICF_DISABLED) ? UIS_DISABLED : 0) |
                                      ((n.flags & ICF_SELECTED) ? UIS_PRESSED : 0));
        }
    }
    *out = record;
    return 0;
}

// Compares only the file part, ignoring case, against the start file name for the bar kind.
bool is_start_file(uint16_t kind, const char* path) {
    return STRCOMPAREI(file_of(path).c_str(), kind == BAR_MENUBAR ? "MNSTART.QXP" : "IBSTART.QXP") == 0;
}

// --- The set state ---------------------------------------------------------

struct SetState {
    // A snapshot of the three bar sets, the current menu and icon set indexes, and the frame's
    // menu. Set 2 is the scratch set that loading builds into.
    MENUBARSET sets[3];
    uint16_t menu_set, icon_set;
    HMENU frame_menu;

    SetState() {
        std::memcpy(sets, MENUBARSETS, sizeof sets);
        menu_set = CURRENTMENUSET;
        icon_set = CURRENTICONSET;
        frame_menu = HWNDFRAME ? GetMenu(HWNDFRAME) : nullptr;
    }
    bool holds(const MENUBARRECORD* bar) const {
        for (const MENUBARSET& s : sets)
            if (s.menu == bar) return true;
        return false;
    }
    bool holds_icons(const void* bar) const {
        for (const MENUBARSET& s : sets)
            if (s.iconbar == bar) return true;
        return false;
    }
    // Everything as it was: bars made since are freed.
    void restore() {
        for (MENUBARSET& s : MENUBARSETS) {
            // Each slot is cleared before its bar is freed, so MENUBARSETS never points at freed
            // memory. The memcpy then puts the snapshot's pointers back.
            if (s.menu && !holds(s.menu)) {
                MENUBARSET scratch{s.menu, nullptr};
                s.menu = nullptr;
                FREEMENUBAR(&scratch);
            }
            if (s.iconbar && !holds_icons(s.iconbar)) {
                auto* record = static_cast<USERICONBAR*>(s.iconbar);
                s.iconbar = nullptr;
                FREEICONBARRECORD(&record, 1);
            }
        }
        std::memcpy(MENUBARSETS, sets, sizeof sets);
        CURRENTMENUSET = menu_set;
        CURRENTICONSET = icon_set;
        // The frame's menu is set again only when it changed, for example after a loaded bar was
        // installed.
        if (HWNDFRAME && GetMenu(HWNDFRAME) != frame_menu) SETFRAMEMENU(frame_menu);
    }
};

std::string start_file(uint16_t kind) {
    // Without a start directory the name is completed from the current one.
    std::string dir = start_directory();
    // A separator is added only when missing, so "C:\QX" gives "C:\QX\MNSTART.QXP".
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir + (kind == BAR_MENUBAR ? "MNSTART.QXP" : "IBSTART.QXP");
}

// The request dialog of a program file: 1 when the user confirmed.
uint16_t ask_for_name(uint16_t prompt, uint16_t options, char* name, const char* pattern) {
    // Forwards to ASKFORNAME with 1 as its options and these options as the pattern options.
    return ASKFORNAME(prompt, 1, options, name, pattern);
}

}  // namespace

// The limits are checked before anything is emitted. All declarations, the bar variable and one
// variable per level, are then emitted before the bar object is added and its entries are written.
uint16_t generate_menu_code(const BarTree& tree, const std::string& name, bool* partial) {
    if (uint16_t e = check_menu_limits(tree)) return e;
    const std::string bar = qx::load_oem_string(29106);
    MACDIMOBJECT(bar.c_str(), "MenuBar");
    const int deepest = deepest_level(tree);
    for (int level = 0; level <= deepest; ++level) MACDIMOBJECT(MenuWriter::variable(level).c_str(), "MenuItem");
    // The bar object is added to the collection named by string 27405, under the name taken from
    // the file.
    MACADDOBJECT(bar.c_str(), qx::load_oem_string(27405).c_str(), name.c_str(), "MenuBar");
    MenuWriter w{tree};
    w.entries(bar, 0, 0);
    if (partial) *partial = w.stopped;
    return 0;
}

// Btn is declared only when some item node has a command, since every button reuses that one
// variable.
uint16_t generate_iconbar_code(const IconTree& tree, const std::string& name, bool* partial) {
    const std::string bar = qx::load_oem_string(29106);
    MACDIMOBJECT(bar.c_str(), "IconBar");
    bool any = false;
    for (const IconNode& n : tree) any = any || (n.kind == BTN_ITEM && !n.command.empty());
    if (any) MACDIMOBJECT("Btn", "IconControl");
    MACADDOBJECT(bar.c_str(), "IconBars", name.c_str(), "IconBar");
    if (partial) *partial = false;
    for (size_t i = 0; i < tree.size() && tree[i].kind != BTN_ENDBAR; ++i) {
        // Nodes beyond kMaxIconItems are not written, and the program is marked partial.
        if (i >= size_t(kMaxIconItems)) {
            if (partial) *partial = true;
            break;
        }
        const IconNode& n = tree[i];
        // The position is the node index plus 1, the same numbering icon_tree_to_bar uses for
        // orders.
        const int16_t position = int16_t(i + 1);
        // A box is recognised by the decimal text of its command number.
        const bool box =
            n.command == std::to_string(CMD_FILEBOX) || n.command == std::to_string(CMD_INDEXBOX);
        // Empty nodes and plain separators emit nothing but still use up their position, so later
        // buttons keep their places.
        if (n.command.empty() || ((n.flags & ICF_SEPARATOR) && !box)) continue;
        if (box) {
            MACADDOBJECT("Btn", bar.c_str(),
                         n.command == std::to_string(CMD_INDEXBOX) ? "Indexsel" : "Filesel", "IconComboBox");
            set_int("Btn", "Position", position);
            continue;
        }
        const std::string command = command_name(n.command);
        MACADDOBJECT("Btn", bar.c_str(), command.c_str(), "Icon");
        set_int("Btn", "Position", position);
        if (!n.help.empty()) set_text("Btn", "HelpText", n.help);
        if (n.flags & ICF_DISABLED) set_int("Btn", "Enabled", 0);
        // Procedure is always written with the resolved command name. Bitmap is written only when
        // one is given.
        set_text("Btn", "Procedure", command);
        if (!n.bitmap.empty()) set_text("Btn", "Bitmap", n.bitmap);
        if (n.flags & ICF_SELECTED) set_int("Btn", "Selected", -1);
    }
    return 0;
}

// apply_menu_tree first builds the tree into the scratch set 2. In write mode that bar is
// discarded after proving the tree builds, and the program is generated instead. 0x400 marks a
// write failure, and callers test it to skip their own error box.
uint16_t APPLYMENUTREE(const BarTree& tree, const char* path, uint16_t write, uint16_t* partial) {
    if (partial) *partial = 0;
    if (uint16_t e = apply_menu_tree(tree, write != 0)) return e;
    if (write) {
        // The program is written from the tree; the scratch bar has shown
        // that the tree builds.
        FREEMENUBAR(&MENUBARSETS[2]);
        GenParameters g;
        g.tree = &tree;
        g.name = base_of(path);
        if (!WRITESTARTPROGRAM(nullptr, path, menu_generator, &g, BARKIND_MENUBAR, is_start_file(BAR_MENUBAR, path)))
            return 0x400;
        if (partial) *partial = g.partial ? 1 : 0;
        return 0;
    }
    // Tried out: the bar takes the current bar's place with its state.
    MENUBARSET& current = MENUBARSETS[CURRENTMENUSET];
    MENUBARRECORD* bar = MENUBARSETS[2].menu;
    // The new bar takes over the current bar's saved state before it is moved into the current set
    // and installed.
    if (current.menu && bar) std::memcpy(bar->saved_state, current.menu->saved_state, sizeof bar->saved_state);
    MOVEMENUBARSET(&current, &MENUBARSETS[2], MBS_MENU);
    INSTALLMENUBARSET(&current, 1);
    return 0;
}

// Unlike the menu path, writing does not build a scratch bar first. The only error in write mode
// is the program write failing.
uint16_t APPLYICONBARTREE(const IconTree& tree, const char* path, uint16_t write, uint16_t* partial) {
    if (partial) *partial = 0;
    if (!write) {
        // Tried out: the scratch bar becomes the current icon bar.
        USERICONBAR* record = nullptr;
        if (uint16_t e = icon_tree_to_bar(tree, &record)) return e;
        MENUBARSET scratch{nullptr, record};
        // A local set carries the scratch record into the current icon set through MOVEMENUBARSET.
        MOVEMENUBARSET(&MENUBARSETS[CURRENTICONSET], &scratch, MBS_ICONBAR);
        INSTALLMENUBARSET(&MENUBARSETS[CURRENTICONSET], 0);
        return 0;
    }
    GenParameters g;
    g.icons = &tree;
    g.name = base_of(path);
    if (!WRITESTARTPROGRAM(nullptr, path, iconbar_generator, &g, BARKIND_ICONBAR, is_start_file(BAR_ICONBAR, path)))
        return 0x400;
    if (partial) *partial = g.partial ? 1 : 0;
    return 0;
}

// Runs a bar program while other windows than the frame are disabled. Errors raised inside are
// trapped by catch_errors. The current program and the current set indexes are put back
// afterwards. The result is 1 only when the run finished and no error code came back.
uint16_t RUNMENUPROGRAM(const char* file, uint16_t kind, uint16_t* result, BARLOADRESULT* load) {
    using namespace qx::interp;
    if (result) *result = 0;
    HWND active = GetActiveWindow();
    const bool disable = active && active != HWNDFRAME;
    if (disable) EnableWindow(active, FALSE);
    const uint16_t menu_set = CURRENTMENUSET, icon_set = CURRENTICONSET;
    PROGRAMRECORD* previous = g_run.program;
    PROGRAMRECORD* program = nullptr;
    bool opened_here = false;
    uint16_t ran = 0;
    char path[sizeof NAMEDFILELOCK::path] = {};
    const uint16_t code = catch_errors(TRAP_CALLBACK, [&] {
        // A missing file, a path too long for the buffer or a failed path completion leave ran at
        // 0 without any error.
        if (!file || std::strlen(file) >= sizeof path || DOSTESTFILE(file) != 0) return;
        std::strcpy(path, file);
        if (PATHMAKEFULL(path, 1)) return;
        STRUPPER(path);
        std::string directory = path;
        // The directory keeps its trailing separator, so "C:\BARS\MNX.QXP" gives "C:\BARS\". With
        // no separator, npos+1 is 0 and the directory becomes empty.
        directory.erase(directory.find_last_of("\\/:") + 1);
        // A file already open as a program, other than for a call, is refused with a message.
        if (PROGRAMRECORD* open = FINDOPENPROGRAM(path); open && !(open->flags & PRG_FORCALL)) {
            MESSAGEBOX(qx::msg::kCantLockFile, 20043, MB_ICONEXCLAMATION);
            return;
        }
        program = GETPROGRAM(GP_NEWFRESH, nullptr, 0);
        opened_here = true;
        program->flags &= static_cast<uint8_t>(~PRG_UNTITLED);
        clear_program_lines(program);
        OPENINPUTFILE(path);
        const uint16_t e = PRGREADFILE(program, path, 0, 0, 0);
        CLOSEINPUTFILE();
        // The read error is raised with ERR_REPORTED set, so the report step after the trap skips
        // it.
        if (e) RAISEERROR(e | ERR_REPORTED);
        LOCKNAMEDFILE(&program->file, 0);
        char name[16] = {};
        const uint16_t shape = READSTARTPROGRAM(kind == BAR_MENUBAR ? BARKIND_MENUBAR : BARKIND_ICONBAR, name, program);
        if (result) *result = shape;
        // Without a procedure name from the program, its upper-case base name is used, cut to 15
        // characters.
        if (!name[0]) std::strncpy(name, base_of(path).c_str(), sizeof name - 1);
        const uint16_t answer = RUNCOMMANDPROC(name, directory.c_str(), 0, 0);
        // Answers 0 and 0xFFFF both count as success. Any other answer is raised with the path as
        // the error text.
        if (answer && answer != 0xFFFF) RAISEERRORTEXT(path, answer);
        // With a load result, the file's lock record goes to the caller with the lock still held
        // and the changed flag cleared. Otherwise the lock is released here.
        if (load) {
            load->file = program->file;
            load->file.flags = static_cast<uint8_t>(load->file.flags & ~NFL_CHANGED);
            load->other_code = shape;
        } else {
            UNLOCKNAMEDFILE(&program->file);
        }
        ran = 1;
    });
    // An error not yet reported is shown here, with the path as its text when one was copied.
    if (code && !(code & ERR_REPORTED)) {
        if (path[0]) QXSETERRORTEXT(path, 0);
        REPORTERROR(REPORT_SHOW, code);
    }
    if (program && opened_here) {
        // When the lock record went to the caller after a full run, the held flag is cleared on
        // the program's own copy before CLOSEPROGRAM.
        if (load && ran) program->file.flags = static_cast<uint8_t>(program->file.flags & ~NFL_HELD);
        CLOSEPROGRAM(program);
    }
    // The running program might change the current program and set indexes, so the values saved
    // before the run are restored.
    GETPROGRAM(GP_GIVEN, previous, 0);
    CURRENTMENUSET = menu_set;
    CURRENTICONSET = icon_set;
    if (disable) EnableWindow(active, TRUE);
    return code ? 0 : ran;
}

// The menu bar is loaded first, then the icon bar. A start file that does not exist is skipped,
// and load results are ignored.
void load_start_bars() {
    for (uint16_t kind : {uint16_t(BAR_MENUBAR), uint16_t(BAR_ICONBAR)}) {
        const std::string name = start_file(kind);
        if (DOSTESTFILE(name.c_str()) != 0) continue;
        uint16_t result = 0;
        LOADBARPROGRAM(name.c_str(), kind, nullptr, nullptr, &result, nullptr);
    }
}

// The bar is built into scratch set 2, which is made current so the program's statements fill it.
// Every exit restores the snapshot, which frees whatever is still in set 2. When a tree is wanted,
// the built bar is only converted and then dropped.
uint16_t LOADBARPROGRAM(const char* file, uint16_t kind, BarTree* tree, IconTree* icons, uint16_t* result,
                        BARLOADRESULT* load) {
    SetState saved;
    if (kind == BAR_MENUBAR) {
        if (MAKEMENUBAR(&MENUBARSETS[2], MBS_NOTREE, nullptr, 0)) {
            saved.restore();
            return 0;
        }
        CURRENTMENUSET = 2;
    } else {
        USERICONBAR* scratch = nullptr;
        if (NEWICONBARRECORD(&scratch, 0, nullptr)) {
            saved.restore();
            return 0;
        }
        MENUBARSETS[2].iconbar = scratch;
        CURRENTICONSET = 2;
    }
    if (!RUNMENUPROGRAM(file, kind, result, load)) {
        saved.restore();
        return 0;
    }
    if (kind == BAR_ICONBAR) {
        auto* built = static_cast<USERICONBAR*>(MENUBARSETS[2].iconbar);
        if (icons) {
            *icons = icon_bar_to_tree(built);
            saved.restore();
            return 1;
        }
        // An icon bar with no items counts as a failed load, and restore frees it.
        if (!built || !built->items || !built->items->count) {
            saved.restore();
            return 0;
        }
        // The built bar replaces the icon bar of the set that was current.
        MENUBARSETS[2].iconbar = nullptr;
        saved.restore();
        MENUBARSET scratch{nullptr, built};
        MOVEMENUBARSET(&MENUBARSETS[CURRENTICONSET], &scratch, MBS_ICONBAR);
        INSTALLMENUBARSET(&MENUBARSETS[CURRENTICONSET], 0);
        return 1;
    }
    MENUBARRECORD* bar = MENUBARSETS[2].menu;
    if (tree) {
        *tree = menu_to_tree(bar ? bar->menu : nullptr);
        saved.restore();
        return 1;
    }
    // A menu bar with no menu or no items counts as a failed load.
    if (!bar || !bar->menu || GetMenuItemCount(bar->menu) == 0) {
        saved.restore();
        return 0;
    }
    // The built bar replaces the bar of the set that was current.
    MENUBARSETS[2].menu = nullptr;
    saved.restore();
    MENUBARSET scratch{bar, nullptr};
    MOVEMENUBARSET(&MENUBARSETS[CURRENTMENUSET], &scratch, MBS_MENU);
    INSTALLMENUBARSET(&MENUBARSETS[CURRENTMENUSET], 1);
    return 1;
}

// choice selects the source. For an icon bar, null or empty means the bar shown, but null always
// gives the empty tree. ":" means the built-in bar, "*" asks the user for a file, and anything
// else is a file name.
bool LOADMENUDEFINITION(uint16_t editor, const char* choice, BarTree* tree, IconTree* icons, uint16_t* result,
                        BARLOADRESULT* load) {
    HELPCONTEXT = editor == BAR_MENUBAR ? 550 : 650;
    if (result) *result = 0;
    if (editor == BAR_ICONBAR) {
        if (!choice || !choice[0]) {
            // The icon bar shown, if any.
            const auto* shown = static_cast<const USERICONBAR*>(MENUBARSETS[CURRENTICONSET].iconbar);
            if (icons) *icons = choice && !ICONBARHIDDEN && shown ? icon_bar_to_tree(shown) : end_bar_tree();
            return true;
        }
        if (std::strcmp(choice, ":") == 0) {
            USERICONBAR* builtin = nullptr;
            // The default icon bar is built only to be converted, then freed.
            if (uint16_t e = NEWICONBARRECORD(&builtin, NIB_DEFAULTS, nullptr)) {
                if (result) *result = e;
                return false;
            }
            if (icons) *icons = icon_bar_to_tree(builtin);
            FREEICONBARRECORD(&builtin, 1);
            return true;
        }
    } else if (!choice || !choice[0] || std::strcmp(choice, ":") == 0) {
        // For the menu editor, null, empty and ":" are handled by menu_definition, and the call
        // fails when no tree is given.
        return tree && menu_definition(choice, tree);
    }
    char name[80] = {};
    if (std::strcmp(choice, "*") == 0) {
        if (!ask_for_name(20150, ADO_OPEN, name, editor == BAR_MENUBAR ? "MN*.QXP" : "IB*.QXP")) return false;
    } else {
        std::strncpy(name, choice, sizeof name - 1);
    }
    return LOADBARPROGRAM(name, editor, tree, icons, result, load) != 0;
}

// Returns 1 with the full upper-case path in name, or 0 after a cancel or error. "*" picks the
// start file only with use_as_start; otherwise the dialog is shown. With same_file set, the dialog
// is forced, and the loaded (or given) file is kept for check_same_file.
uint16_t ASKMENUFILENAME(uint16_t editor, char* name, const char* given, uint16_t use_as_start, uint16_t* save_as,
                         uint16_t* same_file, const char* loaded) {
    std::string chosen;
    std::string remembered;
    if (given && std::strcmp(given, "*") == 0) {
        if (use_as_start) chosen = start_file(editor);
    } else {
        chosen = given ? given : "";
        if (same_file && *same_file) {
            remembered = loaded && loaded[0] ? loaded : chosen;
            chosen.clear();
        }
    }
    if (chosen.empty() || (save_as && *save_as)) {
        const char* pattern = editor == BAR_MENUBAR ? "MN*.QXP" : "IB*.QXP";
        // The dialog repeats until CHECKPROCEDURENAME accepts the base name, since the base name
        // becomes the bar's name in the written program.
        for (;;) {
            char buffer[80] = {};
            std::strncpy(buffer, pattern, sizeof buffer - 1);
            HELPCONTEXT = editor == BAR_MENUBAR ? 551 : 651;
            if (!ask_for_name(20151, ADO_COMMON & ~ADO_OPEN, buffer, pattern)) return 0;
            std::string candidate = buffer;
            // A name whose file part has no dot gets ".QXP", so "MNTEST" becomes "MNTEST.QXP".
            if (file_of(candidate.c_str()).find('.') == std::string::npos) candidate += ".QXP";
            if (CHECKPROCEDURENAME(base_of(candidate.c_str()).c_str())) {
                chosen = candidate;
                break;
            }
        }
        if (save_as) *save_as = 0;
    }
    char full[80] = {};
    std::strncpy(full, chosen.c_str(), sizeof full - 1);
    // A path that cannot be completed within 80 characters is reported as too long, and nothing is
    // returned.
    if (PATHMAKEFULL(full, 1)) {
        ERRORBOX(chosen.c_str(), msg::kNameTooLong);
        return 0;
    }
    STRUPPER(full);
    if (!remembered.empty()) {
        char old[80] = {};
        std::strncpy(old, remembered.c_str(), sizeof old - 1);
        PATHMAKEFULL(old, 1);
        if (check_same_file(editor, full, old, same_file)) return 0;
    }
    std::strcpy(name, full);
    return 1;
}

// Returns 1 with the chosen path in name. A cancelled dialog sets *cancelled. A partial write
// shows a message and sets *again.
uint16_t SAVEMENUDEFINITION(uint16_t editor, const BarTree* tree, const IconTree* icons, uint16_t use_as_start,
                            char* name, uint16_t* cancelled, uint16_t* same_file, uint16_t* again,
                            const char* loaded) {
    if (cancelled) *cancelled = 0;
    if (again) *again = 0;
    char chosen[80] = {};
    uint16_t save_as = 0;
    if (!ASKMENUFILENAME(editor, chosen, name, use_as_start, &save_as, same_file, loaded)) {
        if (cancelled) *cancelled = 1;
        return 0;
    }
    BEGINBUSY();
    // A start file is written like any other: the new file replaces the old
    // one only once it is complete.
    uint16_t partial = 0;
    uint16_t e = 0;
    if (editor == BAR_MENUBAR)
        e = tree ? APPLYMENUTREE(*tree, chosen, 1, &partial) : 89;
    else
        e = icons ? APPLYICONBARTREE(*icons, chosen, 1, &partial) : 89;
    ENDBUSY(1);
    if (e) {
        // Errors carrying 0x400 come from the program write and get no error box here.
        if (!(e & 0x400)) ERRORBOX(nullptr, e);
        return 0;
    }
    if (partial) {
        if (editor == BAR_MENUBAR) HELPCONTEXT = 1900;
        MESSAGEBOX(editor == BAR_MENUBAR ? 21329 : 21330, 0, MB_ICONEXCLAMATION);
        if (again) *again = 1;
    }
    std::strcpy(name, chosen);
    return 1;
}

}  // namespace qx::shell

// --- The editor's trees ----------------------------------------------------
// Bar trees and icon trees become the menu editor's linked trees here and
// nowhere else.

namespace qx::shell {

namespace {

// Each list of the editor ends in an empty placeholder item. The converters back to bar and icon
// trees skip items flagged MTF_PLACEHOLDER.
bool add_placeholder(MENUTREELIST* list, uint16_t icon) {
    const MENUTREESTATE state{0, uint16_t(MTF_PLACEHOLDER | MTF_AVAILABLE | icon)};
    return MENUTREENEWITEM(list, nullptr, "", "", "", 0, &state) != nullptr;
}

// One list of a bar tree from at up to its end node.
bool add_bar_list(const BarTree& tree, size_t* at, MENUTREELIST* list, ACCLIST* keys) {
    // Shares the cursor with its recursive calls, so each submenu consumes its own nodes and its
    // end node.
    while (*at < tree.size()) {
        const BarNode& n = tree[(*at)++];
        if (n.kind == BTN_ENDMENU || n.kind == BTN_ENDBAR) break;
        MENUTREESTATE state{0, MTF_AVAILABLE};
        if (n.kind == BTN_SEPARATOR) {
            state.flags |= MTF_SEPARATOR;
            if (!MENUTREENEWITEM(list, nullptr, "", "", "", 0, &state)) return false;
            continue;
        }
        // Assigning 0 removes MTF_AVAILABLE, which marks the item greyed. The checked and submenu
        // bits are then added back on top.
        if (n.flags & BTF_GREY) state.flags = 0;
        if (n.flags & BTF_CHECKED) state.flags |= MTF_CHECKED;
        if (n.flags & BTF_SUBMENU) state.flags |= MTF_SUBMENU;
        MENUTREEITEM* item =
            MENUTREENEWITEM(list, nullptr, n.text.c_str(), n.status.c_str(), n.command.c_str(), 0, &state);
        if (!item) return false;
        if (n.flags & BTF_SUBMENU) {
            MENUTREELIST* sub = MENUTREENEWNODE(item);
            if (!sub || !add_bar_list(tree, at, sub, keys)) return false;
        } else if (keys && !n.shortcut.empty()) {
            ACCENTRY e{};
            // A shortcut that fails to parse, or whose key is already in the list, is left out.
            // For a duplicated key, the first item keeps it. The entry's command holds the item
            // pointer that add_menu_list looks up.
            if (ACCKEYPARSE(n.shortcut.c_str(), &e) && !ACCLISTFINDKEY(keys, &e)) {
                e.command = reinterpret_cast<uintptr_t>(item);
                if (!ACCLISTADD(keys, &e)) return false;
            }
        }
    }
    return add_placeholder(list, 0);
}

// The inverse of add_bar_list. A submenu gives its own node, then its children, then an end-menu
// node. Shortcuts are found by the item pointer and turned back into text.
void add_menu_list(const MENUTREELIST* list, const ACCLIST* keys, BarTree* out) {
    for (const MENUTREEITEM* item = list ? list->first : nullptr; item; item = item->next) {
        if (item->flags & MTF_PLACEHOLDER) continue;
        BarNode n;
        if (item->flags & MTF_SEPARATOR) {
            n.kind = BTN_SEPARATOR;
            out->push_back(n);
            continue;
        }
        n.text = item->text;
        n.status = item->help;
        if (!(item->flags & MTF_AVAILABLE)) n.flags |= BTF_GREY;
        if (item->flags & MTF_CHECKED) n.flags |= BTF_CHECKED;
        if (item->flags & MTF_SUBMENU) {
            n.flags |= BTF_SUBMENU;
            out->push_back(n);
            add_menu_list(item->submenu, keys, out);
            BarNode end;
            end.kind = BTN_ENDMENU;
            out->push_back(end);
            continue;
        }
        n.command = item->procedure;
        ACCENTRY e{};
        if (ACCLISTFIND(keys, reinterpret_cast<uintptr_t>(item), &e)) {
            char* text = ACCKEYTEXT(&e);
            if (text) n.shortcut = text;
            // The key text returned by ACCKEYTEXT is released with std::free after it is copied.
            std::free(text);
        }
        out->push_back(n);
    }
}

}  // namespace

// On failure the list is freed, and the accelerator count is reset to its value on entry, dropping
// any keys added for this tree.
uint16_t bar_to_menu_tree(const BarTree& tree, MENUTREELIST** out, ACCLIST* keys) {
    *out = nullptr;
    MENUTREELIST* list = MENUTREENEWNODE(nullptr);
    const int16_t kept = keys ? keys->count : 0;
    size_t at = 0;
    if (!list || !add_bar_list(tree, &at, list, keys)) {
        MENUTREEFREE(list);
        if (keys) keys->count = kept;
        return msg::kInsufficientMemory;
    }
    *out = list;
    return 0;
}

// menu_tree_to_bar closes the converted nodes with an end-bar node, which add_menu_list does not
// add.
BarTree menu_tree_to_bar(const MENUTREELIST* tree, const ACCLIST* keys) {
    BarTree out;
    add_menu_list(tree, keys, &out);
    BarNode end;
    end.kind = BTN_ENDBAR;
    out.push_back(end);
    return out;
}

// A list box becomes a separator item holding its command number as text, plus its help. A plain
// separator or an empty node becomes a blank separator. A button keeps its bitmap as text. After
// the first failed allocation the loop stops.
uint16_t icons_to_menu_tree(const IconTree& tree, MENUTREELIST** out) {
    *out = nullptr;
    MENUTREELIST* list = MENUTREENEWNODE(nullptr);
    bool ok = list != nullptr;
    // Before each new item the loop checks ok, so a failed allocation ends the conversion at once.
    for (size_t i = 0; ok && i < tree.size() && tree[i].kind != BTN_ENDBAR; ++i) {
        const IconNode& n = tree[i];
        MENUTREESTATE state{0, uint16_t(MTF_ICON | MTF_AVAILABLE)};
        const bool number =
            !n.command.empty() && n.command.find_first_not_of("0123456789") == std::string::npos;
        const bool box = number && is_box(uint16_t(std::strtoul(n.command.c_str(), nullptr, 10)));
        if (box) {
            state.flags |= MTF_SEPARATOR;
            ok = MENUTREENEWITEM(list, nullptr, n.command.c_str(), n.help.c_str(), "", 0, &state) != nullptr;
            continue;
        }
        if (n.command.empty() || (n.flags & ICF_SEPARATOR)) {
            state.flags |= MTF_SEPARATOR;
            ok = MENUTREENEWITEM(list, nullptr, "", "", "", 0, &state) != nullptr;
            continue;
        }
        if (n.flags & ICF_DISABLED) state.flags &= uint16_t(~MTF_AVAILABLE);
        if (n.flags & ICF_SELECTED) state.flags |= MTF_CHECKED;
        ok = MENUTREENEWITEM(list, nullptr, n.bitmap.c_str(), n.help.c_str(), n.command.c_str(), 0, &state) !=
             nullptr;
    }
    if (!ok || !add_placeholder(list, MTF_ICON)) {
        MENUTREEFREE(list);
        return msg::kInsufficientMemory;
    }
    *out = list;
    return 0;
}

// A separator whose text reads as a number comes back as a box node with that command and help.
// Blank separators come back as separator nodes, so every position is kept.
IconTree menu_tree_to_icons(const MENUTREELIST* tree) {
    IconTree out;
    for (const MENUTREEITEM* item = tree ? tree->first : nullptr; item; item = item->next) {
        if (item->flags & MTF_PLACEHOLDER) continue;
        IconNode n;
        if (item->flags & MTF_SEPARATOR) {
            n.flags = ICF_SEPARATOR;
            if (qx::editors::reads_as_number(item->text)) {
                n.command = item->text;
                n.help = item->help;
            }
            out.push_back(n);
            continue;
        }
        n.bitmap = item->text;
        n.command = item->procedure;
        n.help = item->help;
        if (!(item->flags & MTF_AVAILABLE)) n.flags |= ICF_DISABLED;
        if (item->flags & MTF_CHECKED) n.flags |= ICF_SELECTED;
        out.push_back(n);
    }
    IconNode end;
    end.kind = BTN_ENDBAR;
    out.push_back(end);
    return out;
}

}  // namespace qx::shell

// --- The editors' loads and saves ------------------------------------------

namespace qx::shell {

uint16_t menu_editor_load(uint16_t kind, const char* choice, MENUTREELIST** tree, ACCLIST** keys, uint16_t* state,
                          char* name) {
    *tree = nullptr;
    if (keys) *keys = nullptr;
    if (state) *state = 0;
    if (name) name[0] = 0;
    BarTree bar;
    IconTree icons;
    uint16_t result = 0;
    BARLOADRESULT load{};
    if (!LOADMENUDEFINITION(kind, choice, &bar, &icons, &result, &load)) return 0;
    if (kind == BAR_MENUBAR) {
        ACCLIST* list = ACCLISTNEW();
        if (!list || bar_to_menu_tree(bar, tree, list)) {
            ACCLISTFREE(list);
            return 0;
        }
        if (keys)
            *keys = list;
        else
            ACCLISTFREE(list);
    } else if (icons_to_menu_tree(icons, tree)) {
        return 0;
    }
    if (choice && std::strcmp(choice, "*") == 0) {
        if (state) *state = result ? (is_start_file(kind, load.file.path) ? 2 : 1) : 0;
        if (name) std::strncpy(name, load.file.path, 79);
    }
    return 1;
}

uint16_t menu_editor_save(uint16_t kind, const MENUTREELIST* tree, const ACCLIST* keys, char* name, uint16_t* ask,
                          uint16_t state, uint16_t* reported) {
    (void)state;
    *reported = 0;
    BarTree bar;
    IconTree icons;
    if (kind == BAR_MENUBAR)
        bar = menu_tree_to_bar(tree, keys);
    else
        icons = menu_tree_to_icons(tree);
    const bool star = std::strcmp(name, "*") == 0;
    if (star && !*ask) {
        uint16_t partial = 0;
        const uint16_t e = kind == BAR_MENUBAR ? APPLYMENUTREE(bar, nullptr, 0, &partial)
                                               : APPLYICONBARTREE(icons, nullptr, 0, &partial);
        if (e && !(e & 0x400)) {
            ERRORBOX(nullptr, e);
            *reported = 1;
        }
        return e ? 0 : 1;
    }
    char given[80] = {};
    if (star)
        std::strcpy(given, "*");
    else if (!*ask)
        std::strncpy(given, name, sizeof given - 1);
    uint16_t cancelled = 0, again = 0;
    const uint16_t ok = SAVEMENUDEFINITION(kind, &bar, &icons, star ? 1 : 0, given, &cancelled, nullptr, &again,
                                           nullptr);
    *ask = cancelled;
    if (!ok) {
        if (!cancelled) *reported = 1;
        return 0;
    }
    std::strcpy(name, given);
    return 1;
}

}  // namespace qx::shell

// --- Helpers of the bar editors ---------------------------------------------

using namespace qx::shell;

extern "C" {

// The pattern options go into the high byte of the dialog's option word, and the name buffer is
// given as 78 characters. The result is 1 only for answer 1 with a non-empty name.
uint16_t ASKFORNAME(uint16_t prompt, uint16_t options, uint16_t pattern_options, char* name,
                    const char* pattern) {
    if (!name) return 0;
    const uint16_t answer =
        AUTODIALOGBOX(prompt, 0, name, 78, pattern, ADA_FILENAME, uint16_t(options | (pattern_options << 8)));
    return answer == 1 && name[0] ? 1 : 0;
}

uint16_t LOADBARFROMFILE(const char* name, uint16_t kind, uint16_t* result) {
    if (result) *result = 0;
    char chosen[80] = {};
    if (name && name[0]) {
        std::strncpy(chosen, name, sizeof chosen - 1);
    } else {
        // With no name, the user is asked for a file, starting from the bar kind's file pattern.
        const char* pattern = kind == BAR_MENUBAR ? "MN*.QXP" : "IB*.QXP";
        std::strcpy(chosen, pattern);
        if (!ASKFORNAME(20150, 1, ADO_OPEN, chosen, pattern)) return 0;
    }
    return LOADBARPROGRAM(chosen, kind, nullptr, nullptr, result, nullptr);
}

uint16_t MESSAGEBOXTITLED(uint16_t string_id, uint16_t style) {
    HWND owner = GetActiveWindow();
    // A missing or disabled active window is replaced by the frame as owner. The title is string
    // 1500.
    if (!owner || !IsWindowEnabled(owner)) owner = HWNDFRAME;
    const std::string text = qx::load_ansi_string(string_id);
    const std::string title = qx::load_ansi_string(1500);
    return uint16_t(MessageBox(owner, text.c_str(), title.c_str(), UINT(style) | MB_TASKMODAL));
}

void SHOWABOUTBOX(void) {
    QXABOUT(box_owner(), 1500);
}

uint16_t PICKBITMAPFILE(char* name) {
    if (!name) return 0;
    // The name is cut at 79 characters and at its first blank. A name whose file does not exist is
    // replaced by "*.BMP" in the dialog. The help context is restored afterwards, and name changes
    // only on a confirmed choice.
    name[79] = 0;
    if (char* blank = std::strchr(name, ' ')) *blank = 0;
    if (name[0] && DOSTESTFILE(name) != 0) name[0] = 0;
    const uint16_t saved = HELPCONTEXT;
    HELPCONTEXT = 553;
    char chosen[80] = {};
    std::strncpy(chosen, name[0] ? name : "*.BMP", sizeof chosen - 1);
    const uint16_t ok = ASKFORNAME(20170, 1, ADO_OPEN, chosen, "*.BMP");
    HELPCONTEXT = saved;
    if (ok) std::strcpy(name, chosen);
    return ok;
}

// An unknown command returns 0 and leaves all three windows unchanged. For an icon with a stock
// bitmap, the caption is the command text. Otherwise it is the full menu's string with the
// accelerator text after the tab cut off.
uint16_t SHOWCOMMANDINFO(uint16_t icon, const char* command, HWND text, HWND status, HWND number) {
    const uint16_t id = command && command[0] ? PL_IDOFPROCITEM(command) : 0;
    if (!id) return 0;
    std::string caption;
    if (icon && QXLOADSTOCKBITMAP(0, id)) {
        caption = command;
    } else if (HMENU full = load_full_menu()) {
        char buffer[128] = {};
        GetMenuString(full, id, buffer, sizeof buffer, MF_BYCOMMAND);
        caption = buffer;
        if (size_t tab = caption.find('\t'); tab != std::string::npos) caption.erase(tab);
        DestroyMenu(full);
    }
    if (text) SetWindowText(text, caption.c_str());
    if (status) SetWindowText(status, qx::load_ansi_string(id).c_str());
    if (number) SetWindowText(number, std::to_string(id).c_str());
    return 1;
}

// The picture of a list box in the editor (bitmap 5195 or 5196): two faces
// side by side, the box as shown and the box unavailable.
HBITMAP box_picture(uint16_t command) {
    // Returns a new bitmap handle, and every caller deletes it after use.
    return reinterpret_cast<HBITMAP>(QXLOADBITMAP(command));
}

// A button is 30 by 22. A box takes half its picture's width and its full height. In layout a
// plain separator takes no room, otherwise it is 7 wide. Outside layout a nonzero height gains 4,
// so a button is 30 by 26.
void GETBUTTONSIZE(uint16_t flags, uint16_t command, uint16_t layout, int16_t* width, int16_t* height) {
    int w = 30, h = 22;
    if (flags & MTF_SEPARATOR) {
        if (is_box(command)) {
            // Half the width and the whole height of its picture.
            if (HBITMAP picture = box_picture(command)) {
                BITMAP bm{};
                GetObject(picture, sizeof bm, &bm);
                DeleteObject(picture);
                w = bm.bmWidth / 2;
                h = bm.bmHeight;
            }
        } else if (layout) {
            w = h = 0;
        } else {
            w = 7;
        }
    }
    if (!layout && h) h += 4;
    if (width) *width = int16_t(w);
    if (height) *height = int16_t(h);
}

void DRAWICONBUTTON(uint16_t flags, const char* bitmap, uint16_t state, HDC dc, const RECT* rect) {
    if (!dc || !rect) return;
    if (flags & MTF_SEPARATOR) {
        // A list control: the face of its picture, else a white box with
        // its drop-down arrow.
        const auto command = uint16_t(std::atoi(bitmap ? bitmap : ""));
        if (!is_box(command)) return;
        if (HBITMAP picture = box_picture(command)) {
            BITMAP bm{};
            GetObject(picture, sizeof bm, &bm);
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, picture);
            // The picture holds two faces side by side. The left one is drawn normally and the
            // right one for state 2, and each is cut to the rectangle's width.
            const int face = bm.bmWidth / 2;
            const int top = rect->top + (rect->bottom - rect->top - bm.bmHeight) / 2;
            BitBlt(dc, rect->left, top, std::min<int>(face, rect->right - rect->left), bm.bmHeight, memory,
                   state == 2 ? face : 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(picture);
            return;
        }
        RECT box{rect->left + 1, rect->top + 3, rect->right - 1, rect->bottom - 3};
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        const int x = box.right - 8, y = (box.top + box.bottom) / 2;
        const POINT arrow[] = {{x - 3, y - 2}, {x + 3, y - 2}, {x, y + 2}};
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Polygon(dc, arrow, 3);
        SelectObject(dc, old);
        return;
    }
    // State 1 draws the latched face, state 2 the disabled one, and any other state the normal
    // face.
    const uint16_t face = state == 1 ? BUTTON_LATCHED : state == 2 ? BUTTON_DISABLED : BUTTON_NORMAL;
    // The 22-pixel face is centred vertically in the rectangle.
    const int top = rect->top + (rect->bottom - rect->top - 22) / 2;
    if (bitmap && bitmap[0] &&
        FDRAWBUTTON(dc, rect->left, top, rect->left + 29, top + 21, reinterpret_cast<uintptr_t>(bitmap), 0, 30, 22, 0,
                    face))
        return;
    // No picture: a blank face.
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    Rectangle(dc, rect->left, top, rect->left + 30, top + 22);
    SelectObject(dc, old_brush);
}

HWND OPENMENUEDITOR(HWND owner, uint16_t kind) {
    // The editor is placed over the MDI client, or the frame, in screen coordinates. Without a
    // frame, or with an empty client area, it gets a 200 by 150 area at the origin.
    RECT area{0, 0, 200, 150};
    if (HWNDFRAME) {
        RECT client{};
        GetClientRect(HWNDMDICLIENT ? HWNDMDICLIENT : HWNDFRAME, &client);
        POINT corner{client.left, client.top};
        ClientToScreen(HWNDMDICLIENT ? HWNDMDICLIENT : HWNDFRAME, &corner);
        if (client.right > 0 && client.bottom > 0)
            area = {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    }
    return qx::editors::open_menu_editor(owner, kind, &area);
}

uint16_t CANCLOSEMENUEDITORS(void) {
    return qx::editors::menu_editors_may_close() ? 1 : 0;
}

void CLOSEMENUEDITORS(void) {
    qx::editors::close_menu_editors();
}

uint16_t FILLPROCEDURELIST(HWND combo, uint16_t icons) {
    char name[16] = {};
    uint16_t id = 0;
    for (uint16_t i = 0; GETPROCNAME(name, i, &id); ++i) {
        // Icon lists take only names that have a bitmap, and menu lists only ids below 22200. The
        // fill stops with 0 as soon as the combo box refuses a string.
        if (icons ? !WIDBMPFROMSTR(name) : id >= 22200) continue;
        const LRESULT at = SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (at == CB_ERR || at == CB_ERRSPACE) return 0;
    }
    return 1;
}

}  // extern "C"
