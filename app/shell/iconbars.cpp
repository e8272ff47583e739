// The main icon bar and the selection bar of the frame: the icon-bar records
// of the menu-bar sets and their default layout, the live bars made from
// them, the buttons' state as it follows the current window, and the bars'
// notifications.
#include "shell/iconbars.h"

#include <cstring>
#include <new>
#include <string>

#include "interp/interp.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/catalogue.h"
#include "qx/cmdnum.h"
#include "qx/fileengine.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/statusbar.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "shell/bars.h"
#include "shell/filelink.h"
#include "shell/frame.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/ports.h"
#include "shell/windows.h"

using namespace qxplat;

extern "C" {
// Handle of the live main bar, 0 while there is none. SHOWICONBARWINDOW sets it when it creates a
// bar, and every path that destroys the bar clears it.
uintptr_t HWNDICONBAR = 0;
// Starts at 1, and SHOWCURRENTICONBAR does nothing while it is set. SETICONBARSHOWN sets it from
// whether HWNDICONBAR ended up non-zero, so a failed create leaves it at 1.
uint16_t ICONBARHIDDEN = 1;
// Handle of the live selection bar, 0 while there is none. SHOWSELECTIONBAR compares it with 0 to
// decide whether a show or hide request changes anything.
uintptr_t HWNDSELECTIONBAR = 0;
uint16_t SELECTIONBARHIDDEN = 1;
// Flag byte per selection button, indexed by button number 1..14; element 0 is unused. The
// SBS_PRESSED, SBS_DISABLED and SBS_ABSENT bits are kept even while no selection bar exists, so
// ADDSELECTIONBUTTONS can restore each button's state when the bar is made again.
uint8_t SELECTIONBUTTONS[15] = {};
}

