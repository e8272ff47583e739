// Data objects: their bindings, host values, masters and copies, and the
// walks over them. A copy in a detail block owns no names, formula or string
// of its own: reading reads the master, writing writes the master and then
// every copy of its place.
#include <cstring>
#include <string>

#include "form_internal.h"
#include "qx/export.h"

namespace qxform {

// A non-member or a master answers itself. For a copy, the master is the first object of its
// place, because a block's masters come before all its copies in the page's list. The result is
// null when the place is empty, meaning the block is missing, has no masters, or does not list the
// object.
DATAOBJECT* master_of(DATAOBJECT* o) {
    if (!is_member(o) || (o->data_flags & DF_MASTER)) return o;
    std::vector<DATAOBJECT*> place = place_objects(o);
    return place.empty() ? nullptr : place.front();
}

// Yields 0 for a form with no data objects, so a new object can take the result plus one.
uint16_t highest_data_number(FORMRECORD* f) {
    uint16_t n = 0;
    for (DATAOBJECT* d : data_objects(f))
        if (d->data_number > n) n = d->data_number;
    return n;
}

// The order is page by page, then object by object within each page; FINDDATANUMBER and the gap
// walks follow this order.
std::vector<DATAOBJECT*> data_objects(FORMRECORD* f) {
    std::vector<DATAOBJECT*> v;
    for (PAGERECORD* p = first_page(f); p; p = next_page(p))
        for (FORMOBJECT* o = first_obj(p); o; o = next_obj(o))
            if (DATAOBJECT* d = as_data(o)) v.push_back(d);
    return v;
}

// The master is entry 0 of its own place, so the loop starts at 1 and touches only the copies.
// Each copy drops its own names, formula and string and takes the master's element, low flag bits,
// value and combo style.
void write_through(DATAOBJECT* m) {
    if (!is_member(m)) return;
    std::vector<DATAOBJECT*> place = place_objects(m);
    for (size_t i = 1; i < place.size(); ++i) {
        DATAOBJECT* c = place[i];
        // With FH2_SHARED set nothing is released; the pointers are only cleared below.
        if (!(c->flags2 & FH2_SHARED)) {
            release(c->field_name);
            release(c->data);
            release(c->string);
        }
        c->field_name = c->file_name = nullptr;
        c->data = nullptr;
        c->formula_len = 0;
        c->string = nullptr;
        c->str_len = 0;
        c->element = m->element;
        // The top three bits are the copy's own membership bits, which layout_block sets. The low
        // thirteen come from the master. Example: copy 0xA000 and master 0xE005 give 0xA005.
        c->data_flags = uint16_t((c->data_flags & 0xE000) | (m->data_flags & 0x1FFF));
        c->value = m->value;
        // State bit 0x08 of a combo copy is set exactly when its style is 0x0001, matching the
        // master's style copied just above.
        if (c->type == FT_COMBO) {
            c->combo_style = m->combo_style;
            if (c->combo_style == 0x0001)
                c->state |= 0x08;
            else
                c->state &= uint8_t(~0x08);
        }
    }
}

namespace {

// A new name block holding a field name and a file name.
uint16_t new_name_block(DATAOBJECT* o, const char* field, size_t fl, const char* file, size_t il) {
    // With both names empty, no block is kept at all and both pointers become null.
    if (!fl && !il) {
        if (!(o->flags2 & FH2_SHARED)) release(o->field_name);
        o->field_name = o->file_name = nullptr;
        return 0;
    }
    // One allocation holds both names: the field text at offset 0 and the file text at offset
    // fl+1. Example: fl 3 and il 4 take 9 bytes, and file_name points at offset 4.
    char* block = static_cast<char*>(alloc(form_of(o), fl + il + 2));
    // On failure the old block and pointers are left untouched.
    if (!block) return kNoMemory;
    if (fl) std::memcpy(block, field, fl);
    if (il) std::memcpy(block + fl + 1, file, il);
    if (!(o->flags2 & FH2_SHARED)) release(o->field_name);
    o->field_name = block;
    o->file_name = block + fl + 1;
    return 0;
}

// A negative len or one past the end of the text means the whole text. Example: "abc" with len -1
// or 10 gives 3, and with len 2 gives 2. A null text gives 0.
size_t measured(const char* text, int32_t len) {
    if (!text) return 0;
    size_t n = std::strlen(text);
    return len < 0 || size_t(len) > n ? n : size_t(len);
}

}  // namespace

// All changes go to the master and reach the copies through write_through. A negative element is
// stored as -1.
uint16_t set_field_name(DATAOBJECT* o, const char* name, int16_t element) {
    DATAOBJECT* m = master_of(o);
    if (!m) return kDbMissing;
    size_t fl = name ? std::strlen(name) : 0;
    if (fl > kMaxName) return kTooLong;
    const char* file = m->file_name ? m->file_name : "";
    // The file name lives inside the same block that new_name_block releases, so it is copied out
    // first.
    std::string keep(file);
    if (uint16_t r = new_name_block(m, name, fl, keep.c_str(), keep.size())) return r;
    m->element = element < 0 ? int16_t(-1) : element;
    write_through(m);
    FORMRECORD* f = form_of(m);
    cleanup_stale_links(f);
    mark_modified(f);
    return 0;
}

uint16_t set_file_name(DATAOBJECT* o, const char* name) {
    DATAOBJECT* m = master_of(o);
    if (!m) return kDbMissing;
    size_t il = name ? std::strlen(name) : 0;
    if (il > kMaxName) return kTooLong;
    // Same reason as in set_field_name: the field name shares the block about to be released.
    std::string keep(m->field_name ? m->field_name : "");
    if (uint16_t r = new_name_block(m, keep.c_str(), keep.size(), name, il)) return r;
    write_through(m);
    FORMRECORD* f = form_of(m);
    cleanup_stale_links(f);
    mark_modified(f);
    return 0;
}

// The limit of 0xFFFF matches the 16-bit formula_len. A zero length stores a null formula. The new
// copy is made before the old one is released, so a failed allocation keeps the old formula.
uint16_t set_formula(DATAOBJECT* o, const char* text, int32_t len) {
    DATAOBJECT* m = master_of(o);
    if (!m) return kDbMissing;
    size_t n = measured(text, len);
    if (n > 0xFFFF) return kTooLong;
    char* block = nullptr;
    if (n && !(block = copy_text(form_of(m), text, n))) return kNoMemory;
    if (!(m->flags2 & FH2_SHARED)) release(m->data);
    m->data = block;
    m->formula_len = uint16_t(n);
    write_through(m);
    FORMRECORD* f = form_of(m);
    cleanup_stale_links(f);
    mark_modified(f);
    return 0;
}

// str_len is 8 bits, hence the limit of 255. Unlike the name and formula setters, this does not
// clean up stale links.
uint16_t set_string(DATAOBJECT* o, const char* text, int32_t len) {
    DATAOBJECT* m = master_of(o);
    if (!m) return kDbMissing;
    size_t n = measured(text, len);
    if (n > 255) return kTooLong;
    char* block = nullptr;
    if (n && !(block = copy_text(form_of(m), text, n))) return kNoMemory;
    if (!(m->flags2 & FH2_SHARED)) release(m->string);
    m->string = block;
    m->str_len = uint8_t(n);
    write_through(m);
    mark_modified(form_of(m));
    return 0;
}

// Closes the hole left by a removed number. Example: 1, 2, 4, 5 with number 3 become 1, 2, 3, 4.
void close_number_gap(FORMRECORD* f, uint16_t number) {
    for (DATAOBJECT* d : data_objects(f))
        if (d->data_number > number) --d->data_number;
}

// Frees the given number for a new object. Example: 1, 2, 3, 4 with number 3 become 1, 2, 4, 5.
void open_number_gap(FORMRECORD* f, uint16_t number) {
    for (DATAOBJECT* d : data_objects(f))
        if (d->data_number >= number) ++d->data_number;
}

}  // namespace qxform

