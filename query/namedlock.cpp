// The named lock of a named file (program, query, update, key or form file):
// taken while the file is edited and saved, with a check of its time stamp.
#include <cstring>

#include "qr_query.h"
#include "qx/lock.h"
#include "qx/util_buffile.h"
#include "qx/util_dos.h"

namespace qx::query {

// Takes and releases the named lock of a file through the lock manager. QRYLOCKQFILE opens a lock
// named after the path without its extension, sets it and marks the NAMEDFILELOCK as held. When a
// stamp is stored, it then compares the file's time stamp with it and releases the lock again if
// the file cannot be opened or has changed. UNLOCKNAMEDFILE clears a held lock and resets the held
// and write flags. lock_need decides from the host's sharing mode whether locking applies, and
// handle_stamp builds the stamp from the file's date and time.
uint8_t lock_need(const REPORTHOST* host, uint16_t handle) {
    const uint16_t mode = host && host->sharing_mode ? *host->sharing_mode : 0;
    if (mode == 0) return NFL_NOLOCK;
    // With bit 1 set in the mode, only files on remote drives are locked; a failed check also
    // means no lock.
    if (mode & 1) {
        uint16_t remote = 0;
        if (DOSISREMOTE(handle, &remote) || !remote) return NFL_NOLOCK;
    }
    return 0;
}

uint32_t handle_stamp(uint16_t handle) {
    uint16_t time_date[2] = {0, 0};
    if (DOSFILETIME(handle, time_date, 0)) return 0;
    // The date word is placed in the high half and the time word in the low half; 0 is returned
    // when reading them fails.
    return static_cast<uint32_t>(time_date[1]) << 16 | time_date[0];
}

namespace {

// The lock manager's refusal as a message number.
uint16_t lock_error(uint16_t error, REPORTHOST* host) {
    if (error == LOCKERR_HELDBYOTHER) return msg::kLockedBy;
    if (error == 26) return msg::kInvalidLockFile;
    // Other lock manager errors are also passed to the host's DOS error field.
    if (host && host->dos_error) *host->dos_error = error;
    return msg::kCantLock;
}

// The holder's name (blank padded) into the host's buffer, ended.
void note_holder(const char* holder, REPORTHOST* host) {
    if (!host || !host->lock_user) return;
    size_t n = LOCKNAMELEN;
    while (n && (holder[n - 1] == ' ' || holder[n - 1] == 0)) --n;
    std::memcpy(host->lock_user, holder, n);
    host->lock_user[n] = 0;
}

}  // namespace
}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t QRYLOCKQFILE(NAMEDFILELOCK* file, uint16_t, REPORTHOST* host) {
    // A file with no path, one marked not to lock, or one already held is left alone, and 0 is
    // returned.
    if (!file || !file->path[0] || (file->flags & (NFL_NOLOCK | NFL_HELD))) return 0;
    char name[sizeof file->path];
    std::memcpy(name, file->path, sizeof name);
    name[sizeof name - 1] = 0;
    PATHSTRIPEXT(name);
    const uint32_t client = host && host->lock_client ? *host->lock_client : 0;
    uint32_t id = 0;
    uint16_t e = LOCKOPENNAMED(client, name, namedfile_kind(file->path), &id);
    if (!e) {
        char holder[LOCKNAMELEN + 1] = {};
        e = LOCKSETNAMED(id, holder);
        if (e) {
            // The named lock is closed when setting it fails, so no open id is kept.
            LOCKCLOSENAMED(id);
            if (e == LOCKERR_HELDBYOTHER) note_holder(holder, host);
        }
    }
    if (e) return lock_error(e, host);
    file->lock_id = id;
    file->flags |= NFL_HELD;
    if (file->stamp) {
        uint16_t handle = 0;
        if (DOSOPENFILE(file->path, 0x40, &handle)) {
            UNLOCKNAMEDFILE(file);
            return msg::kCantOpenFile;
        }
        const uint32_t now = handle_stamp(handle);
        DOSCLOSEFILE(handle);
        if (qx::named_stamp_changed(file->stamp, now)) {
            UNLOCKNAMEDFILE(file);
            return msg::kModified;
        }
    }
    // write_locked is passed to LOCKCLEARNAMED when the file is unlocked.
    file->write_locked = 1;
    return 0;
}

QX_EXPORT uint16_t UNLOCKNAMEDFILE(NAMEDFILELOCK* file) {
    if (!file) return 0;
    if (file->flags & NFL_HELD) {
        LOCKCLEARNAMED(file->lock_id, static_cast<int16_t>(file->write_locked));
        LOCKCLOSENAMED(file->lock_id);
        file->lock_id = 0;
    }
    // The held flag is cleared even when no lock was held.
    file->flags &= static_cast<uint8_t>(~NFL_HELD);
    file->write_locked = 0;
    return 0;
}