namespace qx::shell {

namespace {

// The selection bar's buttons: command (and its name, string id + 17000),
// picture and order.
struct SelectionButton {
    uint16_t command;
    uint16_t bitmap;
    // Position of the button in the selection bar. The orders 3, 11, 14 and 16 are not used by any
    // entry.
    uint16_t order;
};
// Indexed by button number, so entry n matches SELECTIONBUTTONS[n] and mask bit n. Entry 0 is a
// placeholder that no loop reads, because every loop runs n from 1 to 14.
constexpr SelectionButton kSelection[15] = {
    {0, 0, 0},
    {cmd::kControlPause, 15328, 1},
    {cmd::kControlBreak, 15329, 2},
    {cmd::kSelectFirst, 15330, 4},
    {cmd::kSelectRewind, 15331, 5},
    {cmd::kSelectPrevious, 15332, 6},
    {cmd::kSelectCurrent, 15333, 7},
    {cmd::kSelectNext, 15334, 8},
    {cmd::kSelectFastForward, 15335, 9},
    {cmd::kSelectLast, 15336, 10},
    {cmd::kSelectKey, 15337, 12},
    {cmd::kSelectFilter, 15338, 13},
    {cmd::kSelectShow, 15339, 15},
    {cmd::kFormPreviousPage, 15340, 17},
    {cmd::kFormNextPage, 15341, 18},
};
// Buttons 4 and 8 in table layout: a screen of rows back or forward.
struct ScreenForm {
    uint16_t command;
    uint16_t bitmap;
};
// Entry 0 belongs to button 4 and entry 1 to button 8, picked everywhere with n == 8 ? 1 : 0.
constexpr ScreenForm kScreenForm[2] = {{cmd::kSelectPreviousScreen, 15342}, {cmd::kSelectNextScreen, 15343}};

// The main bar's default layout by order (0: a gap). The two boxes take
// orders 1 and 2.
constexpr uint16_t kDefaultItems[34] = {
    0,
    0,
    0,
    cmd::kFileOpenFile,
    cmd::kFileOpenForm,
    cmd::kFileModifyForm,
    0,
    cmd::kViewForm,
    cmd::kViewTable,
    cmd::kViewRecord,
    cmd::kViewFieldSelection,
    cmd::kDataAddRecord,
    cmd::kDataSaveRecord,
    0,
    cmd::kDataQuickReport,
    cmd::kUtilitiesStatusFile,
    cmd::kProgramRun,
    0,
    cmd::kProgramCommand,
    cmd::kProgramEdit,
    0,
    cmd::kFileModifyFile,
    0,
    cmd::kFilePrint,
    cmd::kHelpContents,
    cmd::kDataQueryByExample,
    0,
    cmd::kFileCloseFile,
    cmd::kFileCloseForm,
    cmd::kFileCloseAll,
    0,
    cmd::kDataRemoveCurrentRecord,
    cmd::kDataRemoveGroup,
    cmd::kHelpTaskSteps,
};

// Passed to ADDICONBARITEM as MAKELONG(kButtonHeight, kButtonWidth), with the height in the low
// word and the width in the high word. Both bars use the same values.
constexpr int kButtonWidth = 30, kButtonHeight = 22;

// One cache per process, held in g. reset_icon_bars restores every field to the defaults written
// here.
struct State {
    // The cached keys: the current file's mode word, the can-write answer
    // and the view word (-1: not known).
    int32_t mode_key = -1;
    int32_t write_key = -1;
    int32_t view_key = -1;
    // Text of the first entry of the index box, which stands for "no index". NEWICONBARRECORD
    // overwrites it with a loaded string when that load yields text, truncating to 31 characters.
    // index_chosen compares the chosen text against it.
    char none_text[32] = "(None)";
    bool screen_form[2] = {};  // buttons 4 and 8 show their table-layout form
    // 0 means default_count asks the system for the screen width. set_icon_bar_screen_width
    // overrides it.
    int screen_width = 0;
};
State g;

// The current action can be stopped: a program runs.
bool can_stop() { return qx::interp::program_running(); }

// A file whose records can be shown (else the box refuses it with message 6).
bool file_ready(FILEOBJECT* file) { return file && file->state == FS_READY; }

// Returns a new[] copy that the caller owns and releases with delete[], as free_item and
// set_icon_item_text do. A null input gives null, and so does a failed allocation; callers tell
// the two apart by checking the input they passed.
char* copy_text(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* p = new (std::nothrow) char[n];
    if (p) std::memcpy(p, text, n);
    return p;
}

// Releases the item's object, its three strings and the item itself. It does not unlink the item,
// so callers must detach it from its list first or replace it in the list, as add_icon_item and
// remove_icon_item do.
void free_item(USERICONITEM* i) {
    if (i->object) qx::objects::destroy_object(&i->object);
    delete[] i->proc;
    delete[] i->help;
    delete[] i->picture;
    delete i;
}

// The buffer is zeroed first, so a load that writes nothing yields an empty string. Text longer
// than the 256-byte buffer is cut to fit.
std::string string_of(uint16_t id) {
    char buf[256] = {};
    QXLOADOEMSTRING(id, buf, sizeof buf);
    return buf;
}

// May return null when the current set has no icon-bar record.
USERICONBAR* current_record() {
    return static_cast<USERICONBAR*>(MENUBARSETS[CURRENTICONSET].iconbar);
}

// Linear scan; the first item with that order wins. Returns null for a null record or for one made
// with NIB_BARE, which has no item list.
USERICONITEM* item_of_order(USERICONBAR* r, uint16_t order) {
    if (!r || !r->items) return nullptr;
    for (USERICONITEM* i = r->items->first; i; i = i->next)
        if (i->order == order) return i;
    return nullptr;
}

// Linear scan; when several items share a command, only the first is ever found.
USERICONITEM* item_of_command(USERICONBAR* r, uint16_t command) {
    if (!r || !r->items) return nullptr;
    for (USERICONITEM* i = r->items->first; i; i = i->next)
        if (i->command == command) return i;
    return nullptr;
}

bool is_box(const USERICONITEM& i) {
    return i.command == CMD_FILEBOX || i.command == CMD_INDEXBOX;
}

bool program_runs() {
    return qx::interp::program_running();
}

// A notification comes while it cannot be taken: a program or a menu
// command runs (and the program does not wait for the bars), or nothing runs
// but the frame is busy.
bool bars_busy() {
    // While a program or menu command runs, the bars count as free only if a wait or menu flag in
    // UISTATEWORD says the program is taking bar input.
    if (program_runs() || menu_command_pending())
        return !(UISTATEWORD & (UI_ICONWAIT | UI_MENUWAIT | UI_MENUSON));
    // Nothing runs, so the frame's own busy state decides.
    return shell_busy();
}

// The window the focus returns to after a bar was used.
HWND refocus_window() {
    // In MDI mode the active child is preferred. Without one, or without a current window outside
    // MDI, focus goes back to the frame.
    if (MDIMODE) {
        if (HWND child = GETACTIVEMDICHILD()) return child;
    } else if (CURWINDOW && CURWINDOW->window) {
        return CURWINDOW->window;
    }
    return HWNDFRAME;
}

FILEOBJECT* current_file() {
    // Null whenever there is no current window.
    return CURWINDOW ? CURWINDOW->current_file : nullptr;
}

void frame_rect(RECT* r) {
    *r = RECT{};
    // With no frame the rectangle stays all zero, so a bar is then created from an empty
    // rectangle.
    if (HWNDFRAME) GetClientRect(HWNDFRAME, r);
}

// The state a live item shows of its record item.
void show_state(USERICONITEM& i) {
    // An item with no live counterpart keeps its state only in the record. BUILDICONBARITEMS calls
    // this after adding each item, so a rebuilt bar shows the stored flags.
    if (!i.live) return;
    ENABLEICONBARITEM(i.live, (i.state & UIS_DISABLED) ? 0 : 1);
    SELECTICONBARITEM(i.live, (i.state & UIS_PRESSED) ? 1 : 0);
}

// Sets the pressed look on the live bar through the frame, and also in the record item, so a bar
// rebuilt later shows the same state.
void press_command(uint16_t command, bool on) {
    if (HWNDFRAME) SELECTICONBARITEMS(HWNDFRAME, command, on ? 1 : 0);
    if (USERICONITEM* i = item_of_command(current_record(), command))
        i->state = uint8_t(on ? i->state | UIS_PRESSED : i->state & ~UIS_PRESSED);
}

// Priority is form, then page, then record, then table. For example, a view word with both
// WCV_FORM and WCV_RECORD set gives kViewForm. A word with none of the three bits gives
// kViewTable.
uint16_t view_command(uint16_t view) {
    if (view & WCV_FORM) return cmd::kViewForm;
    if (view & WCV_PAGE) return cmd::kViewPage;
    if (view & WCV_RECORD) return cmd::kViewRecord;
    return cmd::kViewTable;
}

uint16_t default_count() {
    // The width comes from set_icon_bar_screen_width when that was given, else from the system.
    // Below 800 the count is 16, below 1024 it is 24, and otherwise it is 33, which covers all of
    // kDefaultItems.
    int w = g.screen_width ? g.screen_width : GetSystemMetrics(SM_CXSCREEN);
    if (w < 800) return 16;
    if (w < 1024) return 24;
    return 33;
}

void note_places() {
    // Each bar's position is stored in MENUSTATE, with -1 for a bar that does not currently exist.
    MENUSTATE.iconbar_place = HWNDICONBAR ? int16_t(GETICONBARPOSITION(HWNDICONBAR)) : int16_t(-1);
    MENUSTATE.selbar_place = HWNDSELECTIONBAR ? int16_t(GETICONBARPOSITION(HWNDSELECTIONBAR)) : int16_t(-1);
    MENUSTATE.side_places = 1;
}

void report_cannot_create() {
    ERRORBOX(nullptr, msg::kCantCreateChildWindow);
}

// ---- Boxes -------------------------------------------------------------------

std::string to_ansi(const char* oem) {
    // The output buffer is one byte longer than the input to hold the terminator. It is then
    // trimmed at the first NUL, so the result has no trailing zeros. A null input gives an empty
    // string.
    std::string s(oem ? oem : "");
    std::string out(s.size() + 1, '\0');
    OemToAnsi(s.c_str(), out.data());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Mirror of to_ansi for the opposite direction, with the same sizing and trimming.
std::string to_oem(const char* ansi) {
    std::string s(ansi ? ansi : "");
    std::string out(s.size() + 1, '\0');
    AnsiToOem(s.c_str(), out.data());
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool same_name(const char* a, const char* b) {
    // Case-insensitive comparison through STRCOMPAREI. File and index names typed differently in
    // case still match.
    return STRCOMPAREI(a, b) == 0;
}

FILEOBJECT* open_file_named(const char* name) {
    if (!CURWINDOW) return nullptr;
    // Each node of open_files is read as the start of a FILEOBJECT, so this cast depends on the
    // list node lying at the start of that struct. The first name that matches wins.
    for (LISTNODE* n = CURWINDOW->open_files.first; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        if (same_name(f->name, name)) return f;
    }
    return nullptr;
}

INDEXREC* index_named(FILEOBJECT* file, const char* name) {
    if (!file) return nullptr;
    // Same pattern over the file's index list, with each node read as an INDEXREC.
    for (LISTNODE* n = file->indexes.first; n; n = n->next) {
        auto* x = reinterpret_cast<INDEXREC*>(n);
        if (same_name(x->name, name)) return x;
    }
    return nullptr;
}

// Rebuilds the file box from the current window's open files and selects the current file. The box
// is enabled only when there is a current file. Every name is converted to ANSI, and each
// temporary string lives until its SendMessage call returns.
void fill_file_box(HWND box) {
    uintptr_t item = FINDICONBARITEM(HWNDICONBAR, nullptr, CMD_FILEBOX);
    SendMessage(box, CB_RESETCONTENT, 0, 0);
    FILEOBJECT* cur = current_file();
    if (CURWINDOW && cur) {
        for (LISTNODE* n = CURWINDOW->open_files.first; n; n = n->next)
            SendMessage(box, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(to_ansi(reinterpret_cast<FILEOBJECT*>(n)->name).c_str()));
        const std::string name = to_ansi(cur->name);
        const LRESULT at = SendMessage(box, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
        // If the current file's name is not found, the selection is cleared with -1 rather than
        // pointing at another file.
        SendMessage(box, CB_SETCURSEL, at == CB_ERR ? WPARAM(-1) : WPARAM(at), 0);
    }
    ENABLEICONBARITEM(item, cur ? 1 : 0);
}

// Rebuilds the index box with none_text first, then each index of the current file. It selects the
// current index, or the none entry when there is none. For example, indexes A and B with B current
// give the entries none, A, B and selection 2.
void fill_index_box(HWND box) {
    uintptr_t item = FINDICONBARITEM(HWNDICONBAR, nullptr, CMD_INDEXBOX);
    SendMessage(box, CB_RESETCONTENT, 0, 0);
    FILEOBJECT* file = current_file();
    SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_ansi(g.none_text).c_str()));
    bool any = false;
    if (file)
        for (LISTNODE* n = file->indexes.first; n; n = n->next) {
            SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_ansi(reinterpret_cast<INDEXREC*>(n)->name).c_str()));
            any = true;
        }
    const std::string chosen = to_ansi(file && file->current_index ? file->current_index->name : g.none_text);
    const LRESULT at = SendMessage(box, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(chosen.c_str()));
    // A name that is not found falls back to entry 0, the none entry.
    SendMessage(box, CB_SETCURSEL, at == CB_ERR ? 0 : WPARAM(at), 0);
    // The box is enabled only when the file has at least one index. The none entry alone does not
    // count.
    ENABLEICONBARITEM(item, any ? 1 : 0);
}

void refill(uint16_t command) {
    // Does nothing without a main bar. The box is addressed by its command and no item handle is
    // given.
    if (HWNDICONBAR) SENDICONBARMESSAGE(HWNDICONBAR, 0, command, QXIB_FILL, 0);
}

std::string chosen_text(uint16_t command) {
    char text[128] = {};
    // Reads at most 128 bytes of box text. The text is converted back to OEM so it can be compared
    // with the stored names.
    SENDICONBARMESSAGE(HWNDICONBAR, 0, command, QXIB_GETSELECTED, reinterpret_cast<LPARAM>(text));
    return to_oem(text);
}

void file_chosen() {
    // While busy, the choice is refused with a beep. The box is refilled so it again shows the
    // file actually in use.
    if (bars_busy()) {
        MessageBeep(0);
        refill(CMD_FILEBOX);
        return;
    }
    const std::string name = chosen_text(CMD_FILEBOX);
    FILEOBJECT* file = open_file_named(name.c_str());
    // A name that is not among the window's open files is ignored silently.
    if (!file) return;
    if (!file_ready(file)) {
        ERRORBOX(file->name, msg::kAccessToFileNotAllowed);
        refill(CMD_FILEBOX);
        return;
    }
    record_bar_choice(7, file->name);
    // The titles are set and the change notified only when the file really changes. The record is
    // shown again in either case.
    if (CURWINDOW->current_file != file) {
        CURWINDOW->current_file = file;
        SETWINDOWTITLES();
        NOTIFYWINDOWCHANGE(CURWINDOW, WCHG_FILE);
    }
    view_call(VIEW_SHOW_RECORD, CURWINDOW, 0);
}

// Same busy handling as file_chosen. Choosing the none entry leaves index null, so SETCURRENTINDEX
// receives null.
void index_chosen() {
    if (bars_busy()) {
        MessageBeep(0);
        refill(CMD_INDEXBOX);
        return;
    }
    FILEOBJECT* file = current_file();
    if (!file) return;
    const std::string name = chosen_text(CMD_INDEXBOX);
    INDEXREC* index = nullptr;
    if (name != g.none_text) {
        index = index_named(file, name.c_str());
        // A name that is neither none_text nor an index of the current file is ignored.
        if (!index) return;
    }
    record_bar_choice(7, name.c_str());
    // SETCURRENTINDEX runs inside run_trapped, so an error it raises comes back as a non-zero code
    // instead of escaping this notification.
    const uint16_t caught = qx::interp::run_trapped(
        TRAP_CALLBACK, [](void* i) { SETCURRENTINDEX(static_cast<INDEXREC*>(i)); }, index);
    // On an error the report is shown, and the box is refilled to display the index still in
    // effect.
    if (caught) {
        REPORTERROR(REPORT_SHOW, caught);
        refill(CMD_INDEXBOX);
    }
}

// order is the item's order number, taken from lp in ICONBARPROC. The command is the id that the
// item's procedure name maps to. When the item has no procedure name, or the name maps to 0, the
// item's own command is used.
void button_chosen(uint16_t order) {
    USERICONITEM* item = item_of_order(current_record(), order);
    uint16_t command = 0;
    if (item) command = item->proc && item->proc[0] ? PL_IDOFPROCITEM(item->proc) : 0;
    if (item && !command) command = item->command;
    // Pause and break are posted as key commands 1 and 2 before the busy test, so they still work
    // while a program runs. These are the same numbers the selection bar posts for its buttons 1
    // and 2.
    if (command == cmd::kControlPause || command == cmd::kControlBreak) {
        PostMessage(HWNDFRAME, QXM_KEYCOMMAND, command == cmd::kControlPause ? 1 : 2, 0);
        return;
    }
    if (bars_busy()) {
        MessageBeep(0);
        return;
    }
    // The status bar gets QXSB_SHOWHELP only for an unknown order or an item without a procedure.
    // It is then frozen before the command is posted.
    if ((!item || !item->proc || !item->proc[0]) && HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, QXSB_SHOWHELP, 0, 0);
    if (HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, QXSB_FREEZE, 0, 0);
    // The order, not the command, is posted. The frame handles it after this notification has
    // returned.
    PostMessage(HWNDFRAME, QXM_ICONCOMMAND, order, 0);
}

// ---- Selection bar -------------------------------------------------------------

uintptr_t selection_item(uint16_t n) {
    // Returns 0 without a selection bar. Buttons are found by the number n, which
    // ADDSELECTIONBUTTONS gives them as their command.
    return HWNDSELECTIONBAR ? FINDICONBARITEM(HWNDSELECTIONBAR, nullptr, n) : 0;
}

std::string command_name(uint16_t command) {
    char name[32] = {};
    // The string id is the command plus 17000, computed in 16 bits. The buffer is zeroed and holds
    // 32 bytes, so a missing string gives an empty name.
    QXLOADSTRING(uint16_t(command + 17000), name, sizeof name);
    return name;
}

bool table_layout() {
    // Only the low nine bits of the view word are compared. This is false when there is no current
    // window.
    return CURWINDOW && (CURWINDOW->view & 0x01FF) == WCV_TABLE_LAYOUT;
}

// The picture, status and procedure of button 4 or 8 in its present form.
void rewind_form(uint16_t n, uint16_t* bitmap, uint16_t* status, std::string* proc) {
    // The form recorded by SETREWINDBUTTONS decides which picture and text are used. Buttons 4 and
    // 8 share this helper through the index n == 8 ? 1 : 0.
    const bool screen = g.screen_form[n == 8 ? 1 : 0];
    if (screen) {
        const ScreenForm& s = kScreenForm[n == 8 ? 1 : 0];
        *bitmap = s.bitmap;
        *status = s.command;
        *proc = string_of(n == 8 ? 22202 : 22201);
    } else {
        *bitmap = kSelection[n].bitmap;
        *status = kSelection[n].command;
        *proc = command_name(kSelection[n].command);
    }
}

// The buttons a program switched off (PANEL OFF n): bit n.
uint16_t g_program_disabled = 0;

// The tests run in a fixed order. A button the program switched off is always off. Mode 1, or mode
// 0 while KEYWAITMASK has bit 0x10, turns every other button on. Button 1 is always on, and button
// 2 follows can_stop.
bool selection_enabled(uint16_t n, uint16_t mode) {
    if (g_program_disabled & (1u << n)) return false;
    if (mode == 1 || (mode == 0 && (KEYWAITMASK & 0x10))) return true;
    if (n == 1) return true;
    if (n == 2) return can_stop();
    // While a program runs with no key events, no UI_ICONWAIT and bit 0 of the object model's
    // selection-bar state clear, every button from 3 up is off.
    if (program_runs() && !qx::interp::key_events_enabled() && !(UISTATEWORD & UI_ICONWAIT) &&
        !(qx::objects::selection_bar_state() & 1))
        return false;
    FILEOBJECT* file = current_file();
    // Button 10 needs a current file whose share word lacks bit 0x20 and which has a current
    // index. For example, share 0 with an index set gives on.
    if (n == 10) return file && !(file->share & 0x20) && file->current_index;
    if (n == 13 || n == 14)
        return CURWINDOW && (CURWINDOW->view & WCV_FORM) && CURWINDOW->form && qx::formview::form_page_exists(n == 13 ? -1 : 1);
    return file != nullptr;
}

}  // namespace

