// File and record locking over the lock manager and the DOS region lock:
// registration of open files, the update lock, record locks and watches,
// whole-file locks.
#include <cstring>
#include <string>

#include "filechange.h"
#include "journal.h"
#include "qx/lock.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "recordlayer.h"

namespace qx::fe {

namespace {

constexpr uint32_t kRegionOffset = 0x7FFFFF00u;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A file counts as registered with the lock manager while lock_file_id holds an id; -1 means none,
// and lock_register, end_registration and the rename copy all use -1 for that.
bool registered(const FILEOBJECT* f) {
    return f->lock_file_id != -1;
}

// Turns share flags into lock manager flags. LOCKSHARE_OPEN is always set, so a share with none of
// the write, exclusive or deny-write bits still registers as an open. For example,
// SH_WRITE|SH_DENYWRITE gives OPEN|WRITE|DENYWRITE.
uint16_t manager_flags(uint16_t share) {
    uint16_t m = LOCKSHARE_OPEN;
    if (share & SH_WRITE) m |= LOCKSHARE_WRITE;
    if (share & SH_EXCLUSIVE) m |= LOCKSHARE_EXCLUSIVE;
    if (share & SH_DENYWRITE) m |= LOCKSHARE_DENYWRITE;
    return m;
}

// A holder's name as the error text: at most 19 characters, trailing blanks cut.
void holder_error(FILESESSION* s, const char* name) {
    if (!s) return;
    // The name buffer need not end in a terminator, because strnlen stops at LOCKNAMELEN
    // characters.
    std::string n(name, strnlen(name, LOCKNAMELEN));
    while (!n.empty() && n.back() == ' ') n.pop_back();
    clear_error(s);
    set_error(s, n.c_str());
}

// Compares two user names case-insensitively through upper(), stopping at the common terminator;
// names equal in all LOCKNAMELEN positions match even with no terminator. For example, "smith"
// matches "SMITH", but "SMITH" and "SMITHS" differ at the sixth character (0 against 'S').
bool same_user(const char* a, const char* b) {
    for (int i = 0; i < LOCKNAMELEN; ++i) {
        char x = upper(a[i]), y = upper(b[i]);
        if (x != y) return false;
        if (!x) return true;
    }
    return true;
}

// The message of a refused registration, with the holder in the error text.
// A holder gone before it could be named leaves the message of the request:
// an exclusive one was refused by others' opens, any other by an exclusive
// holder.
uint16_t open_refused(FILEOBJECT* f, uint16_t result, uint16_t share) {
    FILESESSION* s = f->session;
    const uint32_t client = lock_client(s);
    const std::string path = companion_name(f, 0);
    // The name buffers are zero-filled and one longer than LOCKNAMELEN, so a name that fills all
    // LOCKNAMELEN characters still ends in a terminator.
    char own[LOCKNAMELEN + 1] = {};
    LOCKGETUSERNAME(client, own);
    char who[LOCKNAMELEN + 1] = {};
    uint16_t other = 0, self = 0;
    bool found = false;
    // An exclusive refusal first looks for an exclusive holder (131, or 441 for this user), then
    // for any other opener (132 or 442). In each pair the first number is returned for another
    // user and the second when the holder is this user.
    if (result == LOCKERR_EXCLUSIVE) {
        if (LOCKWHOEXCLUSIVE(client, path.c_str(), who) == 0) {
            found = true;
            other = 131;
            self = 441;
        } else if (LOCKWHOOPEN(client, path.c_str(), who) == 0) {
            found = true;
            other = 132;
            self = 442;
        } else {
            other = self = (share & SH_EXCLUSIVE) ? 132 : 131;
        }
    } else if (result == LOCKERR_DENYWRITE) {
        char writer[LOCKNAMELEN + 1] = {};
        bool deny = LOCKWHODENYWRITE(client, path.c_str(), who) == 0;
        bool write = LOCKWHOWRITE(client, path.c_str(), writer) == 0;
        if (deny && write) {
            other = 139;
            self = 443;
        } else if (deny) {
            other = 142;
            self = 445;
        } else {
            other = 140;
            self = 444;
            if (write) std::memcpy(who, writer, sizeof who);
        }
        // A holder is named when either query answered. With neither, the path becomes the error
        // text below.
        found = deny || write;
    } else {
        // Any other manager result maps to a single message whoever holds the file:
        // LOCKERR_NETWORKGUARD gives 178, a result of 26 gives 173, and anything else gives 174.
        other = self = result == LOCKERR_NETWORKGUARD ? 178 : result == 26 ? 173 : 174;
    }
    if (found) {
        holder_error(s, who);
        return same_user(own, who) ? self : other;
    }
    clear_error(s);
    set_error(s, path.c_str());
    return other;
}

// Registers the data file's path with the lock manager and writes the manager's file id through id
// only on success. A failure is offered once to the session's open_failed hook with code 4. The
// second attempt is made only when the hook returns 0 and sets retry, and its result stands.
uint16_t lm_open(FILEOBJECT* f, uint16_t share, int32_t* id) {
    FILESESSION* s = f->session;
    const std::string path = companion_name(f, 0);
    uint32_t fid = kNone;
    uint16_t r = LOCKOPENFILE(lock_client(s), path.c_str(), manager_flags(share), &fid);
    if (r && s && s->open_failed) {
        uint16_t retry = 0;
        if (s->open_failed(s, 4, path.c_str(), &retry) == 0 && retry)
            r = LOCKOPENFILE(lock_client(s), path.c_str(), manager_flags(share), &fid);
    }
    if (r) return r;
    *id = int32_t(fid);
    return 0;
}

// Every open index through the driver.
template <class F>
uint16_t each_index(FILEOBJECT* f, F fn) {
    // Only indexes in state 7 that have a driver handle are visited. Each is called even after a
    // failure, and the first nonzero result is returned; the result is 0 when all succeed or none
    // is visited.
    uint16_t first = 0;
    for (LISTNODE* n = f->indexes.first; n; n = n->next) {
        // The cast treats each list node as the INDEXREC that holds it.
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        if (ix->state != 7 || !ix->driver_handle) continue;
        uint16_t r = fn(ix);
        if (r && !first) first = r;
    }
    return first;
}

}  // namespace

uint16_t refuse_for_change(FILESESSION* s, const std::string& fallback, const std::string& holder) {
    // With no holder named, fallback becomes the error text and the plain refusal is returned.
    if (holder.empty()) {
        clear_error(s);
        set_error(s, fallback.c_str());
        return msg::kFileIsOpenForExclusiveAccess;
    }
    char own[LOCKNAMELEN + 1] = {};
    const uint32_t client = lock_client(s);
    // A session without a lock client leaves own empty, so it always gets the refusal for another
    // user.
    if (client != kNone) LOCKGETUSERNAME(client, own);
    holder_error(s, holder.c_str());
    return client != kNone && same_user(own, holder.c_str()) ? msg::kFileIsOpenForExclusiveAccessInAnother
                                                              : msg::kFileIsOpenForExclusiveAccess;
}

// A session may point at a client id kept elsewhere through client_ptr. That value is read on each
// call and wins over the session's own client field. Without a session the result is kNone.
uint32_t lock_client(const FILESESSION* s) {
    if (!s) return kNone;
    return s->client_ptr ? *s->client_ptr : s->client;
}

// DRV_REGISTER.
uint16_t lock_register(FILEOBJECT* f, uint16_t share) {
    // Without a file the result is 41. A file whose share has SH_FIXED keeps its registration, and
    // 0 is returned without asking the manager.
    if (!f) return 41;
    if (f->share & SH_FIXED) return 0;
    FILESESSION* s = f->session;
    // The session's is_local hook may refuse the registration or rewrite share before it is used.
    if (s && s->is_local) {
        if (uint16_t r = s->is_local(f, &share)) return r;
    }
    // The earlier state of the data handle is kept, so that a handle opened only for this
    // registration is closed again at the end.
    const bool was_open = f->data_file.handle != kClosed;
    // The handle is closed before f->share takes the requested flags, so any handle
    // FILEBEGINUPDATE opens for the region lock is opened under them.
    if (auto close = drv<DRV_DATACLOSE>(f)) close(f);
    // The region lock serialises registrations; it is held until the end.
    const uint16_t old = f->share;
    f->share = share;
    // Within an update lock (a registration during a record operation) the
    // lock held already serves.
    const bool within = f->access & AC_UPDATE;
    // A value of 134 means no region lock of this call's own to end. That covers both the case
    // within an update lock and a 134 from FILEBEGINUPDATE. Only region == 0 is ended at the
    // bottom; any other failure closes the handle and is returned.
    uint16_t region = within ? 134 : FILEBEGINUPDATE(f, 4);
    // The old flags go back at once. The new ones are stored only after the manager accepts them.
    f->share = old;
    if (region && region != 134) {
        if (auto close = drv<DRV_DATACLOSE>(f)) close(f);
        return region;
    }
    // File locks and watches held under the old registration are given up before it closes.
    uint16_t r = FILEUNLOCKFILE(f);
    if (!r) r = FILEUNWATCHALL(f);
    const int32_t old_id = f->lock_file_id;
    bool closed_old = false;
    if (!r && registered(f)) {
        // When the write bit changes, each open index's driver is told to release through
        // DRV_IDXRELEASE; its result does not stop the re-registration.
        if ((old ^ share) & SH_WRITE) {
            auto release = drv<DRV_IDXRELEASE>(f);
            if (release)
                each_index(f, [&](INDEXREC* ix) {
                    uint16_t count = 0;
                    return release(ix->driver_handle, &count);
                });
        }
        // If the old registration cannot be closed, the result is 52 and its id stays. closed_old
        // records that it is gone, so it can be restored if the new flags are refused.
        if (LOCKCLOSEFILE(uint32_t(f->lock_file_id)))
            r = 52;
        else {
            f->lock_file_id = -1;
            closed_old = true;
        }
    }
    if (!r) {
        int32_t id = -1;
        uint16_t lm = lm_open(f, share, &id);
        // A refused request returns the refusal message. If the old registration was already
        // closed, it is reopened with the old flags; when even that fails, 174 replaces the
        // refusal and the file stays unregistered with lock_file_id -1.
        if (lm) {
            r = open_refused(f, lm, share);
            if (closed_old) {
                int32_t again = -1;
                if (lm_open(f, old, &again))
                    r = 174;
                else
                    f->lock_file_id = again;
            }
        } else {
            f->lock_file_id = id;
            f->share = share;
        }
    }
    (void)old_id;
    // Only a region lock taken here is ended. Its failure is returned only when nothing failed
    // before.
    if (!region) {
        uint16_t e = FILEENDUPDATE(f);
        if (!r) r = e;
    }
    if (!was_open) {
        if (auto close = drv<DRV_DATACLOSE>(f)) close(f);
    }
    return r;
}

// DRV_UNREGISTER.
uint16_t lock_unregister(int32_t id) {
    // -1 means no registration and is not an error. A failed manager close becomes 52.
    if (id == -1) return 0;
    return LOCKCLOSEFILE(uint32_t(id)) ? 52 : 0;
}

// Unregistered files pass. An exclusive registration passes without asking whenever blocks is
// nonzero, so a check with 0 blocks still goes to the manager.
uint16_t lock_check(FILEOBJECT* f, uint32_t blocks) {
    if (!f || !registered(f)) return 0;
    if ((f->share & SH_EXCLUSIVE) && blocks) return 0;
    FILESESSION* s = f->session;
    bool waited = false;
    for (bool first = true;; first = false) {
        uint16_t r = LOCKCHECKFILE(uint32_t(f->lock_file_id), blocks);
        if (!r) break;
        uint16_t retry = 0;
        // On the first failure only, open_failed (code 4, no path) gets a chance, and the file is
        // checked once more right away.
        if (first && s && s->open_failed) {
            s->open_failed(s, 4, nullptr, &retry);
            if (!LOCKCHECKFILE(uint32_t(f->lock_file_id), blocks)) break;
        }
        retry = 0;
        uint16_t e = 127;
        // file_check_busy may replace 127 with its own message and asks for another round by
        // setting retry. Without a retry that message is returned.
        if (s && s->file_check_busy) {
            uint16_t c = s->file_check_busy(s, f, &retry);
            if (c) e = c;
        }
        if (!retry) return e;
        waited = true;
    }
    // file_check_done is called only when at least one retry came before the success.
    if (waited && s && s->file_check_done) s->file_check_done(s);
    return 0;
}

// DRV_LOCKENTRY.
uint16_t lock_entry(RECENTRY* e, char* holder) {
    FILEOBJECT* f = e->file;
    // Only a record with a positive id on a registered file takes a manager lock. Any other entry
    // is marked locked with lock_id kNone, so unlock_entry skips the manager for it.
    if (e->record_id > 0 && registered(f)) {
        uint32_t rid = kNone;
        uint16_t r = LOCKLOCKRECORD(uint32_t(f->lock_file_id), e->record_id, holder, &rid);
        // A refusal because another holds the record or the file gives 130, with the holder's name
        // left in holder. Any other manager failure gives 176.
        if (r) return (r == LOCKERR_HELDBYOTHER || r == LOCKERR_FILELOCKED) ? 130 : 176;
        e->lock_id = rid;
    } else {
        e->lock_id = kNone;
    }
    e->lock_count = 1;
    entry_flags(e, 0xFFFF, RE_LOCKED);
    return 0;
}

// DRV_UNLOCKENTRY.
uint16_t unlock_entry(RECENTRY* e, int16_t mark) {
    FILEOBJECT* f = e->file;
    // mark goes to the manager's record unlock. A manager failure returns 177 and leaves the
    // entry's flag, id and count as they were.
    if (e->record_id > 0 && registered(f) && e->lock_id != kNone) {
        if (LOCKUNLOCKRECORD(e->lock_id, mark)) return 177;
    }
    entry_flags(e, uint16_t(~RE_LOCKED), 0);
    e->lock_id = kNone;
    e->lock_count = 0;
    return 0;
}

uint16_t unwatch_entry(RECENTRY* e) {
    // Watches nest: each call takes one from watch_count, and only the call that brings it to zero
    // drops the manager's watch. A count already zero gives 177.
    if (!e->watch_count) return 177;
    if (--e->watch_count) return 0;
    FILEOBJECT* f = e->file;
    uint16_t r = 0;
    // A failed manager unwatch counts as 177 only for a positive record id. The entry loses its
    // watch id and flag either way.
    if (e->watch_id != kNone && LOCKUNWATCHRECORD(e->watch_id) && e->record_id > 0) r = 177;
    e->watch_id = kNone;
    entry_flags(e, uint16_t(~RE_WATCHED), 0);
    (void)f;
    return r;
}

}  // namespace qx::fe

