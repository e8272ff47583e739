// The built-in reader: a format's header and rows turned into a packed DIB of
// the size, crop and depth asked for.
//
// The DIB is one global block: a 40-byte BITMAPINFOHEADER (size 40, width,
// height, 1 plane, the bit count, all else 0), the colour table (2^bits
// entries of blue, green, red, 0 for 1, 4 and 8 bits, none for 24), then the
// rows bottom row first, each padded to 4 bytes. A picture whose size, or
// printed size, does not fit the record's 16-bit words is refused (-1); one
// whose DIB the platform cannot hold gives -2. Every other block of a read is
// freed before it returns; the DIB survives only on success.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "image_internal.h"
#include "qxplat/globalmem.h"

namespace qx::image {
namespace {

using qxplat::RGBQUAD;

// Ordered-dither thresholds: a grid level scaled to 0..64 becomes white where it is above the
// entry at row t % 8, column j % 8.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};
// Halftone thresholds: each grid cell becomes a 2x2 block; entry row 2*(t % 4)+dy, column 2*(c %
// 4)+dx is compared with the level scaled to 0..32.
constexpr uint8_t kHalftone[8][8] = {
    {29, 21, 8, 3, 4, 12, 25, 30},  {20, 17, 14, 11, 13, 16, 19, 22}, {7, 15, 24, 28, 26, 18, 9, 5},
    {2, 10, 27, 32, 31, 23, 6, 1},  {4, 12, 25, 30, 29, 21, 8, 3},    {13, 16, 19, 22, 20, 17, 14, 11},
    {26, 18, 9, 5, 7, 15, 24, 28},  {31, 23, 6, 1, 2, 10, 27, 32},
};

// kIndex copies palette indices, kTrue copies 24-bit pixels, kReduce maps 24 bits onto the 3-3-2
// palette, kGreyRamp onto 256 greys; the last three give 1-bit output.
enum class Mode { kIndex, kTrue, kReduce, kGreyRamp, kOrdered, kDiffuse, kHalftone };

// A DIB larger than this is reported as kNoMemory without asking the platform.
constexpr size_t kMaxBlock = size_t(1) << 31;

// Where the picture's rows and columns go: the source area, what is skipped
// before it, and the output.
struct Plan {
    Mode mode = Mode::kIndex;
    unsigned out_bits = 1;
    bool grey_palette = false;
    // area is the source region in pixels; skip_rows counts rows in delivery order, skip_cols
    // columns from the left.
    uint32_t area_w = 0, area_h = 0, skip_rows = 0, skip_cols = 0;
    uint32_t out_w = 0, out_h = 0;
    uint32_t grid_w = 0, grid_h = 0;  // what the source is mapped onto (half size for halftone)
    uint32_t printed_w = 0, printed_h = 0;
    // Becomes IMAGE_CONVERTED whenever colours are reduced or dithered or the width changes.
    uint16_t kind = IMAGE_BITMAP;
};

int plan_read(const Picture& pic, uint16_t want_w, uint16_t want_h, const uint16_t* resolution, uint16_t flags,
              Plan& p) {
    // Run-length rows count as 1 bit; a depth of 0, 9 to 23 or above 24 is refused.
    uint32_t d = pic.runs ? 1 : pic.depth();
    if (!d || (d > 8 && d != 24)) return kRefused;
    bool mono = false;
    if (d == 1) {
        p.out_bits = 1;
        // A 1-bit picture drops the dither flags, so it keeps its own two-colour palette.
        flags &= uint16_t(~(RDI_ORDERED | RDI_DIFFUSE | RDI_HALFTONE));
    } else {
        p.out_bits = d <= 4 ? 4 : d <= 8 ? 8 : 24;
    }
    p.mode = d > 8 ? Mode::kTrue : Mode::kIndex;
    // Any dither flag forces 1-bit output, halftone taking precedence over ordered and ordered
    // over diffuse; reduce and grey are then dropped.
    if (flags & (RDI_HALFTONE | RDI_ORDERED | RDI_DIFFUSE)) {
        mono = true;
        p.out_bits = 1;
        p.mode = flags & RDI_HALFTONE ? Mode::kHalftone : flags & RDI_ORDERED ? Mode::kOrdered : Mode::kDiffuse;
        flags &= uint16_t(~(RDI_REDUCE | RDI_GREY));
    } else if (d > 8 && (flags & (RDI_REDUCE | RDI_GREY))) {
        p.out_bits = 8;
        p.mode = flags & RDI_GREY ? Mode::kGreyRamp : Mode::kReduce;
    } else if (d <= 8) {
        flags &= uint16_t(~RDI_REDUCE);
        // Up to 8 bits the indices are kept and grey only turns the palette grey.
        p.grey_palette = flags & RDI_GREY;
    }

    const Resolution& disp = display_resolution();
    // A null array or a zero entry falls back to the display's resolution for that axis.
    uint32_t tx = resolution && resolution[0] ? resolution[0] : disp.x;
    uint32_t ty = resolution && resolution[1] ? resolution[1] : disp.y;
    // Natural size: the printed size at the display's resolution, else the pixels.
    uint64_t nat_w = pic.printed_width ? uint64_t(pic.printed_width) * disp.x / 1000 : pic.width;
    uint64_t nat_h = pic.printed_height ? uint64_t(pic.printed_height) * disp.y / 1000 : pic.height;
    // Kept at 1 or more so the aspect calculation below never divides by zero.
    nat_w = std::max<uint64_t>(nat_w, 1);
    nat_h = std::max<uint64_t>(nat_h, 1);

    p.area_w = pic.width;
    p.area_h = pic.height;
    uint64_t ow = nat_w, oh = nat_h;
    // Fit and crop apply only when both wanted sides are non-zero; otherwise the natural size is
    // kept.
    if ((flags & (RDI_FIT | RDI_CROP_TL | RDI_CROP_CENTRE | RDI_CROP_BR)) && want_w && want_h) {
        if (flags & RDI_FIT) {
            if (flags & RDI_ASPECT) {
                // l is the width that keeps the aspect at the wanted height. Natural 200x100
                // wanted in 150x150: l = 300 exceeds 150, so the output is 150 wide and
                // 100*150/200 = 75 high.
                uint64_t l = nat_w * want_h / nat_h;
                if (want_w < l) {
                    ow = want_w;
                    oh = nat_h * want_w / nat_w;
                } else {
                    ow = l;
                    oh = want_h;
                }
            } else {
                ow = want_w;
                oh = want_h;
            }
        } else {
            // The crop area is the wanted size capped at the picture; g and k are the spare rows
            // and columns. Rows are skipped in delivery order, so top-left skips the spare rows
            // only for bottom-up pictures, and bottom-right skips all spare columns.
            p.area_w = std::min<uint32_t>(want_w, pic.width);
            p.area_h = std::min<uint32_t>(want_h, pic.height);
            uint32_t g = pic.height - p.area_h, k = pic.width - p.area_w;
            if (flags & RDI_CROP_TL) {
                p.skip_rows = pic.bottom_up ? g : 0;
            } else if (flags & RDI_CROP_CENTRE) {
                p.skip_rows = g / 2;
                p.skip_cols = k / 2;
            } else {
                p.skip_rows = pic.bottom_up ? 0 : g;
                p.skip_cols = k;
            }
            ow = p.area_w;
            oh = p.area_h;
        }
    }
    // Rescales from the display resolution to the target: 192 pixels at 96 per inch become 600 at
    // 300. The printed size is taken from this scaled size, e.g. printed_size(600, 300) = 2003,
    // before the two overrides below change the pixel size.
    ow = std::max<uint64_t>(ow * tx / disp.x, 1);
    oh = std::max<uint64_t>(oh * ty / disp.y, 1);
    uint64_t pw = printed_size(ow, tx), ph = printed_size(oh, ty);
    if ((flags & 0x041D) == RDI_SOURCE_SIZE) {
        ow = p.area_w;
        oh = p.area_h;
    }
    if ((flags & 0x081D) == RDI_NO_LARGER) {
        ow = std::min<uint64_t>(ow, p.area_w);
        oh = std::min<uint64_t>(oh, p.area_h);
    }
    // The record stores sides and printed sizes in 16-bit words, so any of them above 65,535 is
    // refused.
    if (ow > kMaxSide || oh > kMaxSide || pw > kMaxSide || ph > kMaxSide) return kRefused;
    p.out_w = uint32_t(ow);
    p.out_h = uint32_t(oh);
    p.printed_w = uint32_t(pw);
    p.printed_h = uint32_t(ph);
    bool halftone = p.mode == Mode::kHalftone;
    // Halftone maps the source onto half the output, rounded up, since each grid cell becomes 2x2
    // pixels: 101 output columns give a 51-column grid.
    p.grid_w = halftone ? (p.out_w + 1) / 2 : p.out_w;
    p.grid_h = halftone ? (p.out_h + 1) / 2 : p.out_h;
    bool reduced = p.mode == Mode::kReduce || p.mode == Mode::kGreyRamp;
    p.kind = reduced || mono || p.out_w != p.area_w ? IMAGE_CONVERTED : IMAGE_BITMAP;
    return kOk;
}

// The row of picture index seq when rows come in the four passes of an
// interlaced picture of h rows.
uint32_t interlaced_row(uint32_t seq, uint32_t h) {
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    // Passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2. For h = 10 they hold 2, 1, 2 and 5
    // rows, so seq 3 is the first row of the third pass, row 2; a seq past all passes gives h.
    for (int pass = 0; pass < 4; ++pass) {
        uint32_t n = h > kStart[pass] ? (h - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (seq < n) return kStart[pass] + seq * kStep[pass];
        seq -= n;
    }
    return h;
}

// One read: the output block and the row pipeline.
class Builder {
public:
    // Keeps references to the picture and plan, so both must outlive the builder.
    Builder(const Picture& pic, const Plan& plan) : pic_(pic), p_(plan) {}
    // Unless keep() was called, the block is freed here, so every failure after allocate releases
    // the DIB.
    ~Builder() {
        if (dib_) {
            qxplat::GlobalUnlock(dib_);
            if (!kept_) qxplat::GlobalFree(dib_);
        }
    }

    // Sizes the block from the plan: 101 columns at 1 bit give (101 + 31) / 32 * 4 = 16 bytes a
    // row, plus 40 header bytes and 8 for two colours. GHND asks for a zeroed block, so the header
    // fields not written stay 0.
    int allocate() {
        colours_ = p_.out_bits == 24 ? 0 : 1u << p_.out_bits;
        stride_ = ((uint64_t(p_.out_w) * p_.out_bits + 31) / 32) * 4;
        uint64_t size = 40 + uint64_t(colours_) * 4 + stride_ * p_.out_h;
        if (size > kMaxBlock) return kNoMemory;
        dib_ = qxplat::GlobalAlloc(qxplat::GHND, size_t(size));
        if (!dib_) return kNoMemory;
        base_ = static_cast<uint8_t*>(qxplat::GlobalLock(dib_));
        if (!base_) return kNoMemory;
        put32(base_, 40);
        put32(base_ + 4, p_.out_w);
        put32(base_ + 8, p_.out_h);
        put16(base_ + 12, 1);
        put16(base_ + 14, uint16_t(p_.out_bits));
        write_colours(base_ + 40);
        rows_ = base_ + 40 + colours_ * 4;

        // Source column feeding each grid column, and where each source column ends.
        col_end_.resize(p_.area_w);
        col_src_.resize(p_.grid_w);
        uint32_t j = 0;
        for (uint32_t x = 0; x < p_.area_w; ++x) {
            // col_end_ maps source columns to grid columns, and each grid column takes the last
            // source column ending on it: 4 source columns on a 2-column grid give ends 0, 1, 1, 2
            // and sources 1 and 3. Indices are area-relative; skip_cols is added at use.
            uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(p_.grid_w) * (x + 1) / p_.area_w, p_.grid_w));
            col_end_[x] = end;
            for (; j < end; ++j) col_src_[j] = x;
        }
        size_t pixel = pic_.depth() > 8 && !pic_.runs ? 4 : 1;
        // Holds one whole source row, 4 bytes a pixel for true colour, with 4 spare bytes.
        src_.resize(size_t(pic_.width) * pixel + 4);
        if (p_.mode == Mode::kOrdered || p_.mode == Mode::kDiffuse || p_.mode == Mode::kHalftone) {
            levels_.resize(p_.grid_w);
            pending_.resize(p_.grid_w);
        }
        if (p_.mode == Mode::kReduce || p_.mode == Mode::kDiffuse) {
            unsigned ch = p_.mode == Mode::kReduce ? 3 : 1;
            // Two entries wider than the grid so the right neighbour of the last column can take
            // error; 3 channels for reduce, 1 for diffuse.
            err_.assign(size_t(p_.grid_w + 2) * ch, 0);
            err_next_.assign(size_t(p_.grid_w + 2) * ch, 0);
        }
        return kOk;
    }