// Numbers outside 1..14 are ignored. on clears the button's bit in g_program_disabled, and off
// sets it.
void set_program_selection_button(uint16_t n, bool on) {
    if (n < 1 || n > 14) return;
    const uint16_t bit = uint16_t(1u << n);
    g_program_disabled = on ? uint16_t(g_program_disabled & ~bit) : uint16_t(g_program_disabled | bit);
    if (!HWNDSELECTIONBAR) return;
    // Switching back on enables the button only if selection_enabled agrees in mode 0. Otherwise
    // it is left as it is.
    if (on && selection_enabled(n, 0))
        ENABLESELECTIONBUTTON(n);
    else if (!on)
        DISABLESELECTIONBUTTON(n);
    // Both rewind buttons are refreshed afterwards, whatever n was.
    SWITCHREWINDBUTTONS(0);
}

LRESULT bar_request(UINT message, WPARAM wp, LPARAM lp) {
    // lp carries the bar handle. Requests for any other window, or a zero handle, are ignored.
    const auto bar = uintptr_t(lp);
    if (!bar || (bar != HWNDICONBAR && bar != HWNDSELECTIONBAR)) return 0;
    // A close request hides the bar through the same calls used for user toggles, where kind 1
    // means hide. The hidden flags and the layout therefore stay consistent.
    if (message == QXIB_CLOSE) {
        if (bar == HWNDICONBAR)
            SETICONBARSHOWN(1);
        else
            SHOWSELECTIONBAR(1);
        return 0;
    }
    // wp is the new position, and values above ICONBAR_FLOATING are ignored. For the main bar the
    // position is also stored in the current record, so a rebuilt bar keeps it.
    if (message == QXIB_DOCK && wp <= ICONBAR_FLOATING) {
        REPOSITIONICONBAR(bar, uint16_t(wp));
        if (bar == HWNDICONBAR)
            if (USERICONBAR* r = current_record()) r->position = int16_t(wp);
        note_places();
        RELAYOUTWINDOW(HWNDFRAME, nullptr);
    }
    return 0;
}

void set_icon_bar_screen_width(int width) {
    // 0 makes default_count use the system width again. The value only affects records made with
    // NIB_DEFAULTS afterwards.
    g.screen_width = width;
}

// Returns all module state to its start values. The handles and flags are only cleared here; no
// window is destroyed.
void reset_icon_bars() {
    g_program_disabled = 0;
    HWNDICONBAR = HWNDSELECTIONBAR = 0;
    ICONBARHIDDEN = SELECTIONBARHIDDEN = 1;
    std::memset(SELECTIONBUTTONS, 0, sizeof SELECTIONBUTTONS);
    g = State{};
}

