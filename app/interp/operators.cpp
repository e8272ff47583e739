// The operators: the language's arithmetic, comparisons, logic and text rules.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

#include "interp/convert.h"
#include "interp/evaluator.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/fe_expr.h"
#include "qx/tokens.h"
#include "qx/util_number.h"
#include "interp/notbuilt.h"
#include "interp/querylink.h"
#include "objects/objects.h"

using namespace qx::interp;

namespace {

bool is_32bit(uint16_t kind) { return kind == DML_LONG || kind == DML_DATE || kind == DML_TIME; }
bool is_number(uint16_t kind) { return kind == DML_INTEGER || kind == DML_FLOAT || is_32bit(kind); }

void set_integer(DMLVALUE& v, int16_t n) {
    v.type = DML_INTEGER;
    v.v.i16 = n;
}
void set_float(DMLVALUE& v, double d) {
    v.type = DML_FLOAT;
    v.v.real = d;
}
void set_truth(DMLVALUE& v, bool t) { set_integer(v, t ? -1 : 0); }
// A 32-bit result that fits in 16 bits becomes an integer.
void set_long_narrowed(DMLVALUE& v, int64_t n) {
    if (n >= -32768 && n <= 32767) {
        set_integer(v, static_cast<int16_t>(n));
    } else {
        v.type = DML_LONG;
        v.v.i32 = static_cast<int32_t>(n);
    }
}

bool is_comparison(uint8_t op) { return op >= TK_NE && op <= TK_LT; }

bool compare(uint8_t op, int order) {
    switch (op) {
    case TK_NE: return order != 0;
    case TK_EQ: return order == 0;
    case TK_GE: return order >= 0;
    case TK_GT: return order > 0;
    case TK_LE: return order <= 0;
    default: return order < 0;
    }
}

template <typename T>
int order_of(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// A text read as a date or a time (by the kind of the other operand): the
// operand becomes a long.
uint16_t text_to_date(DMLVALUE& text, uint16_t kind) {
    std::string s(text.v.str.text, text.v.str.len);
    DATEFORMAT format = current_date_format();
    if (kind == DML_TIME) format.tflags |= DF_TIME;
    int32_t n = 0;
    const uint16_t err =
        FILEPARSETIME(s.c_str(), &format, &session_date_names(), &n, kind == DML_TIME ? 1 : 0);
    if (err) {
        std::snprintf(g_eval.error_name, sizeof g_eval.error_name, "%s", s.c_str());
        return err;
    }
    text.type = DML_LONG;
    text.v.i32 = n;
    return 0;
}

// A floating-point result from finite operands must be finite.
void check_float(double result) {
    if (!std::isfinite(result)) math_error(MathFault::kFloatingPoint, nullptr);
}

uint16_t texts(DMLVALUE& l, const DMLVALUE& r, uint8_t op) {
    if (op == TK_PLUS) {
        const uint32_t n = static_cast<uint32_t>(l.v.str.len) + r.v.str.len;
        if (n > kMaxText) return 33;
        if (r.v.str.len == 0) return 0;
        if (l.v.str.len && extend_text(l, r.v.str.len)) {
            std::memmove(l.v.str.text + l.v.str.len, r.v.str.text, r.v.str.len);
        } else {
            char* p = take_text(static_cast<uint16_t>(n));
            if (!p) return 88;
            if (l.v.str.len) std::memcpy(p, l.v.str.text, l.v.str.len);
            std::memcpy(p + l.v.str.len, r.v.str.text, r.v.str.len);
            l.v.str.text = p;
        }
        l.v.str.len = static_cast<uint16_t>(n);
        return 0;
    }
    if (is_comparison(op)) {
        const int order = MEMCOMPARELEN(l.v.str.len, l.v.str.text, r.v.str.len, r.v.str.text);
        set_truth(l, compare(op, order));
        return 0;
    }
    if (op == TK_LIKE) {
        set_truth(l, FILEMATCH(l.v.str.len, l.v.str.text, r.v.str.len, r.v.str.text) != 0);
        return 0;
    }
    if (op == TK_CONTAINS) {
        if (l.v.str.len == 0) {
            set_truth(l, false);
            return 0;
        }
        std::string name(l.v.str.text, l.v.str.len);
        int16_t result = 0;
        const uint16_t err = match_pattern_file(name.c_str(), r.v.str.text, r.v.str.len, &result);
        if (err) return err;
        set_integer(l, result);
        return 0;
    }
    return 21;
}

[[gnu::always_inline]] inline uint16_t integers(DMLVALUE& l, int32_t a, int32_t b, uint8_t op) {
    switch (op) {
    case TK_PLUS: set_long_narrowed(l, int64_t(a) + b); return 0;
    case TK_MINUS: set_long_narrowed(l, int64_t(a) - b); return 0;
    case TK_TIMES: set_long_narrowed(l, int64_t(a) * b); return 0;
    case TK_DIVIDE:
        if (b == 0) set_integer(l, 0);
        else set_float(l, double(a) / b);
        return 0;
    case TK_POWER: set_float(l, RAISEPOWER(a, b)); return 0;
    case TK_AND: set_integer(l, static_cast<int16_t>(a & b)); return 0;
    case TK_OR: set_integer(l, static_cast<int16_t>(a | b)); return 0;
    case TK_MOD: set_integer(l, b == 0 ? 0 : static_cast<int16_t>(a % b)); return 0;
    default:
        if (is_comparison(op)) set_truth(l, compare(op, order_of(a, b)));
        return 0;  // LIKE, CONTAINS and 17 leave the left operand
    }
}

[[gnu::always_inline]] inline uint16_t longs(DMLVALUE& l, int32_t a, int32_t b, uint8_t op) {
    const bool dated = l.type == DML_DATE || l.type == DML_TIME;
    switch (op) {
    case TK_PLUS:
    case TK_MINUS:
        if (dated) {
            l.v.i32 = static_cast<int32_t>(op == TK_PLUS ? uint32_t(a) + uint32_t(b) : uint32_t(a) - uint32_t(b));
            return 0;
        }
        set_float(l, op == TK_PLUS ? double(a) + b : double(a) - b);
        return 0;
    case TK_TIMES: set_float(l, double(a) * b); return 0;
    case TK_DIVIDE:
        if (b == 0) l.v.i32 = 0;
        else set_float(l, double(a) / b);
        return 0;
    case TK_POWER: set_float(l, RAISEPOWER(a, b)); return 0;
    case TK_AND: l.v.i32 = a & b; return 0;
    case TK_OR: l.v.i32 = a | b; return 0;
    case TK_MOD:
        if (b == 0) {
            set_integer(l, 0);
        } else {
            l.type = DML_LONG;
            l.v.i32 = (b == -1) ? 0 : a % b;
        }
        return 0;
    default:
        if (is_comparison(op)) set_truth(l, compare(op, order_of(a, b)));
        return 0;
    }
}

// A float truncated to 32 bits; false outside the range.
bool to_int32(double d, int32_t& out) {
    const double t = std::trunc(d);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
    out = static_cast<int32_t>(t);
    return true;
}

[[gnu::always_inline]] inline uint16_t floats(DMLVALUE& l, double a, double b, uint8_t op) {
    switch (op) {
    case TK_PLUS: set_float(l, a + b); check_float(l.v.real); return 0;
    case TK_MINUS: set_float(l, a - b); check_float(l.v.real); return 0;
    case TK_TIMES: set_float(l, a * b); check_float(l.v.real); return 0;
    case TK_DIVIDE:
        set_float(l, b == 0.0 ? 0.0 : a / b);
        check_float(l.v.real);
        return 0;
    case TK_POWER: set_float(l, RAISEPOWER(a, b)); return 0;
    case TK_AND:
    case TK_OR: {
        const bool is_and = op == TK_AND;
        int32_t x = 0, y = 0;
        const bool ok_a = to_int32(a, x), ok_b = to_int32(b, y);
        if (!ok_a) x = is_and ? -1 : 0;
        if (!ok_b) y = is_and ? -1 : 0;
        const int32_t result = is_and ? (x & y) : (x | y);
        if ((!ok_a || !ok_b) && result != (is_and ? 0 : -1)) return is_and ? 25 : 26;
        l.type = DML_LONG;
        l.v.i32 = result;
        return 0;
    }
    case TK_MOD: {
        int32_t x = 0, y = 0;
        if (!to_int32(a, x) || !to_int32(b, y)) return 38;
        if (y == 0) {
            set_integer(l, 0);
        } else {
            l.type = DML_LONG;
            l.v.i32 = (y == -1) ? 0 : x % y;
        }
        return 0;
    }
    default:
        if (is_comparison(op)) set_truth(l, compare(op, order_of(a, b)));
        return 0;
    }
}

[[gnu::always_inline]] inline double as_double(const DMLVALUE& v) {
    return v.type == DML_INTEGER ? v.v.i16 : is_32bit(v.type) ? v.v.i32 : v.v.real;
}

}  // namespace

double RAISEPOWER(double base, double exponent) {
    if (base == 0 && exponent == 0) return 1.0;
    errno = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    const double result = std::pow(base, exponent);
    if (std::isnan(result) || std::fetestexcept(FE_INVALID)) math_error(MathFault::kDomain, "pow");
    if (!std::isfinite(result) || std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO))
        math_error(MathFault::kRange, "pow");
    return result;
}

