// The national character tables as the catalogue and the cruncher use them.
#pragma once
#include <cstdint>

namespace qx::uwin {

enum : uint8_t {
    kClassUpper = 0x01,
    kClassLower = 0x02,
    kClassDigit = 0x04,
    kClassNumber = 0x40,  // digits and the full stop
};

uint8_t nat_class(uint8_t c);
uint8_t nat_swap(uint8_t c);     // upper to lower and lower to upper
uint8_t nat_capital(uint8_t c);  // as nat_swap; accented lower case without a capital to the plain one

inline bool is_letter(uint8_t c) { return (nat_class(c) & (kClassUpper | kClassLower)) != 0; }
inline bool is_digit(uint8_t c) { return (nat_class(c) & kClassDigit) != 0; }
inline bool is_number_char(uint8_t c) { return (nat_class(c) & kClassNumber) != 0; }
inline bool is_word_char(uint8_t c) { return is_letter(c) || is_digit(c) || c == '_'; }

// Case-insensitive comparison of NUL-ended texts through the national tables
// (the rule of the sorted name indexes): negative, 0 or positive.
int nat_compare_i(const char* a, const char* b);

// Upper-cases a text in place through the capital table.
void nat_upper(char* s);

}  // namespace qx::uwin