// Keeps the item list sorted by ascending order. A new item whose order already exists replaces
// the old item. The record is marked changed so that SHOWCURRENTICONBAR rebuilds the bar.
uint16_t add_icon_item(USERICONBAR* record, uint16_t order, uint16_t command, const char* proc, const char* help,
                       uint16_t bitmap, uint16_t status) {
    if (!record || !record->items) return msg::kInternalError;
    auto* item = new (std::nothrow) USERICONITEM{};
    if (!item) return msg::kInsufficientMemory;
    item->order = order;
    item->command = command;
    item->bitmap = bitmap;
    item->status = status;
    item->proc = copy_text(proc);
    item->help = copy_text(help);
    // A string that was given but could not be copied counts as out of memory. The half-built item
    // is freed.
    if ((proc && !item->proc) || (help && !item->help)) {
        free_item(item);
        return msg::kInsufficientMemory;
    }
    USERICONLIST* list = record->items;
    USERICONITEM* at = list->first;
    while (at && at->order < order) at = at->next;
    if (at && at->order == order) {
        // The same order number: the new item takes its place.
        item->next = at->next;
        item->prev = at->prev;
        (at->prev ? at->prev->next : list->first) = item;
        (at->next ? at->next->prev : list->last) = item;
        // The old item is freed only after it has been unlinked. The count is unchanged because
        // one item replaced another.
        free_item(at);
    } else {
        item->next = at;
        item->prev = at ? at->prev : list->last;
        (item->prev ? item->prev->next : list->first) = item;
        (at ? at->prev : list->last) = item;
        // The count grows only on a real insertion.
        ++list->count;
    }
    record->changed = 1;
    return 0;
}

// ---- The object model's bars ----

USERICONBAR* new_object_icon_bar() {
    // Set 0 is replaced by set 1, so this never replaces the native record in set 0.
    const uint16_t n = CURRENTICONSET == 0 ? 1 : CURRENTICONSET;
    USERICONBAR* r = nullptr;
    // Any non-zero code from NEWICONBARRECORD gives a null result. The slot is then left
    // untouched.
    if (NEWICONBARRECORD(&r, 0, nullptr)) return nullptr;
    auto* old = static_cast<USERICONBAR*>(MENUBARSETS[n].iconbar);
    MENUBARSETS[n].iconbar = r;
    // A bar nobody else holds goes; one with an object lives on with it.
    if (old && !old->object) FREEICONBARRECORD(&old, 1);
    // The new record is shown only when its set is the current one.
    if (n == CURRENTICONSET) SHOWCURRENTICONBAR();
    return r;
}

void use_icon_bar(USERICONBAR* r) {
    if (!r) return;
    // Set 0 is swapped for set 1 here, so an object's bar is never placed in the native slot.
    if (CURRENTICONSET == 0) CURRENTICONSET = 1;
    const uint16_t other = CURRENTICONSET == 1 ? 2 : 1;
    // Only sets 1 and 2 are checked. Taking r out of the other one stops one record from sitting
    // in both.
    if (MENUBARSETS[other].iconbar == r) MENUBARSETS[other].iconbar = nullptr;
    auto* old = static_cast<USERICONBAR*>(MENUBARSETS[CURRENTICONSET].iconbar);
    MENUBARSETS[CURRENTICONSET].iconbar = r;
    // The previous record is freed unless it is r itself or belongs to an object.
    if (old && old != r && !old->object) FREEICONBARRECORD(&old, 1);
    r->changed = 1;
    // A record in set 2 is installed but not shown. For sets 0 and 1, UI_ICONWAIT is set and the
    // bar is rebuilt.
    if (CURRENTICONSET != 2) {
        UISTATEWORD |= UI_ICONWAIT;
        SHOWCURRENTICONBAR();
    }
    ENABLEMENUEVENTS();
}

// Handles three cases. A given r moves into set 0 from every slot, and the old native record is
// freed. A null r while UI_ICONWAIT is set moves set 1's record into set 0. Any other call returns
// without changes.
void make_native_icon_bar(USERICONBAR* r) {
    if (r && r != MENUBARSETS[0].iconbar) {
        for (MENUBARSET& set : MENUBARSETS)
            if (set.iconbar == r) set.iconbar = nullptr;
        auto* old = static_cast<USERICONBAR*>(MENUBARSETS[0].iconbar);
        MENUBARSETS[0].iconbar = r;
        if (old) FREEICONBARRECORD(&old, 1);
    } else if (!r && (UISTATEWORD & UI_ICONWAIT) && MENUBARSETS[1].iconbar) {
        auto* old = static_cast<USERICONBAR*>(MENUBARSETS[0].iconbar);
        MENUBARSETS[0].iconbar = MENUBARSETS[1].iconbar;
        MENUBARSETS[1].iconbar = nullptr;
        if (old) FREEICONBARRECORD(&old, 1);
    } else {
        return;
    }
    // Set 1 has just been merged into set 0, so it gives way to set 0. The record now current is
    // marked changed so the bar is rebuilt.
    if (CURRENTICONSET == 1) CURRENTICONSET = 0;
    if (auto* now = static_cast<USERICONBAR*>(MENUBARSETS[CURRENTICONSET].iconbar)) now->changed = 1;
    SHOWCURRENTICONBAR();
}

void free_object_icon_bar(USERICONBAR* r) {
    if (!r) return;
    // The check happens before freeing, because FREEICONBARRECORD nulls r and clears every slot
    // that held it.
    const bool current = r == MENUBARSETS[CURRENTICONSET].iconbar;
    FREEICONBARRECORD(&r, 1);
    // When the freed record was current, display falls back to set 0.
    if (current) {
        CURRENTICONSET = 0;
        if (auto* now = static_cast<USERICONBAR*>(MENUBARSETS[0].iconbar)) now->changed = 1;
        SHOWCURRENTICONBAR();
    }
}

// Links the new item before before, or at the end when before is null. It does not check orders,
// so the caller must keep the list sorted if that matters. out is cleared first so that every
// failure leaves it null.
uint16_t insert_icon_item(USERICONBAR* r, USERICONITEM* before, uint16_t order, USERICONITEM** out) {
    *out = nullptr;
    if (!r || !r->items) return msg::kInternalError;
    auto* item = new (std::nothrow) USERICONITEM{};
    if (!item) return msg::kInsufficientMemory;
    item->order = order;
    // -1 marks an item with no help context.
    item->help_context = -1;
    USERICONLIST* list = r->items;
    item->next = before;
    item->prev = before ? before->prev : list->last;
    (item->prev ? item->prev->next : list->first) = item;
    (before ? before->prev : list->last) = item;
    ++list->count;
    r->changed = 1;
    *out = item;
    return 0;
}

// item must belong to r's list, because only r's ends and count are updated. It is unlinked before
// it is freed.
void remove_icon_item(USERICONBAR* r, USERICONITEM* item) {
    if (!r || !r->items || !item) return;
    USERICONLIST* list = r->items;
    (item->prev ? item->prev->next : list->first) = item->next;
    (item->next ? item->next->prev : list->last) = item->prev;
    --list->count;
    free_item(item);
    r->changed = 1;
}

