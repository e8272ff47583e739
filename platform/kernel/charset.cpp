/*
 * Converts text between the selected OEM code page (437 or 865), the kCp1252 page and UTF-8. Both
 * OEM variants are built at compile time into 256-entry byte maps: OEM to kCp1252, the reverse,
 * and uppercase. Character-sorted copies of each page serve UTF-8 input. tables() picks a variant
 * lazily from QX_OEMCP or the locale, and set_oem_code_page may switch it later. A character a
 * page lacks becomes its plain ASCII form or '?'. Callers learn of this through the exact flag, or
 * beforehand through unconvertible_character.
 */
#include "qxplat/charset.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "charset_tables.h"

namespace qxplat {

namespace {

constexpr char kLatin1[] =
    "AAAAAAACEEEEIIII"
    "DNOOOOOxOUUUUYPs"
    "aaaaaaaceeeeiiii"
    "dnooooo/ouuuuypy";

// Plain ASCII form of a character that a code page lacks; 0 when none.
constexpr char plain_form(char32_t u) {
    // ASCII passes through unchanged. U+00C0..U+00FF index kLatin1 by u - 0xC0; for example,
    // U+00E9 gives index 41, the tenth character of the third row, 'e'.
    if (u < 0x80) return static_cast<char>(u);
    if (u >= 0xC0 && u <= 0xFF) return kLatin1[u - 0xC0];
    switch (u) {
        case 0xA0:
        case 0x2009:
        case 0x202F:
            return ' ';
        case 0xA6:
            return '|';
        case 0xA9:
            return 'c';
        case 0xAD:
            return '-';
        case 0xAE:
            return 'r';
        case 0xB4:
            return '\'';
        case 0xB7:
            return '.';
        case 0xB8:
            return ',';
        case 0xB9:
            return '1';
        case 0xB3:
            return '3';
        case 0x0152:
            return 'O';
        case 0x0153:
            return 'o';
        case 0x0160:
            return 'S';
        case 0x0161:
            return 's';
        case 0x0178:
            return 'Y';
        case 0x017D:
            return 'Z';
        case 0x017E:
            return 'z';
        case 0x0192:
            return 'f';
        case 0x02C6:
            return '^';
        case 0x02DC:
            return '~';
        case 0x2013:
        case 0x2014:
            return '-';
        case 0x2018:
        case 0x2019:
        case 0x201A:
            return '\'';
        case 0x201C:
        case 0x201D:
        case 0x201E:
            return '"';
        case 0x2020:
        case 0x2021:
            return '+';
        case 0x2022:
            return 'o';
        case 0x2026:
            return '.';
        case 0x2030:
            return '%';
        case 0x2039:
            return '<';
        case 0x203A:
            return '>';
        case 0x20AC:
            return 'E';
        case 0x2122:
            return 'T';
        case 0x20A7:
            return 'P';
        case 0x0393:
            return 'G';
        case 0x0398:
            return 'T';
        case 0x03A3:
            return 'S';
        case 0x03A6:
            return 'F';
        case 0x03A9:
            return 'O';
        case 0x03B1:
            return 'a';
        case 0x03B4:
            return 'd';
        case 0x03B5:
            return 'e';
        case 0x03C0:
            return 'p';
        case 0x03C3:
            return 's';
        case 0x03C4:
            return 't';
        case 0x03C6:
            return 'f';
        case 0x2264:
            return '<';
        case 0x2265:
            return '>';
        case 0x2248:
            return '~';
        case 0x2261:
            return '=';
        case 0x2219:
        case 0x22C5:
            return '.';
        default:
            break;
    }
    // This range is tested after the switch, so its specific cases above take priority.
    if (u >= 0x2500 && u <= 0x257F) {
        // Line characters: plain horizontal and vertical lines, else a cross.
        if (u == 0x2500 || u == 0x2550) return '-';
        if (u == 0x2502 || u == 0x2551) return '|';
        return '+';
    }
    if (u >= 0x2580 && u <= 0x259F) return '#';
    return 0;
}

// Each array is indexed by a byte of the page. o2a and a2o translate between the OEM page and
// kCp1252, and upper gives the byte's capital within the OEM page.
struct Tables {
    int cp = 437;
    const char16_t* oem = cp::kCp437;
    std::array<uint8_t, 256> o2a{};
    std::array<uint8_t, 256> a2o{};
    std::array<uint8_t, 256> upper{};
};

// Returns the first matching byte; -1 means the page has no byte for u.
constexpr int find_byte(const char16_t* table, char32_t u) {
    if (u < 0x80) return static_cast<int>(u);
    for (int i = 0; i < 128; ++i)
        if (table[i] == u) return 0x80 + i;
    return -1;
}

// Tables hold only bytes 0x80-0xFF; lower bytes are their own code points.
constexpr char32_t to_unicode(const char16_t* table, uint8_t c) {
    return c < 0x80 ? c : table[c - 0x80];
}

// The byte of u in a code page, or its nearest plain form.
constexpr uint8_t best_fit(const char16_t* table, char32_t u, bool* exact) {
    // This function only ever clears *exact, so callers must set it to true first.
    int b = find_byte(table, u);
    if (b >= 0) return static_cast<uint8_t>(b);
    if (exact) *exact = false;
    char p = plain_form(u);
    return static_cast<uint8_t>(p ? p : '?');
}

// The bytes 0x80 to 0xFF of a code page ordered by their characters (a
// character that two bytes share keeps the first), so that text is read into
// the page with a binary search per character, as find_byte would find it.
struct ByCharacter {
    char16_t u[128];
    uint8_t byte[128];
};

constexpr ByCharacter by_character(const char16_t* table) {
    ByCharacter r{};
    for (int i = 0; i < 128; ++i) {
        int at = i;
        // Insertion sort with a strict comparison, so equal characters keep their table order and
        // lower_bound later finds the lowest byte.
        for (; at > 0 && r.u[at - 1] > table[i]; --at) {
            r.u[at] = r.u[at - 1];
            r.byte[at] = r.byte[at - 1];
        }
        r.u[at] = table[i];
        r.byte[at] = static_cast<uint8_t>(0x80 + i);
    }
    return r;
}

// These are built at compile time, so reading UTF-8 never sorts.
constexpr ByCharacter kBy437 = by_character(cp::kCp437);
constexpr ByCharacter kBy865 = by_character(cp::kCp865);
constexpr ByCharacter kBy1252 = by_character(cp::kCp1252);

const ByCharacter& by_character_of(const char16_t* table) {
    // Matches by pointer; any table other than these three falls back to the 437 order.
    return table == cp::kCp1252 ? kBy1252 : table == cp::kCp865 ? kBy865 : kBy437;
}

// best_fit through the ordered bytes.
uint8_t best_fit_in(const ByCharacter& t, char32_t u, bool* exact) {
    if (u < 0x80) return static_cast<uint8_t>(u);
    // Characters above U+FFFF cannot be in the char16_t tables. Skipping the search stops the cast
    // from truncating them into a false match.
    if (u <= 0xFFFF) {
        const char16_t* p = std::lower_bound(t.u, t.u + 128, static_cast<char16_t>(u));
        if (p != t.u + 128 && *p == u) return t.byte[p - t.u];
    }
    if (exact) *exact = false;
    char p = plain_form(u);
    return static_cast<uint8_t>(p ? p : '?');
}

constexpr char32_t unicode_upper(char32_t u) {
    if (u >= 'a' && u <= 'z') return u - 32;
    // Latin-1 lowercase moves down by 32, except 0xF7. 0xFF has its capital at U+0178, and the
    // listed Greek letters map to their capitals.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 32;
    if (u == 0xFF) return 0x178;
    if (u == 0x03B1) return 0x0391;
    if (u == 0x03B4) return 0x0394;
    if (u == 0x03B5) return 0x0395;
    if (u == 0x03C0) return 0x03A0;
    if (u == 0x03C3) return 0x03A3;
    if (u == 0x03C4) return 0x03A4;
    if (u == 0x03C6) return 0x03A6;
    return u;
}

constexpr bool is_lower_letter(char32_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 0xDF && u <= 0xFF && u != 0xF7);
}

constexpr Tables build(int cp) {
    Tables t;
    t.cp = cp;
    t.oem = cp == 865 ? cp::kCp865 : cp::kCp437;
    for (int c = 0; c < 256; ++c) {
        // Each byte goes through its Unicode character into the other page. Because find_byte
        // returns ASCII unchanged, byte 0 maps to 0 in both directions, which keeps terminators
        // intact.
        t.o2a[c] = best_fit(cp::kCp1252, to_unicode(t.oem, static_cast<uint8_t>(c)), nullptr);
        t.a2o[c] = best_fit(t.oem, to_unicode(cp::kCp1252, static_cast<uint8_t>(c)), nullptr);
        char32_t u = to_unicode(t.oem, static_cast<uint8_t>(c));
        char32_t up = unicode_upper(u);
        // The capital is used only when the page holds it. Otherwise a non-ASCII lowercase letter
        // (excluding 0xDF) takes its plain form's capital, such as 'E' for an accented e.
        // Everything else maps to itself.
        int b = up == u ? -1 : find_byte(t.oem, up);
        if (b >= 0) {
            t.upper[c] = static_cast<uint8_t>(b);
        } else if (u >= 0x80 && is_lower_letter(u) && u != 0xDF) {
            char p = plain_form(u);
            t.upper[c] = static_cast<uint8_t>(p >= 'a' && p <= 'z' ? p - 32 : c);
        } else {
            t.upper[c] = static_cast<uint8_t>(c);
        }
    }
    return t;
}

int default_code_page() {
    // Only 437 or 865 are accepted here; any other value falls through to the locale.
    if (const char* e = std::getenv("QX_OEMCP")) {
        int n = std::atoi(e);
        if (n == 437 || n == 865) return n;
    }
    const char* loc = nullptr;
    // The first non-empty variable wins, in POSIX precedence order.
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* e = std::getenv(v);
        if (e && *e) {
            loc = e;
            break;
        }
    }
    if (loc) {
        const char* us = std::strchr(loc, '_');
        // The two letters after the first '_' decide the page. For example, "nb_NO.UTF-8" or
        // "da_DK" gives 865, and anything else gives 437.
        if (us && (std::strncmp(us + 1, "DK", 2) == 0 || std::strncmp(us + 1, "NO", 2) == 0)) return 865;
    }
    return 437;
}

