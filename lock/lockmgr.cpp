// The lock manager's operations: users, clients, files, named locks, whole-
// file and record locks, watches, update mode and the change counter.
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "qxplat/dos.h"
#include "tables.h"

using namespace qxlock;

namespace {

// ------------------------------------------------------------ the call frame

bool is_conflict(uint16_t r) {
    // These are the results that mean something stands in the way. with_tables answers them by
    // logging off dead copies and running the operation once more.
    switch (r) {
        case LOCKERR_NOCLIENTSLOT:
        case LOCKERR_NOUSERSLOT:
        case LOCKERR_ALREADYHELD:
        case LOCKERR_HELDBYOTHER:
        case LOCKERR_RECORDSLOCKED:
        case LOCKERR_EXCLUSIVE:
        case LOCKERR_DENYWRITE:
        case LOCKERR_NOMEMORY:
            return true;
        default:
            return false;
    }
}

// Whether every call looks for dead copies first, as calls once did
// (QX_LOCK_SWEEP_EACH_CALL=1); by default only a call that meets a conflict
// does, and tries once more when that freed anything.
bool sweep_each_call() {
    // Read once; a static local's initialiser runs only once even with several threads.
    static const bool on = [] {
        const char* e = getenv("QX_LOCK_SWEEP_EACH_CALL");
        return e && *e == '1';
    }();
    return on;
}

// Runs one operation on the tables under the segment's mutex. A copy that
// died holding the mutex leaves tables that are made consistent first. When
// the operation meets a conflict (a wait begins), users whose process is gone
// are logged off and, when that freed anything, it runs once more: a dead
// copy's locks are freed for the first caller they stand in the way of.
template <bool Releases = false, typename F>
uint16_t with_tables(F&& op) {
    Segment* seg = nullptr;
    // A segment whose header does not match this layout, size and arena is never touched.
    if (attach(&seg)) return LOCKERR_NOMEMORY;
    if (seg->magic != kMagic || seg->layout != kLayout || seg->total != kTotalSize ||
        seg->arena_off != kArenaOffset || seg->arena_size != kArenaSize)
        return LOCKERR_NOMEMORY;
    // When the mutex's previous owner died holding it, the tables are repaired before the mutex is
    // marked consistent. Without pthread_mutex_consistent the mutex would stay unusable once
    // unlocked.
    int rc = pthread_mutex_lock(&seg->mutex);
    Tables t(seg);
    if (rc == EOWNERDEAD) {
        t.repair();
        pthread_mutex_consistent(&seg->mutex);
    } else if (rc != 0) {
        return LOCKERR_NOMEMORY;
    }
    uint16_t r = LOCKERR_NOMEMORY;
    // A damaged segment refuses every operation with LOCKERR_NOMEMORY.
    if (!seg->damaged) {
        if (sweep_each_call()) t.sweep(false);
        // op may run twice, so every operation must give the same result when repeated from the
        // start.
        r = op(t);
        if (is_conflict(r) && !seg->damaged && t.sweep(true)) r = op(t);
        if (seg->damaged) r = LOCKERR_NOMEMORY;
        // Only operations instantiated with Releases report a success through released().
        if (Releases && r == 0) t.released();
    }
    pthread_mutex_unlock(&seg->mutex);
    return r;
}

// ------------------------------------------------------------ helpers

uint16_t holder_of(int user) {
    // Holders are kHolderBase plus the user slot, so a holder word of 0 means nobody.
    return static_cast<uint16_t>(kHolderBase + user);
}

// Names are LOCKNAMELEN bytes, blank-padded and not terminated. A user slot that is out of range
// or free gives all blanks, and a null buffer is ignored.
void copy_user_name(Tables& t, int u, char* buf) {
    if (!buf) return;
    if (u >= 0 && u < kUsers && t.user(u).in_use)
        memcpy(buf, t.user(u).name, LOCKNAMELEN);
    else
        memset(buf, ' ', LOCKNAMELEN);
}

void copy_holder_name(Tables& t, uint16_t holder, char* buf) {
    // A holder outside the users' range maps to -1, which copy_user_name turns into blanks.
    int u = holder >= kHolderBase && holder < kHolderBase + kUsers ? holder - kHolderBase : -1;
    copy_user_name(t, u, buf);
}

bool entry_empty(const FileEntry* fe) {
    // Column 1 of each state pair holds the open, held and watching flags. An entry is empty when
    // every pair's flags are clear, whatever column 0 holds.
    for (int n = 0; n < kPairs; n++)
        if (fe->state[n][1]) return false;
    return true;
}

void release_entry_if_empty(Tables& t, int c, int e) {
    FileEntry* fe = t.entry(c, e);
    // Clearing the entry drops its in_use mark, so add_file_entry may reuse the slot.
    if (fe->in_use && entry_empty(fe)) memset(fe, 0, sizeof *fe);
}

void release_file_if_unused(Tables& t, int f) {
    FileRec* fr = t.file(f);
    if (fr && fr->in_use && fr->open_count == 0) memset(fr, 0, sizeof *fr);
}

void finish(Tables& t, const Ref& ref) {
    // Only what the operation reached (a non-negative index) is released, and only if it holds
    // nothing.
    if (ref.entry >= 0) release_entry_if_empty(t, ref.client, ref.entry);
    if (ref.file >= 0) release_file_if_unused(t, ref.file);
}

// ------------------------------------------------------------ turns

uint64_t now_ms() {
    struct timespec ts;
    // The monotonic clock keeps turn deadlines unaffected by changes to the wall clock.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The client and entry holding a ticket of a file's lock; false when none.
bool find_ticket(Tables& t, int f, int kind, uint32_t ticket, int* client, int* entry) {
    // Scans every live client's entries for the file; a ticket identifies one entry, so the first
    // match is returned.
    for (int c = 0; c < kClients; c++) {
        if (!t.client(c).in_use || !t.head(c)) continue;
        BlockHead* h = t.head(c);
        for (int e = 0; e < h->files; e++) {
            FileEntry* fe = t.entry(c, e);
            if (fe->in_use && fe->file_rec == f && fe->ticket[kind] == ticket) {
                *client = c;
                *entry = e;
                return true;
            }
        }
    }
    return false;
}

// A lock of the file became free: it is kept for the oldest waiter, if any,
// for kTurnMs. The count of waiters is taken again on the way.
void hand_over(Tables& t, int f, int kind) {
    FileRec* fr = t.file(f);
    // The turn is cleared first, so with no waiters left the lock is simply free.
    fr->turn[kind] = 0;
    if (!fr->waiters[kind]) return;
    uint32_t oldest = 0;
    uint16_t count = 0;
    for (int c = 0; c < kClients; c++) {
        if (!t.client(c).in_use || !t.head(c)) continue;
        BlockHead* h = t.head(c);
        for (int e = 0; e < h->files; e++) {
            FileEntry* fe = t.entry(c, e);
            if (!fe->in_use || fe->file_rec != f || !fe->ticket[kind]) continue;
            count++;
            // Tickets are handed out in order: the oldest lies furthest
            // back from the last one given.
            if (!oldest || fr->next_ticket - fe->ticket[kind] > fr->next_ticket - oldest) oldest = fe->ticket[kind];
        }
    }
    fr->waiters[kind] = count;
    if (oldest) {
        fr->turn[kind] = oldest;
        fr->turn_until[kind] = now_ms() + kTurnMs;
    }
}

// Whether a free lock may go to this entry: not while it is kept for
// another waiter (whose holder goes to *holder). A turn whose waiter is gone,
// or did not come in time, passes to the next waiter.
bool turn_allows(Tables& t, int f, int kind, const FileEntry* fe, uint16_t* holder) {
    FileRec* fr = t.file(f);
    // Each pass either answers or drops one stale turn, and the count bounds the loop by the
    // number of entries there can be. With no turn set, the lock may go to anyone.
    for (int left = kClients * kMaxFileEntries; fr->turn[kind] && left > 0; left--) {
        if (fe->ticket[kind] == fr->turn[kind]) return true;
        int c = -1, e = -1;
        const bool present = find_ticket(t, f, kind, fr->turn[kind], &c, &e);
        // A waiter still present and inside its deadline keeps the lock, and its user is reported
        // as the holder.
        if (present && now_ms() < fr->turn_until[kind]) {
            if (holder) *holder = holder_of(static_cast<int>(t.client(c).handle >> 28));
            return false;
        }
        // A turn that expired, or whose ticket is gone, is withdrawn and passed to the next oldest
        // waiter.
        if (present) t.entry(c, e)->ticket[kind] = 0;
        hand_over(t, f, kind);
    }
    return true;
}

// The entry takes the lock: its place among the waiters is used up.
void take_turn(Tables& t, int f, int kind, FileEntry* fe) {
    FileRec* fr = t.file(f);
    // An entry without a ticket never waited, so the queue is left as it is.
    if (!fe->ticket[kind]) return;
    if (fr->turn[kind] == fe->ticket[kind]) fr->turn[kind] = 0;
    if (fr->waiters[kind]) fr->waiters[kind]--;
    fe->ticket[kind] = 0;
}

// A refused entry that will try again takes a place among the waiters.
void join_queue(Tables& t, int f, int kind, FileEntry* fe) {
    FileRec* fr = t.file(f);
    if (fe->ticket[kind]) return;
    // Ticket 0 means no ticket, so the counter skips it when it wraps. The waiter count stops at
    // 0xFFFF.
    if (++fr->next_ticket == 0) ++fr->next_ticket;
    fe->ticket[kind] = fr->next_ticket;
    if (fr->waiters[kind] < 0xFFFF) fr->waiters[kind]++;
}

bool lock_free(const FileRec* fr, int kind) {
    // The file lock is free only with no file holder and no record locked; update mode is free
    // when no entry holds it.
    return kind == kTurnFile ? !fr->file_holder && !fr->locked_records : fr->update_count == 0;
}

// The entry gives up its places; a turn it had passes on.
void leave_queues(Tables& t, int f, FileEntry* fe) {
    FileRec* fr = t.file(f);
    for (int kind = 0; kind < kTurns; kind++) {
        const uint32_t mine = fe->ticket[kind];
        if (!mine) continue;
        fe->ticket[kind] = 0;
        if (fr->waiters[kind]) fr->waiters[kind]--;
        // A turn is handed on only when the lock is free; otherwise the current holder hands it on
        // when it lets go.
        if (fr->turn[kind] == mine && lock_free(fr, kind)) hand_over(t, f, kind);
    }
}

// Hundredths of a second since Sunday 00:00 of this week.
uint32_t week_hundredths() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    time_t s = tv.tv_sec;
    localtime_r(&s, &tm);
    // For example Monday 01:00:00.00 gives 1 * 8640000 + 360000 = 9000000. The largest value,
    // Saturday 23:59:59.99, is 60479999.
    return static_cast<uint32_t>(tm.tm_wday) * 8640000u + static_cast<uint32_t>(tm.tm_hour) * 360000u +
           static_cast<uint32_t>(tm.tm_min) * 6000u + static_cast<uint32_t>(tm.tm_sec) * 100u +
           static_cast<uint32_t>(tv.tv_usec / 10000);
}

// The file's key. On this machine a file is named by its host folder's
// device and inode and its base name, so two DOS names of one file (another
// drive letter, another copy's drive map) share its locks, and two files of
// one DOS name never do. A path whose folder cannot be found keeps the
// system's key: the path upper-cased, without the extension of its last
// component. Either way the data file and its index files share one key.
// Made before the tables are taken: it looks at the disk.
struct FileKey {
    // Holds at most kKeyMax bytes; it is not terminated, and len gives its length.
    char text[kKeyMax + 1];
    uint16_t len = 0;
    uint16_t error = 0;
};

FileKey build_key(const char* path) {
    FileKey k;
    // Only a drive-letter path such as "C:\..." is accepted.
    if (!path || !isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\') {
        k.error = LOCKERR_BADPATH;
        return k;
    }
    std::string host;
    if (qxplat::dos_host_key(path, &host) == 0 && host.size() <= kKeyMax) {
        memcpy(k.text, host.data(), host.size());
        k.len = static_cast<uint16_t>(host.size());
        return k;
    }
    size_t n = strlen(path);
    // last is never null, because path[2] was checked to be a backslash. A dot only in an earlier
    // folder name does not cut the key.
    const char* last = strrchr(path, '\\');
    const char* dot = strchr(last, '.');
    if (dot) n = static_cast<size_t>(dot - path);
    if (n > kKeyMax) {
        k.error = LOCKERR_NOMEMORY;
        return k;
    }
    // Only ASCII lower-case letters are upper-cased; "c:\data\cust.qdb" becomes "C:\DATA\CUST".
    for (size_t i = 0; i < n; i++) {
        char ch = path[i];
        k.text[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    k.len = static_cast<uint16_t>(n);
    return k;
}

// Finds the file's record and the client's entry for it, adding either when
// missing. The caller releases what stays unused (finish).
uint16_t find_file(Tables& t, uint32_t client, const FileKey& k, Ref* ref) {
    if (k.error) return k.error;
    const char* key = k.text;
    const uint16_t len = k.len;
    // The client is checked before any record is added, so a bad handle leaves the tables
    // untouched.
    if (uint16_t r = t.resolve_client(client, ref)) return r;
    int f = -1;
    for (int i = 0; i < t.file_cap() && f < 0; i++) {
        FileRec* fr = t.file(i);
        if (fr->in_use && fr->key_len == len && memcmp(fr->key, key, len) == 0) f = i;
    }
    if (f < 0) {
        if (t.add_file_rec(&f)) return LOCKERR_NOMEMORY;
        FileRec* fr = t.file(f);
        // A new record starts cleared, and its change counter is seeded from week_hundredths().
        memset(fr, 0, sizeof *fr);
        memcpy(fr->key, key, len);
        fr->key_len = len;
        fr->change_counter = week_hundredths();
        fr->in_use = 1;
    }
    ref->file = f;
    int c = ref->client;
    BlockHead* h = t.head(c);
    int e = -1;
    for (int i = 0; i < h->files && e < 0; i++) {
        FileEntry* fe = t.entry(c, i);
        if (fe->in_use && fe->file_rec == f) e = i;
    }
    if (e < 0) {
        // If no entry can be added, the file record goes again, but only if nobody has it open.
        if (uint16_t r = t.add_file_entry(c, &e)) {
            release_file_if_unused(t, f);
            ref->file = -1;
            return r;
        }
        FileEntry* fe = t.entry(c, e);
        memset(fe, 0, sizeof *fe);
        // The id combines the client handle and the entry index; first_rec -1 is an empty chain.
        fe->id = file_id(client, e);
        fe->file_rec = static_cast<uint16_t>(f);
        fe->first_rec = -1;
        fe->in_use = 1;
    }
    ref->entry = e;
    return 0;
}

// A file id of a file that its client has open.
uint16_t open_file(Tables& t, uint32_t id, Ref* ref) {
    if (uint16_t r = t.resolve_file(id, ref)) return r;
    // Pair 0 is the file itself; the id must resolve and the file must be open in that entry.
    return (t.entry(ref->client, ref->entry)->state[0][1] & kOpen) ? 0 : LOCKERR_INVALID;
}

uint16_t open_named(Tables& t, uint32_t id, Ref* ref) {
    if (uint16_t r = t.resolve_named(id, ref)) return r;
    // Named locks use pairs 1 .. LOCKNAMEDMAX, indexed by their number.
    return (t.entry(ref->client, ref->entry)->state[ref->named][1] & kOpen) ? 0 : LOCKERR_INVALID;
}

uint16_t open_rec(Tables& t, uint32_t id, Ref* ref) {
    if (uint16_t r = t.resolve_rec(id, ref)) return r;
    return (t.entry(ref->client, ref->entry)->state[0][1] & kOpen) ? 0 : LOCKERR_INVALID;
}

int find_rec(Tables& t, int c, int e, int32_t record) {
    // A linear search over the entry's chain; gives -1 when this entry has no entry for the
    // record.
    for (int r : t.chain(c, e))
        if (t.rec(c, r)->record == record) return r;
    return -1;
}

// A fresh record entry of a file entry, chained first.
uint16_t new_rec(Tables& t, int c, int e, int32_t record, int* out) {
    int r = -1;
    if (uint16_t res = t.add_rec_entry(c, &r)) return res;
    FileEntry* fe = t.entry(c, e);
    RecLock* rl = t.rec(c, r);
    memset(rl, 0, sizeof *rl);
    // The record id is the file entry's id with the record index in the low 12 bits, which
    // resolve_rec decodes.
    rl->id = fe->id | static_cast<uint32_t>(r);
    rl->record = record;
    rl->next = fe->first_rec;
    rl->in_use = 1;
    fe->first_rec = static_cast<int16_t>(r);
    *out = r;
    return 0;
}

void release_rec_if_empty(Tables& t, int c, int e, int r) {
    // A record entry lives only while it is locked or watched.
    if (!(t.rec(c, r)->flags & (kRecLocked | kRecWatching))) t.unlink_rec(c, e, r);
}

uint8_t mark_value(int16_t mark) {
    // 1 marks a change, -1 a deletion, and any other value marks nothing.
    return mark == 1 ? kMarkChanged : mark == -1 ? kMarkDeleted : kMarkNone;
}

// Every other client that watches the record hears of the change.
void mark_watchers(Tables& t, int f, int32_t record, uint8_t mark, int except) {
    if (mark == kMarkNone) return;
    for (int c = 0; c < kClients; c++) {
        if (c == except || !t.client(c).in_use || !t.head(c)) continue;
        BlockHead* h = t.head(c);
        for (int e = 0; e < h->files; e++) {
            FileEntry* fe = t.entry(c, e);
            if (!fe->in_use || fe->file_rec != f) continue;
            for (int r : t.chain(c, e)) {
                RecLock* rl = t.rec(c, r);
                // The calling client is skipped. A mark is only raised, by the ordering of the
                // mark values, so a pending mark is never lowered.
                if (rl->record == record && (rl->flags & kRecWatching) && rl->mark < mark) rl->mark = mark;
            }
        }
    }
}

// ------------------------------------------------------------ closing

// An entry that names no file record: the tables cannot be trusted.
uint16_t broken(Tables& t) {
    // The damaged flag makes with_tables refuse this and every later call.
    t.seg()->damaged = 1;
    return LOCKERR_NOMEMORY;
}

uint16_t close_named(Tables& t, int c, int e, int n) {
    FileEntry* fe = t.entry(c, e);
    FileRec* fr = t.file(fe->file_rec);
    if (!fr) return broken(t);
    if (!(fe->state[n][1] & kOpen)) return LOCKERR_INVALID;
    // The holder slot is only cleared when this entry held the lock.
    if (fe->state[n][1] & kHeld) fr->named_holder[n - 1] = 0;
    fe->state[n][1] = 0;
    if (fr->open_count) fr->open_count--;
    // The file index is saved first because release_entry_if_empty may clear the entry.
    int f = fe->file_rec;
    release_entry_if_empty(t, c, e);
    release_file_if_unused(t, f);
    return 0;
}

uint16_t close_file(Tables& t, int c, int e) {
    FileEntry* fe = t.entry(c, e);
    FileRec* fr = t.file(fe->file_rec);
    if (!fr) return broken(t);
    if (!(fe->state[0][1] & kOpen)) return LOCKERR_INVALID;
    // Freedom is noted before anything changes, so a turn is handed over only when this close is
    // what frees a lock.
    const bool file_was_free = lock_free(fr, kTurnFile), update_was_free = lock_free(fr, kTurnUpdate);
    if (fe->state[0][1] & kHeld) fr->file_holder = 0;
    for (int r : t.chain(c, e)) {
        RecLock* rl = t.rec(c, r);
        // Each record this entry locked is taken off the file's count, and its record entry is
        // cleared.
        if ((rl->flags & kRecLocked) && fr->locked_records) fr->locked_records--;
        memset(rl, 0, sizeof *rl);
    }
    fe->first_rec = -1;
    // An update mode this entry still holds ends with it.
    if (fe->update) {
        if (fr->update_count) fr->update_count--;
        if (fr->update_count == 0) fr->update_mode = 0;
        fe->update = 0;
    }
    // Its places among the waiters go, and what it held goes to the next.
    leave_queues(t, fe->file_rec, fe);
    if (!file_was_free && lock_free(fr, kTurnFile)) hand_over(t, fe->file_rec, kTurnFile);
    if (!update_was_free && lock_free(fr, kTurnUpdate)) hand_over(t, fe->file_rec, kTurnUpdate);
    fe->state[0][1] = 0;
    if (fr->open_count) fr->open_count--;
    // Each of the four share bits is counted per file; when a bit's count reaches 0 the bit leaves
    // the file's combined flags. For example, two DENYWRITE opens need two closes before writers
    // may open.
    for (int b = 0; b < 4; b++) {
        if (!(fe->share_flags & (1u << b))) continue;
        if (fr->opens_by_flag[b]) fr->opens_by_flag[b]--;
        if (fr->opens_by_flag[b] == 0) fr->share_flags &= static_cast<uint16_t>(~(1u << b));
    }
    if (fr->opens_by_flag[0] == 0) fr->last_opener = 0;
    fe->share_flags = 0;
    int f = fe->file_rec;
    release_entry_if_empty(t, c, e);
    release_file_if_unused(t, f);
    return 0;
}

uint16_t close_client(Tables& t, int c) {
    Client& cl = t.client(c);
    cl.notify = 0;
    BlockHead* h = t.head(c);
    // Entries are closed from the last down, and the entry is read again before each named pair
    // because a close may clear it. The first failure stops the close and leaves the block in
    // place.
    for (int e = h ? h->files - 1 : -1; e >= 0; e--) {
        FileEntry* fe = t.entry(c, e);
        if (!fe->in_use) continue;
        if (fe->state[0][1] & kOpen)
            if (uint16_t r = close_file(t, c, e)) return r;
        for (int n = 1; n < kPairs; n++) {
            fe = t.entry(c, e);
            if (fe->in_use && (fe->state[n][1] & kOpen))
                if (uint16_t r = close_named(t, c, e, n)) return r;
        }
    }
    t.free_block(c);
    memset(&cl, 0, sizeof cl);
    return 0;
}

uint16_t who(uint32_t client, const char* path, char* name, uint16_t flag) {
    // Flag 1, 2 and 4 select count 0, 1 and 2; any other flag selects count 3.
    int bit = flag == 1 ? 0 : flag == 2 ? 1 : flag == 4 ? 2 : 3;
    // The key is built before the tables are taken, since building it looks at the disk.
    const FileKey key = build_key(path);
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = find_file(t, client, key, &ref)) return r;
        uint16_t result = LOCKERR_NOUSER;
        FileRec* fr = t.file(ref.file);
        // A caller that has the file open itself gets LOCKERR_ALREADYOPEN, and LOCKERR_NOUSER
        // means nobody has it open with this flag.
        if (t.entry(ref.client, ref.entry)->state[0][1] & kOpen) {
            result = LOCKERR_ALREADYOPEN;
        } else if (fr->last_opener && fr->opens_by_flag[bit]) {
            // Name the last opener when it has the file open with this flag,
            // else the first user that has.
            int named = -1;
            for (int c = 0; c < kClients; c++) {
                if (!t.client(c).in_use || !t.head(c)) continue;
                BlockHead* h = t.head(c);
                for (int e = 0; e < h->files; e++) {
                    FileEntry* fe = t.entry(c, e);
                    if (!fe->in_use || fe->file_rec != ref.file || !(fe->state[0][1] & kOpen) ||
                        !(fe->share_flags & flag))
                        continue;
                    int u = static_cast<int>(t.client(c).handle >> 28);
                    if (named < 0 || holder_of(u) == fr->last_opener) named = u;
                }
            }
            // When no live entry matched, the last opener is named.
            if (named < 0) named = fr->last_opener - kHolderBase;
            copy_user_name(t, named, name);
            result = 0;
        }
        finish(t, ref);
        return result;
    });
}

}  // namespace

