// The extended functions reached through FN name(arguments): financial
// functions, FACT, DEC and HEX, text filters, file-name parts, character
// sets, PHONE and SYS.
#include "interp/extfunc.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/shellport.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"

using namespace qx::interp;

namespace {

// The enumerators index kFunctions, and their order matters: numeric_only treats everything from
// FACT to SLN as numeric by position, and match_name tries the names in this order and takes the
// first one that is a prefix of the text.
enum Fn : uint8_t { FACT, PMT, FV, PV, NPER, RATE, SLN, DEC, HEX, ALPHA, NUMERIC, PATH, ROOT, NAME, EXT,
                    ANSI, OEM, IBM, SYS, PHONE, kFnCount };

struct FnEntry {
    const char* name;
    // The most numeric arguments the function reads. Fewer may be given, and the rest stay 0
    // (RATE's guess stays 0.1); PHONE reads none.
    uint8_t numbers;  // numeric arguments
};

constexpr FnEntry kFunctions[kFnCount] = {
    {"FACT", 1}, {"PMT", 5},  {"FV", 5},   {"PV", 5},      {"NPER", 5}, {"RATE", 6}, {"SLN", 3},
    {"DEC", 1},  {"HEX", 1},  {"ALPHA", 1}, {"NUMERIC", 1}, {"PATH", 1}, {"ROOT", 1}, {"NAME", 1},
    {"EXT", 1},  {"ANSI", 1}, {"OEM", 1},  {"IBM", 1},     {"SYS", 1},  {"PHONE", 0},
};

// 170! is the largest factorial a double can hold, so FACT(171) would overflow.
constexpr int kMaxFactorial = 170;
// RATE's starting guess when its sixth argument is left out. evaluate_fn puts it in a[5] before
// the arguments are read.
constexpr double kRateGuess = 0.1;
constexpr double kRateTolerance = 1e-9;
constexpr int kRateSteps = 40;

// The functions that take only a number: FACT, PMT, FV, PV, NPER, RATE and SLN by enum order, plus
// HEX and SYS. The text branch rejects these, and the numeric branch rejects all the others.
bool numeric_only(Fn f) { return f <= SLN || f == HEX || f == SYS; }

[[noreturn]] void raise_named(Fn f, uint16_t code) { RAISEERRORTEXT(kFunctions[f].name, code); }

// The function named at p (blanks before it skipped); p is left behind the name.
Fn match_name(const char*& p) {
    while (*p == ' ') ++p;
    // Names are compared case-insensitively as a prefix of the text, so FACTX( matches FACT and
    // then fails on the missing parenthesis. A name not in the table raises an FN keyword error.
    for (int i = 0; i < kFnCount; ++i) {
        const char* name = kFunctions[i].name;
        size_t k = 0;
        while (name[k] && to_upper_char(static_cast<uint8_t>(p[k])) == static_cast<uint8_t>(name[k])) ++k;
        if (!name[k]) {
            p += k;
            return static_cast<Fn>(i);
        }
    }
    RAISEKEYWORDERROR(TK_FN, qx::msg::kIncorrectFunctionArgument);
}

// Turns an infinite or NaN result, such as an FV that overflows, into a floating-point math error
// named after the function.
double checked(Fn f, double x) {
    if (!std::isfinite(x)) math_error(MathFault::kFloatingPoint, kFunctions[f].name);
    return x;
}

// Argument layouts in a: PMT, FV and PV take rate, periods, two of payment/present/future value,
// then type. NPER takes rate, payment, present, future, type. RATE takes periods, payment,
// present, future, type, guess. SLN takes cost, salvage, life.
double financial(Fn f, const double* a) {
    const bool periods = f == PMT || f == FV || f == PV || f == RATE;
    const double type = a[4];
    // The type in a[4] must be 0 (payments at period end) or 1 (at period start) for every
    // function but SLN and FACT. An omitted type reads as 0.
    if (f != SLN && f != FACT && type != 0 && type != 1) raise_named(f, qx::msg::kInvalidNumericParameter);
    // The period count must be positive: a[0] for RATE, a[1] for PMT, FV and PV. NPER computes the
    // count, so it is not checked here.
    if (periods && !(a[f == RATE ? 0 : 1] > 0)) raise_named(f, qx::msg::kInvalidNumericParameter);
    switch (f) {
    case FACT: {
        if (a[0] < 0 || a[0] > kMaxFactorial) raise_named(f, qx::msg::kInvalidNumericParameter);
        double product = 1;
        // The cast truncates, so FACT(5.9) is 5·4·3·2 = 120, and FACT(0) and FACT(1) give 1.
        for (int n = static_cast<int>(a[0]); n > 1; --n) product *= n;
        return product;
    }
    // Straight-line depreciation per period. A life of 0 gives the whole amount, cost − salvage.
    // Example: SLN(1000, 100, 3) = 300.
    case SLN: return a[2] != 0 ? (a[0] - a[1]) / a[2] : a[0] - a[1];
    // Newton's method on F(x) + fv = 0, where F is the future value of pv and the payments at rate
    // x (payments one period earlier when type is 1) and dF is its derivative. It starts from the
    // guess and stops once a step falls below kRateTolerance, returning the rate after that step.
    case RATE: {
        const double nper = a[0], pmt = a[1], pv = a[2], fv = a[3];
        double x = a[5];
        for (int step = 0; step < kRateSteps; ++step) {
            // A rate of exactly 0 would divide by zero in F and dF, so reaching it raises instead
            // of stepping on.
            if (x == 0) raise_named(f, qx::msg::kInvalidNumericParameter);
            const double g = 1 + x;
            const double P = std::pow(g, nper);
            const double Q = nper * std::pow(g, nper - 1);
            const double F = (type == 1 ? pmt * g : pmt) * (P - 1) / x + pv * P;
            const double dF = (pmt / x + pv + (type == 1 ? pmt : 0)) * Q + pmt * (1 - P) / (x * x);
            if (dF == 0) raise_named(f, qx::msg::kInvalidNumericParameter);
            const double s = (F + fv) / dF;
            if (std::fabs(s) < kRateTolerance) return x - s;
            x -= s;
        }
        // Reached when there is no convergence within kRateSteps steps.
        raise_named(f, qx::msg::kFormulaTooComplex);
    }
    default: break;
    }
    const double rate = a[0];
    // When type is 1, k moves each payment one period earlier, which makes it worth (1 + rate)
    // times more.
    const double k = type == 1 ? 1 + rate : 1;
    if (f == NPER) {
        const double pmt = a[1], pv = a[2], fv = a[3];
        if (pmt == 0) raise_named(f, qx::msg::kInvalidNumericParameter);
        // With no interest the balance changes by pmt each period. Example: NPER(0, -100, 1000, 0)
        // = 10.
        if (rate == 0) return -(fv + pv) / pmt;
        const double q = pmt * k;
        // Solved from the future-value equation for P = (1 + rate)^n. Example NPER(0.01, -88.85,
        // 1000, 0): ratio = -88.85 / (10 - 88.85) ≈ 1.1268, and log 1.1268 / log 1.01 ≈ 12.
        const double ratio = (q - rate * fv) / (rate * pv + q);
        if (!(ratio > 0) || !(1 + rate > 0)) math_error(MathFault::kDomain, "NPER");
        return std::log(ratio) / std::log(1 + rate);
    }
    const double nper = a[1];
    const double P = std::pow(1 + rate, nper);
    switch (f) {
    case PMT: {
        const double pv = a[2], fv = a[3];
        if (rate == 0) return -(pv + fv) / nper;
        // Example PMT(0.01, 12, 1000, 0): P ≈ 1.126825, so −(0.01 · 1126.825) / 0.126825 ≈ −88.85.
        // With type 1, k = 1.01 gives ≈ −87.97.
        return -(rate * (pv * P + fv)) / ((P - 1) * k);
    }
    case FV: {
        const double pmt = a[2], pv = a[3];
        if (rate == 0) return -(pmt * nper + pv);
        return -((P - 1) / rate * pmt * k + P * pv);
    }
    default: {  // PV
        const double pmt = a[2], fv = a[3];
        if (rate == 0) return -(pmt * nper + fv);
        // The present value is the future-value sum discounted by P, with the sign flipped as in
        // PMT and FV.
        return -(((P - 1) / rate * pmt * k + fv) / P);
    }
    }
}

uint16_t hex_text(Fn f, double x, DMLVALUE* value) {
    const double whole = std::trunc(x);
    // The whole part must fit in 32 bits, signed or unsigned: −2147483648 through 4294967295.
    if (!(whole >= INT32_MIN && whole <= UINT32_MAX)) raise_named(f, qx::msg::kInvalidNumericParameter);
    // A negative number is written as its 32-bit two's complement.
    auto n = static_cast<uint32_t>(static_cast<int64_t>(whole));
    // Eight hex digits cover 32 bits. Digits are written from the end backward, and the result
    // starts at the last one written.
    char digits[9];
    int i = 8;
    digits[i] = 0;
    // A do-while, so 0 still yields "0". Example: 255 writes F and then F, giving "FF"; −1 gives
    // "FFFFFFFF".
    do {
        digits[--i] = "0123456789ABCDEF"[n & 15];
        n >>= 4;
    } while (n);
    return make_text(value, digits + i, static_cast<uint16_t>(8 - i));
}

uint16_t text_result(DMLVALUE* value, const std::string& s) {
    // Answers the error number instead of raising it; evaluate_fn raises whatever text_form
    // answers.
    if (s.size() > kMaxText) return qx::msg::kStringTooLong;
    return make_text(value, s.data(), static_cast<uint16_t>(s.size()));
}

uint16_t text_form(Fn f, const std::string& text, DMLVALUE* value) {
    switch (f) {
    case DEC: {
        // Digits accumulate from the left. A character outside 0–9, a–f and A–F raises at once
        // with the text, even after an overflow has been seen.
        uint32_t n = 0;
        bool too_big = false;
        for (char c : text) {
            const auto u = static_cast<uint8_t>(c);
            int digit;
            if (u >= '0' && u <= '9') digit = u - '0';
            else if (u >= 'a' && u <= 'f') digit = u - 'a' + 10;
            else if (u >= 'A' && u <= 'F') digit = u - 'A' + 10;
            else RAISEERRORTEXT(text.c_str(), qx::msg::kInvalidParameter);
            // 32 bits at most (FFFFFFFF is -1, as HEX writes it): a digit
            // more would push some out.
            if (n > 0x0FFFFFFFu) too_big = true;
            n = n * 16 + static_cast<uint32_t>(digit);
        }
        // Overflow is reported only after the whole text is scanned. "100000000" has nine digits
        // and fails, "FFFFFFFF" gives −1, and an empty text gives 0.
        if (too_big) RAISEERRORTEXT(text.c_str(), qx::msg::kNumberOutOfRange);
        value->type = DML_LONG;
        value->v.i32 = static_cast<int32_t>(n);
        return 0;
    }
    case ALPHA:
    case NUMERIC: {
        // Characters are kept by their class bits in NATCLASSTABLE: letters of either case for
        // ALPHA, digits for NUMERIC. Everything else is dropped.
        const uint8_t mask = f == ALPHA ? (CHARCLASS_UPPER | CHARCLASS_LOWER) : CHARCLASS_DIGIT;
        std::string kept;
        for (char c : text)
            if (NATCLASSTABLE[static_cast<uint8_t>(c)] & mask) kept.push_back(c);
        return text_result(value, kept);
    }
    case PATH:
    case ROOT:
    case NAME:
    case EXT: {
        char dir[qx::dos::kPathMax + 16], name[32], base[32], ext[16];
        // A text longer than kPathMax + 13 raises kNameTooLong without being split, as does a
        // nonzero answer from PATHSPLIT. Each of the four parts is returned from its own buffer.
        if (text.size() > qx::dos::kPathMax + 13 || PATHSPLIT(text.c_str(), dir, name, base, ext))
            RAISEERRORTEXT(text.c_str(), qx::msg::kNameTooLong);
        return text_result(value, f == PATH ? dir : f == ROOT ? base : f == NAME ? name : ext);
    }
    case ANSI:
    case OEM:
    case IBM: {
        std::string converted(text);
        // The conversion keeps the length, so converted starts as a copy and is overwritten in
        // place. OEM and IBM both convert ANSI to OEM.
        if (f == ANSI) qxplat::OemToAnsiBuff(text.data(), converted.data(), text.size());
        else qxplat::AnsiToOemBuff(text.data(), converted.data(), text.size());
        return text_result(value, converted);
    }
    default: {  // PHONE
        std::string digits;
        for (char c : text)
            if (NATCLASSTABLE[static_cast<uint8_t>(c)] & CHARCLASS_DIGIT) digits.push_back(c);
        // Only the digits count. A text with 10 digits becomes "(123) 456-7890", one with 7
        // becomes "123-4567", and any other text is returned unchanged.
        if (digits.size() == 10)
            return text_result(value, "(" + digits.substr(0, 3) + ") " + digits.substr(3, 3) + "-" + digits.substr(6));
        if (digits.size() == 7) return text_result(value, digits.substr(0, 3) + "-" + digits.substr(3));
        return text_result(value, text);
    }
    }
}

void evaluate_fn(const char** code, DMLVALUE* value) {
    const char* p = *code;
    const Fn f = match_name(p);
    while (*p == ' ') ++p;
    if (*p != '(') RAISEERROR(qx::msg::kOpeningParenthesisMissing);
    ++p;
    DMLVALUE first = take_argument(p);
    // A text first argument selects the text form, which takes exactly one argument: the closing
    // parenthesis must follow it.
    if (first.type == DML_TEXT) {
        if (numeric_only(f)) raise_named(f, qx::msg::kFunctionNotAllowedWithText);
        if (*p != ')') RAISEERROR(qx::msg::kClosingParenthesisMissing);
        const std::string text(first.v.str.text, first.v.str.len);
        *code = p + 1;
        if (uint16_t err = text_form(f, text, value)) RAISEERROR(err);
        return;
    }
    // Omitted trailing arguments stay 0, except RATE's guess in a[5].
    double a[6] = {0, 0, 0, 0, 0, kRateGuess};
    bool more = true;
    // Each argument read must be numeric. A comma after the last argument the function reads
    // leaves more set but takes nothing, so the check for ')' below raises.
    for (int i = 0; i < kFunctions[f].numbers; ++i) {
        if (!more) break;
        if (!number_of(first, a[i])) raise_named(f, qx::msg::kIncorrectFunctionArgument);
        more = *p == ',';
        if (more && i + 1 < kFunctions[f].numbers) {
            ++p;
            first = take_argument(p);
        }
    }
    // This check comes only after the arguments are read, so DEC(5) or PHONE(5) fail here with
    // kFunctionNotAllowedWithNumber.
    if (!numeric_only(f)) raise_named(f, qx::msg::kFunctionNotAllowedWithNumber);
    if (*p != ')') RAISEERROR(qx::msg::kClosingParenthesisMissing);
    *code = p + 1;
    if (f == HEX) {
        if (uint16_t err = hex_text(f, a[0], value)) RAISEERROR(err);
        return;
    }
    if (f == SYS) {
        const double item = std::trunc(a[0]);
        // The item number is truncated and must fit a signed 16-bit integer before the shell is
        // asked for it.
        if (!(item >= INT16_MIN && item <= INT16_MAX)) raise_named(f, qx::msg::kInvalidNumericParameter);
        value->type = DML_INTEGER;
        value->v.i16 = shell().system_item(static_cast<int16_t>(item));
        return;
    }
    value->type = DML_FLOAT;
    value->v.real = checked(f, financial(f, a));
}

}  // namespace

namespace qx::interp {

// Adapts EXTFUNCTION to the evaluator's operand signature; the evaluation context is not used.
uint16_t fn_operand(EVALCONTEXT*, const char** code, DMLVALUE* value) {
    return EXTFUNCTION(code, value);
}

}  // namespace qx::interp

// Errors raised while parsing or computing are caught here and answered as their number, 0 on
// success.
uint16_t EXTFUNCTION(const char** code, DMLVALUE* value) {
    return catch_errors(TRAP_CALLBACK, [&] { evaluate_fn(code, value); });
}
