// The output statements' shared routine and the parts they hand over to.
#pragma once
#include <cstdint>

extern "C" {

// An attribute keyword (FG, BG, UL, BF, IT, ATTR) with its argument at the
// program pointer, as a statement or inside a print list.
void ATTRIBUTEKEYWORD(uint16_t token);
// The print options of PRINT CURRENT and PRINT FILE at the program pointer
// ([ALL or PAGE] [SHOW] [USING b0, ..., b9]): the options word, and the
// layout value in *layout.
uint16_t PARSEPRINTOPTIONS(uint16_t* layout);

}  // extern "C"

namespace qx::interp {

// What other parts do for the output statements (null: not there, 17).
struct OutputStatementHooks {
    void (*query_output)(bool qbe);  // ? [QBE] QUERY ... (the query host)
    void (*window_text)();           // ? WINDOW: the output window's text to the channel
    void (*text_buffer)();           // ? TEXT [MERGE]
    void (*program_listing)();       // ? LIST
    void (*report_page)();           // OUTPUT REPORT PAGE
    // ? DIRECTORY and DIRECTORY alone: a directory listing of the pattern.
    void (*list_directory)(const char* spec, uint16_t option);
    // SHOW of the print options: the window shows the records while printing.
    void (*show_while_printing)();
};

extern OutputStatementHooks g_output_statement_hooks;

}  // namespace qx::interp
