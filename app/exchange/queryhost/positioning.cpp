// LOCATE, EJECT and the page heading of a query's output, and the PG value
// (the page number that the headings count).
#include "exchange/queryhost/positioning.h"
#include "exchange/exchangeport.h"

#include <cstring>
#include <string>

#include "exchange/outputlist.h"
#include "exchange/queryhost/qhstate.h"
#include "qx/cruncher.h"
#include "qx/outwin.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "exchange/exchange.h"
#include "records/records.h"
#include "qx/msgnum.h"
#include "qx/appstate.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/windows.h"

using namespace qx::host;
using qx::exchange::g_page;

namespace {

// Output kind bits: paged channels, the output window, and channels taking attribute codes. When
// attribute codes are on, headings put a tab before the title and the page label.
constexpr uint16_t kPaged = 0x0400;
constexpr uint16_t kOutputWindow = 0x0010;
constexpr uint16_t kAttributeCodes = 0x0800;
constexpr uint16_t kPageLabel = 20520;  // "Page: "

// The text area of the current window when the channel is the screen.
TEXTAREA* screen_area() {
    // Null unless the channel is the screen and the current window has a current line.
    if (output_kind() != OUT_SCREEN) return nullptr;
    WINDOWCONTEXT* window = CURWINDOW;
    return window && window->current_line ? &window->text : nullptr;
}

// Line ends until the watched line count equals the row (0-based); more
// than limit of them raise 27. When the count stops moving the row cannot
// be reached: 27 when stuck_raises, else the walk ends (a channel that does
// not count its lines).
template <typename Line>
void walk_to_row(Line line, uint32_t row, uint32_t limit, bool stuck_raises) {
    // g_page.locate_lines counts across the walk and is reset to 1 by STMTLOCATE. The check
    // against limit stops endless line ends when the target row lies beyond it.
    while (line() != row) {
        if (++g_page.locate_lines > limit) raise_error(qx::msg::kInvalidNumericParameter);
        const uint32_t before = line();
        emit_new_lines(1);
        if (line() != before) continue;
        if (stuck_raises) raise_error(qx::msg::kInvalidNumericParameter);
        break;
    }
}

void locate_on_screen(TEXTAREA& t, uint16_t column, uint16_t row) {
    // Rows and columns are 1-based here, while the caret is 0-based. Rows are walked only when
    // display paging is on.
    if (g_page.display_paging && static_cast<int32_t>(row - 1) != t.caret_row)
        walk_to_row([&] { return static_cast<uint32_t>(t.caret_row); }, row - 1u, t.line_limit, true);
    // A caret already past the target column moves to a new line first. LOCATE 5 with the caret at
    // column 10 lands at 0-based column 4 of the next line.
    if (t.caret_column > column - 1) emit_new_lines(1);
    place_text_caret(CURWINDOW, t.caret_row, static_cast<uint16_t>(column - 1));
}

void locate_on_page(uint16_t column, uint16_t row) {
    // The channel state is a copy: read it again after each output.
    walk_to_row([] { return static_cast<uint32_t>(g_output.channels().line); }, row - 1u,
                g_output.channels().page_length, false);
    if (g_output.channels().column > column - 1) emit_new_lines(1);
    const uint16_t at = g_output.channels().column;
    // Spaces pad up to the column: column 10 with the channel at 3 emits 6 spaces.
    if (at < column - 1) emit_spaces(static_cast<uint16_t>(column - 1 - at));
}

void locate_in_output_window(uint16_t column) {
    uint16_t at = 0;
    // Nothing happens without an output window, or when its column cannot be read (a nonzero
    // result).
    if (!g_output.channels().window || GETOUTPUTCOLUMN(g_output.channels().window, &at)) return;
    if (at > column - 1) {
        emit_new_lines(1);
        at = 0;
    }
    emit_spaces(static_cast<uint16_t>(column - 1 - at));
}

// The column headings of the query's field list, under the heading line.
void column_headings(QUERYRECORD* query) {
    qx::exchange::OutputListScope scope;
    const char* list = query->text[QT_COLUMNS] ? query->text[QT_COLUMNS] : "";
    OUTPUTLIST(list, OL_HEADING);
    // A field list with no fields still ends the heading with a blank line.
    if (!g_output_list.field_count) emit_new_lines(1);
}

void heading_line(QUERYRECORD* query) {
    if (query->header_options & QH_NONE) return;
    const int width = g_output.channels().width;
    const bool codes = output_kind() & kAttributeCodes;
    bool written = false;
    int date_width = 0;
    if (query->header_options & QH_DATE) {
        date_width = emit_date();
        written = true;
    }
    const char* title = query->text[QT_TITLE] ? query->text[QT_TITLE] : "";
    const int title_length = static_cast<int>(strnlen(title, QT_TITLE_CAPACITY));
    int centring = 0;
    if (title_length) {
        // With width 80, a 20-character title and a 10-column date, 20 spaces precede the title. A
        // negative centring counts as 0 in the page fill below.
        centring = (width - title_length) / 2 - date_width;
        if (centring > 0) emit_spaces(static_cast<uint16_t>(centring));
        else centring = 0;
        if (codes) emit_char('\t');
        emit_chars(title, static_cast<uint16_t>(title_length));
        written = true;
    }
    if (query->header_options & QH_PAGE) {
        std::string label = qx::load_oem_string(kPageLabel);
        if (label.size() > 80) label.resize(80);
        // Continuing the example with a 6-character label: 80 - 6 - 20 - 30 - 4 leaves 20 spaces
        // before the page label.
        const int fill = width - static_cast<int>(label.size()) - title_length - (date_width + centring) - 4;
        if (fill > 0) emit_spaces(static_cast<uint16_t>(fill));
        if (codes) emit_char('\t');
        emit_text(label.c_str());
        emit_integer(g_page.page);
        written = true;
    }
    // Two line ends follow a heading only if some part of it was written.
    if (written) emit_new_lines(2);
}

// Set while a heading prints, so output inside the heading that starts a page does not nest
// another heading.
bool g_in_heading = false;



}  // namespace

