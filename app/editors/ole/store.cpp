// The objects file: a header block, then chains of fixed-size blocks, one
// chain an object, read and written through the block cache. Every header
// and link read from disk is checked before use: a block size the cache can
// hold, links below the next block to append, walks no longer than the file.
#include <cstring>

#include "editors/editors.h"
#include "editors/ole/ole.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qxplat/dos.h"

using namespace qx::editors::ole;
using namespace qxplat;

namespace {

constexpr uint16_t kBadData = 72;      // the data block contains invalid data
constexpr uint16_t kMarkedDeleted = 71;  // record data has been marked as deleted

BLOCKCACHE* g_own_cache = nullptr;
OLESTORE g_copy_source, g_copy_target;

uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool good_block_size(uint16_t n) { return n == 64 || n == 128 || n == 256 || n == 512 || n == 1024; }

// A block number that a link may name.
bool in_file(const OLESTORE* s, uint32_t block) { return block >= 1 && block < s->next_block; }

struct Pin {
    OLESTORE* store;
    CACHEREF ref{};
    bool held = false;
    bool changed = false;
    ~Pin() { release(); }
    uint16_t get(uint32_t block, uint16_t flags = 0) {
        release();
        const uint16_t e = BLKGETBLOCK(store_cache(), &store->file, block, &ref, flags);
        held = e == 0;
        changed = false;
        return e;
    }
    void release() {
        if (held) BLKRELEASEBLOCK(store_cache(), ref.index, changed ? qx::cache::kReleaseChanged : 0);
        held = false;
    }
};

uint16_t write_header(OLESTORE* s, bool is_new) {
    Pin p{s};
    if (uint16_t e = p.get(0, is_new ? qx::cache::kGetNew : 0)) return e;
    std::memset(p.ref.data, 0, s->block_size);
    wr32(p.ref.data, s->free_head);
    wr32(p.ref.data + 4, s->free_count);
    wr32(p.ref.data + 8, s->objects);
    wr32(p.ref.data + 12, s->next_block);
    p.ref.data[16] = uint8_t(s->block_size);
    p.ref.data[17] = uint8_t(s->block_size >> 8);
    p.ref.data[18] = uint8_t(s->version);
    p.ref.data[19] = uint8_t(s->version >> 8);
    p.changed = true;
    return 0;
}

// Reads the first bytes of the file and checks them.
uint16_t read_header(OLESTORE* s) {
    uint8_t h[20];
    uint32_t got = 0, size = 0;
    if (dos_seek(s->file.handle, 0, 0, &size) || dos_read(s->file.handle, h, 20, &got) || got != 20)
        return kBadData;
    if (dos_file_size(s->file.handle, &size)) return kBadData;
    s->free_head = rd32(h);
    s->free_count = rd32(h + 4);
    s->objects = rd32(h + 8);
    s->next_block = rd32(h + 12);
    s->block_size = uint16_t(h[16] | h[17] << 8);
    s->version = uint16_t(h[18] | h[19] << 8);
    s->file.position = -1;
    if (!good_block_size(s->block_size) || s->next_block < 1 || s->next_block > kLinkNext) return kBadData;
    // Every block below the next one starts inside the file.
    if (uint64_t(s->next_block - 1) * s->block_size >= uint64_t(size) && s->next_block > 1) return kBadData;
    const uint32_t head = s->free_head & kLinkNext;
    if ((head && !in_file(s, head)) || s->free_count >= s->next_block || s->objects >= s->next_block)
        return kBadData;
    return 0;
}

// Walks a chain from its first block without changing it: every link inside
// the file, no longer than the file (a loop), the first mark on the first
// block only, no block marked freed.
uint16_t check_chain(OLESTORE* s, uint32_t first, uint32_t* blocks, uint32_t* last) {
    *blocks = 0;
    *last = first;
    if (!in_file(s, first)) return kBadData;
    Pin p{s};
    for (uint32_t block = first; block;) {
        if (!in_file(s, block) || ++*blocks >= s->next_block) return kBadData;
        if (uint16_t e = p.get(block)) return e;
        const uint32_t link = rd32(p.ref.data);
        if (link & kLinkFreed) return kMarkedDeleted;
        if (bool(link & kLinkFirst) != (block == first)) return kBadData;
        *last = block;
        block = link & kLinkNext;
    }
    return 0;
}

void close_handle(OLESTORE* s) {
    if (s->open) {
        BLKDROPFILE(store_cache(), &s->file);
        dos_close(s->file.handle);
    }
    s->open = false;
    s->file.handle = 0;
}

uint16_t copy_chain(int32_t id, int32_t* new_id);

// Takes the head of the free list, or the block past the file's end
// (fresh: not in the cache yet; the caller gets it new).
uint16_t take_block(OLESTORE* s, uint32_t* block, bool* fresh) {
    *block = 0;
    *fresh = false;
    const uint32_t head = s->free_head & kLinkNext;
    if (head) {
        if (!in_file(s, head) || !s->free_count) return kBadData;
        Pin p{s};
        if (uint16_t e = p.get(head)) return e;
        const uint32_t link = rd32(p.ref.data);
        if ((link & kLinkNext) && !in_file(s, link & kLinkNext)) return kBadData;
        s->free_head = link;
        --s->free_count;
        *block = head;
    } else {
        if (s->next_block >= kLinkNext) return kBadData;
        *block = s->next_block++;
        *fresh = true;
    }
    s->header_changed = 1;
    return 0;
}

}  // namespace

