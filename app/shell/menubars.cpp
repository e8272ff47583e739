// Menu-bar sets: set 0 holds the built-in menu bar, loaded at start; the
// menus port the shell fills for the parts below it.
#include "shell/menubars.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/mru.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/util_heap.h"
#include "ports/menus.h"
#include "shell/barprog.h"
#include "shell/bartree.h"
#include "shell/commands.h"
#include "shell/editormenu.h"
#include "shell/frame.h"
#include "shell/iconbars.h"
#include "shell/msgloop.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/sysinfo.h"
#include "shell/windows.h"
#include "shell/resids.h"

using namespace qxplat;

extern "C" {
// Menu-bar sets by index: 0 the built-in bar, 1 the program's bar; each set holds a menu record
// and an icon bar.
MENUBARSET MENUBARSETS[3] = {};
// iconbar_place and selbar_place start at -1, and reset_menu_state sets them back to -1.
MENUSTATEINPUT MENUSTATE = {0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, nullptr};
// CURRENTMENUSET picks the set for menus and CURRENTICONSET the set for icon bars; they change
// separately.
uint16_t CURRENTMENUSET = 0;
uint16_t CURRENTICONSET = 0;
}

namespace qx::shell {

namespace {

// The frame's speed keys, either a Windows accelerator table or a program bar's shortcut list;
// set_frame_accelerators clears the list and hand_shortcuts clears the table, so at most one of
// the two is set.
HACCEL g_frame_accelerators = nullptr;
const ACCLIST* g_frame_list = nullptr;
// One-item blank menu shown while a bar is being replaced or freed; it is made on first use.
HMENU g_placeholder = nullptr;
// The bar menu last put on the frame by the shell; REMOVEEMPTYMENUBAR restores it.
HMENU g_frame_menu = nullptr;

// The items of a program's menu bar: command names, status texts and the
// shortcut list, by item id.
struct ProgramItem {
    uint16_t id;
    std::string command, status;
};
// Present only on bars made without MBS_BUILTIN; a built-in bar's items pointer is null, which is
// how item_data tells the two apart.
struct ItemData {
    std::vector<ProgramItem> items;
    ACCLIST* keys = nullptr;  // the speed keys, by item id
    ~ItemData() { ACCLISTFREE(keys); }
};
// Ids handed to program items made without an id count up from 6000; reset_menu_state starts them
// again.
uint16_t g_next_item_id = 6000;

ItemData* item_data(MENUBARRECORD* bar) {
    return bar ? static_cast<ItemData*>(bar->items) : nullptr;
}

// The built-in menu resource with the adjustments of the sharing mode and
// the window mode; null when it cannot be loaded.
HMENU load_builtin_menu(bool full = false) {
    // The runtime edition gets its bar without changes unless full is asked for. In the full bar,
    // shared modes add a separator and the auto-update item to the top menu at position 2, and
    // outside MDI mode the top item at position 7 is deleted.
    const bool runtime = EDITION == EDITION_RUNTIME && !full;
    HMENU menu = QXLOADMENU(runtime ? res::kRuntimeMenuBar : res::kFullMenuBar);
    if (!menu || runtime) return menu;
    if (SHARINGMODE != SHARING_SINGLE) {
        if (HMENU view = GetSubMenu(menu, 2)) {
            AppendMenu(view, MF_SEPARATOR, 0, nullptr);
            QXCHANGEMENU(view, 0, 20803, cmd::kViewAutoUpdate, MF_APPEND);
        }
    }
    if (!MDIMODE) DeleteMenu(menu, 7, MF_BYPOSITION);
    return menu;
}

// Order matters: if the frame shows this menu the blank bar goes up first, so the frame never
// holds a destroyed menu, and the frame's list pointer is dropped before the keys are freed along
// with ItemData. Callers clear MENUBARSETS entries themselves, usually through FORGETMENUBAR.
void free_menu_bar(MENUBARRECORD* bar) {
    if (!bar) return;
    if (bar->object) qx::objects::destroy_object(&bar->object);
    if (bar->menu) {
        if (HWNDFRAME && GetMenu(HWNDFRAME) == bar->menu) SHOWEMPTYMENUBAR(0);
        if (g_frame_menu == bar->menu) g_frame_menu = nullptr;
        DestroyMenu(bar->menu);
    }
    if (ItemData* data = item_data(bar); data && g_frame_list == data->keys) g_frame_list = nullptr;
    delete item_data(bar);
    SUBHEAPFREE(bar);
}

MENUBARRECORD* new_menu_bar() {
    void* block = nullptr;
    // The record comes zeroed from MAINHEAP; null on any allocation failure.
    if (SUBHEAPALLOC(MAINHEAP, sizeof(MENUBARRECORD), &block) || !block) return nullptr;
    auto* bar = static_cast<MENUBARRECORD*>(block);
    std::memset(bar, 0, sizeof *bar);
    return bar;
}

// Gives the frame the speed keys of a bar: a program bar's shortcut list,
// else the bar's accelerator table.
void hand_shortcuts(MENUBARRECORD* bar) {
    if (!bar) return;
    if (ItemData* data = item_data(bar)) {
        g_frame_accelerators = nullptr;
        g_frame_list = data->keys;
    } else if (bar->shortcuts) {
        set_frame_accelerators(bar->shortcuts);
    }
}

// Adds a speed key to a program bar (the frame follows the list itself).
void add_bar_shortcut(MENUBARRECORD* bar, ACCENTRY entry, uint16_t id) {
    // The key list is made on first use and the entry's command becomes the item id; the frame
    // adopts the list only when it has no keys at all and this bar's menu is the frame's.
    ItemData* data = item_data(bar);
    if (!data) return;
    if (!data->keys && !(data->keys = ACCLISTNEW())) return;
    entry.command = id;
    ACCLISTSET(data->keys, &entry);
    if (g_frame_list == nullptr && g_frame_accelerators == nullptr && g_frame_menu == bar->menu)
        g_frame_list = data->keys;
}

// The list and menu of a recent-file list.
constexpr uint16_t kMruFirstId[3] = {cmd::kFileRecentFirst, cmd::text::kFileRecentFirst,
                                     cmd::program::kFileRecentFirst};
HMENU g_editor_menus[3] = {};  // the editors' File menus (1 text, 2 program)

// The main list lives in the frame bar's first popup, but a maximised MDI child puts its system
// menu at position 0, so the File menu moves to 1. Lists 1 and 2 use the menus registered by
// set_editor_file_menu.
HMENU mru_menu(uint16_t list) {
    if (list > 2) return nullptr;
    if (list) return g_editor_menus[list];
    HMENU bar = HWNDFRAME ? GetMenu(HWNDFRAME) : nullptr;
    if (!bar) return nullptr;
    int at = 0;
    if (MDIMODE && HWNDMDICLIENT) {
        BOOL maximised = FALSE;
        SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
        if (maximised) at = 1;
    }
    return GetSubMenu(bar, at);
}

// A name as it may enter a recent list: without the passwords after ";".
std::string without_passwords(const char* name) {
    std::string n = name ? name : "";
    size_t semi = n.find(';');
    if (semi != std::string::npos) n.erase(semi);
    return n;
}

}  // namespace

HMENU load_full_menu() {
    return load_builtin_menu(true);
}

// On a program bar the name is the item's command, and a found item with an empty command gives
// false; on any other bar only set 0 has names.
bool menu_item_name(uint16_t id, char* name, int size) {
    if (size < 1) return false;
    name[0] = 0;
    if (ItemData* data = item_data(MENUBARSETS[CURRENTMENUSET].menu)) {
        for (const ProgramItem& item : data->items)
            if (item.id == id && !item.command.empty()) {
                std::strncpy(name, item.command.c_str(), size_t(size - 1));
                name[size - 1] = 0;
                return true;
            }
        return false;
    }
    // Items of the built-in bar are named by the string id + 17000.
    if (CURRENTMENUSET != 0 || id > 65535 - 17000) return false;
    int16_t n = QXLOADSTRING(uint16_t(id + 17000), name, int16_t(size));
    return n > 0;
}

HACCEL frame_accelerators() {
    return g_frame_accelerators;
}

// Setting a table drops any program shortcut list.
void set_frame_accelerators(HACCEL table) {
    g_frame_accelerators = table;
    g_frame_list = nullptr;
}

const ACCLIST* frame_shortcut_list() {
    return g_frame_list;
}

void use_bar_shortcuts(MENUBARRECORD* bar) {
    // A program bar hands over its list; otherwise its table, or none when bar is null.
    if (bar && item_data(bar))
        hand_shortcuts(bar);
    else
        set_frame_accelerators(bar ? bar->shortcuts : nullptr);
}

void reset_menu_state() {
    g_placeholder = nullptr;
    g_frame_menu = nullptr;
    g_next_item_id = 6000;
    for (HMENU& m : g_editor_menus) m = nullptr;
    std::memset(&MENUSTATE, 0, sizeof MENUSTATE);
    MENUSTATE.iconbar_place = MENUSTATE.selbar_place = -1;
    forget_menu_state_cache();
}

// Only lists 1 and 2 are stored; list 0 is looked up in the frame bar each time.
void set_editor_file_menu(uint16_t list, HMENU menu) {
    if (list >= 1 && list <= 2) g_editor_menus[list] = menu;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// Built-in bars share the frame's current accelerator table; program bars start as an empty menu
// with their own ItemData. On failure the record is freed and set is left untouched; on success
// set->menu is overwritten, so callers free or clear it first.
uint16_t MAKEMENUBAR(MENUBARSET* set, uint16_t flags, const char*, uint16_t) {
    if (!set) return qx::msg::kInternalError;
    MENUBARRECORD* bar = new_menu_bar();
    if (!bar) return qx::msg::kInsufficientMemory;
    if (flags & MBS_BUILTIN) {
        bar->menu = load_builtin_menu();
        bar->shortcuts = g_frame_accelerators;
    } else {
        bar->menu = CreateMenu();
        bar->items = new ItemData;
    }
    if (!bar->menu) {
        free_menu_bar(bar);
        return qx::msg::kInsufficientMemory;
    }
    set->menu = bar;
    return 0;
}

uint16_t LOADMENUBARSET(MENUBARSET* set, uint16_t flags) {
    if (!set) return qx::msg::kInternalError;
    if (flags & MBS_MENU) {
        if (uint16_t e = MAKEMENUBAR(set, flags, nullptr, 0)) {
            FREEMENUBAR(set);
            return e;
        }
    }
    if (flags & MBS_ICONBAR) {
        USERICONBAR* record = nullptr;
        // Built-in loading asks for the icon bar's defaults and MBS_NOTREE asks for a bare one;
        // the old icon bar is freed only after the new one is made.
        const uint16_t how = uint16_t(((flags & MBS_BUILTIN) ? NIB_DEFAULTS : 0) | ((flags & MBS_NOTREE) ? NIB_BARE : 0));
        if (uint16_t e = NEWICONBARRECORD(&record, how, nullptr)) return e;
        auto* old = static_cast<USERICONBAR*>(set->iconbar);
        FREEICONBARRECORD(&old, 1);
        set->iconbar = record;
    }
    return 0;
}

// Returns 1 on success and 0 on failure, unlike the message numbers of the other loaders. The menu
// goes up before the icon bar is loaded, and an icon-bar failure frees every bar.
uint16_t INITMENUBARSETS(void) {
    std::memset(MENUBARSETS, 0, sizeof MENUBARSETS);
    CURRENTMENUSET = CURRENTICONSET = 0;
    if (LOADMENUBARSET(&MENUBARSETS[0], MBS_MENU | MBS_BUILTIN)) return 0;
    INSTALLMENUBARSET(&MENUBARSETS[0], 1);
    if (LOADMENUBARSET(&MENUBARSETS[0], MBS_ICONBAR | MBS_BUILTIN)) {
        FREEALLMENUBARS(1);
        return 0;
    }
    INSTALLMENUBARSET(&MENUBARSETS[0], 0);
    return 1;
}

// kind 0 shows the set's icon bar and kind 1 installs its menu; returns 1 when something was
// installed. The set must be an element of MENUBARSETS, because its index comes from pointer
// subtraction.
uint16_t INSTALLMENUBARSET(MENUBARSET* set, uint16_t kind) {
    if (!set) return 0;
    if (kind == 0) {
        if (!set->iconbar) return 0;
        CURRENTICONSET = uint16_t(set - MENUBARSETS);
        SHOWCURRENTICONBAR();
        return 1;
    }
    if (kind != 1) return 0;
    MENUBARRECORD* bar = set->menu;
    if (!bar || !bar->menu) return 0;
    g_frame_menu = bar->menu;
    SETFRAMEMENU(bar->menu);
    hand_shortcuts(bar);
    if (HWNDFRAME)
        SendMessage(HWNDFRAME, QXM_SETSHORTCUTS, reinterpret_cast<WPARAM>(bar->shortcuts),
                    reinterpret_cast<LPARAM>(item_data(bar) ? item_data(bar)->keys : nullptr));
    // Fills the main recent-file list into the new bar's File menu without adding a name.
    if (HMENU file = mru_menu(0))
        QXADDMRU(nullptr, 0, MRU_MENU, file, kMruFirstId[0], &RECENTFILES[0], MAINHEAP);
    UPDATEMENUSTATE();
    return 1;
}

void FREEMENUBAR(MENUBARSET* set) {
    if (!set || !set->menu) return;
    MENUBARRECORD* bar = set->menu;
    // Every set holding this record lets it go before it is freed, the given set included.
    FORGETMENUBAR(bar);
    free_menu_bar(bar);
}

void FREEMENUBARSET(MENUBARSET* set, uint16_t menu, uint16_t iconbar) {
    if (!set) return;
    if (menu) FREEMENUBAR(set);
    if (iconbar && set->iconbar) {
        auto* record = static_cast<USERICONBAR*>(set->iconbar);
        FREEICONBARRECORD(&record, 1);
        set->iconbar = nullptr;
    }
}

void FORGETMENUBAR(MENUBARRECORD* bar) {
    for (MENUBARSET& set : MENUBARSETS)
        if (set.menu == bar) set.menu = nullptr;
}

// Moves ownership of the chosen parts; the target's own menu or icon bar is freed first.
void MOVEMENUBARSET(MENUBARSET* target, MENUBARSET* source, uint16_t parts) {
    if (!target || !source || target == source) return;
    if ((parts & MBS_MENU) && source->menu) {
        if (target->menu) FREEMENUBAR(target);
        target->menu = source->menu;
        source->menu = nullptr;
    }
    if ((parts & MBS_ICONBAR) && source->iconbar) {
        if (target->iconbar) FREEMENUBARSET(target, 0, 1);
        target->iconbar = source->iconbar;
        source->iconbar = nullptr;
    }
}

uint16_t USEPROGRAMMENUBAR(void) {
    MENUBARRECORD* bar = MENUBARSETS[1].menu;
    // The menu of set 1 goes on the frame only once per UI_PROGRAMBAR period; without a set-1 bar,
    // and not already shown, the return is 0.
    if (!(UISTATEWORD & UI_PROGRAMBAR)) {
        if (!bar || !bar->menu) return 0;
        g_frame_menu = bar->menu;
        SETFRAMEMENU(bar->menu);
        UISTATEWORD |= UI_PROGRAMBAR;
    }
    UISTATEWORD |= UI_MENUWAIT;
    CURRENTMENUSET = 1;
    // The speed keys switch only while the frame is the active window.
    if (bar && HWNDFRAME && GetActiveWindow() == HWNDFRAME) use_bar_shortcuts(bar);
    return 1;
}

// Switches the set index and the speed keys but leaves the frame's menu as it is.
void USEBUILTINMENUBAR(void) {
    UISTATEWORD &= uint16_t(~UI_MENUWAIT);
    CURRENTMENUSET = 0;
    if (MENUBARSETS[0].menu) set_frame_accelerators(MENUBARSETS[0].menu->shortcuts);
}

void RESTOREBUILTINMENU(void) {
    USEBUILTINMENUBAR();
    UISTATEWORD &= uint16_t(~UI_IDLE);
    // A shown program bar is covered by the blank bar before set 1 is freed.
    if (UISTATEWORD & UI_PROGRAMBAR) {
        UISTATEWORD &= uint16_t(~(UI_IDLE | UI_PROGRAMBAR));
        SHOWEMPTYMENUBAR(0);
    }
    FREEMENUBAR(&MENUBARSETS[1]);
}

// hold also sets UI_PLACEHOLDER.
void SHOWEMPTYMENUBAR(uint16_t hold) {
    if (!g_placeholder) {
        g_placeholder = CreateMenu();
        if (g_placeholder) AppendMenu(g_placeholder, MF_STRING, 1, "");
    }
    if (hold) UISTATEWORD |= UI_PLACEHOLDER;
    if (g_placeholder) SETFRAMEMENU(g_placeholder);
}

// Puts back the last bar menu, which may be null, and destroys the blank bar; the next
// SHOWEMPTYMENUBAR makes a new one.
void REMOVEEMPTYMENUBAR(void) {
    SETFRAMEMENU(g_frame_menu);
    if (g_placeholder) DestroyMenu(g_placeholder);
    g_placeholder = nullptr;
}

uint16_t REBUILDMENUBAR(void) {
    UISTATEWORD &= uint16_t(~UI_PLACEHOLDER);
    // The current set's bar is replaced by a freshly loaded built-in one; if that load fails while
    // set 1 is current, set 1 is dropped and set 0 reloaded if it is empty.
    MENUBARSET* set = &MENUBARSETS[CURRENTMENUSET];
    FREEMENUBAR(set);
    uint16_t e = LOADMENUBARSET(set, MBS_MENU | MBS_BUILTIN);
    if (e) {
        if (CURRENTMENUSET != 0) {
            FREEMENUBAR(&MENUBARSETS[1]);
            CURRENTMENUSET = 0;
            if (!MENUBARSETS[0].menu) LOADMENUBARSET(&MENUBARSETS[0], MBS_MENU | MBS_BUILTIN);
        }
        INSTALLMENUBARSET(&MENUBARSETS[0], 1);
        return e;
    }
    INSTALLMENUBARSET(&MENUBARSETS[0], 1);
    return 0;
}

uint16_t ADDPROGRAMMENUITEM(const uint16_t* path, uint16_t kind, const char* text, const char* command,
                            const char* status, uint16_t) {
    // The C entry always lets an id be generated.
    return qx::shell::add_program_menu_item(path, kind, text, command, status, 0);
}

}  // extern "C"

namespace qx::shell {

// path[0] is the depth, 1 to 12, and path[1..depth] are 1-based positions. The text is cut to 80
// characters and a comma starts a shortcut: "Save,Ctrl+S" becomes "Save\tCtrl+S" when the key
// parses, and "Save,junk" becomes "Save". kind 2 grays, 3 checks and 4 does both.
uint16_t add_program_menu_item(const uint16_t* path, uint16_t kind, const char* text, const char* command,
                               const char* status, uint16_t item_id) {
    std::string t = text ? std::string(text).substr(0, 80) : std::string();
    ACCENTRY shortcut{};
    bool has_shortcut = false;
    if (size_t comma = t.find(','); comma != std::string::npos) {
        has_shortcut = ACCKEYPARSE(t.c_str() + comma + 1, &shortcut) != 0;
        if (has_shortcut)
            t[comma] = '\t';
        else
            t.erase(comma);
    }
    // Adding items while on the built-in set moves to set 1, whose bar is made if it is missing.
    if (CURRENTMENUSET == 0) CURRENTMENUSET = 1;
    MENUBARSET* set = &MENUBARSETS[CURRENTMENUSET];
    if (!set->menu)
        if (uint16_t e = MAKEMENUBAR(set, MBS_NOTREE, nullptr, 0)) return e;
    MENUBARRECORD* bar = set->menu;
    ItemData* data = item_data(bar);
    if (!data || !path || path[0] == 0 || path[0] > 12) return msg::kInternalError;
    // Follow the path, making the menus it names.
    HMENU menu = bar->menu;
    bool created = false;
    const uint16_t depth = path[0];
    for (uint16_t level = 1; level <= depth; ++level) {
        const int at = int(path[level]) - 1;
        if (at < 0) return msg::kInternalError;
        const bool last = level == depth;
        int count = GetMenuItemCount(menu);
        if (at < count) {
            if (last) {
                // The item exists: its text and state change.
                UINT id = GetMenuItemID(menu, at);
                HMENU sub = GetSubMenu(menu, at);
                ModifyMenu(menu, UINT(at), MF_BYPOSITION | MF_STRING | (sub ? MF_POPUP : 0),
                           sub ? reinterpret_cast<uintptr_t>(sub) : uintptr_t(id), t.c_str());
                // Popups and items whose id reads as -1 only have their text changed.
                if (!sub && id != UINT(-1)) {
                    for (ProgramItem& item : data->items)
                        if (item.id == id) {
                            item.command = command ? command : "";
                            item.status = status ? status : "";
                        }
                    EnableMenuItem(menu, id, MF_BYCOMMAND | (kind == 2 || kind == 4 ? MF_GRAYED : MF_ENABLED));
                    CheckMenuItem(menu, id, MF_BYCOMMAND | (kind == 3 || kind == 4 ? MF_CHECKED : MF_UNCHECKED));
                    if (has_shortcut) add_bar_shortcut(bar, shortcut, uint16_t(id));
                }
                break;
            }
            HMENU sub = GetSubMenu(menu, at);
            if (!sub) {
                // An item becomes a menu when something is put below it.
                char old[128] = {};
                GetMenuString(menu, UINT(at), old, sizeof old, MF_BYPOSITION);
                sub = CreatePopupMenu();
                ModifyMenu(menu, UINT(at), MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(sub), old);
            }
            menu = sub;
            continue;
        }
        if (at != count) return msg::kInternalError;  // items are made one after another
        created = true;
        if (last) {
            // Ids are not checked for repeats, so a given item_id can match another item.
            const uint16_t id = item_id ? item_id : g_next_item_id++;
            UINT flags = MF_STRING | (kind == 2 || kind == 4 ? MF_GRAYED : 0) | (kind == 3 || kind == 4 ? MF_CHECKED : 0);
            AppendMenu(menu, flags, id, t.c_str());
            data->items.push_back(ProgramItem{id, command ? command : "", status ? status : ""});
            if (has_shortcut) add_bar_shortcut(bar, shortcut, id);
        } else {
            HMENU sub = CreatePopupMenu();
            AppendMenu(menu, MF_POPUP, reinterpret_cast<uintptr_t>(sub), t.c_str());
            menu = sub;
        }
    }
    // The bar is redrawn only when something was appended while the program bar is on the frame.
    if (created && (UISTATEWORD & UI_PROGRAMBAR) && HWNDFRAME && CURRENTMENUSET == 1) DrawMenuBar(HWNDFRAME);
    if (bar->object) qx::objects::rebuild_menu_objects(bar->object);
    return 0;
}

// ---- Bars made by the object model ----

MENUBARRECORD* new_object_menu_bar() {
    const uint16_t n = CURRENTMENUSET == 0 ? 1 : CURRENTMENUSET;
    MENUBARSET* set = &MENUBARSETS[n];
    MENUBARRECORD* old = set->menu;
    set->menu = nullptr;
    if (MAKEMENUBAR(set, MBS_NOTREE, nullptr, 0)) {
        set->menu = old;
        return nullptr;
    }
    MENUBARRECORD* bar = set->menu;
    if (old && !old->object) {
        // A bar nobody else holds goes; one with an object lives on with it.
        set->menu = old;
        FREEMENUBAR(set);
        set->menu = bar;
    } else if (old && HWNDFRAME && GetMenu(HWNDFRAME) == old->menu) {
        g_frame_menu = bar->menu;
        SETFRAMEMENU(bar->menu);
    }
    return bar;
}

// A null command or status leaves that field as it is, and an unknown id adds an item.
void set_menu_item(MENUBARRECORD* bar, uint16_t id, const char* command, const char* status) {
    ItemData* data = item_data(bar);
    if (!data) return;
    for (ProgramItem& item : data->items)
        if (item.id == id) {
            if (command) item.command = command;
            if (status) item.status = status;
            return;
        }
    data->items.push_back(ProgramItem{id, command ? command : "", status ? status : ""});
}

// Empty or null text removes the item's key; the returns are message numbers, and the frame gets
// the list again when bar is the current set's.
uint16_t set_menu_shortcut(MENUBARRECORD* bar, uint16_t id, const char* text) {
    ItemData* data = item_data(bar);
    if (!data) return qx::msg::kInvalidParameter;
    if (!text || !*text) {
        if (data->keys) ACCLISTREMOVE(data->keys, id);
        return 0;
    }
    ACCENTRY entry{};
    if (!ACCKEYPARSE(text, &entry)) return qx::msg::kInvalidTextParameter;
    if (!data->keys && !(data->keys = ACCLISTNEW())) return qx::msg::kInsufficientMemory;
    entry.command = id;
    if (!ACCLISTSET(data->keys, &entry)) return qx::msg::kInsufficientMemory;
    if (bar == MENUBARSETS[CURRENTMENUSET].menu) hand_shortcuts(bar);
    return 0;
}

// The key text is copied, cut to size - 1 characters, and then released with std::free.
bool menu_shortcut_text(MENUBARRECORD* bar, uint16_t id, char* out, uint16_t size) {
    ItemData* data = item_data(bar);
    if (!out || !size) return false;
    out[0] = 0;
    ACCENTRY entry{};
    if (!data || !data->keys || !ACCLISTFIND(data->keys, id, &entry)) return false;
    char* text = ACCKEYTEXT(&entry);
    if (!text) return false;
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
    std::free(text);
    return true;
}

// The bar becomes set 1's and leaves every other set; the previous set-1 bar is freed unless an
// object holds it. UI_PROGRAMBAR is cleared so USEPROGRAMMENUBAR puts the menu on the frame again.
void use_menu_bar(MENUBARRECORD* bar) {
    if (!bar) return;
    UISTATEWORD &= uint16_t(~UI_PROGRAMBAR);
    if (MENUBARSETS[1].menu != bar) {
        for (MENUBARSET& set : MENUBARSETS)
            if (&set != &MENUBARSETS[1] && set.menu == bar) set.menu = nullptr;
        MENUBARRECORD* old = MENUBARSETS[1].menu;
        MENUBARSETS[1].menu = bar;
        if (old && !old->object) free_menu_bar(old);
    }
    UISTATEWORD |= UI_MENUSON;
    USEPROGRAMMENUBAR();
    if (HWNDFRAME)
        SendMessage(HWNDFRAME, QXM_SETSHORTCUTS, reinterpret_cast<WPARAM>(bar->shortcuts),
                    reinterpret_cast<LPARAM>(item_data(bar) ? item_data(bar)->keys : nullptr));
}

// A given bar replaces set 0's. Without one, a shown program bar moves from set 1 to set 0; in any
// other case nothing changes.
void make_builtin_menu_bar(MENUBARRECORD* bar) {
    if (bar && bar != MENUBARSETS[0].menu) {
        FREEMENUBARSET(&MENUBARSETS[0], 1, 0);
        FORGETMENUBAR(bar);
        MENUBARSETS[0].menu = bar;
    } else if (!bar && (UISTATEWORD & UI_PROGRAMBAR) && MENUBARSETS[1].menu) {
        MOVEMENUBARSET(&MENUBARSETS[0], &MENUBARSETS[1], MBS_MENU);
    } else {
        return;
    }
    UISTATEWORD &= uint16_t(~(UI_PROGRAMBAR | UI_MENUWAIT));
    CURRENTMENUSET = 0;
    INSTALLMENUBARSET(&MENUBARSETS[0], 1);
}

// A bar on the frame sends the state back to set 0, which is installed again once the bar is
// freed.
void free_object_menu_bar(MENUBARRECORD* bar) {
    if (!bar) return;
    const bool current = HWNDFRAME && GetMenu(HWNDFRAME) == bar->menu;
    FORGETMENUBAR(bar);
    if (current) {
        UISTATEWORD &= uint16_t(~(UI_PROGRAMBAR | UI_MENUWAIT));
        CURRENTMENUSET = 0;
    }
    free_menu_bar(bar);
    if (current && MENUBARSETS[0].menu) INSTALLMENUBARSET(&MENUBARSETS[0], 1);
}

bool placeholder_menu_shown() {
    return HWNDFRAME && g_placeholder && GetMenu(HWNDFRAME) == g_placeholder;
}

void redraw_frame_menu() {
    if (HWNDFRAME) DrawMenuBar(HWNDFRAME);
}

// ---- The menus port ----

namespace {

// The current set's icon bar made again from its built-in definition.
uint16_t reload_icon_bar() {
    // Works on the current icon set; the new bar is marked changed and shown even when loading
    // failed.
    MENUBARSET* set = &MENUBARSETS[CURRENTICONSET];
    auto* old = static_cast<USERICONBAR*>(set->iconbar);
    FREEICONBARRECORD(&old, 1);
    set->iconbar = nullptr;
    const uint16_t e = LOADMENUBARSET(set, MBS_ICONBAR | MBS_BUILTIN);
    if (auto* now = static_cast<USERICONBAR*>(set->iconbar)) now->changed = 1;
    SHOWCURRENTICONBAR();
    return e;
}

// The menu editor closed: the frame's own shortcuts come back.
void menu_editor_gone(uint16_t) {
    // Used after the menu editor closes: the current set's keys come back, or the stock table for
    // the window mode when the set has no bar.
    if (MENUBARSETS[CURRENTMENUSET].menu)
        use_bar_shortcuts(MENUBARSETS[CURRENTMENUSET].menu);
    else
        set_frame_accelerators(QXLOADACCELERATORS(MDIMODE ? res::kMdiShortcuts : res::kFrameShortcuts));
}

}  // namespace

// Menu bars, icon bars and their editors.
qx::host::MenuPort menu_port() {
    // Fills the menus port with the shell routines for menu bars, icon bars and their editors; set
    // indexes outside 0 to 2 give null.
    qx::host::MenuPort p{};
    p.make_menu_bar = new_object_menu_bar;
    p.menu_bar_of_set = [](uint16_t set) -> MENUBARRECORD* { return set < 3 ? MENUBARSETS[set].menu : nullptr; };
    p.menu_of_bar = [](MENUBARRECORD* bar) -> HMENU { return bar ? bar->menu : nullptr; };
    p.menu_bar_object = [](MENUBARRECORD* bar) -> uint32_t* { return bar ? &bar->object : nullptr; };
    p.current_menu_set = [] { return CURRENTMENUSET; };
    p.assign_menu_item = set_menu_item;
    p.assign_menu_shortcut = set_menu_shortcut;
    p.menu_item_shortcut = menu_shortcut_text;
    p.install_program_menu_bar = use_menu_bar;
    p.show_as_builtin_menu_bar = make_builtin_menu_bar;
    p.discard_menu_bar = free_object_menu_bar;
    p.draw_frame_menu = redraw_frame_menu;
    p.show_placeholder_menu = [](bool on) {
        if (on) SHOWEMPTYMENUBAR(1);
        else UISTATEWORD &= uint16_t(~UI_PLACEHOLDER);
    };
    p.placeholder_menu_up = placeholder_menu_shown;
    p.rebuild_menu_bar = REBUILDMENUBAR;
    p.show_editor_menu = set_editor_menu;
    p.editor_accelerators = [](uint16_t text_mode) {
        return editor_shortcuts(text_mode ? EDITORMENU_TEXT : EDITORMENU_PROGRAM);
    };
    p.menu_command = run_menu_command;
    p.icon_from_bitmap = ICONFROMBITMAP;
    p.new_icon_bar = new_object_icon_bar;
    p.icon_bar_of_set = [](uint16_t set) -> USERICONBAR* {
        return set < 3 ? static_cast<USERICONBAR*>(MENUBARSETS[set].iconbar) : nullptr;
    };
    p.current_icon_set = [] { return CURRENTICONSET; };
    p.install_program_icon_bar = use_icon_bar;
    p.show_as_native_icon_bar = make_native_icon_bar;
    p.free_icon_bar = free_object_icon_bar;
    p.insert_icon_button = insert_icon_item;
    p.drop_icon_item = remove_icon_item;
    p.assign_icon_item_text = set_icon_item_text;
    p.show_current_icon_bar = SHOWCURRENTICONBAR;
    p.leave_program_icon_bar = RESETUSERICONBAR;
    p.reload_icon_bar = reload_icon_bar;
    p.menu_editor_load = menu_editor_load;
    p.menu_editor_store = menu_editor_save;
    p.menu_editor_gone = menu_editor_gone;
    p.icon_button_size = GETBUTTONSIZE;
    p.draw_icon_button = DRAWICONBUTTON;
    p.fill_procedure_list = FILLPROCEDURELIST;
    p.check_procedure_name = CHECKPROCEDURENAME;
    p.show_command_info = SHOWCOMMANDINFO;
    p.pick_bitmap_file = PICKBITMAPFILE;
    return p;
}

}  // namespace qx::shell

extern "C" {

// With all zero, set 0 survives and is put back on the frame and the program icon bar is left;
// with all nonzero, every set and the blank bar are freed.
void FREEALLMENUBARS(uint16_t all) {
    CURRENTMENUSET = 0;
    if (MENUBARSETS[0].menu && HWNDFRAME && GetMenu(HWNDFRAME) != MENUBARSETS[0].menu->menu && !all)
        INSTALLMENUBARSET(&MENUBARSETS[0], 1);
    if (CURRENTICONSET != 0 && !all) RESETUSERICONBAR();
    CURRENTICONSET = 0;
    for (int i = all ? 0 : 1; i < 3; ++i) FREEMENUBARSET(&MENUBARSETS[i], 1, 1);
    if (all && g_placeholder) {
        if (HWNDFRAME && GetMenu(HWNDFRAME) == g_placeholder) SETFRAMEMENU(nullptr);
        DestroyMenu(g_placeholder);
        g_placeholder = nullptr;
    }
    UISTATEWORD &= uint16_t(~(UI_PROGRAMBAR | UI_MENUWAIT | UI_PLACEHOLDER));
}

// In MDI mode the bar goes through WM_MDISETMENU together with its Window menu, where the MDI
// client lists its children; a null menu also removes the bar with SetMenu.
void SETFRAMEMENU(HMENU menu) {
    if (!HWNDFRAME) return;
    if (MDIMODE && HWNDMDICLIENT) {
        HMENU window_menu = menu ? FINDWINDOWMENU(menu) : nullptr;
        SendMessage(HWNDMDICLIENT, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu),
                    reinterpret_cast<LPARAM>(window_menu));
        if (!menu) SetMenu(HWNDFRAME, nullptr);
        DrawMenuBar(HWNDFRAME);
    } else {
        SetMenu(HWNDFRAME, menu);
    }
}

uint16_t ADDMRUFILE(const char* name, uint16_t kind, uint16_t list) {
    // Lists above 2 do nothing and return 0; passwords after ";" never enter the list.
    if (list > 2) return 0;
    const std::string clean = without_passwords(name);
    uint16_t e = QXADDMRU(clean.c_str(), kind, MRU_ADD | MRU_MENU, mru_menu(list), kMruFirstId[list],
                          &RECENTFILES[list], MAINHEAP);
    if (HWNDFRAME) DrawMenuBar(HWNDFRAME);
    return e;
}

uint16_t REMOVEMRUFILE(const char* name, uint16_t list) {
    if (list > 2) return 0;
    const std::string clean = without_passwords(name);
    return QXREMOVEMRU(clean.c_str(), mru_menu(list), kMruFirstId[list], &RECENTFILES[list], MAINHEAP);
}

// name_out must hold at least 128 bytes. With sql set, an entry with ":" after its first character
// returns 0 without checks. On success name_out keeps only the part after the last backslash:
// "C:\data\sales.db" gives "sales.db".
uint16_t OPENMRUFILE(const char* entry, char* name_out, uint16_t list, uint16_t sql) {
    if (!entry || list > 2) return 0;
    if (name_out) std::strncpy(name_out, entry, 127), name_out[127] = 0;
    if (sql && entry[0] && std::strchr(entry + 1, ':')) return 0;
    uint16_t e = QXCHECKMRUSELECT(entry, mru_menu(list), kMruFirstId[list], &RECENTFILES[list], MAINHEAP);
    if (e == 15) e = 0;  // a missing file has left the list; opening it reports it
    if (!e && name_out) {
        const char* slash = std::strrchr(entry, '\\');
        if (slash) std::strncpy(name_out, slash + 1, 127), name_out[127] = 0;
    }
    return e;
}

}  // extern "C"
