// Block transfers, stretching and device-independent bitmaps.
#include <algorithm>
#include <cstring>

#include "gdi_internal.h"
#include "metafile_records.h"

namespace qxplat::gdi {
namespace {

// Little-endian reads, byte by byte, so the result does not depend on the host's byte order.
uint32_t rd16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t rd32(const uint8_t* p) { return rd16(p) | (rd16(p + 2) << 16); }

// In a ternary code the result bit for pattern P, source S and destination D sits at bit
// P*4+S*2+D. Shifting by 2 lines the S=1 bits up with the S=0 bits; if they match, the source
// never matters. For PATCOPY 0xF0, both sides give 0x30, so there is no source.
bool uses_source(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
// The same test with pattern bits 4–7 against 0–3. For SRCCOPY 0xCC, both halves are 0xC, so no
// pattern is read.
bool uses_pattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Source pixels as the destination sees them: monochrome sources take the
// destination's text colour for 0 and background colour for 1; colour
// sources becoming monochrome are white where they equal the source's
// background colour.
struct SourceView {
    DcObj* src;
    const Surface* s;
    DcObj* dst;
    const Surface* ds;
    uint32_t fetch(int x, int y) const {
        uint32_t v = s->at(x, y);
        // A monochrome source pixel that is set becomes the destination's background colour; a
        // clear one becomes its text colour.
        if (s->bits == 1 && ds->bits != 1)
            return v ? resolve(dst, dst->st.bk_color) : resolve(dst, dst->st.text_color);
        // Colour into monochrome has only two outcomes: white when the pixel equals the source
        // DC's background colour, 0 otherwise.
        if (s->bits != 1 && ds->bits == 1) return v == resolve(src, src->st.bk_color) ? 0xFFFFFFu : 0;
        return v;
    }
};

// Applies a ternary operation over the destination rectangle (surface
// coordinates) with a source pixel function.
template <typename Src>
void blit(DcObj* d, int x, int y, int w, int h, uint8_t code, Src&& src) {
    Surface* ds = target(d);
    // A DC without a surface, or an empty or negative extent, draws nothing.
    if (!ds || w <= 0 || h <= 0) return;
    // The rectangle is cut to the DC's visible region first, so the source function is only asked
    // about pixels that will be written.
    Region v = Region::combine(Region::rect(x, y, x + w, y + h), visible(d), RGN_AND);
    // The copy path reads neither the brush nor the old destination pixel.
    if (code == 0xCC) {  // SRCCOPY: the source as it is
        for (int yy = v.top(); yy < v.bottom(); ++yy) {
            uint32_t* line = ds->px.data() + size_t(yy) * size_t(ds->width);
            for (const Span& sp : v.row(yy))
                for (int xx = sp.x0; xx < sp.x1; ++xx) line[xx] = to_surface(*ds, src(xx, yy));
        }
        return;
    }
    BrushObj* b = brush(d->st.brush);
    bool pat = uses_pattern(code);
    for (int yy = v.top(); yy < v.bottom(); ++yy)
        for (const Span& sp : v.row(yy))
            for (int xx = sp.x0; xx < sp.x1; ++xx) {
                uint32_t& px = ds->px[size_t(yy) * size_t(ds->width) + size_t(xx)];
                uint32_t p = 0;
                // The pattern is read only when the code uses it and a non-null brush is selected.
                // When brush_pixel yields nothing, the destination pixel itself stands in as the
                // pattern.
                if (pat && b && b->style != BS_NULL) {
                    auto c = brush_pixel(d, *b, xx, yy);
                    p = to_surface(*ds, c ? *c : px);
                }
                // The source is asked about every pixel, including for codes that ignore it;
                // PatBlt's source simply returns 0.
                uint32_t s = src(xx, yy);
                px = to_surface(*ds, rop3_apply(code, p, s, px));
            }
}

}  // namespace
}  // namespace qxplat::gdi

namespace qxplat {

using namespace gdi;

bool PatBlt(HDC h, int x, int y, int w, int hgt, uint32_t rop) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    // While the DC records a metafile, the record holds the rop's low and high words, then height,
    // width, y and x, and nothing is drawn.
    QX_META(h, meta->rec(META_PATBLT, {lo16(rop), hi16(rop), w16(hgt), w16(w), w16(y), w16(x)}); return true)
    RECT r = device_rect(d, x, y, x + w, y + hgt);
    blit(d, r.left + d->origin_x, r.top + d->origin_y, r.right - r.left, r.bottom - r.top, uint8_t(rop >> 16),
         [](int, int) { return 0u; });
    return true;
}

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop) {
    uint8_t code = uint8_t(rop >> 16);
    DcObj* d = gdi::dc(dst);
    if (!d) return false;
    // A code that never reads the source goes to PatBlt, so the source DC is not even looked up in
    // that case.
    if (!uses_source(code)) return PatBlt(dst, x, y, w, h, rop);
    // Equal source and destination extents make StretchBlt copy pixel for pixel.
    return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, uint32_t rop) {
    uint8_t code = uint8_t(rop >> 16);
    DcObj* d = gdi::dc(dst);
    if (!d) return false;
    if (!uses_source(code)) return PatBlt(dst, x, y, w, h, rop);
    DcObj* s = gdi::dc(src);
    if (!s) return false;
    // The check for recording comes after the source DC is validated but before any destination
    // surface is needed.
    if (MetaRecorder* meta = meta_of(dst)) {
        // The source travels as a 24-bit DIB of the source rectangle.
        const Surface* from = target(s);
        if (!from) return false;
        RECT sr = device_rect(s, sx, sy, sx + sw, sy + sh);
        int bw = sr.right - sr.left, bh = sr.bottom - sr.top;
        // An empty source rectangle records nothing but still reports success.
        if (bw <= 0 || bh <= 0) return true;
        DibInfo info;
        // A 40-byte header with positive height, so the rows are stored bottom-up.
        info.header = {40, bw, bh, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        uint32_t stride = dib_row_bytes(bw, 24);
        std::vector<uint8_t> bits(size_t(stride) * size_t(bh), 0);
        for (int yy = 0; yy < bh; ++yy)
            for (int xx = 0; xx < bw; ++xx) {
                int px = sr.left + s->origin_x + xx, py = sr.top + s->origin_y + yy;
                // Source pixels outside the source surface are recorded as black.
                uint32_t c = (px >= 0 && py >= 0 && px < from->width && py < from->height) ? from->at(px, py) : 0;
                // Bottom-up storage puts rectangle row yy at stored row bh-1-yy; with bh=3, row 0
                // is written to stored row 2.
                uint8_t* row = bits.data() + size_t(bh - 1 - yy) * stride;
                row[xx * 3] = GetBValue(c);
                row[xx * 3 + 1] = GetGValue(c);
                row[xx * 3 + 2] = GetRValue(c);
            }
        // Record words: rop low and high, source height and width, a source origin of 0,0 (the DIB
        // holds only the rectangle), then destination height, width, y and x, followed by the DIB.
        std::vector<uint16_t> p = {lo16(rop), hi16(rop), w16(bh), w16(bw), 0, 0, w16(h), w16(w), w16(y), w16(x)};
        auto dw = dib_words(info, bits.data(), DIB_RGB_COLORS);
        p.insert(p.end(), dw.begin(), dw.end());
        meta->rec(META_DIBSTRETCHBLT, p);
        return true;
    }
    const Surface* ss = target(s);
    const Surface* ds = target(d);
    if (!ss || !ds) return false;
    // Both rectangles in surface coordinates; negative extents mirror.
    POINT d0 = to_device(d, x, y), d1 = to_device(d, x + w, y + h);
    POINT s0 = to_device(s, sx, sy), s1 = to_device(s, sx + sw, sy + sh);
    int dw = d1.x - d0.x, dh = d1.y - d0.y, srw = s1.x - s0.x, srh = s1.y - s0.y;
    // A zero extent on either side draws nothing but succeeds.
    if (!dw || !dh || !srw || !srh) return true;
    // A flip happens when the two extents differ in sign. A destination width of -10 against a
    // source width of 10 mirrors horizontally.
    bool mirror_x = (dw < 0) != (srw < 0), mirror_y = (dh < 0) != (srh < 0);
    int dl = std::min(d0.x, d1.x) + d->origin_x, dt = std::min(d0.y, d1.y) + d->origin_y;
    int sl = std::min(s0.x, s1.x) + s->origin_x, st = std::min(s0.y, s1.y) + s->origin_y;
    int adw = std::abs(dw), adh = std::abs(dh), asw = std::abs(srw), ash = std::abs(srh);
    SourceView view{s, ss, d, ds};
    uint32_t outside = 0;
    // The direct path needs equal size, no flip, SRCCOPY and 32-bit pixels on both sides, so no
    // colour conversion or raster operation is needed.
    if (adw == asw && adh == ash && !mirror_x && !mirror_y && code == 0xCC && ss->bits == 32 && ds->bits == 32) {
        // A plain copy between colour surfaces, row by row in the order the
        // general way goes (a surface copied onto itself reads the same).
        Surface* to = target(d);
        const Region v = Region::combine(Region::rect(dl, dt, dl + adw, dt + adh), visible(d), RGN_AND);
        for (int yy = v.top(); yy < v.bottom(); ++yy) {
            uint32_t* line = to->px.data() + size_t(yy) * size_t(to->width);
            const int py = st + (yy - dt);
            // Source rows outside the source surface yield the outside value for the whole row.
            const uint32_t* from = py >= 0 && py < ss->height ? ss->px.data() + size_t(py) * size_t(ss->width) : nullptr;
            for (const Span& sp : v.row(yy))
                for (int xx = sp.x0; xx < sp.x1; ++xx) {
                    const int px = sl + (xx - dl);
                    // The top byte of each copied pixel is cleared.
                    line[xx] = from && px >= 0 && px < ss->width ? from[px] & 0x00FFFFFFu : outside;
                }
        }
        return true;
    }
    // With equal sizes but other codes or depths, SourceView still converts between monochrome and
    // colour.
    if (adw == asw && adh == ash && !mirror_x && !mirror_y) {  // no stretching: pixel for pixel
        blit(d, dl, dt, adw, adh, code, [&](int xx, int yy) {
            int px = sl + (xx - dl), py = st + (yy - dt);
            if (px < 0 || py < 0 || px >= ss->width || py >= ss->height) return outside;
            return view.fetch(px, py);
        });
        return true;
    }
    blit(d, dl, dt, adw, adh, code, [&](int xx, int yy) {
        long ix = xx - dl, iy = yy - dt;
        if (mirror_x) ix = adw - 1 - ix;
        if (mirror_y) iy = adh - 1 - iy;
        // Each destination offset maps down to a source offset. With adw=4 and asw=2, offsets
        // 0,1,2,3 read source columns sl+0,0,1,1. A flip first turns offset ix into adw-1-ix.
        int px = sl + int(ix * asw / adw), py = st + int(iy * ash / adh);
        if (px < 0 || py < 0 || px >= ss->width || py >= ss->height) return outside;
        return view.fetch(px, py);
    });
    return true;
}

bool ScrollDC(HDC h, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* update_rect) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    // A screen nobody sees keeps its pixels unmade: only the areas are worked out.
    const bool unseen = unseen_screen(d);
    // With no surface on an unseen screen, the row loop below is skipped and only the regions are
    // computed.
    Surface* s = unseen ? nullptr : target(d);
    if (!unseen && !s) return false;
    auto to_surf = [&](const RECT* r) {
        RECT dr = device_rect(d, r->left, r->top, r->right, r->bottom);
        return Region::rect(dr.left + d->origin_x, dr.top + d->origin_y, dr.right + d->origin_x,
                            dr.bottom + d->origin_y);
    };
    // Without a scroll rectangle, the whole visible region moves. Without a clip, the moved area
    // is limited to the scroll area itself.
    Region area = scroll ? to_surf(scroll) : visible(d);
    Region limit = clip ? to_surf(clip) : area;
    limit = Region::combine(limit, visible(d), RGN_AND);
    // The scaled distance is given the sign of dx and dy again.
    int ddx = scale_x(d, dx) * (dx < 0 ? -1 : 1), ddy = scale_y(d, dy) * (dy < 0 ? -1 : 1);
    Region moved = area;
    moved.offset(ddx, ddy);
    Region dest = Region::combine(moved, limit, RGN_AND);
    // Rows are moved in the order that reads every source row before it is
    // written: downwards from the bottom, upwards from the top.
    std::vector<uint32_t> row(s ? size_t(s->width) : 0);
    // For ddy=2 and destination rows 10 to 19, the loop runs 19 down to 10, so each source row
    // fy=y-2 is read before any write reaches it.
    const int first = ddy > 0 ? dest.bottom() - 1 : dest.top(), last = ddy > 0 ? dest.top() - 1 : dest.bottom();
    const int step = ddy > 0 ? -1 : 1;
    for (int y = first; s && y != last; y += step) {
        const int fy = y - ddy;
        if (fy < 0 || fy >= s->height) continue;
        // The whole source row is buffered first, so a horizontal move within the same row reads
        // pixels that are not yet overwritten.
        std::copy_n(&s->px[size_t(fy) * size_t(s->width)], size_t(s->width), row.begin());
        for (const Span& sp : dest.row(y)) {
            // The span is clamped so that x0-ddx and x1-ddx stay inside the buffered row. With
            // ddx=5, a span 0–100 on a 100-wide surface becomes 5–100, copying buffered columns
            // 0–95.
            const int x0 = std::max(sp.x0, ddx), x1 = std::min(sp.x1, s->width + ddx);
            if (x0 < x1)
                std::copy(row.begin() + (x0 - ddx), row.begin() + (x1 - ddx),
                          s->px.begin() + std::ptrdiff_t(size_t(y) * size_t(s->width) + size_t(x0)));
        }
    }
    // What the scroll uncovered inside the clip needs repainting.
    Region uncovered = Region::combine(Region::combine(area, limit, RGN_AND), dest, RGN_DIFF);
    // The uncovered region is handed back without the DC origin, in device rather than surface
    // coordinates.
    uncovered.offset(-d->origin_x, -d->origin_y);
    // An update handle that names no region is ignored; a valid one has its region replaced.
    if (RegionObj* u = gdi::region(update)) u->rgn = uncovered;
    if (update_rect) *update_rect = uncovered.box();
    return true;
}

