// Evaluation: the record combinations of a prepared query, one at a time.
// The files are nested in join order; each term of the condition (an operand
// of its top-level AND chain) is tested as soon as the last file it names
// holds a row, so a false term prunes every later file, and a file is read
// only once every term of the files before it holds. Each file's rows come
// by its access path; an optional (outer-joined) file shows its null row when
// a pass over its rows ends as the outer join asks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "exchange/query/optinternal.h"
#include "records/records.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_sql.h"
#include "qx/msgnum.h"
#include "qx/util_string.h"

using namespace qx::exchange;
using namespace qx::exchange::qopt;

namespace {

// Fetch steps between two calls of the poll routine.
constexpr uint16_t kPollBatch = 40;
// Characters of a text range's common part that go into its keys.
constexpr size_t kTextKeyChars = 15;
// The engine's key of an empty value.
constexpr uint8_t kEmptyKey = 0x01;

struct Key;
struct PassKeys;

// The evaluator's plan of one query: the files in join order and the terms
// that each of them completes. Kept in the area's heap.
struct Levels {
    uint16_t files;
    QOPTFILE** order;        // files in join order
    uint16_t* first_term;    // per level: index of its first term (files + 1 entries)
    QOPTNODE** terms;        // terms grouped by level
    uint16_t free_terms;     // terms that name no file (first in terms)
    uint16_t depth;          // the level being worked on
    uint16_t budget;         // fetch steps left before the next poll
    PassKeys* keys;          // per level: the keys of its file's pass
};

Levels* levels_of(QOPTAREA* a) { return static_cast<Levels*>(a->stack ? static_cast<void*>(a->stack[0].node) : nullptr); }

// Key bytes of a text character at a position, as the engine keys texts.
uint8_t key_byte(uint8_t c, size_t position) {
    if (position == 0 && c == 0xFF) c = ' ';
    uint8_t k = NATSORTTABLE[c];
    if (k == 0) k = 1;
    if (position == 0 && k == 0xFF) k = NATSORTTABLE[uint8_t(' ')] ? NATSORTTABLE[uint8_t(' ')] : 1;
    return k;
}

// A key under construction (bytes without a terminator unless an image's).
struct Key {
    bool present = false;
    uint16_t length = 0;
    uint8_t bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE image() { return KEYIMAGE{length, bytes}; }
    void push(uint8_t b) {
        if (length < KEYIMAGE_MAX) bytes[length++] = b;
    }
};

// Raises the last byte of a key by one (carrying over 255); an exclusive
// upper key for everything that starts with the key. A key of 255s only
// has no upper limit.
void raise_key(Key& k) {
    while (k.length && k.bytes[k.length - 1] == 0xFF) --k.length;
    if (!k.length) {
        k.present = false;
        return;
    }
    ++k.bytes[k.length - 1];
}

int compare_keys(const uint8_t* a, uint16_t la, const uint8_t* b, uint16_t lb) {
    const int c = std::memcmp(a, b, std::min(la, lb));
    if (c) return c < 0 ? -1 : 1;
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

// The current record's key of an index.
Key current_key(INDEXREC* ix) {
    Key k;
    KEYIMAGE image{0, k.bytes};
    if (FILEKEYFROMINDEX(ix, &image) == 0) {
        k.present = true;
        k.length = image.length;
    }
    return k;
}

bool text_value(const QOPTVALUE* v, const char*& text, uint16_t& length) {
    if (!v || (v->kind & QV_KIND) != QV_TEXT) return false;
    text = v->data ? static_cast<const char*>(v->data) : "";
    length = v->length;
    return true;
}

QOPTNODE* node_of(QOPTVALUE* value) {
    return value ? reinterpret_cast<QOPTNODE*>(reinterpret_cast<char*>(value) - offsetof(QOPTNODE, value)) : nullptr;
}

// ---------------------------------------------------------------------------
// Evaluation of trees.

void set_truth(QOPTNODE* n, int32_t value) {
    n->value.kind = QV_LONG;
    n->value.data = &n->store;
    n->store.i32 = value;
}

uint16_t eval(QOPTAREA* a, QOPTNODE* n) {
    switch (n->kind) {
        case QN_CONSTANT: return 0;
        case QN_VARIABLE: refresh_variable(n); return 0;
        case QN_FIELD: return QOPTEVALNODE(a, n);
        default: break;
    }
    if (uint16_t e = stack_room()) return e;
    uint16_t from = 0;
    if (n->kind == QN_OPERATION && (n->code == QOP_AND || n->code == QOP_OR) && n->arg_count == 2) {
        if (uint16_t e = eval(a, n->args[0])) return e;
        const bool truth = QOPTVALUETRUE(&n->args[0]->value) == -1;
        if (n->code == QOP_AND && !truth) {
            set_truth(n, 0);
            return 0;
        }
        if (n->code == QOP_OR && truth) {
            set_truth(n, -1);
            return 0;
        }
        from = 1;
    }
    for (uint16_t i = from; i < n->arg_count; ++i) {
        QOPTNODE* arg = n->args[i];
        // A whole array is handed to a call as it is.
        if (n->kind == QN_CALL && arg->kind == QN_ELEMENT && !arg->arg_count) continue;
        if (uint16_t e = eval(a, arg)) return e;
    }
    return QOPTEVALNODE(a, n);
}

// ---------------------------------------------------------------------------
// Fetching.

void reset_file(QOPTFILE* f) {
    f->bound = 0;
    f->row_used = 0;
    f->next_read = 0;
    f->pattern_flag = 0;
    f->join &= uint8_t(~(QJ_MATCHED | QJ_NULL_ROW));
}

// The rows of the files a tree reads count as used: what a pass finds
// depends on them, so going back must not step past them.
void mark_rows_used(QOPTNODE* n) {
    if (!n) return;
    if (n->kind == QN_FIELD && n->file) n->file->row_used = 1;
    for (uint16_t i = 0; i < n->arg_count; ++i) mark_rows_used(n->args[i]);
}

// The value node behind a bound, evaluated for this pass; false when it fails.
bool evaluate_source(QOPTAREA* a, QOPTVALUE* value) {
    QOPTNODE* n = node_of(value);
    if (!n) return true;
    if (n->kind == QN_VARIABLE) {
        refresh_variable(n);
        return true;
    }
    if (n->kind == QN_CONSTANT) return true;
    const bool ok = QOPTEVALTREE(a, n) == 0;
    mark_rows_used(n);
    return ok;
}

// Whether a number range of a field keyed by numbers holds 0, the value of
// an empty field (whose key sorts before every number).
bool range_holds_zero(const QOPTFILE* f) {
    double d = 0;
    if (f->access & QA_EQUAL) return f->lower && value_double(*f->lower, d) && d == 0;
    if (f->lower && value_double(*f->lower, d) && d > 0) return false;
    if (f->upper && value_double(*f->upper, d) && d < 0) return false;
    return true;
}

// The keys of a pass: lower (inclusive) and upper (exclusive).
bool build_keys(QOPTAREA* a, QOPTFILE* f, Key& lower, Key& upper) {
    INDEXREC* ix = f->index;
    const bool text_field = f->key_field && (f->key_field->attr & FA_TYPEMASK) == FA_TEXT;
    if (f->access & QA_EQUAL) {
        if (f->access & QA_FIXED_KEY) {
            const auto* key = static_cast<const uint8_t*>(f->key_value);
            uint16_t n = 0;
            while (n < KEYIMAGE_MAX && key[n]) ++n;
            lower.length = 0;
            for (uint16_t i = 0; i <= n && i < KEYIMAGE_MAX; ++i) lower.push(key[i]);
        } else {
            if (!evaluate_source(a, f->lower)) return false;
            KEYIMAGE image{0, lower.bytes};
            if (QOPTKEYFROMVALUE(&image, f->lower, ix)) return false;
            lower.length = image.length;
        }
        lower.present = true;
        upper = lower;
        raise_key(upper);
        if (!text_field && range_holds_zero(f)) lower.present = false;
        return true;
    }
    if (f->access & QA_PATTERN) {
        if (!evaluate_source(a, f->lower)) return false;
        const char* p = nullptr;
        uint16_t n = 0;
        if (!text_value(f->lower, p, n)) return false;
        const char* end = p + n;
        for (size_t items = 0; p < end && *p && items < kTextKeyChars; ++items) {
            uint8_t low = 0, high = 0;
            if (*p == '*') break;
            if (*p == '|') {
                // A sound pattern: only its first letter is known.
                if (p + 1 >= end) break;
                const uint8_t c = uint8_t(p[1]);
                low = std::min(key_byte(c, items), key_byte(NATCASESWAPTABLE[c], items));
                high = std::max(key_byte(c, items), key_byte(NATCASESWAPTABLE[c], items));
                lower.push(low);
                upper.push(high);
                break;
            }
            const uint8_t c = uint8_t(*p);
            if (FILEPATTERNITEM(&p, uint16_t(end - p), &low, &high)) break;
            if (c != '?' && c != '[') {
                low = std::min(key_byte(c, items), key_byte(NATCASESWAPTABLE[c], items));
                high = std::max(key_byte(c, items), key_byte(NATCASESWAPTABLE[c], items));
            } else {
                low = 1;
                high = 0xFF;
            }
            lower.push(low);
            upper.push(high);
        }
        lower.present = lower.length > 0;
        upper.present = upper.length > 0;
        if (upper.present) raise_key(upper);
        return true;
    }
    // Key ranges.
    if ((f->lower && !evaluate_source(a, f->lower)) || (f->upper && !evaluate_source(a, f->upper))) return false;
    if (!text_field) {
        if (f->lower) {
            KEYIMAGE image{0, lower.bytes};
            lower.present = QOPTKEYFROMVALUE(&image, f->lower, ix) == 0;
            lower.length = lower.present ? image.length : 0;
        }
        if (f->upper) {
            KEYIMAGE image{0, upper.bytes};
            upper.present = QOPTKEYFROMVALUE(&image, f->upper, ix) == 0;
            upper.length = upper.present ? image.length : 0;
            if (upper.present) raise_key(upper);
        }
        if (range_holds_zero(f)) lower.present = false;
        return true;
    }
    // Text ranges: every text between the bounds (by bytes) begins with
    // their common part; the next character lies between theirs.
    const char* lo = nullptr;
    const char* hi = nullptr;
    uint16_t ln = 0, hn = 0;
    const bool has_lo = f->lower && text_value(f->lower, lo, ln);
    const bool has_hi = f->upper && text_value(f->upper, hi, hn);
    size_t common = 0;
    if (has_lo && has_hi)
        while (common < ln && common < hn && lo[common] == hi[common] && common + 1 < kTextKeyChars) ++common;
    const char* prefix = has_lo ? lo : hi;
    for (size_t i = 0; i < common; ++i) {
        const uint8_t b = key_byte(uint8_t(prefix[i]), i);
        lower.push(b);
        upper.push(b);
    }
    const int from = has_lo && common < ln ? uint8_t(lo[common]) : 0;
    const int to = has_hi && common < hn ? uint8_t(hi[common]) : 255;
    uint8_t low = 0xFF, high = 0;
    for (int c = from; c <= to; ++c) {
        const uint8_t b = key_byte(uint8_t(c), common);
        low = std::min(low, b);
        high = std::max(high, b);
    }
    if (has_lo) {
        if (common < ln && common < kTextKeyChars) lower.push(low);
        lower.present = lower.length > 0;
    }
    if (has_hi) {
        if (common < hn && common < kTextKeyChars) upper.push(high);
        upper.present = true;
        raise_key(upper);
    }
    return true;
}

// The keys of each file's pass (kept between fetches of a pass).
struct PassKeys {
    Key lower, upper;
};

// The current record's key of a pass's index (empty when it has none); the
// bytes past its length are left as they were.
struct StepKey {
    uint16_t length;
    uint8_t bytes[KEYIMAGE_MAX + 1];
};

void step_key(INDEXREC* ix, StepKey& k) {
    KEYIMAGE image{0, k.bytes};
    k.length = FILEKEYFROMINDEX(ix, &image) == 0 ? image.length : 0;
}

bool below(const StepKey& key, const Key& limit) {
    return limit.present && compare_keys(key.bytes, key.length, limit.bytes, limit.length) < 0;
}
bool not_below(const StepKey& key, const Key& limit) {
    return limit.present && compare_keys(key.bytes, key.length, limit.bytes, limit.length) >= 0;
}

// One row by an index range: the first of a pass positions, later ones step.
bool range_row(QOPTAREA* a, QOPTFILE* f, bool first) {
    FILEOBJECT* file = f->file;
    INDEXREC* ix = f->index;
    PassKeys& k = levels_of(a)->keys[f->order];
    const bool descending = f->access & QA_DESCENDING;
    if (first) {
        k = PassKeys{};
        if (!build_keys(a, f, k.lower, k.upper)) return false;
        if (k.lower.present && k.upper.present &&
            compare_keys(k.lower.bytes, k.lower.length, k.upper.bytes, k.upper.length) >= 0)
            return false;
        if (!file->header.records) return false;
        const Key& start = descending ? k.upper : k.lower;
        if (!start.present) {
            if (!READRECORD(file, ix, nullptr, descending ? RD_LAST : RD_FIRST)) return false;
        } else {
            // The key sought ends as an image does.
            Key probe = start;
            if (probe.bytes[probe.length - 1] != 0) probe.push(0);
            KEYIMAGE image = probe.image();
            READRECORD(file, ix, &image, RD_FIRST);
            // The read rests on the first key not below the one sought, or on
            // the last key of the index.
            StepKey now;
            step_key(ix, now);
            if (descending) {
                if (not_below(now, k.upper) && !READRECORD(file, ix, nullptr, RD_PREV)) return false;
            } else if (below(now, k.lower)) {
                return false;
            }
        }
    } else if (!READRECORD(file, ix, nullptr, descending ? RD_PREV : RD_NEXT)) {
        return false;
    }
    StepKey now;
    step_key(ix, now);
    if (below(now, k.lower)) return false;
    if (not_below(now, k.upper)) return false;
    return true;
}

bool read_row(QOPTAREA* a, QOPTFILE* f, bool first) {
    FILEOBJECT* file = f->file;
    const uint16_t access = f->access;
    if (access & QA_SQL) {
        if (!f->sql_statement) return first;
        const uint16_t e = FILESQLQRYFETCH(f->sql_statement, first ? 1 : 4);
        if (e == qx::msg::kEndOfFile) return false;
        if (e) qx::records::raise_file_error(file, e);
        return true;
    }
    if (access & (QA_EQUAL | QA_NUMBER_RANGE | QA_TEXT_RANGE | QA_PATTERN)) return f->index && range_row(a, f, first);
    if ((access & (QA_ASCENDING | QA_DESCENDING)) && f->index) {
        const bool down = access & QA_DESCENDING;
        return READRECORD(file, f->index, nullptr, first ? (down ? RD_LAST : RD_FIRST) : (down ? RD_PREV : RD_NEXT));
    }
    return READRECORD(file, nullptr, nullptr, first ? RD_FIRST : RD_NEXT);
}

// ---------------------------------------------------------------------------
// The levels of a query.

uint16_t build_levels(QOPTAREA* a) {
    std::vector<QOPTNODE*> terms;
    std::vector<QOPTNODE*> todo{a->root.args[0]};
    while (!todo.empty()) {
        QOPTNODE* n = todo.back();
        todo.pop_back();
        if (n->kind == QN_OPERATION && n->code == QOP_AND && n->arg_count == 2) {
            todo.push_back(n->args[1]);
            todo.push_back(n->args[0]);
        } else {
            terms.push_back(n);
        }
    }
    void* block = nullptr;
    const uint32_t size = uint32_t(sizeof(Levels) + a->file_count * sizeof(QOPTFILE*) +
                                   (a->file_count + 2) * sizeof(uint16_t) + terms.size() * sizeof(QOPTNODE*) +
                                   a->file_count * sizeof(PassKeys) + 16);
    if (SUBHEAPALLOC(a->heap, size, &block) || !block) return qx::msg::kInsufficientMemory;
    std::memset(block, 0, size);
    auto* lv = static_cast<Levels*>(block);
    auto* p = reinterpret_cast<char*>(lv + 1);
    // Pointers first, then the keys and counts, each at its alignment.
    lv->files = a->file_count;
    lv->order = reinterpret_cast<QOPTFILE**>(p);
    p += a->file_count * sizeof(QOPTFILE*);
    lv->terms = reinterpret_cast<QOPTNODE**>(p);
    p += terms.size() * sizeof(QOPTNODE*);
    lv->keys = reinterpret_cast<PassKeys*>(p);
    p += a->file_count * sizeof(PassKeys);
    lv->first_term = reinterpret_cast<uint16_t*>(p);
    uint16_t k = 0;
    for (QOPTFILE* f = a->first_file; f && k < a->file_count; f = f->next) {
        f->order = k;
        lv->order[k++] = f;
    }
    lv->files = k;
    // The level of a term: the last file in join order that it names.
    auto level_of = [&](QOPTNODE* t) {
        int level = -1;
        std::vector<QOPTNODE*> walk{t};
        while (!walk.empty()) {
            QOPTNODE* n = walk.back();
            walk.pop_back();
            if (n->kind == QN_FIELD && n->file) level = std::max(level, int(n->file->order));
            for (uint16_t i = 0; i < n->arg_count; ++i) walk.push_back(n->args[i]);
        }
        return level;
    };
    uint16_t at = 0;
    for (QOPTNODE* t : terms)
        if (level_of(t) < 0) lv->terms[at++] = t;
    lv->free_terms = at;
    for (uint16_t level = 0; level < lv->files; ++level) {
        lv->first_term[level] = at;
        for (QOPTNODE* t : terms)
            if (level_of(t) == level) lv->terms[at++] = t;
    }
    lv->first_term[lv->files] = at;
    lv->budget = kPollBatch;
    a->stack[0].node = reinterpret_cast<QOPTNODE*>(lv);
    return 0;
}

// A comparison of two numbers, each a field of a present row or a plain
// constant, worked out here with the values and result eval() would give;
// false leaves the term to eval().
bool quick_comparison(QOPTAREA* a, QOPTNODE* t) {
    if (t->kind != QN_OPERATION || t->arg_count != 2 || t->code < QOP_EQ || t->code > QOP_LE || !t->value.data)
        return false;
    double x[2];
    for (int i = 0; i < 2; ++i) {
        QOPTNODE* n = t->args[i];
        if (n->kind == QN_FIELD) {
            if (n->file->join & QJ_NULL_ROW) return false;
            QOPTEVALNODE(a, n);
        } else if (n->kind != QN_CONSTANT || (n->value.kind & ~QV_KIND)) {
            return false;
        }
        if (!value_double(n->value, x[i])) return false;
    }
    bool holds = false;
    switch (t->code) {
        case QOP_EQ: holds = x[0] == x[1]; break;
        case QOP_NE: holds = x[0] != x[1]; break;
        case QOP_GT: holds = x[0] > x[1]; break;
        case QOP_GE: holds = x[0] >= x[1]; break;
        case QOP_LT: holds = x[0] < x[1]; break;
        default: holds = x[0] <= x[1]; break;
    }
    const int16_t truth = holds ? -1 : 0;
    t->value.kind = QV_INTEGER;
    std::memcpy(t->value.data, &truth, sizeof truth);
    return true;
}

// 0 when every term of a level holds, 8 when one does not, else an error.
uint16_t test_terms(QOPTAREA* a, Levels* lv, uint16_t from, uint16_t to) {
    for (uint16_t i = from; i < to; ++i) {
        QOPTNODE* t = lv->terms[i];
        if (quick_comparison(a, t)) {
            if (QOPTVALUETRUE(&t->value) != -1) return 8;
            continue;
        }
        if (uint16_t e = eval(a, t)) return e;
        if (QOPTVALUETRUE(&t->value) != -1) return 8;
    }
    return 0;
}

uint16_t finish(QOPTAREA* a, uint16_t state) {
    a->stack[0].kind = state;
    if (state == QST_END)
        for (uint16_t i = 0; i < a->file_count; ++i) a->files[i].bound = 0;
    return state == QST_END ? 4 : 8;
}

uint16_t fail(QOPTAREA* a, uint16_t* error, uint16_t e) {
    a->last_error = e;
    if (error) *error = e;
    return finish(a, QST_FAILED);
}

}  // namespace

extern "C" {

uint16_t QOPTUNORDER(QOPTAREA* area) {
    QOPTFILE* first = area ? area->first_file : nullptr;
    if (!first) return 0;
    if (first->sql_statement) {
        FILESQLQRYRESET(first->sql_statement);
        return 0;
    }
    for (uint16_t i = 0; i < area->file_count; ++i) {
        QOPTFILE& f = area->files[i];
        if (!(f.access & (QA_ASCENDING | QA_DESCENDING))) continue;
        f.access &= uint16_t(~(QA_ASCENDING | QA_DESCENDING));
        if (!f.access) {
            f.access = QA_STORAGE;
            f.index = nullptr;
        }
    }
    return 0;
}

uint16_t QOPTBEGINSQL(QOPTAREA* area) {
    for (uint16_t i = 0; area && i < area->file_count; ++i)
        if (area->files[i].sql_statement) FILESQLQRYBEGIN(area->files[i].sql_statement);
    return 0;
}

uint16_t QOPTEVALNODE(QOPTAREA* area, QOPTNODE* n) {
    switch (n->kind) {
        case QN_OPERATION:
            if (n->arg_count > 6) return 1;
            return evaluate_operation(n);
        case QN_FIELD: {
            QOPTFILE* f = n->file;
            FIELDREC* field = n->field;
            f->row_used = 1;
            uint16_t kind = field->attr & FA_TYPEMASK;
            if (kind == FA_DATE || kind == FA_TIME) kind = QV_LONG;
            if (f->join & QJ_NULL_ROW) kind |= QV_LEFT_OUT | ((f->join & QJ_NOT_NEGATED) ? QV_NULL_TRUE : 0);
            n->value.kind = kind;
            n->value.data = field->value;
            if ((kind & QV_KIND) == QV_TEXT)
                n->value.length = field->value ? uint16_t(strnlen(reinterpret_cast<const char*>(field->value), field->format.text.length)) : 0;
            return 0;
        }
        case QN_ELEMENT: return evaluate_element(area, n);
        case QN_CALL: return evaluate_call(area, n);
        case QN_VARIABLE: refresh_variable(n); return 0;
        default: return 0;
    }
}

uint16_t QOPTEVALTREE(QOPTAREA* area, QOPTNODE* node) {
    // The row-used flags as they were, on the stack for the usual few files.
    constexpr uint16_t kFew = 64;
    uint16_t few[kFew];
    std::vector<uint16_t> more;
    uint16_t* used = few;
    if (area->file_count > kFew) {
        more.resize(area->file_count);
        used = more.data();
    }
    for (uint16_t i = 0; i < area->file_count; ++i) used[i] = area->files[i].row_used;
    const uint16_t done = node->done;
    const uint16_t e = eval(area, node);
    node->done = done;
    for (uint16_t i = 0; i < area->file_count; ++i) area->files[i].row_used = used[i];
    return e;
}

uint16_t QOPTKEYFROMVALUE(KEYIMAGE* key, const QOPTVALUE* value, INDEXREC* index) {
    if (!key || !value || !index || !index->key_field) return 1;
    DMLVALUE v{};
    switch (value->kind & QV_KIND) {
        case QV_TEXT:
            v.type = DML_TEXT;
            v.v.str.text = static_cast<char*>(value->data);
            v.v.str.len = value->length;
            break;
        case QV_DOUBLE: v.type = DML_FLOAT; std::memcpy(&v.v.real, value->data, sizeof(double)); break;
        case QV_INTEGER: v.type = DML_INTEGER; std::memcpy(&v.v.i16, value->data, sizeof(int16_t)); break;
        case QV_LONG: v.type = DML_LONG; std::memcpy(&v.v.i32, value->data, sizeof(int32_t)); break;
        default: return 1;
    }
    const bool text_field = (index->key_field->attr & FA_TYPEMASK) == FA_TEXT;
    if (text_field != (v.type == DML_TEXT)) return 1;
    if (FILEKEYFROMVALUE(index, &v, key) || !key->length) return 1;
    return 0;
}

int16_t QOPTKEYCOMPARE(const KEYIMAGE* key, INDEXREC* index) {
    const Key now = current_key(index);
    if (!key || !key->length) return now.length && !(now.length == 2 && now.bytes[0] == kEmptyKey) ? 1 : 0;
    const int c = compare_keys(now.bytes, now.length, key->bytes, key->length);
    return int16_t(c);
}

uint16_t QOPTFETCH(QOPTAREA* area, QOPTFILE* f) {
    const bool optional = f->join & QJ_OPTIONAL;
    const bool first = f->next_read == 0;
    if (optional && (f->join & QJ_NULL_ROW)) {
        f->bound = 0;
        return 8;
    }
    bool got = false;
    if (first) {
        ++f->passes;
        f->pattern_flag = 0;
    }
    if (first && !(f->access & QA_SQL) && !optional && !f->file->header.records) got = false;
    else got = read_row(area, f, first);
    f->next_read = 1;
    if (got && optional && !(f->join & QJ_MATCHED) && f->outer_term) {
        const uint8_t join = f->join;
        f->join &= uint8_t(~QJ_NULL_ROW);
        const uint16_t e = QOPTEVALTREE(area, f->outer_term);
        mark_rows_used(f->outer_term);
        if (e == 0) {
            if (QOPTVALUETRUE(&f->outer_term->value) == -1) f->join |= QJ_MATCHED;
        } else {
            f->join = join;
            got = false;
        }
    }
    if (got) {
        f->join &= uint8_t(~QJ_NULL_ROW);
        f->bound = 1;
        f->row_used = 0;
        return 0;
    }
    if (optional && bool(f->join & QJ_MATCHED) != bool(f->join & QJ_NOT_NEGATED)) {
        if (uint16_t e = FILENEWREC(f->file, NR_BLANK | NR_RELEASE)) qx::records::raise_file_error(f->file, e);
        f->join |= QJ_NULL_ROW;
        f->bound = 1;
        f->row_used = 0;
        return 0;
    }
    f->bound = 0;
    return 8;
}

uint16_t QOPTNEXT(QOPTAREA* a, uint16_t* error, QOPTPOLLPROC poll) {
    if (!a || !a->stack) return 4;
    a->error_word = error;
    QOPTSTEP& state = a->stack[0];
    if (state.kind == QST_FAILED) {
        if (error) *error = a->last_error;
        return 8;
    }
    if (state.kind == QST_END) return 4;
    Levels* lv = nullptr;
    // Where to go on: the level whose file is stepped next.
    int level = 0;
    if (state.kind == QST_START) {
        QOPTNODE* child = a->root.arg_count ? a->root.args[0] : nullptr;
        if (!a->file_count || !child) return finish(a, QST_END);
        if (child->kind == QN_CONSTANT && QOPTVALUETRUE(&child->value) != -1) return finish(a, QST_END);
        if (uint16_t e = build_levels(a)) return fail(a, error, e);
        lv = levels_of(a);
        state.kind = QST_FETCH;
        for (uint16_t i = 0; i < a->file_count; ++i) reset_file(&a->files[i]);
        // A file that is not optional and holds no record: no combination.
        for (uint16_t i = 0; i < lv->files; ++i) {
            QOPTFILE* f = lv->order[i];
            if (!(f->join & QJ_OPTIONAL) && !(f->access & QA_SQL) && !f->file->header.records)
                return finish(a, QST_END);
        }
        const uint16_t e = test_terms(a, lv, 0, lv->free_terms);
        if (e == 8) return finish(a, QST_END);
        if (e) return fail(a, error, e);
        if (!lv->files) return finish(a, QST_END);
        level = 0;
    } else {
        lv = levels_of(a);
        level = lv->files - 1;
    }
    for (;;) {
        QOPTFILE* f = lv->order[level];
        if (!--lv->budget) {
            lv->budget = kPollBatch;
            if (poll && poll(kPollBatch)) return finish(a, QST_END);
        }
        QOPTFILE* produced = nullptr;
        if (QOPTADVANCE(a, f, &produced) != 0) return finish(a, QST_END);
        level = produced->order;
        const uint16_t e = test_terms(a, lv, lv->first_term[level], lv->first_term[level + 1]);
        if (e == 8) continue;
        if (e) return fail(a, error, e);
        if (level + 1 == lv->files) {
            for (uint16_t i = 0; i < lv->files; ++i) lv->order[i]->row_used = 1;
            return 2;
        }
        ++level;
    }
}

uint16_t QOPTADVANCE(QOPTAREA* a, QOPTFILE* f, QOPTFILE** produced) {
    Levels* lv = levels_of(a);
    int level = f->order;
    while (QOPTFETCH(a, lv->order[level]) != 0) {
        if (level == 0) {
            for (uint16_t i = 0; i < lv->files; ++i) lv->order[i]->bound = 0;
            return 4;
        }
        // Back to the nearest file whose row counted since it was read; the
        // rows of the others cannot change what failed.
        do --level;
        while (level > 0 && !lv->order[level]->row_used);
    }
    for (uint16_t i = uint16_t(level + 1); i < lv->files; ++i) reset_file(lv->order[i]);
    if (produced) *produced = lv->order[level];
    return 0;
}

}  // extern "C"
