// The cell editor of the views: the edit window over one field, its
// procedure and keys. End codes: 13 next field, 10 previous, 431 and 432
// Ctrl+Tab and Ctrl+Shift+Tab, 436 and 435 the field below and above, 450
// and 451 the next and previous element, 458 undo, 459 break, 27 Escape, 26
// leave.
#pragma once
#include <cstdint>

#include "formview/formview.h"
#include "qx/fileengine.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

extern "C" qxplat::LRESULT EDPROC(qxplat::HWND h, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

namespace qx::formview {

// Status-line texts of the cell editor (string ids).
constexpr uintptr_t kStatusReady = 9501;    // "Ready"
constexpr uintptr_t kStatusEditing = 9508;  // "Editing field data"

// Set while a form's entry edits a text box: an Alt character that names a
// form object ends the edit (true when it did).
extern bool (*g_cell_mnemonic)(uint8_t ch);

// The insert mode (true: insert, false: overwrite).
bool set_insert_mode_query();

uint16_t ISEDITFUNCTIONKEY(uint16_t key);
uint16_t CELLEDITKEY(qxplat::HWND edit, uint16_t key, bool system, bool multiline_text, bool* eaten);
uint16_t ISCELLEDITSUBCLASSED(qxplat::HWND edit);
void SUBCLASSCELLEDIT(qxplat::HWND edit);
// Gives a subclassed edit a font of its own, freed with the window.
void SETCELLEDITFONT(qxplat::HWND edit, qxplat::HFONT font);
// Drops the field edit's own colours and their brush (the system colours again).
void forget_edit_colours(WINDOWCONTEXT* window);
void EDITMENUCOMMAND(uint16_t command);

}  // namespace qx::formview
