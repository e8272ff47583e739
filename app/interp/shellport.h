// The interpreter's one way up to the application shell: the operations it
// asks of the frame, the message loop, the text area, the boxes, the bars
// and the shell's services. The shell fills every entry at start-up
// (qx::shell::install_ports), before anything runs.
//
// The constants of the message loop and of the boxes live here too: they
// are the words the two sides speak.
#pragma once
#include <cstdint>

#include "ports/output.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/dlgctl.h"
#include "qx/util_list.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

// Private messages posted or sent to the frame.
enum : uint16_t {
    QXM_KEYCOMMAND = 1124,   // a selection-bar code in wParam
    QXM_MENUCOMMAND = 1125,  // a menu command id in wParam
    QXM_ENDLOOP = 1126,
    QXM_SHUTDOWN = 1129,
    QXM_KEYTOFRAME = 1132,
    QXM_SETSHORTCUTS = 1135,
    QXM_SETMODELESS = 1136,
    QXM_RUNREQUEST = 1137,
    QXM_ICONCOMMAND = 1138,
    QXM_RAISE = 1140,
    QXM_RESELECT = 1142,
    QXM_RUNEVENTS = 1143,
    QXM_STATUSREPAINT = 1144,
    QXM_ENDWAIT = 1145,
    QXM_SHOWFORMWINDOW = 1146,
    QXM_SETCONTEXT = 1147,
    QXM_OBJECTFORM = 1148,
    QXM_TOOLTIP = 1149,
    QXM_CONTEXTTEST = 1150,
    QXM_OBJECTEVENT = 1151,
    QXM_HELPREQUEST = 1152,
    QXM_OBJECTSCROLLED = 1153,
    QXM_MINIMISEFOR = 1154,
    QXM_STANDINGSHOWN = 1155,
    QXM_PRINTERQUERY = 1156,
    QXM_PRINTERNAME = 1157,
    QXM_HELPCOMMAND = 1158,
    QXM_OBJECTREQUEST = 1159,
    QXM_HELPCONTEXT = 1160,
    QXM_MENUHELPID = 1180,
    QXM_OPENFILELIST = 1524,
    QXM_STATUSTEXT = 1526,
    QXM_HIDEBAR = 1528,
    QXM_BARMOVED = 1530,
    QXM_OBJECTSIZED = 1576,
    QXM_OBJECTACTIVE = 1577,
    QXM_OBJECTCLOSING = 1578,
    QXM_OBJECTRELEASE = 1579,
    QXM_EVENTMESSAGE = 0x1000,
    QXM_STATUSCLICK = 1174,
    QXM_ACTIVATECHILD = 1179,
    QXM_BREAK = 1575,
    QXM_QBEREQUEST = 2024,
    QXM_WAITEND = 2026,
};

// Timers of the frame window.
enum : uint16_t {
    FRAME_TIMER_DELAY = 4,
    FRAME_TIMER_WAIT = 7,
    FRAME_TIMER_EVENTS = 8,
    FRAME_TIMER_MAIL = 9,
    FRAME_TIMER_LOCKS = 16,
};

// Argument and result types of the shell's library call.
enum : uint8_t {
    CDT_VOID = 0,     // result only: nothing, or a return area of the result length
    CDT_INT16 = 1,    // one word
    CDT_INT32 = 2,    // two words, low word first
    CDT_DOUBLE = 3,   // four words
    CDT_POINTER = 4,  // four words: a native address
    CDT_UINT16 = 5,   // one word, unsigned
    CDT_UINT32 = 6,   // two words, unsigned
};

// Kinds of the math fault report.
enum : uint16_t {
    MATH_DOMAIN = 1,
    MATH_SING = 2,
    MATH_OVERFLOW = 3,
    MATH_UNDERFLOW = 4,
    MATH_TLOSS = 5,
    MATH_PLOSS = 6,
    MATH_FPFAULT = 0x100,
};

// Operations of the shell's file operation over wildcards.
enum : uint16_t { FILEOP_ERASE = 0, FILEOP_COPY = 1, FILEOP_RENAME = 2 };

// Window-change kinds the windows are told of.
enum : uint16_t {
    WCHANGE_DIRECTORY = 1,
};

