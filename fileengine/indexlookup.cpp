// Index lookup: descent, find, range, position and cursor movement.
#include <new>

#include "index_internal.h"

namespace qx::fe {

// Fills a spot from an entry of block b. An entry with its own key copies the key from the block's
// bytes. A repeat entry has no key, so it takes inherited_key, and its key offset is set to the
// start of the block's entries. The key is zero-terminated, so s.key needs room for key_len + 1
// bytes.
void spot_from(Spot& s, uint32_t block, const Node& n, const Ent& e, const uint8_t* inherited_key,
               uint16_t inherited_len) {
    s.block = block;
    s.entry_off = e.off;
    s.num = e.num;
    s.seq = e.seq;
    if (e.key_off != kNoKey) {
        s.key_off = e.key_off;
        s.key_len = e.key_len;
        std::memcpy(s.key, n.d + e.key_off, e.key_len);
    } else {
        s.key_off = kIdxHead;
        s.key_len = inherited_len;
        // idx_step_next and idx_step_prev can pass the spot's own key as the inherited key.
        // memmove allows that overlap, and the copy is skipped when both pointers are the same.
        if (inherited_key != s.key) std::memmove(s.key, inherited_key, inherited_len);
    }
    s.key[s.key_len] = 0;
}

// Finds the key that repeat entries at the start of a block carry over from before. It follows
// prev links back from the block and takes the last keyed key of the nearest earlier block that
// has one; the block itself is skipped. It gives up with 61 at the chain's start, on a revisited
// block, or after more steps than the header's block count.
uint16_t idx_leading_key(IndexFile* xf, uint32_t block, uint8_t* out, uint16_t* len) {
    uint32_t b = block;
    LoopCheck loop;
    for (uint32_t guard = 0; guard <= xf->hdr.blocks; ++guard) {
        if (loop.again(b)) return 61;
        Pin pin;
        if (uint16_t e = idx_get(xf, pin, b)) return e;
        Node n{pin.data, xf->hdr.kind};
        // A used count of 0xFFFF is rejected with 60 here and in every other reader below.
        if (n.used() == 0xFFFF) return 60;
        if (b != block) {
            Walk w(n);
            Ent e;
            uint16_t err = 0;
            bool any = false;
            // Each keyed entry overwrites out and *len, so the last keyed key of the block is the
            // one that stays; out must hold KEYIMAGE_MAX + 1 bytes, as idx_step_prev gives.
            while (w.next(e, err))
                if (e.keyed) {
                    any = true;
                    *len = e.key_len;
                    std::memcpy(out, n.d + e.key_off, e.key_len);
                }
            if (err) return err;
            if (any) {
                out[*len] = 0;
                return 0;
            }
        }
        // The block had no keyed entry, only repeats, so the key lies further back.
        b = n.prev();
        if (b == 0) return 61;
    }
    return 61;
}

namespace {

// The entries of interior blocks, kept in memory so a descent can search a
// block by halves (kinds 3, 4: keyed entries only). A table holds a copy of
// the block it was made from and serves only a block with the same bytes, so
// changes need no notice.
struct KeyTable {
    // The number of rows filled: every entry for kind 5, only keyed entries for kinds 3 and 4.
    uint16_t count;
    // The copy of the block the rows were read from; key_table compares it byte for byte before
    // serving the rows again.
    uint8_t bytes[kIdxBlock];
    // One walked entry: its offset in the block, its key's offset and length, the child block
    // number it holds and its sequence number.
    struct Row {
        uint16_t off, key_off;
        uint32_t num, seq;
        uint8_t key_len;
    } row[kIdxRoom / 3 + 1];  // one-head groups of one-byte keys; more: no table
};

// Tables are found by block number in sets of four, the least recently used
// giving way; the tags of a set share one cache line.
constexpr uint32_t kSetBits = 9;
constexpr uint32_t kWays = 4;
struct TableSet {
    // The block number each way's table was made from; a hit also needs an equal kind and equal
    // bytes.
    uint32_t block[kWays];
    uint32_t used[kWays];  // tick of the last use; 0: never
    uint16_t kind[kWays];  // 0: empty
};
// These tables are namespace-scope, so all index files share them. Two files with the same block
// number and kind can meet in one way, and only the byte comparison tells them apart. 512 sets of
// 4 give 2048 tables.
TableSet g_sets[1u << kSetBits];
KeyTable g_tables[(1u << kSetBits) * kWays];  // untouched tables cost no memory
// Raised on every lookup, hit or miss; the way with the smallest tick is the one replaced.
uint32_t g_tick = 0;

// The table for a block; nullptr when the block does not walk cleanly.
const KeyTable* key_table(uint32_t b, const Node& n) {
    // Multiplies the block number by 2654435761 and keeps the top 9 bits as the set. Block 1 gives
    // 2654435761 >> 23 = 316, and block 2 gives (5308871522 mod 2^32) >> 23 = 120.
    const uint32_t set = (b * 2654435761u) >> (32 - kSetBits);
    TableSet& s = g_sets[set];
    unsigned way = 0;
    bool mine = false;
    // A matching way ends the search at once. Otherwise way ends as the least recently used one,
    // and a way never used has tick 0, so it goes first.
    for (unsigned w = 0; w < kWays; ++w) {
        if (s.kind[w] == n.kind && s.block[w] == b) {
            way = w;
            mine = true;
            break;
        }
        if (s.used[w] < s.used[way]) way = w;
    }
    KeyTable& t = g_tables[set * kWays + way];
    // The way is stamped even if the rebuild below fails, so a block that cannot be tabled keeps
    // evicting the same way.
    s.used[way] = ++g_tick;
    // The rows are served only while the cached bytes equal the block's. Any change to the block
    // forces a rebuild, which is why writers need not tell the cache.
    if (mine && std::memcmp(t.bytes, n.d, kIdxBlock) == 0) return &t;
    // The tag is cleared before the rows are overwritten, so a rebuild that stops early leaves an
    // empty way rather than a tagged way with partial rows.
    s.kind[way] = 0;
    Walk w(n);
    Ent e;
    uint16_t err = 0, c = 0;
    while (w.next(e, err)) {
        // Repeat entries of kinds 3 and 4 carry no key to search by, so they get no row.
        if (n.kind != 5 && !e.keyed) continue;
        // Too many entries for the row array: no table, and descend_walk searches the block entry
        // by entry.
        if (c >= kIdxRoom / 3 + 1) return nullptr;
        t.row[c] = {e.off, e.key_off, e.num, e.seq, uint8_t(e.key_len)};
        ++c;
    }
    if (err) return nullptr;
    // The bytes are copied and the way tagged only after a walk without error.
    std::memcpy(t.bytes, n.d, kIdxBlock);
    t.count = c;
    s.block[way] = b;
    s.kind[way] = n.kind;
    return &t;
}

}  // namespace

namespace {

// The records of the entries from the one found on, up to kAhead of them in
// its leaf: a look by key reads them one after another next, and while the
// data file is read through a view their bytes are asked for together.
constexpr int kAhead = 12;

// The Walk arrives by value, already past the found entry. It prefetches the found record, then up
// to kAhead (12) records of the entries that follow in the same leaf. It does nothing without an
// owner, an open data file, a session, a cache, or cache views.
void prefetch_records(IndexFile* xf, Walk w, uint32_t found) {
    FILEOBJECT* f = xf->owner;
    if (!f || f->data_file.handle == kClosed || !f->session) return;
    auto* c = static_cast<BLOCKCACHE*>(f->session->cache);
    if (!c || !c->views) return;
    if (found) qx::cache::prefetch(c, &f->data_file, found);
    Ent e;
    uint16_t err = 0;
    // Entries with number 0, such as the sentinel the load writes, are not prefetched.
    for (int i = 0; i < kAhead && w.next(e, err); ++i)
        if (e.num) qx::cache::prefetch(c, &f->data_file, e.num);
}

// Descends from the root through height interior levels to a leaf, then takes the first entry
// there whose key and sequence are not below the sought pair. A path, when given, records at each
// interior level the block and the offset of the entry followed. stay skips the prefetch and, for
// kind 5, the look into the next leaf.
uint16_t descend_walk(IndexFile* xf, const uint8_t* key, uint16_t len, uint32_t seq, Path* path, Spot& spot,
                      bool& found, uint32_t& leaf, bool stay) {
    const uint16_t kind = xf->hdr.kind;
    uint32_t b = xf->hdr.root;
    found = false;
    if (path) path->depth = 0;
    // Checking the height first keeps depth below kMaxDepth, so path->block and path->off are
    // never written past their end.
    if (xf->hdr.height >= kMaxDepth) return 60;
    for (uint16_t depth = 0;; ++depth) {
        Pin pin;
        if (uint16_t e = idx_get(xf, pin, b)) return e;
        Node n{pin.data, kind};
        if (n.used() == 0xFFFF) return 60;
        Walk w(n);
        Ent e;
        uint16_t err = 0;
        // While depth is below the height the block is interior, and the entry picked there names
        // the child; at depth == height it is the leaf.
        if (depth < xf->hdr.height) {
            // The table's search picks the same entry as the entry-by-entry walk below, which runs
            // only when key_table returns nullptr.
            if (const KeyTable* t = key_table(b, n)) {
                uint16_t lo = 0, hi = t->count;
                // In kinds 3 and 4 an upper entry holds its child's last key, so the child holding
                // the key is the first one whose key is not below it. With entries "d", "k" and
                // the sentinel, "f" picks "k" and "z" picks the sentinel.
                if (kind != 5) {
                    // The first keyed entry not below the key.
                    while (lo < hi) {
                        uint16_t mid = uint16_t((lo + hi) / 2);
                        if (key_cmp(n.d + t->row[mid].key_off, t->row[mid].key_len, key, len) >= 0)
                            hi = mid;
                        else
                            lo = uint16_t(mid + 1);
                    }
                    // The load puts the sentinel's key last on every level, so running off the end
                    // means the block is not as written, and the result is 60.
                    if (lo == t->count) return 60;
                } else {
                    // The last entry not after the pair, else the first.
                    if (t->count == 0) return 60;
                    while (lo < hi) {
                        uint16_t mid = uint16_t((lo + hi) / 2);
                        // Kind 5 upper entries hold their child's first key and sequence, so the
                        // search looks for the first row after the pair. With rows (a,2) and
                        // (c,0), a search for b stops at row 1, and the step back below leaves row
                        // 0.
                        if (pair_cmp(n.d + t->row[mid].key_off, t->row[mid].key_len, t->row[mid].seq, key, len, seq, 5) > 0)
                            hi = mid;
                        else
                            lo = uint16_t(mid + 1);
                    }
                    // lo == 0 means every row is after the pair; the first child is then taken,
                    // since nothing before it could hold the pair.
                    if (lo > 0) --lo;
                }
                if (path) {
                    path->block[depth] = b;
                    // The entry's offset, not its index, is stored; path_advance finds it again by
                    // walking the block and matching that offset.
                    path->off[depth] = t->row[lo].off;
                    path->depth = depth + 1;
                }
                b = t->row[lo].num;
                continue;
            }
        }
        if (depth < xf->hdr.height) {
            bool have = false;
            Ent pick;
            while (w.next(e, err)) {
                if (kind != 5) {
                    if (!e.keyed) continue;
                    if (key_cmp(n.d + e.key_off, e.key_len, key, len) >= 0) {
                        pick = e;
                        have = true;
                        break;
                    }
                } else {
                    // Kind 5: the first entry is kept as the fallback, later ones replace it while
                    // not after the pair, and the first one after the pair stops the walk.
                    if (!have) {
                        pick = e;
                        have = true;
                    } else if (pair_cmp(n.d + e.key_off, e.key_len, e.seq, key, len, seq, 5) <= 0) {
                        pick = e;
                    } else {
                        break;
                    }
                }
            }
            if (err) return err;
            if (!have) return 60;
            if (path) {
                path->block[depth] = b;
                path->off[depth] = pick.off;
                path->depth = depth + 1;
            }
            b = pick.num;
            continue;
        }
        // The leaf.
        leaf = b;
        // When the walk stands at a group's key, whole groups with smaller keys are stepped over
        // by parsing their heads directly. A head byte's low 3 bits and, with bit 0x80, bits 3 to
        // 5 give two field lengths of at most 4 each, and bit 0x40 marks that another head of the
        // group follows.
        if (kind == 5 && !w.in_group) {
            // Groups of smaller keys are skipped with the walk's checks but
            // without comparing each head; the walk resumes at the first
            // group not below the key.
            const uint8_t* d = n.d;
            uint16_t p = w.pos;
            const uint16_t stop = w.stop;
            while (p < stop) {
                const uint16_t z = key_end(d, p, stop);
                // A group whose key has no terminator inside the block, is empty, or is at least
                // KEYIMAGE_MAX long stops the skip. The walk then meets that group and reports it.
                if (z >= stop || z == p || z - p >= KEYIMAGE_MAX) break;  // the walk reports it
                if (key_cmp(d + p, uint16_t(z - p), key, len) >= 0) break;
                uint16_t q = uint16_t(z + 1);
                bool more = true, bad = false;
                while (more) {
                    if (q >= stop) {
                        bad = true;
                        break;
                    }
                    const uint8_t h = d[q];
                    const uint16_t n1 = h & 7;
                    const uint16_t n2 = (h & 0x80) ? ((h >> 3) & 7) : 0;
                    // A head whose lengths exceed 4 or run past the block's end stops the skip at
                    // the group's start, so the checked walk handles it.
                    if (n1 > 4 || n2 > 4 || q + 1 + n1 + n2 > stop) {
                        bad = true;
                        break;
                    }
                    more = (h & 0x40) != 0;
                    q = uint16_t(q + 1 + n1 + n2);
                }
                if (bad) break;  // the walk reports it from the group's start
                p = q;
            }
            // The walk resumes at the first group not skipped, still outside any group, so its
            // next entry carries the group's key.
            w.pos = p;
        }
        // The first entry not below the sought pair is the answer; for kinds 3 and 4 the sequence
        // is kAnySeq or ignored by pair_cmp per kind.
        while (w.next(e, err)) {
            int c;
            // A repeat entry with no key can only open a leaf, and its key is below any key this
            // leaf's parent entry let through.
            if (e.key_off == kNoKey) continue;  // leading repeats belong to a smaller key
            c = pair_cmp(n.d + e.key_off, e.key_len, e.seq, key, len, seq, kind);
            if (c >= 0) {
                spot_from(spot, b, n, e, nullptr, 0);
                found = true;
                if (!stay) prefetch_records(xf, w, e.num);
                return 0;
            }
        }
        if (err) return err;
        // Kinds 3 and 4 always end a level with the sentinel, which sorts after any real key, so a
        // leaf walked to its end is reported with 60.
        if (kind != 5) return 60;  // the sentinel ends every level
        // With stay the caller looks at the next leaf itself; found stays false.
        if (stay) return 0;
        // Kind 5: the entry sought may open the next leaf.
        uint32_t nb = n.next();
        // No next leaf: the pair is after every entry, and found stays false with no error.
        if (nb == 0) return 0;
        // The leaf's pin is released before the next one is taken, so only one block is pinned at
        // a time.
        pin.release();
        Pin p2;
        if (uint16_t e2 = idx_get(xf, p2, nb)) return e2;
        Node n2{p2.data, kind};
        if (n2.used() == 0xFFFF) return 60;
        Walk w2(n2);
        // An empty next leaf leaves found false; only that one leaf is looked at.
        if (w2.next(e, err)) {
            spot_from(spot, nb, n2, e, nullptr, 0);
            found = true;
            if (path && path->depth > 0) {
                // The parent's next entry points at that leaf.
                // (Only used by updates, which descend with stay set.)
            }
        }
        return err;
    }
}

}  // namespace

// Wraps descend_walk with a memo of the last descent that found its entry. A later call with the
// same key, length and sequence, made while the file's counter is unchanged, gets the same path
// and spot without reading any block. stay is not part of the match, because only results that do
// not depend on it are kept.
uint16_t idx_descend(IndexFile* xf, const uint8_t* key, uint16_t len, uint32_t seq, Path* path, Spot& spot,
                     bool& found, uint32_t& leaf, bool stay) {
    DescentMemo* m = xf->memo.get();
    if (m && m->valid && m->counter == xf->counter && m->seq == seq && m->len == len &&
        std::memcmp(m->key, key, len) == 0) {
        if (path) {
            path->depth = m->path.depth;
            std::memcpy(path->block, m->path.block, sizeof(uint32_t) * size_t(m->path.depth));
            std::memcpy(path->off, m->path.off, sizeof(uint16_t) * size_t(m->path.depth));
        }
        spot = m->spot;
        found = true;
        leaf = m->leaf;
        return 0;
    }
    Path local;
    // A local path is used when the caller gives none, so the memo always records the full path.
    Path* p = path ? path : &local;
    const uint16_t e = descend_walk(xf, key, len, seq, p, spot, found, leaf, stay);
    // Kept when the entry was found in the leaf the descent reached, which
    // any later descent with the key reaches too.
    if (!e && found && spot.block == leaf && len <= KEYIMAGE_MAX) {
        if (!m) {
            // A failed allocation only leaves the file without a memo; the descent's own result is
            // returned unchanged.
            xf->memo.reset(new (std::nothrow) DescentMemo);
            m = xf->memo.get();
        }
        if (m) {
            m->valid = true;
            m->counter = xf->counter;
            m->seq = seq;
            m->len = len;
            std::memcpy(m->key, key, len);
            m->path.depth = p->depth;
            std::memcpy(m->path.block, p->block, sizeof(uint32_t) * size_t(p->depth));
            std::memcpy(m->path.off, p->off, sizeof(uint16_t) * size_t(p->depth));
            m->spot = spot;
            m->leaf = leaf;
        }
    } else if (m) {
        // A miss, an error or a find in the next leaf clears the memo, so no stale spot outlives
        // its descent.
        m->valid = false;
    }
    return e;
}

// Moves a path one child to the right at a level.
uint16_t path_advance(IndexFile* xf, Path* path, int level) {
    if (level < 0 || level >= path->depth) return 61;
    Pin pin;
    if (uint16_t e = idx_get(xf, pin, path->block[level])) return e;
    Node n{pin.data, xf->hdr.kind};
    if (n.used() == 0xFFFF) return 60;
    Walk w(n);
    Ent e;
    uint16_t err = 0;
    bool take = false;
    while (w.next(e, err)) {
        if (take) {
            path->off[level] = e.off;
            return 0;
        }
        if (e.off == path->off[level]) take = true;
    }
    if (err) return err;
    uint32_t nb = n.next();
    if (nb == 0) return 61;
    pin.release();
    if (uint16_t r = idx_get(xf, pin, nb)) return r;
    Node n2{pin.data, xf->hdr.kind};
    // An empty block on a level is rejected here with 60; upper levels hold at least one entry per
    // block.
    if (n2.used() == 0xFFFF || n2.used() == 0) return 60;
    Walk w2(n2);
    if (!w2.next(e, err)) return err ? err : 60;
    path->block[level] = nb;
    path->off[level] = e.off;
    return path_advance(xf, path, level - 1);
}

namespace {

// Is the entry in order after the spot it follows? A keyed entry of kinds 3
// and 4 has a greater key than the one before it (a repeat entry the same);
// in kind 5 every entry comes after the one before it. A loop of links would
// have to come back to smaller keys.
bool follows(const Node& n, const Ent& e, const Spot& s, uint16_t kind) {
    // A repeat entry of kinds 3 and 4 has no key of its own and equals the key before it, so it
    // passes without a compare.
    if (kind != 5) return !e.keyed || key_cmp(n.d + e.key_off, e.key_len, s.key, s.key_len) > 0;
    return pair_cmp(n.d + e.key_off, e.key_len, e.seq, s.key, s.key_len, s.seq, 5) > 0;
}

}  // namespace

// Moves a spot to the next entry, crossing to later leaves over next links and skipping empty
// ones. It returns 10 at the sentinel or past kind 5's last leaf, and 62 when a kind 3 or 4 chain
// ends without a sentinel. It returns 61 when links or key order disagree. A path, when given, is
// advanced as leaves are crossed.
uint16_t idx_step_next(IndexFile* xf, Spot& s, Path* path) {
    const uint16_t kind = xf->hdr.kind;
    Pin pin;
    if (uint16_t e = idx_get(xf, pin, s.block)) return e;
    Node n{pin.data, kind};
    if (n.used() == 0xFFFF) return 60;
    Walk w(n);
    Ent e;
    uint16_t err = 0;
    bool take = false;
    // The walk resumes at the spot's own entry (its offsets are those of a
    // walk of this block): its key, and whether a head of its group comes.
    if (s.entry_off >= kIdxHead && s.entry_off < w.stop && s.key_off >= kIdxHead && s.key_off < w.stop) {
        w.pos = s.entry_off;
        w.key_len = s.key_len;
        if (kind == 5) {
            w.in_group = true;
            w.key_off = s.key_off;
        } else {
            w.key_off = n.d[s.key_off] ? s.key_off : kNoKey;  // leading repeats have their key from before
        }
    }
    while (w.next(e, err)) {
        if (take) {
            // The sentinel follows the last real entry, so stepping onto it means there is no next
            // entry: 10.
            if (kind != 5 && e.keyed && e.key_len == 1 && n.d[e.key_off] == 0xFF) return 10;
            if (!follows(n, e, s, kind)) return 61;
            // The spot's own key is passed as the inherited key, so a repeat entry keeps the key
            // of the entry it repeats.
            spot_from(s, s.block, n, e, s.key, s.key_len);
            return 0;
        }
        if (e.off == s.entry_off) take = true;
    }
    if (err) return err;
    // No entry sits at the spot's offset; the spot does not belong to this block as it now is.
    if (!take) return 60;
    uint32_t from = s.block;
    uint32_t b = n.next();
    LoopCheck loop;
    // Each block of the chain is counted; a walk longer than the file's block count, or one that
    // comes back to a block, is ended with 61.
    for (uint32_t guard = 0;; ++guard) {
        if (b == 0) return kind == 5 ? 10 : 62;
        if (guard > xf->hdr.blocks || loop.again(b)) return 61;
        pin.release();
        if (uint16_t r = idx_get(xf, pin, b)) return r;
        Node n2{pin.data, kind};
        if (n2.used() == 0xFFFF) return 60;
        if (n2.prev() != from) return 61;  // the neighbours must agree
        Walk w2(n2);
        if (w2.next(e, err)) {
            // The parent holds a boundary only for a leaf with a keyed entry, since the load adds
            // no bound for a leaf of repeats only. The path advances its lowest level only for a
            // leaf its parent names.
            if (path && (kind == 5 || e.keyed || [&] {
                    Walk w3(n2);
                    Ent e3;
                    uint16_t er3 = 0;
                    while (w3.next(e3, er3))
                        if (e3.keyed) return true;
                    return false;
                }())) {
                if (uint16_t r = path_advance(xf, path, path->depth - 1)) return r;
            }
            // The next leaf can open with the sentinel when the previous leaf held the last real
            // entry.
            if (kind != 5 && e.keyed && e.key_len == 1 && n2.d[e.key_off] == 0xFF) return 10;
            if (!follows(n2, e, s, kind)) return 61;
            spot_from(s, b, n2, e, s.key, s.key_len);
            return 0;
        }
        if (err) return err;
        from = b;
        // from moves along too, so the prev check on the following block still compares with its
        // real neighbour.
        b = n2.next();  // an empty block: go on
    }
}

// Moves a spot to the entry before it. The current block is walked up to the spot's entry while
// the entry before it is remembered. If the spot's entry is the block's first, prev links lead to
// the last entry of the nearest earlier block that holds one. 10 marks the start of the index.
uint16_t idx_step_prev(IndexFile* xf, Spot& s) {
    const uint16_t kind = xf->hdr.kind;
    Pin pin;
    if (uint16_t e = idx_get(xf, pin, s.block)) return e;
    Node n{pin.data, kind};
    if (n.used() == 0xFFFF) return 60;
    Walk w(n);
    Ent e, before;
    uint16_t err = 0;
    bool have = false, hit = false;
    while (w.next(e, err)) {
        if (e.off == s.entry_off) {
            hit = true;
            break;
        }
        before = e;
        have = true;
    }
    if (err) return err;
    if (!hit) return 60;
    // Whether the entry being left has its own key decides the order check at the end.
    const bool keyed = e.keyed;
    uint32_t b = s.block;
    if (!have) {
        uint32_t from = s.block;
        b = n.prev();
        LoopCheck loop;
        for (uint32_t guard = 0;; ++guard) {
            if (b == 0) return 10;
            if (guard > xf->hdr.blocks || loop.again(b)) return 61;
            pin.release();
            if (uint16_t r = idx_get(xf, pin, b)) return r;
            // n is repointed at the earlier block's pinned bytes; the old pin was released just
            // before.
            n = Node{pin.data, kind};
            if (n.used() == 0xFFFF) return 60;
            if (n.next() != from) return 61;  // the neighbours must agree
            Walk w2(n);
            while (w2.next(e, err)) {
                before = e;
                have = true;
            }
            if (err) return err;
            if (have) break;
            from = b;
            b = n.prev();
        }
    }
    Spot t;
    if (before.key_off == kNoKey) {
        uint8_t k[KEYIMAGE_MAX + 1];
        uint16_t kl = 0;
        // idx_leading_key pins blocks itself. The pin is dropped first, and the block is fetched
        // again after, because n pointed into the released pin.
        pin.release();
        if (uint16_t r = idx_leading_key(xf, b, k, &kl)) return r;
        if (uint16_t r = idx_get(xf, pin, b)) return r;
        n = Node{pin.data, kind};
        spot_from(t, b, n, before, k, kl);
    } else {
        spot_from(t, b, n, before, nullptr, 0);
    }
    // Going back, keys never grow: a loop of links would have to.
    const int c = pair_cmp(t.key, t.key_len, t.seq, s.key, s.key_len, s.seq, kind);
    // In kind 5 the earlier entry must come strictly before. In kinds 3 and 4, leaving a keyed
    // entry needs a smaller key, and leaving a repeat needs the same key. Anything else means the
    // links loop, and the result is 61.
    if (kind == 5 ? c >= 0 : keyed ? c >= 0 : c != 0) return 61;
    s = t;
    return 0;
}

// Copies a spot into the cursor. The file's counter is stamped so later moves can tell whether the
// tree changed since. Flag bits 0 and 1 are cleared; bit 1 is set again by callers when the cursor
// stands before the key asked for.
void cursor_take(INDEXCURSOR* cur, IndexFile* xf, const Spot& s) {
    cur->record_id = s.num;
    std::memcpy(cur->key, s.key, s.key_len);
    cur->key[s.key_len] = 0;
    cur->sequence = xf->hdr.kind == 5 ? s.seq : kAnySeq;
    cur->key_offset = s.key_off;
    cur->entry_offset = s.entry_off;
    cur->block = s.block;
    cur->counter = xf->counter;
    cur->flags &= uint16_t(~3u);
}

// The last entry of a block (have: it holds one); an error of the walk.
static uint16_t block_last_entry(const Node& n, Ent& last, bool& have) {
    // Walks the whole block; last holds the final entry only when have is true, and an error stops
    // the walk early.
    Walk w(n);
    Ent e;
    uint16_t err = 0;
    have = false;
    while (w.next(e, err)) {
        last = e;
        have = true;
    }
    return err;
}

// The last real entry of the tree; 10 when it is empty.
uint16_t idx_last_entry(IndexFile* xf, Spot& s) {
    // Kind 5 starts at the header's last leaf and goes back over empty leaves; 10 when it runs out
    // of leaves.
    const uint16_t kind = xf->hdr.kind;
    if (kind == 5) {
        uint32_t b = xf->hdr.last_leaf;
        LoopCheck loop;
        for (uint32_t guard = 0; guard <= xf->hdr.blocks; ++guard) {
            if (b == 0) return 10;
            if (loop.again(b)) return 61;
            Pin pin;
            if (uint16_t e = idx_get(xf, pin, b)) return e;
            Node n{pin.data, kind};
            if (n.used() == 0xFFFF) return 60;
            Ent last;
            bool have = false;
            if (uint16_t err = block_last_entry(n, last, have)) return err;
            if (have) {
                spot_from(s, b, n, last, nullptr, 0);
                return 0;
            }
            b = n.prev();
        }
        return 61;
    }
    static const uint8_t kHigh[13] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Kinds 3 and 4: the descent with kHigh must stop on the sentinel, or the result is 60. One
    // step back from it gives the last real entry, or 10 when the sentinel opens the first leaf,
    // since the index is then empty.
    bool found = false;
    uint32_t leaf = 0;
    if (uint16_t e = idx_descend(xf, kHigh, 13, kAnySeq, nullptr, s, found, leaf, false)) return e;
    if (!found || !is_sentinel(s)) return 60;
    return idx_step_prev(xf, s);
}

// Takes the first entry of the header's first leaf. An empty kind 5 leaf is an empty tree only
// when it is the root at height 0; otherwise the result is 61. A kind 3 or 4 first leaf must hold
// at least the sentinel, or the result is 62.
static uint16_t first_entry(IndexFile* xf, Spot& s) {
    const uint16_t kind = xf->hdr.kind;
    Pin pin;
    uint32_t b = xf->hdr.first_leaf;
    if (uint16_t e = idx_get(xf, pin, b)) return e;
    Node n{pin.data, kind};
    if (n.used() == 0xFFFF) return 60;
    Walk w(n);
    Ent e;
    uint16_t err = 0;
    if (!w.next(e, err)) {
        if (err) return err;
        if (kind != 5) return 62;
        return (xf->hdr.height > 0 || xf->hdr.root != b) ? 61 : 10;
    }
    if (kind != 5 && e.keyed && e.key_len == 1 && n.d[e.key_off] == 0xFF) return 10;
    // A repeat entry opening the first leaf has no earlier key to take, so it is rejected with 60.
    if (e.key_off == kNoKey) return 60;
    spot_from(s, b, n, e, nullptr, 0);
    return 0;
}

// Finds one entry. With by_seq it is the exact key and sequence pair, and 10 when the descent
// lands elsewhere. Otherwise it descends to the first entry of the key and steps along entries of
// that key until the record number equals rid. With a path the descent keeps to one leaf, so every
// leaf crossed goes through idx_step_next, which advances the path.
uint16_t idx_locate(IndexFile* xf, const uint8_t* key, uint16_t len, uint32_t rid, uint32_t seq, bool by_seq,
                    Path* path, Spot& s) {
    bool found = false;
    uint32_t leaf = 0;
    if (by_seq) {
        if (uint16_t e = idx_descend(xf, key, len, seq, path, s, found, leaf, false)) return e;
        if (!found || key_cmp(s.key, s.key_len, key, len) != 0 || s.seq != seq) return 10;
        return 0;
    }
    if (uint16_t e = idx_descend(xf, key, len, kAnySeq, path, s, found, leaf, path != nullptr)) return e;
    if (!found) {
        if (xf->hdr.kind != 5 || !path) return 10;
        // Kind 5 with a path: the key may open the next leaf.
        Spot probe;
        probe.block = leaf;
        // Walk to the leaf's last entry, then step on.
        Pin pin;
        if (uint16_t e = idx_get(xf, pin, leaf)) return e;
        Node n{pin.data, 5};
        Ent last;
        bool have = false;
        if (uint16_t err = block_last_entry(n, last, have)) return err;
        if (!have) {
            // An empty leaf is the empty tree.
            return 10;
        }
        spot_from(probe, leaf, n, last, nullptr, 0);
        pin.release();
        // Stepping from the leaf's last entry crosses into the next leaf and advances the path
        // with it.
        uint16_t r = idx_step_next(xf, probe, path);
        if (r) return r;
        s = probe;
    }
    LoopCheck loop;
    uint32_t at = 0;
    for (uint64_t guard = 0;; ++guard) {
        // step_limit caps the steps, and the loop check runs only when the spot changes block, so
        // a long run of equal keys in one block is not mistaken for a loop.
        if (guard > step_limit(xf)) return 61;
        if (s.block != at && loop.again(at = s.block)) return 61;
        // The first entry with another key ends the run of equal keys without a match: 10.
        if (key_cmp(s.key, s.key_len, key, len) != 0) return 10;
        if (s.num == rid) return 0;
        uint16_t r = idx_step_next(xf, s, path);
        // A chain without a sentinel reached while searching is reported as 61.
        if (r == 62) return 61;
        if (r) return r;
    }
}

}  // namespace qx::fe