using namespace qx::fe;

QX_EXPORT uint16_t FILEBEGINUPDATE(FILEOBJECT* f, uint16_t flags) {
    if (!f) return 41;
    FILESESSION* s = f->session;
    // A closed data handle is opened through the driver first; without DRV_OPENHANDLE the result
    // is 41.
    if (f->data_file.handle == kClosed) {
        auto open = drv<DRV_OPENHANDLE>(f);
        if (!open) return 41;
        if (uint16_t r = open(f)) return r;
    }
    bool changed = false;
    // An update lock already held is not taken again or counted. A second begin goes straight to
    // the header step, and one FILEENDUPDATE releases the lock.
    if (!(f->access & AC_UPDATE)) {
        // Flag bit 4 asks for the DOS byte lock at kRegionOffset instead of the manager. Bit 2
        // asks for an exclusive manager update and is ignored with bit 4. A file neither
        // region-locked nor registered gets AC_UPDATE with no lock taken.
        const bool region = flags & 4;
        const bool excl = !region && (flags & 2);
        bool retried = false;
        for (;;) {
            uint16_t r = 0;
            if (region) {
                uint16_t d = DOSLOCKREGION(f->data_file.handle, kRegionOffset, 1);
                // A DOS result of 1 returns 134 at once, without the session's busy hook and
                // without AC_UPDATE. Any other DOS failure becomes 127.
                if (d == 1) return 134;
                r = d ? 127 : 0;
            } else if (registered(f)) {
                // A refusal takes a place among the copies waiting for it.
                r = qxlock::begin_update_in_turn(uint32_t(f->lock_file_id), excl) ? 127 : 0;
            }
            if (!r) break;
            uint16_t retry = 0;
            // update_busy may replace the message and sets retry to try again. When it gives up, a
            // registered file's place among the waiting copies is left.
            if (s && s->update_busy) {
                uint16_t c = s->update_busy(s, f, &retry);
                if (c) r = c;
            }
            if (!retry) {
                if (!region && registered(f)) qxlock::leave_turns(uint32_t(f->lock_file_id));
                return r;
            }
            retried = true;
        }
        if (retried && s && s->update_done) s->update_done(s);
        f->access |= AC_UPDATE;
        if (excl) f->access |= AC_EXCLUSIVE;
        if (region) f->access |= AC_REGION;
        // A registered file without deny-write compares the manager's change count with
        // f->change_count. An exclusive update raises its kept count first; a failed query sets
        // count one below it to force a mismatch. For example: kept 5, exclusive makes 6, failure
        // gives 5, so the file is refreshed and 5 is kept.
        if (!(f->share & SH_DENYWRITE) && !region && registered(f)) {
            if (excl) f->change_count++;
            uint32_t count = 0;
            if (LOCKCHANGECOUNT(uint32_t(f->lock_file_id), excl ? 1 : 0, &count)) count = f->change_count - 1;
            // A mismatch drops the file's cached blocks, refreshes every open index and plays back
            // a left journal. A failure ends the update and returns before change_count is
            // updated.
            if (count != f->change_count) {
                changed = true;
                BLKDROPFILE(cache_of(s), &f->data_file);
                auto refresh = drv<DRV_IDXREFRESH>(f);
                uint16_t r =
                    refresh ? each_index(f, [&](INDEXREC* ix) { return refresh(ix->driver_handle); }) : 0;
                // A copy that stopped in the middle of a change (its update
                // lock went with it) left its journal: it is played back.
                if (!r) r = journal::recover(f);
                if (r) {
                    FILEENDUPDATE(f);
                    return r;
                }
            }
            f->change_count = count;
        }
    }
    if ((flags & 8) || changed) {
        // A header this copy changed and has not written yet (its records
        // are in the cache) goes into the cache first: reading over it would
        // forget them.
        uint16_t r = 0;
        if (!changed && f->header_dirty)
            if (auto write = drv<DRV_WRITEHEADER>(f)) r = write(f);
        auto read = drv<DRV_READHEADER>(f);
        // A failed header write or read ends the update lock, even one held before this call, and
        // is returned.
        if (!r) r = read ? read(f) : 0;
        if (r) {
            FILEENDUPDATE(f);
            return r;
        }
    }
    return 0;
}

