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

}  // namespace qxdata
