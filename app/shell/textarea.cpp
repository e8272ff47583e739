// The text area: the ring of lines of a window context, written one
// character at a time at the caret and drawn run by run; its mirror on
// standard output.
#include "shell/textarea.h"

#include <cstring>
#include <string>

#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "shell/filelink.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/startup.h"

using namespace qxplat;

extern "C" {
// Pixel width of one character cell, used for every column position; measure_text_font replaces it
// from the application font.
int16_t TEXTCHARWIDTH = 8;
// Pixel height of one row; after measure_text_font, the font height plus its external leading.
int16_t TEXTLINEHEIGHT = 16;
}

namespace qx::shell {

namespace {

// The stream that finished lines are also written to as UTF-8; null turns the mirror off.
std::FILE* g_mirror = nullptr;
// The context whose current line holds characters not yet mirrored.
WINDOWCONTEXT* g_unmirrored = nullptr;
// The menu and active-caption colours of attributes 2 and 3, read when a
// text area is cleared.
COLORREF g_menu_colour = 0;
COLORREF g_caption_colour = 0;
// Until the first read, four_colour reads the colours itself; CLEARTEXTAREA reads them again on
// every clear.
bool g_colours_read = false;

// Lines are reached through their list nodes; the cast takes the node's address as the line's.
TEXTLINE* as_line(LISTNODE* node) {
    return reinterpret_cast<TEXTLINE*>(node);
}

// The lines form a ring: the first follows the last, and a null node also leads to the first.
LISTNODE* ring_next(WINDOWCONTEXT* c, LISTNODE* node) {
    return node && node->next ? node->next : c->text_lines.first;
}

LISTNODE* ring_prev(WINDOWCONTEXT* c, LISTNODE* node) {
    return node && node->prev ? node->prev : c->text_lines.last;
}

// Keeps any buffers and only resets the length; a line without buffers stays without them.
void empty_line(TEXTLINE* line) {
    line->length = 0;
    if (line->text) line->text[0] = 0;
}

void read_colours() {
    g_menu_colour = GetSysColor(COLOR_MENU);
    g_caption_colour = GetSysColor(COLOR_ACTIVECAPTION);
    g_colours_read = true;
}

COLORREF four_colour(int index) {
    if (!g_colours_read) read_colours();
    // Only the low two bits count: 0 is the window colour, 1 the window text, 2 and 3 the stored
    // colours.
    switch (index & 3) {
        case 0: return GetSysColor(COLOR_WINDOW);
        case 1: return GetSysColor(COLOR_WINDOWTEXT);
        case 2: return g_menu_colour;
        default: return g_caption_colour;
    }
}

// The buffers of a line, allocated on its first write; 88 is raised when
// they cannot be had.
void need_buffers(WINDOWCONTEXT* c, TEXTLINE* line) {
    // A line that already has buffers is left untouched, so its text survives.
    if (line->text) return;
    void* text = nullptr;
    void* attrs = nullptr;
    if (SUBHEAPALLOC(c->text_lines.heap, TEXTLINE_COLUMNS + 1, &text) || !text)
        raise_error(nullptr, msg::kInsufficientMemory);
    // Each buffer holds TEXTLINE_COLUMNS characters plus a terminator; when the second cannot be
    // had, the first is freed before raising.
    if (SUBHEAPALLOC(c->text_lines.heap, TEXTLINE_COLUMNS + 1, &attrs) || !attrs) {
        SUBHEAPFREE(text);
        raise_error(nullptr, msg::kInsufficientMemory);
    }
    line->text = static_cast<char*>(text);
    line->attrs = static_cast<uint8_t*>(attrs);
    line->text[0] = 0;
    line->length = 0;
}

void mirror_line(WINDOWCONTEXT* c) {
    // Nothing is written without a mirror or a current line.
    if (!g_mirror || !c->current_line) return;
    uint16_t n = 0;
    const char* s = text_line_chars(as_line(c->current_line), &n);
    std::string out = oem_to_utf8(std::string_view(s, n));
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), g_mirror);
    std::fflush(g_mirror);
    // The pending mark is cleared only when it belongs to this context.
    if (g_unmirrored == c) g_unmirrored = nullptr;
}

