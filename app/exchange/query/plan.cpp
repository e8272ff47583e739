// Planning: the terms of the condition (the operands of its top-level AND
// chain), their selectivities, the order in which the files are nested, and
// the access path of each file (storage order, an index lookup, a key
// range, a pattern, index order for the first sort key).
#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "exchange/query/optinternal.h"
#include "qx/fe_sql.h"
#include "qx/msgnum.h"

using namespace qx::exchange::qopt;

namespace {

using Mask = uint64_t;
// Files beyond this many keep their order and storage access.
constexpr uint16_t kMaxPlannedFiles = 64;
// Depth of the cost look-ahead that choose hands to best: each level prices one more term after
// the candidate.
constexpr int kLookAhead = 5;
// Starting total of a Choice; a candidate wins only with a smaller total, so when none is smaller
// the term stays -1 and choose falls back to the first remaining term.
constexpr double kNoCost = 9.9999e+200;
// A pattern on a longer field is not served when it starts with a wildcard.
constexpr uint16_t kShortField = 100;

// Comparisons that bound a key from one side only: GT to LE, their text forms and their outer-join
// forms; EQ and NE are not ranges.
bool is_range(uint16_t code) {
    return (code >= QOP_GT && code <= QOP_LE) || (code >= QOP_TGT && code <= QOP_TLE) ||
           code == QOP_OJ_GT || code == QOP_OJ_GE || code == QOP_OJ_LT || code == QOP_OJ_LE ||
           (code >= QOP_OJ_TGT && code <= QOP_OJ_TLE);
}
bool is_pattern(uint16_t code) { return code == QOP_PLIKE || code == QOP_OJ_PLIKE; }
bool is_text_equal(uint16_t code) { return code == QOP_TEQ || code == QOP_OJ_TEQ; }

// Codes that set_up_access can turn into a key lookup, range or pattern. LIKE and the NE family
// are absent, so a LIKE term reaches an index only after reverse has rewritten it as PLIKE.
bool index_usable_code(uint16_t code) {
    switch (code) {
        case QOP_EQ: case QOP_GT: case QOP_GE: case QOP_LT: case QOP_LE:
        case QOP_TEQ: case QOP_TGT: case QOP_TGE: case QOP_TLT: case QOP_TLE:
        case QOP_PLIKE:
        case QOP_OJ_EQ: case QOP_OJ_GT: case QOP_OJ_GE: case QOP_OJ_LT: case QOP_OJ_LE: case QOP_OJ_PLIKE:
        case QOP_OJ_TEQ: case QOP_OJ_TGT: case QOP_OJ_TGE: case QOP_OJ_TLT: case QOP_OJ_TLE:
            return true;
        default: return false;
    }
}

// Fixed estimates of the share of rows a term lets through, used by best. A constant or variable
// term counts 1.0, a non-operation 0.3, an equality 0.01, an inequality 0.99, a pattern 0.03, a
// range 0.3 and any other operation 0.5.
double selectivity_of(const QOPTNODE* n) {
    if (n->kind == QN_CONSTANT || n->kind == QN_VARIABLE) return 1.0;
    if (n->kind != QN_OPERATION) return 0.3;
    switch (n->code) {
        case QOP_EQ: case QOP_TEQ: case QOP_OJ_EQ: case QOP_OJ_TEQ: return 0.01;
        case QOP_NE: case QOP_TNE: case QOP_OJ_NE: case QOP_OJ_TNE: return 0.99;
        case QOP_LIKE: case QOP_PLIKE: case QOP_OJ_LIKE: case QOP_OJ_PLIKE: return 0.03;
        default: return is_range(n->code) ? 0.3 : 0.5;
    }
}

// The code that keeps a term's meaning when its two operands are swapped: EQ and TEQ stay as they
// are, LIKE becomes PLIKE. 0 means the term can never be reversed, which holds for every
// outer-join code, so outer-join terms keep the orientation the tree builder gave them.
uint16_t exchanged_of(uint16_t code) {
    switch (code) {
        case QOP_GT: return QOP_LT;
        case QOP_LT: return QOP_GT;
        case QOP_GE: return QOP_LE;
        case QOP_LE: return QOP_GE;
        case QOP_TGT: return QOP_TLT;
        case QOP_TLT: return QOP_TGT;
        case QOP_TGE: return QOP_TLE;
        case QOP_TLE: return QOP_TGE;
        case QOP_EQ: return QOP_EQ;
        case QOP_TEQ: return QOP_TEQ;
        case QOP_LIKE: return QOP_PLIKE;
        default: return 0;
    }
}

bool native(const FILEOBJECT* f) { return !(f->share & (SH_DBASE | SH_SQL)); }

// The index a field's lookups may use, or null.
INDEXREC* lookup_index(FIELDREC* field) {
    // An index serves a field only when it is keyed on that very field, allows lookups, has no
    // filter, has an open driver handle and belongs to a file that is neither dBase- nor
    // SQL-shared.
    INDEXREC* ix = field ? field->index : nullptr;
    if (!ix || ix->key_field != field || (ix->flags & IX_NOLOOKUP) || ix->filter_text || !ix->driver_handle)
        return nullptr;
    if (!field->file || !native(field->file)) return nullptr;
    return ix;
}

class Planner {
public:
    explicit Planner(QOPTAREA* area) : a_(area) {}

