// The editor's command loop: the single-line editor edits the current
// line until a key it does not handle arrives; the line is stored back when
// it changed and the key's command is carried out on the buffer (moving
// between lines, splitting and joining, deleting and restoring lines, the
// block and the clipboard, word wrap). Clicks and menu commands that arrive
// while it waits are taken in the same loop.
#include <algorithm>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/programfile.h"
#include "editors/text/editor.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/help.h"
#include "qx/msgnum.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// The message whose wParam low word carries a command id, tested against editor and main-window
// commands in TXMOUSEINPUT.
constexpr UINT kMenuCommand = 1125;

// Set only while TXMOUSEINPUT runs a menu command, and read through in_command_loop.
bool g_in_loop = false;
// Cleared before each run of TXCOMMANDLOOP. When set during the run, TXEDIT and TXEDITKEY reopen
// the buffer and run the loop again.
bool g_reenter = false;
// Keeps TXCOMMANDLOOP from running inside itself. TXEDITKEY also returns while it is set.
bool g_loop_running = false;
// The message by which the window goes after it was closed.
constexpr UINT kCloseLater = 1129;
// A click handed over by editor_click. The next TXMOUSEINPUT takes it before any held message, and
// a second click before then overwrites it.
MSG g_click{};
bool g_has_click = false;

// Lines deleted with Ctrl+D, the last one restored first.
struct DeletedLine {
    LISTHEAD* buffer;
    std::string text;
    uint8_t flags;
};
// A stack shared by all buffers. Restoring takes the top entry only when it belongs to the shown
// buffer, and the stack is cleared whenever an edited line is stored.
std::vector<DeletedLine> g_deleted;


struct Place {
    PROGRAMLINE* line;
    uint16_t column;
};

// The current ruler's left edge in text mode when a ruler exists, else 0, in window columns.
uint16_t margin() {
    const EDITVIEW* view = edit_view();
    return view->text_mode && view->current_ruler ? view->current_ruler->left : 0;
}

// The caret's zero-based line number in the buffer.
uint32_t current_number() {
    const EDITVIEW* view = edit_view();
    return view->top_number + view->caret_row;
}

// Called after a command moves the caret or changes lines, so the next pass of the loop renders
// the new current line into the line editor from the buffer.
void leave_line() {
    line_in_edit() = false;
}

// One line up or down, scrolling at the window's edge: false at the ends.
bool step_line(int direction) {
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

// The blanks that begin an edited line.
uint16_t indentation(const LINEEDITBUF* e) {
    // Example: "   x" gives 3. A line of blanks only, or an empty line, gives 0.
    uint16_t i = 0;
    while (i < e->length && e->text[i] == ' ') ++i;
    return i < e->length ? i : 0;
}

// The cached length plus the ruler margin in text mode, so the result is a window column just past
// the text.
uint16_t line_end_column(PROGRAMLINE* line) {
    const EDITVIEW* view = edit_view();
    return static_cast<uint16_t>(line->editor_word + (view->text_mode ? view_ruler_of(line)->left : 0));
}

// A click, double click or drag in the text rows.
uint16_t click(const MSG& m) {
    EDITVIEW* view = edit_view();
    const TEXTCARET* k = editor_caret();
    // These cell sizes are used if text_cell leaves them unset.
    int16_t cw = 8, lh = 16;
    g_windows.text_cell(&cw, &lh);
    const int x = int16_t(LOWORD(m.lParam)), y = int16_t(HIWORD(m.lParam));
    if (y < k->y_origin || y >= k->top_limit) return 1;
    count_lines();
    // Half a cell is added so a click rounds to the nearest cell boundary. Example: cell width 8
    // and x 13 past the origin give column 2 plus first_column.
    const uint32_t row = uint32_t((y - k->y_origin) / lh);
    // The number is clamped to the last line, or 0 for an empty buffer.
    uint32_t number = std::min<uint32_t>(view->top_number + row, view->line_count ? view->line_count - 1 : 0);
    int column = (x - k->x_origin + cw / 2) / cw + int(view->first_column);
    uint16_t col = static_cast<uint16_t>(std::clamp(column, 0, int(LINEEDIT_COLUMNS - 1)));
    // A double click selects the word under the pointer when there is one and leaves the caret at
    // the word's end.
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
        return 1;
    }
    TEXTBLOCK* b = text_block();
    if ((m.wParam & MK_SHIFT) && b->buffer == view->buffer) {
        TXSETBLOCKEND(line_at(number), col, 0);
        TXDRAWSELECTION(0);
        go_to_line(number, col);
        return 0x4000;
    }
    // With the button still down, TXDRAGSELECT follows the drag, and the caret goes to the end the
    // drag reached.
    if (GetKeyState(VK_LBUTTON) & 0x8000) {
        uint16_t anchor_col = col, other_col = col;
        uint32_t anchor_line = number, other_line = number;
        TXDRAGSELECT(&anchor_col, &anchor_line, &other_col, &other_line);
        go_to_line(other_line, other_col);
        return 0xC000;
    }
    if (TXCLEARSELECTION()) TXREFRESH();
    go_to_line(number, col);
    return 0x8000;
}


