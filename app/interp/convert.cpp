// Value and text conversion.
#include "interp/convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interp/evaluator.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/util_string.h"

namespace qx::interp {

NUMFORMAT g_program_numformat{};
NUMFORMAT* g_numformat = &g_program_numformat;
// The active session's separators, or the defaults when no session is set.
const NUMSEPS& session_seps() { return g_eval.session ? g_eval.session->seps : qx::fe::default_seps(); }

DATEFORMAT g_program_dateformat = qx::fe::default_date_format();

// The session's own date format if it has one, otherwise the program-wide one.
const DATEFORMAT& current_date_format() {
    return g_eval.session && g_eval.session->date_format ? *g_eval.session->date_format : g_program_dateformat;
}

const DATENAMES& session_date_names() {
    return g_eval.session ? g_eval.session->date_names : qx::fe::default_date_names();
}

// Case mapping goes through the national class and swap tables; a byte not marked as a lower- or
// upper-case letter comes back unchanged.
uint8_t to_upper_char(uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_LOWER) ? NATCASESWAPTABLE[c] : c; }
uint8_t to_lower_char(uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_UPPER) ? NATCASESWAPTABLE[c] : c; }

namespace {

bool is_letter(uint8_t c) { return NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER); }
bool is_digit(uint8_t c) { return NATCLASSTABLE[c] & CHARCLASS_DIGIT; }

// Shared result buffer for the number formatters; each call overwrites the text of the previous
// one.
char g_number_buffer[96];

// A magnitude as at most 14 significant digits with the position of the
// decimal point (digits before it); trailing zeros dropped, zero has none and dp 1.
struct Digits {
    std::string d;
    int dp = 1;
};

// Example: 1234.5 prints as "1.2345000000000e+03", giving digits "12345" with dp 4. 0.05 gives "5"
// with dp -1.
Digits decimal_digits(double magnitude) {
    Digits r;
    if (magnitude == 0) return r;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.13e", magnitude);
    const char* e = std::strchr(buf, 'e');
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') r.d.push_back(*p);
    r.dp = std::atoi(e + 1) + 1;
    while (!r.d.empty() && r.d.back() == '0') r.d.pop_back();
    return r;
}

// Keeps n digits, rounding half up on the first dropped digit.
void round_to(Digits& g, int n) {
    // Requires n below the digit count and at least 1. Example: "12345" kept to 4 becomes "1235";
    // "9996" kept to 3 carries to "100" with dp one higher.
    const bool up = g.d[n] >= '5';
    g.d.resize(n);
    if (!up) return;
    int i = n - 1;
    while (i >= 0 && g.d[i] == '9') g.d[i--] = '0';
    if (i < 0) {
        g.d = "1" + std::string(n - 1, '0');
        g.dp += 1;
    } else {
        ++g.d[i];
    }
}

class Writer {
public:
    explicit Writer(char* out) : out_(out) {}
    void put(char c) {
        // Characters beyond 95 are dropped, so finish always has room for the terminator.
        if (n_ + 1 < sizeof g_number_buffer) out_[n_++] = c;
    }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count; ++i) put(c);
    }
    size_t size() const { return n_; }
    void finish() { out_[n_] = 0; }

private:
    char* out_;
    size_t n_ = 0;
};

}  // namespace
}  // namespace qx::interp

using namespace qx::interp;

// Stops at n, at a NUL, or at once for a null source. It returns the count copied and writes no
// terminator.
uint16_t COPYCHARSN(char* destination, const char* source, uint16_t n) {
    uint16_t i = 0;
    for (; i < n && source && source[i]; ++i) destination[i] = source[i];
    return i;
}

// Blank-pads to exactly n characters and writes a NUL at destination[n], so destination needs n+1
// bytes. It always returns n.
uint16_t COPYPADBLANKS(char* destination, const char* source, uint16_t n) {
    const uint16_t copied = COPYCHARSN(destination, source, n);
    std::memset(destination + copied, ' ', n - copied);
    destination[n] = 0;
    return n;
}

