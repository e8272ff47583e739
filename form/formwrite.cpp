// The form file format and its writer.
//
// A stream is a 4-byte magic ("FDFO" a form, "FDPA" one page, "CLIP" the
// clipboard), the 52-byte header record, for "CLIP" the 10-byte clip
// rectangle, the file records (16) and font records (15) of the form, then
// the form record (1) with its name, host data and links (14) and every page
// (2) with its objects (3-11, 18, 19), or the one page, or the selected
// objects; then the end marker -2 and, in files, optionally -3 and the
// host's own trailing data.
//
// Every record starts with its 16-bit type word; all words and longs are
// little-endian. The header holds the format version (107) and a table of
// record sizes by type (type word included); readers take every record's
// size from the table of the stream they read, never from constants. Each
// record is written field by field from the model; fields the format calls
// reserved or not meaningful are written as zeros. After a record of a form,
// page, object or detail block, the marker -4 introduces the host's data
// when the host writes any (slot 4 of the context).
//
// Object records begin with a 14-byte head (type, name length, left, top,
// right, bottom, display bits); data objects with a 45-byte head. A record
// is followed by its name (no terminator) and its type's data: a label's
// text and NUL; a data object's field name and file name (each with its
// NUL, when either is present), formula and data string; a list's 98-byte
// extension (before the name), its column words and three string lists
// (word n, then n bytes of text and NUL; a word 0 closes each list). A data
// object whose block is written for the first time is preceded by the
// block's record (17), name, host data and links.
#include <cstring>

#include "qx/export.h"
#include "stream.h"

