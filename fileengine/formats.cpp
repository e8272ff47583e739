// Number and date formats: picture texts, formatting, parsing of dates and
// times, the day-number calendar and the clock.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "fecommon.h"
#include "qx/fileengine.h"
#include "qxplat/clock.h"

namespace {

// Room of the caller's buffer on the plain path; plain_whole_number refuses pictures whose places
// plus four more characters would not fit in it.
constexpr size_t kPlainRoom = qx::fe::kPlainNumberRoom;

using namespace qx::fe;

// Separators used when a caller passes no NUMSEPS: a point for decimals, a comma for thousands,
// and the currency text "$" written before the number.
const NUMSEPS kDefaultSeps = {'.', ',', 0, {'$', 0, 0, 0, 0, 0}};

// Names used when a caller passes no DATENAMES; parse_date matches both month lists, and
// FILEFORMATDATE reads them at month minus one.
const DATENAMES kDefaultNames = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December", "MMM"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "MMM"},
    {"Thursday", "Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday"},
};

// Days before the first of each month in a non-leap year; date_of adds one from March on in leap
// years.
constexpr int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int32_t kCalendarGap = 639785;  // 2 September 1752; the next day is 14 September

// Lowers ASCII letters only, so bytes of other encodings compare unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------
// Number pictures.

uint8_t fill_of(char c) {
    // '9' pads missing digits with blanks, '0' with zeros and '*' with stars; any other character
    // gives no padding at all.
    switch (c) {
    case '9': return ' ';
    case '0': return '0';
    case '*': return '*';
    default: return 0;  // 'x'
    }
}

// A picture position of a fill; no fill is written 'x' so that it reads back.
char picture_of(uint8_t fill) {
    if (fill == '0' || fill == '*') return char(fill);
    return fill == ' ' ? '9' : 'x';
}

// Up to 14 significant digits of a number, with the position of the point.
struct Digits {
    char d[40];
    int n = 0;    // digits; 0 for the value zero
    int pos = 0;  // digits before the point
    bool neg = false;
};

// Gives the significant digits with trailing zeros dropped: 1200 gives "12" with pos 4. NaN,
// infinities and zero give n 0.
Digits split_number(double v) {
    Digits r;
    if (!std::isfinite(v) || v == 0.0) return r;
    r.neg = v < 0;
    const double a = std::fabs(v);
    if (a < 1e14 && a == std::floor(a)) {
        // Whole numbers of up to 14 digits are exact: no rounding to do.
        uint64_t u = uint64_t(a);
        char rev[16];
        int n = 0;
        for (; u; u /= 10) rev[n++] = char('0' + u % 10);
        r.pos = n;
        // The digits were produced from the right, so they are reversed into d; pos is the digit
        // count before trailing zeros are dropped.
        for (int i = 0; i < n; ++i) r.d[i] = rev[n - 1 - i];
        while (n > 0 && r.d[n - 1] == '0') --n;
        r.n = n;
        return r;
    }
    char buf[64];
    // Thirteen decimals in scientific form give 14 significant digits, already rounded by the
    // library; the exponent sets pos, so 0.05 prints as "5.0000000000000e-02" and gives the digit
    // "5" with pos -1.
    std::snprintf(buf, sizeof buf, "%.13e", a);
    r.d[0] = buf[0];
    int n = 1;
    const char* p = buf + 2;
    while (is_digit(*p)) r.d[n++] = *p++;
    int e = std::atoi(p + 1);
    r.pos = e + 1;
    while (n > 0 && r.d[n - 1] == '0') --n;
    r.n = n;
    return r;
}

// Rounds to the given count of digits from the first; reports a carry.
void round_digits(Digits& g, int shown) {
    // shown counts digits from the first significant one, i.e. pos plus the decimals wanted; shown
    // >= n leaves nothing to drop.
    if (g.n == 0 || shown >= g.n) return;
    // A negative count lies wholly below the last shown place: 0.0004 with two decimals has pos
    // -3, shown -1, and becomes zero.
    if (shown < 0) {
        g.n = 0;
        return;
    }
    // Rounds half up on the first dropped digit alone; later digits are not looked at.
    bool up = g.d[shown] >= '5';
    g.n = shown;
    if (!up) {
        return;
    }
    // Carry example: 19.95 with one decimal has digits "1995", pos 2, shown 3; the 5 carries
    // through both nines to "200", trimmed to "2" with pos 2, i.e. 20.0.
    int i = shown - 1;
    while (i >= 0 && g.d[i] == '9') {
        g.d[i] = '0';
        --i;
    }
    if (i >= 0) {
        g.d[i]++;
    } else {
        // Every kept digit was 9, or none was kept: shift right and lead with 1, one more whole
        // place. "999" with shown 2 becomes "1" with pos up by one; 0.006 with two decimals (shown
        // 0) becomes "1" with pos -1, i.e. 0.01.
        std::memmove(g.d + 1, g.d, size_t(g.n));
        g.d[0] = '1';
        g.n++;
        g.pos++;
    }
    while (g.n > 0 && g.d[g.n - 1] == '0') --g.n;
}

// Builds "e", then '-' for a negative exponent or else the format's sign character if any, then
// the magnitude padded to three places with dec_fill when set: exponent_text(5, '+', '0') gives
// "e+005".
std::string exponent_text(int e, uint8_t sign_mode, uint8_t dec_fill) {
    std::string s = "e";
    if (e < 0) {
        s += '-';
    } else if (sign_mode) {
        s += char(sign_mode);
    }
    int a = std::abs(e);
    if (dec_fill) {
        if (a < 100) s += char(dec_fill);
        if (a < 10) s += char(dec_fill);
    }
    s += std::to_string(a);
    return s;
}