// The first line of the paragraph a text line belongs to.
PROGRAMLINE* paragraph_start(PROGRAMLINE* line) {
    EDITVIEW* view = edit_view();
    for (;;) {
        PROGRAMLINE* before = previous_line(view->buffer, line);
        if (!before || (before->editor_byte & TLF_HARDEND) || (line->editor_byte & TLF_NEWRULER)) return line;
        line = before;
    }
}

// Ctrl+D: the current line goes to the undelete list (not the empty last line).
void delete_current_line() {
    EDITVIEW* view = edit_view();
    PROGRAMLINE* line = view->current_line;
    // The buffer's last line, which has no next line, is never deleted.
    if (!line || !next_line(line)) return;
    TXBEGINCHANGE();
    TEXTBLOCK* b = text_block();
    // The block is cleared only when it starts or ends on this line.
    if (b->buffer == view->buffer && (b->start_line == line || b->end_line == line)) TXCLEARSELECTION();
    // The stored bytes are kept as they are, and the ruler-start flag is removed, so a restored
    // line never begins a ruler.
    g_deleted.push_back({view->buffer, line->text, uint8_t(line->editor_byte & ~TLF_NEWRULER)});
    const uint16_t column = view->caret_column;
    leave_line();
    TXDROPLINE(view->buffer, line);
    // Cleared so that the view keeps no pointer to the freed line. The sync below sets it from the
    // caret row.
    view->current_line = nullptr;
    if (view->text_mode)
        text_buffer()->file.flags |= NFL_CHANGED;
    else if (PROGRAMRECORD* p = current_program(); p && view->buffer == &p->lines)
        p->file.flags |= NFL_CHANGED;
    count_lines();
    TXSYNCTOPLINE();
    view->caret_column = column;
    TXREFRESH();
}

// Ctrl+Z: the last deleted line comes back above the current line.
void restore_line() {
    EDITVIEW* view = edit_view();
    if (g_deleted.empty() || g_deleted.back().buffer != view->buffer) {
        g_windows.alert_sound();
        return;
    }
    TXBEGINCHANGE();
    const DeletedLine d = g_deleted.back();
    g_deleted.pop_back();
    PROGRAMLINE* line = view->current_line;
    PROGRAMLINE* before = line ? previous_line(view->buffer, line) : nullptr;
    leave_line();
    PROGRAMLINE* added = insert_text_line(view->buffer, before, d.text.c_str(), uint16_t(d.text.size()), d.flags);
    if (!added) raise_error(qx::msg::kInsufficientMemory);
    if (view->text_mode) {
        added->editor_word = TXDISPLAYLENGTH(added->text);
        TXWRAP(view->buffer, added, ruler_width(view_ruler_of(added)), 1);
        text_buffer()->file.flags |= NFL_CHANGED;
    } else {
        PRGMEASURELINES(current_program(), added);
        if (PROGRAMRECORD* p = current_program(); p && view->buffer == &p->lines) p->file.flags |= NFL_CHANGED;
    }
    count_lines();
    TXSYNCTOPLINE();
    TXREFRESH();
}

