// Index insertion and deletion: placing entries among equal keys, splitting
// blocks, keeping the separators of the levels above, growing and shrinking
// the tree at its root and returning empty blocks to the free list.
#include <cstdlib>
#include <new>

#include "index_internal.h"

namespace qx::fe {

namespace {

// Size of the scratch buffers used below; modify refuses any result longer than this (returns 60),
// so every area, cut list and boundary array built from an area fits in it.
constexpr uint16_t kBuf = 1200;

// The boundary entry of a block: the last keyed key (kinds 3, 4) or the
// first entry's key and sequence number (kind 5).
struct Edge {
    // False when the area holds no qualifying entry. edge_equal treats two absent edges as equal,
    // and modify treats a block without one as having no entry in the level above.
    bool have = false;
    uint8_t key[KEYIMAGE_MAX + 1];
    uint16_t len = 0;
    // Only edge_of for kind 5 sets this; for kinds 3 and 4 it stays at its default 0, so
    // edge_equal's seq test always passes for them.
    uint32_t seq = 0;
};

// Copies the area behind a zeroed header into a scratch block so Walk can read it as a real block,
// bounded by w.stop. Kind 5 returns at the first entry; kinds 3 and 4 overwrite out with each
// keyed entry, so the last keyed key wins. An empty area gives have false and 0; a walk error is
// returned through err. The area must not exceed kBuf bytes.
uint16_t edge_of(const uint8_t* area, uint16_t used, uint16_t kind, Edge& out) {
    uint8_t blk[kIdxHead + kBuf];
    std::memset(blk, 0, kIdxHead);
    std::memcpy(blk + kIdxHead, area, used);
    Node n{blk, kind};
    wr16(blk + 8, kind == 5 ? used : uint16_t(used - 1));
    out.have = false;
    if (used == 0) return 0;
    Walk w(n);
    w.stop = uint16_t(kIdxHead + used);
    Ent e;
    uint16_t err = 0;
    while (w.next(e, err)) {
        if (kind == 5) {
            out.have = true;
            out.len = e.key_len;
            std::memcpy(out.key, blk + e.key_off, e.key_len);
            out.seq = e.seq;
            return 0;
        }
        if (e.keyed) {
            out.have = true;
            out.len = e.key_len;
            std::memcpy(out.key, blk + e.key_off, e.key_len);
        }
    }
    return err;
}

bool edge_equal(const Edge& a, const Edge& b) {
    if (a.have != b.have) return false;
    if (!a.have) return true;
    // Compares presence, key bytes and sequence number.
    return a.len == b.len && std::memcmp(a.key, b.key, a.len) == 0 && a.seq == b.seq;
}

// A separator entry for a child.
uint16_t separator(uint8_t* out, const Edge& e, uint32_t child, uint16_t kind) {
    // Layout is the key, a zero terminator, then the child number: a head carrying e.seq for kind
    // 5, or a width_of(kind)-byte number otherwise. Example: a 3-byte key with a width of 4 gives
    // 3 + 1 + 4 = 8 bytes. Returns the byte count.
    std::memcpy(out, e.key, e.len);
    out[e.len] = 0;
    uint16_t n = uint16_t(e.len + 1);
    if (kind == 5) return uint16_t(n + put_head(out + n, child, e.seq, false));
    put_num(out + n, child, width_of(kind));
    return uint16_t(n + width_of(kind));
}

// Boundaries of an entry area where a split may fall.
struct Cuts {
    uint16_t n = 0;
    // Offsets relative to the area's start, ascending; the last one is always the area length.
    uint16_t at[kBuf];
    bool head[kBuf];  // kind 5: a cut between heads of one key
};

// Kinds 3 and 4 record the start of each keyed entry, except one at offset 0, which would leave an
// empty left half. Kind 5 records each keyed entry's key start that is above 0 as a group cut, and
// each unkeyed head as a head cut. lead_end is the offset of the first keyed entry, meaning the
// bytes before it are repeat entries, or the whole length when no keyed entry exists. One cut per
// entry plus the closing one stays within kBuf.
uint16_t cuts_of(const uint8_t* area, uint16_t used, uint16_t kind, Cuts& c, uint16_t& lead_end) {
    uint8_t blk[kIdxHead + kBuf];
    std::memcpy(blk + kIdxHead, area, used);
    Node n{blk, kind};
    Walk w(n);
    w.stop = uint16_t(kIdxHead + used);
    Ent e;
    uint16_t err = 0;
    c.n = 0;
    lead_end = 0;
    bool seen_keyed = false;
    uint16_t prev_end = 0;
    while (w.next(e, err)) {
        uint16_t off = uint16_t(e.off - kIdxHead);
        uint16_t end = uint16_t(e.end - kIdxHead);
        if (kind != 5) {
            if (e.keyed) {
                // The first keyed entry ends the run of leading repeat entries.
                if (!seen_keyed) lead_end = off;
                if (seen_keyed || off > 0) {
                    c.at[c.n] = off;
                    c.head[c.n++] = false;
                }
                seen_keyed = true;
            }
        } else {
            uint16_t koff = uint16_t(e.key_off - kIdxHead);
            // A kind 5 group is cut before its key string, so the group stays whole.
            if (e.keyed && koff > 0) {
                c.at[c.n] = koff;
                c.head[c.n++] = false;
            } else if (!e.keyed) {
                c.at[c.n] = off;
                c.head[c.n++] = true;
            }
        }
        prev_end = end;
    }
    // No keyed entry: the whole area counts as leading repeats.
    if (kind != 5 && !seen_keyed) lead_end = used;
    (void)prev_end;
    c.at[c.n] = used;
    c.head[c.n++] = false;
    return err;
}

// Passed unchanged through the recursion; path->block and path->off give, for each level above,
// the parent block and the offset of its entry for the child.
struct Level {
    IndexFile* xf;
    Path* path;
    uint16_t kind;
};

uint16_t modify(Level& L, int level, uint32_t blk, uint16_t off, uint16_t rem, const uint8_t* ins,
                uint16_t ins_len);

// Writes one of a block's two link fields: the 32-bit field at byte 4 when next_field is set,
// otherwise the field at byte 0. Block 0 stands for no neighbour and is skipped, so callers need
// not test the ends of the chain.
uint16_t set_link(IndexFile* xf, uint32_t block, bool next_field, uint32_t value) {
    if (block == 0) return 0;
    Pin p;
    if (uint16_t e = idx_get(xf, p, block)) return e;
    wr32(p.data + (next_field ? 4 : 0), value);
    p.dirty = true;
    return 0;
}

// Chooses the cut of an overfull area. right_key: kind 5 cut between heads.
// tail_right (kinds 3, 4): the tail goes to a new block on the right.
uint16_t choose_cut(const uint8_t* area, uint16_t T, uint16_t kind, bool leaf, uint16_t ins_pos,
                    uint16_t ins_len, uint16_t orig_first_end, uint16_t& cut, bool& head_cut,
                    bool& tail_right) {
    // The area passed in is the already merged content of length T; each path below either returns
    // a cut directly or sets pick. The fallback loop at the end returns 60 when no cut leaves both
    // halves within kIdxRoom.
    Cuts c;
    uint16_t lead_end = 0;
    if (uint16_t e = cuts_of(area, T, kind, c, lead_end)) return e;
    head_cut = false;
    tail_right = false;
    auto fits = [&](uint16_t s, bool hc, uint16_t key_extra) {
        // A head cut makes the right half start with a copy of the group's key, so key_extra is
        // charged to the right side.
        return s > 0 && s < T && s <= kIdxRoom && uint16_t(T - s + (hc ? key_extra : 0)) <= kIdxRoom;
    };
    // Key string length of the group a head cut falls in.
    auto group_key_extra = [&](uint16_t s) -> uint16_t {
        // Finds the last group cut at or before s, which is where the group's key string starts,
        // and measures up to and including its zero. Example: a key "abc" at offset 40 stops z at
        // 43 and returns 4.
        uint16_t k = 0;
        for (uint16_t i = 0; i < c.n && c.at[i] <= s; ++i)
            if (!c.head[i]) k = c.at[i];
        uint16_t z = k;
        while (z < T && area[z]) ++z;
        return uint16_t(z - k + 1);
    };
    uint16_t pick = 0;
    bool chosen = false;
    if (kind != 5) {
        // Kinds 3 and 4 take the first boundary past a third of the area. Example: T = 900 gives
        // target 300 and limit 600; if kIdxRoom were 500, limit becomes 500 and target 400, so the
        // right half can never exceed a block.
        uint16_t target = uint16_t(T / 3);
        uint16_t limit = uint16_t(T - target);
        if (limit > kIdxRoom) {
            limit = kIdxRoom;
            target = uint16_t(T - kIdxRoom);
        }
        // Boundaries: the end of the leading repeats, then each group end.
        uint16_t b[kBuf];
        uint16_t nb = 0;
        // lead_end comes first, so a run of leading repeats can be split off as a whole; the list
        // stays ascending because only later cuts are added.
        b[nb++] = lead_end;
        for (uint16_t i = 0; i < c.n; ++i)
            if (c.at[i] > lead_end) b[nb++] = c.at[i];
        uint16_t i = 0;
        while (i < nb && b[i] <= target) ++i;
        if (i < nb) {
            uint16_t s = b[i];
            // The chosen boundary would leave the left half too long while the insertion lies
            // before it. Backing off to the previous boundary is preferred when that boundary lies
            // at or past the insertion and above 0. A boundary at T would leave the right half
            // empty, so it also backs off.
            if (s >= limit && ins_pos < s) {
                if (i > 0 && b[i - 1] >= ins_pos && b[i - 1] > 0) {
                    s = b[i - 1];
                } else if (s == T && i > 0 && b[i - 1] != 0) {
                    s = b[i - 1];
                } else if (leaf && s == T && (i == 0 || b[i - 1] == 0) && orig_first_end) {
                    // One key group from the block's start: its tail of
                    // repeat entries goes to a new block on the right.
                    uint16_t t = uint16_t(orig_first_end + (ins_pos <= orig_first_end ? ins_len : 0));
                    if (t > 0 && t < T && t <= kIdxRoom && T - t <= kIdxRoom) {
                        cut = t;
                        tail_right = true;
                        return 0;
                    }
                }
            }
            // If the candidate fails, chosen stays false and the fallback search decides.
            if (fits(s, false, 0)) {
                pick = s;
                chosen = true;
            }
        }
    } else {
        // Group starts only, plus the area end; head cuts are considered separately below.
        uint16_t g[kBuf];
        uint16_t ng = 0;
        for (uint16_t i = 0; i < c.n; ++i)
            if (!c.head[i]) g[ng++] = c.at[i];
        uint16_t i = 0;
        while (i < ng && g[i] <= 219) ++i;
        if (i < ng) {
            uint16_t j = i;
            while (g[j] < ins_pos && j + 1 < ng && g[j + 1] <= 391) ++j;
            if (g[j] < 392 && fits(g[j], false, 0)) {
                pick = g[j];
                chosen = true;
            } else {
                uint16_t p = i > 0 ? g[i - 1] : 0;
                uint16_t q = g[i];
                // Heads inside the group [p, q).
                for (uint16_t k = 0; k < c.n && !chosen; ++k)
                    if (c.head[k] && c.at[k] > p && c.at[k] < q && c.at[k] > 261) {
                        uint16_t extra = group_key_extra(c.at[k]);
                        if (fits(c.at[k], true, extra)) {
                            pick = c.at[k];
                            head_cut = true;
                            chosen = true;
                        }
                        break;
                    }
                if (!chosen && fits(p, false, 0)) {
                    pick = p;
                    chosen = true;
                }
            }
        }
    }
    // Fallback: the cut closest to the middle. Example: T = 800 with valid cuts at 300 and 420
    // picks 420, which is 20 away from 400 instead of 100. Upper levels skip head cuts, because
    // there each entry holds one whole group.
    if (!chosen) {
        // Any cut that leaves both halves within a block, nearest the middle.
        int best = -1;
        for (uint16_t k = 0; k < c.n; ++k) {
            uint16_t s = c.at[k];
            bool hc = c.head[k];
            if (!leaf && hc) continue;
            if (!fits(s, hc, hc ? group_key_extra(s) : 0)) continue;
            if (best < 0 || std::abs(int(s) - int(T) / 2) < std::abs(best - int(T) / 2)) {
                best = s;
                head_cut = hc;
            }
        }
        if (best < 0) return 60;
        pick = uint16_t(best);
    }
    cut = pick;
    return 0;
}

// Replaces bytes [off, off + rem) of a block's entry area by ins, splitting
// the block when it overflows, and carries the change to the level above.
uint16_t modify(Level& L, int level, uint32_t blk, uint16_t off, uint16_t rem, const uint8_t* ins,
                uint16_t ins_len) {
    // Recursion ends at the root (level 0) or when a level's parent entry needs no change. Offsets
    // passed in include the block header (kIdxHead). Callers must have filled the path down to
    // this level.
    IndexFile* xf = L.xf;
    idx_forget(xf);
    const uint16_t kind = L.kind;
    // The leaf level is the tree height; level 0 is the root.
    const bool leaf = level == xf->hdr.height;
    uint8_t area[kBuf];
    uint16_t used;
    uint32_t prev_link, next_link;
    Edge before, after;
    bool had_parent;
    uint16_t orig_first_end = 0;
    {
        Pin p;
        if (uint16_t e = idx_get(xf, p, blk)) return e;
        Node n{p.data, kind};
        used = n.used();
        // A used count of 0xFFFF is rejected with 60, as everywhere else in this file.
        if (used == 0xFFFF) return 60;
        uint16_t rel = uint16_t(off - kIdxHead);
        if (rel + rem > used) return 60;
        // Fast path: pure insertion that still fits and cannot move the boundary entry.
        if (rem == 0 && used + ins_len <= kIdxRoom) {
            // A plain insertion that leaves the block's boundary entry alone
            // (kinds 3, 4: always before an existing keyed entry; kind 5:
            // behind the first head) changes nothing above.
            bool safe = kind != 5;
            if (!safe && used) {
                const void* z = std::memchr(p.data + kIdxHead, 0, used);
                // Safe only when off lies more than one byte past the first key's zero, that is
                // past the start of the first head, so the first key and sequence number stay put.
                safe = z && off > uint16_t(static_cast<const uint8_t*>(z) - p.data) + 1;
            }
            if (safe) {
                std::memmove(p.data + off + ins_len, p.data + off, used - rel);
                std::memcpy(p.data + off, ins, ins_len);
                n.set_used(uint16_t(used + ins_len));
                p.dirty = true;
                return 0;
            }
        }
        prev_link = n.prev();
        next_link = n.next();
        // The boundary before the change; it is compared later with the new halves to decide
        // whether the parent entry must change.
        if (uint16_t e = edge_of(p.data + kIdxHead, used, kind, before)) return e;
        // A block without a boundary entry (kinds 3 and 4: only repeat entries) has no entry in
        // the level above.
        had_parent = level > 0 && before.have;
        // Recorded only when the leaf starts with a keyed entry; choose_cut uses it to move that
        // key's repeat tail to a new right block.
        if (kind != 5 && leaf) {
            Walk w(n);
            Ent e1;
            uint16_t err = 0;
            if (w.next(e1, err) && e1.keyed && e1.off == kIdxHead)
                orig_first_end = uint16_t(e1.end - kIdxHead);
        }
        // New length after replacing rem bytes by ins; area receives the prefix, ins, then the
        // untouched suffix.
        uint32_t T = uint32_t(used) - rem + ins_len;
        if (T > kBuf) return 60;
        std::memcpy(area, p.data + kIdxHead, rel);
        std::memcpy(area + rel, ins, ins_len);
        std::memcpy(area + rel + ins_len, p.data + kIdxHead + rel + rem, used - rel - rem);
        used = uint16_t(T);
        // Written back only if it fits. An empty non-root block is left as is because it is freed
        // below; an oversized result is written by the split code.
        if (T <= kIdxRoom && (T > 0 || level == 0)) {
            std::memcpy(p.data + kIdxHead, area, T);
            std::memset(p.data + kIdxHead + T, 0, kIdxRoom - T);
            n.set_used(uint16_t(T));
            p.dirty = true;
        }
    }
    const uint16_t ins_pos = uint16_t(off - kIdxHead);
    uint8_t up[kBuf];
    uint16_t up_len = 0;
    bool remove_entry = false;

    if (used == 0) {
        if (level == 0) {
            // The root left empty becomes the empty tree.
            if (xf->hdr.height > 0) {
                Pin p;
                if (uint16_t e = idx_get(xf, p, blk)) return e;
                Node n{p.data, kind};
                n.set_used(0);
                p.dirty = true;
                xf->hdr.height = 0;
                xf->hdr.first_leaf = blk;
                if (kind == 5) xf->hdr.last_leaf = blk;
                xf->flags |= 1;
            }
            return 0;
        }
        // Unlink the empty block and free it.
        if (uint16_t e = set_link(xf, prev_link, true, next_link)) return e;
        if (uint16_t e = set_link(xf, next_link, false, prev_link)) return e;
        if (leaf) {
            if (xf->hdr.first_leaf == blk) xf->hdr.first_leaf = next_link;
            if (kind == 5 && xf->hdr.last_leaf == blk) xf->hdr.last_leaf = prev_link;
        }
        {
            Pin p;
            if (uint16_t e = idx_get(xf, p, blk)) return e;
            idx_free(xf, p, blk);
        }
        xf->flags |= 1;
        // Without a boundary before the change there was no parent entry to remove.
        if (!had_parent) return 0;
        remove_entry = true;
    } else if (used <= kIdxRoom) {
        // No split: an unchanged boundary stops the recursion here. Otherwise the parent entry is
        // removed and, if a keyed entry remains, replaced by a separator for the new boundary.
        if (uint16_t e = edge_of(area, used, kind, after)) return e;
        if (level == 0 || edge_equal(before, after)) return 0;
        if (!had_parent) return 0;
        remove_entry = true;
        if (after.have) up_len = separator(up, after, blk, kind);
    } else {
        // Split.
        uint16_t cut = 0;
        bool head_cut = false, tail_right = false;
        if (uint16_t e = choose_cut(area, used, kind, leaf, ins_pos, ins_len, orig_first_end, cut, head_cut,
                                    tail_right))
            return e;
        uint8_t left[kBuf], right[kBuf];
        uint16_t ll = cut, rl = 0;
        std::memcpy(left, area, cut);
        // Everything up to the cut goes left; a head cut also prefixes the right half with the key
        // string.
        if (head_cut) {
            // The right block begins with a copy of the key; the head before
            // the cut loses its "more" bit.
            Cuts c;
            uint16_t lead = 0;
            cuts_of(area, used, kind, c, lead);
            uint16_t k = 0;
            for (uint16_t i = 0; i < c.n && c.at[i] <= cut; ++i)
                if (!c.head[i]) k = c.at[i];
            uint16_t z = k;
            while (area[z]) ++z;
            std::memcpy(right, area + k, uint16_t(z - k + 1));
            rl = uint16_t(z - k + 1);
            // The head before the cut: walk the group's heads.
            uint16_t h = uint16_t(z + 1), last = h;
            while (h < cut) {
                last = h;
                uint8_t hb = area[h];
                uint16_t n1 = hb & 7, n2 = (hb & 0x80) ? ((hb >> 3) & 7) : 0;
                h = uint16_t(h + 1 + n1 + n2);
            }
            left[last] = uint8_t(left[last] & ~0x40);
        }
        std::memcpy(right + rl, area + cut, uint16_t(used - cut));
        rl = uint16_t(rl + used - cut);

        uint32_t nb = 0;
        Pin np;
        if (uint16_t e = idx_alloc(xf, np, &nb)) return e;
        // For kinds 3 and 4 the boundary is the last keyed key, which stays in the right half, so
        // the old block keeps the right half and often keeps its parent entry. Kind 5's boundary
        // is the first entry, so the old block keeps the left half. tail_right also puts the new
        // block on the right.
        const bool new_left = kind != 5 && !tail_right;
        const uint8_t* oldb = new_left ? right : left;
        uint16_t oldl = new_left ? rl : ll;
        const uint8_t* newb = new_left ? left : right;
        uint16_t newl = new_left ? ll : rl;
        {
            Node nn{np.data, kind};
            std::memcpy(np.data + kIdxHead, newb, newl);
            nn.set_used(newl);
            if (new_left) {
                nn.set_prev(prev_link);
                nn.set_next(blk);
            } else {
                nn.set_prev(blk);
                nn.set_next(next_link);
            }
            np.dirty = true;
        }
        np.release();
        {
            Pin p;
            if (uint16_t e = idx_get(xf, p, blk)) return e;
            Node n{p.data, kind};
            std::memcpy(p.data + kIdxHead, oldb, oldl);
            std::memset(p.data + kIdxHead + oldl, 0, kIdxRoom - oldl);
            n.set_used(oldl);
            if (new_left)
                n.set_prev(nb);
            else
                n.set_next(nb);
            p.dirty = true;
        }
        // The neighbour on the new block's outer side now points to it, and the file's first or
        // last leaf moves to it when needed.
        if (new_left) {
            if (uint16_t e = set_link(xf, prev_link, true, nb)) return e;
            if (leaf && xf->hdr.first_leaf == blk) {
                xf->hdr.first_leaf = nb;
                xf->flags |= 1;
            }
        } else {
            if (uint16_t e = set_link(xf, next_link, false, nb)) return e;
            if (leaf && kind == 5 && xf->hdr.last_leaf == blk) {
                xf->hdr.last_leaf = nb;
                xf->flags |= 1;
            }
        }
        Edge old_edge, new_edge;
        if (uint16_t e = edge_of(oldb, oldl, kind, old_edge)) return e;
        if (uint16_t e = edge_of(newb, newl, kind, new_edge)) return e;
        // The root split: a new root holds one separator per half, in block order, and the tree
        // grows by one level.
        if (level == 0) {
            // A new root with one entry per half.
            uint32_t rb = 0;
            Pin rp;
            if (uint16_t e = idx_alloc(xf, rp, &rb)) return e;
            uint16_t n = 0;
            uint8_t* a = rp.data + kIdxHead;
            if (new_left) {
                n = uint16_t(n + separator(a + n, new_edge, nb, kind));
                n = uint16_t(n + separator(a + n, old_edge, blk, kind));
            } else {
                n = uint16_t(n + separator(a + n, old_edge, blk, kind));
                n = uint16_t(n + separator(a + n, new_edge, nb, kind));
            }
            Node rn{rp.data, kind};
            rn.set_used(n);
            rp.dirty = true;
            xf->hdr.root = rb;
            xf->hdr.height++;
            xf->flags |= 1;
            return 0;
        }
        if (!had_parent) return 0;
        const bool old_changed = !edge_equal(before, old_edge);
        // Kinds 3 and 4: the new left block's separator goes before the old block's entry (prem
        // stays 0 unless that entry is removed). If the old boundary changed, the old entry is
        // replaced too, with the new separator first, keeping block order.
        if (kind != 5) {
            if (new_edge.have) up_len = separator(up, new_edge, nb, kind);
            if (old_changed) {
                remove_entry = true;
                if (old_edge.have) up_len = uint16_t(up_len + separator(up + up_len, old_edge, blk, kind));
            }
        } else {
            // Kind 5: a changed old boundary replaces the old entry by the old block's and the new
            // block's separators. Otherwise only the new block's separator is inserted right after
            // the old entry.
            if (old_changed) {
                remove_entry = true;
                up_len = separator(up, old_edge, blk, kind);
            }
            uint8_t tmp[KEYIMAGE_MAX + 16];
            uint16_t tl = separator(tmp, new_edge, nb, kind);
            if (remove_entry) {
                std::memcpy(up + up_len, tmp, tl);
                up_len = uint16_t(up_len + tl);
            } else {
                // After the entry of the old block.
                Pin pp;
                if (uint16_t e = idx_get(xf, pp, L.path->block[level - 1])) return e;
                Node pn{pp.data, kind};
                Walk w(pn);
                Ent e;
                uint16_t err = 0;
                uint16_t at = 0;
                while (w.next(e, err))
                    if (e.off == L.path->off[level - 1]) {
                        // e.end includes the header, matching the offset convention of modify.
                        at = e.end;
                        break;
                    }
                if (err) return err;
                if (!at) return 60;
                pp.release();
                return modify(L, level - 1, L.path->block[level - 1], at, 0, tmp, tl);
            }
        }
    }
    // Change the parent's entry for this block.
    uint32_t pb = L.path->block[level - 1];
    uint16_t poff = L.path->off[level - 1];
    uint16_t prem = 0;
    {
        Pin pp;
        if (uint16_t e = idx_get(xf, pp, pb)) return e;
        Node pn{pp.data, kind};
        if (pn.used() == 0xFFFF) return 60;
        Walk w(pn);
        Ent e;
        uint16_t err = 0;
        bool hit = false;
        while (w.next(e, err))
            if (e.off == poff) {
                hit = true;
                break;
            }
        if (err) return err;
        if (!hit || e.num != blk) return 60;
        if (remove_entry) {
            if (kind == 5) {
                // Upper levels hold one group per entry.
                if (!e.keyed || e.more) return 60;
                poff = e.key_off;
                prem = uint16_t(e.end - e.key_off);
            } else {
                prem = uint16_t(e.end - e.off);
            }
        }
    }
    // Nothing to remove or insert: the parent is untouched and the recursion stops.
    if (!up_len && !prem) return 0;
    return modify(L, level - 1, pb, poff, prem, up, up_len);
}

// Root shrink: a root with a single entry gives way to its child.
uint16_t shrink_root(IndexFile* xf) {
    // Repeats while the root is above the leaves and holds exactly one entry: the root block is
    // freed and its only child becomes the root, one level lower. A root with two or more entries
    // ends the loop; an empty one returns 60 or the walk error.
    while (xf->hdr.height > 0) {
        Pin p;
        uint32_t rb = xf->hdr.root;
        if (uint16_t e = idx_get(xf, p, rb)) return e;
        Node n{p.data, xf->hdr.kind};
        if (n.used() == 0xFFFF) return 60;
        Walk w(n);
        Ent e;
        uint16_t err = 0;
        if (!w.next(e, err)) return err ? err : 60;
        Ent e2;
        if (w.next(e2, err)) return 0;
        if (err) return err;
        idx_free(xf, p, rb);
        xf->hdr.root = e.num;
        xf->hdr.height--;
        xf->flags |= 1;
    }
    return 0;
}

// Each update increments counter. The append hint and cursors compare their stored counter against
// it, so any other change in between invalidates them.
void changed(IndexFile* xf) {
    idx_forget(xf);
    xf->counter++;
    xf->saved_counter = xf->counter;
}

}  // namespace

}  // namespace qx::fe

