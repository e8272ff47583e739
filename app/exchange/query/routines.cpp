// The operation routines, one per operation code, and the evaluation of the
// nodes that folding computes. Arithmetic, comparisons, logic, text and the
// mathematical functions are computed here; dates, times, formatting, DDE,
// file information and the FN family go to the interpreter's own function
// through a crunched call, so that a condition and a program agree.
//
// A routine answers 1 when it cannot handle its arguments (a kind it does
// not take, a value outside its domain); truth is -1, falsehood 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/query/optinternal.h"
#include "ports/evaluation.h"
#include "qx/msgnum.h"
#include "qx/fe_expr.h"
#include "qx/reftable.h"
#include "qx/tokens.h"
#include "qx/util_number.h"
#include "qx/util_string.h"

using namespace qx::exchange;
using namespace qx::exchange::qopt;

namespace {

// The answer every routine gives when it cannot handle its arguments; 0 means the result was
// written.
constexpr uint16_t kFail = 1;
// The most arguments QOPTDELEGATE passes to the interpreter; a call with more fails.
constexpr uint16_t kMaxDelegated = 6;

// A value is left out when it has no kind bits at all; a null value has a kind and also carries
// QV_LEFT_OUT.
bool left_out(const QOPTVALUE& v) { return !(v.kind & QV_KIND); }
bool is_null(const QOPTVALUE& v) { return (v.kind & QV_KIND) && (v.kind & QV_LEFT_OUT); }
// Text readers get an empty string for a value without data, so they never dereference null.
const char* text_of(const QOPTVALUE& v) { return v.data ? static_cast<const char*>(v.data) : ""; }

// The setters copy through memcpy because data is an untyped buffer that may not be aligned for
// the type.
void set_double(QOPTVALUE* r, double d) {
    r->kind = QV_DOUBLE;
    std::memcpy(r->data, &d, sizeof d);
}
void set_long(QOPTVALUE* r, int32_t n) {
    r->kind = QV_LONG;
    std::memcpy(r->data, &n, sizeof n);
}
void set_integer(QOPTVALUE* r, int16_t n) {
    r->kind = QV_INTEGER;
    std::memcpy(r->data, &n, sizeof n);
}
// Truth is stored as a 16-bit integer, -1 or 0, and the routine reports success.
uint16_t set_truth(QOPTVALUE* r, bool t) {
    set_integer(r, t ? -1 : 0);
    return 0;
}
// A finite double result, else the routine fails.
uint16_t set_finite(QOPTVALUE* r, double d) {
    // Infinity and NaN both fail, so an overflowing product or a domain error never reaches a
    // result.
    if (!std::isfinite(d)) return kFail;
    set_double(r, d);
    return 0;
}
uint16_t set_text(QOPTVALUE* r, const char* s, size_t n) {
    // ensure_text_room has to supply n bytes plus the terminator written below; memmove is used
    // because s may lie inside r's own buffer.
    if (!ensure_text_room(r, uint32_t(n))) return kFail;
    auto* out = static_cast<char*>(r->data);
    if (n) std::memmove(out, s, n);
    out[n] = 0;
    r->kind = QV_TEXT;
    r->length = uint16_t(n);
    return 0;
}
uint16_t set_text(QOPTVALUE* r, std::string_view s) { return set_text(r, s.data(), s.size()); }

// A number copied with its kind.
uint16_t copy_number(QOPTVALUE* r, const QOPTVALUE& v) {
    // Only the three numeric kinds are copied; text or a left-out value fails.
    switch (v.kind & QV_KIND) {
        case QV_DOUBLE: {
            double d;
            std::memcpy(&d, v.data, sizeof d);
            set_double(r, d);
            return 0;
        }
        case QV_INTEGER: {
            int16_t n;
            std::memcpy(&n, v.data, sizeof n);
            set_integer(r, n);
            return 0;
        }
        case QV_LONG: {
            int32_t n;
            std::memcpy(&n, v.data, sizeof n);
            set_long(r, n);
            return 0;
        }
        default: return kFail;
    }
}

// A 16-bit unsigned count: a double truncated, an integer as it is, the low
// 16 bits of a long.
bool value_count(const QOPTVALUE& v, uint32_t& out) {
    // Examples: the double -3.7 truncates to -3 and gives 0, 70000.0 gives 65535 and NaN gives 0;
    // the integer -1 gives 65535 and the long 65537 gives 1.
    switch (v.kind & QV_KIND) {
        case QV_DOUBLE: {
            double d;
            std::memcpy(&d, v.data, sizeof d);
            d = std::trunc(d);
            // d == d is false only for NaN, which gives 0.
            out = d < 0 || !(d == d) ? 0 : d > 65535 ? 65535 : uint32_t(d);
            return true;
        }
        case QV_INTEGER: {
            int16_t n;
            std::memcpy(&n, v.data, sizeof n);
            out = uint16_t(n);
            return true;
        }
        case QV_LONG: {
            int32_t n;
            std::memcpy(&n, v.data, sizeof n);
            out = uint16_t(n);
            return true;
        }
        default: return false;
    }
}

// The view covers length bytes of the buffer, not a scan to the terminator, so embedded zeros are
// kept.
bool value_text(const QOPTVALUE& v, std::string_view& out) {
    if ((v.kind & QV_KIND) != QV_TEXT) return false;
    out = std::string_view(text_of(v), v.length);
    return true;
}

// The generator of RND: its seed and the last number drawn.
uint32_t g_seed = 1;
// Kept apart from the seed so that RND(0) can give the last number again without drawing.
double g_last_random = 0;

// A linear congruential step; bits 16 to 30 of the seed give 15 bits, so the result runs from 0 up
// to 32767/32768 and never reaches 1.
double next_random() {
    g_seed = g_seed * 214013u + 2531011u;
    return ((g_seed >> 16) & 0x7FFF) / 32768.0;
}

// Case comes from the national class table, so letters outside ASCII change case too; a character
// of the other case or no case is returned as it is.
uint8_t upper(uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_LOWER) ? NATCASESWAPTABLE[c] : c; }
uint8_t lower(uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_UPPER) ? NATCASESWAPTABLE[c] : c; }
bool letter(uint8_t c) { return NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER); }

