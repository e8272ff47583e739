// Field values of the current record: storing typed values with and without
// the bookkeeping that writing needs, values as text, calculations, initial
// values, validations and the checks before a record is written.
#include <cstring>

#include "fecommon.h"
#include "qx/fe_driver.h"
#include "qx/fe_expr.h"
#include "qx/fe_storage.h"
#include "qx/util_string.h"

// The record layer's provisional ids, when it is in the library.
extern "C" uint16_t FILENEWRECID(FILEOBJECT* file) __attribute__((weak));

namespace qx::fe::fv {
namespace {

// Flag bits in the first header byte before each field value. store_plain keeps VH_EMPTY in step
// with FA_NOVALUE. store_kept sets VH_CHANGED, and sets VH_OLDKEY and VH_KEYCHANGED for a field
// with its own index.
enum : uint8_t { VH_EMPTY = 0x01, VH_CHANGED = 0x02, VH_KEYCHANGED = 0x04, VH_OLDKEY = 0x08 };
// provisional_id sets this on an entry and its cursor. store_kept then treats the entry as not yet
// stored, whatever its id.
enum : uint16_t { ENTRY_NEW = 0x0200 };
constexpr uint16_t kNumbers = FA_REAL | FA_INT16 | FA_INT32;
constexpr uint16_t kDates = FA_DATE | FA_TIME;

// The header is the two bytes just before the value. It is null when the field has no value
// storage.
inline uint8_t* header_of(FIELDREC* f) { return f->value ? f->value - 2 : nullptr; }
inline uint16_t type_of(const FIELDREC* f) { return uint16_t(f->attr & FA_TYPEMASK); }
// A text field with a count above 1 is an array of elements, each length + 1 bytes long. A count
// of 0 or 1 means one element.
inline uint16_t element_count(const FIELDREC* f) { return f->format.text.count > 1 ? f->format.text.count : 1; }

// Puts the field's name into the session's error text when it is empty.
uint16_t named(FIELDREC* f, uint16_t e) {
    // Only a nonzero code records the name, and only while the session has no error text, so the
    // first name recorded stays. e is returned unchanged.
    if (e && f && f->file && f->file->session && !f->file->session->error_text[0])
        set_error(f->file->session, f->name);
    return e;
}

// Conversion of a value for a field; text results go to buf (32 bytes).
uint16_t convert(DMLVALUE& v, FIELDREC* f, char* buf) {
    const uint16_t vt = v.type;
    const uint16_t ft = type_of(f);
    // Some values go on unconverted and store_plain decides whether they fit: a type above 0x20,
    // or one sharing a bit with the field's type or with 0x40.
    if (vt > 0x20 || (vt & (ft | 0x40))) return 0;
    // Number and date types convert among each other, text converts to date or time, and date or
    // time converts to text. Any other pairing fails by field type: 49 for text, 48 for numbers,
    // 20 otherwise. A text value for an INT32 field gives 48.
    const bool allowed = ((vt & (kNumbers | kDates)) && (ft & (kNumbers | kDates))) ||
                         (vt == FA_TEXT && (ft & kDates)) || ((vt & kDates) && ft == FA_TEXT);
    if (!allowed) return ft == FA_TEXT ? 49 : (ft & kNumbers) ? 48 : 20;
    // The converted value replaces v. A text result lives in buf, so buf must stay in scope until
    // the value is stored.
    return FILECONVERTVALUE(&v, f, buf);
}

// The field's empty value in the element given (text) or its whole value.
void empty_value(FIELDREC* f, uint8_t* target) {
    // For text, only the first byte of the chosen element is cleared, so the other elements stay.
    // Other types zero the value by their width, and dates and times take the 4-byte default.
    switch (type_of(f)) {
    case FA_TEXT: target[0] = 0; break;
    case FA_REAL: std::memset(f->value, 0, 8); break;
    case FA_INT16: std::memset(f->value, 0, 2); break;
    default: std::memset(f->value, 0, 4); break;
    }
}

void case_convert(char* t, uint8_t flags) {
    // Only the first flag set applies, in this order: lower, upper, capital first, capital words.
    if (flags & TF_LOWER) STRLOWER(t);
    else if (flags & TF_UPPER) STRUPPER(t);
    else if (flags & TF_CAPFIRST) STRCAPFIRST(t);
    else if (flags & TF_CAPWORDS) STRCAPWORDS(t);
}

// Stores a converted value without bookkeeping.
uint16_t store_plain(FIELDREC* f, uint16_t element, const DMLVALUE& v) {
    if (!f->value) return 58;
    field_ready(f);  // the other elements of an array stay
    const uint16_t ft = type_of(f);
    // Only these six field types take a value; any other gives 20.
    if (ft != FA_TEXT && ft != FA_REAL && ft != FA_INT16 && ft != FA_INT32 && ft != FA_DATE && ft != FA_TIME)
        return 20;
    bool empty = false;
    uint8_t* target = f->value;
    if (ft == FA_TEXT) {
        const uint16_t count = element_count(f);
        // An element past the end is clamped to the last one. With a count of 3 and element 7, the
        // value goes to element 2, at offset 2 * (length + 1). Non-text types ignore element.
        if (element >= count) element = uint16_t(count - 1);
        target = f->value + size_t(element) * (f->format.text.length + 1u);
    }
    // The number of bytes copied follows the value's type (4, 8 or 2), written at the start of the
    // value. Number and date values are refused for text fields, and text values for all others.
    if (v.type == DML_TIME || v.type == DML_DATE || v.type == DML_LONG) {
        if (ft == FA_TEXT) return 20;
        std::memcpy(f->value, &v.v.i32, 4);
    } else if (v.type == DML_FLOAT) {
        if (ft == FA_TEXT) return 20;
        std::memcpy(f->value, &v.v.real, 8);
    } else if (v.type == DML_INTEGER) {
        if (ft == FA_TEXT) return 20;
        std::memcpy(f->value, &v.v.i16, 2);
    } else if (v.type == DML_TEXT) {
        if (ft != FA_TEXT) return 20;
        const char* t = v.v.str.text ? v.v.str.text : "";
        // A null text counts as empty. Trailing spaces are trimmed before the length check, so "ab
        // " fits a field of length 2 while "abc" gives 47.
        uint16_t n = v.v.str.text ? v.v.str.len : 0;
        while (n && t[n - 1] == ' ') --n;
        if (n > f->format.text.length) return 47;
        if (f->format.text.flags & TF_LOGICAL) {
            // Each character of a logical field must be among the session's logic characters (at
            // most 18 are searched), or among this set when there is no session; anything else
            // gives 155. Logical text gets no case conversion.
            const char* logic = f->file && f->file->session ? f->file->session->logic_chars : "YNTFyntf";
            for (uint16_t i = 0; i < n; ++i)
                if (!std::memchr(logic, t[i], strnlen(logic, 18))) return 155;
            std::memmove(target, t, n);
            target[n] = 0;
        } else {
            std::memmove(target, t, n);
            target[n] = 0;
            case_convert(reinterpret_cast<char*>(target), f->format.text.flags);
            // After case conversion, a leading 0xFF byte becomes a space.
            if (target[0] == 0xFF) target[0] = ' ';
        }
        empty = n == 0;
        // An array is empty only when every element is: an empty element
        // leaves the others' values.
        const uint16_t count = element_count(f);
        for (uint16_t el = 0; empty && el < count; ++el)
            empty = f->value[size_t(el) * (f->format.text.length + 1u)] == 0;
    } else {
        // Any other value type stores the field's empty value and counts as empty.
        empty_value(f, target);
        empty = true;
    }
    uint8_t* h = header_of(f);
    if (empty) {
        if (h) h[0] |= VH_EMPTY;
        f->attr |= FA_NOVALUE;
    } else {
        if (h) h[0] = uint8_t(h[0] & ~VH_EMPTY);
        f->attr = uint16_t(f->attr & ~FA_NOVALUE);
    }
    // Every successful store clears FF_STORED.
    f->flags = uint8_t(f->flags & ~FF_STORED);
    return 0;
}

uint16_t convert_and_store(FIELDREC* f, uint16_t element, const DMLVALUE* value, bool bookkeeping);

// Key slots of the image: a 16-bit length and the key image.
uint16_t save_key(FILEOBJECT* file, INDEXREC* x, uint8_t* image) {
    // The key comes from the driver's procedure when it has one, else from the default. The slot
    // holds a 2-byte length, then the key cut to key_width - 2 bytes: width 10 and a 12-byte key
    // store length 8. An index narrower than 3 saves nothing and still succeeds.
    uint8_t bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE k{0, bytes};
    auto proc = driver<DRV_KEYFROMINDEX>(file);
    if (!proc) proc = &FILEKEYFROMINDEX;
    if (uint16_t e = proc(x, &k)) return e;
    if (x->key_width < 3) return 0;
    uint16_t n = k.length;
    if (n > x->key_width - 2) n = uint16_t(x->key_width - 2);
    uint8_t* slot = image + x->key_slot;
    std::memcpy(slot, &n, 2);
    std::memcpy(slot + 2, bytes, n);
    return 0;
}

uint16_t field_key(FIELDREC* f, KEYIMAGE* k) {
    auto proc = driver<DRV_KEYFROMFIELD>(f->file);
    if (!proc) proc = &FILEKEYFROMFIELD;
    return proc(f, k);
}

// A provisional id for a new current record.
uint16_t provisional_id(FILEOBJECT* file) {
    // A linked record layer supplies the id itself. Otherwise the entry and cursor are marked new.
    // If the entry's id is 0, it takes the next value of a counter running -1, -2 and so on; a
    // counter at 0 or above restarts at -1. Ids already set, negative ones included, stay.
    if (FILENEWRECID) return FILENEWRECID(file);
    CURSORREC* c = file->current_cursor;
    if (!c || !c->entry) return 0;
    RECENTRY* e = c->entry;
    e->flags |= ENTRY_NEW;
    c->flags |= ENTRY_NEW;
    if (e->record_id == 0) {
        if (file->provisional_id >= 0) file->provisional_id = -1;
        e->record_id = file->provisional_id--;
        c->record_id = e->record_id;
        file->current_record = e->record_id;
    }
    return 0;
}

uint16_t store_kept(FIELDREC* f, uint16_t element, const DMLVALUE& v) {
    field_ready(f);  // before its header takes the marks of the change
    FILEOBJECT* file = f->file;
    // This needs a file in FS_READY (else 6) and a current cursor whose entry has an image (else
    // 58).
    if (!file || file->state != FS_READY) return 6;
    CURSORREC* c = file->current_cursor;
    if (!c || !c->entry || !c->entry->image) return 58;
    RECENTRY* entry = c->entry;
    auto* image = static_cast<uint8_t*>(entry->image);
    // Only an entry not marked new and with a positive id counts as a stored record.
    const bool stored = !(entry->flags & ENTRY_NEW) && entry->record_id > 0;
    bool keyless = false;
    for (LISTNODE* n = file->indexes.first; n && !keyless; n = n->next)
        keyless = !reinterpret_cast<INDEXREC*>(n)->key_field;
    if (stored && keyless) {
        // The keys of indexes without key field are saved before the record's
        // first change, so that the old keys can be removed on writing.
        bool changed = false;
        // No keys are saved here while any field header shows VH_CHANGED. Since this store sets
        // that mark, these keys are saved on a record's first kept store only.
        for (LISTNODE* n = file->fields.first; n && !changed; n = n->next) {
            auto* g = reinterpret_cast<FIELDREC*>(n);
            if (uint8_t* h = header_of(g)) changed = h[0] & VH_CHANGED;
        }
        for (LISTNODE* n = file->indexes.first; n && !changed; n = n->next) {
            auto* x = reinterpret_cast<INDEXREC*>(n);
            if (!x->key_field)
                if (uint16_t e = save_key(file, x, image)) return e;
        }
    }
    uint8_t* h = header_of(f);
    INDEXREC* x = f->index;
    // A field's own index key is saved once, guarded by VH_OLDKEY, so the slot keeps the key from
    // before the first change. VH_KEYCHANGED may be cleared below.
    if (x && h) {
        h[0] |= VH_KEYCHANGED;
        if (!(h[0] & VH_OLDKEY)) {
            if (uint16_t e = save_key(file, x, image)) return e;
            h[0] |= VH_OLDKEY;
        }
    }
    if (h) h[0] |= VH_CHANGED;
    if (uint16_t e = store_plain(f, element, v)) return e;
    // The new key is compared with the saved slot. If they are equal, the change mark is cleared,
    // so setting the old value back leaves the key unchanged.
    if (x && h && x->key_width >= 2) {
        uint8_t bytes[KEYIMAGE_MAX + 1] = {};
        KEYIMAGE now{0, bytes};
        if (uint16_t e = field_key(f, &now)) return e;
        const uint8_t* slot = image + x->key_slot;
        KEYIMAGE old{0, const_cast<uint8_t*>(slot + 2)};
        std::memcpy(&old.length, slot, 2);
        if (FILEKEYCOMPARE(&now, &old) == 0) h[0] = uint8_t(h[0] & ~VH_KEYCHANGED);
    }
    // A record without a positive id gets a provisional one, and that call's result is returned.
    if (entry->record_id <= 0) return provisional_id(file);
    return 0;
}

uint16_t convert_and_store(FIELDREC* f, uint16_t element, const DMLVALUE* value, bool bookkeeping) {
    // A null value gives 41. The value is copied, so conversion never alters the caller's.
    if (!value) return 41;
    DMLVALUE v = *value;
    char buf[32];
    if (uint16_t e = convert(v, f, buf)) return e;
    return bookkeeping ? store_kept(f, element, v) : store_plain(f, element, v);
}

// Evaluates a formula: compiled code, else the stored form through the
// host. ran is false when there was nothing to evaluate.
uint16_t evaluate(FIELDREC* f, void* compiled, const uint8_t* stored, DMLVALUE& out, const uint8_t** end,
                  bool& ran) {
    // Compiled code takes precedence over the stored form, which needs the session's evaluate
    // hook; only the hook sets end. ran is false only when neither can run, and the result is then
    // 0.
    FILESESSION* s = f->file ? f->file->session : nullptr;
    *end = nullptr;
    ran = true;
    if (compiled) return FILEEVALEXPR(&out, compiled);
    if (stored && s && s->evaluate) return s->evaluate(stored, &out, end);
    ran = false;
    return 0;
}

uint16_t formula_into(FIELDREC* f, bool bookkeeping) {
    if (!f->value) return 58;
    DMLVALUE v{};
    const uint8_t* end = nullptr;
    bool ran = false;
    if (uint16_t e = evaluate(f, f->compiled_frm, f->stored_frm, v, &end, ran)) return e;
    // With nothing to evaluate, the field keeps its value. A result is stored into element 0.
    if (!ran) return 0;
    return convert_and_store(f, 0, &v, bookkeeping);
}

// -1 true, 0 false, 1 not logical.
int truth_of(const DMLVALUE& v) {
    // Only exactly -1 is true; every other number, including 1, is false. Text and other types are
    // not logical.
    switch (v.type) {
    case DML_INTEGER: return v.v.i16 == -1 ? -1 : 0;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: return v.v.i32 == -1 ? -1 : 0;
    case DML_FLOAT: return v.v.real == -1.0 ? -1 : 0;
    default: return 1;
    }
}

}  // namespace
}  // namespace qx::fe::fv

