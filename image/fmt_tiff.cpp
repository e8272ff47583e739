// TIFF files (and the TIFF preview of an EPS file, whose offsets count from
// the preview's start).
//
// Header: byte order "II" or "MM", version (not tested), offset of the first
// directory; only that directory is read. Directory: entry count, entries of
// 12 bytes (tag, type, count, value or offset). A SHORT value with a count of
// at most 2 is its first short; any other value field is a 32-bit value or
// offset; arrays of up to 4 bytes lie in the value field itself.
// Tags used: 256, 257 size; 258 bits per sample; 259 compression (1 none, 2
// modified Huffman, 3 T.4, 4 T.6, 5 LZW, 32773 PackBits); 262 photometric
// (0 white is zero, 1 black is zero, 2 RGB, 3 palette); 266 fill order;
// 273 strip offsets; 274 orientation; 277 samples per pixel; 278 rows per
// strip; 282, 283 resolutions; 284 planar configuration; 292 T4 options;
// 296 resolution unit; 317 predictor (1 none, 2 horizontal differencing of
// LZW rows: each 8-bit sample holds its difference from the same sample of
// the pixel before); 320 colour map.
// Refused (-1): another byte order, a side of 0 or beyond 65,535, more bits
// than 8 (or than 24 in total), another compression, photometric,
// orientation or predictor, a predictor on samples of other than 8 bits,
// planar RGB, fax coding of other than 1 bit, a palette picture without its
// colour map, no strips; broken compressed data. Data that ends early gives
// -3.
#include <algorithm>
#include <vector>

#include "fax.h"
#include "image_internal.h"
#include "lzw.h"

namespace qx::image {
namespace {

enum : uint16_t { kShort = 3, kLong = 4 };

struct Entry {
    uint16_t type = 0;
    uint32_t count = 0;
    uint8_t value[4] = {};
    bool present = false;
};

// TIFF LZW codes, highest bit first.
class TiffCodes : public CodeSource {
public:
    explicit TiffCodes(BitReader& bits) : bits_(bits) {}
    int code(unsigned width) override {
        if (!bits_.has(width)) return -1;
        int c = int(bits_.peek(width));
        bits_.drop(width);
        return c;
    }

private:
    BitReader& bits_;
};

class Tiff : public Decoder {
public:
    explicit Tiff(Input& in) : in_(in), bits_(in, false), codes_(bits_) {}

