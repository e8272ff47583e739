// Output lists: the items that follow the output statements (PRINT, DISPLAY,
// OUTPUT, ?) and that form a query's field list. One engine walks a list in
// one of its passes: it writes the items, writes a query page's column
// headings, writes a totals line, defines the fields of a new database file
// from the items, or assigns the items' values to that file's fields.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/query.h"
#include "qx/wincontext.h"
#include "exchange/exchange.h"

extern "C" {

// Passes of OUTPUTLIST (bits).
enum : uint16_t {
    OL_WRITE = 0,            // write the items
    OL_TOTALS = 0x007F,      // a totals pass of one statistic (its bit)
    OL_HEADING = 0x0100,     // the column headings of a query page
    OL_RULE_SINGLE = 0x0200, // a totals pass drawing a rule of '-'
    OL_RULE_DOUBLE = 0x0400, // ... of '='
    OL_DEFINE = 0x1000,      // each item adds a field to the new file
    OL_ASSIGN_BIT = 0x2000,
    OL_ASSIGN = 0x3000,      // each item's value goes into the next field of the new file
    OL_CONTINUE = 0x4000,    // a continuation line of a row whose columns wrap
};

// The output-list state: one record of the main program, valid for one
// OUTPUTLIST call; the query run and the page heading keep it around their
// nested use (OutputListScope). Width, alignment and decimals are per item.
struct OUTPUTLISTSTATE {
    uint16_t width;      // from the format prefix; 0: the item's natural width
    uint16_t alignment;  // 0 none, 1 left, 2 centre, 3 right
    uint16_t decimals;   // decimals asked for + 1; 0: none asked for
    FILEOBJECT* new_file;    // the file a define pass adds fields to
    FIELDREC* next_target;   // the field an assign pass fills next
    REPENTRY* column;        // the column the next item prints in; null outside a query
    uint16_t mode;           // the pass
    uint16_t down;           // one item per line with its label
    uint16_t field_count;    // FIELD items seen
    uint16_t all;            // ALL or * prints every shown field
    NUMFORMAT* number_format;  // the format of the next number
    NUMFORMAT item_format;     // the temporary format of a decimals prefix
};

extern OUTPUTLISTSTATE g_output_list;

// Runs the list in a pass (OL_*); returns the position after it (the
// statement end). Errors are raised.
const char* OUTPUTLIST(const char* list, uint16_t mode);
// One field of a database file in the current pass (field references, ALL, *).
void OUTPUTLISTFIELD(FIELDREC* field);
// Prints the next line's piece of a wrapping column's text, trimmed and
// aligned in the width, and advances the column's wrap state.
void WRAPCOLUMN(REPCOLUMN* column, uint16_t width, uint16_t alignment, const char* text);
// The text of a value (not terminated): texts as they are, dates and times by
// the date format (null: the current one), numbers by the current number
// format, an empty value empty; *length receives its length.
const char* VALUETEXT(const DMLVALUE* value, const DATEFORMAT* format, uint16_t* length);
// The window leaves its form display for its text area.
void SHOWTEXTAREA(WINDOWCONTEXT* window);

}  // extern "C"

namespace qx::exchange {

// Keeps the output-list state and the program pointer for the scope of a
// nested use of the engine and puts them back on every way out.
class OutputListScope {
public:
    OutputListScope();
    OutputListScope(const OutputListScope&) = delete;
    OutputListScope& operator=(const OutputListScope&) = delete;
    ~OutputListScope();

private:
    OUTPUTLISTSTATE state_;
    const char* pointer_;
};

// Writes a number's text that its width cannot hold: its blanks dropped, and
// when still too long whole, wider than its column, so that a number never
// loses a digit; false (nothing written) when the text fits the width.
bool write_wide_number(const char* text, size_t length, uint16_t width, uint16_t alignment);

}  // namespace qx::exchange
