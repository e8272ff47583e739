// The debugger's history store and the History dialog.
#include "interp/dbghistory.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "interp/debugger.h"
#include "interp/interp.h"
#include "qx/crunched.h"
#include "qx/cruncher.h"
#include "qx/tokens.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

using namespace qxplat;

namespace qx::interp {

namespace {

// The whole history as one tree: root owns every record through children, current is the record
// that new entries go into, used is the summed cost kept at or below kHistoryBudget by make_room,
// and serial is bumped for every entry and record so a lower serial always means older.
struct Store {
    std::unique_ptr<HistoryCall> root;
    HistoryCall* current = nullptr;
    uint32_t used = 0;
    uint32_t serial = 0;
};
Store g_history;

// Every public entry point calls this first, so current is never null even before HISTORYRESET.
void ensure_root() {
    if (g_history.root) return;
    g_history.root = std::make_unique<HistoryCall>();
    g_history.current = g_history.root.get();
}

// What a record's entries and its children take.
uint32_t cost_inside(const HistoryCall& c) {
    uint32_t n = 0;
    // A call entry adds nothing itself because its record's cost is counted through children
    // instead: three statements plus a child holding two gives 5 statement costs plus one call
    // cost.
    for (const HistoryEntry& e : c.entries) n += (e.kind & 0x0F) == HK_CALL ? 0 : kHistoryStatementCost;
    for (const auto& child : c.children) n += kHistoryCallCost + cost_inside(*child);
    return n;
}

// Empties a finished record: its entries and the records under it go.
void drop_inside(HistoryCall& c) {
    // Subtracted before clearing because cost_inside reads the contents; the record keeps its
    // place and its own call cost, and now lists as incomplete.
    g_history.used -= cost_inside(c);
    c.entries.clear();
    c.children.clear();
    c.incomplete = true;
}

// The oldest finished record that still holds something.
HistoryCall* oldest_finished(HistoryCall& c, HistoryCall* best) {
    // A finished record that holds something is a candidate and its subtree is not searched, since
    // emptying it takes the subtree along; any other record is descended into.
    for (const auto& child : c.children) {
        if (child->finished && (!child->entries.empty() || !child->children.empty())) {
            if (!best || child->serial < best->serial) best = child.get();
        } else {
            best = oldest_finished(*child, best);
        }
    }
    return best;
}

// The oldest entry of the records the run is inside that may go.
HistoryCall* oldest_entry_owner() {
    HistoryCall* best = nullptr;
    // Looks only along the chain from the current record up to the root, comparing the serials of
    // each record's first entry.
    for (HistoryCall* c = g_history.current; c; c = c->parent) {
        if (c->entries.empty()) continue;
        const HistoryEntry& e = c->entries.front();
        bool inside = false;  // the record the run is inside keeps its call entry
        // A call entry whose record is on that chain is skipped: erasing it would free a record
        // the run is still inside.
        for (HistoryCall* p = g_history.current; p; p = p->parent) inside |= p == e.call;
        if (!inside && (!best || e.serial < best->entries.front().serial)) best = c;
    }
    return best;
}

// Drops the oldest entry of the records the run is inside.
bool drop_oldest_entry() {
    // Drops at most one entry, from the owner found; false when no record on the chain has an
    // entry that may go.
    for (HistoryCall* c = oldest_entry_owner(); c;) {
        {
            HistoryEntry e = c->entries.front();
            {
                // A call entry takes its whole record with it: its cost and contents are
                // subtracted and erasing the unique_ptr from children frees the subtree.
                if ((e.kind & 0x0F) == HK_CALL && e.call) {
                    g_history.used -= kHistoryCallCost + cost_inside(*e.call);
                    auto& kids = c->children;
                    kids.erase(std::remove_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == e.call; }),
                               kids.end());
                } else {
                    g_history.used -= kHistoryStatementCost;
                }
                c->entries.erase(c->entries.begin());
                c->incomplete = true;
                return true;
            }
        }
    }
    return false;
}

// Makes room for cost: the oldest finished calls lose their entries first
// (they show as incomplete), then the oldest entries of the running records go.
bool make_room(uint32_t cost) {
    // Emptying finished records is tried before touching the running ones; false leaves the new
    // entry unrecorded by the callers.
    while (g_history.used + cost > kHistoryBudget) {
        if (HistoryCall* old = oldest_finished(*g_history.root, nullptr)) {
            drop_inside(*old);
            continue;
        }
        if (!drop_oldest_entry()) return false;
    }
    return true;
}

