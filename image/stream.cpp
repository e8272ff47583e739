// The image stream (SAVEIMAGE, LOADIMAGE), images made from a caller's
// bitmap or metafile (MAKEIMAGE) and DIB information (DIBINFO).
//
// Stream, little-endian: the 26-byte record (13 words: 0 and 3 written as 0,
// 1 reader id, 2 kind, 4 bits, 5 and 6 width and height, or the high and low
// word of a metafile's byte size, 7 and 8 printed size, 9 to 12 zero); for a
// bitmap of up to 8 bits its colour table (2^bits entries of blue, green,
// red, 0), then its rows, bottom row first, each padded to 4 bytes; for a
// metafile its bytes. The record goes in one call, the colour table in one
// call, rows in a first piece of at most 8,152 bytes less the table, then
// pieces of 8,192 bytes, then the rest; metafile bytes in pieces of 8,192.
// Loading checks the record before it allocates anything: a kind above 3,
// bits other than 1, 4, 8 and 24, a side of 0 or a metafile of fewer than 18
// bytes give -1; data is kept only as far as the stream delivers it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "image_internal.h"
#include "qxplat/globalmem.h"

namespace qx::image {
namespace {

constexpr size_t kRecordBytes = 26;
constexpr size_t kPiece = 8192;
constexpr size_t kFirstPiece = 8152;
constexpr uint64_t kMaxData = uint64_t(1) << 31;

void record_bytes(const IMAGERECORD& r, uint8_t* b) {
    const uint16_t words[13] = {0, r.reader, r.kind, 0, r.bits, r.width, r.height, r.printed_width, r.printed_height,
                                0, 0, 0, 0};
    for (int i = 0; i < 13; ++i) put16(b + 2 * i, words[i]);
}

// Hands data to a procedure in the stream's pieces; the first non-zero result.
template <typename Proc>
int16_t pieces(Proc&& proc, size_t size, size_t first) {
    size_t at = 0;
    while (at < size) {
        size_t n = std::min(size - at, at ? kPiece : std::max<size_t>(first, 1));
        if (int16_t r = proc(at, uint16_t(n))) return r;
        at += n;
    }
    return 0;
}

int16_t save_bitmap(IMAGERECORD rec, IMAGEWRITEPROC write, uintptr_t context) {
    const Resolution& disp = display_resolution();
    if (!rec.printed_width) rec.printed_width = uint16_t(std::min<uint64_t>(printed_size(rec.width, disp.x), kMaxSide));
    if (!rec.printed_height)
        rec.printed_height = uint16_t(std::min<uint64_t>(printed_size(rec.height, disp.y), kMaxSide));
    auto h = qxplat::handle_from_id<qxplat::HGLOBAL>(rec.data);
    auto* p = static_cast<const uint8_t*>(qxplat::GlobalLock(h));
    if (!p) return kNoMemory;
    DibView v;
    int16_t r = kNoMemory;
    if (view_dib(p, qxplat::GlobalSize(h), v) && v.bits == rec.bits && v.width == rec.width &&
        v.height == rec.height) {
        uint8_t head[kRecordBytes];
        record_bytes(rec, head);
        std::vector<uint8_t> table(v.bits == 24 ? 0 : size_t(4) << v.bits, 0);
        if (v.used) std::memcpy(table.data(), v.colours, size_t(v.used) * 4);
        for (size_t i = 3; i < table.size(); i += 4) table[i] = 0;
        r = write(context, head, kRecordBytes);
        if (!r && !table.empty()) r = write(context, table.data(), uint16_t(table.size()));
        if (!r)
            r = pieces([&](size_t at, uint16_t n) { return write(context, v.rows + at, n); }, size_t(v.row_bytes),
                       kFirstPiece - table.size());
    }
    qxplat::GlobalUnlock(h);
    return r;
}

int16_t save_metafile(IMAGERECORD rec, IMAGEWRITEPROC write, uintptr_t context) {
    auto mf = qxplat::handle_from_id<qxplat::HMETAFILE>(rec.data);
    uint32_t size = qxplat::GetMetaFileBits(mf, 0, nullptr);
    if (!size) return kNoMemory;
    std::vector<uint8_t> bytes(size);
    qxplat::GetMetaFileBits(mf, size, bytes.data());
    rec.width = uint16_t(size >> 16);
    rec.height = uint16_t(size);
    uint8_t head[kRecordBytes];
    record_bytes(rec, head);
    if (int16_t r = write(context, head, kRecordBytes)) return r;
    return pieces([&](size_t at, uint16_t n) { return write(context, bytes.data() + at, n); }, bytes.size(), kPiece);
}

// Reads n bytes in the stream's pieces onto the end of a growing buffer.
int16_t read_pieces(IMAGELOADPROC read, uintptr_t context, std::vector<uint8_t>& out, size_t n, size_t first) {
    return pieces(
        [&](size_t, uint16_t k) {
            size_t at = out.size();
            out.resize(at + k);
            return read(context, out.data() + at, k);
        },
        n, first);
}

int16_t load(IMAGERECORD& rec, IMAGELOADPROC read, uintptr_t context) {
    uint8_t head[kRecordBytes];
    if (int16_t r = read(context, head, kRecordBytes)) return r;
    uint16_t w[13];
    for (int i = 0; i < 13; ++i) w[i] = le16(head + 2 * i);
    rec.reader = w[1];
    rec.kind = w[2];
    rec.bits = w[4];
    rec.width = w[5];
    rec.height = w[6];
    rec.printed_width = w[7];
    rec.printed_height = w[8];
    if (rec.kind > IMAGE_EMPTY) return kRefused;
    if (rec.kind == IMAGE_EMPTY) return 1;
    std::vector<uint8_t> data;
    if (rec.kind == IMAGE_METAFILE) {
        uint32_t size = uint32_t(w[5]) << 16 | w[6];
        if (size < 18 || size > kMaxData) return kRefused;
        if (int16_t r = read_pieces(read, context, data, size, kPiece)) return r;
        qxplat::HMETAFILE mf = qxplat::SetMetaFileBits(size, data.data());
        if (!mf) return kNoMemory;
        rec.data = qxplat::handle_id(mf);
        return 0;
    }
    if ((rec.bits != 1 && rec.bits != 4 && rec.bits != 8 && rec.bits != 24) || !rec.width || !rec.height)
        return kRefused;
    uint64_t rows = uint64_t(stride_of(rec.width, rec.bits)) * rec.height;
    size_t table = rec.bits == 24 ? 0 : size_t(4) << rec.bits;
    if (40 + table + rows > kMaxData) return kNoMemory;
    data.resize(40, 0);
    put32(data.data(), 40);
    put32(data.data() + 4, rec.width);
    put32(data.data() + 8, rec.height);
    put16(data.data() + 12, 1);
    put16(data.data() + 14, rec.bits);
    if (table) {
        data.resize(40 + table);
        if (int16_t r = read(context, data.data() + 40, uint16_t(table))) return r;
    }
    if (int16_t r = read_pieces(read, context, data, size_t(rows), kFirstPiece - table)) return r;
    qxplat::HGLOBAL block = qxplat::GlobalAlloc(qxplat::GHND, data.size());
    auto* p = static_cast<uint8_t*>(qxplat::GlobalLock(block));
    if (!p) {
        if (block) qxplat::GlobalFree(block);
        return kNoMemory;
    }
    std::memcpy(p, data.data(), data.size());
    qxplat::GlobalUnlock(block);
    rec.data = qxplat::handle_id(block);
    rec.reader = READER_IMG;
    rec.kind = IMAGE_BITMAP;
    return 0;
}

}  // namespace

// Checks a packed DIB of the given block size: a Windows header of 40 bytes
// or more, uncompressed, 1, 4, 8 or 24 bits, sides of 1 to 65,535, and all
// of its colours and rows inside the block.
bool view_dib(const uint8_t* p, size_t size, DibView& v) {
    if (!p || size < 40) return false;
    uint32_t header = le32(p);
    int32_t w = int32_t(le32(p + 4)), h = int32_t(le32(p + 8));
    uint16_t bits = le16(p + 14);
    uint32_t used = le32(p + 32);
    if (header < 40 || header > size || le32(p + 16) != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    if (w < 1 || h < 1 || uint32_t(w) > kMaxSide || uint32_t(h) > kMaxSide) return false;
    uint32_t table = bits == 24 ? 0 : 1u << bits;
    if (bits == 24 || !used || used > table) used = table;
    v = {p + header, used, nullptr, uint32_t(w), uint32_t(h), bits, uint64_t(stride_of(uint32_t(w), bits)) * uint32_t(h)};
    uint64_t rows_at = uint64_t(header) + uint64_t(used) * 4;
    if (rows_at + v.row_bytes > size) return false;
    v.rows = p + rows_at;
    return true;
}

}  // namespace qx::image

using namespace qx::image;

int16_t SAVEIMAGE(uint16_t image, IMAGEWRITEPROC write, uintptr_t context) {
    IMAGERECORD rec{};
    if (int16_t r = IMAGEINFO(image, &rec)) return r;
    if (rec.kind == IMAGE_EMPTY || !write) return kRefused;
    try {
        return rec.kind == IMAGE_METAFILE ? save_metafile(rec, write, context) : save_bitmap(rec, write, context);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

int16_t LOADIMAGE(uint16_t* image, IMAGELOADPROC read, uintptr_t context) {
    if (!read) return kRefused;
    IMAGERECORD rec{};
    int16_t r = kNoMemory;
    try {
        r = load(rec, read, context);
    } catch (const std::bad_alloc&) {
        r = kNoMemory;
    } catch (const std::length_error&) {
        r = kNoMemory;
    }
    if (r) {
        if (r < 0 && rec.data) ZR_FREEIMAGE(&rec);
        return r;
    }
    IMAGERECORD* made = nullptr;
    try {
        made = new_image();
    } catch (const std::bad_alloc&) {
    }
    if (!made) {
        ZR_FREEIMAGE(&rec);
        return kNoMemory;
    }
    rec.handle = made->handle;
    *made = rec;
    if (image) *image = rec.handle;
    return 0;
}

int16_t MAKEIMAGE(uint16_t* image, uintptr_t data, uint16_t x_resolution, uint16_t y_resolution, uint16_t bitmap) {
    uint32_t xr = x_resolution ? x_resolution : 1, yr = y_resolution ? y_resolution : 1;
    IMAGERECORD rec{};
    if (bitmap) {
        char img[] = ".IMG";
        rec.reader = uint16_t(CANREAD(img, 0, nullptr));
        if (!rec.reader) return kRefused;
        auto h = qxplat::handle_from_id<qxplat::HGLOBAL>(data);
        auto* p = static_cast<const uint8_t*>(qxplat::GlobalLock(h));
        if (!p) return kNoMemory;
        DibView v;
        bool ok = view_dib(p, qxplat::GlobalSize(h), v);
        qxplat::GlobalUnlock(h);
        if (!ok) return kRefused;
        rec.kind = IMAGE_BITMAP;
        rec.bits = uint16_t(v.bits);
        rec.width = uint16_t(v.width);
        rec.height = uint16_t(v.height);
    } else {
        if (!qxplat::GetMetaFileBits(qxplat::handle_from_id<qxplat::HMETAFILE>(data), 0, nullptr)) return kRefused;
        char wmf[] = ".WMF";
        rec.reader = uint16_t(std::max<int16_t>(CANREAD(wmf, 0, nullptr), 0));
        rec.kind = IMAGE_METAFILE;
    }
    uint64_t pw = printed_size(rec.width, xr), ph = printed_size(rec.height, yr);
    if (pw > kMaxSide || ph > kMaxSide) return kRefused;
    rec.printed_width = uint16_t(pw);
    rec.printed_height = uint16_t(ph);
    rec.data = data;
    IMAGERECORD* made = nullptr;
    try {
        made = new_image();
    } catch (const std::bad_alloc&) {
    }
    if (!made) return kNoMemory;
    rec.handle = made->handle;
    *made = rec;
    if (image) *image = rec.handle;
    return 0;
}

int16_t DIBINFO(qxplat::HGLOBAL dib, uint8_t* header, qxplat::HPALETTE palette, uint16_t flag) {
    if (!dib || (!header && !palette)) return 1;
    auto* p = static_cast<const uint8_t*>(qxplat::GlobalLock(dib));
    size_t size = qxplat::GlobalSize(dib);
    if (!p || size < 16) {
        if (p) qxplat::GlobalUnlock(dib);
        return 1;
    }
    uint32_t head = le32(p);
    if (header) {
        std::memcpy(header, p, 16);
        if (head > 12 && size >= 40) std::memcpy(header + 16, p + 16, 24);
    }
    if (palette) {
        uint16_t bits = le16(p + 14);
        std::vector<qxplat::PALETTEENTRY> colours;
        if (bits <= 8) {
            uint64_t n = uint64_t(1) << bits;
            for (uint64_t i = 0; i < n && head + 4 * (i + 1) <= size; ++i) {
                const uint8_t* c = p + head + 4 * i;
                colours.push_back({c[2], c[1], c[0], 0});
            }
        } else {
            for (unsigned i = 0; i < 256; ++i)
                colours.push_back({uint8_t((i & 7) * 255 / 7), uint8_t((i >> 3 & 7) * 255 / 7), uint8_t((i >> 6) * 85), 0});
        }
        unsigned start = colours.size() == 256 && flag ? 0 : 16;
        size_t count = std::min<size_t>(colours.size(), 256 - start);
        for (size_t i = 0; i < count; ++i) qxplat::SetPaletteEntries(palette, unsigned(start + i), 1, &colours[i]);
    }
    qxplat::GlobalUnlock(dib);
    return 0;
}
