// Storing what was typed into a form: the value into its field, variable or
// binding, the records an empty detail row needs with their link fields,
// the objects that show a changed variable, the choice of the next object,
// new blank records for the whole form, and saving the records the form
// changed with their final ids put in place of the provisional ones.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/entry.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/msgnum.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// Bit tested on a record entry's flags: pending_ids takes only entries that have it set, and
// DISCARDFORMCHANGES clears it from each form file's cursor flags.
constexpr uint16_t kEntryNew = 0x0200;

template <typename T>
T* node_as(LISTNODE* n) {
    // The cast assumes each of these types begins with its LISTNODE, so that a node pointer and an
    // object pointer are the same address.
    return reinterpret_cast<T*>(n);
}

// Index into a node's row_ids. A linked node's rows are a window that starts at first_index, so
// row 2 with first_index 10 gives slot 12. An unlinked node uses the row itself.
uint32_t slot_of(DATATREENODE* d, uint16_t row) { return d->linked ? d->first_index + row : row; }

int32_t current_id(FILEOBJECT* f) {
    // A missing file or a missing cursor gives FE_NO_RECORD rather than failing.
    return f && f->current_cursor ? f->current_cursor->record_id : FE_NO_RECORD;
}

// The bindings of row r of a node.
LISTHEAD* row_bindings(DATATREENODE* d, uint16_t row) {
    // Counts the row groups from 0. A row past the last group gives null, which callers treat as
    // an internal error or as nothing to evaluate.
    uint16_t i = 0;
    for (LISTNODE* r = d->rows.first; r; r = r->next, ++i)
        if (i == row) return &node_as<ROWGROUP>(r)->bindings;
    return nullptr;
}


// The row of a node's first file entry holds a record.
bool row_holds(DATATREENODE* d, uint32_t slot) {
    // Only the first file entry is consulted.
    auto* first = d->files.first ? node_as<TREEFILEENTRY>(d->files.first) : nullptr;
    // A row holds a record when that entry has row_ids, the slot is below row_capacity, and the id
    // there is nonzero; 0 marks an empty slot.
    return first && first->row_ids && slot < row_capacity(d) && first->row_ids[slot] != 0;
}

// Moves the node's files to a row, the parents' files to the rows above it.
uint16_t goto_slot(FORMINSTANCE* fi, DATATREENODE* d, uint32_t slot) {
    // SYNCTREEPOSITIONS places the parents' files first, and its error stops the move before any
    // of this node's files change.
    if (uint16_t e = SYNCTREEPOSITIONS(fi, d)) return e;
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        // A slot past capacity, or an entry without row_ids, gives id 0, which goto_entry turns
        // into FE_NO_RECORD, so that file stands on no record.
        const int32_t id = fe->row_ids && slot < row_capacity(d) ? fe->row_ids[slot] : 0;
        // The first failing file stops the loop; files earlier in the list have already moved.
        if (uint16_t e = goto_entry(fe->file, id)) return e;
    }
    return 0;
}
// goto_slot with the row turned into a slot by slot_of.
uint16_t goto_row(FORMINSTANCE* fi, DATATREENODE* d, uint16_t row) { return goto_slot(fi, d, slot_of(d, row)); }

// Whether a group of bindings watches a variable: one shows it (or a
// variable not known yet) or a formula reads it.
bool watches(LISTHEAD* bindings, const VARRECORD* variable) {
    for (LISTNODE* n = bindings->first; n; n = n->next) {
        const DATABINDING& b = node_as<BINDINGNODE>(n)->binding;
        const uint16_t kind = b.flags & DBF_KIND;
        // A variable binding whose variable is still null counts as watching any variable.
        if (kind == DBK_VARIABLE && (!b.target.variable.variable || b.target.variable.variable == variable))
            return true;
        // Variable bindings use their own formula and formula bindings theirs; every other kind
        // reads the field target's formula.
        const FORMFORMULA* f = kind == DBK_VARIABLE ? b.target.variable.formula
                               : kind == DBK_FORMULA ? b.target.formula.formula
                                                     : b.target.field.formula;
        if (f && f->references)
            for (LISTNODE* r = f->references->first; r; r = r->next) {
                const auto* ref = node_as<FORMREFNODE>(r);
                // Only references of kind 2 are compared with the variable.
                if (ref->kind == 2 && ref->target == variable) return true;
            }
    }
    return false;
}

