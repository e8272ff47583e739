// Files and links of a form. The library never opens files: the host's
// get-info procedure names the files each data object uses, and the links
// between files are kept per level (the form and each detail block).
#include <cstring>
#include <string>
#include <utility>

#include "form_internal.h"
#include "stream.h"
#include "qx/export.h"
#include "qx/util_string.h"

namespace qxform {
namespace {

// Query codes passed to the host's get-info procedure: level_files asks each data object with
// kWide or kNarrow and asks once with kFormFiles, with no object, for the form's own files.
// GETDBFILELIST passes the literals 3 and 4, which equal kWide and kNarrow.
constexpr uint16_t kWide = 3, kNarrow = 4, kFormFiles = 7;

// Formula text is taken from the master object's data only when a master exists and its
// formula_len is nonzero; in every other case the host receives a null formula.
const char* formula_of(DATAOBJECT* d) {
    DATAOBJECT* m = master_of(d);
    return m && m->formula_len ? static_cast<const char*>(m->data) : nullptr;
}

// A form without a get-info procedure answers 0 with nothing added, so its levels simply have no
// files. Any nonzero host answer is an error code that the callers hand back unchanged.
uint16_t ask(FORMRECORD* f, DATAOBJECT* d, LISTHEAD* list, uint16_t query) {
    if (!f->get_info) return 0;
    return f->get_info(f, d, d->type, formula_of(d), list, query);
}

// The files of a level put into a keyed list (made when *list is null).
uint16_t level_files(FORMRECORD* f, DETAILBLOCK* b, bool wide, LISTHEAD** list,
                     const std::vector<DATAOBJECT*>* extra = nullptr, uint16_t extra_query = kNarrow) {
    // A list made here is freed on failure and *list is reset to null. A list the caller passed in
    // is kept, along with the nodes added before the failure.
    bool created = false;
    if (!*list) {
        if (LISTCREATE(list, FORMFILEKEY_NODE, FORMFILEKEY_FLAGS, f->heap) != LIST_OK) return kNoMemory;
        created = true;
    }
    auto fail = [&](uint16_t r) {
        if (created) {
            LISTFREE(*list);
            *list = nullptr;
        }
        return r;
    };
    // The form's own files (kFormFiles) are asked for at the form level, and also in the wide
    // question even when a block is given.
    if ((!b || wide) && f->get_info)
        if (uint16_t r = f->get_info(f, nullptr, 0, nullptr, *list, kFormFiles)) return fail(r);
    // Three object sets are used. The wide set is every data object that is not a copy. The narrow
    // form level is every object that is not a member. A narrow block level is only the block's
    // objects flagged DF_MASTER.
    uint16_t q = wide ? kWide : kNarrow;
    if (wide) {
        for (DATAOBJECT* d : data_objects(f))
            if (!is_copy(d))
                if (uint16_t r = ask(f, d, *list, q)) return fail(r);
    } else if (!b) {
        for (DATAOBJECT* d : data_objects(f))
            if (!is_member(d))
                if (uint16_t r = ask(f, d, *list, q)) return fail(r);
    } else {
        for (DATAOBJECT* d : block_objects(b))
            if (d->data_flags & DF_MASTER)
                if (uint16_t r = ask(f, d, *list, q)) return fail(r);
    }
    // Extra objects are asked after the level's own objects, with their own query (kNarrow unless
    // the caller chooses otherwise).
    if (extra)
        for (DATAOBJECT* d : *extra)
            if (uint16_t r = ask(f, d, *list, extra_query)) return fail(r);
    return 0;
}

// File names of a level, narrow question.
bool level_names(FORMRECORD* f, DETAILBLOCK* b, std::vector<std::string>* out) {
    LISTHEAD* list = nullptr;
    // Errors become false. The keys are copied into strings before the list is freed, so the names
    // outlive it; the list is never null here because it was created by this call.
    if (level_files(f, b, false, &list)) return false;
    for (LISTNODE* n = list->first; n; n = n->next) out->push_back(list_node_key(n));
    LISTFREE(list);
    return true;
}

// A block without a link list counts as having zero links.
uint32_t count_links(const LISTHEAD* l) { return l ? l->count : 0; }

// Every name comparison in this file goes through here. Two names match when STRCOMPAREI returns
// 0.
bool same_name(const char* a, const char* b) { return STRCOMPAREI(a, b) == 0; }

// Deletes the links that name files the level does not hold, with the links
// that hang below them.
bool prune_links(LISTHEAD* links, const std::vector<std::pair<std::string, uint16_t>>& files) {
    if (!links) return false;
    // A side of a link is held when a file with the same tag (0 for the form level, otherwise a
    // block number) and a matching name is in files.
    auto held = [&](const char* name, uint16_t tag) {
        for (const auto& fl : files)
            if (fl.second == tag && same_name(fl.first.c_str(), name)) return true;
        return false;
    };
    bool any = false;
    // In the second pass, any link whose first side equals a queued second side is deleted, and
    // its own second side is queued in turn. Example: with A(0)->B(1) and B(1)->C(2), if A is not
    // held, the first link goes and B(1) is queued; then B->C goes and C(2) is queued; nothing
    // starts at C, so the loop ends.
    std::vector<std::pair<std::string, uint16_t>> cut;  // second sides of deleted links
    for (LISTNODE* n = links->first; n;) {
        // The next node is saved first because LISTDELETE removes n from the chain.
        LISTNODE* next = n->next;
        auto* l = node_as<FILELINK>(n);
        if (!held(l->file1, l->block1) || !held(l->file2, l->block2)) {
            cut.emplace_back(l->file2, l->block2);
            LISTDELETE(links, n);
            any = true;
        }
        n = next;
    }
    while (!cut.empty()) {
        auto side = cut.back();
        cut.pop_back();
        for (LISTNODE* n = links->first; n;) {
            LISTNODE* next = n->next;
            auto* l = node_as<FILELINK>(n);
            if (l->block1 == side.second && same_name(l->file1, side.first.c_str())) {
                cut.emplace_back(l->file2, l->block2);
                LISTDELETE(links, n);
            }
            n = next;
        }
    }
    // Only the first pass sets any, but the second pass deletes only when the first pass did, so
    // any is true whenever something was deleted. A null list returns false.
    return any;
}

// Nodes are sized to a whole FILELINK and zero-filled. The result is null when creation fails.
LISTHEAD* new_link_list(SUBHEAP heap) {
    LISTHEAD* l = nullptr;
    return LISTCREATE(&l, sizeof(FILELINK), LIST_ZEROFILL, heap) == LIST_OK ? l : nullptr;
}

// Only the bytes after the LISTNODE header are copied, so the new node keeps its own chain
// pointers. The node is added at the tail, which preserves the source order that
// cleanup_stale_links relies on when it checks the first link.
bool append_link(LISTHEAD* l, const FILELINK* src) {
    LISTNODE* n = nullptr;
    if (LISTADDNODE(l, nullptr, l->last, &n) != LIST_OK) return false;
    std::memcpy(reinterpret_cast<char*>(n) + sizeof(LISTNODE), reinterpret_cast<const char*>(src) + sizeof(LISTNODE),
                sizeof(FILELINK) - sizeof(LISTNODE));
    node_as<FILELINK>(n)->type = FT_LINK;
    return true;
}

}  // namespace

// The file table keeps only the files the data objects still use.
void reduce_files(FORMRECORD* f) {
    // The wide question is used. If it fails, the table is left untouched; otherwise every entry
    // whose name is not a key of the answer is deleted.
    LISTHEAD* list = nullptr;
    if (level_files(f, nullptr, true, &list)) return;
    for (LISTNODE* n = f->files.first; n;) {
        LISTNODE* next = n->next;
        LISTNODE* found = nullptr;
        if (LISTFINDKEY(list, node_as<FORMFILEENTRY>(n)->name, &found) != LIST_OK) LISTDELETE(&f->files, n);
        n = next;
    }
    LISTFREE(list);
}

// Returns kNone when file names cannot be had, or when the level has at least two more files than
// links. Top-level blocks count as files at the form level, and a child block counts its parent as
// one more file. Example: 4 files with 2 links gives kNone; 4 files with 3 links gives 0.
uint16_t link_check(FORMRECORD* f, DETAILBLOCK* b) {
    std::vector<std::string> names;
    if (!level_names(f, b, &names)) return kNone;
    uint32_t files = uint32_t(names.size()), links;
    if (!b) {
        for (DETAILBLOCK* x = first_block(f); x; x = next_block(x))
            if (!x->parent) ++files;
        links = count_links(&f->links);
    } else {
        if (b->parent) ++files;
        links = count_links(b->links);
    }
    if (files > links) return files - links == 1 ? 0 : kNone;
    return 0;
}

void cleanup_stale_links(FORMRECORD* f) {
    // The function does nothing unless FENV_AUTOLINKS is set. A failure to get names returns at
    // once, so later levels stay unpruned and undo_drop_form is not called.
    if (!f || !(f->env & FENV_AUTOLINKS)) return;
    bool deleted = false;
    // The form level: its own files and those of every top-level block.
    {
        std::vector<std::pair<std::string, uint16_t>> files;
        std::vector<std::string> names;
        if (!level_names(f, nullptr, &names)) return;
        for (auto& n : names) files.emplace_back(n, 0);
        for (DETAILBLOCK* b = first_block(f); b; b = next_block(b)) {
            if (b->parent) continue;
            names.clear();
            if (!level_names(f, b, &names)) return;
            for (auto& n : names) files.emplace_back(n, b->number);
        }
        deleted |= prune_links(&f->links, files);
    }
    for (DETAILBLOCK* b = first_block(f); b; b = next_block(b)) {
        std::vector<std::pair<std::string, uint16_t>> files;
        std::vector<std::string> names;
        if (!level_names(f, b, &names)) return;
        for (auto& n : names) files.emplace_back(n, b->number);
        // A sort naming a file after the dot that is not one of this block's own files is cleared,
        // and DB_DESCENDING is dropped with it. A sort with nothing after the dot is kept.
        if (const char* dot = std::strchr(b->sort, '.')) {
            bool own = false;
            for (auto& n : names) own = own || same_name(n.c_str(), dot + 1);
            if (dot[1] && !own) {
                std::memset(b->sort, 0, sizeof b->sort);
                b->flags &= uint16_t(~DB_DESCENDING);
            }
        }
        // The parent's files, tagged with the parent's number, also count as held, so links
        // reaching up to the parent survive. If the parent is missing or its names fail, links to
        // it are pruned.
        if (b->parent) {
            names.clear();
            if (DETAILBLOCK* p = find_block(f, b->parent); p && level_names(f, p, &names))
                for (auto& n : names) files.emplace_back(n, b->parent);
        }
        deleted |= prune_links(b->links, files);
        // A child block's list must start with a link from its parent. A list that is empty or
        // starts with any other link is freed entirely.
        if (b->parent && b->links) {
            LISTNODE* first = b->links->first;
            if (!first || node_as<FILELINK>(first)->block1 != b->parent) {
                LISTFREE(b->links);
                b->links = nullptr;
            }
        }
    }
    if (deleted) undo_drop_form(f);
}

}  // namespace qxform

