// Procedures: argument blocks, the lookup of a procedure by name, entering a
// SUB or FUNCTION, binding its parameters, leaving it with the copy-back of
// by-reference arguments, and the save stacks that make calls re-entrant.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "editors/programfile.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/flowstate.h"
#include "interp/menustmt.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "interp/statements.h"
#include "interp/variables.h"
#include "objects/objects.h"
#include "qx/catalogue.h"
#include "qx/exprcrunch.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "interp/shellport.h"
#include "interp/seams.h"

namespace qx::interp {


void keep_command_of_newest_frame();

bool g_entry_expected = false;

namespace {

// A byte stack of saved records: a push copies the record and then its
// length; a pop checks the length (195 when it differs).
template <size_t N>
class SaveStack {
public:
    // The top is read once: the copies into the bytes could alias it.
    [[gnu::always_inline]] bool push(const void* record, uint16_t length) {
        const size_t top = top_;
        if (top + length + 2 > N) return false;
        std::memcpy(data_ + top, record, length);
        std::memcpy(data_ + top + length, &length, 2);
        top_ = top + length + 2u;
        return true;
    }
    [[gnu::always_inline]] void pop(void* record, uint16_t length) {
        const size_t top = top_;
        uint16_t stored = 0;
        if (top < 2u + length) RAISEERROR(195);
        std::memcpy(&stored, data_ + top - 2, 2);
        if (stored != length) RAISEERROR(195);
        const size_t below = top - (length + 2u);
        top_ = below;
        std::memcpy(record, data_ + below, length);
    }
    // Two records pushed as push(a), push(b) would push them; false, with
    // nothing pushed, when they do not both fit.
    template <typename A, typename B>
    [[gnu::always_inline]] bool push_pair(const A& a, const B& b) {
        constexpr uint16_t la = sizeof(A), lb = sizeof(B);
        const size_t top = top_;
        if (top + la + lb + 4 > N) return false;
        std::memcpy(data_ + top, &a, la);
        std::memcpy(data_ + top + la, &la, 2);
        std::memcpy(data_ + top + la + 2, &b, lb);
        std::memcpy(data_ + top + la + 2 + lb, &lb, 2);
        top_ = top + la + lb + 4u;
        return true;
    }
    // The two newest records as pop(b), pop(a) would read them, left in
    // place: false when they are not there with those lengths.
    template <typename A, typename B>
    [[gnu::always_inline]] bool peek_pair(A& a, B& b) const {
        constexpr uint16_t la = sizeof(A), lb = sizeof(B);
        const size_t top = top_;
        if (top < la + lb + 4u) return false;
        uint16_t stored_a = 0, stored_b = 0;
        std::memcpy(&stored_b, data_ + top - 2, 2);
        std::memcpy(&stored_a, data_ + top - lb - 4, 2);
        if (stored_a != la || stored_b != lb) return false;
        std::memcpy(&b, data_ + top - lb - 2, lb);
        std::memcpy(&a, data_ + top - lb - la - 4, la);
        return true;
    }
    // push of a record the caller made room for.
    [[gnu::always_inline]] void push_into_room(const void* record, uint16_t length) {
        const size_t top = top_;
        std::memcpy(data_ + top, record, length);
        std::memcpy(data_ + top + length, &length, 2);
        top_ = top + length + 2u;
    }
    // Drops the two records peek_pair read.
    template <typename A, typename B>
    [[gnu::always_inline]] void drop_pair() {
        top_ -= sizeof(A) + sizeof(B) + 4u;
    }
    // The newest record, left in place: false when it is not of that length.
    bool peek(void* record, uint16_t length) const {
        uint16_t stored = 0;
        if (top_ < 2u + length) return false;
        std::memcpy(&stored, data_ + top_ - 2, 2);
        if (stored != length) return false;
        std::memcpy(record, data_ + top_ - 2 - length, length);
        return true;
    }
    // The newest n bytes (records with their lengths), left in place; null
    // when the stack holds fewer.
    [[gnu::always_inline]] const uint8_t* newest(size_t n) const { return top_ >= n ? data_ + top_ - n : nullptr; }
    // Drops the n bytes newest read.
    [[gnu::always_inline]] void drop(size_t n) { top_ -= n; }
    size_t free_bytes() const { return N - top_; }
    size_t top() const { return top_; }
    void rewind(size_t to) {
        if (to < top_) top_ = to;
    }
    void reset() { top_ = 0; }

private:
    uint8_t data_[N];
    size_t top_ = 0;
};

// The evaluator's state saved by a call.
struct EvalState {
    DMLVALUE* top;
    DMLVALUE* sp;
    uint16_t nesting;
    TextArenaMark base;
    TextArenaMark mark;
    uint16_t whiles;
    uint16_t fors;
    VARRECORD* event_object;
};

// One by-reference argument of an active call; saved: the caller's
// borrowed marks before the call.
struct ByRef {
    VARRECORD* caller;
    VARRECORD* formal;
    uint32_t element;
    uint16_t saved;
};

// A variable passed by reference is borrowed while the call runs: ERASE
// keeps it and CLEAR only resets it (the second flag byte's "kept" bits), so
// the copy back at the call's end finds it. Its formal, and a FUNCTION's
// result, are kept by a CLEAR of the call's own list likewise: CLEAR resets
// them. The marks are set once the binding succeeded and put back as they
// were when the call ends (a variable may be borrowed by several calls).
constexpr uint8_t kBorrowed = VAR2_KEEP1, kElementBorrowed = VAR2_KEEP2;
constexpr uint8_t kBorrowMarks = kBorrowed | kElementBorrowed;

// The callers' variables of a bound block's by-reference arguments, marked.
void borrow_arguments(const ARGBLOCK* block) {
    if (!block) return;
    for (uint8_t i = 0; i < block->count; ++i) {
        const ARGENTRY& arg = block->args[i];
        if (!(arg.flags & ARG_BYREF) || !arg.variable) continue;
        const bool element = !(arg.flags & ARG_ARRAY) && arg.element;
        arg.variable->flags2 |= element ? kElementBorrowed : kBorrowed;
    }
}

struct Marker {
    uint16_t kind;
    uint16_t count;
};

// The locals stack holds the caller's local list header per call; it has
// room for 40 calls and refuses a call with fewer than two records free.
constexpr size_t kLocalRecord = sizeof(LISTHEAD) + 2;
constexpr size_t kLocalsStackSize = kMaxCalls * kLocalRecord + 2 * kLocalRecord - 1;

SaveStack<4000> g_call_stack;
SaveStack<kLocalsStackSize> g_locals_stack;
size_t g_call_mark = 0;
LISTHEAD g_local_head{};
VARRECORD* g_event_object = nullptr;
DMLVALUE g_result{};
std::string g_result_text;
// The argument blocks of the calls being prepared, the newest last: the
// first g_block_count of g_blocks; those after them are kept for later calls.
std::vector<std::unique_ptr<ARGBLOCK>> g_blocks;
size_t g_block_count = 0;

// Argument blocks kept when no call is left.
constexpr size_t kSpareBlocks = 8;

// Records of the locals of finished calls, not yet given back to the heap.
constexpr size_t kSpareRecords = 256;
struct SpareRecords {
    VARRECORD* records[kSpareRecords];
    size_t count = 0;
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    VARRECORD* back() const { return records[count - 1]; }
    void pop_back() { --count; }
    void push_back(VARRECORD* v) { records[count++] = v; }
};
SpareRecords g_spare_records;

// A call's locals are few: their list is searched name by name and gets a
// key index only when it grows long (see EXMAKVAR).
constexpr uint16_t kLocalListFlags = LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL;

// variable_at for references that name a call's locals by their places:
// a place is never in the id memo, so the frame answers it first.
[[gnu::always_inline]] inline VARRECORD* variable_in_call_at(const char* p) {
    const uint32_t id = ref_get(reinterpret_cast<const uint8_t*>(p) + 2);
    return id >= QXREF_LOCAL_PLACES ? places::local_at(id) : variable_of_id(id);
}

// Empties an argument entry, keeping its text's buffer.
void clear_argument(ARGENTRY& arg) {
    arg.value = DMLVALUE{};
    arg.variable = nullptr;
    arg.element = 0;
    arg.flags = 0;
    arg.text.clear();
    arg.id = 0;
    arg.releases = 0;
}

// Takes the newest argument block off, kept for a later call.
void drop_block() {
    if (!g_block_count) return;
    // Entries are emptied as they are filled again.
    g_blocks[--g_block_count]->count = 0;
}

// An empty local variable list: what LISTINIT makes of its flags; false
// without a heap.
bool init_local_list(LISTHEAD* head) {
    head->first = head->last = nullptr;
    head->node_size = static_cast<uint16_t>(sizeof(VARRECORD));
    head->count = 0;
    head->heap = variable_heap();
    head->flags = kLocalListFlags;
    head->key_index = nullptr;
    return head->heap != 0;
}

bool is_name_start(uint8_t c) { return (NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER)) || c == '_'; }
bool is_name_char(uint8_t c) {
    return (NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER | CHARCLASS_DIGIT)) || c == '_';
}

[[gnu::always_inline]] inline void push_or_198(const void* record, uint16_t length, const char* name) {
    if (!g_call_stack.push(record, length)) [[unlikely]] RAISEERRORTEXT(name, 198);
}

// A local whose freeing runs nothing else: no object, no array.
bool plain_local(const VARRECORD* v) {
    const uint16_t kind = v->value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    return !v->array && kind != DML_OBJECT && kind != DML_OBJECT2;
}

// Whether free_plain_locals can take the list: its key index (if any) in
// step with it, every local plain.
[[gnu::always_inline]] inline bool plain_locals(const LISTHEAD* list) {
    if (list->key_index && list->key_index->count != list->count) return false;
    for (LISTNODE* n = list->first; n; n = n->next)
        if (!plain_local(reinterpret_cast<VARRECORD*>(n))) return false;
    return true;
}

// free_plain_locals of a list plain_locals took.
[[gnu::always_inline]] inline void free_checked_locals(LISTHEAD* list, bool without_ids) {
    const bool spare = list->heap == variable_heap() && list->node_size == sizeof(VARRECORD);
    const bool bound = any_bound_variable();
    for (LISTNODE* n = list->first; n;) {
        LISTNODE* next = n->next;
        auto* v = reinterpret_cast<VARRECORD*>(n);
        if (bound) forget_bound_variable(v);
        // The record goes to the kept records or the heap, and a record
        // taken again is emptied first: its flags are read no more. Only a
        // text has anything to give back.
        if (v->value.type == DML_TEXT) FREEVARVALUE(v);
        if (!without_ids) {
            release_finished_local_id(v);
            count_local_variable_freed();
        }
        if (spare && g_spare_records.size() < kSpareRecords)
            g_spare_records.push_back(v);
        else
            SUBHEAPFREE(n);
        n = next;
    }
    list->first = list->last = nullptr;
    list->count = 0;
    if (list->key_index) list->key_index->count = 0;
}

// Frees a list of plain locals as DELETEVARIABLE would one by one, but
// empties a key index at once instead of searching it for each name.
// Locals that can have no id (none was given since their call began)
// have none to release.
bool free_plain_locals(LISTHEAD* list, bool without_ids) {
    if (!plain_locals(list)) return false;
    free_checked_locals(list, without_ids);
    return true;
}

}  // namespace

void free_local_variables(LISTHEAD* list, uint64_t ids_given) {
    if (!g_fast_paths || !free_plain_locals(list, ids_given != places::kNoFrame && qx_ref_ids.load(std::memory_order_acquire) == ids_given))
        while (list->first) DELETEVARIABLE(reinterpret_cast<VARRECORD*>(list->first), list);
    if (list->key_index) {
        SORTARRFREE(list->key_index);
        list->key_index = nullptr;
    }
}

