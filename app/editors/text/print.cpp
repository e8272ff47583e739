// Listing and printing from the editors' buffers to the output channel: a
// program (? LIST, PRINT LIST, the editor's Print) with its header, a
// program's marked block, the text buffer (? TEXT, PRINT TEXT) or its
// marked block with margins and styles.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/text/dialogs.h"
#include "editors/text/editor.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "qx/cruncher.h"
#include "qx/msgnum.h"

using namespace qx::host;

namespace qx::editors {

namespace {

// Printer codes of the word-wrapping printer output.
constexpr uint8_t kMarginCode = 8, kEndCode = 9, kHardEnd = 10, kPageEnd = 12, kSoftEnd = 13;

void new_screen_line() {
    if (output_kind() == OUT_SCREEN && g_output.channels().column != 0) g_output.emit_new_lines(1);
}

// The file name of a path, without its folder.
std::string file_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

void header(const PROGRAMRECORD* program) {
    new_screen_line();
    g_output.emit_text(program ? file_part(program->file.path).c_str() : "");
    g_output.emit_spaces(5);
    g_output.emit_date();
    g_output.emit_char(' ');
    g_output.emit_time();
    g_output.emit_new_lines(3);
}

// A program line as typed: uncrunched, without the blank that starts an
// unindented line.
std::string typed(const PROGRAMLINE* line) {
    if (!line->text[0]) return std::string();
    std::string text = qx::uncrunch_line(line->text);
    if (!text.empty() && text[0] == ' ' && static_cast<uint8_t>(line->text[0]) != 0x1B) text.erase(0, 1);
    // The blank the uncrunching puts after a closing keyword is not typed.
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The remark that opens a protected program's first line, after its label
// and indentation; empty when there is none.
std::string opening_remark(PROGRAMRECORD* program) {
    PROGRAMLINE* first = program_first_line(program);
    if (!first) return std::string();
    const std::string text = first->text[0] ? qx::uncrunch_line(first->text) : std::string();
    size_t i = 0;
    if (!text.empty() && text[0] != ' ') {
        const size_t colon = text.find(':');
        if (colon != std::string::npos) i = colon + 1;
    }
    i = text.find_first_not_of(' ', i);
    if (i == std::string::npos) return std::string();
    if (text[i] == '\'' || (text.size() - i >= 3 && strncasecmp(text.c_str() + i, "REM", 3) == 0 &&
                            (text.size() - i == 3 || text[i + 3] == ' ')))
        return text.substr(i);
    return std::string();
}

// The text buffer's lines from one line and display column to another (the
// whole buffer when first is null), printed with margins and styles.
void print_text_lines(PROGRAMLINE* first, uint16_t first_column, PROGRAMLINE* last, uint16_t last_column) {
    TEXTBUFFER* tb = text_buffer();
    const bool printer = (output_kind() & 0x02) != 0;
    new_screen_line();
    PROGRAMLINE* line = first ? first : qx::editors::first_line(&tb->lines);
    uint8_t style = 0;
    uint16_t margins[2] = {0xFFFF, 0xFFFF};
    for (; line; line = next_line(line)) {
        const TEXTRULER* ruler = ruler_of(line);
        const uint16_t left = ruler ? ruler->left : 0;
        const uint16_t from = line == first ? first_column : left;
        const bool at_last = line == last;
        if (printer) {
            if (ruler && (margins[0] != ruler->left || margins[1] != ruler->right)) {
                margins[0] = ruler->left;
                margins[1] = ruler->right;
                g_output.set_print_wrap(ruler->left, ruler_width(ruler));
                g_output.print_wrapped_char(kMarginCode);
            }
            if (from > left) g_output.emit_spaces(uint16_t(from - left));
        } else {
            g_output.emit_spaces(std::max(from, left));
        }
        // The styles in force where printing starts.
        const uint8_t start = line == first ? TXBLOCKSTYLE(line, from) : uint8_t(line->editor_byte & TLF_STYLES);
        style = TXPRINTSTYLE(style, uint8_t((style ^ start) & TLF_STYLES));
        uint16_t column = left;
        for (const char* p = line->text; *p; ++p) {
            const auto b = static_cast<uint8_t>(*p);
            if (b >= 1 && b <= 3) {
                // Codes before the first column printed are in the start styles.
                if (column > from || (column == from && line != first))
                    style = TXPRINTSTYLE(style, uint8_t(TLF_UNDERLINE << (b - 1)));
                continue;
            }
            if (b <= 8) continue;
            if (at_last && column >= last_column) break;
            if (column >= from) {
                if (printer)
                    g_output.print_wrapped_char(b);
                else
                    g_output.emit_char(char(b));
            }
            ++column;
        }
        PROGRAMLINE* next = at_last ? nullptr : next_line(line);
        const uint8_t next_start = next ? uint8_t(next->editor_byte & TLF_STYLES) : 0;
        style = TXPRINTSTYLE(style, uint8_t(style & ~next_start & TLF_STYLES));
        if (printer)
            g_output.print_wrapped_char((line->editor_byte & TLF_HARDEND) || !next ? kHardEnd : kSoftEnd);
        else
            g_output.emit_new_lines(1);
        if (g_evaluation.break_requested(0) == msg::kBreak) raise_error(msg::kBreak);
        if (at_last) break;
    }
    if (!printer) return;
    g_output.print_wrapped_char(kEndCode);
    g_output.print_wrapped_char(kPageEnd);
}

PrintOptions g_print_options;

}  // namespace

PrintOptions& print_options() { return g_print_options; }

// ? LIST: the current program.
void program_listing() { PRGLISTPROGRAM(current_program()); }

// ? TEXT: the text buffer.
void text_buffer_output() { TXPRINTTEXT(); }

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

void PRGLISTPROGRAM(PROGRAMRECORD* program) {
    header(program);
    if (!program) return;
    if (program->flags & PRG_PROTECTED) {
        if (const std::string remark = opening_remark(program); !remark.empty()) g_output.emit_line(remark.c_str());
        return;
    }
    for (PROGRAMLINE* line = program_first_line(program); line; line = next_line(line)) {
        if (g_evaluation.break_requested(0) == qx::msg::kBreak) raise_error(qx::msg::kBreak);
        // The empty line that ends every program is not listed.
        if (!next_line(line) && !line->text[0]) break;
        g_output.emit_line(typed(line).c_str());
    }
}

void PRGLISTSELECTION(void) {
    const TEXTBLOCK* b = text_block();
    header(current_program());
    if (!b->buffer) return;
    for (PROGRAMLINE* line = b->start_line; line; line = next_line(line)) {
        const std::string shown = line->text[0] ? qx::uncrunch_line(line->text) : std::string();
        const size_t from = line == b->start_line ? std::min<size_t>(b->start_column, shown.size()) : 0;
        const size_t to = line == b->end_line ? std::min<size_t>(b->end_column, shown.size()) : shown.size();
        std::string part = to > from ? shown.substr(from, to - from) : std::string();
        if (line != b->start_line || from == 0) {
            // Whole lines print as typed.
            if (!part.empty() && part[0] == ' ' && static_cast<uint8_t>(line->text[0]) != 0x1B) part.erase(0, 1);
        }
        if (g_evaluation.break_requested(0) == qx::msg::kBreak) raise_error(qx::msg::kBreak);
        g_output.emit_line(part.c_str());
        if (line == b->end_line) break;
    }
}

void TXPRINTTEXT(void) { print_text_lines(nullptr, 0, nullptr, 0); }

void TXPRINTSELECTION(void) {
    const TEXTBLOCK* b = text_block();
    if (!b->buffer || b->buffer != &text_buffer()->lines) return;
    print_text_lines(b->start_line, b->start_column, b->end_line, b->end_column);
}

uint8_t TXBLOCKSTYLE(const PROGRAMLINE* line, uint16_t column) {
    uint8_t style = static_cast<uint8_t>(line->editor_byte & TLF_STYLES);
    const TEXTRULER* ruler = ruler_of(const_cast<PROGRAMLINE*>(line));
    uint16_t at = ruler ? ruler->left : 0;
    // The codes before the character at the column, those right before it too.
    for (const char* p = line->text; *p; ++p) {
        const auto b = static_cast<uint8_t>(*p);
        if (b >= 1 && b <= 3) {
            style ^= uint8_t(TLF_UNDERLINE << (b - 1));
        } else if (b > 8) {
            if (at >= column) break;
            ++at;
        }
    }
    return style;
}

uint8_t TXPRINTSTYLE(uint8_t current, uint8_t toggles) {
    static const struct {
        uint8_t bit;
        uint16_t on, off;
    } kStyles[] = {{TLF_UNDERLINE, 49, 48}, {TLF_BOLD, 51, 50}, {TLF_ITALIC, 53, 52}};
    for (const auto& s : kStyles)
        if (toggles & s.bit) {
            g_output.emit_attribute((current & s.bit) ? s.off : s.on);
            current ^= s.bit;
        }
    return current;
}

}  // extern "C"
