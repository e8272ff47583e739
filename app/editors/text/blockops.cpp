// What the editor does with the marked block: its text for the clipboard,
// cutting and deleting it, pasting text at the caret, styles over it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/programfile.h"
#include "editors/text/editor.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "qx/cruncher.h"
#include "qx/msgnum.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"

using namespace qxplat;
using namespace qx::host;
using namespace qx::editors;

namespace {

// The byte put after pasted text so the caret can be found again once the lines are stored and
// wrapped; because its value is 8 or less, text_offset gives it no column and plain_text drops it.
constexpr char kCaretMark = 5;

// Turns a null result from the line-list calls into the insufficient-memory error and otherwise
// returns the line unchanged, so a call can be wrapped inline.
PROGRAMLINE* must(PROGRAMLINE* line) {
    if (!line) raise_error(qx::msg::kInsufficientMemory);
    return line;
}

// Read from the view on every call, so the helpers below always follow the buffer that is
// currently shown.
bool text_mode() { return edit_view()->text_mode != 0; }

// A program line's text crunched; blanks only stay an empty line.
std::string crunch_text(const std::string& text) {
    if (text.find_first_not_of(' ') == std::string::npos) return std::string();
    std::string out;
    qx::crunch_line(text, true, &out);
    return out;
}

std::string shown_program_line(const PROGRAMLINE* line) {
    // An empty stored line is never passed to the uncruncher and shows as an empty string.
    return line->text[0] ? qx::uncrunch_line(line->text) : std::string();
}

// The characters a line shows (program lines uncrunched), bytes 1 to 8 left out.
std::string plain_text(const PROGRAMLINE* line) {
    // Text lines are shown as stored, while program lines are uncrunched first, so the column
    // counts below match what the user sees.
    const std::string raw = text_mode() ? std::string(line->text) : shown_program_line(line);
    std::string out;
    // The test is done on the unsigned value so that bytes above 127 count as characters rather
    // than as negative codes.
    for (char c : raw)
        if (static_cast<uint8_t>(c) > 8 || c == 0) out.push_back(c);
    return out;
}

// Block and caret columns count from the window's left edge. Subtracting this ruler margin turns
// them into columns of the line's own text. Program lines have no margin.
uint16_t left_of(PROGRAMLINE* line) {
    return text_mode() ? view_ruler_of(line)->left : 0;
}

// Caches the line's shown length in editor_word, which line_end_column and TXREPLACETEXT read. It
// has to run after every change to a line's text.
void measure(PROGRAMLINE* line) {
    if (text_mode())
        line->editor_word = TXDISPLAYLENGTH(line->text);
    else
        line->editor_word = static_cast<uint16_t>(shown_program_line(line).size());
}

// Only one file is flagged. In text mode it is the text buffer's file. Otherwise it is the current
// program's file, and only when the view shows that program's lines.
void mark_changed() {
    EDITVIEW* view = edit_view();
    if (view->text_mode) {
        text_buffer()->file.flags |= NFL_CHANGED;
    } else if (PROGRAMRECORD* p = current_program(); p && view->buffer == &p->lines) {
        p->file.flags |= NFL_CHANGED;
    }
}

// The byte offset of a display column in a text line's bytes (style codes
// and markers take no column).
size_t text_offset(const std::string& text, int column) {
    // Example: for the bytes code 1, 'a', 'b' and column 1, the code byte is skipped, 'a' counts
    // as column 0, and the loop stops at 'b', returning 2. A column past the end returns
    // text.size().
    int c = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        // Code bytes are skipped before the column test, so a returned offset always points at a
        // character, and codes in front of it fall before the offset.
        if (static_cast<uint8_t>(text[i]) <= 8) continue;
        if (c == column) break;
        ++c;
    }
    return i;
}

