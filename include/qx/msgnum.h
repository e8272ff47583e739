// Message numbers used across deliverables. Each is also the id of its text.
// The constants of numbers 1 to 999 are generated from the string table
// (qx/messages.h in the build tree), named after their texts: "No file
// selected" is kNoFileSelected. The names below are older, shorter names of
// a few of them.
#pragma once
#include <cstdint>

#include "qx/messages.h"

namespace qx::msg {
inline constexpr uint16_t kOk = 0;
inline constexpr uint16_t kOutOfDate = kThisFileIsOutOfDate;
inline constexpr uint16_t kCantOpenFile = kCantOpenThisFile;
inline constexpr uint16_t kWrongFormat = kFileDataInWrongFormat;
inline constexpr uint16_t kProblemPositioningDataFile = kProblemPositioningInDataFile;
inline constexpr uint16_t kSharingViolation = kAccessDenied;
inline constexpr uint16_t kDiskFull = kWriteFailed;
}  // namespace qx::msg