using namespace qx::fe;
using namespace qx::fe::fv;

QX_EXPORT uint16_t FILEVALIDATEFIELD(FIELDREC* f, const uint8_t* stored) {
    if (!f) return 41;
    FILESESSION* s = f->file ? f->file->session : nullptr;
    for (;;) {
        DMLVALUE v{};
        const uint8_t* end = nullptr;
        bool ran = false;
        uint16_t e;
        // A stored expression given here runs only through the session's hook. Without a hook it
        // counts as nothing to evaluate.
        if (stored) {
            ran = s && s->evaluate;
            e = ran ? s->evaluate(stored, &v, &end) : 0;
        } else {
            e = evaluate(f, f->compiled_val, f->stored_val, v, &end, ran);
        }
        if (e) return named(f, e);
        if (!ran) return 0;  // nothing to evaluate: the value stands
        const int t = truth_of(v);
        // A result that is not logical gives 85 and true passes. False goes to the session's
        // validate hook, or gives 51 when there is none. The hook's code is returned unless it
        // sets retry, which runs the evaluation again.
        if (t == 1) return named(f, 85);
        if (t == -1) return 0;
        if (!s || !s->validate) return named(f, 51);
        uint16_t retry = 0;
        e = s->validate(s, f, end, &retry);
        if (!retry) return named(f, e);
    }
}

