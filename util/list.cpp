// Element lists: doubly linked nodes from a sub-heap, with an optional key
// index (a sorted array of the nodes' key addresses).
#include <cstring>

#include "qx/export.h"
#include "qx/util_list.h"
#include "qx/util_string.h"

namespace {

// A node starts with its links, and its key and data follow right after them, which is why the
// key's address minus one LISTNODE gives back the node.
constexpr uint32_t kLink = sizeof(LISTNODE);

bool indexed(const LISTHEAD* h) { return h->flags & LIST_INDEXED; }

// Bits 8 and 9 of the flags hold the index kind: 0 means none, and any other value n creates a
// sorted array of kind n-1, so 0x0200 gives kind 1.
unsigned index_kind_bits(uint16_t flags) { return (flags >> 8) & 3u; }

// A null `before` appends at the tail, because prev then becomes the current last node. The key
// index is not touched.
void link_before(LISTHEAD* h, LISTNODE* node, LISTNODE* before) {
    LISTNODE* prev = before ? before->prev : h->last;
    node->prev = prev;
    node->next = before;
    if (prev)
        prev->next = node;
    else
        h->first = node;
    if (before)
        before->prev = node;
    else
        h->last = node;
    h->count++;
}

// A null `after` inserts at the head, because next then becomes the current first node.
void link_after(LISTHEAD* h, LISTNODE* node, LISTNODE* after) {
    LISTNODE* next = after ? after->next : h->first;
    node->next = next;
    node->prev = after;
    if (after)
        after->next = node;
    else
        h->first = node;
    if (next)
        next->prev = node;
    else
        h->last = node;
    h->count++;
}

// Only the links and the count change, so an indexed caller must remove the key from the index
// first. The cleared links keep stale neighbours out of the node.
void unlink_raw(LISTHEAD* h, LISTNODE* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        h->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        h->last = node->prev;
    node->next = node->prev = nullptr;
    h->count--;
}

// The index holds the address of the node's own key, not a copy, so the node must stay in memory
// while it is indexed.
uint16_t index_add(LISTHEAD* h, LISTNODE* node) {
    if (!indexed(h)) return LIST_OK;
    return SORTARRINSERT(&h->key_index, list_node_key(node));
}

// The index is left alone, and the result is that of the last free only.
uint16_t free_nodes(LISTHEAD* h) {
    uint16_t r = LIST_OK;
    for (LISTNODE* n = h->first; n;) {
        LISTNODE* next = n->next;
        r = SUBHEAPFREE(n);
        n = next;
    }
    h->first = h->last = nullptr;
    h->count = 0;
    return r;
}

}  // namespace

QX_EXPORT uint16_t LISTINIT(LISTHEAD* head, uint16_t node_size, uint16_t flags, SUBHEAP heap) {
    if (!head) return LIST_BADARGS;
    // A node sized by its key also needs the keyed flag.
    if ((flags & 6) == LIST_VARSIZE) return LIST_BADARGS;
    if ((flags & LIST_INDEXED) && !(flags & LIST_KEYED)) return LIST_BADARGS;
    // An index needs a nonzero kind in bits 8 and 9.
    if ((flags & LIST_INDEXED) && index_kind_bits(flags) == 0) return LIST_BADARGS;
    // A node holds at least its links; a fixed-size keyed node also the key's terminator.
    if (node_size < kLink) return LIST_BADARGS;
    if ((flags & 6) == LIST_KEYED && node_size < kLink + 1) return LIST_BADARGS;
    head->first = head->last = nullptr;
    head->node_size = node_size;
    head->count = 0;
    head->heap = heap;
    // The allocated bit is cleared, so LISTFREE never frees a head that the caller owns; only
    // LISTCREATE sets it.
    head->flags = static_cast<uint16_t>(flags & ~LIST_ALLOCATED);
    head->key_index = nullptr;
    if (flags & LIST_INDEXED) {
        uint16_t r = SORTARRCREATE(&head->key_index, static_cast<uint16_t>(index_kind_bits(flags) - 1), heap);
        if (r) return r;
    }
    return LIST_OK;
}

