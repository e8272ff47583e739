// The shared segment: naming, creation, the arena and the recovery of tables
// that a dead copy left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tables.h"

namespace qxlock {

namespace {

// The segment this process works with. The descriptor stays open: its
// region locks say who is there.
struct Mapping {
    std::string name;
    // Null while no segment is mapped. When set, fd is the open descriptor whose region locks
    // belong to this mapping.
    Segment* seg = nullptr;
    int fd = -1;
};
// g_map is read and changed only under g_map_mutex.
Mapping g_map;
std::mutex g_map_mutex;
// Makes sure leave_at_exit is handed to atexit once per process, however many times attach runs.
bool g_leave_registered = false;

bool valid_name(const std::string& n) {
    // Accepts a shared-memory name of one leading slash and no other, between 2 and NAME_MAX
    // characters. "/qxlock30-1000" passes, while "/" and "/a/b" fail.
    if (n.size() < 2 || n.size() > NAME_MAX || n[0] != '/') return false;
    return n.find('/', 1) == std::string::npos;
}

// Two one-byte region locks of the segment's file (process locks, so a
// forked child holds none of its parent's). Byte 0 is held, for writing,
// while a copy makes, checks or leaves the segment; byte 1 is held for
// reading by every copy that has it mapped, so a copy that can lock byte 1
// for writing is alone.
constexpr off_t kEntryByte = 0;
constexpr off_t kPresenceByte = 1;

// Locks one byte at the given offset. With wait set it blocks (F_SETLKW), otherwise it fails at
// once on a conflict. A signal interrupting the call makes it retry, and any other error returns
// false.
bool region_lock(int fd, off_t at, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool usable_header(const Segment* seg) {
    // The acquire load of ready pairs with the release store in init_segment, so a true result
    // means the other header fields were written before they are read. layout carries
    // sizeof(Segment), so a build with a different Segment size refuses the segment.
    return __atomic_load_n(&seg->ready, __ATOMIC_ACQUIRE) == 1u && seg->magic == kMagic &&
           seg->layout == kLayout && seg->total == kTotalSize && seg->arena_off == kArenaOffset &&
           seg->arena_size == kArenaSize && !seg->damaged;
}

// The tables under their mutex; a copy that died holding it left tables
// that are repaired first. false when the mutex cannot be had.
bool lock_tables(Segment* seg) {
    int rc = pthread_mutex_lock(&seg->mutex);
    // EOWNERDEAD means the previous holder died inside the tables. The repair runs while the mutex
    // is held, and the mutex is then marked consistent whether or not the repair succeeds. A
    // failed repair sets damaged, which usable_header rejects afterwards.
    if (rc == EOWNERDEAD) {
        Tables(seg).repair();
        pthread_mutex_consistent(&seg->mutex);
        rc = 0;
    }
    return rc == 0;
}

// Gives up the mapping. The last copy to leave removes the segment: no
// other copy has it mapped, and no user logged on in it still runs (a
// forked copy holds no region lock of its own).
void leave(Mapping& m) {
    if (!m.seg) return;
    // The entry lock is taken, blocking, so no attach can run between the presence test and the
    // unlink.
    if (m.fd >= 0 && region_lock(m.fd, kEntryByte, F_WRLCK, true)) {
        struct stat st;
        // A write lock on the presence byte can be had only when no other process holds its read
        // lock; this process's own read lock is converted. st_nlink of 0 means the name was
        // already removed.
        bool last = region_lock(m.fd, kPresenceByte, F_WRLCK, false) && fstat(m.fd, &st) == 0 &&
                    st.st_nlink > 0;
        // Users whose processes still run keep the segment. If the header is unusable or the mutex
        // cannot be had, last stays as the lock test left it.
        if (last && usable_header(m.seg) && lock_tables(m.seg)) {
            last = Tables(m.seg).live_users() == 0;
            pthread_mutex_unlock(&m.seg->mutex);
        }
        if (last) shm_unlink(m.name.c_str());
    }
    munmap(m.seg, kTotalSize);
    if (m.fd >= 0) close(m.fd);  // drops both region locks
    // Reset to an empty Mapping, so a second call returns at once.
    m = Mapping{};
}

// Runs at exit through atexit, and also through leave_segment.
void leave_at_exit() {
    std::lock_guard<std::mutex> g(g_map_mutex);
    leave(g_map);
}

}  // namespace

void leave_segment() {
    leave_at_exit();
}

std::string segment_name() {
    // QX_LOCK_SEGMENT, when set and not empty, names the segment, with a leading slash added if
    // missing. Otherwise the name carries the effective uid, so uid 1000 gets "/qxlock30-1000".
    // The name is checked later, by valid_name in attach.
    const char* env = getenv("QX_LOCK_SEGMENT");
    std::string n;
    if (env && *env) {
        n = env;
        if (n[0] != '/') n = "/" + n;
    } else {
        n = "/qxlock30-" + std::to_string(static_cast<unsigned>(geteuid()));
    }
    return n;
}

void remove_segment(const std::string& name) {
    // An empty name stays empty and fails valid_name, so nothing is removed.
    std::string n = name.empty() || name[0] == '/' ? name : "/" + name;
    if (valid_name(n)) shm_unlink(n.c_str());
}

void init_segment(Segment* seg) {
    // Everything starts at zero, including ready, which is set only at the end.
    memset(seg, 0, sizeof(Segment));
    seg->magic = kMagic;
    seg->layout = kLayout;
    seg->total = kTotalSize;
    seg->arena_off = kArenaOffset;
    seg->arena_size = kArenaSize;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // Process-shared, so copies in other processes can use it. Robust, so a holder that dies is
    // reported to the next locker as EOWNERDEAD.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&seg->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    // The whole arena begins as a single free chunk.
    auto* first = reinterpret_cast<Chunk*>(reinterpret_cast<char*>(seg) + kArenaOffset);
    first->size = kArenaSize;
    first->kind = kChunkFree;
    first->owner = 0;
    // This is the last store; until it lands, usable_header sees an unready header.
    __atomic_store_n(&seg->ready, 1u, __ATOMIC_RELEASE);
}

uint16_t attach(Segment** out) {
    std::string name = segment_name();
    std::lock_guard<std::mutex> g(g_map_mutex);
    // The mapping is reused while the name is unchanged. A new name, for example a changed
    // QX_LOCK_SEGMENT, first leaves the old segment.
    if (g_map.seg && g_map.name == name) {
        *out = g_map.seg;
        return 0;
    }
    leave(g_map);
    // Every failure of attach is reported as LOCKERR_NOMEMORY.
    if (!valid_name(name)) return LOCKERR_NOMEMORY;
    // A segment removed by the last copy between our opening it and locking
    // it is left for a new one; so is a leftover nobody uses that cannot
    // serve (another layout, damaged tables).
    for (int attempt = 0; attempt < 8; attempt++) {
        // O_CREAT makes the first caller create an empty object with mode 0600. O_NOFOLLOW refuses
        // a symbolic link in place of the name.
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return LOCKERR_NOMEMORY;
        // Blocking on the entry lock makes this attach take turns with every other attach and
        // leave.
        if (!region_lock(fd, kEntryByte, F_WRLCK, true)) {
            close(fd);
            return LOCKERR_NOMEMORY;
        }
        struct stat st;
        // An object owned by another user, or open to group or others, is refused rather than
        // used.
        if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
            close(fd);
            return LOCKERR_NOMEMORY;
        }
        // A link count of 0 means the last copy unlinked the object after it was opened here. The
        // next attempt opens or creates a new one under the name.
        if (st.st_nlink == 0) {
            close(fd);
            continue;
        }
        // Alone: no other copy has the segment mapped.
        const bool alone = region_lock(fd, kPresenceByte, F_WRLCK, false);
        const bool fresh = st.st_size == 0;
        Segment* seg = nullptr;
        // The object is mapped only when it was just sized from empty, or already has exactly
        // kTotalSize bytes; any other size leaves seg null.
        if ((fresh && ftruncate(fd, kTotalSize) == 0) || st.st_size == static_cast<off_t>(kTotalSize)) {
            void* p = mmap(nullptr, kTotalSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) seg = static_cast<Segment*>(p);
        }
        // Only an empty object is initialised, and this runs under the entry lock, so no other
        // attach runs between its creation and its initialisation.
        if (seg && fresh) init_segment(seg);
        if (!seg || !usable_header(seg)) {
            if (seg) munmap(seg, kTotalSize);
            // A leftover that nobody maps and that cannot serve is unlinked, and a new one is
            // tried. One that others still map, or a fresh one that failed, ends in an error.
            if (alone && !fresh) {
                shm_unlink(name.c_str());
                close(fd);
                continue;
            }
            close(fd);
            return LOCKERR_NOMEMORY;
        }
        // Here from now on; the entry lock is given up last, so a copy
        // leaving meanwhile sees us.
        if (!region_lock(fd, kPresenceByte, F_RDLCK, false)) {
            munmap(seg, kTotalSize);
            close(fd);
            return LOCKERR_NOMEMORY;
        }
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kEntryByte;
        fl.l_len = 1;
        // The entry lock is released only after the presence lock is held, so a leaving copy
        // blocked on the entry byte already sees this one.
        fcntl(fd, F_SETLK, &fl);
        g_map.name = name;
        g_map.seg = seg;
        g_map.fd = fd;
        if (!g_leave_registered) {
            g_leave_registered = true;
            std::atexit(leave_at_exit);
        }
        *out = seg;
        return 0;
    }
    return LOCKERR_NOMEMORY;
}

// The command name in field 2 sits in parentheses and may itself contain ')', so parsing starts
// after the last ')'. From "123 (a b) S 1 ..." the first token "S" is field 3, the state, and
// field 22 is the start time in clock ticks since boot.
int process_state(int pid, uint64_t* start) {
    *start = 0;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "re");
    if (!f) return -1;
    char buf[1024];
    // An empty read leaves buf as "", so strrchr finds nothing and -1 is returned.
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    // Fields after the command name (which may hold blanks and parentheses).
    char* p = strrchr(buf, ')');
    if (!p) return -1;
    char state = 0;
    unsigned long long started = 0;
    int field = 2;
    char* save = nullptr;
    for (char* tok = strtok_r(p + 1, " ", &save); tok; tok = strtok_r(nullptr, " ", &save)) {
        field++;
        if (field == 3) state = tok[0];
        if (field == 22) {
            started = strtoull(tok, nullptr, 10);
            break;
        }
    }
    // Fewer than 22 fields means the state is unknown.
    if (field != 22) return -1;
    // A zombie (Z) or dead (X, x) process counts as ended, and its start stays 0.
    if (state == 'Z' || state == 'X' || state == 'x') return 0;
    *start = started;
    return 1;
}

