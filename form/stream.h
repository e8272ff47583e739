// The stream through which form files and the form clipboard move their
// bytes, and the helpers of the writer and the reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "form_internal.h"
#include "qx/util_buffile.h"

namespace qxform {

inline constexpr uint16_t kFormatVersion = 107;
inline constexpr uint16_t kSizeCount = 20;
inline constexpr uint16_t kHeaderSize = 52;
inline constexpr uint16_t kObjectHead = 14;
inline constexpr uint16_t kDataHead = 45;
inline constexpr uint16_t kExtensionSize = 98;
// Record sizes of this version by type, type word included.
inline constexpr uint16_t kRecordSizes[kSizeCount] = {52, 6,  1052, 24, 20, 18,  105, 24, 49, 49,
                                                      49, 49, 34,   10, 136, 40, 104, 88, 67, 67};

inline constexpr int16_t kMarkHost = -4;
inline constexpr int16_t kMarkEnd = -2;
inline constexpr int16_t kMarkTrailer = -3;

// Message numbers of files.
inline constexpr uint16_t kReadFailed = 64;   // "Problem reading file"
inline constexpr uint16_t kWriteFailed = 65;  // "Problem writing file"
inline constexpr uint16_t kWrongFormat = 67;  // "File data in wrong format"
inline constexpr uint16_t kCantOpenIn = 68;   // "Can't open input file"
inline constexpr uint16_t kCantOpenOut = 69;  // "Can't open output file"
inline constexpr uint16_t kLaterVersion = 107;
inline constexpr uint16_t kBadFormFile = 114;
inline constexpr uint16_t kClipboard = 158;
inline constexpr uint16_t kBlockNameExists = 218;
inline constexpr uint16_t kWrongFormType = 254;
inline constexpr uint16_t kNoAccess = 6;

struct FormStream {
    const FORMCONTEXT* ctx = nullptr;
    uint16_t ppi_x = 96, ppi_y = 96;
    PAGERECORD* page = nullptr;  // written page; the page read objects go to
    FORMRECORD* form = nullptr;
    uint32_t user = 0;
    BUFFILE* file = nullptr;
    // The stream's header.
    uint16_t version = kFormatVersion;
    uint16_t head_object = kObjectHead, head_data = kDataHead;
    uint16_t count = kSizeCount;
    uint16_t sizes[kSizeCount] = {};
    // A -4 marker waiting for the host's first bytes.
    bool marker_pending = false;
    // Writing to a temporary file beside the target.
    char temp[96] = {};
    std::string target;
};

void stream_setup(FormStream* s, const FORMCONTEXT* ctx, FORMRECORD* form, PAGERECORD* page, uint32_t user);

// Writing and reading bytes (any length).
uint16_t put(FormStream* s, const void* data, size_t n);
uint16_t get(FormStream* s, void* data, size_t n);
uint16_t skip(FormStream* s, size_t n);
uint16_t put_word(FormStream* s, uint16_t v);
uint16_t get_word(FormStream* s, uint16_t* v);
bool at_end(FormStream* s);

// A record image of fixed size, little-endian fields.
struct Record {
    std::vector<uint8_t> b;
    explicit Record(size_t n) : b(n, 0) {}
    void w8(size_t at, uint8_t v) {
        if (at < b.size()) b[at] = v;
    }
    void w16(size_t at, uint16_t v) {
        w8(at, uint8_t(v));
        w8(at + 1, uint8_t(v >> 8));
    }
    void w32(size_t at, uint32_t v) {
        w16(at, uint16_t(v));
        w16(at + 2, uint16_t(v >> 16));
    }
    void text(size_t at, const char* t, size_t field) {
        for (size_t i = 0; t && i + 1 < field && t[i] && at + i < b.size(); ++i) b[at + i] = uint8_t(t[i]);
    }
    uint8_t r8(size_t at) const { return at < b.size() ? b[at] : 0; }
    uint16_t r16(size_t at) const { return uint16_t(r8(at) | (r8(at + 1) << 8)); }
    uint32_t r32(size_t at) const { return r16(at) | (uint32_t(r16(at + 2)) << 16); }
    // A NUL-terminated text of a fixed field (cut at the field's end).
    std::string str(size_t at, size_t field) const {
        std::string t;
        for (size_t i = 0; i < field && at + i < b.size() && b[at + i]; ++i) t += char(b[at + i]);
        return t;
    }
};

// Files of a stream: a save writes a temporary file beside the target and
// replaces the target only when everything, the close included, succeeded.
uint16_t open_write(FormStream* s, const char* target);
uint16_t close_write(FormStream* s, uint16_t result);
uint16_t open_read(FormStream* s, const char* file, SUBHEAP heap, uint16_t buffer);
void close_read(FormStream* s);

// The clipboard transfer of the process.
bool clip_open();
uint16_t clip_begin_write();
uint16_t clip_begin_read(qxplat::HANDLE data);
uint32_t clip_position();
// Ends a transfer: a copy writes the used count and gives the block back
// (its handle, or null when it is freed).
qxplat::HGLOBAL clip_end(bool keep);
void clip_paste_offset(int dx, int dy);
void clip_get_offset(int* dx, int* dy);

// Header and records shared by the writer and the clipboard.
uint16_t write_header(FormStream* s, uint16_t kind);
uint16_t write_object(FormStream* s, FORMOBJECT* o);
void blocks_ready(FORMRECORD* f);
void reduce_files(FORMRECORD* f);

// The reader. A header of an older file answers 1001; read_older then
// reads the whole stream again from its start.
uint16_t read_header(FormStream* s);
uint16_t read_older(FormStream* s, uint16_t flags);
// A record read is announced to the host (operation 16 for its name, then 1).
uint16_t announce_read(FormStream* s, FORMHEAD* h);
// A page record of the form with its lists set up, not yet linked.
PAGERECORD* new_read_page(FORMRECORD* f);
// Rewinds a file stream to its first byte.
uint16_t rewind_stream(FormStream* s);
// The picture of an image chunk of an older file (layout mode 0, 1 or 2),
// with the palette block of its page chunk (empty: the page's palette).
uint16_t old_image_read(FormStream* s, IMAGEOBJECT* img, uint16_t mode, const std::vector<uint8_t>& palette,
                        uint16_t ppi_x, uint16_t ppi_y);
uint16_t record_loop(FormStream* s, uint16_t flags, FORMFILEHOSTPROC proc, bool renumber, bool clip);

// Image data after an image record.
uint16_t image_write(FormStream* s, IMAGEOBJECT* img);
uint16_t image_read(FormStream* s, IMAGEOBJECT* img);

}  // namespace qxform
