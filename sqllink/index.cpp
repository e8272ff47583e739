// Indexes of SQL tables: the table's record ids ordered by the engine's key
// images of the key field, walked as the engine walks its index files. The
// keys are made when the index opens; an SQL table is read-only, so they
// never change while it is open.
#include <algorithm>
#include <cstring>

#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/util_heap.h"
#include "table.h"

namespace qx::sqllink {
namespace {

struct Entry {
    std::vector<uint8_t> key;  // the key image, its zero included
    uint32_t id = 0;
};

// The handle the engine keeps: an index cursor first (the engine reads the
// record id through it), then the ordered entries. The cursor's block word is
// the position plus one (0: not positioned), so that the 128 bytes of the
// cursor are the whole saved position.
struct SqlIndex {
    INDEXCURSOR cur{};
    std::vector<Entry> entries;
    uint16_t heap = 0;  // the file's heap, which range lists come from
    bool descending = false;  // the entries run from the greatest key down
};

int compare(const std::vector<uint8_t>& a, const KEYIMAGE* b) {
    KEYIMAGE x{uint16_t(a.size()), const_cast<uint8_t*>(a.data())};
    return FILEKEYCOMPARE(&x, b);
}

// The comparison in the index's own order.
int ordered(const SqlIndex& x, const std::vector<uint8_t>& a, const KEYIMAGE* b) {
    const int c = compare(a, b);
    return x.descending ? -c : c;
}

bool is_descending(const OpenTable& t, const INDEXREC* ix) {
    return std::find(t.descending.begin(), t.descending.end(), ix) != t.descending.end();
}

void forget_order(OpenTable& t, const INDEXREC* ix) {
    t.descending.erase(std::remove(t.descending.begin(), t.descending.end(), ix), t.descending.end());
}

SqlIndex* index_of(void* handle) {
    return static_cast<SqlIndex*>(handle);
}

void place(SqlIndex& x, size_t pos) {
    x.cur.block = uint32_t(pos + 1);
    const Entry& e = x.entries[pos];
    x.cur.record_id = e.id;
    std::memset(x.cur.key, 0, sizeof x.cur.key);
    std::memcpy(x.cur.key, e.key.data(), std::min(e.key.size(), sizeof x.cur.key - 1));
}

void unplace(SqlIndex& x) {
    x.cur.block = 0;
    x.cur.record_id = 0;
    x.cur.key[0] = 0;
}

// A row's value of a column as the language's value.
DMLVALUE value_of(const ColumnDesc& d, const Cell& c, std::string& text) {
    DMLVALUE v{};
    switch (d.type) {
        case QXSQL_NUMBER:
            v.type = DML_FLOAT;
            v.v.real = c.null ? 0 : c.real;
            break;
        case QXSQL_INTEGER:
            v.type = DML_INTEGER;
            v.v.i16 = int16_t(c.null ? 0 : c.i32);
            break;
        case QXSQL_LONG:
            v.type = DML_LONG;
            v.v.i32 = c.null ? 0 : c.i32;
            break;
        case QXSQL_DATE:
            v.type = DML_DATE;
            v.v.i32 = c.null ? 0 : c.i32;
            break;
        case QXSQL_TIME:
            v.type = DML_TIME;
            v.v.i32 = c.null ? 0 : c.i32;
            break;
        default:
            text = c.null ? std::string() : c.text;
            v.type = DML_TEXT;
            v.v.str.text = text.data();
            v.v.str.len = uint16_t(std::min<size_t>(text.size(), 0xFFFF));
            break;
    }
    return v;
}

FIELDREC* key_field(INDEXREC* ix) {
    if (ix->key_field) return ix->key_field;
    if (!ix->key_field_name) return nullptr;
    for (LISTNODE* n = ix->file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (std::strcmp(f->name, ix->key_field_name) == 0) return f;
    }
    return nullptr;
}

}  // namespace
}  // namespace qx::sqllink

using namespace qx::sqllink;