// Returns 0 when the process has ended or its state cannot be read.
uint64_t process_start_time(int pid) {
    uint64_t start = 0;
    process_state(pid, &start);
    return start;
}

// ---------------------------------------------------------------- arena

Chunk* Tables::chunk_of(uint32_t off) {
    // off is a payload offset. It needs room for a header before it, may not pass the arena's end,
    // and must be a multiple of 8. The header's size must also fit inside the arena. The chunk's
    // kind is not looked at.
    if (off < s_->arena_off + sizeof(Chunk) || off > s_->arena_off + s_->arena_size || (off & 7u) != 0)
        return nullptr;
    auto* c = reinterpret_cast<Chunk*>(reinterpret_cast<char*>(s_) + off - sizeof(Chunk));
    if (c->size < sizeof(Chunk) || off - sizeof(Chunk) + c->size > s_->arena_off + s_->arena_size)
        return nullptr;
    return c;
}

uint32_t Tables::alloc(uint32_t bytes, uint16_t kind, uint16_t owner) {
    // Payload plus header, rounded up to 8 bytes: 10 bytes gives (10 + 8 + 7) & ~7 = 24.
    uint32_t need = (bytes + sizeof(Chunk) + 7u) & ~7u;
    uint32_t end = s_->arena_off + s_->arena_size;
    char* base = reinterpret_cast<char*>(s_);
    // A first-fit walk over the chunks. A header whose size cannot be right marks the tables
    // damaged, and 0 is returned.
    for (uint32_t off = s_->arena_off; off < end;) {
        auto* c = reinterpret_cast<Chunk*>(base + off);
        if (c->size < sizeof(Chunk) || (c->size & 7u) || c->size > end - off) {
            s_->damaged = 1;
            return 0;
        }
        if (c->kind == kChunkFree) {
            // Join the free chunks that follow.
            uint32_t next = off + c->size;
            while (next < end) {
                auto* n = reinterpret_cast<Chunk*>(base + next);
                if (n->kind != kChunkFree || n->size < sizeof(Chunk) || (n->size & 7u) ||
                    n->size > end - next)
                    break;
                c->size += n->size;
                next = off + c->size;
            }
            if (c->size >= need) {
                // The chunk is split only when at least 64 bytes would be left over. With a
                // 1024-byte free chunk and need 24, a free chunk of 1000 bytes follows. Below
                // that, the whole chunk is handed out.
                if (c->size - need >= 64) {
                    // The rest stays free; its header is written before this one shrinks.
                    auto* rest = reinterpret_cast<Chunk*>(base + off + need);
                    rest->size = c->size - need;
                    rest->kind = kChunkFree;
                    rest->owner = 0;
                    c->size = need;
                }
                c->owner = owner;
                c->kind = kind;
                // The whole payload is zeroed, including any slack from an unsplit chunk.
                memset(c + 1, 0, c->size - sizeof(Chunk));
                // A payload offset is always past arena_off, so 0 can mean no space.
                return off + sizeof(Chunk);
            }
        }
        off += c->size;
    }
    return 0;
}

