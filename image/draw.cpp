// Drawing images (DRAWIMAGE, ZR_DRAWIMAGE, PLAYMETAREC).
//
// A metafile is scaled into the rectangle: stretched (0x0008), or played
// record by record without its own mapping records so that it keeps its
// proportions. A bitmap is drawn at its printed size from the rectangle's
// corner, cut at the right and bottom, or stretched (0x0008); the rest of
// the rectangle is filled white unless it is drawn transparently (0x0020).
// Colour goes to the device in bands of at most 64,000 bytes of rows; the
// black-and-white renderings (0x0001 ordered, 0x0002 diffusion, 0x0004
// halftone) are made here, two device rows at a time.
#include <algorithm>
#include <vector>

#include "image_internal.h"
#include "qxplat/globalmem.h"

namespace qx::image {
namespace {

using namespace qxplat;

// Bytes sent to the device in one call; the band sizes in draw_colour are derived from it.
constexpr uint32_t kBandBytes = 64000;

// Thresholds for the ordered rendering. They are indexed by the device row and column, each modulo
// 8, and compared with a level from 0 to 64.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};
// Thresholds for the halftone rendering, compared with a level from 0 to 32; draw_mono picks the
// entry from the grid cell and from the pixel's place within it.
constexpr uint8_t kHalftone[8][8] = {
    {29, 21, 8, 3, 4, 12, 25, 30},  {20, 17, 14, 11, 13, 16, 19, 22}, {7, 15, 24, 28, 26, 18, 9, 5},
    {2, 10, 27, 32, 31, 23, 6, 1},  {4, 12, 25, 30, 29, 21, 8, 3},    {13, 16, 19, 22, 20, 17, 14, 11},
    {26, 18, 9, 5, 7, 15, 24, 28},  {31, 23, 6, 1, 2, 10, 27, 32},
};

// Mapping records a picture played into a rectangle must not set.
bool skipped(uint16_t fn) {
    return fn == 0x0103 || fn == 0x020E || fn == 0x020F || fn == 0x0211 || fn == 0x0410 || fn == 0x0412;
}

// Paints the rectangle white, clips to it and plays the metafile with window and viewport extents
// both set to the rectangle's size. The RestoreDC at the end undoes every change to the device
// context. Returns 1 in every case.
int draw_metafile(HDC dc, const IMAGERECORD& image, const RECT& r, uint16_t flags) {
    auto mf = handle_from_id<HMETAFILE>(image.data);
    // Rectangle edges are inclusive, so 10 to 19 gives 10 pixels; the fill and clip rectangles add
    // 1 to right and bottom for the same reason.
    int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    int saved = SaveDC(dc);
    RECT fill{r.left, r.top, r.right + 1, r.bottom + 1};
    FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    IntersectClipRect(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    POINT wo = GetWindowOrg(dc), vo = GetViewportOrg(dc);
    // In anisotropic mode the metafile's own window extent can scale each axis separately, which
    // stretches it; in isotropic mode both axes keep one scale.
    SetMapMode(dc, flags & DRI_STRETCH ? MM_ANISOTROPIC : MM_ISOTROPIC);
    SetWindowExt(dc, w, h);
    // Shifts the viewport origin by the old origins' difference, so the picture's origin lands on
    // the rectangle's corner in the caller's coordinates.
    SetViewportOrg(dc, r.left + vo.x - wo.x, r.top + vo.y - wo.y);
    SetViewportExt(dc, w, h);
    // Played whole, the metafile's own mapping records take effect; enumerated through
    // PLAYMETAREC, they are dropped and the mapping set here stays.
    if (flags & DRI_STRETCH) PlayMetaFile(dc, mf);
    else EnumMetaFile(dc, mf, reinterpret_cast<MFENUMPROC>(&PLAYMETAREC), nullptr);
    RestoreDC(dc, saved);
    return 1;
}

// Where a bitmap goes: the device area it covers and the source part shown.
struct Placement {
    int left = 0, top = 0;
    uint32_t drawn_w = 0, drawn_h = 0;  // device pixels
    uint32_t src_w = 0, src_h = 0;      // source columns and rows from the top-left
};

// With stretching, the whole picture fills the rectangle. Otherwise the drawn area is the printed
// size on the device, cut to the rectangle, and the source part is the matching fraction of the
// picture.
Placement place(const IMAGERECORD& image, const RECT& r, uint32_t dpi_x, uint32_t dpi_y, uint16_t flags) {
    Placement p;
    p.left = r.left;
    p.top = r.top;
    // An inverted rectangle gives a width or height of 0, which draw_bitmap treats as nothing to
    // draw.
    int64_t w = std::max(int64_t(r.right) - r.left + 1, int64_t(0)), h = std::max(int64_t(r.bottom) - r.top + 1, int64_t(0));
    if (flags & DRI_STRETCH) {
        p.drawn_w = uint32_t(w);
        p.drawn_h = uint32_t(h);
        p.src_w = image.width;
        p.src_h = image.height;
        return p;
    }
    const Resolution& disp = display_resolution();
    // A printed size of 0 in the record falls back to the size at the display's resolution.
    int64_t pw = image.printed_width ? image.printed_width : int64_t(printed_size(image.width, disp.x));
    int64_t ph = image.printed_height ? image.printed_height : int64_t(printed_size(image.height, disp.y));
    // The printed size at the device, counted from the rectangle's edge.
    int64_t nx = ((1000 * int64_t(r.left) / dpi_x) + pw) * dpi_x / 1000 - r.left;
    // Take a top of 150, 300 dpi and a printed height of 2000: 1000 * 150 / 300 = 500, 500 + 2000
    // = 2500, 2500 * 300 / 1000 = 750, and 750 - 150 = 600 device rows. The far edge is rounded
    // from the same origin as the near one.
    int64_t ny = ((1000 * int64_t(r.top) / dpi_y) + ph) * dpi_y / 1000 - r.top;
    // A printed size that rounds to nothing still covers one pixel, which also keeps the divisions
    // by nx and ny below from dividing by zero.
    nx = std::max<int64_t>(nx, 1);
    ny = std::max<int64_t>(ny, 1);
    p.drawn_w = uint32_t(std::min(w, nx));
    p.drawn_h = uint32_t(std::min(h, ny));
    // The share of the picture the drawn part shows, at the picture's scale.
    p.src_w = uint32_t(std::min<int64_t>(image.width, std::max<int64_t>(1, p.drawn_w * int64_t(image.width) / nx)));
    // Take a picture 400 rows high that prints at 600 device rows but is cut to 300: it shows 300
    // * 400 / 600 = 200 source rows. The result stays between 1 and the picture's height.
    p.src_h = uint32_t(std::min<int64_t>(image.height, std::max<int64_t>(1, p.drawn_h * int64_t(image.height) / ny)));
    return p;
}

// The DIB as the drawing layer takes it, the header's height set per band.
DibInfo dib_info(const DibView& v) {
    DibInfo d;
    // A 40-byte information header with one plane and no compression; the height is overwritten
    // for each band before drawing.
    d.header = {40, int32_t(v.width), int32_t(v.height), 1, uint16_t(v.bits), 0, 0, 0, 0, 0, 0};
    if (v.bits <= 8) {
        // The colour table holds all 2 to the power of bits entries; those past the used count
        // stay black, and the fourth byte of each entry is zeroed.
        d.colors.assign(size_t(1) << v.bits, RGBQUAD{0, 0, 0, 0});
        for (uint32_t i = 0; i < v.used; ++i)
            d.colors[i] = {v.colours[4 * i], v.colours[4 * i + 1], v.colours[4 * i + 2], 0};
    }
    return d;
}

bool is_white(const RGBQUAD& c) { return c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255; }

// Sends the picture in bands of source rows from the top, each mapped to its share of the drawn
// height. A band is copied directly when sizes match and stretched otherwise; transparent drawing
// ANDs a mask and ORs a painted copy.
void draw_colour(HDC dc, const DibView& v, const Placement& p, uint16_t flags) {
    const uint32_t stride = stride_of(v.width, v.bits);
    const bool exact = p.drawn_w == p.src_w && p.drawn_h == p.src_h;
    const bool transparent = flags & DRI_TRANSPARENT;
    // Bytes of one device row at the drawn width, from bits per pixel times planes: 600 pixels at
    // 24 bits give 1800 bytes, so 35 device rows fit in a band.
    uint32_t dev_row = std::max<uint32_t>(1, p.drawn_w * uint32_t(std::max(1, GetDeviceCaps(dc, BITSPIXEL) *
                                                                            GetDeviceCaps(dc, PLANES))) / 8);
    uint32_t dev_rows_max = std::max<uint32_t>(1, kBandBytes / dev_row);
    uint32_t band = std::max<uint32_t>(1, kBandBytes / stride);
    // When enlarging vertically, the band is cut so that the device rows it produces also fit in a
    // band. With 35 device rows per band, 100 source rows and 400 drawn, that is 35 * 100 / 400 =
    // 8 source rows, or 32 device rows.
    if (!exact && p.drawn_h > p.src_h)
        band = std::max<uint32_t>(1, std::min<uint64_t>(band, uint64_t(dev_rows_max) * p.src_h / p.drawn_h));

    DibInfo info = dib_info(v), mask, paint;
    // For palette pictures, two edited colour tables are enough. The mask turns white entries
    // white and all others black; the paint copy turns white entries black and keeps the others.
    if (transparent && v.bits <= 8) {
        mask = paint = info;
        for (size_t i = 0; i < info.colors.size(); ++i) {
            bool white = is_white(info.colors[i]);
            mask.colors[i] = white ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
            if (white) paint.colors[i] = {0, 0, 0, 0};
        }
    }
    std::vector<uint8_t> mask_rows, paint_rows;  // 24-bit transparency, per band
    RECT clip{};
    GetClipBox(dc, &clip);
    // The stretch mode is set for the whole loop, and the caller's mode is put back after it.
    int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
    for (uint32_t done = 0; done < p.src_h;) {
        uint32_t n = std::min(band, p.src_h - done);
        // Both ends are scaled from source rows, so consecutive bands meet without gaps: with 100
        // source rows drawn at 250, rows 8 to 16 go to device offsets 20 to 40.
        int y0 = p.top + int(uint64_t(done) * p.drawn_h / p.src_h);
        int y1 = p.top + int(uint64_t(done + n) * p.drawn_h / p.src_h);
        // Bands go downward, so once one starts below the clip box, none after it can show.
        if (y0 >= clip.bottom) break;
        // The DIB is stored bottom-up, so the band's rows, counted from the top, begin at row
        // height - done - n of the data.
        const uint8_t* rows = v.rows + size_t(stride) * (v.height - done - n);
        // Bands ending above the clip box, and bands mapped to no device rows when shrinking, are
        // skipped.
        if (y1 > clip.top && y1 > y0) {
            // Each header describes only this band's n rows.
            for (DibInfo* d : {&info, &mask, &paint}) d->header.biHeight = int32_t(n);
            auto stretch = [&](const void* bits, const DibInfo& d, uint32_t rop) {
                // One source row over many device rows goes in pieces.
                int step = n == 1 ? int(dev_rows_max) : y1 - y0;
                for (int y = y0; y < y1; y += step)
                    StretchDIBits(dc, p.left, y, int(p.drawn_w), std::min(step, y1 - y), 0, 0, int(p.src_w), int(n),
                                  bits, &d, DIB_RGB_COLORS, rop);
            };
            if (!transparent) {
                if (exact)
                    SetDIBitsToDevice(dc, p.left, y0, int(p.src_w), int(n), 0, 0, 0, n, rows, &info, DIB_RGB_COLORS);
                else
                    stretch(rows, info, SRCCOPY);
            } else if (v.bits <= 8) {
                // The AND blacks the area under non-white pixels and leaves the rest; the OR then
                // puts the picture's colours into that black area.
                stretch(rows, mask, SRCAND);
                stretch(rows, paint, SRCPAINT);
            } else {
                // 24 bits: white pixels leave what is under them.
                mask_rows.assign(rows, rows + size_t(stride) * n);
                paint_rows = mask_rows;
                for (uint32_t k = 0; k < n; ++k)
                    for (uint32_t x = 0; x < v.width; ++x) {
                        uint8_t* m = &mask_rows[size_t(stride) * k + 3 * x];
                        uint8_t* c = &paint_rows[size_t(stride) * k + 3 * x];
                        bool white = m[0] == 255 && m[1] == 255 && m[2] == 255;
                        std::fill_n(m, 3, white ? 255 : 0);
                        if (white) std::fill_n(c, 3, 0);
                    }
                stretch(mask_rows.data(), info, SRCAND);
                stretch(paint_rows.data(), info, SRCPAINT);
            }
        }
        done += n;
    }
    SetStretchBltMode(dc, old_mode);
}

// Grey of a colour for the black-and-white renderings.
inline unsigned grey_of(unsigned r, unsigned g, unsigned b) { return (11 * b + 59 * g + 30 * r) / 100; }
// Lifts mid greys toward white before thresholding: 128 gives 255 - 127 * 127 / 255 = 192, while 0
// and 255 stay as they are.
inline unsigned curve(unsigned g) { return 255 - (255 - g) * (255 - g) / 255; }

// Renders the picture as black and white into a monochrome bitmap two rows high. Source greys are
// averaged onto a grid, turned into bits by the chosen method, and each pair of rows is copied to
// the device. A 1-bit picture at its own size is copied bit for bit.
void draw_mono(HDC dc, const DibView& v, const Placement& p, uint16_t flags) {
    const uint32_t stride = stride_of(v.width, v.bits);
    const bool halftone = flags & DRI_HALFTONE, ordered = flags & DRI_ORDERED;
    const uint32_t dw = p.drawn_w, dh = p.drawn_h;
    bool copy = v.bits == 1 && dw == p.src_w && dh == p.src_h;
    std::vector<unsigned> greys(256, 0);
    // Palette greys read each stored entry with its third byte as red. Pure red gives 30 * 255 /
    // 100 = 76.
    for (uint32_t i = 0; i < v.used; ++i) greys[i] = grey_of(v.colours[4 * i + 2], v.colours[4 * i + 1], v.colours[4 * i]);
    auto source_grey = [&](const uint8_t* row, uint32_t x) -> unsigned {
        switch (v.bits) {
            case 1: return greys[row[x / 8] >> (7 - x % 8) & 1];
            case 4: return greys[x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4];
            case 8: return greys[row[x]];
            default: return grey_of(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        }
    };
    // The grid the source is averaged onto: device pixels, or half of them.
    const uint32_t gw = halftone ? (dw + 1) / 2 : dw, gh = halftone ? (dh + 1) / 2 : dh;
    // Grid cell i covers source indexes from i * src / grid up to (i + 1) * src / grid, at least
    // one. With 10 source rows on 4 grid rows, cell 1 covers 2 to 4 and cell 3 covers 7 to 9.
    auto span = [](uint32_t i, uint32_t src, uint32_t grid, uint32_t& a, uint32_t& b) {
        a = uint32_t(uint64_t(i) * src / grid);
        b = std::max(a + 1, uint32_t(uint64_t(i + 1) * src / grid));
    };

    HDC mem = CreateCompatibleDC(dc);
    HBITMAP two = CreateBitmap(int(dw), 2, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mem, two);
    COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
    // Copied from a monochrome bitmap, 0 bits take the text colour and 1 bits the background
    // colour. Set bits mean white, so the swap makes index 0 white when palette entry 0 is not
    // black.
    bool swap = copy && !(v.colours[0] == 0 && v.colours[1] == 0 && v.colours[2] == 0);
    SetTextColor(dc, swap ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SetBkColor(dc, swap ? RGB(0, 0, 0) : RGB(255, 255, 255));
    // Bitmap rows are padded to 16 bits: a width of 20 gives 4 bytes.
    const uint32_t bytes = (dw + 15) / 16 * 2;
    std::vector<uint8_t> bits(size_t(bytes) * 2);
    std::vector<unsigned> levels(gw);
    std::vector<uint64_t> sums(gw);
    // Sized so that x + 1 stays in range at the last column.
    std::vector<int> err(dw + 2, 0), err_next(dw + 2, 0);
    RECT clip{};
    GetClipBox(dc, &clip);
    auto source_row = [&](uint32_t y) { return v.rows + size_t(stride) * (v.height - 1 - y); };

    for (uint32_t y = 0; y < dh; y += 2) {
        int dy = p.top + int(y);
        if (dy >= clip.bottom) break;
        // Bits are cleared, so only white pixels need setting.
        std::fill(bits.begin(), bits.end(), 0);
        uint32_t pair = std::min<uint32_t>(2, dh - y);
        for (uint32_t k = 0; k < pair; ++k) {
            uint8_t* out = &bits[size_t(bytes) * k];
            auto set = [&](uint32_t x, bool white) {
                if (white) out[x / 8] |= uint8_t(0x80 >> (x % 8));
            };
            uint32_t row = y + k;
            if (copy) {
                const uint8_t* s = source_row(row);
                for (uint32_t x = 0; x < dw; ++x) set(x, s[x / 8] >> (7 - x % 8) & 1);
                continue;
            }
            uint32_t g_row = halftone ? row / 2 : row;
            // In halftone mode, both device rows of a grid row share the levels computed on the
            // even one.
            if (!halftone || row % 2 == 0) {
                // Average the source rows and columns that fall on this grid row.
                uint32_t r0, r1;
                span(g_row, p.src_h, gh, r0, r1);
                r1 = std::min(r1, p.src_h);
                std::fill(sums.begin(), sums.end(), 0);
                for (uint32_t sy = r0; sy < r1; ++sy) {
                    const uint8_t* s = source_row(sy);
                    for (uint32_t j = 0; j < gw; ++j) {
                        uint32_t c0, c1;
                        span(j, p.src_w, gw, c0, c1);
                        c1 = std::min(c1, p.src_w);
                        uint64_t t = 0;
                        for (uint32_t x = c0; x < c1; ++x) t += source_grey(s, x);
                        // Each source row adds the mean of its columns in the cell; the sum is
                        // divided by the row count below.
                        sums[j] += t / (c1 - c0);
                    }
                }
                for (uint32_t j = 0; j < gw; ++j) levels[j] = unsigned(sums[j] / (r1 - r0));
            }
            if (ordered) {
                for (uint32_t x = 0; x < dw; ++x) {
                    // The curved grey becomes a level from 0 to 64, with 255 giving 64. The
                    // threshold is taken at the device position, so the pattern lines up with the
                    // device, not the picture.
                    unsigned level = (curve(levels[x]) * 64 + 64) / 255;
                    set(x, level > kBayer[unsigned(dy + int(k)) % 8][unsigned(p.left + int(x)) % 8]);
                }
            } else if (halftone) {
                // Each grid cell is 2 by 2 device pixels. The table row comes from the grid row
                // modulo 4 and the row within the cell, the column likewise, so the pattern
                // repeats every 8 device pixels.
                const uint8_t* t = kHalftone[2 * (g_row % 4) + row % 2];
                for (uint32_t x = 0; x < dw; ++x) {
                    // Here levels run from 0 to 32 without the curve: grey 128 gives (4096 + 64) /
                    // 255 = 16.
                    unsigned level = (levels[x / 2] * 32 + 64) / 255;
                    set(x, level >= t[2 * (x / 2 % 4) + x % 2]);
                }
            } else {
                std::fill(err_next.begin(), err_next.end(), 0);
                for (uint32_t x = 0; x < dw; ++x) {
                    // Values above 127 become white. The leftover error, negative for white, goes
                    // three eighths right, three eighths below and a quarter below-right; the swap
                    // makes the next row's errors current.
                    int value = int(curve(levels[x])) + err[x];
                    bool white = value > 127;
                    int e = white ? value - 255 : value;
                    err[x + 1] += e * 3 / 8;
                    err_next[x] += e * 3 / 8;
                    err_next[x + 1] += e / 4;
                    set(x, white);
                }
                std::swap(err, err_next);
            }
        }
        // Rows above the clip box are still rendered, so the diffusion errors that reach visible
        // rows stay the same, but they are not copied.
        if (dy + int(pair) <= clip.top) continue;
        SetBitmapBits(two, long(bits.size()), bits.data());
        // Transparent drawing ANDs the bits, so white pixels leave the device as it was.
        BitBlt(dc, p.left, dy, int(dw), int(pair), mem, 0, 0, flags & DRI_TRANSPARENT ? SRCAND : SRCCOPY);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    SelectObject(mem, old);
    DeleteObject(two);
    DeleteDC(mem);
}

// Locks the bitmap's memory and checks that it is a DIB of the record's size. It fills the
// uncovered part white unless drawing transparently, then picks a renderer. Returns 0 when the
// data is missing or does not match, else 1, even when nothing is drawn.
int16_t draw_bitmap(HDC dc, const IMAGERECORD& image, const RECT& r, uint32_t dpi_x, uint32_t dpi_y,
                    uint16_t flags) {
    auto h = handle_from_id<HGLOBAL>(image.data);
    auto* base = static_cast<const uint8_t*>(GlobalLock(h));
    DibView v;
    if (!base || !view_dib(base, GlobalSize(h), v) || v.width != image.width || v.height != image.height) {
        if (base) GlobalUnlock(h);
        return 0;
    }
    Placement p = place(image, r, dpi_x, dpi_y, flags);
    COLORREF text = SetTextColor(dc, RGB(0, 0, 0)), back = SetBkColor(dc, RGB(255, 255, 255));
    if (!(flags & DRI_TRANSPARENT)) {
        HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        // The strip right of the drawn area takes the full height, and the strip below only the
        // drawn width, so they never overlap. A 100 by 80 drawing in a 150 by 120 rectangle leaves
        // strips of 50 by 120 and 100 by 40.
        RECT right{p.left + int(p.drawn_w), r.top, r.right + 1, r.bottom + 1};
        RECT below{r.left, p.top + int(p.drawn_h), p.left + int(p.drawn_w), r.bottom + 1};
        if (right.left < right.right) FillRect(dc, &right, white);
        if (below.top < below.bottom) FillRect(dc, &below, white);
    }
    // A rectangle with no area gives zero sizes and draws nothing.
    if (p.drawn_w && p.drawn_h && p.src_w && p.src_h) {
        // Any of the three black-and-white flags chooses the monochrome path.
        if (flags & (DRI_ORDERED | DRI_DIFFUSE | DRI_HALFTONE)) draw_mono(dc, v, p, flags);
        else draw_colour(dc, v, p, flags);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    GlobalUnlock(h);
    return 1;
}

}  // namespace
}  // namespace qx::image

using namespace qx::image;

// Plays each record except the mapping records. Returning 1 keeps the enumeration going, and a
// null record is passed over.
int PLAYMETAREC(qxplat::HDC dc, qxplat::HANDLETABLE* table, qxplat::METARECORD* record, int objects, void*) {
    if (record && !skipped(record->rdFunction)) qxplat::PlayMetaFileRecord(dc, table, record, unsigned(objects));
    return 1;
}

int16_t ZR_DRAWIMAGE(qxplat::HDC dc, IMAGERECORD* image, const qxplat::RECT* rect, const uint16_t* resolution,
                     uint16_t flags) {
    // Returns 0 for a missing argument or for an image kind other than the three handled.
    if (!dc || !image || !rect) return 0;
    if (image->kind == IMAGE_METAFILE) return int16_t(draw_metafile(dc, *image, *rect, flags));
    if (image->kind != IMAGE_BITMAP && image->kind != IMAGE_CONVERTED) return 0;
    // A missing resolution array or a zero entry falls back to the device's logical pixels per
    // inch. A zero result is refused because placement divides by it.
    uint32_t dx = resolution && resolution[0] ? resolution[0] : uint32_t(qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSX));
    uint32_t dy = resolution && resolution[1] ? resolution[1] : uint32_t(qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSY));
    if (!dx || !dy) return 0;
    return draw_bitmap(dc, *image, *rect, dx, dy, flags);
}