namespace {

// Gives the caller's local list back (depth - 1), freeing the procedure's.
void pop_locals_level() {
    free_local_variables(&g_local_head, places::g_frame ? places::g_frame->ids_given : places::kNoFrame);
    LISTHEAD caller{};
    g_locals_stack.pop(&caller, sizeof caller);
    g_local_head = caller;
    places::leave_frame();
    if (g_run.procedure_depth) --g_run.procedure_depth;
    *local_variables_slot() = g_run.procedure_depth ? &g_local_head : nullptr;
}

[[gnu::always_inline]] inline void restore_eval_state(const EvalState& s) {
    if (s.nesting && g_evaluations_pending) --g_evaluations_pending;
    g_eval.top = s.top;
    g_eval.sp = s.sp;
    g_eval_nesting = s.nesting;
    g_event_object = s.event_object;
    flowstate::drop_loops(s.whiles, s.fors);
    set_text_arena_base(s.base);
    rewind_text_arena_to(s.mark);
}

// A text result copied out of the call's locals into the arena; none when
// it is empty or the leave failed or was quiet.
void text_result_out(const std::string& text, bool none) {
    if (none || text.empty()) {
        g_result.v.str.text = nullptr;
        g_result.v.str.len = 0;
        return;
    }
    char* p = ALLOCSTRING(static_cast<uint16_t>(text.size()));
    if (p) std::memcpy(p, text.data(), text.size());
    g_result.v.str.text = p;
    g_result.v.str.len = p ? static_cast<uint16_t>(text.size()) : 0;
}

// Undoes ENTERPROCEDURE: depth, locals, the call-stack records, the block.
void undo_entry() {
    g_entry_expected = false;
    pop_locals_level();
    Marker marker{};
    g_call_stack.pop(&marker, sizeof marker);
    if (marker.kind != 3) RAISEERROR(195);
    EvalState state{};
    g_call_stack.pop(&state, sizeof state);
    restore_eval_state(state);
    drop_block();
    if (newest_frame_code() != FRAME_GOSUB) POPRETURNFRAME(0, 0);
}

// A formal parameter is text / not text.
bool text_kind(uint16_t type) { return (type & ~DML_TRANSIENT) == DML_TEXT; }

// A SUB or FUNCTION statement as bind read it, kept to be used again: the
// statement's bytes in the line buffer (its reference slots masked out,
// padded to words with a zero mask), what READPROCNAME gave, and where each
// parameter lies. A plan holds wherever the buffer holds those bytes at its
// place, since bind reads nothing else there.
constexpr size_t kPlanWords = 20;
struct ProcedurePlan {
    const PROGRAMLINE* line;
    uint16_t start;  // of the statement's name in the line buffer
    uint16_t words;
    uint16_t type;   // READPROCNAME's answer
    uint8_t formal_count;
    uint8_t name_length;
    char name[24];
    uint64_t name_words[2];  // the name with zeros after it, when it fits a record
    qx::VariableKind result_kind;
    uint64_t text[kPlanWords];
    uint64_t mask[kPlanWords];
    struct Formal {
        uint8_t at;    // of the parameter's reference, from start
        uint8_t next;  // after it (and its "()")
    } formals[kMaxArguments];
    uint8_t open;   // after the '(' from start
    uint8_t close;  // of the ')' from start
};
constexpr size_t kPlans = 64;
ProcedurePlan g_plans[kPlans];

// A program line's slot among kPlans: its address spread by a multiplier.
[[gnu::always_inline]] inline size_t line_slot(const PROGRAMLINE* line) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(line) >> 3) * 0x9E3779B97F4A7C15u >> 58);
}
static_assert(kPlans == 64);

ProcedurePlan& plan_slot(const PROGRAMLINE* line) {
    return g_plans[line_slot(line)];
}

