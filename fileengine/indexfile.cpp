// Index files: opening, creating, flushing, releasing and closing, the header
// and the block allocator, and the walk over a block's entries.
//
// Format. An index file lies beside its data file, named by the data file's
// base name, a full stop and the index's number in decimal (1 to 999). It
// is a B+tree of 512-byte blocks; block n lies at n * 512, every number is
// little-endian, and blocks go through the session's block cache.
//
// Block 0 is the header (30 bytes, then zeros):
//    0  4  first free block (0: none)
//    4  4  number of free blocks
//    8  4  root block
//   12  4  first leaf (leftmost)
//   16  4  number of blocks, block 0 included (the next block appended)
//   20  2  height: levels above the leaves (0: the root is a leaf)
//   22  2  kind: 3, 4 or 5 (0 to 2 are read as 3)
//   24  2  2 in kinds 3 and 4, 0 in kind 5
//   26  4  last leaf (kind 5; 0 in kinds 3 and 4)
// A new file is the header and block 1, a root leaf without records: root
// and first leaf 1, 2 blocks, height 0. Its kind follows the data file's format
// version: 5 for version 5, 4 for version 4, else 3.
//
// Every other block in use is a node:
//    0  4  previous block on the same level (0: none); in a free block the
//          next free block (0 ends the free list)
//    4  4  next block on the same level (0: none)
//    8  2  the count of entry bytes, less 1 in kinds 3 and 4, as it is in
//          kind 5
//   10     the entries, at most 502 bytes
// Every level, leaves included, is a doubly linked list in key order. A key
// is a key image: at most 100 bytes, never beginning with 0xFF, ended by a
// zero byte, compared as unsigned bytes (a key before every longer key it
// begins). In a leaf an entry's number is a record id, in an upper level the
// child block.
//
// Kinds 3 and 4 (numbers of 3 bytes in kind 3, of 4 bytes in kind 4):
//   keyed entry   the key, a zero byte, the number
//   repeat entry  a zero byte, the number: the key of the nearest keyed
//                 entry before it (a block may begin with repeat entries,
//                 which continue the last key of the block before it)
// The last block of every level ends with the sentinel entry, key 0xFF; a
// new root holds only the sentinel with number 0. An upper entry holds the
// greatest key of its child and is always keyed; the sentinel of an upper
// level points at its rightmost child.
//
// Kind 5 groups entries by key: the key, a zero byte, then one or more
// heads, each followed by its numbers. A head byte: bits 0-2 the bytes of
// the first number (0 to 4; 0 means 0); bit 7 clear: bits 3-5 are the
// sequence number itself (0 to 7); bit 7 set: bits 3-5 the bytes of the
// sequence number, which follows the first number; bit 6 set: another head
// of the same key follows. Numbers take the fewest bytes, low byte first.
// The entries of one key lie newest first, by falling sequence number (the
// first entry of a key gets 0, a further one the key's highest plus 1). An
// upper entry holds the key and sequence number of its child's first entry.
// Kind 5 has no sentinel; a new root is empty.
//
// Blocks are taken from the head of the free list, else appended; a freed
// block goes to the head of the list. The header is kept in memory and
// written back when the file is flushed, released or closed.
//
// A reader may rely on: every block number below the header's block count;
// each level's neighbours pointing at each other; keys never falling along a
// level; a height below 32. A damaged file gives 60 (a count out of range,
// an entry running past it, a bad head, a key too long or empty, a missing
// sentinel), 61 (a link that is 0 or beyond the file where a block is
// needed, a loop, a neighbour that does not point back, keys that go back,
// an empty kind-5 leaf other than the root), 62 (a kind above 5 met by a
// tree operation, a kind 3 or 4 leaf without any entry) or 89 (a kind above
// 5 when opened); never a read outside a block.
#include <algorithm>
#include <vector>

#include "index_internal.h"
#include "journal.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"

