// Forms and pages: creation, clearing, dropping, names, sizes, palettes,
// class ranking and the numbered questions of GETFORMINFO.
//
// A form and everything in it live in one sub-heap of the form's own; the
// form record is its first block. Page sizes are kept as last coordinates
// (the page spans 0 to width and 0 to height).
#include <cstring>

#include "form_internal.h"
#include "qx/export.h"
#include "qx/util_string.h"

using namespace qxform;

namespace {

// Last coordinates given to a page created at the front when no width or height is passed; pages
// created after another page take that page's size instead.
constexpr uint16_t kDefaultWidth = 7980;
constexpr uint16_t kDefaultHeight = 10000;
// Passed to SUBHEAPCREATE as its size argument when each form's sub-heap is made.
constexpr uint16_t kChunk = 4096;

// Checks a page size in the caller's unit; gives the last coordinate.
uint16_t check_size(const FORMCONTEXT* ctx, uint16_t size, bool across, uint16_t* last) {
    *last = 0;
    // A size of zero is accepted and leaves the last coordinate at zero; callers read a zero last
    // coordinate as "keep the existing or inherited size".
    if (!size) return 0;
    // There are two separate checks, and either can give kOffPage: first the raw size against
    // kEmptyEdge converted to the caller's unit, then the converted last coordinate against
    // kMaxCoord.
    uint16_t limit = across ? out_x(ctx, kEmptyEdge) : out_y(ctx, kEmptyEdge);
    if (size > limit) return kOffPage;
    // The last coordinate is the size minus one, converted to internal units; a width of 100 is
    // converted as coordinate 99. Size is known to be nonzero here, so the subtraction cannot
    // wrap.
    uint16_t l = across ? end_x(ctx, uint16_t(size - 1)) : end_y(ctx, uint16_t(size - 1));
    if (l > kMaxCoord) return kOffPage;
    *last = l;
    return 0;
}

// All three page lists are set up on the form's own sub-heap, the same heap that DROPFORM
// destroys.
void init_lists(PAGERECORD* p, SUBHEAP heap) {
    LISTINIT(&p->objects, 0, 0, heap);
    LISTINIT(&p->sbars, 0, 0, heap);
    LISTINIT(&p->coverage, 0, 0, heap);
}

// Makes a page after `after` (null: at the front); notifies it unless told not to.
uint16_t make_page(const FORMCONTEXT* ctx, FORMRECORD* f, PAGERECORD* after, uint16_t w, uint16_t h,
                   const char* name, bool tell, PAGERECORD** out) {
    // Cleared first so that every failing return leaves the caller's pointer null.
    if (out) *out = nullptr;
    uint16_t lw, lh;
    // Both sizes and the name length are checked before anything is allocated, so these failures
    // leave the form unchanged.
    if (uint16_t r = check_size(ctx, w, true, &lw)) return r;
    if (uint16_t r = check_size(ctx, h, false, &lh)) return r;
    size_t name_len = name ? std::strlen(name) : 0;
    if (name_len > kMaxName) return kTooLong;
    auto* p = static_cast<PAGERECORD*>(alloc(f, sizeof(PAGERECORD)));
    if (!p) return kNoMemory;
    p->type = FT_PAGE;
    p->page = p;
    p->form = f;
    p->serial = new_serial(f);
    init_lists(p, f->heap);
    // The page is linked in before its name is set and it is notified, so every failure from here
    // on must unlink it again, which the block further down does.
    LISTINSERTAFTER(&f->pages, node(p), after ? node(after) : nullptr);
    // A new page copies the palette of the page it follows; a page at the front gets the default
    // palette.
    if (after)
        std::memcpy(p->palette, after->palette, sizeof p->palette);
    else
        default_palette(p->palette);
    // A zero last coordinate means no size was given. For example, a width of 0 after a page of
    // width 5000 gives 5000, and a width of 0 at the front gives kDefaultWidth.
    p->width = lw ? lw : after ? after->width : kDefaultWidth;
    p->height = lh ? lh : after ? after->height : kDefaultHeight;
    p->refresh = 1;
    p->redraw = empty_rect();
    p->selection = empty_rect();
    uint16_t r = set_name(p, name, name_len);
    if (!r && tell) {
        r = notify(ctx, p, kOpCreated);
        // When the creation notice fails, the page is flagged FH1_NONOTIFY before it is unlinked
        // and released.
        if (r) p->flags1 |= FH1_NONOTIFY;
    }
    if (r) {
        // Undoes the insertion in reverse order: unlink from the page list, then release the name,
        // then the record.
        LISTUNLINK(&f->pages, node(p));
        release(p->name);
        release(p);
        return r;
    }
    // Recomputed after every insertion, because a page inserted at the front becomes the new first
    // page.
    f->page = first_page(f);
    mark_modified(f);
    if (out) *out = p;
    return 0;
}

// A null pointer tests false, so one call covers both the null case and the wrong-type case.
bool is_page(const FORMHEAD* h) { return h && h->type == FT_PAGE; }
bool is_form(const FORMHEAD* h) { return h && h->type == FT_FORM; }

// Mode 1 copies the field out and mode 2 writes it; any other mode gives kBadType. In mode 2 a
// null word clears the field only when null_writes_zero is set, and is kBadParam otherwise.
uint16_t word_access(uint16_t* field, uint16_t* word, uint16_t mode, bool null_writes_zero) {
    if (mode == 1) {
        if (!word) return kBadParam;
        *word = *field;
        return 0;
    }
    if (mode == 2) {
        if (!word && !null_writes_zero) return kBadParam;
        *field = word ? *word : 0;
        return 0;
    }
    return kBadType;
}

// Narrows the list count to 16 bits.
uint16_t page_count(FORMRECORD* f) { return uint16_t(f->pages.count); }

}  // namespace