namespace qxform {
namespace {

// FWRITE as the host-data procedure receives it.
uint16_t write_proc(void* stream, void* buffer, uint16_t count) { return FWRITE(stream, buffer, count); }

uint16_t host_data(FormStream* s, FORMHEAD* record) {
    if (!s->ctx || !s->ctx->host_data) return 0;
    s->marker_pending = true;
    int16_t r = s->ctx->host_data(&write_proc, s, record, 1, s->user);
    bool nothing_written = s->marker_pending;
    s->marker_pending = false;
    if (r == -1) return 0;
    if (r) return uint16_t(r);
    // The host said it wrote but gave no bytes: the marker still stands.
    return nothing_written ? put_word(s, uint16_t(kMarkHost)) : 0;
}

uint16_t write_record(FormStream* s, const Record& r) { return put(s, r.b.data(), r.b.size()); }

uint16_t write_name(FormStream* s, const FORMHEAD* h) {
    return h->name && h->name_len ? put(s, h->name, std::strlen(h->name)) : 0;
}

size_t name_len(const FORMHEAD* h) { return h->name ? std::strlen(h->name) : 0; }

uint16_t write_link(FormStream* s, const FILELINK* l) {
    Record r(s->sizes[FT_LINK]);
    r.w16(0, FT_LINK);
    r.text(2, l->field1, 32);
    r.text(34, l->file1, 32);
    r.w16(66, l->block1);
    r.text(68, l->field2, 32);
    r.text(100, l->file2, 32);
    r.w16(132, l->block2);
    r.w16(134, l->flags & 0x3FFF);
    return write_record(s, r);
}

uint16_t write_links(FormStream* s, const LISTHEAD* list) {
    for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next)
        if (uint16_t r = write_link(s, node_as<FILELINK>(n))) return r;
    return 0;
}

uint16_t write_block(FormStream* s, uint16_t number) {
    DETAILBLOCK* b = find_block(s->form, number);
    if (!b) return kBadParam;
    if (b->flags & DB_VISITED) return 0;
    Record r(s->sizes[FT_DETAIL]);
    r.w16(0, FT_DETAIL);
    r.w16(2, uint16_t(name_len(b)));
    r.w16(4, b->number);
    r.w16(6, b->parent);
    r.w16(8, b->per_copy);
    r.w16(10, b->rows);
    r.w16(12, b->columns);
    r.w16(14, b->row_offset);
    r.w16(16, b->col_offset);
    r.w16(18, b->flags & 0x7FFF);
    r.w16(20, b->sbar_offset);
    r.text(26, b->sort, 62);
    if (uint16_t e = write_record(s, r)) return e;
    b->flags |= DB_VISITED;
    if (uint16_t e = write_name(s, b)) return e;
    if (uint16_t e = host_data(s, b)) return e;
    return write_links(s, b->links);
}

uint16_t write_string_list(FormStream* s, const LISTHEAD* l, bool wanted) {
    if (wanted && l)
        for (LISTNODE* n = l->first; n; n = n->next) {
            const char* t = list_node_key(n);
            size_t len = strnlen(t, 255);
            if (uint16_t r = put_word(s, uint16_t(len + 1))) return r;
            if (uint16_t r = put(s, t, len)) return r;
            if (uint16_t r = put(s, "", 1)) return r;
        }
    return put_word(s, 0);
}

void fill_head(Record& r, const FORMOBJECT* o) {
    r.w16(0, o->type);
    r.w16(2, uint16_t(name_len(o)));
    r.w16(4, o->rect.left);
    r.w16(6, o->rect.top);
    r.w16(8, o->rect.right);
    r.w16(10, o->rect.bottom);
    r.w16(12, o->dmode);
}

Record extension_record(const LISTEXT* e) {
    Record x(kExtensionSize);
    x.w16(0, e->flags);
    x.w16(2, e->columns);
    x.w16(4, e->value_column);
    x.text(18, e->src_file, 31);
    x.text(50, e->src_order, 31);
    x.w16(86, e->visible_rows);
    x.w16(88, e->row_height);
    return x;
}

uint16_t write_data(FormStream* s, DATAOBJECT* d) {
    FORMRECORD* f = s->form;
    if (f->flags & FF_REPORT) d->element = -1;
    if (d->data_flags & DF_MASTER)
        if (uint16_t r = write_block(s, d->block_number)) return r;
    bool list = d->type == FT_LIST || d->type == FT_COMBO;
    const char* field = d->field_name ? d->field_name : "";
    const char* file = d->file_name ? d->file_name : "";
    size_t fl = strnlen(field, kMaxName), il = strnlen(file, kMaxName);
    Record r(s->sizes[d->type]);
    fill_head(r, d);
    r.w8(14, d->pen);
    r.w8(15, d->paper);
    r.w8(16, d->outline);
    r.w8(17, d->alignment);
    r.w16(18, d->data_number);
    r.w16(20, d->block_number);
    r.w16(22, d->data_flags);
    r.w8(24, d->font);
    r.w8(25, d->attr);
    r.w16(26, d->point_size);
    r.w16(28, d->formula_len);
    r.w32(30, uint32_t(fl));
    r.w32(34, uint32_t(il));
    r.w16(38, uint16_t(d->element));
    r.w8(40, d->str_len);
    r.w32(41, d->value);
    if (list) {
        r.w32(53, d->listext ? kExtensionSize : 0);
        if (d->type == FT_COMBO) r.w16(61, d->combo_style);
    }
    if (uint16_t e = write_record(s, r)) return e;
    if (list && d->listext)
        if (uint16_t e = write_record(s, extension_record(d->listext))) return e;
    if (uint16_t e = write_name(s, d)) return e;
    if (fl || il) {
        if (uint16_t e = put(s, field, fl)) return e;
        if (uint16_t e = put(s, "", 1)) return e;
        if (uint16_t e = put(s, file, il)) return e;
        if (uint16_t e = put(s, "", 1)) return e;
    }
    if (d->formula_len && d->data)
        if (uint16_t e = put(s, d->data, d->formula_len)) return e;
    if (d->str_len && d->string)
        if (uint16_t e = put(s, d->string, d->str_len)) return e;
    if (list && d->listext) {
        const LISTEXT* x = d->listext;
        if (x->columns && x->col_words) {
            for (uint16_t i = 0; i < x->columns; ++i)
                if (uint16_t e = put_word(s, x->col_words[i])) return e;
        }
        if (uint16_t e = write_string_list(s, x->headings, x->flags & 0x0004)) return e;
        if (uint16_t e = write_string_list(s, x->src_fields, x->flags & 0xC000)) return e;
        if (uint16_t e = write_string_list(s, x->items, x->flags & 0x2000)) return e;
    }
    return host_data(s, d);
}

}  // namespace

void blocks_ready(FORMRECORD* f) {
    for (DETAILBLOCK* b = first_block(f); b; b = next_block(b)) {
        b->type = FT_DETAIL;
        b->flags &= uint16_t(~DB_VISITED);
        if (b->flags & 0x0020) b->flags &= uint16_t(~0x0040);
    }
}

