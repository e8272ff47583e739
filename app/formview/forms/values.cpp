// What the data objects of an open form show: each binding's value kept as
// display text in its node, evaluated from its field, variable or formula;
// and the rows of detail blocks, each holding per file the record it shows.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/msgnum.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// Treats a list link as the record it belongs to; this assumes the link is the record's first
// member.
template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// Every kind other than field or variable is read as a formula binding.
FORMFORMULA* formula_of(const DATABINDING& b) {
    switch (b.flags & DBF_KIND) {
        case DBK_FIELD: return b.target.field.formula;
        case DBK_VARIABLE: return b.target.variable.formula;
        default: return b.target.formula.formula;
    }
}

// Field bindings always count as showing their value; variables and formulas carry their own
// flags.
uint16_t target_flags(const DATABINDING& b) {
    switch (b.flags & DBF_KIND) {
        case DBK_VARIABLE: return b.target.variable.flags;
        case DBK_FORMULA: return b.target.formula.flags;
        default: return DBT_SHOWSVALUE;
    }
}

// A value as numbers print: trailing zeros of the decimals and then a
// trailing point go when the default format wrote it.
std::string trim_number(const char* text) {
    while (*text == ' ') ++text;
    std::string s = text;
    const size_t point = s.find('.');
    if (point != std::string::npos &&
        std::all_of(s.begin() + long(point) + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        while (s.size() > point + 1 && s.back() == '0') s.pop_back();
        if (s.size() == point + 1) s.pop_back();
    }
    return s;
}

// Text copies exactly len bytes, and a null text gives an empty string. Empty and object values
// give empty text. With a picture, a number is read as float, else 16-bit integer, else 32-bit.
std::string value_as_text(const DMLVALUE& v, const NUMFORMAT* format) {
    if (v.type & DML_TEXT) return std::string(v.v.str.text ? v.v.str.text : "", v.v.str.len);
    if (v.type & (DML_EMPTY | DML_OBJECT | DML_OBJECT2)) return std::string();
    if (format) {
        double n = (v.type & DML_FLOAT) ? v.v.real : (v.type & DML_INTEGER) ? v.v.i16 : v.v.i32;
        const char* t = format_with_picture(n, format);
        return t ? std::string(t) : std::string();
    }
    const char* t = number_as_text(&v, v.type);
    return trim_number(t ? t : "");
}

// A node without files counts as having a record; otherwise any one file on a record is enough.
bool node_has_record(DATATREENODE* d) {
    if (!d->files.count) return true;
    for (LISTNODE* n = d->files.first; n; n = n->next)
        if (file_has_record(node_as<TREEFILEENTRY>(n)->file)) return true;
    return false;
}

}  // namespace

// Ids below zero, except FE_NO_RECORD, are records made but not written yet.
bool is_pending_id(int32_t id) { return id < 0 && id != FE_NO_RECORD; }

int32_t current_record_id(FILEOBJECT* file) {
    return file && file->current_cursor ? file->current_cursor->record_id : FE_NO_RECORD;
}

