// String exports: lengths, copies, comparisons and case through the national tables.
#include <cstring>

#include "qx/export.h"
#include "qx/util_string.h"
#include "util_internal.h"

namespace {

using uchar = unsigned char;

// Null reads as an empty string, and unsigned bytes keep table indexes for bytes 0x80 and up from
// going negative.
const uchar* u(const char* s) { return reinterpret_cast<const uchar*>(s ? s : ""); }

// Only bytes the class table marks as capitals change, through the case-swap table.
uchar to_lower_if_capital(uchar c) { return (NATCLASSTABLE[c] & CHARCLASS_UPPER) ? NATCASESWAPTABLE[c] : c; }

// Every caller passes a difference of two bytes, -255 to 255, which fits.
int16_t sign16(int v) { return static_cast<int16_t>(v); }

bool is_letter(uchar c) { return NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER); }

}  // namespace

namespace qxutil {

// Case-insensitive compare of at most n bytes: bytes match when equal or when the case-swap of a's
// byte is b's byte. A NUL in a never matches, so the loop ends at a's end; then both bytes are
// lowered and subtracted, zero when b ends there too.
int compare_national(const uchar* a, const uchar* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        uchar ca = a[i];
        uchar cb = b[i];
        if (ca != 0 && (ca == cb || NATCASESWAPTABLE[ca] == cb)) continue;
        return to_lower_if_capital(ca) - to_lower_if_capital(cb);
    }
    return 0;
}

// Orders sorted-array entries, returning entry minus key. Kind 0 is the national case-insensitive
// compare and kind 3 a plain byte compare.
int compare_kind(unsigned kind, const char* entry, const char* key) {
    const uchar* e = u(entry);
    const uchar* k = u(key);
    switch (kind) {
    case 0:
        return compare_national(e, k, UINT32_MAX);
    case 1:
        // Kind 1 ends a text at any byte below 0x30 or at 0x3A, and the key also at 0xFF; entry
        // "AB:C" and key "AB " compare equal, both ending after two bytes.
        for (;; ++e, ++k) {
            int ev = (*e < 0x30 || *e == 0x3A) ? 0 : *e;
            int kv = (*k < 0x30 || *k == 0x3A || *k == 0xFF) ? 0 : *k;
            if (ev == 0 || ev != kv) return ev - kv;
        }
    case 2:
        // Kind 2 ends a text at 0x28 as well as at NUL, so entry "NAME(2" equals key "NAME".
        for (;; ++e, ++k) {
            int ev = *e == 0x28 ? 0 : *e;
            int kv = *k == 0x28 ? 0 : *k;
            if (ev == 0 || ev != kv) return ev - kv;
        }
    default:
        for (;; ++e, ++k)
            if (*e == 0 || *e != *k) return *e - *k;
    }
}

}  // namespace qxutil

QX_EXPORT uint32_t STRLENGTH(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

QX_EXPORT int32_t STRFINDCHAR(const char* text, char ch) {
    // A NUL ch is never found, since STRCHARPTR returns null for it.
    const char* p = STRCHARPTR(text, ch);
    return p ? static_cast<int32_t>(p - text) : -1;
}

// The list ends at its first zero word, so a value of 0 is never found.
QX_EXPORT int32_t WORDLISTINDEX(const uint16_t* list, uint16_t value) {
    if (!list) return -1;
    for (int32_t i = 0; list[i]; ++i)
        if (list[i] == value) return i;
    return -1;
}

// Entries are pairs of 16-bit halves; the list ends at the first entry whose halves share no set
// bit, such as 0x00010002. That entry is compared before the test, so it can itself be found.
QX_EXPORT int32_t PAIRLISTINDEX(const uint32_t* list, uint32_t value) {
    if (!list) return -1;
    for (int32_t i = 0;; ++i) {
        if (list[i] == value) return i;
        if (((list[i] & 0xFFFFu) & (list[i] >> 16)) == 0) return -1;
    }
}

QX_EXPORT uint32_t STRCOPY(char* dst, const char* src) {
    if (!dst) return 0;
    uint32_t n = STRLENGTH(src);
    // Copying n + 1 bytes takes the terminator too, and memmove allows overlap; a null src copies
    // an empty string.
    std::memmove(dst, u(src), n + 1);
    return n;
}

// Copies at most n bytes and always adds a NUL, so dst needs n + 1 bytes; returns the bytes
// copied.
QX_EXPORT uint32_t STRCOPYN(char* dst, const char* src, uint32_t n) {
    if (!dst) return 0;
    const uchar* s = u(src);
    uint32_t i = 0;
    while (i < n && s[i]) {
        dst[i] = static_cast<char>(s[i]);
        ++i;
    }
    dst[i] = 0;
    return i;
}

QX_EXPORT uint32_t STRAPPEND(char* dst, const char* src) {
    if (!dst) return 0;
    uint32_t at = STRLENGTH(dst);
    // Returns the new total length of dst.
    return at + STRCOPY(dst + at, src);
}

QX_EXPORT uint32_t STRTRIMRIGHT(char* text, int32_t length) {
    if (!text) return 0;
    // A negative length measures the text; an explicit one still places the new NUL, and only
    // spaces are removed.
    uint32_t n = length < 0 ? STRLENGTH(text) : static_cast<uint32_t>(length);
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = 0;
    return n;
}

QX_EXPORT int16_t STRCOMPARE(const char* a, const char* b) { return STRCOMPAREN(a, b, UINT32_MAX); }

QX_EXPORT int16_t STRCOMPAREI(const char* a, const char* b) { return STRCOMPARENI(a, b, UINT32_MAX); }

// folded is expected already mapped through NATSORTTABLE; a byte of a is mapped only when it
// differs as it stands, and the loop ends when both reach NUL together.
QX_EXPORT int16_t STRCOMPAREFOLD(const char* a, const char* folded) {
    const uchar* pa = u(a);
    const uchar* pb = u(folded);
    for (;; ++pa, ++pb) {
        uchar ca = *pa;
        if (ca != *pb) ca = NATSORTTABLE[ca];
        if (ca != *pb) return sign16(ca - *pb);
        if (ca == 0) return 0;
    }
}

// Byte compare of at most n bytes, stopping early at a NUL both share.
QX_EXPORT int16_t STRCOMPAREN(const char* a, const char* b, uint32_t n) {
    const uchar* pa = u(a);
    const uchar* pb = u(b);
    for (uint32_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) return sign16(pa[i] - pb[i]);
        if (pa[i] == 0) break;
    }
    return 0;
}

