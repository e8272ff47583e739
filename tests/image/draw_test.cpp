// Drawing images into memory device contexts.
#include <gtest/gtest.h>

#include "image_fixture.h"
#include "qxplat/gdi.h"

namespace {

using namespace qxtest;
using namespace qxplat;

// Thresholds for the ordered-dither check: the pixel at canvas (x, y) must be white exactly when
// the expected level is greater than kBayer[y % 8][x % 8].
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};
// Thresholds for the halftone check. A pixel must be white when the level is at least its entry.
constexpr uint8_t kHalftone[8][8] = {
    {29, 21, 8, 3, 4, 12, 25, 30},  {20, 17, 14, 11, 13, 16, 19, 22}, {7, 15, 24, 28, 26, 18, 9, 5},
    {2, 10, 27, 32, 31, 23, 6, 1},  {4, 12, 25, 30, 29, 21, 8, 3},    {13, 16, 19, 22, 20, 17, 14, 11},
    {26, 18, 9, 5, 7, 15, 24, 28},  {31, 23, 6, 1, 2, 10, 27, 32},
};

constexpr COLORREF kGrey = RGB(128, 128, 128), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// A memory device context over a colour bitmap, filled with one colour.
struct Canvas {
    HDC dc;
    HBITMAP bm;
    HGDIOBJ old;
    // Selects a new 32-bit bitmap into a fresh memory DC and fills it, so any pixel a drawing
    // leaves alone keeps the fill colour for the checks to compare against.
    Canvas(int w, int h, COLORREF fill) {
        dc = CreateCompatibleDC(0);
        bm = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bm);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    // Puts the DC's original object back before deleting the bitmap, because a bitmap must not be
    // deleted while it is still selected into a DC.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // The top byte of GetPixel's result is masked off, so the value compares equal to plain RGB()
    // colours.
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
};

// Turns the 0xRRGGBB values the picture makers take into COLORREF order; for example, 0x102030
// becomes RGB(0x10, 0x20, 0x30).
COLORREF colour(uint32_t rgb) { return RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }
// Red carries x and green carries y, both modulo 256, with blue fixed at 9, so each pixel shows
// where it came from; ramp(2, 5) is 0x020509.
uint32_t ramp(int x, int y) { return uint32_t((x & 255) << 16 | (y & 255) << 8 | 9); }

class DrawTest : public ImageTest {};

TEST_F(DrawTest, ABitmapTooLargeForItsRectangleIsCutNotSqueezed) {
    Read r = read_bytes(make_bmp(200, 100, 24, ramp), READER_BMP);
    ASSERT_EQ(r.result, 1);
    Canvas c(120, 120, kGrey);
    RECT rect{0, 0, 99, 99};
    // Rectangles are inclusive: {0, 0, 99, 99} covers 100 x 100 pixels. Without stretching, only
    // the picture's top-left 100 x 100 appears, at its own scale.
    EXPECT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, 0, nullptr), 1);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 3) ASSERT_EQ(c.at(x, y), colour(ramp(x, y))) << x << "," << y;
    EXPECT_EQ(c.at(100, 50), kGrey);  // nothing outside the rectangle

    Canvas s(120, 120, kGrey);
    // With DRI_STRETCH, the picture's 200 columns are fitted into 100, so canvas column x shows
    // source column 2x while the rows stay one to one.
    EXPECT_EQ(DRAWIMAGE(s.dc, r.handle, &rect, nullptr, DRI_STRETCH, nullptr), 1);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 3) ASSERT_EQ(s.at(x, y), colour(ramp(2 * x, y))) << x << "," << y;
}

