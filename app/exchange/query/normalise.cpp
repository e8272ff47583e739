// The normaliser: a fixed series of passes that rewrite a bound condition
// into the optimiser's prefix text (optimiser.h). Each pass reads one half
// of the term buffer and writes the other; the halves change places after
// every pass, so the text in force is always in *current.
//
//  1  lexical: literals, "()", PI/TODAY/NOW/USERNAME, refused keywords (291)
//  2  two-token operators (outer joins) of the operands beside them
//  3  prefix NOT, unary -, unary +, one pass each
//  4  binary operators, one pass per level, tightest first, to the left
//  5  grouping parentheses removed
//  6  NOT moved inwards (De Morgan, NOT NOT), until nothing changes
//  7  unary + dropped          8  - - dropped
//  9  NOT over a comparison becomes the complement comparison
//  10 function and reference tokens become their codes
//  11 FN functions by name      12 AND and OR chains balanced
//  13 final check
// No pass allocates memory; every recursive reader checks the stack first.
#include <cstring>
#include <utility>

#include "exchange/query/optinternal.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"
#include "qx/tokens.h"

namespace qx::exchange::qopt {

uint32_t reference_id(const uint8_t* p) { return qx::ref_get(p + 2); }

namespace {

// A reference slot stops at a zero byte (ids hold none): never read past the end.
size_t reference_size(const uint8_t* p) {
    for (size_t i = 2; i < kRefBytes; ++i)
        if (!p[i]) return i;
    return kRefBytes;
}

// A literal runs to its closing pair, or to the end when it has none.
size_t literal_size(const uint8_t* p, uint8_t end) {
    const uint8_t* q = p + 2;
    while (*q && !(q[0] == kEsc && q[1] == end)) ++q;
    return size_t(q - p) + (*q ? 2 : 0);
}

// A late-bound record counts its own length byte (it may hold zero bytes).
size_t late_bound_size(const uint8_t* p) {
    if (!p[2]) return 2;
    return p[2] < 7 ? 7 : p[2];
}

}  // namespace

size_t element_size(const uint8_t* p) {
    if (!p[0]) return 0;
    if (p[0] == kEsc) {
        switch (p[1]) {
            case 0: return 1;
            case kNumber: return literal_size(p, kNumberEnd);
            case kText: return literal_size(p, kTextEnd);
            case kVarRef:
            case kQualFieldRef:
            case kFieldRef: return reference_size(p);
            default: return 2;
        }
    }
    if (p[0] != kToken) return 1;
    switch (p[1]) {
        case 0: return 1;
        case kToken: return p[2] ? 3 : 2;
        case kRefField:
        case kRefQualField:
        case kRefVariable:
        case kRefObjectType: return reference_size(p);
        case kRefLateBound: return late_bound_size(p);
        default: return 2;
    }
}

}  // namespace qx::exchange::qopt

using namespace qx::exchange::qopt;
using qx::kRefField;
using qx::kRefLateBound;
using qx::kRefObjectType;
using qx::kRefQualField;
using qx::kRefVariable;

