// The formula builder: templates 18000 (a formula), 18001 (with As and
// Lookup), 18002 (with the Total list) and 18006 (assignments), all served
// by WNREQ; and WBREAK, the word-break procedure of every formula edit.
//
// Pieces are appended at the end of the formula. The builder remembers what
// was added last (an operand, an operator, or nothing) to refuse an operand
// after an operand and an operator after an operator.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qr_dialogs.h"
#include "qx/catalogue.h"
#include "qx/dmllist.h"
#include "qx/resources.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// The formula builder lets the user add source items, operator buttons, functions and typed
// values, then checks and evaluates the formula on OK. PXMWHERE puts a work copy of the caller's
// text on the host heap. When the caller gave no open files or source kinds it collects them, then
// picks one of four templates by the flags and runs WNREQ, which routes init and commands to the
// helpers here. Afterwards PXMWHERE frees what it allocated. g_last is a single global shared by
// every builder dialog, and a window property asks for an '=' after the next source item in the
// assignments form. XMWHERE wraps PXMWHERE for a plain buffer and length; word_break and WBREAK
// give the edits a word break that ignores punctuation inside quotes.
enum : int {
    kFirstOperator = 103,
    kLastOperator = 118,
    kValue = 119,
    kFormula = 120,
    kFunctions = 122,
    kAs = 123,
    kAsLabel = 124,
    kLookup = 125,
    kSeparator = 140,
    kTotal = 180,
    kAll = 181,
};

constexpr uint16_t kTplFormula = 18000, kTplNamed = 18001, kTplTotal = 18002, kTplAssignments = 18006;
constexpr uint16_t kAggregates = 7;  // SUM to VAR after "(None)"

enum class Piece { kNothing, kOperand, kOperator };
Piece g_last = Piece::kNothing;  // what the builder added last

// Per dialog: the next source item of an assignment is followed by '='.
constexpr const char* kWantEquals = "QxWantEquals";

using R = FORMULAREQUEST;

// The open file list is passed by address, so the fill functions see the request's own list.
Sources sources_of(R* r) {
    Sources s;
    s.host = r->host;
    s.query = r->query;
    s.kinds = r->source_kinds;
    s.open_files = &r->open_files;
    return s;
}

// The property's presence is the flag; its handle value carries nothing, and WNREQ removes it at
// WM_DESTROY.
bool want_equals(HWND dlg) {
    return GetProp(dlg, kWantEquals) != nullptr;
}
void set_want_equals(HWND dlg, bool on) {
    if (on)
        SetProp(dlg, kWantEquals, reinterpret_cast<HANDLE>(uintptr_t(1)));
    else
        RemoveProp(dlg, kWantEquals);
}

void clear_value(HWND dlg) {
    SetDlgItemText(dlg, kValue, "");
}

// Appends a piece (OEM) to the formula; false (and a beep) when the formula
// would pass its capacity less one.
bool append(HWND dlg, const R* r, const std::string& piece) {
    // One byte of capacity is kept for the terminator; a capacity of 0 or 1 gives a limit of 0,
    // which refuses every piece. Example: capacity 10 with "A + B" (5 chars) accepts " C" (7 chars
    // in all), but " 12345" would make 11 > 9, so the formula is left unchanged and the builder
    // beeps.
    const size_t limit = r->capacity > 1 ? r->capacity - 1u : 0;
    std::string formula = item_text(dlg, kFormula, limit);
    // A space separates pieces, but none goes before the first one.
    if (!formula.empty()) formula += ' ';
    formula += piece;
    if (formula.size() > limit) {
        DLGBELL();
        return false;
    }
    set_item_text(dlg, kFormula, formula);
    // Puts the caret at the end so typing continues after the new piece.
    SendDlgItemMessage(dlg, kFormula, EM_SETSEL, formula.size(), LPARAM(formula.size()));
    return true;
}

// After an operator or a parenthesis the Value line takes the focus and OK
// is the default button.
void to_value(HWND dlg) {
    clear_value(dlg);
    SetFocus(GetDlgItem(dlg, kValue));
    // Enter now presses OK, and ok adds the Value text instead of closing while Value has focus or
    // text.
    SendMessage(dlg, DM_SETDEFID, IDOK, 0);
}

