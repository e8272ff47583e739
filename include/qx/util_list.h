// Element lists of QXUTIL30: doubly linked nodes from a sub-heap, optionally
// keyed by a text at the start of each node's data and indexed by a sorted
// array of the key addresses.
//
// A node is the link part (two pointers) followed directly by the caller's
// data: node data is always the node address plus sizeof(LISTNODE). The node
// size of a list counts the link part, so a node with n bytes of data has
// node size sizeof(LISTNODE) + n; a key in a fixed-size keyed list keeps at
// most n - 1 characters.
#pragma once
#include <cstdint>

#include "qx/util_heap.h"
#include "qx/util_sortarray.h"

extern "C" {

struct LISTNODE {
    LISTNODE* next;
    LISTNODE* prev;
};

struct LISTHEAD {
    LISTNODE* first;
    LISTNODE* last;
    uint16_t node_size;   // bytes of a node, the link part included
    uint32_t count;
    SUBHEAP heap;
    uint16_t flags;
    SORTARRAY* key_index;  // LIST_INDEXED only
};

// Flags.
enum : uint16_t {
    LIST_INDEXED = 0x0001,   // a key index is kept; needs LIST_KEYED
    LIST_KEYED = 0x0002,     // the data begins with a NUL-terminated key
    LIST_VARSIZE = 0x0004,   // nodes get node size + key length + 1; needs LIST_KEYED
    LIST_ALLOCATED = 0x0008, // the header was allocated by LISTCREATE
    LIST_ZEROFILL = 0x0010,  // new nodes are cleared
    LIST_KIND_NATIONAL = 0x0100,  // bits 8-9: index kind + 1
    LIST_KIND_LABEL = 0x0200,
    LIST_KIND_NAME = 0x0300,
};

// Results.
enum : uint16_t {
    LIST_OK = 0,
    LIST_BADARGS = 1,
    LIST_NOMEMORY = 3,
    LIST_NOTFOUND = 5,
    LIST_DUPLICATE = 6,
};

typedef int16_t (*LISTTESTPROC)(LISTNODE* node, uint16_t w1, uint16_t w2);

uint16_t LISTINIT(LISTHEAD* head, uint16_t node_size, uint16_t flags, SUBHEAP heap);              // 90
uint16_t LISTCREATE(LISTHEAD** out, uint16_t node_size, uint16_t flags, SUBHEAP heap);            // 91
uint16_t LISTADDNODE(LISTHEAD* head, const char* key, LISTNODE* after, LISTNODE** out);           // 92
uint16_t LISTFINDKEY(LISTHEAD* head, const char* key, LISTNODE** out);                            // 93
uint16_t LISTFINDVALUE(LISTHEAD* head, uint32_t value, uint16_t offset, LISTNODE** out);          // 94
uint16_t LISTFINDBYPROC(LISTHEAD* head, LISTTESTPROC proc, uint16_t w1, uint16_t w2,
                        LISTNODE** out);                                                          // 95
uint16_t LISTFREE(LISTHEAD* head);                                                                // 96
uint16_t LISTDELETE(LISTHEAD* head, LISTNODE* node);                                              // 97
uint16_t LISTUNLINK(LISTHEAD* head, LISTNODE* node);                                              // 98
uint16_t LISTINSERTBEFORE(LISTHEAD* head, LISTNODE* node, LISTNODE* before);                      // 99
uint16_t LISTINSERTAFTER(LISTHEAD* head, LISTNODE* node, LISTNODE* after);                        // 100
uint16_t LISTMOVEBEFORE(LISTHEAD* head, LISTNODE* node, LISTNODE* before);                        // 101
uint16_t LISTMOVEAFTER(LISTHEAD* head, LISTNODE* node, LISTNODE* after);                          // 102
uint16_t LISTGETNTH(LISTHEAD* head, uint32_t n, LISTNODE** out);                                  // 103

}  // extern "C"

// The caller's data of a node.
inline void* list_node_data(LISTNODE* node) { return node + 1; }
inline char* list_node_key(LISTNODE* node) { return reinterpret_cast<char*>(node + 1); }
