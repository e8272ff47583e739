// The block cache: 1024-byte pages of the blocks of data and index files.
//
// Descriptors, hash chains and page-group pointers live in one control block.
// A page's memory is fixed by its slot: descriptor k uses group k / 16 at
// offset (k mod 16) * 1024. Groups are allocated on first use and kept until
// the cache is freed. A hit costs one hash-chain lookup and no allocation.
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "qx/util_cache.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qxplat/dos.h"

using namespace qx::cache;

// Blocks of cold gets kept after their pages have gone: a ring of 64-byte
// units, each block in as many units as it takes, the oldest giving way, and
// an index of sets of four entries by file and block number. Units are
// counted from the ring's start for ever (the unit is that count modulo the
// ring's size), so an entry serves while the ring has not come round to its
// block again, and while its file's generation stands: dropping, discarding
// or changing the file moves the generation on, which forgets all its
// blocks at once.
struct KeptBlocks {
    struct Entry {
        const CACHEDFILE* file;  // null: empty
        uint32_t block;
        uint32_t generation;
        uint64_t where;  // the block's first unit counted from the start, times 32, plus its units
    };
    static constexpr uint32_t kUnit = 64;
    static constexpr uint32_t kWays = 4;
    // Zero pages from the system: memory is taken as the ring fills.
    uint8_t* bytes = nullptr;
    Entry* index = nullptr;  // sets of kWays
    uint32_t units = 0;
    uint32_t set_mask = 0;
    uint64_t written = 0;  // units the ring has been through, the next block's first
    uint32_t turn = 0;     // the way a full set gives up next
    std::unordered_map<const CACHEDFILE*, uint32_t> generations;
    const CACHEDFILE* last_file = nullptr;  // the file last asked about, and its generation
    uint32_t last_generation = 0;
    uint32_t hits = 0;

    KeptBlocks() = default;
    KeptBlocks(const KeptBlocks&) = delete;
    KeptBlocks& operator=(const KeptBlocks&) = delete;
    ~KeptBlocks();
    uint32_t generation(const CACHEDFILE* f) {
        if (f != last_file) {
            auto it = generations.find(f);
            last_file = f;
            last_generation = it == generations.end() ? 0 : it->second;
        }
        return last_generation;
    }
    void forget_file(const CACHEDFILE* f) {
        const uint32_t g = ++generations[f];
        if (last_file == f) last_generation = g;
    }
    Entry* set_of(const CACHEDFILE* f, uint32_t block) const {
        uint64_t k = (uint64_t(reinterpret_cast<uintptr_t>(f)) >> 3) * 0x9E3779B97F4A7C15ull;
        k ^= uint64_t(block) * 0xC2B2AE3D27D4EB4Full;
        return index + size_t(uint32_t(k >> 32) & set_mask) * kWays;
    }
    // The unit holding the block, or -1.
    int64_t find(const CACHEDFILE* f, uint32_t block) {
        const uint32_t gen = generation(f);
        const uint64_t n = f->block_size / kUnit;
        const Entry* set = set_of(f, block);
        for (uint32_t w = 0; w < kWays; ++w) {
            const Entry& e = set[w];
            if (e.file != f || e.block != block || e.generation != gen || (e.where & 31) != n) continue;
            const uint64_t first = e.where >> 5;
            // Not reached again by the ring since it was written.
            if (written - first <= units) return int64_t(first % units);
        }
        return -1;
    }
    // Keeps a block that find() has just not found.
    void keep(const CACHEDFILE* f, uint32_t block, const uint8_t* data) {
        const uint32_t n = f->block_size / kUnit;
        if (n == 0 || n > units) return;
        // A block does not wrap: the ring's last units are passed over.
        if (written % units + n > units) written += units - written % units;
        const uint64_t first = written;
        std::memcpy(bytes + size_t(first % units) * kUnit, data, f->block_size);
        written += n;
        // An empty way, one of the block's own, or one of a generation gone
        // by, else each way in turn.
        const uint32_t gen = generation(f);
        Entry* set = set_of(f, block);
        uint32_t way = kWays;
        for (uint32_t w = 0; w < kWays && way == kWays; ++w)
            if (!set[w].file || (set[w].file == f && (set[w].block == block || set[w].generation != gen))) way = w;
        if (way == kWays) way = turn++ % kWays;
        set[way] = Entry{f, block, gen, first << 5 | n};
    }
    const uint8_t* data(uint32_t unit) const { return bytes + size_t(unit) * kUnit; }
};

// Views of the files read: made at a file's first read, ended when the file
// is dropped or discarded (before its handle is closed).
struct FileViews {
    struct Entry {
        const CACHEDFILE* file;
        uint16_t handle;
        qxplat::DosView view;  // empty: the platform gives none
    };
    std::vector<Entry> files;
    size_t last = 0;  // the entry last asked about
    uint32_t reads = 0;

    FileViews() = default;
    FileViews(const FileViews&) = delete;
    FileViews& operator=(const FileViews&) = delete;
    ~FileViews() {
        for (Entry& e : files) qxplat::dos_view_close(&e.view);
    }
    // The view of f, or null.
    const qxplat::DosView* of(const CACHEDFILE* f) {
        if (last >= files.size() || files[last].file != f) {
            last = files.size();
            for (size_t i = 0; i < files.size(); ++i)
                if (files[i].file == f) last = i;
            if (last == files.size()) files.push_back(Entry{f, uint16_t(~f->handle), {}});
        }
        Entry& e = files[last];
        if (e.handle != f->handle) {
            qxplat::dos_view_close(&e.view);
            e.handle = f->handle;
            qxplat::dos_view_open(f->handle, &e.view);
        }
        return e.view.bytes ? &e.view : nullptr;
    }
    void forget(const CACHEDFILE* f) {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].file == f) {
                qxplat::dos_view_close(&files[i].view);
                files[i] = files.back();
                files.pop_back();
                break;
            }
        last = files.size();
    }
};

