// Layout editing of the character-mode views on the text grid: a page-view
// field dragged by its label, a table column's width changed at the
// separator before the next column, by the mouse or the keyboard.
#include <algorithm>
#include <cstring>

#include "records/records.h"
#include "formview/views.h"
#include "formview/views/viewstate.h"
#include "ports/windows.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;

namespace qx::formview {

namespace {

// Columns of one text line; the grid's scroll offset, boxes and shifted text are all kept below
// this.
constexpr int kGridColumns = TEXTLINE_COLUMNS;

// The high bit of GetKeyState is set while the key is held.
bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

struct Grid {
    int cw = 8, lh = 16, x0 = 0, y0 = 0;
    int columns = 80, rows = 25;
    int first_column = 0;
};

// Cell size comes from the text cell, kept at least 1 so the divisions below never divide by zero;
// the visible columns and rows are what fits in the client area past the text origin, at least 1
// each.
Grid grid_of(WINDOWCONTEXT* w) {
    Grid g;
    int16_t cw = 0, lh = 0;
    text_cell(&cw, &lh);
    g.cw = std::max<int>(1, cw);
    g.lh = std::max<int>(1, lh);
    const TEXTCARET& k = w->text.caret;
    g.x0 = k.x_origin;
    g.y0 = k.y_origin;
    RECT client{};
    GetClientRect(w->window, &client);
    g.columns = std::max(1, int(client.right - g.x0) / g.cw);
    g.rows = std::max(1, int(client.bottom - g.y0) / g.lh);
    g.first_column = k.first_column;
    return g;
}

// A box of the grid: an inverted outline with a line at the label's end.
void draw_text_box(HDC dc, const Grid& g, int column, int row, int width, int height, int label) {
    // Columns are absolute, so the scroll offset is taken off before the cell width is applied;
    // height is in pixels, not rows.
    const int x = g.x0 + (column - g.first_column) * g.cw, y = g.y0 + row * g.lh;
    const int r = x + width * g.cw, b = y + height;
    // The first five points close the outline; with a label the path goes on along the top to the
    // label's end and down, drawing the line that marks where the label ends.
    const POINT p[8] = {{x, y}, {r, y}, {r, b}, {x, b}, {x, y}, {x + label * g.cw, y}, {x + label * g.cw, b}, {x, b}};
    Polyline(dc, p, label ? 8 : 5);
}

void redraw(WINDOWCONTEXT* w) {
    InvalidateRect(w->window, nullptr, TRUE);
    UpdateWindow(w->window);
}

// The text offset moved so that column lies in view.
void bring_into_view(WINDOWCONTEXT* w, Grid& g, int column) {
    int first = g.first_column;
    // Past the right edge the column ends up 10 columns inside it: 80 visible columns and column
    // 100 give first 30, so it shows at visible place 70; past the left edge it shows 10 columns
    // in.
    if (column >= first + g.columns) first = column - g.columns + 10;
    else if (column < first) first = column - 10;
    first = std::clamp(first, 0, kGridColumns - 1);
    // Nothing is repainted when the offset does not change, including when the clamp undoes the
    // move.
    if (first == g.first_column) return;
    w->text.caret.first_column = uint16_t(first);
    g.first_column = first;
    redraw(w);
}

FIELDREC* page_field_at(FILEOBJECT* file, int column, int row, bool names) {
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        if (f->row != row) continue;
        // With names shown a field is hit from its first column to the end of its name, both ends
        // included; without names only its first column hits.
        const int end = f->column + (names ? int(std::strlen(f->name)) : 0);
        if (column >= f->column && column <= end) return f;
    }
    return nullptr;
}

// Reading order of the page view: the next field after (or the previous
// before) a field's (row, column); the first from the start with none.
FIELDREC* page_field_in_order(FILEOBJECT* file, FIELDREC* from, bool next) {
    FIELDREC* best = nullptr;
    // Row times 256 plus column orders fields by row, then by column within the row.
    auto key = [](FIELDREC* f) { return int(f->row) * 256 + f->column; };
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        if (f == from) continue;
        if (next) {
            if (from && key(f) <= key(from)) continue;
            if (!best || key(f) < key(best)) best = f;
        } else {
            if (key(f) >= key(from)) continue;
            if (!best || key(f) > key(best)) best = f;
        }
    }
    return best;
}

int extent_of(FIELDREC* f, bool names) {
    // With names the extent adds the name's length plus 3; the label part drawn in the box is the
    // name plus 1.
    return f->format_width + (names ? int(std::strlen(f->name)) + 3 : 0);
}

