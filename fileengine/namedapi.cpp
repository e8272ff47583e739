// The named file interface: sessions, files, fields, indexes, values and
// records for programs outside the system. Objects cross it as handles, the
// complement of their address.
#include <cstring>
#include <map>

#include "fecommon.h"
#include "named_internal.h"
#include "qx/fe_driver.h"
#include "qx/fe_storage.h"
#include "qx/lock.h"
#include "qx/util_cache.h"
#include "qxfile.h"

namespace qx::fe {
namespace {

// Windows made for sessions whose caller has none for lock notifications.
std::map<FILESESSION*, LOCKHWND>& own_windows() {
    // The map is a function-local static built on first use. FILEINIT adds an entry only for a
    // window it made, and FILETERM removes it.
    static std::map<FILESESSION*, LOCKHWND> m;
    return m;
}

// A handle is the bitwise complement of the address, and QXFILE_NONE maps to null. No other check
// is made on the handle.
template <class T>
T* object_of(uintptr_t handle) {
    return handle == QXFILE_NONE ? nullptr : reinterpret_cast<T*>(~handle);
}

uintptr_t handle_of(const void* p) { return ~reinterpret_cast<uintptr_t>(p); }

// Writes little-endian, low byte first.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Lock-manager results at log-on as the engine reports them.
uint16_t logon_error(uint16_t e) {
    // Every nonzero result becomes one of three codes.
    if (e == 5) return 134;
    if (e == 20 || e == 21 || e == 24) return 133;
    return 172;
}

// Releasing DOS handles: index handles first, data files when none closed.
uint16_t release_handles(FILESESSION* s) {
    // Refreshes the lock client, then asks each file's driver to release its index handles. A
    // driver without that operation is skipped, and the first failure ends the pass.
    if (uint16_t e = LOCKREFRESHCLIENT(s->client)) return e;
    uint32_t closed = 0;
    for (LISTNODE* n = s->files.first; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        auto release = driver<DRV_IDXRELEASEALL>(f);
        if (!release) continue;
        uint16_t count = 0;
        if (uint16_t e = release(&f->driver_context, &count)) return e;
        closed += count;
    }
    // Data files are closed only when no index handle was released.
    if (closed) return 0;
    for (LISTNODE* n = s->files.first; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        auto close = driver<DRV_DATACLOSE>(f);
        if (!close) continue;
        if (uint16_t e = close(f)) return e;
    }
    return 0;
}

uint16_t before_open(FILESESSION* s) {
    // Releases handles only once the count has reached the limit, and gives 52 when releasing left
    // it there.
    if (s->handle_count < s->handle_limit) return 0;
    if (uint16_t e = release_handles(s)) return e;
    return s->handle_count < s->handle_limit ? 0 : 52;
}

uint16_t open_failed(FILESESSION* s, uint16_t dos_error, const char*, uint16_t* retry) {
    if (retry) *retry = 0;
    // Only DOS errors 4 and 18 release handles. Any other failure is left to the caller with no
    // retry.
    if (dos_error != 4 && dos_error != 18) return 0;
    uint16_t before = s->handle_count;
    uint16_t e = release_handles(s);
    // A retry is asked for only when releasing lowered the session's handle count.
    if (retry && s->handle_count < before) *retry = 1;
    return e;
}

uint16_t after_open(FILESESSION* s) {
    ++s->handle_count;
    return 0;
}

uint16_t after_close(FILESESSION* s, uint16_t result) {
    // A failed close leaves the count unchanged, and the count never goes below zero.
    if (result == 0 && s->handle_count) --s->handle_count;
    return result;
}

// The number is zero-based, and one at or past the list's count gives null. The node is cast
// straight to T, so each listed object begins with its node.
template <class T>
T* nth(const LISTHEAD& list, uint32_t number) {
    if (number >= list.count) return nullptr;
    LISTNODE* n = list.first;
    for (uint32_t i = 0; n && i < number; ++i) n = n->next;
    return reinterpret_cast<T*>(n);
}

// Returns 14 when there is no buffer or it cannot hold the name and its NUL; "abc" needs a size of
// 4.
uint16_t copy_name(const char* name, char* buffer, uint16_t size) {
    size_t n = std::strlen(name);
    if (!buffer || n + 1 > size) return 14;
    std::memcpy(buffer, name, n + 1);
    return 0;
}


}  // namespace

// The value is zeroed first. Text is not copied: the value points at it, and a null text becomes
// an empty string. DML_INTEGER stores value32 as an int16_t.
uint16_t value_from(uint16_t type, int32_t value32, double real, const char* text, DMLVALUE& v) {
    v = DMLVALUE{};
    v.type = type;
    switch (type) {
    case DML_TEXT:
        v.v.str.text = const_cast<char*>(text ? text : "");
        v.v.str.len = uint16_t(std::strlen(v.v.str.text));
        return 0;
    case DML_FLOAT:
        v.v.real = real;
        return 0;
    case DML_INTEGER:
        v.v.i16 = int16_t(value32);
        return 0;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME:
        v.v.i32 = value32;
        return 0;
    default:
        return 20;
    }
}
}  // namespace qx::fe