using namespace qxform;

namespace {

bool type_ok(const FORMHEAD* h, uint16_t type) { return type == kAnyType || h->type == type; }

// Copies a text into a caller's buffer: at most size characters when size
// is above 0 and smaller than the text, then a terminator.
void copy_out(char* buffer, const char* text, size_t len, int32_t size) {
    // A size of 0 or below means no limit. The buffer must hold len+1 bytes. Example: size 5 and
    // len 8 copy 5 characters and put the terminator at buffer[5].
    if (size > 0 && size_t(size) < len) len = size_t(size);
    if (len) std::memcpy(buffer, text, len);
    buffer[len] = 0;
}

}  // namespace

QX_EXPORT uint16_t GETDATACOUNT(FORMRECORD* form, PAGERECORD* page, uint16_t* out) {
    // When both a page and a form are given, the page wins and only that page is counted.
    if (!out || (!form && !page)) return kBadParam;
    uint16_t n = 0;
    if (page) {
        for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o))
            if (is_data(o)) ++n;
    } else {
        n = uint16_t(data_objects(form).size());
    }
    *out = n;
    return 0;
}

// Mode 1 reads, mode 2 writes, and any other mode gives kBadType.
QX_EXPORT uint16_t DATANAME(DATAOBJECT* object, char* buffer, int16_t* element, uint16_t mode) {
    if (!object) return kBadParam;
    if (!is_data(object)) return kBadType;
    if (mode == 1) {
        if (!buffer) return kBadParam;
        DATAOBJECT* m = master_of(object);
        const char* name = m && m->field_name ? m->field_name : "";
        copy_out(buffer, name, std::strlen(name), 0);
        if (element) {
            // The element is reported as -1 for block members and for objects whose master has a
            // non-empty file name; otherwise the master's element is reported.
            bool no_element = is_member(object) || (m && m->file_name && m->file_name[0]);
            *element = no_element ? int16_t(-1) : (m ? m->element : int16_t(-1));
        }
        return 0;
    }
    // A null buffer writes an empty field name. If the file name is also empty, both are dropped.
    if (mode == 2) return set_field_name(object, buffer, element ? *element : int16_t(-1));
    return kBadType;
}

