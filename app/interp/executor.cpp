// The statement executor: the statement table, the statement-end rules,
// stepping to the next statement, the keyword tests and the CALL statement.
#include "interp/executor.h"

#include <cstring>

#include "qxplat/clock.h"

#include "interp/crunched.h"
#include "interp/dde.h"
#include "interp/evaluator.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/statements.h"
#include "interp/variables.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/util_string.h"
#include "interp/events.h"

namespace qx::interp {

uint16_t g_statement_code = 0;
uint8_t g_statement_ends = 0;

namespace {

// The statement end looks for the break key. Entering the message loop
// costs more than most statements: it is done at every 16th statement end
// (counted in g_statement_ends, see end_statement) and at most every 50 ms
// of the tick count. Virtual time stands still while a program runs, so
// there only the count applies.
bool poll_due_at_sixteenth() {
    static uint32_t last_poll = 0;
    if (qxplat::clock_is_virtual()) return true;
    // Reading the tick count costs a system call: every 64th statement.
    if ((g_statement_ends & 63) != 0) return false;
    const uint32_t now = qxplat::GetTickCount();
    if (now - last_poll < 50) return false;
    last_poll = now;
    return true;
}

// Skips to the end of the line (what REM does); bound text is measured
// whole, since a late-bound record may hold zero bytes.
void skip_line() { g_run.pointer += VCRSTRLEN(g_run.pointer); }

// Steps over the quoted texts and references of crunched code to the next
// THEN of the statement; null when the statement has none.
const char* find_then(const char* p) {
    const char* end = statement_end(p);
    while (p < end) {
        if (*p == '"') {
            for (++p; p < end && *p != '"'; ++p) {
            }
            if (p < end) ++p;
            continue;
        }
        if (token_at(p) == TK_THEN) return p;
        p = next_element(p);
    }
    return nullptr;
}

// A line that begins with ELSE: skips nested block IFs up to its own END IF.
void skip_to_end_if() {
    RunState& r = g_run;
    PROGRAMLINE* remembered = r.line;
    int nesting = 0;
    for (;;) {
        const uint16_t code = NEXTSTATEMENT(0);
        if (code == 0) {
            r.line = remembered;
            RAISEERROR(qx::msg::kElseWithoutEndIf);
        }
        if (code == TK_ELSE) {
            TESTKEYWORD(TK_IF);
        } else if (code == TK_IF) {
            const char* then = find_then(r.pointer);
            if (!then) {
                r.pointer = statement_end(r.pointer);
                continue;
            }
            const char after = then[2];
            if (after == 0 || after == '\'') {
                ++nesting;
                r.pointer = then + 2;
            } else {
                skip_line();
            }
        } else if (code == 0x800 + TK_IF) {
            if (nesting == 0) {
                continue_here();
                return;
            }
            --nesting;
        }
    }
}

// A statement whose row names contexts in force: a message event refuses
// it (END only alone), executed DDE commands end at QUIT.
StatementHandler in_context(uint16_t code, uint8_t contexts) {
    if (contexts & (kInMessageEvent | kInSentMessageEvent)) {
        if (code == TK_END && !ATSTMTEND()) return statement_handler(code);  // END IF, END SELECT ...
        RAISEERROR(qx::msg::kCommandNotAllowedInUnqueuedMessageEvent);
    }
    return quit_executed_commands;
}

}  // namespace

uint8_t g_statement_contexts = 0;

const char* skip_label(const char* text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    size_t j = 0;
    while (s[j] && s[j] != kTokenLead && s[j] != ' ' && s[j] != kIndentCode) ++j;
    if (s[j] == ' ') return text + j + 1;
    if (s[j] == kIndentCode) return text + j + (s[j + 1] ? 2 : 1);
    if (s[j] == 0) return text + j;
    return text;
}

}  // namespace qx::interp

using namespace qx::interp;

uint16_t EXECUTESTATEMENT(void) { return run_statement(); }

namespace qx::interp {

bool run_other_statement() {
    RunState& r = g_run;
    const char* start = r.pointer;
    const auto* p = reinterpret_cast<const uint8_t*>(start);
    if (p[0] != kTokenLead) RAISEERROR(qx::msg::kInvalidStatementBeginning);
    uint16_t code = p[1];
    int size = 2;
    if (code == kTokenLead) {
        code = static_cast<uint16_t>(0x100 + p[2]);
        size = 3;
    }
    ++r.statement_counter;
    const uint16_t outer_code = g_statement_code;
    g_statement_code = code;
    if (code < kFirstStatement) {
        // ELSE: the head runs every other code below the statements.
        r.pointer += size;
        if (start == r.line_buffer) skip_to_end_if();
        else skip_line();
        g_statement_code = outer_code;
        return false;
    }
    if (code > kLastStatement) RAISEERROR(qx::msg::kInvalidStatement);
    r.pointer += size;
    if (code == TK_END) {
        // END SUB, END FUNCTION.
        const auto* q = reinterpret_cast<const uint8_t*>(r.pointer);
        if (q[0] == kTokenLead && q[1] == kTokenLead && q[2]) {
            r.pointer += 3;
            leave_procedure();
            g_statement_code = outer_code;
            return true;
        }
    }
    if (r.enabled_events & r.pending_events) DISPATCHEVENT(code);
    int form_size = 0;
    StatementHandler handler = statement_form(code, r.pointer, &form_size);
    if (handler) r.pointer += form_size;
    else if (const uint8_t contexts = statement_contexts(code) & g_statement_contexts) [[unlikely]]
        handler = in_context(code, contexts);
    else handler = statement_handler(code);
    handler();
    g_statement_code = outer_code;
    if (!r.leave) return false;
    r.leave = 0;
    return true;
}

void poll_break_key() {
    if (poll_due_at_sixteenth() && break_key_pressed()) RAISEERROR(qx::msg::kBreak);
}

uint16_t end_statement_other() {
    RunState& r = g_run;
    if (*r.pointer == '\'' || take_keyword(r.pointer, TK_ELSE)) {
        skip_line();
        return 0;
    }
    RAISEERROR(qx::msg::kInvalidStatementEnding);
}

}  // namespace qx::interp

