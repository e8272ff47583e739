// The program's own menu bar and icon bar.
#include "shell/progbars.h"

#include <cstring>
#include <new>

#include "qx/appstate.h"
#include "objects/objects.h"
#include "qx/msgnum.h"
#include "qxplat/user.h"
#include "shell/iconbars.h"
#include "shell/menubars.h"

using namespace qxplat;
using namespace qx::interp;

namespace qx::shell {

namespace {

// Command ids of the program's items: 10000 + 100 x (menu - 1) + item.
constexpr uint16_t kFirstItemId = 10000;

USERICONBAR* icon_record(uint16_t set) { return static_cast<USERICONBAR*>(MENUBARSETS[set].iconbar); }

}  // namespace

// This does nothing when set 1 has no bar or no built menu. Otherwise set 1 becomes both the
// installed and the current set.
void show_program_menu_bar() {
    MENUBARRECORD* bar = MENUBARSETS[1].menu;
    if (!bar || !bar->menu) return;
    REMOVEEMPTYMENUBAR();
    INSTALLMENUBARSET(&MENUBARSETS[1], 1);
    UISTATEWORD |= UI_PROGRAMBAR;
    CURRENTMENUSET = 1;
}

uint16_t program_menu_bar(uint16_t what) {
    switch (what) {
        case PMB_ON:
            // The program's bar is built only on first use, and MAKEMENUBAR's error is returned
            // unchanged.
            if (!MENUBARSETS[1].menu)
                if (uint16_t e = MAKEMENUBAR(&MENUBARSETS[1], MBS_NOTREE, nullptr, 0)) return e;
            show_program_menu_bar();
            UISTATEWORD |= UI_MENUSON;
            USEPROGRAMMENUBAR();
            return 0;
        case PMB_OFF:
            USEBUILTINMENUBAR();
            // Set 0 is reinstalled only when the program's bar was showing, so a second PMB_OFF
            // only repeats USEBUILTINMENUBAR.
            if (UISTATEWORD & UI_PROGRAMBAR) {
                UISTATEWORD &= uint16_t(~UI_PROGRAMBAR);
                REMOVEEMPTYMENUBAR();
                INSTALLMENUBARSET(&MENUBARSETS[0], 1);
            }
            return 0;
        case PMB_RESTORE: return REBUILDMENUBAR();
        case PMB_CLEAR:
            if (UISTATEWORD & UI_PLACEHOLDER) return 0;  // the shell holds the placeholder
            RESTOREBUILTINMENU();
            SHOWEMPTYMENUBAR(0);
            return 0;
        default: return qx::msg::kInvalidParameter;
    }
}

uint16_t program_menu_item(const uint16_t* path, uint16_t state, const char* text, const char* name,
                           const char* text2) {
    const uint16_t count = path[0];
    // For example, path {2, 3, 5} (count 2, menu 3, item 5) gives 10000 + 200 + 5 = 10205. A
    // top-level path {1, 3} gives 10200.
    const uint16_t id = uint16_t(kFirstItemId + 100 * (path[1] - 1) + (count > 1 ? path[count] : 0));
    const uint16_t saved = CURRENTMENUSET;
    // Items always go to the program's bar, whichever set is current.
    CURRENTMENUSET = 1;
    const uint16_t e = add_program_menu_item(path, uint16_t(state + 1), text, name, text2, id);
    // Set 1 stays current while the program's bar is shown, and otherwise the previous set comes
    // back.
    CURRENTMENUSET = (UISTATEWORD & UI_PROGRAMBAR) ? 1 : saved;
    return e;
}

bool program_item_numbers(uint16_t id, uint16_t* menu, uint16_t* item) {
    // Ids from 10000 to 11999 decode to menus 1 to 20 and items 0 to 99. For example, 10205 gives
    // menu 3 and item 5.
    if (id < kFirstItemId || id >= kFirstItemId + 2000) return false;
    *menu = uint16_t((id - kFirstItemId) / 100 + 1);
    *item = uint16_t((id - kFirstItemId) % 100);
    return true;
}

uint16_t program_icon_bar(uint16_t what) {
    uint16_t set = CURRENTICONSET;
    switch (what) {
        case PIB_RESTORE: {
            // The bar is flagged as changed before it is reinstalled, and a set without an icon
            // record is reinstalled as is.
            if (USERICONBAR* r = icon_record(set)) r->changed = 1;
            INSTALLMENUBARSET(&MENUBARSETS[set], 0);
            return 0;
        }
        case PIB_CLEAR: {
            // Set 0 is cleared as set 1. Set 2 is freed but gets no new record and no reinstall.
            if (set == 0) set = 1;
            FREEMENUBARSET(&MENUBARSETS[set], 0, 1);
            if (set != 2) {
                if (uint16_t e = NEWICONBARRECORD(reinterpret_cast<USERICONBAR**>(&MENUBARSETS[set].iconbar), 0,
                                                  nullptr))
                    return e;
                if (CURRENTICONSET == set) INSTALLMENUBARSET(&MENUBARSETS[set], 0);
            }
            UISTATEWORD &= uint16_t(~UI_ICONWAIT);
            return 0;
        }
        case PIB_UPDATE:
            // Set 0 is read as set 1 while the program's bar is shown, and set 2 is never updated.
            if (set == 0 && (UISTATEWORD & UI_PROGRAMBAR)) set = 1;
            if (set == 2) return 0;
            if (USERICONBAR* r = icon_record(set)) r->changed = 1;
            INSTALLMENUBARSET(&MENUBARSETS[set], 0);
            return 0;
        case PIB_ON:
            // The wait flag is never raised while set 2 is current.
            if (CURRENTICONSET != 2) UISTATEWORD |= UI_ICONWAIT;
            return 0;
        case PIB_OFF: UISTATEWORD &= uint16_t(~UI_ICONWAIT); return 0;
        default: return qx::msg::kInvalidParameter;
    }
}

uint16_t program_icon_button(uint16_t n, uint16_t box, const char* picture, const char* proc, uint16_t state,
                             const char* help, uint16_t number) {
    uint16_t set = CURRENTICONSET;
    USERICONBAR* record = icon_record(set);
    // A set without a record or without items first gets a fresh record. Set 0 is redirected to
    // set 1, which then becomes the current set.
    if (!record || !record->items) {
        // The set gets a bar of its own first.
        if (set == 0) set = 1;
        auto** slot = reinterpret_cast<USERICONBAR**>(&MENUBARSETS[set].iconbar);
        if (*slot) FREEMENUBARSET(&MENUBARSETS[set], 0, 1);
        if (uint16_t e = NEWICONBARRECORD(slot, 0, nullptr)) return e;
        record = *slot;
        CURRENTICONSET = set;
    }
    // The button is defined through the bar's objects.
    const uint16_t e = qx::objects::OBICONBARSETITEM(record, n, "", box == 1 ? CMD_FILEBOX : box ? CMD_INDEXBOX : 0,
                                                     picture, proc, help, 0, number, state);
    record->changed = 1;
    // The bar is redrawn at once only when its set is the current one.
    if (set == CURRENTICONSET) SHOWCURRENTICONBAR();
    return e;
}

uint16_t icon_button_command(uint16_t n) {
    USERICONBAR* record = icon_record(CURRENTICONSET);
    if (!record || !record->items) return 0;
    // The first item whose order equals n gives the command. 0 is returned when nothing matches or
    // the set has no items.
    for (USERICONITEM* i = record->items->first; i; i = i->next)
        if (i->order == n) return i->command;
    return 0;
}

}  // namespace qx::shell