namespace {

constexpr uint16_t kBadParam = 41;
constexpr uint16_t kNoMemoryAlloc = 63;
constexpr uint16_t kReadFailed = 75;
constexpr uint16_t kWriteFailed = 76;
constexpr uint16_t kSeekFailed = 77;
constexpr uint16_t kNoMemory = 88;
constexpr uint16_t kDiskFull = 153;
constexpr size_t kGroupBytes = size_t(kGroupPages) * kPageBytes;

inline bool valid_block_size(uint16_t bs) {
    return bs == 64 || bs == 128 || bs == 256 || bs == 512 || bs == 1024;
}

inline unsigned block_shift(uint16_t bs) { return unsigned(__builtin_ctz(bs)); }

inline uint32_t chain_of(const BLOCKCACHE* c, const CACHEDFILE* f, uint32_t page) {
    uint64_t k = (uint64_t(reinterpret_cast<uintptr_t>(f)) >> 3) * 0x9E3779B97F4A7C15ull;
    k ^= uint64_t(page) * 0xC2B2AE3D27D4EB4Full;
    return uint32_t(k >> 40) & c->chain_mask;
}

inline uint8_t* page_memory(const BLOCKCACHE* c, uint16_t k) {
    return c->groups[k / kGroupPages] + size_t(k % kGroupPages) * kPageBytes;
}

inline uint16_t full_mask(uint16_t bs) {
    unsigned n = kPageBytes / bs;
    return n >= 16 ? 0xFFFF : uint16_t((1u << n) - 1);
}

// Gets between a page's arrival and a use that counts as a use again: more
// than one operation's own gets (a record read, an index descent, a scan's
// run) take.
inline uint32_t reuse_gap(const BLOCKCACHE* c) {
    return c->page_count / 8u > 64u ? c->page_count / 8u : 64u;
}

// Whether cold gets of f go through the kept blocks: a file read through a
// view has no use for them.
inline bool keeps(BLOCKCACHE* c, const CACHEDFILE* f) {
    return c->kept && !(c->views && c->views->of(f));
}

inline void store_error(BLOCKCACHE* c, uint16_t dos) {
    if (c->error_word) *c->error_word = dos;
}

// ---- use order --------------------------------------------------------------

void unlink_use(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    if (p.prev != kCacheNone) c->pages[p.prev].next = p.next;
    else c->head = p.next;
    if (p.next != kCacheNone) c->pages[p.next].prev = p.prev;
    else c->tail = p.prev;
    p.next = p.prev = kCacheNone;
}

void push_head(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    p.prev = kCacheNone;
    p.next = c->head;
    if (c->head != kCacheNone) c->pages[c->head].prev = k;
    c->head = k;
    if (c->tail == kCacheNone) c->tail = k;
}

void push_tail(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    p.next = kCacheNone;
    p.prev = c->tail;
    if (c->tail != kCacheNone) c->pages[c->tail].next = k;
    c->tail = k;
    if (c->head == kCacheNone) c->head = k;
}

// ---- hash chains ------------------------------------------------------------

void unlink_hash(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    if (p.hash_prev != kCacheNone) c->pages[p.hash_prev].hash_next = p.hash_next;
    else c->chains[chain_of(c, p.file, p.page)] = p.hash_next;
    if (p.hash_next != kCacheNone) c->pages[p.hash_next].hash_prev = p.hash_prev;
    p.hash_next = p.hash_prev = kCacheNone;
}

void push_hash(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    uint16_t& front = c->chains[chain_of(c, p.file, p.page)];
    p.hash_prev = kCacheNone;
    p.hash_next = front;
    if (front != kCacheNone) c->pages[front].hash_prev = k;
    front = k;
}

inline uint16_t lookup(const BLOCKCACHE* c, const CACHEDFILE* f, uint32_t page) {
    uint16_t k = c->chains[chain_of(c, f, page)];
    while (k != kCacheNone) {
        const CACHEPAGE& p = c->pages[k];
        if (p.page == page && p.file == f) return k;
        k = p.hash_next;
    }
    return kCacheNone;
}

// Links an unlinked page after page a, or at the head when a is none.
void link_after(BLOCKCACHE* c, uint16_t k, uint16_t a) {
    if (a == kCacheNone) {
        push_head(c, k);
        return;
    }
    CACHEPAGE& p = c->pages[k];
    p.prev = a;
    p.next = c->pages[a].next;
    if (p.next != kCacheNone) c->pages[p.next].prev = k;
    else c->tail = k;
    c->pages[a].next = k;
}

// Moves a page to the head of the use order (a new page with the new pages of
// its file nearer the head) and to the front of its hash chain.
void touch(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    if (c->head != k) {
        if (!(p.flags & kPageNew)) {
            unlink_use(c, k);
            push_head(c, k);
        } else if (c->tail == k) {
            // A page just taken from the tail has every other new page on
            // the head side: walk from the head, so the walk ends at the last
            // of them instead of crossing the whole order. The pages moved
            // keep their order, as below.
            const CACHEDFILE* f = p.file;
            unsigned others = c->new_count - 1u;
            uint16_t placed = kCacheNone;
            for (uint16_t q = c->head; others && q != k;) {
                const uint16_t nq = c->pages[q].next;
                const CACHEPAGE& qp = c->pages[q];
                if (qp.flags & kPageNew) {
                    --others;
                    if (qp.file == f) {
                        unlink_use(c, q);
                        link_after(c, q, placed);
                        placed = q;
                    }
                }
                q = nq;
            }
            unlink_use(c, k);
            link_after(c, k, placed);
        } else {
            // Walk towards the head only as far as new pages remain.
            const CACHEDFILE* f = p.file;
            unsigned others = c->new_count - 1u;
            uint16_t q = k;
            while (q != kCacheNone) {
                uint16_t nq = c->pages[q].prev;
                const CACHEPAGE& qp = c->pages[q];
                if (q != k && (qp.flags & kPageNew)) --others;
                if (q == k || ((qp.flags & kPageNew) && qp.file == f)) {
                    unlink_use(c, q);
                    push_head(c, q);
                }
                if (others == 0) break;
                q = nq;
                if (q == k) break;
            }
        }
    }
    if (p.hash_prev != kCacheNone) {
        unlink_hash(c, k);
        push_hash(c, k);
    }
}

// ---- transfers --------------------------------------------------------------

// Seeks when the file's position differs; 0 or 77.
uint16_t position_file(BLOCKCACHE* c, CACHEDFILE* f, uint32_t offset) {
    if (f->position >= 0 && uint32_t(f->position) == offset) return 0;
    uint32_t pos = 0;
    uint16_t e = DOSSEEKFILE(f->handle, int32_t(offset), 0, &pos);
    if (e == 0 && pos != offset) e = 25;  // seek error
    if (e) {
        store_error(c, e);
        f->position = -1;
        return kSeekFailed;
    }
    f->position = int32_t(offset);
    return 0;
}

// Reads count blocks at offset; blocks_done gets the whole blocks read.
uint16_t read_blocks(BLOCKCACHE* c, CACHEDFILE* f, uint32_t offset, uint8_t* dst, unsigned count,
                     unsigned* blocks_done) {
    *blocks_done = 0;
    if (c->views) {
        if (const qxplat::DosView* v = c->views->of(f)) {
            const size_t n = size_t(count) * f->block_size;
            if (uint64_t(offset) + n <= v->length) {
                std::memcpy(dst, v->bytes + offset, n);
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if (!*v->broken) {
                    c->views->reads++;
                    *blocks_done = count;
                    return 0;
                }
                // Cut short since the view was made: the handle says how.
                c->views->forget(f);
            }
        }
    }
    if (uint16_t e = position_file(c, f, offset)) return e;
    uint16_t got = 0;
    uint16_t e = DOSREADFILE(f->handle, dst, uint16_t(count * f->block_size), &got);
    if (e) {
        store_error(c, e);
        f->position = -1;
        return kReadFailed;
    }
    f->position = int32_t(uint32_t(f->position) + got);
    *blocks_done = got >> block_shift(f->block_size);
    return 0;
}

uint16_t write_blocks(BLOCKCACHE* c, CACHEDFILE* f, uint32_t offset, const uint8_t* src,
                      unsigned count, unsigned* blocks_done) {
    *blocks_done = 0;
    if (uint16_t e = position_file(c, f, offset)) return e;
    uint16_t put = 0;
    uint16_t e = DOSWRITEFILE(f->handle, src, uint16_t(count * f->block_size), &put);
    c->writes++;
    if (e) {
        store_error(c, e);
        f->position = -1;
        return kWriteFailed;
    }
    f->position = int32_t(uint32_t(f->position) + put);
    *blocks_done = put >> block_shift(f->block_size);
    return 0;
}

// Writes each run of present blocks of a dirty page. On success the page is
// clean and no longer new; on failure it stays dirty.
uint16_t write_page(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    if (!(p.flags & kPageDirty)) return 0;
    CACHEDFILE* f = p.file;
    if (c->write_hook)
        if (uint16_t e = c->write_hook(c->hook_context, f, p.page, 0)) return e;
    const unsigned bpp = kPageBytes / f->block_size;
    const uint8_t* mem = page_memory(c, k);
    unsigned i = 0;
    while (i < bpp) {
        if (!(p.present & (1u << i))) {
            ++i;
            continue;
        }
        unsigned j = i;
        while (j < bpp && (p.present & (1u << j))) ++j;
        unsigned done = 0;
        uint32_t off = p.page * kPageBytes + i * f->block_size;
        uint16_t e = write_blocks(c, f, off, mem + i * f->block_size, j - i, &done);
        if (!e && done < j - i) e = kDiskFull;
        if (e) {
            if (c->write_hook) c->write_hook(c->hook_context, f, p.page, e);
            return e;
        }
        i = j;
    }
    if (p.flags & kPageNew) c->new_count--;
    p.flags &= uint8_t(~(kPageNew | kPageDirty));
    c->dirty_count--;
    return 0;
}

// Clears a slot and puts it at the tail.
void empty_page(BLOCKCACHE* c, uint16_t k);

// ---- runs of appended pages -------------------------------------------------
// A full appended page (new, every block present) is written as soon as
// nothing pins it. With write runs, such pages that follow one another in
// one file wait for each other in the cache, dirty like any changed page (so
// reads, flushes and evictions see them as usual; they are no longer new),
// and go out in one transfer. The run only remembers their slots: a slot
// that no longer holds its page, full, dirty and unpinned ends the run where
// it stands.

unsigned write_run_limit(const BLOCKCACHE* c) {
    unsigned n = c->write_run_pages > kMaxRunPages ? kMaxRunPages : c->write_run_pages;
    if (n > c->page_count / 8u) n = c->page_count / 8u;
    return n;
}

bool waits_in_run(const BLOCKCACHE* c, uint16_t k, const CACHEDFILE* f, uint32_t page) {
    const CACHEPAGE& p = c->pages[k];
    return p.file == f && p.page == page && p.pins == 0 && (p.flags & kPageDirty) &&
           (p.present & full_mask(f->block_size)) == full_mask(f->block_size);
}

// Writes the waiting pages that are still as they were, in one transfer, and
// empties their slots. A failure leaves them dirty, as a failed write of a
// page does.
uint16_t write_append_run(BLOCKCACHE* c) {
    const unsigned n = c->append_count;
    c->append_count = 0;
    CACHEDFILE* f = c->append_file;
    unsigned held = 0;
    while (held < n && waits_in_run(c, c->append_slot[held], f, c->append_first + held)) ++held;
    if (held == 0) return 0;
    if (!c->run_buffer) c->run_buffer = static_cast<uint8_t*>(std::malloc(size_t(kMaxRunPages) * kPageBytes));
    if (held == 1 || !c->run_buffer) {
        for (unsigned i = 0; i < held; ++i) {
            const uint16_t k = c->append_slot[i];
            if (uint16_t e = write_page(c, k)) return e;
            empty_page(c, k);
        }
        return 0;
    }
    if (c->write_hook)
        for (unsigned i = 0; i < held; ++i)
            if (uint16_t e = c->write_hook(c->hook_context, f, c->append_first + i, 0)) return e;
    for (unsigned i = 0; i < held; ++i)
        std::memcpy(c->run_buffer + size_t(i) * kPageBytes, page_memory(c, c->append_slot[i]), kPageBytes);
    const unsigned bpp = kPageBytes / f->block_size;
    unsigned done = 0;
    uint16_t e = write_blocks(c, f, c->append_first * kPageBytes, c->run_buffer, held * bpp, &done);
    if (!e && done < held * bpp) e = kDiskFull;
    if (e) {
        if (c->write_hook)
            for (unsigned i = 0; i < held; ++i) c->write_hook(c->hook_context, f, c->append_first + i, e);
        return e;
    }
    for (unsigned i = 0; i < held; ++i) {
        const uint16_t k = c->append_slot[i];
        CACHEPAGE& p = c->pages[k];
        if (p.flags & kPageNew) c->new_count--;
        p.flags &= uint8_t(~(kPageNew | kPageDirty));
        c->dirty_count--;
        empty_page(c, k);
    }
    return 0;
}

// Writes a dirty page and, with write runs, the dirty pages of its file that
// follow it (complete and unpinned) in one transfer; they stay in the cache,
// clean. A page not complete, or without runs, is written as write_page does.
uint16_t write_dirty_run(BLOCKCACHE* c, uint16_t k) {
    const CACHEPAGE& first = c->pages[k];
    CACHEDFILE* f = first.file;
    const unsigned limit = write_run_limit(c);
    const uint16_t full = f ? full_mask(f->block_size) : 0;
    if (limit < 2 || !f || !(first.flags & kPageDirty) || (first.present & full) != full) return write_page(c, k);
    uint16_t slot[kMaxRunPages];
    unsigned n = 0;
    slot[n++] = k;
    while (n < limit && uint64_t(first.page) + n + 1 <= 0xFFFFFFFFull / kPageBytes) {
        const uint16_t q = lookup(c, f, first.page + n);
        if (q == kCacheNone) break;
        const CACHEPAGE& p = c->pages[q];
        if (!(p.flags & kPageDirty) || p.pins || (p.present & full) != full) break;
        slot[n++] = q;
    }
    if (n < 2) return write_page(c, k);
    if (!c->run_buffer) c->run_buffer = static_cast<uint8_t*>(std::malloc(size_t(kMaxRunPages) * kPageBytes));
    if (!c->run_buffer) return write_page(c, k);
    if (c->write_hook)
        for (unsigned i = 0; i < n; ++i)
            if (uint16_t e = c->write_hook(c->hook_context, f, first.page + i, 0)) return e;
    for (unsigned i = 0; i < n; ++i)
        std::memcpy(c->run_buffer + size_t(i) * kPageBytes, page_memory(c, slot[i]), kPageBytes);
    const unsigned bpp = kPageBytes / f->block_size;
    unsigned done = 0;
    uint16_t e = write_blocks(c, f, first.page * kPageBytes, c->run_buffer, n * bpp, &done);
    if (!e && done < n * bpp) e = kDiskFull;
    if (e) {
        if (c->write_hook)
            for (unsigned i = 0; i < n; ++i) c->write_hook(c->hook_context, f, first.page + i, e);
        return e;
    }
    for (unsigned i = 0; i < n; ++i) {
        CACHEPAGE& p = c->pages[slot[i]];
        if (p.flags & kPageNew) c->new_count--;
        p.flags &= uint8_t(~(kPageNew | kPageDirty));
        c->dirty_count--;
    }
    return 0;
}

// A full appended page nobody pins: it joins the run of its file when it
// follows the run's last page, else the run is written and a new one begins
// with it; a run as long as it may be is written.
uint16_t append_page_full(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    // Complete, it waits as a changed page: the new pages still being
    // filled no longer carry it along when they move to the head.
    p.flags &= uint8_t(~kPageNew);
    c->new_count--;
    if (c->append_count && (c->append_file != p.file || c->append_first + c->append_count != p.page))
        if (uint16_t e = write_append_run(c)) return e;
    if (c->append_count == 0) {
        c->append_file = p.file;
        c->append_first = p.page;
    }
    c->append_slot[c->append_count++] = k;
    if (c->append_count >= write_run_limit(c)) return write_append_run(c);
    return 0;
}

// Writes the waiting pages when they are the file's (any file's: null).
uint16_t write_run_of(BLOCKCACHE* c, const CACHEDFILE* f) {
    if (c->append_count && (!f || c->append_file == f)) return write_append_run(c);
    return 0;
}

// Clears a slot and puts it at the tail.
void empty_page(BLOCKCACHE* c, uint16_t k) {
    CACHEPAGE& p = c->pages[k];
    if (p.file) unlink_hash(c, k);
    unlink_use(c, k);
    push_tail(c, k);
    p.page = kCacheNoPage;
    p.file = nullptr;
    p.present = 0;
    p.pins = 0;
    if (p.flags & kPageNew) c->new_count--;
    p.flags = 0;
}

bool ensure_group(BLOCKCACHE* c, uint16_t k) {
    uint8_t*& g = c->groups[k / kGroupPages];
    if (!g) g = static_cast<uint8_t*>(std::aligned_alloc(64, kGroupBytes));
    return g != nullptr;
}

// Finds a free slot for a new page, writing what has to be written on the way.
// A page used again well after it came in is spared, once for each such use
// (up to three): it goes back to the head, so the pages that every descent
// passes through outlive the pages read for one record.
uint16_t choose_victim(BLOCKCACHE* c, uint16_t* out) {
    for (uint16_t k = c->tail, prev; k != kCacheNone; k = prev) {
        CACHEPAGE& p = c->pages[k];
        prev = p.prev;
        if (p.pins) {
            if ((p.flags & kPageNew) && (p.flags & kPageDirty)) {
                if (uint16_t e = write_page(c, k)) return e;
            }
            continue;
        }
        if ((p.flags & kPageUses) && !(p.flags & kPageNew)) {
            p.flags = uint8_t(p.flags - kPageUse);
            p.stamp = c->gets;
            unlink_use(c, k);
            push_head(c, k);
            continue;
        }
        if (!ensure_group(c, k)) {
            // No memory for this slot's group: walk on to a slot that has some.
            continue;
        }
        if (p.flags & kPageDirty) {
            if (uint16_t e = write_dirty_run(c, k)) return e;
        }
        empty_page(c, k);
        *out = k;
        return 0;
    }
    return kNoMemory;
}

// Reads blocks [first, last] of page k; sets their present bits.
uint16_t read_run(BLOCKCACHE* c, uint16_t k, unsigned first, unsigned last, unsigned* got) {
    CACHEPAGE& p = c->pages[k];
    CACHEDFILE* f = p.file;
    unsigned done = 0;
    uint32_t off = p.page * kPageBytes + first * f->block_size;
    uint16_t e = read_blocks(c, f, off, page_memory(c, k) + first * f->block_size,
                             last - first + 1, &done);
    if (done) p.present |= uint16_t(((1u << done) - 1u) << first);
    *got = done;
    return e;
}

// A clean, unpinned slot near the tail for a page read ahead, or kCacheNone;
// read-ahead never writes a dirty page to make room.
uint16_t clean_slot(BLOCKCACHE* c, uint16_t keep) {
    unsigned tries = 0;
    for (uint16_t k = c->tail; k != kCacheNone && tries < 64; k = c->pages[k].prev, ++tries) {
        const CACHEPAGE& p = c->pages[k];
        if (k == keep || p.pins || (p.flags & (kPageDirty | kPageUses))) continue;
        if (!ensure_group(c, k)) continue;
        return k;
    }
    return kCacheNone;
}

// A miss on page k of f that continues a run of misses: reads the page and
// the uncached pages after it in one transfer. got: blocks of page k read.
// Returns false when it did nothing and the ordinary read has to be done.
bool read_run_pages(BLOCKCACHE* c, CACHEDFILE* f, uint16_t k, uint32_t page, unsigned* got, uint16_t* err) {
    unsigned want = c->run_pages > kMaxRunPages ? kMaxRunPages : c->run_pages;
    if (want > c->page_count / 8u) want = c->page_count / 8u;  // room for what else is in use
    if (want < 2 || c->run_file != f || c->run_next != page) return false;
    unsigned n = 1;
    while (n < want && (uint64_t(page) + n + 1) * kPageBytes <= 0xFFFFFFFFull &&
           lookup(c, f, page + n) == kCacheNone)
        ++n;
    if (n < 2) return false;
    if (!c->run_buffer) {
        c->run_buffer = static_cast<uint8_t*>(std::malloc(size_t(kMaxRunPages) * kPageBytes));
        if (!c->run_buffer) return false;
    }
    const unsigned bpp = kPageBytes / f->block_size;
    unsigned done = 0;
    *err = read_blocks(c, f, page * kPageBytes, c->run_buffer, n * bpp, &done);
    *got = done < bpp ? done : bpp;
    if (*err || done == 0) return true;
    CACHEPAGE& p = c->pages[k];
    std::memcpy(page_memory(c, k), c->run_buffer, size_t(*got) * f->block_size);
    p.present = uint16_t(*got >= 16 ? 0xFFFF : (1u << *got) - 1);
    unsigned filled = 1;
    for (unsigned j = 1; j < n && done > j * bpp; ++j) {
        uint16_t q = clean_slot(c, k);
        if (q == kCacheNone) break;
        empty_page(c, q);
        CACHEPAGE& r = c->pages[q];
        unsigned blocks = done - j * bpp < bpp ? done - j * bpp : bpp;
        r.page = page + j;
        r.file = f;
        r.stamp = c->gets;
        r.present = uint16_t(blocks >= 16 ? 0xFFFF : (1u << blocks) - 1);
        std::memcpy(page_memory(c, q), c->run_buffer + size_t(j) * kPageBytes, size_t(blocks) * f->block_size);
        push_hash(c, q);
        touch(c, q);
        filled = j + 1;
    }
    c->run_next = page + filled;
    return true;
}

void unit_of(const BLOCKCACHE* c, uint16_t bs, unsigned i, unsigned* start, unsigned* end) {
    if (c->read_ahead_bytes > bs) {
        unsigned n = c->read_ahead_bytes / bs;
        *start = i - i % n;
        *end = *start + n - 1;
    } else {
        *start = *end = i;
    }
}

uint16_t create_cache(uint16_t page_count, uint16_t dirty_limit, uint16_t exponent,
                      uint16_t* error_word, BLOCKCACHE** out) {
    if (exponent < 6) exponent = 6;
    if (exponent > 10) exponent = 10;
    uint32_t count = (uint32_t(page_count) + kGroupPages - 1) / kGroupPages * kGroupPages;
    if (count == 0 || count > kMaxPages) return kBadParam;
    uint32_t chains = 32;
    while (chains < count) chains <<= 1;
    const uint32_t groups = count / kGroupPages;

    // One control block: header, descriptors, group pointers, chains, scratch.
    size_t off_pages = (sizeof(BLOCKCACHE) + 15) & ~size_t(15);
    size_t off_groups = off_pages + sizeof(CACHEPAGE) * count;
    size_t off_chains = off_groups + sizeof(uint8_t*) * groups;
    size_t off_scratch = off_chains + sizeof(uint16_t) * chains;
    size_t total = off_scratch + sizeof(uint16_t) * count;

    SUBHEAP heap = 0;
    if (SUBHEAPCREATE(&heap, 16, 0)) return kNoMemoryAlloc;
    void* block = nullptr;
    if (SUBHEAPALLOC(heap, uint32_t(total), &block) || !block) {
        SUBHEAPDESTROY(heap);
        return kNoMemory;
    }
    std::memset(block, 0, total);
    auto* base = static_cast<uint8_t*>(block);
    auto* c = new (block) BLOCKCACHE{};
    c->pages = reinterpret_cast<CACHEPAGE*>(base + off_pages);
    c->groups = reinterpret_cast<uint8_t**>(base + off_groups);
    c->chains = reinterpret_cast<uint16_t*>(base + off_chains);
    c->scratch = reinterpret_cast<uint16_t*>(base + off_scratch);
    c->page_count = uint16_t(count);
    c->chain_mask = chains - 1;
    c->dirty_limit = dirty_limit;
    c->heap = heap;
    c->read_ahead_exponent = exponent;
    c->read_ahead_bytes = uint16_t(1u << exponent);
    c->error_word = error_word;
    for (uint32_t k = 0; k < count; ++k) {
        CACHEPAGE& p = c->pages[k];
        p.next = k + 1 < count ? uint16_t(k + 1) : kCacheNone;
        p.prev = k > 0 ? uint16_t(k - 1) : kCacheNone;
        p.hash_next = p.hash_prev = kCacheNone;
        p.page = kCacheNoPage;
    }
    for (uint32_t h = 0; h < chains; ++h) c->chains[h] = kCacheNone;
    c->head = 0;
    c->tail = uint16_t(count - 1);
    *out = c;
    return 0;
}

// Writes the dirty pages of f in ascending page order. stop_at_error: flush.
uint16_t write_file_pages(BLOCKCACHE* c, CACHEDFILE* f, bool stop_at_error) {
    uint16_t first = write_run_of(c, f);
    if (first && stop_at_error) return first;
    unsigned n = 0;
    for (uint16_t k = 0; k < c->page_count; ++k) {
        const CACHEPAGE& p = c->pages[k];
        if (p.file == f && (p.flags & kPageDirty)) c->scratch[n++] = k;
    }
    // Insertion sort by page number; the list is short and often in order.
    for (unsigned a = 1; a < n; ++a) {
        uint16_t v = c->scratch[a];
        unsigned b = a;
        while (b > 0 && c->pages[c->scratch[b - 1]].page > c->pages[v].page) {
            c->scratch[b] = c->scratch[b - 1];
            --b;
        }
        c->scratch[b] = v;
    }
    for (unsigned a = 0; a < n; ++a) {
        uint16_t e = write_dirty_run(c, c->scratch[a]);
        if (e && !first) {
            first = e;
            if (stop_at_error) break;
        }
    }
    return first;
}

// Writes the pages of every file (new pages first); the first error ends it.
uint16_t write_all(BLOCKCACHE* c) {
    if (uint16_t e = write_run_of(c, nullptr)) return e;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint16_t k = c->tail; k != kCacheNone; k = c->pages[k].prev) {
            CACHEPAGE& p = c->pages[k];
            if (pass == 0 && !(p.flags & kPageNew)) continue;
            if (uint16_t e = write_page(c, k)) return e;
        }
    }
    return 0;
}

}  // namespace