uint16_t set_icon_item_text(USERICONITEM* item, uint16_t which, const char* text) {
    // which 0 selects the procedure, 1 the help text, and any other value the picture.
    char** field = which == 0 ? &item->proc : which == 1 ? &item->help : &item->picture;
    char* copy = text ? copy_text(text) : nullptr;
    // The old text is released only after the copy succeeded, so a failed copy leaves the field
    // unchanged. A null text clears the field.
    if (text && !copy) return msg::kInsufficientMemory;
    delete[] *field;
    *field = copy;
    return 0;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// ---- Records ---------------------------------------------------------------------

uint16_t NEWICONBARRECORD(USERICONBAR** out, uint16_t flags, const char*) {
    // The third parameter is not used.
    if (!out) return qx::msg::kInternalError;
    *out = nullptr;
    // none_text is refreshed every time a record is made. An empty load keeps the previous text.
    std::string none = string_of(21023);
    if (!none.empty()) std::snprintf(g.none_text, sizeof g.none_text, "%s", none.c_str());
    auto* r = new (std::nothrow) USERICONBAR{};
    if (!r) return qx::msg::kInsufficientMemory;
    r->changed = 1;
    // A floating bar starts from this 0,0,1,1 rectangle until a real one is saved from the live
    // bar.
    r->float_rect = IBRECT{0, 0, 1, 1};
    // The language objects (IconBar, Icon, IconComboBox) are left at 0: the
    // bar works without them.
    if (!(flags & NIB_BARE)) {
        r->items = new (std::nothrow) USERICONLIST{};
        if (!r->items) {
            delete r;
            return qx::msg::kInsufficientMemory;
        }
        if (flags & NIB_DEFAULTS) {
            // On failure DEFAULTICONBARITEMS has already freed any items. Only the list and the
            // record remain to be deleted.
            if (uint16_t e = DEFAULTICONBARITEMS(r)) {
                delete r->items;
                delete r;
                return e;
            }
        }
    }
    *out = r;
    return 0;
}

// Adds the default buttons for the current screen width, then the two boxes. Each button uses its
// command's name as both procedure and help, and its command as both bitmap and status. A command
// whose name does not load is skipped.
uint16_t DEFAULTICONBARITEMS(USERICONBAR* record) {
    if (!record || !record->items) return qx::msg::kInternalError;
    const uint16_t count = default_count();
    for (uint16_t order = 3; order <= count; ++order) {
        const uint16_t command = kDefaultItems[order];
        if (!command) continue;
        const std::string name = command_name(command);
        if (name.empty()) continue;
        if (add_icon_item(record, order, command, name.c_str(), name.c_str(), command, command)) {
            FREEICONBARITEMS(record);
            return qx::msg::kInsufficientMemory;
        }
    }
    // The boxes are added after the buttons, at orders 2 and then 1. The sorted insert puts them
    // at the front of the list, so they come first.
    if (add_icon_item(record, 2, CMD_INDEXBOX, "Indexsel", nullptr, 0, CMD_INDEXBOX) ||
        add_icon_item(record, 1, CMD_FILEBOX, "Filesel", nullptr, 0, CMD_FILEBOX)) {
        FREEICONBARITEMS(record);
        return qx::msg::kInsufficientMemory;
    }
    return 0;
}

void FREEICONBARITEMS(USERICONBAR* record) {
    if (!record || !record->items) return;
    // The next pointer is saved before each item is freed.
    for (USERICONITEM* i = record->items->first; i;) {
        USERICONITEM* next = i->next;
        free_item(i);
        i = next;
    }
    *record->items = USERICONLIST{};
    record->changed = 1;
}

// Drops the live handles of the record and its items without touching any window. It is used when
// the bar window is already gone or belongs to another record.
void FORGETICONBAR(USERICONBAR* record) {
    if (!record) return;
    record->live = 0;
    for_each_icon_item(record, [](USERICONITEM& i) { i.live = 0; });
}

void FREEICONBARRECORD(USERICONBAR** slot, uint16_t destroy) {
    if (!slot || !*slot) return;
    USERICONBAR* r = *slot;
    // With set 2 current the live links are left as they are. Otherwise, when destroy is set and
    // the record owns the main bar, the window is destroyed through SHOWICONBARWINDOW, which also
    // clears HWNDICONBAR. In every other case the links are only forgotten.
    if (r->live && CURRENTICONSET != 2) {
        if (destroy && r->live == HWNDICONBAR)
            SHOWICONBARWINDOW(r, 0);
        else
            FORGETICONBAR(r);
    }
    FREEICONBARITEMS(r);
    delete r->items;
    if (r->object) qx::objects::destroy_object(&r->object);
    // Every set that still points at the record is cleared, so no slot keeps a dangling pointer.
    for (MENUBARSET& set : MENUBARSETS)
        if (set.iconbar == r) set.iconbar = nullptr;
    delete r;
    *slot = nullptr;
}

// Set 1 is left first so the native record is shown. Only then is set 1's record freed, including
// any object it holds.
void RESETUSERICONBAR(void) {
    if (CURRENTICONSET == 1) {
        CURRENTICONSET = 0;
        if (USERICONBAR* r = current_record()) r->changed = 1;
        SHOWCURRENTICONBAR();
    }
    auto* r = static_cast<USERICONBAR*>(MENUBARSETS[1].iconbar);
    FREEICONBARRECORD(&r, 1);
    MENUBARSETS[1].iconbar = nullptr;
}

uint16_t GETICONBARITEMINFO(USERICONBAR* record, uint16_t number, uint16_t* command, const char** proc,
                            const char** help, uint16_t* bitmap, uint16_t* status, uint8_t* state) {
    // number is the 1-based position in the list, not the order; values outside 1..35 give 0. For
    // example, with the boxes at orders 1 and 2, number 1 is the file box. Each output pointer may
    // be null, and the strings stay owned by the item.
    if (!record || !record->items || number < 1 || number > 35) return 0;
    USERICONITEM* i = record->items->first;
    for (uint16_t k = 1; i && k < number; ++k) i = i->next;
    if (!i) return 0;
    if (command) *command = i->command;
    if (proc) *proc = i->proc;
    if (help) *help = i->help;
    if (bitmap) *bitmap = i->bitmap;
    if (status) *status = i->status;
    if (state) *state = i->state;
    return 1;
}

uint16_t FINDICONBARCOMMAND(uint16_t number, char* name, uint32_t* object) {
    USERICONITEM* i = item_of_order(current_record(), number);
    if (name) name[0] = 0;
    // The object is reported even when the item has no procedure name. Only the return value shows
    // whether a name exists.
    if (object) *object = i ? i->object : 0;
    if (!i || !i->proc || !i->proc[0]) return 0;
    // Up to 16 characters plus the terminator are copied, so name must hold 17 bytes.
    if (name) std::snprintf(name, 17, "%s", i->proc);
    return 1;
}

// ---- The live main bar -----------------------------------------------------------------

uint16_t FORGETBARITEMS(uintptr_t bar) {
    USERICONBAR* r = current_record();
    // Fails when the current record is not the one built on this bar. SHOWICONBARWINDOW then
    // forgets its own record directly.
    if (!r || r->live != bar) return qx::msg::kInternalError;
    FORGETICONBAR(r);
    return 0;
}

// Builds one live item for each record item that has a procedure name or a picture. changed is
// cleared so SHOWCURRENTICONBAR does not rebuild the bar again right away.
void BUILDICONBARITEMS(uintptr_t bar) {
    USERICONBAR* r = current_record();
    if (!r || !bar) return;
    r->live = bar;
    r->changed = 0;
    const bool side = r->position == ICONBAR_LEFT || r->position == ICONBAR_RIGHT;
    const DWORD units = GetDialogBaseUnits();
    // The horizontal dialog base unit is used, or 8 when it reads as 0. With 8, the file box is
    // 112 wide and the index box 140.
    const int base = LOWORD(units) ? LOWORD(units) : 8;
    // Layout is held while the items are added and released once afterwards.
    HOLDICONBARLAYOUT(bar, 1);
    for_each_icon_item(r, [&](USERICONITEM& i) {
        if ((!i.proc || !i.proc[0]) && !i.picture) return;
        if (is_box(i)) {
            // File box 14 base units wide, index box 17.5.
            const int width = i.command == CMD_FILEBOX ? 14 * base : 35 * base / 2;
            i.live = ADDICONBARITEM(bar, i.proc, i.command, int16_t(i.order), "combobox",
                                    CBS_DROPDOWNLIST | WS_VSCROLL, 0, MAKELONG(150, WORD(width)), 0,
                                    reinterpret_cast<uintptr_t>(i.proc), i.status, i.command);
        } else {
            // As in button_chosen, the procedure name's id takes priority over the stored command.
            uint16_t command = i.proc ? PL_IDOFPROCITEM(i.proc) : 0;
            if (!command) command = i.command;
            const char* proc = i.proc ? i.proc : "";
            // A picture of the button strips by its id, else the one its
            // procedure name gives.
            const uintptr_t picture = i.picture              ? reinterpret_cast<uintptr_t>(i.picture)
                                      : i.bitmap >= 15000 ? uintptr_t(i.bitmap)
                                                          : reinterpret_cast<uintptr_t>(proc);
            // The help text is passed as the status only when the item has help text and a status
            // of 0. Otherwise the numeric status is passed.
            const uintptr_t status = i.help && i.help[0] && !i.status ? reinterpret_cast<uintptr_t>(i.help) : i.status;
            // Bars on the left or right side pass style 0, and all others pass 4.
            i.live = ADDICONBARITEM(bar, proc, command, int16_t(i.order), nullptr, side ? 0 : 4, 0,
                                    MAKELONG(kButtonHeight, kButtonWidth), picture,
                                    reinterpret_cast<uintptr_t>(proc), status, command);
        }
        show_state(i);
    });
    HOLDICONBARLAYOUT(bar, 0);
    // Each kind is applied separately, so the boxes are filled before the button states are set.
    // SHOWICONBARWINDOW reset the cache keys, so kinds 1 and 2 redo every command.
    for (uint16_t kind : {512, 1024, 1, 2, 2048, 4, 8, 16, 32, 64, 128, 4096, 8192}) UPDATEICONBAR(kind);
}

// With create set, it makes and fills a new main bar and returns 1, or returns 0 if creation
// fails. Without create, it saves a floating bar's rectangle, destroys the bar, drops the live
// links and returns 1.
uint16_t SHOWICONBARWINDOW(USERICONBAR* record, uint16_t create) {
    if (!record || !HWNDFRAME) return 0;
    if (create) {
        // The cache keys are reset so the next UPDATEICONBAR sets every command on the new bar
        // again.
        g.mode_key = g.write_key = g.view_key = -1;
        RECT r;
        if (record->position == ICONBAR_FLOATING)
            r = RECT{record->float_rect.left, record->float_rect.top, record->float_rect.right, record->float_rect.bottom};
        else
            frame_rect(&r);
        const uintptr_t bar = CREATEICONBAR(HWNDFRAME, 0, "Iconbar", uint16_t(record->position), &r, 0,
                                            ICONBARPROC, MAINHEAP);
        if (!bar) return 0;
        HWNDICONBAR = bar;
        BUILDICONBARITEMS(bar);
        // A floating bar gets its saved rectangle again once its items exist.
        if (record->position == ICONBAR_FLOATING) SETICONBARRECT(bar, &r);
        SHOWICONBAR(bar, 1);
        return 1;
    }
    // The record's own live bar is preferred. Otherwise the current main bar is taken down.
    const uintptr_t bar = record->live ? record->live : HWNDICONBAR;
    if (!bar) return 0;
    // The rectangle is saved only while the bar is still floating and the record also says
    // floating.
    if (GETICONBARPOSITION(bar) == uint16_t(record->position) && record->position == ICONBAR_FLOATING) {
        RECT r{};
        if (GETICONBARRECT(bar, &r))
            record->float_rect = IBRECT{int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom)};
    }
    DESTROYICONBAR(bar);
    // When the current record does not own this bar, the given record is forgotten directly
    // instead.
    if (FORGETBARITEMS(bar)) FORGETICONBAR(record);
    if (HWNDICONBAR == bar) HWNDICONBAR = 0;
    return 1;
}

