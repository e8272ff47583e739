// The windows port: what the parts ask of the shell's frame and windows.
// Boxes and requests, the status line and bars, data and output windows,
// the message loop and keys, the editors' text area, fonts, recent files,
// help and the application's settings, program-built dialogs.
#pragma once
#include "ports/common.h"

// Mode bits of the message loop (low word of its argument).
enum : uint16_t {
    MLM_PROGRAM = 0x01,    // called from a program or a program's wait
    MLM_DELAY = 0x02,      // wait the display delay first
    MLM_KEYCODES = 0x04,   // codes 2 to 18 are returned while a program runs
    MLM_RETBREAK = 0x08,   // return 459 instead of raising 11
    MLM_RAWKEYS = 0x10,    // no scroll or navigation translation, Space does not pause
    MLM_BEEPNAV = 0x20,    // beep at navigation codes
    MLM_TAKEKEYS = 0x40,   // take keyboard messages while a program runs
};

// Wait-mask bits (high word), and the results.
enum : uint16_t {
    MLW_PAUSED = 0x0003,
    MLW_DELAY = 0x0004,
    MLW_MENU = 0x0010,  // a menu choice (shortcut keys are taken for it)
    MLW_CLICK = 0x0020,
    MLW_KEY = 0x0040,
    MLW_NAV = 0x0080,
    MLW_TIMER = 0x0100,
    MLW_LOCK = 0x0200,
    MLW_MSG2026 = 0x0400,
    MLW_ICON = 0x0800,
    MLW_AWAITED = 0x03F8,  // some event is awaited
    MLW_RETURNS = 0x0BF0,  // the loop returns on the awaited event
    MLR_MENUCHOICE = 16,
    MLR_ENDWAIT = 4096,
    KEY_BREAK = 459,
    KEY_OTHER_MESSAGE = 26,  // a key wait ended on another message, which waits
};

// Settings of the application object that the shell and the interpreter
// keep (app_setting, set_app_setting; the APT_ ones as texts).
enum : uint16_t {
    APS_PAGING = 1,       // the output-paging switch
    APS_FIELD_NAMES,      // field names shown in the data windows
    APS_OUTPUT_WINDOW,    // utility output goes to an output window
    APS_TABLE_GRID,       // grid lines in table views
    APS_SIZEABLE,         // the frame can be sized
    APS_NORMAL_CURSOR,    // 1 the normal cursor, 0 the busy cursor
    APS_DISPLAY_SPEED,    // 0 to 32
    APS_REQUEST_FONT,     // the request dialogs' fixed font
    APS_FUNCTION_KEYS,    // function keys are detected
    APS_LANGUAGE_HELP,    // the language-help switch
    APS_NEWLINE,          // a record copied as text ends with a line end
    APS_TOOL_TIPS,        // the tips window exists
    APS_DATA_VIEW_STYLE,  // 1 the data windows use the display font
    APS_FILE_MAX,         // the extended file-handling switch (SET FILE MAX)
    APS_FREE_MEMORY,      // read only
    APS_LAST_DOS_ERROR,   // read only
    APT_DISPLAY_FONT = 64,
    APT_ICON,             // the frame's icon file, empty for the standard one
    APT_DIRECTORY,        // the current drive and directory
    APT_TITLE,            // the application title
    APT_NETWORK_DIRECTORY,
};

// Editor settings the shell writes.
enum : uint16_t {
    EDSET_TEXTMARGINS = 0,
    EDSET_PROGRAMCOLORS = 1,
    EDSET_EDITORTAB = 2,
};

// Message-box styles used across the program.
enum : uint16_t {
    MBS_OKCANCEL = 33,
    MBS_YESNOCANCEL = 35,
    MBS_YESNO = 36,
    MBS_YESNOCANCEL_NO = 291,
    MBS_YESNO_NO = 292,
};