    // Order matters: terms must carry selectivities, exchanged codes and indexes before the
    // look-ahead prices them; files must be linked in join order before set_up_access looks for
    // the files before a keyed file; and sql_groups and sort_order both read the access paths set
    // up just before them.
    uint16_t run() {
        reset_files();
        // Masks are 64 bits wide, so bit(i) needs i below 64; with no condition or with more files
        // every file keeps storage access and its caller position as its order.
        if (!a_->root.arg_count || a_->file_count > kMaxPlannedFiles) return 0;
        collect(a_->root.args[0]);
        for (QOPTNODE* t : terms_) {
            t->selectivity = selectivity_of(t);
            if (t->kind == QN_OPERATION) {
                t->exchanged = exchanged_of(t->code);
                for (uint16_t i = 0; i < t->arg_count; ++i) {
                    QOPTNODE* arg = t->args[i];
                    // Only direct field arguments of a term get the index that usable and
                    // set_up_access later look up again.
                    if (arg->kind == QN_FIELD) arg->index = lookup_index(arg->field);
                }
            }
        }
        derive_implied();
        for (uint16_t i = 0; i < a_->file_count; ++i) sizes_.push_back(size_of(i));
        choose();
        // Files named by no term follow the planned ones in the caller's order.
        for (uint16_t i = 0; i < a_->file_count; ++i)
            if (!(placed_ & bit(i))) place(i);
        link_order();
        for (QOPTNODE* t : chosen_) set_up_access(t);
        mark_outer_joins();
        sql_groups();
        sort_order();
        // Leaves every file's bound word 0 on return, as reset_files left it on entry.
        for (uint16_t i = 0; i < a_->file_count; ++i) a_->files[i].bound = 0;
        return 0;
    }

private:
    static Mask bit(int i) { return Mask(1) << i; }
    // Position in the area's contiguous files array, which is also the file's bit in every Mask.
    int index_of(const QOPTFILE* f) const { return int(f - a_->files); }

    // Until link_order runs, a file's order is its caller position. The order-delivered word
    // starts at 0 and only sort_order sets it to 1.
    void reset_files() {
        for (uint16_t i = 0; i < a_->file_count; ++i) {
            QOPTFILE& f = a_->files[i];
            f.bound = 0;
            f.access = QA_STORAGE;
            f.owns_key = 0;
            f.keyed_term = nullptr;
            f.scratch = 0;
            f.index = nullptr;
            f.order = i;
        }
        if (a_->order_delivered) *a_->order_delivered = 0;
    }

    // Flattens the top-level AND chain: AND(AND(a, b), c) yields a, b and c. Anything else,
    // including an OR, a NOT or an AND whose argument count is not 2, is one term.
    void collect(QOPTNODE* n) {
        if (n->kind == QN_OPERATION && n->code == QOP_AND && n->arg_count == 2) {
            collect(n->args[0]);
            collect(n->args[1]);
            return;
        }
        terms_.push_back(n);
    }

