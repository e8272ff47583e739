// The statement table and the statement forms, looked up by the executor.
#include "interp/statements.h"

#include <string_view>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "formview/formview.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/extlib.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/runctl.h"
#include "interp/runtime.h"
#include "interp/setstmt.h"
#include "interp/shellport.h"
#include "interp/variables.h"
#include "objects/objects.h"
#include "qxplat/user.h"

namespace qx::interp {

namespace {

// One handler per table row, in code order, so a code's handler sits at code minus
// kFirstStatement; with GOSUB (0x76) first, FG (0xD1) is entry 91.
#define QX_STATEMENT_HANDLER(code, keyword, handler, contexts) handler,
constexpr StatementHandler kHandlers[] = {QX_STATEMENT_TABLE(QX_STATEMENT_HANDLER)};
#undef QX_STATEMENT_HANDLER

#define QX_STATEMENT_CODE(code, keyword, handler, contexts) uint16_t(code),
// Read only by table_in_order, which uses it to prove the rows are consecutive.
constexpr uint16_t kCodes[] = {QX_STATEMENT_TABLE(QX_STATEMENT_CODE)};
#undef QX_STATEMENT_CODE

#define QX_STATEMENT_TOKEN(code, keyword, handler, contexts) uint16_t(TK_##keyword),
// The token the lexer gives each row's keyword; the check below requires it to equal the row's
// code, so TK_GOSUB must be 0x76.
constexpr uint16_t kTokens[] = {QX_STATEMENT_TABLE(QX_STATEMENT_TOKEN)};
#undef QX_STATEMENT_TOKEN

#define QX_STATEMENT_CONTEXTS(code, keyword, handler, contexts) uint8_t(contexts),
constexpr uint8_t kContexts[] = {QX_STATEMENT_TABLE(QX_STATEMENT_CONTEXTS)};
#undef QX_STATEMENT_CONTEXTS

// Fails the build on a skipped, repeated or swapped row: without the BELL row, index 9 would hold
// 0x80 where 0x7F is expected. Because row 0 must equal kFirstStatement, this also pins
// kFirstStatement to the first row's code.
constexpr bool table_in_order() {
    for (uint16_t i = 0; i < kStatementCount; ++i)
        if (kCodes[i] != kFirstStatement + i || kTokens[i] != kCodes[i]) return false;
    return true;
}
// With table_in_order, this means the rows cover exactly kStatementCount consecutive codes, so an
// in-range code never indexes past the arrays.
static_assert(sizeof kHandlers / sizeof kHandlers[0] == kStatementCount, "one handler per statement code");
static_assert(table_in_order(), "the statement table lists the codes in order, each with its own keyword");

// Handler names: STMT and the statement's keyword (STMTLIST), for a form STMT
// and both keywords (STMTLOADTEXT). A handler that serves several codes or
// forms has the name of one of them (STMTATTR for FG ... ATTR); the words
// that cannot begin a statement share MISPLACEDKEYWORD and MISPLACEDKEYWORD2,
// and 0xC6, which has no keyword, runs STMTMEMBER.
struct HandlerName {
    std::string_view handler;
    std::string_view statement;
    // Empty for table rows, so the handler name must end right after the statement keyword; for
    // forms it is the second keyword.
    std::string_view keyword;
};

#define QX_STATEMENT_NAME(code, keyword, handler, contexts) {#handler, #keyword, {}},
constexpr HandlerName kHandlerNames[] = {QX_STATEMENT_TABLE(QX_STATEMENT_NAME)};
#undef QX_STATEMENT_NAME
#define QX_STATEMENT_NAME(statement, keyword, handler) {#handler, #statement, #keyword},
constexpr HandlerName kFormNames[] = {QX_STATEMENT_FORMS(QX_STATEMENT_NAME)};
#undef QX_STATEMENT_NAME

// Keeps what follows the last colon, so "qx::objects::STMTMEMBER" gives "STMTMEMBER"; a name
// without a colon comes back whole.
constexpr std::string_view unqualified(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Strips STMT, then the row's statement, as prefixes, and requires the rest to equal the row's
// keyword. STMTLOADTEXT against LOAD/TEXT leaves "TEXT" and matches; STMTGOSUB against GOSUB with
// an empty keyword leaves "" and matches, but STMTGOSUBX would leave "X" and not match.
constexpr bool named_for(std::string_view handler, const HandlerName& row) {
    handler = unqualified(handler);
    if (!handler.starts_with("STMT")) return false;
    handler.remove_prefix(4);
    if (!handler.starts_with(row.statement)) return false;
    handler.remove_prefix(row.statement.size());
    return handler == row.keyword;
}

// Runs at compile time only and is quadratic in the row count. A name passes if it matches its own
// row or any other: STMTATTR passes on the FG row through the ATTR row, STMTDIM on GLOBAL through
// DIM, and STMTCLOSEOUTPUT on CLOSE APPEND through CLOSE OUTPUT.
template <size_t N>
constexpr bool names_follow_pattern(const HandlerName (&rows)[N]) {
    for (const HandlerName& row : rows) {
        const std::string_view name = unqualified(row.handler);
        if (name == "MISPLACEDKEYWORD" || name == "MISPLACEDKEYWORD2") continue;
        // Exempts only the pairing of code 0xC6 with STMTMEMBER; STMTMEMBER in any other row would
        // fail the check.
        if (row.statement == "RESERVED_198" && name == "STMTMEMBER") continue;
        // Its own row first; a shared name is looked for among the others.
        bool named = named_for(name, row);
        for (size_t i = 0; !named && i < N; ++i) named = named_for(name, rows[i]);
        if (!named) return false;
    }
    return true;
}
static_assert(names_follow_pattern(kHandlerNames), "a statement handler is named STMT and its keyword");
static_assert(names_follow_pattern(kFormNames), "a statement form's handler is named STMT and both its keywords");

// code is the token of the first keyword, which table_in_order makes equal to the statement code;
// keyword is the token of the second.
struct StatementForm {
    uint16_t code;
    uint16_t keyword;
    StatementHandler handler;
};

#define QX_STATEMENT_FORM(statement, keyword, handler) {TK_##statement, TK_##keyword, handler},
constexpr StatementForm kForms[] = {QX_STATEMENT_FORMS(QX_STATEMENT_FORM)};
#undef QX_STATEMENT_FORM

// Whether a code begins any statement form; most have none.
constexpr auto kHasForm = [] {
    // Wrapping the array in a struct lets the constexpr lambda return it by value. It is indexed
    // by the code itself, not by code minus kFirstStatement.
    struct Table {
        bool code[0x200] = {};
    } t{};
    // The guard keeps the write in bounds during constant evaluation; the assertion below turns
    // any form the guard skips into a build failure.
    for (const StatementForm& f : kForms)
        if (f.code < 0x200) t.code[f.code] = true;
    return t;
}();
static_assert([] {
    for (const StatementForm& f : kForms)
        if (f.code >= 0x200) return false;
    return true;
}(), "statement form codes below 0x200");

// A replacement for each statement code, null where none is set. As a namespace-scope array it
// starts zeroed, so lookups before any replace_statement see the table's handlers.
StatementHandler g_replaced[kStatementCount];

}  // namespace

// The codes run_other_statement reads have no handler in g_plain_statements:
// the lead of a three-byte code, END, and the codes with forms or contexts.
constexpr bool has_plain_slot(uint16_t code) {
    // Valid only from kFirstStatement to kLastStatement, because kContexts is indexed from
    // kFirstStatement. OPEN begins forms and QUIT has contexts, so neither gets a slot.
    return !kHasForm.code[code] && code != kTokenLead && code != TK_END && !kContexts[code - kFirstStatement];
}

// constinit makes this a constant-initialized global, filled before any dynamic initializer runs.
// Codes without a plain slot stay null.
constinit std::array<StatementHandler, kStatementCount> g_plain_statements = [] {
    std::array<StatementHandler, kStatementCount> t{};
    for (uint16_t i = 0; i < kStatementCount; ++i)
        if (has_plain_slot(kFirstStatement + i)) t[i] = kHandlers[i];
    return t;
}();

// Returns the table handler for every in-range code, including those without a plain slot, unless
// a replacement is set, which wins. Returns null outside the range.
StatementHandler statement_handler(uint16_t code) {
    if (code < kFirstStatement || code > kLastStatement) return nullptr;
    const uint16_t i = code - kFirstStatement;
    return g_replaced[i] ? g_replaced[i] : kHandlers[i];
}

// Returns 0 outside the range, which means no context treats the code otherwise.
uint8_t statement_contexts(uint16_t code) {
    if (code < kFirstStatement || code > kLastStatement) return 0;
    return kContexts[code - kFirstStatement];
}

// Returns the previous replacement, or null if none was set, so passing it back later restores the
// earlier state. A null handler removes the replacement and puts the table handler back in the
// plain slot. For codes without a plain slot, only g_replaced changes, and statement_handler reads
// it.
StatementHandler replace_statement(uint16_t code, StatementHandler handler) {
    if (code < kFirstStatement || code > kLastStatement) return nullptr;
    const uint16_t i = code - kFirstStatement;
    StatementHandler& slot = g_replaced[i];
    const StatementHandler before = slot;
    slot = handler;
    if (has_plain_slot(code)) g_plain_statements[i] = handler ? handler : kHandlers[i];
    return before;
}

// Reads the second keyword at p with token_at. Returns null when code is 0x200 or above, has no
// forms, has no token at p, or the pair is not listed. keyword_size is written only on a match and
// may be null. For example, CLOSE followed by APPEND gives STMTCLOSEOUTPUT.
StatementHandler statement_form(uint16_t code, const char* p, int* keyword_size) {
    if (code >= 0x200 || !kHasForm.code[code]) return nullptr;
    int size = 0;
    const uint16_t keyword = token_at(p, &size);
    if (!keyword) return nullptr;
    // A linear scan of every form. The kHasForm test above means most statement codes never reach
    // it.
    for (const StatementForm& f : kForms) {
        if (f.code == code && f.keyword == keyword) {
            if (keyword_size) *keyword_size = size;
            return f.handler;
        }
    }
    return nullptr;
}

void STMTBELL() { qxplat::MessageBeep(0); }

void STMTCLS() { shell().clear_text_area(); }

void STMTHOME() { shell().home_caret(); }

}  // namespace qx::interp
