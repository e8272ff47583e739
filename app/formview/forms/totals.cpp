// Totals of forms: the aggregates of data-object formulas kept up to date
// over the rows of the detail blocks they depend on, and the language's
// aggregates used outside reports, with the form's record positions put
// back afterwards.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/formviewport.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "qx/appstate.h"
#include "qx/fe_records.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"
#include "qx/tokens.h"
#include "qxplat/clock.h"
#include "qxplat/kernel.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// Treats a list link as the record it belongs to. The cast only works when the link is the
// record's first member, as the temporary FORMTOTALNODE in FORMAGGREGATE relies on when it lists
// &tn.link and reads it back as the node.
template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// Walks in progress: objects evaluated meanwhile leave their totals alone.
int g_walks = 0;
// Counts nested walks. The count falls when the mark leaves scope, so ACCUMULATETOTALS drops it on
// every return after the mark is made.
struct WalkMark {
    WalkMark() { ++g_walks; }
    ~WalkMark() { --g_walks; }
};

// Maps an aggregate token to its statistic bit; MEAN and AVG both give RS_AVG. Any other token
// gives 0, which FORMAGGREGATE takes as no aggregate and answers with an integer zero.
uint16_t statistic_of(uint16_t token) {
    switch (token) {
        case TK_SUM: return RS_SUM;
        case TK_COUNT: return RS_COUNT;
        case TK_MEAN:
        case TK_AVG: return RS_AVG;
        case TK_MIN: return RS_MIN;
        case TK_MAX: return RS_MAX;
        case TK_SD: return RS_SD;
        case TK_VAR: return RS_VAR;
        default: return 0;
    }
}

// Reads the formula from the union member that matches the binding's kind; every kind other than
// field or variable is read as a formula binding.
FORMFORMULA* formula_of(const DATABINDING& b) {
    switch (b.flags & DBF_KIND) {
        case DBK_FIELD: return b.target.field.formula;
        case DBK_VARIABLE: return b.target.variable.formula;
        default: return b.target.formula.formula;
    }
}

// True only for a formula whose totals list exists and is not empty.
bool has_totals(const FORMFORMULA* f) { return f && f->totals && f->totals->count; }

// The busy cursor once the walk has lasted a second.
struct Busy {
    // Set at construction, so the second counts from when the Busy is made, not from the first
    // tick.
    uint32_t start = qxplat::GetTickCount();
    qxplat::HCURSOR replaced = nullptr;
    bool set = false;
    void tick() {
        // The unsigned subtraction still gives the elapsed time when the tick counter wraps. Once
        // the cursor is set, later ticks do nothing.
        if (set || qxplat::GetTickCount() - start <= 1000) return;
        replaced = qxplat::SetCursor(qxplat::LoadCursor(0, qxplat::IDC_WAIT));
        set = true;
    }
    // The previous cursor is put back only if tick replaced it.
    ~Busy() {
        if (set) qxplat::SetCursor(replaced);
    }
};

// The form is still the one of its slot.
bool form_alive(FORMINSTANCE* fi, const OBREF* ref) {
    // A reference state of 2 or more counts as the form gone, as it does elsewhere in the walk. A
    // report form is always taken as alive. Any other form must still be the current window's
    // form.
    if (ref && g_above.check_reference(ref) >= 2) return false;
    if (fi == REPORTFORM) return true;
    WINDOWCONTEXT* w = records::current_window();
    return w && w->form == fi;
}

// One total of the walk: the record and, for a variable shown per row, the
// argument with the row's subscript written in.
struct WalkTotal {
    REPTOTAL* total;
    const char* argument;       // crunched; null for a field total
    // Zero can mean none because a real match always lies past the reference bytes, at least one
    // byte in.
    size_t subscript_at;        // offset of the row subscript (0 none)
};

