// Helpers shared by the data file, the driver table and the index files.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "fecommon.h"
#include "qx/fe_storage.h"
#include "qx/util_cache.h"

namespace qx::fe {

// --- DOS files through the session's callbacks (storage.cpp).
// mode: DOS open mode (0 read, 2 read/write; the share bits are added here).
uint16_t storage_open(FILEOBJECT* f, const std::string& name, uint16_t mode, bool create, uint16_t* handle);
uint16_t storage_close(FILEOBJECT* f, uint16_t* handle);
// Cuts an open file to length bytes when it is longer (the cache holds none
// of the blocks cut off); false when that failed.
bool storage_cut(CACHEDFILE* cf, uint32_t length);
BLOCKCACHE* make_cache_of(FILESESSION* s);
// The session's block cache, made on first use.
inline BLOCKCACHE* cache_of(FILESESSION* s) {
    return s && s->cache ? static_cast<BLOCKCACHE*>(s->cache) : make_cache_of(s);
}
// Bytes of the blocks of records read on their own that the session's cache
// keeps after their pages have gone, while asked to (keep_record_blocks).
inline constexpr uint32_t kKeptRecordBytes = 4u << 20;

inline constexpr uint16_t kClosed = 0xFFFF;

// --- Little-endian fields.
inline uint16_t rd16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void wr16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void wr32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// A walk over block links read from disk that comes back to a block it has
// passed is going round a loop: the file is damaged. Brent's check, one
// comparison per block, finds it within twice the loop's length, however
// large the header says the file is.
struct LoopCheck {
    uint32_t saved = 0;  // block 0 is never a link
    uint32_t power = 1, run = 0;
    bool again(uint32_t block) {
        if (block == saved) return true;
        if (++run == power) {
            saved = block;
            power = power < 0x80000000u ? power * 2 : power;
            run = 0;
        }
        return false;
    }
};

// A pinned cache block, released when it goes out of scope.
struct Pin {
    BLOCKCACHE* cache = nullptr;
    uint16_t index = 0;
    uint8_t* data = nullptr;
    bool held = false;
    bool dirty = false;
    Pin() = default;
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    ~Pin() { release(); }
    // more: further get flags (kGetCold).
    uint16_t get(BLOCKCACHE* c, CACHEDFILE* f, uint32_t block, bool fresh = false, uint16_t more = 0) {
        release();
        CACHEREF ref{};
        uint16_t e = BLKGETBLOCK(c, f, block, &ref, uint16_t((fresh ? qx::cache::kGetNew : 0) | more));
        if (e) return e;
        cache = c;
        index = ref.index;
        data = ref.data;
        held = true;
        dirty = fresh;
        return 0;
    }
    void release() {
        if (held) BLKRELEASEBLOCK(cache, index, dirty ? qx::cache::kReleaseChanged : 0);
        held = false;
        dirty = false;
        data = nullptr;
    }
};

}  // namespace qx::fe
