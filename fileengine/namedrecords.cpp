// The named interface's files, values and records.
#include <cstring>
#include <string>

#include "fecommon.h"
#include "named_internal.h"
#include "qx/fe_driver.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxfile.h"

using namespace qx::fe;

namespace {

// Handles are the bitwise complement of the object's address, so a second complement gives back
// the pointer, and QXFILE_NONE always gives null. For example, an object at 0x1000 travels as
// ~0x1000 and comes back as 0x1000.
template <class T>
T* object_of(uintptr_t handle) {
    return handle == QXFILE_NONE ? nullptr : reinterpret_cast<T*>(~handle);
}

// The inverse of object_of: for any handle it gives out, object_of<T> returns p again.
uintptr_t handle_of(const void* p) { return ~reinterpret_cast<uintptr_t>(p); }

// A driver operation the file's table lacks.
constexpr uint16_t kMissing = 167;

// Reads the first record; an empty file leaves a new record current.
uint16_t read_first(FILEOBJECT* f) {
    uint16_t e = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 1);
    // Result 10 counts as success, because an empty file still leaves a new record current.
    return e == 10 ? 0 : e;
}

// The name of a database file as the engine takes it. A name without a
// drive and root folder is completed against the current drive and folder
// (as the program's own opening completes it), so the lock manager, which
// knows files by their full names, knows this one; the current drive stays
// what it was. Names of SQL tables (source:table) are taken as they are.
uint16_t full_name(const char* name, std::string* out) {
    // A colon further in than the second character marks an SQL name. For example, "sales:orders"
    // has its colon at index 5. "C:\data\f.dat" has its colon at index 1, so it is only taken as
    // it is through the absolute test.
    const char* colon = std::strchr(name, ':');
    const bool sql = colon && colon - name > 1;
    // The && chain stops at the first zero byte, so short names such as "" or "a" are never read
    // past their end. "C:f.dat" is neither SQL nor absolute, so it is completed below.
    const bool absolute = name[0] && name[1] == ':' && name[2] == '\\';
    if (sql || absolute) {
        *out = name;
        return 0;
    }
    using namespace qx::msg;
    // An empty name fails both tests above, so it arrives here.
    if (!name[0]) return kNoFileNameGiven;
    char path[qx::dos::kPathMax + 1];
    // Checking the length first lets strcpy fit the kPathMax + 1 byte buffer.
    if (std::strlen(name) > qx::dos::kPathMax) return kNameTooLong;
    std::strcpy(path, name);
    uint16_t drive = 0;
    // The drive is saved before PATHMAKEFULL and set back afterwards whatever the result, so
    // completing the name never leaves the current drive changed.
    if (DOSGETDRIVE(&drive)) return kCantAccessDirectory;
    const uint16_t e = PATHMAKEFULL(path, 1);
    DOSSETDRIVE(drive);
    // Any completion error other than kNameTooLong is reported as kCantAccessDirectory.
    if (e) return e == kNameTooLong ? kNameTooLong : kCantAccessDirectory;
    *out = path;
    return 0;
}

// A count of 0 or 1 means a single text value.
uint16_t elements_of(const FIELDREC* f) { return f->format.text.count > 1 ? f->format.text.count : 1; }

// A field has a readable value only while its file has a current image and point_fields has aimed
// the field into it.
bool has_image(const FIELDREC* f) { return f->file && f->file->current_image && f->value; }


}  // namespace

QX_EXPORT uint16_t FILEOPENFILE(uintptr_t session, const char* name, uint16_t share, uintptr_t* file) {
    FILESESSION* s = object_of<FILESESSION>(session);
    if (!s || !name || !file) return 41;
    *file = QXFILE_NONE;
    std::string full;
    if (uint16_t e = full_name(name, &full)) return e;
    FILEOBJECT* f = nullptr;
    if (uint16_t e = FILEOPENBYNAME(s, 0, nullptr, full.c_str(), nullptr, nullptr, share, nullptr, &f)) return e;
    // A file that opens but cannot read its first record is closed and freed again, so no handle
    // is ever given out for it.
    if (uint16_t e = read_first(f)) {
        FILECLOSEFREE(f, 0);
        return e;
    }
    *file = handle_of(f);
    return 0;
}