using namespace qx::fe;

// ---------------------------------------------------------------------------
// Sessions.

QX_EXPORT uint16_t FILEINIT(uint32_t logon1, uint32_t logon2, const char* user_name, uintptr_t window,
                            uint16_t cache_pages, uint16_t handle_limit, uintptr_t* out) {
    // Sets the output to QXFILE_NONE first, so every failure leaves no handle.
    if (!out) return 41;
    *out = QXFILE_NONE;
    FILESESSION* s = nullptr;
    if (session_create(&s)) return 88;
    BLOCKCACHE* cache = nullptr;
    // A failed or null cache destroys the session and gives 88.
    if (BLKCREATECACHE(cache_pages, cache_pages, 10, &s->cache_word, &cache) || !cache) {
        session_destroy(s);
        return 88;
    }
    cache->run_pages = qx::cache::kMaxRunPages;        // whole-file reads in storage order come in runs
    cache->write_run_pages = qx::cache::kMaxRunPages;  // and so do the writes of appended blocks
    s->cache = cache;
    uint32_t user = 0;
    // Each 32-bit logon word is passed as its low and then its high 16 bits.
    if (uint16_t e = LOCKLOGON(uint16_t(logon1), uint16_t(logon1 >> 16), uint16_t(logon2),
                               uint16_t(logon2 >> 16), 0, user_name ? user_name : "", &user)) {
        session_destroy(s);
        return logon_error(e);
    }
    // A caller without a window gets a private queue for the notifications.
    LOCKHWND own = 0;
    if (!window) window = own = qxlock::queue_create_window();
    uint32_t client = 0;
    // On failure the steps are undone in reverse: the own window, the log-on, then the session.
    if (uint16_t e = LOCKOPENCLIENT(user, window, &client)) {
        if (own) qxlock::queue_destroy_window(own);
        LOCKLOGOFF(user);
        session_destroy(s);
        return logon_error(e);
    }
    // The window is recorded only after the client opened, so FILETERM destroys just the windows
    // made here.
    if (own) own_windows()[s] = own;
    // These hooks keep handle_count against handle_limit and release index or data handles when
    // the limit is reached or the system runs out.
    s->before_open = before_open;
    s->open_failed = open_failed;
    s->after_open = after_open;
    s->after_close = after_close;
    s->client = client;
    s->client_ptr = &s->client;
    s->user = user;
    s->handle_limit = handle_limit;
    s->decode_on_use = 1;
    s->handle_count = 0;
    *out = handle_of(s);
    return 0;
}

// Closes every file, then the lock client and the log-on. The result is the first failure of those
// last two; a file's failure to close is not returned.
QX_EXPORT uint16_t FILETERM(uintptr_t session) {
    FILESESSION* s = object_of<FILESESSION>(session);
    if (!s) return 41;
    uint16_t first = 0;
    // The loop ends only when the list empties, so a file left first after a failed close is
    // unlinked to keep it from repeating.
    while (s->files.first) {
        auto* f = reinterpret_cast<FILEOBJECT*>(s->files.first);
        uint16_t e = FILECLOSEFILE(handle_of(f));
        if (e && s->files.first == &f->link) {
            // A file that cannot be closed is let go with its session.
            list_unlink(&s->files, &f->link);
        }
    }
    if (uint16_t e = LOCKCLOSECLIENT(s->client)) first = e;
    if (uint16_t e = LOCKLOGOFF(s->user); e && !first) first = e;
    if (auto it = own_windows().find(s); it != own_windows().end()) {
        qxlock::queue_destroy_window(it->second);
        own_windows().erase(it);
    }
    session_destroy(s);
    return first;
}

// Stores at most 17 characters plus a NUL. Longer text gives 33 and keeps the old characters.
QX_EXPORT uint16_t FILELOGICCHARS(uintptr_t session, const char* text) {
    FILESESSION* s = object_of<FILESESSION>(session);
    if (!s || !text) return 41;
    size_t n = std::strlen(text);
    if (n > 17) return 33;
    std::memcpy(s->logic_chars, text, n + 1);
    return 0;
}

