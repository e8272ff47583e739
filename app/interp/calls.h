// The shared state of procedure calls and the steps their files share:
// the save stacks, the argument blocks, the kept records of finished calls'
// locals, a SUB or FUNCTION statement's plan (procedures.cpp, procargs.cpp,
// procbind.cpp, procentry.cpp, procleave.cpp; the run loop leaves a plain
// call through leave_plain_call).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "editors/editors.h"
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
#include "interp/lineform.h"

namespace qx::interp::calls {

// A byte stack of saved records: a push copies the record and then its
// length; a pop checks the length (195 when it differs).
template <size_t N>
class SaveStack {
public:
    // The top is read once: the copies into the bytes could alias it.
    bool push(const void* record, uint16_t length) {
        const size_t top = top_;
        if (top + length + 2 > N) return false;
        std::memcpy(data_ + top, record, length);
        std::memcpy(data_ + top + length, &length, 2);
        top_ = top + length + 2u;
        return true;
    }
    void pop(void* record, uint16_t length) {
        const size_t top = top_;
        uint16_t stored = 0;
        if (top < 2u + length) RAISEERROR(qx::msg::kInternalProcedureError);
        std::memcpy(&stored, data_ + top - 2, 2);
        if (stored != length) RAISEERROR(qx::msg::kInternalProcedureError);
        const size_t below = top - (length + 2u);
        top_ = below;
        std::memcpy(record, data_ + below, length);
    }
    // Two records pushed as push(a), push(b) would push them; false, with
    // nothing pushed, when they do not both fit.
    template <typename A, typename B>
    bool push_pair(const A& a, const B& b) {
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
    bool peek_pair(A& a, B& b) const {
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
    void push_into_room(const void* record, uint16_t length) {
        const size_t top = top_;
        std::memcpy(data_ + top, record, length);
        std::memcpy(data_ + top + length, &length, 2);
        top_ = top + length + 2u;
    }
    // Drops the two records peek_pair read.
    template <typename A, typename B>
    void drop_pair() {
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
    const uint8_t* newest(size_t n) const { return top_ >= n ? data_ + top_ - n : nullptr; }
    // Drops the n bytes newest read.
    void drop(size_t n) { top_ -= n; }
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
inline void borrow_arguments(const ARGBLOCK* block) {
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

extern SaveStack<4000> g_call_stack;
extern SaveStack<kLocalsStackSize> g_locals_stack;
extern size_t g_call_mark;
extern LISTHEAD g_local_head;
extern VARRECORD* g_event_object;
extern DMLVALUE g_result;
// The argument blocks of the calls being prepared, the newest last: the
// first g_block_count of g_blocks; those after them are kept for later calls.
extern std::vector<std::unique_ptr<ARGBLOCK>> g_blocks;
extern size_t g_block_count;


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
extern SpareRecords g_spare_records;


// A call's locals are few: their list is searched name by name and gets a
// key index only when it grows long (see EXMAKVAR).
constexpr uint16_t kLocalListFlags = LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL;

// Empties an argument entry, keeping its text's buffer.
inline void clear_argument(ARGENTRY& arg) {
    arg.value = DMLVALUE{};
    arg.variable = nullptr;
    arg.element = 0;
    arg.flags = 0;
    arg.text.clear();
    arg.id = 0;
    arg.releases = 0;
}

// Takes the newest argument block off, kept for a later call.
inline void drop_block() {
    if (!g_block_count) return;
    // Entries are emptied as they are filled again.
    g_blocks[--g_block_count]->count = 0;
}

// An empty local variable list: what LISTINIT makes of its flags; false
// without a heap.
inline bool init_local_list(LISTHEAD* head) {
    head->first = head->last = nullptr;
    head->node_size = static_cast<uint16_t>(sizeof(VARRECORD));
    head->count = 0;
    head->heap = variable_heap();
    head->flags = kLocalListFlags;
    head->key_index = nullptr;
    return head->heap != 0;
}

inline bool is_name_start(uint8_t c) { return (NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER)) || c == '_'; }
inline bool is_name_char(uint8_t c) {
    return (NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER | CHARCLASS_DIGIT)) || c == '_';
}

inline void push_or_198(const void* record, uint16_t length, const char* name) {
    if (!g_call_stack.push(record, length)) [[unlikely]] RAISEERRORTEXT(name, qx::msg::kMaximumProcedureDepthExceeded);
}

// A local whose freeing runs nothing else: no object, no array.
inline bool plain_local(const VARRECORD* v) {
    const uint16_t kind = v->value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    return !v->array && kind != DML_OBJECT && kind != DML_OBJECT2;
}

// Whether free_plain_locals can take the list: its key index (if any) in
// step with it, every local plain.
inline bool plain_locals(const LISTHEAD* list) {
    if (list->key_index && list->key_index->count != list->count) return false;
    for (LISTNODE* n = list->first; n; n = n->next)
        if (!plain_local(reinterpret_cast<VARRECORD*>(n))) return false;
    return true;
}


// A formal parameter is text / not text.
inline bool text_kind(uint16_t type) { return (type & ~DML_TRANSIENT) == DML_TEXT; }

// A SUB or FUNCTION statement as bind read it, kept to be used again: the
// kept binding the line buffer held while it was read (its serial), the
// statement's place there, what READPROCNAME gave, and where each parameter
// lies. Bind reads nothing else, so a plan holds wherever the buffer holds
// that binding (see plan_here).
struct ProcedurePlan {
    const PROGRAMLINE* line;
    uint64_t serial;  // of the kept binding it was read from (BufferView)
    uint16_t start;  // of the statement's name in the line buffer
    uint16_t type;   // READPROCNAME's answer
    uint8_t formal_count;
    uint8_t name_length;
    char name[24];
    uint64_t name_words[2];  // the name with zeros after it, when it fits a record
    qx::VariableKind result_kind;
    struct Formal {
        uint8_t at;    // of the parameter's reference, from start
        uint8_t next;  // after it (and its "()")
    } formals[kMaxArguments];
    uint8_t open;   // after the '(' from start
    uint8_t close;  // of the ')' from start
};
// The plan kept in a line's form, or null.
inline const ProcedurePlan* plan_of(const PROGRAMLINE* line) {
    const LineForm* f = line ? form_of(line) : nullptr;
    return f ? f->plan : nullptr;
}

// Locals a call's short list can take in place: from then on the list is
// left to EXMAKVARIN, which gives it its key index.
constexpr uint32_t kLocalsMadeInPlace = 14;

// A record emptied by wide stores (the compiler's own emptying is a
// string instruction).
inline void clear_record(VARRECORD* v) {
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

// Gives the caller's local list back (depth - 1), freeing the procedure's.
void pop_locals_level();
// Undoes ENTERPROCEDURE: depth, locals, the call-stack records, the block.
void undo_entry();
// An array of the caller by reference, whole ("a()") or an element: true
// when taken (procargs.cpp).
bool array_argument(ARGENTRY& arg, VARRECORD* v, const char* after);
// A text argument's characters, kept in the entry (procargs.cpp).
void keep_argument_text(ARGENTRY& arg);

// The arguments of a call into block, up to its ")".
// Inlined into build_arguments with it: as calls, recursion 0.8% more instructions, up to 2.7% slower.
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
        if (block->count >= kMaxArguments) RAISEERRORTEXT(name, qx::msg::kTooManyProcedureArguments);
        ARGENTRY& arg = block->args[block->count];
        clear_argument(arg);
        bool done = false;
        if (token_at(r.pointer) == kRefVariable) {
            auto* v = variable_at(r.pointer);
            if (!v) RAISEERROR(qx::msg::kVariableNotDefined);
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
                r.pointer = EVALEXPR(r.pointer);
                arg.value = *g_eval.sp;
                done = true;
            } else if (v->array) {
                done = array_argument(arg, v, after);
            }
        }
        if (!done) {
            r.pointer = EVALEXPR(r.pointer);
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
        RAISEERRORTEXT(name, qx::msg::kClosingParenthesisMissing);
    }
    r.run_flags &= static_cast<uint16_t>(~RF_ARGUMENTS);
}

// BUILDARGBLOCK's body, also made in place by a FUNCTION call through a
// variable (inline there): the block made, the newest.
// Inlined into the FUNCTION call through a variable: as a call, recursion up to 2.7% slower.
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

// A call's FUNCTION line, just entered, taken before its nested run begins
// (procentry.cpp).
bool take_line_before_run(PROGRAMLINE* line, ARGBLOCK* block, const char* mark);
// Leaves the active procedure at its END SUB or END FUNCTION line when the
// call is plain (procleave.cpp).
bool leave_plain_call(uint16_t kind);

}  // namespace qx::interp::calls
