// Merge output: the text buffer printed once for every record of a file,
// placeholders (&name&) replaced by field values, program variables, today's
// date or the time, each paragraph word-wrapped at its ruler.
#include <algorithm>
#include <cstring>
#include <string>

#include "editors/text/dialogs.h"
#include "editors/text/textbuf.h"
#include "editors/editors.h"
#include "records/records.h"
#include "exchange/exchange.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/util_string.h"

using namespace qx::host;

namespace {

// Paragraph text gathered before lines are written out.
constexpr size_t kParagraph = 4256;
constexpr size_t kMaxName = 64;
// Codes in the paragraph: 1 underline, 2 bold, 3 italic toggle; 4 all off.
constexpr char kAllOff = 4;
// Printer codes of the word-wrapping output.
constexpr uint8_t kMarginCode = 8, kFlushCode = 9, kHardEnd = 10, kPageFeed = 12, kSoftEnd = 13;

// Maps style code c, which must be 1 to 3, to the bit TLF_UNDERLINE shifted left by c-1; code 1
// gives TLF_UNDERLINE itself and code 3 gives TLF_UNDERLINE<<2.
uint8_t style_bit(char c) { return uint8_t(TLF_UNDERLINE << (c - 1)); }

// Bit 0x02 of the output kind selects the printer path: lines then go through print_wrapped_char
// with margin and line-end codes instead of emit_spaces, emit_char and emit_new_lines.
bool to_printer() { return (output_kind() & 0x02) != 0; }

// Null when there is no current window or when the window has no current file.
FILEOBJECT* current_file() {
    WINDOWCONTEXT* w = qx::records::current_window();
    return w ? w->current_file : nullptr;
}

// Returns a copy that starts at the first non-blank, so padded date or time text is not indented
// in the merged line.
std::string trim_leading(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

std::string today_text() {
    int32_t days = 0;
    FILEGETDATE(&days);
    char out[64] = {};
    FILEFORMATDATE(days, g_evaluation.date_format(), g_evaluation.date_names(), g_evaluation.separators(), out);
    return trim_leading(out);
}

std::string now_text() {
    int32_t ms = 0;
    FILEGETTIME(&ms);
    // The shared date format is copied so that adding DF_TIME for this one call leaves the
    // evaluation's format unchanged.
    DATEFORMAT f = *g_evaluation.date_format();
    f.tflags |= DF_TIME;
    char out[64] = {};
    FILEFORMATDATE(ms, &f, g_evaluation.date_names(), g_evaluation.separators(), out);
    return trim_leading(out);
}

bool same(const std::string& a, const char* b) { return STRCOMPAREI(a.c_str(), b) == 0; }

// Walks the file's field list and skips fields marked FA_DELETED; the first name that matches
// without regard to case wins, and null means no live field has that name.
FIELDREC* field_named(FILEOBJECT* file, const std::string& name) {
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (!(f->attr & FA_DELETED) && same(name, f->name)) return f;
    }
    return nullptr;
}

// The value of one placeholder name (minus signs already taken out).
std::string placeholder_value(const std::string& name) {
    // A name longer than kMaxName characters is reported as an invalid field name.
    if (name.size() > kMaxName) raise_error_text(name.c_str(), qx::msg::kInvalidFieldName);
    const char last = name.empty() ? 0 : name.back();
    // A name ending in '$' or '%' is looked up only among the global variables, never among
    // fields; an unknown one is reported as not defined.
    if (last == '$' || last == '%') {
        for (LISTNODE* n = global_variable_list()->first; n; n = n->next) {
            auto* v = reinterpret_cast<VARRECORD*>(n);
            if (same(name, v->name)) return variable_as_text(v, 0, 0, 0);
        }
        raise_error_text(name.c_str(), qx::msg::kVariableNotDefined);
    }
    // Splits at the first dot, so "Name.Clients" gives the field "Name" in the file "Clients", and
    // any later dots stay in the file part.
    std::string field = name, file_name;
    if (const size_t dot = name.find('.'); dot != std::string::npos) {
        field = name.substr(0, dot);
        file_name = name.substr(dot + 1);
    }
    // The qualified forms of TODAY and NOW are read as the bare words.
    if (!file_name.empty() && same(field, "Quaxel") && (same(file_name, "TODAY") || same(file_name, "NOW"))) {
        field = file_name;
        file_name.clear();
    }
    if (file_name.empty() && same(field, "TODAY")) return today_text();
    if (file_name.empty() && same(field, "NOW")) return now_text();
    // Unqualified fields come from the current window's file; a qualified one comes from the open
    // file of that name, with one pair of surrounding quotes removed, so "\"My File\"" looks up My
    // File.
    FILEOBJECT* file = current_file();
    if (!file_name.empty()) {
        if (file_name.size() >= 2 && file_name.front() == '"' && file_name.back() == '"')
            file_name = file_name.substr(1, file_name.size() - 2);
        file = qx::records::find_open_file(qx::records::current_window(), file_name.c_str());
        if (!file) raise_error_text(file_name.c_str(), qx::msg::kNotAnOpenFile);
    }
    // Without a current file and without a file part, the lookup is reported as a missing field.
    FIELDREC* f = file ? field_named(file, field) : nullptr;
    if (!f) raise_error_text(name.c_str(), qx::msg::kCantFindThisField);
    return FIELDVALUETRIMMED(f);
}

// The paragraph being assembled and the state of its written lines.
struct Paragraph {
    // Printable characters mixed with the style codes 1 to 4, which take no column.
    std::string text;
    uint8_t style = 0;      // in force at the text's start
    bool skip = false;      // the text starts where a line broke
    const TEXTRULER* ruler = nullptr;
    // The last left and right margins sent to the printer; 0xFFFF never matches a real margin, so
    // the first printed line always sends them.
    uint16_t margins[2] = {0xFFFF, 0xFFFF};