QX_EXPORT uint16_t FILEENDUPDATE(FILEOBJECT* f) {
    if (!f) return 41;
    // Ending with no update lock held does nothing and returns 0.
    if (!(f->access & AC_UPDATE)) return 0;
    uint16_t r = 0;
    if (f->data_file.handle == kClosed) {
        if (auto open = drv<DRV_OPENHANDLE>(f)) r = open(f);
    }
    // Only an exclusive update writes back: through the journal when it covers the file, else
    // header (when dirty), data flush and index flushes, each run after an earlier failure too. A
    // failure to reopen the handle skips all writing.
    if (!r && (f->access & AC_EXCLUSIVE) && journal::covers(f)) {
        r = journal::commit(f);
    } else if (!r && (f->access & AC_EXCLUSIVE)) {
        if (f->header_dirty) {
            if (auto write = drv<DRV_WRITEHEADER>(f)) r = write(f);
        }
        if (auto flush = drv<DRV_DATAFLUSH>(f)) {
            uint16_t e = flush(f);
            if (!r) r = e;
        }
        if (auto flush = drv<DRV_IDXFLUSH>(f)) {
            uint16_t e = each_index(f, [&](INDEXREC* ix) { return flush(ix->driver_handle); });
            if (!r) r = e;
        }
    }
    uint16_t rel = 0;
    // The lock is released as it was taken: the DOS byte for AC_REGION (128 if the handle is
    // closed or the unlock fails), else a registered file's manager update lock.
    if (f->access & AC_REGION) {
        if (f->data_file.handle == kClosed || DOSUNLOCKREGION(f->data_file.handle, kRegionOffset, 1))
            rel = 128;
    } else if (registered(f)) {
        if (LOCKENDUPDATE(uint32_t(f->lock_file_id))) rel = 128;
    }
    // The access bits are cleared even when writing or releasing failed. A write error is returned
    // before a release error.
    f->access &= uint16_t(~(AC_UPDATE | AC_EXCLUSIVE | AC_REGION));
    return r ? r : rel;
}