// The data object's binding nodes everywhere in the form.
void for_each_binding(FORMINSTANCE* fi, const std::function<void(BINDINGNODE*)>& step) {
    // Form-level bindings come first, then each tree node's row groups in turn. step cannot stop
    // the walk, so callers skip their work once they hold an error.
    for (LISTNODE* n = fi->bindings ? fi->bindings->first : nullptr; n; n = n->next) step(node_as<BINDINGNODE>(n));
    for_each_tree_node(fi, [&](DATATREENODE* d) {
        for (LISTNODE* r = d->rows.first; r; r = r->next)
            for (LISTNODE* b = node_as<ROWGROUP>(r)->bindings.first; b; b = b->next) step(node_as<BINDINGNODE>(b));
    });
}

// Where a pending record of a file stands in the form's rows.
bool find_row_of(FORMINSTANCE* fi, FILEOBJECT* f, int32_t id, DATATREENODE** node, uint32_t* slot) {
    // for_each_tree_node cannot be stopped early, so found makes every later node return at once.
    bool found = false;
    for_each_tree_node(fi, [&](DATATREENODE* d) {
        if (found) return;
        for (LISTNODE* n = d->files.first; n && !found; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            if (fe->file != f || !fe->row_ids) continue;
            // The first match wins: the lowest slot of the first entry for f, in the first node
            // visited that has one.
            const uint32_t cap = row_capacity(d);
            for (uint32_t s = 0; s < cap; ++s)
                if (fe->row_ids[s] == id) {
                    *node = d;
                    *slot = s;
                    found = true;
                    break;
                }
        }
    });
    return found;
}

// Every slot in every node that holds old_id for file f is renamed, so a record shown in several
// places gets new_id everywhere.
void replace_row_id(FORMINSTANCE* fi, FILEOBJECT* f, int32_t old_id, int32_t new_id) {
    for_each_tree_node(fi, [&](DATATREENODE* d) {
        for (LISTNODE* n = d->files.first; n; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            if (fe->file != f || !fe->row_ids) continue;
            const uint32_t cap = row_capacity(d);
            for (uint32_t s = 0; s < cap; ++s)
                if (fe->row_ids[s] == old_id) fe->row_ids[s] = new_id;
        }
    });
}

bool is_form_file(FILEOBJECT* f) { return (f->host.layer_flags & FHL_FORM) != 0; }

// Keeps the window's open files that carry FHL_FORM, in the window's list order; a null window
// gives an empty list.
std::vector<FILEOBJECT*> form_files(WINDOWCONTEXT* w) {
    std::vector<FILEOBJECT*> out;
    for (LISTNODE* n = w ? w->open_files.first : nullptr; n; n = n->next)
        if (is_form_file(reinterpret_cast<FILEOBJECT*>(n))) out.push_back(reinterpret_cast<FILEOBJECT*>(n));
    return out;
}

// The pending records of a file: records stored already first, then the
// new ones in the order they were made.
std::vector<int32_t> pending_ids(FILEOBJECT* f) {
    std::vector<int32_t> ids;
    // The current record counts only when its id is positive and RECORDCHANGED reports a change.
    if (current_id(f) > 0 && RECORDCHANGED(f)) ids.push_back(current_id(f));
    for (LISTNODE* n = f->entries.first; n; n = n->next) {
        auto* e = reinterpret_cast<RECENTRY*>(n);
        // An entry needs the bit set, a real id (neither FE_NO_RECORD nor 0), and an id not
        // already in the list, so the current record is never listed twice.
        if ((e->flags & kEntryNew) && e->record_id != FE_NO_RECORD && e->record_id != 0 &&
            std::find(ids.begin(), ids.end(), e->record_id) == ids.end())
            ids.push_back(e->record_id);
    }
    // Positive ids go first in ascending order, then the rest in descending order. For example,
    // {-3, 7, -1, 2} becomes {2, 7, -1, -3}.
    std::sort(ids.begin(), ids.end(), [](int32_t a, int32_t b) {
        if ((a > 0) != (b > 0)) return a > 0;
        return a > 0 ? a < b : a > b;
    });
    return ids;
}

// Back to the saved positions; a file saved on a pending new record goes
// back to that record.
uint16_t restore_saved(PositionList* saved) {
    // A position saved on a negative id other than FE_NO_RECORD is reached with goto_entry, whose
    // error is ignored. Its valid flag is then cleared before the remaining positions go to
    // RESTOREFORMPOSITIONS.
    for (POSITIONENTRY& p : saved->entries)
        if (p.valid && p.record_id < 0 && p.record_id != FE_NO_RECORD) {
            goto_entry(p.file, p.record_id);
            p.valid = 0;
        }
    return RESTOREFORMPOSITIONS(saved, 1);
}