// The pattern-file test of CONTAINS through the interpreter.
uint16_t contains(QOPTVALUE* r, const QOPTVALUE& file, const QOPTVALUE& value) {
    // Both arguments must be text; the first names the pattern file, the second is the text tested
    // against it.
    std::string_view name, text;
    if (!value_text(file, name) || !value_text(value, text)) return kFail;
    // An empty file name matches nothing, and no file is consulted.
    if (name.empty()) return set_truth(r, false);
    uint16_t error = 0;
    // The name is copied to get a terminated string, while the text goes by pointer and length.
    const std::string path(name);
    const int16_t matched = qx::host::file_matches_pattern(path.c_str(), text.data(), uint16_t(text.size()), &error);
    // A host error is raised rather than returned, so it never becomes a plain failure of the
    // routine.
    if (error) query_raise(error);
    return set_truth(r, matched == -1);
}

uint16_t like(QOPTVALUE* r, const QOPTVALUE& text, const QOPTVALUE& pattern) {
    std::string_view t, p;
    if (!value_text(text, t) || !value_text(pattern, p)) return kFail;
    // FILEMATCH takes the text first and the pattern second; PLIKE reaches it with its arguments
    // swapped.
    return set_truth(r, FILEMATCH(uint16_t(t.size()), t.data(), uint16_t(p.size()), p.data()) != 0);
}

uint16_t compare_numbers(QOPTVALUE* r, uint16_t code, const QOPTVALUE& a, const QOPTVALUE& b) {
    double x, y;
    // value_double brings integers, longs and doubles to one kind, so mixed kinds compare by
    // value.
    if (!value_double(a, x) || !value_double(b, y)) return kFail;
    switch (code) {
        case QOP_EQ: return set_truth(r, x == y);
        case QOP_NE: return set_truth(r, x != y);
        case QOP_GT: return set_truth(r, x > y);
        case QOP_GE: return set_truth(r, x >= y);
        case QOP_LT: return set_truth(r, x < y);
        // Every code not named above is taken as less-or-equal; callers pass only the six numeric
        // comparisons.
        default: return set_truth(r, x <= y);
    }
}

uint16_t compare_texts(QOPTVALUE* r, uint16_t code, const QOPTVALUE& a, const QOPTVALUE& b) {
    std::string_view x, y;
    if (!value_text(a, x) || !value_text(b, y)) return kFail;
    // MEMCOMPARELEN compares both lengths explicitly, so texts with the same prefix still order.
    const int order = MEMCOMPARELEN(uint16_t(x.size()), x.data(), uint16_t(y.size()), y.data());
    switch (code) {
        case QOP_TEQ: return set_truth(r, order == 0);
        case QOP_TNE: return set_truth(r, order != 0);
        case QOP_TGT: return set_truth(r, order > 0);
        case QOP_TGE: return set_truth(r, order >= 0);
        case QOP_TLT: return set_truth(r, order < 0);
        default: return set_truth(r, order <= 0);
    }
}

// LEFT$ and RIGHT$ without a count: the text aligned, its blanks moved to
// the other end.
uint16_t align(QOPTVALUE* r, std::string_view s, bool left) {
    // Example: "  ab " with left gives "ab   ", and without left gives "   ab"; the length stays
    // the same.
    size_t lead = 0;
    while (lead < s.size() && s[lead] == ' ') ++lead;
    // The bound s.size() - lead keeps an all-blank text from being counted twice, so "   " gives
    // three blanks in total.
    size_t trail = 0;
    while (trail < s.size() - lead && s[s.size() - 1 - trail] == ' ') ++trail;
    const std::string blanks(lead + trail, ' ');
    const std::string_view core = s.substr(lead, s.size() - lead - trail);
    return set_text(r, left ? std::string(core) + blanks : blanks + std::string(core));
}

