// The class DetailBlock: a repeating region of a form, its rows and
// columns, scroll bar, tab order, sort field, links to its master, the
// controls it repeats and the navigation through its records. Structural
// changes reset the form's data tree and bind the form again.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "formview/formview.h"
#include "objects/core/array.h"
#include "objects/forms/forms.h"
#include "objects/forms/names.h"
#include "qx/appstate.h"
#include "qx/fileengine.h"
#include "qx/msgnum.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace qx::objects::forms {

using namespace core;

namespace {

// Yields null for any object that is not a DETAILBLOCKOBJ, so block() below also gives null for
// such objects, and every helper that takes block(o) receives that null.
DETAILBLOCKOBJ* B(OBJECT* o) { return dynamic_cast<DETAILBLOCKOBJ*>(o); }
DETAILBLOCK* block(OBJECT* o) { return B(o) ? B(o)->block() : nullptr; }
// Walks from the object to its owning form record; null when the object has no owning form.
FORMINSTANCE* instance_of(OBJECT* o) {
    FORMOBJECTREC* f = owning_form(o);
    return f ? f->instance : nullptr;
}
FORMCONTEXT* ctx(OBJECT* o) {
    FORMINSTANCE* i = instance_of(o);
    return i ? i->context : nullptr;
}
// Builds the text from the value's pointer and stored length rather than scanning for a
// terminator, so the length in the value decides how many bytes are taken.
std::string text_of(const DMLVALUE* v) { return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len); }
uint16_t text_out(DMLVALUE* out, const std::string& s) { return text_value(out, s.data(), s.size()); }

// The slot that holds the block's form instance.
FORMSLOT* slot_of(FORMINSTANCE* i) {
    // Picks the slot that REBINDFORM needs: a form shown in a window lives in its owner's form
    // field, the report form in REPORTFORM, and any other instance is taken to be the current form
    // slot.
    if (!i) return nullptr;
    if (i->shown_in_window && i->owner) return reinterpret_cast<FORMSLOT*>(&i->owner->form);
    if (REPORTFORM == i) return &REPORTFORM;
    return CURFORMSLOT;
}

// Structural changes call this before changing the block and rebind() after, so the data tree is
// rebuilt from the new layout.
uint16_t reset_tree(OBJECT* o) { return RESETDATATREE(instance_of(o)); }
uint16_t rebind(OBJECT* o) { return REBINDFORM(slot_of(instance_of(o))); }

// ---- Links ----

struct Joins {
    // Every link list is allocated inside this private subheap; destroying the heap in the
    // destructor frees the list too, so FILELINK pointers taken from a Joins must not outlive it.
    SUBHEAP heap = 0;
    LISTHEAD* list = nullptr;
    ~Joins() {
        if (heap) SUBHEAPDESTROY(heap);
    }
    uint16_t fetch(FORMHEAD* owner) {
        // Each fetch makes a fresh 4000-byte subheap and asks GETOBJLINKS to copy the owner's
        // links into it, so edits to the list touch only the copy until SETOBJLINKS stores it
        // back.
        if (SUBHEAPCREATE(&heap, 4000, 0)) return msg::kInsufficientMemory;
        return GETOBJLINKS(owner, &list, heap);
    }
    std::vector<FILELINK*> nodes() const {
        std::vector<FILELINK*> out;
        // Each list node is read as a FILELINK, which works because a FILELINK begins with its
        // LISTNODE header (see the memcpy in set_ms_link_method).
        for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next) out.push_back(reinterpret_cast<FILELINK*>(n));
        return out;
    }
};

bool is_child(DETAILBLOCK* b) {
    DETAILBLOCK* parent = nullptr;
    // A block counts as a child only when GETDBPARENT succeeds and reports a non-null parent; any
    // error reads as not a child.
    return !GETDBPARENT(b, &parent) && parent;
}

// The block's own links less its parent link.
uint16_t own_links(OBJECT* o, Joins* links, std::vector<FILELINK*>* out) {
    if (uint16_t err = links->fetch(block(o))) return err;
    *out = links->nodes();
    // For a child block the first stored link is the link to its parent, so it is dropped here; a
    // block with three links and a parent therefore shows two.
    if (is_child(block(o)) && !out->empty()) out->erase(out->begin());
    return 0;
}