// On scope exit it restores the positions unless saved has been set to null. Code that restores
// the positions itself first nulls saved, so the work is not done twice.
struct SaveGuard {
    PositionList* saved;
    ~SaveGuard() {
        if (saved) restore_saved(saved);
    }
};

}  // namespace

// No cursor gives 0. A cursor already on id with an entry is left alone. Id 0 counts as
// FE_NO_RECORD, which detaches the cursor and sets it again without going to any record.
uint16_t goto_entry(FILEOBJECT* f, int32_t id) {
    CURSORREC* c = f->current_cursor;
    if (!c) return 0;
    if (c->record_id == id && c->entry) return 0;
    if (id == 0) id = FE_NO_RECORD;
    if (uint16_t e = FILECURSORDETACH(c)) return e;
    if (id != FE_NO_RECORD)
        if (uint16_t e = FILECURSORGOTO(c, id)) return e;
    return FILESETCURSOR(f, c);
}

BINDINGNODE* object_binding(DATAOBJECT* object) {
    void* host = nullptr;
    // A null object, a failing GETDATAINFO or a null host pointer all give null.
    if (!object || GETDATAINFO(object, nullptr, nullptr, &host) || !host) return nullptr;
    // The host pointer is read as pointing at the object's BINDINGNODE pointer.
    return *static_cast<BINDINGNODE**>(host);
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// Copies a master field's value into a detail link field. With a node, only that node's first
// entry for file is used (previous_field into link_field). Without a node, every link_table entry
// whose file2 is file is used.
uint16_t FILLLINKFIELDS(FORMINSTANCE* fi, DATATREENODE* d, uint16_t, FILEOBJECT* file, uint16_t fill_empty) {
    auto set_link = [&](FIELDREC* master, FIELDREC* detail) -> uint16_t {
        if (!master || !detail) return 0;
        // When filling empty fields only, a detail field that already has a value (no FA_NOVALUE)
        // is left as it is.
        if (fill_empty && !(detail->attr & FA_NOVALUE)) return 0;
        // A master file without a record gives nothing to copy, and this is not an error.
        if (!file_has_record(master->file)) return 0;
        DMLVALUE v{};
        // Errors raised while reading the master value come back as a code instead of leaving the
        // function.
        uint16_t e = catch_errors(TRAP_CALLBACK, [&] { value_of_field(&v, master, 1); });
        if (e) return e;
        // Filling empty fields goes through FILEPUTVALUE, otherwise FILEASSIGNFIELD, and the
        // detail's record is then marked.
        e = fill_empty ? FILEPUTVALUE(detail, 0, &v) : FILEASSIGNFIELD(detail, 0, &v);
        if (e) return e;
        return FILEMARKREC(detail->file);
    };
    if (d) {
        for (LISTNODE* n = d->files.first; n; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            if (fe->file != file) continue;
            return set_link(fe->previous_field, fe->link_field);
        }
        // The node has no entry for file.
        return qx::msg::kCantFindThisFile;
    }
    for (uint16_t i = 0; fi->link_table && i < fi->link_count; ++i) {
        LINKENTRY& l = fi->link_table[i];
        // Unlike the node case, all matching link entries are filled, and the first error stops
        // the rest.
        if (l.file2 == file)
            if (uint16_t e = set_link(l.field1, l.field2)) return e;
    }
    return 0;
}

// Gives an empty row a new blank record in every file of its node. Nothing happens outside a
// block, for a node without files, or when the row already holds a record.
uint16_t COMPLETENEWRECORDS(FORMINSTANCE* fi, BINDINGNODE* node) {
    DATATREENODE* d = node ? node->tree_node : nullptr;
    if (!d || !d->files.count) return 0;
    const uint32_t slot = slot_of(d, node->row);
    if (row_holds(d, slot)) return 0;
    // Capacity slot + 1 makes the slot a valid index into each row_ids array.
    if (uint16_t e = ensure_row_capacity(fi, d, slot + 1)) return e;
    // The master's files stand on the parent's row first.
    if (uint16_t e = SYNCTREEPOSITIONS(fi, d)) return e;
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        FILEOBJECT* f = fe->file;
        // The record the file stands on stays pending where it is.
        if (f->current_cursor && f->current_cursor->entry)
            if (uint16_t e = FILECURSORDETACH(f->current_cursor)) return e;
        if (uint16_t e = FILENEWREC(f, NR_BLANK | NR_INITIAL)) return e;
        // FILENEWRECID gives the new record its id, which goes into the row's slot.
        // SAVEFORMRECORDSEX later swaps a negative id there for the stored record's id.
        if (uint16_t e = FILENEWRECID(f)) return e;
        fe->row_ids[slot] = current_id(f);
        // Passing 1 sets only link fields that have no value yet, taken from the master file's
        // current record.
        if (uint16_t e = FILLLINKFIELDS(fi, d, node->row, f, 1)) return e;
    }
    // records_known is raised to cover the new slot: slot 4 with records_known 3 makes it 5.
    if (d->linked && d->records_known <= slot) d->records_known = slot + 1;
    if (fi->form_object) g_above.count_change(fi->form_object, 1);
    return 0;
}