using namespace qx::fe;

namespace qx::fe {

namespace {

// Enables the append fast path of FILEIDXINSERT; set_index_append switches it.
bool g_index_append = true;

// Where a key goes that is greater than every key of the file: the end of
// the last leaf (kinds 3 and 4: before its sentinel). 0 when the leaf is not
// the last one or does not end as such a leaf does. fits: an entry of that
// many bytes goes in without a split, which changes nothing above the leaf.
uint16_t last_leaf_end(IndexFile* xf, uint32_t leaf, uint16_t entry_len, bool& fits) {
    // Returns 0 when the block cannot be read, is not the last leaf (next link not 0), or is
    // empty. For kind 5 the end of the data is returned. For kinds 3 and 4 the last 2 + width
    // bytes must start with 0xFF, 0x00, and the offset of that sentinel is returned. Example: a
    // width of 4 gives a 6-byte sentinel at n.end() - 6.
    fits = false;
    Pin p;
    if (idx_get(xf, p, leaf)) return 0;
    Node n{p.data, xf->hdr.kind};
    const uint16_t used = n.used();
    if (used == 0xFFFF || n.next() != 0) return 0;
    fits = uint32_t(used) + entry_len <= kIdxRoom;
    if (xf->hdr.kind == 5) return used ? n.end() : 0;
    const uint16_t sentinel = uint16_t(2 + width_of(xf->hdr.kind));
    if (used < sentinel) return 0;
    const uint16_t at = uint16_t(n.end() - sentinel);
    if (p.data[at] != 0xFF || p.data[at + 1] != 0) return 0;
    // The entry before the sentinel ends there (a keyed entry's zero, or a
    // repeat entry): the sentinel is an entry of its own.
    return at;
}

}  // namespace

void set_index_append(bool on) {
    g_index_append = on;
}

}  // namespace qx::fe

