// Index files: the shared file record, the block format and the walks over
// entries that lookup and update share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage_internal.h"

namespace qx::fe {

inline constexpr uint16_t kIdxBlock = 512;
inline constexpr uint16_t kIdxHead = 10;   // prev, next, count
inline constexpr uint16_t kIdxRoom = 502;  // entry bytes of a block
inline constexpr uint16_t kNoKey = 0xFFFF;
inline constexpr uint32_t kAnySeq = 0xFFFFFFFFu;
inline constexpr int kMaxDepth = 32;

struct IdxHeader {
    uint32_t free_head = 0;
    uint32_t free_count = 0;
    uint32_t root = 1;
    uint32_t first_leaf = 1;
    uint32_t blocks = 2;
    uint16_t height = 0;
    uint16_t kind = 3;
    uint16_t word24 = 2;
    uint32_t last_leaf = 0;
};

struct DescentMemo;

// One per open index file and driver context (INDEXFILE).
struct IndexFile {
    IndexFile* next = nullptr;
    FEDRIVERCTX ctx{};
    FILEOBJECT* owner = nullptr;
    CACHEDFILE cf{kClosed, kIdxBlock, -1};
    uint16_t flags = 0;  // 1 header changed, 2 unique
    uint32_t counter = 1;
    uint32_t saved_counter = 0;
    uint16_t cursors = 0;
    IdxHeader hdr;
    std::string name;
    uint32_t id = 0;
    bool writable = true;
    // The last descent, for the next one with the same key while the file
    // has not changed (a read by a key and the deletion of that key).
    std::unique_ptr<DescentMemo> memo;
    // Where the last insertion went when its key was the greatest of the
    // file (the end of the last leaf), for the next greater key.
    std::unique_ptr<struct AppendHint> append;
    ~IndexFile();
};

IndexFile* index_file_of(const INDEXCURSOR* cur);
BLOCKCACHE* idx_cache(IndexFile* xf);
// Reopens a released file and re-reads a stale header; 62 for a bad kind.
uint16_t idx_prepare(IndexFile* xf);
uint16_t idx_write_header(IndexFile* xf);
// Empties the file in place as a new file of that data file version: header
// and root leaf in the cache, for the next commit.
uint16_t idx_empty(IndexFile* xf, uint16_t version);
// The files of a data file's listed indexes: an open index's file as it is,
// a closed one's opened (its cursor goes to *opened, for the caller to
// close); a missing file is left for the next preparation to make.
uint16_t idx_files_of(FILEOBJECT* f, std::vector<IndexFile*>* files, std::vector<INDEXCURSOR*>* opened);
// Takes a block from the free list or appends one; the block comes back
// pinned and cleared (prev, next, count 0).
uint16_t idx_alloc(IndexFile* xf, Pin& pin, uint32_t* block);
// Returns a pinned block to the free list.
void idx_free(IndexFile* xf, Pin& pin, uint32_t block);
uint16_t idx_get(IndexFile* xf, Pin& pin, uint32_t block);

// More steps than a file of that many blocks can hold entries: a loop.
inline uint64_t step_limit(const IndexFile* xf) {
    return uint64_t(xf->hdr.blocks) * kIdxRoom + 1;
}

inline uint16_t width_of(uint16_t kind) {
    return kind == 4 ? 4 : 3;
}

// A block's entry area.
struct Node {
    uint8_t* d = nullptr;  // the block
    uint16_t kind = 3;
    uint32_t prev() const { return rd32(d); }
    uint32_t next() const { return rd32(d + 4); }
    void set_prev(uint32_t v) { wr32(d, v); }
    void set_next(uint32_t v) { wr32(d + 4, v); }
    // Entry bytes; 0xFFFF when the count field is invalid.
    uint16_t used() const {
        uint16_t c = rd16(d + 8);
        if (kind == 5) return c <= kIdxRoom ? c : 0xFFFF;
        if (c == 0xFFFF) return 0xFFFF;
        return uint16_t(c + 1) <= kIdxRoom ? uint16_t(c + 1) : 0xFFFF;
    }
    void set_used(uint16_t n) { wr16(d + 8, kind == 5 ? n : uint16_t(n - 1)); }
    uint16_t end() const { return uint16_t(kIdxHead + used()); }
};

// One entry as a walk sees it (offsets from the block's start).
struct Ent {
    uint16_t off = 0;           // entry start (kinds 3, 4) or head (kind 5)
    uint16_t end = 0;           // start of the following entry
    uint16_t key_off = kNoKey;  // the key string; kNoKey for leading repeat entries
    uint16_t key_len = 0;       // without the zero byte
    uint32_t num = 0;
    uint32_t seq = kAnySeq;
    bool keyed = false;  // kinds 3, 4: a keyed entry; kind 5: the group's first head in this block
    bool more = false;   // kind 5: another head of the key follows
};

// Walks the entries of a block in order.
struct Walk {
    const uint8_t* d;
    uint16_t kind;
    uint16_t pos = kIdxHead;
    uint16_t stop;
    uint16_t key_off = kNoKey;
    uint16_t key_len = 0;
    bool in_group = false;
    Walk(const Node& n) : d(n.d), kind(n.kind), stop(n.end()) {}
    // false at the end; err 60 for damaged bytes.
    bool next(Ent& e, uint16_t& err);
};

// The zero byte that ends a key string at p (stop when there is none
// before it); eight bytes at a time while they lie within the entries.
inline uint16_t key_end(const uint8_t* d, uint16_t p, uint16_t stop) {
    uint16_t z = p;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (z + 8 <= stop) {
        uint64_t w;
        std::memcpy(&w, d + z, 8);
        const uint64_t m = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
        if (m) return uint16_t(z + (__builtin_ctzll(m) >> 3));
        z = uint16_t(z + 8);
    }
#endif
    while (z < stop && d[z]) ++z;
    return z;
}

// Keys are short: a byte loop beats a call of memcmp.
inline int key_cmp(const uint8_t* a, uint16_t la, const uint8_t* b, uint16_t lb) {
    const uint16_t n = la < lb ? la : lb;
    for (uint16_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return int(a[i]) - int(b[i]);
    return int(la) - int(lb);
}

// Entry (key, seq) against the sought pair; negative: the entry comes first.
inline int pair_cmp(const uint8_t* ek, uint16_t el, uint32_t es, const uint8_t* sk, uint16_t sl, uint32_t ss,
                    uint16_t kind) {
    int c = key_cmp(ek, el, sk, sl);
    if (c || kind != 5) return c;
    if (es == ss) return 0;
    return es > ss ? -1 : 1;
}

// Bytes of a number in kind 5.
inline uint16_t num_bytes(uint32_t v) {
    return v == 0 ? 0 : v < 0x100 ? 1 : v < 0x10000 ? 2 : v < 0x1000000 ? 3 : 4;
}
inline void put_num(uint8_t* p, uint32_t v, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint32_t get_num(const uint8_t* p, uint16_t n) {
    uint32_t v = 0;
    for (uint16_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}
// Writes a kind-5 head with its numbers; returns the bytes written.
uint16_t put_head(uint8_t* p, uint32_t num, uint32_t seq, bool more);
inline uint16_t head_size(uint32_t num, uint32_t seq) {
    return uint16_t(1 + num_bytes(num) + (seq <= 7 ? 0 : num_bytes(seq)));
}

// The record number of a kind 3 or 4 entry: 3 or 4 bytes, low byte first.
inline uint32_t entry_num(const uint8_t* p, uint16_t w) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return w == 4 ? v | uint32_t(p[3]) << 24 : v;
}
inline bool Walk::next(Ent& e, uint16_t& err) {
    if (pos >= stop) return false;
    if (kind != 5) {
        const uint16_t w = width_of(kind);
        e.off = pos;
        if (d[pos] == 0) {
            e.keyed = false;
            e.key_off = key_off;
            e.key_len = key_len;
            if (pos + 1 + w > stop) {
                err = 60;
                return false;
            }
            e.num = entry_num(d + pos + 1, w);
            e.end = uint16_t(pos + 1 + w);
        } else {
            const uint16_t z = key_end(d, pos, stop);
            if (z + 1 + w > stop || z - pos >= KEYIMAGE_MAX) {
                err = 60;
                return false;
            }
            e.keyed = true;
            key_off = e.key_off = pos;
            key_len = e.key_len = uint16_t(z - pos);
            e.num = entry_num(d + z + 1, w);
            e.end = uint16_t(z + 1 + w);
        }
        e.seq = kAnySeq;
        e.more = false;
        pos = e.end;
        return true;
    }
    // Kind 5: a key string begins a group, heads follow.
    e.keyed = false;
    if (!in_group) {
        const uint16_t z = key_end(d, pos, stop);
        if (z >= stop || z == pos || z - pos >= KEYIMAGE_MAX) {
            err = 60;
            return false;
        }
        key_off = pos;
        key_len = uint16_t(z - pos);
        pos = uint16_t(z + 1);
        e.keyed = true;
    }
    if (pos >= stop) {
        err = 60;
        return false;
    }
    uint8_t h = d[pos];
    uint16_t n1 = h & 7;
    uint16_t n2 = (h & 0x80) ? ((h >> 3) & 7) : 0;
    if (n1 > 4 || n2 > 4 || pos + 1 + n1 + n2 > stop) {
        err = 60;
        return false;
    }
    e.off = pos;
    e.key_off = key_off;
    e.key_len = key_len;
    e.num = get_num(d + pos + 1, n1);
    e.seq = (h & 0x80) ? get_num(d + pos + 1 + n1, n2) : uint32_t((h >> 3) & 7);
    e.more = (h & 0x40) != 0;
    e.end = uint16_t(pos + 1 + n1 + n2);
    in_group = e.more;
    pos = e.end;
    return true;
}

// Position of an entry for a cursor.
struct Spot {
    uint32_t block = 0;
    uint16_t key_off = 0;
    uint16_t entry_off = 0;
    uint32_t num = 0;
    uint32_t seq = kAnySeq;
    uint8_t key[KEYIMAGE_MAX + 1] = {0};
    uint16_t key_len = 0;  // without the zero byte
};

// Lookup helpers (indexlookup.cpp).
struct Path {
    int depth = 0;  // entries used: interior levels 0 .. height-1
    uint32_t block[kMaxDepth];
    uint16_t off[kMaxDepth];  // entry chosen in that block
};

struct DescentMemo {
    bool valid = false;
    uint32_t counter = 0;
    uint32_t seq = 0;
    uint16_t len = 0;
    uint8_t key[KEYIMAGE_MAX + 1];
    Path path;
    Spot spot;
    uint32_t leaf = 0;
};
// The end of the last leaf, where the greatest key so far went, while the
// file has not changed since (its change counter): a greater key goes there
// too, without a descent.
struct AppendHint {
    uint32_t counter = 0;
    uint32_t leaf = 0;
    Path path;
    uint8_t key[KEYIMAGE_MAX + 1];
    uint16_t len = 0;
};
inline IndexFile::~IndexFile() = default;
// Forgets the last descent: blocks are about to change.
inline void idx_forget(IndexFile* xf) {
    if (xf->memo) xf->memo->valid = false;
}
// Descends to the leaf for (key, seq); the spot is the first entry not before
// the pair in that leaf (found false when the leaf holds none; kind 5 then
// looks no further when stay is set).
uint16_t idx_descend(IndexFile* xf, const uint8_t* key, uint16_t len, uint32_t seq, Path* path, Spot& spot,
                     bool& found, uint32_t& leaf, bool stay);
// Key of the leading repeat entries of a block (kinds 3, 4).
uint16_t idx_leading_key(IndexFile* xf, uint32_t block, uint8_t* out, uint16_t* len);
// Fills a spot from an entry of a pinned block.
void spot_from(Spot& s, uint32_t block, const Node& n, const Ent& e, const uint8_t* inherited_key,
               uint16_t inherited_len);
// The entry after / before a spot; 10 at the end.
uint16_t idx_step_next(IndexFile* xf, Spot& s, Path* path);
uint16_t idx_step_prev(IndexFile* xf, Spot& s);
// Is the spot the sentinel entry (kinds 3, 4)?
inline bool is_sentinel(const Spot& s) {
    return s.key_len == 1 && s.key[0] == 0xFF;
}
void cursor_take(INDEXCURSOR* cur, IndexFile* xf, const Spot& s);
// The last real entry; 10 for an empty tree.
uint16_t idx_last_entry(IndexFile* xf, Spot& s);
// Moves a path one entry to the right at a level (and up when a block ends).
uint16_t path_advance(IndexFile* xf, Path* path, int level);
// Finds (key, record id) or (key, seq); path filled when asked.
uint16_t idx_locate(IndexFile* xf, const uint8_t* key, uint16_t len, uint32_t rid, uint32_t seq, bool by_seq,
                    Path* path, Spot& s);

// An entry of an index written whole: its key (without the zero byte) and
// its record.
struct LoadEntry {
    uint64_t prefix;     // the key's first eight bytes, big-endian, zeros after its end
    const uint8_t* key;  // the whole key when it is longer than eight bytes
    uint32_t id;
    uint16_t len;
};
inline uint64_t load_prefix(const uint8_t* key, uint16_t len) {
    uint64_t p = 0;
    for (uint16_t i = 0; i < 8; ++i) p = p << 8 | (i < len ? key[i] : 0);
    return p;
}
// Index order: keys ascending as key_cmp orders them (a key never holds a
// zero byte, so the padded prefixes order as the keys do), newest (the
// greater id) first among equal keys.
inline bool load_before(const LoadEntry& a, const LoadEntry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (a.len > 8 || b.len > 8) {
        const int c = key_cmp(a.key + 8, uint16_t(a.len > 8 ? a.len - 8 : 0), b.key + 8,
                              uint16_t(b.len > 8 ? b.len - 8 : 0));
        if (c) return c < 0;
    }
    return a.id > b.id;
}
inline bool load_same_key(const LoadEntry& a, const LoadEntry& b) {
    return a.prefix == b.prefix && a.len == b.len && (a.len <= 8 || std::memcmp(a.key + 8, b.key + 8, a.len - 8) == 0);
}
// Copies an entry's key; a short one comes from its prefix.
inline void load_key_copy(const LoadEntry& e, uint8_t* out) {
    if (e.len > 8) {
        std::memcpy(out, e.key, e.len);
        return;
    }
    for (uint16_t i = 0; i < e.len; ++i) out[i] = uint8_t(e.prefix >> (56 - 8 * i));
}
// Writes the tree of an empty index file (a root leaf without records) from
// its entries in the index's order: keys ascending, newest first among equal
// keys (kind 5 numbers them from the group's size less one down to 0). Every
// block is written once, through the cache; the header is changed in the
// cache. 41 when the file is not empty.
uint16_t idx_load(IndexFile* xf, const LoadEntry* entries, size_t count);

}  // namespace qx::fe
