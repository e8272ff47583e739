// Moving the files of an open form: saved record positions, the master move
// that brings the linked files along, the rows of detail blocks walked by
// record or by page, and deleting a record with its detail records.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "records/records.h"
#include "formview/forms/cursors.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/msgnum.h"

using namespace qx::host;

namespace qx::formview {

namespace {

template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// The message the code below treats as a record that has gone from its file; most callers swallow
// it and go on with the other files or rows.
constexpr uint16_t kDeleted = qx::msg::kThereIsAProblemInTheDataFile;
// The soft result for running out of records. Callers turn it into 0 or into a row state, or pass
// it up so a short move can be told from a full one.
constexpr uint16_t kEnd = qx::msg::kEndOfFile;

// Depth-first, with the node before its children: each child group in list order, then each node
// of a group in list order. A parent is therefore always visited before anything that hangs from
// its rows.
void walk_nodes(DATATREENODE* d, const std::function<void(DATATREENODE*)>& step) {
    step(d);
    for (LISTNODE* g = d->children.first; g; g = g->next)
        for (LISTNODE* c = node_as<CHILDGROUP>(g)->nodes.first; c; c = c->next)
            walk_nodes(node_as<TREENODEREF>(c)->node, step);
}

// FE_NO_RECORD when the file or its cursor is missing. Callers treat only ids above zero as stored
// records.
int32_t current_id(FILEOBJECT* f) {
    return f && f->current_cursor ? f->current_cursor->record_id : FE_NO_RECORD;
}

// The index a node's main file is read by.
INDEXREC* node_index(DATATREENODE* d) {
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    if (!first) return nullptr;
    // A sort field with its own index wins over the file's current index. With neither, the result
    // is null and position_at_record falls back to storage order.
    if (d->sort_field && d->sort_field->index) return d->sort_field->index;
    return first->file->current_index;
}

// Places the index (or the storage order) of the file at its current record.
void position_at_record(FILEOBJECT* file, INDEXREC* index) {
    // Only stored records are placed; blank and new records leave the file's position alone.
    const int32_t id = current_id(file);
    if (id <= 0) return;
    // Through a driver index the record is found by both its key image and its id. If the key
    // image cannot be built, the index stays where it was.
    if (index && index->driver_handle) {
        uint8_t bytes[KEYIMAGE_MAX];
        KEYIMAGE key{0, bytes};
        if (FILEKEYFROMINDEX(index, &key)) return;
        if (auto position = qx::fe::driver<DRV_IDXPOSITION>(file)) position(index->driver_handle, &key, uint32_t(id));
    } else {
        FILESETSTOREPOS(file, id);
    }
}

// Reads a record of the file by code; 1 read, 0 none; errors come back.
uint16_t read_by_code(FILEOBJECT* file, INDEXREC* index, uint16_t code, uint16_t* error) {
    uint16_t found = 0;
    *error = catch_errors(TRAP_CALLBACK, [&] {
        // The index is swapped only for this read. The guard's destructor puts the old index back
        // when the lambda's body ends or unwinds, so a caught error does not leave the file on the
        // borrowed index.
        INDEXREC* kept = file->current_index;
        file->current_index = index;
        struct Back {
            FILEOBJECT* f;
            INDEXREC* x;
            ~Back() { f->current_index = x; }
        } back{file, kept};
        found = read_record_retrying(file, index, code, 0);
    });
    return found;
}

// The key image of a field's current value for an index of another file.
uint16_t link_key(FIELDREC* field, INDEXREC* index, KEYIMAGE* key) {
    // A master with no record gives kOutOfData, the same result as an empty text value; callers
    // read that as no link rather than as an error.
    if (!file_has_record(field->file)) return qx::msg::kOutOfData;
    DMLVALUE value{};
    std::string text;
    uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        value_of_field(&value, field, 1);
        // The text is copied into a string owned by this call and the value is repointed at it, so
        // the bytes stay alive through the conversion and the key building below.
        if (value.type & DML_TEXT) {
            text.assign(value.v.str.text ? value.v.str.text : "", value.v.str.len);
            value.v.str.text = text.data();
        }
        if (index->key_field) VALUETOFIELDTYPE(&value, index->key_field);
    });
    if (e) return e;
    // Checked after the conversion, so a value that converts to empty text also counts as no link.
    if ((value.type & DML_TEXT) && value.v.str.len == 0) return qx::msg::kOutOfData;
    return FILEKEYFROMVALUE(index, &value, key);
}

// Reads the first record of file whose key in index equals key: 1 read, 0 none.
uint16_t read_key(FILEOBJECT* file, INDEXREC* index, const KEYIMAGE* key, uint16_t* error) {
    uint16_t found = 0;
    *error = catch_errors(TRAP_CALLBACK, [&] { found = READRECORD(file, index, key, 0x10000u); });
    if (*error) return 0;
    if (!file_has_record(file) || current_id(file) <= 0) return 0;
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE here{0, bytes};
    // The key of the record read is built again and compared with the sought key. A read that
    // stops on a record with another key gives 0, and so does a failure to build that key.
    return FILEKEYFROMINDEX(index, &here) == 0 && FILEKEYCOMPARE(&here, key) == 0 ? 1 : 0;
}

uint16_t blank_record(FILEOBJECT* file) {
    // Any pending new record is discarded first, so the file holds only the blank record created
    // next.
    FILEDISCARDNEW(file);
    return FILENEWREC(file, NR_BLANK | NR_RELEASE);
}

// Falls back to the current window when the form has no owner, so a null form works on whatever
// window is current.
WINDOWCONTEXT* owner_of(FORMINSTANCE* fi) { return fi && fi->owner ? fi->owner : records::current_window(); }

// Moves the node's main file by code and its linked files along; keeps the row.
uint16_t step_node_file(DATATREENODE* d, uint16_t row, uint16_t code) {
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    if (!first) return kEnd;
    uint16_t e = 0;
    const uint16_t found = read_by_code(first->file, node_index(d), code, &e);
    if (e) return e;
    if (!found || current_id(first->file) <= 0) return kEnd;
    // With create set, a linked file with no matching record gets a blank record; its id is not
    // above zero and is stored as 0 in the row.
    if ((e = SYNCNODEFILES(d, 1))) return e;
    // The row is used as it stands as an index into row_ids. The unlinked nodes that reach this
    // through fill_rows keep their rows from index 0.
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        const int32_t id = current_id(fe->file);
        fe->row_ids[row] = id > 0 ? id : 0;
    }
    return 0;
}

