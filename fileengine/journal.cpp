// The change journal of a database file: NAME.QXJ beside NAME.QXF.
//
// A transaction runs from one commit of the file to the next (a flush, the
// end of an update lock after a write, a close, the end of an index build).
// Before a block that a file held at the transaction's start is overwritten
// for the first time, its old bytes are written to the journal, ahead of the
// block (what a process has written the system keeps when the process ends);
// the first write of each file also records the file's length. A commit
// writes every changed block of the data file and its index files, commits
// the index files to the disk (as the flush of an index does), and then
// marks the journal empty. A writer that stops in between (a killed copy, a
// failed write, a full disk) leaves a journal that is played back: the old
// bytes are put back, each file is cut to its old length (a file that was
// empty is deleted: an index file made in the transaction, which the next
// open builds again from the records), and the journal is marked empty. So
// a file always shows the state of one commit: every record in all of its
// indexes or in none.
//
// Format (little-endian, written field by field):
//   header, 16 bytes: "QXJ1", version 16-bit (1), page bytes 16-bit (1024),
//   nonce 32-bit (new for each transaction), 4 bytes 0. A journal whose
//   first four bytes are not "QXJ1" (zeros, or no file) holds nothing.
//   entries, one after the other from offset 16:
//     kind 8-bit: 1 the length of a file, 2 old bytes of a file
//     file 16-bit: 0 the data file, n the index file NAME.n
//     kind 1: length 32-bit
//     kind 2: offset 32-bit (a multiple of 1024), count 16-bit (1 to 1024),
//             the bytes
//     check 32-bit: CRC-32 of the nonce (4 bytes) and the entry's bytes
//   The first entry that is cut short, of another kind or with a wrong check
//   ends the journal: what follows was never written, or belongs to an older
//   transaction (another nonce). So does an entry of a file above 999, and
//   old bytes of a file whose length came not before them or that reach past
//   that length. A journal of another version or page size is refused (67).
// While a transaction runs, its writer holds a region lock on the journal's
// byte 0x7FFFFFF0, which the system drops when the writer's process ends: a
// journal that holds a transaction and can be locked was left behind. The
// journal is played back when the file is opened and when an update lock
// finds that another copy changed the file; within the copy whose write
// failed, at the end of the operation.
#include "journal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

#include "index_internal.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"