bool file_has_record(FILEOBJECT* file) {
    return file && file->current_cursor && file->current_cursor->record_id != FE_NO_RECORD;
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// A null text is stored as empty. The length is capped at 0xFFFE so that it and its terminator fit
// the 16-bit length. The block is reused when the new text is not longer than the old; otherwise a
// new block replaces it. An empty slot always reports a change. For example, "abc" replaced by
// "ab" reuses the block and sets changed to 1.
uint16_t STOREVALUETEXT(BINDINGNODE* slot, const char* text, SUBHEAP heap, uint16_t* changed) {
    if (!text) text = "";
    const size_t length = std::min<size_t>(std::strlen(text), 0xFFFE);
    if (slot->value_held && slot->value_text) {
        *changed = (slot->value_length != length || std::memcmp(slot->value_text, text, length) != 0) ? 1 : 0;
        if (length > slot->value_length) {
            void* grown = nullptr;
            if (SUBHEAPALLOC(heap, uint32_t(length + 1), &grown) || !grown) return qx::msg::kInsufficientMemory;
            SUBHEAPFREE(slot->value_text);
            slot->value_text = static_cast<char*>(grown);
        }
    } else {
        *changed = 1;
        void* block = nullptr;
        if (SUBHEAPALLOC(heap, uint32_t(length + 1), &block) || !block) return qx::msg::kInsufficientMemory;
        slot->value_text = static_cast<char*>(block);
    }
    std::memcpy(slot->value_text, text, length);
    slot->value_text[length] = 0;
    slot->value_length = uint16_t(length);
    slot->value_held = 1;
    return 0;
}

uint16_t FORMATTOSLOT(SUBHEAP heap, const NUMFORMAT* format, uint16_t* changed, const DMLVALUE* value,
                      BINDINGNODE* slot) {
    const std::string text = value_as_text(*value, format);
    return STOREVALUETEXT(slot, text.c_str(), heap, changed);
}

uint16_t FIELDVALUETOSLOT(SUBHEAP heap, uint16_t* changed, FIELDREC* field, BINDINGNODE* slot) {
    // With the field's 0x40 attribute bit set, the slot gets empty text instead of the trimmed
    // field value.
    const char* text = (field->attr & 0x40) ? "" : FIELDVALUETRIMMED(field);
    return STOREVALUETEXT(slot, text, heap, changed);
}

// Empties the value slot (bit 8 when it held a text).
void EMPTYVALUESLOT(BINDINGNODE* node) {
    // Afterwards the slot holds nothing. A slot that held only empty text does not set the change
    // flag.
    if (node->value_held && node->value_length) node->binding.flags |= DBF_VALUECHANGED;
    if (node->value_text) SUBHEAPFREE(node->value_text);
    node->value_text = nullptr;
    node->value_length = 0;
    node->value_held = 0;
}

uint16_t EVALDATAOBJECT(FORMINSTANCE* fi, BINDINGNODE* node, void* trigger, uint16_t flags) {
    DATABINDING& b = node->binding;
    const uint16_t kind = b.flags & DBF_KIND;
    // Only the clause bits count as clauses; EDO_STORE, EDO_INITIAL and EDO_FORCE do not.
    const uint16_t clauses = flags & (EDO_BEFORE | EDO_AFTER | EDO_POST);
    uint16_t changed = 0;
    if (kind == DBK_FIELD) {
        FIELDREC* field = b.target.field.field;
        // A field fills its slot only on a plain store. The node keeps the id of the field file's
        // current record, or 0 if the file has none.
        if ((flags & EDO_STORE) && !clauses && field) {
            if (uint16_t e = FIELDVALUETOSLOT(fi->second_heap, &changed, field, node)) return e;
            node->record_id = field->file && field->file->current_cursor ? field->file->current_cursor->record_id : 0;
            // An external field whose name changed shows the new file's text.
            if (changed && node->external_data) {
                CLEAROBJECTEXT(fi, node);
                if (fi->external_data)
                    if (uint16_t e = READOBJECTEXT(fi, node, 0)) return e;
            }
        }
    } else {
        const bool shows = target_flags(b) & DBT_SHOWSVALUE;
        FORMFORMULA* f = formula_of(b);
        // Bindings that neither show a value nor run for a clause are not evaluated; they only get
        // the record-state step below.
        if (shows || clauses) {
            // A report form's objects are evaluated by the report output. A
            // formula with totals is worked out again whenever its value is
            // stored, or a field or variable its totals read changed; never
            // from inside a totals walk.
            const bool own_totals = binding_has_totals(node);
            const bool totals_due = own_totals && fi->shown_in_window && shows && (flags & EDO_STORE) &&
                                    !totals_walk_running() && (!clauses || formula_reads(node, trigger));
            // When totals are not due, a formula with totals, and every formula on a form not
            // shown in a window, has no expression to run here.
            const bool totals = (own_totals && !totals_due) || !fi->shown_in_window;
            const bool has_expression = f && f->expression && f->expression_length && !totals;
            bool run = false;
            // On a plain store, a shown binding runs only when it is initial or its totals are
            // due, so otherwise its slot keeps its text. For a clause, the formula runs when its
            // trigger is unset or equal to the given one and it has the matching FFC clause, or
            // when the store is initial or forced, or its totals are due.
            if (has_expression && ((flags & EDO_INITIAL) || !shows || clauses || totals_due)) {
                run = totals_due || (flags & (EDO_INITIAL | EDO_FORCE)) || !clauses;
                if (!run) {
                    const bool trigger_ok = !f->trigger || f->trigger == trigger;
                    run = trigger_ok && (((clauses & EDO_BEFORE) && (f->clauses & FFC_BEFORE)) ||
                                         ((clauses & EDO_AFTER) && (f->clauses & FFC_AFTER)) ||
                                         ((clauses & EDO_POST) && (f->clauses & FFC_POST)));
                }
            }
            OBREF ref{};
            const bool guarded = fi->form_object != nullptr;
            if (guarded) g_above.take_reference(fi->form_object, &ref);
            uint16_t e = 0;
            // The totals are worked out before the expression runs, so the expression reads the
            // new totals; if that fails, the expression is skipped.
            if (run && shows && totals_due) e = RECALCOBJECTTOTALS(fi, node);
            if (e) {
                // The totals were refused or their walk failed.
            } else if (run && shows) {
                // The value stack top is put back afterwards, which drops the result the
                // evaluation pushed.
                DMLVALUE* const saved = *g_evaluation.value_top;
                const char* end = nullptr;
                e = EVALOBJECTFORMULA(fi, guarded ? &ref : nullptr, f->expression, f->expression_length, &end);
                DMLVALUE value{};
                if (!e) {
                    value = *value_top();
                    // The text is copied before the stack is put back, and value then points at
                    // the copy, so formatting and storing read text that stays valid.
                    std::string text = value.type & DML_TEXT ? std::string(value.v.str.text, value.v.str.len) : "";
                    if (value.type & DML_TEXT) {
                        value.v.str.text = text.data();
                    }
                    // If the evaluation left the form's reference in state 2 or more, nothing is
                    // stored.
                    const bool alive = !guarded || g_above.check_reference(&ref) < 2;
                    if (alive && (flags & EDO_STORE)) {
                        const NUMFORMAT* format =
                            kind == DBK_VARIABLE && (b.target.variable.flags & DBT_NUMFORMAT) ? &b.target.variable.format
                                                                                             : nullptr;
                        e = FORMATTOSLOT(fi->second_heap, format, &changed, &value, node);
                    }
                    // A whole text variable, not one of its elements, also takes the result as its
                    // text.
                    if (!e && alive && kind == DBK_VARIABLE && b.target.variable.variable && (value.type & DML_TEXT) &&
                        !b.target.variable.element)
                        store_variable_text(b.target.variable.variable, 0, text.c_str(), uint16_t(text.size()));
                }
                *g_evaluation.value_top = saved;
            } else if (run) {
                // A triggered button runs its statements past the clauses;
                // a row's records are made when a value is stored into it.
                const uint16_t length =
                    f->code_length > f->statements + 1 ? uint16_t(f->code_length - 1 - f->statements) : 0;
                e = RUNOBJECTCODE(fi, guarded ? &ref : nullptr, f->code + f->statements, length,
                                  node->tree_node ? 1 : 0);
            } else if (shows && (flags & EDO_STORE)) {
                if (kind == DBK_VARIABLE && !f && b.target.variable.variable) {
                    const VARRECORD* v = b.target.variable.variable;
                    const NUMFORMAT* format =
                        (b.target.variable.flags & DBT_NUMFORMAT) ? &b.target.variable.format : nullptr;
                    if (!v->array) e = FORMATTOSLOT(fi->second_heap, format, &changed, &v->value, node);
                } else if (kind == DBK_FORMULA && !f) {
                    e = FORMATTOSLOT(fi->second_heap, nullptr, &changed, &b.target.formula.value, node);
                } else if (!node->value_held) {
                    e = STOREVALUETEXT(node, "", fi->second_heap, &changed);
                }
            }
            uint16_t state = 0;
            if (guarded) {
                state = g_above.check_reference(&ref);
                g_above.drop_reference(&ref);
            }
            // An error wins over the reference state.
            if (e) {
                // The error's own number goes back, reported once.
                return e;
            }
            // State 2 or 3 means the form went away during the evaluation; state 1 means the
            // record did.
            if (state == 2 || state == 3) return qx::msg::kCantFindFormObject;
            if (state == 1) return qx::msg::kNoRecordSelected;
        }
    }
    // Only evaluations outside clauses update whether the binding has a record. A binding outside
    // the blocks always has one. In a block, a field needs its file on a record, a variable needs
    // any file of the node on one, and a formula never has one.
    if (!clauses) {
        bool has = true;
        if (node->tree_node) {
            if (kind == DBK_FIELD)
                has = file_has_record(b.target.field.field ? b.target.field.field->file : nullptr);
            else if (kind == DBK_VARIABLE)
                has = node_has_record(node->tree_node);
            else
                has = false;
        }
        // While there is no record, DBF_KEPTSHOWN keeps the binding counted as having one; a
        // record clears that mark.
        if (has)
            b.flags &= uint16_t(~DBF_KEPTSHOWN);
        else if (b.flags & DBF_KEPTSHOWN)
            has = true;
        // DBF_STATECHANGED is set only when the record state actually flips.
        if (bool(b.flags & DBF_HASRECORD) != has) {
            b.flags |= DBF_STATECHANGED;
            b.flags = uint16_t(has ? (b.flags | DBF_HASRECORD) : (b.flags & ~DBF_HASRECORD));
        }
    }
    if (changed) b.flags |= DBF_VALUECHANGED;
    return 0;
}

// Each binding is stored, and marked initial when asked. The loop stops at the first error, or
// when the form's reference reaches state 2 or more.
uint16_t EVALBINDINGLIST(FORMINSTANCE* fi, LISTHEAD* bindings, void* trigger, uint16_t initial) {
    if (!bindings) return 0;
    OBREF ref{};
    const bool guarded = fi->form_object != nullptr;
    if (guarded) g_above.take_reference(fi->form_object, &ref);
    uint16_t e = 0;
    for (LISTNODE* n = bindings->first; n; n = n->next) {
        e = EVALDATAOBJECT(fi, node_as<BINDINGNODE>(n), trigger, uint16_t(EDO_STORE | (initial ? EDO_INITIAL : 0)));
        if (e) break;
        if (guarded && g_above.check_reference(&ref) >= 2) {
            e = qx::msg::kCantFindFormObject;
            break;
        }
    }
    if (guarded) g_above.drop_reference(&ref);
    return e;
}

uint16_t REFRESHROWBINDINGS(FORMINSTANCE*, LISTHEAD* bindings) {
    for (LISTNODE* n = bindings ? bindings->first : nullptr; n; n = n->next) {
        auto* node = node_as<BINDINGNODE>(n);
        DATABINDING& b = node->binding;
        DATATREENODE* d = node->tree_node;
        // Rows without records count as having one only outside the blocks or in a block without
        // files.
        const bool has = !d || !d->files.count;
        if (bool(b.flags & DBF_HASRECORD) != has) b.flags |= DBF_STATECHANGED;
        b.flags = uint16_t(has ? (b.flags | DBF_HASRECORD) : (b.flags & ~DBF_HASRECORD));
        b.flags &= uint16_t(~DBF_KEPTSHOWN);
        const uint16_t kind = b.flags & DBF_KIND;
        FORMFORMULA* f = formula_of(b);
        const bool computed = d && d->files.count && (target_flags(b) & DBT_SHOWSVALUE) && f && f->expression_length;
        // A variable keeps its shown text unless a formula computes it in a block with files;
        // every other kind of binding is emptied.
        if (kind != DBK_VARIABLE || computed) EMPTYVALUESLOT(node);
    }
    return 0;
}

// Clears the value and state change marks of the form's own bindings and of every row binding in
// every tree node.
void CLEAREVALMARKS(FORMINSTANCE* fi) {
    auto clear = [](LISTHEAD* list) {
        for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next)
            node_as<BINDINGNODE>(n)->binding.flags &= uint16_t(~(DBF_VALUECHANGED | DBF_STATECHANGED));
    };
    clear(fi->bindings);
    for_each_tree_node(fi, [&](DATATREENODE* d) {
        for (LISTNODE* r = d->rows.first; r; r = r->next) clear(&node_as<ROWGROUP>(r)->bindings);
    });
}