// Cut, copy and paste.
void clipboard_command(uint16_t code) {
    EDITVIEW* view = edit_view();
    TEXTBLOCK* b = text_block();
    const bool marked = b->buffer && b->buffer == view->buffer;
    if (code == 449) {
        leave_line();
        if (uint16_t e = TXPASTE(view->buffer, nullptr)) raise_error(e);
        TXREFRESH();
        return;
    }
    if (!marked) {
        g_windows.alert_sound();
        return;
    }
    // The change begins before the copy, so the later deletion falls within it.
    if (code == 447) TXBEGINCHANGE();
    if (uint16_t e = TXCOPYBLOCK(view->buffer, nullptr, 0)) raise_error(e);
    if (code == 447) {
        leave_line();
        TXDELETEBLOCK(view->buffer, view->text_mode);
        TXREFRESH();
    }
}

// Carries out the key that ended the line's edit. False to leave.
bool act(uint16_t code, uint16_t* leave_code) {
    EDITVIEW* view = edit_view();
    const uint16_t left = margin();
    switch (code) {
        case 26: {
            uint16_t column = 0, end_column = 0;
            uint32_t line = 0, end_line = 0;
            const uint16_t r = TXMOUSEINPUT(&column, &line, &end_column, &end_line);
            // Any other result from TXMOUSEINPUT keeps the loop running.
            if (r == 26) {
                *leave_code = 26;
                return false;
            }
            return editor_window() != nullptr;
        }
        case 435:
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
        // The top moves by a whole page and is clamped so that the last page stays full. Example:
        // 20 rows, 50 lines and top 40 paging down give top 30. The caret row is unchanged.
        case 438: {
            count_lines();
            const int32_t rows = view->rows, count = int32_t(view->line_count);
            int32_t top = int32_t(view->top_number) + (code == 437 ? -rows : rows);
            top = std::clamp(top, 0, std::max(0, count - rows));
            leave_line();
            view->top_number = uint32_t(top);
            TXREFRESH();
            return true;
        }
        // These put the caret on the window's top or bottom row without scrolling.
        case 439:
            leave_line();
            view->caret_row = 0;
            return true;
        case 440:
            leave_line();
            view->caret_row = view->rows ? view->rows - 1u : 0;
            return true;
        case 2:
            go_to_line(0, left);
            return true;
        case 456: {
            count_lines();
            PROGRAMLINE* last = line_at(view->line_count - 1);
            go_to_line(view->line_count - 1, last ? line_end_column(last) : left);
            return true;
        }
        case 13:
            // In text mode Enter splits the line at the caret and marks the first part's end hard.
            // The caret then starts the next line at the margin.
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
        // After Enter at the end of a program line, the caret column here is the indentation set
        // in TXCOMMANDLOOP, so the new line starts indented.
        case 14: {
            // An empty line below the current one (caret past column 0), else above it.
            TXBEGINCHANGE();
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
        // Splits without marking a hard end, so the two parts stay one paragraph.
        case 457:
            TXSPLITLINE(1);
            TXREFRESH();
            if (step_line(1)) view->caret_column = left;
            return true;
        case 1:
            if (!TXJOINLINES()) g_windows.alert_sound();
            leave_line();
            TXREFRESH();
            return true;
        // At the first line nothing happens. Otherwise the caret goes to the end of the previous
        // line, and that line is joined with the current one.
        case 8:
            if (current_number() == 0) return true;
            step_line(-1);
            view->caret_column = line_end_column(view->current_line);
            if (!TXJOINLINES()) g_windows.alert_sound();
            leave_line();
            TXREFRESH();
            return true;
        case 4:
            delete_current_line();
            return true;
        case 458:
            restore_line();
            return true;
        // Rewraps from the start of the caret's paragraph at the current ruler's width.
        case 6:
            if (view->text_mode && view->current_line) {
                TXBEGINCHANGE();
                leave_line();
                TXWRAP(view->buffer, paragraph_start(view->current_line), ruler_width(view->current_ruler), 1);
                count_lines();
                TXSYNCTOPLINE();
                TXREFRESH();
            }
            return true;
        // Only the underline and italic bits are set, from current_style, over a block in this
        // buffer.
        case 15: {
            TEXTBLOCK* b = text_block();
            if (view->text_mode && b->buffer == view->buffer) {
                leave_line();
                TXAPPLYSTYLE(view->buffer, TLF_UNDERLINE | TLF_ITALIC, current_style());
                TXREFRESH();
            }
            return true;
        }
        case KEY_DELETE_BLOCK: {
            TEXTBLOCK* b = text_block();
            if (b->buffer == view->buffer) {
                leave_line();
                TXDELETEBLOCK(view->buffer, view->text_mode);
                TXREFRESH();
            } else {
                g_windows.alert_sound();
            }
            return true;
        }
        case 447:
        case 448:
        case 449:
            clipboard_command(code);
            return true;
        case 27:
        case 459:
            TXCLEARSELECTION();
            return true;
        // The held message is cleared before the command runs, so it is carried out only once.
        case 463: {
            // A Paste Item command taken while the line was edited.
            const MSG* kept = g_windows.held_message();
            const uint16_t id = kept ? uint16_t(LOWORD(kept->wParam)) : 0;
            if (kept) const_cast<MSG*>(kept)->message = 0;
            leave_line();
            if (id) TXMENUCOMMAND(id);
            return editor_window() != nullptr;
        }
        // With no block in this buffer, the caret sets the block's start. Otherwise it sets the
        // end, and a block that ends where it starts is cleared.
        case 430: {
            TEXTBLOCK* b = text_block();
            if (!b->buffer || b->buffer != view->buffer) {
                TXSETMARK(view->buffer, view->current_line, view->caret_column, -2);
            } else {
                TXSETBLOCKEND(view->current_line, view->caret_column, 0);
                if (b->start_line == b->end_line && b->start_column == b->end_column) TXCLEARSELECTION();
            }
            TXDRAWSELECTION(0);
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
            // Example: margin 0, the wrapped line now ending at column 60 and the caret at 64 put
            // the caret at column 3 of the next line.
            if (column > end && step_line(1))
                view->caret_column = static_cast<uint16_t>(left + (column - end - 1));
            return true;
        }
        default:
            g_windows.alert_sound();
            return true;
    }
}

// Editor command ids lie in the half-open range from kWindowDefaultSize up to kEditorEnd.
bool is_editor_id(uint16_t id) {
    return id >= cmd::kWindowDefaultSize && id < cmd::kEditorEnd;
}

}  // namespace