// Where the argument reads a variable of the rows ("V(0)" where DROW was
// written: a variable the formula's references list as one of the rows).
size_t row_subscript(const char* argument, uint16_t length, const LISTHEAD* references) {
    // Looks for the 0xFF marker, a variable reference and then "(0)". The bound keeps the closing
    // parenthesis inside the argument. The returned offset is that of the '0'; for example, a
    // marker at 4 gives 4 + kRefSize + 1. Only a variable that the references list as kind 2
    // counts; other variables are passed over, and the first match wins.
    const auto* p = reinterpret_cast<const uint8_t*>(argument);
    for (size_t i = 0; i + qx::kRefSize + 3 <= length; ++i) {
        if (p[i] != 0xFF || p[i + 1] != qx::kRefVariable || p[i + qx::kRefSize] != '(' ||
            p[i + qx::kRefSize + 1] != '0' || p[i + qx::kRefSize + 2] != ')')
            continue;
        void* variable = qx_ref_resolve(qx::ref_get(p + i + 2), QXREF_VARIABLE);
        for (LISTNODE* n = references ? references->first : nullptr; n; n = n->next) {
            const auto* ref = reinterpret_cast<const FORMREFNODE*>(n);
            if (ref->kind == 2 && ref->target == variable) return i + qx::kRefSize + 1;
        }
    }
    return 0;
}

// Adds the value of one total for the current records.
void add_value(const WalkTotal& w, uint32_t row) {
    // Field totals and totals without an argument add through TOTALADD as they stand.
    REPTOTAL* t = w.total;
    if (t->field || !w.argument) {
        TOTALADD(t);
        return;
    }
    std::string code = w.argument;
    // The single '0' becomes the row number, so row 12 turns "V(0)" into "V(12)".
    if (w.subscript_at) code.replace(w.subscript_at, 1, std::to_string(row));
    char* kept = t->calc;
    const uint16_t kept_length = t->calc_length;
    t->calc = code.data();
    // The length counts the terminating null of the copy.
    t->calc_length = uint16_t(code.size() + 1);
    // Puts the total's own code back when the scope ends, so the total never keeps pointing at the
    // local copy.
    struct Back {
        REPTOTAL* t;
        char* calc;
        uint16_t length;
        ~Back() {
            t->calc = calc;
            t->calc_length = length;
        }
    } back{t, kept, kept_length};
    TOTALADD(t);
}

// The nodes a binding's totals run over.
std::vector<DATATREENODE*> nodes_under(FORMINSTANCE* fi, BINDINGNODE* b) {
    // A binding in a block row runs over the child nodes under that row. A binding outside the
    // blocks runs over every top-level node that has a block.
    std::vector<DATATREENODE*> out;
    if (b->tree_node) {
        for (LISTNODE* g = b->tree_node->children.first; g; g = g->next)
            for (LISTNODE* c = node_as<CHILDGROUP>(g)->nodes.first; c; c = c->next) {
                DATATREENODE* child = node_as<TREENODEREF>(c)->node;
                if (child->parent_row == b->row) out.push_back(child);
            }
        return out;
    }
    for (LISTNODE* n = fi->data_tree ? fi->data_tree->first : nullptr; n; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        if (d->block_node) out.push_back(d);
    }
    return out;
}

// The binding of a node's rows on the field or variable of a reference.
BINDINGNODE* match_in(DATATREENODE* d, const FORMREFNODE* ref) {
    // Returns the first binding in any row of the node that binds the reference's field (kind 1)
    // or variable (kind 2), or null if there is none.
    for (LISTNODE* r = d->rows.first; r; r = r->next)
        for (LISTNODE* n = node_as<ROWGROUP>(r)->bindings.first; n; n = n->next) {
            auto* b = node_as<BINDINGNODE>(n);
            const DATABINDING& db = b->binding;
            const uint16_t kind = db.flags & DBF_KIND;
            if (ref->kind == 1 && kind == DBK_FIELD && db.target.field.field == ref->target) return b;
            if (ref->kind == 2 && kind == DBK_VARIABLE && db.target.variable.variable == ref->target) return b;
        }
    return nullptr;
}

// Whether a formula's totals read the field or variable.
bool reads(const FORMFORMULA* f, const void* target) {
    for (LISTNODE* n = f && f->references ? f->references->first : nullptr; n; n = n->next)
        if (node_as<FORMREFNODE>(n)->target == target) return true;
    return false;
}

}  // namespace

// EVALDATAOBJECT checks this so that nothing evaluated during a walk starts a walk of its own.
bool totals_walk_running() { return g_walks > 0; }

