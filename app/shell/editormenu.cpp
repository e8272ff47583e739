// The editors' menus: 5400 with shortcuts 5599 for text, 5200 with 5399
// for programs.
#include "shell/editormenu.h"

#include "editors/editors.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/mru.h"
#include "qx/resloaders.h"
#include "shell/frame.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/prefs.h"
#include "shell/ruler.h"
#include "shell/resids.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// Per-mode state: the resource ids of the menu and its shortcut table, the list number that
// set_editor_file_menu takes and that indexes RECENTFILES, the command id of the first recent-file
// item, and the loaded menu and shortcut handles.
struct EditorMenu {
    uint16_t resource, shortcuts_resource, list, first_recent;
    HMENU menu;
    HACCEL shortcuts;
    int greyed;  // the recording state applied last (-1 none yet)
};
// Index 0 serves EDITORMENU_TEXT and index 1 EDITORMENU_PROGRAM, as of_mode maps them; both start
// with no handles and greyed -1.
EditorMenu g_menus[2] = {
    {res::kTextEditorMenu, res::kTextEditorShortcuts, 1, cmd::text::kFileRecentFirst, nullptr, nullptr, -1},
    {res::kProgramEditorMenu, res::kProgramEditorShortcuts, 2, cmd::program::kFileRecentFirst, nullptr, nullptr, -1},
};

// Any other mode gives null, so every caller returns null or does nothing for it.
EditorMenu* of_mode(uint16_t mode) {
    if (mode == EDITORMENU_TEXT) return &g_menus[0];
    if (mode == EDITORMENU_PROGRAM) return &g_menus[1];
    return nullptr;
}

// Forgets a mode's menu; destroys it too when it is still in use.
void drop_menu(EditorMenu& m, bool destroy) {
    // Resetting greyed to -1 makes SETEDITORMENU apply the greying again to whatever menu it loads
    // next, and the mode's file-menu entry is cleared with null.
    if (!m.menu) return;
    if (destroy) DestroyMenu(m.menu);
    m.menu = nullptr;
    m.greyed = -1;
    set_editor_file_menu(m.list, nullptr);
}

// how is MF_BYPOSITION or MF_BYCOMMAND, so item is a top-level position in the first case and a
// command id in the second.
void enable(HMENU menu, UINT item, UINT how, bool grey) {
    EnableMenuItem(menu, item, how | (grey ? MF_GRAYED : MF_ENABLED));
}

// The text editor's items that cannot be used while recording: every menu
// from the second on, and in the File menu all but Open.
void grey_text_menu(HMENU menu, bool grey) {
    const int count = GetMenuItemCount(menu);
    // Starting at position 1 leaves the first top-level menu usable; only its chosen commands are
    // greyed below.
    for (int i = 1; i < count; ++i) enable(menu, UINT(i), MF_BYPOSITION, grey);
    enable(menu, cmd::text::kFileNew, MF_BYCOMMAND, grey);
    // Every id from kFileClose through kFileExit is changed, so any item numbered inside that
    // range follows the recording state too.
    for (UINT id = cmd::text::kFileClose; id <= cmd::text::kFileExit; ++id)
        enable(menu, id, MF_BYCOMMAND, grey);
}

void grey_program_menu(HMENU menu, bool grey) {
    const int count = GetMenuItemCount(menu);
    // Unlike the text menu, every top-level position from 0 on is changed.
    for (int i = 0; i < count; ++i) enable(menu, UINT(i), MF_BYPOSITION, grey);
}

}  // namespace

HMENU editor_menu(uint16_t mode) {
    EditorMenu* m = of_mode(mode);
    return m ? m->menu : nullptr;
}

HACCEL editor_shortcuts(uint16_t mode) {
    EditorMenu* m = of_mode(mode);
    if (!m) return nullptr;
    // Loaded on first request only; a failed load leaves null, so the next call tries again.
    if (!m->shortcuts) m->shortcuts = QXLOADACCELERATORS(m->shortcuts_resource);
    return m->shortcuts;
}

