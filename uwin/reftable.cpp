// The process's table of bound references: 32-bit ids for records.
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "qx/reftable.h"

namespace {

struct Entry {
    void* record;
    uint16_t kind;
};

struct KeyHash {
    size_t operator()(const std::pair<void*, uint16_t>& k) const {
        return std::hash<void*>()(k.first) ^ (static_cast<size_t>(k.second) << 1);
    }
};

// The id after id whose four bytes are all non-zero, so that a slot never
// holds a byte that ends a text; 0 when none is left.
uint32_t next_id(uint32_t id) {
    if (id < 0x01010101u) return 0x01010101u;
    for (;;) {
        if (id == 0xFFFFFFFFu) return 0;
        ++id;
        if ((id & 0xFFu) && (id & 0xFF00u) && (id & 0xFF0000u) && (id & 0xFF000000u)) return id;
    }
}

struct RefTable {
    std::mutex mutex;
    std::unordered_map<uint32_t, Entry> by_id;
    std::unordered_map<std::pair<void*, uint16_t>, uint32_t, KeyHash> by_record;
    uint32_t last_id = 0;
};

RefTable& table() {
    static RefTable t;
    return t;
}

// Each thread keeps the answers it had lately, good until the next release
// anywhere (ids are never given again, so only a release changes an answer).
std::atomic<uint32_t> g_epoch{1};

struct Recent {
    uint32_t epoch;
    uint32_t id;
    void* record;
    uint16_t kind;
};

constexpr size_t kRecent = 64;
thread_local Recent t_by_id[kRecent];
thread_local Recent t_by_record[kRecent];

Recent& by_id_slot(uint32_t id) { return t_by_id[(id ^ (id >> 8)) % kRecent]; }
Recent& by_record_slot(void* record) {
    const auto a = reinterpret_cast<uintptr_t>(record);
    return t_by_record[((a >> 4) ^ (a >> 10)) % kRecent];
}

void remember(uint32_t epoch, uint32_t id, void* record, uint16_t kind) {
    by_id_slot(id) = Recent{epoch, id, record, kind};
    by_record_slot(record) = Recent{epoch, id, record, kind};
}

}  // namespace

QX_EXPORT uint32_t qx_ref_bind(void* record, uint16_t kind) {
    if (!record || kind < QXREF_FIELD || kind > QXREF_OBJTYPE) return 0;
    const uint32_t epoch = g_epoch.load(std::memory_order_acquire);
    const Recent& r = by_record_slot(record);
    if (r.epoch == epoch && r.record == record && r.kind == kind) return r.id;
    RefTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.by_record.find({record, kind});
    if (it != t.by_record.end()) {
        remember(epoch, it->second, record, kind);
        return it->second;
    }
    const uint32_t id = next_id(t.last_id);
    if (!id) return 0;
    t.last_id = id;
    try {
        t.by_id.emplace(id, Entry{record, kind});
        t.by_record.emplace(std::make_pair(record, kind), id);
    } catch (...) {
        t.by_id.erase(id);
        return 0;
    }
    remember(epoch, id, record, kind);
    return id;
}

QX_EXPORT void* qx_ref_resolve(uint32_t id, uint16_t kind) {
    if (!id) return nullptr;
    const uint32_t epoch = g_epoch.load(std::memory_order_acquire);
    const Recent& r = by_id_slot(id);
    if (r.epoch == epoch && r.id == id) return r.kind == kind ? r.record : nullptr;
    RefTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.by_id.find(id);
    if (it == t.by_id.end()) return nullptr;
    remember(epoch, id, it->second.record, it->second.kind);
    if (it->second.kind != kind) return nullptr;
    return it->second.record;
}

QX_EXPORT void qx_ref_release(void* record) {
    if (!record) return;
    RefTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    g_epoch.fetch_add(1, std::memory_order_acq_rel);
    for (uint16_t kind = QXREF_FIELD; kind <= QXREF_OBJTYPE; ++kind) {
        auto it = t.by_record.find({record, kind});
        if (it == t.by_record.end()) continue;
        t.by_id.erase(it->second);
        t.by_record.erase(it);
    }
}

QX_EXPORT uint32_t qx_ref_release_count(void) { return g_epoch.load(std::memory_order_acquire) - 1; }
