// Index files: opening, creating, flushing, releasing and closing, the header
// and the block allocator, and the walk over a block's entries.
#include <vector>

#include "index_internal.h"
#include "journal.h"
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
        IdxHeader hd;
        hd.kind = version == 5 ? 5 : version == 4 ? 4 : 3;
        hd.word24 = hd.kind == 5 ? 0 : 2;
        hd.last_leaf = hd.kind == 5 ? 1 : 0;
        xf->hdr = hd;
        xf->saved_counter = xf->counter;
        Pin p0, p1;
        if ((e = p0.get(idx_cache(xf), &xf->cf, 0, true))) return fail(e);
        header_to_bytes(hd, p0.data);
        if ((e = p1.get(idx_cache(xf), &xf->cf, 1, true))) return fail(e);
        Node n{p1.data, hd.kind};
        if (hd.kind == 5) {
            n.set_used(0);
        } else {
            uint16_t w = width_of(hd.kind);
            p1.data[kIdxHead] = 0xFF;
            n.set_used(uint16_t(2 + w));
        }
        p0.release();
        p1.release();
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
