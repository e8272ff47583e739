// Damaged pictures: cut short, mangled, or with headers that claim what the
// data cannot hold. Each gives its result and nothing else.
#include <gtest/gtest.h>

#include <random>

#include "image_fixture.h"

namespace {

using namespace qxtest;

struct Fixture {
    const char* file;
    uint16_t reader;
    int16_t half;  // the result when only the first half is left; 0: -1 or -3
};

const Fixture kFixtures[] = {
    {"photo.bmp", READER_BMP, -3},      {"pal16_os2.bmp", READER_BMP, -3}, {"pal200.bmp", READER_BMP, -3},
    {"mono.bmp", READER_BMP, -3},       {"pal16.pcx", READER_PCX, -3},     {"pal16_packed.pcx", READER_PCX, 0},
    {"pal200.pcx", READER_PCX, 1},  // its rows end before the half; the palette at the end is lost     {"mono.pcx", READER_PCX, 0},      {"photo.tga", READER_TGA, -3},
    {"photo_rle.tga", READER_TGA, -3},  {"pal16_rle.tga", READER_TGA, -3}, {"pal16.gif", READER_GIF, 0},
    {"pal200.gif", READER_GIF, 0},     {"rows10_interlaced.gif", READER_GIF, 0},
    {"local.gif", READER_GIF, 0},      {"mono.img", READER_IMG, -3},      {"photo.tif", READER_TIF, 0},
    {"photo_lzw.tif", READER_TIF, 0},   {"photo_pb.tif", READER_TIF, 0},   {"pal200_lzw.tif", READER_TIF, 0},
    {"fax_g3.tif", READER_TIF, 0},      {"fax_g3_2d.tif", READER_TIF, 0},  {"fax_g4.tif", READER_TIF, 0},
    {"fax_g3_lsb.tif", READER_TIF, 0},  {"fax_lzw.tif", READER_TIF, 0},    {"big600_300dpi.tif", READER_TIF, 0},
};

bool refusal(int16_t r) { return r == -1 || r == -3; }

class DamagedTest : public ImageTest {
protected:
    // A result that is not a failure must be a whole image.
    void expect_sound(const Read& r, const std::string& what) {
        ASSERT_TRUE(refusal(r.result) || r.result == 0 || r.result == 1 || r.result == 2) << what << " " << r.result;
        if (r.result < 1) return;
        EXPECT_EQ(r.dib.width, r.rec.width) << what;
        EXPECT_EQ(r.dib.height, r.rec.height) << what;
        EXPECT_EQ(r.dib.bits, r.rec.bits) << what;
        size_t colours = r.rec.bits == 24 ? 0 : size_t(1) << r.rec.bits;
        EXPECT_EQ(r.dib.block_size, 40 + colours * 4 + size_t(r.dib.stride()) * r.rec.height) << what;
    }
};

TEST_F(DamagedTest, TruncatedFilesGiveTheirError) {
    for (const Fixture& f : kFixtures) {
        Bytes whole = fixture(f.file);
        for (size_t cut : {size_t(0), size_t(1), size_t(7), size_t(17), size_t(29), whole.size() / 2}) {
            Bytes part(whole.begin(), whole.begin() + long(std::min(cut, whole.size())));
            Read r = read_bytes(part, f.reader);
            if (cut == whole.size() / 2 && f.half) {
                EXPECT_EQ(r.result, f.half) << f.file;
            } else {
                EXPECT_TRUE(refusal(r.result)) << f.file << " cut at " << cut << ": " << r.result;
            }
        }
        for (uint16_t flags : {uint16_t(RDI_FIT | RDI_ORDERED), uint16_t(RDI_CROP_BR)}) {
            Bytes part(whole.begin(), whole.end() - long(whole.size() / 3));
            expect_sound(read_bytes(part, f.reader, flags, 20, 20), f.file);
        }
    }
}

TEST_F(DamagedTest, MangledFilesNeverGoWrong) {
    std::mt19937 rnd(1234);
    for (const Fixture& f : kFixtures) {
        Bytes whole = fixture(f.file);
        for (int round = 0; round < 40; ++round) {
            Bytes b = whole;
            int changes = 1 + int(rnd() % 4);
            for (int k = 0; k < changes; ++k) {
                // Mostly the header, where counts and offsets live.
                size_t at = rnd() % 3 ? rnd() % std::min<size_t>(b.size(), 140) : rnd() % b.size();
                b[at] = uint8_t(rnd() % 5 ? rnd() : (b[at] ^ 0x80));
            }
            uint16_t flags = round % 2 ? uint16_t(RDI_FIT | RDI_REDUCE) : uint16_t(RDI_FIT | RDI_DIFFUSE);
            Read r = read_bytes(b, f.reader, flags, 37, 23);
            expect_sound(r, std::string(f.file) + " round " + std::to_string(round));
            for (uint16_t h : handles_) FREEIMAGE(h);
            handles_.clear();
        }
    }
}

TEST_F(DamagedTest, BmpHeadersThatClaimTooMuch) {
    Bytes good = make_bmp(5, 3, 8, [](int x, int) { return uint32_t(x); });
    ASSERT_EQ(read_bytes(good, READER_BMP).result, 1);
    struct {
        size_t at;
        uint32_t value;
        int bytes;
        int16_t result;
    } cases[] = {
        {30, 1, 4, -1},           // RLE compression
        {30, 3, 4, -1},           // bit fields
        {18, 70000, 4, -1},       // width beyond the record's words
        {22, uint32_t(-70000), 4, -1},
        {18, 0, 4, -1},           // no width
        {26, 2, 2, -1},           // planes
        {28, 2, 2, -1},           // bit count
        {28, 0, 2, -1},
        {10, 100000, 4, -3},      // pixel data beyond the end
        {46, 100000, 4, 1},       // more colours than a palette holds: the first 256 are read
        {14, 7, 4, -1},           // information header too short
    };
    for (const auto& c : cases) {
        Bytes b = good;
        if (c.bytes == 4) le32(b, c.at, c.value);
        else le16(b, c.at, uint16_t(c.value));
        EXPECT_EQ(read_bytes(b, READER_BMP).result, c.result) << c.at << "=" << c.value;
    }
    EXPECT_EQ(read_bytes(Bytes(good.begin(), good.end() - 4), READER_BMP).result, -3);
}

TEST_F(DamagedTest, PcxHeadersThatDoNotFit) {
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[3] = 1;
    le16(b, 8, 7);
    le16(b, 10, 0);
    b[65] = 4;
    le16(b, 66, 1);
    b.insert(b.end(), {0x0F, 0x0F, 0x0F, 0x0F});
    ASSERT_EQ(read_bytes(b, READER_PCX).result, 1);
    struct {
        size_t at;
        uint16_t value;
        bool byte;
    } cases[] = {{0, 11, true}, {65, 9, true}, {65, 0, true}, {3, 3, true}, {66, 0, false}, {8, 0xFFFF, false},
                 {4, 9, false}};
    for (const auto& c : cases) {
        Bytes m = b;
        if (c.byte) m[c.at] = uint8_t(c.value);
        else le16(m, c.at, c.value);
        EXPECT_EQ(read_bytes(m, READER_PCX).result, -1) << c.at;
    }
    // Lines too short for the width.
    Bytes shortline = b;
    le16(shortline, 8, 15);
    EXPECT_EQ(read_bytes(shortline, READER_PCX).result, -1);
}

// A GIF of 2 x 1 pixels, no colour table, minimum code size 2, and the given
// data sub-blocks.
Bytes make_gif(const Bytes& data, uint8_t code_size = 2) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0, 0, 0};
    b.insert(b.end(), {'!', 0xF9, 4, 0, 0, 0, 0, 0});  // an extension to skip
    b.insert(b.end(), {',', 0, 0, 0, 0, 2, 0, 1, 0, 0, code_size});
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(';');
    return b;
}

