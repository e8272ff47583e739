// The single-line editor: typing, caret movement and deletions within the
// current line's edit record; every other key is handed back.
#include <algorithm>
#include <cstring>

#include "editors/text/editor.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qxplat/gdi.h"

using namespace qxplat;
using namespace qx::host;
using namespace qx::editors;

namespace {

// Holds one key code for TXEDITLINE's loop, and -1 means none. The loop reads and clears it before
// asking the window for a key, so a pushed code is handled first. It is set by push_key, and also
// by the printable-key branch when a marked block must go first, so the same character comes round
// again on the next call.
int16_t g_pushed = -1;  // a key the editor pushed back for itself
// While a window's text area is edited (TEXTAREAEDIT): its caret. The line
// is shown through the window's own text line, and the editor's marked
// block and changed line are not its business.
const TEXTCARET* g_window_area = nullptr;

// Any preference outside 1..32 falls back to 4; for example, 0 gives 4. This also keeps the Tab
// and Shift+Tab divisions away from zero.
uint16_t tab_width() {
    const uint16_t t = PREFS.editor_tab;
    return t >= 1 && t <= 32 ? t : 4;
}

// This is always false while a window text area is being edited, so that caller never gets a
// block-deletion code back.
bool block_marked() {
    return !g_window_area && text_block()->buffer != nullptr;
}

// A window text-area edit goes through the window's own text-line output. Any other area is drawn
// from a temporary TEXTLINE whose pointers refer to the record's text and attrs.
void redraw(TEXTCARET* area, LINEEDITBUF* e) {
    if (area == g_window_area) {
        g_windows.put_text_line(e->text, e->length);
        return;
    }
    TEXTLINE line{};
    line.text = e->text;
    line.attrs = e->attrs;
    line.length = e->length;
    g_windows.draw_text_line(area, &line);
}

// The bar that marks the right limit (drawn in the text colour, or erased).
void end_mark(TEXTCARET* area, uint16_t right, bool on) {
    // Nothing is drawn when there is no window, or when the limit column is scrolled off to the
    // left.
    if (!area->window || right < area->first_column) return;
    HDC dc = GetDC(area->window);
    if (!dc) return;
    // The 8 by 16 cell size is only used if text_cell leaves these values unchanged.
    int16_t cw = 8, lh = 16;
    g_windows.text_cell(&cw, &lh);
    // The bar sits 3 pixels into the limit column's cell. For example, origin 10, right 40,
    // first_column 0 and cw 8 give x = 10 + 320 + 3 = 333. The bar is one pixel wide and reaches
    // one pixel above and below the line.
    const int x = area->x_origin + (right - area->first_column) * cw + 3;
    const int y = area->y_origin + area->row * lh;
    RECT bar{x, y - 1, x + 1, y + lh + 1};
    // Once GetDC succeeds, the brush is deleted and the DC released on the only path that follows.
    HBRUSH brush = CreateSolidBrush(GetSysColor(on ? COLOR_WINDOWTEXT : COLOR_WINDOW));
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
    ReleaseDC(area->window, dc);
}

// Returns the index of the first non-space character, or 0 when the line is empty or all blanks.
// For example, "   x" gives 3 and "   " gives 0.
uint16_t first_non_blank(const LINEEDITBUF* e) {
    uint16_t i = 0;
    while (i < e->length && e->text[i] == ' ') ++i;
    return i < e->length ? i : 0;
}

// Text and attrs are shifted together so they stay aligned. The count is cut to what lies after
// col; for example, length 5, col 3 and count 10 removes 2. Nothing happens when col is at or past
// the end.
void remove_at(LINEEDITBUF* e, uint16_t col, uint16_t count) {
    if (col >= e->length) return;
    count = std::min<uint16_t>(count, static_cast<uint16_t>(e->length - col));
    std::memmove(e->text + col, e->text + col + count, e->length - col - count);
    std::memmove(e->attrs + col, e->attrs + col + count, e->length - col - count);
    e->length = static_cast<uint16_t>(e->length - count);
    e->text[e->length] = 0;
}

// Pads with spaces in the given attribute up to col, capped at LINEEDIT_COLUMNS, and rewrites the
// terminator. When col is at or below the length, only the terminator is rewritten.
void pad_to(LINEEDITBUF* e, uint16_t col, uint8_t attr) {
    col = std::min<uint16_t>(col, LINEEDIT_COLUMNS);
    while (e->length < col) {
        e->text[e->length] = ' ';
        e->attrs[e->length++] = attr;
    }
    e->text[e->length] = 0;
}

// Opens room for n characters at col (insert mode); characters pushed past
// the record's end are lost.
void open_room(LINEEDITBUF* e, uint16_t col, uint16_t n) {
    // keep is the number of characters from col that still fit after the shift. For example,
    // length 10, col 4, n 2 and a large limit give keep 6, and the new length is 12.
    const uint16_t keep = static_cast<uint16_t>(std::min<int>(e->length, LINEEDIT_COLUMNS - n) - col);
    if (col + n > LINEEDIT_COLUMNS) return;
    std::memmove(e->text + col + n, e->text + col, keep);
    std::memmove(e->attrs + col + n, e->attrs + col, keep);
    e->length = static_cast<uint16_t>(col + n + keep);
    e->text[e->length] = 0;
}

// Program lines go back to plain attributes until they are stored and coloured again.
void mark_line_changed(LINEEDITBUF* e, uint16_t mode) {
    // Text-mode lines keep their styled attributes.
    if (mode & EDM_TEXT) return;
    for (uint16_t i = 0; i < e->length; ++i) e->attrs[i] = EA_PLAIN;
}

// False also when the view has no current line.
bool editor_has_next_line() {
    const EDITVIEW* view = edit_view();
    PROGRAMLINE* next = view->current_line ? next_line(view->current_line) : nullptr;
    return next != nullptr;
}

}  // namespace

