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

// The OEM text of a string id; empty when the library has none.
std::string_view find_string(uint16_t id);

}  // namespace qxdata