void CLEARROWIDS(uint16_t row, DATATREENODE* d) {
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        // A linked node's rows index its ids from first_index, so row 2 with first_index 10 clears
        // entry 12.
        const uint32_t at = d->linked ? d->first_index + row : row;
        if (fe->row_ids && at < row_capacity(d)) fe->row_ids[at] = 0;
    }
}

// Each file goes to the record its id holds for the row: a pending id through goto_entry, a stored
// id by position, and no id as position 0. On a data-file problem the row's ids are cleared in
// every file and the error is returned; any error stops the loop.
uint16_t GOTOBLOCKROW(DATATREENODE* d, uint16_t row) {
    const uint32_t at = d->linked ? d->first_index + row : row;
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        const int32_t id = fe->row_ids && at < row_capacity(d) ? fe->row_ids[at] : 0;
        // A row's new record not written yet is its own, and a file that
        // stands on one leaves it for the row's record: it stays pending.
        const bool pending = is_pending_id(id) || is_pending_id(current_record_id(fe->file));
        const uint16_t e = pending ? goto_entry(fe->file, id) : GOTORECORDPOS(fe->file, id > 0 ? id : 0);
        if (e == qx::msg::kThereIsAProblemInTheDataFile) CLEARROWIDS(row, d);
        if (e) return e;
    }
    return 0;
}