namespace qxlock {

void Tables::force_logoff(int u) {
    for (int c = 0; c < kClients; c++) {
        Client& cl = s_->clients[c];
        if (!cl.in_use || static_cast<int>(cl.handle >> 28) != u) continue;
        // When a close fails, the client's block and slot are cleared anyway, so the user slot
        // below is always freed.
        if (close_client(*this, c) != 0) {
            free_block(c);
            memset(&cl, 0, sizeof cl);
        }
    }
    memset(&s_->users[u], 0, sizeof(User));
}

bool check_tables(std::string* fault) {
    bool ok = false;
    uint16_t r = with_tables([&](Tables& t) -> uint16_t {
        ok = t.check(fault);
        return 0;
    });
    // A nonzero result means the operation never ran, so there is no check result to report.
    if (r && fault) *fault = "tables cannot be reached";
    return ok && r == 0;
}

void hold_tables_for_test() {
    Segment* seg = nullptr;
    // The mutex is never unlocked here. Other copies wait until this process ends, and then the
    // next of them meets EOWNERDEAD and repairs the tables.
    if (attach(&seg) == 0) pthread_mutex_lock(&seg->mutex);
}

}  // namespace qxlock

// ================================================================ exports

QX_EXPORT uint16_t LOCKCREATECONTROLFILE(const char*) {
    // Accepts and ignores its argument; nothing is kept.
    return 0;
}
QX_EXPORT uint16_t LOCKREFRESHCLIENT(uint32_t) {
    return 0;
}
QX_EXPORT uint16_t LOCKCHECKCONTROLDIR(const char*) {
    return 0;
}