uint16_t negate(QOPTVALUE* r, const QOPTVALUE& a) {
    // a is copied into r first, so negation then reads and rewrites r in place.
    if (uint16_t e = copy_number(r, a)) return e;
    switch (r->kind) {
        case QV_DOUBLE: {
            double d;
            std::memcpy(&d, r->data, sizeof d);
            set_double(r, -d);
            return 0;
        }
        case QV_INTEGER: {
            int16_t n;
            std::memcpy(&n, r->data, sizeof n);
            // Negation goes through the unsigned type, so -32768 comes back as -32768 and the
            // result has no undefined overflow.
            set_integer(r, int16_t(-uint16_t(n)));
            return 0;
        }
        default: {
            int32_t n;
            std::memcpy(&n, r->data, sizeof n);
            set_long(r, int32_t(-uint32_t(n)));
            return 0;
        }
    }
}

uint16_t absolute(QOPTVALUE* r, const QOPTVALUE& a) {
    double d;
    if (!value_double(a, d)) return kFail;
    // The sign is judged as a double, but the result keeps the kind of the argument.
    return d < 0 ? negate(r, a) : copy_number(r, a);
}

// The routines computed here.
uint16_t native(uint16_t code, QOPTVALUE* r, QOPTVALUE* const* a, uint16_t n) {
    // Every routine needs at least one argument and the minimum from QOptTypeData; missing
    // optional arguments are then detected through left_out.
    if (!n || n < QOptTypeData[code].min_args) return kFail;
    double x = 0, y = 0;
    int32_t i = 0, j = 0;
    std::string_view s;
    switch (code) {
        case QOP_NOT:
            if (!value_double(*a[0], x)) return kFail;
            // A bitwise NOT worked in doubles: -1 - x turns -1 into 0 and 0 into -1, matching the
            // truth values.
            set_double(r, -1 - x);
            return 0;
        case QOP_POS: return copy_number(r, *a[0]);
        case QOP_NEG: return negate(r, *a[0]);
        case QOP_POWER:
            if (!value_double(*a[0], x) || !value_double(*a[1], y)) return kFail;
            // 0 to the power 0 is defined as 1 here; a negative base with a fractional exponent
            // gives NaN, which set_finite turns into a failure.
            return set_finite(r, x == 0 && y == 0 ? 1.0 : std::pow(x, y));
        case QOP_TIMES:
        case QOP_DIVIDE:
        case QOP_PLUS:
        case QOP_MINUS:
            if (!value_double(*a[0], x) || !value_double(*a[1], y)) return kFail;
            if (code == QOP_TIMES) return set_finite(r, x * y);
            // A zero divisor gives 0 instead of failing.
            if (code == QOP_DIVIDE) return set_finite(r, y == 0 ? 0.0 : x / y);
            return set_finite(r, code == QOP_PLUS ? x + y : x - y);
        case QOP_MOD:
            if (!value_long(*a[0], i) || !value_long(*a[1], j)) return kFail;
            // A divisor of 0 gives 0, as the quotient does; -1 always leaves 0.
            set_long(r, j == 0 || j == -1 ? 0 : i % j);
            return 0;
        case QOP_EQ: case QOP_NE: case QOP_GT: case QOP_GE: case QOP_LT: case QOP_LE:
            return compare_numbers(r, code, *a[0], *a[1]);
        case QOP_LIKE: return like(r, *a[0], *a[1]);
        case QOP_PLIKE: return like(r, *a[1], *a[0]);
        case QOP_CONTAINS: return contains(r, *a[0], *a[1]);
        case QOP_NOTLIKE:
        case QOP_NOTCONTAINS: {
            const uint16_t e = code == QOP_NOTLIKE ? like(r, *a[0], *a[1]) : contains(r, *a[0], *a[1]);
            if (e) return e;
            int16_t t;
            std::memcpy(&t, r->data, sizeof t);
            set_integer(r, int16_t(~t));
            return 0;
        }
        case QOP_AND:
            // The second argument is read only when the first is true.
            if (QOPTVALUETRUE(a[0]) != -1) {
                set_long(r, 0);
                return 0;
            }
            if (!value_long(*a[1], j)) return kFail;
            // -1 & j is j, so a true first argument gives the second as a long, not truth forced
            // to -1 or 0.
            set_long(r, -1 & j);
            return 0;
        case QOP_OR:
            if (QOPTVALUETRUE(a[0]) == -1) {
                set_long(r, -1);
                return 0;
            }
            // Both sides are needed here because a first argument that is not true may still carry
            // bits, such as 2 OR 1 giving 3.
            if (!value_long(*a[0], i) || !value_long(*a[1], j)) return kFail;
            set_long(r, i | j);
            return 0;
        case QOP_TPLUS: {
            std::string_view t;
            // Concatenation builds a temporary string, since r's buffer may be shared with an
            // argument.
            if (!value_text(*a[0], s) || !value_text(*a[1], t)) return kFail;
            return set_text(r, std::string(s) + std::string(t));
        }
        case QOP_TEQ: case QOP_TNE: case QOP_TGT: case QOP_TGE: case QOP_TLT: case QOP_TLE:
            return compare_texts(r, code, *a[0], *a[1]);
        case QOP_OJ_EQ: case QOP_OJ_NE: case QOP_OJ_GT: case QOP_OJ_GE: case QOP_OJ_LT: case QOP_OJ_LE:
        case QOP_OJ_LIKE: case QOP_OJ_PLIKE: case QOP_OJ_TEQ: case QOP_OJ_TNE: case QOP_OJ_TGT:
        case QOP_OJ_TGE: case QOP_OJ_TLT: case QOP_OJ_TLE: {
            // A null row of the optional file matches when the join was not negated.
            if (is_null(*a[1])) return set_truth(r, (a[1]->kind & QV_NULL_TRUE) != 0);
            // LIKE and PLIKE keep their order of arguments in the optional-join form.
            if (code == QOP_OJ_LIKE) return like(r, *a[0], *a[1]);
            if (code == QOP_OJ_PLIKE) return like(r, *a[1], *a[0]);
            // Text codes are mapped by their offset from QOP_OJ_TEQ onto QOP_TEQ, which holds only
            // while both groups list the six comparisons in the same order.
            if (code >= QOP_OJ_TEQ)
                return compare_texts(r, uint16_t(code - QOP_OJ_TEQ + QOP_TEQ), *a[0], *a[1]);
            return compare_numbers(r, uint16_t(QOP_EQ + (code - QOP_OJ_EQ) / 2), *a[0], *a[1]);
        }
        case QOP_ABS: return absolute(r, *a[0]);
        case QOP_ATN: case QOP_COS: case QOP_EXP: case QOP_SIN: case QOP_TAN: case QOP_INT:
        case QOP_LOG: case QOP_SQR:
            if (!value_double(*a[0], x)) return kFail;
            switch (code) {
                case QOP_ATN: return set_finite(r, std::atan(x));
                case QOP_COS: return set_finite(r, std::cos(x));
                case QOP_EXP: return set_finite(r, std::exp(x));
                case QOP_SIN: return set_finite(r, std::sin(x));
                case QOP_TAN: return set_finite(r, std::tan(x));
                case QOP_INT: return set_finite(r, std::floor(x));
                // LOG and SQR of 0 or below fail rather than give NaN or -inf; SQR(0) fails as
                // well because the test is strict.
                case QOP_LOG: return x > 0 ? set_finite(r, std::log(x)) : kFail;
                default: return x > 0 ? set_finite(r, std::sqrt(x)) : kFail;
            }
        case QOP_CHR: {
            uint32_t c = 0;
            // value_count has already clamped the count to 65535, so the explicit limit 255 keeps
            // the code in one byte.
            if (!value_count(*a[0], c) || c > 255) return kFail;
            const char ch = char(c);
            return set_text(r, &ch, 1);
        }
        case QOP_RND:
            if (!value_double(*a[0], x)) return kFail;
            // A negative argument reseeds: the value is truncated, limited to -4294967295, then
            // taken modulo 2^32, so the same negative number always restarts the same sequence.
            if (x < 0) g_seed = uint32_t(int64_t(std::fmax(std::trunc(x), -4294967295.0)));
            // RND(0) draws nothing and repeats g_last_random; a positive argument draws the next
            // number.
            if (x != 0) g_last_random = next_random();
            set_double(r, g_last_random);
            return 0;
        case QOP_SGN:
            if (!value_double(*a[0], x)) return kFail;
            set_integer(r, x > 0 ? 1 : x < 0 ? -1 : 0);
            return 0;
        case QOP_RIGHT:
        case QOP_LEFT: {
            if (!value_text(*a[0], s)) return kFail;
            // Without a count, or when the count is left out, LEFT$ and RIGHT$ align the text
            // instead of cutting it.
            if (n < 2 || left_out(*a[1])) return align(r, s, code == QOP_LEFT);
            uint32_t count = 0;
            if (!value_count(*a[1], count)) return kFail;
            // A count past the length gives the whole text; RIGHT$ takes the last k characters.
            const size_t k = std::min<size_t>(count, s.size());
            return set_text(r, code == QOP_LEFT ? s.substr(0, k) : s.substr(s.size() - k));
        }
        case QOP_MID: {
            uint32_t start = 0;
            if (!value_text(*a[0], s) || !value_count(*a[1], start)) return kFail;
            // Positions count from 1; 0 starts at the first character.
            start = std::clamp<uint32_t>(start, 1, uint32_t(s.size() + 1));
            // Example: "hello" with start 2 gives 4 characters; a third argument of 3 then gives
            // "ell".
            size_t count = s.size() - (start - 1);
            if (n >= 3 && !left_out(*a[2])) {
                uint32_t asked = 0;
                if (!value_count(*a[2], asked)) return kFail;
                count = std::min<size_t>(count, asked);
            }
            return set_text(r, s.substr(start - 1, count));
        }
        case QOP_LCASE:
        case QOP_UCASE:
        case QOP_FCASE: {
            if (!value_text(*a[0], s)) return kFail;
            std::string t(s);
            bool first = true;
            // Each character is changed in a copy, so the argument is never modified.
            for (char& c : t) {
                const auto u = uint8_t(c);
                if (code == QOP_LCASE) c = char(lower(u));
                else if (code == QOP_UCASE) c = char(upper(u));
                else if (letter(u)) c = char(std::exchange(first, false) ? upper(u) : lower(u));
            }
            return set_text(r, t);
        }
        case QOP_LTRIM:
        case QOP_TRIM: {
            if (!value_text(*a[0], s)) return kFail;
            if (code == QOP_LTRIM) {
                // An all-blank text gives the empty text; TRIM below removes only the trailing
                // blanks.
                const size_t k = s.find_first_not_of(' ');
                return set_text(r, k == s.npos ? std::string_view() : s.substr(k));
            }
            size_t k = s.size();
            while (k && s[k - 1] == ' ') --k;
            return set_text(r, s.substr(0, k));
        }
        case QOP_PAD:
        case QOP_PADFIELD: {
            if (!value_text(*a[0], s)) return kFail;
            // PADFIELD defaults to the capacity of the argument's buffer, PAD to the text's own
            // length; a second argument overrides either.
            uint32_t width = code == QOP_PADFIELD ? a[0]->capacity : uint32_t(s.size());
            if (n >= 2 && !left_out(*a[1]) && !value_count(*a[1], width)) return kFail;
            // The text is first cut to the width and then filled with blanks, so "abc" at width 5
            // gives "abc  " and at width 2 gives "ab".
            std::string t(s.substr(0, std::min<size_t>(width, s.size())));
            t.resize(width, ' ');
            return set_text(r, t);
        }
        case QOP_LEN:
            if (!value_text(*a[0], s)) return kFail;
            set_long(r, int32_t(s.size()));
            return 0;
        case QOP_ASC:
            if (!value_text(*a[0], s)) return kFail;
            // The byte is read as unsigned, so a character above 127 gives a positive code.
            set_integer(r, s.empty() ? 0 : uint8_t(s[0]));
            return 0;
        case QOP_IF: {
            // Only exactly -1 selects the second argument; every other value, including 1, selects
            // the third.
            const QOPTVALUE& chosen = QOPTVALUETRUE(a[0]) == -1 ? *a[1] : *a[2];
            if ((chosen.kind & QV_KIND) != QV_TEXT) return copy_number(r, chosen);
            return set_text(r, text_of(chosen), chosen.length);
        }
        default: return kFail;
    }
}