QX_EXPORT uint16_t GETFORMDLLVERSION(void) { return 101; }

QX_EXPORT uint16_t CREATEFORM(FORMCONTEXT* ctx, uint16_t width, uint16_t height, FORMGETINFOPROC get_info,
                              uintptr_t create_data, FORMRECORD** out, const char* name) {
    // out is checked before it is cleared, so a null out returns kBadParam without any write.
    if (!ctx || !get_info || !out) return kBadParam;
    *out = nullptr;
    size_t name_len = name ? std::strlen(name) : 0;
    if (name_len > kMaxName) return kTooLong;
    SUBHEAP heap = 0;
    // The heap is requested with SUBHEAP_ZEROFILL. Record fields that are not assigned below, such
    // as flags, env and extra_data, are not set anywhere else in this function.
    if (SUBHEAPCREATE(&heap, kChunk, SUBHEAP_ZEROFILL) != SUBHEAP_OK) return kNoMemory;
    void* block = nullptr;
    // The form record is the first block taken from the new heap. If that allocation fails, the
    // heap is destroyed before returning.
    if (SUBHEAPALLOC(heap, sizeof(FORMRECORD), &block) != SUBHEAP_OK || !block) {
        SUBHEAPDESTROY(heap);
        return kNoMemory;
    }
    auto* f = static_cast<FORMRECORD*>(block);
    f->type = FT_FORM;
    f->heap = heap;
    f->get_info = get_info;
    f->create_data = create_data;
    f->serial = new_serial(f);
    LISTINIT(&f->pages, 0, 0, heap);
    LISTINIT(&f->files, sizeof(FORMFILEENTRY), LIST_ZEROFILL, heap);
    LISTINIT(&f->links, sizeof(FILELINK), LIST_ZEROFILL, heap);
    LISTINIT(&f->fonts, sizeof(FORMFONT), LIST_ZEROFILL, heap);
    LISTINIT(&f->blocks, 0, 0, heap);
    LISTINIT(&f->undo, 0, 0, heap);
    // set_name stores the name given at creation; form_name, written by SETFORMNAME, is a separate
    // field.
    uint16_t r = set_name(f, name, name_len);
    // The first page is made without a notice, so the form's creation notice goes out before its
    // first page's notice.
    if (!r) r = make_page(ctx, f, nullptr, width, height, nullptr, false, nullptr);
    if (!r) {
        r = notify(ctx, f, kOpCreated);
        if (!r) r = notify(ctx, first_page(f), kOpCreated);
    }
    // Destroying the heap frees the form, its lists and its first page in one step, so no partial
    // form is ever returned.
    if (r) {
        SUBHEAPDESTROY(heap);
        return r;
    }
    // make_page marked the form modified; a newly created form starts out unmodified.
    f->flags &= uint16_t(~FF_MODIFIED);
    *out = f;
    return 0;
}

