// The expression type checker: walks one expression of bound text, checks
// that operands, operators and function arguments fit together, gives the
// kind of its result and, on request, builds its expression tree for the
// file engine's compiler.
#include <cstring>
#include <vector>

#include "qr_internal.h"
#include "qx/catalogue.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/fe_expr.h"
#include "qxplat/error.h"

namespace qx::query {
namespace {

// Operands whose kinds wait for an operator, and tree nodes that wait for
// their parent.
constexpr size_t kMaxPending = 64;
// Nested expressions (parentheses, arguments) at most.
constexpr int kMaxNesting = 256;

// Kind words carry their kind bits under this mask; a value with every bit set stands for a kind
// not known while checking, and fits() accepts it against any word.
constexpr uint16_t kAny = DMLK_ANY;
// Result of AND and OR: apply() ORs this into the left kind, so an AND of two integers stays
// integer and gains the truth bit.
constexpr uint16_t kTruth = DMLK_TRUTH;
constexpr uint16_t kTruthValue = DMLK_TRUTH | DMLK_INTEGER;

// The one host procedure of the library.
struct Hook {
    // Installed by EXPRSETCALLBACK and reset by EXPRCLRCALLBACK; one global value shared by every
    // check, so a check sees whatever hook is set when it runs.
    EXPRCHECKPROC proc = nullptr;
    // Bit mask tested against EXCB_FIELD, EXCB_VARIABLE or EXCB_AGGREGATE in hook(); only kinds
    // with a set bit reach proc.
    uint16_t flags = 0;
    void* data = nullptr;
} g_hook;

// Keyword tokens that stand alone as a value of a fixed kind, with no arguments.
struct KeywordConstant {
    uint16_t id;
    uint16_t kind;
    bool not_before_paren;  // a function when '(' follows
};
// When an entry's flag is set and '(' follows, token() skips it and the token goes on to the
// function lookup: ROW alone is an integer, ROW( is a call.
constexpr KeywordConstant kKeywordConstants[] = {
    {TK_ERRNO, DMLK_INTEGER, false},   {TK_ERROR, DMLK_INTEGER, false},  {TK_PG, DMLK_INTEGER, false},
    {TK_SHARE, DMLK_INTEGER, false},   {TK_PAGE, DMLK_INTEGER, false},   {TK_ROW, DMLK_INTEGER, true},
    {TK_PI, DMLK_REAL, false},         {TK_TODAY, DMLK_DATE, false},     {TK_NOW, DMLK_OTHERLONG, false},
    {TK_DIRECTORY, DMLK_TEXT, false},  {TK_FILE, DMLK_TEXT, false},      {TK_FORM, DMLK_TEXT, false},
    {TK_GROUP, DMLK_TEXT, false},      {TK_INDEX, DMLK_TEXT, false},     {TK_WHERE, DMLK_TEXT, false},
    {TK_USERNAME, DMLK_TEXT, false},   {TK_PRINTER, DMLK_TEXT, true},    {TK_ORDER, DMLK_LONG, false},
    {TK_POSITION, DMLK_LONG, false},   {TK_DROW, DMLK_LONG, false},
};

// Aggregates take one whole expression, with or without parentheses, and always give a real.
constexpr uint16_t kAggregates[] = {TK_COUNT, TK_MEAN, TK_SUM, TK_MAX, TK_MIN, TK_VAR, TK_SD, TK_AVG};

bool is_aggregate(uint16_t id) {
    for (uint16_t a : kAggregates)
        if (a == id) return true;
    return false;
}

// Higher binds tighter; expression() reduces while the pending operator's level is greater or
// equal, so operators of one level group left to right, 2^3^2 as (2^3)^2, and AND and OR, both at
// 0, have no priority over each other.
int precedence(uint16_t op) {
    switch (op) {
    case TK_POWER: return 6;
    case TK_TIMES: case TK_DIVIDE: return 5;
    case TK_MOD: return 4;
    case TK_PLUS: case TK_MINUS: return 3;
    case TK_GE: case TK_GT: case TK_LE: case TK_LT: return 2;
    case TK_NE: case TK_EQ: case TK_LIKE: case TK_CONTAINS: return 1;
    default: return 0;  // AND, OR and the nameless 17
    }
}

// Whether an operator may pair with '*' as an outer join.
bool may_pair(uint16_t op) {
    // A pair needs exactly one '*' (checked in expression()), so '= *' or '* =' marks an outer
    // join, while '* *' never pairs.
    return op == TK_TIMES || (op >= TK_NE && op <= TK_LT) || op == TK_LIKE;
}

bool is_comparison(uint16_t op) { return (op >= TK_NE && op <= TK_LT) || op == TK_CONTAINS; }

// The operator token at p (a short token 1 to 17), or 0.
uint16_t operator_at(const uint8_t* p) {
    // Operators are two-byte short tokens; any other byte sequence, such as ')' or ',', ends the
    // operator loop and is left for the caller to check.
    return p[0] == kTokenLead && p[1] >= TK_PLUS && p[1] <= TK_RESERVED_17 ? p[1] : 0;
}

// Only the kind bits are compared: either side having all of them accepts, otherwise one shared
// bit is enough.
bool fits(uint16_t kind, uint16_t word) {
    const uint16_t have = kind & kAny, allowed = word & kAny;
    return have == kAny || allowed == kAny || (have & allowed) != 0;
}

// The message follows what the word allowed: any numeric bit, text only, or anything else.
uint16_t mismatch(uint16_t word) {
    const uint16_t allowed = word & kAny;
    if (allowed & DMLK_NUMBER) return msg::kInvalidNumeric;
    if (allowed == DMLK_TEXT) return msg::kFunctionNumber;
    return msg::kBadArgument;
}

// Recursive-descent checker over token text with two parallel stacks: every operand pushes one
// kind, and, when a tree is built, one node; each operator or call pops its operands and pushes
// one result, so a finished expression leaves exactly one of each. Errors throw through fail() and
// unwind to EXPRCHECK.
class Checker {
public:
    Checker(const uint8_t* text, SUBHEAP heap, bool tree) : p_(text), heap_(heap), tree_(tree) {}