// A whole number of up to 14 digits in a picture without flags, written
// straight into the text (the common case of listings); false leaves the
// value to the general path, whose result this one equals.
bool plain_whole_number(double value, const NUMFORMAT& f, const NUMSEPS& seps, char* text, size_t* length) {
    // Any flag (thousands, currency, exponent and so on) needs the general path.
    if (f.flags != 0) return false;
    const double a = std::fabs(value);
    // Also rejects NaN and infinities, for which the comparison fails.
    if (!(a < 1e14)) return false;
    // Below 1e14 the whole part converts exactly: a whole number equals it.
    uint64_t u = uint64_t(a);
    if (double(u) != a) return false;
    // The digits from the right end of their room.
    char room[16];
    int nd = 0;
    // 407 gives nd 3 with "407" at the end of room; zero gives nd 0 and no digits.
    for (; u; u /= 10) room[15 - nd++] = char('0' + u % 10);
    const char* digits = room + 16 - nd;
    // Short fills and copies: loops, not calls.
    auto fill = [&text](int at, char c, int count) {
        for (int i = 0; i < count; ++i) text[at + i] = c;
    };
    const int ints = f.int_digits, decs = f.dec_digits;
    // A minus needs at least one digit, so zero is never signed.
    const bool neg = value < 0 && nd > 0;
    char prefix = 0;
    if (neg) prefix = '-';
    else if (f.sign == '+') prefix = '+';
    else if (f.sign == ' ' && f.int_fill) prefix = char(f.int_fill);
    int n = 0;
    if (ints == 0 && decs == 0) {
        // Free format: nothing for zero.
        if (nd == 0) {
            *length = 0;
            return true;
        }
        if (prefix) text[n++] = prefix;
        for (int i = 0; i < nd; ++i) text[n++] = digits[i];
        *length = size_t(n);
        return true;
    }
    if (ints + decs + 4 > int(kPlainRoom)) return false;
    int missing = 0;
    if (nd > 0 && nd > ints) {
        // Too many integer digits: every position shows '#'.
        if (prefix) text[n++] = prefix;
        fill(n, '#', ints);
        n += ints;
        if (decs > 0) {
            text[n++] = seps.decimal;
            fill(n, '#', decs);
            n += decs;
        }
        *length = size_t(n);
        return true;
    }
    // For zero one position holds its single '0', so one fewer is filled: ints 3 with blank fill
    // writes "  0".
    missing = nd == 0 ? (ints > 0 ? ints - 1 : 0) : ints - nd;
    const bool filled = f.int_fill && missing > 0;
    // Blank fill goes before the sign, zero or star fill after it: 42 with ints 5 and sign '+'
    // gives "   +42" with blank fill and "+00042" with zero fill.
    const bool fill_first = filled && f.int_fill != '0' && f.int_fill != '*';
    if (fill_first) {
        fill(n, char(f.int_fill), missing);
        n += missing;
    }
    if (prefix) text[n++] = prefix;
    if (filled && !fill_first) {
        fill(n, char(f.int_fill), missing);
        n += missing;
    }
    if (nd == 0) {
        text[n++] = '0';
    } else {
        for (int i = 0; i < nd; ++i) text[n++] = digits[i];
    }
    // A whole number has no decimal digits, so only the fill is written; a blank fill also blanks
    // the point, giving decs+1 spaces, and no dec_fill writes nothing.
    if (decs > 0 && f.dec_fill) {
        if (f.dec_fill == ' ') {
            fill(n, ' ', decs + 1);
            n += decs + 1;
        } else {
            text[n++] = seps.decimal;
            fill(n, char(f.dec_fill), decs);
            n += decs;
        }
    }
    *length = size_t(n);
    return true;
}