// Evaluates (or empties) the bindings of one row of a node.
uint16_t show_row(FORMINSTANCE* fi, DATATREENODE* d, uint16_t row) {
    uint16_t i = 0;
    for (LISTNODE* r = d->rows.first; r; r = r->next, ++i) {
        if (i != row) continue;
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        // Linked nodes keep all loaded records in row_ids and show a window of them from
        // first_index, so their row r lives at first_index + r.
        const uint32_t at = d->linked ? d->first_index + row : row;
        LISTHEAD* bindings = &node_as<ROWGROUP>(r)->bindings;
        // An empty or out-of-range row first clears the child nodes hanging from this row, so no
        // child keeps showing details of a record that is no longer shown.
        if (!first || at >= row_capacity(d) || first->row_ids[at] <= 0) {
            for (LISTNODE* g = d->children.first; g; g = g->next)
                for (LISTNODE* c = node_as<CHILDGROUP>(g)->nodes.first; c; c = c->next)
                    if (node_as<TREENODEREF>(c)->node->parent_row == row) CLEARNODEROWS(fi, node_as<TREENODEREF>(c)->node);
            return REFRESHROWBINDINGS(fi, bindings);
        }
        return FILLNODEROWS(fi, d, row, 1);
    }
    return 0;
}

// Shifts the record ids of an unlinked node's rows by n (positive: up).
void shift_rows(DATATREENODE* d, int n) {
    const int rows = d->rows_shown;
    for (LISTNODE* f = d->files.first; f; f = f->next) {
        int32_t* ids = node_as<TREEFILEENTRY>(f)->row_ids;
        std::vector<int32_t> old(ids, ids + rows);
        // A circular rotation of every file's shown ids. With 4 rows and n = 1 the ids become
        // old[1], old[2], old[3], old[0]; with n = -1 they become old[3], old[0], old[1], old[2].
        // The double modulo keeps a negative n in range.
        for (int r = 0; r < rows; ++r) ids[r] = old[size_t(((r + n) % rows + rows) % rows)];
    }
}

// Fills count rows from start by step: the first with first_code, the
// others with next_code; past the end the rows are emptied when clear is set.
uint16_t fill_rows(FORMINSTANCE* fi, DATATREENODE* d, uint16_t count, uint16_t first_code, uint16_t next_code,
                   bool clear, int start, int step) {
    const FillMark filling;
    PositionList saved;
    // Every read below moves the node's files, so the form positions are saved and put back once
    // the rows are shown.
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    // The records the rows showed, for their watches.
    std::vector<std::vector<int32_t>> before;
    // Taken before any read, so the watch pass below can compare each row's old record with its
    // new one.
    for (LISTNODE* f = d->files.first; f; f = f->next) {
        const int32_t* ids = node_as<TREEFILEENTRY>(f)->row_ids;
        before.emplace_back(ids, ids + d->rows_shown);
    }
    bool ended = false;
    uint16_t e = 0;
    std::vector<uint16_t> rows;
    for (uint16_t i = 0; i < count && !e; ++i) {
        // For BLOCKLAST with 5 rows, start is 4 and step is -1, giving rows 4, 3, 2, 1, 0. A row
        // outside the shown rows ends the loop early.
        const int row = start + i * step;
        if (row < 0 || row >= d->rows_shown) break;
        if (!ended) {
            // Each read continues from where the previous one left the main file, so the rows must
            // be filled in this order.
            uint16_t r = step_node_file(d, uint16_t(row), i == 0 ? first_code : next_code);
            // A first code that finds nothing is tried once more with the next code. A refresh
            // that starts with RD_HERE on a record that has gone therefore goes on with RD_NEXT.
            if (r == kEnd && i == 0 && first_code != next_code) r = step_node_file(d, uint16_t(row), next_code);
            if (r == kEnd) ended = true;
            else if (r) e = r;
        }
        // After the end no more reads are made. The remaining rows are emptied and drawn only when
        // clear is set; otherwise they keep their ids untouched.
        if (ended && clear) CLEARROWIDS(uint16_t(row), d);
        if (!ended || clear) rows.push_back(uint16_t(row));
    }
    (void)first;
    // A row whose record changed moves its watch from the old to the new one.
    size_t k = 0;
    // Skipped entirely when the form keeps its watches. Only files flagged for refresh are
    // watched, and a row whose id did not change keeps its watch.
    for (LISTNODE* f = d->files.first; f && !fi->keep_watches; f = f->next, ++k) {
        auto* fe = node_as<TREEFILEENTRY>(f);
        if (!(fe->file->host.layer_flags & FHL_REFRESH)) continue;
        for (uint16_t r = 0; r < d->rows_shown; ++r) {
            if (fe->row_ids[r] == before[k][r]) continue;
            if (before[k][r] > 0) FILEUNWATCHREC(fe->file, before[k][r]);
            if (fe->row_ids[r] > 0) FILEWATCHREC(fe->file, fe->row_ids[r]);
        }
    }
    for (uint16_t row : rows) {
        if (e) break;
        e = show_row(fi, d, row);
        // A row whose record has gone does not stop the other rows from being shown.
        if (e == kDeleted) e = 0;
    }
    d->fill_state = step > 0 ? 2 : 1;
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    // A record gone from a restored file is not reported. Any other restore error is returned only
    // when the fill itself had none.
    if (!e && r && r != kDeleted) e = r;
    if (e) return e;
    // kEnd tells the caller that the records ran out before count rows were filled.
    return ended ? kEnd : 0;
}

// Places the node's main file on the record of a row (0: none there).
bool place_on_row(DATATREENODE* d, int row) {
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    // A row out of range, or a row with no stored record in the main file, leaves the file
    // unmoved.
    if (row < 0 || row >= d->rows_shown || first->row_ids[row] <= 0) return false;
    if (GOTORECORDPOS(first->file, first->row_ids[row])) return false;
    // The index is realigned too, so the next RD_NEXT or RD_PREV continues from this row's record.
    position_at_record(first->file, node_index(d));
    return true;
}

bool any_row(DATATREENODE* d) {
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    for (uint16_t r = 0; first && r < d->rows_shown; ++r)
        if (first->row_ids[r] > 0) return true;
    return false;
}

// Moves the rows of a linked node to a new first index; all rows shown again.
uint16_t linked_to(FORMINSTANCE* fi, DATATREENODE* d, uint32_t first_index) {
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    // first_index is set before loading, so LOADROW and FILLNODEROWS see the new window.
    d->first_index = first_index;
    uint16_t e = 0;
    // Loads the shown window but stops at records_known. With first_index 8, 4 rows and 10 known
    // records, only indices 8 and 9 are loaded. A row's kEnd does not stop the others.
    for (uint32_t at = first_index; !e && at < d->records_known && at < first_index + d->rows_shown; ++at) {
        e = LOADROW(fi, d, at);
        if (e == kEnd) e = 0;
    }
    if (!e) e = FILLNODEROWS(fi, d, -1, 1);
    // The scroll bar follows the new first_index even when a load failed.
    sync_block_bar(d);
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    if (!e && r && r != kDeleted) e = r;
    return e;
}

FORMINSTANCE* form_of_file(FILEOBJECT* file) {
    WINDOWCONTEXT* w = records::window_of(file);
    if (!w) w = records::current_window();
    return w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
}

