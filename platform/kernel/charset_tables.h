// Code page tables (bytes 0x80-0xFF).
#pragma once

namespace qxplat::cp {
extern const char16_t kCp437[128];
extern const char16_t kCp865[128];
extern const char16_t kCp1252[128];
}  // namespace qxplat::cp
