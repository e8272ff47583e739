// Sub-allocating heaps.
//
// The bookkeeping is that of the system's heaps: a block is counted in bytes
// with a 4-byte header, sizes are multiples of 4, a chunk of chunk size C has
// C + 4 bytes of blocks, blocks are found by 16-bit offsets inside the chunk
// (the first block at offset 16). Every number a caller can see (free bytes,
// when a block is split, when a chunk is released) follows from that.
//
// Underneath, each nominal byte of a chunk is backed by two real bytes: the
// block at nominal offset o lives at data + 2 * (o - 16), its two header words
// at the start, the caller's bytes 8 bytes further on. That keeps every
// block 8-byte aligned and gives a block of nominal size n room for
// 2n - 8 >= 2 * (n - 4) bytes, more than the caller asked for.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "qx/export.h"
#include "qx/util_heap.h"

namespace {

constexpr uint32_t kFirstBlock = 16;     // nominal offset of a chunk's first block
constexpr uint16_t kLargeMark = 0xFFFC;  // first header word of a large block
constexpr uint16_t kUsed = 0x0001;
constexpr uint16_t kZero = 0x0002;
constexpr uint32_t kMaxChunk = 8190;
constexpr uint32_t kDefaultChunk = 4096;
constexpr size_t kMaxHeaps = 0x4000;  // handles 0xC000-0xFFFF
constexpr uint32_t kMaxRequest = 0x7FFF0000u;

struct Chunk {
    Chunk* next;
    Chunk* prev;
    uint16_t heap_index;
    uint16_t free_bytes;  // whole free blocks, headers included
    uint16_t blocks;      // nominal bytes of blocks (chunk size + 4)
    uint16_t free_head;  // nominal offset of the first free block, 0 = none
    uint32_t zeroed;     // real bytes of the blocks made zero so far
};
static_assert(sizeof(Chunk) % 16 == 0);

struct Large {
    Large* next;
    Large* prev;
    uint16_t heap_index;
    uint16_t reserved[3];
    uint32_t size;  // the caller's bytes
    uint32_t pad;
    uint64_t pad2;
    uint16_t word1;  // kLargeMark, 8 bytes before the caller's bytes
    uint16_t word2;
    uint32_t pad3;
};
static_assert(sizeof(Large) % 16 == 0);

struct Desc {
    uint16_t word = 0;  // bit 0 in use, bit 1 zero-fill, bits 2-15 chunk size
    Chunk* chunks = nullptr;
    Large* larges = nullptr;