// The functions that the interpreter computes: the language token, and for
// the FN family the function's name.
struct Delegated {
    // The operation code that the entry serves.
    uint16_t code;
    // The interpreter's token written into the crunched call.
    uint16_t token;
    // The name appended after TK_FN for the FN family; null for every other token.
    const char* name;
};
constexpr Delegated kDelegated[] = {
    {QOP_STR, TK_STR_S, nullptr},        {QOP_DAYS, TK_DAYS, nullptr},
    {QOP_DAY, TK_DAY, nullptr},          {QOP_DAYNAME, TK_DAY_S, nullptr},
    {QOP_MONTHNAME, TK_MONTH_S, nullptr}, {QOP_MONTH, TK_MONTH, nullptr},
    {QOP_YEAR, TK_YEAR, nullptr},        {QOP_TIMETEXT, TK_TIME_S, nullptr},
    {QOP_TIMEVAL, TK_TIMEVAL, nullptr},  {QOP_HRS, TK_HRS, nullptr},
    {QOP_MINS, TK_MINS, nullptr},        {QOP_SECS, TK_SECS, nullptr},
    {QOP_THOUSECS, TK_THOUSECS, nullptr}, {QOP_DATETEXT, TK_DATE_S, nullptr},
    {QOP_DDE, TK_DDE_S, nullptr},        {QOP_INSTR, TK_INSTR, nullptr},
    {QOP_VAL, TK_VAL, nullptr},          {QOP_FORMAT, TK_FORMAT_S, nullptr},
    {QOP_FILEINFO, TK_FILEINFO, nullptr}, {QOP_FIELDINFO, TK_FIELDINFO_S, nullptr},
    {QOP_DBCOUNT, TK_DBCOUNT, nullptr},  {QOP_EODB, TK_EODB, nullptr},
    {QOP_FN_FACT, TK_FN, "FACT"},        {QOP_FN_FV, TK_FN, "FV"},
    {QOP_FN_NPER, TK_FN, "NPER"},        {QOP_FN_PMT, TK_FN, "PMT"},
    {QOP_FN_PV, TK_FN, "PV"},            {QOP_FN_RATE, TK_FN, "RATE"},
    {QOP_FN_SLN, TK_FN, "SLN"},          {QOP_FN_ALPHA, TK_FN, "ALPHA"},
    {QOP_FN_ANSI, TK_FN, "ANSI"},        {QOP_FN_DEC, TK_FN, "DEC"},
    {QOP_FN_EXT, TK_FN, "EXT"},          {QOP_FN_HEX, TK_FN, "HEX"},
    {QOP_FN_IBM, TK_FN, "IBM"},          {QOP_FN_NAME, TK_FN, "NAME"},
    {QOP_FN_NUMERIC, TK_FN, "NUMERIC"},  {QOP_FN_PATH, TK_FN, "PATH"},
    {QOP_FN_ROOT, TK_FN, "ROOT"},        {QOP_FN_SYS, TK_FN, "SYS"},
    {QOP_FN_PHONE, TK_FN, "PHONE"},
};