QX_EXPORT uint16_t LOCKGETKIND(uint16_t* kind, uint16_t* version) {
    // Fixed values, written only where a pointer is given.
    if (kind) *kind = 2;
    if (version) *version = 0x020C;
    return 0;
}

QX_EXPORT uint16_t LOCKLOGON(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const char* name,
                             uint32_t* user) {
    if (!user) return LOCKERR_INVALID;
    return with_tables([&](Tables& t) -> uint16_t {
        // The first free user slot is taken; LOCKERR_NOUSERSLOT is a conflict, so a full table is
        // swept and tried once more.
        for (int u = 0; u < kUsers; u++) {
            User& us = t.user(u);
            if (us.in_use) continue;
            memset(&us, 0, sizeof us);
            size_t i = 0;
            // The name is copied up to its terminator or LOCKNAMELEN bytes, then blank-padded.
            for (; name && i < LOCKNAMELEN && name[i]; i++) us.name[i] = name[i];
            for (; i < LOCKNAMELEN; i++) us.name[i] = ' ';
            // The process id and its start time are stored to identify the logged-on process.
            us.pid = getpid();
            us.started = process_start_time(us.pid);
            us.in_use = 1;
            *user = user_handle(u);
            return 0;
        }
        return LOCKERR_NOUSERSLOT;
    });
}