uint16_t links_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    Joins links;
    std::vector<FILELINK*> own;
    if (uint16_t err = own_links(owner, &links, &own)) return err;
    // The count is the number of own links, read without any subscripts.
    if (request == AR_COUNT) return int_value(value, static_cast<int32_t>(own.size()));
    if (request != AR_READ && request != AR_READWHOLE) return ARRAYMEMBERERROR(request);
    // Defaults serve AR_READWHOLE: link 1 and part 2, the combined "linked=master" text.
    int32_t n = 1, part = 2;
    if (request == AR_READ) {
        if (!args || args->count < 1 || args->count > 2) return msg::kArrayPropertySubscriptCountMismatch374;
        if (!value_int(&args->values[0], &n)) return msg::kInvalidSubscriptForArray;
        // The optional second subscript chooses a side: 0 gives the linked side (field2, file2), 1
        // the master side (field1, file1); any other value is refused.
        if (args->count == 2 && (!value_int(&args->values[1], &part) || part < 0 || part > 1))
            return msg::kInvalidSubscriptForArray;
    }
    // Subscripts are one-based; n of 0 or past the last own link fails, and so does AR_READWHOLE
    // on a block with no own links.
    if (n < 1 || static_cast<size_t>(n) > own.size()) return msg::kInvalidSubscriptForArray;
    const FILELINK* l = own[static_cast<size_t>(n - 1)];
    const std::string linked = link_side(l->field2, l->file2), master = link_side(l->field1, l->file1);
    // With part 2 both sides are joined with "=", for example a linked side A and master side B
    // give "A=B".
    return text_out(value, part == 0 ? linked : part == 1 ? master : linked + "=" + master);
}

uint16_t block_node(OBJECT* o, BLOCKNODE** out) { return FINDFORMBLOCK(instance_of(o), out, block(o)); }

bool block_linked(OBJECT* o);

uint16_t record_count_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    // Only reads and counts are supported; writes and other requests go to ARRAYMEMBERERROR.
    if (request != AR_READ && request != AR_COUNT) return ARRAYMEMBERERROR(request);
    // A parent block or a link of the form naming the block makes it linked.
    if (!block_linked(owner)) return msg::kCantPerformOperationOnAnUnlinkedDetailBlock;
    BLOCKNODE* node = nullptr;
    if (uint16_t err = block_node(owner, &node)) return err;
    // Both tests are needed: the block must be linked by its links, and the data tree node found
    // for it must also be marked linked.
    if (!node || !node->linked) return msg::kCantPerformOperationOnAnUnlinkedDetailBlock;
    if (request == AR_COUNT) {
        int32_t count = 0;
        // The count is the number of block instances in the data tree, walked along next_of_block
        // from the node's first chain entry.
        for (DATATREENODE* t = node->chain_first; t; t = t->next_of_block) ++count;
        return int_value(value, count);
    }
    if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
    int32_t n = 0;
    // The subscript is a one-based block instance; NTHDETAILBLOCK then picks that instance, whose
    // record count is returned as a long.
    if (!value_int(&args->values[0], &n) || n < 1) return msg::kNumberOutOfRange;
    DATATREENODE* t = nullptr;
    if (uint16_t err = NTHDETAILBLOCK(static_cast<uint16_t>(n), node, &t)) return err;
    int32_t count = 0;
    if (uint16_t err = BLOCKRECORDCOUNT(t, &count)) return err;
    return long_value(value, count);
}

uint16_t end_of_data_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    // Unlike RecordSetCount this slot does not require a linked block.
    if (request != AR_READ && request != AR_COUNT) return ARRAYMEMBERERROR(request);
    BLOCKNODE* node = nullptr;
    if (uint16_t err = block_node(owner, &node)) return err;
    if (request == AR_COUNT) {
        int32_t count = 0;
        // A missing node counts as zero instances instead of failing.
        for (DATATREENODE* t = node ? node->chain_first : nullptr; t; t = t->next_of_block) ++count;
        return int_value(value, count);
    }
    if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
    int32_t n = 0;
    if (!value_int(&args->values[0], &n) || n < 1) return msg::kNumberOutOfRange;
    DATATREENODE* t = nullptr;
    if (uint16_t err = NTHDETAILBLOCK(static_cast<uint16_t>(n), node, &t)) return err;
    uint16_t end = 0;
    if (uint16_t err = BLOCKENDOFDATA(t, &end)) return err;
    // BLOCKENDOFDATA reports a number, turned into true when it is nonzero.
    return bool_value(value, end != 0);
}

// ---- Properties ----

using GetCount = uint16_t (*)(DETAILBLOCK*, uint16_t*);
using SetCount = uint16_t (*)(FORMCONTEXT*, DETAILBLOCK*, uint16_t);
using GetOffset = uint16_t (*)(const FORMCONTEXT*, DETAILBLOCK*, uint16_t*);

