// Find, Next and Replace of both editors: the search state kept while the
// program runs, the three dialogs, the search over the shown form of the
// lines and the replace loop.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/programfile.h"
#include "editors/text/editor.h"
#include "editors/text/find.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/dlgctl.h"
#include "qx/msgnum.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// Indexed by the dialog kind that TXFINDDIALOG gets: 0 for Find, 1 for Replace and 2 for the
// confirmation asked during Replace.
constexpr uint16_t kFindTemplates[] = {16040, 16041, 16042};
// Control ids shared by the three dialogs; REPLCPROC and take_answer check each one with
// GetDlgItem, so a dialog without a control just skips it.
constexpr int kFindBox = 102, kReplaceBox = 104, kCaseBox = 105, kConfirmBox = 106;
// Longest find or replace text: set_search truncates to it, the dialog boxes are limited to it,
// and the block's first line is cut to it.
constexpr size_t kTextMax = 255;

// find and replace hold the texts as typed; search is the form compared against lines, built by
// make_search_text, and an empty search means it must be built again. x and y hold the screen
// place of the last dialog.
struct SearchState {
    std::string find, replace, search;
    uint16_t options = 0;
    bool placed = false;  // the confirmation's place during one Replace command
    int x = 0, y = 0;
};
// Kept for the whole run and shared by Find, Next and Replace; reset_search puts it back to
// defaults.
SearchState g_search;

// Swaps the case of characters the national table classes as lower case and leaves others alone,
// so a line and a search text folded the same way compare without regard to case.
uint8_t fold(uint8_t c) {
    return (NATCLASSTABLE[c] & CHARCLASS_LOWER) ? NATCASESWAPTABLE[c] : c;
}

// A line as the search sees it: its shown characters with their columns.
struct Shown {
    // Null when show_line was given no line, which is how the search sees the end of the buffer.
    PROGRAMLINE* line = nullptr;
    std::string chars;
    // Parallel to chars: the display column of each kept character.
    std::vector<uint16_t> columns;
    // The column just after the last kept character, used for a match that starts or ends at the
    // line end.
    uint16_t end_column = 0;
    bool soft_end = false;  // a blank of the search text matches its end
    bool hard_end = false;
    // The ruler used for this line in text mode, passed on so the next line's ruler can be derived
    // from it.
    TEXTRULER* ruler = nullptr;
};

// ruler: the ruler of the line before (null: found for the line); own: the
// line's own ruler when it is known.
void show_line(PROGRAMLINE* line, bool text, TEXTRULER* ruler, Shown* out, TEXTRULER* own_ruler = nullptr) {
    out->line = line;
    out->chars.clear();
    out->columns.clear();
    out->ruler = nullptr;
    // With no line, out keeps a null line and empty chars, so callers stop.
    if (!line) return;
    uint16_t column = 0;
    std::string own;
    const char* p = line->text;
    // In text mode, columns start at the ruler's left margin; the ruler is the given own one, else
    // looked up, else the previous line's ruler, advanced to the next one when this line begins a
    // new ruler.
    if (text) {
        if (own_ruler)
            ruler = own_ruler;
        else if (!ruler)
            ruler = view_ruler_of(line);
        else if ((line->editor_byte & TLF_NEWRULER) && ruler->link.next)
            ruler = reinterpret_cast<TEXTRULER*>(ruler->link.next);
        out->ruler = ruler;
        if (ruler) column = ruler->left;
    } else {
        // A program line is stored crunched, so its expanded text is searched, with columns from
        // 0.
        own = line->text[0] ? qx::uncrunch_line(line->text) : std::string();
        p = own.c_str();
    }
    for (; *p; ++p) {
        const auto b = static_cast<uint8_t>(*p);
        // Bytes 1 to 8 take no column and are skipped; with left margin 4, "a", byte 2, "b" gives
        // chars "ab", columns 4 and 5, end_column 6.
        if (b >= 1 && b <= 8) continue;
        out->chars.push_back(static_cast<char>(b));
        out->columns.push_back(column++);
    }
    out->end_column = column;
    // The last line always ends hard; a text line also does when flagged TLF_HARDEND. Any other
    // line ends soft.
    const bool last = next_line(line) == nullptr;
    out->hard_end = text ? (line->editor_byte & TLF_HARDEND) || last : last;
    out->soft_end = !out->hard_end;
}

bool text_shown() { return edit_view()->text_mode != 0; }