TEST_F(DamagedTest, GifCodesTheTableDoesNotHold) {
    // Clear, 1, 1, end: two pixels of 1.
    Read ok = read_bytes(make_gif({2, 0x4C, 0x0A, 0}), READER_GIF);
    ASSERT_EQ(ok.result, 1);
    EXPECT_EQ(ok.dib.index(0, 0), 1u);
    EXPECT_EQ(ok.dib.index(1, 0), 1u);
    EXPECT_EQ(read_bytes(make_gif({1, 0x3C, 0}), READER_GIF).result, -1);  // clear, then 7: beyond the next free code
    EXPECT_EQ(read_bytes(make_gif({1, 0x34, 0}), READER_GIF).result, -1);  // clear, then 6 before any string
    EXPECT_EQ(read_bytes(make_gif({1, 0x2C, 0}), READER_GIF).result, -3);  // clear, end
    EXPECT_EQ(read_bytes(make_gif({0}), READER_GIF).result, -3);           // no data
    EXPECT_EQ(read_bytes(make_gif({2, 0x4C, 0x0A, 0}, 12), READER_GIF).result, -1);
    EXPECT_EQ(read_bytes(make_gif({2, 0x4C, 0x0A, 0}, 0), READER_GIF).result, -1);
    Bytes no_image = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0, 0, 0, ';'};
    EXPECT_EQ(read_bytes(no_image, READER_GIF).result, -1);
}

TEST_F(DamagedTest, TiffStripsOutsideTheFile) {
    Bytes b = fixture("photo.tif");
    // Find the strip offsets entry and send its array far away.
    uint32_t ifd = get_le32(b, 4);
    uint16_t n = uint16_t(b[ifd] | b[ifd + 1] << 8);
    for (uint16_t k = 0; k < n; ++k) {
        size_t e = ifd + 2 + 12 * size_t(k);
        if ((b[e] | b[e + 1] << 8) == 273) le32(b, e + 8, 0x7FFFFFF0);
    }
    EXPECT_EQ(read_bytes(b, READER_TIF).result, -3);
}

TEST_F(DamagedTest, FaxRowsThatBreakTheCodes) {
    Bytes b = fixture("fax_g4.tif");
    Read whole = read_bytes(b, READER_TIF);
    ASSERT_EQ(whole.result, 1);
    // Zero bytes are no code of any table.
    for (size_t at = 8; at < 60 && at < b.size(); ++at) b[at] = 0;
    int16_t r = read_bytes(b, READER_TIF).result;
    EXPECT_TRUE(refusal(r)) << r;
}

}  // namespace