uint16_t last_row(const WINDOWCONTEXT* c) {
    uint16_t limit = c->text.caret.row_limit;
    // A line_limit of 0 is ignored. With row_limit 47 and line_limit 999 the last row is 47; with
    // line_limit 10 it is 10.
    if (c->text.line_limit && limit > c->text.line_limit) limit = uint16_t(c->text.line_limit);
    return limit;
}

bool drawable(const WINDOWCONTEXT* c) {
    HWND w = c->text.caret.window;
    // Drawing happens only for an existing, visible, non-minimized window.
    return w && IsWindow(w) && IsWindowVisible(w) && !IsIconic(w);
}

// The rectangle of a row of the text area.
RECT row_rect(const TEXTCARET& k, int row) {
    RECT r;
    r.left = k.x_origin;
    // Row 3 with y origin 1 and height 16 spans 49 to 65.
    r.top = k.y_origin + row * TEXTLINEHEIGHT;
    r.right = k.right_limit;
    r.bottom = r.top + TEXTLINEHEIGHT;
    return r;
}

// The device context to draw a context's text area with: the one of its
// painting, else the window's.
struct AreaDC {
    HWND window = nullptr;
    HDC dc = nullptr;
    bool own = false;
    explicit AreaDC(const TEXTCARET& k) : window(k.window) {
        // A device context already set on the caret, such as the one of a paint, is used and never
        // released; otherwise one is taken from the window and released on destruction.
        if (k.dc) {
            dc = k.dc;
        } else if (window && IsWindow(window)) {
            dc = GETCLIPPEDDC(window);
            own = dc != nullptr;
        }
    }
    ~AreaDC() {
        if (own) ReleaseDC(window, dc);
    }
};

// Draws a line's characters run by run from the first visible column, and
// fills the rest of the row with the window colour.
void draw_line(HDC dc, const TEXTCARET& k, const TEXTLINE* line, int row) {
    RECT r = row_rect(k, row);
    int x = k.x_origin;
    uint16_t length = line && line->text ? line->length : 0;
    std::string ansi;
    // Starts at the first visible column and stops at the end of the line or at the right limit.
    for (uint16_t col = k.first_column; col < length && x < k.right_limit;) {
        uint8_t a = line->attrs[col];
        uint16_t end = col;
        while (end < length && line->attrs[end] == a) ++end;
        ansi.assign(end - col, '\0');
        OemToAnsiBuff(line->text + col, ansi.data(), ansi.size());
        // The underline, bold and italic bits choose font flags 1, 2 and 4.
        HGDIOBJ old = SelectObject(dc, CREATEAPPFONT(uint16_t(((a & TA_UNDERLINE) ? 1 : 0) | ((a & TA_BOLD) ? 2 : 0) |
                                                             ((a & TA_ITALIC) ? 4 : 0))));
        SetTextColor(dc, attribute_text_colour(a));
        SetBkColor(dc, attribute_back_colour(a));
        SetBkMode(dc, OPAQUE);
        // Each character takes TEXTCHARWIDTH pixels: a run of 5 at width 8 fills 40 pixels, opaque
        // and clipped to that cell.
        RECT cell{x, r.top, x + int(end - col) * TEXTCHARWIDTH, r.bottom};
        ExtTextOut(dc, x, r.top, ETO_OPAQUE | ETO_CLIPPED, &cell, ansi.c_str(), int(ansi.size()), nullptr);
        SelectObject(dc, old);
        x = cell.right;
        col = end;
    }
    // Whatever the runs left of the row is filled, including the whole row for an empty line.
    if (x < r.right) {
        RECT rest{x, r.top, r.right, r.bottom};
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &rest, brush);
        DeleteObject(brush);
    }
}

