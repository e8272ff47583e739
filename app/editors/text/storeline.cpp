// Writing the edited current line back into its node: crunched and shown
// again for a program (the caret and the block ends kept on their
// characters by marker bytes), composed with style codes for text; the
// program editor's split and join; column and byte offsets.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/programfile.h"
#include "editors/text/editor.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "qx/cruncher.h"
#include "qx/msgnum.h"

using namespace qx::host;
using namespace qx::editors;

namespace {

enum : char { kCaretMark = 5, kStartMark = 6, kEndMark = 7, kCaretBlankMark = 8 };

// A program line's text crunched; blanks only stay an empty line.
std::string crunch_program_text(const std::string& text) {
    if (text.find_first_not_of(' ') == std::string::npos) return std::string();
    std::string out;
    qx::crunch_line(text, true, &out);
    return out;
}

PROGRAMLINE* must(PROGRAMLINE* line) {
    if (!line) raise_error(qx::msg::kInsufficientMemory);
    return line;
}

bool is_last_line(LISTHEAD* list, PROGRAMLINE* line) {
    return &line->link == list->last;
}

void mark_changed() {
    EDITVIEW* view = edit_view();
    if (view->text_mode) {
        text_buffer()->file.flags |= NFL_CHANGED;
    } else if (PROGRAMRECORD* p = current_program(); p && view->buffer == &p->lines) {
        p->file.flags |= NFL_CHANGED;
    }
}

void measure(PROGRAMLINE* line) {
    if (edit_view()->text_mode)
        line->editor_word = TXDISPLAYLENGTH(line->text);
    else
        line->editor_word = static_cast<uint16_t>(qx::uncrunch_line(line->text).size());
}

// The program form of the edit record with the markers of the caret and of
// the block ends on this line, crunched, shown again and the markers found.
struct Stored {
    std::string crunched;
    std::string shown;
    int caret = -1, start = -1, end = -1;
};

// A mark goes where no word is parted: a column between two characters of a
// run of characters other than blanks is marked at the run's start, with the
// count of those characters between the start and the column. The cruncher shows the line
// again with other blanks and letter case, but with the same characters.
struct Place {
    int mark;   // where the mark goes
    int count;  // characters (not blanks) from the mark to the column
};

Place boundary(const std::string& text, int column) {
    const int length = static_cast<int>(text.size());
    const auto solid = [&](int i) { return i >= 0 && i < length && text[static_cast<size_t>(i)] != ' '; };
    if (!solid(column - 1) || !solid(column)) return Place{column, 0};
    int at = column, count = 0;
    while (solid(at - 1)) {
        --at;
        ++count;
    }
    return Place{at, count};
}

// From a marked place of the shown line, on over count characters that are
// not blanks.
int advance(const std::string& shown, int from, int count) {
    int at = from;
    while (count > 0 && at < static_cast<int>(shown.size())) {
        if (shown[static_cast<size_t>(at)] != ' ') --count;
        ++at;
    }
    return at;
}

Stored crunch_with_marks(const std::string& text, int caret, int start, int end) {
    struct Mark {
        int column;
        int rank;  // at one column: the end (after the last character) first, the caret last
        char byte;
    };
    const Place caret_place = boundary(text, caret), start_place = boundary(text, start),
                end_place = boundary(text, end);
    std::vector<Mark> marks;
    if (start >= 0) marks.push_back({start_place.mark, 1, kStartMark});
    if (caret >= 0) {
        const int at = caret_place.mark;
        const bool blank = at < static_cast<int>(text.size()) && text[static_cast<size_t>(at)] == ' ';
        marks.push_back({at, 2, blank ? kCaretBlankMark : kCaretMark});
    }
    if (end >= 0) marks.push_back({end_place.mark, 0, kEndMark});
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
        return a.column != b.column ? a.column < b.column : a.rank < b.rank;
    });
    std::string marked = text;
    int shift = 0;
    for (const Mark& m : marks) {
        size_t at = static_cast<size_t>(m.column + shift);
        if (at > marked.size()) marked.append(at - marked.size(), ' ');
        marked.insert(at, 1, m.byte);
        ++shift;
    }
    Stored s;
    const std::string crunched = crunch_program_text(marked);
    std::string round = qx::uncrunch_line(crunched);
    std::string clean;
    for (char c : round) {
        switch (c) {
            case kCaretMark:
            case kCaretBlankMark:
                s.caret = static_cast<int>(clean.size());
                break;
            case kStartMark:
                s.start = static_cast<int>(clean.size());
                break;
            case kEndMark:
                s.end = static_cast<int>(clean.size());
                break;
            default:
                clean.push_back(c);
        }
    }
    s.crunched = crunch_program_text(clean);
    s.shown = qx::uncrunch_line(s.crunched);
    if (s.crunched.empty()) s.shown.clear();
    if (s.caret >= 0) s.caret = advance(s.shown, s.caret, caret_place.count);
    if (s.start >= 0) s.start = advance(s.shown, s.start, start_place.count);
    if (s.end >= 0) s.end = advance(s.shown, s.end, end_place.count);
    const int length = static_cast<int>(s.shown.size());
    if (s.caret > length) s.caret = length;
    if (s.start > length) s.start = length;
    if (s.end > length) s.end = length;
    return s;
}

}  // namespace