// Deletion list: (file, record), unique.
using DeletionList = std::vector<std::pair<FILEOBJECT*, int32_t>>;

// A linear scan keeps each (file, record) pair once, so a detail reached through two links is
// deleted once, at its first position.
void add_deletion(DeletionList& list, FILEOBJECT* f, int32_t id) {
    for (auto& [file, record] : list)
        if (file == f && record == id) return;
    list.emplace_back(f, id);
}

uint16_t collect_details(FORMINSTANCE* fi, FILEOBJECT* master, int32_t id, DeletionList& list, int depth) {
    // The depth limit stops a chain of links that leads back to an earlier file from recursing
    // without end.
    if (depth > 32) return qx::msg::kInternalError;
    for_each_tree_node(fi, [](DATATREENODE*) {});
    std::vector<DATATREENODE*> nodes;
    for_each_tree_node(fi, [&](DATATREENODE* d) {
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        // Only linked nodes whose main file is keyed from a field of this master count as its
        // details.
        if (!d->linked || !first || !first->previous_field || first->previous_field->file != master) return;
        // One node per block is enough: the block's nodes share the link.
        for (DATATREENODE* seen : nodes)
            if (seen->block_node == d->block_node) return;
        nodes.push_back(d);
    });
    for (DATATREENODE* d : nodes) {
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        // The master is put back on the record for each node. LOOKUPALLKEYS reads the link value
        // from the master's current record, and the recursion below moves other files.
        if (uint16_t e = GOTORECORDPOS(master, id)) return e;
        std::vector<int32_t> ids;
        if (uint16_t e = LOOKUPALLKEYS(first->previous_field, first->index, &ids)) return e;
        for (int32_t detail : ids) {
            // Each detail is listed before its own details, so every record precedes those that
            // depend on it. DELETEFORMRECORD walks the list backwards on that basis.
            add_deletion(list, first->file, detail);
            if (uint16_t e = collect_details(fi, first->file, detail, list, depth + 1)) return e;
        }
    }
    return 0;
}

}  // namespace

void for_each_tree_node(FORMINSTANCE* fi, const std::function<void(DATATREENODE*)>& step) {
    for (LISTNODE* n = fi && fi->data_tree ? fi->data_tree->first : nullptr; n; n = n->next)
        walk_nodes(node_as<DATATREENODE>(n), step);
}

uint32_t row_capacity(DATATREENODE* d) {
    // Never zero: an explicit capacity wins, then the shown row count, then 1.
    return d->row_capacity ? d->row_capacity : (d->rows_shown ? d->rows_shown : 1u);
}

uint16_t ensure_row_capacity(FORMINSTANCE* fi, DATATREENODE* d, uint32_t n) {
    const uint32_t have = row_capacity(d);
    // Never below the shown rows. With 5 rows shown, a capacity of 5 and n = 8, want is 8: each
    // file gets 8 zeroed slots and its 5 old ids are copied in. With n = 3 nothing changes.
    const uint32_t want = std::max<uint32_t>(n, d->rows_shown ? d->rows_shown : 1);
    if (want <= have) return 0;
    for (LISTNODE* f = d->files.first; f; f = f->next) {
        auto* fe = node_as<TREEFILEENTRY>(f);
        void* grown = nullptr;
        if (SUBHEAPALLOC(fi->second_heap, 4u * want, &grown) || !grown) return qx::msg::kInsufficientMemory;
        std::memset(grown, 0, 4u * want);
        if (fe->row_ids) {
            std::memcpy(grown, fe->row_ids, 4u * have);
            SUBHEAPFREE(fe->row_ids);
        }
        fe->row_ids = static_cast<int32_t*>(grown);
    }
    // Stored only once every file has its larger array.
    d->row_capacity = want;
    return 0;
}

void unwatch_node_rows(DATATREENODE* d) {
    for (LISTNODE* f = d->files.first; f; f = f->next) {
        auto* fe = node_as<TREEFILEENTRY>(f);
        if (!(fe->file->host.layer_flags & FHL_REFRESH) || !fe->row_ids) continue;
        // The whole capacity is walked, so a linked node also releases records loaded beyond its
        // shown window.
        for (uint32_t r = 0; r < row_capacity(d); ++r)
            if (fe->row_ids[r] > 0) FILEUNWATCHREC(fe->file, fe->row_ids[r]);
    }
}

FORMINSTANCE* current_form_instance() {
    WINDOWCONTEXT* w = records::current_window();
    return w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
}

// With discard_new 0 the list stays active and keeps its entries, so it can be restored again.
uint16_t restore_positions_kept(PositionList* list) { return RESTOREFORMPOSITIONS(list, 0); }

// The nodes read their files through the index current at each move and
// keep no reader of their own: a dropped index leaves nothing behind, and
// the blocks that walk its file are filled again once it is rebuilt.
void form_index_dropped(INDEXREC*) {}

void form_index_rebuilt(INDEXREC* index) {
    FORMINSTANCE* fi = current_form_instance();
    if (!fi || !index || !fi->data_tree) return;
    // Only the current form's top-level nodes are looked at; child nodes are not refreshed here.
    for (LISTNODE* n = fi->data_tree->first; n; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        if (!d->linked && first && first->file == index->file) BLOCKREFRESHNODE(fi, d);
    }
}

uint16_t step_block_rows(FORMINSTANCE* fi, DATATREENODE* d, int direction, uint16_t* moved) {
    *moved = 0;
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    if (!fi || !first || !d->rows_shown) return 0;
    uint16_t e = 0;
    if (d->linked) {
        if (direction > 0) {
            // Past the last known record the block shows one empty row more.
            const uint32_t slot = d->first_index + d->rows_shown;
            // With first_index 3 and 4 rows shown, slot is 7, so capacity grows to at least 8
            // before the window moves to index 4. linked_to loads only known records, so rows past
            // them stay empty.
            if ((e = ensure_row_capacity(fi, d, slot + 1))) return e;
            e = linked_to(fi, d, d->first_index + 1);
        } else {
            if (d->first_index == 0) return 0;
            e = linked_to(fi, d, d->first_index - 1);
        }
        if (!e) *moved = 1;
        // A record gone during the move gives 0 with moved still 0.
        return e == kDeleted ? 0 : e;
    }
    // An unlinked block moves only onto a record that follows.
    e = direction > 0 ? BLOCKNEXTRECORD(fi, d) : BLOCKPREVRECORD(fi, d);
    if (e == kEnd) return 0;
    if (!e) *moved = 1;
    return e;
}

void sync_block_bar(DATATREENODE* d) {
    if (!d || !d->scroll_bar || !d->linked) return;
    uint32_t range = d->records_known, position = d->first_index;
    // The cached scroll state changes only when the bar accepts the new range and position.
    if (FORMSBARPOS(nullptr, nullptr, d->scroll_bar, 0, 0, &range, &position, 2)) return;
    d->scroll_position = int32_t(d->first_index);
    d->scroll_range = d->records_known;
    d->scroll_state = 1;
}

