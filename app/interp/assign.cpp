// The assignment statements: LET and the implicit assignment, with the
// conditional chain  target = c1 ? v1 : c2 ? v2 : v3.
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/variables.h"
#include "objects/objects.h"
#include "qx/errortext.h"

using namespace qx::interp;

namespace {

// The target of an assignment. A variable target is held while the
// right-hand side is evaluated: a procedure it calls may remove it.
struct Target {
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    HeldVariable held{};
};

void store_into(const Target& t, const DMLVALUE& value) {
    store_target_value(t.field, held_variable(t.held), t.element, value);
}

// The right-hand side after '=': every expression of the chain is
// evaluated; the value of the first true condition is stored, else the last.
void assign_rest(const Target& t) {
    RunState& r = g_run;
    bool stored = false;
    for (;;) {
        if (!TESTKEYWORD(TK_QUERYMARK)) {
            if (!stored) store_into(t, *g_eval.sp);
            return;
        }
        const bool condition = VALUECLASS() == 1;
        r.pointer = EVALEXPR(r.pointer);
        if (condition && !stored) {
            store_into(t, *g_eval.sp);
            stored = true;
        }
        if (*r.pointer != ':') RAISEERROR(qx::msg::kInvalidParameter);
        ++r.pointer;
        r.pointer = EVALEXPR(r.pointer);
    }
}

void assign_chain(const Target& t) {
    g_run.pointer = EVALEXPR(g_run.pointer);
    assign_rest(t);
}

bool is_object(const VARRECORD* v) { return v && (v->value.type & (DML_OBJECT | DML_OBJECT2)); }

void raise_held(uint16_t err) {
    const char* text = QXGETERRORTEXT();
    RAISEERRORTEXT(text && text[0] ? text : nullptr, err);
}

// An object member assignment (the statement begins with a 0xC6 record).
void member_assignment() {
    if (uint16_t err = qx::objects::member_assignment()) raise_held(err);
}

Target read_target() {
    Target t;
    const char* at = g_run.pointer;
    PARSEVARREF(&t.field, &t.variable, &t.element);
    if (t.variable) t.held = hold_variable(t.variable, at);
    return t;
}



}  // namespace

void STMTLET(void) {
    RunState& r = g_run;
    if (static_cast<uint8_t>(*r.pointer) != kTokenLead) RAISEERROR(qx::msg::kInvalidStatementBeginning);
    if (token_at(r.pointer) == kRefLateBound) {
        member_assignment();
        return;
    }
    const Target t = read_target();
    EXPECTKEYWORD(TK_EQ);
    if (is_object(t.variable) && !t.element) {
        if (uint16_t err = qx::objects::let_default(t.variable)) RAISEERRORTEXT(t.variable->name, err);
        return;
    }
    assign_chain(t);
}

namespace {

// IMPLICITLET's common case for the variable v named at p (the pointer):
// a variable that is not an object, or its element, '=', one expression
// and no condition chain, stored straight into it; false (nothing done)
// for anything else.
inline bool plain_assignment(RunState& r, VARRECORD* v, const uint8_t* p) {
    const auto* q = p + kRefSize;
    if (v && !is_object(v) && ((q[0] == kTokenLead && q[1] == TK_EQ) || q[0] == '(')) {
        const HeldVariable held = hold_variable(v, reinterpret_cast<const char*>(p));
        uint32_t element = 0;
        const char* at = reinterpret_cast<const char*>(q);
        if (q[0] == '(') {
            r.pointer = at;
            element = EVALSUBSCRIPTS(&r.pointer, v, SUBS_REFERENCE);
            if (!take_keyword(r.pointer, TK_EQ)) RAISEKEYWORDERROR(TK_EQ, qx::msg::kRequiredInStatement);  // EXPECTKEYWORD
            at = r.pointer;
        } else {
            at += 2;
            r.pointer = at;
        }
        r.pointer = EVALEXPR(at);
        if (token_at(r.pointer) == TK_QUERYMARK) {
            assign_rest(Target{nullptr, v, element, held});
            return true;
        }
        STOREVAR(held_variable(held), g_eval.sp, element);
        return true;
    }
    return false;
}

}  // namespace

void IMPLICITLET(void) {
    // The common case first; anything else goes the general way below,
    // from the start.
    RunState& r = g_run;
    const auto* p = reinterpret_cast<const uint8_t*>(r.pointer);
    if (p[0] == kTokenLead && p[1] == kRefVariable && g_fast_paths && plain_assignment(r, variable_at(r.pointer), p))
        return;
    if (token_at(g_run.pointer) == kRefLateBound) {
        member_assignment();
        return;
    }
    const Target t = read_target();
    if (is_object(t.variable) && !t.element) {
        if (uint16_t err = qx::objects::default_statement(t.variable)) raise_held(err);
        return;
    }
    EXPECTKEYWORD(TK_EQ);
    assign_chain(t);
}