namespace qx::fe {

namespace {

IndexFile* g_files = nullptr;        // every open index file of the process
std::vector<IndexFile*> g_by_id(1);  // id -> file (0 is none)

uint32_t register_id(IndexFile* xf) {
    for (size_t i = 1; i < g_by_id.size(); ++i)
        if (!g_by_id[i]) {
            g_by_id[i] = xf;
            return uint32_t(i);
        }
    g_by_id.push_back(xf);
    return uint32_t(g_by_id.size() - 1);
}

void unlink_file(IndexFile* xf) {
    for (IndexFile** p = &g_files; *p; p = &(*p)->next)
        if (*p == xf) {
            *p = xf->next;
            break;
        }
    if (xf->id < g_by_id.size()) g_by_id[xf->id] = nullptr;
}

bool same_ctx(const IndexFile* xf, const FEDRIVERCTX* ctx) {
    return xf->ctx.session == ctx->session && xf->ctx.heap == ctx->heap;
}

void header_to_bytes(const IdxHeader& h, uint8_t* b) {
    wr32(b, h.free_head);
    wr32(b + 4, h.free_count);
    wr32(b + 8, h.root);
    wr32(b + 12, h.first_leaf);
    wr32(b + 16, h.blocks);
    wr16(b + 20, h.height);
    wr16(b + 22, h.kind);
    wr16(b + 24, h.word24);
    wr32(b + 26, h.last_leaf);
}

uint16_t read_header(IndexFile* xf) {
    Pin pin;
    if (uint16_t e = pin.get(idx_cache(xf), &xf->cf, 0)) return e;
    const uint8_t* b = pin.data;
    IdxHeader h;
    h.free_head = rd32(b);
    h.free_count = rd32(b + 4);
    h.root = rd32(b + 8);
    h.first_leaf = rd32(b + 12);
    h.blocks = rd32(b + 16);
    h.height = rd16(b + 20);
    h.kind = rd16(b + 22);
    h.word24 = rd16(b + 24);
    h.last_leaf = rd32(b + 26);
    if (h.kind <= 2) h.kind = 3;
    idx_forget(xf);
    xf->hdr = h;
    xf->saved_counter = xf->counter;
    return 0;
}

uint16_t open_handle(IndexFile* xf) {
    uint16_t h = kClosed;
    uint16_t e = storage_open(xf->owner, xf->name, xf->writable ? 2 : 0, false, &h);
    if (e) return e;
    xf->cf.handle = h;
    xf->cf.position = -1;
    return 0;
}

// Writes a changed header and the file's blocks.
uint16_t write_back(IndexFile* xf) {
    if (xf->cf.handle == kClosed) return 0;
    if (xf->flags & 1) {
        if (uint16_t e = idx_write_header(xf)) return e;
    }
    return BLKFLUSHFILE(idx_cache(xf), &xf->cf);
}

uint16_t close_handle(IndexFile* xf) {
    if (xf->cf.handle == kClosed) return 0;
    BLKDROPFILE(idx_cache(xf), &xf->cf);
    return storage_close(xf->owner, &xf->cf.handle);
}

// The header and block 1 of a new file, an empty root leaf, into the cache.
uint16_t write_empty(IndexFile* xf, uint16_t version) {
    IdxHeader hd;
    hd.kind = version == 5 ? 5 : version == 4 ? 4 : 3;
    hd.word24 = hd.kind == 5 ? 0 : 2;
    hd.last_leaf = hd.kind == 5 ? 1 : 0;
    xf->hdr = hd;
    xf->saved_counter = xf->counter;
    xf->flags &= uint16_t(~1u);
    Pin p0, p1;
    if (uint16_t e = p0.get(idx_cache(xf), &xf->cf, 0, true)) return e;
    header_to_bytes(hd, p0.data);
    if (uint16_t e = p1.get(idx_cache(xf), &xf->cf, 1, true)) return e;
    Node n{p1.data, hd.kind};
    if (hd.kind == 5) {
        n.set_used(0);
    } else {
        uint16_t w = width_of(hd.kind);
        p1.data[kIdxHead] = 0xFF;
        n.set_used(uint16_t(2 + w));
    }
    return 0;
}

uint16_t destroy(IndexFile* xf) {
    const uint16_t e = journal::detach(&xf->cf);
    unlink_file(xf);
    delete xf;
    return e;
}

}  // namespace

IndexFile* index_file_of(const INDEXCURSOR* cur) {
    if (!cur || cur->file_id == 0 || cur->file_id >= g_by_id.size()) return nullptr;
    return g_by_id[cur->file_id];
}

BLOCKCACHE* idx_cache(IndexFile* xf) {
    return cache_of(xf->ctx.session);
}

uint16_t idx_write_header(IndexFile* xf) {
    // Block 0 holds the header and zeros: when it cannot be read it is
    // written without being read.
    Pin pin;
    if (pin.get(idx_cache(xf), &xf->cf, 0))
        if (uint16_t e = pin.get(idx_cache(xf), &xf->cf, 0, true)) return e;
    header_to_bytes(xf->hdr, pin.data);
    pin.dirty = true;
    xf->flags &= uint16_t(~1u);
    return 0;
}

// Empties an open file in place, as a new file of that version: its header
// and root leaf in the cache, written at the next commit; the blocks beyond
// them are no longer used (the caller cuts them off after the commit).
uint16_t idx_empty(IndexFile* xf, uint16_t version) {
    if (xf->cf.handle == kClosed) {
        if (uint16_t e = open_handle(xf)) return e;
    }
    if (qx::cache::discard_file(idx_cache(xf), &xf->cf)) return msg::kFileIsBusy;
    idx_forget(xf);
    // Every cursor's place is gone.
    xf->counter++;
    return write_empty(xf, version);
}

// A changed header into block 0 (in the cache), for a commit.
uint16_t idx_put_header(IndexFile* xf) {
    if (!(xf->flags & 1) || xf->cf.handle == kClosed) return 0;
    return idx_write_header(xf);
}

uint16_t idx_prepare(IndexFile* xf) {
    if (!idx_cache(xf)) return 88;
    if (xf->cf.handle == kClosed) {
        if (uint16_t e = open_handle(xf)) return e;
    }
    if (xf->saved_counter != xf->counter) {
        if (xf->flags & 1) return 89;
        if (uint16_t e = read_header(xf)) return e;
    }
    if (xf->hdr.kind > 5) return 62;
    return 0;
}

uint16_t idx_get(IndexFile* xf, Pin& pin, uint32_t block) {
    if (block == 0 || block >= xf->hdr.blocks) return 61;
    return pin.get(idx_cache(xf), &xf->cf, block);
}

uint16_t idx_alloc(IndexFile* xf, Pin& pin, uint32_t* block) {
    idx_forget(xf);
    IdxHeader& h = xf->hdr;
    uint32_t b;
    if (h.free_head) {
        b = h.free_head;
        if (b >= h.blocks) return 61;
        if (uint16_t e = pin.get(idx_cache(xf), &xf->cf, b)) return e;
        h.free_head = rd32(pin.data);
        if (h.free_count) h.free_count--;
    } else {
        b = h.blocks;
        if (uint16_t e = pin.get(idx_cache(xf), &xf->cf, b, true)) return e;
        h.blocks++;
    }
    std::memset(pin.data, 0, kIdxBlock);
    pin.dirty = true;
    xf->flags |= 1;
    *block = b;
    return 0;
}

void idx_free(IndexFile* xf, Pin& pin, uint32_t block) {
    idx_forget(xf);
    IdxHeader& h = xf->hdr;
    std::memset(pin.data, 0, kIdxHead);
    wr32(pin.data, h.free_head);
    pin.dirty = true;
    h.free_head = block;
    h.free_count++;
    xf->flags |= 1;
}

uint16_t put_head(uint8_t* p, uint32_t num, uint32_t seq, bool more) {
    uint16_t n1 = num_bytes(num);
    uint8_t h = uint8_t(n1);
    uint16_t n = 1;
    put_num(p + n, num, n1);
    n = uint16_t(n + n1);
    if (seq <= 7) {
        h = uint8_t(h | (seq << 3));
    } else {
        uint16_t n2 = num_bytes(seq);
        h = uint8_t(h | 0x80 | (n2 << 3));
        put_num(p + n, seq, n2);
        n = uint16_t(n + n2);
    }
    if (more) h |= 0x40;
    p[0] = h;
    return n;
}

}  // namespace qx::fe

