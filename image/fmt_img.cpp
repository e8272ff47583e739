// GEM IMG files.
//
// Header, 16 bytes of big-endian words: version, header length, planes,
// pattern length, pixel width and height (microns), line width in pixels,
// number of lines. The data starts at byte 16. A row holds its planes one
// after another, (line width + 7) / 8 bytes each, bit k of a pixel from
// plane k; rows are top-down. Records: 0 0 255 n repeats the row n times;
// 0 n is n copies of the next pattern-length bytes; 128 n is n literal
// bytes; any other byte b is (b & 127) bytes of 255 (bit 7 set) or 0.
// Every record is bounded by the row: bytes beyond its end are dropped.
// Refused (-1): planes other than 1 to 8, a side of 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "image_internal.h"

namespace qx::image {
namespace {

// The GEM palette, red, green, blue.
constexpr uint8_t kGem[16][3] = {
    {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0}, {0, 0, 255},   {255, 0, 255},
    {0, 255, 255},   {128, 128, 128}, {64, 64, 64}, {128, 0, 0},  {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {0, 0, 0},
};

class Img : public Decoder {
public:
    explicit Img(Input& in) : in_(in) {}

    int header(Picture& pic) override {
        uint8_t h[16];
        if (!in_.bytes(h, sizeof h)) return kRefused;
        planes_ = be16(h + 4);
        pattern_.resize(be16(h + 6));
        pic.width = be16(h + 12);
        pic.height = be16(h + 14);
        if (planes_ < 1 || planes_ > 8 || !pic.width || !pic.height) return kRefused;
        width_ = pic.width;
        pic.bits = 1;
        pic.planes = uint16_t(planes_);
        for (unsigned i = 0; i < 16; ++i) pic.palette[i] = {kGem[i][2], kGem[i][1], kGem[i][0], 0};
        unsigned last = (1u << planes_) - 1;
        pic.palette[last] = {0, 0, 0, 0};
        line_ = (width_ + 7) / 8;
        buf_.resize(size_t(line_) * planes_);
        return kOk;
    }

    int row(uint8_t* out) override {
        int repeat = 1;
        size_t at = 0, n = buf_.size();
        auto put = [&](uint8_t v, size_t k) {
            k = std::min(k, n - at);
            std::memset(buf_.data() + at, v, k);
            at += k;
        };
        while (at < n) {
            int b = in_.byte();
            if (b < 0) return kDataEnded;
            if (b == 0) {
                int c = in_.byte();
                if (c < 0) return kDataEnded;
                size_t from = 0;
                if (c == 0) {
                    int d = in_.byte();
                    if (d < 0) return kDataEnded;
                    if (d == 255) {
                        int r = in_.byte();
                        if (r < 0) return kDataEnded;
                        repeat = r ? r : 1;
                        continue;
                    }
                    // A pattern run of no copies: d was its first byte.
                    if (!pattern_.empty()) pattern_[0] = uint8_t(d), from = 1;
                    else return kRefused;
                }
                if (pattern_.size() > from && !in_.bytes(pattern_.data() + from, pattern_.size() - from))
                    return kDataEnded;
                for (int i = 0; i < c && at < n && !pattern_.empty(); ++i) {
                    size_t k = std::min(pattern_.size(), n - at);
                    std::memcpy(buf_.data() + at, pattern_.data(), k);
                    at += k;
                }
            } else if (b == 128) {
                int c = in_.byte();
                if (c < 0) return kDataEnded;
                size_t k = std::min<size_t>(unsigned(c), n - at);
                if (!in_.bytes(buf_.data() + at, k) || !in_.skip(unsigned(c) - unsigned(k))) return kDataEnded;
                at += k;
            } else {
                put(b & 128 ? 255 : 0, unsigned(b & 127));
            }
        }
        for (uint32_t x = 0; x < width_; ++x) {
            unsigned v = 0, bit = 7 - x % 8;
            for (unsigned k = 0; k < planes_; ++k) v |= unsigned(buf_[size_t(k) * line_ + x / 8] >> bit & 1) << k;
            out[x] = uint8_t(v);
        }
        return repeat;
    }

private:
    Input& in_;
    unsigned planes_ = 0;
    uint32_t width_ = 0, line_ = 0;
    std::vector<uint8_t> pattern_, buf_;
};

}  // namespace

std::unique_ptr<Decoder> make_img(Input& in) { return std::make_unique<Img>(in); }

}  // namespace qx::image
