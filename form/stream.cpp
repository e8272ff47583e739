// The stream layer: every byte of a form file or of the form clipboard goes
// through FWRITE and FREAD. While a clipboard transfer is open, they move
// bytes to and from the transfer's global block (a 32-bit used count, then
// the data) whatever stream they are given; otherwise to and from the
// stream's buffered file.
#include <algorithm>
#include <cstring>

#include "qx/export.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"
#include "qxplat/globalmem.h"
#include "stream.h"

namespace qxform {
namespace {

// Buffer size given to BUFOPEN for the temporary output file.
constexpr uint16_t kBuffer = 16384;

// The one clipboard transfer of the process. pos starts at 4, past the stored used count; dx and
// dy are cleared with the rest whenever a transfer begins or ends.
struct Transfer {
    bool open = false;
    bool writing = false;
    qxplat::HGLOBAL block = nullptr;  // ours while copying
    uint8_t* data = nullptr;
    uint32_t size = 0;  // allocated (copy) or readable (paste) bytes
    uint32_t pos = 0;
    int dx = 0, dy = 0;
};

// A function-local static shared by every stream, so at most one transfer is open at a time.
Transfer& transfer() {
    static Transfer t;
    return t;
}

// When the write would reach the block's end, the block grows by count plus 1024; the >= test
// keeps one spare byte. Size 1024, pos 1000, count 30 grows to 2078. If the reallocation fails,
// the old block is locked again so the bytes already written stay reachable.
uint16_t clip_write(const void* src, uint16_t count) {
    Transfer& t = transfer();
    if (uint64_t(t.pos) + count >= t.size) {
        uint64_t grown = uint64_t(t.size) + count + 1024;
        if (grown > 0xFFFFFFFFu) return kNoMemory;
        qxplat::GlobalUnlock(t.block);
        qxplat::HGLOBAL h = qxplat::GlobalReAlloc(t.block, size_t(grown), qxplat::GMEM_MOVEABLE);
        if (!h) {
            t.data = static_cast<uint8_t*>(qxplat::GlobalLock(t.block));
            return kNoMemory;
        }
        t.block = h;
        t.data = static_cast<uint8_t*>(qxplat::GlobalLock(h));
        if (!t.data) return kNoMemory;
        t.size = uint32_t(grown);
    }
    std::memcpy(t.data + t.pos, src, count);
    t.pos += count;
    return 0;
}

// Copies what remains, up to count, and advances pos by that much; a short read still copies the
// available bytes before returning kReadFailed.
uint16_t clip_read(void* dst, uint16_t count) {
    Transfer& t = transfer();
    uint32_t n = t.pos < t.size ? std::min<uint32_t>(count, t.size - t.pos) : 0;
    if (n) std::memcpy(dst, t.data + t.pos, n);
    t.pos += n;
    return n < count ? kReadFailed : 0;
}

// While a transfer is open, s is ignored, so even a null stream writes to the block.
uint16_t raw_write(FormStream* s, const void* buffer, uint16_t count) {
    if (transfer().open) return clip_write(buffer, count);
    if (!s || !s->file) return kWriteFailed;
    return BUFWRITE(s->file, buffer, count) ? kWriteFailed : 0;
}

}  // namespace

void stream_setup(FormStream* s, const FORMCONTEXT* ctx, FORMRECORD* form, PAGERECORD* page, uint32_t user) {
    s->ctx = ctx;
    s->ppi_x = ctx ? ctx->ppi_x : screen_ppi_x();
    s->ppi_y = ctx ? ctx->ppi_y : screen_ppi_y();
    s->form = form;
    s->page = page;
    s->user = user;
    std::copy(std::begin(kRecordSizes), std::end(kRecordSizes), s->sizes);
}

// Splits n into pieces of at most 0xFFFF because FWRITE takes a 16-bit count; on the first failure
// the earlier pieces stay written.
uint16_t put(FormStream* s, const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    while (n) {
        uint16_t piece = uint16_t(std::min<size_t>(n, 0xFFFF));
        if (uint16_t r = FWRITE(s, p, piece)) return r;
        p += piece;
        n -= piece;
    }
    return 0;
}

// Reads in pieces for the same reason as put; a failure leaves data partly filled.
uint16_t get(FormStream* s, void* data, size_t n) {
    auto* p = static_cast<uint8_t*>(data);
    while (n) {
        uint16_t piece = uint16_t(std::min<size_t>(n, 0xFFFF));
        if (uint16_t r = FREAD(s, p, piece)) return r;
        p += piece;
        n -= piece;
    }
    return 0;
}

// Discards bytes by reading them in 512-byte pieces, which also works during a clipboard transfer,
// where nothing can seek.
uint16_t skip(FormStream* s, size_t n) {
    uint8_t buf[512];
    while (n) {
        size_t piece = std::min(n, sizeof buf);
        if (uint16_t r = get(s, buf, piece)) return r;
        n -= piece;
    }
    return 0;
}

// Low byte first, matching get_word and Record.
uint16_t put_word(FormStream* s, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return put(s, b, 2);
}

uint16_t get_word(FormStream* s, uint16_t* v) {
    uint8_t b[2];
    if (uint16_t r = get(s, b, 2)) return r;
    *v = uint16_t(b[0] | (b[1] << 8));
    return 0;
}

// During a transfer the end is the stored count of a paste or the allocated size of a copy; a
// stream without a file counts as ended.
bool at_end(FormStream* s) {
    Transfer& t = transfer();
    if (t.open) return t.pos >= t.size;
    return !s->file || BUFATEOF(s->file);
}

// Only a file stream can go back; during a transfer this fails with kReadFailed.
uint16_t rewind_stream(FormStream* s) {
    if (transfer().open || !s->file) return kReadFailed;
    return BUFSEEK(s->file, 0, 0, nullptr) ? kReadFailed : 0;
}

// A target without a name part is refused. s->form must already be set, since its heap backs the
// buffer. On failure temp is cleared, so close_write then neither renames nor deletes anything.
uint16_t open_write(FormStream* s, const char* target) {
    char dir[80] = {}, name[16] = {};
    if (PATHSPLIT(target, dir, name, nullptr, nullptr) || !name[0]) return kCantOpenOut;
    std::memcpy(s->temp, dir, sizeof dir);
    s->target = target;
    if (BUFOPEN(s->temp, qx::buf::kModeCreate | qx::buf::kModeTemp | 0x12, kBuffer, s->form->heap, &s->file)) {
        s->file = nullptr;
        s->temp[0] = 0;
        return kCantOpenOut;
    }
    return 0;
}

// A failing close turns success into kWriteFailed, while an earlier error passes through. The
// temporary file replaces the target only if result is still 0 and is deleted otherwise.
uint16_t close_write(FormStream* s, uint16_t result) {
    if (s->file) {
        if (BUFCLOSE(s->file) && !result) result = kWriteFailed;
        s->file = nullptr;
    }
    if (!s->temp[0]) return result;
    if (!result && qxplat::dos_replace(s->temp, s->target.c_str())) result = kCantOpenOut;
    if (result) DOSDELETEFILE(s->temp);
    s->temp[0] = 0;
    return result;
}

// A name of 96 characters or more is refused rather than cut.
uint16_t open_read(FormStream* s, const char* file, SUBHEAP heap, uint16_t buffer) {
    char path[96] = {};
    size_t n = strnlen(file, sizeof path);
    if (n >= sizeof path) return kCantOpenIn;
    std::memcpy(path, file, n);
    if (BUFOPEN(path, 0x20, buffer, heap, &s->file)) {
        s->file = nullptr;
        return kCantOpenIn;
    }
    return 0;
}

void close_read(FormStream* s) {
    if (s->file) BUFCLOSE(s->file);
    s->file = nullptr;
}

bool clip_open() { return transfer().open; }

// Clears the transfer, offset included, and starts a 1024-byte locked block with pos 4, leaving
// room for the count clip_end writes.
uint16_t clip_begin_write() {
    Transfer& t = transfer();
    t = Transfer{};
    t.block = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, 1024);
    if (!t.block) return kNoMemory;
    t.data = static_cast<uint8_t*>(qxplat::GlobalLock(t.block));
    if (!t.data) {
        qxplat::GlobalFree(t.block);
        t.block = nullptr;
        return kNoMemory;
    }
    t.size = 1024;
    t.pos = 4;
    t.open = t.writing = true;
    return 0;
}