QX_EXPORT uint16_t FILELOCKREC(FILEOBJECT* f, int32_t id) {
    if (!f) return 41;
    // FE_NO_RECORD gives 58, and a negative id must already have an entry. Under a whole-file lock
    // every record counts as locked, so 0 is returned with no entry lock.
    if (id == FE_NO_RECORD) return 58;
    if (id < 0 && !entry_find(f, id)) return 58;
    if (f->access & AC_FILELOCK) return 0;
    RECENTRY* e = nullptr;
    if (uint16_t r = entry_get(f, id, &e)) return r;
    // Record locks nest through lock_count, so only the first lock calls the driver.
    if (e->lock_count) {
        e->lock_count++;
        return 0;
    }
    FILESESSION* s = f->session;
    auto lock = drv<DRV_LOCKENTRY>(f);
    uint16_t r = 41;
    for (;;) {
        char holder[LOCKNAMELEN + 1] = {};
        r = lock ? lock(e, holder) : 41;
        if (!r) break;
        // For 130 or 176 the name the driver left becomes the error text. record_lock may replace
        // the message and asks for another attempt through retry. An empty driver slot gives 41 on
        // each round.
        if (r == 130 || r == 176) holder_error(s, holder);
        uint16_t retry = 0;
        if (s && s->record_lock) {
            uint16_t c = s->record_lock(s, r, f, &retry);
            if (c) r = c;
        }
        if (!retry) break;
    }
    if (r) entry_release_unused(e);
    return r;
}

