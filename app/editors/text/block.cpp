// The marked block: its ends, its drawing by inverted character cells (only
// the cells that changed), the mouse drag and the double click; scrolling by
// the scroll bars and by single lines.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "editors/editors.h"
#include "editors/text/editor.h"
#include "ports/windows.h"
#include "qxplat/gdi.h"

using namespace qxplat;
using namespace qx::host;
using namespace qx::editors;

namespace {

// Timer id and period in milliseconds of the auto-scroll tick while a drag is under way; the id is
// what the drag loop matches in WM_TIMER's wParam and passes to KillTimer.
constexpr UINT kDragTimer = 4;
constexpr UINT kDragPeriod = 25;

// A place in the buffer: the zero-based line index (as TXLINEINDEX counts it) and a column.
struct Pos {
    int32_t line;
    int32_t column;
};
// Strict order by line, then column; equal positions are not before each other, so a range [p, p)
// is empty and draws nothing.
bool before(Pos a, Pos b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// The 8 by 16 start values remain only if text_cell leaves them untouched.
int16_t cell_width() {
    int16_t w = 8, h = 16;
    g_windows.text_cell(&w, &h);
    return w;
}
int16_t cell_height() {
    int16_t w = 8, h = 16;
    g_windows.text_cell(&w, &h);
    return h;
}

// Full lines of a stream are inverted from this column: the top line's ruler left edge in text
// mode, else 0.
int32_t left_margin() {
    const EDITVIEW* view = edit_view();
    return view->text_mode && view->top_ruler ? view->top_ruler->left : 0;
}

// Inverts the cells of the stream of positions [from, to): the rest of the
// first line, whole lines between, the last line up to its column. Only the
// row only_row when it is not -1.
void invert_stream(HDC dc, Pos from, Pos to, int32_t only_row = -1) {
    // Example with top_number 2: from {3,5} to {5,2} inverts row 1 from column 5 to the right
    // limit, row 2 from the margin to the right limit, and row 3 from the margin up to column 2.
    // Lines above the view are skipped by the start value, and rows past the view end the loop.
    if (!before(from, to)) return;
    const EDITVIEW* view = edit_view();
    const TEXTCARET* k = editor_caret();
    const int cw = cell_width(), lh = cell_height();
    RECT clip{k->x_origin, k->y_origin, k->right_limit, k->top_limit};
    for (int32_t line = std::max<int32_t>(from.line, int32_t(view->top_number)); line <= to.line; ++line) {
        const int32_t row = line - int32_t(view->top_number);
        if (row >= view->rows) break;
        if (only_row >= 0 && row != only_row) continue;
        const int32_t c0 = line == from.line ? from.column : left_margin();
        const int32_t c1 = line == to.line ? to.column : 0x7FFF;
        if (c1 <= c0) continue;
        RECT r;
        r.left = k->x_origin + int(c0 - int32_t(view->first_column)) * cw;
        r.right = c1 >= 0x7FFF ? k->right_limit : k->x_origin + int(c1 - int32_t(view->first_column)) * cw;
        r.top = k->y_origin + row * lh;
        r.bottom = r.top + lh;
        TXINVERTRECT(dc, &clip, &r);
    }
}

// Borrows the caret's DC when it has one and never releases that; only a DC taken here by GetDC is
// released by the destructor.
struct WindowDC {
    HWND window;
    HDC dc;
    bool own;
    WindowDC() : window(editor_window()), dc(editor_caret()->dc), own(false) {
        if (!dc && window) {
            dc = GetDC(window);
            own = dc != nullptr;
        }
    }
    ~WindowDC() {
        if (own) ReleaseDC(window, dc);
    }
};

// drawn holds start line, start column, end line and end column of the area last inverted on
// screen; -1 in the first slot means nothing is known to be drawn.
bool drawn_known(const TEXTBLOCK* b) {
    return b->drawn[0] >= 0;
}

void forget_drawn(TEXTBLOCK* b) {
    b->drawn[0] = b->drawn[1] = b->drawn[2] = b->drawn[3] = -1;
}

// Takes the inverted cells away again.
void undraw(TEXTBLOCK* b) {
    // Inverting the remembered area a second time restores its cells.
    if (!drawn_known(b) || !editor_window()) return;
    WindowDC w;
    if (w.dc) invert_stream(w.dc, Pos{b->drawn[0], b->drawn[1]}, Pos{b->drawn[2], b->drawn[3]});
    forget_drawn(b);
}

// The character cell at a point of the client area (column rounded to the
// nearer cell edge), its row clamped to the text rows.
void cell_at(int x, int y, uint16_t* column, int32_t* row) {
    const TEXTCARET* k = editor_caret();
    const int cw = cell_width(), lh = cell_height();
    // Adding half a cell rounds to the nearer edge: with cw 8, x_origin 4 and first_column 0, x 17
    // gives (17 - 4 + 4) / 8 = 2. A point above the text gives row -1.
    int c = (x - k->x_origin + cw / 2) / cw + int(edit_view()->first_column);
    *column = static_cast<uint16_t>(std::clamp(c, 0, int(LINEEDIT_COLUMNS)));
    *row = y < k->y_origin ? -1 : (y - k->y_origin) / lh;
}

// The number and node of the line in a row, limited to the buffer's last line.
PROGRAMLINE* line_in_row(int32_t row, uint32_t* number) {
    EDITVIEW* view = edit_view();
    count_lines();
    if (view->line_count == 0) return nullptr;
    int64_t n = int64_t(view->top_number) + std::max<int32_t>(row, 0);
    n = std::min<int64_t>(n, view->line_count - 1);
    *number = uint32_t(n);
    return line_at(*number);
}

}  // namespace

extern "C" {

// Letters, digits, control bytes and bytes from 128 up are part of a word; # $ % & _ count as name
// characters, not delimiters.
uint16_t TXISDELIMITER(uint8_t c) {
    if (c == ' ') return 1;
    if (c == '#' || c == '$' || c == '%' || c == '&' || c == '_') return 0;
    return c < 128 && std::ispunct(c) ? 1 : 0;
}

uint32_t TXLINEINDEX(LISTHEAD* buffer, const PROGRAMLINE* line) {
    // Walks from the first line, so the cost grows with the index; a line not found in the buffer
    // gives the buffer's line count.
    uint32_t n = 0;
    for (PROGRAMLINE* l = first_line(buffer); l && l != line; l = next_line(l)) ++n;
    return n;
}

// Returns 1 only when a block existed and its cells were taken off the screen, so a caller knows
// whether to redraw.
uint16_t TXCLEARSELECTION(void) {
    TEXTBLOCK* b = text_block();
    if (!b->buffer) {
        forget_drawn(b);
        return 0;
    }
    undraw(b);
    *b = TEXTBLOCK{};
    forget_drawn(b);
    return 1;
}

// A block in another buffer is dropped first. lines -2 makes an empty block at the point;
// otherwise the end goes down that many lines, stopping at the buffer's last line.
void TXSETMARK(LISTHEAD* buffer, PROGRAMLINE* line, uint16_t column, int32_t lines) {
    TEXTBLOCK* b = text_block();
    if (b->buffer && b->buffer != buffer) TXCLEARSELECTION();
    if (!b->buffer) forget_drawn(b);
    b->buffer = buffer;
    b->start_line = line;
    b->start_number = TXLINEINDEX(buffer, line);
    b->start_column = column;
    b->moving_end = 1;
    b->start_ruler = b->end_ruler = view_ruler_of(line);
    if (lines == -2) {
        b->end_line = line;
        b->end_number = b->start_number;
        b->end_column = column;
        return;
    }
    PROGRAMLINE* end = line;
    uint32_t number = b->start_number;
    for (int32_t i = 0; i < lines && next_line(end); ++i, ++number) end = next_line(end);
    b->end_line = end;
    b->end_number = number;
    // The end column is limited to one past the end line's editor_word.
    b->end_column = std::min<uint16_t>(column, static_cast<uint16_t>(end->editor_word + 1));
    b->end_ruler = view_ruler_of(end);
}

// Moves whichever end moving_end names; kind is not used.
void TXSETBLOCKEND(PROGRAMLINE* line, uint16_t column, uint16_t kind) {
    (void)kind;
    TEXTBLOCK* b = text_block();
    if (!b->buffer) return;
    const uint32_t number = TXLINEINDEX(b->buffer, line);
    if (b->moving_end) {
        b->end_line = line;
        b->end_number = number;
        b->end_column = column;
    } else {
        b->start_line = line;
        b->start_number = number;
        b->start_column = column;
    }
    // Start stays before end: past the fixed end the two change roles.
    if (before(Pos{int32_t(b->end_number), b->end_column}, Pos{int32_t(b->start_number), b->start_column})) {
        std::swap(b->start_line, b->end_line);
        std::swap(b->start_number, b->end_number);
        std::swap(b->start_column, b->end_column);
        std::swap(b->start_ruler, b->end_ruler);
        b->moving_end ^= 1;
    }
}

// The block column on this line of its start (end 0) or end (end nonzero); -1 when there is no
// block or the line does not hold that end.
int32_t TXBLOCKCOLUMN(const PROGRAMLINE* line, uint16_t end) {
    const TEXTBLOCK* b = text_block();
    if (!b->buffer) return -1;
    if (!end && line == b->start_line) return b->start_column;
    if (end && line == b->end_line) return b->end_column;
    return -1;
}

void TXINVERTRECT(HDC dc, const RECT* clip, const RECT* r) {
    // An empty intersection with the clip rectangle draws nothing.
    RECT x{std::max(r->left, clip->left), std::max(r->top, clip->top), std::min(r->right, clip->right),
           std::min(r->bottom, clip->bottom)};
    if (x.left < x.right && x.top < x.bottom) InvertRect(dc, &x);
}

void TXINVERTAREA(HDC dc, const int32_t* area) {
    TEXTBLOCK* b = text_block();
    const Pos s{area[0], area[1]}, e{area[2], area[3]};
    if (drawn_known(b)) {
        // Inverting twice restores a cell: only the difference is touched.
        const Pos ds{b->drawn[0], b->drawn[1]}, de{b->drawn[2], b->drawn[3]};
        // Example: drawn {2,0}-{4,3}, new {2,0}-{5,1}: the equal starts give an empty range, and
        // [{4,3}, {5,1}) is inverted, adding those cells; a new end earlier than the drawn one
        // inverts the cells between to remove them.
        invert_stream(dc, before(ds, s) ? ds : s, before(ds, s) ? s : ds);
        invert_stream(dc, before(de, e) ? de : e, before(de, e) ? e : de);
    } else {
        invert_stream(dc, s, e);
    }
    // The new area becomes what is on screen, for the next difference.
    std::memcpy(b->drawn, area, sizeof b->drawn);
}

void TXDRAWSELECTION(uint16_t recount) {
    TEXTBLOCK* b = text_block();
    // Draws only while the block lies in the buffer the view shows.
    if (!b->buffer || b->buffer != edit_view()->buffer || !editor_window()) return;
    // Line numbers are recomputed from the nodes when lines may have moved since they were stored.
    if (recount) {
        b->start_number = TXLINEINDEX(b->buffer, b->start_line);
        b->end_number = TXLINEINDEX(b->buffer, b->end_line);
    }
    WindowDC w;
    if (!w.dc) return;
    const int32_t area[4] = {int32_t(b->start_number), b->start_column, int32_t(b->end_number),
                             b->end_column};
    TXINVERTAREA(w.dc, area);
}

void TXREFRESH(void) {
    TEXTCARET* k = editor_caret();
    const bool shown = k->shown != 0;
    // The caret is hidden over the repaint so it is not painted into the new text.
    if (shown) g_windows.hide_caret(k);
    PRGEDREDRAW(0);
    // The repaint leaves no inversion on screen, so the whole block is drawn afresh rather than as
    // a difference.
    forget_drawn(text_block());
    TXDRAWSELECTION(0);
    if (shown) g_windows.show_caret(k);
}

void TXSCROLLBAR(HWND window, uint16_t bar, uint16_t request, int16_t position) {
    (void)window;
    EDITVIEW* view = edit_view();
    if (!view->buffer) return;
    count_lines();
    const int32_t old_top = int32_t(view->top_number), old_first = view->first_column;
    int32_t top = old_top, first = old_first;
    const int32_t rows = view->rows, columns = view->columns;
    const int32_t count = int32_t(view->line_count), widest = view->widest;
    // Bar 1 is the vertical bar, any other the horizontal; a request not handled returns with
    // nothing changed.
    if (bar == 1) {
        switch (request) {
            case SB_LINEUP:
                --top;
                break;
            case SB_LINEDOWN:
                ++top;
                break;
            case SB_PAGEUP:
                top -= rows;
                break;
            case SB_PAGEDOWN:
                top += rows;
                break;
            case SB_THUMBPOSITION:
                // Thumb positions run 0 to 1000: 100 lines, 20 rows, position 500 gives top (100 -
                // 20 - 1) * 500 / 1000 = 39.
                top = int32_t(int64_t(count - rows - 1) * position / 1000);
                break;
            case SB_BOTTOM:
                top = count - rows - 1;
                break;
            default:
                return;
        }
    } else {
        switch (request) {
            case SB_LINELEFT:
                first -= 5;
                break;
            case SB_LINERIGHT:
                first += 5;
                break;
            case SB_PAGELEFT:
                first -= columns;
                break;
            case SB_PAGERIGHT:
                first += columns;
                break;
            case SB_THUMBPOSITION: {
                const int32_t f = position * (widest - columns - 1) / 1000;
                // A horizontal thumb position that scales to 0 or less leaves the first column as
                // it was.
                if (f > 0) first = f;
                break;
            }
            case SB_TOP:
                first = 0;
                break;
            default:
                return;
        }
    }
    first = std::clamp(first, 0, std::max(0, widest - columns - 1));
    top = std::clamp(top, 0, std::max(0, count - rows - 1));
    // While the current line is edited it stays in view.
    const int32_t current = old_top + int32_t(view->caret_row);
    if (line_in_edit()) top = std::clamp(top, std::max(0, current - rows + 1), current);
    if (top == old_top && first == old_first) return;
    view->top_number = uint32_t(top);
    view->first_column = uint16_t(first);
    editor_caret()->first_column = uint16_t(first);
    // The caret column follows the horizontal shift and never goes below 0.
    view->caret_column = uint16_t(std::max(0, int32_t(view->caret_column) + first - old_first));
    // The caret keeps its line while the line is in view.
    const int32_t row = current - top;
    // The caret row is recomputed for the same line, pinned to the first or last row once the line
    // leaves the view.
    view->caret_row = uint32_t(std::clamp(row, 0, std::max(0, rows - 1)));
    TXREFRESH();
}

// Scrolls by one line for direction -1 or 1. Returns 0 only when it scrolled and the clip box
// equalled the client area; at either end, without a window or DC, or with part of the window
// clipped it returns 1.
uint16_t TXSCROLLLINES(TEXTCARET* area, int16_t direction) {
    EDITVIEW* view = edit_view();
    count_lines();
    if (direction < 0 && view->top_number == 0) return 1;
    if (direction > 0 && view->top_number + view->rows >= view->line_count) return 1;
    view->top_number = uint32_t(int64_t(view->top_number) + direction);
    view->top_line = line_at(view->top_number);
    view->top_ruler = view_ruler_of(view->top_line);
    HWND w = editor_window();
    if (!w) return 1;
    HDC dc = GetDC(w);
    if (!dc) return 1;
    RECT client{};
    GetClientRect(w, &client);
    RECT box{};
    const bool plain = GetClipBox(dc, &box) != 0 && EqualRect(&box, &client);
    const int lh = cell_height();
    RECT text{area->x_origin, area->y_origin, area->right_limit, area->top_limit};
    RECT all{0, area->y_origin, client.right, area->top_limit};
    (void)text;
    // The full client width from the first text row to top_limit moves by one line height; only
    // the row that came into view is drawn below.
    ScrollDC(dc, 0, -direction * lh, &all, &all, nullptr, nullptr);
    // The line that came into view.
    const int32_t row = direction < 0 ? 0 : view->rows - 1;
    PROGRAMLINE* line = line_at(view->top_number + uint32_t(row));
    LINEEDITBUF scratch;
    if (line) {
        TXRENDERLINE(line->text, &scratch, view->text_mode ? line->editor_byte : 0,
                     view->text_mode ? view_ruler_of(line)->left : 0);
    } else {
        scratch.length = 0;
        scratch.text[0] = 0;
    }
    TEXTCARET k = *area;
    k.row = uint16_t(row);
    TEXTLINE tl{};
    tl.text = scratch.text;
    tl.attrs = scratch.attrs;
    tl.length = scratch.length;
    g_windows.draw_text_line(&k, &tl);
    TEXTBLOCK* b = text_block();
    if (b->buffer == view->buffer && drawn_known(b))
        invert_stream(dc, Pos{b->drawn[0], b->drawn[1]}, Pos{b->drawn[2], b->drawn[3]}, row);
    ReleaseDC(w, dc);
    g_windows.update_editor_scroll();
    return plain ? 0 : 1;
}

// The line shown at a client y; null above the text, below the last row or past the buffer's end.
// ruler may be null.
PROGRAMLINE* TXLINEATY(int y, TEXTRULER** ruler) {
    const TEXTCARET* k = editor_caret();
    const EDITVIEW* view = edit_view();
    if (y < k->y_origin) return nullptr;
    const int row = (y - k->y_origin) / cell_height();
    if (row >= view->rows) return nullptr;
    PROGRAMLINE* line = line_at(view->top_number + uint32_t(row));
    if (ruler) *ruler = line ? view_ruler_of(line) : nullptr;
    return line;
}

void TXSELECTWORD(uint16_t column, uint32_t line_number, uint16_t* start, uint16_t* end) {
    PROGRAMLINE* line = line_at(line_number);
    *start = *end = column;
    if (!line) return;
    const EDITVIEW* view = edit_view();
    LINEEDITBUF shown;
    // The line is rendered as shown, so columns match the screen in text mode too.
    TXRENDERLINE(line->text, &shown, view->text_mode ? line->editor_byte : 0,
                 view->text_mode ? view_ruler_of(line)->left : 0);
    // Example: "PRINT a$" at column 7: start moves back over 'a' and stops at the blank (6), end
    // moves over '$' to the length (8), selecting "a$".
    uint16_t s = std::min(column, shown.length), e = s;
    while (s > 0 && !TXISDELIMITER(uint8_t(shown.text[s - 1]))) --s;
    while (e < shown.length && !TXISDELIMITER(uint8_t(shown.text[e]))) ++e;
    *start = s;
    *end = e;
}

// Runs its own message loop until the button is released, a move arrives without the left button,
// or GetMessage returns 0; other messages are dispatched as usual. The other end is returned
// through other_column and other_line.
void TXDRAGSELECT(uint16_t* anchor_column, uint32_t* anchor_line, uint16_t* other_column,
                  uint32_t* other_line) {
    EDITVIEW* view = edit_view();
    HWND w = editor_window();
    if (TXCLEARSELECTION()) TXREFRESH();
    *other_column = *anchor_column;
    *other_line = *anchor_line;
    if (!w) return;
    PROGRAMLINE* anchor = line_at(*anchor_line);
    if (!anchor) return;
    SetCapture(w);
    SetTimer(w, kDragTimer, kDragPeriod, nullptr);
    const int cw = cell_width(), lh = cell_height();
    const TEXTCARET* k = editor_caret();
    const int click_x = k->x_origin + (int(*anchor_column) - int(view->first_column)) * cw;
    // The click point is the anchor cell's left edge at the middle of its row.
    const int click_y = k->y_origin + (int(*anchor_line) - int(view->top_number)) * lh + lh / 2;
    int mouse_x = click_x, mouse_y = click_y;
    bool moved = false;
    auto follow = [&](int x, int y) {
        uint16_t column = 0;
        int32_t row = 0;
        cell_at(x, y, &column, &row);
        uint32_t number = 0;
        PROGRAMLINE* line = line_in_row(std::clamp<int32_t>(row, 0, view->rows - 1), &number);
        if (!line) return;
        *other_column = column;
        *other_line = number;
        // The block comes into being on the first real move, empty at the anchor.
        if (!text_block()->buffer) TXSETMARK(view->buffer, anchor, *anchor_column, -2);
        text_block()->moving_end =
            before(Pos{int32_t(number), column}, Pos{int32_t(*anchor_line), *anchor_column}) ? 0 : 1;
        // The anchor stays where it is; the other end follows the mouse.
        TEXTBLOCK* b = text_block();
        const Pos a{int32_t(*anchor_line), *anchor_column}, o{int32_t(number), column};
        const bool o_first = before(o, a);
        b->start_line = o_first ? line : anchor;
        b->start_number = uint32_t(o_first ? o.line : a.line);
        b->start_column = uint16_t(o_first ? o.column : a.column);
        b->end_line = o_first ? anchor : line;
        b->end_number = uint32_t(o_first ? a.line : o.line);
        b->end_column = uint16_t(o_first ? a.column : o.column);
        b->moving_end = o_first ? 0 : 1;
        TXDRAWSELECTION(0);
    };
    for (;;) {
        MSG m;
        if (!GetMessage(&m, nullptr, 0, 0)) break;
        if (m.message == WM_LBUTTONUP) break;
        if (m.message == WM_MOUSEMOVE && m.hwnd == w) {
            mouse_x = int16_t(LOWORD(m.lParam));
            mouse_y = int16_t(HIWORD(m.lParam));
            if (!(m.wParam & MK_LBUTTON)) break;
            // A move within half a cell of the click (4 by 8 pixels for 8 by 16 cells) starts no
            // drag.
            if (!moved && std::abs(mouse_x - click_x) <= cw / 2 && std::abs(mouse_y - click_y) <= lh / 2)
                continue;
            moved = true;
            follow(mouse_x, mouse_y);
            continue;
        }
        if (m.message == WM_TIMER && m.hwnd == w && m.wParam == kDragTimer) {
            // Ticks before the first real move do nothing.
            if (!moved) continue;
            count_lines();
            // One step per tick while the mouse is outside the text: a line up or down first, else
            // 5 columns left or right; the end is then tracked at the last mouse position over the
            // new content.
            if (mouse_y < k->y_origin && view->top_number > 0) {
                TXSCROLLLINES(editor_caret(), -1);
            } else if (mouse_y >= k->top_limit && view->top_number + view->rows < view->line_count) {
                TXSCROLLLINES(editor_caret(), 1);
            } else if (mouse_x < k->x_origin && view->first_column > 0) {
                view->first_column = uint16_t(std::max(0, int(view->first_column) - 5));
                editor_caret()->first_column = view->first_column;
                TXREFRESH();
            } else if (mouse_x >= k->right_limit) {
                view->first_column = uint16_t(view->first_column + 5);
                editor_caret()->first_column = view->first_column;
                TXREFRESH();
            } else {
                continue;
            }
            follow(mouse_x, mouse_y);
            continue;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    KillTimer(w, kDragTimer);
    ReleaseCapture();
    TEXTBLOCK* b = text_block();
    // A click without a drag leaves an empty block, which is removed.
    if (b->buffer && b->start_line == b->end_line && b->start_column == b->end_column) TXCLEARSELECTION();
}

}  // extern "C"
