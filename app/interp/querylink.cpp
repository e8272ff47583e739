// What the interpreter does for the query optimiser: function calls
// evaluated on the value stack with the texts kept for the caller, the
// evaluation of a call of the program's own function, and the pattern files
// of CONTAINS.
#include "interp/querylink.h"

#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/extfunc.h"
#include "interp/channels.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/msgnum.h"
#include "qx/fe_expr.h"
#include "qx/util_buffile.h"
#include "qx/util_heap.h"

using namespace qx::interp;

namespace {

constexpr uint16_t kPatternLine = kMaxText + 1;

// A fresh entry of the value stack for an evaluation the optimiser asks for
// while no statement evaluates (the stack then starts at its top), marked
// nested so that the text arena is not rewound under the caller.
struct Entry {
    DMLVALUE* saved_sp = g_eval.sp;
    uint16_t error = 0;
    DMLVALUE* slot = nullptr;

    Entry() {
        if (g_eval_nesting == 0) {
            g_eval.sp = g_eval.top;
        } else if (g_eval.sp == g_eval.slots) {
            error = qx::msg::kFormulaTooComplex;
            return;
        } else {
            --g_eval.sp;
        }
        slot = g_eval.sp;
        ++g_eval_nesting;
    }
    // Back to the caller's state after a normal return (an error raised on
    // the way resets the evaluator at its trap).
    uint16_t done(uint16_t e, DMLVALUE* out) {
        if (!slot) return error;
        --g_eval_nesting;
        g_eval.sp = saved_sp;
        if (!e) {
            *out = *slot;
            out->type &= uint16_t(~DML_TRANSIENT);
        }
        return e;
    }
};

// The optimiser copies a text answer before its next call; the arena
// behind the answer is given back at once.
std::string g_answer;

uint16_t keep_answer(uint16_t e, DMLVALUE* out, const TextArenaMark& mark) {
    if (!e && out->type == DML_TEXT) {
        g_answer.assign(out->v.str.text ? out->v.str.text : "", out->v.str.len);
        out->v.str.text = g_answer.data();
    }
    rewind_text_arena_to(mark);
    return e;
}

}  // namespace

extern "C" {

uint16_t EVALFUNCTIONCALL(EVALCONTEXT* stack, const char* call, DMLVALUE* out) {
    Entry entry;
    if (entry.error) return entry.error;
    DMLVALUE* slot = entry.slot;
    const char* p = call;
    // Functions are evaluated as in a running statement.
    const uint16_t flags = g_run.run_flags;
    g_run.run_flags |= RF_RUNNING;
    const uint16_t e = EVALFUNCTION(stack, &p, &slot);
    g_run.run_flags = flags;
    return entry.done(e, out);
}

uint16_t EVALFNCALL(const char* call, DMLVALUE* out) {
    Entry entry;
    if (entry.error) return entry.error;
    const char* p = call;
    if (!at_token(p, TK_FN)) return entry.done(17, out);
    return entry.done(EXTFUNCTION(&p, entry.slot), out);
}

int16_t MATCHPATTERNFILE(const char* text, uint16_t length) {
    const DMLVALUE* top = g_eval.sp;
    if (!top || top->type != DML_TEXT) RAISEERROR(qx::msg::kInvalidTextParameter);
    const std::string name(top->v.str.text, top->v.str.len);
    int16_t result = 0;
    if (uint16_t e = qx::interp::match_pattern_file(name.c_str(), text, length, &result)) RAISEERRORTEXT(name.c_str(), e);
    return result;
}

}  // extern "C"

namespace qx::interp {

// The file is opened as the input channel and each of its lines matched
// against the pattern as LIKE matches, the line in the place of LIKE's left
// operand; the first line that matches answers -1. The input channel is
// closed afterwards, matched or not (a file the program had open for INPUT
// included).
uint16_t match_pattern_file(const char* name, const char* pattern, uint16_t length, int16_t* result) {
    *result = 0;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        OPENINPUTFILE(name);
        std::string line(kPatternLine, '\0');
        for (;;) {
            uint16_t read = 0;
            if (BUFREADLINE(g_channels.in, line.data(), kPatternLine, &read))
                RAISEERRORTEXT(name, qx::msg::kFileContainsNonTextCharacters);
            if (!read) break;
            const size_t n = std::strlen(line.c_str());
            if (FILEMATCH(uint16_t(n), line.c_str(), length, pattern)) {
                *result = -1;
                break;
            }
        }
    });
    const uint16_t closed = catch_errors(TRAP_CALLBACK, [] { RESETINPUTCHANNEL(); });
    return e ? e : closed;
}

uint16_t query_function_call(const char* call, DMLVALUE* out) {
    const TextArenaMark mark = text_arena_mark();
    return keep_answer(EVALFUNCTIONCALL(&g_eval, call, out), out, mark);
}

uint16_t query_fn_call(const char* call, DMLVALUE* out) {
    const TextArenaMark mark = text_arena_mark();
    return keep_answer(EVALFNCALL(call, out), out, mark);
}

const char* query_format_number(double value, const NUMFORMAT* picture) {
    NUMFORMAT* saved = g_numformat;
    NUMFORMAT current = *picture;
    g_numformat = &current;
    const char* text = FORMATDOUBLE(value);
    g_numformat = saved;
    return text;
}

uint16_t query_evaluate(const char* code, const char** end, DMLVALUE* out) {
    const TextArenaMark mark = text_arena_mark();
    Entry entry;
    if (entry.error) return entry.error;
    DMLVALUE* slot = entry.slot;
    const char* p = code;
    const uint16_t e = EVALUATE(&g_eval, &p, &slot);
    *end = p;
    return keep_answer(entry.done(e, out), out, mark);
}

int16_t query_match_pattern_file(const char* name, const char* pattern, uint16_t length, uint16_t* error) {
    int16_t result = 0;
    *error = match_pattern_file(name, pattern, length, &result);
    return result;
}

}  // namespace qx::interp