using namespace qx::fe;

namespace {

uint16_t make_cursor(IndexFile* xf, INDEXCURSOR** out) {
    auto* cur = static_cast<INDEXCURSOR*>(heap_alloc(xf->ctx.heap, sizeof(INDEXCURSOR)));
    if (!cur) return 88;
    std::memset(cur, 0, sizeof *cur);
    cur->sequence = kAnySeq;
    cur->file_id = xf->id;
    cur->counter = xf->counter - 1;
    xf->cursors++;
    *out = cur;
    return 0;
}

}  // namespace

QX_EXPORT uint16_t FILEIDXOPEN(FEDRIVERCTX* ctx, INDEXREC* index, uint16_t version, uint16_t flags,
                               void* /*reserved*/, INDEXCURSOR** out) {
    if (!ctx || !index || !index->file || !out) return 41;
    *out = nullptr;
    FILEOBJECT* f = index->file;
    const std::string name = companion_name(f, index->number ? index->number : 1);
    IndexFile* found = nullptr;
    for (IndexFile* x = g_files; x; x = x->next)
        if (same_ctx(x, ctx) && compare_i(x->name.c_str(), name.c_str()) == 0) {
            found = x;
            break;
        }
    const bool create = flags & IDXOPEN_CREATE;
    if (create) {
        if (version > 5) return 41;
        if (found) return 43;
    }
    if (found) return make_cursor(found, out);
    if (!cache_of(ctx->session)) return 88;
    // A new index file begins a transaction of its own: what the journal
    // kept of an earlier file of that number is committed first.
    if (create)
        if (uint16_t e = journal::commit(f)) return e;

    auto* xf = new (std::nothrow) IndexFile;
    if (!xf) return 88;
    xf->ctx = *ctx;
    xf->owner = f;
    xf->name = name;
    xf->flags = (flags & IDXOPEN_UNIQUE) ? 2 : 0;
    xf->writable = create || (f->share & SH_WRITE);
    xf->saved_counter = xf->counter - 1;
    uint16_t h = kClosed;
    uint16_t e = storage_open(f, name, xf->writable ? 2 : 0, create, &h);
    if (e) {
        delete xf;
        return e;
    }
    xf->cf.handle = h;
    journal::attach_index(xf, index->number ? index->number : 1);
    auto fail = [&](uint16_t err) {
        BLKDROPFILE(idx_cache(xf), &xf->cf);
        journal::detach(&xf->cf);
        storage_close(f, &xf->cf.handle);
        if (create) DOSDELETEFILE(name.c_str());
        delete xf;
        return err;
    };
    if (create) {
        if ((e = write_empty(xf, version))) return fail(e);
        if ((e = BLKFLUSHFILE(idx_cache(xf), &xf->cf))) return fail(e);
    } else {
        if ((e = read_header(xf))) return fail(e);
        if (xf->hdr.kind > 5) return fail(89);
    }
    xf->id = register_id(xf);
    xf->next = g_files;
    g_files = xf;
    e = make_cursor(xf, out);
    if (e) {
        write_back(xf);
        close_handle(xf);
        destroy(xf);
    }
    return e;
}