// Only the low five bits select the mode. CASE_LOGICAL copies the text unchanged and returns -1 if
// any character, lower-cased, is outside the logic letters. Destination receives no terminator.
int16_t CONVERTCASE(char* destination, const char* source, uint16_t n, uint16_t mode) {
    mode &= 0x1F;
    const char* logic = "yntf";
    char own_logic[5] = {};
    const FILESESSION* session = g_eval.session;
    if (session && session->logic_chars[0]) {
        // The session holds the upper-case letters, then the same in lower case.
        const size_t half = std::strlen(session->logic_chars) / 2;
        // Example: logic_chars "JNjn" has half 2, so the accepted letters become "jn". A set
        // longer than four letters keeps the default.
        if (half > 0 && half <= 4) {
            std::memcpy(own_logic, session->logic_chars + half, half);
            logic = own_logic;
        }
    }
    bool word_start = true, first_letter = true;
    int16_t result = 0;
    for (uint16_t i = 0; i < n && source[i]; ++i) {
        uint8_t c = static_cast<uint8_t>(source[i]);
        switch (mode) {
        case CASE_LOWER: c = to_lower_char(c); break;
        case CASE_UPPER: c = to_upper_char(c); break;
        case CASE_FIRST:
            if (is_letter(c)) {
                c = first_letter ? to_upper_char(c) : to_lower_char(c);
                first_letter = false;
            }
            break;
        case CASE_WORDS:
            c = word_start ? to_upper_char(c) : to_lower_char(c);
            // A space, period or newline makes the next character upper case: "hello world"
            // becomes "Hello World".
            word_start = c == ' ' || c == '.' || c == '\n';
            break;
        case CASE_LOGICAL:
            if (!std::strchr(logic, to_lower_char(c))) result = -1;
            break;
        default: break;
        }
        destination[i] = static_cast<char>(c);
    }
    return result;
}

// Compares exactly n bytes without stopping at a NUL. The result is the difference of the first
// unequal pair after lower-casing.
int16_t COMPARENOCASE(const char* a, const char* b, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t x = to_lower_char(static_cast<uint8_t>(a[i]));
        const uint8_t y = to_lower_char(static_cast<uint8_t>(b[i]));
        if (x != y) return static_cast<int16_t>(x - y);
    }
    return 0;
}

char* LONGTOTEXT(char* out, int32_t value) {
    // Returns the position of the terminator so that callers can append right after the number.
    const int n = std::sprintf(out, "%ld", static_cast<long>(value));
    return out + n;
}

char* INTTOTEXT(char* out, int16_t value) { return LONGTOTEXT(out, value); }

// Example: "AB" with ',' gives "65,66". A negative length means the whole NUL-ended text.
void CHARSTOCODES(char* out, const char* text, char separator, int16_t length) {
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    for (size_t i = 0; i < n; ++i) {
        if (i) *out++ = separator;
        out += std::sprintf(out, "%u", static_cast<unsigned>(static_cast<uint8_t>(text[i])));
    }
    *out = 0;
}

// Non-digits separate codes, and a code ends after three digits: "65,66" gives "AB" and returns 2,
// while "1234" gives codes 123 and 4. A code above 255 returns minus the count converted so far.
// No terminator is written.
int16_t CODESTOCHARS(const char* text, char* out, uint16_t n) {
    int16_t count = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p && count < n) {
        if (!is_digit(*p)) {
            ++p;
            continue;
        }
        int code = 0;
        for (int k = 0; k < 3 && is_digit(*p); ++k) code = code * 10 + (*p++ - '0');
        if (code > 255) return static_cast<int16_t>(-count);
        out[count++] = static_cast<char>(code);
    }
    return count;
}