QX_EXPORT FORMGETINFOPROC SETGETINFOPROC(FORMRECORD* form, FORMGETINFOPROC proc) {
    // Returns null on failure with the procedure left unchanged.
    if (!is_form(form) || !proc) return nullptr;
    FORMGETINFOPROC old = form->get_info;
    form->get_info = proc;
    return old;
}

QX_EXPORT uint16_t DROPFORM(FORMCONTEXT* ctx, FORMRECORD* form) {
    if (!form) return kBadParam;
    if (!is_form(form)) return kBadType;
    // The form's undo data is dropped before any object is freed.
    undo_drop_form(form);
    for (PAGERECORD* p = first_page(form); p; p = next_page(p)) {
        for (FORMOBJECT* o = first_obj(p); o; o = next_obj(o)) {
            // Objects flagged FH2_SHARED keep their image and data extensions; only unshared
            // objects have them freed.
            if (!(o->flags2 & FH2_SHARED)) {
                if (o->type == FT_IMAGE) image_release(static_cast<IMAGEOBJECT*>(o));
                if (DATAOBJECT* d = as_data(o)) {
                    list_free(d->listext);
                    d->listext = nullptr;
                    combo_edit_free(d->combo_edit);
                    d->combo_edit = nullptr;
                    release(d->sel_array);
                    d->sel_array = nullptr;
                }
            }
            // The drop order is each page's objects, then that page, then every detail block, then
            // the form. A failed notice returns at once, before SUBHEAPDESTROY, so the heap stays
            // allocated.
            if (uint16_t r = notify_drop(ctx, o)) return r;
        }
        if (uint16_t r = notify_drop(ctx, p)) return r;
    }
    for (DETAILBLOCK* b = first_block(form); b; b = next_block(b))
        if (uint16_t r = notify_drop(ctx, b)) return r;
    if (uint16_t r = notify_drop(ctx, form)) return r;
    // One destroy frees every block of the form, including the form record itself.
    SUBHEAPDESTROY(form->heap);
    return 0;
}

QX_EXPORT uint16_t CLEARFORM(FORMCONTEXT* ctx, FORMRECORD* form) {
    if (!form) return kBadParam;
    if (!is_form(form)) return kBadType;
    uint16_t r = 0;
    PAGERECORD* first = first_page(form);
    while (!r && first && next_page(first)) r = DROPPAGE(ctx, next_page(first));
    // The first page is cleared rather than dropped, so the form always keeps one page.
    if (!r && first) r = CLEARPAGE(ctx, first);
    // The refresh flag and the default palette are applied even if an earlier drop or clear
    // failed.
    if (first) {
        first->refresh = 1;
        default_palette(first->palette);
    }
    // The file, link and font lists are emptied only when every page was dropped or cleared
    // successfully.
    if (!r) {
        LISTDELETE(&form->files, nullptr);
        LISTDELETE(&form->links, nullptr);
        LISTDELETE(&form->fonts, nullptr);
    }
    // The undo data is dropped and the form is marked modified whatever the result.
    undo_drop_form(form);
    mark_modified(form);
    return r;
}

QX_EXPORT uint16_t FORMFLAGS(FORMRECORD* form, uint16_t* word, uint16_t mode) {
    if (!form) return kBadParam;
    if (!is_form(form)) return kBadType;
    if (mode == 2 && !word) return kBadParam;
    // For flags, a null word is always refused, so a write cannot silently clear them.
    return word_access(&form->flags, word, mode, false);
}

QX_EXPORT uint16_t FORMENV(FORMRECORD* form, uint16_t* word, uint16_t mode) {
    if (!form) return kBadParam;
    if (!is_form(form)) return kBadType;
    // For env, a null word in mode 2 sets the field to zero.
    return word_access(&form->env, word, mode, true);
}

