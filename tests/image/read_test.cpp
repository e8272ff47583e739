// Reading pictures into bitmaps: depth, size, crop, scaling and the
// monochrome renderings, on BMPs written by the tests.
#include <gtest/gtest.h>

#include "image_fixture.h"

namespace {

using namespace qxtest;

// Thresholds 0 to 63; the ordered-dither tests expect white where the entry at row and column mod
// 8 is under 32.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};
// Thresholds 1 to 32, read as a grid of 2 by 2 cells; the halftone test expects white where the
// level is at least the entry.
constexpr uint8_t kHalftone[8][8] = {
    {29, 21, 8, 3, 4, 12, 25, 30},  {20, 17, 14, 11, 13, 16, 19, 22}, {7, 15, 24, 28, 26, 18, 9, 5},
    {2, 10, 27, 32, 31, 23, 6, 1},  {4, 12, 25, 30, 29, 21, 8, 3},    {13, 16, 19, 22, 20, 17, 14, 11},
    {26, 18, 9, 5, 7, 15, 24, 28},  {31, 23, 6, 1, 2, 10, 27, 32},
};

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Packs 0xRRGGBB, the value make_bmp expects at 24 bits.
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

class ReadTest : public ImageTest {};

TEST_F(ReadTest, TrueColourStaysTrueColourOrBecomesThreeThreeTwo) {
    // At (3, 2) red is 3 * 28 = 84 and green 2 * 60 = 120.
    Bytes bmp = make_bmp(9, 5, 24, [](int x, int y) { return rgb(uint8_t(x * 28), uint8_t(y * 60), 200); });
    Read plain = read_bytes(bmp, READER_BMP);
    ASSERT_EQ(plain.result, 1);
    EXPECT_EQ(plain.rec.kind, IMAGE_BITMAP);
    EXPECT_EQ(plain.rec.bits, 24);
    EXPECT_EQ(plain.dib.bits, 24);
    EXPECT_EQ(plain.dib.header_size, 40u);
    EXPECT_EQ(plain.dib.rgb(3, 2), (Rgb{84, 120, 200}));
    // A 40-byte header, no palette, and 5 rows of 28 bytes: 180.
    EXPECT_EQ(plain.dib.block_size, 40u + 28 * 5);

    Read reduced = read_bytes(bmp, READER_BMP, RDI_REDUCE);
    ASSERT_EQ(reduced.result, 2);
    EXPECT_EQ(reduced.rec.kind, IMAGE_CONVERTED);
    EXPECT_EQ(reduced.rec.bits, 8);
    ASSERT_EQ(reduced.dib.colours.size(), 256u);
    // Bits 0 to 2 pick one of 8 red levels, bits 3 to 5 green, bits 6 and 7 one of 4 blue levels
    // 85 apart: index 135 = 7 | 2 << 6 is (255, 0, 170).
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_EQ(reduced.dib.colours[i], (Rgb{uint8_t((i & 7) * 255 / 7), uint8_t((i >> 3 & 7) * 255 / 7),
                                               uint8_t((i >> 6) * 85)}))
            << i;
}

TEST_F(ReadTest, ThreeThreeTwoDiffusesTheError) {
    // A colour on the palette's levels comes out exactly; one between them
    // averages out close to itself.
    Bytes exact = make_bmp(6, 3, 24, [](int, int) { return rgb(255, 0, 170); });
    Read a = read_bytes(exact, READER_BMP, RDI_REDUCE);
    ASSERT_EQ(a.result, 2);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(a.dib.index(x, y), 7u | 2u << 6);
    Bytes between = make_bmp(40, 40, 24, [](int, int) { return rgb(100, 150, 60); });
    // The 1600-pixel average must stay within 4 of the colour in each channel. The file is
    // bottom-up, so (0, 39) is the first pixel made, and red 100 lies nearest level 3, 3 * 255 / 7
    // = 109.
    Read b = read_bytes(between, READER_BMP, RDI_REDUCE);
    ASSERT_EQ(b.result, 2);
    double r = 0, g = 0, bl = 0;
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            Rgb c = b.dib.rgb(x, y);
            r += c.r;
            g += c.g;
            bl += c.b;
        }
    EXPECT_NEAR(r / 1600, 100, 4);
    EXPECT_NEAR(g / 1600, 150, 4);
    EXPECT_NEAR(bl / 1600, 60, 4);
    // The first pixel has no carried error: red 100 is level 3.
    EXPECT_EQ(b.dib.index(0, 39) & 7, 3u);
}

