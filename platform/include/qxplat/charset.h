// Character sets: OEM (code page 437, or 865 in the Nordic setting) and ANSI
// (Windows-1252), and both to UTF-8 at the host edge.
//
// The OEM code page is QX_OEMCP (437 or 865) when set, else 865 for a host
// locale of Denmark or Norway and 437 otherwise. Bytes below 0x80 are the same
// in every set. A character that the target set lacks becomes its nearest
// plain form (an unaccented letter, a line character's "+", "-" or "|"), or
// "?" / "_" when there is none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

QXPLAT_API int oem_code_page();
// 437 or 865; false for another number.
QXPLAT_API bool set_oem_code_page(int cp);

// One character.
QXPLAT_API uint8_t oem_to_ansi(uint8_t c);
QXPLAT_API uint8_t ansi_to_oem(uint8_t c);

// NUL-ended texts; source and destination may be the same buffer.
QXPLAT_API void OemToAnsi(const char* src, char* dst);
QXPLAT_API void AnsiToOem(const char* src, char* dst);
QXPLAT_API void OemToAnsiBuff(const char* src, char* dst, size_t len);
QXPLAT_API void AnsiToOemBuff(const char* src, char* dst, size_t len);

// To and from UTF-8. exact (when given) is set false when a character had no
// form in the target set and was replaced.
QXPLAT_API std::string oem_to_utf8(std::string_view oem);
QXPLAT_API std::string ansi_to_utf8(std::string_view ansi);
QXPLAT_API std::string utf8_to_oem(std::string_view utf8, bool* exact = nullptr);
QXPLAT_API std::string utf8_to_ansi(std::string_view utf8, bool* exact = nullptr);
// The first character of a UTF-8 text that the OEM code page lacks (with
// ansi: that Windows-1252 or the OEM page lacks, as a text read in the ANSI
// set ends in the OEM set); 0 when every character has its byte.
QXPLAT_API char32_t unconvertible_character(std::string_view utf8, bool ansi = false);
// Names such a character and the setting that would hold it, as
// "U+00F8 is not in code page 437 (QX_OEMCP=865 holds it)".
QXPLAT_API std::string unconvertible_text(char32_t u);
// The Unicode code point of an OEM or ANSI byte.
QXPLAT_API char32_t oem_to_unicode(uint8_t c);
QXPLAT_API char32_t ansi_to_unicode(uint8_t c);

// Upper case of an OEM character (ASCII letters and the accented letters that
// have an upper-case partner in the code page); used for file names.
QXPLAT_API uint8_t oem_upper(uint8_t c);

}  // namespace qxplat
