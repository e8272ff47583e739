// Message numbers returned by the catalogue and the cruncher.
#pragma once
#include <cstdint>

namespace qx::uwin::msg {
inline constexpr uint16_t kNameTooLong = 14;          // "Name too long"
inline constexpr uint16_t kInvalidNumericParam = 27;  // "Invalid numeric parameter"
inline constexpr uint16_t kStringTooLong = 33;        // "String too long"
inline constexpr uint16_t kNumberRange = 38;          // "Number out of range"
inline constexpr uint16_t kInvalidNumber = 39;        // "Invalid numeric format"
inline constexpr uint16_t kIncomplete = 83;           // "Incomplete statement. Check for a missing field or value"
inline constexpr uint16_t kInsufficientMemory = 88;   // "Insufficient memory"
}  // namespace qx::uwin::msg
