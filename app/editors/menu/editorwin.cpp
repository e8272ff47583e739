// The menu and icon-bar editor window: loads and saves through the shell,
// the close question, the title, command availability and help mode.
#include <cstdio>
#include <cstring>
#include <string>

#include "editors/menu/menued.h"
#include "editors/namedfile.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/help.h"
#include "qx/iconbarrec.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qx::editors {

bool register_canvas_classes();
// Used below both to find the first item of the canvas's top row and to scan a row for list
// separators.
std::vector<HWND> items_of_row(HWND row);

namespace {

constexpr const char* kEditorClass = "QXV3MENUWNDCLASS";
constexpr const char* kCanvasClass = "QXV3MENUEDITCLASS";
// Set on an editor window once its start load begins, and removed again in WM_DESTROY.
constexpr const char* kCreatedProp = "fIsMeWinProp";
// Sent once by open_menu_editor after CreateWindow returns, so the first load runs in a fully
// created window rather than inside WM_CREATE.
constexpr UINT kStart = WM_USER + 1;
// Recomputes command availability on request; the handler ignores a window without a record.
constexpr UINT kAvailability = WM_USER + 2;
constexpr uint16_t kMenuId = 6000;

// Indexed by kind (MEK_ICONBAR 0, MEK_MENU 1), so at most one editor window of each kind is
// tracked; a slot is cleared in WM_DESTROY and by the close functions.
HWND g_editors[2] = {nullptr, nullptr};
// Accelerator tables cached per kind, filled on the first activation of an editor of that kind.
HACCEL g_tables[2] = {nullptr, nullptr};
int g_class_uses = 0;

// Slot 0 of the editor window holds the record made in WM_CREATE; a null window gives null, and so
// does any message after WM_NCDESTROY has zeroed the slot.
MENUEDITORRECORD* record_of(HWND w) {
    return w ? reinterpret_cast<MENUEDITORRECORD*>(GetWindowLongPtr(w, 0)) : nullptr;
}

// Null while the editor has no canvas, which is the case until the first successful load.
MENUCANVASRECORD* canvas_record(const MENUEDITORRECORD* e) {
    return e && e->canvas ? reinterpret_cast<MENUCANVASRECORD*>(GetWindowLongPtr(e->canvas, 0)) : nullptr;
}

// One WNDCLASS is reused for both classes; cbWndExtra holds the record pointer. Only the canvas
// class gets a background brush. GetClassInfo skips a class that is already registered, so opening
// a second editor does not fail on re-registration.
bool register_classes() {
    WNDCLASS existing;
    WNDCLASS wc{};
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpfnWndProc = MW_LMEWINPROC;
    wc.lpszClassName = kEditorClass;
    if (!GetClassInfo(0, kEditorClass, &existing) && !RegisterClass(&wc)) return false;
    wc.lpfnWndProc = ME_LMENUEDITPROC;
    wc.lpszClassName = kCanvasClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    if (!GetClassInfo(0, kCanvasClass, &existing) && !RegisterClass(&wc)) return false;
    return register_canvas_classes();
}

// The editor's accelerators: the icon-bar editor's commands are 100 higher.
HACCEL table_of(uint16_t kind) {
    // A failed load is not cached (null fails this test), so the next call tries again.
    if (g_tables[kind]) return g_tables[kind];
    HACCEL base = QXLOADACCELERATORS(kMenuId);
    // The menu kind uses the loaded table as it is; only the icon-bar kind needs a shifted copy.
    if (kind == MEK_MENU || !base) return g_tables[kind] = base;
    // Called with a null buffer, CopyAcceleratorTable returns the entry count; a negative count is
    // clamped to an empty vector.
    const int n = CopyAcceleratorTable(base, nullptr, 0);
    std::vector<ACCEL> entries(size_t(n > 0 ? n : 0));
    if (n > 0) CopyAcceleratorTable(base, entries.data(), n);
    // Example: an entry for command 3 becomes 103, matching the ids that raise_menu_ids gives the
    // icon-bar menu.
    for (ACCEL& a : entries) a.cmd = WORD(a.cmd + 100);
    return g_tables[kind] = CreateAcceleratorTable(entries.data(), int(entries.size()));
}

// Walks the menu recursively and adds 100 to every command id, so the icon-bar editor's menu, its
// accelerators and command_base agree. Separators (id 0) and popups (id -1) are skipped.
void raise_menu_ids(HMENU menu) {
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            raise_menu_ids(sub);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == UINT(-1)) continue;
        char text[128] = {};
        // The item is rebuilt as a plain string with its text read back, at most 127 characters.
        GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        ModifyMenu(menu, UINT(i), MF_BYPOSITION | MF_STRING, id + 100, text);
    }
}