bool& in_command_loop() { return g_in_loop; }
bool command_loop_running() { return g_loop_running; }
bool& reenter_editor() { return g_reenter; }

// Called whenever the command loop stores an edited line, so lines deleted before the edit can no
// longer be restored.
void forget_undelete_list() {
    g_deleted.clear();
}

void editor_click(const MSG& m) {
    g_click = m;
    g_has_click = true;
}

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

// Handles one message: a click handed over by editor_click, or else the held message. It returns
// 26 to leave the command loop and otherwise a result to go on with. The position outputs are set
// only for clicks in the text.
uint16_t TXMOUSEINPUT(uint16_t* column, uint32_t* line, uint16_t* end_column, uint32_t* end_line) {
    HWND w = editor_window();
    MSG m{};
    if (g_has_click) {
        g_has_click = false;
        m = g_click;
    } else if (const MSG* kept = g_windows.held_message()) {
        m = *kept;
    }
    const EDITVIEW* view = edit_view();
    // Editor commands are accepted from the editor window or the main window.
    if (m.message == kMenuCommand && (m.hwnd == w || m.hwnd == HWNDFRAME) && is_editor_id(uint16_t(LOWORD(m.wParam)))) {
        // Taken from the queue by the key wait: carried out here, once.
        if (const MSG* kept = g_windows.held_message()) const_cast<MSG*>(kept)->message = 0;
        g_in_loop = true;
        uint16_t r = 0;
        // Errors are caught and reported here, so a failing command does not end the loop. A
        // closed window or a result of 26 leaves; any other nonzero result is pushed as a key for
        // the next pass.
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { r = TXMENUCOMMAND(uint16_t(LOWORD(m.wParam))); });
        g_in_loop = false;
        if (e && !(e & ERR_SILENT)) report_error(REPORT_SHOW, e);
        if (!editor_window()) return 26;
        if (r == 26) return 26;
        if (r) push_key(r);
        return 1;
    }
    if (m.message == kMenuCommand && m.hwnd == HWNDFRAME) {
        // Another command of the main window: it runs once the editor is left.
        PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
        return 26;
    }
    if (m.hwnd == w && w && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) && HWNDFRAME &&
        INHELPMODE(HWNDFRAME)) {
        // In help mode the click asks for help on the window.
        MSG taken;
        // The queued copy is removed before dispatch, so the message is not handled twice.
        PeekMessage(&taken, w, m.message, m.message, PM_REMOVE);
        DispatchMessage(&taken);
        return 1;
    }
    if (m.hwnd == w && w && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK)) {
        MSG taken;
        PeekMessage(&taken, w, m.message, m.message, PM_REMOVE);
        // Both ends of the reported range are the caret's position after the click moved it.
        const uint16_t r = click(m);
        *column = view->caret_column;
        *line = view->top_number + view->caret_row;
        *end_column = *column;
        *end_line = *line;
        return r;
    }
    if (m.hwnd == w && w &&
        (m.message == WM_NCLBUTTONDOWN || m.message == WM_NCLBUTTONDBLCLK || m.message == WM_SYSCOMMAND)) {
        MSG taken;
        PeekMessage(&taken, w, m.message, m.message, PM_REMOVE);
        DispatchMessage(&taken);
        // Closed (its close box, Alt+F4): the loop is left before the window
        // goes, so that keys typed meanwhile are not taken for its text.
        MSG closing;
        // The close message is only looked at, not removed, so it still reaches its handler.
        if (!editor_window() || PeekMessage(&closing, w, kCloseLater, kCloseLater, PM_NOREMOVE)) return 26;
        return 1;
    }
    // With nothing to handle, focus goes to the main window and the loop is left.
    if (!m.hwnd && HWNDFRAME) SetFocus(HWNDFRAME);
    return 26;
}