QX_EXPORT uint16_t FILEPUTVALUE(FIELDREC* f, uint16_t element, const DMLVALUE* value) {
    if (!f) return 41;
    // This store has no bookkeeping: no change or key marks, no saved keys and no provisional id.
    if (uint16_t e = convert_and_store(f, element, value, false)) return named(f, e);
    if (f->attr & FA_VALIDATED) return FILEVALIDATEFIELD(f, nullptr);
    return 0;
}

QX_EXPORT uint16_t FILESTOREVALUE(FIELDREC* f, uint16_t element, const DMLVALUE* value) {
    if (!f) return 41;
    // This store has bookkeeping but no validation, required or uniqueness checks.
    return named(f, convert_and_store(f, element, value, true));
}

QX_EXPORT uint16_t FILEASSIGNFIELD(FIELDREC* f, uint16_t element, const DMLVALUE* value) {
    if (uint16_t e = FILESTOREVALUE(f, element, value)) return e;
    if (f->attr & FA_VALIDATED)
        if (uint16_t e = FILEVALIDATEFIELD(f, nullptr)) return e;
    // The order is store, validate, the required check (50), then uniqueness.
    if ((f->attr & FA_REQUIRED) && (f->attr & FA_NOVALUE)) return named(f, 50);
    INDEXREC* x = f->index;
    FILEOBJECT* file = f->file;
    const uint8_t* h = header_of(f);
    const RECENTRY* entry = file->current_cursor ? file->current_cursor->entry : nullptr;
    const bool is_new = !entry || entry->record_id < 1;
    // Uniqueness is checked only for a unique field whose index has a driver handle. It also needs
    // a changed key or a record without a positive id.
    if (!(f->attr & FA_UNIQUE) || !x || !x->driver_handle || !((h && (h[0] & VH_KEYCHANGED)) || is_new)) return 0;
    auto begin = driver<DRV_BEGINUPDATE>(file);
    auto end = driver<DRV_ENDUPDATE>(file);
    // The lookup runs inside a driver update only when the file is not shared deny-write, access
    // bit 0x10 is clear and the driver has both procedures. If the update fails to begin, the
    // file's name is recorded.
    const bool lock = !(file->share & SH_DENYWRITE) && !(file->access & 0x10) && begin && end;
    if (lock) {
        if (uint16_t e = begin(file, 1)) {
            if (file->session) set_error(file->session, file->name);
            return e;
        }
    }
    uint8_t bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE k{0, bytes};
    uint16_t e = field_key(f, &k);
    if (!e) {
        auto find = driver<DRV_IDXFIND>(file);
        if (!find) find = driver_proc<DRV_IDXFIND, &FILEIDXFIND>();
        const uint16_t r = find(x->driver_handle, &k, 0xFFFFFFFFu, 0);
        // A find result of 0 becomes 57, a result of 10 becomes success, and any other code passes
        // through.
        e = r == 0 ? 57 : r == 10 ? 0 : r;
    }
    if (lock) {
        const uint16_t u = end(file);
        // A begun update is always ended. Its code counts only when the lookup succeeded.
        if (!e) e = u;
    }
    return named(f, e);
}