QX_EXPORT uint16_t LOCKLOGOFF(uint32_t user) {
    return with_tables<true>([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = t.resolve_user(user, &ref)) return r;
        // Every client of the user is closed first; if one fails, the user stays logged on.
        for (int c = 0; c < kClients; c++) {
            if (t.client(c).in_use && static_cast<int>(t.client(c).handle >> 28) == ref.user)
                if (uint16_t r = close_client(t, c)) return r;
        }
        memset(&t.user(ref.user), 0, sizeof(User));
        return 0;
    });
}

static uint16_t set_busy(uint32_t user, bool on) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = t.resolve_user(user, &ref)) return r;
        User& us = t.user(ref.user);
        // Setting the flag to the state it already has is refused with LOCKERR_BUSYFLAG.
        if ((us.busy != 0) == on) return LOCKERR_BUSYFLAG;
        us.busy = on ? 1 : 0;
        return 0;
    });
}

QX_EXPORT uint16_t LOCKSETUSERBUSY(uint32_t user) {
    return set_busy(user, true);
}
QX_EXPORT uint16_t LOCKCLEARUSERBUSY(uint32_t user) {
    return set_busy(user, false);
}

QX_EXPORT uint16_t LOCKOPENCLIENT(uint32_t user, LOCKHWND window, uint32_t* client) {
    // The window is checked before the tables are taken.
    if (!port_is_window(window)) return LOCKERR_NOTWINDOW;
    if (!client) return LOCKERR_INVALID;
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = t.resolve_user(user, &ref)) return r;
        for (int c = 0; c < kClients; c++) {
            Client& cl = t.client(c);
            if (cl.in_use) continue;
            memset(&cl, 0, sizeof cl);
            // The block is allocated before the slot is marked in use, so a failure leaves the
            // slot free.
            if (t.new_block(c)) return LOCKERR_NOMEMORY;
            cl.handle = client_handle(ref.user, c);
            cl.window = window;
            cl.in_use = 1;
            *client = cl.handle;
            return 0;
        }
        return LOCKERR_NOCLIENTSLOT;
    });
}

