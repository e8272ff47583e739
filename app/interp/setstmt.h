// SET and the utility statements DEBUG, BREAK, PANEL, RENAME, COPY and
// DELETE: the run-time settings a program changes, with their ranges, and
// the file operations over wildcards.
#pragma once
#include <cstdint>
#include <string>

extern "C" {

void STMTSET(void);
void STMTDEBUG(void);
void STMTBREAK(void);
void STMTPANEL(void);
void STMTRENAME(void);
void STMTCOPY(void);
void STMTDELETE(void);

// Operations of DOFILEOPERATION.
enum : uint16_t { FILEOP_ERASE = 0, FILEOP_COPY = 1, FILEOP_RENAME = 2 };

}  // extern "C"

namespace qx::interp {

// The settings SET stores that no other part keeps yet; the parts that own
// them read them here. (The preferences, the program's status text and the
// session's currency live where the shell keeps them.)
struct RunSettings {
    std::string query_heading;         // at most 80 characters
    uint8_t query_heading_flags = 0;   // bits 0 and 1
    bool query_heading_made = false;
    bool query_show = false;
    bool keep_locks = false;
    uint16_t general_retries = 0, general_retry_time = 0;
    std::string title_addition;        // SET HEADING
    std::string help_file;
    bool help_context_is_text = false;
    int32_t help_context = 0;
    std::string help_context_text;
    bool help_buttons = true;
    bool null_mode = false;
    bool function_keys = true;
    bool copy_newline = true;  // a copied record ends with CR LF
    bool display_font = true;          // SET TEXT VIEW OFF turns it on
    bool fields_shown = false;
    bool file_max = false;
    bool request_font = false;
    bool compile_expressions = true;
    bool edit_select = false, edit_on = true;
    bool auto_refresh = false;
    uint16_t refresh_interval = 0;
    std::string text_font, printer_font, page_setup;
    std::string printer_device, printer_driver, printer_port;
    uint16_t page_options = 0;         // FIRST/LAST PAGE bits when no query keeps them
    uint16_t panel_disabled = 0;       // bit n: selection-bar button n switched off by the program
};

extern RunSettings g_settings;

// What other parts do for SET and the utility statements (null: not there;
// an option whose effect lies only there answers 17).
struct SetHooks {
    // Object model: SET objectvariable = ...: 0 or an error.
    uint16_t (*object_assignment)();
    // Views (record 1, table 2, page 3), frame layout (DISPLAY, POSITION:
    // they read their own arguments), redraw of the data windows.
    void (*view_mode)(uint16_t kind);
    void (*set_display)();
    void (*set_position)();
    void (*redraw_windows)();
    // Printing: the print job ends; printer set-up dialog (false: cancelled);
    // the printer's metrics (0 or 4); page set-up dialog and text (0, 11, 4, 150).
    void (*end_print_job)();
    bool (*printer_dialog)();
    uint16_t (*printer_changed)(bool driver_setup);
    uint16_t (*page_setup)(const char* text);
    uint16_t (*apply_fonts)();
    // Queries: the heading's default flags refreshed.
    void (*query_defaults_changed)();
    // The index of the current file (SET INDEX) at the program pointer.
    void (*set_index)(bool all);
    // Labels dialog (1 ends, 0 cancelled, else print across).
    uint16_t (*labels_dialog)();
    // Forms and reports: their drawing attributes at the program pointer.
    void (*draw_attributes)(bool report);
    // Menus: the program's bar on, the built-in bar back, the object
    // model's current MenuBar or IconBar (false: none).
    void (*program_menus)(bool on);
    bool (*menu_from_current)();
    bool (*icon_from_current)();
    // The frame's icon from a file or resource number: 0 or an error.
    uint16_t (*set_icon)(const char* file, int32_t number);
    // Frame and application titles, icon bar, help buttons.
    void (*titles_changed)();
    void (*icon_bar_changed)();
    void (*help_changed)();
    // A preference of the main settings section changed (its key id).
    void (*preference_changed)(uint16_t key);
    // Files: share mode fixed; the FILE COUNT limits.
    void (*share_fixed)(const char* name);
    // Debugger: its window (DEBUG, DEBUG ASK), tracing, the file test, a
    // dialog run, the SQL statements.
    void (*debug_window)(uint16_t speed, uint16_t delay);
    void (*debug_trace)(bool on, uint16_t speed);
    void (*debug_level)(uint16_t level);
    void (*test_file)(const char* name);
    void (*debug_dialog)(uint16_t id);
    void (*debug_sql)();
    // Selection bar: shown (false: it cannot be made), removed, a button's
    // enabled state, the Stop button.
    bool (*show_panel)(bool on);
    void (*panel_button)(uint16_t n, bool on);
    void (*update_stop_button)();
};

extern SetHooks g_set_hooks;

}  // namespace qx::interp