namespace {

// The block a scroll bar tracked by the form library moves.
struct BarClick {
    FORMINSTANCE* instance = nullptr;
    DATATREENODE* node = nullptr;
    // Sticky: once set, later callbacks of the same click return 1 without moving anything.
    uint16_t error = 0;
};
BarClick g_bar;

uint16_t bar_moved(uint16_t, uint16_t, uint32_t old_value, uint32_t new_value, uint32_t, uint32_t) {
    FORMINSTANCE* fi = g_bar.instance;
    DATATREENODE* d = g_bar.node;
    if (!fi || !d || g_bar.error) return 1;
    uint16_t e = 0;
    if (d->linked) {
        // The rows stop where the last record is in the last row.
        const uint32_t last = d->records_known > d->rows_shown ? d->records_known - d->rows_shown : 0;
        const uint32_t to = std::min(new_value, last);
        if (to != d->first_index) e = linked_to(fi, d, to);
        sync_block_bar(d);
    } else {
        // Step codes: 1 a row, 2 a page, 3 the end.
        const bool forward = new_value > old_value;
        // Any jump other than 2 or 3 takes the one-record branch. Equal values count as backward.
        const uint32_t step = forward ? new_value - old_value : old_value - new_value;
        if (step == 2) e = forward ? BLOCKNEXTPAGE(fi, d) : BLOCKPREVPAGE(fi, d);
        else if (step == 3) e = forward ? BLOCKLAST(fi, d) : BLOCKFIRST(fi, d);
        else e = forward ? BLOCKNEXTRECORD(fi, d) : BLOCKPREVRECORD(fi, d);
    }
    // The end of the file is not an error here; any other error ends tracking by returning 1.
    if (e == kEnd) e = 0;
    if (e) g_bar.error = e;
    return e ? 1 : 0;
}

}  // namespace

// A file that no field outside the blocks shows stands on the record the
// form shows for it: the first shown row of the node that holds it nearest
// the front of its files (its main file first).
void place_block_files(FORMINSTANCE* fi) {
    WINDOWCONTEXT* w = owner_of(fi);
    if (!w) return;
    for (LISTNODE* n = w->open_files.first; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        if (!(f->host.layer_flags & FHL_FORM)) continue;
        bool outside = false;
        // A field bound outside the blocks on this file means the form already shows its record,
        // so the file is left where it is.
        for (LISTNODE* b = fi->bindings ? fi->bindings->first : nullptr; b && !outside; b = b->next) {
            const DATABINDING& db = node_as<BINDINGNODE>(b)->binding;
            if ((db.flags & DBF_KIND) == DBK_FIELD && db.target.field.field && db.target.field.field->file == f)
                outside = true;
        }
        if (outside) continue;
        DATATREENODE* chosen = nullptr;
        TREEFILEENTRY* entry = nullptr;
        size_t best = SIZE_MAX;
        // The node holding the file at the smallest position wins. On a tie the strict test keeps
        // the first node in tree order.
        for_each_tree_node(fi, [&](DATATREENODE* d) {
            size_t i = 0;
            for (LISTNODE* e = d->files.first; e; e = e->next, ++i)
                if (node_as<TREEFILEENTRY>(e)->file == f && i < best) {
                    best = i;
                    chosen = d;
                    entry = node_as<TREEFILEENTRY>(e);
                }
        });
        if (!chosen || !entry->row_ids) continue;
        const uint32_t at = chosen->linked ? chosen->first_index : 0;
        // No move when that row has no stored record or the file already stands on it.
        if (at >= row_capacity(chosen) || entry->row_ids[at] <= 0 || current_id(f) == entry->row_ids[at]) continue;
        GOTORECORDPOS(f, entry->row_ids[at]);
    }
}

