// The menus of the program editor and the text editor: installed on the
// editor's window by the kind of buffer it shows.
#pragma once
#include <cstdint>

#include "qx/cmdnum.h"
#include "qxplat/user.h"

extern "C" {

// What the editor shows.
enum : uint16_t { EDITORMENU_TEXT = 1, EDITORMENU_PROGRAM = 2 };

// The text editor's switches shown as check marks.
struct EDITORSWITCHES {
    uint16_t ruler;      // kFormatRuler: the ruler is shown
    uint16_t underline;  // kFormatUnderline: the current style underlines
    uint16_t italic;     // kFormatItalic: the current style is italic
};

// Puts the menu of the mode on the editor window (loaded on first use, when
// the other editor's menu is destroyed, the recent list of the mode shown
// and the frame given the mode's shortcuts), checks the text editor's
// switches and greys what cannot be used while a macro is recorded.
// switches may be null in the program mode.
void SETEDITORMENU(qxplat::HWND editor, uint16_t mode, const EDITORSWITCHES* switches);

}  // extern "C"

namespace qx::shell {

// The editor's menu of a mode while it is installed, else null.
qxplat::HMENU editor_menu(uint16_t mode);
// The shortcut table of a mode (loaded once).
qxplat::HACCEL editor_shortcuts(uint16_t mode);
// SETEDITORMENU on the editor window for the buffer it shows, with the
// ruler, underline and italic switches as they stand.
void set_editor_menu(uint16_t text_mode);
// What a full-size editor leaves free at the screen's bottom: when the main
// window stands at the top and reaches the bottom, its status bar, the
// selection bar's 25 pixels and, ending exactly at the bottom, its frame.
int16_t full_size_cut();
// Forgets the editors' menus (tests, shutdown).
void reset_editor_menus();

}  // namespace qx::shell
