// The text area store: the ring of lines of a window context, written one
// character at a time at the caret, and its mirror on standard output.
#include "shell/textarea.h"

#include <cstring>
#include <string>

#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "shell/runport.h"
#include "shell/shellstate.h"

using namespace qxplat;

namespace qx::shell {

namespace {

std::FILE* g_mirror = nullptr;
// The context whose current line holds characters not yet mirrored.
WINDOWCONTEXT* g_unmirrored = nullptr;

TEXTLINE* as_line(LISTNODE* node) {
    return reinterpret_cast<TEXTLINE*>(node);
}

LISTNODE* ring_next(WINDOWCONTEXT* c, LISTNODE* node) {
    return node && node->next ? node->next : c->text_lines.first;
}

LISTNODE* ring_prev(WINDOWCONTEXT* c, LISTNODE* node) {
    return node && node->prev ? node->prev : c->text_lines.last;
}

void empty_line(TEXTLINE* line) {
    line->length = 0;
    if (line->text) line->text[0] = 0;
}

// The buffers of a line, allocated on its first write; 88 is raised when
// they cannot be had.
void need_buffers(WINDOWCONTEXT* c, TEXTLINE* line) {
    if (line->text) return;
    void* text = nullptr;
    void* attrs = nullptr;
    if (SUBHEAPALLOC(c->text_lines.heap, TEXTLINE_COLUMNS + 1, &text) || !text) raise_error(nullptr, 88);
    if (SUBHEAPALLOC(c->text_lines.heap, TEXTLINE_COLUMNS + 1, &attrs) || !attrs) {
        SUBHEAPFREE(text);
        raise_error(nullptr, 88);
    }
    line->text = static_cast<char*>(text);
    line->attrs = static_cast<uint8_t*>(attrs);
    line->text[0] = 0;
    line->length = 0;
}

void mirror_line(WINDOWCONTEXT* c) {
    if (!g_mirror || !c->current_line) return;
    uint16_t n = 0;
    const char* s = text_line_chars(as_line(c->current_line), &n);
    std::string out = oem_to_utf8(std::string_view(s, n));
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), g_mirror);
    std::fflush(g_mirror);
    if (g_unmirrored == c) g_unmirrored = nullptr;
}

void invalidate(WINDOWCONTEXT* c) {
    if (c->window && IsWindow(c->window)) InvalidateRect(c->window, nullptr, FALSE);
}

uint16_t last_row(const WINDOWCONTEXT* c) {
    uint16_t limit = c->text.caret.row_limit;
    if (c->text.line_limit && limit > c->text.line_limit) limit = uint16_t(c->text.line_limit);
    return limit;
}

}  // namespace

const char* text_line_chars(const TEXTLINE* line, uint16_t* length) {
    *length = line && line->text ? line->length : 0;
    return line && line->text ? line->text : "";
}

uint16_t init_text_area(WINDOWCONTEXT* c, uint16_t rows) {
    if (rows < 2) rows = 2;
    if (LISTINIT(&c->text_lines, sizeof(TEXTLINE), LIST_ZEROFILL, MAINHEAP)) return 88;
    for (uint16_t i = 0; i < rows; ++i) {
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&c->text_lines, nullptr, c->text_lines.last, &node) || !node) {
            free_text_area(c);
            return 88;
        }
    }
    c->current_line = c->first_shown_line = c->text_lines.first;
    c->text.caret_row = 0;
    c->text.caret_column = 0;
    c->text.rows = rows;
    c->text.line_count = 0;
    c->text.line_limit = 999;
    c->text.columns = TEXTLINE_COLUMNS;
    c->text.attribute = 1;
    c->text.caret.row_limit = uint16_t(rows - 2);
    c->text.caret.visible_columns = TEXTLINE_COLUMNS;
    c->text.caret.window = c->window;
    return 0;
}

void free_text_area(WINDOWCONTEXT* c) {
    if (g_unmirrored == c) g_unmirrored = nullptr;
    for (LISTNODE* n = c->text_lines.first; n; n = n->next) {
        TEXTLINE* line = as_line(n);
        if (line->text) SUBHEAPFREE(line->text);
        if (line->attrs) SUBHEAPFREE(line->attrs);
        line->text = nullptr;
        line->attrs = nullptr;
    }
    if (c->text_lines.node_size) LISTDELETE(&c->text_lines, nullptr);
    c->current_line = c->first_shown_line = nullptr;
    c->text.rows = 0;
}

