// The rows of detail blocks as statements, commands and the object model
// reach them: SELECT FORM by row or page, one row made current, new records
// in an empty row, block lookups by object, name and number, row counts.
#include <cstring>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/msgnum.h"

using namespace qx::host;

namespace qx::formview {

namespace {

template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

int32_t g_form_row = 0;

FORMINSTANCE* need_form() {
    FORMINSTANCE* fi = current_form_instance();
    if (!fi) raise_error(qx::msg::kInvalidFormFile);
    return fi;
}

// The node of a block by name and number in its chain (0 or 1: the first).
DATATREENODE* named_node(FORMINSTANCE* fi, const char* name, uint16_t n, uint16_t* error) {
    BLOCKNODE* bn = nullptr;
    if ((*error = FINDBLOCKBYNAME(fi, name, &bn))) return nullptr;
    DATATREENODE* d = nullptr;
    if ((*error = NTHDETAILBLOCK(n ? n : 1, bn, &d))) return nullptr;
    return d;
}

// Reads a row address: the node and the row (0-based) within it.
uint16_t row_address(FORMINSTANCE* fi, const char* block, int32_t n, DATATREENODE** node, uint16_t* row) {
    DATATREENODE* d = nullptr;
    // A named block starts from the first node of its chain. With no name, only the first node of
    // the form's data tree is used.
    if (block && *block) {
        BLOCKNODE* bn = nullptr;
        if (uint16_t e = FINDBLOCKBYNAME(fi, block, &bn)) return e;
        d = bn->chain_first;
    } else {
        d = fi->data_tree && fi->data_tree->first ? node_as<DATATREENODE>(fi->data_tree->first) : nullptr;
    }
    // n is checked before the node, so n < 1 reports out of range even when no node was found.
    if (n < 1) return qx::msg::kNumberOutOfRange;
    if (!d) return qx::msg::kCantFindFormObject;
    if (!block || !*block) {
        // Without a block name the row must fit in the rows shown by that one node.
        if (n > d->rows_shown) return qx::msg::kNumberOutOfRange;
    } else {
        // Past the rows of one node the following nodes of the chain take the rest.
        while (d && n > d->rows_shown) {
            // Example: a chain whose nodes show 5 and 3 rows, with n = 7. Since 7 > 5, n becomes 2
            // in the second node, which gives row 1.
            n -= d->rows_shown;
            d = d->next_of_block;
        }
        if (!d) return qx::msg::kCantFindFormObject;
    }
    *node = d;
    *row = uint16_t(n - 1);
    return 0;
}

// True when any file entry of the node has a positive record id at slot. A slot at or past
// row_capacity never holds, and a node without files holds nothing.
bool slot_holds(DATATREENODE* d, uint32_t slot) {
    for (LISTNODE* f = d->files.first; f; f = f->next) {
        auto* fe = node_as<TREEFILEENTRY>(f);
        if (slot < row_capacity(d) && fe->row_ids[slot] > 0) return true;
    }
    return false;
}

}  // namespace

// Without a form window the file's record at its current index is read again directly. A null file
// gives false.
bool move_record_refresh(WINDOWCONTEXT* window, FILEOBJECT* file, uint16_t code) {
    if (!window || !window->form || !file) {
        return file && read_record_retrying(file, file->current_index, code, 0) != 0;
    }
    return move_form_file(window, file, code);
}

// The node comes from the block name and number, or else is the first node of the data tree. A
// page move is passed to MOVEBLOCKROWS as bit 0x8000 of the code. Without a node, only statement
// callers get an error; others get 0.
uint16_t select_detail_block(uint16_t code, bool page, const char* block, uint16_t n, bool lock, bool wait,
                             bool statement) {
    FORMINSTANCE* fi = need_form();
    DATATREENODE* d = nullptr;
    if (block && *block) {
        uint16_t e = 0;
        d = named_node(fi, block, n, &e);
        if (e) return e;
    } else if (fi->data_tree && fi->data_tree->first) {
        d = node_as<DATATREENODE>(fi->data_tree->first);
    }
    if (!d) return statement ? qx::msg::kInvalidDetailBlockName : 0;
    uint16_t e = MOVEBLOCKROWS(fi, uint16_t(code | (page ? 0x8000 : 0)), lock, wait, d);
    // The form is painted even after a failed move. The move's error wins over the paint's.
    const uint16_t drawn = PAINTFORMPARTS(fi, 0x17E0);
    return e ? e : drawn;
}

int32_t select_form_row(const char* block, int32_t n) {
    FORMINSTANCE* fi = need_form();
    DATATREENODE* d = nullptr;
    uint16_t row = 0;
    if (uint16_t e = row_address(fi, block, n, &d, &row)) raise_error(e);
    if (fi->form_object) g_above.count_change(fi->form_object, 1);
    uint16_t e = GOTOBLOCKROW(d, row);
    // Tree positions are synced after every row move, and the move's own error takes precedence
    // over the sync's.
    const uint16_t s = SYNCTREEPOSITIONS(fi, d);
    if (!e) e = s;
    if (e) raise_error(e);
    // Linked nodes report the absolute record number, for example first_index 10 and row 2 give
    // 13. Unlinked nodes report the 1-based row within the node.
    g_form_row = int32_t(d->linked ? d->first_index + row + 1 : row + 1);
    return g_form_row;
}

int32_t form_row() { return g_form_row; }

// Peeks at the next token and returns false without consuming it unless it is ROW or DROW. Only
// DROW reads a block name and a comma; ROW leaves the block empty.
bool read_row_clause(std::string* block, int32_t* n) {
    int size = 0;
    const uint16_t token = qx::token_at(program_pointer(), &size);
    if (token != TK_ROW && token != TK_DROW) return false;
    skip_bytes(uint16_t(size));
    block->clear();
    if (token == TK_DROW) {
        read_text_clause(15);
        *block = shared_text();
        take_comma();
    }
    *n = read_integer_clause(0);
    return true;
}

uint16_t form_row_address(FORMINSTANCE* fi, const char* block, int32_t n, DATATREENODE** node, uint16_t* row) {
    return row_address(fi, block, n, node, row);
}

void update_form_row(const char* block, int32_t n) {
    FORMINSTANCE* fi = need_form();
    DATATREENODE* d = nullptr;
    uint16_t row = 0;
    if (uint16_t e = row_address(fi, block, n, &d, &row)) raise_error(e);
    // The slot indexes the node's record ids. A linked node is offset by the first record it
    // shows.
    const uint32_t slot = d->linked ? d->first_index + row : row;
    // Slot 0 has no earlier row to check.
    if (slot > 0 && !slot_holds(d, slot - 1)) {
        // Rows are filled in order: the row before must hold a record while
        // any file of the node has one.
        bool any = false;
        for (LISTNODE* f = d->files.first; f; f = f->next)
            if (file_has_record(node_as<TREEFILEENTRY>(f)->file)) any = true;
        if (any) raise_error(qx::msg::kCantPerformOperationOnRequestedRow);
    }
    // Capacity grows to slot + 1 so that row_ids[slot] is valid below.
    if (uint16_t e = ensure_row_capacity(fi, d, slot + 1)) raise_error(e);
    // The known count grows only when this slot is the next one, for example 4 known and slot 4
    // gives 5.
    if (d->linked && d->records_known == slot) ++d->records_known;
    if (fi->form_object) g_above.count_change(fi->form_object, 1);
    PositionList saved;
    const bool nested = d->parent != nullptr;
    // A node under a parent has its form positions saved and moved to it. They are restored after
    // the bindings are evaluated, and before any error is raised.
    if (nested) {
        if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) raise_error(e);
        if (uint16_t e = SYNCTREEPOSITIONS(fi, d)) raise_error(e);
    }
    for (LISTNODE* f = d->files.first; f; f = f->next) {
        auto* fe = node_as<TREEFILEENTRY>(f);
        // An empty row gets new records: a record another row shows stays there.
        const int32_t here = fe->file->current_cursor ? fe->file->current_cursor->record_id : FE_NO_RECORD;
        const bool empty = fe->row_ids[slot] == 0;
        // A new record is made when the file has none, or when it has a current record but this
        // row is still empty. Otherwise the row takes the current record.
        if (!file_has_record(fe->file) || (here > 0 && empty)) {
            // A stored record keeps its entry: the new one gets an entry of
            // its own, blank with its initial values.
            const uint16_t mode = here > 0 ? uint16_t(NR_BLANK | NR_INITIAL) : NR_KEEP;
            if (uint16_t e = FILENEWREC(fe->file, mode)) records::raise_file_error(fe->file, e);
            if (uint16_t e = FILENEWRECID(fe->file)) records::raise_file_error(fe->file, e);
        }
        // The row keeps the current cursor's record id, or 0 when there is no cursor.
        const int32_t id = fe->file->current_cursor ? fe->file->current_cursor->record_id : 0;
        fe->row_ids[slot] = id;
    }
    uint16_t i = 0;
    uint16_t e = 0;
    // Only the row group at index row is evaluated, and its error is raised after positions are
    // restored.
    for (LISTNODE* r = d->rows.first; r; r = r->next, ++i)
        if (i == row) e = EVALBINDINGLIST(fi, &node_as<ROWGROUP>(r)->bindings, nullptr, 1);
    if (nested) RESTOREFORMPOSITIONS(&saved, 1);
    if (e) raise_error(e);
}

