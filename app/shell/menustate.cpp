// The state of the built-in menu items for the current window and file, and
// the list of data windows at the end of the Window menu.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/fileengine.h"
#include "qx/resources.h"
#include "shell/layout.h"
#include "shell/context.h"
#include "shell/menubars.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// Only ids from kFirstItem up to kFirstItem + kItems - 1 have a cache slot; apply ignores any
// other id, so such items keep whatever state they have.
constexpr uint16_t kFirstItem = cmd::kBase;
constexpr uint16_t kItems = 200;
// Per item: bit 0 grey, bit 1 checked, bit 7 known.
enum : uint8_t { ST_GREY = 1, ST_CHECKED = 2, ST_KNOWN = 0x80 };
// Last state applied per item, indexed by id - kFirstItem. A zero entry lacks ST_KNOWN, so it
// never equals a computed state, and the next apply always sends it to the menu.
std::array<uint8_t, kItems> g_applied{};
// Slot 0 is the icon bar's Hide/Show item, slot 1 the selection bar's; 0 means no text has been
// applied yet.
std::array<uint8_t, 2> g_texts_applied{};  // kOptionsIconBarHide and kOptionsSelectionBarHide: 1 hide, 2 show
// The built-in menu that g_applied and g_texts_applied describe; a different handle makes
// UPDATEMENUSTATE clear both caches.
HMENU g_cached_menu = nullptr;

// The windows listed at the end of the Window menu, by item id from kWindowFirstListed.
constexpr uint16_t kFirstListed = cmd::kWindowFirstListed, kMoreWindows = cmd::kWindowMoreWindows;
// Slot i holds the window listed under id kFirstListed + i; there are nine because at most nine
// windows are listed.
std::array<HWND, 9> g_listed{};

// What UPDATEMENUSTATE gathers about the active window and its file before deciding item states.
struct Facts {
    FILEOBJECT* file = nullptr;
    uint16_t share = 0;
    bool data_active = false;
    bool recording = false;
    HWND active_child = nullptr;
    uint16_t active_kind = WK_NONE;
};

// True only when there is a file and every requested bit is set, so SH_DELETE | SH_EXCLUSIVE needs
// both rights.
bool share(const Facts& f, uint16_t bits) {
    return f.file && (f.share & bits) == bits;
}

// Applies one item's state when it differs from the state applied last.
void apply(HMENU menu, uint16_t id, bool enabled, int checked = -1) {
    if (id < kFirstItem || id >= kFirstItem + kItems) return;
    uint8_t& was = g_applied[id - kFirstItem];
    uint8_t now = ST_KNOWN | (enabled ? 0 : ST_GREY);
    if (checked >= 0)
        now |= checked ? ST_CHECKED : 0;
    else
        now |= was & ST_CHECKED;
    if (was == now && checked >= 0) return;
    // Without a check value only the grey and known bits are compared, and CheckMenuItem is not
    // called.
    if ((was & ~ST_CHECKED) == (now & ~ST_CHECKED) && checked < 0) return;
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    if (checked >= 0) CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    was = now;
}

// Every id gets the same enabled state, and its check mark is left as it is.
void apply_all(HMENU menu, std::initializer_list<uint16_t> ids, bool enabled) {
    for (uint16_t id : ids) apply(menu, id, enabled);
}

// Item kOptionsIconBarHide or kOptionsSelectionBarHide reads "&Hide" while its bar is shown, else "&Show".
void apply_text(HMENU menu, uint16_t id, int slot, bool shown) {
    // 1 and 2 stay apart from 0, so the first call always rewrites the text.
    const uint8_t now = shown ? 1 : 2;
    if (g_texts_applied[slot] == now) return;
    char text[32] = {};
    QXLOADSTRING(shown ? 20808 : 20809, text, sizeof text);
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    // The item is missing from this menu; the cache stays unset, so a later call tries again.
    if (state == UINT(-1)) return;
    // ModifyMenu replaces the whole item, so the grey and checked flags read just before are
    // passed on, keeping what apply set.
    ModifyMenu(menu, id, MF_BYCOMMAND | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)), id, text);
    g_texts_applied[slot] = now;
}

// The place items of a bar: floating, top, left, right, bottom.
void apply_places(HMENU menu, uint16_t first, int16_t place, bool sides) {
    // A negative place means the bar is hidden: all five items are greyed and unchecked.
    const bool shown = place >= 0;
    // first: floating; first+1 top; first+2 left; first+3 right; first+4 bottom.
    static constexpr int16_t kPlaceOf[5] = {4, 0, 1, 3, 2};
    for (uint16_t i = 0; i < 5; ++i) {
        // The left and right items are enabled only when the library allows bars at the sides.
        const bool side = i == 2 || i == 3;
        apply(menu, uint16_t(first + i), shown && (!side || sides), shown && place == kPlaceOf[i]);
    }
}

}  // namespace

