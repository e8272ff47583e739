// PCX files.
//
// Header, 128 bytes: manufacturer 10 (0), version (1), encoding (2), bits
// per pixel and plane (3), xmin, ymin, xmax, ymax (4..11), resolutions
// (12..15), 16 palette triples (16..63), reserved (64), planes (65), bytes
// per line and plane (66). Rows follow, top-down, run-length coded: a byte of
// 192 or more repeats the next byte (its low 6 bits) times, and a run may go
// on into the next row. Each row holds its planes one after another. A
// version-5 file may end in 769 bytes: a marker (12, or 10 for 6-bit values)
// and 256 triples.
// Taken: one plane of 1, 2, 4 or 8 bits, or 2 to 8 planes of 1 bit whose
// bit k is bit k of the pixel. Refused (-1): another manufacturer or layout,
// no planes, lines too short for the width, a side of 0 or beyond 65,535,
// more than 256 colours. Data that ends early gives -3.
#include <algorithm>
#include <vector>

#include "image_internal.h"

namespace qx::image {
namespace {

// The default 16-colour palette (versions 3 and 4), red, green, blue.
constexpr uint8_t kDefault[16][3] = {
    {0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

class Pcx : public Decoder {
public:
    explicit Pcx(Input& in) : in_(in) {}

    int header(Picture& pic) override {
        uint8_t h[128];
        if (!in_.bytes(h, sizeof h) || h[0] != 10) return kRefused;
        unsigned version = h[1];
        bits_ = h[3];
        planes_ = h[65];
        line_ = le16(h + 66);
        if (!planes_ || !line_) return kRefused;
        int32_t width = int32_t(le16(h + 8)) - le16(h + 4) + 1;
        int32_t height = int32_t(le16(h + 10)) - le16(h + 6) + 1;
        if (width < 1 || height < 1 || width > int32_t(kMaxSide) || height > int32_t(kMaxSide)) return kRefused;
        bool packed = planes_ == 1 && (bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8);
        bool planar = bits_ == 1 && planes_ <= 8;
        if (!packed && !planar) return kRefused;
        if (uint64_t(line_) * 8 < uint64_t(width) * bits_) return kRefused;
        width_ = uint32_t(width);
        pic.width = width_;
        pic.height = uint32_t(height);
        pic.bits = uint16_t(bits_);
        pic.planes = uint16_t(planes_);

        unsigned shift = bits_ + planes_ - 1;
        uint32_t colours = shift > 9 ? 1024 : 1u << shift;
        if (version != 5 && colours > 16) colours = 16;
        if (colours > 256) return kRefused;
        auto& pal = pic.palette;
        if (colours == 2) {
            pal[0] = {0, 0, 0, 0};
            pal[1] = {255, 255, 255, 0};
        } else {
            bool marked = false;
            if (version == 5) {
                uint32_t size = in_.size();
                uint8_t tail[769];
                if (size >= 128 + 769 && in_.seek(size - 769) && in_.bytes(tail, 769) &&
                    (tail[0] == 12 || tail[0] == 10)) {
                    marked = true;
                    for (unsigned i = 0; i < 256; ++i) {
                        const uint8_t* t = tail + 1 + 3 * i;
                        auto level = [&](uint8_t v) { return tail[0] == 10 ? uint8_t(v > 63 ? 255 : v * 255 / 63) : v; };
                        pal[i] = {level(t[2]), level(t[1]), level(t[0]), 0};
                    }
                }
                if (!marked && colours > 16) colours = 16;
            }
            if (!marked && (version == 3 || version == 4)) {
                for (unsigned i = 0; i < colours; ++i) {
                    const uint8_t* c = kDefault[i ? 16 - colours + i : 0];
                    pal[i] = {c[2], c[1], c[0], 0};
                }
            } else if (!marked) {
                for (unsigned i = 0; i < 16; ++i) pal[i] = {h[16 + 3 * i + 2], h[16 + 3 * i + 1], h[16 + 3 * i], 0};
            }
        }
        buf_.resize(size_t(line_) * planes_);
        return in_.seek(128) ? kOk : kDataEnded;
    }

    int row(uint8_t* out) override {
        // Expand the run-length data into the row's planes.
        size_t at = 0, n = buf_.size();
        while (at < n) {
            if (!pending_) {
                int b = in_.byte();
                if (b < 0) return kDataEnded;
                if (b >= 192) {
                    int v = in_.byte();
                    if (v < 0) return kDataEnded;
                    pending_ = unsigned(b & 63);
                    value_ = uint8_t(v);
                    continue;
                }
                buf_[at++] = uint8_t(b);
                continue;
            }
            size_t k = std::min<size_t>(pending_, n - at);
            std::fill_n(buf_.begin() + at, k, value_);
            at += k;
            pending_ -= unsigned(k);
        }
        const uint8_t* s = buf_.data();
        if (planes_ == 1) {
            unsigned per = 8 / bits_, mask = (1u << bits_) - 1;
            for (uint32_t x = 0; x < width_; ++x) out[x] = uint8_t(s[x / per] >> (8 - bits_ * (x % per + 1)) & mask);
        } else {
            for (uint32_t x = 0; x < width_; ++x) {
                unsigned v = 0, bit = 7 - x % 8;
                for (unsigned k = 0; k < planes_; ++k) v |= unsigned(s[size_t(k) * line_ + x / 8] >> bit & 1) << k;
                out[x] = uint8_t(v);
            }
        }
        return 1;
    }

private:
    Input& in_;
    unsigned bits_ = 0, planes_ = 0, line_ = 0;
    uint32_t width_ = 0;
    std::vector<uint8_t> buf_;
    unsigned pending_ = 0;
    uint8_t value_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_pcx(Input& in) { return std::make_unique<Pcx>(in); }

}  // namespace qx::image