// G reads a block dimension such as columns or rows; the getter hands it back as an integer.
template <GetCount G>
uint16_t get_count(DMLVALUE* out, OBJECT* o) {
    uint16_t n = 0;
    if (uint16_t err = G(block(o), &n)) return err;
    return int_value(out, n);
}
template <GetCount G, SetCount S>
uint16_t set_count(const DMLVALUE* v, OBJECT* o) {
    uint16_t n = 0;
    if (uint16_t err = G(block(o), &n)) return err;
    // Setting the value the block already has returns at once, so the data tree is not reset and
    // the form is not bound again.
    if (n == static_cast<uint16_t>(v->v.i16)) return 0;
    // The tree is reset before the count changes, then the form is rebound to the new layout and
    // redrawn; a failing set or rebind returns its error before the redraw.
    reset_tree(o);
    if (uint16_t err = S(ctx(o), block(o), static_cast<uint16_t>(v->v.i16))) return err;
    if (uint16_t err = rebind(o)) return err;
    return OBFORMREDRAW(o);
}
// Spacing offsets are read through the form context as well as the block.
template <GetOffset G>
uint16_t get_offset(DMLVALUE* out, OBJECT* o) {
    uint16_t n = 0;
    if (uint16_t err = G(ctx(o), block(o), &n)) return err;
    return int_value(out, n);
}
template <SetCount S>
uint16_t set_offset(const DMLVALUE* v, OBJECT* o) {
    // Offsets change only spacing, so the form is redrawn without a tree reset or rebind.
    if (uint16_t err = S(ctx(o), block(o), static_cast<uint16_t>(v->v.i16))) return err;
    return OBFORMREDRAW(o);
}

// An error from GETDBFLAGS is ignored and leaves the flags at zero, which every getter below reads
// as all options off.
uint32_t flags_of(OBJECT* o) {
    uint32_t f = 0;
    GETDBFLAGS(block(o), &f);
    return f;
}
// Flag changes go through SETDBFLAGS as request values, not as the flag bits themselves, and the
// form is redrawn after a successful request.
uint16_t request(OBJECT* o, uint32_t r) {
    if (uint16_t err = SETDBFLAGS(ctx(o), block(o), r)) return err;
    return OBFORMREDRAW(o);
}

uint16_t get_child(DMLVALUE* out, OBJECT* o) { return bool_value(out, is_child(block(o))); }
uint16_t get_linked(DMLVALUE* out, OBJECT* o) { return bool_value(out, block_linked(o)); }
uint16_t get_parent_block(DMLVALUE* out, OBJECT* o) {
    DETAILBLOCK* parent = nullptr;
    GETDBPARENT(block(o), &parent);
    set_object_value(out, parent ? OBOFRECORD(parent) : nullptr, OBCLASSBYID(26362));
    return 0;
}
uint16_t get_auto_scroll(DMLVALUE* out, OBJECT* o) { return bool_value(out, flags_of(o) & 0x10); }
uint16_t set_auto_scroll(const DMLVALUE* v, OBJECT* o) {
    // Auto scroll is read from bit 0x10 and turned off with request 0x20.
    if (!v->v.i16) return request(o, 0x20);
    // Turning auto scroll on while interleave (bit 0x40) is set also sends 0x80, the request that
    // set_interleave uses to turn interleave off, so the two options exclude each other.
    return request(o, 0x10 | ((flags_of(o) & 0x40) ? 0x80 : 0));
}
uint16_t get_interleave(DMLVALUE* out, OBJECT* o) { return bool_value(out, flags_of(o) & 0x40); }
uint16_t set_interleave(const DMLVALUE* v, OBJECT* o) {
    if (!v->v.i16) return request(o, 0x80);
    // The mirror of set_auto_scroll: with auto scroll on, enabling interleave adds 0x20 and so
    // turns auto scroll off.
    return request(o, 0x40 | ((flags_of(o) & 0x10) ? 0x20 : 0));
}
// Bit 0x200 reads as direction 1; request 0x200 sets it and 0x100 is the request for direction 0.
uint16_t get_tab_direction(DMLVALUE* out, OBJECT* o) { return int_value(out, (flags_of(o) & 0x200) ? 1 : 0); }
uint16_t set_tab_direction(const DMLVALUE* v, OBJECT* o) { return request(o, v->v.i16 ? 0x200 : 0x100); }
uint16_t get_scroll_bar(DMLVALUE* out, OBJECT* o) {
    const uint32_t f = flags_of(o);
    // Bit 0x1 reads as 1 and otherwise bit 0x4 as 2; with neither set the value is 0, and 0x1 wins
    // when both are set.
    return int_value(out, (f & 0x1) ? 1 : (f & 0x4) ? 2 : 0);
}
uint16_t set_scroll_bar(const DMLVALUE* v, OBJECT* o) {
    static const uint32_t kRequests[] = {10, 9, 6};
    // The value is reduced modulo 3 to pick a request, so 3 behaves as 0 and 4 as 1.
    if (uint16_t err = SETDBFLAGS(ctx(o), block(o), kRequests[v->v.i16 % 3])) return err;
    // Unlike the other flag setters, a scroll bar change resets the data tree and rebinds the form
    // after the request.
    reset_tree(o);
    if (uint16_t err = rebind(o)) return err;
    return OBFORMREDRAW(o);
}
// Bit 0x2000 reads as order 0; setting 0 sends request 0x2000 and any other value sends 0x1000, so
// a written 0 reads back as 0.
uint16_t get_sort_order(DMLVALUE* out, OBJECT* o) { return int_value(out, (flags_of(o) & 0x2000) ? 0 : 1); }
uint16_t set_sort_order(const DMLVALUE* v, OBJECT* o) { return request(o, v->v.i16 ? 0x1000 : 0x2000); }