// The row of a line among the visible rows, -1 when it is not shown.
int row_of(WINDOWCONTEXT* c, LISTNODE* line) {
    LISTNODE* n = c->first_shown_line;
    // Walks at most row_limit + 1 rows from the first shown line and stops early if the ring comes
    // round.
    for (int row = 0; n && row <= c->text.caret.row_limit; ++row) {
        if (n == line) return row;
        n = ring_next(c, n);
        if (n == c->first_shown_line) break;
    }
    return -1;
}

// The caret's system caret follows the caret record.
void place_system_caret(const TEXTCARET& k) {
    // Only a shown caret is moved; x counts from the first visible column, and y is one pixel
    // above caret_y.
    if (!k.shown) return;
    SetCaretPos((k.column - k.first_column) * TEXTCHARWIDTH + k.x_origin, k.caret_y - 1);
}

// Draws the current line at its row now, so that its part of the window
// needs no painting when the area scrolls.
void draw_current_line(WINDOWCONTEXT* c) {
    if (!drawable(c)) return;
    const TEXTCARET& k = c->text.caret;
    // Nothing is drawn when the caret row is outside the visible rows.
    if (c->text.caret_row < 0 || c->text.caret_row > int32_t(k.row_limit)) return;
    AreaDC dc(k);
    if (!dc.dc) return;
    draw_line(dc.dc, k, as_line(c->current_line), int(c->text.caret_row));
    // Only with a window's own device context is the row marked valid, so a pending paint skips
    // it.
    if (!k.dc) {
        RECT r = row_rect(k, int(c->text.caret_row));
        ValidateRect(k.window, &r);
    }
}

void invalidate_cell(WINDOWCONTEXT* c) {
    if (!drawable(c)) return;
    const TEXTCARET& k = c->text.caret;
    int col = int(c->text.caret_column) - int(k.first_column);
    // A cell left of the first visible column or below the last row is not invalidated.
    if (col < 0 || int(c->text.caret_row) > int(k.row_limit)) return;
    RECT r = row_rect(k, int(c->text.caret_row));
    r.left = k.x_origin + col * TEXTCHARWIDTH;
    r.right = r.left + TEXTCHARWIDTH;
    // FALSE keeps the background from being erased; the paint draws the cell.
    InvalidateRect(k.window, &r, FALSE);
}

}  // namespace

COLORREF attribute_text_colour(uint8_t a) {
    // Attributes without the colour-list bit use the four-colour set.
    if (!(a & TA_COLOURLIST)) return four_colour(a & TA_TEXTMASK);
    uint8_t index = a & 0x0F;
    static const int editor_order[4] = {PC_CODE, PC_COMMENTS, PC_TOKENS, PC_IDENTIFIERS};
    // Indices 0 to 3 map to the program colours in editor_order, 6 and up to fifteen-colour entry
    // index - 6, and 4 and 5 to the window text colour.
    if (index < 4) return FIFTEENCOLOUR(PROGRAMCOLORS[editor_order[index]]);
    if (index >= 6) return FIFTEENCOLOUR(uint16_t(index - 6));
    return GetSysColor(COLOR_WINDOWTEXT);
}

COLORREF attribute_back_colour(uint8_t a) {
    // Colour-list attributes always use the window background.
    if (a & TA_COLOURLIST) return GetSysColor(COLOR_WINDOW);
    // The background index is taken from the masked bits shifted down two places.
    return four_colour((a & TA_BACKMASK) >> 2);
}

const char* text_line_chars(const TEXTLINE* line, uint16_t* length) {
    *length = line && line->text ? line->length : 0;
    return line && line->text ? line->text : "";
}

uint16_t text_area_lines() {
    int height = GetSystemMetrics(SM_CYSCREEN);
    int line = TEXTLINEHEIGHT > 0 ? TEXTLINEHEIGHT : 16;
    // Enough rows for the screen plus two: a height of 768 at 16 pixels gives 767 / 16 + 2 = 49. A
    // zero height counts as 768.
    return uint16_t((height > 0 ? height - 1 : 767) / line + 2);
}

