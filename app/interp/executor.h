// The statement executor and the operations with which statement handlers
// parse their clauses at the program pointer.
//
// The handlers are listed by code in the one statement table
// (interp/statements.h).
#pragma once
#include <array>
#include <cstdint>

#include "qx/tokens.h"
#include "interp/interp.h"
#include "interp/services.h"

extern "C" {

// Runs the statement at the program pointer: 1 when the run loop must return.
uint16_t EXECUTESTATEMENT(void);
// 1 and steps over the keyword when the program pointer stands on 0xFF token.
uint16_t TESTKEYWORD(uint16_t token);
// As TESTKEYWORD; a missing keyword raises 110 with its text.
void EXPECTKEYWORD(uint16_t token);
// 1 at the line end, ':', "'" or ELSE.
uint16_t ATSTMTEND(void);
// Steps to the start of the next statement (of the next line at a line end,
// crunched into the line buffer when crunch is set) and returns its keyword
// code: 0 at the program's end, 0xFFFF when it does not begin with a
// keyword, 0x800 + id after END.
uint16_t NEXTSTATEMENT(uint16_t crunch);
// Handlers of the words that cannot begin a statement: 34 with the word.
void MISPLACEDKEYWORD(void);
void MISPLACEDKEYWORD2(void);
// The CALL statement.
void STMTCALL(void);
// Evaluates the command text at text and starts it; the pointer after the argument.
const char* RUNDOSCOMMAND(const char* text);
// Steps over a comma at the program pointer: -1 when there was one, else 0.
int16_t TESTCOMMA(void);
// The implicit assignment (assign.cpp).
void IMPLICITLET(void);

}  // extern "C"

namespace qx::interp {

inline constexpr uint16_t kFirstStatement = 0x76;
inline constexpr uint16_t kLastStatement = 0x123;
inline constexpr uint16_t kStatementCount = kLastStatement - kFirstStatement + 1;  // 174

using StatementHandler = void (*)();

// The handler of a statement code (0x76 to 0x123).
StatementHandler statement_handler(uint16_t code);
// The contexts that treat a statement code otherwise (its row's
// StatementContext flags; 0 for most).
uint8_t statement_contexts(uint16_t code);
// Tests put a handler of their own in place of a statement's (null: the
// table's again); the one in place before is answered.
StatementHandler replace_statement(uint16_t code, StatementHandler handler);

// The contexts in force (StatementContext flags).
extern uint8_t g_statement_contexts;
// A context in force while the object lives (contexts nest).
class StatementContextScope {
public:
    explicit StatementContextScope(uint8_t contexts) : before_(g_statement_contexts) {
        g_statement_contexts = static_cast<uint8_t>(before_ | contexts);
    }
    ~StatementContextScope() { g_statement_contexts = before_; }
    StatementContextScope(const StatementContextScope&) = delete;
    StatementContextScope& operator=(const StatementContextScope&) = delete;

private:
    uint8_t before_;
};
// A form of a statement chosen by the keyword that follows the statement's
// own (OPEN WINDOW, CLOSE OUTPUT, LOAD KEY, ? QUERY): its handler runs with
// the program pointer behind that keyword; the statement's own handler runs
// for every other form.
// The handler of the form at p (behind the statement's keyword), or null.
StatementHandler statement_form(uint16_t code, const char* p, int* keyword_size);
// Per statement code from kFirstStatement: its handler in force when the
// code begins no form, else null (statement_form and statement_handler
// then answer). Null for the lead of a three-byte code and for END, which
// run_other_statement reads itself.
extern std::array<StatementHandler, kStatementCount> g_plain_statements;

// TESTKEYWORD and ATSTMTEND at p, for the statements run most.
inline bool take_keyword(const char*& p, uint8_t token) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    if (b[0] != qx::kTokenLead || b[1] != token) return false;
    p += 2;
    return true;
}
inline bool at_statement_end(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    if (b[0] == 0 || b[0] == ':' || b[0] == '\'') return true;
    return b[0] == qx::kTokenLead && b[1] == TK_ELSE;
}

// The code of the statement being executed.
extern uint16_t g_statement_code;

// The position of the line's first statement, behind the label of a stored line.
const char* skip_label(const char* text);

// Statement ends counted for the break key's poll.
extern uint8_t g_statement_ends;
// The break key's poll of every 16th statement end (raises 11).
void poll_break_key();
// The statement end at anything but the line end or ':' (ELSE, a remark:
// the rest of the line skipped, 0; else 109).
uint16_t end_statement_other();

// The break key's count of a statement end.
inline void count_statement_end() {
    if ((g_run.break_mask & 0x30) == 0x30 && (++g_statement_ends & 15) == 0) [[unlikely]]
        poll_break_key();
}

// The statement end: the break key, then the end or ELSE or a remark.
inline uint16_t end_statement() {
    RunState& r = g_run;
    count_statement_end();
    const char c = *r.pointer;
    if (c == 0 || c == ':') return 0;
    return end_statement_other();
}

// The statements run_statement_head leaves to the executor's file: a
// pointer not at a keyword (raises), ELSE, a three-byte code, END, a code
// with forms or a row's context flags, and any code while events wait.
bool run_other_statement();

// The one statement dispatcher, of the run loop and of EXECUTESTATEMENT:
// runs the statement at the program pointer up to its end and answers true
// when the run loop must return (the end not read). An assignment, and a
// one-byte code whose handler g_plain_statements gives while no event
// waits, run here; every other statement runs in run_other_statement, from
// its start.
inline bool run_statement_head() {
    RunState& r = g_run;
    if (r.display_delay) [[unlikely]]
        r.shown_statement = r.pointer;
    const auto* p = reinterpret_cast<const uint8_t*>(r.pointer);
    if (p[0] != kTokenLead) [[unlikely]]
        return run_other_statement();
    const uint16_t code = p[1];
    if (code < kFirstStatement) {
        if (code == TK_ELSE) [[unlikely]]
            return run_other_statement();
        ++r.statement_counter;
        const uint16_t outer_code = g_statement_code;
        g_statement_code = code;
        IMPLICITLET();
        g_statement_code = outer_code;
        return false;
    }
    const StatementHandler handler = g_plain_statements[code - kFirstStatement];
    if (!handler || (r.enabled_events & r.pending_events)) [[unlikely]]
        return run_other_statement();
    ++r.statement_counter;
    const uint16_t outer_code = g_statement_code;
    g_statement_code = code;
    r.pointer += 2;
    handler();
    g_statement_code = outer_code;
    if (!r.leave) return false;
    r.leave = 0;
    return true;
}

// EXECUTESTATEMENT: the statement and its end; 1 when the run loop must
// return.
inline uint16_t run_statement() { return run_statement_head() ? 1 : end_statement(); }

}  // namespace qx::interp