// The mouse's place at a grid cell (its middle).
POINT cell_middle(const Grid& g, int column, int row) {
    return POINT{g.x0 + (column - g.first_column) * g.cw + g.cw / 2, g.y0 + row * g.lh + g.lh / 2};
}

int page_drag(WINDOWCONTEXT* w, int column, int row, int kind) {
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    Grid g = grid_of(w);
    const bool names = field_names_shown();
    FIELDREC* field;
    // A negative kind starts from the keyboard: the first field in reading order at or below the
    // page's first shown row, with the box taken by the end of its name.
    if (kind < 0) {
        if (!names) return 0;
        field = nullptr;
        for (FIELDREC* f = page_field_in_order(file, nullptr, true); f; f = page_field_in_order(file, f, true))
            if (f->row >= v.page_first_row) {
                field = f;
                break;
            }
        if (field) column = field->column + int(std::strlen(field->name));
    } else {
        // The mouse row is on screen, so the page's first shown row is added to get the field's
        // row.
        field = page_field_at(file, column, row + v.page_first_row, names);
    }
    if (!field) return 0;
    // The capture keeps mouse moves with this window while the box is tracked.
    SetCapture(w->window);
    while (field) {
        bring_into_view(w, g, column);
        const int extent = extent_of(field, names);
        const int label = names ? int(std::strlen(field->name)) + 1 : 0;
        int box_column = field->column, box_row = int(field->row) - v.page_first_row;
        // A keyboard start has no mouse row, so the anchor is on the box's own row.
        const POINT anchor = cell_middle(g, column, kind < 0 ? box_row : row);
        const int16_t r = TRACKTEXTBOX(w, &box_column, &box_row, extent, 1, label, false, 0, anchor);
        const int new_column = box_column, new_row = box_row + v.page_first_row;
        if (new_column != field->column || new_row != field->row) {
            // A move to a row above the page or onto a place PAGEPLACEFREE reports as taken only
            // beeps; the field keeps its place.
            if (new_row < 0 || PAGEPLACEFREE(file, new_column, new_row, extent, field) != 0) {
                MessageBeep(0);
            } else {
                field->row = uint8_t(new_row);
                field->column = uint8_t(new_column);
                // The file's next row is raised so it is never below a row a field now uses.
                if (file->next_row < new_row) file->next_row = uint16_t(new_row);
                // Marking the definition changed before repainting lets the new place be kept with
                // the file.
                file->host.open_flags |= FHO_DEF_CHANGED;
                clear_output_area();
                show_current_record(w, 0);
                redraw(w);
                record_field_layout(nullptr, field, 4);
            }
        }
        // Tab and Shift+Tab go on with the next or previous field in reading order; any other end
        // of tracking ends the loop.
        if (r == 1 || r == 2) {
            field = page_field_in_order(file, field, r == 1);
            if (field) {
                row = int(field->row) - v.page_first_row;
                // A row limit sets the shown rows, otherwise the grid's rows; a field outside them
                // is scrolled to.
                const int rows = w->text.caret.row_limit ? w->text.caret.row_limit + 1 : g.rows;
                if (field->row < v.page_first_row || field->row >= v.page_first_row + rows)
                    scroll_text_view(int32_t(field->row) - v.page_first_row);
                column = field->column;
            }
        } else {
            field = nullptr;
        }
    }
    ReleaseCapture();
    return 0;
}

// The shown field whose column holds the grid column, with the running
// column where it starts and the field before it.
FIELDREC* table_column_at(FILEOBJECT* file, int column, int* start, FIELDREC** before) {
    int running = 0;
    FIELDREC* prev = nullptr;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; prev = f, f = NEXTVIEWFIELD(file, f)) {
        // Each column spans its width plus one separator: widths 10 and 5 give columns 0 to 10 and
        // 11 to 16, so column 12 returns the second field with start 11 and the first as before.
        const int span = f->display_width + 1;
        if (column < running + span) {
            *start = running;
            *before = prev;
            return f;
        }
        running += span;
    }
    return nullptr;
}

