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

// IMPLICITLET for a statement that begins with a variable reference, the
// variable looked up by its place in the call first (assign.cpp).
void local_assignment();

inline constexpr uint16_t kFirstStatement = 0x76;
inline constexpr uint16_t kLastStatement = 0x123;
inline constexpr uint16_t kStatementCount = kLastStatement - kFirstStatement + 1;  // 174

using StatementHandler = void (*)();

// The handler of a statement code (0x76 to 0x123).
StatementHandler statement_handler(uint16_t code);
// A run that refuses some statements (a sent message event, a DDE execute)
// puts its own handler in place for its length: the replacement in force
// before (null: none), which the run puts back afterwards.
StatementHandler replace_statement(uint16_t code, StatementHandler handler);
// A form of a statement chosen by the keyword that follows the statement's
// own (OPEN WINDOW, CLOSE OUTPUT, LOAD KEY, ? QUERY): its handler runs with
// the program pointer behind that keyword; the statement's own handler runs
// for every other form.
// The handler of the form at p (behind the statement's keyword), or null.
StatementHandler statement_form(uint16_t code, const char* p, int* keyword_size);
// Per statement code from kFirstStatement: its handler in force when the
// code begins no form, else null (statement_form and statement_handler
// then answer). Null for the lead of a two-byte code and for END, which
// run_statement reads itself.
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
// the rest of the line skipped; else 109).
uint16_t end_statement_other();
// EXECUTESTATEMENT's way for every statement.
uint16_t execute_statement_general();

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

// run_statement's answer when the statement ran and its end is still to be
// read (end_statement).
inline constexpr uint16_t kStatementRan = 2;

// EXECUTESTATEMENT up to the statement's end: kStatementRan, or what
// EXECUTESTATEMENT answers. An assignment, a statement with no forms, or
// END SUB / END FUNCTION, without a display delay or events waiting, runs
// here with the general way's steps; anything else goes there from the
// start.
inline uint16_t run_statement_head() {
    RunState& r = g_run;
    const auto* p = reinterpret_cast<const uint8_t*>(r.pointer);
    if (r.display_delay || p[0] != kTokenLead || !g_fast_paths) return execute_statement_general();
    uint16_t code = p[1];
    if (code >= kFirstStatement) {
        int size = 2;
        // A one-byte code's handler at once; the lead and END have none.
        StatementHandler handler = g_plain_statements[code - kFirstStatement];
        if (!handler) [[unlikely]] {
            if (code == kTokenLead) {
                code = static_cast<uint16_t>(0x100 + p[2]);
                size = 3;
                if (code > kLastStatement) return execute_statement_general();
                handler = g_plain_statements[code - kFirstStatement];
                if (!handler) return execute_statement_general();
            } else if (code == TK_END) {
                if (p[2] != kTokenLead || p[3] != kTokenLead || !p[4]) return execute_statement_general();
                ++r.statement_counter;
                const uint16_t outer_code = g_statement_code;
                g_statement_code = TK_END;
                r.pointer += 5;
                leave_procedure();
                g_statement_code = outer_code;
                return 1;
            } else {
                return execute_statement_general();
            }
        }
        if (r.enabled_events & r.pending_events) return execute_statement_general();
        ++r.statement_counter;
        const uint16_t outer_code = g_statement_code;
        g_statement_code = code;
        r.pointer += size;
        handler();
        g_statement_code = outer_code;
        if (r.leave) {
            r.leave = 0;
            return 1;
        }
    } else {
        if (code == TK_ELSE) return execute_statement_general();
        ++r.statement_counter;
        const uint16_t outer_code = g_statement_code;
        g_statement_code = code;
        IMPLICITLET();
        g_statement_code = outer_code;
    }
    return kStatementRan;
}

// EXECUTESTATEMENT.
inline uint16_t run_statement() {
    const uint16_t head = run_statement_head();
    return head == kStatementRan ? end_statement() : head;
}

}  // namespace qx::interp