void measure_text_font() {
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!ic) return;
    HGDIOBJ old = SelectObject(ic, CREATEAPPFONT(0));
    TEXTMETRIC tm{};
    // The defaults stay when the metrics fail or give no size.
    if (GetTextMetrics(ic, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
        TEXTCHARWIDTH = int16_t(tm.tmAveCharWidth);
        TEXTLINEHEIGHT = int16_t(tm.tmHeight + tm.tmExternalLeading);
    }
    SelectObject(ic, old);
    DeleteDC(ic);
}

uint16_t init_text_area(WINDOWCONTEXT* c, uint16_t rows) {
    // Fewer than two rows become two, since one line is always outside the visible rows.
    if (rows < 2) rows = 2;
    // Zero-filled nodes start without buffers, so memory is only taken when a line is first
    // written.
    if (LISTINIT(&c->text_lines, sizeof(TEXTLINE), LIST_ZEROFILL, MAINHEAP)) return msg::kInsufficientMemory;
    for (uint16_t i = 0; i < rows; ++i) {
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&c->text_lines, nullptr, c->text_lines.last, &node) || !node) {
            // On failure, the lines already added are released.
            free_text_area(c);
            return msg::kInsufficientMemory;
        }
    }
    c->current_line = c->first_shown_line = c->text_lines.first;
    c->text.caret_row = 0;
    c->text.caret_column = 0;
    c->text.rows = rows;
    c->text.line_count = 0;
    c->text.line_limit = 999;
    c->text.columns = TEXTLINE_COLUMNS;
    c->text.attribute = TA_DEFAULT;
    TEXTCARET& k = c->text.caret;
    k = TEXTCARET{};
    k.y_origin = 1;
    // The visible rows are 0 to rows - 2: with 49 lines, 48 are shown and one spare comes round
    // when the area scrolls.
    k.row_limit = uint16_t(rows - 2);
    k.visible_columns = TEXTLINE_COLUMNS;
    // The right limit is the number of columns times the character width.
    k.right_limit = int16_t(TEXTLINE_COLUMNS * TEXTCHARWIDTH);
    k.top_limit = int16_t((rows - 1) * TEXTLINEHEIGHT);
    k.window = c->window;
    return 0;
}

void free_text_area(WINDOWCONTEXT* c) {
    // A pending mirror line of this context is dropped, not written.
    if (g_unmirrored == c) g_unmirrored = nullptr;
    for (LISTNODE* n = c->text_lines.first; n; n = n->next) {
        TEXTLINE* line = as_line(n);
        if (line->text) SUBHEAPFREE(line->text);
        if (line->attrs) SUBHEAPFREE(line->attrs);
        line->text = nullptr;
        line->attrs = nullptr;
    }
    // LISTDELETE runs only for a list that has a node size.
    if (c->text_lines.node_size) LISTDELETE(&c->text_lines, nullptr);
    c->current_line = c->first_shown_line = nullptr;
    c->text.rows = 0;
}

void set_text_mirror(std::FILE* out) {
    g_mirror = out;
    // Changing the mirror forgets any pending line without writing it.
    g_unmirrored = nullptr;
}

void flush_text_mirror() {
    if (g_unmirrored) mirror_line(g_unmirrored);
}

void mirror_output_line(HWND, const char* line) {
    if (!g_mirror || !line) return;
    // A pending text-area line is written first so that the mirror keeps the order of output.
    flush_text_mirror();
    // Layout codes and attribute pairs of an output line are not text.
    std::string plain;
    for (const char* p = line; *p; ++p) {
        const auto c = uint8_t(*p);
        // Code 4 and the byte after it are skipped, and bytes 2 to 9 are dropped, so "A\x04\x07B"
        // gives "AB"; a 4 at the end is dropped as well.
        if (c == 4 && p[1])
            ++p;
        else if (c == 1 || c >= 10)
            plain.push_back(*p);
    }
    // Output lines are converted from ANSI, text-area lines from OEM.
    std::string out = ansi_to_utf8(plain);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), g_mirror);
    std::fflush(g_mirror);
}
std::FILE* text_mirror() { return g_mirror; }

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

