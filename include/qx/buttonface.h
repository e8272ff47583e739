// Button faces of QXIBAR30: 3-D push-button faces with a picture, and the
// bitmaps they are drawn from.
//
// A bitmap value below 65536 is a bitmap id: one of the nine stock strips
// (15296, 15328, 15360, 15376, 15408, 15440, 15456, 15472, 15504) with the
// image index in its low 4 bits, or any bitmap of the resource library. Any
// other value points to a text: with a "." either "LIBRARY.DLL <bitmap>" (a
// library's bitmap, by number or name) or a picture file name; without one
// the name of a menu procedure.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qxplat/gdi.h"

extern "C" {

// Button states.
enum : uint16_t {
    BUTTON_NORMAL = 0,
    BUTTON_LATCHED = 1,
    BUTTON_PRESSED = 2,
    BUTTON_DISABLED = 3,
};

// Draws a face of face_w x face_h with the picture of image index `index`;
// stretch (bits 0 or 1) stretches it into left..right, top..bottom
// (inclusive), else it is copied 1:1 at left, top. 1 when drawn, 0 when no
// bitmap could be had.
QX_EXPORT int16_t FDRAWBUTTON(qxplat::HDC dc, int left, int top, int right, int bottom, uintptr_t bitmap,
                              uint16_t index, uint16_t face_w, uint16_t face_h, uint16_t stretch, uint16_t state);
QX_EXPORT int16_t OWNERDRAWBUTTON(qxplat::HDC dc, uintptr_t bitmap, uint16_t width, uint16_t height, uint16_t state);
// The bitmap id of a menu procedure's picture, 0 when it has none.
QX_EXPORT uint16_t WIDBMPFROMSTR(const char* name);
// The cached strip of a stock strip id, loaded on first use; 0 for other ids.
QX_EXPORT qxplat::HBITMAP QXLOADSTOCKBITMAP(qxplat::HINSTANCE instance, uint16_t id);
// Deletes the cached bitmaps and strips.
QX_EXPORT uint16_t DELETEQXBITMAPS(void);

}  // extern "C"