// Added to a base command id to get the id that this kind's menu really carries; for example,
// icon-bar Undo is kEditUndo + 100.
uint16_t command_base(uint16_t kind) {
    return kind == MEK_MENU ? 0 : 100;
}

// The caption is a kind-specific string, " - ", then the file's name without its directory, in
// upper case and converted from OEM to ANSI; without a path, an untitled string is used instead.
void set_title(MENUEDITORRECORD* e) {
    std::string title = qx::load_ansi_string(e->kind == MEK_MENU ? 21300 : 21301) + " - ";
    if (e->file.path[0]) {
        std::string name = e->file.path;
        // Backslash, slash and colon all end a directory part, so "C:\QX\MYBAR.QXP" and
        // "A:MYBAR.QXP" both give "MYBAR.QXP".
        const size_t slash = name.find_last_of("\\/:");
        if (slash != std::string::npos) name.erase(0, slash + 1);
        for (char& ch : name) ch = char(std::toupper(uint8_t(ch)));
        for (char& ch : name) ch = char(qxplat::oem_to_ansi(uint8_t(ch)));
        title += name;
    } else {
        title += qx::load_ansi_string(20533);
    }
    SetWindowText(e->window, title.c_str());
}

// True when the item's row already holds a separator whose text is the command number in decimal.
// For example, command 37 matches the text "37". Used to stop a second list of the same kind being
// added to one row.
bool list_in_row(HWND item, uint16_t command) {
    const std::string text = std::to_string(command);
    for (HWND w : items_of_row(GetParent(item)))
        if (MENUITEMWINDOWRECORD* r = item_record(w);
            r && (r->flags & MTF_SEPARATOR) && r->item->text && text == r->item->text)
            return true;
    return false;
}

