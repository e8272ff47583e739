// The built-in formats, compared pixel for pixel with the pictures their
// fixtures were made from.
#include <gtest/gtest.h>

#include "image_fixture.h"
#include "qxplat/gdi.h"

namespace {

using namespace qxtest;

class FormatTest : public ImageTest {
protected:
    // Compares a read with a netpbm picture. A result of 1 or 2 passes, then the DIB's width and
    // height and every pixel must match, walking from the top row down. These ASSERTs sit inside a
    // helper, so a failure leaves only this helper, and a caller looping over cases goes on to the
    // next one. The label names the case in every message.
    void expect_same(const Read& r, const Pixels& want, const std::string& what) {
        ASSERT_GE(r.result, 1) << what;
        ASSERT_EQ(r.dib.width, int32_t(want.width)) << what;
        ASSERT_EQ(r.dib.height, int32_t(want.height)) << what;
        for (uint32_t y = 0; y < want.height; ++y)
            for (uint32_t x = 0; x < want.width; ++x)
                ASSERT_EQ(r.dib.rgb(x, y), want.at(x, y)) << what << " at " << x << "," << y;
    }
};

// One row of the table below: a fixture file, the reader that must claim it, the netpbm picture it
// was made from, and the depth the image record must report.
struct Same {
    const char* file;
    uint16_t reader;
    const char* base;
    uint16_t bits;
    // Zero reads with default options; only the row that must keep its stored size sets a flag.
    uint16_t flags = 0;
};

TEST_F(FormatTest, EveryFixtureShowsItsBasePicture) {
    // Every fixture made from one base picture must give the same pixels whatever its encoding, so
    // a new encoding is covered by adding a row. The depth is what the record reports, which can
    // be wider than the file's: both 16-colour TGA files report 8. The last row passes
    // RDI_SOURCE_SIZE so the picture keeps its stored size, which fax.pbm has.
    const Same cases[] = {
        {"photo.bmp", READER_BMP, "photo.ppm", 24},       {"photo.tga", READER_TGA, "photo.ppm", 24},
        {"photo_rle.tga", READER_TGA, "photo.ppm", 24},   {"photo.tif", READER_TIF, "photo.ppm", 24},
        {"photo_lzw.tif", READER_TIF, "photo.ppm", 24},   {"photo_pb.tif", READER_TIF, "photo.ppm", 24},
        {"rps_all.tif", READER_TIF, "photo.ppm", 24},     {"photo_lzw_pred.tif", READER_TIF, "photo.ppm", 24},
        {"pal200_lzw_pred.tif", READER_TIF, "pal200.ppm", 8},
        {"pal16.bmp", READER_BMP, "pal16.ppm", 4},
        {"pal16_os2.bmp", READER_BMP, "pal16.ppm", 4},    {"pal16.pcx", READER_PCX, "pal16.ppm", 4},
        {"pal16_packed.pcx", READER_PCX, "pal16.ppm", 4}, {"pal16.gif", READER_GIF, "pal16.ppm", 4},
        {"pal16.tga", READER_TGA, "pal16.ppm", 8},        {"pal16_rle.tga", READER_TGA, "pal16.ppm", 8},
        {"pal200.bmp", READER_BMP, "pal200.ppm", 8},      {"pal200.pcx", READER_PCX, "pal200.ppm", 8},
        {"pal200.gif", READER_GIF, "pal200.ppm", 8},      {"pal200.tif", READER_TIF, "pal200.ppm", 8},
        {"pal200_lzw.tif", READER_TIF, "pal200.ppm", 8},  {"rows10_interlaced.gif", READER_GIF, "rows10.ppm", 4},
        {"mono.bmp", READER_BMP, "mono.pbm", 1},          {"mono.pcx", READER_PCX, "mono.pbm", 1},
        {"mono.img", READER_IMG, "mono.pbm", 1},          {"mono.gif", READER_GIF, "mono.pbm", 1},
        {"fax_none.tif", READER_TIF, "fax.pbm", 1},       {"fax_pb.tif", READER_TIF, "fax.pbm", 1},
        {"fax_lzw.tif", READER_TIF, "fax.pbm", 1},        {"fax_g3.tif", READER_TIF, "fax.pbm", 1},
        {"fax_g3_2d.tif", READER_TIF, "fax.pbm", 1},      {"fax_g4.tif", READER_TIF, "fax.pbm", 1},
        {"fax_g3_lsb.tif", READER_TIF, "fax.pbm", 1, RDI_SOURCE_SIZE},  // 204 x 196 per inch
    };
    // EXPECT_EQ does not stop the loop and expect_same leaves only its own call, so every row is
    // checked even after one fails.
    for (const Same& c : cases) {
        Read r = read_fixture(c.file, c.reader, c.flags);
        // Exactly 1 here, where expect_same would also take 2, so no fixture may come back scaled
        // or converted.
        EXPECT_EQ(r.result, 1) << c.file;
        EXPECT_EQ(r.rec.kind, IMAGE_BITMAP) << c.file;
        EXPECT_EQ(r.rec.bits, c.bits) << c.file;
        EXPECT_EQ(r.rec.reader, c.reader) << c.file;
        expect_same(r, load_pnm(c.base), c.file);
    }
}

TEST_F(FormatTest, FaxCodedPicturesScaleTheirRuns) {
    // The uncompressed fax fixture, fitted to 900 by 24, is the reference every coded version must
    // equal; 2 is the answer the tests get after a resize.
    Read plain = read_fixture("fax_none.tif", READER_TIF, RDI_FIT, 900, 24);
    ASSERT_EQ(plain.result, 2);
    // A decoder that writes whole runs must land them on the same output columns the uncompressed
    // reader reaches pixel by pixel.
    for (const char* f : {"fax_g3.tif", "fax_g3_2d.tif", "fax_g4.tif"}) {
        Read r = read_fixture(f, READER_TIF, RDI_FIT, 900, 24);
        ASSERT_EQ(r.result, 2) << f;
        // Runs map onto output columns as single pixels do.
        for (uint32_t y = 0; y < 24; ++y)
            for (uint32_t x = 0; x < 900; ++x) ASSERT_EQ(r.dib.rgb(x, y), plain.dib.rgb(x, y)) << f << " " << x << "," << y;
    }
    // Cropping cuts the runs.
    Read crop = read_fixture("fax_g4.tif", READER_TIF, RDI_CROP_CENTRE, 100, 10);
    // The same centred 100 by 10 window of the uncompressed file; a crop alone is expected to
    // answer 1, not the 2 of a resize.
    Read want = read_fixture("fax_none.tif", READER_TIF, RDI_CROP_CENTRE, 100, 10);
    ASSERT_EQ(crop.result, 1);
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 100; ++x) ASSERT_EQ(crop.dib.rgb(x, y), want.dib.rgb(x, y));
}