// The form argument is not used; the object's master is found from the object itself.
QX_EXPORT uint16_t DATAFILE(FORMRECORD*, DATAOBJECT* object, char* buffer, uint16_t mode) {
    if (!object) return kBadParam;
    if (!is_data(object)) return kBadType;
    if (mode == 1) {
        if (!buffer) return kBadParam;
        DATAOBJECT* m = master_of(object);
        const char* name = m && m->file_name ? m->file_name : "";
        copy_out(buffer, name, std::strlen(name), 0);
        return 0;
    }
    if (mode == 2) return set_file_name(object, buffer);
    return kBadType;
}

// In mode 1 the caller receives a fresh copy allocated in the form, or null when there is no
// formula. In mode 2, *text and length are passed to set_formula, where a negative length means
// the whole text.
QX_EXPORT uint16_t DATAFORMULA(FORMRECORD* form, DATAOBJECT* object, char** text, int16_t length, uint16_t mode) {
    if (!object || !text) return kBadParam;
    if (!is_data(object)) return kBadType;
    if (mode == 1) {
        *text = nullptr;
        DATAOBJECT* m = master_of(object);
        if (!m || !m->data || !m->formula_len) return 0;
        FORMRECORD* f = form ? form : form_of(m);
        if (!(*text = copy_text(f, static_cast<const char*>(m->data), m->formula_len))) return kNoMemory;
        return 0;
    }
    if (mode == 2) return set_formula(object, *text, length);
    return kBadType;
}

QX_EXPORT uint16_t DATAFLAGS(DATAOBJECT* object, uint16_t* word, uint16_t mode) {
    if (!object || !word) return kBadParam;
    if (!is_data(object)) return kBadType;
    // The object's own word is read, not the master's, so a copy reports its own membership bits
    // together with the low bits written through from its master.
    if (mode == 1) {
        *word = object->data_flags;
        return 0;
    }
    if (mode != 2) return kBadType;
    DATAOBJECT* m = master_of(object);
    if (!m) return kDbMissing;
    // Bits 0xE008 of the master stay as they are; only the DF_HOSTBITS part comes from the caller.
    m->data_flags = uint16_t((m->data_flags & 0xE008) | (*word & DF_HOSTBITS));
    write_through(m);
    mark_modified(form_of(m));
    return 0;
}