uint16_t STOREFORMVALUE(FORMINSTANCE* fi, BINDINGNODE* node, const char* text, uint16_t length, uint16_t recalc_all) {
    DATABINDING& b = node->binding;
    // A null text gives an empty value; otherwise exactly length bytes are taken, so the text need
    // not end in a zero byte.
    const std::string value(text ? text : "", text ? length : 0);
    switch (b.flags & DBF_KIND) {
        case DBK_FIELD: {
            FIELDREC* field = b.target.field.field;
            if (!field) return qx::msg::kInternalError;
            FILEOBJECT* file = field->file;
            // A field in a row first gets records for the row and then moves the node's files onto
            // it, so the value lands in that row's record.
            if (node->tree_node) {
                if (uint16_t e = COMPLETENEWRECORDS(fi, node)) return e;
                if (uint16_t e = goto_row(fi, node->tree_node, node->row)) return e;
            } else if (!file_has_record(file)) {
                // Outside a row, a file with no record gets a blank new one to take the value.
                if (uint16_t e = FILENEWREC(file, NR_BLANK | NR_INITIAL)) return e;
            }
            // Errors raised while the text is converted come back as a code.
            uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
                SETFIELDFROMTEXT(field, value.c_str(), uint16_t(value.size()));
            });
            if (e) return e;
            if (file->current_record <= 0) {
                // A new record stays pending until the form is saved.
                if (uint16_t r = FILENEWRECID(file)) return r;
            } else if (node->tree_node) {
                // A stored record of a row is written at once: the row's
                // record is not kept once the form moves on.
                if (uint16_t r = FILERECALC(file, std::max<uint16_t>(1, RECALCPASSES))) return r;
                // The recalculated record must pass its checks before it is locked, stored and
                // flushed. The lock is taken only when the held entry has no lock and the file is
                // shared for writing.
                if (uint16_t r = FILECHECKREC(file)) return r;
                RECENTRY* held = file->current_cursor ? file->current_cursor->entry : nullptr;
                if (held && !held->lock_count && (file->share & SH_WRITE))
                    if (uint16_t r = FILELOCKREC(file, file->current_record)) return r;
                if (uint16_t r = STORERECORD(file, 0)) return r;
                if (uint16_t r = flush_file(file)) return r;
            }
            // With recalc_all, every calculated, read-only, not deleted field of the file is
            // recalculated, and not only the stored one.
            if (recalc_all) {
                for (LISTNODE* n = file->fields.first; n; n = n->next) {
                    auto* f = reinterpret_cast<FIELDREC*>(n);
                    if ((f->attr & FA_CALCULATED) && (f->attr & FA_READONLY) && !(f->attr & FA_DELETED))
                        if (uint16_t r = FILECALCFIELD(f)) return r;
                }
            }
            if ((field->attr & FA_CALCULATED))
                if (uint16_t r = FILECALCFIELD(field)) return r;
            // Objects whose formulas follow this field.
            for_each_binding(fi, [&](BINDINGNODE* other) {
                // e carries across calls, so the first error stops further evaluation; the stored
                // object itself is left for later.
                if (!e && other != node) e = EVALDATAOBJECT(fi, other, field, EDO_AFTER | EDO_STORE);
            });
            // kNoRecordSelected from other objects is tolerated; e is overwritten by the next
            // call.
            if (e && e != qx::msg::kNoRecordSelected) return e;
            // The object itself is evaluated without a field argument, then its row's bindings,
            // then the file's values are refreshed for the form.
            e = EVALDATAOBJECT(fi, node, nullptr, EDO_STORE);
            if (e) return e;
            if (node->tree_node)
                if (LISTHEAD* row = row_bindings(node->tree_node, node->row))
                    if (uint16_t r = EVALBINDINGLIST(fi, row, nullptr, 0)) return r;
            return REFRESHFILEVALUES(fi, 0, file, 0);
        }
        case DBK_VARIABLE: {
            DBVARTARGET& t = b.target.variable;
            if (!t.variable) return qx::msg::kInternalError;
            // The element is counted from 1, as the store counts it (0: the variable).
            store_variable_text(t.variable, t.element, value.c_str(),
                                uint16_t(value.size()));
            // Objects that depend on the variable are brought up to date through VARIABLECHANGED.
            return VARIABLECHANGED(fi, t.variable);
        }
        case DBK_FORMULA: {
            uint16_t changed = 0;
            // STOREVALUETEXT reports through changed whether the value differs. Only then is
            // DBF_VALUECHANGED set, which saving or discarding the form clears.
            if (uint16_t e = STOREVALUETEXT(node, value.c_str(), fi->second_heap, &changed)) return e;
            if (changed) b.flags |= DBF_VALUECHANGED;
            return 0;
        }
        // Other kinds store nothing and succeed.
        default: return 0;
    }
}