QX_EXPORT uint16_t FILECREATEFILE(uintptr_t session, const char* name, uint16_t large_link, const char* definition,
                                  const char* calculation, const char* validation, const char* help,
                                  const char* comment, uintptr_t* file) {
    FILESESSION* s = object_of<FILESESSION>(session);
    if (!s || !name || !definition || !file) return 41;
    *file = QXFILE_NONE;
    std::string full;
    if (uint16_t e = full_name(name, &full)) return e;
    FILEOBJECT* f = nullptr;
    if (uint16_t e = FILENEWOBJ(s, full.c_str(), nullptr, nullptr, 0, nullptr, &f, 0)) return e;
    // Until FILECREATEDATA succeeds, the object is only freed (set back to FS_NAMED), not closed.
    // Failures after that step go through FILECLOSEFREE instead.
    auto fail = [&](uint16_t e) {
        f->state = FS_NAMED;
        FILEFREEOBJ(f);
        return e;
    };
    // The first field is defined through the driver's field addition.
    auto add = qx::fe::driver<DRV_ADDFIELDDEF>(f);
    // A driver without a field-addition operation gives kMissing (167) before the object is
    // changed.
    if (!add) return fail(kMissing);
    // The state must be FS_DEFINED before the first field is added. Header and object are both
    // given version 5 so they agree.
    f->state = FS_DEFINED;
    if (large_link) f->access |= 0x100;
    f->header.version = 5;
    f->version = 5;
    f->created_mark = -1;
    FIELDREC* first = nullptr;
    if (uint16_t e = add(f, definition, calculation, validation, help, comment, 1, &first)) return fail(e);
    // FILECREATEDATA gets a copy of the header taken after the first field was added.
    DATAFILEHEADER stats = f->header;
    if (uint16_t e = FILECREATEDATA(f, &stats, 15)) return fail(e);
    if (uint16_t e = read_first(f)) {
        FILECLOSEFREE(f, 0);
        return e;
    }
    *file = handle_of(f);
    return 0;
}

QX_EXPORT uint16_t FILECLOSEFILE(uintptr_t file) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f) return 41;
    return FILECLOSEFREE(f, 0);
}

// Reads the current value of one field into value. The type is the low 7 bits of attr. A field
// without a value returns 0 with only the type set, because the rest was zeroed. Text is copied
// into buffer, and numbers are copied by width: 8 bytes for a real, 2 for int16, and 4 for every
// other type.
QX_EXPORT uint16_t FILEVALUE(uintptr_t field, uint16_t element, DMLVALUE* value, char* buffer, uint16_t size) {
    FIELDREC* f = object_of<FIELDREC>(field);
    if (!f || !value) return 41;
    if (!has_image(f)) return 41;
    // field_ready runs before attr is read, so the value and its no-value bit are current.
    field_ready(f);
    *value = DMLVALUE{};
    value->type = uint16_t(f->attr & 0x7F);
    if (f->attr & FA_NOVALUE) return 0;
    switch (f->attr & FA_TYPEMASK) {
    case FA_TEXT: {
        uint16_t n = elements_of(f);
        // An element past the end is clamped to the last one. Elements sit length + 1 bytes apart.
        // For example, with length 10 and count 3, element 5 becomes 2 and is read at offset 22.
        if (element >= n) element = uint16_t(n - 1);
        const char* t = reinterpret_cast<const char*>(f->value) + element * (f->format.text.length + 1);
        size_t len = strnlen(t, f->format.text.length);
        // strnlen stops at the field's length, so a value without a zero byte still yields at most
        // length characters. The buffer must hold those characters plus a zero byte, or the call
        // returns 33.
        if (!buffer || len + 1 > size) return 33;
        std::memcpy(buffer, t, len);
        buffer[len] = 0;
        value->v.str.text = buffer;
        value->v.str.len = uint16_t(len);
        return 0;
    }
    case FA_REAL:
        std::memcpy(&value->v.real, f->value, 8);
        return 0;
    case FA_INT16:
        std::memcpy(&value->v.i16, f->value, 2);
        return 0;
    default:
        std::memcpy(&value->v.i32, f->value, 4);
        return 0;
    }
}

QX_EXPORT uint16_t FILESTRINGVALUE(uintptr_t field, uint16_t element, char* buffer, uint16_t size) {
    FIELDREC* f = object_of<FIELDREC>(field);
    if (!f || !buffer) return 41;
    return FILEVALUETEXT(f, element, buffer, size);
}

QX_EXPORT uint16_t FILEASSIGN(uintptr_t field, uint16_t element, const DMLVALUE* value) {
    FIELDREC* f = object_of<FIELDREC>(field);
    if (!f || !value) return 41;
    return FILEASSIGNFIELD(f, element, value);
}