    // A number field of a file that is not outer-joined.
    bool plain_number_field(const QOPTNODE* n) const {
        // Fields of outer-joined files are refused, so no implied term is built on them.
        if (n->kind != QN_FIELD || !n->file || !n->field || (n->file->join & QJ_OPTIONAL)) return false;
        switch (n->field->attr & FA_TYPEMASK) {
            case FA_REAL: case FA_INT16: case FA_INT32: case FA_DATE: case FA_TIME: return true;
            default: return false;
        }
    }

    // X = Y of two files and X compared with a constant or variable imply the
    // same comparison of Y: such terms are added for planning only, so that
    // Y's index can serve it (the evaluator still tests the condition as
    // written). Number comparisons only: they are exact and transitive.
    void derive_implied() {
        constexpr size_t kMaxImplied = 64;
        for (size_t e = 0; e < terms_.size() && implied_.size() < kMaxImplied; ++e) {
            const QOPTNODE* eq = terms_[e];
            if (eq->kind != QN_OPERATION || eq->code != QOP_EQ || eq->arg_count != 2) continue;
            if (!plain_number_field(eq->args[0]) || !plain_number_field(eq->args[1]) ||
                eq->args[0]->file == eq->args[1]->file)
                continue;
            for (int side = 0; side < 2; ++side) {
                const QOPTNODE* from = eq->args[side];
                QOPTNODE* to = eq->args[1 - side];
                // The added term exists only to let this field's index serve it, so without one
                // nothing is derived.
                if (!lookup_index(to->field)) continue;
                for (size_t r = 0; r < terms_.size() && implied_.size() < kMaxImplied; ++r) {
                    const QOPTNODE* t = terms_[r];
                    if (t == eq || t->kind != QN_OPERATION || t->arg_count != 2) continue;
                    // Only EQ and GT to LE qualify; text comparisons, patterns and outer-join
                    // codes are never derived.
                    if (t->code != QOP_EQ && !(t->code >= QOP_GT && t->code <= QOP_LE)) continue;
                    int at = -1;
                    for (int k = 0; k < 2; ++k)
                        if (t->args[k]->kind == QN_FIELD && t->args[k]->field == from->field &&
                            t->args[k]->file == from->file && is_fixed(t->args[1 - k]))
                            at = k;
                    if (at < 0 || already_implied(t->code, at, to, t->args[1 - at])) continue;
                    // Implied lives in a deque, whose emplace_back leaves earlier elements where
                    // they are, so the pointers to d.node already pushed into terms_ remain valid.
                    Implied& d = implied_.emplace_back();
                    d.node.kind = QN_OPERATION;
                    d.node.code = t->code;
                    d.node.arg_count = 2;
                    d.node.room = 2;
                    // The node's arguments point into the Implied entry's own two slots, not into
                    // the tree.
                    d.node.args = d.args;
                    d.args[at] = to;
                    d.args[1 - at] = t->args[1 - at];
                    d.node.selectivity = selectivity_of(&d.node);
                    d.node.exchanged = exchanged_of(d.node.code);
                    terms_.push_back(&d.node);
                }
            }
        }
    }

    // The same comparison is a term already (written or added).
    bool already_implied(uint16_t code, int at, const QOPTNODE* field, const QOPTNODE* value) const {
        // The value side is compared by node identity, so the same constant held in two different
        // nodes does not count as a duplicate.
        for (const QOPTNODE* t : terms_)
            if (t->kind == QN_OPERATION && t->code == code && t->arg_count == 2 && t->args[at]->kind == QN_FIELD &&
                t->args[at]->field == field->field && t->args[at]->file == field->file && t->args[1 - at] == value)
                return true;
        return false;
    }

    // sql_groups uses this to keep added terms out of the SQL text, since they are not part of the
    // condition as written.
    bool is_implied(const QOPTNODE* t) const {
        for (const Implied& d : implied_)
            if (&d.node == t) return true;
        return false;
    }