    // On success it rests on the first byte after the expression.
    const uint8_t* p_;
    // Stays null when the throw does not come from fail(); EXPRCHECK then reports p_ instead.
    const uint8_t* fail_at_ = nullptr;
    // Set as soon as a pair is seen, so EXPRCHECK reports it even when checking later fails.
    bool outer_join_ = false;
    std::vector<uint16_t> kinds_;
    std::vector<EXPRNODE*> nodes_;

    // Shunting-yard loop. For a*b+c, '+' (3) finds '*' (5) pending and applies it first; for
    // a+b*c, '*' is stacked over '+', and the final loop applies '*' and then '+'.
    void expression() {
        if (++nesting_ > kMaxNesting) fail(msg::kTooComplex, p_);
        struct Pending {
            uint16_t op;
            int precedence;
            const uint8_t* at;
        };
        std::vector<Pending> ops;
        operand();
        while (uint16_t op = operator_at(p_)) {
            const uint8_t* at = p_;
            p_ += 2;
            if (const uint16_t next = operator_at(p_);
                next && may_pair(op) && may_pair(next) && ((op == TK_TIMES) != (next == TK_TIMES))) {
                op = op == TK_TIMES ? next : op;  // an outer-join pair counts as its comparison
                p_ += 2;
                outer_join_ = true;
            }
            // A pair counts at its comparison's level, since op was replaced above.
            const int prec = precedence(op);
            while (!ops.empty() && ops.back().precedence >= prec) {
                apply(ops.back().op, ops.back().at);
                ops.pop_back();
            }
            ops.push_back({op, prec, at});
            operand();
        }
        while (!ops.empty()) {
            apply(ops.back().op, ops.back().at);
            ops.pop_back();
        }
        --nesting_;
    }

private:
    SUBHEAP heap_;
    bool tree_;
    int nesting_ = 0;