namespace qx::editors::ole {

std::string store_name(const char* data_file) {
    std::string n = data_file ? data_file : "";
    if (n.size() >= 4) n.resize(n.size() - 4);
    return n + ".QXO";
}

BLOCKCACHE* store_cache() {
    if (MAINSESSION && MAINSESSION->cache) return static_cast<BLOCKCACHE*>(MAINSESSION->cache);
    if (!g_own_cache && BLKCREATECACHE(100, 1000, 6, nullptr, &g_own_cache) == 0) {
        // As the main program's: appended blocks go out in runs of pages.
        g_own_cache->run_pages = 16;
        g_own_cache->write_run_pages = 16;
    }
    return g_own_cache;
}

OLESTREAMREC* stream_record() {
    static qxplat::OLESTREAMVTBL table{STREAMGET, STREAMPUT};
    static OLESTREAMREC rec{{&table}, nullptr, nullptr};
    return &rec;
}

void stream_start(OLESTORE* store, uint32_t id) {
    store->current_block = id;
    store->first_block = id;
    store->offset = 4;
    store->left = 0;
}

uint16_t stream_start_read(OLESTORE* store, uint32_t id) {
    stream_start(store, id);
    uint32_t blocks = 0, last = 0;
    if (uint16_t e = check_chain(store, id, &blocks, &last)) return e;
    store->left = blocks * uint32_t(store->block_size - 4);
    return 0;
}

}  // namespace qx::editors::ole