using namespace qxform;

namespace {

bool is_form(const FORMHEAD* h) { return h && h->type == FT_FORM; }

}  // namespace

// Existing entries are removed by LISTDELETE before the table is rebuilt from the wide question.
// proc fills a 66-character directory into a zeroed 68-byte buffer, plus flags. A return of 15
// skips that file; any other nonzero return stops the loop and is returned, leaving the entries
// already added in place.
QX_EXPORT uint16_t SETFORMFILES(FORMRECORD* form, SETFILEPROC proc, void* host) {
    if (!form || !proc) return kBadParam;
    if (!is_form(form)) return kBadType;
    LISTDELETE(&form->files, nullptr);
    LISTHEAD* list = nullptr;
    if (uint16_t r = level_files(form, nullptr, true, &list)) return r;
    uint16_t result = 0;
    for (LISTNODE* n = list->first; n && !result; n = n->next) {
        const char* name = list_node_key(n);
        char buffer[68] = {};
        uint16_t flags = 0;
        uint16_t r = proc(name, buffer, &flags, 66, host);
        if (r == 15) continue;
        if (r) {
            result = r;
            break;
        }
        LISTNODE* e = nullptr;
        if (LISTADDNODE(&form->files, nullptr, form->files.last, &e) != LIST_OK) {
            result = kNoMemory;
            break;
        }
        auto* fe = node_as<FORMFILEENTRY>(e);
        fe->type = FT_FILE;
        copy_field(fe->name, name, kMaxName);
        copy_field(fe->directory, buffer, 66);
        fe->file_flags = flags;
        mark_modified(form);
    }
    LISTFREE(list);
    return result;
}

