// Writing a whole index bottom-up from its sorted entries: the leaves in key
// order from block 1 on, each filled before the next is begun, then each
// level above from the boundary entries of the level below, until a level
// fits one block, the root. Every block is written once, whole, through the
// block cache; the tree follows the format of indexfile.cpp as insertion
// leaves it (kinds 3 and 4: repeat entries for equal keys, a block may begin
// with the repeats of the block before it, the sentinel closing every level;
// kind 5: one group per key and block, heads newest first, a group cut
// between heads begins again with its key in the next block).
#include <algorithm>
#include <vector>

#include "index_internal.h"

namespace qx::fe {

namespace {

const uint8_t kSentinel = 0xFF;

// One upper entry: the boundary of a child block and the block. The key is
// an entry's own (or the sentinel's), whose bytes outlive the load.
struct Bound {
    LoadEntry key{};   // the key as an entry holds it
    uint32_t seq = 0;  // kind 5: the sequence number of the child's first entry
    uint32_t child = 0;
};

// The blocks of one level, written one after another from a first block;
// each block's neighbours are the blocks before and after it.
struct LevelWriter {
    LevelWriter(IndexFile* file, uint16_t k, uint32_t from) : xf(file), kind(k), first(from) {}
    IndexFile* xf;
    uint16_t kind;
    uint32_t first;  // the level's first block
    uint32_t count = 0;
    uint8_t d[kIdxBlock];
    uint16_t used = 0;
    bool open = false;
    uint32_t block() const { return first + count; }
    void begin() {
        std::memset(d, 0, sizeof d);
        used = 0;
        open = true;
    }
    // Writes the block; last: no block follows it on this level.
    uint16_t finish(bool last) {
        Node n{d, kind};
        n.set_prev(count ? block() - 1 : 0);
        n.set_next(last ? 0 : block() + 1);
        n.set_used(used);
        Pin pin;
        if (uint16_t e = pin.get(idx_cache(xf), &xf->cf, block(), true)) return e;
        std::memcpy(pin.data, d, kIdxBlock);
        pin.dirty = true;
        ++count;
        open = false;
        return 0;
    }
    uint8_t* at() { return d + kIdxHead + used; }
    uint16_t room() const { return uint16_t(kIdxRoom - used); }
};

// Writes the levels above the boundaries of the leaves, each level from the
// block after the last one written; root, height and block count to *hdr.
// An upper entry holds its child's boundary: kinds 3 and 4 the child's last
// keyed key, kind 5 its first entry's key and sequence number.
uint16_t write_upper(IndexFile* xf, std::vector<Bound> below, uint32_t next_block, IdxHeader* hdr) {
    const uint16_t kind = hdr->kind;
    const uint16_t w = width_of(kind);
    uint16_t height = 0;
    uint32_t root = below.empty() ? hdr->first_leaf : below.front().child;
    while (below.size() > 1) {
        ++height;
        LevelWriter lw(xf, kind, next_block);
        std::vector<Bound> up;
        size_t first_in = 0, last_in = 0;
        auto close = [&](bool last) -> uint16_t {
            Bound edge = below[kind == 5 ? first_in : last_in];
            edge.child = lw.block();
            up.push_back(edge);
            return lw.finish(last);
        };
        for (size_t i = 0; i < below.size(); ++i) {
            const Bound& b = below[i];
            const uint16_t need = uint16_t(b.key.len + 1 + (kind == 5 ? head_size(b.child, b.seq) : w));
            if (lw.open && need > lw.room())
                if (uint16_t e = close(false)) return e;
            if (!lw.open) {
                lw.begin();
                first_in = i;
            }
            uint8_t* p = lw.at();
            load_key_copy(b.key, p);
            p[b.key.len] = 0;
            uint16_t n = uint16_t(b.key.len + 1);
            if (kind == 5) {
                n = uint16_t(n + put_head(p + n, b.child, b.seq, false));
            } else {
                put_num(p + n, b.child, w);
                n = uint16_t(n + w);
            }
            lw.used = uint16_t(lw.used + n);
            last_in = i;
        }
        if (uint16_t e = close(true)) return e;
        next_block += lw.count;
        root = lw.first;
        below.swap(up);
    }
    hdr->root = root;
    hdr->height = height;
    hdr->blocks = next_block;
    return 0;
}

}  // namespace

uint16_t idx_load(IndexFile* xf, const LoadEntry* entries, size_t count) {
    if (uint16_t e = idx_prepare(xf)) return e;
    IdxHeader hdr = xf->hdr;
    const uint16_t kind = hdr.kind;
    const uint16_t w = width_of(kind);
    if (hdr.blocks != 2 || hdr.height != 0 || hdr.root != 1 || hdr.free_head) return 41;
    if (count == 0) return 0;
    idx_forget(xf);
    LevelWriter leaves(xf, kind, 1);
    std::vector<Bound> bounds;
    // The boundary of the leaf being filled (kinds 3, 4: its last keyed key;
    // kind 5: its first group's key and head).
    bool edge_set = false;
    Bound edge;
    auto close_leaf = [&](bool last) -> uint16_t {
        if (edge_set) bounds.push_back(edge);
        edge_set = false;
        return leaves.finish(last);
    };
    auto keep_key = [&](const LoadEntry& k) { edge.key = k; };
    if (kind != 5) {
        for (size_t i = 0; i < count; ++i) {
            const LoadEntry& en = entries[i];
            const bool repeat = i > 0 && load_same_key(entries[i - 1], en);
            uint16_t need = uint16_t(1 + w + (repeat ? 0 : en.len));
            if (leaves.open && need > leaves.room())
                if (uint16_t e = close_leaf(false)) return e;
            if (!leaves.open) leaves.begin();
            uint8_t* p = leaves.at();
            if (!repeat) {
                load_key_copy(en, p);
                p += en.len;
                keep_key(en);
                edge.child = leaves.block();
                edge_set = true;
            }
            *p++ = 0;
            put_num(p, en.id, w);
            leaves.used = uint16_t(leaves.used + need);
        }
        // The sentinel ends the level: key 0xFF, number 0.
        const uint16_t need = uint16_t(2 + w);
        if (need > leaves.room())
            if (uint16_t e = close_leaf(false)) return e;
        if (!leaves.open) leaves.begin();
        uint8_t* p = leaves.at();
        p[0] = 0xFF;
        p[1] = 0;
        put_num(p + 2, 0, w);
        leaves.used = uint16_t(leaves.used + need);
        keep_key(LoadEntry{load_prefix(&kSentinel, 1), &kSentinel, 0, 1});
        edge.child = leaves.block();
        edge_set = true;
        if (uint16_t e = close_leaf(true)) return e;
    } else {
        // Groups of equal keys; sequence numbers fall from the group's size
        // less one to 0 along it.
        size_t i = 0;
        uint16_t last_head = 0;  // offset of the last head written in the leaf
        while (i < count) {
            size_t j = i + 1;
            while (j < count && load_same_key(entries[j], entries[i])) ++j;
            const LoadEntry& k = entries[i];
            bool in_group = false;  // the key string is in this leaf
            for (size_t m = i; m < j; ++m) {
                const uint32_t seq = uint32_t(j - 1 - m);
                const uint16_t hs = head_size(entries[m].id, seq);
                uint16_t need = uint16_t(hs + (in_group ? 0 : k.len + 1));
                if (leaves.open && need > leaves.room()) {
                    // The group goes on in the next leaf: the head before the
                    // cut is its last here.
                    if (in_group) leaves.d[last_head] = uint8_t(leaves.d[last_head] & ~0x40);
                    if (uint16_t e = close_leaf(false)) return e;
                    in_group = false;
                    need = uint16_t(hs + k.len + 1);
                }
                if (!leaves.open) leaves.begin();
                uint8_t* p = leaves.at();
                if (!in_group) {
                    load_key_copy(k, p);
                    p[k.len] = 0;
                    p += k.len + 1;
                    if (!edge_set) {
                        keep_key(k);
                        edge.seq = seq;
                        edge.child = leaves.block();
                        edge_set = true;
                    }
                    in_group = true;
                }
                last_head = uint16_t(p - leaves.d);
                put_head(p, entries[m].id, seq, m + 1 < j);
                leaves.used = uint16_t(leaves.used + need);
            }
            i = j;
        }
        if (uint16_t e = close_leaf(true)) return e;
    }
    hdr.first_leaf = 1;
    if (kind == 5) hdr.last_leaf = leaves.first + leaves.count - 1;
    if (uint16_t e = write_upper(xf, std::move(bounds), leaves.first + leaves.count, &hdr)) return e;
    hdr.free_head = 0;
    hdr.free_count = 0;
    xf->hdr = hdr;
    xf->flags |= 1;
    xf->counter++;
    xf->saved_counter = xf->counter;
    return idx_write_header(xf);
}

}  // namespace qx::fe
