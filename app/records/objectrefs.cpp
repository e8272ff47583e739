// The reference texts of the objects of external fields: ".ole," and the
// object's number after the name.
#include "records/objectrefs.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {

// Only the first ".ole," match counts, in any letter case. "pic.OLE,42" gives 42. If no digit
// follows that match, or the number passes 0x7FFFFFFF, the result is OLE_NONE and later matches
// are not looked at.
int32_t OLEREFNUMBER(const char* text) {
    if (!text) return OLE_NONE;
    for (const char* p = text; p[0]; ++p) {
        if (p[0] != '.' || std::toupper(uint8_t(p[1])) != 'O' || std::toupper(uint8_t(p[2])) != 'L' ||
            std::toupper(uint8_t(p[3])) != 'E' || p[4] != ',')
            continue;
        const char* q = p + 5;
        if (!std::isdigit(uint8_t(*q))) return OLE_NONE;
        int64_t n = 0;
        while (std::isdigit(uint8_t(*q)) && n <= 0x7FFFFFFF) n = n * 10 + (*q++ - '0');
        return n > 0x7FFFFFFF ? OLE_NONE : int32_t(n);
    }
    return OLE_NONE;
}

// Text from the first comma on and any trailing spaces are removed. The extension is dropped only
// when its dot comes after the last separator. So "C:\img\photo.bmp" with 7 becomes
// "C:\img\photo.ole,7". The output is cut to size-1 characters.
void OLEWRITEREF(const char* text, char* out, uint16_t size, int32_t number) {
    if (!out || !size) return;
    std::string base = text ? text : "";
    if (size_t comma = base.find(','); comma != std::string::npos) base.resize(comma);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    const size_t slash = base.find_last_of("\\/:");
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    if (number != OLE_NONE) {
        char tail[24];
        std::snprintf(tail, sizeof tail, ".ole,%ld", long(number));
        base += tail;
    }
    std::snprintf(out, size, "%s", base.c_str());
}

}  // extern "C"