// The stored count of a pasted block is bounded by the block's real size; a
// count below 4 is refused.
uint16_t clip_begin_read(qxplat::HANDLE data) {
    // A 200-byte block whose first four bytes hold 150 gives size 150, read from byte 4; a stored
    // 300 is refused. The block stays locked until clip_end.
    Transfer& t = transfer();
    t = Transfer{};
    auto h = static_cast<qxplat::HGLOBAL>(data);
    size_t real = qxplat::GlobalSize(h);
    auto* p = static_cast<uint8_t*>(qxplat::GlobalLock(h));
    if (!p) return kNoMemory;
    // Little-endian 32-bit count; a block under 4 bytes reads as 0 and is refused.
    uint32_t stored = real >= 4 ? uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)) : 0;
    if (stored < 4 || stored > real) {
        qxplat::GlobalUnlock(h);
        return kWrongFormat;
    }
    t.block = h;
    t.data = p;
    t.size = stored;
    t.pos = 4;
    t.open = true;
    return 0;
}

uint32_t clip_position() { return transfer().pos; }

// A copy writes pos into the first four bytes, then returns the block when keep is set and data
// follows the count, freeing it otherwise. A paste only unlocks its block. Every call clears the
// transfer, offset included.
qxplat::HGLOBAL clip_end(bool keep) {
    Transfer& t = transfer();
    qxplat::HGLOBAL out = nullptr;
    if (t.open && t.writing) {
        if (t.data) {
            uint32_t used = t.pos;
            t.data[0] = uint8_t(used);
            t.data[1] = uint8_t(used >> 8);
            t.data[2] = uint8_t(used >> 16);
            t.data[3] = uint8_t(used >> 24);
        }
        qxplat::GlobalUnlock(t.block);
        if (keep && t.pos > 4)
            out = t.block;
        else
            qxplat::GlobalFree(t.block);
    } else if (t.open) {
        qxplat::GlobalUnlock(t.block);
    }
    t = Transfer{};
    return out;
}

