// GIF files.
//
// Signature (6, not tested); logical screen descriptor: width, height,
// flags, background, aspect; with flag bit 7 the global colour table of
// 2^(low 3 bits + 1) triples. Blocks up to the first image separator ','
// are skipped, extensions ('!') by their sub-blocks. Image descriptor: left,
// top, width, height, flags (bit 6 interlaced, bit 7 a local colour table
// that replaces the global one). Then the LZW minimum code size and the
// data sub-blocks, codes packed lowest bit first. Only the first image is
// read; rows are top-down, interlaced ones in four passes.
// Refused (-1): no image, a side of 0, a code size outside 1 to 11, a code
// the table does not hold. Data that ends early gives -3.
#include <vector>

#include "image_internal.h"
#include "lzw.h"

namespace qx::image {
namespace {

// The data sub-blocks joined, read lowest bit first.
class GifCodes : public CodeSource {
public:
    explicit GifCodes(Input& in) : in_(in) {}
    int code(unsigned width) override {
        while (bits_ < width) {
            if (!left_) {
                int n = in_.byte();
                if (n <= 0) return -1;
                left_ = unsigned(n);
            }
            int b = in_.byte();
            if (b < 0) return -1;
            --left_;
            acc_ |= uint32_t(b) << bits_;
            bits_ += 8;
        }
        int c = int(acc_ & ((1u << width) - 1));
        acc_ >>= width;
        bits_ -= width;
        return c;
    }

private:
    Input& in_;
    unsigned left_ = 0, bits_ = 0;
    uint32_t acc_ = 0;
};

class Gif : public Decoder {
public:
    explicit Gif(Input& in) : in_(in), codes_(in) {}

    int header(Picture& pic) override {
        uint8_t h[13];
        if (!in_.bytes(h, sizeof h)) return kRefused;
        pic.bits = uint16_t((h[10] & 7) + 1);
        if ((h[10] & 0x80) && !table(pic, pic.bits)) return kRefused;
        for (;;) {
            int b = in_.byte();
            if (b < 0 || b == ';') return kRefused;
            if (b == ',') break;
            if (b != '!') continue;
            if (in_.byte() < 0) return kRefused;
            for (int n; (n = in_.byte()) != 0;)
                if (n < 0 || !in_.skip(unsigned(n))) return kRefused;
        }
        uint8_t d[9];
        if (!in_.bytes(d, sizeof d)) return kRefused;
        pic.width = le16(d + 4);
        pic.height = le16(d + 6);
        if (!pic.width || !pic.height) return kRefused;
        width_ = pic.width;
        pic.interlaced = d[8] & 0x40;
        if (d[8] & 0x80) {
            pic.bits = uint16_t((d[8] & 7) + 1);
            if (!table(pic, pic.bits)) return kRefused;
        }
        int root = in_.byte();
        if (root < 1 || root > 11) return kRefused;
        lzw_.start(unsigned(root), false);
        return kOk;
    }

    int row(uint8_t* out) override {
        int r = lzw_.fill(out, width_, codes_);
        return r ? r : 1;
    }

private:
    bool table(Picture& pic, unsigned bits) {
        for (unsigned i = 0; i < (1u << bits); ++i) {
            uint8_t t[3];
            if (!in_.bytes(t, 3)) return false;
            pic.palette[i] = {t[2], t[1], t[0], 0};
        }
        return true;
    }

    Input& in_;
    GifCodes codes_;
    Lzw lzw_;
    uint32_t width_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_gif(Input& in) { return std::make_unique<Gif>(in); }

}  // namespace qx::image