// Entries are visited in table order, and the first nonzero answer from proc ends the walk and is
// returned.
QX_EXPORT uint16_t PROCESSFILES(FORMRECORD* form, FORMFILEPROC proc, void* host) {
    if (!form || !proc) return kBadParam;
    if (!is_form(form)) return kBadType;
    for (LISTNODE* n = form->files.first; n; n = n->next) {
        auto* fe = node_as<FORMFILEENTRY>(n);
        if (uint16_t r = proc(fe->name, fe->directory, fe->file_flags, host)) return r;
    }
    return 0;
}

// A block must be a detail block of this same form.
QX_EXPORT uint16_t LINKFILES(FORMRECORD* form, DETAILBLOCK* block, LINKFILEPROC proc, uint16_t host1, uint16_t host2) {
    if (!form || !proc) return kBadParam;
    if (!is_form(form)) return kBadType;
    if (block && (block->type != FT_DETAIL || form_of(block) != form)) return kBadParam;
    LISTHEAD* list = nullptr;
    if (uint16_t r = level_files(form, block, false, &list)) return r;
    // At the form level, each top-level block is appended as an extra node keyed by its name (""
    // when it has none) and tagged with its number. A failed append is skipped.
    if (!block)
        for (DETAILBLOCK* b = first_block(form); b; b = next_block(b)) {
            if (b->parent) continue;
            LISTNODE* n = nullptr;
            if (LISTADDNODE(list, b->name ? b->name : "", list->last, &n) == LIST_OK)
                node_as<FORMFILEKEY>(n)->tag = b->number;
        }
    uint16_t result = 0;
    for (LISTNODE* n = list->first; n && !result; n = n->next)
        result = proc(list_node_key(n), node_as<FORMFILEKEY>(n)->tag, host1, host2);
    LISTFREE(list);
    return result;
}

