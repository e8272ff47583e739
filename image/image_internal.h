// Inside the image library: the input buffer, the decoders' working state and
// the library's tables.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qx/image.h"
#include "qxplat/gdi.h"

namespace qx::image {

// Results of the reading calls.
inline constexpr int16_t kBitmapConverted = 2;
inline constexpr int16_t kBitmap = 1;
inline constexpr int16_t kOk = 0;
inline constexpr int16_t kRefused = -1;
inline constexpr int16_t kNoMemory = -2;
inline constexpr int16_t kDataEnded = -3;
inline constexpr int16_t kCantLoad = -4;
inline constexpr int16_t kNoReadEntry = -5;
inline constexpr int16_t kNoFile = -6;

// Largest picture side and printed size a record's words hold.
inline constexpr uint32_t kMaxSide = 0xFFFF;

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) { return uint32_t(be16(p)) << 16 | be16(p + 2); }
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

// The display's pixels per inch, read once from an information context.
struct Resolution {
    uint16_t x = 96, y = 96;
};
const Resolution& display_resolution();

// The picture file seen through one buffer of 8,176 bytes. Offsets count from
// the start of a section (the whole file, or a preview inside an EPS file);
// nothing beyond the section's end is read. A read that fails or comes back
// empty ends the input for good.
class Input {
public:
    static constexpr size_t kBufferSize = 8176;

    explicit Input(uint16_t file);
    // Bounds reading to length bytes from offset (of the whole file).
    void set_section(uint32_t offset, uint32_t length);
    uint32_t section_length() const { return limit_ - base_; }
    // The section's size as far as the file reaches.
    uint32_t size();
    // Moves to an offset of the section; false when it cannot be reached.
    bool seek(uint32_t offset);
    uint32_t tell() const { return uint32_t(buf_pos_ + at_ - base_); }
    bool ended() const { return ended_; }

    // A byte, or -1 at the end.
    int byte() {
        if (at_ < len_) return buf_[at_++];
        return refill() ? buf_[at_++] : -1;
    }
    bool bytes(uint8_t* out, size_t n);
    bool skip(uint32_t n);
    bool le16(uint16_t& v);
    bool le32(uint32_t& v);
    bool be16(uint16_t& v);

private:
    bool refill();

    uint16_t file_;
    std::unique_ptr<uint8_t[]> buf_;
    size_t at_ = 0, len_ = 0;
    uint64_t buf_pos_ = 0;  // file offset of buf_[0]
    uint64_t base_ = 0, limit_ = 0xFFFFFFFFu;
    bool ended_ = false;
};

// What a header step finds. Rows are delivered one byte per pixel for up to
// 8 bits (the value indexes the palette), or blue, green, red, spare for
// true colour; CCITT-coded rows as run lengths (white first).
struct Picture {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0;    // bits per sample
    uint16_t planes = 1;
    bool bottom_up = false;
    bool right_to_left = false;
    bool interlaced = false;  // GIF: four passes
    bool runs = false;        // rows come as run lengths
    uint32_t printed_width = 0, printed_height = 0;  // thousandths of an inch, 0 when not stated
    std::array<qxplat::RGBQUAD, 256> palette{};
    qxplat::HMETAFILE metafile = nullptr;  // a metafile reader's result

    uint32_t depth() const { return uint32_t(bits) * planes; }
};

// One format: the header step, then one row step per source row.
class Decoder {
public:
    virtual ~Decoder() = default;
    // 0, or a negative result. A metafile reader leaves picture.metafile.
    virtual int header(Picture& picture) = 0;
    // Delivers the next row into out (width bytes, or width * 4 for true
    // colour); returns how many times the row is used (1 or more), or a
    // result of 0 or below.
    virtual int row(uint8_t* out) = 0;
    // Run-length rows: the run lengths, alternately index 0 and 1, that add up
    // to the width.
    virtual int runs(std::vector<uint32_t>& out) {
        out.clear();
        return kRefused;
    }
};

// The decoder of a built-in reader id (1 to 8), or null.
std::unique_ptr<Decoder> make_decoder(uint16_t reader, Input& in);
std::unique_ptr<Decoder> make_bmp(Input& in);
std::unique_ptr<Decoder> make_pcx(Input& in);
std::unique_ptr<Decoder> make_tga(Input& in);
std::unique_ptr<Decoder> make_gif(Input& in);
std::unique_ptr<Decoder> make_img(Input& in);
std::unique_ptr<Decoder> make_wmf(Input& in);
std::unique_ptr<Decoder> make_tiff(Input& in);
std::unique_ptr<Decoder> make_eps(Input& in);

// Grey value of a colour.
inline uint8_t grey(unsigned r, unsigned g, unsigned b) { return uint8_t((30 * r + 59 * g + 11 * b) / 100); }

// The library's table of entry procedures: the 32-bit ids that the reader
// records hold. Ids start at 1 and are never reused; the built-in entries
// have the first ones.
enum : uint32_t {
    kEntryRead = 1,
    kEntryDraw = 2,
    kEntryFree = 3,
};
uint32_t bind_entry(void* proc);
void* entry_of(uint32_t id);

// Loads an outside reader's library and runs its init entry when it must;
// 0, or the result RDIMAGE gives instead of reading.
int16_t prepare_reader(IMAGEREADER& reader, uint16_t id);

// The library's image table: a new zeroed record under a free id (null when
// none is left), the record of an id, and its removal.
IMAGERECORD* new_image();
IMAGERECORD* image_of(uint16_t handle);
void drop_image(uint16_t handle);

// A packed DIB seen in place: its colours (4-byte entries), rows and shape.
struct DibView {
    const uint8_t* colours = nullptr;
    uint32_t used = 0;
    const uint8_t* rows = nullptr;
    uint32_t width = 0, height = 0, bits = 0;
    uint64_t row_bytes = 0;  // all rows
};
// Checks a packed DIB of the given block size: a Windows header of 40 bytes
// or more, uncompressed, 1, 4, 8 or 24 bits, sides of 1 to 65,535, and all
// of its colours and rows inside the block.
bool view_dib(const uint8_t* p, size_t size, DibView& v);
inline uint32_t stride_of(uint32_t width, uint32_t bits) { return uint32_t(((uint64_t(width) * bits + 31) / 32) * 4); }

// Printed size in thousandths of an inch of n pixels at d per inch.
inline uint64_t printed_size(uint64_t n, uint64_t d) { return ((n + 1) * 1000 + d - 1) / d - 1; }

}  // namespace qx::image