QX_EXPORT uint16_t LOCKCLOSECLIENT(uint32_t client) {
    return with_tables<true>([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = t.resolve_client(client, &ref)) return r;
        return close_client(t, ref.client);
    });
}

static uint16_t set_notify(uint32_t client, bool on) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = t.resolve_client(client, &ref)) return r;
        Client& cl = t.client(ref.client);
        // Asking for the state the client already has is refused with the matching error.
        if ((cl.notify != 0) == on) return on ? LOCKERR_NOTIFYON : LOCKERR_NOTIFYOFF;
        cl.notify = on ? 1 : 0;
        return 0;
    });
}

QX_EXPORT uint16_t LOCKENABLENOTIFY(uint32_t client) {
    return set_notify(client, true);
}
QX_EXPORT uint16_t LOCKDISABLENOTIFY(uint32_t client) {
    return set_notify(client, false);
}

QX_EXPORT uint16_t LOCKPOLLCLIENT(uint32_t client) {
    struct Post {
        uint16_t msg;
        uint32_t id;
    };
    std::vector<Post> posts;
    LOCKHWND window = 0;
    uint16_t res = with_tables([&](Tables& t) -> uint16_t {
        // Cleared because with_tables may run this twice.
        posts.clear();
        Ref ref;
        if (uint16_t r = t.resolve_client(client, &ref)) return r;
        int c = ref.client;
        if (!t.client(c).notify) return LOCKERR_NOTIFYOFF;
        window = static_cast<LOCKHWND>(t.client(c).window);
        BlockHead* h = t.head(c);
        for (int e = 0; e < h->files; e++) {
            FileEntry* fe = t.entry(c, e);
            if (!fe->in_use) continue;
            FileRec* fr = t.file(fe->file_rec);
            if (!fr) return broken(t);
            for (int n = 1; n < kPairs; n++) {
                if (!(fe->state[n][1] & kWatching)) continue;
                uint8_t sig = fr->signal[n];
                // Column 0 holds the last signal this entry saw, so only a change since then is
                // posted. A gone signal also ends the watch.
                if (sig == fe->state[n][0]) continue;
                bool gone = sig == kSignalGone;
                posts.push_back({gone ? LOCKMSGNAMEDGONE : LOCKMSGNAMEDCHANGED,
                                 fe->id | kNamedBit | static_cast<uint32_t>(n)});
                fe->state[n][0] = sig;
                if (gone) fe->state[n][1] &= static_cast<uint8_t>(~kWatching);
            }
            // chain returns a copy, so record entries can be released while it is walked.
            for (int r : t.chain(c, e)) {
                RecLock* rl = t.rec(c, r);
                if (!(rl->flags & kRecWatching) || rl->mark == kMarkNone) continue;
                bool deleted = rl->mark == kMarkDeleted;
                posts.push_back({deleted ? LOCKMSGRECDELETED : LOCKMSGRECCHANGED, rl->id});
                rl->mark = kMarkNone;
                if (deleted) {
                    rl->flags &= static_cast<uint8_t>(~kRecWatching);
                    // After a deletion is posted the record is no longer watched, and its entry is
                    // released unless it is still locked.
                    release_rec_if_empty(t, c, e, r);
                }
            }
        }
        return 0;
    });
    // Messages are posted after the mutex is released, so no other copy waits on the window's
    // message port.
    for (const Post& p : posts) port_post(window, p.msg, 0, static_cast<int32_t>(p.id));
    return res;
}