constexpr Tables g_tables[2] = {build(437), build(865)};
// -1 means no page has been chosen yet; tables() fills it in on first use.
std::atomic<int> g_current{-1};  // index into g_tables
std::once_flag g_once;

const Tables& tables() {
    int current = g_current.load(std::memory_order_acquire);
    if (current < 0) {
        // Only the first caller reads the environment. Threads racing here wait in call_once, then
        // reload the stored index.
        std::call_once(g_once, [] { g_current.store(default_code_page() == 865 ? 1 : 0); });
        current = g_current.load(std::memory_order_acquire);
    }
    return g_tables[current];
}

// Standard UTF-8 encoding. For example, U+00E9 gives 0xC3 0xA9: 0xC0 | (0xE9 >> 6) and 0x80 |
// (0xE9 & 0x3F).
void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Decodes one UTF-8 character at s[i]; a malformed byte gives U+FFFD.
char32_t next_utf8(std::string_view s, size_t& i) {
    // Requires i < s.size(). A bad lead byte consumes only itself. A bad or missing continuation
    // byte leaves i on it, so it is read again as the next character.
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra;
    char32_t u;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        u = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        u = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        u = b & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return 0xFFFD;
        auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return 0xFFFD;
        u = (u << 6) | (c & 0x3F);
        ++i;
    }
    return u;
}