    int header(Picture& pic) override {
        uint8_t h[8];
        if (!in_.bytes(h, sizeof h)) return kRefused;
        if (h[0] == 'I' && h[1] == 'I') big_ = false;
        else if (h[0] == 'M' && h[1] == 'M') big_ = true;
        else return kRefused;
        uint16_t count = 0;
        if (!in_.seek(u32(h + 4)) || !read16(count)) return kRefused;
        Entry width, height, bps, compression, photometric, fill, offsets, orientation, samples, rows, xres,
            yres, planar, t4, unit, predictor, colours;
        for (unsigned k = 0; k < count; ++k) {
            uint8_t e[12];
            if (!in_.bytes(e, sizeof e)) return kRefused;
            Entry* slot = nullptr;
            switch (u16(e)) {
                case 256: slot = &width; break;
                case 257: slot = &height; break;
                case 258: slot = &bps; break;
                case 259: slot = &compression; break;
                case 262: slot = &photometric; break;
                case 266: slot = &fill; break;
                case 273: slot = &offsets; break;
                case 274: slot = &orientation; break;
                case 277: slot = &samples; break;
                case 278: slot = &rows; break;
                case 282: slot = &xres; break;
                case 283: slot = &yres; break;
                case 284: slot = &planar; break;
                case 292: slot = &t4; break;
                case 296: slot = &unit; break;
                case 317: slot = &predictor; break;
                case 320: slot = &colours; break;
                default: break;
            }
            if (!slot) continue;
            slot->type = u16(e + 2);
            slot->count = u32(e + 4);
            std::copy(e + 8, e + 12, slot->value);
            slot->present = true;
        }

        uint32_t w = value(width), ht = value(height);
        if (!w || !ht || w > kMaxSide || ht > kMaxSide) return kRefused;
        pic.width = w_ = w;
        pic.height = ht;
        // Bits per pixel: one value, or the sum of several.
        uint32_t bits = 1;
        bool several = false;
        if (bps.present) {
            if (bps.type == kShort && bps.count > 2) {
                several = true;
                bits = 0;
                for (uint32_t i = 0; i < bps.count; ++i) {
                    uint32_t v = 0;
                    if (!element(bps, i, v)) return kDataEnded;
                    bits += v;
                    if (bits > 24) return kRefused;
                }
                if (bits > 8 && bits != 24) return kRefused;
            } else {
                bits = value(bps);
                if (bits > 8) return kRefused;
            }
        }
        uint32_t spp = samples.present ? value(samples) : 1;
        compression_ = compression.present ? value(compression) : 1;
        uint32_t photo = photometric.present ? value(photometric) : 1;
        if (compression_ != 1 && compression_ != 2 && compression_ != 3 && compression_ != 4 && compression_ != 5 &&
            compression_ != 32773)
            return kRefused;
        if (photo > 3 || !spp) return kRefused;
        if (photo == 2) {
            if (planar.present && value(planar) != 1) return kRefused;
            if (!several) bits *= spp;
            if (bits > 8 && bits != 24) return kRefused;
        }
        if (!bits) return kRefused;
        if (orientation.present && value(orientation) != 1) return kRefused;
        bool fax = compression_ >= 2 && compression_ <= 4;
        if (fax && bits != 1) return kRefused;
        if (!offsets.present || !offsets.count) return kRefused;
        // Horizontal differencing: 8-bit samples, one or three to a pixel.
        const uint32_t predict = predictor.present ? value(predictor) : 1;
        if (predict != 1 && predict != 2) return kRefused;
        if (predict == 2 && compression_ == 5) {
            if (bits != (photo == 2 ? 24u : 8u)) return kRefused;
            if (bps.present && bps.count > 1)
                for (uint32_t i = 0; i < bps.count; ++i) {
                    uint32_t v = 0;
                    if (!element(bps, i, v)) return kDataEnded;
                    if (v != 8) return kRefused;
                }
            stride_ = bits / 8;
        }
        bits_per_pixel_ = bits;
        pic.bits = uint16_t(bits);
        pic.runs = fax;
        reversed_ = fill.present && value(fill) == 2;

        // Palette.
        if (bits <= 8) {
            unsigned shift = std::min<uint32_t>(spp + bits - 1, 8);
            unsigned n = 1u << shift;
            if (photo == 3) {
                if (!colours.present || colours.count < 3) return kRefused;
                uint32_t per = colours.count / 3;
                for (uint32_t i = 0; i < per && i < 256; ++i) {
                    uint32_t r = 0, g = 0, b = 0;
                    if (!element(colours, i, r) || !element(colours, per + i, g) || !element(colours, 2 * per + i, b))
                        return kDataEnded;
                    pic.palette[i] = {uint8_t(b >> 8), uint8_t(g >> 8), uint8_t(r >> 8), 0};
                }
            } else if (photo < 2) {
                for (unsigned i = 0; i < n; ++i) {
                    uint8_t v = uint8_t(i * 255 / (n - 1));
                    if (photo == 0) v = uint8_t(255 - v);
                    pic.palette[i] = {v, v, v, 0};
                }
            }
        }

        // Printed size.
        uint32_t res_unit = unit.present ? value(unit) : 2;
        if ((res_unit == 2 || res_unit == 3) && xres.present && yres.present) {
            uint32_t xn = 0, xd = 0, yn = 0, yd = 0;
            if (rational(xres, xn, xd) && rational(yres, yn, yd) && xn && yn) {
                uint64_t p = res_unit == 2 ? 254 : 100;
                pic.printed_width = clamp32(uint64_t(w) * xd * p / xn * 1000 / 254);
                pic.printed_height = clamp32(uint64_t(ht) * yd * p / yn * 1000 / 254);
            }
        }

        // Strips.
        offsets_ = offsets;
        uint32_t rps = rows.present ? value(rows) : 0;
        if (int32_t(rps) < 0) rps = 0;
        rows_per_strip_ = offsets.count == 1 || !rps ? ht : rps;
        two_d_ = t4.present && (value(t4) & 1);
        row_bytes_ = (uint64_t(bits) * w + 7) / 8;
        line_.resize(size_t(row_bytes_));
        if (fax) fax_ = std::make_unique<FaxDecoder>(in_, w, compression_, two_d_, reversed_);
        strip_ = 0;
        return open_strip() ? kOk : kDataEnded;
    }

    int row(uint8_t* out) override {
        if (int r = next_row(); r < 0) return r;
        int r = 0;
        if (compression_ == 5) {
            r = lzw_.fill(line_.data(), line_.size(), codes_);
            if (r >= 0 && stride_) undo_differences();
        } else if (compression_ == 32773) r = packbits();
        else if (!in_.bytes(line_.data(), line_.size())) r = kDataEnded;
        if (r < 0) return r;
        unpack(out);
        return 1;
    }

    int runs(std::vector<uint32_t>& out) override {
        if (int r = next_row(); r < 0) return r;
        int r = fax_ ? fax_->row(out) : kRefused;
        return r < 0 ? r : 1;
    }

private:
    uint16_t u16(const uint8_t* p) const { return big_ ? be16(p) : le16(p); }
    uint32_t u32(const uint8_t* p) const { return big_ ? be32(p) : le32(p); }
    bool read16(uint16_t& v) {
        uint8_t b[2];
        if (!in_.bytes(b, 2)) return false;
        v = u16(b);
        return true;
    }
    static uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

