// The editor at work while keys and clicks reach its window: the current
// line is edited by the single-line editor, stored back when it changed, and
// the key that ended the edit moves between lines, splits and joins lines,
// or marks the block; a click places the caret, a drag or a double click
// marks text. Block operations, the clipboard, undelete and the menu
// commands answer with a beep until they are built.
#include <algorithm>

#include "editors/editors.h"
#include "editors/text/editor.h"
#include "interp/hostport.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// Set for the whole of run_editor; a call made while it is set returns at once.
bool g_running = false;

struct Place {
    // This is the line and caret column before the key; act receives it, but only voids it.
    PROGRAMLINE* line;
    uint16_t column;
};

// In text mode with a ruler, this is the ruler's left margin; otherwise it is 0.
uint16_t margin() {
    const EDITVIEW* view = edit_view();
    return view->text_mode && view->current_ruler ? view->current_ruler->left : 0;
}

uint32_t current_number() {
    // This is the zero-based number of the caret's line: the top line number plus the caret row.
    const EDITVIEW* view = edit_view();
    return view->top_number + view->caret_row;
}

void leave_line() {
    // Clearing this makes run_editor render the new current line into the edit record on its next
    // pass. A changed line has already been stored by then.
    line_in_edit() = false;
}

// One line up or down, scrolling at the window's edge: false at the ends.
bool step_line(int direction) {
    // Lines are counted first, so the end checks use the current count. At the window's edge the
    // view scrolls through TXSCROLLLINES, and top_number only moves when that succeeds; the caret
    // row then stays. TXSYNCTOPLINE fits the current line to the new position.
    EDITVIEW* view = edit_view();
    count_lines();
    const uint32_t at = current_number();
    if (direction < 0 && at == 0) return false;
    if (direction > 0 && at + 1 >= view->line_count) return false;
    leave_line();
    if (direction < 0) {
        if (view->caret_row == 0) {
            if (TXSCROLLLINES(editor_caret(), -1)) {
                if (view->top_number) --view->top_number;
                TXREFRESH();
            }
        } else {
            --view->caret_row;
        }
    } else {
        if (view->caret_row + 1 >= view->rows) {
            if (TXSCROLLLINES(editor_caret(), 1)) {
                ++view->top_number;
                TXREFRESH();
            }
        } else {
            ++view->caret_row;
        }
    }
    TXSYNCTOPLINE();
    return true;
}

// Puts the caret on a line number, scrolled into view.
void go_to_line(uint32_t number, uint16_t column) {
    // A number past the end is clamped to the last line, and nothing happens when there are no
    // lines. A target outside the window is centred; for example, 20 rows and number 100 give top
    // 90 and caret row 10, and numbers below 10 give top 0.
    EDITVIEW* view = edit_view();
    count_lines();
    if (view->line_count == 0) return;
    number = std::min(number, view->line_count - 1);
    leave_line();
    if (number < view->top_number || number >= view->top_number + view->rows) {
        view->top_number = number >= view->rows / 2u ? number - view->rows / 2u : 0;
        TXREFRESH();
    }
    view->caret_row = number - view->top_number;
    view->caret_column = column;
    TXSYNCTOPLINE();
}

uint16_t line_end_column(PROGRAMLINE* line) {
    const EDITVIEW* view = edit_view();
    // The result is the line's editor_word value, offset by its own ruler's left margin in text
    // mode.
    return static_cast<uint16_t>(line->editor_word + (view->text_mode ? view_ruler_of(line)->left : 0));
}

