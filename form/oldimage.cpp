// Pictures of older form files: a metafile read in pieces, or a bitmap in
// one of three older layouts (as stored, top-down rows, or word-aligned
// planes) made into a device-independent bitmap for the image library.
#include <algorithm>
#include <cstring>
#include <vector>

#include "qx/image.h"
#include "qxplat/globalmem.h"
#include "stream.h"

using namespace qxplat;

namespace qxform {
namespace {

// Metafile bytes are read from the stream at most 30000 at a time.
constexpr uint32_t kPiece = 30000;
// The largest picture an older file may bring.
constexpr uint64_t kMaxPicture = 64u << 20;

// The default colour table of the oldest layout: blue, green, red.
constexpr uint8_t kDefaultColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {64, 64, 64}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// The image library's -2 maps to kNoMemory; every other failure maps to kWrongFormat.
uint16_t library_error(int16_t r) { return r == -2 ? kNoMemory : kWrongFormat; }

uint16_t read_metafile(FormStream* s, IMAGEOBJECT* img, uint16_t ppx, uint16_t ppy) {
    // A metafile's byte size is stored across the two dimension fields, with width as the high
    // word and height as the low: width 1, height 16 gives 65552 bytes.
    uint32_t size = uint32_t(img->pic_width) << 16 | img->pic_height;
    if (size > kMaxPicture) return kWrongFormat;
    std::vector<uint8_t> bytes(size);
    for (uint32_t done = 0; done < size;) {
        uint32_t n = std::min(kPiece, size - done);
        if (uint16_t e = get(s, bytes.data() + done, n)) return e;
        done += n;
    }
    HMETAFILE mf = SetMetaFileBits(size, bytes.data());
    if (!mf) return kWrongFormat;
    img->is_bitmap = 0;
    img->bits = 0;
    uint16_t handle = 0;
    // The metafile handle is deleted here only if MAKEIMAGE fails.
    if (int16_t r = MAKEIMAGE(&handle, handle_id(mf), ppx, ppy, 0)) {
        DeleteMetaFile(mf);
        return library_error(r);
    }
    img->image = handle;
    return 0;
}

void put_le(uint8_t* p, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// Builds a 40-byte bitmap header, a colour table and the bits in one movable, zero-filled global
// block, then passes it to MAKEIMAGE. Mode 0 reads the table and bits as stored. Mode 1 reads
// top-down rows and takes colours from the palette block or the page palette. Mode 2 reads
// word-aligned planes with the default colours.
uint16_t old_image_read(FormStream* s, IMAGEOBJECT* img, uint16_t mode, const std::vector<uint8_t>& palette,
                        uint16_t ppx, uint16_t ppy) {
    img->image = 0;
    uint8_t kind = img->is_bitmap;
    if (!kind) return read_metafile(s, img, ppx, ppy);
    // An is_bitmap value above 1 is a plane count of 4-bit data, and only 2 to 4 planes are
    // accepted.
    uint32_t planes = kind > 1 ? kind : 1;
    uint32_t b = kind > 1 ? 4 : img->bits;
    if ((b != 1 && b != 4 && b != 8 && b != 24) || (kind > 1 && (planes < 2 || planes > 4))) return kWrongFormat;
    uint32_t w = img->pic_width, h = img->pic_height;
    // r is the bytes per source row, t that row padded to 4 bytes and c the number of colours (0
    // for 24-bit). With 4 bits and width 13: r=7, t=8, c=16.
    uint32_t r = (b * w + 7) / 8, t = (r + 3) & ~3u, c = b <= 8 ? 1u << b : 0;
    uint64_t total = 40 + 4ull * c + uint64_t(h) * t;
    if (total > kMaxPicture) return kWrongFormat;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(total));
    auto* p = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        return kNoMemory;
    }
    auto fail = [&](uint16_t e) {
        GlobalUnlock(block);
        GlobalFree(block);
        return e;
    };
    put_le(p, 40, 4);
    put_le(p + 4, w, 4);
    put_le(p + 8, h, 4);
    put_le(p + 12, 1, 2);
    put_le(p + 14, b, 2);
    uint8_t* colours = p + 40;
    // In modes 1 and 2 a monochrome picture is black and white: entry 0 stays zero from
    // GMEM_ZEROINIT and entry 1 is set to all 255.
    if (b == 1 && mode != 0) {
        std::memset(colours + 4, 0xFF, 3);
    } else if (mode == 2) {
        // Fewer than four planes take default entries 8 to 15 and four planes take all 16. Entry 0
        // is then forced to black.
        uint32_t from = planes < 4 ? 8 : 0;
        for (uint32_t i = from; i < 16 && (i - from) < c; ++i)
            std::memcpy(colours + 4 * (i - from), kDefaultColours[i], 3);
        std::memset(colours, 0, 3);
    } else if (mode == 1) {
        for (uint32_t i = 0; i < c; ++i) {
            uint8_t red, green, blue;
            if (!palette.empty()) {
                // A short palette block ends the table early, and the remaining entries stay zero.
                if (4 * i + 3 >= palette.size()) break;
                red = palette[4 * i], green = palette[4 * i + 1], blue = palette[4 * i + 2];
            } else {
                const PALETTEENTRY& e = img->page->palette[i & 0xFF];
                red = e.peRed, green = e.peGreen, blue = e.peBlue;
            }
            colours[4 * i] = blue, colours[4 * i + 1] = green, colours[4 * i + 2] = red;
        }
    } else if (c) {
        if (uint16_t e = get(s, colours, 4 * c)) return fail(e);
    }
    uint8_t* bits = colours + 4 * c;
    // Bitmap rows are stored bottom-up, so top-down row y lands at row h-1-y of the block.
    auto row = [&](uint32_t top_down) { return bits + size_t(h - 1 - top_down) * t; };
    uint16_t e = 0;
    if (mode == 0) {
        e = get(s, bits, size_t(h) * t);
    } else if (mode == 1) {
        for (uint32_t y = 0; y < h && !e; ++y) e = get(s, row(y), r);
    } else {
        // Source rows are padded to 16-bit words, (w+15)/16*2 bytes: w=20 gives 4.
        uint32_t src = (w + 15) / 16 * 2;
        std::vector<uint8_t> line(src);
        for (uint32_t plane = 0; plane < planes && !e; ++plane)
            for (uint32_t y = 0; y < h && !e; ++y) {
                if ((e = get(s, line.data(), src))) break;
                uint8_t* dst = row(y);
                if (planes == 1) {
                    std::memcpy(dst, line.data(), std::min(src, t));
                    continue;
                }
                // Each plane supplies one bit of every 4-bit pixel, and plane 0 gives the highest.
                // Bit j of source byte k is pixel 8k+j, which lands in byte 4k+j/2, in the high
                // nibble for even j.
                uint8_t bit = uint8_t(1u << (planes - 1 - plane));
                for (uint32_t k = 0; k < src; ++k)
                    for (uint32_t j = 0; j < 8; ++j) {
                        if (!(line[k] & (0x80 >> j))) continue;
                        uint32_t at = 4 * k + j / 2;
                        if (at < t) dst[at] |= uint8_t((j & 1) ? bit : bit << 4);
                    }
            }
    }
    if (e) return fail(e);
    // The block is unlocked before MAKEIMAGE and is freed here only if that call fails.
    GlobalUnlock(block);
    img->is_bitmap = 1;
    img->bits = uint8_t(b);
    uint16_t handle = 0;
    if (int16_t x = MAKEIMAGE(&handle, handle_id(block), ppx, ppy, 1)) {
        GlobalFree(block);
        return library_error(x);
    }
    img->image = handle;
    return 0;
}

}  // namespace qxform