    // fail_at_ is set before the throw, because the throw leaves this object at once.
    [[noreturn]] void fail(uint16_t error, const uint8_t* at) {
        fail_at_ = at;
        qxplat::Throw(error);
    }

    void push_kind(uint16_t kind, const uint8_t* at) {
        // More than 64 operands waiting, e.g. a long chain of rising precedence, fails as too
        // complex.
        if (kinds_.size() >= kMaxPending) fail(msg::kTooComplex, at);
        kinds_.push_back(kind);
    }
    // No empty check; every caller pops only what an operand or call has pushed.
    uint16_t pop_kind() {
        const uint16_t k = kinds_.back();
        kinds_.pop_back();
        return k;
    }

    // Nodes come from the caller's subheap, zeroed so next, first child and count start empty;
    // nothing here frees them.
    EXPRNODE* new_node(uint16_t kind, const uint8_t* at) {
        void* block = nullptr;
        if (SUBHEAPALLOC(heap_, sizeof(EXPRNODE), &block) || !block) fail(msg::kNoMemory, at);
        auto* n = static_cast<EXPRNODE*>(block);
        std::memset(n, 0, sizeof *n);
        n->kind = kind;
        return n;
    }
    void push_node(EXPRNODE* n, const uint8_t* at) {
        if (nodes_.size() >= kMaxPending) fail(msg::kTooComplex, at);
        nodes_.push_back(n);
    }
    // Makes the nodes from base on the children of n, which takes their place.
    void adopt(EXPRNODE* n, size_t base, const uint8_t* at) {
        EXPRNODE* prev = nullptr;
        for (size_t k = base; k < nodes_.size(); ++k) {
            // Cleared first so the last child ends the sibling list.
            nodes_[k]->next = nullptr;
            if (prev) prev->next = nodes_[k];
            else n->u.op.first = nodes_[k];
            prev = nodes_[k];
        }
        n->u.op.count = static_cast<uint16_t>(nodes_.size() - base);
        nodes_.resize(base);
        push_node(n, at);
    }
    void leaf(EXPRNODE* n, const uint8_t* at) {
        if (tree_) push_node(n, at);
    }

    // proc receives the text at the element and the stored data; a nonzero result becomes the
    // error at that position.
    void hook(uint16_t kind, const uint8_t* at) {
        if (g_hook.proc && (g_hook.flags & kind))
            if (const uint16_t e = g_hook.proc(reinterpret_cast<const char*>(at), g_hook.data)) fail(e, at);
    }

    // Unary '+' is dropped; '-' and NOT are saved and applied innermost first once the primary is
    // done, so '- NOT x' builds -(NOT x). They leave the operand's kind unchanged.
    void operand() {
        struct Prefix {
            uint16_t op;
            const uint8_t* at;
        };
        std::vector<Prefix> prefixes;
        for (;;) {
            const uint16_t op = operator_at(p_);
            if (op == TK_PLUS) {
                p_ += 2;
            } else if (op == TK_MINUS || (p_[0] == kTokenLead && p_[1] == TK_NOT)) {
                // op is 0 when only the NOT test matched, so TK_NOT is stored.
                prefixes.push_back({op ? op : uint16_t(TK_NOT), p_});
                p_ += 2;
            } else {
                break;
            }
        }
        primary();
        for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
            // Any prefix on a text operand fails, checked on the operand's kind on top of the
            // stack.
            if ((kinds_.back() & kAny) == DMLK_TEXT) fail(msg::kTextOperator, it->at);
            if (tree_) {
                EXPRNODE* n = new_node(EXPR_OPERATOR, it->at);
                n->u.op.token = it->op;
                // The operand's node becomes the prefix node's only child.
                adopt(n, nodes_.size() - 1, it->at);
            }
        }
    }

