// Loading a new file in bulk: the copy of a reorganisation. Each record is
// written at the end of the data file by the data file's own writer, as a
// stored new record would be, but its keys are kept aside instead of being
// inserted one at a time; at the end each index is sorted and written
// bottom-up in one pass (indexload.cpp). The result holds what storing the
// records one by one in the same order gives: the same data file, and in
// each index the same entries in the same order (equal keys newest first,
// the newest being the record written last).
#include <algorithm>
#include <memory>
#include <vector>

#include "index_internal.h"
#include "journal.h"
#include "qx/fe_bulk.h"
#include "recordlayer.h"

namespace qx::fe {

namespace {

bool g_bulk_load = true;

// Key bytes in chunks that never move, so entries point at them.
class KeyArena {
public:
    const uint8_t* keep(const uint8_t* bytes, uint16_t len) {
        if (chunks_.empty() || left_ < len) {
            const size_t size = std::max<size_t>(kChunk, len);
            chunks_.emplace_back(new uint8_t[size]);
            next_ = chunks_.back().get();
            left_ = size;
        }
        uint8_t* at = next_;
        std::memcpy(at, bytes, len);
        next_ += len;
        left_ -= len;
        return at;
    }

private:
    static constexpr size_t kChunk = size_t(1) << 20;
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    uint8_t* next_ = nullptr;
    size_t left_ = 0;
};

// Sorts entries into index order: by their prefixes a byte at a time from
// the first (each byte's 256 buckets made in place), then by the whole
// order within buckets too small to split further and among entries whose
// prefixes agree.
void sort_entries(LoadEntry* a, size_t n, int byte) {
    auto before = [](const LoadEntry& x, const LoadEntry& y) { return load_before(x, y); };
    if (n <= 64 || byte == 8) {
        std::sort(a, a + n, before);
        return;
    }
    const int shift = 56 - 8 * byte;
    auto digit = [shift](const LoadEntry& e) { return unsigned(e.prefix >> shift) & 0xFFu; };
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[digit(a[i])];
    if (count[digit(a[0])] == n) {
        sort_entries(a, n, byte + 1);
        return;
    }
    size_t next[256], end[256];
    size_t at = 0;
    for (unsigned b = 0; b < 256; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
    }
    for (unsigned b = 0; b < 256; ++b) {
        while (next[b] < end[b]) {
            LoadEntry v = a[next[b]];
            unsigned d = digit(v);
            while (d != b) {
                std::swap(v, a[next[d]++]);
                d = digit(v);
            }
            a[next[b]++] = v;
        }
    }
    size_t from = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (count[b] > 1) sort_entries(a + from, count[b], byte + 1);
        from += count[b];
    }
}

struct IndexKeys {
    INDEXREC* index;
    std::vector<LoadEntry> entries;
};

}  // namespace

struct BulkLoad {
    FILEOBJECT* file;
    FILEOBJECT* source;
    std::vector<std::pair<FIELDREC*, FIELDREC*>> pairs;  // source field, field
    std::vector<IndexKeys> indexes;
    KeyArena arena;
    std::vector<uint8_t> scratch;  // a key image per index
    std::vector<uint16_t> lengths;
};

void set_bulk_load(bool on) {
    g_bulk_load = on;
}

bool bulk_load_on() {
    return g_bulk_load;
}

uint16_t bulk_begin(FILEOBJECT* f, FILEOBJECT* source, BulkLoad** out) {
    if (!out) return 41;
    *out = nullptr;
    if (!g_bulk_load || !f || f->state != FS_READY || f->driver != native_driver() || !(f->share & SH_WRITE) ||
        (f->share & 0x0F) != 0x0F || f->header.records != 0 || f->header.free_count != 0)
        return 6;
    std::unique_ptr<BulkLoad> load(new (std::nothrow) BulkLoad{f, source, {}, {}, {}, {}, {}});
    if (!load) return 88;
    if (source) {
        // The source's live fields against the file's, one for one.
        LISTNODE* a = source->fields.first;
        for (LISTNODE* n = f->fields.first; n; n = n->next, a = a->next) {
            while (a && (reinterpret_cast<FIELDREC*>(a)->attr & FA_DELETED)) a = a->next;
            if (!a) return 6;
            auto* from = reinterpret_cast<FIELDREC*>(a);
            auto* to = reinterpret_cast<FIELDREC*>(n);
            if ((from->attr & FA_TYPEMASK) != (to->attr & FA_TYPEMASK) || from->storage_size != to->storage_size)
                return 6;
            load->pairs.emplace_back(from, to);
        }
        while (a && (reinterpret_cast<FIELDREC*>(a)->attr & FA_DELETED)) a = a->next;
        if (a) return 6;
    }
    for (LISTNODE* n = f->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        if (ix->state != 7 || !ix->driver_handle) return 6;
        IndexFile* xf = index_file_of(static_cast<INDEXCURSOR*>(ix->driver_handle));
        if (!xf) return 6;
        if (uint16_t e = idx_prepare(xf)) return e;
        const IdxHeader& h = xf->hdr;
        if (h.blocks != 2 || h.height != 0 || h.root != 1 || h.free_head) return 6;
        load->indexes.push_back(IndexKeys{ix, {}});
    }
    // As many entries as the source has records, in one allocation each.
    if (source)
        for (IndexKeys& ik : load->indexes) ik.entries.reserve(source->header.records);
    load->scratch.resize(load->indexes.size() * (KEYIMAGE_MAX + 1));
    load->lengths.resize(load->indexes.size());
    *out = load.release();
    return 0;
}