int table_drag(WINDOWCONTEXT* w, int column, int kind) {
    FILEOBJECT* file = w->current_file;
    Grid g = grid_of(w);
    // From the keyboard the first visible column is taken; when it lies in the first field, which
    // has no separator before it, the second column's start is taken instead.
    if (kind < 0) {
        column = g.first_column;
        int start = 0;
        FIELDREC* before = nullptr;
        FIELDREC* f = table_column_at(file, column, &start, &before);
        if (f && !before) column = start + f->display_width + 1;
    }
    int start = 0;
    FIELDREC* before = nullptr;
    FIELDREC* f = table_column_at(file, column, &start, &before);
    int last = column;
    const POINT anchor = cell_middle(g, column, 0);
    // Only a column with a field before it has a separator to move, so the first column never
    // starts the loop.
    while (f && before) {
        // The separator before f closes the column before it.
        const int separator = start;
        int change = 0;
        int16_t r = 0;
        if (kind == 1) {
            // Kind 1 sets the column before to its format width without tracking; r stays 0, so
            // only one separator changes.
            change = int(before->format_width) - before->display_width;
        } else {
            int box = separator, row = 0;
            // The box may not go further left than leaves the column before one character wide.
            const int least = separator - before->display_width + 1;
            r = TRACKTEXTBOX(w, &box, &row, f->display_width + 1, g.rows * g.lh, 0, true, least, anchor);
            change = box - separator;
        }
        // Widths stay within 1 to 255, the range a byte holds, and the change is taken again from
        // the clamped width.
        const int width = std::clamp(before->display_width + change, 1, 255);
        change = width - before->display_width;
        if (change) {
            before->display_width = uint8_t(width);
            file->host.open_flags |= FHO_DEF_CHANGED;
            // Text already on screen is moved with the separator so it lines up before the
            // repaint.
            SHIFTTEXTCOLUMNS(w, separator + change, separator);
            redraw(w);
            record_field_layout(nullptr, before, 2);
        }
        last = separator + change;
        if (r == 1) {
            before = f;
            // Tab goes to the separator after f, starting past f's width; the loop ends once that
            // separator lies beyond the visible columns.
            start = separator + change + f->display_width + 1;
            f = NEXTVIEWFIELD(file, f);
            if (start >= g.first_column + g.columns) break;
        } else if (r == 2) {
            FIELDREC* prev = prev_view_field(file, before);
            if (!prev) break;
            // Shift+Tab goes to the separator before the column before, a step of that column's
            // width plus one.
            start = separator + change - before->display_width - 1;
            f = before;
            before = prev;
        } else {
            break;
        }
    }
    // The last separator's place, after any change, is returned.
    return last;
}

}  // namespace

void SHIFTTEXTCOLUMNS(WINDOWCONTEXT* w, int to, int from) {
    if (to == from || from < 0 || to < 0) return;
    for (LISTNODE* n = w->text_lines.first; n; n = n->next) {
        auto* line = reinterpret_cast<TEXTLINE*>(n);
        // Lines that end at or before from have nothing to move.
        if (!line->text || line->length <= from) continue;
        const int length = line->length;
        if (to > from) {
            // Text moved right is cut at the grid's last column: with length 70, from 20 and to
            // 30, 50 characters move and the line becomes 80 long.
            const int moved = std::min(length - from, kGridColumns - to);
            if (moved > 0) {
                std::memmove(line->text + to, line->text + from, size_t(moved));
                if (line->attrs) std::memmove(line->attrs + to, line->attrs + from, size_t(moved));
            }
            std::memset(line->text + from, ' ', size_t(std::min(to, kGridColumns) - from));
            // The gap takes the attribute of the first moved character, which the move leaves in
            // place since from is below to.
            if (line->attrs) std::memset(line->attrs + from, line->attrs[from], size_t(std::min(to, kGridColumns) - from));
            line->length = uint16_t(std::min(kGridColumns, to + std::max(0, moved)));
        } else {
            // A shift left drops the characters between to and from and shortens the line by their
            // count.
            std::memmove(line->text + to, line->text + from, size_t(length - from));
            if (line->attrs) std::memmove(line->attrs + to, line->attrs + from, size_t(length - from));
            line->length = uint16_t(length - (from - to));
        }
        line->text[line->length] = 0;
    }
}