void add_source_item(HWND dlg, R* r) {
    HWND list = GetDlgItem(dlg, id::kSourceList);
    if (DLGCHKLBONECLICK(list) == 2) return;  // the selection was moved by a key
    SourceItem item;
    if (!source_item(dlg, sources_of(r), list_selection(dlg, id::kSourceList), &item)) return;
    // The clicked item is resolved before the order check, so an unresolvable selection never
    // beeps.
    if (g_last == Piece::kOperand) {
        DLGBELL();
        return;
    }
    if (!append(dlg, r, item_formula_text(item))) return;
    g_last = Piece::kOperand;
    // In the assignments form the operand is followed by '=', which counts as an operator so an
    // operand must come next; the flag is cleared even if the '=' does not fit.
    if ((r->flags & FB_ASSIGNMENTS) && want_equals(dlg)) {
        set_want_equals(dlg, false);
        if (append(dlg, r, "=")) g_last = Piece::kOperator;
    }
}

void add_operator(HWND dlg, R* r, int item) {
    char caption[16] = {};
    GetDlgItemText(dlg, item, caption, sizeof caption);
    // Parentheses are always accepted and reset g_last to kNothing so either kind may follow; NOT
    // may follow another operator, as in "AND NOT".
    const bool parenthesis = std::strcmp(caption, "(") == 0 || std::strcmp(caption, ")") == 0;
    if (!parenthesis && g_last == Piece::kOperator && std::strcmp(caption, "NOT") != 0) {
        DLGBELL();
        return;
    }
    if (!append(dlg, r, caption)) return;
    g_last = parenthesis ? Piece::kNothing : Piece::kOperator;
    // The separator re-arms the '=' request, so the next source item starts a new assignment.
    if (item == kSeparator) set_want_equals(dlg, true);
    to_value(dlg);
}