HDC GETCLIPPEDDC(HWND window) {
    HDC dc = GetDC(window);
    // A minimized window gets an empty clip, so drawing through the context shows nothing.
    if (dc && IsIconic(window)) IntersectClipRect(dc, 0, 0, 0, 0);
    return dc;
}

void TEXTPUTCHAR(uint8_t ch) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->current_line) return;
    TEXTAREA& t = c->text;
    if (ch == '\r') {
        // A carriage return goes back to column 0 on the same line.
        t.caret_column = 0;
        return;
    }
    if (ch == '\n') {
        TEXTNEWLINE();
        // A line feed ends the line and resets the attribute for the next one.
        t.attribute = TA_DEFAULT;
        return;
    }
    // Characters past the last column are dropped and the caret stays where it is.
    if (t.caret_column >= TEXTLINE_COLUMNS) return;
    TEXTLINE* line = as_line(c->current_line);
    need_buffers(c, line);
    // The gap between the line's end and the caret is padded with spaces: length 3 and caret 6
    // fill columns 3 to 5.
    for (uint16_t i = line->length; i < t.caret_column; ++i) {
        line->text[i] = ' ';
        line->attrs[i] = TA_DEFAULT;
    }
    line->text[t.caret_column] = char(ch);
    line->attrs[t.caret_column] = t.attribute;
    // A 0 character cuts the line at the caret; any other character extends the length when it is
    // written at or past the end.
    if (ch == 0)
        line->length = t.caret_column;
    else if (t.caret_column >= line->length)
        line->length = uint16_t(t.caret_column + 1);
    line->text[line->length] = 0;
    // Only the cell is invalidated; the paint draws it later.
    invalidate_cell(c);
    ++t.caret_column;
    // Another context's pending line is written first so that mirrored lines keep their order.
    if (g_unmirrored && g_unmirrored != c) flush_text_mirror();
    g_unmirrored = c;
}

void TEXTNEWLINE(void) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->current_line) return;
    TEXTAREA& t = c->text;
    // The line is mirrored and drawn before the caret leaves it.
    mirror_line(c);
    draw_current_line(c);
    ++t.line_count;
    if (t.reverse) {
        c->current_line = ring_prev(c, c->current_line);
        // In reverse mode, at the top row the line before becomes the first shown, is emptied, and
        // the whole area is repainted.
        if (t.caret_row == 0) {
            c->first_shown_line = c->current_line;
            empty_line(as_line(c->current_line));
            if (drawable(c)) InvalidateRect(t.caret.window, nullptr, FALSE);
        } else {
            --t.caret_row;
        }
    } else {
        c->current_line = ring_next(c, c->current_line);
        if (t.caret_row >= last_row(c)) {
            // The line that comes round is emptied and the area moves up a row.
            c->first_shown_line = ring_next(c, c->first_shown_line);
            empty_line(as_line(c->current_line));
            SCROLLTEXTAREA(1);
        } else {
            ++t.caret_row;
        }
    }
    t.caret_column = 0;
    t.caret.row = uint16_t(t.caret_row);
    t.caret.column = 0;
    // Row 2 at height 16 with y origin 1 gives 33.
    t.caret.caret_y = int16_t(t.caret_row * TEXTLINEHEIGHT + t.caret.y_origin);
    place_system_caret(t.caret);
}