// Walks a crunched line element by element and tells where statements
// begin: a colon outside quotes, THEN, ELSE, and a GOTO directly after an
// IF's condition.
struct StatementScan {
    // Quotes toggle on each '"' element, so both the opening and the closing quote and everything
    // between are never starts.
    bool quoted = false;
    bool in_if = false;
    bool after_branch = false;  // the last element was THEN or ELSE
    bool at_start(const char* p) {
        if (*p == '"') quoted = !quoted;
        if (quoted || *p == '"') return false;
        // Returns before after_branch is updated, so blanks between THEN and GOTO do not break the
        // pair.
        if (*p == ' ') return false;
        const uint16_t token = qx::token_at(p);
        bool start = false;
        if (*p == ':') {
            start = true;
            // A colon ends the IF, so a later GOTO no longer counts as a start.
            in_if = false;
        } else if (token == TK_THEN || token == TK_ELSE) {
            start = true;
        } else if (token == TK_GOTO && in_if && !after_branch) {
            start = true;
        }
        if (token == TK_IF) in_if = true;
        after_branch = token == TK_THEN || token == TK_ELSE;
        return start;
    }
};

// Drops trailing blanks and control characters, anything at or below a space.
std::string trimmed(std::string s) {
    while (!s.empty() && uint8_t(s.back()) <= ' ') s.pop_back();
    return s;
}

std::string text_of(PROGRAMRECORD* program, const PROGRAMLINE* line, uint16_t index,
                    const std::unordered_set<const PROGRAMLINE*>& lines) {
    (void)program;
    // "?" when the line is null or not among the lines of the programs the Lister collected.
    if (!line || !lines.count(line)) return "?";
    return statement_text(line->text, index);
}

// collect must run before list so text_of can check every line reached from the listed record.
struct Lister {
    uint16_t options;
    std::unordered_set<const PROGRAMLINE*> lines;
    std::vector<HistoryLine> out;

    void add_program(PROGRAMRECORD* program) {
        if (!program) return;
        for (LISTNODE* n = program->lines.first; n; n = n->next) lines.insert(reinterpret_cast<const PROGRAMLINE*>(n));
    }
    void collect(const HistoryCall& c) {
        add_program(c.program);
        for (const HistoryEntry& e : c.entries) {
            add_program(e.program);
            if (e.call) collect(*e.call);
        }
    }
    std::string call_text(const HistoryCall& c) { return text_of(c.program, c.line, c.index, lines); }

    // Call entries are always listed, even when DBO_HISTPROCEDURES hides statements; collapsed
    // calls end in " . . ." and carry their record so the dialog can zoom in, expanded ones list
    // their entries inline one space deeper.
    void list(const HistoryCall& c, unsigned level) {
        const std::string indent(level, ' ');
        for (const HistoryEntry& e : c.entries) {
            const uint8_t kind = e.kind & 0x0F;
            if (kind == HK_CALL && e.call) {
                const HistoryCall& called = *e.call;
                std::string text = indent + "   Called: " + call_text(called);
                if (called.incomplete) text += " (Incomplete)";
                const bool expanded = (options & DBO_HISTEXPANDED) != 0;
                if (!expanded) text += " . . .";
                out.push_back({text, e.call});
                if (expanded) list(called, level + 1);
                continue;
            }
            if (options & DBO_HISTPROCEDURES) continue;
            if (kind == HK_REMARK && !(options & DBO_HISTCOMMENTS)) continue;
            out.push_back({indent + text_of(e.program, e.line, e.index, lines), nullptr});
        }
    }
};

}  // namespace

// Counts starts in the half-open range, stopping early at the line's terminating zero.
unsigned count_statement_starts(const char* from, const char* to) {
    unsigned n = 0;
    StatementScan scan;
    for (const char* p = from; p < to && *p; p = qx::next_element(p))
        if (scan.at_start(p)) ++n;
    return n;
}