// The 40 x 30 picture fills (10..49, 10..39) of the 60 x 50 rectangle. The strip to its right over
// the full height and the band below it are filled white. Pixels outside the rectangle stay grey.
// With DRI_TRANSPARENT, the leftover area keeps the background instead.
TEST_F(DrawTest, WhatThePictureLeavesIsFilledWhiteUnlessTransparent) {
    Read r = read_bytes(make_bmp(40, 30, 24, [](int, int) { return 0x102030u; }), READER_BMP);
    RECT rect{10, 10, 69, 59};
    Canvas c(80, 80, kGrey);
    ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, 0, nullptr), 1);
    EXPECT_EQ(c.at(10, 10), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(c.at(49, 39), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(c.at(50, 20), kWhite);  // right strip, whole height
    EXPECT_EQ(c.at(69, 59), kWhite);
    EXPECT_EQ(c.at(20, 40), kWhite);  // below the picture
    EXPECT_EQ(c.at(9, 9), kGrey);
    EXPECT_EQ(c.at(70, 60), kGrey);
    Canvas t(80, 80, kGrey);
    ASSERT_EQ(DRAWIMAGE(t.dc, r.handle, &rect, nullptr, DRI_TRANSPARENT, nullptr), 1);
    EXPECT_EQ(t.at(50, 20), kGrey);
    EXPECT_EQ(t.at(20, 40), kGrey);
}

TEST_F(DrawTest, ATransparentIconLeavesTheBackgroundWhereItIsWhite) {
    // Palette index 0 is white. Pixels the lambda leaves at 0 must therefore show the grey
    // background under DRI_TRANSPARENT.
    std::vector<Rgb> pal = {{255, 255, 255}, {200, 0, 0}, {0, 0, 150}};
    Bytes icon = make_bmp(16, 16, 4, [](int x, int y) { return uint32_t(x >= 4 && x < 12 && y >= 4 && y < 12 ? 1 + (x + y) % 2 : 0); },
                          pal);
    Read r = read_bytes(icon, READER_BMP);
    ASSERT_EQ(r.result, 1);
    Canvas c(16, 16, kGrey);
    RECT rect{0, 0, 15, 15};
    ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, DRI_TRANSPARENT, nullptr), 1);
    EXPECT_EQ(c.at(0, 0), kGrey);
    EXPECT_EQ(c.at(15, 3), kGrey);
    EXPECT_EQ(c.at(4, 4), RGB(200, 0, 0));
    EXPECT_EQ(c.at(5, 4), RGB(0, 0, 150));
    // A 24-bit picture: its pure white pixels leave the background too.
    Bytes deep = make_bmp(16, 16, 24, [](int x, int) { return x < 8 ? 0xFFFFFFu : 0x00C800u; });
    Read d = read_bytes(deep, READER_BMP);
    Canvas e(16, 16, kGrey);
    ASSERT_EQ(DRAWIMAGE(e.dc, d.handle, &rect, nullptr, DRI_TRANSPARENT, nullptr), 1);
    EXPECT_EQ(e.at(3, 3), kGrey);
    EXPECT_EQ(e.at(12, 3), RGB(0, 200, 0));
}

// Each row is 400 x 3 = 1,200 bytes. Checking all 200 rows of one column catches any row lost
// where one band meets the next.
TEST_F(DrawTest, BandsCoverTheWholePicture) {
    // 1,200-byte rows: 53 rows a band.
    Read r = read_bytes(make_bmp(400, 200, 24, ramp), READER_BMP);
    Canvas c(400, 600, kGrey);
    RECT rect{0, 0, 399, 199};
    ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, 0, nullptr), 1);
    for (int y = 0; y < 200; ++y) ASSERT_EQ(c.at(397, y), colour(ramp(397, y))) << y;
    RECT tall{0, 0, 399, 599};
    ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &tall, nullptr, DRI_STRETCH, nullptr), 1);
    // The 600-row rectangle over 200 source rows gives each source row three device rows, so
    // device row y shows source row y / 3.
    for (int y = 0; y < 600; ++y) ASSERT_EQ(c.at(5, y), colour(ramp(5, y / 3))) << y;
}