// --- DIBs ------------------------------------------------------------------

uint32_t dib_row_bytes(int32_t width, int bits) {
    // Bits per row are rounded up to whole 32-bit words. A width of 3 at 24 bits gives
    // (72+31)/32*4 = 12 bytes. The absolute width is used.
    uint64_t b = (uint64_t(width < 0 ? -width : width) * uint64_t(bits) + 31) / 32 * 4;
    // A size that does not fit 32 bits gives 0, the same as a zero width.
    return b > 0xFFFFFFFFu ? 0 : uint32_t(b);
}

bool parse_dib_info(const uint8_t* data, size_t len, int usage, DibInfo* out, size_t* consumed) {
    // The header is read little-endian from the bytes, whatever the host's byte order.
    if (!data || !out || len < 40) return false;
    BITMAPINFOHEADER& h = out->header;
    h.biSize = rd32(data);
    h.biWidth = int32_t(rd32(data + 4));
    h.biHeight = int32_t(rd32(data + 8));
    h.biPlanes = uint16_t(rd16(data + 12));
    h.biBitCount = uint16_t(rd16(data + 14));
    h.biCompression = rd32(data + 16);
    h.biSizeImage = rd32(data + 20);
    h.biXPelsPerMeter = int32_t(rd32(data + 24));
    h.biYPelsPerMeter = int32_t(rd32(data + 28));
    h.biClrUsed = rd32(data + 32);
    h.biClrImportant = rd32(data + 36);
    // A header longer than 40 bytes is accepted; the colour table starts after biSize.
    if (h.biSize < 40 || h.biSize > len || h.biPlanes != 1) return false;
    // Height may be negative, meaning top-down rows, but neither extent may pass 32767.
    if (h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight == 0 || h.biHeight < -32767 || h.biHeight > 32767)
        return false;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24) return false;
    if (h.biCompression != BI_RGB) return false;
    // 24-bit images have no table. Otherwise biClrUsed counts, or 0 means the full 2^bits; 4 bits
    // with biClrUsed 0 gives 16.
    uint32_t colors = h.biBitCount == 24 ? 0 : (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount));
    if (colors > (1u << (h.biBitCount == 24 ? 8 : h.biBitCount))) return false;
    size_t entry = usage == DIB_PAL_COLORS ? 2 : 4;
    // An 8-bit RGB table of 256 entries after a 40-byte header needs 40+1024 = 1064 bytes.
    // consumed tells the caller where the pixel bits begin.
    size_t need = h.biSize + colors * entry;
    if (need > len) return false;
    out->colors.clear();
    out->pal_indexes.clear();
    const uint8_t* t = data + h.biSize;
    for (uint32_t i = 0; i < colors; ++i) {
        if (usage == DIB_PAL_COLORS)
            out->pal_indexes.push_back(uint16_t(rd16(t + i * 2)));
        else
            out->colors.push_back({t[i * 4], t[i * 4 + 1], t[i * 4 + 2], t[i * 4 + 3]});
    }
    if (consumed) *consumed = need;
    return true;
}