// The master-slave link: a child's first own link, else the form link with
// the block's number.
uint16_t ms_link(OBJECT* o, Joins* links, FILELINK** out) {
    *out = nullptr;
    // A child's link to its parent is the first link in its own list.
    if (is_child(block(o))) {
        if (uint16_t err = links->fetch(block(o))) return err;
        std::vector<FILELINK*> n = links->nodes();
        // A child with no stored links leaves *out null.
        if (!n.empty()) *out = n.front();
        return 0;
    }
    FORMINSTANCE* i = instance_of(o);
    if (!i) return msg::kInternalError;
    // A top-level block's link is stored with the form, marked by the block's number in block2.
    if (uint16_t err = links->fetch(i->form)) return err;
    const uint16_t number = DBNUMBER(block(o));
    for (FILELINK* l : links->nodes())
        if (l->block2 == number) *out = l;
    return 0;
}
uint16_t get_slave(DMLVALUE* out, OBJECT* o) {
    Joins links;
    FILELINK* l = nullptr;
    if (uint16_t err = ms_link(o, &links, &l)) return err;
    // With no link both getters give the empty text.
    const std::string t = l ? link_side(l->field2, l->file2) : "";
    // Texts longer than 61 characters are refused instead of returned.
    if (t.size() > 61) return msg::kStringTooLong;
    return text_out(out, t);
}
uint16_t get_master(DMLVALUE* out, OBJECT* o) {
    Joins links;
    FILELINK* l = nullptr;
    if (uint16_t err = ms_link(o, &links, &l)) return err;
    const std::string t = l ? link_side(l->field1, l->file1) : "";
    if (t.size() > 61) return msg::kStringTooLong;
    return text_out(out, t);
}

uint16_t get_sort_field(DMLVALUE* out, OBJECT* o) {
    // The zeroed 64-byte buffer keeps the text terminated if GETDBSORT writes nothing.
    char text[64] = {};
    if (uint16_t err = GETDBSORT(block(o), text, sizeof text)) return err;
    return text_out(out, text);
}
uint16_t set_sort_field(const DMLVALUE* v, OBJECT* o) {
    const std::string t = text_of(v);
    // An empty text clears the sort field without resolving any field.
    if (t.empty()) return SETDBSORT(block(o), "", 0);
    FIELDREC* field = nullptr;
    if (uint16_t err = OBCRUNCHFIELDREF(instance_of(o), t.c_str(), &field)) return err;
    Joins links;
    FILELINK* l = nullptr;
    // The link is looked up only to learn whether one exists; a lookup failure just leaves l null.
    ms_link(o, &links, &l);
    // A block without a master-slave link may sort only on an indexed field.
    if (!l && !field->index) return msg::kSortFieldInUnlinkedDetailBlockMustBe;
    return SETDBSORT(block(o), t.c_str(), static_cast<uint16_t>(t.size()));
}

uint16_t get_page(DMLVALUE* out, OBJECT* o) {
    PAGERECORD* page = nullptr;
    // Both a failed lookup and a missing page are reported as an internal error.
    if (GETOBJPAGE(block(o), &page) || !page) return msg::kInternalError;
    OBJECT* p = OBOFRECORD(page);
    if (!p) return msg::kInternalError;
    set_object_value(out, p);
    return 0;
}

// ---- Methods ----

bool data_class(const OBJECT* o) {
    // Only the six class ids listed count as data controls that Add accepts.
    switch (OBCLASSID(o)) {
        case 26306: case 26310: case 26311: case 26313: case 26314: case 26318: return true;
        default: return false;
    }
}

