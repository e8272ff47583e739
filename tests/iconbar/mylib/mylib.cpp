// A library with bitmaps of its own, found by the button faces through its
// QXLOADBITMAP: bitmap 101 is one row of three 29 x 21 cells (colours on
// black, the shape, the disabled shape) with a filled square as the shape.
#include <cstdint>
#include <vector>

#include "qxplat/gdi.h"

extern "C" __attribute__((visibility("default"))) uintptr_t QXLOADBITMAP(uintptr_t name) {
    if (name != 101) return 0;
    const int w = 87, h = 21;
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int cx = x % 29;
            bool in = cx >= 8 && cx < 20 && y >= 5 && y < 15;
            uint32_t colour = x < 29 ? (in ? 0x00C08000u : 0) : (in ? 0 : 0x00FFFFFFu);
            px[size_t(y) * w + size_t(x)] = colour;
        }
    return reinterpret_cast<uintptr_t>(qxplat::CreateBitmap(w, h, 1, 32, px.data()));
}