uint16_t VARIABLECHANGED(FORMINSTANCE* fi, VARRECORD* variable) {
    // The language's events wait meanwhile: held and locked, then given
    // back their own masks.
    const uint16_t locked = event_mask(4), held = event_mask(8);
    change_event_masks(8, 0xFFF, 0);
    change_event_masks(4 | 8, 0xFFF, 1);
    struct Masks {
        uint16_t locked, held;
        // All masks are cleared first, then each one's own saved value is set again.
        ~Masks() {
            change_event_masks(4 | 8, 0xFFF, 0);
            change_event_masks(4, locked, 1);
            change_event_masks(8, held, 1);
        }
    } masks{locked, held};
    uint16_t e = 0;
    // Objects that follow the variable by a clause.
    for_each_binding(fi, [&](BINDINGNODE* other) {
        if (e) return;
        DATABINDING& ob = other->binding;
        // Bindings that show this very variable are skipped here; the watches pass below covers
        // them.
        if ((ob.flags & DBF_KIND) != DBK_VARIABLE || ob.target.variable.variable != variable)
            e = EVALDATAOBJECT(fi, other, variable, EDO_AFTER | EDO_STORE);
    });
    // kNoRecordSelected from any object is not treated as an error.
    if (e && e != qx::msg::kNoRecordSelected) return e;
    // Then every group of bindings that watches it is evaluated afresh, its
    // rows' files standing on the row meanwhile.
    PositionList saved;
    // Positions are saved because goto_row moves the files of every watching row.
    if ((e = SAVEFORMPOSITIONS(fi, &saved))) return e;
    auto settle = [](uint16_t r) { return r == qx::msg::kNoRecordSelected ? uint16_t(0) : r; };
    // The form-level list is evaluated only when one of its bindings watches the variable.
    if (fi->bindings && watches(fi->bindings, variable)) e = settle(EVALBINDINGLIST(fi, fi->bindings, nullptr, 1));
    for_each_tree_node(fi, [&](DATATREENODE* d) {
        uint16_t row = 0;
        // The row counter follows the row groups, and an error ends the walk over this node's
        // rows.
        for (LISTNODE* r = d->rows.first; r && !e; r = r->next, ++row) {
            LISTHEAD* list = &node_as<ROWGROUP>(r)->bindings;
            if (!watches(list, variable)) continue;
            if ((e = goto_row(fi, d, row))) break;
            e = settle(EVALBINDINGLIST(fi, list, nullptr, 1));
        }
    });
    // Positions are restored even after an error. A restore error is returned only when nothing
    // failed before it.
    const uint16_t restored = RESTOREFORMPOSITIONS(&saved, 0);
    if (!e) e = restored;
    return settle(e);
}