// The entry of a delegated code in the table above, or -1; found when compiling.
constexpr int delegated_entry(uint16_t code) {
    // A linear scan, but it runs at compile time through routine's constexpr, so it costs nothing
    // when evaluating.
    for (size_t i = 0; i < std::size(kDelegated); ++i)
        if (kDelegated[i].code == code) return int(i);
    return -1;
}

template <uint16_t Code>
uint16_t routine(QOPTVALUE* result, QOPTVALUE* const* args, uint16_t count) {
    // Each instantiation decides at compile time whether its code goes to the interpreter or to
    // native.
    constexpr int entry = delegated_entry(Code);
    if constexpr (entry >= 0) {
        return QOPTDELEGATE(kDelegated[entry].token, kDelegated[entry].name, count, result, args);
    } else {
        return native(Code, result, args, count);
    }
}

template <size_t... Codes>
constexpr std::array<QOPTROUTINE, sizeof...(Codes)> make_routines(std::index_sequence<Codes...>) {
    // One pointer per index of the sequence, so the table is indexed directly by operation code.
    return {&routine<uint16_t(Codes)>...};
}

constexpr auto kRoutines = make_routines(std::make_index_sequence<189>());

// ---------------------------------------------------------------------------
// Temporary variables that carry values into a crunched call. Each nesting
// level of calls has its own set, bound once in the reference table.