namespace {

constexpr uint16_t kOutOfRoom = 88;

// ---------------------------------------------------------------------------
// Tables.

// Binary operator tokens: their level (1 binds tightest) and code.
struct Binary {
    uint8_t level;
    uint8_t code;
};
Binary binary_of(uint16_t token) {
    switch (token) {
        case TK_POWER: return {1, QOP_POWER};
        case TK_TIMES: return {2, QOP_TIMES};
        case TK_DIVIDE: return {2, QOP_DIVIDE};
        case TK_MOD: return {3, QOP_MOD};
        case TK_MINUS: return {4, QOP_MINUS};
        case TK_PLUS: return {4, QOP_PLUS};
        case TK_GT: return {5, QOP_GT};
        case TK_GE: return {5, QOP_GE};
        case TK_LT: return {5, QOP_LT};
        case TK_LE: return {5, QOP_LE};
        case TK_EQ: return {6, QOP_EQ};
        case TK_NE: return {6, QOP_NE};
        case TK_LIKE: return {6, QOP_LIKE};
        case TK_CONTAINS: return {6, QOP_CONTAINS};
        case TK_AND: return {7, QOP_AND};
        case TK_OR: return {7, QOP_OR};
        default: return {0, 0};
    }
}

// The two-token operators (outer joins).
struct Pair {
    uint8_t first, second, code;
};
constexpr Pair kPairs[] = {
    {TK_EQ, TK_TIMES, QOP_JO_EQ},     {TK_TIMES, TK_EQ, QOP_OJ_EQ},     {TK_NE, TK_TIMES, QOP_JO_NE},
    {TK_TIMES, TK_NE, QOP_OJ_NE},     {TK_GT, TK_TIMES, QOP_JO_GT},     {TK_TIMES, TK_GT, QOP_OJ_GT},
    {TK_GE, TK_TIMES, QOP_JO_GE},     {TK_TIMES, TK_GE, QOP_OJ_GE},     {TK_LT, TK_TIMES, QOP_JO_LT},
    {TK_TIMES, TK_LT, QOP_OJ_LT},     {TK_LE, TK_TIMES, QOP_JO_LE},     {TK_TIMES, TK_LE, QOP_OJ_LE},
    {TK_LIKE, TK_TIMES, QOP_JO_LIKE}, {TK_TIMES, TK_LIKE, QOP_OJ_LIKE},
};

// Function tokens and their codes.
struct Function {
    uint16_t token;
    uint8_t code;
};
constexpr Function kFunctions[] = {
    {TK_ABS, QOP_ABS},           {TK_ATN, QOP_ATN},
    {TK_CHR_S, QOP_CHR},         {TK_COS, QOP_COS},
    {TK_EXP, QOP_EXP},           {TK_INT, QOP_INT},
    {TK_LOG, QOP_LOG},           {TK_RND, QOP_RND},
    {TK_SGN, QOP_SGN},           {TK_SIN, QOP_SIN},
    {TK_SQR, QOP_SQR},           {TK_TAN, QOP_TAN},
    {TK_STR_S, QOP_STR},         {TK_DAYS, QOP_DAYS},
    {TK_DAY, QOP_DAY},           {TK_DAY_S, QOP_DAYNAME},
    {TK_MONTH_S, QOP_MONTHNAME}, {TK_MONTH, QOP_MONTH},
    {TK_YEAR, QOP_YEAR},         {TK_TIME_S, QOP_TIMETEXT},
    {TK_TIMEVAL, QOP_TIMEVAL},   {TK_HRS, QOP_HRS},
    {TK_MINS, QOP_MINS},         {TK_SECS, QOP_SECS},
    {TK_THOUSECS, QOP_THOUSECS}, {TK_RIGHT_S, QOP_RIGHT},
    {TK_LEFT_S, QOP_LEFT},       {TK_MID_S, QOP_MID},
    {TK_LCASE_S, QOP_LCASE},     {TK_UCASE_S, QOP_UCASE},
    {TK_FCASE_S, QOP_FCASE},     {TK_LTRIM_S, QOP_LTRIM},
    {TK_TRIM_S, QOP_TRIM},       {TK_PAD_S, QOP_PAD},
    {TK_DATE_S, QOP_DATETEXT},   {TK_LEN, QOP_LEN},
    {TK_ASC, QOP_ASC},           {TK_DDE_S, QOP_DDE},
    {TK_INSTR, QOP_INSTR},       {TK_VAL, QOP_VAL},
    {TK_FORMAT_S, QOP_FORMAT},   {TK_IF, QOP_IF},
    {TK_FILEINFO, QOP_FILEINFO}, {TK_FIELDINFO_S, QOP_FIELDINFO},
    {TK_DBCOUNT, QOP_DBCOUNT},   {TK_EODB, QOP_EODB},
};

// The functions of the FN family by name.
struct FnName {
    const char* name;
    uint8_t code;
};
constexpr FnName kFnNames[] = {
    {"FACT", QOP_FN_FACT}, {"FV", QOP_FN_FV},     {"NPER", QOP_FN_NPER}, {"PMT", QOP_FN_PMT},
    {"PV", QOP_FN_PV},     {"RATE", QOP_FN_RATE}, {"SLN", QOP_FN_SLN},   {"ALPHA", QOP_FN_ALPHA},
    {"ANSI", QOP_FN_ANSI}, {"OEM", QOP_FN_IBM},   {"DEC", QOP_FN_DEC},   {"EXT", QOP_FN_EXT},
    {"HEX", QOP_FN_HEX},   {"IBM", QOP_FN_IBM},   {"NAME", QOP_FN_NAME}, {"NUMERIC", QOP_FN_NUMERIC},
    {"PATH", QOP_FN_PATH}, {"ROOT", QOP_FN_ROOT}, {"SYS", QOP_FN_SYS},   {"PHONE", QOP_FN_PHONE},
};

// Keywords a condition of the optimiser may not use.
bool refused(uint16_t token) {
    switch (token) {
        case TK_FIX: case TK_FREE: case TK_ROW: case TK_COL: case TK_PROW: case TK_PCOL: case TK_ERRNO:
        case TK_DISKSPACE: case TK_RECCOUNT: case TK_LOOKUP: case TK_REPLICATE: case TK_SER: case TK_EXISTS:
        case kRefLateBound: return true;
        default: return false;
    }
}

// The complement of a comparison (NOT over it), or 0.
uint8_t complement_of(uint8_t code) {
    switch (code) {
        case QOP_EQ: return QOP_NE;
        case QOP_NE: return QOP_EQ;
        case QOP_GT: return QOP_LE;
        case QOP_LE: return QOP_GT;
        case QOP_LT: return QOP_GE;
        case QOP_GE: return QOP_LT;
        case QOP_LIKE: return QOP_NOTLIKE;
        case QOP_NOTLIKE: return QOP_LIKE;
        case QOP_CONTAINS: return QOP_NOTCONTAINS;
        case QOP_NOTCONTAINS: return QOP_CONTAINS;
        default: return 0;
    }
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_code(uint8_t c) { return c >= QOP_FIRST && c <= QOP_LAST; }

// The token at p (an id from 256 for the extended range), or 0.
uint16_t token_of(const uint8_t* p) {
    if (p[0] != kToken || !p[1]) return 0;
    if (p[1] == kToken) return p[2] ? uint16_t(0x100 + p[2]) : 0;
    return p[1];
}

// Tokens that take an argument list.
bool is_function_token(uint16_t t) {
    return (t >= TK_ABS && t <= TK_PAD_S) || t == TK_IF || t == TK_FILEINFO || t == TK_FIELDINFO_S ||
           t == TK_DBCOUNT || t == TK_EODB;
}
bool is_prefix_token(uint16_t t) { return t == TK_NOT || t == TK_MINUS || t == TK_PLUS; }
bool at_op(const uint8_t* p, uint8_t code) { return p[0] == kEsc && p[1] == code && p[2] == '('; }
bool at_empty_args(const uint8_t* p) { return p[0] == kEsc && p[1] == kEmptyArgs; }
// A byte of an FN function's name.
bool is_name_byte(uint8_t c) {
    return c && c != '(' && c != ')' && c != ',' && c != '"' && c != ' ' && c != '\'' && c < kEmptyArgs;
}

// ---------------------------------------------------------------------------
// The output half.

class Writer {
public:
    Writer(uint8_t* base, uint32_t room) : base_(base), room_(room ? room - 1 : 0) {}
    void put(uint8_t b) {
        if (n_ < room_) base_[n_++] = b;
        else full_ = true;
    }
    void put(const uint8_t* p, size_t n) {
        if (n > room_ - n_) {
            full_ = true;
            return;
        }
        std::memcpy(base_ + n_, p, n);
        n_ += uint32_t(n);
    }
    void put_op(uint8_t code) {
        put(kEsc);
        put(code);
        put('(');
    }
    // Puts 0xFE code ( in front of what was written from mark on.
    void wrap(uint32_t mark, uint8_t code) {
        if (room_ - n_ < 3) {
            full_ = true;
            return;
        }
        std::memmove(base_ + mark + 3, base_ + mark, n_ - mark);
        base_[mark] = kEsc;
        base_[mark + 1] = code;
        base_[mark + 2] = '(';
        n_ += 3;
    }
    uint32_t size() const { return n_; }
    bool full() const { return full_; }
    void finish() { base_[n_] = 0; }
    const uint8_t* text() const { return base_; }

private:
    uint8_t* base_;
    uint32_t room_;
    uint32_t n_ = 0;
    bool full_ = false;
};

// ---------------------------------------------------------------------------
// Pass 1: the lexical pass over the bound text.

uint16_t lexical(const uint8_t* p, Writer& w) {
    while (*p) {
        const uint8_t c = *p;
        if (c == '\'') break;
        if (c == kToken) {
            const uint16_t t = token_of(p);
            if (!t) return qx::msg::kQueryOptimizationError;
            if (t >= 0x100 || refused(t)) return qx::msg::kKeywordNotSupportedByQueryOptimizer;
            if (t == TK_REM) break;
            const size_t n = element_size(p);
            if (t == kRefField || t == kRefQualField || t == kRefVariable || t == kRefObjectType) {
                if (n != kRefBytes) return qx::msg::kQueryOptimizationError;
                w.put(p, n);
                p += n;
                continue;
            }
            p += 2;
            switch (t) {
                case TK_PI: w.put(kEsc), w.put(kPi); continue;
                case TK_TODAY: w.put(kEsc), w.put(kToday); continue;
                case TK_NOW: w.put(kEsc), w.put(kNow); continue;
                case TK_USERNAME: w.put(kEsc), w.put(kUserName); continue;
                default: break;
            }
            w.put(p - 2, 2);
            if (t == TK_FN) {
                // The name runs to its argument list; blanks around it are no part of it.
                while (*p == ' ') ++p;
                while (is_name_byte(*p)) w.put(*p++);
                while (*p == ' ') ++p;
            }
            continue;
        }
        if (is_digit(c) || (c == '.' && is_digit(p[1]))) {
            w.put(kEsc), w.put(kNumber);
            while (is_digit(*p)) w.put(*p++);
            if (*p == '.') {
                w.put(*p++);
                while (is_digit(*p)) w.put(*p++);
            }
            if (*p == 'e' || *p == 'E') {
                w.put(*p++);
                const uint16_t sign = token_of(p);
                if (sign == TK_PLUS || sign == TK_MINUS) {
                    w.put(kExpSign), w.put(sign == TK_PLUS ? kPlusSign : kMinusSign);
                    p += 2;
                }
                if (!is_digit(*p)) return qx::msg::kQueryOptimizationError;
                while (is_digit(*p)) w.put(*p++);
            }
            w.put(kEsc), w.put(kNumberEnd);
            continue;
        }
        if (c == '"') {
            w.put(kEsc), w.put(kText);
            for (++p; *p != '"'; ++p) {
                if (!*p) return qx::msg::kInvalidTextParameter;
                if (*p >= kEsc) return qx::msg::kQueryOptimizationError;
                w.put(*p);
            }
            ++p;
            w.put(kEsc), w.put(kTextEnd);
            continue;
        }
        if (c == '(' && p[1] == ')') {
            w.put(kEsc), w.put(kEmptyArgs);
            p += 2;
            continue;
        }
        if (c == '(' || c == ')' || c == ',') {
            w.put(*p++);
            continue;
        }
        return qx::msg::kQueryOptimizationError;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The recursive passes: one reader of the grammar
//   sequence := operand { operator operand }      (up to ',' ')' or the end)
//   operand  := { NOT | - | + } primary
//   primary  := ( sequence ) | function arguments | FN name arguments
//             | variable [arguments] | 0xFE code arguments | item
//   arguments := ( sequence { , sequence } ) | 0xFE 0xF4
// that copies what it reads; each pass changes the part it is about.

class Walker {
public:
    Walker(const uint8_t* in, Writer& out) : p_(in), out_(out) {}
    virtual ~Walker() = default;

    uint16_t run() {
        if (sequence()) {
            if (*p_ == ')') fail(qx::msg::kOpeningParenthesisMissing);
            else if (*p_) fail(qx::msg::kQueryOptimizationError);
        }
        if (!error_ && out_.full()) error_ = kOutOfRoom;
        return error_;
    }

protected:
    bool fail(uint16_t e) {
        if (!error_) error_ = e;
        return false;
    }
    bool stack_ok() {
        const uint16_t e = stack_room();
        return e ? fail(e) : true;
    }
    bool copy(size_t n) {
        out_.put(p_, n);
        p_ += n;
        return true;
    }
    // Steps over an input byte that is not copied.
    bool skip(uint8_t c, uint16_t e) {
        if (*p_ != c) return fail(e);
        ++p_;
        return true;
    }

    bool sequence() {
        if (!stack_ok()) return false;
        uint32_t mark = out_.size();
        if (!operand()) return false;
        for (;;) {
            const uint8_t c = *p_;
            if (!c || c == ')' || c == ',') return true;
            if (!binary_of(token_of(p_)).level) return fail(qx::msg::kQueryOptimizationError);
            if (!binary(mark)) return false;
        }
    }

    virtual bool operand() {
        while (is_prefix_token(token_of(p_))) copy(2);
        return primary();
    }

    // At an operator: copies it and the operand after it.
    virtual bool binary(uint32_t& mark) {
        copy(2);
        mark = out_.size();
        return operand();
    }

    // Parentheses that are no argument list.
    virtual bool group() {
        copy(1);
        if (!sequence()) return false;
        if (*p_ == ',') return fail(qx::msg::kQueryOptimizationError);
        if (*p_ != ')') return fail(qx::msg::kClosingParenthesisMissing);
        return copy(1);
    }

    // At 0xFE and an operation code.
    virtual bool operation() {
        copy(2);
        return arguments(32);
    }

    bool primary() {
        if (!stack_ok()) return false;
        const uint8_t c = *p_;
        if (c == '(') return group();
        if (c == ')') return fail(qx::msg::kOpeningParenthesisMissing);
        if (!c || c == ',') return fail(qx::msg::kQueryOptimizationError);
        if (c == kEsc) {
            if (is_code(p_[1])) return operation();
            if (p_[1] == kVarRef) return variable();
            return copy_element();
        }
        if (c != kToken) return fail(qx::msg::kQueryOptimizationError);
        const uint16_t t = token_of(p_);
        if (t == kRefVariable) return variable();
        if (is_function_token(t)) {
            copy(2);
            return arguments(102);
        }
        if (t == TK_FN) {
            copy(2);
            while (is_name_byte(*p_)) copy(1);
            return arguments(102);
        }
        return copy_element();
    }

    bool variable() {
        if (element_size(p_) != kRefBytes) return fail(qx::msg::kQueryOptimizationError);
        copy(kRefBytes);
        return *p_ == '(' || at_empty_args(p_) ? arguments(102) : true;
    }

    bool arguments(uint16_t wrong_close) {
        if (at_empty_args(p_)) return copy(2);
        if (*p_ != '(') return fail(qx::msg::kOpeningParenthesisMissing);
        copy(1);
        for (;;) {
            if (!sequence()) return false;
            if (*p_ == ',') {
                copy(1);
                continue;
            }
            if (*p_ == ')') return copy(1);
            return fail(wrong_close);
        }
    }

    bool copy_element() {
        const size_t n = element_size(p_);
        return n ? copy(n) : fail(qx::msg::kQueryOptimizationError);
    }

    // The argument list of the operation being rewritten is closed here.
    bool close_operation() { return skip(')', 32); }

    const uint8_t* p_;
    Writer& out_;
    uint16_t error_ = 0;
};

// Pass 2: a ( *= b ) and its kin.
class PairPass : public Walker {
public:
    using Walker::Walker;

protected:
    bool binary(uint32_t& mark) override {
        uint8_t code = 0;
        for (const Pair& pair : kPairs)
            if (token_of(p_) == pair.first && token_of(p_ + 2) == pair.second) code = pair.code;
        if (!code) return Walker::binary(mark);
        p_ += 4;
        out_.wrap(mark, code);
        out_.put(',');
        if (!operand()) return false;
        out_.put(')');
        return true;
    }
};

// Pass 3: one prefix operator.
class PrefixPass : public Walker {
public:
    PrefixPass(const uint8_t* in, Writer& out, uint16_t token, uint8_t code)
        : Walker(in, out), token_(token), code_(code) {}

protected:
    bool operand() override {
        if (!stack_ok()) return false;
        while (is_prefix_token(token_of(p_))) {
            if (token_of(p_) == token_) {
                p_ += 2;
                out_.put_op(code_);
                if (!operand()) return false;
                out_.put(')');
                return true;
            }
            copy(2);
        }
        return primary();
    }

private:
    uint16_t token_;
    uint8_t code_;
};

// Pass 4: the binary operators of one level, to the left.
class LevelPass : public Walker {
public:
    LevelPass(const uint8_t* in, Writer& out, uint8_t level) : Walker(in, out), level_(level) {}

protected:
    bool binary(uint32_t& mark) override {
        const Binary b = binary_of(token_of(p_));
        if (b.level != level_) return Walker::binary(mark);
        p_ += 2;
        out_.wrap(mark, b.code);
        out_.put(',');
        if (!operand()) return false;
        out_.put(')');
        return true;
    }

private:
    uint8_t level_;
};

// Pass 5: grouping parentheses go.
class UngroupPass : public Walker {
public:
    using Walker::Walker;

protected:
    bool group() override {
        ++p_;
        if (!sequence()) return false;
        if (*p_ == ',') return fail(qx::msg::kQueryOptimizationError);
        return skip(')', 29);
    }
};

// Pass 6: NOT inwards.
class NotInwardPass : public Walker {
public:
    using Walker::Walker;
    bool changed = false;

protected:
    bool operation() override {
        if (!at_op(p_, QOP_NOT)) return Walker::operation();
        const uint8_t* inner = p_ + 3;
        if (at_op(inner, QOP_NOT)) {
            changed = true;
            p_ = inner + 3;
            return operand() && close_operation() && close_operation();
        }
        if (at_op(inner, QOP_AND) || at_op(inner, QOP_OR)) {
            changed = true;
            p_ = inner + 3;
            out_.put_op(inner[1] == QOP_AND ? QOP_OR : QOP_AND);
            out_.put_op(QOP_NOT);
            if (!operand() || !skip(',', 32)) return false;
            out_.put(')');
            out_.put(',');
            out_.put_op(QOP_NOT);
            if (!operand()) return false;
            out_.put(')');
            out_.put(')');
            return close_operation() && close_operation();
        }
        return Walker::operation();
    }
};

// Passes 7 and 8: unary plus, and a pair of minus signs.
class DropPass : public Walker {
public:
    DropPass(const uint8_t* in, Writer& out, uint8_t code, int depth)
        : Walker(in, out), code_(code), depth_(depth) {}

protected:
    bool operation() override {
        const uint8_t* q = p_;
        for (int i = 0; i < depth_; ++i, q += 3)
            if (!at_op(q, code_)) return Walker::operation();
        p_ = q;
        if (!operand()) return false;
        for (int i = 0; i < depth_; ++i)
            if (!close_operation()) return false;
        return true;
    }

private:
    uint8_t code_;
    int depth_;
};

// Pass 9: NOT over a comparison.
class ComplementPass : public Walker {
public:
    using Walker::Walker;

protected:
    bool operation() override {
        if (!at_op(p_, QOP_NOT)) return Walker::operation();
        int nots = 0;
        while (at_op(p_, QOP_NOT)) {
            p_ += 3;
            ++nots;
        }
        const uint8_t complement = at_op(p_, p_[1]) ? complement_of(p_[1]) : 0;
        if (nots % 2 && complement) {
            p_ += 3;
            out_.put_op(complement);
            if (!operand() || !skip(',', 32)) return false;
            out_.put(',');
            if (!operand() || !skip(')', 32)) return false;
            out_.put(')');
        } else {
            if (nots % 2) out_.put_op(QOP_NOT);
            if (!operand()) return false;
            if (nots % 2) out_.put(')');
        }
        for (int i = 0; i < nots; ++i)
            if (!close_operation()) return false;
        return true;
    }
};

// Pass 12: a chain AND ( AND ( AND ( a , b ) , c ) , d ) of more than two
// prefixes is rebuilt split near the middle, the operands in their order.
class BalancePass : public Walker {
public:
    BalancePass(const uint8_t* in, Writer& out, uint8_t code) : Walker(in, out), code_(code) {}

protected:
    bool operation() override {
        int prefixes = 0;
        const uint8_t* q = p_;
        while (at_op(q, code_)) {
            q += 3;
            ++prefixes;
        }
        if (prefixes <= 2) return Walker::operation();
        p_ = q;
        const bool saved = first_;
        first_ = true;
        const bool done = emit(prefixes + 1);
        first_ = saved;
        return done;
    }

private:
    // The chain's next operand: the first stands alone, every later one
    // between ',' and the ')' of its prefix.
    bool next_operand() {
        const bool first = first_;
        first_ = false;
        if (!first && !skip(',', 32)) return false;
        if (!operand()) return false;
        return first || close_operation();
    }
    // n operands of the chain, from the cursor.
    bool emit(int n) {
        if (!stack_ok()) return false;
        if (n == 1) return next_operand();
        if (n <= 3) {
            for (int i = 1; i < n; ++i) out_.put_op(code_);
            if (!next_operand()) return false;
            for (int i = 1; i < n; ++i) {
                out_.put(',');
                if (!next_operand()) return false;
                out_.put(')');
            }
            return true;
        }
        const int left = n / 2;
        out_.put_op(code_);
        if (!emit(left)) return false;
        out_.put(',');
        if (!emit(n - left)) return false;
        out_.put(')');
        return true;
    }

    uint8_t code_;
    bool first_ = false;
};

// Pass 10: function and reference tokens become their codes.
uint16_t codes(const uint8_t* p, Writer& w) {
    while (*p) {
        const size_t n = element_size(p);
        const uint16_t t = token_of(p);
        uint8_t code = 0;
        if (t == kRefField) code = kFieldRef;
        else if (t == kRefQualField) code = kQualFieldRef;
        else if (t == kRefVariable) code = kVarRef;
        for (const Function& f : kFunctions)
            if (f.token == t) code = f.code;
        if (code) {
            w.put(kEsc);
            w.put(code);
            w.put(p + 2, n - 2);
        } else {
            w.put(p, n);
        }
        p += n;
    }
    return 0;
}

// Pass 11: FN name becomes the function's code.
uint16_t fn_names(const uint8_t* p, Writer& w) {
    while (*p) {
        if (token_of(p) != TK_FN) {
            const size_t n = element_size(p);
            w.put(p, n);
            p += n;
            continue;
        }
        p += 2;
        const uint8_t* name = p;
        while (is_name_byte(*p)) ++p;
        const size_t length = size_t(p - name);
        uint8_t code = 0;
        for (const FnName& fn : kFnNames) {
            if (std::strlen(fn.name) != length) continue;
            size_t i = 0;
            while (i < length && (name[i] & 0xDF) == uint8_t(fn.name[i])) ++i;
            if (i == length) code = fn.code;
        }
        if (!code) return qx::msg::kCantFindFunction;
        w.put(kEsc);
        w.put(code);
    }
    return 0;
}

// Pass 13: only operations, literals, references and '(' ')' ',' remain.
uint16_t final_check(const uint8_t* p) {
    while (*p) {
        if (*p == '(' || *p == ')' || *p == ',') {
            ++p;
            continue;
        }
        if (p[0] != kEsc) return qx::msg::kQueryOptimizationError;
        const uint8_t c = p[1];
        const size_t n = element_size(p);
        bool ok = is_code(c) || (c >= kEmptyArgs && c <= kPi);
        if (c == kNumber) ok = n >= 4 && p[n - 2] == kEsc && p[n - 1] == kNumberEnd;
        if (c == kText) ok = n >= 4 && p[n - 2] == kEsc && p[n - 1] == kTextEnd;
        if (c == kVarRef || c == kQualFieldRef || c == kFieldRef) ok = n == kRefBytes;
        if (!ok) return qx::msg::kQueryOptimizationError;
        p += n;
    }
    return 0;
}

// The two halves of the term buffer: each pass reads the text in force
// and writes the other half, and the halves change places after it.
class Terms {
public:
    Terms(uint8_t** current, uint8_t** other, uint32_t room)
        : current_(current), other_(other), room_(room) {}

    template <typename Body>
    uint16_t pass(Body&& body) {
        Writer w(*other_, room_);
        uint16_t e = body(static_cast<const uint8_t*>(*current_), w);
        if (!e && w.full()) e = kOutOfRoom;
        if (e) return e;
        w.finish();
        std::swap(*current_, *other_);
        return 0;
    }
    // A pass of one of the recursive readers, made with its arguments.
    template <typename Pass, typename... Args>
    uint16_t walk(Args... args) {
        return pass([&](const uint8_t* in, Writer& w) {
            Pass walker(in, w, args...);
            return walker.run();
        });
    }

private:
    uint8_t** current_;
    uint8_t** other_;
    uint32_t room_;
};

}  // namespace

extern "C" {

uint32_t QOPTTEXTLENGTH(const uint8_t* text) {
    uint32_t n = 0;
    if (!text) return 0;
    while (text[n]) {
        const uint8_t* p = text + n;
        const bool field_or_variable = p[1] == kRefField || p[1] == kRefQualField || p[1] == kRefVariable;
        const bool normalised = p[1] == kVarRef || p[1] == kQualFieldRef || p[1] == kFieldRef;
        if ((p[0] == kToken && field_or_variable) || (p[0] == kEsc && normalised))
            n += uint32_t(element_size(p));
        else if (p[0] == kToken && p[1] == kRefLateBound) n += uint32_t(late_bound_size(p));
        else ++n;
    }
    return n;
}

uint16_t QOPTNORMALISE(uint8_t** current, uint8_t** other, uint32_t room) {
    if (!**current) return 0;
    Terms t(current, other, room);
    if (uint16_t e = t.pass(lexical)) return e;
    // A condition that is only a remark is no condition.
    if (!**current) return 0;
    if (uint16_t e = t.walk<PairPass>()) return e;
    constexpr std::pair<uint16_t, uint8_t> kPrefixes[] = {
        {TK_NOT, QOP_NOT}, {TK_MINUS, QOP_NEG}, {TK_PLUS, QOP_POS}};
    for (const auto& [token, code] : kPrefixes)
        if (uint16_t e = t.walk<PrefixPass>(token, code)) return e;
    for (uint8_t level = 1; level <= 7; ++level)
        if (uint16_t e = t.walk<LevelPass>(level)) return e;
    if (uint16_t e = t.walk<UngroupPass>()) return e;
    for (bool changed = true; changed;) {
        const uint16_t e = t.pass([&](const uint8_t* in, Writer& w) {
            NotInwardPass walker(in, w);
            const uint16_t result = walker.run();
            changed = walker.changed;
            return result;
        });
        if (e) return e;
    }
    if (uint16_t e = t.walk<DropPass>(uint8_t(QOP_POS), 1)) return e;
    if (uint16_t e = t.walk<DropPass>(uint8_t(QOP_NEG), 2)) return e;
    if (uint16_t e = t.walk<ComplementPass>()) return e;
    if (uint16_t e = t.pass(codes)) return e;
    if (uint16_t e = t.pass(fn_names)) return e;
    for (uint8_t code : {uint8_t(QOP_AND), uint8_t(QOP_OR)})
        if (uint16_t e = t.walk<BalancePass>(code)) return e;
    return final_check(*current);
}

}  // extern "C"