// stack_room runs first because the function recurses through child nodes. Each row_ids entry
// takes 4 bytes over the whole capacity. The rows' bindings are refreshed as rows without records.
uint16_t CLEARNODEROWS(FORMINSTANCE* fi, DATATREENODE* d) {
    if (uint16_t e = stack_room()) return e;
    const uint32_t capacity = row_capacity(d);
    if (!fi->keep_watches) unwatch_node_rows(d);
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        if (fe->row_ids) std::memset(fe->row_ids, 0, 4u * capacity);
    }
    d->first_index = 0;
    d->records_known = 0;
    d->rows_filled = d->rows_shown;
    for (LISTNODE* r = d->rows.first; r; r = r->next) REFRESHROWBINDINGS(fi, &node_as<ROWGROUP>(r)->bindings);
    for (LISTNODE* g = d->children.first; g; g = g->next)
        for (LISTNODE* c = node_as<CHILDGROUP>(g)->nodes.first; c; c = c->next)
            if (uint16_t e = CLEARNODEROWS(fi, node_as<TREENODEREF>(c)->node)) return e;
    return 0;
}

uint16_t PREPARETOPNODES(FORMINSTANCE* fi) {
    if (!fi->data_tree) return 0;
    for (LISTNODE* n = fi->data_tree->first; n; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        // A node's capacity is at least its shown rows, or 1 when it shows none. Top nodes also
        // get their scroll and fill state reset; the second pass sets capacity on every tree node.
        if (!d->row_capacity) d->row_capacity = d->rows_shown ? d->rows_shown : 1;
        d->scroll_position = -1;
        d->scroll_range = 0;
        d->scroll_state = 1;
        d->fill_state = 2;
        d->row_state = 0;
    }
    for_each_tree_node(fi, [](DATATREENODE* d) {
        if (!d->row_capacity) d->row_capacity = d->rows_shown ? d->rows_shown : 1;
    });
    return 0;
}