QX_EXPORT uint16_t LISTCREATE(LISTHEAD** out, uint16_t node_size, uint16_t flags, SUBHEAP heap) {
    if (!out) return LIST_BADARGS;
    *out = nullptr;
    void* p;
    uint16_t r = SUBHEAPALLOC(heap, sizeof(LISTHEAD), &p);
    // A bad heap handle is reported as bad arguments, and any other failure as lack of memory.
    if (r) return r == SUBHEAP_BADHANDLE ? LIST_BADARGS : LIST_NOMEMORY;
    auto* h = static_cast<LISTHEAD*>(p);
    r = LISTINIT(h, node_size, flags, heap);
    if (r) {
        // The head is given back if its settings are refused, so no half-made list escapes.
        SUBHEAPFREE(h);
        return r;
    }
    // This must come after LISTINIT, which clears the bit.
    h->flags |= LIST_ALLOCATED;
    *out = h;
    return LIST_OK;
}

QX_EXPORT uint16_t LISTADDNODE(LISTHEAD* head, const char* key, LISTNODE* after, LISTNODE** out) {
    if (out) *out = nullptr;
    if (!head) return LIST_BADARGS;
    // An indexed list cannot take a null key, since the index needs an address to sort.
    if (indexed(head) && !key) return LIST_BADARGS;
    // A keyed node always carries a terminated key, if only an empty one.
    if ((head->flags & LIST_KEYED) && !key) key = "";
    uint32_t size = head->node_size;
    // A variable-size node grows by its key plus its terminator: node_size 24 with key "abc"
    // allocates 28 bytes.
    if ((head->flags & LIST_VARSIZE) && key) size += STRLENGTH(key) + 1;
    void* p;
    uint16_t r = SUBHEAPALLOC(head->heap, size, &p);
    if (r) return r == SUBHEAP_BADHANDLE ? LIST_BADARGS : LIST_NOMEMORY;
    auto* node = static_cast<LISTNODE*>(p);
    if (head->flags & LIST_ZEROFILL) std::memset(node, 0, size);
    node->next = node->prev = nullptr;
    // The copy limit is the room after the links, minus one byte for the terminator, so a
    // fixed-size keyed node truncates long keys to fit.
    if (key && size > kLink) STRCOPYN(list_node_key(node), key, size - kLink - 1);
    // Inserting through LISTINSERTAFTER also enters the key in the index; if that fails, the new
    // node is freed and nothing changes.
    r = LISTINSERTAFTER(head, node, after);
    if (r) {
        SUBHEAPFREE(node);
        return r;
    }
    if (out) *out = node;
    return LIST_OK;
}

QX_EXPORT uint16_t LISTFINDKEY(LISTHEAD* head, const char* key, LISTNODE** out) {
    if (out) *out = nullptr;
    if (!head || !key) return LIST_BADARGS;
    LISTNODE* found = nullptr;
    // An indexed keyed list is searched through its sorted key array. A keyed list without an
    // index is scanned front to back with a case-insensitive compare. Any other list is refused.
    if ((head->flags & 0x0103) == 0x0103) {
        char* entry;
        if (SORTARRFIND(head->key_index, key, &entry) != SORTARR_OK) return LIST_NOTFOUND;
        // The array stores key addresses, and each key sits right after its node's links, so one
        // LISTNODE back is the node.
        found = reinterpret_cast<LISTNODE*>(entry) - 1;
    } else if ((head->flags & 0x0102) == 0x0102) {
        for (LISTNODE* n = head->first; n && !found; n = n->next)
            if (STRCOMPAREI(key, list_node_key(n)) == 0) found = n;
        if (!found) return LIST_NOTFOUND;
    } else {
        return LIST_BADARGS;
    }
    if (out) *out = found;
    return LIST_OK;
}

QX_EXPORT uint16_t LISTFINDVALUE(LISTHEAD* head, uint32_t value, uint16_t offset, LISTNODE** out) {
    if (out) *out = nullptr;
    if (!head) return LIST_BADARGS;
    // The word must lie inside the data of every node.
    if (uint32_t{offset} + 4 > head->node_size - kLink) return LIST_BADARGS;
    for (LISTNODE* n = head->first; n; n = n->next) {
        uint32_t v;
        // memcpy reads the word at any alignment, and the compare uses native byte order. With 8
        // data bytes, offset 4 is the highest allowed (4+4=8).
        std::memcpy(&v, static_cast<char*>(list_node_data(n)) + offset, 4);
        if (v == value) {
            if (out) *out = n;
            return LIST_OK;
        }
    }
    return LIST_NOTFOUND;
}