// Stores back a line being edited and leaves it, so the buffer holds what is shown.
void settle_line() {
    // Only a changed line is stored, with the caret column copied into the view first; edit mode
    // is left in every case so later code reads the buffer.
    if (line_in_edit() && line_dirty()) {
        edit_view()->caret_column = editor_caret()->column;
        TXSTORELINE(0);
    }
    line_in_edit() = false;
}

void mark_changed() {
    EDITVIEW* view = edit_view();
    // In program mode only the current program is marked, and only when the view shows its lines.
    if (view->text_mode)
        text_buffer()->file.flags |= NFL_CHANGED;
    else if (PROGRAMRECORD* p = current_program(); p && view->buffer == &p->lines)
        p->file.flags |= NFL_CHANGED;
}

// The caret on a line number and column, scrolled into view.
void place_caret(uint32_t number, uint16_t column) {
    EDITVIEW* view = edit_view();
    // The line count is refreshed first, since the clamp below depends on it; an empty buffer
    // leaves the caret alone.
    count_lines();
    if (view->line_count == 0) return;
    number = std::min(number, view->line_count - 1);
    line_in_edit() = false;
    const uint16_t rows = view->rows ? view->rows : 1;
    if (number < view->top_number || number >= view->top_number + rows)
        view->top_number = number >= rows / 2u ? number - rows / 2u : 0;
    view->caret_row = number - view->top_number;
    view->caret_column = column;
    const uint16_t columns = view->columns ? view->columns : 80;
    // Horizontal scrolling works the same way, 80 columns assumed when none are known: column 100
    // gives first column 60.
    if (column < view->first_column || column >= view->first_column + columns)
        view->first_column = column > columns / 2 ? uint16_t(column - columns / 2) : 0;
    TXSYNCTOPLINE();
}

// The dialog's texts and options into the search state (OK, Yes, No).
uint16_t take_answer(HWND dialog, int id) {
    // A control with id 3 is only in the confirmation dialog; there no texts are read.
    const bool confirmation = GetDlgItem(dialog, 3) != nullptr;
    // Both check boxes are read whichever button ended the dialog.
    if (GetDlgItem(dialog, kCaseBox)) {
        if (IsDlgButtonChecked(dialog, kCaseBox))
            g_search.options |= SEARCH_MATCHCASE;
        else
            g_search.options &= uint16_t(~SEARCH_MATCHCASE);
    }
    if (GetDlgItem(dialog, kConfirmBox)) {
        if (IsDlgButtonChecked(dialog, kConfirmBox))
            g_search.options &= uint16_t(~SEARCH_NOCONFIRM);
        else
            g_search.options |= SEARCH_NOCONFIRM;
    }
    // Texts are taken only when OK ends the Find or Replace dialog.
    if (id == IDOK && !confirmation) {
        char text[kTextMax + 1] = {};
        DLGGETOEM(dialog, kFindBox, text, sizeof text);
        g_search.find = text;
        if (GetDlgItem(dialog, kReplaceBox)) {
            text[0] = 0;
            DLGGETOEM(dialog, kReplaceBox, text, sizeof text);
            g_search.replace = text;
        }
    }
    // The place is kept so the next dialog of the same Replace opens where this one was.
    RECT r{};
    GetWindowRect(dialog, &r);
    g_search.placed = true;
    g_search.x = r.left;
    g_search.y = r.top;
    // EndDialog gets 2 for button 3 and 1 for OK; Cancel ends with 0 in REPLCPROC. The replace
    // loop stops on 0 and skips the match on 2.
    return id == 3 ? 2 : 1;
}

// The first line of the block's text, for the Find box.
std::string block_first_line() {
    const TEXTBLOCK* b = text_block();
    // Empty when there is no block, the block is in another buffer or it has no start line; the
    // dialog then shows the last find text.
    if (!b->buffer || b->buffer != edit_view()->buffer || !b->start_line) return std::string();
    Shown s;
    show_line(b->start_line, text_shown(), nullptr, &s);
    std::string out;
    // A one-line block ends at its end column; a longer block gives the rest of its first line. A
    // block over columns 3 to 7 gives the characters at columns 3 to 6.
    const uint16_t end = b->end_line == b->start_line ? b->end_column : s.end_column;
    for (size_t i = 0; i < s.chars.size(); ++i)
        if (s.columns[i] >= b->start_column && s.columns[i] < end) out.push_back(s.chars[i]);
    if (out.size() > kTextMax) out.resize(kTextMax);
    return out;
}