// False for a null node or target, and for a formula without totals.
bool formula_reads(BINDINGNODE* node, const void* target) {
    const FORMFORMULA* f = node ? formula_of(node->binding) : nullptr;
    return has_totals(f) && target && reads(f, target);
}

bool binding_has_totals(BINDINGNODE* node) { return node && has_totals(formula_of(node->binding)); }

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// Resets every total record of the binding's formula and skips entries without one; COLLECTTOTALS
// then adds the rows in again.
void RESETSOURCETOTALS(BINDINGNODE* node) {
    FORMFORMULA* f = node ? formula_of(node->binding) : nullptr;
    if (!has_totals(f)) return;
    for (LISTNODE* n = f->totals->first; n; n = n->next)
        if (auto* t = static_cast<REPTOTAL*>(node_as<FORMTOTALNODE>(n)->total)) RESETTOTALS(t);
}

// Each listed binding must have a formula with a totals list, because the list is read without a
// check. The walk moves the node's files row by row, adds every total for each row, and then puts
// the form's records back. The first error of the walk wins over any error from restoring.
uint16_t ACCUMULATETOTALS(void* timer, std::vector<BINDINGNODE*>* list, DATATREENODE* d, FORMINSTANCE* fi) {
    auto* busy = static_cast<Busy*>(timer);
    std::vector<WalkTotal> totals;
    for (BINDINGNODE* b : *list) {
        FORMFORMULA* f = formula_of(b->binding);
        for (LISTNODE* n = f->totals->first; n; n = n->next) {
            auto* tn = node_as<FORMTOTALNODE>(n);
            auto* t = static_cast<REPTOTAL*>(tn->total);
            if (!t) continue;
            const char* arg = t->field ? nullptr : tn->argument;
            totals.push_back({t, arg, arg ? row_subscript(arg, tn->argument_length, f->references) : 0});
        }
    }
    if (totals.empty()) return 0;
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    // Files on a pending new record go back to it themselves: the saved
    // positions hold stored records only.
    std::vector<std::pair<FILEOBJECT*, int32_t>> pending;
    // The ids of records not yet written are kept here, because SAVEFORMPOSITIONS holds stored
    // records only.
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        FILEOBJECT* f = node_as<TREEFILEENTRY>(n)->file;
        const int32_t id = f && f->current_cursor ? f->current_cursor->record_id : 0;
        if (id < 0 && id != FE_NO_RECORD) pending.emplace_back(f, id);
    }
    OBREF ref{};
    const bool guarded = fi->form_object != nullptr;
    if (guarded) g_above.take_reference(fi->form_object, &ref);
    WalkMark walking;
    // Every raise_error inside the lambda ends the walk, and its number becomes error.
    uint16_t error = catch_errors(TRAP_CALLBACK, [&] {
        if (uint16_t e = SYNCTREEPOSITIONS(fi, d)) raise_error(e);
        // A linked node knows every detail id of its master; an unlinked one
        // holds the records of its shown rows.
        const uint32_t held = d->linked ? d->records_known : d->rows_shown;
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        // The capacity bound keeps the index inside each row_ids array.
        for (uint32_t at = 0; at < held && at < row_capacity(d); ++at) {
            bool any = false;
            bool unknown = false;
            for (LISTNODE* n = d->files.first; n; n = n->next) {
                auto* fe = node_as<TREEFILEENTRY>(n);
                // A row with no id in any file is skipped. unknown marks a joined file with no id
                // for the row while some other file has one.
                if (fe->row_ids && fe->row_ids[at] != 0) any = true;
                else if (fe != first) unknown = true;
            }
            if (!any) continue;
            busy->tick();
            // A row typed and not saved yet counts with its pending record.
            for (LISTNODE* n = d->files.first; n; n = n->next) {
                auto* fe = node_as<TREEFILEENTRY>(n);
                const int32_t id = fe->row_ids ? fe->row_ids[at] : 0;
                // The first file always moves, even to id 0; other files without an id are left
                // where they are.
                if (id == 0 && fe != first) continue;
                if (uint16_t e = goto_entry(fe->file, id)) raise_error(e);
            }
            // Files joined to the first whose row record is not known yet.
            if (unknown && first && first->row_ids[at] > 0)
                if (uint16_t e = SYNCNODEFILES(d, 0); e && e != qx::msg::kEndOfFile) raise_error(e);
            if (!form_alive(fi, guarded ? &ref : nullptr)) raise_error(qx::msg::kCantFindFormObject);
            // A variable of the rows has an element for each shown row only.
            const uint32_t first_shown = d->linked ? d->first_index : 0;
            // For example, a linked node with first_index 10 and 5 rows shown gives rows 10 to 14
            // subscripts 0 to 4. Row 16 is skipped by subscripted totals, and other totals ignore
            // the row number.
            const bool shown = at >= first_shown && at - first_shown < d->rows_shown;
            for (const WalkTotal& w : totals) {
                if (w.subscript_at && !shown) continue;
                add_value(w, at - first_shown);
                // A total's evaluation can close the form, so the form is checked again after each
                // add.
                if (!form_alive(fi, guarded ? &ref : nullptr)) raise_error(qx::msg::kCantFindFormObject);
            }
        }
    });
    // A guarded form counts as gone only in reference state 3; an unguarded one counts as gone
    // when it is no longer the window's form.
    const bool gone = guarded ? g_above.check_reference(&ref) == 3 : !form_alive(fi, nullptr);
    if (guarded) g_above.drop_reference(&ref);
    if (gone && !error) error = qx::msg::kCantFindFormObject;
    // Positions are restored even after an error. The pending files then go back to their
    // unwritten records, and the first goto error is kept only if restoring succeeded.
    uint16_t restored = RESTOREFORMPOSITIONS(&saved, 1);
    for (const auto& [f, id] : pending)
        if (uint16_t e = goto_entry(f, id); e && !restored) restored = e;
    // A data-file problem reported by restoring is dropped.
    return error ? error : restored == qx::msg::kThereIsAProblemInTheDataFile ? 0 : restored;
}

