// Record entries and cursors, the record image, positions.
#include <cstring>

#include "qx/fe_expr.h"
#include "recordlayer.h"

namespace qx::fe {

namespace {

// Cursors and entries begin with their list link, so a list node is the object itself.
CURSORREC* as_cursor(LISTNODE* n) {
    return reinterpret_cast<CURSORREC*>(n);
}
RECENTRY* as_entry(LISTNODE* n) {
    return reinterpret_cast<RECENTRY*>(n);
}

// An entry with any of these flags is never freed by entry_release_unused and never relabelled by
// FILECURSORGOTO.
constexpr uint16_t kKeep = RE_LOCKED | RE_NEW | RE_WATCHED;

// A zero-filled image of the file's size (the spare one first).
void* image_get(FILEOBJECT* f) {
    // The single spare image is reused and zeroed before any allocation. An image is at least 2
    // bytes. A null result from heap_alloc reaches the callers, which return 88.
    if (void* img = f->spare_image) {
        f->spare_image = nullptr;
        std::memset(img, 0, f->image_size < 2 ? 2 : f->image_size);
        return img;
    }
    return heap_alloc(f->heap, f->image_size < 2 ? 2 : f->image_size);
}

void image_drop(FILEOBJECT* f, void* img) {
    if (!img) return;
    // Fields still aimed at this image are unpointed first. At most one spare is kept; any further
    // image is freed.
    if (img == f->current_image) point_fields(f, nullptr);
    if (f->spare_image)
        heap_free(f->heap, img);
    else
        f->spare_image = img;
}

// Places a piece of len bytes at off, moving it to the next 64 KB when it
// would cross a boundary.
uint32_t place(uint32_t off, uint32_t len) {
    // For example, off 0xFFF0 with len 0x20 would end at 0x1000F, crossing 0x10000, so off becomes
    // 0x10000. A zero length is never moved.
    if (len && (off >> 16) != ((off + len - 1) >> 16)) off = (off + 0xFFFFu) & ~0xFFFFu;
    return off;
}

}  // namespace

RECENTRY* entry_find(FILEOBJECT* f, int32_t id) {
    for (LISTNODE* n = f->entries.first; n; n = n->next) {
        RECENTRY* e = as_entry(n);
        // The spare entry stays in the list but is skipped, so its stale id never matches.
        if (e != f->spare_entry && e->record_id == id) return e;
    }
    return nullptr;
}

uint16_t entry_get(FILEOBJECT* f, int32_t id, RECENTRY** out) {
    *out = nullptr;
    // Id 0 never shares an entry; each request for it gets a fresh one.
    RECENTRY* e = id == 0 ? nullptr : entry_find(f, id);
    if (!e) {
        if (f->spare_entry) {
            e = f->spare_entry;
            f->spare_entry = nullptr;
            // The spare is cleared after its list link, which is saved and put back, so the entry
            // stays in the list. The file pointer is restored afterwards.
            LISTNODE link = e->link;
            std::memset(reinterpret_cast<char*>(e) + sizeof(LISTNODE), 0,
                        sizeof(RECENTRY) - sizeof(LISTNODE));
            e->link = link;
            e->file = f;
        } else if (uint16_t r = FILENEWENTRY(f, &e)) {
            return r;
        }
        e->record_id = id;
        e->lock_id = 0xFFFFFFFFu;
        e->watch_id = 0xFFFFFFFFu;
    }
    *out = e;
    return 0;
}

void entry_flags(RECENTRY* e, uint16_t and_mask, uint16_t or_mask) {
    e->flags = uint16_t((e->flags & and_mask) | or_mask);
    // Every cursor on the entry gets the same masks, so cursor flags mirror the entry's.
    for (LISTNODE* n = e->file->cursors.first; n; n = n->next) {
        CURSORREC* c = as_cursor(n);
        if (c->entry == e) c->flags = uint16_t((c->flags & and_mask) | or_mask);
    }
}

void image_release(FILEOBJECT* f, RECENTRY* e) {
    void* img = e->image;
    e->image = nullptr;
    image_drop(f, img);
}

uint16_t entry_release(RECENTRY* e) {
    FILEOBJECT* f = e->file;
    if (e->lock_count) {
        if (uint16_t r = unlock_entry(e, 0)) return r;
    }
    if (e->watch_count) {
        // Setting the watch count to 1 lets a single unwatch_entry end all watches.
        e->watch_count = 1;
        if (uint16_t r = unwatch_entry(e)) return r;
    }
    image_release(f, e);
    // The entry becomes the spare when none is held. Otherwise it is freed.
    if (!f->spare_entry || f->spare_entry == e) {
        e->record_id = FE_NO_RECORD;
        e->flags = 0;
        e->users = 0;
        f->spare_entry = e;
        return 0;
    }
    return FILEFREEENTRY(e);
}

uint16_t entry_release_unused(RECENTRY* e) {
    // An entry still used, flagged, locked or watched, or the spare itself, is left alone and 0 is
    // returned.
    if (e->users || (e->flags & kKeep) || e->lock_count || e->watch_count) return 0;
    if (e == e->file->spare_entry) return 0;
    return entry_release(e);
}

void point_fields(FILEOBJECT* f, void* image) {
    auto* base = static_cast<uint8_t*>(image);
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        // The byte two before each value holds its status; bit 0 set means no value. With a null
        // image, every field loses its pointer and is marked without value.
        fld->value = base ? base + fld->value_offset : nullptr;
        if (!base || (fld->value[-2] & 0x01))
            fld->attr |= FA_NOVALUE;
        else
            fld->attr &= uint16_t(~FA_NOVALUE);
    }
    f->current_image = image;
}

