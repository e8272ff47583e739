// The image display of a data window: its image window and what that shows
// (a picture of the image library, a text in the editor, an embedded
// object). One per window context; in memory only.
#pragma once
#include <cstdint>

#include "qxplat/wintypes.h"

extern "C" {

struct IMAGEDISPLAY {
    qxplat::HWND window;  // the image window, null when none
    char title[81];
    uint16_t titles;     // the window counts in the numbering of titles
    uint32_t object;     // the language object of the window, 0 when none
    qxplat::HICON icon;  // drawn while the MDI window is minimised
    uint16_t bars;       // IDB_*
    int16_t fixed_width, fixed_height;  // -1 when the user may size the window
    uint16_t fixed_place;               // non-zero: the user may not move it
    uint16_t image;                     // image handle, 0 when none
    uint16_t info[2];                   // printed width and height of the image record
    uint16_t colour_mode;               // the reader's depth bits; 0x80: extra mode bit 8
    uint16_t reader;
    int16_t read_result;  // non-zero: drawn at its own size and scrolled
    int32_t scroll_x, scroll_y;
    int32_t width, height;  // the image in screen pixels
    uint16_t shows;         // IDS_*: what else the display holds
    int32_t object_number;  // the embedded object shown (IDS_OBJECT)
};

// Scroll-bar flags.
enum : uint16_t {
    IDB_AS_NEEDED = 0x01,
    IDB_HORZ = 0x02,
    IDB_VERT = 0x04,
};

// What a display shows besides a picture.
enum : uint16_t {
    IDS_TEXT = 0x01,    // a text file in the editor window
    IDS_OBJECT = 0x02,  // an embedded object
};

}  // extern "C"