uint16_t TEXTTOLONG(const char* text, int32_t* out) {
    const char decimal = session_seps().decimal;
    char collected[24];
    size_t n = 0;
    // Reading stops at the session's decimal separator and keeps only digits and '-'. "1.234,56"
    // with decimal ',' yields 1234, and text with no digits yields 0.
    for (const char* p = text; *p && *p != decimal; ++p) {
        if (!is_digit(static_cast<uint8_t>(*p)) && *p != '-') continue;
        // More than 21 kept characters is rejected.
        if (n == 21) return qx::msg::kStringTooLong;
        collected[n++] = *p;
    }
    collected[n] = 0;
    *out = static_cast<int32_t>(std::strtoll(collected, nullptr, 10));
    return 0;
}

uint16_t TEXTTODOUBLE(const char* text, double* out, char decimal) {
    char collected[48];
    size_t n = 0;
    bool negative = false;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        // A '(' before any kept character marks the number negative. The closing ')' is simply
        // dropped with the other non-digits.
        if (c == '(' && n == 0) {
            negative = true;
            continue;
        }
        // The given decimal character becomes '.', and 'e' counts only after something is kept.
        // "(1 234,5)" with ',' reads as -1234.5.
        if (c == decimal) c = '.';
        else if ((c == 'e' || c == 'E') && n > 0) c = 'e';
        else if (!is_digit(static_cast<uint8_t>(c)) && c != '-') continue;
        // Beyond 44 kept characters the text raises a range error instead of being cut short.
        if (n == 44) {
            collected[n] = 0;
            RAISEERRORTEXT(collected, qx::msg::kNumberOutOfRange);
        }
        collected[n++] = c;
    }
    collected[n] = 0;
    char* end = collected;
    double d = std::strtod(collected, &end);
    if (!std::isfinite(d)) RAISEERRORTEXT(collected, qx::msg::kNumberOutOfRange);
    *out = negative ? -d : d;
    // Returns 1 when strtod consumed something and 0 when nothing numeric was found; the stored
    // value is then 0.
    return end != collected ? 1 : 0;
}