QX_EXPORT uint16_t FILECALCVALUE(FIELDREC* f) {
    if (!f) return 41;
    // This calculates with bookkeeping, like FILESTOREVALUE, and does no validation.
    return named(f, formula_into(f, true));
}

QX_EXPORT uint16_t FILECALCFIELD(FIELDREC* f) {
    if (uint16_t e = FILECALCVALUE(f)) return e;
    if (f->attr & FA_VALIDATED) return FILEVALIDATEFIELD(f, nullptr);
    return 0;
}

QX_EXPORT uint16_t FILEINITVALUE(FIELDREC* f) {
    if (!f) return 41;
    // Initial values are stored without bookkeeping, so they leave no change marks.
    if (uint16_t e = formula_into(f, false)) return named(f, e);
    if (f->attr & FA_VALIDATED) return FILEVALIDATEFIELD(f, nullptr);
    return 0;
}

QX_EXPORT uint16_t FILERECALC(FILEOBJECT* file, uint16_t passes) {
    if (!file) return 41;
    // Each pass recalculates the calculated, non-deleted fields in list order and stops at the
    // first error. Zero passes do nothing.
    for (uint16_t p = 0; p < passes; ++p) {
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            auto* f = reinterpret_cast<FIELDREC*>(n);
            if ((f->attr & FA_CALCULATED) && !(f->attr & FA_DELETED))
                if (uint16_t e = FILECALCFIELD(f)) return e;
        }
    }
    return 0;
}