constexpr uint16_t kTempCount = 16;

struct TempSet {
    // The variables that carry arguments, and the ids their references use.
    VARRECORD variables[kTempCount]{};
    // An id of 0 marks a variable whose binding failed; reference refuses it.
    uint32_t ids[kTempCount]{};
};

// The sets are owned here and kept for the whole run, so each binding is made only once per
// nesting level.
std::vector<std::unique_ptr<TempSet>> g_temp_sets;
// The number of sets in use; nested calls must end in the reverse order they began, which the
// scoped TempVariables objects guarantee.
size_t g_temp_depth = 0;

}  // namespace

namespace qx::exchange::qopt {

// The temporary variables of one crunched call.
class TempVariables {
public:
    TempVariables() {
        // A new set is made only when every existing set is in use, that is, on the first call at
        // a deeper level.
        if (g_temp_depth == g_temp_sets.size()) {
            auto set = std::make_unique<TempSet>();
            for (uint16_t i = 0; i < kTempCount; ++i) {
                // Each variable gets a name built from its position in the set before it is bound.
                std::snprintf(set->variables[i].name, sizeof set->variables[i].name, "~QOPT%u", unsigned(i));
                set->ids[i] = qx_ref_bind(&set->variables[i], QXREF_VARIABLE);
            }
            g_temp_sets.push_back(std::move(set));
        }
        // The set is taken by depth, so a call made while evaluating another call's arguments uses
        // a different set.
        set_ = g_temp_sets[g_temp_depth++].get();
    }
    ~TempVariables() {
        // The values are cleared so that no variable keeps pointing at a query's buffers after the
        // call.
        for (VARRECORD& v : set_->variables) v.value = DMLVALUE{};
        --g_temp_depth;
    }
    TempVariables(const TempVariables&) = delete;
    TempVariables& operator=(const TempVariables&) = delete;

    // Appends a reference to the next variable, holding value; false for a
    // value no variable holds.
    bool reference(const QOPTVALUE& value, std::string& out) {
        // Fails after all 16 variables are used, or when this variable never got an id.
        if (used_ == kTempCount || !set_->ids[used_]) return false;
        DMLVALUE& v = set_->variables[used_].value;
        v = DMLVALUE{};
        switch (value.kind & QV_KIND) {
            case QV_TEXT:
                v.type = DML_TEXT;
                // The variable points at the value's own text rather than copying it, so the value
                // must outlive the call.
                v.v.str.text = const_cast<char*>(text_of(value));
                v.v.str.len = value.length;
                break;
            // Each numeric kind is copied into the matching member of the variable's value.
            case QV_DOUBLE: v.type = DML_FLOAT, std::memcpy(&v.v.real, value.data, 8); break;
            case QV_INTEGER: v.type = DML_INTEGER, std::memcpy(&v.v.i16, value.data, 2); break;
            case QV_LONG: v.type = DML_LONG, std::memcpy(&v.v.i32, value.data, 4); break;
            default: return false;
        }
        append_reference(set_->ids[used_++], out);
        return true;
    }

