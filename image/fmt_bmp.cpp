// BMP files (Windows and OS/2 bitmaps).
//
// File header, 14 bytes: "BM", file size (4), reserved (4), offset of the
// pixel data (4). Information header: its size (4), then for a size below 40
// the OS/2 form (16-bit width, height, planes, bit count; palette entries of
// 3 bytes), else the Windows form (32-bit width and height, planes, bit
// count, compression, image size, resolutions, colours used, colours
// important; palette entries of 4 bytes), bytes beyond 40 skipped. Rows are
// bottom-up, or top-down when the height is negative, each padded to 4 bytes.
// Taken: uncompressed 1, 4, 8, 16 (5-5-5), 24 and 32 bits. Refused (-1):
// another type, planes other than 1, another bit count, compression, a side
// of 0 or beyond 65,535. Data that ends early gives -3.
#include <vector>

#include "image_internal.h"

namespace qx::image {
namespace {

class Bmp : public Decoder {
public:
    explicit Bmp(Input& in) : in_(in) {}

    int header(Picture& pic) override {
        uint8_t fh[18];
        if (!in_.bytes(fh, sizeof fh) || fh[0] != 'B' || fh[1] != 'M') return kRefused;
        uint32_t offset = le32(fh + 10), info = le32(fh + 14);
        int64_t width = 0, height = 0;
        uint16_t planes = 0, bits = 0;
        uint32_t compression = 0, used = 0;
        unsigned entry = 4;
        if (info < 40) {
            uint8_t h[8];
            if (info < 12 || !in_.bytes(h, 8) || !in_.skip(info - 12)) return kRefused;
            width = le16(h);
            height = le16(h + 2);
            planes = le16(h + 4);
            bits = le16(h + 6);
            entry = 3;
        } else {
            uint8_t h[36];
            if (!in_.bytes(h, 36) || !in_.skip(info - 40)) return kRefused;
            width = int32_t(le32(h));
            height = int32_t(le32(h + 4));
            planes = le16(h + 8);
            bits = le16(h + 10);
            compression = le32(h + 12);
            used = le32(h + 28);
        }
        if (planes != 1 || !bits || compression) return kRefused;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kRefused;
        pic.bottom_up = height > 0;
        if (height < 0) height = -height;
        if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return kRefused;
        pic.width = uint32_t(width);
        pic.height = uint32_t(height);
        bits_ = bits;
        width_ = pic.width;
        pic.bits = bits <= 8 ? bits : 24;
        if (bits <= 8) {
            uint32_t count = used ? used : 1u << bits;
            uint8_t e[4];
            for (uint32_t i = 0; i < count && i < 256; ++i) {
                if (!in_.bytes(e, entry)) return kDataEnded;
                pic.palette[i] = {e[0], e[1], e[2], 0};
            }
        }
        stride_ = ((uint64_t(width) * bits + 31) / 32) * 4;
        line_.resize(size_t(stride_));
        return in_.seek(offset) ? kOk : kDataEnded;
    }

    int row(uint8_t* out) override {
        if (!in_.bytes(line_.data(), line_.size())) return kDataEnded;
        const uint8_t* s = line_.data();
        size_t w = width_;
        switch (bits_) {
            case 1:
            case 4:
            case 8: {
                unsigned per = 8 / bits_, mask = (1u << bits_) - 1;
                for (size_t x = 0; x < w; ++x)
                    out[x] = uint8_t(s[x / per] >> (8 - bits_ * (x % per + 1)) & mask);
                break;
            }
            case 16:
                for (size_t x = 0; x < w; ++x, out += 4) {
                    unsigned v = le16(s + 2 * x);
                    out[0] = uint8_t((v & 31) * 255 / 31);
                    out[1] = uint8_t((v >> 5 & 31) * 255 / 31);
                    out[2] = uint8_t((v >> 10 & 31) * 255 / 31);
                }
                break;
            default: {
                unsigned step = bits_ / 8;
                for (size_t x = 0; x < w; ++x, out += 4, s += step) {
                    out[0] = s[0];
                    out[1] = s[1];
                    out[2] = s[2];
                }
            }
        }
        return 1;
    }

private:
    Input& in_;
    unsigned bits_ = 0;
    size_t width_ = 0;
    uint64_t stride_ = 0;
    std::vector<uint8_t> line_;
};

}  // namespace

std::unique_ptr<Decoder> make_bmp(Input& in) { return std::make_unique<Bmp>(in); }

}  // namespace qx::image
