// The operators on two plain numbers (integers, longs, floats), kept
// inline so that the evaluator applies them in place.
#pragma once

#include <cmath>
#include <cstdint>

#include "interp/evaluator.h"
#include "interp/services.h"
#include "qx/dmlvalue.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"

namespace qx::interp::numops {

inline bool is_32bit(uint16_t kind) { return kind == DML_LONG || kind == DML_DATE || kind == DML_TIME; }
inline bool is_number(uint16_t kind) { return kind == DML_INTEGER || kind == DML_FLOAT || is_32bit(kind); }

inline void set_integer(DMLVALUE& v, int16_t n) {
    v.type = DML_INTEGER;
    v.v.i16 = n;
}
inline void set_float(DMLVALUE& v, double d) {
    v.type = DML_FLOAT;
    v.v.real = d;
}
inline void set_truth(DMLVALUE& v, bool t) { set_integer(v, t ? -1 : 0); }
// A 32-bit result that fits in 16 bits becomes an integer.
inline void set_long_narrowed(DMLVALUE& v, int64_t n) {
    if (n >= INT16_MIN && n <= INT16_MAX) {
        set_integer(v, static_cast<int16_t>(n));
    } else {
        v.type = DML_LONG;
        v.v.i32 = static_cast<int32_t>(n);
    }
}

inline bool is_comparison(uint8_t op) { return op >= TK_NE && op <= TK_LT; }

// The sum or difference (op TK_PLUS or TK_MINUS) of two whole numbers, by
// the one rule for their kinds: two integers give an integer, or a long
// past the integer range; a long on either side gives a float.
// Inlined into EVALUATE's number case: as calls, strings 12%, array 8%, loop bench 14% slower.
[[gnu::always_inline]] inline void sum_of_wholes(DMLVALUE& out, int32_t a, int32_t b, bool any_long, uint8_t op) {
    if (!any_long) set_long_narrowed(out, op == TK_PLUS ? int64_t(a) + b : int64_t(a) - b);
    else set_float(out, op == TK_PLUS ? double(a) + b : double(a) - b);
}

inline bool compare(uint8_t op, int order) {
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
inline int order_of(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// A floating-point result from finite operands must be finite.
inline void check_float(double result) {
    if (!std::isfinite(result)) math_error(MathFault::kFloatingPoint, nullptr);
}

// Inlined into EVALUATE's number case: as calls, strings 12%, array 8%, loop bench 14% slower.
[[gnu::always_inline]] inline uint16_t integers(DMLVALUE& l, int32_t a, int32_t b, uint8_t op) {
    switch (op) {
    case TK_PLUS:
    case TK_MINUS: sum_of_wholes(l, a, b, false, op); return 0;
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

// Inlined into EVALUATE's number case: as calls, strings 12%, array 8%, loop bench 14% slower.
[[gnu::always_inline]] inline uint16_t longs(DMLVALUE& l, int32_t a, int32_t b, uint8_t op) {
    const bool dated = l.type == DML_DATE || l.type == DML_TIME;
    switch (op) {
    case TK_PLUS:
    case TK_MINUS:
        if (dated) {
            l.v.i32 = static_cast<int32_t>(op == TK_PLUS ? uint32_t(a) + uint32_t(b) : uint32_t(a) - uint32_t(b));
            return 0;
        }
        sum_of_wholes(l, a, b, true, op);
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
inline bool to_int32(double d, int32_t& out) {
    const double t = std::trunc(d);
    if (!(t >= INT32_MIN && t <= INT32_MAX)) return false;
    out = static_cast<int32_t>(t);
    return true;
}

// Inlined into EVALUATE's number case: as calls, strings 12%, array 8%, loop bench 14% slower.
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
        if ((!ok_a || !ok_b) && result != (is_and ? 0 : -1)) return is_and ? qx::msg::kValuesUsedWithAndMustBeBetween2147483647 : qx::msg::kValuesUsedWithOrMustBeBetween2147483647;
        l.type = DML_LONG;
        l.v.i32 = result;
        return 0;
    }
    case TK_MOD: {
        int32_t x = 0, y = 0;
        if (!to_int32(a, x) || !to_int32(b, y)) return qx::msg::kNumberOutOfRange;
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

// Inlined into EVALUATE's number case: as calls, strings 12%, array 8%, loop bench 14% slower.
[[gnu::always_inline]] inline double as_double(const DMLVALUE& v) {
    return v.type == DML_INTEGER ? v.v.i16 : is_32bit(v.type) ? v.v.i32 : v.v.real;
}

// Applies op to the two plain numbers at top (top[1] op top[0]) into top[1].
// Inlined into EVALUATE's number case: as calls, strings 12%, array 8%, loop bench 14% slower.
[[gnu::always_inline]] inline uint16_t plain_numbers(DMLVALUE& l, const DMLVALUE& r, uint8_t op) {
    if (l.type == DML_INTEGER && r.type == DML_INTEGER) return integers(l, l.v.i16, r.v.i16, op);
    if (l.type == DML_FLOAT || r.type == DML_FLOAT) return floats(l, as_double(l), as_double(r), op);
    const int32_t a = l.type == DML_INTEGER ? l.v.i16 : l.v.i32;
    const int32_t b = r.type == DML_INTEGER ? r.v.i16 : r.v.i32;
    l.type = DML_LONG;
    l.v.i32 = a;
    return longs(l, a, b, op);
}

inline bool is_plain(uint16_t kind) { return kind == DML_INTEGER || kind == DML_LONG || kind == DML_FLOAT; }

}  // namespace qx::interp::numops