// Each pass syncs the current line, renders it into the line editor when it is not held there, and
// gets a code from the pending key or the line editor. An edited line is stored before act carries
// out the code. The loop ends when act returns false, no current line remains, the window closes,
// or a break error arrives.
uint16_t TXCOMMANDLOOP(uint32_t start_line, uint16_t start_column, uint16_t first) {
    // Refused while another run is active or without an editor window.
    if (g_loop_running || !editor_window()) return 26;
    g_loop_running = true;
    (void)start_line;
    (void)start_column;
    set_accepting_commands(true);
    g_windows.note_in_status(edit_view()->text_mode ? 9503 : 9504);
    // Program lines are measured once before the loop starts.
    if (!edit_view()->text_mode && current_program()) PRGMEASURELINES(current_program(), nullptr);
    uint16_t pending = first;
    uint16_t leave_code = 26;
    for (bool go_on = true; go_on && editor_window();) {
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
            const uint16_t width = view->text_mode ? ruler_width(ruler) : 255;
            // The caret never stands left of the ruler margin.
            if (view->caret_column < left) view->caret_column = left;
            if (!line_in_edit()) {
                TXRENDERLINE(line->text, line_edit(), view->text_mode ? line->editor_byte : 0, left);
                line_in_edit() = true;
                line_dirty() = false;
            }
            TEXTCARET* k = editor_caret();
            k->row = uint16_t(view->caret_row);
            k->column = view->caret_column;
            k->first_column = view->first_column;
            uint16_t code;
            // The loop's own codes skip the line editor. Any other first key is pushed, so
            // TXEDITLINE reads it before further input.
            if (pending == 26 || pending == 447 || pending == 448 || pending == 449 || pending == 6 ||
                pending == 15) {
                // Codes of the loop itself go straight to their command.
                code = pending;
                pending = 0;
            } else {
                // A key from the window procedure goes to the line editor first.
                if (pending) {
                    push_key(pending);
                    pending = 0;
                }
                code = TXEDITLINE(k, line_edit(), left, width,
                                  static_cast<uint16_t>(EDM_EDITOR | (view->text_mode ? EDM_TEXT : 0)));
                view->caret_column = k->column;
                view->first_column = k->first_column;
            }
            // The low 14 bits hold the command code. The line is stored before act, so the command
            // sees the edit in the buffer. A wrap code becomes 0x4000 for act.
            if (code & EDL_CHANGED) {
                const bool wrap = code == EDL_WRAP;
                // Enter at the end of a program line: the caret already
                // stands at the new line's indentation, but the line is
                // stored with the caret where the typing ended, and the new
                // line takes the indentation of the line as stored.
                const bool opened = !view->text_mode && (code & 0x3FFF) == 14 && view->caret_column > 0;
                if (opened) view->caret_column = line_edit()->length;
                forget_undelete_list();
                TXSTORELINE(static_cast<uint16_t>(code & 0x3FFF));
                // Example: a stored "    x = 1" puts the caret at column 4. A line without leading
                // blanks puts it at column 1.
                if (opened) view->caret_column = std::max<uint16_t>(indentation(line_edit()), 1);
                code = wrap ? 0x4000 : static_cast<uint16_t>(code & 0x3FFF);
                TXSYNCTOPLINE();
                TXREFRESH();
            }
            go_on = act(code, &leave_code);
        });
        // A break ends the loop without a report. Other errors are reported, and the loop goes on.
        if (e == qx::msg::kBreak) break;
        if (e && !(e & ERR_SILENT)) report_error(REPORT_SHOW, e);
    }
    // A line left in the middle of its edit is stored all the same.
    if (line_in_edit() && line_dirty() && editor_window()) {
        // Stored with the caret where the typing ended.
        edit_view()->caret_column = editor_caret()->column;
        const uint16_t e = catch_errors(TRAP_CALLBACK, [] { TXSTORELINE(0); });
        if (e && !(e & ERR_SILENT)) report_error(REPORT_SHOW, e);
        TXREFRESH();
    }
    if (TEXTCARET* k = editor_caret(); k->shown) g_windows.hide_caret(k);
    if (PROGRAMRECORD* p = current_program(); p && !edit_view()->text_mode) SAVEPROGEDITPOS(p);
    // Reset so the next run renders the line afresh and may start again.
    line_in_edit() = false;
    g_loop_running = false;
    return leave_code;
}

