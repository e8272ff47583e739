// Record operations on a file's current record: read by position or key,
// start a new record, write it with its index keys, delete it.
//
// A write or delete that fails part-way never leaves an index out of step
// with the data file: keys already changed are put back (or, once the data
// has changed, brought forward), and an index that cannot be mended is
// marked to be rebuilt when the file is next prepared; the error is returned.
#include <cstring>
#include <vector>

#include "fecommon.h"
#include "journal.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/lock.h"
#include "recordlayer.h"

namespace qx::fe::rec {
namespace {

enum : uint8_t { VH_KEYCHANGED = 0x04 };
enum : uint16_t { RF_NOREC = 0x2000, RF_LOCK = 0x0100, LAYOUT_NOREC = 0x2000, AC_WATCHALL = 0x0400 };

inline INDEXREC* as_index(LISTNODE* n) { return reinterpret_cast<INDEXREC*>(n); }

// A step in storage order (first, last, next, previous, this or the next)
// of a file read without the update lock, from a stored record that is only
// read (not new, locked or watched, shown by this cursor alone): the
// cursor's entry takes the record found and it is read into the image, as
// the full road does, without its saving of positions. -1: nothing changed,
// the step takes the full road (an end of the file, or any other case). A
// failure is handled as the full road handles it.
int storage_step(FILEOBJECT* f, uint16_t code, uint16_t flags) {
    if ((code != 0x01 && code != 0x02 && code != 0x04 && code != 0x08 && code != 0x10) || (flags & RF_LOCK) ||
        (f->access & AC_WATCHALL) || f->state != FS_READY)
        return -1;
    CURSORREC* c = f->current_cursor;
    RECENTRY* e = c->entry;
    if (!e || e->users != 1 || (e->flags & (RE_LOCKED | RE_NEW | RE_WATCHED)) || e->lock_count ||
        e->watch_count || !e->image || e->image != f->current_image || c->record_id != e->record_id ||
        e->record_id <= 0 || f->current_record != e->record_id)
        return -1;
    auto scan = drv<DRV_SCAN>(f);
    auto read = drv<DRV_READRECORD>(f);
    if (!scan || !read) return -1;
    int32_t id = 0;
    if (const uint16_t err = scan(f, f->storage_position, code, &id)) return err == 10 ? -1 : err;
    if (id <= 0 || (id != e->record_id && entry_find(f, id))) return -1;
    const int32_t was = e->record_id;
    e->record_id = id;
    c->record_id = id;
    f->current_record = id;
    uint16_t err = read(f, id);
    if (!err && f->first_virtual) err = FILECALCVIRTUAL(f);
    if (!err) {
        f->storage_position = id;
        return 0;
    }
    if (auto filter = drv<DRV_READERROR>(f); filter && filter(f, err)) {
        // The driver asks for another try: the full road makes it.
        e->record_id = was;
        c->record_id = was;
        f->current_record = was;
        return -1;
    }
    if (err == 10 && f->header.records == 0) return err;
    // Back to the record the position rested on.
    e->record_id = was;
    c->record_id = was;
    const uint16_t r = FILELOADREC(f, was);
    return r && err == 10 ? r : err;
}

void index_error(FILEOBJECT* f, const INDEXREC* x) {
    if (f->session) set_error(f->session, x->name);
}

// The key an index holds for the record as read (its key slot).
KEYIMAGE saved_key(const FILEOBJECT* f, const INDEXREC* x) {
    KEYIMAGE k{0, nullptr};
    const RECENTRY* e = f->current_cursor ? f->current_cursor->entry : nullptr;
    if (!e || !e->image || x->key_width < 2) return k;
    auto* slot = static_cast<uint8_t*>(e->image) + x->key_slot;
    std::memcpy(&k.length, slot, 2);
    k.bytes = slot + 2;
    return k;
}

bool key_changed(const INDEXREC* x) {
    const FIELDREC* kf = x->key_field;
    return kf && kf->value && (kf->value[-2] & VH_KEYCHANGED);
}

// The update lock of a write or delete.
struct UpdateLock {
    FILEOBJECT* f;
    bool held = false;
    uint32_t blocks = 0;
    uint16_t take() {
        if ((f->share & SH_EXCLUSIVE) || (f->access & AC_UPDATE)) return 0;
        auto begin = drv<DRV_BEGINUPDATE>(f);
        if (!begin) return 0;
        if (uint16_t e = begin(f, 2)) return e;
        held = true;
        blocks = f->header.blocks;
        return 0;
    }
    uint16_t release() {
        if (!held) return 0;
        held = false;
        auto end = drv<DRV_ENDUPDATE>(f);
        return end ? end(f) : 0;
    }
};

bool must_be_locked(const FILEOBJECT* f, const RECENTRY* e) {
    if (!(f->share & SH_WRITE) || (f->share & SH_DENYWRITE)) return false;
    return !(e->flags & RE_LOCKED) && !(f->access & AC_FILELOCK);
}

// Key operation through the driver, with the deletion filter.
uint16_t delete_key(FILEOBJECT* f, INDEXREC* x, const KEYIMAGE& k, int32_t id) {
    auto del = drv<DRV_IDXDELETE>(f);
    if (!del) return 41;
    uint16_t r = del(x->driver_handle, &k, uint32_t(id));
    if (auto filter = drv<DRV_KEYDELETED>(f)) r = filter(f, r);
    return r == 10 ? 59 : r;
}

uint16_t insert_key(FILEOBJECT* f, INDEXREC* x, const KEYIMAGE& k, int32_t id) {
    auto ins = drv<DRV_IDXINSERT>(f);
    return ins ? ins(x->driver_handle, &k, uint32_t(id)) : 41;
}

// The current record's key for an index.
uint16_t current_key(FILEOBJECT* f, INDEXREC* x, uint8_t* bytes, KEYIMAGE& k) {
    k = KEYIMAGE{0, bytes};
    auto key = drv<DRV_KEYFROMINDEX>(f);
    return key ? key(x, &k) : FILEKEYFROMINDEX(x, &k);
}

void mark_rebuild(INDEXREC* x) { x->flags |= IX_BUILD; }

// An index operation that failed other than by refusing (a duplicate, a key
// not there) may have stopped half-way through its blocks.
void mark_if_halfway(INDEXREC* x, uint16_t r) {
    if (r && r != 57 && r != 59 && r != 10) mark_rebuild(x);
}

// Whether a stored record's key for an index changed: the key field's mark,
// or, for an index without key field, the key now against the one saved.
bool index_changed(FILEOBJECT* f, INDEXREC* x) {
    if (x->key_field) return key_changed(x);
    uint8_t bytes[KEYIMAGE_MAX + 1];
    KEYIMAGE now;
    if (current_key(f, x, bytes, now)) return true;
    const KEYIMAGE old = saved_key(f, x);
    return !old.bytes || FILEKEYCOMPARE(&now, &old) != 0;
}

// Ids held by cursors and entries change from old to new.
void rename_id(FILEOBJECT* f, int32_t old_id, int32_t new_id) {
    for (LISTNODE* n = f->cursors.first; n; n = n->next) {
        auto* c = reinterpret_cast<CURSORREC*>(n);
        if (c->record_id == old_id) c->record_id = new_id;
    }
    for (LISTNODE* n = f->entries.first; n; n = n->next) {
        auto* e = reinterpret_cast<RECENTRY*>(n);
        if (e->record_id == old_id) e->record_id = new_id;
    }
    if (f->current_record == old_id) f->current_record = new_id;
}

constexpr uint16_t kReplacement[7] = {4, 8, 4, 8, 4, 0x20, 0x40};
constexpr uint16_t kMovement[7] = {0x100, 0x80, 1, 0x10, 8, 2, 0x20};

int code_slot(uint16_t code) {
    for (int i = 0; i < 7; ++i)
        if (code == (1u << i)) return i;
    return -1;
}

}  // namespace
}  // namespace qx::fe::rec