// The caller owns *list. When *list is null, level_files creates it, and on failure frees it and
// nulls it again.
QX_EXPORT uint16_t GETDBFILELIST(FORMRECORD* form, DETAILBLOCK* block, LISTHEAD** list, uint16_t options) {
    if (!form || !list) return kBadParam;
    if (!is_form(form)) return kBadType;
    if (block && block->type != FT_DETAIL) return kBadType;
    std::vector<DATAOBJECT*> extra;
    // With a block and nonzero options, the selected non-member data objects on the block's page
    // are asked as well. Bit 0x0001 of options picks query 3, and 4 is used otherwise.
    if (block && options)
        for (FORMOBJECT* o = first_obj(block->page); o; o = next_obj(o))
            if (is_data(o) && !is_member(o) && (o->flags1 & FH1_SELECTED)) extra.push_back(static_cast<DATAOBJECT*>(o));
    return level_files(form, block, false, list, &extra, (options & 0x0001) ? 3 : 4);
}

QX_EXPORT uint16_t GETFORMLINKS(FORMRECORD* form, LISTHEAD** out) {
    if (!form || !out) return kBadParam;
    if (!is_form(form)) return kBadType;
    // Stale links are pruned first. The pointer handed out is the form's own list, not a copy, so
    // it lives as long as the form does.
    cleanup_stale_links(form);
    *out = &form->links;
    return 0;
}

