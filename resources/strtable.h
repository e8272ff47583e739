// The string table compiled from the sources in strings/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qxdata {

struct StringEntry {
    uint16_t id;
    uint16_t length;
    uint32_t offset;  // into kStringBytes; each text is followed by NUL
};

// Sorted by id, no id twice.
extern const StringEntry kStrings[];
extern const std::size_t kStringCount;
extern const char kStringBytes[];

// The entries of ids [b << kStringBlockShift, (b + 1) << kStringBlockShift)
// are [kStringBlocks[b], kStringBlocks[b + 1]).
constexpr int kStringBlockShift = 4;
constexpr std::size_t kStringBlockCount = (std::size_t(1) << 16 >> kStringBlockShift) + 1;
extern const uint32_t kStringBlocks[kStringBlockCount];

// The OEM text of a string id; empty when the library has none.
std::string_view find_string(uint16_t id);

}  // namespace qxdata
