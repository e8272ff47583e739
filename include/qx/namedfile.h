// A named file (program, query, update, key or form file) and the named lock
// that keeps other users from saving over it while it is being edited.
// In memory only.
#pragma once
#include <cstdint>

extern "C" {

struct NAMEDFILELOCK {
    char path[79];          // full path, upper case, at most 78 characters
    uint16_t write_locked;  // 1 while the lock is taken for writing
    uint32_t stamp;         // DOS date and time when last read or written
    uint32_t lock_id;       // the lock manager's named lock
    uint8_t flags;          // NFL_*
    uint8_t spare;
};

enum : uint8_t {
    NFL_NOLOCK = 0x01,  // a local file in the host's sharing mode needs no lock
    NFL_HELD = 0x02,    // the lock is held
};

// Lock kinds by extension.
enum : uint16_t {
    NFK_QUERY = 1,    // .QXQ
    NFK_UPDATE = 2,   // .QXU
    NFK_VIEW = 3,     // .QXV
    NFK_TEXT = 4,     // .QXT
    NFK_PROGRAM = 5,  // .QXP
    NFK_KEYS = 6,     // .QXK
};

}  // extern "C"