std::string statement_text(const char* line, unsigned index, uint16_t* from, uint16_t* to) {
    const char* p = line;
    StatementScan scan;
    // p advances only while index is still nonzero, so it stops on the index-th start: for "A: B:
    // C" and index 2 it stops on the second colon; index 0 keeps the line's beginning.
    while (*p && index) {
        if (scan.at_start(p)) --index;
        if (index) p = qx::next_element(p);
    }
    // Past the start's own colon, THEN or ELSE (a GOTO is the statement).
    if (*p == ':') ++p;
    else if (qx::token_at(p) == TK_THEN || qx::token_at(p) == TK_ELSE) p = qx::next_element(p);
    while (*p == ' ' || *p == ':') ++p;
    const char* end = p;
    StatementScan rest = scan;
    rest.after_branch = false;
    // The first element never ends the statement, so a statement that starts with GOTO keeps at
    // least that GOTO.
    for (bool first = true; *end; first = false) {
        if (rest.at_start(end) && !first) break;
        end = qx::next_element(end);
    }
    // Only the statement's own elements are uncrunched, then blanks are trimmed at both ends.
    std::string text = trimmed(qx::uncrunch_line(std::string(p, size_t(end - p))));
    while (!text.empty() && uint8_t(text.front()) <= ' ') text.erase(0, 1);
    if (from || to) {
        const std::string whole = qx::uncrunch_line(line);
        // The offsets come from uncrunching the prefixes up to p and end; start then skips blanks
        // and colons as the text did, and stop is clamped between start and the whole line's
        // length.
        size_t start = qx::uncrunch_line(std::string(line, size_t(p - line))).size();
        start = std::min(start, whole.size());
        while (start < whole.size() && (whole[start] == ' ' || whole[start] == ':')) ++start;
        size_t stop = trimmed(qx::uncrunch_line(std::string(line, size_t(end - line)))).size();
        stop = std::clamp(stop, start, whole.size());
        if (from) *from = uint16_t(start);
        if (to) *to = uint16_t(stop);
    }
    return text;
}

void HISTORYRESET() {
    // The old tree and every record in it are freed here; serials restart, so the first new entry
    // gets 1.
    g_history.root = std::make_unique<HistoryCall>();
    g_history.current = g_history.root.get();
    g_history.used = 0;
    g_history.serial = 0;
}

void HISTORYSTATEMENT(PROGRAMRECORD* program, const PROGRAMLINE* line, uint16_t index, uint8_t kind) {
    ensure_root();
    // When no room can be made the statement is silently not recorded.
    if (!make_room(kHistoryStatementCost)) return;
    g_history.current->entries.push_back(HistoryEntry{kind, program, line, index, nullptr, ++g_history.serial});
    g_history.used += kHistoryStatementCost;
}

void HISTORYCALL(PROGRAMRECORD* program, const PROGRAMLINE* line, uint16_t index, uint16_t depth) {
    ensure_root();
    // Leaving down to depth - 1 makes the new call a sibling of an earlier call at the same depth
    // rather than its child; the climb stops at the root.
    history_leave(depth ? uint16_t(depth - 1) : 0);
    if (!make_room(kHistoryCallCost)) return;
    auto record = std::make_unique<HistoryCall>();
    record->program = program;
    record->line = line;
    record->index = index;
    record->depth = depth;
    record->serial = ++g_history.serial;
    // The record and its call entry share one serial, so both age searches rank them alike.
    const uint32_t record_serial = record->serial;
    record->parent = g_history.current;
    HistoryCall* c = record.get();
    // The parent owns the record through children; the call entry holds only a plain pointer to
    // it.
    g_history.current->children.push_back(std::move(record));
    g_history.current->entries.push_back(HistoryEntry{HK_CALL, program, line, index, c, record_serial});
    g_history.used += kHistoryCallCost;
    g_history.current = c;
}

// A return is recorded as a flagged statement in the current record; the record is left only by
// history_leave.
void HISTORYRETURN(PROGRAMRECORD* program, const PROGRAMLINE* line, uint16_t index) {
    HISTORYSTATEMENT(program, line, index, HK_STATEMENT | HK_RETURN);
}

void history_leave(uint16_t depth) {
    ensure_root();
    // Each record left is marked finished, which makes it a candidate for oldest_finished; the
    // root is never left.
    while (g_history.current->parent && g_history.current->depth > depth) {
        g_history.current->finished = true;
        g_history.current = g_history.current->parent;
    }
}

HistoryCall* history_root() {
    ensure_root();
    return g_history.root.get();
}
HistoryCall* history_current() {
    ensure_root();
    return g_history.current;
}
// Unlike the other readers this one does not create the root; it is 0 before any history.
uint32_t history_used() { return g_history.used; }

std::vector<HistoryLine> history_lines(const HistoryCall* record, uint16_t options) {
    Lister l{options, {}, {}};
    if (!record) return {};
    l.collect(*record);
    // A record below the root gets a header line with its call text and its entries one level in;
    // the root lists at level 0.
    if (record->parent) l.out.push_back({l.call_text(*record), nullptr});
    l.list(*record, record->parent ? 1 : 0);
    return l.out;
}