namespace {

void blank_field(FIELDREC* fld) {
    if (!fld->value) return;
    std::memset(fld->value, 0, fld->storage_size);
    // Blanking writes the same no-value status byte that point_fields reads.
    fld->value[-2] = 0x01;
    fld->value[-1] = 0;
    fld->attr |= FA_NOVALUE;
}

}  // namespace

// Settles the current cursor on a new record. Without bit 0x01, the current image and its values
// carry over; with it, every field is blanked. Bit 0x04 first discards, unlocks and unwatches the
// current entry. Bit 0x08 or a failure from that step keeps the cursor's entry; otherwise it moves
// to record 0.
uint16_t new_record(FILEOBJECT* f, uint16_t flags) {
    if (!f || f->state != FS_READY) return 41;
    CURSORREC* c = f->current_cursor;
    if (!c) return 41;
    if (!(flags & 0x01)) record_ready(f);  // the values go along to the new record
    void* taken = nullptr;
    if (c->entry && !(flags & 0x01)) {
        taken = c->entry->image;
        c->entry->image = nullptr;
    }
    uint16_t r = 0;
    if (flags & 0x04) {
        RECENTRY* e = c->entry;
        r = FILEDISCARDNEW(f);
        // The entry is read again after the discard.
        e = c->entry;
        if (!r && e && e->lock_count) r = FILEUNLOCKREC(f, e->record_id, 0);
        if (!r && e && e->watch_count) r = FILEUNWATCHREC(f, e->record_id);
    }
    if (!(c->entry && ((flags & 0x08) || r))) {
        if (uint16_t g = FILECURSORGOTO(c, 0)) {
            image_drop(f, taken);
            return g;
        }
    }
    RECENTRY* e = c->entry;
    if (!e) {
        image_drop(f, taken);
        return r ? r : 41;
    }
    if (taken) {
        // An image already held by the target entry is released, so the carried image replaces it.
        if (e->image && e->image != taken) image_release(f, e);
        e->image = taken;
    } else if (!e->image) {
        e->image = image_get(f);
        if (!e->image) return 88;
    }
    if (e->image != f->current_image) point_fields(f, e->image);
    f->current_record = c->record_id;
    if (flags & 0x01) {
        for (LISTNODE* n = f->fields.first; n; n = n->next) blank_field(reinterpret_cast<FIELDREC*>(n));
    }
    // A failure from the discard step is returned only once the cursor has an entry and an image.
    if (r) return r;
    if (!(flags & 0x01)) {
        // Only a record carrying values gets RE_NEW and a provisional id here.
        if (uint16_t x = FILENEWRECID(f)) return x;
    }
    // Bits 0x02 and 0x08 each mark the entry RE_INITIAL.
    if (flags & 0x0A) entry_flags(e, 0xFFFF, RE_INITIAL);
    return 0;
}

}  // namespace qx::fe