namespace qx::editors {
// The code is taken by the next pass of TXEDITLINE's loop instead of a window key. A second call
// before that pass replaces the first code.
void push_key(uint16_t code) {
    g_pushed = static_cast<int16_t>(code);
}
}  // namespace qx::editors

extern "C" {

// Edits record e in place between left and right, where right is left+width capped at
// LINEEDIT_COLUMNS. It returns the key code that ended the edit, OR-ed with EDL_CHANGED once the
// line changed during this call. The caret column is read from and written back to area->column.
// Under EDM_EDITOR, several keys at the line's ends are returned instead of stopping. EDM_TEXT
// uses the current style and lets typing at the limit continue. EDM_ENDMARK shows the limit bar
// while waiting for keys.
uint16_t TXEDITLINE(TEXTCARET* area, LINEEDITBUF* e, uint16_t left, uint16_t width, uint16_t mode) {
    const uint16_t right = static_cast<uint16_t>(std::min<int>(left + width, LINEEDIT_COLUMNS));
    const bool editor = (mode & EDM_EDITOR) != 0;
    const bool text = (mode & EDM_TEXT) != 0;
    uint16_t col = area->column;
    uint16_t changed = 0;
    // Outside text mode with no marked block, a caret at column 0 starts at the line's
    // indentation.
    if (!text && !block_marked() && col == 0) col = first_non_blank(e);
    // The caret is then clamped into left..right; for example, col 90 with right 80 and length 50
    // becomes 50.
    if (col > right) col = std::min(e->length, right);
    if (col < left) col = left;
    // Every exit goes through finish, which writes the caret column back and takes down the caret
    // and the limit bar.
    auto finish = [&](uint16_t code) -> uint16_t {
        area->column = col;
        g_windows.hide_caret(area);
        if (mode & EDM_ENDMARK) end_mark(area, right, false);
        return code;
    };
    // Once set, changed stays set, so every later return code in this call carries EDL_CHANGED.
    // line_dirty is left untouched for window areas.
    auto line_changed = [&] {
        changed = EDL_CHANGED;
        if (!g_window_area) line_dirty() = true;
        mark_line_changed(e, mode);
        redraw(area, e);
    };
    for (;;) {
        // Horizontal scroll keeps the caret among the visible columns.
        const uint16_t visible = std::max<uint16_t>(area->visible_columns, 1);
        uint16_t first = area->first_column;
        // Passing the right edge shifts the view so the caret lands 10 columns in from that edge;
        // for example, visible 60 and col 60 give first 10. Moving left of the view puts the caret
        // 10 columns in from the left edge, or scrolls to 0 near the start.
        if (col >= first + visible) first = static_cast<uint16_t>(col - visible + 10);
        if (col < first) first = static_cast<uint16_t>(col > 10 ? col - 10 : 0);
        if (first != area->first_column) {
            area->first_column = first;
            // The editor's own caret scrolls the whole view, while other areas only redraw their
            // line.
            if (area == editor_caret()) {
                edit_view()->first_column = first;
                TXREFRESH();
            } else {
                redraw(area, e);
            }
        }
        g_windows.move_caret_to(area, area->row, col);
        g_windows.show_caret(area);
        if (mode & EDM_ENDMARK) end_mark(area, right, true);
        int16_t key;
        if (g_pushed >= 0) {
            key = g_pushed;
            g_pushed = -1;
        } else {
            key = g_windows.next_key();
        }
        const auto code = static_cast<uint16_t>(key);
        // Codes 464 to 513 are dropped silently, and the loop waits for another key.
        if (code >= 464 && code <= 513) continue;
        if (code >= 32 && code <= 255) {
            // With a block marked, the character is pushed back and KEY_DELETE_BLOCK is returned.
            // The caller deletes the block, and the character arrives again on the next call.
            if (block_marked()) {
                g_pushed = key;
                return finish(static_cast<uint16_t>(KEY_DELETE_BLOCK | changed));
            }
            // The line counts as full when the caret is at or past the limit, or when the text
            // reaches the limit and its last character is not a space.
            const bool full = col >= right || (e->length >= right && e->text[e->length - 1] != ' ');
            // Program lines refuse a full line with a beep. Text lines accept the character and
            // then return EDL_WRAP below.
            if (full && !text) {
                g_windows.alert_sound();
                continue;
            }
            // A space typed at the limit of a full text line is not stored; it returns 434, the
            // Right code.
            if (full && code == ' ' && col >= right) return finish(static_cast<uint16_t>(434 | changed));
            const uint8_t style = current_style();
            // Typing beyond the text first pads with spaces, so the character does not leave a
            // gap.
            if (col > e->length)
                pad_to(e, col, text ? static_cast<uint8_t>(EA_PLAIN | style) : uint8_t(EA_PLAIN));
            // Guards the write at text[col] against the end of the record.
            if (col >= LINEEDIT_COLUMNS) {
                g_windows.alert_sound();
                continue;
            }
            // In insert mode, characters inside the text shift right by one. Otherwise the
            // character overwrites or appends.
            if (g_windows.insert_mode() && col < e->length) open_room(e, col, 1);
            // In text mode the attribute comes from the current style. A program line takes the
            // attribute under the caret, or the one before it at the end, or plain on an empty
            // line.
            uint8_t attr = EA_PLAIN;
            if (text) {
                attr = static_cast<uint8_t>(EA_PLAIN | style);
            } else if (col < e->length) {
                attr = e->attrs[col];
            } else if (col > 0) {
                attr = e->attrs[col - 1];
            }
            e->text[col] = static_cast<char>(code);
            e->attrs[col] = attr;
            if (col >= e->length) {
                e->length = static_cast<uint16_t>(col + 1);
                e->text[e->length] = 0;
            }
            ++col;
            line_changed();
            // A full text line returns EDL_WRAP after the character is stored, and run_editor
            // turns this into act's 0x4000 word wrap.
            if (full) return finish(EDL_WRAP);
            continue;
        }
        switch (code) {
            case 433:  // Left
                // At the left limit, the editor gets 433 back; act then moves to the end of the
                // previous line.
                if (col > left) {
                    --col;
                } else if (editor) {
                    return finish(static_cast<uint16_t>(433 | changed));
                }
                continue;
            case 434:  // Right
                // At or past the end of the text, the editor gets 436 with the caret reset to 0.
                // Otherwise the caret may go past the text up to right, and typing there pads the
                // line.
                if (editor && col >= e->length) {
                    col = 0;
                    return finish(static_cast<uint16_t>(436 | changed));
                }
                if (col < right) ++col;
                continue;
            case 445:
                col = left;
                continue;  // Home
            case 442:
                // For example, length 30, right 80 and left 5 give 30.
                col = std::max(left, std::min(e->length, right));
                continue;  // End
            case 454:      // Ctrl+Left
                // The first step skips blanks, and columns past the text, leftwards. The second
                // step skips the word before them, so the caret lands on that word's start.
                if (col <= left) {
                    if (editor) return finish(static_cast<uint16_t>(433 | changed));
                    continue;
                }
                while (col > left && (col > e->length || e->text[col - 1] == ' ')) --col;
                while (col > left && e->text[col - 1] != ' ') --col;
                continue;
            case 455:  // Ctrl+Right
                // At or past the end this behaves like Right in the editor. Otherwise it skips the
                // rest of the current word and then the blanks after it.
                if (col >= e->length) {
                    if (editor) {
                        col = 0;
                        return finish(static_cast<uint16_t>(436 | changed));
                    }
                    continue;
                }
                while (col < e->length && e->text[col] != ' ') ++col;
                while (col < e->length && e->text[col] == ' ') ++col;
                continue;
            case 9: {  // Tab
                const uint16_t tab = tab_width();
                // The stop is the next multiple of the tab width strictly after col; with width 4,
                // col 5 gives 8 and col 8 gives 12.
                const uint16_t stop = static_cast<uint16_t>((col / tab + 1) * tab);
                // When the stop lies past the limit, the caret goes to the limit. The exception is
                // an editor caret already past the text, which leaves the line with 436.
                if (stop > right) {
                    if (editor && col >= e->length) {
                        col = 0;
                        return finish(static_cast<uint16_t>(436 | changed));
                    }
                    col = right;
                    continue;
                }
                // Only insert mode inside the text fills up to the stop with blanks; in every
                // other case Tab just moves the caret.
                if (g_windows.insert_mode() && e->length > left && col < e->length) {
                    const uint16_t n = static_cast<uint16_t>(stop - col);
                    // The tab is refused with a beep when the new blanks would push the text past
                    // right.
                    if (e->length + n > right) {
                        g_windows.alert_sound();
                        continue;
                    }
                    open_room(e, col, n);
                    for (uint16_t i = 0; i < n; ++i) {
                        e->text[col + i] = ' ';
                        e->attrs[col + i] =
                            text ? static_cast<uint8_t>(EA_PLAIN | current_style()) : uint8_t(EA_PLAIN);
                    }
                    col = stop;
                    line_changed();
                    continue;
                }
                col = stop;
                continue;
            }
            case 443: {  // Shift+Tab
                if (col <= left) {
                    if (editor) return finish(static_cast<uint16_t>(433 | changed));
                    col = left;
                    continue;
                }
                const uint16_t tab = tab_width();
                // The caret moves to the previous multiple before col, but never below left. With
                // width 4, col 8 gives 4, col 6 gives 4, and col 1 gives 0.
                col = std::max<uint16_t>(left, static_cast<uint16_t>(((col - 1) / tab) * tab));
                continue;
            }
            case 8:  // Backspace
                // With a block marked, the caller is asked to delete the block instead of a
                // character.
                if (block_marked()) return finish(static_cast<uint16_t>(KEY_DELETE_BLOCK | changed));
                if (col <= left) {
                    // At the left limit, the editor returns 8, which act uses to join this line
                    // onto the previous one.
                    if (editor) return finish(static_cast<uint16_t>(8 | changed));
                    continue;
                }
                --col;
                // Behind the text, Backspace only moves the caret.
                if (col < e->length) {
                    remove_at(e, col, 1);
                    line_changed();
                }
                continue;
            case KEY_DELETE_BLOCK:  // Delete
                if (block_marked()) return finish(static_cast<uint16_t>(KEY_DELETE_BLOCK | changed));
                if (col >= e->length) {
                    // At or past the end, the editor returns 1, which act uses to join the next
                    // line onto this one.
                    if (editor) return finish(static_cast<uint16_t>(1 | changed));
                    continue;
                }
                remove_at(e, col, 1);
                line_changed();
                continue;
            case 23: {  // Ctrl+W
                // Removes from the caret through the end of its word and the blanks after it. It
                // always returns 6, even when nothing was removed.
                uint16_t end = col;
                while (end < e->length && e->text[end] != ' ') ++end;
                while (end < e->length && e->text[end] == ' ') ++end;
                if (end > col) {
                    remove_at(e, col, static_cast<uint16_t>(end - col));
                    line_changed();
                }
                return finish(static_cast<uint16_t>(6 | changed));
            }
            case 5:  // Ctrl+Delete
                // Cuts the line at the caret; a caret past the text changes nothing.
                if (col < e->length) {
                    e->length = col;
                    e->text[col] = 0;
                    line_changed();
                }
                continue;
            case 13:
            case 457: {
                // Code 13 with a block marked is returned as it is.
                if (code == 13 && block_marked()) return finish(static_cast<uint16_t>(13 | changed));
                // This branch covers program lines, and code 457 in any mode.
                if (!text || code == 457) {
                    const uint16_t indent = first_non_blank(e);
                    if (col > 0 && col < e->length) {
                        // Inside the line: 13 moves on, 457 splits at the caret.
                        if (code == 13) col = left;
                        return finish(static_cast<uint16_t>((code == 457 ? 457 : 13) | changed));
                    }
                    // A text splits where the caret stands.
                    if (code == 457 && text) return finish(static_cast<uint16_t>(457 | changed));
                    // At a program line's start or end Enter opens a line (at its indentation).
                    if (col >= e->length && e->length > 0) col = std::max<uint16_t>(indent, 1);
                    // Here the caret is at column 0 or at the end. At the end of a non-empty line
                    // the caret moves to the indentation, at least 1. act's case 14 inserts below
                    // the line when the caret column is above 0, and above it at 0.
                    return finish(static_cast<uint16_t>(14 | changed));
                }
                // A text line in overtype returns 436 when a next line exists; otherwise it
                // returns 13, which act splits.
                if (!g_windows.insert_mode() && editor_has_next_line()) {
                    col = left;
                    return finish(static_cast<uint16_t>(436 | changed));
                }
                return finish(static_cast<uint16_t>(13 | changed));
            }
            case 444:  // Insert: the caret takes its new shape
                // continue loops back to show_caret, which shows the caret again.
                g_windows.hide_caret(area);
                continue;
            case 449:  // Paste
                // Pads the line so the caret column lies inside the text before the caller pastes.
                if (col > e->length) pad_to(e, col, EA_PLAIN);
                return finish(static_cast<uint16_t>(449 | changed));
            case 26: {
                // A held WM_CHAR whose wParam is 27 is removed from the queue, and 27 is returned
                // in place of 26.
                const MSG* m = g_windows.held_message();
                if (m && m->message == WM_CHAR && m->wParam == 27) {
                    MSG taken;
                    PeekMessage(&taken, m->hwnd, WM_CHAR, WM_CHAR, PM_REMOVE);
                    return finish(static_cast<uint16_t>(27 | changed));
                }
                return finish(static_cast<uint16_t>(26 | changed));
            }
            case 4:
            case 458:
                return finish(static_cast<uint16_t>(code | changed));
            case 463:
                // Code 463 always carries EDL_CHANGED, even when nothing was edited here.
                return finish(static_cast<uint16_t>(463 | EDL_CHANGED));
            case 1:
            case 2:
            case 6:
            case 14:
            case 27:
            case 430:
            case 435:
            case 436:
            case 437:
            case 438:
            case 439:
            case 440:
            case 447:
            case 448:
            case 450:
            case 451:
            case 452:
            case 453:
            case 456:
            case 459:
                return finish(static_cast<uint16_t>(code | changed));
            default:
                // Any code not listed beeps, and the loop goes on.
                g_windows.alert_sound();
                continue;
        }
    }
}

}  // extern "C"