QX_EXPORT uint16_t FILEIDXINSERT(INDEXCURSOR* cur, const KEYIMAGE* key, uint32_t record_id) {
    // Inserts the key with record_id into the index behind the cursor. A key greater than the
    // hinted greatest key goes straight to the end of the last leaf. Otherwise the tree is
    // descended, the position among equal keys is chosen, and modify splits blocks upward as
    // needed. Bit 0 of cur->flags reports whether an equal key already existed.
    IndexFile* xf = index_file_of(cur);
    // key->length counts a trailing byte, so at least 2 is needed; the key is then cut to
    // KEYIMAGE_MAX - 1 bytes.
    if (!xf || !key || !key->bytes || key->length < 2) return 41;
    if (uint16_t e = idx_prepare(xf)) return e;
    uint16_t len = uint16_t(key->length - 1);
    if (len > KEYIMAGE_MAX - 1) len = KEYIMAGE_MAX - 1;
    const uint8_t* k = key->bytes;
    // A key may not start with 0xFF, which is how the kind 3 and 4 sentinel starts, nor hold a
    // zero byte, which ends keys in entries.
    if (k[0] == 0xFF || std::memchr(k, 0, len)) return 41;
    const uint16_t kind = xf->hdr.kind;
    const uint16_t w = width_of(kind);
    Path path;
    Spot s;
    bool found = false;
    uint32_t leaf = 0;
    // A key greater than the greatest the file holds, nothing changed since
    // that one went in: the end of the last leaf, without a descent.
    AppendHint* hint = xf->append.get();
    // The hint is used only while no other change has happened since it was recorded and the new
    // key is strictly greater than the hinted one.
    if (g_index_append && hint && hint->counter == xf->counter && key_cmp(k, len, hint->key, hint->len) > 0) {
        uint8_t bytes[KEYIMAGE_MAX + 16];
        std::memcpy(bytes, k, len);
        bytes[len] = 0;
        uint16_t bl = uint16_t(len + 1);
        if (kind == 5) {
            bl = uint16_t(bl + put_head(bytes + bl, record_id, 0, false));
        } else {
            put_num(bytes + bl, record_id, w);
            bl = uint16_t(bl + w);
        }
        bool fits = false;
        const uint16_t pos = last_leaf_end(xf, hint->leaf, bl, fits);
        if (pos) {
            path = hint->path;
            Level L{xf, &path, kind};
            // The stored path is that of the hinted leaf, valid as long as the counter matched.
            const uint16_t e = modify(L, xf->hdr.height, hint->leaf, pos, 0, bytes, bl);
            changed(xf);
            // Without a split the leaf stays the last one and the blocks
            // above it as they were.
            if (e || !fits) {
                xf->append.reset();
                if (e) return e;
            } else {
                hint->counter = xf->counter;
                std::memcpy(hint->key, k, len);
                hint->len = len;
            }
            // A key above every stored key cannot be present, so the presence bit is cleared.
            cur->flags = uint16_t(cur->flags & ~1u);
            return 0;
        }
        xf->append.reset();
    }
    if (uint16_t e = idx_descend(xf, k, len, kAnySeq, &path, s, found, leaf, true)) return e;
    bool present = found && key_cmp(s.key, s.key_len, k, len) == 0;
    uint32_t seq = 0;
    uint16_t pos = 0;
    uint8_t bytes[KEYIMAGE_MAX + 16];
    uint16_t bl = 0;
    if (kind != 5) {
        if (!found) return 60;
        // Kinds 3 and 4: the new number takes the keyed entry's number slot, and the former
        // number, after the added zero, becomes a repeat entry. Example with width 4: 'a','b',0,N1
        // becomes 'a','b',0,N2,0,N1.
        if (present) {
            pos = uint16_t(s.key_off + s.key_len + 1);
            put_num(bytes, record_id, w);
            bytes[w] = 0;
            bl = uint16_t(w + 1);
        } else {
            // Absent key: a new keyed entry goes before the next greater key.
            pos = s.key_off;
        }
    } else if (found) {
        if (present) {
            // Kind 5: a new head with the next sequence number and its "more" bit set goes in at
            // the found entry.
            seq = s.seq + 1;
            pos = s.entry_off;
            bl = put_head(bytes, record_id, seq, true);
        } else {
            pos = s.key_off;
        }
    } else {
        // Nothing at or after the key in this leaf: the key goes to its end;
        // an equal key opening the next leaf still counts.
        Pin p;
        if (uint16_t e = idx_get(xf, p, leaf)) return e;
        Node n{p.data, kind};
        if (n.used() == 0xFFFF) return 60;
        pos = n.end();
        uint32_t nb = n.next();
        p.release();
        if (nb) {
            Pin p2;
            if (uint16_t e = idx_get(xf, p2, nb)) return e;
            Node n2{p2.data, kind};
            if (n2.used() == 0xFFFF) return 60;
            Walk w2(n2);
            Ent e;
            uint16_t err = 0;
            // The next leaf's first entry having the same key continues its sequence numbering.
            if (w2.next(e, err) && key_cmp(n2.d + e.key_off, e.key_len, k, len) == 0) {
                present = true;
                seq = e.seq + 1;
            }
            if (err) return err;
        }
    }
    // With the file's flag bit 2 set, an equal key is refused with 57.
    if (present && (xf->flags & 2)) return 57;
    if (!bl) {
        std::memcpy(bytes, k, len);
        bytes[len] = 0;
        bl = uint16_t(len + 1);
        if (kind == 5) {
            bl = uint16_t(bl + put_head(bytes + bl, record_id, seq, false));
        } else {
            put_num(bytes + bl, record_id, w);
            bl = uint16_t(bl + w);
        }
    }
    // The greatest key so far, at the end of the last leaf: the next greater
    // one may go there directly.
    bool fits = false;
    // Checked before modify, on the leaf as it is before insertion; the hint is recorded only for
    // a new greatest key that goes in without a split.
    const bool at_end = g_index_append && !present && pos && pos == last_leaf_end(xf, leaf, bl, fits) && fits;
    Level L{xf, &path, kind};
    uint16_t e = modify(L, xf->hdr.height, leaf, pos, 0, bytes, bl);
    changed(xf);
    if (e || !at_end) {
        xf->append.reset();
        if (e) return e;
    } else {
        // If allocation fails no hint is kept; the insertion itself still succeeds.
        if (!xf->append) xf->append.reset(new (std::nothrow) AppendHint);
        if (AppendHint* h = xf->append.get()) {
            h->counter = xf->counter;
            h->leaf = leaf;
            h->path = path;
            std::memcpy(h->key, k, len);
            h->len = len;
        }
    }
    cur->flags = uint16_t((cur->flags & ~1u) | (present ? 1 : 0));
    return 0;
}