QX_EXPORT uint16_t FORMEXTRADATA(FORMRECORD* form, uintptr_t* value, uint16_t mode) {
    if (!form) return kBadParam;
    if (!is_form(form)) return kBadType;
    if (mode == 1) {
        if (!value) return kBadParam;
        *value = form->extra_data;
        return 0;
    }
    if (mode == 2) {
        // As with FORMENV, a null value in write mode clears extra_data.
        form->extra_data = value ? *value : 0;
        return 0;
    }
    return kBadType;
}

QX_EXPORT uint16_t SETFORMNAME(FORMRECORD* form, const char* name) {
    if (!form) return kBadParam;
    if (!is_form(form)) return kBadType;
    copy_field(form->form_name, name);
    return 0;
}

QX_EXPORT uint16_t GETFORMNAME(FORMRECORD* form, char* buffer, uint16_t size) {
    if (!form || !buffer) return kBadParam;
    if (!is_form(form)) return kBadType;
    // An empty name gives kNone and leaves the buffer untouched.
    if (!form->form_name[0]) return kNone;
    size_t n = std::strlen(form->form_name);
    // At most size bytes are copied, and the terminator is written only when there is room. For
    // example, "Orders" with size 6 fills all six bytes with no terminator; with size 10 a zero
    // goes at index 6.
    if (n > size) n = size;
    std::memcpy(buffer, form->form_name, n);
    if (n < size) buffer[n] = 0;
    return 0;
}

QX_EXPORT uint16_t GETFORMCREATEDATA(FORMRECORD* form, uintptr_t* out) {
    if (!form || !out) return kBadParam;
    if (!is_form(form)) return kBadType;
    *out = form->create_data;
    return 0;
}

QX_EXPORT uint16_t SETEVENTMSG(FORMRECORD* form, uint16_t message) {
    if (!form) return kBadParam;
    if (!is_form(form)) return kBadType;
    form->event_msg = message;
    return 0;
}

QX_EXPORT uint16_t CREATEPAGE(FORMCONTEXT* ctx, FORMRECORD* form, PAGERECORD* after, uint16_t width, uint16_t height,
                              PAGERECORD** out, const char* name) {
    if (out) *out = nullptr;
    if (!ctx || !form) return kBadParam;
    // after must be a page of this same form; a null after places the new page at the front.
    // Unlike the first page of CREATEFORM, this page gets its own creation notice.
    if (!is_form(form) || (after && (!is_page(after) || after->form != form))) return kBadType;
    return make_page(ctx, form, after, width, height, name, true, out);
}

QX_EXPORT uint16_t CLEARPAGE(FORMCONTEXT* ctx, PAGERECORD* page) {
    if (!page) return kBadParam;
    if (!is_page(page)) return kBadType;
    FORMRECORD* f = page->form;
    // Taken before anything is cleared, so the form is marked modified only if something existed.
    // This counts every detail block in the form, not just those on this page.
    bool had = f->blocks.count || page->objects.count || page->sbars.count;
    for (DETAILBLOCK* b = first_block(f); b;) {
        DETAILBLOCK* next = next_block(b);
        if (b->page == page) {
            // A failed block drop still drops the page's undo data before returning.
            if (uint16_t r = DROPDB(ctx, b)) {
                undo_drop_page(page);
                return r;
            }
            next = first_block(f);  // the drop may have taken others with it
        }
        b = next;
    }
    uint16_t result = 0;
    DeleteNotes notes;
    // Always deletes the current first object until the page is empty or a deletion fails; notes
    // is shared across all the deletions.
    while (FORMOBJECT* o = first_obj(page)) {
        if ((result = delete_object(ctx, o, &notes))) break;
    }
    // Scroll bars and coverage are cleared only when every object was deleted.
    if (!result) {
        LISTDELETE(&page->sbars, nullptr);
        coverage_clear(page);
    }
    // The selection is recomputed and the undo data dropped even on failure, because some objects
    // may already be gone.
    recompute_selection(page);
    undo_drop_page(page);
    if (had) mark_modified(f);
    return result;
}