void enable(HMENU menu, uint16_t id, bool on) {
    // Disallowed commands are grayed, not only disabled, so they show as unavailable.
    EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

// Rebuilds every editor command's enabled state from the canvas's focus item and selection flags.
// It runs on WM_INITMENU, on kAvailability, after each command and after a load; with no canvas,
// all canvas-dependent commands are grayed.
void update_availability(MENUEDITORRECORD* e) {
    HMENU menu = GetMenu(e->window);
    if (!menu) return;
    const uint16_t b = command_base(e->kind);
    MENUCANVASRECORD* c = canvas_record(e);
    MENUITEMWINDOWRECORD* focus = c ? item_record(c->focus_item) : nullptr;
    const uint8_t sel = c ? c->selection_flags : 0;
    // Cut, Copy and Delete need a selection that contains no placeholder item.
    const bool cut = c && (sel & MSF_ANY) && !(sel & MSF_PLACEHOLDER);
    MENUROWRECORD* row = focus ? row_record(GetParent(focus->window)) : nullptr;
    // Submenus can only hang from items in a vertical (non-horizontal) row.
    const bool vertical = row && !(row->flags & MRF_HORIZONTAL);
    enable(menu, cmd::menued::kEditUndo + b, c && c->undo_tree);
    // Plain Save needs program_state 0; saving as the start file is refused only in state 2.
    enable(menu, cmd::menued::kFileSave + b, e->program_state == 0);
    enable(menu, cmd::menued::kFileSaveAsMnstartQxp + b, e->program_state != 2);
    enable(menu, cmd::menued::kEditCut + b, cut);
    enable(menu, cmd::menued::kEditCopy + b, cut);
    enable(menu, cmd::menued::kEditDelete + b, cut);
    enable(menu, cmd::menued::kEditPaste + b, c && c->clipboard && focus);
    // A separator whose text reads as a number is a list separator, and only such separators have
    // properties.
    const bool numeric = focus && reads_as_number(focus->item->text);
    enable(menu, cmd::menued::kMenuItemsProperties + b,
           focus && (!(focus->flags & (MTF_PLACEHOLDER | MTF_SEPARATOR)) ||
                     ((focus->flags & MTF_SEPARATOR) && numeric)));
    enable(menu, cmd::menued::kMenuItemsAddItem + b, focus);
    // Separators are not allowed in a row flagged as the menu bar.
    enable(menu, cmd::menued::kMenuItemsAddSeparator + b, focus && !(row && (row->flags & MRF_MENUBAR)));
    // The submenu commands exist only in the menu kind, whose base is 0, so no offset is added.
    if (e->kind == MEK_MENU) {
        const bool plain = focus && !(focus->flags & (MTF_PLACEHOLDER | MTF_SEPARATOR));
        enable(menu, cmd::menued::kMenuItemsAddSubmenu, plain && vertical && !(focus->flags & MTF_SUBMENU));
        enable(menu, cmd::menued::kMenuItemsDeleteSubmenu, plain && vertical && (focus->flags & MTF_SUBMENU));
    } else {
        // The list commands exist only in the icon-bar menu, so they carry kIconBarOffset;
        // WM_CREATE deletes them from the menu kind.
        enable(menu, cmd::menued::kMenuItemsAddFilesList + cmd::menued::kIconBarOffset,
               focus && !list_in_row(focus->window, e->files_command));
        enable(menu, cmd::menued::kMenuItemsAddIndexesList + cmd::menued::kIconBarOffset,
               focus && !list_in_row(focus->window, e->indexes_command));
    }
}

// The close question; going on releases the file's lock.
bool may_replace(MENUEDITORRECORD* e);

// how: 0 saves to the current path; 1 asks, suggesting the current path; 2 saves as the start
// file, asking with "*" unless the file already has the start name; 3 passes "*" without asking
// and leaves the editor's file, lock and change mark alone.
bool save(MENUEDITORRECORD* e, int how) {
    MENUCANVASRECORD* c = canvas_record(e);
    if (!c) return false;
    // The buffer is zeroed and strncpy copies at most 79 characters, so the name always stays
    // terminated.
    char name[80] = {};
    uint16_t ask = 0;
    const char* start = e->kind == MEK_MENU ? "MNSTART.QXP" : "IBSTART.QXP";
    std::string base = e->file.path;
    // The bare name is compared case-sensitively with the start-file name.
    if (size_t slash = base.find_last_of("\\/:"); slash != std::string::npos) base.erase(0, slash + 1);
    switch (how) {
        case 0:
            std::strncpy(name, e->file.path, sizeof name - 1);
            break;
        case 1:
            std::strncpy(name, e->file.path, sizeof name - 1);
            ask = 1;
            break;
        case 2:
            if (base == start) {
                std::strncpy(name, e->file.path, sizeof name - 1);
            } else {
                std::strcpy(name, "*");
                ask = 1;
            }
            break;
        default:
            std::strcpy(name, "*");
            break;
    }
    // The writer locks the file it writes itself: the editor's own lock on
    // it would refuse it. The editor's file is locked again in every case.
    if (how != 3) UNLOCKNAMEDFILE(&e->file);
    // Set by the store when it has already shown its own error, so no second message is shown.
    uint16_t reported = 0;
    const uint16_t ok = host::g_menus.menu_editor_store(e->kind, c->tree, c->shortcuts, name, &ask,
                                                      e->program_state, &reported);
    // On failure the lock released above is taken back, so the editor still holds its file.
    if (how != 3 && !ok) LOCKNAMEDFILE(&e->file, NFO_QUIET);
    if (ok) {
        if (name[0] && std::strcmp(name, "*") != 0 && how != 3) {
            // When the store wrote under another name, the editor switches to that file: the old
            // lock is released, the lock record reset and the new path copied (truncated to fit).
            if (std::strcmp(name, e->file.path) != 0) {
                UNLOCKNAMEDFILE(&e->file);
                e->file = NAMEDFILELOCK{};
                std::snprintf(e->file.path, sizeof e->file.path, "%s", name);
            }
        }
        // After a real save the file is locked again, the change mark is cleared and program_state
        // goes back to 0, which re-enables Save.
        if (how != 3) {
            LOCKNAMEDFILE(&e->file, NFO_QUIET);
            MENUMARKCHANGED(c, 0);
            e->program_state = 0;
        }
        set_title(e);
        return true;
    }
    // No message is shown when the store involved a file dialog or has already reported the error
    // itself.
    if (ask || reported) return false;
    if (how == 3) {
        host::g_windows.show_message_box(e->kind == MEK_MENU ? 21326 : 21327, 0, MB_ICONEXCLAMATION);
    } else if (name[0] && std::strcmp(name, "*") != 0) {
        char text[200] = {};
        // The loaded string serves as the format, with the file name as its %s argument.
        std::snprintf(text, sizeof text, qx::load_ansi_string(21323).c_str(), name);
        MessageBox(e->window, text, qx::load_ansi_string(1500).c_str(), MB_OK | MB_ICONEXCLAMATION);
    } else {
        host::g_windows.show_message_box(e->kind == MEK_MENU ? 21324 : 21325, 0, MB_ICONEXCLAMATION);
    }
    return false;
}

// Asks only when the canvas is marked changed; without a canvas it goes straight on. Yes saves in
// place and stops if saving fails, No discards, and Cancel stops. Going on leaves the file
// unlocked with lock_id 0, so a caller that keeps the file must lock it again.
bool may_replace(MENUEDITORRECORD* e) {
    MENUCANVASRECORD* c = canvas_record(e);
    if (c && c->changed) {
        // The message box answers 1 for Yes, 2 for No and 0 for Cancel.
        const uint16_t answer = host::g_windows.show_message_box(e->kind == MEK_MENU ? 21320 : 21321, 0,
                                                                 MB_YESNOCANCEL | MB_ICONEXCLAMATION);
        if (answer == 1) {
            if (!save(e, 0)) return false;
        } else if (answer != 2) {
            return false;
        }
    }
    UNLOCKNAMEDFILE(&e->file);
    e->file.lock_id = 0;
    return true;
}

// Load kinds: 0 new, 1 current, 2 built-in default, 3 a file.
bool load(MENUEDITORRECORD* e, int kind) {
    // may_replace has released the lock, so every failure path below locks the current file again
    // and keeps the old canvas.
    if (!may_replace(e)) return false;
    MENUCANVASRECORD* old = canvas_record(e);
    // The properties dialog of the old canvas is closed before that canvas goes.
    if (old && old->properties && IsWindow(old->properties)) DestroyWindow(old->properties);
    // The choice passed to the store: kind 0 gives null, 1 gives "", 2 gives ":" and 3 gives "*".
    const char* choice = kind == 1 ? "" : kind == 2 ? ":" : kind == 3 ? "*" : nullptr;
    // Passed as the canvas's create parameter; the canvas's own record is read back from its
    // window slot afterwards.
    MENUCANVASRECORD block{};
    block.kind = e->kind;
    block.default_unchanged = kind == 2;
    uint16_t state = 0;
    char name[80] = {};
    if (!host::g_menus.menu_editor_load(e->kind, choice, &block.tree, &block.shortcuts, &state, name)) {
        LOCKNAMEDFILE(&e->file, NFO_QUIET);
        return false;
    }
    RECT rc{};
    GetClientRect(e->window, &rc);
    HWND canvas = CreateWindow(kCanvasClass, "", WS_CHILD | WS_CLIPCHILDREN, 0, 0, rc.right, rc.bottom,
                               e->window, nullptr, 0, &block);
    if (!canvas) {
        // No canvas took the loaded tree and shortcuts, so they are freed here.
        MENUTREEFREE(block.tree);
        ACCLISTFREE(block.shortcuts);
        LOCKNAMEDFILE(&e->file, NFO_QUIET);
        return false;
    }
    auto* fresh = reinterpret_cast<MENUCANVASRECORD*>(GetWindowLongPtr(canvas, 0));
    // The clipboard moves to the new canvas so it outlasts the load; the old canvas's pointers are
    // nulled so it no longer holds them when destroyed.
    if (old) {
        fresh->clipboard = old->clipboard;
        fresh->clipboard_shortcuts = old->clipboard_shortcuts;
        old->clipboard = nullptr;
        old->clipboard_shortcuts = nullptr;
        if (fresh->clipboard) fresh->selection_flags |= MSF_CLIPBOARD;
        DestroyWindow(e->canvas);
    }
    e->canvas = canvas;
    // Only an opened file (kind 3) gets a path, a lock and the loaded program_state; new, current
    // and default trees start untitled in state 0.
    e->file = NAMEDFILELOCK{};
    e->program_state = 0;
    if (kind == 3) {
        std::snprintf(e->file.path, sizeof e->file.path, "%s", name);
        e->program_state = state;
        LOCKNAMEDFILE(&e->file, NFO_QUIET);
    }
    ShowWindow(canvas, SW_SHOW);
    update_canvas_scroll(canvas);
    // A new tree gets one item, added with the first top-row item as focus, without a snapshot and
    // selected.
    if (kind == 0) {
        std::vector<HWND> items = items_of_row(fresh->top_row);
        if (!items.empty()) fresh->focus_item = items.front();
        MENUADDITEM(fresh, 0, 0, 0, 1);
        // The new tree's one item is not an edit.
        MENUMARKCHANGED(fresh, 0);
    }
    // The first item starts selected, so the keys act on it at once.
    std::vector<HWND> items = items_of_row(fresh->top_row);
    // Selects the first item only when the new-tree branch did not already set a focus item.
    if (!fresh->focus_item && !items.empty()) MENUSELECTITEM(items.front(), 0, 0, 0);
    set_title(e);
    update_availability(e);
    return true;
}

// Help mode on the frame ends before help for the context is shown.
void help(HWND window, uintptr_t context) {
    if (HWNDFRAME) SETHELPMODE(HWNDFRAME, 0);
    DOQXHELP(window, context, 0);
}

// Without a frame window, help mode is never on.
bool help_mode() {
    return HWNDFRAME && INHELPMODE(HWNDFRAME);
}

}  // namespace

