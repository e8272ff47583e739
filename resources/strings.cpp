// String loaders.
#include <algorithm>
#include <array>
#include <cstring>

#include "qx/export.h"
#include "strtable.h"

namespace qxdata {

namespace {

// The table's entries by blocks of 16 ids: block b is [first[b], first[b + 1]).
constexpr int kBlockShift = 4;
constexpr size_t kBlocks = (size_t(1) << 16 >> kBlockShift) + 1;

const std::array<uint32_t, kBlocks>& blocks() {
    static const std::array<uint32_t, kBlocks> first = [] {
        std::array<uint32_t, kBlocks> f{};
        size_t e = 0;
        for (size_t b = 0; b < kBlocks; ++b) {
            while (e < kStringCount && (size_t(kStrings[e].id) >> kBlockShift) < b) ++e;
            f[b] = uint32_t(e);
        }
        return f;
    }();
    return first;
}

}  // namespace

std::string_view find_string(uint16_t id) {
    const auto& first = blocks();
    const size_t b = size_t(id) >> kBlockShift;
    const StringEntry* begin = kStrings + first[b];
    const StringEntry* end = kStrings + first[b + 1];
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