void SHOWCURRENTICONBAR(void) {
    USERICONBAR* r = current_record();
    if (!r || ICONBARHIDDEN || !HWNDFRAME) return;
    // Nothing is done when the main bar already shows this record and the record is unchanged.
    if (HWNDICONBAR && r->live == HWNDICONBAR && !r->changed) return;
    if (HWNDICONBAR) {
        // The record that owns the live bar is found so its window goes through SHOWICONBARWINDOW.
        // A bar that no record owns is destroyed directly.
        USERICONBAR* owner = nullptr;
        for (MENUBARSET& set : MENUBARSETS)
            if (set.iconbar && static_cast<USERICONBAR*>(set.iconbar)->live == HWNDICONBAR)
                owner = static_cast<USERICONBAR*>(set.iconbar);
        if (owner) {
            SHOWICONBARWINDOW(owner, 0);
        } else {
            DESTROYICONBAR(HWNDICONBAR);
            HWNDICONBAR = 0;
        }
    }
    // A bar that cannot be made leaves the icon bar hidden, so that showing
    // it can be asked again.
    if (!SHOWICONBARWINDOW(r, 1)) ICONBARHIDDEN = 1;
    note_places();
    REPOSITIONICONBARS(HWNDFRAME);
    RELAYOUTWINDOW(HWNDFRAME, nullptr);
}

// kind 1 hides the bar, and any other kind shows it. kind 2 skips the final relayout. It returns 0
// when the bar is already in the requested state.
uint16_t SETICONBARSHOWN(uint16_t kind) {
    const bool hide = kind == 1;
    if (hide == bool(ICONBARHIDDEN)) return 0;
    USERICONBAR* r = current_record();
    if (hide) {
        // A bar owned by the current record is taken down through SHOWICONBARWINDOW so the record
        // keeps its floating rectangle.
        if (r && r->live == HWNDICONBAR)
            SHOWICONBARWINDOW(r, 0);
        else if (HWNDICONBAR)
            DESTROYICONBAR(HWNDICONBAR);
        HWNDICONBAR = 0;
    } else if (r && !SHOWICONBARWINDOW(r, 1)) {
        report_cannot_create();
        return qx::msg::kCantCreateChildWindow;
    }
    // The hidden flag follows the handle, so a show without a current record leaves the bar
    // hidden.
    ICONBARHIDDEN = HWNDICONBAR ? 0 : 1;
    note_places();
    if (HWNDFRAME) REPOSITIONICONBARS(HWNDFRAME);
    UPDATEICONBAR(64);
    if (kind != 2 && HWNDFRAME) RELAYOUTWINDOW(HWNDFRAME, nullptr);
    return 0;
}

void ENABLEBARCOMMAND(uint16_t command, uint16_t on) {
    // The live item is changed only when its enabled state differs from the requested one.
    if (HWNDICONBAR)
        if (uintptr_t item = FINDICONBARITEM(HWNDICONBAR, nullptr, command))
            if (bool(ISICONBARITEMENABLED(item)) != bool(on)) ENABLEICONBARITEM(item, on);
    // The record item's UIS_DISABLED flag is updated in every case, so a rebuilt bar starts from
    // the same state.
    if (USERICONITEM* i = item_of_command(current_record(), command))
        i->state = uint8_t(on ? i->state & ~UIS_DISABLED : i->state | UIS_DISABLED);
}