// Tracks a box of the text grid (position and width in cells, height in
// pixels past one line) from the mouse at anchor: 1 Tab, 2 Shift+Tab, 0
// otherwise; the box's place comes back in column and row. A horizontal box
// moves only sideways and stays at or right of least.
int16_t TRACKTEXTBOX(WINDOWCONTEXT* w, int* column, int* row, int width, int height, int label, bool horizontal,
                     int least, POINT anchor) {
    const Grid g = grid_of(w);
    HDC dc = GetDC(w->window);
    // With R2_NOT and no brush, drawing the same outline twice restores the screen, so each move
    // erases the old box by drawing it again.
    const int old_rop = SetROP2(dc, R2_NOT);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int start_column = *column, start_row = *row;
    // A horizontal box's height is already in pixels; otherwise a height of 1 gives one line's
    // pixels.
    const int pixels = horizontal ? height : height + g.lh - 1;
    int16_t result = 0;
    draw_text_box(dc, g, *column, *row, width, pixels, label);
    auto move_to = [&](int c, int r) {
        draw_text_box(dc, g, *column, *row, width, pixels, label);
        *column = std::clamp(c, std::max(g.first_column, least), std::max(least, kGridColumns - width));
        *row = horizontal ? *row : std::clamp(r, 0, 255);
        draw_text_box(dc, g, *column, *row, width, pixels, label);
    };
    auto follow = [&](int x, int y) {
        // The mouse's offset from the anchor is rounded to the nearest cell: with an 8-pixel cell,
        // 5 pixels right gives 1, 3 gives 0, and 5 left gives -1.
        const int dc_ = (x - anchor.x + (x >= anchor.x ? g.cw / 2 : -g.cw / 2)) / g.cw;
        const int dr = (y - anchor.y + (y >= anchor.y ? g.lh / 2 : -g.lh / 2)) / g.lh;
        move_to(start_column + dc_, start_row + dr);
    };
    if (down(VK_LBUTTON)) {
        // A drag: the box is where the mouse has gone since the press.
        POINT now{};
        GetCursorPos(&now);
        ScreenToClient(w->window, &now);
        follow(now.x, now.y);
    }
    for (bool going = true; going;) {
        MSG msg{};
        // Messages are only peeked, so one that ends the tracking stays queued for the window to
        // handle afterwards.
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!WaitMessage()) break;
            continue;
        }
        // Paint messages for any window are handled so windows uncovered meanwhile are redrawn.
        if (msg.message == WM_PAINT) {
            PeekMessage(&msg, msg.hwnd, WM_PAINT, WM_PAINT, PM_REMOVE);
            DispatchMessage(&msg);
            continue;
        }
        // A message for another window ends tracking where the box is.
        if (msg.hwnd != w->window) break;
        switch (msg.message) {
            case WM_KEYDOWN:
                PeekMessage(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);
                switch (msg.wParam) {
                    case VK_LEFT: move_to(*column - 1, *row); break;
                    case VK_RIGHT: move_to(*column + 1, *row); break;
                    case VK_UP: move_to(*column, *row - 1); break;
                    case VK_DOWN: move_to(*column, *row + 1); break;
                    case VK_TAB: result = down(VK_SHIFT) ? 2 : 1; going = false; break;
                    case VK_RETURN: going = false; break;
                    // Escape puts the box back where it started and returns 0, so the caller sees
                    // no move.
                    case VK_ESCAPE: move_to(start_column, start_row); going = false; break;
                    default: break;
                }
                break;
            case WM_KEYUP:
            case WM_CHAR:
            case WM_SYSKEYUP:
            case WM_SYSCHAR: PeekMessage(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE); break;
            case WM_MOUSEMOVE:
                // A move without the left button means the button was let go, which ends a drag.
                if (!(msg.wParam & MK_LBUTTON)) {
                    going = false;
                    break;
                }
                PeekMessage(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);
                follow(int16_t(LOWORD(msg.lParam)), int16_t(HIWORD(msg.lParam)));
                break;
            default: going = false; break;  // stays in the queue
        }
    }
    // The final draw erases the box before the device context is restored and released.
    draw_text_box(dc, g, *column, *row, width, pixels, label);
    SelectObject(dc, old_brush);
    SetROP2(dc, old_rop);
    ReleaseDC(w->window, dc);
    return result;
}

int DRAGVIEWFIELD(WINDOWCONTEXT* w, int column, int row, int kind) {
    if (!w || !w->current_file || painted(w)) return 0;
    // The column is made absolute by adding the text offset; the row stays on screen.
    column += w->text.caret.first_column;
    SetFocus(w->window);  // the keys reach the tracking
    if (w->view & WCV_PAGE) return page_drag(w, column, row, kind);
    // Views other than page and table have no layout to drag.
    if (w->view & WCV_TABLE) return table_drag(w, column, kind);
    return 0;
}

}  // namespace qx::formview