// ------------------------------------------------------------ named locks

QX_EXPORT uint16_t LOCKOPENNAMED(uint32_t client, const char* path, uint16_t number, uint32_t* named_id) {
    // The number is checked before the key is built or the tables are taken.
    if (number < 1 || number > LOCKNAMEDMAX) return LOCKERR_BADLOCKNUM;
    const FileKey key = build_key(path);
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = find_file(t, client, key, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        uint16_t result = LOCKERR_ALREADYOPEN;
        if (!(fe->state[number][1] & kOpen)) {
            fe->state[number][1] |= kOpen;
            // Named opens count toward the file's open count, so the file record outlives only the
            // file opens.
            t.file(ref.file)->open_count++;
            if (named_id) *named_id = fe->id | kNamedBit | number;
            result = 0;
        }
        finish(t, ref);
        return result;
    });
}

QX_EXPORT uint16_t LOCKCLOSENAMED(uint32_t named_id) {
    return with_tables<true>([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_named(t, named_id, &ref)) return r;
        return close_named(t, ref.client, ref.entry, ref.named);
    });
}

QX_EXPORT uint16_t LOCKSETNAMED(uint32_t named_id, char* name) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_named(t, named_id, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        FileRec* fr = t.file(ref.file);
        if (fe->state[ref.named][1] & kHeld) return LOCKERR_ALREADYHELD;
        // Another holder's name is returned with the refusal; this entry's own hold was reported
        // just above.
        if (fr->named_holder[ref.named - 1]) {
            copy_holder_name(t, fr->named_holder[ref.named - 1], name);
            return LOCKERR_HELDBYOTHER;
        }
        fr->named_holder[ref.named - 1] = holder_of(ref.user);
        fe->state[ref.named][1] |= kHeld;
        return 0;
    });
}

QX_EXPORT uint16_t LOCKCLEARNAMED(uint32_t named_id, int16_t signal) {
    return with_tables<true>([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_named(t, named_id, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        FileRec* fr = t.file(ref.file);
        if (!(fe->state[ref.named][1] & kHeld)) return LOCKERR_NOTHELD;
        // 1 signals a change and -1 that the lock is gone; any other value clears the hold without
        // a signal.
        if (signal == 1)
            fr->signal[ref.named] = kSignalChanged;
        else if (signal == -1)
            fr->signal[ref.named] = kSignalGone;
        fr->named_holder[ref.named - 1] = 0;
        fe->state[ref.named][1] &= static_cast<uint8_t>(~kHeld);
        return 0;
    });
}

static uint16_t watch_named(uint32_t named_id, bool on) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_named(t, named_id, &ref)) return r;
        // Watching needs notification on, because changes reach the client only through
        // LOCKPOLLCLIENT.
        if (!t.client(ref.client).notify) return LOCKERR_NOTIFYOFF;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        uint8_t& flags = fe->state[ref.named][1];
        if (on) {
            if (flags & kWatching) return LOCKERR_ALREADYWATCHING;
            // Starting from the current signal means only later changes are posted.
            fe->state[ref.named][0] = t.file(ref.file)->signal[ref.named];
            flags |= kWatching;
        } else {
            if (!(flags & kWatching)) return LOCKERR_NOTWATCHING;
            flags &= static_cast<uint8_t>(~kWatching);
        }
        return 0;
    });
}

QX_EXPORT uint16_t LOCKWATCHNAMED(uint32_t named_id) {
    return watch_named(named_id, true);
}
QX_EXPORT uint16_t LOCKUNWATCHNAMED(uint32_t named_id) {
    return watch_named(named_id, false);
}

// ------------------------------------------------------------ files

QX_EXPORT uint16_t LOCKOPENFILE(uint32_t client, const char* path, uint16_t share, uint32_t* file_id_out) {
    // Only the four share bits are kept.
    share &= 0x0F;
    // The guard file is looked at before the tables are taken: it touches the
    // disk, and no call may keep the other copies waiting on that.
    const FileKey key = build_key(path);
    uint16_t guard = key.error == 0 ? guard_check(path) : 0;
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = find_file(t, client, key, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        FileRec* fr = t.file(ref.file);
        uint16_t result = 0;
        // Refusals are checked in order: already open, no open flag, exclusive either way, write
        // against deny-write, and the guard last. For example, a WRITE open of a file open with
        // DENYWRITE gets LOCKERR_DENYWRITE, even when the guard would also refuse.
        if (fe->state[0][1] & kOpen) {
            result = LOCKERR_ALREADYOPEN;
        } else if (!(share & LOCKSHARE_OPEN)) {
            result = LOCKERR_NOOPENFLAG;
        } else if ((fr->share_flags & LOCKSHARE_EXCLUSIVE) ||
                   ((share & LOCKSHARE_EXCLUSIVE) && fr->opens_by_flag[0])) {
            result = LOCKERR_EXCLUSIVE;
        } else if (((share & LOCKSHARE_WRITE) && (fr->share_flags & LOCKSHARE_DENYWRITE)) ||
                   ((share & LOCKSHARE_DENYWRITE) && (fr->share_flags & LOCKSHARE_WRITE))) {
            result = LOCKERR_DENYWRITE;
        } else if (guard) {
            result = guard;
        } else {
            fe->state[0][1] |= kOpen;
            fe->share_flags = share;
            fr->open_count++;
            // The opener becomes the last opener reported by LOCKWHO* calls.
            fr->last_opener = holder_of(ref.user);
            fr->share_flags |= share;
            for (int b = 0; b < 4; b++)
                if (share & (1u << b)) fr->opens_by_flag[b]++;
            if (file_id_out) *file_id_out = fe->id;
        }
        finish(t, ref);
        return result;
    });
}

QX_EXPORT uint16_t LOCKCLOSEFILE(uint32_t file_id_in) {
    return with_tables<true>([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        return close_file(t, ref.client, ref.entry);
    });
}

QX_EXPORT uint16_t LOCKCHECKFILE(uint32_t file_id_in, uint32_t) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        // Only checks that the id names a file its client has open; the second argument is
        // ignored.
        return open_file(t, file_id_in, &ref);
    });
}