TEST_F(DrawTest, TheClipRectangleLimitsDrawing) {
    Read r = read_bytes(make_bmp(50, 50, 24, [](int, int) { return 0xFF0000u; }), READER_BMP);
    Canvas c(60, 60, kGrey);
    RECT rect{0, 0, 49, 49}, clip{10, 10, 19, 19};
    ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, 0, &clip), 1);
    EXPECT_EQ(c.at(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(c.at(19, 19), RGB(255, 0, 0));
    EXPECT_EQ(c.at(20, 20), kGrey);
    EXPECT_EQ(c.at(9, 15), kGrey);
    // The clip is gone afterwards.
    EXPECT_EQ(SetPixel(c.dc, 40, 40, kBlack) & 0xFFFFFF, kBlack);
    // An image handle that no read produced gives -1.
    EXPECT_EQ(DRAWIMAGE(c.dc, 60000, &rect, nullptr, 0, nullptr), -1);
}

TEST_F(DrawTest, OrderedDitherFollowsTheToneCurve) {
    Read r = read_bytes(make_bmp(32, 16, 24, [](int, int) { return 0x808080u; }), READER_BMP);
    Canvas c(40, 20, kGrey);
    RECT rect{3, 2, 34, 17};
    ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, DRI_ORDERED | DRI_DIFFUSE, nullptr), 1);
    // Worked for grey 128: t = 255 - 127 * 127 / 255 = 255 - 63 = 192, and level = (192 * 64 + 64)
    // / 255 = 48. So a pixel is white where its tile entry is below 48. The tile is indexed by
    // canvas coordinates, not by coordinates inside the rectangle. With both flags given, the
    // ordered pattern is what must appear.
    unsigned t = 255 - (127 * 127) / 255, level = (t * 64 + 64) / 255;
    for (int y = 2; y < 18; ++y)
        for (int x = 3; x < 35; ++x)
            ASSERT_EQ(c.at(x, y), level > kBayer[y % 8][x % 8] ? kWhite : kBlack) << x << "," << y;
}

TEST_F(DrawTest, HalftoneSamplesAtHalfTheDeviceResolution) {
    // Black and white columns: 150 samples of two columns each are all mid-grey.
    Read r = read_bytes(make_bmp(300, 8, 8, [](int x, int) { return uint32_t(x % 2); }, {{0, 0, 0}, {255, 255, 255}}),
                        READER_BMP);
    Canvas c(300, 8, kGrey);
    RECT rect{0, 0, 299, 7};
    ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, DRI_HALFTONE | DRI_ORDERED, nullptr), 1);
    // The black and white columns average to mid-grey, taken as 127 here with no tone curve: (127
    // * 32 + 64) / 255 = 16.
    unsigned level = (127 * 32 + 64) / 255;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 300; ++x) {
            // This index reduces to y % 8 and x % 8: each 2 x 2 block of device pixels picks a
            // cell, and the offset inside the pair picks one of its four entries.
            uint8_t t = kHalftone[2 * ((y / 2) % 4) + y % 2][2 * ((x / 2) % 4) + x % 2];
            ASSERT_EQ(c.at(x, y), level >= t ? kWhite : kBlack) << x << "," << y;
        }
}

TEST_F(DrawTest, ErrorDiffusionKeepsTheGreyLevelOnTheCurve) {
    Read r = read_bytes(make_bmp(64, 64, 8, [](int, int) { return 0u; }, {{64, 64, 64}}), READER_BMP);
    Canvas c(64, 64, kGrey);
    RECT rect{0, 0, 63, 63};
    ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, DRI_DIFFUSE, nullptr), 1);
    int white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            COLORREF p = c.at(x, y);
            ASSERT_TRUE(p == kWhite || p == kBlack);
            white += p == kWhite;
        }
    // Grey 64 on the tone curve: 255 - 191 * 191 / 255 is about 111.9, so roughly 44% of the 4,096
    // pixels (about 1,800) should come out white.
    double t = 255 - (191.0 * 191) / 255;
    EXPECT_NEAR(white / 4096.0, t / 255, 0.03);
}

TEST_F(DrawTest, AOneBitBitmapAtItsSizeIsCopied) {
    // The palette is tried in both orders, so the copy must follow the palette's colours and not
    // the raw index; with white first, index 1 is black.
    for (bool white_first : {false, true}) {
        std::vector<Rgb> pal = white_first ? std::vector<Rgb>{{255, 255, 255}, {0, 0, 0}}
                                           : std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}};
        Read r = read_bytes(make_bmp(20, 10, 1, [](int x, int y) { return uint32_t((x + y) % 3 == 0); }, pal),
                            READER_BMP);
        Canvas c(20, 10, kGrey);
        RECT rect{0, 0, 19, 9};
        ASSERT_EQ(DRAWIMAGE(c.dc, r.handle, &rect, nullptr, DRI_ORDERED, nullptr), 1);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                // The bool from (x + y) % 3 == 0 selects palette entry 0 or 1, the same value the
                // lambda wrote.
                Rgb want = pal[(x + y) % 3 == 0];
                ASSERT_EQ(c.at(x, y), RGB(want.r, want.g, want.b)) << white_first << " " << x << "," << y;
            }
    }
}