// Removes bytes [from, to) of a text line; style codes among them stay.
std::string delete_text_range(const std::string& text, size_t from, size_t to) {
    // Codes 1 to 3 toggle styles (see TXAPPLYSTYLE). Keeping them keeps the toggles balanced, so
    // text after the cut keeps its style. Other bytes of 8 or less inside the range, such as a
    // caret mark, go with the text.
    std::string out = text.substr(0, from);
    for (size_t i = from; i < to && i < text.size(); ++i)
        if (text[i] >= 1 && text[i] <= 3) out.push_back(text[i]);
    // A `to` at or past the end leaves no tail to append.
    if (to < text.size()) out += text.substr(to);
    return out;
}

// The longest start of a program text whose crunched form fits a program
// line: broken at its last blank that fits, else where it fits.
size_t program_fit(const std::string& text) {
    // A text that fits is returned whole, so the caller sees fit equal to the size and stops
    // cutting.
    if (crunch_text(text).size() <= kProgramLineMax) return text.size();
    // The search relies on a longer start never crunching shorter. Because lo starts at 1, at
    // least one character is always taken, even if it alone does not fit.
    size_t lo = 1, hi = text.size();
    while (lo < hi) {
        // Rounding mid up lets `lo = mid` make progress when hi is lo + 1, so the loop always
        // ends.
        const size_t mid = (lo + hi + 1) / 2;
        if (crunch_text(text.substr(0, mid)).size() <= kProgramLineMax)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Walks back to the last blank within the fitted length and returns its index, so the blank
    // begins the next piece. A blank at index 0 is not used, so a piece is never empty. Example:
    // for "AB CD" with four characters fitting, text[2] is a blank and 2 is returned.
    for (size_t at = lo; at > 0; --at)
        if (text[at - 1] == ' ' && at - 1 > 0) return at - 1;
    return lo;
}

// Breaks a line that holds 255 characters or more at its last blank among
// the first 255 (the blank dropped), else after them.
std::vector<std::string> cut_long(const std::string& line) {
    // Example: a 300-character line whose last blank among the first 255 is at index 200 gives a
    // 200-character piece and the 99 characters after the blank. A 255-character line with no
    // blank gives 255 characters and then an empty last piece. The rest is always pushed, even
    // when empty.
    std::vector<std::string> out;
    std::string rest = line;
    // The loop runs only while 255 or more remain, so the last piece is shorter than 255 and each
    // earlier piece is at most 255.
    while (rest.size() >= 255) {
        const size_t blank = rest.rfind(' ', 254);
        if (blank != std::string::npos && blank > 0) {
            out.push_back(rest.substr(0, blank));
            rest.erase(0, blank + 1);
        } else {
            out.push_back(rest.substr(0, 255));
            rest.erase(0, 255);
        }
    }
    out.push_back(rest);
    return out;
}

// A program text as lines that each crunch within a program line.
std::vector<std::string> program_pieces(const std::string& line) {
    std::vector<std::string> out;
    std::string rest = line;
    for (;;) {
        // program_fit always returns at least 1, so each pass shortens the rest and the loop ends.
        const size_t fit = program_fit(rest);
        if (fit >= rest.size()) break;
        out.push_back(rest.substr(0, fit));
        rest.erase(0, fit);
        // The blank at which a piece was broken is dropped from the next piece, except after a
        // piece that holds the caret mark, where it is kept.
        if (!rest.empty() && rest[0] == ' ' && fit > 0 && out.back().find(kCaretMark) == std::string::npos)
            rest.erase(0, 1);
    }
    out.push_back(rest);
    return out;
}

// Raises the string-too-long error rather than storing a crunched line over kProgramLineMax. *line
// is replaced by the node that TXSTORECRUNCHED stores into.
void store_program_line(PROGRAMLINE** line, const std::string& shown) {
    const std::string crunched = crunch_text(shown);
    if (crunched.size() > kProgramLineMax) raise_error(qx::msg::kStringTooLong);
    TXSTORECRUNCHED(crunched.c_str(), line);
}

// The line at a zero-based index, or null when the buffer has fewer lines than that.
PROGRAMLINE* line_number(LISTHEAD* buffer, uint32_t number) {
    PROGRAMLINE* l = first_line(buffer);
    for (uint32_t i = 0; l && i < number; ++i) l = next_line(l);
    return l;
}

// Used after edits that may add, remove or rewrap lines, so every cached length and the line count
// match the buffer.
void recount_all() {
    for (PROGRAMLINE* l = first_line(edit_view()->buffer); l; l = next_line(l)) measure(l);
    count_lines();
}

}  // namespace

