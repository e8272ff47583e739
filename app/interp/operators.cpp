// The operators: the language's arithmetic, comparisons, logic and text rules.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

#include "interp/convert.h"
#include "interp/evaluator.h"
#include "interp/numops.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/fe_expr.h"
#include "qx/tokens.h"
#include "qx/util_number.h"
#include "interp/seams.h"
#include "interp/querylink.h"
#include "objects/objects.h"

using namespace qx::interp;
using namespace qx::interp::numops;

namespace {

// A text read as a date or a time (by the kind of the other operand): the
// operand becomes a long.
uint16_t text_to_date(DMLVALUE& text, uint16_t kind) {
    // The text is copied so that the parser gets a NUL-ended string. On failure the operand stays
    // text, and the text is kept in error_name for the message.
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
    // The text becomes a long, not a date. So date - "text" keeps the date kind through longs,
    // while "text" - date becomes a long meeting a date and gives a float.
    text.type = DML_LONG;
    text.v.i32 = n;
    return 0;
}

uint16_t texts(DMLVALUE& l, const DMLVALUE& r, uint8_t op) {
    if (op == TK_PLUS) return join_texts(l, r);
    if (is_comparison(op)) {
        // The order comes from MEMCOMPARELEN over both lengths and bytes, and is then turned into
        // -1 or 0 by compare.
        const int order = MEMCOMPARELEN(l.v.str.len, l.v.str.text, r.v.str.len, r.v.str.text);
        set_truth(l, compare(op, order));
        return 0;
    }
    if (op == TK_LIKE) {
        set_truth(l, FILEMATCH(l.v.str.len, l.v.str.text, r.v.str.len, r.v.str.text) != 0);
        return 0;
    }
    if (op == TK_CONTAINS) {
        // An empty left text contains nothing and is false without a search. Otherwise the
        // matcher's own integer is the result, not a -1/0 truth.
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
    return qx::msg::kOperatorNotAllowedWithText;
}

}  // namespace

double RAISEPOWER(double base, double exponent) {
    // 0 to the power 0 returns 1 before pow is called.
    if (base == 0 && exponent == 0) return 1.0;
    errno = 0;
    // The flags are cleared so that a flag left by an earlier operation is not read as this pow's
    // fault. For example, pow(-8, 0.5) is NaN and a domain fault; pow(0, -1) raises divide-by-zero
    // and is a range fault.
    std::feclearexcept(FE_ALL_EXCEPT);
    const double result = std::pow(base, exponent);
    if (std::isnan(result) || std::fetestexcept(FE_INVALID)) math_error(MathFault::kDomain, "pow");
    if (!std::isfinite(result) || std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO))
        math_error(MathFault::kRange, "pow");
    return result;
}

// The left operand is top[1] and the right is top[0]; the result replaces top[1]. The right
// operand is copied below, so resolving or converting it never changes top[0].
uint16_t APPLYOPERATORAT(DMLVALUE* top, uint8_t op) {
    const DMLVALUE& r = top[0];
    DMLVALUE& l = top[1];
    // Plain numbers go the way the classes below bring them.
    if (is_plain(l.type) && is_plain(r.type)) return plain_numbers(l, r, op);
    if (l.type == DML_TEXT && r.type == DML_TEXT) return texts(l, r, op);
    DMLVALUE right = r;
    // Objects are turned into their values only when RF_RUNNING is clear. Otherwise any object
    // operand fails at the next check.
    if (!(g_run.run_flags & RF_RUNNING)) {
        for (DMLVALUE* v : {&l, &right}) {
            if (!(v->type & (DML_OBJECT | DML_OBJECT2))) continue;
            if (uint16_t err = qx::objects::object_value(v)) return err;
        }
    }
    if ((l.type | right.type) & (DML_OBJECT | DML_OBJECT2)) return qx::msg::kTypeMismatchInvalidUseOfObject;
    // Text meets non-text: a text with a date or time is read as one.
    if ((l.type == DML_TEXT) != (right.type == DML_TEXT)) {
        if ((l.type == DML_DATE || l.type == DML_TIME) && right.type == DML_TEXT) {
            if (uint16_t err = text_to_date(right, l.type)) return err;
        } else if ((right.type == DML_DATE || right.type == DML_TIME) && l.type == DML_TEXT) {
            const uint16_t kind = right.type;
            if (uint16_t err = text_to_date(l, kind)) return err;
        } else {
            return qx::msg::kDataTypesDontMatch;
        }
    }
    if (l.type == DML_TEXT) return texts(l, right, op);
    if (!is_number(l.type) || !is_number(right.type)) return qx::msg::kDataTypesDontMatch;
    // Bring the classes together.
    if (l.type == DML_FLOAT || right.type == DML_FLOAT) return floats(l, as_double(l), as_double(right), op);
    if (l.type == DML_INTEGER && right.type == DML_INTEGER) return integers(l, l.v.i16, right.v.i16, op);
    // A left integer takes the right operand's kind. For example, 5 + a date becomes a date of 5,
    // so longs adds as a date.
    if (l.type == DML_INTEGER) {
        const int32_t widened = l.v.i16;
        l.type = right.type;
        l.v.i32 = widened;
    }
    return longs(l, l.v.i32, right.type == DML_INTEGER ? right.v.i16 : right.v.i32, op);
}

void APPLYOPERATOR(uint8_t op) {
    const uint16_t err = APPLYOPERATORAT(g_eval.sp, op);
    // The stack pointer moves up one slot before any error is raised, so the right operand is
    // dropped in either case.
    ++g_eval.sp;
    if (err) EVALERROR(err);
}
