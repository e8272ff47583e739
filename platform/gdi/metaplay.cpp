// Playing one metafile record on a device context.
#include <cstring>
#include <string>

#include "gdi_internal.h"
#include "metafile_records.h"

namespace qxplat {

using namespace gdi;

namespace {

// The parameters of a record, read with bounds checks: an absent word is 0.
struct Params {
    // Points at the first parameter word of the record, just past the three-word header of size
    // and function.
    const uint16_t* p;
    // Number of parameter words, taken as rdSize minus the three header words; every accessor
    // treats an index at or past it as absent.
    uint32_t n;
    // Reinterprets the word as signed, so coordinates such as 0xFFFF become -1.
    int16_t s(uint32_t i) const { return i < n ? int16_t(p[i]) : 0; }
    uint16_t u(uint32_t i) const { return i < n ? p[i] : 0; }
    // Joins two words low word first: words 0x1234 and 0x0056 give 0x00561234. A missing high word
    // reads as 0.
    uint32_t u32(uint32_t i) const { return uint32_t(u(i)) | (uint32_t(u(i + 1)) << 16); }
    // Bytes from word i on, limited to what the record holds.
    const uint8_t* bytes(uint32_t i, size_t* avail) const {
        *avail = i < n ? size_t(n - i) * 2 : 0;
        // The byte count is two per remaining word, so a string or DIB can never be read past the
        // record's end. Past the end, the pointer is null and the count 0.
        return i < n ? reinterpret_cast<const uint8_t*>(p + i) : nullptr;
    }
};

// Returns the first empty slot of the handle table, or -1 when all `objects` slots are taken.
int free_slot(HANDLETABLE* t, unsigned objects) {
    for (unsigned i = 0; i < objects; ++i)
        if (!t->objectHandle[i]) return int(i);
    return -1;
}

// Every object-creating record goes through here, so the table's slot numbers follow creation
// order, reusing the lowest slot that a delete record has emptied.
void keep(HANDLETABLE* t, unsigned objects, HGDIOBJ o) {
    int i = free_slot(t, objects);
    if (i >= 0)
        t->objectHandle[i] = o;
    else if (o)
        DeleteObject(o);  // more objects than the header promised
}

// A DIB inside a record: header, colour table and bits, all within the record.
bool read_dib(const Params& prm, uint32_t at, int usage, DibInfo* info, const uint8_t** bits) {
    // The DIB starts at parameter word `at` and may use only the bytes from there to the end of
    // the record.
    size_t avail = 0;
    const uint8_t* b = prm.bytes(at, &avail);
    size_t used = 0;
    if (!b || !parse_dib_info(b, avail, usage, info, &used)) return false;
    // The pixel size is row bytes times the absolute height, so top-down DIBs (negative height)
    // are sized the same. The 64-bit product cannot overflow, even for headers with huge
    // dimensions.
    uint64_t need = uint64_t(dib_row_bytes(info->header.biWidth, info->header.biBitCount)) *
                    uint64_t(std::abs(info->header.biHeight));
    // Fails when the header and colour table, as measured by parse_dib_info, plus the pixel rows
    // would run past the record.
    if (used + need > avail) return false;
    *bits = b + used;
    return true;
}

}  // namespace

void PlayMetaFileRecord(HDC h, HANDLETABLE* t, const METARECORD* r, unsigned objects) {
    // A record shorter than its own header carries nothing to play.
    if (!r || !t || r->rdSize < 3) return;
    // Metafile parameters are stored in reverse order of the call's arguments, so the last
    // argument comes first. This is why x is read from word 1 and y from word 0 throughout.
    Params a{r->rdParm, r->rdSize - 3};
    switch (r->rdFunction) {
        case META_SETBKCOLOR: SetBkColor(h, a.u32(0)); break;
        case META_SETBKMODE: SetBkMode(h, a.s(0)); break;
        case META_SETMAPMODE: SetMapMode(h, a.s(0)); break;
        case META_SETROP2: SetROP2(h, a.s(0)); break;
        case META_SETSTRETCHBLTMODE: SetStretchBltMode(h, a.s(0)); break;
        case META_SETTEXTCOLOR: SetTextColor(h, a.u32(0)); break;
        case META_SETTEXTALIGN: SetTextAlign(h, a.u(0)); break;
        case META_SETWINDOWORG: SetWindowOrg(h, a.s(1), a.s(0)); break;
        case META_SETWINDOWEXT: SetWindowExt(h, a.s(1), a.s(0)); break;
        case META_SETVIEWPORTORG: SetViewportOrg(h, a.s(1), a.s(0)); break;
        case META_SETVIEWPORTEXT: SetViewportExt(h, a.s(1), a.s(0)); break;
        // The offset is added to the current origin, not stored as a new origin.
        case META_OFFSETWINDOWORG: {
            POINT o = GetWindowOrg(h);
            SetWindowOrg(h, o.x + a.s(1), o.y + a.s(0));
            break;
        }
        case META_OFFSETVIEWPORTORG: {
            POINT o = GetViewportOrg(h);
            SetViewportOrg(h, o.x + a.s(1), o.y + a.s(0));
            break;
        }
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT: {
            bool win = r->rdFunction == META_SCALEWINDOWEXT;
            SIZE e = win ? GetWindowExt(h) : GetViewportExt(h);
            // A zero denominator is taken as 1, which avoids a division by zero.
            int xd = a.s(2) ? a.s(2) : 1, yd = a.s(0) ? a.s(0) : 1;
            // The words are y-denominator, y-numerator, x-denominator, x-numerator. An extent of
            // 1000 with x-numerator 3 and x-denominator 2 becomes 1000*3/2 = 1500. Integer
            // division truncates.
            int x = e.cx * a.s(3) / xd, y = e.cy * a.s(1) / yd;
            if (win)
                SetWindowExt(h, x, y);
            else
                SetViewportExt(h, x, y);
            break;
        }
        case META_LINETO: LineTo(h, a.s(1), a.s(0)); break;
        case META_MOVETO: MoveTo(h, a.s(1), a.s(0)); break;
        case META_EXCLUDECLIPRECT: ExcludeClipRect(h, a.s(3), a.s(2), a.s(1), a.s(0)); break;
        case META_INTERSECTCLIPRECT: IntersectClipRect(h, a.s(3), a.s(2), a.s(1), a.s(0)); break;
        case META_ELLIPSE: Ellipse(h, a.s(3), a.s(2), a.s(1), a.s(0)); break;
        case META_RECTANGLE: Rectangle(h, a.s(3), a.s(2), a.s(1), a.s(0)); break;
        case META_ROUNDRECT: RoundRect(h, a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0)); break;
        case META_ARC: Arc(h, a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0)); break;
        case META_PIE: Pie(h, a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0)); break;
        case META_CHORD: Chord(h, a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0)); break;
        // The raster operation is the 32-bit value in words 0-1, and the rectangle fills words
        // 2-5.
        case META_PATBLT: PatBlt(h, a.s(5), a.s(4), a.s(3), a.s(2), a.u32(0)); break;
        case META_SAVEDC: SaveDC(h); break;
        case META_RESTOREDC: RestoreDC(h, a.s(0)); break;
        case META_SETPIXEL: SetPixel(h, a.s(3), a.s(2), a.u32(0)); break;
        case META_POLYGON:
        case META_POLYLINE: {
            // Word 0 is the point count, followed by x,y pairs. Three points need 1 + 3*2 = 7
            // words, or nothing is drawn.
            uint32_t count = a.u(0);
            if (count == 0 || 1 + count * 2 > a.n) break;
            std::vector<POINT> pts;
            for (uint32_t i = 0; i < count; ++i) pts.push_back({a.s(1 + i * 2), a.s(2 + i * 2)});
            if (r->rdFunction == META_POLYGON)
                Polygon(h, pts.data(), int(count));
            else
                Polyline(h, pts.data(), int(count));
            break;
        }
        case META_POLYPOLYGON: {
            // Word 0 is the polygon count, then one point count per polygon, then all the points
            // in sequence.
            uint32_t polys = a.u(0);
            if (polys == 0 || 1 + polys > a.n) break;
            uint32_t at = 1 + polys;
            for (uint32_t i = 0; i < polys; ++i) {
                uint32_t count = a.u(1 + i);
                // Stops at the first polygon whose points would overrun the record. Polygons
                // before it have already been drawn.
                if (at + count * 2 > a.n) break;
                std::vector<POINT> pts;
                for (uint32_t k = 0; k < count; ++k) pts.push_back({a.s(at + k * 2), a.s(at + k * 2 + 1)});
                Polygon(h, pts.data(), int(count));
                at += count * 2;
            }
            break;
        }
        case META_TEXTOUT: {
            uint32_t len = a.u(0);
            // The string is padded to whole words, and y and x follow it. Five characters take 3
            // words, so y is word 4, x is word 5, and 6 words are needed.
            uint32_t words = (len + 1) / 2;
            if (1 + words + 2 > a.n) break;
            size_t avail = 0;
            const uint8_t* s = a.bytes(1, &avail);
            TextOut(h, a.s(2 + words), a.s(1 + words), reinterpret_cast<const char*>(s), int(len));
            break;
        }
        case META_EXTTEXTOUT: {
            // Unlike TEXTOUT, the position comes first here, followed by length and options.
            int y = a.s(0), x = a.s(1);
            uint32_t len = a.u(2);
            unsigned opts = a.u(3);
            uint32_t at = 4;
            RECT rc{};
            // A clipping rectangle is stored only when the options call for opaque or clipped
            // output. Its four words move the string from word 4 to word 8.
            bool has_rect = (opts & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
            if (has_rect) {
                rc = {a.s(4), a.s(5), a.s(6), a.s(7)};
                at = 8;
            }
            uint32_t words = (len + 1) / 2;
            if (at + words > a.n) break;
            size_t avail = 0;
            const char* s = reinterpret_cast<const char*>(a.bytes(at, &avail));
            std::vector<int> dx;
            // Character spacings follow the padded string, one word per character. They are used
            // only when all of them fit; otherwise the default spacing applies.
            if (at + words + len <= a.n)
                for (uint32_t i = 0; i < len; ++i) dx.push_back(a.s(at + words + i));
            ExtTextOut(h, x, y, opts, has_rect ? &rc : nullptr, s, int(len), dx.empty() ? nullptr : dx.data());
            break;
        }
        case META_SELECTOBJECT: {
            unsigned i = a.u(0);
            // The index must be a table slot that currently holds an object. Palettes are routed
            // to SelectPalette because selecting them goes through a separate call.
            if (i < objects && t->objectHandle[i]) {
                int type = GetObjectType(t->objectHandle[i]);
                if (type == OBJ_PAL)
                    SelectPalette(h, static_cast<HPALETTE>(t->objectHandle[i]), false);
                else
                    SelectObject(h, t->objectHandle[i]);
            }
            break;
        }
        case META_SELECTPALETTE: {
            unsigned i = a.u(0);
            if (i < objects && t->objectHandle[i]) SelectPalette(h, static_cast<HPALETTE>(t->objectHandle[i]), false);
            break;
        }
        case META_REALIZEPALETTE: RealizePalette(h); break;
        case META_DELETEOBJECT: {
            unsigned i = a.u(0);
            if (i < objects && t->objectHandle[i]) {
                // The context's current selections are replaced by stock objects before the
                // delete. The slot is then cleared, so the next created object can take it.
                HGDIOBJ o = t->objectHandle[i];
                // Never leave the context holding a deleted object.
                DcObj* d = gdi::dc(h);
                if (d && d->st.pen == o) SelectObject(h, GetStockObject(BLACK_PEN));
                if (d && d->st.brush == o) SelectObject(h, GetStockObject(WHITE_BRUSH));
                if (d && d->st.font == o) SelectObject(h, GetStockObject(SYSTEM_FONT));
                if (d && d->st.palette == o) SelectPalette(h, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), false);
                DeleteObject(o);
                t->objectHandle[i] = 0;
            }
            break;
        }
        case META_CREATEPENINDIRECT: {
            // Word 0 is the style, words 1-2 the width pair, and words 3-4 the colour.
            LOGPEN lp{a.s(0), {a.s(1), a.s(2)}, a.u32(3)};
            keep(t, objects, CreatePenIndirect(&lp));
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            // Word 0 is the style, words 1-2 the colour, and word 3 the hatch.
            LOGBRUSH lb{a.s(0), a.u32(1), a.s(3)};
            if (lb.lbStyle == BS_PATTERN) lb.lbStyle = BS_SOLID;  // no bitmap travels with this record
            keep(t, objects, CreateBrushIndirect(&lb));
            break;
        }
        case META_CREATEFONTINDIRECT: {
            LOGFONT lf{};
            lf.lfHeight = a.s(0);
            lf.lfWidth = a.s(1);
            lf.lfEscapement = a.s(2);
            lf.lfOrientation = a.s(3);
            lf.lfWeight = a.s(4);
            // Words 5-8 each pack two byte fields, the low byte first.
            lf.lfItalic = uint8_t(a.u(5));
            lf.lfUnderline = uint8_t(a.u(5) >> 8);
            lf.lfStrikeOut = uint8_t(a.u(6));
            lf.lfCharSet = uint8_t(a.u(6) >> 8);
            lf.lfOutPrecision = uint8_t(a.u(7));
            lf.lfClipPrecision = uint8_t(a.u(7) >> 8);
            lf.lfQuality = uint8_t(a.u(8));
            lf.lfPitchAndFamily = uint8_t(a.u(8) >> 8);
            // The face name takes up to 16 words, or 32 bytes. A shorter record leaves the rest of
            // the zero-initialised name empty.
            for (uint32_t i = 0; i < 16 && 9 + i < a.n; ++i) {
                lf.lfFaceName[i * 2] = char(a.u(9 + i));
                lf.lfFaceName[i * 2 + 1] = char(a.u(9 + i) >> 8);
            }
            lf.lfFaceName[31] = 0;
            keep(t, objects, CreateFontIndirect(&lf));
            break;
        }
        case META_CREATEPALETTE: {
            // Word 1 holds the entry count. Each entry takes two words: red and green in the
            // first, blue and flags in the second.
            uint32_t count = a.u(1);
            if (count == 0 || count > 256 || 2 + count * 2 > a.n) {
                keep(t, objects, 0);
                break;
            }
            std::vector<PALETTEENTRY> e;
            for (uint32_t i = 0; i < count; ++i)
                e.push_back({uint8_t(a.u(2 + i * 2)), uint8_t(a.u(2 + i * 2) >> 8), uint8_t(a.u(3 + i * 2)),
                             uint8_t(a.u(3 + i * 2) >> 8)});
            keep(t, objects, CreatePalette(uint16_t(count), e.data()));
            break;
        }
        case META_DIBCREATEPATTERNBRUSH: {
            DibInfo info;
            const uint8_t* bits = nullptr;
            HBRUSH b = 0;
            // Word 1 is the colour usage, and the DIB starts at word 2. The DIB is drawn into a
            // bitmap of 1 or 32 bits per pixel through a memory context.
            if (read_dib(a, 2, a.u(1), &info, &bits)) {
                HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
                bool mono = info.header.biBitCount == 1;
                HBITMAP bm = CreateBitmap(info.header.biWidth, std::abs(info.header.biHeight), 1, mono ? 1 : 32,
                                          nullptr);
                HDC mem = CreateCompatibleDC(ic);
                HGDIOBJ old = SelectObject(mem, bm);
                SetDIBitsToDevice(mem, 0, 0, info.header.biWidth, std::abs(info.header.biHeight), 0, 0, 0,
                                  unsigned(std::abs(info.header.biHeight)), bits, &info, a.u(1));
                SelectObject(mem, old);
                DeleteDC(mem);
                DeleteDC(ic);
                // CreatePatternBrush copies its pixels out of the bitmap, so the bitmap can be
                // deleted right after. A failed read still calls keep, with a null brush.
                b = CreatePatternBrush(bm);
                DeleteObject(bm);
            }
            keep(t, objects, b);
            break;
        }
        case META_STRETCHDIB: {
            DibInfo info;
            const uint8_t* bits = nullptr;
            // Words 0-1 are the raster operation, word 2 the usage, words 3-10 the eight
            // coordinates (passed in reverse stored order), and the DIB from word 11.
            if (read_dib(a, 11, a.u(2), &info, &bits))
                StretchDIBits(h, a.s(10), a.s(9), a.s(8), a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), bits, &info,
                              a.u(2), a.u32(0));
            break;
        }
        case META_DIBSTRETCHBLT: {
            DibInfo info;
            const uint8_t* bits = nullptr;
            // The DIB starts at word 10 and is read with RGB colours. Without a readable DIB, the
            // record's destination rectangle gets only a pattern operation.
            if (read_dib(a, 10, DIB_RGB_COLORS, &info, &bits))
                StretchDIBits(h, a.s(9), a.s(8), a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), bits, &info,
                              DIB_RGB_COLORS, a.u32(0));
            else
                PatBlt(h, a.s(9), a.s(8), a.s(7), a.s(6), a.u32(0));  // a pattern operation has no source
            break;
        }
        case META_DIBBITBLT: {
            DibInfo info;
            const uint8_t* bits = nullptr;
            if (read_dib(a, 8, DIB_RGB_COLORS, &info, &bits))
                StretchDIBits(h, a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(5), a.s(4), bits, &info,
                              DIB_RGB_COLORS, a.u32(0));
            else
                PatBlt(h, a.s(7), a.s(6), a.s(5), a.s(4), a.u32(0));
            break;
        }
        case META_SETDIBTODEV: {
            DibInfo info;
            const uint8_t* bits = nullptr;
            if (read_dib(a, 9, a.u(0), &info, &bits)) {
                // Word 1 is the requested scan count, clamped to the rows the DIB holds. A request
                // of 50 against a height of -20 draws 20 rows.
                unsigned scans = a.u(1);
                unsigned stored = unsigned(std::abs(info.header.biHeight));
                if (scans > stored) scans = stored;
                SetDIBitsToDevice(h, a.s(8), a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.u(2), scans, bits, &info,
                                  a.u(0));
            }
            break;
        }
        case META_CREATEPATTERNBRUSH:  // a device-dependent pattern: held as a black brush
            // A placeholder still takes a slot, so later records' slot indices stay aligned.
            keep(t, objects, CreateSolidBrush(0));
            break;
        case META_CREATEREGION: keep(t, objects, CreateRectRgn(0, 0, 0, 0)); break;
        default: break;  // records this layer does not draw are skipped
    }
}

}  // namespace qxplat