// A match: where it starts and ends (display columns), with the ruler of its start.
struct Match {
    // Line numbers are indexes in the buffer; each end column is one past the last matched
    // character, or the line's end column when the match reaches the end.
    PROGRAMLINE* start_line = nullptr;
    uint32_t start_number = 0;
    uint16_t start_column = 0;
    PROGRAMLINE* end_line = nullptr;
    uint32_t end_number = 0;
    uint16_t end_column = 0;
    TEXTRULER* ruler = nullptr;
};

// The next occurrence of the search text (as searched) from a column of a
// line (its number given; ruler: the line's, or null to look it up).
bool search_from(PROGRAMLINE* line, uint32_t number, TEXTRULER* ruler, uint16_t column, const char* search,
                 Match* out) {
    // The search text is already folded unless case must match, so only line characters are folded
    // here.
    const size_t m = std::strlen(search);
    const bool text = edit_view()->text_mode != 0;
    const bool exact = (g_search.options & SEARCH_MATCHCASE) != 0;
    const auto same = [&](uint8_t c, uint8_t s) { return (exact ? c : fold(c)) == s; };
    // The lines from the one searched on; the next ones are shown as a match needs them.
    std::deque<Shown> ahead(1);
    show_line(line, text, nullptr, &ahead[0], ruler);
    bool first = true;
    const auto first_char = static_cast<uint8_t>(search[0]);
    while (ahead[0].line) {
        const Shown& s = ahead[0];
        size_t i = 0;
        // The starting column applies only to the first line; later lines are scanned from their
        // start.
        if (first)
            while (i < s.chars.size() && s.columns[i] < column) ++i;
        first = false;
        // i may equal the size: a soft line end is a start position when the search text begins
        // with a blank.
        for (; i <= s.chars.size(); ++i) {
            if (i < s.chars.size() ? !same(uint8_t(s.chars[i]), first_char) : !(s.soft_end && first_char == ' '))
                continue;
            // Compare from here, across soft line ends; a hard end restarts.
            size_t k = 0, j = i, at = 0;
            for (;;) {
                const Shown& cur = ahead[at];
                if (k == m) break;
                if (j < cur.chars.size()) {
                    if (!same(uint8_t(cur.chars[j]), uint8_t(search[k]))) break;
                    ++j;
                    ++k;
                    continue;
                }
                // A blank of the search text matches a soft end only, so "foo bar" matches "foo"
                // wrapped softly before "bar"; a hard end or any other character fails.
                if (!cur.soft_end || search[k] != ' ') break;
                ++k;
                if (k == m) break;
                // The next line is shown once and reused; with no next line the compare stops
                // short and fails.
                if (at + 1 >= ahead.size()) {
                    ahead.emplace_back();
                    show_line(next_line(cur.line), text, cur.ruler, &ahead.back());
                    if (!ahead.back().line) break;
                }
                ++at;
                j = 0;
            }
            if (k < m) continue;
            const Shown& end = ahead[at];
            out->start_line = s.line;
            out->start_number = number;
            // A match starting at a soft end starts at that line's end column.
            out->start_column = i < s.chars.size() ? s.columns[i] : s.end_column;
            out->end_line = end.line;
            // The end line number is the start plus the number of line ends crossed.
            out->end_number = number + uint32_t(at);
            out->end_column = j < end.chars.size() ? end.columns[j] : end.end_column;
            out->ruler = s.ruler;
            return true;
        }
        // The line and ruler are copied before pop_front ends the reference, so the next line is
        // shown with this line's ruler.
        PROGRAMLINE* done = s.line;
        TEXTRULER* r = s.ruler;
        ahead.pop_front();
        if (ahead.empty()) {
            ahead.emplace_back();
            show_line(next_line(done), text, r, &ahead[0]);
        }
        ++number;
    }
    // Reached at the end of the buffer; the search does not go round to the start.
    return false;
}

}  // namespace

SearchOptions search_options() {
    return {g_search.find, g_search.replace, g_search.options};
}

// Both texts are cut to kTextMax characters.
void set_search(const std::string& find, const std::string& replace, uint16_t options) {
    g_search.find = find.substr(0, kTextMax);
    g_search.replace = replace.substr(0, kTextMax);
    g_search.options = options;
}

void reset_search() { g_search = SearchState{}; }

bool search_text_known() { return !g_search.search.empty(); }

