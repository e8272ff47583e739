// A named file (program, query, update, key or form file) and the named lock
// that keeps other users from saving over it while it is being edited. The
// record is embedded in the record of whatever was loaded from the file; in
// memory only. The lock's kind comes from the file's extension.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/export.h"

extern "C" {

struct REPORTHOST;

struct NAMEDFILELOCK {
    char path[79];          // full path, upper case, at most 78 characters; empty: no file yet
    uint16_t write_locked;  // 1 while the lock is held (or needs none) and the file is unchanged
    uint32_t stamp;         // DOS date (high word) and time when last read or written; 0: none
    uint32_t lock_id;       // the lock manager's named lock
    uint8_t flags;          // NFL_*
    uint8_t spare;
};

enum : uint8_t {
    NFL_NOLOCK = 0x01,      // the file lies on a local drive under network locking: no lock
    NFL_HELD = 0x02,        // the lock is held
    NFL_NOLOCKWANTED = 0x04,  // no lock wanted (a text buffer editing a field value)
    NFL_INCOMPLETE = 0x08,  // the reading of the file stopped: what is held is not the whole file
    NFL_CHANGED = 0x10,     // what is held was changed since it was read or written
};

// Lock kinds by extension.
enum : uint16_t {
    NFK_QUERY = 1,    // .QXQ
    NFK_UPDATE = 2,   // .QXU
    NFK_VIEW = 3,     // .QXV
    NFK_TEXT = 4,     // .QXT
    NFK_PROGRAM = 5,  // .QXP
    NFK_KEYS = 6,     // .QXK
    NFK_LIST = 7,     // .QXL
    NFK_OTHER = 8,    // any other extension, or a name shorter than 5 characters
};

// Takes the named lock of a file record for the host's lock client and
// checks that the file has not changed since the record's stamp. Does
// nothing for a record without a name, one that needs no lock and one that
// holds it already. flags: none defined (0). Returns 0, 137 (another user
// holds it; the holder's name is in the host's lock-user buffer), 173, 175
// (the lock manager's number in the host's DOS-error word), 52 (the file
// cannot be opened to read its stamp) or 141 (it was changed); after a
// failure the lock is not held.
QX_EXPORT uint16_t QRYLOCKQFILE(NAMEDFILELOCK* file, uint16_t flags, REPORTHOST* host);
// Releases and closes the lock when it is held, telling watchers through the
// write-locked word whether the file changed; clears the held bit and the
// word. Returns 0.
QX_EXPORT uint16_t UNLOCKNAMEDFILE(NAMEDFILELOCK* file);

}  // extern "C"

namespace qx {

// True when a file stamped `now` changed since it was stamped `read`: more
// than one two-second step of the DOS time apart, across minute, hour and
// day boundaries.
inline bool named_stamp_changed(uint32_t read, uint32_t now) {
    auto seconds = [](uint32_t stamp) {
        const uint32_t date = stamp >> 16, time = stamp & 0xFFFF;
        // Days from 1980-01-01 by the civil calendar (month 1-12, day 1-31).
        int64_t y = 1980 + (date >> 9), m = (date >> 5) & 15, d = date & 31;
        if (m < 1 || m > 12) m = 1;
        y -= m <= 2;
        const int64_t era = y / 400, yoe = y - era * 400;
        const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
    };
    return seconds(now) - seconds(read) > 2;
}

}  // namespace qx

// The lock kind of a file name, by its last four characters.
inline uint16_t namedfile_kind(const char* path) {
    static constexpr char kExtensions[] = "QUVTPKL";  // kinds 1 to 7
    size_t n = 0;
    while (path && path[n]) ++n;
    if (n < 5) return NFK_OTHER;
    const char* e = path + n - 4;
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (e[0] != '.' || up(e[1]) != 'Q' || up(e[2]) != 'X') return NFK_OTHER;
    for (uint16_t k = 0; kExtensions[k]; ++k)
        if (up(e[3]) == kExtensions[k]) return uint16_t(k + 1);
    return NFK_OTHER;
}