QX_EXPORT uint16_t BLKCREATECACHE(uint16_t page_count, uint16_t dirty_limit,
                                  uint16_t read_ahead_exponent, uint16_t* error_word,
                                  BLOCKCACHE** out) {
    if (!out) return kBadParam;
    *out = nullptr;
    return create_cache(page_count, dirty_limit, read_ahead_exponent, error_word, out);
}

QX_EXPORT uint16_t BLKFREECACHE(BLOCKCACHE* c) {
    if (!c) return kBadParam;
    const uint32_t groups = c->page_count / kGroupPages;
    for (uint32_t g = 0; g < groups; ++g) std::free(c->groups[g]);
    std::free(c->run_buffer);
    delete c->kept;
    delete c->views;
    SUBHEAP heap = c->heap;
    SUBHEAPFREE(c);
    SUBHEAPDESTROY(heap);
    return 0;
}

QX_EXPORT uint16_t BLKRESIZECACHE(BLOCKCACHE** cache, uint16_t page_count) {
    if (!cache || !*cache) return kBadParam;
    BLOCKCACHE* old = *cache;
    if (uint16_t e = write_all(old)) return e;
    BLOCKCACHE* fresh = nullptr;
    if (uint16_t e = create_cache(page_count, old->dirty_limit, old->read_ahead_exponent,
                                  old->error_word, &fresh))
        return e;
    fresh->run_pages = old->run_pages;
    fresh->write_run_pages = old->write_run_pages;
    fresh->write_hook = old->write_hook;
    fresh->hook_context = old->hook_context;
    if (old->kept) keep_blocks(fresh, old->kept->units * KeptBlocks::kUnit);
    if (old->views) view_files(fresh, true);
    *cache = fresh;
    BLKFREECACHE(old);
    return 0;
}