// The search text from the find text: upper case unless case must match.
void make_search_text() {
    g_search.search = g_search.find;
    if (!(g_search.options & SEARCH_MATCHCASE))
        for (char& c : g_search.search) c = static_cast<char>(fold(static_cast<uint8_t>(c)));
}

// With no find text the Find dialog is opened, which comes back here after OK.
void find_next() {
    if (g_search.find.empty()) {
        find_command();
        return;
    }
    settle_line();
    // An old selection is cleared and redrawn before the search marks a new one.
    if (TXCLEARSELECTION()) TXREFRESH();
    if (g_search.search.empty()) make_search_text();
    const EDITVIEW* view = edit_view();
    // The search starts at the caret column of the current line.
    if (!TXSEARCH(1, view->caret_column, g_search.search.c_str())) {
        raise_error_text(g_search.find.c_str(), qx::msg::kSearchStringNotFound);
    }
    TXSHOWMATCH();
}

void find_command() {
    settle_line();
    const uint16_t r = TXFINDDIALOG(0, edit_view()->buffer);
    // placed is cleared so the next dialog opens at the default place.
    g_search.placed = false;
    // Only OK goes on to build the search text and search.
    if (r != 1) return;
    make_search_text();
    find_next();
}

// Where the search goes on: a line (its number, its ruler when known) and a column.
struct Place {
    PROGRAMLINE* line;
    uint32_t number;
    uint16_t column;
    TEXTRULER* ruler;
};

void mark_match(const Match& m) {
    TXSETMARK(edit_view()->buffer, m.start_line, m.start_column, -2);
    TXSETBLOCKEND(m.end_line, m.end_column, 0);
}

// Puts the replace text in place of a match: the place after it.
Place replace_match(const Match& m) {
    EDITVIEW* view = edit_view();
    LISTHEAD* buffer = view->buffer;
    PROGRAMLINE* line = m.start_line;
    const uint16_t start = m.start_column;
    // Only characters above 8 take a column: replacing with "ab" at column 10 resumes the search
    // at column 12.
    uint16_t shown = 0;
    for (char c : g_search.replace)
        if (uint8_t(c) > 8) ++shown;
    // A match over several lines is deleted as a block, and its start line is looked up again by
    // number before the text is inserted.
    if (m.end_line != m.start_line) {
        mark_match(m);
        TXDELETEBLOCK(buffer, 0);
        TXCLEARSELECTION();
        line = TXREPLACETEXT(line_at(m.start_number), start, start, g_search.replace.c_str());
        return {line, m.start_number, uint16_t(start + shown), nullptr};
    }
    if (view->text_mode) {
        // In place, without wrapping: the buffer is wrapped once at the end.
        const uint16_t left = m.ruler ? m.ruler->left : view_ruler_of(line)->left;
        const std::string own(line->text);
        const size_t from = size_t(TXTEXTOFFSET(own.c_str(), uint16_t(start - left), 0) - own.c_str());
        const size_t to = size_t(TXTEXTOFFSET(own.c_str(), uint16_t(m.end_column - left), 0) - own.c_str());
        std::string codes;
        for (size_t i = from; i < to; ++i)
            if (uint8_t(own[i]) >= 1 && uint8_t(own[i]) <= 3) codes.push_back(own[i]);
        const std::string out = own.substr(0, from) + g_search.replace + codes + own.substr(to);
        // The line's flags are carried over to the new line, and its display length is measured
        // again.
        const uint8_t flags = line->editor_byte;
        PROGRAMLINE* made = set_line_text(buffer, line, out.c_str(), uint16_t(out.size()));
        if (!made) raise_error(qx::msg::kInsufficientMemory);
        made->editor_byte = flags;
        made->editor_word = TXDISPLAYLENGTH(made->text);
        mark_changed();
        return {made, m.start_number, uint16_t(start + shown), m.ruler};
    }
    // A program line is replaced through TXREPLACETEXT.
    line = TXREPLACETEXT(line, start, m.end_column, g_search.replace.c_str());
    return {line, m.start_number, uint16_t(start + shown), nullptr};
}

