// How built-in functions read their arguments, shared by the function
// reader and the evaluator: the ways of reading, lone arguments (a scalar
// variable, quoted text or a short whole number standing alone before ','
// or ')', read in place as the evaluator would read it) and the results
// of one-argument functions.
#pragma once

#include <array>
#include <cstdint>

#include "interp/crunched.h"
#include "interp/variables.h"
#include "qx/dmlvalue.h"
#include "qx/tokens.h"

namespace qx::interp {

// Every character once, for CHR$: its one-character texts are read in place.
inline constexpr std::array<char, 256> kCharacterTable = [] {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = static_cast<char>(i);
    return t;
}();
inline const char* const kCharacters = kCharacterTable.data();

// How a function reads its arguments: one argument, then ')' (the rest);
// the first argument and then its own further ones; in a way of its own.
enum Reading : uint8_t { kOneArgument, kOwnArguments, kTextPart, kSpecial };
inline constexpr auto kReadings = [] {
    std::array<Reading, 512> t{};
    for (uint16_t id : {TK_IS, TK_ENTRYORDER, TK_LOOKUP, TK_DBCOUNT, TK_EODB, TK_MOD, TK_NEW, TK_OPEN, TK_RECCOUNT,
                        TK_EOF, TK_FOUND, TK_SER, TK_FILEINFO, TK_FIELDINFO_S, TK_EXISTS, TK_PAD_S})
        t[id] = kSpecial;
    for (uint16_t id : {TK_STR_S, TK_DATE_S, TK_TIME_S, TK_FIX, TK_FORMAT_S, TK_DDE_S, TK_REPLICATE, TK_IF})
        t[id] = kOwnArguments;
    for (uint16_t id : {TK_LEFT_S, TK_MID_S, TK_RIGHT_S, TK_INSTR}) t[id] = kTextPart;
    return t;
}();

// CHR$ of a number whose whole part is a character code (0 to 255): its
// one-character text into *out; false for anything else.
inline bool character_of(const DMLVALUE& x, DMLVALUE* out) {
    int32_t n;
    if (x.type == DML_INTEGER) {
        n = x.v.i16;
    } else if (x.type == DML_LONG) {
        n = x.v.i32;
    } else if (x.type == DML_FLOAT) {
        // Whole part 0 to 255: above -1 and below 256 (the conversion
        // truncates).
        const double d = x.v.real;
        if (!(d > -1.0 && d < 256.0)) return false;
        n = static_cast<int32_t>(d);
    } else {
        return false;
    }
    if (n < 0 || n > 255) return false;
    out->type = DML_TEXT;
    out->v.str.text = const_cast<char*>(&kCharacters[n]);
    out->v.str.len = 1;
    return true;
}

// A function of one argument, its argument's value read: its result, or
// the error the function answers (the argument's kind or range).
uint16_t one_argument_value(uint16_t id, const DMLVALUE& x, DMLVALUE* result);

inline bool ends_argument(char c) { return c == ',' || c == ')'; }
inline bool is_digit_char(uint8_t c) { return c >= '0' && c <= '9'; }

// An argument that is a lone scalar variable, quoted text or whole number of
// up to five digits before ',' or ')': its value into out (as the evaluator
// reads it) and p behind it; false for anything else.
inline bool lone_argument(const char*& p, DMLVALUE& out) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    if (b[0] == '"') {
        // As the text reader reads it: up to the closing quote, in place.
        const char* end = p + 1;
        while (*end && *end != '"') ++end;
        if (!*end || !ends_argument(end[1])) return false;
        out.type = DML_TEXT;
        out.v.str.text = const_cast<char*>(p + 1);
        out.v.str.len = static_cast<uint16_t>(end - p - 1);
        p = end + 1;
        return true;
    }
    if (is_digit_char(b[0])) {
        // As the evaluator reads a short whole number.
        int32_t n = 0;
        int k = 0;
        while (k < 5 && is_digit_char(b[k])) n = n * 10 + (b[k++] - '0');
        if (!ends_argument(static_cast<char>(b[k]))) return false;
        if (n <= INT16_MAX) {
            out.type = DML_INTEGER;
            out.v.i16 = static_cast<int16_t>(n);
        } else {
            out.type = DML_LONG;
            out.v.i32 = n;
        }
        p += k;
        return true;
    }
    if (token_at(p) != kRefVariable || !ends_argument(p[kRefSize])) return false;
    const VARRECORD* v = variable_at(p);
    if (!v || (v->value.type & (DML_OBJECT | DML_OBJECT2))) return false;
    out = v->value;
    out.type &= static_cast<uint16_t>(~DML_TRANSIENT);
    p += kRefSize;
    return true;
}

}  // namespace qx::interp
