// Buffered files: one buffer over an aligned block of a DOS file, written
// back only when it holds changes, and a text line reader.
#include <cstring>

#include "qx/util_buffile.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"

using namespace qx::buf;

namespace {

// Error codes returned beside DOS errors, which are passed through unchanged; kShortWrite means
// DOS wrote fewer bytes than asked, and kNotText is BUFREADLINE's answer to a control byte it does
// not accept.
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kNoMemory = 8;
constexpr uint16_t kInvalidParameter = 87;
constexpr uint16_t kShortWrite = 0xFFFF;
constexpr uint16_t kNotText = 0xFFFE;

// file_offset is where the DOS pointer stood after the last fill, plus bytes written back since,
// and grown counts bytes appended past that. After a 100-byte fill at 1024 (file_offset 1124) and
// 50 appended bytes (valid 150, grown 50), 1124 + 50 - 150 gives 1024.
inline uint32_t buffer_start(const BUFFILE* f) {
    return f->file_offset + f->grown - f->valid;
}

// Reads a buffer's worth at the DOS file pointer.
uint16_t fill(BUFFILE* f) {
    // Reads wherever the DOS pointer stands, so callers seek first when the buffer should cover
    // another block; it drops grown and the dirty flag, so pending changes must be written back
    // before it is called.
    uint16_t got = 0;
    uint16_t e = DOSREADFILE(f->handle, data(f), size(f), &got);
    f->position = data(f);
    f->grown = 0;
    f->size_dirty &= uint16_t(~kDirty);
    // On a read error the buffer is left empty, so no stale bytes are read or written back later.
    if (e) {
        f->valid = f->unread = 0;
        return e;
    }
    f->valid = f->unread = got;
    f->file_offset += got;
    return 0;
}

// Writes the buffer's data where it belongs. The buffer keeps its data and
// now matches the file (nothing has grown beyond it).
uint16_t write_back(BUFFILE* f) {
    // The write goes to buffer_start, not to the DOS pointer, since an end seek or an earlier fill
    // has moved the pointer elsewhere.
    const uint32_t start = buffer_start(f);
    uint32_t pos = 0;
    if (uint16_t e = DOSSEEKFILE(f->handle, int32_t(start), 0, &pos)) return e;
    // A seek that lands anywhere else is reported as 1.
    if (pos != start) return 1;
    uint16_t put = 0;
    if (uint16_t e = DOSWRITEFILE(f->handle, data(f), f->valid, &put)) return e;
    if (put != f->valid) return kShortWrite;
    // The DOS pointer now stands at start + valid, which is file_offset + grown, so adding grown
    // keeps buffer_start unchanged and lets the next fill read the following block.
    f->file_offset += f->grown;
    f->grown = 0;
    f->size_dirty &= uint16_t(~kDirty);
    return 0;
}

inline uint16_t write_back_if_dirty(BUFFILE* f) {
    return (f->size_dirty & kDirty) ? write_back(f) : 0;
}

}  // namespace

QX_EXPORT uint16_t DOSOPENBYMODE(char* path, uint16_t mode, uint16_t* handle) {
    if (!path || !handle) return kInvalidParameter;
    if (!(mode & kModeCreate)) return DOSOPENFILE(path, mode & 0xFF, handle);
    if (mode & kModeTemp) return DOSCREATETEMPFILE(path, 0, handle);
    if (mode & kModeNew) return DOSCREATENEWFILE(path, 0, handle);
    return DOSCREATEFILE(path, 0, handle);
}

QX_EXPORT uint16_t BUFOPEN(char* path, uint16_t mode, uint16_t buffer_size, uint16_t heap,
                           BUFFILE** out) {
    if (!path || !out) return kInvalidParameter;
    *out = nullptr;
    // A zero size means 512 bytes; sizes above 0x7FFF are refused.
    if (buffer_size == 0) buffer_size = 512;
    if (buffer_size > 0x7FFF) return kInvalidParameter;
    void* block = nullptr;
    // One sub-heap block holds the BUFFILE and buffer_size more bytes; it is freed as one block on
    // each failure below and by BUFCLOSE.
    if (SUBHEAPALLOC(heap, uint32_t(sizeof(BUFFILE) + buffer_size), &block) || !block)
        return kNoMemory;
    auto* f = static_cast<BUFFILE*>(block);
    uint16_t h = 0;
    if (uint16_t e = DOSOPENBYMODE(path, mode, &h)) {
        SUBHEAPFREE(f);
        return e;
    }
    *f = BUFFILE{};
    f->size_dirty = buffer_size;
    f->handle = h;
    f->position = data(f);
    // The first block is read at once, and a read error undoes both the open and the allocation.
    if (uint16_t e = fill(f)) {
        DOSCLOSEFILE(h);
        SUBHEAPFREE(f);
        return e;
    }
    *out = f;
    return 0;
}