// The second parameter is unused. count bindings are taken from first along the list links. One
// Busy spans every node, so the cursor changes at most once.
uint16_t COLLECTTOTALS(uint32_t count, uint16_t, BINDINGNODE* first, FORMINSTANCE* fi) {
    if (!first || !fi) return 0;
    Busy busy;
    for (DATATREENODE* d : nodes_under(fi, first)) {
        std::vector<BINDINGNODE*> list;
        uint32_t i = 0;
        for (LISTNODE* n = &first->link; n && i < count; n = n->next, ++i) {
            auto* b = node_as<BINDINGNODE>(n);
            FORMFORMULA* f = formula_of(b->binding);
            if (!has_totals(f)) continue;
            bool matched = true;
            // A formula without references matches every node and is totalled over each one.
            for (LISTNODE* r = f->references ? f->references->first : nullptr; r && matched; r = r->next) {
                const auto* ref = node_as<FORMREFNODE>(r);
                BINDINGNODE* m = match_in(d, ref);
                if (!m) {
                    matched = false;
                    break;
                }
                if (ref->kind == 2) {
                    // A reference to a variable of the rows needs that variable's binding to show
                    // its value, and that binding must not have totals of its own; either failure
                    // stops the whole collection.
                    if (!(m->binding.target.variable.flags & DBT_SHOWSVALUE))
                        return qx::msg::kInappropriateUseOfDrowKeyword;
                    if (has_totals(formula_of(m->binding))) return qx::msg::kNestedAggregatesNotPermittedInCalculation;
                }
            }
            if (matched) list.push_back(b);
        }
        if (list.empty()) continue;
        if (uint16_t e = ACCUMULATETOTALS(&busy, &list, d, fi)) return e;
    }
    return 0;
}

// Resets the node's totals and then collects them again for this one binding.
uint16_t RECALCOBJECTTOTALS(FORMINSTANCE* fi, BINDINGNODE* node) {
    if (!fi || !node || !binding_has_totals(node)) return 0;
    RESETSOURCETOTALS(node);
    return COLLECTTOTALS(1, 0, node, fi);
}

