// Wildcard and sound patterns, and the sort-character range of a pattern's
// first item for index searches.
#include "fecommon.h"
#include "qx/fe_expr.h"
#include "qx/util_string.h"

namespace qx::fe {
namespace {

using uchar = unsigned char;

// A character without case: one with the upper-case bit becomes its other case.
inline uchar fold(uchar c) { return (NATCLASSTABLE[c] & CHARCLASS_UPPER) ? NATCASESWAPTABLE[c] : c; }

// End of a class that starts at p[i] == '[': the index after its ']' (or n).
uint16_t class_end(const char* p, uint16_t i, uint16_t n) {
    uint16_t j = uint16_t(i + 1);
    while (j < n && p[j] != ']') ++j;
    return j < n ? uint16_t(j + 1) : n;
}

// Calls f(lo, hi) for every single character and range of the class body
// [b, e) (the brackets excluded); returns true when the class has a '^'.
template <class F>
bool class_items(const char* p, uint16_t b, uint16_t e, F f) {
    bool negated = false;
    for (uint16_t j = b; j < e; ++j) {
        uchar c = uchar(p[j]);
        if (c == '^') {
            negated = true;
            continue;
        }
        if (j + 2 < e && p[j + 1] == '-') {
            uchar d = uchar(p[j + 2]);
            f(c < d ? c : d, c < d ? d : c);
            j = uint16_t(j + 2);
            continue;
        }
        f(c, c);
    }
    return negated;
}

bool class_match(const char* p, uint16_t b, uint16_t e, uchar c) {
    const uchar fc = fold(c);
    bool hit = false;
    bool negated = class_items(p, b, e, [&](uchar lo, uchar hi) {
        if (c >= lo && c <= hi) hit = true;
        uchar flo = fold(lo), fhi = fold(hi);
        if (flo > fhi) std::swap(flo, fhi);
        if (lo == hi ? fc == flo : (fc >= flo && fc <= fhi)) hit = true;
    });
    return negated ? !hit : hit;
}

// Number of text characters a segment [b, e) of the pattern stands for.
uint16_t segment_width(const char* p, uint16_t b, uint16_t e) {
    uint16_t w = 0;
    for (uint16_t i = b; i < e; ++w) i = p[i] == '[' ? class_end(p, i, e) : uint16_t(i + 1);
    return w;
}

// The segment [b, e) against the text at t (at least its width characters).
bool segment_at(const char* p, uint16_t b, uint16_t e, const uchar* t) {
    for (uint16_t i = b; i < e; ++t) {
        const uchar pc = uchar(p[i]);
        if (pc == '[') {
            uint16_t ce = class_end(p, i, e);
            uint16_t body_end = (ce > i + 1 && p[ce - 1] == ']') ? uint16_t(ce - 1) : ce;
            if (!class_match(p, uint16_t(i + 1), body_end, *t)) return false;
            i = ce;
            continue;
        }
        if (pc != '?' && fold(pc) != fold(*t)) return false;
        ++i;
    }
    return true;
}

// Digit of a letter in the sound code (0 for vowels, H, W, Y and the rest).
int sound_digit(uchar c) {
    switch (NATCAPITALTABLE[c]) {
    case 'B': case 'F': case 'P': case 'V': return 1;
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return 2;
    case 'D': case 'T': return 3;
    case 'L': return 4;
    case 'M': case 'N': return 5;
    case 'R': return 6;
    default: return 0;
    }
}

inline bool is_alpha(uchar c) { return NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER); }

// Three digits of the letters after the first.
int sound_code(const uchar* s, uint16_t n) {
    int code = 0, digits = 0;
    int prev = sound_digit(s[0]);
    for (uint16_t i = 1; i < n && digits < 3 && is_alpha(s[i]); ++i) {
        int d = sound_digit(s[i]);
        if (d != 0 && d != prev) {
            code = code * 10 + d;
            ++digits;
        }
        prev = d;
    }
    for (; digits < 3; ++digits) code *= 10;
    return code;
}

bool sound_match(const uchar* t, uint16_t tn, const uchar* w, uint16_t wn) {
    if (wn == 0 || w[0] == 0) return true;
    if (tn == 0 || t[0] == 0) return false;
    if (fold(t[0]) != fold(w[0])) return false;
    return sound_code(t, tn) == sound_code(w, wn);
}

bool wild_match(const uchar* t, uint16_t tn, const char* p, uint16_t pn) {
    bool pending = false;
    uint16_t ti = 0, pi = 0;
    while (pi < pn) {
        const char c = p[pi];
        if (c == '*') {
            pending = true;
            ++pi;
            continue;
        }
        if (c == '?') {
            if (ti >= tn) return false;
            ++ti;
            ++pi;
            continue;
        }
        uint16_t se = pi;
        while (se < pn && p[se] != '*') se = p[se] == '[' ? class_end(p, se, pn) : uint16_t(se + 1);
        const uint16_t w = segment_width(p, pi, se);
        if (w > tn - ti) return false;
        if (!pending) {
            if (!segment_at(p, pi, se, t + ti)) return false;
            ti = uint16_t(ti + w);
        } else if (se == pn) {
            // The last segment must end with the text.
            if (!segment_at(p, pi, se, t + (tn - w))) return false;
            ti = tn;
        } else {
            uint16_t k = ti;
            for (;; ++k) {
                if (k + w > tn) return false;
                if (segment_at(p, pi, se, t + k)) break;
            }
            ti = uint16_t(k + w);
        }
        pending = false;
        pi = se;
    }
    return pending || ti == tn;
}

}  // namespace
}  // namespace qx::fe

using namespace qx::fe;

QX_EXPORT int16_t FILEMATCH(uint16_t tn, const char* text, uint16_t pn, const char* pattern) {
    const auto* t = reinterpret_cast<const unsigned char*>(text ? text : "");
    if (!text) tn = 0;
    if (!pattern || pn == 0) return (tn == 0 || t[0] == 0) ? -1 : 0;
    if (pattern[0] == '|')
        return sound_match(t, tn, reinterpret_cast<const unsigned char*>(pattern + 1), uint16_t(pn - 1)) ? -1
                                                                                                            : 0;
    return wild_match(t, tn, pattern, pn) ? -1 : 0;
}

QX_EXPORT uint16_t FILEPATTERNITEM(const char** pattern, uint16_t remaining, uint8_t* low, uint8_t* high) {
    if (!pattern || !low || !high) return 41;
    const char* p = *pattern;
    if (!p || remaining == 0 || *p == 0) {
        *low = *high = 0;
        return 0;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '*') {
        *low = 0;
        *high = 255;
        return 0;
    }
    if (c == '?') {
        *low = 1;
        *high = 255;
        *pattern = p + 1;
        return 0;
    }
    if (c == '[') {
        uint16_t e = class_end(p, 0, remaining);
        uint16_t body_end = (e > 1 && p[e - 1] == ']') ? uint16_t(e - 1) : e;
        uint8_t lo = 255, hi = 0;
        bool any = false;
        bool negated = class_items(p, 1, body_end, [&](unsigned char a, unsigned char b) {
            for (unsigned ch = a; ch <= b; ++ch) {
                uint8_t s = NATSORTTABLE[ch];
                if (s < lo) lo = s;
                if (s > hi) hi = s;
                any = true;
            }
        });
        if (negated) {
            lo = 1;
            hi = 255;
        } else if (!any) {
            lo = hi = 0;
        }
        *low = lo;
        *high = hi;
        *pattern = p + e;
        return 0;
    }
    *low = *high = NATSORTTABLE[c];
    *pattern = p + 1;
    return 0;
}