void SCROLLTEXTAREA(int16_t rows) {
    WINDOWCONTEXT* c = CURWINDOW;
    // Nothing happens for an area that cannot be drawn or for a count of zero or less.
    if (!c || !drawable(c) || rows <= 0) return;
    TEXTCARET& k = c->text.caret;
    HWND w = k.window;
    // With row_limit 47 and height 16, the area is 768 pixels below the y origin.
    RECT area{k.x_origin, k.y_origin, k.right_limit, int(k.y_origin) + (int(k.row_limit) + 1) * TEXTLINEHEIGHT};
    RECT client;
    GetClientRect(w, &client);
    RECT pending{};
    AreaDC dc(k);
    RECT clip{};
    // Scrolling is used only when the clip box is the whole client area.
    bool plain = dc.dc && GetClipBox(dc.dc, &clip) != 0 && EqualRect(&clip, &client);
    // Parts not yet painted, a covered or odd-shaped area: everything is drawn anew.
    if (!plain || GetUpdateRect(w, &pending, FALSE)) {
        InvalidateRect(w, nullptr, FALSE);
        return;
    }
    int pixels = rows * TEXTLINEHEIGHT;
    // A display delay below 25 scrolls in one step; otherwise the area moves one pixel at a time,
    // taking as many steps as there are pixels.
    if (qx::interp::display_delay() < 25) {
        ScrollDC(dc.dc, 0, -pixels, &area, &area, nullptr, nullptr);
    } else {
        for (int i = 0; i < pixels; ++i) ScrollDC(dc.dc, 0, -1, &area, &area, nullptr, nullptr);
    }
    // The rows that came into view.
    LISTNODE* n = c->first_shown_line;
    for (int row = 0; n && row <= k.row_limit; ++row, n = ring_next(c, n))
        if (row > int(k.row_limit) - rows) draw_line(dc.dc, k, as_line(n), row);
}

void REDRAWTEXTAREA(uint16_t flag) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->first_shown_line) return;
    TEXTCARET& k = c->text.caret;
    if (!k.dc && !drawable(c)) return;
    // The caret is hidden while drawing and shown again afterwards.
    bool shown = k.shown;
    if (shown) HideCaret(k.window);
    AreaDC dc(k);
    if (!dc.dc) return;
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    // Bit 0x8000 fills the whole client area first.
    if (flag & 0x8000) {
        RECT client;
        GetClientRect(k.window, &client);
        FillRect(dc.dc, &client, brush);
    }
    // A strip of at least 3 pixels above the text origin is filled too.
    if (k.y_origin >= 3) {
        RECT strip{k.x_origin, 0, k.right_limit, k.y_origin};
        FillRect(dc.dc, &strip, brush);
    }
    DeleteObject(brush);
    LISTNODE* n = c->first_shown_line;
    for (int row = 0; n && row <= k.row_limit; ++row) {
        draw_line(dc.dc, k, as_line(n), row);
        n = ring_next(c, n);
        if (n == c->first_shown_line) break;
    }
    if (shown) ShowCaret(k.window);
}

void REDRAWTEXTLINE(TEXTCARET* caret, TEXTLINE* line) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !caret || !line) return;
    // For the current window's caret the row is found among the shown lines, and a line not shown
    // is skipped; any other caret draws at its own row.
    int row = caret == &c->text.caret ? row_of(c, &line->link) : int(caret->row);
    if (row < 0) return;
    AreaDC dc(*caret);
    if (dc.dc) draw_line(dc.dc, *caret, line, row);
}

void DRAWEDITLINE(TEXTCARET* caret, TEXTLINE* line) {
    if (!caret) return;
    AreaDC dc(*caret);
    if (!dc.dc) return;
    RECT r = row_rect(*caret, caret->row);
    uint16_t length = line && line->text ? line->length : 0;
    int x = caret->x_origin;
    if (length > caret->first_column) {
        uint16_t n = uint16_t(length - caret->first_column);
        // Only the part from first_column is drawn, up to visible_columns characters.
        if (n > caret->visible_columns) n = caret->visible_columns;
        std::string ansi(n, '\0');
        OemToAnsiBuff(line->text + caret->first_column, ansi.data(), n);
        // Drawn in the display font, so the end comes from the text extent rather than from
        // character cells.
        HFONT font = CreateFontIndirect(&DISPLAYFONT.font);
        HGDIOBJ old = SelectObject(dc.dc, font);
        SetTextColor(dc.dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc.dc, GetSysColor(COLOR_WINDOW));
        SetBkMode(dc.dc, OPAQUE);
        TextOut(dc.dc, x, r.top, ansi.c_str(), int(n));
        SIZE extent = GetTextExtent(dc.dc, ansi.c_str(), int(n));
        x += extent.cx;
        SelectObject(dc.dc, old);
        DeleteObject(font);
    }
    // x_end records where the drawn text ends, or the x origin for an empty line.
    caret->x_end = int16_t(x);
    RECT rest{x, r.top, r.right, r.bottom};
    if (rest.left < rest.right) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc.dc, &rest, brush);
        DeleteObject(brush);
    }
}

