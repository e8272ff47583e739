// Menu-bar sets: the built-in menu bar and icon bar, the program's own, and
// the editors' scratch set, with the menu state of the current window.
#pragma once
#include <cstdint>

#include "qx/acclist.h"
#include "qxplat/user.h"

extern "C" {

// A menu bar of the frame and what belongs to it.
struct MENUBARRECORD {
    qxplat::HMENU menu;
    qxplat::HACCEL shortcuts;
    uint8_t saved_state[40];
    uint32_t object;  // its MenuBar object (0 until the object model makes one)
    void* items;      // a program bar's item data and shortcut list (null for the built-in bar)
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

// Flags of LOADMENUBARSET and MAKEMENUBAR.
enum : uint16_t { MBS_MENU = 1, MBS_ICONBAR = 2, MBS_BUILTIN = 4, MBS_NOTREE = 8 };
uint16_t MAKEMENUBAR(MENUBARSET* set, uint16_t flags, const char* name, uint16_t position);
uint16_t LOADMENUBARSET(MENUBARSET* set, uint16_t flags);
// Kind 1 shows the set's menu in the frame; 0 when it has none.
uint16_t INSTALLMENUBARSET(MENUBARSET* set, uint16_t kind);
void FREEMENUBAR(MENUBARSET* set);
void FREEMENUBARSET(MENUBARSET* set, uint16_t menu, uint16_t iconbar);
void FORGETMENUBAR(MENUBARRECORD* bar);
// Parts: MBS_MENU and/or MBS_ICONBAR.
void MOVEMENUBARSET(MENUBARSET* target, MENUBARSET* source, uint16_t parts);
uint16_t USEPROGRAMMENUBAR(void);
void USEBUILTINMENUBAR(void);
void RESTOREBUILTINMENU(void);
void SHOWEMPTYMENUBAR(uint16_t hold);
void REMOVEEMPTYMENUBAR(void);
uint16_t REBUILDMENUBAR(void);
// The item of a program's menu bar at a path of item numbers (count, then
// menu, submenu, ..., item, each from 1). Kinds: 1 normal, 2 grey, 3
// checked, 4 grey and checked.
uint16_t ADDPROGRAMMENUITEM(const uint16_t* path, uint16_t kind, const char* text, const char* command,
                            const char* status, uint16_t position);

// Refreshes the state of every built-in menu item for the current window.
void UPDATEMENUSTATE(void);
// The data windows at the end of the Window menu.
void UPDATEWINDOWLIST(qxplat::HMENU window_menu);

// Recent files: list 0 files and forms, 1 text files, 2 programs.
uint16_t ADDMRUFILE(const char* name, uint16_t kind, uint16_t list);
uint16_t REMOVEMRUFILE(const char* name, uint16_t list);
// The chosen entry's directory is made current and its file name copied out
// (room 128); an SQL source and table are left for the caller to connect.
uint16_t OPENMRUFILE(const char* entry, char* name_out, uint16_t list, uint16_t sql);

// What the menu state follows beyond the windows and files: the state of
// the macro recorder, the report designer, the bars and the libraries.
struct MENUSTATEINPUT {
    uint16_t recording;        // a macro is being recorded
    uint16_t report_designing;  // a report is open in the report designer
    uint16_t report_open;
    uint16_t report_locked;
    uint16_t form_locked;       // the form library reports the form locked
    int16_t iconbar_place;      // -1 hidden, else ICONBAR_TOP .. ICONBAR_FLOATING
    int16_t selbar_place;
    uint16_t side_places;       // the icon-bar library allows bars at the sides
    uint16_t paging;
    uint16_t mail;
    uint16_t field_selection;   // the current file's field selection is active
    uint16_t filter;            // the current file's filter is set
    uint16_t linked_details;    // the window's form has linked detail files
    uint16_t auto_update;       // bit 8 of the sharing-mode word
    qxplat::HWND xtab_window;   // the crosstab window, or null
};
extern MENUSTATEINPUT MENUSTATE;

}  // extern "C"

namespace qx::shell {

// The command name of a menu item of the current menu bar (built-in items:
// the string of id + 17000); false when the item has none.
bool menu_item_name(uint16_t id, char* name, int size);
// ADDPROGRAMMENUITEM with the command id of a new item (0: the next free id).
uint16_t add_program_menu_item(const uint16_t* path, uint16_t kind, const char* text, const char* command,
                               const char* status, uint16_t item_id);
// The full built-in menu bar (resource 5000 with its adjustments), also in
// the run-time edition.
qxplat::HMENU load_full_menu();
// The accelerator table of the frame (5194 in MDIMODE, else 5200).
qxplat::HACCEL frame_accelerators();
// Setting a table drops the shortcut list.
void set_frame_accelerators(qxplat::HACCEL table);
// The shortcut list of the program bar the frame shows (the message loop
// translates keys with it instead of a table), or null.
const ACCLIST* frame_shortcut_list();
// The frame takes a bar's speed keys: its shortcut list or its table.
void use_bar_shortcuts(MENUBARRECORD* bar);

// ---- Bars made by the object model ----
// A new empty bar for the current set (set 1 while the built-in set is
// current); null when memory is short. A bar it replaces that has an object
// lives on with its object.
MENUBARRECORD* new_object_menu_bar();
// An item's procedure and help text (null: kept).
void set_menu_item(MENUBARRECORD* bar, uint16_t id, const char* command, const char* status);
// An item's shortcut (null or empty: removed): 0, 28 when the text is none.
uint16_t set_menu_shortcut(MENUBARRECORD* bar, uint16_t id, const char* text);
// The display text of an item's shortcut: false (empty text) when none.
bool menu_shortcut_text(MENUBARRECORD* bar, uint16_t id, char* out, uint16_t size);
// The bar becomes set 1's and the program's bar in use.
void use_menu_bar(MENUBARRECORD* bar);
// The bar (null: set 1's while in use) becomes the built-in set's and shows.
void make_builtin_menu_bar(MENUBARRECORD* bar);
// The bar leaves every set and is freed (its object destroyed); the frame
// shows the built-in bar when it showed this one.
void free_object_menu_bar(MENUBARRECORD* bar);
bool placeholder_menu_shown();
void redraw_frame_menu();

// Activates the data window listed under a Window menu id; false when the id
// lists none.
bool activate_listed_window(uint16_t id);
// Forgets the placeholder, the editors' menus and the state inputs (tests,
// shutdown).
void reset_menu_state();
// Forgets the item states applied last, so the next update applies all.
void forget_menu_state_cache();
// The File menu of an editor (1 text, 2 program) that holds its recent list.
void set_editor_file_menu(uint16_t list, qxplat::HMENU menu);

}  // namespace qx::shell