// The detail ids come from the first file's previous field, read through its index. Without a
// stored master record or an index, the node is left with no records.
uint16_t LOADBLOCKIDS(FORMINSTANCE* fi, DATATREENODE* d) {
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    if (!first) return 0;
    if (!fi->keep_watches) unwatch_node_rows(d);
    FIELDREC* master_field = first->previous_field;
    FILEOBJECT* master = master_field ? master_field->file : nullptr;
    if (!master || !file_has_record(master) || master->current_cursor->record_id <= 0 || !first->index) {
        d->first_index = 0;
        d->records_known = 0;
        for (LISTNODE* n = d->files.first; n; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            if (fe->row_ids) std::memset(fe->row_ids, 0, 4u * row_capacity(d));
        }
        return 0;
    }
    std::vector<int32_t> ids;
    if (uint16_t e = LOOKUPALLKEYS(master_field, first->index, &ids)) return e;
    // Capacity is made for every id before copying. Only the first file gets ids here; LOADROW
    // fills the joined files row by row.
    if (uint16_t e = ensure_row_capacity(fi, d, uint32_t(ids.size()))) return e;
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        std::memset(fe->row_ids, 0, 4u * row_capacity(d));
    }
    std::copy(ids.begin(), ids.end(), first->row_ids);
    d->first_index = 0;
    d->records_known = uint32_t(ids.size());
    // For example, three matching detail records set records_known and rows_filled to 3;
    // rows_filled is capped at 0xFFFF.
    d->rows_filled = uint16_t(std::min<size_t>(ids.size(), 0xFFFF));
    return 0;
}