// Tries the plain path first; otherwise works on the Digits of the value, building the leading
// fill and the body, then the sign, currency, parenthesis and percent around them.
std::string format_number(double value, const NUMFORMAT& f, const NUMSEPS& seps) {
    char quick[kPlainRoom];
    if (size_t n = 0; plain_whole_number(value, f, seps, quick, &n)) return std::string(quick, n);
    Digits g = split_number(value);
    // Taken before rounding, so a value that only rounds to zero is not blanked by NF_BLANK_ZERO.
    const bool was_zero = g.n == 0;
    const std::string cur = seps.currency;
    const bool cur_after = seps.currency_after != 0;

    std::string fill;    // leading fill
    std::string body;    // units, digits, decimals, exponent
    bool before_fill = false;

    if (f.int_digits == 0 && f.dec_digits == 0) {
        // Free format.
        if (g.n == 0) return std::string();
        // places counts digits after the point; more than 14 whole places or decimals switches to
        // exponent form, so 1.5e20 (pos 21) is written "1.5e20" when the format has no sign or
        // decimal fill.
        int places = g.pos <= 0 ? -g.pos + g.n : g.n - g.pos;
        if (g.pos > 14 || places > 14) {
            body += g.d[0];
            if (g.n > 1) {
                body += seps.decimal;
                body.append(g.d + 1, size_t(g.n - 1));
            }
            body += exponent_text(g.pos - 1, f.sign, f.dec_fill);
        } else if (g.pos <= 0) {
            body += '0';
            body += seps.decimal;
            body.append(size_t(-g.pos), '0');
            body.append(g.d, size_t(g.n));
        } else if (g.pos >= g.n) {
            body.append(g.d, size_t(g.n));
            body.append(size_t(g.pos - g.n), '0');
        } else {
            body.append(g.d, size_t(g.pos));
            body += seps.decimal;
            body.append(g.d + g.pos, size_t(g.n - g.pos));
        }
    } else {
        const int ints = f.int_digits;
        const int decs = f.dec_digits;
        const bool thousands = f.flags & NF_THOUSANDS;
        int exp = 0;
        const bool expform = f.flags & NF_EXPONENT;
        // Exponent form keeps exactly ints whole places and moves the rest into exp: 1234.5 with
        // ints 2 gives pos 2 and exp 2.
        if (expform && g.n > 0) {
            exp = g.pos - ints;
            g.pos = ints;
        }
        // Rounds to pos+decs digits; a carry can raise pos past ints, which the next step moves
        // back into the exponent.
        round_digits(g, g.pos + decs);
        if (expform && g.n > 0 && g.pos > ints) {
            exp += g.pos - ints;
            g.pos = ints;
        }
        // A value rounded away becomes unsigned zero, so no minus or parenthesis appears.
        if (g.n == 0) g.neg = false;

        if (g.n > 0 && g.pos > ints) {
            // Too many integer digits: every position shows '#'.
            for (int j = 0; j < ints; ++j) {
                if (thousands && j > 0 && (ints - j) % 3 == 0) body += seps.thousands;
                body += '#';
            }
            if (decs > 0) {
                body += seps.decimal;
                body.append(size_t(decs), '#');
            }
        } else {
            const bool below_one = g.n == 0 || g.pos <= 0;
            // Places left of the digits; one fewer for values below one, whose single '0' takes a
            // place.
            const int missing = below_one ? (ints > 0 ? ints - 1 : 0) : ints - g.pos;
            if (f.int_fill) {
                for (int j = 0; j < missing; ++j) {
                    // Each fill place crossing a group boundary adds one more fill character where
                    // a separator would stand; the check after the loop covers the boundary
                    // between fill and first digit. For 42 with ints 6 the extra falls at j 3:
                    // five fill characters plus "42", the width of six places with one separator.
                    if (thousands && j > 0 && (ints - j) % 3 == 0) fill += char(f.int_fill);
                    fill += char(f.int_fill);
                }
                if (thousands && missing > 0 && missing < ints && (ints - missing) % 3 == 0)
                    fill += char(f.int_fill);
            }
            // Zero and star fill sit between sign and digits; blank fill goes before the sign.
            before_fill = !fill.empty() && (f.int_fill == '0' || f.int_fill == '*');
            if (below_one) {
                body += '0';
            } else {
                for (int i = 0; i < g.pos; ++i) {
                    if (thousands && i > 0 && (g.pos - i) % 3 == 0) body += seps.thousands;
                    // Places past the significant digits are trailing zeros of the whole part.
                    body += i < g.n ? g.d[i] : '0';
                }
            }
            // Decimals.
            std::string rest;
            // rest holds only real digits, as trailing zeros were trimmed; dec_fill then pads it
            // out to decs.
            if (g.n > 0) {
                if (g.pos < 0) {
                    rest.append(size_t(-g.pos), '0');
                    rest.append(g.d, size_t(g.n));
                } else if (g.pos < g.n) {
                    rest.append(g.d + g.pos, size_t(g.n - g.pos));
                }
            }
            if (!rest.empty()) {
                body += seps.decimal;
                body += rest;
                if (f.dec_fill && int(rest.size()) < decs)
                    body.append(size_t(decs - int(rest.size())), char(f.dec_fill));
            } else if (decs > 0 && f.dec_fill) {
                if (f.dec_fill == ' ') {
                    body.append(size_t(decs + 1), ' ');
                } else {
                    body += seps.decimal;
                    body.append(size_t(decs), char(f.dec_fill));
                }
            }
        }
        // Appended for zero too, with exp 0.
        if (expform) body += exponent_text(exp, f.sign, f.dec_fill);
    }

    // Prefix.
    std::string prefix;
    if (g.neg) {
        prefix += (f.flags & NF_PARENTHESES) ? '(' : '-';
    } else if (f.sign == '+') {
        prefix += '+';
    } else if (f.sign == ' ' && f.int_fill) {
        prefix += char(f.int_fill);
    }
    // The currency leads only if the separators do not ask for it after the number.
    if ((f.flags & NF_CURRENCY_BEFORE) && !cur_after) prefix += cur;

    std::string out;
    // With NF_CURRENCY_APART or zero/star fill the sign and currency lead; otherwise blank fill
    // leads, so -42 with ints 5 and blank fill gives "   -42".
    if ((f.flags & NF_CURRENCY_APART) || before_fill) {
        out = prefix + fill + body;
    } else {
        out = fill + prefix + body;
    }
    // Suffixes.
    if (f.flags & NF_PARENTHESES) out += g.neg ? ')' : ' ';
    // Either currency flag puts the currency at the end when the separators set currency_after.
    if ((f.flags & (NF_CURRENCY_AFTER | NF_CURRENCY_BEFORE)) && cur_after) {
        if ((f.flags & NF_CURRENCY_APART) || before_fill) out += ' ';
        out += cur;
    }
    if (f.flags & NF_PERCENT) out += '%';
    // Keeps the length but turns every character into a blank.
    if ((f.flags & NF_BLANK_ZERO) && was_zero) out.assign(out.size(), ' ');
    return out;
}

// ---------------------------------------------------------------------------
// Date pictures.

struct DateParse {
    // Per part: its letter, how many places it took (a mark counts as one) and its mark '0' or
    // 'z'; sep holds the separators after the first and second parts; last_z is the letter that
    // last took a 'z' mark and z_marks counts such marks.
    char letter[3] = {0, 0, 0};
    int count[3] = {0, 0, 0};
    char mark[3] = {0, 0, 0};
    int parts = 0;
    uint8_t sep[2] = {0, 0};
    char last_z = 0;
    int z_marks = 0;
};

// The first character other than h, m, s or a becomes the time separator, so in "hh:mm:ss am" the
// later blank does not replace ':'; a dot right after 's' also turns on thousandths. Always
// returns 0.
uint16_t parse_time_picture(const char* p, DATEFORMAT& out) {
    out = default_time_format();
    out.tsep = 0;
    out.tflags = DF_TIME;
    for (; *p; ++p) {
        char c = lower(*p);
        switch (c) {
        case 'h':
        case 'm': break;
        case 's':
            out.tflags |= DF_SECONDS;
            if (p[1] == '.') out.tflags |= DF_THOUSANDTHS;
            break;
        case 'a': out.tflags |= DF_TWELVE_HOUR; break;
        default:
            if (!out.tsep) out.tsep = uint8_t(c);
            break;
        }
    }
    return 0;
}