namespace qx::host {

#define QX_WINDOW_OPERATIONS(X) \
    /* waits letting messages through (hundredths of a second) */                                                     \
    X(uint32_t, wait_with_messages, (uint16_t hundredths), (hundredths))                                              \
    /* a window's change (kind) reaches the windows and their titles; the titles again */                             \
    X(void, notify_window_change, (WINDOWCONTEXT* window, uint16_t kind), (window, kind))                             \
    X(void, set_window_titles, (), ())                                                                                \
    /* the password request (file name, flags 40 or 41, at most 10 characters): false when cancelled */               \
    X(bool, ask_password, (const char* file_name, uint16_t flags, char* answer, uint16_t size),                       \
      (file_name, flags, answer, size))                                                                               \
    /* a one-line text request titled by a string, preset with buffer's text (help context): true for OK */           \
    X(bool, text_request, (uint16_t title, char* buffer, uint16_t max_length, uint16_t help),                         \
      (title, buffer, max_length, help))                                                                              \
    /* a button of the selection bar pressed (1) or released (0) */                                                   \
    X(void, selection_button_state, (uint16_t n, uint16_t pressed), (n, pressed))                                     \
    /* a quiet note in the status bar (string id) */                                                                  \
    X(void, note_in_status, (uint16_t string_id), (string_id))                                                        \
    /* the status line's text: a string id or an OEM text */                                                          \
    X(void, show_status_text, (QXTEXT text), (text))                                                                  \
    X(uint16_t, show_error_box, (const char* text, uint16_t number), (text, number))                                  \
    X(uint16_t, show_message_box, (uintptr_t first, uintptr_t second, uint16_t style), (first, second, style))        \
    X(uint16_t, wait_for_events, (uint32_t mode_and_mask), (mode_and_mask))                                           \
    X(void, clear_output_area, (), ())                                                                                \
    /* the current window moved by a selection code and shown (SELECTBYCODEERR: errors raised) */                     \
    X(void, show_record_by_code, (uint16_t code), (code))                                                             \
    X(void, place_text_caret, (WINDOWCONTEXT* context, int32_t row, uint16_t column), (context, row, column))         \
    X(uint32_t, memory_available, (), ())                                                                             \
    /* asks "Replace existing NAME": true for OK */                                                                   \
    X(bool, confirm_replace, (const char* path), (path))                                                              \
    /* the data views: the current window's view (WCV_*), the field-names option, the icon bar's change */            \
    /* (kind), a new display font */                                                                                  \
    X(void, set_view_mode, (uint16_t view), (view))                                                                   \
    X(bool, field_names_shown, (), ())                                                                                \
    X(void, update_icon_bar_kind, (uint16_t kind), (kind))                                                            \
    X(qxplat::HFONT, make_display_font, (), ())                                                                       \
    /* the shared font record handed to the outside libraries (the display font) */                                   \
    X(const qxplat::LOGFONT*, display_font_record, (), ())                                                            \
    /* the cell editor: the insert mode (on: 1, 0, -1 toggles, 2 reads; the mode), the next key code while */         \
    /* the end code stays 0 (-1 when it was set; 459 when no key can come), a function key's command and */           \
    /* its defined text, the BREAK statement's mask */                                                                \
    X(bool, change_insert_mode, (int on), (on))                                                                       \
    X(int16_t, wait_edit_key, (const uint16_t* end_code), (end_code))                                                 \
    X(int16_t, function_key_definition, (uint16_t vk, char* text, uint16_t size), (vk, text, size))                   \
    /* the editor window's text area, keys and menus */                                                               \
    X(void, editor_window_changed, (qxplat::HWND window), (window))                                                   \
    X(void, draw_text_line, (TEXTCARET* caret, TEXTLINE* line), (caret, line))                                        \
    /* the current window's current text line takes a text (a field edited in place) and is drawn again */            \
    X(void, put_text_line, (const char* text, uint16_t length), (text, length))                                       \
    X(void, show_caret, (TEXTCARET* caret), (caret))                                                                  \
    X(void, hide_caret, (TEXTCARET* caret), (caret))                                                                  \
    X(void, move_caret_to, (TEXTCARET* caret, int32_t row, uint16_t column), (caret, row, column))                    \
    X(int16_t, next_key, (), ())                                                                                      \
    X(int16_t, command_of_key, (uint16_t vk), (vk))                                                                   \
    X(const qxplat::MSG*, held_message, (), ())                                                                       \
    /* the procedure name of an icon-bar button's command (number of the icon-bar message): 0 none */                 \
    X(uint16_t, icon_command_name, (uint16_t number, char* name), (number, name))                                     \
    X(bool, insert_mode, (), ())                                                                                      \
    X(uint16_t, alert_sound, (), ())                                                                                  \
    X(void, text_cell, (int16_t* width, int16_t* height), (width, height))                                            \
    X(uint16_t, app_title, (char* out), (out))                                                                        \
    /* pixels a full-size editor leaves at the screen's bottom for the main window's bars */                          \
    X(int16_t, bottom_bar_room, (), ())                                                                               \
    X(void, update_editor_scroll, (), ())                                                                             \
    X(void, show_ruler_bar, (int16_t n), (n))                                                                         \
    X(void, draw_ruler, (), ())                                                                                       \
    /* the editors' dialogs, printing and settings: a dialog template run modally; a character to the    */           \
    /* printer's word-wrapping output and its wrap window (code 8); the output channel on the printer in a */         \
    /* new job (1; 3 double-spaced) or back (0); the page completed; the printer set-up dialog; an editor  */         \
    /* setting written (EDSET_*) */                                                                                   \
    X(intptr_t, run_dialog_template, (uint16_t id, qxplat::DLGPROC procedure, intptr_t parameter),                    \
      (id, procedure, parameter))                                                                                     \
    X(void, write_editor_setting, (uint16_t which), (which))                                                          \
    /* the main loop's pre-processing (modeless dialogs, accelerators): true when the message is left to              \
       the caller, false when it was used up */                                                                       \
    X(bool, pre_translate, (qxplat::MSG * message), (message))                                                        \
    /* the main loop's own handling of a message that a modal loop of a program passes on (its keys were              \
       offered to the application object's key events by that loop) */                                                \
    X(void, dispatch_in_main_loop, (qxplat::MSG * message), (message))                                                \
    /* headless runs: the next line of standard input typed as keys; false when there is none */                      \
    X(bool, type_input_line, (), ())                                                                                  \
    /* true when the frame was in help mode, which it then leaves (the application's cursor back) */                  \
    X(bool, end_help_mode, (), ())                                                                                    \
    /* the frame's title: a program's caption (empty: the standard title) */                                          \
    X(void, set_frame_title, (const char* text), (text))                                                              \
    /* the status bar and the selection bar shown (1) or hidden (0): 0 or the error */                                \
    X(uint16_t, show_status_bar, (uint16_t on), (on))                                                                 \
    X(uint16_t, show_selection_bar, (uint16_t on), (on))                                                              \
    X(bool, status_bar_shown, (), ())                                                                                 \
    X(bool, selection_bar_shown, (), ())                                                                              \
    /* the main icon bar shown (1) or hidden (0): 0 or 146 when it cannot be made */                                  \
    X(uint16_t, show_icon_bar, (uint16_t on), (on))                                                                   \
    X(bool, icon_bar_shown, (), ())                                                                                   \
    /* the current window's window made the active one (the frame outside the multiple-window mode) */                \
    X(void, activate_current_window, (), ())                                                                          \
    /* the frame's tracking sizes: smallest width and height, largest (-1 while none is set) */                       \
    X(void, frame_tracking, (int16_t* sizes), (sizes))                                                                \
    /* a system information item (GETSYSTEMINFO) */                                                                   \
    X(int16_t, system_information, (int16_t item), (item))                                                            \
    /* an application setting (APS_*, APT_*): its value, or its text; set: 0 or the error */                          \
    X(int32_t, application_setting, (uint16_t which), (which))                                                        \
    X(uint16_t, change_application_setting, (uint16_t which, int32_t value), (which, value))                          \
    X(void, application_setting_text, (uint16_t which, std::string* out), (which, out))                               \
    X(uint16_t, change_application_setting_text, (uint16_t which, const char* text), (which, text))                   \
    /* the selection bar's buttons enabled again for the state now (ENABLESELECTIONBUTTONS(-1, 0)) */                 \
    X(void, redraw_selection_buttons, (), ())                                                                         \
    /* writes the settings key of a property (its name's string id): 0, 98 none, 65 the write failed */               \
    X(uint16_t, save_property_setting, (uint16_t name_id), (name_id))                                                 \
    /* writes every key of the full save: 0 or 65 */                                                                  \
    X(uint16_t, save_all_settings, (), ())                                                                            \
    /* the frame asked to close as by its system menu */                                                              \
    X(void, close_frame, (), ())                                                                                      \
    /* the program editor's options (Insert Returns, Save as Text) written to their settings */                       \
    X(void, save_program_options, (), ())                                                                             \
    /* a file joins a recent-files list (1 texts, 2 programs) and its menu */                                         \
    X(uint16_t, remember_recent_file, (const char* name, uint16_t kind, uint16_t list), (name, kind, list))           \
    /* a file leaves a recent-files list and its menu */                                                              \
    X(uint16_t, forget_recent_file, (const char* name, uint16_t list), (name, list))                                  \
    /* entry k (0 to 3) of a recent-files list, null when empty */                                                    \
    X(const char*, recent_file_name, (uint16_t list, uint16_t k), (list, k))                                          \
    /* a chosen recent file checked (its folder made current; a missing one leaves the list): 0 or 12, 14 */          \
    X(uint16_t, check_recent_file, (const char* entry, char* name_out, uint16_t list, uint16_t sql),                  \
      (entry, name_out, list, sql))                                                                                   \
    /* the program's help: texts 0 the help file, 1 the topic; numbers 0 the context, 1 the frame's                   \
       help-button mode; read, and set (0 or the error) */                                                            \
    X(const char*, help_text, (uint16_t which), (which))                                                              \
    X(uint16_t, set_help_text, (uint16_t which, const char* text), (which, text))                                     \
    X(int32_t, help_number, (uint16_t which), (which))                                                                \
    X(uint16_t, set_help_number, (uint16_t which, int32_t value), (which, value))                                     \
    /* the generic request (a file-name request for kind 0 with a default extension): 1 confirmed */                  \
    X(uint16_t, general_request, (QXTEXT first, QXTEXT second, char* buffer, uint16_t max_length,                     \
      const char* extension, uint32_t flags, uint16_t kind),                                                          \
      (first, second, buffer, max_length, extension, flags, kind))                                                    \
    /* the open mode (set first unless set is negative) and the New Window answer of the last request */              \
    X(uint16_t, request_open_mode, (int32_t set, uint16_t* new_window), (set, new_window))                            \
    /* a new data window made current (0 or the error) */                                                             \
    X(uint16_t, new_data_window, (qxplat::HWND * out), (out))                                                         \
    /* the current window shown again after its files changed */                                                      \
    X(void, redisplay_current, (uint16_t code), (code))                                                               \
    /* the frame's free client area (client coordinates) */                                                           \
    X(void, frame_client_rect, (qxplat::RECT * rect), (rect))                                                         \
    /* a menu selection shown in the status bar as WM_MENUSELECT would */                                             \
    X(void, status_menu_select, (uint16_t item, uint16_t flags), (item, flags))                                       \
    /* the save question of a changed record (ASKSAVECHANGES) and the condition dialog of a file's group              \
       filter (ASKCONDITION: 1 confirmed) */                                                                          \
    X(uint16_t, ask_save_changes, (uint16_t kind), (kind))                                                            \
    /* the shell leaves its busy state and flags the menu interrupt (a cell edit begins) */                           \
    X(void, end_busy_for_edit, (), ())                                                                                \
    X(uint16_t, ask_condition, (FILEOBJECT * file, uint16_t title), (file, title))                                    \
    X(void, out_of_memory_box, (), ())                                                                                \
    X(void, close_image_display, (), ())                                                                              \
    X(uint16_t, build_user_dialog,                                                                                    \
      (const char* name, int16_t x, int16_t y, int16_t width, int16_t height, const char* caption,                    \
      uint16_t point_size, const char* font, int32_t help, DIALGRECORD** out),                                        \
      (name, x, y, width, height, caption, point_size, font, help, out))                                              \
    X(DIALGRECORD*, user_dialog_named, (const char* name), (name))                                                    \
    X(uint16_t, discard_user_dialog, (DIALGRECORD* dialog), (dialog))                                                 \
    X(uint16_t, show_user_dialog, (DIALGRECORD* dialog, uint16_t* value), (dialog, value))                            \
    X(DIALGRECORD*, user_dialog_shown, (), ())                                                                        \
    X(uint16_t, read_dialog_binding,                                                                                  \
      (const char* text, uint16_t wanted, uint16_t* flags, char* out, uint16_t size, int32_t* integer,                \
      double* real),                                                                                                  \
      (text, wanted, flags, out, size, integer, real))                                                                \
    /* the defaults of new data windows: left, top, width, height (0x8000: the system's choice); their                \
       flags (1 minimised, 2 maximised, 4 hidden) */                                                                  \
    X(int16_t*, window_defaults, (), ())                                                                              \
    X(uint16_t*, new_window_flags, (), ())                                                                            \
    /* a new data window named name (null: none), titles of all data windows renewed: 0 or the error */               \
    X(uint16_t, new_named_data_window, (const char* name, qxplat::HWND* out), (name, out))                            \
    /* the current window context's window (null: none) */                                                            \
    X(qxplat::HWND, current_data_window, (), ())                                                                      \
    /* a procedure run with a window's context current (an error of it raised): its result */                         \
    X(uint16_t, with_window_context, (WINDOWCONTEXT * context, uint16_t(*procedure)(void*), void* argument),          \
      (context, procedure, argument))                                                                                 \
    /* a window context made the current one without activating its window */                                         \
    X(void, make_window_current, (WINDOWCONTEXT * context), (context))                                                \
    /* a new output window registered under name (forced, empty title; null: none); an output window made             \
       the current one and the output's destination */                                                                \
    X(qxplat::HWND, new_output_window, (const char* name), (name))                                                    \
    X(void, select_output_window, (qxplat::HWND window), (window))                                                    \
    X(void, show_about_box, (), ())

struct WindowPort {
    QX_WINDOW_OPERATIONS(QX_PORT_MEMBER)
    const int16_t* text_margins;  // the text editor's margins: left, right, top, bottom
};

extern WindowPort g_windows;

#define QX_PORT_INSTANCE g_windows
QX_WINDOW_OPERATIONS(QX_PORT_CALL)
#undef QX_PORT_INSTANCE

}  // namespace qx::host