// Assigns a field from text. The copy is given 64 extra zero bytes, so the buffer handed to
// FILECONVERTVALUE extends past the text itself.
QX_EXPORT uint16_t FILESTRINGASSIGN(uintptr_t field, uint16_t element, const char* text) {
    FIELDREC* f = object_of<FIELDREC>(field);
    if (!f || !text) return 41;
    // The conversion works in a copy of the text, never in the caller's.
    std::string work(text);
    work.resize(work.size() + 64, '\0');
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = work.data();
    // The length is that of the caller's text, not of the padded copy.
    v.v.str.len = uint16_t(std::strlen(text));
    // Only non-text fields are converted; a text field is assigned the text as given.
    if ((f->attr & FA_TYPEMASK) != FA_TEXT) {
        if (uint16_t e = FILECONVERTVALUE(&v, f, work.data())) return e;
    }
    return FILEASSIGNFIELD(f, element, &v);
}

// Splits FILEVALUE's result into separate outputs; text lands in buffer. The type's low 6 bits
// choose the output: an int16 is widened to int32, and long, date and time go out as 32 bits. Any
// other type returns 20 and leaves *type untouched.
QX_EXPORT uint16_t FILEVALUEEXT(uintptr_t field, uint16_t element, uint16_t* type, int32_t* value32,
                                double* real, char* buffer, uint16_t size) {
    DMLVALUE v{};
    if (uint16_t e = FILEVALUE(field, element, &v, buffer, size)) return e;
    switch (v.type & 0x3F) {
    case DML_TEXT:
        break;
    case DML_FLOAT:
        if (real) *real = v.v.real;
        break;
    case DML_INTEGER:
        if (value32) *value32 = v.v.i16;
        break;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME:
        if (value32) *value32 = v.v.i32;
        break;
    default:
        return 20;
    }
    if (type) *type = v.type;
    return 0;
}

QX_EXPORT uint16_t FILEASSIGNEXT(uintptr_t field, uint16_t element, uint16_t type, int32_t value32, double real,
                                 const char* text) {
    DMLVALUE v;
    if (uint16_t e = value_from(type, value32, real, text, v)) return e;
    return FILEASSIGN(field, element, &v);
}

// Before reading, the current record is let go in a fixed order: unlock, then unwatch, then
// discard it if new. Each flag bit leads to the call beside it, and the first failure returns
// without reading.
QX_EXPORT uint16_t FILEREAD(uintptr_t file, uintptr_t index, const QXFILEKEY* key, uint16_t flags) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f) return 41;
    INDEXREC* ix = object_of<INDEXREC>(index);
    // The current record is let go first: unlocked, unwatched, or discarded when new.
    if (RECENTRY* e = f->current_cursor ? f->current_cursor->entry : nullptr) {
        // The id and flags are taken before the calls, because those calls change the entry.
        const int32_t id = e->record_id;
        const uint16_t flags_now = e->flags;
        if (flags_now & 0x0100) {
            if (uint16_t r = FILEUNLOCKREC(f, id, 0)) return r;
        }
        if (flags_now & 0x0400) {
            if (uint16_t r = FILEUNWATCHREC(f, id)) return r;
        }
        if (flags_now & 0x0200) {
            if (uint16_t r = FILEDISCARDNEW(f)) return r;
        }
    }
    KEYIMAGE k{};
    // A null key is passed on as null. Otherwise its length and bytes are rewrapped as the
    // engine's KEYIMAGE.
    if (key) k = KEYIMAGE{key->length, key->bytes};
    return FILEREADREC(f, ix, key ? &k : nullptr, flags, 1);
}

// A null key pointer means no key, whatever key_length says.
QX_EXPORT uint16_t FILEREADEXT(uintptr_t file, uintptr_t index, uint16_t key_length, const uint8_t* key,
                               uint16_t flags) {
    QXFILEKEY k{key_length, const_cast<uint8_t*>(key)};
    return FILEREAD(file, index, key ? &k : nullptr, flags);
}

QX_EXPORT uint16_t FILEWRITE(uintptr_t file, uint16_t keep_lock) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    return f ? FILEWRITEREC(f, keep_lock) : 41;
}

QX_EXPORT uint16_t FILENEW(uintptr_t file) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    return f ? FILENEWREC(f, NR_BLANK | NR_INITIAL | NR_RELEASE) : 41;
}

QX_EXPORT uint16_t FILEDELETE(uintptr_t file) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    return f ? FILEDELETEREC(f, 1, nullptr) : 41;
}

QX_EXPORT uint16_t FILEUNLOCK(uintptr_t file) {
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    if (!f) return 41;
    // Unlocks whichever record is current in the file, not one the caller names.
    return FILEUNLOCKREC(f, f->current_record, 0);
}