QX_EXPORT uint16_t FILEIDXSETNAME(INDEXCURSOR* cur, const char* name) {
    IndexFile* xf = index_file_of(cur);
    if (!xf || !name) return 41;
    if (uint16_t e = write_back(xf)) return e;
    if (uint16_t e = close_handle(xf)) return e;
    xf->name = name;
    return 0;
}

QX_EXPORT uint16_t FILEIDXCLOSE(INDEXCURSOR* cur) {
    IndexFile* xf = index_file_of(cur);
    if (!xf) return 41;
    uint16_t e = 0;
    if (--xf->cursors == 0) {
        e = write_back(xf);
        uint16_t c = close_handle(xf);
        if (!e) e = c;
        FEDRIVERCTX ctx = xf->ctx;
        const uint16_t d = destroy(xf);
        if (!e) e = d;
        heap_free(ctx.heap, cur);
    } else {
        heap_free(xf->ctx.heap, cur);
    }
    return e;
}

QX_EXPORT uint16_t FILEIDXFLUSH(INDEXCURSOR* cur) {
    IndexFile* xf = index_file_of(cur);
    if (!xf) return 41;
    if (xf->cf.handle == kClosed) return 0;
    const bool current = cur->counter == xf->counter;
    if (uint16_t e = write_back(xf)) return e;
    if (journal::written(&xf->cf)) {
        if (uint16_t e = DOSCOMMITFILE(xf->cf.handle)) return e;
        journal::synced(&xf->cf);
    }
    xf->counter++;
    xf->saved_counter = xf->counter;
    if (current) cur->counter = xf->counter;
    return 0;
}