namespace {

// Colour of DIB pixel (x, row) where row counts rows as stored.
struct DibReader {
    const DibInfo* info;
    const uint8_t* bits;
    uint32_t stride;
    DcObj* d;
    int usage;
    COLORREF color_of(uint32_t index) const {
        if (usage == DIB_PAL_COLORS) {
            // A palette index beyond the table falls back to entry 0. An RGB index beyond the
            // table gives black.
            uint16_t pi = index < info->pal_indexes.size() ? info->pal_indexes[index] : 0;
            return resolve(d, PALETTEINDEX(pi));
        }
        if (index >= info->colors.size()) return 0;
        const RGBQUAD& q = info->colors[index];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    COLORREF pixel(int x, uint32_t row) const {
        const uint8_t* r = bits + size_t(row) * stride;
        switch (info->header.biBitCount) {
            // The leftmost pixel is the byte's high bit: x=9 reads byte 1, bit 6. At 4 bits, even
            // x is the high nibble.
            case 1: return color_of((r[x / 8] >> (7 - x % 8)) & 1);
            case 4: return color_of((x % 2 ? r[x / 2] : r[x / 2] >> 4) & 0x0F);
            case 8: return color_of(r[x]);
            // 24-bit pixels are stored blue, green, red.
            default: return RGB(r[x * 3 + 2], r[x * 3 + 1], r[x * 3]);
        }
    }
};

}  // namespace

int StretchDIBits(HDC h, int x, int y, int w, int hgt, int sx, int sy, int sw, int sh, const void* bits,
                  const DibInfo* info, int usage, uint32_t rop) {
    DcObj* d = gdi::dc(h);
    if (!d || !bits || !info) return 0;
    // While recording, the record holds rop low and high, usage, source height, width, y and x,
    // then destination height, width, y and x, then the DIB; it returns |hgt| without drawing.
    if (MetaRecorder* meta = meta_of(h)) {
        std::vector<uint16_t> p = {lo16(rop), hi16(rop), w16(usage), w16(sh), w16(sw), w16(sy),
                                   w16(sx),   w16(hgt),  w16(w),     w16(y),  w16(x)};
        auto dw = dib_words(*info, bits, usage);
        p.insert(p.end(), dw.begin(), dw.end());
        meta->rec(META_STRETCHDIB, p);
        return std::abs(hgt);
    }
    Surface* ds = target(d);
    if (!ds) return 0;
    const BITMAPINFOHEADER& hd = info->header;
    int height = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
    bool bottom_up = hd.biHeight > 0;
    DibReader rd{info, static_cast<const uint8_t*>(bits), dib_row_bytes(hd.biWidth, hd.biBitCount), d, usage};
    POINT d0 = to_device(d, x, y), d1 = to_device(d, x + w, y + hgt);
    int dw = d1.x - d0.x, dh = d1.y - d0.y;
    // Unlike StretchBlt, a zero extent returns 0.
    if (!dw || !dh || !sw || !sh) return 0;
    bool mirror_x = (dw < 0) != (sw < 0), mirror_y = (dh < 0) != (sh < 0);
    int adw = std::abs(dw), adh = std::abs(dh), asw = std::abs(sw), ash = std::abs(sh);
    // sl and sb are the lower corners of the source rectangle, whatever the signs of sw and sh.
    int sl = std::min(sx, sx + sw), sb = std::min(sy, sy + sh);
    int dl = std::min(d0.x, d1.x) + d->origin_x, dt = std::min(d0.y, d1.y) + d->origin_y;
    blit(d, dl, dt, adw, adh, uint8_t(rop >> 16), [&](int xx, int yy) -> uint32_t {
        long ix = xx - dl, iy = yy - dt;
        if (mirror_x) ix = adw - 1 - ix;
        if (mirror_y) iy = adh - 1 - iy;
        int px = sl + int(ix * asw / adw);
        // The source rectangle's origin is the image's lower-left corner
        // for a bottom-up bitmap and its upper-left corner otherwise.
        int from_top = int(iy * ash / adh);
        int row;
        if (bottom_up)
            row = sb + ash - 1 - from_top;  // rows as stored count from the bottom
        else
            row = sb + from_top;
        // Points outside the image give black instead of keeping the destination.
        if (px < 0 || px >= hd.biWidth || row < 0 || row >= height) return 0;
        return to_surface(*ds, rd.pixel(px, uint32_t(row)));
    });
    // The result is the destination height in device pixels.
    return adh;
}

int SetDIBitsToDevice(HDC h, int x, int y, int w, int hgt, int sx, int sy, unsigned start_scan, unsigned scans,
                      const void* bits, const DibInfo* info, int usage) {
    DcObj* d = gdi::dc(h);
    if (!d || !bits || !info || w <= 0 || hgt <= 0) return 0;
    if (MetaRecorder* meta = meta_of(h)) {
        // The record holds the scan lines handed over as a DIB of that height.
        DibInfo part = *info;
        // The recorded DIB is only scans rows high and keeps the sign, and so the orientation, of
        // the original height.
        part.header.biHeight = info->header.biHeight < 0 ? -int(scans) : int(scans);
        std::vector<uint16_t> p = {w16(usage), w16(int(scans)), w16(int(start_scan)), w16(sy), w16(sx),
                                   w16(hgt),   w16(w),          w16(y),               w16(x)};
        auto dw = dib_words(part, bits, usage);
        p.insert(p.end(), dw.begin(), dw.end());
        meta->rec(META_SETDIBTODEV, p);
        return int(scans);
    }
    Surface* ds = target(d);
    if (!ds) return 0;
    const BITMAPINFOHEADER& hd = info->header;
    bool bottom_up = hd.biHeight > 0;
    DibReader rd{info, static_cast<const uint8_t*>(bits), dib_row_bytes(hd.biWidth, hd.biBitCount), d, usage};
    POINT o = to_device(d, x, y);
    int dl = o.x + d->origin_x, dt = o.y + d->origin_y;
    // This call always copies; there is no raster operation argument.
    blit(d, dl, dt, w, hgt, uint8_t(SRCCOPY >> 16), [&](int xx, int yy) -> uint32_t {
        int px = sx + (xx - dl);
        int i = yy - dt;
        // Only the scan lines handed over (start_scan .. start_scan + scans - 1)
        // are drawn; others keep the destination.
        long line = bottom_up ? long(sy) + hgt - 1 - i : long(sy) + i;
        long stored = line - long(start_scan);
        if (px < 0 || px >= hd.biWidth || stored < 0 || stored >= long(scans))
            return ds->at(xx, yy);
        return to_surface(*ds, rd.pixel(px, uint32_t(stored)));
    });
    // The result is scans, however many rows actually fell inside the destination.
    return int(scans);
}

namespace {

// The colours a DIB of 4 or 8 bits gets from a true-colour bitmap.
std::vector<RGBQUAD> standard_table(int bits) {
    std::vector<RGBQUAD> t;
    if (bits == 1) {
        // 1-bit images get two entries, black then white.
        t = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (bits == 4) {
        static const uint8_t vga[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                           {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                           {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                           {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        // Each triple is reversed into the table's blue-first order.
        for (auto& c : vga) t.push_back({c[2], c[1], c[0], 0});
    } else {
        // 8-bit images get 216 levels in steps of 51 (6 per channel), then 40 greys from 0 to 255
        // (i*255/39, so i=39 gives 255): 256 entries in all.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) t.push_back({uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0});
        for (int i = 0; i < 40; ++i) {
            uint8_t v = uint8_t(i * 255 / 39);
            t.push_back({v, v, v, 0});
        }
    }
    return t;
}

// Returns the entry with the smallest squared RGB distance. The earliest entry wins a tie, an
// exact match stops the search, and an empty table gives 0.
uint32_t nearest(const std::vector<RGBQUAD>& t, uint32_t c) {
    uint32_t best = 0;
    long best_d = -1;
    for (uint32_t i = 0; i < t.size(); ++i) {
        long dr = long(t[i].rgbRed) - GetRValue(c), dg = long(t[i].rgbGreen) - GetGValue(c),
             db = long(t[i].rgbBlue) - GetBValue(c);
        long dist = dr * dr + dg * dg + db * db;
        if (best_d < 0 || dist < best_d) {
            best_d = dist;
            best = i;
            if (!dist) break;
        }
    }
    return best;
}

}  // namespace

int GetDIBits(HDC h, HBITMAP bm, unsigned start_scan, unsigned scans, void* bits, DibInfo* info, int usage) {
    DcObj* d = gdi::dc(h);
    BitmapObj* b = gdi::bitmap(bm);
    // Only RGB colour tables are produced; palette-index usage returns 0.
    if (!d || !b || !info || usage != DIB_RGB_COLORS) return 0;
    const Surface& s = b->surface;
    BITMAPINFOHEADER& hd = info->header;
    int bitcount = hd.biBitCount;
    // A bit count of 0 asks for the bitmap's natural depth: 1 for a monochrome surface, 24
    // otherwise.
    if (bitcount == 0) bitcount = s.bits == 1 ? 1 : 24;
    if (bitcount != 1 && bitcount != 4 && bitcount != 8 && bitcount != 24) return 0;
    hd.biSize = 40;
    hd.biWidth = s.width;
    // The caller's height sign picks the orientation; the magnitude always becomes the bitmap's
    // height.
    if (hd.biHeight >= 0) hd.biHeight = s.height;
    else hd.biHeight = -s.height;
    hd.biPlanes = 1;
    hd.biBitCount = uint16_t(bitcount);
    hd.biCompression = BI_RGB;
    uint32_t stride = dib_row_bytes(s.width, bitcount);
    hd.biSizeImage = stride * uint32_t(s.height);
    info->colors = bitcount == 24 ? std::vector<RGBQUAD>{} : standard_table(bitcount);
    hd.biClrUsed = 0;
    // Without a bits buffer, only the header and colour table are filled in, and the result is the
    // full height.
    if (!bits) return s.height;
    bool bottom_up = hd.biHeight > 0;
    auto* out = static_cast<uint8_t*>(bits);
    unsigned done = 0;
    for (unsigned i = 0; i < scans; ++i) {
        long line = long(start_scan) + i;  // as stored
        if (line >= s.height) break;
        int y = bottom_up ? int(s.height - 1 - line) : int(line);
        uint8_t* row = out + size_t(i) * stride;
        // Each row is cleared first because the 1- and 4-bit cases OR their bits in.
        std::memset(row, 0, stride);
        for (int x = 0; x < s.width; ++x) {
            uint32_t c = s.at(x, y);
            switch (bitcount) {
                case 1:
                    // Any nonzero pixel sets its bit, so it becomes entry 1 (white); 0 stays entry
                    // 0 (black).
                    if (c) row[x / 8] |= uint8_t(0x80 >> (x % 8));
                    break;
                case 4: row[x / 2] |= uint8_t(nearest(info->colors, c) << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = uint8_t(nearest(info->colors, c)); break;
                default:
                    row[x * 3] = GetBValue(c);
                    row[x * 3 + 1] = GetGValue(c);
                    row[x * 3 + 2] = GetRValue(c);
            }
        }
        ++done;
    }
    // The result counts only rows written; it stops at the bitmap's last line.
    return int(done);
}

HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER* header, uint32_t init, const void* bits, const DibInfo* info,
                       int usage) {
    if (!header || !gdi::dc(h)) return 0;
    int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // The bitmap has the absolute height, whatever the header's orientation.
    HBITMAP bm = CreateCompatibleBitmap(h, header->biWidth, height);
    // Without CBM_INIT, bits or info, the bitmap is returned as CreateCompatibleBitmap made it.
    if (!bm || !(init & CBM_INIT) || !bits || !info) return bm;
    HDC mem = CreateCompatibleDC(h);
    // The old object is selected back before DeleteDC, so the new bitmap is no longer held by the
    // temporary DC.
    HGDIOBJ old = SelectObject(mem, bm);
    // All rows are handed over from scan 0, so the whole image is drawn into the bitmap.
    SetDIBitsToDevice(mem, 0, 0, header->biWidth, height, 0, 0, 0, unsigned(height), bits, info, usage);
    SelectObject(mem, old);
    DeleteDC(mem);
    return bm;
}

}  // namespace qxplat
