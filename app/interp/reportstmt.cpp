// Report blocks (HEADING, FOOTING, BEFORE and AFTER), which are defined
// where they stand and run when the output reaches them, and REPORT and
// GROUP, which hand the report items to the query library.
#include <cstring>
#include <map>
#include <string>

#include "exchange/exchange.h"
#include "records/records.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "formview/formview.h"
#include "interp/filestmts.h"
#include "interp/services.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/form.h"
#include "qx/query.h"
#include "interp/statements.h"

using namespace qx::interp;

namespace qx::interp {

ReportBlocks g_report_blocks;

namespace {

LISTHEAD g_queries{};
QUERYRECORD* g_select_query = nullptr;
std::string g_report_statement;
// The before and after blocks of each group of the SELECT query.
// A group's blocks follow the group by what defines it (its field, or its
// name): the run builds its report list again from the query's texts.
using GroupKey = std::pair<const FIELDREC*, std::string>;
GroupKey key_of(const REPGROUP* g) { return {g->field, g->field ? std::string() : std::string(g->name)}; }
std::map<GroupKey, std::pair<ReportBlock, ReportBlock>> g_group_blocks;

}  // namespace

QUERYRECORD* select_query(bool make) {
    if (!g_select_query && make) {
        if (uint16_t e = QRYNEWQUERY(&g_queries, QK_QUERY, &g_select_query, report_host())) RAISEERROR(e);
    }
    return g_select_query;
}

void drop_group_pages(QUERYRECORD* query) {
    FORMCONTEXT* form = qx::formview::report_form();
    for (LISTNODE* n = query ? query->report.first : nullptr; n; n = n->next) {
        auto* group = reinterpret_cast<REPGROUP*>(n);
        if (!(group->flags & RE_GROUP)) continue;
        for (PAGERECORD*& page : group->pages) {
            if (page && form) DROPPAGE(form, page);
            page = nullptr;
        }
    }
}

std::string& report_statement_text() { return g_report_statement; }

void free_select_query() {
    g_report_statement.clear();
    if (!g_select_query) return;
    qx::formview::report_query_freed(g_select_query);
    drop_group_pages(g_select_query);
    qx::exchange::forget_last_query(g_select_query);
    QRYFREEQUERY(&g_queries, g_select_query);
    g_select_query = nullptr;
    g_group_blocks.clear();
    // An empty list lets go of its heap: the next query binds the heap of
    // the report host then in use (a new start makes new heaps).
    if (!g_queries.first) g_queries = LISTHEAD{};
}

ReportBlock* group_block(const REPGROUP* group, bool after) {
    auto& pair = g_group_blocks[key_of(group)];
    return after ? &pair.second : &pair.first;
}

// The footing runs when a counted line leaves just its lines on the page.
void report_footing_check() {
    const Channels& ch = g_channels;
    const uint16_t lines = g_report_blocks.footing_lines;
    if (!g_report_blocks.footing.state || !lines || !ch.page_length || ch.page_length <= lines) return;
    if (ch.line == ch.page_length - lines) RUNREPORTBLOCK(&g_report_blocks.footing);
}

void report_heading_block() { RUNREPORTBLOCK(&g_report_blocks.heading); }

bool report_block(uint16_t kind, const REPGROUP* group, bool run) {
    ReportBlock* block = nullptr;
    switch (kind) {
    case RB_GROUP_HEADING:
    case RB_GROUP_FOOTING: {
        if (!group) return false;
        auto it = g_group_blocks.find(key_of(group));
        if (it == g_group_blocks.end()) return false;
        block = kind == RB_GROUP_FOOTING ? &it->second.second : &it->second.first;
        break;
    }
    case RB_BEFORE_REPORT: block = &g_report_blocks.before_report; break;
    case RB_AFTER_REPORT: block = &g_report_blocks.after_report; break;
    case RB_BEFORE_ROW: block = &g_report_blocks.before_select; break;
    case RB_AFTER_ROW: block = &g_report_blocks.after_select; break;
    case RB_PAGE_HEADING: block = &g_report_blocks.heading; break;
    case RB_PAGE_FOOTING: block = &g_report_blocks.footing; break;
    default: return false;
    }
    if (!block->state) return false;
    if (run) RUNREPORTBLOCK(block);
    return true;
}

void bind_report_using(QUERYRECORD* query, const char* begin, const char* end) {
    for (const char* p = begin; p && *p && (!end || p < end); p = next_element(p)) {
        if (token_at(p) != TK_USING) continue;
        const char* after = next_element(p);
        if (token_at(after) == TK_CURRENT) {
            if (uint16_t e = BINDREPORTLAYOUT(query, nullptr, 1)) RAISEERROR(e);
            return;
        }
        RunState& r = g_run;
        const char* kept = r.pointer;
        r.pointer = after;
        uint16_t n = 0;
        try {
            n = EVALSTRARG(12);
        } catch (...) {
            r.pointer = kept;
            throw;
        }
        r.pointer = kept;
        const std::string name(g_text_buffer, n);
        if (uint16_t e = BINDREPORTLAYOUT(query, name.c_str(), 0)) RAISEERRORTEXT(name.c_str(), e);
        return;
    }
}

void reset_report_blocks() {
    g_report_blocks = ReportBlocks{};
    g_group_blocks.clear();
}

}  // namespace qx::interp