using namespace qx::fe;

namespace {

// Gets the cursor's index file and prepares it; 41 when the cursor has none.
uint16_t open_op(INDEXCURSOR* cur, IndexFile** out) {
    IndexFile* xf = index_file_of(cur);
    if (!xf) return 41;
    if (uint16_t e = idx_prepare(xf)) return e;
    *out = xf;
    return 0;
}

}  // namespace

QX_EXPORT uint16_t FILEIDXFIND(INDEXCURSOR* cur, const KEYIMAGE* key, uint32_t sequence, uint16_t position) {
    IndexFile* xf;
    if (uint16_t e = open_op(cur, &xf)) return e;
    if (!key || !key->bytes) return 41;
    // The key's length counts a terminating byte, so a length of 4 gives 3 key bytes and 0 gives
    // 0. Longer keys are cut to KEYIMAGE_MAX.
    uint16_t len = key->length ? uint16_t(key->length - 1) : 0;
    if (len > KEYIMAGE_MAX) len = KEYIMAGE_MAX;
    const uint16_t kind = xf->hdr.kind;
    uint32_t seq = kind == 5 ? sequence : kAnySeq;
    Spot s;
    bool found = false;
    uint32_t leaf = 0;
    if (uint16_t e = idx_descend(xf, key->bytes, len, seq, nullptr, s, found, leaf, false)) return e;
    // Beyond every entry, the cursor is put on the last one instead, and the key comparison below
    // then marks it as before.
    bool beyond = !found || (kind != 5 && is_sentinel(s));
    if (beyond) {
        uint16_t e = idx_last_entry(xf, s);
        if (e == 10) {
            // With position set, an empty index leaves the cursor with no block and an empty key.
            if (position) {
                cur->block = 0;
                cur->key[0] = 0;
                cur->record_id = 0;
                cur->counter = xf->counter;
            }
            return 10;
        }
        if (e) return e;
    }
    // When any sequence is asked for in kind 5, the found entry's own sequence is used, so an
    // equal key never counts as before.
    if (sequence == kAnySeq && kind == 5) seq = s.seq;
    int c = key_cmp(s.key, s.key_len, key->bytes, len);
    if (position) {
        cursor_take(cur, xf, s);
        // Flag bit 1 tells later moves that the cursor stands before the key asked for: on a
        // smaller key, or in kind 5 on the same key with a higher sequence.
        bool before = c < 0 || (c == 0 && kind == 5 && s.seq > seq);
        if (before) cur->flags |= 2;
    }
    // Only an equal key succeeds, and in kind 5 also an equal sequence unless any was asked for; a
    // near miss still positions the cursor but returns 10.
    if (c == 0 && (kind != 5 || sequence == kAnySeq || s.seq == sequence)) return 0;
    return 10;
}