static uint16_t lock_file(uint32_t file_id_in, char* name, bool queue) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        FileRec* fr = t.file(ref.file);
        if (fe->state[0][1] & kHeld) return LOCKERR_ALREADYHELD;
        uint16_t refused = 0, holder = 0;
        // Locked records come first, then another holder, then a turn kept for a waiter. Only the
        // in-turn variant takes a place in the queue on refusal.
        if (fr->locked_records) {
            refused = LOCKERR_RECORDSLOCKED;
        } else if (fr->file_holder) {
            holder = fr->file_holder;
            refused = LOCKERR_HELDBYOTHER;
        } else if (!turn_allows(t, ref.file, kTurnFile, fe, &holder)) {
            refused = LOCKERR_HELDBYOTHER;  // kept for a copy that waited
        }
        if (refused) {
            if (holder) copy_holder_name(t, holder, name);
            if (queue) join_queue(t, ref.file, kTurnFile, fe);
            return refused;
        }
        // Taking the lock uses up this entry's ticket, if it had one.
        take_turn(t, ref.file, kTurnFile, fe);
        fr->file_holder = holder_of(ref.user);
        fe->state[0][1] |= kHeld;
        return 0;
    });
}

QX_EXPORT uint16_t LOCKLOCKFILE(uint32_t file_id_in, char* name) {
    return lock_file(file_id_in, name, false);
}

uint16_t qxlock::lock_file_in_turn(uint32_t file_id, char* name) {
    return lock_file(file_id, name, true);
}

QX_EXPORT uint16_t LOCKUNLOCKFILE(uint32_t file_id_in) {
    return with_tables<true>([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        FileRec* fr = t.file(ref.file);
        if (!(fe->state[0][1] & kHeld)) return LOCKERR_NOTHELD;
        fr->file_holder = 0;
        fe->state[0][1] &= static_cast<uint8_t>(~kHeld);
        if (lock_free(fr, kTurnFile)) hand_over(t, ref.file, kTurnFile);
        return 0;
    });
}

// ------------------------------------------------------------ records

QX_EXPORT uint16_t LOCKMARKRECORD(uint32_t file_id_in, int32_t record, int16_t mark) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        bool holds_file = t.entry(ref.client, ref.entry)->state[0][1] & kHeld;
        int r = find_rec(t, ref.client, ref.entry, record);
        bool holds_rec = r >= 0 && (t.rec(ref.client, r)->flags & kRecLocked);
        if (!holds_file && !holds_rec) return LOCKERR_NOTHELD;
        uint8_t m = mark_value(mark);
        if (r >= 0 && m != kMarkNone) t.rec(ref.client, r)->mark = m;
        mark_watchers(t, ref.file, record, m, ref.client);
        return 0;
    });
}

QX_EXPORT uint16_t LOCKLOCKRECORD(uint32_t file_id_in, int32_t record, char* name, uint32_t* record_id) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        FileRec* fr = t.file(ref.file);
        // A client that holds the whole file is told so, with its own user's name.
        if (fe->state[0][1] & kHeld) {
            copy_user_name(t, ref.user, name);
            return LOCKERR_FILELOCKED;
        }
        // Another client's whole-file lock covers every record, and so does
        // its turn to take it.
        uint16_t turn_holder = 0;
        // Any holder at this point is another entry, since this entry's own hold was answered
        // above. A pending turn for a waiter refuses the record as well.
        if (fr->file_holder || (fr->turn[kTurnFile] && !turn_allows(t, ref.file, kTurnFile, fe, &turn_holder))) {
            copy_holder_name(t, fr->file_holder ? fr->file_holder : turn_holder, name);
            return LOCKERR_HELDBYOTHER;
        }
        int r = find_rec(t, ref.client, ref.entry, record);
        if (r >= 0 && (t.rec(ref.client, r)->flags & kRecLocked)) return LOCKERR_ALREADYHELD;
        // Any other client holding the record refuses it, of this user or another.
        for (int c = 0; c < kClients; c++) {
            if (c == ref.client || !t.client(c).in_use || !t.head(c)) continue;
            BlockHead* h = t.head(c);
            for (int e = 0; e < h->files; e++) {
                FileEntry* other = t.entry(c, e);
                if (!other->in_use || other->file_rec != ref.file) continue;
                int o = find_rec(t, c, e, record);
                if (o >= 0 && (t.rec(c, o)->flags & kRecLocked)) {
                    copy_user_name(t, static_cast<int>(t.client(c).handle >> 28), name);
                    return LOCKERR_HELDBYOTHER;
                }
            }
        }
        // An existing entry, for example one that only watches, is reused, so the record id stays
        // the same.
        if (r < 0)
            if (uint16_t res = new_rec(t, ref.client, ref.entry, record, &r)) return res;
        RecLock* rl = t.rec(ref.client, r);
        rl->flags |= kRecLocked;
        t.file(ref.file)->locked_records++;
        if (record_id) *record_id = rl->id;
        return 0;
    });
}

QX_EXPORT uint16_t LOCKUNLOCKRECORD(uint32_t record_id, int16_t mark) {
    return with_tables<true>([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_rec(t, record_id, &ref)) return r;
        FileRec* fr = t.file(ref.file);
        RecLock* rl = t.rec(ref.client, ref.rec);
        // While any entry holds the whole file, record unlocks are refused.
        if (fr->file_holder || !(rl->flags & kRecLocked)) return LOCKERR_NOTHELD;
        uint8_t m = mark_value(mark);
        if (m != kMarkNone) rl->mark = m;
        mark_watchers(t, ref.file, rl->record, m, ref.client);
        rl->flags &= static_cast<uint8_t>(~kRecLocked);
        if (fr->locked_records) fr->locked_records--;
        release_rec_if_empty(t, ref.client, ref.entry, ref.rec);
        // The file lock becomes free when the last record lock goes, and a waiter's turn begins.
        if (lock_free(fr, kTurnFile)) hand_over(t, ref.file, kTurnFile);
        return 0;
    });
}

QX_EXPORT uint16_t LOCKWATCHRECORD(uint32_t file_id_in, int32_t record, uint32_t* record_id) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        if (!t.client(ref.client).notify) return LOCKERR_NOTIFYOFF;
        int r = find_rec(t, ref.client, ref.entry, record);
        // A record entry that is locked but not watched is reused for the watch.
        if (r >= 0 && (t.rec(ref.client, r)->flags & kRecWatching)) return LOCKERR_ALREADYWATCHING;
        if (r < 0)
            if (uint16_t res = new_rec(t, ref.client, ref.entry, record, &r)) return res;
        RecLock* rl = t.rec(ref.client, r);
        rl->mark = kMarkNone;
        rl->flags |= kRecWatching;
        if (record_id) *record_id = rl->id;
        return 0;
    });
}