QX_EXPORT uint16_t FILENFORM(uintptr_t session, const NUMFORMAT* format) {
    FILESESSION* s = object_of<FILESESSION>(session);
    if (!s || !format) return 41;
    // The format is allocated on the session heap on first use and overwritten afterward, so only
    // the first call can fail with 88.
    if (!s->num_format) {
        s->num_format = static_cast<NUMFORMAT*>(heap_alloc(s->heap, sizeof(NUMFORMAT)));
        if (!s->num_format) return 88;
    }
    *s->num_format = *format;
    return 0;
}

QX_EXPORT uint16_t FILENFORMDATA(uintptr_t session, const NUMSEPS* separators) {
    FILESESSION* s = object_of<FILESESSION>(session);
    if (!s || !separators) return 41;
    s->seps = *separators;
    // The copy's last currency byte is forced to NUL, so the currency text always ends.
    s->seps.currency[sizeof s->seps.currency - 1] = 0;
    return 0;
}

QX_EXPORT uint16_t FILEDFORM(uintptr_t session, const DATEFORMAT* format) {
    FILESESSION* s = object_of<FILESESSION>(session);
    if (!s || !format) return 41;
    // As with the number format, the copy is allocated once on the session heap and reused.
    if (!s->date_format) {
        s->date_format = static_cast<DATEFORMAT*>(heap_alloc(s->heap, sizeof(DATEFORMAT)));
        if (!s->date_format) return 88;
    }
    *s->date_format = *format;
    return 0;
}

QX_EXPORT uint16_t FILEDATENAMES(uintptr_t session, const DATENAMES* names) {
    FILESESSION* s = object_of<FILESESSION>(session);
    if (!s || !names) return 41;
    s->date_names = *names;
    return 0;
}

// ---------------------------------------------------------------------------
// Files, fields and indexes.

QX_EXPORT uint16_t FILEINFOFILE(uintptr_t file, uint8_t* info) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f || !info) return 41;
    // Fills 22 bytes, little-endian: records, blocks, block size, version, a 0/1 flag from access
    // bit 0x100, field count and index count. info must hold all of them.
    put32(info, f->header.records);
    put32(info + 4, f->header.blocks);
    put16(info + 8, f->header.block_size);
    put16(info + 10, f->version);
    put16(info + 12, (f->access & 0x100) ? 1 : 0);
    put32(info + 14, f->fields.count);
    put32(info + 18, f->indexes.count);
    return 0;
}

QX_EXPORT uint16_t FILECOUNTFIELDS(uintptr_t file, uint32_t* count) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f || !count) return 41;
    *count = f->fields.count;
    return 0;
}

QX_EXPORT uint16_t FILECOUNTINDEXES(uintptr_t file, uint32_t* count) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f || !count) return 41;
    *count = f->indexes.count;
    return 0;
}

QX_EXPORT uint16_t FILENUMFIELD(uintptr_t file, uint32_t number, uintptr_t* field) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f || !field) return 41;
    *field = QXFILE_NONE;
    // The output was cleared first, so a number past the end leaves QXFILE_NONE and returns 16.
    FIELDREC* fld = nth<FIELDREC>(f->fields, number);
    if (!fld) return 16;
    *field = handle_of(fld);
    return 0;
}

QX_EXPORT uint16_t FILENUMINDEX(uintptr_t file, uint32_t number, uintptr_t* index) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f || !index) return 41;
    *index = QXFILE_NONE;
    INDEXREC* ix = nth<INDEXREC>(f->indexes, number);
    // An index number past the end answers 1, where a field number answers 16.
    if (!ix) return 1;
    *index = handle_of(ix);
    return 0;
}

QX_EXPORT uint16_t FILEINDEXFIELD(uintptr_t index, uintptr_t* field) {
    INDEXREC* ix = object_of<INDEXREC>(index);
    if (!ix || !field) return 41;
    *field = QXFILE_NONE;
    // An index without a key field answers 16 and leaves QXFILE_NONE.
    if (!ix->key_field) return 16;
    *field = handle_of(ix->key_field);
    return 0;
}

QX_EXPORT uint16_t FILEFIELDINDEX(uintptr_t field, uintptr_t* index) {
    FIELDREC* fld = object_of<FIELDREC>(field);
    if (!fld || !index) return 41;
    *index = QXFILE_NONE;
    if (!fld->index) return 1;
    *index = handle_of(fld->index);
    return 0;
}

QX_EXPORT uint16_t FILENAMEFIELD(uintptr_t field, char* buffer, uint16_t size) {
    FIELDREC* fld = object_of<FIELDREC>(field);
    if (!fld) return 41;
    return copy_name(fld->name, buffer, size);
}

