// Access to the records, entry blocks and ids of the tables.
#include <cstring>

#include "tables.h"

namespace qxlock {

// Returns the file record at index f of the shared file table, which lies files_off bytes past the
// segment start. Gives null when f is outside 0 .. files_cap - 1 or no table exists yet, so
// callers test the result rather than the index.
FileRec* Tables::file(int f) {
    if (f < 0 || f >= s_->files_cap || !s_->files_off) return nullptr;
    return reinterpret_cast<FileRec*>(reinterpret_cast<char*>(s_) + s_->files_off) + f;
}

// Checks client c's block before anything reads it. The chunk must be a client chunk owned by c.
// The header's size must fit in the chunk and be a multiple of 4, and both counts must stay within
// their limits. File entries grow up from the header and record entries grow down from the end,
// and the two must not meet. Any failure gives null.
BlockHead* Tables::head(int c) {
    Client& cl = s_->clients[c];
    Chunk* ch = chunk_of(cl.block);
    if (!ch || ch->kind != kChunkClient || ch->owner != c) return nullptr;
    auto* h = reinterpret_cast<BlockHead*>(reinterpret_cast<char*>(s_) + cl.block);
    if (h->size > ch->size - sizeof(Chunk) || (h->size & 3u) || h->files > kMaxFileEntries ||
        h->recs > kMaxRecEntries ||
        sizeof(BlockHead) + h->files * sizeof(FileEntry) + h->recs * sizeof(RecLock) > h->size)
        return nullptr;
    return h;
}

// No checks here: callers have already passed head(c) and keep e below the file count.
FileEntry* Tables::entry(int c, int e) {
    auto* h = reinterpret_cast<BlockHead*>(reinterpret_cast<char*>(s_) + s_->clients[c].block);
    return reinterpret_cast<FileEntry*>(reinterpret_cast<char*>(h) + sizeof(BlockHead)) + e;
}

// Record entries are stored backwards from the block's end. Record 0 takes the last
// sizeof(RecLock) bytes and record 1 the slot before it, so a larger block only moves this tail
// and indexes stay valid.
RecLock* Tables::rec(int c, int r) {
    auto* h = reinterpret_cast<BlockHead*>(reinterpret_cast<char*>(s_) + s_->clients[c].block);
    return reinterpret_cast<RecLock*>(reinterpret_cast<char*>(h) + h->size) - (r + 1);
}

// A user handle carries only the user slot, in bits 28-31. Any lower bit set, or a free slot,
// makes it invalid; for example 0x30000000 resolves to user 3.
uint16_t Tables::resolve_user(uint32_t h, Ref* ref) {
    if (h & 0x0FFFFFFFu) return LOCKERR_INVALID;
    int u = static_cast<int>(h >> 28);
    if (!s_->users[u].in_use) return LOCKERR_INVALID;
    ref->user = u;
    return 0;
}

// Bits 28-31 hold the user and bits 22-27 the client slot; bits 0-21 must be clear and the whole
// handle must equal the stored one. A block that fails head() marks the segment damaged, and
// with_tables then refuses every later call.
uint16_t Tables::resolve_client(uint32_t h, Ref* ref) {
    if (h & 0x3FFFFFu) return LOCKERR_INVALID;
    int u = static_cast<int>(h >> 28);
    int c = static_cast<int>((h >> 22) & 63u);
    if (!s_->users[u].in_use || !s_->clients[c].in_use || s_->clients[c].handle != h) return LOCKERR_INVALID;
    if (!head(c)) {
        s_->damaged = 1;
        return LOCKERR_NOMEMORY;
    }
    ref->user = u;
    ref->client = c;
    return 0;
}

// A file id is the client handle plus the entry index in bits 13-21, with the low 13 bits clear;
// entry 3 adds 0x6000. The entry must be in use, store exactly this id and name a file record in
// use.
uint16_t Tables::resolve_file(uint32_t id, Ref* ref) {
    if (id & 0x1FFFu) return LOCKERR_INVALID;
    if (uint16_t r = resolve_client(id & ~0x3FFFFFu, ref)) return r;
    int e = static_cast<int>((id >> 13) & 511u);
    if (e >= head(ref->client)->files) return LOCKERR_INVALID;
    FileEntry* fe = entry(ref->client, e);
    if (!fe->in_use || fe->id != id || !file(fe->file_rec) || !file(fe->file_rec)->in_use)
        return LOCKERR_INVALID;
    ref->entry = e;
    ref->file = fe->file_rec;
    return 0;
}

// The lock number sits in the low 12 bits and must lie in 1 .. LOCKNAMEDMAX. The low 13 bits,
// which include kNamedBit, are cleared before the file part is resolved.
uint16_t Tables::resolve_named(uint32_t id, Ref* ref) {
    if (!(id & kNamedBit)) return LOCKERR_INVALID;
    int n = static_cast<int>(id & 0xFFFu);
    if (n < 1 || n > LOCKNAMEDMAX) return LOCKERR_INVALID;
    if (uint16_t r = resolve_file(id & ~0x1FFFu, ref)) return r;
    ref->named = n;
    return 0;
}

// The low 12 bits index the record entry, which must be in use and store exactly this id.
uint16_t Tables::resolve_rec(uint32_t id, Ref* ref) {
    if (id & kNamedBit) return LOCKERR_INVALID;
    if (uint16_t r = resolve_file(id & ~0x1FFFu, ref)) return r;
    int r = static_cast<int>(id & 0xFFFu);
    if (r >= head(ref->client)->recs) return LOCKERR_INVALID;
    RecLock* rl = rec(ref->client, r);
    if (!rl->in_use || rl->id != id) return LOCKERR_INVALID;
    ref->rec = r;
    return 0;
}

uint16_t Tables::new_block(int c) {
    uint32_t off = alloc(kBlockFirst, kChunkClient, static_cast<uint16_t>(c));
    if (!off) return LOCKERR_NOMEMORY;
    auto* h = reinterpret_cast<BlockHead*>(reinterpret_cast<char*>(s_) + off);
    h->size = kBlockFirst;
    s_->clients[c].block = off;
    return 0;
}

void Tables::free_block(int c) {
    if (s_->clients[c].block) release(s_->clients[c].block);
    s_->clients[c].block = 0;
}

// Grows a client's block by one step: the new block is filled before the
// client is pointed at it, so a copy dying meanwhile leaves the old one whole.
static uint16_t grow_block(Tables& t, int c) {
    BlockHead* old = t.head(c);
    uint32_t size = old->size + kBlockStep;
    uint32_t off = t.alloc(size, kChunkClient, static_cast<uint16_t>(c));
    if (!off) return LOCKERR_GROWBLOCK;
    char* base = reinterpret_cast<char*>(t.seg());
    auto* nh = reinterpret_cast<BlockHead*>(base + off);
    const char* ob = reinterpret_cast<const char*>(old);
    // Header and file entries go to the front and record entries to the new end, so rec(c, r)
    // still finds record r. The old tail moves up by exactly kBlockStep.
    memcpy(nh, ob, sizeof(BlockHead) + old->files * sizeof(FileEntry));
    size_t recs = old->recs * sizeof(RecLock);
    memcpy(reinterpret_cast<char*>(nh) + size - recs, ob + old->size - recs, recs);
    nh->size = size;
    uint32_t prev = t.client(c).block;
    t.client(c).block = off;
    t.release(prev);
    return 0;
}

static uint16_t make_room(Tables& t, int c) {
    BlockHead* h = t.head(c);
    // Checks room for one more file entry beside the records, growing again until it fits. head is
    // read afresh after each step because the block moves.
    while (sizeof(BlockHead) + (h->files + 1) * sizeof(FileEntry) + h->recs * sizeof(RecLock) > h->size) {
        if (uint16_t r = grow_block(t, c)) return r;
        h = t.head(c);
    }
    return 0;
}

uint16_t Tables::add_file_entry(int c, int* e) {
    BlockHead* h = head(c);
    for (int i = 0; i < h->files; i++) {
        if (!entry(c, i)->in_use) {
            *e = i;
            return 0;
        }
    }
    if (h->files >= kMaxFileEntries) return LOCKERR_NOMEMORY;
    if (uint16_t r = make_room(*this, c)) return r;
    // Fetched again because make_room may have moved the block.
    h = head(c);
    memset(entry(c, h->files), 0, sizeof(FileEntry));
    *e = h->files;
    h->files++;
    return 0;
}

uint16_t Tables::add_rec_entry(int c, int* r) {
    BlockHead* h = head(c);
    for (int i = 0; i < h->recs; i++) {
        if (!rec(c, i)->in_use) {
            *r = i;
            return 0;
        }
    }
    if (h->recs >= kMaxRecEntries) return LOCKERR_NOMEMORY;
    if (uint16_t res = make_room(*this, c)) return res;
    h = head(c);
    memset(rec(c, h->recs), 0, sizeof(RecLock));
    *r = h->recs;
    h->recs++;
    return 0;
}

uint16_t Tables::add_file_rec(int* f) {
    for (int i = 0; i < s_->files_cap; i++) {
        if (!file(i)->in_use) {
            *f = i;
            return 0;
        }
    }
    // The capacity is a 16-bit count, so growth stops before it would pass 0xFFFF. The first new
    // slot, index files_cap before the change, is returned for the caller to clear. The old table
    // is released only after the segment points at the copy.
    if (s_->files_cap > 0xFFFFu - kFileTableStep) return LOCKERR_NOMEMORY;
    uint16_t cap = static_cast<uint16_t>(s_->files_cap + kFileTableStep);
    uint32_t off = alloc(cap * sizeof(FileRec), kChunkFiles, 0);
    if (!off) return LOCKERR_NOMEMORY;
    char* base = reinterpret_cast<char*>(s_);
    if (s_->files_off) memcpy(base + off, base + s_->files_off, s_->files_cap * sizeof(FileRec));
    uint32_t prev = s_->files_off;
    *f = s_->files_cap;
    s_->files_off = off;
    s_->files_cap = cap;
    if (prev) release(prev);
    return 0;
}

std::vector<int> Tables::chain(int c, int e) {
    std::vector<int> out;
    BlockHead* h = head(c);
    if (!h) return out;
    int r = entry(c, e)->first_rec;
    // Stops at a negative or out-of-range link, and after recs steps, so a circular chain ends. A
    // block that fails validation gives an empty list.
    while (r >= 0 && r < h->recs && static_cast<int>(out.size()) < h->recs) {
        out.push_back(r);
        r = rec(c, r)->next;
    }
    return out;
}

void Tables::unlink_rec(int c, int e, int r) {
    FileEntry* fe = entry(c, e);
    BlockHead* h = head(c);
    int16_t* link = &fe->first_rec;
    // Walks the address of each link, so the head link and a predecessor's next are replaced
    // alike. The entry is cleared even when the walk does not find it.
    for (int steps = 0; *link >= 0 && *link < h->recs && steps <= h->recs; steps++) {
        if (*link == r) {
            *link = rec(c, r)->next;
            break;
        }
        link = &rec(c, *link)->next;
    }
    memset(rec(c, r), 0, sizeof(RecLock));
}

}  // namespace qxlock
