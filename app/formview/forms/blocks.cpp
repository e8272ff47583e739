// Detail blocks made by programs: ADD FORM REPLICATE ON ... OFF (the copies
// of the first data object give the rows or columns), ADD FORM REPLICATE
// name, ... END REPLICATE (sizes and links given), and REMOVE FORM
// REPLICATE. Objects added while a definition is open belong to it; the
// block is built when the definition ends, and the form is bound again.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/runtime.h"
#include "formview/views.h"
#include "ports/evaluation.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"
#include "qx/util_string.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// A link of a block: side A the connected file's field, side B the other.
struct JoinEntry {
    // When a_block is 0, side A lies in the block being built (see next_link).
    FIELDREC* a = nullptr;
    uint16_t a_block = 0;  // side A given as a block: its number
    FIELDREC* b = nullptr;
};

// State of the open definition, kept in fi->block_definition from start_definition until
// create_block or free_definition.
struct BlockDefinition {
    uint16_t version = 0;
    // True until the first copy of version 1's first data object is seen. After that, objects are
    // removed from the page instead of collected.
    bool collecting = true;
    // Set by any data object. create_block refuses a definition without one.
    bool has_data = false;
    std::vector<FORMHEAD*> objects;
    // Version 1: the first data object and its copies.
    DATAOBJECT* first = nullptr;
    uint16_t first_left = 0, first_top = 0;
    // The first data object plus its copies. A nonzero row_offset makes them rows, otherwise
    // columns.
    uint16_t count = 0;
    int32_t row_offset = 0, col_offset = 0;
    // Version 2.
    std::string name;
    uint16_t rows = 1, columns = 1;
    int16_t row_step = 0, col_step = 0, bar_offset = 0;
    uint16_t bar_kind = 0;
    bool option1 = false, option2 = false, option3 = false;
    DETAILBLOCK* parent = nullptr;
    FIELDREC* detail = nullptr;  // USING detail = master
    FIELDREC* master = nullptr;
    FIELDREC* order = nullptr;
    bool descending = false;
    // WHERE pairs, put in connecting order by order_links and handed to SETLINKS one at a time
    // through next_link.
    std::vector<JoinEntry> links;
    // Cursor of next_link into links.
    size_t next_link = 0;
    // The block being built, whose number next_link writes into each link.
    DETAILBLOCK* block = nullptr;
};

BlockDefinition* definition(FORMINSTANCE* fi) { return static_cast<BlockDefinition*>(fi->block_definition); }

void start_definition(FORMINSTANCE* fi, uint16_t version) {
    // The syntax version stays fixed for the form once used, since free_definition does not reset
    // it. Only one definition may be open at a time.
    if (fi->block_syntax && fi->block_syntax != version) raise_error(qx::msg::kCantMixDetailBlockSyntaxVersions);
    if (fi->block_definition) raise_error(qx::msg::kDetailBlockDefinitionAlreadyStarted);
    fi->block_syntax = version;
    auto* d = new BlockDefinition;
    d->version = version;
    fi->block_definition = d;
}

void free_definition(FORMINSTANCE* fi) {
    delete definition(fi);
    fi->block_definition = nullptr;
}

}  // namespace

FIELDREC* field_reference(uint16_t error) {
    // Raises the caller's error when the next token names no field.
    FIELDREC* f = NEXTFIELDTOKEN();
    if (!f) raise_error(error);
    return f;
}

namespace {

}  // namespace

// f1 = f2 [AND f3 = f4 ...] from the statement, or from the text of a
// variable written after "$" (crunched and read in place of the clause).
std::vector<std::pair<FIELDREC*, FIELDREC*>> read_where_pairs() {
    std::vector<std::pair<FIELDREC*, FIELDREC*>> pairs;
    auto read = [&] {
        do {
            FIELDREC* left = field_reference(qx::msg::kCantFindThisField);
            if (!accept_keyword(TK_EQ)) raise_error(qx::msg::kRequiredInStatement);
            FIELDREC* right = field_reference(qx::msg::kCantFindThisField);
            pairs.emplace_back(left, right);
        } while (accept_keyword(TK_AND));
    };
    if (*program_pointer() != '$') {
        read();
        return pairs;
    }
    // Skips the "$". The clause must then name a variable; a field alone is refused.
    skip_bytes(1);
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    read_field_or_variable(&field, &variable, &element);
    if (!variable) raise_error(qx::msg::kVariableNotDefined);
    const std::string text = variable_as_text(variable, element, 0, 0);
    std::string bound;
    // The variable's text is bound against the form. A null is appended so that the bound text
    // ends where reading stops.
    if (uint16_t e = bind_form_reference(text.c_str(), &bound)) raise_error_text(text.c_str(), e);
    bound.push_back('\0');
    // Errors while reading the bound text are caught and raised again with their own text. The
    // text must hold nothing after the pairs.
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        ReadingText reference(bound.data());
        read();
        if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
    });
    if (e) raise_error_text(QXGETERRORTEXT(), e);
    return pairs;
}

