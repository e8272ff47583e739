// The process's table of bound references: 32-bit ids for records.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "qx/reftable.h"

QX_EXPORT constinit std::atomic<uint32_t> qx_ref_epoch{1};
QX_EXPORT constinit std::atomic<uint32_t> qx_ref_ids{0};

namespace {

struct Entry {
    void* record;
    uint16_t kind;
};

// The ids of one record, one per kind (0: none).
struct KindIds {
    uint32_t id[QXREF_OBJTYPE];
};

uint64_t mix(uint64_t x) { return x * 0x9E3779B97F4A7C15ull; }
uint64_t hash_of(uint32_t id) { return mix(id); }
uint64_t hash_of(void* record) { return mix(reinterpret_cast<uintptr_t>(record)); }

// An open-addressed map with linear probing; a removal shifts the entries
// after it back, so there are no tombstones and no allocation per entry.
template <class Key, class Value>
class FlatMap {
public:
    Value* find(const Key& key) {
        if (!count_) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    // Throws std::bad_alloc when the table cannot grow.
    void insert(const Key& key, const Value& value) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        size_t i = home(key);
        while (slots_[i].used) i = (i + 1) & mask_;
        slots_[i] = Slot{key, value, true};
        ++count_;
    }
    void erase(const Key& key) {
        if (!count_) return;
        size_t i = home(key);
        for (;; i = (i + 1) & mask_) {
            if (!slots_[i].used) return;
            if (slots_[i].key == key) break;
        }
        for (size_t j = (i + 1) & mask_; slots_[j].used; j = (j + 1) & mask_) {
            const size_t h = home(slots_[j].key);
            // Entry j may fill the hole at i unless its home lies in (i, j].
            const bool stays = i <= j ? (h > i && h <= j) : (h > i || h <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].used = false;
        --count_;
    }

private:
    struct Slot {
        Key key;
        Value value;
        bool used;
    };
    std::vector<Slot> slots_;
    size_t count_ = 0;
    size_t mask_ = 0;
    unsigned shift_ = 64;

    size_t home(const Key& key) const { return static_cast<size_t>(hash_of(key) >> shift_) & mask_; }
    void grow() {
        const size_t size = slots_.empty() ? 64 : slots_.size() * 2;
        std::vector<Slot> old(size, Slot{Key{}, Value{}, false});
        old.swap(slots_);
        mask_ = size - 1;
        shift_ = 64;
        for (size_t n = size; n > 1; n >>= 1) --shift_;
        count_ = 0;
        for (const Slot& s : old)
            if (s.used) insert(s.key, s.value);
    }
};

// The id after id whose four bytes are all non-zero, so that a slot never
// holds a byte that ends a text; 0 when none is left below the local places.
uint32_t next_id(uint32_t id) {
    if (id < 0x01010101u) return 0x01010101u;
    for (;;) {
        if (id >= QXREF_LOCAL_PLACES - 1) return 0;
        ++id;
        if ((id & 0xFFu) && (id & 0xFF00u) && (id & 0xFF0000u) && (id & 0xFF000000u)) return id;
    }
}

// A lock held for a few map operations: uncontended it is one exchange.
class SpinLock {
public:
    void lock() {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed)) sched_yield();
    }
    void unlock() { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};
};

struct RefTable {
    SpinLock lock;
    FlatMap<uint32_t, Entry> by_id;
    FlatMap<void*, KindIds> by_record;
    uint32_t last_id = 0;
};

constinit RefTable g_table;

RefTable& table() { return g_table; }

// Each thread keeps the answers it had lately, good until the next release
// anywhere (ids are never given again, so only a release changes an answer).
std::atomic<uint32_t>& g_epoch = qx_ref_epoch;

struct Recent {
    uint32_t epoch;
    uint32_t id;
    void* record;
    uint16_t kind;
};

constexpr size_t kRecent = 64;
struct RecentAnswers {
    Recent by_id[kRecent];
    Recent by_record[kRecent];
};
thread_local RecentAnswers t_recent;

// The first thread that asks (the interpreter's) keeps its answers in a plain
// block, reached without the thread-local lookup; others in their own.
RecentAnswers g_first_recent;
std::atomic<int> g_first_state{0};  // 0 none, 1 being set, 2 set
pthread_t g_first_thread;