QX_EXPORT int16_t STRCOMPARENI(const char* a, const char* b, uint32_t n) {
    return sign16(qxutil::compare_national(u(a), u(b), n));
}

// Changes in place only bytes the class table marks as small letters, and returns text, null
// passing through.
QX_EXPORT char* STRUPPER(char* text) {
    if (!text) return text;
    for (uchar* p = reinterpret_cast<uchar*>(text); *p; ++p)
        if (NATCLASSTABLE[*p] & CHARCLASS_LOWER) *p = NATCAPITALTABLE[*p];
    return text;
}

QX_EXPORT char* STRLOWER(char* text) {
    if (!text) return text;
    for (uchar* p = reinterpret_cast<uchar*>(text); *p; ++p)
        if (NATCLASSTABLE[*p] & CHARCLASS_UPPER) *p = NATCASESWAPTABLE[*p];
    return text;
}

// Capitalizes each word's first byte if it is a small letter and lowers every other capital; the
// first byte starts a word, as does each byte right after a space, '.' or newline.
QX_EXPORT char* STRCAPWORDS(char* text) {
    if (!text) return text;
    bool word_start = true;
    for (uchar* p = reinterpret_cast<uchar*>(text); *p; ++p) {
        if (word_start) {
            if (NATCLASSTABLE[*p] & CHARCLASS_LOWER) *p = NATCAPITALTABLE[*p];
        } else if (NATCLASSTABLE[*p] & CHARCLASS_UPPER) {
            *p = NATCASESWAPTABLE[*p];
        }
        word_start = *p == ' ' || *p == '.' || *p == '\n';
    }
    return text;
}

// Skips leading non-letters, capitalizes the first letter and lowers every later capital across
// the whole text, not per word; text with no letter is returned unchanged.
QX_EXPORT char* STRCAPFIRST(char* text) {
    if (!text) return text;
    uchar* p = reinterpret_cast<uchar*>(text);
    while (*p && !is_letter(*p)) ++p;
    if (!*p) return text;
    if (NATCLASSTABLE[*p] & CHARCLASS_LOWER) *p = NATCAPITALTABLE[*p];
    for (++p; *p; ++p)
        if (NATCLASSTABLE[*p] & CHARCLASS_UPPER) *p = NATCASESWAPTABLE[*p];
    return text;
}

QX_EXPORT char* STRCHARPTR(const char* text, char ch) {
    // A NUL ch gives null rather than the address of the terminator.
    if (!text || ch == 0) return nullptr;
    return const_cast<char*>(std::strchr(text, ch));
}

// Reads up to delim or the end, copies at most size - 1 bytes plus a NUL, and returns the full
// token length even when truncated. *text moves past the delimiter, or onto the NUL at the end, so
// "ab,cd" gives "ab" then "cd", and later calls give empty tokens. A null or zero-size buf just
// skips the token.
QX_EXPORT uint32_t STRNEXTTOKEN(const char** text, char* buf, uint32_t size, char delim) {
    if (!text) return 0;
    const char* s = *text ? *text : "";
    uint32_t len = 0;
    while (s[len] && s[len] != delim) ++len;
    if (buf && size > 0) {
        uint32_t n = len < size - 1 ? len : size - 1;
        std::memcpy(buf, s, n);
        buf[n] = 0;
    }
    *text = s[len] ? s + len + 1 : s + len;
    return len;
}

// Truncates to width or pads with spaces to it, then writes a NUL at buf[width], so buf needs
// width + 1 bytes; always returns width.
QX_EXPORT uint32_t STRCOPYPAD(char* buf, const char* text, uint32_t width) {
    if (!buf) return 0;
    const uchar* s = u(text);
    uint32_t i = 0;
    for (; i < width && s[i]; ++i) buf[i] = static_cast<char>(s[i]);
    for (; i < width; ++i) buf[i] = ' ';
    buf[width] = 0;
    return width;
}

QX_EXPORT int32_t STRFINDSTR(const char* text, const char* part) {
    if (!text) return -1;
    // A null part searches for the empty string, found at offset 0.
    const char* p = std::strstr(text, part ? part : "");
    return p ? static_cast<int32_t>(p - text) : -1;
}