MENUCANVASRECORD* menu_editor_canvas(HWND editor) {
    return canvas_record(record_of(editor));
}

bool menu_editor_help_click(HWND child, uint16_t kind) {
    if (!help_mode()) return false;
    HWND editor = menu_editor_window(kind);
    // Help covers the whole editor when the child lies inside it; otherwise it is given for the
    // clicked window itself.
    help(editor && IsChild(editor, child) ? editor : child, kind == MEK_MENU ? 824 : 825);
    return true;
}

void menu_editor_command(HWND window, uint16_t id) {
    MENUEDITORRECORD* e = record_of(window);
    if (!e) return;
    // Icon-bar ids are brought down into the base range so one switch serves both kinds; real
    // restores the id that this kind's menu carries.
    if (id >= cmd::menued::kFileNew + cmd::menued::kIconBarOffset)
        id = uint16_t(id - cmd::menued::kIconBarOffset);
    HMENU menu = GetMenu(window);
    const uint16_t real = uint16_t(id + command_base(e->kind));
    // A grayed command, for example one reached by an accelerator, is ignored. The help-mode
    // command is exempt, and an id absent from the menu (GetMenuState returns -1) still runs.
    if (menu && id != cmd::menued::kHelpMode) {
        const UINT state = GetMenuState(menu, real, MF_BYCOMMAND);
        if (state != UINT(-1) && (state & (MF_GRAYED | MF_DISABLED))) return;
    }
    // In help mode a command shows its help instead of running.
    if (help_mode()) {
        help(window, real);
        return;
    }
    MENUCANVASRECORD* c = canvas_record(e);
    switch (id) {
        case cmd::menued::kFileNew:
            load(e, 0);
            break;
        case cmd::menued::kFileOpen:
            load(e, 3);
            break;
        case cmd::menued::kFileSave:
            save(e, 0);
            break;
        case cmd::menued::kFileSaveAs:
            save(e, 1);
            break;
        case cmd::menued::kFileSaveAsMnstartQxp:
            save(e, 2);
            break;
        case cmd::menued::kFileGetDefault:
            load(e, 2);
            break;
        case cmd::menued::kFileGetCurrent:
            load(e, 1);
            break;
        case cmd::menued::kFileUseAsCurrent:
            save(e, 3);
            break;
        case cmd::menued::kFileExit:
            PostMessage(window, WM_CLOSE, 0, 0);
            break;
        case cmd::menued::kHelpContents:
            help(window, 3);
            break;
        case cmd::menued::kHelpSearchForHelpOn:
            help(window, 261);
            break;
        case cmd::menued::kHelpHowToUseHelp:
            help(window, 4);
            break;
        case cmd::menued::kHelpTaskSteps:
            help(window, 914);
            break;
        case cmd::menued::kHelpErrorMessages:
            help(window, 913);
            break;
        case cmd::menued::kHelpLanguageReference:
            help(window, 920);
            break;
        case cmd::menued::kHelpAboutQuaxel:
            host::g_windows.show_about_box();
            break;
        case cmd::menued::kHelpMode:
            if (HWNDFRAME) SETHELPMODE(HWNDFRAME, 1);
            break;
        default:
            // Edit and item commands all need a canvas.
            if (!c) break;
            switch (id) {
                case cmd::menued::kEditUndo:
                    MENUUNDO(c);
                    break;
                case cmd::menued::kEditCut:
                    MENUCUTCOPY(c, 1, 1);
                    break;
                case cmd::menued::kEditCopy:
                    MENUCUTCOPY(c, 1, 0);
                    break;
                case cmd::menued::kEditPaste:
                    MENUPASTE(c);
                    break;
                case cmd::menued::kEditDelete:
                    MENUCUTCOPY(c, 0, 1);
                    break;
                case cmd::menued::kMenuItemsProperties:
                    OPENITEMPROPERTIES(c, window, 1);
                    break;
                case cmd::menued::kMenuItemsAddItem:
                    MENUADDITEM(c, 0, 0, 1, 1);
                    break;
                case cmd::menued::kMenuItemsAddSeparator:
                    MENUADDITEM(c, 1, 0, 1, 1);
                    break;
                case cmd::menued::kMenuItemsAddSubmenu:
                // Both commands toggle: the focus item's submenu flag decides whether a submenu is
                // added or removed.
                case cmd::menued::kMenuItemsDeleteSubmenu: {
                    MENUITEMWINDOWRECORD* r = item_record(c->focus_item);
                    if (r) MENUTOGGLESUBMENU(c, (r->flags & MTF_SUBMENU) ? 0 : 1);
                    break;
                }
                case cmd::menued::kMenuItemsAddFilesList:
                    MENUADDITEM(c, 0, e->files_command, 1, 1);
                    break;
                case cmd::menued::kMenuItemsAddIndexesList:
                    MENUADDITEM(c, 0, e->indexes_command, 1, 1);
                    break;
                default:
                    break;
            }
            break;
    }
    // The editor may already be destroyed; nothing below may touch its record then.
    if (!IsWindow(window)) return;
    // Ids up to kFileExit take a snapshot of the canvas that is current now, which may be a new
    // one after a load, with discard set.
    if (id <= cmd::menued::kFileExit) {
        if (MENUCANVASRECORD* now = canvas_record(e)) MENUTAKESNAPSHOT(now, 0, 1);
    }
    update_availability(e);
}

