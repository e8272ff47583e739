// Menu bars and icon bars kept as program files: running a bar program into
// the editors' scratch set, the editors' trees made from it, and trees
// written back as programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "qx/cmdnum.h"
#include "qx/namedfile.h"
#include "qxplat/wintypes.h"
#include "shell/bartree.h"

extern "C" {

// The request dialog for a file name over the active window: 1 when the
// user confirmed a name (options: the request options; pattern options go
// to the dialog's high byte).
uint16_t ASKFORNAME(uint16_t prompt, uint16_t options, uint16_t pattern_options, char* name,
                    const char* pattern);
// A bar program loaded as the current bar; without a name the user picks
// one ("MN*.QXP" or "IB*.QXP"). 1 when loaded.
uint16_t LOADBARFROMFILE(const char* name, uint16_t kind, uint16_t* result);
// A message box with the application's title over this program's active
// window (else the frame).
uint16_t MESSAGEBOXTITLED(uint16_t string_id, uint16_t style);
void SHOWABOUTBOX(void);
// A bitmap file for an icon: the name is cut at its first blank and emptied
// when no such file exists, then the user picks a ".BMP" file (80 bytes).
// 1 when chosen.
uint16_t PICKBITMAPFILE(char* name);
// The item text, status text and number of a command shown in three
// windows (any may be null); 0 when the name is no command.
uint16_t SHOWCOMMANDINFO(uint16_t icon, const char* command, qxplat::HWND text, qxplat::HWND status,
                         qxplat::HWND number);
// The size of an icon-bar button in the editor: 30 by 22 (26 unless layout),
// a separator 7 wide (nothing with layout), the list controls as wide as
// their boxes on the bar.
void GETBUTTONSIZE(uint16_t flags, uint16_t command, uint16_t layout, int16_t* width, int16_t* height);
// An icon-bar button of the editor in a rectangle: its bitmap's face in the
// state (0 up, 1 pressed, 2 unavailable); list controls as a box, other
// separators as nothing.
void DRAWICONBUTTON(uint16_t flags, const char* bitmap, uint16_t state, qxplat::HDC dc, const qxplat::RECT* rect);
// The editor of a kind (1 menu, 0 icon bar) over the frame's free client
// area, or the open one focused: its window, null when it failed.
qxplat::HWND OPENMENUEDITOR(qxplat::HWND owner, uint16_t kind);
// 1 when both editors may close (each asks its close question).
uint16_t CANCLOSEMENUEDITORS(void);
void CLOSEMENUEDITORS(void);
// Procedure names into a combo box: with icons only those that have a stock
// bitmap, else the built-in commands. 1 unless the box refused an entry.
uint16_t FILLPROCEDURELIST(qxplat::HWND combo, uint16_t icons);

}  // extern "C"

namespace qx::shell {

// A button of the icon-bar editor's tree: the command is a procedure name
// or a command number in decimal (CMD_FILEBOX and CMD_INDEXBOX are the file and index
// boxes); the tree ends with a BTN_ENDBAR node.
enum : uint16_t { ICF_SEPARATOR = 1, ICF_DISABLED = 2, ICF_SELECTED = 4 };
struct IconNode {
    uint16_t kind = BTN_ITEM;
    uint16_t flags = 0;
    std::string command, bitmap, help;
};
using IconTree = std::vector<IconNode>;

// What a load hands back to the editor so that it can save under the same
// name: the program's name record and whether the file held other code.
struct BARLOADRESULT {
    NAMEDFILELOCK file;
    uint16_t other_code;
};

// Kinds of bar and editor: 1 menu, 0 icon bar.
enum : uint16_t { BAR_ICONBAR = 0, BAR_MENUBAR = 1 };

// The editor's tree of a bar tree, every list ended by a placeholder, with
// the speed keys of its items (menus; keys may be null): 0 or 88 when memory
// is short (nothing is left allocated).
uint16_t bar_to_menu_tree(const BarTree& tree, MENUTREELIST** out, ACCLIST* keys);
uint16_t icons_to_menu_tree(const IconTree& tree, MENUTREELIST** out);
// The bar tree of an editor's tree (placeholders left out).
BarTree menu_tree_to_bar(const MENUTREELIST* tree, const ACCLIST* keys);
IconTree menu_tree_to_icons(const MENUTREELIST* tree);

// The editors' loads and saves (behind the menus port's menu_editor_load and
// menu_editor_store).
uint16_t menu_editor_load(uint16_t kind, const char* choice, MENUTREELIST** tree, ACCLIST** keys, uint16_t* state,
                          char* name);
uint16_t menu_editor_save(uint16_t kind, const MENUTREELIST* tree, const ACCLIST* keys, char* name, uint16_t* ask,
                          uint16_t state, uint16_t* reported);

// Runs a bar program into the current (scratch) set: 1 when it ran. result:
// 0 when the program has exactly the shape the editors write, else nonzero.
uint16_t RUNMENUPROGRAM(const char* file, uint16_t kind, uint16_t* result, BARLOADRESULT* load);
// Runs a bar program into set 2. With a tree the built bar becomes the tree
// and set 2 is freed; without, a bar that holds anything becomes the current
// bar. 1 on success; a failure leaves every set as it was.
uint16_t LOADBARPROGRAM(const char* file, uint16_t kind, BarTree* tree, IconTree* icons, uint16_t* result,
                        BARLOADRESULT* load);
// At start: the start directory's MNSTART.QXP and IBSTART.QXP, when there,
// replace the built-in menu bar and icon bar (a failure is reported and the
// built-in bar stays).
void load_start_bars();
// The editor's tree for a choice: null an empty tree, "" the current bar,
// ":" the built-in bar, "*" a program the user picks, else that program.
// false when nothing was loaded.
bool LOADMENUDEFINITION(uint16_t editor, const char* choice, BarTree* tree, IconTree* icons, uint16_t* result,
                        BARLOADRESULT* load);
// Asks for the file a bar is saved to (see the .cpp); 1 with the full name
// in name (80 bytes), 0 when cancelled or refused.
uint16_t ASKMENUFILENAME(uint16_t editor, char* name, const char* given, uint16_t use_as_start, uint16_t* save_as,
                         uint16_t* same_file, const char* loaded);
// Saves a tree as a program. 1 when written; *cancelled when no name was
// chosen; *again when the program could be written only in part (the editor
// saves again under a new name). name: the given name in, the chosen out.
uint16_t SAVEMENUDEFINITION(uint16_t editor, const BarTree* tree, const IconTree* icons, uint16_t use_as_start,
                            char* name, uint16_t* cancelled, uint16_t* same_file, uint16_t* again,
                            const char* loaded);
// A tree built into set 2 and either written as the program of path or
// tried out as the current bar: 0 or a message number; *partial when the
// writer had to stop early.
uint16_t APPLYMENUTREE(const BarTree& tree, const char* path, uint16_t write, uint16_t* partial);
// An icon-bar tree written as the program of path (at most 36 buttons).
uint16_t APPLYICONBARTREE(const IconTree& tree, const char* path, uint16_t write, uint16_t* partial);

// The definition statements of a menu bar named name, recorded from a tree:
// 0, or 27 beyond the limits; *partial when more items lie below the first
// level of one menu than a bar can number.
uint16_t generate_menu_code(const BarTree& tree, const std::string& name, bool* partial);
// The definition statements of an icon bar (at most 36 buttons; *partial
// when the tree holds more).
uint16_t generate_iconbar_code(const IconTree& tree, const std::string& name, bool* partial);

}  // namespace qx::shell
