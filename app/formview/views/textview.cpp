// The character-mode views: the table, record and page views written as
// lines of characters into the window's text area through the output
// channel.
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/views.h"
#include "formview/views/viewstate.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// Output attributes of the labels and of the values.
enum : uint16_t { ATTR_LABEL_ON = 44, ATTR_LABEL_COLOUR = 41, ATTR_LABEL_OFF = 45, ATTR_PLAIN = 40 };

// The record view writes a single screenful at a time while the exchange's page settings turn
// display paging on.
bool paging() { return qx::exchange::g_page.display_paging != 0; }

// A text cut or padded with blanks to width; line ends shown as blanks.
void write_cell(const char* text, uint16_t width) {
    // The cell starts all blanks, so a shorter text leaves blank padding and the loop cuts a
    // longer one at width: "ab" at width 4 gives "ab  ".
    std::string cell(width, ' ');
    for (uint16_t i = 0; i < width && text[i]; ++i) {
        const char c = text[i];
        // Line ends become blanks so that a multi-line text keeps to its one output line.
        cell[i] = (c == '\r' || c == '\n') ? ' ' : c;
    }
    emit_chars(cell.data(), width);
}

// Gives the current window only when it has a file, and raises kNoFileSelected otherwise, so
// callers use current_file without a further test.
WINDOWCONTEXT* window_with_file() {
    WINDOWCONTEXT* w = records::current_window();
    if (!w || !w->current_file) raise_error(msg::kNoFileSelected);
    return w;
}

// The page view's field at its row and column.
uint16_t draw_page_field(FIELDREC* field) {
    WINDOWCONTEXT* w = records::current_window();
    ViewFile& v = view_file(field->file);
    // The row is counted from the page's first row shown: a field at row 30 with page_first_row 10
    // goes to row 20.
    const int32_t row = int32_t(field->row) - v.page_first_row;
    // The text area's row count is its caret row limit plus one, or 25 when no limit is set.
    const uint16_t rows = w->text.caret.row_limit ? uint16_t(w->text.caret.row_limit + 1) : 25;
    // A field scrolled above the page, or beyond its rows, is not written at all.
    if (row < 0 || row > rows) return 0;
    place_text_caret(w, row, field->column);
    const bool names = field_names_shown();
    // With names shown, the field reads as its name and ':' in the label attributes, then a blank,
    // the value and a closing '|'.
    if (names) {
        emit_attribute(ATTR_LABEL_ON);
        emit_attribute(ATTR_LABEL_COLOUR);
        emit_text(field->name);
        emit_char(':');
        emit_attribute(ATTR_PLAIN);
        emit_attribute(ATTR_LABEL_OFF);
        emit_char(' ');
    }
    // The value is padded or cut to the field's format width, so the closing '|' always falls at
    // the same column.
    write_cell(FIELDVALUETEXT(field), field->format_width);
    if (names) emit_char('|');
    return 0;
}

}  // namespace

// Writes a field in one of three forms: the table's heading cell when header is set, the record
// view's line when line is set, otherwise the table's value cell.
void write_view_field(FIELDREC* field, uint16_t header, uint16_t line) {
    const char* name = field->name;
    if (header) {
        emit_attribute(ATTR_LABEL_ON);
        emit_attribute(ATTR_LABEL_COLOUR);
        // The heading is padded or cut to display_width, so it lines up over the value cells
        // written below it.
        write_cell(name, field->display_width);
        emit_char(' ');
        emit_attribute(ATTR_LABEL_OFF);
        emit_attribute(ATTR_PLAIN);
        return;
    }
    if (line) {
        if (field_names_shown()) {
            // Names are right-aligned in label_width: "Amount" with width 15 gets 9 blanks before
            // it; a name longer than the width is cut to it.
            const uint16_t width = view_file(field->file).label_width;
            const size_t n = std::strlen(name);
            emit_attribute(ATTR_LABEL_ON);
            emit_attribute(ATTR_LABEL_COLOUR);
            if (n < width) emit_spaces(uint16_t(width - n));
            emit_chars(name, uint16_t(n < width ? n : width));
            emit_char(':');
            emit_attribute(ATTR_LABEL_OFF);
            emit_attribute(ATTR_PLAIN);
            emit_char(' ');
        }
        const char* text = FIELDVALUETEXT(field);
        // Only the text up to the first CR or LF is written, so a multi-line value shows its first
        // line.
        emit_chars(text, uint16_t(std::strcspn(text, "\r\n")));
        return;
    }
    // The cell's text comes from the records layer at display_width and is followed by a blank
    // separating it from the next column.
    write_cell(records::cell_value_text(field, field->display_width).c_str(), field->display_width);
    emit_char(' ');
}