// A PCX header for the given version, bits and planes, and one byte per
// plane line of data.
Bytes make_pcx(uint8_t version, uint8_t bits, uint8_t planes, uint16_t w, uint16_t h, const Bytes& data) {
    // Fields not set below stay zero; the data follows the 128 header bytes at once, and a
    // trailing palette only when the caller appends one.
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = version;
    // Runs are in use: a byte of 0xC0 or more carries a count, as PcxRunsGoOnIntoTheNextRow shows
    // with 0xC8 for eight.
    b[2] = 1;
    b[3] = bits;
    // The last column and row are stored, so a 4-pixel row is written as 3.
    le16(b, 8, uint16_t(w - 1));
    le16(b, 10, uint16_t(h - 1));
    // The header's 16 colours follow a pattern that PcxVersionFiveWithoutMarkerReadsSixteenColours
    // recomputes and that none of the version 3 test's expected colours match.
    for (int i = 0; i < 16; ++i) {
        b[16 + 3 * i] = uint8_t(i * 10);
        b[17 + 3 * i] = uint8_t(i * 5 + 1);
        b[18 + 3 * i] = uint8_t(250 - i);
    }
    b[65] = planes;
    // Bytes per plane line, rounded up: 4 pixels of 2 bits give 1, 800 pixels of 8 bits give 800.
    le16(b, 66, uint16_t((w * bits + 7) / 8));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST_F(FormatTest, PcxVersionThreeTakesTheLastDefaultColours) {
    // Two bits, four pixels: 0, 1, 2, 3.
    Read r = read_bytes(make_pcx(3, 2, 1, 4, 1, {0x1B}), READER_PCX);
    ASSERT_EQ(r.result, 1);
    // Two-bit pixels are widened to a 4-bit DIB.
    EXPECT_EQ(r.rec.bits, 4);
    // None of these matches the pattern make_pcx wrote, so version 3 must not take its colours
    // from the header.
    EXPECT_EQ(r.dib.colours[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(r.dib.colours[1], (Rgb{255, 0, 255}));
    EXPECT_EQ(r.dib.colours[2], (Rgb{255, 255, 0}));
    EXPECT_EQ(r.dib.colours[3], (Rgb{255, 255, 255}));
    // 0x1B is 00 01 10 11, the pixels 0 to 3 from the high bits down.
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(r.dib.index(x, 0), x);
}

TEST_F(FormatTest, PcxVersionFiveWithoutMarkerReadsSixteenColours) {
    // The three bytes are below 0xC0, so they are literal pixels 1, 2 and 15; no palette follows,
    // so the header's 16 colours are expected.
    Read r = read_bytes(make_pcx(5, 8, 1, 3, 1, {1, 2, 15}), READER_PCX);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.rec.bits, 8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.dib.colours[i], (Rgb{uint8_t(i * 10), uint8_t(i * 5 + 1), uint8_t(250 - i)})) << i;
    // The last pixel uses the last of the sixteen.
    EXPECT_EQ(r.dib.index(2, 0), 15u);
}

TEST_F(FormatTest, PcxSixBitPaletteIsScaled) {
    // 800 literal zero bytes fill the one row; the byte 10 and 256 three-byte entries are then
    // appended after them.
    Bytes data(800, 0);
    Bytes b = make_pcx(5, 8, 1, 800, 1, data);
    b.push_back(10);
    // No component passes 63, and the test expects each scaled by 255/63: entry 21 has green 21 %
    // 64 = 21, which becomes 21 * 255 / 63 = 85, and red 63 becomes 255.
    for (int i = 0; i < 256; ++i) {
        b.push_back(63);
        b.push_back(uint8_t(i % 64));
        b.push_back(0);
    }
    Read r = read_bytes(b, READER_PCX);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.dib.colours[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(r.dib.colours[21], (Rgb{255, 85, 0}));
}

TEST_F(FormatTest, PcxRunsGoOnIntoTheNextRow) {
    // One run of 8 bytes of 5 fills both rows of 4 pixels.
    Read r = read_bytes(make_pcx(5, 8, 1, 4, 2, {0xC8, 5}), READER_PCX);
    ASSERT_EQ(r.result, 1);
    // With rows of 4 pixels the 8-byte run fills row 0 and carries on into row 1 instead of
    // stopping at the row's end.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(r.dib.index(x, y), 5u);
    // A run longer than what is left of the picture is not an error.
    EXPECT_EQ(read_bytes(make_pcx(5, 8, 1, 4, 2, {0xFF, 5}), READER_PCX).result, 1);
    // 0xC7 asks for 7 bytes where the picture needs 8 and no data follows, so it runs one byte
    // short and -3 is expected; 0xFF above asks for 63 and is cut to the 8 needed.
    EXPECT_EQ(read_bytes(make_pcx(5, 8, 1, 4, 2, {0xC7, 5}), READER_PCX).result, -3);
}

// Checks the fixture itself, so the pal16_os2.bmp row of the table really covers three-byte
// colours: a 12-byte header at offset 14, pixels at 14 + 12 + 16 * 3 = 74.
TEST_F(FormatTest, Os2BitmapsHaveThreeByteColours) {
    Bytes b = fixture("pal16_os2.bmp");
    EXPECT_EQ(get_le32(b, 14), 12u);
    EXPECT_EQ(get_le32(b, 10), 14u + 12 + 16 * 3);
}

TEST_F(FormatTest, TargaTypeNineTakesItsColourMap) {
    Bytes b = fixture("pal16_rle.tga");
    // Stops at once if the fixture is not of the type the test is about.
    ASSERT_EQ(b[2], 9);
    Read r = read_bytes(b, READER_TGA);
    ASSERT_EQ(r.result, 1);
    Pixels want = load_pnm("pal16.ppm");
    // One pixel is enough; the table above compares the whole picture.
    EXPECT_EQ(r.dib.rgb(4, 3), want.at(4, 3));
}

TEST_F(FormatTest, TargaColourMapsOfFifteenBitsAndRightToLeftRows) {
    // Type 1, two entries of 15 bits, 3 x 1 pixels stored right to left.
    Bytes b(18, 0);
    b[1] = 1;
    b[2] = 1;
    le16(b, 5, 2);
    b[7] = 15;
    le16(b, 12, 3);
    le16(b, 14, 1);
    b[16] = 8;
    b[17] = 0x30;  // top-down, right to left
    append16(b, 0x7C00);  // red
    append16(b, 0x001F);  // blue
    // Stored right to left, the first pixel lands at x = 2 and the last at x = 0: index 0, red, at
    // 2 and index 1, blue, at 0.
    b.insert(b.end(), {0, 0, 1});
    Read r = read_bytes(b, READER_TGA);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.dib.rgb(0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(r.dib.rgb(2, 0), (Rgb{255, 0, 0}));
    // The same bytes declared as type 3 must be refused.
    b[2] = 3;
    EXPECT_EQ(read_bytes(b, READER_TGA).result, -1);
}

TEST_F(FormatTest, GemImgWithPlanesAndRepeatedRows) {
    // Two planes, 8 pixels, 3 lines: a repeated row, then one of literal bytes.
    Bytes b = {0, 1, 0, 8, 0, 2, 0, 1, 0, 85, 0, 85, 0, 8, 0, 3};
    b.insert(b.end(), {0, 0, 255, 2, 0x81, 0x80, 1, 0xF0});  // plane 0 all set, plane 1 = 0xF0
    b.insert(b.end(), {0x01, 0x80, 1, 0x0F});                // plane 0 clear, plane 1 = 0x0F
    Read r = read_bytes(b, READER_IMG);
    ASSERT_EQ(r.result, 1);
    // Two planes give indexes 0 to 3, kept in a 4-bit DIB.
    EXPECT_EQ(r.rec.bits, 4);
    EXPECT_EQ(r.dib.colours[3], (Rgb{0, 0, 0}));  // the last entry is black
    EXPECT_EQ(r.dib.colours[1], (Rgb{255, 0, 0}));
    // Plane 0 gives bit 0 of the index and plane 1 gives bit 1: in the first two rows x < 4 has
    // both, 3, and x >= 4 only plane 0, 1. The repeat makes row 1 a copy of row 0.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(r.dib.index(x, y), x < 4 ? 3u : 1u);
    // Third row: plane 0 clear and plane 1 0x0F, so x < 4 is 0 and x >= 4 is 2.
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(r.dib.index(x, 2), x < 4 ? 0u : 2u);
}

TEST_F(FormatTest, GemImgRunsAreBoundedByTheRow) {
    // 8 pixels, one plane: a solid run of 127 bytes, a pattern run of 200
    // copies, literal bytes past the row.
    Bytes head = {0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0, 8, 0, 3};
    Bytes b = head;
    // Each row holds one byte. The solid run of 127 is cut to that byte and the next byte starts
    // row 1; the 200 copies of 0xAA 0x55 are cut to 0xAA; of the three literal bytes only 0x01
    // lands in row 2.
    b.insert(b.end(), {0xFF, 0, 200, 0xAA, 0x55, 0x80, 3, 1, 2, 3});
    Read r = read_bytes(b, READER_IMG);
    ASSERT_EQ(r.result, 1);
    for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(r.dib.index(x, 0), 1u);
        // 0xAA is 10101010, so even x is set.
        EXPECT_EQ(r.dib.index(x, 1), uint32_t(x % 2 == 0));
        // 0x01 sets only the lowest bit, pixel 7.
        EXPECT_EQ(r.dib.index(x, 2), x == 7 ? 1u : 0u);
    }
    Bytes nine = head;
    // Byte 5 is the low byte of the planes word, one in this header; nine planes must be refused.
    nine[5] = 9;
    EXPECT_EQ(read_bytes(nine, READER_IMG).result, -1);
}

TEST_F(FormatTest, AGifsLocalColourTableWins) {
    Read global = read_fixture("pal16.gif", READER_GIF);
    Read local = read_fixture("local.gif", READER_GIF);
    ASSERT_EQ(global.result, 1);
    ASSERT_EQ(local.result, 1);
    EXPECT_EQ(global.rec.bits, 4);
    EXPECT_EQ(local.rec.bits, 8);  // five bits from the local table
    // local.gif is expected to hold the same indexes as pal16.gif over its 19 by 9 pixels, with
    // colours from its own table: index i shows (255 - 8i, 16i mod 256, 100).
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 19; ++x) {
            uint32_t i = global.dib.index(x, y);
            EXPECT_EQ(local.dib.rgb(x, y), (Rgb{uint8_t(255 - i * 8), uint8_t(i * 16 % 256), 100}));
        }
}

// A TIFF of one strip, written field by field, little-endian.
struct Tag {
    // One directory entry as written: tag, field type, count, and a value held in the entry
    // itself.
    uint16_t tag, type;
    uint32_t count, value;
};
// Writes the header (byte order, 42, directory at offset 8), then the caller's entries, then one
// more entry pointing at the strip, then a zero next-directory offset, then the strip. The strip
// entry always comes last, whatever tags the caller gave.
Bytes make_tiff(const std::vector<Tag>& tags, const Bytes& strip) {
    Bytes b = {'I', 'I', 42, 0};
    append32(b, 8);
    append16(b, uint16_t(tags.size() + 1));
    // Header 8, count 2, 12 per entry and 4 for the next-directory offset: with five caller
    // entries the strip starts at 8 + 2 + 72 + 4 = 86.
    uint32_t data = 8 + 2 + 12 * uint32_t(tags.size() + 1) + 4;
    for (const Tag& t : tags) {
        append16(b, t.tag);
        append16(b, t.type);
        append32(b, t.count);
        append32(b, t.value);
    }
    append16(b, 273);
    append16(b, 4);
    append32(b, 1);
    append32(b, data);
    append32(b, 0);
    b.insert(b.end(), strip.begin(), strip.end());
    return b;
}

TEST_F(FormatTest, TiffModifiedHuffmanRowsStartOnBytes) {
    // 16 white; then 4 white, 8 black, 4 white.
    Bytes b = make_tiff({{256, 3, 1, 16}, {257, 3, 1, 2}, {258, 3, 1, 1}, {259, 3, 1, 2}, {262, 3, 1, 0}},
                        {0xA8, 0xB1, 0x6C});
    Read r = read_bytes(b, READER_TIF);
    ASSERT_EQ(r.result, 1);
    // Index 0 is white in this picture, so the black run of row 1 shows as index 1.
    EXPECT_EQ(r.dib.colours[0], (Rgb{255, 255, 255}));
    for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(r.dib.index(x, 0), 0u);
        // Row 1 is 4 white, 8 black, 4 white: x 4 to 11 are 1.
        EXPECT_EQ(r.dib.index(x, 1), uint32_t(x >= 4 && x < 12));
    }
    // A row whose runs overshoot the width is broken.
    Bytes bad = make_tiff({{256, 3, 1, 12}, {257, 3, 1, 2}, {258, 3, 1, 1}, {259, 3, 1, 2}}, {0xA8, 0xB1, 0x6C});
    // The same runs in rows declared 12 pixels wide overshoot each row and must fail with -1.
    EXPECT_EQ(read_bytes(bad, READER_TIF).result, -1);
}

TEST_F(FormatTest, TiffRefusals) {
    EXPECT_EQ(read_fixture("orient3.tif", READER_TIF).result, -1);
    EXPECT_EQ(read_fixture("jpeg7.tif", READER_TIF).result, -1);
    // Predictors: only horizontal differencing, and only of 8-bit samples.
    EXPECT_EQ(read_fixture("pred3.tif", READER_TIF).result, -1);
    EXPECT_EQ(read_fixture("fax_lzw_pred.tif", READER_TIF).result, -1);
    // A 2 by 1 picture of 8-bit samples that reads; each case below changes one thing in it.
    const std::vector<Tag> good = {{256, 3, 1, 2}, {257, 3, 1, 1}, {258, 3, 1, 8}, {262, 3, 1, 1}};
    EXPECT_EQ(read_bytes(make_tiff(good, {1, 2}), READER_TIF).result, 1);
    // Each case replaces the entry with the same tag, or adds it, and gives the answer expected.
    // Zero width, a height of 70000, 16-bit samples and tag 277 at 0 must be refused, while adding
    // 284 = 2 or 296 = 1 still reads.
    struct {
        Tag change;
        int16_t result;
    } cases[] = {
        {{256, 3, 1, 0}, -1},    {{257, 4, 1, 70000}, -1}, {{258, 3, 1, 16}, -1}, {{262, 3, 1, 5}, -1},
        {{259, 3, 1, 3}, -1},    {{277, 3, 1, 0}, -1},     {{262, 3, 1, 3}, -1},  {{284, 3, 1, 2}, 1},
        {{296, 3, 1, 1}, 1},
    };
    for (const auto& c : cases) {
        std::vector<Tag> tags = good;
        bool replaced = false;
        for (Tag& t : tags)
            if (t.tag == c.change.tag) t = c.change, replaced = true;
        if (!replaced) tags.push_back(c.change);
        // The caller's entries are kept in tag order; the strip entry make_tiff adds still follows
        // them, even after tags above 273.
        std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
        EXPECT_EQ(read_bytes(make_tiff(tags, {1, 2}), READER_TIF).result, c.result) << c.change.tag;
    }
    // RGB of planes apart.
    std::vector<Tag> planar = {{256, 3, 1, 2}, {257, 3, 1, 1}, {258, 3, 1, 8}, {262, 3, 1, 2}, {277, 3, 1, 3},
                               {284, 3, 1, 2}};
    // Three samples laid out as separate planes (284 = 2) must be refused.
    EXPECT_EQ(read_bytes(make_tiff(planar, Bytes(6, 0)), READER_TIF).result, -1);
    // Without that last entry the same 6 bytes read.
    planar.pop_back();
    EXPECT_EQ(read_bytes(make_tiff(planar, Bytes(6, 0)), READER_TIF).result, 1);
}

TEST_F(FormatTest, TiffPrintedSizeSetsTheNaturalSize) {
    Read r = read_fixture("big600_300dpi.tif", READER_TIF);
    // The test expects 2, the picture scaled from its 300 per inch to the display's 96.
    ASSERT_EQ(r.result, 2);
    // 600 * 96 / 300 = 192 and 300 * 96 / 300 = 96.
    EXPECT_EQ(r.rec.width, 192);
    EXPECT_EQ(r.rec.height, 96);
    EXPECT_EQ(r.rec.printed_width, 2010);  // ceil(193 * 1000 / 96) - 1
    const uint16_t at300[2] = {300, 300};
    // Asking for 300 per inch gives the stored 600 by 300, unscaled, result 1.
    Read full = read_fixture("big600_300dpi.tif", READER_TIF, 0, 0, 0, at300);
    EXPECT_EQ(full.result, 1);
    EXPECT_EQ(full.rec.width, 600);
    EXPECT_EQ(full.rec.height, 300);
    // The same picture in centimetres: 300 per inch is 118.11 per cm.
    Bytes b = make_tiff({{256, 3, 1, 600}, {257, 3, 1, 1}, {258, 3, 1, 8}, {262, 3, 1, 1}, {282, 5, 1, 0},
                         {283, 5, 1, 0}, {296, 3, 1, 3}},
                        Bytes(600, 9));
    // The rational goes after the strip, and both resolution entries point at it.
    uint32_t rational = uint32_t(b.size());
    append32(b, 11811);
    append32(b, 100);
    // Entry k's value field sits at 10 + 12k + 8; after sorting, entries 4 and 5 are tags 282 and
    // 283.
    le32(b, 10 + 12 * 4 + 8, rational);
    le32(b, 10 + 12 * 5 + 8, rational);
    Read cm = read_bytes(b, READER_TIF);
    ASSERT_GE(cm.result, 1);
    // 11811 / 100 per centimetre is the same 300 per inch, so the width must again be 192.
    EXPECT_EQ(cm.rec.width, 192);
}

// A metafile that draws one rectangle, as bytes.
Bytes metafile_bytes() {
    // The first GetMetaFileBits call, with no buffer, gives the size used for the vector; the
    // second fills it. The handle is deleted once copied.
    qxplat::HDC dc = qxplat::CreateMetaFile(nullptr);
    qxplat::Rectangle(dc, 10, 10, 200, 100);
    qxplat::HMETAFILE mf = qxplat::CloseMetaFile(dc);
    Bytes b(qxplat::GetMetaFileBits(mf, 0, nullptr));
    qxplat::GetMetaFileBits(mf, uint32_t(b.size()), b.data());
    qxplat::DeleteMetaFile(mf);
    return b;
}

// Puts a 22-byte header, 4 + 12 + 4 + 2, before the metafile; its last word is the XOR of the ten
// words before it.
Bytes placeable(const Bytes& meta) {
    Bytes b;
    append32(b, 0x9AC6CDD7u);
    for (uint16_t w : {0, 0, 0, 300, 200, 1440}) append16(b, w);
    append32(b, 0);
    uint16_t x = 0;
    // XOR of each little-endian word so far: 20 bytes, ten words.
    for (size_t i = 0; i < b.size(); i += 2) x ^= uint16_t(b[i] | b[i + 1] << 8);
    append16(b, x);
    b.insert(b.end(), meta.begin(), meta.end());
    return b;
}

// Gives back the metafile an image record holds, as bytes. Unlike metafile_bytes it leaves the
// handle alone; the image is released by TearDown's FREEIMAGE.
Bytes metafile_of(const IMAGERECORD& rec) {
    auto mf = qxplat::handle_from_id<qxplat::HMETAFILE>(rec.data);
    Bytes b(qxplat::GetMetaFileBits(mf, 0, nullptr));
    qxplat::GetMetaFileBits(mf, uint32_t(b.size()), b.data());
    return b;
}

TEST_F(FormatTest, MetafilesWithAndWithoutPlaceableHeader) {
    Bytes meta = metafile_bytes();
    for (const Bytes& file : {meta, placeable(meta)}) {
        Read r = read_bytes(file, READER_WMF);
        // A metafile answers 0 and is not turned into pixels; the record is expected to report 1
        // by 1 at 1 bit with no printed size.
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.rec.kind, IMAGE_METAFILE);
        EXPECT_EQ(r.rec.bits, 1);
        EXPECT_EQ(r.rec.width, 1);
        EXPECT_EQ(r.rec.height, 1);
        EXPECT_EQ(r.rec.printed_width, 0);
        // The bytes kept equal the plain metafile, so the placeable header is not stored with it.
        EXPECT_EQ(metafile_of(r.rec), meta);
    }
    Bytes broken = meta;
    // A changed byte in the metafile's header must be refused.
    broken[2] = 7;
    EXPECT_EQ(read_bytes(broken, READER_WMF).result, -1);
}

