// Letters and case of the OEM character set (code page 437).
#include "fecommon.h"

namespace qx::fe {

namespace {

// Upper-case partners of the accented letters 0x80..0xA5 (0 when none).
const unsigned char kUpper80[0x26] = {
    0x80, 0x9A, 0x90, 0x00, 0x8E, 0x00, 0x8F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x00, 0x99, 0x00, 0x00, 0x00, 0x00, 0x99,
    0x9A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA5, 0xA5,
};

}  // namespace

char upper(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return char(u - 'a' + 'A');
    if (u >= 0x80 && u <= 0xA5 && kUpper80[u - 0x80]) return char(kUpper80[u - 0x80]);
    return c;
}

bool is_letter(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= 0x80 && u <= 0x9A) ||
           (u >= 0xA0 && u <= 0xA5) || u == 0xE1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int compare_i(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(upper(*a));
        unsigned char y = static_cast<unsigned char>(upper(*b));
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

uint16_t word_key(const char* w) {
    unsigned a = static_cast<unsigned char>(upper(w[0]));
    unsigned b = a ? static_cast<unsigned char>(upper(w[1])) : 0;
    unsigned c = b ? static_cast<unsigned char>(upper(w[2])) : 0;
    return uint16_t(a * 1024 + b * 32 + c - 3169);
}

}  // namespace qx::fe
