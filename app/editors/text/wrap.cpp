// Word wrap of text lines to the width of their ruler, and the split of the
// current line at the caret.
#include <string>

#include "editors/text/editor.h"
#include "qx/msgnum.h"
#include "editors/text/textbuf.h"
#include "qx/appstate.h"
#include "ports/evaluation.h"
#include "ports/programs.h"

using namespace qx::host;

using namespace qx::editors;

namespace {

uint8_t style_bit(uint8_t code) { return static_cast<uint8_t>(TLF_UNDERLINE << (code - 1)); }
bool is_style_code(uint8_t c) { return c >= 1 && c <= 3; }

struct Fit {
    uint16_t offset;
    uint16_t column;
    uint8_t style;
};

// Walks a text from a column until the width: see TXFITLINE; with
// word_break the break moves back to the last blank (one that does not start
// the text) when the walk stopped inside a word.
Fit fit(const char* text, uint16_t column, uint8_t style, uint16_t width, bool word_break) {
    uint16_t i = 0;
    Fit blank{0, 0, 0};
    bool blank_seen = false;
    while (text[i]) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (is_style_code(c)) {
            style ^= style_bit(c);
            ++i;
            continue;
        }
        if (column >= width) break;
        if (c == ' ' && i > 0) {
            blank = Fit{i, column, style};
            blank_seen = true;
        }
        ++column;
        ++i;
    }
    if (text[i] && text[i] != ' ' && word_break && blank_seen) return blank;
    return Fit{i, column, style};
}

// The style in force at the end of a line.
uint8_t end_style(const PROGRAMLINE* line) {
    uint8_t style = line->editor_byte & TLF_STYLES;
    for (const char* p = line->text; *p; ++p)
        if (is_style_code(static_cast<uint8_t>(*p))) style ^= style_bit(static_cast<uint8_t>(*p));
    return style;
}

// The codes that turn one style into another.
void append_style_change(std::string* out, uint8_t from, uint8_t to) {
    for (uint8_t code = 1; code <= 3; ++code)
        if ((from ^ to) & style_bit(code)) out->push_back(static_cast<char>(code));
}

PROGRAMLINE* must(PROGRAMLINE* line) {
    if (!line) raise_error(qx::msg::kInsufficientMemory);
    return line;
}

// A line longer than the width is cut at its break; the rest (without the
// blanks at the break) moves to a new line after it, which takes the hard end.
PROGRAMLINE* cut_line(LISTHEAD* list, PROGRAMLINE* line, uint16_t width) {
    const Fit at = fit(line->text, 0, line->editor_byte & TLF_STYLES, width, true);
    uint16_t rest = at.offset;
    while (line->text[rest] == ' ') ++rest;
    const uint8_t flags = static_cast<uint8_t>((line->editor_byte & ~(TLF_NEWRULER | TLF_STYLES)) | at.style);
    const std::string tail(line->text + rest);
    PROGRAMLINE* added = must(insert_text_line(list, line, tail.c_str(), static_cast<uint16_t>(tail.size()), flags));
    line = set_line_text(list, line, line->text, at.offset);
    line->editor_byte &= static_cast<uint8_t>(~TLF_HARDEND);
    line->editor_word = TXDISPLAYLENGTH(line->text);
    return added;
}

// The end of the part of a text that fits a room and ends at a blank or at
// the text's end (0 when not even its first word fits), with the style there.
Fit fitting_words(const char* text, uint8_t style, uint16_t room) {
    const Fit at = fit(text, 0, style, room, true);
    if (!text[at.offset] || text[at.offset] == ' ') return at;
    return Fit{0, 0, style};
}

}  // namespace

uint16_t TXFITLINE(const char* text, uint16_t* column, uint8_t* style, uint16_t width) {
    const Fit at = fit(text, *column, *style, width, *column != 0);
    *column = at.column;
    *style = at.style;
    return at.offset;
}