// After the delete the record at the current position is shown. When that read fails, the last
// record is shown instead.
void delete_form_record(FILEOBJECT* file, bool cascade) {
    WINDOWCONTEXT* w = records::current_window();
    if (uint16_t e = DELETEFORMRECORD(file, cascade ? 1 : 0, 1)) records::raise_file_error(file, e);
    if (!move_record_refresh(w, file, RD_HERE)) move_record_refresh(w, file, RD_LAST);
}

void delete_form_statement() {
    FORMINSTANCE* fi = need_form();
    WINDOWCONTEXT* w = records::current_window();
    // The current window must show this very form in form view.
    if (!w || !(w->view & WCV_FORM) || w->form != fi) raise_error(qx::msg::kInvalidFormFile);
    // The form's record is its current file's, as SELECT FORM REMOVE takes it.
    FILEOBJECT* master = w->current_file;
    if (!master) raise_error(qx::msg::kNoRecordSelected);
    delete_form_record(master, true);
}

uint16_t index_form(FILEOBJECT* file) {
    FORMINSTANCE* fi = current_form_instance();
    // No form, file or data tree means nothing to do, and 0 is returned.
    if (!fi || !file || !fi->data_tree) return 0;
    // The blocks that walk the file in its own order take the new one; linked
    // blocks keep following their link index.
    uint16_t e = 0;
    for (LISTNODE* n = fi->data_tree->first; n && !e; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        // Skipped are linked nodes, nodes whose first file is another one, and nodes sorted on an
        // indexed field.
        if (d->linked || !first || first->file != file || (d->sort_field && d->sort_field->index)) continue;
        e = BLOCKREFRESHNODE(fi, d);
        // Reaching the end of the file is not an error. The loop stops at the first other error.
        if (e == qx::msg::kEndOfFile) e = 0;
    }
    const uint16_t drawn = PAINTFORMPARTS(fi, 0x17E0);
    return e ? e : drawn;
}