void STMTLOCATE(void) {
    const ChannelState ch = g_output.channels();
    TEXTAREA* area = screen_area();
    const bool paged = output_kind() & kPaged;
    // The limits follow the channel: paged output uses its width and page length, and the screen
    // uses 255 columns and line_limit + 1 rows (capped at 32767). The default row is the current
    // one, so omitting it keeps the row.
    uint16_t column_max = 32767, row_max = 32767, row = 1;
    if (paged) {
        column_max = ch.width;
        row_max = ch.page_length;
        row = static_cast<uint16_t>(ch.line + 1);
    } else if (area) {
        column_max = 255;
        row_max = static_cast<uint16_t>(area->line_limit < 32766 ? area->line_limit + 1 : 32767);
        row = static_cast<uint16_t>(area->caret_row + 1);
    }
    const auto column = static_cast<uint16_t>(read_number_clause(column_max));
    if (!column) raise_error(qx::msg::kInvalidParameter);
    if (take_comma()) {
        row = static_cast<uint16_t>(read_number_clause(row_max));
        if (!row) raise_error(qx::msg::kInvalidParameter);
    }
    struct CounterBack {
        // The counter is reset to 1 when this scope ends, including by unwinding.
        ~CounterBack() { g_page.locate_lines = 1; }
    } back;
    g_page.locate_lines = 1;
    if (paged) locate_on_page(column, row);
    else if (area) locate_on_screen(*area, column, row);
    else if (output_kind() & kOutputWindow) locate_in_output_window(column);
}

void STMTEJECT(void) {
    if (accept_keyword(TK_REPORT)) {
        qx::exchange::report_page_of(qx::exchange::g_current_query, 0);
        return;
    }
    const uint16_t group = accept_keyword(TK_GROUP);
    // The line count is 0 when no clause follows or the expression ends, and EJECTIFLESS always
    // ejects on 0.
    const uint16_t lines = no_more_clauses() || DMLENDEXPR(program_pointer()) ? 0 : static_cast<uint16_t>(read_number_clause(255));
    EJECTIFLESS(lines, group);
}

void EJECTIFLESS(uint16_t lines, uint16_t group) {
    // A GROUP eject is skipped on the last group.
    if (group && (g_page.output_flags & OF_LAST_GROUP)) return;
    const ChannelState ch = g_output.channels();
    const TEXTAREA* area = g_page.display_paging ? screen_area() : nullptr;
    uint32_t left = 0;
    if (output_kind() & kPaged) left = ch.page_length > ch.line ? ch.page_length - ch.line : 0;
    else if (area) left = area->line_limit + 1 > uint32_t(area->caret_row) ? area->line_limit + 1 - area->caret_row : 0;
    else return;
    if (lines && left >= lines) return;
    const auto watched = [&]() -> uint32_t {
        return area ? static_cast<uint32_t>(area->caret_row) : g_output.channels().line;
    };
    for (uint32_t i = 0; i < left; ++i) {
        const uint32_t before = watched();
        emit_new_lines(1);
        // The walk stops once the watched line stops rising, as when the page wraps back to its
        // top.
        if (watched() <= before) break;
    }
    g_page.page_break = 1;
}

void PRINTPAGEHEADING(void) {
    QUERYRECORD* query = qx::exchange::g_current_query;
    if (!query || g_in_heading) return;
    struct Guard {
        Guard() { g_in_heading = true; }
        ~Guard() { g_in_heading = false; }
    } guard;
    // The first page is still counted when its heading is omitted, so the next heading shows page
    // 2.
    if (++g_page.page > 1) g_page.output_flags |= OF_MORE_PAGES;
    if (!(g_page.page == 1 && (query->header_options & QH_OMIT_FIRST))) {
        // A bound, open report prints its page heading. Otherwise a heading block runs if the
        // query has one; failing that, the heading line and column headings are printed.
        if (qx::exchange::g_above.report_bound(query) && qx::exchange::g_above.report_open()) {
            qx::exchange::g_above.report_page_heading();
        } else if (query->options & QO_HEADING_BLOCK) {
            run_report_heading();
        } else {
            heading_line(query);
            column_headings(query);
        }
    }
    g_page.heading_done = 1;
    g_page.output_flags &= static_cast<uint16_t>(~OF_PAGE_OUTPUT);
}

namespace qx::exchange {

void report_page() {
    QUERYRECORD* query = g_current_query;
    // Raises the invalid form file error when no report is bound to the current query.
    if (!qx::exchange::g_above.report_bound(query)) raise_error(qx::msg::kInvalidFormFile);
    qx::exchange::g_above.output_band(query);
}

void report_page_of(QUERYRECORD* query, uint16_t last) {
    if (!qx::exchange::g_above.report_bound(query) || !qx::exchange::g_above.report_open())
        raise_error(qx::msg::kInvalidFormFile);
    qx::exchange::g_above.end_report_page(query, last);
}

void page_started() {
    // Headings are printed on a page start only for report output.
    if (g_page.output_flags & OF_REPORT) PRINTPAGEHEADING();
}

uint16_t page_number() { return g_page.page; }

}  // namespace qx::exchange
