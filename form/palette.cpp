// The default page palette: sixteen named colours, a 6 x 6 x 6 colour cube
// without its greys, then thirty greys.
#include "form_internal.h"
#include "qx/export.h"

namespace qxform {

// Fills 256 entries, so e must hold at least that many. Every peFlags is left 0.
void default_palette(qxplat::PALETTEENTRY* e) {
    static const uint8_t named[16][3] = {
        {255, 255, 255}, {0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {0, 255, 255},
        {255, 255, 0},   {255, 0, 255}, {192, 192, 192}, {128, 128, 128}, {128, 0, 0}, {0, 128, 0},
        {0, 0, 128},     {0, 128, 128}, {128, 128, 0}, {128, 0, 128}};
    static const uint8_t levels[6] = {8, 56, 104, 152, 200, 248};
    int i = 0;
    for (; i < 16; ++i) e[i] = {named[i][0], named[i][1], named[i][2], 0};
    // Red varies fastest, then green, then blue. Skipping the six triples with equal levels leaves
    // 210 cube entries, so i ends at 226.
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r)
                if (!(r == g && g == b)) e[i++] = {levels[r], levels[g], levels[b], 0};
    // The grey ramp fills entries 226 to 255 in steps of 8: entry 226 gets 248 and entry 255 gets
    // 16.
    for (int v = 248; i < 256; v -= 8, ++i) e[i] = {uint8_t(v), uint8_t(v), uint8_t(v), 0};
}

}  // namespace qxform

// Returns kBadParam for a null pointer, otherwise fills the table and returns 0.
QX_EXPORT uint16_t SCOLPAL(qxplat::PALETTEENTRY* entries) {
    if (!entries) return qxform::kBadParam;
    qxform::default_palette(entries);
    return 0;
}