QX_EXPORT uint16_t FILEUNLOCKREC(FILEOBJECT* f, int32_t id, int16_t mark) {
    if (!f) return 41;
    RECENTRY* e = entry_find(f, id);
    // An id with no entry, or with no lock, gives 177. Nested locks are counted down, and only the
    // last one calls the driver.
    if (!e || !e->lock_count) return 177;
    if (e->lock_count > 1) {
        e->lock_count--;
        return 0;
    }
    auto unlock = drv<DRV_UNLOCKENTRY>(f);
    if (!unlock) return 41;
    if (uint16_t r = unlock(e, mark)) return r;
    // After the driver unlock, the entry goes to entry_release_unused, and its result is returned.
    return entry_release_unused(e);
}

QX_EXPORT uint16_t FILEUNLOCKFILE(FILEOBJECT* f) {
    if (!f) return 41;
    // With a whole-file lock held, only that lock is released. A manager refusal gives 177 and
    // keeps AC_FILELOCK.
    if (f->access & AC_FILELOCK) {
        if (registered(f) && LOCKUNLOCKFILE(uint32_t(f->lock_file_id))) return 177;
        f->access &= uint16_t(~AC_FILELOCK);
        return 0;
    }
    auto unlock = drv<DRV_UNLOCKENTRY>(f);
    uint16_t first = 0;
    // Otherwise every locked entry is unlocked whatever its count, and the first failure is
    // returned after all were tried.
    for (LISTNODE* n = f->entries.first; n;) {
        // next is read before the entry goes to entry_release_unused, so the walk does not depend
        // on that node afterwards.
        LISTNODE* next = n->next;
        auto* e = reinterpret_cast<RECENTRY*>(n);
        if (e->lock_count && unlock) {
            uint16_t r = unlock(e, 0);
            if (!r) r = entry_release_unused(e);
            if (r && !first) first = r;
        }
        n = next;
    }
    return first;
}