uint16_t add_method(OBARGS* args, OBJECT* o) {
    // Add takes either the control alone or the control plus a slave and a master field text.
    if (args->count != 1 && args->count != 3) return msg::kMethodArgumentCountMismatch;
    OBJECT* control = nullptr;
    // The argument must be an object that is still alive.
    if (ARGOBJECT(args, 0, &control) || !OBIFALIVE(control)) return msg::kInvalidObject;
    if (!data_class(control)) return msg::kIncompatibleObjectTypes;
    auto* record = reinterpret_cast<DATAOBJECT*>(static_cast<FORMCONTROLREC*>(control)->record);
    FORMINSTANCE* i = instance_of(o);
    if (!i) return msg::kInternalError;
    args->result.type = DML_EMPTY;
    Joins links;
    bool linked = false;
    if (args->count == 3) {
        std::string slave, master;
        if (uint16_t err = ARGTEXT(args, 1, &slave)) return err;
        if (uint16_t err = ARGTEXT(args, 2, &master)) return err;
        FIELDREC* fs = nullptr;
        FIELDREC* fm = nullptr;
        // Both field texts are resolved against the form instance before anything changes, so a
        // bad name fails with nothing altered.
        if (uint16_t err = OBCRUNCHFIELDREF(i, slave.c_str(), &fs)) return err;
        if (uint16_t err = OBCRUNCHFIELDREF(i, master.c_str(), &fm)) return err;
        if (uint16_t err = links.fetch(block(o))) return err;
        LISTNODE* n = nullptr;
        // The new link is appended after the block's last existing link.
        if (LISTADDNODE(links.list, nullptr, links.list->last, &n) != LIST_OK) return msg::kInsufficientMemory;
        auto* l = reinterpret_cast<FILELINK*>(n);
        l->type = FT_LINK;
        // The master field goes into the first side and the slave field into the second, the same
        // order links_access and ms_link read; each name is copied with at most 31 characters.
        std::strncpy(l->field1, fm->name, 31);
        std::strncpy(l->file1, fm->file->name, 31);
        std::strncpy(l->field2, fs->name, 31);
        std::strncpy(l->file2, fs->file->name, 31);
        l->flags = 1;
        // The extended list is stored on the block before the control is added.
        if (uint16_t err = SETOBJLINKS(i->form, block(o), links.list)) return err;
        linked = true;
    }
    reset_tree(o);
    if (uint16_t err = ADDDBOBJ(ctx(o), block(o), record)) return err;
    // If the form cannot be bound with the new member, the change is undone: the control is
    // dropped, the appended link removed and stored again, and the form rebound; the rebind error
    // is still returned.
    if (uint16_t err = rebind(o)) {
        DROPDBOBJ(ctx(o), record);
        if (linked) {
            LISTDELETE(links.list, links.list->last);
            SETOBJLINKS(i->form, block(o), links.list);
        }
        rebind(o);
        return err;
    }
    return OBFORMREDRAW(o);
}

uint16_t remove_method(OBARGS* args, OBJECT* o) {
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    OBJECT* control = nullptr;
    if (ARGOBJECT(args, 0, &control) || !OBIFALIVE(control)) return msg::kInvalidObject;
    // dynamic_cast yields null for any object that is not a form control, which is refused here.
    auto* c = dynamic_cast<FORMCONTROLREC*>(control);
    // A nonzero result from ISDATAOBJECT is refused, as is a control with no record.
    if (!c || !c->record || ISDATAOBJECT(c->record) != 0) return msg::kControlNotInDetailBlock;
    auto* record = reinterpret_cast<DATAOBJECT*>(c->record);
    uint16_t flags = 0;
    DATAFLAGS(record, &flags, 1);
    // The data flags must show block membership, and only the block's primary object (DF_MASTER)
    // may be removed.
    if (!(flags & DF_MEMBER)) return msg::kControlNotInDetailBlock;
    if (!(flags & DF_MASTER)) return msg::kCantRemoveNonPrimaryObjectFromDetailBlock;
    args->result.type = DML_EMPTY;
    reset_tree(o);
    if (uint16_t err = DROPDBOBJ(ctx(o), record)) return err;
    // When the form cannot be bound after the drop, the control is added back and the form rebound
    // before the error is returned.
    if (uint16_t err = rebind(o)) {
        ADDDBOBJ(ctx(o), block(o), record);
        rebind(o);
        return err;
    }
    return OBFORMREDRAW(o);
}