QX_EXPORT uint16_t FILECHECKREC(FILEOBJECT* file) {
    if (!file) return 41;
    if (!file->current_image) return 58;
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (f->attr & FA_DELETED) {
            // A deleted field's storage is zeroed and its header reset to VH_EMPTY alone, which
            // drops its change and key marks. It counts as having no value and is never checked.
            if (f->value) {
                std::memset(f->value, 0, f->storage_size);
                uint8_t* h = header_of(f);
                h[0] = VH_EMPTY;
                h[1] = 0;
            }
            f->attr |= FA_NOVALUE;
            continue;
        }
        // Checking stops at the first failing field. A required field with no value gives 50
        // before any validation runs.
        if ((f->attr & FA_REQUIRED) && (f->attr & FA_NOVALUE)) return named(f, 50);
        if (f->attr & FA_VALIDATED)
            if (uint16_t e = FILEVALIDATEFIELD(f, nullptr)) return e;
    }
    return 0;
}

QX_EXPORT uint16_t FILEVALUETEXT(FIELDREC* f, uint16_t element, char* out, uint16_t size) {
    if (!f || !out) return 41;
    if (!f->value) return named(f, 58);
    field_ready(f);
    FILESESSION* s = f->file ? f->file->session : nullptr;
    std::string text;
    const uint16_t t = type_of(f);
    // A field with no value yields empty text, whatever its type.
    if (f->attr & FA_NOVALUE) {
        text.clear();
    } else if (t == FA_REAL || t == FA_INT16 || t == FA_INT32) {
        double d = 0;
        if (t == FA_REAL) {
            std::memcpy(&d, f->value, 8);
        } else if (t == FA_INT16) {
            int16_t v;
            std::memcpy(&v, f->value, 2);
            d = v;
        } else {
            int32_t v;
            std::memcpy(&v, f->value, 4);
            d = v;
        }
        char plain[kPlainNumberRoom];
        size_t n = 0;
        // Numbers are read as double. The plain form, when it applies, is copied directly and
        // needs room for its terminator; otherwise the full formatting is used.
        if (plain_number_text(d, f->format.num, s ? &s->seps : &default_seps(), plain, &n)) {
            if (size < n + 1) return named(f, 33);
            std::memcpy(out, plain, n);
            out[n] = 0;
            return 0;
        }
        text = number_text(d, f->format.num, s ? &s->seps : &default_seps());
    } else if (t == FA_DATE || t == FA_TIME) {
        int32_t v;
        std::memcpy(&v, f->value, 4);
        DATEFORMAT df = f->format.date;
        // Time fields use the field's date format with DF_TIME added.
        if (t == FA_TIME) df.tflags |= DF_TIME;
        char buf[256] = {};
        if (uint16_t e = FILEFORMATDATE(v, &df, s ? &s->date_names : &default_date_names(),
                                        s ? &s->seps : &default_seps(), buf))
            return named(f, e);
        text = buf;
    } else if (t == FA_TEXT) {
        const uint16_t count = element_count(f);
        if (element >= count) element = uint16_t(count - 1);
        const char* p = reinterpret_cast<const char*>(f->value) + size_t(element) * (f->format.text.length + 1u);
        // The element is clamped as in store_plain, and the text ends at its terminator or at the
        // field's length.
        text.assign(p, strnlen(p, f->format.text.length));
    } else {
        return named(f, 41);
    }
    // out must hold the text and its terminator; otherwise the result is 33 and out is untouched.
    // For example, "abc" needs a size of 4.
    if (size < text.size() + 1) return named(f, 33);
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}
