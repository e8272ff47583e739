// Sorted arrays: key addresses in descending key order, found by binary search.
#include <cstring>

#include "qx/export.h"
#include "qx/util_sortarray.h"
#include "util_internal.h"

namespace {

// Bit of kind marking an array in caller memory set up by SORTARRINITFIXED; such an array never
// grows and SORTARRFREE leaves it alone.
constexpr uint16_t kFixed = 0x8000;
constexpr uint16_t kStep = 128;  // growth step of a growable array
// Largest capacity that may still grow: 65407 + 128 = 65535 still fits the 16-bit field.
constexpr uint16_t kMaxGrowFrom = 65407;

// Entries a growable array of the given capacity really holds.
uint16_t slots_for(uint32_t capacity) {
    // A capacity of 128 gives 30 entries, 256 gives 62.
    return static_cast<uint16_t>((capacity - 6) / 4);
}

uint32_t block_bytes(uint16_t slots) {
    return sizeof(SORTARRAY) + slots * sizeof(char*);
}

unsigned kind_of(const SORTARRAY* a) {
    return a->kind & 3u;
}

// Full when the nominal limit, count * 4 + 10 reaching capacity, or the real slot count is
// reached; for capacity 128 both stop insertion at 30 entries.
bool is_full(const SORTARRAY* a) {
    return a->count * 4u + 10u >= a->capacity || a->count >= a->slots;
}

// Returns the index of an equal entry, or the complement of the insertion index.
int32_t search(SORTARRAY* a, const char* key) {
    char** e = sortarr_entries(a);
    const unsigned kind = kind_of(a);
    int32_t lo = 0;
    int32_t n = a->count;
    if (n == 0) return -1;
    int32_t i = 0;
    int c = 0;
    while (n > 2) {
        int32_t m = (n - 1) / 2;
        i = lo + m;
        c = qxutil::compare_kind(kind, e[i], key);
        if (c == 0) return i;
        if (c < 0) {
            n = m;
        } else {
            lo = i + 1;
            n = n / 2;
        }
    }
    i = lo;
    c = qxutil::compare_kind(kind, e[i], key);
    if (n == 2 && c > 0) {
        i = lo + 1;
        c = qxutil::compare_kind(kind, e[i], key);
    }
    if (c == 0) return i;
    return c < 0 ? ~i : ~(i + 1);
}

// An equal key, by comparison rather than address, is refused; otherwise the tail moves up one
// slot. The array stores the caller's pointer, so the text must outlive its entry. Callers check
// room first.
[[gnu::always_inline]] inline uint16_t insert_at(SORTARRAY* a, const char* key) {
    int32_t r = search(a, key);
    if (r >= 0) return SORTARR_DUPLICATE;
    int32_t at = ~r;
    char** e = sortarr_entries(a);
    const int32_t moved = a->count - at;
    if (moved == 1) e[at + 1] = e[at];
    else if (moved > 1) std::memmove(e + at + 1, e + at, moved * sizeof(char*));
    e[at] = const_cast<char*>(key);
    a->count++;
    return SORTARR_OK;
}

// Index of the entry that is this very key pointer, or -1.
int32_t find_address(SORTARRAY* a, const char* key) {
    int32_t r = search(a, key);
    if (r < 0 || sortarr_entries(a)[r] != key) return -1;
    return r;
}

}  // namespace

// Starts at the kStep capacity, 30 entries, in the given heap. A bad kind or null out gives
// SORTARR_BADKIND, a failed allocation SORTARR_FULL.
QX_EXPORT uint16_t SORTARRCREATE(SORTARRAY** out, uint16_t kind, SUBHEAP heap) {
    if (!out) return SORTARR_BADKIND;
    *out = nullptr;
    if (kind > 3) return SORTARR_BADKIND;
    void* p;
    uint16_t slots = slots_for(kStep);
    if (SUBHEAPALLOC(heap, block_bytes(slots), &p)) return SORTARR_FULL;
    auto* a = static_cast<SORTARRAY*>(p);
    a->capacity = kStep;
    a->count = 0;
    a->kind = kind;
    a->slots = slots;
    *out = a;
    return SORTARR_OK;
}

