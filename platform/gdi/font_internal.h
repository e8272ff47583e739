// Fonts as drawn: one face at one pixel size.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "qxplat/gdi.h"

typedef struct FT_FaceRec_* FT_Face;

namespace qxplat::gdi {

// A face of a file at one pixel size (0: unsized, for its metrics), opened
// once and kept for the program's life, shared by every font realized on it:
// its advance widths and its glyphs in one bit per pixel, each made when
// first wanted.
struct SizedFace {
    std::string file;
    int index = 0;
    int em = 0;
    FT_Face face = nullptr;
    struct Glyph {
        bool made = false, drawn = false;  // drawn: FreeType gave a bitmap
        int left = 0, top = 0;
        unsigned width = 0, rows = 0, pitch = 0;
        std::vector<uint8_t> bits;
    };
    std::array<int, 256> widths[2];  // ANSI, OEM; -1 until asked
    std::array<Glyph, 256> glyphs[2];
    int advance(uint8_t c, bool oem);
    const Glyph& glyph(uint8_t c, bool oem);
};
// The shared face of a file at a size; null when FreeType or the file fails.
SizedFace* sized_face(const std::string& file, int index, int em);
// The switch of the shared faces (on by default): off, every font opens its
// own face and closes it with the font, and every glyph is rendered when it
// is drawn.
void set_shared_faces(bool on);
bool shared_faces();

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

    FT_Face face = nullptr;  // the font's own face (shared faces off)
    bool face_due = false;   // outline, not opened yet
    SizedFace* shared = nullptr;  // the shared face at the font's size
};

// A face for a logical font at a size in device pixels: the character
// height em_px when above 0, else the cell height cell_px.
std::shared_ptr<RealFont> realize(const LOGFONT& lf, int em_px, int cell_px);

}  // namespace qxplat::gdi