QX_EXPORT void FILEIDXFREERANGE(FEDRIVERCTX* ctx, uint32_t* list) {
    // The list from FILEIDXRANGE was allocated from the index file's context heap, so the caller
    // must pass that same context here.
    if (ctx && list) heap_free(ctx->heap, list);
}

// Lists the record numbers of every entry whose key lies from low to high, inclusive, in index
// order, in a heap block grown 16 numbers at a time. count and list are cleared first, so every
// error leaves an empty result.
QX_EXPORT uint16_t FILEIDXRANGE(INDEXCURSOR* cur, const KEYIMAGE* low, const KEYIMAGE* high, uint32_t* count,
                                uint32_t** list) {
    if (!count || !list || !low || !high || !low->bytes || !high->bytes) return 41;
    *count = 0;
    *list = nullptr;
    // A high key below the low key gives an empty result and success.
    if (FILEKEYCOMPARE(high, low) < 0) return 0;
    IndexFile* xf;
    if (uint16_t e = open_op(cur, &xf)) return e;
    uint16_t ll = low->length ? uint16_t(low->length - 1) : 0;
    uint16_t hl = high->length ? uint16_t(high->length - 1) : 0;
    Spot s;
    bool found = false;
    uint32_t leaf = 0;
    if (uint16_t e = idx_descend(xf, low->bytes, ll, kAnySeq, nullptr, s, found, leaf, false)) return e;
    // No entry at or after the low key: an empty result and success.
    if (!found) return 0;
    const uint16_t heap = xf->ctx.heap;
    uint32_t cap = 0, n = 0;
    uint32_t* ids = nullptr;
    uint16_t err = 0;
    LoopCheck loop;
    uint32_t at = 0;
    for (;;) {
        if (s.block != at && loop.again(at = s.block)) {
            err = 61;
            break;
        }
        if (xf->hdr.kind != 5 && is_sentinel(s)) break;
        // The comparison uses only high's key bytes, and the first greater key ends the list.
        if (key_cmp(s.key, s.key_len, high->bytes, hl) > 0) break;
        if (n == cap) {
            uint32_t ncap = cap + 16;
            // Capacity grows 16, 32, up to 16368 (1023 steps, 65472 bytes); growing to 16384 fails
            // with 88, so a range longer than 16368 entries returns no list.
            if (ncap >= 16377) {
                err = 88;
                break;
            }
            auto* grown = static_cast<uint32_t*>(heap_alloc(heap, ncap * 4));
            if (!grown) {
                err = 88;
                break;
            }
            if (ids) {
                // Growing copies the numbers into a fresh block and frees the old one; there is no
                // reallocation in place.
                std::memcpy(grown, ids, n * 4);
                heap_free(heap, ids);
            }
            ids = grown;
            cap = ncap;
        }
        ids[n++] = s.num;
        uint16_t r = idx_step_next(xf, s, nullptr);
        // 10 is the end of the index and ends the list normally.
        if (r == 10) break;
        if (r) {
            err = r == 62 ? 61 : r;
            break;
        }
    }
    if (err) {
        if (ids) heap_free(heap, ids);
        return err;
    }
    *count = n;
    *list = n ? ids : nullptr;
    if (!n && ids) heap_free(heap, ids);
    return 0;
}