// The first node for which proc returns nonzero is taken; w1 and w2 are passed through unchanged.
QX_EXPORT uint16_t LISTFINDBYPROC(LISTHEAD* head, LISTTESTPROC proc, uint16_t w1, uint16_t w2, LISTNODE** out) {
    if (out) *out = nullptr;
    if (!head || !proc) return LIST_BADARGS;
    for (LISTNODE* n = head->first; n; n = n->next) {
        if (proc(n, w1, w2)) {
            if (out) *out = n;
            return LIST_OK;
        }
    }
    return LIST_NOTFOUND;
}

QX_EXPORT uint16_t LISTFREE(LISTHEAD* head) {
    if (!head) return LIST_BADARGS;
    // Any node-freeing failure is dropped; the result reports the index and head frees.
    free_nodes(head);
    uint16_t r = LIST_OK;
    if (head->key_index) {
        r = SORTARRFREE(head->key_index);
        head->key_index = nullptr;
    }
    // The head pointer is dangling after this when LISTCREATE made it.
    if (head->flags & LIST_ALLOCATED) r = SUBHEAPFREE(head);
    return r;
}

QX_EXPORT uint16_t LISTDELETE(LISTHEAD* head, LISTNODE* node) {
    if (!head) return LIST_BADARGS;
    // A single node is unlinked, with its key removed from the index, before its memory is freed.
    if (node) {
        uint16_t r = LISTUNLINK(head, node);
        if (r) return r;
        return SUBHEAPFREE(node);
    }
    uint16_t r = free_nodes(head);
    if (indexed(head)) {
        // A null node empties the whole list. The index is rebuilt empty with the same kind, taken
        // from the old array or else from the flags.
        uint16_t kind = head->key_index ? static_cast<uint16_t>(head->key_index->kind & 3u)
                                        : static_cast<uint16_t>(index_kind_bits(head->flags) - 1);
        SORTARRFREE(head->key_index);
        head->key_index = nullptr;
        r = SORTARRCREATE(&head->key_index, kind, head->heap);
    }
    return r;
}

QX_EXPORT uint16_t LISTUNLINK(LISTHEAD* head, LISTNODE* node) {
    if (!head || !node) return LIST_BADARGS;
    // When the key is missing from the index, the node stays linked and LIST_NOTFOUND is returned.
    if (indexed(head) && SORTARRDELETE(head->key_index, list_node_key(node)) != SORTARR_OK) return LIST_NOTFOUND;
    unlink_raw(head, node);
    return LIST_OK;
}

QX_EXPORT uint16_t LISTINSERTBEFORE(LISTHEAD* head, LISTNODE* node, LISTNODE* before) {
    if (!head || !node) return LIST_BADARGS;
    // The key is indexed before linking, so a refused key leaves the list untouched.
    uint16_t r = index_add(head, node);
    if (r) return r;
    link_before(head, node, before);
    return LIST_OK;
}

QX_EXPORT uint16_t LISTINSERTAFTER(LISTHEAD* head, LISTNODE* node, LISTNODE* after) {
    if (!head || !node) return LIST_BADARGS;
    uint16_t r = index_add(head, node);
    if (r) return r;
    link_after(head, node, after);
    return LIST_OK;
}

QX_EXPORT uint16_t LISTMOVEBEFORE(LISTHEAD* head, LISTNODE* node, LISTNODE* before) {
    if (!head || !node) return LIST_BADARGS;
    // Moving a node next to itself does nothing. Moves leave the index alone because the node and
    // its key keep their addresses. The node must already be in this list.
    if (node == before) return LIST_OK;
    unlink_raw(head, node);
    link_before(head, node, before);
    return LIST_OK;
}

QX_EXPORT uint16_t LISTMOVEAFTER(LISTHEAD* head, LISTNODE* node, LISTNODE* after) {
    if (!head || !node) return LIST_BADARGS;
    if (node == after) return LIST_OK;
    unlink_raw(head, node);
    link_after(head, node, after);
    return LIST_OK;
}

QX_EXPORT uint16_t LISTGETNTH(LISTHEAD* head, uint32_t n, LISTNODE** out) {
    if (out) *out = nullptr;
    if (!head) return LIST_BADARGS;
    LISTNODE* node = head->first;
    // The count is zero-based: n=0 gives the first node, and any n at or past the count gives
    // LIST_NOTFOUND.
    for (uint32_t i = 0; node && i < n; ++i) node = node->next;
    if (!node) return LIST_NOTFOUND;
    if (out) *out = node;
    return LIST_OK;
}