extern "C" {

uint16_t TXCOMPOSELINE(char* out, uint8_t* flags) {
    const LINEEDITBUF* e = line_edit();
    EDITVIEW* view = edit_view();
    const uint16_t left = view->current_ruler ? view->current_ruler->left : 0;
    uint8_t style = static_cast<uint8_t>(*flags & TLF_STYLES);
    if (left < e->length) style = static_cast<uint8_t>(e->attrs[left] & TLF_STYLES);
    *flags = static_cast<uint8_t>((*flags & (TLF_NEWRULER | TLF_HARDEND)) | style);
    uint16_t n = 0;
    uint8_t current = style;
    for (uint16_t i = left; i < e->length; ++i) {
        const uint8_t want = static_cast<uint8_t>(e->attrs[i] & TLF_STYLES);
        for (uint8_t code = 1; code <= 3; ++code)
            if ((current ^ want) & (TLF_UNDERLINE << (code - 1))) out[n++] = static_cast<char>(code);
        current = want;
        out[n++] = e->text[i];
    }
    out[n] = 0;
    return n;
}

void TXSTORELINE(uint16_t code) {
    (void)code;
    EDITVIEW* view = edit_view();
    PROGRAMLINE* line = view->current_line;
    if (!line || !view->buffer) return;
    LINEEDITBUF* e = line_edit();
    TEXTBLOCK* block = text_block();
    TXBEGINCHANGE();
    const bool was_last_empty = is_last_line(view->buffer, line) && line->text[0] == 0;
    std::string stored;
    uint8_t flags = line->editor_byte;
    if (view->text_mode) {
        char out[2 * LINEEDIT_COLUMNS + 8];
        const uint16_t n = TXCOMPOSELINE(out, &flags);
        stored.assign(out, n);
    } else {
        const std::string text(e->text, e->length);
        const bool on_block = block->buffer == view->buffer;
        // The caret is marked whatever ended the edit, so that it stays on its
        // character however the line is shown again.
        const int caret = view->caret_column;
        const int start = on_block && block->start_line == line ? block->start_column : -1;
        const int end = on_block && block->end_line == line ? block->end_column : -1;
        Stored s = crunch_with_marks(text, caret, start, end);
        // The program file keeps lines of at most 255 bytes.
        if (s.crunched.size() > kProgramLineMax) raise_error(qx::msg::kStringTooLong);
        stored = s.crunched;
        TXRENDERLINE(stored.c_str(), e, 0, 0);
        const int length = e->length;
        if (caret >= 0) view->caret_column = static_cast<uint16_t>(s.caret >= 0 ? s.caret : length);
        if (start >= 0) block->start_column = static_cast<uint16_t>(s.start >= 0 ? s.start : length);
        if (end >= 0) block->end_column = static_cast<uint16_t>(s.end >= 0 ? s.end : length);
        if (on_block && block->start_line == block->end_line && block->start_column == block->end_column)
            TXCLEARSELECTION();
    }
    line = must(set_line_text(view->buffer, line, stored.c_str(), static_cast<uint16_t>(stored.size())));
    if (view->text_mode) line->editor_byte = flags;
    measure(line);
    if (was_last_empty && line->text[0] && ensure_last_empty_line(view->buffer)) raise_error(qx::msg::kInsufficientMemory);
    mark_changed();
    count_lines();
    line_dirty() = false;
}

uint16_t TXCOLUMNOFFSET(const PROGRAMLINE* line, uint16_t column, uint8_t* style) {
    if (!edit_view()->text_mode) return column;
    uint16_t at = 0;
    uint8_t s = static_cast<uint8_t>(line->editor_byte & TLF_STYLES);
    const uint16_t offset = TXFITLINE(line->text, &at, &s, column);
    if (style) *style = s;
    return offset;
}

const char* TXTEXTOFFSET(const char* text, uint16_t column, uint16_t skip_marker) {
    uint16_t c = 0;
    const char* p = text;
    for (; *p; ++p) {
        const auto b = static_cast<uint8_t>(*p);
        if (b >= 1 && b <= 8) continue;
        if (c == column) break;
        ++c;
    }
    if (skip_marker)
        while (*p == kCaretMark || *p == kCaretBlankMark) ++p;
    return p;
}

uint16_t TXFINDCARETMARK(LISTHEAD* list, PROGRAMLINE* line, TEXTRULER* ruler) {
    EDITVIEW* view = edit_view();
    uint32_t number = TXLINEINDEX(list, line);
    for (PROGRAMLINE* l = line; l; l = next_line(l), ++number) {
        const char* mark = nullptr;
        for (const char* p = l->text; *p; ++p)
            if (*p == kCaretMark || *p == kCaretBlankMark) {
                mark = p;
                break;
            }
        if (!mark) continue;
        uint16_t column = 0;
        if (view->text_mode) {
            for (const char* p = l->text; p < mark; ++p)
                if (static_cast<uint8_t>(*p) > 8) ++column;
            column = static_cast<uint16_t>(column + (ruler ? ruler->left : 0));
        } else {
            const std::string shown = qx::uncrunch_line(l->text);
            const size_t at = shown.find_first_of("\x05\x08");
            column = static_cast<uint16_t>(at == std::string::npos ? 0 : at);
        }
        std::string text(l->text);
        text.erase(static_cast<size_t>(mark - l->text), 1);
        l = must(set_line_text(list, l, text.c_str(), static_cast<uint16_t>(text.size())));
        measure(l);
        // The caret's line is brought into view.
        if (number < view->top_number || number >= view->top_number + view->rows)
            view->top_number = number >= view->rows / 2u ? number - view->rows / 2u : 0;
        view->caret_row = number - view->top_number;
        view->caret_column = column;
        view->current_line = l;
        return column;
    }
    return 0xFFFF;
}

uint16_t TXJOINLINES(void) {
    EDITVIEW* view = edit_view();
    PROGRAMLINE* line = view->current_line;
    PROGRAMLINE* next = next_line(line);
    if (!line || !next) return 0;
    TXBEGINCHANGE();
    if (view->text_mode) {
        line->editor_byte &= static_cast<uint8_t>(~TLF_HARDEND);
        TXWRAP(view->buffer, line, ruler_width(view->current_ruler), 0x10);
        mark_changed();
        count_lines();
        return 1;
    }
    const std::string first = line->text[0] ? qx::uncrunch_line(line->text) : std::string();
    const std::string second = next->text[0] ? qx::uncrunch_line(next->text) : std::string();
    if (first.size() + second.size() >= kProgramLineMax) return 0;
    const std::string joined = crunch_program_text(first + second);
    if (joined.size() >= kProgramLineMax) return 0;
    if (is_last_line(view->buffer, next)) {
        // The empty last line stays; joining it changes nothing.
        if (!next->text[0]) return 0;
    }
    line = must(set_line_text(view->buffer, line, joined.c_str(), static_cast<uint16_t>(joined.size())));
    measure(line);
    TEXTBLOCK* block = text_block();
    if (block->buffer && (block->start_line == next || block->end_line == next)) TXCLEARSELECTION();
    delete_line(view->buffer, next);
    if (ensure_last_empty_line(view->buffer)) raise_error(qx::msg::kInsufficientMemory);
    mark_changed();
    count_lines();
    return 1;
}

}  // extern "C"