// Flag bits: 0x04 heading, 0x01 a line per field, 0x20 both, 0x08 stop after a screenful and start
// at first_shown, 0x02 last field first; the callers pass 9, 1, 4 and 0.
void write_view_fields(uint16_t flags) {
    WINDOWCONTEXT* w = window_with_file();
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    const uint16_t rows = w->text.caret.row_limit ? uint16_t(w->text.caret.row_limit + 1) : 25;
    uint16_t lines = 0;
    auto each = [&](FIELDREC* f) {
        // With 0x20 both header and line are nonzero, and write_view_field's heading branch is
        // taken.
        write_view_field(f, flags & 0x24, flags & 0x21);
        if (flags & 0x21) {
            emit_new_lines(1);
            ++lines;
            // Only with 0x08 does writing stop once the lines reach the row count: with 25 rows,
            // at the 25th field.
            if ((flags & 0x08) && lines >= rows) return false;
        }
        return true;
    };
    if (flags & 0x02) {
        FIELDREC* last = nullptr;
        // The last shown field is found by a forward walk; each backward step of prev_view_field
        // rescans from the first field.
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) last = f;
        for (FIELDREC* f = last; f; f = prev_view_field(file, f))
            if (!each(f)) break;
        return;
    }
    // The first shown field is the starting point only when paging; otherwise all fields are
    // written from the start.
    FIELDREC* f = (flags & 0x08) && v.first_shown ? v.first_shown : NEXTVIEWFIELD(file, nullptr);
    for (; f; f = NEXTVIEWFIELD(file, f))
        if (!each(f)) break;
}

void show_text_view(WINDOWCONTEXT* w) {
    FILEOBJECT* file = w->current_file;
    if (!file) return;
    ViewFile& v = view_file(file);
    // The checks run page, record, table, so with several view bits set the page view wins; the
    // PV_ bits recorded here tell scroll_text_view what was drawn.
    if (w->view & WCV_PAGE) {
        w->flags |= PV_PAGE;
        clear_output_area();
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) draw_page_field(f);
        // The caret goes to the line after the file's next row, counted from the page's first row.
        place_text_caret(w, int32_t(file->next_row) + 1 - v.page_first_row, 0);
        return;
    }
    if (w->view & WCV_RECORD) {
        // Paging clears the area, writes one screenful and sets PV_RECORD so that scrolling
        // applies; without paging all lines are appended with no PV_ bit.
        if (paging()) {
            clear_output_area();
            write_view_fields(9);
            w->flags |= PV_RECORD;
        } else {
            write_view_fields(1);
            emit_new_lines(1);
        }
        return;
    }
    if (w->view & WCV_TABLE) {
        // The heading is written once, before the first row; later calls find PV_TABLE set and
        // append only a row.
        if (!(w->flags & PV_TABLE)) {
            if (field_names_shown()) {
                write_view_fields(4);
                emit_new_lines(1);
            }
            w->flags |= PV_TABLE;
        }
        write_view_fields(0);
        emit_new_lines(1);
    }
}

uint16_t scroll_text_view(int32_t n) {
    WINDOWCONTEXT* w = records::current_window();
    if (!w || !w->current_file) return 0;
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    if (w->flags & PV_RECORD) {
        // first_shown moves by up to n fields, stopping at either end, while first_number keeps
        // its index: from the third field (2), n = -5 stops at the first (0).
        FIELDREC* f = v.first_shown ? v.first_shown : NEXTVIEWFIELD(file, nullptr);
        for (; n > 0; --n) {
            FIELDREC* next = NEXTVIEWFIELD(file, f);
            if (!next) break;
            f = next;
            ++v.first_number;
        }
        for (; n < 0; ++n) {
            FIELDREC* prev = prev_view_field(file, f);
            if (!prev) break;
            f = prev;
            --v.first_number;
        }
        v.first_shown = f;
        // A window that is not painted is redrawn through show_text_view.
        show_current_record(w, 0);
    } else if (w->flags & PV_PAGE) {
        const uint16_t rows = w->text.caret.row_limit ? uint16_t(w->text.caret.row_limit + 1) : 25;
        // A negative start, or a file whose next row fits on one screen, starts the page at 0; the
        // start is capped so start plus rows stays within 255: rows 25, start 220, n 20 gives 240,
        // capped to 230.
        int32_t first = int32_t(v.page_first_row) + n;
        if (first < 0 || file->next_row < rows) first = 0;
        if (first + rows > 255) first = 255 - rows;
        v.page_first_row = uint16_t(first);
        show_text_view(w);
    }
    return 0;
}

}  // namespace qx::formview