    // The end of the piece that fits the ruler's width: at the last blank
    // before a word the width cuts, else where the width ends.
    size_t fit(uint16_t width, uint8_t* style_at) const {
        // Style codes only change s; visible characters count columns until the width is reached.
        uint8_t s = style;
        size_t i = 0, blank = 0;
        uint8_t blank_style = s;
        uint16_t column = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c >= 1 && c <= 3) {
                s ^= style_bit(c);
                continue;
            }
            if (c == kAllOff) {
                s = 0;
                continue;
            }
            if (column >= width) break;
            // A blank at position 0 is never a break point, so a line that starts with a blank
            // cannot be cut to nothing.
            if (c == ' ' && i > 0) {
                blank = i;
                blank_style = s;
            }
            ++column;
        }
        // Stopping inside a word moves the cut back to the last blank: "ab cd" at width 4 stops at
        // 'd' (i=4) with blank=2 and yields "ab"; "abcdef" has no blank and is cut hard at 4.
        if (i < text.size() && text[i] != ' ' && blank) {
            *style_at = blank_style;
            return blank;
        }
        *style_at = s;
        return i;
    }

    // One wrapped line written; the rest stays (the whole of it).
    void write_line() {
        if (skip) {
            skip = false;
            const size_t first = text.find_first_not_of(' ');
            text.erase(0, first == std::string::npos ? text.size() : first);
            if (text.empty()) return;
        }
        const uint16_t left = ruler ? ruler->left : 0;
        // The ruler's width, 79 when that width is 0, and never less than 1.
        const uint16_t width = std::max<uint16_t>(1, qx::editors::ruler_width(ruler) ? qx::editors::ruler_width(ruler) : 79);
        uint8_t after = 0;
        const size_t cut = fit(width, &after);
        const bool printer = to_printer();
        // The screen gets the left margin as spaces on each line, while the printer gets margins
        // only when they change, followed by kMarginCode.
        if (!printer) {
            emit_spaces(left);
        } else if (margins[0] != left || margins[1] != left + width) {
            margins[0] = left;
            margins[1] = uint16_t(left + width);
            set_print_wrap(left, width);
            print_wrapped_char(kMarginCode);
        }
        // Turns on every style in force at the text's start and returns the styles now on.
        uint8_t printed = TXPRINTSTYLE(0, style);
        for (size_t i = 0; i < cut; ++i) {
            const char c = text[i];
            if (c >= 1 && c <= 3) printed = TXPRINTSTYLE(printed, style_bit(c));
            else if (c == kAllOff) printed = TXPRINTSTYLE(printed, printed);
            else if (printer) print_wrapped_char(uint8_t(c));
            else emit_char(c);
        }
        // Blanks after the cut are not printed; if only blanks remain, this line ends the
        // paragraph.
        size_t rest = cut;
        while (rest < text.size() && text[rest] == ' ') ++rest;
        const bool ends = rest >= text.size();
        // Styles are switched off before the line end so that no attribute runs across the break;
        // the next line restarts with the style at the cut.
        TXPRINTSTYLE(printed, printed);
        // kHardEnd marks the paragraph's last line and kSoftEnd a wrapped one.
        if (printer) print_wrapped_char(ends ? kHardEnd : kSoftEnd);
        else emit_new_lines(1);
        text.erase(0, rest);
        if (!ends) text.push_back(' ');
        style = after;
        if (ends) text.clear();
        skip = false;
    }

    // Lines written while the text is longer than the paragraph buffer.
    void spill() {
        while (text.size() > kParagraph) write_line();
    }
};

}  // namespace