extern "C" {

// Returns the text's size including its terminator, capped at 0xFFFF. With a null destination it
// only measures, so callers call it once for the size and again to fill a block of that size. The
// text is empty unless the block lies in this buffer.
uint16_t TXBLOCKTEXT(LISTHEAD* buffer, char* destination) {
    const TEXTBLOCK* b = text_block();
    std::string out;
    if (b->buffer && b->buffer == buffer) {
        for (PROGRAMLINE* l = b->start_line; l; l = next_line(l)) {
            const std::string plain = plain_text(l);
            const int left = left_of(l);
            // The start column applies only on the block's first line and the end column only on
            // its last; lines between are taken whole. Example: start_column 12 with a margin of
            // 10 begins at character 2.
            const int from = l == b->start_line ? std::max(0, b->start_column - left) : 0;
            const int to = l == b->end_line ? std::max(0, b->end_column - left) : int(plain.size());
            // A start past the line's end adds nothing, and an end before the start adds nothing
            // because the length is clamped at zero.
            if (from < int(plain.size())) out += plain.substr(size_t(from), size_t(std::max(0, std::min<int>(to, int(plain.size())) - from)));
            if (l == b->end_line) break;
            // A soft end of a text line joins with one blank.
            if (text_mode() && !(l->editor_byte & TLF_HARDEND))
                out += ' ';
            else
                out += "\r\n";
        }
    }
    // Converted in place from the OEM to the ANSI character set, which keeps the length, so the
    // measured size still holds.
    OemToAnsiBuff(out.data(), out.data(), static_cast<uint32_t>(out.size()));
    if (destination) std::memcpy(destination, out.c_str(), out.size() + 1);
    return static_cast<uint16_t>(std::min<size_t>(out.size() + 1, 0xFFFF));
}

// With out given, the whole buffer's text goes to a new global block for the caller and the
// clipboard is not touched. Without it, the marked block goes to the clipboard as CF_TEXT. Returns
// 0 or a message number.
uint16_t TXCOPYBLOCK(LISTHEAD* buffer, HGLOBAL* out, uint16_t heap) {
    (void)heap;
    if (out) {
        // The whole buffer's text for the owner of a field value.
        TEXTBLOCK saved = *text_block();
        PROGRAMLINE* first = first_line(buffer);
        PROGRAMLINE* last = first;
        for (PROGRAMLINE* l = first; l; l = next_line(l)) last = l;
        TEXTBLOCK* b = text_block();
        *b = TEXTBLOCK{};
        b->buffer = buffer;
        b->start_line = first;
        b->end_line = last;
        b->start_column = 0;
        // TXBLOCKTEXT clamps the end to the line's length, so 0x7FFF takes the last line to its
        // end whatever its length.
        b->end_column = 0x7FFF;
        b->start_ruler = b->end_ruler = nullptr;
        // Measured first. GHND gives a zero-filled block of that size, and the second call fills
        // it.
        const uint16_t n = TXBLOCKTEXT(buffer, nullptr);
        HGLOBAL h = GlobalAlloc(GHND, n);
        if (h) TXBLOCKTEXT(buffer, static_cast<char*>(GlobalLock(h)));
        if (h) GlobalUnlock(h);
        *text_block() = saved;
        if (!h) return qx::msg::kInsufficientMemory;
        *out = h;
        return 0;
    }
    if (!OpenClipboard(editor_window())) return qx::msg::kCantOpenTheClipboard;
    // The clipboard is closed on each failure path so it is not left open for other programs.
    if (!EmptyClipboard()) {
        CloseClipboard();
        return qx::msg::kCantOpenTheClipboard;
    }
    const uint16_t n = TXBLOCKTEXT(buffer, nullptr);
    HGLOBAL h = GlobalAlloc(GHND, n);
    if (!h) {
        CloseClipboard();
        return qx::msg::kInsufficientMemory;
    }
    TXBLOCKTEXT(buffer, static_cast<char*>(GlobalLock(h)));
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    return 0;
}

// *line is replaced by the node that set_line_text returns, which need not be the one passed in.
// The line is then measured again.
void TXSTORECRUNCHED(const char* crunched, PROGRAMLINE** line) {
    *line = must(set_line_text(edit_view()->buffer, *line, crunched, static_cast<uint16_t>(std::strlen(crunched))));
    measure(*line);
}

// Deletes the bytes [start, end) of a NUL-terminated line in place and packs style codes 1 to 3
// from the range at start. Returns the number of display columns removed. Example: deleting code
// 1, 'a', 'b' keeps the code and returns 2.
uint16_t TXDELETERANGE(char* start, char* end) {
    uint16_t columns = 0;
    char* out = start;
    for (char* p = start; p < end; ++p) {
        if (*p >= 1 && *p <= 3)
            *out++ = *p;
        else if (static_cast<uint8_t>(*p) > 8)
            ++columns;
    }
    // The rest of the line, terminator included, is moved down over the gap behind the kept codes.
    std::memmove(out, end, std::strlen(end) + 1);
    return columns;
}

// In text mode, a line that begins a ruler hands the ruler on to the next line. When the next line
// already begins its own ruler, or there is no next line, the ruler is unlinked and freed instead.
// Only then is the line deleted.
void TXDROPLINE(LISTHEAD* list, PROGRAMLINE* line) {
    if (text_mode() && (line->editor_byte & TLF_NEWRULER)) {
        PROGRAMLINE* next = next_line(line);
        TEXTRULER* ruler = ruler_of(line);
        if (next && !(next->editor_byte & TLF_NEWRULER)) {
            next->editor_byte |= TLF_NEWRULER;
        } else if (ruler) {
            // The next line starts its own ruler: this one goes.
            LISTHEAD* rulers = &text_buffer()->rulers;
            // Walking a pointer to each link lets the first node be unlinked without a special
            // case. When the unlinked ruler was the last node, the new last is found by walking
            // from the start.
            for (LISTNODE** p = &rulers->first; *p; p = &(*p)->next)
                if (*p == &ruler->link) {
                    *p = ruler->link.next;
                    if (rulers->last == &ruler->link) {
                        LISTNODE* last = rulers->first;
                        while (last && last->next) last = last->next;
                        rulers->last = last;
                    }
                    delete ruler;
                    break;
                }
        }
    }
    delete_line(list, line);
}

// Works only when the block lies in this buffer. Otherwise it changes nothing and returns the
// caret's line number. It returns the number of the line where the block began, and the caret is
// put there.
uint32_t TXDELETEBLOCK(LISTHEAD* buffer, uint16_t wrap) {
    TEXTBLOCK* b = text_block();
    EDITVIEW* view = edit_view();
    if (!b->buffer || b->buffer != buffer) return view->top_number + view->caret_row;
    TXBEGINCHANGE();
    PROGRAMLINE* first = b->start_line;
    PROGRAMLINE* last = b->end_line;
    uint16_t start_col = b->start_column, end_col = b->end_column;
    // Taken before any line is dropped. The first line stays in the buffer, so its number remains
    // valid for placing the caret.
    const uint32_t first_number = TXLINEINDEX(buffer, first);
    // A program block that takes the whole of its last line takes its line end too.
    if (!text_mode() && end_col >= shown_program_line(last).size() && next_line(last) && !(first == last && start_col >= end_col)) {
        // The empty last line of the buffer is not joined in this way unless the block covers
        // several lines or starts at column 0.
        if (&next_line(last)->link != buffer->last || last != first || start_col == 0) {
            last = next_line(last);
            end_col = 0;
        }
    }
    const uint16_t left = left_of(first);
    if (text_mode()) {
        const std::string a(first->text);
        const std::string z(last->text);
        const size_t from = text_offset(a, start_col - left);
        // Each end is turned into a byte offset with its own line's ruler margin.
        const size_t to = text_offset(z, std::max<int>(0, end_col - left_of(last)));
        // A one-line block that reaches past the end of the text also takes the line end, so the
        // next line is joined below.
        const bool past_end = first == last && end_col - left > int(TXDISPLAYLENGTH(first->text));
        std::string head, tail;
        if (first == last) {
            head = delete_text_range(a, from, to);
        } else {
            head = delete_text_range(a, from, a.size());
            tail = delete_text_range(z, 0, to);
        }
        uint8_t flags = first->editor_byte;
        // Only lines strictly between first and last are dropped. The next node is taken before
        // each drop because the dropped node is freed.
        for (PROGRAMLINE* l = next_line(first); l && first != last;) {
            PROGRAMLINE* n = next_line(l);
            if (l == last) break;
            TXDROPLINE(buffer, l);
            l = n;
        }
        if (first != last) {
            const uint8_t last_flags = last->editor_byte;
            // The last line's remainder is joined to the first line only if the result stays
            // within 254 bytes, and then the joined line takes the last line's hard-end flag.
            // Otherwise the remainder stays in the last line, and the first line's end becomes
            // soft, so paragraph_start treats the two as one paragraph.
            if (head.size() + tail.size() <= 254) {
                head += tail;
                flags = uint8_t((flags & ~TLF_HARDEND) | (last_flags & TLF_HARDEND));
                TXDROPLINE(buffer, last);
            } else {
                flags &= uint8_t(~TLF_HARDEND);
                PROGRAMLINE* l = must(set_line_text(buffer, last, tail.c_str(), uint16_t(tail.size())));
                measure(l);
            }
        } else if (past_end && next_line(first)) {
            PROGRAMLINE* next = next_line(first);
            // The next line is not joined when the result would pass 254 bytes or when it is the
            // buffer's last line.
            if (head.size() + std::strlen(next->text) <= 254 && &next->link != buffer->last) {
                head += next->text;
                flags = uint8_t((flags & ~TLF_HARDEND) | (next->editor_byte & TLF_HARDEND));
                TXDROPLINE(buffer, next);
            }
        }
        // The flags are set after set_line_text because the line may come back as a different
        // node.
        first = must(set_line_text(buffer, first, head.c_str(), uint16_t(head.size())));
        first->editor_byte = flags;
        measure(first);
    } else {
        const std::string a = shown_program_line(first);
        const std::string z = shown_program_line(last);
        // Program columns have no margin and count in the uncrunched text.
        const std::string head = a.substr(0, std::min<size_t>(start_col, a.size()));
        const std::string tail = z.substr(std::min<size_t>(end_col, z.size()));
        for (PROGRAMLINE* l = next_line(first); l && first != last;) {
            PROGRAMLINE* n = next_line(l);
            if (l == last) break;
            TXDROPLINE(buffer, l);
            l = n;
        }
        if (first == last) {
            store_program_line(&first, head + a.substr(std::min<size_t>(end_col, a.size())));
        } else if (crunch_text(head + tail).size() <= kProgramLineMax) {
            store_program_line(&first, head + tail);
            TXDROPLINE(buffer, last);
        } else {
            store_program_line(&first, head);
            store_program_line(&last, tail);
        }
    }
    TXCLEARSELECTION();
    // A nonzero result from ensure_last_empty_line is raised as lack of memory.
    if (ensure_last_empty_line(buffer)) raise_error(qx::msg::kInsufficientMemory);
    if (wrap && text_mode()) TXWRAP(buffer, first, ruler_width(view_ruler_of(first)), 2);
    mark_changed();
    recount_all();
    // The caret stands where the block began.
    if (first_number < view->top_number || first_number >= view->top_number + view->rows)
        view->top_number = first_number >= view->rows / 2u ? first_number - view->rows / 2u : 0;
    view->caret_row = first_number - view->top_number;
    view->caret_column = start_col;
    // Makes the command loop render the line again from the buffer instead of keeping its old edit
    // copy.
    line_in_edit() = false;
    TXSYNCTOPLINE();
    return first_number;
}

// Replaces shown columns [start, end) of one line with replacement, where a null replacement is
// treated as empty. Returns the node that now holds the line. Text-mode columns count from the
// window's left edge.
PROGRAMLINE* TXREPLACETEXT(PROGRAMLINE* line, uint16_t start, uint16_t end, const char* replacement) {
    LISTHEAD* buffer = edit_view()->buffer;
    const std::string with = replacement ? replacement : "";
    if (text_mode()) {
        const std::string own(line->text);
        const uint16_t left = left_of(line);
        const size_t from = text_offset(own, std::max<int>(0, start - left));
        const size_t to = text_offset(own, std::max<int>(0, end - left));
        std::string out = delete_text_range(own, from, to);
        // The replacement goes in before any style codes kept from the replaced range.
        out.insert(from, with);
        const uint8_t flags = line->editor_byte;
        line = must(set_line_text(buffer, line, out.c_str(), uint16_t(out.size())));
        // The flags are copied back because set_line_text may return a new node. A line now wider
        // than its ruler is wrapped.
        line->editor_byte = flags;
        measure(line);
        if (line->editor_word > ruler_width(view_ruler_of(line)))
            TXWRAP(buffer, line, ruler_width(view_ruler_of(line)), 1);
    } else {
        const std::string own = shown_program_line(line);
        const std::string joined = own.substr(0, std::min<size_t>(start, own.size())) + with +
                                   own.substr(std::min<size_t>(end, own.size()));
        // A line the program file could not keep is refused whole.
        if (joined.size() >= kProgramLineMax) raise_error(qx::msg::kStringTooLong);
        const std::string crunched = crunch_text(joined);
        if (crunched.size() > kProgramLineMax) raise_error(qx::msg::kStringTooLong);
        TXSTORECRUNCHED(crunched.c_str(), &line);
    }
    mark_changed();
    return line;
}

// Appends one line of text to out, at most room characters. It stops after a newline (sets
// line_end to 1 and consumes the newline), at the terminator, or when out is full, and advances
// *text past what it took. Returns out's size.
uint16_t TXTAKELINE(uint16_t room, const char** text, uint16_t* line_end, std::string* out) {
    *line_end = 0;
    const char* p = *text;
    while (*p && out->size() < room) {
        const char c = *p++;
        if (c == '\n') {
            *line_end = 1;
            break;
        }
        if (c == '\t') {
            // Example: with 3 characters already in out, a tab adds 5 blanks to reach column 8.
            // The tab stops early if room runs out.
            do out->push_back(' ');
            while (out->size() % 8 && out->size() < room);
            continue;
        }
        // Other control characters are dropped, '\r' among them, so CR LF gives a single line end.
        if (static_cast<uint8_t>(c) < 32) continue;
        out->push_back(c);
    }
    *text = p;
    return static_cast<uint16_t>(out->size());
}

// Inserts the given text, or else the clipboard's CF_TEXT converted to the OEM set, at the caret
// of the view's current line. Returns 0, or the clipboard message number when the clipboard cannot
// be opened. An empty clipboard or empty text changes nothing.
uint16_t TXPASTE(LISTHEAD* buffer, const char* given) {
    EDITVIEW* view = edit_view();
    std::string text;
    if (given) {
        text = given;
    } else {
        if (!OpenClipboard(editor_window())) return qx::msg::kCantOpenTheClipboard;
        HGLOBAL h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
        if (!h) {
            CloseClipboard();
            return 0;
        }
        const char* p = static_cast<const char*>(GlobalLock(h));
        if (p) text = p;
        GlobalUnlock(h);
        CloseClipboard();
        AnsiToOemBuff(text.data(), text.data(), static_cast<uint32_t>(text.size()));
    }
    if (text.empty()) return 0;
    TXBEGINCHANGE();
    TXCLEARSELECTION();
    PROGRAMLINE* line = view->current_line;
    if (!line) return 0;
    const uint32_t number = TXLINEINDEX(buffer, line);
    // The pasted lines.
    std::vector<std::string> lines;
    std::vector<bool> hard;
    const char* p = text.c_str();
    while (*p) {
        std::string one;
        uint16_t end = 0;
        // A line longer than 4000 characters continues in the next entry, marked without a line
        // end.
        TXTAKELINE(4000, &p, &end, &one);
        lines.push_back(one);
        hard.push_back(end != 0);
        // Text that ends with a line end gets a final empty entry, so the rest of the current line
        // starts a line of its own. Example: "a" CR LF "b" CR LF gives "a" and "b" with hard ends,
        // then an empty soft entry.
        if (end && !*p) {
            lines.push_back(std::string());
            hard.push_back(false);
        }
    }
    const uint16_t left = left_of(line);
    if (text_mode()) {
        const std::string own(line->text);
        const size_t at = text_offset(own, std::max<int>(0, view->caret_column - left));
        std::string head = own.substr(0, at);
        // Pad a caret past the end of the text.
        const int shown = TXDISPLAYLENGTH(own.c_str());
        // Example: caret at column 14 with margin 10 over 2 shown columns pads the head with 2
        // blanks.
        if (view->caret_column - left > shown) head.append(size_t(view->caret_column - left - shown), ' ');
        // The caret mark leads the old rest of the line, so TXFINDCARETMARK puts the caret right
        // after the pasted text.
        const std::string tail = std::string(1, kCaretMark) + own.substr(at);
        const uint8_t flags = line->editor_byte;
        std::vector<std::string> out;
        std::vector<uint8_t> out_flags;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string l = (i == 0 ? head : std::string()) + lines[i];
            if (i + 1 == lines.size()) l += tail;
            auto parts = cut_long(l);
            for (size_t k = 0; k < parts.size(); ++k) {
                out.push_back(parts[k]);
                uint8_t f = 0;
                // Only the last piece of each pasted line carries a line end. The very last piece
                // takes the original line's hard end; the others are hard when their text ended
                // with a newline. Pieces from cut_long end soft, so wrapping may rejoin them.
                if (k + 1 == parts.size()) f = i + 1 == lines.size() ? uint8_t(flags & TLF_HARDEND) : (hard[i] ? TLF_HARDEND : 0);
                out_flags.push_back(f);
            }
        }
        // The first line keeps the original line's ruler start and style flags.
        out_flags[0] = uint8_t(out_flags[0] | (flags & (TLF_NEWRULER | TLF_STYLES)));
        // The original node is reused for the first line, and every further line is inserted after
        // the previous one.
        PROGRAMLINE* l = must(set_line_text(buffer, line, out[0].c_str(), uint16_t(out[0].size())));
        l->editor_byte = out_flags[0];
        measure(l);
        PROGRAMLINE* first = l;
        for (size_t i = 1; i < out.size(); ++i) {
            l = must(insert_text_line(buffer, l, out[i].c_str(), uint16_t(out[i].size()), out_flags[i]));
            measure(l);
        }
        TXWRAP(buffer, first, ruler_width(view_ruler_of(first)), 1);
        mark_changed();
        if (ensure_last_empty_line(buffer)) raise_error(qx::msg::kInsufficientMemory);
        // The wrap may have given the lines new nodes: found again by number.
        first = line_number(buffer, number);
        TXFINDCARETMARK(buffer, first, view_ruler_of(first));
    } else {
        const std::string own = shown_program_line(line);
        std::string head = own.substr(0, std::min<size_t>(view->caret_column, own.size()));
        // A caret past the end of a program line is padded with blanks to its column, with no
        // margin involved.
        if (view->caret_column > own.size()) head.append(view->caret_column - own.size(), ' ');
        const std::string tail = std::string(1, kCaretMark) + own.substr(std::min<size_t>(view->caret_column, own.size()));
        std::vector<std::string> out;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string l = (i == 0 ? head : std::string()) + lines[i];
            if (i + 1 == lines.size()) l += tail;
            // Each line is first cut under 255 characters, then into pieces that crunch within a
            // program line. store_program_line raises an error if the first piece is still too
            // long.
            for (const std::string& cut : cut_long(l))
                for (const std::string& piece : program_pieces(cut)) out.push_back(piece);
        }
        PROGRAMLINE* l = line;
        store_program_line(&l, out[0]);
        PROGRAMLINE* first = l;
        for (size_t i = 1; i < out.size(); ++i) {
            const std::string crunched = crunch_text(out[i]);
            l = must(insert_text_line(buffer, l, crunched.c_str(), uint16_t(crunched.size()), 0));
            measure(l);
        }
        mark_changed();
        if (ensure_last_empty_line(buffer)) raise_error(qx::msg::kInsufficientMemory);
        first = line_number(buffer, number);
        TXFINDCARETMARK(buffer, first, nullptr);
    }
    // Run in both modes, after the caret has been found.
    recount_all();
    line_in_edit() = false;
    TXSYNCTOPLINE();
    return 0;
}