    static void append_reference(uint32_t id, std::string& out) {
        // A reference is the token byte, the variable marker, then the id written by ref_put from
        // the third byte on.
        uint8_t ref[kRefBytes] = {kToken, qx::kRefVariable};
        qx::ref_put(ref + 2, id);
        out.append(reinterpret_cast<const char*>(ref), kRefBytes);
    }

private:
    TempSet* set_;
    uint16_t used_ = 0;
};

bool value_long(const QOPTVALUE& v, int32_t& out) {
    // A long is taken as it is; every other kind goes through a double.
    if ((v.kind & QV_KIND) == QV_LONG) {
        std::memcpy(&out, v.data, sizeof out);
        return true;
    }
    double d;
    if (!value_double(v, d)) return false;
    d = std::trunc(d);
    // Out-of-range values fail, and so does NaN, because both comparisons are false for it.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return false;
    out = int32_t(d);
    return true;
}

// The node's value points into the variable's own storage, so it sees the variable's current
// content without copying it.
void refresh_variable(QOPTNODE* node) {
    DMLVALUE& v = node->variable->value;
    // The kind is the DML type masked with QV_KIND.
    node->value.kind = v.type & QV_KIND;
    if (v.type == DML_TEXT) {
        node->value.data = v.v.str.text;
        node->value.length = v.v.str.len;
    } else {
        node->value.data = &v.v;
    }
}

uint16_t evaluate_operation(QOPTNODE* node) {
    QOPTVALUE* args[QN_CALL_ARGS];
    // Variables are refreshed on every evaluation, so a changed variable is seen on the next
    // record.
    for (uint16_t i = 0; i < node->arg_count; ++i) {
        if (node->args[i]->kind == QN_VARIABLE) refresh_variable(node->args[i]);
        args[i] = &node->args[i]->value;
    }
    // Checked after the arguments are gathered but before indexing, so a code past the table fails
    // instead of reading outside it.
    if (node->code > QOP_LAST) return kFail;
    return QOPTROUTINES[node->code](&node->value, args, node->arg_count);
}

// The value of the interpreter's answer in a node: a text in the node's
// buffer (grown when needed), a number by value.
uint16_t take_answer(QOPTVALUE* r, const DMLVALUE& v, uint16_t no_room) {
    // The kind the node already has decides whether a text or a numeric answer is accepted; a
    // mismatch fails.
    const bool wants_text = r->kind == QV_TEXT;
    switch (v.type) {
        case DML_TEXT:
            if (!wants_text) return kFail;
            // A text that does not fit answers no_room instead of kFail, so callers can tell the
            // two apart.
            return set_text(r, v.v.str.text ? v.v.str.text : "", v.v.str.len) ? no_room : 0;
        case DML_FLOAT:
            if (wants_text) return kFail;
            set_double(r, v.v.real);
            return 0;
        case DML_INTEGER:
            if (wants_text) return kFail;
            set_integer(r, v.v.i16);
            return 0;
        case DML_LONG:
        // Dates and times arrive as 32-bit numbers and are kept as longs.
        case DML_DATE:
        case DML_TIME:
            if (wants_text) return kFail;
            set_long(r, v.v.i32);
            return 0;
        default: return kFail;
    }
}

// The call is built as crunched code: a reference to the function's variable, then each argument
// in parentheses, evaluated by the interpreter.
uint16_t evaluate_call(QOPTAREA*, QOPTNODE* node) {
    TempVariables temps;
    std::string code;
    const uint32_t id = qx_ref_bind(node->variable, QXREF_VARIABLE);
    if (!id) return qx::msg::kInsufficientMemory;
    TempVariables::append_reference(id, code);
    code += '(';
    for (uint16_t i = 0; i < node->arg_count; ++i) {
        QOPTNODE* arg = node->args[i];
        if (i) code += ',';
        // An element node without subscripts stands for a whole array, passed by reference as
        // name().
        if (arg->kind == QN_ELEMENT && !arg->arg_count) {
            const uint32_t array = qx_ref_bind(arg->variable, QXREF_VARIABLE);
            if (!array) return qx::msg::kInsufficientMemory;
            TempVariables::append_reference(array, code);
            code += "()";
            continue;
        }
        if (arg->kind == QN_VARIABLE) refresh_variable(arg);
        // Any other argument is passed through a temporary variable; a kind no variable can hold
        // stops the call.
        if (!temps.reference(arg->value, code)) return qx::msg::kQueryOptimizationError;
    }
    code += ')';
    const char* end = nullptr;
    DMLVALUE answer{};
    if (uint16_t e = qx::host::evaluate_query_expression(code.c_str(), &end, &answer)) return e;
    // The interpreter must have consumed the whole code; stopping early counts as an error.
    if (!end || *end) return qx::msg::kQueryOptimizationError;
    const uint16_t e = take_answer(&node->value, answer, 88);
    // A text that does not fit gives 88, and a kind mismatch gives 181.
    return e == kFail ? 181 : e;
}

// Reads one element of an array variable, computing its position from the subscripts.
uint16_t evaluate_element(QOPTAREA* area, QOPTNODE* node) {
    const ARRAYDESC* array = node->variable->array;
    if (!array) return qx::msg::kQueryOptimizationError;
    if (!node->arg_count) return qx::msg::kIncompleteStatement;
    // The first subscript varies fastest, as the interpreter stores arrays.
    uint32_t index = 0, stride = 1;
    for (uint16_t i = 0; i < node->arg_count; ++i) {
        QOPTNODE* arg = node->args[i];
        if (arg->kind == QN_VARIABLE) refresh_variable(arg);
        int32_t s = 0;
        if (!value_long(arg->value, s)) return kFail;
        // Each subscript is checked against its own dimension, from 0 up to one less than that
        // dimension.
        if (s < 0 || s >= array->dims[i]) return qx::msg::kInvalidSubscriptForArray;
        index += uint32_t(s) * stride;
        stride *= array->dims[i];
    }
    // Also guards against a product of dimensions larger than the elements the array holds.
    if (index >= array->count) return qx::msg::kInvalidSubscriptForArray;
    // Elements are stored in blocks of ARRAY_BLOCK_ELEMENTS; the quotient picks the block and the
    // remainder the slot.
    const void* block = array->blocks[index / ARRAY_BLOCK_ELEMENTS];
    const uint32_t slot = index % ARRAY_BLOCK_ELEMENTS;
    switch (array->kind) {
        case DML_TEXT: {
            const char* text = static_cast<char* const*>(block)[slot];
            // A null text element reads as empty.
            const size_t length = text ? std::strlen(text) : 0;
            // A copy of its own: later changes of the array do not reach the
            // query. A buffer the node has is used again when it is large enough.
            if (!node->owns_text || length > node->value.capacity) {
                // A buffer the node owns is freed before a larger one is given; owns_text is
                // cleared first so a failed give leaves no freed buffer marked as owned.
                if (node->owns_text) SUBHEAPFREE(node->value.data);
                node->owns_text = 0;
                if (!give_text_buffer(area, node, uint32_t(length))) return qx::msg::kInsufficientMemory;
            }
            if (length) std::memcpy(node->value.data, text, length);
            static_cast<char*>(node->value.data)[length] = 0;
            node->value.kind = QV_TEXT;
            node->value.length = uint16_t(length);
            return 0;
        }
        case DML_FLOAT: set_double(&node->value, static_cast<const double*>(block)[slot]); return 0;
        case DML_INTEGER: set_integer(&node->value, static_cast<const int16_t*>(block)[slot]); return 0;
        case DML_LONG: set_long(&node->value, static_cast<const int32_t*>(block)[slot]); return 0;
        default: return qx::msg::kQueryOptimizationError;
    }
}

}  // namespace qx::exchange::qopt