// After replacing: every line measured again and a text wrapped as a whole.
void rewrap_buffer() {
    // Program lines are measured again; text lines are measured, then each paragraph starting at
    // the first line or at a new ruler is wrapped to that ruler's width.
    EDITVIEW* view = edit_view();
    if (!view->text_mode) {
        if (current_program()) PRGMEASURELINES(current_program(), nullptr);
        count_lines();
        return;
    }
    LISTHEAD* list = view->buffer;
    for (PROGRAMLINE* l = first_line(list); l; l = next_line(l)) l->editor_word = TXDISPLAYLENGTH(l->text);
    for (PROGRAMLINE* l = first_line(list); l; l = next_line(l))
        if (l == first_line(list) || (l->editor_byte & TLF_NEWRULER))
            TXWRAP(list, l, ruler_width(view_ruler_of(l)), 2);
    count_lines();
}

void replace_command() {
    settle_line();
    const uint16_t r = TXFINDDIALOG(1, edit_view()->buffer);
    if (r != 1) {
        g_search.placed = false;
        return;
    }
    make_search_text();
    replace_from_caret();
}

void replace_from_caret() {
    settle_line();
    if (TXCLEARSELECTION()) TXREFRESH();
    EDITVIEW* view = edit_view();
    // The current line is synchronised first, since the search starts from it and from the caret.
    if (!view->current_line) TXSYNCTOPLINE();
    Place at{view->current_line, view->top_number + view->caret_row, view->caret_column,
             view->text_mode ? view->current_ruler : nullptr};
    bool found_any = false, stopped = false, changing = false;
    Match match;
    // The loop runs under catch_errors so that an error still leads to the rewrap below; caught is
    // its error number, 0 when none.
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        while (at.line && search_from(at.line, at.number, at.ruler, at.column, g_search.search.c_str(), &match)) {
            found_any = true;
            // A break request is checked at each match.
            if (g_evaluation.break_requested(0) == msg::kBreak) {
                stopped = true;
                break;
            }
            // With confirmation, the match is selected and shown; answer 0 stops, 2 skips to after
            // the match, keeping the ruler only for a one-line match.
            if (!(g_search.options & SEARCH_NOCONFIRM)) {
                mark_match(match);
                place_caret(match.end_number, match.end_column);
                TXSHOWMATCH();
                const uint16_t answer = TXFINDDIALOG(2, edit_view()->buffer);
                TXCLEARSELECTION();
                if (answer == 0) {
                    stopped = true;
                    break;
                }
                if (answer == 2) {
                    at = {match.end_line, match.end_number, match.end_column,
                          match.end_line == match.start_line ? match.ruler : nullptr};
                    continue;
                }
            }
            // TXBEGINCHANGE is called once, before the first replacement.
            if (!changing) TXBEGINCHANGE();
            changing = true;
            at = replace_match(match);
        }
    });
    g_search.placed = false;
    // The match stays selected after an error, or after a stop once something was found.
    const bool show_match = match.start_line && (caught || (stopped && found_any));
    // 33, a break or Cancel: the match stays shown (marked before the wrap moves lines).
    if (show_match) mark_match(match);
    const uint16_t wrapped = catch_errors(TRAP_CALLBACK, [] { rewrap_buffer(); });
    // After an error or a stop, the caret goes to the end of the shown match and errors are
    // raised, the loop's first.
    if (caught || stopped) {
        if (show_match) place_caret(text_block()->end_number, text_block()->end_column);
        TXSHOWMATCH();
        if (caught) raise_error(caught);
        if (wrapped) raise_error(wrapped);
        return;
    }
    if (wrapped) raise_error(wrapped);
    // Otherwise the caret goes after the last replacement, and if nothing was found the not-found
    // error is raised.
    if (found_any) place_caret(at.number, at.column);
    TXREFRESH();
    if (!found_any) raise_error_text(g_search.find.c_str(), qx::msg::kSearchStringNotFound);
    g_windows.show_message_box(20023, 0, MB_OK | MB_ICONEXCLAMATION);
    TXSHOWMATCH();
}

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

