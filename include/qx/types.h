// Types shared by every deliverable.
#pragma once
#include <cstdint>

extern "C" {

// A message number: 0 is success, any other value is the id of the message text.
typedef uint16_t MSGNUM;

// Filled by each library's version function.
struct LIBVERSIONRECORD {
    uint32_t version;  // 0x00010030: low word 0x30, high word 1
    uint16_t build;    // 367
};

// One entry of a library's ordinal table; the table ends with ordinal 0.
struct QXORDINAL {
    uint16_t ordinal;
    void* proc;
};

}  // extern "C"

namespace qx {
inline constexpr uint32_t kLibVersion = 0x00010030u;
inline constexpr uint16_t kLibBuild = 367;

// Fills a version record as every library of the system does.
inline uint16_t fill_version(LIBVERSIONRECORD* rec) {
    if (rec) {
        rec->version = kLibVersion;
        rec->build = kLibBuild;
    }
    return 0;
}

// The main program's test of a version record: low word 0x30, high word 1,
// build (unsigned) at least 367.
inline bool version_matches(const LIBVERSIONRECORD& rec) {
    return (rec.version & 0xFFFFu) == 0x30u && (rec.version >> 16) == 1u && rec.build >= kLibBuild;
}
}  // namespace qx
