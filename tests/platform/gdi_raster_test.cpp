/*
 * Pins down the pixel rules of the raster device contexts on small canvases. Each test draws onto
 * a fresh qxtest::Canvas, then either compares its dump() with text rows built by rows() or reads
 * pixels back with GetPixel. The raster-operation tests derive every expected pixel from the
 * operation's code, bit by bit, rather than from a fixed table. Further tests cover mapping-mode
 * arithmetic, region combining, DIB round-trips and object lifetime.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qxplat/gdi.h"
#include "gdi_canvas.h"
#include "testsupport.h"

using namespace qxplat;
using qxtest::Canvas;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Ends every line with a newline, so a canvas W pixels wide dumps as W + 1 characters per row.
std::string rows(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\n";
    return s;
}

}  // namespace

TEST(GdiRaster, RectangleExcludesRightAndBottomEdges) {
    Canvas c(7, 6);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    // Only columns and rows 1 to 4 are touched: the right and bottom coordinates, 5, lie outside
    // the shape.
    Rectangle(c.dc, 1, 1, 5, 5);
    EXPECT_EQ(c.dump(), rows({".......", ".####..", ".#..#..", ".#..#..", ".####..", "......."}));
}

TEST(GdiRaster, NullPenShrinksTheShapeByOnePixel) {
    Canvas c(7, 6);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    // With no outline, the fill covers columns and rows 1 to 3, one pixel short of the pen-drawn
    // rectangle on each far side.
    Rectangle(c.dc, 1, 1, 5, 5);
    EXPECT_EQ(c.dump(), rows({".......", ".###...", ".###...", ".###...", ".......", "......."}));
}

TEST(GdiRaster, InsideFramePenStaysInsideTheRectangle) {
    Canvas c(9, 9);
    HPEN p = CreatePen(PS_INSIDEFRAME, 2, kBlack);
    SelectObject(c.dc, p);
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    // A 2-pixel inside-frame pen keeps both pixels of the border within columns and rows 1 to 7,
    // as the dump shows.
    Rectangle(c.dc, 1, 1, 8, 8);
    EXPECT_EQ(c.dump(), rows({".........", ".#######.", ".#######.", ".##...##.", ".##...##.", ".##...##.",
                              ".#######.", ".#######.", "........."}));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
}

TEST(GdiRaster, LineToLeavesOutTheLastPixelAndMovesThePosition) {
    Canvas c(6, 3);
    MoveTo(c.dc, 0, 1);
    LineTo(c.dc, 5, 1);
    EXPECT_EQ(c.dump(), rows({"......", "#####.", "......"}));
    POINT p = GetCurrentPosition(c.dc);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 1);
}

// A dotted pen of 1 gives runs of three on and three off in the dump: 12 pixels make two cycles.
TEST(GdiRaster, DottedPenAlternatesWithTheBackgroundWhenOpaque) {
    Canvas c(12, 1);
    HPEN p = CreatePen(PS_DOT, 1, kBlack);
    SelectObject(c.dc, p);
    SetBkMode(c.dc, TRANSPARENT);
    MoveTo(c.dc, 0, 0);
    LineTo(c.dc, 12, 0);
    EXPECT_EQ(c.dump(), rows({"###...###..."}));
    SetBkColor(c.dc, RGB(255, 0, 0));
    SetBkMode(c.dc, OPAQUE);
    MoveTo(c.dc, 0, 0);
    LineTo(c.dc, 12, 0);
    // Pixel 4 falls in an off run, so in opaque mode it takes the background colour.
    EXPECT_EQ(GetPixel(c.dc, 4, 0), RGB(255, 0, 0));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
}

TEST(GdiRaster, EllipseIsSymmetricAndInsideItsBox) {
    Canvas c(12, 10);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(c.dc, 1, 1, 11, 9);
    std::string d = c.dump();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            // Each dumped row is 12 characters plus a newline, so pixel x, y sits at y * 13 + x;
            // it mirrors to 11 - x and to 9 - y.
            char ch = d[size_t(y * 13 + x)];
            if (x == 0 || x == 11 || y == 0 || y == 9) {
                EXPECT_EQ(ch, '.') << x << "," << y;
            }
            EXPECT_EQ(ch, d[size_t(y * 13 + (11 - x))]) << "mirror x at " << x << "," << y;
            EXPECT_EQ(ch, d[size_t((9 - y) * 13 + x)]) << "mirror y at " << x << "," << y;
        }
    EXPECT_EQ(d[size_t(5 * 13 + 6)], '#');  // the centre is filled
}

TEST(GdiRaster, EveryBinaryRasterOperationFollowsItsTruthTable) {
    // Pen bits P against destination bits D, per bit of each channel.
    const COLORREF pen = RGB(0xF0, 0x0F, 0x3C), dst = RGB(0xCC, 0xAA, 0x55);
    // Bit k of rop - 1 is the result for pen bit pb and destination bit db, with k = pb * 2 + db.
    // For example, rop 13 gives mask 12 (bits 2 and 3), set only where pb is 1, so the pixel
    // becomes the pen colour.
    for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
        Canvas c(2, 1);
        SetPixel(c.dc, 0, 0, dst);
        HPEN p = CreatePen(PS_SOLID, 1, pen);
        SelectObject(c.dc, p);
        SetROP2(c.dc, rop);
        MoveTo(c.dc, 0, 0);
        // A line from x 0 to x 1 touches only pixel 0, the one that was given the destination
        // colour.
        LineTo(c.dc, 1, 0);
        uint32_t want = 0;
        for (int bit = 0; bit < 24; ++bit) {
            int pb = (pen >> bit) & 1, db = (dst >> bit) & 1;
            if (((rop - 1) >> (pb * 2 + db)) & 1) want |= 1u << bit;
        }
        EXPECT_EQ(GetPixel(c.dc, 0, 0), want) << "rop2 " << rop;
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
        DeleteObject(p);
    }
}

TEST(GdiRaster, EveryTernaryRasterOperationFollowsItsBooleanDefinition) {
    // A 2x2 source and destination and a solid pattern: every combination of
    // pattern, source and destination bits occurs across the channels.
    const COLORREF pat = RGB(0xF0, 0x33, 0x0F);
    const COLORREF src[4] = {RGB(0xCC, 0x55, 0x00), RGB(0x0F, 0xFF, 0x81), RGB(0x3C, 0x00, 0x7E), RGB(0xAA, 0x99, 0x66)};
    const COLORREF dst[4] = {RGB(0xAA, 0x0F, 0xF0), RGB(0x55, 0xC3, 0x18), RGB(0x99, 0x66, 0xFF), RGB(0x00, 0x3C, 0xE7)};
    Canvas s(2, 2);
    for (int i = 0; i < 4; ++i) SetPixel(s.dc, i % 2, i / 2, src[i]);
    HBRUSH b = CreateSolidBrush(pat);
    for (int code = 0; code < 256; ++code) {
        Canvas d(2, 2);
        for (int i = 0; i < 4; ++i) SetPixel(d.dc, i % 2, i / 2, dst[i]);
        HGDIOBJ old = SelectObject(d.dc, b);
        BitBlt(d.dc, 0, 0, 2, 2, s.dc, 0, 0, uint32_t(code) << 16);
        SelectObject(d.dc, old);
        for (int i = 0; i < 4; ++i) {
            uint32_t want = 0;
            for (int bit = 0; bit < 24; ++bit) {
                int p = (pat >> bit) & 1, sb = (src[i] >> bit) & 1, db = (dst[i] >> bit) & 1;
                // Bit k of the code is the result with k = p * 4 + sb * 2 + db. So 0xCC (bits 2,
                // 3, 6 and 7) copies the source, 0xF0 copies the pattern and 0xAA keeps the
                // destination.
                if ((code >> (p * 4 + sb * 2 + db)) & 1) want |= 1u << bit;
            }
            // ASSERT stops at the first wrong pixel, so 256 codes cannot flood the output.
            ASSERT_EQ(GetPixel(d.dc, i % 2, i / 2), want) << "rop3 " << code << " pixel " << i;
        }
    }
    DeleteObject(b);
}

TEST(GdiRaster, MonochromeAndColourConvertThroughTextAndBackgroundColours) {
    // Mono to colour: 0 bits take the destination's text colour, 1 bits its
    // background colour.
    const uint8_t bits[2] = {0x80, 0x00};  // one row: white, black
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, bits);
    HDC mdc = CreateCompatibleDC(0);
    HGDIOBJ oldm = SelectObject(mdc, mono);
    Canvas c(2, 1);
    SetTextColor(c.dc, RGB(255, 0, 0));
    SetBkColor(c.dc, RGB(0, 0, 255));
    BitBlt(c.dc, 0, 0, 2, 1, mdc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 1, 0), RGB(255, 0, 0));

    // Colour to mono: pixels equal to the source's background colour become
    // white (1), all others black.
    SetPixel(c.dc, 0, 0, RGB(10, 20, 30));
    SetPixel(c.dc, 1, 0, RGB(200, 200, 200));
    // The background colour is set on the source, c, because colour-to-mono conversion compares
    // against the source's background colour.
    SetBkColor(c.dc, RGB(10, 20, 30));
    BitBlt(mdc, 0, 0, 2, 1, c.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mdc, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(mdc, 1, 0), kBlack);
    SelectObject(mdc, oldm);
    DeleteDC(mdc);
    DeleteObject(mono);
}

TEST(GdiRaster, MonochromePatternBrushTilesFromTheOrigin) {
    // Rows alternate 0xAA and 0x55: a checkerboard; 0 bits text colour, 1 bits
    // background colour.
    uint8_t bits[16];
    for (int y = 0; y < 8; ++y) {
        // 0xAA is 10101010, so column 0 is a 1 bit (background, white '.') and column 1 a 0 bit
        // (text colour, '#'). Columns 8 and 9 repeat columns 0 and 1, because the pattern tiles
        // from the origin.
        bits[y * 2] = (y % 2) ? 0x55 : 0xAA;
        bits[y * 2 + 1] = 0;
    }
    HBITMAP pat = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH b = CreatePatternBrush(pat);
    Canvas c(10, 2);
    SetTextColor(c.dc, kBlack);
    SetBkColor(c.dc, kWhite);
    RECT r{0, 0, 10, 2};
    FillRect(c.dc, &r, b);
    EXPECT_EQ(c.dump(), rows({".#.#.#.#.#", "#.#.#.#.#."}));
    DeleteObject(b);
    DeleteObject(pat);
}

TEST(GdiRaster, HatchBrushLeavesGapsAloneWhenTransparent) {
    Canvas c(8, 2);
    HBRUSH b = CreateHatchBrush(HS_HORIZONTAL, kBlack);
    SetBkMode(c.dc, TRANSPARENT);
    SetPixel(c.dc, 3, 1, RGB(1, 2, 3));
    RECT r{0, 0, 8, 2};
    FillRect(c.dc, &r, b);
    // Row 0 lies on a hatch line and turns black. Row 1 is a gap in transparent mode, so the
    // colour set there survives.
    EXPECT_EQ(GetPixel(c.dc, 3, 0), kBlack);
    EXPECT_EQ(GetPixel(c.dc, 3, 1), RGB(1, 2, 3));
    DeleteObject(b);
}

TEST(GdiRaster, ClippingAndSavedStates) {
    Canvas c(6, 3);
    int saved = SaveDC(c.dc);
    // The clip becomes columns 1 to 3. Excluding pixel 2, 1 then leaves a ring with a hole in it,
    // which is why GetClipBox below reports a complex region with the same box.
    EXPECT_EQ(IntersectClipRect(c.dc, 1, 0, 4, 3), SIMPLEREGION);
    ExcludeClipRect(c.dc, 2, 1, 3, 2);
    RECT all{0, 0, 6, 3};
    FillRect(c.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.dump(), rows({".###..", ".#.#..", ".###.."}));
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 4);
    // Going back to the saved state drops both clip changes, so the second fill covers the whole
    // canvas.
    RestoreDC(c.dc, saved);
    FillRect(c.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.dump(), rows({"######", "######", "######"}));
}

TEST(GdiRaster, FocusRectangleDrawnTwiceLeavesNothing) {
    Canvas c(6, 5);
    RECT r{0, 0, 6, 5};
    DrawFocusRect(c.dc, &r);
    EXPECT_NE(c.dump(), rows({"......", "......", "......", "......", "......"}));
    // The focus rectangle is drawn by inverting pixels, so a second identical call restores every
    // pixel.
    DrawFocusRect(c.dc, &r);
    EXPECT_EQ(c.dump(), rows({"......", "......", "......", "......", "......"}));
    InvertRect(c.dc, &r);
    // InvertRect turns the white canvas black.
    EXPECT_EQ(GetPixel(c.dc, 2, 2), kBlack);
}

TEST(GdiRaster, MappingModes) {
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE, 0);
    // In this mode one logical unit is 0.01 inch. At 96 pixels per inch, 100 becomes 96, 250
    // becomes 240, and y is negated, so -100 becomes 96 and 50 becomes -48.
    SetMapMode(ic, MM_LOENGLISH);
    POINT p[2] = {{100, -100}, {250, 50}};
    LPtoDP(ic, p, 2);
    EXPECT_EQ(p[0].x, 96);
    EXPECT_EQ(p[0].y, 96);  // y grows upwards in the English and metric modes
    EXPECT_EQ(p[1].x, 240);
    EXPECT_EQ(p[1].y, -48);
    DPtoLP(ic, p, 1);
    EXPECT_EQ(p[0].x, 100);
    EXPECT_EQ(p[0].y, -100);

    SetMapMode(ic, MM_ISOTROPIC);
    SetWindowExt(ic, 100, 100);
    SetViewportExt(ic, 400, 200);
    SIZE v = GetViewportExt(ic);
    // The requested scales are 400 / 100 = 4 across and 200 / 100 = 2 down; both axes take 2,
    // giving 200 by 200.
    EXPECT_EQ(v.cx, 200);  // the smaller scale wins on both axes
    EXPECT_EQ(v.cy, 200);
    SetMapMode(ic, MM_ANISOTROPIC);
    SetWindowOrg(ic, 10, 10);
    SetWindowExt(ic, 10, 20);
    SetViewportExt(ic, 30, 20);
    POINT q{20, 30};
    // x = (20 - 10) * 30 / 10 = 30 and y = (30 - 10) * 20 / 20 = 20, with the viewport origin left
    // at 0.
    LPtoDP(ic, &q, 1);
    EXPECT_EQ(q.x, 30);
    EXPECT_EQ(q.y, 20);
    DeleteDC(ic);
}

TEST(GdiRaster, RegionsCombineAndAnswerPoints) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode, kind;
        POINT in, out;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
        {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
        {RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}},
        {RGN_DIFF, COMPLEXREGION, {2, 7}, {7, 7}},
    };
    for (const Case& c : cases) {
        // a covers 0 to 9 and b covers 5 to 14 in both axes. Only the AND gives a single
        // rectangle; each case's in and out points lie on opposite sides of the combined shape.
        EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind) << c.mode;
        EXPECT_TRUE(PtInRegion(r, c.in.x, c.in.y)) << c.mode;
        EXPECT_FALSE(PtInRegion(r, c.out.x, c.out.y)) << c.mode;
    }
    HRGN e = CreateEllipticRgn(0, 0, 20, 10);
    EXPECT_TRUE(PtInRegion(e, 10, 5));
    EXPECT_FALSE(PtInRegion(e, 0, 0));
    EXPECT_FALSE(PtInRegion(e, 20, 5));
    RECT box;
    // Even though the ellipse is one shape, its region is made of more than one rectangle, so it
    // is reported as complex; its box is still the bounding rectangle 0 to 20.
    EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 20);
    // Each region is deleted once and must succeed; the combine results above went into r, so
    // nothing else is left over.
    for (HRGN h : {a, b, r, e}) EXPECT_TRUE(DeleteObject(h));
}

TEST(GdiRaster, DibRoundTripsThroughABitmap) {
    // An 8-bit bottom-up DIB, 3 x 2, with a four-colour table.
    DibInfo info;
    info.header = {40, 3, 2, 1, 8, BI_RGB, 0, 0, 0, 4, 0};
    info.colors = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    // Rows of 3 one-byte pixels are padded to 4 bytes. Colour-table entries are blue, green, red
    // and a spare byte, so index 1 is red and index 3 is blue.
    const uint8_t bits[8] = {1, 2, 3, 0, /* bottom row */ 3, 3, 0, 0 /* top row */};
    Canvas c(3, 2);
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 3, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(GetPixel(c.dc, 0, 1), RGB(255, 0, 0));  // the first stored row is the bottom one
    EXPECT_EQ(GetPixel(c.dc, 2, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 2, 0), RGB(0, 0, 0));

    DibInfo out;
    // Only the bit count is set; GetDIBits fills in width and height, as checked below.
    out.header.biBitCount = 24;
    // Rows of 3 three-byte pixels, 9 bytes, are padded to 12, so two rows take 24 bytes.
    uint8_t got[2 * 12] = {};
    EXPECT_EQ(GetDIBits(c.dc, c.bm, 0, 2, got, &out, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out.header.biWidth, 3);
    EXPECT_EQ(out.header.biHeight, 2);
    const uint8_t want_bottom[9] = {0, 0, 255, 0, 255, 0, 255, 0, 0};  // blue, green, red bytes
    EXPECT_EQ(std::memcmp(got, want_bottom, 9), 0);

    // And back: the 24-bit DIB drawn stretched to twice the size.
    Canvas big(6, 4);
    // Each source pixel becomes a 2x2 block: pixels 0,3 and 1,2 both come from the red bottom-left
    // pixel, and 5,0 from the black top-right one.
    StretchDIBits(big.dc, 0, 0, 6, 4, 0, 0, 3, 2, got, &out, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(GetPixel(big.dc, 0, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(big.dc, 1, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(big.dc, 5, 0), RGB(0, 0, 0));
}

TEST(GdiRaster, BadDibHeadersAreRefused) {
    // The header gives width 3, height 2, 1 plane and 8 bits per pixel. The 8 extra bytes have
    // room for only two colour entries.
    uint8_t h[40 + 8] = {40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0};
    DibInfo info;
    size_t used = 0;
    EXPECT_FALSE(parse_dib_info(h, sizeof h, DIB_RGB_COLORS, &info, &used));  // 256 colours, 2 given
    // Byte 32 is the header's count of colours used: 2 entries need 40 + 2 * 4 = 48 bytes, all of
    // the buffer.
    h[32] = 2;  // two colours used
    EXPECT_TRUE(parse_dib_info(h, sizeof h, DIB_RGB_COLORS, &info, &used));
    EXPECT_EQ(used, 48u);
    h[14] = 7;  // no such bit count
    EXPECT_FALSE(parse_dib_info(h, sizeof h, DIB_RGB_COLORS, &info, &used));
    // 20 bytes is shorter than the 40-byte header.
    EXPECT_FALSE(parse_dib_info(h, 20, DIB_RGB_COLORS, &info, &used));
}

TEST(GdiRaster, StockObjectsSurviveDeletionAndObjectsAreFreed) {
    size_t before = gdi_object_count();
    HPEN p = CreatePen(PS_SOLID, 1, kBlack);
    EXPECT_EQ(gdi_object_count(), before + 1);
    EXPECT_TRUE(DeleteObject(p));
    EXPECT_FALSE(DeleteObject(p));
    // Deleting a stock object reports success but leaves it usable, as the type check shows, and
    // the count unchanged.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
    EXPECT_EQ(gdi_object_count(), before);
}

// Every raster operation, the common ones included, gives each bit the value
// its code lists for that bit's pattern, source and destination bits.
TEST(GdiRaster, RasterOperationsFollowTheirCodeBitForBit) {
    const COLORREF pat = RGB(0x0F, 0x33, 0x55), src = RGB(0x00, 0xFF, 0x5A), dst = RGB(0xF0, 0x3C, 0x66);
    Canvas from(1, 1);
    SetPixel(from.dc, 0, 0, src);
    HBRUSH brush = CreateSolidBrush(pat);
    for (int code : {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x5A, 0x66, 0x88, 0x96, 0xB8, 0xBB, 0xC0, 0xCC, 0xE2, 0xEE,
                     0xF0, 0xFB, 0xFF}) {
        Canvas to(1, 1);
        SetPixel(to.dc, 0, 0, dst);
        HGDIOBJ old = SelectObject(to.dc, brush);
        // Every code also carries 0x20 in its low word. The expected value depends only on the
        // code byte, so those bits must not change the result.
        BitBlt(to.dc, 0, 0, 1, 1, from.dc, 0, 0, (uint32_t(code) << 16) | 0x20u);
        SelectObject(to.dc, old);
        uint32_t want = 0;
        for (int bit = 0; bit < 24; ++bit) {
            // i is the same bit index as in the ternary test above: pattern bit times 4, plus
            // source bit times 2, plus destination bit.
            const int i = (((pat >> bit) & 1) << 2) | (((src >> bit) & 1) << 1) | ((dst >> bit) & 1);
            if (code & (1 << i)) want |= 1u << bit;
        }
        EXPECT_EQ(GetPixel(to.dc, 0, 0), want) << "code " << std::hex << code;
    }
    DeleteObject(brush);
}

// Regions built span by span in any order and by combining are the same
// sets of pixels, whatever bands they were built from.
TEST(GdiRaster, RegionsBuiltInAnyOrderAreEqual) {
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(0, 0, 10, 5), c = CreateRectRgn(0, 5, 10, 10);
    HRGN joined = CreateRectRgn(0, 0, 0, 0);
    // The lower band is given first, so the union must put bands together in either order.
    CombineRgn(joined, c, b, RGN_OR);
    EXPECT_TRUE(EqualRgn(joined, a));
    RECT box{};
    EXPECT_EQ(GetRgnBox(joined, &box), SIMPLEREGION);
    EXPECT_EQ(box.bottom, 10);
    // A hole in the middle, then filled again: simple once more.
    HRGN hole = CreateRectRgn(3, 3, 6, 6), holed = CreateRectRgn(0, 0, 0, 0), back = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(holed, a, hole, RGN_DIFF), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(holed, 4, 4));
    EXPECT_TRUE(PtInRegion(holed, 4, 6));
    EXPECT_EQ(CombineRgn(back, holed, hole, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(back, a));
    // XOR of two overlapping rectangles leaves both ends.
    HRGN x = CreateRectRgn(0, 0, 0, 0), shifted = CreateRectRgn(0, 3, 10, 13);
    EXPECT_EQ(CombineRgn(x, a, shifted, RGN_XOR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(x, 0, 0));
    EXPECT_FALSE(PtInRegion(x, 0, 5));
    EXPECT_TRUE(PtInRegion(x, 9, 12));
    EXPECT_EQ(GetRgnBox(x, &box), COMPLEXREGION);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 13);
    for (HRGN r : {a, b, c, joined, hole, holed, back, x, shifted}) DeleteObject(r);
}

// A thick diagonal drawn upwards and downwards covers the same pixels
// (spans are added to rows above and below those already held).
TEST(GdiRaster, ThickLinesCoverTheSamePixelsInEitherDirection) {
    Canvas down(20, 20), up(20, 20);
    HPEN p = CreatePen(PS_SOLID, 3, kBlack);
    for (Canvas* c : {&down, &up}) SelectObject(c->dc, p);
    MoveTo(down.dc, 2, 2);
    LineTo(down.dc, 17, 15);
    MoveTo(up.dc, 17, 15);
    LineTo(up.dc, 2, 2);
    // More than 30 pixels of ink shows the 3-pixel pen really widened the line before the two
    // directions are compared.
    EXPECT_GT(down.ink(0, 0, 20, 20), 30);
    EXPECT_EQ(down.ink(0, 0, 20, 20), up.ink(0, 0, 20, 20));
    for (Canvas* c : {&down, &up}) SelectObject(c->dc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
}

TEST(GdiRaster, PlainCopiesReadTheSourceAsThePixelByPixelWayDoes) {
    // Onto itself, one to the right: each pixel reads its left neighbour
    // after that one was written, so the first pixel runs along the row.
    Canvas c(6, 3);
    SetPixel(c.dc, 0, 0, kBlack);
    SetPixel(c.dc, 2, 0, kBlack);
    // The copy runs left to right in place: x 1 reads x 0 (black), x 2 reads the new x 1, and so
    // on, so columns 0 to 4 end up black.
    BitBlt(c.dc, 1, 0, 4, 1, c.dc, 0, 0, SRCCOPY);
    // Beyond the source's edge the copy is black; the clip keeps the rest.
    Canvas src(2, 2);
    SetPixel(src.dc, 0, 0, kBlack);
    IntersectClipRect(c.dc, 0, 1, 6, 3);
    // Row 0 is clipped out and keeps its pixels. In row 1, destination x 3 reads source x 2,
    // beyond the 2-pixel source, so it turns black. Row 2 reads source row 2, also beyond the
    // source, so it is black across.
    BitBlt(c.dc, 1, 0, 3, 3, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(c.dump(), rows({"#####.", "...#..", ".###.."}));
    // Colours come across as they are, without the surface's spare byte.
    Canvas a(1, 1), b(1, 1);
    SetPixel(a.dc, 0, 0, RGB(10, 20, 30));
    BitBlt(b.dc, 0, 0, 1, 1, a.dc, 0, 0, SRCCOPY);
    // px().at compares the stored value itself, so any extra bits in the surface's spare byte
    // would fail the check.
    EXPECT_EQ(b.px().at(0, 0), RGB(10, 20, 30));
}