// Gives the count of the first linked node whose count succeeds. Unlinked nodes are ignored, and 0
// is returned when no node qualifies.
int32_t block_row_count(WINDOWCONTEXT* window) {
    auto* fi = window ? static_cast<FORMINSTANCE*>(window->form) : nullptr;
    if (!fi || !fi->data_tree) return 0;
    for (LISTNODE* n = fi->data_tree->first; n; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        if (!d->linked) continue;
        int32_t count = 0;
        if (!BLOCKRECORDCOUNT(d, &count)) return count;
    }
    return 0;
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// Linear search of the form's block nodes by block pointer. *out stays null on failure, and a null
// form finds nothing.
uint16_t FINDFORMBLOCK(FORMINSTANCE* fi, BLOCKNODE** out, DETAILBLOCK* block) {
    *out = nullptr;
    for (LISTNODE* n = fi && fi->block_nodes ? fi->block_nodes->first : nullptr; n; n = n->next)
        if (node_as<BLOCKNODE>(n)->block == block) {
            *out = node_as<BLOCKNODE>(n);
            return 0;
        }
    return qx::msg::kInvalidDetailBlockName;
}

uint16_t FINDBLOCKBYNAME(FORMINSTANCE* fi, const char* name, BLOCKNODE** out) {
    *out = nullptr;
    DETAILBLOCK* block = nullptr;
    char upper[16] = {};
    // At most 15 characters are copied into the zeroed 16-byte buffer, so it stays terminated and
    // longer names are cut.
    std::strncpy(upper, name ? name : "", 15);
    if (!fi) return qx::msg::kInvalidDetailBlockName;
    // A name that no block bears (the empty one too) is FINDDB's 222.
    if (!upper[0] || FINDDB(fi->form, 0, upper, &block) || !block) return qx::msg::kDetailBlockInformationForData;
    return FINDFORMBLOCK(fi, out, block);
}

// n counts from 1: n = 3 follows next_of_block twice.
uint16_t NTHDETAILBLOCK(uint16_t n, BLOCKNODE* block, DATATREENODE** out) {
    *out = nullptr;
    if (!block || n < 1) return qx::msg::kNumberOutOfRange;
    DATATREENODE* d = block->chain_first;
    for (uint16_t i = 1; d && i < n; ++i) d = d->next_of_block;
    if (!d) return qx::msg::kNumberOutOfRange;
    *out = d;
    return 0;
}

uint16_t BLOCKRECORDCOUNT(DATATREENODE* d, int32_t* out) {
    *out = 0;
    if (!d) return qx::msg::kInvalidDetailBlockName;
    if (d->linked) {
        *out = int32_t(d->records_known);
        return 0;
    }
    // Unlinked nodes count up to the highest slot that holds a record, so empty slots below it are
    // counted. Example: with slot 4 the highest filled slot, the count is 5.
    for (int32_t r = int32_t(row_capacity(d)) - 1; r >= 0; --r)
        if (slot_holds(d, uint32_t(r))) {
            *out = r + 1;
            break;
        }
    return 0;
}

uint16_t BLOCKENDOFDATA(DATATREENODE* d, uint16_t* out) {
    *out = d && d->row_state == -1 ? 1 : 0;
    return 0;
}

uint16_t BLOCKNAVIGATE(FORMINSTANCE* fi, uint16_t kind, uint16_t direction, uint16_t lock, uint16_t wait,
                       DATATREENODE* d) {
    if (!fi || !d) return qx::msg::kInvalidDetailBlockName;
    // kind 1 is a page move, marked by bit 0x8000 as in select_detail_block.
    const uint16_t e = MOVEBLOCKROWS(fi, uint16_t(direction | (kind == 1 ? 0x8000 : 0)), lock, wait, d);
    const uint16_t drawn = PAINTFORMPARTS(fi, 0x17E0);
    return e ? e : drawn;
}

uint16_t FILLBLOCKROWS(FORMINSTANCE* fi, BLOCKNODE* block) {
    if (!fi || !block || !block->first_node) return qx::msg::kInvalidDetailBlockName;
    uint16_t e = 0;
    // Linked nodes are loaded from their link; the others move to their first record. The walk
    // stops at the first error, and reaching the end of the file counts as success.
    for (DATATREENODE* d = block->chain_first; d && !e; d = d->next_of_block)
        e = d->linked ? LOADBLOCKNODE(fi, d, 1) : BLOCKFIRST(fi, d);
    return e == qx::msg::kEndOfFile ? 0 : e;
}

uint16_t BLOCKREFRESH(FORMINSTANCE* fi, BLOCKNODE* block) {
    if (!fi || !block || !block->first_node) return qx::msg::kInvalidDetailBlockName;
    uint16_t e = 0;
    // Each node of the chain is refreshed in turn until one fails. Reaching the end of the file
    // counts as success.
    for (DATATREENODE* d = block->chain_first; d && !e; d = d->next_of_block) e = BLOCKREFRESHNODE(fi, d);
    return e == qx::msg::kEndOfFile ? 0 : e;
}

}  // extern "C"