extern "C" {

uint16_t OLESTOREOPEN(uint16_t mode, const char* data_file, OLESTORE* s) {
    *s = OLESTORE{};
    const std::string name = store_name(data_file);
    uint16_t handle = 0;
    bool is_new = false;
    if (dos_open(name.c_str(), uint8_t(mode), &handle)) {
        if (mode != 2 || dos_test_file(name.c_str()) == 0) return mode == 2 ? 69 : 68;
        if (dos_create(name.c_str(), 0, &handle)) return qx::msg::kCantOpenOutputFile;
        is_new = true;
    }
    s->file = CACHEDFILE{handle, 256, -1};
    s->open = true;
    if (is_new) {
        if (uint16_t e = write_header(s, true)) {
            close_handle(s);
            return e;
        }
        s->header_changed = 1;
        return 0;
    }
    if (uint16_t e = read_header(s)) {
        close_handle(s);
        return e;
    }
    if (s->block_size != 256) {
        BLKDROPFILE(store_cache(), &s->file);
        s->file.block_size = s->block_size;
    }
    return 0;
}

uint16_t OLESTORECLOSE(OLESTORE* s) {
    if (!s->open) return 0;
    uint16_t e = 0;
    if (s->header_changed) e = write_header(s, false);
    s->header_changed = 0;
    if (uint16_t f = BLKFLUSHFILE(store_cache(), &s->file); f && !e) e = f;
    close_handle(s);
    return e;
}

uint16_t OLESTOREINFO(const char* objects_file, int32_t* count, int32_t* bytes) {
    *count = 0;
    *bytes = 0;
    if (!objects_file || dos_test_file(objects_file) != 0) return 0;
    // The store opens by its data file's name; any four-character tail does.
    OLESTORE s;
    std::string as_data = objects_file;
    if (uint16_t e = OLESTOREOPEN(0, as_data.c_str(), &s)) return e;
    *count = int32_t(s.objects);
    *bytes = int32_t(uint64_t(s.next_block) * s.block_size > 0x7FFFFFFF ? 0x7FFFFFFF
                                                                         : uint64_t(s.next_block) * s.block_size);
    OLESTORECLOSE(&s);
    return 0;
}

uint16_t OLESTOREDELETE(const char* data_file, int32_t id) {
    if (id <= 0) return 0;
    OLESTORE s;
    if (uint16_t e = OLESTOREOPEN(2, data_file, &s)) return e;
    s.first_block = uint32_t(id);
    uint16_t e = OLESTOREFREECHAIN(&s);
    if (!e && s.objects) --s.objects;
    if (e) s.header_changed = 0;  // a refused release leaves the header as it was
    const uint16_t c = OLESTORECLOSE(&s);
    return e ? e : c;
}

uint16_t OLESTOREALLOCBLOCK(OLESTORE* s, uint32_t* block) {
    bool fresh = false;
    if (uint16_t e = take_block(s, block, &fresh)) return e;
    if (!fresh) return 0;
    Pin p{s};
    if (uint16_t e = p.get(*block, qx::cache::kGetNew)) {
        --s->next_block;
        *block = 0;
        return e;
    }
    std::memset(p.ref.data, 0, s->block_size);
    p.changed = true;
    return 0;
}

uint16_t OLESTOREFREECHAIN(OLESTORE* s) {
    const uint32_t first = s->first_block;
    if (!s->open) return qx::msg::kCantOpenInputFile;
    // The chain is checked whole before anything changes.
    uint32_t count = 0, last = first;
    if (uint16_t e = check_chain(s, first, &count, &last)) return e;
    Pin p{s};
    // The first block is marked freed even without a successor, so a second
    // release of it is refused.
    if (uint16_t e = p.get(first)) return e;
    wr32(p.ref.data, rd32(p.ref.data) | kLinkFreed);
    p.changed = true;
    if (uint16_t e = p.get(last)) return e;
    const uint32_t keep = last == first ? (kLinkFreed | kLinkFirst) : 0;
    wr32(p.ref.data, keep | (s->free_head & kLinkNext));
    p.changed = true;
    p.release();
    s->free_head = first | kLinkFreed;
    s->free_count += count;
    s->header_changed = 1;
    return 0;
}

uint32_t STREAMPUT(qxplat::OLESTREAM* stream, const void* buffer, uint32_t count) {
    OLESTORE* s = reinterpret_cast<OLESTREAMREC*>(stream)->store;
    if (!s || !s->open) return 0;
    Pin p{s};
    if (!s->first_block) {
        uint32_t block = 0;
        bool fresh = false;
        if (take_block(s, &block, &fresh)) return 0;
        if (p.get(block, fresh ? qx::cache::kGetNew : 0)) {
            if (fresh) --s->next_block;
            return 0;
        }
        if (fresh) {
            std::memset(p.ref.data, 0, s->block_size);
            p.changed = true;
        }
        s->current_block = s->first_block = block;
        s->offset = 4;
        ++s->objects;
        s->header_changed = 1;
    } else if (p.get(s->current_block)) {
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t left = count;
    for (;;) {
        const uint32_t room = uint32_t(s->block_size - s->offset);
        const uint32_t n = left < room ? left : room;
        if (n) std::memcpy(p.ref.data + s->offset, in, n);
        in += n;
        left -= n;
        s->offset = uint16_t(s->offset + n);
        if (!left) {
            wr32(p.ref.data, s->current_block == s->first_block ? kLinkFirst : 0);
            p.changed = true;
            break;
        }
        // The next block is pinned before this one lets go, so a block past
        // the end stays in the cache from its zeroing to its filling.
        uint32_t next = 0;
        bool fresh = false;
        Pin q{s};
        if (take_block(s, &next, &fresh) || q.get(next, fresh ? qx::cache::kGetNew : 0)) {
            if (fresh) --s->next_block;
            p.changed = true;
            return 0;
        }
        if (fresh) std::memset(q.ref.data, 0, s->block_size);
        wr32(p.ref.data, next | (s->current_block == s->first_block ? kLinkFirst : 0));
        p.changed = true;
        p.release();
        p.ref = q.ref;
        p.held = true;
        p.changed = fresh;
        q.held = false;
        s->current_block = next;
        s->offset = 4;
    }
    return count;
}

uint32_t STREAMGET(qxplat::OLESTREAM* stream, void* buffer, uint32_t count) {
    OLESTORE* s = reinterpret_cast<OLESTREAMREC*>(stream)->store;
    if (!s || !s->open) return 0;
    // Never more than the chain holds (stream_start_read counted it), so a
    // length read from the file cannot take the reader past it.
    if (count > s->left) return 0;
    s->left -= count;
    Pin p{s};
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t left = count;
    while (left) {
        if (!in_file(s, s->current_block)) return 0;
        if (p.get(s->current_block)) return 0;
        const uint32_t link = rd32(p.ref.data);
        if ((link & kLinkFreed) || bool(link & kLinkFirst) != (s->current_block == s->first_block)) return 0;
        const uint32_t have = uint32_t(s->block_size - s->offset);
        const uint32_t n = left < have ? left : have;
        std::memcpy(out, p.ref.data + s->offset, n);
        out += n;
        left -= n;
        s->offset = uint16_t(s->offset + n);
        if (s->offset >= s->block_size) {
            s->current_block = link & kLinkNext;
            s->offset = 4;
            if (left && !s->current_block) return 0;
        }
    }
    return count;
}

uint16_t OLESTORECOPYOPEN(const char* source, const char* target) {
    OLESTORECOPYCLOSE();
    if (uint16_t e = OLESTOREOPEN(0, source, &g_copy_source)) return e;
    if (uint16_t e = OLESTOREOPEN(2, target, &g_copy_target)) {
        OLESTORECLOSE(&g_copy_source);
        return e;
    }
    return 0;
}

uint16_t OLESTORECOPY(int32_t id, int32_t* new_id) { return copy_chain(id, new_id); }

uint16_t OLESTORECOPYCLOSE(void) {
    const uint16_t a = OLESTORECLOSE(&g_copy_source);
    const uint16_t b = OLESTORECLOSE(&g_copy_target);
    return a ? a : b;
}

}  // extern "C"

namespace {

uint16_t copy_chain(int32_t id, int32_t* new_id) {
    *new_id = OLE_NONE;
    OLESTORE* src = &g_copy_source;
    OLESTORE* dst = &g_copy_target;
    if (!src->open) return qx::msg::kCantOpenInputFile;
    if (!dst->open) return qx::msg::kCantOpenOutputFile;
    if (id <= 0 || !in_file(src, uint32_t(id))) return kBadData;
    if (src->block_size != dst->block_size) return kBadData;
    // The source chain is checked whole before the target changes.
    uint32_t blocks = 0, last = 0;
    if (uint16_t e = check_chain(src, uint32_t(id), &blocks, &last)) return e;
    Pin in{src}, out{dst};
    uint32_t block = uint32_t(id), target = 0, steps = 0;
    if (uint16_t e = OLESTOREALLOCBLOCK(dst, &target)) return e;
    ++dst->objects;
    dst->header_changed = 1;
    *new_id = int32_t(target);
    while (block) {
        if (!in_file(src, block) || ++steps >= src->next_block) return kBadData;
        if (uint16_t e = in.get(block)) return e;
        const uint32_t link = rd32(in.ref.data);
        if (link & kLinkFreed) return kMarkedDeleted;
        if (bool(link & kLinkFirst) != (block == uint32_t(id))) return kBadData;
        const uint32_t following = link & kLinkNext;
        uint32_t next_target = 0;
        if (following)
            if (uint16_t e = OLESTOREALLOCBLOCK(dst, &next_target)) return e;
        if (uint16_t e = out.get(target)) return e;
        std::memcpy(out.ref.data, in.ref.data, src->block_size);
        wr32(out.ref.data, next_target | (steps == 1 ? kLinkFirst : 0));
        out.changed = true;
        out.release();
        block = following;
        target = next_target;
    }
    return 0;
}

}  // namespace
