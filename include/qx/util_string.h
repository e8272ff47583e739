// Strings and the national character tables of QXUTIL30.
//
// Texts are NUL-terminated OEM bytes. A null text reads as the empty text.
// The four national tables are adjusted for the user's country when the
// library is loaded; every library reads them directly.
#pragma once
#include <cstdint>

extern "C" {

// The national character tables (data exports, ordinals 160-163).
extern uint8_t NATCLASSTABLE[256];     // 160: class bits per character
extern uint8_t NATSORTTABLE[256];      // 161: collation key
extern uint8_t NATCASESWAPTABLE[256];  // 162: upper <-> lower
extern uint8_t NATCAPITALTABLE[256];   // 163: to capitals (accents dropped where no capital exists)

// Class bits of NATCLASSTABLE.
enum : uint8_t {
    CHARCLASS_UPPER = 0x01,
    CHARCLASS_LOWER = 0x02,
    CHARCLASS_DIGIT = 0x04,
    CHARCLASS_SPACE = 0x08,
    CHARCLASS_PUNCT = 0x10,
    CHARCLASS_CONTROL = 0x20,
    CHARCLASS_NUMBER = 0x40,  // digits and the full stop
    CHARCLASS_HEX = 0x80,
};

uint32_t STRLENGTH(const char* text);                                            // 50
int32_t STRFINDCHAR(const char* text, char ch);                                  // 51
int32_t WORDLISTINDEX(const uint16_t* list, uint16_t value);                     // 52
int32_t PAIRLISTINDEX(const uint32_t* list, uint32_t value);                     // 53
uint32_t STRCOPY(char* dst, const char* src);                                    // 54
uint32_t STRCOPYN(char* dst, const char* src, uint32_t n);                       // 55
uint32_t STRAPPEND(char* dst, const char* src);                                  // 56
uint32_t STRTRIMRIGHT(char* text, int32_t length);                               // 57
int16_t STRCOMPARE(const char* a, const char* b);                                // 58
int16_t STRCOMPAREI(const char* a, const char* b);                               // 59
int16_t STRCOMPAREFOLD(const char* a, const char* folded);                       // 60
int16_t STRCOMPAREN(const char* a, const char* b, uint32_t n);                   // 61
int16_t STRCOMPARENI(const char* a, const char* b, uint32_t n);                  // 62
char* STRUPPER(char* text);                                                      // 63
char* STRLOWER(char* text);                                                      // 64
char* STRCAPWORDS(char* text);                                                   // 65
char* STRCAPFIRST(char* text);                                                   // 66
char* STRCHARPTR(const char* text, char ch);                                     // 67
uint32_t STRNEXTTOKEN(const char** text, char* buf, uint32_t size, char delim);  // 68
uint32_t STRCOPYPAD(char* buf, const char* text, uint32_t width);                // 69
int32_t STRFINDSTR(const char* text, const char* part);                          // 70

}  // extern "C"