    int run(Decoder& dec) {
        uint32_t seq = 0;
        // Runs until height source rows are consumed; a delivered row may stand for n rows, and a
        // result of 0 becomes kDataEnded.
        while (seq < pic_.height) {
            int n = pic_.runs ? dec.runs(runs_) : dec.row(src_.data());
            if (n <= 0) return n ? n : kDataEnded;
            if (!pic_.runs && pic_.right_to_left) std::reverse(src_.begin(), src_.begin() + pic_.width);
            for (int rep = 0; rep < n && seq < pic_.height; ++rep, ++seq) {
                uint32_t y = pic_.interlaced ? interlaced_row(seq, pic_.height) : seq;
                if (y < p_.skip_rows) continue;
                uint32_t r = y - p_.skip_rows;
                // Past the area a non-interlaced picture is done, since later rows lie further
                // out; interlaced rows jump about, so the rest must still be read.
                if (r >= p_.area_h) {
                    if (!pic_.interlaced) return kOk;
                    continue;
                }
                // Source row r covers grid rows lo to hi. Area 4 rows on a 2-row grid: r0 covers
                // none, r1 row 0, r2 none, r3 row 1; an empty range is blended into the next row
                // when dithering.
                uint32_t lo = uint32_t(uint64_t(p_.grid_h) * r / p_.area_h);
                uint32_t hi = uint32_t(std::min<uint64_t>(uint64_t(p_.grid_h) * (r + 1) / p_.area_h, p_.grid_h));
                emit(lo, hi);
            }
        }
        return kOk;
    }