    // Every file whose field appears anywhere in the subtree, found by walking all arguments.
    Mask files_of(const QOPTNODE* n) const {
        Mask m = 0;
        if (n->kind == QN_FIELD && n->file) m |= bit(index_of(n->file));
        for (uint16_t i = 0; i < n->arg_count; ++i) m |= files_of(n->args[i]);
        return m;
    }

    // The files of a mask with the prerequisites of its optional files.
    Mask pulled(Mask m) const {
        // Repeats until the mask stops growing: each optional file in the mask adds the files of
        // its outer term's first argument. The mask only gains bits from at most 64 files, so the
        // loop ends.
        for (;;) {
            Mask more = m;
            for (uint16_t i = 0; i < a_->file_count; ++i)
                if ((m & bit(i)) && (a_->files[i].join & QJ_OPTIONAL) && a_->files[i].outer_term)
                    more |= files_of(a_->files[i].outer_term->args[0]);
            if (more == m) return m;
            m = more;
        }
    }

    double size_of(uint16_t i) const {
        const FILEOBJECT* f = a_->files[i].file;
        // One record is added so that an empty file never costs 0, and the count is doubled unless
        // the file is open exclusively. Example: 99 records, shared, gives 200.
        const double records = double(f->header.records) + 1.0;
        return records * ((f->share & SH_EXCLUSIVE) ? 1.0 : 2.0);
    }

    // The index test: term t with code, its field the argument at field_at.
    bool usable(const QOPTNODE* t, uint16_t code, int field_at, Mask bound) const {
        // The field at field_at can be keyed only if its index serves lookups and its file is not
        // yet bound. The other side must not read the same file, since its value must be known
        // before that file is fetched.
        if (t->kind != QN_OPERATION || t->arg_count < 2 || !index_usable_code(code)) return false;
        const QOPTNODE* f = t->args[field_at];
        const QOPTNODE* v = t->args[1 - field_at];
        if (f->kind != QN_FIELD || !f->file || !lookup_index(f->field)) return false;
        const Mask own = bit(index_of(f->file));
        if ((bound & own) || (files_of(v) & own)) return false;
        if (is_pattern(code) && (f->field->attr & FA_TYPEMASK) == FA_TEXT &&
            f->field->format.text.length > kShortField && is_fixed(v) && (v->value.kind & QV_KIND) == QV_TEXT) {
            QOPTNODE* value = const_cast<QOPTNODE*>(v);
            // A variable's text is read afresh so that the wildcard test sees its current value.
            if (value->kind == QN_VARIABLE) refresh_variable(value);
            const char* p = static_cast<const char*>(value->value.data);
            // A pattern starting with * or ? on a text field longer than kShortField is refused.
            if (p && value->value.length && (p[0] == '*' || p[0] == '?')) return false;
        }
        return true;
    }
    bool usable_second(const QOPTNODE* t, Mask bound) const { return usable(t, t->code, 1, bound); }
    bool usable_first(const QOPTNODE* t, Mask bound) const {
        return t->kind == QN_OPERATION && t->exchanged && usable(t, t->exchanged, 0, bound);
    }

    // Swaps the two operands and swaps code with exchanged, so applying it twice restores the
    // term. It rewrites the tree in place. Example: LT(A.x, 5), whose exchanged code is GT,
    // becomes GT(5, A.x), which still means A.x < 5 but now has the field in the keyed slot.
    static void reverse(QOPTNODE* t) {
        std::swap(t->args[0], t->args[1]);
        const uint16_t code = t->code;
        t->code = t->exchanged;
        t->exchanged = code;
    }