uint16_t set_ms_link_method(OBARGS* args, OBJECT* o) {
    // Accepted forms: no arguments to remove the link, slave and master texts, or a parent block
    // followed by the two texts.
    if (args->count != 0 && args->count != 2 && args->count != 3) return msg::kMethodArgumentCountMismatch;
    FORMINSTANCE* i = instance_of(o);
    if (!i) return msg::kInternalError;
    DETAILBLOCK* b = block(o);
    args->result.type = DML_EMPTY;
    DETAILBLOCK* parent = nullptr;
    std::string slave, master;
    int first = 0;
    // A first argument of object type means the parent form; it is then required to have all three
    // arguments.
    if (args->count == 3 || (args->count && (args->values[0].type & (DML_OBJECT | DML_OBJECT2)))) {
        if (args->count != 3) return msg::kMethodArgumentCountMismatch;
        OBJECT* p = nullptr;
        if (ARGOBJECT(args, 0, &p) || !OBIFALIVE(p)) return msg::kInvalidObject;
        // The parent must itself be a detail block.
        if (!B(p)) return msg::kIncompatibleObjectTypes;
        parent = B(p)->block();
        first = 1;
    }
    FIELDREC* fs = nullptr;
    FIELDREC* fm = nullptr;
    if (args->count) {
        if (uint16_t err = ARGTEXT(args, first, &slave)) return err;
        if (uint16_t err = ARGTEXT(args, first + 1, &master)) return err;
        // The slave's file must be one of the block's.
        const size_t point = slave.find_last_of('.');
        // The file is the part after the last dot, so for "Name.Customers" the file checked is
        // "Customers".
        const std::string file = point == std::string::npos ? "" : slave.substr(point + 1);
        LISTHEAD* files = nullptr;
        bool found = false;
        // The block's file list is compared ignoring case and freed after the scan.
        if (!GETDBFILELIST(i->form, b, &files, 0) && files) {
            for (LISTNODE* n = files->first; n; n = n->next)
                if (strcasecmp(reinterpret_cast<FORMFILEKEY*>(n)->name, file.c_str()) == 0) found = true;
            LISTFREE(files);
        }
        if (!found) return msg::kFileNotAttachedToDetailBlock;
        if (uint16_t err = OBCRUNCHFIELDREF(i, slave.c_str(), &fs)) return err;
        if (uint16_t err = OBCRUNCHFIELDREF(i, master.c_str(), &fm)) return err;
        // The slave field must always be indexed; the master field must be indexed too when a
        // parent block is given.
        if (!fs->index || (parent && !fm->index)) return msg::kNonIndexedFieldSpecifiedInLink;
    }
    // The old link, kept to be put back when a later step fails.
    Joins old_block, old_form;
    // These copies of the block's and the form's links, with the old parent, are what restore()
    // writes back when a later step fails.
    if (uint16_t err = old_block.fetch(b)) return err;
    if (uint16_t err = old_form.fetch(i->form)) return err;
    DETAILBLOCK* old_parent = nullptr;
    GETDBPARENT(b, &old_parent);
    auto restore = [&](uint16_t err) {
        SETDBPARENT(ctx(o), b, old_parent);
        SETOBJLINKS(i->form, b, old_block.list);
        SETOBJLINKS(i->form, i->form, old_form.list);
        return err;
    };
    // Separate working copies are edited so that the saved copies stay untouched for restore().
    Joins blk, frm;
    if (uint16_t err = blk.fetch(b)) return err;
    if (uint16_t err = frm.fetch(i->form)) return err;
    const uint16_t number = DBNUMBER(b);
    // An existing parent link is the block's first link; it is removed, the list stored and the
    // parent cleared before any new link is added.
    if (old_parent) {
        if (blk.list->first) LISTDELETE(blk.list, blk.list->first);
        if (uint16_t err = SETOBJLINKS(i->form, b, blk.list)) return restore(err);
        if (uint16_t err = SETDBPARENT(ctx(o), b, nullptr)) return restore(err);
    } else {
        // A top-level block's old link lives in the form's list and is found by block number;
        // iterating a copied vector lets nodes be deleted from the list during the loop.
        for (FILELINK* l : frm.nodes())
            if (l->block2 == number) LISTDELETE(frm.list, &l->link);
    }
    if (args->count) {
        FILELINK link{};
        link.type = FT_LINK;
        std::strncpy(link.field1, fm->name, 31);
        std::strncpy(link.file1, fm->file->name, 31);
        std::strncpy(link.field2, fs->name, 31);
        std::strncpy(link.file2, fs->file->name, 31);
        link.flags = 1;
        LISTHEAD* target = parent ? blk.list : frm.list;
        LISTNODE* n = nullptr;
        // A parent link goes in with no predecessor node and a form link after the form's last
        // link, in line with ms_link and own_links reading a child's first link as its parent
        // link.
        if (LISTADDNODE(target, nullptr, parent ? nullptr : target->last, &n) != LIST_OK)
            return restore(msg::kInsufficientMemory);
        auto* node = reinterpret_cast<FILELINK*>(n);
        // Only the bytes after the LISTNODE header are copied, so the node's list pointers set by
        // LISTADDNODE are kept.
        std::memcpy(reinterpret_cast<char*>(node) + sizeof(LISTNODE), reinterpret_cast<char*>(&link) + sizeof(LISTNODE),
                    sizeof(FILELINK) - sizeof(LISTNODE));
        if (parent) {
            // A child's link gets block1 set to 1 and the parent is then recorded; a form-level
            // link instead carries the block's number in block2.
            node->block1 = 1;
            if (uint16_t err = SETDBPARENT(ctx(o), b, parent)) return restore(err);
        } else {
            node->block2 = number;
        }
    } else {
        char sort[64] = {};
        // Once the link is removed, a sort field that cannot be resolved or is not indexed is
        // cleared, the same rule set_sort_field applies to unlinked blocks.
        if (!GETDBSORT(b, sort, sizeof sort) && sort[0]) {
            FIELDREC* f = nullptr;
            if (OBCRUNCHFIELDREF(i, sort, &f) || !f->index) SETDBSORT(b, "", 0);
        }
    }
    // The edited list goes back to the block when a parent was given, otherwise to the form.
    if (uint16_t err = SETOBJLINKS(i->form, parent ? static_cast<FORMHEAD*>(b) : i->form, parent ? blk.list : frm.list))
        return restore(err);
    reset_tree(o);
    if (uint16_t err = rebind(o)) return restore(err);
    BLOCKNODE* node = nullptr;
    // After rebinding, a child block's rows are filled and a top-level block is refreshed; a
    // missing node skips this step.
    if (!FINDFORMBLOCK(i, &node, b) && node) {
        if (uint16_t err = parent ? FILLBLOCKROWS(i, node) : BLOCKREFRESH(i, node)) return err;
    }
    return OBFORMREDRAW(o);
}