extern "C" {

// 90: the table's ids ordered by the key field's images.
uint16_t sqlidx_open(void*, INDEXREC* ix, uint16_t, uint16_t, void*, void** handle) {
    if (!ix || !handle || !ix->file) return 41;
    *handle = nullptr;
    OpenTable* t = table_of(ix->file);
    FIELDREC* kf = key_field(ix);
    if (!t || !kf) return 41;  // an index on an expression is not served
    size_t column = 0;
    while (column < t->fields.size() && t->fields[column] != kf) ++column;
    if (column == t->fields.size()) return 41;
    if (!t->loaded)
        if (uint16_t e = sqltab_open_data(ix->file)) return e;
    auto x = std::make_unique<SqlIndex>();
    x->entries.reserve(t->rows.size());
    const bool had = ix->key_field != nullptr;
    ix->key_field = kf;
    for (size_t i = 0; i < t->rows.size(); ++i) {
        std::string text;
        DMLVALUE v = value_of(t->cols[column], t->rows[i][column], text);
        uint8_t bytes[KEYIMAGE_MAX + 1] = {};
        KEYIMAGE k{0, bytes};
        if (uint16_t e = FILEKEYFROMVALUE(ix, &v, &k)) {
            if (!had) ix->key_field = nullptr;
            return e;
        }
        x->entries.push_back({std::vector<uint8_t>(bytes, bytes + std::min<uint16_t>(k.length, KEYIMAGE_MAX)),
                              uint32_t(i + 1)});
    }
    if (!had) ix->key_field = nullptr;
    x->descending = is_descending(*t, ix);
    // Equal keys keep the table's order either way.
    std::stable_sort(x->entries.begin(), x->entries.end(), [&x](const Entry& a, const Entry& b) {
        KEYIMAGE kb{uint16_t(b.key.size()), const_cast<uint8_t*>(b.key.data())};
        return ordered(*x, a.key, &kb) < 0;
    });
    x->cur.sequence = 0xFFFFFFFFu;
    x->heap = ix->file->driver_context.heap;
    *handle = x.release();
    return 0;
}

uint16_t sqlidx_set_name(void* handle, const char*) {
    return handle ? 0 : 41;
}

uint16_t sqlidx_close(void* handle) {
    if (!handle) return 41;
    delete index_of(handle);
    return 0;
}

uint16_t sqlidx_flush(void* handle) {
    return handle ? 0 : 41;
}

uint16_t sqlidx_release(void* handle, uint16_t* count) {
    if (count) *count = 0;
    return handle ? 0 : 41;
}

uint16_t sqlidx_release_all(void*, uint16_t* count) {
    if (count) *count = 0;
    return 0;
}

uint16_t sqlidx_refresh(void* handle) {
    return handle ? 0 : 41;
}

// 97, 100: the keys of a read-only table do not change.
uint16_t sqlidx_insert(void*, const KEYIMAGE*, uint32_t) {
    return 6;
}
uint16_t sqlidx_delete(void*, const KEYIMAGE*, uint32_t) {
    return 6;
}

// 98: the first entry of a key; an absent key positions on the next key's
// first entry or the last entry and answers 10.
uint16_t sqlidx_find(void* handle, const KEYIMAGE* key, uint32_t, uint16_t position) {
    SqlIndex* x = index_of(handle);
    if (!x || !key || !key->bytes) return 41;
    auto it = std::lower_bound(x->entries.begin(), x->entries.end(), key,
                               [x](const Entry& e, const KEYIMAGE* k) { return ordered(*x, e.key, k) < 0; });
    if (it != x->entries.end() && compare(it->key, key) == 0) {
        place(*x, size_t(it - x->entries.begin()));
        return 0;
    }
    if (position) {
        if (x->entries.empty())
            unplace(*x);
        else
            place(*x, it == x->entries.end() ? x->entries.size() - 1 : size_t(it - x->entries.begin()));
    }
    return 10;
}

// 99: the record ids of the keys from low to high, in key order, in a list
// from the file's heap that the engine frees.
uint16_t sqlidx_range(void* handle, const KEYIMAGE* low, const KEYIMAGE* high, uint32_t* count,
                      uint32_t** list) {
    if (!count || !list) return 41;
    *count = 0;
    *list = nullptr;
    SqlIndex* x = index_of(handle);
    if (!x || !low || !high || !low->bytes || !high->bytes) return 41;
    if (FILEKEYCOMPARE(high, low) < 0) return 0;
    // In a descending index the range runs from its high key down.
    const KEYIMAGE* first = x->descending ? high : low;
    const KEYIMAGE* last = x->descending ? low : high;
    auto from = std::lower_bound(x->entries.begin(), x->entries.end(), first,
                                 [x](const Entry& e, const KEYIMAGE* k) { return ordered(*x, e.key, k) < 0; });
    auto to = from;
    while (to != x->entries.end() && ordered(*x, to->key, last) <= 0) ++to;
    const size_t n = size_t(to - from);
    if (n == 0) return 0;
    if (n > 0x3FFFFFFFu) return 88;
    void* p = nullptr;
    if (SUBHEAPALLOC(x->heap, uint32_t(n * 4), &p) || !p) return 88;
    auto* ids = static_cast<uint32_t*>(p);
    for (size_t i = 0; i < n; ++i) ids[i] = from[ptrdiff_t(i)].id;
    *count = uint32_t(n);
    *list = ids;
    return 0;
}

// 101: a step as the engine's index files take it.
uint16_t sqlidx_move(void* handle, uint16_t flags) {
    SqlIndex* x = index_of(handle);
    if (!x) return 41;
    const size_t n = x->entries.size();
    if (x->cur.block == 0) {
        if (flags == IDXMOVE_NEXTSAME || flags == IDXMOVE_PREVSAME) return 10;
        if (flags == IDXMOVE_NEXT || flags == IDXMOVE_NEXTKEY || flags == IDXMOVE_CHECK) flags = IDXMOVE_FIRST;
        if (flags == IDXMOVE_PREV || flags == IDXMOVE_PREVKEY) flags = IDXMOVE_LAST;
    }
    if (n == 0) {
        unplace(*x);
        return 10;
    }
    const size_t at = std::min<size_t>(x->cur.block ? x->cur.block - 1 : 0, n - 1);
    auto same = [&](size_t a, size_t b) { return x->entries[a].key == x->entries[b].key; };
    switch (flags) {
        case IDXMOVE_FIRST: place(*x, 0); return 0;
        case IDXMOVE_LAST: place(*x, n - 1); return 0;
        case IDXMOVE_CHECK: place(*x, at); return 0;
        case IDXMOVE_NEXT:
        case IDXMOVE_NEXTSAME:
            if (at + 1 >= n || (flags == IDXMOVE_NEXTSAME && !same(at, at + 1))) return 10;
            place(*x, at + 1);
            return 0;
        case IDXMOVE_PREV:
        case IDXMOVE_PREVSAME:
            if (at == 0 || (flags == IDXMOVE_PREVSAME && !same(at, at - 1))) return 10;
            place(*x, at - 1);
            return 0;
        case IDXMOVE_NEXTKEY: {
            size_t i = at;
            while (i < n && same(i, at)) ++i;
            if (i >= n) return 10;
            place(*x, i);
            return 0;
        }
        case IDXMOVE_PREVKEY: {
            size_t i = at;
            while (i > 0 && same(i - 1, at)) --i;
            if (i == 0) return 10;
            place(*x, i - 1);
            return 0;
        }
        default: return 89;
    }
}

// 102: the entry of a key and a record id.
uint16_t sqlidx_position(void* handle, const KEYIMAGE* key, uint32_t id) {
    SqlIndex* x = index_of(handle);
    if (!x) return 41;
    for (size_t i = 0; i < x->entries.size(); ++i)
        if (x->entries[i].id == id && (!key || !key->bytes || compare(x->entries[i].key, key) == 0)) {
            place(*x, i);
            return 0;
        }
    return 10;
}

// 85 to 87: the engine's own key images.
uint16_t sqlidx_key_of_field(FIELDREC* field, KEYIMAGE* out) {
    return FILEKEYFROMFIELD(field, out);
}
uint16_t sqlidx_key_of_index(INDEXREC* index, KEYIMAGE* out) {
    return FILEKEYFROMINDEX(index, out);
}
uint16_t sqlidx_key_of_value(INDEXREC* index, const DMLVALUE* value, KEYIMAGE* out) {
    return FILEKEYFROMVALUE(index, value, out);
}

// 83, 84: the cursor's 128 bytes are the whole position.
uint16_t sqlidx_save_pos(INDEXREC* index, uint8_t* out) {
    if (!index || !out || !index->driver_handle) return 41;
    std::memcpy(out, &index_of(index->driver_handle)->cur, sizeof(INDEXCURSOR));
    return 0;
}
uint16_t sqlidx_restore_pos(INDEXREC* index, const uint8_t* saved) {
    if (!index || !saved || !index->driver_handle) return 41;
    SqlIndex* x = index_of(index->driver_handle);
    INDEXCURSOR c;
    std::memcpy(&c, saved, sizeof c);
    if (c.block > x->entries.size()) return 41;
    x->cur = c;
    return 0;
}

// 130: the engine compiles filters.
uint16_t sqlidx_compile_filter(FILEOBJECT* f, const char* text) {
    return FILECOMPILEFILTER(f, text);
}

// 140: an index on one field, made and opened with the file's definition;
// a descending key orders the rows from its greatest value.
uint16_t sqlidx_build(LISTHEAD* key_fields, const char* name, uint16_t unique, BUILDPROGRESSPROC, uint16_t,
                      INDEXREC** out) {
    if (out) *out = nullptr;
    if (!key_fields || !key_fields->first) return 37;
    const auto* node = reinterpret_cast<KEYFIELDNODE*>(key_fields->first);
    FIELDREC* kf = node->field;
    if (!kf || !kf->file) return 37;
    FILEOBJECT* f = kf->file;
    OpenTable* t = table_of(f);
    if (!t) return 41;
    if (kf->index || (kf->attr & FA_INDEXED)) return 100;
    if (key_fields->first->next) {
        if (f->session) std::snprintf(f->session->error_text, sizeof f->session->error_text, "%s", kf->name);
        return 41;
    }
    if (f->state == FS_READY)
        if (uint16_t r = FILEENDRECORDS(f)) return r;
    if (uint16_t r = FILEUNPREPFIELDS(f)) return r;
    INDEXREC* ix = nullptr;
    uint16_t err = FILEDEFINEINDEX(f, kf->name, nullptr, name && *name ? name : kf->name, nullptr, unique, 0, 1, &ix);
    if (!err && node->descending) t->descending.push_back(ix);
    if (!err) err = FILEPREPFIELDS(f);
    if (!err) err = FILELAYOUTREC(f);
    if (err && ix) {
        forget_order(*t, ix);
        FILEUNPREPFIELDS(f);
        if (ix->state == 3) FILEDROPINDEX(ix);
        FILEPREPFIELDS(f);
        FILELAYOUTREC(f);
        return err;
    }
    if (out) *out = ix;
    return err;
}

// 141: the index closed and dropped; the file reads from its first record.
uint16_t sqlidx_erase(INDEXREC* ix) {
    if (!ix) return 1;
    FILEOBJECT* f = ix->file;
    if (!f || !table_of(f)) return 41;
    const bool ready = f->state == FS_READY;
    if (ready)
        if (uint16_t r = FILEENDRECORDS(f)) return r;
    uint16_t err = 0;
    if (ix->state == 7) err = FILECLOSEINDEX(ix);
    if (!err) {
        forget_order(*table_of(f), ix);
        err = FILEDROPINDEX(ix);
    }
    if (ready) {
        uint16_t r = FILELAYOUTREC(f);
        if (!r) {
            r = FILEREADREC(f, nullptr, nullptr, 1, 0);
            if (r == 10) r = 0;
        }
        if (!err) err = r;
    }
    return err;
}

}  // extern "C"