[[gnu::always_inline]] inline uint64_t word_at(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The plan for the statement at the program pointer, or null.
const ProcedurePlan* plan_here() {
    const RunState& r = g_run;
    const ProcedurePlan& plan = plan_slot(r.line);
    if (plan.line != r.line || !plan.line || r.pointer != r.line_buffer + plan.start) return nullptr;
    uint64_t diff = 0;
    for (uint16_t w = 0; w < plan.words; ++w) diff |= (word_at(r.pointer + 8 * w) ^ plan.text[w]) & plan.mask[w];
    return diff ? nullptr : &plan;
}

// What bind read, kept as a plan when it fits one.
struct PlanNotes {
    const char* start = nullptr;
    bool usable = true;
    uint8_t count = 0;
    size_t open = 0;
    ProcedurePlan::Formal formals[kMaxArguments];
    // The line buffer's bytes from start as the reading began (a plan is
    // kept only when the reading saw them unchanged to its end).
    char before[kPlanWords * 8];
    size_t before_bytes = 0;

    void begin(const char* at) {
        start = at;
        const char* end = g_run.line_buffer + kLineBufferSize;
        if (at < g_run.line_buffer || at >= end) return;
        before_bytes = std::min<size_t>(sizeof before, static_cast<size_t>(end - at));
        std::memcpy(before, at, before_bytes);
    }
};

void keep_plan(const PlanNotes& notes, uint16_t type, const char (&name)[24]) {
    const RunState& r = g_run;
    const char* start = notes.start;
    const size_t close = static_cast<size_t>(r.pointer - 1 - start);
    const size_t bytes = close + 1;
    const size_t words = (bytes + 7) / 8;
    if (!notes.usable || !r.line || start < r.line_buffer || words > kPlanWords || close > 0xFF ||
        static_cast<size_t>(start - r.line_buffer) + words * 8 > kLineBufferSize || words * 8 > notes.before_bytes ||
        std::memcmp(notes.before, start, words * 8) != 0)
        return;
    ProcedurePlan& plan = plan_slot(r.line);
    plan.line = nullptr;
    plan.start = static_cast<uint16_t>(start - r.line_buffer);
    plan.words = static_cast<uint16_t>(words);
    plan.type = type;
    plan.formal_count = notes.count;
    plan.name_length = static_cast<uint8_t>(strnlen(name, sizeof name - 1));
    std::memset(plan.name, 0, sizeof plan.name);
    std::memcpy(plan.name, name, plan.name_length);
    plan.name_words[0] = plan.name_words[1] = 0;
    if (plan.name_length <= 15) std::memcpy(plan.name_words, name, plan.name_length);
    plan.result_kind = qx::variable_kind_of_name(name, plan.name_length);
    uint8_t bytes_mask[kPlanWords * 8] = {};
    std::memset(bytes_mask, 0xFF, bytes);
    for (uint8_t i = 0; i < notes.count; ++i) {
        plan.formals[i] = notes.formals[i];
        std::memset(bytes_mask + notes.formals[i].at + 2, 0, kRefSize - 2);
    }
    for (size_t w = 0; w < words; ++w) {
        std::memcpy(&plan.mask[w], bytes_mask + 8 * w, 8);
        plan.text[w] = word_at(start + 8 * w) & plan.mask[w];
    }
    plan.open = static_cast<uint8_t>(notes.open);
    plan.close = static_cast<uint8_t>(close);
    plan.line = r.line;
}

// The result variable of a planned FUNCTION, as make_variable would make it.
VARRECORD* make_result(const ProcedurePlan& plan);

// Binds one argument to its formal parameter.
[[gnu::always_inline]] inline void bind_argument(ARGENTRY& arg, VARRECORD* formal, bool array_formal,
                                                 const char* name, uint16_t& byrefs) {
    // A caller's global a later argument's procedure removed reads 36.
    if ((arg.flags & ARG_BYREF) && arg.id) held_variable(HeldVariable{arg.variable, arg.id, arg.releases});
    if (arg.flags & ARG_ARRAY) {
        if (!array_formal) RAISEERRORTEXT(formal->name, 20);
        ARRAYDESC* a = arg.variable ? arg.variable->array : nullptr;
        if (!a || (a->kind == DML_TEXT) != text_kind(formal->value.type)) RAISEERRORTEXT(formal->name, 20);
        ERASEARRAY(formal);
        formal->array = a;
        arg.variable->array = nullptr;
    } else {
        if (array_formal) RAISEERRORTEXT(formal->name, 20);
        const uint16_t fk = formal->value.type & static_cast<uint16_t>(~DML_TRANSIENT);
        const uint16_t ak = arg.value.type & static_cast<uint16_t>(~DML_TRANSIENT);
        if (text_kind(fk) != text_kind(ak) || (fk == DML_OBJECT) != (ak == DML_OBJECT))
            RAISEERRORTEXT(formal->name, 20);
        // A number into a formal of its own kind, or a float into a typed
        // long (an expression's usual result), as STOREVAR stores them.
        const uint16_t own = formal->value.type;
        if (!g_fast_paths) [[unlikely]] {
            STOREVAR(formal, &arg.value, 0);
        } else if (own == ak && (ak == DML_INTEGER || ak == DML_LONG || ak == DML_FLOAT)) {
            formal->flags &= static_cast<uint8_t>(~VAR_STORED);
            switch (ak) {
            case DML_FLOAT: formal->value.v.real = arg.value.v.real; break;
            case DML_INTEGER: formal->value.v.i16 = arg.value.v.i16; break;
            default: formal->value.v.i32 = arg.value.v.i32; break;
            }
        } else if (ak == DML_FLOAT && own == DML_LONG && (formal->flags & VAR_TYPED)) {
            formal->flags &= static_cast<uint8_t>(~VAR_STORED);
            const double d = arg.value.v.real;
            if (!(d <= 2147483647.0 && d >= -2147483648.0)) RAISEERROR(38);
            formal->value.v.i32 = static_cast<int32_t>(d);
        } else {
            STOREVAR(formal, &arg.value, 0);
        }
    }
    if (arg.flags & ARG_BYREF) {
        const ByRef record{arg.variable, formal, (arg.flags & ARG_ARRAY) ? kWholeArray : arg.element,
                           static_cast<uint16_t>(arg.variable ? arg.variable->flags2 & kBorrowMarks : 0)};
        push_or_198(&record, sizeof record, name);
        formal->flags2 |= kBorrowed;
        ++byrefs;
    }
}

// bind by a plan: the same steps and errors in the same order, without
// reading the statement again.
[[gnu::noinline]] void bind_planned(uint16_t kind, char (&name)[24], const ProcedurePlan& plan) {
    RunState& r = g_run;
    const char* start = r.pointer;
    std::memcpy(name, plan.name, sizeof name);
    const uint16_t type = plan.type;
    r.pointer = start + plan.open;
    if (kind == 128 && type != 128) RAISEERRORTEXT(name, 206);
    if (kind == 63 && type == 128) RAISEERRORTEXT(name, 207);
    VARRECORD* result = nullptr;
    if (kind == 63) result = make_result(plan);
    push_or_198(&result, sizeof result, name);

    ARGBLOCK* block = current_arg_block();
    const uint8_t count = block ? block->count : 0;
    uint16_t byrefs = 0;
    uint8_t i = 0;
    for (; i < plan.formal_count; ++i) {
        const ProcedurePlan::Formal f = plan.formals[i];
        r.pointer = start + f.at;
        if (i >= count) RAISEERRORTEXT(name, 200);
        auto* formal = variable_in_call_at(r.pointer);
        if (!formal) RAISEERROR(36);
        r.pointer = start + f.next;
        bind_argument(block->args[i], formal, f.next - f.at > kRefSize, name, byrefs);
    }
    r.pointer = start + plan.close + 1;
    if (i < count) RAISEERRORTEXT(name, 200);
    const Marker marker{1, byrefs};
    push_or_198(&marker, sizeof marker, name);
    if (result) result->flags2 |= kBorrowed;
    borrow_arguments(block);
    if (block) drop_block();
}

// The parameter binding proper (see BINDPARAMETERS).
[[gnu::noinline]] void bind(uint16_t kind, char (&name)[24]) {
    RunState& r = g_run;
    PlanNotes notes;
    notes.begin(r.pointer);
    const uint16_t type = READPROCNAME(name);
    if (!type) RAISEERROR(30);
    ++r.pointer;  // '('
    notes.open = static_cast<size_t>(r.pointer - notes.start);
    if (kind == 128 && type != 128) RAISEERRORTEXT(name, 206);
    if (kind == 63 && type == 128) RAISEERRORTEXT(name, 207);
    VARRECORD* result = nullptr;
    if (kind == 63) {
        const uint16_t err = make_variable(name, &g_local_head, &result, global_variables());
        if (err) RAISEERRORTEXT(name, err);
    }
    push_or_198(&result, sizeof result, name);

    ARGBLOCK* block = current_arg_block();
    const uint8_t count = block ? block->count : 0;
    uint16_t byrefs = 0;
    uint8_t i = 0;
    if (*r.pointer != ')') {
        for (;;) {
            if (i >= count) RAISEERRORTEXT(name, 200);
            if (token_at(r.pointer) != kRefVariable) RAISEERRORTEXT(name, 199);
            const char* at = r.pointer;
            auto* formal = variable_at(r.pointer);
            if (!formal) RAISEERROR(36);
            r.pointer += kRefSize;
            bool array_formal = false;
            if (*r.pointer == '(') {
                if (r.pointer[1] != ')') RAISEERRORTEXT(formal->name, r.pointer[1] ? 20 : 29);
                r.pointer += 2;
                array_formal = true;
            }
            // Every keyword begins with the token lead byte.
            if (*r.pointer == static_cast<char>(kTokenLead) && TESTKEYWORD(TK_AS)) {
                // The class of an object parameter belongs to the object model.
                if (token_at(r.pointer) != qx::kRefObjectType) RAISEERROR(322);
                r.pointer += kRefSize;
                notes.usable = false;
            }
            if (at - notes.start > 0xFF || r.pointer - notes.start > 0xFF) notes.usable = false;
            else notes.formals[i] = {static_cast<uint8_t>(at - notes.start), static_cast<uint8_t>(r.pointer - notes.start)};
            bind_argument(block->args[i], formal, array_formal, name, byrefs);
            ++i;
            if (*r.pointer == ',') {
                ++r.pointer;
                if (*r.pointer == ')') RAISEERRORTEXT(name, i < count ? 111 : 200);
                continue;
            }
            if (*r.pointer == ')') break;
            RAISEERRORTEXT(name, i >= count ? 29 : 200);
        }
    }
    ++r.pointer;  // ')'
    if (i < count) RAISEERRORTEXT(name, 200);
    const Marker marker{1, byrefs};
    push_or_198(&marker, sizeof marker, name);
    if (result) result->flags2 |= kBorrowed;
    borrow_arguments(block);
    if (block) drop_block();
    notes.count = i;
    if (g_fast_paths) keep_plan(notes, type, name);
}

// Procedures found lately by their names: a found line stays good while its
// program keeps the label index it was found through and no index was built
// since (the same proof the label lookup itself keeps).
struct FoundProcedure {
    const PROGRAMRECORD* program;
    const SORTARRAY* index;
    uint32_t built;
    uint8_t length;  // of the name, without its '('
    char name[23];
    PROGRAMLINE* line;
    // A name of up to 15 characters with its NUL, zeros after it, and the
    // mask of those bytes: compared with a variable's name field by words.
    uint64_t words[2];
    uint64_t masks[2];
};
constexpr size_t kFoundProcedures = 16;
FoundProcedure g_found_procedures[kFoundProcedures];

FoundProcedure& found_procedure_slot(const char* key) {
    return g_found_procedures[(static_cast<uint8_t>(key[0]) * 31u + static_cast<uint8_t>(key[1])) %
                              kFoundProcedures];
}

// Whether key names f's procedure: its name, then '(' or its end.
bool names_found(const FoundProcedure& f, const char* key) {
    for (size_t i = 0; i < f.length; ++i)
        if (f.name[i] != key[i]) return false;
    return key[f.length] == '(' || key[f.length] == 0;
}

// A procedure by the plain name at key (up to '(' or its end).
PROGRAMLINE* procedure_named(PROGRAMRECORD* program, const char* key) {
    if (!g_fast_paths) return PROCEDURELINE(program, key);
    FoundProcedure& f = found_procedure_slot(key);
    if (f.program == program && f.index == program->lines.key_index && f.built == label_indexes_built() &&
        names_found(f, key))
        return f.line;
    PROGRAMLINE* line = PROCEDURELINE(program, key);
    size_t n = 0;
    while (n < sizeof f.name && key[n] && key[n] != '(') ++n;
    if (line && program->lines.key_index && n < sizeof f.name) {
        f.program = program;
        f.index = program->lines.key_index;
        f.built = label_indexes_built();
        f.length = static_cast<uint8_t>(n);
        std::memcpy(f.name, key, n);
        f.line = line;
        uint8_t bytes[16] = {}, mask[16] = {};
        if (n <= 15) {
            std::memcpy(bytes, key, n);
            std::memset(mask, 0xFF, n + 1);
        }
        std::memcpy(f.words, bytes, sizeof bytes);
        std::memcpy(f.masks, mask, sizeof mask);
    }
    return line;
}

// The procedure a slot remembers for the name of a variable called as a
// FUNCTION (procedure_named's answer for its key), or null.
[[gnu::always_inline]] inline PROGRAMLINE* remembered_procedure(const PROGRAMRECORD* program, const VARRECORD* variable) {
    if (!g_fast_paths) return nullptr;
    const FoundProcedure& f = found_procedure_slot(variable->name);
    if (f.program != program || f.index != program->lines.key_index || f.built != flowstate::indexes_built())
        return nullptr;
    static_assert(sizeof variable->name == 16);
    uint64_t low, high;
    std::memcpy(&low, variable->name, 8);
    std::memcpy(&high, variable->name + 8, 8);
    // An empty mask (a longer name) matches nothing.
    if (!f.masks[0] || (((low ^ f.words[0]) & f.masks[0]) | ((high ^ f.words[1]) & f.masks[1]))) return nullptr;
    return f.line;
}

// The procedure at the program pointer in a program, or null.
PROGRAMLINE* find_in(PROGRAMRECORD* program, const char* key) {
    // A plain name is looked up without moving the program pointer; a
    // keyword goes where FINDLABEL refuses it.
    if (!token_at(key) && *key) return procedure_named(program, key);
    RunState& r = g_run;
    const char* saved = r.pointer;
    r.pointer = key;
    PROGRAMLINE* line = FINDLABEL(program, LABEL_PROCEDURE);
    r.pointer = saved;
    return line;
}

// A program file named like the procedure: loaded as a program for a call.
PROGRAMRECORD* load_for_call(const char* name, const char* directory) {
    char path[qx::dos::kPathMax + 16];
    if (directory && *directory) {
        const size_t n = std::strlen(directory);
        if (n + std::strlen(name) + 6 >= sizeof path) return nullptr;
        std::strcpy(path, directory);
        if (path[n - 1] != '\\' && path[n - 1] != '/') std::strcat(path, "\\");
        std::strcat(path, name);
    } else {
        std::strcpy(path, name);
        if (PATHMAKEFULL(path, 0)) return nullptr;
    }
    const size_t n = std::strlen(path);
    if (!(n > 4 && STRCOMPAREI(path + n - 4, ".QXR") == 0)) std::strcat(path, ".QXP");
    if (DOSTESTFILE(path) != 0) return nullptr;
    PROGRAMRECORD* previous = g_run.program;
    PROGRAMRECORD* program = GETPROGRAM(GP_NEWFRESH, nullptr, PRG_FORCALL);
    program->flags &= static_cast<uint8_t>(~PRG_UNTITLED);
    clear_program_lines(program);
    const uint16_t err = catch_errors(TRAP_CALLBACK, [&] {
        OPENINPUTFILE(path);
        const uint16_t e = PRGREADFILE(program, path, 0, 0, 0);
        CLOSEINPUTFILE();
        if (e) RAISEERROR(e);
    });
    if (err) {
        REPORTERROR(0, err);
        CLOSEPROGRAM(program);
        GETPROGRAM(GP_GIVEN, previous, 0);
        return reinterpret_cast<PROGRAMRECORD*>(1);  // a load failure
    }
    return program;
}

}  // namespace

namespace {

// Locals a call's short list can take in place: from then on the list is
// left to EXMAKVARIN, which gives it its key index.
constexpr uint32_t kLocalsMadeInPlace = 14;

// The first characters of two names decide that they differ as the
// national comparison (STRCOMPAREI) would.
bool first_differs(uint8_t a, uint8_t b) {
    if (a != 0 && (a == b || NATCASESWAPTABLE[a] == b)) return false;
    const auto lower = [](uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_UPPER) ? NATCASESWAPTABLE[c] : c; };
    return lower(a) != lower(b);
}

// A record emptied by wide stores (the compiler's own emptying is a
// string instruction).
[[gnu::always_inline]] inline void clear_record(VARRECORD* v) {
    typedef long long Wide __attribute__((vector_size(16), may_alias, aligned(1)));
    static_assert(sizeof(VARRECORD) > 64 && sizeof(VARRECORD) <= 80);
    auto* p = reinterpret_cast<char*>(v);
    const Wide zero = {0, 0};
    *reinterpret_cast<Wide*>(p) = zero;
    *reinterpret_cast<Wide*>(p + 16) = zero;
    *reinterpret_cast<Wide*>(p + 32) = zero;
    *reinterpret_cast<Wide*>(p + 48) = zero;
    *reinterpret_cast<Wide*>(p + sizeof(VARRECORD) - 16) = zero;
}

// The n bytes (2 to 16) of a name with its NUL, by overlapping words.
[[gnu::always_inline]] inline void copy_name(char* to, const char* from, size_t n) {
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// A kept record, emptied and named, linked last into a call's local list
// as the library links a variable, of the kind its name gives; its place is
// the caller's to give.
[[gnu::always_inline]] inline void link_last(LISTHEAD* list, VARRECORD* v, qx::VariableKind kind) {
    v->link.prev = list->last;
    if (list->last) list->last->next = &v->link;
    else list->first = &v->link;
    list->last = &v->link;
    ++list->count;
    v->value.type = kind.type;
    if (kind.fixed) v->flags |= VAR_TYPED;
    v->flags2 |= VAR2_LOCAL;
}

// link_last, the record then taking its place as the next look-up would.
[[gnu::always_inline]] inline void link_local(LISTHEAD* list, VARRECORD* v, qx::VariableKind kind) {
    link_last(list, v, kind);
    places::note_new_local(list, v);
}

// EXMAKVARIN for a call's short unindexed local list with a kept record:
// the name checked (14, 205), the record set up as the library sets it up
// and linked last. 0xFFFF: the library is to make it.
uint16_t make_local_in_place(const char* name, LISTHEAD* list, VARRECORD** entry) {
    size_t len = 0;
    while (len <= 15 && name[len]) ++len;
    if (len == 0 || len > 15) return 0xFFFF;
    const auto first = static_cast<uint8_t>(name[0]);
    for (LISTNODE* n = list->first; n; n = n->next) {
        const char* key = reinterpret_cast<VARRECORD*>(n)->name;
        if (!first_differs(first, static_cast<uint8_t>(key[0])) && STRCOMPAREI(name, key) == 0) return 205;
    }
    VARRECORD* v = g_spare_records.back();
    g_spare_records.pop_back();
    clear_record(v);
    copy_name(v->name, name, len + 1);
    link_local(list, v, qx::variable_kind_of_name(name, len));
    *entry = v;
    return 0;
}

VARRECORD* make_result(const ProcedurePlan& plan) {
    LISTHEAD* list = &g_local_head;
    // The running call's list has the heap and record size it was made with.
    if (list->flags == kLocalListFlags && list->count < kLocalsMadeInPlace && !g_spare_records.empty() &&
        plan.name_length - 1u < 15u) {
        const auto first = static_cast<uint8_t>(plan.name[0]);
        for (LISTNODE* n = list->first; n; n = n->next) {
            const char* key = reinterpret_cast<VARRECORD*>(n)->name;
            if (!first_differs(first, static_cast<uint8_t>(key[0])) && STRCOMPAREI(plan.name, key) == 0)
                RAISEERRORTEXT(plan.name, 205);
        }
        VARRECORD* v = g_spare_records.back();
        g_spare_records.pop_back();
        clear_record(v);
        static_assert(sizeof v->name >= sizeof plan.name_words);
        std::memcpy(v->name, plan.name_words, sizeof plan.name_words);
        link_local(list, v, plan.result_kind);
        return v;
    }
    VARRECORD* result = nullptr;
    const uint16_t err = make_variable(plan.name, list, &result, global_variables());
    if (err) RAISEERRORTEXT(plan.name, err);
    return result;
}

}  // namespace

