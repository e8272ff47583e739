// The menus port: menu bars and icon bars of the object model, the menu
// and icon-bar editors, and built-in menu commands.
#pragma once
#include "ports/common.h"

namespace qx::host {

#define QX_MENU_OPERATIONS(X) \
    X(void, show_editor_menu, (uint16_t text_mode), (text_mode))                                                      \
    /* the shortcut table of the program (0) or text (1) editor's menu */                                             \
    X(qxplat::HACCEL, editor_accelerators, (uint16_t text_mode), (text_mode))                                         \
    /* a built-in menu command carried out as the frame does (its errors raised): 0 when done */                      \
    X(uint16_t, menu_command, (uint16_t id), (id))                                                                    \
    /* a new empty bar for the current set (set 1 while the built-in set is current); null: no memory */              \
    X(MENUBARRECORD*, make_menu_bar, (), ())                                                                          \
    X(MENUBARRECORD*, menu_bar_of_set, (uint16_t set), (set))                                                         \
    X(qxplat::HMENU, menu_of_bar, (MENUBARRECORD* bar), (bar))                                                        \
    /* the cell of the bar that holds its object's handle */                                                          \
    X(uint32_t*, menu_bar_object, (MENUBARRECORD* bar), (bar))                                                        \
    X(uint16_t, current_menu_set, (), ())                                                                             \
    /* an item's procedure and help text (null: kept) */                                                              \
    X(void, assign_menu_item, (MENUBARRECORD* bar, uint16_t id, const char* command, const char* status),             \
      (bar, id, command, status))                                                                                     \
    /* an item's shortcut (null or empty: none): 0, or 28 for a text that is no shortcut */                           \
    X(uint16_t, assign_menu_shortcut, (MENUBARRECORD* bar, uint16_t id, const char* text), (bar, id, text))           \
    X(bool, menu_item_shortcut, (MENUBARRECORD* bar, uint16_t id, char* out, uint16_t size), (bar, id, out, size))    \
    /* the bar becomes the program's bar in use (set 1) */                                                            \
    X(void, install_program_menu_bar, (MENUBARRECORD* bar), (bar))                                                    \
    /* the bar (null: the program's bar in use) becomes the built-in set's and is shown */                            \
    X(void, show_as_builtin_menu_bar, (MENUBARRECORD* bar), (bar))                                                    \
    /* the bar leaves every set and is freed, its object destroyed */                                                 \
    X(void, discard_menu_bar, (MENUBARRECORD* bar), (bar))                                                            \
    X(void, draw_frame_menu, (), ())                                                                                  \
    /* the one-item placeholder bar shown (true), or marked to go at the next change (false) */                       \
    X(void, show_placeholder_menu, (bool on), (on))                                                                   \
    X(bool, placeholder_menu_up, (), ())                                                                              \
    /* the current set's bar loaded again from its definition and shown: 0 or the error */                            \
    X(uint16_t, rebuild_menu_bar, (), ())                                                                             \
    X(USERICONBAR*, new_icon_bar, (), ())                                                                             \
    X(USERICONBAR*, icon_bar_of_set, (uint16_t set), (set))                                                           \
    X(uint16_t, current_icon_set, (), ())                                                                             \
    X(void, install_program_icon_bar, (USERICONBAR* bar), (bar))                                                      \
    X(void, show_as_native_icon_bar, (USERICONBAR* bar), (bar))                                                       \
    X(void, free_icon_bar, (USERICONBAR* bar), (bar))                                                                 \
    X(uint16_t, insert_icon_button, (USERICONBAR* bar, USERICONITEM* before, uint16_t order, USERICONITEM** out),     \
      (bar, before, order, out))                                                                                      \
    X(void, drop_icon_item, (USERICONBAR* bar, USERICONITEM* item), (bar, item))                                      \
    X(uint16_t, assign_icon_item_text, (USERICONITEM* item, uint16_t which, const char* text), (item, which, text))   \
    X(void, show_current_icon_bar, (), ())                                                                            \
    /* set 1 stops being the current icon-bar set (set 0's bar shown) and its bar is freed */                         \
    X(void, leave_program_icon_bar, (), ())                                                                           \
    /* the current set's icon bar freed, loaded again from its definition and shown: 0 or the error */                \
    X(uint16_t, reload_icon_bar, (), ())                                                                              \
    /* the icon made from a bitmap file (null: none) */                                                               \
    X(qxplat::HICON, icon_from_bitmap, (const char* file), (file))                                                    \
    /* a tree to edit: choice null a new tree, "" the current bar, ":" the built-in one, "*" a program the            \
       user picks; 1 with the tree, the menu's speed keys, the program state (0 only what a save writes, 1            \
       other code too, 2 and the start program) and the program's full name */                                        \
    X(uint16_t, menu_editor_load,                                                                                     \
      (uint16_t kind, const char* choice, MENUTREELIST** tree, ACCLIST** keys, uint16_t* state, char* name),          \
      (kind, choice, tree, keys, state, name))                                                                        \
    /* a tree saved as a program (name: the file, empty asks; "*" with ask the start program) or, name "*"            \
       without ask, made the current bar: 1 with the name written; *ask set when the user cancelled,                  \
       *reported when the error was shown */                                                                          \
    X(uint16_t, menu_editor_store,                                                                                    \
      (uint16_t kind, const MENUTREELIST* tree, const ACCLIST* keys, char* name, uint16_t* ask, uint16_t state,       \
      uint16_t* reported),                                                                                            \
      (kind, tree, keys, name, ask, state, reported))                                                                 \
    /* the editor of a kind was destroyed */                                                                          \
    X(void, menu_editor_gone, (uint16_t kind), (kind))                                                                \
    /* an icon-bar button measured and drawn in the editor (state 0 up, 1 pressed, 2 unavailable) */                  \
    X(void, icon_button_size, (uint16_t flags, uint16_t command, uint16_t layout, int16_t* width,                     \
      int16_t* height),                                                                                               \
      (flags, command, layout, width, height))                                                                        \
    X(void, draw_icon_button,                                                                                         \
      (uint16_t flags, const char* bitmap, uint16_t state, qxplat::HDC dc, const qxplat::RECT* rect),                 \
      (flags, bitmap, state, dc, rect))                                                                               \
    /* the properties dialog's helpers: procedure names into a combo box (icons: those with a bitmap), a              \
       procedure name's check (0 refused, shown), a command's texts and number, a bitmap file chosen */               \
    X(uint16_t, fill_procedure_list, (qxplat::HWND combo, uint16_t icons), (combo, icons))                            \
    X(uint16_t, check_procedure_name, (const char* name), (name))                                                     \
    X(uint16_t, show_command_info,                                                                                    \
      (uint16_t icon, const char* command, qxplat::HWND text, qxplat::HWND status, qxplat::HWND number),              \
      (icon, command, text, status, number))                                                                          \
    X(uint16_t, pick_bitmap_file, (char* name), (name))

struct MenuPort {
    QX_MENU_OPERATIONS(QX_PORT_MEMBER)
};

extern MenuPort g_menus;

#define QX_PORT_INSTANCE g_menus
QX_MENU_OPERATIONS(QX_PORT_CALL)
#undef QX_PORT_INSTANCE

}  // namespace qx::host