void add_function(HWND dlg, R* r) {
    HWND combo = GetDlgItem(dlg, kFunctions);
    const LRESULT sel = SendMessage(combo, CB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    char line[40] = {};
    SendMessage(combo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(line));
    // The selection is reset so picking the same function again raises a new notification; the
    // Value line is cleared even when the function is then refused.
    SendMessage(combo, CB_SETCURSEL, WPARAM(-1), 0);
    clear_value(dlg);
    if (g_last == Piece::kOperand) {
        DLGBELL();
        return;
    }
    std::string name = line;
    // A line containing " ( )" is a function with arguments: "F ( )" is appended as "F (" and
    // counts as an operator, so an operand must follow. Lines without it are constants and count
    // as operands.
    const size_t args = name.find(" ( )");
    const bool constant = args == std::string::npos;
    if (!constant) name = name.substr(0, args) + " (";
    if (!append(dlg, r, name)) return;
    g_last = constant ? Piece::kOperand : Piece::kOperator;
}

// A value made only of digits, points and signs is taken as typed; any
// other value is quoted unless it begins with a quote.
std::string value_piece(const std::string& value) {
    // Only called with a non-empty value. Example: "12.5" and "-3" stay as typed, "abc" becomes
    // "\"abc\"" and "\"x" is left as typed.
    const bool number = value.find_first_not_of("0123456789.+-") == std::string::npos;
    if (number || value[0] == '"') return value;
    return "\"" + value + "\"";
}

void add_value(HWND dlg, R* r) {
    const std::string value = item_text(dlg, kValue, FB_VALUE_MAX);
    if (value.empty() || g_last == Piece::kOperand) {
        DLGBELL();
        return;
    }
    if (!append(dlg, r, value_piece(value))) return;
    g_last = Piece::kOperand;
    clear_value(dlg);
}

// The aggregates a result of a kind may have: text only counted, dates only
// counted, minimised or maximised.
bool may_total(uint16_t kind, uint16_t bit) {
    // Only the base kind bits under DMLK_ANY are compared; every other kind may take any
    // aggregate.
    const uint16_t base = kind & DMLK_ANY;
    if (base == DMLK_TEXT) return bit == RS_COUNT;
    if (base == DMLK_DATE) return bit == RS_COUNT || bit == RS_MIN || bit == RS_MAX;
    return true;
}

bool ok(HWND dlg, R* r) {
    HWND value = GetDlgItem(dlg, kValue);
    // While Value has focus or text, OK adds the value and keeps the dialog open.
    if (GetFocus() == value || GetWindowTextLength(value) > 0) {
        add_value(dlg, r);
        return false;
    }
    std::string name;
    if (r->name) {
        name = item_text(dlg, kAs, FB_NAME_MAX);
        // An empty name is refused only when the request sets FB_NEED_AS.
        if (name.empty() && (r->flags & FB_NEED_AS)) {
            show_error(dlg, msg::kNeedsAs);
            SetFocus(GetDlgItem(dlg, kAs));
            return false;
        }
    }
    const size_t limit = r->capacity > 1 ? r->capacity - 1u : 0;
    std::string formula = item_text(dlg, kFormula, limit);
    // The result buffer holds at least 2 bytes. length starts at the capacity and is the number of
    // bytes copied to text when FB_RAW is clear.
    std::vector<char> result(std::max<size_t>(r->capacity, 2));
    uint16_t length = r->capacity;
    uint16_t e = 0;
    {
        // The check runs with the host's procedure depth at zero, and the caller's depth is put
        // back whatever the result.
        uint8_t* depth = r->host->procedure_depth;
        const uint8_t saved = depth ? *depth : 0;
        if (depth) *depth = 0;
        e = EXPRCHKEVAL(r->host, formula.data(), result.data(), r->flags & FB_CHECK_FLAGS, &length);
        if (depth) *depth = saved;
    }
    if (e) {
        show_error(dlg, e);
        SetFocus(GetDlgItem(dlg, IDOK));
        return false;
    }
    if (r->flags & FB_TOTAL) {
        const int line = list_selection(dlg, kTotal);
        const uint16_t aggregate = line > 0 ? uint16_t(line) : 0;
        if (aggregate && !may_total(text_kind(result.data()), uint16_t(1u << (aggregate - 1)))) {
            show_error(dlg, msg::kNotTotalled);
            return false;
        }
        r->aggregate = aggregate;
        r->all = checked(dlg, kAll) ? 1 : 0;
    }
    // FB_RAW stores the typed text with its terminator; otherwise the evaluated result of length
    // bytes is stored.
    if (r->flags & FB_RAW) {
        std::memcpy(r->text, formula.c_str(), formula.size() + 1);
        r->length = uint16_t(formula.size() + 1);
    } else {
        std::memcpy(r->text, result.data(), length);
        r->length = length;
    }
    if (r->name) std::memcpy(r->name, name.c_str(), name.size() + 1);
    return true;
}

void clear(HWND dlg) {
    clear_value(dlg);
    SetDlgItemText(dlg, kFormula, "");
    SendDlgItemMessage(dlg, kTotal, LB_SETCURSEL, 0, 0);
    check(dlg, kAll, false);
    // kOperator makes an operand the only accepted first piece of the cleared formula.
    g_last = Piece::kOperator;
}

void init(HWND dlg, R* r) {
    keep_request(dlg, r);
    open_dialog(dlg);
    SetWindowText(dlg, dialog_title(r->title, nullptr).c_str());
    fill_sources(dlg, sources_of(r));
    DLGSETLBONECLICK(GetDlgItem(dlg, id::kSourceList), 0);
    if (HWND functions = GetDlgItem(dlg, kFunctions)) GETDMLLIST(functions, DMLLIST_FUNCTIONS);
    SendDlgItemMessage(dlg, kValue, EM_LIMITTEXT, FB_VALUE_MAX, 0);
    SendDlgItemMessage(dlg, kFormula, EM_LIMITTEXT, WPARAM(r->capacity > 1 ? r->capacity - 1 : 0), 0);
    SendDlgItemMessage(dlg, kFormula, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(r->word_break));
    set_item_text(dlg, kFormula, r->work);
    // An existing text may be followed by either kind; an empty one starts the same way as after
    // Clear.
    g_last = r->work[0] ? Piece::kNothing : Piece::kOperator;
    if (r->name) {
        SendDlgItemMessage(dlg, kAs, EM_LIMITTEXT, FB_NAME_MAX, 0);
        set_item_text(dlg, kAs, r->name);
    } else {
        show(dlg, kAs, false);
        show(dlg, kAsLabel, false);
    }
    if (GetDlgItem(dlg, kLookup)) {
        show(dlg, kLookup, (r->flags & FB_LOOKUP) != 0);
        if (r->flags & FB_LOOKUP) {
            LISTHEAD candidates{};
            // Lookup is enabled only when at least two files are open; the collected list is only
            // counted and then freed.
            enable(dlg, kLookup, lookup_candidates(r->host, &candidates) >= 2);
            free_open_files(&candidates);
        }
    }
    if (HWND total = GetDlgItem(dlg, kTotal)) {
        DLGADDLBTEXT(total, str::kNoAggregate);
        for (uint16_t b = RS_SUM; b <= RS_VAR; b = uint16_t(b << 1))
            SendMessage(total, LB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(dml_token(aggregate_token(b))->name));
        // An aggregate beyond the listed ones selects "(None)".
        SendMessage(total, LB_SETCURSEL, WPARAM(r->aggregate <= kAggregates ? r->aggregate : 0), 0);
        check(dlg, kAll, r->all != 0);
    }
    // The assignments form starts by asking for '=' after the first source item.
    set_want_equals(dlg, (r->flags & FB_ASSIGNMENTS) != 0);
}

void command(HWND dlg, R* r, int item, UINT code) {
    if ((item >= kFirstOperator && item <= kLastOperator) || item == kSeparator) {
        if (code == BN_CLICKED) add_operator(dlg, r, item);
        return;
    }
    switch (item) {
        case id::kSourceCombo:
            if (code == CBN_SELCHANGE) fill_source_list(dlg, sources_of(r));
            break;
        case id::kSourceList:
            if (code == LBN_SELCHANGE) add_source_item(dlg, r);
            break;
        case kFunctions:
            // A pick counts on CBN_SELENDOK, or on CBN_SELCHANGE while the list is closed, so
            // moving through an open list adds nothing until the choice is made.
            if (code == CBN_SELENDOK ||
                (code == CBN_SELCHANGE && !SendDlgItemMessage(dlg, kFunctions, CB_GETDROPPEDSTATE, 0, 0)))
                add_function(dlg, r);
            break;
        case kValue:
            if (code == EN_SETFOCUS) set_caption(dlg, IDOK, str::kValueButton);
            if (code == EN_KILLFOCUS) set_caption(dlg, IDOK, str::kOkButton);
            break;
        case kFormula:
            if (code == EN_SETFOCUS) {
                // When the user edits the formula by hand, the last piece is no longer known, so
                // either kind is accepted next.
                g_last = Piece::kNothing;
                clear_value(dlg);
            }
            break;
        case kLookup:
            // A lookup that replaced the formula leaves the last piece unknown.
            if (code == BN_CLICKED && run_lookup(dlg, r) == 1) g_last = Piece::kNothing;
            break;
        case id::kClear:
            clear(dlg);
            break;
        default:
            ok_or_cancel(dlg, item, [&] { return ok(dlg, r); });
            break;
    }
}

// A space or any character the class table marks as punctuation ends a word.
bool breaks_after(uint8_t c) {
    return c == ' ' || (NATCLASSTABLE[c] & CHARCLASS_PUNCT);
}

}  // namespace