    void primary() {
        const uint8_t* at = p_;
        const uint8_t c = *p_;
        // A parenthesised expression adds no node of its own; its kind and node stay on the
        // stacks.
        if (c == '(') {
            ++p_;
            expression();
            if (*p_ != ')') fail(msg::kCloseParen, p_);
            ++p_;
            return;
        }
        if (c == '"') {
            DMLOPERAND v{};
            auto* cur = reinterpret_cast<const char*>(p_);
            DMLSTROPERAND(&cur, &v);
            p_ = reinterpret_cast<const uint8_t*>(cur);
            constant(v, at);
            return;
        }
        if (c == kTokenLead) {
            token(at);
            return;
        }
        DMLOPERAND v{};
        auto* cur = reinterpret_cast<const char*>(p_);
        // A number that does not parse fails at its start with DMLNUMOPERAND's error.
        if (const uint16_t e = DMLNUMOPERAND(&cur, &v)) fail(e, at);
        p_ = reinterpret_cast<const uint8_t*>(cur);
        constant(v, at);
    }

    void constant(DMLOPERAND v, const uint8_t* at) {
        push_kind(v.type == DML_TEXT ? uint16_t(DMLK_TEXT) : uint16_t(v.type & kAny), at);
        if (!tree_) return;
        // An empty string is not copied and keeps the pointer DMLSTROPERAND gave.
        if (v.type == DML_TEXT && v.v.str.len) {  // the tree keeps its own copy
            void* copy = nullptr;
            if (SUBHEAPALLOC(heap_, v.v.str.len, &copy) || !copy) fail(msg::kNoMemory, at);
            std::memcpy(copy, v.v.str.text, v.v.str.len);
            v.v.str.text = static_cast<char*>(copy);
        }
        EXPRNODE* n = new_node(EXPR_CONSTANT, at);
        n->u.value = v;
        leaf(n, at);
    }

    void token(const uint8_t* at) {
        const uint8_t kind = p_[1];
        if (kind == kRefField || kind == kRefQualField) {
            // The reference bytes follow the lead and kind bytes; an unknown field fails at once.
            FIELDREC* f = field_of(p_ + 2);
            if (!f) fail(msg::kFieldNotFound, at);
            hook(EXCB_FIELD, at);
            p_ += kRefSize;
            // A field followed by '(' is element access, whose subscripts are checked as a call
            // against the TK_FIELDREF signature.
            if (*p_ == '(') {
                EXPRNODE* n = tree_ ? new_node(EXPR_FIELD_ELEMENT, at) : nullptr;
                if (n) {
                    n->u.op.field = f;
                    n->u.op.token = TK_FIELDREF;
                }
                call(DMLFUNCTIONINFO(TK_FIELDREF, nullptr), n, at);
                return;
            }
            const uint16_t k = f->attr & kAny;
            // A field with no kind bits in its attributes counts as any kind.
            push_kind(k ? k : kAny, at);
            if (tree_) {
                EXPRNODE* n = new_node(EXPR_FIELD, at);
                n->u.field = f;
                leaf(n, at);
            }
            return;
        }
        if (kind == kRefVariable) {
            VARRECORD* v = variable_of(p_ + 2);
            hook(EXCB_VARIABLE, at);
            uint16_t k = kAny;
            // An unknown variable is still accepted, as any kind.
            if (v) {
                if (v->value.type & (DML_OBJECT | DML_OBJECT2)) {
                    // Object variables fail only when a tree is built; a plain check counts them
                    // as any kind.
                    if (tree_) fail(msg::kInvalidObject, at);
                } else if (v->value.type & kAny) {
                    k = v->value.type & kAny;
                }
            }
            p_ += kRefSize;
            if (*p_ == '(') {
                EXPRNODE* n = tree_ ? new_node(EXPR_VARIABLE_INDEXED, at) : nullptr;
                if (n) {
                    n->u.op.variable = v;
                    n->u.op.token = TK_UNWRITABLE_255;
                }
                call(DMLFUNCTIONINFO(TK_UNWRITABLE_255, nullptr), n, at);
                return;
            }
            push_kind(k, at);
            if (tree_) {
                EXPRNODE* n = new_node(EXPR_VARIABLE, at);
                n->u.variable = v;
                leaf(n, at);
            }
            return;
        }
        if (kind == kRefLateBound) {
            // Late-bound references pass only a plain check, as any kind.
            if (tree_) fail(msg::kInvalidObject, at);
            p_ += element_size(p_);
            push_kind(kAny, at);
            return;
        }
        const uint16_t id = token_at(p_);
        // A token with no id, or an object type reference, cannot start an operand.
        if (!id || kind == kRefObjectType) fail(msg::kMisplacedCommand, at);
        const uint8_t* after = p_ + element_size(p_);
        for (const KeywordConstant& kc : kKeywordConstants) {
            if (kc.id != id || (kc.not_before_paren && *after == '(')) continue;
            p_ = after;
            push_kind(kc.kind, at);
            if (tree_) {
                EXPRNODE* n = new_node(EXPR_KEYWORD, at);
                n->u.op.token = id;
                leaf(n, at);
            }
            return;
        }
        if (is_aggregate(id)) {
            aggregate(id, after, at);
            return;
        }
        // Ids from 256 up are not looked up as functions.
        if (id >= 256) fail(msg::kMisplacedCommand, at);
        const DMLFNSIGNATURE* sig = DMLFUNCTIONINFO(id, reinterpret_cast<const char*>(after));
        if (!sig) fail(msg::kMisplacedCommand, at);
        p_ = after;
        // DMLGETFNNAME's returned pointer becomes the cursor, so call() then finds the argument
        // list.
        if (id == TK_FN) p_ = reinterpret_cast<const uint8_t*>(DMLGETFNNAME(reinterpret_cast<const char*>(p_), nullptr));
        EXPRNODE* n = tree_ ? new_node(EXPR_FUNCTION, at) : nullptr;
        // The node takes the signature's id, which may differ from the token read.
        if (n) n->u.op.token = sig->id;
        call(sig, n, at);
    }