    uint32_t value(const Entry& e) const {
        return e.type == kShort && e.count <= 2 ? u16(e.value) : u32(e.value);
    }
    static unsigned element_size(const Entry& e) { return e.type == kShort ? 2 : e.type == kLong ? 4 : 1; }
    // Element i of an array entry, from the value field or the file.
    bool element(const Entry& e, uint32_t i, uint32_t& out) {
        if (i >= e.count) return false;
        unsigned size = element_size(e);
        uint8_t b[4] = {};
        if (uint64_t(e.count) * size <= 4) {
            std::copy(e.value + i * size, e.value + i * size + size, b);
        } else {
            uint64_t at = uint64_t(u32(e.value)) + uint64_t(i) * size;
            if (at > 0xFFFFFFFFu || !in_.seek(uint32_t(at)) || !in_.bytes(b, size)) return false;
        }
        out = size == 2 ? u16(b) : size == 4 ? u32(b) : b[0];
        return true;
    }
    bool rational(const Entry& e, uint32_t& num, uint32_t& den) {
        uint8_t b[8];
        if (!in_.seek(u32(e.value)) || !in_.bytes(b, 8)) return false;
        num = u32(b);
        den = u32(b + 4);
        return true;
    }

    // Moves to the strip being read and starts its decoding afresh.
    bool open_strip() {
        uint32_t at = 0;
        if (!element(offsets_, strip_, at) || !in_.seek(at)) return false;
        row_in_strip_ = 0;
        pending_ = 0;
        bits_.reset();
        if (compression_ == 5) lzw_.start(8, true);
        if (fax_) fax_->start();
        return true;
    }
    int next_row() {
        if (row_in_strip_ == rows_per_strip_) {
            ++strip_;
            if (!open_strip()) return kDataEnded;
        }
        ++row_in_strip_;
        return 0;
    }

    int packbits() {
        size_t at = 0, n = line_.size();
        while (at < n) {
            if (pending_) {
                size_t k = std::min<size_t>(pending_, n - at);
                if (literal_) {
                    if (!in_.bytes(line_.data() + at, k)) return kDataEnded;
                } else {
                    std::fill_n(line_.begin() + at, k, value_);
                }
                at += k;
                pending_ -= unsigned(k);
                continue;
            }
            int c = in_.byte();
            if (c < 0) return kDataEnded;
            if (c == 128) continue;
            if (c < 128) {
                literal_ = true;
                pending_ = unsigned(c) + 1;
            } else {
                int v = in_.byte();
                if (v < 0) return kDataEnded;
                literal_ = false;
                value_ = uint8_t(v);
                pending_ = 257 - unsigned(c);
            }
        }
        return 0;
    }

    // Each sample after the first pixel's adds the same sample of the pixel before.
    void undo_differences() {
        for (size_t i = stride_; i < line_.size(); ++i) line_[i] = uint8_t(line_[i] + line_[i - stride_]);
    }

    void unpack(uint8_t* out) const {
        const uint8_t* s = line_.data();
        switch (bits_per_pixel_) {
            case 8:
                std::copy(s, s + w_, out);
                break;
            case 24:
                for (uint32_t x = 0; x < w_; ++x, s += 3, out += 4) {
                    out[0] = s[2];
                    out[1] = s[1];
                    out[2] = s[0];
                }
                break;
            case 1:
                for (uint32_t x = 0; x < w_; ++x)
                    out[x] = uint8_t(s[x / 8] >> (reversed_ ? x % 8 : 7 - x % 8) & 1);
                break;
            default: {
                uint64_t bit = 0;
                unsigned n = bits_per_pixel_;
                for (uint32_t x = 0; x < w_; ++x) {
                    unsigned v = 0;
                    for (unsigned k = 0; k < n; ++k, ++bit) v = v << 1 | (s[bit / 8] >> (7 - bit % 8) & 1);
                    out[x] = uint8_t(v);
                }
            }
        }
    }

    Input& in_;
    BitReader bits_;
    TiffCodes codes_;
    Lzw lzw_;
    std::unique_ptr<FaxDecoder> fax_;
    bool big_ = false, reversed_ = false, two_d_ = false;
    uint32_t compression_ = 1, bits_per_pixel_ = 1, w_ = 0;
    Entry offsets_;
    uint32_t strip_ = 0, rows_per_strip_ = 0, row_in_strip_ = 0;
    uint64_t row_bytes_ = 0;
    unsigned stride_ = 0;  // bytes per pixel when rows hold differences, else 0
    std::vector<uint8_t> line_;
    unsigned pending_ = 0;
    bool literal_ = false;
    uint8_t value_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_tiff(Input& in) { return std::make_unique<Tiff>(in); }

}  // namespace qx::image