void PUTTEXTLINE(const char* text, uint16_t length) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->current_line) return;
    TEXTLINE* line = as_line(c->current_line);
    need_buffers(c, line);
    if (length > TEXTLINE_COLUMNS) length = TEXTLINE_COLUMNS;
    for (uint16_t i = 0; i < length; ++i) {
        // Only new or changed characters take the current attribute: writing "ABD" over "ABC"
        // changes column 2 alone.
        if (i >= line->length || line->text[i] != text[i]) line->attrs[i] = c->text.attribute;
        line->text[i] = text[i];
    }
    // The rest of a longer old line is cut off.
    line->length = length;
    line->text[length] = 0;
    draw_current_line(c);
}

void SHOWTEXTCARET(TEXTCARET* caret) {
    if (!caret || !caret->window || caret->shown) return;
    // With insert-mode bit 1 the caret is one pixel wide, otherwise a full cell.
    int width = (INSERTMODE & 1) ? 1 : TEXTCHARWIDTH;
    CreateCaret(caret->window, nullptr, width, TEXTLINEHEIGHT);
    caret->shown = 1;
    caret->caret_y = int16_t(caret->row * TEXTLINEHEIGHT + caret->y_origin);
    place_system_caret(*caret);
    ShowCaret(caret->window);
}

void HIDETEXTCARET(TEXTCARET* caret) {
    if (!caret || !caret->shown) return;
    HideCaret(caret->window);
    DestroyCaret();
    caret->shown = 0;
}

void MOVECARET(TEXTCARET* caret, int32_t row, uint16_t column) {
    if (!caret) return;
    if (CURWINDOW && caret == &CURWINDOW->text.caret) {
        // The current window's caret goes through SETTEXTCARET, which also moves the current line.
        SETTEXTCARET(CURWINDOW, row, column);
        return;
    }
    // For other carets, a column past the line is ignored, and the row is clamped to 0 to
    // row_limit.
    if (column >= TEXTLINE_COLUMNS) return;
    if (row < 0) row = 0;
    if (row > caret->row_limit) row = caret->row_limit;
    caret->row = uint16_t(row);
    caret->column = column;
    caret->caret_y = int16_t(row * TEXTLINEHEIGHT + caret->y_origin);
    place_system_caret(*caret);
}

void DRAWLINEMARK(uint16_t flags) {
    // Drawn only when flag 0x80 is set.
    if (!(flags & 0x80) || !CURWINDOW) return;
    HWND editor = qx::editors::editor_window();
    TEXTCARET& k = CURWINDOW->text.caret;
    // The editor window is used when there is one.
    HWND w = editor ? editor : k.window;
    if (!w) return;
    HDC dc = GETCLIPPEDDC(w);
    if (!dc) return;
    int x = (k.column - k.first_column) * TEXTCHARWIDTH + k.x_origin - 3;
    // The mark is 2 by 4 pixels, 3 pixels left of the caret column and centred: at height 16 its
    // top is caret_y + 6.
    int y = k.caret_y + (TEXTLINEHEIGHT - 4) / 2;
    RECT mark{x, y, x + 2, y + 4};
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
    FillRect(dc, &mark, brush);
    DeleteObject(brush);
    ReleaseDC(w, dc);
}

void DRAWCOLUMNBAR(uint16_t column, uint16_t on) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c) return;
    TEXTCARET& k = c->text.caret;
    // Columns outside the visible range are ignored.
    if (column < k.first_column || column >= k.first_column + k.visible_columns || !k.window) return;
    HDC dc = GETCLIPPEDDC(k.window);
    if (!dc) return;
    int x = (column - k.first_column) * TEXTCHARWIDTH + k.x_origin;
    // One pixel wide, reaching a pixel above and below the row.
    RECT bar{x, k.caret_y - 1, x + 1, k.caret_y + TEXTLINEHEIGHT + 1};
    // On draws in the text colour; off paints it out in the window colour.
    HBRUSH brush = CreateSolidBrush(GetSysColor(on ? COLOR_WINDOWTEXT : COLOR_WINDOW));
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
    ReleaseDC(k.window, dc);
}