    bool in_use() const { return word & 1; }
    bool zero_fill() const { return word & 2; }
    uint32_t chunk_size() const { return word >> 2; }
};

// The heap table: one per process, so a handle names the same heap for every
// caller. It is never destroyed: blocks may be freed while the process ends.
std::vector<Desc>& table() {
    static auto* t = new std::vector<Desc>;
    return *t;
}

unsigned char* chunk_data(Chunk* c) {
    return reinterpret_cast<unsigned char*>(c + 1);
}

// Real address of the block at nominal offset off.
unsigned char* block_at(Chunk* c, uint32_t off) {
    return chunk_data(c) + 2 * (off - kFirstBlock);
}

uint16_t get_word(const unsigned char* p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}
void put_word(unsigned char* p, uint16_t w) {
    std::memcpy(p, &w, 2);
}

// A chunk's bytes start as zero; they are made so when first written or
// given out, not when the chunk is made (most chunks are never filled).
void touch(Chunk* c, size_t real_end) {
    const size_t limit = 2 * size_t(c->blocks);
    if (real_end > limit) real_end = limit;
    if (real_end <= c->zeroed) return;
    std::memset(chunk_data(c) + c->zeroed, 0, real_end - c->zeroed);
    c->zeroed = static_cast<uint32_t>(real_end);
}

// Touches the block at nominal offset off of nominal size n.
void touch_block(Chunk* c, uint32_t off, uint32_t n) {
    touch(c, 2 * size_t(off - kFirstBlock) + 2 * size_t(n));
}

// Header words of the block at nominal offset off.
uint16_t w1(Chunk* c, uint32_t off) {
    return get_word(block_at(c, off));
}
uint16_t w2(Chunk* c, uint32_t off) {
    return get_word(block_at(c, off) + 2);
}
void set_w1(Chunk* c, uint32_t off, uint16_t w) {
    touch(c, 2 * size_t(off - kFirstBlock) + 8);
    put_word(block_at(c, off), w);
}
void set_w2(Chunk* c, uint32_t off, uint16_t w) {
    touch(c, 2 * size_t(off - kFirstBlock) + 8);
    put_word(block_at(c, off) + 2, w);
}

uint32_t bsize(Chunk* c, uint32_t off) {
    return w1(c, off) >> 2;
}

uint16_t free_word(uint32_t size, bool zf) {
    return static_cast<uint16_t>((size << 2) | (zf ? kZero : 0));
}

bool valid_index(size_t index) {
    return index < table().size() && table()[index].in_use();
}

Desc* desc_of(SUBHEAP h) {
    size_t index = static_cast<uint16_t>(h ^ 0xC000u);
    return valid_index(index) ? &table()[index] : nullptr;
}

// Removes the free block at off from its chunk's free list; false when absent.
bool unlink_free(Chunk* c, uint32_t off) {
    uint32_t prev = 0;
    for (uint32_t f = c->free_head; f; prev = f, f = w2(c, f)) {
        if (f == off) {
            if (prev)
                set_w2(c, prev, w2(c, f));
            else
                c->free_head = w2(c, f);
            return true;
        }
    }
    return false;
}

void push_free(Chunk* c, uint32_t off) {
    set_w2(c, off, c->free_head);
    c->free_head = static_cast<uint16_t>(off);
}

void release_chunk(Desc& d, Chunk* c) {
    if (c->prev)
        c->prev->next = c->next;
    else
        d.chunks = c->next;
    if (c->next) c->next->prev = c->prev;
    c->~Chunk();
    std::free(c);
}

void unlink_large(Desc& d, Large* l) {
    if (l->prev)
        l->prev->next = l->next;
    else
        d.larges = l->next;
    if (l->next) l->next->prev = l->prev;
}

void link_large(Desc& d, Large* l) {
    l->prev = nullptr;
    l->next = d.larges;
    if (d.larges) d.larges->prev = l;
    d.larges = l;
}

void* large_user(Large* l) {
    return l + 1;
}
Large* large_of(void* p) {
    return static_cast<Large*>(p) - 1;
}

uint16_t alloc_large(Desc& d, uint16_t index, uint32_t s, void** out) {
    void* mem = d.zero_fill() ? std::calloc(1, sizeof(Large) + s) : std::malloc(sizeof(Large) + s);
    if (!mem) return SUBHEAP_NOMEMORY;
    Large* l = new (mem) Large{};
    l->heap_index = index;
    l->size = s;
    l->word1 = kLargeMark;
    link_large(d, l);
    *out = large_user(l);
    return SUBHEAP_OK;
}

Chunk* new_chunk(Desc& d, uint16_t index) {
    uint32_t cs = d.chunk_size();
    size_t real = sizeof(Chunk) + 2 * (cs + 4) + 8;
    void* mem = std::malloc(real);
    if (!mem) return nullptr;
    Chunk* c = new (mem) Chunk{};
    c->blocks = static_cast<uint16_t>(cs + 4);
    // The end marker's header lies past the blocks.
    std::memset(block_at(c, kFirstBlock + cs + 4), 0, 8);
    c->heap_index = index;
    c->free_bytes = static_cast<uint16_t>(cs + 4);
    c->free_head = kFirstBlock;
    set_w1(c, kFirstBlock, free_word(cs + 4, d.zero_fill()));
    set_w2(c, kFirstBlock, 0);
    // The end marker: a block header of size 0 (made zero above).
    c->next = d.chunks;
    if (d.chunks) d.chunks->prev = c;
    d.chunks = c;
    return c;
}

uint16_t alloc_block(uint16_t index, uint32_t size, void** out) {
    *out = nullptr;
    Desc& d = table()[index];
    if (size > kMaxRequest) return SUBHEAP_NOMEMORY;
    uint32_t s = (size + 3) & ~3u;
    uint32_t cs = d.chunk_size();
    if (static_cast<int64_t>(s) >= static_cast<int64_t>(cs) - 4) return alloc_large(d, index, s, out);

    uint32_t n = s + 4;
    Chunk* found = nullptr;
    uint32_t off = 0;
    for (Chunk* c = d.chunks; c && !found; c = c->next) {
        uint32_t unvisited = c->free_bytes;
        for (uint32_t f = c->free_head; f && unvisited >= n; f = w2(c, f)) {
            uint32_t fs = bsize(c, f);
            if (fs >= n) {
                found = c;
                off = f;
                break;
            }
            unvisited -= fs;
        }
    }
    if (found) {
        unlink_free(found, off);
    } else {
        found = new_chunk(d, index);
        if (!found) return SUBHEAP_NOMEMORY;
        off = kFirstBlock;
        found->free_head = 0;
    }
    uint32_t bs = bsize(found, off);
    if (bs >= s + 10) {
        uint32_t rest = off + n;
        set_w1(found, rest, free_word(bs - n, d.zero_fill()));
        push_free(found, rest);
        bs = n;
    }
    found->free_bytes = static_cast<uint16_t>(found->free_bytes - bs);
    set_w1(found, off, static_cast<uint16_t>(free_word(bs, d.zero_fill()) | kUsed));
    set_w2(found, off, static_cast<uint16_t>(off));
    touch_block(found, off, bs);
    unsigned char* user = block_at(found, off) + 8;
    if (d.zero_fill()) std::memset(user, 0, bs - 4);
    *out = user;
    return SUBHEAP_OK;
}

// Chunk and nominal offset of a small block from the caller's pointer.
Chunk* chunk_of(void* p, uint32_t* off) {
    unsigned char* hdr = static_cast<unsigned char*>(p) - 8;
    uint32_t o = get_word(hdr + 2);
    *off = o;
    unsigned char* data = hdr - 2 * (o - kFirstBlock);
    return reinterpret_cast<Chunk*>(data) - 1;
}

uint16_t header_word(void* p) {
    return get_word(static_cast<unsigned char*>(p) - 8);
}

uint16_t free_small(void* p) {
    uint32_t o;
    Chunk* c = chunk_of(p, &o);
    Desc& d = table()[c->heap_index];
    const bool zf = d.zero_fill();
    const uint32_t size = bsize(c, o);
    uint32_t cur = size;  // this block with what merged into it
    set_w1(c, o, free_word(size, zf));

    uint32_t host = 0;  // a preceding free block that absorbed this one
    bool next_merged = false;
    if (o != kFirstBlock) {
        uint32_t prev = 0;
        for (uint32_t f = c->free_head; f;) {
            uint32_t fs = bsize(c, f);
            uint32_t fn = w2(c, f);
            if (f + fs == o) {
                set_w1(c, f, free_word(fs + cur, zf));
                host = f;
                break;
            }
            if (f == o + cur) {
                if (prev)
                    set_w2(c, prev, fn);
                else
                    c->free_head = static_cast<uint16_t>(fn);
                cur += fs;
                set_w1(c, o, free_word(cur, zf));
                next_merged = true;
                f = fn;
                continue;
            }
            prev = f;
            f = fn;
        }
    }
    if (!next_merged) {
        uint32_t nx = o + size;
        uint16_t nw = w1(c, nx);
        if (nw != 0 && !(nw & kUsed)) {
            unlink_free(c, nx);
            uint32_t target = host ? host : o;
            set_w1(c, target, free_word(bsize(c, target) + bsize(c, nx), zf));
        }
    }
    if (!host) push_free(c, o);
    c->free_bytes = static_cast<uint16_t>(c->free_bytes + size);
    if (c->free_bytes >= d.chunk_size() + 4) release_chunk(d, c);
    return SUBHEAP_OK;
}

uint16_t realloc_large(uint32_t s, void** pp) {
    Large* l = large_of(*pp);
    Desc& d = table()[l->heap_index];
    unlink_large(d, l);
    void* mem = std::malloc(sizeof(Large) + s);
    if (!mem) {
        link_large(d, l);
        return SUBHEAP_NOMEMORY;
    }
    Large* n = new (mem) Large{*l};
    uint32_t keep = l->size < s ? l->size : s;
    std::memcpy(large_user(n), large_user(l), keep);
    if (d.zero_fill() && s > keep)
        std::memset(static_cast<unsigned char*>(large_user(n)) + keep, 0, s - keep);
    n->size = s;
    std::free(l);
    link_large(d, n);
    *pp = large_user(n);
    return SUBHEAP_OK;
}

uint16_t realloc_small(uint32_t size, void** pp) {
    uint32_t o;
    Chunk* c = chunk_of(*pp, &o);
    const uint16_t index = c->heap_index;
    Desc& d = table()[index];
    const bool zf = d.zero_fill();
    const uint32_t s = (size + 3) & ~3u;
    const uint32_t old = bsize(c, o);

    uint32_t nx = o + old;
    uint16_t nw = w1(c, nx);
    if (nw != 0 && !(nw & kUsed) && old + bsize(c, nx) >= s + 4) {
        unlink_free(c, nx);
        uint32_t merged = old + bsize(c, nx);
        uint32_t now = merged;
        if (merged >= s + 10) {
            uint32_t tail = o + s + 4;
            set_w1(c, tail, free_word(merged - (s + 4), zf));
            push_free(c, tail);
            now = s + 4;
        }
        c->free_bytes = static_cast<uint16_t>(c->free_bytes + old - now);
        set_w1(c, o, static_cast<uint16_t>(free_word(now, zf) | kUsed));
        touch_block(c, o, now);
        if (zf && s > old - 4) std::memset(static_cast<unsigned char*>(*pp) + (old - 4), 0, s - (old - 4));
        return SUBHEAP_OK;
    }
    // The next block is in use: a block that already holds the size stays
    // where it is and gives back a tail large enough to be a block. A heap
    // that zero-fills moves instead, so bytes past a shrunk size never show
    // again when the block grows.
    if (!zf && old >= s + 4) {
        if (old >= s + 10) {
            const uint32_t tail = o + s + 4;
            set_w1(c, tail, free_word(old - (s + 4), zf));
            push_free(c, tail);
            c->free_bytes = static_cast<uint16_t>(c->free_bytes + old - (s + 4));
            set_w1(c, o, static_cast<uint16_t>(free_word(s + 4, zf) | kUsed));
        }
        return SUBHEAP_OK;
    }
    void* moved;
    uint16_t r = alloc_block(index, size, &moved);
    if (r) return r;
    uint32_t keep = old - 4 < s ? old - 4 : s;
    std::memcpy(moved, *pp, keep);
    free_small(*pp);
    *pp = moved;
    return SUBHEAP_OK;
}

}  // namespace

