// Numbered heaps and the engine's lists of records.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "fecommon.h"

namespace qx::fe {

namespace {

std::mutex g_heaps_lock;
std::vector<std::unordered_set<void*>*> g_heaps(1, nullptr);  // handle 0 is none

std::unordered_set<void*>* heap_of(uint16_t h) {
    if (h == 0 || h >= g_heaps.size()) return nullptr;
    return g_heaps[h];
}

}  // namespace

uint16_t heap_create() {
    std::lock_guard<std::mutex> g(g_heaps_lock);
    for (size_t i = 1; i < g_heaps.size(); ++i) {
        if (!g_heaps[i]) {
            g_heaps[i] = new std::unordered_set<void*>;
            return uint16_t(i);
        }
    }
    if (g_heaps.size() >= 0xFFFF) return 0;
    g_heaps.push_back(new std::unordered_set<void*>);
    return uint16_t(g_heaps.size() - 1);
}

void heap_destroy(uint16_t heap) {
    std::lock_guard<std::mutex> g(g_heaps_lock);
    auto* set = heap_of(heap);
    if (!set) return;
    for (void* p : *set) std::free(p);
    delete set;
    g_heaps[heap] = nullptr;
}

void* heap_alloc(uint16_t heap, size_t size) {
    std::lock_guard<std::mutex> g(g_heaps_lock);
    auto* set = heap_of(heap);
    if (!set) return nullptr;
    void* p = std::calloc(1, size ? size : 1);
    if (p) set->insert(p);
    return p;
}

void heap_free(uint16_t heap, void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> g(g_heaps_lock);
    auto* set = heap_of(heap);
    if (!set || !set->erase(p)) return;
    std::free(p);
}

char* heap_strdup(uint16_t heap, const char* s) {
    size_t n = std::strlen(s);
    char* p = static_cast<char*>(heap_alloc(heap, n + 1));
    if (p) std::memcpy(p, s, n + 1);
    return p;
}

void list_init(FELIST* list, uint16_t node_size, uint16_t flags, uint16_t heap) {
    *list = FELIST{};
    list->node_size = node_size;
    list->flags = flags;
    list->heap = heap;
}

FELINK* list_find(const FELIST* list, const char* key) {
    if (!(list->flags & LF_KEYED) || !key) return nullptr;
    for (FELINK* n = list->first; n; n = n->next)
        if (compare_i(node_key(n), key) == 0) return n;
    return nullptr;
}

uint16_t list_append(FELIST* list, const char* key, FELINK** out) {
    *out = nullptr;
    if ((list->flags & LF_INDEXED) && !key) return 1;
    if ((list->flags & LF_INDEXED) && list_find(list, key)) return 6;
    auto* n = static_cast<FELINK*>(heap_alloc(list->heap, list->node_size));
    if (!n) return 3;
    if (key && (list->flags & LF_KEYED)) {
        size_t room = list->node_size - sizeof(FELINK) - 1;
        std::strncpy(node_key(n), key, room);
        node_key(n)[room] = 0;
    }
    n->prev = list->last;
    n->next = nullptr;
    if (list->last) list->last->next = n;
    else list->first = n;
    list->last = n;
    list->count++;
    *out = n;
    return 0;
}

bool list_contains(const FELIST* list, const FELINK* node) {
    for (FELINK* n = list->first; n; n = n->next)
        if (n == node) return true;
    return false;
}

void list_unlink(FELIST* list, FELINK* node) {
    if (node->prev) node->prev->next = node->next;
    else list->first = node->next;
    if (node->next) node->next->prev = node->prev;
    else list->last = node->prev;
    node->next = node->prev = nullptr;
    list->count--;
}

void list_free_node(FELIST* list, FELINK* node) {
    list_unlink(list, node);
    heap_free(list->heap, node);
}

void list_free_all(FELIST* list) {
    FELINK* n = list->first;
    while (n) {
        FELINK* next = n->next;
        heap_free(list->heap, n);
        n = next;
    }
    list->first = list->last = nullptr;
    list->count = 0;
}

}  // namespace qx::fe