// A non-positive id ends the load without an error, and a position past the known records gives
// kEndOfFile.
uint16_t LOADROW(FORMINSTANCE* fi, DATATREENODE* d, uint32_t at) {
    auto* first = node_as<TREEFILEENTRY>(d->files.first);
    while (at < d->records_known) {
        const int32_t id = first->row_ids[at];
        if (id <= 0) return 0;
        // A file on a pending new record leaves it (it stays pending).
        uint16_t e = is_pending_id(current_record_id(first->file)) ? goto_entry(first->file, id)
                                                                    : GOTORECORDPOS(first->file, id);
        if (e && e != qx::msg::kThereIsAProblemInTheDataFile) return e;
        if (!e) e = SYNCNODEFILES(d, 1);
        // A data-file problem on the move, or any error from syncing, removes the entry. For
        // example, with 5 known and at 2 gone, entries 3 and 4 move to 2 and 3 and entry 4 is
        // zeroed. The loop then tries the new entry at 2.
        if (e) {
            // The record went meanwhile: the later rows move up.
            for (LISTNODE* n = d->files.first; n; n = n->next) {
                auto* fe = node_as<TREEFILEENTRY>(n);
                std::memmove(fe->row_ids + at, fe->row_ids + at + 1, 4u * (d->records_known - at - 1));
                fe->row_ids[d->records_known - 1] = 0;
            }
            --d->records_known;
            continue;
        }
        // Each file keeps the record it now stands on, or 0 if that is not a stored record. Files
        // marked FHL_REFRESH are watched unless the form keeps its watches.
        for (LISTNODE* n = d->files.first; n; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            const int32_t here = fe->file->current_cursor ? fe->file->current_cursor->record_id : 0;
            fe->row_ids[at] = here > 0 ? here : 0;
            if (here > 0 && !fi->keep_watches && (fe->file->host.layer_flags & FHL_REFRESH)) FILEWATCHREC(fe->file, here);
        }
        return 0;
    }
    return qx::msg::kEndOfFile;
}

// An only_row of -1 fills every row. A data-file problem in a row is kept as the first error and
// the next row goes on; any other error returns at once.
uint16_t FILLNODEROWS(FORMINSTANCE* fi, DATATREENODE* d, int32_t only_row, uint16_t events) {
    if (uint16_t e = stack_room()) return e;
    const FillMark filling;
    uint16_t first_error = 0;
    uint16_t row = 0;
    for (LISTNODE* r = d->rows.first; r; r = r->next, ++row) {
        if (only_row >= 0 && row != only_row) continue;
        LISTHEAD* bindings = &node_as<ROWGROUP>(r)->bindings;
        const uint32_t at = d->linked ? d->first_index + row : row;
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        // A row holds records when the first file has a stored or pending id for it.
        const bool holds = first && at < row_capacity(d) &&
                           (first->row_ids[at] > 0 || is_pending_id(first->row_ids[at]));
        uint16_t e = 0;
        if (holds) {
            e = GOTOBLOCKROW(d, row);
            if (e == qx::msg::kThereIsAProblemInTheDataFile) e = 0;
        }
        // The child blocks of this row follow its records.
        for (LISTNODE* g = d->children.first; g && !e; g = g->next) {
            for (LISTNODE* c = node_as<CHILDGROUP>(g)->nodes.first; c && !e; c = c->next) {
                DATATREENODE* child = node_as<TREENODEREF>(c)->node;
                if (child->parent_row != row) continue;
                if (holds) {
                    e = LOADBLOCKNODE(fi, child, events);
                    // Loading a child moves the files, so the parent's files go back to the row
                    // before its next child and its own bindings.
                    if (!e && d->files.count) e = GOTOBLOCKROW(d, row);
                } else {
                    e = CLEARNODEROWS(fi, child);
                }
            }
        }
        if (!e && events) {
            for (LISTNODE* n = bindings->first; n; n = n->next)
                node_as<BINDINGNODE>(n)->binding.flags &= uint16_t(~DBF_NOENTRY);
            // With events, the row's bindings become enterable again. A row with records is
            // evaluated as an initial store, and one without is refreshed as empty.
            e = holds ? EVALBINDINGLIST(fi, bindings, nullptr, 1) : REFRESHROWBINDINGS(fi, bindings);
        }
        if (e && e != qx::msg::kThereIsAProblemInTheDataFile) return e;
        if (e && !first_error) first_error = e;
    }
    return first_error;
}