    void keep() { kept_ = true; }
    qxplat::HGLOBAL block() const { return dib_; }

private:
    // In the 3-3-2 palette blue comes from index bits 6-7 times 85, green from bits 3-5 and red
    // from bits 0-2, each times 255/7, so index 255 is white.
    void write_colours(uint8_t* t) const {
        for (uint32_t i = 0; i < colours_; ++i, t += 4) {
            RGBQUAD c{};
            switch (p_.mode) {
                case Mode::kReduce:
                    c = {uint8_t((i >> 6 & 3) * 85), uint8_t((i >> 3 & 7) * 255 / 7), uint8_t((i & 7) * 255 / 7), 0};
                    break;
                case Mode::kGreyRamp:
                    c = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
                    break;
                case Mode::kOrdered:
                case Mode::kDiffuse:
                case Mode::kHalftone:
                    c = i ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
                    break;
                default:
                    c = pic_.palette[i];
                    if (p_.grey_palette) {
                        uint8_t g = grey(c.rgbRed, c.rgbGreen, c.rgbBlue);
                        c = {g, g, g, 0};
                    }
            }
            t[0] = c.rgbBlue;
            t[1] = c.rgbGreen;
            t[2] = c.rgbRed;
            t[3] = 0;
        }
    }

    // The DIB row of output row o (counted in the order rows are filled).
    uint8_t* out_row(uint32_t o) const {
        // Bottom-up pictures already arrive in DIB order; otherwise fill row 0 lands at the top,
        // DIB row out_h - 1.
        uint32_t k = pic_.bottom_up ? o : p_.out_h - 1 - o;
        return rows_ + stride_ * k;
    }