QX_EXPORT uint16_t FILELOCKFILE(FILEOBJECT* f) {
    if (!f) return 41;
    if (f->access & AC_FILELOCK) return 0;
    // Record locks are all given up before the file lock is asked for. An unregistered file gets
    // AC_FILELOCK without the manager.
    if (uint16_t r = FILEUNLOCKFILE(f)) return r;
    FILESESSION* s = f->session;
    for (;;) {
        if (!registered(f)) break;
        char holder[LOCKNAMELEN + 1] = {};
        // A refusal takes a place among the copies waiting for the file.
        uint16_t lm = qxlock::lock_file_in_turn(uint32_t(f->lock_file_id), holder);
        if (!lm) break;
        // Manager results from LOCKERR_HELDBYOTHER through LOCKERR_FILELOCKED name a holder for
        // the error text. Any refusal becomes 136 unless record_lock gives another message.
        if (lm >= LOCKERR_HELDBYOTHER && lm <= LOCKERR_FILELOCKED) holder_error(s, holder);
        uint16_t r = 136, retry = 0;
        if (s && s->record_lock) {
            uint16_t c = s->record_lock(s, 136, f, &retry);
            if (c) r = c;
        }
        if (!retry) {
            qxlock::leave_turns(uint32_t(f->lock_file_id));
            return r;
        }
    }
    f->access |= AC_FILELOCK;
    return 0;
}