// Sets or clears DBT_VARSET on a variable binding or DBT_NUMFORMAT on a formula binding. Any other
// kind returns 0 untouched.
uint16_t SWITCHBINDING(FORMINSTANCE* fi, BINDINGNODE* node, void* reference, uint16_t on) {
    DATABINDING& b = node->binding;
    uint16_t* flags = nullptr;
    uint16_t bit = 0;
    FORMFORMULA* f = nullptr;
    switch (b.flags & DBF_KIND) {
        case DBK_VARIABLE:
            flags = &b.target.variable.flags;
            bit = DBT_VARSET;
            f = b.target.variable.formula;
            break;
        case DBK_FORMULA:
            flags = &b.target.formula.flags;
            bit = DBT_NUMFORMAT;
            f = b.target.formula.formula;
            break;
        default: return 0;
    }
    *flags = on ? uint16_t(*flags | bit) : uint16_t(*flags & ~bit);
    // The code of an object that shows no value (a button) runs.
    if (f && f->code && f->code_length > f->statements + 1 && !(*flags & DBT_SHOWSVALUE)) {
        // The code's error is reported here, not raised.
        const uint16_t length = uint16_t(f->code_length - 1 - f->statements);
        if (uint16_t e = RUNOBJECTCODE(fi, reference, f->code + f->statements, length, node->tree_node ? 1 : 0))
            report_error(0x16, e);
        // When check_reference gives 2 or more, the function returns at once, skipping the refresh
        // and the evaluation below.
        if (reference && g_above.check_reference(static_cast<OBREF*>(reference)) >= 2) return 0;
        if (uint16_t e = REFRESHFILEVALUES(fi, 1, nullptr, 0)) return e == qx::msg::kNoRecordSelected ? 0 : e;
    }
    // Afterwards the bindings of the object's own row, or the form-level list outside a block, are
    // evaluated afresh; kNoRecordSelected counts as success.
    LISTHEAD* list = node->tree_node ? row_bindings(node->tree_node, node->row) : fi->bindings;
    const uint16_t e = list ? EVALBINDINGLIST(fi, list, nullptr, 0) : 0;
    return e == qx::msg::kNoRecordSelected ? 0 : e;
}

// Returns 1 when a row may take input, and 0 when it may not.
uint16_t ROWAVAILABLE(BINDINGNODE* node) {
    DATATREENODE* d = node ? node->tree_node : nullptr;
    if (!d || !d->files.count) return 1;
    const uint32_t slot = slot_of(d, node->row);
    if (row_holds(d, slot)) return 1;
    // Rows fill in order: slot 3 with slot 2 empty gives 0.
    if (slot > 0 && !row_holds(d, slot - 1)) return 0;
    if (d->parent) {
        // A first empty row is available only when the parent's row holds a record; a node without
        // a parent always allows it.
        const uint32_t at = slot_of(d->parent, d->parent_row);
        return row_holds(d->parent, at) ? 1 : 0;
    }
    return 1;
}

// Walks from the object's node up through its parents, resetting row_state at each level. Each
// level whose first file entry has a master field gets DBF_NOENTRY on the field bindings that show
// that master, in the parent's row or in the form-level list at the top.
uint16_t FREEZEMASTERFIELDS(FORMINSTANCE* fi, BINDINGNODE* node) {
    for (DATATREENODE* d = node ? node->tree_node : nullptr; d; d = d->parent) {
        auto* first = d->files.first ? node_as<TREEFILEENTRY>(d->files.first) : nullptr;
        FIELDREC* master = first ? first->previous_field : nullptr;
        d->row_state = 0;
        if (!master) continue;
        LISTHEAD* list = fi->bindings;
        if (d->parent) {
            list = row_bindings(d->parent, d->parent_row);
            // A parent row without a row group is an internal error, and the walk stops there.
            if (!list) return qx::msg::kInternalError;
        }
        for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next) {
            DATABINDING& b = node_as<BINDINGNODE>(n)->binding;
            if ((b.flags & DBF_KIND) == DBK_FIELD && b.target.field.field == master) b.flags |= DBF_NOENTRY;
        }
    }
    return 0;
}

