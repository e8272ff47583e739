// The lock manager's tables as they lie in the shared segment, and the
// helpers every operation uses on them. Callers hold the segment's mutex.
#pragma once
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qx/lock.h"

namespace qxlock {

inline constexpr int kUsers = 16;
inline constexpr int kClients = 64;
inline constexpr int kPairs = 20;            // pair 0: the file, 1-19: named locks
inline constexpr int kMaxFileEntries = 512;  // 9 bits of a file id
inline constexpr int kMaxRecEntries = 4096;  // 12 bits of a record-lock id
inline constexpr uint32_t kBlockFirst = 100;
inline constexpr uint32_t kBlockStep = 100;
inline constexpr uint16_t kFileTableStep = 4;
inline constexpr size_t kKeyMax = 255;  // the longest key text kept
inline constexpr uint32_t kArenaSize = 4u << 20;
inline constexpr uint16_t kHolderBase = 0x1000;

// Flags of a file entry's state pairs.
enum : uint8_t { kOpen = 0x01, kWatching = 0x02, kHeld = 0x04 };
// Record entry flags and change marks.
enum : uint8_t { kRecWatching = 0x02, kRecLocked = 0x04 };
enum : uint8_t { kMarkNone = 0, kMarkChanged = 240, kMarkDeleted = 255 };
// Named lock signals.
enum : uint8_t { kSignalChanged = 1, kSignalGone = 0xFF };

struct User {
    char name[LOCKNAMELEN];
    uint8_t pad;
    uint16_t busy;
    uint16_t in_use;
    int32_t pid;       // process that logged on
    uint64_t started;  // its start time, so a reused process id is not taken for it
};

struct Client {
    uint32_t handle;
    uint16_t notify;
    uint16_t in_use;
    uint64_t window;
    uint32_t block;  // segment offset of the entry block, 0 when none
    uint32_t pad;
};

// The locks handed over in turn: the whole-file lock and the update mode.
enum : int { kTurnFile = 0, kTurnUpdate = 1, kTurns = 2 };
// How long a released lock is kept for the waiter whose turn it is.
inline constexpr uint64_t kTurnMs = 1000;

struct FileRec {
    uint16_t open_count;
    uint16_t file_holder;
    uint16_t named_holder[LOCKNAMEDMAX];
    uint8_t signal[kPairs];
    uint16_t last_opener;
    uint16_t update_mode;
    uint16_t locked_records;
    uint16_t in_use;
    uint16_t share_flags;
    uint16_t opens_by_flag[4];
    uint16_t update_count;
    uint16_t key_len;
    uint32_t change_counter;
    char key[kKeyMax + 1];
    // Copies waiting for a lock hold tickets in their entries, numbered in
    // order from next_ticket. A lock given up while one waits is kept for the
    // oldest ticket (turn) until turn_until (monotonic milliseconds).
    uint32_t next_ticket;
    uint16_t waiters[kTurns];  // tickets given since the last count (at least those held)
    uint32_t turn[kTurns];
    uint64_t turn_until[kTurns];
};

struct FileEntry {
    uint32_t id;
    uint16_t file_rec;
    uint8_t state[kPairs][2];  // [snapshot, flags]
    int16_t first_rec;
    uint16_t in_use;
    uint16_t share_flags;
    uint16_t update;
    uint32_t ticket[kTurns];  // 0, or this entry's place among the waiters
};

struct RecLock {
    uint32_t id;
    int32_t record;
    uint8_t mark;
    uint8_t flags;
    int16_t next;
    uint16_t in_use;
    uint16_t pad;
};

struct BlockHead {
    uint16_t files;  // file entries made (in use or released)
    uint16_t recs;   // record entries made
    uint32_t size;   // bytes of the block, this header included
};

// Header of an arena chunk; the payload follows.
struct Chunk {
    uint32_t size;  // bytes, header included, multiple of 8
    uint16_t kind;
    uint16_t owner;
};
enum : uint16_t { kChunkFree = 0, kChunkClient = 1, kChunkFiles = 2 };

struct Segment {
    uint32_t magic;
    uint32_t layout;
    uint32_t total;
    uint32_t arena_off;
    uint32_t arena_size;
    uint32_t ready;
    uint32_t damaged;
    uint32_t releases;  // grows with every lock given up (read without the mutex)
    uint32_t sleepers;  // copies asleep until releases moves (read without the mutex)
    uint32_t pad1;
    pthread_mutex_t mutex;
    User users[kUsers];
    Client clients[kClients];
    uint32_t files_off;  // segment offset of the file table, 0 when none
    uint16_t files_cap;
    uint16_t pad2;
};

inline constexpr uint32_t kMagic = 0x4B4C5851u;  // "QXLK"
inline constexpr uint32_t kLayout = 2u | (sizeof(Segment) << 8);
inline constexpr uint32_t kArenaOffset = (sizeof(Segment) + 63u) & ~63u;
inline constexpr uint32_t kTotalSize = kArenaOffset + kArenaSize;

// Id layout.
inline uint32_t user_handle(int u) {
    return static_cast<uint32_t>(u) << 28;
}
inline uint32_t client_handle(int u, int c) {
    return user_handle(u) | (static_cast<uint32_t>(c) << 22);
}
inline uint32_t file_id(uint32_t client, int e) {
    return client | (static_cast<uint32_t>(e) << 13);
}
inline constexpr uint32_t kNamedBit = 0x1000;

// A resolved id.
struct Ref {
    int user = -1;
    int client = -1;
    int entry = -1;
    int file = -1;
    int rec = -1;
    int named = 0;
};

// Operations on the mapped tables.
class Tables {
public:
    explicit Tables(Segment* seg) : s_(seg) {}
    Segment* seg() const { return s_; }