using namespace qx::fe;

QX_EXPORT uint16_t FILENEWCURSOR(FILEOBJECT* f, CURSORREC** out) {
    if (!out) return 41;
    *out = nullptr;
    if (!f) return 41;
    LISTNODE* n = nullptr;
    if (list_append(&f->cursors, nullptr, &n)) return 88;
    CURSORREC* c = as_cursor(n);
    c->file = f;
    c->record_id = FE_NO_RECORD;
    c->entry = nullptr;
    c->flags = 0;
    *out = c;
    return 0;
}

QX_EXPORT uint16_t FILEFREECURSOR(CURSORREC* c) {
    if (!c || !c->file) return 41;
    FILEOBJECT* f = c->file;
    if (c->entry) {
        // The cursor's entry is freed outright, which detaches every other cursor on it as well.
        if (uint16_t r = FILEFREEENTRY(c->entry)) return r;
    }
    if (f->current_cursor == c) f->current_cursor = nullptr;
    list_free_node(&f->cursors, &c->link);
    return 0;
}

QX_EXPORT uint16_t FILENEWENTRY(FILEOBJECT* f, RECENTRY** out) {
    if (!out) return 41;
    *out = nullptr;
    if (!f) return 41;
    LISTNODE* n = nullptr;
    if (list_append(&f->entries, nullptr, &n)) return 88;
    RECENTRY* e = as_entry(n);
    e->file = f;
    e->record_id = FE_NO_RECORD;
    e->lock_id = 0xFFFFFFFFu;
    e->watch_id = 0xFFFFFFFFu;
    *out = e;
    return 0;
}

QX_EXPORT uint16_t FILEFREEENTRY(RECENTRY* e) {
    if (!e || !e->file) return 41;
    FILEOBJECT* f = e->file;
    for (LISTNODE* n = f->cursors.first; n; n = n->next) {
        CURSORREC* c = as_cursor(n);
        if (c->entry != e) continue;
        c->entry = nullptr;
        c->record_id = FE_NO_RECORD;
        // Cursors that used the entry keep only their CR_OWN bit.
        c->flags &= CR_OWN;
    }
    if (f->spare_entry == e) f->spare_entry = nullptr;
    void* img = e->image;
    e->image = nullptr;
    image_drop(f, img);
    list_free_node(&f->entries, &e->link);
    return 0;
}

QX_EXPORT uint16_t FILECURSORDETACH(CURSORREC* c) {
    if (!c || !c->file) return 41;
    FILEOBJECT* f = c->file;
    RECENTRY* e = c->entry;
    c->record_id = FE_NO_RECORD;
    c->entry = nullptr;
    c->flags &= CR_OWN;
    if (!e) return 0;
    if (e->users) e->users--;
    // A new record's values exist only in its image, so that image is kept even when its cursor
    // leaves. Otherwise, only the current cursor's image is released.
    if (f->current_cursor == c && !(e->flags & RE_NEW)) image_release(f, e);
    return entry_release_unused(e);
}