uint16_t make_variable(const char* name, LISTHEAD* list, VARRECORD** entry, LISTHEAD* global) {
    if (!g_fast_paths) return EXMAKVAR(name, list, entry, global);
    // A call's short local list first: its flags say keyed and of fixed size.
    // The running call's list has the heap and record size it was made with.
    const bool short_list = list == &g_local_head
                                ? list->flags == kLocalListFlags && list->count < kLocalsMadeInPlace
                                : list && list->flags == kLocalListFlags && list->count < kLocalsMadeInPlace &&
                                      list != global && list->heap == variable_heap() &&
                                      list->node_size == sizeof(VARRECORD);
    if (short_list && entry && name && !g_spare_records.empty()) {
        *entry = nullptr;
        const uint16_t made = make_local_in_place(name, list, entry);
        if (made != 0xFFFF) return made;
    }
    if (g_spare_records.empty() || list == global || !list || list->heap != variable_heap() ||
        list->node_size != sizeof(VARRECORD) || (list->flags & (LIST_KEYED | LIST_VARSIZE)) != LIST_KEYED)
        return EXMAKVAR(name, list, entry, global);
    VARRECORD* record = g_spare_records.back();
    const uint16_t err = EXMAKVARIN(name, list, record, entry, global);
    if (err == 0) g_spare_records.pop_back();
    return err;
}

namespace {
void variable_call_key(char (&key)[24], const VARRECORD* variable);
[[gnu::always_inline]] inline const char* function_call(const char* name, const char (&key)[24], const char* after,
                                                        const VARRECORD* variable);
[[gnu::always_inline]] inline const char* variable_function_call(const char (&key)[24], const char* after,
                                                                 const VARRECORD* variable);
}  // namespace

// A variable followed by '(' that has no array is a FUNCTION call, or an
// object's member call.
uint16_t variable_call(const char** code, DMLVALUE** value, VARRECORD* variable) {
    const uint16_t kind = variable->value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (kind == DML_OBJECT || kind == DML_OBJECT2) return qx::objects::variable_call(code, value, variable);
    return catch_errors(TRAP_CALLBACK, [&] {
        char key[24];
        variable_call_key(key, variable);
        *code = function_call(variable->name, key, *code, variable);
        **value = g_result;
    });
}

// The evaluator's call of a variable with '(' and no array: its own trap
// and variable_call's, in one frame. With no room for both traps, or for an
// object, the two calls as they are.
uint16_t callback_call(const char** code, DMLVALUE** value, VARRECORD* variable) {
    const uint16_t kind = variable->value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (kind == DML_OBJECT || kind == DML_OBJECT2 || g_trap_depth > kMaxTraps - 2 || !g_fast_paths) [[unlikely]] {
        return catch_errors(TRAP_CALLBACK, [&] {
            if (uint16_t err = variable_call(code, value, variable)) RAISEERROR(err);
        });
    }
    const uint8_t level = push_trap_pair(TRAP_CALLBACK);
    ErrorTrap outer(ErrorTrap::Pushed{level});
    return under_trap(outer, [&] {
        ErrorTrap inner(ErrorTrap::Pushed{static_cast<uint8_t>(level + 1)});
        const uint16_t err = under_trap(inner, [&] {
            char key[24];
            variable_call_key(key, variable);
            *code = variable_function_call(key, *code, variable);
            **value = g_result;
        });
        if (err) RAISEERROR(err);
    });
}

void enter(const char* name);

namespace {

// CALLPROCEDUREBYNAME for a procedure of the current program found
// already: the frame made and the jump done.
uint16_t call_found(uint16_t kind, PROGRAMLINE* line) {
    RunState& r = g_run;
    if (r.flow_depth >= kMaxReturnFrames) return 106;
    flowstate::push_frame(kind, r.pointer, r.program);
    flowstate::jump(line);
    return 0;
}

// Runs a call that the caller has prepared: the argument block is current
// and name_at holds the name and its '('. flags: CPN_*. found: the
// procedure, when the caller found it in the current program.
void run_call(const char* name, const char* name_at, uint16_t kind, uint16_t flags, PROGRAMLINE* found = nullptr) {
    RunState& r = g_run;
    const char* after = r.pointer;
    const uint16_t was_running = r.program_running;
    const uint8_t depth = r.procedure_depth;
    r.pointer = name_at;
    if (!was_running) BEGINPROGRAMRUN();
    const uint16_t answer = found ? call_found(kind, found)
                                  : CALLPROCEDUREBYNAME(kind, name, flags & static_cast<uint16_t>(~CPN_RAISE), nullptr);
    if (answer == 0) {
        if (!was_running) keep_command_of_newest_frame();
        enter(name);
        RUNSTATEMENTS(RUN_CONTINUE);
        if (r.procedure_depth < depth && r.loop_depth > r.procedure_depth) throw ProcedureLeft{};
    } else if (answer < CPN_BUILTINDONE) {
        drop_block();
        if (!was_running) RESETRUNSTATE(0);
        r.program_running = was_running;
        r.pointer = name_at;
        if (answer == 211 || answer == 203) UNDEFINEDNAMEERROR(kind == FRAME_SUB ? LABEL_SUBERROR : 0);
        RAISEERROR(answer);
    }
    if (!was_running) RESETRUNSTATE(0);
    r.program_running = was_running;
    r.pointer = after;
}

}  // namespace

// CALL name(arguments): true when it was a procedure call.
bool call_procedure() {
    RunState& r = g_run;
    const char* name_at = r.pointer;
    char name[24];
    const uint16_t type = READPROCNAME(name);
    if (!type) {
        r.pointer = name_at;
        return false;
    }
    if (type != 128) RAISEERRORTEXT(name, 209);
    ++r.pointer;
    BUILDARGBLOCK(name);
    run_call(name, name_at, FRAME_SUB, CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE);
    return true;
}

// END SUB and END FUNCTION from the executor, or the unwinding after an error.
void leave_procedure() {
    RunState& r = g_run;
    const auto* p = reinterpret_cast<const uint8_t*>(r.pointer);
    const bool in_buffer = r.pointer >= r.line_buffer + 3 && r.pointer < r.line_buffer + kLineBufferSize;
    if (!r.text_slot_used && !r.stop_requested && g_statement_code == TK_END && in_buffer &&
        p[-3] == kTokenLead && p[-2] == kTokenLead) {
        LEAVEPROCEDURE(static_cast<uint16_t>(0x100 + p[-1]), 1);
        return;
    }
    // Unwinding: leave quietly when the newest frame is a call.
    const uint16_t code = newest_frame_code();
    if (!r.procedure_depth || (code != FRAME_SUB && code != FRAME_FUNCTION)) return;
    try {
        LEAVEPROCEDURE(0, 0);
    } catch (const qxplat::QxError&) {
    }
}

// SUB main of the program being run: false when there is none.
bool run_main() {
    RunState& r = g_run;
    static const char kMain[] = "main(";
    if (!r.program || !find_in(r.program, kMain)) return false;
    NEWARGBLOCK();
    r.pointer = kMain;
    run_call("main", kMain, FRAME_SUB, 0);
    return true;
}


ARGBLOCK* current_arg_block() { return g_block_count ? g_blocks[g_block_count - 1].get() : nullptr; }

void add_value_argument(const DMLVALUE& value) {
    ARGBLOCK* block = current_arg_block();
    if (!block) {
        NEWARGBLOCK();
        block = current_arg_block();
    }
    if (block->count >= kMaxArguments) RAISEERROR(197);
    ARGENTRY& arg = block->args[block->count++];
    clear_argument(arg);
    arg.value = value;
    if (text_kind(value.type)) {
        arg.text.assign(value.v.str.text ? value.v.str.text : "", value.v.str.len);
        arg.value.v.str.text = arg.text.data();
    }
}

void add_event_argument(const DMLVALUE* value, VARRECORD* by_reference) {
    add_value_argument(by_reference ? by_reference->value : *value);
    if (!by_reference) return;
    ARGENTRY& arg = current_arg_block()->args[current_arg_block()->count - 1];
    arg.variable = by_reference;
    arg.flags = ARG_BYREF;
    if (!(by_reference->flags2 & VAR2_LOCAL)) {
        arg.id = id_of_variable(by_reference);
        arg.releases = ids::release_count();
    }
}

VARRECORD* temp_variable(const DMLVALUE* value) {
    auto* v = new VARRECORD{};
    const uint16_t kind = value->type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (kind == DML_TEXT) {
        v->value.type = DML_TEXT;
        STOREVAR(v, value, 0);
    } else {
        v->value = *value;
        v->value.type = kind;
        v->flags = VAR_TYPED;
    }
    return v;
}

void free_temp_variable(VARRECORD* variable) {
    if (!variable) return;
    if (variable->value.type == DML_TEXT) {
        DMLVALUE empty{};
        empty.type = DML_TEXT;
        STOREVAR(variable, &empty, 0);
    }
    delete variable;
}

bool caller_local_list(LISTHEAD* out) {
    return g_run.procedure_depth && g_locals_stack.peek(out, static_cast<uint16_t>(sizeof *out));
}

}  // namespace qx::interp

using namespace qx::interp;

uint16_t READPROCNAME(char* buffer) {
    RunState& r = g_run;
    const char* p = r.pointer;
    while (*p == ' ') ++p;
    if (!is_name_start(static_cast<uint8_t>(*p))) RAISEERROR(196);
    size_t n = 0;
    while (is_name_char(static_cast<uint8_t>(p[n]))) ++n;
    if (n > 15) {
        char name[40];
        const size_t k = n < 39 ? n : 39;
        std::memcpy(name, p, k);
        name[k] = 0;
        RAISEERRORTEXT(name, 201);
    }
    uint16_t kind = 128;
    size_t t = n;
    if (p[t] == '$') {
        kind = 1;
        ++t;
    } else if (p[t] == '%') {
        kind = 62;
        ++t;
        if (p[t] == '%') ++t;
    } else if (p[t] == '#' || p[t] == '!' || p[t] == '&') {
        kind = 62;
        ++t;
        if (p[t] == '%') ++t;
    }
    std::memcpy(buffer, p, t);
    buffer[t] = 0;
    r.pointer = p + t;
    return *r.pointer == '(' ? kind : 0;
}

