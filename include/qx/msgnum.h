// Message numbers used across deliverables. Each is also the id of its text.
#pragma once
#include <cstdint>

namespace qx::msg {
inline constexpr uint16_t kOk = 0;
inline constexpr uint16_t kInsufficientMemory = 88;
inline constexpr uint16_t kOutOfDate = 295;                  // "This file is out of date"
inline constexpr uint16_t kEndOfFile = 10;                   // "End of file"
inline constexpr uint16_t kBreak = 11;                       // "Break"
inline constexpr uint16_t kInvalidParameter = 41;            // "Invalid parameter"
inline constexpr uint16_t kCantOpenFile = 52;                // "Can't open this file"
inline constexpr uint16_t kProblemAllocatingMemory = 63;     // "Problem allocating memory"
inline constexpr uint16_t kWrongFormat = 67;                 // "File data in wrong format"
inline constexpr uint16_t kProblemReadingDataFile = 75;      // "Problem reading data file"
inline constexpr uint16_t kProblemWritingDataFile = 76;      // "Problem writing data file"
inline constexpr uint16_t kProblemPositioningDataFile = 77;  // "Problem positioning in data file"
inline constexpr uint16_t kInternalError = 89;               // "Internal error"
inline constexpr uint16_t kSharingViolation = 138;           // "Access denied. Sharing violation"
inline constexpr uint16_t kDiskFull = 153;                   // "Write failed. Disk is full"
inline constexpr uint16_t kCantOpenLibrary = 165;            // "Can't open library"
inline constexpr uint16_t kMciFailed = 226;                  // "Problem sending MCI string"
}  // namespace qx::msg
