// Leaving a SUB or FUNCTION: the copy-back of by-reference arguments, the
// result, the locals freed, the caller's state and line back; a plain
// call's leave in one step for the run loop; undoing an entry; resetting.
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
#include "interp/calls.h"

namespace qx::interp {

using namespace calls;

namespace {

// free_plain_locals of a list plain_locals took.
inline void free_checked_locals(LISTHEAD* list, bool without_ids) {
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

// Gives the caller's local list back (depth - 1), freeing the procedure's.
void calls::pop_locals_level() {
    free_local_variables(&g_local_head, places::g_frame ? places::g_frame->ids_given : places::kNoFrame);
    LISTHEAD caller{};
    g_locals_stack.pop(&caller, sizeof caller);
    g_local_head = caller;
    places::leave_frame();
    if (g_run.procedure_depth) --g_run.procedure_depth;
    *local_variables_slot() = g_run.procedure_depth ? &g_local_head : nullptr;
}

namespace {

inline void restore_eval_state(const EvalState& s) {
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

}  // namespace

// Undoes ENTERPROCEDURE: depth, locals, the call-stack records, the block.
void calls::undo_entry() {
    g_entry_expected = false;
    pop_locals_level();
    Marker marker{};
    g_call_stack.pop(&marker, sizeof marker);
    if (marker.kind != 3) RAISEERROR(qx::msg::kInternalProcedureError);
    EvalState state{};
    g_call_stack.pop(&state, sizeof state);
    restore_eval_state(state);
    drop_block();
    if (newest_frame_code() != FRAME_GOSUB) POPRETURNFRAME(0, 0);
}

namespace {

// LEAVEPROCEDURE's first records one at a time: the marker of the binding,
// the by-reference records (arrays given back, values copied back unless
// quiet or an earlier copy failed), then the result variable.
void take_bound_records(bool quiet, uint16_t& kept, VARRECORD*& result) {
    Marker marker{};
    g_call_stack.pop(&marker, sizeof marker);
    if (marker.kind != 1) RAISEERROR(qx::msg::kInternalProcedureError);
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
        free_returned_temp(b.caller);
    }
    result = nullptr;
    g_call_stack.pop(&result, sizeof result);
}

}  // namespace
}  // namespace qx::interp

using namespace qx::interp;
using namespace qx::interp::calls;

void LEAVEPROCEDURE(uint16_t kind, uint8_t recrunch) {
    RunState& r = g_run;
    const bool quiet = kind == 0;
    const uint16_t frame = flowstate::newest_code();
    if (quiet) kind = frame;
    const uint16_t own_error = kind == FRAME_FUNCTION ? qx::msg::kEndFunctionWithoutFunction : qx::msg::kEndSubWithoutSub;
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
        if (marker.kind != 3) RAISEERROR(qx::msg::kInternalProcedureError);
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

inline uint16_t length_before(const uint8_t* bytes, size_t next) {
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
inline void leave_plain(RunState& r, FLOWFRAME& f, const uint8_t* rec, const uint8_t* caller,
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
        crunch_current(r.line, f.rest);
        g_statement_code = outer_code;
    }
}

void leave_plain_text(RunState& r, FLOWFRAME& f, const uint8_t* rec, const uint8_t* caller,
                                        VARRECORD* result, size_t spare_count) {
    // A text result's copies can raise (88).
    const uint16_t outer_code = g_statement_code;
    g_statement_code = TK_END;
    leave_plain<true>(r, f, rec, caller, result, spare_count);
    g_statement_code = outer_code;
}

}  // namespace

// Leaves the active procedure at its END SUB (kind FRAME_SUB) or END
// FUNCTION line when the call is plain; false, with nothing done, otherwise.
// Asked only by the run loop (compiled below), inside a procedure, with no
// debugger active. Where it can raise, the statement code is TK_END, as for
// the END line's run.
bool calls::leave_plain_call(uint16_t kind) {
    RunState& r = g_run;
    // The run loop asks inside a procedure and without a debugger.
    if (r.text_slot_used || r.stop_requested || !r.flow_depth) return false;
    FLOWFRAME& f = flowstate::g_frames[r.flow_depth - 1];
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
    free_left_temps();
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