namespace qx::interp {

// The rows of a list request (REQUEST types 20, 24 and 25). Kind 9 reads
// records one at a time: `read` gives the record of a mode (1 first, 2 last,
// 4 after `at`, 8 before `at`, 16 found by the key text), its position and
// up to four values, 0 when there is one. Kind 8 lists `rows` prepared rows.
struct RequestRowPos {
    uint32_t key;
    uint32_t record;
};
struct RequestList {
    uint16_t (*read)(void* data, uint16_t mode, const RequestRowPos* at, const char* key, RequestRowPos* pos,
                     const char* values[4], uint16_t* count);
    const char* const* (*row)(void* data, uint16_t row, uint16_t* count);
    void* data;
    uint16_t rows;
    bool in_memory;       // the rows are arrays' elements
    uint16_t widths[4];   // display widths of the shown values (0: none)
};

// What the MENU and ICON statements ask of the program's bars.
enum : uint16_t { PMB_ON = 1, PMB_OFF = 2, PMB_RESTORE = 3, PMB_CLEAR = 4 };
enum : uint16_t { PIB_RESTORE = 1, PIB_CLEAR = 2, PIB_UPDATE = 3, PIB_ON = 4, PIB_OFF = 5 };

struct ShellPort {
    // ---- Boxes ----
    // Reports a message number with an insert text (a box, or a note in the
    // status bar): the box's answer, 1 when it went to the status bar.
    uint16_t (*error_box)(const char* text, uint16_t number);
    // A box of two parts (string ids or OEM texts): 1 OK, Yes or Retry; 2
    // No or Ignore; 0 Cancel.
    uint16_t (*message_box)(uintptr_t first, uintptr_t second, uint16_t style);
    // The generic request dialog (REQUEST types 0 to 27) at a position (0, 0:
    // the default): 1 when confirmed; *open_mode the dialog's open-mode word.
    uint16_t (*request_dialog)(QXTEXT first, QXTEXT second, char* buffer, uint16_t max_length,
                               const char* extension, uint32_t flags, uint16_t kind, int16_t x, int16_t y,
                               uint16_t* open_mode);
    // The source of the next list request; null clears it.
    void (*set_request_list)(const RequestList* list);
    // The icon bar's window enabled or disabled while a program's dialog runs.
    void (*enable_tool_window)(bool on);
    void (*no_memory_box)();
    // The math fault report (kind, function name).
    void (*math_error)(uint16_t kind, const char* function);

    // ---- The current window's text area ----
    void (*put_char)(uint8_t c);
    void (*set_attribute)(uint16_t code);
    void (*clear_text_area)();
    void (*set_caret)(WINDOWCONTEXT* context, int32_t row, uint16_t column);
    void (*home_caret)();
    // A new output window titled by an ANSI text (its lines mirrored without
    // a display); its owner: the MDI client for a fresh window in the
    // multiple-window mode, else the frame.
    qxplat::HWND (*create_output_window)(const char* title, bool fresh);
    qxplat::HWND (*output_window_owner)(bool fresh);
    // The directory listing of a pattern into the output window (option:
    // the listing's kind).
    void (*list_directory)(const char* pattern, uint16_t option);

    // ---- The message loop, keys and cursors ----
    uint16_t (*message_loop)(uint32_t mode_and_mask);
    bool (*busy)();
    void (*end_busy)(uint16_t count);
    void (*wait_cursor)();
    void (*normal_cursor)();
    int16_t (*key_to_command)(uint16_t virtual_key);
    int (*key_buffer_count)();
    int32_t (*take_buffered_key)();  // -1 when empty
    void (*clear_key_buffer)();
    // Without a display: types the next line of standard input; false when
    // nothing more can come.
    bool (*type_next_input_line)();
    // The run has no display and takes its input from standard input: nobody
    // can close a screen that waits for the user.
    bool (*unattended)();
    // The keyboard stops typing a key text.
    void (*stop_key_text)();