QX_EXPORT uint16_t DROPPAGE(FORMCONTEXT* ctx, PAGERECORD* page) {
    if (!page) return kBadParam;
    if (!is_page(page)) return kBadType;
    FORMRECORD* f = page->form;
    // The page is cleared first; if that fails, the page stays in place.
    if (uint16_t r = CLEARPAGE(ctx, page)) return r;
    // The last remaining page is cleared but never removed, so DROPPAGE on a one-page form returns
    // 0 with that page emptied.
    if (f->pages.count > 1) {
        if (uint16_t r = notify(ctx, page, kOpDropped)) return r;
        release(page->name);
        LISTUNLINK(&f->pages, node(page));
        release(page);
        mark_modified(f);
    }
    f->page = first_page(f);
    return 0;
}

QX_EXPORT uint16_t GETPAGESIZE(const FORMCONTEXT* ctx, PAGERECORD* page, uint16_t* width, uint16_t* height) {
    if (!ctx || !page) return kBadParam;
    if (!is_page(page)) return kBadType;
    // Sizes are stored as last coordinates, so the size is the converted last coordinate plus one.
    if (width) *width = uint16_t(out_x(ctx, page->width) + 1);
    if (height) *height = uint16_t(out_y(ctx, page->height) + 1);
    return 0;
}

QX_EXPORT uint16_t SETPAGESIZE(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t width, uint16_t height) {
    if (!ctx || !page) return kBadParam;
    if (!is_page(page)) return kBadType;
    uint16_t lw, lh;
    if (uint16_t r = check_size(ctx, width, true, &lw)) return r;
    if (uint16_t r = check_size(ctx, height, false, &lh)) return r;
    // A zero width or height keeps the page's current value for that dimension.
    if (!lw) lw = page->width;
    if (!lh) lh = page->height;
    // The form is marked modified before the fit test, so it is marked even when the resize is
    // refused.
    mark_modified(page->form);
    FORMRECT all = empty_rect();
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) rect_union(all, span(o));
    // When objects do not fit, the old selection area is redrawn and cleared. Every object
    // reaching the new edge is then selected and marked dirty, and the size stays unchanged. The
    // caller gets kPageTooSmall with those objects left as the selection.
    if (!is_empty(all) && (all.right > lw || all.bottom > lh)) {
        if (!is_empty(page->selection)) {
            FORMRECT s = page->selection;
            grow_selection_area(s);
            add_dirty(page, s);
            for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) o->flags1 &= uint8_t(~FH1_SELECTED);
        }
        for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) {
            FORMRECT s = span(o);
            if (s.right >= lw || s.bottom >= lh) {
                o->flags1 |= FH1_SELECTED;
                mark_dirty(o);
            }
        }
        recompute_selection(page);
        return kPageTooSmall;
    }
    // The size changes only on success, and the coverage is cleared to match.
    page->width = lw;
    page->height = lh;
    coverage_clear(page);
    return 0;
}

QX_EXPORT uint16_t GETPAGENAME(PAGERECORD* page, char* buffer) {
    if (!page || !buffer) return kBadParam;
    if (!is_page(page)) return kBadType;
    // Copies the whole fixed field, sizeof page_name bytes, so the buffer must hold that many.
    std::memcpy(buffer, page->page_name, sizeof page->page_name);
    return 0;
}

QX_EXPORT uint16_t SETPAGENAME(PAGERECORD* page, const char* name) {
    if (!page) return kBadParam;
    if (!is_page(page)) return kBadType;
    copy_field(page->page_name, name);
    mark_modified(page->form);
    return 0;
}

QX_EXPORT uint16_t GETTOTALRECT(const FORMCONTEXT* ctx, PAGERECORD* page, FORMRECT* out) {
    if (!ctx || !page || !out) return kBadParam;
    if (!is_page(page)) return kBadType;
    FORMRECT all = empty_rect();
    for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o)) rect_union(all, span(o));
    // A page with no objects gives kNone and leaves out untouched; otherwise the union is
    // converted to the caller's unit.
    if (is_empty(all)) return kNone;
    return RECTTOUNIT(ctx, &all, out);
}

