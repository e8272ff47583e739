// Shared drawing objects of QXUWIN30 (the 3-D brushes and pens and three
// small fonts, created once and counted), character metrics of a font, ANSI
// strings and bitmaps drawn with one colour transparent.
#pragma once
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/export.h"
#include "qxplat/gdi.h"

extern "C" {

// Indices of GETQXSTOCKOBJECT.
enum : uint16_t {
    QXSO_HIGHLIGHTBRUSH = 1,  // COLOR_BTNHIGHLIGHT
    QXSO_SHADOWBRUSH = 2,     // COLOR_BTNSHADOW
    QXSO_FACEBRUSH = 3,       // COLOR_BTNFACE
    QXSO_GREYBRUSH = 4,       // 50% grey pattern
    QXSO_FRAMEPEN = 5,        // COLOR_WINDOWFRAME
    QXSO_HIGHLIGHTPEN = 6,
    QXSO_SHADOWPEN = 7,
    QXSO_BOLDFONT = 20,   // "MS Sans Serif" 8 point bold
    QXSO_SMALLFONT = 21,  // 8 point
    QXSO_LARGEFONT = 22,  // 10 point
};

// Filled by GETCHARINFO.
struct CHARMETRICS {
    int16_t ave_width;  // of the letters and digits
    int16_t max_width;
    int16_t height;
    int16_t cap_width;       // average of the capitals
    int16_t widest_numeric;  // of the number characters and the extra ones
    int16_t widest_digit;    // of ".", "," and the digits
    int16_t ext_leading;
};

// One more user; the first creates objects 1 to 7. 0 when all exist, else 88.
QX_EXPORT uint16_t INITQXSTOCKOBJECTS(void);
// One user less; the last deletes every object and frees the registered
// libraries.
QX_EXPORT uint16_t TERMQXSTOCKOBJECTS(void);
// Objects 1 to 7 made again in the current system colours (fonts untouched).
QX_EXPORT uint16_t CHANGEQXSTOCKOBJECTS(void);
// An object; a font (20 to 22) is made when needed and counts one more use.
// Null for other indices.
QX_EXPORT qxplat::HGDIOBJ GETQXSTOCKOBJECT(uint16_t index);
// One use of a font less; the last deletes it (DeleteObject's result, else 0).
QX_EXPORT int16_t DESTROYQXSTOCKFONT(uint16_t index);
// Measures the DC's font; extra: further number characters (OEM, at most 46).
// 1 for a proportional font, else 0.
QX_EXPORT int16_t GETCHARINFO(qxplat::HDC dc, const char* extra, CHARMETRICS* out);
// The ANSI form of a string id or an OEM text (at most 80 characters) into
// buf (81 bytes); its length.
QX_EXPORT int16_t GETANSISTRING(QXTEXT text, char* buf);
// Draws the bitmap at x, y leaving the destination where the bitmap has the
// transparent colour.
QX_EXPORT uint16_t DRAWTRANSPARENTBITMAP(qxplat::HDC dc, qxplat::HBITMAP bitmap, int x, int y,
                                         qxplat::COLORREF transparent);

}  // extern "C"
