/*
 * Converts text between UTF-8 and an ANSI or OEM code page, parses date and time strings into
 * IsoParts, and maps calendar dates to and from a day count. Day 1 is 1 January of year 1 under
 * Gregorian rules; days after kCalendarGap are shifted back 11, and calendar_date undoes that
 * shift.
 */
#include "convert.h"

#include "qxplat/charset.h"

namespace qx::sqllink {
namespace {

constexpr int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int32_t kCalendarGap = 639785;  // 2 September 1752; the next day is 14 September

// Rounds toward negative infinity, so floordiv(-1, 146097) is -1, not 0.
int floordiv(int64_t a, int64_t b) {
    return int(a >= 0 ? a / b : -((-a + b - 1) / b));
}

}  // namespace

// Charset 1 selects ANSI; every other value falls back to OEM.
std::string to_utf8(std::string_view bytes, int charset) {
    return charset == 1 ? qxplat::ansi_to_utf8(bytes) : qxplat::oem_to_utf8(bytes);
}

std::string from_utf8(std::string_view utf8, int charset) {
    return charset == 1 ? qxplat::utf8_to_ansi(utf8) : qxplat::utf8_to_oem(utf8);
}

namespace {

// Up to max digits at p; false when there are none.
bool digits(std::string_view t, size_t& p, int max, int* out) {
    int v = 0, n = 0;
    while (p < t.size() && n < max && t[p] >= '0' && t[p] <= '9') {
        v = v * 10 + (t[p] - '0');
        ++p;
        ++n;
    }
    *out = v;
    return n > 0;
}

bool read_date(std::string_view t, size_t& p, IsoParts* out) {
    size_t q = p;
    int y = 0, m = 0, d = 0;
    // The separator after the year, '-' or '/', must repeat between month and day.
    if (!digits(t, q, 5, &y) || q >= t.size() || (t[q] != '-' && t[q] != '/')) return false;
    const char sep = t[q++];
    if (!digits(t, q, 2, &m) || q >= t.size() || t[q] != sep) return false;
    ++q;
    if (!digits(t, q, 2, &d)) return false;
    // Day is checked only against 31, not the month's length.
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    out->year = y;
    out->month = m;
    out->day = d;
    out->has_date = true;
    // Position and out change only on success.
    p = q;
    return true;
}

bool read_time(std::string_view t, size_t& p, IsoParts* out) {
    size_t q = p;
    int h = 0, mi = 0, s = 0;
    if (!digits(t, q, 2, &h) || q >= t.size() || t[q] != ':') return false;
    ++q;
    if (!digits(t, q, 2, &mi)) return false;
    if (q < t.size() && t[q] == ':') {
        ++q;
        if (!digits(t, q, 2, &s)) return false;
    }
    int ms = 0;
    if (q < t.size() && t[q] == '.') {
        ++q;
        // Fraction digits weigh 100, 10, 1; later digits are consumed at scale 0, so ".12345"
        // gives 123 ms.
        int scale = 100;
        if (q >= t.size() || t[q] < '0' || t[q] > '9') return false;
        for (; q < t.size() && t[q] >= '0' && t[q] <= '9'; ++q) {
            ms += (t[q] - '0') * scale;
            scale /= 10;
        }
    }
    if (h > 23 || mi > 59 || s > 61) return false;
    out->hour = h;
    out->minute = mi;
    // Seconds 60 and 61 pass the check but are stored as 59.
    out->second = s > 59 ? 59 : s;
    out->fraction_ms = ms;
    out->has_time = true;
    p = q;
    return true;
}

}  // namespace

bool parse_iso(std::string_view t, IsoParts* out) {
    *out = IsoParts{};
    size_t p = 0;
    while (p < t.size() && t[p] == ' ') ++p;
    if (read_date(t, p, out) && p < t.size() && (t[p] == ' ' || t[p] == 'T')) {
        size_t q = p + 1;
        // If the time fails, p stays before the separator, so a trailing 'T' fails the end check.
        if (read_time(t, q, out)) p = q;
    } else if (!out->has_date) {
        // A bare time is tried only when no date was read.
        read_time(t, p, out);
    }
    while (p < t.size() && t[p] == ' ') ++p;
    return (out->has_date || out->has_time) && p == t.size();
}

int32_t day_number(int year, int month, int day) {
    // Clamping keeps the kMonthStart index in range; day is unchecked.
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    // Using year-1 for January and February delays this year's leap day until March: day_number(1,
    // 3, 1) = 1 + 59 = 60.
    int d = year - (month <= 2 ? 1 : 0);
    int32_t n = int32_t((year - 1) * 365 + d / 4 - d / 100 + d / 400 + day + kMonthStart[month - 1]);
    if (n > kCalendarGap) n -= 11;
    return n;
}

void calendar_date(int32_t days, int& year, int& month, int& day) {
    // Makes a zero-based count: subtract 1 before the gap, otherwise add back the 11 removed days
    // minus 1.
    int64_t n = days >= kCalendarGap + 1 ? int64_t(days) + 10 : int64_t(days) - 1;
    int q400 = floordiv(n, 146097);
    n -= int64_t(q400) * 146097;
    int q100 = int(n / 36524);
    // The last day of a 400-year cycle would give 4; clamping keeps it in year 400.
    if (q100 == 4) q100 = 3;
    n -= int64_t(q100) * 36524;
    int q4 = int(n / 1461);
    n -= int64_t(q4) * 1461;
    int q1 = int(n / 365);
    if (q1 == 4) q1 = 3;
    n -= int64_t(q1) * 365;
    year = q400 * 400 + q100 * 100 + q4 * 4 + q1 + 1;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int m = 11;
    while (m > 0 && n < kMonthStart[m] + ((leap && m >= 2) ? 1 : 0)) --m;
    month = m + 1;
    day = int(n - kMonthStart[m] - ((leap && m >= 2) ? 1 : 0)) + 1;
}

}  // namespace qx::sqllink
