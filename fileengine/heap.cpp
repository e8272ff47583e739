// The engine's heaps and lists, kept by the utility library.
#include <cstring>

#include "fecommon.h"
#include "qx/util_heap.h"

namespace qx::fe {

// A failed creation gives 0, the same value heap_alloc refuses and heap_destroy skips, so callers
// can test the handle alone.
uint16_t heap_create() {
    SUBHEAP h = 0;
    if (SUBHEAPCREATE(&h, 4096, SUBHEAP_ZEROFILL)) return 0;
    return h;
}

void heap_destroy(uint16_t heap) {
    if (heap) SUBHEAPDESTROY(heap);
}

void* heap_alloc(uint16_t heap, size_t size) {
    void* p = nullptr;
    if (!heap || size > 0xFFFFFFF0u) return nullptr;
    // A size of 0 is allocated and zeroed as one byte, so success always returns a non-null
    // pointer; the bound above keeps the size within the 32-bit argument.
    if (SUBHEAPALLOC(heap, uint32_t(size ? size : 1), &p) || !p) return nullptr;
    std::memset(p, 0, size ? size : 1);
    return p;
}

// The heap argument is ignored: the block is freed by its pointer alone.
void heap_free(uint16_t, void* p) {
    if (p) SUBHEAPFREE(p);
}

char* heap_strdup(uint16_t heap, const char* s) {
    size_t n = std::strlen(s);
    char* p = static_cast<char*>(heap_alloc(heap, n + 1));
    if (p) std::memcpy(p, s, n + 1);
    return p;
}

void list_init(LISTHEAD* list, uint16_t node_size, uint16_t flags, uint16_t heap) {
    *list = LISTHEAD{};
    LISTINIT(list, node_size, flags, heap);
}

LISTNODE* list_find(const LISTHEAD* list, const char* key) {
    // Searches only lists that carry both LF_KEYED and LF_FINDKEY; any other list, a null key or a
    // failed search gives null.
    if (!key || (list->flags & (LF_KEYED | LF_FINDKEY)) != (LF_KEYED | LF_FINDKEY)) return nullptr;
    LISTNODE* n = nullptr;
    if (LISTFINDKEY(const_cast<LISTHEAD*>(list), key, &n)) return nullptr;
    return n;
}

uint16_t list_append(LISTHEAD* list, const char* key, LISTNODE** out) {
    *out = nullptr;
    LISTNODE* n = nullptr;
    // The new node goes after list->last, at the end; an unkeyed list gets no key.
    uint16_t r = LISTADDNODE(list, (list->flags & LF_KEYED) ? key : nullptr, list->last, &n);
    if (r) return r;
    *out = n;
    return 0;
}

bool list_contains(const LISTHEAD* list, const LISTNODE* node) {
    for (LISTNODE* n = list->first; n; n = n->next)
        if (n == node) return true;
    return false;
}

// Unlinks the node, writes the new key cut to room-1 bytes (room 8, "ABCDEFGHIJ" gives "ABCDEFG"),
// and reinserts it after its old predecessor; if that fails, the saved old key is restored, the
// node goes back, and 89 is returned.
uint16_t list_rename(LISTHEAD* list, LISTNODE* node, const char* key, size_t room) {
    LISTNODE* prev = node->prev;
    if (LISTUNLINK(list, node)) return 89;
    char saved[64];
    std::strncpy(saved, node_key(node), sizeof saved - 1);
    saved[sizeof saved - 1] = 0;
    std::strncpy(node_key(node), key, room - 1);
    node_key(node)[room - 1] = 0;
    if (LISTINSERTAFTER(list, node, prev) == 0) return 0;
    std::strcpy(node_key(node), saved);
    LISTINSERTAFTER(list, node, prev);
    return 89;
}

void list_unlink(LISTHEAD* list, LISTNODE* node) { LISTUNLINK(list, node); }

void list_free_node(LISTHEAD* list, LISTNODE* node) { LISTDELETE(list, node); }

void list_free_all(LISTHEAD* list) { LISTFREE(list); }

}  // namespace qx::fe