namespace {

// The code NEXTSTATEMENT returned back to where its statement begins.
const char* statement_start(uint16_t code) {
    const char* p = g_run.pointer;
    if (code >= 0x800 && code != 0xFFFF) return p - 4;
    if (code >= 0x100 && code != 0xFFFF) return p - 3;
    if (code == 0 || code == 0xFFFF || code == kRefField || code == kRefQualField || code == kRefVariable) return p;
    return p - 2;
}

// Records a block at the current line and skips its statements.
void define_block(ReportBlock& block, uint8_t end_keyword, bool before) {
    RunState& r = g_run;
    if (block.state) RAISEERROR(qx::msg::kNestingDepthExceeded);
    block.start = r.line;
    block.state = 1;
    block.end_keyword = end_keyword;
    for (;;) {
        const uint16_t code = NEXTSTATEMENT(1);
        if (code == 0) return;
        if (code == 0x800u + end_keyword) return;
        if (before && code == TK_AFTER) {
            r.pointer -= 2;
            return;
        }
    }
}

}  // namespace

namespace qx::interp {

// HEADING ... END HEADING.
void STMTHEADING() { define_block(g_report_blocks.heading, TK_HEADING, false); }

// FOOTING n ... END FOOTING.
void STMTFOOTING() {
    const int16_t lines = EVALREQRANGE(1, 255);
    g_report_blocks.footing_lines = static_cast<uint16_t>(lines);
    define_block(g_report_blocks.footing, TK_FOOTING, false);
}

}  // namespace qx::interp

namespace {

// The group block named at the program pointer (a field or a quoted name).
ReportBlock* named_group_block(bool after) {
    QUERYRECORD* query = select_query(false);
    if (!query) RAISEERROR(qx::msg::kGroupNotDefined);
    RunState& r = g_run;
    const uint16_t ref = token_at(r.pointer);
    if (ref == kRefField || ref == kRefQualField) {
        auto* field = static_cast<FIELDREC*>(reference_at(r.pointer, QXREF_FIELD));
        r.pointer += kRefSize;
        for (LISTNODE* n = query->report.first; n; n = n->next) {
            auto* g = reinterpret_cast<REPGROUP*>(n);
            if ((g->flags & RE_GROUP) && g->field == field) return group_block(g, after);
        }
        if (field) FIELDERROR(field, qx::msg::kGroupNotDefined);
        RAISEERROR(qx::msg::kGroupNotDefined);
    }
    if (*r.pointer == '"') {
        const uint16_t n = EVALSTRARG(62);
        const std::string name(g_text_buffer, n);
        for (LISTNODE* node = query->report.first; node; node = node->next) {
            auto* g = reinterpret_cast<REPGROUP*>(node);
            if ((g->flags & RE_GROUP) && std::strcmp(g->name, name.c_str()) == 0) return group_block(g, after);
        }
        RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindThisField);
    }
    RAISEKEYWORDERROR(TK_GROUP, qx::msg::kInvalidParameter);
}

