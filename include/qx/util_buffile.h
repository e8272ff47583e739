// Buffered files of QXUTIL30: a DOS file with one buffer from a sub-heap.
#pragma once
#include <cstdint>

#include "qx/export.h"

extern "C" {

struct BUFFILE {
    uint16_t size_dirty;    // bits 0-14 buffer size; bit 15 the buffer holds unwritten bytes
    uint8_t* position;      // next byte in the buffer
    uint32_t file_offset;   // file offset just past the buffer's data as the file last saw it
    uint16_t valid;         // bytes of data in the buffer
    uint16_t unread;        // bytes between the position and the end of the data
    uint16_t grown;         // bytes the data grew beyond what was read
    uint16_t handle;        // DOS handle
    // the buffer's bytes follow the record
};

}  // extern "C"

// mode: low byte a DOS open mode; 0x100 create (with 0x400 only a new file,
// with 0x800 a temporary file in the directory the path names).
QX_EXPORT uint16_t BUFOPEN(char* path, uint16_t mode, uint16_t buffer_size, uint16_t heap,
                           BUFFILE** out);
QX_EXPORT uint16_t DOSOPENBYMODE(char* path, uint16_t mode, uint16_t* handle);
QX_EXPORT uint16_t BUFCLOSE(BUFFILE* file);
QX_EXPORT uint16_t BUFCOMMIT(BUFFILE* file);
QX_EXPORT uint16_t BUFSEEK(BUFFILE* file, int32_t offset, uint16_t origin, uint32_t* position);
QX_EXPORT uint16_t BUFWRITEBYTE(BUFFILE* file, uint8_t byte);
// The refill path of sequential reading (see qx::buf::get_byte).
QX_EXPORT int16_t BUFREADBYTE(BUFFILE* file);
QX_EXPORT uint16_t BUFWRITE(BUFFILE* file, const void* source, uint16_t count);
QX_EXPORT uint16_t BUFREAD(BUFFILE* file, void* destination, uint16_t count);
QX_EXPORT uint16_t BUFREADLINE(BUFFILE* file, char* line, uint16_t size, uint16_t* length);
QX_EXPORT uint16_t BUFATEOF(BUFFILE* file);

namespace qx::buf {
inline constexpr uint16_t kDirty = 0x8000;
inline constexpr uint16_t kModeCreate = 0x100;
inline constexpr uint16_t kModeNew = 0x400;
inline constexpr uint16_t kModeTemp = 0x800;

inline uint8_t* data(BUFFILE* f) { return reinterpret_cast<uint8_t*>(f + 1); }
inline uint16_t size(const BUFFILE* f) { return f->size_dirty & 0x7FFF; }

// Sequential reading: takes a byte straight from the buffer, or refills it.
// Returns the byte or -1.
inline int get_byte(BUFFILE* f) {
    if (f->unread-- > 0) return *f->position++;
    return BUFREADBYTE(f);
}
}  // namespace qx::buf