template <uint16_t Kind, uint16_t Direction>
uint16_t select_method(OBARGS* args, OBJECT* o) {
    if (args->count > 2) return msg::kMethodArgumentCountMismatch;
    // Defaults: flags 0 and block instance 1.
    int32_t flags = 0, instance_number = 1;
    if (args->count >= 1)
        if (uint16_t err = ARGLONG(args, 0, &flags)) return err;
    // Flags must be 0, 1 or 2; 1 turns on the first BLOCKNAVIGATE option, and 2 turns on both.
    if (flags < 0 || flags > 2) return msg::kNumberOutOfRange;
    if (args->count >= 2)
        if (uint16_t err = ARGLONG(args, 1, &instance_number)) return err;
    args->result.type = DML_EMPTY;
    FORMINSTANCE* i = instance_of(o);
    BLOCKNODE* node = nullptr;
    if (uint16_t err = FINDFORMBLOCK(i, &node, block(o))) return err;
    DATATREENODE* t = nullptr;
    if (uint16_t err = NTHDETAILBLOCK(static_cast<uint16_t>(instance_number), node, &t)) return err;
    // CLEARFORMEXT runs before the move, and its error stops the navigation.
    if (uint16_t err = CLEARFORMEXT(i)) return err;
    if (uint16_t err = BLOCKNAVIGATE(i, Kind, Direction, flags >= 1, flags >= 2, t)) return err;
    return OBFORMREDRAW(o);
}

bool block_linked(OBJECT* o) {
    // A block is linked when it has a parent or when some form link carries its number in block2;
    // a failed link fetch reads as unlinked.
    if (is_child(block(o))) return true;
    Joins links;
    FORMINSTANCE* i = instance_of(o);
    if (!i || links.fetch(i->form)) return false;
    const uint16_t number = DBNUMBER(block(o));
    for (FILELINK* l : links.nodes())
        if (l->block2 == number) return true;
    return false;
}

// ---- Class operations ----

OBJECT* construct_block(OBJECT* owner, OBCLASSDESC* desc) {
    auto* b = new DETAILBLOCKOBJ(owner, desc);
    // Slot arrays 0 to 2 here match the slot indices given to ADDSLOT in define_detail_block.
    b->slots.assign(desc->slot_count, nullptr);
    if (OBCREATESLOTARRAY(0, links_access, b) || OBCREATESLOTARRAY(1, record_count_access, b) ||
        OBCREATESLOTARRAY(2, end_of_data_access, b)) {
        // When any slot array cannot be made, the half-built object is destroyed and null
        // returned.
        b->Destroy(1);
        return nullptr;
    }
    return b;
}