QX_EXPORT uint16_t SORTARRFREE(SORTARRAY* arr) {
    // A fixed array belongs to its caller and is not freed.
    if (!arr || (arr->kind & kFixed)) return SORTARR_OK;
    return SUBHEAPFREE(arr);
}

// Takes the caller's pointer by address because growth may move the block; *arr is updated after a
// successful move. Each growth adds 128 to capacity, so 128 becomes 256 and entries rise from 30
// to 62.
QX_EXPORT uint16_t SORTARRINSERT(SORTARRAY** arr, const char* key) {
    if (!arr || !*arr || !key) return SORTARR_BADKIND;
    SORTARRAY* a = *arr;
    if (a->kind & kFixed) return SORTARRINSERTFIXED(a, key);
    if (is_full(a)) {
        if (a->capacity > kMaxGrowFrom) return SORTARR_FULL;
        uint32_t cap = a->capacity + kStep;
        uint16_t slots = slots_for(cap);
        void* p = a;
        if (SUBHEAPREALLOC(block_bytes(slots), &p)) return SORTARR_FULL;
        a = static_cast<SORTARRAY*>(p);
        a->capacity = static_cast<uint16_t>(cap);
        a->slots = slots;
        *arr = a;
    }
    return insert_at(a, key);
}

QX_EXPORT uint16_t SORTARRDELETE(SORTARRAY* arr, const char* key) {
    if (!arr || !key) return SORTARR_NOTFOUND;
    int32_t i = find_address(arr, key);
    if (i < 0) return SORTARR_NOTFOUND;
    char** e = sortarr_entries(arr);
    std::memmove(e + i, e + i + 1, (arr->count - i - 1) * sizeof(char*));
    arr->count--;
    return SORTARR_OK;
}

// On a miss, entry still receives the entry at the insertion point, the one that would follow the
// key, or null when the key sorts after every entry; the result stays SORTARR_NOTFOUND.
QX_EXPORT uint16_t SORTARRFIND(SORTARRAY* arr, const char* key, char** entry) {
    char* found = nullptr;
    uint16_t result = SORTARR_NOTFOUND;
    if (arr && key) {
        int32_t r = search(arr, key);
        if (r >= 0) {
            found = sortarr_entries(arr)[r];
            result = SORTARR_OK;
        } else if (~r < arr->count) {
            found = sortarr_entries(arr)[~r];
        }
    }
    if (entry) *entry = found;
    return result;
}

// Sets up caller memory of size bytes; slots come from the bytes after the header, while capacity
// feeds is_full's nominal limit.
QX_EXPORT uint16_t SORTARRINITFIXED(SORTARRAY* arr, uint16_t kind, uint16_t size) {
    if (!arr || kind > 3) return SORTARR_BADKIND;
    if (size < sizeof(SORTARRAY)) return SORTARR_FULL;
    arr->capacity = size;
    arr->count = 0;
    arr->kind = static_cast<uint16_t>(kind | kFixed);
    arr->slots = static_cast<uint16_t>((size - sizeof(SORTARRAY)) / sizeof(char*));
    return SORTARR_OK;
}

QX_EXPORT uint16_t SORTARRINSERTFIXED(SORTARRAY* arr, const char* key) {
    if (!arr || !key) return SORTARR_BADKIND;
    // Never grows; on a growable array it simply stops at FULL.
    if (is_full(arr)) return SORTARR_FULL;
    return insert_at(arr, key);
}

// The pointer is swapped in place with no re-sorting, so the binary search of later calls relies
// on with sorting where key did.
QX_EXPORT uint16_t SORTARRREPLACE(SORTARRAY* arr, const char* key, const char* with) {
    if (!arr || !key || !with) return SORTARR_NOTFOUND;
    int32_t i = find_address(arr, key);
    if (i < 0) return SORTARR_NOTFOUND;
    sortarr_entries(arr)[i] = const_cast<char*>(with);
    return SORTARR_OK;
}