QX_EXPORT uint16_t FILECURSORGOTO(CURSORREC* c, int32_t id) {
    if (!c || !c->file) return 41;
    FILEOBJECT* f = c->file;
    // Already on the record, or already detached: nothing is done.
    if (c->record_id == id && (c->entry || id == FE_NO_RECORD)) return 0;
    RECENTRY* found = nullptr;
    if (id != FE_NO_RECORD) {
        found = id == 0 ? nullptr : entry_find(f, id);
        RECENTRY* own = c->entry;
        // When no entry holds the id and the cursor's own entry is otherwise unused and free of
        // flags, locks and watches, it is relabelled in place with its image. This avoids a detach
        // and a fresh entry.
        if (!found && own && own->users == 1 && !(own->flags & kKeep) && !own->lock_count &&
            !own->watch_count) {
            own->record_id = id;
            c->record_id = id;
            return 0;
        }
    }
    if (uint16_t r = FILECURSORDETACH(c)) return r;
    if (id == FE_NO_RECORD) return 0;
    RECENTRY* e = found;
    if (!e) {
        if (uint16_t r = entry_get(f, id, &e)) return r;
    }
    e->users++;
    c->record_id = id;
    c->entry = e;
    // The cursor keeps its own CR_OWN bit and copies every other flag from the entry.
    c->flags = uint16_t((c->flags & CR_OWN) | (e->flags & ~CR_OWN));
    return 0;
}

QX_EXPORT uint16_t FILESETCURSOR(FILEOBJECT* f, CURSORREC* c) {
    if (!f) return 41;
    if (c && c->file != f) return 41;
    CURSORREC* cur = f->current_cursor;
    if (cur && cur->entry && cur->entry->image) {
        RECENTRY* e = cur->entry;
        // Making the current cursor current again re-points the fields. It keeps a new record as
        // it is, reloads a stored record (id above 0), and otherwise starts a blank record with
        // flags 7.
        if (cur == c) {
            if (f->current_image != e->image) point_fields(f, e->image);
            if (e->flags & RE_NEW) {
                f->current_record = c->record_id;
                return 0;
            }
            if (c->record_id > 0) return FILELOADREC(f, c->record_id);
            return new_record(f, 7);
        }
        // The outgoing cursor's image is given up unless it holds an unsaved new record.
        if (!(e->flags & RE_NEW)) image_release(f, e);
    }
    f->current_cursor = c;
    if (!c) {
        point_fields(f, nullptr);
        return 0;
    }
    RECENTRY* e = c->entry;
    if (!e) {
        point_fields(f, nullptr);
        f->current_record = c->record_id;
        return 0;
    }
    if (!e->image) {
        e->image = image_get(f);
        if (!e->image) return 88;
    }
    point_fields(f, e->image);
    if (e->flags & RE_NEW) {
        f->current_record = c->record_id;
        return 0;
    }
    // A positive id is a stored record and is loaded. Zero or a provisional id gets a blank new
    // record with flags 5.
    if (c->record_id > 0) return FILELOADREC(f, c->record_id);
    return new_record(f, 5);
}

QX_EXPORT uint16_t FILENEWRECID(FILEOBJECT* f) {
    if (!f) return 41;
    CURSORREC* c = f->current_cursor;
    if (!c || !c->entry) return 0;
    RECENTRY* e = c->entry;
    if (!(e->flags & RE_NEW)) entry_flags(e, 0xFFFF, RE_NEW);
    if (e->record_id == 0) {
        // Provisional ids count down from -1: 0 gives -1, -1 gives -2. Reaching FE_NO_RECORD
        // starts again at -1.
        int32_t id = f->provisional_id ? f->provisional_id - 1 : -1;
        if (id == FE_NO_RECORD) id = -1;
        f->provisional_id = id;
        e->record_id = id;
        for (LISTNODE* n = f->cursors.first; n; n = n->next)
            if (as_cursor(n)->entry == e) as_cursor(n)->record_id = id;
        f->current_record = id;
    }
    return 0;
}

QX_EXPORT uint16_t FILEDISCARDNEW(FILEOBJECT* f) {
    if (!f) return 41;
    CURSORREC* c = f->current_cursor;
    if (!c || !c->entry) return 0;
    RECENTRY* e = c->entry;
    if (e->flags & RE_NEW) entry_flags(e, uint16_t(~RE_NEW), 0);
    // A record with a provisional id has nothing stored, so its entry is released when unused.
    // Stored records keep theirs.
    if (e->record_id < 0) return entry_release_unused(e);
    return 0;
}