// ---- The History dialog ----

namespace {

enum : uint16_t {
    HC_LIST = 101,
    HC_ZOOMOUT = 102,
    HC_COLLAPSED = 103,
    HC_PROCEDURES = 104,
    HC_COMMENTS = 105,
    HC_ZOOMIN = 107,
};

// The record the dialog lists; it points into the tree and is cleared when the dialog closes.
HistoryCall* g_shown = nullptr;

void fill_history(HWND w) {
    const uint16_t options = debugger_options();
    // The Collapsed box shows the inverse of DBO_HISTEXPANDED.
    CheckDlgButton(w, HC_COLLAPSED, (options & DBO_HISTEXPANDED) ? 0 : 1);
    CheckDlgButton(w, HC_PROCEDURES, (options & DBO_HISTPROCEDURES) ? 1 : 0);
    CheckDlgButton(w, HC_COMMENTS, (options & DBO_HISTCOMMENTS) ? 1 : 0);
    HWND list = GetDlgItem(w, HC_LIST);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const HistoryLine& line : history_lines(g_shown, options)) {
        const int at = int(SendMessage(list, LB_ADDSTRING, 0, LPARAM(line.text.c_str())));
        // Item data holds the call's record, or null for other lines, which chosen_call and
        // zoom_in rely on.
        SendMessage(list, LB_SETITEMDATA, WPARAM(at), LPARAM(line.call));
    }
    EnableWindow(GetDlgItem(w, HC_ZOOMOUT), g_shown && g_shown->parent ? TRUE : FALSE);
    // Zoom in stays disabled until a selection picks a call line.
    EnableWindow(GetDlgItem(w, HC_ZOOMIN), FALSE);
}

HistoryCall* chosen_call(HWND w) {
    HWND list = GetDlgItem(w, HC_LIST);
    const int at = int(SendMessage(list, LB_GETCURSEL, 0, 0));
    if (at < 0) return nullptr;
    return reinterpret_cast<HistoryCall*>(SendMessage(list, LB_GETITEMDATA, WPARAM(at), 0));
}

void zoom_in(HWND w) {
    HistoryCall* c = chosen_call(w);
    if (!c) {
        MessageBeep(0);
        return;
    }
    g_shown = c;
    fill_history(w);
}

// The list shows whole rows: it loses what of its height a last row would
// only half fill.
void fit_whole_rows(HWND list) {
    const int row = int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    RECT client{}, outer{};
    GetClientRect(list, &client);
    GetWindowRect(list, &outer);
    // With rows 16 high and a client height of 100 the list loses 4, leaving exactly 6 rows.
    if (row <= 0 || client.bottom <= row || client.bottom % row == 0) return;
    SetWindowPos(list, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top - client.bottom % row,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

BOOL history_procedure(HWND w, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        fit_whole_rows(GetDlgItem(w, HC_LIST));
        g_shown = history_root();
        fill_history(w);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case HC_LIST:
            if (HIWORD(wp) == LBN_SELCHANGE) EnableWindow(GetDlgItem(w, HC_ZOOMIN), chosen_call(w) ? TRUE : FALSE);
            // Double-click zooms only when collapsed, since expanded lists already show a call's
            // entries inline.
            if (HIWORD(wp) == LBN_DBLCLK && !(debugger_options() & DBO_HISTEXPANDED) && chosen_call(w)) zoom_in(w);
            return TRUE;
        case HC_ZOOMIN: zoom_in(w); return TRUE;
        case HC_ZOOMOUT:
            if (g_shown && g_shown->parent) g_shown = g_shown->parent;
            fill_history(w);
            return TRUE;
        // Each box flips its bit in the debugger options, so the choice outlasts the dialog, then
        // the list is rebuilt.
        case HC_COLLAPSED: set_debugger_options(debugger_options() ^ DBO_HISTEXPANDED); fill_history(w); return TRUE;
        case HC_PROCEDURES: set_debugger_options(debugger_options() ^ DBO_HISTPROCEDURES); fill_history(w); return TRUE;
        case HC_COMMENTS: set_debugger_options(debugger_options() ^ DBO_HISTCOMMENTS); fill_history(w); return TRUE;
        case IDOK:
        case IDCANCEL:
            g_shown = nullptr;
            EndDialog(w, 1);
            return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

}  // namespace qx::interp