uint16_t write_header(FormStream* s, uint16_t kind) {
    const char* magic;
    switch (kind) {
        case FT_FORM: magic = "FDFO"; break;
        case FT_PAGE: magic = "FDPA"; break;
        case 13:
            if (!s->page) return kBadParam;
            magic = "CLIP";
            break;
        default: return kBadType;
    }
    if (uint16_t r = put(s, magic, 4)) return r;
    Record h(kHeaderSize);
    h.w16(2, kHeaderSize);
    h.w16(4, kFormatVersion);
    h.w16(6, kSizeCount);
    h.w16(8, kObjectHead);
    h.w16(10, kDataHead);
    for (uint16_t i = 0; i < kSizeCount; ++i) h.w16(12 + 2 * i, s->sizes[i]);
    if (uint16_t r = write_record(s, h)) return r;
    if (kind == 13) {
        Record c(s->sizes[13]);
        const FORMRECT& sel = s->page->selection;
        c.w16(0, 13);
        c.w16(2, sel.left);
        c.w16(4, sel.top);
        c.w16(6, sel.right);
        c.w16(8, sel.bottom);
        if (uint16_t r = write_record(s, c)) return r;
    }
    for (LISTNODE* n = s->form->files.first; n; n = n->next) {
        auto* fe = node_as<FORMFILEENTRY>(n);
        Record r(s->sizes[FT_FILE]);
        r.w16(0, FT_FILE);
        r.text(2, fe->directory, 68);
        r.text(70, fe->name, 32);
        r.w16(102, fe->file_flags);
        if (uint16_t e = write_record(s, r)) return e;
    }
    for (LISTNODE* n = s->form->fonts.first; n; n = n->next) {
        auto* ft = node_as<FORMFONT>(n);
        Record r(s->sizes[FT_FONT]);
        r.w16(0, FT_FONT);
        r.text(2, ft->face, 32);
        r.w8(36, ft->pitch_family);
        r.w8(37, ft->charset);
        r.w8(38, ft->outline);
        if (uint16_t e = write_record(s, r)) return e;
    }
    return 0;
}

uint16_t write_object(FormStream* s, FORMOBJECT* o) {
    if (DATAOBJECT* d = as_data(o)) return write_data(s, d);
    Record r(s->sizes[o->type]);
    fill_head(r, o);
    switch (o->type) {
        case FT_RECTANGLE:
        case FT_ELLIPSE: {
            auto* x = static_cast<SHAPEOBJECT*>(o);
            r.w8(14, x->pen);
            r.w8(15, x->paper);
            r.w8(16, x->outline);
            r.w8(17, x->line_style);
            r.w8(18, x->pattern);
            r.w8(19, x->step);
            if (o->type == FT_RECTANGLE) {
                r.w16(20, x->section1);
                r.w16(22, x->section2);
            }
            break;
        }
        case FT_LINE: {
            auto* x = static_cast<LINEOBJECT*>(o);
            r.w8(14, x->pen);
            r.w8(15, x->paper);
            r.w8(16, x->width);
            break;
        }
        case FT_IMAGE: {
            auto* x = static_cast<IMAGEOBJECT*>(o);
            bool pasted = std::strcmp(x->file, "PASTED") == 0;
            r.w16(14, x->image ? 1 : 0);
            r.w16(16, x->pic_width);
            r.w16(18, x->pic_height);
            r.text(20, x->file, 13);
            r.w8(33, pasted ? x->is_bitmap : x->bits);
            r.w8(34, pasted ? x->bits : x->is_bitmap);
            r.w16(36, x->image_options);
            r.text(38, x->directory, 67);
            break;
        }
        case FT_LABEL: {
            auto* x = static_cast<LABELOBJECT*>(o);
            r.w8(14, x->pen);
            r.w8(15, x->paper);
            r.w8(16, x->font);
            r.w8(17, x->ref_offset);
            r.w16(18, x->point_size);
            r.w16(20, x->text_len);
            r.w8(22, x->attr);
            r.w8(23, x->alignment);
            break;
        }
        default: return kBadType;
    }
    if (uint16_t e = write_record(s, r)) return e;
    if (uint16_t e = write_name(s, o)) return e;
    if (o->type == FT_IMAGE) {
        auto* x = static_cast<IMAGEOBJECT*>(o);
        if (x->image)
            if (uint16_t e = image_write(s, x)) return e;
    }
    if (o->type == FT_LABEL) {
        auto* x = static_cast<LABELOBJECT*>(o);
        const char* text = x->data ? static_cast<const char*>(x->data) : "";
        if (uint16_t e = put(s, text, x->text_len)) return e;
        if (uint16_t e = put(s, "", 1)) return e;
    }
    return host_data(s, o);
}

}  // namespace qxform