QX_EXPORT uint16_t BLKGETBLOCK(BLOCKCACHE* c, CACHEDFILE* f, uint32_t block, CACHEREF* ref,
                               uint16_t flags) {
    if (!c || !f || !ref || !valid_block_size(f->block_size)) return kBadParam;
    const uint16_t bs = f->block_size;
    const unsigned shift = block_shift(bs);
    // The block's end must stay within 32-bit file offsets.
    if ((uint64_t(block) + 1) << shift > 0xFFFFFFFFull) return kBadParam;
    c->gets++;
    const unsigned per_page_shift = 10 - shift;
    const uint32_t page = block >> per_page_shift;
    const unsigned i = block & ((1u << per_page_shift) - 1);
    const uint16_t bit = uint16_t(1u << i);

    // Whether a cold get read its block from the file (it is then kept).
    bool from_file = false;
    uint16_t k = lookup(c, f, page);
    if (k != kCacheNone) {
        CACHEPAGE& p = c->pages[k];
        if (c->gets - p.stamp > reuse_gap(c)) {
            // A use apart from the ones that brought the page in.
            if ((p.flags & kPageUses) != kPageUses) p.flags = uint8_t(p.flags + kPageUse);
            p.flags &= uint8_t(~kPageCold);
            p.stamp = c->gets;
        }
        // A get that is not a lone record read (an update, an index step),
        // or a record read of another block, makes a cold page an ordinary one.
        if (!(flags & kGetCold) || i != p.cold_block) p.flags &= uint8_t(~kPageCold);
        int64_t kept = -1;
        if (p.present & bit) {
            c->hits++;
        } else if (flags & kGetNew) {
            if (c->kept) c->kept->forget_file(f);
            if (!(p.flags & kPageNew)) c->new_count++;
            p.flags |= kPageNew;
            p.present |= bit;
            std::memset(page_memory(c, k) + (i << shift), 0, bs);
        } else if ((flags & kGetCold) && keeps(c, f) && (kept = c->kept->find(f, block)) >= 0) {
            std::memcpy(page_memory(c, k) + (i << shift), c->kept->data(uint32_t(kept)), bs);
            p.present |= bit;
            c->kept->hits++;
        } else {
            unsigned start, end;
            unit_of(c, bs, i, &start, &end);
            unsigned first = i;
            while (first > start && !(p.present & (1u << (first - 1)))) --first;
            unsigned last = i;
            while (last < end && !(p.present & (1u << (last + 1)))) ++last;
            unsigned got = 0;
            uint16_t e = read_run(c, k, first, last, &got);
            if (e) return e;
            if (first + got <= i) return kReadFailed;
            from_file = kept < 0;
        }
        // A cold page keeps its place until a use apart from its arrival.
        if (!(p.flags & kPageCold) && (c->head != k || p.hash_prev != kCacheNone)) touch(c, k);
    } else {
        // Cold pages wait at the tail only once the empty slots are used up.
        const bool cold = (flags & kGetCold) && c->tail != kCacheNone && c->pages[c->tail].file;
        if (uint16_t e = choose_victim(c, &k)) return e;
        CACHEPAGE& p = c->pages[k];
        p.page = page;
        p.file = f;
        p.stamp = c->gets;
        int64_t kept = -1;
        if (flags & kGetNew) {
            if (c->kept) c->kept->forget_file(f);
            p.flags |= kPageNew;
            c->new_count++;
            p.present = bit;
            std::memset(page_memory(c, k) + (i << shift), 0, bs);
        } else if ((flags & kGetCold) && keeps(c, f) && (kept = c->kept->find(f, block)) >= 0) {
            std::memcpy(page_memory(c, k) + (i << shift), c->kept->data(uint32_t(kept)), bs);
            p.present = bit;
            if (cold) p.flags |= kPageCold;
            p.cold_block = uint8_t(i);
            c->kept->hits++;
        } else {
            unsigned got = 0;
            uint16_t e = 0;
            if (!read_run_pages(c, f, k, page, &got, &e)) {
                c->run_next = page + 1;
                unsigned start, end;
                unit_of(c, bs, i, &start, &end);
                // A record read on its own reads its block alone: a second
                // record of the page reads the rest of the unit then.
                if (flags & kGetCold) start = end = i;
                e = read_run(c, k, start, end, &got);
                if (cold) p.flags |= kPageCold;
                p.cold_block = uint8_t(i);
            }
            c->run_file = f;
            if (e || got == 0) {
                p.page = kCacheNoPage;
                p.file = nullptr;
                p.present = 0;
                p.flags = 0;
                return e ? e : kReadFailed;
            }
            from_file = true;
        }
        push_hash(c, k);
        // A cold page stays at the tail, where the victim was taken from.
        if (!(p.flags & kPageCold)) touch(c, k);
        if (!(p.present & bit)) return kReadFailed;
    }
    CACHEPAGE& p = c->pages[k];
    // A block read for one record is kept for the next look at it, as the
    // file holds it (a page with changes of this copy is not taken).
    if (from_file && (flags & kGetCold) && keeps(c, f) && !(p.flags & (kPageDirty | kPageNew)))
        c->kept->keep(f, block, page_memory(c, k) + (i << shift));
    p.pins++;
    ref->index = k;
    ref->data = page_memory(c, k) + (i << shift);
    return 0;
}