void CLEARTEXTAREA(WINDOWCONTEXT* c) {
    if (!c || !c->text_lines.first) return;
    // A pending mirror line is written before the lines are emptied.
    if (g_unmirrored == c) flush_text_mirror();
    if (c->form && c->edit_control) view_call(FORM_PLACE_EDIT, c, -1);
    // Read again on every clear, so attributes 2 and 3 take the system colours current at this
    // time.
    read_colours();
    for (LISTNODE* n = c->text_lines.first; n; n = n->next) empty_line(as_line(n));
    c->current_line = c->first_shown_line = c->text_lines.first;
    c->text.caret_row = 0;
    c->text.caret_column = 0;
    c->text.line_count = 0;
    c->text.attribute = TA_DEFAULT;
    c->text.caret.row = c->text.caret.column = 0;
    c->text.caret.caret_y = c->text.caret.y_origin;
    place_system_caret(c->text.caret);
    HWND w = c->window;
    // The frame window is neither scrolled nor filled.
    if (w && IsWindow(w) && w != HWNDFRAME) {
        SetScrollPos(w, SB_VERT, 0, TRUE);
        if (IsWindowVisible(w)) {
            HDC dc = GETCLIPPEDDC(w);
            RECT client;
            GetClientRect(w, &client);
            HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            ReleaseDC(w, dc);
        }
    }
    // Flag 0x0080 has the view show the record again.
    if (c->flags & 0x0080) view_call(VIEW_SHOW_RECORD, c, 0);
}

void CLEARCURRENTTEXTAREA(void) {
    CLEARTEXTAREA(CURWINDOW);
}

void SETTEXTCARET(WINDOWCONTEXT* c, int32_t row, uint16_t column) {
    // Nothing happens without shown lines or for a column past the line.
    if (!c || !c->first_shown_line || column >= TEXTLINE_COLUMNS) return;
    if (row < 0) row = 0;
    if (row > last_row(c)) row = last_row(c);
    // The same row keeps the current line; row 3 walks three nodes from the first shown line.
    if (row != c->text.caret_row) {
        LISTNODE* n = c->first_shown_line;
        for (int32_t i = 0; i < row; ++i) n = ring_next(c, n);
        // A pending line is mirrored before the caret leaves it.
        if (g_unmirrored == c) flush_text_mirror();
        c->current_line = n;
        c->text.caret_row = row;
    }
    c->text.caret_column = column;
    TEXTCARET& k = c->text.caret;
    k.row = uint16_t(row);
    k.column = column;
    k.caret_y = int16_t(row * TEXTLINEHEIGHT + k.y_origin);
    place_system_caret(k);
}

void HOMETEXTCARET(void) {
    SETTEXTCARET(CURWINDOW, 0, 0);
}

void SETOUTPUTATTRIBUTE(uint16_t code) {
    static const uint8_t and_mask[16] = {0xF3, 0xF3, 0xF3, 0xF3, 0xFC, 0xFC, 0xFC, 0xFC,
                                         0xEF, 0xEF, 0xDF, 0xDF, 0xBF, 0xBF, 0x0F, 0x0F};
    static const uint8_t or_mask[16] = {0x00, 0x04, 0x08, 0x0C, 0x00, 0x01, 0x02, 0x03,
                                        0x10, 0x00, 0x20, 0x00, 0x40, 0x00, 0x80, 0x00};
    // Only codes 40 to 55 are used, indexing both tables from 0.
    if (!CURWINDOW || code < 40 || code > 55) return;
    uint8_t& a = CURWINDOW->text.attribute;
    // The attribute keeps the and_mask bits and gains the or_mask bits: code 41 gives (a & 0xF3) |
    // 0x04.
    a = uint8_t((a & and_mask[code - 40]) | or_mask[code - 40]);
}

}  // extern "C"