uint16_t LOADBLOCKNODE(FORMINSTANCE* fi, DATATREENODE* d, uint16_t events) {
    if (uint16_t e = stack_room()) return e;
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    uint16_t e = LOADBLOCKIDS(fi, d);
    // LOADBLOCKIDS leaves first_index at 0, so this loads at most the shown rows. Removed records
    // shrink records_known, and the bound follows it.
    for (uint32_t at = 0; !e && at < d->records_known && at < d->first_index + d->rows_shown; ++at) {
        e = LOADROW(fi, d, at);
        if (e == qx::msg::kEndOfFile) e = 0;
    }
    if (!e) e = FILLNODEROWS(fi, d, -1, events);
    sync_block_bar(d);
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    // Any error from the load wins, and a data-file problem from restoring is dropped.
    if (r && r != qx::msg::kThereIsAProblemInTheDataFile && !e) e = r;
    return e;
}

// A data-file problem in a top node is remembered while the other nodes go on, and it is returned
// only when nothing else failed. The form's own bindings are evaluated last, after every block is
// filled.
uint16_t LOADTOPNODES(FORMINSTANCE* fi) {
    uint16_t deleted = 0;
    for (LISTNODE* n = fi->data_tree ? fi->data_tree->first : nullptr; n; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        uint16_t e = 0;
        if (d->linked) {
            e = LOADBLOCKNODE(fi, d, 1);
        } else {
            PositionList saved;
            if ((e = SAVEFORMPOSITIONS(fi, &saved))) return e;
            e = FILLNODEROWS(fi, d, -1, 1);
            const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
            if (!e) e = r;
        }
        if (e == qx::msg::kThereIsAProblemInTheDataFile) {
            deleted = e;
            continue;
        }
        if (e) return e;
    }
    if (uint16_t e = EVALBINDINGLIST(fi, fi->bindings, nullptr, 1)) return e;
    return deleted;
}

// Every unlinked top node starts at its first record, and having none is fine. The kept positions
// are put back between nodes.
uint16_t LOADFORMRECORDS(FORMINSTANCE* fi) {
    if (!fi->data_tree || !fi->data_tree->count) return 0;
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    OBREF ref{};
    const bool guarded = fi->form_object != nullptr;
    if (guarded) g_above.take_reference(fi->form_object, &ref);
    uint16_t e = 0;
    for (LISTNODE* n = fi->data_tree->first; n && !e; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        if (d->linked) continue;
        e = BLOCKFIRST(fi, d);
        if (e == qx::msg::kEndOfFile) e = 0;
        if (guarded && g_above.check_reference(&ref) >= 2) e = qx::msg::kCantFindFormObject;
        if (!e) {
            const uint16_t r = restore_positions_kept(&saved);
            if (r && r != qx::msg::kThereIsAProblemInTheDataFile) e = r;
        }
    }
    if (!e) e = LOADTOPNODES(fi);
    if (!e && guarded && g_above.check_reference(&ref) >= 2) e = qx::msg::kCantFindFormObject;
    const bool gone = guarded && g_above.check_reference(&ref) == 3;
    if (guarded) g_above.drop_reference(&ref);
    // Once the form is gone (state 3), positions are not restored.
    if (gone) return e;
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    // A restore error replaces no error or a data-file problem, but not another error.
    if (r && (!e || e == qx::msg::kThereIsAProblemInTheDataFile)) e = r;
    return e;
}

// Linked top nodes are cleared with their children; unlinked ones keep their own rows and clear
// only their children. Errors are ignored.
void CLEARALLROWS(FORMINSTANCE* fi) {
    for (LISTNODE* n = fi->data_tree ? fi->data_tree->first : nullptr; n; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        if (d->linked) {
            CLEARNODEROWS(fi, d);
        } else {
            for (LISTNODE* g = d->children.first; g; g = g->next)
                for (LISTNODE* c = node_as<CHILDGROUP>(g)->nodes.first; c; c = c->next)
                    CLEARNODEROWS(fi, node_as<TREENODEREF>(c)->node);
        }
    }
}

}  // extern "C"