char* ALLOCSTRING(uint16_t n) { return take_text(n); }

DMLVALUE* PROCEDURERESULT(void) { return &g_result; }

void NEWARGBLOCK(void) {
    if (g_block_count == g_blocks.size()) g_blocks.push_back(std::make_unique<ARGBLOCK>());
    g_blocks[g_block_count++]->count = 0;
}

void FREEARGBLOCK(void* block) {
    if (!g_block_count || g_blocks[g_block_count - 1].get() != block) RAISEERROR(195);
    drop_block();
}

namespace {

// An array of the caller by reference, whole ("a()") or an element: true
// when taken.
[[gnu::noinline]] bool array_argument(ARGENTRY& arg, VARRECORD* v, const char* after) {
    RunState& r = g_run;
    if (after[1] == ')' && (after[2] == ',' || after[2] == ')')) {
        arg.variable = v;
        arg.flags = ARG_BYREF | ARG_ARRAY;
        arg.element = kWholeArray;
        arg.value.type = v->array->kind;
        r.pointer = after + 2;
        return true;
    }
    const char* code = after;
    const uint32_t element = EVALSUBSCRIPTS(&code, v, SUBS_REFERENCE);
    if (*code != ',' && *code != ')') return false;
    arg.variable = v;
    arg.flags = ARG_BYREF;
    arg.element = element;
    GETARRAYELEMENT(v, element - 1, &arg.value);
    r.pointer = code;
    return true;
}

// A text argument's characters, kept in the entry.
[[gnu::noinline]] void keep_argument_text(ARGENTRY& arg) {
    arg.text.assign(arg.value.v.str.text ? arg.value.v.str.text : "", arg.value.v.str.len);
    arg.value.v.str.text = arg.text.data();
}

// The arguments of a call into block, up to its ")".
[[gnu::always_inline]] inline void fill_arguments(ARGBLOCK* block, const char* name) {
    RunState& r = g_run;
    r.run_flags |= RF_ARGUMENTS;
    while (*r.pointer == ' ') ++r.pointer;
    if (*r.pointer == ')') {
        ++r.pointer;
        r.run_flags &= static_cast<uint16_t>(~RF_ARGUMENTS);
        return;
    }
    for (;;) {
        if (block->count >= kMaxArguments) RAISEERRORTEXT(name, 197);
        ARGENTRY& arg = block->args[block->count];
        clear_argument(arg);
        bool done = false;
        if (token_at(r.pointer) == kRefVariable) {
            auto* v = variable_in_call_at(r.pointer);
            if (!v) RAISEERROR(36);
            // A global is held, should it be taken by reference: a later
            // argument may call a procedure that removes it. No procedure
            // removes a local of the caller (nor could its place name it
            // when the callee binds).
            if (!(v->flags2 & VAR2_LOCAL)) {
                const HeldVariable held = hold_variable(v, r.pointer);
                arg.id = held.id;
                arg.releases = held.releases;
            }
            const char* after = r.pointer + kRefSize;
            const bool event_object = v == g_event_object && v;
            if ((*after == ',' || *after == ')') && !event_object) {
                arg.variable = v;
                arg.flags = ARG_BYREF;
                arg.value = v->value;
                r.pointer = after;
                done = true;
            } else if (after[0] != '(') {
                // A plain variable first: what the small reader takes.
                if (!small_expr_at(&r.pointer)) r.pointer = EVALEXPR(r.pointer);
                arg.value = *g_eval.sp;
                done = true;
            } else if (v->array) {
                done = array_argument(arg, v, after);
            }
        }
        if (!done) {
            if (!small_expr(&r.pointer)) r.pointer = EVALEXPR(r.pointer);
            arg.value = *g_eval.sp;
        }
        if (text_kind(arg.value.type)) keep_argument_text(arg);
        ++block->count;
        if (*r.pointer == ',') {
            ++r.pointer;
            continue;
        }
        if (*r.pointer == ')') {
            ++r.pointer;
            break;
        }
        RAISEERRORTEXT(name, 29);
    }
    r.run_flags &= static_cast<uint16_t>(~RF_ARGUMENTS);
}

// BUILDARGBLOCK's body, also made in place by a FUNCTION call through a
// variable: the block made, the newest.
[[gnu::always_inline]] inline ARGBLOCK* build_arguments(const char* name) {
    const size_t below = g_block_count;
    ARGBLOCK* block;
    if (g_block_count < g_blocks.size()) {
        block = g_blocks[g_block_count++].get();
        block->count = 0;
    } else {
        NEWARGBLOCK();
        block = current_arg_block();
    }
    try {
        fill_arguments(block, name);
    } catch (...) {
        // A block an error left unfinished goes, with any an error left
        // above it, so that the next call binds its own arguments.
        while (g_block_count > below) drop_block();
        throw;
    }
    return block;
}

}  // namespace

void BUILDARGBLOCK(const char* name) { build_arguments(name); }

uint16_t CALLPROCEDUREBYNAME(uint16_t kind, const char* name, uint16_t flags, const char* directory) {
    RunState& r = g_run;
    const auto answer = [&](uint16_t code) -> uint16_t {
        if (flags & CPN_RAISE) {
            if (code == 211 || code == 203) UNDEFINEDNAMEERROR(code == 211 ? LABEL_SUBERROR : 0);
            RAISEERROR(code);
        }
        return code;
    };
    if (r.flow_depth >= kMaxReturnFrames) return answer(106);
    const char* key = r.pointer;
    PROGRAMRECORD* caller = r.program;
    PROGRAMLINE* line = find_in(r.program, key);
    if (!line && (flags & CPN_OTHERPROGRAMS)) {
        for (LISTNODE* n = program_list()->first; n && !line; n = n->next) {
            auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
            if (p == r.program || (p->flags & PRG_HIDDEN)) continue;
            line = find_in(p, key);
            if (line) {
                GETPROGRAM(GP_GIVEN, p, 0);
                debug_notify(4);
            }
        }
    }
    if (!line && (flags & CPN_MENUCOMMAND)) {
        if (const uint16_t id = PL_IDOFPROCITEM(name)) {
            if (flags & CPN_LOOKUP) return CPN_BUILTINSTOP;
            drop_block();
            const uint16_t done = shell().menu_command(id);
            if (done == MENU_COMMAND_NONE) return answer(17);
            return done ? CPN_BUILTINSTOP : CPN_BUILTINDONE;
        }
    }
    if (!line && (flags & CPN_PROGRAMFILE) && std::strlen(name) <= 8) {
        PROGRAMRECORD* previous = r.program;
        PROGRAMRECORD* loaded = load_for_call(name, directory);
        if (loaded == reinterpret_cast<PROGRAMRECORD*>(1)) return answer(0x0400);
        if (loaded) {
            line = find_in(loaded, key);
            if (line) {
                GETPROGRAM(GP_GIVEN, loaded, 0);
                debug_notify(4);
            } else {
                if (program_list()->count > 1) CLOSEPROGRAM(loaded);
                GETPROGRAM(GP_GIVEN, previous, 0);
            }
        }
    }
    if (!line) return answer(kind == FRAME_SUB ? 211 : 203);
    if (flags & CPN_LOOKUP) {
        r.line = line;
        return 0;
    }
    push_return_frame(kind, key, caller);
    jump_to_line(line);
    return 0;
}

// The label key of a procedure: its name and "(", cut to 23 characters.
static void call_key(char (&key)[24], const char* name) {
    size_t n = strnlen(name, sizeof key - 1);
    std::memcpy(key, name, n);
    if (n < sizeof key - 1) key[n++] = '(';
    key[n] = 0;
}

namespace qx::interp {
namespace {

// The label key of a variable's name: its 16-byte field holds the name and
// its NUL, so the key is made by one move and a scan for the NUL.
void variable_call_key(char (&key)[24], const VARRECORD* variable) {
    static_assert(sizeof variable->name == 16);
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    uint64_t low, high;
    std::memcpy(&low, variable->name, 8);
    std::memcpy(&high, variable->name + 8, 8);
    // The first zero byte of a little-endian word is the lowest flagged one.
    const uint64_t low_zero = (low - kOnes) & ~low & kHighs;
    const uint64_t high_zero = ((high - kOnes) & ~high & kHighs) | (uint64_t{0x80} << 56);
    const unsigned n = low_zero ? static_cast<unsigned>(__builtin_ctzll(low_zero)) / 8
                                : 8 + static_cast<unsigned>(__builtin_ctzll(high_zero)) / 8;
    std::memcpy(key, &low, 8);
    std::memcpy(key + 8, &high, 8);
    key[n] = '(';
    key[n + 1] = 0;
}

// A FUNCTION call by its name and label key; its arguments follow the
// '(' at after. variable: the variable it is called through, or null.
inline const char* function_call(const char* name, const char (&key)[24], const char* after,
                                 const VARRECORD* variable) {
    RunState& r = g_run;
    const char* saved = r.pointer;
    r.pointer = after + 1;
    build_arguments(name);
    const char* end = r.pointer;
    // A built-in command called as a function leaves no value.
    g_result = DMLVALUE{};
    g_result.type = DML_EMPTY;
    PROGRAMLINE* found = variable && r.program ? remembered_procedure(r.program, variable) : nullptr;
    // run_call continues at r.pointer: the code after ')'.
    run_call(name, key, FRAME_FUNCTION, CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE | CPN_RAISE, found);
    r.pointer = saved;
    return end;
}

[[gnu::always_inline]] inline void enter_found_call(const char* name);
[[gnu::always_inline]] inline bool take_line_before_run(PROGRAMLINE* line, ARGBLOCK* block, const char* mark);

// function_call through a variable. A procedure remembered for it while a
// program runs is called here with run_call's steps for it: the frame, the
// entry, the nested run; anything else goes to run_call.
inline const char* variable_function_call(const char (&key)[24], const char* after, const VARRECORD* variable) {
    RunState& r = g_run;
    const char* saved = r.pointer;
    r.pointer = after + 1;
    ARGBLOCK* const block = build_arguments(variable->name);
    const size_t blocks = g_block_count;
    const char* end = r.pointer;
    g_result = DMLVALUE{};
    g_result.type = DML_EMPTY;
    PROGRAMLINE* found = r.program ? remembered_procedure(r.program, variable) : nullptr;
    const uint16_t was_running = r.program_running;
    if (!found || !was_running || r.flow_depth >= kMaxReturnFrames) [[unlikely]] {
        run_call(variable->name, key, FRAME_FUNCTION,
                 CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE | CPN_RAISE, found);
        r.pointer = saved;
        return end;
    }
    const uint8_t depth = r.procedure_depth;
    flowstate::push_frame(FRAME_FUNCTION, key, r.program);
    flowstate::jump(found);
    enter_found_call(variable->name);
    // The FUNCTION line in one step here when the run begun next would
    // take it so at its start (see take_entry_line).
    char mark;
    // Its block is still the newest when as many are in use (blocks
    // below the newest never move).
    if (!take_line_before_run(found, blocks == g_block_count ? block : nullptr, &mark) && !g_run_caller)
        g_run_caller = &mark;
    RUNSTATEMENTS(RUN_CONTINUE);
    if (r.procedure_depth < depth && r.loop_depth > r.procedure_depth) throw ProcedureLeft{};
    r.program_running = was_running;
    r.pointer = saved;
    return end;
}

}  // namespace
}  // namespace qx::interp

const char* USERFUNCTIONCALL(const char* name, const char* after) {
    char key[24];
    call_key(key, name);
    return function_call(name, key, after, nullptr);
}

