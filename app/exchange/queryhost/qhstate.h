// The query host's state that the output of queries and programs shares: the
// query whose output is being produced, the column set a row prints in, the
// page state of that output.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/query.h"
#include "qx/wincontext.h"

// Bits of the current query's options and heading options that the page
// heading reads (beside QO_* and QH_* of the query record). The high byte of
// the heading options is the page byte (first page heading off, first and
// last page footing off: 0x0100, 0x0200, 0x0400).
enum : uint16_t {
    QO_HEADING_BLOCK = 0x0004,  // the query has its own heading block
    QH_OMIT_FIRST = 0x0100,     // no page heading on the first page
};

// Output flags of the query output.
enum : uint16_t {
    OF_PAGE_OUTPUT = 0x0008,     // printer output began since the last heading
    OF_MORE_PAGES = 0x0010,      // the page number passed 1
    OF_REPORT = 0x0080,          // a report runs: every new page begins with its heading
    OF_VIEW_HEADINGS = 0x0200,   // the view's column headings at every page end
    OF_LAST_GROUP = 0x8000,      // the rows are done: the report closes its last groups
};

namespace qx::exchange {

// The page state of the query output.
struct PageState {
    uint16_t page;            // pages begun by the current query's output (the PG value)
    uint16_t heading_done;    // a page heading was just written
    uint16_t output_flags;    // OF_*
    uint16_t page_break;      // EJECT began a new page: the list writes no closing line end
    uint16_t locate_lines;    // line ends of the running LOCATE; 1 between LOCATEs
    uint16_t display_paging;  // the window's text area pages (the user's switch)
};

extern PageState g_page;
// The query whose output is being produced, or null.
extern QUERYRECORD* g_current_query;
// The column list a row or a group's totals print in, or null.
extern LISTHEAD* g_column_set;
// The setting that shows external files (pictures, objects) while output runs.
extern bool g_external_display;

// A totals pass prints the total of a column in a width (null column: the
// totals no column took; mode: the statistic's bit or a rule pass).
void total_column(REPENTRY* column, uint16_t width, uint16_t mode);
// EJECT REPORT: the current report page ends (the last when last is set).
void report_page_of(QUERYRECORD* query, uint16_t last);

}  // namespace qx::exchange
