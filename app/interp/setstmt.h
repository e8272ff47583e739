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


}  // namespace qx::interp