// A click, double click or drag in the text rows.
void click(const MSG& m) {
    // Clicks above the text origin or at or below top_limit are ignored. The row gives a line
    // number clamped to the last line. The column rounds to the nearer cell boundary, then adds
    // the view's first column. For example, cw 8 and x 21 past the origin give (21+4)/8 = 3.
    EDITVIEW* view = edit_view();
    const TEXTCARET* k = editor_caret();
    int16_t cw = 8, lh = 16;
    g_port.text_cell(&cw, &lh);
    const int x = int16_t(LOWORD(m.lParam)), y = int16_t(HIWORD(m.lParam));
    if (y < k->y_origin || y >= k->top_limit) return;
    count_lines();
    const uint32_t row = uint32_t((y - k->y_origin) / lh);
    uint32_t number = std::min<uint32_t>(view->top_number + row, view->line_count ? view->line_count - 1 : 0);
    int column = (x - k->x_origin + cw / 2) / cw + int(view->first_column);
    uint16_t col = static_cast<uint16_t>(std::clamp(column, 0, int(LINEEDIT_COLUMNS - 1)));
    // A double click selects the word under it, after clearing any old selection, and leaves the
    // caret at the word's end.
    if (m.message == WM_LBUTTONDBLCLK) {
        uint16_t start = 0, end = 0;
        TXSELECTWORD(col, number, &start, &end);
        if (TXCLEARSELECTION()) TXREFRESH();
        if (end > start) {
            TXSETMARK(view->buffer, line_at(number), start, -2);
            TXSETBLOCKEND(line_at(number), end, 0);
            TXDRAWSELECTION(0);
        }
        go_to_line(number, end);
        return;
    }
    TEXTBLOCK* b = text_block();
    // A shift-click only extends a block that is already marked in this buffer.
    if ((m.wParam & MK_SHIFT) && b->buffer == view->buffer) {
        TXSETBLOCKEND(line_at(number), col, 0);
        TXDRAWSELECTION(0);
        go_to_line(number, col);
        return;
    }
    // While the button is still down, TXDRAGSELECT follows the drag, and the caret goes to the end
    // point it returns.
    if (GetKeyState(VK_LBUTTON) & 0x8000) {
        uint16_t anchor_col = col, other_col = col;
        uint32_t anchor_line = number, other_line = number;
        TXDRAGSELECT(&anchor_col, &anchor_line, &other_col, &other_line);
        go_to_line(other_line, other_col);
        return;
    }
    // A plain click clears any selection and moves the caret.
    if (TXCLEARSELECTION()) TXREFRESH();
    go_to_line(number, col);
}