// Word-break callback for the formula edits. WB_RIGHT returns WBREAK's next break. WB_LEFT walks
// the breaks from the start and returns the last one before position, stopping if WBREAK makes no
// progress; any other action reports whether the character at position is a delimiter. Example
// with "AB CD EF", letters not marked as punctuation, and position 6: the breaks are 3 and then 6,
// and since 6 >= 6 the result is 3.
int word_break(const char* text, int position, int length, int action) {
    if (!text || length <= 0) return 0;
    position = std::clamp(position, 0, length);
    switch (action) {
        case WB_RIGHT:
            return int(WBREAK(text, uint16_t(position), uint16_t(length)) - text);
        case WB_LEFT: {
            int start = 0;
            for (;;) {
                const int next = int(WBREAK(text, uint16_t(start), uint16_t(length)) - text);
                if (next >= position || next <= start) return start;
                start = next;
            }
        }
        default:
            return position < length && breaks_after(uint8_t(text[position]));
    }
}

}  // namespace qx::query::dlg

using namespace qx::query;
using namespace qx::query::dlg;

// Quotes before position are counted first so the scan knows whether it starts inside a quoted
// text. It returns the address just past the first space, or past the first punctuation outside
// quotes, or the end. Quote characters only toggle the state, while a space breaks even inside
// quotes.
QX_EXPORT const char* WBREAK(const char* text, uint16_t position, uint16_t length) {
    if (!text) return text;
    bool quoted = false;
    for (uint16_t i = 0; i < position && i < length; ++i)
        if (text[i] == '"') quoted = !quoted;
    for (uint16_t i = position; i < length; ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ' ' || (!quoted && (NATCLASSTABLE[c] & CHARCLASS_PUNCT))) return text + i + 1;
    }
    return text + length;
}

