// The built-in command dispatcher: a table of command ids and handlers.
#include "shell/commands.h"

#include <algorithm>
#include <iterator>

#include "formview/views.h"
#include "interp/events.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "shell/context.h"
#include "shell/bars.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/optdlg.h"
#include "shell/prefs.h"
#include "qx/appstate.h"

using namespace qxplat;

extern "C" {
uint16_t CURCOMMAND = 0;
}

namespace qx::shell {

namespace {

void page_setup() {
    PAGESETUPDIALOG();
}

void set_system() {
    if (SYSTEMOPTIONSDIALOG() == 1) WRITESYSTEMSETTINGS();
}

void set_display() {
    if (DISPLAYOPTIONSDIALOG() == 1) WRITEDISPLAYSETTINGS();
}

void set_messages() {
    MESSAGESDIALOG();
}

void function_keys() {
    FUNCTIONKEYSDIALOG();
}

void set_icon_bar() {
    SETICONBARSHOWN(ICONBARHIDDEN ? 0 : 1);
    WRITESETTING(PK_ICONBAR);
}

void set_status_bar() {
    SHOWSTATUSBAR(STATUSBARHIDDEN ? 0 : 1);
    WRITESETTING(PK_PANEL);
}

void selection_bar() {
    SHOWSELECTIONBAR(SELECTIONBARHIDDEN ? 0 : 1);
    WRITESETTING(PK_PANEL);
}

// The docking commands: floating, top, left, right, bottom in command order.
constexpr uint16_t kDockPlaces[] = {ICONBAR_FLOATING, ICONBAR_TOP, ICONBAR_LEFT, ICONBAR_RIGHT, ICONBAR_BOTTOM};

void move_icon_bar() {
    if (!HWNDICONBAR) return;
    bar_request(QXIB_DOCK, kDockPlaces[CURCOMMAND - 5110], LPARAM(HWNDICONBAR));
    UPDATEICONBAR(512);
    UPDATEICONBAR(1024);
}

void move_selection_bar() {
    if (!HWNDSELECTIONBAR) return;
    bar_request(QXIB_DOCK, kDockPlaces[CURCOMMAND - 5118], LPARAM(HWNDSELECTIONBAR));
}

// ChangeLayout: the layout of the current window's view edited with the
// keys, painted or on the text grid.
void change_layout() {
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w || !w->current_file) return;
    if (!qx::formview::view_call(VIEW_CLICK, w, view_click_argument(0, 0, VCK_LAYOUT)))
        qx::formview::view_call(VIEW_DRAG_FIELD, w, view_click_argument(0, 0, 2));
}

struct Command {
    uint16_t id;
    void (*run)();
};
// By id.
constexpr Command kCommands[] = {
    {5031, page_setup},   // PageSetup
    {5048, change_layout},  // ChangeLayout
    {5109, set_icon_bar},         // SetIconBar
    {5110, move_icon_bar},        // MoveIconFloat
    {5111, move_icon_bar},        // MoveIconTop
    {5112, move_icon_bar},        // MoveIconLeft
    {5113, move_icon_bar},        // MoveIconRight
    {5114, move_icon_bar},        // MoveIconBottom
    {5115, set_status_bar},       // SetStatusBar
    {5117, selection_bar},        // SelectionBar
    {5118, move_selection_bar},   // MoveSelFloat
    {5119, move_selection_bar},   // MoveSelTop
    {5120, move_selection_bar},   // MoveSelLeft
    {5121, move_selection_bar},   // MoveSelRight
    {5122, move_selection_bar},   // MoveSelBottom
    {5124, set_system},   // SetSystem
    {5125, set_display},  // SetDisplay
    {5126, set_messages}, // SetMessages
    {5137, function_keys} // FunctionKeys
};

const Command* find_command(uint16_t id) {
    const Command* c = std::lower_bound(std::begin(kCommands), std::end(kCommands), id,
                                        [](const Command& a, uint16_t b) { return a.id < b; });
    return c != std::end(kCommands) && c->id == id ? c : nullptr;
}

}  // namespace

uint16_t run_menu_command(uint16_t id) {
    if (!find_command(id)) return qx::interp::MENU_COMMAND_NONE;
    return DOMENUCOMMAND(HWNDFRAME, id, 0);
}

bool has_menu_command(uint16_t id) {
    return find_command(id) != nullptr;
}

}  // namespace qx::shell

extern "C" {

uint16_t DOMENUCOMMAND(HWND, uint16_t id, int32_t) {
    const qx::shell::Command* command = qx::shell::find_command(id);
    if (!command) RAISEERROR(17);
    // Statement routines a command calls read a chosen name at the program
    // pointer as a quoted literal.
    static char name_text[2] = {'"', 0};
    const char* saved = qx::interp::g_run.pointer;
    qx::interp::g_run.pointer = name_text;
    CURCOMMAND = id;
    if (ACTIVEWINDOW && CURWINDOW != ACTIVEWINDOW) ACTIVATEWINDOWCONTEXT(ACTIVEWINDOW);
    const bool enabled = ENABLEMENUEVENTS() != 0;
    command->run();
    if (enabled) DISABLEMENUEVENTS();
    qx::interp::g_run.pointer = saved;
    return 0;
}

}  // extern "C"
