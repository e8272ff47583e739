// Byte-level memory functions.
#include <cstring>

#include "qx/export.h"
#include "qx/util_number.h"

namespace {
const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }
}  // namespace

// A null buffer or a zero count does nothing.
QX_EXPORT void MEMFILL(void* buf, uint16_t count, uint8_t byte) {
    if (buf && count) std::memset(buf, byte, count);
}

// The source comes first, unlike memmove, and overlapping blocks are handled.
QX_EXPORT void MEMMOVETO(const void* src, void* dst, uint16_t count) {
    if (src && dst && count) std::memmove(dst, src, count);
}

// A zero count returns 0 without reading either pointer; otherwise the sign is cut down to -1, 0
// or 1.
QX_EXPORT int16_t MEMCOMPARE(const void* a, const void* b, uint16_t count) {
    if (!count) return 0;
    int r = std::memcmp(a, b, count);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

QX_EXPORT int32_t MEMFINDBYTE(const void* buf, uint16_t count, uint8_t byte) {
    if (!buf || !count) return -1;
    const void* p = std::memchr(buf, byte, count);
    return p ? static_cast<int32_t>(bytes(p) - bytes(buf)) : -1;
}

// Gives the index of the first byte that differs from `byte`, or -1 when every byte matches or the
// count is 0.
QX_EXPORT int32_t MEMSKIPBYTE(const void* buf, uint16_t count, uint8_t byte) {
    if (!buf) return -1;
    const unsigned char* p = bytes(buf);
    for (uint32_t i = 0; i < count; ++i)
        if (p[i] != byte) return static_cast<int32_t>(i);
    return -1;
}

QX_EXPORT int32_t MEMFINDWORD(const uint16_t* words, uint16_t count, uint16_t value) {
    if (!words) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t w;
        // Each word is read through memcpy, so the array needs no alignment.
        std::memcpy(&w, bytes(words) + 2 * i, 2);
        if (w == value) return static_cast<int32_t>(i);
    }
    return -1;
}

// When the common part is equal, the shorter block is less: "ab" against "abc" gives -1.
QX_EXPORT int16_t MEMCOMPARELEN(uint16_t len_a, const void* a, uint16_t len_b, const void* b) {
    int16_t r = MEMCOMPARE(a, b, len_a < len_b ? len_a : len_b);
    if (r) return r;
    return len_a < len_b ? -1 : len_a > len_b ? 1 : 0;
}

// A 32-bit count allows blocks longer than 65535 bytes.
QX_EXPORT void MEMMOVEHUGE(const void* src, void* dst, uint32_t count) {
    if (src && dst && count) std::memmove(dst, src, count);
}
