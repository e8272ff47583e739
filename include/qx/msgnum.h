// Message numbers used across deliverables. Each is also the id of its text.
#pragma once
#include <cstdint>

namespace qx::msg {
inline constexpr uint16_t kOk = 0;
inline constexpr uint16_t kInsufficientMemory = 88;
inline constexpr uint16_t kOutOfDate = 295;  // "This file is out of date"
}  // namespace qx::msg