QX_EXPORT uint16_t BUFCLOSE(BUFFILE* f) {
    if (!f) return kInvalidHandle;
    // The handle is closed and the memory freed even when writing back fails; that write error is
    // returned in preference to the close result.
    uint16_t e = write_back_if_dirty(f);
    uint16_t c = DOSCLOSEFILE(f->handle);
    SUBHEAPFREE(f);
    return e ? e : c;
}

QX_EXPORT uint16_t BUFCOMMIT(BUFFILE* f) {
    if (!f) return kInvalidHandle;
    uint16_t e = write_back_if_dirty(f);
    uint16_t c = DOSCOMMITFILE(f->handle);
    return e ? e : c;
}

QX_EXPORT uint16_t BUFSEEK(BUFFILE* f, int32_t offset, uint16_t origin, uint32_t* position) {
    if (!f) return kInvalidHandle;
    uint32_t target = 0;
    if (origin == 0) {
        target = uint32_t(offset);
    } else if (origin == 1) {
        // The reader's place is buffer_start plus the bytes already passed, which works out to
        // file_offset + grown - unread.
        uint32_t logical = f->file_offset + f->grown - f->unread;
        int64_t t = int64_t(logical) + offset;
        // Targets below 0 or beyond 32 bits are refused with 25 before anything moves.
        if (t < 0 || t > 0xFFFFFFFFll) return 25;
        target = uint32_t(t);
    } else if (origin == 2) {
        uint32_t end = 0;
        if (uint16_t e = DOSSEEKFILE(f->handle, 0, 2, &end)) return e;
        // Bytes appended in the buffer are part of the file too.
        const uint32_t data_end = buffer_start(f) + f->valid;
        if (data_end > end) end = data_end;
        int64_t t = int64_t(end) + offset;
        if (t < 0 || t > 0xFFFFFFFFll) return 25;
        target = uint32_t(t);
    } else {
        return 1;
    }
    // Targets round down to a multiple of the buffer size: with 512-byte buffers, 1300 lies in the
    // block at 1024, at offset 276.
    const uint32_t block = target - target % size(f);
    if (buffer_start(f) == block) {
        // Same block: the buffer is kept, and only an end seek moved the DOS pointer, which goes
        // back to file_offset so the next fill reads after the buffer.
        if (origin == 2) {
            uint32_t pos = 0;
            if (uint16_t e = DOSSEEKFILE(f->handle, int32_t(f->file_offset), 0, &pos)) return e;
        }
    } else {
        // Another block: pending changes go out first, since fill discards them.
        if (uint16_t e = write_back_if_dirty(f)) return e;
        uint32_t pos = 0;
        if (uint16_t e = DOSSEEKFILE(f->handle, int32_t(block), 0, &pos)) return e;
        f->file_offset = block;
        if (uint16_t e = fill(f)) return e;
    }
    const uint32_t rel = target - block;
    // A target past the data held leaves the reader at the end of the data and returns 1 without
    // storing position.
    if (rel > f->valid) {
        f->position = data(f) + f->valid;
        f->unread = 0;
        return 1;
    }
    f->position = data(f) + rel;
    f->unread = uint16_t(f->valid - rel);
    if (position) *position = target;
    return 0;
}

QX_EXPORT uint16_t BUFWRITE(BUFFILE* f, const void* source, uint16_t count) {
    if (!f) return kInvalidHandle;
    auto* src = static_cast<const uint8_t*>(source);
    while (count) {
        uint16_t used = uint16_t(f->position - data(f));
        uint16_t space = uint16_t(size(f) - used);
        if (space == 0) {
            // Data that grew past what was read ran past the file's end: once
            // written back the file ends here, and the next block starts empty.
            const bool at_end = f->grown != 0;
            if (uint16_t e = write_back_if_dirty(f)) return e;
            if (at_end) {
                f->position = data(f);
                f->valid = f->unread = 0;
                continue;
            }
            if (uint16_t e = fill(f)) return e;
            continue;
        }
        // Bytes written over still-unread data only use up unread; the rest extend the data. With
        // unread 10 and n 30, valid and grown each rise by 20.
        uint16_t n = count < space ? count : space;
        std::memcpy(f->position, src, n);
        if (n > f->unread) {
            uint16_t extra = uint16_t(n - f->unread);
            f->valid += extra;
            f->grown += extra;
            f->unread = 0;
        } else {
            f->unread -= n;
        }
        f->position += n;
        src += n;
        count -= n;
        f->size_dirty |= kDirty;
    }
    return 0;
}