// The name runs a built-in command: no procedure of the open programs bears
// it (key is the name and its parenthesis) and the menus have it.
bool names_built_in_command(const char* name, const char* key) {
    RunState& r = g_run;
    if (find_in(r.program, key)) return false;
    for (LISTNODE* n = program_list()->first; n; n = n->next) {
        auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
        if (p != r.program && !(p->flags & PRG_HIDDEN) && find_in(p, key)) return false;
    }
    return PL_IDOFPROCITEM(name) != 0;
}

uint16_t RUNCOMMANDPROC(const char* name, const char* directory, uint16_t prepared, uint16_t flags) {
    RunState& r = g_run;
    (void)flags;
    char key[24];
    call_key(key, name);
    if (!prepared) NEWARGBLOCK();
    const char* saved = r.pointer;
    const uint16_t was_running = r.program_running;
    r.pointer = key;
    // A built-in command is the user's action, not a program: outside a
    // program it runs without a program run (no program runs meanwhile).
    const bool started = !was_running && !names_built_in_command(name, key);
    if (started) BEGINPROGRAMRUN();
    uint16_t answer;
    try {
        answer = CALLPROCEDUREBYNAME(FRAME_SUB, name, CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE,
                                     directory);
    } catch (...) {
        // The lookup's error leaves no program running for the top level's
        // recovery: the run had not begun.
        r.program_running = was_running;
        r.pointer = saved;
        throw;
    }
    if (answer == 0) {
        if (!was_running) keep_command_of_newest_frame();
        enter(name);
        RUNSTATEMENTS(RUN_CONTINUE);
    } else if (answer < CPN_BUILTINDONE) {
        drop_block();
    }
    if (answer >= CPN_BUILTINDONE && !prepared && !was_running) RESETPROCEDURES();
    if (started) RESETRUNSTATE(0);
    r.program_running = was_running;
    r.pointer = saved;
    if (answer == CPN_BUILTINDONE) return 0;
    return answer;
}

// A command procedure of a menu item or icon-bar button: its object is the
// call's event object, which Me names while the procedure runs.
uint16_t RUNCOMMANDPROCWITHOBJECT(const char* name, const char* directory, uint16_t prepared, uint16_t flags,
                                  uint32_t object) {
    const qx::objects::CommandObject me(object);
    VARRECORD* const saved = g_event_object;
    if (VARRECORD* v = me.variable()) g_event_object = v;
    struct Back {
        VARRECORD* saved;
        ~Back() { g_event_object = saved; }
    } back{saved};
    return RUNCOMMANDPROC(name, directory, prepared, flags);
}

namespace qx::interp {
namespace {

[[gnu::always_inline]] inline void enter_procedure(const char* name) {
    RunState& r = g_run;
    if (g_locals_stack.free_bytes() < 2 * kLocalRecord) RAISEERRORTEXT(name, 198);
    // The caller's list saved first: a list that cannot be made takes it back.
    g_locals_stack.push_into_room(&g_local_head, sizeof g_local_head);
    if (!init_local_list(&g_local_head)) {
        g_locals_stack.pop(&g_local_head, sizeof g_local_head);
        RAISEERROR(88);
    }
    g_entry_expected = true;
    ++r.procedure_depth;
    *local_variables_slot() = &g_local_head;
    places::enter_frame();
    const TextArenaMark mark = text_arena_mark();
    const EvalState state{g_eval.top, g_eval.sp, g_eval_nesting, text_arena_base(), mark,
                          flowstate::while_count(), flowstate::for_count(), g_event_object};
    const auto fail = [&](uint16_t code, bool popped_state) {
        if (popped_state) {
            EvalState s{};
            g_call_stack.pop(&s, sizeof s);
        }
        pop_locals_level();
        g_entry_expected = false;
        RAISEERRORTEXT(code == 198 ? name : nullptr, code);
    };
    const Marker marker{3, 0};
    // Both records at once when they fit; else one by one, as each may fail.
    if (g_eval.sp <= g_eval.slots || !g_fast_paths || !g_call_stack.push_pair(state, marker)) {
        if (!g_call_stack.push(&state, sizeof state)) fail(198, false);
        if (g_eval.sp <= g_eval.slots) fail(88, true);
        if (!g_call_stack.push(&marker, sizeof marker)) fail(198, true);
    }
    // The caller's evaluation waits for the call: texts its values read in
    // place are kept while it does.
    if (state.nesting) ++g_evaluations_pending;
    g_eval_nesting = 0;
    g_eval.top = g_eval.sp - 1;
    g_eval.sp = g_eval.top;
    set_text_arena_base(mark);
}

[[gnu::always_inline]] inline void bind_parameters(uint16_t kind) {
    RunState& r = g_run;
    if (r.debugger_active) debug_notify(6);
    if (!g_entry_expected) RAISEERROR(202);
    g_entry_expected = false;
    g_call_mark = g_call_stack.top();
    char name[24];
    name[0] = 0;  // bind fills it whole before anything reads past it
    const uint16_t err = catch_errors(TRAP_CALLBACK, [&] {
        if (const ProcedurePlan* plan = g_fast_paths ? plan_here() : nullptr) bind_planned(kind, name, *plan);
        else bind(kind, name);
    });
    if (err) {
        g_call_stack.rewind(g_call_mark);
        undo_entry();
        RAISEERRORTEXT(name[0] ? name : nullptr, err);
    }
}

// ENTERPROCEDURE after the frame of the call was made: an entry refused
// takes the frame back, so that no call is left half made. Made in the
// caller's frame where the call is made in one step.
[[gnu::always_inline]] inline void enter_found_call(const char* name) {
    try {
        enter_procedure(name);
    } catch (const qxplat::QxError&) {
        POPRETURNFRAME(0, 0);
        drop_block();
        throw;
    }
}

}  // namespace

void enter(const char* name) { enter_found_call(name); }

void sub_statement() { BINDPARAMETERS(128); }
void function_statement() { BINDPARAMETERS(63); }

namespace {

// The first line of a procedure as one kept binding of it reads (entry,
// version name its bytes): the SUB or FUNCTION statement alone, the locals
// the binding makes, then the result, all made in place under names apart,
// and each parameter naming one of them. enter_by_plan runs it in one step.
constexpr size_t kMaxFusedLocals = 8;
constexpr size_t kImageAt = offsetof(VARRECORD, name), kImageBytes = 32;
static_assert(kImageAt == sizeof(LISTNODE) && kImageAt == 16 && offsetof(VARRECORD, link) == 0);
static_assert(offsetof(VARRECORD, value) + sizeof(uint16_t) <= kImageAt + kImageBytes);
static_assert(sizeof(VARRECORD) == 72);
struct FusedEntry {
    const PROGRAMLINE* line;
    const void* entry;
    uint32_t version;
    bool usable;
    bool function;
    uint8_t made_count;      // locals the binding makes
    uint8_t making;          // and the result
    uint8_t formal_count;
    uint16_t end;            // of the statement in the line buffer
    uint8_t formal_places[kMaxArguments];
    qx::VariableKind kinds[kMaxFusedLocals + 1];  // the made locals', then the result's
    uint64_t names[kMaxFusedLocals + 1][2];
    // Each made record's bytes from its name to its kind, as emptied,
    // named and typed: the rest of a made record is empty.
    alignas(16) uint8_t images[kMaxFusedLocals + 1][kImageBytes];
    char name[24];           // the procedure's, for bind_argument
    const char* bound;       // the binding's bytes, as entry and version name them
    uint16_t bound_bytes;
};
FusedEntry g_fused_entries[kPlans];

// Reads line's fused entry from the plan its bytes were bound by.
void prepare_fused_entry(FusedEntry& fe, const PROGRAMLINE* line, const EntryLineBinding& b) {
    fe.line = line;
    fe.entry = b.entry;
    fe.version = b.version;
    fe.bound = b.bound;
    fe.bound_bytes = b.bound_bytes;
    fe.usable = false;
    const ProcedurePlan& plan = plan_slot(line);
    if (plan.line != line) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(b.bound);
    if (b.bound_bytes < 4 || bytes[0] != kTokenLead || bytes[1] != kTokenLead || plan.start != 3) return;
    const uint16_t code = static_cast<uint16_t>(0x100 + bytes[2]);
    if (code < kFirstStatement || code > kLastStatement) return;
    const StatementHandler handler = g_plain_statements[code - kFirstStatement];
    const uint16_t kind = handler == function_statement ? 63 : handler == sub_statement ? 128 : 0;
    // A kind the statement refuses (206, 207) takes the general way.
    if (!kind || (kind == 128) != (plan.type == 128)) return;
    if (size_t(plan.start) + plan.close + 2 != b.bound_bytes) return;  // its ')' ends the line
    for (size_t i = 0; i <= plan.close; ++i) {
        const unsigned shift = 8 * (i % 8);
        const auto mask = static_cast<uint8_t>(plan.mask[i / 8] >> shift);
        if ((bytes[plan.start + i] ^ static_cast<uint8_t>(plan.text[i / 8] >> shift)) & mask) return;
    }
    const std::vector<std::string>& made = *b.made;
    if (made.empty() || made.size() > kMaxFusedLocals) return;
    if (kind == 63 && (plan.name_length == 0 || plan.name_length > 15)) return;
    for (size_t k = 0; k < made.size(); ++k) {
        const size_t len = made[k].size();
        if (len == 0 || len > 15) return;
        for (size_t j = 0; j < k; ++j)
            if (STRCOMPAREI(made[j].c_str(), made[k].c_str()) == 0) return;
        if (kind == 63 && STRCOMPAREI(made[k].c_str(), plan.name) == 0) return;
        std::memset(fe.names[k], 0, sizeof fe.names[k]);
        std::memcpy(fe.names[k], made[k].data(), len);
        fe.kinds[k] = qx::variable_kind_of_name(made[k].data(), len);
    }
    for (uint8_t i = 0; i < plan.formal_count; ++i) {
        const ProcedurePlan::Formal f = plan.formals[i];
        if (f.next - f.at != kRefSize) return;  // an array parameter
        const char* at = b.bound + plan.start + f.at;
        if (token_at(at) != kRefVariable) return;
        const uint32_t id = ref_get(reinterpret_cast<const uint8_t*>(at) + 2);
        const uint32_t place = (id & 0xFFu) - 1;
        if ((id & 0xFFFFFF00u) != (places::id_of_place(0) & 0xFFFFFF00u) || place >= made.size()) return;
        for (uint8_t j = 0; j < i; ++j)
            if (fe.formal_places[j] == place) return;
        fe.formal_places[i] = static_cast<uint8_t>(place);
    }
    fe.function = kind == 63;
    fe.made_count = static_cast<uint8_t>(made.size());
    fe.making = static_cast<uint8_t>(made.size() + (fe.function ? 1 : 0));
    if (fe.function) {
        fe.names[made.size()][0] = plan.name_words[0];
        fe.names[made.size()][1] = plan.name_words[1];
        fe.kinds[made.size()] = plan.result_kind;
    }
    for (uint8_t k = 0; k < fe.making; ++k) {
        VARRECORD v;
        clear_record(&v);
        std::memcpy(v.name, fe.names[k], sizeof fe.names[k]);
        v.value.type = fe.kinds[k].type;
        if (fe.kinds[k].fixed) v.flags |= VAR_TYPED;
        v.flags2 |= VAR2_LOCAL;
        std::memcpy(fe.images[k], reinterpret_cast<const uint8_t*>(&v) + kImageAt, kImageBytes);
    }
    fe.formal_count = plan.formal_count;
    fe.end = static_cast<uint16_t>(plan.start + plan.close + 1);
    std::memcpy(fe.name, plan.name, sizeof fe.name);
    fe.usable = fe.making < kLocalsMadeInPlace;
}

// An argument bind_argument stores in place without an error: a number into
// a parameter of its own kind, or a float in range into a typed long.
[[gnu::always_inline]] inline bool binds_quietly(const ARGENTRY& arg, qx::VariableKind formal) {
    if (arg.flags & ARG_ARRAY) return false;
    // A caller's global removed meanwhile: the general way answers 36.
    if ((arg.flags & ARG_BYREF) && arg.id && ids::release_count() != arg.releases &&
        variable_of_id(arg.id) != arg.variable)
        return false;
    const uint16_t ak = arg.value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (formal.type == ak) return ak == DML_INTEGER || ak == DML_LONG || ak == DML_FLOAT;
    if (ak != DML_FLOAT || formal.type != DML_LONG || !formal.fixed) return false;
    const double d = arg.value.v.real;
    return d <= 2147483647.0 && d >= -2147483648.0;
}

// bind_argument for an argument binds_quietly took, into its new formal
// (of the kind binds_quietly was given): the same stores, with nothing
// looked at again.
[[gnu::always_inline]] inline void bind_quietly(const ARGENTRY& arg, VARRECORD* formal, uint16_t& byrefs) {
    formal->flags &= static_cast<uint8_t>(~VAR_STORED);
    const uint16_t ak = arg.value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (ak == DML_FLOAT) {
        if (formal->value.type == DML_LONG) formal->value.v.i32 = static_cast<int32_t>(arg.value.v.real);
        else formal->value.v.real = arg.value.v.real;
    } else if (ak == DML_INTEGER) {
        formal->value.v.i16 = arg.value.v.i16;
    } else {
        formal->value.v.i32 = arg.value.v.i32;
    }
    if (arg.flags & ARG_BYREF) {
        const ByRef record{arg.variable, formal, arg.element,
                           static_cast<uint16_t>(arg.variable ? arg.variable->flags2 & kBorrowMarks : 0)};
        g_call_stack.push_into_room(&record, sizeof record);
        formal->flags2 |= kBorrowed;
        ++byrefs;
    }
}

// enter_by_plan; fresh: the call's list and frame as its entry made them,
// the run's state looked at by the caller, given the call's argument block
// (the newest).
template <bool kFresh>
[[gnu::always_inline]] inline bool take_entry_line(PROGRAMLINE* line, ARGBLOCK* given = nullptr) {
    RunState& r = g_run;
    // The binding's trap: with none left the general way answers 278.
    if (!kFresh &&
        (r.debugger_active || r.display_delay || (r.enabled_events & r.pending_events) || g_trap_depth >= kMaxTraps))
        return false;
    // A usable fused entry of the line whose binding still holds; else the
    // binding as entry_line_binding finds it, its fused entry read again
    // when it names other bytes.
    FusedEntry& fe = g_fused_entries[line_slot(line)];
    char* insert = nullptr;
    if (fe.line == line && fe.usable) {
        // The fresh frame is null past its deepest (no places to bind by).
        if (!kFresh) insert = entry_binding_holds(line, fe.entry, fe.version);
        else if (places::g_frame) insert = entry_binding_holds_fresh(line, fe.entry, fe.version);
    }
    if (!insert) {
        EntryLineBinding b;
        if (!entry_line_binding(line, b)) return false;
        if (fe.line != line || fe.entry != b.entry || fe.version != b.version) prepare_fused_entry(fe, line, b);
        if (!fe.usable) return false;
    }
    // Everything that could refuse is looked at before anything is done.
    LISTHEAD* list = &g_local_head;
    places::Frame* frame = places::g_frame;
    if (kFresh ? g_spare_records.size() < fe.making || !frame
               : list->count != 0 || list->flags != kLocalListFlags || list->key_index ||
                     g_spare_records.size() < fe.making || !frame || frame->count != 0 || frame->synced ||
                     local_variables() != list)
        return false;
    // Fresh, the caller's block is the newest still.
    ARGBLOCK* block = kFresh ? given : current_arg_block();
    const uint8_t count = block ? block->count : 0;
    if (count != fe.formal_count) return false;
    size_t bytes = sizeof(VARRECORD*) + 2 + sizeof(Marker) + 2;
    for (uint8_t i = 0; i < count; ++i) {
        const ARGENTRY& arg = block->args[i];
        if (!binds_quietly(arg, fe.kinds[fe.formal_places[i]])) return false;
        if (arg.flags & ARG_BYREF) bytes += sizeof(ByRef) + 2;
    }
    if (g_call_stack.free_bytes() < bytes) return false;

    // The line's binding: its locals made, its bytes in the line buffer.
    if (insert) *insert = 0;
    else clear_insert_text();
    // The locals and then the result from the kept records, named by words,
    // linked in order into the empty list as link_local links a local, each
    // in the frame's next place.
    // Each record as clear_record empties it and its image names and types
    // it; the kept records taken from the newest, as pop_back takes them.
    typedef long long Wide __attribute__((vector_size(16), may_alias, aligned(1)));
    const Wide zero = {0, 0};
    const uint8_t making = fe.making;
    VARRECORD* const* spare = g_spare_records.records + g_spare_records.count;
    g_spare_records.count -= making;
    VARRECORD** const made = frame->place;  // each in its place
    LISTNODE* last = nullptr;
    for (uint8_t k = 0; k < making; ++k) {
        VARRECORD* v = *--spare;
        auto* p = reinterpret_cast<char*>(v);
        const auto* image = reinterpret_cast<const Wide*>(fe.images[k]);
        *reinterpret_cast<Wide*>(p) = zero;
        *reinterpret_cast<Wide*>(p + kImageAt) = image[0];
        *reinterpret_cast<Wide*>(p + kImageAt + 16) = image[1];
        *reinterpret_cast<Wide*>(p + 48) = zero;
        *reinterpret_cast<Wide*>(p + sizeof(VARRECORD) - 16) = zero;
        v->link.prev = last;
        if (last) last->next = &v->link;
        else list->first = &v->link;
        made[k] = v;
        last = &v->link;
    }
    list->last = last;
    list->count = making;
    frame->count = making;
    frame->synced = last;
    std::memcpy(r.line_buffer, fe.bound, fe.bound_bytes);
    // The statement, as run_statement runs it and BINDPARAMETERS binds.
    ++r.statement_counter;
    g_entry_expected = false;
    g_call_mark = g_call_stack.top();
    VARRECORD* const result = fe.function ? made[fe.made_count] : nullptr;
    if (result) result->flags2 |= kBorrowed;
    places::note_shape(frame, fe.version);
    // The records into the room looked at above.
    g_call_stack.push_into_room(&result, sizeof result);
    uint16_t byrefs = 0;
    for (uint8_t i = 0; i < count; ++i) bind_quietly(block->args[i], made[fe.formal_places[i]], byrefs);
    const Marker marker{1, byrefs};
    g_call_stack.push_into_room(&marker, sizeof marker);
    borrow_arguments(block);
    // drop_block: the block is the newest.
    if (kFresh) {
        --g_block_count;
        block->count = 0;
    } else if (block) {
        g_blocks[--g_block_count]->count = 0;
    }
    r.pointer = r.line_buffer + fe.end;
    if (kFresh) {
        // end_statement where the caller saw no poll due, at the line's NUL.
        if ((r.break_mask & 0x30) == 0x30) ++g_statement_ends;
    } else {
        end_statement();
    }
    return true;
}

// Whether RUNSTATEMENTS called now from the frame holding from passes its
// stack and nesting checks without asking the stack.
[[gnu::always_inline]] inline bool nested_run_room(const char* from) {
    return g_run_gap && g_run.run_nesting < kMaxRunNesting &&
           reinterpret_cast<uintptr_t>(from) - g_run_gap >= t_stack_passed;
}

// A call's FUNCTION line, just entered, taken before its nested run
// begins, as the run would take it first: only when nothing at the run's
// start can go otherwise (its stack and nesting checks known to pass, its
// trap and the binding's to be had, no break poll due at the line's end)
// and the run's state would not send the line elsewhere.
[[gnu::always_inline]] inline bool take_line_before_run(PROGRAMLINE* line, ARGBLOCK* block, const char* mark) {
    RunState& r = g_run;
    if (!block || r.debugger_active || r.display_delay || (r.enabled_events & r.pending_events) ||
        g_trap_depth >= kMaxTraps - 1 || ((r.break_mask & 0x30) == 0x30 && ((g_statement_ends + 1) & 15) == 0) ||
        !nested_run_room(mark))
        return false;
    PROGRAMLINE* before = r.line;
    r.line = line;
    if (take_entry_line<true>(line, block)) return true;
    r.line = before;
    return false;
}

}  // namespace

bool enter_by_plan(PROGRAMLINE* line) { return take_entry_line<false>(line); }

}  // namespace qx::interp

