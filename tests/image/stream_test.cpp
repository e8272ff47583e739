// The image stream, images made from a caller's data, and DIB information.
#include <gtest/gtest.h>

#include "image_fixture.h"
#include "qxplat/gdi.h"

namespace {

using namespace qxtest;

// A stream in memory: what was written, call by call, and a reader that can
// be told to fail at one call.
struct Stream {
    // Each write call's bytes are kept separately, so the tests can check how a save splits its
    // output.
    std::vector<Bytes> calls;
    // This is the concatenation of every write, and it is also the only source that read draws
    // from.
    Bytes all;
    size_t read_at = 0;
    // Write and read share this index. Write compares it with the number of successful writes, and
    // read compares it with read_calls.
    int fail_call = -1;  // 0-based call that fails
    int16_t fail_with = 9;
    int read_calls = 0;

    // A failing write records nothing. With fail_call 2, the first two writes land and the third
    // answers fail_with.
    static int16_t write(uintptr_t ctx, const void* data, uint16_t n) {
        auto* s = reinterpret_cast<Stream*>(ctx);
        if (int(s->calls.size()) == s->fail_call) return s->fail_with;
        const auto* p = static_cast<const uint8_t*>(data);
        s->calls.emplace_back(p, p + n);
        s->all.insert(s->all.end(), p, p + n);
        return 0;
    }
    // read_calls counts failed calls too. A request running past the end answers 3 and copies
    // nothing, so reads are never partial.
    static int16_t read(uintptr_t ctx, void* buf, uint16_t n) {
        auto* s = reinterpret_cast<Stream*>(ctx);
        if (s->read_calls++ == s->fail_call) return s->fail_with;
        if (s->read_at + n > s->all.size()) return 3;
        std::memcpy(buf, s->all.data() + s->read_at, n);
        s->read_at += n;
        return 0;
    }
    // The object's address is the opaque context that SAVEIMAGE and LOADIMAGE pass back to the
    // callbacks.
    uintptr_t ctx() { return reinterpret_cast<uintptr_t>(this); }
};

std::vector<size_t> sizes(const Stream& s) {
    std::vector<size_t> v;
    for (const Bytes& c : s.calls) v.push_back(c.size());
    return v;
}

// This is the little-endian 16-bit word i, from bytes 2i and 2i+1.
uint16_t word(const Bytes& b, size_t i) { return uint16_t(b[2 * i] | b[2 * i + 1] << 8); }

class StreamTest : public ImageTest {
protected:
    // Only loads expected to succeed are added to handles_.
    uint16_t load(Stream& s, int16_t expect = 0) {
        uint16_t h = 0;
        EXPECT_EQ(LOADIMAGE(&h, &Stream::read, s.ctx()), expect);
        if (expect == 0) handles_.push_back(h);
        return h;
    }
    IMAGERECORD info(uint16_t h) {
        IMAGERECORD r{};
        EXPECT_EQ(IMAGEINFO(h, &r), 0);
        return r;
    }
};

// A 100 x 10 8-bit image saves in three writes. The first is a 26-byte record of 13 words, the
// second is 256 four-byte colours (1024), and the third is 10 rows of 100 bytes (1000). Word 7 is
// 1052, the value MakingAnImageFromABitmap reads as printed_width.
TEST_F(StreamTest, AnEightBitBitmapIsItsRecordColoursAndRows) {
    Read r = read_bytes(make_bmp(100, 10, 8, [](int x, int y) { return uint32_t(x + y); }), READER_BMP);
    ASSERT_EQ(r.result, 1);
    Stream s;
    ASSERT_EQ(SAVEIMAGE(r.handle, &Stream::write, s.ctx()), 0);
    EXPECT_EQ(sizes(s), (std::vector<size_t>{26, 1024, 1000}));
    const Bytes& rec = s.calls[0];
    EXPECT_EQ(word(rec, 0), 0);
    EXPECT_EQ(word(rec, 1), READER_BMP);
    EXPECT_EQ(word(rec, 2), IMAGE_BITMAP);
    EXPECT_EQ(word(rec, 3), 0);
    EXPECT_EQ(word(rec, 4), 8);
    EXPECT_EQ(word(rec, 5), 100);
    EXPECT_EQ(word(rec, 6), 10);
    EXPECT_EQ(word(rec, 7), 1052);
    for (size_t i = 9; i < 13; ++i) EXPECT_EQ(word(rec, i), 0);
}

TEST_F(StreamTest, RowsGoInPieces) {
    Read r = read_bytes(make_bmp(100, 100, 24, [](int x, int y) { return uint32_t(x * y); }), READER_BMP);
    Stream s;
    ASSERT_EQ(SAVEIMAGE(r.handle, &Stream::write, s.ctx()), 0);
    // The pieces after the record add up to 8152+8192+8192+5464 = 30000, which is 100 rows of 300
    // bytes. No piece exceeds 8192.
    EXPECT_EQ(sizes(s), (std::vector<size_t>{26, 8152, 8192, 8192, 5464}));
    // The first write that fails ends the save.
    Stream f;
    // With fail_call 2, the record and the first piece are written and the third write fails.
    // SAVEIMAGE returns that 9 and makes no further writes.
    f.fail_call = 2;
    EXPECT_EQ(SAVEIMAGE(r.handle, &Stream::write, f.ctx()), 9);
    EXPECT_EQ(f.calls.size(), 2u);
}

// RDI_REDUCE turns a 24-bit read into IMAGE_CONVERTED. Saving it and loading it back gives an
// ordinary 8-bit IMAGE_BITMAP with reader READER_IMG, and its colours and rows equal those of the
// reduced read.
TEST_F(StreamTest, LoadingGivesTheBuiltInBitmapOfReaderFive) {
    Read r = read_bytes(make_bmp(40, 20, 24, [](int x, int y) { return uint32_t(x << 16 | y << 8 | 77); }), READER_BMP,
                        RDI_REDUCE);
    ASSERT_EQ(r.rec.kind, IMAGE_CONVERTED);
    Stream s;
    ASSERT_EQ(SAVEIMAGE(r.handle, &Stream::write, s.ctx()), 0);
    uint16_t h = load(s);
    IMAGERECORD rec = info(h);
    EXPECT_EQ(rec.handle, h);
    EXPECT_EQ(rec.kind, IMAGE_BITMAP);
    EXPECT_EQ(rec.reader, READER_IMG);
    EXPECT_EQ(rec.bits, 8);
    EXPECT_EQ(rec.width, 40);
    EXPECT_EQ(rec.printed_width, r.rec.printed_width);
    Dib a = r.dib, b = dib_of(rec);
    EXPECT_EQ(b.header_size, 40u);
    EXPECT_EQ(b.colours, a.colours);
    EXPECT_EQ(b.rows, a.rows);
    // Loading takes every byte the save wrote, no more and no less.
    EXPECT_EQ(s.read_at, s.all.size());
}

TEST_F(StreamTest, AFailingReadLeavesNoImage) {
    Read r = read_bytes(make_bmp(30, 5, 4, [](int x, int) { return uint32_t(x % 16); }), READER_BMP);
    Stream s;
    ASSERT_EQ(SAVEIMAGE(r.handle, &Stream::write, s.ctx()), 0);
    // The same stream is reused, so the cursor and the call count are reset for each failing call.
    // Whichever read fails, its 9 is returned and h keeps 4321.
    for (int call : {0, 1, 2}) {
        s.read_at = 0;
        s.read_calls = 0;
        s.fail_call = call;
        uint16_t h = 4321;
        EXPECT_EQ(LOADIMAGE(&h, &Stream::read, s.ctx()), 9) << call;
        EXPECT_EQ(h, 4321);
    }
    // A stream that ends early.
    Stream cut;
    cut.all.assign(s.all.begin(), s.all.end() - 1);
    // One byte short, the last read runs past the end and its 3 becomes the result of LOADIMAGE.
    load(cut, 3);
}

TEST_F(StreamTest, ARecordIsCheckedBeforeAnythingIsAllocated) {
    Read r = read_bytes(make_bmp(3, 2, 8, [](int, int) { return 1u; }), READER_BMP);
    Stream good;
    ASSERT_EQ(SAVEIMAGE(r.handle, &Stream::write, good.ctx()), 0);
    struct {
        size_t word;
        uint16_t value;
        int16_t result;
    } cases[] = {
        {2, 4, -1}, {2, 9, -1}, {4, 3, -1}, {4, 0, -1}, {4, 32, -1}, {5, 0, -1}, {6, 0, -1},
        {2, 3, 1},  // no picture data: no image
    };
    // Each case patches one record word of a copy of the good stream. Words 4, 5 and 6 hold bits,
    // width and height, and every case with result -1 is turned away. Value 3 in word 2 answers 1
    // after reading only the 26-byte record.
    for (const auto& c : cases) {
        Stream s;
        s.all = good.all;
        le16(s.all, 2 * c.word, c.value);
        uint16_t h = 0;
        EXPECT_EQ(LOADIMAGE(&h, &Stream::read, s.ctx()), c.result) << c.word << "=" << c.value;
        if (c.result == 1) {
            EXPECT_EQ(s.read_at, 26u);
        }
    }
    // A large bitmap or metafile takes memory only as its data comes; beyond
    // 2 GiB it is not taken at all.
    Stream big;
    big.all = good.all;
    // 40000 x 40000 at 8 bits is 1.6e9 bytes, which is under 2 GiB. Loading therefore starts and
    // then runs out of data (3). At 60000 x 60000 it is 3.6e9 bytes, which gives -2.
    le16(big.all, 2 * 5, 40000);
    le16(big.all, 2 * 6, 40000);
    load(big, 3);
    le16(big.all, 2 * 5, 60000);
    le16(big.all, 2 * 6, 60000);
    // The stream is reused, so the cursor goes back to its start.
    big.read_at = 0;
    load(big, -2);
    Stream meta;
    meta.all = good.all;
    // For a metafile, words 5 and 6 are the high and low halves of its byte size. 0x7FFFFFFF is
    // accepted and then runs short (3). 0xFFFFFFFF is turned away (-1), and so is a size of 5.
    le16(meta.all, 2 * 2, IMAGE_METAFILE);
    le16(meta.all, 2 * 5, 0x7FFF);
    le16(meta.all, 2 * 6, 0xFFFF);
    load(meta, 3);
    le16(meta.all, 2 * 5, 0xFFFF);
    meta.read_at = 0;
    load(meta, -1);
    le16(meta.all, 2 * 5, 0);
    le16(meta.all, 2 * 6, 5);
    meta.read_at = 0;
    load(meta, -1);
}

Bytes rectangle_metafile() {
    // The picture is one recorded rectangle. Its bits are copied by asking for the size first and
    // then filling a buffer of that size.
    qxplat::HDC dc = qxplat::CreateMetaFile(nullptr);
    qxplat::Rectangle(dc, 0, 0, 50, 20);
    qxplat::HMETAFILE mf = qxplat::CloseMetaFile(dc);
    Bytes b(qxplat::GetMetaFileBits(mf, 0, nullptr));
    qxplat::GetMetaFileBits(mf, uint32_t(b.size()), b.data());
    qxplat::DeleteMetaFile(mf);
    return b;
}

TEST_F(StreamTest, AMetafileSurvivesSavingAndLoading) {
    Bytes bytes = rectangle_metafile();
    qxplat::HMETAFILE mf = qxplat::SetMetaFileBits(uint32_t(bytes.size()), bytes.data());
    uint16_t h = 0;
    // An image made from a metafile handle gets kind IMAGE_METAFILE, reader READER_WMF and width
    // 0. Saving it writes the 26-byte record followed by exactly the metafile's bytes.
    ASSERT_EQ(MAKEIMAGE(&h, qxplat::handle_id(mf), 96, 96, 0), 0);
    handles_.push_back(h);
    IMAGERECORD made = info(h);
    EXPECT_EQ(made.kind, IMAGE_METAFILE);
    EXPECT_EQ(made.reader, READER_WMF);
    EXPECT_EQ(made.width, 0);
    Stream s;
    ASSERT_EQ(SAVEIMAGE(h, &Stream::write, s.ctx()), 0);
    EXPECT_EQ(word(s.calls[0], 5), bytes.size() >> 16);
    EXPECT_EQ(word(s.calls[0], 6), bytes.size() & 0xFFFF);
    EXPECT_EQ(s.all.size(), 26 + bytes.size());
    uint16_t back = load(s);
    IMAGERECORD rec = info(back);
    EXPECT_EQ(rec.kind, IMAGE_METAFILE);
    EXPECT_EQ(rec.reader, READER_WMF);
    auto loaded = qxplat::handle_from_id<qxplat::HMETAFILE>(rec.data);
    Bytes again(qxplat::GetMetaFileBits(loaded, 0, nullptr));
    qxplat::GetMetaFileBits(loaded, uint32_t(again.size()), again.data());
    EXPECT_EQ(again, bytes);
    // The saved image stays usable.
    EXPECT_EQ(qxplat::GetMetaFileBits(mf, 0, nullptr), bytes.size());
}

// Byte offsets 2, 10 and 12 are words 1, 5 and 6: the reader and the high and low halves of the
// size. Even with an unregistered reader, FREEIMAGE deletes the metafile and the record, though it
// answers -1.
TEST_F(StreamTest, FreeingAnImageOfAnUnregisteredReaderFreesItAndAnswersMinusOne) {
    Bytes bytes = rectangle_metafile();
    Stream s;
    s.all.assign(26, 0);
    le16(s.all, 2, 200);  // no reader 200
    le16(s.all, 10, uint16_t(bytes.size() >> 16));
    le16(s.all, 12, uint16_t(bytes.size()));
    s.all.insert(s.all.end(), bytes.begin(), bytes.end());
    uint16_t h = 0;
    ASSERT_EQ(LOADIMAGE(&h, &Stream::read, s.ctx()), 0);
    IMAGERECORD rec = info(h);
    EXPECT_EQ(rec.reader, 200);
    auto mf = qxplat::handle_from_id<qxplat::HMETAFILE>(rec.data);
    EXPECT_EQ(FREEIMAGE(h), -1);
    EXPECT_EQ(qxplat::GetMetaFileBits(mf, 0, nullptr), 0u);
    IMAGERECORD gone{};
    EXPECT_EQ(IMAGEINFO(h, &gone), -1);
}

// A packed DIB in a global block.
qxplat::HGLOBAL global_dib(const Bytes& bmp) {
    // Dropping the 14-byte file header leaves the packed DIB, which begins with its 40-byte info
    // header.
    Bytes dib(bmp.begin() + 14, bmp.end());
    qxplat::HGLOBAL g = qxplat::GlobalAlloc(qxplat::GHND, dib.size());
    std::memcpy(qxplat::GlobalLock(g), dib.data(), dib.size());
    qxplat::GlobalUnlock(g);
    return g;
}

TEST_F(StreamTest, MakingAnImageFromABitmap) {
    qxplat::HGLOBAL g = global_dib(make_bmp(100, 7, 4, [](int x, int) { return uint32_t(x % 16); }));
    uint16_t h = 0;
    // Resolutions 96 and 0 give printed sizes of 1052 and 7999. Word 7 of the saved record carries
    // the same 1052.
    ASSERT_EQ(MAKEIMAGE(&h, qxplat::handle_id(g), 96, 0, 1), 0);
    IMAGERECORD rec = info(h);
    EXPECT_EQ(rec.kind, IMAGE_BITMAP);
    EXPECT_EQ(rec.reader, READER_IMG);
    EXPECT_EQ(rec.bits, 4);
    EXPECT_EQ(rec.width, 100);
    EXPECT_EQ(rec.height, 7);
    EXPECT_EQ(rec.printed_width, 1052);
    EXPECT_EQ(rec.printed_height, 7999);  // a y resolution of 0 counts as 1
    Stream s;
    ASSERT_EQ(SAVEIMAGE(h, &Stream::write, s.ctx()), 0);
    EXPECT_EQ(word(s.calls[0], 7), 1052);
    // The image owns the block.
    EXPECT_EQ(FREEIMAGE(h), 0);
    // The test never frees g itself, because freeing the image released it.
    EXPECT_FALSE(qxplat::IsGlobalHandle(g));

    qxplat::HGLOBAL bad = global_dib(make_bmp(3, 3, 8, [](int, int) { return 0u; }));
    auto* p = static_cast<uint8_t*>(qxplat::GlobalLock(bad));
    // Byte 16 is the low byte of the info header's compression field.
    p[16] = 1;  // compressed
    qxplat::GlobalUnlock(bad);
    EXPECT_EQ(MAKEIMAGE(&h, qxplat::handle_id(bad), 96, 96, 1), -1);
    qxplat::GlobalFree(bad);
    // 12345 is no global block, and MAKEIMAGE answers -2.
    EXPECT_EQ(MAKEIMAGE(&h, 12345, 96, 96, 1), -2);
}

TEST_F(StreamTest, DibInfoFillsTheHeaderAndAPalette) {
    qxplat::HGLOBAL g = global_dib(make_bmp(5, 4, 24, [](int, int) { return 0u; }));
    uint8_t header[40];
    // The header is pre-filled with 0xEE so the checks show which bytes DIBINFO wrote.
    std::memset(header, 0xEE, sizeof header);
    std::vector<qxplat::PALETTEENTRY> start(256, {1, 2, 3, 0});
    qxplat::HPALETTE pal = qxplat::CreatePalette(256, start.data());
    // With flag 0, entries 0 to 15 keep their starting values. Entries 16 to 255 take a ramp from
    // k = i - 16, where bits 0-2 scale red to 0..255, bits 3-5 scale green, and bits 6-7 times 85
    // give blue.
    ASSERT_EQ(DIBINFO(g, header, pal, 0), 0);
    EXPECT_EQ(header[0], 40);
    EXPECT_EQ(header[4], 5);
    EXPECT_EQ(header[8], 4);
    EXPECT_EQ(header[14], 24);
    EXPECT_EQ(header[20], 0);
    std::vector<qxplat::PALETTEENTRY> got(256);
    qxplat::GetPaletteEntries(pal, 0, 256, got.data());
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(got[i].peRed, 1);
    for (unsigned i = 16; i < 256; ++i) {
        unsigned k = i - 16;
        EXPECT_EQ(got[i].peRed, (k & 7) * 255 / 7) << i;
        EXPECT_EQ(got[i].peGreen, (k >> 3 & 7) * 255 / 7) << i;
        EXPECT_EQ(got[i].peBlue, (k >> 6) * 85) << i;
    }
    // With the flag all 256 go from index 0.
    ASSERT_EQ(DIBINFO(g, nullptr, pal, 1), 0);
    qxplat::GetPaletteEntries(pal, 0, 256, got.data());
    EXPECT_EQ(got[255].peBlue, 255);
    EXPECT_EQ(got[7].peRed, 255);
    // Without a palette, or without a block, DIBINFO answers 1.
    EXPECT_EQ(DIBINFO(g, nullptr, nullptr, 0), 1);
    EXPECT_EQ(DIBINFO(nullptr, header, pal, 0), 1);
    qxplat::DeleteObject(pal);
    qxplat::GlobalFree(g);
}

}  // namespace