// An EPS file with the given previews after some PostScript.
Bytes make_eps(const Bytes& wmf, const Bytes& tiff) {
    std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n";
    // A 30-byte header, then the PostScript, then each preview given. Offsets 4 and 8 hold the
    // PostScript's start and length, 12 and 16 the metafile's, 20 and 24 the TIFF's; an absent
    // preview leaves its pair zero.
    Bytes b(30, 0);
    le32(b, 0, 0xC6D3D0C5u);
    le32(b, 4, 30);
    le32(b, 8, uint32_t(ps.size()));
    for (char c : ps) b.push_back(uint8_t(c));
    if (!wmf.empty()) {
        le32(b, 12, uint32_t(b.size()));
        le32(b, 16, uint32_t(wmf.size()));
        b.insert(b.end(), wmf.begin(), wmf.end());
    }
    if (!tiff.empty()) {
        le32(b, 20, uint32_t(b.size()));
        le32(b, 24, uint32_t(tiff.size()));
        b.insert(b.end(), tiff.begin(), tiff.end());
    }
    le16(b, 28, 0xFFFF);
    return b;
}

TEST_F(FormatTest, EpsPreviews) {
    // Only a TIFF preview: it must match photo.ppm pixel for pixel, yet the record names the EPS
    // reader.
    Read tiff = read_bytes(make_eps({}, fixture("photo_lzw.tif")), READER_EPS);
    ASSERT_EQ(tiff.result, 1);
    EXPECT_EQ(tiff.rec.reader, READER_EPS);
    expect_same(tiff, load_pnm("photo.ppm"), "eps tiff");
    Read g4 = read_bytes(make_eps({}, fixture("fax_g4.tif")), READER_EPS);
    expect_same(g4, load_pnm("fax.pbm"), "eps g4");

    Bytes meta = metafile_bytes();
    // With both previews the metafile is taken: result 0 and the plain metafile's bytes.
    Read wmf = read_bytes(make_eps(placeable(meta), fixture("photo.tif")), READER_EPS);
    ASSERT_EQ(wmf.result, 0);
    EXPECT_EQ(wmf.rec.reader, READER_EPS);
    EXPECT_EQ(metafile_of(wmf.rec), meta);

    // A file with no preview at all is refused.
    EXPECT_EQ(read_bytes(make_eps({}, {}), READER_EPS).result, -1);
    Bytes not_eps = make_eps({}, fixture("photo.tif"));
    // A changed first byte spoils the header's first four-byte value.
    not_eps[0] = '%';
    EXPECT_EQ(read_bytes(not_eps, READER_EPS).result, -1);
    // The preview's offsets stay inside its section.
    Bytes cut = make_eps({}, fixture("photo.tif"));
    // Offsets inside the TIFF that reach past byte 200 now fall outside its section.
    le32(cut, 24, 200);
    EXPECT_LT(read_bytes(cut, READER_EPS).result, 0);
}

}  // namespace
