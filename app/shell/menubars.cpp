// Menu-bar sets: set 0 holds the built-in menu bar, loaded at start.
#include "shell/menubars.h"

#include <cstring>

#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/util_heap.h"
#include "shell/shellstate.h"

using namespace qxplat;

extern "C" {
MENUBARSET MENUBARSETS[3] = {};
uint16_t CURRENTMENUSET = 0;
uint16_t CURRENTICONSET = 0;
}

namespace qx::shell {

namespace {

HACCEL g_frame_accelerators = nullptr;

// The built-in menu resource with the adjustments of the sharing mode and
// the window mode; null when it cannot be loaded.
HMENU load_builtin_menu() {
    HMENU menu = QXLOADMENU(EDITION == EDITION_RUNTIME ? 5190 : 5000);
    if (!menu || EDITION == EDITION_RUNTIME) return menu;
    if (SHARINGMODE != SHARING_SINGLE) {
        if (HMENU view = GetSubMenu(menu, 2)) {
            AppendMenu(view, MF_SEPARATOR, 0, nullptr);
            QXCHANGEMENU(view, 0, 20803, 5077, MF_APPEND);
        }
    }
    if (!MDIMODE) DeleteMenu(menu, 7, MF_BYPOSITION);
    return menu;
}

void free_menu_bar(MENUBARRECORD* bar) {
    if (!bar) return;
    if (bar->menu) {
        if (HWNDFRAME && GetMenu(HWNDFRAME) == bar->menu) SETFRAMEMENU(nullptr);
        DestroyMenu(bar->menu);
    }
    SUBHEAPFREE(bar);
}

}  // namespace

bool menu_item_name(uint16_t id, char* name, int size) {
    if (size < 1) return false;
    name[0] = 0;
    // Items of the built-in bar are named by the string id + 17000.
    if (CURRENTMENUSET != 0 || id > 65535 - 17000) return false;
    int16_t n = QXLOADSTRING(uint16_t(id + 17000), name, int16_t(size));
    return n > 0;
}

HACCEL frame_accelerators() {
    return g_frame_accelerators;
}

void set_frame_accelerators(HACCEL table) {
    g_frame_accelerators = table;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

uint16_t INITMENUBARSETS(void) {
    std::memset(MENUBARSETS, 0, sizeof MENUBARSETS);
    CURRENTMENUSET = CURRENTICONSET = 0;
    void* block = nullptr;
    if (SUBHEAPALLOC(MAINHEAP, sizeof(MENUBARRECORD), &block) || !block) return 0;
    auto* bar = static_cast<MENUBARRECORD*>(block);
    std::memset(bar, 0, sizeof *bar);
    bar->menu = load_builtin_menu();
    if (!bar->menu) {
        SUBHEAPFREE(bar);
        return 0;
    }
    bar->shortcuts = g_frame_accelerators;
    MENUBARSETS[0].menu = bar;
    SETFRAMEMENU(bar->menu);
    return 1;
}

void FREEALLMENUBARS(uint16_t all) {
    for (int i = all ? 0 : 1; i < 3; ++i) {
        free_menu_bar(MENUBARSETS[i].menu);
        MENUBARSETS[i].menu = nullptr;
    }
    CURRENTMENUSET = 0;
}

void SETFRAMEMENU(HMENU menu) {
    if (!HWNDFRAME) return;
    if (MDIMODE && HWNDMDICLIENT) {
        HMENU window_menu = menu ? GetSubMenu(menu, 7) : nullptr;
        SendMessage(HWNDMDICLIENT, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu),
                    reinterpret_cast<LPARAM>(window_menu));
        if (!menu) SetMenu(HWNDFRAME, nullptr);
        DrawMenuBar(HWNDFRAME);
    } else {
        SetMenu(HWNDFRAME, menu);
    }
}

}  // extern "C"