QX_EXPORT uint16_t SETLINKS(FORMRECORD* form, DETAILBLOCK* block, SETLINKPROC proc, void* host) {
    if (!form || !proc) return kBadParam;
    if (!is_form(form) || (block && block->type != FT_DETAIL)) return kBadType;
    LISTHEAD* target;
    if (block) {
        // A block without a list gets a new one before it is cleared.
        if (!block->links && !(block->links = new_link_list(form->heap))) return kNoMemory;
        LISTDELETE(block->links, nullptr);
        target = block->links;
    } else {
        LISTDELETE(&form->links, nullptr);
        target = &form->links;
    }
    uint16_t r = 0;
    // proc is called with a zeroed FILELINK each time until it returns nonzero or an append fails.
    // That value is what this function returns, so ending the loop is always reported as proc's
    // code.
    for (;;) {
        FILELINK link{};
        if ((r = proc(&link, host))) break;
        if (!append_link(target, &link)) {
            r = kNoMemory;
            break;
        }
        mark_modified(form);
    }
    // A block left without links has its list freed. Bars are rebuilt unless the block is
    // DB_FROZEN.
    if (block && !block->links->count) {
        LISTFREE(block->links);
        block->links = nullptr;
    }
    if (!block || !(block->flags & DB_FROZEN)) rebuild_all_bars(form);
    return r;
}

QX_EXPORT uint16_t GETOBJLINKS(FORMHEAD* form_or_block, LISTHEAD** out, SUBHEAP heap) {
    if (!form_or_block || !out) return kBadParam;
    *out = nullptr;
    const LISTHEAD* src;
    if (form_or_block->type == FT_FORM)
        src = &static_cast<FORMRECORD*>(form_or_block)->links;
    else if (form_or_block->type == FT_DETAIL)
        src = static_cast<DETAILBLOCK*>(form_or_block)->links;
    else
        return kBadType;
    // The copy is made on the caller's heap and belongs to the caller. A level without a list
    // yields an empty list. *out stays null on failure.
    LISTHEAD* l = new_link_list(heap);
    if (!l) return kNoMemory;
    for (LISTNODE* n = src ? src->first : nullptr; n; n = n->next)
        if (!append_link(l, node_as<FILELINK>(n))) {
            LISTFREE(l);
            return kNoMemory;
        }
    *out = l;
    return 0;
}

// The given list is copied, never adopted. A null or empty list leaves the level without links. A
// failed copy is undone, but the form is already marked modified and its bars are still rebuilt.
QX_EXPORT uint16_t SETOBJLINKS(FORMRECORD* form, FORMHEAD* form_or_block, LISTHEAD* list) {
    if (!form || !form_or_block) return kBadParam;
    if (!is_form(form)) return kBadType;
    LISTHEAD* target = nullptr;
    DETAILBLOCK* b = nullptr;
    if (form_or_block->type == FT_FORM) {
        LISTDELETE(&form->links, nullptr);
        target = &form->links;
    } else if (form_or_block->type == FT_DETAIL) {
        b = static_cast<DETAILBLOCK*>(form_or_block);
        if (b->links) LISTFREE(b->links);
        b->links = nullptr;
    } else {
        return kBadType;
    }
    mark_modified(form);
    uint16_t r = 0;
    if (list && list->count) {
        // At the form level, target is already the form's list; for a block, a fresh list is made
        // here.
        if (b && !(target = b->links = new_link_list(form->heap))) r = kNoMemory;
        for (LISTNODE* n = list->first; n && !r; n = n->next)
            if (!append_link(target, node_as<FILELINK>(n))) r = kNoMemory;
        if (r && target) {
            if (b) {
                LISTFREE(b->links);
                b->links = nullptr;
            } else {
                LISTDELETE(&form->links, nullptr);
            }
        }
    }
    rebuild_all_bars(form);
    return r;
}
