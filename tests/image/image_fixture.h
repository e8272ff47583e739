// Pictures for the image library's tests: a temp folder on drive D:, reading
// through RDIMAGE, the DIB of an image taken apart, and the netpbm base
// pictures the fixtures were made from.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qx/image.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"
#include "qxplat/globalmem.h"
#include "testsupport.h"

namespace qxtest {

using Bytes = std::vector<uint8_t>;

// A missing or unreadable file gives an empty vector, since the stream then yields nothing.
inline Bytes read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Fixtures are read from data_dir()/image.
inline Bytes fixture(const std::string& name) { return read_file(data_dir() / "image" / name); }

// Writes in place, low byte first; b must already reach at + 1, as operator[] does no check.
inline void le16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Two 16-bit halves, the low one at at.
inline void le32(Bytes& b, size_t at, uint32_t v) {
    le16(b, at, uint16_t(v));
    le16(b, at + 2, uint16_t(v >> 16));
}
// The top byte is widened to 32 bits before the shift by 24, so a byte of 0x80 or more is not
// shifted within a signed int.
inline uint32_t get_le32(const Bytes& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | uint32_t(b[at + 3]) << 24;
}
// Appends low byte first; append32 builds on it.
inline void append16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void append32(Bytes& b, uint32_t v) {
    append16(b, uint16_t(v));
    append16(b, uint16_t(v >> 16));
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// Prints numbers rather than characters, so gtest messages show (r,g,b).
inline std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// A picture as pixels, top row first.
struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> px;
    // Row-major, with no bounds check.
    Rgb at(uint32_t x, uint32_t y) const { return px[size_t(y) * width + x]; }
};

// A P4 or P6 file.
inline Pixels load_pnm(const std::string& name) {
    Bytes b = fixture(name);
    Pixels p;
    // Parsing starts after the two-character "P4" or "P6".
    size_t at = 2;
    // Skips spaces, tabs and line ends, then reads decimal digits; at stops at the first other
    // byte.
    auto number = [&] {
        while (at < b.size() && (b[at] == ' ' || b[at] == '\n' || b[at] == '\t' || b[at] == '\r')) ++at;
        uint32_t v = 0;
        while (at < b.size() && b[at] >= '0' && b[at] <= '9') v = v * 10 + (b[at++] - '0');
        return v;
    };
    bool bits = b.at(1) == '4';
    p.width = number();
    p.height = number();
    // A P6 header carries a maximum value, read and dropped; each sample is then taken as one
    // byte.
    if (!bits) number();
    // Skips the single whitespace byte after the last number.
    ++at;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            if (bits) {
                // P4 rows are padded to whole bytes, (width + 7) / 8 each, high bit first, and a
                // set bit is black: at width 10 a row takes 2 bytes and pixel 9 is bit 6 of the
                // second.
                bool black = b[at + y * ((p.width + 7) / 8) + x / 8] >> (7 - x % 8) & 1;
                p.px.push_back(black ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
            } else {
                const uint8_t* s = &b[at + (size_t(y) * p.width + x) * 3];
                p.px.push_back({s[0], s[1], s[2]});
            }
        }
    return p;
}

// The packed DIB of an image, taken apart.
struct Dib {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t header_size = 0, compression = 0;
    std::vector<Rgb> colours;
    Bytes rows;
    size_t block_size = 0;