namespace {

std::string block_name_argument() {
    const StatementValue v = next_value();
    if (!v.text) raise_error(qx::msg::kInvalidTextParameter);
    // Names longer than 15 characters are refused, the same length FINDBLOCKBYNAME copies.
    if (v.string.size() > 15) raise_error(qx::msg::kStringTooLong);
    return v.string;
}

// The clauses of a named definition, into d (nothing is kept on an error).
void read_clauses(FORMINSTANCE* fi, BlockDefinition& d) {
    // USING, ORDER and WHERE may each appear once. TO may repeat, and the last parent wins.
    bool using_read = false, order_read = false, where_read = false;
    for (;;) {
        if (accept_keyword(TK_TO)) {
            const std::string parent = block_name_argument();
            DETAILBLOCK* p = nullptr;
            if (FINDDB(fi->form, 0, parent.c_str(), &p) || !p)
                raise_error_text(parent.c_str(), qx::msg::kDetailBlockInformationForData);
            d.parent = p;
            const char* at = program_pointer();
            // TO must be followed by USING. The token is only looked at, so the next pass reads
            // it.
            if (!at_token(at, TK_USING)) raise_error(qx::msg::kRequiredInStatement);
        } else if (accept_keyword(TK_USING)) {
            if (using_read) raise_error(qx::msg::kInvalidStatement);
            using_read = true;
            d.detail = field_reference(qx::msg::kValidLinkToParentNotSpecified);
            // The detail side of USING must be indexed.
            if (!d.detail->index) raise_error(qx::msg::kNonIndexedFieldSpecifiedInLink);
            if (!accept_keyword(TK_EQ)) raise_error(qx::msg::kRequiredInStatement);
            d.master = field_reference(qx::msg::kValidLinkToParentNotSpecified);
        } else if (accept_keyword(TK_ORDER)) {
            if (order_read) raise_error(qx::msg::kInvalidStatement);
            order_read = true;
            d.order = field_reference(qx::msg::kCantFindThisField);
            if (accept_keyword(TK_DESCENDING))
                d.descending = true;
            else
                accept_keyword(TK_ASCENDING);
        } else if (accept_keyword(TK_WHERE)) {
            if (where_read) raise_error(qx::msg::kInvalidStatement);
            where_read = true;
            // Each pair is stored with its right field as side A and its left as side B.
            for (const auto& [left, right] : read_where_pairs()) d.links.push_back({right, 0, left});
        } else if (!no_more_clauses()) {
            raise_error(qx::msg::kInvalidStatement);
        } else {
            break;
        }
    }
    // A parent needs a USING link. USING without a parent needs an indexed master. ORDER without
    // USING needs an indexed field.
    if (d.parent && !d.detail) raise_error(qx::msg::kRequiredInStatement);
    if (d.detail && !d.parent && !d.master->index) raise_error(qx::msg::kNonIndexedFieldSpecifiedInLink);
    if (d.order && !d.detail && !d.order->index) raise_error(qx::msg::kSortFieldInUnlinkedDetailBlockMustBe);
}

void start_named(FORMINSTANCE* fi) {
    // Everything is parsed into this local definition first, so a parse error leaves no definition
    // open.
    BlockDefinition d;
    d.name = block_name_argument();
    if (d.name.empty()) raise_error(qx::msg::kDetailBlockMustHaveAName);
    DETAILBLOCK* existing = nullptr;
    if (!FINDDB(fi->form, 0, d.name.c_str(), &existing) && existing)
        raise_error(qx::msg::kDetailBlockNameAlreadyExists);
    if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
    // Rows and columns are at least 1: 0 or -3 becomes 1.
    d.rows = uint16_t(std::max<int16_t>(1, number_argument()));
    if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
    d.columns = uint16_t(std::max<int16_t>(1, number_argument()));
    if (!take_comma()) raise_error(qx::msg::kIncompleteStatement);
    d.row_step = number_argument();
    auto option = [] {
        const int16_t n = number_argument();
        if (n < 0 || n > 1) raise_error(qx::msg::kInvalidNumericParameter);
        return n == 1;
    };
    // The trailing arguments are optional and come in order: column step, bar kind 0 to 2, bar
    // offset, then three 0/1 options. Each one needs all those before it.
    if (take_comma()) {
        d.col_step = number_argument();
        if (take_comma()) {
            const int16_t kind = number_argument();
            if (kind < 0 || kind > 2) raise_error(qx::msg::kInvalidNumericParameter);
            d.bar_kind = uint16_t(kind);
            if (take_comma()) {
                d.bar_offset = number_argument();
                if (take_comma()) {
                    d.option1 = option();
                    if (take_comma()) {
                        d.option2 = option();
                        if (take_comma()) d.option3 = option();
                    }
                }
            }
        }
    }
    // Options 2 and 3 exclude each other.
    if (d.option2 && d.option3) raise_error(qx::msg::kInvalidParameter);
    read_clauses(fi, d);
    start_definition(fi, 2);
    *definition(fi) = d;
    definition(fi)->version = 2;
}

// The definition's objects leave the page again (a failed definition).
void drop_objects(FORMINSTANCE* fi, BlockDefinition& d) {
    PAGERECORD* page = object_page(fi);
    DESELECTALL(page);
    for (FORMHEAD* o : d.objects) {
        // ISDATAOBJECT gives 0 for data objects, as everywhere in this code.
        if (ISDATAOBJECT(o) == 0) {
            void* host = nullptr;
            // A data object's binding is freed only while it is still in the form's binding list.
            // The host pointer is then cleared.
            if (!GETDATAINFO(o, nullptr, nullptr, &host) && host) {
                auto* node = *static_cast<BINDINGNODE**>(host);
                for (LISTNODE* n = fi->bindings->first; n; n = n->next)
                    if (n == &node->link) {
                        FREEOBJECTHOST(fi, node);
                        *static_cast<BINDINGNODE**>(host) = nullptr;
                        break;
                    }
            }
        }
        // Every object is selected so that one REMOVEOBJECT takes them all from the page.
        SELECTOBJ(page, reinterpret_cast<FORMOBJECT*>(o), nullptr);
    }
    if (!d.objects.empty()) REMOVEOBJECT(fi->context, page);
}

void set_geometry(FORMINSTANCE* fi, BlockDefinition& d, DETAILBLOCK* block) {
    FORMCONTEXT* c = fi->context;
    // In version 1 the copies go down when their row offset is nonzero. Example: the first object
    // at top 10 and its copy at top 30 give count rows in one column. Otherwise count columns in
    // one row are made. Any setter error is raised.
    if (d.version == 1) {
        uint16_t e = 0;
        if (d.row_offset != 0) {
            e = SETDBROWS(c, block, d.count);
            if (!e) e = SETDBROWOFFSET(c, block, uint16_t(d.row_offset));
            if (!e) e = SETDBCOLUMNS(c, block, 1);
        } else {
            e = SETDBCOLUMNS(c, block, d.count);
            if (!e) e = SETDBCOLOFFSET(c, block, uint16_t(d.col_offset));
            if (!e) e = SETDBROWS(c, block, 1);
        }
        if (!e) e = SETDBFLAGS(c, block, 16);
        if (e) raise_error(e);
        return;
    }
    // In version 2 the setters' results are not checked.
    SETFOBJNAME(block, d.name.c_str(), uint16_t(d.name.size()));
    if (d.parent) SETDBPARENT(c, block, d.parent);
    SETDBROWS(c, block, d.rows);
    SETDBCOLUMNS(c, block, d.columns);
    {
        ProgramUnits units(c);
        SETDBROWOFFSET(c, block, uint16_t(d.row_step));
        SETDBCOLOFFSET(c, block, uint16_t(d.col_step));
        SETDBSBAROFFSET(c, block, uint16_t(d.bar_offset));
    }
    // One value from each pair is added. Example: option1 off, bar kind 1, ascending, option3 off
    // and option2 off give 256 + 9 + 4096 + 128 + 32 = 4521.
    uint32_t request = d.option1 ? 512 : 256;
    request += d.bar_kind == 1 ? 9 : d.bar_kind == 2 ? 6 : 10;
    request += d.descending ? 8192 : 4096;
    request += d.option3 ? 64 : 128;
    request += d.option2 ? 16 : 32;
    SETDBFLAGS(c, block, request);
    // Without ORDER the sort name is empty.
    const std::string sort = d.order ? std::string(d.order->name) : std::string();
    SETDBSORT(block, sort.c_str(), uint16_t(sort.size()));
}

// The WHERE links put in connecting order from the block's first file: each
// takes in one file of the block more (side A the connected one); a link
// between two connected files, or one that connects nothing, is 267.
void order_links(BlockDefinition& d, size_t from) {
    // The block's files are the distinct open files of its data objects in the current window.
    std::vector<FILEOBJECT*> files;
    for (FORMHEAD* o : d.objects) {
        if (ISDATAOBJECT(o) != 0) continue;
        auto* x = reinterpret_cast<DATAOBJECT*>(o);
        if (!x->file_name || !x->file_name[0]) continue;
        WINDOWCONTEXT* w = records::current_window();
        FILEOBJECT* f = w ? records::find_open_file(w, x->file_name) : nullptr;
        if (f && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    }
    if (d.links.size() <= from) return;
    std::vector<FILEOBJECT*> connected;
    // Connecting starts at the USING detail's file, or else at side A of the first link to order.
    connected.push_back(d.detail ? d.detail->file : d.links[from].a->file);
    auto marked = [&](FILEOBJECT* f) { return std::find(connected.begin(), connected.end(), f) != connected.end(); };
    for (size_t done = from; done < d.links.size(); ++done) {
        size_t pick = d.links.size();
        // The first remaining link that touches exactly one connected file is taken. Example: with
        // start A and links (B, C), (A, B), the first pass picks (A, B) and the second (B, C).
        for (size_t i = done; i < d.links.size() && pick == d.links.size(); ++i) {
            const bool a = marked(d.links[i].a->file), b = marked(d.links[i].b->file);
            if (a && b) raise_error(qx::msg::kInappropriateLinkForDetailBlock);
            if (a != b) pick = i;
        }
        if (pick == d.links.size()) raise_error(qx::msg::kInappropriateLinkForDetailBlock);
        JoinEntry l = d.links[pick];
        // The link is turned so that side A is the connected file.
        if (marked(l.b->file)) std::swap(l.a, l.b);
        // The newly connected file must belong to the block's own objects.
        if (std::find(files.begin(), files.end(), l.b->file) == files.end())
            raise_error(qx::msg::kInappropriateLinkForDetailBlock);
        connected.push_back(l.b->file);
        // The picked link moves to position done, so the links before done stay in connecting
        // order.
        d.links.erase(d.links.begin() + long(pick));
        d.links.insert(d.links.begin() + long(done), l);
    }
}

// Fills one link record per call: 18 when none is left.
uint16_t next_link(FILELINK* link, void* host) {
    auto* d = static_cast<BlockDefinition*>(host);
    if (d->next_link >= d->links.size()) return 18;
    const JoinEntry& l = d->links[d->next_link++];
    const uint16_t number = DBNUMBER(d->block);
    // Type 14 is the same link type create_block gives the form's own USING link.
    link->type = 14;
    copy_name(link->field1, l.a->name);
    copy_name(link->file1, l.a->file->name);
    copy_name(link->field2, l.b->name);
    copy_name(link->file2, l.b->file->name);
    // A link into the parent block keeps the parent's number on side A. Other links lie wholly in
    // this block.
    link->block1 = l.a_block ? l.a_block : number;
    link->block2 = number;
    return 0;
}

// Ends the open definition: the block is made, its objects moved into it,
// its links set, and the form bound again. A failure leaves neither.
void create_block(FORMINSTANCE* fi, uint16_t version) {
    BlockDefinition* d = definition(fi);
    if (fi->block_syntax != version) raise_error(qx::msg::kCantMixDetailBlockSyntaxVersions);
    if (!d) raise_error(qx::msg::kDetailBlockDefinitionNotStarted);
    if (!d->has_data) raise_error(qx::msg::kCantFindFormObject);
    PAGERECORD* page = object_page(fi);
    DETAILBLOCK* block = nullptr;
    // A CREATEDB failure leaves the definition open.
    if (uint16_t e = CREATEDB(fi->context, page, &block, "")) raise_error(e);
    // From here the definition ends either way.
    fi->block_definition = nullptr;
    // Deletes the definition whenever create_block is left, also by a raised error.
    struct Owned {
        BlockDefinition* d;
        ~Owned() { delete d; }
    } owned{d};
    d->block = block;
    LISTNODE* form_link = nullptr;
    const uint16_t error = catch_errors(TRAP_CALLBACK, [&] {
        set_geometry(fi, *d, block);
        // A version-2 USING link without a parent goes into the form's own links. Its master side
        // has block 0 and its detail side is this block.
        if (d->version == 2 && d->detail && !d->parent) {
            LISTHEAD* links = nullptr;
            if (GETFORMLINKS(fi->form, &links) || !links) raise_error(qx::msg::kInternalError);
            if (LISTADDNODE(links, nullptr, links->last, &form_link)) raise_error(qx::msg::kInsufficientMemory);
            auto* l = reinterpret_cast<FILELINK*>(form_link);
            l->type = 14;
            copy_name(l->field1, d->master->name);
            copy_name(l->file1, d->master->file->name);
            l->block1 = 0;
            copy_name(l->field2, d->detail->name);
            copy_name(l->file2, d->detail->file->name);
            l->block2 = DBNUMBER(block);
        }
        // Links are ordered before the parent link is put first, so that link is never reordered.
        order_links(*d, 0);
        if (d->version == 2 && d->parent)
            d->links.insert(d->links.begin(), JoinEntry{d->master, DBNUMBER(d->parent), d->detail});
        for (FORMHEAD* o : d->objects) {
            // Only data objects are moved into the block.
            if (ISDATAOBJECT(o) != 0) continue;
            void* host = nullptr;
            if (!GETDATAINFO(o, nullptr, nullptr, &host) && host) {
                auto* node = *static_cast<BINDINGNODE**>(host);
                // The binding is freed when still listed, but the host pointer is cleared in
                // either case.
                for (LISTNODE* n = fi->bindings->first; n; n = n->next)
                    if (n == &node->link) {
                        FREEOBJECTHOST(fi, node);
                        break;
                    }
                *static_cast<BINDINGNODE**>(host) = nullptr;
            }
            if (uint16_t e = ADDDBOBJ(fi->context, block, reinterpret_cast<DATAOBJECT*>(o))) raise_error(e);
        }
        if (!d->links.empty()) {
            const uint16_t e = SETLINKS(fi->form, block, &next_link, d);
            // SETLINKS ends with next_link's 18, which is not an error.
            if (e && e != 18) raise_error(e);
        }
        // A report instance rebinds the report form; otherwise the owner window's slot is rebound.
        FORMSLOT* slot = is_report_instance(fi) ? &REPORTFORM : window_slot(fi->owner);
        if (uint16_t e = REBINDFORM(slot)) raise_error_text(QXGETERRORTEXT(), e);
    });
    if (error) {
        // The error text is saved first, since the rollback calls below may replace it.
        const std::string text = QXGETERRORTEXT();
        if (form_link) {
            LISTHEAD* links = nullptr;
            if (!GETFORMLINKS(fi->form, &links) && links) LISTDELETE(links, form_link);
        }
        // Rollback: the form link, the block and the definition's objects go, and the form is
        // bound again before the error is raised.
        DROPDB(fi->context, block);
        drop_objects(fi, *d);
        FORMSLOT* slot = is_report_instance(fi) ? &REPORTFORM : window_slot(fi->owner);
        REBINDFORM(slot);
        raise_error_text(text.empty() ? nullptr : text.c_str(), error);
    }
    // The form is marked for refresh and its window is redrawn.
    fi->needs_refresh = 1;
    if (fi->owner && fi->owner->window) qxplat::InvalidateRect(fi->owner->window, nullptr, true);
}

}  // namespace

void add_replicate_statement(FORMINSTANCE* fi) {
    // ON is allowed only while the form has no block yet. OFF ends a version-1 definition, and
    // anything else starts a named one.
    if (accept_keyword(TK_ON)) {
        DETAILBLOCK* any = nullptr;
        if (!FIRSTDB(fi->form, &any) && any) raise_error(qx::msg::kDetailBlockAlreadyExists);
        start_definition(fi, 1);
        return;
    }
    if (accept_keyword(TK_OFF)) return create_block(fi, 1);
    start_named(fi);
}

void remove_replicate_statement(FORMINSTANCE* fi) {
    const std::string name = block_name_argument();
    DETAILBLOCK* block = nullptr;
    if (FINDDB(fi->form, 0, name.c_str(), &block) || !block)
        raise_error_text(name.c_str(), qx::msg::kDetailBlockInformationForData);
    // All blocks are walked from FIRSTDB through NEXTDB until a call fails or gives none. Any
    // child of the block stops the removal.
    for (DETAILBLOCK* b = nullptr; !(b ? NEXTDB(b, &b) : FIRSTDB(fi->form, &b)) && b;) {
        DETAILBLOCK* parent = nullptr;
        if (!GETDBPARENT(b, &parent) && parent == block) raise_error(qx::msg::kCantDeleteDetailBlockWithChildren);
    }
    if (uint16_t e = DROPDB(fi->context, block)) raise_error(e);
    FORMSLOT* slot = is_report_instance(fi) ? &REPORTFORM : window_slot(fi->owner);
    if (uint16_t e = REBINDFORM(slot)) raise_error_text(QXGETERRORTEXT(), e);
    fi->needs_refresh = 1;
    if (fi->owner && fi->owner->window) qxplat::InvalidateRect(fi->owner->window, nullptr, true);
}

void free_block_definition(FORMINSTANCE* fi) {
    // Safe to call with no form or no open definition.
    if (fi && fi->block_definition) free_definition(fi);
}

void end_replicate() {
    // Ends the open version-2 definition of the target form.
    FORMSLOT* slot = target_slot();
    if (!slot || !*slot) raise_error(qx::msg::kInvalidFormFile);
    create_block(*slot, 2);
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// Called for each added object and always returns 0. Without an open definition the object is
// ignored.
uint16_t ADDDEFOBJECT(FORMINSTANCE* fi, FORMHEAD* object) {
    BlockDefinition* d = definition(fi);
    if (!d || !object) return 0;
    const bool data = ISDATAOBJECT(object) == 0;
    if (data) d->has_data = true;
    // Version 2 keeps every object.
    if (d->version == 2) {
        d->objects.push_back(object);
        return 0;
    }
    if (data) {
        auto* x = reinterpret_cast<DATAOBJECT*>(object);
        if (!d->first) {
            d->first = x;
            d->first_left = x->rect.left;
            d->first_top = x->rect.top;
            d->count = 1;
        } else {
            // A copy shows the same file and field, compared case-insensitively, or the same
            // variable with no file on either.
            const bool same_field = x->file_name && d->first->file_name && x->file_name[0] &&
                                    STRCOMPAREI(x->file_name, d->first->file_name) == 0 && x->field_name &&
                                    d->first->field_name && STRCOMPAREI(x->field_name, d->first->field_name) == 0;
            const bool same_variable = (!x->file_name || !x->file_name[0]) &&
                                       (!d->first->file_name || !d->first->file_name[0]) && x->field_name &&
                                       x->field_name[0] && d->first->field_name &&
                                       STRCOMPAREI(x->field_name, d->first->field_name) == 0;
            if (same_field || same_variable) {
                // The first copy fixes the offsets and ends collecting. Example: the first object
                // at (10, 20) and its copy at (10, 45) give column offset 0 and row offset 25.
                if (d->count == 1 && d->collecting) {
                    d->col_offset = int32_t(x->rect.left) - d->first_left;
                    d->row_offset = int32_t(x->rect.top) - d->first_top;
                    d->collecting = false;
                }
                ++d->count;
            }
        }
    }
    // Only objects seen before the first copy are kept; the first copy itself is already past
    // collecting.
    if (d->collecting) {
        d->objects.push_back(object);
        return 0;
    }
    // Copies and everything after the first copy leave the page again.
    PAGERECORD* page = nullptr;
    // The object leaves the page; a data object's binding is freed first and its host pointer
    // cleared.
    GETOBJECTPAGE(fi->context, object, &page);
    if (data) {
        void* host = nullptr;
        if (!GETDATAINFO(object, nullptr, nullptr, &host) && host) {
            auto* node = *static_cast<BINDINGNODE**>(host);
            if (node) FREEOBJECTHOST(fi, node);
            *static_cast<BINDINGNODE**>(host) = nullptr;
        }
    }
    DESELECTALL(page);
    SELECTOBJ(page, reinterpret_cast<FORMOBJECT*>(object), nullptr);
    REMOVEOBJECT(fi->context, page);
    return 0;
}

}  // extern "C"