namespace qx::editors {

// Copies the window's current line into a local record and edits it with the limit bar, but
// without editor or text rules. It stores the caret column back to the window. It returns the part
// between column and column+length in *text, trailing spaces removed, with EDL_CHANGED stripped
// from the returned code.
uint16_t edit_text_area_field(WINDOWCONTEXT* window, uint16_t column, uint16_t length, std::string* text) {
    TEXTAREA& t = window->text;
    LINEEDITBUF e{};
    const auto* line = reinterpret_cast<const TEXTLINE*>(window->current_line);
    if (line && line->text) {
        // Longer lines are cut to LINEEDIT_COLUMNS.
        e.length = std::min<uint16_t>(line->length, LINEEDIT_COLUMNS);
        std::memcpy(e.text, line->text, e.length);
    }
    TEXTCARET* area = &t.caret;
    // A negative caret row is treated as row 0.
    area->row = static_cast<uint16_t>(t.caret_row < 0 ? 0 : t.caret_row);
    area->column = t.caret_column;
    struct Scope {
        // Scope sets g_window_area for this call only. Its destructor clears it even when
        // TXEDITLINE leaves by an exception, so block checks, line_dirty and redraws go back to
        // the editor's behaviour.
        explicit Scope(const TEXTCARET* a) { g_window_area = a; }
        ~Scope() { g_window_area = nullptr; }
    } scope(area);
    const uint16_t code = static_cast<uint16_t>(TXEDITLINE(area, &e, column, length, EDM_ENDMARK) & ~EDL_CHANGED);
    t.caret_column = area->column;
    const uint16_t end = std::min<uint16_t>(e.length, static_cast<uint16_t>(column + length));
    // For example, column 5, length 10 and a line of 12 give the 7 characters from index 5.
    text->assign(column < end ? e.text + column : "", column < end ? end - column : 0);
    while (!text->empty() && text->back() == ' ') text->pop_back();
    return code;
}

}  // namespace qx::editors
