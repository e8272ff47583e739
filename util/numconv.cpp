// Number conversion: text to numbers and numbers to text.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/util_number.h"
#include "qx/util_string.h"
#include "util_internal.h"

namespace {

using uchar = unsigned char;

bool is_digit(uchar c) { return NATCLASSTABLE[c] & CHARCLASS_DIGIT; }

const uchar* skip_blanks(const uchar* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

uint16_t to_text(uint32_t magnitude, bool negative, char* buf, uint16_t radix) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (radix < 2 || radix > 36) return 1;
    if (!buf) return 1;
    char tmp[33];
    int n = 0;
    do {
        tmp[n++] = kDigits[magnitude % radix];
        magnitude /= radix;
    } while (magnitude);
    char* out = buf;
    if (negative) *out++ = '-';
    while (n) *out++ = tmp[--n];
    *out = 0;
    return 0;
}

// The remaining fraction after `from` of the digits written exceeds 1e-8:
// digits[i] is the digit worth 10^-(i+1).
bool fraction_left(const std::string& digits, size_t from) {
    if (from >= 8) return false;
    for (size_t i = from; i < 7 && i < digits.size(); ++i)
        if (digits[i] != '0') return true;
    if (digits.size() <= 7) return false;
    if (digits[7] > '1') return true;
    if (digits[7] < '1') return false;
    return digits.find_first_not_of('0', 8) != std::string::npos;
}

}  // namespace

QX_EXPORT int32_t NUMTEXTTOLONG(const char* text) {
    if (!text) return 0;
    const uchar* p = skip_blanks(reinterpret_cast<const uchar*>(text));
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    uint32_t v = 0;  // wraps like the 32-bit arithmetic it stands for
    for (; is_digit(*p); ++p) v = v * 10u + (*p - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
}

QX_EXPORT double NUMTEXTTODOUBLE(const char* text, char separator) {
    if (!text) return 0.0;
    const uchar* p = skip_blanks(reinterpret_cast<const uchar*>(text));
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // The digits are gathered and converted in one step, correctly rounded.
    std::string num;
    for (; is_digit(*p); ++p) num += static_cast<char>(*p);
    if (num.empty()) num = "0";
    if (*p == static_cast<uchar>(separator) && p[1]) {
        ++p;
        num += '.';
        for (; is_digit(*p); ++p) num += static_cast<char>(*p);
    }
    int32_t exponent = 0;
    uchar e = *p;
    if (NATCLASSTABLE[e] & CHARCLASS_UPPER) e = NATCASESWAPTABLE[e];
    if (e == 'e') exponent = NUMTEXTTOLONG(reinterpret_cast<const char*>(p + 1));
    num += 'e';
    num += std::to_string(exponent);
    double v = 0.0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ec == std::errc::result_out_of_range) v = exponent < 0 ? 0.0 : HUGE_VAL;
    return negative ? -v : v;
}

QX_EXPORT uint16_t NUMINTTOTEXT(uint16_t value, uint16_t is_signed, char* buf, uint16_t radix) {
    bool negative = is_signed && (value & 0x8000u);
    uint32_t magnitude = negative ? 0x10000u - value : value;
    return to_text(magnitude, negative, buf, radix);
}

QX_EXPORT uint16_t NUMLONGTOTEXT(uint32_t value, uint16_t is_signed, char* buf, uint16_t radix) {
    bool negative = is_signed && (value & 0x80000000u);
    uint32_t magnitude = negative ? 0u - value : value;
    return to_text(magnitude, negative, buf, radix);
}

// One digit before the separator, fraction digits while what remains of the
// mantissa exceeds 1e-8 (so at most 8, cut rather than rounded), and the
// exponent when it is not 0. The digits are those of the shortest text that
// reads back as the value.
QX_EXPORT uint16_t NUMDOUBLETOTEXT(double value, char separator, char* buf) {
    if (!buf) return 0;
    char* out = buf;
    if (value == 0.0) {
        std::strcpy(buf, "0");
        return 0;
    }
    if (std::signbit(value)) *out++ = '-';
    double v = std::fabs(value);
    if (!std::isfinite(v)) {
        std::strcpy(out, std::isnan(v) ? "nan" : "inf");
        return 0;
    }
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    *r.ptr = 0;
    // sci is d[.ddd]e(+|-)xx
    const char* epos = std::strchr(sci, 'e');
    std::string fraction;
    if (sci[1] == '.') fraction.assign(sci + 2, static_cast<size_t>(epos - (sci + 2)));
    const int exponent = std::atoi(epos + 1);
    *out++ = sci[0];
    size_t n = 0;
    while (fraction_left(fraction, n)) ++n;
    if (n > 0) {
        *out++ = separator;
        std::memcpy(out, fraction.data(), n);
        out += n;
    }
    if (exponent != 0) {
        *out++ = 'e';
        out += std::sprintf(out, "%d", exponent);
    }
    *out = 0;
    return 0;
}