// Only field bindings with a field can cause blocks to be reloaded.
uint16_t RELINKBLOCKS(FORMINSTANCE* fi, BINDINGNODE* node) {
    if (!fi || !node) return 0;
    const DATABINDING& b = node->binding;
    if ((b.flags & DBF_KIND) != DBK_FIELD || !b.target.field.field) return 0;
    FIELDREC* changed = b.target.field.field;
    std::vector<DATATREENODE*> reread;
    // Gives a linked node's master field (its first entry's previous_field); unlinked nodes give
    // null.
    auto master_of = [](DATATREENODE* d) -> FIELDREC* {
        auto* first = d->files.first ? node_as<TREEFILEENTRY>(d->files.first) : nullptr;
        return d->linked && first ? first->previous_field : nullptr;
    };
    // Inside a block, a child block of the object's row is reloaded when its master belongs to the
    // changed field's file. It does not need to be the same field.
    if (DATATREENODE* d = node->tree_node) {
        // The child blocks of the changed object's row whose link reads its file.
        for (LISTNODE* g = d->children.first; g; g = g->next) {
            uint16_t i = 0;
            for (LISTNODE* r = node_as<CHILDGROUP>(g)->nodes.first; r; r = r->next, ++i) {
                if (i != node->row) continue;
                DATATREENODE* child = node_as<TREENODEREF>(r)->node;
                FIELDREC* master = child ? master_of(child) : nullptr;
                if (master && master->file == changed->file) reread.push_back(child);
            }
        }
    } else {
        // At the top, only nodes of the top-level tree whose master is exactly the changed field
        // are reloaded.
        for (LISTNODE* n = fi->data_tree ? fi->data_tree->first : nullptr; n; n = n->next)
            if (master_of(node_as<DATATREENODE>(n)) == changed) reread.push_back(node_as<DATATREENODE>(n));
    }
    for (DATATREENODE* d : reread)
        if (uint16_t e = LOADBLOCKNODE(fi, d, 0)) return e;
    // The form is refreshed only when some block was reloaded; the first reload error stops the
    // rest.
    if (reread.empty()) return 0;
    return REFRESHFORMVALUES(fi);
}

// Kind 1 gives every form file a new blank record, and the main one NR_INITIAL as well. Kind 2
// keeps the main file's records and gives only it a new id. Other kinds drop all records, and the
// main file gets only a new id.
uint16_t BLANKFORM(uint16_t kind) {
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    // Needs a form in the current window, and the window must be in form view.
    if (!fi || !(w->view & WCV_FORM)) return qx::msg::kInvalidFormFile;
    if (uint16_t e = CLEARFORMEXT(fi)) return e;
    FILEOBJECT* main = fi->main_file;
    for (FILEOBJECT* f : form_files(w)) {
        const bool keep = kind == 2 && f == main;
        if (!keep) RELEASEFILERECORDS(f, 1, 1);
        if (!keep) FILEDISCARDNEW(f);
        uint16_t e = 0;
        if (kind == 1) e = FILENEWREC(f, f == main ? (NR_BLANK | NR_INITIAL) : NR_BLANK);
        else if (f != main) e = FILENEWREC(f, NR_BLANK);
        else e = FILENEWRECID(f);
        // A file error is raised with that file named, not returned.
        if (e) qx::records::raise_file_error(f, e);
    }
    for_each_tree_node(fi, [&](DATATREENODE* d) { CLEARNODEROWS(fi, d); });
    // Only form-level bindings are evaluated again: field bindings, and variable bindings that
    // have a formula. DBF_NOENTRY is cleared on each, so master fields frozen earlier take input
    // again.
    for (LISTNODE* n = fi->bindings ? fi->bindings->first : nullptr; n; n = n->next) {
        auto* b = node_as<BINDINGNODE>(n);
        const uint16_t k = b->binding.flags & DBF_KIND;
        uint16_t e = 0;
        if (k == DBK_FIELD && b->binding.target.field.field && b->binding.target.field.field->file == main)
            e = EVALDATAOBJECT(fi, b, nullptr, EDO_STORE);
        else if (k == DBK_FIELD)
            e = EVALDATAOBJECT(fi, b, nullptr, EDO_STORE);
        else if (k == DBK_VARIABLE && b->binding.target.variable.formula)
            e = EVALDATAOBJECT(fi, b, nullptr, EDO_STORE | EDO_INITIAL);
        b->binding.flags &= uint16_t(~DBF_NOENTRY);
        if (e && e != qx::msg::kNoRecordSelected) raise_error(e);
    }
    return PAINTFORMPARTS(fi, 0x17E0);
}

// Reports 1 for the current window when any form file has changes, or when a stored current record
// has changed.
uint16_t FORMHASCHANGES(void) {
    for (FILEOBJECT* f : form_files(qx::records::current_window()))
        if (FILEHASCHANGES(f) || (current_id(f) > 0 && RECORDCHANGED(f))) return 1;
    return 0;
}