using namespace qx::fe;
using namespace qx::fe::rec;

QX_EXPORT uint16_t FILEWRITEREC(FILEOBJECT* f, uint16_t keep_lock) {
    if (!f) return 41;
    // A file whose driver cannot write (an SQL table) is read-only.
    if (!(f->share & SH_WRITE) || !drv<DRV_WRITERECORD>(f)) return 6;
    CURSORREC* c = f->current_cursor;
    RECENTRY* e = c ? c->entry : nullptr;
    if (f->current_record == FE_NO_RECORD || !e || !e->image) return 58;
    const bool is_new = f->current_record <= 0 || (e->flags & RE_NEW);
    const int32_t old_id = is_new ? 0 : f->current_record;
    const int32_t held_id = f->current_record;
    if (!is_new && must_be_locked(f, e)) return 177;
    record_ready(f);
    UpdateLock ul{f};
    if (uint16_t r = ul.take()) return r;
    uint16_t err = 0;
    int32_t new_id = 0;
    bool unlocked_with_mark = false;
    do {
        if (auto before = drv<DRV_BEFOREWRITE>(f))
            if ((err = before(f))) break;
        // Unique keys first, before anything changes.
        for (LISTNODE* n = f->indexes.first; n && !err; n = n->next) {
            INDEXREC* x = as_index(n);
            if (!x->unique || !x->driver_handle) continue;
            if (!is_new && !(x->key_field ? key_changed(x) : false)) continue;
            auto find = drv<DRV_FINDKEY>(f);
            int32_t found = 0;
            const uint16_t r = find ? find(x, &found) : FILEFINDKEY(x, &found);
            if (r == 0) err = 57;
            else if (r != 10) err = r;
            if (err) index_error(f, x);
        }
        if (err) break;
        if (f->session && f->session->object_save)
            if ((err = f->session->object_save(f, held_id))) break;
        auto write = drv<DRV_WRITERECORD>(f);
        if (!write) {
            err = 41;
            break;
        }
        const uint32_t records_before = f->header.records;
        if ((err = write(f, old_id, &new_id))) break;
        // Index upkeep. A failing index is brought back in step with the
        // data where it can be, else marked to be rebuilt.
        uint16_t first = 0;
        LISTNODE* done_upto = nullptr;
        for (LISTNODE* n = f->indexes.first; n; n = n->next) {
            INDEXREC* x = as_index(n);
            if (!x->driver_handle) continue;
            if (!is_new && !index_changed(f, x)) continue;
            uint16_t r = 0;
            KEYIMAGE old = saved_key(f, x);
            if (!is_new) r = delete_key(f, x, old, old_id);
            if (!r) {
                auto add = drv<DRV_ADDKEY>(f);
                r = add ? add(x, new_id) : FILEADDKEY(x, new_id);
                if (r && !is_new) {
                    // The old key goes back where it was; the index no longer
                    // matches the new data either way.
                    insert_key(f, x, old, old_id);
                }
            }
            if (!r && f->header.records == 1)
                if (auto move = drv<DRV_IDXMOVE>(f)) move(x->driver_handle, IDXMOVE_FIRST);
            if (r) {
                index_error(f, x);
                if (!first) first = r;
                mark_if_halfway(x, r);
                if (is_new) {
                    done_upto = n;
                    break;
                }
                mark_rebuild(x);
            }
        }
        if (first && is_new) {
            // A new record is taken back out of the data file and out of the
            // indexes it reached, so that nothing changed.
            bool clean = true;
            for (LISTNODE* n = f->indexes.first; n && n != done_upto; n = n->next) {
                INDEXREC* x = as_index(n);
                if (!x->driver_handle) continue;
                uint8_t bytes[KEYIMAGE_MAX + 1];
                KEYIMAGE k;
                if (current_key(f, x, bytes, k) || delete_key(f, x, k, new_id)) mark_rebuild(x);
            }
            auto free_chain = drv<DRV_FREECHAIN>(f);
            if (!free_chain || free_chain(f, new_id)) clean = false;
            if (clean) {
                f->header.records = records_before;
                f->header_dirty = 1;
            } else {
                // The record stays: every index is to hold it.
                for (LISTNODE* n = f->indexes.first; n; n = n->next) mark_rebuild(as_index(n));
            }
            err = first;
            break;
        }
        if (is_new && f->header.records == 1) f->storage_position = new_id;
        if (new_id != held_id) rename_id(f, held_id, new_id);
        if (uint16_t r = FILEDISCARDNEW(f)) err = r;
        for (LISTNODE* n = f->fields.first; n; n = n->next) {
            auto* fld = reinterpret_cast<FIELDREC*>(n);
            if (fld->value) fld->value[-2] = uint8_t(fld->value[-2] & 0x01);
        }
        if (first) {
            err = first;
            break;
        }
        if (err) break;
        RECENTRY* now = f->current_cursor ? f->current_cursor->entry : nullptr;
        if (!keep_lock) {
            if (now && (now->flags & RE_LOCKED)) {
                err = FILEUNLOCKREC(f, new_id, 1);
                unlocked_with_mark = !err;
            }
        } else if (now && !(now->flags & RE_LOCKED) && (f->share & SH_WRITE) && !(f->share & SH_DENYWRITE)) {
            err = FILELOCKREC(f, new_id);
        }
    } while (false);
    if (ul.held) {
        if (!err && !is_new && !unlocked_with_mark && f->lock_file_id >= 0)
            LOCKMARKRECORD(uint32_t(f->lock_file_id), new_id, 1);
        if (!err && f->header.blocks != ul.blocks) err = lock_check(f, f->header.blocks);
        const uint16_t r = ul.release();
        if (!err) err = r;
    }
    // A failed write undoes everything since the last commit.
    return journal::settle(f, err);
}