std::string from_utf8(std::string_view s, const char16_t* table, bool* exact) {
    // Starts true; best_fit_in clears it on the first character that needs a fallback. Each input
    // character yields exactly one output byte.
    if (exact) *exact = true;
    const ByCharacter& by = by_character_of(table);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {  // the same byte in every set
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        out += static_cast<char>(best_fit_in(by, next_utf8(s, i), exact));
    }
    return out;
}

}  // namespace

int oem_code_page() {
    return tables().cp;
}

bool set_oem_code_page(int cp) {
    if (cp != 437 && cp != 865) return false;
    // Runs the one-time default choice first, so it cannot finish later and overwrite the explicit
    // page.
    tables();
    g_current.store(cp == 865 ? 1 : 0);
    return true;
}

uint8_t oem_to_ansi(uint8_t c) {
    return tables().o2a[c];
}
uint8_t ansi_to_oem(uint8_t c) {
    return tables().a2o[c];
}
uint8_t oem_upper(uint8_t c) {
    return tables().upper[c];
}

// The terminator is converted and written before the loop stops, since o2a[0] is 0. Each byte is
// read before its slot in dst is written.
void OemToAnsi(const char* src, char* dst) {
    const auto& t = tables();
    for (;; ++src, ++dst) {
        auto c = static_cast<uint8_t>(*src);
        *dst = static_cast<char>(t.o2a[c]);
        if (!c) break;
    }
}