void ENTERPROCEDURE(const char* name) { enter_procedure(name); }

void BINDPARAMETERS(uint16_t kind) { bind_parameters(kind); }

namespace qx::interp {
namespace {

// LEAVEPROCEDURE's first records one at a time: the marker of the binding,
// the by-reference records (arrays given back, values copied back unless
// quiet or an earlier copy failed), then the result variable.
[[gnu::noinline]] void take_bound_records(bool quiet, uint16_t& kept, VARRECORD*& result) {
    Marker marker{};
    g_call_stack.pop(&marker, sizeof marker);
    if (marker.kind != 1) RAISEERROR(195);
    for (uint16_t i = 0; i < marker.count; ++i) {
        ByRef b{};
        g_call_stack.pop(&b, sizeof b);
        if (b.element == kWholeArray) {
            b.caller->array = b.formal->array;
            b.formal->array = nullptr;
        } else if (!quiet && !kept) {
            DMLVALUE value = b.formal->value;
            if (b.formal->value.type == DML_TEXT && !b.formal->value.v.str.text) value.v.str.len = 0;
            kept = catch_errors(TRAP_CALLBACK, [&] { STOREVAR(b.caller, &value, b.element); });
            if (kept) REPORTERROR(0, kept);
        }
        b.caller->flags2 = static_cast<uint8_t>((b.caller->flags2 & ~kBorrowMarks) | (b.saved & kBorrowMarks));
        b.formal->flags2 &= static_cast<uint8_t>(~kBorrowMarks);
    }
    result = nullptr;
    g_call_stack.pop(&result, sizeof result);
}

}  // namespace
}  // namespace qx::interp

void LEAVEPROCEDURE(uint16_t kind, uint8_t recrunch) {
    RunState& r = g_run;
    const bool quiet = kind == 0;
    const uint16_t frame = flowstate::newest_code();
    if (quiet) kind = frame;
    const uint16_t own_error = kind == FRAME_FUNCTION ? 204 : 208;
    if (!r.procedure_depth || frame == FRAME_GOSUB || frame == 0) RAISEERROR(own_error);
    uint16_t kept = 0;
    Marker marker{};
    VARRECORD* result = nullptr;
    // The result and the marker of a call without by-reference arguments
    // at once; anything else one record at a time.
    if (g_fast_paths && g_call_stack.peek_pair(result, marker) && marker.kind == 1 && marker.count == 0) {
        g_call_stack.drop_pair<VARRECORD*, Marker>();
    } else {
        take_bound_records(quiet, kept, result);
    }
    std::string text;
    if (result) {
        g_result = result->value;
        if (text_kind(g_result.type)) {
            text.assign(g_result.v.str.text ? g_result.v.str.text : "", g_result.v.str.len);
        }
    } else {
        g_result = DMLVALUE{};
        g_result.type = DML_EMPTY;
    }
    if (!kept && !quiet) {
        if (kind == FRAME_SUB && result) kept = 208;
        if (kind == FRAME_FUNCTION && !result) kept = 204;
    }
    // Locals (kept until the result and the copy-back are done).
    LISTHEAD procedure_locals = g_local_head;
    g_locals_stack.pop(&g_local_head, sizeof g_local_head);  // the caller's (195 changes nothing)
    const uint64_t ids_given = places::leave_frame();
    --r.procedure_depth;
    *local_variables_slot() = r.procedure_depth ? &g_local_head : nullptr;
    EvalState state;
    if (g_fast_paths && g_call_stack.peek_pair(state, marker) && marker.kind == 3) {
        g_call_stack.drop_pair<EvalState, Marker>();
    } else {
        g_call_stack.pop(&marker, sizeof marker);
        if (marker.kind != 3) RAISEERROR(195);
        g_call_stack.pop(&state, sizeof state);
    }
    restore_eval_state(state);
    if (text_kind(g_result.type)) text_result_out(text, kept || quiet);
    if (r.debugger_active) debug_notify(7);
    free_local_variables(&procedure_locals, ids_given);
    if (POPRETURNFRAME(quiet ? 0 : kind, quiet ? 0 : recrunch)) RAISEERROR(own_error);
    if (kept && !quiet) RAISEERROR(kept);
}