qxplat::BOOL REPLCPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    (void)lp;
    switch (message) {
        case WM_INITDIALOG: {
            // Only the confirmation dialog has a control with id 3; it gets the application title.
            if (GetDlgItem(dialog, 3)) {
                char title[128] = {};
                g_windows.app_title(title);
                DLGSETOEM(dialog, 0, reinterpret_cast<QXTEXT>(title));
            }
            // The Find box starts with the block's first line, else the last find text, all
            // selected; OK is enabled only with text.
            if (GetDlgItem(dialog, kFindBox)) {
                std::string first = block_first_line();
                if (first.empty()) first = g_search.find;
                SendDlgItemMessage(dialog, kFindBox, EM_LIMITTEXT, kTextMax, 0);
                DLGSETOEM(dialog, kFindBox, reinterpret_cast<QXTEXT>(first.c_str()));
                SendDlgItemMessage(dialog, kFindBox, EM_SETSEL, 0, -1);
                EnableWindow(GetDlgItem(dialog, IDOK), !first.empty());
            }
            if (GetDlgItem(dialog, kReplaceBox)) {
                SendDlgItemMessage(dialog, kReplaceBox, EM_LIMITTEXT, kTextMax, 0);
                DLGSETOEM(dialog, kReplaceBox, reinterpret_cast<QXTEXT>(g_search.replace.c_str()));
            }
            if (GetDlgItem(dialog, kCaseBox))
                CheckDlgButton(dialog, kCaseBox, (g_search.options & SEARCH_MATCHCASE) ? 1 : 0);
            if (GetDlgItem(dialog, kConfirmBox))
                CheckDlgButton(dialog, kConfirmBox, (g_search.options & SEARCH_NOCONFIRM) ? 0 : 1);
            if (g_search.placed)
                DLGPOSITION(dialog, editor_window(), g_search.x, g_search.y, 0);
            else
                DLGPOSITION(dialog, editor_window(), 0, 0, 0);
            // Returning 0 keeps the focus set on the Find box; 1 lets the dialog choose it.
            if (GetDlgItem(dialog, kFindBox)) {
                SetFocus(GetDlgItem(dialog, kFindBox));
                return 0;
            }
            return 1;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            // OK follows whether the Find box holds text.
            if (id == kFindBox && HIWORD(wp) == EN_CHANGE) {
                EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLength(GetDlgItem(dialog, kFindBox)) > 0);
                return 1;
            }
            switch (id) {
                case IDOK:
                case 3:
                    EndDialog(dialog, take_answer(dialog, id));
                    return 1;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return 1;
                // Control 4 posts an F1 key press to the main window.
                case 4:
                    PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
                    return 1;
                default:
                    return 0;
            }
        }
        default:
            return 0;
    }
}

uint16_t TXFINDDIALOG(uint16_t kind, LISTHEAD* buffer) {
    (void)buffer;
    // Kinds above 2 return 0, as Cancel does.
    if (kind > 2) return 0;
    return static_cast<uint16_t>(g_windows.run_dialog_template(kFindTemplates[kind], REPLCPROC, kind));
}

uint16_t TXSEARCH(uint16_t from_caret, uint16_t caret_column, const char* search) {
    EDITVIEW* view = edit_view();
    LISTHEAD* buffer = view->buffer;
    // Returns 0 with no buffer or an empty or null search text.
    if (!buffer || !search || !search[0]) return 0;
    // From the caret: the current line and the given column; otherwise the first line from column
    // 0.
    PROGRAMLINE* line = from_caret ? view->current_line : first_line(buffer);
    if (!line) line = first_line(buffer);
    Match found;
    if (!search_from(line, TXLINEINDEX(buffer, line), nullptr, from_caret ? caret_column : 0, search, &found))
        return 0;
    // The match becomes the selection and the caret goes to its end.
    TXSETMARK(buffer, found.start_line, found.start_column, -2);
    TXSETBLOCKEND(found.end_line, found.end_column, 0);
    place_caret(found.end_number, found.end_column);
    return 1;
}

void TXSHOWMATCH(void) {
    const TEXTBLOCK* b = text_block();
    EDITVIEW* view = edit_view();
    // Only a block in the shown buffer is scrolled to.
    if (b->buffer && b->buffer == view->buffer) {
        count_lines();
        const uint32_t caret = view->top_number + view->caret_row;
        const uint16_t rows = view->rows ? view->rows : 1;
        // When the block start or the caret is out of view, the block start goes a third down:
        // with 30 rows, start 100 gives top 90; the caret keeps its line if still in view, else
        // goes to row 0.
        if (b->start_number < view->top_number || b->start_number >= view->top_number + rows ||
            caret < view->top_number || caret >= view->top_number + rows) {
            const uint32_t top = b->start_number >= rows / 3u ? b->start_number - rows / 3u : 0;
            view->top_number = top;
            view->caret_row = caret >= top && caret < top + rows ? caret - top : 0;
        }
        TXSYNCTOPLINE();
    }
    TXREFRESH();
    if (b->buffer) TXDRAWSELECTION(0);
}

}  // extern "C"