// The request is the lParam of WM_INITDIALOG, so it needs no allocation here; only the click mode
// and the '=' property are cleared at WM_DESTROY.
QX_EXPORT BOOL WNREQ(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        init(dlg, reinterpret_cast<FORMULAREQUEST*>(lp));
        return TRUE;
    }
    auto* r = request_of<FORMULAREQUEST>(dlg);
    if (!r) return FALSE;
    switch (message) {
        case WM_COMMAND:
            command(dlg, r, LOWORD(wp), HIWORD(wp));
            return TRUE;
        case WM_DESTROY:
            DLGCLRLBONECLICK(GetDlgItem(dlg, id::kSourceList));
            RemoveProp(dlg, kWantEquals);
            return FALSE;
        default:
            return FALSE;
    }
}

QX_EXPORT int16_t PXMWHERE(HWND owner, FORMULAREQUEST* r) {
    // Needs a host and a text, and also a selected file unless FB_ANY_FILE or FB_RAW allows none.
    if (!r || !r->host || !r->text) return 0;
    if (!r->selected_file && !(r->flags & (FB_ANY_FILE | FB_RAW))) return 0;
    void* work = nullptr;
    // The work buffer comes from the host heap and is freed on every path after the dialog.
    if (SUBHEAPALLOC(r->host->heap, FB_WORK_SIZE, &work) || !work) {
        show_error(owner, qx::query::msg::kNoMemory);
        return 0;
    }
    r->work = static_cast<char*>(work);
    r->work[0] = 0;
    // FB_RAW copies the text as typed, cut to FB_WORK_SIZE - 1; otherwise EXUNCRUN converts it
    // into work.
    if (r->flags & FB_RAW) {
        std::strncpy(r->work, r->text, FB_WORK_SIZE - 1);
        r->work[FB_WORK_SIZE - 1] = 0;
    } else {
        uint16_t length = FB_WORK_SIZE;
        EXUNCRUN(r->text, r->work, &length);  // a text that does not fit stays cut
    }
    bool own_files = false;
    // Open files the caller supplied (non-zero node_size) are used as they are; otherwise they are
    // collected here, marked opened and freed after the dialog.
    if (!r->open_files.node_size) {
        collect_open_files(r->host, r->selected_file, (r->flags & FB_ALL_FILES) != 0, &r->open_files);
        own_files = true;
        r->opened = 1;
    }
    // The default source kinds are files when any are open, and also variables for raw formulas;
    // the list ends with 0.
    if (!r->source_kinds[0]) {
        uint16_t* k = r->source_kinds;
        if (r->open_files.first) *k++ = QS_FILES;
        if (r->flags & FB_RAW) *k++ = QS_VARIABLES;
        *k = 0;
    }
    r->word_break = word_break;
    // Template precedence: assignments, then total, then named (an As name or Lookup), then the
    // plain formula.
    uint16_t tmpl = kTplFormula;
    if (r->flags & FB_ASSIGNMENTS)
        tmpl = kTplAssignments;
    else if (r->flags & FB_TOTAL)
        tmpl = kTplTotal;
    else if (r->name || (r->flags & FB_LOOKUP))
        tmpl = kTplNamed;
    int16_t result = QRYDODIALOG(tmpl, r->help, owner, WNREQ, reinterpret_cast<LPARAM>(r));
    // A negative result means the dialog could not run; it is reported and treated as cancel.
    if (result < 0) {
        QXNODIALOG(owner);
        result = 0;
    }
    if (own_files) {
        free_open_files(&r->open_files);
        r->opened = 0;
    }
    SUBHEAPFREE(work);
    r->work = nullptr;
    return result == 1 ? 1 : 0;
}

// *length is the capacity on entry and is replaced by the written length only on success.
QX_EXPORT int16_t XMWHERE(HWND owner, FILEOBJECT* selected_file, char* text, QXTEXT title, uint16_t flags,
                          uint16_t* length, REPORTHOST* host) {
    if (!text || !length) return 0;
    FORMULAREQUEST f{};
    f.host = host;
    f.selected_file = selected_file;
    f.title = title;
    f.flags = flags;
    f.capacity = *length;
    f.text = text;
    f.help = help_context();
    if (PXMWHERE(owner, &f) != 1) return 0;
    *length = f.length;
    return 1;
}
