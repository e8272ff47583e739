// Small KERNEL services.
#pragma once
#include <cstdint>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

inline constexpr uint32_t WF_PMODE = 0x0001;
inline constexpr uint32_t WF_CPU386 = 0x0004;
inline constexpr uint32_t WF_CPU486 = 0x0008;
inline constexpr uint32_t WF_STANDARD = 0x0010;
inline constexpr uint32_t WF_ENHANCED = 0x0020;
inline constexpr uint32_t WF_80x87 = 0x0400;

// The system's flags: protected, enhanced mode on a 486 with a coprocessor.
QXPLAT_API uint32_t GetWinFlags();

// Ends the program at once with the exit code (nothing is cleaned up).
[[noreturn]] QXPLAT_API void FatalExit(int code);

}  // namespace qxplat