// Resets every binding's totals first, so that no node adds to totals that are still stale, and
// then collects over the whole list.
uint16_t RECALCLISTTOTALS(FORMINSTANCE* fi, LISTHEAD* list) {
    if (!fi || !list || !list->first) return 0;
    for (LISTNODE* n = list->first; n; n = n->next) RESETSOURCETOTALS(node_as<BINDINGNODE>(n));
    return COLLECTTOTALS(list->count, 2, node_as<BINDINGNODE>(list->first), fi);
}

uint16_t FORMTOTALVALUE(uint32_t id, DMLVALUE* out) {
    auto* t = static_cast<REPTOTAL*>(FORMTOTALOF(id));
    if (!t) return qx::msg::kInternalError;
    // Takes the lowest summary bit at or above RS_SUM. Shifting past the top bit gives 0, and both
    // that and a bit above RS_VAR fall back to the sum.
    uint16_t statistic = RS_SUM;
    while (statistic && !(t->summary & statistic)) statistic = uint16_t(statistic << 1);
    if (!statistic || statistic > RS_VAR) statistic = RS_SUM;
    double value = qx::exchange::total_value(t, statistic);
    // While a report group's blocks run, a field's total is the group's.
    if (t->field && qx::exchange::current_group()) {
        bool taken = false;
        DMLVALUE group{};
        // The group's value is used only when the call succeeds and reports that it took it.
        if (!qx::exchange::group_aggregate(t->field, nullptr, statistic, false, &group, &taken) && taken)
            value = group.type == DML_LONG ? double(group.v.i32) : group.v.real;
    }
    const uint16_t kind = t->field ? uint16_t(t->field->attr & FA_TYPEMASK) : 0;
    // A count is truncated to a long. The minimum or maximum of a date or time field is rounded
    // back to that type. Every other result is a float.
    if (statistic == RS_COUNT) {
        out->type = DML_LONG;
        out->v.i32 = int32_t(value);
    } else if ((kind == FA_DATE || kind == FA_TIME) && (statistic == RS_MIN || statistic == RS_MAX)) {
        out->type = kind == FA_DATE ? DML_DATE : DML_TIME;
        out->v.i32 = int32_t(std::lround(value));
    } else {
        out->type = DML_FLOAT;
        out->v.real = value;
    }
    return 0;
}

uint16_t FORMAGGREGATE(FIELDREC* field, uint16_t token, DMLVALUE* out) {
    // This zero integer is the answer when there is no form or field, or the token is not an
    // aggregate.
    out->type = DML_INTEGER;
    out->v.i16 = 0;
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    const uint16_t statistic = statistic_of(token);
    if (!fi || !field || !statistic) return 0;
    // A total of the query library on the field, reset.
    static REPTOTAL total{};
    total = REPTOTAL{};
    total.field = field;
    total.flags = RE_TOTAL;
    total.summary = statistic;
    RESETTOTALS(&total);
    uint16_t error = 0;
    {
        Busy busy;
        // Only top-level block nodes whose rows bind the field are walked. The first error stops
        // the loop.
        for (LISTNODE* n = fi->data_tree ? fi->data_tree->first : nullptr; n && !error; n = n->next) {
            auto* d = node_as<DATATREENODE>(n);
            if (!d->block_node) continue;
            FORMREFNODE ref{};
            ref.kind = 1;
            ref.target = field;
            if (!match_in(d, &ref)) continue;
            // A temporary formula and binding with the one total.
            FORMTOTALNODE tn{};
            tn.total = &total;
            LISTHEAD totals{};
            totals.first = totals.last = &tn.link;
            totals.count = 1;
            FORMFORMULA f{};
            f.totals = &totals;
            BINDINGNODE b{};
            b.binding.flags = DBK_FORMULA;
            b.binding.target.formula.formula = &f;
            std::vector<BINDINGNODE*> list{&b};
            error = ACCUMULATETOTALS(&busy, &list, d, fi);
        }
    }
    // Busy's scope has ended by here, so the cursor is already restored when an error returns.
    if (error) return error;
    const double value = qx::exchange::total_value(&total, statistic);
    if (statistic == RS_COUNT) {
        out->type = DML_LONG;
        out->v.i32 = int32_t(value);
    } else {
        out->type = DML_FLOAT;
        out->v.real = value;
    }
    return 0;
}

}  // extern "C"