TEST_F(ReadTest, GreyScale) {
    Bytes bmp = make_bmp(5, 4, 24, [](int x, int y) { return rgb(uint8_t(50 * x), uint8_t(60 * y), 90); });
    Read r = read_bytes(bmp, READER_BMP, RDI_GREY);
    ASSERT_EQ(r.result, 2);
    EXPECT_EQ(r.rec.bits, 8);
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(r.dib.colours[i], (Rgb{uint8_t(i), uint8_t(i), uint8_t(i)}));
    // Each grey is (30 red + 59 green + 11 blue) / 100, truncated: at (1, 2), (1500 + 7080 + 990)
    // / 100 = 95.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(r.dib.index(x, y), (30u * 50 * x + 59u * 60 * y + 11u * 90) / 100);

    // A palette picture keeps its depth and indexes; its palette turns grey.
    std::vector<Rgb> pal = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {255, 255, 0}};
    Bytes four = make_bmp(6, 2, 4, [](int x, int) { return uint32_t(x % 4); }, pal);
    Read g = read_bytes(four, READER_BMP, RDI_GREY | RDI_REDUCE);
    ASSERT_EQ(g.result, 1);
    EXPECT_EQ(g.rec.bits, 4);
    for (unsigned i = 0; i < 4; ++i) {
        uint8_t v = uint8_t((30 * pal[i].r + 59 * pal[i].g + 11 * pal[i].b) / 100);
        EXPECT_EQ(g.dib.colours[i], (Rgb{v, v, v}));
    }
    // x = 5 keeps its value, 5 % 4 = 1.
    EXPECT_EQ(g.dib.index(5, 1), 1u);
}

TEST_F(ReadTest, AOneBitPictureStaysUndithered) {
    std::vector<Rgb> pal = {{200, 0, 0}, {0, 0, 200}};
    Bytes bmp = make_bmp(11, 3, 1, [](int x, int y) { return uint32_t((x + y) % 3 == 0); }, pal);
    // Whatever dither is asked for, a 1-bit picture comes back as it was: result 1, its own two
    // colours and its own bits.
    for (uint16_t flags : {uint16_t(0), uint16_t(RDI_DIFFUSE), uint16_t(RDI_ORDERED), uint16_t(RDI_HALFTONE)}) {
        Read r = read_bytes(bmp, READER_BMP, flags);
        ASSERT_EQ(r.result, 1) << flags;
        EXPECT_EQ(r.rec.bits, 1);
        EXPECT_EQ(r.dib.colours[0], pal[0]);
        EXPECT_EQ(r.dib.colours[1], pal[1]);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 11; ++x) EXPECT_EQ(r.dib.index(x, y), uint32_t((x + y) % 3 == 0));
    }
}

