// Scratch arenas: texts taken by moving a top pointer, released back to a mark.
#include "qx/export.h"
#include "qx/msgnum.h"
#include "qx/util_scratch.h"

namespace {

// Size a new or reset arena starts with, and the step ARENAGROW adds.
constexpr uint32_t kStep = 4096;
constexpr uint16_t kArenaChunk = 22;

// Stores the size in the 16-bit field and moves end with it; ARENAGROW keeps every size at or
// below 0xFFFF, so nothing is cut off.
void set_size(SCRATCHARENA* a, uint32_t size) {
    a->size = static_cast<uint16_t>(size);
    a->end = a->base + size;
}

}  // namespace

// Each arena gets its own sub-heap holding both the record and its text block, so destroying the
// heap on a failed reset also frees the record.
QX_EXPORT uint16_t ARENACREATE(SCRATCHARENA** out) {
    if (!out) return qx::msg::kInsufficientMemory;
    *out = nullptr;
    SUBHEAP heap;
    if (SUBHEAPCREATE(&heap, kArenaChunk, 0)) return qx::msg::kInsufficientMemory;
    void* p;
    if (SUBHEAPALLOC(heap, sizeof(SCRATCHARENA), &p)) {
        SUBHEAPDESTROY(heap);
        return qx::msg::kInsufficientMemory;
    }
    auto* a = static_cast<SCRATCHARENA*>(p);
    *a = SCRATCHARENA{};
    a->heap = heap;
    // With base still null, ARENARESET below allocates this many bytes rather than reallocating.
    a->size = kStep;
    uint16_t r = ARENARESET(a);
    if (r) {
        SUBHEAPDESTROY(heap);
        return r;
    }
    *out = a;
    return 0;
}

QX_EXPORT uint16_t ARENARESET(SCRATCHARENA* a) {
    if (!a) return qx::msg::kInsufficientMemory;
    if (a->base) {
        void* p = a->base;
        // A used arena is brought back to kStep in place rather than freed, whatever size
        // ARENAGROW gave it.
        if (SUBHEAPREALLOC(kStep, &p)) return qx::msg::kInsufficientMemory;
        a->base = static_cast<char*>(p);
        a->size = kStep;
    } else {
        void* p;
        if (a->size == 0) a->size = kStep;
        if (SUBHEAPALLOC(a->heap, a->size, &p)) return qx::msg::kInsufficientMemory;
        a->base = static_cast<char*>(p);
    }
    a->mark = a->top = a->base;
    a->mark_offset = 0;
    set_size(a, a->size);
    return 0;
}

QX_EXPORT char* ARENATAKE(SCRATCHARENA* a, uint16_t n) {
    if (!a || !a->base) return nullptr;
    // The test is strict, so a take never fills the arena to end: with 4096 bytes and top at 4000,
    // n = 96 fails and n = 95 succeeds.
    if (n >= a->end - a->top) return nullptr;
    char* taken = a->top;
    a->top += n;
    return taken;
}

// Grows in kStep steps until top + n stays below size, the rule ARENATAKE applies, so a take of n
// right after succeeds; top 4000 and n 200 give 8192. The largest reachable size is 61440, since
// 65536 fails the limit. mark and top are rebuilt from offsets because the block may move.
QX_EXPORT uint16_t ARENAGROW(SCRATCHARENA* a, uint16_t n) {
    if (!a || !a->base) return qx::msg::kInsufficientMemory;
    const uint32_t top = static_cast<uint32_t>(a->top - a->base);
    uint32_t size = a->size;
    while (top + n >= size) size += kStep;
    if (size > 0xFFFF) return qx::msg::kInsufficientMemory;
    if (size == a->size) return 0;
    void* p = a->base;
    if (SUBHEAPREALLOC(size, &p)) return qx::msg::kInsufficientMemory;
    a->base = static_cast<char*>(p);
    a->mark = a->base + a->mark_offset;
    a->top = a->base + top;
    set_size(a, size);
    return 0;
}

// Drops everything taken since the current mark, then restores the mark the caller saved from
// ARENAMARK, clamped to the new top, and returns the mark offset now in force.
QX_EXPORT uint16_t ARENARELEASE(SCRATCHARENA* a, uint16_t previous) {
    if (!a || !a->base) return 0;
    a->top = a->mark;
    // A mark beyond the new top would break base <= mark <= top.
    const uint16_t top = static_cast<uint16_t>(a->top - a->base);
    if (previous > top) previous = top;
    a->mark = a->base + previous;
    a->mark_offset = previous;
    return previous;
}

// Sets the mark at top and returns the previous mark offset, so calls nest: saved = ARENAMARK(a),
// some takes, then ARENARELEASE(a, saved) frees those takes and brings back the older mark.
QX_EXPORT uint16_t ARENAMARK(SCRATCHARENA* a) {
    if (!a || !a->base) return 0;
    uint16_t old = a->mark_offset;
    a->mark = a->top;
    a->mark_offset = static_cast<uint16_t>(a->top - a->base);
    return old;
}