// Moves a file of the current window's form and refreshes the form: true
// when the move itself found a record.
bool move_form_file(WINDOWCONTEXT* w, FILEOBJECT* file, uint16_t code) {
    auto* fi = static_cast<FORMINSTANCE*>(w->form);
    uint16_t move = 0;
    // Only the form's main file, or a file FORMHASFILE accepts, goes through the master move.
    // Otherwise move stays 0.
    if (file == fi->main_file || FORMHASFILE(file)) {
        move = MOVEFORMMASTER(fi, code, file->current_index, file);
    }
    uint16_t detail = 0;
    // Runs when there was no master move or it ended on kEnd or kDeleted. The blocks walking the
    // file move first, then the linked top-level nodes reload, then the bindings are evaluated.
    // Each stage runs only while the results so far are none or end.
    if (!move || move == kEnd || move == kDeleted) {
        detail = FORMRECORDCHANGED(file, nullptr, uint16_t(code & 0x7F));
        if (!detail || detail == kEnd) {
            for (LISTNODE* n = fi->data_tree ? fi->data_tree->first : nullptr; n && (!detail || detail == kEnd);
                 n = n->next) {
                auto* d = node_as<DATATREENODE>(n);
                if (d->linked) {
                    const uint16_t e = LOADBLOCKNODE(fi, d, 1);
                    if (e && e != kDeleted) detail = e;
                }
            }
            if (!detail || detail == kEnd) {
                const uint16_t e = EVALBINDINGLIST(fi, fi->bindings, nullptr, 1);
                if (e) detail = e;
            }
        }
    }
    if (!detail || detail == kEnd) place_block_files(fi);
    // whole is set only when both stages reported nothing but none, end or a deleted record.
    const bool whole = (!move || move == kEnd || move == kDeleted) && (!detail || detail == kEnd || detail == kDeleted);
    // In full unless the window shows the page as a full drawing left it and
    // the changed values drawn alone give the same pixels.
    const uint16_t drawn = PAINTFORMPARTS(fi, whole && !values_drawn_alone(fi) ? 0x87FF : 0x17E0);
    // A real master error wins over the paint result. A detail error replaces it unless it is only
    // kEnd and something else is set. kEnd itself is never raised.
    uint16_t e = (move && move != kEnd && move != kDeleted) ? move : drawn;
    if (detail && (detail != kEnd || !e)) e = detail;
    if (e == kEnd && move != kEnd) e = 0;
    if (e == kEnd) e = 0;
    if (e && e != kDeleted) raise_error(e);
    // True only when the master move gave no result code and the file stands on a stored record.
    return move == 0 && file_has_record(file) && current_id(file) > 0;
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

uint16_t SAVEFORMPOSITIONS(FORMINSTANCE* fi, PositionList* out) {
    // The list is emptied and marked active even when there is no window; it then stays empty.
    out->entries.clear();
    out->active = true;
    WINDOWCONTEXT* w = owner_of(fi);
    if (!w) return 0;
    for (LISTNODE* n = w->open_files.first; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        if (!(f->host.layer_flags & FHL_FORM)) continue;
        POSITIONENTRY p{};
        p.file = f;
        p.record_id = current_id(f);
        // A file on id 0 remembers its cursor entry, so the restore can tell whether that blank
        // record became a pending new record meanwhile.
        p.blank = p.record_id == 0 && f->current_cursor ? f->current_cursor->entry : nullptr;
        p.valid = 1;
        p.index = f->current_index;
        if (p.index) FILESAVEINDEXPOS(p.index, p.index_position);
        FILESAVEPOS(f, p.storage_position);
        out->entries.push_back(p);
    }
    return 0;
}

uint16_t RESTOREFORMPOSITIONS(PositionList* list, uint16_t discard_new) {
    uint16_t deleted = 0;
    for (POSITIONENTRY& p : list->entries) {
        // Entries marked invalid, such as records DELETEFORMRECORD removed, are skipped.
        if (!p.valid) continue;
        const int32_t id = p.record_id;
        // The blank record saved has become a pending new record: the file
        // stays on it.
        const CURSORREC* c = p.file->current_cursor;
        if (id == 0 && p.blank && c && c->entry == p.blank && c->record_id < 0 && c->record_id != FE_NO_RECORD) {
            if (p.index) FILERESTOREINDEXPOS(p.index, p.index_position);
            continue;
        }
        uint16_t e = 0;
        // Stored ids and FE_NO_RECORD move the file, FE_NO_RECORD as id 0. Other ids skip the move
        // but still get their index and storage positions back.
        if (id > 0 || id == FE_NO_RECORD) {
            e = GOTORECORDPOS(p.file, id > 0 ? id : 0);
        }
        if (!e) {
            if (p.index) FILERESTOREINDEXPOS(p.index, p.index_position);
            FILERESTOREPOS(p.file, p.storage_position);
        }
        if (e == kDeleted) {
            // Gone meanwhile: the file is left on no record.
            if (CURSORREC* c = p.file->current_cursor) {
                FILECURSORDETACH(c);
                FILESETCURSOR(p.file, c);
            }
            deleted = e;
            continue;
        }
        // Any other error stops at once. Later files are not restored and the list stays active.
        if (e) return e;
    }
    if (discard_new) {
        list->entries.clear();
        list->active = false;
    }
    // kDeleted when at least one saved record had gone, else 0.
    return deleted;
}

uint16_t GOTORECORDPOS(FILEOBJECT* file, int32_t id) {
    CURSORREC* c = file->current_cursor;
    if (!c) return 0;
    // id 0 matches a cursor on FE_NO_RECORD, so asking for no record on a file already on none
    // does nothing.
    if (c->record_id == id || (id == 0 && c->record_id == FE_NO_RECORD)) return 0;
    // A new record not stored yet stays where it is.
    if (c->record_id < 0 && c->record_id != FE_NO_RECORD) return 0;
    // Detach, go to the record, then set the cursor back on the file; the first error ends the
    // sequence.
    if (uint16_t e = FILECURSORDETACH(c)) return e;
    if (uint16_t e = FILECURSORGOTO(c, id)) return e;
    return FILESETCURSOR(file, c);
}

uint16_t MAKELINKKEY(FIELDREC* field, INDEXREC* index, KEYIMAGE* out) {
    // A null field or index is a parameter error here, while LOOKUPALLKEYS returns an empty list
    // for the same input.
    if (!field || !index) return qx::msg::kInvalidParameter;
    return link_key(field, index, out);
}

uint16_t LOOKUPALLKEYS(FIELDREC* field, INDEXREC* index, std::vector<int32_t>* out) {
    out->clear();
    if (!field || !index) return 0;
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE key{0, bytes};
    uint16_t e = link_key(field, index, &key);
    if (e == qx::msg::kOutOfData) return 0;
    if (e) return e;
    FILEOBJECT* file = index->file;
    // Files shared neither as dBASE nor as SQL go through an index reader. The others are read
    // record by record below, which moves the file.
    if (!(file->share & (SH_DBASE | SH_SQL))) {
        // The storage driver's own index is read through a reader of its
        // own: no record is read, the file stays where it is.
        INDEXREADER* reader = nullptr;
        e = OPENINDEXREADER(file, index, &reader);
        if (e && e != kEnd) return e;
        e = READERKEYIDS(reader, &key, out);
        FREEINDEXREADER(reader);
        return e == qx::msg::kOutOfData ? 0 : e;
    }
    uint16_t found = read_key(file, index, &key, &e);
    while (!e && found) {
        const int32_t id = current_id(file);
        // A repeated id ends the walk, so a read that returns to a listed record cannot loop.
        if (std::find(out->begin(), out->end(), id) != out->end()) break;
        out->push_back(id);
        uint16_t r = 0;
        r = catch_errors(TRAP_CALLBACK, [&] { found = READRECORD(file, index, nullptr, RD_NEXT | 0x10000u); });
        if (r) {
            e = r;
            break;
        }
        if (!found || current_id(file) <= 0) break;
        uint8_t here_bytes[KEYIMAGE_MAX];
        KEYIMAGE here{0, here_bytes};
        // The key is compared again after each step; the first record with another key ends the
        // list.
        found = FILEKEYFROMINDEX(index, &here) == 0 && FILEKEYCOMPARE(&here, &key) == 0;
    }
    return e == kEnd ? 0 : e;
}

uint16_t SYNCNODEFILES(DATATREENODE* d, uint16_t create) {
    TREEFILEENTRY* previous = nullptr;
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        // The first entry is the node's main file and is left as it is. Each later entry is read
        // by a key built from its previous_field.
        if (!previous) {
            previous = fe;
            continue;
        }
        previous = fe;
        if (!fe->previous_field || !fe->index) continue;
        uint8_t bytes[KEYIMAGE_MAX];
        KEYIMAGE key{0, bytes};
        uint16_t e = link_key(fe->previous_field, fe->index, &key);
        uint16_t found = 0;
        // Files are synced in list order, so a link field on a file earlier in the list sees that
        // file's new record.
        if (!e) found = read_key(fe->file, fe->index, &key, &e);
        if (e == qx::msg::kOutOfData || e == kEnd) e = 0;
        if (e) return e;
        if (!found) {
            // Without create, a missing detail returns kEnd and later files are not touched. With
            // create, it gets a blank record and the sync goes on.
            if (!create) return kEnd;
            if ((e = blank_record(fe->file))) return e;
        }
    }
    return 0;
}