uint16_t APPLYOPERATORAT(DMLVALUE* top, uint8_t op) {
    const DMLVALUE& r = top[0];
    DMLVALUE& l = top[1];
    // Plain numbers go the way the classes below bring them.
    const bool l_plain = l.type == DML_INTEGER || l.type == DML_LONG || l.type == DML_FLOAT;
    const bool r_plain = r.type == DML_INTEGER || r.type == DML_LONG || r.type == DML_FLOAT;
    if (l_plain && r_plain) {
        if (l.type == DML_INTEGER && r.type == DML_INTEGER) return integers(l, l.v.i16, r.v.i16, op);
        if (l.type == DML_FLOAT || r.type == DML_FLOAT) return floats(l, as_double(l), as_double(r), op);
        const int32_t a = l.type == DML_INTEGER ? l.v.i16 : l.v.i32;
        const int32_t b = r.type == DML_INTEGER ? r.v.i16 : r.v.i32;
        l.type = DML_LONG;
        l.v.i32 = a;
        return longs(l, a, b, op);
    }
    if (l.type == DML_TEXT && r.type == DML_TEXT) return texts(l, r, op);
    DMLVALUE right = r;
    if (!(g_run.run_flags & RF_RUNNING)) {
        for (DMLVALUE* v : {&l, &right}) {
            if (!(v->type & (DML_OBJECT | DML_OBJECT2))) continue;
            if (uint16_t err = qx::objects::object_value(v)) return err;
        }
    }
    if ((l.type | right.type) & (DML_OBJECT | DML_OBJECT2)) return 338;
    // Text meets non-text: a text with a date or time is read as one.
    if ((l.type == DML_TEXT) != (right.type == DML_TEXT)) {
        if ((l.type == DML_DATE || l.type == DML_TIME) && right.type == DML_TEXT) {
            if (uint16_t err = text_to_date(right, l.type)) return err;
        } else if ((right.type == DML_DATE || right.type == DML_TIME) && l.type == DML_TEXT) {
            const uint16_t kind = right.type;
            if (uint16_t err = text_to_date(l, kind)) return err;
        } else {
            return 20;
        }
    }
    if (l.type == DML_TEXT) return texts(l, right, op);
    if (!is_number(l.type) || !is_number(right.type)) return 20;
    // Bring the classes together.
    if (l.type == DML_FLOAT || right.type == DML_FLOAT) return floats(l, as_double(l), as_double(right), op);
    if (l.type == DML_INTEGER && right.type == DML_INTEGER) return integers(l, l.v.i16, right.v.i16, op);
    if (l.type == DML_INTEGER) {
        const int32_t widened = l.v.i16;
        l.type = right.type;
        l.v.i32 = widened;
    }
    return longs(l, l.v.i32, right.type == DML_INTEGER ? right.v.i16 : right.v.i32, op);
}

void APPLYOPERATOR(uint8_t op) {
    const uint16_t err = APPLYOPERATORAT(g_eval.sp, op);
    ++g_eval.sp;
    if (err) EVALERROR(err);
}