QX_EXPORT uint16_t FILENAMEINDEX(uintptr_t index, char* buffer, uint16_t size) {
    INDEXREC* ix = object_of<INDEXREC>(index);
    if (!ix) return 41;
    return copy_name(ix->name, buffer, size);
}

QX_EXPORT uint16_t FILEINFOFIELD(uintptr_t field, FIELDINFO* info) {
    return field_info(object_of<FIELDREC>(field), info);
}

QX_EXPORT uint16_t FILESAVEDEF(uintptr_t file) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f) return 41;
    return FILEWRITEDEF(f, 0);
}

// ---------------------------------------------------------------------------
// Key images.

QX_EXPORT uint16_t FILEKEYVALUE(uintptr_t index, const DMLVALUE* value, QXFILEKEY* key) {
    INDEXREC* ix = object_of<INDEXREC>(index);
    if (!ix || !value || !key) return 41;
    DMLVALUE v = *value;
    // Text values are cut to 100 characters before keying, the most a text image holds.
    if ((v.type & 0x3F) == DML_TEXT && !(v.type & 0x40) && v.v.str.len > 100) v.v.str.len = 100;
    uint8_t bytes[KEYIMAGE_MAX + 1];
    KEYIMAGE image{0, bytes};
    if (uint16_t e = FILEKEYFROMVALUE(ix, &v, &image)) return e;
    // key->length is the capacity on entry and the image length on return. It gives 33 when the
    // image does not fit, or when a non-empty image has no buffer.
    if (image.length > key->length || (image.length && !key->bytes)) return 33;
    if (image.length) std::memcpy(key->bytes, bytes, image.length);
    key->length = image.length;
    return 0;
}

QX_EXPORT uint16_t FILEKEYVALUEEXT(uintptr_t index, uint16_t type, int32_t value32, double real,
                                   const char* text, uint16_t* key_length, uint8_t* key, uint16_t size) {
    DMLVALUE v;
    // An unknown type gives 20 before any key is built.
    if (uint16_t e = value_from(type, value32, real, text, v)) return e;
    // size is the capacity of key. key_length receives the length only on success.
    QXFILEKEY k{size, key};
    uint16_t e = FILEKEYVALUE(index, &v, &k);
    if (!e && key_length) *key_length = k.length;
    return e;
}

// ---------------------------------------------------------------------------
// Structure changes and whole-file locks through the file's driver. An
// operation the driver lacks answers 167.

QX_EXPORT uint16_t FILELOCKALL(uintptr_t file) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f) return 41;
    auto p = driver<DRV_LOCKFILE>(f);
    return p ? p(f) : 167;
}

QX_EXPORT uint16_t FILEUNLOCKALL(uintptr_t file) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f) return 41;
    auto p = driver<DRV_UNLOCKFILE>(f);
    return p ? p(f) : 167;
}

QX_EXPORT uint16_t FILEADDFIELD(uintptr_t file, const char* definition, const char* calculation,
                                const char* validation, const char* help, const char* comment,
                                uintptr_t* field) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f || !definition || !field) return 41;
    *field = QXFILE_NONE;
    auto p = driver<DRV_ADDFIELDDEF>(f);
    if (!p) return 167;
    FIELDREC* fld = nullptr;
    // The driver builds the field from the definition text. A handle is returned only on success.
    uint16_t e = p(f, definition, calculation, validation, help, comment, 1, &fld);
    if (!e) *field = handle_of(fld);
    return e;
}

QX_EXPORT uint16_t FILEADDINDEX(uintptr_t field, uintptr_t* index) {
    FIELDREC* fld = object_of<FIELDREC>(field);
    if (!fld || !fld->file || !index) return 41;
    *index = QXFILE_NONE;
    auto p = driver<DRV_BUILDINDEX>(fld->file);
    if (!p) return 167;
    // A one-entry list of the field: the link header, then the field.
    struct {
        LISTNODE link;
        FIELDREC* field;
    } node{{nullptr, nullptr}, fld};
    // The header lives on the stack and points at the single node, so the driver sees a list of
    // one field that is valid only during this call.
    LISTHEAD list{};
    list.first = list.last = &node.link;
    list.node_size = sizeof node;
    list.count = 1;
    INDEXREC* ix = nullptr;
    // The new index takes the field's name.
    uint16_t e = p(&list, fld->name, 0, nullptr, 0, &ix);
    if (!e) *index = handle_of(ix);
    return e;
}

QX_EXPORT uint16_t FILEREMOVEINDEX(uintptr_t index) {
    INDEXREC* ix = object_of<INDEXREC>(index);
    if (!ix || !ix->file) return 41;
    auto p = driver<DRV_ERASEINDEX>(ix->file);
    return p ? p(ix) : 167;
}