    // Rows are padded to 4 bytes: 9 pixels of 24 bits give (216 + 31) / 32 * 4 = 28.
    uint32_t stride() const { return ((uint32_t(width) * bits + 31) / 32) * 4; }
    // The value of pixel (x, y), y counted from the top.
    uint32_t index(uint32_t x, uint32_t y) const {
        // The bottom row is stored first, so row y from the top is stored row height - 1 - y; this
        // needs a positive height.
        const uint8_t* row = &rows[size_t(stride()) * uint32_t(height - 1 - int32_t(y))];
        switch (bits) {
            case 1: return row[x / 8] >> (7 - x % 8) & 1;
            // At 4 bits the even pixel is the high nibble.
            case 4: return x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4;
            case 8: return row[x];
            // 24-bit pixels are stored blue, green, red, so the value reads as 0xRRGGBB.
            default: return uint32_t(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
        }
    }
    // At 24 bits the packed value is split; otherwise the index is looked up, and one past the
    // palette throws out_of_range.
    Rgb rgb(uint32_t x, uint32_t y) const {
        uint32_t v = index(x, y);
        if (bits == 24) return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        return colours.at(v);
    }
    // Top row first, like Pixels, so it can be compared with load_pnm.
    Pixels pixels() const {
        Pixels p;
        p.width = uint32_t(width);
        p.height = uint32_t(height);
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) p.px.push_back(rgb(x, y));
        return p;
    }
};

// Copies the whole block while locked and unlocks before parsing, so the Dib holds its own bytes;
// a failed lock gives an empty Dib.
inline Dib dib_of(const IMAGERECORD& rec) {
    Dib d;
    auto h = qxplat::handle_from_id<qxplat::HGLOBAL>(rec.data);
    const auto* p = static_cast<const uint8_t*>(qxplat::GlobalLock(h));
    if (!p) return d;
    d.block_size = qxplat::GlobalSize(h);
    Bytes all(p, p + d.block_size);
    qxplat::GlobalUnlock(h);
    d.header_size = get_le32(all, 0);
    d.width = int32_t(get_le32(all, 4));
    d.height = int32_t(get_le32(all, 8));
    d.bits = uint16_t(all[14] | all[15] << 8);
    d.compression = get_le32(all, 16);
    // The palette is taken as 2^bits entries from byte 40, whatever header_size says, and 24 bits
    // has none: at 8 bits, 256 entries, and rows start at 40 + 1024 = 1064.
    size_t colours = d.bits == 24 ? 0 : size_t(1) << d.bits;
    for (size_t i = 0; i < colours; ++i) {
        const uint8_t* q = &all[40 + 4 * i];
        // Entries are stored blue, green, red, then one unused byte.
        d.colours.push_back({q[2], q[1], q[0]});
    }
    d.rows.assign(all.begin() + 40 + long(colours) * 4, all.end());
    return d;
}

// What one RDIMAGE call gave.
struct Read {
    // The tests get 1 for a plain bitmap, 2 after scaling or conversion, 0 for a metafile and
    // negatives for refusals.
    int16_t result = 0;
    // Set only when result is 0 or more; rec and dib then stay default.
    uint16_t handle = 0;
    IMAGERECORD rec{};
    Dib dib;
};

// A fresh folder mapped to drive D:, the built-in readers registered.
class ImageTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Drive number 3 is the D: that dos() names.
        ASSERT_EQ(qxplat::dos_map_drive(3, dir().c_str()), 0);
        ASSERT_EQ(REGISTERIMAGETYPES(), 0);
    }
    // Frees each handle a read returned; a test that frees one itself clears handles_ first.
    void TearDown() override {
        for (uint16_t h : handles_) FREEIMAGE(h);
        TempDirTest::TearDown();
    }
    static std::string dos(const std::string& name) { return "D:\\" + name; }
    // Writes into the temp folder, replacing any file of that name.
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream o(dir() / name, std::ios::binary);
        o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Reads a file of the temp folder as RDIMAGE's caller does: opened first.
    Read read(const std::string& name, uint16_t reader, uint16_t flags = 0, uint16_t w = 0, uint16_t h = 0,
              const uint16_t* resolution = nullptr) {
        Read r;
        std::string path = dos(name);
        // Text after the first comma holds options: only the part before it is opened, while
        // RDIMAGE gets the whole string, so "PICT.TRD,grey please" opens D:\PICT.TRD.
        std::string file = path.substr(0, path.find(','));
        uint16_t fh = 0;
        // If the open fails, RDIMAGE still runs with 0xFFFF as the handle, and nothing is closed.
        if (DOSOPENFILE(file.c_str(), 0, &fh)) fh = 0xFFFF;
        r.result = RDIMAGE(fh, path.c_str(), &r.handle, reader, w, h, resolution, flags);
        if (fh != 0xFFFF) DOSCLOSEFILE(fh);
        // Only a result of 0 or more gives a handle to record and query; a metafile has no DIB to
        // take apart.
        if (r.result >= 0) {
            handles_.push_back(r.handle);
            IMAGEINFO(r.handle, &r.rec);
            if (r.rec.kind != IMAGE_METAFILE) r.dib = dib_of(r.rec);
        }
        return r;
    }
    // Writes bytes as a file and reads them.
    Read read_bytes(const Bytes& bytes, uint16_t reader, uint16_t flags = 0, uint16_t w = 0, uint16_t h = 0,
                    const uint16_t* resolution = nullptr) {
        // Every call writes the same name, so each read replaces the last file.
        write("PICT", bytes);
        return read("PICT", reader, flags, w, h, resolution);
    }
    Read read_fixture(const std::string& name, uint16_t reader, uint16_t flags = 0, uint16_t w = 0, uint16_t h = 0,
                      const uint16_t* resolution = nullptr) {
        return read_bytes(fixture(name), reader, flags, w, h, resolution);
    }

    std::vector<uint16_t> handles_;
};

// A BMP written field by field: 1, 4, 8 or 24 bits; value(x, y) is the index
// or 0xRRGGBB of the pixel at x, y counted from the top.
inline Bytes make_bmp(int32_t w, int32_t h, uint16_t bits, const std::function<uint32_t(int32_t, int32_t)>& value,
                      const std::vector<Rgb>& palette = {}, bool top_down = false) {
    // Rows are padded to 4 bytes, and only depths up to 8 get a palette, of 2^bits entries: at 8
    // bits the pixels start at 14 + 40 + 1024 = 1078.
    uint32_t stride = ((uint32_t(w) * bits + 31) / 32) * 4;
    uint32_t colours = bits <= 8 ? 1u << bits : 0;
    uint32_t offset = 14 + 40 + colours * 4;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    // File size: both headers, the palette and every row.
    append32(b, offset + stride * uint32_t(h));
    append32(b, 0);
    append32(b, offset);
    append32(b, 40);
    append32(b, uint32_t(w));
    // A top-down picture is written with a negative height.
    append32(b, uint32_t(top_down ? -h : h));
    append16(b, 1);
    append16(b, bits);
    // Compression and the five header fields after it stay zero.
    for (int i = 0; i < 6; ++i) append32(b, 0);
    for (uint32_t i = 0; i < colours; ++i) {
        // Entries past the palette given are black; each is written blue, green, red, zero.
        Rgb c = i < palette.size() ? palette[i] : Rgb{};
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    }
    for (int32_t k = 0; k < h; ++k) {
        // Rows go in file order, so a bottom-up file starts with y = h - 1.
        int32_t y = top_down ? k : h - 1 - k;
        Bytes row(stride, 0);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = value(x, y);
            switch (bits) {
                // v is masked to the depth; at 1 bit pixel 0 takes the high bit, at 4 bits even
                // pixels take the high nibble.
                case 1: row[size_t(x) / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
                case 4: row[size_t(x) / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
                case 8: row[size_t(x)] = uint8_t(v); break;
                // 0xRRGGBB is written low byte first: blue, green, red.
                default:
                    row[size_t(x) * 3] = uint8_t(v);
                    row[size_t(x) * 3 + 1] = uint8_t(v >> 8);
                    row[size_t(x) * 3 + 2] = uint8_t(v >> 16);
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

}  // namespace qxtest