extern "C" {

void MERGERECORD(void) {
    // Merging needs a current file for unqualified placeholders.
    if (!current_file()) raise_error(qx::msg::kNoFileSelected);
    // On the screen a partly written line is ended first, so the merge starts in column 0.
    if (output_kind() == OUT_SCREEN && g_output.channels().column != 0) emit_new_lines(1);
    TEXTBUFFER* tb = qx::editors::text_buffer();
    Paragraph p;
    PROGRAMLINE* line = qx::editors::first_line(&tb->lines);
    // An empty buffer prints nothing, and the printer gets no flush or page feed.
    if (!line) return;
    p.ruler = qx::editors::ruler_of(line);
    p.style = uint8_t(line->editor_byte & TLF_STYLES);
    for (; line; line = qx::editors::next_line(line)) {
        // The ruler changes only at lines flagged TLF_NEWRULER and otherwise carries over.
        if (line->editor_byte & TLF_NEWRULER) p.ruler = qx::editors::ruler_of(line);
        const char* t = line->text;
        const size_t n = std::strlen(t);
        for (size_t i = 0; i < n;) {
            if (t[i] != '&') {
                p.text.push_back(t[i++]);
                continue;
            }
            // The index of the next '&' after this one, or n when there is none.
            const size_t close = std::strchr(t + i + 1, '&') ? size_t(std::strchr(t + i + 1, '&') - t) : n;
            if (close == i + 1 || close >= n) {
                // "&&" and an unmatched '&' stand for '&'.
                p.text.push_back('&');
                // "&&" advances by two and a lone '&' by one; both add a single '&'.
                i = close == i + 1 ? i + 2 : i + 1;
                continue;
            }
            const std::string raw(t + i + 1, close - i - 1);
            std::string name;
            bool widened = false;
            // Every '-' is taken out of the name and widens the value to the placeholder's full
            // width: "&Name---&" looks up "Name" and pads or cuts the value to 7+2=9 characters.
            for (char c : raw) {
                if (c == '-') widened = true;
                else name.push_back(c);
            }
            std::string value = placeholder_value(name);
            if (widened) value.resize(raw.size() + 2, ' ');
            p.text += value;
            // Spilling after each value keeps the gathered text from growing much past kParagraph
            // when values are long.
            p.spill();
            i = close + 1;
        }
        p.spill();
        PROGRAMLINE* next = qx::editors::next_line(line);
        // At a hard end or the buffer's last line the whole paragraph is written; an empty
        // paragraph still writes one empty line, because write_line runs at least once.
        if ((line->editor_byte & TLF_HARDEND) || !next) {
            do p.write_line();
            while (!p.text.empty());
            if (next) p.style = uint8_t(next->editor_byte & TLF_STYLES);
        } else {
            // Soft-wrapped lines lost the blank at their break.
            if (n && t[n - 1] != ' ' && next->text[0] != ' ') p.text.push_back(' ');
            // A soft join resets all styles, then turns on the next line's starting styles, so a
            // next line that starts bold adds codes 4 and 2.
            p.text.push_back(kAllOff);
            const uint8_t s = uint8_t(next->editor_byte & TLF_STYLES);
            for (char c = 1; c <= 3; ++c)
                if (s & style_bit(c)) p.text.push_back(c);
        }
        // A break request is checked once per buffer line.
        if (break_requested(0) == qx::msg::kBreak) raise_error(qx::msg::kBreak);
    }
    if (to_printer()) {
        print_wrapped_char(kFlushCode);
        print_wrapped_char(kPageFeed);
    }
}

uint16_t OUTPUTALLRECORDS(FILEOBJECT* file, uint16_t destination) {
    if (!file) {
        // With no file given, NEEDCURFILE is called before the current window's file is used.
        NEEDCURFILE();
        file = current_file();
    }
    const bool printer = destination == OUT_PRINTER;
    // With the preference set, every record goes to a single printer job; otherwise each record
    // opens and closes its own job.
    const bool one_job = printer && PREFS.mail_merge_no_close;
    ask_save_changes(1);
    start_group_filter();
    // Whenever the function is left, the guard closes a printer job still marked open through
    // catch_errors and then ends the group filter.
    struct End {
        bool job = false;
        ~End() {
            if (job) catch_errors(TRAP_CALLBACK, [] { printer_output(0); });
            finish_group_filter();
        }
    } end;
    break_requested(0x0100);
    // The first read uses mode 1 and the following ones mode 4; the loop ends when a read returns
    // 0.
    uint16_t got = read_record_retrying(file, file->current_index, 1, 0);
    // The single job is opened only when at least one record was read.
    if (got && one_job) {
        printer_output(1);
        end.job = true;
    }
    for (; got; got = read_record_retrying(file, file->current_index, 4, 0)) {
        break_requested(0x1000 | 0x0400 | 0x0200 | 1);
        if (printer && !one_job) {
            printer_output(1);
            end.job = true;
        }
        MERGERECORD();
        if (printer && !one_job) {
            // The mark is cleared before closing, so the guard cannot close the same job a second
            // time.
            end.job = false;
            printer_output(0);
        }
    }
    if (end.job) {
        end.job = false;
        printer_output(0);
    }
    break_requested(0x0800);
    return 0;
}

}  // extern "C"

namespace qx::editors {

// kind is passed on as the output destination.
uint16_t merge(FILEOBJECT* file, uint16_t kind) { return OUTPUTALLRECORDS(file, kind); }

void merge_record() { MERGERECORD(); }

}  // namespace qx::editors
