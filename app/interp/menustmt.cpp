// The MENU, ICON and MOUSE statements: the program's own menu bar and icon
// bar (kept by the shell) and the variables that receive menu choices, icon
// clicks and mouse clicks.
#include "interp/menustmt.h"

#include <cctype>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/shellport.h"
#include "interp/statements.h"
#include "interp/variables.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"

namespace qx::interp {

bool g_bound_variables = false;

namespace {

// A bound variable and its element (0: the scalar).
struct Binding {
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
};

Binding g_menu_var, g_item_var, g_icon_var, g_button_var, g_x_var, g_y_var;

// Kept in step with the bindings above by every statement that changes one.
void note_bindings() {
    g_bound_variables = g_menu_var.variable || g_item_var.variable || g_icon_var.variable ||
                        g_button_var.variable || g_x_var.variable || g_y_var.variable;
}

MenuChoice g_menu_choice{};
uint16_t g_mouse_mode = 0;

constexpr uint8_t kMenuMark = VAR_ICONITEM;  // MENU ON and ICON ON
constexpr uint8_t kMouseMark = VAR_MOUSE;

// A numeric variable at the program pointer, marked; MENU ON and ICON ON
// make it an integer 0. A text variable or a field: 27.
Binding bind_variable(uint8_t mark, bool make_integer) {
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    const bool numeric = PARSEVARREF(&field, &variable, &element) != 0;
    if (!variable || !numeric) RAISEERROR(qx::msg::kInvalidNumericParameter);
    variable->flags |= mark;
    if (make_integer) {
        DMLVALUE zero{};
        zero.type = DML_INTEGER;
        STOREVAR(variable, &zero, element);
    }
    return Binding{variable, element};
}

// Stores a number into a bound variable; an error of the store is dropped
// (the message loop that delivers it has nothing to raise it to).
void store(const Binding& b, int16_t value) {
    if (!b.variable) return;
    DMLVALUE v{};
    v.type = DML_INTEGER;
    v.v.i16 = value;
    catch_errors(TRAP_CALLBACK, [&] { STOREVAR(b.variable, &v, b.element); });
}

void check(uint16_t error) {
    if (error) RAISEERROR(error);
}

// MENU m [,] i [; i ...] [,] state [, text [, name [, text2 [, n]]]]
void define_menu_item() {
    const int16_t menu = EVALREQINT(20);
    if (menu == 0) RAISEERROR(qx::msg::kInvalidNumericParameter);
    TESTCOMMA();
    uint16_t path[13] = {};
    uint16_t count = 1;
    path[1] = uint16_t(menu);
    path[++count] = uint16_t(EVALREQINT(20));
    while (*g_run.pointer == ';') {
        ++g_run.pointer;
        if (count == 12) RAISEERROR(qx::msg::kInvalidParameter);
        path[++count] = uint16_t(EVALREQINT(20));
    }
    TESTCOMMA();
    const auto state = uint16_t(EVALREQINT(3));
    std::string text, name, text2;
    if (TESTCOMMA()) {
        EVALSTRARG(80);
        text = g_text_buffer;
        if (TESTCOMMA()) {
            EVALSTRARG(15);
            name = g_text_buffer;
            if (TESTCOMMA()) {
                EVALSTRARG(80);
                text2 = g_text_buffer;
                // The number is the item's own and has no role in the bar.
                if (TESTCOMMA()) EVALLONGARG(2147483647u);
            }
        }
    }
    // Item 0 alone names the menu itself.
    if (count == 2 && path[2] == 0) count = 1;
    for (uint16_t i = 2; i <= count; ++i)
        if (path[i] == 0) RAISEERROR(qx::msg::kInvalidParameter);
    path[0] = count;
    check(shell().program_menu_item(path, state, text.c_str(), name.c_str(), text2.c_str()));
}

// The picture text of an ICON button: a library, program or bitmap file
// named first becomes a full path; the rest follows unchanged.
std::string icon_picture(const char* text) {
    std::string t = text;
    const size_t blank = t.find(' ');
    std::string file = t.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : t.substr(blank);
    if (file.size() >= 5) {
        std::string ext = file.substr(file.size() - 4);
        for (char& c : ext) c = char(std::toupper(uint8_t(c)));
        if (ext == ".DLL" || ext == ".EXE" || ext == ".BMP") {
            char full[260] = {};
            std::strncpy(full, file.c_str(), sizeof full - 1);
            MAKEFULLPATH(full, 1);
            file = full;
        }
    }
    return file + rest;
}

// ICON n, FILE | INDEX | picture [, procedure [, state [, help [, number]]]]
void define_icon_button() {
    const int16_t n = EVALNUMARG(36);
    if (n == 0 || !TESTCOMMA()) RAISEERROR(qx::msg::kInvalidParameter);
    uint16_t box = 0;
    std::string picture, proc, help;
    uint16_t state = 0;  // given 1: enabled
    uint16_t number = 0;
    if (TESTKEYWORD(TK_FILE)) box = 1;
    else if (TESTKEYWORD(TK_INDEX)) box = 2;
    else {
        if (ATSTMTEND()) RAISEERROR(qx::msg::kInvalidParameter);
        EVALSTRARG(255);
        if (!g_text_buffer[0]) RAISEERROR(qx::msg::kInvalidParameter);
        picture = icon_picture(g_text_buffer);
    }
    if (TESTCOMMA()) {
        EVALSTRARG(255);
        proc = g_text_buffer;
        if (TESTCOMMA()) {
            // States 0 and 1 are exchanged: the program's 0 is grey.
            const auto given = uint16_t(EVALREQINT(2));
            state = given == 0 ? 1 : given == 1 ? 0 : given;
            if (TESTCOMMA()) {
                EVALSTRARG(255);
                help = g_text_buffer;
                if (TESTCOMMA()) {
                    const int32_t value = EVALLONGARG(2147483647u);
                    if (value <= 0xFFFF) number = uint16_t(value);
                }
            }
        }
    }
    const uint16_t e = shell().program_icon_button(uint16_t(n), box, picture.c_str(), proc.c_str(), state,
                                                    help.c_str(), number);
    if (e && !picture.empty()) RAISEERRORTEXT(picture.c_str(), e);
    check(e);
}

}  // namespace

void deliver_menu_choice(uint16_t menu, uint16_t item) {
    g_menu_choice = MenuChoice{menu, item};
    store(g_menu_var, int16_t(menu));
    store(g_item_var, int16_t(item));
    UISTATEWORD &= uint16_t(~UI_MENUWAIT);
    if (g_run.program_running) shell().wait_cursor();
}

MenuChoice delivered_menu_choice() { return g_menu_choice; }

void deliver_icon_click(uint16_t command) { store(g_icon_var, int16_t(command)); }

void deliver_mouse_click(int16_t button, int16_t x, int16_t y) {
    if (button >= 0) {
        store(g_button_var, button);
        if (button == 3) UISTATEWORD |= UI_DRAGGED;
        else UISTATEWORD &= uint16_t(~UI_DRAGGED);
    }
    store(g_x_var, x);
    store(g_y_var, y);
}

uint16_t mouse_mode() { return g_mouse_mode; }

void forget_bound_variable(VARRECORD* variable) {
    if (variable) variable->flags &= uint8_t(~(kMenuMark | kMouseMark));
    // Most variables freed were never bound: six compares and done.
    if (g_menu_var.variable != variable && g_item_var.variable != variable && g_icon_var.variable != variable &&
        g_button_var.variable != variable && g_x_var.variable != variable && g_y_var.variable != variable)
        return;
    for (Binding* b : {&g_menu_var, &g_item_var, &g_icon_var, &g_button_var, &g_x_var, &g_y_var})
        if (b->variable == variable) *b = Binding{};
    note_bindings();
}

void STMTMENU() {
    if (TESTKEYWORD(TK_ON)) {
        if (!ATSTMTEND()) {
            const Binding menu = bind_variable(kMenuMark, true);
            TESTCOMMA();
            const Binding item = bind_variable(kMenuMark, true);
            g_menu_var = menu;
            g_item_var = item;
            note_bindings();
        }
        check(shell().program_menu_bar(PMB_ON));
        ENABLEMENUEVENTS();
        return;
    }
    if (TESTKEYWORD(TK_OFF)) {
        check(shell().program_menu_bar(PMB_OFF));
        return;
    }
    if (TESTKEYWORD(TK_RESTORE)) {
        check(shell().program_menu_bar(PMB_RESTORE));
        return;
    }
    if (TESTKEYWORD(TK_CLEAR)) {
        check(shell().program_menu_bar(PMB_CLEAR));
        return;
    }
    define_menu_item();
}

void STMTICON() {
    if (TESTKEYWORD(TK_RESTORE)) {
        check(shell().program_icon_bar(PIB_RESTORE));
        return;
    }
    if (TESTKEYWORD(TK_CLEAR)) {
        check(shell().program_icon_bar(PIB_CLEAR));
        return;
    }
    if (TESTKEYWORD(TK_UPDATE)) {
        check(shell().program_icon_bar(PIB_UPDATE));
        return;
    }
    if (TESTKEYWORD(TK_ON)) {
        if (!ATSTMTEND()) {
            g_icon_var = bind_variable(kMenuMark, true);
            note_bindings();
        }
        check(shell().program_icon_bar(PIB_ON));
        ENABLEMENUEVENTS();
        return;
    }
    if (TESTKEYWORD(TK_OFF)) {
        check(shell().program_icon_bar(PIB_OFF));
        return;
    }
    define_icon_button();
}

void STMTMOUSE() {
    if (TESTKEYWORD(TK_ON)) {
        UISTATEWORD &= uint16_t(~UI_WAITCURSOR);
        shell().normal_cursor();
        return;
    }
    if (TESTKEYWORD(TK_OFF)) {
        shell().wait_cursor();
        UISTATEWORD |= UI_WAITCURSOR;
        return;
    }
    const Binding button = bind_variable(kMouseMark, false);
    if (!TESTCOMMA()) RAISEERROR(qx::msg::kInvalidParameter);
    const Binding x = bind_variable(kMouseMark, false);
    if (!TESTCOMMA()) RAISEERROR(qx::msg::kInvalidParameter);
    const Binding y = bind_variable(kMouseMark, false);
    const uint16_t mode = TESTCOMMA() ? uint16_t(EVALNUMARG(1)) : 0;
    g_button_var = button;
    g_x_var = x;
    g_y_var = y;
    note_bindings();
    g_mouse_mode = mode;
    UISTATEWORD |= UI_MOUSEREPORTS;
}

}  // namespace qx::interp