// kinds is a bit mask in which each bit refreshes one group of commands or one pressed state.
// Nothing happens without a main bar.
void UPDATEICONBAR(uint16_t kinds) {
    if (!HWNDICONBAR) return;
    FILEOBJECT* file = current_file();
    const bool running = program_runs();
    if (kinds & 1) {
        // A missing file is keyed as 0x10000, which no 16-bit share word can equal. Switching
        // between no file and a file with share 0 therefore still refreshes the group.
        const int32_t mode = file ? int32_t(file->share) : 0x10000;
        const uint16_t m = file ? file->share : 0;
        if (mode != g.mode_key) {
            g.mode_key = mode;
            static constexpr uint16_t kWithFile[] = {qx::cmd::kFileCloseFile,
                                                     qx::cmd::kFileCloseAll,
                                                     qx::cmd::kEditCopy,
                                                     qx::cmd::kEditCopyLink,
                                                     qx::cmd::kViewTable,
                                                     qx::cmd::kViewPage,
                                                     qx::cmd::kViewRecord,
                                                     qx::cmd::kViewFieldSelection,
                                                     qx::cmd::kViewNextExternal,
                                                     qx::cmd::kViewPreviousExternal,
                                                     qx::cmd::kFileExport,
                                                     qx::cmd::kDataMailMerge,
                                                     qx::cmd::kUtilitiesStatusFile,
                                                     qx::cmd::kUtilitiesCreateTemplate,
                                                     qx::cmd::kSelectFirst,
                                                     qx::cmd::kSelectRewind,
                                                     qx::cmd::kSelectPrevious,
                                                     qx::cmd::kSelectCurrent,
                                                     qx::cmd::kSelectNext,
                                                     qx::cmd::kSelectFastForward,
                                                     qx::cmd::kSelectLast,
                                                     qx::cmd::kSelectFilter,
                                                     qx::cmd::kSelectKey,
                                                     qx::cmd::kSelectShow};
            for (uint16_t c : kWithFile) ENABLEBARCOMMAND(c, file ? 1 : 0);
            // Share bit 1 gates the record-editing commands, bit 8 the removing ones, and bit 0x10
            // additionally blocks reorganize and remove. For example, share 0x09 gives open and
            // deny both true.
            const bool open = file && (m & 1), deny = file && (m & 8), dbase = m & 0x10;
            for (uint16_t c : {qx::cmd::kDataChangeRecord, qx::cmd::kDataAddRecord, qx::cmd::kDataSaveRecord,
                               qx::cmd::kDataDuplicateRecord, qx::cmd::kDataSplit})
                ENABLEBARCOMMAND(c, open);
            ENABLEBARCOMMAND(qx::cmd::kUtilitiesReorganize, open && !dbase);
            for (uint16_t c : {qx::cmd::kFileSaveFileDefinitions, qx::cmd::kEditCut, qx::cmd::kEditDelete,
                               qx::cmd::kDataRemoveCurrentRecord, qx::cmd::kDataRemoveGroup,
                               qx::cmd::kDataRemoveAllRecords})
                ENABLEBARCOMMAND(c, deny);
            ENABLEBARCOMMAND(qx::cmd::kFileRemove, deny && !dbase);
            // Enabled only when the view word has bit 0x100 set and bit 0x08 clear.
            ENABLEBARCOMMAND(qx::cmd::kEditChangeLayout,
                             file && CURWINDOW && (CURWINDOW->view & 0x108) == 0x100);
        }
        const int32_t can_write = file && (m & 1) ? 1 : 0;
        if (can_write != g.write_key) {
            g.write_key = can_write;
            ENABLEBARCOMMAND(qx::cmd::kFileOpenIndex, uint16_t(can_write));
            ENABLEBARCOMMAND(qx::cmd::kSelectKey, uint16_t(can_write));
        }
        // These three commands also depend on whether a program runs, so they are refreshed on
        // every call rather than only when the cached key changes.
        ENABLEBARCOMMAND(qx::cmd::kFileNewFile, (m & 1) && !running);
        ENABLEBARCOMMAND(qx::cmd::kFileModifyFile, (m & 8) && !running);
        // Indexes need all four low share bits. Share 0x09 leaves it off.
        ENABLEBARCOMMAND(qx::cmd::kFileIndexes, file && (m & 0x0F) == 0x0F);
    }
    if (kinds & 2) {
        const bool form = CURWINDOW && CURWINDOW->form;
        for (uint16_t c : {qx::cmd::kFormNextPage, qx::cmd::kFormPreviousPage, qx::cmd::kFileCloseForm,
                           qx::cmd::kViewForm, qx::cmd::kUtilitiesStatusForm})
            ENABLEBARCOMMAND(c, form);
        ENABLEBARCOMMAND(qx::cmd::kFileSaveForm, form && !(EDITION & 4));
        ENABLEBARCOMMAND(qx::cmd::kFileModifyForm, form && !running && !MENUSTATE.form_locked);
        ENABLEBARCOMMAND(qx::cmd::kFileSaveReport, MENUSTATE.report_open && !(EDITION & 4));
        ENABLEBARCOMMAND(qx::cmd::kFileModifyReport,
                         MENUSTATE.report_open && !MENUSTATE.report_locked && !running);
        for (uint16_t c : {qx::cmd::kFileNewReport, qx::cmd::kFileNewBlankReport, qx::cmd::kFileOpenReport})
            ENABLEBARCOMMAND(c, !running && !MENUSTATE.report_designing);
        const int32_t view = CURWINDOW ? int32_t(CURWINDOW->view) : 0;
        // The layout command and the view group are redone only when the view word changed since
        // the last call.
        if (view != g.view_key) {
            g.view_key = view;
            ENABLEBARCOMMAND(qx::cmd::kEditChangeLayout, file && (view & 0x108) == 0x100);
            const uint16_t chosen = view_command(uint16_t(view));
            SELECTICONFROMGROUP(HWNDICONBAR, qx::cmd::kViewTable, qx::cmd::kViewForm, chosen);
            // Each command numbered from kViewTable to kViewForm gets the same pressed flag in the
            // record that the group selection gave it on the bar.
            for (uint16_t c = qx::cmd::kViewTable; c <= qx::cmd::kViewForm; ++c)
                if (USERICONITEM* i = item_of_command(current_record(), c))
                    i->state = uint8_t(c == chosen ? i->state | UIS_PRESSED : i->state & ~UIS_PRESSED);
        }
    }
    if (kinds & 4) press_command(qx::cmd::kViewFieldSelection, MENUSTATE.field_selection);
    if (kinds & 8) press_command(qx::cmd::kViewAutoUpdate, MENUSTATE.auto_update);
    if (kinds & 16) press_command(qx::cmd::kOptionsPaging, MENUSTATE.paging);
    if (kinds & 32) press_command(qx::cmd::kOptionsSelectionBarHide, HWNDSELECTIONBAR != 0);
    if (kinds & 64) press_command(qx::cmd::kOptionsIconBarHide, HWNDICONBAR != 0);
    if (kinds & 128) press_command(qx::cmd::kOptionsStatusBar, HWNDSTATUSBAR != nullptr);
    if (kinds & 512) refill(CMD_FILEBOX);
    if (kinds & 1024) refill(CMD_INDEXBOX);
    if (kinds & 2048) ENABLEBARCOMMAND(qx::cmd::kFileOpenDBASEFile, (LIBRARYFLAGS & LIBF_DBASE) ? 1 : 0);
    if (kinds & 4096) ENABLEBARCOMMAND(qx::cmd::kControlBreak, can_stop());
    if (kinds & 8192) ENABLEBARCOMMAND(qx::cmd::kDataQueryByExample, (LIBRARYFLAGS & LIBF_QBE) ? 1 : 0);
}

// Only buttons 1, 4, 8, 11 and 12 have a counterpart on the main bar, and all others return at
// once. Buttons 4 and 8 mirror their base command even while showing their table-layout form.
void MIRRORSELECTIONBUTTON(uint16_t n) {
    uint16_t command = 0;
    switch (n) {
        case 1: case 4: case 8: case 11: case 12: command = kSelection[n].command; break;
        default: return;
    }
    const bool pressed = SELECTIONBUTTONS[n] & SBS_PRESSED;
    if (HWNDICONBAR)
        if (uintptr_t item = FINDICONBARITEM(HWNDICONBAR, nullptr, command)) SELECTICONBARITEM(item, pressed);
    if (USERICONITEM* i = item_of_command(current_record(), command))
        i->state = uint8_t(pressed ? i->state | UIS_PRESSED : i->state & ~UIS_PRESSED);
}

// kind 1 adds the name and selects it, 2 deletes it, and 4 selects it. Other kinds do nothing. The
// name is converted to ANSI first, like every entry of the box.
void SETFILEBOX(const char* name, uint16_t kind) {
    if (!HWNDICONBAR || !name) return;
    uintptr_t box = FINDICONBARITEM(HWNDICONBAR, nullptr, CMD_FILEBOX);
    if (!box) return;
    const std::string ansi = to_ansi(name);
    const LPARAM text = reinterpret_cast<LPARAM>(ansi.c_str());
    switch (kind) {
        case 1:
            SENDICONBARMESSAGE(HWNDICONBAR, box, 0, QXIB_ADDSTRING, text);
            SENDICONBARMESSAGE(HWNDICONBAR, box, 0, QXIB_SELECTSTRING, text);
            break;
        case 2: SENDICONBARMESSAGE(HWNDICONBAR, box, 0, QXIB_DELETESTRING, text); break;
        case 4: SENDICONBARMESSAGE(HWNDICONBAR, box, 0, QXIB_SELECTSTRING, text); break;
        default: break;
    }
}

// Closes any dropped-down list of both boxes. Without a main bar it does nothing.
void CLOSEBARLISTS(void) {
    if (!HWNDICONBAR) return;
    SENDICONBARMESSAGE(HWNDICONBAR, 0, CMD_FILEBOX, QXIB_CLOSEUP, 0);
    SENDICONBARMESSAGE(HWNDICONBAR, 0, CMD_INDEXBOX, QXIB_CLOSEUP, 0);
}

LRESULT ICONBARPROC(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case QXIB_CHOSEN: {
            // The focus target is taken before the choice is handled, because handling can change
            // the current window.
            HWND back = refocus_window();
            const uint16_t command = LOWORD(wp);
            if (lp && command == 0) {
                // A click in help mode.
                SendMessage(HWNDFRAME, QXM_HELPREQUEST, 0, 0);
                return 0;
            }
            if (command == CMD_FILEBOX || command == CMD_INDEXBOX) {
                // A box notification acts only on a selection change. Other notifications return
                // without touching the focus.
                if (HIWORD(wp) != CBN_SELCHANGE) return 0;
                if (command == CMD_FILEBOX)
                    file_chosen();
                else
                    index_chosen();
            } else {
                // For a button, lp carries the item's order.
                button_chosen(uint16_t(lp));
            }
            // IsWindow guards against the window having been closed while the choice was handled.
            if (back && IsWindow(back)) SetFocus(back);
            return 0;
        }
        case QXIB_STATUS:
            // Status text is passed on only while the bars are free.
            if (!bars_busy() && HWNDFRAME) SendMessage(HWNDFRAME, QXM_STATUSTEXT, wp, lp);
            return 0;
        case QXIB_HELP:
            if (HWNDFRAME) SendMessage(HWNDFRAME, QXM_HELPREQUEST, 0, lp);
            return 0;
        case QXIB_FILLLIST:
            // The window argument itself is filled as the box, according to the command in wp.
            if (wp == CMD_FILEBOX)
                fill_file_box(window);
            else if (wp == CMD_INDEXBOX)
                fill_index_box(window);
            return 0;
        default: break;
    }
    return 0;
}