QX_EXPORT uint16_t FILEFORGETREC(FILEOBJECT* f, int32_t id) {
    if (!f) return 41;
    RECENTRY* e = entry_find(f, id);
    if (e) {
        if (e->flags & RE_NEW) entry_flags(e, uint16_t(~RE_NEW), 0);
        if (uint16_t r = entry_release_unused(e)) return r;
    }
    // After the entry is handled, the session's discard hook, when set, is also told of the id.
    if (f->session && f->session->object_discard) return f->session->object_discard(f, id);
    return 0;
}

QX_EXPORT uint16_t FILEFORGETALL(FILEOBJECT* f) {
    if (!f) return 41;
    for (LISTNODE* n = f->entries.first; n;) {
        // The next node is taken first, because a release can free this one.
        LISTNODE* next = n->next;
        RECENTRY* e = as_entry(n);
        if (e != f->spare_entry) {
            if (e->flags & RE_NEW) entry_flags(e, uint16_t(~RE_NEW), 0);
            if (uint16_t r = entry_release_unused(e)) return r;
        }
        n = next;
    }
    return 0;
}

QX_EXPORT uint16_t FILEMARKREC(FILEOBJECT* f) {
    if (!f) return 41;
    CURSORREC* c = f->current_cursor;
    if (c && c->entry && !(c->entry->flags & RE_MARKED)) entry_flags(c->entry, 0xFFFF, RE_MARKED);
    return 0;
}

QX_EXPORT uint16_t FILELAYOUTREC(FILEOBJECT* f) {
    if (!f || f->state != FS_DEFINED) return 41;
    // Layout only runs from FS_DEFINED. Every field must be prepared and every index open, or the
    // call returns 41. Without live fields it returns 37.
    f->layout_word = 15;
    if (auto hook = drv<DRV_BEFORELAYOUT>(f)) {
        if (uint16_t r = hook(f)) return r;
    }
    if (f->prepared_fields != f->fields.count || f->open_indexes != f->indexes.count) return 41;
    if (!f->live_fields) return 37;
    f->first_virtual = nullptr;
    f->first_deleted = nullptr;
    uint32_t off = 0;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        if (!f->first_virtual && (fld->flags & FF_VIRTUAL)) f->first_virtual = fld;
        if (!f->first_deleted && (fld->attr & FA_DELETED)) f->first_deleted = fld;
        // Each field takes a 2-byte status prefix and its storage, and no piece crosses a 64 KB
        // boundary. For example, from offset 0, a field of 8 bytes gets value_offset 2 and the
        // next piece starts at 10.
        off = place(off, 2u + fld->storage_size);
        fld->value_offset = off + 2;
        off += 2u + fld->storage_size;
    }
    // Storage order follows the refs list when layout flag 0x20 is set, and the field list
    // otherwise.
    f->storage_first =
        reinterpret_cast<FIELDREC*>((f->layout_flags & 0x20) ? f->refs.first : f->fields.first);
    f->expression_indexes = 0;
    for (LISTNODE* n = f->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        off = place(off, ix->key_width);
        ix->key_slot = off;
        off += ix->key_width;
        if (!ix->key_field) f->expression_indexes++;
    }
    // The bytes of a record read come last: as many as its fields can
    // take (a text its length and zero byte, an array 4000 characters and
    // a zero byte, a number 12).
    uint32_t need = 0;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        // For example, a text of length 20 needs 21 bytes, a 5-element array 4001, and a number
        // 12.
        if ((fld->attr & 0x3F) == FA_TEXT)
            need += fld->format.text.count > 1 ? 4001u : fld->format.text.length + 1u;
        else
            need += 12;
    }
    f->raw_capacity = f->session && f->session->decode_on_use ? raw_capacity_for(need) : 0;
    f->raw_offset = 0;
    if (f->raw_capacity) {
        // The raw area starts on an even offset (13 becomes 14) and exists only when the session
        // decodes on use.
        off = place((off + 1) & ~1u, f->raw_capacity);
        f->raw_offset = off;
        off += f->raw_capacity;
    }
    f->image_size = off;
    CURSORREC* c = nullptr;
    if (uint16_t r = FILENEWCURSOR(f, &c)) return r;
    // Detaching a new cursor just resets it. With no current cursor, FILESETCURSOR has nothing to
    // release, and the state must be FS_READY before new_record runs.
    FILECURSORDETACH(c);
    f->current_cursor = nullptr;
    f->state = FS_READY;
    uint16_t r = FILESETCURSOR(f, c);
    if (!r) r = new_record(f, 1);
    // Any failure undoes the layout through FILEENDRECORDS.
    if (r) FILEENDRECORDS(f);
    return r;
}