uint16_t parse_date_picture(const char* text, DATEFORMAT& out) {
    DateParse d;
    char pending = 0;
    bool sep_since = false;
    bool done = false;  // third part ended
    bool comma_blank = false;
    for (const char* p = text; *p; ++p) {
        char c = lower(*p);
        // A picture starting with 'h' is read entirely as a time picture.
        if (d.parts == 0 && !pending && c == 'h') return parse_time_picture(p, out);
        if (done) {
            if (c != ' ') return 73;
            continue;
        }
        if (c == 'd' || c == 'm' || c == 'y') {
            // A '0' or 'z' mark stands before a day or month letter and takes one of its places,
            // so "0d" and "dd" both count two; a year cannot take a mark.
            if (pending && c == 'y') return 73;
            int cur = d.parts - 1;
            // The same letter with no separator between extends the part; a letter repeated after
            // a separator, or a fourth part, returns 73.
            if (cur >= 0 && d.letter[cur] == c && !sep_since) {
                d.count[cur] += pending ? 2 : 1;
                if (pending) d.mark[cur] = pending;
            } else {
                if (d.parts == 3) return 73;
                for (int i = 0; i < d.parts; ++i)
                    if (d.letter[i] == c) return 73;
                cur = d.parts++;
                d.letter[cur] = c;
                d.count[cur] = pending ? 2 : 1;
                d.mark[cur] = pending;
            }
            if (pending == 'z') {
                d.last_z = c;
                d.z_marks++;
            }
            pending = 0;
            sep_since = false;
            continue;
        }
        if (c == 'z' || c == '0') {
            if (pending) return 73;
            pending = c;
            continue;
        }
        // A separator.
        if (pending || d.parts == 0) return 73;
        // After three parts only blanks may follow, and after the first of them nothing else.
        if (d.parts == 3) {
            if (c != ' ') return 73;
            done = true;
            continue;
        }
        // One separator between two parts, except a single blank after a comma, as in "mmm, dd
        // yyyy".
        if (sep_since) {
            // A blank may follow a comma, as the formatted date shows it.
            if (c == ' ' && d.sep[d.parts - 1] == ',' && !comma_blank) {
                comma_blank = true;
                continue;
            }
            return 73;
        }
        comma_blank = false;
        d.sep[d.parts - 1] = uint8_t(c);
        sep_since = true;
    }
    if (pending || d.parts != 3) return 73;
    int dpos = -1, mpos = -1, ypos = -1;
    for (int i = 0; i < 3; ++i) {
        if (d.letter[i] == 'd') dpos = i;
        if (d.letter[i] == 'm') mpos = i;
        if (d.letter[i] == 'y') ypos = i;
    }
    if (dpos < 0 || mpos < 0 || ypos < 0) return 73;
    // Day must take two places, month two to four (numeric, short name, full name), year two or
    // four.
    if (d.count[dpos] != 2) return 73;
    if (d.count[mpos] < 2 || d.count[mpos] > 4) return 73;
    if (d.count[ypos] != 2 && d.count[ypos] != 4) return 73;

    // A '0' mark on the day also pads the month unless the last 'z' mark was on the month.
    bool day_lz = false, month_lz = false;
    if (d.mark[dpos] == '0') {
        day_lz = true;
        if (d.last_z != 'm') month_lz = true;
    }
    if (d.mark[mpos] == '0') month_lz = true;
    // Unmarked defaults: with the year first or last and at most one 'z' mark, month-first dates
    // pad the day and numeric-month dates otherwise pad the month, unless that part took the last
    // 'z' mark.
    if (ypos != 1 && d.z_marks <= 1) {
        if (mpos == 0) {
            if (d.last_z != 'd') day_lz = true;
        } else if (d.count[mpos] == 2 && d.last_z != 'm') {
            month_lz = true;
        }
    }
    // Without a separator the parts would run together, so both are padded.
    if (!d.sep[0] || !d.sep[1]) day_lz = month_lz = true;

    out = DATEFORMAT{};
    out.sep1 = d.sep[0];
    out.sep2 = d.sep[1];
    // Low three bits: the month's 1-based position; 0x08: day zero; bits from 4: month count;
    // 0x80: month zero, numeric months only. The year byte packs position and digit count alike.
    // "dd/mm/yyyy" gives month 2|0x20|0x80 and year 3|0x40.
    out.month = uint8_t((mpos + 1) | (day_lz ? 0x08 : 0) | (d.count[mpos] << 4) |
                        ((month_lz && d.count[mpos] == 2) ? 0x80 : 0));
    out.year = uint8_t((ypos + 1) | (d.count[ypos] << 4));
    return 0;
}

// Positions of the three date parts (0-based), or false for a broken format.
bool date_positions(const DATEFORMAT& f, int& dpos, int& mpos, int& ypos) {
    // Positions come from the low three bits; both must be 1 to 3 and differ.
    mpos = (f.month & 7) - 1;
    ypos = (f.year & 7) - 1;
    if (mpos < 0 || mpos > 2 || ypos < 0 || ypos > 2 || mpos == ypos) return false;
    // Positions 0, 1 and 2 sum to 3, so the day takes the one left.
    dpos = 3 - mpos - ypos;
    return true;
}

// Rebuilds a picture; dmark and mmark go before the day and a numeric month in place of one
// letter.
std::string date_picture(const DATEFORMAT& f, char dmark, char mmark) {
    int dpos, mpos, ypos;
    if (!date_positions(f, dpos, mpos, ypos)) return std::string();
    int form = (f.month >> 4) & 7;
    int ydig = (f.year >> 4) & 15;
    std::string out;
    for (int i = 0; i < 3; ++i) {
        if (i == dpos) {
            out += dmark ? dmark : 'd';
            out += 'd';
        } else if (i == mpos) {
            if (form == 2) {
                out += mmark ? mmark : 'm';
                out += 'm';
            } else {
                out.append(size_t(form == 4 ? 4 : 3), 'm');
            }
        } else {
            out.append(size_t(ydig == 4 ? 4 : 2), 'y');
        }
        if (i == 0 && f.sep1) out += char(f.sep1);
        if (i == 1 && f.sep2) out += char(f.sep2);
    }
    return out;
}

bool same_date(const DATEFORMAT& a, const DATEFORMAT& b) {
    return a.sep1 == b.sep1 && a.sep2 == b.sep2 && a.month == b.month && a.year == b.year;
}