    // The best next term of T and its total (look-ahead of depth levels).
    struct Choice {
        int term = -1;
        double total = kNoCost;
    };
    // P is the product of the sizes of the files the term newly needs. When an index serves either
    // slot, K drops by (1 - s) times the larger keyable file. Example: one new file of size 200, s
    // = 0.01, keyable: K = 200 - 0.99 * 200 = 2. S shrinks by the selectivity of each term the new
    // files decide. Terms still open are priced recursively, scaled by S.
    Choice best(const std::vector<int>& T, double factor, int depth, Mask bound) const {
        Choice winner;
        for (int c : T) {
            const QOPTNODE* t = terms_[size_t(c)];
            const Mask need = pulled(files_of(t));
            double P = 1.0;
            for (uint16_t i = 0; i < a_->file_count; ++i)
                if ((need & bit(i)) && !(bound & bit(i))) P *= sizes_[i];
            const Mask now = bound | need;
            double b = 0, av = 0;
            if (usable_second(t, bound)) b = sizes_[size_t(index_of(t->args[1]->file))];
            if (usable_first(t, bound)) av = sizes_[size_t(index_of(t->args[0]->file))];
            const double s = t->selectivity;
            const double K = (b == 0 && av == 0) ? P : P - (1.0 - s) * std::max(av, b);
            double S = P * s;
            std::vector<int> rest;
            for (int e : T) {
                if (!(files_of(terms_[size_t(e)]) & ~now)) S *= terms_[size_t(e)]->selectivity;
                else rest.push_back(e);
            }
            double R = 0;
            if (!rest.empty() && depth > 1) R = best(rest, S * factor, depth - 1, now).total;
            const double total = (K + R) * factor;
            if (total < winner.total) {
                winner.term = c;
                winner.total = total;
            }
        }
        return winner;
    }

    // The file takes the next join position; placing it twice is a no-op.
    void place(int i) {
        if (placed_ & bit(i)) return;
        placed_ |= bit(i);
        a_->files[i].order = uint16_t(order_.size());
        order_.push_back(i);
    }

    // Places the files of a term in the order its fields are met.
    void place_fields(const QOPTNODE* n) {
        if (n->kind == QN_FIELD && n->file) {
            const int i = index_of(n->file);
            if (placed_ & bit(i)) return;
            QOPTFILE& f = a_->files[i];
            // An optional file's prerequisites, the files of its outer term's first argument, are
            // placed before it. Setting its bit for the recursion stops outer terms that lead back
            // to it from recursing forever.
            if ((f.join & QJ_OPTIONAL) && f.outer_term) {
                placed_ |= bit(i);  // guards against cycles; placed below
                place_fields(f.outer_term->args[0]);
                placed_ &= ~bit(i);
            }
            place(i);
            return;
        }
        for (uint16_t k = 0; k < n->arg_count; ++k) place_fields(n->args[k]);
    }

    // Greedy rounds. Each round first takes every term whose files are all placed, in the order
    // they were left, so chosen_ is the order in which the terms become decidable. Then the
    // cheapest open term by look-ahead has its files placed. That term moves to the front so that
    // the next round takes it first.
    void choose() {
        std::vector<int> remaining;
        for (size_t i = 0; i < terms_.size(); ++i) remaining.push_back(int(i));
        while (!remaining.empty()) {
            // Every term that the placed files decide is taken at once.
            std::vector<int> rest;
            for (int r : remaining) {
                QOPTNODE* t = terms_[size_t(r)];
                if (files_of(t) & ~placed_) {
                    rest.push_back(r);
                    continue;
                }
                // A decided term whose field sits in the first slot is reversed when that field's
                // file comes after every file of the other side and the index would serve the
                // reversed form. Then set_up_access can key that file on it.
                if (t->kind == QN_OPERATION && t->arg_count >= 2 && t->exchanged && t->args[0]->kind == QN_FIELD &&
                    t->args[0]->file) {
                    const int fi = index_of(t->args[0]->file);
                    bool earlier = true;
                    const Mask other = files_of(t->args[1]);
                    for (uint16_t i = 0; i < a_->file_count; ++i)
                        if ((other & bit(i)) && a_->files[i].order > a_->files[fi].order) earlier = false;
                    if (earlier && usable(t, t->exchanged, 0, placed_ & ~bit(fi))) reverse(t);
                }
                chosen_.push_back(t);
            }
            remaining = rest;
            if (remaining.empty()) break;
            const Choice c = best(remaining, 1.0, kLookAhead, placed_);
            const int pick = c.term >= 0 ? c.term : remaining.front();
            QOPTNODE* t = terms_[size_t(pick)];
            const bool second = usable_second(t, placed_);
            const bool first = usable_first(t, placed_);
            // When either slot could be keyed, the field of the larger file ends up in the second
            // slot; equal sizes also reverse.
            if (second && first) {
                const double sf = sizes_[size_t(index_of(t->args[0]->file))];
                const double ss = sizes_[size_t(index_of(t->args[1]->file))];
                if (!(ss > sf)) reverse(t);
            } else if (first) {
                reverse(t);
            }
            place_fields(t);
            // The chosen term goes first among the remaining ones.
            std::vector<int> front{pick};
            for (int r : remaining)
                if (r != pick) front.push_back(r);
            remaining = front;
        }
    }