void AnsiToOem(const char* src, char* dst) {
    const auto& t = tables();
    for (;; ++src, ++dst) {
        auto c = static_cast<uint8_t>(*src);
        *dst = static_cast<char>(t.a2o[c]);
        if (!c) break;
    }
}

// Converts exactly len bytes, embedded zeros included, and adds no terminator.
void OemToAnsiBuff(const char* src, char* dst, size_t len) {
    const auto& t = tables();
    for (size_t i = 0; i < len; ++i) dst[i] = static_cast<char>(t.o2a[static_cast<uint8_t>(src[i])]);
}

void AnsiToOemBuff(const char* src, char* dst, size_t len) {
    const auto& t = tables();
    for (size_t i = 0; i < len; ++i) dst[i] = static_cast<char>(t.a2o[static_cast<uint8_t>(src[i])]);
}

char32_t oem_to_unicode(uint8_t c) {
    return to_unicode(tables().oem, c);
}
char32_t ansi_to_unicode(uint8_t c) {
    return to_unicode(cp::kCp1252, c);
}

std::string oem_to_utf8(std::string_view oem) {
    const auto& t = tables();
    std::string out;
    out.reserve(oem.size());
    // reserve is only a lower bound, since non-ASCII bytes take two or three UTF-8 bytes.
    for (char c : oem) append_utf8(out, to_unicode(t.oem, static_cast<uint8_t>(c)));
    return out;
}

std::string ansi_to_utf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) append_utf8(out, to_unicode(cp::kCp1252, static_cast<uint8_t>(c)));
    return out;
}

char32_t unconvertible_character(std::string_view utf8, bool ansi) {
    const auto& t = tables();
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        const char32_t u = next_utf8(utf8, i);
        // Returns the first non-ASCII character missing from the OEM page. With ansi set, it also
        // returns one missing from kCp1252. Malformed input yields U+FFFD, which is reported if
        // the pages lack it. Returns 0 when everything converts exactly.
        if (find_byte(t.oem, u) < 0 || (ansi && find_byte(cp::kCp1252, u) < 0)) return u;
    }
    return 0;
}

std::string unconvertible_text(char32_t u) {
    char text[96];
    const int here = tables().cp;
    int other = 0;
    // Searches the other compiled variant, so the message can name a QX_OEMCP value that would
    // hold the character.
    for (const Tables& t : g_tables)
        if (t.cp != here && find_byte(t.oem, u) >= 0) other = t.cp;
    if (other)
        std::snprintf(text, sizeof text, "U+%04X is not in code page %d (QX_OEMCP=%d holds it)", unsigned(u), here,
                      other);
    else
        std::snprintf(text, sizeof text, "U+%04X is in no code page of QX_OEMCP (437, 865)", unsigned(u));
    return text;
}

std::string utf8_to_oem(std::string_view utf8, bool* exact) {
    return from_utf8(utf8, tables().oem, exact);
}
std::string utf8_to_ansi(std::string_view utf8, bool* exact) {
    return from_utf8(utf8, cp::kCp1252, exact);
}

}  // namespace qxplat