    // ---- Windows, titles, bars and the status line ----
    void (*activate_context)(WINDOWCONTEXT* context);
    // A new data window made current (none in the single-window mode: 0 and
    // null): 0 or an error; a window made so destroyed again.
    uint16_t (*new_data_window)(qxplat::HWND* made);
    void (*destroy_data_window)(qxplat::HWND window);
    void (*set_window_titles)();
    // The application title (empty: the product name); the frame title follows.
    void (*set_app_title)(const char* text);
    // A window's change (kind: 1 directory, 2 file, 16 index, 32, 128)
    // reaches the windows and their titles (window null: the current one).
    void (*notify_window_change)(WINDOWCONTEXT* window, uint16_t kind);
    // The program's addition to the frame title (SET HEADING; empty: none).
    void (*set_title_addition)(const char* text);
    void (*status_text)(QXTEXT text);
    // The same at once: a note the bar still keeps for its time gives way.
    void (*status_text_now)(QXTEXT text);
    // The data windows' options: table grid, field names, display font.
    void (*set_table_grid)(bool on);
    void (*show_field_names)(bool on);
    void (*set_use_display_font)(bool on);
    // The selection bar: shown (kind 1) or removed (0): 0 or 146; a button
    // of the program switched on or off; the Stop button; the waiting state.
    uint16_t (*show_selection_bar)(uint16_t kind);
    void (*selection_button)(uint16_t button, bool on);
    void (*enable_selection_buttons)(bool on);
    void (*update_stop_button)();
    void (*panel_waiting)(bool on);
    void (*update_icon_bar)();
    // The splash screen over the frame's client area (WAIT FOR IT).
    void (*show_splash)();
    // The frame's icon from a bitmap file or a resource number: 0 or an error.
    uint16_t (*set_frame_icon)(const char* file, int32_t number);
    // The program's menus (MENU ON, MENU OFF); the help buttons of SET HELP.
    void (*program_menus)(bool on);
    // The program's menu bar and icon bar (the MENU and ICON statements,
    // PMB_* and PIB_*; the arguments of shell/progbars.h): 0 or a message number.
    uint16_t (*program_menu_bar)(uint16_t what);
    uint16_t (*program_menu_item)(const uint16_t* path, uint16_t state, const char* text, const char* name,
                                  const char* text2);
    uint16_t (*program_icon_bar)(uint16_t what);
    uint16_t (*program_icon_button)(uint16_t n, uint16_t box, const char* picture, const char* proc, uint16_t state,
                                    const char* help, uint16_t number);
    void (*help_buttons)(bool on);
    // The frame layout (SET DISPLAY, SET POSITION): read their arguments at
    // the program pointer through the interpreter's clause readers.
    void (*set_display)();
    void (*set_position)();

    // ---- Printing and fonts ----
    void (*begin_print_job)();
    void (*end_print_job)();
    void (*print_char)(char c);
    void (*print_attribute)(uint16_t code);
    // The printer set-up dialog: false when cancelled.
    bool (*printer_dialog)();
    // A printer of WIN.INI's devices was named (device, driver, port); with
    // driver_setup its settings follow at the program pointer: 0 or 4.
    uint16_t (*select_printer)(const char* device, const char* driver, const char* port, bool driver_setup);
    // The default printer (read first): n -1 its name and 0 its port as text,
    // 1 to 10 its device setting n (orientation ... duplex) in *number.
    void (*printer_value)(int16_t n, char* text, uint16_t size, int16_t* number);
    // The page set-up dialog (null) or a page set-up text: 0, 11, 4 or 150.
    uint16_t (*page_setup)(const char* text);
    // The print font and the text font from font texts (printer metrics
    // read again): 0 or 4.
    uint16_t (*set_printer_font)(const char* text);
    uint16_t (*set_text_font)(const char* text);

    // ---- Preferences and services ----
    // LOAD SET reads the preferences again (0 or an error); SAVE SET writes
    // the system options to the settings file.
    uint16_t (*load_settings)();
    void (*save_settings)();
    // The condition dialog of a file's group filter (titled by a string id):
    // 1 when confirmed and the filter set.
    uint16_t (*ask_condition)(FILEOBJECT* file, uint16_t title);
    // One preference written under its key (PK_*).
    void (*write_setting)(uint16_t key);
    // A database file (its name as CREATE NEW FILE gave it) added to the
    // templates with its description, and written to the settings.
    void (*add_template)(const char* name, const char* description);
    // A menu command chosen while the debugger holds the program stopped:
    // true when it was carried out (Program Command), false when refused.
    bool (*stopped_menu_command)(uint16_t id);
    // SET HELP FILE and SET HELP value: the program's own help file, its
    // default key word or context.
    void (*set_help_file)(const char* file);
    void (*set_help_context)(const char* key, int32_t context);
    // FN SYS: one item of the system's information.
    int16_t (*system_item)(int16_t item);
    void (*set_file_limits)(uint16_t open, uint16_t total);
    // 279 when at most 8 KB of stack remain, else 0.
    uint16_t (*check_stack)();
    uint32_t (*free_memory)();
    LISTNODE* (*insert_name_node)(LISTHEAD* list, LISTNODE* after, const char* text, int16_t length);
    uint16_t (*call_library_function)(void (*function)(), const uint16_t* words, uint16_t word_count,
                                      int16_t result_length, void* result, const uint8_t* types, uint16_t count,
                                      uint8_t result_type);
    // Copies, renames or deletes every file matching source: the count done.
    uint16_t (*file_operation)(const char* source, const char* target, uint16_t operation);
    // The recorder of user actions: a directory change made outside a program.
    void (*record_directory)(const char* path);
};

// The port in use.
extern ShellPort g_shell;
inline const ShellPort& shell() { return g_shell; }

}  // namespace qx::interp