void set_text_mirror(std::FILE* out) {
    g_mirror = out;
    g_unmirrored = nullptr;
}

void flush_text_mirror() {
    if (g_unmirrored) mirror_line(g_unmirrored);
}

std::FILE* text_mirror() { return g_mirror; }

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

void TEXTPUTCHAR(uint8_t ch) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->current_line) return;
    TEXTAREA& t = c->text;
    if (ch == '\r') {
        t.caret_column = 0;
        return;
    }
    if (ch == '\n') {
        TEXTNEWLINE();
        t.attribute = 1;
        return;
    }
    if (t.caret_column >= TEXTLINE_COLUMNS) return;
    TEXTLINE* line = as_line(c->current_line);
    need_buffers(c, line);
    for (uint16_t i = line->length; i < t.caret_column; ++i) {
        line->text[i] = ' ';
        line->attrs[i] = 1;
    }
    line->text[t.caret_column] = char(ch);
    line->attrs[t.caret_column] = t.attribute;
    if (ch == 0)
        line->length = t.caret_column;
    else if (t.caret_column >= line->length)
        line->length = uint16_t(t.caret_column + 1);
    line->text[line->length] = 0;
    ++t.caret_column;
    if (g_unmirrored && g_unmirrored != c) flush_text_mirror();
    g_unmirrored = c;
    invalidate(c);
}

void TEXTNEWLINE(void) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->current_line) return;
    TEXTAREA& t = c->text;
    mirror_line(c);
    ++t.line_count;
    if (t.reverse) {
        c->current_line = ring_prev(c, c->current_line);
        if (t.caret_row == 0) {
            c->first_shown_line = c->current_line;
            empty_line(as_line(c->current_line));
        } else {
            --t.caret_row;
        }
    } else {
        c->current_line = ring_next(c, c->current_line);
        if (t.caret_row >= last_row(c)) {
            // The area scrolls by one row: the line that comes round is emptied.
            c->first_shown_line = ring_next(c, c->first_shown_line);
            empty_line(as_line(c->current_line));
        } else {
            ++t.caret_row;
        }
    }
    t.caret_column = 0;
    invalidate(c);
}

void CLEARTEXTAREA(WINDOWCONTEXT* c) {
    if (!c || !c->text_lines.first) return;
    if (g_unmirrored == c) flush_text_mirror();
    for (LISTNODE* n = c->text_lines.first; n; n = n->next) empty_line(as_line(n));
    c->current_line = c->first_shown_line = c->text_lines.first;
    c->text.caret_row = 0;
    c->text.caret_column = 0;
    c->text.line_count = 0;
    c->text.attribute = 1;
    if (c->window && IsWindow(c->window)) SetScrollPos(c->window, SB_VERT, 0, TRUE);
    invalidate(c);
}

void CLEARCURRENTTEXTAREA(void) {
    CLEARTEXTAREA(CURWINDOW);
}

void SETTEXTCARET(WINDOWCONTEXT* c, int32_t row, uint16_t column) {
    if (!c || !c->first_shown_line || column >= TEXTLINE_COLUMNS) return;
    if (row < 0) row = 0;
    if (row > last_row(c)) row = last_row(c);
    if (row != c->text.caret_row) {
        LISTNODE* n = c->first_shown_line;
        for (int32_t i = 0; i < row; ++i) n = ring_next(c, n);
        if (g_unmirrored == c) flush_text_mirror();
        c->current_line = n;
        c->text.caret_row = row;
    }
    c->text.caret_column = column;
    c->text.caret.row = uint16_t(row);
    c->text.caret.column = column;
}

void HOMETEXTCARET(void) {
    SETTEXTCARET(CURWINDOW, 0, 0);
}

void SETOUTPUTATTRIBUTE(uint16_t code) {
    static const uint8_t and_mask[16] = {0xF3, 0xF3, 0xF3, 0xF3, 0xFC, 0xFC, 0xFC, 0xFC,
                                         0xEF, 0xEF, 0xDF, 0xDF, 0xBF, 0xBF, 0x0F, 0x0F};
    static const uint8_t or_mask[16] = {0x00, 0x04, 0x08, 0x0C, 0x00, 0x01, 0x02, 0x03,
                                        0x10, 0x00, 0x20, 0x00, 0x40, 0x00, 0x80, 0x00};
    if (!CURWINDOW || code < 40 || code > 55) return;
    uint8_t& a = CURWINDOW->text.attribute;
    a = uint8_t((a & and_mask[code - 40]) | or_mask[code - 40]);
}

}  // extern "C"