uint16_t SYNCTREEPOSITIONS(FORMINSTANCE*, DATATREENODE* d) {
    // The files moved in this pass: the node's own stay where they are.
    std::vector<FILEOBJECT*> synced;
    auto is_synced = [&](FILEOBJECT* f) { return std::find(synced.begin(), synced.end(), f) != synced.end(); };
    // The node's own files are marked first, so an ancestor that shares a file never moves it off
    // the node's record.
    for (LISTNODE* n = d->files.first; n; n = n->next) synced.push_back(node_as<TREEFILEENTRY>(n)->file);
    for (DATATREENODE* child = d; child->parent; child = child->parent) {
        DATATREENODE* p = child->parent;
        // A child on parent_row 2 of a linked parent with first_index 5 reads the parent's
        // row_ids[7]. Under an unlinked parent it reads row_ids[2].
        const uint32_t at = p->linked ? p->first_index + child->parent_row : child->parent_row;
        for (LISTNODE* n = p->files.first; n; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            if (is_synced(fe->file)) continue;
            // An index past the capacity, or a row with no stored record, sends the file to no
            // record.
            const int32_t id = at < row_capacity(p) ? fe->row_ids[at] : 0;
            const uint16_t e = GOTORECORDPOS(fe->file, id > 0 ? id : 0);
            synced.push_back(fe->file);
            if (e) return e;
        }
    }
    return 0;
}

uint16_t MOVEFORMMASTER(FORMINSTANCE* fi, uint16_t code, INDEXREC* index, FILEOBJECT* file) {
    if (!fi || !file) return 0;
    const FillMark moving;
    WINDOWCONTEXT* w = owner_of(fi);
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    for (LISTNODE* n = w ? w->open_files.first : nullptr; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        // The marks of every open file are cleared, so the propagation starts from the master
        // alone.
        f->host.form_usage = uint16_t(f->host.form_usage & ~(FUM_MOVED | FUM_BLANKED));
    }
    uint16_t result = 0;
    uint16_t e = 0;
    const uint16_t found = read_by_code(file, index, code, &e);
    if (!e && !found) {
        result = kEnd;
        if (file_has_record(file) && current_id(file) > 0) {
            // The file stays on its record: nothing else moves.
            RESTOREFORMPOSITIONS(&saved, 1);
            return kEnd;
        }
        // A master left without a record is marked blanked, so every file linked from it gets a
        // blank record too.
        file->host.form_usage |= FUM_BLANKED;
    }
    if (!e) {
        file->host.form_usage |= FUM_MOVED;
        // Passes over the link table repeat until no link has exactly one moved side, so moves
        // spread outward from the master. With links A–B and B–C and A moved, one pass moves B and
        // then C, and the next pass finds nothing to do.
        for (bool more = true; more && !e;) {
            more = false;
            for (uint16_t i = 0; i < fi->link_count && !e; ++i) {
                const LINKENTRY& l = fi->link_table[i];
                const bool one = l.file1->host.form_usage & FUM_MOVED, two = l.file2->host.form_usage & FUM_MOVED;
                if (one == two) continue;
                FILEOBJECT* master = one ? l.file1 : l.file2;
                FILEOBJECT* detail = one ? l.file2 : l.file1;
                FIELDREC* master_field = one ? l.field1 : l.field2;
                FIELDREC* detail_field = one ? l.field2 : l.field1;
                more = true;
                bool blank = master->host.form_usage & FUM_BLANKED;
                if (!blank) {
                    // A detail field without an index ends the whole propagation with result 1:
                    // the break leaves the pass and more is false.
                    if (!detail_field->index) {
                        result = 1;
                        more = false;
                        break;
                    }
                    uint8_t bytes[KEYIMAGE_MAX];
                    KEYIMAGE key{0, bytes};
                    uint16_t k = link_key(master_field, detail_field->index, &key);
                    uint16_t hit = 0;
                    if (!k) hit = read_key(detail, detail_field->index, &key, &k);
                    // kOutOfData and kEnd are not errors; they leave hit at 0, so the detail is
                    // blanked.
                    if (k && k != qx::msg::kOutOfData && k != kEnd) e = k;
                    blank = !hit;
                }
                if (!e && blank) {
                    // The detail is marked blanked, so the files linked from it are blanked in
                    // turn.
                    e = blank_record(detail);
                    detail->host.form_usage |= FUM_BLANKED;
                }
                detail->host.form_usage |= FUM_MOVED;
            }
        }
    }
    if (e) {
        RESTOREFORMPOSITIONS(&saved, 1);
        result = e;
    } else if (result == kEnd && ((code & 0x7F) == RD_FIRST || (code & 0x7F) == RD_LAST)) {
        // An empty master: every file of the form shows a new blank record.
        for (LISTNODE* n = w ? w->open_files.first : nullptr; n; n = n->next) {
            auto* f = reinterpret_cast<FILEOBJECT*>(n);
            if (f->host.layer_flags & FHL_FORM) blank_record(f);
        }
        // Rows are cleared after the blanks are made, so no block keeps the ids of records from
        // before the move.
        CLEARALLROWS(fi);
    }
    if (fi->form_object) g_above.count_change(fi->form_object, 1);
    return result;
}

uint16_t BLOCKFIRST(FORMINSTANCE* fi, DATATREENODE* d) {
    if (!d->files.first) return 0;  // a block of formulas alone walks no file
    if (d->linked) return linked_to(fi, d, 0);
    return fill_rows(fi, d, d->rows_shown, RD_FIRST, RD_NEXT, true, 0, 1);
}

uint16_t BLOCKLAST(FORMINSTANCE* fi, DATATREENODE* d) {
    if (!d->files.first) return 0;  // a block of formulas alone walks no file
    if (d->linked) {
        // 10 known records with 4 rows shown start the window at 6; fewer records than rows start
        // it at 0.
        const uint32_t first = d->records_known > d->rows_shown ? d->records_known - d->rows_shown : 0;
        return linked_to(fi, d, first);
    }
    uint16_t e = fill_rows(fi, d, d->rows_shown, RD_LAST, RD_PREV, true, d->rows_shown - 1, -1);
    if (e == kEnd) {
        // Fewer records than rows: the first filled row becomes the top row.
        int empty = 0;
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        while (empty < d->rows_shown && first->row_ids[empty] <= 0) ++empty;
        if (empty && empty < d->rows_shown) {
            shift_rows(d, empty);
            for (uint16_t r = 0; r < d->rows_shown; ++r) show_row(fi, d, r);
        }
    }
    return e;
}

uint16_t BLOCKREFRESHNODE(FORMINSTANCE* fi, DATATREENODE* d) {
    if (!d->files.first) return 0;  // a block of formulas alone walks no file
    if (d->linked) return linked_to(fi, d, d->first_index);
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    // The top row's record is the anchor. With no record there, the block starts from the first
    // record.
    const int32_t top = first ? first->row_ids[0] : 0;
    if (top <= 0) return BLOCKFIRST(fi, d);
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    uint16_t e = GOTORECORDPOS(first->file, top);
    // The main file and its index go to the top record. The fill reads it with RD_HERE and the
    // rest with RD_NEXT; if the record is gone, the retry reads the next one.
    if (!e) position_at_record(first->file, node_index(d));
    if (!e) e = fill_rows(fi, d, d->rows_shown, RD_HERE, RD_NEXT, true, 0, 1);
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    return e ? e : r;
}