QX_EXPORT uint16_t BUFWRITEBYTE(BUFFILE* f, uint8_t byte) {
    if (!f) return kInvalidHandle;
    // Fast path for one byte appended at the data's end while the buffer still has room.
    if (f->valid < size(f) && f->position == data(f) + f->valid) {
        *f->position++ = byte;
        f->valid++;
        f->grown++;
        f->unread = 0;
        f->size_dirty |= kDirty;
        return 0;
    }
    return BUFWRITE(f, &byte, 1);
}

QX_EXPORT int16_t BUFREADBYTE(BUFFILE* f) {
    if (!f) return -1;
    f->unread++;  // the caller counted the byte it did not get
    // A short buffer already holds the file's last bytes, so there is nothing more to read and the
    // restored count stays.
    if (f->valid < size(f)) return -1;
    if (write_back_if_dirty(f)) return -1;
    // A fresh block is read only after any changes went out; an empty block means end of file.
    if (fill(f) || f->valid == 0) return -1;
    f->unread--;
    return *f->position++;
}

QX_EXPORT uint16_t BUFREAD(BUFFILE* f, void* destination, uint16_t count) {
    if (!f) return kInvalidHandle;
    auto* dst = static_cast<uint8_t*>(destination);
    while (count) {
        if (f->unread == 0) {
            // A short buffer means end of file: 1 is returned, and bytes already copied stay in
            // destination.
            if (f->valid < size(f)) return 1;
            if (uint16_t e = write_back_if_dirty(f)) return e;
            if (uint16_t e = fill(f)) return e;
            if (f->valid == 0) return 1;
        }
        uint16_t n = count < f->unread ? count : f->unread;
        std::memcpy(dst, f->position, n);
        f->position += n;
        f->unread -= n;
        dst += n;
        count -= n;
    }
    return 0;
}

QX_EXPORT uint16_t BUFREADLINE(BUFFILE* f, char* line, uint16_t room, uint16_t* length) {
    // length is cleared first, so every failure leaves it 0.
    if (length) *length = 0;
    if (!f || !line) return kInvalidHandle;
    // Zero room cannot hold even the terminator.
    if (room == 0) return 1;
    uint16_t n = 0;
    enum { kNone, kFromEscape, kFromFF } literal = kNone;
    for (;;) {
        int b = get_byte(f);
        // End of input ends the line with length n, while a newline gives n + 1, so a lone "\n"
        // yields 1 and an exhausted file yields 0.
        if (b < 0) {
            line[n] = 0;
            if (length) *length = n;
            return 0;
        }
        const uint8_t c = uint8_t(b);
        // Printable bytes and the byte after an escape are copied as they stand; each copy keeps
        // one byte spare for the terminator.
        if (c >= 0x20 || literal != kNone) {
            if (room - n < 2) return 1;
            line[n++] = char(c);
            // 0xFF makes the next byte literal, and so do 0x16 and 0x1B, except directly after
            // 0xFF, where they are that literal byte and the chain ends.
            if (c == 0xFF) literal = kFromFF;
            else if ((c == 0x16 || c == 0x1B) && literal != kFromFF) literal = kFromEscape;
            else literal = kNone;
            continue;
        }
        switch (c) {
            // These bytes are dropped without ending the line.
            case 0x00:
            case 0x0C:
            case 0x0D:
            case 0x1A:
                break;
            case 0x09: {
                // A tab pads to the next multiple of 8: at n 5 it adds 3 blanks, at n 8 a full 8;
                // the check keeps room for the terminator too.
                const uint16_t blanks = uint16_t(8 - (n & 7));
                if (room - n < blanks + 1) return 1;
                std::memset(line + n, ' ', blanks);
                n += blanks;
                break;
            }
            case 0x0A:
                line[n] = 0;
                if (length) *length = uint16_t(n + 1);
                return 0;
            case 0x16:
            case 0x1B:
                if (room - n < 2) return 1;
                line[n++] = char(c);
                literal = kFromEscape;
                break;
            default:
                // Any other control byte means the input is not text.
                return kNotText;
        }
    }
}

QX_EXPORT uint16_t BUFATEOF(BUFFILE* f) {
    if (!f) return 1;
    // A full buffer may have more data behind it, so end of file is only a short buffer read to
    // its end; a null file counts as at end.
    return (f->valid < size(f) && f->unread == 0) ? 1 : 0;
}