uint16_t TESTKEYWORD(uint16_t token) {
    // Tokens above 255 are crunched in three bytes.
    if (token > 0xFF) return at_token(g_run.pointer, token) ? 1 : 0;
    return take_keyword(g_run.pointer, static_cast<uint8_t>(token)) ? 1 : 0;
}

void EXPECTKEYWORD(uint16_t token) {
    if (!TESTKEYWORD(token)) RAISEKEYWORDERROR(token, qx::msg::kRequiredInStatement);
}

uint16_t ATSTMTEND(void) { return at_statement_end(g_run.pointer) ? 1 : 0; }

uint16_t NEXTSTATEMENT(uint16_t crunch) {
    RunState& r = g_run;
    r.pointer = statement_end(r.pointer);
    if (*r.pointer == 0) {
        auto* next = r.line ? reinterpret_cast<PROGRAMLINE*>(r.line->link.next) : nullptr;
        if (!next) {
            r.pointer = "";
            return 0;
        }
        r.line = next;
        if (crunch) {
            const uint16_t err = bind_stored_line(next);
            if (err) {
                const char* text = QXGETERRORTEXT();
                RAISEERRORTEXT(text && text[0] ? text : nullptr, err);
            }
            r.pointer = r.line_buffer;
        } else {
            r.pointer = skip_label(next->text);
        }
    } else if (*r.pointer == ':') {
        ++r.pointer;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(r.pointer);
    if (p[0] != kTokenLead || p[1] == 0) return 0xFFFF;
    const uint8_t id = p[1];
    if (id == kRefField || id == kRefQualField || id == kRefVariable) return id;
    if (id == kRefLateBound) return 0xFFFF;
    if (id == kTokenLead) {
        r.pointer += 3;
        return static_cast<uint16_t>(0x100 + p[2]);
    }
    r.pointer += 2;
    if (id == TK_END && p[2] == kTokenLead && p[3]) {
        r.pointer += 2;
        return static_cast<uint16_t>(0x800 + p[3]);
    }
    return id;
}

void MISPLACEDKEYWORD(void) {
    g_run.pointer -= 2;
    RAISEKEYWORDERROR(g_statement_code, qx::msg::kMisplacedCommand);
}

void MISPLACEDKEYWORD2(void) {
    g_run.pointer -= 3;
    RAISEKEYWORDERROR(g_statement_code, qx::msg::kMisplacedCommand);
}

int16_t TESTCOMMA(void) {
    if (*g_run.pointer != ',') return 0;
    ++g_run.pointer;
    return -1;
}

void STMTCALL(void) {
    RunState& r = g_run;
    const auto c = static_cast<uint8_t>(*r.pointer);
    if ((NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER)) || c == '_') {
        if (call_procedure()) return;
    }
    if (ATSTMTEND()) {
        start_program("", "", 0, -1);
        return;
    }
    // The rest of the statement: up to a ':' outside double quotes or the line end.
    char copy[256];
    size_t n = 0;
    bool quoted = false;
    const char* p = r.pointer;
    while (*p && (quoted || *p != ':')) {
        if (*p == '"') quoted = !quoted;
        const char* next = quoted ? p + 1 : next_element(p);
        if (n + (next - p) > 255) RAISEERROR(qx::msg::kInvalidTextParameter);  // never run a command cut short
        while (p < next) copy[n++] = *p++;
    }
    copy[n] = 0;
    r.pointer = p;
    char crunched[kLineBufferSize];
    uint16_t length = 0;
    const uint16_t err = bind_line(copy, crunched, sizeof crunched, 0, &length);
    if (err) RAISEERROR(err);
    RUNDOSCOMMAND(crunched);
}

const char* RUNDOSCOMMAND(const char* text) {
    RunState& r = g_run;
    const char* saved = r.pointer;
    r.pointer = text;
    const uint16_t length = EVALSTRARG(255);
    char command[256];
    std::memcpy(command, g_text_buffer, length + 1u);
    uint16_t wait = 0;
    int16_t show = -1;
    if (length) {
        if (TESTCOMMA()) show = EVALNUMARG(4);
        if (TESTKEYWORD(TK_WAIT)) wait = 1;
    }
    const char* after = r.pointer;
    r.pointer = saved;
    char* blank = std::strchr(command, ' ');
    const char* parameters = "";
    if (blank) {
        *blank = 0;
        parameters = blank + 1;
    }
    start_program(command, parameters, wait, show);
    return after;
}