// Carries out the key that ended the line's edit. False to leave.
bool act(uint16_t code, Place before_key) {
    // Codes that leave the line rely on step_line, go_to_line or leave_line clearing line_in_edit,
    // so the next pass loads the new current line.
    EDITVIEW* view = edit_view();
    const uint16_t left = margin();
    switch (code) {
        case 26: {
            // The message the port kept decides what happens. A click in the editor window is
            // taken and placed. A non-client click or a system command is taken and dispatched,
            // and the loop goes on only while the window still exists. Anything else ends the
            // editor.
            const MSG* kept = g_port.kept_message();
            MSG m = kept ? *kept : MSG{};
            HWND w = editor_window();
            if (m.hwnd == w && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK)) {
                MSG taken;
                PeekMessage(&taken, w, m.message, m.message, PM_REMOVE);
                click(m);
                return true;
            }
            if (m.hwnd == w && (m.message == WM_NCLBUTTONDOWN || m.message == WM_NCLBUTTONDBLCLK ||
                                m.message == WM_SYSCOMMAND)) {
                MSG taken;
                PeekMessage(&taken, w, m.message, m.message, PM_REMOVE);
                DispatchMessage(&taken);
                return editor_window() != nullptr;
            }
            return false;
        }
        case 435:
            // Code 435 steps one line up and code 436 one line down; the caret column is kept.
            step_line(-1);
            return true;
        case 436:
            step_line(1);
            return true;
        case 433:  // Left at the line start: end of the previous line
            if (step_line(-1)) view->caret_column = line_end_column(view->current_line);
            return true;
        case 434:  // Right at the end: start of the next line
            if (step_line(1)) view->caret_column = left;
            return true;
        case 437:
        case 438: {
            // The top moves by a full window and is clamped so the last page is full; for example,
            // 100 lines, 20 rows and top 90 paging down give 80. The caret row is kept.
            count_lines();
            const int32_t rows = view->rows, count = int32_t(view->line_count);
            int32_t top = int32_t(view->top_number) + (code == 437 ? -rows : rows);
            top = std::clamp(top, 0, std::max(0, count - rows));
            leave_line();
            view->top_number = uint32_t(top);
            TXREFRESH();
            return true;
        }
        case 439:
            // Codes 439 and 440 move to the window's top and bottom rows without scrolling.
            leave_line();
            view->caret_row = 0;
            return true;
        case 440:
            leave_line();
            view->caret_row = view->rows ? view->rows - 1u : 0;
            return true;
        case 2:
            // Code 2 goes to the first line at the margin; code 456 goes to the last line at its
            // end column.
            go_to_line(0, left);
            return true;
        case 456: {
            count_lines();
            PROGRAMLINE* last = line_at(view->line_count - 1);
            go_to_line(view->line_count - 1, last ? line_end_column(last) : left);
            return true;
        }
        case 13:
            // In text mode, the line is split at the caret, the current line gets TLF_HARDEND, and
            // the caret goes to the next line's margin. Program lines simply move to column 0 of
            // the next line.
            if (view->text_mode) {
                TXSPLITLINE(1);
                view->current_line->editor_byte |= TLF_HARDEND;
                TXREFRESH();
                if (step_line(1)) view->caret_column = left;
                TXREFRESH();
                return true;
            }
            if (step_line(1)) view->caret_column = 0;
            return true;
        case 14: {
            // An empty line below the current one (caret past column 0), else above it.
            TXBEGINCHANGE();
            // TXBEGINCHANGE runs before the insertion. When inserting above, the caret row moves
            // down one, or the view scrolls when it is on the last row, so the caret stays on the
            // same line, now one further down.
            PROGRAMLINE* line = view->current_line;
            const uint16_t column = view->caret_column;
            if (column > 0) {
                insert_text_line(view->buffer, line, "", 0, view->text_mode ? TLF_HARDEND : 0);
                count_lines();
                step_line(1);
                view->caret_column = column;
            } else {
                insert_text_line(view->buffer, previous_line(view->buffer, line), "", 0,
                                 view->text_mode ? TLF_HARDEND : 0);
                count_lines();
                leave_line();
                if (view->caret_row + 1 < view->rows)
                    ++view->caret_row;
                else
                    ++view->top_number;
            }
            TXREFRESH();
            return true;
        }
        case 457:
            // Code 457 splits without a hard end and moves to the next line at the margin.
            TXSPLITLINE(1);
            TXREFRESH();
            if (step_line(1)) view->caret_column = left;
            return true;
        case 1:
            // When the join fails, the editor beeps; the line is reloaded either way.
            if (!TXJOINLINES()) g_port.BEEP();
            leave_line();
            TXREFRESH();
            return true;
        case 8:
            // On the first line nothing happens. Otherwise the caret goes to the end of the
            // previous line, and that line is joined with the next.
            if (current_number() == 0) return true;
            step_line(-1);
            view->caret_column = line_end_column(view->current_line);
            if (!TXJOINLINES()) g_port.BEEP();
            leave_line();
            TXREFRESH();
            return true;
        case 27:
        case 459:
            // Codes 27 and 459 clear the selection.
            TXCLEARSELECTION();
            return true;
        case 430: {
            TEXTBLOCK* b = text_block();
            // The first press sets the mark at the caret. A second press in the same buffer sets
            // the block end there, and a block of zero size is cleared again.
            if (!b->buffer || b->buffer != view->buffer) {
                TXSETMARK(view->buffer, view->current_line, view->caret_column, -2);
            } else {
                TXSETBLOCKEND(view->current_line, view->caret_column, 0);
                if (b->start_line == b->end_line && b->start_column == b->end_column) TXCLEARSELECTION();
            }
            TXDRAWSELECTION(0);
            (void)before_key;
            return true;
        }
        case 0x4000: {
            // Typing ran past the right margin: the last word moves on.
            const uint16_t column = view->caret_column;
            PROGRAMLINE* line = view->current_line;
            TXWRAP(view->buffer, line, ruler_width(view->current_ruler), 0);
            const uint16_t end = line_end_column(view->current_line);
            leave_line();
            TXREFRESH();
            if (column > end && step_line(1))
                view->caret_column = static_cast<uint16_t>(left + (column - end - 1));
            return true;
        }
        default:
            // Any code with no action here beeps.
            g_port.BEEP();
            return true;
    }
}

}  // namespace