QX_EXPORT uint16_t FILENEWREC(FILEOBJECT* f, uint16_t flags) {
    if (!f || f->state != FS_READY) return 41;
    record_ready(f);
    if (uint16_t r = new_record(f, flags)) return r;
    if (!(flags & 0x0A)) return 0;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        if (!(fld->attr & FA_INITIAL) || (fld->attr & FA_DELETED) || !fld->value) continue;
        const bool empty = fld->attr & FA_NOVALUE;
        if (!(flags & 0x02) && !empty) continue;
        fld->value[-2] = empty ? 0x01 : 0;
        fld->value[-1] = 0;
        if (uint16_t r = FILEINITVALUE(fld)) return r;
    }
    return 0;
}

QX_EXPORT uint16_t FILEDELETEREC(FILEOBJECT* f, uint16_t read_next, INDEXREC* through) {
    if (!f) return 41;
    if (!(f->share & SH_DELETE) || !drv<DRV_WRITERECORD>(f)) {
        if (f->session) set_error(f->session, f->name);
        return 6;
    }
    CURSORREC* c = f->current_cursor;
    RECENTRY* e = c ? c->entry : nullptr;
    const int32_t id = f->current_record;
    if (id <= 0 || id == FE_NO_RECORD || !e || !e->image) {
        if (f->session) set_error(f->session, f->name);
        return 58;
    }
    if (must_be_locked(f, e)) return 177;
    UpdateLock ul{f};
    if (uint16_t r = ul.take()) return r;
    uint16_t err = 0;
    uint16_t late = 0;
    do {
        // Remove the keys; a failure puts back the ones removed so far.
        struct Removed {
            INDEXREC* x;
            uint8_t bytes[KEYIMAGE_MAX + 1];
            uint16_t length;
        };
        // Held on the stack for the usual few indexes.
        Removed first_few[4];
        std::vector<Removed> more;
        size_t removed = 0;
        auto removed_at = [&](size_t i) -> Removed& { return i < 4 ? first_few[i] : more[i - 4]; };
        for (LISTNODE* n = f->indexes.first; n && !err; n = n->next) {
            INDEXREC* x = as_index(n);
            if (!x->driver_handle) continue;
            Removed r{x, {}, 0};
            KEYIMAGE k;
            const bool use_saved = x->key_field ? key_changed(x) : (e->flags & RE_NEW);
            if (use_saved) {
                KEYIMAGE s = saved_key(f, x);
                r.length = s.length > KEYIMAGE_MAX ? KEYIMAGE_MAX : s.length;
                if (s.bytes) std::memcpy(r.bytes, s.bytes, r.length);
                k = KEYIMAGE{r.length, r.bytes};
            } else if ((err = current_key(f, x, r.bytes, k))) {
                index_error(f, x);
                break;
            }
            r.length = k.length;
            if ((err = delete_key(f, x, k, id))) {
                index_error(f, x);
                mark_if_halfway(x, err);
                break;
            }
            if (removed < 4)
                first_few[removed] = r;
            else
                more.push_back(r);
            ++removed;
        }
        if (!err) {
            auto free_chain = drv<DRV_FREECHAIN>(f);
            err = free_chain ? free_chain(f, id) : 41;
        }
        if (err) {
            for (size_t i = 0; i < removed; ++i) {
                Removed& r = removed_at(i);
                KEYIMAGE k{r.length, r.bytes};
                if (insert_key(f, r.x, k, id)) mark_rebuild(r.x);
            }
            break;
        }
        // The record is gone: an error of the object store is reported, the
        // deletion is completed (the count follows the records, and the
        // current record moves on), so the file stays as one whole.
        if (f->session && f->session->object_delete)
            late = f->session->object_delete(f, companion_name(f, FK_QXF).c_str());
        if (f->header.records) f->header.records--;
        f->header_dirty = 1;
        RECENTRY* now = c->entry;
        if (now && (now->flags & RE_WATCHED)) FILEUNWATCHREC(f, id);
        now = c->entry;
        if (now && (now->flags & RE_LOCKED)) err = FILEUNLOCKREC(f, id, -1);
        if (err) break;
        if (read_next) {
            uint16_t r = FILEREADREC(f, through, nullptr, 0x10, 1);
            // Through an index that has no entry left, the read meets the
            // end with the deleted record still current, which it takes
            // for another user's deletion (135): none is left here either.
            if (r == 135 && through) r = 10;
            if (r == 10) {
                r = FILENEWREC(f, 7);
                f->layout_flags |= LAYOUT_NOREC;
            } else if (!r) {
                f->layout_flags = uint16_t(f->layout_flags & ~LAYOUT_NOREC);
            }
            err = r;
        } else {
            rename_id(f, id, 0);
        }
    } while (false);
    const uint16_t r = ul.release();
    // The object store's failure came first.
    if (late) err = late;
    if (!err) err = r;
    return journal::settle(f, err);
}