using namespace qxform;

namespace {

uint16_t write_page(FormStream* s, PAGERECORD* p) {
    Record r(s->sizes[FT_PAGE]);
    r.w16(0, FT_PAGE);
    r.w16(2, uint16_t(name_len(p)));
    for (int i = 0; i < 256; ++i) {
        r.w8(4 + 4 * i, p->palette[i].peRed);
        r.w8(5 + 4 * i, p->palette[i].peGreen);
        r.w8(6 + 4 * i, p->palette[i].peBlue);
        r.w8(7 + 4 * i, p->palette[i].peFlags);
    }
    r.w16(1028, p->width);
    r.w16(1030, p->height);
    r.text(1032, p->page_name, 16);
    r.w16(1048, (p->background & 0x01) ? 1 : 0);
    r.w8(1050, p->bg_colour);
    r.w8(1051, p->refresh);
    if (uint16_t e = write_record(s, r)) return e;
    if (uint16_t e = put(s, p->name, p->name ? std::strlen(p->name) : 0)) return e;
    if (uint16_t e = host_data(s, p)) return e;
    for (FORMOBJECT* o = first_obj(p); o; o = next_obj(o))
        if (uint16_t e = write_object(s, o)) return e;
    return 0;
}

uint16_t trailer(FormStream* s, FORMFILEHOSTPROC proc) {
    if (uint16_t e = put_word(s, uint16_t(kMarkEnd))) return e;
    if (!proc) return 0;
    if (uint16_t e = put_word(s, uint16_t(kMarkTrailer))) return e;
    return proc(s->file, s->user);
}

}  // namespace

QX_EXPORT uint16_t SAVEFORM(FORMCONTEXT* ctx, FORMRECORD* form, const char* file, FORMFILEHOSTPROC proc,
                            uint32_t user_data) {
    if (!ctx || !form || !file) return kBadParam;
    if (form->type != FT_FORM) return kBadType;
    if (!first_page(form)) return kBadParam;
    reduce_files(form);
    blocks_ready(form);
    FormStream s;
    stream_setup(&s, ctx, form, nullptr, user_data);
    if (uint16_t r = open_write(&s, file)) return r;
    uint16_t r = write_header(&s, FT_FORM);
    if (!r) {
        Record fr(s.sizes[FT_FORM]);
        fr.w16(0, FT_FORM);
        fr.w16(2, uint16_t(form->name ? std::strlen(form->name) : 0));
        fr.w16(4, form->flags & uint16_t(~FF_MODIFIED));  // the file holds the saved state
        r = write_record(&s, fr);
    }
    if (!r && form->name) r = put(&s, form->name, std::strlen(form->name));
    if (!r) r = host_data(&s, form);
    if (!r) r = write_links(&s, &form->links);
    for (PAGERECORD* p = first_page(form); p && !r; p = next_page(p)) r = write_page(&s, p);
    if (!r) r = trailer(&s, proc);
    r = close_write(&s, r);
    if (!r) form->flags &= uint16_t(~FF_MODIFIED);
    return r;
}

QX_EXPORT uint16_t SAVEPAGE(FORMCONTEXT* ctx, PAGERECORD* page, const char* file, FORMFILEHOSTPROC proc,
                            uint32_t user_data) {
    if (!ctx || !page || !file) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    FORMRECORD* form = page->form;
    FormStream s;
    stream_setup(&s, ctx, form, page, user_data);
    reduce_files(form);
    blocks_ready(form);
    if (uint16_t r = open_write(&s, file)) return r;
    uint16_t r = write_header(&s, FT_PAGE);
    if (!r) r = write_page(&s, page);
    if (!r) r = trailer(&s, proc);
    return close_write(&s, r);
}
