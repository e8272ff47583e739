// Sparse key maps: a 16-way trie over the key's hexadecimal digits, most
// significant first.
#include <cstring>
#include <optional>

#include "qx/export.h"
#include "qx/util_sparsemap.h"

namespace {

// width holds the digit count in bits 1-4 and, in bit 0, whether SPMAPCREATE allocated the map.
unsigned digits_of(const SPARSEMAP* m) { return (m->width >> 1) & 0xF; }

// Level 0 takes the most significant digit: with 4 digits, level 0 shifts by 12 and level 3 by 0.
unsigned shift_of(const SPARSEMAP* m, unsigned level) { return 4 * (digits_of(m) - 1 - level); }

// Key 0x1A2B in a 4-digit map gives digits 1, A, 2, B on levels 0 to 3. Bits above the map's width
// are never looked at, so keys differing only there share a slot.
unsigned digit(const SPARSEMAP* m, uint32_t key, unsigned level) { return (key >> shift_of(m, level)) & 0xF; }

bool last_level(const SPARSEMAP* m, unsigned level) { return level + 1 == digits_of(m); }

uint32_t key_mask(const SPARSEMAP* m) {
    unsigned d = digits_of(m);
    // Eight digits fill 32 bits, where a shift by 32 would be undefined.
    return d >= 8 ? 0xFFFFFFFFu : (1u << (4 * d)) - 1;
}

void init(SPARSEMAP* m, uint16_t digits, SUBHEAP heap, bool allocated) {
    m->heap = heap;
    // Clearing root leaves every present bit zero, an empty map.
    m->width = static_cast<uint16_t>((digits << 1) | (allocated ? 1 : 0));
    std::memset(&m->root, 0, sizeof m->root);
}

// Walks one level per digit. Inner slots hold child nodes, made on demand and zeroed, and
// last-level slots hold values, with the present bit telling which slots are live. A new key needs
// SPMAP_CREATE and an existing one SPMAP_REPLACE.
uint16_t set(SPARSEMAP* m, SPMAPNODE* node, unsigned level, uint32_t key, uint32_t value, uint16_t flags) {
    const unsigned d = digit(m, key, level);
    const uint16_t bit = static_cast<uint16_t>(1u << d);
    if (last_level(m, level)) {
        if (node->present & bit) {
            if (!(flags & SPMAP_REPLACE)) return SPMAP_PRESENT;
        } else if (!(flags & SPMAP_CREATE)) {
            return SPMAP_ABSENT;
        }
        node->slot[d].value = value;
        node->present |= bit;
        return SPMAP_OK;
    }
    bool created = false;
    if (!(node->present & bit)) {
        if (!(flags & SPMAP_CREATE)) return SPMAP_ABSENT;
        void* p;
        if (SUBHEAPALLOC(m->heap, sizeof(SPMAPNODE), &p)) return SPMAP_NOMEMORY;
        std::memset(p, 0, sizeof(SPMAPNODE));
        node->slot[d].child = static_cast<SPMAPNODE*>(p);
        node->present |= bit;
        created = true;
    }
    uint16_t r = set(m, node->slot[d].child, level + 1, key, value, flags);
    // A child made by this call is freed again when a deeper level fails, each level undoing its
    // own, so a failed set leaves no empty branch.
    if (r && created) {
        SUBHEAPFREE(node->slot[d].child);
        node->slot[d].child = nullptr;
        node->present &= static_cast<uint16_t>(~bit);
    }
    return r;
}

// A missing key gives SPMAP_ABSENT and leaves *value untouched. Removing clears only the present
// bit; on the way back each child left with no present bit is freed, so removal prunes empty
// branches.
uint16_t lookup(SPARSEMAP* m, SPMAPNODE* node, unsigned level, uint32_t key, uint32_t* value, bool remove) {
    const unsigned d = digit(m, key, level);
    const uint16_t bit = static_cast<uint16_t>(1u << d);
    if (!(node->present & bit)) return SPMAP_ABSENT;
    if (last_level(m, level)) {
        if (value) *value = node->slot[d].value;
        if (remove) node->present &= static_cast<uint16_t>(~bit);
        return SPMAP_OK;
    }
    SPMAPNODE* child = node->slot[d].child;
    uint16_t r = lookup(m, child, level + 1, key, value, remove);
    if (r == SPMAP_OK && remove && child->present == 0) {
        SUBHEAPFREE(child);
        node->slot[d].child = nullptr;
        node->present &= static_cast<uint16_t>(~bit);
    }
    return r;
}

// The smallest (or greatest) key below a node; nullopt when it holds none.
std::optional<uint32_t> end_key(SPARSEMAP* m, SPMAPNODE* node, unsigned level, bool greatest) {
    // Returns only the digits from this level down; the caller ORs in the higher ones.
    for (int i = 0; i < 16; ++i) {
        const unsigned j = greatest ? 15 - i : i;
        if (!(node->present & (1u << j))) continue;
        const uint32_t here = j << shift_of(m, level);
        if (last_level(m, level)) return here;
        if (auto r = end_key(m, node->slot[j].child, level + 1, greatest)) return here | *r;
    }
    return std::nullopt;
}

// The key after (or before) the given one under a node.
std::optional<uint32_t> step(SPARSEMAP* m, SPMAPNODE* node, unsigned level, uint32_t key, bool down) {
    // First tries to stay within the key's own digit by recursing; at the last level that digit is
    // skipped, so the result is strictly after or before the key, which need not be present.
    // Otherwise it takes the nearest present sibling and its smallest key going up, greatest going
    // down. With keys 0x12, 0x15 and 0x30, stepping up from 0x15 finds nothing above 5 under digit
    // 1, then reaches digit 3 and returns 0x30.
    const int d = static_cast<int>(digit(m, key, level));
    const unsigned shift = shift_of(m, level);
    if (!last_level(m, level) && (node->present & (1u << d))) {
        if (auto r = step(m, node->slot[d].child, level + 1, key, down)) return (uint32_t(d) << shift) | *r;
    }
    for (int j = down ? d - 1 : d + 1; j >= 0 && j < 16; j += down ? -1 : 1) {
        if (!(node->present & (1u << j))) continue;
        const uint32_t here = uint32_t(j) << shift;
        if (last_level(m, level)) return here;
        if (auto r = end_key(m, node->slot[j].child, level + 1, down)) return here | *r;
    }
    return std::nullopt;
}

// Last-level nodes hold values, not pointers, so only inner nodes are freed; the node passed in
// stays, as the root is part of the map.
void free_below(SPARSEMAP* m, SPMAPNODE* node, unsigned level) {
    if (last_level(m, level)) return;
    for (unsigned j = 0; j < 16; ++j) {
        if (!(node->present & (1u << j))) continue;
        free_below(m, node->slot[j].child, level + 1);
        SUBHEAPFREE(node->slot[j].child);
        node->slot[j].child = nullptr;
    }
    node->present = 0;
}

// Rejects null maps and digit counts outside 1 to 8.
bool valid(const SPARSEMAP* m) { return m && digits_of(m) >= 1 && digits_of(m) <= 8; }

}  // namespace

