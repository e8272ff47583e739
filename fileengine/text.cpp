// Letters and case through the national character tables.
#include "fecommon.h"
#include "qx/util_string.h"

namespace qx::fe {

// Only characters that the table marks lower case change; every other byte comes back as given.
char upper(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (NATCLASSTABLE[u] & CHARCLASS_LOWER) return char(NATCASESWAPTABLE[u]);
    return c;
}

bool is_letter(char c) {
    return NATCLASSTABLE[static_cast<unsigned char>(c)] & (CHARCLASS_UPPER | CHARCLASS_LOWER);
}

// Only ASCII digits count, whatever the national table says.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int compare_i(const char* a, const char* b) { return STRCOMPAREI(a, b); }

// Packs up to three upper-cased characters into 16 bits, so case never changes the key. Reading
// stops at a zero byte, so a one- or two-letter word is never read past its end.
uint16_t word_key(const char* w) {
    unsigned a = static_cast<unsigned char>(upper(w[0]));
    unsigned b = a ? static_cast<unsigned char>(upper(w[1])) : 0;
    unsigned c = b ? static_cast<unsigned char>(upper(w[2])) : 0;
    return uint16_t(a * 1024 + b * 32 + c - 3169);
}

}  // namespace qx::fe