namespace qx::interp {
namespace {

// A plain call's records on the call stack, the newest last: the evaluator
// state and the entry marker, the result and the binding's marker.
constexpr size_t kStateAt = 0;
constexpr size_t kEntryMarkerAt = kStateAt + sizeof(EvalState) + 2;
constexpr size_t kResultAt = kEntryMarkerAt + sizeof(Marker) + 2;
constexpr size_t kBoundMarkerAt = kResultAt + sizeof(VARRECORD*) + 2;
constexpr size_t kPlainCallBytes = kBoundMarkerAt + sizeof(Marker) + 2;

[[gnu::always_inline]] inline uint16_t length_before(const uint8_t* bytes, size_t next) {
    uint16_t length;
    std::memcpy(&length, bytes + next - 2, 2);
    return length;
}

}  // namespace

namespace {

// The spare records' count that takes a call's locals as they are, after
// leave_plain_call wrote them behind the count; kLocalsFreedOneByOne when
// they are to be freed one by one.
constexpr size_t kLocalsFreedOneByOne = SIZE_MAX;

// leave_plain_call's steps once its checks passed (Text: the result is a text).
template <bool Text>
[[gnu::always_inline]] inline void leave_plain(RunState& r, FLOWFRAME& f, const uint8_t* rec, const uint8_t* caller,
                                               VARRECORD* result, size_t spare_count) {
    // LEAVEPROCEDURE's steps from here, in its order.
    g_call_stack.drop(kPlainCallBytes);
    [[maybe_unused]] std::conditional_t<Text, std::string, char> text{};
    if (result) {
        g_result = result->value;
        if constexpr (Text) text.assign(g_result.v.str.text ? g_result.v.str.text : "", g_result.v.str.len);
    } else {
        g_result = DMLVALUE{};
        g_result.type = DML_EMPTY;
    }
    LISTHEAD procedure_locals = g_local_head;
    std::memcpy(&g_local_head, caller, 16);
    std::memcpy(reinterpret_cast<char*>(&g_local_head) + 16, caller + 16, 16);
    std::memcpy(reinterpret_cast<char*>(&g_local_head) + 32, caller + 32, sizeof(LISTHEAD) - 32);
    g_locals_stack.drop(kLocalRecord);
    const uint64_t ids_given = places::leave_frame();
    --r.procedure_depth;
    *local_variables_slot() = r.procedure_depth ? &g_local_head : nullptr;
    // restore_eval_state, read from the record.
    const uint8_t* s = rec + kStateAt;
    std::memcpy(&g_eval.top, s + offsetof(EvalState, top), sizeof g_eval.top);
    std::memcpy(&g_eval.sp, s + offsetof(EvalState, sp), sizeof g_eval.sp);
    std::memcpy(&g_eval_nesting, s + offsetof(EvalState, nesting), sizeof g_eval_nesting);
    if (g_eval_nesting && g_evaluations_pending) --g_evaluations_pending;
    std::memcpy(&g_event_object, s + offsetof(EvalState, event_object), sizeof g_event_object);
    uint16_t whiles, fors;
    std::memcpy(&whiles, s + offsetof(EvalState, whiles), 2);
    std::memcpy(&fors, s + offsetof(EvalState, fors), 2);
    flowstate::drop_loops(whiles, fors);
    TextArenaMark base, mark;
    std::memcpy(&base, s + offsetof(EvalState, base), sizeof base);
    std::memcpy(&mark, s + offsetof(EvalState, mark), sizeof mark);
    set_text_arena_base(base);
    rewind_text_arena_to(mark);
    if constexpr (Text) text_result_out(text, false);
    const bool without_ids =
        ids_given != places::kNoFrame && qx_ref_ids.load(std::memory_order_acquire) == ids_given;
    // Records with no text, no id and no binding go to the spare records
    // as they are, as free_checked_locals would give them.
    if (spare_count != kLocalsFreedOneByOne && without_ids && !any_bound_variable() &&
        procedure_locals.node_size == sizeof(VARRECORD) && procedure_locals.heap == variable_heap())
        g_spare_records.count = spare_count;
    else
        free_checked_locals(&procedure_locals, without_ids);
    if (procedure_locals.key_index) SORTARRFREE(procedure_locals.key_index);
    // POPRETURNFRAME(kind, 1).
    r.line = f.line;
    r.program_running = f.running;
    r.statement_counter = static_cast<uint8_t>(f.statement_index + 1);
    r.pointer = f.return_position;
    --r.flow_depth;
    clear_insert_text();  // as the END line's binding left it
    if (!flowstate::line_back(f)) [[unlikely]] {
        // Raised here, an error finds the END line's statement code.
        const uint16_t outer_code = g_statement_code;
        g_statement_code = TK_END;
        crunch_current(r.line);
        g_statement_code = outer_code;
    }
}

[[gnu::noinline]] void leave_plain_text(RunState& r, FLOWFRAME& f, const uint8_t* rec, const uint8_t* caller,
                                        VARRECORD* result, size_t spare_count) {
    // A text result's copies can raise (88).
    const uint16_t outer_code = g_statement_code;
    g_statement_code = TK_END;
    leave_plain<true>(r, f, rec, caller, result, spare_count);
    g_statement_code = outer_code;
}

// Leaves the active procedure at its END SUB (kind FRAME_SUB) or END
// FUNCTION line when the call is plain; false, with nothing done, otherwise.
// Asked only by the run loop (compiled below), inside a procedure, with no
// debugger active. Where it can raise, the statement code is TK_END, as for
// the END line's run.
[[gnu::always_inline]] inline bool leave_plain_call(uint16_t kind) {
    RunState& r = g_run;
    // The run loop asks inside a procedure and without a debugger.
    if (r.text_slot_used || r.stop_requested || !r.flow_depth) return false;
    FLOWFRAME* frame = &flowstate::g_frames[r.flow_depth - 1];
    // Kept as the frame's address, not worked out again from the depth.
    asm("" : "+r"(frame));
    FLOWFRAME& f = *frame;
    if (f.code != kind || (kind != FRAME_FUNCTION && kind != FRAME_SUB)) return false;
    const uint8_t* rec = g_call_stack.newest(kPlainCallBytes);
    const uint8_t* caller = g_locals_stack.newest(kLocalRecord);
    if (!rec || !caller || length_before(caller, kLocalRecord) != sizeof(LISTHEAD)) return false;
    // Each marker with the lengths either side of it: the entry marker's
    // count is not read.
    uint64_t entry, bound;
    std::memcpy(&entry, rec + kEntryMarkerAt - 2, 8);
    std::memcpy(&bound, rec + kBoundMarkerAt - 2, 8);
    constexpr uint64_t kEntry = sizeof(EvalState) | 3u << 16 | uint64_t{sizeof(Marker)} << 48;
    constexpr uint64_t kBound = sizeof(VARRECORD*) | 1u << 16 | uint64_t{sizeof(Marker)} << 48;
    if ((entry & ~(uint64_t{0xFFFF} << 32)) != kEntry || bound != kBound) return false;
    VARRECORD* result;
    std::memcpy(&result, rec + kResultAt, sizeof result);
    // A SUB has no result, a FUNCTION one.
    if ((kind == FRAME_FUNCTION) != (result != nullptr)) return false;
    // The frame goes back to a stored line of the running program, which
    // is bound again or put back whole.
    if (f.program != r.program || !f.command.empty() || !f.line || !f.line->link.prev ||
        !flowstate::program_list_holds(f.program))
        return false;
    // Every local plain (plain_locals), each written behind the spare
    // records' count on the way, which leave_plain may raise over them.
    const LISTHEAD& locals = g_local_head;
    if (locals.key_index && locals.key_index->count != locals.count) return false;
    size_t spare_count = g_spare_records.count;
    VARRECORD** const records = g_spare_records.records;
    for (LISTNODE* n = locals.first; n; n = n->next) {
        auto* v = reinterpret_cast<VARRECORD*>(n);
        // Any text or object bit sorts out what is not plain or a text at once.
        constexpr uint16_t kSlowTypes = DML_TEXT | DML_OBJECT | DML_OBJECT2;
        if (v->array || (v->value.type & kSlowTypes) || spare_count == kSpareRecords) [[unlikely]] {
            // The rest is only checked; its records are freed one by one.
            for (; n; n = n->next)
                if (!plain_local(reinterpret_cast<VARRECORD*>(n))) return false;
            spare_count = kLocalsFreedOneByOne;
            break;
        }
        records[spare_count++] = v;
    }

    if (text_kind(result ? result->value.type : 0)) [[unlikely]]
        leave_plain_text(r, f, rec, caller, result, spare_count);
    else
        leave_plain<false>(r, f, rec, caller, result, spare_count);
    return true;
}

}  // namespace
}  // namespace qx::interp

void UNDOPROCEDUREENTRY(void) {
    if (!g_entry_expected) return;
    undo_entry();
}

uint16_t RESETPROCEDURES(void) {
    RunState& r = g_run;
    g_block_count = 0;
    if (g_blocks.size() > kSpareBlocks) g_blocks.resize(kSpareBlocks);
    uint16_t result = 0;
    const uint16_t err = catch_errors(TRAP_CALLBACK, [&] {
        if (g_entry_expected) undo_entry();
        while (r.procedure_depth) {
            free_local_variables(&g_local_head);
            LISTHEAD caller{};
            g_locals_stack.pop(&caller, sizeof caller);
            g_local_head = caller;
            places::leave_frame();
            --r.procedure_depth;
        }
    });
    if (err) {
        REPORTERROR(0, err);
        result = 1;
    }
    r.procedure_depth = 0;
    g_entry_expected = false;
    *local_variables_slot() = nullptr;
    // No call is left to give the borrowed globals back.
    for (LISTNODE* n = global_variables()->first; n; n = n->next)
        reinterpret_cast<VARRECORD*>(n)->flags2 &= static_cast<uint8_t>(~kBorrowMarks);
    g_locals_stack.reset();
    places::reset_frames();
    g_call_stack.reset();
    g_eval.top = &g_eval.slots[kValueSlots - 1];
    g_eval.sp = g_eval.top;
    g_eval_nesting = 0;
    g_evaluations_pending = 0;
    release_retired_texts();
    set_text_arena_base(TextArenaMark{0, 0});
    g_event_object = nullptr;
    return result;
}

uint16_t INITPROCEDURES(void) {
    RESETPROCEDURES();
    return 0;
}

// The run loop, compiled here: the plain leave is made inside it.
#include "interp/runloop.cpp"
