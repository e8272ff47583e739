// The pictures of the library (pictures/pictures.txt and its PNG files),
// decoded. Kept free of the platform headers: the window side (cursors) and
// the drawing side (bitmaps) use it from separate files.
#pragma once
#include <cstdint>
#include <vector>

namespace qxdata {

struct Picture {
    int width = 0, height = 0;
    int hot_x = 0, hot_y = 0;
    std::vector<uint32_t> argb;  // 0xAARRGGBB, row by row
};
// kind: "BITMAP", "CURSOR" or "ICON". The first picture listed for the id
// (for a cursor or icon group the 32 x 32 one when there is one).
bool load_picture(const char* kind, long id, Picture* out);

// The picture load_picture would give, told by the list and its PNG header
// without decoding it: size, hot spot and a token for picture_pixels. False
// when none is listed or a header cannot be read.
struct PictureInfo {
    int width = 0, height = 0;
    int hot_x = 0, hot_y = 0;
    const void* token = nullptr;
};
bool find_picture(const char* kind, long id, PictureInfo* out);
// Decodes the picture of a token into its width x height ARGB pixels; false
// when it does not decode to that size.
bool picture_pixels(const void* token, uint32_t* argb);

}  // namespace qxdata