QX_EXPORT uint16_t SELECTPAGE(FORMRECORD* form, PAGERECORD* page, uint16_t mode, uintptr_t name_or_number,
                              PAGERECORD** out) {
    if (!form || !out) return kBadParam;
    *out = nullptr;
    if (!is_form(form)) return kBadType;
    // name_or_number holds a string pointer for modes 32 and 64 and a page number for mode 16.
    const char* text = reinterpret_cast<const char*>(name_or_number);
    PAGERECORD* found = nullptr;
    // Each mode is a single bit value; combined bits fall to the default case and give kNone.
    // Modes 4 and 8 with a null page also give kNone.
    switch (mode) {
        case 1: found = first_page(form); break;
        case 2: found = rec<PAGERECORD>(form->pages.last); break;
        case 4:
            if (page) found = next_page(page);
            break;
        case 8:
            if (page) found = rec<PAGERECORD>(page->link.prev);
            break;
        case 16: {
            // The number counts from 1, and 0 is taken as 1. For example, 3 steps twice from the
            // first page; a number past the last page gives kNone.
            uintptr_t n = name_or_number ? name_or_number : 1;
            found = first_page(form);
            for (uintptr_t i = 1; found && i < n; ++i) found = next_page(found);
            break;
        }
        case 32:
        case 64:
            if (!text) return kBadParam;
            for (PAGERECORD* p = first_page(form); p && !found; p = next_page(p)) {
                // Mode 32 matches the name given at creation, with a page that has no name
                // compared as an empty string; mode 64 matches page_name. Both comparisons use
                // STRCOMPAREI.
                const char* n = mode == 32 ? (p->name ? p->name : "") : p->page_name;
                if (STRCOMPAREI(n, text) == 0) found = p;
            }
            break;
        default: break;
    }
    *out = found;
    return found ? 0 : kNone;
}

QX_EXPORT uint16_t PAGEHIERARCHY(PAGERECORD* page, uint8_t* buffer, uint16_t mode) {
    if (!page) return kBadParam;
    if (!is_page(page)) return kBadType;
    if (mode == 1) {
        if (!buffer) return kBadParam;
        std::memcpy(buffer, page->ranking, 6);
        return 0;
    }
    if (mode != 2) return kBadType;
    // Mode 2 with a null buffer only turns ranking off; the stored ranking bytes are kept.
    if (!buffer) {
        page->flags2 &= uint8_t(~FH2_RANKING);
        return 0;
    }
    uint8_t values[6];
    bool taken[6] = {};
    // The top bit of each priority is ignored. ranking[r] becomes the index of the r-th smallest
    // value, with ties going to the lower index. For example, {5,1,5,0,3,2} gives {3,1,5,4,0,2}.
    for (int i = 0; i < 6; ++i) values[i] = buffer[i] & 0x7F;
    for (int r = 0; r < 6; ++r) {
        int best = -1;
        for (int i = 0; i < 6; ++i)
            if (!taken[i] && (best < 0 || values[i] < values[best])) best = i;
        taken[best] = true;
        page->ranking[r] = uint8_t(best);
    }
    page->flags2 |= FH2_RANKING;
    return 0;
}

QX_EXPORT uint16_t COPYPAGECOLOURS(PAGERECORD* page, PAGERECORD* target) {
    if (!page) return kBadParam;
    if (!is_page(page) || (target && !is_page(target))) return kBadType;
    // A null target copies the palette to every other page of the form; otherwise only target is
    // written, and only if it belongs to the same form. The form is marked modified even when
    // nothing was copied.
    for (PAGERECORD* p = first_page(page->form); p; p = next_page(p)) {
        if (p == page || (target && p != target)) continue;
        std::memcpy(p->palette, page->palette, sizeof p->palette);
    }
    mark_modified(page->form);
    return 0;
}

QX_EXPORT uint16_t GETPAGECOLOUR(PAGERECORD* page, uint16_t index, uint32_t* out) {
    if (!page || !out) return kBadParam;
    if (!is_page(page)) return kBadType;
    // Only the low byte of index is used, so 0x105 reads entry 5.
    const qxplat::PALETTEENTRY& e = page->palette[index & 0xFF];
    *out = 0x02000000u | (uint32_t(e.peBlue) << 16) | (uint32_t(e.peGreen) << 8) | e.peRed;
    return 0;
}

