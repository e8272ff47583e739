// Targa files.
//
// Header, 18 bytes: identification length (0), colour map type (1), image
// type (2), colour map first entry (3), length (5) and entry bits (7),
// origin (8..11), width (12), height (14), pixel bits (16), descriptor (17):
// bit 5 rows top-down, bit 4 colour-mapped rows right to left. The
// identification field and the colour map follow, then the pixels. Types 1
// and 9 are colour-mapped (9 run-length coded), 2 and 10 true colour (10
// run-length coded); run-length packets (bit 7: one pixel repeated, else
// literal pixels, low 7 bits + 1 of them) may cross rows.
// Refused (-1): types 0, 3 and 11; colour-mapped pixels of other than 1 to 8
// bits; true-colour pixels of other than 15, 16, 24 or 32 bits; a colour map
// with entries of fewer than 3 or more than 32 bits; a side of 0. Other
// types give empty rows. Data that ends early gives -3.
#include <algorithm>
#include <cstring>

#include "image_internal.h"

namespace qx::image {
namespace {

class Tga : public Decoder {
public:
    explicit Tga(Input& in) : in_(in) {}

    int header(Picture& pic) override {
        uint8_t h[18];
        if (!in_.bytes(h, sizeof h)) return kRefused;
        type_ = h[2];
        unsigned map_type = h[1], first = le16(h + 3), length = le16(h + 5), entry_bits = h[7];
        depth_ = h[16];
        if (type_ == 0 || type_ == 3 || type_ == 11) return kRefused;
        mapped_ = type_ == 1 || type_ == 9;
        bool truecolour = type_ == 2 || type_ == 10;
        if (mapped_ && (depth_ < 1 || depth_ > 8)) return kRefused;
        if (truecolour && depth_ != 15 && depth_ != 16 && depth_ != 24 && depth_ != 32) return kRefused;
        pic.width = le16(h + 12);
        pic.height = le16(h + 14);
        if (!pic.width || !pic.height) return kRefused;
        width_ = pic.width;
        pic.bits = mapped_ || !truecolour ? 8 : 24;
        pic.bottom_up = !(h[17] & 0x20);
        pic.right_to_left = mapped_ && (h[17] & 0x10);
        if (!in_.skip(h[0])) return kDataEnded;
        unsigned entry_bytes = (entry_bits + 7) / 8;
        if (map_type && length) {
            if (entry_bits < 3 || entry_bits > 32) return kRefused;
            if (mapped_) {
                unsigned field = std::min(entry_bits / 3, 8u), max = (1u << field) - 1;
                for (unsigned i = 0; i < length; ++i) {
                    uint8_t e[4] = {};
                    if (!in_.bytes(e, entry_bytes)) return kDataEnded;
                    uint32_t v = le32(e);
                    auto level = [&](unsigned k) { return uint8_t((v >> (k * field) & max) * 255 / max); };
                    if (first + i < 256) pic.palette[first + i] = {level(0), level(1), level(2), 0};
                }
            } else if (!in_.skip(length * entry_bytes)) {
                return kDataEnded;
            }
        }
        pixel_bytes_ = mapped_ ? 1 : (depth_ + 7) / 8;
        rle_ = type_ == 9 || type_ == 10;
        return kOk;
    }

    int row(uint8_t* out) override {
        if (!mapped_ && type_ != 2 && type_ != 10) {
            std::memset(out, 0, width_);
            return 1;
        }
        unsigned step = mapped_ ? 1 : 4;
        for (uint32_t x = 0; x < width_; ++x, out += step) {
            if (rle_ && !count_) {
                int b = in_.byte();
                if (b < 0) return kDataEnded;
                count_ = unsigned(b & 127) + 1;
                repeat_ = b & 128;
                if (repeat_ && !in_.bytes(pixel_, pixel_bytes_)) return kDataEnded;
            }
            if (!rle_ || !repeat_) {
                if (!in_.bytes(pixel_, pixel_bytes_)) return kDataEnded;
            }
            if (rle_) --count_;
            if (mapped_) {
                out[0] = pixel_[0];
            } else if (pixel_bytes_ == 2) {
                unsigned v = le16(pixel_);
                out[0] = uint8_t((v & 31) * 255 / 31);
                out[1] = uint8_t((v >> 5 & 31) * 255 / 31);
                out[2] = uint8_t((v >> 10 & 31) * 255 / 31);
            } else {
                out[0] = pixel_[0];
                out[1] = pixel_[1];
                out[2] = pixel_[2];
            }
        }
        return 1;
    }

private:
    Input& in_;
    unsigned type_ = 0, depth_ = 0, pixel_bytes_ = 1;
    bool mapped_ = false, rle_ = false, repeat_ = false;
    uint32_t width_ = 0;
    unsigned count_ = 0;
    uint8_t pixel_[4] = {};
};

}  // namespace

std::unique_ptr<Decoder> make_tga(Input& in) { return std::make_unique<Tga>(in); }

}  // namespace qx::image