// BEFORE and AFTER GROUP, REPORT or SELECT.
void before_after(bool after) {
    ReportBlock* block = nullptr;
    uint8_t end_keyword = 0;
    if (TESTKEYWORD(TK_GROUP)) {
        block = named_group_block(after);
        end_keyword = TK_GROUP;
    } else if (TESTKEYWORD(TK_REPORT)) {
        block = after ? &g_report_blocks.after_report : &g_report_blocks.before_report;
        end_keyword = TK_REPORT;
    } else if (TESTKEYWORD(TK_SELECT)) {
        block = after ? &g_report_blocks.after_select : &g_report_blocks.before_select;
        end_keyword = TK_SELECT;
    } else {
        return;
    }
    define_block(*block, end_keyword, !after);
}

}  // namespace

namespace qx::interp {

void STMTBEFORE() { before_after(false); }

void STMTAFTER() { before_after(true); }

}  // namespace qx::interp

namespace {

// Parses a report items from spec into the SELECT query's report list. The
// items are kept as text too (after the items before, when append): a query
// run builds its lists again from the query's texts.
void set_report(const char* spec, bool append) {
    QUERYRECORD* query = select_query(true);
    const char* end = nullptr;
    REPORTHOST* host = report_host();
    const uint16_t e = SETREPORT(spec, &query->report, host ? host->heap : SUBHEAP{0}, &end);
    if (end) g_run.pointer = end;
    if (e) {
        g_group_blocks.clear();  // the list was emptied
        RAISEERROR(e);
    }
    std::string& kept = report_statement_text();
    if (!append) kept.clear();
    if (!kept.empty()) kept += ',';
    kept.append(spec, end ? static_cast<size_t>(end - spec) : VCRSTRLEN(spec));
}

}  // namespace

namespace qx::interp {

// REPORT [ON] items [USING ...].
void STMTREPORT() {
    RunState& r = g_run;
    if (TESTKEYWORD(TK_ON)) {
        const char* begin = r.pointer;
        set_report(r.pointer, true);
        bind_report_using(select_query(true), begin, r.pointer);
        return;
    }
    free_select_query();
    const char* begin = r.pointer - 2;
    set_report(begin, false);
    bind_report_using(select_query(true), begin, r.pointer);
}

// GROUP items.
void STMTGROUP() { set_report(g_run.pointer - 2, true); }

}  // namespace qx::interp

extern "C" {

void RUNREPORTBLOCK(ReportBlock* block) {
    if (!block || !block->state) return;
    if (block->state & 2) RAISEERROR(qx::msg::kNestingDepthExceeded);
    RunState& r = g_run;
    block->state |= 2;
    block->saved_line = r.line;
    block->saved_pointer = r.pointer;
    const bool in_buffer = r.pointer >= r.line_buffer && r.pointer < r.line_buffer + kLineBufferSize;
    const size_t offset = in_buffer ? static_cast<size_t>(r.pointer - r.line_buffer) : 0;
    const uint16_t rest = buffer_rest(r.line);
    auto restore = [&] {
        block->state = 1;
        r.line = block->saved_line;
        if (in_buffer && r.line) {
            bind_line_again(r.line, rest);
            r.pointer = r.line_buffer + offset;
        } else {
            r.pointer = block->saved_pointer;
        }
    };
    try {
        r.line = block->start;
        r.pointer = "";
        for (;;) {
            const uint16_t code = NEXTSTATEMENT(1);
            if (code == 0 || code == 0x800u + block->end_keyword) break;
            if (code == TK_AFTER && token_at(r.pointer) == block->end_keyword) break;
            r.pointer = statement_start(code);
            if (EXECUTESTATEMENT()) break;
        }
    } catch (...) {
        block->state = 1;  // the error is reported where it arose
        throw;
    }
    restore();
}

}  // extern "C"