HWND open_menu_editor(HWND owner, uint16_t kind, const RECT* area) {
    // Any nonzero kind means the menu editor; zero means the icon-bar editor.
    kind = kind ? MEK_MENU : MEK_ICONBAR;
    // An editor of this kind that is already open is brought forward instead of a second one being
    // made.
    if (g_editors[kind] && IsWindow(g_editors[kind])) {
        SetActiveWindow(g_editors[kind]);
        SetFocus(g_editors[kind]);
        return g_editors[kind];
    }
    if (!register_classes()) return nullptr;
    HMENU menu = QXLOADMENU(kMenuId);
    if (!menu) return nullptr;
    // Each window loads its own menu, so raising the icon-bar ids does not affect the menu
    // editor's menu.
    if (kind == MEK_ICONBAR) raise_menu_ids(menu);
    RECT r = area ? *area : RECT{0, 0, 200, 150};
    // WM_CREATE copies this block to the heap, so a stack local is enough here.
    MENUEDITORRECORD create{nullptr, kind, CMD_FILEBOX, CMD_INDEXBOX, nullptr, {}, 0};
    HWND w = CreateWindow(kEditorClass, "",
                          WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX,
                          r.left, r.top, r.right - r.left, r.bottom - r.top, owner, menu, 0, &create);
    if (!w) {
        // No window took ownership of the menu, so it is freed here.
        DestroyMenu(menu);
        return nullptr;
    }
    ++g_class_uses;
    g_editors[kind] = w;
    // Fully made, it loads the current bar (or goes again).
    SendMessage(w, kStart, 0, 0);
    // A failed start load destroys the window inside kStart, and the caller then gets null.
    return IsWindow(w) ? w : nullptr;
}

