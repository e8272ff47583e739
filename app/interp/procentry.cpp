// The first line of a call just entered run in one step: the SUB or
// FUNCTION statement alone, its locals made and its arguments bound in
// place from a kept binding and its plan, when nothing in it can refuse.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "editors/editors.h"
#include "interp/lineform.h"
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

// The first line of a procedure as one kept binding of it reads (entry,
// version name its bytes): the SUB or FUNCTION statement alone, the locals
// the binding makes, then the result, all made in place under names apart,
// and each parameter naming one of them. enter_by_plan runs it in one step.
constexpr size_t kMaxFusedLocals = 8;
constexpr size_t kImageAt = offsetof(VARRECORD, name), kImageBytes = 32;
static_assert(kImageAt == sizeof(LISTNODE) && kImageAt == 16 && offsetof(VARRECORD, link) == 0);
static_assert(offsetof(VARRECORD, value) + sizeof(uint16_t) <= kImageAt + kImageBytes);
static_assert(sizeof(VARRECORD) == 72);

}  // namespace

struct calls::FusedEntry {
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

void free_part(FusedEntry* p) { delete p; }

namespace {

// Reads line's fused entry from the plan its bytes were bound by.
void prepare_fused_entry(FusedEntry& fe, const PROGRAMLINE* line, const EntryLineBinding& b) {
    fe.line = line;
    fe.entry = b.entry;
    fe.version = b.version;
    fe.bound = b.bound;
    fe.bound_bytes = b.bound_bytes;
    fe.usable = false;
    const ProcedurePlan* kept = plan_of(line);
    if (!kept || kept->line != line) return;
    const ProcedurePlan& plan = *kept;
    const auto* bytes = reinterpret_cast<const uint8_t*>(b.bound);
    if (b.bound_bytes < 4 || bytes[0] != kTokenLead || bytes[1] != kTokenLead || plan.start != 3) return;
    const uint16_t code = static_cast<uint16_t>(0x100 + bytes[2]);
    if (code < kFirstStatement || code > kLastStatement) return;
    const StatementHandler handler = g_plain_statements[code - kFirstStatement];
    const uint16_t kind = handler == STMTFUNCTION ? 63 : handler == STMTSUB ? 128 : 0;
    // A kind the statement refuses (206, 207) takes the general way.
    if (!kind || (kind == 128) != (plan.type == 128)) return;
    // The plan was read from these bytes (the same fill's serial); a plan of
    // another fill is read again from these by the statement's next run, so
    // the entry is looked at again then (no fill has version 0).
    if (plan.serial != b.serial) {
        fe.version = 0;
        return;
    }
    if (size_t(plan.start) + plan.close + 2 != b.bound_bytes) return;  // its ')' ends the line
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
inline bool binds_quietly(const ARGENTRY& arg, qx::VariableKind formal) {
    if (arg.flags & ARG_ARRAY) return false;
    // A caller's global removed meanwhile: the general way answers 36.
    if ((arg.flags & ARG_BYREF) && arg.id && ids::release_count() != arg.releases &&
        variable_of_id(arg.id) != arg.variable)
        return false;
    const uint16_t ak = arg.value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (formal.type == ak) return ak == DML_INTEGER || ak == DML_LONG || ak == DML_FLOAT;
    if (ak != DML_FLOAT || formal.type != DML_LONG || !formal.fixed) return false;
    const double d = arg.value.v.real;
    return d <= INT32_MAX && d >= INT32_MIN;
}

// bind_argument for an argument binds_quietly took, into its new formal
// (of the kind binds_quietly was given): the same stores, with nothing
// looked at again.
inline void bind_quietly(const ARGENTRY& arg, VARRECORD* formal, uint16_t& byrefs) {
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
inline bool take_entry_line(PROGRAMLINE* line, ARGBLOCK* given = nullptr) {
    RunState& r = g_run;
    // The binding's trap: with none left the general way answers 278.
    if (!kFresh &&
        (r.debugger_active || r.display_delay || (r.enabled_events & r.pending_events) || g_trap_depth >= kMaxTraps))
        return false;
    // A usable fused entry of the line whose binding still holds; else the
    // binding as entry_line_binding finds it, its fused entry read again
    // when it names other bytes.
    const LineForm* form = form_of(line);
    FusedEntry* kept = form ? form->entry : nullptr;
    char* insert = nullptr;
    if (kept && kept->usable) {
        // The fresh frame is null past its deepest (no places to bind by).
        if (!kFresh) insert = entry_binding_holds(line, kept->entry, kept->version);
        else if (places::g_frame) insert = entry_binding_holds_fresh(line, kept->entry, kept->version);
    }
    if (!insert) {
        EntryLineBinding b;
        if (!entry_line_binding(line, b)) return false;
        // The line has a form: its binding was kept there.
        if (!kept) kept = own_form(line).entry = new FusedEntry{};
        if (kept->line != line || kept->entry != b.entry || kept->version != b.version)
            prepare_fused_entry(*kept, line, b);
        if (!kept->usable) return false;
    }
    FusedEntry& fe = *kept;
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
    std::memcpy(r.line_buffer.write(), fe.bound, fe.bound_bytes);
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
inline bool nested_run_room(const char* from) {
    return g_run_gap && g_run.run_nesting < kMaxRunNesting &&
           reinterpret_cast<uintptr_t>(from) - g_run_gap >= t_stack_passed;
}

}  // namespace

// A call's FUNCTION line, just entered, taken before its nested run
// begins, as the run would take it first: only when nothing at the run's
// start can go otherwise (its stack and nesting checks known to pass, its
// trap and the binding's to be had, no break poll due at the line's end)
// and the run's state would not send the line elsewhere.
bool calls::take_line_before_run(PROGRAMLINE* line, ARGBLOCK* block, const char* mark) {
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

bool enter_by_plan(PROGRAMLINE* line) { return take_entry_line<false>(line); }

}  // namespace qx::interp