TEST_F(ReadTest, FittingKeepsTheAspectRatioInsideTheSize) {
    Bytes bmp = make_bmp(400, 200, 24, [](int x, int y) { return rgb(uint8_t(x), uint8_t(y), 0); });
    // 400 by 200 into 100 by 100 keeps 2:1, so 100 by 50, each output pixel covering 4 by 4 source
    // pixels.
    Read r = read_bytes(bmp, READER_BMP, RDI_ASPECT, 100, 100);
    ASSERT_EQ(r.result, 2);
    EXPECT_EQ(r.rec.width, 100);
    EXPECT_EQ(r.rec.height, 50);
    // Each output pixel shows the last source pixel, in file order, that
    // falls on it; this file stores its rows bottom-up.
    EXPECT_EQ(r.dib.rgb(0, 0), (Rgb{3, 0, 0}));
    // The top-left block ends at x = 3, and bottom-up storage reaches row 0 last. The bottom-right
    // block ends at x = 399, which is 143 in a byte, and reaches row 196 last.
    EXPECT_EQ(r.dib.rgb(99, 49), (Rgb{uint8_t(399), 196, 0}));
    // Taller than wide: the height decides.
    Read t = read_bytes(bmp, READER_BMP, RDI_ASPECT, 300, 30);
    EXPECT_EQ(t.rec.width, 60);
    EXPECT_EQ(t.rec.height, 30);
}

TEST_F(ReadTest, FittingToAnExactSizeRepeatsAndDropsRowsAndColumns) {
    Bytes bmp = make_bmp(2, 4, 24, [](int x, int y) { return rgb(uint8_t(10 * x), uint8_t(10 * y), 0); }, {}, true);
    // Top-down 2 by 4 into 4 by 2: each output row gets one of two source rows, and each source
    // column fills two output columns.
    Read r = read_bytes(bmp, READER_BMP, RDI_FIT, 4, 2);
    ASSERT_EQ(r.result, 2);
    ASSERT_EQ(r.rec.width, 4);
    ASSERT_EQ(r.rec.height, 2);
    // Rows 1 and 3 are the ones that reach an output row; columns double.
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(r.dib.rgb(x, 0), (Rgb{uint8_t(10 * (x / 2)), 10, 0}));
        EXPECT_EQ(r.dib.rgb(x, 1), (Rgb{uint8_t(10 * (x / 2)), 30, 0}));
    }
}

TEST_F(ReadTest, CroppingSkipsRowsAndColumnsByRowOrder) {
    struct Case {
        uint16_t flag;
        bool top_down;
        uint32_t x0, y0;  // top-left pixel of the picture kept
    } cases[] = {
        {RDI_CROP_CENTRE, false, 10, 5}, {RDI_CROP_CENTRE, true, 10, 5}, {RDI_CROP_TL, false, 0, 0},
        {RDI_CROP_TL, true, 0, 0},       {RDI_CROP_BR, false, 20, 10},   {RDI_CROP_BR, true, 20, 10},
    };
    for (const Case& c : cases) {
        // A centred crop of 30 by 20 to 10 by 10 starts at (30 - 10) / 2 = 10 and (20 - 10) / 2 =
        // 5, bottom-right at 20 and 10; storage order must not change which pixels are kept.
        Bytes bmp = make_bmp(30, 20, 24, [](int x, int y) { return rgb(uint8_t(x), uint8_t(y), 7); }, {}, c.top_down);
        Read r = read_bytes(bmp, READER_BMP, c.flag, 10, 10);
        ASSERT_EQ(r.result, 1) << c.flag;
        ASSERT_EQ(r.rec.width, 10);
        ASSERT_EQ(r.rec.height, 10);
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 10; ++x)
                ASSERT_EQ(r.dib.rgb(x, y), (Rgb{uint8_t(c.x0 + x), uint8_t(c.y0 + y), 7}))
                    << c.flag << " " << c.top_down << " at " << x << "," << y;
    }
    // A crop larger than the picture keeps it whole.
    Bytes small = make_bmp(4, 3, 24, [](int x, int y) { return rgb(uint8_t(x), uint8_t(y), 7); });
    Read w = read_bytes(small, READER_BMP, RDI_CROP_CENTRE, 10, 10);
    EXPECT_EQ(w.rec.width, 4);
    EXPECT_EQ(w.rec.height, 3);
    // Fitting wins over cropping.
    Read f = read_bytes(small, READER_BMP, RDI_FIT | RDI_CROP_CENTRE, 8, 6);
    EXPECT_EQ(f.rec.width, 8);
    EXPECT_EQ(f.rec.height, 6);
}