// Sets the style bits selected by mask to those in bits on every character of the block. Text mode
// only, and only when the block lies in this buffer. Each line's style codes are rebuilt from
// scratch.
void TXAPPLYSTYLE(LISTHEAD* buffer, uint8_t mask, uint8_t bits) {
    TEXTBLOCK* b = text_block();
    if (!b->buffer || b->buffer != buffer || !text_mode()) return;
    TXBEGINCHANGE();
    for (PROGRAMLINE* l = b->start_line; l; l = next_line(l)) {
        const std::string own(l->text);
        const uint16_t left = left_of(l);
        const int from = l == b->start_line ? std::max(0, b->start_column - left) : 0;
        const int to = l == b->end_line ? std::max(0, b->end_column - left) : 0x7FFF;
        // The styles at every character, then the line composed again.
        std::vector<std::pair<char, uint8_t>> chars;
        // A line starts with the style in its flags. Code 1 toggles TLF_UNDERLINE, and codes 2 and
        // 3 toggle the next two bits up.
        uint8_t style = uint8_t(l->editor_byte & TLF_STYLES);
        const uint8_t start_style = style;
        for (char c : own) {
            if (c >= 1 && c <= 3) {
                style ^= uint8_t(TLF_UNDERLINE << (c - 1));
                continue;
            }
            if (static_cast<uint8_t>(c) <= 8) continue;
            chars.emplace_back(c, style);
        }
        for (int i = 0; i < int(chars.size()); ++i)
            if (i >= from && i < to) chars[size_t(i)].second = uint8_t((chars[size_t(i)].second & ~mask) | (bits & mask));
        // The style a line starts with is its first character's style. For an empty line it is the
        // old start style, changed only when the block starts at its column 0.
        uint8_t first_style = from == 0 ? uint8_t((start_style & ~mask) | (bits & mask)) : start_style;
        if (!chars.empty()) first_style = chars[0].second;
        std::string out;
        uint8_t current = first_style;
        // A code is written only before a character whose style differs from the one before, one
        // code per changed bit. Example: a plain 'a' then an underlined 'b' give 'a', code 1, 'b'.
        for (const auto& [c, s] : chars) {
            for (uint8_t code = 1; code <= 3; ++code)
                if ((current ^ s) & (TLF_UNDERLINE << (code - 1))) out.push_back(static_cast<char>(code));
            current = s;
            out.push_back(c);
        }
        PROGRAMLINE* n = must(set_line_text(buffer, l, out.c_str(), uint16_t(out.size())));
        // The start style goes into the flags of the node that set_line_text returns.
        n->editor_byte = uint8_t((n->editor_byte & ~TLF_STYLES) | first_style);
        measure(n);
        if (n == b->end_line) break;
        l = n;
    }
    mark_changed();
    line_in_edit() = false;
}

}  // extern "C"
