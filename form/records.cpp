// Records of a form: sizes by type, blocks from the form's sub-heap, names,
// identities, notifications, ownership of attached data and linking.
//
// Every block of a form comes from the form's own sub-heap, which clears
// what it hands out. A record marked as sharing (FH2_SHARED) uses the name
// and attached data of another record and never frees them.
#include <cstring>

#include "form_internal.h"
#include "qx/export.h"

namespace qxform {

// Types that are neither listed nor data types give 0.
size_t record_size(uint16_t type) {
    switch (type) {
        case FT_FORM: return sizeof(FORMRECORD);
        case FT_PAGE: return sizeof(PAGERECORD);
        case FT_RECTANGLE:
        case FT_ELLIPSE: return sizeof(SHAPEOBJECT);
        case FT_LINE: return sizeof(LINEOBJECT);
        case FT_IMAGE: return sizeof(IMAGEOBJECT);
        case FT_LABEL: return sizeof(LABELOBJECT);
        case FT_DETAIL: return sizeof(DETAILBLOCK);
        case FT_SBAR: return sizeof(SBARRECORD);
        default: return is_data_type(type) ? sizeof(DATAOBJECT) : 0;
    }
}

// Host-extra bytes count only for data objects that have FH1_HOSTEXTRA set.
size_t full_size(const FORMOBJECT* o) {
    size_t n = record_size(o->type);
    if (is_data(o) && (o->flags1 & FH1_HOSTEXTRA)) n += static_cast<const DATAOBJECT*>(o)->extra_bytes;
    return n;
}

// A form resolves to itself and a page to its form. Any other record resolves through its page,
// and gives null when it has none.
FORMRECORD* form_of(const FORMHEAD* h) {
    if (!h) return nullptr;
    if (h->type == FT_FORM) return static_cast<FORMRECORD*>(const_cast<FORMHEAD*>(h));
    if (h->type == FT_PAGE) return static_cast<const PAGERECORD*>(h)->form;
    return h->page ? h->page->form : nullptr;
}

// Returns null for a null form or any sub-heap failure. The size is passed as 32 bits.
void* alloc(FORMRECORD* f, size_t size) {
    void* p = nullptr;
    if (!f || SUBHEAPALLOC(f->heap, uint32_t(size), &p) != SUBHEAP_OK) return nullptr;
    return p;
}

void release(void* block) {
    if (block) SUBHEAPFREE(block);
}

// The result is always NUL-terminated. When len is 0, text is not read and a one-byte empty string
// is returned.
char* copy_text(FORMRECORD* f, const char* text, size_t len) {
    char* p = static_cast<char*>(alloc(f, len + 1));
    if (!p) return nullptr;
    if (len) std::memcpy(p, text, len);
    p[len] = 0;
    return p;
}

// dst is zero-filled and gets at most size-1 bytes, so it stays terminated. size must be at least
// 1. For example, size 8, limit 20 and a 10-character src copy 7 bytes.
void copy_field(char* dst, size_t size, const char* src, size_t limit) {
    std::memset(dst, 0, size);
    if (!src) return;
    if (limit > size - 1) limit = size - 1;
    size_t n = strnlen(src, limit);
    std::memcpy(dst, src, n);
}

// The counter is pre-incremented, so serials start above the stored value and 0 can mean "none",
// which find_serial rejects.
uint32_t new_serial(FORMRECORD* f) { return f ? ++f->next_serial : 0; }

FORMOBJECT* find_serial(PAGERECORD* p, uint32_t serial) {
    if (!serial) return nullptr;
    for (FORMOBJECT* o = first_obj(p); o; o = next_obj(o))
        if (o->serial == serial) return o;
    return nullptr;
}

// Returns 0 when there is no context or callback, or when the record has FH1_NONOTIFY. Otherwise
// it returns the callback's result.
uint16_t notify(const FORMCONTEXT* ctx, FORMHEAD* h, uint16_t op) {
    if (!ctx || !ctx->notify || (h->flags1 & FH1_NONOTIFY)) return 0;
    return ctx->notify(h, h->name, op, h->type);
}

// After the drop notice, FH1_NONOTIFY silences every later notice for this record.
uint16_t notify_drop(const FORMCONTEXT* ctx, FORMHEAD* h) {
    uint16_t r = notify(ctx, h, kOpDropped);
    h->flags1 |= FH1_NONOTIFY;
    return r;
}

// A null or empty name clears the name. The existing block is reused when name_len is at least
// len. For example, a 10-character name replaced by 4 characters stays in place, but name_len
// drops to 4, so a later 6-character name needs a new block. A shared record always gets a new
// block and never frees the other record's. On failure the old name stays and kNoMemory is
// returned.
uint16_t set_name(FORMHEAD* h, const char* name, size_t len) {
    if (len > kMaxName) return kTooLong;
    bool shared = h->flags2 & FH2_SHARED;
    if (!name || !len) {
        if (!shared) release(h->name);
        h->name = nullptr;
        h->name_len = 0;
        return 0;
    }
    if (h->name && !shared && h->name_len >= len) {
        std::memcpy(h->name, name, len);
        h->name[len] = 0;
    } else {
        char* block = copy_text(form_of(h), name, len);
        if (!block) return kNoMemory;
        if (!shared) release(h->name);
        h->name = block;
    }
    h->name_len = uint16_t(len);
    return 0;
}

// Shared records free nothing. file_name is not freed separately because copy_name_block places it
// inside the field_name block. Images release their data through image_release.
void free_owned(FORMOBJECT* o) {
    if (o->flags2 & FH2_SHARED) return;
    release(o->name);
    o->name = nullptr;
    o->name_len = 0;
    if (o->type == FT_IMAGE) {
        image_release(static_cast<IMAGEOBJECT*>(o));
    } else {
        release(o->data);
    }
    o->data = nullptr;
    if (DATAOBJECT* d = as_data(o)) {
        release(d->field_name);
        release(d->string);
        release(d->sel_array);
        list_free(d->listext);
        combo_edit_free(d->combo_edit);
        d->field_name = d->file_name = d->string = nullptr;
        d->sel_array = nullptr;
        d->listext = nullptr;
        d->combo_edit = nullptr;
        d->formula_len = 0;
        d->str_len = 0;
    }
    if (o->type == FT_LABEL) static_cast<LABELOBJECT*>(o)->text_len = 0;
}

// The copy still points at o's blocks. Without the extra bytes, FH1_HOSTEXTRA and extra_bytes are
// cleared so that full_size matches the smaller block. The links are cleared so the copy is in no
// list.
FORMOBJECT* byte_copy(FORMRECORD* f, const FORMOBJECT* o, bool with_extra) {
    size_t n = with_extra ? full_size(o) : record_size(o->type);
    auto* c = static_cast<FORMOBJECT*>(alloc(f, n));
    if (!c) return nullptr;
    std::memcpy(static_cast<void*>(c), static_cast<const void*>(o), n);
    if (!with_extra && is_data(o)) {
        c->flags1 &= uint8_t(~FH1_HOSTEXTRA);
        static_cast<DATAOBJECT*>(c)->extra_bytes = 0;
    }
    c->link.next = c->link.prev = nullptr;
    return c;
}

namespace {

// Copies a name block (field name, NUL, file name, NUL).
bool copy_name_block(FORMRECORD* f, const DATAOBJECT* src, DATAOBJECT* dst) {
    dst->field_name = dst->file_name = nullptr;
    if (!src->field_name) return true;
    size_t a = std::strlen(src->field_name);
    size_t b = src->file_name ? std::strlen(src->file_name) : 0;
    char* block = static_cast<char*>(alloc(f, a + b + 2));
    if (!block) return false;
    std::memcpy(block, src->field_name, a);
    if (b) std::memcpy(block + a + 1, src->file_name, b);
    dst->field_name = block;
    dst->file_name = block + a + 1;
    return true;
}

}  // namespace

// When o does not own its blocks by deep_owns, the copy is marked shared and keeps o's pointers.
// Otherwise every owned block is duplicated and the selection and input state is reset. The extra
// bytes are never copied.
FORMOBJECT* deep_copy(FORMRECORD* f, const FORMOBJECT* o) {
    FORMOBJECT* c = byte_copy(f, o, false);
    if (!c) return nullptr;
    c->flags1 &= uint8_t(~FH1_SELECTED);
    if (!deep_owns(o)) {
        c->flags2 |= FH2_SHARED;
        return c;
    }
    c->flags2 &= uint8_t(~FH2_SHARED);
    // The pointers are cleared before copying so that on failure free_owned releases only the
    // blocks this copy made.
    c->name = nullptr;
    c->data = nullptr;
    bool ok = true;
    if (o->name) ok = (c->name = copy_text(f, o->name, std::strlen(o->name))) != nullptr;
    if (ok && o->data) {
        size_t len = o->type == FT_LABEL ? static_cast<const LABELOBJECT*>(o)->text_len
                                          : static_cast<const DATAOBJECT*>(o)->formula_len;
        // Labels copy text_len bytes of data. Other types copy formula_len bytes.
        ok = (c->data = copy_text(f, static_cast<const char*>(o->data), len)) != nullptr;
    }
    if (const DATAOBJECT* d = as_data(const_cast<FORMOBJECT*>(o))) {
        auto* cd = static_cast<DATAOBJECT*>(c);
        cd->string = nullptr;
        cd->listext = nullptr;
        cd->combo_edit = nullptr;
        // sel_array is reset rather than copied.
        cd->sel_array = nullptr;
        cd->state = cd->pressed = 0;
        cd->top_index = cd->selection = cd->current = cd->anchor = 0;
        if (ok) ok = copy_name_block(f, d, cd);
        if (ok && d->string) ok = (cd->string = copy_text(f, d->string, d->str_len)) != nullptr;
        if (ok && d->listext) ok = (cd->listext = list_clone(f, d->listext)) != nullptr;
        if (ok && d->combo_edit) ok = (cd->combo_edit = combo_edit_clone(f, d->combo_edit)) != nullptr;
    }
    if (!ok) {
        free_owned(c);
        release(c);
        return nullptr;
    }
    return c;
}

// Moves pointers and lengths without copying, so afterwards dst and src refer to the same blocks
// and only one of them may free them.
void take_owned(FORMOBJECT* dst, const FORMOBJECT* src) {
    dst->name = src->name;
    dst->name_len = src->name_len;
    dst->data = src->data;
    switch (dst->type) {
        case FT_LABEL:
            static_cast<LABELOBJECT*>(dst)->text_len = static_cast<const LABELOBJECT*>(src)->text_len;
            break;
        case FT_IMAGE: {
            auto* d = static_cast<IMAGEOBJECT*>(dst);
            auto* s = static_cast<const IMAGEOBJECT*>(src);
            d->image = s->image;
            d->pic_width = s->pic_width;
            d->pic_height = s->pic_height;
            d->bits = s->bits;
            d->is_bitmap = s->is_bitmap;
            break;
        }
        default:
            if (is_data_type(dst->type)) {
                auto* d = static_cast<DATAOBJECT*>(dst);
                auto* s = static_cast<const DATAOBJECT*>(src);
                d->formula_len = s->formula_len;
                d->field_name = s->field_name;
                d->file_name = s->file_name;
                d->str_len = s->str_len;
                d->string = s->string;
                d->listext = s->listext;
                d->sel_array = s->sel_array;
                d->selection = s->selection;
                d->current = s->current;
                d->top_index = s->top_index;
                d->anchor = s->anchor;
                d->state = s->state;
                d->combo_edit = s->combo_edit;
                d->extra_bytes = s->extra_bytes;
            }
    }
}

// Frees each block of old unless keep holds the same pointer. file_name lives in the field_name
// block and is not freed by itself.
void free_owned_except(FORMOBJECT* old, const FORMOBJECT* keep) {
    if (old->name != keep->name) release(old->name);
    if (old->type == FT_IMAGE) {
        auto* o = static_cast<IMAGEOBJECT*>(old);
        if (o->image != static_cast<const IMAGEOBJECT*>(keep)->image) image_release(o);
        if (old->data != keep->data) release(old->data);
        return;
    }
    if (old->data != keep->data) release(old->data);
    if (DATAOBJECT* d = as_data(old)) {
        auto* k = static_cast<const DATAOBJECT*>(keep);
        if (d->field_name != k->field_name) release(d->field_name);
        if (d->string != k->string) release(d->string);
        if (d->sel_array != k->sel_array) release(d->sel_array);
        if (d->listext != k->listext) list_free(d->listext);
        if (d->combo_edit != k->combo_edit) combo_edit_free(d->combo_edit);
    }
}

// A null page is allowed. The cursor is reset even when the list is already empty.
void coverage_clear(PAGERECORD* p) {
    if (p && p->coverage.first) LISTDELETE(&p->coverage, nullptr);
    if (p) p->coverage_cursor = nullptr;
}

// A null after inserts at the front of the list. Both link functions set the page back-pointer.
void link_after(PAGERECORD* p, FORMOBJECT* o, FORMOBJECT* after) {
    if (after)
        LISTINSERTAFTER(&p->objects, node(o), node(after));
    else
        LISTINSERTBEFORE(&p->objects, node(o), p->objects.first);
    o->page = p;
}

// A null before appends at the end, which is what link_last relies on.
void link_before(PAGERECORD* p, FORMOBJECT* o, FORMOBJECT* before) {
    if (before)
        LISTINSERTBEFORE(&p->objects, node(o), node(before));
    else
        LISTINSERTAFTER(&p->objects, node(o), p->objects.last);
    o->page = p;
}

void link_last(PAGERECORD* p, FORMOBJECT* o) { link_before(p, o, nullptr); }

void unlink(PAGERECORD* p, FORMOBJECT* o) { LISTUNLINK(&p->objects, node(o)); }

// Returns a zero-based index, or ~0u when o is not on p.
uint32_t position_of(PAGERECORD* p, const FORMOBJECT* o) {
    uint32_t i = 0;
    for (FORMOBJECT* x = first_obj(p); x; x = next_obj(x), ++i)
        if (x == o) return i;
    return ~0u;
}

// Returns a pointer into the record so the caller can read or write the field, or null for types
// that lack it. The accessors below follow the same pattern.
uint8_t* pen_of(FORMOBJECT* o) {
    switch (o->type) {
        case FT_RECTANGLE:
        case FT_ELLIPSE: return &static_cast<SHAPEOBJECT*>(o)->pen;
        case FT_LINE: return &static_cast<LINEOBJECT*>(o)->pen;
        case FT_LABEL: return &static_cast<LABELOBJECT*>(o)->pen;
        default: return is_data_type(o->type) ? &static_cast<DATAOBJECT*>(o)->pen : nullptr;
    }
}

uint8_t* paper_of(FORMOBJECT* o) {
    switch (o->type) {
        case FT_RECTANGLE:
        case FT_ELLIPSE: return &static_cast<SHAPEOBJECT*>(o)->paper;
        case FT_LINE: return &static_cast<LINEOBJECT*>(o)->paper;
        case FT_LABEL: return &static_cast<LABELOBJECT*>(o)->paper;
        default: return is_data_type(o->type) ? &static_cast<DATAOBJECT*>(o)->paper : nullptr;
    }
}

// Lines and labels have no outline field.
uint8_t* outline_of(FORMOBJECT* o) {
    if (o->type == FT_RECTANGLE || o->type == FT_ELLIPSE) return &static_cast<SHAPEOBJECT*>(o)->outline;
    return is_data_type(o->type) ? &static_cast<DATAOBJECT*>(o)->outline : nullptr;
}

uint8_t* font_of(FORMOBJECT* o) {
    if (o->type == FT_LABEL) return &static_cast<LABELOBJECT*>(o)->font;
    return is_data_type(o->type) ? &static_cast<DATAOBJECT*>(o)->font : nullptr;
}

uint16_t* size_of(FORMOBJECT* o) {
    if (o->type == FT_LABEL) return &static_cast<LABELOBJECT*>(o)->point_size;
    return is_data_type(o->type) ? &static_cast<DATAOBJECT*>(o)->point_size : nullptr;
}

uint8_t* attr_of(FORMOBJECT* o) {
    if (o->type == FT_LABEL) return &static_cast<LABELOBJECT*>(o)->attr;
    return is_data_type(o->type) ? &static_cast<DATAOBJECT*>(o)->attr : nullptr;
}

uint8_t* align_of(FORMOBJECT* o) {
    if (o->type == FT_LABEL) return &static_cast<LABELOBJECT*>(o)->alignment;
    return is_data_type(o->type) ? &static_cast<DATAOBJECT*>(o)->alignment : nullptr;
}

}  // namespace qxform

using namespace qxform;

// Length 0 means the name is NUL-terminated. A NUL inside length shortens it, so "ab", NUL, "cd"
// with length 5 gives len 2. Sbars cannot be named. The form is marked modified only when the name
// was set.
QX_EXPORT uint16_t SETFOBJNAME(FORMHEAD* record, const char* name, uint16_t length) {
    if (!record) return kBadParam;
    if (record->type == FT_SBAR) return kBadType;
    size_t len = name ? (length ? length : std::strlen(name)) : 0;
    if (name && length && std::memchr(name, 0, length)) len = std::strlen(name);
    uint16_t r = set_name(record, name, len);
    if (!r) mark_modified(form_of(record));
    return r;
}

// An unnamed record yields an empty string. Sbars are rejected with kBadType.
QX_EXPORT uint16_t GETFOBJNAME(FORMHEAD* record, char* buffer, uint16_t size) {
    if (!record || !buffer || !size) return kBadParam;
    if (record->type == FT_SBAR) return kBadType;
    size_t n = record->name ? std::strlen(record->name) : 0;
    if (n > size) n = size;
    if (n) std::memcpy(buffer, record->name, n);
    buffer[n] = 0;
    return 0;
}