TEST_F(ReadTest, TargetResolutionScalesAndSetsThePrintedSize) {
    Bytes bmp = make_bmp(100, 50, 8, [](int x, int) { return uint32_t(x); });
    Read natural = read_bytes(bmp, READER_BMP);
    EXPECT_EQ(natural.rec.width, 100);
    EXPECT_EQ(natural.rec.printed_width, 1052);  // ceil(101 * 1000 / 96) - 1
    // ceil(51 * 1000 / 96) - 1 = 532 - 1 = 531.
    EXPECT_EQ(natural.rec.printed_height, 531);
    const uint16_t twice[2] = {192, 192};
    // 192 per inch against the display's 96 doubles the size.
    Read big = read_bytes(bmp, READER_BMP, 0, 0, 0, twice);
    EXPECT_EQ(big.rec.width, 200);
    EXPECT_EQ(big.rec.height, 100);
    EXPECT_EQ(big.result, 2);
    EXPECT_EQ(big.rec.printed_width, 1046);  // ceil(201 * 1000 / 192) - 1
    // RDI_SOURCE_SIZE keeps the pixels as stored, while the printed size still follows the
    // resolution asked for.
    Read same = read_bytes(bmp, READER_BMP, RDI_SOURCE_SIZE, 0, 0, twice);
    EXPECT_EQ(same.result, 1);
    EXPECT_EQ(same.rec.width, 100);
    EXPECT_EQ(same.rec.height, 50);
    EXPECT_EQ(same.rec.printed_width, 1046);
    // Not while a conversion is asked for.
    Read grey = read_bytes(bmp, READER_BMP, RDI_SOURCE_SIZE | RDI_ORDERED, 0, 0, twice);
    EXPECT_EQ(grey.rec.width, 200);
    const uint16_t half[2] = {48, 48};
    // At 48 per inch the picture would be 50 by 25; the test expects the source's own 100 by 50,
    // not a 400 by 400 fit.
    Read smaller = read_bytes(bmp, READER_BMP, RDI_NO_LARGER | RDI_FIT, 400, 400, half);
    EXPECT_EQ(smaller.rec.width, 100);
    EXPECT_EQ(smaller.rec.height, 50);
    // A zero resolution counts as the display's.
    const uint16_t zero[2] = {0, 0};
    EXPECT_EQ(read_bytes(bmp, READER_BMP, 0, 0, 0, zero).rec.width, 100);
}

TEST_F(ReadTest, SizesBeyondTheRecordsWordsAreRefused) {
    Bytes bmp = make_bmp(4, 4, 8, [](int, int) { return 0u; });
    const uint16_t fine[2] = {600, 600};
    EXPECT_EQ(read_bytes(bmp, READER_BMP, RDI_FIT, 60000, 10, fine).result, -1);
    EXPECT_EQ(read_bytes(bmp, READER_BMP, RDI_FIT, 60000, 10).result, -1);  // printed size over 65,535
    // At 6000 wide the printed width is ceil(6001 * 1000 / 96) - 1 = 62510, which fits a word.
    EXPECT_EQ(read_bytes(bmp, READER_BMP, RDI_FIT, 6000, 10).result, 2);
}

TEST_F(ReadTest, OrderedDitherOfGrey128IsWhereTheThresholdIsBelow32) {
    for (bool top_down : {false, true}) {
        // A flat grey of 128, written both bottom-up and top-down.
        Bytes bmp = make_bmp(16, 16, 24, [](int, int) { return rgb(128, 128, 128); }, {}, top_down);
        Read r = read_bytes(bmp, READER_BMP, RDI_ORDERED);
        ASSERT_EQ(r.result, 2);
        ASSERT_EQ(r.rec.bits, 1);
        EXPECT_EQ(r.dib.colours[0], kBlack);
        EXPECT_EQ(r.dib.colours[1], kWhite);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                uint32_t filled = top_down ? y : 15 - y;  // rows count in the order they are made
                EXPECT_EQ(r.dib.index(x, y), uint32_t(kBayer[filled % 8][x % 8] < 32)) << x << "," << y;
            }
    }
}