QX_EXPORT uint16_t BLKRELEASEBLOCK(BLOCKCACHE* c, uint16_t index, uint16_t flags) {
    if (!c || index >= c->page_count) return kBadParam;
    CACHEPAGE& p = c->pages[index];
    if (p.pins == 0 || !p.file) return kBadParam;
    uint16_t err = 0;
    if ((flags & kReleaseChanged) && c->kept) c->kept->forget_file(p.file);
    if ((flags & kReleaseChanged) && !(p.flags & kPageDirty)) {
        p.flags |= kPageDirty;
        c->dirty_count++;
        if (c->dirty_count > c->dirty_limit) {
            for (uint16_t k = c->tail; k != kCacheNone; k = c->pages[k].prev) {
                const CACHEPAGE& q = c->pages[k];
                if ((q.flags & kPageDirty) && q.pins == 0) {
                    err = write_dirty_run(c, k);
                    break;
                }
            }
        }
    }
    p.pins--;
    if ((p.flags & kPageNew) && !err && p.pins == 0 &&
        (p.present & full_mask(p.file->block_size)) == full_mask(p.file->block_size)) {
        if (write_run_limit(c) >= 2) {
            err = append_page_full(c, index);
        } else {
            err = write_page(c, index);
            if (!err) empty_page(c, index);
        }
    }
    return err;
}