QX_EXPORT uint16_t FILEIDXRELEASE(INDEXCURSOR* cur, uint16_t* count) {
    IndexFile* xf = index_file_of(cur);
    if (count) *count = 0;
    if (!xf) return 41;
    if (xf->cf.handle == kClosed) return 0;
    if (uint16_t e = write_back(xf)) return e;
    if (uint16_t e = close_handle(xf)) return e;
    if (count) *count = 1;
    return 0;
}

QX_EXPORT uint16_t FILEIDXRELEASEALL(FEDRIVERCTX* ctx, uint16_t* count) {
    if (count) *count = 0;
    if (!ctx) return 41;
    for (IndexFile* x = g_files; x; x = x->next) {
        if (!same_ctx(x, ctx) || x->cf.handle == kClosed) continue;
        if (uint16_t e = write_back(x)) return e;
        if (uint16_t e = close_handle(x)) return e;
        if (count) (*count)++;
    }
    return 0;
}

QX_EXPORT uint16_t FILEIDXREFRESH(INDEXCURSOR* cur) {
    IndexFile* xf = index_file_of(cur);
    if (!xf) return 41;
    if (xf->flags & 1) return 89;
    xf->counter++;
    if (xf->cf.handle != kClosed) {
        if (uint16_t e = BLKFLUSHFILE(idx_cache(xf), &xf->cf)) return e;
        BLKDROPFILE(idx_cache(xf), &xf->cf);
    }
    return 0;
}

namespace qx::fe {

uint16_t idx_files_of(FILEOBJECT* f, std::vector<IndexFile*>* files, std::vector<INDEXCURSOR*>* opened) {
    for (LISTNODE* n = f->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        INDEXCURSOR* cur = nullptr;
        if (ix->state == 7 && ix->driver_handle) {
            cur = static_cast<INDEXCURSOR*>(ix->driver_handle);
        } else if (ix->state == 3) {
            if (DOSTESTFILE(companion_name(f, ix->number ? ix->number : 1).c_str())) continue;
            const uint16_t flags = (ix->unique || (ix->flags & IX_UNIQUE)) ? IDXOPEN_UNIQUE : 0;
            if (uint16_t e = FILEIDXOPEN(reinterpret_cast<FEDRIVERCTX*>(&f->driver_context), ix, f->version, flags, nullptr, &cur)) return e;
            opened->push_back(cur);
        } else {
            continue;
        }
        IndexFile* xf = index_file_of(cur);
        if (xf && std::find(files->begin(), files->end(), xf) == files->end()) files->push_back(xf);
    }
    return 0;
}

}  // namespace qx::fe