uint16_t bulk_append(BulkLoad* load) {
    if (!load) return 41;
    FILEOBJECT* f = load->file;
    CURSORREC* c = f->current_cursor;
    RECENTRY* e = c ? c->entry : nullptr;
    if (f->current_record == FE_NO_RECORD || !e || !e->image) return 58;
    record_ready(f);
    // The keys first: a record whose key cannot be made is not written, as a
    // stored record whose key cannot be inserted is taken back out.
    auto make = drv<DRV_KEYFROMINDEX>(f);
    if (!make) return 41;
    const size_t count = load->indexes.size();
    for (size_t i = 0; i < count; ++i) {
        INDEXREC* ix = load->indexes[i].index;
        KEYIMAGE k{0, load->scratch.data() + i * (KEYIMAGE_MAX + 1)};
        if (uint16_t r = make(ix, &k)) {
            set_error(f->session, ix->name);
            return r;
        }
        // As the insertion takes it: without the zero byte, at most 100
        // bytes, neither beginning with 0xFF nor holding a zero byte.
        uint16_t len = k.length > 1 ? uint16_t(k.length - 1) : 0;
        if (len > KEYIMAGE_MAX - 1) len = KEYIMAGE_MAX - 1;
        if (len == 0 || k.bytes[0] == 0xFF || std::memchr(k.bytes, 0, len)) {
            set_error(f->session, ix->name);
            return 41;
        }
        load->lengths[i] = len;
    }
    if (f->session && f->session->object_save)
        if (uint16_t r = f->session->object_save(f, f->current_record)) return r;
    int32_t id = 0;
    if (uint16_t r = write_record(f, 0, &id, false)) return journal::settle(f, r);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t len = load->lengths[i];
        // A key of up to eight bytes lives in its entry's prefix alone.
        const uint8_t* bytes = load->scratch.data() + i * (KEYIMAGE_MAX + 1);
        const uint8_t* key = len > 8 ? load->arena.keep(bytes, len) : nullptr;
        load->indexes[i].entries.push_back(LoadEntry{load_prefix(bytes, len), key, uint32_t(id), len});
    }
    return 0;
}

uint16_t bulk_finish(BulkLoad* load) {
    if (!load) return 41;
    std::unique_ptr<BulkLoad> owned(load);
    FILEOBJECT* f = load->file;
    // Sorted, and unique indexes checked, before any index is written.
    for (IndexKeys& ik : load->indexes) {
        std::vector<LoadEntry>& v = ik.entries;
        auto before = [](const LoadEntry& a, const LoadEntry& b) { return load_before(a, b); };
        if (!std::is_sorted(v.begin(), v.end(), before)) sort_entries(v.data(), v.size(), 0);
        IndexFile* xf = index_file_of(static_cast<INDEXCURSOR*>(ik.index->driver_handle));
        if (!xf) return 41;
        if (ik.index->unique || (xf->flags & 2))
            for (size_t i = 1; i < v.size(); ++i)
                if (load_same_key(v[i - 1], v[i])) {
                    set_error(f->session, ik.index->name);
                    return 57;
                }
    }
    for (IndexKeys& ik : load->indexes) {
        IndexFile* xf = index_file_of(static_cast<INDEXCURSOR*>(ik.index->driver_handle));
        if (uint16_t e = idx_load(xf, ik.entries.data(), ik.entries.size())) {
            ik.index->flags |= IX_BUILD;
            set_error(f->session, ik.index->name);
            return journal::settle(f, e);
        }
        std::vector<LoadEntry>().swap(ik.entries);
    }
    return journal::settle(f, 0);
}

uint16_t bulk_append_copy(BulkLoad* load) {
    if (!load || !load->source) return 41;
    FILEOBJECT* f = load->file;
    if (f->current_record == FE_NO_RECORD || !f->current_image) return 58;
    record_ready(load->source);
    for (const auto& [from, to] : load->pairs) {
        if (!from->value || !to->value) return 58;
        const bool empty = (from->attr & FA_NOVALUE) || (from->value[-2] & 0x01);
        if (empty) {
            std::memset(to->value, 0, to->storage_size);
            to->value[-2] = 0x01;
            to->attr |= FA_NOVALUE;
        } else {
            std::memcpy(to->value, from->value, to->storage_size);
            to->value[-2] = 0;
            to->attr = uint16_t(to->attr & ~FA_NOVALUE);
        }
        to->value[-1] = 0;
    }
    return bulk_append(load);
}

void bulk_abandon(BulkLoad* load) {
    delete load;
}

}  // namespace qx::fe