    User& user(int u) { return s_->users[u]; }
    Client& client(int c) { return s_->clients[c]; }
    FileRec* file(int f);  // null unless f is a record of the table
    int file_cap() const { return s_->files_cap; }
    BlockHead* head(int c);
    FileEntry* entry(int c, int e);
    RecLock* rec(int c, int r);

    // Id checks: 0 or LOCKERR_INVALID.
    uint16_t resolve_user(uint32_t h, Ref* ref);
    uint16_t resolve_client(uint32_t h, Ref* ref);
    uint16_t resolve_file(uint32_t id, Ref* ref);   // a file id (low 13 bits clear)
    uint16_t resolve_named(uint32_t id, Ref* ref);  // a named-lock id
    uint16_t resolve_rec(uint32_t id, Ref* ref);    // a record-lock id

    // Allocation in the arena. Offsets are from the segment's start; 0 = none.
    uint32_t alloc(uint32_t bytes, uint16_t kind, uint16_t owner);
    void release(uint32_t off);
    Chunk* chunk_of(uint32_t off);

    uint16_t new_block(int c);
    void free_block(int c);
    // Slots for entries of a client's block (reusing released ones).
    uint16_t add_file_entry(int c, int* e);
    uint16_t add_rec_entry(int c, int* r);
    uint16_t add_file_rec(int* f);

    // Record entries of a file entry, in chain order (bounded, checked).
    std::vector<int> chain(int c, int e);
    void unlink_rec(int c, int e, int r);

    // Dead copies: logs off users whose process is gone. deep also catches
    // zombies and reused process ids. true when a user was logged off.
    bool sweep(bool deep);
    // Users whose process still runs, this process's left out.
    int live_users();
    // A lock was given up: copies waiting for one may try again (those
    // asleep in wait_release are woken).
    void released();
    void force_logoff(int u);

    // Rebuilds counts, holders and chains from the entries after a copy died
    // inside a call; false when the tables cannot be trusted.
    bool repair();
    bool check(std::string* fault);

private:
    Segment* s_;
};

// Attaches the segment of segment_name() (creating it when missing).
uint16_t attach(Segment** seg);
void init_segment(Segment* seg);
// 1 running (with its start time), 0 ended or a zombie, -1 unknown.
int process_state(int pid, uint64_t* start);
uint64_t process_start_time(int pid);

// Window port of this process.
bool port_is_window(LOCKHWND window);
void port_post(LOCKHWND window, uint16_t msg, uint16_t wparam, int32_t lparam);

// The network guard file: 0, or LOCKERR_NETWORKGUARD.
uint16_t guard_check(const char* path);

}  // namespace qxlock