// Time formats print as "hh" then the separator, minutes, seconds, ".s" and " am" as set; date
// formats choose leading-zero marks below.
std::string date_format_text(const DATEFORMAT& f) {
    if (f.tflags & DF_TIME) {
        std::string s = "hh";
        if (!f.tsep) return s;
        s += char(f.tsep);
        s += "mm";
        if (f.tflags & DF_SECONDS) {
            s += char(f.tsep);
            s += "ss";
        }
        if (f.tflags & DF_THOUSANDTHS) s += ".s";
        if (f.tflags & DF_TWELVE_HOUR) s += " am";
        return s;
    }
    int dpos, mpos, ypos;
    if (!date_positions(f, dpos, mpos, ypos)) return std::string();
    // Marks where the default leading zeros differ.
    bool def_day = false, def_month = false;
    int form = (f.month >> 4) & 7;
    if (ypos != 1) {
        if (mpos == 0) def_day = true;
        else if (form == 2) def_month = true;
    }
    if (!f.sep1 || !f.sep2) def_day = def_month = true;
    bool day_lz = f.month & 0x08, month_lz = f.month & 0x80;
    // A mark is written only where the wanted leading zero differs from the default: '0' adds one,
    // 'z' drops one.
    char dm = day_lz == def_day ? 0 : (day_lz ? '0' : 'z');
    char mm = (form != 2 || month_lz == def_month) ? 0 : (month_lz ? '0' : 'z');
    std::string s = date_picture(f, dm, mm);
    DATEFORMAT back{};
    if (parse_date_picture(s.c_str(), back) == 0 && same_date(back, f)) return s;
    // Tries every mark pair (day marks only for named months) and keeps the first that parses back
    // to the same format; if none does, the first guess is returned.
    static const char marks[3] = {0, '0', 'z'};
    for (char a : marks) {
        for (char b : marks) {
            if (form != 2 && b) continue;
            s = date_picture(f, a, b);
            if (parse_date_picture(s.c_str(), back) == 0 && same_date(back, f)) return s;
        }
    }
    return date_picture(f, dm, mm);
}

// ---------------------------------------------------------------------------
// Date and time values.

int32_t days_of(int year, int month, int day) {
    // Counts from 1 for 1 January of year 1, with a leap year every 4th, not 100th, but 400th
    // year; January and February use the previous year's leap count. Later dates lose 11: 2
    // September 1752 is 639785, and 14 September 1752 gives 639797 - 11 = 639786.
    int d = year - (month <= 2 ? 1 : 0);
    int32_t n = int32_t((year - 1) * 365 + d / 4 - d / 100 + d / 400 + day + kMonthStart[month - 1]);
    if (n > kCalendarGap) n -= 11;
    return n;
}

int floordiv(int64_t a, int64_t b) { return int((a >= 0) ? a / b : -((-a + b - 1) / b)); }

void date_of(int32_t days, int& year, int& month, int& day) {
    // Back to a zero-based continuous count: past the gap adding 10 undoes both the 11 removed and
    // the start at 1; then splits into 400-, 100-, 4- and 1-year cycles.
    int64_t n = days >= kCalendarGap + 1 ? int64_t(days) + 10 : int64_t(days) - 1;
    int q400 = floordiv(n, 146097);
    n -= int64_t(q400) * 146097;
    int q100 = int(n / 36524);
    // The last day of a 400-year or 4-year cycle would otherwise count as a fifth century or year.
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

// A blank, ',', '-', '.', '/' or ':'.
bool sep_char(char c) { return c == ' ' || (c >= ',' && c <= '/') || c == ':'; }

// Skips one separator, and one blank after a comma.
void skip_sep(const char*& p) {
    if (sep_char(*p)) {
        char c = *p++;
        if (c == ',' && *p == ' ') ++p;
    }
}

// At most max digits; with none it returns 0, and count tells the caller how many were read.
int read_digits(const char*& p, int max, int* count = nullptr) {
    int v = 0, n = 0;
    while (n < max && is_digit(*p)) {
        v = v * 10 + (*p++ - '0');
        ++n;
    }
    if (count) *count = n;
    return v;
}

// Case-insensitive and exact in length; an empty text never matches.
bool same_name(const char* a, size_t n, const char* name) {
    if (std::strlen(name) != n || n == 0) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(name[i])) return false;
    return true;
}

// Hours, minutes, seconds and milliseconds of up to 2, 2, 2 and 3 digits, each read as 0 when
// absent, then an optional am/pm: "1:05 pm" gives 13*3600000 + 5*60000 = 47100000.
uint16_t parse_time(const char* p, int32_t& out) {
    static const int maxd[4] = {2, 2, 2, 3};
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ') ++p;
        v[i] = read_digits(p, maxd[i]);
        skip_sep(p);
    }
    while (*p == ' ') ++p;
    char c = lower(*p);
    if (c == 'a' || c == 'p') {
        if (lower(p[1]) != 'm') return 94;
        if (v[0] > 12) return 94;
        // 12 am is hour 0; 12 pm stays 12.
        if (c == 'a' && v[0] == 12) v[0] = 0;
        if (c == 'p' && v[0] < 12) v[0] += 12;
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59 || v[3] > 999) return 94;
    out = v[0] * 3600000 + v[1] * 60000 + v[2] * 1000 + v[3];
    return 0;
}

// Reads the three parts in the format's order, months as digits or names, then checks the date
// exists.
uint16_t parse_date(const char* p, const DATEFORMAT& f, const DATENAMES& names, int32_t& out) {
    int dpos, mpos, ypos;
    if (!date_positions(f, dpos, mpos, ypos)) return 19;
    int day = 0, month = 0, year = 0;
    const char* end = p;
    for (int i = 0; i < 3; ++i) {
        while (*p == ' ') ++p;
        if (i == mpos) {
            if (is_digit(*p)) {
                month = read_digits(p, 2);
            } else {
                const char* s = p;
                while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || uint8_t(*p) >= 0x80) ++p;
                size_t n = size_t(p - s);
                for (int m = 0; m < 12 && !month; ++m) {
                    if (same_name(s, n, names.month[m]) || same_name(s, n, names.short_month[m]))
                        month = m + 1;
                }
            }
        } else if (i == dpos) {
            day = read_digits(p, 2);
        } else {
            // A leading year in a remaining text under 7 characters takes two digits, so "990312"
            // with month second reads 99, 03, 12.
            int maxd = (i == 0 && std::strlen(p) < 7) ? 2 : 4;
            const char* s = p;
            int n = 0;
            year = read_digits(p, maxd, &n);
            // Years under 100 become 19xx unless written with three or more digits starting "00":
            // "50" and "050" give 1950, "0050" gives 50.
            if (n > 0 && year < 100 && !(n >= 3 && s[0] == '0' && s[1] == '0')) year += 1900;
        }
        end = p;
        if (i < 2) skip_sep(p);
    }
    // The text must not go on with a digit right after the last part or one character later.
    if (is_digit(end[0]) || (end[0] && is_digit(end[1]))) return 19;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1) return 19;
    int32_t n = days_of(year, month, day);
    int y2, m2, d2;
    date_of(n, y2, m2, d2);
    // The round trip rejects dates that do not exist: 31 April counts as 1 May and comes back as 1
    // May; 3 September 1752 gives 639775, which comes back as 23 August 1752.
    if (y2 != year || m2 != month || d2 != day) return 19;
    out = n;
    return 0;
}