void ENABLECOPYICONCB(uint16_t enable) {
    ENABLEBARCOMMAND(qx::cmd::kEditCopy, enable);
}

// ---- The selection bar ------------------------------------------------------------------

uint16_t SHOWSELECTIONBAR(uint16_t kind) {
    // kind 1 hides the bar, and any other kind shows it. kind 2 skips the final relayout. The bar
    // is always created at the bottom, with REMOTEWNDPROC handling its notifications.
    const bool hide = kind == 1;
    if (hide == (HWNDSELECTIONBAR == 0)) return 0;
    if (!HWNDFRAME) return 0;
    if (hide) {
        DESTROYICONBAR(HWNDSELECTIONBAR);
        HWNDSELECTIONBAR = 0;
    } else {
        RECT r;
        frame_rect(&r);
        const uintptr_t bar = CREATEICONBAR(HWNDFRAME, 0, "Selection", ICONBAR_BOTTOM, &r, 0, REMOTEWNDPROC,
                                            MAINHEAP);
        if (!bar) {
            report_cannot_create();
            return qx::msg::kCantCreateChildWindow;
        }
        HWNDSELECTIONBAR = bar;
        // The buttons take their pressed and enabled states from SELECTIONBUTTONS, which outlive
        // the bar.
        ADDSELECTIONBUTTONS();
        SHOWICONBAR(bar, 1);
    }
    SELECTIONBARHIDDEN = HWNDSELECTIONBAR ? 0 : 1;
    note_places();
    REPOSITIONICONBARS(HWNDFRAME);
    UPDATEICONBAR(32);
    if (kind != 2) RELAYOUTWINDOW(HWNDFRAME, nullptr);
    return 0;
}

void ADDSELECTIONBUTTONS(void) {
    if (!HWNDSELECTIONBAR) return;
    // Each button gets its number n as its command, which is why selection_item and REMOTEWNDPROC
    // work with n.
    for (uint16_t n = 1; n <= 14; ++n) {
        uint16_t bitmap = kSelection[n].bitmap, status = kSelection[n].command;
        std::string proc = command_name(kSelection[n].command);
        if (n == 4 || n == 8) rewind_form(n, &bitmap, &status, &proc);
        const uintptr_t item = ADDICONBARITEM(HWNDSELECTIONBAR, proc.c_str(), n, int16_t(kSelection[n].order), nullptr,
                                              4, 0, MAKELONG(kButtonHeight, kButtonWidth), bitmap,
                                              reinterpret_cast<uintptr_t>(proc.c_str()), status, status);
        if (!item) continue;
        // Buttons 5 and 7, previous and next, are set to repeat while held.
        if (n == 5 || n == 7) SENDICONBARMESSAGE(HWNDSELECTIONBAR, item, 0, QXIB_SETREPEAT, 0);
        // An absent or disabled button is added disabled.
        ENABLEICONBARITEM(item, (SELECTIONBUTTONS[n] & (SBS_DISABLED | SBS_ABSENT)) ? 0 : 1);
        SELECTICONBARITEM(item, (SELECTIONBUTTONS[n] & SBS_PRESSED) ? 1 : 0);
    }
}

LRESULT REMOTEWNDPROC(HWND, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case QXIB_CHOSEN:
            if (LOWORD(wp) == 0 && lp) {
                SendMessage(HWNDFRAME, QXM_HELPREQUEST, 0, 0);
                return 0;
            }
            // The button number is posted as the key command for the frame to handle later.
            PostMessage(HWNDFRAME, QXM_KEYCOMMAND, LOWORD(wp), 0);
            return 0;
        case QXIB_STATUS:
            if (HWNDFRAME) SendMessage(HWNDFRAME, QXM_STATUSTEXT, wp, lp);
            return 0;
        case QXIB_HELP:
            if (HWNDFRAME) SendMessage(HWNDFRAME, QXM_HELPREQUEST, 0, lp);
            return 0;
        default: break;
    }
    return 0;
}

void PRESSSELECTIONBUTTON(uint16_t n) {
    if (n < 1 || n > 14) return;
    // The flag is kept even when no bar exists, and the main bar's counterpart is mirrored.
    SELECTIONBUTTONS[n] |= SBS_PRESSED;
    if (uintptr_t item = selection_item(n)) SELECTICONBARITEM(item, 1);
    MIRRORSELECTIONBUTTON(n);
}

void RELEASESELECTIONBUTTON(uint16_t n) {
    if (n < 1 || n > 14) return;
    SELECTIONBUTTONS[n] &= uint8_t(~SBS_PRESSED);
    if (uintptr_t item = selection_item(n)) SELECTICONBARITEM(item, 0);
    MIRRORSELECTIONBUTTON(n);
}

void ENABLESELECTIONBUTTON(uint16_t n) {
    if (n < 1 || n > 14) return;
    SELECTIONBUTTONS[n] &= uint8_t(~SBS_DISABLED);
    // The flag is cleared, but an absent button stays disabled on the bar.
    if (!(SELECTIONBUTTONS[n] & SBS_ABSENT))
        if (uintptr_t item = selection_item(n)) ENABLEICONBARITEM(item, 1);
}

void DISABLESELECTIONBUTTON(uint16_t n) {
    if (n < 1 || n > 14) return;
    SELECTIONBUTTONS[n] |= SBS_DISABLED;
    if (uintptr_t item = selection_item(n)) ENABLEICONBARITEM(item, 0);
}

void ENABLESELECTIONBUTTONS(uint16_t mask, uint16_t mode) {
    for (uint16_t n = 1; n <= 14; ++n) {
        // Bit n of mask selects button n, and bit 0 is ignored. For example, mask 0x0006 updates
        // buttons 1 and 2.
        if (!(mask & (1u << n))) continue;
        if (selection_enabled(n, mode))
            ENABLESELECTIONBUTTON(n);
        else
            DISABLESELECTIONBUTTON(n);
    }
}

void SETREWINDBUTTONS(uint16_t n) {
    if (n != 4 && n != 8) return;
    // The form is stored even without a bar, so ADDSELECTIONBUTTONS picks it up when the bar is
    // made.
    g.screen_form[n == 8 ? 1 : 0] = table_layout();
    uintptr_t item = selection_item(n);
    if (!item) return;
    uint16_t bitmap = 0, status = 0;
    std::string proc;
    rewind_form(n, &bitmap, &status, &proc);
    SETICONBARITEMBITMAP(HWNDSELECTIONBAR, item, 0, bitmap);
    SETICONBARITEMSTATUS(HWNDSELECTIONBAR, item, 0, status);
    // The help is set to the same id as the status.
    SETICONBARITEMHELP(HWNDSELECTIONBAR, item, 0, status);
    SETICONBARITEMPROC(HWNDSELECTIONBAR, item, 0, reinterpret_cast<uintptr_t>(proc.c_str()));
}

// The argument is ignored, and both rewind buttons are refreshed.
void SWITCHREWINDBUTTONS(uint16_t) {
    SETREWINDBUTTONS(4);
    SETREWINDBUTTONS(8);
}

void UPDATEFILTERBUTTON(void) {
    if (MENUSTATE.filter)
        PRESSSELECTIONBUTTON(11);
    else
        RELEASESELECTIONBUTTON(11);
}

void UPDATESTOPBUTTON(void) {
    if (can_stop())
        ENABLESELECTIONBUTTON(2);
    else
        DISABLESELECTIONBUTTON(2);
    // The main bar's break command is refreshed too, so both bars agree.
    UPDATEICONBAR(4096);
}

void RELEASEICONBUTTONS(void) {
    // Only the boxes' lists are closed here.
    CLOSEBARLISTS();
}

}  // extern "C"