namespace qx::editors {

// The program editor's split at the caret (TXSPLITLINE for a program).
uint16_t split_program_line(uint16_t force) {
    EDITVIEW* view = edit_view();
    PROGRAMLINE* line = view->current_line;
    if (!line) return 0;
    if (view->caret_column == 0 && !force) return 0;
    const bool was_empty = line->text[0] == 0;
    const std::string shown = was_empty ? std::string() : qx::uncrunch_line(line->text);
    const size_t at = std::min<size_t>(view->caret_column, shown.size());
    const std::string head = crunch_program_text(shown.substr(0, at));
    const std::string tail = crunch_program_text(shown.substr(at));
    // Neither part may outgrow what a program file keeps.
    if (head.size() > kProgramLineMax || tail.size() > kProgramLineMax) raise_error(qx::msg::kStringTooLong);
    TXBEGINCHANGE();
    line = must(set_line_text(view->buffer, line, head.c_str(), static_cast<uint16_t>(head.size())));
    measure(line);
    if (!(was_empty && !force)) {
        PROGRAMLINE* added =
            must(insert_text_line(view->buffer, line, tail.c_str(), static_cast<uint16_t>(tail.size()), 0));
        measure(added);
    }
    if (ensure_last_empty_line(view->buffer)) raise_error(qx::msg::kInsufficientMemory);
    mark_changed();
    count_lines();
    return 1;
}

}  // namespace qx::editors