// Offsets that chunk_of rejects are ignored. The freed chunk joins its free neighbours at a later
// alloc.
void Tables::release(uint32_t off) {
    if (Chunk* c = chunk_of(off)) {
        c->kind = kChunkFree;
        c->owner = 0;
    }
}

// ---------------------------------------------------------------- dead copies

int Tables::live_users() {
    int self = getpid(), live = 0;
    for (int u = 0; u < kUsers; u++) {
        const User& us = s_->users[u];
        // Free slots, this process's own users, and pids of 0 or below are not counted.
        if (!us.in_use || us.pid == self || us.pid <= 0) continue;
        uint64_t st = 0;
        int state = process_state(us.pid, &st);
        // A readable, running process counts when its start time matches, or when no start time
        // was kept. When the state is unknown, only a kill(pid, 0) that succeeds counts; a process
        // lacking permission to be signalled is left out.
        if (state == 1 ? (us.started == 0 || st == us.started) : state < 0 && kill(us.pid, 0) == 0) live++;
    }
    return live;
}

void Tables::released() {
    // The counter moves before sleepers is read, both sequentially consistent. The futex wake,
    // which reaches every sleeper, is skipped when nobody sleeps on releases.
    __atomic_add_fetch(&s_->releases, 1u, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&s_->sleepers, __ATOMIC_SEQ_CST))
        syscall(SYS_futex, &s_->releases, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool Tables::sweep(bool deep) {
    bool freed = false;
    int self = getpid();
    for (int u = 0; u < kUsers; u++) {
        User& us = s_->users[u];
        if (!us.in_use || us.pid == self) continue;
        // Without deep, a user is dead only when its pid is 0 or below, or no such process exists
        // (ESRCH). A process that merely refuses the signal counts as alive.
        bool dead = us.pid <= 0 || (kill(us.pid, 0) != 0 && errno == ESRCH);
        if (!dead && deep) {
            // A zombie, or another process under a reused id. When the
            // process table cannot be read, the signal test alone decides.
            uint64_t st = 0;
            int state = process_state(us.pid, &st);
            dead = state == 0 || (state == 1 && us.started != 0 && st != us.started);
        }
        if (dead) {
            force_logoff(u);
            freed = true;
        }
    }
    // Waiters are told once after every dead user is logged off, not once per user.
    if (freed) released();
    return freed;
}

// ---------------------------------------------------------------- recovery

namespace {

// Derived values of one file record, recomputed from the entries.
struct Derived {
    uint16_t open_count = 0;
    // A holder is kHolderBase plus the user slot, or 0 for none.
    uint16_t file_holder = 0;
    uint16_t named_holder[LOCKNAMEDMAX] = {};
    uint16_t share_flags = 0;
    uint16_t opens_by_flag[4] = {};
    uint16_t update_count = 0;
    uint16_t update_mode = 0;
    uint16_t locked_records = 0;
    uint16_t tickets[kTurns] = {};
    // Counts of entries holding each lock, so check can find more than one holder.
    int holders_file = 0;
    int holders_named[LOCKNAMEDMAX] = {};
    // True when the file record's last_opener matches an entry that has the file open with
    // LOCKSHARE_OPEN.
    bool last_opener_ok = false;
};

}  // namespace

static bool derive(Tables& t, std::vector<Derived>& d, std::string* fault,
                   std::vector<std::vector<std::pair<int32_t, int>>>* locked) {
    // d is indexed by file record and sized to the table's capacity. locked, when asked for, gets
    // one list of (record, client) pairs per file.
    int cap = t.file_cap();
    d.assign(cap, Derived{});
    if (locked) locked->assign(cap, {});
    for (int c = 0; c < kClients; c++) {
        Client& cl = t.client(c);
        if (!cl.in_use) continue;
        // The user slot is the top 4 bits of the client handle.
        int u = static_cast<int>(cl.handle >> 28);
        BlockHead* h = t.head(c);
        if (!h) {
            if (fault) *fault = "client " + std::to_string(c) + " has no valid entry block";
            return false;
        }
        for (int e = 0; e < h->files; e++) {
            FileEntry* fe = t.entry(c, e);
            if (!fe->in_use) continue;
            FileRec* fr = t.file(fe->file_rec);
            if (!fr) {
                if (fault) *fault = "file entry names no file record";
                return false;
            }
            Derived& dv = d[fe->file_rec];
            // User slot 3 gives holder 0x1003.
            uint16_t holder = static_cast<uint16_t>(kHolderBase + u);
            if (fe->state[0][1] & kOpen) {
                dv.open_count++;
                dv.share_flags |= fe->share_flags;
                for (int b = 0; b < 4; b++)
                    if (fe->share_flags & (1u << b)) dv.opens_by_flag[b]++;
                if (fr->last_opener == holder && (fe->share_flags & LOCKSHARE_OPEN)) dv.last_opener_ok = true;
            }
            if (fe->state[0][1] & kHeld) {
                dv.file_holder = holder;
                dv.holders_file++;
            }
            for (int n = 1; n < kPairs; n++) {
                // Opens of named pairs 1 to 19 also add to the file's open count.
                if (fe->state[n][1] & kOpen) dv.open_count++;
                if (fe->state[n][1] & kHeld) {
                    dv.named_holder[n - 1] = holder;
                    dv.holders_named[n - 1]++;
                }
            }
            if (fe->update) {
                dv.update_count++;
                // With several updaters, the mode of the last one met is kept.
                dv.update_mode = fe->update;
            }
            for (int k = 0; k < kTurns; k++)
                if (fe->ticket[k]) dv.tickets[k]++;
            for (int r : t.chain(c, e)) {
                RecLock* rl = t.rec(c, r);
                if (rl->flags & kRecLocked) {
                    dv.locked_records++;
                    if (locked) (*locked)[fe->file_rec].push_back({rl->record, c});
                }
            }
        }
    }
    return true;
}

bool Tables::check(std::string* fault) {
    // Only reads the tables. The first rule found broken is written to fault, and false is
    // returned.
    auto fail = [&](const std::string& why) {
        if (fault) *fault = why;
        return false;
    };
    if (s_->damaged) return fail("tables marked damaged");
    for (int c = 0; c < kClients; c++) {
        Client& cl = s_->clients[c];
        if (!cl.in_use) continue;
        int u = static_cast<int>(cl.handle >> 28);
        if (!s_->users[u].in_use) return fail("client of a free user slot");
        // For user 1 and client 2, the handle must be 0x10000000 | 0x00800000 = 0x10800000.
        if (cl.handle != client_handle(u, c)) return fail("client handle does not name its slot");
        BlockHead* h = head(c);
        if (!h) return fail("client block invalid");
        int recs_in_chains = 0;
        for (int e = 0; e < h->files; e++) {
            FileEntry* fe = entry(c, e);
            if (!fe->in_use) continue;
            if (fe->id != file_id(cl.handle, e)) return fail("file entry id does not name its slot");
            bool any = false;
            for (int n = 0; n < kPairs; n++) any = any || fe->state[n][1] != 0;
            if (!any) return fail("empty file entry kept");
            for (int r : chain(c, e)) {
                RecLock* rl = rec(c, r);
                // A record entry's id is its file entry's id with the record slot in the low bits.
                if (!rl->in_use || rl->id != (fe->id | static_cast<uint32_t>(r)))
                    return fail("record chain broken");
                if (!(rl->flags & (kRecLocked | kRecWatching))) return fail("empty record entry kept");
                recs_in_chains++;
            }
        }
        int recs_in_use = 0;
        for (int r = 0; r < h->recs; r++) recs_in_use += rec(c, r)->in_use ? 1 : 0;
        // Comparing counts means every record entry in use must be reached through some chain.
        if (recs_in_use != recs_in_chains) return fail("record entry outside every chain");
    }
    std::vector<Derived> d;
    std::vector<std::vector<std::pair<int32_t, int>>> locked;
    if (!derive(*this, d, fault, &locked)) return false;
    for (int f = 0; f < s_->files_cap; f++) {
        FileRec* fr = file(f);
        Derived& dv = d[f];
        if (!fr->in_use) {
            if (dv.open_count) return fail("entries name a free file record");
            continue;
        }
        std::string k = "file " + std::string(fr->key, fr->key_len) + ": ";
        if (fr->open_count == 0) return fail(k + "unused record kept");
        if (fr->open_count != dv.open_count) return fail(k + "open count");
        if (fr->file_holder != dv.file_holder || dv.holders_file > 1)
            return fail(k + "whole-file lock holder");
        for (int n = 0; n < LOCKNAMEDMAX; n++)
            if (fr->named_holder[n] != dv.named_holder[n] || dv.holders_named[n] > 1)
                return fail(k + "named lock holder");
        if (fr->share_flags != dv.share_flags) return fail(k + "share flags");
        for (int b = 0; b < 4; b++)
            if (fr->opens_by_flag[b] != dv.opens_by_flag[b]) return fail(k + "opens by flag");
        // The update count must match. A mode may be set only while there are updaters, and mode 2
        // allows exactly one.
        if (fr->update_count != dv.update_count || (dv.update_count == 0 && fr->update_mode != 0) ||
            (dv.update_count != 0 && fr->update_mode != dv.update_mode) ||
            (fr->update_mode == 2 && fr->update_count != 1))
            return fail(k + "update mode");
        if (fr->locked_records != dv.locked_records) return fail(k + "locked records");
        for (int n = 0; n < kTurns; n++)
            if (fr->waiters[n] < dv.tickets[n]) return fail(k + "waiters");
        if (fr->file_holder && fr->locked_records) return fail(k + "file and records locked together");
        // last_opener must be set exactly when some entry has the file open with flag bit 0.
        if ((fr->last_opener != 0) != (dv.opens_by_flag[0] != 0)) return fail(k + "last opener");
        auto& l = locked[f];
        // Sorting by record places two locks on the same record side by side.
        std::sort(l.begin(), l.end());
        for (size_t i = 1; i < l.size(); i++)
            if (l[i].first == l[i - 1].first)
                return fail(k + "record " + std::to_string(l[i].first) + " locked twice");
    }
    return true;
}

// Runs in order: arena chunks, then the file table, clients, entries and chains, and finally the
// file records. false, with damaged set, means the arena or the file table could not be walked.
bool Tables::repair() {
    // Arena: every chunk must lie within it; an unreferenced used chunk is freed.
    char* base = reinterpret_cast<char*>(s_);
    uint32_t end = s_->arena_off + s_->arena_size;
    for (uint32_t off = s_->arena_off; off < end;) {
        auto* c = reinterpret_cast<Chunk*>(base + off);
        if (c->size < sizeof(Chunk) || (c->size & 7u) || c->size > end - off) {
            s_->damaged = 1;
            return false;
        }
        uint32_t payload = off + sizeof(Chunk);
        // A chunk is kept only when it is the file table, or the block of a client slot that is in
        // use. Every other chunk becomes free.
        bool referenced = (c->kind == kChunkFiles && s_->files_off == payload) ||
                          (c->kind == kChunkClient && c->owner < kClients && s_->clients[c->owner].in_use &&
                           s_->clients[c->owner].block == payload);
        if (!referenced) c->kind = kChunkFree;
        off += c->size;
    }
    if (s_->files_off) {
        Chunk* c = chunk_of(s_->files_off);
        // The file table's chunk must be large enough to hold files_cap records.
        if (!c || c->kind != kChunkFiles || c->size - sizeof(Chunk) < s_->files_cap * sizeof(FileRec)) {
            s_->damaged = 1;
            return false;
        }
    } else {
        s_->files_cap = 0;
    }
    // Clients of free user slots, or with blocks that cannot be read, go.
    for (int c = 0; c < kClients; c++) {
        Client& cl = s_->clients[c];
        if (!cl.in_use) continue;
        int u = static_cast<int>(cl.handle >> 28);
        // A client goes when its user slot is free, its handle does not name its slot, or its
        // block cannot be read. Its block is released only when it can be read.
        if (!s_->users[u].in_use || cl.handle != client_handle(u, c) || !head(c)) {
            if (head(c)) release(cl.block);
            memset(&cl, 0, sizeof cl);
        }
    }
    // Entries: a bad file index, or no state, releases the entry; record
    // entries are chained again from their ids.
    for (int c = 0; c < kClients; c++) {
        Client& cl = s_->clients[c];
        if (!cl.in_use) continue;
        BlockHead* h = head(c);
        for (int e = 0; e < h->files; e++) {
            FileEntry* fe = entry(c, e);
            if (!fe->in_use) continue;
            bool any = false;
            for (int n = 0; n < kPairs; n++) any = any || fe->state[n][1] != 0;
            FileRec* fr = file(fe->file_rec);
            // Entries that fail are cleared. Those kept lose their chain, which is rebuilt below.
            if (!any || !fr || fe->id != file_id(cl.handle, e))
                memset(fe, 0, sizeof *fe);
            else
                fe->first_rec = -1;
        }
        // Walking slots downward and pushing each record to the front leaves every chain in
        // ascending slot order.
        for (int r = h->recs - 1; r >= 0; r--) {
            RecLock* rl = rec(c, r);
            if (!rl->in_use) continue;
            // The file entry slot is bits 13 to 21 of the record id (9 bits), and the record slot
            // is the low 12 bits.
            int e = static_cast<int>((rl->id >> 13) & 511u);
            FileEntry* fe = e < h->files ? entry(c, e) : nullptr;
            // A record entry is cleared when its file entry is gone or not open on pair 0, its id
            // does not match the entry and its own slot, or it neither locks nor watches.
            if (!fe || !fe->in_use || !(fe->state[0][1] & kOpen) || (rl->id & ~0xFFFu) != fe->id ||
                (rl->id & 0xFFFu) != static_cast<uint32_t>(r) || !(rl->flags & (kRecLocked | kRecWatching))) {
                memset(rl, 0, sizeof *rl);
                continue;
            }
            rl->next = fe->first_rec;
            fe->first_rec = static_cast<int16_t>(r);
        }
    }
    // File records take the values the entries give them.
    std::vector<Derived> d;
    // A failure here leaves the tables marked damaged.
    if (!derive(*this, d, nullptr, nullptr)) {
        s_->damaged = 1;
        return false;
    }
    for (int f = 0; f < s_->files_cap; f++) {
        FileRec* fr = file(f);
        Derived& dv = d[f];
        // Records that are free, or that no entry keeps open, are cleared entirely.
        if (!fr->in_use || dv.open_count == 0) {
            memset(fr, 0, sizeof *fr);
            continue;
        }
        fr->open_count = dv.open_count;
        fr->file_holder = dv.file_holder;
        memcpy(fr->named_holder, dv.named_holder, sizeof dv.named_holder);
        fr->share_flags = dv.share_flags;
        memcpy(fr->opens_by_flag, dv.opens_by_flag, sizeof dv.opens_by_flag);
        fr->update_count = dv.update_count;
        fr->update_mode = dv.update_count ? dv.update_mode : 0;
        fr->locked_records = dv.locked_records;
        for (int n = 0; n < kTurns; n++) fr->waiters[n] = dv.tickets[n];
        // Caps the key length at kKeyMax, so the key text is never read past its buffer.
        if (fr->key_len > kKeyMax) fr->key_len = kKeyMax;
        if (dv.opens_by_flag[0] == 0) {
            fr->last_opener = 0;
        } else if (!dv.last_opener_ok) {
            fr->last_opener = 0;
            for (int c = 0; c < kClients && !fr->last_opener; c++) {
                if (!s_->clients[c].in_use) continue;
                BlockHead* h = head(c);
                for (int e = 0; e < h->files; e++) {
                    FileEntry* fe = entry(c, e);
                    if (fe->in_use && fe->file_rec == f && (fe->state[0][1] & kOpen)) {
                        fr->last_opener = static_cast<uint16_t>(kHolderBase + (s_->clients[c].handle >> 28));
                        break;
                    }
                }
            }
        }
    }
    // true means every table was rebuilt from the entries.
    return true;
}

}  // namespace qxlock
