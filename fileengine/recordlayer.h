// Record entries, cursors, locking and opening: helpers shared inside the
// engine.
#pragma once
#include <atomic>
#include <cstdint>

#include "qx/fe_driver.h"
#include "qx/fe_records.h"
#include "storage_internal.h"

namespace qx::fe {

// Fills the driver slots of the record layer (once).
extern std::atomic<bool> g_record_slots_filled;
void fill_record_slots();
inline void ensure_record_slots() {
    if (!g_record_slots_filled.load(std::memory_order_acquire)) fill_record_slots();
}

// An operation of the file's driver, or null.
template <DRVSLOT S>
driver_proc_t<S> drv(const FILEOBJECT* f) {
    ensure_record_slots();
    return driver<S>(f);
}

// Entry flags.
enum : uint16_t {
    RE_LOCKED = 0x0100,
    RE_NEW = 0x0200,
    RE_WATCHED = 0x0400,
    RE_INITIAL = 0x0800,
    RE_MARKED = 0x1000,
    CR_OWN = 0x0008,
};

// Access flags of the file object kept by the locking layer.
enum : uint16_t {
    AC_UPDATE = 0x0010,
    AC_EXCLUSIVE = 0x0020,
    AC_REGION = 0x0040,
    AC_FILELOCK = 0x0800,
};

// --- Record entries (recentry.cpp).
RECENTRY* entry_find(FILEOBJECT* f, int32_t id);
// The entry of an id, made when there is none (the spare one first).
uint16_t entry_get(FILEOBJECT* f, int32_t id, RECENTRY** out);
void entry_flags(RECENTRY* e, uint16_t and_mask, uint16_t or_mask);
// Releases the entry when no cursor stands on it and it is not locked, new or watched.
uint16_t entry_release_unused(RECENTRY* e);
uint16_t entry_release(RECENTRY* e);
void image_release(FILEOBJECT* f, RECENTRY* e);
void point_fields(FILEOBJECT* f, void* image);

// --- Locking (filelock.cpp).
uint32_t lock_client(const FILESESSION* s);
uint16_t lock_register(FILEOBJECT* f, uint16_t share);
uint16_t lock_unregister(int32_t id);
// Ends the file's registration through its driver; the id becomes -1.
uint16_t end_registration(FILEOBJECT* f);
uint16_t lock_check(FILEOBJECT* f, uint32_t blocks);
uint16_t lock_entry(RECENTRY* e, char* holder);
uint16_t unlock_entry(RECENTRY* e, int16_t mark);
uint16_t unwatch_entry(RECENTRY* e);

// --- Index building (indexbuild.cpp).
// Fills the open indexes marked to be built (IX_BUILD) from the records, all
// but `skip`; for a file laid out for records.
uint16_t fill_marked(FILEOBJECT* f, INDEXREC* skip);

}  // namespace qx::fe
