// Makes the built-in fixed-pitch bitmap face (8 x 16 cells) of the drawing
// layer from DejaVu Sans Mono: one table for the ANSI set and one for the OEM
// set. Run once; its output is kept in platform/gdi/system_font.inc.
//   g++ -std=c++20 scripts/make_system_font.cpp -Iplatform/include $(pkg-config --cflags --libs freetype2) \
//       -Lbuild/bin -lqxplat -Wl,-rpath,$PWD/build/bin -o /tmp/mkfont && /tmp/mkfont FONT.ttf > platform/gdi/system_font.inc
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

#include "qxplat/charset.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) return 1;
    FT_Set_Pixel_Sizes(face, 0, 13);
    const int baseline = 12;
    std::printf("// Built-in 8 x 16 bitmap face: 256 glyphs of the ANSI set, then 256 of the OEM\n"
                "// set; 16 bytes a glyph, one per row, most significant bit leftmost.\n"
                "// Drawn from DejaVu Sans Mono (see platform/gdi/FONT-NOTICE).\n");
    for (int set = 0; set < 2; ++set) {
        std::printf("static const uint8_t kSystemFont%s[256][16] = {\n", set ? "Oem" : "Ansi");
        for (int c = 0; c < 256; ++c) {
            unsigned char rows[16] = {};
            char32_t u = set ? qxplat::oem_to_unicode(uint8_t(c)) : qxplat::ansi_to_unicode(uint8_t(c));
            if (c >= 32 && u && FT_Load_Char(face, u, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
                FT_GlyphSlot g = face->glyph;
                for (unsigned y = 0; y < g->bitmap.rows; ++y)
                    for (unsigned x = 0; x < g->bitmap.width; ++x) {
                        int px = g->bitmap_left + int(x), py = baseline - g->bitmap_top + int(y);
                        if (px < 0 || px > 7 || py < 0 || py > 15) continue;
                        if (g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x / 8] & (0x80 >> (x % 8)))
                            rows[py] |= uint8_t(0x80 >> px);
                    }
            }
            std::printf("    {");
            for (int r = 0; r < 16; ++r) std::printf("0x%02X%s", rows[r], r < 15 ? "," : "");
            std::printf("},  // %02X\n", c);
        }
        std::printf("};\n");
    }
    return 0;
}
