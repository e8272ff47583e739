// List extensions of list and combo boxes and the combo edit extension: their
// defaults, copies and release. The row layout and the list area are those
// of the list drawing.
#include <cstring>

#include "form_internal.h"

namespace qxform {
namespace {

// Copies a string list node by node into a new list on the form's heap, with the source's node
// size and its flags minus the LIST_ALLOCATED and LIST_INDEXED bits. It returns null for a null
// source and also on any failure, after freeing the partial copy.
LISTHEAD* clone_strings(FORMRECORD* f, const LISTHEAD* src) {
    if (!src) return nullptr;
    LISTHEAD* l = nullptr;
    if (LISTCREATE(&l, src->node_size, src->flags & uint16_t(~(LIST_ALLOCATED | LIST_INDEXED)), f->heap) != LIST_OK)
        return nullptr;
    for (LISTNODE* n = src->first; n; n = n->next) {
        LISTNODE* c = nullptr;
        // Each copy goes after the current last node, so the order of the source is kept.
        if (LISTADDNODE(l, list_node_key(n), l->last, &c) != LIST_OK) {
            LISTFREE(l);
            return nullptr;
        }
    }
    return l;
}

}  // namespace

// Gives the object a fresh extension: one column 1000 wide, value column 1 and flags 0x2000, which
// is also the flag SETOBJLISTFLAGS falls back to. If either allocation fails, both are released
// and the object is left untouched.
uint16_t list_make_default(FORMRECORD* f, DATAOBJECT* o) {
    auto* e = static_cast<LISTEXT*>(alloc(f, sizeof(LISTEXT)));
    auto* cols = static_cast<uint16_t*>(alloc(f, sizeof(uint16_t)));
    if (!e || !cols) {
        release(e);
        release(cols);
        return kNoMemory;
    }
    e->flags = 0x2000;
    e->columns = 1;
    e->value_column = 1;
    cols[0] = 1000;
    e->col_words = cols;
    o->listext = e;
    return 0;
}

// Copies the extension field by field, then gives the copy its own column words, headings, source
// fields and items. The row index is not copied and starts empty with capacity 0;
// list_rebuild_index can rebuild it from items.
LISTEXT* list_clone(FORMRECORD* f, const LISTEXT* src) {
    auto* e = static_cast<LISTEXT*>(alloc(f, sizeof(LISTEXT)));
    if (!e) return nullptr;
    *e = *src;
    // The owned pointers are cleared before any copying, so list_free on a half-built copy
    // releases only what was made here, never the source's parts.
    e->col_words = nullptr;
    e->headings = e->src_fields = e->items = nullptr;
    e->row_index = nullptr;
    e->index_capacity = 0;
    bool ok = true;
    if (src->col_words && src->columns) {
        e->col_words = static_cast<uint16_t*>(alloc(f, sizeof(uint16_t) * src->columns));
        if ((ok = e->col_words != nullptr)) std::memcpy(e->col_words, src->col_words, sizeof(uint16_t) * src->columns);
    }
    if (ok && src->headings) ok = (e->headings = clone_strings(f, src->headings)) != nullptr;
    if (ok && src->src_fields) ok = (e->src_fields = clone_strings(f, src->src_fields)) != nullptr;
    if (ok && src->items) ok = (e->items = clone_strings(f, src->items)) != nullptr;
    // list_free releases whatever copies were already made.
    if (!ok) {
        list_free(e);
        return nullptr;
    }
    return e;
}

// Releases the column words, the three string lists and the row index, then the extension itself;
// null does nothing.
void list_free(LISTEXT* e) {
    if (!e) return;
    release(e->col_words);
    if (e->headings) LISTFREE(e->headings);
    if (e->src_fields) LISTFREE(e->src_fields);
    if (e->items) LISTFREE(e->items);
    release(e->row_index);
    release(e);
}

// Only the edit extension is allocated here; select_item and SETCOMBOTEXT add its 256-byte text
// buffer when they need it.
uint16_t combo_edit_make(FORMRECORD* f, DATAOBJECT* o) {
    auto* e = static_cast<COMBOEDIT*>(alloc(f, sizeof(COMBOEDIT)));
    if (!e) return kNoMemory;
    o->combo_edit = e;
    return 0;
}

// The copy gets its own 256-byte buffer, filled with the whole source buffer rather than just up
// to the terminator.
COMBOEDIT* combo_edit_clone(FORMRECORD* f, const COMBOEDIT* src) {
    auto* e = static_cast<COMBOEDIT*>(alloc(f, sizeof(COMBOEDIT)));
    if (!e) return nullptr;
    *e = *src;
    e->text = nullptr;
    if (src->text) {
        if (!(e->text = static_cast<char*>(alloc(f, 256)))) {
            release(e);
            return nullptr;
        }
        std::memcpy(e->text, src->text, 256);
    }
    return e;
}

void combo_edit_free(COMBOEDIT* e) {
    if (!e) return;
    release(e->text);
    release(e);
}

}  // namespace qxform