uint16_t TXWRAP(LISTHEAD* list, PROGRAMLINE* line, uint16_t width, uint16_t mode) {
    if (!line || width == 0) return 0;
    const uint16_t kind = mode & 0x0F;
    bool no_blank = (mode & 0x10) != 0;
    uint16_t changed = 0;
    PROGRAMLINE* from = line;
    PROGRAMLINE* at = line;
    auto last_empty = [list](PROGRAMLINE* l) {
        return &l->link == list->last && l->text[0] == 0;
    };
    while (at) {
        const uint16_t length = TXDISPLAYLENGTH(at->text);
        if (length > width) {
            at = cut_line(list, at, width);
            changed = 1;
            continue;
        }
        PROGRAMLINE* next = next_line(at);
        if (length + 1 >= width) {
            if (!next) break;
            at = next;
            continue;
        }
        if (!next) break;
        if (at->editor_byte & TLF_HARDEND) {
            if (kind != 2 || (next->editor_byte & TLF_NEWRULER)) break;
            at = next;
            continue;
        }
        if (last_empty(next)) break;
        // A soft end with room: words come up from the next line.
        const uint8_t next_style = next->editor_byte & TLF_STYLES;
        const Fit part = fitting_words(next->text, next_style, static_cast<uint16_t>(width - length - 1));
        if (part.offset == 0) {
            if (kind == 0) break;
            at = next;
            continue;
        }
        std::string joined(at->text);
        if (!no_blank && next->text[0] != ' ') joined.push_back(' ');
        no_blank = false;
        append_style_change(&joined, end_style(at), next_style);
        joined.append(next->text, part.offset);
        PROGRAMLINE* grown = must(set_line_text(list, at, joined.c_str(), static_cast<uint16_t>(joined.size())));
        if (at == from) from = grown;
        at = grown;
        at->editor_word = TXDISPLAYLENGTH(at->text);
        changed = 1;
        uint16_t rest = part.offset;
        while (next->text[rest] == ' ') ++rest;
        if (next->text[rest]) {
            const std::string remains(next->text + rest);
            next = set_line_text(list, next, remains.c_str(), static_cast<uint16_t>(remains.size()));
            next->editor_byte = static_cast<uint8_t>((next->editor_byte & ~TLF_STYLES) | part.style);
            next->editor_word = TXDISPLAYLENGTH(next->text);
            at = next;
            continue;
        }
        const bool hard = (next->editor_byte & TLF_HARDEND) != 0;
        delete_line(list, next);
        if (!hard) continue;
        at->editor_byte |= TLF_HARDEND;
        if (kind != 2) break;
        at = next_line(at);
    }
    for (PROGRAMLINE* l = from; l; l = next_line(l)) {
        l->editor_word = TXDISPLAYLENGTH(l->text);
        if (l == at) break;
    }
    return changed;
}

uint16_t TXSPLITLINE(uint16_t force) {
    EDITVIEW* view = edit_view();
    PROGRAMLINE* line = view->current_line;
    if (!line) return 0;
    if (!view->text_mode) return split_program_line(force);
    const TEXTRULER* ruler = view->current_ruler ? view->current_ruler : ruler_of(line);
    const uint16_t left = ruler ? ruler->left : 0;
    const uint16_t column = view->caret_column > left ? static_cast<uint16_t>(view->caret_column - left) : 0;
    const Fit at = fit(line->text, 0, line->editor_byte & TLF_STYLES, column, false);
    const uint8_t flags = static_cast<uint8_t>((line->editor_byte & ~(TLF_NEWRULER | TLF_STYLES)) | at.style);
    const std::string tail(line->text + at.offset);
    must(insert_text_line(view->buffer, line, tail.c_str(), static_cast<uint16_t>(tail.size()), flags));
    line = set_line_text(view->buffer, line, line->text, at.offset);
    line->editor_word = TXDISPLAYLENGTH(line->text);
    return 1;
}