// The offset is cleared by clip_begin_write, clip_begin_read and clip_end, so it must be set after
// a transfer begins.
void clip_paste_offset(int dx, int dy) {
    transfer().dx = dx;
    transfer().dy = dy;
}

void clip_get_offset(int* dx, int* dy) {
    *dx = transfer().dx;
    *dy = transfer().dy;
}

}  // namespace qxform

using namespace qxform;

// A zero count writes nothing, not even a pending marker. The marker, kMarkHost as a
// low-byte-first word, goes out once before the first non-empty write after marker_pending is set.
QX_EXPORT uint16_t FWRITE(void* stream, const void* buffer, uint16_t count) {
    if (!count) return 0;
    auto* s = static_cast<FormStream*>(stream);
    if (s && s->marker_pending) {
        s->marker_pending = false;
        uint8_t m[2] = {uint8_t(uint16_t(kMarkHost)), uint8_t(uint16_t(kMarkHost) >> 8)};
        if (uint16_t r = raw_write(s, m, 2)) return r;
    }
    return raw_write(s, buffer, count);
}

// Whenever a transfer is open, reads come from the clipboard whatever stream is passed; otherwise
// a stream without a file fails.
QX_EXPORT uint16_t FREAD(void* stream, void* buffer, uint16_t count) {
    if (!count) return 0;
    if (transfer().open) return clip_read(buffer, count);
    auto* s = static_cast<FormStream*>(stream);
    if (!s || !s->file) return kReadFailed;
    return BUFREAD(s->file, buffer, count) ? kReadFailed : 0;
}