// Example: with a 20-pixel visible status bar, the selection bar shown and the frame ending
// exactly at the screen height with SM_CYFRAME 4, the cut is 20 + 25 + 4 = 49.
int16_t full_size_cut() {
    if (!HWNDFRAME) return 0;
    RECT frame{};
    GetWindowRect(HWNDFRAME, &frame);
    const int bottom = GetSystemMetrics(SM_CYSCREEN);
    if (frame.top > 0 || frame.bottom < bottom) return 0;
    int cut = 0;
    if (HWNDSTATUSBAR && IsWindowVisible(HWNDSTATUSBAR)) {
        RECT bar{};
        GetWindowRect(HWNDSTATUSBAR, &bar);
        cut += bar.bottom - bar.top;
    }
    if (!SELECTIONBARHIDDEN) cut += 25;
    if (frame.bottom == bottom) cut += GetSystemMetrics(SM_CYFRAME);
    return int16_t(cut);
}

// Only the handles are forgotten: nothing is destroyed and set_editor_file_menu is not told.
void reset_editor_menus() {
    for (EditorMenu& m : g_menus) {
        m.menu = nullptr;
        m.shortcuts = nullptr;
        m.greyed = -1;
    }
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

void SETEDITORMENU(HWND editor, uint16_t mode, const EDITORSWITCHES* switches) {
    EditorMenu* m = of_mode(mode);
    if (!m || !editor) return;
    // The menu of the opposite mode, which this call may replace on the window.
    EditorMenu& other = mode == EDITORMENU_TEXT ? g_menus[1] : g_menus[0];
    // A menu that is not the editor's went with an earlier editor window.
    const HMENU shown = GetMenu(editor);
    // Forgotten without DestroyMenu, so a fresh copy is loaded below.
    if (m->menu != shown) drop_menu(*m, false);
    if (!m->menu) {
        m->menu = QXLOADMENU(m->resource);
        // A failed load returns before anything else changes; the handle stays null, so the next
        // call tries again.
        if (!m->menu) return;
        SetMenu(editor, m->menu);
        if (HWNDFRAME)
            SendMessage(HWNDFRAME, QXM_SETSHORTCUTS, reinterpret_cast<WPARAM>(editor_shortcuts(mode)), 0);
        // The other mode's menu is destroyed only when it was the one on this window, which
        // SetMenu has just replaced; otherwise it is only forgotten.
        drop_menu(other, other.menu == shown);
        HMENU file = GetSubMenu(m->menu, 0);
        set_editor_file_menu(m->list, file);
        // The recent files of the mode's list go into the File menu, numbered from first_recent.
        if (file) QXADDMRU(nullptr, 0, MRU_MENU, file, m->first_recent, &RECENTFILES[m->list], MAINHEAP);
    }
    // Check marks are set on every call, not only when the menu is loaded.
    if (mode == EDITORMENU_TEXT && switches) {
        CheckMenuItem(m->menu, qx::cmd::text::kFormatRuler,
                      MF_BYCOMMAND | (switches->ruler ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(m->menu, qx::cmd::text::kFormatUnderline,
                      MF_BYCOMMAND | (switches->underline ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(m->menu, qx::cmd::text::kFormatItalic,
                      MF_BYCOMMAND | (switches->italic ? MF_CHECKED : MF_UNCHECKED));
    }
    const int grey = MENUSTATE.recording ? 1 : 0;
    // greyed holds the state applied last, so greying and redrawing run only on a change. Example:
    // recording starts, grey is 1 against a stored 0, the items are greyed and the bar redrawn;
    // the next call with grey 1 returns here. A newly loaded menu holds -1, so it is always set
    // once.
    if (grey == m->greyed) return;
    if (mode == EDITORMENU_TEXT)
        grey_text_menu(m->menu, grey != 0);
    else
        grey_program_menu(m->menu, grey != 0);
    m->greyed = grey;
    DrawMenuBar(editor);
}

}  // extern "C"

namespace qx::shell {

// Does nothing without an editor window; switches are built only for text mode, and program mode
// passes null.
void set_editor_menu(uint16_t text_mode) {
    if (!HWNDEDITOR) return;
    const uint8_t style = qx::editors::current_style();
    EDITORSWITCHES s{uint16_t(RULERROWS ? 1 : 0), uint16_t((style & TLF_UNDERLINE) ? 1 : 0),
                     uint16_t((style & TLF_ITALIC) ? 1 : 0)};
    SETEDITORMENU(HWNDEDITOR, text_mode ? EDITORMENU_TEXT : EDITORMENU_PROGRAM, text_mode ? &s : nullptr);
}

}  // namespace qx::shell