QX_EXPORT uint16_t BLKFLUSHFILE(BLOCKCACHE* c, CACHEDFILE* f) {
    if (!c || !f) return kBadParam;
    return write_file_pages(c, f, true);
}

QX_EXPORT uint16_t BLKDROPFILE(BLOCKCACHE* c, CACHEDFILE* f) {
    if (!c || !f) return kBadParam;
    uint16_t first = write_file_pages(c, f, false);
    if (c->run_file == f) c->run_file = nullptr;
    if (c->kept) c->kept->forget_file(f);
    if (c->views) c->views->forget(f);
    uint16_t k = c->tail;
    while (k != kCacheNone) {
        uint16_t prev = c->pages[k].prev;
        CACHEPAGE& p = c->pages[k];
        if (p.file == f) {
            // A page whose write failed is given up: its changes are lost,
            // and the error has been reported above.
            if (p.flags & kPageDirty) c->dirty_count--;
            empty_page(c, k);
        }
        k = prev;
    }
    return first;
}

void qx::cache::each_dirty_page(BLOCKCACHE* c, CACHEDFILE* f, void (*fn)(void*, uint32_t), void* context) {
    if (!c || !f || !fn) return;
    for (uint16_t k = 0; k < c->page_count; ++k) {
        const CACHEPAGE& p = c->pages[k];
        if (p.file == f && (p.flags & kPageDirty)) fn(context, p.page);
    }
}