QX_EXPORT uint16_t EXTERNALDATAFLAGS(DATAOBJECT* object, uint32_t* dmode, uint16_t* text_attr) {
    // Only text boxes are accepted. The two outputs are the object's internal fields converted to
    // request form, and either output may be null.
    if (!object || object->type != FT_TEXTBOX) return kBadParam;
    if (dmode) *dmode = dmode_request(object->dmode);
    if (text_attr) *text_attr = textattr_request(object->attr, object->alignment);
    return 0;
}

QX_EXPORT uint16_t DATALONG(DATAOBJECT* object, uint32_t* value, uint16_t mode) {
    if (!object || !value) return kBadParam;
    if (!is_data(object)) return kBadType;
    // Both reading and writing go through the master, so a copy always shows the master's value.
    DATAOBJECT* m = master_of(object);
    if (!m) return kDbMissing;
    if (mode == 1) {
        *value = m->value;
        return 0;
    }
    if (mode != 2) return kBadType;
    m->value = *value;
    write_through(m);
    mark_modified(form_of(m));
    return 0;
}

QX_EXPORT uint16_t GETDATAINFO(FORMHEAD* object, uint16_t* type, uint16_t* data_flags, void** host_area) {
    if (!object) return kBadParam;
    if (object->type == FT_SBAR) {
        if (type) *type = FT_SBAR;
        if (data_flags) *data_flags = 0;
        // A scroll bar has no data flags; its host value is returned as the pointer itself.
        if (host_area) *host_area = reinterpret_cast<void*>(uintptr_t(static_cast<SBARRECORD*>(object)->host_data));
        return 0;
    }
    DATAOBJECT* d = as_data(object);
    if (!d) return kBadType;
    if (type) *type = d->type;
    if (data_flags) *data_flags = d->data_flags;
    // The host area lies right after the DATAOBJECT in the same allocation, as make_copy sizes it.
    if (host_area)
        *host_area = (d->flags1 & FH1_HOSTEXTRA) ? reinterpret_cast<char*>(d) + sizeof(DATAOBJECT) : nullptr;
    return 0;
}

QX_EXPORT uint16_t DATASTRING(FORMRECORD*, DATAOBJECT* object, char* buffer, int16_t length, uint16_t mode) {
    if (!object) return kBadParam;
    if (!is_data(object)) return kBadType;
    if (mode == 1) {
        if (!buffer) return kBadParam;
        DATAOBJECT* m = master_of(object);
        if (!m || !m->string)
            buffer[0] = 0;
        else
            copy_out(buffer, m->string, m->str_len, length);
        return 0;
    }
    // length goes to set_string as the text length, so a negative value takes the whole buffer.
    if (mode == 2) return set_string(object, buffer, length);
    return kBadType;
}