void run_editor(uint16_t first, const MSG* click_message) {
    // Runs until act returns false, there is no current line, the editor window disappears, or
    // catch_errors gives 11. On the first pass, click_message is handled before anything else. The
    // first key is then pushed to the line editor ahead of window keys. Each later pass loads the
    // line if needed, edits it, stores it when changed, and acts on the ending code.
    if (g_running || !editor_window()) return;
    g_running = true;
    uint16_t pending = first;
    MSG pending_click{};
    bool has_click = click_message != nullptr;
    if (has_click) pending_click = *click_message;
    for (bool go_on = true; go_on && editor_window();) {
        // Each pass runs under catch_errors. Errors without ERR_SILENT are shown, and the loop
        // carries on.
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
            EDITVIEW* view = edit_view();
            TXSYNCTOPLINE();
            PROGRAMLINE* line = view->current_line;
            if (!line) {
                go_on = false;
                return;
            }
            const TEXTRULER* ruler = view->current_ruler;
            const uint16_t left = view->text_mode && ruler ? ruler->left : 0;
            // Program lines edit from column 0 across 255 columns.
            const uint16_t width = view->text_mode ? ruler_width(ruler) : 255;
            if (view->caret_column < left) view->caret_column = left;
            // Only a newly entered line is rendered into the edit record; while line_in_edit stays
            // set, the record keeps its edits between passes.
            if (!line_in_edit()) {
                TXRENDERLINE(line->text, line_edit(), view->text_mode ? line->editor_byte : 0, left);
                line_in_edit() = true;
                line_dirty() = false;
            }
            TEXTCARET* k = editor_caret();
            k->row = uint16_t(view->caret_row);
            k->column = view->caret_column;
            k->first_column = view->first_column;
            const Place before_key{line, view->caret_column};
            uint16_t code;
            // A pending click takes a pass of its own, ahead of the pending key.
            if (has_click) {
                has_click = false;
                click(pending_click);
                return;
            }
            // A key from the window procedure goes to the line editor first.
            if (pending) {
                push_key(pending);
                pending = 0;
            }
            code = TXEDITLINE(k, line_edit(), left, width,
                              static_cast<uint16_t>(EDM_EDITOR | (view->text_mode ? EDM_TEXT : 0)));
            view->caret_column = k->column;
            view->first_column = k->first_column;
            // A changed line is stored before act runs. A wrap becomes 0x4000 for act; every other
            // code keeps only its low 14 bits.
            if (code & EDL_CHANGED) {
                const bool wrap = code == EDL_WRAP;
                TXSTORELINE(static_cast<uint16_t>(code & 0x3FFF));
                code = wrap ? 0x4000 : static_cast<uint16_t>(code & 0x3FFF);
                TXSYNCTOPLINE();
                TXREFRESH();
            }
            go_on = act(code, before_key);
        });
        if (e == 11) break;
        if (e && !(e & ERR_SILENT)) REPORTERROR(REPORT_SHOW, e);
    }
    // A line left in the middle of its edit is stored all the same.
    if (line_in_edit() && line_dirty() && editor_window()) {
        edit_view()->caret_column = editor_caret()->column;
        const uint16_t e = catch_errors(TRAP_CALLBACK, [] { TXSTORELINE(0); });
        if (e && !(e & ERR_SILENT)) REPORTERROR(REPORT_SHOW, e);
        TXREFRESH();
    }
    // Hides the caret when it is shown, saves the edit position for program views, and resets the
    // state so the next call starts fresh.
    if (TEXTCARET* k = editor_caret(); k->shown) g_port.HIDETEXTCARET(k);
    if (PROGRAMRECORD* p = current_program(); p && !edit_view()->text_mode) SAVEPROGEDITPOS(p);
    line_in_edit() = false;
    g_running = false;
}

}  // namespace qx::editors