QX_EXPORT uint16_t FILEREADREC(FILEOBJECT* f, INDEXREC* x, const KEYIMAGE* key, uint16_t flags, uint16_t discard) {
    if (!f || !f->current_cursor) return 41;
    journal::settle_all();
    uint16_t code = uint16_t(flags & 0x7F);
    if (code_slot(code) < 0 && !(x && key)) return 41;
    const bool locking = !(f->share & SH_DENYWRITE) && !(f->access & AC_UPDATE);
    if (!x && !key && !locking)
        if (const int r = storage_step(f, code, flags); r >= 0) return uint16_t(r);
    uint8_t index_pos[128];
    uint8_t record_pos[8] = {};
    if (x) {
        std::memset(index_pos, 0, sizeof index_pos);
        if (auto save = drv<DRV_SAVEINDEXPOS>(f)) save(x, index_pos);
    }
    if (auto save = drv<DRV_SAVEPOS>(f)) save(f, record_pos);
    bool first_time = true;
    for (;;) {
        uint16_t err = 0;
        bool ended = false;
        bool retry = false;
        bool lock_taken = false;
        bool update_held = false;
        bool landed = false;   // an absent key found a record to rest on
        bool reached = false;  // ... and that record became current
        if (locking)
            if (auto begin = drv<DRV_BEGINUPDATE>(f)) {
                err = begin(f, 1);
                update_held = !err;
            }
        int32_t id = 0;
        if (!err) {
            if (!x) {
                auto scan = drv<DRV_SCAN>(f);
                err = scan ? scan(f, f->storage_position, code, &id) : 41;
            } else if (!x->driver_handle) {
                err = 41;
            } else {
                auto* cur = static_cast<INDEXCURSOR*>(x->driver_handle);
                if (!key) {
                    auto move = drv<DRV_IDXMOVE>(f);
                    err = move ? move(cur, kMovement[code_slot(code)]) : 41;
                    if (err == 10) {
                        RECENTRY* e = f->current_cursor->entry;
                        if (code == 0x10 && e && e->record_id > 0) err = 135;
                        else if (code == 0x20 || code == 0x40) {
                            flags |= RF_NOREC;
                            id = 0;
                            err = 0;
                        }
                    } else if (!err) {
                        id = int32_t(cur->record_id);
                    }
                } else {
                    if (first_time) {
                        // An absent key still positions the index: on the
                        // first entry of the next key, or the last entry.
                        auto find = drv<DRV_IDXFIND>(f);
                        err = find ? find(cur, key, 0xFFFFFFFFu, 1) : 41;
                        landed = err == 10 && cur->record_id != 0;
                    } else {
                        auto move = drv<DRV_IDXMOVE>(f);
                        err = move ? move(cur, IDXMOVE_NEXT) : 41;
                    }
                    if (!err || landed) id = int32_t(cur->record_id);
                }
            }
        }
        first_time = false;
        if (err == 10) {
            ended = true;
            err = 0;
            if (!landed) id = 0;
        }
        if (!err) {
            CURSORREC* c = f->current_cursor;
            const int32_t target = id == 0 ? FE_NO_RECORD : id;
            err = FILECURSORGOTO(c, target);
            if (!err && id) {
                const bool shared = (f->share & SH_WRITE) && !(f->share & SH_DENYWRITE);
                const bool want = (flags & RF_LOCK) && !(flags & RF_NOREC) && shared && !(f->access & AC_FILELOCK);
                RECENTRY* e = c->entry;
                if (e && (e->flags & RE_LOCKED) && !want && !(flags & RF_NOREC)) {
                    err = FILEUNLOCKREC(f, id, 0);
                } else if (e && !(e->flags & RE_LOCKED) && want) {
                    FILESESSION* s = f->session;
                    RECLOCKCALLBACK saved = s ? s->record_lock : nullptr;
                    if (s) s->record_lock = nullptr;
                    err = FILELOCKREC(f, id);
                    if (s) s->record_lock = saved;
                    lock_taken = !err;
                }
                e = c->entry;
                if (!err && (f->access & AC_WATCHALL) && !(f->access & AC_FILELOCK) && e &&
                    !(e->flags & RE_WATCHED))
                    err = FILEWATCHREC(f, id);
            }
            if (!err) {
                RECENTRY* e = c->entry;
                if (e && (e->flags & RE_NEW) && (discard & 1)) err = FILEDISCARDNEW(f);
            }
            if (!err) {
                if (id == 0) err = FILENEWREC(f, 1);
                else err = FILESETCURSOR(f, c);
                if (!x && id) f->storage_position = f->current_record;
                reached = landed && !err;
            }
            if (err && err != 130 && err != 176) {
                auto filter = drv<DRV_READERROR>(f);
                if (filter && filter(f, err)) {
                    retry = true;
                    if (lock_taken) FILEUNLOCKREC(f, id, 0);
                    code = kReplacement[code_slot(code) < 0 ? 2 : code_slot(code)];
                }
            }
        }
        if (ended && (!err || retry)) {
            retry = false;
            err = 10;
        }
        if (retry) {
            if (update_held)
                if (auto end = drv<DRV_ENDUPDATE>(f)) end(f);
            continue;
        }
        if (err && !(err == 10 && (reached || f->header.records == 0))) {
            if (update_held) {
                if (auto end = drv<DRV_ENDUPDATE>(f)) end(f);
                update_held = false;
            }
            uint16_t r = 0;
            if (auto restore = drv<DRV_RESTOREPOS>(f)) r = restore(f, record_pos);
            if (x)
                if (auto restore = drv<DRV_RESTOREINDEXPOS>(f)) {
                    const uint16_t q = restore(x, index_pos);
                    if (!r) r = q;
                }
            if (r && err == 10) err = r;
            if (err == 130 || err == 176) {
                FILESESSION* s = f->session;
                uint16_t again = 0;
                if (s && s->record_lock) {
                    const uint16_t cb = s->record_lock(s, err, f, &again);
                    if (cb) return cb;
                    if (again) {
                        first_time = true;
                        continue;
                    }
                    return 0;
                }
            }
            return err;
        }
        if (update_held)
            if (auto end = drv<DRV_ENDUPDATE>(f)) {
                const uint16_t r = end(f);
                if (!err) err = r;
            }
        return err;
    }
}


namespace {
// Operations of the record layer that serve the native table: keys, saved
// positions and the storage position.
struct RegisterKeySlots {
    RegisterKeySlots() {
        register_native<DRV_FINDKEY, &FILEFINDKEY>();
        register_native<DRV_ADDKEY, &FILEADDKEY>();
        register_native<DRV_SAVEINDEXPOS, &FILESAVEINDEXPOS>();
        register_native<DRV_RESTOREINDEXPOS, &FILERESTOREINDEXPOS>();
        register_native<DRV_SAVEPOS, &FILESAVEPOS>();
        register_native<DRV_RESTOREPOS, &FILERESTOREPOS>();
        register_native<DRV_SETSTOREPOS, &FILESETSTOREPOS>();
    }
} g_register_key_slots;
}  // namespace