QX_EXPORT uint16_t FILEENDRECORDS(FILEOBJECT* f) {
    if (!f || f->state != FS_READY) return 41;
    for (LISTNODE* n = f->entries.first; n;) {
        LISTNODE* next = n->next;
        RECENTRY* e = as_entry(n);
        // Locked or watched entries are released properly first. A failure here returns with the
        // file still FS_READY.
        if (e->lock_count || e->watch_count) {
            if (uint16_t r = entry_release(e)) return r;
        }
        n = next;
    }
    while (LISTNODE* n = f->cursors.first) {
        CURSORREC* c = as_cursor(n);
        c->entry = nullptr;
        list_free_node(&f->cursors, n);
    }
    f->current_cursor = nullptr;
    point_fields(f, nullptr);
    while (LISTNODE* n = f->entries.first) {
        RECENTRY* e = as_entry(n);
        // The remaining images are freed directly, not through image_drop, so none survives as the
        // spare.
        if (e->image) heap_free(f->heap, e->image);
        e->image = nullptr;
        list_free_node(&f->entries, n);
    }
    f->spare_entry = nullptr;
    if (f->spare_image) heap_free(f->heap, f->spare_image);
    f->spare_image = nullptr;
    f->image_size = 0;
    f->raw_capacity = 0;
    f->current_record = FE_NO_RECORD;
    f->state = FS_DEFINED;
    return 0;
}

QX_EXPORT uint16_t FILELOADREC(FILEOBJECT* f, int32_t id) {
    // The record is read into the image the fields show.
    if (!f || f->state != FS_READY || !f->current_image) return 41;
    // The driver's update lock is taken only when the share does not deny writes and the access
    // lacks AC_UPDATE. The closing error is reported only when the read itself succeeded.
    bool take = !(f->share & SH_DENYWRITE) && !(f->access & AC_UPDATE);
    // The update lock as the file's driver takes it.
    auto begin = drv<DRV_BEGINUPDATE>(f);
    auto end = drv<DRV_ENDUPDATE>(f);
    if (take && begin) {
        if (uint16_t r = begin(f, 1)) return r;
    }
    f->current_record = id;
    uint16_t r = 41;
    // A driver without a record reader leaves the result at 41.
    if (auto read = drv<DRV_READRECORD>(f)) r = read(f, id);
    if (!r && f->first_virtual) r = FILECALCVIRTUAL(f);
    if (take && begin && end) {
        uint16_t e = end(f);
        if (!r) r = e;
    }
    return r;
}

// Virtual fields are not stored: a calculated one is worked out from the
// record each time the record is read. A deleted field keeps its empty value.
QX_EXPORT uint16_t FILECALCVIRTUAL(FILEOBJECT* f) {
    if (!f) return 41;
    // The walk starts at the first virtual field found by FILELAYOUTREC and tests each field after
    // it.
    for (LISTNODE* n = f->first_virtual ? &f->first_virtual->link : nullptr; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        if ((fld->flags & FF_VIRTUAL) && (fld->attr & FA_CALCULATED) && !(fld->attr & FA_DELETED))
            if (uint16_t r = FILEINITVALUE(fld)) return r;
    }
    return 0;
}