HWND menu_editor_window(uint16_t kind) {
    // A nonzero kind selects slot 1, the menu editor.
    HWND w = g_editors[kind ? 1 : 0];
    return w && IsWindow(w) ? w : nullptr;
}

bool menu_editor_has_focus() {
    HWND focus = GetFocus();
    if (!focus) return false;
    for (HWND w : g_editors) {
        if (!w || !IsWindow(w)) continue;
        if (focus == w || IsChild(w, focus)) return true;
        MENUCANVASRECORD* c = canvas_record(record_of(w));
        // The properties dialog is a separate window, so focus inside it also counts as the
        // editor's.
        if (c && c->properties && (focus == c->properties || IsChild(c->properties, focus))) return true;
    }
    return false;
}

bool menu_editors_may_close() {
    // Editors are asked in turn, and the first one that refuses stops the search.
    for (HWND w : g_editors)
        if (w && IsWindow(w))
            if (MENUEDITORRECORD* e = record_of(w); e && !may_replace(e)) return false;
    return true;
}

void close_menu_editors() {
    for (HWND& w : g_editors) {
        // Windows are destroyed without asking about unsaved changes.
        if (w && IsWindow(w)) DestroyWindow(w);
        w = nullptr;
    }
}

void leave_menu_editors() {
    for (HWND w : g_editors)
        if (w && IsWindow(w)) SendMessage(w, WM_CLOSE, 0, 0);
    // Nothing can answer any more: what is still open goes unsaved.
    for (HWND& w : g_editors) {
        if (w && IsWindow(w)) {
            if (MENUCANVASRECORD* c = canvas_record(record_of(w))) c->changed = 0;
            DestroyWindow(w);
        }
        w = nullptr;
    }
}