RecentAnswers& recent_answers() {
    const pthread_t self = pthread_self();
    int state = g_first_state.load(std::memory_order_acquire);
    if (state == 2) return pthread_equal(self, g_first_thread) ? g_first_recent : t_recent;
    if (state == 0 && g_first_state.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
        g_first_thread = self;
        g_first_state.store(2, std::memory_order_release);
        return g_first_recent;
    }
    return t_recent;
}

Recent& by_id_slot(RecentAnswers& a, uint32_t id) { return a.by_id[(id ^ (id >> 8)) % kRecent]; }
Recent& by_record_slot(RecentAnswers& a, void* record) {
    const auto p = reinterpret_cast<uintptr_t>(record);
    return a.by_record[((p >> 4) ^ (p >> 10)) % kRecent];
}

void remember(RecentAnswers& a, uint32_t epoch, uint32_t id, void* record, uint16_t kind) {
    by_id_slot(a, id) = Recent{epoch, id, record, kind};
    by_record_slot(a, record) = Recent{epoch, id, record, kind};
}

std::atomic<void* (*)(uint32_t)> g_local_resolver{nullptr};
std::atomic<uint32_t>& g_ids_given = qx_ref_ids;

}  // namespace

QX_EXPORT void qx_ref_set_local_resolver(void* (*resolver)(uint32_t id)) {
    g_local_resolver.store(resolver, std::memory_order_release);
}

QX_EXPORT uint32_t qx_ref_bind(void* record, uint16_t kind) {
    if (!record || kind < QXREF_FIELD || kind > QXREF_OBJTYPE) return 0;
    const uint32_t epoch = g_epoch.load(std::memory_order_acquire);
    RecentAnswers& recent = recent_answers();
    const Recent& r = by_record_slot(recent, record);
    if (r.epoch == epoch && r.record == record && r.kind == kind) return r.id;
    RefTable& t = table();
    std::lock_guard<SpinLock> lock(t.lock);
    KindIds* known = t.by_record.find(record);
    if (known && known->id[kind - 1]) {
        remember(recent, epoch, known->id[kind - 1], record, kind);
        return known->id[kind - 1];
    }
    const uint32_t id = next_id(t.last_id);
    if (!id) return 0;
    t.last_id = id;
    g_ids_given.fetch_add(1, std::memory_order_acq_rel);
    try {
        t.by_id.insert(id, Entry{record, kind});
        if (known) {
            known->id[kind - 1] = id;
        } else {
            KindIds ids{};
            ids.id[kind - 1] = id;
            t.by_record.insert(record, ids);
        }
    } catch (...) {
        t.by_id.erase(id);
        return 0;
    }
    remember(recent, epoch, id, record, kind);
    return id;
}

QX_EXPORT void* qx_ref_resolve(uint32_t id, uint16_t kind) {
    if (!id) return nullptr;
    if (id >= QXREF_LOCAL_PLACES) {
        void* (*resolver)(uint32_t) = g_local_resolver.load(std::memory_order_acquire);
        return kind == QXREF_VARIABLE && resolver ? resolver(id) : nullptr;
    }
    const uint32_t epoch = g_epoch.load(std::memory_order_acquire);
    RecentAnswers& recent = recent_answers();
    const Recent& r = by_id_slot(recent, id);
    if (r.epoch == epoch && r.id == id) return r.kind == kind ? r.record : nullptr;
    RefTable& t = table();
    std::lock_guard<SpinLock> lock(t.lock);
    const Entry* e = t.by_id.find(id);
    if (!e) return nullptr;
    remember(recent, epoch, id, e->record, e->kind);
    return e->kind == kind ? e->record : nullptr;
}

QX_EXPORT void qx_ref_release(void* record) {
    if (!record) return;
    RefTable& t = table();
    std::lock_guard<SpinLock> lock(t.lock);
    g_epoch.fetch_add(1, std::memory_order_acq_rel);
    const KindIds* ids = t.by_record.find(record);
    if (!ids) return;
    for (size_t k = 0; k < QXREF_OBJTYPE; ++k)
        if (ids->id[k]) t.by_id.erase(ids->id[k]);
    t.by_record.erase(record);
}

QX_EXPORT uint32_t qx_ref_release_count(void) { return g_epoch.load(std::memory_order_acquire) - 1; }

QX_EXPORT uint32_t qx_ref_ids_given(void) { return g_ids_given.load(std::memory_order_acquire); }