// Opens the buffer, then runs the command loop. It repeats while the loop asked to be reentered
// and the window exists, reopening the buffer each time. A protected program is opened but not
// edited.
void TXEDIT(PROGRAMLINE* line, uint16_t text) {
    uint16_t column = 0;
    uint32_t at = 0;
    TXOPENBUFFER(line, text, &column, &at);
    for (;;) {
        if (!editor_window()) return;
        if (!text && current_program() && (current_program()->flags & PRG_PROTECTED)) return;
        g_reenter = false;
        TXCOMMANDLOOP(at, column, 0);
        if (!g_reenter || !editor_window()) return;
        at = TXOPENBUFFER(nullptr, edit_view()->text_mode, &column, nullptr);
    }
}

// Runs the loop with code as its first key, only when no loop is running. Reentered runs start
// with no key.
void TXEDITKEY(uint16_t code) {
    if (g_loop_running || !editor_window()) return;
    for (uint16_t first = code;; first = 0) {
        g_reenter = false;
        const EDITVIEW* view = edit_view();
        TXCOMMANDLOOP(view->top_number + view->caret_row, view->caret_column, first);
        if (!g_reenter || !editor_window()) return;
        uint16_t column = 0;
        TXOPENBUFFER(nullptr, edit_view()->text_mode, &column, nullptr);
    }
}

// Only switches the program and, when the editor window exists, reopens it in program mode. No
// command loop is run.
void TXSHOWPROGRAM(PROGRAMRECORD* program) {
    switch_program(GP_GIVEN, program, 0);
    if (editor_window()) {
        uint16_t column = 0;
        uint32_t at = 0;
        TXOPENBUFFER(nullptr, 0, &column, &at);
    }
}

}  // extern "C"

namespace qx::editors {

void edit_current_program() {
    if (!current_program()) return;
    TXEDIT(nullptr, 0);
}

// Leaves the editor through the File Exit command of its current mode and reports any error that
// command raises.
void exit_editor_window() {
    if (!editor_window()) return;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [] {
        TXMENUCOMMAND(edit_view()->text_mode ? cmd::text::kFileExit : cmd::program::kFileExit);
    });
    if (e && !(e & ERR_SILENT)) report_error(REPORT_SHOW, e);
}

void edit_text() {
    TXEDIT(nullptr, 1);
}

}  // namespace qx::editors