QX_EXPORT uint16_t SUBHEAPCREATE(SUBHEAP* out, uint16_t chunk_size, uint16_t flags) {
    if (out) *out = 0;
    auto& t = table();
    size_t index = t.size();
    for (size_t i = t.size(); i-- > 0;) {
        if (!t[i].in_use()) {
            index = i;
            break;
        }
    }
    if (index == t.size()) {
        if (t.size() + 6 > kMaxHeaps) return SUBHEAP_NOMEMORY;
        try {
            t.resize(t.size() + 6);
        } catch (const std::bad_alloc&) {
            return SUBHEAP_NOMEMORY;
        }
        index = t.size() - 1;
    }
    uint32_t cs = chunk_size == 0 ? kDefaultChunk : chunk_size;
    if (cs > kMaxChunk) cs = kMaxChunk;
    Desc& d = t[index];
    d.chunks = nullptr;
    d.larges = nullptr;
    d.word = static_cast<uint16_t>((cs << 2) | ((flags & SUBHEAP_ZEROFILL) ? 2 : 0) | 1);
    if (out) *out = static_cast<SUBHEAP>(index ^ 0xC000u);
    return SUBHEAP_OK;
}

QX_EXPORT uint16_t SUBHEAPFREEBYTES(SUBHEAP heap, uint32_t* out) {
    if (out) *out = 0;
    if (!(heap & 0x4000)) return SUBHEAP_OK;
    Desc* d = desc_of(heap);
    if (!d) return SUBHEAP_BADHANDLE;
    uint32_t total = 0;
    for (Chunk* c = d->chunks; c; c = c->next)
        for (uint32_t f = c->free_head; f; f = w2(c, f)) total += bsize(c, f) - 4;
    if (out) *out = total;
    return SUBHEAP_OK;
}