// The map record and all its nodes come from the given heap.
QX_EXPORT uint16_t SPMAPCREATE(SPARSEMAP** out, uint16_t digits, SUBHEAP heap) {
    if (!out) return SPMAP_BADWIDTH;
    *out = nullptr;
    if (digits < 1 || digits > 8) return SPMAP_BADWIDTH;
    void* p;
    if (SUBHEAPALLOC(heap, sizeof(SPARSEMAP), &p)) return SPMAP_NOMEMORY;
    auto* m = static_cast<SPARSEMAP*>(p);
    init(m, digits, heap, true);
    *out = m;
    return SPMAP_OK;
}

// For a map in caller storage; bit 0 of width stays clear, so SPMAPDESTROY frees its nodes but not
// the map.
QX_EXPORT uint16_t SPMAPINIT(SPARSEMAP* map, uint16_t digits, SUBHEAP heap) {
    if (!map || digits < 1 || digits > 8) return SPMAP_BADWIDTH;
    init(map, digits, heap, false);
    return SPMAP_OK;
}

QX_EXPORT uint16_t SPMAPSET(SPARSEMAP* map, uint32_t key, uint32_t value, uint16_t flags) {
    if (!valid(map)) return SPMAP_BADWIDTH;
    return set(map, &map->root, 0, key, value, flags);
}

QX_EXPORT uint16_t SPMAPLOOKUP(SPARSEMAP* map, uint32_t key, uint32_t* value, uint16_t flags) {
    if (!valid(map)) return SPMAP_BADWIDTH;
    // Only the SPMAP_REMOVE bit of flags is used.
    return lookup(map, &map->root, 0, key, value, flags & SPMAP_REMOVE);
}

// Runs off either end with 5; it does not wrap round.
QX_EXPORT uint16_t SPMAPNEXTKEY(SPARSEMAP* map, uint32_t key, int16_t direction, uint32_t* out) {
    if (!valid(map)) return SPMAP_BADWIDTH;
    // Masking keeps bits above the width out of the walk; any negative direction steps down, zero
    // or positive steps up.
    auto r = step(map, &map->root, 0, key & key_mask(map), direction < 0);
    if (!r) return SPMAP_ABSENT;
    if (out) *out = *r;
    return SPMAP_OK;
}

QX_EXPORT uint16_t SPMAPDESTROY(SPARSEMAP* map) {
    if (!valid(map)) return SPMAP_BADWIDTH;
    free_below(map, &map->root, 0);
    // The map record itself is freed only when SPMAPCREATE allocated it.
    if (map->width & 1) return SUBHEAPFREE(map);
    return SPMAP_OK;
}