// For block members the callback runs once per object of a whole block, through PROCESSDBDATA,
// rather than per object found. DB_VISITED records which blocks have been handed over during this
// call.
QX_EXPORT uint16_t PROCESSDATA(FORMRECORD* form, PAGERECORD* page, DATAOBJECT* object, uint16_t type,
                               FORMDATAPROC proc, void* host) {
    if (!proc || (!form && !page && !object)) return kBadParam;
    if (object && (!is_data(object) || !type_ok(object, type))) return kBadType;
    if (!form) form = form_of(object ? static_cast<FORMHEAD*>(object) : page);
    // The marks are cleared first, so a block visited in an earlier call is processed again.
    for (DETAILBLOCK* b = first_block(form); b; b = next_block(b)) b->flags &= uint16_t(~DB_VISITED);
    auto hand = [&](DATAOBJECT* d) -> uint16_t {
        if (!is_member(d)) {
            void* extra = (d->flags1 & FH1_HOSTEXTRA) ? reinterpret_cast<char*>(d) + sizeof(DATAOBJECT) : nullptr;
            return proc(d, extra, d->type, d->data_flags, host);
        }
        DETAILBLOCK* b = block_of(d);
        if (!b) return kDbMissing;
        // Ancestors first: the top-most not yet visited one each time.
        while (!(b->flags & DB_VISITED)) {
            // Each pass climbs from b to the root and picks the highest unvisited block. Example:
            // for a chain C, B, A with A at the top and none visited, the passes process A, then
            // B, then C, and the loop stops once C is marked.
            DETAILBLOCK* top = b;
            for (DETAILBLOCK* a = b; a->parent;) {
                DETAILBLOCK* up = find_block(form, a->parent);
                if (!up) return kDbMissing;
                if (!(up->flags & DB_VISITED)) top = up;
                a = up;
            }
            top->flags |= DB_VISITED;
            if (uint16_t r = PROCESSDBDATA(top, proc, host)) return r;
        }
        return 0;
    };
    if (object) return hand(object);
    std::vector<DATAOBJECT*> all;
    if (page) {
        for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o))
            if (DATAOBJECT* d = as_data(o)) all.push_back(d);
    } else {
        all = data_objects(form);
    }
    // Objects whose block was already handed over are skipped, so no block is processed twice.
    for (DATAOBJECT* d : all) {
        if (!type_ok(d, type)) continue;
        if (is_member(d)) {
            DETAILBLOCK* b = block_of(d);
            if (b && (b->flags & DB_VISITED)) continue;
        }
        if (uint16_t r = hand(d)) return r;
    }
    return 0;
}

// Finding nothing still returns 0, with *out null.
QX_EXPORT uint16_t FIRSTDATA(PAGERECORD* page, uint16_t type, DATAOBJECT** out) {
    if (!page || !out) return kBadParam;
    *out = nullptr;
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o))
        if (is_data(o) && type_ok(o, type)) {
            *out = static_cast<DATAOBJECT*>(o);
            break;
        }
    return 0;
}

QX_EXPORT uint16_t NEXTDATA(DATAOBJECT* object, uint16_t type, DATAOBJECT** out) {
    // A null argument gives kNone here rather than kBadParam. The search starts after the given
    // object.
    if (!object || !out) return kNone;
    *out = nullptr;
    for (FORMOBJECT* o = next_obj(object); o; o = next_obj(o))
        if (is_data(o) && type_ok(o, type)) {
            *out = static_cast<DATAOBJECT*>(o);
            break;
        }
    return 0;
}

QX_EXPORT uint16_t PREVDATA(DATAOBJECT* object, uint16_t type, DATAOBJECT** out) {
    if (!object || !out) return kNone;
    *out = nullptr;
    for (FORMOBJECT* o = prev_obj(object); o; o = prev_obj(o))
        if (is_data(o) && type_ok(o, type)) {
            *out = static_cast<DATAOBJECT*>(o);
            break;
        }
    return 0;
}

// The first match in page order is returned; with no match the result is kNone and both outputs
// are null.
QX_EXPORT uint16_t FINDDATANUMBER(FORMRECORD* form, uint16_t number, PAGERECORD** page, DATAOBJECT** out) {
    if (!form) return kBadParam;
    if (page) *page = nullptr;
    if (out) *out = nullptr;
    for (DATAOBJECT* d : data_objects(form))
        if (d->data_number == number) {
            if (page) *page = d->page;
            if (out) *out = d;
            return 0;
        }
    return kNone;
}

QX_EXPORT uint16_t DATANUMBER(DATAOBJECT* object, uint16_t* out) {
    if (!object || !out) return kBadParam;
    if (!is_data(object)) return kBadType;
    *out = object->data_number;
    return 0;
}

QX_EXPORT uint16_t ISDATAOBJECT(const FORMHEAD* object) {
    if (!object) return kBadParam;
    return is_data(object) ? 0 : kBadType;
}

QX_EXPORT uint16_t DATADETAIL(DATAOBJECT* object, DETAILBLOCK** out) {
    if (!object || !out) return kBadParam;
    *out = nullptr;
    if (!is_data(object)) return kBadType;
    // A data object outside any block gives kNone with *out null.
    if (!is_member(object)) return kNone;
    *out = block_of(object);
    return *out ? 0 : kNone;
}
