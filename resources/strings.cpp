// String loaders.
#include <algorithm>
#include <cstring>

#include "qx/export.h"
#include "strtable.h"

namespace qxdata {

std::string_view find_string(uint16_t id) {
    const size_t b = size_t(id) >> kStringBlockShift;
    const StringEntry* begin = kStrings + kStringBlocks[b];
    const StringEntry* end = kStrings + kStringBlocks[b + 1];
    const StringEntry* it =
        std::lower_bound(begin, end, id, [](const StringEntry& e, uint16_t v) { return e.id < v; });
    if (it == end || it->id != id || it->length == 0) return {};
    return std::string_view(kStringBytes + it->offset, it->length);
}

namespace {

// Copies as the platform's string loader does: at most size - 1 bytes and a
// NUL; nothing at all for a null buffer or a size below 1.
int16_t copy_text(std::string_view text, char* buf, int16_t size) {
    if (!buf || size <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    if (n) std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int16_t>(n);
}

}  // namespace
}  // namespace qxdata

namespace qxdata {
// OEM to ANSI for the texts handed out by QXLOADSTRING.
void oem_to_ansi_inplace(char* text, size_t len);
}  // namespace qxdata

QX_EXPORT int16_t QXLOADSTRING(uint16_t id, char* buf, int16_t size) {
    int16_t n = qxdata::copy_text(qxdata::find_string(id), buf, size);
    if (n > 0) qxdata::oem_to_ansi_inplace(buf, static_cast<size_t>(n));
    return n;
}

QX_EXPORT int16_t QXLOADOEMSTRING(uint16_t id, char* buf, int16_t size) {
    // The texts are held in OEM bytes already.
    return qxdata::copy_text(qxdata::find_string(id), buf, size);
}