namespace {

char* format_double(double x, const NUMSEPS& seps) {
    const NUMFORMAT f = *g_numformat;
    // The format is copied and g_numformat is reset to the program format, so a temporary override
    // applies to one call only.
    g_numformat = &g_program_numformat;
    const int w = f.int_digits, d = f.dec_digits;
    Writer out(g_number_buffer);

    if (!std::isfinite(x)) {
        // Infinities and NaNs print as '#' across the field width, or a single '#' in free format.
        out.repeat('#', w + d > 0 ? w + d : 1);
        out.finish();
        return g_number_buffer;
    }
    const bool negative = x < 0;
    Digits g = decimal_digits(std::fabs(x));
    // A zero with NF_BLANK_ZERO is fully formatted and then blanked, keeping its width.
    const bool blank_zero = g.d.empty() && (f.flags & NF_BLANK_ZERO);
    bool sign_written = false;
    // Writes the sign and a leading currency symbol at most once, wherever the first call happens.
    // With NF_CURRENCY_APART that call comes before any fill.
    auto sign_part = [&] {
        if (sign_written) return;
        sign_written = true;
        if (negative) {
            out.put((f.flags & NF_PARENTHESES) ? '(' : '-');
        } else if (f.sign) {
            if (f.sign != ' ') out.put(static_cast<char>(f.sign));
            else if (f.int_fill) out.put(static_cast<char>(f.int_fill));
        }
        if ((f.flags & NF_CURRENCY_BEFORE) && !seps.currency_after) out.put(seps.currency);
    };
    if (f.flags & NF_CURRENCY_APART) sign_part();

    int exponent = 0;
    if (w == 0 && d == 0) {
        const int count = static_cast<int>(g.d.size());
        // Free format switches to exponent form for 15 or more integer digits, or when the digits
        // reach too far below the point. 1e20 becomes "1e20"; 1e-20 (dp -19, below -13) becomes
        // "1e-20".
        if (g.dp >= 15 || g.dp < count - 14) {
            exponent = g.dp - 1;
            g.dp = 1;
        }
        sign_part();
        if (g.dp < 1 && !g.d.empty()) out.put('0');
    } else {
        if (f.flags & NF_EXPONENT) {
            // The first w digits go before the point. 1234.5 with w=2 gives dp 2 and exponent 2.
            exponent = g.dp - w;
            g.dp = w;
        }
        // Rounding to d decimals.
        if (g.dp < -d) {
            // The value lies below the last shown decimal: with d=2, 0.0004 (dp -3) becomes zero.
            g.d.clear();
            g.dp = 0;
        } else if (static_cast<int>(g.d.size()) > g.dp + d) {
            const int keep = g.dp + d;
            // Rounding to no digits: with d=2, 0.005 (digits "5", dp -2) becomes "1" at dp -1,
            // that is 0.01.
            if (keep == 0) {
                if (g.d[0] >= '5') {
                    g.d = "1";
                    g.dp += 1;
                } else {
                    g.d.clear();
                    g.dp = 0;
                }
            } else {
                round_to(g, keep);
                while (!g.d.empty() && g.d.back() == '0') g.d.pop_back();
            }
        }
        // Too wide.
        if (g.dp > w) {
            // An integer part wider than w is replaced by w+d '#' characters, so 123 with w=2 and
            // d=2 shows "##.##".
            g.d.assign(w + d, '#');
            g.dp = w;
        }
        // Leading part.
        if (w > g.dp) {
            const bool fill = f.int_fill != 0;
            // A fill other than a space goes after the sign, as in "-***12". A space fill is
            // written first, putting the sign next to the digits.
            if (fill && f.int_fill != ' ') sign_part();
            if (fill) {
                // When the value is below 1, one place is left for the single '0' before the
                // point.
                int count = g.dp >= 1 ? w - g.dp : w - 1;
                if (f.flags & NF_THOUSANDS) count += (w - 1) / 3 + (1 - g.dp) / 3;
                out.repeat(static_cast<char>(f.int_fill), count);
            }
        }
        sign_part();
        // Values below 1 get a '0' before the decimal point.
        if (g.dp < 1) out.put('0');
    }

    // Integer digits.
    size_t used = 0;
    for (int place = g.dp; place >= 1; --place) {
        // Places beyond the stored digits print as '0': digits "12" at dp 4 give "1200".
        out.put(used < g.d.size() ? g.d[used++] : '0');
        // The separator follows places 4, 7 and so on, as in "1,234,567".
        if ((f.flags & NF_THOUSANDS) && place > 1 && (place - 1) % 3 == 0) out.put(seps.thousands);
    }
    // Decimal part.
    int taken = 0;
    // Leading decimal zeros: digits "5" at dp -2 print as ".005" after the '0'.
    if (g.dp < 0) {
        out.put(seps.decimal);
        out.repeat('0', -g.dp);
        taken = -g.dp;
    } else if (used < g.d.size()) {
        out.put(seps.decimal);
    } else if (d > 0 && f.dec_fill) {
        if (f.dec_fill != ' ') out.put(seps.decimal);
        else out.put(' ');
    }
    taken += static_cast<int>(g.d.size() - used);
    while (used < g.d.size()) out.put(g.d[used++]);
    // taken counts the decimals already written; the decimal fill pads them up to d.
    if (f.dec_fill && taken < d) out.repeat(static_cast<char>(f.dec_fill), d - taken);

    // Exponent.
    if (exponent != 0 || (f.flags & NF_EXPONENT)) {
        out.put('e');
        if (exponent < 0) out.put('-');
        else if (f.sign) out.put(static_cast<char>(f.sign));
        const int magnitude = exponent < 0 ? -exponent : exponent;
        // With a decimal fill the exponent is padded to three characters: 5 with fill '0' prints
        // "e005".
        if (f.dec_fill) {
            if (magnitude < 100) out.put(static_cast<char>(f.dec_fill));
            if (magnitude < 10) out.put(static_cast<char>(f.dec_fill));
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", magnitude);
        out.put(digits);
    }

    // Closing.
    if (f.flags & NF_PARENTHESES) out.put(negative ? ')' : ' ');
    // A trailing currency symbol goes after the number only when the session places currency
    // after. It is spaced off when apart or after a non-space fill.
    if ((f.flags & (NF_CURRENCY_AFTER | NF_CURRENCY_BEFORE)) && seps.currency_after) {
        if ((f.flags & NF_CURRENCY_APART) || (f.int_fill && f.int_fill != ' ')) out.put(' ');
        out.put(seps.currency);
    }
    if (f.flags & NF_PERCENT) out.put('%');
    out.finish();
    // Blanks every written character, including sign and currency.
    if (blank_zero) std::memset(g_number_buffer, ' ', out.size());
    return g_number_buffer;
}

}  // namespace

char* FORMATDOUBLE(double x) { return format_double(x, session_seps()); }

// Picks the union member by kind; dates and times print as their plain numbers here.
char* FORMATNUMVALUE(const DMLVALUE* value, uint16_t kind) {
    if (kind & DML_INTEGER) return FORMATDOUBLE(value->v.i16);
    if (kind & (DML_LONG | DML_DATE | DML_TIME)) return FORMATDOUBLE(value->v.i32);
    return FORMATDOUBLE(value->v.real);
}

char* FORMATVALUETEXT(const DMLVALUE* value, uint16_t kind) {
    if (kind & DML_INTEGER) {
        LONGTOTEXT(g_number_buffer, value->v.i16);
    } else if (kind & DML_LONG) {
        LONGTOTEXT(g_number_buffer, value->v.i32);
    } else if (kind & (DML_DATE | DML_TIME)) {
        // A zero date or time prints as "0" rather than a formatted date.
        if (value->v.i32 == 0) {
            std::strcpy(g_number_buffer, "0");
        } else {
            DATEFORMAT f = current_date_format();
            // Time values use the current date format with DF_TIME set, so they print as times.
            if (kind & DML_TIME) f.tflags |= DF_TIME;
            char buf[80];
            FILEFORMATDATE(value->v.i32, &f, &session_date_names(), &session_seps(), buf);
            std::snprintf(g_number_buffer, sizeof g_number_buffer, "%s", buf);
        }
    } else {
        NUMFORMAT free_format{};
        free_format.int_fill = ' ';
        free_format.dec_fill = ' ';
        // Restoring the saved pointer keeps any override set before this call, since format_double
        // itself resets g_numformat.
        NUMFORMAT* saved = g_numformat;
        g_numformat = &free_format;
        format_double(value->v.real, qx::fe::default_seps());  // '.' as the decimal character
        g_numformat = saved;
    }
    return g_number_buffer;
}

uint16_t CHECKEXPRTEXT(const char* text, uint16_t allowed_kinds, uint16_t flags) {
    const size_t n = std::strlen(text);
    // Flag 4 accepts empty text.
    if (n == 0 && (flags & 4)) return 0;
    std::string crunched(text);
    // Flag 1 crunches the text first, into a buffer twice its length plus two.
    if (flags & 1) {
        crunched.assign(2 * n + 2, '\0');
        CBCRUNCH(text, crunched.data(), 0);
        crunched.resize(std::strlen(crunched.c_str()));
    }
    std::string bound = crunched;
    // Flag 2 binds the crunched text into a buffer six times its size plus two, capped at 0xFFFF.
    // A binding error is returned as is.
    if (flags & 2) {
        bound.assign(6 * crunched.size() + 2, '\0');
        uint16_t length = 0;
        const size_t room = bound.size() > 0xFFFF ? 0xFFFF : bound.size();
        if (uint16_t err = bind_line(crunched.c_str(), bound.data(), static_cast<uint16_t>(room), 2, &length))
            return err;
        bound.resize(length);
    }
    const char* cursor = bound.c_str();
    uint16_t kind = 0;
    if (uint16_t err = EXPRCHECK(&cursor, nullptr, 0, nullptr, &kind)) return err;
    // The whole text must be one expression; anything left after it is rejected.
    if (*cursor) return qx::msg::kInvalidParameter;
    // An allowed_kinds of 0 accepts any result kind.
    if (allowed_kinds && !(kind & allowed_kinds)) return qx::msg::kDataTypesDontMatch;
    return 0;
}