QX_EXPORT uint16_t FILEWATCHREC(FILEOBJECT* f, int32_t id) {
    if (!f) return 41;
    // Negative ids cannot be watched (41). Watches nest like locks, and only the first asks the
    // manager, and only for a registered file.
    if (id < 0) return 41;
    RECENTRY* e = nullptr;
    if (uint16_t r = entry_get(f, id, &e)) return r;
    if (e->watch_count) {
        e->watch_count++;
        return 0;
    }
    if (registered(f)) {
        uint32_t wid = 0xFFFFFFFFu;
        // A manager refusal releases the entry and gives 176.
        if (LOCKWATCHRECORD(uint32_t(f->lock_file_id), id, &wid)) {
            entry_release_unused(e);
            return 176;
        }
        e->watch_id = wid;
    }
    e->watch_count = 1;
    entry_flags(e, 0xFFFF, RE_WATCHED);
    return 0;
}

QX_EXPORT uint16_t FILEUNWATCHREC(FILEOBJECT* f, int32_t id) {
    if (!f) return 41;
    RECENTRY* e = entry_find(f, id);
    // This takes away one watch; the entry is released once its count reaches zero. A release
    // error is returned only when the unwatch itself succeeded.
    if (!e || !e->watch_count) return 177;
    uint16_t r = unwatch_entry(e);
    if (!e->watch_count) {
        uint16_t x = entry_release_unused(e);
        if (!r) r = x;
    }
    return r;
}

QX_EXPORT uint16_t FILEUNWATCHALL(FILEOBJECT* f) {
    if (!f) return 41;
    uint16_t first = 0;
    for (LISTNODE* n = f->entries.first; n;) {
        LISTNODE* next = n->next;
        auto* e = reinterpret_cast<RECENTRY*>(n);
        if (e->watch_count) {
            // Setting watch_count to 1 makes the single decrement in unwatch_entry reach zero,
            // however often the record was watched.
            e->watch_count = 1;
            uint16_t r = unwatch_entry(e);
            uint16_t x = entry_release_unused(e);
            // The first nonzero result wins, and within an entry the unwatch error comes before
            // the release error.
            if (!first) first = r ? r : x;
        }
        n = next;
    }
    return first;
}

namespace qx::fe {
// The flag is stored with release ordering. A reader that loads it with acquire ordering and sees
// true also sees the slot registrations.
std::atomic<bool> g_record_slots_filled{false};

void fill_record_slots() {
    // A function-local static's initialiser runs once even with concurrent callers, so the slots
    // are registered once. Later calls only store the flag again.
    static const bool done = [] {
        register_native<DRV_BEGINUPDATE, &FILEBEGINUPDATE>();
        register_native<DRV_ENDUPDATE, &FILEENDUPDATE>();
        register_native<DRV_LOCKENTRY, &lock_entry>();
        register_native<DRV_UNLOCKENTRY, &unlock_entry>();
        register_native<DRV_LOCKFILE, &FILELOCKFILE>();
        register_native<DRV_UNLOCKFILE, &FILEUNLOCKFILE>();
        register_native<DRV_REGISTER, &lock_register>();
        return true;
    }();
    g_record_slots_filled.store(done, std::memory_order_release);
}

// The registration is ended through the driver's DRV_UNREGISTER slot, or through lock_unregister
// for the native driver when that slot is empty.
uint16_t end_registration(FILEOBJECT* f) {
    int32_t id = f->lock_file_id;
    if (id == -1) return 0;
    uint16_t r = 0;
    if (auto unregister = driver<DRV_UNREGISTER>(f))
        r = unregister(id);
    else if (f->driver == native_driver())
        r = lock_unregister(id);
    // lock_file_id becomes -1 even when the close failed, so a second call does nothing.
    f->lock_file_id = -1;
    return r;
}
}  // namespace qx::fe