extern "C" {

// Exported for C callers; it points into the table built at compile time.
const QOPTROUTINE* const QOPTROUTINES = kRoutines.data();

// Only a numeric value exactly equal to -1 is true; 1, any other number, text and left-out values
// are all false.
int16_t QOPTVALUETRUE(const QOPTVALUE* value) {
    switch (value->kind & QV_KIND) {
        case QV_DOUBLE: {
            double d;
            std::memcpy(&d, value->data, sizeof d);
            return d == -1.0 ? -1 : 0;
        }
        case QV_INTEGER: {
            int16_t n;
            std::memcpy(&n, value->data, sizeof n);
            return n == -1 ? -1 : 0;
        }
        case QV_LONG: {
            int32_t n;
            std::memcpy(&n, value->data, sizeof n);
            return n == -1 ? -1 : 0;
        }
        default: return 0;
    }
}

uint16_t QOPTDELEGATE(uint16_t token, const char* name, uint16_t count, QOPTVALUE* result,
                      QOPTVALUE* const* args) {
    // The first argument must be present; a left-out first argument fails before any code is
    // built.
    if (!count || count > kMaxDelegated || left_out(*args[0])) return kFail;
    TempVariables temps;
    std::string code;
    // The code starts with the token byte and the function's token, then the FN name if there is
    // one.
    code += char(kToken);
    code += char(token);
    if (name) code += name;
    code += '(';
    // The list stops at the first left-out argument, so later arguments are ignored and the
    // function sees a shorter list.
    for (uint16_t i = 0; i < count && !left_out(*args[i]); ++i) {
        if (i) code += ',';
        if (!temps.reference(*args[i], code)) return kFail;
    }
    code += ')';
    DMLVALUE answer{};
    // The FN family and the other functions go to separate entry points of the interpreter.
    const uint16_t e = token == TK_FN ? qx::host::evaluate_fn_call(code.c_str(), &answer)
                                      : qx::host::evaluate_function_call(code.c_str(), &answer);
    // Host errors are raised; otherwise the answer is stored in result, and a text that does not
    // fit simply fails.
    if (e) query_raise(e);
    return take_answer(result, answer, kFail);
}

}  // extern "C"