// The last two digits, zero padded.
std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

// Pads on the left; a longer text keeps its rightmost width characters.
std::string right_align(const std::string& s, size_t width) {
    if (s.size() >= width) return s.substr(s.size() - width);
    return std::string(width - s.size(), ' ') + s;
}

std::string format_time(int32_t value, const DATEFORMAT& f, const NUMSEPS& seps) {
    // A negative time shows its magnitude.
    int64_t v = value < 0 ? -int64_t(value) : value;
    int h = int(v / 3600000), m = int(v / 60000 % 60), s = int(v / 1000 % 60), ms = int(v % 1000);
    // 2 for hours, 3 each for ":mm" and ":ss", 4 for ".mmm" and 3 for " am"; without a separator
    // only the hours are shown.
    size_t width = (f.tsep ? 5 : 2) + ((f.tflags & DF_SECONDS) ? 3 : 0) +
                   ((f.tflags & DF_THOUSANDTHS) ? 4 : 0) + ((f.tflags & DF_TWELVE_HOUR) ? 3 : 0);
    const char* suffix = "";
    if (f.tflags & DF_TWELVE_HOUR) {
        if (h < 12) suffix = " am";
        else if (h < 24) suffix = " pm";
        else suffix = "   ";
        if (h == 0) h = 12;
        else if (h >= 13 && h <= 23) h -= 12;
    }
    std::string out = std::to_string(h);
    if (f.tsep) {
        out += char(f.tsep);
        out += two(m);
        if (f.tflags & DF_SECONDS) {
            out += char(f.tsep);
            out += two(s);
        }
        if (f.tflags & DF_THOUSANDTHS) {
            char b[8];
            std::snprintf(b, sizeof b, "%03d", ms);
            out += seps.decimal;
            out += b;
        }
        out += suffix;
    }
    // 47100000 with ':' and a 12-hour clock gives "1:05 pm", aligned to 8 as " 1:05 pm".
    return right_align(out, width);
}

size_t date_width(const DATEFORMAT& f) {
    int form = (f.month >> 4) & 7;
    // 2 for the day, the year digits, and 9, 3 or 2 for a full, short or numeric month; a comma
    // counts its following blank.
    size_t w = 2 + ((f.year >> 4) & 15) + (form == 4 ? 9 : form == 3 ? 3 : 2);
    if (f.sep1) w += f.sep1 == ',' ? 2 : 1;
    if (f.sep2) w += f.sep2 == ',' ? 2 : 1;
    return w;
}

// The engine's clock offset from the platform clock (milliseconds).
int64_t g_clock_offset = 0;

// Local milliseconds since 1970 by the platform clock (virtual in tests),
// moved by FILESETDATE and FILESETTIME.
int64_t local_now_ms() {
    int64_t ms = qxplat::clock_unix_ms();
    time_t t = time_t(ms / 1000);
    struct tm lt {};
    localtime_r(&t, &lt);
    // tm_gmtoff is the local zone's offset from UTC at this instant, so the sum is wall-clock
    // milliseconds; the engine offset goes on top.
    return ms + int64_t(lt.tm_gmtoff) * 1000 + g_clock_offset;
}

// Day number of 1 January 1970.
int32_t epoch_days() { return days_of(1970, 1, 1); }

}  // namespace