QX_EXPORT uint16_t FILEINITVALUES(FILEOBJECT* f, uint16_t only_empty) {
    if (!f) return 41;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        if (!(fld->attr & FA_INITIAL) || (fld->attr & FA_DELETED)) continue;
        // With only_empty set, fields that already have a value keep it.
        if (only_empty && !(fld->attr & FA_NOVALUE)) continue;
        if (uint16_t r = FILEINITVALUE(fld)) return r;
    }
    return 0;
}

QX_EXPORT uint16_t FILESETSTOREPOS(FILEOBJECT* f, int32_t id) {
    if (!f) return 41;
    f->storage_position = id;
    return 0;
}

QX_EXPORT uint16_t FILEFINDKEY(INDEXREC* ix, int32_t* out) {
    if (!ix || !ix->file || !out) return 41;
    FILEOBJECT* f = ix->file;
    auto make = drv<DRV_KEYFROMINDEX>(f);
    auto range = drv<DRV_IDXRANGE>(f);
    if (!make || !range) return 41;
    uint8_t bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE key{0, bytes};
    if (uint16_t r = make(ix, &key)) return r;
    uint32_t count = 0;
    uint32_t* list = nullptr;
    // The range runs from the key to the same key. The first id found is returned, 10 when none is
    // found, and the list is handed back to the driver context.
    if (uint16_t r = range(ix->driver_handle, &key, &key, &count, &list)) return r;
    uint16_t r = 10;
    if (count && list) {
        *out = int32_t(list[0]);
        r = 0;
    }
    if (list) FILEIDXFREERANGE(reinterpret_cast<FEDRIVERCTX*>(&f->driver_context), list);
    return r;
}

QX_EXPORT uint16_t FILEADDKEY(INDEXREC* ix, int32_t id) {
    if (!ix || !ix->file) return 41;
    FILEOBJECT* f = ix->file;
    auto make = drv<DRV_KEYFROMINDEX>(f);
    auto insert = drv<DRV_IDXINSERT>(f);
    if (!make || !insert) return 41;
    uint8_t bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE key{0, bytes};
    if (uint16_t r = make(ix, &key)) return r;
    return insert(ix->driver_handle, &key, uint32_t(id));
}

QX_EXPORT uint16_t FILESAVEPOS(FILEOBJECT* f, uint8_t* out) {
    if (!f || !out) return 41;
    // The position is 8 bytes, the current record and then the storage position, so out must hold
    // 8 bytes.
    wr32(out, uint32_t(f->current_record));
    wr32(out + 4, uint32_t(f->storage_position));
    return 0;
}

QX_EXPORT uint16_t FILERESTOREPOS(FILEOBJECT* f, const uint8_t* in) {
    if (!f || !in) return 41;
    int32_t id = int32_t(rd32(in));
    f->storage_position = int32_t(rd32(in + 4));
    CURSORREC* c = f->current_cursor;
    // The storage position is always restored, but the cursor moves only when the record differs.
    // FILESETCURSOR then reloads it.
    if (!c || c->record_id == id) return 0;
    if (uint16_t r = FILECURSORGOTO(c, id)) return r;
    return FILESETCURSOR(f, c);
}

QX_EXPORT uint16_t FILESAVEINDEXPOS(INDEXREC* ix, uint8_t* out) {
    if (!ix || !out) return 41;
    // Only an index in state 7 with a driver cursor is saved. Otherwise out is left untouched and
    // 0 is returned.
    if (ix->state != 7 || !ix->driver_handle) return 0;
    INDEXCURSOR copy;
    std::memcpy(&copy, ix->driver_handle, sizeof copy);
    // The saved copy carries no file id; restoring keeps the live cursor's own id.
    copy.file_id = 0;
    std::memcpy(out, &copy, sizeof copy);
    return 0;
}

QX_EXPORT uint16_t FILERESTOREINDEXPOS(INDEXREC* ix, const uint8_t* in) {
    if (!ix || !in) return 41;
    if (ix->state != 7 || !ix->driver_handle) return 0;
    auto* cur = static_cast<INDEXCURSOR*>(ix->driver_handle);
    uint32_t own = cur->file_id;
    std::memcpy(cur, in, sizeof *cur);
    cur->file_id = own;
    return 0;
}