QX_EXPORT uint16_t SETPAGECOLOUR(PAGERECORD* page, uint16_t index, uint16_t blue, uint16_t green_red) {
    if (!page) return kBadParam;
    if (!is_page(page)) return kBadType;
    // green_red holds red in its low byte and green in its high byte. For example, green_red
    // 0x40C0 with blue 0x10 stores red 0xC0, green 0x40 and blue 0x10.
    page->palette[index & 0xFF] = {uint8_t(green_red & 0xFF), uint8_t(green_red >> 8), uint8_t(blue), 0};
    // The page's whole redraw area is marked dirty, since any object may use the changed entry.
    add_dirty(page, redraw_area(page));
    mark_modified(page->form);
    return 0;
}

QX_EXPORT uint16_t GETFORMINFO(FORMRECORD* form, PAGERECORD* page, uint16_t query, uintptr_t* value) {
    if (!form || !value) return kBadParam;
    if (!is_form(form)) return kBadType;
    // Queries 4 to 8 and 11 need a page; the others accept a null page, but any page passed in
    // must be a page.
    bool needs_page = (query >= 4 && query <= 8) || query == 11;
    if (needs_page && !page) return kBadParam;
    if (page && !is_page(page)) return kBadType;
    switch (query) {
        case 1: {
            PAGERECORD* first = first_page(form);
            *value = (first && first->objects.count) || page_count(form) > 1 ? 1 : 0;
            return 0;
        }
        case 2: *value = page_count(form); return 0;
        case 3: {
            // Query 3 reports the number of the first block for which link_check holds, with kNone
            // as the status. If there is no such block, value is 0 and the form-wide link_check
            // result is returned as the status.
            for (DETAILBLOCK* b = first_block(form); b; b = next_block(b)) {
                if (link_check(form, b)) {
                    *value = b->number;
                    return kNone;
                }
            }
            *value = 0;
            return link_check(form, nullptr);
        }
        case 4: *value = page->objects.count ? 1 : 0; return 0;
        case 5: *value = selected_count(page, false); return 0;
        case 6: {
            *value = 0;
            for (FORMOBJECT* o = first_obj(page); o; o = next_obj(o))
                if (o->flags1 & FH1_SELECTED) {
                    *value = reinterpret_cast<uintptr_t>(o);
                    break;
                }
            return 0;
        }
        case 7: *value = selected_count(page, true); return 0;
        // value is 1 unless some detail block has DF_MASTER data objects that are partly selected
        // and partly unselected.
        case 8: {
            *value = 1;
            for (DETAILBLOCK* b = first_block(form); b; b = next_block(b)) {
                int on = 0, off = 0;
                for (DATAOBJECT* d : block_objects(b))
                    if (d->data_flags & DF_MASTER) ++((d->flags1 & FH1_SELECTED) ? on : off);
                if (on && off) *value = 0;
            }
            return 0;
        }
        case 9:
        case 10: {
            uint32_t top = 0;
            // Query 10 counts top-level blocks, those with no parent. Query 9 adds the length of
            // the list from GETDBFILELIST, frees that list, and returns that call's status.
            for (DETAILBLOCK* b = first_block(form); b; b = next_block(b))
                if (!b->parent) ++top;
            if (query == 10) {
                *value = top;
                return 0;
            }
            LISTHEAD* list = nullptr;
            uint16_t r = GETDBFILELIST(form, nullptr, &list, 0);
            *value = top + (list ? list->count : 0);
            if (list) LISTFREE(list);
            return r;
        }
        case 11: {
            // Query 11 is an iterator. On input, value holds the previous object, or 0 to start;
            // on output, it holds the next selected data object that is not a member, or 0 when
            // there are none left.
            auto* start = reinterpret_cast<FORMOBJECT*>(*value);
            FORMOBJECT* o = start ? next_obj(start) : first_obj(page);
            *value = 0;
            for (; o; o = next_obj(o))
                if (is_data(o) && !is_member(o) && (o->flags1 & FH1_SELECTED)) {
                    *value = reinterpret_cast<uintptr_t>(o);
                    break;
                }
            return 0;
        }
        // Unknown query numbers give kBadParam, and value is left unchanged.
        default: return kBadParam;
    }
}