QX_EXPORT uint16_t FILEIDXPOSITION(INDEXCURSOR* cur, const KEYIMAGE* key, uint32_t record_id) {
    IndexFile* xf;
    if (uint16_t e = open_op(cur, &xf)) return e;
    if (!key || !key->bytes) return 41;
    // A cursor already on this record number of an unchanged tree is kept as it is; the key is not
    // compared on that shortcut.
    if (cur->block && cur->record_id == record_id && cur->counter == xf->counter) return 0;
    uint16_t len = key->length ? uint16_t(key->length - 1) : 0;
    Spot s;
    // No path is asked for, so the descent may cross into the next leaf, and the search goes by
    // key and record number.
    uint16_t e = idx_locate(xf, key->bytes, len, record_id, 0, false, nullptr, s);
    if (e == 62) e = 61;
    if (e) return e;
    cursor_take(cur, xf, s);
    return 0;
}

QX_EXPORT uint16_t FILEIDXMOVE(INDEXCURSOR* cur, uint16_t flags) {
    IndexFile* xf;
    if (uint16_t e = open_op(cur, &xf)) return e;
    // Any flag value outside the listed moves is refused with 89 before the cursor is read.
    switch (flags) {
        case IDXMOVE_NEXT:
        case IDXMOVE_NEXTSAME:
        case IDXMOVE_NEXTKEY:
        case IDXMOVE_CHECK:
        case IDXMOVE_PREV:
        case IDXMOVE_PREVSAME:
        case IDXMOVE_PREVKEY:
        case IDXMOVE_LAST:
        case IDXMOVE_FIRST:
            break;
        default:
            return 89;
    }
    const uint16_t kind = xf->hdr.kind;
    Spot s;
    // A cursor on no entry cannot move within a key (10). Forward moves and CHECK start at the
    // first entry, and backward moves start at the last.
    if (cur->block == 0) {
        if (flags == IDXMOVE_NEXTSAME || flags == IDXMOVE_PREVSAME) return 10;
        if (flags == IDXMOVE_NEXT || flags == IDXMOVE_NEXTKEY || flags == IDXMOVE_CHECK)
            flags = IDXMOVE_FIRST;
        if (flags == IDXMOVE_PREV || flags == IDXMOVE_PREVKEY) flags = IDXMOVE_LAST;
    }
    if (flags == IDXMOVE_FIRST || flags == IDXMOVE_LAST) {
        uint16_t e = flags == IDXMOVE_FIRST ? first_entry(xf, s) : idx_last_entry(xf, s);
        if (e) return e;
        cursor_take(cur, xf, s);
        return 0;
    }
    // The cursor's own entry, looked up again when the tree changed.
    const uint16_t old_len = uint16_t(strnlen(reinterpret_cast<const char*>(cur->key), KEYIMAGE_MAX));
    std::memcpy(s.key, cur->key, old_len);
    s.key[old_len] = 0;
    s.block = cur->block;
    s.key_off = cur->key_offset;
    s.entry_off = cur->entry_offset;
    s.num = cur->record_id;
    s.seq = cur->sequence;
    s.key_len = old_len;
    // A plain step on an unchanged tree has no use for the key it left.
    uint8_t old_key[KEYIMAGE_MAX + 1];
    // old_key is filled only when something reads it later: the relocation, or a move that
    // compares keys. Plain NEXT and PREV on an unchanged tree skip the copy.
    if (cur->counter != xf->counter || (flags != IDXMOVE_NEXT && flags != IDXMOVE_PREV))
        std::memcpy(old_key, s.key, old_len + 1);
    if (cur->counter != xf->counter) {
        // After a change the cursor's entry is found again: in kind 5 by key and sequence, in the
        // other kinds by key and record number.
        uint16_t e = kind == 5 ? idx_locate(xf, old_key, old_len, 0, cur->sequence, true, nullptr, s)
                               : idx_locate(xf, old_key, old_len, cur->record_id, 0, false, nullptr, s);
        bool gone = false;
        bool beyond = false;
        if (e == 10) {
            gone = true;
            bool found = false;
            uint32_t leaf = 0;
            // The entry is gone. The descent puts the spot on the first entry after where it
            // stood, or on the last entry when nothing follows, which flag bit 1 marks.
            uint16_t e2 = idx_descend(xf, old_key, old_len, kind == 5 ? uint32_t(cur->sequence) : kAnySeq,
                                      nullptr, s, found, leaf, false);
            if (e2) return e2;
            if (!found || (kind != 5 && is_sentinel(s))) {
                beyond = true;
                uint16_t e3 = idx_last_entry(xf, s);
                if (e3 == 10) {
                    cur->block = 0;
                    return 10;
                }
                if (e3) return e3;
            }
        } else if (e == 62) {
            return 61;
        } else if (e) {
            return e;
        }
        cursor_take(cur, xf, s);
        if (beyond) cur->flags |= 2;
        int c = key_cmp(s.key, s.key_len, old_key, old_len);
        // Once the key has changed, a move within the key fails with 10. NEXTKEY counts landing on
        // a greater key as its move, unless it only fell back to the last entry.
        if ((flags == IDXMOVE_NEXTSAME || flags == IDXMOVE_PREVSAME || flags == IDXMOVE_NEXTKEY) && c != 0) {
            if (flags == IDXMOVE_NEXTKEY && c > 0 && !beyond) return 0;
            return 10;
        }
        // A gone entry's replacement already stands after it, so NEXT and NEXTSAME take it without
        // stepping (10 when beyond); CHECK reports the loss with 10.
        if (gone) {
            if (flags == IDXMOVE_NEXT || flags == IDXMOVE_NEXTSAME) return beyond ? 10 : 0;
            if (flags == IDXMOVE_CHECK) return 10;
        }
    }
    if (flags == IDXMOVE_CHECK) return 0;
    uint16_t e = 0;
    switch (flags) {
        case IDXMOVE_NEXT:
        case IDXMOVE_NEXTSAME:
            e = idx_step_next(xf, s, nullptr);
            if (!e && flags == IDXMOVE_NEXTSAME && key_cmp(s.key, s.key_len, old_key, old_len) != 0) e = 10;
            break;
        case IDXMOVE_NEXTKEY: {
            LoopCheck loop;
            uint32_t at = 0;
            // NEXTKEY steps until the key differs, guarded like idx_locate against loops and
            // overlong runs.
            for (uint64_t guard = 0;; ++guard) {
                if (guard > step_limit(xf) || (s.block != at && loop.again(at = s.block))) {
                    e = 61;
                    break;
                }
                e = idx_step_next(xf, s, nullptr);
                if (e || key_cmp(s.key, s.key_len, old_key, old_len) != 0) break;
            }
            break;
        }
        case IDXMOVE_PREV:
        case IDXMOVE_PREVSAME:
            e = idx_step_prev(xf, s);
            if (!e && flags == IDXMOVE_PREVSAME && key_cmp(s.key, s.key_len, old_key, old_len) != 0) e = 10;
            break;
        // PREVKEY first steps back until the key is smaller than the cursor's. It then walks back
        // over entries of that smaller key and stops on the first of them. With keys a, a, b and
        // the cursor on b, it stops at the first a.
        case IDXMOVE_PREVKEY: {
            LoopCheck loop;
            uint32_t at = 0;
            for (uint64_t guard = 0;; ++guard) {
                if (guard > step_limit(xf) || (s.block != at && loop.again(at = s.block))) {
                    e = 61;
                    break;
                }
                e = idx_step_prev(xf, s);
                if (e || key_cmp(s.key, s.key_len, old_key, old_len) < 0) break;
            }
            if (e) break;
            Spot t = s;
            LoopCheck back;
            at = 0;
            for (uint64_t guard = 0;; ++guard) {
                if (guard > step_limit(xf) || (t.block != at && back.again(at = t.block))) {
                    e = 61;
                    break;
                }
                Spot u = t;
                uint16_t r = idx_step_prev(xf, u);
                // The start of the index ends the walk back; t is then the index's first entry.
                if (r == 10) break;
                if (r) {
                    e = r;
                    break;
                }
                if (key_cmp(u.key, u.key_len, s.key, s.key_len) != 0) break;
                t = u;
            }
            s = t;
            break;
        }
        default:
            break;
    }
    // 62 survives only for forward moves; backward moves report it as 61.
    if (e == 62 && flags != IDXMOVE_NEXT && flags != IDXMOVE_NEXTSAME && flags != IDXMOVE_NEXTKEY) e = 61;
    if (e) return e;
    // The cursor takes the new spot only on success. After a relocation, a failing move leaves the
    // cursor where the relocation put it.
    cursor_take(cur, xf, s);
    return 0;
}