    // Turns order_ into the doubly linked join order starting at first_file and renumbers order
    // from 0.
    void link_order() {
        QOPTFILE* previous = nullptr;
        for (size_t k = 0; k < order_.size(); ++k) {
            QOPTFILE* f = &a_->files[order_[k]];
            f->order = uint16_t(k);
            f->previous = previous;
            f->next = nullptr;
            if (previous) previous->next = f;
            else a_->first_file = f;
            previous = f;
        }
    }

    // Sets up the access path of the file of a term's second argument.
    void set_up_access(QOPTNODE* t) {
        if (t->kind != QN_OPERATION || t->arg_count < 2 || !index_usable_code(t->code)) return;
        QOPTNODE* v = t->args[0];
        QOPTNODE* f = t->args[1];
        if (f->kind != QN_FIELD || !f->file) return;
        QOPTFILE* F = f->file;
        Mask before = 0;
        for (QOPTFILE* g = a_->first_file; g && g != F; g = g->next) before |= bit(index_of(g));
        if (files_of(v) & ~before) return;
        if (!usable(t, t->code, 1, before)) return;
        if ((F->join & QJ_OPTIONAL) && F->outer_term != t) return;
        INDEXREC* ix = lookup_index(f->field);
        const bool text = (f->field->attr & FA_TYPEMASK) == FA_TEXT;
        uint16_t access = F->access;
        if (is_range(t->code)) {
            uint16_t kind = 0;
            // The field is on the right: GT(5, A.x) means A.x < 5, an exclusive upper bound, and
            // LE(1, A.x) means A.x >= 1, an inclusive lower bound.
            switch (t->code) {
                case QOP_GT: case QOP_TGT: case QOP_OJ_GT: case QOP_OJ_TGT: kind = QA_UPPER_EXCLUSIVE; break;
                case QOP_GE: case QOP_TGE: case QOP_OJ_GE: case QOP_OJ_TGE: kind = QA_UPPER_INCLUSIVE; break;
                case QOP_LT: case QOP_TLT: case QOP_OJ_LT: case QOP_OJ_TLT: kind = QA_LOWER_EXCLUSIVE; break;
                default: kind = QA_LOWER_INCLUSIVE; break;
            }
            const bool lower = kind & (QA_LOWER_EXCLUSIVE | QA_LOWER_INCLUSIVE);
            const uint16_t same = lower ? (QA_LOWER_EXCLUSIVE | QA_LOWER_INCLUSIVE) : (QA_UPPER_EXCLUSIVE | QA_UPPER_INCLUSIVE);
            // The first range term on a storage file makes it a joined-key range, even with a
            // constant value. A later range term adds only the missing side on the same index, and
            // any other combination is ignored.
            if (access == QA_STORAGE) {
                access = QA_JOINED_KEY;
            } else if (!(access & (QA_NUMBER_RANGE | QA_TEXT_RANGE)) || F->index != ix || (access & same)) {
                return;
            }
            access |= kind | (text ? QA_TEXT_RANGE : QA_NUMBER_RANGE);
            if (lower) F->lower = &v->value;
            else F->upper = &v->value;
        } else {
            // An equality or pattern keys only a file still on storage access, so the first such
            // term in chosen order wins.
            if (access != QA_STORAGE) return;
            access = is_fixed(v) ? QA_FIXED_KEY : QA_JOINED_KEY;
            if (is_pattern(t->code)) {
                access |= QA_PATTERN;
                if (text && f->field->format.text.length <= kShortField) access |= QA_SHORT_PATTERN;
            } else {
                access |= QA_EQUAL;
            }
            F->lower = &v->value;
            F->key_value = F->key1;
            // A text equality gets a zero-filled key buffer of its own, at least KEYIMAGE_MAX + 1
            // bytes. When the heap fails, the file's access stays unchanged.
            if (is_text_equal(t->code)) {
                void* block = nullptr;
                const uint32_t room = std::max<uint32_t>(uint32_t(v->value.capacity) + 1, KEYIMAGE_MAX + 1);
                if (SUBHEAPALLOC(a_->heap, room, &block) || !block) return;
                std::memset(block, 0, room);
                F->key_value = block;
                F->owns_key = 1;
            }
            // A fixed equal key is built once here from the value's current contents. A value that
            // cannot be keyed leaves the file unkeyed, with no key or lower value.
            if ((access & (QA_FIXED_KEY | QA_EQUAL)) == (QA_FIXED_KEY | QA_EQUAL)) {
                if (v->kind == QN_VARIABLE) refresh_variable(v);
                KEYIMAGE key{0, static_cast<uint8_t*>(F->key_value)};
                if (QOPTKEYFROMVALUE(&key, &v->value, ix)) {
                    F->key_value = nullptr;
                    F->lower = nullptr;
                    return;
                }
            }
        }
        if (!F->key_value) F->key_value = F->key1;
        F->key2_pointer = F->key2;
        F->index = ix;
        F->key_field = f->field;
        F->access = access;
        const bool both = (access & (QA_LOWER_EXCLUSIVE | QA_LOWER_INCLUSIVE)) &&
                          (access & (QA_UPPER_EXCLUSIVE | QA_UPPER_INCLUSIVE));
        // keyed_term is the value node of the last term that keyed the file. It is set only for an
        // optional file or for a range bounded on both sides.
        if ((F->join & QJ_OPTIONAL) || both) F->keyed_term = v;
    }

