// The query form of SELECT (a field list with WHERE, ORDER, REPORT and TO
// clauses), parsed into the query record that the query layer runs. A
// clause may go on over the following program lines.
#include <cstring>
#include <string>

#include "records/records.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/keys.h"
#include "exchange/exchange.h"
#include "interp/filestmts.h"
#include "interp/runtime.h"
#include "interp/services.h"
#include "interp/setstmt.h"
#include "interp/varstmts.h"
#include "qx/exprcrunch.h"
#include "qx/query.h"

using namespace qx::interp;

namespace qx::interp {

QueryDestination g_select_destination{};

namespace {

// Crunches the display text of the text variable at *p (behind its '$') as
// an expression of the current file.
std::string variable_part(const char** p) {
    if (token_at(*p) != kRefVariable) RAISEERROR(qx::msg::kInvalidTextParameter);
    auto* variable = static_cast<VARRECORD*>(reference_at(*p, QXREF_VARIABLE));
    *p += kRefSize;
    if (!variable) RAISEERROR(qx::msg::kInvalidTextParameter);
    std::string text = VARVALUETEXT(variable, 0, 0, 0);
    TILDETOQUOTE(text.data(), text.c_str());
    text.resize(std::strlen(text.c_str()));
    std::string crunched(kLineBufferSize + 1, 0);
    CRUNCHEXPR(text.c_str(), crunched.data(), 2);
    crunched.resize(std::strlen(crunched.c_str()));
    return crunched;
}

// Copies a clause into one of the query's texts.
void set_text(QUERYRECORD* query, uint16_t which, const std::string& text) {
    if (!query->text[which] || text.size() > query->capacity[which]) RAISEERROR(qx::msg::kInsufficientMemory);
    std::memcpy(query->text[which], text.c_str(), text.size() + 1);
}

// TO destination of a query SELECT.
void destination_clause(QUERYRECORD* query, QueryDestination& d) {
    if (TESTKEYWORD(TK_ASK)) {
        d.kind = qx::exchange::ask_query_destination(query, d.kind);
        d.window_chosen = true;
        return;
    }
    if (at_token(g_run.pointer, TK_WINDOW)) {
        d.kind = 0x810;
        d.window_chosen = true;
        if (TESTCOMMA()) d.name.assign(g_text_buffer, EVALSTRARG(80));
        return;
    }
    if (TESTKEYWORD(TK_PRINTER)) {
        d.kind = 0xC02;
        return;
    }
    if (TESTKEYWORD(TK_FILE)) {
        d.kind = 4;
        const uint16_t n = EVALSTRARG(78);
        if (!n) RAISEERROR(qx::msg::kNoFileNameGiven);
        d.name.assign(g_text_buffer, n);
        return;
    }
    if (at_token(g_run.pointer, TK_CROSSTAB)) {
        if (!d.crosstab) RAISEERROR(qx::msg::kInvalidParameter);
        d.kind = 32;
        if (at_token(g_run.pointer, TK_WINDOW) && !ATSTMTEND()) d.name.assign(g_text_buffer, EVALSTRARG(80));
        return;
    }
    const uint16_t n = EVALSTRARG(78);
    if (!n) RAISEERROR(qx::msg::kNoFileNameGiven);
    d.kind = 0x401;
    d.name.assign(g_text_buffer, n);
}

// The heading of SET QUERY HEADING (title, date and page number), or none.
void take_heading(QUERYRECORD* query) {
    if (!g_settings.query_heading_made) {
        query->header_options = static_cast<uint16_t>((query->header_options & ~(QH_DATE | QH_PAGE)) | QH_NONE);
        return;
    }
    set_text(query, QT_TITLE, g_settings.query_heading.substr(0, QT_TITLE_CAPACITY));
    const uint16_t flags = ((g_settings.query_heading_flags & 1) ? QH_DATE : 0) |
                           ((g_settings.query_heading_flags & 2) ? QH_PAGE : 0);
    query->header_options = static_cast<uint16_t>((query->header_options & ~(QH_DATE | QH_PAGE | QH_NONE)) | flags);
}

}  // namespace

void query_select() {
    NEEDCURFILE();
    qx::exchange::check_query_nesting();
    QUERYRECORD* query = select_query(true);
    if (uint16_t e = QRYSETBUFFERS(query)) RAISEERROR(e);
    // The items of the REPORT and GROUP statements, unless a REPORT clause
    // replaces them.
    set_text(query, QT_REPORT, report_statement_text());
    // The first and last page settings made before the query existed.
    query->header_options = static_cast<uint16_t>(query->header_options | (g_settings.page_options << 8));
    QueryDestination& d = g_select_destination;
    d = QueryDestination{};
    d.kind = g_output_kind;
    const std::string columns = PARSEQUERYCLAUSE(CBS_CLAUSES);
    set_text(query, QT_COLUMNS, columns);
    d.crosstab = token_at(columns.c_str()) == TK_CROSSTAB;
    query->options = static_cast<uint16_t>(d.crosstab ? query->options | QO_CROSSTAB : query->options & ~QO_CROSSTAB);
    while (!ATSTMTEND()) {
        if (TESTKEYWORD(TK_END)) {
            TESTKEYWORD(TK_SELECT);
            break;
        }
        if (TESTKEYWORD(TK_WHERE)) {
            set_text(query, QT_CONDITION, PARSEQUERYCLAUSE(CBS_CLAUSES));
            if (TESTKEYWORD(TK_ASK)) qx::exchange::ask_query_condition(query, TESTKEYWORD(TK_ADD));
        } else if (TESTKEYWORD(TK_ORDER)) {
            // ORDER REPORT (by the report's groups) begins with the word; a
            // REPORT after the order items is the report clause.
            std::string order;
            const char* p = g_run.pointer;
            if (at_token(p, TK_REPORT)) {
                order.assign(g_run.pointer, static_cast<size_t>(p - g_run.pointer));
                g_run.pointer = p;
            }
            if (order.empty() || !ATSTMTEND()) order += PARSEQUERYCLAUSE(CBS_CLAUSES);
            set_text(query, QT_ORDER, order);
            if (TESTKEYWORD(TK_ASK)) qx::exchange::ask_query_order(query, TESTKEYWORD(TK_ADD));
        } else if (TESTKEYWORD(TK_REPORT)) {
            const std::string report = PARSEQUERYCLAUSE(CBS_CLAUSES);
            report_statement_text().clear();
            set_text(query, QT_REPORT, report);
            bind_report_using(query, report.c_str(), nullptr);
        } else if (TESTKEYWORD(TK_TO)) {
            if (g_output_kind != 0x208) destination_clause(query, d);
        } else if (TESTKEYWORD(TK_APPEND)) {
            d.append = true;
        } else {
            RAISEERROR(qx::msg::kInvalidParameter);
        }
    }
    take_heading(query);
    // To the clipboard the query is prepared for COPY, not run, unless TO ASK chose it.
    if (d.kind == 0x208 && !d.window_chosen) return;
    const uint16_t flags = ((d.kind & 0x810) && !d.window_chosen && !(query->options & 0x40)) ? 4 : 0;
    const uint16_t kind = static_cast<uint16_t>(d.kind | (d.append ? OUT_APPEND : 0));
    if (uint16_t e = qx::exchange::run_query(query, kind, d.name.c_str(), flags)) RAISEERROR(e);
}


namespace {

// The clause so far waits for more: it ends in a comma, an opening
// parenthesis or an operator.
bool clause_open(const std::string& clause) {
    const char* last = nullptr;
    for (const char* p = clause.c_str(); *p; p = next_element(p)) last = p;
    if (!last) return false;
    if (*last == ',' || *last == '(') return true;
    const uint16_t t = token_at(last);
    return (t >= TK_PLUS && t <= TK_CONTAINS && t != TK_RESERVED_17) || t == TK_NOT;
}

// A program line that begins a clause of the query (or its END).
bool begins_clause(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '$') return true;
    switch (token_at(text)) {
        case TK_WHERE: case TK_ORDER: case TK_REPORT: case TK_TO: case TK_END: case TK_APPEND: case TK_ASK: return true;
        default: return false;
    }
}

}  // namespace

std::string PARSEQUERYCLAUSE(uint16_t kind) {
    RunState& r = g_run;
    std::string text;
    bool continuation = false;
    for (;;) {
        if (*r.pointer == '$') {
            const char* p = r.pointer + 1;
            text += variable_part(&p);
            r.pointer = p;
            continue;
        }
        const char* end = CBNDSTAT(r.pointer, kind, nullptr);
        const std::string part(r.pointer, static_cast<size_t>(end - r.pointer));
        r.pointer = end;
        text += part;
        if (part.empty() && (!text.empty() || continuation)) break;
        if (*r.pointer == '$') continue;
        if (*r.pointer) break;
        // The clause goes on over the next program line when it waits for
        // more or that line begins a clause; otherwise the statement ends
        // with its line.
        PROGRAMLINE* next = r.program && r.program_running && r.line ? reinterpret_cast<PROGRAMLINE*>(r.line->link.next) : nullptr;
        if (!next || !(text.empty() || clause_open(text) || begins_clause(next->text))) break;
        r.line = next;
        if (uint16_t e = bind_stored_line(next)) RAISEERROR(e);
        r.pointer = r.line_buffer;
        continuation = true;
    }
    return text;
}

}  // namespace qx::interp