namespace qx::fe {

const NUMSEPS& default_seps() { return kDefaultSeps; }
const DATENAMES& default_date_names() { return kDefaultNames; }
DATEFORMAT default_date_format() { return DATEFORMAT{' ', ' ', '2', 'C', 0, 0}; }
DATEFORMAT default_time_format() { return DATEFORMAT{' ', ' ', '2', 'C', ':', 0x0F}; }

std::string number_text(double v, const NUMFORMAT& f, const NUMSEPS* seps) {
    return format_number(v, f, seps ? *seps : kDefaultSeps);
}

// The plain path alone; false tells the caller to use number_text instead.
bool plain_number_text(double v, const NUMFORMAT& f, const NUMSEPS* seps, char* out, size_t* length) {
    return plain_whole_number(v, f, seps ? *seps : kDefaultSeps, out, length);
}

// Writes the format as a picture in the letters FILEPARSENFORM reads under default separators, the
// point always included, blank-padded to 22 characters unless a currency closes it: 5 blank-filled
// places, 2 zero-filled decimals and thousands give ",99999.00".
std::string nform_text(const NUMFORMAT& f, const NUMSEPS* seps) {
    const NUMSEPS& s = seps ? *seps : kDefaultSeps;
    std::string out;
    if (f.flags & NF_BLANK_ZERO) out += 'z';
    if (f.flags & NF_PARENTHESES) out += '(';
    if (f.sign == ' ') out += '-';
    else if (f.sign == '+') out += '+';
    if ((f.flags & NF_CURRENCY_BEFORE) && !s.currency_after) {
        out += s.currency;
        if (f.flags & NF_CURRENCY_APART) out += ' ';
    }
    if (f.flags & NF_THOUSANDS) out += s.thousands;
    // The format keeps one fill per part, so each of its places gets the same letter.
    out.append(f.int_digits, picture_of(f.int_fill));
    out += s.decimal;
    out.append(f.dec_digits, picture_of(f.dec_fill));
    if (f.flags & NF_EXPONENT) out += 'e';
    if (f.flags & NF_PERCENT) out += '%';
    bool after = (f.flags & NF_CURRENCY_AFTER) || ((f.flags & NF_CURRENCY_BEFORE) && s.currency_after);
    if (after) {
        if (f.flags & NF_CURRENCY_APART) out += ' ';
        out += s.currency;
    } else if (out.size() < 22) {
        out.append(22 - out.size(), ' ');
    }
    return out;
}

std::string dform_text(const DATEFORMAT& f) { return date_format_text(f); }

// Times: 5, or 8 with am/pm, plus 7 with thousandths or 3 with seconds alone. Dates: 4 plus the
// year digits plus the month, where full names take the longest name cut at 11 characters.
uint16_t dform_width(const DATEFORMAT& f, const DATENAMES& names) {
    if (f.tflags & DF_TIME) {
        uint16_t w = (f.tflags & DF_TWELVE_HOUR) ? 8 : 5;
        if (f.tflags & DF_THOUSANDTHS) w += 7;
        else if (f.tflags & DF_SECONDS) w += 3;
        return w;
    }
    int form = (f.month >> 4) & 7;
    uint16_t w = uint16_t(4 + ((f.year >> 4) & 15));
    if (form == 4) {
        size_t longest = 0;
        for (int m = 0; m < 12; ++m) longest = std::max(longest, strnlen(names.month[m], 11));
        w = uint16_t(w + longest);
    } else {
        w = uint16_t(w + (form == 3 ? 3 : 2));
    }
    return w;
}

// Sums whole places, decimals with their point, one for a sign, a separator per three whole places
// and so on: 6 places with thousands and 2 decimals give 6 + 3 + 2 = 11.
uint16_t num_width(const NUMFORMAT& f, const NUMSEPS* seps) {
    const NUMSEPS& s = seps ? *seps : kDefaultSeps;
    int w = f.int_digits;
    if (f.dec_digits) w += f.dec_digits + 1;
    if (f.sign) w += 1;
    if (f.flags & NF_THOUSANDS) w += f.int_digits / 3;
    if (f.flags & NF_PERCENT) w += 1;
    if (f.flags & (NF_CURRENCY_AFTER | NF_CURRENCY_BEFORE)) {
        w += int(strnlen(s.currency, sizeof s.currency));
        if (f.flags & NF_CURRENCY_APART) w += 1;
    }
    if (f.flags & NF_PARENTHESES) w += 2;
    if (f.flags & NF_EXPONENT) w += 5;
    return uint16_t(w);
}

}  // namespace qx::fe

// ---------------------------------------------------------------------------
// Exports.