    void mark_outer_joins() {
        for (uint16_t i = 0; i < a_->file_count; ++i) {
            QOPTFILE& f = a_->files[i];
            if (!(f.join & QJ_OPTIONAL) || !f.outer_term) continue;
            const QOPTNODE* parent = f.outer_term->parent;
            // Only a NOT directly above the outer-join term counts as negation.
            const bool negated = parent && parent->kind == QN_OPERATION && parent->code == QOP_NOT;
            if (!negated) f.join |= QJ_NOT_NEGATED;
        }
    }

    // The first term (in the chosen order) that names a file; the count of
    // terms when none does.
    size_t first_term_of(const QOPTFILE* f) const {
        for (size_t i = 0; i < chosen_.size(); ++i)
            if (files_of(chosen_[i]) & bit(index_of(f))) return i;
        return chosen_.size();
    }

    static bool same_source(const FILEOBJECT* a, const FILEOBJECT* b) {
        // A missing directory compares as the empty string, so two files without one count as the
        // same source.
        const char* x = a->directory ? a->directory : "";
        const char* y = b->directory ? b->directory : "";
        return std::strcmp(x, y) == 0;
    }

    // Consecutive SQL tables of one source are read through one statement of
    // the SQL link, given the terms it can express; the terms are still
    // tested here. A statement the link refuses leaves the tables as they were.
    void sql_groups() {
        for (QOPTFILE* f = a_->first_file; f;) {
            // Skips files that are not SQL tables, that already belong to a statement, or that no
            // chosen term names.
            if (!(f->file->share & SH_SQL) || (f->access & QA_SQL) || first_term_of(f) == chosen_.size()) {
                f = f->next;
                continue;
            }
            std::vector<QOPTFILE*> group{f};
            QOPTFILE* after = f->next;
            while (after && (after->file->share & SH_SQL) && !(after->access & QA_SQL) && same_source(f->file, after->file)) {
                group.push_back(after);
                after = after->next;
            }
            const size_t from = first_term_of(f);
            // The terms sent run from the first term naming the group's first file up to, but not
            // including, the first term naming the file after the group.
            const size_t to = after ? std::max(from, first_term_of(after)) : chosen_.size();
            // Each term's room includes the two bytes of the 0xFF 0x0C separator written after it;
            // the last separator's first byte becomes the terminator.
            uint32_t room = 2 + 10;
            std::vector<QOPTNODE*> sent;
            for (size_t i = from; i < to; ++i) {
                uint32_t length = 0;
                if (is_implied(chosen_[i])) continue;
                if (QOPTSQLTERM(chosen_[i], 0, nullptr, &length) == 0) {
                    sent.push_back(chosen_[i]);
                    room += length + 2;
                }
            }
            f = after;
            if (sent.empty()) continue;
            void* block = nullptr;
            if (SUBHEAPALLOC(a_->heap, room, &block) || !block) continue;
            char* text = static_cast<char*>(block);
            char* cursor = text;
            for (QOPTNODE* t : sent) {
                uint32_t length = 0;
                QOPTSQLTERM(t, 0, &cursor, &length);
                *cursor++ = char(0xFF);
                *cursor++ = char(0x0C);  // AND
            }
            cursor[-2] = 0;
            std::vector<FILEOBJECT*> tables;
            for (QOPTFILE* g : group) tables.push_back(g->file);
            tables.push_back(nullptr);
            void* statement = nullptr;
            // A refused statement leaves the group's files on the access paths already chosen.
            if (FILESQLQRYPREPARE(tables.data(), text, &statement) || !statement) continue;
            for (QOPTFILE* g : group) {
                g->access = QA_SQL;
                g->index = nullptr;
            }
            group.front()->sql_statement = statement;
        }
    }