// A metafile of a black 100 x 50 box in its own window.
uint16_t box_metafile(std::vector<uint16_t>& handles) {
    HDC m = CreateMetaFile(nullptr);
    SetWindowOrg(m, 0, 0);
    // The window extent gives the metafile its own 2:1 shape.
    SetWindowExt(m, 100, 50);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    SelectObject(m, black);
    Rectangle(m, 0, 0, 100, 50);
    HMETAFILE mf = CloseMetaFile(m);
    uint16_t h = 0;
    EXPECT_EQ(MAKEIMAGE(&h, handle_id(mf), 96, 96, 0), 0);
    // The handle is also pushed onto the caller's list, along with the handles of the other
    // pictures.
    handles.push_back(h);
    return h;
}

TEST_F(DrawTest, AMetafileKeepsItsProportionsUnlessStretched) {
    uint16_t h = box_metafile(handles_);
    RECT rect{0, 0, 399, 99};
    Canvas c(400, 100, kGrey);
    // Keeping the 2:1 proportions in a 400 x 100 rectangle gives a 200 x 100 box at the left, so
    // (190, 90) is black and (350, 50) is the white fill.
    ASSERT_EQ(DRAWIMAGE(c.dc, h, &rect, nullptr, 0, nullptr), 1);
    EXPECT_EQ(c.at(50, 50), kBlack);
    EXPECT_EQ(c.at(190, 90), kBlack);
    EXPECT_EQ(c.at(350, 50), kWhite);
    Canvas s(400, 100, kGrey);
    ASSERT_EQ(DRAWIMAGE(s.dc, h, &rect, nullptr, DRI_STRETCH, nullptr), 1);
    EXPECT_EQ(s.at(50, 50), kBlack);
    EXPECT_EQ(s.at(350, 50), kBlack);
    // After drawing, the DC's mapping mode is expected to be back at MM_TEXT.
    EXPECT_EQ(GetMapMode(s.dc), MM_TEXT);
}

}  // namespace

namespace {

class PrintDrawTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        // The last argument of 1 replaces any existing value of QX_WINDIR with the test's own
        // directory.
        setenv("QX_WINDIR", dir().c_str(), 1);
    }
};

TEST_F(PrintDrawTest, APictureReadAtTheDisplayKeepsItsPrintedSizeOnThePrinter) {
    Read r = read_bytes(make_bmp(96, 48, 24, [](int x, int) { return x < 48 ? 0xFF0000u : 0x0000FFu; }), READER_BMP);
    // Rows are 96 pixels wide: red for 0..47 and blue after. Height 48 gives 510 thousandths and
    // 153 device rows at 300 per inch.
    ASSERT_EQ(r.rec.printed_width, 1010);
    HDC dc = CreateDC(kPdfDriver, kPdfDevice, "FILE:", nullptr);
    ASSERT_NE(dc, nullptr);
    const char* name = "Picture";
    // 7 is the length of "Picture". Each escape returns 1 on success.
    ASSERT_EQ(Escape(dc, STARTDOC, 7, name, nullptr), 1);
    RECT rect{0, 0, 1999, 1999};
    ASSERT_EQ(DRAWIMAGE(dc, r.handle, &rect, nullptr, 0, nullptr), 1);
    // 1,010 thousandths of an inch at 300 per inch: 303 device pixels.
    EXPECT_EQ(GetPixel(dc, 100, 50) & 0xFFFFFF, RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 200, 50) & 0xFFFFFF, RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 302, 150) & 0xFFFFFF, RGB(0, 0, 255));
    // Column 303 lies past the picture's 303 device columns but inside the rectangle, so it shows
    // the white fill.
    EXPECT_EQ(GetPixel(dc, 303, 150) & 0xFFFFFF, RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 100, 152) & 0xFFFFFF, RGB(255, 0, 0));  // 510 thousandths: 153 rows
    EXPECT_EQ(GetPixel(dc, 100, 153) & 0xFFFFFF, RGB(255, 255, 255));
    // The pixels are read before NEWFRAME ends the page.
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
    DeleteDC(dc);
}

}  // namespace