    void aggregate(uint16_t id, const uint8_t* after, const uint8_t* at) {
        hook(EXCB_AGGREGATE, at);
        p_ = after;
        const bool paren = *p_ == '(';
        if (paren) ++p_;
        // An optional ALL, read as a two-byte token, is skipped.
        if (token_at(p_) == TK_ALL) p_ += 2;
        const size_t base = nodes_.size();
        expression();
        if (paren) {
            if (*p_ != ')') fail(msg::kCloseParen, p_);
            ++p_;
        }
        // The argument's kind is dropped; an aggregate is always real.
        pop_kind();
        push_kind(DMLK_REAL, at);
        if (tree_) {
            EXPRNODE* n = new_node(EXPR_FUNCTION, at);
            n->u.op.token = id;
            adopt(n, base, at);
        }
    }

    // The parenthesised arguments of a call, checked against a signature;
    // node (when a tree is built) takes them as its children.
    void call(const DMLFNSIGNATURE* sig, EXPRNODE* node, const uint8_t* at) {
        if (!sig) fail(msg::kMisplacedCommand, at);
        if (*p_ != '(') fail(msg::kOpenParen, p_);
        ++p_;
        const size_t base = nodes_.size();
        const uint16_t count = sig->count;
        auto word = [&](size_t k) { return sig->args[k]; };
        size_t w = 0;
        // '()' is empty only if the signature has no words or its first is optional; otherwise the
        // expression at ')' fails.
        bool empty = *p_ == ')' && (count == 0 || (word(0) & DMLK_OPTIONAL));
        while (!empty) {
            // An argument past the last word fails as a missing ')'.
            if (w >= count) fail(msg::kCloseParen, p_);
            const uint8_t* arg = p_;
            expression();
            const uint16_t k = pop_kind();
            while (!fits(k, word(w))) {
                if ((word(w) & DMLK_SKIPPABLE) && w + 1 < count) ++w;
                else fail(mismatch(word(w)), arg);
            }
            // A repeating word takes every further argument.
            if (!(word(w) & DMLK_REPEAT)) ++w;
            if (*p_ != ',') break;
            ++p_;
        }
        // A required word left unmatched fails as a missing comma.
        if (w < count && !(word(w) & (DMLK_OPTIONAL | DMLK_REPEAT))) fail(msg::kCommaMissing, p_);
        if (*p_ != ')') fail(msg::kCloseParen, p_);
        ++p_;
        push_kind(sig->result, at);
        if (node) adopt(node, base, at);
    }

