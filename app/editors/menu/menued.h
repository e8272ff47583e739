// The menu and icon-bar editor: its window, the canvas that shows the
// tree, the rows of opened lists and their item windows, the editing
// operations and the item properties dialog.
#pragma once
#include <cstdint>
#include <vector>

#include "editors/menu/menutree.h"
#include "editors/menu/shortcuts.h"
#include "editors/editors.h"
#include "qx/cmdnum.h"
#include "qx/namedfile.h"
#include "qxplat/user.h"

extern "C" {

// Kinds of editor: 1 menu, 0 icon bar.
enum : uint16_t { MEK_ICONBAR = 0, MEK_MENU = 1 };

struct MENUEDITORRECORD {
    qxplat::HWND window;
    uint16_t kind;
    uint16_t files_command;    // CMD_FILEBOX
    uint16_t indexes_command;  // CMD_INDEXBOX
    qxplat::HWND canvas;
    NAMEDFILELOCK file;
    uint16_t program_state;  // 0 only the editor's statements, 1 other code, 2 and the start program
};

// Selection flags of the canvas.
enum : uint8_t {
    MSF_ANY = 0x01,
    MSF_PLACEHOLDER = 0x02,
    MSF_NOSUBMENU = 0x04,
    MSF_SEVERAL = 0x08,
    MSF_ROWS = 0x10,
    MSF_CLIPBOARD = 0x40,
};

// Up to 1023 windows in insertion order, each once.
struct MENUWINDOWLIST {
    std::vector<qxplat::HWND> windows;
};

struct MENUCANVASRECORD {
    qxplat::HWND window;
    MENUTREELIST* tree;
    uint16_t kind;
    ACCLIST* shortcuts;
    qxplat::HWND focus_item;
    uint8_t selection_flags;
    MENUWINDOWLIST* selection;
    uint16_t changed;
    uint16_t default_unchanged;
    qxplat::HWND properties;
    qxplat::HWND top_row;
    qxplat::HWND focus_row;
    MENUTREELIST* clipboard;
    ACCLIST* clipboard_shortcuts;
    MENUTREELIST* undo_tree;
    ACCLIST* undo_shortcuts;
    int scroll_x, scroll_y;  // how far the rows are scrolled (pixels)
};

// Row flags.
enum : uint16_t { MRF_ROW = 0x01, MRF_HORIZONTAL = 0x02, MRF_MENUBAR = 0x04, MRF_SELECTED = 0x08 };

struct MENUROWRECORD {
    qxplat::HWND window;
    MENUTREELIST* list;
    uint16_t flags;
    int16_t caption_width;
    uint16_t kind;
    qxplat::HWND opener;
};

struct MENUITEMWINDOWRECORD {
    qxplat::HWND window;
    MENUTREEITEM* item;
    uint16_t flags;
    qxplat::HWND submenu;
};

qxplat::LRESULT MW_LMEWINPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
qxplat::LRESULT ME_LMENUEDITPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
qxplat::LRESULT DM_LDEMENUPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
qxplat::LRESULT DE_LDRAGEDITPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

void MENUTAKESNAPSHOT(MENUCANVASRECORD* canvas, uint16_t mark_changed, uint16_t discard);
void MENUMARKCHANGED(MENUCANVASRECORD* canvas, uint16_t changed);
void MENUMOVESELECTION(MENUWINDOWLIST* list, qxplat::HWND target);
void MENUCUTCOPY(MENUCANVASRECORD* canvas, uint16_t copy, uint16_t remove);
void MENUPASTE(MENUCANVASRECORD* canvas);
void MENUADDITEM(MENUCANVASRECORD* canvas, uint16_t separator, uint16_t list_command, uint16_t snapshot,
                 uint16_t select);
void MENUTOGGLESUBMENU(MENUCANVASRECORD* canvas, uint16_t add);
void MENUUNDO(MENUCANVASRECORD* canvas);
uint16_t MENUCOMMITBARITEM(qxplat::HWND item);
void MENUSELECTITEM(qxplat::HWND item, uint16_t extend, uint16_t toggle_only, uint16_t keep_focus);
uint16_t MENUITEMTOGGLEPOPUP(qxplat::HWND item);

// The item properties dialog: its window, or 0.
qxplat::HWND OPENITEMPROPERTIES(MENUCANVASRECORD* canvas, qxplat::HWND owner, uint16_t create);
void SHOWITEMPROPERTIES(qxplat::HWND dialog, qxplat::HWND item);

}  // extern "C"

namespace qx::editors {

// The canvas record of an editor window (null while none).
MENUCANVASRECORD* menu_editor_canvas(qxplat::HWND editor);
// Runs an editor command (either kind's ids).
void menu_editor_command(qxplat::HWND editor, uint16_t id);
// In help mode a click on a child window of an editor (its canvas, rows or
// items) ends help mode and asks for help on it: true when it was taken.
bool menu_editor_help_click(qxplat::HWND child, uint16_t kind);

// Helpers shared by the canvas and the dialog.
MENUCANVASRECORD* canvas_of_item(qxplat::HWND item);
MENUITEMWINDOWRECORD* item_record(qxplat::HWND item);
MENUROWRECORD* row_record(qxplat::HWND row);
void relayout_row(qxplat::HWND row);
void refresh_availability(MENUCANVASRECORD* canvas);
// The canvas's scroll bars after its rows or its size changed: shown while
// the open rows reach beyond the window.
void update_canvas_scroll(qxplat::HWND canvas);
// Scrolls the canvas by a scroll bar's request (bar SB_HORZ or SB_VERT).
void scroll_canvas(qxplat::HWND canvas, int bar, uint16_t request, int16_t position);
// Scrolls the canvas so that the item window shows whole.
void scroll_item_into_view(qxplat::HWND item);

}  // namespace qx::editors