uint16_t BLOCKNEXTRECORD(FORMINSTANCE* fi, DATATREENODE* d) {
    if (!d->files.first) return 0;  // a block of formulas alone walks no file
    if (d->linked) {
        // With first_index 6, 4 rows and 10 known records, the last row already shows index 9, so
        // this is the end.
        if (d->first_index + d->rows_shown >= d->records_known) return kEnd;
        return linked_to(fi, d, d->first_index + 1);
    }
    const int last = d->rows_shown - 1;
    if (!any_row(d)) return BLOCKFIRST(fi, d);
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    uint16_t e = 0;
    if (!place_on_row(d, last)) {
        e = kEnd;
    } else {
        // Rotating up puts the top row's ids in the last row, where the next record overwrites
        // them. At the end the rotation is undone, and clear is false so the old ids come back
        // intact.
        shift_rows(d, 1);
        e = fill_rows(fi, d, 1, RD_NEXT, RD_NEXT, false, last, 1);
        // fill_rows already drew the last row; the rows above are drawn again only after a
        // successful read.
        if (e == kEnd) shift_rows(d, -1);
        else
            for (int r = 0; r < last && !e; ++r) e = show_row(fi, d, uint16_t(r));
    }
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    return e ? e : (r == kDeleted ? 0 : r);
}

uint16_t BLOCKPREVRECORD(FORMINSTANCE* fi, DATATREENODE* d) {
    if (!d->files.first) return 0;  // a block of formulas alone walks no file
    if (d->linked) {
        if (d->first_index == 0) return kEnd;
        return linked_to(fi, d, d->first_index - 1);
    }
    if (!any_row(d)) return BLOCKLAST(fi, d);
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    uint16_t e = 0;
    if (!place_on_row(d, 0)) {
        e = kEnd;
    } else {
        // Rotating down puts the bottom row's ids in row 0 for the previous record to overwrite.
        // At the end the rotation is undone.
        shift_rows(d, -1);
        e = fill_rows(fi, d, 1, RD_PREV, RD_PREV, false, 0, 1);
        if (e == kEnd) shift_rows(d, 1);
        else
            for (int r = 1; r < d->rows_shown && !e; ++r) e = show_row(fi, d, uint16_t(r));
    }
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    return e ? e : (r == kDeleted ? 0 : r);
}

uint16_t BLOCKNEXTPAGE(FORMINSTANCE* fi, DATATREENODE* d) {
    if (!d->files.first) return 0;  // a block of formulas alone walks no file
    if (d->linked) {
        // A page less one row, kept within the known records. With 5 rows, first_index 0 and 7
        // known records, the step is min(4, 2) = 2, and kEnd reports the short page.
        const uint32_t step = std::min<uint32_t>(d->rows_shown > 1 ? d->rows_shown - 1u : 1u,
                                                 d->records_known > d->first_index + d->rows_shown
                                                     ? d->records_known - d->first_index - d->rows_shown
                                                     : 0u);
        if (!step) return kEnd;
        const uint16_t e = linked_to(fi, d, d->first_index + step);
        return e ? e : (step < uint32_t(d->rows_shown - 1) ? kEnd : 0);
    }
    uint16_t e = 0;
    // One record at a time, rows shown less one times and at least once. The first end or error
    // stops the page and is returned.
    for (int i = 0; i < std::max(1, d->rows_shown - 1) && !e; ++i) e = BLOCKNEXTRECORD(fi, d);
    return e;
}

uint16_t BLOCKPREVPAGE(FORMINSTANCE* fi, DATATREENODE* d) {
    if (!d->files.first) return 0;  // a block of formulas alone walks no file
    if (d->linked) {
        // With first_index 2 and 5 rows shown, the step is 2 rather than 4.
        const uint32_t step = std::min<uint32_t>(d->rows_shown > 1 ? d->rows_shown - 1u : 1u, d->first_index);
        if (!step) return kEnd;
        const uint16_t e = linked_to(fi, d, d->first_index - step);
        return e ? e : (step < uint32_t(d->rows_shown - 1) ? kEnd : 0);
    }
    uint16_t e = 0;
    for (int i = 0; i < std::max(1, d->rows_shown - 1) && !e; ++i) e = BLOCKPREVRECORD(fi, d);
    return e;
}

uint16_t FORMRECORDCHANGED(FILEOBJECT* file, void*, uint16_t kind) {
    FORMINSTANCE* fi = current_form_instance();
    if (!fi || !fi->data_tree) return 0;
    // Kinds with either of these bits set get kEnd before any node is looked at.
    if (kind & 0x60) return kEnd;
    for (LISTNODE* n = fi->data_tree->first; n; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        // Only top-level unlinked nodes whose main file is this file follow it.
        if (d->linked || !first || first->file != file) continue;
        uint16_t e = 0;
        switch (kind) {
            case 0:
                // The file's current record becomes the top row and the other files' top ids are
                // cleared before refilling. A file without a stored record empties the node.
                if (file_has_record(file) && current_id(file) > 0) {
                    for (LISTNODE* f = d->files.first; f; f = f->next) node_as<TREEFILEENTRY>(f)->row_ids[0] = 0;
                    first->row_ids[0] = current_id(file);
                    e = BLOCKREFRESHNODE(fi, d);
                } else {
                    e = CLEARNODEROWS(fi, d);
                }
                break;
            case RD_FIRST: e = BLOCKFIRST(fi, d); break;
            case RD_LAST: e = BLOCKLAST(fi, d); break;
            case RD_NEXT: e = BLOCKNEXTRECORD(fi, d); break;
            case RD_PREV: e = BLOCKPREVRECORD(fi, d); break;
            case RD_HERE: e = BLOCKREFRESHNODE(fi, d); break;
            default: return kEnd;
        }
        // kEnd from one node lets the others go on; any other error stops.
        if (e && e != kEnd) return e;
    }
    return 0;
}