bool editors_may_close() {
    return menu_editors_may_close();
}

}  // namespace qx::editors

using namespace qx::editors;

extern "C" LRESULT MW_LMEWINPROC(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_CREATE stores the record, so every handler checks it.
    MENUEDITORRECORD* e = record_of(window);
    switch (msg) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            const auto* block = static_cast<const MENUEDITORRECORD*>(cs->lpCreateParams);
            // The heap copy belongs to the window and is deleted in WM_NCDESTROY; returning -1
            // makes CreateWindow fail.
            auto* r = new (std::nothrow) MENUEDITORRECORD(*block);
            if (!r) return -1;
            r->window = window;
            SetWindowLongPtr(window, 0, reinterpret_cast<intptr_t>(r));
            if (HMENU menu = GetMenu(window)) {
                const uint16_t b = command_base(r->kind);
                // Each kind drops the other kind's item commands: the menu kind loses the list
                // commands (base ids), the icon-bar kind loses the submenu commands (offset ids).
                if (r->kind == MEK_MENU) {
                    DeleteMenu(menu, qx::cmd::menued::kMenuItemsAddFilesList, MF_BYCOMMAND);
                    DeleteMenu(menu, qx::cmd::menued::kMenuItemsAddIndexesList, MF_BYCOMMAND);
                } else {
                    DeleteMenu(menu, qx::cmd::menued::kMenuItemsAddSubmenu + qx::cmd::menued::kIconBarOffset,
                               MF_BYCOMMAND);
                    DeleteMenu(menu,
                               qx::cmd::menued::kMenuItemsDeleteSubmenu + qx::cmd::menued::kIconBarOffset,
                               MF_BYCOMMAND);
                }
                // The third top-level popup keeps its submenu but gets a kind-specific title.
                ModifyMenu(menu, 2, MF_BYPOSITION | MF_POPUP,
                           reinterpret_cast<uintptr_t>(GetSubMenu(menu, 2)),
                           qx::load_ansi_string(r->kind == MEK_MENU ? 21305 : 21306).c_str());
                ModifyMenu(menu, qx::cmd::menued::kFileSaveAsMnstartQxp + b, MF_BYCOMMAND | MF_STRING,
                           qx::cmd::menued::kFileSaveAsMnstartQxp + b,
                           qx::load_ansi_string(r->kind == MEK_MENU ? 21310 : 21311).c_str());
            }
            return 0;
        }
        case kStart:
            if (!e) return 0;
            SetProp(window, kCreatedProp, reinterpret_cast<HANDLE>(uintptr_t(1)));
            // Loads the current tree; a failure takes the editor window down.
            if (!load(e, 1)) DestroyWindow(window);
            return 0;
        case kAvailability:
            if (e) update_availability(e);
            return 0;
        case WM_COMMAND:
            // Only ids within the editor's range, either kind, are dispatched.
            if (e && LOWORD(wp) >= qx::cmd::menued::kFileNew &&
                LOWORD(wp) <= qx::cmd::menued::kHelpMode + qx::cmd::menued::kIconBarOffset)
                menu_editor_command(window, uint16_t(LOWORD(wp)));
            return 0;
        case WM_INITMENU:
            if (e) update_availability(e);
            return 0;
        case WM_SIZE:
            if (e && e->canvas) MoveWindow(e->canvas, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
            return 0;
        case WM_SETFOCUS:
            if (e && e->canvas) SetFocus(e->canvas);
            return 0;
        case WM_ACTIVATE:
            if (e && LOWORD(wp) != WA_INACTIVE && HWNDFRAME)
                SendMessage(HWNDFRAME, 1135, reinterpret_cast<WPARAM>(table_of(e->kind)), 0);
            break;
        case WM_MENUSELECT:
            // The status line shows the item's help text; its context is kept for F1.
            if (HWNDFRAME) SendMessage(HWNDFRAME, WM_MENUSELECT, wp, lp);
            return 0;
        case WM_SETCURSOR:
            if (help_mode()) {
                SetCursor(LoadCursor(0, IDC_UPARROW));
                return 1;
            }
            break;
        case WM_NCLBUTTONDOWN:
            // In help mode a non-client click other than on the menu gives help, with the caption
            // using its own context; menu clicks pass on so a chosen item reaches the command
            // handler, which shows its help.
            if (e && help_mode() && int(wp) != HTMENU) {
                help(window, int(wp) == HTCAPTION ? (e->kind == MEK_MENU ? 731 : 741)
                                                  : (e->kind == MEK_MENU ? 824 : 825));
                return 0;
            }
            break;
        case WM_CLOSE:
            // The window closes only once the change question allows it.
            if (e && !may_replace(e)) return 0;
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            if (e) {
                const uint16_t kind = e->kind;
                // The slot is cleared only while it still names this window.
                if (g_editors[kind] == window) g_editors[kind] = nullptr;
                RemoveProp(window, kCreatedProp);
                UNLOCKNAMEDFILE(&e->file);
                qx::host::g_menus.menu_editor_gone(kind);
            }
            break;
        case WM_NCDESTROY:
            // The record is freed last and the slot zeroed, so record_of gives null for any later
            // message.
            delete e;
            SetWindowLongPtr(window, 0, 0);
            break;
        default:
            break;
    }
    return DefWindowProc(window, msg, wp, lp);
}