    // The right kind is on top. An unknown side takes the other's kind; text against a date or
    // time compares as long. Mixed numbers: integer takes the other's kind, and long, date or time
    // meeting real or integer becomes real, so LONG+INTEGER gives REAL while DATE+LONG stays DATE.
    void apply(uint16_t op, const uint8_t* at) {
        const uint16_t right = pop_kind(), left = pop_kind();
        uint16_t l = left & kAny, r = right & kAny;
        if (l == kAny) l = r;
        if (r == kAny) r = l;
        if ((l == DMLK_TEXT) != (r == DMLK_TEXT) && l != kAny) {
            const uint16_t other = l == DMLK_TEXT ? r : l;
            if (other != DMLK_DATE && other != DMLK_OTHERLONG) fail(msg::kTypesDontMatch, at);
            l = r = DMLK_LONG;  // text against a date or time
        }
        if (l != r && l != DMLK_TEXT && l != kAny) {
            if (l == DMLK_INTEGER) l = r;
            else if ((l == DMLK_LONG || l == DMLK_DATE || l == DMLK_OTHERLONG) && (r == DMLK_REAL || r == DMLK_INTEGER))
                l = DMLK_REAL;
        }
        uint16_t result = l;
        if (op == TK_AND || op == TK_OR) {
            if (l == DMLK_TEXT) fail(msg::kTextOperator, at);
            result = l | kTruth;
        } else if (op == TK_LIKE) {
            if ((l != DMLK_TEXT && l != kAny) || (r != DMLK_TEXT && r != kAny)) fail(msg::kTypesDontMatch, at);
            result = kTruthValue;
        } else if (is_comparison(op)) {
            result = kTruthValue;
        } else if (op != TK_PLUS && l == DMLK_TEXT) {
            fail(msg::kTextOperator, at);
        }
        push_kind(result, at);
        if (tree_) {
            EXPRNODE* n = new_node(EXPR_OPERATOR, at);
            n->u.op.token = op;
            // The two operand nodes on top become the operator's children, left first.
            adopt(n, nodes_.size() - 2, at);
        }
    }
};

}  // namespace
}  // namespace qx::query

using namespace qx::query;

// A tree is built only when tree is non-null. On error *cursor moves to the failure point; on
// success it moves past the expression and *kind and *tree get the single entries left on the
// stacks.
QX_EXPORT uint16_t EXPRCHECK(const char** cursor, uint8_t* marks, SUBHEAP heap, EXPRNODE** tree,
                             uint16_t* kind) {
    if (!cursor || !*cursor) return msg::kIncomplete;
    Checker checker(reinterpret_cast<const uint8_t*>(*cursor), heap, tree != nullptr);
    // Catch gives the thrown error, or 0 when expression() returns normally.
    const uint16_t error = qxplat::Catch([&] { checker.expression(); });
    // The outer-join mark is added even when checking failed.
    if (marks && checker.outer_join_) *marks |= EXM_OUTER_JOIN;
    if (error) {
        *cursor = reinterpret_cast<const char*>(checker.fail_at_ ? checker.fail_at_ : checker.p_);
        return error;
    }
    *cursor = reinterpret_cast<const char*>(checker.p_);
    if (kind) *kind = checker.kinds_.back();
    if (tree) *tree = checker.nodes_.back();
    return 0;
}

// Replaces the one global hook used by every later check; always returns 0.
QX_EXPORT uint16_t EXPRSETCALLBACK(EXPRCHECKPROC proc, uint16_t flags, void* data) {
    g_hook = Hook{proc, flags, data};
    return 0;
}

// With no proc, hook() does nothing.
QX_EXPORT uint16_t EXPRCLRCALLBACK(void) {
    g_hook = Hook{};
    return 0;
}
