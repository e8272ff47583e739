// The binding of a SUB's or FUNCTION's parameters to a call's arguments,
// by the statement's kept plan or by reading it, and the making of a
// call's locals.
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

void free_part(ProcedurePlan* p) { delete p; }

namespace {

// The plan for the statement at the program pointer, or null. Safe without
// a look at the bytes: a plan is read while the line buffer holds one kept
// binding, unchanged from the start of the reading to its end (the serial
// seen at both), and it names that binding's serial. Every write of the
// buffer goes through LineBuffer::write(), which clears the record, and
// only a copy of a kept binding's bytes, whole, sets it again to that
// binding's view (or a copy put back with its mark, when the binding was
// not refilled since); a binding refilled takes a new serial and serials
// are never given twice. So while the buffer's serial is the plan's, it
// holds the bytes the plan was read from, and at the plan's place its
// statement. (The buffer may hold another text than the line's binding: a
// typed line, a text run for an event; none of them carries a serial.)
const ProcedurePlan* plan_here() {
    const RunState& r = g_run;
    const ProcedurePlan* plan = plan_of(r.line);
    if (!plan || plan->serial != buffer_serial() || !plan->serial || r.pointer != r.line_buffer + plan->start)
        return nullptr;
    return plan;
}

// What bind read, kept as a plan when it fits one.
struct PlanNotes {
    const char* start = nullptr;
    bool usable = true;
    uint8_t count = 0;
    size_t open = 0;
    ProcedurePlan::Formal formals[kMaxArguments];
    // The serial of the kept binding the line buffer held as the reading
    // began (a plan is kept only when it held the same one at its end).
    uint64_t serial = 0;

