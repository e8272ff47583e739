// The block cache of QXUTIL30: fixed-size blocks of data and index files,
// held in 1024-byte pages, with read-ahead, write-behind and write-through of
// appended pages (alone or in runs).
#pragma once
#include <cstdint>

#include "qx/export.h"

extern "C" {

// A file as the cache knows it. The caller keeps it inside its own file
// record; the cache identifies the file by this record's address.
struct CACHEDFILE {
    uint16_t handle;      // DOS handle
    uint16_t block_size;  // 64 to 1024, a divisor of 1024
    int32_t position;     // current file position; -1 when unknown
};

// The caller's reference to a pinned block.
struct CACHEREF {
    uint16_t index;  // descriptor index, handed back to BLKRELEASEBLOCK
    uint8_t* data;   // the block's bytes
};

// One page slot.
struct CACHEPAGE {
    uint16_t next;       // towards the tail (kCacheNone at the tail)
    uint16_t prev;       // towards the head (kCacheNone at the head)
    uint16_t hash_next;  // next in its hash chain
    uint16_t hash_prev;  // previous in its hash chain
    uint32_t page;       // file offset / 1024; kCacheNoPage when empty
    CACHEDFILE* file;    // null when empty
    uint16_t present;    // bit i: block i holds valid data
    uint16_t pins;       // outstanding gets
    uint8_t flags;       // kPageNew, kPageDirty, kPageCold, and kPageUses: uses since it came in
    uint8_t cold_block;  // the block a cold get brought the page in for
    uint32_t stamp;      // the cache's get count when the page came in or was last spared
};

struct BLOCKCACHE {
    CACHEPAGE* pages;
    uint8_t** groups;       // page memory: one 16 KB group per 16 descriptors, null until used
    uint16_t page_count;    // a multiple of 16
    uint16_t head;          // most recently used
    uint16_t tail;          // least recently used; free slots collect here
    uint16_t dirty_limit;   // write-behind threshold
    uint16_t dirty_count;   // dirty pages not yet written
    uint16_t new_count;     // pages with the new flag
    uint16_t* chains;       // hash chain fronts (chain_mask + 1 of them)
    uint32_t chain_mask;
    uint16_t* scratch;      // page_count indices for ordered flushing
    uint16_t heap;          // the cache's own sub-heap
    uint16_t read_ahead_exponent;  // 6 to 10
    uint16_t read_ahead_bytes;     // 2 to the exponent
    uint32_t gets;          // calls of BLKGETBLOCK
    uint32_t hits;          // blocks found present
    uint32_t writes;        // DOS writes issued
    uint16_t* error_word;   // last DOS error; may be null
    // Misses that continue a run of misses on one file read this many whole
    // pages in one transfer (up to kMaxRunPages); 0 or 1: off.
    uint16_t run_pages;
    CACHEDFILE* run_file;   // the file of the last miss
    uint32_t run_next;      // the page that would continue its run
    uint8_t* run_buffer;    // run_pages pages, allocated on first use
    // Called before each page is written (failed 0: a non-zero answer stops
    // the write with that error, the page staying dirty) and after a write
    // that failed (failed: its error). Null: none.
    uint16_t (*write_hook)(void* context, CACHEDFILE* file, uint32_t page, uint16_t failed);
    void* hook_context;
    // Blocks of cold gets kept apart from the pages (qx::cache::keep_blocks);
    // null: none.
    struct KeptBlocks* kept;
    // Read-only views of the files whose blocks are read (qx::cache::view_files);
    // null: none.
    struct FileViews* views;
    // Appended pages that fill up one after another in one file wait for each
    // other and are written in one transfer, up to this many (at most
    // kMaxRunPages, at most an eighth of the cache); 0 or 1: each is written
    // as soon as it is full, on its own.
    uint16_t write_run_pages;
    uint16_t append_count;     // full appended pages waiting
    CACHEDFILE* append_file;   // their file
    uint32_t append_first;     // the first one's page number
    uint16_t append_slot[32];  // their slots, in page order
};

}  // extern "C"

QX_EXPORT uint16_t BLKCREATECACHE(uint16_t page_count, uint16_t dirty_limit,
                                       uint16_t read_ahead_exponent, uint16_t* error_word,
                                       BLOCKCACHE** out);
QX_EXPORT uint16_t BLKRESIZECACHE(BLOCKCACHE** cache, uint16_t page_count);
QX_EXPORT uint16_t BLKFREECACHE(BLOCKCACHE* cache);
// flags bit 0: the block is new (zeroed, not read).
QX_EXPORT uint16_t BLKGETBLOCK(BLOCKCACHE* cache, CACHEDFILE* file, uint32_t block,
                                    CACHEREF* ref, uint16_t flags);