QX_EXPORT uint16_t FILEIDXDELETE(INDEXCURSOR* cur, const KEYIMAGE* key, uint32_t record_id) {
    // Removes the entry for key and record_id, or for the cursor's key and record when key is
    // null. The leaf bytes to drop are chosen per entry shape. Repeat entries of the key may be
    // pulled from the next leaf. modify rebalances upward and shrink_root drops single-entry
    // roots. A cursor on the removed entry moves to the next entry, or to the last one.
    IndexFile* xf = index_file_of(cur);
    if (!xf) return 41;
    if (uint16_t e = idx_prepare(xf)) return e;
    const uint16_t kind = xf->hdr.kind;
    const uint16_t w = width_of(kind);
    uint8_t k[KEYIMAGE_MAX + 1];
    uint16_t len;
    if (!key) {
        // Without a key the cursor must be positioned, or 10 is returned.
        if (cur->block == 0) return 10;
        len = uint16_t(strnlen(reinterpret_cast<const char*>(cur->key), KEYIMAGE_MAX));
        std::memcpy(k, cur->key, len);
        record_id = cur->record_id;
    } else {
        if (!key->bytes || key->length < 2) return 41;
        len = uint16_t(key->length - 1);
        if (len > KEYIMAGE_MAX - 1) len = KEYIMAGE_MAX - 1;
        std::memcpy(k, key->bytes, len);
    }
    k[len] = 0;
    Path path;
    Spot s;
    uint16_t e = idx_locate(xf, k, len, record_id, 0, false, &path, s);
    // A 62 from idx_locate is returned as 61.
    if (e == 62) e = 61;
    if (e) return e;

    // A cursor on the entry moves on to the next one.
    bool cursor_here =
        cur->block != 0 && cur->record_id == record_id &&
        key_cmp(cur->key, uint16_t(strnlen(reinterpret_cast<const char*>(cur->key), KEYIMAGE_MAX)), k, len) ==
            0;
    // The next entry is found before the removal changes any offsets; 10 or 62 from the step means
    // there is none.
    Spot after = s;
    bool has_after = false;
    if (cursor_here) {
        uint16_t r = idx_step_next(xf, after, nullptr);
        if (r == 0)
            has_after = true;
        else if (r != 10 && r != 62)
            return r;
    }

    // The bytes to remove from the leaf.
    uint16_t off = 0, rem = 0;
    uint8_t ins[kBuf];
    uint16_t ins_len = 0;
    bool pull_next = false;
    uint32_t next_block = 0;
    {
        Pin p;
        if (uint16_t r = idx_get(xf, p, s.block)) return r;
        Node n{p.data, kind};
        Walk wk(n);
        // The walk starts at the entry's key (its group), which a lookup
        // has just found; leading repeat entries are walked from the start.
        if (s.key_off >= kIdxHead && s.key_off <= s.entry_off && s.entry_off < wk.stop &&
            (kind == 5 || n.d[s.key_off]))
            wk.pos = s.key_off;
        Ent en, prev, following;
        uint16_t err = 0;
        bool hit = false, have_prev = false, have_following = false;
        while (wk.next(en, err)) {
            if (en.off == s.entry_off) {
                hit = true;
                have_following = wk.next(following, err);
                break;
            }
            prev = en;
            have_prev = true;
        }
        if (err) return err;
        if (!hit) return 60;
        if (kind != 5) {
            // A repeat entry is removed whole.
            if (!en.keyed) {
                off = en.off;
                rem = uint16_t(en.end - en.off);
            } else if (have_following && !following.keyed) {
                off = uint16_t(en.end - w);
                rem = uint16_t(w + 1);
            } else {
                off = en.off;
                rem = uint16_t(en.end - en.off);
                // The key's last entry here: its run may go on as leading repeats of the next
                // block, which must then regain the key string.
                if (!have_following && n.next()) {
                    next_block = n.next();
                    pull_next = true;
                }
            }
            uint16_t left = uint16_t(n.used() - rem);
            // A remainder of 1 or 2 bytes is refused with 60.
            if (left > 0 && left < 3 && !pull_next) return 60;
        } else {
            // Kind 5: a single-head group is removed from its key to its end; a head with the
            // "more" bit, or a keyed head with it, loses only its own bytes.
            if (en.keyed && !en.more) {
                off = en.key_off;
                rem = uint16_t(en.end - en.key_off);
            } else if (en.keyed || en.more) {
                off = en.off;
                rem = uint16_t(en.end - en.off);
            } else {
                // The key's last head: the head before it ends the key.
                if (!have_prev) return 60;
                // The previous head is re-inserted with bit 0x40 cleared, so it closes the group.
                off = prev.off;
                rem = uint16_t(en.end - prev.off);
                std::memcpy(ins, n.d + prev.off, prev.end - prev.off);
                ins[0] = uint8_t(ins[0] & ~0x40);
                ins_len = uint16_t(prev.end - prev.off);
            }
        }
        (void)have_prev;
    }
    if (pull_next) {
        // The key's run goes on in the next block: its leading repeat entries
        // move in behind the key string, as many as fit.
        Pin p, q;
        if (uint16_t r = idx_get(xf, q, next_block)) return r;
        Node nq{q.data, kind};
        if (nq.used() == 0xFFFF) return 60;
        uint16_t moved = 0, take_end = kIdxHead;
        {
            Walk wq(nq);
            Ent eq;
            uint16_t err = 0;
            if (uint16_t r = idx_get(xf, p, s.block)) return r;
            Node np{p.data, kind};
            // Room is the leaf's free space after the removal. The first moved entry costs the
            // key, its zero and a number; each later one costs 1 + w. Example: a 5-byte key with w
            // = 4 costs 10, then 5 each.
            uint16_t room = uint16_t(kIdxRoom - np.used() + rem);
            uint16_t need = uint16_t(len + 1);
            while (wq.next(eq, err) && !eq.keyed) {
                uint16_t add = moved == 0 ? uint16_t(need + w) : uint16_t(1 + w);
                if (add > room) break;
                if (moved == 0) {
                    std::memcpy(ins, k, len);
                    ins[len] = 0;
                    put_num(ins + len + 1, eq.num, w);
                    ins_len = uint16_t(len + 1 + w);
                } else {
                    std::memcpy(ins + ins_len, q.data + eq.off, 1 + w);
                    ins_len = uint16_t(ins_len + 1 + w);
                }
                room = uint16_t(room - add);
                take_end = eq.end;
                ++moved;
            }
            if (err) return err;
        }
        if (moved == 0) {
            pull_next = false;
        } else {
            // Remove the moved entries from the next block.
            uint16_t qused = nq.used();
            uint16_t cut = uint16_t(take_end - kIdxHead);
            // Moved bytes are dropped from the front of the next block and the freed tail is
            // zeroed.
            std::memmove(q.data + kIdxHead, q.data + take_end, qused - cut);
            std::memset(q.data + kIdxHead + qused - cut, 0, cut);
            q.dirty = true;
            if (qused - cut == 0) {
                // Emptied: unlink and free it (it had no entry above).
                uint32_t qp = nq.prev(), qn = nq.next();
                idx_free(xf, q, next_block);
                q.release();
                p.release();
                if (uint16_t r = set_link(xf, qp, true, qn)) return r;
                if (uint16_t r = set_link(xf, qn, false, qp)) return r;
            } else {
                nq.set_used(uint16_t(qused - cut));
            }
        }
    }
    Level L{xf, &path, kind};
    e = modify(L, xf->hdr.height, s.block, off, rem, ins, ins_len);
    // Only a successful removal is followed by shrink_root; changed runs either way.
    if (!e) e = shrink_root(xf);
    changed(xf);
    if (e) return e;
    if (cursor_here) {
        if (has_after) {
            cursor_take(cur, xf, after);
            // Offsets may have moved, so a counter one behind forces a new lookup on the cursor's
            // next use.
            cur->counter = xf->counter - 1;  // offsets moved: looked up again on use
        } else {
            Spot last;
            // No next entry: the cursor moves to the last entry, or is cleared when the index is
            // empty (10).
            uint16_t r = idx_last_entry(xf, last);
            if (r == 0)
                cursor_take(cur, xf, last);
            else if (r == 10)
                cur->block = 0;
            else
                return r;
        }
    }
    return 0;
}
