// Fonts as drawn: one face at one pixel size.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "qxplat/gdi.h"

typedef struct FT_FaceRec_* FT_Face;

namespace qxplat::gdi {

struct RealFont {
    ~RealFont();
    LOGFONT lf{};
    bool outline = false;  // false: the built-in bitmap face
    std::string file;      // the face's file and index in it
    int file_index = 0;
    bool oem = false;        // glyphs of the OEM set
    int em = 0, ascent = 0, descent = 0, external_leading = 0;
    int ave_width = 0, max_width = 0;
    bool fixed = false;
    int synth_bold = 0;  // extra pixel of a bold drawn from a regular face
    int underline_pos = 0, line_width = 1;
    std::string face_name;
    std::array<int, 256> widths{};

    int height() const { return ascent + descent; }
    int advance(uint8_t c);
    const uint8_t* bitmap_glyph(uint8_t c) const;
    // The outline face at the font's size, opened when first asked (the
    // metrics come from the file's tables); null for the bitmap face, or
    // when the file cannot be opened.
    FT_Face ft_face();

    FT_Face face = nullptr;
    bool face_due = false;  // outline, not opened yet
};

// A face for a logical font at a size in device pixels: the character
// height em_px when above 0, else the cell height cell_px.
std::shared_ptr<RealFont> realize(const LOGFONT& lf, int em_px, int cell_px);

}  // namespace qxplat::gdi