// flags bit 1: the block was changed.
QX_EXPORT uint16_t BLKRELEASEBLOCK(BLOCKCACHE* cache, uint16_t index, uint16_t flags);
QX_EXPORT uint16_t BLKFLUSHFILE(BLOCKCACHE* cache, CACHEDFILE* file);
QX_EXPORT uint16_t BLKDROPFILE(BLOCKCACHE* cache, CACHEDFILE* file);

#ifndef QXUTIL_API
#define QXUTIL_API __attribute__((visibility("default")))
#endif

namespace qx::cache {
// Calls fn with the page number of every dirty page of the file.
QXUTIL_API void each_dirty_page(BLOCKCACHE* cache, CACHEDFILE* file, void (*fn)(void* context, uint32_t page),
                                void* context);
// Whether a block of the file is pinned.
QXUTIL_API bool file_pinned(const BLOCKCACHE* cache, const CACHEDFILE* file);
// Empties every page of the file without writing anything: its changes are
// given up. 41 (and nothing changed) while a block of the file is pinned.
QXUTIL_API uint16_t discard_file(BLOCKCACHE* cache, CACHEDFILE* file);
// Keeps up to bytes of the blocks that cold gets read, apart from the pages
// and after their pages have gone: a later cold get of such a block takes
// it from there instead of the file. A change of the block through the
// cache, a new block, and dropping or discarding its file forget it. 0: none.
// 88 when there is no memory for it (nothing kept then).
QXUTIL_API uint16_t keep_blocks(BLOCKCACHE* cache, uint32_t bytes);
// Cold gets served by the kept blocks since the cache was made.
QXUTIL_API uint32_t kept_hits(const BLOCKCACHE* cache);
// Reads the blocks that miss the pages from a read-only view of the file
// where the platform gives one (a local file), instead of a read of its handle
// each time: the view shows what such a read would, so the pages' rules are
// unchanged. A file's view is made at its first read and ends when the file
// is dropped or discarded; a file cut short since reads through its handle.
// Kept blocks are not used for a file that has a view.
QXUTIL_API void view_files(BLOCKCACHE* cache, bool on);
// Reads served by views since the cache was made.
QXUTIL_API uint32_t viewed_reads(const BLOCKCACHE* cache);
// A block read for one record, copied into out (the file's block size) from
// the file's view when no page of the cache holds it: what a cold get would
// give, without taking a page. False (nothing done) when the file has no
// view, the block lies past it or the view was cut short: the get is needed.
QXUTIL_API bool copy_viewed(BLOCKCACHE* cache, CACHEDFILE* file, uint32_t block, uint8_t* out);
// A block of the file likely read soon: where the file has a view, its bytes
// are asked of memory now, so that several such reads wait side by side.
QXUTIL_API void prefetch(BLOCKCACHE* cache, const CACHEDFILE* file, uint32_t block);
inline constexpr uint16_t kCacheNone = 0xFFFF;
inline constexpr uint32_t kCacheNoPage = 0xFFFFFFFFu;
inline constexpr uint8_t kPageNew = 1;
inline constexpr uint8_t kPageDirty = 2;
// Uses of a page well apart (0 to 3, in units of kPageUse): each one spares
// the page once when it reaches the tail.
inline constexpr uint8_t kPageUse = 4;
inline constexpr uint8_t kPageUses = 12;
// A page loaded by a get with kGetCold: it stays at the tail until it is
// used again well apart from its arrival, by a get without kGetCold, or by a
// cold get of another of its blocks (it serves more than one record).
inline constexpr uint8_t kPageCold = 16;
inline constexpr uint16_t kGetNew = 1;
// A get of a block likely read once (a record found by key): a page it loads
// stays at the tail side, so it gives way before pages used again.
inline constexpr uint16_t kGetCold = 4;
inline constexpr uint16_t kReleaseChanged = 2;
inline constexpr uint16_t kPageBytes = 1024;
// A run is one DOS transfer, whose byte count is 16 bits.
inline constexpr uint16_t kMaxRunPages = 32;
static_assert(uint32_t(kMaxRunPages) * kPageBytes <= 0xFFFF);
static_assert(sizeof(BLOCKCACHE::append_slot) / sizeof(uint16_t) >= kMaxRunPages);
inline constexpr uint16_t kGroupPages = 16;
inline constexpr uint16_t kMaxPages = 2880;
}  // namespace qx::cache