QX_EXPORT uint16_t SUBHEAPALLOC(SUBHEAP heap, uint32_t size, void** out) {
    if (!out) return SUBHEAP_BADHANDLE;
    *out = nullptr;
    if (!desc_of(heap)) return SUBHEAP_BADHANDLE;
    return alloc_block(static_cast<uint16_t>(heap ^ 0xC000u), size, out);
}

QX_EXPORT uint16_t SUBHEAPREALLOC(uint32_t size, void** block) {
    if (!block || !*block) return SUBHEAP_BADHANDLE;
    if (size > kMaxRequest) return SUBHEAP_NOMEMORY;
    uint16_t w = header_word(*block);
    if (w >= kLargeMark) return realloc_large((size + 3) & ~3u, block);
    if (!(w & kUsed)) return SUBHEAP_BADHANDLE;
    return realloc_small(size, block);
}

QX_EXPORT uint32_t SUBHEAPROOM(void* block) {
    if (!block) return 0;
    const uint16_t w = header_word(block);
    if (w >= kLargeMark) return large_of(block)->size;
    if (!(w & kUsed)) return 0;
    uint32_t o;
    Chunk* c = chunk_of(block, &o);
    return bsize(c, o) - 4;
}

QX_EXPORT uint16_t SUBHEAPFREE(void* block) {
    if (!block) return SUBHEAP_OK;
    uint16_t w = header_word(block);
    if (w >= kLargeMark) {
        Large* l = large_of(block);
        unlink_large(table()[l->heap_index], l);
        std::free(l);
        return SUBHEAP_OK;
    }
    // A block that is not in use (freed twice) is left alone.
    if (!(w & kUsed)) return SUBHEAP_BADHANDLE;
    return free_small(block);
}

QX_EXPORT uint16_t SUBHEAPDESTROY(SUBHEAP heap) {
    Desc* d = desc_of(heap);
    if (!d) return SUBHEAP_BADHANDLE;
    while (d->chunks) release_chunk(*d, d->chunks);
    while (d->larges) {
        Large* l = d->larges;
        unlink_large(*d, l);
        std::free(l);
    }
    d->word &= static_cast<uint16_t>(~1u);
    return SUBHEAP_OK;
}