    void begin(const char* at) {
        start = at;
        const char* end = g_run.line_buffer + kLineBufferSize;
        if (at < g_run.line_buffer || at >= end) return;
        serial = buffer_serial();
    }
};

void keep_plan(const PlanNotes& notes, uint16_t type, const char (&name)[24]) {
    const RunState& r = g_run;
    const char* start = notes.start;
    const size_t close = static_cast<size_t>(r.pointer - 1 - start);
    if (!notes.usable || !r.line || !notes.serial || notes.serial != buffer_serial() || start < r.line_buffer ||
        close > 0xFF || static_cast<size_t>(start - r.line_buffer) + close >= kLineBufferSize)
        return;
    LineForm& form = own_form(r.line);
    if (!form.plan) form.plan = new ProcedurePlan{};
    ProcedurePlan& plan = *form.plan;
    plan.line = nullptr;
    plan.serial = notes.serial;
    plan.start = static_cast<uint16_t>(start - r.line_buffer);
    plan.type = type;
    plan.formal_count = notes.count;
    plan.name_length = static_cast<uint8_t>(strnlen(name, sizeof name - 1));
    std::memset(plan.name, 0, sizeof plan.name);
    std::memcpy(plan.name, name, plan.name_length);
    plan.name_words[0] = plan.name_words[1] = 0;
    if (plan.name_length <= 15) std::memcpy(plan.name_words, name, plan.name_length);
    plan.result_kind = qx::variable_kind_of_name(name, plan.name_length);
    for (uint8_t i = 0; i < notes.count; ++i) plan.formals[i] = notes.formals[i];
    plan.open = static_cast<uint8_t>(notes.open);
    plan.close = static_cast<uint8_t>(close);
    plan.line = r.line;
}

// The result variable of a planned FUNCTION, as make_variable would make it.
VARRECORD* make_result(const ProcedurePlan& plan);

// Binds one argument to its formal parameter.
inline void bind_argument(ARGENTRY& arg, VARRECORD* formal, bool array_formal,
                                                 const char* name, uint16_t& byrefs) {
    // A caller's global a later argument's procedure removed reads 36.
    if ((arg.flags & ARG_BYREF) && arg.id) held_variable(HeldVariable{arg.variable, arg.id, arg.releases});
    if (arg.flags & ARG_ARRAY) {
        if (!array_formal) RAISEERRORTEXT(formal->name, qx::msg::kDataTypesDontMatch);
        ARRAYDESC* a = arg.variable ? arg.variable->array : nullptr;
        if (!a || (a->kind == DML_TEXT) != text_kind(formal->value.type)) RAISEERRORTEXT(formal->name, qx::msg::kDataTypesDontMatch);
        ERASEARRAY(formal);
        formal->array = a;
        arg.variable->array = nullptr;
    } else {
        if (array_formal) RAISEERRORTEXT(formal->name, qx::msg::kDataTypesDontMatch);
        const uint16_t fk = formal->value.type & static_cast<uint16_t>(~DML_TRANSIENT);
        const uint16_t ak = arg.value.type & static_cast<uint16_t>(~DML_TRANSIENT);
        if (text_kind(fk) != text_kind(ak) || (fk == DML_OBJECT) != (ak == DML_OBJECT))
            RAISEERRORTEXT(formal->name, qx::msg::kDataTypesDontMatch);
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
            if (!(d <= INT32_MAX && d >= INT32_MIN)) RAISEERROR(qx::msg::kNumberOutOfRange);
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

// The end of a binding, both ways: an argument left over refused (200), the
// binding's marker pushed, the result and the by-reference arguments marked
// as borrowed, the block dropped.
inline void finish_binding(ARGBLOCK* block, uint8_t bound, uint8_t count, const char* name, uint16_t byrefs,
                           VARRECORD* result) {
    if (bound < count) RAISEERRORTEXT(name, qx::msg::kArgumentCountMismatch);
    const Marker marker{1, byrefs};
    push_or_198(&marker, sizeof marker, name);
    if (result) result->flags2 |= kBorrowed;
    borrow_arguments(block);
    if (block) drop_block();
}

// bind by a plan: the same steps and errors in the same order, without
// reading the statement again.
void bind_planned(uint16_t kind, char (&name)[24], const ProcedurePlan& plan) {
    RunState& r = g_run;
    const char* start = r.pointer;
    std::memcpy(name, plan.name, sizeof name);
    const uint16_t type = plan.type;
    r.pointer = start + plan.open;
    if (kind == 128 && type != 128) RAISEERRORTEXT(name, qx::msg::kSubCantReturnAValue);
    if (kind == 63 && type == 128) RAISEERRORTEXT(name, qx::msg::kFunctionMustReturnAValue);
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
        if (i >= count) RAISEERRORTEXT(name, qx::msg::kArgumentCountMismatch);
        auto* formal = variable_at(r.pointer);
        if (!formal) RAISEERROR(qx::msg::kVariableNotDefined);
        r.pointer = start + f.next;
        bind_argument(block->args[i], formal, f.next - f.at > kRefSize, name, byrefs);
    }
    r.pointer = start + plan.close + 1;
    finish_binding(block, i, count, name, byrefs, result);
}

// The parameter binding proper (see BINDPARAMETERS).
void bind(uint16_t kind, char (&name)[24]) {
    RunState& r = g_run;
    PlanNotes notes;
    notes.begin(r.pointer);
    const uint16_t type = READPROCNAME(name);
    if (!type) RAISEERROR(qx::msg::kOpeningParenthesisMissing);
    ++r.pointer;  // '('
    notes.open = static_cast<size_t>(r.pointer - notes.start);
    if (kind == 128 && type != 128) RAISEERRORTEXT(name, qx::msg::kSubCantReturnAValue);
    if (kind == 63 && type == 128) RAISEERRORTEXT(name, qx::msg::kFunctionMustReturnAValue);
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
            if (i >= count) RAISEERRORTEXT(name, qx::msg::kArgumentCountMismatch);
            if (token_at(r.pointer) != kRefVariable) RAISEERRORTEXT(name, qx::msg::kFormalParametersMustBeSimpleVariables);
            const char* at = r.pointer;
            auto* formal = variable_at(r.pointer);
            if (!formal) RAISEERROR(qx::msg::kVariableNotDefined);
            r.pointer += kRefSize;
            bool array_formal = false;
            if (*r.pointer == '(') {
                if (r.pointer[1] != ')') RAISEERRORTEXT(formal->name, r.pointer[1] ? qx::msg::kDataTypesDontMatch : qx::msg::kClosingParenthesisMissing);
                r.pointer += 2;
                array_formal = true;
            }
            // Every keyword begins with the token lead byte.
            if (*r.pointer == static_cast<char>(kTokenLead) && TESTKEYWORD(TK_AS)) {
                // The class of an object parameter belongs to the object model.
                if (token_at(r.pointer) != qx::kRefObjectType) RAISEERROR(qx::msg::kTypeNameMissing);
                r.pointer += kRefSize;
                notes.usable = false;
            }
            if (at - notes.start > 0xFF || r.pointer - notes.start > 0xFF) notes.usable = false;
            else notes.formals[i] = {static_cast<uint8_t>(at - notes.start), static_cast<uint8_t>(r.pointer - notes.start)};
            bind_argument(block->args[i], formal, array_formal, name, byrefs);
            ++i;
            if (*r.pointer == ',') {
                ++r.pointer;
                if (*r.pointer == ')') RAISEERRORTEXT(name, i < count ? qx::msg::kVariableRequiredInStatement : qx::msg::kArgumentCountMismatch);
                continue;
            }
            if (*r.pointer == ')') break;
            RAISEERRORTEXT(name, i >= count ? qx::msg::kClosingParenthesisMissing : qx::msg::kArgumentCountMismatch);
        }
    }
    ++r.pointer;  // ')'
    finish_binding(block, i, count, name, byrefs, result);
    notes.count = i;
    if (g_fast_paths) keep_plan(notes, type, name);
}

// The first characters of two names decide that they differ as the
// national comparison (STRCOMPAREI) would.
bool first_differs(uint8_t a, uint8_t b) {
    if (a != 0 && (a == b || NATCASESWAPTABLE[a] == b)) return false;
    const auto lower = [](uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_UPPER) ? NATCASESWAPTABLE[c] : c; };
    return lower(a) != lower(b);
}


// The n bytes (2 to 16) of a name with its NUL, by overlapping words.
inline void copy_name(char* to, const char* from, size_t n) {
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
inline void link_last(LISTHEAD* list, VARRECORD* v, qx::VariableKind kind) {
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
inline void link_local(LISTHEAD* list, VARRECORD* v, qx::VariableKind kind) {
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
        if (!first_differs(first, static_cast<uint8_t>(key[0])) && STRCOMPAREI(name, key) == 0) return qx::msg::kVariableAlreadyDeclared;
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
                RAISEERRORTEXT(plan.name, qx::msg::kVariableAlreadyDeclared);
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

// The statement of a SUB or FUNCTION just entered: its parameters bound.
void bind_parameters(uint16_t kind) {
    RunState& r = g_run;
    if (r.debugger_active) debug_notify(6);
    if (!g_entry_expected) RAISEERROR(qx::msg::kIncorrectEntryToProcedure);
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

}  // namespace qx::interp

void BINDPARAMETERS(uint16_t kind) { qx::interp::bind_parameters(kind); }