uint16_t SAVEFORMRECORDSEX(uint16_t options, uint32_t* count) {
    *count = 0;
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi) raise_error(qx::msg::kInvalidFormFile);
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) raise_error(e);
    SaveGuard guard{&saved};
    // An error goes out with the engine's text once the positions are back.
    auto fail = [&](FILEOBJECT* f, uint16_t e) {
        // The session's error text is used when it has one; otherwise the file's name is used.
        const std::string text = f->session && f->session->error_text[0] ? f->session->error_text : f->name;
        // The guard is switched off before restoring here, so the positions are not restored
        // twice.
        guard.saved = nullptr;
        restore_saved(&saved);
        raise_error_text(text.c_str(), e);
    };
    for (FILEOBJECT* f : form_files(w)) {
        for (int32_t id : pending_ids(f)) {
            DATATREENODE* d = nullptr;
            uint32_t slot = 0;
            // A record shown in a row first puts the node's files on that row, then the file on
            // the record itself.
            const bool in_row = find_row_of(fi, f, id, &d, &slot);
            uint16_t e = 0;
            if (in_row) e = goto_slot(fi, d, slot);
            if (!e) e = goto_entry(f, id);
            if (e) fail(f, e);
            // Calculations, the fields' checks, then the write.
            for (uint16_t pass = 0; pass < std::max<uint16_t>(1, RECALCPASSES) && !e; ++pass)
                e = REFRESHFILEVALUES(fi, 0, f, 0);
            if (e == qx::msg::kNoRecordSelected) e = 0;
            if (!e) e = FILERECALC(f, std::max<uint16_t>(1, RECALCPASSES));
            if (!e) e = FILECHECKREC(f);
            // SFR_KEEPLOCK is passed on to STORERECORD; other option bits are not.
            if (!e) e = STORERECORD(f, uint16_t(options & SFR_KEEPLOCK));
            if (e) fail(f, e);
            // Only stored records are counted.
            ++*count;
            if (!(options & SFR_NOFLUSH))
                if (uint16_t r = flush_file(f)) fail(f, r);
            const int32_t final_id = current_id(f);
            // A record stored under a negative id now has its final id, for example -2 becoming
            // 57. Rows and saved positions are renamed, so the form comes back to the stored
            // record.
            if (id < 0 && final_id > 0) {
                replace_row_id(fi, f, id, final_id);
                bool listed = false;
                for (POSITIONENTRY& p : saved.entries)
                    if (p.file == f) {
                        listed = true;
                        if (p.record_id == id) p.record_id = final_id;
                    }
                // The file must appear among the saved positions; otherwise an internal error is
                // raised.
                if (!listed) raise_error(qx::msg::kInternalError);
            }
        }
    }
    guard.saved = nullptr;
    // On the normal path the restore happens here, so that its error can be raised.
    if (uint16_t e = restore_saved(&saved)) raise_error(e);
    // Values are now saved, so no binding keeps DBF_VALUECHANGED.
    for_each_binding(fi, [](BINDINGNODE* b) { b->binding.flags &= uint16_t(~DBF_VALUECHANGED); });
    if (uint16_t e = REFRESHFORMVALUES(fi)) {
        if (e != qx::msg::kNoRecordSelected) raise_error(e);
    }
    return PAINTFORMPARTS(fi, 0x17E0);
}

uint16_t SAVEFORMRECORDS(FORMINSTANCE*) {
    uint32_t count = 0;
    // Errors raised inside come back as the return code, and the count is dropped; the form saved
    // is the current window's.
    return catch_errors(TRAP_CALLBACK, [&] { SAVEFORMRECORDSEX(0, &count); });
}

void DISCARDFORMCHANGES(FORMINSTANCE* fi) {
    // The form's owner window is used when known, otherwise the current window.
    WINDOWCONTEXT* w = fi && fi->owner ? fi->owner : qx::records::current_window();
    for (FILEOBJECT* f : form_files(w)) {
        RELEASEFILERECORDS(f, 1, 1);
        // The bit is cleared on each form file's cursor flags after its records are released.
        if (f->current_cursor) f->current_cursor->flags &= uint16_t(~kEntryNew);
    }
    if (fi) {
        for_each_tree_node(fi, [&](DATATREENODE* d) { CLEARNODEROWS(fi, d); });
        // Row contents and the bindings' change and no-entry flags go, as after BLANKFORM.
        for_each_binding(fi, [](BINDINGNODE* b) { b->binding.flags &= uint16_t(~(DBF_VALUECHANGED | DBF_NOENTRY)); });
    }
}

// Answers for the current window's form files through FORMHASCHANGES.
uint16_t FORMRECORDSCHANGED(FORMINSTANCE*) { return FORMHASCHANGES(); }

}  // extern "C"