    // 1-bit pixels pack most significant bit first, 4-bit ones high nibble first; bits are cleared
    // as well as set, so a pixel can be overwritten.
    static void put_pixel(uint8_t* row, uint32_t j, unsigned bits, unsigned v) {
        switch (bits) {
            case 1:
                if (v & 1) row[j / 8] |= uint8_t(0x80 >> (j % 8));
                else row[j / 8] &= uint8_t(~(0x80 >> (j % 8)));
                break;
            case 4:
                row[j / 2] = j & 1 ? uint8_t((row[j / 2] & 0xF0) | (v & 15)) : uint8_t((row[j / 2] & 0x0F) | (v & 15) << 4);
                break;
            default:
                row[j] = uint8_t(v);
        }
    }

    // x is an absolute source column, skip_cols already added.
    uint8_t source_grey(uint32_t x) const {
        if (pic_.depth() > 8) {
            const uint8_t* s = &src_[size_t(x) * 4];
            return grey(s[2], s[1], s[0]);
        }
        const RGBQUAD& c = pic_.palette[src_[x]];
        return grey(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }

    // Grey levels of the grid columns, source values averaged where several
    // fall on one column; rows that fill no grid row are blended into the next.
    void grid_levels(bool fills) {
        // Source columns sharing a grid column are averaged: on a 4-to-2 grid columns 0-1 and 2-3
        // each make one level. When enlarging, one average fills several grid columns. pending_
        // carries a running blend of rows that filled no grid row.
        uint32_t sum = 0, count = 0, prev = 0;
        for (uint32_t x = 0; x < p_.area_w; ++x) {
            sum += source_grey(x + p_.skip_cols);
            ++count;
            uint32_t end = col_end_[x];
            if (end > prev) {
                uint8_t avg = uint8_t(sum / count);
                for (uint32_t j = prev; j < end; ++j) levels_[j] = avg;
                prev = end;
                sum = count = 0;
            }
        }
        if (has_pending_)
            for (uint32_t j = 0; j < p_.grid_w; ++j) levels_[j] = uint8_t((levels_[j] + pending_[j]) / 2);
        has_pending_ = !fills;
        if (!fills) pending_ = levels_;
    }

    void emit(uint32_t lo, uint32_t hi) {
        // Run-length rows are drawn only when they fill grid rows; dithered rows compute levels
        // even for an empty range, so the row is still blended.
        if (pic_.runs) {
            if (lo < hi) emit_runs(lo, hi);
            return;
        }
        switch (p_.mode) {
            case Mode::kOrdered:
            case Mode::kDiffuse:
            case Mode::kHalftone:
                grid_levels(lo < hi);
                for (uint32_t t = lo; t < hi; ++t) emit_mono(t);
                return;
            default:
                for (uint32_t t = lo; t < hi; ++t) emit_colour(t);
        }
    }

    // Odd-index runs set bits, even ones stay clear in the zeroed row. Runs are clipped to the
    // crop and scaled: skip 10, area 100, grid 50, a run from 30 to 50 sets grid columns 10 to 19.
    // Further rows of the range copy the first.
    void emit_runs(uint32_t lo, uint32_t hi) {
        uint8_t* first = out_row(lo);
        std::memset(first, 0, size_t(stride_));
        uint64_t at = 0, from = p_.skip_cols, to = uint64_t(p_.skip_cols) + p_.area_w;
        for (size_t i = 0; i < runs_.size(); ++i) {
            uint64_t a = at, b = at + runs_[i];
            at = b;
            if (!(i & 1)) continue;
            a = std::clamp(a, from, to) - from;
            b = std::clamp(b, from, to) - from;
            uint32_t ja = uint32_t(uint64_t(p_.grid_w) * a / p_.area_w), jb = uint32_t(uint64_t(p_.grid_w) * b / p_.area_w);
            for (uint32_t j = ja; j < jb; ++j) first[j / 8] |= uint8_t(0x80 >> (j % 8));
        }
        for (uint32_t t = lo + 1; t < hi; ++t) std::memcpy(out_row(t), first, size_t(stride_));
    }

    // Each grid column takes its source pixel through col_src_; true colour keeps blue, green, red
    // and drops the fourth byte.
    void emit_colour(uint32_t t) {
        uint8_t* row = out_row(t);
        const uint32_t w = p_.grid_w;
        const uint32_t sc = p_.skip_cols;
        switch (p_.mode) {
            case Mode::kIndex:
                for (uint32_t j = 0; j < w; ++j) put_pixel(row, j, p_.out_bits, src_[col_src_[j] + sc]);
                break;
            case Mode::kTrue:
                for (uint32_t j = 0; j < w; ++j) {
                    const uint8_t* s = &src_[size_t(col_src_[j] + sc) * 4];
                    row[3 * j] = s[0];
                    row[3 * j + 1] = s[1];
                    row[3 * j + 2] = s[2];
                }
                break;
            case Mode::kGreyRamp:
                for (uint32_t j = 0; j < w; ++j) {
                    const uint8_t* s = &src_[size_t(col_src_[j] + sc) * 4];
                    row[j] = grey(s[2], s[1], s[0]);
                }
                break;
            case Mode::kReduce:
                reduce_row(row);
                break;
            default:
                break;
        }
    }

    // 24 bits to the 3-3-2 palette with error diffusion.
    void reduce_row(uint8_t* row) {
        // Error goes 3/8 right, 3/8 below and 1/4 below-right; err_ is this row, err_next_ the
        // next, swapped at the end. Green 200 gives level 6, value 218, error -18: -6 right, -6
        // below, -4 below-right.
        static constexpr int kTop[3] = {6, 5, 5};  // blue by its top 2 bits, green and red by 3
        const uint32_t w = p_.grid_w;
        std::fill(err_next_.begin(), err_next_.end(), 0);
        for (uint32_t j = 0; j < w; ++j) {
            const uint8_t* s = &src_[size_t(col_src_[j] + p_.skip_cols) * 4];
            unsigned index = 0;
            for (int ch = 0; ch < 3; ++ch) {
                int v = s[ch] + err_[size_t(j) * 3 + ch];
                int level = std::clamp(v, 0, 255) >> kTop[ch];
                int value = ch == 0 ? level * 85 : level * 255 / 7;
                int e = v - value;
                err_[size_t(j + 1) * 3 + ch] += e * 3 / 8;
                err_next_[size_t(j) * 3 + ch] += e * 3 / 8;
                err_next_[size_t(j + 1) * 3 + ch] += e / 4;
                index |= unsigned(level) << (ch == 0 ? 6 : ch == 1 ? 3 : 0);
            }
            row[j] = uint8_t(index);
        }
        std::swap(err_, err_next_);
    }

    void emit_mono(uint32_t t) {
        const uint32_t w = p_.grid_w;
        // A level of 128 scales to 32, white where it exceeds the table entry.
        if (p_.mode == Mode::kOrdered) {
            uint8_t* row = out_row(t);
            for (uint32_t j = 0; j < w; ++j) {
                unsigned level = (levels_[j] * 64u + 64) / 255;
                put_pixel(row, j, 1, level > kBayer[t % 8][j % 8]);
            }
        } else if (p_.mode == Mode::kDiffuse) {
            uint8_t* row = out_row(t);
            std::fill(err_next_.begin(), err_next_.end(), 0);
            for (uint32_t j = 0; j < w; ++j) {
                // Threshold 127 with the same 3/8, 3/8, 1/4 split: a level of 100 turns black and
                // passes 37 right, 37 below and 25 below-right.
                int v = levels_[j] + err_[j];
                bool white = v > 127;
                int e = white ? v - 255 : v;
                err_[j + 1] += e * 3 / 8;
                err_next_[j] += e * 3 / 8;
                err_next_[j + 1] += e / 4;
                put_pixel(row, j, 1, white);
            }
            std::swap(err_, err_next_);
        } else {
            // Grid row t writes output rows 2t and 2t + 1, two pixels per grid column, clipped at
            // out_w and out_h for odd sizes.
            for (uint32_t dy = 0; dy < 2; ++dy) {
                uint32_t o = 2 * t + dy;
                if (o >= p_.out_h) break;
                uint8_t* row = out_row(o);
                const uint8_t* table = kHalftone[2 * (t % 4) + dy];
                for (uint32_t c = 0; c < w; ++c) {
                    unsigned level = (levels_[c] * 32u + 64) / 255;
                    for (uint32_t dx = 0; dx < 2; ++dx) {
                        uint32_t x = 2 * c + dx;
                        if (x < p_.out_w) put_pixel(row, x, 1, level >= table[2 * (c % 4) + dx]);
                    }
                }
            }
        }
    }

    const Picture& pic_;
    const Plan& p_;
    qxplat::HGLOBAL dib_ = nullptr;
    bool kept_ = false;
    uint8_t* base_ = nullptr;
    uint8_t* rows_ = nullptr;
    uint32_t colours_ = 0;
    uint64_t stride_ = 0;
    std::vector<uint32_t> col_end_, col_src_, runs_;
    std::vector<uint8_t> src_, levels_, pending_;
    bool has_pending_ = false;
    std::vector<int> err_, err_next_;
};

int16_t read_picture(uint16_t file, IMAGERECORD* image, uint16_t width, uint16_t height, const uint16_t* resolution,
                     uint16_t flags) {
    Input in(file);
    // The whole file is the section; an EPS decoder narrows it later to its preview.
    in.set_section(0, 0xFFFFFFFFu);
    std::unique_ptr<Decoder> dec = make_decoder(image->reader, in);
    if (!dec) return kRefused;
    Picture pic;
    int r = dec->header(pic);
    // A failed header may still have made a metafile, which is deleted here.
    if (r < 0) {
        if (pic.metafile) qxplat::DeleteMetaFile(pic.metafile);
        return int16_t(r);
    }
    // A metafile skips planning; the record holds its handle with sides and bits set to 1 and no
    // printed size.
    if (pic.metafile) {
        image->kind = IMAGE_METAFILE;
        image->data = qxplat::handle_id(pic.metafile);
        image->bits = image->width = image->height = 1;
        image->printed_width = image->printed_height = 0;
        return kOk;
    }
    Plan plan;
    if ((r = plan_read(pic, width, height, resolution, flags, plan)) < 0) return int16_t(r);
    Builder b(pic, plan);
    // On any failure the builder's destructor frees the DIB.
    if ((r = b.allocate()) < 0 || (r = b.run(*dec)) < 0) return int16_t(r);
    // Must precede the return so the destructor only unlocks the block.
    b.keep();
    image->kind = plan.kind;
    image->data = qxplat::handle_id(b.block());
    image->bits = uint16_t(plan.out_bits);
    image->width = uint16_t(plan.out_w);
    image->height = uint16_t(plan.out_h);
    image->printed_width = uint16_t(plan.printed_w);
    image->printed_height = uint16_t(plan.printed_h);
    // The result is plan.kind, which reports whether the bitmap was converted.
    return int16_t(plan.kind);
}

}  // namespace

// Maps built-in reader ids to decoders; any other id gives null, which read_picture refuses.
std::unique_ptr<Decoder> make_decoder(uint16_t reader, Input& in) {
    switch (reader) {
        case READER_BMP: return make_bmp(in);
        case READER_PCX: return make_pcx(in);
        case READER_TGA: return make_tga(in);
        case READER_GIF: return make_gif(in);
        case READER_IMG: return make_img(in);
        case READER_WMF: return make_wmf(in);
        case READER_TIF: return make_tiff(in);
        case READER_EPS: return make_eps(in);
        default: return nullptr;
    }
}

}  // namespace qx::image

using namespace qx::image;

int16_t ZR_RDIMAGE(uint16_t file, const char*, IMAGERECORD* image, uint16_t width, uint16_t height,
                   const uint16_t* resolution, uint16_t flags) {
    if (!image) return kRefused;
    // Vector growth during a read can throw; bad_alloc and length_error both become kNoMemory.
    try {
        return read_picture(file, image, width, height, resolution, flags);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (const std::length_error&) {
        return kNoMemory;
    }
}

int16_t ZR_FREEIMAGE(IMAGERECORD* image) {
    if (!image) return kRefused;
    // Frees by kind: a metafile handle or the DIB block. data is zeroed, so a second call frees
    // nothing.
    if (image->kind == IMAGE_METAFILE) {
        if (image->data) qxplat::DeleteMetaFile(qxplat::handle_from_id<qxplat::HMETAFILE>(image->data));
    } else if (image->data) {
        qxplat::GlobalFree(qxplat::handle_from_id<qxplat::HGLOBAL>(image->data));
    }
    image->data = 0;
    return kOk;
}
