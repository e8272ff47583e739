// The check of a whole database file: the data file's blocks, the records
// and every index against them.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "index_internal.h"
#include "qx/fe_recordops.h"
#include "qx/fe_verify.h"
#include "qx/msgnum.h"
#include "recordlayer.h"

namespace qx::fe {

namespace {

// The top two bits of a block's first word mark the first block of a record and a free block; the
// rest of the word, masked below, links to the next block.
constexpr uint32_t kFirst = 0x80000000u;
constexpr uint32_t kFree = 0x40000000u;
constexpr uint16_t kLargeLink = 0x100;
constexpr uint16_t kKeyMissing = msg::kThereIsAProblemInAnIndexFile;
constexpr uint16_t kIndexInvalid = msg::kThereIsAProblemInAnIndexFile60;
constexpr uint16_t kDataDeleted = msg::kThereIsAProblemInTheDataFile;
constexpr uint16_t kDataInvalid = msg::kThereIsAProblemInTheDataFile72;
constexpr uint16_t kEnd = msg::kEndOfFile;

using Key = std::pair<std::string, int32_t>;  // key image, record

std::string text_of(const char* what, uint32_t n) {
    return std::string(what) + " " + std::to_string(n);
}

// The blocks of the data file: each in one record chain or in the free
// chain, the header's counts agreeing. The record ids go to *records.
uint16_t check_blocks(FILEOBJECT* f, std::vector<int32_t>* records, std::string* why) {
    BLOCKCACHE* cache = cache_of(f->session);
    if (!cache) return msg::kInsufficientMemory;
    const DATAFILEHEADER& h = f->header;
    const uint32_t blocks = h.blocks;
    // Files with kLargeLink in their access flags use 30-bit links, and others use 24-bit links.
    // For example, word 0x80000005 is a record's first block linking on to block 5.
    const uint32_t mask = (f->access & kLargeLink) ? 0x3FFFFFFFu : 0x00FFFFFFu;
    enum : uint8_t { kUnseen, kRecord, kFreeBlock };
    std::vector<uint8_t> owner(blocks, kUnseen);
    auto word_of = [&](uint32_t b, uint32_t* word) -> uint16_t {
        Pin pin;
        if (uint16_t e = pin.get(cache, &f->data_file, b)) return e;
        *word = rd32(pin.data);
        return 0;
    };
    // The loop starts at block 1, so block 0 is never checked. Only record starts begin a chain
    // walk; the other blocks are reached through their chains.
    for (uint32_t b = 1; b < blocks; ++b) {
        uint32_t word = 0;
        if (uint16_t e = word_of(b, &word)) {
            *why = text_of("block", b) + " does not read";
            return e;
        }
        if (!(word & kFirst) || (word & kFree)) continue;
        for (uint32_t at = b;;) {
            // Marking each block as it is walked also stops loops, because a chain that comes back
            // to a block it passed finds that block already owned.
            if (owner[at] != kUnseen) {
                *why = text_of("block", at) + " lies in two chains";
                return kDataInvalid;
            }
            owner[at] = kRecord;
            const uint32_t next = word & mask;
            if (next == 0) break;
            if (next >= blocks) {
                *why = text_of("record", b) + " links beyond the file";
                return kDataInvalid;
            }
            if (uint16_t e = word_of(next, &word)) {
                *why = text_of("block", next) + " does not read";
                return e;
            }
            if (word & kFree) {
                *why = text_of("record", b) + " runs into a free block";
                return kDataDeleted;
            }
            if (word & kFirst) {
                *why = text_of("record", b) + " runs into another record";
                return kDataInvalid;
            }
            at = next;
        }
        // Record ids are first-block numbers pushed in rising order, so verify_file can compare
        // them with its sorted list of records read.
        records->push_back(int32_t(b));
    }
    if (records->size() != h.records) {
        *why = "the header counts " + std::to_string(h.records) + " records, the blocks hold " +
               std::to_string(records->size());
        return kDataInvalid;
    }
    uint32_t count = 0;
    // The free head is always masked to 30 bits, whatever the file's link size.
    for (uint32_t at = h.free_head & 0x3FFFFFFFu; at;) {
        if (at >= blocks || owner[at] != kUnseen) {
            *why = text_of("the free chain meets block", at);
            return kDataInvalid;
        }
        owner[at] = kFreeBlock;
        ++count;
        uint32_t word = 0;
        if (uint16_t e = word_of(at, &word)) {
            *why = text_of("block", at) + " does not read";
            return e;
        }
        at = word & mask;
    }
    if (count != h.free_count) {
        *why = "the header counts " + std::to_string(h.free_count) + " free blocks, the free chain holds " +
               std::to_string(count);
        return kDataInvalid;
    }
    // Every block from 1 up must end up in exactly one chain.
    for (uint32_t b = 1; b < blocks; ++b)
        if (owner[b] == kUnseen) {
            *why = text_of("block", b) + " belongs to no record and is not free";
            return kDataInvalid;
        }
    return 0;
}

// The entries of an index in its order, through a cursor of its own.
uint16_t index_entries(INDEXREC* ix, std::vector<Key>* out, uint32_t bound, std::string* why) {
    // The entries are read through a cursor of this function's own, so the file's current position
    // in the index is not moved.
    IndexFile* xf = index_file_of(static_cast<INDEXCURSOR*>(ix->driver_handle));
    if (!xf) return msg::kInvalidParameter;
    FEDRIVERCTX ctx = xf->ctx;
    INDEXCURSOR* cur = nullptr;
    if (uint16_t e = FILEIDXOPEN(&ctx, ix, ix->file->version, 0, nullptr, &cur)) return e;
    uint16_t e = FILEIDXMOVE(cur, IDXMOVE_FIRST);
    while (e == 0) {
        // Having more entries than bound stops the walk early, so a looping index cannot run
        // without end.
        if (out->size() > bound) {
            *why = std::string("index ") + ix->name + " holds more entries than the file has records";
            FILEIDXCLOSE(cur);
            return kIndexInvalid;
        }
        const auto* k = reinterpret_cast<const char*>(cur->key);
        // The key is taken up to its first zero byte, the same cut that verify_file makes for the
        // expected keys.
        out->emplace_back(std::string(k, strnlen(k, sizeof cur->key)), int32_t(cur->record_id));
        e = FILEIDXMOVE(cur, IDXMOVE_NEXT);
    }
    FILEIDXCLOSE(cur);
    if (e != kEnd) {
        *why = std::string("index ") + ix->name + " does not walk";
        return e;
    }
    // Neighbours are compared with FILEKEYCOMPARE. Equal keys pass; only a key greater than the
    // next one fails.
    for (size_t i = 1; i < out->size(); ++i) {
        const std::string &a = (*out)[i - 1].first, &b = (*out)[i].first;
        KEYIMAGE ka{uint16_t(a.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(a.data()))};
        KEYIMAGE kb{uint16_t(b.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(b.data()))};
        if (FILEKEYCOMPARE(&ka, &kb) > 0) {
            *why = std::string("index ") + ix->name + " is out of key order";
            return kIndexInvalid;
        }
    }
    return 0;
}

}  // namespace

// Returns 0 with an empty report when the file holds together, otherwise the first problem's code
// with its description in *report. It checks the blocks (native driver only), then reads every
// record and compares each usable index with the keys the records give.
uint16_t verify_file(FILEOBJECT* f, std::string* report) {
    std::string why;
    auto done = [&](uint16_t e) {
        if (report) *report = e ? why : std::string();
        return e;
    };
    if (!f || f->state != FS_READY || !f->current_cursor) {
        why = "the file is not open for records";
        return done(msg::kInvalidParameter);
    }
    std::vector<INDEXREC*> indexes;
    for (LISTNODE* n = f->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        // Only indexes in state 7 that have a driver handle are checked.
        if (ix->state == 7 && ix->driver_handle) indexes.push_back(ix);
    }
    // The file as another copy may have changed it, under its update lock.
    auto begin = drv<DRV_BEGINUPDATE>(f);
    auto end = drv<DRV_ENDUPDATE>(f);
    // The update lock is taken only when the driver offers both calls and the file is not already
    // updating. end is called only if this lock was taken.
    const bool locked = begin && end && !(f->access & AC_UPDATE) && begin(f, 1 | 8) == 0;
    uint16_t e = 0;
    std::vector<int32_t> blocks_records;
    if (f->driver == native_driver()) {
        if (f->data_file.handle == kClosed) e = FILEOPENDATA(f);
        if (!e) e = check_blocks(f, &blocks_records, &why);
    }
    // Every record, and the key each index should hold for it.
    uint8_t position[8] = {};
    // The current position is saved here and restored at the end, so a check leaves the file where
    // it was.
    FILESAVEPOS(f, position);
    std::vector<std::vector<Key>> expected(indexes.size());
    std::vector<int32_t> read;
    auto key_of = drv<DRV_KEYFROMINDEX>(f);
    if (!e) {
        uint16_t r = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 1);
        while (r == 0 && !e) {
            const int32_t id = f->current_record;
            read.push_back(id);
            for (size_t i = 0; i < indexes.size() && !e; ++i) {
                uint8_t bytes[KEYIMAGE_MAX + 1] = {};
                KEYIMAGE k{0, bytes};
                e = key_of ? key_of(indexes[i], &k) : FILEKEYFROMINDEX(indexes[i], &k);
                if (e) why = text_of("the key of record", uint32_t(id)) + " cannot be made";
                // As an index entry holds it: up to its zero byte.
                const auto* b = reinterpret_cast<const char*>(k.bytes);
                expected[i].emplace_back(std::string(b, strnlen(b, k.length)), id);
            }
            // Reading more records than the header's count plus one ends the check as invalid
            // data.
            if (read.size() > f->header.records + 1) {
                why = "the records do not end";
                e = kDataInvalid;
            }
            if (!e) r = FILEREADREC(f, nullptr, nullptr, RD_NEXT, 1);
        }
        // Reading must end with kEnd; any other code is reported against the last record read.
        if (!e && r != kEnd) {
            why = read.empty() ? "the first record does not read"
                               : text_of("the record after", uint32_t(read.back())) + " does not read";
            e = r;
        }
    }
    if (!e && f->driver == native_driver()) {
        // Once sorted, the ids read must match the block chains' list exactly, so a record missed
        // by reading or read twice shows up here.
        std::sort(read.begin(), read.end());
        if (read != blocks_records) {
            why = "the records read are not the records of the blocks";
            e = kDataInvalid;
        }
    }
    for (size_t i = 0; i < indexes.size() && !e; ++i) {
        std::vector<Key> held;
        e = index_entries(indexes[i], &held, uint32_t(read.size()), &why);
        if (e) break;
        std::sort(held.begin(), held.end());
        std::sort(expected[i].begin(), expected[i].end());
        if (held == expected[i]) continue;
        const std::string name = indexes[i]->name;
        // With both lists sorted, the first differing pair shows which side has the extra entry.
        // For example, held {("A",3),("B",5)} against expected {("A",3),("C",5)} stops at the
        // second pair. Because "B" sorts before "C", the index is reported as holding record 5
        // under a key it does not have.
        auto a = held.begin(), b = expected[i].begin();
        while (a != held.end() && b != expected[i].end() && *a == *b) ++a, ++b;
        if (b != expected[i].end() && (a == held.end() || *b < *a))
            why = "index " + name + " lacks the key of record " + std::to_string(b->second);
        else
            why = "index " + name + " holds record " + std::to_string(a->second) +
                  " under a key it does not have";
        e = kKeyMissing;
    }
    // Restoring the position and unlocking also run after a failure.
    FILERESTOREPOS(f, position);
    if (locked) end(f);
    return done(e);
}

}  // namespace qx::fe
