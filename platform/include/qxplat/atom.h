// The global atom table: strings by 16-bit number, with reference counts.
// Names compare without regard to case; "#<number>" below 0xC000 is an
// integer atom that needs no entry. The table belongs to the process.
#pragma once
#include <cstdint>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

using ATOM = uint16_t;

// Adds a name (or counts one more use of it); 0 on failure (empty, longer
// than 255 characters, table full).
QXPLAT_API ATOM GlobalAddAtom(const char* name);
// The atom of a name, or 0.
QXPLAT_API ATOM GlobalFindAtom(const char* name);
// Copies the name (at most size - 1 characters, terminated); returns its
// length, 0 for an unknown atom.
QXPLAT_API uint32_t GlobalGetAtomName(ATOM atom, char* buf, uint32_t size);
// Counts one use down; the last removes the name. Returns 0, or the atom when
// it is unknown.
QXPLAT_API ATOM GlobalDeleteAtom(ATOM atom);

}  // namespace qxplat
