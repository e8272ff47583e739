// The query host's state that the output of queries and programs shares: the
// query whose output is being produced, the column set a row prints in, the
// page state of that output.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/query.h"
#include "qx/wincontext.h"
#include "exchange/exchange.h"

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

// The column list a row or a group's totals print in, or null.
extern LISTHEAD* g_column_set;

// A totals pass prints the total of a column in a width (null column: the
// totals no column took; mode: the statistic's bit or a rule pass).
void total_column(REPENTRY* column, uint16_t width, uint16_t mode);
// EJECT REPORT: the current report page ends (the last when last is set).
void report_page_of(QUERYRECORD* query, uint16_t last);

}  // namespace qx::exchange