uint16_t create_named(const char* name, OBJECT* owner, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    FORMOBJECTREC* f = as_form(owner);
    // When the owner is not a form, a null instance is passed on to OBADDBLOCK.
    return OBADDBLOCK(f ? f->instance : nullptr, name, out);
}
uint16_t create_new(OBJECT** out, OBCLASSDESC*) {
    FORMINSTANCE* i = current_instance();
    // Without a current form instance no block can be created.
    if (!i) return msg::kNoFormLoaded;
    return OBADDBLOCK(i, nullptr, out);
}

}  // namespace

void define_detail_block(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_block;
    desc->create_named = create_named;
    desc->create_new = create_new;
    ADDSLOT(kLinksId, 0, 0, 26331, desc);
    ADDSLOT(kRecordSetCountId, 1, 0, 26331, desc);
    ADDSLOT(kEndOfDataId, 2, 0, 26331, desc);
    // Methods and properties are bound to the static helpers above; the slots use the indices that
    // construct_block fills.
    ADDMETHOD(kSetMSLinkId, set_ms_link_method, 0, desc);
    ADDMETHOD(kAddId, add_method, 0, desc);
    ADDMETHOD(kRemoveId, remove_method, 0, desc);
    ADDMETHOD(kSelectFirstPageId, (select_method<1, 1>), 0, desc);
    ADDMETHOD(kSelectNextPageId, (select_method<1, 4>), 0, desc);
    ADDMETHOD(kSelectPreviousPageId, (select_method<1, 8>), 0, desc);
    ADDMETHOD(kSelectLastPageId, (select_method<1, 2>), 0, desc);
    ADDMETHOD(kSelectCurrentPageId, (select_method<1, 16>), 0, desc);
    // SelectFirst and SelectLast use kind 1, the same as the page methods, while SelectNext,
    // SelectPrevious and SelectCurrent use kind 2.
    ADDMETHOD(kSelectFirstId, (select_method<1, 1>), 0, desc);
    ADDMETHOD(kSelectNextId, (select_method<2, 4>), 0, desc);
    ADDMETHOD(kSelectPreviousId, (select_method<2, 8>), 0, desc);
    ADDMETHOD(kSelectLastId, (select_method<1, 2>), 0, desc);
    ADDMETHOD(kSelectCurrentId, (select_method<2, 16>), 0, desc);
    ADDPROPERTY(kColumnsId, MT_INTEGER, get_count<GETDBCOLUMNS>, (set_count<GETDBCOLUMNS, SETDBCOLUMNS>), 0, nullptr, 0,
                0, desc);
    ADDPROPERTY(kRowsId, MT_INTEGER, get_count<GETDBROWS>, (set_count<GETDBROWS, SETDBROWS>), 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kRowSpaceId, MT_INTEGER, get_offset<GETDBROWOFFSET>, set_offset<SETDBROWOFFSET>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kColumnSpaceId, MT_INTEGER, get_offset<GETDBCOLOFFSET>, set_offset<SETDBCOLOFFSET>, 0, nullptr, 0, 0,
                desc);
    ADDPROPERTY(kChildId, MT_INTEGER, get_child, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kLinkedId, MT_INTEGER, get_linked, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kParentDBlockId, MT_OBJECT, get_parent_block, nullptr, RF_NOGENERATE, nullptr, 0, 0, desc);
    ADDPROPERTY(kScrollBarSpaceId, MT_INTEGER, get_offset<GETDBSBAROFFSET>, set_offset<SETDBSBAROFFSET>, 0, nullptr, 0,
                0, desc);
    ADDPROPERTY(kAutoScrollId, MT_INTEGER, get_auto_scroll, set_auto_scroll, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kInterleaveId, MT_INTEGER, get_interleave, set_interleave, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kTabDirectionId, MT_INTEGER, get_tab_direction, set_tab_direction, 0, nullptr, 0, 1, desc);
    ADDPROPERTY(kScrollBarId, MT_INTEGER, get_scroll_bar, set_scroll_bar, 0, nullptr, 0, 2, desc);
    ADDPROPERTY(kSortOrderId, MT_INTEGER, get_sort_order, set_sort_order, 0, nullptr, 0, 1, desc);
    ADDPROPERTY(kSlaveLinkId, MT_TEXT, get_slave, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kMasterLinkId, MT_TEXT, get_master, nullptr, 0, nullptr, 0, 0, desc);
    // The sort field's text limit here is 61, the same length get_slave and get_master allow.
    ADDPROPERTY(kSortFieldId, MT_TEXT, get_sort_field, set_sort_field, RF_NOGENERATE | RF_NORECORD, nullptr, 0, 61,
                desc);
    ADDPROPERTY(kPageId, MT_OBJECT, get_page, nullptr, RF_NOGENERATE, nullptr, 0, 0, desc);
}

}  // namespace qx::objects::forms