QX_EXPORT uint16_t FILENFORMTEXT(const NUMFORMAT* fmt, const NUMSEPS* seps, char* out) {
    // out needs room for the text and its terminator; the picture runs to at least 22 characters
    // when no currency ends it.
    if (!fmt || !out) return 41;
    std::string s = qx::fe::nform_text(*fmt, seps);
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

QX_EXPORT uint16_t FILEPARSENFORM(const char* text, NUMFORMAT* out) {
    if (!text || !out) return 41;
    NUMFORMAT f{};
    // An empty text reads as ".", a format with no places, which format_number prints as free
    // format.
    const char* p = *text ? text : ".";
    bool decimals = false;
    int digits = 0;
    for (; *p; ++p) {
        char c = lower(*p);
        switch (c) {
        case '9':
        case '0':
        case '*':
        case 'x':
            // At most 14 digit places in all, whole and decimal together.
            if (++digits > 14) return 74;
            if (decimals) {
                f.dec_digits++;
                // The last place character of each part sets its fill.
                f.dec_fill = fill_of(c);
            } else {
                f.int_digits++;
                f.int_fill = fill_of(c);
            }
            break;
        case '.': decimals = true; break;
        case ',': f.flags |= NF_THOUSANDS; break;
        case '(': f.flags |= NF_PARENTHESES; break;
        case '-': f.sign = ' '; break;
        case '+': f.sign = '+'; break;
        case '%': f.flags |= NF_PERCENT; break;
        case 'e': f.flags |= NF_EXPONENT; break;
        case 'z': f.flags |= NF_BLANK_ZERO; break;
        case '$':
            // '$' before any digit place puts the currency first, after one puts it last; a blank
            // right after it marks it apart and is consumed.
            f.flags |= digits ? NF_CURRENCY_AFTER : NF_CURRENCY_BEFORE;
            if (p[1] == ' ') {
                f.flags |= NF_CURRENCY_APART;
                ++p;
            }
            break;
        case ' ':
            // A blank right before '$' also marks it apart; other blanks are ignored.
            if (p[1] == '$') f.flags |= NF_CURRENCY_APART;
            break;
        default: return 74;
        }
    }
    *out = f;
    return 0;
}

QX_EXPORT uint16_t FILEFORMATNUMBER(double value, const NUMFORMAT* fmt, const NUMSEPS* seps, char* out) {
    if (!fmt || !out) return 41;
    std::string s = qx::fe::number_text(value, *fmt, seps);
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

QX_EXPORT uint16_t FILEDFORMTEXT(const DATEFORMAT* fmt, char* out) {
    if (!fmt || !out) return 41;
    std::string s = date_format_text(*fmt);
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

QX_EXPORT uint16_t FILEPARSEDFORM(const char* text, DATEFORMAT* out) {
    if (!out) return 41;
    // No text gives the default date format.
    if (!text || !*text) {
        *out = default_date_format();
        return 0;
    }
    DATEFORMAT f{};
    uint16_t err = parse_date_picture(text, f);
    if (err) return err;
    *out = f;
    return 0;
}

QX_EXPORT uint16_t FILEPARSETIME(const char* text, const DATEFORMAT* fmt, const DATENAMES* names,
                                 int32_t* out, uint16_t kind) {
    if (!text || !fmt || !out) return 41;
    int32_t v = 0;
    uint16_t err;
    // kind 1 reads a time whatever the format says.
    if (kind == 1 || (fmt->tflags & DF_TIME)) {
        err = parse_time(text, v);
    } else {
        err = parse_date(text, *fmt, names ? *names : kDefaultNames, v);
    }
    if (err) return err;
    *out = v;
    return 0;
}

QX_EXPORT int32_t FILEDATETODAYS(int32_t* out, const uint16_t* parts) {
    int year = parts[0], month = parts[1], day = parts[2];
    // Clamped because days_of indexes kMonthStart by month; year and day pass as given, so day 32
    // of January counts as 1 February.
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    int32_t n = days_of(year, month, day);
    if (out) *out = n;
    return n;
}

QX_EXPORT uint16_t FILEFORMATDATE(int32_t value, const DATEFORMAT* fmt, const DATENAMES* names,
                                  const NUMSEPS* seps, char* out) {
    if (!fmt || !out) return 41;
    const DATENAMES& nm = names ? *names : kDefaultNames;
    const NUMSEPS& sp = seps ? *seps : kDefaultSeps;
    std::string s;
    uint16_t err = 0;
    if (fmt->tflags & DF_TIME) {
        s = format_time(value, *fmt, sp);
    } else {
        size_t width = date_width(*fmt);
        int dpos, mpos, ypos;
        // Day numbers below 1 or a broken format give a blank field of the format's width and 19.
        if (value < 1 || !date_positions(*fmt, dpos, mpos, ypos)) {
            s.assign(width, ' ');
            err = 19;
        } else {
            int y, m, d;
            date_of(value, y, m, d);
            int form = (fmt->month >> 4) & 7;
            int ydig = (fmt->year >> 4) & 15;
            std::string t;
            for (int i = 0; i < 3; ++i) {
                if (i == dpos) {
                    // 0x08 asks for a two-digit day, 0x80 for a two-digit month.
                    t += (fmt->month & 0x08) ? two(d) : std::to_string(d);
                } else if (i == ypos) {
                    char b[16];
                    // Four-digit years print the year modulo 10000, two-digit ones modulo 100.
                    if (ydig == 4) std::snprintf(b, sizeof b, "%04d", y % 10000);
                    else std::snprintf(b, sizeof b, "%02d", y % 100);
                    t += b;
                } else if (form == 3) {
                    // Short names are cut at 4 bytes, full names at 11.
                    t += std::string(nm.short_month[m - 1], strnlen(nm.short_month[m - 1], 4));
                } else if (form == 4) {
                    t += std::string(nm.month[m - 1], strnlen(nm.month[m - 1], 11));
                } else {
                    t += (fmt->month & 0x80) ? two(m) : std::to_string(m);
                }
                uint8_t sep = i == 0 ? fmt->sep1 : i == 1 ? fmt->sep2 : 0;
                if (sep) {
                    t += char(sep);
                    if (sep == ',') t += ' ';
                }
            }
            // "dd/mm/yyyy" pads the month but not the day, so 5 March 2024 gives "5/03/2024",
            // aligned to 10 as " 5/03/2024".
            s = right_align(t, width);
        }
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
    return err;
}

QX_EXPORT uint16_t FILEDFORMWIDTH(const DATEFORMAT* fmt, const DATENAMES* names, uint16_t* width) {
    if (!fmt || !width) return 41;
    *width = qx::fe::dform_width(*fmt, names ? *names : kDefaultNames);
    return 0;
}

QX_EXPORT uint16_t FILEDAYSTODATE(const int32_t* days, uint16_t* parts) {
    int y, m, d;
    date_of(*days, y, m, d);
    if (parts) {
        parts[0] = uint16_t(y);
        parts[1] = uint16_t(m);
        parts[2] = uint16_t(d);
    }
    // Returns the day of the month; parts may be null.
    return uint16_t(d);
}

QX_EXPORT int32_t FILETIMETOMS(int32_t* out, const uint16_t* parts) {
    int64_t sum = int64_t(parts[0]) * 3600000 + int64_t(parts[1]) * 60000 + int64_t(parts[2]) * 1000 +
                  int64_t(parts[3]);
    // Keeps the low 32 bits, so very large hours wrap to negative values.
    int32_t v = int32_t(uint32_t(uint64_t(sum)));
    if (out) *out = v;
    return v;
}

QX_EXPORT uint16_t FILEMSTOTIME(const int32_t* value, uint16_t* parts) {
    int64_t v = *value;
    // A negative value gives its magnitude; hours are not reduced to one day, so 25 hours reads
    // 25.
    if (v < 0) v = -v;
    parts[0] = uint16_t(v / 3600000);
    parts[1] = uint16_t(v / 60000 % 60);
    parts[2] = uint16_t(v / 1000 % 60);
    parts[3] = uint16_t(v % 1000);
    return 0;
}

QX_EXPORT uint16_t FILEGETTIME(int32_t* out) {
    int64_t ms = local_now_ms() % 86400000;
    // Keeps the remainder non-negative before 1970, then cuts to hundredths: 12345 ms reads 12340.
    if (ms < 0) ms += 86400000;
    *out = int32_t(ms / 10 * 10);
    return 0;
}

QX_EXPORT uint16_t FILESETTIME(const int32_t* value) {
    int64_t now = local_now_ms();
    // Start of the current local day, with a modulo that stays non-negative before 1970.
    int64_t day = now - ((now % 86400000) + 86400000) % 86400000;
    int64_t target = day + int64_t(*value) / 10 * 10;
    // Changing the offset by the difference makes later reads give the requested time of day plus
    // the time passed since; the value is cut to hundredths as in FILEGETTIME.
    g_clock_offset += target - now;
    return 0;
}

QX_EXPORT uint16_t FILEGETDATE(int32_t* out) {
    int64_t ms = local_now_ms();
    *out = epoch_days() + floordiv(ms, 86400000);
    return 0;
}

QX_EXPORT uint16_t FILESETDATE(const int32_t* days) {
    int32_t today = 0;
    FILEGETDATE(&today);
    // Moves the clock by whole days and keeps the time of day.
    g_clock_offset += (int64_t(*days) - int64_t(today)) * 86400000;
    return 0;
}
