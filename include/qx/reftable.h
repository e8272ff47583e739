// The process's table of bound references.
//
// Crunched text and blocks that cross processes hold a 32-bit id in a
// reference slot, never an address. The binder registers each record it
// writes and the readers resolve ids back; a record that is freed is released
// so that its id resolves to nothing from then on. Ids are never reused, and
// no byte of an id is 0, so a slot never reads as the end of a text.
//
// Ids whose high byte is 0xFF are never given: they name a local variable
// by its place among the running procedure's locals, and the interpreter
// resolves them through the resolver it installs.
#pragma once
#include <atomic>
#include <cstdint>

#include "qx/export.h"

extern "C" {

enum : uint16_t {
    QXREF_FIELD = 1,     // a FIELDREC of the file engine (0xFF 'L' and 0xFF 'M')
    QXREF_VARIABLE = 2,  // a VARRECORD of the interpreter (0xFF 'N', late-bound records)
    QXREF_OBJTYPE = 3,   // an object type of the object model (0xFF 0xFD)
};

// The id of a record of a kind (the same id each time); 0 for a null record,
// an unknown kind or a full table.
QX_EXPORT uint32_t qx_ref_bind(void* record, uint16_t kind);
// The record of an id, or null when the id is 0, unknown, released or of another kind.
QX_EXPORT void* qx_ref_resolve(uint32_t id, uint16_t kind);
// Forgets every id of a record that is being freed.
QX_EXPORT void qx_ref_release(void* record);
// How many times qx_ref_release has been called.
QX_EXPORT uint32_t qx_ref_release_count(void);
// One more than that count, read in place by callers that ask on every
// reference they resolve.
QX_EXPORT std::atomic<uint32_t> qx_ref_epoch;
// How many ids qx_ref_bind has given: while it stays the same, no record
// made meanwhile has an id.
QX_EXPORT uint32_t qx_ref_ids_given(void);
// That count, read in place by the calls of a program (twice per call).
QX_EXPORT std::atomic<uint32_t> qx_ref_ids;

// The first id of the local places; every id from it on is one.
enum : uint32_t { QXREF_LOCAL_PLACES = 0xFF000000u };
// Installs the resolver of the local places (null: they resolve to nothing).
QX_EXPORT void qx_ref_set_local_resolver(void* (*resolver)(uint32_t id));

}  // extern "C"

namespace qx {

// The 4-byte slot of a reference, little-endian.
inline void ref_put(uint8_t* slot, uint32_t id) {
    slot[0] = static_cast<uint8_t>(id);
    slot[1] = static_cast<uint8_t>(id >> 8);
    slot[2] = static_cast<uint8_t>(id >> 16);
    slot[3] = static_cast<uint8_t>(id >> 24);
}
inline uint32_t ref_get(const uint8_t* slot) {
    return static_cast<uint32_t>(slot[0]) | static_cast<uint32_t>(slot[1]) << 8 |
           static_cast<uint32_t>(slot[2]) << 16 | static_cast<uint32_t>(slot[3]) << 24;
}

}  // namespace qx