bool qx::cache::file_pinned(const BLOCKCACHE* c, const CACHEDFILE* f) {
    if (!c || !f) return false;
    for (uint16_t k = 0; k < c->page_count; ++k)
        if (c->pages[k].file == f && c->pages[k].pins) return true;
    return false;
}

uint16_t qx::cache::discard_file(BLOCKCACHE* c, CACHEDFILE* f) {
    if (!c || !f) return kBadParam;
    if (qx::cache::file_pinned(c, f)) return kBadParam;
    if (c->run_file == f) c->run_file = nullptr;
    if (c->append_file == f) c->append_count = 0;
    if (c->kept) c->kept->forget_file(f);
    if (c->views) c->views->forget(f);
    for (uint16_t k = 0; k < c->page_count; ++k) {
        CACHEPAGE& p = c->pages[k];
        if (p.file != f) continue;
        if (p.flags & kPageDirty) c->dirty_count--;
        empty_page(c, k);
    }
    return 0;
}

// Zeroed memory for the kept blocks straight from the system, in large pages
// where it gives them: the index is touched all over, and a fault per small
// page costs more than the blocks save. Taken as it is touched.
static void* large_zeroed(size_t bytes) {
    constexpr size_t kLarge = size_t(2) << 20;
    const size_t size = (bytes + kLarge - 1) / kLarge * kLarge;
    void* p = mmap(nullptr, size + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // The part before the first large page boundary and after the end go back.
    const uintptr_t base = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = (base + kLarge - 1) / kLarge * kLarge;
    if (start > base) munmap(p, start - base);
    if (base + size + kLarge > start + size) munmap(reinterpret_cast<void*>(start + size), base + size + kLarge - start - size);
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

static void large_free(void* p, size_t bytes) {
    constexpr size_t kLarge = size_t(2) << 20;
    if (p) munmap(p, (bytes + kLarge - 1) / kLarge * kLarge);
}

KeptBlocks::~KeptBlocks() {
    large_free(bytes, size_t(units) * kUnit);
    large_free(index, size_t(set_mask + 1) * kWays * sizeof(Entry));
}

uint16_t qx::cache::keep_blocks(BLOCKCACHE* c, uint32_t bytes) {
    if (!c) return kBadParam;
    delete c->kept;
    c->kept = nullptr;
    const uint32_t units = bytes / KeptBlocks::kUnit;
    if (units < 16) return 0;
    auto* k = new (std::nothrow) KeptBlocks;
    if (!k) return kNoMemory;
    uint32_t sets = 1;
    while (sets * KeptBlocks::kWays < 2 * units) sets <<= 1;  // room to spare: fewer sets run full
    k->bytes = static_cast<uint8_t*>(large_zeroed(size_t(units) * KeptBlocks::kUnit));
    k->index = static_cast<KeptBlocks::Entry*>(large_zeroed(size_t(sets) * KeptBlocks::kWays * sizeof(KeptBlocks::Entry)));
    k->set_mask = sets - 1;
    k->units = units;
    if (!k->bytes || !k->index) {
        delete k;
        return kNoMemory;
    }
    c->kept = k;
    return 0;
}

uint32_t qx::cache::kept_hits(const BLOCKCACHE* c) {
    return c && c->kept ? c->kept->hits : 0;
}

void qx::cache::view_files(BLOCKCACHE* c, bool on) {
    if (!c || on == (c->views != nullptr)) return;
    if (on) {
        c->views = new (std::nothrow) FileViews;
    } else {
        delete c->views;
        c->views = nullptr;
    }
}

uint32_t qx::cache::viewed_reads(const BLOCKCACHE* c) {
    return c && c->views ? c->views->reads : 0;
}

bool qx::cache::copy_viewed(BLOCKCACHE* c, CACHEDFILE* f, uint32_t block, uint8_t* out) {
    if (!c || !c->views || !f || !out || !valid_block_size(f->block_size)) return false;
    const unsigned shift = block_shift(f->block_size);
    if ((uint64_t(block) + 1) << shift > 0xFFFFFFFFull) return false;
    // A page of this copy's (maybe changed) is read from the page.
    if (lookup(c, f, block >> (10 - shift)) != kCacheNone) return false;
    const qxplat::DosView* v = c->views->of(f);
    const uint64_t at = uint64_t(block) << shift;
    if (!v || at + f->block_size > v->length) return false;
    std::memcpy(out, v->bytes + at, f->block_size);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (*v->broken) {
        // Cut short since the view was made: the handle's read says how.
        c->views->forget(f);
        return false;
    }
    c->gets++;
    c->views->reads++;
    return true;
}

void qx::cache::prefetch(BLOCKCACHE* c, const CACHEDFILE* f, uint32_t block) {
    if (!c || !c->views || !f || !valid_block_size(f->block_size)) return;
    const qxplat::DosView* v = c->views->of(f);
    const uint64_t at = uint64_t(block) << block_shift(f->block_size);
    if (v && at + f->block_size <= v->length) __builtin_prefetch(v->bytes + at);
}
