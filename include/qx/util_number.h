// Memory functions and number conversion of QXUTIL30.
#pragma once
#include <cstdint>

extern "C" {

// Longest texts the conversions write, terminator included.
enum : uint32_t {
    NUMTEXT_INTMAX = 18,     // 16-bit value in radix 2 with a sign
    NUMTEXT_LONGMAX = 34,    // 32-bit value in radix 2 with a sign
    NUMTEXT_DOUBLEMAX = 24,  // sign, digit, separator, 8 digits, exponent
};

void MEMFILL(void* buf, uint16_t count, uint8_t byte);                                    // 80
void MEMMOVETO(const void* src, void* dst, uint16_t count);                               // 81
int16_t MEMCOMPARE(const void* a, const void* b, uint16_t count);                         // 82
int32_t MEMFINDBYTE(const void* buf, uint16_t count, uint8_t byte);                       // 83
int32_t MEMSKIPBYTE(const void* buf, uint16_t count, uint8_t byte);                       // 84
int32_t MEMFINDWORD(const uint16_t* words, uint16_t count, uint16_t value);               // 85
int16_t MEMCOMPARELEN(uint16_t len_a, const void* a, uint16_t len_b, const void* b);      // 86
void MEMMOVEHUGE(const void* src, void* dst, uint32_t count);                             // 89

int32_t NUMTEXTTOLONG(const char* text);                                                  // 150
double NUMTEXTTODOUBLE(const char* text, char separator);                                 // 151
uint16_t NUMINTTOTEXT(uint16_t value, uint16_t is_signed, char* buf, uint16_t radix);     // 152
uint16_t NUMLONGTOTEXT(uint32_t value, uint16_t is_signed, char* buf, uint16_t radix);    // 153
uint16_t NUMDOUBLETOTEXT(double value, char separator, char* buf);                        // 154

}  // extern "C"