TEST_F(ReadTest, MonochromeAveragesWhatFallsOnOnePixel) {
    // Black and white columns, then rows, halved: every output pixel is 127.
    Bytes cols = make_bmp(32, 16, 8, [](int x, int) { return uint32_t(x % 2); }, {kBlack, kWhite}, true);
    Bytes rows = make_bmp(16, 32, 8, [](int, int y) { return uint32_t(y % 2); }, {kBlack, kWhite}, true);
    // Both files are top-down, so rows are made in display order; the pattern must be the same as
    // for grey 128.
    for (const Bytes* b : {&cols, &rows}) {
        Read r = read_bytes(*b, READER_BMP, RDI_ORDERED | RDI_FIT, 16, 16);
        ASSERT_EQ(r.result, 2);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                ASSERT_EQ(r.dib.index(x, y), uint32_t(kBayer[y % 8][x % 8] < 32)) << x << "," << y;
    }
}

TEST_F(ReadTest, ErrorDiffusionKeepsTheLevel) {
    for (uint8_t g : {uint8_t(0), uint8_t(255), uint8_t(64), uint8_t(200)}) {
        Bytes bmp = make_bmp(32, 32, 24, [g](int, int) { return rgb(g, g, g); });
        Read r = read_bytes(bmp, READER_BMP, RDI_DIFFUSE);
        ASSERT_EQ(r.result, 2);
        unsigned white = 0;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) white += r.dib.index(x, y);
        // The share of white among 1024 pixels must be within 0.03 of g / 255, so 0 gives all
        // black and 255 all white.
        EXPECT_NEAR(white / 1024.0, g / 255.0, 0.03) << int(g);
    }
}

TEST_F(ReadTest, HalftoneMakesTwoByTwoCellsFromHalfTheSamples) {
    Bytes bmp = make_bmp(15, 9, 24, [](int, int) { return rgb(128, 128, 128); }, {}, true);
    Read r = read_bytes(bmp, READER_BMP, RDI_HALFTONE);
    ASSERT_EQ(r.result, 2);
    ASSERT_EQ(r.rec.width, 15);
    ASSERT_EQ(r.rec.height, 9);
    // The grey scaled to 0 to 32 and rounded: (4096 + 64) / 255 = 16.
    unsigned level = (128 * 32 + 64) / 255;
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 15; ++x) {
            // Each source sample at (x / 2, y / 2) gives one 2 by 2 cell: its row and column mod 4
            // pick a 2 by 2 block of the table, and the pixel's place in the cell picks the entry.
            // The odd 15 by 9 size is kept.
            uint32_t sr = y / 2, sc = x / 2;
            uint8_t t = kHalftone[2 * (sr % 4) + y % 2][2 * (sc % 4) + x % 2];
            EXPECT_EQ(r.dib.index(x, y), uint32_t(level >= t)) << x << "," << y;
        }
}

TEST_F(ReadTest, ANegativeHeightIsATopDownPicture) {
    auto value = [](int x, int y) { return rgb(uint8_t(x * 20), uint8_t(y * 30), 5); };
    Read up = read_bytes(make_bmp(7, 5, 24, value), READER_BMP);
    Read down = read_bytes(make_bmp(7, 5, 24, value, {}, true), READER_BMP);
    ASSERT_EQ(down.result, 1);
    // The height is reported positive, and the DIB is stored bottom-up like any other.
    EXPECT_EQ(down.rec.height, 5);
    EXPECT_EQ(down.dib.height, 5);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x) {
            EXPECT_EQ(down.dib.rgb(x, y), (Rgb{uint8_t(x * 20), uint8_t(y * 30), 5}));
            // The bottom-up file of the same values must give the same picture.
            EXPECT_EQ(up.dib.rgb(x, y), down.dib.rgb(x, y));
        }
}

}  // namespace