namespace qx::fe {

uint16_t data_reload_header(FILEOBJECT* f);  // datafile.cpp
uint16_t data_put_header(FILEOBJECT* f);
uint16_t idx_put_header(IndexFile* xf);  // indexfile.cpp

namespace journal {

namespace {

constexpr uint32_t kLockByte = 0x7FFFFFF0u;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kPage = 1024;
constexpr uint16_t kVersion = 1;
constexpr uint16_t kMaxFile = 999;  // index files NAME.1 to NAME.999
constexpr uint8_t kLength = 1, kBytes = 2;
constexpr uint8_t kReadWrite = 0x42;  // read and write, deny none
constexpr uint16_t kWriteFault = msg::kProblemWritingDataFile, kDiskFull = msg::kWriteFailed,
                   kBusy = msg::kFileIsBusy;
constexpr uint16_t kReadFault = msg::kProblemReadingDataFile, kSeekFault = msg::kProblemPositioningInDataFile;
constexpr uint32_t kLockWait = 2000;  // milliseconds

// CRC-32 (the reflected 0xEDB88320 polynomial), eight bytes a step.
uint32_t crc32(uint32_t crc, const uint8_t* p, size_t n) {
    static const auto table = [] {
        std::vector<uint32_t> t(8 * 256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) t[k * 256 + i] = t[(k - 1) * 256 + i] >> 8 ^ t[t[(k - 1) * 256 + i] & 0xFF];
        return t;
    }();
    const uint32_t* t = table.data();
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t lo = crc ^ uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        const uint32_t hi = uint32_t(p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24);
        crc = t[7 * 256 + (lo & 0xFF)] ^ t[6 * 256 + (lo >> 8 & 0xFF)] ^ t[5 * 256 + (lo >> 16 & 0xFF)] ^
              t[4 * 256 + (lo >> 24)] ^ t[3 * 256 + (hi & 0xFF)] ^ t[2 * 256 + (hi >> 8 & 0xFF)] ^
              t[256 + (hi >> 16 & 0xFF)] ^ t[hi >> 24];
    }
    for (; n; --n) crc = t[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A transaction's nonce: a process-wide sequence from one random seed (the
// pid mixed in), so copies differ and a transaction never repeats the one
// before it on its journal. Seeding costs more than a commit; it is done once.
uint32_t next_nonce(uint32_t previous) {
    static std::atomic<uint64_t> state{[] {
        std::random_device rd;
        return (uint64_t(rd()) << 32 | rd()) ^ uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull;
    }()};
    for (;;) {
        uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        const uint32_t n = uint32_t(z ^ (z >> 31)) | 1u;
        if (n != previous) return n;
    }
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct Group;

struct Member {
    CACHEDFILE* cf = nullptr;
    uint16_t number = 0;         // 0 the data file, n the index file NAME.n
    FILEOBJECT* file = nullptr;  // a data file's object
    IndexFile* index = nullptr;  // an index file's record
    Group* group = nullptr;
    bool written = false;  // since it was last committed to the disk
};

// A file in the running transaction.
struct FileState {
    uint32_t length = 0;                // at the transaction's start
    std::unordered_set<uint32_t> kept;  // pages whose old bytes are kept
};

struct Group {
    std::string base;  // DOS path without extension
    std::vector<Member*> members;
    uint16_t handle = kClosed;  // the journal, open once used
    bool running = false;       // a transaction holds the journal
    uint32_t nonce = 0;
    uint32_t at = 0;               // where pending goes in the journal
    std::vector<uint8_t> pending;  // not yet written
    uint16_t failed = 0;           // a write of the group failed
    uint16_t lost = 0;             // ... and its transaction was undone: not yet reported
    std::map<uint16_t, FileState> files;
};

std::vector<std::unique_ptr<Group>> g_groups;
std::vector<std::unique_ptr<Member>> g_members;

// The block cache that holds a member's pages: its session's, asked at each
// use and never kept, since a cache resized by the settings is a new one and
// the old one is gone.
BLOCKCACHE* member_cache(const Member& m) {
    const FILESESSION* s = m.file ? m.file->session : m.index ? m.index->ctx.session : nullptr;
    return s ? static_cast<BLOCKCACHE*>(s->cache) : nullptr;
}

std::string upper_text(std::string s) {
    for (char& c : s) c = upper(c);
    return s;
}

std::string base_of(const FILEOBJECT* f) {
    return upper_text(companion_name(f, FK_NONE));
}

std::string journal_name(const std::string& base) {
    return base + ".QXJ";
}

std::string file_name(const std::string& base, uint16_t number) {
    return number ? base + "." + std::to_string(number) : base + ".QXF";
}

Member* member_of(const CACHEDFILE* cf) {
    for (auto& m : g_members)
        if (m->cf == cf) return m.get();
    return nullptr;
}

Group* group_for(const std::string& base, bool make) {
    for (auto& g : g_groups)
        if (g->base == base) return g.get();
    if (!make) return nullptr;
    g_groups.push_back(std::make_unique<Group>());
    g_groups.back()->base = base;
    return g_groups.back().get();
}

uint16_t write_at(uint16_t handle, uint32_t at, const void* bytes, uint32_t n) {
    uint32_t pos = 0;
    if (DOSSEEKFILE(handle, int32_t(at), 0, &pos) || pos != at) return kSeekFault;
    uint16_t done = 0;
    if (n > 0xFFFF) return msg::kInvalidParameter;
    if (DOSWRITEFILE(handle, bytes, uint16_t(n), &done)) return kWriteFault;
    return done == n ? 0 : kDiskFull;
}

uint16_t read_at(uint16_t handle, uint32_t at, void* bytes, uint32_t n, uint32_t* got) {
    *got = 0;
    uint32_t pos = 0;
    if (DOSSEEKFILE(handle, int32_t(at), 0, &pos) || pos != at) return kSeekFault;
    uint16_t done = 0;
    if (n > 0xFFFF) return msg::kInvalidParameter;
    if (DOSREADFILE(handle, bytes, uint16_t(n), &done)) return kReadFault;
    *got = done;
    return 0;
}

// Takes the journal for a transaction: opened (made when missing) and
// locked, and still the file of that name (another copy may have removed it).
uint16_t take_journal(Group& g) {
    const std::string path = journal_name(g.base);
    for (int tries = 0; tries < 3; ++tries) {
        if (g.handle == kClosed) {
            uint16_t h = kClosed;
            uint16_t e = DOSOPENFILE(path.c_str(), kReadWrite, &h);
            if (e == 2) {
                e = DOSCREATENEWFILE(path.c_str(), 0, &h);
                if (e == 80) continue;
            }
            if (e) return kWriteFault;
            g.handle = h;
        }
        // Another copy looks at the journal, or takes an empty one away, for
        // a moment only.
        if (qxplat::dos_lock_within(g.handle, kLockByte, 1, kLockWait)) return kBusy;
        if (qxplat::dos_handle_is(g.handle, path.c_str())) return 0;
        DOSUNLOCKREGION(g.handle, kLockByte, 1);
        DOSCLOSEFILE(g.handle);
        g.handle = kClosed;
    }
    return kBusy;
}

uint16_t begin(Group& g) {
    if (g.running) return 0;
    if (uint16_t e = take_journal(g)) return e;
    // A nonce no other transaction on this journal had, in this copy or another.
    g.nonce = next_nonce(g.nonce);
    static const uint8_t kMagic[4] = {'Q', 'X', 'J', '1'};
    g.pending.assign(kMagic, kMagic + 4);
    put16(g.pending, kVersion);
    put16(g.pending, uint16_t(kPage));
    put32(g.pending, g.nonce);
    put32(g.pending, 0);
    g.at = 0;
    g.files.clear();
    g.running = true;
    return 0;
}

void add_entry(Group& g, std::vector<uint8_t>& entry) {
    uint8_t n[4] = {uint8_t(g.nonce), uint8_t(g.nonce >> 8), uint8_t(g.nonce >> 16), uint8_t(g.nonce >> 24)};
    const uint32_t check = crc32(crc32(0, n, 4), entry.data(), entry.size());
    put32(entry, check);
    g.pending.insert(g.pending.end(), entry.begin(), entry.end());
}

// The file's length at the transaction's start, recorded at its first write.
uint16_t note_file(Group& g, Member& m) {
    if (g.files.count(m.number)) return 0;
    uint32_t length = 0;
    const uint16_t e = DOSSEEKFILE(m.cf->handle, 0, 2, &length);
    m.cf->position = -1;
    if (e) return kSeekFault;
    g.files[m.number].length = length;
    std::vector<uint8_t> entry;
    entry.push_back(kLength);
    put16(entry, m.number);
    put32(entry, length);
    add_entry(g, entry);
    return 0;
}

// Keeps the old bytes of a page that the file held at the transaction's start.
uint16_t keep_page(Group& g, Member& m, uint32_t page) {
    FileState& st = g.files[m.number];
    const uint64_t from = uint64_t(page) * kPage;
    if (from >= st.length || st.kept.count(page)) return 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(kPage, st.length - from));
    uint8_t old[kPage];
    uint32_t got = 0;
    const uint16_t e = read_at(m.cf->handle, uint32_t(from), old, n, &got);
    m.cf->position = -1;
    if (e) return e;
    if (got != n) return kReadFault;
    std::vector<uint8_t> entry;
    entry.reserve(n + 13);
    entry.push_back(kBytes);
    put16(entry, m.number);
    put32(entry, uint32_t(from));
    put16(entry, uint16_t(n));
    entry.insert(entry.end(), old, old + n);
    add_entry(g, entry);
    st.kept.insert(page);
    return 0;
}

// The journal's pending entries written, ahead of the blocks they keep (in
// pieces: a DOS write moves at most 65535 bytes).
uint16_t write_journal(Group& g) {
    constexpr uint32_t kPiece = 32768;
    for (size_t done = 0; done < g.pending.size();) {
        const uint32_t n = uint32_t(std::min<size_t>(kPiece, g.pending.size() - done));
        if (uint16_t e = write_at(g.handle, g.at, g.pending.data() + done, n)) {
            g.pending.erase(g.pending.begin(), g.pending.begin() + long(done));
            return e;
        }
        g.at += n;
        done += n;
    }
    g.pending.clear();
    return 0;
}

// The cache's hook: before a page of a file of a group is written, its old
// bytes are in the journal on the disk.
uint16_t write_hook(void*, CACHEDFILE* cf, uint32_t page, uint16_t failed) {
    Member* m = member_of(cf);
    if (!m) return 0;
    Group& g = *m->group;
    if (failed) {
        if (!g.failed) g.failed = failed;
        return 0;
    }
    // After a failed write nothing more of the group reaches the disk until
    // the transaction has been undone.
    if (g.failed) return g.failed;
    uint16_t e = begin(g);
    if (!e) e = note_file(g, *m);
    if (!e) e = keep_page(g, *m, page);
    if (!e) e = write_journal(g);
    if (e) {
        g.failed = e;
        return e;
    }
    m->written = true;
    return 0;
}

void install(BLOCKCACHE* c) {
    if (c) {
        c->write_hook = write_hook;
        c->hook_context = nullptr;
    }
}

Member* add_member(const std::string& base, CACHEDFILE* cf, BLOCKCACHE* cache, uint16_t number) {
    Member* m = member_of(cf);
    if (!m) {
        g_members.push_back(std::make_unique<Member>());
        m = g_members.back().get();
    } else {
        auto& list = m->group->members;
        list.erase(std::remove(list.begin(), list.end(), m), list.end());
    }
    *m = Member{};
    m->cf = cf;
    m->number = number;
    m->group = group_for(base, true);
    m->group->members.push_back(m);
    install(cache);
    return m;
}

// Plays back a journal through its handle: 0 when nothing was left to undo
// or all of it was undone; *undone tells whether anything was.
uint16_t play_back(uint16_t journal, const std::string& base, bool* undone) {
    *undone = false;
    uint8_t head[kHeaderBytes];
    uint32_t got = 0;
    if (uint16_t e = read_at(journal, 0, head, kHeaderBytes, &got)) return e;
    if (got < kHeaderBytes || std::memcmp(head, "QXJ1", 4) != 0) return 0;
    // A journal of another version or page size is not played back: the file
    // stays shut rather than being mended wrongly.
    if (rd16(head + 4) != kVersion || rd16(head + 6) != kPage) return msg::kWrongFormat;
    const uint8_t* nonce = head + 8;
    std::map<uint16_t, uint16_t> handles;  // file -> handle (kClosed: missing)
    std::map<uint16_t, uint32_t> lengths;
    uint16_t first = 0;
    auto handle_of = [&](uint16_t number) -> uint16_t {
        auto it = handles.find(number);
        if (it != handles.end()) return it->second;
        uint16_t h = kClosed;
        const uint16_t e = DOSOPENFILE(file_name(base, number).c_str(), kReadWrite, &h);
        if (e && e != 2 && e != 3 && !first) first = msg::kCantOpenThisFile;
        handles[number] = e ? kClosed : h;
        return handles[number];
    };
    uint32_t pos = kHeaderBytes;
    std::vector<uint8_t> entry;
    for (;;) {
        uint8_t lead[3];
        if (read_at(journal, pos, lead, 3, &got) || got < 3) break;
        const uint8_t kind = lead[0];
        const uint16_t number = uint16_t(lead[1] | lead[2] << 8);
        if (number > kMaxFile) break;
        uint32_t rest = 0;
        uint32_t offset = 0, count = 0;
        if (kind == kLength) {
            rest = 4;
        } else if (kind == kBytes) {
            uint8_t w[6];
            if (read_at(journal, pos + 3, w, 6, &got) || got < 6) break;
            offset = rd32(w);
            count = rd16(w + 4);
            if (count == 0 || count > kPage || offset % kPage) break;
            // Old bytes lie within the file's length, recorded before them.
            const auto length = lengths.find(number);
            if (length == lengths.end() || uint64_t(offset) + count > length->second) break;
            rest = 6 + count;
        } else {
            break;
        }
        entry.assign(3 + rest + 4, 0);
        if (read_at(journal, pos, entry.data(), uint32_t(entry.size()), &got) || got < entry.size()) break;
        const uint32_t check = crc32(crc32(0, nonce, 4), entry.data(), entry.size() - 4);
        if (check != rd32(entry.data() + entry.size() - 4)) break;
        pos += uint32_t(entry.size());
        if (kind == kLength) {
            lengths.emplace(number, rd32(entry.data() + 3));
            continue;
        }
        const uint16_t h = handle_of(number);
        if (h == kClosed) continue;
        if (uint16_t e = write_at(h, offset, entry.data() + 9, count); e && !first) first = e;
        *undone = true;
    }
    for (const auto& [number, length] : lengths) {
        if (length == 0) {
            // A file made in the transaction goes again.
            auto it = handles.find(number);
            if (it != handles.end() && it->second != kClosed) DOSCLOSEFILE(it->second);
            handles[number] = kClosed;
            const uint16_t e = DOSDELETEFILE(file_name(base, number).c_str());
            if (e && e != 2 && e != 3 && !first) first = msg::kCantOpenThisFile;
            *undone = true;
            continue;
        }
        const uint16_t h = handle_of(number);
        if (h == kClosed) continue;
        uint32_t size = 0;
        if (DOSSEEKFILE(h, 0, 2, &size) == 0 && size > length) {
            uint16_t done = 0;
            uint32_t p = 0;
            if (DOSSEEKFILE(h, int32_t(length), 0, &p) || DOSWRITEFILE(h, nullptr, 0, &done)) {
                if (!first) first = kWriteFault;
            }
            *undone = true;
        }
    }
    for (const auto& [number, h] : handles) {
        if (h == kClosed) continue;
        if (DOSCOMMITFILE(h) && !first) first = kWriteFault;
        DOSCLOSEFILE(h);
    }
    if (first) return first;
    // Undone: the journal holds nothing any more.
    const uint8_t zero[4] = {};
    if (uint16_t e = write_at(journal, 0, zero, 4)) return e;
    return DOSCOMMITFILE(journal) ? kWriteFault : 0;
}

// After the files were put back: what the copy holds in memory of them goes.
void forget_memory(Group& g) {
    data_forget_scan();
    for (Member* m : g.members) {
        if (m->file) {
            m->file->header_dirty = 0;
            data_reload_header(m->file);
        }
        if (IndexFile* xf = m->index) {
            xf->flags &= uint16_t(~1u);
            xf->counter++;
            idx_forget(xf);
            // An index file made in the transaction is gone: it is built
            // again from the records.
            auto it = g.files.find(m->number);
            if (it != g.files.end() && it->second.length == 0 && xf->owner) {
                for (LISTNODE* n = xf->owner->indexes.first; n; n = n->next) {
                    auto* ix = reinterpret_cast<INDEXREC*>(n);
                    if (index_file_of(static_cast<INDEXCURSOR*>(ix->driver_handle)) == xf)
                        ix->flags |= IX_BUILD;
                }
            }
        }
    }
}

// The files hold the transaction: the journal is marked empty. When that
// write fails the journal would undo a finished transaction later: the
// failure is returned, for the transaction to be undone now.
uint16_t end_transaction(Group& g) {
    if (!g.running) return 0;
    const uint8_t zero[4] = {};
    if (uint16_t e = write_at(g.handle, 0, zero, 4)) return e;
    DOSUNLOCKREGION(g.handle, kLockByte, 1);
    g.running = false;
    g.pending.clear();
    g.files.clear();
    return 0;
}

// Undoes everything since the last commit: the cache gives up the group's
// blocks, the journal is played back, the copy forgets what it held. Not
// while an operation still holds a block of the group.
uint16_t roll_back(Group& g) {
    for (Member* m : g.members)
        if (BLOCKCACHE* c = member_cache(*m); c && qx::cache::file_pinned(c, m->cf))
            return g.failed ? g.failed : kBusy;
    for (Member* m : g.members)
        if (BLOCKCACHE* c = member_cache(*m)) qx::cache::discard_file(c, m->cf);
    if (g.running) {
        bool undone = false;
        if (uint16_t e = play_back(g.handle, g.base, &undone)) return e;
        forget_memory(g);
        DOSUNLOCKREGION(g.handle, kLockByte, 1);
        g.running = false;
        g.pending.clear();
        g.files.clear();
    } else {
        forget_memory(g);
    }
    for (Member* m : g.members) m->written = false;
    if (!g.lost) g.lost = g.failed;
    g.failed = 0;
    return 0;
}

void drop_group(Group* g) {
    if (g->handle != kClosed) {
        // An empty journal of a file nobody else is writing goes.
        const std::string path = journal_name(g->base);
        if (!g->running && DOSLOCKREGION(g->handle, kLockByte, 1) == 0) {
            uint8_t head[4] = {};
            uint32_t got = 0;
            if (read_at(g->handle, 0, head, 4, &got) == 0 && (got < 4 || std::memcmp(head, "QXJ1", 4) != 0) &&
                qxplat::dos_handle_is(g->handle, path.c_str()))
                DOSDELETEFILE(path.c_str());
            DOSUNLOCKREGION(g->handle, kLockByte, 1);
        }
        DOSCLOSEFILE(g->handle);
    }
    g_groups.erase(
        std::remove_if(g_groups.begin(), g_groups.end(), [g](const auto& p) { return p.get() == g; }),
        g_groups.end());
}

}  // namespace

void attach_data(FILEOBJECT* f) {
    if (!f) return;
    Member* m = add_member(base_of(f), &f->data_file, cache_of(f->session), 0);
    m->file = f;
}

void attach_index(IndexFile* xf, uint16_t number) {
    if (!xf || !xf->owner) return;
    Member* m = add_member(base_of(xf->owner), &xf->cf, idx_cache(xf), number);
    m->index = xf;
}

uint16_t detach(CACHEDFILE* cf) {
    Member* m = member_of(cf);
    if (!m) return 0;
    Group* g = m->group;
    g->members.erase(std::remove(g->members.begin(), g->members.end(), m), g->members.end());
    g_members.erase(
        std::remove_if(g_members.begin(), g_members.end(), [m](const auto& p) { return p.get() == m; }),
        g_members.end());
    if (!g->members.empty()) return 0;
    // The last file of the group has been written and committed: the
    // transaction ends, or is undone after a failure (which is reported).
    uint16_t failed = g->failed;
    if (g->running && !failed) failed = end_transaction(*g);
    if (g->running) {
        // Undone now; when that fails too, at the next open.
        bool undone = false;
        play_back(g->handle, g->base, &undone);
        DOSUNLOCKREGION(g->handle, kLockByte, 1);
        g->running = false;
    }
    drop_group(g);
    return failed;
}

bool written(const CACHEDFILE* cf) {
    Member* m = member_of(cf);
    return !m || m->written;
}

void synced(const CACHEDFILE* cf) {
    if (Member* m = member_of(cf)) m->written = false;
}

uint16_t recover(FILEOBJECT* f) {
    if (!f) return 0;
    const std::string base = base_of(f);
    const std::string path = journal_name(base);
    if (DOSTESTFILE(path.c_str())) return 0;
    Group* own = group_for(base, false);
    if (own && own->running) return 0;  // this copy is the writer
    for (int tries = 0; tries < 3; ++tries) {
        uint16_t h = kClosed;
        if (DOSOPENFILE(path.c_str(), kReadWrite, &h)) return 0;
        uint8_t head[4] = {};
        uint32_t got = 0;
        if (read_at(h, 0, head, 4, &got) || got < 4 || std::memcmp(head, "QXJ1", 4) != 0) {
            // An empty journal that no copy holds is what a copy stopped
            // after a commit left: it goes (a copy about to write in it finds
            // it gone and makes it again).
            if (!own && DOSLOCKREGION(h, kLockByte, 1) == 0) {
                if (qxplat::dos_handle_is(h, path.c_str())) DOSDELETEFILE(path.c_str());
                DOSUNLOCKREGION(h, kLockByte, 1);
            }
            DOSCLOSEFILE(h);
            return 0;
        }
        // A live writer holds the lock and finishes its transaction itself.
        if (DOSLOCKREGION(h, kLockByte, 1)) {
            DOSCLOSEFILE(h);
            return 0;
        }
        if (!qxplat::dos_handle_is(h, path.c_str())) {
            DOSUNLOCKREGION(h, kLockByte, 1);
            DOSCLOSEFILE(h);
            continue;
        }
        bool undone = false;
        const uint16_t e = play_back(h, base, &undone);
        // Played back, the journal holds nothing: it goes.
        if (!e) DOSDELETEFILE(path.c_str());
        DOSUNLOCKREGION(h, kLockByte, 1);
        DOSCLOSEFILE(h);
        if (e) {
            set_error(f->session, path.c_str());
            return e;
        }
        if (undone && own) {
            for (Member* m : own->members)
                if (BLOCKCACHE* c = member_cache(*m)) qx::cache::discard_file(c, m->cf);
            forget_memory(*own);
        }
        return 0;
    }
    return 0;
}

bool covers(const FILEOBJECT* f) {
    return f && member_of(&f->data_file);
}

uint16_t commit(FILEOBJECT* f) {
    Member* dm = f ? member_of(&f->data_file) : nullptr;
    if (!dm) return 0;
    Group& g = *dm->group;
    if (g.failed) {
        const uint16_t failed = g.failed;
        roll_back(g);
        return failed;
    }
    uint16_t e = 0;
    // The headers into the cache, then the old bytes of every block that is
    // to be written, in one commit of the journal.
    for (Member* m : g.members) {
        uint16_t r = m->file ? data_put_header(m->file) : m->index ? idx_put_header(m->index) : 0;
        if (r && !e) e = r;
    }
    if (!e) {
        struct Pages {
            Group* g;
            Member* m;
            uint16_t e;
        };
        for (Member* m : g.members) {
            BLOCKCACHE* c = member_cache(*m);
            if (m->cf->handle == kClosed || !c) continue;
            Pages p{&g, m, 0};
            qx::cache::each_dirty_page(
                c, m->cf,
                [](void* c, uint32_t page) {
                    auto* p = static_cast<Pages*>(c);
                    if (p->e) return;
                    p->e = begin(*p->g);
                    if (!p->e) p->e = note_file(*p->g, *p->m);
                    if (!p->e) p->e = keep_page(*p->g, *p->m, page);
                },
                &p);
            if (p.e) {
                e = p.e;
                break;
            }
        }
        if (!e && g.running) e = write_journal(g);
        if (e && !g.failed) g.failed = e;
    }
    // The blocks, then each file written to the disk.
    for (Member* m : g.members) {
        if (e) break;
        BLOCKCACHE* c = member_cache(*m);
        if (m->cf->handle == kClosed || !c) continue;
        e = BLKFLUSHFILE(c, m->cf);
    }
    // The index files are committed to the disk, as a flush of each does.
    for (Member* m : g.members) {
        if (e) break;
        if (!m->index || !m->written || m->cf->handle == kClosed) continue;
        if (DOSCOMMITFILE(m->cf->handle)) e = kWriteFault;
        m->written = false;
    }
    if (!e) e = end_transaction(g);
    if (e) {
        if (!g.failed) g.failed = e;
        roll_back(g);
        return e;
    }
    return 0;
}

uint16_t settle(FILEOBJECT* f, uint16_t error) {
    Member* dm = f ? member_of(&f->data_file) : nullptr;
    if (!dm) return error;
    Group& g = *dm->group;
    if (g.failed) {
        const uint16_t failed = g.failed;
        if (roll_back(g)) return error ? error : failed;
    }
    // The undoing is reported once, to the operation that meets it first.
    const uint16_t lost = g.lost;
    g.lost = 0;
    return error ? error : lost;
}

uint16_t undo(FILEOBJECT* f, uint16_t error) {
    Member* dm = f ? member_of(&f->data_file) : nullptr;
    if (!dm) return error;
    if (!dm->group->failed) dm->group->failed = error;
    return settle(f, error);
}

void settle_all() {
    for (auto& g : g_groups)
        if (g->failed) roll_back(*g);
}

}  // namespace journal
}  // namespace qx::fe