QX_EXPORT uint16_t LOCKUNWATCHRECORD(uint32_t record_id) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_rec(t, record_id, &ref)) return r;
        if (!t.client(ref.client).notify) return LOCKERR_NOTIFYOFF;
        RecLock* rl = t.rec(ref.client, ref.rec);
        // The entry is released only when it is not locked either.
        if (!(rl->flags & kRecWatching)) return LOCKERR_NOTWATCHING;
        rl->flags &= static_cast<uint8_t>(~kRecWatching);
        release_rec_if_empty(t, ref.client, ref.entry, ref.rec);
        return 0;
    });
}

// ------------------------------------------------------------ who-is

QX_EXPORT uint16_t LOCKWHOEXCLUSIVE(uint32_t client, const char* path, char* name) {
    return who(client, path, name, LOCKSHARE_EXCLUSIVE);
}
QX_EXPORT uint16_t LOCKWHOOPEN(uint32_t client, const char* path, char* name) {
    return who(client, path, name, LOCKSHARE_OPEN);
}
QX_EXPORT uint16_t LOCKWHODENYWRITE(uint32_t client, const char* path, char* name) {
    return who(client, path, name, LOCKSHARE_DENYWRITE);
}
QX_EXPORT uint16_t LOCKWHOWRITE(uint32_t client, const char* path, char* name) {
    return who(client, path, name, LOCKSHARE_WRITE);
}

// ------------------------------------------------------------ update mode

static uint16_t begin_update(uint32_t file_id_in, bool exclusive, bool queue) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        FileRec* fr = t.file(ref.file);
        // Exclusive mode needs no mode at all. Shared mode is refused under exclusive mode, or
        // when this entry already holds it.
        const bool busy = exclusive ? fr->update_mode != 0 : fr->update_mode == 2 || fe->update == 1;
        // Turns are consulted only when nobody holds update mode, so shared holders keep joining
        // while the mode is held.
        if (busy || (fr->update_count == 0 && !turn_allows(t, ref.file, kTurnUpdate, fe, nullptr))) {
            // An entry already in update mode does not queue.
            if (queue && fe->update == 0) join_queue(t, ref.file, kTurnUpdate, fe);
            return LOCKERR_ALREADYHELD;
        }
        take_turn(t, ref.file, kTurnUpdate, fe);
        if (exclusive) {
            fr->update_mode = 2;
            // Exclusive mode always counts exactly one holder.
            fr->update_count = 1;
            fe->update = 2;
        } else {
            fr->update_mode = 1;
            fr->update_count++;
            fe->update = 1;
        }
        return 0;
    });
}

QX_EXPORT uint16_t LOCKBEGINUPDATE(uint32_t file_id_in) {
    return begin_update(file_id_in, false, false);
}

QX_EXPORT uint16_t LOCKBEGINEXCLUPDATE(uint32_t file_id_in) {
    return begin_update(file_id_in, true, false);
}

uint16_t qxlock::begin_update_in_turn(uint32_t file_id, bool exclusive) {
    return begin_update(file_id, exclusive, true);
}

uint16_t qxlock::leave_turns(uint32_t file_id) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id, &ref)) return r;
        leave_queues(t, ref.file, t.entry(ref.client, ref.entry));
        return 0;
    });
}

QX_EXPORT uint16_t LOCKENDUPDATE(uint32_t file_id_in) {
    return with_tables<true>([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        FileEntry* fe = t.entry(ref.client, ref.entry);
        FileRec* fr = t.file(ref.file);
        // Only the entry that holds an update mode may end it.
        if (fr->update_mode == 0 || fe->update == 0) return LOCKERR_NOTHELD;
        fe->update = 0;
        if (fr->update_count) fr->update_count--;
        // The mode ends and passes to a waiter only when the last holder ends it.
        if (fr->update_count == 0) {
            fr->update_mode = 0;
            hand_over(t, ref.file, kTurnUpdate);
        }
        return 0;
    });
}

QX_EXPORT uint16_t LOCKCHANGECOUNT(uint32_t file_id_in, uint16_t increment, uint32_t* counter) {
    // Cleared first, so any failure leaves 0 in the counter.
    if (counter) *counter = 0;
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = open_file(t, file_id_in, &ref)) return r;
        FileRec* fr = t.file(ref.file);
        // Only an increment of exactly 1 counts a change; any other value just reads the counter.
        if (increment == 1) fr->change_counter++;
        if (counter) *counter = fr->change_counter;
        return 0;
    });
}

QX_EXPORT uint16_t LOCKGETUSERNAME(uint32_t client, char* name) {
    return with_tables([&](Tables& t) -> uint16_t {
        Ref ref;
        if (uint16_t r = t.resolve_client(client, &ref)) return r;
        copy_user_name(t, ref.user, name);
        return 0;
    });
}

uint32_t qxlock::release_count() {
    Segment* seg = nullptr;
    // Gives 0 when the segment cannot be attached.
    if (attach(&seg)) return 0;
    return __atomic_load_n(&seg->releases, __ATOMIC_ACQUIRE);
}

bool qxlock::wait_release(uint32_t seen, uint32_t ms) {
    Segment* seg = nullptr;
    if (attach(&seg)) return false;
    // A release since the caller's reading returns at once.
    if (__atomic_load_n(&seg->releases, __ATOMIC_SEQ_CST) != seen) return true;
    // Counted as asleep before the count is looked at again, so a copy that
    // gives up a lock meanwhile either sees this one asleep or is seen.
    __atomic_add_fetch(&seg->sleepers, 1u, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&seg->releases, __ATOMIC_SEQ_CST) == seen) {
        struct timespec ts;
        // The wait is relative: 1500 ms gives 1 s and 500000000 ns.
        ts.tv_sec = static_cast<time_t>(ms / 1000u);
        ts.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
        // FUTEX_WAIT sleeps only while the counter still equals seen; a timeout or an early wake
        // is answered by the check below.
        syscall(SYS_futex, &seg->releases, FUTEX_WAIT, seen, &ts, nullptr, 0);
    }
    __atomic_sub_fetch(&seg->sleepers, 1u, __ATOMIC_SEQ_CST);
    // True when the release count changed, whether by a wake, a race or during the timeout.
    return __atomic_load_n(&seg->releases, __ATOMIC_ACQUIRE) != seen;
}