uint16_t MOVEBLOCKROWS(FORMINSTANCE* fi, uint16_t code, uint16_t lock, uint16_t wait, DATATREENODE* d) {
    const FillMark moving;
    const uint16_t move = code & 0x1F;
    const bool page = code & 0x8000;
    uint16_t e = 0;
    // A linked node with no known records moves only for RD_HERE; other codes just reset the row
    // state.
    if (d->linked && !d->records_known && move != RD_HERE) {
        d->row_state = 0;
        return 0;
    }
    // An unlinked node's shown records are not watched while its rows move;
    // the records of the new rows are watched again, however the move ends.
    struct Watch {
        DATATREENODE* node;
        ~Watch() {
            if (node) WATCHNODERECORDS(node);
        }
    } watch{d->linked ? nullptr : d};
    if (!d->linked) FOREACHROWRECORD(d, [](FILEOBJECT* file, int32_t id) { return FILEUNWATCHREC(file, id); });
    switch (move) {
        case RD_FIRST: e = BLOCKFIRST(fi, d); break;
        case RD_LAST: e = BLOCKLAST(fi, d); break;
        case RD_NEXT: e = page ? BLOCKNEXTPAGE(fi, d) : BLOCKNEXTRECORD(fi, d); break;
        case RD_PREV: e = page ? BLOCKPREVPAGE(fi, d) : BLOCKPREVRECORD(fi, d); break;
        case RD_HERE: e = d->linked ? 0 : BLOCKREFRESHNODE(fi, d); break;
        default: return qx::msg::kInvalidStatement;
    }
    if (e == kEnd) {
        // -1 marks a move that hit the end and 0 a move that worked. A real error leaves the state
        // as it was.
        d->row_state = -1;
        e = 0;
    } else if (!e) {
        d->row_state = 0;
    }
    if (e || !lock) return e;
    // Every shown row's records are locked; a deleted one does not stop the rest.
    PositionList saved;
    if ((e = SAVEFORMPOSITIONS(fi, &saved))) return e;
    uint16_t first_error = 0;
    for (uint16_t r = 0; r < d->rows_shown; ++r) {
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        const uint32_t at = d->linked ? d->first_index + r : r;
        if (!first || at >= row_capacity(d) || first->row_ids[at] <= 0) continue;
        // The row's files are placed first, since LOCKFORMRECORD locks each file's current record.
        uint16_t g = GOTOBLOCKROW(d, r);
        if (!g) {
            for (LISTNODE* f = d->files.first; f && !g; f = f->next) {
                uint16_t locked = 0;
                g = LOCKFORMRECORD(fi, node_as<TREEFILEENTRY>(f)->file, wait ? 0 : 1, &locked);
            }
        }
        // A deleted record is remembered but does not stop the other rows. Any other error
        // replaces it and ends the loop.
        if (g == kDeleted) {
            if (!first_error) first_error = g;
            continue;
        }
        if (g) {
            first_error = g;
            break;
        }
    }
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    return first_error ? first_error : (r == kDeleted ? 0 : r);
}

uint16_t BLOCKSCROLLCLICK(FORMINSTANCE* fi, SBARRECORD* bar) {
    DATATREENODE* d = nullptr;
    for_each_tree_node(fi, [&](DATATREENODE* n) {
        if (!d && bar && n->scroll_bar == bar) d = n;
    });
    WINDOWCONTEXT* w = owner_of(fi);
    // A click the form cannot act on sounds the alert and is not an error.
    if (!d || !d->files.first || !w || !w->window || !fi->context || !fi->current_page) {
        alert_sound();
        return 0;
    }
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    // Ancestors' files go to the rows this node hangs from before tracking starts.
    uint16_t e = SYNCTREEPOSITIONS(fi, d);
    if (!e) {
        qxplat::HDC dc = qxplat::GetDC(w->window);
        if (dc) {
            qxplat::SetWindowOrg(dc, w->scroll_x, w->scroll_y);
            // The global is replaced only while tracking and then put back, so an outer click's
            // state survives.
            const BarClick outer = g_bar;
            g_bar = BarClick{fi, d, 0};
            DOFORMSBAR(fi->context, fi->current_page, bar, w->window, dc, bar_moved, 0);
            e = g_bar.error;
            g_bar = outer;
            qxplat::ReleaseDC(w->window, dc);
        }
    }
    // If the window shows another form after tracking, nothing is restored or drawn.
    if (w->form != fi) return e;
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    if (!e && r && r != kDeleted) e = r;
    const uint16_t drawn = PAINTFORMPARTS(fi, 0x17E0);
    return e ? e : drawn;
}

uint16_t LOCKFORMRECORD(FORMINSTANCE* fi, FILEOBJECT* file, uint16_t, uint16_t* locked) {
    *locked = 0;
    CURSORREC* c = file->current_cursor;
    const int32_t id = current_id(file);
    // No cursor, no stored record, or a file not shared for writing or shared deny-write returns 0
    // unlocked.
    if (!c || id <= 0 || !(file->share & SH_WRITE) || (file->share & SH_DENYWRITE)) return 0;
    if (uint16_t e = FILELOCKREC(file, id)) return e;
    uint16_t e = FILESETCURSOR(file, c);
    if (!e && fi) e = REFRESHFILEVALUES(fi, 0, file, 0);
    // If setting the cursor or refreshing the values fails, the lock is released, so locked is 1
    // only when all steps succeed.
    if (e) {
        FILEUNLOCKREC(file, id, 0);
        return e;
    }
    *locked = 1;
    return 0;
}

uint16_t DELETEFORMRECORD(FILEOBJECT* file, uint16_t with_details, uint16_t lock) {
    // With no form found, no details are collected and positions are saved for the current window.
    FORMINSTANCE* fi = form_of_file(file);
    const int32_t id = current_id(file);
    if (id <= 0) return qx::msg::kNoRecordSelected;
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    DeletionList list;
    list.emplace_back(file, id);
    uint16_t e = with_details && fi ? collect_details(fi, file, id, list, 0) : 0;
    // With the lock flag every record of the list is locked first: a refusal
    // releases them and deletes nothing.
    std::vector<std::pair<FILEOBJECT*, int32_t>> held;
    if (!e && lock) {
        for (auto& [f, r] : list) {
            // Files not shared for writing, or shared deny-write, are deleted without a lock.
            if (!(f->share & SH_WRITE) || (f->share & SH_DENYWRITE)) continue;
            e = FILELOCKREC(f, r);
            if (e) break;
            held.emplace_back(f, r);
        }
        // A refused lock releases the locks already taken, newest first.
        if (e)
            for (auto it = held.rbegin(); it != held.rend(); ++it) FILEUNLOCKREC(it->first, it->second, 0);
    }
    if (!e) {
        // Saved positions on records about to go are marked invalid, so the restore does not
        // return to them.
        for (POSITIONENTRY& p : saved.entries)
            for (auto& [f, r] : list)
                if (p.file == f && p.record_id == r) p.valid = 0;
        // Details go before their masters; the file goes on to the record
        // after the master.
        for (auto it = list.rbegin(); it != list.rend() && !e; ++it) {
            // The first error stops the loop; entries nearer the front of the list, the master
            // among them, are then not deleted.
            e = GOTORECORDPOS(it->first, it->second);
            // The master is the list's first entry and so the last one walked.
            const bool master = it + 1 == list.rend();
            if (!e) e = FILEDELETEREC(it->first, master ? 1 : 0, master ? it->first->current_index : nullptr);
            // For the master, kEnd from the delete is not an error.
            if (master && e == kEnd) e = 0;
        }
    }
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    return e ? e : (r == kDeleted ? 0 : r);
}

}  // extern "C"