    void sort_order() {
        QOPTFILE* first = a_->first_file;
        FIELDREC* field = a_->sort_field;
        // Only the first file in join order can deliver sorted output, and only when the first
        // sort key is one of its fields.
        if (!first || !field || field->file != first->file || !a_->sort_direction) return;
        INDEXREC* ix = lookup_index(field);
        if (!ix) return;
        // The range and pattern bits of an existing path on the same index are kept; the storage
        // and fixed-key bits give way to the direction bit.
        const uint16_t low = first->access & uint16_t(~(QA_STORAGE | QA_FIXED_KEY));
        if (first->access != QA_STORAGE && first->index != ix) return;
        // An optional first file delivers order only for a descending text sort on the second
        // argument of its own outer term.
        if (first->join & QJ_OPTIONAL) {
            const QOPTNODE* t = first->outer_term;
            if (a_->sort_direction != QSORT_DESCENDING || !t || t->args[1]->field != field ||
                (field->attr & FA_TYPEMASK) != FA_TEXT)
                return;
        }
        first->access = uint16_t(low | a_->sort_direction);
        first->index = ix;
        if (!first->key_field) first->key_field = field;
        if (a_->order_delivered) *a_->order_delivered = 1;
    }

    // A term added for planning, with its two argument slots.
    struct Implied {
        QOPTNODE node{};
        QOPTNODE* args[2] = {};
    };

    QOPTAREA* a_;
    // Implied terms vanish with the planner; the access paths they set up point only at the field
    // and value nodes of the written condition.
    std::deque<Implied> implied_;
    std::vector<QOPTNODE*> terms_;
    std::vector<QOPTNODE*> chosen_;
    std::vector<double> sizes_;
    std::vector<int> order_;
    Mask placed_ = 0;
};

}  // namespace

extern "C" {

// A failed allocation in the planner's containers becomes the insufficient-memory message; other
// exceptions are not caught here.
uint16_t QOPTPLAN(QOPTAREA* area) {
    try {
        Planner planner(area);
        return planner.run();
    } catch (const std::bad_alloc&) {
        return qx::msg::kInsufficientMemory;
    }
}

}  // extern "C"