// Clearing every entry makes the next UPDATEMENUSTATE send every item's state and text again.
void forget_menu_state_cache() {
    g_applied.fill(0);
    g_texts_applied.fill(0);
    g_cached_menu = nullptr;
}

// Returns false for ids outside the nine slots, for empty slots, for windows already destroyed,
// and when there is no MDI client. A minimized window is restored before the MDI client activates
// it.
bool activate_listed_window(uint16_t id) {
    if (id < kFirstListed || id >= kFirstListed + g_listed.size()) return false;
    HWND w = g_listed[id - kFirstListed];
    if (!w || !IsWindow(w) || !HWNDMDICLIENT) return false;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    SendMessage(HWNDMDICLIENT, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
    return true;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

void UPDATEMENUSTATE(void) {
    MENUBARRECORD* builtin = MENUBARSETS[0].menu;
    // Only set 0's menu is updated; with no built-in bar nothing happens.
    if (!builtin || !builtin->menu) return;
    HMENU menu = builtin->menu;
    if (menu != g_cached_menu) {
        forget_menu_state_cache();
        g_cached_menu = menu;
    }
    Facts f;
    // The crosstab window is read again on each update, so later checks never use a stale handle.
    MENUSTATE.xtab_window = crosstab_window();
    f.recording = MENUSTATE.recording != 0;
    f.active_child = MDIMODE ? GETACTIVEMDICHILD() : nullptr;
    f.active_kind = f.active_child ? window_kind(f.active_child) : uint16_t(WK_NONE);
    // Outside MDIMODE there is no active child, and the data window always counts as active.
    f.data_active = !MDIMODE || f.active_kind == WK_DATA;
    // Falls back to CURWINDOW when no window context is active.
    WINDOWCONTEXT* active = ACTIVEWINDOW ? ACTIVEWINDOW : CURWINDOW;
    if (active && active->current_file) {
        f.file = active->current_file;
        f.share = f.file->share;
    }
    const bool rec = f.recording;
    const bool has_file = f.file != nullptr;
    const bool dbase = share(f, SH_DBASE), sql = share(f, SH_SQL);
    const bool has_form = active && active->form;

    apply_all(menu,
              {qx::cmd::kFileNewFile, qx::cmd::kFileNewBlankForm, qx::cmd::kFileNewForm, qx::cmd::kProgramRun,
               qx::cmd::kFileModifyIconBar, qx::cmd::kFileModifyMenu},
              !rec);
    apply_all(menu, {qx::cmd::kFileNewBlankReport, qx::cmd::kFileNewReport, qx::cmd::kFileOpenReport},
              !rec && !MENUSTATE.report_designing);
    apply(menu, qx::cmd::kFileOpenDBASEFile, (LIBRARYFLAGS & LIBF_DBASE) != 0);
    // Indexes can be opened for dBASE or SQL files, or for any file that already has open indexes.
    apply(menu, qx::cmd::kFileOpenIndex, has_file && (dbase || sql || f.file->open_indexes != 0));
    apply_all(menu,
              {qx::cmd::kFileCloseFile, qx::cmd::kEditCopyLink, qx::cmd::kViewFieldSelection,
               qx::cmd::kViewNextExternal, qx::cmd::kViewPreviousExternal, qx::cmd::kFileExport,
               qx::cmd::kDataMailMerge, qx::cmd::kUtilitiesStatusFile, qx::cmd::kDataSetFilter,
               qx::cmd::kUtilitiesCreateTemplate},
              has_file);
    // The low byte of view is the view kind; higher bits hold flags such as WCV_DISPLAY_FONT, used
    // below.
    const uint16_t view = active ? uint16_t(active->view & 0xFF) : 0;
    apply(menu, qx::cmd::kViewTable, has_file, has_file && view == WCV_TABLE);
    apply(menu, qx::cmd::kViewPage, has_file, has_file && view == WCV_PAGE);
    apply(menu, qx::cmd::kViewRecord, has_file, has_file && view == WCV_RECORD);
    apply(menu, qx::cmd::kViewForm, has_form, view == WCV_FORM);
    bool some_keys = false;
    // Each node of WINDOWLIST is read as a WINDOWCONTEXT. Close All stays enabled without a
    // current file while any window has key commands or a form.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (c->key_commands || c->form) some_keys = true;
    }
    apply(menu, qx::cmd::kFileCloseAll, has_file || some_keys);
    const bool output_selection = f.active_kind == WK_OUTPUT && OUTPUTHASSELECTION();
    apply(menu, qx::cmd::kEditCopy, (has_file && f.data_active) || output_selection);
    apply_all(menu,
              {qx::cmd::kDataAddRecord, qx::cmd::kDataChangeRecord, qx::cmd::kDataSaveRecord,
               qx::cmd::kDataDuplicateRecord, qx::cmd::kDataSplit},
              share(f, SH_WRITE));
    apply(menu, qx::cmd::kUtilitiesReorganize, share(f, SH_WRITE) && !dbase && !sql);
    // Cut, Delete, Paste and Paste Special are greyed while the crosstab window is the active
    // child.
    const bool xtab_active = MENUSTATE.xtab_window && f.active_child == MENUSTATE.xtab_window;
    const bool edit = active && active->edit_control;
    // Cut needs delete rights in the data window, or write rights while an edit control is active.
    const bool cut = ((share(f, SH_DELETE) && f.data_active) || (share(f, SH_WRITE) && edit)) && !xtab_active;
    apply_all(menu, {qx::cmd::kEditCut, qx::cmd::kEditDelete}, cut);
    apply(menu, qx::cmd::kEditPaste,
          share(f, SH_WRITE) && f.data_active && IsClipboardFormatAvailable(CF_TEXT) && !xtab_active);
    const qx::editors::ObjectMenuState objects = qx::editors::object_menu_state();
    apply_all(menu, {qx::cmd::kEditInsertObject, qx::cmd::kEditInsertExternalFile}, objects.insert);
    apply(menu, qx::cmd::kEditPasteSpecial, objects.paste_special && !xtab_active);
    apply(menu, qx::cmd::kEditLinks, objects.links);
    apply_all(menu,
              {qx::cmd::kDataRemoveCurrentRecord, qx::cmd::kDataRemoveGroup, qx::cmd::kDataRemoveAllRecords},
              share(f, SH_DELETE));
    apply(menu, qx::cmd::kFileRemove, share(f, SH_DELETE) && !sql);
    apply(menu, qx::cmd::kDataRemoveCascade, share(f, SH_DELETE) && MENUSTATE.linked_details);
    const bool save_file = share(f, SH_DELETE) || dbase;
    apply(menu, qx::cmd::kFileSaveFileDefinitions, save_file);
    apply(menu, qx::cmd::kFileModifyFile, save_file && !rec);
    // Indexes requires delete rights and exclusive use together.
    apply(menu, qx::cmd::kFileIndexes, share(f, SH_DELETE | SH_EXCLUSIVE));
    apply(menu, qx::cmd::kEditChangeLayout, active && (active->view & WCV_DISPLAY_FONT) && view != WCV_FORM);
    apply_all(menu, {qx::cmd::kFileCloseForm, qx::cmd::kFileSaveForm, qx::cmd::kUtilitiesStatusForm},
              has_form);
    apply(menu, qx::cmd::kFileModifyForm, has_form && !rec && !MENUSTATE.form_locked);
    apply(menu, qx::cmd::kFileSaveReport, MENUSTATE.report_open);
    apply(menu, qx::cmd::kFileModifyReport, MENUSTATE.report_open && !rec && !MENUSTATE.report_locked);
    apply(menu, qx::cmd::kDataQueryByExample, (LIBRARYFLAGS & LIBF_QBE) != 0);
    // The crosstab items follow a live crosstab window that is active, or any live one when no MDI
    // child is active.
    const bool xtab = MENUSTATE.xtab_window && IsWindow(MENUSTATE.xtab_window) &&
                      (f.active_child == MENUSTATE.xtab_window || !f.active_child);
    for (uint16_t id = qx::cmd::kViewCrosstabPivotXY; id <= qx::cmd::kViewCrosstabProperties; ++id)
        apply(menu, id, xtab);
    // These items were already enabled at 300; this call only adds the check mark, so the enabled
    // state sent stays the same.
    apply(menu, qx::cmd::kViewFieldSelection, has_file, has_file && MENUSTATE.field_selection);
    apply(menu, qx::cmd::kDataSetFilter, has_file, has_file && MENUSTATE.filter);
    // The Auto Update item may be absent; checking first avoids caching a state for a missing
    // item.
    if (GetMenuState(menu, qx::cmd::kViewAutoUpdate, MF_BYCOMMAND) != UINT(-1))
        apply(menu, qx::cmd::kViewAutoUpdate, true, MENUSTATE.auto_update != 0);
    apply(menu, qx::cmd::kOptionsPaging, true, MENUSTATE.paging != 0);
    apply(menu, qx::cmd::kOptionsStatusBar, true, HWNDSTATUSBAR && !STATUSBARHIDDEN);
    apply(menu, qx::cmd::kUtilitiesSendMail, MENUSTATE.mail != 0);
    apply_places(menu, qx::cmd::kOptionsIconBarFloating, MENUSTATE.iconbar_place, MENUSTATE.side_places);
    apply_places(menu, qx::cmd::kOptionsSelectionBarFloating, MENUSTATE.selbar_place, MENUSTATE.side_places);
    apply_text(menu, qx::cmd::kOptionsIconBarHide, 0, MENUSTATE.iconbar_place >= 0);
    apply_text(menu, qx::cmd::kOptionsSelectionBarHide, 1, MENUSTATE.selbar_place >= 0);
    qx::editors::update_object_menu();
    ENABLEWINDOWMENU(menu);
    if (HMENU window_menu = FINDWINDOWMENU(menu)) UPDATEWINDOWLIST(window_menu);
}

// First removes the entries from the last rebuild, going upward from the bottom. It deletes items
// whose id is at least kFirstListed and stops after the first listed entry, also removing the
// separator above it; a separator left as the last item is removed as well.
void UPDATEWINDOWLIST(HMENU window_menu) {
    if (!window_menu) return;
    // Cleared before the rebuild, so activate_listed_window cannot reach windows that are no
    // longer listed.
    g_listed.fill(nullptr);
    for (int i = GetMenuItemCount(window_menu) - 1; i >= 0; --i) {
        UINT id = GetMenuItemID(window_menu, i);
        if (id == UINT(-1) || id < kFirstListed) {
            if (id == 0 && i + 1 == GetMenuItemCount(window_menu)) DeleteMenu(window_menu, UINT(i), MF_BYPOSITION);
            break;
        }
        DeleteMenu(window_menu, UINT(i), MF_BYPOSITION);
        if (id == kFirstListed) {
            if (i > 0 && (GetMenuState(window_menu, UINT(i - 1), MF_BYPOSITION) & MF_SEPARATOR))
                DeleteMenu(window_menu, UINT(i - 1), MF_BYPOSITION);
            break;
        }
    }
    if (!HWNDMDICLIENT) return;
    std::vector<HWND> children;
    for (HWND w = GetWindow(HWNDMDICLIENT, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (!GetWindow(w, GW_OWNER)) children.push_back(w);
    if (children.empty()) return;
    // The list follows the children's ids.
    std::sort(children.begin(), children.end(),
              [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
    const HWND active = GETACTIVEMDICHILD();
    // With ten or more children, eight are listed plus a ninth and a More Windows item. Example:
    // 12 children with the active one 11th by id list ids 1 to 8, then the active child.
    const bool more = children.size() >= 10;
    // With nine or fewer children, all of them are listed and there is no More Windows item.
    std::vector<HWND> shown(children.begin(), children.begin() + (more ? 8 : long(children.size())));
    if (more) {
        // The ninth entry is the active child when it is not among the first.
        HWND ninth = children[8];
        if (active && std::find(shown.begin(), shown.end(), active) == shown.end()) ninth = active;
        shown.push_back(ninth);
    }
    AppendMenu(window_menu, MF_SEPARATOR, 0, nullptr);
    // "&1 title" .. "&9 title": the ampersand before the number's last digit.
    auto numbered = [](size_t n, const char* title) {
        char text[160];
        if (n < 10)
            std::snprintf(text, sizeof text, "&%zu %s", n, title);
        else
            std::snprintf(text, sizeof text, "%zu&%zu %s", n / 10, n % 10, title);
        return std::string(text);
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        char title[128] = {};
        GetWindowText(shown[i], title, sizeof title);
        const uint16_t id = uint16_t(kFirstListed + i);
        // Slot i matches id kFirstListed + i, which is what activate_listed_window looks up.
        g_listed[i] = shown[i];
        // The active child is shown checked.
        AppendMenu(window_menu, MF_STRING | (shown[i] == active ? MF_CHECKED : 0), id,
                   numbered(i + 1, title).c_str());
    }
    if (more) {
        char text[64] = {};
        QXLOADSTRING(20810, text, sizeof text);
        AppendMenu(window_menu, MF_STRING, kMoreWindows, text);
    }
}

}  // extern "C"
